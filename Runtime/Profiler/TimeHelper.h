#pragma once

// The processor tick counter and its conversion to nanoseconds. Timers across the engine measure
// intervals as differences of mach_absolute_time values and convert them with TicksToNanoseconds.
//
// On this platform the tick counter is the monotonic clock in nanoseconds and the time base is
// 1/1. The time base is read once by a static-initialisation node; before that both its values
// are 0 and every conversion gives 0.

#include <cstdint>

struct mach_timebase_info_data_t
{
    uint32_t numer;
    uint32_t denom;
};

// Ticks of the monotonic clock (nanoseconds here).
uint64_t mach_absolute_time();
// The ratio of nanoseconds to ticks: 1/1 here. Returns 0 (success).
int mach_timebase_info(mach_timebase_info_data_t* info);

// ticks × numerator / denominator in unsigned 64-bit arithmetic (multiplication first); 0 while
// the denominator is 0.
uint64_t TicksToNanoseconds(uint64_t ticks);

// The time base the conversion uses.
uint32_t GetTimebaseNumerator();
uint32_t GetTimebaseDenominator();
// Replaces the time base the conversion uses (tests: 125/3 is a processor tick of 41.67 ns).
void SetTimebaseForTests(uint32_t numerator, uint32_t denominator);

// The thread-local key of the profiler's per-thread data; created by a static-initialisation node
// and deleted at exit. Valid only while KeyExists is true.
unsigned int GetProfilerThreadLocalKey();
bool ProfilerThreadLocalKeyExists();
