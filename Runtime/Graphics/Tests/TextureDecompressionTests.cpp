// The CPU decompression dispatcher: PVRTC images built by hand from the block layout (colour words,
// modulation words, Morton block order), ASTC through our layer against the codec's own decode,
// the formats the dispatcher declines, and the fallback warnings.

#include "Runtime/Graphics/TextureDecompression.h"

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

// The packaged codec is a shared library; its header exports its C entry points only when told so.
#define ASTCENC_DYNAMIC_LIBRARY
#include <astcenc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Colour words: A in the low half (bit 0: mode), B in the high half.
    uint32_t PvrOpaqueA(int r5, int g5, int b4, int mode) { return 0x8000u | r5 << 10 | g5 << 5 | b4 << 1 | mode; }
    uint32_t PvrOpaqueB(int r5, int g5, int b5) { return (0x8000u | r5 << 10 | g5 << 5 | b5) << 16; }
    uint32_t PvrTranslucentA(int a3, int r4, int g4, int b3, int mode) { return (uint32_t)(a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1 | mode); }
    uint32_t PvrTranslucentB(int a3, int r4, int g4, int b4) { return (uint32_t)(a3 << 12 | r4 << 8 | g4 << 4 | b4) << 16; }

    int PvrExpand5(int c) { return (c << 3) | (c >> 2); }

    // Block (x, y) sits at the interleaving of y (even bits) and x (odd bits) over the smaller
    // side's bit count; the longer side's upper bits follow.
    size_t PvrMortonIndex(int blocksX, int blocksY, int x, int y)
    {
        int bits = 0;
        while ((1 << (bits + 1)) <= std::min(blocksX, blocksY))
            ++bits;
        size_t index = 0;
        for (int b = 0; b < bits; ++b)
            index |= (size_t)((y >> b) & 1) << (2 * b) | (size_t)((x >> b) & 1) << (2 * b + 1);
        const int rest = blocksX > blocksY ? x >> bits : y >> bits;
        return index | (size_t)rest << (2 * bits);
    }

    struct PvrBlock
    {
        uint32_t modulation;
        uint32_t colors;
    };

    std::vector<uint8_t> PvrImage(int blocksX, int blocksY, const std::function<PvrBlock(int bx, int by)>& block)
    {
        std::vector<uint8_t> bytes((size_t)blocksX * blocksY * 8);
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
            {
                const PvrBlock b = block(bx, by);
                uint8_t* p = &bytes[PvrMortonIndex(blocksX, blocksY, bx, by) * 8];
                for (int i = 0; i < 4; ++i)
                {
                    p[i] = (uint8_t)(b.modulation >> (8 * i));
                    p[4 + i] = (uint8_t)(b.colors >> (8 * i));
                }
            }
        return bytes;
    }

    std::vector<uint8_t> DecodeToRGBA(TextureFormat format, const std::vector<uint8_t>& src, int w, int h, int dstW, int dstH)
    {
        std::vector<uint8_t> dst((size_t)dstW * dstH * 4, 0xCD);
        EXPECT_TRUE(DecompressTextureFormat(format, TextureFormat::RGBA32, w, h, src.data(), dstW, dstH, dst.data()));
        return dst;
    }

    int PvrMix(int a, int b, int w) { return ((b - a) * w + a * 8) >> 3; }

    // 4 bits per pixel: 2-bit modulation value of texel (x, y) at bits 2 (4y + x).
    uint32_t PvrModulation4(const std::function<int(int x, int y)>& value)
    {
        uint32_t m = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                m |= (uint32_t)value(x, y) << (2 * (4 * y + x));
        return m;
    }
}

