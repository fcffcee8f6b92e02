#pragma once

#include "Runtime/Math/FloatConversion.h"

#include <cstdint>

// One entry per biased float exponent: bits 0..15 hold twice the half base pattern for that
// exponent, bits 16..23 the right shift that takes the float mantissa to the half mantissa plus
// one rounding bit. Filled once by the math module's static-initialisation node.
struct FloatToHalfTable
{
    uint32_t entries[256];

    void Initialize();
};

extern FloatToHalfTable g_FloatToHalfTable;

// Nearest half, ties away from zero; values below 2^-25 become zero, from 65520 up infinity;
// NaN stays NaN with a mantissa bit set.
inline uint16_t FloatToHalf(float f)
{
    uint32_t bits = FloatAsUInt32(f);
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    uint32_t entry = g_FloatToHalfTable.entries[exponent];
    uint32_t h2 = (entry & 0xFFFFu) | (mantissa >> ((entry >> 16) & 0xFFu));
    if (exponent == 255 && mantissa != 0)
        return static_cast<uint16_t>(sign | ((h2 >> 1) & 0x7FFFu) | 0x100u);
    return static_cast<uint16_t>(sign | ((h2 + 1) >> 1));
}

// Exact widening of a half to a float (denormals, infinities and NaN kept).
float HalfToFloat(uint16_t h);
