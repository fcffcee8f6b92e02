#include "Runtime/Memory/AllocationHeader.h"
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadBlockCache.h"
#include "Runtime/Memory/ZolvaDefaultAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
    typedef ZolvaDefaultAllocator<LowLevelAllocator> DefaultAllocator;

    void FillPattern(void* p, size_t size, uint8_t seed)
    {
        for (size_t i = 0; i < size; ++i)
            ((uint8_t*)p)[i] = (uint8_t)(seed ^ (i * 13));
    }

    bool HasPattern(const void* p, size_t size, uint8_t seed)
    {
        for (size_t i = 0; i < size; ++i)
        {
            if (((const uint8_t*)p)[i] != (uint8_t)(seed ^ (i * 13)))
                return false;
        }
        return true;
    }

    uint32_t PaddingWordBefore(const void* p)
    {
        uint32_t word;
        memcpy(&word, (const uint8_t*)p - 12, sizeof(word));
        return word;
    }

    bool IsMapped(const void* page)
    {
        return msync(const_cast<void*>(page), (size_t)getpagesize(), MS_ASYNC) == 0;
    }
}

// ---- default allocator ----

TEST(ZolvaDefaultAllocator, BlocksAreAlignedAndKnowTheirSize)
{
    DefaultAllocator allocator("TestDefault");
    const size_t sizes[] = {1, 7, 16, 100, 4096, 70000};
    std::vector<void*> blocks;
    for (size_t size : sizes)
    {
        void* p = allocator.Allocate(size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p % 16);
        EXPECT_EQ(size, allocator.GetPtrSize(p));
        EXPECT_TRUE(allocator.Contains(p));
        blocks.push_back(p);
    }
    EXPECT_EQ(6, allocator.GetNumberOfAllocations());
    size_t total = 1 + 7 + 16 + 100 + 4096 + 70000;
    EXPECT_EQ(total, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(total + 6 * 23, allocator.GetReservedMemorySize());
    EXPECT_EQ(total, allocator.GetPeakAllocatedMemorySize());
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(total, allocator.GetPeakAllocatedMemorySize());
}

// Eight threads allocate and free at once, some blocks freed by a thread other than the one
// that made them: the summed statistics come out exact and every block is still recognised.
TEST(ZolvaDefaultAllocator, StatisticsAreExactAcrossThreads)
{
    DefaultAllocator allocator("TestDefault");
    const int kThreads = 8;
    const int kBlocks = 2000;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> unknown{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
            {
                size_t size = 16 + (size_t)((i * 37 + t) % 500);
                void* p = allocator.Allocate(size, i % 7 == 0 ? 64 : 16);
                if (p == nullptr || !allocator.Contains(p))
                    unknown.fetch_add(1);
                if (i % 2 == 0)
                    allocator.Deallocate(p);
                else
                    kept[t].push_back(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, unknown.load());

    size_t expectedBytes = 0;
    for (int t = 0; t < kThreads; ++t)
        for (void* p : kept[t])
            expectedBytes += allocator.GetPtrSize(p);
    EXPECT_EQ(kThreads * kBlocks / 2, allocator.GetNumberOfAllocations());
    EXPECT_EQ(expectedBytes, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(expectedBytes + (size_t)(kThreads * kBlocks / 2) * 23, allocator.GetReservedMemorySize());
    EXPECT_GE(allocator.GetPeakAllocatedMemorySize(), expectedBytes);

    // Freed on other threads than their own.
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t)
    {
        freers.emplace_back([&, t] {
            for (void* p : kept[(t + 1) % kThreads])
                if (!allocator.TryDeallocate(p))
                    unknown.fetch_add(1);
        });
    }
    for (std::thread& thread : freers)
        thread.join();
    EXPECT_EQ(0, unknown.load());
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}

// The tables the allocation and free paths read: every block size falls into the smallest class
// that holds it, classes step by 16 bytes up to 1 KiB and by 256 above, up to the largest block.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheClassesHoldEachSizeInTheSmallestFittingClass)
{
    using namespace threadblockcache;
    int wrong = 0;
    for (size_t bytes = 1; bytes <= kLargestBlock; ++bytes)
    {
        const int index = ClassOfBlock(bytes);
        const bool fits = index >= 0 && index < kClassCount && BlockBytesOfClass(index) >= bytes;
        const bool smallest = index == 0 || BlockBytesOfClass(index - 1) < bytes;
        if (!fits || !smallest)
            ++wrong;
        EXPECT_TRUE(fits && smallest) << bytes << " bytes went to class " << index;
        if (wrong > 3)
            break;
    }
    EXPECT_EQ(16u, BlockBytesOfClass(0));
    for (int index = 1; index < kClassCount; ++index)
        EXPECT_EQ(BlockBytesOfClass(index - 1) < 1024 ? 16u : 256u, BlockBytesOfClass(index) - BlockBytesOfClass(index - 1)) << index;
    EXPECT_EQ(kLargestBlock, BlockBytesOfClass(kClassCount - 1));
}

// A batch of blocks of one size freed together comes back from the cache: a class keeps up to
// its capacity (the block count, or half the thread's byte budget for the large classes),
// exactly that many and not one more.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheKeepsAWholeBatchOfOneClass)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    DefaultAllocator allocator("TestDefaultBatch");
    struct Case { size_t size; uint32_t capacity; };
    const Case cases[] = {
        { 16, threadblockcache::kBlocksPerClass },
        { 256, threadblockcache::kBlocksPerClass },
        { 1024, threadblockcache::kBlocksPerClass },
        { threadblockcache::kLargestBlock - 16, (uint32_t)(threadblockcache::kBytesPerClass / threadblockcache::kLargestBlock) },
    };
    EXPECT_EQ(256u, threadblockcache::kBlocksPerClass);
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.capacity, threadblockcache::CapacityOfClass(threadblockcache::ClassOfBlock(c.size + 16))) << c.size;
        // At the capacity every block is kept; one more goes back to the system heap.
        for (uint32_t count : { c.capacity, c.capacity + 1 })
        {
            size_t cached = 0;
            int live = -1;
            std::thread([&] {
                // Reserved: the buffers a growing vector frees (operator new's blocks) would
                // join the same cache.
                std::vector<void*> blocks;
                blocks.reserve(count);
                for (uint32_t i = 0; i < count; ++i)
                    blocks.push_back(allocator.Allocate(c.size, 16));
                for (void* p : blocks)
                    allocator.Deallocate(p);
                cached = threadblockcache::GetCachedBlockCount();
                live = allocator.GetNumberOfAllocations();
            }).join();
            EXPECT_EQ((size_t)c.capacity, cached) << c.size << " x " << count;
            EXPECT_EQ(0, live);
        }
    }
}

