/*
 * Serves the two cloud clocks through atomic function pointers that start at the real time
 * sources, so both reading functions follow whatever SetCloudClocks last stored.
 */
#include "Modules/CloudWebServices/CloudJobScheduler.h"

#include "Runtime/Input/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace ZolvaEngine
{
namespace CloudWebService
{
    namespace
    {
        uint32_t RealCloudSecondsSinceStartup() { return uint32_t(GetTimeSinceStartup()); }
        uint64_t RealCloudSecondsSince1970() { return uint64_t(std::time(nullptr)); }

        std::atomic<uint32_t (*)()> g_CloudStartupClock{&RealCloudSecondsSinceStartup};
        std::atomic<uint64_t (*)()> g_CloudWallClock{&RealCloudSecondsSince1970};
    }

    CloudClocks GetCloudClocks() { return CloudClocks{g_CloudStartupClock.load(), g_CloudWallClock.load()}; }

    void SetCloudClocks(const CloudClocks& clocks)
    {
        // A null member selects the real clock, so the stored pointers are never null and can be
        // called unchecked; passing two nulls resets both.
        g_CloudStartupClock.store(clocks.secondsSinceStartup != nullptr ? clocks.secondsSinceStartup : &RealCloudSecondsSinceStartup);
        g_CloudWallClock.store(clocks.secondsSince1970 != nullptr ? clocks.secondsSince1970 : &RealCloudSecondsSince1970);
    }

    uint32_t CloudSecondsSinceStartup() { return g_CloudStartupClock.load()(); }
    uint64_t CloudSecondsSince1970() { return g_CloudWallClock.load()(); }
}
}
