/*
 * Checks pixel format conversion against an independent model and against fixed values. The model
 * describes integer formats as bit fields, decodes a pixel to 8-bit A, R, G, B and encodes it
 * again, and its bytes must equal those of the converter. Convert wraps the life of a converter:
 * make it, test that it is complete, run it over a span, free it. Later tests look inside the
 * converter, at which pairs need two steps and how the scratch buffer of a two-step converter is
 * kept between runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Graphics/Format/PixelConversion.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"

namespace
{
using T = TextureFormat;

// A reference for the integer formats written from their layouts: each channel is a bit field
// of the little-endian pixel word (0 bits: absent). Widening repeats the bits from the top,
// narrowing keeps the top bits.
struct RefField
{
    // The shift counts from the lowest bit of the word. Red of RGB565 is {5, 11}, so it fills bits
    // 11 to 15, in the second byte of the pixel.
    int bits, shift;
};
// The fields are listed in the order a, r, g, b for all formats, whatever their order in memory;
// the shifts carry the memory order.
struct RefLayout
{
    T format;
    int bytes;
    RefField a, r, g, b;
};
// Luminance8 has no row, since its byte is a weighted sum of three channels and not a bit field.
// Tests that loop over this table must handle it separately.
const RefLayout kRefLayouts[] = {
    {T::ARGB32, 4, {8, 0}, {8, 8}, {8, 16}, {8, 24}},
    {T::Alpha8, 1, {8, 0}, {0, 0}, {0, 0}, {0, 0}},
    {T::RGB565, 2, {0, 0}, {5, 11}, {6, 5}, {5, 0}},
    {T::RGB24, 3, {0, 0}, {8, 0}, {8, 8}, {8, 16}},
    {T::ARGB1555, 2, {1, 15}, {5, 10}, {5, 5}, {5, 0}},
    {T::ARGB4444, 2, {4, 12}, {4, 8}, {4, 4}, {4, 0}},
    {T::BGR24, 3, {0, 0}, {8, 16}, {8, 8}, {8, 0}},
    {T::ABGR32, 4, {8, 0}, {8, 24}, {8, 16}, {8, 8}},
    {T::RGBA4444, 2, {4, 0}, {4, 12}, {4, 8}, {4, 4}},
    {T::BGRA32, 4, {8, 24}, {8, 16}, {8, 8}, {8, 0}},
    {T::RGBA32, 4, {8, 24}, {8, 0}, {8, 8}, {8, 16}},
    {T::R8, 1, {0, 0}, {8, 0}, {0, 0}, {0, 0}},
    {T::RG16, 2, {0, 0}, {8, 0}, {8, 8}, {0, 0}},
};

// Repeats v until at least 8 bits are filled, then drops the surplus low bits. For 5 bits and v =
// 1 the word becomes 33 with 10 bits filled, and 33 >> 2 = 8. A single set bit gives 255. The
// value of bits must not be 0, or the loop would never end; RefDecode handles absent channels
// before calling.
uint32_t Widen(uint32_t v, int bits)
{
    uint32_t out = 0;
    int filled = 0;
    for (; filled < 8; filled += bits)
        out = (out << bits) | v;
    return out >> (filled - 8);
}

// 8-bit A, R, G, B of a stored pixel; Luminance8 is handled apart.
void RefDecode(const RefLayout& l, const uint8_t* p, uint8_t argb[4])
{
    // Starts at 0 because pixels of 1 to 3 bytes fill just the low part of the word. Copying the
    // bytes this way matches the shifts on a little-endian machine.
    uint32_t word = 0;
    memcpy(&word, p, l.bytes);
    const RefField fields[4] = {l.a, l.r, l.g, l.b};
    for (int i = 0; i < 4; ++i)
    {
        // Missing colour channels: 0 for Alpha8, 255 for R8 and RG16; missing alpha is opaque.
        if (fields[i].bits == 0)
            argb[i] = i > 0 && l.format == T::Alpha8 ? 0 : 255;
        else
            argb[i] = (uint8_t)Widen((word >> fields[i].shift) & ((1u << fields[i].bits) - 1), fields[i].bits);
    }
}

// Channels that the format lacks are dropped. For A, R, G, B of 200, 255, 128, 7 into RGB565, red
// gives 31 << 11 and green 32 << 5, together 0xFC00, stored as 0x00, 0xFC.
void RefEncode(const RefLayout& l, const uint8_t argb[4], uint8_t* p)
{
    const RefField fields[4] = {l.a, l.r, l.g, l.b};
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        if (fields[i].bits != 0)
            word |= (uint32_t)(argb[i] >> (8 - fields[i].bits)) << fields[i].shift;
    memcpy(p, &word, l.bytes);
}

// Each product is cut to an integer before the sum, so rounding the total instead would give other
// results. White gives 76 + 149 + 29 = 254, not 255.
uint8_t RefLuminance(const uint8_t argb[4])
{
    return (uint8_t)((int)(argb[1] * 0.299f) + (int)(argb[2] * 0.587f) + (int)(argb[3] * 0.114f));
}

// Converts count packed pixels and returns exactly their bytes. The 16 spare bytes behind the
// output are cut off before returning, so callers compare pixels alone.
std::vector<uint8_t> Convert(T src, T dst, const std::vector<uint8_t>& pixels, uint64_t count)
{
    std::vector<uint8_t> out(count * GetTextureFormatBlockBytes(dst) + 16, 0xCD);
    PixelConverter c = MakeAnyPixelConverter(src, dst);
    EXPECT_TRUE(IsConverterComplete(c)) << ToInt(src) << " -> " << ToInt(dst);
    PixelSpan span = {};
    span.src = pixels.data();
    span.dst = out.data();
    span.srcBytes = (uint8_t)GetTextureFormatBlockBytes(src);
    span.dstBytes = (uint8_t)GetTextureFormatBlockBytes(dst);
    span.count = count;
    // Tested again because EXPECT_TRUE reports a failure but goes on; an incomplete converter must
    // not be run. It is still freed below.
    if (IsConverterComplete(c))
        RunPixelConverter(c, span);
    FreePixelConverter(c);
    out.resize(count * GetTextureFormatBlockBytes(dst));
    return out;
}

// Converts one RGBA pixel and returns its first two bytes, which are the red channel, so the half
// rounding is tested through the normal conversion path.
uint16_t ToHalf(float f)
{
    std::vector<uint8_t> in(16);
    const float v[4] = {f, 0, 0, 1};
    memcpy(in.data(), v, 16);
    const std::vector<uint8_t> out = Convert(T::RGBAFloat, T::RGBAHalf, in, 1);
    uint16_t h;
    memcpy(&h, out.data(), 2);
    return h;
}
}

TEST(PixelConversion, EveryIntegerPairMatchesTheLayoutReference)
{
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const uint64_t count = 13; // odd, so grouped kernels also run their remainder
    for (const RefLayout& from : kRefLayouts)
    {
        std::vector<uint8_t> pixels(count * from.bytes);
        for (uint8_t& b : pixels)
            b = (uint8_t)rng();
        // Covers all ordered pairs of different formats, including those that have no direct
        // kernel and go through two steps.
        for (const RefLayout& to : kRefLayouts)
        {
            if (from.format == to.format)
                continue;
            const std::vector<uint8_t> got = Convert(from.format, to.format, pixels, count);
            for (uint64_t i = 0; i < count; ++i)
            {
                uint8_t argb[4];
                RefDecode(from, pixels.data() + i * from.bytes, argb);
                uint8_t expected[4] = {};
                RefEncode(to, argb, expected);
                ASSERT_EQ(0, memcmp(expected, got.data() + i * to.bytes, to.bytes)) << ToInt(from.format) << " -> " << ToInt(to.format) << " pixel " << i;
            }
        }
        // Luminance8 both ways.
        const std::vector<uint8_t> lum = Convert(from.format, T::Luminance8, pixels, count);
        for (uint64_t i = 0; i < count; ++i)
        {
            uint8_t argb[4];
            RefDecode(from, pixels.data() + i * from.bytes, argb);
            ASSERT_EQ(RefLuminance(argb), lum[i]) << ToInt(from.format) << " pixel " << i;
        }
        // The luminance bytes just made are the input for the way back: each becomes an opaque
        // grey with equal R, G and B, then is narrowed to the target layout.
        const std::vector<uint8_t> back = Convert(T::Luminance8, from.format, lum, count);
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint8_t argb[4] = {255, lum[i], lum[i], lum[i]};
            uint8_t expected[4] = {};
            RefEncode(from, argb, expected);
            ASSERT_EQ(0, memcmp(expected, back.data() + i * from.bytes, from.bytes)) << "luminance -> " << ToInt(from.format);
        }
    }
}

TEST(PixelConversion, IntegerCases)
{
    struct Case
    {
        T src;
        std::vector<uint8_t> in;
        T dst;
        std::vector<uint8_t> out;
    };
    // Bytes are in memory order. The RGB565 input 0x41, 0x08 is the word 0x0841 with fields 1, 2
    // and 1, each of which widens to 8. The ARGB4444 input 0x05, 0x8F is 0x8F05: blue 5 widens to
    // 85, and 85 >> 3 = 10 gives the low byte 0x0A.
    const Case cases[] = {
        {T::RGB565, {0xFF, 0xFF}, T::ARGB32, {255, 255, 255, 255}},
        {T::RGB565, {0x41, 0x08}, T::ARGB32, {255, 8, 8, 8}},
        {T::ARGB32, {200, 255, 128, 7}, T::RGB565, {0x00, 0xFC}},
        {T::ARGB32, {200, 255, 128, 7}, T::ARGB4444, {0x80, 0xCF}},
        {T::ARGB32, {200, 255, 128, 7}, T::ARGB1555, {0x00, 0xFE}},
        {T::ARGB32, {200, 255, 128, 7}, T::Luminance8, {151}},
        {T::ARGB4444, {0x05, 0x8F}, T::RGB565, {0x0A, 0xF8}},
        {T::R8, {0x80}, T::ARGB32, {255, 128, 255, 255}},
        {T::Alpha8, {0x80}, T::ARGB32, {128, 0, 0, 0}},
        {T::Alpha8, {0x01, 0xFF, 0x00}, T::ARGB32, {1, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
        {T::ARGB32, {1, 2, 3, 4, 250, 251, 252, 253}, T::RGBA32, {2, 3, 4, 1, 251, 252, 253, 250}},
        {T::RG16, {1, 2}, T::ARGB32, {255, 1, 2, 255}},
        {T::RGBA32, {1, 2, 3, 4}, T::ARGB32, {4, 1, 2, 3}},
        {T::BGRA32, {1, 2, 3, 4}, T::ABGR32, {4, 1, 2, 3}},
        {T::ARGB32, {1, 2, 3, 4}, T::BGRA32, {4, 3, 2, 1}},
        // Five RGB24 pixels: four in one step, one alone.
        {T::RGB24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, T::ARGB32, {255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15}},
    };
    for (const Case& c : cases)
    {
        // The count follows from the input size, so the input of a case must hold whole pixels.
        const uint64_t count = c.in.size() / GetTextureFormatBlockBytes(c.src);
        EXPECT_EQ(c.out, Convert(c.src, c.dst, c.in, count)) << ToInt(c.src) << " -> " << ToInt(c.dst);
    }
    // A count of 0 writes nothing.
    EXPECT_EQ(std::vector<uint8_t>(), Convert(T::RGB24, T::ARGB32, {1, 2, 3}, 0));
}

TEST(PixelConversion, FloatToARGB32ClampsAndRounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[9] = {-0.5f, 1.5f, nan, 0.5f, 0.0f, 1.0f, 0.25f, 0.75f, 0.9999f};
    std::vector<uint8_t> in(sizeof(values));
    memcpy(in.data(), values, sizeof(values));
    // Nine pixels: eight through the group kernel, one alone; all with the same layout.
    const std::vector<uint8_t> out = Convert(T::RFloat, T::ARGB32, in, 9);
    // Values are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
    // 128, 0.25 gives 63.75 and so 64, 0.75 gives 191.25 and so 191. NaN becomes 0.
    const uint8_t red[9] = {0, 255, 0, 128, 0, 255, 64, 191, 255};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(255, out[i * 4 + 0]) << i;
        EXPECT_EQ(red[i], out[i * 4 + 1]) << i;
        EXPECT_EQ(255, out[i * 4 + 2]) << i;
        EXPECT_EQ(255, out[i * 4 + 3]) << i;
    }
    // ARGB32 to floats divides by 255; ARGBFloat keeps alpha first.
    const std::vector<uint8_t> f = Convert(T::ARGB32, T::ARGBFloat, {51, 255, 0, 102}, 1);
    float argb[4];
    memcpy(argb, f.data(), 16);
    EXPECT_FLOAT_EQ(0.2f, argb[0]);
    EXPECT_FLOAT_EQ(1.0f, argb[1]);
    EXPECT_FLOAT_EQ(0.0f, argb[2]);
    EXPECT_FLOAT_EQ(0.4f, argb[3]);
}

// 65504 is the largest finite half, and 65520 lies midway to the next step, so it becomes infinity
// while 65519 does not. 1 + 2^-11 is midway between two halves; rounding ties to even would keep
// 0x3C00, but 0x3C01 is expected. 2^-25 is half the smallest subnormal and rounds up to it, while
// 2^-26 falls to 0.
TEST(PixelConversion, HalfRoundsTiesAwayFromZero)
{
    const struct
    {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00}, {1.0f + std::ldexp(1.0f, -11), 0x3C01},
        {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(1.0f, -26), 0x0000}, {-2.0f, 0xC000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, ToHalf(c.in)) << c.in;
    const uint16_t nan = ToHalf(std::numeric_limits<float>::quiet_NaN());
    // All exponent bits set with a nonzero mantissa means NaN; a zero mantissa would be infinity.
    // The exact mantissa is left open.
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x3FF);
}

TEST(PixelConversion, FloatChannelsMissingReadOne)
{
    const uint16_t half = 0x3800; // 0.5
    std::vector<uint8_t> in(2);
    memcpy(in.data(), &half, 2);
    const std::vector<uint8_t> out = Convert(T::RHalf, T::RGBAFloat, in, 1);
    float rgba[4];
    memcpy(rgba, out.data(), 16);
    EXPECT_EQ(0.5f, rgba[0]);
    EXPECT_EQ(1.0f, rgba[1]);
    EXPECT_EQ(1.0f, rgba[2]);
    EXPECT_EQ(1.0f, rgba[3]);

    // The halves 1, 2, 3 and 4. Narrowing to one channel must keep the first, 0x3C00, stored low
    // byte first.
    const uint16_t four[4] = {0x3C00, 0x4000, 0x4200, 0x4400};
    std::vector<uint8_t> in4(8);
    memcpy(in4.data(), four, 8);
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0x3C}), Convert(T::RGBAHalf, T::RHalf, in4, 1));
    // RGFloat into ARGBFloat: alpha first, missing B and A read 1.
    const float rg[2] = {0.25f, 0.5f};
    std::vector<uint8_t> inRg(8);
    memcpy(inRg.data(), rg, 8);
    const std::vector<uint8_t> argbOut = Convert(T::RGFloat, T::ARGBFloat, inRg, 1);
    float argb[4];
    memcpy(argb, argbOut.data(), 16);
    EXPECT_EQ(1.0f, argb[0]);
    EXPECT_EQ(0.25f, argb[1]);
    EXPECT_EQ(0.5f, argb[2]);
    EXPECT_EQ(1.0f, argb[3]);
}

TEST(PixelConversion, KernelTablesHoldTheirPairs)
{
    // The integer table's 45 pairs convert in one step; every other pair of listed formats in two.
    const std::vector<std::pair<T, std::vector<T>>> direct = {
        {T::ARGB32, {T::Luminance8, T::Alpha8, T::RGB565, T::RGB24, T::ARGB1555, T::ARGB4444, T::BGR24, T::ABGR32, T::RGBA4444, T::BGRA32, T::RGBA32, T::R8, T::RG16}},
        {T::Luminance8, {T::ARGB32, T::RGB565, T::RGB24, T::ARGB4444}},
        {T::Alpha8, {T::ARGB32}},
        {T::RGB565, {T::ARGB32, T::Luminance8, T::RGB24, T::ARGB4444, T::BGR24}},
        {T::RGB24, {T::ARGB32, T::Luminance8, T::RGB565, T::ARGB4444}},
        {T::ARGB1555, {T::ARGB32, T::RGBA32}},
        {T::ARGB4444, {T::ARGB32, T::Luminance8, T::RGB565, T::RGB24, T::ABGR32}},
        {T::BGR24, {T::ARGB32}},
        {T::ABGR32, {T::ARGB32}},
        {T::RGBA4444, {T::ARGB32, T::ABGR32}},
        {T::BGRA32, {T::ARGB32, T::ABGR32}},
        {T::RGBA32, {T::ARGB32, T::ARGB1555, T::ABGR32}},
        {T::R8, {T::ARGB32}},
        {T::RG16, {T::ARGB32}},
    };
    int oneStep = 0;
    for (const auto& row : direct)
        for (const RefLayout& to : kRefLayouts)
        {
            if (to.format == row.first)
                continue;
            const bool expected = std::find(row.second.begin(), row.second.end(), to.format) != row.second.end();
            PixelConverter c = MakePixelConverter(row.first, to.format);
            EXPECT_TRUE(IsConverterComplete(c));
            // Checks both directions: a listed pair must not take two steps, and an unlisted one
            // must.
            EXPECT_EQ(!expected, c.twoStep) << ToInt(row.first) << " -> " << ToInt(to.format);
            oneStep += c.twoStep ? 0 : 1;
            FreePixelConverter(c);
        }
    // The Luminance8 destinations are not in kRefLayouts.
    EXPECT_EQ(45 - 4, oneStep);

    const T floats[] = {T::RFloat, T::RGFloat, T::RGBFloat, T::RGBAFloat, T::ARGBFloat, T::RHalf, T::RGHalf, T::RGBAHalf, T::RGB9e5};
    int floatOneStep = 0;
    for (T a : floats)
        for (T b : floats)
        {
            if (a == b)
                continue;
            PixelConverter c = MakeFloatToFloatConverter(a, b);
            EXPECT_TRUE(IsConverterComplete(c));
            floatOneStep += c.twoStep ? 0 : 1;
            FreePixelConverter(c);
        }
    // Nine formats make 9 * 8 = 72 ordered pairs, so 14 of them take two steps. All 72 must still
    // be complete.
    EXPECT_EQ(58, floatOneStep);
    // YUY2 has no kernels.
    PixelConverter yuv = MakePixelConverter(T::YUV422, T::ARGB32);
    EXPECT_FALSE(IsConverterComplete(yuv));
    FreePixelConverter(yuv);
}

TEST(PixelConversion, TwoStepScratchOnlyGrows)
{
    // This pair has no direct kernel, so the run needs the scratch buffer for the pixels between
    // the two steps.
    PixelConverter c = MakePixelConverter(T::RGB24, T::BGRA32);
    ASSERT_TRUE(c.twoStep);
    std::vector<uint8_t> src(100 * 3, 9), dst(100 * 4);
    PixelSpan span = {};
    span.src = src.data();
    span.dst = dst.data();
    span.srcBytes = 3;
    span.dstBytes = 4;
    span.count = 100;
    RunPixelConverter(c, span);
    // Capacity counts pixels, not bytes; the scratch holds 4 bytes for each.
    EXPECT_EQ(100u, c.capacity);
    ASSERT_NE(nullptr, c.scratch);
    // One pixel beyond the count, zeroed.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, c.scratch[100 * 4 + i]);
    const uint8_t* scratch = c.scratch;
    // A smaller run must reuse the same block: neither the capacity nor the pointer may change.
    span.count = 50;
    RunPixelConverter(c, span);
    EXPECT_EQ(100u, c.capacity);
    EXPECT_EQ(scratch, c.scratch);
    EXPECT_EQ(9, dst[0]);
    // RGB24 has no alpha, so the last byte of the BGRA32 pixel is opaque.
    EXPECT_EQ(255, dst[3]);
    FreePixelConverter(c);
}

// The entries are the cut products that RefLuminance adds up: 255 * 0.587 = 149.685 gives 149, and
// 7 * 0.114 = 0.798 gives 0. Red turns from 0 to 1 between 3 (0.897) and 4 (1.196), where rounding
// to nearest would already give 1 at 3.
TEST(PixelConversion, LuminanceTableTruncatesFloatProducts)
{
    const LuminanceEntry* t = GetLuminanceTable();
    EXPECT_EQ(76, t[255].r);
    EXPECT_EQ(149, t[255].g);
    EXPECT_EQ(29, t[255].b);
    EXPECT_EQ(0, t[255].pad);
    EXPECT_EQ(75, t[128].g);
    EXPECT_EQ(0, t[7].b);
    EXPECT_EQ(0, t[3].r);
    EXPECT_EQ(1, t[4].r);
}
