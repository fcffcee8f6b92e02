/*
 * Checks which start-up methods the initialize-on-load table runs in each phase, and in what
 * order. MakeTable builds one table of names, classes, methods and per-phase lists that refer to
 * each other by index, with several bad indexes among them. The table calls methods through an
 * invoker function, which here writes each call into a shared list of strings that the tests
 * compare.
 */
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
    // Built on first use and shared for the whole process, so it has to be cleared before each
    // phase that is checked.
    std::vector<std::string>& InitializeOnLoadCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    bool Record(const char* assembly, const char* nameSpace, const char* className, const char* method)
    {
        // Answers false for the one class that cannot be found and records nothing, so the phase
        // has to carry on after a failed call.
        if (std::string(className) == "Missing")
            return false;
        InitializeOnLoadCalls().push_back(std::string(assembly) + ":" + nameSpace + "." + className + "::" + method);
        return true;
    }

    // Engine class E (ZolvaEngine.dll) with Boot and Late; application class A (App.dll) with
    // Start, Again and Gone (whose class the runtime does not know).
    RuntimeInitializeOnLoadManager* MakeTable()
    {
        RuntimeInitializeOnLoadManager* manager = CreateObjectFromCode<RuntimeInitializeOnLoadManager>();
        manager->m_AssemblyNames = {"ZolvaEngine.dll", "App.dll"};
        manager->m_NamespaceNames = {"ZolvaEngine", "App"};
        RuntimeInitializeClassInfo engine;
        engine.m_ClassName = "E";
        engine.m_IsZolvaClass = true;
        RuntimeInitializeClassInfo app;
        // Indexes into the name lists above. The engine class leaves both at their defaults, and
        // the expected strings show that these select entry 0.
        app.m_AssemblyNameIndex = 1;
        app.m_NamespaceIndex = 1;
        app.m_ClassName = "A";
        RuntimeInitializeClassInfo missing = app;
        missing.m_ClassName = "Missing";
        manager->m_ClassInfos = {engine, app, missing};
        auto method = [](int classIndex, const char* name, int order) {
            RuntimeInitializeClassMethodInfo info;
            info.m_ClassIndex = classIndex;
            info.m_MethodName = name;
            info.m_OrderNumber = order;
            return info;
        };
        // A method's position here is its number in the lists below: Boot 0, Late 1, Start 2,
        // Again 3, Gone 4, BadClass 5. BadClass refers to class 7 while only three classes exist.
        manager->m_ClassMethodInfos = {method(0, "Boot", 5), method(0, "Late", 0), method(1, "Start", -100),
                                       method(1, "Again", 0), method(2, "Gone", 0), method(7, "BadClass", 0)};
        manager->m_BeforeZolvaMethodExecutionOrders = {0};
        // Only Start (2) can run, and it runs twice because duplicates are kept. Gone (4) has no
        // known class, 99 and -1 are no methods, and 5 has a bad class index.
        manager->m_BeforeMethodExecutionOrders = {2, 4, 2, 99, -1, 5};
        manager->m_AfterZolvaMethodExecutionOrders = {1};
        manager->m_AfterMethodExecutionOrders = {3};
        return manager;
    }

    TEST(RuntimeInitializeOnLoad, EngineMethodsRunFirstEachPhaseInStoredOrderSkippingWhatIsMissingOrOutOfRange)
    {
        SetInitializeOnLoadInvoker(&Record);
        RuntimeInitializeOnLoadManager* manager = MakeTable();
        InitializeOnLoadCalls().clear();
        manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
        EXPECT_EQ((std::vector<std::string>{"ZolvaEngine.dll:ZolvaEngine.E::Boot", "App.dll:App.A::Start", "App.dll:App.A::Start"}), InitializeOnLoadCalls());
        InitializeOnLoadCalls().clear();
        manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoad);
        EXPECT_EQ((std::vector<std::string>{"ZolvaEngine.dll:ZolvaEngine.E::Late", "App.dll:App.A::Again"}), InitializeOnLoadCalls());
        // The invoker is process-wide, so it is taken out before the test ends.
        SetInitializeOnLoadInvoker(nullptr);
        DestroySingleObject(manager);
    }

    TEST(RuntimeInitializeOnLoad, TableSurvivesAWriteAndRead)
    {
        RuntimeInitializeOnLoadManager* manager = MakeTable();
        const std::vector<uint8_t> bytes = Write(*manager);
        RuntimeInitializeOnLoadManager* back = CreateObjectFromCode<RuntimeInitializeOnLoadManager>();
        EXPECT_EQ(bytes.size(), ReadBinary(*back, bytes));
        ASSERT_EQ(3u, back->m_ClassInfos.size());
        EXPECT_STREQ("A", back->m_ClassInfos[1].m_ClassName.c_str());
        EXPECT_TRUE(back->m_ClassInfos[0].m_IsZolvaClass);
        EXPECT_EQ(-100, back->m_ClassMethodInfos[2].m_OrderNumber);
        EXPECT_EQ(manager->m_BeforeMethodExecutionOrders, back->m_BeforeMethodExecutionOrders);
        DestroySingleObject(manager);
        DestroySingleObject(back);
    }
}
