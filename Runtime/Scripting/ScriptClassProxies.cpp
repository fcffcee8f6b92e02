/*
 * Keeps one static record per proxied script type and registers a resolve and a release callback
 * for each with the proxy list. Resolving fills in the class and the empty-array handle, and
 * releasing clears them again, so the records hold usable values only between the two. Index i
 * means the same type in the entry table, the records, the names and the callback tables. The
 * ZolvaEngine.Object proxy also maintains the shared cached-pointer field record.
 */
#include "Runtime/Scripting/ScriptClassProxies.h"

#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <string>
#include <utility>

namespace
{
ScriptClassProxy g_Proxies[kScriptClassProxyCount];
ScriptClassProxyCachedPtrField g_ObjectField;
// Names live for the whole run: the proxy list keeps the pointers.
std::string* g_Names = nullptr;


bool IsObjectProxy(size_t index)
{
    const ScriptClassProxyEntry& entry = GetScriptClassProxyEntries()[index];
    return std::strcmp(entry.nameSpace, "ZolvaEngine") == 0 && std::strcmp(entry.className, "Object") == 0;
}

void ResolveProxy(size_t index)
{
    const ScriptClassProxyEntry& entry = GetScriptClassProxyEntries()[index];
    ScriptClassProxy& proxy = g_Proxies[index];
    proxy.klass = GetScriptingClassByPath(entry.assemblyName, entry.nameSpace, entry.className);
    // A type the lookup can't find leaves klass null and gets no array, so users of a proxy have
    // to test klass.
    if (!proxy.klass)
        return;
    // The array has length 0 and pointer-sized elements; the strong handle keeps it alive until
    // ReleaseProxy.
    proxy.arrayHandle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(proxy.klass, sizeof(void*), 0)));
    if (IsObjectProxy(index))
    {
        g_ObjectField.field = ScriptingClassGetFieldFromName(proxy.klass, "m_CachedPtr");
        // If the field is missing, the offset stays at -1, the value that ReleaseProxy also
        // restores.
        if (g_ObjectField.field)
            g_ObjectField.offset = ScriptingFieldGetOffset(g_ObjectField.field);
    }
}

void ReleaseProxy(size_t index)
{
    ScriptClassProxy& proxy = g_Proxies[index];
    proxy.klass = nullptr;
    proxy.arrayHandle.ReleaseAndClear();
    if (IsObjectProxy(index))
    {
        g_ObjectField.field = nullptr;
        g_ObjectField.offset = -1;
    }
}

// The list's callbacks take no arguments, so the index is compiled into a separate function for
// each proxy.
template <size_t I>
void Resolve()
{
    ResolveProxy(I);
}
template <size_t I>
void Release()
{
    ReleaseProxy(I);
}

template <size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    // A table rather than a fold over the calls: compilers limit how many operands one fold
    // may have, and there are more proxies than that.
    using Callback = void (*)();
    static constexpr Callback kResolve[] = {&Resolve<I>...};
    static constexpr Callback kRelease[] = {&Release<I>...};
    ScriptingProxyList* list = GetScriptingProxyList();
    for (size_t i = 0; i < sizeof...(I); ++i)
        RegisterScriptingProxy(list, g_Names[i].c_str(), kResolve[i], kRelease[i]);
}

// Turns each dot of the namespace into "::". "ZolvaEngine.SceneManagement" with "SceneUtility"
// gives "::Scripting::ZolvaEngine::SceneManagement::SceneUtilityProxy".
std::string MakeName(const ScriptClassProxyEntry& entry)
{
    std::string name = "::Scripting::";
    for (const char* c = entry.nameSpace; *c; ++c)
    {
        if (*c == '.')
            name += "::";
        else
            name += *c;
    }
    return name + "::" + entry.className + "Proxy";
}

void RegisterProxies(void*)
{
    // The names are built once and reused if this runs again, because replacing them would
    // invalidate the pointers already handed to the proxy list.
    if (!g_Names)
    {
        g_Names = new std::string[kScriptClassProxyCount];
        for (size_t i = 0; i < kScriptClassProxyCount; ++i)
            g_Names[i] = MakeName(GetScriptClassProxyEntries()[i]);
    }
    if (GetScriptingProxyList())
        RegisterAll(std::make_index_sequence<kScriptClassProxyCount>());
}

// Order 0: after the proxy list (order -1) exists.
StaticInitRegistration g_ProxyNode(&RegisterProxies, nullptr, 0);
}

ScriptClassProxy& GetScriptClassProxy(size_t index)
{
    return g_Proxies[index];
}

const char* GetScriptClassProxyName(size_t index)
{
    // Before RegisterProxies has run there are no names, and every index gives "". Afterwards the
    // index is not checked and must be below kScriptClassProxyCount.
    if (!g_Names)
        return "";
    return g_Names[index].c_str();
}

int FindScriptClassProxy(const char* nameSpace, const char* className)
{
    const ScriptClassProxyEntry* entries = GetScriptClassProxyEntries();
    for (size_t i = 0; i < kScriptClassProxyCount; ++i)
        if (std::strcmp(entries[i].nameSpace, nameSpace) == 0 && std::strcmp(entries[i].className, className) == 0)
            return static_cast<int>(i);
    return -1;
}

ScriptClassProxyCachedPtrField& GetObjectProxyCachedPtrField()
{
    return g_ObjectField;
}
