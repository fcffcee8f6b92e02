#pragma once

// The kit's solver: one bounce, deterministic. Each output texel gets
//   emission + albedo * (mean environment radiance + sum of light colour * max(0, N.L) * falloff)
// from the texel positions and normals the baker stores in a system's precompute block. Probes
// get the same sum without albedo and N.L, as their L0 term.

#include <cstddef>
#include <cstdint>

namespace Enlighten
{
    // Output pixel formats of a solution space.
    enum : uint32_t
    {
        kOutputFormatRGB9E5 = 5,   // one u32 per texel, shared exponent
        kOutputFormatRGBM = 6      // four bytes per texel, RGB scaled by M * kRGBMRange
    };
    constexpr float kRGBMRange = 5.0f;

    enum : int32_t
    {
        kSolverLightSpot = 0,
        kSolverLightDirectional = 1,
        kSolverLightPoint = 2
    };

    struct SolverLight
    {
        int32_t type = kSolverLightPoint;
        float colour[3] = {0, 0, 0};
        float position[3] = {0, 0, 0};
        // Direction the light shines in (directional and spot).
        float direction[3] = {0, 0, 1};
        float range = 10.0f;
        // Full cone angle of a spot light, radians.
        float spotAngle = 1.0f;
    };

    // The falloff table: kFalloffEntries values at the normalised distances (distance / range)
    // of kFalloffDistances, which fall from 1 (entry 0) to 0 (entry 15).
    constexpr int kFalloffEntries = 16;
    extern const float kFalloffDistances[kFalloffEntries];
    // The kit's default values: 0 at and past the range, 1 at the light.
    void GetDefaultFalloffTable(float table[kFalloffEntries]);
    // Linear interpolation of the table at normalised distance t; 0 for t >= 1.
    float EvaluateFalloff(const float table[kFalloffEntries], float t);

    // One output texel as the baker stores it: position then normal, six floats.
    struct SurfaceTexel
    {
        float position[3];
        float normal[3];
    };

    // The incident light sum (before albedo) at a point with a normal; a null normal gives the
    // probe form (no N.L).
    void ComputeIncidentLight(const float position[3], const float* normal, const float environment[3],
        const SolverLight* lights, size_t lightCount, const float falloff[kFalloffEntries], float out[3]);

    // Encoders of the two output formats.
    uint32_t EncodeRGB9E5(float r, float g, float b);
    void DecodeRGB9E5(uint32_t packed, float& r, float& g, float& b);
    uint32_t EncodeRGBM(float r, float g, float b);   // bytes R, G, B, M in memory order
}
