#pragma once

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/ValueTransferDeclarations.h"

#include <cstdint>

struct ColorRGBA;

// Linear or gamma colour with float channels; nominal range 0..1, not clamped by the type.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    ColorRGBAf& operator+=(const ColorRGBAf& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBAf& operator*=(const ColorRGBAf& c) { r *= c.r; g *= c.g; b *= c.b; a *= c.a; return *this; }
    ColorRGBAf& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }

    // Each channel clamped to [0, 1] (NaN gives 0), scaled by 255 and rounded half up.
    ColorRGBA ToColorRGBA() const;

    ZOLVA_DECLARE_VALUE_TRANSFERS()
};
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is copied as four raw floats");

inline ColorRGBAf operator+(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a); }
inline ColorRGBAf operator-(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
inline ColorRGBAf operator*(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
inline ColorRGBAf operator*(const ColorRGBAf& a, float s) { return ColorRGBAf(a.r * s, a.g * s, a.b * s, a.a * s); }
inline ColorRGBAf operator*(float s, const ColorRGBAf& a) { return ColorRGBAf(a.r * s, a.g * s, a.b * s, a.a * s); }
inline ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Four unsigned bytes r, g, b, a; read as one little-endian 32-bit word r is the low byte.
struct ColorRGBA
{
    uint8_t r, g, b, a;

    ColorRGBA() = default;
    constexpr ColorRGBA(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA = 255) : r(inR), g(inG), b(inB), a(inA) {}
    explicit ColorRGBA(uint32_t word) { SetUInt32(word); }

    uint32_t GetUInt32() const
    {
        return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) << 24);
    }
    void SetUInt32(uint32_t word)
    {
        r = static_cast<uint8_t>(word);
        g = static_cast<uint8_t>(word >> 8);
        b = static_cast<uint8_t>(word >> 16);
        a = static_cast<uint8_t>(word >> 24);
    }

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    bool operator==(const ColorRGBA& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA& c) const { return !(*this == c); }

    // Each byte divided by 255.
    ColorRGBAf ToColorRGBAf() const
    {
        return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    }

    ZOLVA_DECLARE_TYPE_TREE_TRANSFERS()
};
static_assert(sizeof(ColorRGBA) == 4, "ColorRGBA is one 32-bit word");

// Tint of a black body at the given temperature in kelvin (clamped to 1000..40000), alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);

// The player settings' colour space (1 = linear), or -1 while no player settings exist.
int GetActiveColorSpace();
// The player settings install the query for their colour space; null removes it.
void SetActiveColorSpaceQuery(int (*query)());

// One channel between gamma (sRGB) and linear space; values above 1 follow a 2.2 power.
float GammaToLinearSpace(float x);
float LinearToGammaSpace(float x);
