#pragma once

// The script class proxies: for each script type the native side binds to, a small static record
// caching the type's class and a strong handle on an empty array of it while the scripting domain
// is loaded. Proxies register into the proxy list (ScriptingProxyList.h) from static-init nodes of
// order 0 under "::Scripting::<Namespace with ::>::<Class>Proxy"; the scripting manager resolves
// and releases them all.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstddef>

struct ScriptClassProxyEntry
{
    const char* assemblyName;
    const char* nameSpace;
    const char* className;
};

enum { kScriptClassProxyCount = 304 };

struct ScriptClassProxy
{
    ScriptingClassPtr klass = nullptr;
    ScriptingGCHandle arrayHandle;
};

// The ZolvaEngine.Object proxy's field entry for the native pointer field.
struct ScriptClassProxyCachedPtrField
{
    int32_t offset = -1;
    const char* name = "CachedPtr";
    ScriptingFieldPtr field = nullptr;
};

// The proxied types, in registration order.
const ScriptClassProxyEntry* GetScriptClassProxyEntries();
// The proxy of entry index (0..303) and its registered name.
ScriptClassProxy& GetScriptClassProxy(size_t index);
const char* GetScriptClassProxyName(size_t index);
// The index of a proxied type, or -1.
int FindScriptClassProxy(const char* nameSpace, const char* className);
ScriptClassProxyCachedPtrField& GetObjectProxyCachedPtrField();
