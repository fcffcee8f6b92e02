#include "Runtime/Memory/ThreadStatisticsSlot.h"

#include "Runtime/Threading/ThreadExitKey.h"

#include <mutex>

namespace threadslots
{
    thread_local constinit int t_Slot = -1;
    thread_local constinit Cumulative t_Cumulative = {};

    namespace
    {
        // Constant-initialised, so threads counting during static initialisation are served.
        std::mutex s_Mutex;
        bool s_InUse[kSlotCount];
        // The cumulative counts of the thread holding each slot, and those of ended threads.
        Cumulative* s_SlotCumulative[kSlotCount];
        uint64_t s_EndedCumulative[kCumulativeCount];

        // Hands the slot back when the thread ends, after its thread_local destructors. Later
        // counts on this thread (other threads' exit functions) go to the shared slot.
        void ReleaseSlotAtThreadExit()
        {
            const int slot = t_Slot;
            t_Slot = kSharedSlot;
            if (slot < 0 || slot >= kSlotCount)
                return;
            std::lock_guard<std::mutex> lock(s_Mutex);
            s_InUse[slot] = false;
            for (int i = 0; i < kCumulativeCount; ++i)
                s_EndedCumulative[i] += t_Cumulative.value[i].load(std::memory_order_relaxed);
            s_SlotCumulative[slot] = nullptr;
        }
    }

    int AcquireSlot()
    {
        int slot = kSharedSlot;
        static ThreadExitKey s_ExitKey(&ReleaseSlotAtThreadExit);
        // A thread whose slot could not be handed back at its end counts in the shared slot.
        if (s_ExitKey.Arm())
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            for (int i = 0; i < kSlotCount; ++i)
            {
                if (!s_InUse[i])
                {
                    s_InUse[i] = true;
                    s_SlotCumulative[i] = &t_Cumulative;
                    slot = i;
                    break;
                }
            }
        }
        t_Slot = slot;
        return slot;
    }

    uint64_t SumCumulative(int which)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        uint64_t total = s_EndedCumulative[which];
        for (Cumulative* counts : s_SlotCumulative)
        {
            if (counts != nullptr)
                total += counts->value[which].load(std::memory_order_relaxed);
        }
        return total;
    }
}