// A thread whose cache is full of blocks of other sizes (a phase of mixed traffic) still keeps
// the block of the size it uses now: older blocks of other classes give up their room, so the
// next allocation of that size is served from the cache, not from the system heap. Making room
// gives back whole classes (the next one round the classes), not a block of each class in turn:
// one eviction makes room for many blocks of the class in use, and the classes it did not reach
// stay as they were.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheMakesRoomForTheSizeInUseNowOneWholeClassAtATime)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    DefaultAllocator allocator("TestDefaultEvict");
    std::thread([&] {
        using namespace threadblockcache;
        const size_t largest = kLargestBlock - 16;
        const size_t lower = 7000; // 7016 bytes with the tag: the 7168-byte class
        const uint32_t largestCount = CapacityOfClass(ClassOfBlock(largest + 16));
        const uint32_t lowerCount = CapacityOfClass(ClassOfBlock(lower + 16));
        ASSERT_LT(ClassOfBlock(lower + 16), ClassOfBlock(largest + 16));
        std::vector<void*> blocks;
        blocks.reserve(largestCount + lowerCount); // no freed vector buffers in the cache
        for (uint32_t i = 0; i < largestCount; ++i)
            blocks.push_back(allocator.Allocate(largest, 16));
        for (uint32_t i = 0; i < lowerCount; ++i)
            blocks.push_back(allocator.Allocate(lower, 16));
        for (void* p : blocks)
            allocator.Deallocate(p);
        ASSERT_EQ((size_t)(largestCount + lowerCount), GetCachedBlockCount());

        // The budget is nearly spent: a 1 KiB block takes the room of the first class round the
        // classes from the start, the 7168-byte one, all of it.
        const uint64_t evictedBefore = GetEvictedBlockCount();
        void* kib = allocator.Allocate(1024, 16);
        ASSERT_NE(nullptr, kib);
        allocator.Deallocate(kib);
        EXPECT_EQ((uint64_t)lowerCount, GetEvictedBlockCount() - evictedBefore);
        EXPECT_EQ((size_t)largestCount + 1, GetCachedBlockCount());
        // Served again from the cache: the very block comes back.
        void* again = allocator.Allocate(1024, 16);
        EXPECT_EQ(kib, again);
        allocator.Deallocate(again);

        // Now there is room for a batch of them without another eviction.
        blocks.clear();
        for (int i = 0; i < 100; ++i)
            blocks.push_back(allocator.Allocate(1024, 16));
        for (void* p : blocks)
            allocator.Deallocate(p);
        EXPECT_EQ((uint64_t)lowerCount, GetEvictedBlockCount() - evictedBefore);
        EXPECT_EQ((size_t)largestCount + 100, GetCachedBlockCount());
        EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    }).join();
}

