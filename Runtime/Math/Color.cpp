/*
 * Converts colours between float and byte channels, between gamma and linear space, and from a
 * temperature to a tint. The active colour space is not stored here but asked for through an
 * installed function pointer.
 */
#include "Runtime/Math/Color.h"

#include <atomic>
#include <cmath>

namespace
{
inline uint8_t ChannelToByte(float v)
{
    // NaN fails both comparisons and ends as 0.
    float c = v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
    return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// Unlike ChannelToByte, this lets NaN through.
inline float Saturate(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

std::atomic<int (*)()> s_ActiveColorSpaceQuery{ nullptr };
}

ColorRGBA ColorRGBAf::ToColorRGBA() const
{
    return ColorRGBA(ChannelToByte(r), ChannelToByte(g), ChannelToByte(b), ChannelToByte(a));
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // t is in thousands of kelvin, from 1 to 40; 6500 K becomes 6.5.
    float t = kelvin < 1000.0f ? 1.0f : (kelvin < 40000.0f ? kelvin : 40000.0f) / 1000.0f;
    float t2 = t * t;

    float r, g, b;
    if (t < 6.57f)
    {
        r = 1.0f;
        g = (414.271f * t - 399.809f + 111.543f * t2) / (164.143f * t + 2779.24f + 84.7356f * t2);
    }
    else
    {
        r = (0.216422f * t + 1.35651f + 0.000633715f * t2) / (0.918711f * t - 3.24223f);
        g = (734.616f * t + 1370.38f + 0.689955f * t2) / (1699.87f * t - 4625.69f);
    }

    if (t > 6.57f)
        b = 1.0f;
    else
        b = (348.963f - 523.53f * t + 183.62f * t2) / (2848.82f - 214.52f * t + 78.8614f * t2);

    // The fits can leave 0..1: at 1500 K blue comes out near -0.009 and is clamped to 0.
    return ColorRGBAf(Saturate(r), Saturate(g), Saturate(b), 1.0f);
}

int GetActiveColorSpace()
{
    // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
    int (*query)() = s_ActiveColorSpaceQuery.load(std::memory_order_acquire);
    return query ? query() : -1;
}

void SetActiveColorSpaceQuery(int (*query)())
{
    s_ActiveColorSpaceQuery.store(query, std::memory_order_release);
}

float GammaToLinearSpace(float x)
{
    // Negative input also takes this linear branch, whereas LinearToGammaSpace returns 0 for it.
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

float LinearToGammaSpace(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}
