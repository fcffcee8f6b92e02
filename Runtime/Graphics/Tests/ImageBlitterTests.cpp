/*
 * Exercises image blits, offset and flipped copies, vertical flips and clears on small in-memory
 * images. Tests build packed pixel buffers, pass views of them to the blitter and compare the
 * resulting bytes with values worked out from the source pixels. Destinations that must stay
 * untouched are prefilled with a marker byte, and refused operations are checked through the
 * captured log as well as the pixels. Much of the arithmetic is exact, so a change of rounding or
 * sample position in a kernel shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Format/ImageBlitter.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using T = TextureFormat;

struct Pixels
{
    // Members initialise in declaration order, so bytes has to stay ahead of data, whose size is
    // computed from it.
    int width, height, bytes;
    T format;
    std::vector<uint8_t> data;

    // Rows are packed without padding. The buffer ends with 16 extra bytes that also take the fill
    // value and belong to no pixel.
    Pixels(int w, int h, T f, uint8_t fill = 0) : width(w), height(h), bytes((int)GetTextureFormatBlockBytes(f)), format(f), data((size_t)w * h * bytes + 16, fill) {}
    // The view is built on this buffer's own pointer, so the Pixels object has to outlive it and
    // data must not be resized meanwhile.
    ImageRef Ref() { return ImageRef(width, height, width * bytes, format, data.data()); }
    uint8_t* At(int x, int y) { return data.data() + ((size_t)y * width + x) * bytes; }
};

void FillRandom(Pixels& p, uint32_t seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be reproduced. The 16 bytes
    // after the pixels keep their fill value.
    std::mt19937 rng(seed);
    for (size_t i = 0; i < (size_t)p.width * p.height * p.bytes; ++i)
        p.data[i] = (uint8_t)rng();
}
}

TEST(ImageBlitter, CopyModeCopiesTheOverlappingTopLeftCorner)
{
    Pixels src(3, 2, T::RGBA32);
    FillRandom(src, 1);
    Pixels big(5, 4, T::RGBA32, 0x77);
    BlitImage(src.Ref(), big.Ref(), kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(x < 3 && y < 2 ? src.At(x, y)[c] : 0x77, big.At(x, y)[c]) << x << "," << y;
    // The other direction: the destination is the smaller one, so only the first two pixels of row
    // 0 (8 bytes) may be written.
    Pixels small(2, 1, T::RGBA32);
    BlitImage(src.Ref(), small.Ref(), kImageBlitCopy);
    EXPECT_EQ(0, memcmp(src.At(0, 0), small.At(0, 0), 8));
    // Scaling modes with equal sizes copy, converting.
    for (uint32_t mode : {kImageBlitPointScale, kImageBlitBilinearScale})
    {
        Pixels argb(3, 2, T::ARGB32);
        BlitImage(src.Ref(), argb.Ref(), mode);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // ARGB32 stores alpha first, so source byte 3 arrives at byte 0 and red moves from
                // byte 0 to byte 1.
                EXPECT_EQ(src.At(x, y)[3], argb.At(x, y)[0]);
                EXPECT_EQ(src.At(x, y)[0], argb.At(x, y)[1]);
            }
    }
}

TEST(ImageBlitter, BilinearHalvingAveragesEachBlockWithTruncation)
{
    // One pixel, a few, and rows long enough for the wide halving loop (with a tail).
    const int sizes[][2] = {{2, 2}, {4, 4}, {70, 6}};
    for (const auto& size : sizes)
    {
        Pixels src(size[0], size[1], T::RGBA32);
        FillRandom(src, 2);
        Pixels dst(size[0] / 2, size[1] / 2, T::RGBA32);
        BlitImage(src.Ref(), dst.Ref(), kImageBlitBilinearScale);
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const int a = src.At(2 * x, 2 * y)[c], b = src.At(2 * x + 1, 2 * y)[c];
                    const int p = src.At(2 * x, 2 * y + 1)[c], q = src.At(2 * x + 1, 2 * y + 1)[c];
                    // Truncation happens three times, once per row pair and once between the rows.
                    // With 1, 0 above 1, 2 this gives 0, 1 and then 0, while a single division of
                    // the sum 4 by 4 would give 1.
                    EXPECT_EQ(((a + b) / 2 + (p + q) / 2) / 2, dst.At(x, y)[c]) << size[0] << ": " << x << "," << y << " channel " << c;
                }
    }
    // Five columns into two is no halving: the samples sit at columns 0.75 and 3.25 (rows halved
    // exactly).
    Pixels src(5, 2, T::RGBA32);
    FillRandom(src, 5);
    Pixels dst(2, 1, T::RGBA32);
    BlitImage(src.Ref(), dst.Ref(), kImageBlitBilinearScale);
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
        {
            // Sample centres are (x + 0.5) * 2.5 - 0.5, so 0.75 and 3.25. The fractions become
            // weights out of 256: 0.75 is 192 and 0.25 is 64.
            const int column = x == 0 ? 0 : 3, fx = x == 0 ? 192 : 64;
            auto lerp = [&](int row) { return (src.At(column, row)[c] * (256 - fx) + src.At(column + 1, row)[c] * fx) >> 8; };
            // Columns are blended and truncated to 8 bits first, then the two rows at 128 each.
            // Blending rows first could differ by one.
            EXPECT_EQ((lerp(0) * 128 + lerp(1) * 128) >> 8, dst.At(x, 0)[c]) << x << " channel " << c;
        }
}

TEST(ImageBlitter, BilinearEnlargingKeepsTheCorners)
{
    Pixels src(2, 2, T::RGBA32);
    FillRandom(src, 3);
    // When enlarging, the end samples line up: three columns over two step by 0.5, at columns 0,
    // 0.5 and 1. The corners are therefore exact copies, unlike the centre-based positions used
    // when shrinking.
    Pixels dst(3, 3, T::RGBA32);
    BlitImage(src.Ref(), dst.Ref(), kImageBlitBilinearScale);
    EXPECT_EQ(0, memcmp(src.At(0, 0), dst.At(0, 0), 4));
    EXPECT_EQ(0, memcmp(src.At(1, 0), dst.At(2, 0), 4));
    EXPECT_EQ(0, memcmp(src.At(0, 1), dst.At(0, 2), 4));
    EXPECT_EQ(0, memcmp(src.At(1, 1), dst.At(2, 2), 4));
    // The middle pixel of the top row is the truncated mean of its neighbours.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ((src.At(0, 0)[c] * 128 + src.At(1, 0)[c] * 128) >> 8, dst.At(1, 0)[c]);
}

TEST(ImageBlitter, BilinearKernelsStayInsideTheSourceRow)
{
    // The source row ends at a page the process may not read: the last destination pixel sits on
    // the last source column and must not touch the one after it.
    const long page = sysconf(_SC_PAGESIZE);
    // Two adjacent pages; the second is made unreadable below, so a kernel that reads one byte
    // past the row crashes the test instead of passing unnoticed.
    uint8_t* block = static_cast<uint8_t*>(mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, (void*)block);
    ASSERT_EQ(0, mprotect(block + page, (size_t)page, PROT_NONE));
    for (T format : {T::RGBA32, T::RGB24, T::RGB565, T::ARGB4444, T::Alpha8, T::RG16, T::RGBAFloat, T::RHalf})
    {
        const int bytes = (int)GetTextureFormatBlockBytes(format);
        // The two source pixels end exactly at the page border. For RGBAFloat, at 16 bytes per
        // pixel, the row starts 32 bytes before it.
        uint8_t* row = block + page - 2 * bytes;
        memset(row, 0x40, (size_t)2 * bytes);
        Pixels dst(3, 1, format);
        BlitImage(ImageRef(2, 1, 2 * bytes, format, row), dst.Ref(), kImageBlitBilinearScale);
        // dst starts as zeros, so finding the 0x40 bytes here also proves that the last pixel was
        // written.
        EXPECT_EQ(0, memcmp(row + bytes, dst.At(2, 0), (size_t)bytes)) << ToInt(format);
    }
    munmap(block, (size_t)page * 2);
}

TEST(ImageBlitter, PointScalingSamplesPixelCentres)
{
    Pixels src(4, 1, T::RGB24);
    for (int x = 0; x < 4; ++x)
        memset(src.At(x, 0), 10 * (x + 1), 3);
    Pixels dst(2, 1, T::RGB24);
    BlitImage(src.Ref(), dst.Ref(), kImageBlitPointScale);
    // Destination centres map to (x + 0.5) * 2, source positions 1 and 3. These hold 20 and 40;
    // sampling left edges would give 10 and 30.
    EXPECT_EQ(20, dst.At(0, 0)[0]);
    EXPECT_EQ(40, dst.At(1, 0)[0]);
}

TEST(ImageBlitter, FormatsWithoutKernelsScaleThroughARGB32)
{
    // A constant ARGB1555 image stays the same colour through a bilinear enlargement.
    Pixels src(2, 2, T::ARGB1555);
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first this is 0xA93F: alpha 1, red 10, green 9, blue 31. The trip through 8
        // bits per channel and back has to restore each of these exactly.
        src.data[i * 2] = 0x3F;
        src.data[i * 2 + 1] = 0xA9;
    }
    Pixels dst(5, 3, T::ARGB1555);
    LogCapture log;
    log.Forbid(kLogTypeError);
    BlitImage(src.Ref(), dst.Ref(), kImageBlitBilinearScale);
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ(0x3F, dst.data[i * 2]) << i;
        EXPECT_EQ(0xA9, dst.data[i * 2 + 1]) << i;
    }
    // Scaling across formats converts once on each side.
    Pixels rgb(4, 4, T::RGB24, 0x80);
    Pixels rgba(2, 2, T::RGBA32);
    BlitImage(rgb.Ref(), rgba.Ref(), kImageBlitBilinearScale);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0x80, rgba.data[i * 4]);
        // RGB24 carries no alpha, so the conversion has to supply an opaque one.
        EXPECT_EQ(255, rgba.data[i * 4 + 3]);
    }
}

TEST(ImageBlitter, FloatBlits)
{
    Pixels rf(2, 1, T::RFloat);
    const float values[2] = {0.5f, 2.0f};
    memcpy(rf.data.data(), values, 8);
    Pixels rg(4, 1, T::RGHalf, 0x11);
    {
        // The log capture is limited to this block, so the expected error is matched against this
        // one blit.
        LogCapture log;
        BlitImage(rf.Ref(), rg.Ref(), kImageBlitBilinearScale);
        log.Expect(kLogTypeError, "Bilinear floating-point blitter is not supported for different pixel formats");
    }
    // A refused blit must not write: the marker covers all four RGHalf pixels, 4 bytes each.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(0x11, rg.data[i]);
    Pixels same(2, 1, T::RGHalf);
    BlitImage(rf.Ref(), same.Ref(), kImageBlitCopy);
    uint16_t h[4];
    memcpy(h, same.data.data(), 8);
    // In half floats 0x3800 is 0.5, 0x4000 is 2.0 and 0x3C00 is 1.0. RFloat has no green, so that
    // channel is filled with 1.0 and not 0.
    EXPECT_EQ(0x3800, h[0]);
    EXPECT_EQ(0x3C00, h[1]);
    EXPECT_EQ(0x4000, h[2]);
    EXPECT_EQ(0x3C00, h[3]);

    // Same-format float scaling interpolates in float: 0.5 and 2.0 give 1.25 in the middle.
    Pixels wide(3, 1, T::RFloat);
    // Point mode is passed on purpose here: the expected 1.25 shows that float images are
    // interpolated in this mode too.
    BlitImage(rf.Ref(), wide.Ref(), kImageBlitPointScale);
    float out[3];
    memcpy(out, wide.data.data(), 12);
    EXPECT_EQ(0.5f, out[0]);
    EXPECT_EQ(1.25f, out[1]);
    EXPECT_EQ(2.0f, out[2]);

    // Integer to float with scaling: converted, then interpolated.
    Pixels bytes(2, 1, T::ARGB32);
    // Two opaque pixels, alpha first: black, then white.
    const uint8_t argb[8] = {255, 0, 0, 0, 255, 255, 255, 255};
    memcpy(bytes.data.data(), argb, 8);
    Pixels floats(3, 1, T::RGBAFloat);
    BlitImage(bytes.Ref(), floats.Ref(), kImageBlitBilinearScale);
    float rgba[12];
    memcpy(rgba, floats.data.data(), 48);
    EXPECT_EQ(0.0f, rgba[0]);
    // Index 4 is the middle pixel's red, halfway between 0 and 1. Index 7 is its alpha, which
    // stays 1 because both ends are opaque.
    EXPECT_EQ(0.5f, rgba[4]);
    EXPECT_EQ(1.0f, rgba[8]);
    EXPECT_EQ(1.0f, rgba[7]);

    // Float to integer with scaling: interpolated, then converted.
    Pixels back(3, 1, T::RGBA32);
    BlitImage(floats.Ref(), back.Ref(), kImageBlitCopy);
    // The middle red is 0.5, and 0.5 * 255 = 127.5 has to round up to 128; truncation would give
    // 127.
    EXPECT_EQ(128, back.data[4]);
}

TEST(ImageBlitter, RemappingWithoutKernelsIsReported)
{
    Pixels yuv(2, 2, T::YUV422, 3);
    Pixels rgba(2, 2, T::RGBA32, 9);
    LogCapture log;
    BlitImage(yuv.Ref(), rgba.Ref(), kImageBlitCopy);
    // The message prints the numeric values of the two formats, source first, so renumbering the
    // enum breaks this text.
    log.Expect(kLogTypeError, "Remapping between formats 21 -> 4 is not supported");
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(9, rgba.data[i]);
}

TEST(ImageBlitter, OffsetBlitsClipAndFlip)
{
    Pixels src(4, 2, T::R8);
    for (int i = 0; i < 8; ++i)
        src.data[i] = (uint8_t)(i + 1);
    Pixels dst(4, 2, T::R8);
    // A negative offset drops source columns: columns 2 and 3 land in 0 and 1, and the
    // destination's right half keeps its zeros.
    BlitImageAt(src.Ref(), dst.Ref(), -2, 0);
    const uint8_t expected[8] = {3, 4, 0, 0, 7, 8, 0, 0};
    EXPECT_EQ(0, memcmp(expected, dst.data.data(), 8));

    Pixels shifted(4, 3, T::R8);
    // Only source row 0 fits, in the last destination row and starting at column 1, so its fourth
    // value is cut off.
    BlitImageAt(src.Ref(), shifted.Ref(), 1, 2);
    const uint8_t expectedShifted[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(0, memcmp(expectedShifted, shifted.data.data(), 12));

    Pixels flipped(4, 2, T::R8);
    BlitImageFlipped(src.Ref(), flipped.Ref(), kImageBlitCopy);
    const uint8_t expectedFlipped[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(expectedFlipped, flipped.data.data(), 8));

    Pixels far(4, 2, T::R8, 0xAB);
    // An offset equal to the width leaves no overlap, and nothing may be written.
    BlitImageAt(src.Ref(), far.Ref(), 4, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0xAB, far.data[i]);
}

TEST(ImageBlitter, FlipImageVerticallySwapsRows)
{
    Pixels three(2, 3, T::RGB24);
    FillRandom(three, 4);
    const std::vector<uint8_t> before = three.data;
    FlipImageVertically(three.Ref());
    // Rows are 2 * 3 = 6 bytes. The outer two trade places and the middle one stays.
    EXPECT_EQ(0, memcmp(before.data() + 12, three.data.data(), 6));
    EXPECT_EQ(0, memcmp(before.data() + 6, three.data.data() + 6, 6));
    EXPECT_EQ(0, memcmp(before.data(), three.data.data() + 12, 6));

    Pixels one(3, 1, T::RGBA32);
    FillRandom(one, 5);
    const std::vector<uint8_t> single = one.data;
    FlipImageVertically(one.Ref());
    // One row has nothing to swap with. Comparing whole vectors also covers the 16 bytes after the
    // pixels.
    EXPECT_EQ(single, one.data);

    Pixels halves(1, 2, T::RGBAHalf);
    FillRandom(halves, 6);
    const std::vector<uint8_t> h = halves.data;
    FlipImageVertically(halves.Ref());
    EXPECT_EQ(0, memcmp(h.data() + 8, halves.data.data(), 8));
    EXPECT_EQ(0, memcmp(h.data(), halves.data.data() + 8, 8));
}

TEST(ImageBlitter, ClearImageWritesTheSelectedChannels)
{
    Pixels rgb565(2, 1, T::RGB565);
    ClearImage(rgb565.Ref(), ColorRGBA(255, 0, 255, 0), kClearImageColor | kClearImageAlpha);
    // Full red and blue give 31 << 11 | 31 = 0xF81F, stored low byte first.
    EXPECT_EQ(0x1F, rgb565.data[0]);
    EXPECT_EQ(0xF8, rgb565.data[1]);

    Pixels alpha(2, 1, T::Alpha8, 0x12);
    // Alpha8 has no colour channels, so a colour-only clear must leave the byte alone.
    ClearImage(alpha.Ref(), ColorRGBA(255, 255, 255, 255), kClearImageColor);
    EXPECT_EQ(0x12, alpha.data[0]);
    ClearImage(alpha.Ref(), ColorRGBA(0, 0, 0, 0x9C), kClearImageAlpha);
    EXPECT_EQ(0x9C, alpha.data[1]);

    Pixels argb4444(1, 1, T::ARGB4444);
    argb4444.data[0] = 0x34;
    argb4444.data[1] = 0x12;
    // The pixel is 0x1234 with alpha in the top four bits. Clearing only alpha with 0x80 puts 8
    // there and keeps the rest, giving 0x8234.
    ClearImage(argb4444.Ref(), ColorRGBA(255, 255, 255, 0x80), kClearImageAlpha);
    EXPECT_EQ(0x34, argb4444.data[0]);
    EXPECT_EQ(0x82, argb4444.data[1]);

    Pixels bgr(1, 1, T::BGR24);
    ClearImage(bgr.Ref(), ColorRGBA(1, 2, 3, 4), kClearImageColor | kClearImageAlpha);
    EXPECT_EQ(3, bgr.data[0]);
    EXPECT_EQ(2, bgr.data[1]);
    EXPECT_EQ(1, bgr.data[2]);

    Pixels floats(1, 1, T::RGBAFloat, 0x33);
    LogCapture log;
    ClearImage(floats.Ref(), ColorRGBA(1, 2, 3, 4), 3);
    log.Expect(kLogTypeError, "Clearing float images not supported in player");
    // Float images are refused with an error, and the pixel keeps its fill.
    EXPECT_EQ(0x33, floats.data[0]);
}
