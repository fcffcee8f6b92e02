#pragma once

// The engine's real-time clock: seconds since its first reading, from the processor tick counter.
// Tests replace the clock to step time by hand.

typedef double (*RealTimeClockFunction)();

// Seconds since the first call (0.0 on the first call).
double GetTimeSinceStartup();

// Replaces the clock (null restores the real one).
void SetTimeSinceStartupClockForTests(RealTimeClockFunction clock);
