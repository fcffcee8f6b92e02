#include "Runtime/Scripting/CoreScriptingClasses.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProxyList.h"

#include <cstring>

namespace
{
const char kCoreModuleAssembly[] = "ZolvaEngine.CoreModule.dll";
CoreScriptingClasses* g_Table = nullptr;

// The common shape of every invoker: a local exception variable (and logging) unless the caller
// takes the exception.
ScriptingObjectPtr RunInvocation(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    if (exception)
        invocation.logException = false;
    return invocation.Invoke(exception ? exception : &local);
}
}

void FillScriptingClassTable(const char* assemblyName, const ScriptingClassTableEntry* entries, size_t count,
                             void** table)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassTableEntry& entry = entries[i];
        if (!entry.methodName)
            table[i] = entry.silent ? GetScriptingClassByPath(assemblyName, entry.nameSpace, entry.className)
                                    : RequireScriptingClass(assemblyName, entry.nameSpace, entry.className);
        else
            table[i] = entry.silent ? GetMethodByPath(assemblyName, entry.nameSpace, entry.className, entry.methodName)
                                    : RequireMethod(assemblyName, entry.nameSpace, entry.className, entry.methodName);
    }
}

void FillCoreScriptingClasses()
{
    // The release list runs before every domain load's fill list, so a table present here was
    // filled for this domain already (its first user came before the fill list): keep it rather
    // than leak it and report every missing entry twice.
    if (g_Table)
        return;
    void* memory = ZOLVA_MALLOC_ALIGNED(kMemScriptManager, sizeof(CoreScriptingClasses), 16);
    if (!memory)
        return;
    std::memset(memory, 0, sizeof(CoreScriptingClasses));
    // Published first: a lookup that asks for the table meanwhile gets this one, not a second fill.
    g_Table = static_cast<CoreScriptingClasses*>(memory);
    FillScriptingClassTable(kCoreModuleAssembly, GetCoreScriptingClassEntries(), kCoreScriptingClassEntryCount,
                            g_Table->entries);
}

void ReleaseCoreScriptingClasses()
{
    if (g_Table)
        ZOLVA_FREE(kMemScriptManager, g_Table);
    g_Table = nullptr;
}

CoreScriptingClasses* GetCoreScriptingClasses()
{
    if (g_Table)
        return g_Table;
    FillCoreScriptingClasses();
    RegisterModuleClassTableCallbacks(&FillCoreScriptingClasses, &ReleaseCoreScriptingClasses);
    return g_Table;
}

CoreScriptingClasses* PeekCoreScriptingClasses()
{
    return g_Table;
}

namespace Scripting
{
namespace ZolvaEngine
{
namespace ApplicationProxy
{
bool Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses()->Method(kCoreApplicationInternalApplicationWantsToQuit));
    ScriptingExceptionPtr local = nullptr;
    if (exception)
        invocation.logException = false;
    return invocation.InvokeBool(exception ? exception : &local);
}

void Internal_ApplicationQuit(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses()->Method(kCoreApplicationInternalApplicationQuit));
    RunInvocation(invocation, exception);
}
}

namespace Experimental
{
namespace Rendering
{
namespace SupportedRenderingFeaturesProxy
{
void IsLightmapBakeTypeSupportedByRef(int bakeType, intptr_t isSupported, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses()->Method(kCoreSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef));
    invocation.AddEnum(bakeType);
    invocation.AddIntPtr(reinterpret_cast<void*>(isSupported));
    RunInvocation(invocation, exception);
}
}
}
}

namespace ZolvaSynchronizationContextProxy
{
void ExecuteTasks(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses()->Method(kCoreZolvaSynchronizationContextExecuteTasks));
    RunInvocation(invocation, exception);
}

void InitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses()->Method(kCoreZolvaSynchronizationContextInitializeSynchronizationContext));
    RunInvocation(invocation, exception);
}
}
}
}
