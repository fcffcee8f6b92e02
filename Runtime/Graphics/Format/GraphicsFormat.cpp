/*
 * Answers questions about pixel formats from one constant table with a row per GraphicsFormat
 * value, and builds size computation, naming and image conversion on top of it. Most functions
 * index the table directly with the enum value, so the row order is part of the contract and is
 * sampled at compile time. ConvertImageData works out a row pitch and passes on to
 * ConvertImageSlices, which sends block-compressed sources to the decompressor and blits the rest
 * through ImageRef. Two small tables beside it map sample counts and render texture formats. The
 * tables are constant, so the lookups share no changing state.
 */
#include "Runtime/Graphics/Format/GraphicsFormat.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using GF = GraphicsFormat;
using TF = TextureFormat;
using RT = RenderTextureFormat;

// One row per GraphicsFormat value. Texture and render-texture code, the capability setup and
// the back ends all read this one table.
constexpr GraphicsFormatDesc kGraphicsFormatDescs[kGraphicsFormatCount] = {
    /*   0 */ {0, 0, 0, 0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::None, TF::None, RT::Count, 0, 0, "None", 0x0},
    /*   1 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA8_SRGB, TF::R8, RT::R8, 1, 0, "", 0x1c},
    /*   2 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA8_SRGB, TF::RG16, RT::RG8, 2, 0, "", 0x1c},
    /*   3 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA8_SRGB, TF::RGB24, RT::Count, 3, 0, "", 0x1c},
    /*   4 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA8_SRGB, TF::RGBA32, RT::RGBA8, 3, 1, "", 0x101c},
    /*   5 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA8_UNorm, TF::R8, RT::R8, 1, 0, "", 0x18},
    /*   6 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA8_UNorm, TF::RG16, RT::RG8, 2, 0, "", 0x18},
    /*   7 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA8_UNorm, TF::RGB24, RT::Count, 3, 0, "", 0x18},
    /*   8 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA8_UNorm, TF::RGBA32, RT::RGBA8, 3, 1, "", 0x1018},
    /*   9 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SNorm, GF::RGBA8_SNorm, TF::None, RT::Count, 1, 0, "", 0x28},
    /*  10 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SNorm, GF::RGBA8_SNorm, TF::None, RT::Count, 2, 0, "", 0x28},
    /*  11 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SNorm, GF::RGBA8_SNorm, TF::None, RT::Count, 3, 0, "", 0x28},
    /*  12 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA8_SNorm, TF::None, RT::Count, 3, 1, "", 0x28},
    /*  13 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UInt, GF::RGBA8_UInt, TF::None, RT::Count, 1, 0, "", 0x50},
    /*  14 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UInt, GF::RGBA8_UInt, TF::None, RT::Count, 2, 0, "", 0x50},
    /*  15 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UInt, GF::RGBA8_UInt, TF::None, RT::Count, 3, 0, "", 0x50},
    /*  16 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA8_UInt, TF::None, RT::Count, 3, 1, "", 0x50},
    /*  17 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SInt, GF::RGBA8_SInt, TF::None, RT::Count, 1, 0, "", 0x60},
    /*  18 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SInt, GF::RGBA8_SInt, TF::None, RT::Count, 2, 0, "", 0x60},
    /*  19 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SInt, GF::RGBA8_SInt, TF::None, RT::Count, 3, 0, "", 0x60},
    /*  20 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA8_SInt, TF::None, RT::Count, 3, 1, "", 0x60},
    /*  21 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_UNorm, GF::RGBA16_UNorm, TF::R16, RT::Count, 1, 0, "", 0x18},
    /*  22 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_UNorm, GF::RGBA16_UNorm, TF::None, RT::RG16, 2, 0, "", 0x18},
    /*  23 */ {6, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_UNorm, GF::RGBA16_UNorm, TF::None, RT::Count, 3, 0, "", 0x18},
    /*  24 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA16_UNorm, TF::None, RT::RGBA16, 3, 1, "", 0x18},
    /*  25 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SNorm, GF::RGBA16_SNorm, TF::None, RT::Count, 1, 0, "", 0x28},
    /*  26 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SNorm, GF::RGBA16_SNorm, TF::None, RT::Count, 2, 0, "", 0x28},
    /*  27 */ {6, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_SNorm, GF::RGBA16_SNorm, TF::None, RT::Count, 3, 0, "", 0x28},
    /*  28 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA16_SNorm, TF::None, RT::Count, 3, 1, "", 0x28},
    /*  29 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_UInt, GF::RGBA16_UInt, TF::None, RT::Count, 1, 0, "", 0x50},
    /*  30 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_UInt, GF::RGBA16_UInt, TF::None, RT::Count, 2, 0, "", 0x50},
    /*  31 */ {6, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_UInt, GF::RGBA16_UInt, TF::None, RT::Count, 3, 0, "", 0x50},
    /*  32 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA16_UInt, TF::None, RT::RGBA16UInt, 3, 1, "", 0x50},
    /*  33 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SInt, GF::RGBA16_SInt, TF::None, RT::Count, 1, 0, "", 0x60},
    /*  34 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SInt, GF::RGBA16_SInt, TF::None, RT::Count, 2, 0, "", 0x60},
    /*  35 */ {6, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_SInt, GF::RGBA16_SInt, TF::None, RT::Count, 3, 0, "", 0x60},
    /*  36 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA16_SInt, TF::None, RT::Count, 3, 1, "", 0x60},
    /*  37 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::RGBA32_UInt, TF::None, RT::Count, 1, 0, "", 0x50},
    /*  38 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::RGBA32_UInt, TF::None, RT::Count, 2, 0, "", 0x50},
    /*  39 */ {12, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::None, GF::RGBA32_UInt, TF::None, RT::Count, 3, 0, "", 0x50},
    /*  40 */ {16, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA32_UInt, TF::None, RT::Count, 3, 1, "", 0x50},
    /*  41 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::RGBA32_SInt, TF::None, RT::RInt, 1, 0, "", 0x60},
    /*  42 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::RGBA32_SInt, TF::None, RT::RGInt, 2, 0, "", 0x60},
    /*  43 */ {12, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::None, GF::RGBA32_SInt, TF::None, RT::Count, 3, 0, "", 0x60},
    /*  44 */ {16, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA32_SInt, TF::None, RT::RGBAInt, 3, 1, "", 0x60},
    /*  45 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SFloat, GF::RGBA16_SFloat, TF::RHalf, RT::RHalf, 1, 0, "", 0xa0},
    /*  46 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA16_SFloat, GF::RGBA16_SFloat, TF::RGHalf, RT::RGHalf, 2, 0, "", 0xa0},
    /*  47 */ {6, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_SFloat, GF::RGBA16_SFloat, TF::None, RT::Count, 3, 0, "", 0xa0},
    /*  48 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA32_SFloat, GF::RGBA16_SFloat, TF::RGBAHalf, RT::RGBAHalf, 3, 1, "", 0x10a0},
    /*  49 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA32_SFloat, GF::RGBA32_SFloat, TF::RFloat, RT::RFloat, 1, 0, "", 0xa0},
    /*  50 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA32_SFloat, GF::RGBA32_SFloat, TF::RGFloat, RT::RGFloat, 2, 0, "", 0xa0},
    /*  51 */ {12, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA32_SFloat, GF::RGBA32_SFloat, TF::RGBFloat, RT::Count, 3, 0, "", 0xa0},
    /*  52 */ {16, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGBA32_SFloat, TF::RGBAFloat, RT::RGBAFloat, 3, 1, "", 0x10a0},
    /*  53 */ {1, 1, 1, 1, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzleR, GF::RGBA8_UNorm, GF::RGBA8_UNorm, TF::None, RT::Count, 1, 0, "", 0x18},
    /*  54 */ {1, 1, 1, 1, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzleR, GF::RGBA8_UNorm, GF::Alpha8_UNorm, TF::Alpha8, RT::Count, 0, 1, "", 0x18},
    /*  55 */ {2, 1, 1, 1, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzleR, GF::Alpha8_UNorm, GF::Alpha16_UNorm, TF::None, RT::Count, 0, 1, "", 0x18},
    /*  56 */ {3, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::RGB8_SRGB, GF::BGRA8_SRGB, TF::BGR24, RT::Count, 3, 0, "", 0x1c},
    /*  57 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA8_SRGB, GF::BGRA8_SRGB, TF::BGRA32, RT::BGRA8, 3, 1, "", 0x101c},
    /*  58 */ {3, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::RGB8_UNorm, GF::BGRA8_UNorm, TF::BGR24, RT::Count, 3, 0, "", 0x18},
    /*  59 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA8_UNorm, GF::BGRA8_UNorm, TF::BGRA32, RT::BGRA8, 3, 1, "", 0x18},
    /*  60 */ {3, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::RGB8_SNorm, GF::BGRA8_SNorm, TF::None, RT::Count, 3, 0, "", 0x28},
    /*  61 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA8_SNorm, GF::BGRA8_SNorm, TF::None, RT::Count, 3, 1, "", 0x28},
    /*  62 */ {3, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::RGB8_UInt, GF::BGRA8_UInt, TF::None, RT::Count, 3, 0, "", 0x50},
    /*  63 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA8_UInt, GF::BGRA8_UInt, TF::None, RT::Count, 3, 1, "", 0x50},
    /*  64 */ {3, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::RGB8_SInt, GF::BGRA8_SInt, TF::None, RT::Count, 3, 0, "", 0x60},
    /*  65 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA8_SInt, GF::BGRA8_SInt, TF::None, RT::Count, 3, 1, "", 0x60},
    /*  66 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA4_UNormPack16, TF::RGBA4444, RT::Count, 3, 1, "RGBA4", 0x101a},
    /*  67 */ {2, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGBA4_UNormPack16, GF::BGRA4_UNormPack16, TF::ARGB4444, RT::ARGB4444, 3, 1, "BGRA4", 0x101a},
    /*  68 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGB8_UNorm, GF::RGBA4_UNormPack16, TF::None, RT::Count, 3, 0, "R5G6B5", 0x101a},
    /*  69 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::R5G6B5_UNormPack16, GF::BGRA4_UNormPack16, TF::RGB565, RT::RGB565, 3, 0, "B5G6B5", 0x101a},
    /*  70 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA4_UNormPack16, TF::None, RT::Count, 3, 1, "RGB5A1", 0x101a},
    /*  71 */ {2, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGB5A1_UNormPack16, GF::BGRA4_UNormPack16, TF::None, RT::ARGB1555, 3, 1, "BGR5A1", 0x101a},
    /*  72 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::BGR5A1_UNormPack16, GF::RGBA4_UNormPack16, TF::None, RT::Count, 3, 1, "A1RGB5", 0x101a},
    /*  73 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGB16_SFloat, GF::RGBA16_SFloat, TF::RGB9e5, RT::Count, 3, 0, "RGB9E5", 0x92},
    /*  74 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGB16_SFloat, GF::RGBA16_SFloat, TF::None, RT::RG11B10, 3, 0, "RG11B10", 0x92},
    /*  75 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGB10A2_UNormPack32, TF::None, RT::RGB10A2, 3, 1, "RGB10A2", 0x1a},
    /*  76 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGB10A2_UIntPack32, TF::None, RT::Count, 3, 1, "RGB10A2", 0x52},
    /*  77 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::RGB10A2_SIntPack32, TF::None, RT::Count, 3, 1, "RGB10A2", 0x62},
    /*  78 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGB10A2_UNormPack32, GF::BGR10A2_UNormPack32, TF::None, RT::RGB10A2, 3, 1, "BGR10A2", 0x1a},
    /*  79 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGB10A2_UIntPack32, GF::BGR10A2_UIntPack32, TF::None, RT::Count, 3, 1, "BGR10A2", 0x52},
    /*  80 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::RGB10A2_SIntPack32, GF::BGR10A2_SIntPack32, TF::None, RT::Count, 3, 1, "BGR10A2", 0x62},
    /*  81 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::None, GF::BGR10A2XR_SRGBPack32, TF::None, RT::Count, 3, 1, "BGR10A2XR", 0x1e},
    /*  82 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::None, GF::BGR10A2XR_UNormPack32, TF::None, RT::Count, 3, 1, "BGR10A2XR", 0x1a},
    /*  83 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::None, GF::BGRA10XR_SRGBPack64, TF::None, RT::Count, 3, 0, "BGR10XR", 0x1e},
    /*  84 */ {4, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzle1, GF::None, GF::BGRA10XR_UNormPack64, TF::None, RT::BGR10XR, 3, 0, "BGR10XR", 0x1a},
    /*  85 */ {8, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::None, GF::BGRA10XR_SRGBPack64, TF::None, RT::Count, 3, 1, "BGRA10XR", 0x1e},
    /*  86 */ {8, 1, 1, 1, kFormatSwizzleB, kFormatSwizzleG, kFormatSwizzleR, kFormatSwizzleA, GF::None, GF::BGRA10XR_UNormPack64, TF::None, RT::BGRA10XR, 3, 1, "BGRA10XR", 0x1a},
    /*  87 */ {4, 1, 1, 1, kFormatSwizzleA, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, GF::RGBA8_SRGB, GF::ARGB8_SRGB, TF::ARGB32, RT::Count, 3, 1, "", 0x1c},
    /*  88 */ {4, 1, 1, 1, kFormatSwizzleA, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, GF::RGBA8_UNorm, GF::ARGB8_UNorm, TF::ARGB32, RT::Count, 3, 1, "", 0x18},
    /*  89 */ {16, 1, 1, 1, kFormatSwizzleA, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, GF::RGBA32_SFloat, GF::ARGB32_SFloat, TF::ARGBFloat, RT::Count, 3, 1, "", 0xa0},
    /*  90 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 1, 0, "D16 UNorm", 0x10a},
    /*  91 */ {3, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 1, 0, "D24 UNorm", 0x10a},
    /*  92 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 2, 0, "D24 UNorm S8 UInt", 0x30a},
    /*  93 */ {4, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 1, 0, "D32 SFloat", 0x182},
    /*  94 */ {8, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 2, 0, "D32 SFloat S8 UInt", 0x382},
    /*  95 */ {1, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::None, GF::None, TF::None, RT::Count, 1, 0, "S8 UInt", 0x242},
    /*  96 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA_DXT5_SRGB, TF::DXT1, RT::Count, 3, 0, "DXT1", 0x1d},
    /*  97 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA_DXT5_UNorm, TF::DXT1, RT::Count, 3, 0, "DXT1", 0x19},
    /*  98 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_DXT3_SRGB, TF::DXT3, RT::Count, 3, 1, "DXT3", 0x1d},
    /*  99 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_DXT3_UNorm, TF::DXT3, RT::Count, 3, 1, "DXT3", 0x19},
    /* 100 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_DXT5_SRGB, TF::DXT5, RT::Count, 3, 1, "DXT5", 0x1d},
    /* 101 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_DXT5_UNorm, TF::DXT5, RT::Count, 3, 1, "DXT5", 0x19},
    /* 102 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UNorm, GF::None, TF::BC4, RT::Count, 1, 0, "BC4", 0x19},
    /* 103 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SNorm, GF::None, TF::None, RT::Count, 1, 0, "BC4", 0x29},
    /* 104 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_UNorm, GF::None, TF::BC5, RT::Count, 2, 0, "BC5", 0x19},
    /* 105 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RGBA8_SNorm, GF::None, TF::None, RT::Count, 2, 0, "BC5", 0x29},
    /* 106 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_SFloat, GF::None, TF::BC6H, RT::Count, 3, 0, "BC6H", 0x91},
    /* 107 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA16_SFloat, GF::None, TF::None, RT::Count, 3, 0, "BC6H", 0xa1},
    /* 108 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_BC7_SRGB, TF::BC7, RT::Count, 3, 1, "BC7", 0x1d},
    /* 109 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_BC7_UNorm, TF::BC7, RT::Count, 3, 1, "BC7", 0x19},
    /* 110 */ {32, 16, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA_PVRTC_2BPP_SRGB, TF::PVRTC_RGB2, RT::Count, 3, 0, "PVRTC 2BPP", 0x41d},
    /* 111 */ {32, 16, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA_PVRTC_2BPP_UNorm, TF::PVRTC_RGB2, RT::Count, 3, 0, "PVRTC 2BPP", 0x419},
    /* 112 */ {32, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA_PVRTC_4BPP_SRGB, TF::PVRTC_RGB4, RT::Count, 3, 0, "PVRTC 4BPP", 0x41d},
    /* 113 */ {32, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA_PVRTC_4BPP_UNorm, TF::PVRTC_RGB4, RT::Count, 3, 0, "PVRTC 4BPP", 0x419},
    /* 114 */ {32, 16, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_PVRTC_2BPP_SRGB, TF::PVRTC_RGBA2, RT::Count, 3, 1, "PVRTC 2BPP", 0x41d},
    /* 115 */ {32, 16, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_PVRTC_2BPP_UNorm, TF::PVRTC_RGBA2, RT::Count, 3, 1, "PVRTC 2BPP", 0x419},
    /* 116 */ {32, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_PVRTC_4BPP_SRGB, TF::PVRTC_RGBA4, RT::Count, 3, 1, "PVRTC 4BPP", 0x41d},
    /* 117 */ {32, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_PVRTC_4BPP_UNorm, TF::PVRTC_RGBA4, RT::Count, 3, 1, "PVRTC 4BPP", 0x419},
    /* 118 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA_ETC2_UNorm, TF::ETC_RGB4, RT::Count, 3, 0, "ETC", 0x419},
    /* 119 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_SRGB, GF::RGBA_ETC2_SRGB, TF::ETC2_RGB, RT::Count, 3, 0, "ETC2", 0x41d},
    /* 120 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzle1, GF::RGBA8_UNorm, GF::RGBA_ETC2_UNorm, TF::ETC2_RGB, RT::Count, 3, 0, "ETC2", 0x419},
    /* 121 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ETC2_SRGB, TF::ETC2_RGBA1, RT::Count, 3, 1, "ETC2 punchthrough", 0x41d},
    /* 122 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ETC2_UNorm, TF::ETC2_RGBA1, RT::Count, 3, 1, "ETC2 punchthrough", 0x419},
    /* 123 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ETC2_SRGB, TF::ETC2_RGBA8, RT::Count, 3, 1, "ETC2", 0x41d},
    /* 124 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ETC2_UNorm, TF::ETC2_RGBA8, RT::Count, 3, 1, "ETC2", 0x419},
    /* 125 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::R8_UNorm, GF::None, TF::EAC_R, RT::Count, 1, 0, "EAC", 0x419},
    /* 126 */ {8, 4, 4, 1, kFormatSwizzleR, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::RG8_SNorm, GF::None, TF::EAC_R_SIGNED, RT::Count, 1, 0, "EAC", 0x429},
    /* 127 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RG8_UNorm, GF::None, TF::EAC_RG, RT::Count, 2, 0, "EAC", 0x419},
    /* 128 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzle0, kFormatSwizzle1, GF::RG8_SNorm, GF::None, TF::EAC_RG_SIGNED, RT::Count, 2, 0, "EAC", 0x429},
    /* 129 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC4X4_SRGB, TF::ASTC_RGB_4x4, RT::Count, 3, 1, "ASTC4X4", 0x1d},
    /* 130 */ {16, 4, 4, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC4X4_UNorm, TF::ASTC_RGB_4x4, RT::Count, 3, 1, "ASTC4X4", 0x19},
    /* 131 */ {16, 5, 5, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC5X5_SRGB, TF::ASTC_RGB_5x5, RT::Count, 3, 1, "ASTC5X5", 0x1d},
    /* 132 */ {16, 5, 5, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC5X5_UNorm, TF::ASTC_RGB_5x5, RT::Count, 3, 1, "ASTC5X5", 0x19},
    /* 133 */ {16, 6, 6, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC6X6_SRGB, TF::ASTC_RGB_6x6, RT::Count, 3, 1, "ASTC6X6", 0x1d},
    /* 134 */ {16, 6, 6, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC6X6_UNorm, TF::ASTC_RGB_6x6, RT::Count, 3, 1, "ASTC6X6", 0x19},
    /* 135 */ {16, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC8X8_SRGB, TF::ASTC_RGB_8x8, RT::Count, 3, 1, "ASTC8X8", 0x1d},
    /* 136 */ {16, 8, 8, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC8X8_UNorm, TF::ASTC_RGB_8x8, RT::Count, 3, 1, "ASTC8X8", 0x19},
    /* 137 */ {16, 10, 10, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC10X10_SRGB, TF::ASTC_RGB_10x10, RT::Count, 3, 1, "ASTC10X10", 0x1d},
    /* 138 */ {16, 10, 10, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC10X10_UNorm, TF::ASTC_RGB_10x10, RT::Count, 3, 1, "ASTC10X10", 0x19},
    /* 139 */ {16, 12, 12, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_SRGB, GF::RGBA_ASTC12X12_SRGB, TF::ASTC_RGB_12x12, RT::Count, 3, 1, "ASTC12X12", 0x1d},
    /* 140 */ {16, 12, 12, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA8_UNorm, GF::RGBA_ASTC12X12_UNorm, TF::ASTC_RGB_12x12, RT::Count, 3, 1, "ASTC12X12", 0x19},
    /* 141 */ {2, 2, 2, 2, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::None, TF::YUV422, RT::Count, 3, 0, "YUV", 0x0},
    /* 142 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA4_UNormPack16, GF::DefaultRT, TF::RGBA4444, RT::Default, 3, 1, "RGBA4", 0x1a},
    /* 143 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA4_UNormPack16, GF::DefaultHDRRT, TF::RGBA4444, RT::DefaultHDR, 3, 1, "RGBA4", 0x1a},
    /* 144 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA4_UNormPack16, GF::None, TF::RGBA4444, RT::Depth, 3, 1, "RGBA4", 0x11a},
    /* 145 */ {2, 1, 1, 1, kFormatSwizzleR, kFormatSwizzleG, kFormatSwizzleB, kFormatSwizzleA, GF::RGBA4_UNormPack16, GF::None, TF::RGBA4444, RT::ShadowMap, 3, 1, "RGBA4", 0x11a},
    /* 146 */ {2, 2, 2, 2, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle0, kFormatSwizzle1, GF::None, GF::None, TF::None, RT::Video, 3, 0, "Video", 0x0},
};

