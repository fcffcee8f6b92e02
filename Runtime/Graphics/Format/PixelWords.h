#pragma once

// Little-endian loads and stores of pixel words and components, and the widening of narrow
// channels to 8 bits by repeating their bits from the top, shared by the conversion kernels and
// the single-pixel accessors.

#include <cstdint>
#include <cstring>

#include "Runtime/Math/Half.h"

namespace pixelwords
{
inline uint16_t Load16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// Component i of a pixel of 32-bit floats or of halves.
inline float LoadF(const uint8_t* p, int i)
{
    float v;
    memcpy(&v, p + 4 * i, 4);
    return v;
}
inline void StoreF(uint8_t* p, int i, float v) { memcpy(p + 4 * i, &v, 4); }
inline float LoadH(const uint8_t* p, int i) { return HalfToFloat(Load16(p + 2 * i)); }
inline void StoreH(uint8_t* p, int i, float v) { Store16(p + 2 * i, FloatToHalf(v)); }

inline uint8_t Widen4(uint32_t v) { return (uint8_t)(v * 17); }
inline uint8_t Widen5(uint32_t v) { return (uint8_t)((v << 3) | (v >> 2)); }
inline uint8_t Widen6(uint32_t v) { return (uint8_t)((v << 2) | (v >> 4)); }
}
