#include "Runtime/Profiler/TimeHelper.h"

#include "Runtime/Utilities/StaticInitialize.h"

#include <pthread.h>
#include <time.h>

namespace
{
    // Plain globals: read by TicksToNanoseconds without synchronisation, written once at start-up.
    uint32_t gTimebaseNumerator = 0;
    uint32_t gTimebaseDenominator = 0;

    pthread_key_t gProfilerThreadKey;
    bool gProfilerThreadKeyExists = false;

    void ReadTimebase(void*)
    {
        mach_timebase_info_data_t info;
        mach_timebase_info(&info);
        gTimebaseNumerator = info.numer;
        gTimebaseDenominator = info.denom;
    }

    void CreateProfilerThreadKey(void*)
    {
        if (gProfilerThreadKeyExists)
            pthread_key_delete(gProfilerThreadKey);
        gProfilerThreadKeyExists = pthread_key_create(&gProfilerThreadKey, nullptr) == 0;
    }

    void DeleteProfilerThreadKey(void*)
    {
        if (gProfilerThreadKeyExists)
            pthread_key_delete(gProfilerThreadKey);
        gProfilerThreadKeyExists = false;
    }

    StaticInitRegistration gTimebaseInit(&ReadTimebase, nullptr, 0);
    StaticInitRegistration gProfilerThreadKeyInit(&CreateProfilerThreadKey, &DeleteProfilerThreadKey, 0);

    // The key goes at exit even when the engine never shut down.
    struct ProfilerThreadKeyExitCleanup
    {
        ~ProfilerThreadKeyExitCleanup() { DeleteProfilerThreadKey(nullptr); }
    } gProfilerThreadKeyExitCleanup;
}

uint64_t mach_absolute_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

int mach_timebase_info(mach_timebase_info_data_t* info)
{
    info->numer = 1;
    info->denom = 1;
    return 0;
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const uint64_t denominator = gTimebaseDenominator;
    if (denominator == 0)
        return 0;
    return ticks * gTimebaseNumerator / denominator;
}

uint32_t GetTimebaseNumerator()
{
    return gTimebaseNumerator;
}

uint32_t GetTimebaseDenominator()
{
    return gTimebaseDenominator;
}

void SetTimebaseForTests(uint32_t numerator, uint32_t denominator)
{
    gTimebaseNumerator = numerator;
    gTimebaseDenominator = denominator;
}

unsigned int GetProfilerThreadLocalKey()
{
    return (unsigned int)gProfilerThreadKey;
}

bool ProfilerThreadLocalKeyExists()
{
    return gProfilerThreadKeyExists;
}
