/*
 * Checks the counting of asset references and the end-of-frame callback queues, the latter both
 * directly and through the player loop step. Callbacks append their id to the shared gOrder, so a
 * test reads the order of the runs from one vector. The queues are process-wide and their clean-up
 * runs what is still waiting, so each callback test cleans up first and clears gOrder afterwards.
 */
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

TEST(AssetReferenceStorage, CountsReferencesAndRegistersWithTheCollector)
{
    // Counted relative to the start, since other code in the process may have registered callbacks
    // already.
    const int before = GetUnusedAssetCollectionCallbacks().GetNumRegistered();
    {
        AssetReferenceStorage storage;
        EXPECT_EQ(before + 1, GetUnusedAssetCollectionCallbacks().GetNumRegistered());
        storage.Retain(5);
        storage.Retain(5);
        storage.Retain(0);
        storage.Retain(-7);
        EXPECT_EQ(2u, storage.GetCount(5));
        // The entries are 5 and -7: a repeated id raises its count without a new entry, 0 is
        // ignored, and a negative id is valid.
        EXPECT_EQ(2u, storage.GetEntryCount());
        storage.Release(5);
        EXPECT_EQ(1u, storage.GetCount(5));
        storage.Release(5);
        EXPECT_EQ(0u, storage.GetCount(5));
        // An entry goes away with its last reference, which leaves only -7.
        EXPECT_EQ(1u, storage.GetEntryCount());
        // Unknown ids and 0 change nothing.
        storage.Release(5);
        storage.Release(0);
        storage.Release(99);
        EXPECT_EQ(1u, storage.GetCount(-7));
    }
    EXPECT_EQ(before, GetUnusedAssetCollectionCallbacks().GetNumRegistered());
}

namespace
{
    std::vector<int> gOrder;

    class Recording : public EndOfFrameCallback
    {
    public:
        explicit Recording(int id) : m_Id(id) {}
        void Invoke() override { gOrder.push_back(m_Id); }
    private:
        int m_Id;
    };

    std::atomic<int> gDeleted { 0 };
    struct Table
    {
        ~Table() { ++gDeleted; }
        int values[8] = {};
    };
}

TEST(EndOfFrameCallbacks, RunAtTheEndOfThisOrTheNextFrameInOrder)
{
    CleanupEndOfFrameCallbacks();
    gOrder.clear();
    Recording a(1), b(2), later(3), c(4);
    RegisterEndOfFrameCallback(&a, false);
    // Registered between a and b but held for the next frame, so the first trigger gives 1, 2. The
    // second gives 3 before 4, because the deferred callback comes ahead of one registered later
    // for that same frame.
    RegisterEndOfFrameCallback(&later, true);
    RegisterEndOfFrameCallback(&b, false);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<int> { 1, 2 }), gOrder);
    RegisterEndOfFrameCallback(&c, false);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), gOrder);
    // A registration is good for one run, so a third trigger adds nothing.
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(4u, gOrder.size());

    // Deferred deleters from several threads all run by the end of the next two frames.
    gDeleted = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
            {
                Table* table = ZOLVA_NEW(Table, kMemDefault)();
                // The flag alternates, so each thread defers 50 of its 100 tables to the next
                // frame. The deletor takes over the table and needs the label it was allocated
                // with.
                RegisterEndOfFrameCallback(ZOLVA_NEW(DelayedDeletor<Table>, kMemDefault)(table, kMemDefault), (i + t) % 2 == 0);
            }
        });
    // All 400 registrations must be in before the first trigger, or the final count could fall
    // short.
    for (std::thread& thread : threads)
        thread.join();
    TriggerEndOfFrameCallbacks();
    EXPECT_GT(gDeleted.load(), 0);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(400, gDeleted.load());
    // At exit both queues are emptied.
    Recording last(5);
    RegisterEndOfFrameCallback(&last, true);
    // Clean-up runs a waiting callback instead of dropping it, even one meant for the next frame.
    CleanupEndOfFrameCallbacks();
    EXPECT_EQ(5, gOrder.back());
}

TEST(EndOfFrameCallbacks, ThePlayerLoopStepRunsThem)
{
    // Installing the step functions writes to the process-wide table, so its entries and the
    // module hooks are copied here and put back at the end for other tests.
    PlayerLoopStepFunction saved[sizeof(PlayerLoopStepTable::Get().nativeSteps) / sizeof(PlayerLoopStepFunction)];
    std::memcpy(saved, PlayerLoopStepTable::Get().nativeSteps, sizeof(saved));
    const PlayerLoopModuleHooks savedHooks = GetPlayerLoopModuleHooks();
    CleanupEndOfFrameCallbacks();
    gOrder.clear();
    InstallPlayerLoopStepFunctions();
    Recording now(7), next(8);
    RegisterEndOfFrameCallback(&now, false);
    RegisterEndOfFrameCallback(&next, true);
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "TriggerEndOfFrameCallbacks"));
    EXPECT_EQ((std::vector<int> { 7 }), gOrder);
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "TriggerEndOfFrameCallbacks"));
    EXPECT_EQ((std::vector<int> { 7, 8 }), gOrder);
    std::memcpy(PlayerLoopStepTable::Get().nativeSteps, saved, sizeof(saved));
    GetPlayerLoopModuleHooks() = savedHooks;
    CleanupEndOfFrameCallbacks();
}
