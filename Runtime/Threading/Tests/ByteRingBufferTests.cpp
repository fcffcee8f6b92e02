/*
 * Checks a byte ring that carries length-tagged records from several writers to one reader. A
 * writer reserves a slot, which tests false when there is no room, and then commits its bytes into
 * it; the reader peeks the next length, -1 when nothing is readable, and reads the record out. The
 * helpers wrap those two halves for single-threaded tests, while the threaded tests call the ring
 * directly to control commit order and contention.
 */
#include "Runtime/Threading/ByteRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    std::vector<std::uint8_t> RingPattern(std::uint32_t length, std::uint8_t seed)
    {
        std::vector<std::uint8_t> bytes(length);
        // The cast keeps the low 8 bits, so with seed 0 index 37 gives 259, stored as 3.
        // Neighbouring bytes always differ, which exposes shifted or swapped data.
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[i] = (std::uint8_t)(seed + i * 7);
        return bytes;
    }

    bool RingPut(ByteRingBuffer& ring, const std::vector<std::uint8_t>& bytes)
    {
        ByteRingBuffer::Slot slot = ring.Reserve((std::uint32_t)bytes.size());
        if (!slot)
            return false;
        ring.Commit(slot, bytes.data(), (std::uint32_t)bytes.size());
        return true;
    }

    std::vector<std::uint8_t> RingTake(ByteRingBuffer& ring)
    {
        // A length of -1 fails the expectation and is then clamped to 0, because converting it to
        // size_t would ask for a huge vector.
        const std::int64_t length = ring.PeekLength();
        EXPECT_GE(length, 0);
        std::vector<std::uint8_t> bytes((size_t)(length < 0 ? 0 : length));
        EXPECT_EQ(bytes.size(), ring.Read(bytes.data(), (std::uint32_t)bytes.size()));
        return bytes;
    }
}

TEST(ByteRingBuffer, RecordsArePaddedAndRefusedWhenTheyDoNotFit)
{
    ByteRingBuffer ring(64);
    // A record costs 4 bytes plus its payload rounded up to a multiple of 4: 5 bytes become 8,
    // plus 4 is 12.
    EXPECT_EQ(8u, ByteRingBuffer::RecordSize(1));
    EXPECT_EQ(8u, ByteRingBuffer::RecordSize(4));
    EXPECT_EQ(12u, ByteRingBuffer::RecordSize(5));
    EXPECT_EQ(-1, ring.PeekLength());
    // 5 bytes take 12; five of them leave 4 of 64 free: room for an empty record only.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(RingPut(ring, RingPattern(5, (std::uint8_t)i)));
    EXPECT_EQ(60u, ring.GetUsed());
    // One byte needs 8 and only 4 are free; 1000 bytes could not fit even in an empty ring.
    EXPECT_FALSE(ring.Reserve(1));
    EXPECT_FALSE(ring.Reserve(1000));
    EXPECT_EQ(RingPattern(5, 0), RingTake(ring));
    EXPECT_TRUE(ring.Reserve(4)) << "reading a record frees its space";
}

TEST(ByteRingBuffer, RecordsWrapAroundTheEndIntact)
{
    ByteRingBuffer ring(32);
    // Offsets 0 and 12 (12 bytes each), then read both: the third record starts at 24 and wraps.
    ASSERT_TRUE(RingPut(ring, RingPattern(8, 1)));
    ASSERT_TRUE(RingPut(ring, RingPattern(8, 2)));
    EXPECT_EQ(RingPattern(8, 1), RingTake(ring));
    EXPECT_EQ(RingPattern(8, 2), RingTake(ring));
    // 20 bytes take 24: 8 lie at offsets 24 to 31 and the other 16 continue from offset 0.
    ASSERT_TRUE(RingPut(ring, RingPattern(20, 3)));
    EXPECT_EQ(RingPattern(20, 3), RingTake(ring));
    EXPECT_EQ(0u, ring.GetUsed());
}

TEST(ByteRingBuffer, AReaderSeesNothingUntilEveryEarlierReservationIsCommitted)
{
    ByteRingBuffer ring(64);
    ByteRingBuffer::Slot first = ring.Reserve(4);
    ByteRingBuffer::Slot second = ring.Reserve(4);
    ASSERT_TRUE(first && second);
    const std::uint32_t a = 0xAAAAAAAA, b = 0xBBBBBBBB;
    std::atomic<bool> secondDone{false};
    std::thread late([&] {
        ring.Commit(second, &b, 4);
        secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(secondDone.load()) << "the later record waits for the earlier one";
    EXPECT_EQ(-1, ring.PeekLength());
    // This must come before the join, since the other thread's commit returns only once this one
    // is done.
    ring.Commit(first, &a, 4);
    late.join();
    std::uint32_t value = 0;
    ASSERT_EQ(4u, ring.Read(&value, 4));
    EXPECT_EQ(a, value);
    ASSERT_EQ(4u, ring.Read(&value, 4));
    EXPECT_EQ(b, value);
}

TEST(ByteRingBuffer, SeveralWritersOneReaderLoseNothingAndKeepEachWritersOrder)
{
    ByteRingBuffer ring(256);
    const int kWriters = 4, kPerWriter = 3000;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&ring, w] {
            for (int i = 0; i < kPerWriter; ++i)
            {
                // Records of 8 to 20 bytes: writer, sequence, then filler.
                std::uint32_t record[5] = {(std::uint32_t)w, (std::uint32_t)i, 0x5A5A5A5Au, 0xA5A5A5A5u, 0x12345678u};
                // Lengths cycle through 8, 12, 16 and 20 with the sequence number, so the reader
                // can recompute the expected length from record[1].
                const std::uint32_t length = 8 + 4 * (std::uint32_t)(i % 4);
                ByteRingBuffer::Slot slot;
                while (!(slot = ring.Reserve(length)))
                    std::this_thread::yield();
                ring.Commit(slot, record, length);
            }
        });
    std::vector<int> next(kWriters, 0);
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < kWriters * kPerWriter && std::chrono::steady_clock::now() < deadline)
    {
        std::uint32_t record[5];
        if (ring.PeekLength() < 0)
        {
            std::this_thread::yield();
            continue;
        }
        const std::uint32_t length = ring.Read(record, sizeof(record));
        ASSERT_GE(length, 8u);
        // Checked before record[0] is used as an index into next, which holds the sequence number
        // due from each writer.
        ASSERT_LT(record[0], (std::uint32_t)kWriters);
        ASSERT_EQ((std::uint32_t)next[record[0]], record[1]) << "writer " << record[0];
        ASSERT_EQ(8 + 4 * (record[1] % 4), length);
        ++next[record[0]];
        ++received;
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(kWriters * kPerWriter, received);
}
