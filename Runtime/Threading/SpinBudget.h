#pragma once

#include "Runtime/Threading/Atomic.h"

#include <sched.h>
#include <time.h>

// CLOCK_MONOTONIC in nanoseconds (read through the vDSO: no system call).
inline long MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000L + now.tv_nsec;
}

// Bounded spinning before a thread goes to sleep: Spin() pauses briefly and reports whether
// the time budget still allows more; once it has said no, it keeps saying no until Reset.
// Most rounds only pause; every few rounds the processor is given away, so that a spinning
// thread never starves the one it waits for when there are more threads than cores. The first
// pauseOnlyNanoseconds of a spin only pause: what is waited for then usually comes within a
// few microseconds, and a yield (a system call, or the core lent to another thread for a time
// slice) would make the spinning thread see it late. A round is 16 pauses, or in the pause-only
// part the given count: a thread waiting for one event looks more often (a pause alone takes up
// to 30 ns on some processors).
class SpinBudget
{
public:
    explicit SpinBudget(long budgetNanoseconds, long pauseOnlyNanoseconds = 0, int pauseOnlyRoundPauses = 16)
        : m_Budget(budgetNanoseconds), m_PauseOnly(pauseOnlyNanoseconds), m_Start(0), m_Rounds(0), m_PauseOnlyRoundPauses(pauseOnlyRoundPauses), m_Exhausted(false), m_Yielding(false)
    {
    }

    bool Spin()
    {
        if (m_Exhausted)
            return false;
        if (m_Rounds == 0)
            m_Start = Now();
        ++m_Rounds;
        if ((m_Rounds & 7) == 0)
        {
            const long elapsed = Now() - m_Start;
            if (elapsed >= m_PauseOnly)
            {
                m_Yielding = true;
                sched_yield();
            }
            m_Exhausted = elapsed >= m_Budget;
            return !m_Exhausted;
        }
        const int pauses = m_Yielding ? 16 : m_PauseOnlyRoundPauses;
        for (int i = 0; i < pauses; ++i)
            AtomicPause();
        return true;
    }

    void Reset()
    {
        m_Rounds = 0;
        m_Exhausted = false;
        m_Yielding = false;
    }

private:
    static long Now() { return MonotonicNanoseconds(); }

    long m_Budget;
    long m_PauseOnly;
    long m_Start;
    unsigned m_Rounds;
    int m_PauseOnlyRoundPauses;
    bool m_Exhausted;
    // Past the pause-only part.
    bool m_Yielding;
};