// Runs at compile time. It samples the rows 4, 8 and so on up to 52, then two later ones.
// Inserting or removing a row moves at least one sampled row out of place, but a wrong value
// inside another row is not noticed here.
constexpr bool RowsAreInValueOrder()
{
    // Spot checks that the table was not shifted by a row: each family's RGBA member links to
    // itself as its alpha format.
    for (uint32_t v = 4; v <= 52; v += 4)
        if (ToInt(kGraphicsFormatDescs[v].alphaFormat) != v)
            return false;
    // The last row and the first DXT1 row cover the part of the table after 52. If a row were
    // removed, the final element would be zero-initialized and no longer name the video format.
    return kGraphicsFormatDescs[146].renderTextureFormat == RT::Video && kGraphicsFormatDescs[96].textureFormat == TF::DXT1;
}
// Lookups use the enum value as the index and never search, so a shifted table would give every
// later format the properties of its neighbour. This stops the build instead.
static_assert(RowsAreInValueOrder(), "descriptor rows are in value order");

// The second number of each entry is the sample count that FindSampleCountIndex compares. The
// counts 1, 2, 4 and 8 sit at indices 0 to 3, and index 0 doubles as the fallback for counts not
// listed.
constexpr SampleCountUsage kSampleCountUsages[kSampleCountUsageCount] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};

