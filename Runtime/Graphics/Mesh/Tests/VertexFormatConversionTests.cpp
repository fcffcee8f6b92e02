// Conversion of single channels between layouts: component conversions, the fill of widened
// channels, unsupported pairs and the byte-weight correction.

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Converts `count` vertices of one channel between two packed single-channel layouts.
    std::vector<uint8_t> ConvertOne(ShaderChannel channel, VertexFormat from, int fromDim, VertexFormat to, int toDim,
                                    const void* source, uint32_t count)
    {
        // The source bytes are copied into a vector with 16 zeroed bytes behind them, so a load
        // wider than the last value stays inside the allocation. The output is sized exactly and
        // filled with 0xCD, which lets a test tell an untouched byte from a converted zero.
        VertexData src;
        src.SetSingleChannel(count, channel, ChannelFormat(from, fromDim));
        VertexData dst;
        dst.SetSingleChannel(count, channel, ChannelFormat(to, toDim));
        std::vector<uint8_t> in(src.GetDataSize() + 16, 0);
        memcpy(in.data(), source, src.GetDataSize());
        std::vector<uint8_t> out(dst.GetDataSize(), 0xCD);
        ConvertVertexChannels(count, ChannelBit(channel), src.GetStreams(), src.GetChannels(), in.data(), dst.GetStreams(), dst.GetChannels(),
                              out.data());
        return out;
    }

    // The index counts elements of T, not bytes: As<uint16_t>(out, 3) reads bytes 6 and 7. Copying
    // with memcpy avoids reading a byte buffer through a pointer of another type or alignment.
    template<typename T>
    T As(const std::vector<uint8_t>& bytes, size_t index)
    {
        T value;
        memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
        return value;
    }
}

TEST(VertexFormatConversion, WidenedPositionGetsWOneOnlyWhenFormatsDiffer)
{
    // These three values are exact in half precision, so the widened floats can be compared with
    // plain equality.
    const uint16_t half[3] = { FloatToHalf(1.5f), FloatToHalf(-2.0f), FloatToHalf(0.25f) };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::Position, VertexFormat::Float16, 3, VertexFormat::Float, 4, half, 1);
    EXPECT_EQ(1.5f, As<float>(out, 0));
    EXPECT_EQ(-2.0f, As<float>(out, 1));
    EXPECT_EQ(0.25f, As<float>(out, 2));
    EXPECT_EQ(1.0f, As<float>(out, 3));

    // Same component format on both sides: the added fourth component is now 0, not the 1 that the
    // half source gets above.
    const float full[3] = { 1, 2, 3 };
    out = ConvertOne(ShaderChannel::Position, VertexFormat::Float, 3, VertexFormat::Float, 4, full, 1);
    EXPECT_EQ(3.0f, As<float>(out, 2));
    EXPECT_EQ(0.0f, As<float>(out, 3));
}

TEST(VertexFormatConversion, FloatColourToBytesGetsAlphaZero)
{
    // One value for each case: 1.0 gives 255, 0.5 gives 127.5 and rounds to 128, and -3.0 is
    // clamped to 0. The source has no fourth component, and the missing alpha becomes 0 rather
    // than opaque.
    const float rgb[3] = { 1.0f, 0.5f, -3.0f };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::Color, VertexFormat::Float, 3, VertexFormat::Color, 4, rgb, 1);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(128, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(0, out[3]);
}

