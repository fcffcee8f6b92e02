/*
 * Carries bytes from one writer to one reader through a growable buffer, a fixed ring shared by
 * two threads, or a caller's read-only memory. Each side advances its own offset, then publishes
 * lap base plus offset as its position, from which the other side computes how far it may go. The
 * overflow handlers refresh that limit and, where it is still too low, grow the buffer or spin and
 * then sleep on a semaphore. Data is readable only once published. In a ring both sides must
 * request the same sizes in the same order, because nothing marks where a lap was cut short.
 */
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Semaphore.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Returned by an overflow handler for a request that can never be served.
    const uint32_t kInvalidOffset = 0xFFFFFFFFu;

    ThreadedStreamBuffer::BufferRange MakeRange(uint32_t start, uint32_t end)
    {
        ThreadedStreamBuffer::BufferRange range;
        range.start = start;
        range.end = end;
        return range;
    }

    // WriteOverflow and ReadOverflow turn this range into a null pointer and leave their offset
    // where it was.
    ThreadedStreamBuffer::BufferRange InvalidRange()
    {
        return MakeRange(kInvalidOffset, kInvalidOffset);
    }

    bool IsInvalid(const ThreadedStreamBuffer::BufferRange& range)
    {
        return range.start == kInvalidOffset && range.end == kInvalidOffset;
    }

    // Lower bound for a grown buffer, so that small writes to an empty stream do not cause a run
    // of tiny reallocations.
    const uint32_t kMinimumGrowSize = 4096;
    // Both sides must cut a block the same way; a zero chunk size means the usual one.
    const uint32_t kDefaultChunkSize = 4096;
    const uint32_t kLargestInPlaceBlockUnbounded = 0x7FFFFFFF;
}

static_assert(sizeof(ThreadedStreamBuffer::BufferRange) == 8, "a range packs into one 64-bit value");

namespace
{
    // A side going to sleep stores its waiting flag and then looks at the other side's
    // position; the other side stores its position and then looks at the flag. On x86 a store
    // followed by a load may be reordered, so both could read old values and the sleeper would
    // never be woken. The hot side (the publish) stays a plain store: the sleeping side, which is
    // on its slow path anyway, makes every running thread of the process execute a full barrier
    // (membarrier), which orders the publisher's store before its load. Where the system call is
    // not available, the publish is a sequentially consistent store instead.
    enum { kBarrierUnknown = 0, kBarrierAsymmetric = 1, kBarrierSymmetric = 2 };
    // Shared by all streams, because the registration with the kernel holds for the whole process.
    std::atomic<int> s_BarrierKind(kBarrierUnknown);

    // Asks the kernel on first use and caches the answer. Threads racing through the first call
    // may each query and register; a repeated registration changes nothing.
    bool UseAsymmetricBarrier()
    {
        int kind = s_BarrierKind.load(std::memory_order_acquire);
        if (kind == kBarrierUnknown)
        {
            const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0);
            // A failed query returns a negative number whose bits mean nothing, hence the sign
            // test first. The kernel refuses the private expedited command to a process that has
            // not registered, so registering is part of the test.
            const bool available = commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0
                && syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0) == 0;
            kind = available ? kBarrierAsymmetric : kBarrierSymmetric;
            s_BarrierKind.store(kind, std::memory_order_release);
        }
        return kind == kBarrierAsymmetric;
    }

    // Needs the registration made in UseAsymmetricBarrier, so it is called only when
    // m_AsymmetricBarrier is set.
    void HeavyBarrier()
    {
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0);
    }
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label)
    : m_Label(label)
{
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    ThreadedStreamBuffer::SetDefaults();
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Label(label)
{
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    ThreadedStreamBuffer::SetDefaults();
}

// Reads straight from the caller's memory, which must outlive the stream. m_OwnedBuffer stays
// null, so the destructor does not free it, and the writer block keeps size 0.
ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, uint32_t size)
    : m_Label(kMemDefault)
{
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    ThreadedStreamBuffer::SetDefaults();
    m_Mode = kModeReadOnly;
    m_MaxNonChunkedSize = kLargestInPlaceBlockUnbounded;
    m_Reader.buffer = static_cast<char*>(const_cast<void*>(data));
    m_Reader.offset = 0;
    m_Reader.limit = size;
    m_Reader.size = size;
    // The whole input counts as already published: when ReadOverflow recomputes the limit from
    // this position it gets size again, and a read beyond it fails instead of waiting.
    m_WriterPosition.store(size, std::memory_order_release);
}