// Linear and sRGB rows per RenderTextureFormat 0..27; None where there is no sRGB row.
constexpr GraphicsFormat kRenderTextureFormatRows[(int)RT::Count][2] = {
    {GF::RGBA8_UNorm, GF::RGBA8_SRGB}, {GF::DepthRT, GF::None}, {GF::RGBA16_SFloat, GF::None}, {GF::ShadowMapRT, GF::None},
    {GF::B5G6B5_UNormPack16, GF::None}, {GF::BGRA4_UNormPack16, GF::None}, {GF::BGR5A1_UNormPack16, GF::None}, {GF::DefaultRT, GF::None},
    {GF::RGB10A2_UNormPack32, GF::None}, {GF::DefaultHDRRT, GF::None}, {GF::RGBA16_UNorm, GF::None}, {GF::RGBA32_SFloat, GF::None},
    {GF::RG32_SFloat, GF::None}, {GF::RG16_SFloat, GF::None}, {GF::R32_SFloat, GF::None}, {GF::R16_SFloat, GF::None},
    {GF::R8_UNorm, GF::None}, {GF::RGBA32_SInt, GF::None}, {GF::RG32_SInt, GF::None}, {GF::R32_SInt, GF::None},
    {GF::BGRA8_UNorm, GF::BGRA8_SRGB}, {GF::VideoRT, GF::None}, {GF::RG11B10_UFloatPack32, GF::None}, {GF::RG16_UNorm, GF::None},
    {GF::RGBA16_UInt, GF::None}, {GF::RG8_UNorm, GF::None}, {GF::BGRA10XR_UNormPack64, GF::BGRA10XR_SRGBPack64}, {GF::BGR10XR_UNormPack32, GF::BGR10XR_SRGBPack32},
};

