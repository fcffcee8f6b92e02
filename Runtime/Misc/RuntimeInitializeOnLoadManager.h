#pragma once

// The table of marked static script methods that run once while the first scene loads: the
// before-load phase before its objects wake, the after-load phase after it is announced. The
// engine's own methods run before the application's in each phase.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/Word.h"

#include <vector>

struct RuntimeInitializeClassInfo
{
    DECLARE_SERIALIZE_NO_PPTR(ClassInfo)
    int m_AssemblyNameIndex = 0;
    int m_NamespaceIndex = 0;
    core::string m_ClassName;
    int m_NumOfMethods = 0;
    int m_MethodIndex = 0;
    bool m_IsZolvaClass = false;
};

struct RuntimeInitializeClassMethodInfo
{
    DECLARE_SERIALIZE_NO_PPTR(ClassMethodInfo)
    int m_ClassIndex = 0;
    core::string m_MethodName;
    int m_OrderNumber = 0;
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum Phase { kAfterSceneLoad = 0, kBeforeSceneLoad = 1 };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    void ExecuteInitializeOnLoad(int phase);

    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<RuntimeInitializeClassInfo> m_ClassInfos;
    std::vector<RuntimeInitializeClassMethodInfo> m_ClassMethodInfos;
    std::vector<int> m_BeforeZolvaMethodExecutionOrders;
    std::vector<int> m_AfterZolvaMethodExecutionOrders;
    std::vector<int> m_BeforeMethodExecutionOrders;
    std::vector<int> m_AfterMethodExecutionOrders;

private:
    void RunMethodList(std::vector<int> indices);
};

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

// Finds a static method by (assembly, namespace, class, method) and calls it without arguments;
// false when there is none. The scripting layer's lookup by default; tests install their own.
typedef bool (*InitializeOnLoadInvoker)(const char* assembly, const char* nameSpace, const char* className, const char* method);
void SetInitializeOnLoadInvoker(InitializeOnLoadInvoker invoker);
