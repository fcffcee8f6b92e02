/*
 * Tests two layers of memory management: the tlsf functions, run on a malloc'ed buffer, and
 * HeapAllocator, which serves requests from pools or separate large blocks. Most tests write a
 * byte pattern with Fill and compare it with Check later, so overlapping blocks or bytes lost in a
 * move show up as a mismatch. The rest is judged from outside, through the heaps' own checks, the
 * counters, and whether memory comes back once the blocks are freed.
 */
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
    typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;
    const size_t kPool = 1024 * 1024;

    // Owns the raw memory that a tlsf heap is built in. The heap and its blocks lie inside it, so
    // it is declared first and everything in it ends with the test's scope.
    struct HeapMemory
    {
        explicit HeapMemory(size_t size) : bytes(size), memory(malloc(size)) {}
        ~HeapMemory() { free(memory); }
        size_t bytes;
        void* memory;
    };

    // Byte i becomes the low byte of seed * 31 + i: seed 8 starts at 248, reaches 255 at i = 7 and
    // goes on with 0. Because 31 is odd, two different seeds less than 256 apart start with
    // different bytes.
    void Fill(void* p, size_t size, uint32_t seed)
    {
        for (size_t i = 0; i < size; ++i)
            ((uint8_t*)p)[i] = (uint8_t)((seed * 31 + i) & 0xFF);
    }

    bool Check(const void* p, size_t size, uint32_t seed)
    {
        for (size_t i = 0; i < size; ++i)
        {
            if (((const uint8_t*)p)[i] != (uint8_t)((seed * 31 + i) & 0xFF))
                return false;
        }
        return true;
    }
}

// ---- the two-level segregated fit heap ----

TEST(Tlsf, ListIndicesFollowTheSizeClasses)
{
    struct Case { size_t size; int fl; int sl; };
    // Below 256 the lists are 8 bytes apart, so 24 gives 24 / 8 = 3. From there each power of two
    // is a first level split into 32 equal parts: 300 lies 44 bytes into 256..511, whose parts are
    // 8 bytes wide, giving 5; 1000 lies 488 bytes into 512..1023 with parts of 16, giving 30.
    const Case cases[] = {
        {8, 0, 1}, {24, 0, 3}, {255, 0, 31}, {256, 1, 0}, {300, 1, 5}, {511, 1, 31}, {512, 2, 0},
        {1000, 2, 30}, {1 << 20, 13, 0}, {(1 << 20) + (1 << 15), 13, 1}, {(size_t)1 << 31, 24, 0}};
    for (const Case& c : cases)
    {
        int fl = -1, sl = -1;
        tlsf::MappingInsert(c.size, &fl, &sl);
        EXPECT_EQ(c.fl, fl) << c.size;
        EXPECT_EQ(c.sl, sl) << c.size;
    }
    EXPECT_EQ(25, (int)tlsf::kFirstLevelIndexCount);
    EXPECT_EQ(24u, tlsf::BlockSizeMin());
    EXPECT_EQ(6576u, tlsf::MinimumHeapSize());
}

TEST(Tlsf, RefusesMemoryBelowTheMinimum)
{
    HeapMemory memory(8192);
    // The refusal is printed to stdout, so capturing has to start before the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, tlsf::CreateWithPool(memory.memory, 6575));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("tlsf_create: Pool size must be at least 6576 bytes.\n", out);

    // One byte more than the refused size is enough for the control data and a single block of the
    // smallest size, 24 bytes.
    tlsf::Heap heap = tlsf::CreateWithPool(memory.memory, 6576);
    ASSERT_NE(nullptr, heap);
    void* p = tlsf::Malloc(heap, 24);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, tlsf::Malloc(heap, 24)); // the one block is used up
    tlsf::Free(heap, p);
    EXPECT_EQ(0, tlsf::Check(heap));
    EXPECT_EQ(0, tlsf::CheckPool(heap));
}

