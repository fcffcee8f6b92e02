// Per-channel copy and conversion between two vertex layouts.

#include "Runtime/Graphics/Mesh/VertexData.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The conversion code switches on these classes and takes exact sizes from
    // GetVertexFormatSize, so formats that differ just in width share one path. kClassOther marks
    // formats without a conversion; such data can still be copied when both layouts use the same
    // format.
    enum FormatClass { kClassFloat, kClassHalf, kClassUnorm8, kClassSnorm8, kClassInteger, kClassOther };

    FormatClass ClassOf(uint8_t format)
    {
        switch (static_cast<VertexFormat>(format))
        {
            case VertexFormat::Float: return kClassFloat;
            case VertexFormat::Float16: return kClassHalf;
            case VertexFormat::Color:
            case VertexFormat::UNorm8: return kClassUnorm8;
            case VertexFormat::SNorm8: return kClassSnorm8;
            case VertexFormat::UInt8:
            case VertexFormat::SInt8:
            case VertexFormat::UInt16:
            case VertexFormat::SInt16:
            case VertexFormat::UInt32:
            case VertexFormat::SInt32: return kClassInteger;
            default: return kClassOther;
        }
    }

    // Decides between sign and zero extension in ConvertComponent: the byte 0xFF widens to -1 as
    // SInt8 but to 255 as UInt8. It is asked about the source format; the destination's signedness
    // does not matter, because the stored low bits are the same either way.
    bool IsSignedInteger(uint8_t format)
    {
        VertexFormat f = static_cast<VertexFormat>(format);
        return f == VertexFormat::SInt8 || f == VertexFormat::SInt16 || f == VertexFormat::SInt32;
    }

    // Whether the pair of different formats has a conversion.
    bool IsSupportedPair(uint8_t source, uint8_t destination)
    {
        // Equal formats are handled by the caller before this test, so Float to Float yields false
        // here. Integers convert among themselves but not to or from the float-like classes.
        FormatClass s = ClassOf(source);
        FormatClass d = ClassOf(destination);
        if (s == kClassInteger && d == kClassInteger)
            return true;
        switch (s)
        {
            case kClassFloat: return d == kClassHalf || d == kClassUnorm8 || d == kClassSnorm8;
            case kClassHalf: return d == kClassFloat || d == kClassUnorm8 || d == kClassSnorm8;
            // Color and UNorm8 share a class but do not convert into each other.
            case kClassUnorm8: return d == kClassFloat || d == kClassHalf;
            case kClassSnorm8: return d == kClassFloat || d == kClassHalf;
            default: return false;
        }
    }

    // Binary16 patterns of byte / 255 and signed byte / 127, by the rounding of FloatToHalf.
    struct ByteToHalfTables
    {
        // Both tables are indexed by the raw byte. For snorm the index is reinterpreted as signed:
        // entry 129 is -127 / 127 = -1, and entry 128 is -128 / 127, slightly below -1 because
        // nothing clamps it.
        uint16_t unorm[256];
        uint16_t snorm[256];
        ByteToHalfTables()
        {
            for (int i = 0; i < 256; ++i)
            {
                unorm[i] = FloatToHalf(static_cast<float>(i) / 255.0f);
                snorm[i] = FloatToHalf(static_cast<float>(static_cast<int8_t>(i)) / 127.0f);
            }
        }
    };

    const ByteToHalfTables& GetByteToHalfTables()
    {
        // Built on the first call and shared afterwards; C++ runs the initialization of a
        // function-local static once even when several threads arrive together.
        static const ByteToHalfTables tables;
        return tables;
    }

    const float kOneOver127 = 0.0078740157f;

    // Uses memcpy because p need not be aligned for a float or uint16_t. An SNorm8 byte of -128
    // comes out slightly below -1 and is passed on unclamped. A format outside the four float-like
    // classes reads as 0.
    float ReadAsFloat(uint8_t format, const uint8_t* p)
    {
        switch (ClassOf(format))
        {
            case kClassFloat: { float f; memcpy(&f, p, 4); return f; }
            case kClassHalf: { uint16_t h; memcpy(&h, p, 2); return HalfToFloat(h); }
            case kClassUnorm8: return static_cast<float>(*p) / 255.0f;
            case kClassSnorm8: return static_cast<float>(static_cast<int8_t>(*p)) * kOneOver127;
            default: return 0.0f;
        }
    }

    // Float and half destinations keep values outside the unit range. The byte classes clamp
    // first, since converting a float that does not fit the integer type is undefined in C++.
    void WriteFloatAs(uint8_t format, float value, uint8_t* p)
    {
        switch (ClassOf(format))
        {
            case kClassFloat: memcpy(p, &value, 4); break;
            case kClassHalf: { uint16_t h = FloatToHalf(value); memcpy(p, &h, 2); break; }
            case kClassUnorm8:
            {
                // Adding 0.5 turns the truncating cast into rounding to nearest: 0.5 gives 127.5 +
                // 0.5 = 128, while -0.2 clamps to 0 and 1.7 to 255.
                float c = std::min(std::max(value, 0.0f), 1.0f);
                *p = static_cast<uint8_t>(c * 255.0f + 0.5f);
                break;
            }
            case kClassSnorm8:
            {
                // A bare cast would truncate towards zero, which is wrong for negative values: -1
                // gives -127 + 0.5 = -126.5, which floor takes to -127 and truncation would take
                // to -126. With the clamp the result stays within -127 to 127.
                float c = std::min(std::max(value, -1.0f), 1.0f);
                *p = static_cast<uint8_t>(static_cast<int8_t>(std::floor(c * 127.0f + 0.5f)));
                break;
            }
            default: break;
        }
    }

    // One component of a supported pair of different formats.
    void ConvertComponent(uint8_t sourceFormat, const uint8_t* source, uint8_t destinationFormat, uint8_t* destination)
    {
        // Expects a pair that IsSupportedPair accepts. An integer source then implies an integer
        // destination, so testing the source class is enough.
        FormatClass s = ClassOf(sourceFormat);
        FormatClass d = ClassOf(destinationFormat);
        if (s == kClassInteger)
        {
            int sourceSize = GetVertexFormatSize(sourceFormat);
            int64_t value = 0;
            if (sourceSize == 1)
                value = IsSignedInteger(sourceFormat) ? int64_t(int8_t(source[0])) : int64_t(source[0]);
            else if (sourceSize == 2)
            {
                uint16_t v; memcpy(&v, source, 2);
                value = IsSignedInteger(sourceFormat) ? int64_t(int16_t(v)) : int64_t(v);
            }
            else
            {
                uint32_t v; memcpy(&v, source, 4);
                value = IsSignedInteger(sourceFormat) ? int64_t(int32_t(v)) : int64_t(v);
            }
            // Widening to 64 bits first lets one copy serve every pair of sizes. The low bytes are
            // kept, so values wrap instead of saturating: UInt16 300 (0x012C) stored as UInt8
            // becomes 0x2C = 44, and SInt8 -1 stored as UInt16 becomes 0xFFFF.
            uint64_t bits = static_cast<uint64_t>(value);
            uint8_t bytes[8];
            memcpy(bytes, &bits, 8); // little-endian: the low bytes come first
            memcpy(destination, bytes, GetVertexFormatSize(destinationFormat));
            return;
        }
        // Bytes going to half are looked up, so the division and the rounding are done once per
        // byte value instead of once per vertex component.
        if (d == kClassHalf && s == kClassUnorm8)
        {
            uint16_t h = GetByteToHalfTables().unorm[*source];
            memcpy(destination, &h, 2);
            return;
        }
        if (d == kClassHalf && s == kClassSnorm8)
        {
            uint16_t h = GetByteToHalfTables().snorm[*source];
            memcpy(destination, &h, 2);
            return;
        }
        WriteFloatAs(destinationFormat, ReadAsFloat(sourceFormat, source), destination);
    }

    // Weights stored as bytes should sum to 255; rounding can leave them a little off.
    void FixUpByteWeights(uint8_t* weights, int count)
    {
        // Corrects a sum that is off by less than count, by at most one unit per weight: with four
        // weights, 252 to 254 is raised and 256 to 258 lowered. Sums further away, such as that of
        // four zeros, are left alone. Zero weights are skipped so that an unused influence does
        // not become active.
        int sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k];
        if (sum > 255 - count && sum < 255)
        {
            // {85, 85, 84, 0} sums to 254 and becomes {86, 85, 84, 0}. There is one pass, so {252,
            // 0, 0, 0} stops at 253. The increment cannot overflow, because a weight of 255 would
            // already bring the sum to 255.
            for (int k = 0; k < count && sum < 255; ++k)
            {
                if (weights[k] != 0)
                {
                    ++weights[k];
                    ++sum;
                }
            }
        }
        else if (sum > 255 && sum < 255 + count)
        {
            // Lowering runs from the last weight backwards: {128, 128, 0, 0} becomes {128, 127, 0,
            // 0}.
            for (int k = count - 1; k >= 0 && sum != 255; --k)
            {
                if (weights[k] != 0)
                {
                    --weights[k];
                    --sum;
                }
            }
        }
    }
}

