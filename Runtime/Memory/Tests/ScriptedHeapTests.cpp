// The system-heap allocators over a scripted system heap: one whose reallocation always moves
// the block (as the system is free to do) and one that refuses requests above a size.
#include "Runtime/Memory/DynamicHeapAllocatorImpl.h"
#include "Runtime/Memory/ZolvaDefaultAllocatorImpl.h"
#include "Runtime/Memory/AllocationHeader.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Named (not anonymous) so the allocators instantiated over it keep external linkage.
namespace scriptedheaptest
{
    struct ScriptedHeap
    {
        static size_t s_FailAbove;   // requests larger than this fail
        static int s_MallocCalls;
        static bool s_FailCalloc;    // zero-filled requests (the address tree's nodes) fail

        static void* Malloc(size_t size)
        {
            s_MallocCalls++;
            return size > s_FailAbove ? nullptr : malloc(size);
        }
        // Always moves: copies only what fits the new size and poisons the old block.
        static void* Realloc(void* p, size_t size)
        {
            if (size > s_FailAbove)
                return nullptr;
            void* q = malloc(size);
            if (q == nullptr)
                return nullptr;
            size_t old = malloc_usable_size(p);
            memcpy(q, p, old < size ? old : size);
            memset(p, 0xDD, old);
            free(p);
            return q;
        }
        static void Free(void* p) { free(p); }
        static void* Calloc(size_t count, size_t size) { return s_FailCalloc ? nullptr : LowLevelAllocator::Calloc(count, size); }
    };
    size_t ScriptedHeap::s_FailAbove = SIZE_MAX;
    int ScriptedHeap::s_MallocCalls = 0;
    bool ScriptedHeap::s_FailCalloc = false;
}
using scriptedheaptest::ScriptedHeap;

namespace
{

    struct ScriptScope
    {
        explicit ScriptScope(size_t failAbove = SIZE_MAX)
        {
            ScriptedHeap::s_FailAbove = failAbove;
            ScriptedHeap::s_MallocCalls = 0;
        }
        ~ScriptScope()
        {
            ScriptedHeap::s_FailAbove = SIZE_MAX;
            ScriptedHeap::s_FailCalloc = false;
        }
    };

    void Fill(void* p, size_t size) { for (size_t i = 0; i < size; ++i) ((uint8_t*)p)[i] = (uint8_t)(i * 11 + 3); }
    bool Check(const void* p, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            if (((const uint8_t*)p)[i] != (uint8_t)(i * 11 + 3))
                return false;
        }
        return true;
    }
}

template class ZolvaDefaultAllocator<ScriptedHeap>;
template class DynamicHeapAllocator<ScriptedHeap>;

TEST(ScriptedHeap, DefaultAllocatorKeepsBytesWhenShrinkingAwayFromALargePadding)
{
    ScriptScope script;
    ZolvaDefaultAllocator<ScriptedHeap> allocator("Scripted");
    std::vector<void*> held;
    int checked = 0;
    for (int attempt = 0; attempt < 256 && checked < 8; ++attempt)
    {
        void* p = allocator.Allocate(4000, 256);
        ASSERT_NE(nullptr, p);
        if (AllocationHeader::GetPadding(p) < 24)
        {
            held.push_back(p);
            continue;
        }
        Fill(p, 4000);
        void* q = allocator.Reallocate(p, 64, 16);
        ASSERT_NE(nullptr, q);
        EXPECT_TRUE(Check(q, 64));
        EXPECT_EQ(64u, allocator.GetPtrSize(q));
        EXPECT_EQ(0u, (uintptr_t)q % 16);
        allocator.Deallocate(q);
        checked++;
    }
    EXPECT_GT(checked, 0);
    for (void* p : held)
        allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
}

TEST(ScriptedHeap, DefaultAllocatorKeepsTheBlockWhenTheSystemRefuses)
{
    ScriptScope script(100000);
    ZolvaDefaultAllocator<ScriptedHeap> allocator("Scripted");
    EXPECT_EQ(nullptr, allocator.Allocate(200000, 16));
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());

    void* p = allocator.Allocate(1000, 64);
    ASSERT_NE(nullptr, p);
    Fill(p, 1000);
    EXPECT_EQ(nullptr, allocator.Reallocate(p, 200000, 64));
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_TRUE(Check(p, 1000));
    EXPECT_EQ(1000u, allocator.GetAllocatedMemorySize());

    void* q = allocator.Reallocate(p, 5000, 16);
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(Check(q, 1000));
    allocator.Deallocate(q);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

