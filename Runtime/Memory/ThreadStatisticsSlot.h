#pragma once

#include <atomic>
#include <cstdint>

// Per-thread statistics without a shared counter on the hot path. Each thread owns one slot
// index while it lives (handed back when it ends and reused by a later thread); an allocator
// keeps a table of counters per index that only the owning thread writes, so counting costs
// plain loads and stores. Threads beyond the table share one extra index counted atomically.
namespace threadslots
{
    enum { kSlotCount = 64, kSharedSlot = kSlotCount };

    int AcquireSlot();
    extern thread_local constinit int t_Slot; // -1 until the thread first counts

    inline int CurrentSlot()
    {
        int slot = t_Slot;
        return __builtin_expect(slot >= 0, 1) ? slot : AcquireSlot();
    }

    // Counts that only grow, kept by each thread in its own thread-local words (one plain add
    // each) and summed over the threads that hold a slot plus those that ended. A thread in the
    // shared index is not in the sum: its counts go to the caller's shared counters instead.
    enum { kCumulativeCount = 2 };
    struct Cumulative
    {
        std::atomic<uint64_t> value[kCumulativeCount];
    };
    extern thread_local constinit Cumulative t_Cumulative;
    inline void Bump(int which)
    {
        std::atomic<uint64_t>& word = t_Cumulative.value[which];
        word.store(word.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Ended threads' counts plus every slot-holding thread's current count.
    uint64_t SumCumulative(int which);

    // Adds to a counter of the calling thread's slot.
    __attribute__((always_inline)) inline void Add(std::atomic<int64_t>& counter, int64_t delta, bool shared)
    {
        if (__builtin_expect(!shared, 1))
            counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        else
            counter.fetch_add(delta, std::memory_order_relaxed);
    }
}
