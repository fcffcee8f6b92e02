/*
 * Runs four threads against two pools, the output handle slots and then a connection pool, to show
 * that nothing taken is ever in two hands. Each thread marks what it holds, yields so that others
 * can interfere, and looks for its mark again. The workers only add to atomic clash counters; the
 * gtest checks run on the main thread after the joins.
 */
#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/Director/Core/PlayableHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    enum { kPoolThreadCount = 4, kPoolRoundsPerThread = 20000 };
}

// Slots and blocks taken and given back by several threads at once: no slot or block is ever
// held by two threads, and the counters end where they began.
TEST(PlayablePoolsUnderThreads, NoSlotIsHeldTwiceAndTheCountersBalance)
{
    const int freeBefore = GetFreeHandleSlotCount(kHandleSlotPoolOutputs);
    const int createdBefore = GetCreatedHandleSlotCount(kHandleSlotPoolOutputs);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kPoolThreadCount; ++t)
        threads.emplace_back([t, &clashes] {
            // The address of this stack variable identifies the holder: it differs between threads
            // running at the same time.
            int mark = t + 1;
            for (int round = 0; round < kPoolRoundsPerThread; ++round)
            {
                HandleSlot* slot = TakeHandleSlot(kHandleSlotPoolOutputs, &mark);
                const uint32_t version = __atomic_load_n(&slot->version, __ATOMIC_ACQUIRE);
                // Another holder would have moved the target or the version.
                std::this_thread::yield();
                if (ResolveHandleSlot(kHandleSlotPoolOutputs, slot, version) != &mark)
                    clashes.fetch_add(1);
                ReleaseHandleSlot(kHandleSlotPoolOutputs, slot);
                // The old version must stop being valid at the release, even when another thread
                // has taken the slot again by now.
                if (IsHandleSlotValid(kHandleSlotPoolOutputs, slot, version))
                    clashes.fetch_add(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, clashes.load());
    // Slots created during the run end up free as well: with 10 free before and 3 carved, 13 must
    // be free now.
    const int carved = GetCreatedHandleSlotCount(kHandleSlotPoolOutputs) - createdBefore;
    EXPECT_EQ(freeBefore + carved, GetFreeHandleSlotCount(kHandleSlotPoolOutputs)) << "every slot is back";

    PlayableConnectionPool pool;
    std::atomic<int> blockClashes{0};
    threads.clear();
    for (int t = 0; t < kPoolThreadCount; ++t)
        threads.emplace_back([t, &pool, &blockClashes] {
            for (int round = 0; round < kPoolRoundsPerThread / 4; ++round)
            {
                PlayableConnections* block = pool.Acquire(round % kPlayableConnectionClassCount);
                // An acquired block must come empty: leftovers from an earlier holder would make
                // the size 2 or more.
                block->inputs.push_back(PlayableInput{(float)t, nullptr, t});
                std::this_thread::yield();
                if (block->inputs.size() != 1 || block->inputs[0].port != t)
                    blockClashes.fetch_add(1);
                pool.Release(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, blockClashes.load());
    for (int c = 0; c < kPlayableConnectionClassCount; ++c)
    {
        EXPECT_EQ(0, pool.GetInUseCount(c)) << "class " << c;
        EXPECT_LE(pool.GetCreatedCount(c), (int)kPoolThreadCount) << "at most one block per thread and class";
    }
}