TEST(PVRTCDecompression, FourBitModulationMixesTheTwoColoursBySetWeights)
{
    // Every block: A red (31, 0, b4 15), B cyan (0, 31, 31); value (x + y) % 4.
    const auto src = PvrImage(2, 2, [](int, int) {
        return PvrBlock{PvrModulation4([](int x, int y) { return (x + y) % 4; }), PvrOpaqueA(31, 0, 15, 0) | PvrOpaqueB(0, 31, 31)};
    });
    const auto rgba = DecodeToRGBA(TextureFormat::PVRTC_RGB4, src, 8, 8, 8, 8);
    const int weights[4] = {0, 3, 5, 8};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = &rgba[(y * 8 + x) * 4];
            const int w = weights[((x % 4) + (y % 4)) % 4];
            ASSERT_EQ(p[0], PvrMix(255, 0, w)) << x << "," << y;
            ASSERT_EQ(p[1], PvrMix(0, 255, w)) << x << "," << y;
            ASSERT_EQ(p[2], 255);
            ASSERT_EQ(p[3], 255);
        }

    // With the mode bit: weights 0, 4, 4, 8 and value 2 clears alpha.
    const auto punch = PvrImage(2, 2, [](int, int) {
        return PvrBlock{PvrModulation4([](int x, int) { return x; }), PvrOpaqueA(31, 0, 15, 1) | PvrOpaqueB(0, 31, 31)};
    });
    const auto punched = DecodeToRGBA(TextureFormat::PVRTC_RGBA4, punch, 8, 8, 8, 8);
    const int punchWeights[4] = {0, 4, 4, 8};
    for (int x = 0; x < 8; ++x)
    {
        const uint8_t* p = &punched[(3 * 8 + x) * 4];
        EXPECT_EQ(p[0], PvrMix(255, 0, punchWeights[x % 4])) << x;
        EXPECT_EQ(p[3], x % 4 == 2 ? 0 : 255) << x;
    }
}

TEST(PVRTCDecompression, TranslucentColoursWidenAlphaAndChannels)
{
    // A: alpha 5 (-> 10 of 15), R F, G 8, B 3 (3 bits); B: alpha 7 (-> 14), R 0, G 1, B F.
    for (TextureFormat format : {TextureFormat::PVRTC_RGBA4, TextureFormat::PVRTC_RGBA2})
    {
        SCOPED_TRACE((int)format);
        const bool twoBit = format == TextureFormat::PVRTC_RGBA2;
        const uint32_t colors = PvrTranslucentA(5, 0xF, 0x8, 0x3, 0) | PvrTranslucentB(7, 0x0, 0x1, 0xF);
        const uint32_t modulation = twoBit ? 0xAAAAAAAAu : PvrModulation4([](int x, int) { return x % 2 == 0 ? 0 : 3; });
        const auto src = PvrImage(2, 2, [&](int, int) { return PvrBlock{modulation, colors}; });
        const int w = twoBit ? 16 : 8;
        const auto rgba = DecodeToRGBA(format, src, w, 8, w, 8);
        // 4-bit channels widen to 5 bits (c << 1 | c >> 3), 3-bit blue to (c << 2 | c >> 1).
        const int a[4] = {PvrExpand5(31), PvrExpand5(16 | 1), PvrExpand5(3 << 2 | 1), 10 * 17};
        const int b[4] = {0, PvrExpand5(2), PvrExpand5(31), 14 * 17};
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = &rgba[(2 * w + x) * 4];
            const int* e = x % 2 == 0 ? a : b;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(p[c], e[c]) << x << " channel " << c;
        }
    }
}

TEST(PVRTCDecompression, BlocksAreAddressedInMortonOrder)
{
    struct Case
    {
        TextureFormat format;
        int width, height;
    } cases[] = {
        {TextureFormat::PVRTC_RGB4, 16, 16},   // 4 x 4 blocks
        {TextureFormat::PVRTC_RGB4, 8, 8},     // the minimum 2 x 2
        {TextureFormat::PVRTC_RGB4, 32, 8},    // 8 x 2: x's upper bits follow
        {TextureFormat::PVRTC_RGB2, 16, 32},   // 2 x 8 blocks of 8 x 4
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width * 100 + c.height);
        const int blockW = c.format == TextureFormat::PVRTC_RGB2 ? 8 : 4;
        const int bx = c.width / blockW, by = c.height / 4;
        auto colourOf = [](int x, int y) { return std::array<int, 3>{x * 4 % 32, y * 4 % 32, (x + y) % 16}; };
        const auto src = PvrImage(bx, by, [&](int x, int y) {
            const auto col = colourOf(x, y);
            return PvrBlock{0, PvrOpaqueA(col[0], col[1], col[2], 0) | PvrOpaqueB(31, 31, 31)};
        });
        const auto rgba = DecodeToRGBA(c.format, src, c.width, c.height, c.width, c.height);
        // At a block's centre the block's own colour A stands alone.
        for (int y = 0; y < by; ++y)
            for (int x = 0; x < bx; ++x)
            {
                const auto col = colourOf(x, y);
                const uint8_t* p = &rgba[((size_t)(4 * y + 2) * c.width + blockW * x + blockW / 2) * 4];
                ASSERT_EQ(p[0], PvrExpand5(col[0])) << x << "," << y;
                ASSERT_EQ(p[1], PvrExpand5(col[1])) << x << "," << y;
                ASSERT_EQ(p[2], PvrExpand5(col[2] << 1 | col[2] >> 3)) << x << "," << y;
            }
    }
}

