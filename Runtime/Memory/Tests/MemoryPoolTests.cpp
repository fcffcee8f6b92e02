/*
 * Exercises a pool that hands out fixed-size blocks cut from larger bubbles, which it takes from
 * the allocator behind a memory label. Bubbles appear on demand during allocation rather than at
 * construction, so the tests read the counts around each step. Two tests touch state outside their
 * own pool: one compares the allocation count of the label's shared allocator, the other adds an
 * entry to the global pool list and removes it again.
 */
#include "Runtime/Memory/MemoryPool.h"

#include "Runtime/Memory/BaseAllocator.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(MemoryPool, SizesAreRaisedToTheMinimumBlockAndWholePages)
{
    struct Case { int blockSize; int bubbleSize; int expectedBlock; int expectedBubble; int expectedPerBubble; };
    // For the first row, block size 4 is raised to 8 and bubble size 100 to one 4096-byte page,
    // giving 4096 / 8 = 512 blocks. Division rounds down: 0x8000 / 56 is 585 with 8 bytes left
    // over.
    const Case cases[] =
    {
        { 4, 100, 8, 4096, 512 },
        { 16, 256, 16, 4096, 256 },       // "AsyncDataPool"
        { 32, 4096, 32, 4096, 128 },      // "EventManager"
        { 56, 0x8000, 56, 0x8000, 585 },  // "MemPoolAlloc"
        { 64, 4097, 64, 8192, 128 },
        { 8192, 4096, 8192, 8192, 1 },    // a bubble always holds one block
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(kMemPoolAlloc, false, "test", c.blockSize, c.bubbleSize);
        EXPECT_EQ(c.expectedBlock, pool.GetBlockSize()) << c.blockSize;
        EXPECT_EQ(c.expectedBubble, pool.GetBubbleSize()) << c.bubbleSize;
        EXPECT_EQ(c.expectedPerBubble, pool.GetBlocksPerBubble()) << c.blockSize;
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_EQ(16, pool.GetAlignment());
    }
}

TEST(MemoryPool, BlocksComeFromBubblesInAddressOrder)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 64, 4096);
    char* first = (char*)pool.AllocateBlock();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, (uintptr_t)first % 16);
    EXPECT_EQ(1u, pool.GetBubbleCount());
    EXPECT_EQ(63u, pool.CountFreeBlocks());
    // A request for 10 bytes still uses a whole block, so the addresses advance by 64.
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(first + 64 * i, pool.Allocate(10));
    EXPECT_EQ(0u, pool.CountFreeBlocks());

    // The 65th block needs a second bubble.
    void* next = pool.AllocateBlock();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(2u, pool.GetBubbleCount());
    EXPECT_EQ(63u, pool.CountFreeBlocks());
}

TEST(MemoryPool, FreedBlocksAreReusedLastInFirstOut)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 24, 4096);
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(pool.AllocateBlock());
    // The set drops duplicates, so a size of 10 proves that no block was handed out twice.
    std::set<void*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(10u, distinct.size());

    pool.Deallocate(blocks[3]);
    pool.Deallocate(blocks[7]);
    pool.Deallocate(nullptr); // ignored
    EXPECT_EQ(blocks[7], pool.AllocateBlock());
    EXPECT_EQ(blocks[3], pool.AllocateBlock());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST(MemoryPool, OversizedRequestsAreRefusedAndLoggedEachTime)
{
    LogCapture log;
    MemoryPool pool(kMemPoolAlloc, false, "test", 32, 4096);
    EXPECT_EQ(nullptr, pool.Allocate(33));
    EXPECT_EQ(nullptr, pool.Allocate(33));
    log.Expect(kLogTypeError, "requested larger amount than block size! requested: 33, blocksize: 32").Times(2);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(0u, pool.GetBubbleCount()); // the pool is unchanged
    EXPECT_NE(nullptr, pool.Allocate(32));
}

TEST(MemoryPool, NoGrowingMeansNoBlocksOnceTheBubblesAreUsed)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 2048, 4096);
    // With growing off before the first bubble exists, even the first request fails.
    pool.SetAllowGrowing(false);
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    pool.SetAllowGrowing(true);
    // A 4096-byte bubble holds two 2048-byte blocks, so a and b use it up.
    void* a = pool.AllocateBlock();
    void* b = pool.AllocateBlock();
    EXPECT_TRUE(a && b);
    pool.SetAllowGrowing(false);
    EXPECT_EQ(nullptr, pool.AllocateBlock());
    pool.Deallocate(a);
    EXPECT_EQ(a, pool.AllocateBlock());
}

TEST(MemoryPool, DeallocateAllReturnsEveryBubbleToItsLabel)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemPoolAlloc);
    // Other users of the label may hold allocations, so the test compares against this baseline
    // instead of zero.
    const int before = allocator->GetNumberOfAllocations();
    {
        MemoryPool pool(kMemPoolAlloc, false, "test", 512, 4096);
        for (int i = 0; i < 20; ++i)
            pool.AllocateBlock();
        // Each bubble holds 4096 / 512 = 8 blocks, so 20 blocks need three.
        EXPECT_EQ(3u, pool.GetBubbleCount());
        // Three bubbles plus the bubble list itself.
        EXPECT_EQ(before + 4, allocator->GetNumberOfAllocations());
        // This also takes back blocks still in use, so pointers from the loop are invalid
        // afterwards.
        pool.DeallocateAll();
        EXPECT_EQ(0u, pool.GetBubbleCount());
        EXPECT_EQ(0u, pool.CountFreeBlocks());
        EXPECT_EQ(before, allocator->GetNumberOfAllocations());
        EXPECT_NE(nullptr, pool.AllocateBlock()); // usable again
    }
    // The last allocation made a new bubble, which the pool's destructor must have returned.
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
}

TEST(MemoryPool, RegisteredPoolsAreListed)
{
    MemoryPool pool(kMemPoolAlloc, false, "test", 32, 4096);
    MemoryPool::RegisterStatic(&pool);
    dynamic_array<MemoryPool*>* list = GetMemoryPoolList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(&pool, list->back());
    EXPECT_EQ(kMemPoolAlloc, list->get_memory_label());
    // The list holds the address of a local pool, so the entry must go before the pool is
    // destroyed.
    list->pop_back();
}
