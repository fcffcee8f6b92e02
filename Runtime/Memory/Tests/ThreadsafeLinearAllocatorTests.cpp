/*
 * Drives a linear allocator that claims space from a chain of fixed-size blocks and spills to an
 * overflow label when a request is too big or no block is current. A header before each pointer
 * records its size, block, frame slot and a tag, which shows whether the allocation is live or
 * freed. Freeing the last allocation of a block lets it be reused from its start, and
 * FrameMaintenance steps through four frame slots to spot old allocations. Tests with 1024-byte
 * blocks see each request as its own claim; those with 64 KiB or more go through per-thread
 * chunks, which hold their block until the thread lets go.
 */
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/LinearAllocatorStress.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    const char* const kLeakWarning =
        "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    const char* const kLeakDebugHint =
        "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
    const char* const kRemaining =
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

    // Being under 64 KiB, this size keeps chunks out of play, so a request's claim shows up
    // directly in the block's used bytes.
    const int kLinearBlock = 1024;
}

TEST(ThreadsafeLinearAllocator, AllocationCarriesSizeAndInformationWord)
{
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    EXPECT_EQ(1, allocator.GetBlockCount());
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());

    struct Case { size_t size; size_t alignment; };
    // The claims are 10 + 16 + 15 = 41, 1 + 8 + 15 = 24, 33 + 64 + 15 = 112 and 7 + 8 + 15 = 30,
    // together 207 bytes, so the four fit in one 1024-byte block.
    const Case cases[] = { { 10, 16 }, { 1, 1 }, { 33, 64 }, { 7, 8 } };
    uint32_t expectedUsed = 0;
    for (const Case& c : cases)
    {
        void* p = allocator.Allocate(c.size, c.alignment);
        ASSERT_NE(nullptr, p);
        // The header's words are 64-bit: a smaller alignment is served at 8.
        size_t alignment = c.alignment < 8 ? 8 : c.alignment;
        // A claim covers the 16-byte header plus alignment - 1 bytes of padding, the worst case
        // for any start address, so the used count does not depend on where the block lies.
        expectedUsed += (uint32_t)(c.size + alignment + 15);
        EXPECT_EQ(0u, (uintptr_t)p % alignment) << c.alignment;
        EXPECT_EQ(c.size, allocator.GetPtrSize(p));
        // The size word sits 16 bytes before the pointer; reading it directly pins the header
        // layout and not just the accessor.
        EXPECT_EQ(c.size, ((uint64_t*)p)[-2]);
        uint64_t info = ThreadsafeLinearAllocator::GetInfoWord(p);
        EXPECT_EQ(0, ThreadsafeLinearAllocator::GetBlockIndexOf(p));
        EXPECT_FALSE(ThreadsafeLinearAllocator::IsOverflowAllocation(p));
        EXPECT_EQ((uint32_t)ThreadsafeLinearAllocator::kLiveTag, ThreadsafeLinearAllocator::GetTagOf(p));
        EXPECT_EQ(0, ThreadsafeLinearAllocator::GetFrameSlotOf(p));
        // The distance leads back to the claimed region, which ends past the allocation.
        uint64_t distance = (info >> 9) & ((1u << 23) - 1);
        // At least the 16 header bytes lie between the region's start and the pointer. Padding
        // adds up to alignment - 1, so at alignment 16 the distance is between 16 and 31.
        EXPECT_GE(distance, 16u);
        EXPECT_LE(distance, alignment + 15);
        EXPECT_EQ(0u, ((uintptr_t)p - 16) % 8) << c.alignment; // the header words are aligned
        EXPECT_TRUE(allocator.Contains(p));
    }
    EXPECT_EQ(expectedUsed, allocator.GetBlockUsedBytes(0));
    EXPECT_EQ(4, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(4, allocator.GetFrameAllocationCount(0));
    // Memory is counted as claimed, header and padding included: 207 bytes here, although the
    // requests add up to 51.
    EXPECT_EQ((size_t)expectedUsed, allocator.GetAllocatedMemorySize());
    EXPECT_EQ((size_t)kLinearBlock, allocator.GetReservedMemorySize());
}

