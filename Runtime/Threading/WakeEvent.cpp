#include "Runtime/Threading/WakeEvent.h"

#include "Runtime/Threading/Futex.h"

#include <climits>
#include <time.h>

namespace
{
    // The futex word is the epoch: 32 bits, naturally aligned (checked below).
    uint32_t* FutexWord(std::atomic<uint32_t>& epoch)
    {
        return reinterpret_cast<uint32_t*>(&epoch);
    }

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the epoch is one futex word");
}

uint32_t WakeEvent::PrepareToSleep()
{
    const uint32_t epoch = m_Epoch.load(std::memory_order_acquire);
    // Ordered before the caller's last look for work (and the waker's check of the count).
    m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
    return epoch;
}

void WakeEvent::CancelSleep()
{
    m_Sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeEvent::Sleep(uint32_t epoch)
{
    // Returns at once when the epoch moved since PrepareToSleep; a spurious or interrupted
    // return is harmless, the caller looks for work again.
    while (m_Epoch.load(std::memory_order_acquire) == epoch)
    {
        futex::Wait(FutexWord(m_Epoch), epoch);
    }
    m_Sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeEvent::SleepFor(uint32_t epoch, long nanoseconds)
{
    if (nanoseconds > 0 && m_Epoch.load(std::memory_order_acquire) == epoch)
    {
        // One wait with a relative timeout: an early return is harmless, as above.
        timespec timeout;
        timeout.tv_sec = nanoseconds / 1000000000L;
        timeout.tv_nsec = nanoseconds % 1000000000L;
        futex::Wait(FutexWord(m_Epoch), epoch, &timeout);
    }
    m_Sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeEvent::Wake(int count)
{
    if (count <= 0)
        return;
    // The caller's work is published before the count of sleepers is read.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Sleepers.load(std::memory_order_relaxed) == 0)
        return;
    Bump(count);
}

void WakeEvent::WakeAll()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Bump(INT_MAX);
}

void WakeEvent::Bump(int count)
{
    m_Epoch.fetch_add(1, std::memory_order_release);
    futex::Wake(FutexWord(m_Epoch), count);
}