// A page-aligned block is recorded in the address tree; with no memory left for a tree node,
// moving a block there fails and the caller's block stays as it was.
TEST(ScriptedHeap, DefaultAllocatorKeepsTheBlockWhenTheMovedBlockCannotBeRecorded)
{
    ScriptScope script;
    ZolvaDefaultAllocator<ScriptedHeap> allocator("Scripted");
    struct Case { size_t oldSize; size_t oldAlign; size_t newSize; };
    // The old blocks are not in the tree, so the tree is empty and the new block needs nodes.
    const Case cases[] = { { 1000, 16, 5000 }, { 300, 16, 200 }, { 64, 16, 100000 } };
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.oldSize, c.oldAlign);
        ASSERT_NE(nullptr, p);
        // A block that lands at the start of a page is recorded in the tree too (its nodes could
        // then serve the moved block): such blocks are held while another is taken, then freed,
        // which empties the tree again.
        std::vector<void*> atPageStart;
        while (((uintptr_t)p & 4095) < 64 && atPageStart.size() < 8)
        {
            atPageStart.push_back(p);
            p = allocator.Allocate(c.oldSize, c.oldAlign);
            ASSERT_NE(nullptr, p);
        }
        for (void* held : atPageStart)
            allocator.Deallocate(held);
        ASSERT_GE((uintptr_t)p & 4095, 64u);
        Fill(p, c.oldSize);
        ScriptedHeap::s_FailCalloc = true;
        EXPECT_EQ(nullptr, allocator.Reallocate(p, c.newSize, 4096)) << c.oldSize << "/" << c.oldAlign;
        ScriptedHeap::s_FailCalloc = false;
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_TRUE(Check(p, c.oldSize));
        EXPECT_EQ(c.oldSize, allocator.GetPtrSize(p));
        EXPECT_EQ(1, allocator.GetNumberOfAllocations());
        EXPECT_EQ(c.oldSize, allocator.GetAllocatedMemorySize());

        void* q = allocator.Reallocate(p, c.newSize, 4096);
        ASSERT_NE(nullptr, q);
        EXPECT_TRUE(Check(q, c.oldSize < c.newSize ? c.oldSize : c.newSize));
        allocator.Deallocate(q);
        EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    }
}

TEST(ScriptedHeap, DynamicHeapHalvesThePoolSizeUntilTheSystemAgrees)
{
    ScriptScope script(300 * 1024);
    DynamicHeapAllocator<ScriptedHeap> heap(1024 * 1024, 0, true, nullptr, "Scripted");
    void* p = heap.Allocate(100 * 1024, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(256u * 1024, heap.GetReservedMemorySize());

    // No halved size stays above twice the request: a large block instead.
    void* q = heap.Allocate(200 * 1024, 16);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(1, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeBlockCount());
    heap.Deallocate(p);
    heap.Deallocate(q);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(ScriptedHeap, DynamicHeapProbesLargeAllocationsFourTimesThenGivesUp)
{
    ScriptScope script(64 * 1024);
    DynamicHeapAllocator<ScriptedHeap> heap(1024 * 1024, 0, true, nullptr, "Scripted");
    LogCapture log;
    EXPECT_EQ(nullptr, heap.Allocate(800 * 1024, 16));
    std::string expected;
    for (int attempt = 1; attempt <= 4; ++attempt)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(attempt) + " failed - Could not get memory for large allocation 819200.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 819200!\n";
    EXPECT_EQ(expected, log.ConsoleText());
    EXPECT_EQ(5, ScriptedHeap::s_MallocCalls);
    EXPECT_EQ(0, heap.GetLargeBlockCount());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());

    // The allocator is still usable: a small request gets a pool the system agrees to.
    void* p = heap.Allocate(1000, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(64u * 1024, heap.GetReservedMemorySize());
    heap.Deallocate(p);
}
