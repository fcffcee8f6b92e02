/*
 * Computes the light that reaches a point and packs colours into 32-bit texels.
 * ComputeIncidentLight adds the lights to the environment and weights spot and point lights
 * through EvaluateFalloff, which reads a table laid out on the distances in kFalloffDistances;
 * GetDefaultFalloffTable fills such a table. The encoders then take a finished colour. No state is
 * kept between calls, so threads may run these functions side by side as long as they write to
 * different memory.
 */
#include "Platform/Enlighten/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
    const float kFalloffDistances[kFalloffEntries] = {
        1.0f, 0.84f, 0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f, 0.2857143f,
        0.25f, 0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f, 0.1048285f, 0.0714286f, 0.0f};

    void GetDefaultFalloffTable(float table[kFalloffEntries])
    {
        for (int i = 0; i < kFalloffEntries; ++i)
        {
            // x is the squared distance. From 0.64 on (distance 0.8) the curve is also faded
            // linearly towards zero at the range: at 0.84, x is 0.7056 and 0.0537 times 0.818
            // gives about 0.044.
            const float x = kFalloffDistances[i] * kFalloffDistances[i];
            float f = 1.0f / (25.0f * x + 1.0f);
            if (x > 1.0f)
                f = 0.0f;
            else if (x >= 0.64f)
                f *= 1.0f - (x - 0.64f) / 0.36f;
            table[i] = f;
        }
    }

    float EvaluateFalloff(const float table[kFalloffEntries], float t)
    {
        // Written as a negated comparison so that a NaN distance gives 0 too.
        if (!(t < 1.0f))
            return 0.0f;
        if (t <= 0.0f)
            return table[kFalloffEntries - 1];
        // Distances fall with the index: find the pair that brackets t.
        for (int i = 0; i + 1 < kFalloffEntries; ++i)
        {
            const float far = kFalloffDistances[i];
            const float near = kFalloffDistances[i + 1];
            if (t <= far && t >= near)
            {
                // s runs from 0 at the far end to 1 at the near end: t = 0.92 lies midway between
                // 1 and 0.84, so it averages entries 0 and 1.
                const float s = (far - t) / (far - near);
                return table[i] + (table[i + 1] - table[i]) * s;
            }
        }
        return 0.0f;
    }

    void ComputeIncidentLight(const float position[3], const float* normal, const float environment[3],
        const SolverLight* lights, size_t lightCount, const float falloff[kFalloffEntries], float out[3])
    {
        float sum[3] = {environment[0], environment[1], environment[2]};
        for (size_t i = 0; i < lightCount; ++i)
        {
            const SolverLight& light = lights[i];
            float toLight[3];
            float weight = 1.0f;
            if (light.type == kSolverLightDirectional)
            {
                toLight[0] = -light.direction[0];
                toLight[1] = -light.direction[1];
                toLight[2] = -light.direction[2];
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                    toLight[c] = light.position[c] - position[c];
                const float distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
                // A point exactly on the light has no direction to normalise, and the falloff
                // needs a positive range to divide by, so the light is skipped.
                if (distance <= 0.0f || !(light.range > 0.0f))
                    continue;
                for (int c = 0; c < 3; ++c)
                    toLight[c] /= distance;
                weight = EvaluateFalloff(falloff, distance / light.range);
                if (light.type == kSolverLightSpot)
                {
                    // Hard cone: points outside half the angle get nothing.
                    const float cosine = -(toLight[0] * light.direction[0] + toLight[1] * light.direction[1] + toLight[2] * light.direction[2]);
                    // The test holds for a unit-length light.direction. A full angle of 1 radian
                    // keeps cosines from about 0.878 up.
                    if (cosine < std::cos(light.spotAngle * 0.5f))
                        weight = 0.0f;
                }
            }
            if (normal != nullptr)
                weight *= std::max(0.0f, normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2]);
            for (int c = 0; c < 3; ++c)
                sum[c] += light.colour[c] * weight;
        }
        std::memcpy(out, sum, sizeof(sum));
    }

    uint32_t EncodeRGB9E5(float r, float g, float b)
    {
        const int kBias = 15, kMantissaBits = 9, kMaxExponent = 31;
        const float kMax = (float)((1 << kMantissaBits) - 1) / (float)(1 << kMantissaBits) * (float)(1 << (kMaxExponent - kBias));
        auto clampChannel = [&](float v) { return std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), kMax); };
        const float cr = clampChannel(r), cg = clampChannel(g), cb = clampChannel(b);
        const float maxChannel = std::max(cr, std::max(cg, cb));
        if (maxChannel <= 0.0f)
            return 0;
        // A largest channel of 1 gives exponent 16 and scale 1/256, so its mantissa is 256.
        int exponent = std::max(-kBias - 1, (int)std::floor(std::log2(maxChannel))) + 1 + kBias;
        double scale = std::ldexp(1.0, exponent - kBias - kMantissaBits);
        // Rounding can reach 512, which does not fit nine bits: 0.9995 gives 512 at exponent 15,
        // so exponent 16 is used and 256 is stored.
        if ((int)std::floor(maxChannel / scale + 0.5) == (1 << kMantissaBits))
        {
            ++exponent;
            scale *= 2.0;
        }
        if (exponent < 0)
            return 0;
        const uint32_t rm = (uint32_t)std::floor(cr / scale + 0.5);
        const uint32_t gm = (uint32_t)std::floor(cg / scale + 0.5);
        const uint32_t bm = (uint32_t)std::floor(cb / scale + 0.5);
        return rm | (gm << 9) | (bm << 18) | ((uint32_t)exponent << 27);
    }

    void DecodeRGB9E5(uint32_t packed, float& r, float& g, float& b)
    {
        const double scale = std::ldexp(1.0, (int)(packed >> 27) - 15 - 9);
        r = (float)((packed & 511u) * scale);
        g = (float)(((packed >> 9) & 511u) * scale);
        b = (float)(((packed >> 18) & 511u) * scale);
    }

    uint32_t EncodeRGBM(float r, float g, float b)
    {
        auto channel = [](float v) { return std::isnan(v) ? 0.0f : std::min(std::max(v / kRGBMRange, 0.0f), 1.0f); };
        const float cr = channel(r), cg = channel(g), cb = channel(b);
        // The small floor avoids dividing by zero for black, which is stored with M = 1.
        float m = std::max(cr, std::max(cg, std::max(cb, 1e-6f)));
        // M is rounded up to a whole byte so that no channel exceeds 1 after the division: 1.5
        // becomes 0.3, M 77/255 and the channel byte 253.
        m = std::ceil(m * 255.0f) / 255.0f;
        auto toByte = [](float v) { return (uint32_t)std::min(255.0f, std::floor(v * 255.0f + 0.5f)); };
        return toByte(cr / m) | (toByte(cg / m) << 8) | (toByte(cb / m) << 16) | (toByte(m) << 24);
    }
}