TEST(PVRTCDecompression, ColoursInterpolateBetweenBlockCentresAndWrap)
{
    // Left column of blocks black, right column red; modulation 0 (colour A).
    const auto src = PvrImage(2, 2, [](int bx, int) { return PvrBlock{0, PvrOpaqueA(bx ? 31 : 0, 0, 0, 0) | PvrOpaqueB(0, 0, 0)}; });
    const auto rgba = DecodeToRGBA(TextureFormat::PVRTC_RGB4, src, 8, 8, 8, 8);
    auto red = [&](int x, int y) { return (int)rgba[(y * 8 + x) * 4]; };
    EXPECT_EQ(red(2, 2), 0);     // centre of block 0
    EXPECT_EQ(red(6, 2), 255);   // centre of block 1
    // Halfway: 2 x 4 x 31 = 248 in units of 16 -> (248 >> 6) + (248 >> 1).
    EXPECT_EQ(red(4, 2), 127);
    EXPECT_EQ(red(0, 2), 127);   // halfway between block 1 and block 0 across the edge
    // A quarter of the way: 3 x 4 x 0 + 1 x 4 x 31 = 124 -> 1 + 62.
    EXPECT_EQ(red(3, 5), 63);

    // A 4 x 4 image still decodes from 2 x 2 blocks and writes only its 4 x 4 pixels, at the
    // destination's stride.
    std::vector<uint8_t> dst(6 * 4 * 4, 0xCD);
    ASSERT_TRUE(DecompressTextureFormat(TextureFormat::PVRTC_RGB4, TextureFormat::RGBA32, 4, 4, src.data(), 6, 4, dst.data()));
    EXPECT_EQ(dst[(2 * 6 + 2) * 4], 0);
    EXPECT_EQ(dst[(2 * 6 + 0) * 4], 127);
    EXPECT_EQ(dst[(2 * 6 + 4) * 4], 0xCD);
    EXPECT_EQ(dst[(3 * 6 + 5) * 4 + 3], 0xCD);
}

TEST(PVRTCDecompression, BlockCountsThatAreNotPowersOfTwoAreRefusedWithoutReadingPastTheBlocks)
{
    // 12 x 12 at 4 bits: 3 x 3 blocks (72 bytes), whose interleaved addresses would reach block 12.
    const std::vector<uint8_t> src(72, 0xFF);
    std::vector<uint8_t> dst(12 * 12 * 4, 0xCD);
    LogCapture log;
    EXPECT_TRUE(DecompressTextureFormat(TextureFormat::PVRTC_RGBA4, TextureFormat::RGBA32, 12, 12, src.data(), 12, 12, dst.data()));
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), (long)dst.size());
    log.Expect(kLogTypeError, "PVRTC image of 12x12 pixels has no power-of-two block layout; it is not decoded.");
}