// The freeing thread keeps freed blocks for the next allocation of their size class: the block
// comes back, but as a new block (no longer recognised while cached, counted again when taken),
// also across two allocator instances and when another thread made it. A thread that ends gives
// its blocks back to the system heap.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheReusesBlocksAndKeepsAnswersExact)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    DefaultAllocator first("TestDefaultA");
    DefaultAllocator second("TestDefaultB");

    std::thread([&] {
        // Class boundaries: sizes within one class share blocks, the next size does not.
        struct Case { size_t made; size_t reused; bool same; };
        const Case cases[] = {
            { 16, 16, true }, { 20, 32, true }, { 33, 48, true }, { 33, 49, false }, { 1000, 1008, true },
            { 1007, 1008, true }, { 1008, 1000, true },
            // Above 1 KiB the classes step by 256 bytes.
            { 1009, 1264, true }, { 1264, 1265, false }, { 4096, 4336, true }, { 4336, 4337, false },
            { threadblockcache::kLargestBlock - 16, threadblockcache::kLargestBlock - 200, true },
        };
        for (const Case& c : cases)
        {
            void* made = first.Allocate(c.made, 16);
            ASSERT_NE(nullptr, made);
            FillPattern(made, c.made, 3);
            first.Deallocate(made);
            EXPECT_FALSE(first.Contains(made)) << c.made;
            EXPECT_EQ(0, first.GetNumberOfAllocations());
            EXPECT_EQ(0u, first.GetAllocatedMemorySize());

            // Taken again through the other instance: its own tag and statistics.
            void* again = second.Allocate(c.reused, 16);
            ASSERT_NE(nullptr, again);
            EXPECT_EQ(c.same, again == made) << c.made << " then " << c.reused << " made " << made << " again " << again;
            EXPECT_TRUE(second.Contains(again));
            EXPECT_FALSE(first.Contains(again));
            EXPECT_EQ(c.reused, second.GetPtrSize(again));
            EXPECT_EQ(1, second.GetNumberOfAllocations());
            EXPECT_EQ(c.reused, second.GetAllocatedMemorySize());
            FillPattern(again, c.reused, 9);
            EXPECT_TRUE(HasPattern(again, c.reused, 9));
            second.Deallocate(again);
        }
        // Larger alignments and sizes beyond the cached classes are still served and freed;
        // blocks above the largest class go straight back to the system heap.
        void* aligned = first.Allocate(200, 64);
        void* large = first.Allocate(40000, 16);
        void* justAbove = first.Allocate(threadblockcache::kLargestBlock - 15, 16);
        ASSERT_NE(nullptr, aligned);
        ASSERT_NE(nullptr, large);
        ASSERT_NE(nullptr, justAbove);
        EXPECT_EQ(0u, (uintptr_t)aligned % 64);
        first.Deallocate(aligned);
        const size_t cachedBefore = threadblockcache::GetCachedBlockCount();
        first.Deallocate(large);
        first.Deallocate(justAbove);
        EXPECT_EQ(cachedBefore, threadblockcache::GetCachedBlockCount());
        EXPECT_EQ(0, first.GetNumberOfAllocations());
        EXPECT_EQ(0, second.GetNumberOfAllocations());
    }).join();

    // Made on one thread, freed on another: the freeing thread reuses it.
    void* made = first.Allocate(256, 16);
    std::thread([&] {
        first.Deallocate(made);
        EXPECT_EQ(0, first.GetNumberOfAllocations());
        void* again = first.Allocate(256, 16);
        EXPECT_EQ(made, again);
        first.Deallocate(again);
        EXPECT_GE(threadblockcache::GetCachedBlockCount(), 1u);
    }).join();

    // The per-class bound holds, and a thread's blocks go back when it ends.
    const uint64_t drainedBefore = threadblockcache::GetDrainedBlockCount();
    size_t cachedAtEnd = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        blocks.reserve(threadblockcache::kBlocksPerClass + 10); // no freed vector buffers in the cache
        for (uint32_t i = 0; i < threadblockcache::kBlocksPerClass + 10; ++i)
            blocks.push_back(first.Allocate(64, 16));
        for (void* p : blocks)
            first.Deallocate(p);
        cachedAtEnd = threadblockcache::GetCachedBlockCount();
    }).join();
    EXPECT_EQ((size_t)threadblockcache::kBlocksPerClass, cachedAtEnd);
    EXPECT_GE(threadblockcache::GetDrainedBlockCount() - drainedBefore, (uint64_t)threadblockcache::kBlocksPerClass);

    // An allocator's thread clean-up empties the calling thread's cache.
    std::thread([&] {
        first.Deallocate(first.Allocate(128, 16));
        EXPECT_EQ(1u, threadblockcache::GetCachedBlockCount());
        first.ThreadCleanup();
        EXPECT_EQ(0u, threadblockcache::GetCachedBlockCount());
    }).join();
}

// A block of a cached size whose user bytes would start a page (its tag then lies in the page
// before, which only the shared address tree under its lock can handle) is set aside by the
// thread, and another block is served instead: while the thread has room to set blocks aside,
// no block it serves starts a page. The blocks served are counted and recognised as usual, and
// the set-aside ones go back to the system heap with the thread's cache.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheSetsAsideBlocksWhoseTagWouldLieInThePageBefore)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    DefaultAllocator allocator("TestDefaultAside");
    const size_t sizes[] = {16, 64, 1024};
    for (size_t size : sizes)
    {
        const uint64_t drainedBefore = threadblockcache::GetDrainedBlockCount();
        uint32_t setAside = 0;
        uint32_t setAsideAfterDrain = 1;
        std::thread([&] {
            // Enough blocks that several of them fall on a page start (one in 256 on average).
            const int kBlocks = 2048;
            std::vector<void*> blocks;
            int startingAPage = 0;
            for (int i = 0; i < kBlocks; ++i)
            {
                void* p = allocator.Allocate(size, 16);
                ASSERT_NE(nullptr, p);
                memset(p, 0x5A, size);
                if (((uintptr_t)p & 4095) == 0)
                    ++startingAPage;
                blocks.push_back(p);
            }
            setAside = threadblockcache::GetSetAsideBlockCount();
            EXPECT_LE(setAside, threadblockcache::kSetAsideLimit) << size;
            // A block starting a page is served only once the thread has no room to set it aside.
            EXPECT_TRUE(startingAPage == 0 || setAside == threadblockcache::kSetAsideLimit) << size << ": " << startingAPage << " served, " << setAside << " set aside";
            EXPECT_EQ(kBlocks, allocator.GetNumberOfAllocations()) << size;
            EXPECT_EQ((size_t)kBlocks * size, allocator.GetAllocatedMemorySize()) << size;
            for (void* p : blocks)
                EXPECT_TRUE(allocator.Contains(p));
            for (void* p : blocks)
                allocator.Deallocate(p);
            EXPECT_EQ(0, allocator.GetNumberOfAllocations()) << size;
            // Served again from the cache (refilled the same way): still none starting a page
            // while there is room.
            blocks.clear();
            startingAPage = 0;
            for (int i = 0; i < kBlocks; ++i)
            {
                blocks.push_back(allocator.Allocate(size, 16));
                if (((uintptr_t)blocks.back() & 4095) == 0)
                    ++startingAPage;
            }
            setAside = threadblockcache::GetSetAsideBlockCount();
            EXPECT_TRUE(startingAPage == 0 || setAside == threadblockcache::kSetAsideLimit) << size;
            for (void* p : blocks)
                allocator.Deallocate(p);
            threadblockcache::Drain();
            setAsideAfterDrain = threadblockcache::GetSetAsideBlockCount();
        }).join();
        EXPECT_EQ(0u, setAsideAfterDrain) << size;
        // Drained: the cached blocks and those set aside.
        EXPECT_GE(threadblockcache::GetDrainedBlockCount() - drainedBefore, (uint64_t)setAside) << size;
    }
}