// Neither wakes nor waits for the other side, so both threads must have finished with the stream
// before it is destroyed.
ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    if (m_OwnedBuffer != nullptr)
        FreeWithLabel(m_OwnedBuffer, m_Label);
    m_OwnedBuffer = nullptr;
    ZOLVA_DELETE(m_WriterSemaphore, kMemThread);
    ZOLVA_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

// Rewinds both sides to position 0 with relaxed stores, so no other thread may be using the
// stream. The owned buffer and the semaphores are left alone.
void ThreadedStreamBuffer::ResetBlocks()
{
    BlockData* blocks[2] = { &m_Reader, &m_Writer };
    for (BlockData* block : blocks)
    {
        block->buffer = nullptr;
        block->offset = 0;
        block->limit = 0;
        block->size = 0;
        block->lapBase = 0;
        block->otherSideWaiting.store(0, std::memory_order_relaxed);
    }
    m_ReaderPosition.store(0, std::memory_order_relaxed);
    m_WriterPosition.store(0, std::memory_order_relaxed);
}

// Overwrites the owning pointers without freeing them, so it suits only an object that owns
// nothing yet, as in the constructors.
void ThreadedStreamBuffer::SetDefaults()
{
    m_Mode = kModeReadOnly;
    m_MaxNonChunkedSize = 0;
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    ResetBlocks();
    m_ReaderWaitCallback = nullptr;
    m_WriterWaitCallback = nullptr;
    m_ReaderIdleCallback = nullptr;
    m_ReaderPollHook.store(nullptr, std::memory_order_relaxed);
    m_AsymmetricBarrier = false;
}

// May be called again on a stream in use before: the buffer is reallocated and existing semaphores
// are kept. Neither side may be running meanwhile.
void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    // Keep the buffer across ResetBlocks: it is reallocated below when a size is given.
    char* buffer = m_OwnedBuffer;
    ResetBlocks();
    if (size > 0)
    {
        buffer = static_cast<char*>(ReallocWithLabel(m_OwnedBuffer, size, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        m_OwnedBuffer = buffer;
        m_Reader.buffer = buffer;
        m_Writer.buffer = buffer;
    }
    m_Reader.size = size;
    m_Writer.size = size;
    // The writer may fill the whole first lap without looking at the reader. The reader's limit
    // stays 0, as nothing has been published.
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        // PublishWriter, PublishReader and AnnounceWaiting all follow this flag. If they
        // disagreed, a cheap publish could meet a sleeper that issued no heavy barrier, and the
        // wake-up would be lost.
        m_AsymmetricBarrier = UseAsymmetricBarrier();
        if (m_WriterSemaphore == nullptr)
            m_WriterSemaphore = ZOLVA_NEW(Semaphore, kMemThread)();
        if (m_ReaderSemaphore == nullptr)
            m_ReaderSemaphore = ZOLVA_NEW(Semaphore, kMemThread)();
        m_MaxNonChunkedSize = size / 2;
    }
    else
    {
        m_MaxNonChunkedSize = kLargestInPlaceBlockUnbounded;
    }
}

// Returns the offset in the writer's current lap up to which it may write. With size 1024, lap
// base 1024 and reader position 300, the limit is 300: the bytes from there on still hold unread
// data of the previous lap.
uint32_t ThreadedStreamBuffer::ComputeWriterLimit(uint32_t readerPosition) const
{
    // Free space reaches one buffer size past what the reader has released.
    const int32_t available = (int32_t)(m_Reader.size + readerPosition - m_Writer.lapBase);
    // The signed difference stays right when the 32-bit positions wrap. It is negative when the
    // writer has abandoned a tail while the reader is far behind: size 1024, reader at 100, lap
    // base 2048 gives -924, so no room.
    const uint32_t clamped = available > 0 ? (uint32_t)available : 0;
    return clamped < m_Writer.size ? clamped : m_Writer.size;
}

// Mirror of ComputeWriterLimit: writer position 1300 and lap base 1024 allow reading up to offset
// 276. A writer already on the next lap clamps to the full size. A reader that skipped the tail
// before the writer did gets a negative difference, hence 0.
uint32_t ThreadedStreamBuffer::ComputeReaderLimit(uint32_t writerPosition) const
{
    const int32_t available = (int32_t)(writerPosition - m_Reader.lapBase);
    const uint32_t clamped = available > 0 ? (uint32_t)available : 0;
    return clamped < m_Reader.size ? clamped : m_Reader.size;
}

