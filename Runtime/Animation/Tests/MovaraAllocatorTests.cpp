/*
 * Checks how three allocators hand out memory: one that chains blocks, one that works inside a
 * caller's buffer and one that forwards to the memory manager. The tests for the first two compare
 * returned addresses with the cursor, because an accepted request moves it to the end of the
 * returned bytes and a refused one leaves it alone. For the chain they also follow the head, the
 * current block and the block count, since a request that doesn't fit, or a Reserve, appends a
 * block and makes it current. Many sizes sit on either side of a limit, so an error of one byte
 * shows.
 */
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

using movara::memory::ChainedAllocator;
using movara::memory::HeapAllocator;
using movara::memory::InPlaceAllocator;

namespace
{
    // Addresses become integers so that alignment can be tested with a remainder and distances
    // taken between pointers of different types.
    std::uintptr_t MovaraAddress(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

    // Offset of p inside the chain's current block, from its data start.
    std::uint64_t OffsetInCurrent(const ChainedAllocator& allocator, const void* p)
    {
        // The subtraction is unsigned, so p must lie in the current block. A pointer from an
        // earlier block, kept after a new one was appended, would give a meaningless and possibly
        // huge offset.
        return MovaraAddress(p) - MovaraAddress(allocator.GetCurrent()->dataStart);
    }

    TEST(MovaraChainedAllocator, SmallRequestsShareTheFirstBlockAndKeepTheirAlignment)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        // Construction makes no block; the head stays null until the first request.
        EXPECT_EQ(nullptr, allocator.GetHead());
        void* a = allocator.Allocate(10, 4);
        void* b = allocator.Allocate(10, 16);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(1u, allocator.GetBlockCount());
        EXPECT_EQ(4096u, allocator.GetHead()->capacity);
        EXPECT_EQ(0u, MovaraAddress(allocator.GetHead()) % 16);
        EXPECT_EQ(0u, MovaraAddress(a) % 4);
        EXPECT_EQ(0u, MovaraAddress(b) % 16);
        // Rounding works on addresses, not on offsets. With the head H a multiple of 16, a starts
        // at H+24 and ends at H+34; the next multiple of 16 is H+48, which is offset 24 from the
        // data start.
        EXPECT_EQ(0u, OffsetInCurrent(allocator, a));
        // The data start is 8 bytes past a multiple of 16: the cursor at 10 rounds up to 24.
        EXPECT_EQ(24u, OffsetInCurrent(allocator, b));
        EXPECT_EQ(MovaraAddress(b) + 10, MovaraAddress(allocator.GetCursor()));
        // The data start of the first block is padded for the first request's alignment only.
        EXPECT_EQ(MovaraAddress(allocator.GetHead()) + 24, MovaraAddress(allocator.GetHead()->dataStart));
    }