TEST(ThreadsafeLinearAllocator, RequestsOfABlockOrMoreOverflowToTheOverflowLabel)
{
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    // size + alignment + 15 reaching the block size overflows; one byte less fits a block.
    void* fits = allocator.Allocate(kLinearBlock - 16 - 15 - 1, 16);
    void* spills = allocator.Allocate(kLinearBlock - 16 - 15, 16);
    ASSERT_TRUE(fits && spills);
    EXPECT_FALSE(ThreadsafeLinearAllocator::IsOverflowAllocation(fits));
    EXPECT_TRUE(ThreadsafeLinearAllocator::IsOverflowAllocation(spills));
    EXPECT_EQ(1, allocator.GetOverflowCount());
    EXPECT_EQ(0u, (uintptr_t)spills % 16);
    EXPECT_EQ((size_t)(kLinearBlock - 31), allocator.GetPtrSize(spills));
    // While overflow blocks live, the overflow label's allocator answers for them; it knows
    // the block it handed out by its start.
    uint64_t distance = (ThreadsafeLinearAllocator::GetInfoWord(spills) >> 9) & ((1u << 23) - 1);
    char* regionStart = (char*)spills - distance;
    EXPECT_TRUE(allocator.Contains(regionStart));

    allocator.Deallocate(spills);
    EXPECT_EQ(0, allocator.GetOverflowCount());
    char* other = (char*)MallocWithLabel(64, 16, kMemTempOverflow);
    EXPECT_FALSE(allocator.Contains(other)); // no overflow alive: the label is not asked
    FreeWithLabel(other, kMemTempOverflow);
    allocator.Deallocate(fits);
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
}

