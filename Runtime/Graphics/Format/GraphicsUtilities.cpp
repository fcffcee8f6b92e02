/*
 * Packs three floats into one shared-exponent word and unpacks it again, both directions agreeing
 * on one exponent offset, and adds stateless helpers that forward property lookups and reset a
 * batch record head.
 */
#include "Runtime/Graphics/Format/GraphicsUtilities.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The largest value the format holds: mantissa 511 at the largest exponent.
constexpr float kMaxRGB9e5 = 65408.0f;

inline float ClampRGB9e5Channel(float c)
{
    // NaN and everything not above 0 become 0.
    return c > 0.0f ? std::min(c, kMaxRGB9e5) : 0.0f;
}
}

uint32_t EncodeRGB9e5(float r, float g, float b)
{
    r = ClampRGB9e5Channel(r);
    g = ClampRGB9e5Channel(g);
    b = ClampRGB9e5Channel(b);
    const float m = std::max({r, g, b});
    // The exponent as stored in the float (floor of log2 for normal values), at least -16.
    const int e = std::max((int)((FloatAsUInt32(m) >> 23) & 0xFF) - 127, -16);
    float d = std::ldexp(1.0f, e - 8);
    uint32_t exponent = (uint32_t)(e + 16);
    // Rounding can carry the largest mantissa to 512, one past 9 bits, so the step doubles: 0.9995
    // gives 511.7, then 256 at exponent 16. The clamped maximum divides to exactly 511, so the
    // exponent never passes 31.
    if (std::floor(m / d + 0.5f) == 512.0f)
    {
        d *= 2.0f;
        exponent = (uint32_t)(e + 17);
    }
    const uint32_t mr = (uint32_t)std::floor(r / d + 0.5f);
    const uint32_t mg = (uint32_t)std::floor(g / d + 0.5f);
    const uint32_t mb = (uint32_t)std::floor(b / d + 0.5f);
    return mr | (mg << 9) | (mb << 18) | (exponent << 27);
}

ColorRGBAf DecodeRGB9e5(uint32_t pixel)
{
    // The encoder stores e + 16 for a step of 2^(e - 8), hence the 24: 1.0 is mantissa 256 at
    // exponent 16 and comes back as 256 / 256.
    const float s = std::ldexp(1.0f, (int)(pixel >> 27) - 24);
    return ColorRGBAf((float)(pixel & 0x1FF) * s, (float)((pixel >> 9) & 0x1FF) * s, (float)((pixel >> 18) & 0x1FF) * s, 1.0f);
}

int FindFloatOffset(const ShaderPropertySheet& sheet, int nameId) { return sheet.GetFloatValueOffset(nameId); }
int FindVectorOffset(const ShaderPropertySheet& sheet, int nameId) { return sheet.GetVectorValueOffset(nameId); }

void InitTransformBatchHead(TransformBatchHead& record, const TransformBatchContext& context)
{
    record.batchData = context.batchData;
    record.index = -1;
    record.next = nullptr;
}