TEST(Tlsf, RandomWorkloadStaysConsistentAndCoalesces)
{
    HeapMemory memory(kPool);
    tlsf::Heap heap = tlsf::CreateWithPool(memory.memory, memory.bytes);
    ASSERT_NE(nullptr, heap);
    // Shows that an untouched heap can serve this size, so a failure of the same request at the
    // end points to freed blocks that did not merge.
    void* whole = tlsf::Malloc(heap, 1000000);
    ASSERT_NE(nullptr, whole);
    tlsf::Free(heap, whole);

    struct Block { void* p; size_t size; uint32_t seed; };
    std::vector<Block> live;
    std::mt19937 random(1234);
    const size_t alignments[] = {8, 16, 32, 64, 256, 4096};
    for (int step = 0; step < 4000; ++step)
    {
        // About two steps in three allocate, so the heap fills up. An empty list forces an
        // allocation, because the other branches compute random() % live.size() and would divide
        // by zero.
        bool allocate = live.empty() || (random() % 3) != 0;
        if (allocate)
        {
            size_t size = 1 + random() % ((random() % 8) == 0 ? 20000 : 300);
            size_t align = alignments[random() % 6];
            void* p = tlsf::Memalign(heap, align, size);
            // A full pool is an expected outcome here; the step is skipped, including the periodic
            // check below.
            if (p == nullptr)
                continue;
            ASSERT_EQ(0u, (uintptr_t)p % align);
            ASSERT_GE(tlsf::BlockSize(p), size);
            uint32_t seed = (uint32_t)step;
            Fill(p, size, seed);
            live.push_back({p, size, seed});
        }
        else if ((random() % 4) == 0)
        {
            Block& b = live[random() % live.size()];
            size_t newSize = 1 + random() % 2000;
            void* q = tlsf::Realloc(heap, b.p, newSize);
            // A failed Realloc leaves the old block valid, so its entry stays unchanged and its
            // bytes are still checked later.
            if (q != nullptr)
            {
                ASSERT_TRUE(Check(q, b.size < newSize ? b.size : newSize, b.seed));
                b.p = q;
                b.size = newSize;
                // Bytes past the old size are undefined after growing, so the pattern is written
                // again over the new size before Check relies on it.
                Fill(q, newSize, b.seed);
            }
        }
        else
        {
            size_t index = random() % live.size();
            ASSERT_TRUE(Check(live[index].p, live[index].size, live[index].seed));
            tlsf::Free(heap, live[index].p);
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 50 == 0)
        {
            ASSERT_EQ(0, tlsf::Check(heap)) << "step " << step;
            ASSERT_EQ(0, tlsf::CheckPool(heap)) << "step " << step;
        }
    }
    for (Block& b : live)
    {
        ASSERT_TRUE(Check(b.p, b.size, b.seed));
        tlsf::Free(heap, b.p);
    }
    EXPECT_EQ(0, tlsf::Check(heap));
    EXPECT_EQ(0, tlsf::CheckPool(heap));
    // Everything merged back into one block.
    whole = tlsf::Malloc(heap, 1000000);
    EXPECT_NE(nullptr, whole);
}

TEST(Tlsf, ReallocGrowsInPlaceIntoAFreeSuccessor)
{
    HeapMemory memory(64 * 1024);
    tlsf::Heap heap = tlsf::CreateWithPool(memory.memory, memory.bytes);
    void* a = tlsf::Malloc(heap, 100);
    void* b = tlsf::Malloc(heap, 100);
    // c stays allocated behind b, so freeing b leaves a bounded gap: enough for a to reach 200
    // bytes, but not 2000.
    void* c = tlsf::Malloc(heap, 100);
    tlsf::Free(heap, b);
    Fill(a, 100, 4);
    void* grown = tlsf::Realloc(heap, a, 200);
    EXPECT_EQ(a, grown);
    EXPECT_TRUE(Check(grown, 100, 4));
    // No room behind it any more: moving is the only way.
    void* moved = tlsf::Realloc(heap, grown, 2000);
    EXPECT_NE(a, moved);
    EXPECT_TRUE(Check(moved, 100, 4));
    // A misaligned block moves for a larger alignment.
    void* aligned = tlsf::ReallocAligned(heap, c, 4096, 50);
    EXPECT_EQ(0u, (uintptr_t)aligned % 4096);
    // a and c are not freed under their old names: the reallocating calls took them over, and only
    // the returned pointers are live.
    tlsf::Free(heap, moved);
    tlsf::Free(heap, aligned);
    EXPECT_EQ(0, tlsf::Check(heap));
    EXPECT_EQ(0, tlsf::CheckPool(heap));
}

// ---- the dynamic heap allocator ----