// The block taken in place of one set aside may start a page too (the cache holds any freed
// block): it is set aside as well while there is room, so a page-start block is never served with
// room left, and a block freed and taken again comes back as itself.
TEST(ZolvaDefaultAllocator, ThreadBlockCacheSetsAsideTheReplacementWhenItStartsAPageToo)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    DefaultAllocator allocator("TestDefaultAsideTwice");
    const size_t kSize = 64;
    const int index = threadblockcache::ClassOf(kSize + 16);
    const size_t blockBytes = threadblockcache::ClassSize(index);
    // System blocks of the class's size whose user bytes would start a page.
    std::vector<void*> plain;
    std::vector<void*> pageStart;
    for (int i = 0; i < 100000 && pageStart.size() < 2; ++i)
    {
        void* raw = LowLevelAllocator::Malloc(blockBytes);
        ASSERT_NE(nullptr, raw);
        (((uintptr_t)raw + 16) & 4095) < 16 && ((uintptr_t)raw & 15) == 0 ? pageStart.push_back(raw) : plain.push_back(raw);
        // An odd-sized filler now and then, so consecutive blocks do not keep one phase against
        // the page size.
        if (i % 7 == 0)
            plain.push_back(LowLevelAllocator::Malloc(40));
    }
    for (void* raw : plain)
        LowLevelAllocator::Free(raw);
    ASSERT_EQ(2u, pageStart.size()) << "the system heap never placed a block at a page start";

    void* served = nullptr;
    uint32_t setAside = 0;
    std::thread([&] {
        // Both in this thread's cache: the first taken is set aside, its replacement is the other.
        ASSERT_TRUE(threadblockcache::Keep(pageStart[0], index));
        ASSERT_TRUE(threadblockcache::Keep(pageStart[1], index));
        served = allocator.Allocate(kSize, 16);
        ASSERT_NE(nullptr, served);
        setAside = threadblockcache::GetSetAsideBlockCount();
        EXPECT_GE((uintptr_t)served & 4095, 16u) << served;
        // Freed and taken again: the very block.
        allocator.Deallocate(served);
        void* again = allocator.Allocate(kSize, 16);
        EXPECT_EQ(served, again);
        allocator.Deallocate(again);
    }).join();
    EXPECT_EQ(2u, setAside);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
}

TEST(ZolvaDefaultAllocator, AddressTreeNodesAreCountedAsBookkeeping)
{
    DefaultAllocator allocator("TestDefault");
    // A page-aligned block keeps its tag in the page before it, so the tree records it.
    void* p = allocator.Allocate(32, 4096);
    // One block: 23 bytes of its own plus one node of every level of a new tree.
    EXPECT_EQ(23u + 1032u + 1032u + 264u + 136u, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(1, allocator.GetRegionCount());
    allocator.Deallocate(p);
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(0, allocator.GetRegionCount());
}

TEST(ZolvaDefaultAllocator, LargeAlignmentPadsWithMarkedBytes)
{
    DefaultAllocator allocator("TestDefault");
    const size_t alignments[] = {32, 64, 256, 4096};
    for (size_t align : alignments)
    {
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            uint8_t* p = (uint8_t*)allocator.Allocate(50, align);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uintptr_t)p % align);
            uint64_t header = AllocationHeader::ReadWord(p);
            EXPECT_EQ(50u, header >> 1);
            if (header & 1)
            {
                uint32_t padding = PaddingWordBefore(p);
                EXPECT_GE(padding, 8u);
                EXPECT_LT(padding, align);
                uint8_t* raw = p - 8 - padding;
                for (uint32_t i = 0; i + 4 < padding; ++i)
                    EXPECT_EQ(0xAB, raw[i]) << "alignment " << align << " byte " << i;
                EXPECT_EQ(raw, AllocationHeader::GetRawStart(p));
            }
            else
            {
                EXPECT_EQ(0u, AllocationHeader::GetPadding(p));
            }
            allocator.Deallocate(p);
        }
    }
}

TEST(ZolvaDefaultAllocator, ContainsOnlyBlockStarts)
{
    DefaultAllocator allocator("TestDefault");
    DefaultAllocator other("OtherDefault");
    uint8_t* p = (uint8_t*)allocator.Allocate(256, 16);
    void* q = other.Allocate(16, 16);
    void* foreign = malloc(64);
    int local = 0;

    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_FALSE(allocator.Contains(p + 1));
    EXPECT_FALSE(allocator.Contains(p + 16));
    EXPECT_FALSE(allocator.Contains(p + 128));
    EXPECT_FALSE(allocator.Contains(q));
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.Contains(nullptr));
    EXPECT_FALSE(allocator.TryDeallocate(q));
    EXPECT_TRUE(other.Contains(q));

    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.Contains(p));
    other.Deallocate(q);
    free(foreign);
}

TEST(ZolvaDefaultAllocator, ForeignPointerIsNotHandedToTheSystemHeap)
{
    DefaultAllocator allocator("TestDefault");
    void* foreign = malloc(64);
    FillPattern(foreign, 64, 5);
    {
        LogCapture log;
        allocator.Deallocate(foreign);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        EXPECT_EQ(nullptr, allocator.Reallocate(foreign, 200, 16));
    }
    // Still a live, intact system block.
    EXPECT_TRUE(HasPattern(foreign, 64, 5));
    free(foreign);
}

