/*
 * Exercises the module registry: one-time initialisation, the phase lists and their limit,
 * creation from several threads, and the class table of one module. Apart from the threading test,
 * which needs the process-wide registry, the tests build a local one, so registrations do not
 * carry over. Callbacks are plain function pointers without state and report through a file-level
 * pointer, which a test sets before it runs a list.
 */
#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    // Points to a vector local to the running test. Record does nothing while it is null, and a
    // test sets it back to null at its end so that no later callback writes into a dead vector.
    std::vector<std::string>* gCalls = nullptr;

    void Record(const char* what)
    {
        if (gCalls)
            gCalls->push_back(what);
    }
    void InitA(void*) { Record("init A"); }
    void ModuleA(void*) { Record("module A"); }
    void CleanupA(void*) { Record("cleanup A"); }
    const ModuleTable kTableA = {"A", nullptr, 0};

    // List 3 passes the registry as its argument, so the recorded text tells whether the flag was
    // already set when the list ran.
    void AfterInitialize(void* manager)
    {
        Record(static_cast<ModuleManager*>(manager)->IsInitialized() ? "after: initialized" : "after: not yet");
    }
}

TEST(ModuleManager, InitializeRegistersEachModuleOnceWithCoreFirst)
{
    std::vector<std::string> calls;
    gCalls = &calls;
    ModuleManager manager;
    manager.GetList(ModuleManager::kPhaseAfterInitializeModules).Register(&AfterInitialize);
    manager.InitializeModules();
    // Both sizes are taken after the first call; the second call must leave them unchanged.
    const size_t tables = manager.GetModuleTables().size();
    const int initCount = manager.GetList(ModuleManager::kPhaseInitialize).GetNumRegistered();
    manager.InitializeModules();

    EXPECT_EQ(tables, manager.GetModuleTables().size());
    EXPECT_EQ(initCount, manager.GetList(ModuleManager::kPhaseInitialize).GetNumRegistered());
    ASSERT_GE(manager.GetModuleTables().size(), 1u);
    EXPECT_STREQ("Core", manager.GetModuleTables()[0]->name);
    // One callback per module in each of lists 0, 1 and 2.
    for (int phase : {0, 1, 2})
        EXPECT_EQ((int)tables, manager.GetList(phase).GetNumRegistered()) << phase;
    // List 3 runs once, before the flag is set.
    EXPECT_EQ(std::vector<std::string>{"after: not yet"}, calls);
    EXPECT_TRUE(manager.IsInitialized());
    gCalls = nullptr;
}

TEST(ModuleManager, PhaseListsRunInRegistrationOrder)
{
    std::vector<std::string> calls;
    gCalls = &calls;
    ModuleManager manager;
    manager.InitializeModules();
    manager.RegisterModule(&kTableA, &InitA, &ModuleA, &CleanupA);
    manager.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    manager.GetList(ModuleManager::kPhaseModule).Invoke(nullptr);
    manager.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    // The built-in modules' callbacks run in these lists too, but they cannot reach Record, so
    // only A's entries appear.
    EXPECT_EQ((std::vector<std::string>{"init A", "module A", "cleanup A"}), calls);
    EXPECT_EQ(&kTableA, manager.GetModuleTables().back());
    gCalls = nullptr;
}

TEST(ModuleManager, The129thRegistrationInAListIsRefusedWithTheMessage)
{
    ModuleManager manager;
    LogCapture log;
    // Static because the member functions of a local struct cannot use automatic variables; the
    // separate reset covers repeated runs in one process.
    static int calls;
    calls = 0;
    struct Counter { static void Count(void*) { ++calls; } static void Other(void*) {} };
    CallbackArray1<void*>& list = manager.GetList(ModuleManager::kPhaseInitialize);
    // 128 distinct modules fill list 0; the 129th is refused there.
    static ModuleTable tables[kMaxCallback + 1];
    for (int i = 0; i < kMaxCallback; ++i)
        manager.RegisterModule(&tables[i], &Counter::Count, &Counter::Other, &Counter::Other);
    manager.RegisterModule(&tables[kMaxCallback], &Counter::Count, &Counter::Other, &Counter::Other);
    // RegisterModule adds to three lists, and each already holds 128 callbacks, so the one extra
    // module logs the error three times.
    log.Expect(kLogTypeError, "Callback registration failed. Increase kMaxCallback.").Times(3);
    list.Invoke(nullptr);
    EXPECT_EQ(kMaxCallback, calls);
}

TEST(ModuleManager, ConcurrentFirstGetsShareOneRegistry)
{
    // Without an existing registry the threads compete to create it, instead of just finding it.
    ModuleManager::Destroy();
    ModuleManager* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the array needs no lock; the joins make the
    // results visible here.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ModuleManager::Get(); });
    for (std::thread& t : threads)
        t.join();
    for (ModuleManager* m : seen)
        EXPECT_EQ(seen[0], m);
}

TEST(ModuleManager, TheCallbackHubAnnouncesNineClassesWithTheirRegisteredBases)
{
    ModuleManager manager;
    manager.InitializeModules();
    const ModuleTable* hub = nullptr;
    for (const ModuleTable* table : manager.GetModuleTables())
        if (std::string(table->name) == "GlobalCallbacks")
        {
            EXPECT_EQ(nullptr, hub) << "registered once";
            hub = table;
        }
    ASSERT_NE(nullptr, hub);
    ASSERT_EQ(9, hub->count);
    const ModuleTypePair* pairs = static_cast<const ModuleTypePair*>(hub->data);
    for (int i = 0; i < hub->count; ++i)
    {
        ASSERT_NE(nullptr, pairs[i].type) << i;
        // Each pair agrees with the class registry: the base is the class's registered base.
        EXPECT_EQ(pairs[i].type->base, pairs[i].base) << pairs[i].type->className;
        EXPECT_NE(nullptr, pairs[i].base) << pairs[i].type->className;
        // Comparing with the earlier pairs is enough to find a duplicate: i = 2 is checked against
        // 0 and 1.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(pairs[j].type, pairs[i].type) << "each class once";
    }
}
