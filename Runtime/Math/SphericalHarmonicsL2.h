#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

// Order-2 spherical harmonics of RGB light: 27 floats, channel-major (red 0..8, green 0..8,
// blue 0..8). Within a channel: 0 constant; 1, 2, 3 the y, z, x terms; 4..8 the xy, yz,
// (z² − 1/3), xz and (x² − y²) terms.
struct SphericalHarmonicsL2
{
    enum { kCoeffCount = 9, kChannelCount = 3, kFloatCount = 27 };

    float sh[kFloatCount];

    float& GetCoefficient(int channel, int index) { return sh[channel * kCoeffCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kCoeffCount + index]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbient(const ColorRGBAf& color);
    // direction is used as the caller gives it (expected to be of unit length).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    bool operator==(const SphericalHarmonicsL2& other) const;
    bool operator!=(const SphericalHarmonicsL2& other) const { return !(*this == other); }

    static const float kBasisScale[kCoeffCount];
    static const float kCosineLobe[kCoeffCount];
    static const float kLightNormalization;
};
static_assert(sizeof(SphericalHarmonicsL2) == 27 * 4, "SphericalHarmonicsL2 is copied as 27 raw floats");

enum { kSHShaderVectorCount = 7, kSHFirstBuiltinVector = 67 };

// Shader names of the seven vectors, in order (built-in vector parameters 67 to 73).
extern const char* const kSHShaderVectorNames[kSHShaderVectorCount];
// Six zero vectors followed by (0, 0, 0, 1).
extern const Vector4f kSHDefaultShaderVectors[kSHShaderVectorCount];

// Vectors 0..2: per channel (s3, s1, s2, s0 − s6); 3..5: (s4, s5, 3·s6, s7); 6: the s8 of red,
// green, blue and 1.
void GetShaderConstantsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f outVectors[kSHShaderVectorCount]);

// The vector properties of a shader property sheet, as the sheet exposes them: for each index in
// [begin, end) a name identifier (bit 30 set for a built-in name, whose built-in vector index is
// the low 30 bits) and a descriptor whose low 20 bits are the byte offset of the 16-byte value in
// valueBuffer.
struct ShaderVectorPropertyRange
{
    const int32_t* nameIds;
    const uint32_t* descriptors;
    const uint8_t* valueBuffer;
    int begin;
    int end;
};

// The default vectors, each replaced by the sheet's value for the matching built-in name.
void GetSHConstantOverrides(Vector4f outVectors[kSHShaderVectorCount], const ShaderVectorPropertyRange* sheet = nullptr);
