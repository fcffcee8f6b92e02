/*
 * Answers questions about texture formats from their numbers: bytes per pixel, channel layout,
 * matching GraphicsFormat, and the bytes that images and mip chains take. The predicates compare
 * raw numbers against ranges, so they and the tables depend on the numbering in FormatEnums.h and
 * must change together with it. Size queries build on one another: a chain size sums level sizes,
 * a level size shrinks the sides and asks for an image size, and that rounds to blocks or
 * multiplies by the bytes per pixel. The tables are constant, so there is no state to set up and
 * no order of calls.
 */
#include "Runtime/Graphics/Format/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
using TF = TextureFormat;
using GF = GraphicsFormat;

// Number 0 counts too, so asset formats index the tables directly by their number, without an
// offset.
constexpr int kAssetFormatCount = kTextureFormatLastAsset + 1;

// Bytes per pixel of formats 0..65; ABGR32, Luminance8 and ARGB1555 follow at 66..68.
constexpr uint8_t kBlockBytes[kAssetFormatCount + 3] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,     // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,      // 10-19
    16, 2, 4, 12, 0, 0, 0, 0, 0, 0,    // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // 50-59
    0, 0, 2, 1, 0, 0,                  // 60-65
    4, 1, 2,                           // 1000-1002
};

// Linear and sRGB GraphicsFormat rows per TextureFormat 0..65 (None: no sRGB row).
constexpr GraphicsFormat kGraphicsFormatRows[kAssetFormatCount][2] = {
    {GF::None, GF::None},                                   // 0
    {GF::Alpha8_UNorm, GF::None},                           // Alpha8
    {GF::BGRA4_UNormPack16, GF::None},                      // ARGB4444
    {GF::RGB8_UNorm, GF::RGB8_SRGB},                        // RGB24
    {GF::RGBA8_UNorm, GF::RGBA8_SRGB},                      // RGBA32
    {GF::ARGB8_UNorm, GF::ARGB8_SRGB},                      // ARGB32
    {GF::ARGB32_SFloat, GF::None},                          // ARGBFloat
    {GF::B5G6B5_UNormPack16, GF::None},                     // RGB565
    {GF::BGR8_UNorm, GF::BGR8_SRGB},                        // BGR24
    {GF::R16_UNorm, GF::None},                              // R16
    {GF::RGB_DXT1_UNorm, GF::RGB_DXT1_SRGB},                // DXT1
    {GF::RGBA_DXT3_UNorm, GF::RGBA_DXT3_SRGB},              // DXT3
    {GF::RGBA_DXT5_UNorm, GF::RGBA_DXT5_SRGB},              // DXT5
    {GF::RGBA4_UNormPack16, GF::None},                      // RGBA4444
    {GF::BGRA8_UNorm, GF::BGRA8_SRGB},                      // BGRA32
    {GF::R16_SFloat, GF::None},                             // RHalf
    {GF::RG16_SFloat, GF::None},                            // RGHalf
    {GF::RGBA16_SFloat, GF::None},                          // RGBAHalf
    {GF::R32_SFloat, GF::None},                             // RFloat
    {GF::RG32_SFloat, GF::None},                            // RGFloat
    {GF::RGBA32_SFloat, GF::None},                          // RGBAFloat
    {GF::YUV, GF::None},                                    // YUV422
    {GF::RGB9E5_UFloatPack32, GF::None},                    // RGB9e5
    {GF::RGB32_SFloat, GF::None},                           // RGBFloat
    {GF::RGB_BC6H_UFloat, GF::None},                        // BC6H
    {GF::RGBA_BC7_UNorm, GF::RGBA_BC7_SRGB},                // BC7
    {GF::R_BC4_UNorm, GF::None},                            // BC4
    {GF::RG_BC5_UNorm, GF::None},                           // BC5
    {GF::RGB_DXT1_UNorm, GF::RGB_DXT1_SRGB},                // DXT1Crunched
    {GF::RGBA_DXT5_UNorm, GF::RGBA_DXT5_SRGB},              // DXT5Crunched
    {GF::RGB_PVRTC_2BPP_UNorm, GF::RGB_PVRTC_2BPP_SRGB},    // PVRTC_RGB2
    {GF::RGBA_PVRTC_2BPP_UNorm, GF::RGBA_PVRTC_2BPP_SRGB},  // PVRTC_RGBA2
    {GF::RGB_PVRTC_4BPP_UNorm, GF::RGB_PVRTC_4BPP_SRGB},    // PVRTC_RGB4
    {GF::RGBA_PVRTC_4BPP_UNorm, GF::RGBA_PVRTC_4BPP_SRGB},  // PVRTC_RGBA4
    {GF::RGB_ETC_UNorm, GF::RGB_ETC2_SRGB},                 // ETC_RGB4
    {GF::None, GF::None}, {GF::None, GF::None}, {GF::None, GF::None}, // 35-37
    {GF::None, GF::None}, {GF::None, GF::None}, {GF::None, GF::None}, // 38-40
    {GF::R_EAC_UNorm, GF::None},                            // EAC_R
    {GF::R_EAC_SNorm, GF::None},                            // EAC_R_SIGNED
    {GF::RG_EAC_UNorm, GF::None},                           // EAC_RG
    {GF::RG_EAC_SNorm, GF::None},                           // EAC_RG_SIGNED
    {GF::RGB_ETC2_UNorm, GF::RGB_ETC2_SRGB},                // ETC2_RGB
    {GF::RGB_A1_ETC2_UNorm, GF::RGB_A1_ETC2_SRGB},          // ETC2_RGBA1
    {GF::RGBA_ETC2_UNorm, GF::RGBA_ETC2_SRGB},              // ETC2_RGBA8
    {GF::RGBA_ASTC4X4_UNorm, GF::RGBA_ASTC4X4_SRGB},        // ASTC_RGB_4x4
    {GF::RGBA_ASTC5X5_UNorm, GF::RGBA_ASTC5X5_SRGB},
    {GF::RGBA_ASTC6X6_UNorm, GF::RGBA_ASTC6X6_SRGB},
    {GF::RGBA_ASTC8X8_UNorm, GF::RGBA_ASTC8X8_SRGB},
    {GF::RGBA_ASTC10X10_UNorm, GF::RGBA_ASTC10X10_SRGB},
    {GF::RGBA_ASTC12X12_UNorm, GF::RGBA_ASTC12X12_SRGB},
    {GF::RGBA_ASTC4X4_UNorm, GF::RGBA_ASTC4X4_SRGB},        // ASTC_RGBA_4x4
    {GF::RGBA_ASTC5X5_UNorm, GF::RGBA_ASTC5X5_SRGB},
    {GF::RGBA_ASTC6X6_UNorm, GF::RGBA_ASTC6X6_SRGB},
    {GF::RGBA_ASTC8X8_UNorm, GF::RGBA_ASTC8X8_SRGB},
    {GF::RGBA_ASTC10X10_UNorm, GF::RGBA_ASTC10X10_SRGB},
    {GF::RGBA_ASTC12X12_UNorm, GF::RGBA_ASTC12X12_SRGB},
    {GF::RGB_ETC_UNorm, GF::None},                          // ETC_RGB4_Alt
    {GF::RGBA_ETC2_UNorm, GF::None},                        // ETC_RGBA8_Alt
    {GF::RG8_UNorm, GF::None},                              // RG16
    {GF::R8_UNorm, GF::None},                               // R8
    {GF::RGB_ETC_UNorm, GF::RGB_ETC2_SRGB},                 // ETC_RGB4Crunched
    {GF::RGBA_ETC2_UNorm, GF::RGBA_ETC2_SRGB},              // ETC2_RGBA8Crunched
};

