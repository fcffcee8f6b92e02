#pragma once

#include "Runtime/Threading/Semaphore.h"

#include <atomic>
#include <climits>

// Counting semaphore that stays in user space while permits are available. A negative count
// is the number of threads waiting on the underlying semaphore.
class LightweightSemaphore
{
public:
    explicit LightweightSemaphore(int initialCount = 0, int maxCount = INT_MAX)
        : m_Count(initialCount), m_MaxCount(maxCount) {}

    LightweightSemaphore(const LightweightSemaphore&) = delete;
    LightweightSemaphore& operator=(const LightweightSemaphore&) = delete;

    void WaitForSignal();
    // Takes a permit when one is available without waiting.
    bool TryWaitForSignal();
    // Adds count permits, never above the maximum, and wakes the waiters they release.
    void Signal(int count = 1);

    int GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    int GetMaxCount() const { return m_MaxCount; }

private:
    std::atomic<int> m_Count;
    int m_MaxCount;
    Semaphore m_Semaphore;
};
