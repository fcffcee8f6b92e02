/*
 * Exercises a stream shared by one writer and one reader in three forms: a ring used from two
 * threads, a growable recording that is read back afterwards, and read-only replay of existing
 * bytes. The writer takes space with GetWritePointer, fills it and publishes it with
 * WriteSubmitData; the reader takes the bytes with GetReadPointer and frees the space with
 * ReadReleaseData. Both sides request the same sizes in the same order, because each works out for
 * itself where the ring wraps. The tests of the reader's sleep steer it through plain-function
 * callbacks over shared globals, so they call ResetCallbackState before starting the reader
 * thread.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

using threadtest::FunctionThread;
using threadtest::WaitUntil;

namespace
{
    // Exposes the running totals so a stream can start as if gigabytes had passed already.
    class PositionedStream : public ThreadedStreamBuffer
    {
    public:
        using ThreadedStreamBuffer::ThreadedStreamBuffer;

        // Moves both sides to the same total, so the stream still counts as empty. A position is
        // the lap base plus the offset in the buffer, so this must run on a fresh stream, while
        // both offsets are 0, and before another thread uses it: the lap bases are plain fields.
        void StartAtTotal(uint32_t total)
        {
            m_Reader.lapBase = total;
            m_Writer.lapBase = total;
            m_ReaderPosition.store(total);
            m_WriterPosition.store(total);
        }
        uint32_t WriterLapBase() const { return m_Writer.lapBase; }
        void SignalReaderSemaphore() { m_ReaderSemaphore->Signal(); }
        uint32_t ReaderLapBase() const { return m_Reader.lapBase; }
    };

    // Xorshift bytes that depend only on the seed, so a test can give each block its own contents
    // and notice stale or shifted data. A state of 0 would stay 0 for good; the seeds used here, 1
    // to 4, do not produce it.
    std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
    {
        std::vector<uint8_t> bytes(size);
        uint32_t state = seed * 2654435761u + 1;
        for (size_t i = 0; i < size; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = (uint8_t)state;
        }
        return bytes;
    }

    // A fatal assertion returns only from this helper, so after a null pointer the calling test
    // carries on without having published anything.
    void WriteBlock(ThreadedStreamBuffer& stream, const std::vector<uint8_t>& bytes)
    {
        void* destination = stream.GetWritePointer((uint32_t)bytes.size());
        ASSERT_NE(nullptr, destination);
        memcpy(destination, bytes.data(), bytes.size());
        stream.WriteSubmitData();
    }

    // An empty vector stands for a failed read, so a comparison with the expected block fails
    // instead of the copy reading through null. The bytes are copied before the release, since
    // released space may be overwritten by the writer.
    std::vector<uint8_t> ReadBlock(ThreadedStreamBuffer& stream, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        const void* source = stream.GetReadPointer((uint32_t)size);
        if (source == nullptr)
            return std::vector<uint8_t>();
        memcpy(bytes.data(), source, size);
        stream.ReadReleaseData();
        return bytes;
    }

    // Callback state of the blocking tests (callbacks are plain functions).
    std::atomic<int> s_IdleCalls(0);
    // -1 means that no sleep has been recorded yet, which cannot be mistaken for a count of idle
    // calls.
    std::atomic<int> s_IdleCallsWhenBlocked(-1);
    std::atomic<int> s_IdleTrueBudget(0);
    std::atomic<int> s_ReaderBlocks(0);
    std::atomic<int> s_ReaderWakes(0);
    std::atomic<int> s_PollCalls(0);
    // A plain pointer: the test sets it before it starts the reader thread, and from then on only
    // callbacks running on that thread touch it.
    ThreadedStreamBuffer* s_PublishWhileBlocking = nullptr;

    // Returns true, meaning work was done, as many times as the budget says. fetch_sub yields the
    // old value, so a budget of 2 gives true, true, false, and stays false as the counter goes
    // below zero.
    bool CountingIdle()
    {
        s_IdleCalls.fetch_add(1);
        return s_IdleTrueBudget.fetch_sub(1) > 0;
    }

    void RecordReaderWait(bool blocking)
    {
        if (blocking)
        {
            // Stored before s_ReaderBlocks goes up: the test thread waits for that counter and
            // then reads this one, so the reverse order could show it the old -1.
            s_IdleCallsWhenBlocked.store(s_IdleCalls.load());
            s_ReaderBlocks.fetch_add(1);
            if (s_PublishWhileBlocking != nullptr)
            {
                // The writer publishes after the reader announced it will sleep.
                s_PublishWhileBlocking->WriteValue<uint32_t>(77);
                // Here the reader's thread plays the writer, which works because no other thread
                // writes to the stream in that test. Clearing the pointer afterwards limits it to
                // one publish.
                s_PublishWhileBlocking->WriteSubmitData();
                s_PublishWhileBlocking = nullptr;
            }
        }
        else
        {
            s_ReaderWakes.fetch_add(1);
        }
    }

    void CountingPoll(ThreadedStreamBuffer*)
    {
        s_PollCalls.fetch_add(1);
    }

    // Publishes as the writer from the hook call that opens the reader's blocking iteration: after
    // the reader last looked at the writer's position, before it announces its sleep.
    void PublishJustBeforeAnnouncement(ThreadedStreamBuffer*)
    {
        // fetch_add returns the count before this call, so adding 1 gives the number of the
        // current call. With 10000 spins the condition holds on call 10001 and on no other.
        if (s_PollCalls.fetch_add(1) + 1 == ThreadedStreamBuffer::kSpinIterations + 1 && s_PublishWhileBlocking != nullptr)
        {
            s_PublishWhileBlocking->WriteValue<uint32_t>(78);
            s_PublishWhileBlocking->WriteSubmitData();
            s_PublishWhileBlocking = nullptr;
        }
    }

    // The counters are shared by the tests in this process, so leftovers from an earlier test
    // would upset exact counts. Values a test needs, such as a budget, have to be set after this
    // call.
    void ResetCallbackState()
    {
        s_IdleCalls = 0;
        s_IdleCallsWhenBlocked = -1;
        s_IdleTrueBudget = 0;
        s_ReaderBlocks = 0;
        s_ReaderWakes = 0;
        s_PollCalls = 0;
        s_PublishWhileBlocking = nullptr;
    }
}

TEST(ThreadedStreamBuffer, CreateSetsModeSizesAndLargestInPlaceBlock)
{
    ThreadedStreamBuffer threaded(ThreadedStreamBuffer::kModeThreaded, 16384, kMemDefault);
    EXPECT_EQ(ThreadedStreamBuffer::kModeThreaded, threaded.GetMode());
    // The in-place limit is half the ring: 16384 / 2 = 8192, and 2048 / 2 = 1024 for the stream
    // created later.
    EXPECT_EQ(8192u, threaded.GetMaxNonChunkedSize());
    EXPECT_EQ(16384u, threaded.GetDataSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(threaded.GetBuffer()) % 64);

    ThreadedStreamBuffer growable(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    EXPECT_EQ(0x7FFFFFFFu, growable.GetMaxNonChunkedSize());
    EXPECT_EQ(0u, growable.GetDataSize());

    // Built from a memory label alone, the stream has no storage and reports read-only mode until
    // Create gives it a mode and size.
    ThreadedStreamBuffer later(kMemDefault);
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, later.GetMode());
    EXPECT_EQ(0u, later.GetMaxNonChunkedSize());
    later.Create(ThreadedStreamBuffer::kModeThreaded, 2048);
    EXPECT_EQ(1024u, later.GetMaxNonChunkedSize());
}

TEST(ThreadedStreamBuffer, GrowableStreamGrowsByDoublingOrToTheRequest)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    // The first request needs 8 bytes, yet the buffer starts at 4096.
    stream.GetWritePointer(8);
    EXPECT_EQ(4096u, stream.GetBufferSize());

    // The end at 5000 no longer fits in 4096, and one doubling to 8192 covers it.
    stream.GetWritePointer(5000 - 8); // ends at 5000
    EXPECT_EQ(8192u, stream.GetBufferSize());

    // Doubling 8192 gives 16384, still short of 20000, so the buffer takes exactly the requested
    // end. The data size follows the write offset here although nothing was submitted.
    stream.GetWritePointer(20000 - 5000); // ends at 20000
    EXPECT_EQ(20000u, stream.GetBufferSize());
    EXPECT_EQ(20000u, stream.GetDataSize());
}

TEST(ThreadedStreamBuffer, GrowableStreamKeepsRecordedDataAndIsReadBack)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    // 3000 values of 4 bytes make 12000 bytes, so the buffer outgrows 4096 and then 8192 on the
    // way, and the values written earlier have to survive both moves.
    for (uint32_t i = 0; i < 3000; ++i)
        stream.WriteValue<uint32_t>(i * 7);
    stream.WriteSubmitData();
    ASSERT_EQ(12000u, stream.GetDataSize());
    // Fetched after the last write, since growing can put the buffer at another address.
    const uint32_t* recorded = reinterpret_cast<const uint32_t*>(stream.GetBuffer());
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(i * 7, recorded[i]);

    // The same data through the reader calls, then replayed from a read-only stream.
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(i * 7, stream.ReadValue<uint32_t>());
    ThreadedStreamBuffer replay(stream.GetBuffer(), stream.GetDataSize());
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, replay.GetMode());
    for (uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(i * 7, replay.ReadValue<uint32_t>());

    // Takes the writer back to offset 0, so the next value lands at the start of the buffer, over
    // the old recording.
    stream.ResetWriteData();
    EXPECT_EQ(0u, stream.GetDataSize());
    EXPECT_EQ(0u, stream.GetWriterPosition());
    stream.WriteValue<uint32_t>(5);
    EXPECT_EQ(5u, *reinterpret_cast<const uint32_t*>(stream.GetBuffer()));
}

TEST(ThreadedStreamBuffer, ReadingPastTheEndOfFinishedDataFailsWithAnError)
{
    const uint32_t data[2] = { 11, 22 };
    ThreadedStreamBuffer stream(data, sizeof(data));
    EXPECT_EQ(11u, stream.ReadValue<uint32_t>());
    EXPECT_EQ(22u, stream.ReadValue<uint32_t>());
    LogCapture log;
    // Both values are consumed and a read-only stream has no writer to wait for, so the reader
    // gets null and an error at once.
    EXPECT_EQ(nullptr, stream.GetReadPointer(4));
    log.Expect(kLogTypeError, "ThreadedStreamBuffer: read past the end of the stream data");
    EXPECT_EQ(nullptr, stream.GetWritePointer(4));
    log.Expect(kLogTypeError, "ThreadedStreamBuffer: cannot write to a read-only stream");
}

TEST(ThreadedStreamBuffer, InPlaceRequestLargerThanTheRingFailsInsteadOfBlocking)
{
    // The test has a single thread, so a call that waited for space or data would hang it. 2048
    // bytes cannot fit in a ring of 1024 even when it is empty, which is why waiting would be
    // pointless.
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    LogCapture log;
    EXPECT_EQ(nullptr, stream.GetWritePointer(2048));
    log.Expect(kLogTypeError, "ThreadedStreamBuffer: a write request is larger than the ring; send it with WriteChunked");
    EXPECT_EQ(nullptr, stream.GetReadPointer(2048));
    log.Expect(kLogTypeError, "ThreadedStreamBuffer: a read request is larger than the ring; read it with ReadChunked");
}

TEST(ThreadedStreamBuffer, BothSidesWrapAtTheSamePointAndSkipTheTail)
{
    PositionedStream stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    // 1000 bytes are more than half of this ring (512) but still fit in it, so GetWritePointer
    // serves them in place. They leave a tail of 24 bytes.
    const std::vector<uint8_t> first = Pattern(1000, 1);
    WriteBlock(stream, first);
    EXPECT_EQ(first, ReadBlock(stream, 1000));
    EXPECT_EQ(1000u, stream.GetReaderPosition());

    const std::vector<uint8_t> second = Pattern(40, 2);
    char* before = stream.GetBuffer();
    // 40 bytes do not fit in the 24 left, so the writer skips the tail and starts a new lap. The
    // lap base becomes 1024 and the position 1024 + 40 = 1064, not 1040: the skipped bytes count
    // as used.
    void* destination = stream.GetWritePointer(40);
    EXPECT_EQ(before, destination); // wrapped to (0, 40)
    memcpy(destination, second.data(), 40);
    stream.WriteSubmitData();
    EXPECT_EQ(40u, stream.GetWriteOffset());
    EXPECT_EQ(1024u, stream.WriterLapBase());
    EXPECT_EQ(1064u, stream.GetWriterPosition());

    // The reader skips the tail only because it asks for the same 40 bytes. Two reads of 20 would
    // go wrong: the first would fit in the tail and return bytes the writer never filled.
    const void* source = stream.GetReadPointer(40);
    EXPECT_EQ(before, source);
    EXPECT_EQ(1024u, stream.ReaderLapBase());
    EXPECT_EQ(0, memcmp(second.data(), source, 40));
    stream.ReadReleaseData();
    EXPECT_EQ(1064u, stream.GetReaderPosition());
}

TEST(ThreadedStreamBuffer, ChunkedBlockLargerThanInPlaceLimitStreamsThroughTheRing)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 16384, kMemDefault);
    ASSERT_EQ(8192u, stream.GetMaxNonChunkedSize());
    const std::vector<uint8_t> block = Pattern(10000, 3);
    std::vector<uint8_t> received(10000);
    std::vector<uint8_t> discarded = Pattern(70000, 4);

    // The reader must run alongside the writer, because 70000 bytes cannot pass through a ring of
    // 16384 unless space is released meanwhile. The values 1 and 2 around the chunked blocks act
    // as markers: if a chunked read consumed too much or too little, the 2 would not be found.
    FunctionThread reader([&] {
        EXPECT_EQ(1u, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
        stream.ReadChunked(received.data(), 10000, 0, 4, 4096);
        // A block larger than the ring, consumed without copying.
        stream.ReadChunked(nullptr, 70000, 1, 16, 4096);
        EXPECT_EQ(2u, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
    });
    ASSERT_TRUE(reader.Start());

    stream.WriteValue<uint32_t>(1);
    stream.WriteSubmitData();
    // The size and the numbers after it match those of the reader's ReadChunked calls, so that
    // both sides cut the block and wrap alike.
    stream.WriteChunked(block.data(), 10000, 0, 4, 4096);
    stream.WriteChunked(discarded.data(), 70000, 1, 16, 4096);
    stream.WriteValue<uint32_t>(2);
    stream.WriteSubmitData();
    reader.Join();
    // The received vector is plain memory filled by the reader thread, so it is compared only
    // after the join.
    EXPECT_EQ(block, received);
    EXPECT_EQ(stream.GetWriterPosition(), stream.GetReaderPosition());
}

TEST(ThreadedStreamBuffer, ReaderSpinsItsBudgetThenBlocksAndOneSubmitWakesIt)
{
    ResetCallbackState();
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemDefault);
    stream.SetReaderIdleCallback(&CountingIdle);
    stream.SetReaderWaitCallback(&RecordReaderWait);
    stream.SetReaderPollHook(&CountingPoll);

    std::atomic<uint32_t> value(0);
    FunctionThread reader([&] {
        value.store(stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
    });
    ASSERT_TRUE(reader.Start());
    // Writing before the reader has blocked would let it find the value while still spinning, and
    // the sleep would go untested.
    ASSERT_TRUE(WaitUntil([] { return s_ReaderBlocks.load() == 1; }));
    // Every unproductive idle call counts against the budget of 10000 spins; the last one
    // (the 10001st) finds the budget spent and the reader blocks.
    EXPECT_EQ(ThreadedStreamBuffer::kSpinIterations + 1, s_IdleCallsWhenBlocked.load());
    EXPECT_EQ(0u, value.load());

    stream.WriteValue<uint32_t>(42);
    stream.WriteSubmitData();
    reader.Join();
    EXPECT_EQ(42u, value.load());
    EXPECT_EQ(1, s_ReaderWakes.load());
    EXPECT_EQ(1, s_ReaderBlocks.load());
    // The hook runs on every spin and once before and once after the sleep.
    EXPECT_GE(s_PollCalls.load(), ThreadedStreamBuffer::kSpinIterations + 3);
}

TEST(ThreadedStreamBuffer, IdleCallbackThatDidWorkRestartsTheSpinBudget)
{
    ResetCallbackState();
    // Set after the reset, which zeroes it.
    s_IdleTrueBudget = 500;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemDefault);
    stream.SetReaderIdleCallback(&CountingIdle);
    stream.SetReaderWaitCallback(&RecordReaderWait);

    FunctionThread reader([&] {
        EXPECT_EQ(9u, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
    });
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(WaitUntil([] { return s_ReaderBlocks.load() == 1; }));
    // The first 500 calls report work and each starts the count afresh; 10001 fruitless calls then
    // follow, which makes 10501.
    EXPECT_EQ(500 + ThreadedStreamBuffer::kSpinIterations + 1, s_IdleCallsWhenBlocked.load());
    stream.WriteValue<uint32_t>(9);
    stream.WriteSubmitData();
    reader.Join();
}

TEST(ThreadedStreamBuffer, PublishBetweenAnnouncementAndSleepDoesNotLeaveTheReaderAsleep)
{
    ResetCallbackState();
    PositionedStream stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemDefault);
    stream.SetReaderWaitCallback(&RecordReaderWait);
    // Set before the thread starts. The reader's own wait callback then publishes 77, so the
    // publish falls between announcement and sleep on every run, without relying on timing.
    s_PublishWhileBlocking = &stream;

    std::atomic<bool> done(false);
    FunctionThread reader([&] {
        EXPECT_EQ(77u, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
        done.store(true);
    });
    ASSERT_TRUE(reader.Start());
    const bool finished = WaitUntil([&] { return done.load(); }, 4000);
    EXPECT_TRUE(finished) << "the reader slept through a publish";
    if (!finished)
    {
        // Unblock it so that the test fails instead of hanging.
        stream.SignalReaderSemaphore();
    }
    reader.Join();
    EXPECT_EQ(1, s_ReaderBlocks.load());
}

TEST(ThreadedStreamBuffer, PublishJustBeforeTheAnnouncementCancelsTheSleep)
{
    ResetCallbackState();
    PositionedStream stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemDefault);
    // The hook publishes 78 on call 10001, when no sleep is announced yet and the writer has no
    // sleeper to wake. The reader therefore has to look at the writer's position again after
    // announcing, or it would sleep with data waiting.
    stream.SetReaderPollHook(&PublishJustBeforeAnnouncement);
    stream.SetReaderWaitCallback(&RecordReaderWait);
    // RecordReaderWait must not publish again.
    ThreadedStreamBuffer* const publisher = &stream;

    std::atomic<bool> done(false);
    FunctionThread reader([&] {
        EXPECT_EQ(78u, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
        done.store(true);
    });
    // The hook clears this pointer as it publishes, so RecordReaderWait, which runs later, finds
    // null and only counts.
    s_PublishWhileBlocking = publisher;
    ASSERT_TRUE(reader.Start());
    const bool finished = WaitUntil([&] { return done.load(); }, 4000);
    EXPECT_TRUE(finished) << "the reader slept although the writer had published";
    if (!finished)
        stream.SignalReaderSemaphore();
    reader.Join();
    // It went through the blocking step once; its own semaphore let the wait return at once.
    EXPECT_EQ(1, s_ReaderBlocks.load());
    EXPECT_EQ(1, s_ReaderWakes.load());
}

TEST(ThreadedStreamBuffer, WriterBlocksOnAFullRingUntilTheReaderReleases)
{
    // Static because the callback is a plain function and its lambda cannot capture. It keeps its
    // value between runs of the test, hence the explicit reset.
    static std::atomic<int> s_WriterBlocks;
    s_WriterBlocks = 0;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, kMemDefault);
    stream.SetWriterWaitCallback([](bool blocking) {
        if (blocking)
            s_WriterBlocks.fetch_add(1);
    });

    std::atomic<bool> written(false);
    FunctionThread writer([&] {
        // The ring holds 256 / 4 = 64 values, so the writer stops at the 65th and needs the reader
        // for the last 8.
        for (uint32_t i = 0; i < 64 + 8; ++i)
        {
            stream.WriteValue<uint32_t>(i);
            stream.WriteSubmitData();
        }
        written.store(true);
    });
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(WaitUntil([] { return s_WriterBlocks.load() == 1; }));
    EXPECT_FALSE(written.load());
    EXPECT_EQ(256u, stream.GetWriterPosition()); // the ring is full, nothing more published

    // This thread becomes the reader only after the checks on the full ring; each release frees 4
    // bytes for the waiting writer.
    for (uint32_t i = 0; i < 64 + 8; ++i)
    {
        ASSERT_EQ(i, stream.ReadValue<uint32_t>());
        stream.ReadReleaseData();
    }
    writer.Join();
    EXPECT_TRUE(written.load());
}

TEST(ThreadedStreamBuffer, TotalsKeepWorkingAcrossTheFourGigabyteWrap)
{
    // The totals start 6000 bytes short of 2^32; a few hundred kilobytes cross the wrap.
    PositionedStream stream(ThreadedStreamBuffer::kModeThreaded, 1024, kMemDefault);
    stream.StartAtTotal(0xFFFFFFFFu - 6000);
    const int kBlocks = 4000;
    // Touched by the reader thread alone until the join, so it needs no atomic.
    uint64_t readSum = 0;
    FunctionThread reader([&] {
        for (int i = 0; i < kBlocks; ++i)
        {
            // Sizes run from 4 to 92 bytes, so the index always fits and laps end at varying
            // offsets. The writer must use the same formula, since a different size could make the
            // two sides wrap at different points.
            const uint32_t size = 4 + (uint32_t)(i % 23) * 4;
            const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadPointer(size));
            uint32_t index;
            memcpy(&index, block, 4);
            EXPECT_EQ((uint32_t)i, index);
            for (uint32_t b = 4; b < size; ++b)
                readSum += block[b];
            stream.ReadReleaseData();
        }
    });
    ASSERT_TRUE(reader.Start());
    uint64_t writeSum = 0;
    for (int i = 0; i < kBlocks; ++i)
    {
        const uint32_t size = 4 + (uint32_t)(i % 23) * 4;
        uint8_t* block = static_cast<uint8_t*>(stream.GetWritePointer(size));
        const uint32_t index = (uint32_t)i;
        memcpy(block, &index, 4);
        for (uint32_t b = 4; b < size; ++b)
        {
            // The value depends on block and offset, so misplaced bytes tend to change the sum.
            block[b] = (uint8_t)(i + b);
            writeSum += block[b];
        }
        stream.WriteSubmitData();
    }
    reader.Join();
    EXPECT_EQ(writeSum, readSum);
    // Both totals went past 2^32 and agree.
    EXPECT_LT(stream.GetWriterPosition(), 0x80000000u);
    EXPECT_EQ(stream.GetWriterPosition(), stream.GetReaderPosition());
}

TEST(ThreadedStreamBuffer, GrowableStreamReadsBackAcrossTheWrapOfItsTotals)
{
    PositionedStream stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
    // Only 16 bytes short of 2^32, so the fifth value already lies past the wrap.
    stream.StartAtTotal(0xFFFFFFF0u);
    for (uint32_t i = 0; i < 64; ++i)
        stream.WriteValue<uint32_t>(i);
    stream.WriteSubmitData();
    EXPECT_EQ(0xF0u, stream.GetWriterPosition()); // 0xFFFFFFF0 + 256, wrapped
    // The reader now stands at 0xFFFFFFF0 and the writer at 0xF0. Comparing the two totals
    // directly would put the reader ahead and report no data.
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(i, stream.ReadValue<uint32_t>());
    stream.ReadReleaseData();
    EXPECT_EQ(stream.GetWriterPosition(), stream.GetReaderPosition());
}
