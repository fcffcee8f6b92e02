#include "Runtime/Memory/StackAllocator.h"

#include "Runtime/Memory/MemoryManager.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

namespace
{
    const size_t kBlock = 4096;

    // Header words just before a stack allocation.
    void* PreviousOf(const void* p) { return *(void* const*)((const char*)p - 16); }
    uint32_t SizeWordOf(const void* p) { return *(const uint32_t*)((const char*)p - 8); }

    class StackAllocatorTest : public ::testing::Test
    {
    protected:
        StackAllocatorTest() : m_Stack(kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD") {}

        BaseAllocator* Fallback() { return GetMemoryManager().GetAllocator(kMemTempOverflow); }

        StackAllocator m_Stack;
    };
}

TEST_F(StackAllocatorTest, AllocationsChainThroughTheirHeaders)
{
    void* a = m_Stack.Allocate(100, 16);
    void* b = m_Stack.Allocate(200, 16);
    void* c = m_Stack.Allocate(50, 16);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(m_Stack.InBlock(a) && m_Stack.InBlock(b) && m_Stack.InBlock(c));
    EXPECT_EQ(nullptr, PreviousOf(a));
    EXPECT_EQ(a, PreviousOf(b));
    EXPECT_EQ(b, PreviousOf(c));
    EXPECT_EQ(200u << 1, SizeWordOf(b));
    EXPECT_EQ(200u, m_Stack.GetPtrSize(b));
    // Each allocation starts right after the previous one's end plus its header.
    EXPECT_EQ((char*)a + 112 + 16, (char*)b);
    EXPECT_EQ((char*)b + 208 + 16, (char*)c);

    m_Stack.Deallocate(c);
    m_Stack.Deallocate(b);
    m_Stack.Deallocate(a);
}

TEST_F(StackAllocatorTest, FreedSpaceReturnsInLastInFirstOutOrder)
{
    void* a = m_Stack.Allocate(100, 16);
    void* b = m_Stack.Allocate(200, 16);
    void* c = m_Stack.Allocate(50, 16);
    const size_t freeWithAll = m_Stack.GetFreeBlockBytes();

    m_Stack.Deallocate(b); // not the top: nothing comes back
    EXPECT_EQ(freeWithAll, m_Stack.GetFreeBlockBytes());
    EXPECT_EQ(1u, SizeWordOf(b) & 1);
    EXPECT_EQ(2, m_Stack.GetNumberOfAllocations());

    m_Stack.Deallocate(c); // the top moves back past b to a
    EXPECT_FALSE(m_Stack.IsEmpty());
    void* d = m_Stack.Allocate(8, 16);
    EXPECT_EQ(b, d); // b's place is free again

    m_Stack.Deallocate(d);
    m_Stack.Deallocate(a);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(kBlock, m_Stack.GetFreeBlockBytes());
    EXPECT_EQ(0, m_Stack.GetNumberOfAllocations());
    EXPECT_EQ(0u, m_Stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, m_Stack.GetBookkeepingMemorySize());
}

TEST_F(StackAllocatorTest, StatisticsCountRequestedBytesAndSixteenBytesPerHeader)
{
    EXPECT_EQ(kBlock, m_Stack.GetReservedMemorySize());
    void* a = m_Stack.Allocate(100, 16);
    void* b = m_Stack.Allocate(28, 16);
    EXPECT_EQ(128u, m_Stack.GetAllocatedMemorySize());
    EXPECT_EQ(32u, m_Stack.GetBookkeepingMemorySize());
    EXPECT_EQ(2, m_Stack.GetNumberOfAllocations());
    m_Stack.Deallocate(b);
    EXPECT_EQ(100u, m_Stack.GetAllocatedMemorySize());
    EXPECT_EQ(128u, m_Stack.GetPeakAllocatedMemorySize());
    m_Stack.Deallocate(a);
}

TEST_F(StackAllocatorTest, AlignmentIsHonouredWithRoomForTheHeader)
{
    struct Case { size_t alignment; };
    const Case cases[] = { { 1 }, { 4 }, { 8 }, { 16 }, { 32 }, { 64 }, { 256 } };
    for (const Case& c : cases)
    {
        void* pad = m_Stack.Allocate(3, 1); // leaves the top unaligned
        void* p = m_Stack.Allocate(40, c.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(m_Stack.InBlock(p)) << c.alignment;
        EXPECT_EQ(0u, (uintptr_t)p % c.alignment) << c.alignment;
        EXPECT_GE((char*)p - 16, (char*)pad + 3) << c.alignment; // the header does not overlap
        EXPECT_EQ(0u, ((uintptr_t)p - 16) % 8) << c.alignment; // its pointer word is aligned
        EXPECT_EQ(40u, m_Stack.GetPtrSize(p));
        m_Stack.Deallocate(p);
        m_Stack.Deallocate(pad);
        EXPECT_TRUE(m_Stack.IsEmpty());
    }
}

TEST_F(StackAllocatorTest, RequestsThatDoNotFitGoToTheFallbackAndAreFreedThroughIt)
{
    BaseAllocator* fallback = Fallback();
    ASSERT_NE(nullptr, fallback);
    void* big = m_Stack.Allocate(4000, 16);
    ASSERT_TRUE(m_Stack.InBlock(big));

    const int fallbackCount = fallback->GetNumberOfAllocations();
    void* spill = m_Stack.Allocate(200, 4);
    ASSERT_NE(nullptr, spill);
    EXPECT_FALSE(m_Stack.InBlock(spill));
    EXPECT_EQ(0u, (uintptr_t)spill % 16); // the fallback gets at least 16
    EXPECT_TRUE(m_Stack.Contains(spill));
    EXPECT_EQ(fallbackCount + 1, fallback->GetNumberOfAllocations());
    EXPECT_EQ(1, m_Stack.GetNumberOfAllocations()); // not counted by the stack

    void* aligned = m_Stack.Allocate(300, 64);
    EXPECT_EQ(0u, (uintptr_t)aligned % 64);

    EXPECT_TRUE(m_Stack.TryDeallocate(spill));
    m_Stack.Deallocate(aligned);
    EXPECT_EQ(fallbackCount, fallback->GetNumberOfAllocations());
    m_Stack.Deallocate(big);
    EXPECT_TRUE(m_Stack.IsEmpty());

    // Larger than the whole block.
    void* huge = m_Stack.Allocate(kBlock * 2, 16);
    ASSERT_NE(nullptr, huge);
    EXPECT_FALSE(m_Stack.InBlock(huge));
    m_Stack.Deallocate(huge);
    EXPECT_EQ(fallbackCount, fallback->GetNumberOfAllocations());
}

// Pointers the stack never gave out go to its fallback allocator, which refuses them with an
// error and changes nothing: a block of another allocator, a local, and through the label-1 entry
// point on this (the main) thread, whose fallback is the job allocator, a stray address whose
// header is not mapped and an uninitialised small value, as a benchmark once freed.
TEST_F(StackAllocatorTest, PointersItNeverGaveOutAreRefusedWithoutBeingRead)
{
    BaseAllocator* fallback = Fallback();
    ASSERT_NE(nullptr, fallback);
    void* kept = m_Stack.Allocate(64, 16);
    const int fallbackCount = fallback->GetNumberOfAllocations();
    void* heap = malloc(64);
    alignas(16) uint64_t local[8] = {};
    for (void* stray : {heap, static_cast<void*>(&local[4])})
    {
        LogCapture log;
        m_Stack.Deallocate(stray);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    EXPECT_EQ(0u, local[2] | local[3]);
    EXPECT_EQ(fallbackCount, fallback->GetNumberOfAllocations());
    EXPECT_EQ(1, m_Stack.GetNumberOfAllocations());
    m_Stack.Deallocate(kept);
    EXPECT_TRUE(m_Stack.IsEmpty());
    free(heap);

    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsMainThread());
    ASSERT_TRUE(manager.GetTempAllocator() != nullptr && manager.GetTempAllocator()->IsAssigned());
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    void* mine = MallocWithLabel(32, 16, kMemTempAlloc);
    for (void* stray : {static_cast<void*>((char*)page + 64), reinterpret_cast<void*>(0x10)})
    {
        LogCapture log;
        FreeWithLabel(stray, kMemTempAlloc);
        log.Expect(kLogTypeError, "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        EXPECT_TRUE(log.Verify());
    }
    FreeWithLabel(mine, kMemTempAlloc);
    munmap(page, 4096);
}

TEST_F(StackAllocatorTest, ReallocatingTheTopGrowsInPlaceWhileItFits)
{
    void* a = m_Stack.Allocate(100, 16);
    char* top = (char*)m_Stack.Allocate(64, 16);
    memset(top, 0x5A, 64);
    void* grown = m_Stack.Reallocate(top, 1000, 16);
    EXPECT_EQ(top, grown);
    EXPECT_EQ(1000u, m_Stack.GetPtrSize(grown));
    EXPECT_EQ(1100u, m_Stack.GetAllocatedMemorySize());
    EXPECT_EQ(0x5A, (unsigned char)top[63]);

    // The stack then continues after the grown block.
    void* next = m_Stack.Allocate(16, 16);
    EXPECT_GE((char*)next, top + 1000);
    m_Stack.Deallocate(next);

    // Not enough room left in the block: it moves (to the fallback) with its bytes.
    char* moved = (char*)m_Stack.Reallocate(grown, 8000, 16);
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(top, moved);
    EXPECT_FALSE(m_Stack.InBlock(moved));
    EXPECT_EQ(0x5A, (unsigned char)moved[0]);
    EXPECT_EQ(0x5A, (unsigned char)moved[63]);
    EXPECT_EQ(100u, m_Stack.GetAllocatedMemorySize());

    // A block outside the stack is reallocated by the fallback.
    char* again = (char*)m_Stack.Reallocate(moved, 9000, 16);
    ASSERT_NE(nullptr, again);
    EXPECT_FALSE(m_Stack.InBlock(again));
    EXPECT_EQ(0x5A, (unsigned char)again[10]);
    m_Stack.Deallocate(again);
    m_Stack.Deallocate(a);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST_F(StackAllocatorTest, ReallocatingBelowTheTopShrinksInPlaceButMovesToGrow)
{
    char* a = (char*)m_Stack.Allocate(100, 16);
    for (int i = 0; i < 100; ++i)
        a[i] = (char)i;
    void* b = m_Stack.Allocate(100, 16);

    EXPECT_EQ(a, m_Stack.Reallocate(a, 60, 16));
    EXPECT_EQ(60u, m_Stack.GetPtrSize(a));

    char* grown = (char*)m_Stack.Reallocate(a, 200, 16);
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(a, grown);
    EXPECT_TRUE(m_Stack.InBlock(grown));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ((char)i, grown[i]);
    EXPECT_EQ(1u, SizeWordOf(a) & 1); // the old block is marked freed

    // A stricter alignment the block does not meet also moves it.
    void* realigned = m_Stack.Reallocate(grown, 100, 4096);
    EXPECT_EQ(0u, (uintptr_t)realigned % 4096);
    m_Stack.Deallocate(realigned);
    m_Stack.Deallocate(b);
    EXPECT_TRUE(m_Stack.IsEmpty());

    void* fresh = m_Stack.Reallocate(nullptr, 32, 16);
    EXPECT_TRUE(m_Stack.InBlock(fresh));
    m_Stack.Deallocate(fresh);
}

TEST_F(StackAllocatorTest, ContainsAnyPointerInTheBlockOnlyWhileNotEmpty)
{
    void* a = m_Stack.Allocate(100, 16);
    char* inside = (char*)a + 50;
    EXPECT_TRUE(m_Stack.Contains(a));
    EXPECT_TRUE(m_Stack.Contains(inside));
    m_Stack.Deallocate(a);
    EXPECT_FALSE(m_Stack.Contains(inside));
    int local = 0;
    EXPECT_FALSE(m_Stack.Contains(&local));
    m_Stack.Deallocate(nullptr); // harmless
}
