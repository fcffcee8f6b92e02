#pragma once

// Small scalar helpers shared by the math value types. Kept free of <cmath> templates
// beyond what is needed, since nearly every engine file includes the vector headers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr float kPI = 3.1415927f;
inline constexpr float kHalfPI = 1.5707964f;

inline float Abs(float v) { return std::fabs(v); }
inline double Abs(double v) { return std::fabs(v); }

inline float Sqr(float v) { return v * v; }

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline bool CompareApproximately(float a, float b, float epsilon = 0.000001f)
{
    return std::fabs(a - b) <= epsilon;
}

// Bit-level access without breaking aliasing rules.
inline uint32_t FloatAsUInt32(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

inline float UInt32AsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// True for +inf, -inf and NaN: the exponent bits are all ones.
inline bool IsFiniteBits(float f)
{
    return (FloatAsUInt32(f) & 0x7F800000u) != 0x7F800000u;
}

inline bool IsPlusInfinity(float f)
{
    return FloatAsUInt32(f) == 0x7F800000u;
}

inline float CopySignBit(float magnitude, float signSource)
{
    return UInt32AsFloat((FloatAsUInt32(magnitude) & 0x7FFFFFFFu) | (FloatAsUInt32(signSource) & 0x80000000u));
}
