/*
 * Checks float-to-half conversion and the random generator against fixed values and independent
 * references. For halves, PositiveHalfValues lists the finite magnitudes in order and
 * ReferenceHalf searches that list, giving an answer that FloatToHalf must match over a wide
 * sample of floats. For random numbers, known states and seeds are stepped through Get and
 * RandomRangeInt; each draw advances the state, so the order of the calls is part of what is
 * expected.
 */
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace
{
// Values of the positive finite halves, from the half format's definition.
std::vector<double> PositiveHalfValues()
{
    // The index of a value equals its bit pattern and the values ascend. ReferenceHalf needs both:
    // it binary-searches the list and returns the index as the half.
    std::vector<double> values;
    for (int h = 0; h < 0x7C00; ++h)
    {
        int e = h >> 10, m = h & 0x3FF;
        // Exponent 0 holds the denormals, m · 2^-24. Otherwise the leading 1 is implied: 0x3C00
        // has e = 15 and m = 0, which gives 1.0.
        values.push_back(e == 0 ? std::ldexp(double(m), -24) : std::ldexp(1.0 + m / 1024.0, e - 15));
    }
    return values;
}

// Nearest half to a finite float, ties away from zero, 65520 and above infinite.
uint16_t ReferenceHalf(float f, const std::vector<double>& halves)
{
    uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    double a = std::fabs(double(f));
    // 65520 lies midway between 65504, the largest finite half, and 65536, so the tie goes up to
    // infinity.
    if (a >= 65520.0)
        return sign | 0x7C00;
    auto it = std::lower_bound(halves.begin(), halves.end(), a);
    int hi = int(it - halves.begin());
    // Index 0 is found just for a zero input, and returning the sign alone keeps -0 as 0x8000.
    if (hi == 0)
        return sign;
    int lo = hi - 1;
    // Between 65504 and 65520 the search runs off the end, and the result is the last finite half,
    // 0x7BFF.
    if (hi >= int(halves.size()))
        return sign | uint16_t(lo);
    double dl = a - halves[lo], dh = halves[hi] - a;
    // The <= sends ties to the larger magnitude: 2^-25 is equally far from 0 and 2^-24, so it
    // becomes 0x0001.
    return sign | uint16_t(dh <= dl ? hi : lo);
}
}

TEST(Half, GivenValues)
{
    struct Case
    {
        float in;
        uint16_t out;
    };
    const Case cases[] = {
        { 1.0f, 0x3C00 },
        { 65504.0f, 0x7BFF },
        { 65520.0f, 0x7C00 },
        { 65519.0f, 0x7BFF },
        { std::ldexp(1.0f, -24), 0x0001 },
        { std::ldexp(1.0f, -26), 0x0000 },
        { std::ldexp(1.0f, -25), 0x0001 },          // halfway to the smallest denormal: away from zero
        { std::ldexp(1.0f, -15), 0x0200 },
        { std::ldexp(1.0f, -14), 0x0400 },
        { 1.0f + std::ldexp(1.0f, -11), 0x3C01 },    // halfway: away from zero
        { -2.0f, 0xC000 },
        { 0.0f, 0x0000 },
        { -0.0f, 0x8000 },
        { 1e-30f, 0x0000 },
        { std::numeric_limits<float>::denorm_min(), 0x0000 },
        { std::numeric_limits<float>::infinity(), 0x7C00 },
        { -std::numeric_limits<float>::infinity(), 0xFC00 },
        { 1e30f, 0x7C00 },
        { std::numeric_limits<float>::max(), 0x7C00 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, FloatToHalf(c.in)) << c.in;

    // NaNs are checked by bit groups, since the exact payload is not fixed. 0x7F800001 has just
    // its lowest mantissa bit set; dropping 13 bits would leave a zero mantissa, which means
    // infinity.
    for (float nan : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(), UInt32AsFloat(0x7F800001u) })
    {
        uint16_t h = FloatToHalf(nan);
        EXPECT_EQ(0x7C00, h & 0x7C00);
        EXPECT_NE(0, h & 0x3FF);
        EXPECT_NE(0, h & 0x100);
        EXPECT_EQ(std::signbit(nan) ? 0x8000 : 0, h & 0x8000);
        EXPECT_TRUE(std::isnan(HalfToFloat(h)));
    }
}

TEST(Half, TableEntries)
{
    // The index is the float's biased exponent. The low 16 bits hold twice the half pattern: 2^-15
    // is 0x0200 and its entry carries 1024, while infinity, 0x7C00, appears as 0xF800.
    const FloatToHalfTable& table = g_FloatToHalfTable;
    EXPECT_EQ(24u << 16, table.entries[0]);
    EXPECT_EQ((23u << 16) | 1u, table.entries[127 - 25]);
    EXPECT_EQ((13u << 16) | 1024u, table.entries[127 - 15]);
    EXPECT_EQ((12u << 16) | (1u << 11), table.entries[127 - 14]);
    EXPECT_EQ((12u << 16) | (30u << 11), table.entries[127 + 15]);
    EXPECT_EQ((24u << 16) | 0xF800u, table.entries[127 + 16]);
    EXPECT_EQ((12u << 16) | 0xF800u, table.entries[255]);
}

