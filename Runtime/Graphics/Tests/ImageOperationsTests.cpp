/*
 * Checks the image classes and the free pixel functions against small hand-worked images,
 * comparing stored bytes, decoded colours and logged messages. Owned images and views are covered
 * first, then mipmaps, block padding, pixel conversion, rectangle access, wrapped or clamped
 * sampling and the block-decoding walk. Tests build their own buffers and share nothing with one
 * another. Where an error is expected, a LogCapture is created before the call and asked for the
 * exact message afterwards, often with a check that the output was left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using T = TextureFormat;

// Takes ints so that brace lists can mix literals and computed values without narrowing errors.
// The cast keeps the low eight bits, so values should stay within 0..255.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back((uint8_t)v);
    return out;
}

bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b) { return a == b; }
}

TEST(OwnedImage, BuffersArePaddedAlignedAndReformattedInPlace)
{
    OwnedImage image(4, 4, T::RGBA32);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(16, image.rowBytes);
    EXPECT_EQ(0u, (uintptr_t)image.data % 16);
    // The pixels take 4 x 16 = 64 bytes, so these reads lie past the image and rely on the buffer
    // having at least 16 zeroed bytes of padding.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, image.data[64 + i]) << "tail byte " << i;

    uint8_t* buffer = image.data;
    // Not exact: 4 x 4 RGB24 (51 bytes) fits in 4 x 4 RGBA32 (68).
    image.Reformat(4, 4, T::RGB24, false);
    // An unchanged pointer shows that the buffer was reused. The sizes above count one pixel
    // beyond the image: 48 + 3 = 51 needed, 64 + 4 = 68 held.
    EXPECT_EQ(buffer, image.data);
    EXPECT_EQ(12, image.rowBytes);
    EXPECT_EQ(ToInt(T::RGB24), image.format);
    // Exact and of the same size: 4 x 3 RGB24 -> 3 x 4 RGB24 (36 + 3 either way).
    image.Reformat(4, 3, T::RGB24, false);
    EXPECT_EQ(buffer, image.data);
    // The exact match is between the two layouts, 39 bytes each, even though the buffer was first
    // allocated for the larger 4 x 4 RGBA32 image.
    image.Reformat(3, 4, T::RGB24, true);
    EXPECT_EQ(buffer, image.data);

    // A block-compressed format and a zero dimension both give an empty image, so callers have to
    // test IsEmpty() before touching the data.
    OwnedImage none(4, 4, T::DXT1);
    EXPECT_TRUE(none.IsEmpty());
    OwnedImage zero(0, 4, T::RGBA32);
    EXPECT_TRUE(zero.IsEmpty());
    // A layout that is no image drops its buffer.
    image.Reformat(4, 4, T::DXT5, false);
    EXPECT_TRUE(image.IsEmpty());

    OwnedImage source(2, 1, T::RGB24);
    memcpy(source.data, Bytes({1, 2, 3, 4, 5, 6}).data(), 6);
    OwnedImage copy;
    copy.Assign(source, false);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(0, memcmp(source.data, copy.data, 6));
    // Assigning an image to itself must keep its pixels. The comparison is with source, which this
    // call does not touch, so a lost or overwritten buffer would show.
    copy.Assign(copy, true);
    EXPECT_EQ(0, memcmp(source.data, copy.data, 6));
}

TEST(ImageRef, EmptyViewsAndBlitsDoNothing)
{
    uint8_t pixels[64] = {};
    EXPECT_TRUE(ImageRef(4, 4, 16, T::DXT1, pixels).IsEmpty());
    EXPECT_TRUE(ImageRef(0, 4, 16, T::RGBA32, pixels).IsEmpty());
    // Luminance8 is not accepted as an image format here, although SetPixelColor32 can write it to
    // raw memory, as PixelConvertersByFormat shows.
    EXPECT_TRUE(ImageRef(4, 4, 16, T::Luminance8, pixels).IsEmpty());
    uint8_t dst[64];
    // The fill differs from the zeroed source, so copying from the empty view and clearing the
    // destination would both be noticed.
    memset(dst, 0x5C, sizeof(dst));
    ImageRef(4, 4, 16, T::RGBA32, dst).BlitFrom(ImageRef(4, 4, 16, T::DXT1, pixels), kImageBlitCopy);
    for (uint8_t b : dst)
        EXPECT_EQ(0x5C, b);
}

TEST(ImageRef, BlitFromExRoutesOffsetsFlipsAndResampling)
{
    OwnedImage src(2, 2, T::R8);
    memcpy(src.data, Bytes({1, 2, 3, 4}).data(), 4);
    OwnedImage dst(2, 2, T::R8);
    // The last argument flips vertically: rows {1, 2} and {3, 4} arrive in swapped order.
    dst.BlitFromEx(0, 0, src, false, kImageBlitCopy, true);
    EXPECT_EQ(Bytes({3, 4, 1, 2}), std::vector<uint8_t>(dst.data, dst.data + 4));
    memset(dst.data, 0, 4);
    // With an x offset of 1, source column 0 lands in destination column 1 and source column 1
    // falls off the right edge. Column 0 keeps the zeros set just before.
    dst.BlitFromAt(src, 1, 0);
    EXPECT_EQ(Bytes({0, 1, 0, 3}), std::vector<uint8_t>(dst.data, dst.data + 4));
    dst.FlipY();
    EXPECT_EQ(Bytes({0, 3, 0, 1}), std::vector<uint8_t>(dst.data, dst.data + 4));

    // Resampling keeps a constant image constant, also through an intermediate format.
    OwnedImage constant(5, 3, T::RGB565);
    for (int i = 0; i < 15; ++i)
    {
        // RGB565 is stored low byte first and red fills the top five bits, so pure red is 0xF800,
        // written as 0x00, 0xF8. Indexing by i * 2 across all 15 pixels relies on rows without
        // padding.
        constant.data[i * 2] = 0x00;
        constant.data[i * 2 + 1] = 0xF8; // pure red
    }
    OwnedImage scaled(9, 7, T::RGB565);
    LogCapture log;
    // Set up before the blit, so that errors logged during resampling are covered.
    log.Forbid(kLogTypeError);
    scaled.BlitFrom(constant, kImageBlitResample);
    for (int i = 0; i < 63; ++i)
    {
        EXPECT_EQ(0x00, scaled.data[i * 2]) << i;
        EXPECT_EQ(0xF8, scaled.data[i * 2 + 1]) << i;
    }
}

TEST(ImageOperations, CreateMipMaps)
{
    // 1 x 1 builds nothing.
    std::vector<uint8_t> one = Bytes({9, 9, 9, 9, 0xEE, 0xEE, 0xEE, 0xEE});
    CreateMipMaps(one.data(), 1, 1, 1, T::RGBA32);
    EXPECT_EQ(0xEE, one[4]);

    // 4 x 2 R8: levels 2 x 1 and 1 x 1 by halving.
    std::vector<uint8_t> chain = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 0xEE});
    CreateMipMaps(chain.data(), 4, 2, 1, T::R8);
    // Pairs are averaged along x first, then across the rows: 15 and 55 give 35. The next pixel is
    // 35 and 75, giving 55, and the last level averages those two to 45.
    EXPECT_EQ(((10 + 20) / 2 + (50 + 60) / 2) / 2, chain[8]);
    EXPECT_EQ(((30 + 40) / 2 + (70 + 80) / 2) / 2, chain[9]);
    EXPECT_EQ((chain[8] + chain[9]) / 2, chain[10]);
    EXPECT_EQ(0xEE, chain[11]);

    // 1 x 1 x 2 volume: slices are averaged byte by byte.
    std::vector<uint8_t> volume = Bytes({100, 200, 0, 0, 0xEE, 0xEE});
    CreateMipMaps(volume.data(), 1, 1, 2, T::RG16);
    EXPECT_EQ(50, volume[4]);
    EXPECT_EQ(100, volume[5]);
    std::vector<uint8_t> bytes = Bytes({100, 201, 0});
    CreateMipMaps(bytes.data(), 1, 1, 2, T::R8);
    // The sum 301 is odd, which pins the rounding: the result is 150, not 151.
    EXPECT_EQ((100 + 201) >> 1, bytes[2]);
    // Half slices are averaged as floats.
    uint16_t halves[3] = {FloatToHalf(1.0f), FloatToHalf(2.0f), 0};
    CreateMipMaps(reinterpret_cast<uint8_t*>(halves), 1, 1, 2, T::RHalf);
    EXPECT_EQ(FloatToHalf(1.5f), halves[2]);

    LogCapture log;
    uint8_t dummy[16] = {};
    CreateMipMaps(dummy, 0, 4, 1, T::RGBA32);
    log.Expect(kLogTypeError, "Invalid width (0) or height (4) used for creating mipmaps.");
}

TEST(ImageOperations, PadCompressedImageAndExtendEdges)
{
    // DXT1 8 x 4 (two blocks) into 16 x 8 (four blocks per row, two rows).
    std::vector<uint8_t> src(16);
    for (int i = 0; i < 16; ++i)
        src[i] = (uint8_t)(i + 1);
    std::vector<uint8_t> dst(64, 0xAA);
    PadCompressedImage(T::DXT1, src.data(), 8, 4, dst.data(), 16, 8, true);
    EXPECT_EQ(0, memcmp(src.data(), dst.data(), 16));
    // Bytes 16 to 31 pad the first block row and 32 to 63 are a whole added row. Both are cleared
    // because the last argument is true; with false, below, the padding keeps its old contents.
    for (int i = 16; i < 64; ++i)
        EXPECT_EQ(0, dst[i]) << i;
    std::vector<uint8_t> kept(64, 0xAA);
    PadCompressedImage(T::DXT1, src.data(), 8, 4, kept.data(), 16, 8, false);
    EXPECT_EQ(0xAA, kept[16]);
    // ASTC 5 x 5: one block row of two blocks into a row of three.
    std::vector<uint8_t> astc(32, 7), astcDst(96, 0xAA);
    PadCompressedImage(T::ASTC_RGB_5x5, astc.data(), 10, 5, astcDst.data(), 15, 10, true);
    EXPECT_EQ(7, astcDst[31]);
    EXPECT_EQ(0, astcDst[32]);
    EXPECT_EQ(0, astcDst[95]);

    OwnedImage image(4, 3, T::R8);
    memset(image.data, 0, 12);
    image.data[0] = 1;
    image.data[1] = 2;
    image.data[4] = 3;
    image.data[5] = 4;
    // The top-left 2 x 2 pixels are the valid part. Its last column is repeated to the right and
    // its last row downwards, so the bottom-right corner takes the value 4 from the last valid
    // pixel.
    ExtendImageEdges(image, 2, 2);
    EXPECT_EQ(Bytes({1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}), std::vector<uint8_t>(image.data, image.data + 12));
}

TEST(ImageOperations, PixelConvertersByFormat)
{
    struct Case
    {
        T format;
        std::vector<uint8_t> stored;
        ColorRGBA32 color;
    };
    // Stored bytes are in memory order, and 16-bit formats put the low byte first. For ARGB4444,
    // {0x21, 0x43} is 0x4321: alpha 4, red 3, green 2, blue 1, each widened by repeating the digit
    // (3 becomes 0x33). Channels a format lacks read as 255.
    const Case cases[] = {
        {T::Alpha8, {0x40}, {255, 255, 255, 0x40}},
        {T::R8, {0x12}, {0x12, 255, 255, 255}},
        {T::RG16, {1, 2}, {1, 2, 255, 255}},
        {T::RGB24, {1, 2, 3}, {1, 2, 3, 255}},
        {T::BGR24, {1, 2, 3}, {3, 2, 1, 255}},
        {T::RGBA32, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {T::ARGB32, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {T::BGRA32, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {T::ABGR32, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {T::ARGB4444, {0x21, 0x43}, {0x33, 0x22, 0x11, 0x44}},
        {T::RGBA4444, {0x21, 0x43}, {0x44, 0x33, 0x22, 0x11}},
        {T::RGB565, {0x1F, 0xF8}, {255, 0, 255, 255}},
        {T::ARGB1555, {0x00, 0x80}, {0, 0, 0, 255}},
        {T::ARGB1555, {0x1F, 0x00}, {0, 0, 255, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SameColor(c.color, GetPixelColor32(c.stored.data(), c.format))) << ToInt(c.format);
        // Writing the colour back stores the same bytes (every field is exact here).
        std::vector<uint8_t> written(c.stored.size(), 0);
        SetPixelColor32(written.data(), c.color, c.format);
        EXPECT_EQ(c.stored, written) << ToInt(c.format);
    }
    const uint8_t rgb565[2] = {0x1F, 0x00};
    const ColorRGBAf f = GetPixelColor(rgb565, T::RGB565);
    EXPECT_EQ(0.0f, f.r);
    EXPECT_EQ(1.0f, f.b);
    EXPECT_EQ(1.0f, f.a);

    // Float formats keep values outside 0..1.
    uint8_t argbFloat[16];
    SetPixelColor(argbFloat, ColorRGBAf(-2.0f, 0.5f, 3.25f, 7.0f), T::ARGBFloat);
    const ColorRGBAf back = GetPixelColor(argbFloat, T::ARGBFloat);
    EXPECT_EQ(ColorRGBAf(-2.0f, 0.5f, 3.25f, 7.0f), back);
    float stored[4];
    // Copied out because a byte array need not be aligned for float access.
    memcpy(stored, argbFloat, 16);
    EXPECT_EQ(7.0f, stored[0]) << "alpha first";
    // Integer formats clamp and round.
    uint8_t rgba[4];
    SetPixelColor(rgba, ColorRGBAf(-1.0f, 2.0f, 0.5f, 0.2f), T::RGBA32);
    // 0.5 * 255 = 127.5 rounds up to 128, and 0.2 * 255 gives 51. The values outside 0..1 end at 0
    // and 255.
    EXPECT_EQ(Bytes({0, 255, 128, 51}), std::vector<uint8_t>(rgba, rgba + 4));
    uint8_t rgb9e5[4];
    SetPixelColor(rgb9e5, ColorRGBAf(1.0f, 0.5f, 0.25f, 0.0f), T::RGB9e5);
    // RGB9e5 has no alpha, so the 0 written is lost and 1 is read back. The colours are powers of
    // two that fit the shared exponent, which allows an exact comparison.
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), GetPixelColor(rgb9e5, T::RGB9e5));
    uint8_t luminance = 0;
    SetPixelColor32(&luminance, ColorRGBA32(255, 128, 7, 0), T::Luminance8);
    // The weighted sum is about 152.18 and is truncated to 152; alpha plays no part.
    EXPECT_EQ((int)(0.299f * 255 + 0.587f * 128 + 0.114f * 7), luminance);
}

TEST(ImageOperations, ReadingRectangles)
{
    // A 3 x 2 RGBA32 image; rows in storage order.
    std::vector<uint8_t> pixels(24);
    for (int i = 0; i < 24; ++i)
        pixels[i] = (uint8_t)(i * 10);
    std::vector<ColorRGBA32> out(4, ColorRGBA32(1, 1, 1, 1));
    // The rectangle starts at (1, 0), so out[0] is the pixel at byte 4. Results are packed two per
    // row, making out[3] the pixel (2, 1) at byte 20.
    ASSERT_TRUE(GetImagePixels32(pixels.data(), 3, 2, T::RGBA32, 1, 0, 2, 2, out.data()));
    EXPECT_TRUE(SameColor(ColorRGBA32(40, 50, 60, 70), out[0]));
    EXPECT_TRUE(SameColor(ColorRGBA32(200, 210, 220, 230), out[3]));
    std::vector<ColorRGBAf> floats(1);
    ASSERT_TRUE(GetImagePixels(pixels.data(), 3, 2, T::RGBA32, 2, 1, 1, 1, floats.data()));
    EXPECT_FLOAT_EQ(200 / 255.0f, floats[0].r);

    struct Failure
    {
        int x, y, w, h;
        const char* message;
    };
    // The third case breaks two rules, x below 0 and -1 + 5 = 4 beyond the width of 3, and expects
    // the message for the second.
    const Failure failures[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        // The last check that applies names the message.
        {-1, 0, 5, 1, "Texture rectangle is out of bounds (-1 + 5 > 3)"},
        {0, 1, 1, 2, "Texture rectangle is out of bounds (1 + 2 > 2)"},
    };
    for (const Failure& f : failures)
    {
        LogCapture log;
        std::vector<ColorRGBA32> untouched(16, ColorRGBA32(9, 9, 9, 9));
        EXPECT_FALSE(GetImagePixels32(pixels.data(), 3, 2, T::RGBA32, f.x, f.y, f.w, f.h, untouched.data()));
        log.Expect(kLogTypeError, f.message);
        EXPECT_TRUE(SameColor(ColorRGBA32(9, 9, 9, 9), untouched[0]));
    }
    {
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(pixels.data(), 4, 4, T::BC7, 0, 0, 1, 1, out.data()));
        log.Expect(kLogTypeError, "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
    }
    {
        LogCapture log;
        // A single-pixel read has no status to return, so failure shows as opaque white plus the
        // log entry. The message also differs from the one the rectangle reader gives for BC7.
        const ColorRGBAf white = GetImagePixel(pixels.data(), 4, 4, T::BC7, true, true, 0, 0);
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), white);
        log.Expect(kLogTypeError, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.");
    }
    {
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(pixels.data(), 4, 4, T::ETC_RGB4_Alt, 0, 0, 1, 1, out.data()));
        log.Expect(kLogTypeError, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.");
    }
    {
        // Uncompressed formats other than the listed ones are refused by the rectangle readers.
        LogCapture log;
        EXPECT_FALSE(GetImagePixels32(pixels.data(), 3, 2, T::R8, 0, 0, 1, 1, out.data()));
        log.Expect(kLogTypeError, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.");
    }
}

TEST(ImageOperations, SinglePixelsWrapOrClamp)
{
    // 2 x 2 R8: 0, 100 / 200, 50.
    const uint8_t r8[4] = {0, 100, 200, 50};
    // True means clamp and false means repeat, x before y. Clamping (5, -3) gives (1, 0), and
    // repeating (-1, 2) on the next line gives the same texel. The mixed case wraps x 3 to 1 and
    // clamps y 7 to 1. R8 is readable here although GetImagePixels32 refuses it.
    EXPECT_FLOAT_EQ(100 / 255.0f, GetImagePixel(r8, 2, 2, T::R8, true, true, 5, -3).r);
    EXPECT_FLOAT_EQ(100 / 255.0f, GetImagePixel(r8, 2, 2, T::R8, false, false, -1, 2).r);
    EXPECT_FLOAT_EQ(50 / 255.0f, GetImagePixel(r8, 2, 2, T::R8, false, true, 3, 7).r);

    // Bilinear: u = v = 0 is texel (0, 0); half a texel left of the right edge averages the last
    // column with the first when repeating, and stays on the last column when clamping.
    const uint8_t gray[2] = {0, 200};
    EXPECT_EQ(0.0f, GetImagePixelBilinear(gray, 2, 1, T::Alpha8, true, true, 0.0f, 0.0f).a);
    EXPECT_FLOAT_EQ(100 / 255.0f, GetImagePixelBilinear(gray, 2, 1, T::Alpha8, false, true, 1.5f / 2, 0.0f).a);
    EXPECT_FLOAT_EQ(200 / 255.0f, GetImagePixelBilinear(gray, 2, 1, T::Alpha8, true, true, 1.5f / 2, 0.0f).a);
    // u * width = 0.25, so the result is three quarters of 0 plus one quarter of 200, which is 50.
    EXPECT_FLOAT_EQ(50 / 255.0f, GetImagePixelBilinear(gray, 2, 1, T::Alpha8, true, true, 0.125f, 0.0f).a);

    OwnedImage image(2, 2, T::RGBA32);
    memset(image.data, 0, 16);
    // x repeats from -1 to 1 and y clamps from 2 to 1, so the write lands on the last pixel, whose
    // red byte is at offset 12.
    image.SetPixel(-1, 2, false, true, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(255, image.data[(1 * 2 + 1) * 4]);
}

TEST(ImageOperations, WritingRectangles)
{
    std::vector<uint8_t> pixels(3 * 2 * 4, 0);
    const std::vector<ColorRGBAf> colors(6, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    // The fifth number of the rectangle group is the colour count, here exactly 2 * 1. The write
    // starts at pixel (1, 1), byte 16, so bytes 12 to 15 before it must stay zero.
    ASSERT_TRUE(SetImagePixels(pixels.data(), 3, 2, T::RGBA32, 1, 1, 2, 1, 2, colors.data()));
    EXPECT_EQ(Bytes({0, 0, 0, 0}), std::vector<uint8_t>(pixels.begin() + 12, pixels.begin() + 16));
    EXPECT_EQ(Bytes({255, 128, 0, 255}), std::vector<uint8_t>(pixels.begin() + 16, pixels.begin() + 20));

    struct Failure
    {
        T format;
        int x, y, w, h, count;
        const char* message;
    };
    const Failure failures[] = {
        {T::DXT5, 0, 0, 1, 1, 1, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {T::RGBA32, 0, 0, 0, 1, 1, "Width and height must be positive"},
        // The array size is checked before the bounds.
        {T::RGBA32, 2, 0, 2, 2, 3, "Array size must be at least width*height"},
        {T::RGBA32, 2, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
        {T::BGRA32, 0, 0, 1, 1, 1, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
    };
    for (const Failure& f : failures)
    {
        std::vector<uint8_t> untouched(pixels);
        LogCapture log;
        EXPECT_FALSE(SetImagePixels(untouched.data(), 3, 2, f.format, f.x, f.y, f.w, f.h, f.count, colors.data()));
        log.Expect(kLogTypeError, f.message);
        EXPECT_EQ(pixels, untouched);
    }
}

TEST(ImageOperations, DecodeBlockImageWalksBlocksAndClipsTheLastOnes)
{
    struct Call
    {
        uint64_t value;
        size_t offset;
        int columns, rows, pixelBytes;
    };
    // Static storage lets the lambda use both variables without capturing them, which keeps it
    // convertible to a plain function pointer. They must be prepared before a decode: base set to
    // the destination, calls emptied.
    static std::vector<Call> calls;
    static uint8_t* base;
    auto record = [](uint64_t value, uint8_t* destination, int, int, int, int columns, int rows, int pixelBytes) {
        calls.push_back({value, (size_t)(destination - base), columns, rows, pixelBytes});
    };
    std::vector<uint8_t> blocks(16 * 4);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = (uint8_t)i;
    // Bytes are assembled with the first one most significant. The index counts blocks, of 8 bytes
    // for FetchBlock64 and 16 for the 128-bit pair, so block 1 of the latter starts at byte 16 and
    // its second half at byte 24.
    EXPECT_EQ(0x0001020304050607ull, FetchBlock64(blocks.data(), 0));
    EXPECT_EQ(0x08090A0B0C0D0E0Full, FetchBlock64(blocks.data(), 1));
    EXPECT_EQ(0x1011121314151617ull, FetchBlock128First(blocks.data(), 1));
    EXPECT_EQ(0x18191A1B1C1D1E1Full, FetchBlock128Second(blocks.data(), 1));
    EXPECT_EQ(0u, FetchNoBlock(blocks.data(), 3));
    EXPECT_EQ(3u, PassBlockIndex(blocks.data(), 3));

    // 6 x 5 pixels: 2 x 2 blocks, the right and bottom ones clipped to 2 and 1.
    std::vector<uint32_t> rgba(6 * 5);
    base = reinterpret_cast<uint8_t*>(rgba.data());
    calls.clear();
    DecodeBlockImage(&FetchBlock64, record, &PassBlockIndex, record, rgba.data(), blocks.data(), 6, 5, 6, 5);
    // Four blocks with two fetch-and-decode passes each make 8 calls. Both passes run on a block
    // before the walk moves on, so even entries hold fetched block data and odd ones the block
    // index.
    ASSERT_EQ(8u, calls.size());
    EXPECT_EQ(0x0001020304050607ull, calls[0].value);
    EXPECT_EQ(0u, calls[1].value);
    EXPECT_EQ((size_t)16, calls[2].offset);
    EXPECT_EQ(2, calls[2].columns);
    EXPECT_EQ(4, calls[2].rows);
    // The third block starts the second block row: 4 pixel rows of 6 pixels at 4 bytes each,
    // offset 96. One of its rows remains inside the height of 5.
    EXPECT_EQ((size_t)(4 * 6 * 4), calls[4].offset);
    EXPECT_EQ(1, calls[4].rows);
    EXPECT_EQ(4, calls[4].pixelBytes);

    // A 4 x 4 source into a 2 x 2 destination: one block at 2 x 2 pixels.
    std::vector<uint16_t> small(4);
    base = reinterpret_cast<uint8_t*>(small.data());
    calls.clear();
    // The source size comes before the destination size. Clipping follows the destination, so the
    // block is cut to 2 x 2, and the pixel size of 2 follows from the uint16_t buffer.
    DecodeBlockImage(&FetchBlock64, record, &FetchNoBlock, record, small.data(), blocks.data(), 4, 4, 2, 2);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(2, calls[0].columns);
    EXPECT_EQ(2, calls[0].rows);
    EXPECT_EQ(2, calls[0].pixelBytes);
}