TEST(ZolvaDefaultAllocator, ReallocationKeepsBytesAcrossAlignments)
{
    DefaultAllocator allocator("TestDefault");
    struct Case { size_t oldSize; size_t oldAlign; size_t newSize; size_t newAlign; };
    const Case cases[] = {
        {100, 16, 100, 64}, {100, 16, 5000, 64}, {5000, 64, 100, 16}, {3000, 256, 4000, 16},
        {64, 16, 64, 4096}, {100000, 16, 200000, 32}, {40, 16, 8, 16}};
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.oldSize, c.oldAlign);
        ASSERT_NE(nullptr, p);
        FillPattern(p, c.oldSize, 77);
        void* q = allocator.Reallocate(p, c.newSize, c.newAlign);
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(0u, (uintptr_t)q % c.newAlign);
        EXPECT_EQ(c.newSize, allocator.GetPtrSize(q));
        EXPECT_TRUE(allocator.Contains(q));
        if (q != p)
        {
            EXPECT_FALSE(allocator.Contains(p));
        }
        EXPECT_TRUE(HasPattern(q, c.oldSize < c.newSize ? c.oldSize : c.newSize, 77)) << c.oldSize << "/" << c.oldAlign << " -> " << c.newSize << "/" << c.newAlign;
        EXPECT_EQ(1, allocator.GetNumberOfAllocations());
        EXPECT_EQ(c.newSize, allocator.GetAllocatedMemorySize());
        allocator.Deallocate(q);
    }
}

TEST(ZolvaDefaultAllocator, RegionTableHoldsManyHighAddressRegions)
{
    // Addresses are only registered, never touched, so any value serves.
    DefaultAllocator allocator("TestDefault");
    std::vector<uintptr_t> addresses;
    for (uint64_t high = 1; high <= 300; ++high)
        addresses.push_back((uintptr_t)((high * 0x10001ull) << 32 | 0x12345670ull));
    for (uintptr_t address : addresses)
        ASSERT_TRUE(allocator.RegisterAddressForTest((void*)address));
    EXPECT_EQ(300, allocator.GetRegionCount());
    for (uintptr_t address : addresses)
    {
        EXPECT_TRUE(allocator.Contains((void*)address));
        EXPECT_FALSE(allocator.Contains((void*)(address + 16)));
    }

    // Removing regions from the middle of probe chains keeps the others reachable.
    for (size_t i = 0; i < addresses.size(); i += 3)
        ASSERT_TRUE(allocator.UnregisterAddressForTest((void*)addresses[i]));
    for (size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(i % 3 != 0, allocator.Contains((void*)addresses[i])) << i;
    EXPECT_EQ(200, allocator.GetRegionCount());
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        if (i % 3 != 0)
        {
            ASSERT_TRUE(allocator.UnregisterAddressForTest((void*)addresses[i]));
        }
    }
    EXPECT_EQ(0, allocator.GetRegionCount());
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}

TEST(ZolvaDefaultAllocator, FullRegionTableRefusesAndReportsOnce)
{
    DefaultAllocator allocator("TestDefault");
    LogCapture log;
    int accepted = 0;
    for (uint64_t high = 1; high <= (uint64_t)DefaultAllocator::kRegionSlotCount + 10; ++high)
        accepted += allocator.RegisterAddressForTest((void*)(uintptr_t)(high << 32)) ? 1 : 0;
    EXPECT_EQ((int)DefaultAllocator::kRegionSlotCount, accepted);
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Using memoryadresses from more that 16GB of memory").Mode(0x1)));
    // Addresses below 4 GiB have their own slot and are still served.
    EXPECT_TRUE(allocator.RegisterAddressForTest((void*)(uintptr_t)0x10000));
    EXPECT_TRUE(allocator.UnregisterAddressForTest((void*)(uintptr_t)0x10000));
    for (uint64_t high = 1; high <= (uint64_t)DefaultAllocator::kRegionSlotCount; ++high)
        EXPECT_TRUE(allocator.UnregisterAddressForTest((void*)(uintptr_t)(high << 32)));
}

TEST(LowLevelAllocator, CallocZeroFillsAndRejectsOverflow)
{
    // A block just freed with other bytes in it is what the next request of its size gets back.
    void* dirty = LowLevelAllocator::Malloc(1000);
    ASSERT_NE(nullptr, dirty);
    memset(dirty, 0xAB, 1000);
    asm volatile("" : : "r"(dirty) : "memory"); // kept: a block only written and freed may be dropped
    LowLevelAllocator::Free(dirty);
    uint8_t* p = (uint8_t*)LowLevelAllocator::Calloc(10, 100);
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, p[i]);
    LowLevelAllocator::Free(p);

    LogCapture log;
    EXPECT_EQ(nullptr, LowLevelAllocator::Calloc((size_t)1 << 33, (size_t)1 << 31));
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Overflow in memory allocator.").Mode(0x11)));
    void* empty = LowLevelAllocator::Calloc(0, SIZE_MAX);
    LowLevelAllocator::Free(empty);
    EXPECT_EQ(1u, log.Count());
}

TEST(LowLevelAllocator, ZeroFillZeroesTheRangeAndHandsItsWholePagesBack)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    // Below the release size the bytes are written; at it and above, the whole pages inside are
    // dropped. Ranges start and end inside pages, so that the edges are written too. A table of a
    // few thousand buckets (256 KiB) is written: its block is mostly reused memory, resident.
    const struct
    {
        size_t size;
        bool dropped;
    } cases[] = {{(size_t)256 * 1024, false},
                 {(size_t)LowLevelAllocator::kZeroFillReleaseBytes - 1, false},
                 {(size_t)LowLevelAllocator::kZeroFillReleaseBytes, true},
                 {(size_t)LowLevelAllocator::kZeroFillReleaseBytes * 3 + 5, true}};
    for (const auto& c : cases)
    {
        const size_t size = c.size;
        const size_t total = size + 2 * page;
        uint8_t* block = (uint8_t*)LowLevelAllocator::Malloc(total);
        ASSERT_NE(nullptr, block);
        memset(block, 0xAB, total);
        uint8_t* begin = (uint8_t*)(((uintptr_t)block + page - 1) & ~(uintptr_t)(page - 1)) + 100;
        LowLevelAllocator::ZeroFill(begin, size);
        // Whole pages inside the range: resident only when the range was written (asked before the
        // bytes are read, which maps the shared zero page).
        uint8_t* firstWhole = begin + page - 100;
        const size_t wholePages = (size_t)((((uintptr_t)(begin + size)) & ~(uintptr_t)(page - 1)) - (uintptr_t)firstWhole) / page;
        std::vector<unsigned char> vec(wholePages);
        ASSERT_EQ(0, mincore(firstWhole, wholePages * page, vec.data()));
        size_t resident = 0;
        for (unsigned char v : vec)
            resident += v & 1;
        if (!c.dropped)
            EXPECT_EQ(wholePages, resident) << size;
        else
            EXPECT_EQ(0u, resident) << size;
        size_t nonZero = 0;
        for (size_t i = 0; i < size; ++i)
            nonZero += begin[i] != 0;
        EXPECT_EQ(0u, nonZero) << size;
        EXPECT_EQ(0xAB, begin[-1]) << size;
        EXPECT_EQ(0xAB, begin[size]) << size;

        LowLevelAllocator::Free(block);
    }
}