TEST(ThreadsafeLinearAllocator, FullBlocksChainUpToTheMaximumThenOverflowUntilOneEmpties)
{
    const int maxBlocks = 3;
    ThreadsafeLinearAllocator allocator(kLinearBlock, maxBlocks, true, "ALLOC_TEMP_JOB");
    // Each request claims 500 + 16 + 15 = 531 bytes: one per 1024-byte block.
    std::vector<void*> perBlock;
    for (int i = 0; i < maxBlocks; ++i)
    {
        // Two such claims would need 1062 bytes, more than a block has, so each pass is forced
        // into a new block and the block index equals i.
        void* p = allocator.Allocate(500, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_FALSE(ThreadsafeLinearAllocator::IsOverflowAllocation(p));
        EXPECT_EQ(i, ThreadsafeLinearAllocator::GetBlockIndexOf(p));
        perBlock.push_back(p);
    }
    EXPECT_EQ(maxBlocks, allocator.GetBlockCount());

    void* overflow1 = allocator.Allocate(500, 16);
    EXPECT_TRUE(ThreadsafeLinearAllocator::IsOverflowAllocation(overflow1));
    EXPECT_EQ(-1, allocator.GetCurrentBlockIndex());
    // This needs just 39 bytes and each block has 1024 - 531 = 493 left, yet it overflows: with no
    // current block, leftover space is not searched.
    void* overflow2 = allocator.Allocate(8, 16);
    EXPECT_TRUE(ThreadsafeLinearAllocator::IsOverflowAllocation(overflow2));
    EXPECT_EQ(2, allocator.GetOverflowCount());
    // Memory served by the overflow label is not part of this figure, which stays at three blocks,
    // 3072 bytes.
    EXPECT_EQ((size_t)(kLinearBlock * maxBlocks), allocator.GetReservedMemorySize());

    // Emptying block 1 makes it current again, its bytes reset.
    allocator.Deallocate(perBlock[1]);
    EXPECT_EQ(1, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(0u, allocator.GetBlockUsedBytes(1));
    void* back = allocator.Allocate(8, 16);
    EXPECT_FALSE(ThreadsafeLinearAllocator::IsOverflowAllocation(back));
    EXPECT_EQ(1, ThreadsafeLinearAllocator::GetBlockIndexOf(back));

    allocator.Deallocate(overflow1);
    allocator.Deallocate(overflow2);
    allocator.Deallocate(back);
    allocator.Deallocate(perBlock[0]);
    allocator.Deallocate(perBlock[2]);
    EXPECT_EQ(0, allocator.GetOverflowCount());
}

TEST(ThreadsafeLinearAllocator, AFullBlockIsFollowedByTheFirstEmptyOtherBlock)
{
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    void* a = allocator.Allocate(500, 16); // block 0
    void* b = allocator.Allocate(500, 16); // block 1
    void* c = allocator.Allocate(500, 16); // block 2
    EXPECT_EQ(2, allocator.GetCurrentBlockIndex());
    allocator.Deallocate(a); // block 0 empty but not current
    EXPECT_EQ(2, allocator.GetCurrentBlockIndex());
    void* d = allocator.Allocate(500, 16); // block 2 is full: block 0 is reused, no new block
    EXPECT_EQ(0, ThreadsafeLinearAllocator::GetBlockIndexOf(d));
    EXPECT_EQ(3, allocator.GetBlockCount());
    // The count is 531 and not 1062, so the block was rewound before it was used again.
    EXPECT_EQ(531u, allocator.GetBlockUsedBytes(0));
    allocator.Deallocate(b);
    allocator.Deallocate(c);
    allocator.Deallocate(d);
}

TEST(ThreadsafeLinearAllocator, AllocationsOlderThanFourFramesAreReportedOnce)
{
    LogCapture log;
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    void* leaked = allocator.Allocate(32, 16);
    void* freedInTime = allocator.Allocate(32, 16);

    // Slots run 0, 1, 2, 3 and wrap. Three steps do not come back to slot 0, where both
    // allocations were recorded, so nothing may be logged yet.
    for (int frame = 1; frame <= 3; ++frame)
    {
        allocator.FrameMaintenance(false);
        EXPECT_EQ(frame, allocator.GetFrameSlot());
    }
    // This is the last frame in which a free still counts as in time, because the next step
    // returns to slot 0.
    allocator.Deallocate(freedInTime);
    EXPECT_EQ(0u, log.Count());

    allocator.FrameMaintenance(false); // slot 0 comes round again with one allocation alive
    EXPECT_EQ(0, allocator.GetFrameSlot());
    log.Expect(kLogTypeWarning, kLeakWarning).Mode(0x40200);
    log.Expect(kLogTypeWarning, kLeakDebugHint).Mode(0x40200);
    EXPECT_TRUE(log.Verify());

    log.Clear();
    log.ForbidAll();
    // Eight steps pass slot 0 twice more with the leak still alive; having been reported once, it
    // must stay silent.
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_TRUE(log.Verify());

    // A new allocation records the current slot.
    void* later = allocator.Allocate(8, 16);
    EXPECT_EQ(allocator.GetFrameSlot(), ThreadsafeLinearAllocator::GetFrameSlotOf(later));
    allocator.Deallocate(later);
    // A reported allocation remains valid and is still freed in the normal way.
    allocator.Deallocate(leaked);
}

TEST(ThreadsafeLinearAllocator, AllocationFreedWithinFourFramesIsNotReported)
{
    LogCapture log;
    log.ForbidAll();
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    // Each round moves on three slots, so the starting slot goes 0, 3, 2, 1 and repeats. Twelve
    // rounds cover each start three times, and the free comes one step before the slot returns.
    for (int frame = 0; frame < 12; ++frame)
    {
        void* p = allocator.Allocate(64, 16);
        allocator.FrameMaintenance(false);
        allocator.FrameMaintenance(false);
        allocator.FrameMaintenance(false);
        allocator.Deallocate(p);
    }
    EXPECT_TRUE(log.Verify());
}

TEST(ThreadsafeLinearAllocator, LeakReportsOffStaySilentInFrames)
{
    LogCapture log;
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, false, "ALLOC_TEMP_BACKGROUND_JOB");
    void* leaked = allocator.Allocate(32, 16);
    // Slot 0 comes round twice with the allocation alive; the false passed to the constructor is
    // what keeps this quiet.
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_EQ(0u, log.Count());
    allocator.Deallocate(leaked);
}

TEST(ThreadsafeLinearAllocator, CleanupReportsRemainingAllocationsOnce)
{
    LogCapture log;
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    void* a = allocator.Allocate(500, 16);
    void* b = allocator.Allocate(500, 16); // a second block with a live allocation
    allocator.FrameMaintenance(true);
    // Two blocks hold live allocations, but the report covers the allocator as a whole, so one
    // pair of messages is expected and not one per block.
    log.Expect(kLogTypeWarning, kRemaining).Mode(0x40200).Times(1);
    log.Expect(kLogTypeWarning, kLeakDebugHint).Mode(0x40200).Times(1);
    EXPECT_TRUE(log.Verify());
    allocator.Deallocate(a);
    allocator.Deallocate(b);

    log.Clear();
    log.ForbidAll();
    allocator.FrameMaintenance(true);
    EXPECT_TRUE(log.Verify());
}

TEST(ThreadsafeLinearAllocator, FreeingAForeignOrFreedPointerLogsAndChangesNothing)
{
    LogCapture log;
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    void* live = allocator.Allocate(32, 16);

    alignas(16) uint64_t foreign[8] = {};
    // Pointing at element 4 puts the 16 header bytes in foreign[2] and foreign[3], so inspecting
    // them stays inside the array. The check of foreign[3] below shows that a refused free writes
    // nothing to the information word.
    allocator.Deallocate(&foreign[4]);
    log.Expect(kLogTypeError, "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!").Mode(kLogModeError);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(0u, foreign[3]);
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(1, allocator.GetFrameAllocationCount(0));

    // Its header is not mapped: refused before anything is read.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, page);
    log.Clear();
    // The header would lie at offsets 48 to 63 of a page that cannot be read, so touching it
    // directly would crash the run instead of logging an error.
    allocator.Deallocate((char*)page + 64);
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    munmap(page, 4096);

    allocator.Deallocate(live);
    // The bytes still belong to the allocator's block after the free, so the tag can be read until
    // a new allocation overwrites it.
    EXPECT_EQ((uint32_t)ThreadsafeLinearAllocator::kFreedTag, ThreadsafeLinearAllocator::GetTagOf(live));
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    log.Clear();
    allocator.Deallocate(live); // a second free is caught the same way
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(0, allocator.GetFrameAllocationCount(0));
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsAShrinkingBlockAndMovesAGrowingOne)
{
    ThreadsafeLinearAllocator allocator(kLinearBlock, 4, true, "ALLOC_TEMP_JOB");
    char* p = (char*)allocator.Allocate(100, 16);
    memset(p, 7, 100);
    EXPECT_EQ(p, allocator.Reallocate(p, 40, 16));
    EXPECT_EQ(100u, allocator.GetPtrSize(p)); // the recorded size stays

    char* grown = (char*)allocator.Reallocate(p, 300, 16);
    ASSERT_NE(p, grown);
    EXPECT_EQ(300u, allocator.GetPtrSize(grown));
    // Byte 99 is the last one the old allocation held. The earlier shrink to 40 left the recorded
    // size at 100, so the move has to carry all 100 bytes.
    EXPECT_EQ(7, grown[99]);
    EXPECT_EQ((uint32_t)ThreadsafeLinearAllocator::kFreedTag, ThreadsafeLinearAllocator::GetTagOf(p));

    // Ten bytes would fit in place, but the new alignment has to be met too, so a smaller request
    // may still move. The ten bytes must survive either way.
    char* aligned = (char*)allocator.Reallocate(grown, 10, 256);
    EXPECT_EQ(0u, (uintptr_t)aligned % 256);
    EXPECT_EQ(7, aligned[9]);
    allocator.Deallocate(aligned);
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
}

// Blocks of 64 KiB and more serve small requests from per-thread chunks.
namespace
{
    const int kChunkedBlock = 64 * 1024; // chunks of 4 KiB; requests up to 1 KiB (with header) go in them

    // Collects pointers so that a test can release them together. No destructor does this, so Free
    // must be called while the allocator is still alive.
    struct ChunkedRun
    {
        std::vector<void*> blocks;
        void Free(ThreadsafeLinearAllocator& allocator)
        {
            for (void* p : blocks)
                allocator.Deallocate(p);
            // Emptying the list makes a repeated Free harmless; freeing the same pointers twice
            // would be logged as errors.
            blocks.clear();
        }
    };
}

TEST(ThreadsafeLinearAllocatorChunks, SmallRequestsShareTheirThreadsChunkAndItsOneClaim)
{
    // The chunk is a sixteenth of the block, 256 KiB / 16 = 16 KiB, the same ratio as 4 KiB chunks
    // in a 64 KiB block.
    ThreadsafeLinearAllocator allocator(256 * 1024, 4, true, "ALLOC_TEMP_JOB");
    ASSERT_EQ(16 * 1024, allocator.GetChunkSize());
    ChunkedRun run;
    for (size_t size : { 10, 100, 700 })
    {
        void* p = allocator.Allocate(size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(ThreadsafeLinearAllocator::IsChunkAllocation(p));
        // For a chunk allocation the block number is taken from the low 8 bits of the index, so it
        // is masked before the comparison.
        EXPECT_EQ(0, ThreadsafeLinearAllocator::GetBlockIndexOf(p) & 0xFF);
        EXPECT_EQ(0, ThreadsafeLinearAllocator::GetFrameSlotOf(p));
        EXPECT_EQ((uint32_t)ThreadsafeLinearAllocator::kLiveTag, ThreadsafeLinearAllocator::GetTagOf(p));
        EXPECT_EQ(size, allocator.GetPtrSize(p));
        EXPECT_EQ(0u, (uintptr_t)p % 16);
        EXPECT_TRUE(allocator.Contains(p));
        memset(p, 0x5A, size);
        run.blocks.push_back(p);
    }
    // One claim of one chunk in the block for the three of them.
    EXPECT_EQ((uint32_t)allocator.GetChunkSize(), allocator.GetBlockUsedBytes(0));
    // A block counts claims while a frame slot counts allocations, so three requests in one chunk
    // give 1 here and 3 in the next check.
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(3, allocator.GetFrameAllocationCount(0));
    EXPECT_EQ((size_t)allocator.GetChunkSize(), allocator.GetAllocatedMemorySize());

    // A larger request claims whole chunks of the block for itself.
    void* large = allocator.Allocate(5000, 16);
    EXPECT_FALSE(ThreadsafeLinearAllocator::IsChunkAllocation(large));
    // 5000 + 31 = 5031 bytes round up to one whole chunk, taking the used bytes from 16384 to
    // 32768.
    EXPECT_EQ((uint32_t)allocator.GetChunkSize() * 2, allocator.GetBlockUsedBytes(0));
    EXPECT_EQ(2, allocator.GetBlockLiveCount(0));
    allocator.Deallocate(large);
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));

    // Everything freed: the thread's chunk serves the next request from its start again.
    void* first = run.blocks[0];
    run.Free(allocator);
    EXPECT_EQ(0, allocator.GetFrameAllocationCount(0));
    void* again = allocator.Allocate(10, 16);
    // Getting the very first address back shows that the chunk was rewound in place and not
    // replaced by a new claim on the block.
    EXPECT_EQ(first, again);
    allocator.Deallocate(again);

    // The chunk holds its block until the thread lets it go; then nothing lives in the block.
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    allocator.ThreadCleanup();
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(ThreadsafeLinearAllocatorChunks, AChunkLetsItsBlockGoOnlyWhenItsLastAllocationIsFreedAnywhere)
{
    ThreadsafeLinearAllocator allocator(kChunkedBlock, 4, true, "ALLOC_TEMP_JOB");
    ChunkedRun fromWorker;
    void* keptByWorker = nullptr;
    std::thread worker([&] {
        // Five 64-byte requests fit easily in one 4 KiB chunk, so the block carries a single claim
        // for the whole group.
        for (int i = 0; i < 4; ++i)
            fromWorker.blocks.push_back(allocator.Allocate(64, 16));
        keptByWorker = allocator.Allocate(64, 16);
        // Freed here while another thread frees the others: the owner's own free is counted apart.
        allocator.Deallocate(keptByWorker);
    });
    worker.join(); // the thread's end lets its chunk go; four allocations still live in it
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    for (size_t i = 0; i < fromWorker.blocks.size(); ++i)
    {
        // Checked before each free, the count has to stay at 1 up to the fourth free, which
        // finally brings it to 0.
        EXPECT_EQ(1, allocator.GetBlockLiveCount(0)) << i;
        allocator.Deallocate(fromWorker.blocks[i]);
    }
    fromWorker.blocks.clear();
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));

    // Freed by another thread while the owner still holds the chunk: the block stays held until
    // the owner lets go as well.
    void* mine = allocator.Allocate(64, 16);
    void* other = allocator.Allocate(64, 16);
    std::thread freer([&] { allocator.Deallocate(other); });
    freer.join();
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0));
    allocator.ThreadCleanup();
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0)) << "one allocation still lives in the chunk";
    // The owner let go earlier, so this last free is what releases the block. Both conditions are
    // needed, in whichever order they come.
    allocator.Deallocate(mine);
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(0, allocator.GetFrameAllocationCount(0));
}

