/*
 * Exercises the image resizer on tiny images whose results can be worked out by hand or compared
 * with a second run. Most byte tests go through the Resize helper, which fills the output with a
 * marker, runs one resize with a counting allocator and checks that the call made one allocation
 * and one free. Tests for float or 16-bit data, regions and refused arguments call the resizer
 * directly with their own allocator. An alpha index of -1 means that no channel is alpha, and a
 * filter of 0 picks the default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/ImageResampler.h"

namespace
{
// Passes its own address as the user pointer, so the object must outlive any call that holds the
// result of Get. With fail set, Allocate returns null before it counts, so allocations stays at 0.
struct CountingAllocator
{
    int allocations = 0;
    int frees = 0;
    bool fail = false;

    static void* Allocate(size_t size, void* user)
    {
        CountingAllocator* self = static_cast<CountingAllocator*>(user);
        if (self->fail)
            return nullptr;
        ++self->allocations;
        return malloc(size);
    }
    static void Free(void* block, void* user)
    {
        ++static_cast<CountingAllocator*>(user)->frees;
        free(block);
    }
    ResizeAllocator Get() { return {&Allocate, &Free, this}; }
};

// Rows are packed without padding, and one edge mode serves both axes. The EXPECT checks don't
// stop the helper, so a failed resize still returns the 0x5A fill, which then shows up in the
// caller's comparison.
std::vector<uint8_t> Resize(const std::vector<uint8_t>& in, int w, int h, int outW, int outH, int channels, int filterH, int filterV, int edge, int colorSpace = kResizeLinear, int alpha = -1, int flags = 0)
{
    std::vector<uint8_t> out((size_t)outW * outH * channels, 0x5A);
    CountingAllocator a;
    EXPECT_TRUE(ResizeImage(in.data(), w, h, 0, out.data(), outW, outH, 0, channels, alpha, flags, kResizeUInt8, filterH, filterV, edge, edge, colorSpace, a.Get()));
    EXPECT_EQ(1, a.allocations);
    EXPECT_EQ(1, a.frees);
    return out;
}

// The sum wraps at 256: in a 4x4 image the last pixel is 3 * 37 + 3 * 71 = 324, stored as 68. The
// jump gives the filters sharp detail on which they can differ.
std::vector<uint8_t> Gradient(int w, int h)
{
    std::vector<uint8_t> out((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[(size_t)y * w + x] = (uint8_t)(x * 37 + y * 71);
    return out;
}
}

TEST(ImageResampler, DefaultFilterDependsOnTheDirection)
{
    const std::vector<uint8_t> src = Gradient(4, 4);
    // Enlarging uses Catmull-Rom; shrinking and scale exactly 1 use Mitchell.
    EXPECT_EQ(Resize(src, 4, 4, 8, 8, 1, kResizeFilterCatmullRom, kResizeFilterCatmullRom, kResizeEdgeClamp), Resize(src, 4, 4, 8, 8, 1, 0, 0, kResizeEdgeClamp));
    // The unequal checks give the equal ones their meaning: they prove that the two filters
    // produce different bytes for this image.
    EXPECT_NE(Resize(src, 4, 4, 8, 8, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp), Resize(src, 4, 4, 8, 8, 1, 0, 0, kResizeEdgeClamp));
    EXPECT_EQ(Resize(src, 4, 4, 2, 2, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp), Resize(src, 4, 4, 2, 2, 1, 0, 0, kResizeEdgeClamp));
    EXPECT_EQ(Resize(src, 4, 4, 4, 4, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp), Resize(src, 4, 4, 4, 4, 1, 0, 0, kResizeEdgeClamp));
    EXPECT_NE(Resize(src, 4, 4, 4, 4, 1, kResizeFilterCatmullRom, kResizeFilterCatmullRom, kResizeEdgeClamp), Resize(src, 4, 4, 4, 4, 1, 0, 0, kResizeEdgeClamp));
}

TEST(ImageResampler, ConstantImagesStayConstant)
{
    const std::vector<uint8_t> src(5 * 3 * 3, 173);
    // 1 to 6 are the explicit filters; 0 is the default and 7 is refused. The weights of each
    // output pixel must add up to 1, or 173 would drift. The zero edge mode is left out because it
    // darkens borders by design.
    for (int filter = 1; filter <= 6; ++filter)
        for (int edge : {kResizeEdgeClamp, kResizeEdgeReflect, kResizeEdgeWrap})
            for (auto size : {std::pair<int, int>{11, 7}, {2, 2}, {5, 3}, {3, 9}})
            {
                const std::vector<uint8_t> out = Resize(src, 5, 3, size.first, size.second, 3, filter, filter, edge);
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ(173, out[i]) << "filter " << filter << " edge " << edge << " size " << size.first << "x" << size.second << " at " << i;
            }
}

TEST(ImageResampler, ZeroEdgesDarkenTheBorder)
{
    const std::vector<uint8_t> white(8 * 8, 255);
    // When halving, the filter of the corner pixel reaches past the image. Those samples count as
    // 0 here but repeat the white border under clamp, which must give exactly 255.
    const std::vector<uint8_t> zero = Resize(white, 8, 8, 4, 4, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeZero);
    EXPECT_LT(zero[0], 255);
    const std::vector<uint8_t> clamp = Resize(white, 8, 8, 4, 4, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp);
    EXPECT_EQ(255, clamp[0]);
}

TEST(ImageResampler, MatchesADirectBoxAverage)
{
    // Box filter halving a row: each output pixel is the mean of its two input pixels.
    const std::vector<uint8_t> src = {0, 100, 50, 250, 10, 30};
    const std::vector<uint8_t> out = Resize(src, 6, 1, 3, 1, 1, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp);
    EXPECT_EQ(std::vector<uint8_t>({50, 150, 20}), out);
    // Triangle doubling: the inside points sit a quarter between their neighbours.
    const std::vector<uint8_t> up = Resize({0, 200}, 2, 1, 4, 1, 1, kResizeFilterTriangle, kResizeFilterTriangle, kResizeEdgeClamp);
    EXPECT_EQ(std::vector<uint8_t>({0, 50, 150, 200}), up);
}

TEST(ImageResampler, SRGBBytesRoundTrip)
{
    for (int v = 0; v < 256; ++v)
    {
        const std::vector<uint8_t> out = Resize({(uint8_t)v}, 1, 1, 1, 1, 1, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp, kResizeSRGB);
        ASSERT_EQ(v, out[0]);
    }
    // Halving in sRGB averages the linear values: black and white give the encoding of 0.5
    // (187.5), not 128.
    const std::vector<uint8_t> mixed = Resize({0, 255}, 2, 1, 1, 1, 1, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, kResizeSRGB);
    EXPECT_NEAR(255 * (1.055 * std::pow(0.5, 1 / 2.4) - 0.055), mixed[0], 1.0);
}

TEST(ImageResampler, PremultipliesAlphaWhenAsked)
{
    // Red at alpha 255 next to green at alpha 0: with premultiplication the green never shows.
    const std::vector<uint8_t> src = {255, 0, 0, 255, 0, 255, 0, 0};
    // Red is (255 * 1 + 0 * 0) / 2 = 127.5, divided by the mean alpha of 0.5, which restores 255.
    // Alpha itself averages to 127.5 and rounds up to 128.
    const std::vector<uint8_t> out = Resize(src, 2, 1, 1, 1, 4, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, kResizeLinear, 3, 0);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(128, out[3]);
    // The flag says the colours are already multiplied, so they are averaged as they stand and the
    // green of the transparent pixel counts.
    const std::vector<uint8_t> straight = Resize(src, 2, 1, 1, 1, 4, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, kResizeLinear, 3, kResizeAlphaPremultiplied);
    EXPECT_EQ(128, straight[0]);
    EXPECT_EQ(128, straight[1]);
}

TEST(ImageResampler, FloatAndSixteenBitComponents)
{
    // The values 3 and -1 average to 1, which shows that floats aren't clamped to 0..1 first;
    // clamping would give 0.5.
    const float src[4] = {0.0f, 1.0f, 3.0f, -1.0f};
    float out[2] = {};
    CountingAllocator a;
    ASSERT_TRUE(ResizeImage(src, 4, 1, 0, out, 2, 1, 0, 1, -1, 0, kResizeFloat, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, kResizeEdgeClamp, kResizeLinear, a.Get()));
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    EXPECT_FLOAT_EQ(1.0f, out[1]);
    const uint16_t wide[2] = {0, 65535};
    uint16_t narrow[1] = {};
    ASSERT_TRUE(ResizeImage(wide, 2, 1, 0, narrow, 1, 1, 0, 1, -1, 0, kResizeUInt16, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, kResizeEdgeClamp, kResizeLinear, a.Get()));
    EXPECT_EQ(32768, narrow[0]);
}

TEST(ImageResampler, RefusesBadArgumentsWithoutTouchingTheOutput)
{
    // Both buffers are sized for 65 channels, so the first call is refused for its channel count
    // and not for want of memory.
    std::vector<uint8_t> in(4 * 4 * 65, 1), out(2 * 2 * 65, 0x5A);
    CountingAllocator a;
    EXPECT_FALSE(ResizeImage(in.data(), 4, 4, 0, out.data(), 2, 2, 0, 65, -1, 0, kResizeUInt8, 0, 0, 1, 1, 0, a.Get()));
    EXPECT_FALSE(ResizeImage(in.data(), 4, 4, 0, out.data(), 2, 2, 0, 4, -1, 0, kResizeUInt8, 7, 0, 1, 1, 0, a.Get()));
    EXPECT_FALSE(ResizeImage(in.data(), 4, 4, 0, out.data(), 2, 2, 0, 4, -1, 0, kResizeUInt8, 0, 7, 1, 1, 0, a.Get()));
    // With 4 channels the alpha index runs from 0 to 3, so 4 is refused.
    EXPECT_FALSE(ResizeImage(in.data(), 4, 4, 0, out.data(), 2, 2, 0, 4, 4, 0, kResizeUInt8, 0, 0, 1, 1, 0, a.Get()));
    // These arguments are valid, so the failed allocation alone makes the call return false. The
    // count of 0 also shows that the earlier refusals came before any allocation.
    a.fail = true;
    EXPECT_FALSE(ResizeImage(in.data(), 4, 4, 0, out.data(), 2, 2, 0, 4, 3, 0, kResizeUInt8, 0, 0, 1, 1, 0, a.Get()));
    EXPECT_EQ(0, a.allocations);
    for (uint8_t b : out)
        ASSERT_EQ(0x5A, b);
}

TEST(ImageResampler, RegionsSelectPartOfTheSource)
{
    // The right half of a 4-wide row, at the same pixel scale, is the right half itself.
    const std::vector<uint8_t> src = {10, 20, 30, 40};
    std::vector<uint8_t> out(2);
    CountingAllocator a;
    // The region is given in fractions of the source: 0.5 to 1 across 4 pixels covers columns 2
    // and 3.
    ASSERT_TRUE(ResizeImageRegion(src.data(), 4, 1, 0, out.data(), 2, 1, 0, 0.5f, 0.0f, 1.0f, 1.0f, nullptr, 1, -1, 0, kResizeUInt8, kResizeFilterBox, kResizeFilterBox,
                                  kResizeEdgeClamp, kResizeEdgeClamp, kResizeLinear, a.Get()));
    EXPECT_EQ(std::vector<uint8_t>({30, 40}), out);
}

TEST(ImageResampler, TransparentFloatPixelsLoseTheirColourWhenPremultiplied)
{
    // Float components get no tiny alpha bias: a pixel of alpha 0 encodes with colour 0. Integer
    // components keep a bias of 2^-80, so their colour survives the round trip.
    const float src[4] = {0.7f, 0.2f, 0.1f, 0.0f};
    // Starts at 9 so that a result of 0 must have been written by the call.
    float out[4] = {9, 9, 9, 9};
    CountingAllocator a;
    ASSERT_TRUE(ResizeImage(src, 1, 1, 0, out, 1, 1, 0, 4, 3, 0, kResizeFloat, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp, kResizeEdgeClamp, kResizeLinear, a.Get()));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, out[3]);
    const std::vector<uint8_t> bytes = Resize({200, 100, 50, 0}, 1, 1, 1, 1, 4, kResizeFilterMitchell, kResizeFilterMitchell, kResizeEdgeClamp, kResizeLinear, 3, 0);
    EXPECT_EQ(std::vector<uint8_t>({200, 100, 50, 0}), bytes);
}
