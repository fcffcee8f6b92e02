#pragma once

#include <sched.h>
#include <atomic>
#include <cstdint>

// Reader-writer lock that never sleeps: it yields the processor between attempts. Writers
// have no priority over new readers. 0 = free, a positive value = readers inside,
// kWriterMark = a writer inside.
class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterMark = 0xFFFFFFF1u;

    ReadWriteSpinLock() : m_Counter(0) {}

    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        uint64_t observed = 0;
        if (m_Counter.compare_exchange_strong(observed, 1, std::memory_order_acquire))
            return;
        for (;;)
        {
            if (observed == kWriterMark)
            {
                sched_yield();
                observed = 0;
            }
            if (m_Counter.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire))
                return;
        }
    }

    void ReadUnlock() { m_Counter.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        uint64_t expected = 0;
        while (!m_Counter.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire))
        {
            sched_yield();
            expected = 0;
        }
    }

    void WriteUnlock() { m_Counter.store(0, std::memory_order_release); }

    // The raw counter (tests and diagnostics).
    uint64_t GetCounter() const { return m_Counter.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Counter;
};