TEST(DynamicHeapAllocator, PoolOrLargeBlockByWhatFits)
{
    HeapAllocator heap(kPool, 0, true, nullptr, "TestHeap");
    EXPECT_EQ(0, heap.GetPoolCount());

    void* a = heap.Allocate(300 * 1024, 16);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(0, heap.GetLargeBlockCount());
    // Reserved memory counts the whole pool, not just the 300 KB in use.
    EXPECT_EQ(kPool, heap.GetReservedMemorySize());

    // The pool's remaining free block is too small and 700 KB is over half a pool.
    void* b = heap.Allocate(700 * 1024, 16);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeBlockCount());
    // Requests are rounded to the list granularity at their size (16 KB here) first.
    const size_t rounded700K = 720896;
    // 700 KB is 716800 bytes; 716800 / 32 = 22400, the largest power of two in that is 16384, and
    // 44 * 16384 = 720896.
    EXPECT_EQ(rounded700K, heap.GetPtrSize(b));
    EXPECT_EQ(kPool + rounded700K, heap.GetReservedMemorySize());
    // The rounded size cancels out, leaving 23 bytes of overhead, which the reserved size above
    // does not include.
    EXPECT_EQ(rounded700K + 16 + 7 - rounded700K, heap.GetBookkeepingMemorySize());

    // 600 KB still fits the pool.
    void* c = heap.Allocate(600 * 1024, 16);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeBlockCount());

    EXPECT_TRUE(heap.Contains(a));
    EXPECT_TRUE(heap.Contains(b));
    EXPECT_TRUE(heap.Contains(c));
    EXPECT_EQ(3, heap.GetNumberOfAllocations());

    heap.Deallocate(b);
    EXPECT_EQ(0, heap.GetLargeBlockCount());
    EXPECT_EQ(kPool, heap.GetReservedMemorySize());
    heap.Deallocate(a);
    EXPECT_EQ(1, heap.GetPoolCount());
    // Freeing the pool's last block releases the pool.
    heap.Deallocate(c);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetBookkeepingMemorySize());
}

TEST(DynamicHeapAllocator, SmallRequestsAreRoundedToTheirListGranularity)
{
    HeapAllocator heap(kPool, 0, true, nullptr, "TestHeap");
    // Rounded to the alignment, then above 32 bytes to 2^floor(log2(size / 32)).
    struct Case { size_t size; size_t align; size_t minimumBlock; };
    // 70000 is already a multiple of 16; 70000 / 32 = 2187 gives steps of 2048, so it becomes 35 *
    // 2048 = 71680. A request of 1 byte is rounded to 16 but gets the smallest heap block, 24.
    const Case cases[] = {{1, 16, 24}, {20, 16, 32}, {33, 16, 48}, {100, 16, 112}, {1000, 16, 1008}, {3000, 64, 3008}, {70000, 16, 71680}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, c.align);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, (uintptr_t)p % c.align);
        EXPECT_GE(heap.GetPtrSize(p), c.minimumBlock) << c.size;
        // Holds because p is the only live block: the loop frees it before the next case.
        EXPECT_EQ(heap.GetPtrSize(p), heap.GetAllocatedMemorySize()) << c.size;
        heap.Deallocate(p);
    }
}

TEST(DynamicHeapAllocator, ManyPoolsAndConsistency)
{
    HeapAllocator heap(64 * 1024, 0, true, nullptr, "TestHeap");
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i)
    {
        void* p = heap.Allocate(1000 + (i % 7) * 500, 16);
        ASSERT_NE(nullptr, p);
        // 1000 is the smallest size requested, so this much can be filled and checked in any of
        // these blocks.
        Fill(p, 1000, (uint32_t)i);
        blocks.push_back(p);
    }
    EXPECT_GT(heap.GetPoolCount(), 2);
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_TRUE(heap.IsLastIntegrityCheckSound());
    for (size_t i = 0; i < blocks.size(); i += 2)
        heap.Deallocate(blocks[i]);
    // Freed room in older pools is found again for small requests.
    int poolsBefore = heap.GetPoolCount();
    for (int i = 0; i < 50; ++i)
    {
        void* p = heap.Allocate(500, 16);
        ASSERT_NE(nullptr, p);
        blocks.push_back(p);
    }
    EXPECT_EQ(poolsBefore, heap.GetPoolCount());
    heap.CheckIntegrity();
    EXPECT_TRUE(heap.IsLastIntegrityCheckSound());
    for (size_t i = 1; i < 200; i += 2)
        EXPECT_TRUE(Check(blocks[i], 1000, (uint32_t)i));
    for (size_t i = 1; i < blocks.size(); ++i)
    {
        // Even entries below 200 were freed above and must not be freed again; entries from 200 on
        // are the second batch, still live.
        if (i >= 200 || i % 2 == 1)
            heap.Deallocate(blocks[i]);
    }
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0, heap.GetNumberOfAllocations());
}