// With several bits in the mask all of them must be set, not just one. The format is used as an
// index without a range check, so it must be a valid value below kGraphicsFormatCount.
inline bool HasFlags(GraphicsFormat format, uint32_t bits)
{
    return (kGraphicsFormatDescs[ToInt(format)].flags & bits) == bits;
}

// Bytes per component of a float row; 0 without components.
inline uint32_t BytesPerComponent(const GraphicsFormatDesc& desc)
{
    // Depth and stencil rows count their channels as colour components, so they give a non-zero
    // sum as well.
    const uint32_t components = desc.colorComponents + desc.alphaComponents;
    // The division truncates, which matters for packed and compressed rows: a 4-byte format with 3
    // components gives 1, and a 16-byte block with 3 components gives 5. Neither is 2 or 4, so the
    // half and 32-bit float tests below reject them. The None row has no components and would
    // otherwise divide by zero.
    return components == 0 ? 0 : desc.blockSize / components;
}
}

// The reference points into the constant table and stays valid for the whole run of the program.
// None is a valid argument and gives a row with zero sizes; a value past the last row is not
// caught.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format) { return kGraphicsFormatDescs[ToInt(format)]; }
// This is the count in the table row, which is not zero for depth formats: D16 has 1, and depth
// with stencil has 2.
uint32_t GetColorComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).colorComponents; }
// Either 0 or 1; formats that carry only alpha have 1 here and 0 colour components.
uint32_t GetAlphaComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).alphaComponents; }
// Bytes per block, not per pixel. The two agree only where the block is 1 x 1: RGBA8 gives 4 for
// one pixel, while DXT1 gives 8 for 4 x 4 pixels.
uint32_t GetBlockSize(GraphicsFormat format) { return GetGraphicsFormatDesc(format).blockSize; }

