/*
 * Answers with the override if one is set, then with the cached count, and asks the system only
 * when both are 0.
 */
#include "Runtime/Threading/ProcessorCount.h"

#include <unistd.h>
#include <atomic>

namespace
{
    std::atomic<int> s_CachedCount(0);
    std::atomic<int> s_OverrideCount(0);
}

namespace systeminfo
{
    int GetProcessorCount()
    {
        int overrideCount = s_OverrideCount.load(std::memory_order_relaxed);
        if (overrideCount > 0)
            return overrideCount;
        int count = s_CachedCount.load(std::memory_order_relaxed);
        if (count > 0)
            return count;
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0x7FFFFFFF ? 0x7FFFFFFF : (int)online;
        // A failed query (-1) is returned but not cached, so the next call asks again. Threads
        // racing here at worst repeat the query.
        if (count > 0)
            s_CachedCount.store(count, std::memory_order_relaxed);
        return count;
    }

    void SetProcessorCountOverride(int count)
    {
        s_OverrideCount.store(count > 0 ? count : 0, std::memory_order_relaxed);
    }
}
