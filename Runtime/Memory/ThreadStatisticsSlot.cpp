#include "Runtime/Memory/ThreadStatisticsSlot.h"

#include <mutex>

namespace threadslots
{
    thread_local constinit int t_Slot = -1;

    namespace
    {
        // Constant-initialised, so threads counting during static initialisation are served.
        std::mutex s_Mutex;
        bool s_InUse[kSlotCount];

        // Hands the slot back when the thread ends. Later frees on this thread (other
        // thread-local destructors) count in the shared slot.
        struct SlotRelease
        {
            int slot = -1;
            ~SlotRelease()
            {
                t_Slot = kSharedSlot;
                if (slot < 0 || slot >= kSlotCount)
                    return;
                std::lock_guard<std::mutex> lock(s_Mutex);
                s_InUse[slot] = false;
            }
        };
        thread_local SlotRelease t_Release;
    }

    int AcquireSlot()
    {
        int slot = kSharedSlot;
        {
            std::lock_guard<std::mutex> lock(s_Mutex);
            for (int i = 0; i < kSlotCount; ++i)
            {
                if (!s_InUse[i])
                {
                    s_InUse[i] = true;
                    slot = i;
                    break;
                }
            }
        }
        t_Slot = slot;
        t_Release.slot = slot;
        return slot;
    }
}