TEST(VertexFormatConversion, ComponentConversionTable)
{
    // The expected bytes pin clamping and the rounding of ties. 0.5 * 127 is 63.5 and gives 64,
    // while -63.5 gives -63, so ties go towards positive infinity and not away from zero. -1.0
    // maps to -127, so -128 is not the image of -1.
    struct Case { VertexFormat from; VertexFormat to; float in; int expectedByte; };
    const Case cases[] = {
        { VertexFormat::Float, VertexFormat::SNorm8, 1.0f, 127 },
        { VertexFormat::Float, VertexFormat::SNorm8, -1.0f, -127 },
        { VertexFormat::Float, VertexFormat::SNorm8, 0.5f, 64 },
        { VertexFormat::Float, VertexFormat::SNorm8, -0.5f, -63 },
        { VertexFormat::Float, VertexFormat::SNorm8, 7.0f, 127 },
        { VertexFormat::Float, VertexFormat::UNorm8, 0.5f, 128 },
        { VertexFormat::Float, VertexFormat::UNorm8, 2.0f, 255 },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out = ConvertOne(ShaderChannel::TexCoord0, c.from, 1, c.to, 1, &c.in, 1);
        // Signed results must be reinterpreted before the comparison: -127 is stored as 0x81 and
        // would otherwise read as 129.
        int value = c.to == VertexFormat::SNorm8 ? int(int8_t(out[0])) : int(out[0]);
        EXPECT_EQ(c.expectedByte, value) << c.in;
    }
    const uint8_t byte = 128;
    EXPECT_FLOAT_EQ(128.0f / 255.0f, As<float>(ConvertOne(ShaderChannel::TexCoord0, VertexFormat::UNorm8, 1, VertexFormat::Float, 1, &byte, 1), 0));
    // 0x80 is -128 as a signed byte. It is scaled like the other values and not clamped, so the
    // result is about -1.0079, slightly below -1.
    const uint8_t minus128 = 0x80;
    EXPECT_FLOAT_EQ(-128.0f * 0.0078740157f,
                    As<float>(ConvertOne(ShaderChannel::TexCoord0, VertexFormat::SNorm8, 1, VertexFormat::Float, 1, &minus128, 1), 0));
    // Bytes to half go through byte / 255 and byte / 127 with the float-to-half rounding.
    const uint8_t b200 = 200;
    EXPECT_EQ(FloatToHalf(200.0f / 255.0f),
              As<uint16_t>(ConvertOne(ShaderChannel::TexCoord0, VertexFormat::Color, 1, VertexFormat::Float16, 1, &b200, 1), 0));
    // -100 is stored as 0x9C. Read as unsigned it would be 156 and give a positive half.
    const uint8_t sneg = uint8_t(int8_t(-100));
    EXPECT_EQ(FloatToHalf(-100.0f / 127.0f),
              As<uint16_t>(ConvertOne(ShaderChannel::TexCoord0, VertexFormat::SNorm8, 1, VertexFormat::Float16, 1, &sneg, 1), 0));
}

TEST(VertexFormatConversion, FloatToHalfRoundingEdges)
{
    // 65504 is the largest finite half. 65520 lies midway between it and 65536 and becomes
    // infinity. 2^-25 is half of the smallest subnormal and is expected to round up to it, where
    // ties-to-even would give zero. Negative zero must keep its sign bit.
    const float values[4] = { 65504.0f, 65520.0f, std::ldexp(1.0f, -25), -0.0f };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::Tangent, VertexFormat::Float, 4, VertexFormat::Float16, 4, values, 1);
    EXPECT_EQ(0x7BFF, As<uint16_t>(out, 0));
    EXPECT_EQ(0x7C00, As<uint16_t>(out, 1));
    EXPECT_EQ(0x0001, As<uint16_t>(out, 2));
    EXPECT_EQ(0x8000, As<uint16_t>(out, 3));
}

TEST(VertexFormatConversion, IntegerConversionsExtendOrCutWithoutSaturating)
{
    // The signedness of the source decides the extension: -2 is sign-extended and then read as
    // unsigned, giving 0xFFFFFFFE.
    const int16_t s16[2] = { -2, 300 };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::BlendIndices, VertexFormat::SInt16, 2, VertexFormat::UInt32, 2, s16, 1);
    EXPECT_EQ(0xFFFFFFFEu, As<uint32_t>(out, 0));
    EXPECT_EQ(300u, As<uint32_t>(out, 1));
    // Narrowing keeps the low byte, so 0x12345678 becomes 0x78; a saturating conversion would give
    // 0xFF.
    const uint32_t u32[2] = { 0x12345678u, 0xFFu };
    out = ConvertOne(ShaderChannel::BlendIndices, VertexFormat::UInt32, 2, VertexFormat::UInt8, 4, u32, 1);
    EXPECT_EQ(0x78, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(0, out[2]); // integer destinations pad with zeros, component 3 included
    EXPECT_EQ(0, out[3]);
    // 0xF0 here and -16 below are the same bits. The unsigned source is zero-extended to 240, the
    // signed one is sign-extended to -16.
    const uint8_t u8 = 0xF0;
    out = ConvertOne(ShaderChannel::BlendIndices, VertexFormat::UInt8, 1, VertexFormat::SInt16, 1, &u8, 1);
    EXPECT_EQ(0xF0, As<int16_t>(out, 0));
    const int8_t s8 = -16;
    out = ConvertOne(ShaderChannel::BlendIndices, VertexFormat::SInt8, 1, VertexFormat::SInt32, 1, &s8, 1);
    EXPECT_EQ(-16, As<int32_t>(out, 0));
}

