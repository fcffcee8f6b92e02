/*
 * Runs marked static script methods named by serialized index tables. ExecuteInitializeOnLoad
 * picks two index lists for the phase, and RunMethodList resolves each index through the method,
 * class, assembly and namespace tables into four names that it hands to gInvoker. By default that
 * is InvokeThroughScripting, which looks the method up and calls it; SetInitializeOnLoadInvoker
 * replaces it for every manager, as the pointer is shared by the whole file. The tables have to be
 * filled, for instance through Transfer, before a phase is run.
 */
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS(RuntimeInitializeOnLoadManager, 300, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)
INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeOnLoadManager)

namespace
{
    // True means that a method was found and invoked, not that it finished without an exception.
    bool InvokeThroughScripting(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
    {
        ScriptingClassPtr klass = GetScriptingClassByPath(assembly, nameSpace, className);
        if (klass == nullptr)
            return false;
        ScriptingMethodPtr method = ScriptingClassFindMethod(klass, methodName, -1, kMethodSearchAny);
        // A method that takes arguments is never called without them.
        if (method == nullptr || ScriptingMethodGetArgumentCount(method) != 0)
            return false;
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return true;
    }

    InitializeOnLoadInvoker gInvoker = &InvokeThroughScripting;

    // With three entries, indices 0 to 2 pass while -1 and 3 fail; an empty table accepts none.
    template<class T>
    bool InTable(const std::vector<T>& table, int index) { return index >= 0 && (size_t)index < table.size(); }
}

template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    TRANSFER(m_ClassName);
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    TRANSFER(m_IsZolvaClass);
    // The bool can leave the stream off an alignment boundary, so it is padded before whatever
    // follows.
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    // Carried with the data but not used for sorting here: methods run in the order of the index
    // lists.
    TRANSFER(m_OrderNumber);
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeZolvaMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterZolvaMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_BeforeMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
}

// Any value other than kBeforeSceneLoad runs the after-load lists. Nothing records that a phase
// has run, so a second call invokes its methods again.
void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int phase)
{
    if (phase == kBeforeSceneLoad)
    {
        RunMethodList(m_BeforeZolvaMethodExecutionOrders);
        RunMethodList(m_BeforeMethodExecutionOrders);
    }
    else
    {
        RunMethodList(m_AfterZolvaMethodExecutionOrders);
        RunMethodList(m_AfterMethodExecutionOrders);
    }
}

// For example, index 2 selects m_ClassMethodInfos[2]; if its m_ClassIndex is 0, m_ClassInfos[0]
// supplies the class name and the indices of the assembly and namespace names. The invoker's
// result is ignored, so a method that cannot be found does not stop those after it.
void RuntimeInitializeOnLoadManager::RunMethodList(std::vector<int> indices)
{
    for (int index : indices)
    {
        // Indices come from data: one outside its table skips the entry.
        if (!InTable(m_ClassMethodInfos, index))
            continue;
        const RuntimeInitializeClassMethodInfo& method = m_ClassMethodInfos[index];
        if (!InTable(m_ClassInfos, method.m_ClassIndex))
            continue;
        const RuntimeInitializeClassInfo& info = m_ClassInfos[method.m_ClassIndex];
        if (!InTable(m_AssemblyNames, info.m_AssemblyNameIndex) || !InTable(m_NamespaceNames, info.m_NamespaceIndex))
            continue;
        if (gInvoker != nullptr)
            gInvoker(m_AssemblyNames[info.m_AssemblyNameIndex].c_str(), m_NamespaceNames[info.m_NamespaceIndex].c_str(),
                     info.m_ClassName.c_str(), method.m_MethodName.c_str());
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

// Null restores the default, so this call cannot leave gInvoker null.
void SetInitializeOnLoadInvoker(InitializeOnLoadInvoker invoker) { gInvoker = invoker != nullptr ? invoker : &InvokeThroughScripting; }