// Zero bits and a zero mask mark a channel that the format does not store.
constexpr TextureChannelLayout kNoChannel = {0, 0, 0};
// Builds the mask from count and shift: Bits(5, 11) gives {5, 11, 0xF800}. The count has to stay
// below 32, since a 32-bit value cannot be shifted by its full width.
constexpr TextureChannelLayout Bits(uint32_t count, uint32_t shift) { return {count, shift, ((1u << count) - 1u) << shift}; }
// For float and half records the shift field holds the component index, not a bit position:
// Component(2) gives {1, 2, 4}.
constexpr TextureChannelLayout Component(uint32_t index) { return {1, index, 1u << index}; }

// Channels are passed in the order alpha, red, green, blue, whatever their order in memory; the
// shifts alone say where they lie.
constexpr TexturePixelLayout Integer(uint32_t bytes, TextureChannelLayout a, TextureChannelLayout r, TextureChannelLayout g, TextureChannelLayout b)
{
    return {1, 0, 0, bytes, {0, 0, 0}, a, r, g, b};
}
constexpr TexturePixelLayout Float32(uint32_t bytes, TextureChannelLayout a, TextureChannelLayout r, TextureChannelLayout g, TextureChannelLayout b)
{
    return {0, 1, 0, bytes, {0, 0, 0}, a, r, g, b};
}
constexpr TexturePixelLayout Half(uint32_t bytes, TextureChannelLayout a, TextureChannelLayout r, TextureChannelLayout g, TextureChannelLayout b)
{
    return {0, 0, 1, bytes, {0, 0, 0}, a, r, g, b};
}