TEST(PVRTCDecompression, TwoBitModesSelectDirectBitsOrAveragedNeighbours)
{
    // A black, B white; image 16 x 8 (2 x 2 blocks of 8 x 4).
    const uint32_t colorsDirect = PvrOpaqueA(0, 0, 0, 0) | PvrOpaqueB(31, 31, 31);
    const uint32_t colorsMode = PvrOpaqueA(0, 0, 0, 1) | PvrOpaqueB(31, 31, 31);

    // Without the mode bit: one bit per texel at 8y + x, weight 0 or 8.
    uint32_t direct = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            direct |= (uint32_t)((x * 3 + y) % 2) << (8 * y + x);
    const auto directImage = DecodeToRGBA(TextureFormat::PVRTC_RGB2, PvrImage(2, 2, [&](int, int) { return PvrBlock{direct, colorsDirect}; }), 16, 8, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(directImage[(y * 16 + x) * 4], (x % 8 * 3 + y % 4) % 2 ? 255 : 0) << x << "," << y;

    // With the mode bit: stored texels (x ^ y even) hold 2 bits in row order; even rows 3
    // (weight 8), odd rows 0. The flags: bit 0 clear = both directions; set, bit 20 picks vertical
    // (set) or horizontal (clear).
    uint32_t stored = 0;
    int slot = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (((x ^ y) & 1) == 0)
                stored |= (uint32_t)(y % 2 == 0 ? 3 : 0) << (2 * slot++);
    struct Case
    {
        const char* name;
        uint32_t modulation;
        int evenRowBetween, oddRowBetween;   // expected weight of the texels between stored ones
    } cases[] = {
        {"both directions", stored & ~1u, 4, 4},   // (8 + 8 + 0 + 0 + 2) / 4
        {"horizontal", (stored | 1u) & ~(1u << 20), 8, 0},
        {"vertical", stored | 1u | (1u << 20), 0, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = DecodeToRGBA(TextureFormat::PVRTC_RGB2, PvrImage(2, 2, [&](int, int) { return PvrBlock{c.modulation, colorsMode}; }), 16, 8, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
            {
                int w;
                if (((x ^ y) & 1) == 0)
                    w = y % 2 == 0 ? 8 : 0;
                else
                    w = y % 2 == 0 ? c.evenRowBetween : c.oddRowBetween;
                ASSERT_EQ(image[(y * 16 + x) * 4], PvrMix(0, 255, w)) << x << "," << y;
            }
    }
}

TEST(TextureDecompression, ASTCThroughOurLayerEqualsTheCodecsOwnDecode)
{
    struct Case
    {
        TextureFormat format;
        int block;
        int width, height, dstWidth, dstHeight;
    } cases[] = {
        {TextureFormat::ASTC_RGB_5x5, 5, 12, 12, 16, 16},     // 3 x 3 blocks into a stride of 64 bytes
        {TextureFormat::ASTC_RGBA_4x4, 4, 8, 8, 8, 8},
        {TextureFormat::ASTC_RGBA_8x8, 8, 20, 9, 24, 16},
        {TextureFormat::ASTC_RGB_12x12, 12, 12, 12, 12, 12},
        {TextureFormat::ASTC_RGBA_10x10, 10, 10, 30, 10, 30},
        {TextureFormat::ASTC_RGB_6x6, 6, 7, 7, 8, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.format);
        std::vector<uint8_t> pixels((size_t)c.width * c.height * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                uint8_t* p = &pixels[((size_t)y * c.width + x) * 4];
                p[0] = (uint8_t)(x * 20);
                p[1] = (uint8_t)(y * 9);
                p[2] = (uint8_t)((x ^ y) * 16);
                p[3] = (uint8_t)(255 - x * 5);
            }
        const size_t blocks = (size_t)((c.width + c.block - 1) / c.block) * ((c.height + c.block - 1) / c.block);
        std::vector<uint8_t> compressed(blocks * 16);
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), compressed.size());

        astcenc_config config;
        ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, c.block, c.block, 1, ASTCENC_PRE_FASTEST, 0, &config), ASTCENC_SUCCESS);
        astcenc_context* context = nullptr;
        ASSERT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
        void* slices[1] = {pixels.data()};
        astcenc_image image = {(unsigned)c.width, (unsigned)c.height, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        ASSERT_EQ(astcenc_compress_image(context, &image, &identity, compressed.data(), compressed.size(), 0), ASTCENC_SUCCESS);
        std::vector<uint8_t> reference((size_t)c.width * c.height * 4);
        void* refSlices[1] = {reference.data()};
        astcenc_image refImage = {(unsigned)c.width, (unsigned)c.height, 1, ASTCENC_TYPE_U8, refSlices};
        ASSERT_EQ(astcenc_decompress_image(context, compressed.data(), compressed.size(), &refImage, &identity, 0), ASTCENC_SUCCESS);
        astcenc_context_free(context);

        const auto ours = DecodeToRGBA(c.format, compressed, c.width, c.height, c.dstWidth, c.dstHeight);
        for (int y = 0; y < c.dstHeight; ++y)
            for (int x = 0; x < c.dstWidth; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    const uint8_t got = ours[((size_t)y * c.dstWidth + x) * 4 + k];
                    if (x < c.width && y < c.height)
                        ASSERT_EQ(got, reference[((size_t)y * c.width + x) * 4 + k]) << x << "," << y;
                    else
                        ASSERT_EQ(got, 0xCD) << "written outside the image at " << x << "," << y;
                }
    }
}