TEST(VertexFormatConversion, UnsupportedPairLogsAndLeavesTheChannelAlone)
{
    struct Pair { VertexFormat from; VertexFormat to; };
    // Support depends on the exact pair, not on component size: Color to UNorm8 is refused, and so
    // is UInt8 to Float, although UNorm8 to Float converts in the table test above.
    const Pair pairs[] = {
        { VertexFormat::UNorm16, VertexFormat::Float },
        { VertexFormat::Color, VertexFormat::UNorm8 },
        { VertexFormat::UNorm8, VertexFormat::SNorm8 },
        { VertexFormat::SNorm8, VertexFormat::Color },
        { VertexFormat::UInt8, VertexFormat::Float },
        { VertexFormat::Float, VertexFormat::UInt32 },
    };
    for (const Pair& p : pairs)
    {
        LogCapture log;
        // Each source byte is 0x01, so even a plain copy would stand out against the 0xCD fill.
        // Eight bytes cover the widest source used here, two floats.
        const uint32_t zeros[2] = { 0x01010101u, 0x01010101u };
        std::vector<uint8_t> out = ConvertOne(ShaderChannel::TexCoord1, p.from, 2, p.to, 2, zeros, 1);
        char message[128];
        snprintf(message, sizeof(message), "Unsupported conversion of vertex data (format %d to %d, dimensions 2 to 2)", int(p.from), int(p.to));
        log.Expect(kLogTypeError, message);
        for (uint8_t b : out)
            EXPECT_EQ(0xCD, b);
    }
}

TEST(VertexFormatConversion, ByteWeightsAreCorrectedToSumTo255)
{
    // The second case rounds to 128, 128, 1, which is 257. The surplus of 2 is taken as one from
    // the third weight and one from the second, leaving 128, 127, 0. In the third case a lone 0.5
    // becomes 128 and stays there, so the correction does not rescale weights that are far from
    // 255.
    struct Case { float in[4]; uint8_t expected[4]; };
    // 100, 100, 54, 0 sum to 254: the first non-zero weight is raised.
    const Case cases[] = {
        { { 100 / 255.0f, 100 / 255.0f, 54 / 255.0f, 0 }, { 101, 100, 54, 0 } },
        { { 128 / 255.0f, 128 / 255.0f, 1 / 255.0f, 0 }, { 128, 127, 0, 0 } },
        { { 0.5f, 0.0f, 0.0f, 0.0f }, { 128, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out = ConvertOne(ShaderChannel::BlendWeight, VertexFormat::Float, 4, VertexFormat::UNorm8, 4, c.in, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected[k], out[k]) << k;
    }
    // The correction also runs when the formats are equal.
    const uint8_t bytes[4] = { 100, 100, 54, 0 };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::BlendWeight, VertexFormat::UNorm8, 4, VertexFormat::UNorm8, 4, bytes, 1);
    // The input sums to 254, so a plain copy would leave 100 here.
    EXPECT_EQ(101, out[0]);
}

TEST(VertexFormatConversion, ZeroVerticesWritesNothing)
{
    const uint8_t bytes[4] = { 100, 100, 54, 0 };
    std::vector<uint8_t> out = ConvertOne(ShaderChannel::BlendWeight, VertexFormat::UNorm8, 4, VertexFormat::UNorm8, 4, bytes, 0);
    EXPECT_TRUE(out.empty());
    // An empty output vector cannot show a stray write, so the second half passes a real target
    // with count 0. A copy or a weight correction for one vertex would replace the first 9.
    VertexData src;
    src.SetSingleChannel(1, ShaderChannel::BlendWeight, ChannelFormat(VertexFormat::UNorm8, 4));
    uint8_t target[4] = { 9, 9, 9, 9 };
    ConvertVertexChannels(0, ChannelBit(ShaderChannel::BlendWeight), src.GetStreams(), src.GetChannels(), bytes, src.GetStreams(),
                          src.GetChannels(), target);
    EXPECT_EQ(9, target[0]);
}
