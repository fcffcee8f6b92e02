#include "Runtime/Input/TimeSinceStartup.h"

#include "Runtime/Profiler/TimeHelper.h"

#include <atomic>

namespace
{
    std::atomic<RealTimeClockFunction> gClockOverride { nullptr };

    double RealTimeSinceStartup()
    {
        static const uint64_t start = mach_absolute_time();
        const uint64_t elapsedTicks = mach_absolute_time() - start;
        // The time base may not be read yet (before static initialisation): ticks are
        // nanoseconds here then.
        const uint64_t nanoseconds = GetTimebaseDenominator() != 0 ? TicksToNanoseconds(elapsedTicks) : elapsedTicks;
        return (double)nanoseconds * 1e-9;
    }
}

double GetTimeSinceStartup()
{
    RealTimeClockFunction clock = gClockOverride.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : RealTimeSinceStartup();
}

void SetTimeSinceStartupClockForTests(RealTimeClockFunction clock)
{
    gClockOverride.store(clock, std::memory_order_release);
}