// Pairs a record with its format because the table below is searched, not indexed: it has gaps,
// and its last two formats are numbered from 1000 up.
struct PixelLayoutEntry
{
    TextureFormat format;
    TexturePixelLayout layout;
};

// Kept apart from the table so that a failed search has a record to return by reference.
constexpr TexturePixelLayout kRGBA32Layout = Integer(4, Bits(8, 24), Bits(8, 0), Bits(8, 8), Bits(8, 16));

// Shifts count from the low end of a little-endian word, so shift 0 is the first byte in memory:
// ARGB32 has alpha at shift 0 and blue at 24. For packed 16-bit formats they are bit positions in
// the word: ARGB4444 has alpha in the top four bits. YUV422 and RGB9e5 set none of the three kind
// flags, so a reader has to treat them separately.
constexpr PixelLayoutEntry kPixelLayouts[] = {
    {TF::Alpha8, Integer(1, Bits(8, 0), kNoChannel, kNoChannel, kNoChannel)},
    {TF::ARGB4444, Integer(2, Bits(4, 12), Bits(4, 8), Bits(4, 4), Bits(4, 0))},
    {TF::RGB24, Integer(3, kNoChannel, Bits(8, 0), Bits(8, 8), Bits(8, 16))},
    // RGBA32 is the record of every format without one of its own (kRGBA32Layout).
    {TF::ARGB32, Integer(4, Bits(8, 0), Bits(8, 8), Bits(8, 16), Bits(8, 24))},
    {TF::ARGBFloat, Float32(16, Component(0), Component(1), Component(2), Component(3))},
    {TF::RGB565, Integer(2, kNoChannel, Bits(5, 11), Bits(6, 5), Bits(5, 0))},
    {TF::BGR24, Integer(3, kNoChannel, Bits(8, 16), Bits(8, 8), Bits(8, 0))},
    {TF::RGBA4444, Integer(2, Bits(4, 0), Bits(4, 12), Bits(4, 8), Bits(4, 4))},
    {TF::BGRA32, Integer(4, Bits(8, 24), Bits(8, 16), Bits(8, 8), Bits(8, 0))},
    {TF::RHalf, Half(2, kNoChannel, Component(0), kNoChannel, kNoChannel)},
    {TF::RGHalf, Half(4, kNoChannel, Component(0), Component(1), kNoChannel)},
    {TF::RGBAHalf, Half(8, Component(3), Component(0), Component(1), Component(2))},
    {TF::RFloat, Float32(4, kNoChannel, Component(0), kNoChannel, kNoChannel)},
    {TF::RGFloat, Float32(8, kNoChannel, Component(0), Component(1), kNoChannel)},
    {TF::RGBAFloat, Float32(16, Component(3), Component(0), Component(1), Component(2))},
    {TF::YUV422, {0, 0, 0, 2, {0, 0, 0}, kNoChannel, kNoChannel, kNoChannel, kNoChannel}},
    {TF::RGB9e5, {0, 0, 0, 4, {0, 0, 0}, kNoChannel, Bits(9, 0), Bits(9, 9), Bits(9, 18)}},
    {TF::RGBFloat, Float32(12, kNoChannel, Component(0), Component(1), Component(2))},
    {TF::RG16, Integer(2, kNoChannel, Bits(8, 0), Bits(8, 8), kNoChannel)},
    {TF::R8, Integer(1, kNoChannel, Bits(8, 0), kNoChannel, kNoChannel)},
    {TF::ABGR32, Integer(4, Bits(8, 0), Bits(8, 24), Bits(8, 16), Bits(8, 8))},
    {TF::ARGB1555, Integer(2, Bits(1, 15), Bits(5, 10), Bits(5, 5), Bits(5, 0))},
};

