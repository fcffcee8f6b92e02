#pragma once

// The registries through which the scripting manager fills every cached script-class handle when
// the scripting domain has loaded and clears them when it goes away: the list of script class
// proxies (one per bound script type, each caching its class) and the fill and release callback
// lists of the module class tables.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/CallbackArray.h"

struct ScriptingProxyEntry
{
    typedef void Function();

    const char* name;       // static text, "::Scripting::Zolva::Collections::AllocatorProxy"
    Function* resolve;      // looks the class up and caches it
    Function* release;      // drops the cached class and any handle it took
};

// Entries under label DynamicArray; the list object itself under ScriptingNativeRuntime.
typedef dynamic_array<ScriptingProxyEntry> ScriptingProxyList;

enum { kScriptingProxyListInitialCapacity = 128 };

// The list: null before the static-init pass created it (order -1) and after its teardown.
ScriptingProxyList* GetScriptingProxyList();
// Appends an entry; no duplicate check. Proxies register from static-init nodes of a later order.
void RegisterScriptingProxy(ScriptingProxyList* list, const char* name, ScriptingProxyEntry::Function* resolve,
                            ScriptingProxyEntry::Function* release);
// Every entry's resolve (release) function, in registration order.
void ResolveAllScriptingProxies(ScriptingProxyList* list);
void ReleaseAllScriptingProxies(ScriptingProxyList* list);

// ---- module class tables ----

typedef void ModuleClassTableFunction();

// Adds fill to the fill list and release to the release list, each unless already present (as a
// function without user data). A module's table accessor calls it after its first fill.
void RegisterModuleClassTableCallbacks(ModuleClassTableFunction* fill, ModuleClassTableFunction* release);
// Runs the fill list (before the base-class-library classes are looked up) and the release list
// (when the scripting manager is destroyed).
void FillAllModuleClassTables();
void ReleaseAllModuleClassTables();
CallbackArray& GetModuleClassTableFillCallbacks();
CallbackArray& GetModuleClassTableReleaseCallbacks();
