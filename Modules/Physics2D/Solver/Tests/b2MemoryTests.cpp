/*
 * Checks the solver's two allocators at the edges where their behaviour changes, along with the
 * 3x3 matrix solves and a settings reset. Sizes are picked one byte to either side of a limit: 640
 * and 641 bytes for the block allocator, 102,400 and 102,401 in total for the stack allocator's
 * arena. Stack blocks have to be freed in the reverse order of their allocation, so the tests
 * unwind them that way. Each allocator test works on an instance of its own; the contact offset
 * and the memory manager are shared by the whole process.
 */
#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Modules/Physics2D/Solver/b2StackAllocator.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

TEST(b2BlockAllocator, SizeClassesAtEachBoundary)
{
    // Each class holds the sizes up to it; one byte more goes to the next class.
    struct Case { int32 size; int32 classBytes; };
    // A result of 0 stands for a size that no class serves: 641, past the largest class, and a
    // request for nothing. The steps are uneven, so 65 is rounded up by 31 bytes to 96 while 513
    // is rounded up by 127 to 640.
    const Case cases[] = {
        { 1, 16 }, { 16, 16 }, { 17, 32 }, { 32, 32 }, { 33, 64 }, { 64, 64 }, { 65, 96 }, { 96, 96 },
        { 97, 128 }, { 160, 160 }, { 161, 192 }, { 256, 256 }, { 257, 320 }, { 512, 512 }, { 513, 640 },
        { 640, 640 }, { 641, 0 }, { 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(b2BlockAllocator::GetSizeClassBytes(c.size), c.classBytes) << "size " << c.size;
}

TEST(b2BlockAllocator, LargestClassAt640AndHeapAt641)
{
    b2BlockAllocator allocator;
    EXPECT_EQ(allocator.Allocate(0), nullptr);

    void* p641 = allocator.Allocate(641);
    ASSERT_NE(p641, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 0) << "a 641-byte block must bypass the chunks";
    std::memset(p641, 0xAB, 641);
    // The size goes back with the pointer and has to match the one allocated, because 640 and 641
    // lead to different places.
    allocator.Free(p641, 641);

    void* p640 = allocator.Allocate(640);
    ASSERT_EQ(allocator.GetChunkCount(), 1);
    EXPECT_EQ(allocator.GetChunkBlockSize(0), 640);
    EXPECT_EQ(p640, allocator.GetChunkBlocks(0)) << "the first block of a new chunk is handed out";
    allocator.Free(p640, 640);
}

TEST(b2BlockAllocator, FreeListReusesBlocksAndChunksAreCutInAddressOrder)
{
    b2BlockAllocator allocator;
    char* a = (char*)allocator.Allocate(100);
    char* b = (char*)allocator.Allocate(100);
    EXPECT_EQ(b - a, 128) << "100 bytes use the 128-byte class, blocks linked in address order";
    allocator.Free(a, 100);
    // 100 and 120 bytes both round up to 128, so the freed block can serve a larger request than
    // its first one.
    EXPECT_EQ(allocator.Allocate(120), a) << "a freed block is the next one handed out";
    // 16384 / 128 = 128 blocks per chunk: the 129th needs a second chunk.
    std::vector<void*> blocks;
    // Both earlier blocks are in use again at this point, so 126 more make 128 and fill the first
    // chunk to its last block.
    for (int i = 0; i < 126; ++i)
        blocks.push_back(allocator.Allocate(128));
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    blocks.push_back(allocator.Allocate(128));
    EXPECT_EQ(allocator.GetChunkCount(), 2);
}

TEST(b2BlockAllocator, ChunkArrayGrowsTo256AtThe129thChunkKeepingTheFirst128)
{
    b2BlockAllocator allocator;
    // 640-byte class: 25 blocks per chunk, so every 25 allocations take a chunk.
    std::vector<const void*> firstChunks;
    // 16384 / 640 is 25 with 384 bytes left over. Nothing is freed in between, so 128 x 25 = 3200
    // allocations use up 128 chunks exactly.
    for (int32 chunk = 0; chunk < 128; ++chunk)
        for (int32 i = 0; i < 25; ++i)
            allocator.Allocate(640);
    EXPECT_EQ(allocator.GetChunkCount(), 128);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
    for (int32 i = 0; i < 128; ++i)
        firstChunks.push_back(allocator.GetChunkBlocks(i));

    // The 3201st block needs a new chunk while the chunk array is full, so the array has to grow
    // first. The pointers collected above show whether the old entries survive that.
    allocator.Allocate(640);
    EXPECT_EQ(allocator.GetChunkCount(), 129);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);
    for (int32 i = 0; i < 128; ++i)
    {
        EXPECT_EQ(allocator.GetChunkBlocks(i), firstChunks[i]);
        EXPECT_EQ(allocator.GetChunkBlockSize(i), 640);
    }
}

TEST(b2StackAllocator, ArenaUpToTheLimitAndHeapOneBytePast)
{
    std::unique_ptr<b2StackAllocator> stack(new b2StackAllocator());
    // 100,000 is a multiple of 16, so the next block follows without padding and the sums below
    // are exact.
    void* first = stack->Allocate(100000);
    EXPECT_TRUE(stack->IsInArena(first));
    void* exact = stack->Allocate(b2_stackSize - 100000); // ends exactly at 102,400
    EXPECT_TRUE(stack->IsInArena(exact));
    EXPECT_EQ(stack->GetIndex(), b2_stackSize);
    stack->Free(exact);

    void* past = stack->Allocate(b2_stackSize - 100000 + 1); // crosses 102,400 by one byte
    EXPECT_FALSE(stack->IsInArena(past));
    std::memset(past, 0, b2_stackSize - 100000 + 1);
    EXPECT_EQ(stack->GetIndex(), 100000) << "a heap block takes nothing from the arena";
    // Bytes from the arena and from the heap are counted alike here: 100,000 + 2,401 = 102,401.
    // The index follows the arena alone.
    EXPECT_EQ(stack->GetAllocation(), b2_stackSize + 1);
    EXPECT_EQ(stack->GetMaxAllocation(), b2_stackSize + 1);
    stack->Free(past);
    EXPECT_EQ(stack->GetIndex(), 100000) << "freeing the heap block restores nothing in the arena";
    stack->Free(first);
    EXPECT_EQ(stack->GetIndex(), 0);
    EXPECT_EQ(stack->GetAllocation(), 0);
    EXPECT_EQ(stack->GetMaxAllocation(), b2_stackSize + 1);
}

TEST(b2StackAllocator, ArenaBlocksStartOn16BytesAndFreesGiveBackTheirPadding)
{
    std::unique_ptr<b2StackAllocator> stack(new b2StackAllocator());
    // The island's order: 12-byte positions, then an array of pointers.
    void* positions = stack->Allocate(3 * 12);
    void* pointers = stack->Allocate(5 * 8);
    EXPECT_EQ(0u, (uintptr_t)positions % 16);
    EXPECT_EQ(0u, (uintptr_t)pointers % 16);
    EXPECT_EQ((char*)positions + 48, (char*)pointers) << "36 bytes, padded to 48";
    EXPECT_EQ(stack->GetIndex(), 48 + 40);
    EXPECT_EQ(stack->GetAllocation(), 36 + 40) << "the padding is not handed out";

    // With the padding the rest of the arena fits exactly, and one byte more goes to the heap.
    void* heap = stack->Allocate(b2_stackSize - 96 + 1);
    EXPECT_FALSE(stack->IsInArena(heap));
    stack->Free(heap);
    void* exact = stack->Allocate(b2_stackSize - 96);
    EXPECT_TRUE(stack->IsInArena(exact));
    EXPECT_EQ((char*)pointers + 48, (char*)exact);
    EXPECT_EQ(stack->GetIndex(), b2_stackSize);

    stack->Free(exact);
    EXPECT_EQ(stack->GetIndex(), 48 + 40);
    stack->Free(pointers);
    EXPECT_EQ(stack->GetIndex(), 36) << "back to the end of the positions, not the padded start";
    stack->Free(positions);
    EXPECT_EQ(stack->GetIndex(), 0);
}

TEST(b2StackAllocator, ThirtyTwoLiveBlocksAndTheThirtyThirdIsRefused)
{
    std::unique_ptr<b2StackAllocator> stack(new b2StackAllocator());
    std::vector<void*> blocks;
    // 32 blocks of 16 bytes take only 512 bytes, so the refusal that follows comes from the number
    // of entries and not from a full arena.
    for (int i = 0; i < b2_maxStackEntries; ++i)
        blocks.push_back(stack->Allocate(16));
    EXPECT_EQ(stack->GetEntryCount(), 32);
    {
        LogCapture log;
        EXPECT_EQ(stack->Allocate(16), nullptr);
        log.Expect(kLogTypeError, "b2StackAllocator: more than 32 blocks are live at once; the request is refused");
    }
    {
        LogCapture log;
        // The front block is the oldest, not the latest, so this call must leave the count at 32.
        stack->Free(blocks.front());
        log.Expect(kLogTypeError, "b2StackAllocator: Free is not given the most recent block; nothing is freed");
    }
    EXPECT_EQ(stack->GetEntryCount(), 32);
    for (int i = b2_maxStackEntries - 1; i >= 0; --i)
        stack->Free(blocks[i]);
    EXPECT_EQ(stack->GetIndex(), 0);
}

TEST(b2Mat33, SolvesAgainstTheProductAndSingularGivesZero)
{
    // The constructor takes columns. The matrix is symmetric, as the symmetric inverse below
    // needs, and each diagonal entry outweighs the rest of its row, which keeps it far from
    // singular.
    b2Mat33 A(b2Vec3(4.0f, 1.0f, 0.5f), b2Vec3(1.0f, 3.0f, 0.25f), b2Vec3(0.5f, 0.25f, 2.0f));
    b2Vec3 x(1.5f, -2.0f, 0.75f);
    b2Vec3 b = b2Mul(A, x);
    b2Vec3 solved = A.Solve33(b);
    EXPECT_NEAR(solved.x, x.x, 1e-5f);
    EXPECT_NEAR(solved.y, x.y, 1e-5f);
    EXPECT_NEAR(solved.z, x.z, 1e-5f);

    b2Vec2 x2(0.5f, -1.25f);
    // The upper-left 2 x 2 product written out: 4 x 0.5 - 1.25 = 0.75 and 0.5 - 3 x 1.25 = -3.25.
    b2Vec2 b2v(A.ex.x * x2.x + A.ey.x * x2.y, A.ex.y * x2.x + A.ey.y * x2.y);
    b2Vec2 s2 = A.Solve22(b2v);
    EXPECT_NEAR(s2.x, x2.x, 1e-5f);
    EXPECT_NEAR(s2.y, x2.y, 1e-5f);

    b2Mat33 inv22;
    A.GetInverse22(&inv22);
    EXPECT_NEAR(inv22.ex.x * A.ex.x + inv22.ey.x * A.ex.y, 1.0f, 1e-6f);
    EXPECT_NEAR(inv22.ex.y * A.ex.x + inv22.ey.y * A.ex.y, 0.0f, 1e-6f);
    EXPECT_EQ(inv22.ez.z, 0.0f);
    EXPECT_EQ(inv22.ex.z, 0.0f);

    b2Mat33 sym;
    A.GetSymInverse33(&sym);
    b2Vec3 back = b2Mul(sym, b);
    EXPECT_NEAR(back.x, x.x, 1e-5f);
    EXPECT_NEAR(back.y, x.y, 1e-5f);
    EXPECT_NEAR(back.z, x.z, 1e-5f);

    // Third column equals the first: determinant zero.
    b2Mat33 S(b2Vec3(1.0f, 2.0f, 3.0f), b2Vec3(0.0f, 1.0f, 4.0f), b2Vec3(1.0f, 2.0f, 3.0f));
    // The determinant comes to -5 + 8 - 3 = 0, exact in floats because the entries are small whole
    // numbers.
    b2Vec3 z = S.Solve33(b2Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    b2Mat33 symS;
    S.GetSymInverse33(&symS);
    EXPECT_EQ(symS.ex.x, 0.0f);
    EXPECT_EQ(symS.ez.z, 0.0f);
}

TEST(b2Settings, ResetHookRestoresTheCompiledContactOffset)
{
    // The offset is a global, so without the reset 0.05 would carry over into later tests.
    b2_defaultContactOffset = 0.05f;
    EXPECT_EQ(b2_polygonRadius, 0.05f) << "the polygon skin is the contact offset";
    b2ResetSettingsToCompiledValues();
    EXPECT_EQ(b2_defaultContactOffset, 0.01f);
}

TEST(b2StackAllocator, OverflowBlocksUseTheTemporaryLabel)
{
    // The overflow is per-step scratch: it is labelled temporary even in a world's allocator.
    std::unique_ptr<b2StackAllocator> stack(new b2StackAllocator(kb2MemLabel));
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    BaseAllocator* physics = GetMemoryManager().GetAllocator(kMemPhysics2D);
    ASSERT_NE(temp, nullptr);
    ASSERT_NE(physics, nullptr);
    size_t tempBefore = temp->GetAllocatedMemorySize();
    size_t physicsBefore = physics->GetAllocatedMemorySize();
    const int32 size = 4 * b2_stackSize;
    void* block = stack->Allocate(size);
    EXPECT_FALSE(stack->IsInArena(block));
    size_t tempDuring = temp->GetAllocatedMemorySize();
    size_t physicsDuring = physics->GetAllocatedMemorySize();
    // Both labels may lead to one allocator, and the bound on the physics side would then fail for
    // no reason. The temporary side is a lower bound because an allocator may count more than the
    // bytes asked for.
    if (temp != physics)
    {
        EXPECT_GE(tempDuring, tempBefore + size);
        EXPECT_LT(physicsDuring, physicsBefore + size);
    }
    stack->Free(block);
    EXPECT_EQ(temp->GetAllocatedMemorySize(), tempBefore);
}