inline int32_t N(TextureFormat f) { return ToInt(f); }
// Both ends are included.
inline bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Sizes are widened first: a side near 2^31 must not wrap while it is rounded up to whole blocks.
inline uint64_t Blocks(int64_t width, int64_t height, int64_t blockSize, uint64_t blockBytes)
{
    // A partly covered block counts as a whole one: 5 x 5 pixels in 4 x 4 blocks of 8 bytes give 2
    // * 2 * 8 = 32 bytes.
    return (uint64_t)((width + blockSize - 1) / blockSize) * (uint64_t)((height + blockSize - 1) / blockSize) * blockBytes;
}
}

// A result of 0 means that the format has no size per pixel, so callers must not divide by it
// unchecked.
uint32_t GetTextureFormatBlockBytes(TextureFormat format)
{
    const int32_t v = N(format);
    if (InRange(v, 0, kTextureFormatLastAsset))
        return kBlockBytes[v];
    // The three high numbers are folded in behind the asset formats: 1002 reads entry 66 + 1002 -
    // 1000 = 68.
    if (InRange(v, N(TF::ABGR32), N(TF::ARGB1555)))
        return kBlockBytes[kAssetFormatCount + v - N(TF::ABGR32)];
    return 0;
}

// The product is formed in 64 bits and then tested against the signed range: 2^27 pixels of 16
// bytes make 2^31, one more than fits, and give 0. Block formats also give 0, as their bytes per
// pixel are 0.
int32_t ComputeTextureRowBytes(int width, TextureFormat format)
{
    const int64_t bytes = (int64_t)width * (int64_t)GetTextureFormatBlockBytes(format);
    return bytes >= INT32_MIN && bytes <= INT32_MAX ? (int32_t)bytes : 0;
}

// The size functions below do not include these bytes; whoever allocates a buffer adds them.
int GetImageTailPaddingBytes() { return 16; }

// Numbers 35 to 40 are unassigned, hence the two ranges. The formats from 1000 up are not valid
// here, although some of the other queries know them.
bool IsValidTextureFormat(TextureFormat format)
{
    const int32_t v = N(format);
    return InRange(v, 1, 34) || InRange(v, 41, kTextureFormatLastAsset);
}

// Not the complement of IsCompressedTextureFormat: R16 (9), for example, is in neither set.
bool IsUncompressedImageFormat(TextureFormat format)
{
    const int32_t v = N(format);
    return InRange(v, 1, 8) || InRange(v, 13, 23) || v == N(TF::RG16) || v == N(TF::R8) || format == TF::ABGR32 || format == TF::ARGB1555;
}

// The crunched formats 28, 29, 64 and 65 belong to this set. The alternative ETC numbers 60 and 61
// do not, although CalculateImageSize measures them in blocks.
bool IsCompressedTextureFormat(TextureFormat format)
{
    const int32_t v = N(format);
    return InRange(v, 10, 12) || InRange(v, 24, 34) || InRange(v, 41, 59) || v == 64 || v == 65;
}

// For these four CalculateImageSize gives 0, because the length of crunched data does not follow
// from the image's sides.
bool IsCrunchedTextureFormat(TextureFormat format)
{
    return format == TF::DXT1Crunched || format == TF::DXT5Crunched || format == TF::ETC_RGB4Crunched || format == TF::ETC2_RGBA8Crunched;
}

namespace
{
// The formats with 4 x 4 blocks of 8 or 16 bytes that texture code rounds to whole blocks.
bool IsFourByFourBlockFormat(int32_t v)
{
    // ASTC 4 x 4 (48 and 54) and the numbers 60 and 61 are left out, so membership does not follow
    // from the block size alone. Both size rules below share this set, and a change here moves
    // both.
    return InRange(v, 10, 12) || InRange(v, 24, 27) || v == 34 || InRange(v, 41, 47) || v == 64 || v == 65;
}
}

