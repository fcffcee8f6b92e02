#include "Runtime/Input/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace
{
    const int64_t kMicrosecondsPerSecond = 1000000;
    // How long a boot-time reading is trusted: the boot time moves when the wall clock is set.
    const int64_t kBootTimeRefreshMicroseconds = 33001;

    std::atomic<RealTimeClockFunction> gClockOverride { nullptr };
    std::atomic<SystemTimeSource> gWallClockSource { nullptr };
    std::atomic<SystemTimeSource> gBootTimeSource { nullptr };

    // Each value is kept as one 64-bit count of microseconds so no caller sees half of an update.
    std::atomic<int64_t> gLastCall { 0 };
    std::atomic<int64_t> gBootTime { 0 };
    std::atomic<double> gStartTime { 0.0 };

    SystemTimeValue FromTimespec(const timespec& value)
    {
        return SystemTimeValue { (int64_t)value.tv_sec, (int64_t)(value.tv_nsec / 1000) };
    }

    SystemTimeValue SystemWallClock()
    {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        return FromTimespec(now);
    }

    // The kernel's boot time on the wall clock: now minus the time since boot (suspend included).
    SystemTimeValue SystemBootTime()
    {
        timespec wall, sinceBoot;
        clock_gettime(CLOCK_REALTIME, &wall);
        clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
        int64_t nanoseconds = ((int64_t)wall.tv_sec - sinceBoot.tv_sec) * 1000000000 + ((int64_t)wall.tv_nsec - sinceBoot.tv_nsec);
        return SystemTimeValue { nanoseconds / 1000000000, (nanoseconds % 1000000000) / 1000 };
    }

    int64_t ToMicroseconds(const SystemTimeValue& value) { return value.seconds * kMicrosecondsPerSecond + value.microseconds; }

    SystemTimeValue ReadSource(const std::atomic<SystemTimeSource>& source, SystemTimeValue (*fallback)())
    {
        SystemTimeSource function = source.load(std::memory_order_acquire);
        return function != nullptr ? function() : fallback();
    }
}

double GetSystemUptime()
{
    const SystemTimeValue wall = ReadSource(gWallClockSource, &SystemWallClock);
    const int64_t now = ToMicroseconds(wall);
    const int64_t elapsed = now - gLastCall.load(std::memory_order_relaxed);
    // A wall clock set back gives a negative difference: the boot time moved too, so it is read
    // again rather than trusted.
    int64_t boot = gBootTime.load(std::memory_order_relaxed);
    if (elapsed >= kBootTimeRefreshMicroseconds || elapsed < 0)
    {
        boot = ToMicroseconds(ReadSource(gBootTimeSource, &SystemBootTime));
        gBootTime.store(boot, std::memory_order_relaxed);
    }
    gLastCall.store(now, std::memory_order_relaxed);

    const int64_t bootSeconds = boot / kMicrosecondsPerSecond;
    const int64_t bootMicroseconds = boot % kMicrosecondsPerSecond;
    int64_t seconds = wall.seconds - bootSeconds;
    int64_t microseconds = wall.microseconds - bootMicroseconds;
    if (microseconds < 0)
    {
        --seconds;
        microseconds += kMicrosecondsPerSecond;
    }
    return (double)seconds + (double)microseconds * 1e-6;
}

double GetTimeSinceStartup()
{
    RealTimeClockFunction clock = gClockOverride.load(std::memory_order_acquire);
    if (clock != nullptr)
        return clock();
    const double now = GetSystemUptime();
    double start = gStartTime.load(std::memory_order_acquire);
    if (start == 0.0)
    {
        // The first reading fixes the start; a racing first reader keeps the winner's.
        if (gStartTime.compare_exchange_strong(start, now, std::memory_order_acq_rel))
            return 0.0;
    }
    return now - start;
}

void SetTimeSinceStartupClock(RealTimeClockFunction clock)
{
    gClockOverride.store(clock, std::memory_order_release);
}

void SetTimeSinceStartupClockForTests(RealTimeClockFunction clock)
{
    SetTimeSinceStartupClock(clock);
}

void SetSystemUptimeSourcesForTests(SystemTimeSource wallClock, SystemTimeSource bootTime)
{
    gWallClockSource.store(wallClock, std::memory_order_release);
    gBootTimeSource.store(bootTime, std::memory_order_release);
    gLastCall.store(0, std::memory_order_relaxed);
    gBootTime.store(0, std::memory_order_relaxed);
}