TEST(DynamicHeapAllocator, ReallocationKeepsBytesInPoolsAndLargeBlocks)
{
    HeapAllocator heap(kPool, 0, true, nullptr, "TestHeap");
    struct Case { size_t oldSize; size_t newSize; size_t align; };
    // The sizes cross half a pool in both directions; the last case keeps the size and changes
    // just the alignment.
    const Case cases[] = {{100, 200, 16}, {200, 50, 16}, {1000, 900 * 1024, 16}, {900 * 1024, 100, 16}, {600 * 1024, 800 * 1024, 64}, {64, 64, 256}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.oldSize, 16);
        ASSERT_NE(nullptr, p);
        Fill(p, c.oldSize, 8);
        void* q = heap.Reallocate(p, c.newSize, c.align);
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(0u, (uintptr_t)q % c.align);
        EXPECT_TRUE(Check(q, c.oldSize < c.newSize ? c.oldSize : c.newSize, 8)) << c.oldSize << " -> " << c.newSize;
        EXPECT_EQ(1, heap.GetNumberOfAllocations());
        EXPECT_TRUE(heap.Contains(q));
        heap.Deallocate(q);
    }
    EXPECT_EQ(0, heap.GetNumberOfAllocations());

    // Size 0 frees; a foreign block is refused and left alone.
    void* p = heap.Allocate(10, 16);
    EXPECT_EQ(nullptr, heap.Reallocate(p, 0, 16));
    EXPECT_EQ(0, heap.GetNumberOfAllocations());
    void* foreign = malloc(32);
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.TryDeallocate(foreign));
    EXPECT_EQ(nullptr, heap.Reallocate(foreign, 64, 16));
    free(foreign);
}

TEST(DynamicHeapAllocator, RoundingOverflowIsReportedAndReleasesTheLock)
{
    HeapAllocator heap(kPool, 0, true, nullptr, "TestHeap");
    {
        LogCapture log;
        // With a 64-bit size_t, aligning to 16 gives 2^64 - 96, which still fits; the list
        // granularity there is 2^58, and rounding up to it reaches 2^64, which does not.
        EXPECT_EQ(nullptr, heap.Allocate(SIZE_MAX - 100, 16));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Size overflow in allocator.").Mode(0x11)));
    }
    // Another thread can still use the allocator (the mutex is recursive, so this thread
    // alone would not notice a lock left held).
    std::atomic<bool> done(false);
    void* fromThread = nullptr;
    std::thread worker([&] {
        fromThread = heap.Allocate(64, 16);
        done = true;
    });
    // Waits at most about 2000 * 5 ms = 10 s, so a lock left held is noticed here rather than
    // blocking in join.
    for (int i = 0; i < 2000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done.load()) << "allocator lock left held";
    worker.join();
    EXPECT_NE(nullptr, fromThread);
    heap.Deallocate(fromThread);
}

TEST(DynamicHeapAllocator, ConcurrentUseKeepsStatisticsExact)
{
    HeapAllocator heap(256 * 1024, 0, true, nullptr, "TestHeap");
    const int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> failures(0);
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it; the objects captured by
        // reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            std::vector<void*> mine;
            for (int i = 0; i < 2000; ++i)
            {
                // Sizes run from 16 to 3015, so the Fill below can write 16 bytes into any block.
                void* p = heap.Allocate(16 + (i * 37 + t) % 3000, 16);
                if (p == nullptr)
                {
                    failures++;
                    continue;
                }
                Fill(p, 16, (uint32_t)(t * 10000 + i));
                mine.push_back(p);
                if (mine.size() > 50)
                {
                    void* old = mine.front();
                    mine.erase(mine.begin());
                    heap.Deallocate(old);
                }
            }
            for (void* p : mine)
                heap.Deallocate(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // Read after the joins: zero means that no increment or decrement was lost between threads.
    EXPECT_EQ(0, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0, heap.GetPoolCount());
}
