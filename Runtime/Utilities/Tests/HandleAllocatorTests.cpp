/*
 * Tests an allocator that hands out 32-bit handles with the index in the low bits and an 8-bit
 * generation in the top byte. Freed indices go onto a free list and come back with the next
 * generation, which is how a stale handle is told from the current one. Allocate and Free deal in
 * bare indices, AllocateHandle and FreeHandle in full handles, and both pairs work on the same
 * table.
 */
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <gtest/gtest.h>

#include <set>

TEST(HandleAllocatorTest, FirstHandleAndGenerationOnReuse)
{
    HandleAllocator handles(kMemDefault);
    // Entry 0 exists from the start and is not on the free list, so indices begin at 1 and handle
    // 0 can stand for no handle.
    EXPECT_EQ(1u, handles.GetTableSize());
    EXPECT_EQ(0xFFFFFFu, handles.GetEntry(0));
    EXPECT_EQ(1u, handles.GetFreeListHead());

    uint32_t first = handles.AllocateHandle();
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(handles.IsValid(first));

    handles.FreeHandle(first);
    EXPECT_FALSE(handles.IsValid(first));
    uint32_t second = handles.AllocateHandle();
    // Index 1 is reused, and its generation goes from 1 to 2, so 0x01000001 becomes 0x02000001.
    EXPECT_EQ(0x02000001u, second);
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(second));
    EXPECT_FALSE(handles.IsValid(0));
}

TEST(HandleAllocatorTest, GenerationWrapsAfter256Allocations)
{
    HandleAllocator handles(kMemDefault);
    uint32_t handle = 0;
    for (int i = 0; i < 256; ++i)
    {
        handle = handles.AllocateHandle();
        EXPECT_EQ(1u, HandleAllocator::GetIndex(handle));
        EXPECT_EQ((uint32_t)((i + 1) & 0xFF), HandleAllocator::GetGeneration(handle));
        // The last handle stays allocated so that its validity can be checked after the loop.
        if (i < 255)
            handles.Free(HandleAllocator::GetIndex(handle));
    }
    EXPECT_EQ(0x00000001u, handle); // generation 255 + 1 wrapped to 0
    EXPECT_TRUE(handles.IsValid(handle));
}

TEST(HandleAllocatorTest, FreeListIsLastInFirstOut)
{
    HandleAllocator handles(kMemDefault);
    uint32_t a = handles.Allocate();
    uint32_t b = handles.Allocate();
    uint32_t c = handles.Allocate();
    EXPECT_EQ(1u, a);
    EXPECT_EQ(2u, b);
    EXPECT_EQ(3u, c);
    handles.Free(a);
    handles.Free(c);
    // Index 3 was freed last and returns first, then 1. With the list empty, the table grows by
    // index 4, which makes five entries with entry 0.
    EXPECT_EQ(3u, handles.Allocate());
    EXPECT_EQ(1u, handles.Allocate());
    EXPECT_EQ(4u, handles.Allocate());
    EXPECT_EQ(5u, handles.GetTableSize());
}

TEST(HandleAllocatorTest, ReleaseAllFreesEveryHandleInUse)
{
    HandleAllocator handles(kMemDefault);
    std::set<uint32_t> live;
    for (int i = 0; i < 6; ++i)
        live.insert(handles.AllocateHandle());
    // Index 3 is already free when ReleaseAll runs. Freeing it a second time could put it on the
    // list twice or advance its generation again, and the checks below would then fail.
    handles.FreeHandle(0x01000003u);
    handles.ReleaseAll();
    for (uint32_t handle : live)
        EXPECT_FALSE(handles.IsValid(handle));
    // Every index comes back with its next generation, no new entries are needed.
    std::set<uint32_t> again;
    for (int i = 0; i < 6; ++i)
        again.insert(handles.AllocateHandle());
    EXPECT_EQ(7u, handles.GetTableSize());
    for (uint32_t handle : again)
        EXPECT_EQ(2u, HandleAllocator::GetGeneration(handle));
}

TEST(HandleAllocatorTest, TableLivesUnderTheLabelAndDestroyFreesIt)
{
    RecordingAllocator recorder;
    HandleAllocator handles(recorder.GetLabel());
    for (int i = 0; i < 10; ++i)
        handles.Allocate();
    // One live block after ten allocations shows that growing the table leaves no old block
    // behind.
    EXPECT_EQ(1u, recorder.LiveBlocks());
    handles.Destroy();
    EXPECT_EQ(0u, recorder.LiveBlocks());
    EXPECT_EQ(0xFFFFFFFFu, handles.GetFreeListHead());
    // Used again after Destroy, it starts over instead of indexing past its table.
    EXPECT_EQ(0x01000001u, handles.AllocateHandle());
}