// This and the five tests below each check one property bit of the row. They do not look at the
// block dimensions: YUV has a 2 x 2 x 2 block but no property bits, so it does not count as
// compressed.
bool IsCompressedFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertyBlockCompressed); }
bool IsSRGBFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertySRGB); }
// Also true for packed and compressed float formats, so it says nothing about the width of a
// component; IsHalfFormat and IsFloat32Format add that check.
bool IsFloatFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertyIEEE754); }
bool IsIntegerFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertyInteger); }
// A combined depth and stencil format answers true here and in IsStencilGraphicsFormat, so the two
// are not alternatives.
bool IsDepthGraphicsFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertyDepth); }
bool IsStencilGraphicsFormat(GraphicsFormat format) { return HasFlags(format, kFormatPropertyStencil); }

// Needs the float property and 2 bytes per component: RGBA16_SFloat has 8 bytes for 4 components.
// RG11B10 is a float format too, but its 4 bytes over 3 components truncate to 1, so it is not a
// half format.
bool IsHalfFormat(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(GetGraphicsFormatDesc(format)) == 2;
}

// The same test with 4 bytes per component: RGB32_SFloat has 12 bytes for 3 components. An integer
// format such as RGBA32_UInt has the same sizes and is ruled out by the float property.
bool IsFloat32Format(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(GetGraphicsFormatDesc(format)) == 4;
}

