#pragma once

#include "Runtime/Threading/Semaphore.h"

#include <atomic>

// Counting lock that never spins: contention always goes to the semaphore. Not recursive.
// m_Count is the number of threads that hold or want the lock.
class SimpleLock
{
public:
    SimpleLock() : m_Count(0) {}

    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
            m_Semaphore.WaitForSignal();
    }

    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SimpleLock& m_Lock;
    };

private:
    std::atomic<int> m_Count;
    Semaphore m_Semaphore;
};