// ---- operator new's allocator ----

TEST(IphoneNewLabelAllocator, RecognisesOnlyItsOwnBlocks)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    DefaultAllocator defaultAllocator("TestDefault");
    DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, nullptr, "TestHeap");

    void* own = allocator.Allocate(100, 16);
    void* wide = allocator.Allocate(100, 128);
    void* fromDefault = defaultAllocator.Allocate(100, 16);
    void* fromHeap = heap.Allocate(100, 16);
    void* fromSystem = malloc(100);

    EXPECT_TRUE(allocator.Contains(own));
    EXPECT_TRUE(allocator.Contains(wide));
    EXPECT_EQ(0u, (uintptr_t)wide % 128);
    EXPECT_FALSE(allocator.Contains(fromDefault));
    EXPECT_FALSE(allocator.Contains(fromHeap));
    EXPECT_FALSE(allocator.Contains(fromSystem));
    EXPECT_FALSE(allocator.TryDeallocate(fromSystem));
    EXPECT_GE(allocator.GetPtrSize(own), 100u);
    EXPECT_GE(allocator.GetPtrSize(wide), 100u);
    EXPECT_EQ(0u, allocator.GetPtrSize(fromSystem));
    // It keeps no statistics.
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());

    FillPattern(own, 100, 1);
    void* grown = allocator.Reallocate(own, 10000, 16);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(HasPattern(grown, 100, 1));
    EXPECT_TRUE(allocator.Contains(grown));
    EXPECT_EQ(nullptr, allocator.Reallocate(fromSystem, 200, 16));

    EXPECT_TRUE(allocator.TryDeallocate(grown));
    allocator.Deallocate(wide);
    defaultAllocator.Deallocate(fromDefault);
    heap.Deallocate(fromHeap);
    free(fromSystem);
}

// A block the thread block cache can keep, from allocate: a system-heap block whose user bytes
// would start a page is set aside and replaced by one of no class (never kept), which depends on
// where the system heap happens to be, so such a draw is given back through release and made again.
// Answers the block (null when allocate fails or the thread has set aside all it may) and counts
// the draws made.
template<class Allocate, class Release>
void* DrawKeepableBlock(Allocate allocate, Release release, int& draws)
{
    draws = 0;
    for (uint32_t attempt = 0; attempt <= threadblockcache::kSetAsideLimit; ++attempt)
    {
        const uint32_t aside = threadblockcache::GetSetAsideBlockCount();
        void* p = allocate();
        ++draws;
        if (p == nullptr || threadblockcache::GetSetAsideBlockCount() == aside)
            return p;
        release(p);
    }
    return nullptr;
}