TEST(Half, MatchesNearestRoundingOverSampledFloats)
{
    // One exponent spans 0x800000 patterns, so a step of 0x1003 samples each about 2046 times, and
    // the odd step keeps the low mantissa bits changing.
    const std::vector<double> halves = PositiveHalfValues();
    // Every exponent, several mantissas, both signs; plus every half value and the midpoints
    // between neighbours.
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 0x1003u)
    {
        for (uint32_t sign : { 0u, 0x80000000u })
        {
            float f = UInt32AsFloat(bits | sign);
            ASSERT_EQ(ReferenceHalf(f, halves), FloatToHalf(f)) << std::hex << (bits | sign);
        }
    }
    for (size_t i = 0; i + 1 < halves.size(); ++i)
    {
        float exact = float(halves[i]);
        ASSERT_EQ(uint16_t(i), FloatToHalf(exact)) << i;
        ASSERT_EQ(halves[i], double(HalfToFloat(uint16_t(i)))) << i;
        // Halves have at most 11 significant bits and a midpoint needs one more, so the float is
        // exact and really tests a tie.
        float mid = float((halves[i] + halves[i + 1]) * 0.5);
        ASSERT_EQ(ReferenceHalf(mid, halves), FloatToHalf(mid)) << i;
    }
}

TEST(Random, MarsagliaSequence)
{
    // The sequence published with the xorshift128 generator for its example seed.
    Rand r;
    r.x = 123456789;
    r.y = 362436069;
    r.z = 521288629;
    r.w = 88675123;
    EXPECT_EQ(3701687786u, r.Get());
    EXPECT_EQ(458299110u, r.Get());
    EXPECT_EQ(2500872618u, r.Get());
}

TEST(Random, SeedingIsDeterministic)
{
    Rand a(1000), b(1000), c(1001);
    EXPECT_EQ(1000u, a.x);
    // Each state word is the previous one times the constant plus 1, cut to 32 bits. The 64-bit
    // arithmetic makes that truncation explicit.
    EXPECT_EQ(uint32_t(1000ull * 1812433253ull + 1ull), a.y);
    EXPECT_EQ(uint32_t(uint64_t(a.y) * 1812433253ull + 1ull), a.z);
    EXPECT_EQ(uint32_t(uint64_t(a.z) * 1812433253ull + 1ull), a.w);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        uint32_t va = a.Get();
        EXPECT_EQ(va, b.Get());
        differs |= va != c.Get();
    }
    EXPECT_TRUE(differs);
}

TEST(Random, GlobalStateIsSeededFromTheClockInSeconds)
{
    // The state is copied before the clock is read, so a seed taken in this same second cannot be
    // later than now.
    Rand state = GetGlobalRandom();
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_LE(state.x, now);
    EXPECT_GE(state.x, now - 24 * 3600);
    // Holds only while nothing in the process has drawn from the global generator, because a draw
    // changes the state but a new Rand(state.x) starts from the seed.
    EXPECT_EQ(Rand(state.x), state);
    EXPECT_EQ(&GetGlobalRandom(), &GetGlobalRandom());
}

TEST(Random, RandomRangeInt)
{
    Rand r;
    r.x = 123456789;
    r.y = 362436069;
    r.z = 521288629;
    r.w = 88675123;
    Rand copy = r;
    // An empty range returns its bound without drawing. The unchanged state matters below, where
    // the next call must get the first number of the sequence.
    EXPECT_EQ(5, RandomRangeInt(r, 5, 5));
    EXPECT_EQ(copy, r);
    // 3701687786 mod 10 = 6; 458299110 mod 10 = 0, so 10 − 0 = 10.
    EXPECT_EQ(6, RandomRangeInt(r, 0, 10));
    EXPECT_EQ(10, RandomRangeInt(r, 10, 0));
    // 2500872618 mod 2^32-range: the full signed range.
    EXPECT_EQ(int32_t(2500872618u - 2147483648u), RandomRangeInt(r, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));

    // The first bound is included and the second is not, whichever is larger: (0, 10) gives 0..9
    // and (10, 0) gives 1..10, hence the w - 1 index. The fixed seed makes the coverage check
    // repeatable.
    Rand g(42);
    bool seenUp[10] = {}, seenDown[10] = {};
    for (int i = 0; i < 2000; ++i)
    {
        int v = RandomRangeInt(g, 0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 9);
        seenUp[v] = true;
        int w = RandomRangeInt(g, 10, 0);
        ASSERT_GE(w, 1);
        ASSERT_LE(w, 10);
        seenDown[w - 1] = true;
        int n = RandomRangeInt(g, -5, -2);
        ASSERT_GE(n, -5);
        ASSERT_LE(n, -3);
    }
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(seenUp[i]) << i;
        EXPECT_TRUE(seenDown[i]) << i + 1;
    }
}
