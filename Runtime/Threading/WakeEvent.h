#pragma once

#include <atomic>
#include <cstdint>

// Lets any number of threads sleep until there is work, and wakes any number of them with one
// system call (a futex on an epoch counter). A waker that finds nobody asleep makes no system
// call at all.
//
// A thread going to sleep announces itself first, looks for work once more, and then either
// cancels or sleeps:
//
//     const uint32_t epoch = event.PrepareToSleep();
//     if (workAvailable) event.CancelSleep(); else event.Sleep(epoch);
//
// A waker publishes its work and then calls Wake. Either the sleeper's last look sees the work,
// or the waker sees the announcement and moves the epoch, which makes Sleep return at once
// (or wakes it from the kernel): a wake-up is never lost. Threads may wake without work.
class WakeEvent
{
public:
    WakeEvent() : m_Epoch(0), m_Sleepers(0) {}

    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    uint32_t PrepareToSleep();
    void CancelSleep();
    // Sleeps until a wake that came after PrepareToSleep; ends the announcement.
    void Sleep(uint32_t epoch);
    // The same, but returns after at most the given time even without a wake.
    void SleepFor(uint32_t epoch, long nanoseconds);

    // Wakes up to count sleeping threads.
    void Wake(int count);
    // Wakes every sleeping thread, announced or not yet asleep (shut-down).
    void WakeAll();

    // Threads between PrepareToSleep and the end of Sleep or CancelSleep.
    int GetSleeperCount() const { return m_Sleepers.load(std::memory_order_acquire); }

private:
    void Bump(int count);

    std::atomic<uint32_t> m_Epoch;
    std::atomic<int32_t> m_Sleepers;
};
