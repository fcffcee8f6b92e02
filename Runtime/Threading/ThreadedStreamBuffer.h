#pragma once

#include "Runtime/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <cstring>

class Semaphore;

// A byte stream with one writer and one reader; the reader takes values and blocks back in
// the order and sizes the writer produced them.
//
// Threaded mode: the two sides run on different threads and share a ring of fixed size. Each
// side owns its block (buffer, offset, limit, lap base) and publishes only a 32-bit running
// total of the bytes it produced or consumed; reserve, copy and publish take no lock. A side
// that is ahead spins, then sleeps on its own semaphore until the other side wakes it.
// Read-only mode reads a finished block of memory; growable mode records into a buffer that
// grows on demand, read back as a whole afterwards.
//
// Totals are 32-bit and wrap: every comparison is made on differences, so a stream works
// indefinitely while the writer stays less than 2 GiB ahead of the reader.
class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2
    };

    // A request inside the buffer, start and end offsets; one 64-bit value (start low).
    struct BufferRange
    {
        uint32_t start;
        uint32_t end;
    };

    typedef void (*WaitCallback)(bool blocking);
    typedef bool (*IdleCallback)();
    typedef void (*PollHook)(ThreadedStreamBuffer* stream);

    enum { kSpinIterations = 10000 };

    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    // The owner calls Create later.
    explicit ThreadedStreamBuffer(MemLabelId label);
    // Reads size bytes of finished data (read-only mode). The memory is not owned.
    ThreadedStreamBuffer(const void* data, uint32_t size);
    virtual ~ThreadedStreamBuffer();

    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    virtual void WakeReader() { WakeReaderNonVirtual(); }
    // Fresh object state; frees nothing.
    virtual void SetDefaults();
    virtual BufferRange HandleReadOverflow(BufferRange range);
    virtual BufferRange HandleWriteOverflow(BufferRange range);

    void Create(Mode mode, uint32_t size);

    // Writer side.
    void* GetWritePointer(uint32_t size)
    {
        const uint32_t start = m_Writer.offset;
        const uint64_t end = (uint64_t)start + size;
        if (end > m_Writer.limit)
            return WriteOverflow(start, end);
        m_Writer.offset = (uint32_t)end;
        return m_Writer.buffer + start;
    }
    template<class T> void WriteValue(const T& value) { memcpy(GetWritePointer(sizeof(T)), &value, sizeof(T)); }
    // Raises the writer offset to a multiple of alignment (a power of two).
    void AlignWriteOffset(uint32_t alignment) { m_Writer.offset = AlignUp(m_Writer.offset, alignment); }
    void WriteSubmitData();
    void WriteChunked(const void* source, uint32_t size, int forceWake = 0, uint32_t alignment = 4, uint32_t chunkSize = 4096);
    // Growable mode: the bytes recorded; otherwise the buffer size.
    uint32_t GetDataSize() const { return m_Mode == kModeGrowable ? m_Writer.offset : m_Writer.size; }
    // Starts the next recording of a growable stream.
    void ResetWriteData();

    // Reader side.
    void* GetReadPointer(uint32_t size)
    {
        const uint32_t start = m_Reader.offset;
        const uint64_t end = (uint64_t)start + size;
        if (end > m_Reader.limit)
            return ReadOverflow(start, end);
        m_Reader.offset = (uint32_t)end;
        return m_Reader.buffer + start;
    }
    template<class T> T ReadValue()
    {
        T value;
        memcpy(&value, GetReadPointer(sizeof(T)), sizeof(T));
        return value;
    }
    void AlignReadOffset(uint32_t alignment) { m_Reader.offset = AlignUp(m_Reader.offset, alignment); }
    void ReadReleaseData();
    // Reads what WriteChunked wrote with the same size, alignment and chunk size; a null
    // destination consumes the data without copying it.
    void ReadChunked(void* destination, uint32_t size, int forceWake = 0, uint32_t alignment = 4, uint32_t chunkSize = 4096);
    // The reader's buffer (in growable mode, the recorded data).
    char* GetBuffer() const { return m_Reader.buffer; }

    void WakeReaderNonVirtual();
    void WakeWriter();

    // Called with true just before a side blocks on its semaphore and false once it wakes.
    void SetReaderWaitCallback(WaitCallback callback) { m_ReaderWaitCallback = callback; }
    void SetWriterWaitCallback(WaitCallback callback) { m_WriterWaitCallback = callback; }
    // Called on every spin of the reader; true means it did useful work (the spin restarts).
    void SetReaderIdleCallback(IdleCallback callback) { m_ReaderIdleCallback = callback; }
    // Called on every spin of the reader and around its sleep while armed; may clear itself.
    void SetReaderPollHook(PollHook hook) { m_ReaderPollHook.store(hook, std::memory_order_release); }
    PollHook GetReaderPollHook() const { return m_ReaderPollHook.load(std::memory_order_acquire); }

    Mode GetMode() const { return m_Mode; }
    // Blocks larger than this go through WriteChunked / ReadChunked.
    uint32_t GetMaxNonChunkedSize() const { return m_MaxNonChunkedSize; }
    uint32_t GetBufferSize() const { return m_Writer.size; }
    // The running totals the two sides published.
    uint32_t GetWriterPosition() const { return m_WriterPosition.load(std::memory_order_acquire); }
    uint32_t GetReaderPosition() const { return m_ReaderPosition.load(std::memory_order_acquire); }
    uint32_t GetWriteOffset() const { return m_Writer.offset; }
    uint32_t GetReadOffset() const { return m_Reader.offset; }

protected:
    struct alignas(64) BlockData
    {
        char* buffer;
        uint32_t offset;
        uint32_t limit;   // end of the space (writer) or data (reader) known to be available
        uint32_t size;
        uint32_t lapBase; // total of the buffer sizes passed in earlier laps
        // Set by the other side when it blocks: the writer-waiting flag lives in the reader's
        // block and the reader-waiting flag in the writer's, next to the side that tests it.
        std::atomic<uint32_t> otherSideWaiting;
    };

    static uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

    void* WriteOverflow(uint32_t start, uint64_t end);
    void* ReadOverflow(uint32_t start, uint64_t end);
    // The writer's free space and the reader's available data, from the other side's total.
    uint32_t ComputeWriterLimit(uint32_t readerPosition) const;
    uint32_t ComputeReaderLimit(uint32_t writerPosition) const;
    void PublishWriter();
    void PublishReader();
    // Sets a waiting flag so that the other side's next publish is sure to see it.
    void AnnounceWaiting(std::atomic<uint32_t>& flag);
    void CallPollHook();
    void ResetBlocks();

    Mode m_Mode;
    uint32_t m_MaxNonChunkedSize;
    char* m_OwnedBuffer;
    MemLabelId m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    // Threaded mode: publishes are plain stores and sleepers issue the process-wide barrier.
    bool m_AsymmetricBarrier;

    alignas(64) std::atomic<uint32_t> m_ReaderPosition;
    alignas(64) std::atomic<uint32_t> m_WriterPosition;
    BlockData m_Reader;
    BlockData m_Writer;

    WaitCallback m_ReaderWaitCallback;
    WaitCallback m_WriterWaitCallback;
    IdleCallback m_ReaderIdleCallback;
    alignas(64) std::atomic<PollHook> m_ReaderPollHook;
};