void ThreadedStreamBuffer::PublishWriter()
{
    const uint32_t position = m_Writer.lapBase + m_Writer.offset;
    if (m_AsymmetricBarrier)
    {
        m_WriterPosition.store(position, std::memory_order_release);
        // Emits no instruction; it only stops the compiler from moving the caller's later load of
        // the waiting flag above the store. The processor's part of the ordering comes from the
        // sleeper's HeavyBarrier.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    else
    {
        m_WriterPosition.store(position, std::memory_order_seq_cst);
    }
}

void ThreadedStreamBuffer::PublishReader()
{
    const uint32_t position = m_Reader.lapBase + m_Reader.offset;
    if (m_AsymmetricBarrier)
    {
        m_ReaderPosition.store(position, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    else
    {
        m_ReaderPosition.store(position, std::memory_order_seq_cst);
    }
}

// The caller must look at the other side's position again after this call and before sleeping;
// that second look catches a publish that missed the flag.
void ThreadedStreamBuffer::AnnounceWaiting(std::atomic<uint32_t>& flag)
{
    flag.store(1, std::memory_order_seq_cst);
    if (m_AsymmetricBarrier)
        HeavyBarrier();
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    PublishWriter();
    // The flag must be read after publishing. Read earlier, it could miss a reader that then
    // checks the old position and goes to sleep. The flag sits in the writer's block but means
    // that the reader waits.
    if (m_Writer.otherSideWaiting.load(std::memory_order_seq_cst) != 0)
        WakeReader();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    PublishReader();
    if (m_Reader.otherSideWaiting.load(std::memory_order_seq_cst) != 0)
        WakeWriter();
}

// The exchange lets exactly one party claim an announced wait, so each wait gets one signal and no
// surplus count is left on the semaphore for a later wait.
void ThreadedStreamBuffer::WakeReaderNonVirtual()
{
    uint32_t expected = 1;
    if (m_Writer.otherSideWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeWriter()
{
    uint32_t expected = 1;
    if (m_Reader.otherSideWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->Signal();
}

// Rewinds the writer alone and keeps the buffer for reuse; the reader's offset and the lap bases
// stay as they are.
void ThreadedStreamBuffer::ResetWriteData()
{
    m_Writer.offset = 0;
    m_WriterPosition.store(0, std::memory_order_release);
}

void* ThreadedStreamBuffer::WriteOverflow(uint32_t start, uint64_t end)
{
    // The end arrives in 64 bits so that a sum beyond the 32-bit range is caught here instead of
    // wrapping to a small offset.
    if (end > 0xFFFFFFFFu)
    {
        ErrorString("ThreadedStreamBuffer: a write request does not fit in 32-bit stream offsets");
        return nullptr;
    }
    BufferRange range = HandleWriteOverflow(MakeRange(start, (uint32_t)end));
    if (IsInvalid(range))
        return nullptr;
    // Taken from the returned range, not the requested one, since the handler may have moved the
    // request to the start of a new lap.
    m_Writer.offset = range.end;
    return m_Writer.buffer + range.start;
}

void* ThreadedStreamBuffer::ReadOverflow(uint32_t start, uint64_t end)
{
    if (end > 0xFFFFFFFFu)
    {
        ErrorString("ThreadedStreamBuffer: a read request does not fit in 32-bit stream offsets");
        return nullptr;
    }
    BufferRange range = HandleReadOverflow(MakeRange(start, (uint32_t)end));
    if (IsInvalid(range))
        return nullptr;
    m_Reader.offset = range.end;
    return m_Reader.buffer + range.start;
}

ThreadedStreamBuffer::BufferRange ThreadedStreamBuffer::HandleWriteOverflow(BufferRange range)
{
    if (m_Mode == kModeGrowable)
    {
        // Takes the largest of double the size, the needed end and the minimum. Size 4096 with end
        // 4100 gives 8192; size 1000 with end 10000 gives 10000.
        uint64_t grown = (uint64_t)m_Writer.size * 2;
        uint64_t wanted = range.end > kMinimumGrowSize ? range.end : kMinimumGrowSize;
        uint64_t newSize = grown > wanted ? grown : wanted;
        if (newSize > 0xFFFFFFFFu)
            newSize = 0xFFFFFFFFu;
        // The block may move, so pointers handed out by earlier writes or reads must not be used
        // after a write that grows the stream.
        char* buffer = static_cast<char*>(ReallocWithLabel(m_OwnedBuffer, (size_t)newSize, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        m_OwnedBuffer = buffer;
        m_Reader.buffer = buffer;
        m_Writer.buffer = buffer;
        m_Reader.size = (uint32_t)newSize;
        m_Writer.size = (uint32_t)newSize;
        m_Writer.limit = (uint32_t)newSize;
        return range;
    }

    if (m_Mode != kModeThreaded || m_WriterSemaphore == nullptr)
    {
        // No reader thread can ever make room: waiting would never end.
        ErrorString("ThreadedStreamBuffer: cannot write to a read-only stream");
        return InvalidRange();
    }
    // Compares the length, not the end, because a new lap can make room for anything up to the
    // full ring size.
    if (range.end - range.start > m_Writer.size)
    {
        ErrorString("ThreadedStreamBuffer: a write request is larger than the ring; send it with WriteChunked");
        return InvalidRange();
    }

    if (range.end > m_Writer.size)
    {
        // The request does not fit before the end: the tail of this lap is abandoned.
        range.end -= range.start;
        range.start = 0;
        m_Writer.offset = 0;
        // With size 1024, a request for 1000 to 1048 becomes 0 to 48 and the lap base rises by
        // 1024, so published positions keep increasing across laps.
        m_Writer.lapBase += m_Writer.size;
    }

    // The acquire pairs with the store in PublishReader: the reader has finished with the released
    // bytes before they are overwritten.
    uint32_t readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
    m_Writer.limit = ComputeWriterLimit(readerPosition);
    if (range.end <= m_Writer.limit)
        return range;

    for (int spin = 0; spin < kSpinIterations; ++spin)
    {
        readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriterLimit(readerPosition);
        if (range.end <= m_Writer.limit)
            return range;
    }

    while (range.end > m_Writer.limit)
    {
        AnnounceWaiting(m_Reader.otherSideWaiting);
        if (m_ReaderPosition.load(std::memory_order_seq_cst) != readerPosition)
        {
            // The reader moved after the last look: do not sleep.
            uint32_t expected = 1;
            // Whoever clears the flag signals. If this exchange fails, the reader has claimed the
            // wait and signals itself, so the WaitForSignal below is matched by one signal either
            // way.
            if (m_Reader.otherSideWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                m_WriterSemaphore->Signal();
        }
        // A sleeping reader would never free space, so it is woken before the writer sleeps;
        // otherwise both could wait for each other.
        WakeReader();
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(true);
        m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitCallback != nullptr)
            m_WriterWaitCallback(false);
        // A wake-up only says that the reader moved, perhaps by too little, so the limit is
        // computed again and the loop decides.
        readerPosition = m_ReaderPosition.load(std::memory_order_acquire);
        m_Writer.limit = ComputeWriterLimit(readerPosition);
    }
    return range;
}

void ThreadedStreamBuffer::CallPollHook()
{
    // Loaded afresh on each call, so a hook installed or removed during a long wait takes effect.
    PollHook hook = m_ReaderPollHook.load(std::memory_order_acquire);
    if (hook != nullptr)
        hook(this);
}

ThreadedStreamBuffer::BufferRange ThreadedStreamBuffer::HandleReadOverflow(BufferRange range)
{
    // Without a writer on another thread, waiting could not end; such streams report an error
    // instead, and their requests are never moved to a new lap.
    const bool canWait = m_Mode == kModeThreaded && m_ReaderSemaphore != nullptr;
    if (canWait && range.end - range.start > m_Reader.size)
    {
        ErrorString("ThreadedStreamBuffer: a read request is larger than the ring; read it with ReadChunked");
        return InvalidRange();
    }

    if (range.end > m_Reader.size && canWait)
    {
        // Skip the tail the writer abandoned at the same point.
        range.end -= range.start;
        range.start = 0;
        m_Reader.offset = 0;
        m_Reader.lapBase += m_Reader.size;
    }

    // The acquire pairs with PublishWriter, making the bytes below the position visible before
    // they are read.
    uint32_t writerPosition = m_WriterPosition.load(std::memory_order_acquire);
    m_Reader.limit = ComputeReaderLimit(writerPosition);
    if (range.end <= m_Reader.limit)
        return range;

    if (!canWait)
    {
        // Nothing more will ever be written to a finished or single-threaded stream.
        ErrorString("ThreadedStreamBuffer: read past the end of the stream data");
        return InvalidRange();
    }

    int spin = 0;
    while (range.end > m_Reader.limit)
    {
        CallPollHook();
        bool blockNow = true;
        if (m_ReaderIdleCallback != nullptr)
        {
            // A true result restarts the spin count and looks for data again at once, so the
            // reader does not sleep while the callback keeps returning true. After a false result
            // it yields and counts towards sleeping.
            if (m_ReaderIdleCallback())
            {
                spin = 0;
                blockNow = false;
            }
            else
            {
                sched_yield();
            }
        }
        if (blockNow && spin < kSpinIterations)
        {
            ++spin;
            blockNow = false;
        }
        if (blockNow)
        {
            AnnounceWaiting(m_Writer.otherSideWaiting);
            if (m_WriterPosition.load(std::memory_order_seq_cst) != writerPosition)
            {
                // The writer published after the last look: do not sleep.
                uint32_t expected = 1;
                // Same scheme as on the writer's side: the reader signals itself unless the writer
                // has already claimed the wait.
                if (m_Writer.otherSideWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                    m_ReaderSemaphore->Signal();
            }
            // The writer may be asleep waiting for space that has already been released, so it
            // gets a chance to run before the reader sleeps.
            WakeWriter();
            if (m_ReaderWaitCallback != nullptr)
                m_ReaderWaitCallback(true);
            CallPollHook();
            m_ReaderSemaphore->WaitForSignal();
            CallPollHook();
            if (m_ReaderWaitCallback != nullptr)
                m_ReaderWaitCallback(false);
        }
        writerPosition = m_WriterPosition.load(std::memory_order_acquire);
        m_Reader.limit = ComputeReaderLimit(writerPosition);
    }
    return range;
}

// Sends a block that may be larger than the ring, as a length word followed by separately
// published chunks: 10000 bytes in chunks of 4096 go out as 4096, 4096 and 1808. Each padded chunk
// must itself fit in the ring.
void ThreadedStreamBuffer::WriteChunked(const void* source, uint32_t size, int forceWake, uint32_t alignment, uint32_t chunkSize)
{
    void* lengthWord = GetWritePointer(sizeof(uint32_t));
    if (lengthWord == nullptr)
        return;
    memcpy(lengthWord, &size, sizeof(size));

    if (chunkSize == 0)
        chunkSize = kDefaultChunkSize;
    const uint32_t padding = alignment > 4 ? alignment : 4;
    const char* bytes = static_cast<const char*>(source);
    for (uint32_t done = 0; done < size; done += chunkSize)
    {
        const uint32_t length = size - done < chunkSize ? size - done : chunkSize;
        // The padded size is reserved but only the real length copied: a last chunk of 10 bytes
        // occupies 12, which keeps the stream on 4-byte steps.
        const uint32_t occupied = AlignUp(length, padding);
        if (alignment > 4)
            m_Writer.offset = AlignUp(m_Writer.offset, alignment);
        void* destination = GetWritePointer(occupied);
        if (destination == nullptr)
            return;
        memcpy(destination, bytes + done, length);
        // Publishing each chunk lets the reader drain it and free room while the rest is still
        // being written.
        WriteSubmitData();
        if (size - done <= chunkSize)
            break; // the last chunk (also keeps done from wrapping)
    }

    // For size 0 the loop does not run, and this is what publishes the length word.
    PublishWriter();
    if (forceWake == 1 || m_Writer.otherSideWaiting.load(std::memory_order_seq_cst) != 0)
        WakeReader();
}

// Must be called with the same size, alignment and chunk size as the matching WriteChunked, since
// the cuts and padding are worked out again here, not read from the stream.
void ThreadedStreamBuffer::ReadChunked(void* destination, uint32_t size, int forceWake, uint32_t alignment, uint32_t chunkSize)
{
    // Steps over the length word; the loop runs on the caller's size.
    if (GetReadPointer(sizeof(uint32_t)) == nullptr)
        return;

    if (chunkSize == 0)
        chunkSize = kDefaultChunkSize;
    const uint32_t padding = alignment > 4 ? alignment : 4;
    char* bytes = static_cast<char*>(destination);
    for (uint32_t done = 0; done < size; done += chunkSize)
    {
        const uint32_t length = size - done < chunkSize ? size - done : chunkSize;
        const uint32_t occupied = AlignUp(length, padding);
        if (alignment > 4)
            m_Reader.offset = AlignUp(m_Reader.offset, alignment);
        const void* source = GetReadPointer(occupied);
        if (source == nullptr)
            return;
        // A null destination discards the block while still consuming it, so the stream stays in
        // step.
        if (bytes != nullptr)
            memcpy(bytes + done, source, length);
        // Releases only after the copy, because the writer may overwrite the chunk as soon as the
        // position moves.
        ReadReleaseData();
        if (size - done <= chunkSize)
            break;
    }

    PublishReader();
    if (forceWake == 1 || m_Reader.otherSideWaiting.load(std::memory_order_seq_cst) != 0)
        WakeWriter();
}
