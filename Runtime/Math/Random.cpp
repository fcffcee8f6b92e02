/*
 * Owns the shared generator, whose seeding is registered for static initialisation, and maps one
 * generator step onto a signed integer range.
 */
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <ctime>

namespace
{
Rand s_GlobalRandom;

void SeedGlobalRandom(void*)
{
    s_GlobalRandom.SetSeed(static_cast<uint32_t>(std::time(nullptr)));
}

StaticInitRegistration s_GlobalRandomNode(&SeedGlobalRandom, nullptr, 0);
}

Rand& GetGlobalRandom()
{
    return s_GlobalRandom;
}

int32_t RandomRangeInt(Rand& state, int32_t min, int32_t max)
{
    if (min < max)
    {
        // Unsigned arithmetic keeps the span right where max − min would overflow int32_t:
        // −2000000000 to 2000000000 gives 4000000000.
        uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
        uint32_t e = state.Get();
        return static_cast<int32_t>(static_cast<uint32_t>(min) + e % range);
    }
    if (min > max)
    {
        uint32_t range = static_cast<uint32_t>(min) - static_cast<uint32_t>(max);
        uint32_t e = state.Get();
        return static_cast<int32_t>(static_cast<uint32_t>(min) - e % range);
    }
    return min;
}