// Selects the 4444, 565 and 5551 layouts by their shape: at least three colour components in a
// 2-byte block.
bool IsPacked16BitColorFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // The upper bound is needed because YUV and the special render target rows after it also have
    // three colour components and a block size of 2, and would pass the first two conditions. A
    // new packed 16-bit format must therefore be placed before YUV to be recognized.
    return desc.colorComponents >= 3 && desc.blockSize == 2 && ToInt(format) < ToInt(GraphicsFormat::YUV);
}

// The mapping is not reversible. RGBA8_SRGB and RGBA8_UNorm both give RGBA32, so a caller that
// needs the colour space must keep it separately. Formats with no counterpart, such as the SNorm
// ones of 8 bits, give TextureFormat::None.
TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).textureFormat; }
// RenderTextureFormat::Count in a row means that the format has no render texture counterpart.
// Callers must test for it before using the result as an index;
// GetGraphicsFormatForRenderTextureFormat accepts it and returns None.
RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).renderTextureFormat; }

// The smallest width and height for which storage is counted. Formats without the minimum-size
// property return 1, even when they are block-compressed, because ComputeMipmapSize rounds those
// up to whole blocks anyway.
uint32_t GetMinimumDimension(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if ((desc.flags & kFormatPropertyMinimumSize) == 0)
        return 1;
    // The longest side of the block counts for both dimensions, so a 16 x 8 block with the
    // property gives 16 for width and height alike.
    return std::max({desc.blockWidth, desc.blockHeight, desc.blockDepth});
}

// Bytes from one row of blocks to the next without padding; for 1 x 1 blocks that is one row of
// pixels. RGBA8 at width 10 gives 40, and DXT1 at width 8 gives 8 * 8 / 4 = 16. The width is not
// rounded up first, so the result stands for whole blocks only when the width is a multiple of the
// block width.
int64_t ComputeRowPitch(int width, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Only the None row has a block width of 0; it gets a pitch of 0 instead of a division by
    // zero.
    if (desc.blockWidth == 0)
        return 0;
    // The product is turned into a signed number before the division, so a negative width gives a
    // negative pitch rather than a huge one.
    return (int32_t)(desc.blockSize * width) / (int32_t)desc.blockWidth;
}

// Bytes of one mip level of one slice. There are three ways to count: bits per texel for a range
// of mobile formats, plain pixels for uncompressed formats, and whole blocks for the other
// compressed formats.
uint64_t ComputeMipmapSize(int width, int height, GraphicsFormat format)
{
    // An empty level takes no memory. The test must come before the clamping below, which would
    // otherwise turn a size of 0 into at least one texel.
    if (width < 1 || height < 1)
        return 0;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Small mip levels still occupy the format's minimum size, so both sides are raised to it
    // before any of the three computations.
    const int m = (int)GetMinimumDimension(format);
    const int w = std::max(width, m);
    const int h = std::max(height, m);
    const uint32_t v = ToInt(format);
    // The test is a range of enum values, from the first PVRTC row to the last EAC row, and relies
    // on these formats staying next to each other. A format inserted between them would be
    // computed this way as well.
    if (v >= ToInt(GF::RGB_PVRTC_2BPP_SRGB) && v <= ToInt(GF::RG_EAC_SNorm))
    {
        // Bits per texel over the clamped size, not whole blocks.
        const uint64_t bits = desc.blockSize * 8u / desc.blockWidth / desc.blockHeight;
        // PVRTC 4BPP has 32 * 8 / 8 / 8 = 4 bits per texel. A 4 x 4 level is raised to 8 x 8,
        // giving 256 bits or 32 bytes, which is exactly one block. The two max calls make sure
        // that at least one block is counted, and + 7 rounds a partial byte up.
        return (bits * (uint64_t)std::max(w, (int)desc.blockWidth) * (uint64_t)std::max(h, (int)desc.blockHeight) + 7) / 8;
    }
    // Without the compressed property the block size is taken as bytes per pixel: 16 x 16 RGBA8
    // gives 1024. YUV also comes here and counts 2 bytes per pixel. The result is held in 32 bits,
    // so one level has to stay below 4 GB.
    if ((desc.flags & kFormatPropertyBlockCompressed) == 0)
        return (uint32_t)(w * h * desc.blockSize);
    // Partly covered blocks at the right and bottom edges count in full. A 5 x 5 DXT1 level needs
    // 2 x 2 blocks, so 4 * 8 = 32 bytes; a 16 x 16 level with 6 x 6 ASTC blocks needs 3 x 3, so 9
    // * 16 = 144 bytes.
    const uint32_t blocks = (uint32_t)((w + desc.blockWidth - 1) / desc.blockWidth) * (uint32_t)((h + desc.blockHeight - 1) / desc.blockHeight);
    // Widened to 64 bits before the multiplication, so the byte count may exceed what the 32-bit
    // block count can hold.
    return (uint64_t)blocks * desc.blockSize;
}