    TEST(MovaraChainedAllocator, FirstBlockOfSixteenAlignedRequestStartsAfterPadding)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        void* p = allocator.Allocate(8, 16);
        ASSERT_NE(nullptr, p);
        // H+24, where a 4-aligned request would start, is no multiple of 16, so the data start
        // moves up to H+32. The first request then begins there with no padding inside the block.
        EXPECT_EQ(MovaraAddress(allocator.GetHead()) + 32, MovaraAddress(p));
    }

    TEST(MovaraChainedAllocator, BlockSizeIsTheFloorAndLargerRequestsGetExactlyTheirSize)
    {
        // Each case makes two byte-aligned requests on a fresh chain. With alignment 1 no padding
        // enters the sums, so capacities and end positions follow from the sizes alone.
        struct Case
        {
            std::uint64_t first;
            std::uint64_t second;
            std::uint64_t firstCapacity;
            std::uint64_t secondCapacity;   // 0: the second request fits in the first block
        };
        const Case cases[] = {
            {5000, 1, 5000, 4096},
            {5000, 6000, 5000, 6000},
            {4096, 1, 4096, 4096},          // at the block size: full, the next byte needs a block
            {4097, 4097, 4097, 4097},       // one past the block size
            {4095, 1, 4096, 0},
            {10, 4086, 4096, 0},            // ends exactly at the end of the block
            {10, 4087, 4096, 4096},         // one byte past the end
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
            ChainedAllocator allocator(4096, kMemAnimation);
            void* a = allocator.Allocate(c.first, 1);
            ASSERT_NE(nullptr, a);
            EXPECT_EQ(c.firstCapacity, allocator.GetHead()->capacity);
            void* b = allocator.Allocate(c.second, 1);
            ASSERT_NE(nullptr, b);
            if (c.secondCapacity == 0)
            {
                EXPECT_EQ(1u, allocator.GetBlockCount());
                // Without a second block, b must follow a directly: for 10 then 4086, b starts at
                // offset 10 and ends at 4096, the block's last usable position.
                EXPECT_EQ(MovaraAddress(a) + c.first, MovaraAddress(b));
            }
            else
            {
                ASSERT_EQ(2u, allocator.GetBlockCount());
                EXPECT_EQ(allocator.GetHead()->next, allocator.GetCurrent());
                EXPECT_EQ(c.secondCapacity, allocator.GetCurrent()->capacity);
                // The second request is the new block's first, so it begins at that block's data
                // start; the tail of the first block is left unused.
                EXPECT_EQ(allocator.GetCurrent()->dataStart, static_cast<std::uint8_t*>(b));
            }
        }
    }

    TEST(MovaraChainedAllocator, ResetEmptiesTheChainAndDeallocateChangesNothing)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        // 5000 bytes fill a block of exactly that capacity, so the 100 bytes after it have to open
        // a second block.
        allocator.Allocate(5000, 16);
        void* p = allocator.Allocate(100, 8);
        ASSERT_EQ(2u, allocator.GetBlockCount());
        const std::uint8_t* cursor = allocator.GetCursor();
        // Deallocate gives nothing back even for the most recent request: neither the cursor nor
        // the block count may move. Memory is released by Reset for the chain as a whole.
        allocator.Deallocate(p);
        EXPECT_EQ(cursor, allocator.GetCursor());
        EXPECT_EQ(2u, allocator.GetBlockCount());

        allocator.Reset();
        EXPECT_EQ(nullptr, allocator.GetHead());
        EXPECT_EQ(nullptr, allocator.GetCurrent());
        EXPECT_EQ(nullptr, allocator.GetCursor());
        EXPECT_EQ(0u, allocator.GetBlockCount());

        // The chain is usable again after Reset and starts afresh: the new first block has the
        // 4096 byte floor, not the 5000 of the earlier head.
        void* again = allocator.Allocate(10, 4);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(1u, allocator.GetBlockCount());
        EXPECT_EQ(4096u, allocator.GetHead()->capacity);
        EXPECT_EQ(allocator.GetHead()->dataStart, static_cast<std::uint8_t*>(again));
    }

    // On an empty chain Reserve takes the size literally, without the block size floor. It pads
    // the data start for alignment 16, as it can't know what alignment the first request will
    // have.
    TEST(MovaraChainedAllocator, ReserveMakesOneBlockOfTheKnownSize)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        // Reserving nothing must not create an empty block.
        allocator.Reserve(0);
        EXPECT_EQ(nullptr, allocator.GetHead());

        allocator.Reserve(100);
        ASSERT_EQ(1u, allocator.GetBlockCount());
        EXPECT_EQ(100u, allocator.GetHead()->capacity);
        EXPECT_EQ(MovaraAddress(allocator.GetHead()) + 32, MovaraAddress(allocator.GetHead()->dataStart));
        EXPECT_EQ(allocator.GetHead()->dataStart, allocator.GetCursor());

        // Exactly the reserved bytes fit; one more byte needs a new block.
        void* all = allocator.Allocate(100, 16);
        EXPECT_EQ(allocator.GetHead()->dataStart, static_cast<std::uint8_t*>(all));
        EXPECT_EQ(1u, allocator.GetBlockCount());
        allocator.Allocate(1, 1);
        EXPECT_EQ(2u, allocator.GetBlockCount());
        EXPECT_EQ(4096u, allocator.GetCurrent()->capacity);
    }

    // Once a chain has a block, Reserve appends another even if the current one has room: 4086
    // bytes are still free here when 100 are reserved. The new block's size is the larger of the
    // request and the block size.
    TEST(MovaraChainedAllocator, ReserveOnAChainAppendsABlockOfAtLeastTheBlockSize)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        allocator.Allocate(10, 4);
        allocator.Reserve(100);
        ASSERT_EQ(2u, allocator.GetBlockCount());
        EXPECT_EQ(4096u, allocator.GetCurrent()->capacity);
        EXPECT_EQ(allocator.GetCurrent()->dataStart, allocator.GetCursor());
        allocator.Reserve(5000);
        ASSERT_EQ(3u, allocator.GetBlockCount());
        EXPECT_EQ(5000u, allocator.GetCurrent()->capacity);
        EXPECT_EQ(0u, MovaraAddress(allocator.GetCurrent()->dataStart) % 16);
    }

    // A refused size must leave the existing block and its cursor in use, so that the chain can go
    // on serving smaller requests.
    TEST(MovaraChainedAllocator, UnpayableRequestsReturnNullAndLeaveTheChain)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        allocator.Allocate(10, 4);
        const std::uint8_t* cursor = allocator.GetCursor();
        {
            LogCapture log;
            // Adding even the 24 bytes before the data start to this size would wrap around to 15,
            // which looks like a tiny block.
            EXPECT_EQ(nullptr, allocator.Allocate(UINT64_MAX - 8, 8));
            // This is 2^63. Adding a small header to it doesn't wrap, so a check for wrapping
            // alone would not catch it.
            EXPECT_EQ(nullptr, allocator.Allocate(UINT64_MAX / 2 + 1, 1));
            allocator.Reserve(UINT64_MAX - 8);
        }
        EXPECT_EQ(1u, allocator.GetBlockCount());
        EXPECT_EQ(cursor, allocator.GetCursor());
    }

    TEST(MovaraChainedAllocator, AlignmentsBeyondSixteenOrNotPowersOfTwoAreRefused)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        LogCapture log;
        // 16 is the largest accepted alignment. 32 is a power of two but above the limit, and 3 is
        // below it but not a power of two; both are refused with a message and add no block.
        EXPECT_NE(nullptr, allocator.Allocate(4, 16));
        EXPECT_EQ(nullptr, allocator.Allocate(4, 32));
        EXPECT_EQ(nullptr, allocator.Allocate(4, 3));
        log.Expect(kLogTypeError, "Movara chained allocator: alignment 32 is not a power of two up to 16");
        log.Expect(kLogTypeError, "Movara chained allocator: alignment 3 is not a power of two up to 16");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(1u, allocator.GetBlockCount());
    }

    TEST(MovaraInPlaceAllocator, RequestsEndAtTheBufferEndAndNotOneBytePast)
    {
        // The buffer itself is aligned to 16, so an offset that is a multiple of 16 is also an
        // aligned address and the sums in the cases hold.
        alignas(16) std::uint8_t buffer[64];
        struct Case
        {
            std::uint64_t firstSize;
            std::uint64_t secondSize;
            std::uint64_t secondAlign;
            bool fits;
        };
        const Case cases[] = {
            {60, 4, 4, true},       // ends at byte 64
            {60, 5, 1, false},      // would end at byte 65
            {1, 48, 16, true},      // padded to 16, ends at 64
            {1, 49, 16, false},     // padded to 16, would end at 65
            {64, 0, 1, true},
            {64, 1, 1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.firstSize << " then " << c.secondSize << "/" << c.secondAlign);
            InPlaceAllocator allocator(buffer, sizeof(buffer));
            EXPECT_EQ(buffer, static_cast<std::uint8_t*>(allocator.Allocate(c.firstSize, 1)));
            const std::uint8_t* cursor = allocator.GetCursor();
            void* p = allocator.Allocate(c.secondSize, c.secondAlign);
            if (c.fits)
            {
                // This includes the zero-byte request on a full buffer: it gets the end position,
                // not null, and the cursor stays at 64.
                ASSERT_NE(nullptr, p);
                EXPECT_EQ(0u, MovaraAddress(p) % c.secondAlign);
                EXPECT_EQ(MovaraAddress(p) + c.secondSize, MovaraAddress(allocator.GetCursor()));
                EXPECT_LE(MovaraAddress(allocator.GetCursor()), MovaraAddress(buffer + 64));
            }
            else
            {
                EXPECT_EQ(nullptr, p);
                // A refusal must not keep the alignment padding either: after 1 then 49/16 the
                // cursor is still at 1, not at 16.
                EXPECT_EQ(cursor, allocator.GetCursor());
            }
        }
    }

    TEST(MovaraInPlaceAllocator, HugeRequestsDoNotWrapAround)
    {
        alignas(16) std::uint8_t buffer[64];
        InPlaceAllocator allocator(buffer, sizeof(buffer));
        allocator.Allocate(8, 1);
        // With the cursor at 8 the end would be 8 + (2^64 - 5), which wraps to 3 and would pass a
        // plain comparison with 64. The size has to be checked against the space left.
        EXPECT_EQ(nullptr, allocator.Allocate(UINT64_MAX - 4, 1));
        EXPECT_EQ(buffer + 8, allocator.GetCursor());
        allocator.Deallocate(buffer);
        EXPECT_EQ(buffer + 8, allocator.GetCursor());
    }

    TEST(MovaraHeapAllocator, ForwardsToTheMemoryManagerWithTheAlignment)
    {
        HeapAllocator allocator(kMemTempAlloc);
        // An alignment of 64 is honoured here, beyond the limit of 16 that the chain sets.
        void* p = allocator.Allocate(100, 64);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, MovaraAddress(p) % 64);
        // Touches the last of the 100 bytes, so a block that is too short can be noticed by a
        // checking heap.
        static_cast<std::uint8_t*>(p)[99] = 7;
        allocator.Deallocate(p);
        EXPECT_EQ(kMemTempAlloc, allocator.GetLabel());
    }
}