TEST(TextureDecompression, DispatcherDeclinesWhatItDoesNotDecode)
{
    const std::vector<uint8_t> src(1024, 0x5A);
    for (int format : {0, 4, 10, 11, 12, 24, 25, 26, 27, 28, 29, 35, 40, 42, 44, 60, 64, 65, 1000})
    {
        SCOPED_TRACE(format);
        std::vector<uint8_t> dst(8 * 8 * 4, 0xCD);
        EXPECT_FALSE(DecompressTextureFormat((TextureFormat)format, TextureFormat::RGBA32, 8, 8, src.data(), 8, 8, dst.data()));
        EXPECT_FALSE(DecompressImage((TextureFormat)format, TextureFormat::RGBA32, 8, 8, src.data(), 8, 8, dst.data()));
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xCD), (long)dst.size());
    }
    // ETC into a destination it has no packing for: handled, nothing written.
    std::vector<uint8_t> dst(8 * 8 * 4, 0xCD);
    EXPECT_TRUE(DecompressTextureFormat(TextureFormat::ETC_RGB4, TextureFormat::RGBA4444, 8, 8, src.data(), 8, 8, dst.data()));
    EXPECT_TRUE(DecompressTextureFormatMip(TextureFormat::ETC2_RGBA8, TextureFormat::RGB565, 8, 8, src.data(), 8, 8, dst.data(), 3));
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0xCD), (long)dst.size());

    // ETC1 data decodes exactly as the same bits declared ETC2 RGB; EAC R goes to R8 or RGBA32.
    std::vector<uint8_t> etc1(8 * 8 * 4), etc2(8 * 8 * 4, 1);
    ASSERT_TRUE(DecompressTextureFormat(TextureFormat::ETC_RGB4, TextureFormat::RGBA32, 8, 8, src.data(), 8, 8, etc1.data()));
    ASSERT_TRUE(DecompressTextureFormat(TextureFormat::ETC2_RGB, TextureFormat::RGBA32, 8, 8, src.data(), 8, 8, etc2.data()));
    EXPECT_EQ(etc1, etc2);
    std::vector<uint8_t> r8(64, 0), eacRGBA(256, 0);
    ASSERT_TRUE(DecompressTextureFormat(TextureFormat::EAC_R, TextureFormat::R8, 8, 8, src.data(), 8, 8, r8.data()));
    ASSERT_TRUE(DecompressTextureFormat(TextureFormat::EAC_R, TextureFormat::RGBA32, 8, 8, src.data(), 8, 8, eacRGBA.data()));
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(eacRGBA[i * 4], r8[i]);
        EXPECT_EQ(eacRGBA[i * 4 + 3], 255);
    }
}

TEST(TextureDecompression, FallbackWarningsNameTheFormatFamily)
{
    struct Case
    {
        int format;
        const char* text;
    } cases[] = {
        {10, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {33, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {64, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {34, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {42, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {65, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {46, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {25, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {26, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {28, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {4, "WARNING: Compressed texture format (4) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        PrintUnsupportedFormatWarning((TextureFormat)c.format);
        EXPECT_EQ(log.ConsoleText(), c.text);
    }
    LogCapture log;
    ReportASTCInternalError("astc/decoder.cpp", 42);
    EXPECT_EQ(log.ConsoleText(), "ASTCenc: Internal error: File=astc/decoder.cpp Line=42\n");
}
