/*
 * Keeps the permits in an atomic count that WaitForSignal decrements even below zero, so the
 * underlying semaphore is used only when a thread must sleep or a sleeper must be released.
 */
#include "Runtime/Threading/LightweightSemaphore.h"

void LightweightSemaphore::WaitForSignal()
{
    int old = m_Count.load(std::memory_order_relaxed);
    while (!m_Count.compare_exchange_weak(old, old - 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
    }
    if (old <= 0)
        m_Semaphore.WaitForSignal();
}

bool LightweightSemaphore::TryWaitForSignal()
{
    // Stops at zero: a failed try must not leave the count negative, or Signal would count it as a
    // waiter.
    int old = m_Count.load(std::memory_order_relaxed);
    while (old > 0)
    {
        if (m_Count.compare_exchange_weak(old, old - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void LightweightSemaphore::Signal(int count)
{
    if (count <= 0)
        return;
    int old = m_Count.load(std::memory_order_relaxed);
    int raised;
    do
    {
        // Computed in 64 bits so that a large count cannot wrap past the maximum.
        long long wanted = (long long)old + count;
        raised = wanted > m_MaxCount ? m_MaxCount : (int)wanted;
        if (raised <= old)
            return;
    }
    while (!m_Count.compare_exchange_weak(old, raised, std::memory_order_release, std::memory_order_relaxed));

    // From -2, a count of 3 raises the value to 1: two waiters are released and the third permit
    // stays in m_Count.
    int waitersBefore = old < 0 ? -old : 0;
    int waitersAfter = raised < 0 ? -raised : 0;
    int released = waitersBefore - waitersAfter;
    if (released > 0)
        m_Semaphore.Signal(released);
}
