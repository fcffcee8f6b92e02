/*
 * Drives FlaggedIndexPool through sequences of Allocate and Free and checks which index comes
 * back, how the storage grows and what is written into arrays registered by the owner. Freed
 * indices wait in a queue whose length, measured against the reuse delay, decides between reuse
 * and a new index. Registered bit sets, counters and data arrays change along with the indices,
 * and the test reads them directly through its own pointers.
 */
#include "Runtime/Memory/FlaggedIndexPool.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FlaggedIndexPool, BitCountToWordCount)
{
    EXPECT_EQ(0u, BitCountToWordCount(0));
    EXPECT_EQ(1u, BitCountToWordCount(1));
    EXPECT_EQ(1u, BitCountToWordCount(32));
    EXPECT_EQ(2u, BitCountToWordCount(33));
}

TEST(FlaggedIndexPool, ReuseDelayDecidesWhichFreedIndexComesBack)
{
    struct Step { char op; uint32_t index; }; // 'a' allocate (expect index), 'f' free
    // With delay 1, freeing 0 queues one index, which is not more than one, so the next is the new
    // 2; freeing 1 makes two, and 0 returns.
    struct Case { uint32_t delay; std::vector<Step> steps; };
    const Case cases[] =
    {
        // Without delay the most recently freed index returns first.
        { 0, { {'a', 0}, {'a', 1}, {'a', 2}, {'f', 1}, {'a', 1}, {'f', 0}, {'f', 2}, {'a', 2}, {'a', 0}, {'a', 3} } },
        // With delay 2 a freed index waits until more than two are queued, oldest first.
        { 2, { {'a', 0}, {'a', 1}, {'a', 2}, {'f', 1}, {'a', 3}, {'f', 0}, {'f', 2}, {'a', 1}, {'a', 4}, {'f', 3}, {'a', 0} } },
        { 1, { {'a', 0}, {'a', 1}, {'f', 0}, {'a', 2}, {'f', 1}, {'a', 0}, {'a', 3}, {'f', 2}, {'a', 1} } },
    };
    for (const Case& c : cases)
    {
        FlaggedIndexPool pool;
        pool.SetReuseDelay(c.delay);
        int stepNumber = 0;
        for (const Step& step : c.steps)
        {
            if (step.op == 'a')
                EXPECT_EQ(step.index, pool.Allocate()) << "delay " << c.delay << " step " << stepNumber;
            else
                pool.Free(step.index);
            ++stepNumber;
        }
    }
}

TEST(FlaggedIndexPool, LongDelayedQueueKeepsFifoOrderAcrossCompaction)
{
    FlaggedIndexPool pool;
    // Before the last reuse below, four indices are queued, which exceeds 3; after it three are
    // left, which does not, so the pool hands out a new index.
    pool.SetReuseDelay(3);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(i, pool.Allocate());
    for (uint32_t i = 0; i < 40; ++i)
        pool.Free(i);
    // 40 queued, 3 always held back: 0 .. 36 come back in order.
    for (uint32_t i = 0; i < 37; ++i)
        ASSERT_EQ(i, pool.Allocate());
    EXPECT_EQ(40u, pool.Allocate()); // 37, 38, 39 wait
    EXPECT_EQ(3u, pool.GetFreeQueueLength());
}

TEST(FlaggedIndexPool, FlagsAndDataFollowAllocationAndGrowthTogether)
{
    // Declared before the pool: its destructor writes through these pointers.
    uint32_t* live = nullptr;
    uint32_t* dirty = nullptr;
    int liveCount = 0;
    int dirtyCount = 0;
    uint64_t* data = nullptr;
    const uint64_t onAllocate = 0xA110CA7EDull;
    const uint64_t onFree = 0xF8EEull;
    FlaggedIndexPool pool;
    // The last argument is the bit's state after Allocate; Free clears the bit in either set. The
    // pool gets the addresses of the pointers and counters, so it can update them as it grows.
    pool.AddFlagSet(&live, &liveCount, true);
    pool.AddFlagSet(&dirty, &dirtyCount, false);
    pool.AddDataArray(sizeof(uint64_t), (void**)&data, &onAllocate, &onFree);

    std::vector<uint32_t> capacities;
    // 70 indices need three 32-bit words of flags, so growth crosses two word boundaries while the
    // capacity doubles from 1 to 128.
    for (uint32_t i = 0; i < 70; ++i)
    {
        ASSERT_EQ(i, pool.Allocate());
        capacities.push_back(pool.GetCapacity());
    }
    EXPECT_EQ(1u, capacities[0]);
    EXPECT_EQ(2u, capacities[1]);
    EXPECT_EQ(4u, capacities[2]);
    EXPECT_EQ(128u, capacities[69]);
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(0u, (uintptr_t)data % 16);
    EXPECT_EQ(70, liveCount);
    EXPECT_EQ(0, dirtyCount);
    for (uint32_t i = 0; i < 70; ++i)
    {
        EXPECT_TRUE(FlaggedIndexPool::TestBit(live, i));
        EXPECT_FALSE(FlaggedIndexPool::TestBit(dirty, i));
        EXPECT_EQ(onAllocate, data[i]);
    }
    // Words beyond the allocated indices are clear.
    EXPECT_FALSE(FlaggedIndexPool::TestBit(live, 70));
    EXPECT_FALSE(FlaggedIndexPool::TestBit(live, 127));

    // 33 >> 5 = 1 and 33 & 31 = 1, so this is word 1, bit 1. The write bypasses the pool, so the
    // owner raises the counter too; Free then lowers it.
    dirty[33 >> 5] |= 1u << (33 & 31); // the owner marks one
    dirtyCount++;
    pool.Free(33);
    EXPECT_FALSE(FlaggedIndexPool::TestBit(live, 33));
    EXPECT_FALSE(FlaggedIndexPool::TestBit(dirty, 33));
    EXPECT_EQ(69, liveCount);
    EXPECT_EQ(0, dirtyCount);
    EXPECT_EQ(onFree, data[33]);
    EXPECT_EQ(onAllocate, data[32]);

    EXPECT_EQ(33u, pool.Allocate());
    EXPECT_TRUE(FlaggedIndexPool::TestBit(live, 33));
    EXPECT_EQ(70, liveCount);
    EXPECT_EQ(onAllocate, data[33]);
}

TEST(FlaggedIndexPool, ResetStartsOverAtIndexZero)
{
    FlaggedIndexPool pool;
    for (int i = 0; i < 5; ++i)
        pool.Allocate();
    // Leaves 2 in the queue; if Reset kept it, the next Allocate would return 2 instead of 0.
    pool.Free(2);
    pool.Reset();
    EXPECT_EQ(0u, pool.GetFreeQueueLength());
    EXPECT_EQ(0u, pool.GetAllocatedCount());
    EXPECT_EQ(8u, pool.GetCapacity()); // storage is kept
    EXPECT_EQ(0u, pool.Allocate());
    EXPECT_EQ(1u, pool.Allocate());
}

TEST(FlaggedIndexPool, FreeingAnIndexNeverHandedOutIsRefused)
{
    LogCapture log;
    FlaggedIndexPool pool;
    pool.Allocate();
    // Only index 0 was handed out. If 5 were queued, the next Allocate would return it instead of
    // 1.
    pool.Free(5);
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(0u, pool.GetFreeQueueLength());
    EXPECT_EQ(1u, pool.Allocate());
}