// DXT1Crunched and DXT5Crunched (28 and 29) are added here because the shared set lacks them.
// PVRTC and ASTC give 1, so a caller gets no rounding for them from this value.
int GetTextureFormatSizeGranularity(TextureFormat format)
{
    const int32_t v = N(format);
    return IsFourByFourBlockFormat(v) || v == 28 || v == 29 ? 4 : 1;
}

// The special cases come first: 16 for the 2-bit PVRTC formats, 8 for the 4-bit ones and for 60
// and 61. What remains falls back to the shared block set or to 1.
int GetTextureFormatMinimumMipSize(TextureFormat format)
{
    const int32_t v = N(format);
    if (v == 30 || v == 31)
        return 16;
    if (v == 32 || v == 33 || v == 60 || v == 61)
        return 8;
    return IsFourByFourBlockFormat(v) ? 4 : 1;
}

// Goes by the format number, not by the GraphicsFormat: ASTC numbers 48 to 53 answer false and 54
// to 59 true, though both groups map to the same RGBA rows.
bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (N(format))
    {
    case 1: case 2: case 4: case 5: case 6: case 11: case 12: case 13: case 14: case 17: case 20:
    case 25: case 29: case 31: case 33: case 46: case 47: case 61: case 65:
        return true;
    default:
        return InRange(N(format), 54, 59);
    }
}

// Joins the half and float sets below with RGB9e5 (22) and BC6H (24). YUV422 (21) lies between
// them and is skipped, so the ranges cannot be merged.
bool IsHDRTextureFormat(TextureFormat format)
{
    const int32_t v = N(format);
    return v == 6 || InRange(v, 15, 20) || v == 22 || v == 23 || v == 24;
}

bool IsHalfTextureFormat(TextureFormat format) { return InRange(N(format), 15, 17); }

// ARGBFloat (6) and RGBFloat (23) lie outside the run 18 to 20 and are tested by themselves.
bool IsFloatTextureFormat(TextureFormat format)
{
    const int32_t v = N(format);
    return v == 6 || InRange(v, 18, 20) || v == 23;
}

bool IsFloat32TextureFormat(TextureFormat format) { return IsFloatTextureFormat(format); }

// Formats that are not crunched come back unchanged, so callers need not test first.
TextureFormat GetUncrunchedTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case TF::DXT1Crunched: return TF::DXT1;
    case TF::DXT5Crunched: return TF::DXT5;
    case TF::ETC_RGB4Crunched: return TF::ETC_RGB4;
    case TF::ETC2_RGBA8Crunched: return TF::ETC2_RGBA8;
    default: return format;
    }
}

// The renderer matters for RGB565 alone; the other listed formats are accepted on any device.
bool CanReadPixelsToTextureFormat(TextureFormat format, int rendererKind)
{
    switch (format)
    {
    case TF::RGB24: case TF::RGBA32: case TF::ARGB32: case TF::ARGBFloat: case TF::RGBAHalf: case TF::RGBAFloat: case TF::RG16:
        return true;
    case TF::RGB565:
        return rendererKind == 8 || rendererKind == 11 || rendererKind == 16;
    default:
        return false;
    }
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::Depth || format == RenderTextureFormat::ShadowMap;
}

// The cases are raw RenderTextureFormat numbers, so renumbering that enum would change the answers
// without a compile error.
bool IsHDRRenderTextureFormat(RenderTextureFormat format)
{
    switch (ToInt(format))
    {
    case 2: case 11: case 12: case 13: case 14: case 15: case 22:
        return true;
    default:
        return false;
    }
}

// Searches the table in order and returns a reference to constant data, which stays valid for the
// whole run. Because of the fallback a block format such as DXT1 reports 4 bytes per pixel; ask
// IsUncompressedImageFormat before using a record to address pixels.
const TexturePixelLayout& GetTexturePixelLayout(TextureFormat format)
{
    for (const PixelLayoutEntry& entry : kPixelLayouts)
        if (entry.format == format)
            return entry.layout;
    return kRGBA32Layout;
}

GraphicsFormat GetGraphicsFormatForTextureFormat(TextureFormat format, bool sRGB)
{
    const int32_t v = N(format);
    // This check guards the table index. Numbers from 1000 up end here with None, while the
    // unassigned 35 to 40 reach None through their rows.
    if (!InRange(v, 0, kTextureFormatLastAsset))
        return GF::None;
    const GraphicsFormat srgbRow = kGraphicsFormatRows[v][1];
    // A format without an sRGB row answers with its linear one even when sRGB is asked: RGB565
    // gives B5G6B5_UNormPack16 both times.
    return sRGB && srgbRow != GF::None ? srgbRow : kGraphicsFormatRows[v][0];
}

