#pragma once

#include <cstdint>

// Marsaglia's xorshift128 generator: four 32-bit words, one step per number.
class Rand
{
public:
    uint32_t x, y, z, w;

    Rand() : x(0), y(0), z(0), w(0) {}
    explicit Rand(uint32_t seed) { SetSeed(seed); }

    // x = seed, then each following word is the previous one · 1812433253 + 1 (mod 2^32).
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    // One step; returns the new w.
    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    bool operator==(const Rand& other) const { return x == other.x && y == other.y && z == other.z && w == other.w; }
    bool operator!=(const Rand& other) const { return !(*this == other); }
};

// The one shared state (the GlobalRandom state), seeded from the wall clock in whole seconds
// during static initialisation. Not locked.
Rand& GetGlobalRandom();

// min < max: a value in [min, max); min > max: a value in (max, min]; min = max: min, and the
// state does not advance.
int32_t RandomRangeInt(Rand& state, int32_t min, int32_t max);