// Handles one channel at a time, stepping through each buffer by the stride of its own stream.
// Source and destination ranges must not overlap, because the copies use memcpy. Channels outside
// channelMask keep their destination bytes.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t channelMask,
                           const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels, const uint8_t* sourceBuffer,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels, uint8_t* destinationBuffer)
{
    if (vertexCount == 0 || sourceBuffer == nullptr || destinationBuffer == nullptr)
        return;
    const int kWeightChannel = ChannelIndex(ShaderChannel::BlendWeight);
    // The shift ends the loop once no requested channel is left: mask 0x5 visits c = 0 to 2.
    for (int c = 0; c < kShaderChannelCount && (channelMask >> c) != 0; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& src = sourceChannels[c];
        const ChannelInfo& dst = destinationChannels[c];
        // The stream checks guard the array lookups below. A source of dimension 0 is let through:
        // with equal formats it fills the destination channel with zeros.
        if (!dst.IsValid() || dst.stream >= kMaxVertexStreams || src.stream >= kMaxVertexStreams)
            continue;
        const int srcDim = src.GetDimension();
        const int dstDim = dst.GetDimension();
        const int srcComponent = GetVertexFormatSize(src.format);
        const int dstComponent = GetVertexFormatSize(dst.format);
        const int srcBytes = srcComponent * srcDim;
        const int dstBytes = dstComponent * dstDim;
        const uint8_t* s = sourceBuffer + sourceStreams[src.stream].offset + src.offset;
        uint8_t* d = destinationBuffer + destinationStreams[dst.stream].offset + dst.offset;
        const uint32_t sStep = sourceStreams[src.stream].stride;
        const uint32_t dStep = destinationStreams[dst.stream].stride;

        if (src.format == dst.format)
        {
            const int copy = std::min(srcBytes, dstBytes);
            // Holds for Float3 to Float4 (12 and 16 bytes), where the fourth word is written as 0.
            // Three UNorm8 components are 3 bytes and take the other loop, so neighbouring data is
            // not overwritten by a whole word.
            if (copy % 4 == 0 && dstBytes % 4 == 0)
            {
                // Whole 32-bit words: fixed-size moves the compiler keeps in registers.
                for (uint32_t v = 0; v < vertexCount; ++v, s += sStep, d += dStep)
                {
                    for (int k = 0; k < dstBytes; k += 4)
                    {
                        uint32_t word = 0;
                        if (k < copy)
                            memcpy(&word, s + k, 4);
                        memcpy(d + k, &word, 4);
                    }
                }
            }
            else
            {
                for (uint32_t v = 0; v < vertexCount; ++v, s += sStep, d += dStep)
                {
                    memcpy(d, s, copy);
                    memset(d + copy, 0, dstBytes - copy);
                }
            }
        }
        else if (srcDim != 0 && src.format == FormatByte(VertexFormat::Float) && dst.format == FormatByte(VertexFormat::Float16))
        {
            // The common compression of positions and texture coordinates: one table lookup per
            // component, without the per-component format dispatch.
            const int n = std::min(srcDim, dstDim);
            // 0x3C00 is 1.0 in binary16. A Float3 position widened to four halves therefore gets w
            // = 1, while a two-component texture coordinate gets 0 in both added components.
            const uint16_t fill = c == ChannelIndex(ShaderChannel::Position) ? 0x3C00 : 0;
            for (uint32_t v = 0; v < vertexCount; ++v, s += sStep, d += dStep)
            {
                for (int k = 0; k < dstDim; ++k)
                {
                    uint16_t h = k == 3 ? fill : 0;
                    if (k < n)
                    {
                        float f;
                        memcpy(&f, s + 4 * k, 4);
                        h = FloatToHalf(f);
                    }
                    memcpy(d + 2 * k, &h, 2);
                }
            }
        }
        else if (srcDim != 0 && IsSupportedPair(src.format, dst.format))
        {
            const int n = std::min(srcDim, dstDim);
            // In a supported pair an integer destination comes from an integer source, and its
            // added components stay 0 even for a position.
            const bool floatLike = ClassOf(dst.format) != kClassInteger;
            // The fourth component of a widened position is 1, of anything else 0.
            uint8_t fill[4] = { 0, 0, 0, 0 };
            // Encoded once in the destination format, for example 255 for UNorm8 or 127 for
            // SNorm8. Four bytes are enough, since Float is the widest float-like component.
            if (floatLike && c == ChannelIndex(ShaderChannel::Position))
                WriteFloatAs(dst.format, 1.0f, fill);
            for (uint32_t v = 0; v < vertexCount; ++v, s += sStep, d += dStep)
            {
                for (int k = 0; k < n; ++k)
                    ConvertComponent(src.format, s + k * srcComponent, dst.format, d + k * dstComponent);
                for (int k = n; k < dstDim; ++k)
                {
                    if (floatLike && k == 3)
                        memcpy(d + k * dstComponent, fill, dstComponent);
                    else
                        memset(d + k * dstComponent, 0, dstComponent);
                }
            }
        }
        else
        {
            ErrorStringFormat("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", src.format, dst.format,
                              srcDim, dstDim);
        }

        if (c == kWeightChannel && dst.format == FormatByte(VertexFormat::UNorm8))
        {
            // The loops above have moved d past the last vertex, so the start address is computed
            // again. This runs after a plain copy as well as after a conversion.
            uint8_t* w = destinationBuffer + destinationStreams[dst.stream].offset + dst.offset;
            for (uint32_t v = 0; v < vertexCount; ++v, w += dStep)
                FixUpByteWeights(w, dstDim);
        }
    }
}