// Slices are stored one after another at the full size of a level, and the depth does not shrink
// or get rounded to blocks. Depth 0 gives 0. A negative depth would wrap to a huge unsigned value,
// so callers must pass 0 or more.
uint64_t ComputeTextureSize(int width, int height, int depth, GraphicsFormat format)
{
    return ComputeMipmapSize(width, height, format) * (uint64_t)(int64_t)depth;
}

// Puts a readable name together from the table row: channel letters or the row's own name, then
// the bit count or the compression scheme, then the number type. RGBA8_SRGB becomes "RGBA8 sRGB",
// and RGB_DXT1_UNorm becomes "RGB Compressed DXT1 UNorm".
core::string GetFormatString(GraphicsFormat format)
{
    // These formats cannot be named from their rows. None has no components, so the bit count
    // further down would divide by zero, and the rows hold no text that would yield "Luminance8"
    // or "YUV".
    switch (format)
    {
    case GF::None: return core::string("None");
    case GF::Luminance8_UNorm: return core::string("Luminance8 UNorm");
    case GF::YUV:
    case GF::VideoRT: return core::string("YUV");
    default: break;
    }
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    core::string name;
    // Packed formats may give their channels different widths, as RGB10A2 does, so a single bit
    // count cannot describe them. Their rows carry the complete layout name instead.
    const bool packed = (desc.flags & kFormatPropertyPacked) != 0;
    if (packed)
        name.append(desc.name);
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        name.append("Alpha");
    else
    {
        // The swizzle value doubles as the index into this string, so the letters must stay in the
        // order of the R, G, B and A swizzle values.
        static const char kLetters[] = "RGBA";
        // Walks the channels in the order the row lists them, which is why BGRA8 is written "BGRA"
        // and ARGB8 "ARGB". The constant swizzles 0 and 1 lie above kFormatSwizzleA and add no
        // letter, so a two-channel format comes out as "RG".
        for (FormatSwizzle s : {desc.swizzleR, desc.swizzleG, desc.swizzleB, desc.swizzleA})
            if (s <= kFormatSwizzleA)
                name.append(&kLetters[s], 1);
    }
    // For compressed formats the scheme name replaces the bit count, since a block has no fixed
    // number of bits per channel. Their letters have already been added above.
    if ((desc.flags & kFormatPropertyBlockCompressed) != 0)
    {
        name.append(" Compressed ");
        name.append(desc.name);
    }
    else if (!packed)
    {
        // Large enough for the ten digits of the largest 32-bit value and the terminator, so
        // snprintf does not cut the number short and n is the real length.
        char digits[16];
        // Bits per channel over the whole pixel: RGB16 gives 6 * 8 / 3 = 16, and Alpha8 gives 8 /
        // 1 = 8. The divisor is not zero, because None has returned before this point.
        const int n = snprintf(digits, sizeof(digits), "%u", desc.blockSize * 8u / (desc.colorComponents + desc.alphaComponents));
        name.append(digits, (size_t)n);
    }
    // The names in the depth and stencil rows already end in their number type, as in "D24 UNorm
    // S8 UInt", so a suffix would repeat it.
    if ((desc.flags & (kFormatPropertyDepth | kFormatPropertyStencil)) == 0)
    {
        // The order matters because the first match wins. An sRGB row also carries the bits of an
        // unsigned normalized format, so with " UNorm" ahead of it the sRGB suffix would never be
        // used.
        static const struct { uint32_t bits; const char* suffix; } kSuffixes[] = {
            {kFormatPropertySRGB, " sRGB"},
            {kFormatPropertyUnsigned | kFormatPropertyIEEE754, " UFloat"},
            {kFormatPropertySigned | kFormatPropertyIEEE754, " SFloat"},
            {kFormatPropertyNormalized | kFormatPropertyUnsigned, " UNorm"},
            {kFormatPropertyNormalized | kFormatPropertySigned, " SNorm"},
            {kFormatPropertyUnsigned | kFormatPropertyInteger, " UInt"},
            {kFormatPropertySigned | kFormatPropertyInteger, " SInt"},
        };
        for (const auto& s : kSuffixes)
            if ((desc.flags & s.bits) == s.bits)
            {
                name.append(s.suffix);
                // Stops after one suffix; going on would give an sRGB format " UNorm" as well.
                break;
            }
    }
    return name;
}

// Only writes the message to the console; the decompression is up to the caller. The temporary
// string lives until the end of the statement, so the pointer from c_str() is valid during the
// call.
void LogDecompressingFormatWarning(GraphicsFormat format)
{
    PrintfConsole("WARNING: %s format is not supported, decompressing texture\n", GetFormatString(format).c_str());
}

