#pragma once

// The engine's real-time clock: seconds since its first reading, measured as the system's uptime
// (wall clock minus the kernel's boot time). The boot time is read again only when 33,001
// microseconds or more have passed since the previous query, so quick successive calls cost one
// wall-clock read. Tests replace the whole clock, or only its two time sources.

#include <cstdint>

typedef double (*RealTimeClockFunction)();

// Seconds since the first call (0.0 on the first call).
double GetTimeSinceStartup();
// Seconds since the kernel booted.
double GetSystemUptime();

// Runs the engine's clock on another time source, such as a headless run's virtual time, which
// moves one frame interval per frame (null restores the real one).
void SetTimeSinceStartupClock(RealTimeClockFunction clock);
// Replaces the clock (null restores the real one).
void SetTimeSinceStartupClockForTests(RealTimeClockFunction clock);

// A point in time as the system gives it: seconds and microseconds (0 to 999,999).
struct SystemTimeValue
{
    int64_t seconds;
    int64_t microseconds;
};
typedef SystemTimeValue (*SystemTimeSource)();

// Replaces the wall clock and the boot-time query behind GetSystemUptime and forgets the previous
// query and boot time (nulls restore the system's).
void SetSystemUptimeSourcesForTests(SystemTimeSource wallClock, SystemTimeSource bootTime);
