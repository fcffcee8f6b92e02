#pragma once

#include "Runtime/Threading/Semaphore.h"

#include <atomic>
#include <cstdint>

// Reader-writer lock on one 64-bit state of three 21-bit fields (active readers in bits 0-20,
// waiting readers in bits 21-41, writers in bits 42-62) with a semaphore for each side.
// Not recursive. A writer waits for the readers inside; readers that arrive while a writer
// is present wait until it leaves.
class ReadWriteLock
{
public:
    static constexpr uint64_t kFieldMask = (1ull << 21) - 1;
    static constexpr int kReaderShift = 0;
    static constexpr int kWaitingReaderShift = 21;
    static constexpr int kWriterShift = 42;

    ReadWriteLock() : m_State(0) {}

    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    uint64_t GetState() const { return m_State.load(std::memory_order_relaxed); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;

    private:
        ReadWriteLock& m_Lock;
    };

private:
    std::atomic<uint64_t> m_State;
    Semaphore m_ReadSemaphore;
    Semaphore m_WriteSemaphore;
};