// Picks the block shape and block bytes by format number. Formats that reach the default case are
// measured per pixel, and there the crunched and unassigned ones become 0 through their zero table
// entry.
uint64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    int64_t w = width;
    int64_t h = height;
    switch (N(format))
    {
    // 4 x 4 blocks of 8 bytes, half a byte per pixel: a 1 x 1 level still takes 8 bytes.
    case 10: case 26: case 34: case 41: case 42: case 45: case 46: case 60:
        return Blocks(w, h, 4, 8);
    case 11: case 12: case 24: case 25: case 27: case 43: case 44: case 47: case 48: case 54: case 61:
        return Blocks(w, h, 4, 16);
    case 30: case 31:
        // 2 bits per pixel over at least 16 x 8 pixels.
        w = std::max<int64_t>(w, 16);
        h = std::max<int64_t>(h, 8);
        // An 8 x 4 block takes 8 bytes, so the width rounded up to 8 is also the byte count of one
        // block row: 16 x 8 pixels give 16 * 2 = 32 bytes.
        return (uint64_t)((w + 7) / 8 * 8) * (uint64_t)((h + 3) / 4);
    case 32: case 33:
        // At least 2 x 2 blocks are stored, so a 1 x 1 level takes 32 bytes.
        return Blocks(std::max<int64_t>(w, 8), std::max<int64_t>(h, 8), 4, 8);
    // ASTC blocks take 16 bytes at any footprint; only the block side changes: 12 x 12 pixels in 5
    // x 5 blocks give 3 * 3 * 16 = 144 bytes.
    case 49: case 55: return Blocks(w, h, 5, 16);
    case 50: case 56: return Blocks(w, h, 6, 16);
    case 51: case 57: return Blocks(w, h, 8, 16);
    case 52: case 58: return Blocks(w, h, 10, 16);
    case 53: case 59: return Blocks(w, h, 12, 16);
    case 21:
        return (uint64_t)w * (uint64_t)h * 2;
    default:
        // The row in 64 bits: a wide row of a large format passes 2^32 bytes.
        return (uint64_t)h * (uint64_t)w * (uint64_t)GetTextureFormatBlockBytes(format);
    }
}

// The bit width of the largest side is the number of halvings down to 1, plus one: 256 and 300
// both give 9. The 0 in the list keeps negative sides from becoming huge unsigned values; with no
// positive side the count is 0.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    const uint32_t largest = (uint32_t)std::max({width, height, depth, 0});
    return std::bit_width(largest);
}

uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int mipCount)
{
    // Needed because CalculateMipLevelSize raises sides to 1 and would count an empty image as 1 x
    // 1.
    if (width == 0 || height == 0)
        return 0;
    // Past the full chain every level is 1 x 1: those are counted at once, so a count read from
    // a file (up to 2^31) costs no more than a real chain.
    const int chain = std::max(CalculateMipMapCount3D(width, height, 1), 1);
    uint64_t size = 0;
    for (int i = 0; i < std::min(mipCount, chain); ++i)
        size += CalculateMipLevelSize(width, height, format, i);
    // For 4 x 4 RGBA32 and 5 levels the chain is 3: 64 + 16 + 4 = 84 bytes, and the two extra
    // levels add 4 each, giving 92.
    if (mipCount > chain)
        size += (uint64_t)(mipCount - chain) * CalculateImageSize(1, 1, format);
    return size;
}

uint64_t CalculateImageFullMipChainSize(int width, int height, TextureFormat format)
{
    return CalculateImageMipMapSize(width, height, format, std::max(CalculateMipMapCount3D(width, height, 1), 1));
}

// Sides are halved rounding down and never drop below 1: level 3 of 100 x 30 is 12 x 3, which in
// DXT1 takes 3 * 1 * 8 = 24 bytes. The level must not be negative, as it is used as a shift count.
uint64_t CalculateMipLevelSize(int width, int height, TextureFormat format, int mip)
{
    // Beyond 31 levels every side is 1.
    const int shift = std::min(mip, 31);
    return CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
}
