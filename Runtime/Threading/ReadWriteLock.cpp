/*
 * Changes all three counts in one atomic word, and the value seen before the change tells a thread
 * whether it must sleep or wake others. Writers count themselves in at once, whether inside or
 * waiting, which turns new readers into waiting ones. A leaving writer prefers the waiting
 * readers, and the last of those wakes the next writer.
 */
#include "Runtime/Threading/ReadWriteLock.h"

namespace
{
    const uint64_t kOneReader = 1ull << ReadWriteLock::kReaderShift;
    const uint64_t kOneWaitingReader = 1ull << ReadWriteLock::kWaitingReaderShift;
    const uint64_t kOneWriter = 1ull << ReadWriteLock::kWriterShift;

    inline uint64_t Readers(uint64_t state) { return (state >> ReadWriteLock::kReaderShift) & ReadWriteLock::kFieldMask; }
    inline uint64_t WaitingReaders(uint64_t state) { return (state >> ReadWriteLock::kWaitingReaderShift) & ReadWriteLock::kFieldMask; }
    inline uint64_t Writers(uint64_t state) { return (state >> ReadWriteLock::kWriterShift) & ReadWriteLock::kFieldMask; }
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        // The writer field is the highest one in use, so a state below kOneWriter has no writer.
        next = old < kOneWriter ? old + kOneReader : old + kOneWaitingReader;
    }
    while (!m_State.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    if (old >= kOneWriter)
        m_ReadSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t old = m_State.fetch_sub(kOneReader, std::memory_order_acq_rel);
    // The last reader out lets a waiting writer in.
    if (Readers(old) == 1 && Writers(old) > 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t old = m_State.fetch_add(kOneWriter, std::memory_order_acq_rel);
    if (Readers(old) > 0 || Writers(old) > 0)
        m_WriteSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t waiting;
    do
    {
        // Waiting readers become active in the same step that removes the writer. With 2 writers
        // and 3 waiting readers, the state becomes 1 writer, 0 waiting and 3 active, so the
        // remaining writer stays asleep until those readers leave.
        next = old - kOneWriter;
        waiting = WaitingReaders(old);
        if (waiting > 0)
            next = (next & ~((kFieldMask << kWaitingReaderShift) | (kFieldMask << kReaderShift))) + waiting * kOneReader;
    }
    while (!m_State.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    // The woken readers are already counted as active, so ReadLock returns without touching the
    // state again.
    if (waiting > 0)
        m_ReadSemaphore.Signal((int)waiting);
    else if (Writers(old) > 1)
        m_WriteSemaphore.Signal();
}
