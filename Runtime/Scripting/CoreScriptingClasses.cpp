/*
 * Keeps the core module's script classes and static methods in one table of pointers and calls
 * methods through it. The first GetCoreScriptingClasses call allocates the table and fills it from
 * the entry list; later calls return the same pointer until a release. The proxy functions at the
 * end pick their methods by fixed index, so the index constants must match the positions in the
 * entry list. They hand the invocation to a shared helper, which settles whether a script
 * exception goes to the caller or to the log.
 */
#include "Runtime/Scripting/CoreScriptingClasses.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProxyList.h"

#include <cstring>

namespace
{
ScriptingClassTable g_CoreTable("ZolvaEngine.CoreModule.dll", GetCoreScriptingClassEntries(), kCoreScriptingClassEntryCount);

ScriptingObjectPtr RunInvocation(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    return InvokeTableMethod(invocation, exception);
}
}

// The common shape of every invoker: a local exception variable (and logging) unless the caller
// takes the exception.
ScriptingObjectPtr InvokeTableMethod(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    if (exception)
        invocation.logException = false;
    // Invoke gets a place to write an exception in both cases; what lands in local is dropped on
    // return.
    return invocation.Invoke(exception ? exception : &local);
}

bool InvokeTableMethodBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    if (exception)
        invocation.logException = false;
    return invocation.InvokeBool(exception ? exception : &local);
}

void FillScriptingClassTable(const char* assemblyName, const ScriptingClassTableEntry* entries, size_t count,
                             void** table)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassTableEntry& entry = entries[i];
        // A null methodName marks a class entry. The result goes to the entry's own index, found
        // or not, so a miss does not shift the entries after it.
        if (!entry.methodName)
            table[i] = entry.silent ? GetScriptingClassByPath(assemblyName, entry.nameSpace, entry.className)
                                    : RequireScriptingClass(assemblyName, entry.nameSpace, entry.className);
        else
            table[i] = entry.silent ? GetMethodByPath(assemblyName, entry.nameSpace, entry.className, entry.methodName)
                                    : RequireMethod(assemblyName, entry.nameSpace, entry.className, entry.methodName);
    }
}

void** ScriptingClassTable::Get(Function* fill, Function* release)
{
    if (m_Table)
        return m_Table;
    // fill must work on this same object: it returns nothing, and the result is read back from
    // m_Table.
    fill();
    RegisterModuleClassTableCallbacks(fill, release);
    return m_Table;
}

void ScriptingClassTable::Fill()
{
    if (m_Table)
        return;
    const size_t size = m_Count * sizeof(void*);
    // A count of zero still asks for one pointer's worth of memory. The core table's 318 entries
    // of 8 bytes make 2544 bytes.
    void* memory = ZOLVA_MALLOC_ALIGNED(kMemScriptManager, size > 0 ? size : sizeof(void*), 16);
    if (!memory)
        return;
    // A nested lookup during the fill reads null, not garbage, from slots the loop has not reached
    // yet.
    std::memset(memory, 0, size);
    // Published first: a lookup that asks for the table meanwhile gets this one, not a second fill.
    m_Table = static_cast<void**>(memory);
    FillScriptingClassTable(m_AssemblyName, m_Entries, m_Count, m_Table);
}

void ScriptingClassTable::Release()
{
    if (m_Table)
        ZOLVA_FREE(kMemScriptManager, m_Table);
    // With the pointer cleared, a second Release frees nothing and the next Get or Fill builds a
    // new table. Table pointers handed out earlier dangle from here on.
    m_Table = nullptr;
}

void FillCoreScriptingClasses()
{
    g_CoreTable.Fill();
}

void ReleaseCoreScriptingClasses()
{
    g_CoreTable.Release();
}

CoreScriptingClasses* GetCoreScriptingClasses()
{
    // The cast lays CoreScriptingClasses over the raw array, which works because its only data
    // member is an array of as many void pointers.
    return reinterpret_cast<CoreScriptingClasses*>(g_CoreTable.Get(&FillCoreScriptingClasses, &ReleaseCoreScriptingClasses));
}

CoreScriptingClasses* PeekCoreScriptingClasses()
{
    return reinterpret_cast<CoreScriptingClasses*>(g_CoreTable.Peek());
}

namespace Scripting
{
namespace ZolvaEngine
{
namespace ApplicationProxy
{
bool Internal_ApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    // The constant is 19, so this reads entries[19], the slot filled from the twentieth entry of
    // the list.
    ScriptingInvocation invocation(GetCoreScriptingClasses()->Method(kCoreApplicationInternalApplicationWantsToQuit));
    return InvokeTableMethodBool(invocation, exception);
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
    // isSupported is an address carried as an integer. The invocation's return value is dropped,
    // so the memory behind this address must stay valid for the whole call.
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