// Freed blocks of the cached sizes wait in the freeing thread's block cache and are served
// again, to this allocator or to a default allocator (the blocks have the same layout); blocks
// not requested at their class's size (reallocated, larger than the classes, wider aligned) go
// back to the system heap. The manager's label 9 and operator new take the same short path and
// count their blocks as heap allocations.
TEST(IphoneNewLabelAllocator, FreedBlocksOfCachedSizesWaitInTheThreadsCache)
{
    if (!threadblockcache::kEnabled)
        GTEST_SKIP() << "the block cache is off under the sanitizers";
    IphoneNewLabelAllocator allocator("IOS new_delete");
    DefaultAllocator defaultAllocator("TestDefault");
    std::thread([&] {
        int draws = 0;
        auto release = [&](void* q) { allocator.Deallocate(q); };
        void* p = DrawKeepableBlock([&] { return allocator.Allocate(100, 16); }, release, draws);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p % 16);
        EXPECT_GE(allocator.GetPtrSize(p), 112u); // requested at its class's size (128 with the header)
        const size_t cached = threadblockcache::GetCachedBlockCount();
        allocator.Deallocate(p);
        EXPECT_EQ(cached + 1, threadblockcache::GetCachedBlockCount());
        EXPECT_FALSE(allocator.Contains(p));

        void* again = allocator.Allocate(100, 16);
        EXPECT_EQ(p, again);
        EXPECT_TRUE(allocator.Contains(again));
        EXPECT_EQ(cached, threadblockcache::GetCachedBlockCount());
        FillPattern(again, 100, 3);
        EXPECT_TRUE(HasPattern(again, 100, 3));

        // Across the two allocators, both ways: each sees only its own blocks.
        EXPECT_TRUE(allocator.TryDeallocate(again));
        void* byDefault = defaultAllocator.Allocate(100, 16);
        EXPECT_EQ(p, byDefault);
        EXPECT_TRUE(defaultAllocator.Contains(byDefault));
        EXPECT_FALSE(allocator.Contains(byDefault));
        EXPECT_FALSE(allocator.TryDeallocate(byDefault));
        defaultAllocator.Deallocate(byDefault);
        void* back = allocator.Allocate(100, 16);
        EXPECT_EQ(p, back);
        EXPECT_TRUE(allocator.Contains(back));
        EXPECT_FALSE(defaultAllocator.Contains(back));

        // Not kept: a reallocated block, one above the largest class, a wider alignment.
        void* resized = allocator.Reallocate(back, 200, 16);
        ASSERT_NE(nullptr, resized);
        void* large = allocator.Allocate(threadblockcache::kLargestBlock - 15, 16);
        void* wide = allocator.Allocate(100, 64);
        ASSERT_NE(nullptr, large);
        ASSERT_NE(nullptr, wide);
        const size_t before = threadblockcache::GetCachedBlockCount();
        allocator.Deallocate(resized);
        allocator.Deallocate(large);
        allocator.Deallocate(wide);
        EXPECT_EQ(before, threadblockcache::GetCachedBlockCount());
        // The largest class itself is kept.
        void* largest = DrawKeepableBlock([&] { return allocator.Allocate(threadblockcache::kLargestBlock - 16, 16); }, release, draws);
        ASSERT_NE(nullptr, largest);
        allocator.Deallocate(largest);
        EXPECT_EQ(before + 1, threadblockcache::GetCachedBlockCount());
    }).join();

    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsInitialized() || manager.IsDebugAllocatorEnabled())
        return;
    std::thread([&] {
        for (int round = 0; round < 3; ++round) // the first round takes the thread's slot
        {
            uint64_t heap = MemoryManager::GetThreadHeapAllocationCount();
            const size_t cached = threadblockcache::GetCachedBlockCount();
            int draws = 0;
            void* p = DrawKeepableBlock([] { return MallocWithLabel(48, 16, kMemNewDelete); }, [](void* q) { FreeWithLabel(q, kMemNewDelete); }, draws);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(manager.GetAllocator(kMemNewDelete), manager.FindAllocatorContaining(p));
            EXPECT_EQ(heap + (uint64_t)draws, MemoryManager::GetThreadHeapAllocationCount()) << round;
            heap += (uint64_t)draws - 1;
            FreeWithLabel(p, kMemNewDelete);
            EXPECT_EQ(nullptr, manager.FindAllocatorContaining(p));
            EXPECT_EQ(round == 0 ? cached + 1 : cached, threadblockcache::GetCachedBlockCount()) << round;

            int* number = (int*)DrawKeepableBlock([&] { return (void*)new int(round); }, [](void* q) { delete (int*)q; }, draws);
            ASSERT_NE(nullptr, number);
            EXPECT_EQ(heap + 1 + (uint64_t)draws, MemoryManager::GetThreadHeapAllocationCount()) << round;
            EXPECT_EQ(manager.GetAllocator(kMemNewDelete), manager.FindAllocatorContaining(number));
            const size_t beforeDelete = threadblockcache::GetCachedBlockCount();
            delete number;
            EXPECT_EQ(beforeDelete + 1, threadblockcache::GetCachedBlockCount()) << round;
        }
    }).join();
}

// A foreign pointer at the start of a mapping whose page before is inaccessible: asking about
// it must not read before it (a read would fault).
TEST(IphoneNewLabelAllocator, ForeignPointerAtAMappingStartIsNotRead)
{
    size_t page = (size_t)getpagesize();
    uint8_t* base = (uint8_t*)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, (void*)base);
    ASSERT_EQ(0, mprotect(base, page, PROT_NONE));
    uint8_t* foreign = base + page;
    memset(foreign, 0, page);

    IphoneNewLabelAllocator allocator("IOS new_delete");
    DefaultAllocator defaultAllocator("TestDefault");
    void* own = defaultAllocator.Allocate(64, 16); // the default allocator has blocks in many regions
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    EXPECT_EQ(0u, allocator.GetPtrSize(foreign));
    EXPECT_FALSE(defaultAllocator.Contains(foreign));
    EXPECT_FALSE(defaultAllocator.TryDeallocate(foreign));
    EXPECT_EQ(nullptr, GetMemoryManager().FindAllocatorContaining(foreign));
    defaultAllocator.Deallocate(own);
    munmap(base, 2 * page);
}

// Page-aligned blocks (whose header is in the page before) are still known as its own.
TEST(IphoneNewLabelAllocator, PageAlignedBlocksAreRecognised)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    std::vector<void*> blocks;
    for (size_t align : {4096, 8192})
    {
        for (int i = 0; i < 4; ++i)
        {
            void* p = allocator.Allocate(100, align);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uintptr_t)p % align);
            EXPECT_TRUE(allocator.Contains(p));
            blocks.push_back(p);
        }
    }
    // Small blocks never start a page, however the system heap places them.
    for (int i = 0; i < 2000; ++i)
    {
        void* p = allocator.Allocate(4080 + (i % 3) * 16, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_NE(0u, (uintptr_t)p % 4096);
        blocks.push_back(p);
    }
    for (void* p : blocks)
    {
        EXPECT_TRUE(allocator.TryDeallocate(p));
    }
    EXPECT_FALSE(allocator.Contains(blocks[0]));
}

// ---- guard-page allocator ----

TEST(DebugAllocator, BlockEndsAtTheGuardPage)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    size_t page = allocator.GetPageSize();
    struct Case { size_t size; size_t align; };
    const Case cases[] = {{16, 16}, {64, 64}, {4096, 16}, {100, 16}, {1, 16}, {256, 128}};
    for (const Case& c : cases)
    {
        uint8_t* p = (uint8_t*)allocator.Allocate(c.size, c.align);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p % c.align);
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_EQ(c.size, allocator.GetPtrSize(p));
        uint8_t* guard = (uint8_t*)(((uintptr_t)p + c.size + page - 1) / page * page);
        if (c.size % c.align == 0)
        {
            EXPECT_EQ(guard, p + c.size);
        }
        else
        {
            EXPECT_LT((size_t)(guard - (p + c.size)), c.align);
        }
        memset(p, 0x11, c.size);
        allocator.Deallocate(p);
        EXPECT_FALSE(IsMapped(guard - page));
    }
}