// For destinations without row padding: the pitch comes from the destination format and the width.
// Callers whose rows are spaced differently use ConvertImageSlices and give the pitch themselves.
void ConvertImageData(GraphicsFormat srcFormat, const void* srcData, GraphicsFormat dstFormat, void* dstData, int width, int height, int depth)
{
    ConvertImageSlices(srcFormat, srcData, dstFormat, dstData, (int)ComputeRowPitch(width, dstFormat), width, height, depth);
}

// Converts depth slices of equal size, with no scaling. Both buffers belong to the caller and must
// already be large enough, since nothing here is told their lengths.
void ConvertImageSlices(GraphicsFormat srcFormat, const void* srcData, GraphicsFormat dstFormat, void* dstData, int dstRowBytes, int width, int height, int depth)
{
    const GraphicsFormatDesc& src = GetGraphicsFormatDesc(srcFormat);
    const GraphicsFormatDesc& dst = GetGraphicsFormatDesc(dstFormat);
    // Compressed blocks have no pixel rows that a blit could address, so they take a path of their
    // own, which ends in a return.
    if ((src.flags & kFormatPropertyBlockCompressed) != 0)
    {
        // Every slice is decompressed in turn, each advancing by one image of its format.
        const uint64_t srcSlice = ComputeMipmapSize(width, height, srcFormat);
        // The distance between destination slices follows the caller's row pitch. A negative
        // height counts as 0, as it would otherwise turn into a huge unsigned offset.
        const uint64_t dstSlice = (uint64_t)(int64_t)dstRowBytes * (uint64_t)std::max(height, 0);
        const uint8_t* s = static_cast<const uint8_t*>(srcData);
        uint8_t* d = static_cast<uint8_t*>(dstData);
        // The decompressor is reached through a pointer that may be null. In that case an error
        // naming the source format is logged and the destination keeps its old contents.
        if (DecompressTextureFormat == nullptr)
        {
            ErrorStringFormat("Cannot convert %s: no decompressor for it", GetFormatString(srcFormat).c_str());
            return;
        }
        // At least one slice is handled, so a 2D image passed with depth 0 is still converted. The
        // width and height are passed twice because the source and destination sizes are the same.
        // The formats go in as TextureFormat values, which do not tell sRGB from linear, so the
        // texel values are not converted between colour spaces.
        for (int slice = 0; slice < std::max(depth, 1); ++slice, s += srcSlice, d += dstSlice)
            DecompressTextureFormat(src.textureFormat, dst.textureFormat, width, height, s, width, height, d);
        return;
    }
    const uint64_t srcSlice = ComputeMipmapSize(width, height, srcFormat);
    const uint64_t dstSlice = ComputeMipmapSize(width, height, dstFormat);
    const uint8_t* s = static_cast<const uint8_t*>(srcData);
    uint8_t* d = static_cast<uint8_t*>(dstData);
    // The same formula as ComputeRowPitch, with the same guard for the None row. Source rows are
    // therefore expected without padding; only the destination can have its own pitch.
    const int srcRowBytes = src.blockWidth == 0 ? 0 : (int)(src.blockSize * width / src.blockWidth);
    // Unlike the compressed path, depth 0 or less copies nothing here.
    for (int slice = 0; slice < depth; ++slice, s += srcSlice, d += dstSlice)
    {
        // ImageRef takes a pointer to writable memory, hence the const_cast. The source is wrapped
        // in a const ImageRef and only serves as the input of the blit.
        const ImageRef from(width, height, srcRowBytes, ToInt(src.textureFormat), const_cast<uint8_t*>(s));
        ImageRef to(width, height, dstRowBytes, ToInt(dst.textureFormat), d);
        // Both images have the same width and height, so this converts the pixel format without
        // resizing.
        to.BlitFrom(from, kImageBlitCopy);
    }
}

// Finds the table position of an exact sample count: 4 gives index 2. A count that is not listed,
// such as 0, 3 or 16, gives index 0, the entry for one sample, so the result is a usable index for
// any input, but a caller cannot tell an unsupported count from 1.
int FindSampleCountIndex(int sampleCount)
{
    for (int i = 0; i < kSampleCountUsageCount; ++i)
        if ((int)kSampleCountUsages[i].sampleCount == sampleCount)
            return i;
    return 0;
}

// The index is not checked and must be from 0 up to kSampleCountUsageCount - 1; the results of
// FindSampleCountIndex meet this. The reference points to constant data and does not expire.
const SampleCountUsage& GetSampleCountUsage(int index) { return kSampleCountUsages[index]; }

// Picks the linear or sRGB column for a render texture format. The flag is a wish rather than a
// demand: a format without an sRGB row, such as the half and float ones, gives its linear format
// without any notice.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    const int v = ToInt(format);
    // RenderTextureFormat::Count is what the descriptor table stores for "no render texture
    // format", so it can arrive here from GetRenderTextureFormat. It and values outside the enum
    // give None instead of reading past the table.
    if (v < 0 || v >= ToInt(RT::Count))
        return GF::None;
    const GraphicsFormat srgbRow = kRenderTextureFormatRows[v][1];
    // Four formats have an sRGB entry: RGBA8, BGRA8, BGRA10XR and BGR10XR. With sRGB set, RGBA8
    // gives RGBA8_SRGB, while RGB565 gives the same B5G6B5_UNormPack16 as without it.
    return sRGB && srgbRow != GF::None ? srgbRow : kRenderTextureFormatRows[v][0];
}
