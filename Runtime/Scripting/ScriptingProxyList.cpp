/*
 * Keeps the callbacks that look up and drop cached script classes, in a proxy list and in two
 * callback arrays for module tables. The proxy list is made on the heap during static
 * initialisation and is null outside its life, so the functions that take it accept null and do
 * nothing. Proxies may be listed twice, while the module callbacks are added once.
 */
#include "Runtime/Scripting/ScriptingProxyList.h"

#include "Runtime/Utilities/StaticInitialize.h"

#include <new>

namespace
{
    ScriptingProxyList* g_ProxyList = nullptr;

    void CreateProxyList(void*)
    {
        // The list object and its entries are counted under different memory labels.
        // DestroyProxyList has to delete with the same label as used here.
        void* memory = MallocWithLabel(sizeof(ScriptingProxyList), alignof(ScriptingProxyList), kMemScriptingNativeRuntime,
                                       kAllocateOptionNone, __FILE__, __LINE__);
        ScriptingProxyList* list = new (memory) ScriptingProxyList(kMemDynamicArray);
        list->reserve(kScriptingProxyListInitialCapacity);
        g_ProxyList = list;
    }

    // The entries go; their release functions are not called at teardown.
    void DestroyProxyList(void*)
    {
        ScriptingProxyList* list = g_ProxyList;
        // The global is cleared before the deletion, so GetScriptingProxyList does not hand out a
        // list that is being destroyed.
        g_ProxyList = nullptr;
        DeleteWithLabel(list, kMemScriptingNativeRuntime);
    }

    StaticInitRegistration g_ProxyListNode(&CreateProxyList, &DestroyProxyList, -1);

    // Constant-initialised: modules may register from any start-up step.
    CallbackArray g_FillCallbacks;
    CallbackArray g_ReleaseCallbacks;
}

ScriptingProxyList* GetScriptingProxyList()
{
    return g_ProxyList;
}

void RegisterScriptingProxy(ScriptingProxyList* list, const char* name, ScriptingProxyEntry::Function* resolve,
                            ScriptingProxyEntry::Function* release)
{
    if (list == nullptr)
        return;
    ScriptingProxyEntry entry = {name, resolve, release};
    list->push_back(entry);
}

void ResolveAllScriptingProxies(ScriptingProxyList* list)
{
    if (list == nullptr)
        return;
    // The size is read on each pass and entries are reached by index, so an entry appended by a
    // resolve function is resolved too.
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].resolve != nullptr)
            (*list)[i].resolve();
}

void ReleaseAllScriptingProxies(ScriptingProxyList* list)
{
    if (list == nullptr)
        return;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].release != nullptr)
            (*list)[i].release();
}

void RegisterModuleClassTableCallbacks(ModuleClassTableFunction* fill, ModuleClassTableFunction* release)
{
    // The two functions are checked separately: a known fill with a new release adds only the
    // release.
    if (fill != nullptr && !g_FillCallbacks.IsRegistered(fill))
        g_FillCallbacks.Register(fill);
    if (release != nullptr && !g_ReleaseCallbacks.IsRegistered(release))
        g_ReleaseCallbacks.Register(release);
}

void FillAllModuleClassTables()
{
    g_FillCallbacks.Invoke();
}

void ReleaseAllModuleClassTables()
{
    g_ReleaseCallbacks.Invoke();
}

CallbackArray& GetModuleClassTableFillCallbacks()
{
    return g_FillCallbacks;
}

CallbackArray& GetModuleClassTableReleaseCallbacks()
{
    return g_ReleaseCallbacks;
}