TEST(DebugAllocator, StatisticsCountWholeMappings)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    size_t page = allocator.GetPageSize();
    void* p = allocator.Allocate(100, 16);
    size_t length = (100 + 16 + 2 * page + 15 + page - 1) / page * page;
    EXPECT_EQ(100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(length, allocator.GetReservedMemorySize());
    EXPECT_EQ(length - 100, allocator.GetBookkeepingMemorySize());
    EXPECT_EQ(1, allocator.GetNumberOfAllocations());

    FillPattern(p, 100, 9);
    void* q = allocator.Reallocate(p, 3000, 16);
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(HasPattern(q, 100, 9));
    EXPECT_EQ(3000u, allocator.GetAllocatedMemorySize());
    allocator.Deallocate(q);
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    // The new block existed next to the old one for a moment.
    EXPECT_EQ(3100u, allocator.GetPeakAllocatedMemorySize());
}

TEST(DebugAllocator, AddressesAreNotReused)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    std::set<uintptr_t> seen;
    for (int i = 0; i < 20; ++i)
    {
        void* p = allocator.Allocate(32, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(seen.insert((uintptr_t)p).second);
        allocator.Deallocate(p);
    }
}

TEST(DebugAllocatorDeathTest, OverrunFaultsOnTheGuardPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DebugAllocator allocator("ALLOC_DEBUG");
            volatile uint8_t* p = (volatile uint8_t*)allocator.Allocate(64, 16);
            p[63] = 1;
            p[64] = 1;
        },
        "");

    // Read-only guard: reading past the end works, writing faults.
    EXPECT_DEATH(
        {
            DebugAllocator allocator("ALLOC_DEBUG");
            allocator.SetProtectionMode(1);
            volatile uint8_t* p = (volatile uint8_t*)allocator.Allocate(64, 16);
            uint8_t value = p[64];
            p[64] = (uint8_t)(value + 1);
        },
        "");
}

TEST(DebugAllocator, WritableGuardInModeZero)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    allocator.SetProtectionMode(0);
    volatile uint8_t* p = (volatile uint8_t*)allocator.Allocate(64, 16);
    p[64] = 7;
    EXPECT_EQ(7, p[64]);
    allocator.Deallocate((void*)p);

    allocator.SetProtectionMode(1);
    p = (volatile uint8_t*)allocator.Allocate(64, 16);
    EXPECT_EQ(0, p[64]);
    allocator.Deallocate((void*)p);
}

// ---- batch allocator ----

namespace
{
    struct Node
    {
        int* children;
        int childCount;
    };
}

TEST(BatchAllocator, PlacesArraysInOneBlockAndPatchesPointers)
{
    Node* nodes = nullptr;
    double* weights = nullptr;
    BatchAllocator batch;
    int nodeIndex = batch.AllocateField(nodes, 3);
    int weightIndex = batch.AllocateField(weights, 5, 64);
    // The child array's pointer lives in the first element of the node array.
    int childIndex = batch.AllocateChildField<int>(offsetof(Node, children), nodeIndex, 7);
    ASSERT_EQ(0, nodeIndex);
    ASSERT_EQ(1, weightIndex);
    ASSERT_EQ(2, childIndex);

    EXPECT_EQ(0u, batch.GetFieldOffset(0));
    EXPECT_EQ(64u, batch.GetFieldOffset(1)); // 3 x 16 bytes rounded up to 64
    EXPECT_EQ(104u, batch.GetFieldOffset(2));
    EXPECT_EQ(104u + 28u, batch.GetTotalSize());
    EXPECT_EQ(64u, batch.GetAlignment());

    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, (void*)nodes);
    EXPECT_EQ(0u, (uintptr_t)block % 64);
    EXPECT_EQ((uint8_t*)block + 64, (uint8_t*)weights);
    EXPECT_EQ((int*)((uint8_t*)block + 104), nodes[0].children);
    for (int i = 0; i < 7; ++i)
        nodes[0].children[i] = i;
    for (int i = 0; i < 5; ++i)
        weights[i] = i * 0.5;
    FreeWithLabel(block, kMemDefault);
}

TEST(BatchAllocator, CopiesOldContentsThroughParents)
{
    int oldChildren[4] = {10, 20, 30, 40};
    Node oldNodes[2] = {{oldChildren, 4}, {nullptr, 0}};
    Node* nodes = oldNodes;

    BatchAllocator batch;
    int parent = batch.AllocateField((uintptr_t)&nodes, -1, sizeof(Node), 2, alignof(Node), sizeof(oldNodes));
    batch.AllocateField((uintptr_t)offsetof(Node, children), parent, sizeof(int), 4, alignof(int), sizeof(oldChildren));
    void* block = batch.Commit(kMemString);
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(block, (void*)nodes);
    EXPECT_EQ(4, nodes[0].childCount);
    EXPECT_NE(oldChildren, nodes[0].children);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(oldChildren[i], nodes[0].children[i]);
    EXPECT_EQ(nullptr, nodes[1].children);
    FreeWithLabel(block, kMemString);
}

TEST(BatchAllocator, RejectsChildrenBeforeTheirParent)
{
    int* values = nullptr;
    BatchAllocator batch;
    LogCapture log;
    EXPECT_EQ(-1, batch.AllocateField((uintptr_t)0, 0, 4, 4, 4));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(0, batch.AllocateField(values, 4));
    EXPECT_EQ(4u, batch.GetAlignment());
}