TEST(ThreadsafeLinearAllocatorChunks, FullBlocksOverflowUntilOneEmptiesThenItIsUsedAgain)
{
    const int maxBlocks = 2;
    ThreadsafeLinearAllocator allocator(kChunkedBlock, maxBlocks, true, "ALLOC_TEMP_JOB");
    std::vector<void*> byBlock[maxBlocks];
    void* overflow = nullptr;
    // Two blocks take at most 2 * 16 * 7 = 224 of these requests, so the limit of 1000 just stops
    // a run in which overflow never comes.
    for (int i = 0; i < 1000 && overflow == nullptr; ++i)
    {
        void* p = allocator.Allocate(500, 16);
        ASSERT_NE(nullptr, p);
        if (ThreadsafeLinearAllocator::IsOverflowAllocation(p))
            overflow = p;
        else
            byBlock[ThreadsafeLinearAllocator::GetBlockIndexOf(p) & 0xFF].push_back(p);
    }
    ASSERT_NE(nullptr, overflow) << "two blocks of 64 KiB never filled";
    EXPECT_EQ(maxBlocks, allocator.GetBlockCount());
    EXPECT_EQ(-1, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(1, allocator.GetOverflowCount());
    // 500-byte requests: seven to a 4 KiB chunk, sixteen chunks to a block.
    EXPECT_GT(byBlock[0].size(), 100u);
    // A full block is expected to hold 16 * 7 = 112 requests; the bound of 100 leaves some margin.
    EXPECT_GT(byBlock[1].size(), 100u);

    // Block 0's last allocation freed: it becomes current again, its bytes reset.
    for (void* p : byBlock[0])
        allocator.Deallocate(p);
    // No ThreadCleanup is needed for this: the thread has moved on to chunks in block 1, so it
    // holds nothing in block 0 once these allocations are freed.
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(0u, allocator.GetBlockUsedBytes(0));
    void* back = allocator.Allocate(500, 16);
    EXPECT_FALSE(ThreadsafeLinearAllocator::IsOverflowAllocation(back));
    EXPECT_EQ(0, ThreadsafeLinearAllocator::GetBlockIndexOf(back) & 0xFF);

    allocator.Deallocate(back);
    allocator.Deallocate(overflow);
    for (void* p : byBlock[1])
        allocator.Deallocate(p);
    // Frees alone can leave a block held by this thread's chunk, so the hold is dropped before
    // both live counts are expected to be zero.
    allocator.ThreadCleanup();
    EXPECT_EQ(0, allocator.GetOverflowCount());
    EXPECT_EQ(0, allocator.GetBlockLiveCount(0));
    EXPECT_EQ(0, allocator.GetBlockLiveCount(1));
}

TEST(ThreadsafeLinearAllocatorChunks, CleanupReportsLiveAllocationsNotAnEmptyHeldChunk)
{
    LogCapture log;
    ThreadsafeLinearAllocator allocator(kChunkedBlock, 4, true, "ALLOC_TEMP_JOB");
    void* p = allocator.Allocate(32, 16);
    allocator.FrameMaintenance(true);
    log.Expect(kLogTypeWarning, kRemaining).Mode(0x40200).Times(1);
    log.Expect(kLogTypeWarning, kLeakDebugHint).Mode(0x40200).Times(1);
    EXPECT_TRUE(log.Verify());

    allocator.Deallocate(p);
    EXPECT_EQ(1, allocator.GetBlockLiveCount(0)); // the thread still holds its (empty) chunk
    log.Clear();
    log.ForbidAll();
    // The block's live count is still 1, so silence here shows that the report goes by live
    // allocations and not by claims on a block.
    allocator.FrameMaintenance(true);
    EXPECT_TRUE(log.Verify());
    allocator.ThreadCleanup();
}

TEST(ThreadsafeLinearAllocatorChunks, ThreadsHandingBlocksToEachOtherNeverShareBytes)
{
    // Small blocks and few of them, so that chunks change, blocks recycle and requests overflow.
    ThreadsafeLinearAllocator allocator(kChunkedBlock, 3, false, "ALLOC_TEMP_JOB");
    LinearAllocatorStress stress(allocator, 600, 3000, 8);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads are running; stress
    // is captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&stress, t] { stress.RunThread((uint32_t)t, 20000); });
    for (std::thread& thread : threads)
        thread.join(); // bounded: each thread does a fixed amount of work
    // Runs after the joins, when no worker can still be handing blocks over. Blocks left unfreed
    // here would make the emptiness check below fail.
    stress.FreeHandedOff();

    EXPECT_EQ(0, stress.CorruptCount());
    ExpectLinearAllocatorEmpty(allocator);
}
