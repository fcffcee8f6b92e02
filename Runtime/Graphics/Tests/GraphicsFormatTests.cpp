/*
 * Checks the engine's graphics-format and texture-format lookups against expected values typed in
 * by hand. One table gives the descriptor for each GraphicsFormat value, a parallel list gives its
 * display name, and a third table ties each TextureFormat to a linear and an sRGB row of the
 * first. The tests walk these tables by number, cast the number to the enum, call the engine's
 * lookup or size function and compare the result. Size, pixel-layout and conversion tests add
 * small worked cases, including sides near the 32-bit limit. The tests share only constant tables,
 * so a changed row number has to be followed through all of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Lets loops and tables refer to a graphics format by its row number instead of its enumerator.
GraphicsFormat GF(uint32_t v) { return static_cast<GraphicsFormat>(v); }
// Takes a signed value because the tests also pass numbers such as -1 that are not valid formats.
TextureFormat TF(int32_t v) { return static_cast<TextureFormat>(v); }

// The descriptor rows as the texture-format tables list them, written apart from the engine's
// table: value, block bytes, block width, height, depth, swizzle, fallback, alpha format,
// TextureFormat, RenderTextureFormat, colour and alpha components, stored name, flags.
struct ExpectedRow
{
    // Key for the descriptor lookup; the position in the array plays no part, unlike in the
    // display name list.
    uint32_t value;
    // Bytes are counted per block, not per texel: row 96 has 8 bytes for a 4 x 4 block, while
    // plain formats use a 1 x 1 x 1 block, which makes the two the same.
    uint32_t blockSize, blockWidth, blockHeight, blockDepth;
    // Compared in the order R, G, B, A. In row 5, {0,4,4,5}, only the first channel has a
    // component: 4 stands in the unused colour channels and 5 in the unused alpha.
    uint32_t swizzle[4];
    // Both are row numbers in this same table, with 0 for none. Row 3 names row 4 as its alpha
    // format, and row 4 names itself.
    uint32_t fallback, alphaFormat;
    // The two columns mark absence differently. 0 means no TextureFormat, but it is a real render
    // texture format, held by rows 4 and 8; rows without a render texture format hold 28.
    int32_t textureFormat, renderTextureFormat;
    // Alpha is counted apart, so row 8 has 3 and 1. The combined depth and stencil rows 92 and 94
    // count 2 colour components and no alpha.
    uint32_t colorComponents, alphaComponents;
    // The name kept in the descriptor, which is not always the display name: row 96 stores "DXT1"
    // and displays as "RGB Compressed DXT1 sRGB".
    const char* name;
    // The predicate test lists can be read off these bits: 0x1 is set in exactly the compressed
    // rows, 0x4 in the sRGB rows, 0x40 in the integer rows, 0x80 in the float rows, 0x100 in the
    // depth rows and 0x200 in the stencil rows. A change to a flag here therefore usually needs a
    // change to a list there.
    uint32_t flags;
};

// Give each value from 0 to 146 exactly one row. Only the total is compared with the engine's
// count, so a repeated value would leave another one unchecked.
const ExpectedRow kExpectedRows[] = {
    {0, 0, 0, 0, 0, {4,4,4,5}, 0, 0, 0, 28, 0, 0, "None", 0x0},
    {1, 1, 1, 1, 1, {0,4,4,5}, 4, 4, 63, 16, 1, 0, "", 0x1c},
    {2, 2, 1, 1, 1, {0,1,4,5}, 4, 4, 62, 25, 2, 0, "", 0x1c},
    {3, 3, 1, 1, 1, {0,1,2,5}, 4, 4, 3, 28, 3, 0, "", 0x1c},
    {4, 4, 1, 1, 1, {0,1,2,3}, 0, 4, 4, 0, 3, 1, "", 0x101c},
    {5, 1, 1, 1, 1, {0,4,4,5}, 8, 8, 63, 16, 1, 0, "", 0x18},
    {6, 2, 1, 1, 1, {0,1,4,5}, 8, 8, 62, 25, 2, 0, "", 0x18},
    {7, 3, 1, 1, 1, {0,1,2,5}, 8, 8, 3, 28, 3, 0, "", 0x18},
    {8, 4, 1, 1, 1, {0,1,2,3}, 0, 8, 4, 0, 3, 1, "", 0x1018},
    {9, 1, 1, 1, 1, {0,4,4,5}, 12, 12, 0, 28, 1, 0, "", 0x28},
    {10, 2, 1, 1, 1, {0,1,4,5}, 12, 12, 0, 28, 2, 0, "", 0x28},
    {11, 3, 1, 1, 1, {0,1,2,5}, 12, 12, 0, 28, 3, 0, "", 0x28},
    {12, 4, 1, 1, 1, {0,1,2,3}, 0, 12, 0, 28, 3, 1, "", 0x28},
    {13, 1, 1, 1, 1, {0,4,4,5}, 16, 16, 0, 28, 1, 0, "", 0x50},
    {14, 2, 1, 1, 1, {0,1,4,5}, 16, 16, 0, 28, 2, 0, "", 0x50},
    {15, 3, 1, 1, 1, {0,1,2,5}, 16, 16, 0, 28, 3, 0, "", 0x50},
    {16, 4, 1, 1, 1, {0,1,2,3}, 0, 16, 0, 28, 3, 1, "", 0x50},
    {17, 1, 1, 1, 1, {0,4,4,5}, 20, 20, 0, 28, 1, 0, "", 0x60},
    {18, 2, 1, 1, 1, {0,1,4,5}, 20, 20, 0, 28, 2, 0, "", 0x60},
    {19, 3, 1, 1, 1, {0,1,2,5}, 20, 20, 0, 28, 3, 0, "", 0x60},
    {20, 4, 1, 1, 1, {0,1,2,3}, 0, 20, 0, 28, 3, 1, "", 0x60},
    {21, 2, 1, 1, 1, {0,4,4,5}, 24, 24, 9, 28, 1, 0, "", 0x18},
    {22, 4, 1, 1, 1, {0,1,4,5}, 24, 24, 0, 23, 2, 0, "", 0x18},
    {23, 6, 1, 1, 1, {0,1,2,5}, 24, 24, 0, 28, 3, 0, "", 0x18},
    {24, 8, 1, 1, 1, {0,1,2,3}, 0, 24, 0, 10, 3, 1, "", 0x18},
    {25, 2, 1, 1, 1, {0,4,4,5}, 28, 28, 0, 28, 1, 0, "", 0x28},
    {26, 4, 1, 1, 1, {0,1,4,5}, 28, 28, 0, 28, 2, 0, "", 0x28},
    {27, 6, 1, 1, 1, {0,1,2,5}, 28, 28, 0, 28, 3, 0, "", 0x28},
    {28, 8, 1, 1, 1, {0,1,2,3}, 0, 28, 0, 28, 3, 1, "", 0x28},
    {29, 2, 1, 1, 1, {0,4,4,5}, 32, 32, 0, 28, 1, 0, "", 0x50},
    {30, 4, 1, 1, 1, {0,1,4,5}, 32, 32, 0, 28, 2, 0, "", 0x50},
    {31, 6, 1, 1, 1, {0,1,2,5}, 32, 32, 0, 28, 3, 0, "", 0x50},
    {32, 8, 1, 1, 1, {0,1,2,3}, 0, 32, 0, 24, 3, 1, "", 0x50},
    {33, 2, 1, 1, 1, {0,4,4,5}, 36, 36, 0, 28, 1, 0, "", 0x60},
    {34, 4, 1, 1, 1, {0,1,4,5}, 36, 36, 0, 28, 2, 0, "", 0x60},
    {35, 6, 1, 1, 1, {0,1,2,5}, 36, 36, 0, 28, 3, 0, "", 0x60},
    {36, 8, 1, 1, 1, {0,1,2,3}, 0, 36, 0, 28, 3, 1, "", 0x60},
    {37, 4, 1, 1, 1, {0,4,4,5}, 0, 40, 0, 28, 1, 0, "", 0x50},
    {38, 8, 1, 1, 1, {0,1,4,5}, 0, 40, 0, 28, 2, 0, "", 0x50},
    {39, 12, 1, 1, 1, {0,1,2,5}, 0, 40, 0, 28, 3, 0, "", 0x50},
    {40, 16, 1, 1, 1, {0,1,2,3}, 0, 40, 0, 28, 3, 1, "", 0x50},
    {41, 4, 1, 1, 1, {0,4,4,5}, 0, 44, 0, 19, 1, 0, "", 0x60},
    {42, 8, 1, 1, 1, {0,1,4,5}, 0, 44, 0, 18, 2, 0, "", 0x60},
    {43, 12, 1, 1, 1, {0,1,2,5}, 0, 44, 0, 28, 3, 0, "", 0x60},
    {44, 16, 1, 1, 1, {0,1,2,3}, 0, 44, 0, 17, 3, 1, "", 0x60},
    {45, 2, 1, 1, 1, {0,4,4,5}, 48, 48, 15, 15, 1, 0, "", 0xa0},
    {46, 4, 1, 1, 1, {0,1,4,5}, 48, 48, 16, 13, 2, 0, "", 0xa0},
    {47, 6, 1, 1, 1, {0,1,2,5}, 48, 48, 0, 28, 3, 0, "", 0xa0},
    {48, 8, 1, 1, 1, {0,1,2,3}, 52, 48, 17, 2, 3, 1, "", 0x10a0},
    {49, 4, 1, 1, 1, {0,4,4,5}, 52, 52, 18, 14, 1, 0, "", 0xa0},
    {50, 8, 1, 1, 1, {0,1,4,5}, 52, 52, 19, 12, 2, 0, "", 0xa0},
    {51, 12, 1, 1, 1, {0,1,2,5}, 52, 52, 23, 28, 3, 0, "", 0xa0},
    {52, 16, 1, 1, 1, {0,1,2,3}, 0, 52, 20, 11, 3, 1, "", 0x10a0},
    {53, 1, 1, 1, 1, {4,4,4,0}, 8, 8, 0, 28, 1, 0, "", 0x18},
    {54, 1, 1, 1, 1, {4,4,4,0}, 8, 54, 1, 28, 0, 1, "", 0x18},
    {55, 2, 1, 1, 1, {4,4,4,0}, 54, 55, 0, 28, 0, 1, "", 0x18},
    {56, 3, 1, 1, 1, {2,1,0,5}, 3, 57, 8, 28, 3, 0, "", 0x1c},
    {57, 4, 1, 1, 1, {2,1,0,3}, 4, 57, 14, 20, 3, 1, "", 0x101c},
    {58, 3, 1, 1, 1, {2,1,0,5}, 7, 59, 8, 28, 3, 0, "", 0x18},
    {59, 4, 1, 1, 1, {2,1,0,3}, 8, 59, 14, 20, 3, 1, "", 0x18},
    {60, 3, 1, 1, 1, {2,1,0,5}, 11, 61, 0, 28, 3, 0, "", 0x28},
    {61, 4, 1, 1, 1, {2,1,0,3}, 12, 61, 0, 28, 3, 1, "", 0x28},
    {62, 3, 1, 1, 1, {2,1,0,5}, 15, 63, 0, 28, 3, 0, "", 0x50},
    {63, 4, 1, 1, 1, {2,1,0,3}, 16, 63, 0, 28, 3, 1, "", 0x50},
    {64, 3, 1, 1, 1, {2,1,0,5}, 19, 65, 0, 28, 3, 0, "", 0x60},
    {65, 4, 1, 1, 1, {2,1,0,3}, 20, 65, 0, 28, 3, 1, "", 0x60},
    {66, 2, 1, 1, 1, {0,1,2,3}, 8, 66, 13, 28, 3, 1, "RGBA4", 0x101a},
    {67, 2, 1, 1, 1, {2,1,0,3}, 66, 67, 2, 5, 3, 1, "BGRA4", 0x101a},
    {68, 2, 1, 1, 1, {0,1,2,5}, 7, 66, 0, 28, 3, 0, "R5G6B5", 0x101a},
    {69, 2, 1, 1, 1, {0,1,2,5}, 68, 67, 7, 4, 3, 0, "B5G6B5", 0x101a},
    {70, 2, 1, 1, 1, {0,1,2,3}, 8, 66, 0, 28, 3, 1, "RGB5A1", 0x101a},
    {71, 2, 1, 1, 1, {2,1,0,3}, 70, 67, 0, 6, 3, 1, "BGR5A1", 0x101a},
    {72, 2, 1, 1, 1, {0,1,2,3}, 71, 66, 0, 28, 3, 1, "A1RGB5", 0x101a},
    {73, 4, 1, 1, 1, {0,1,2,5}, 47, 48, 22, 28, 3, 0, "RGB9E5", 0x92},
    {74, 4, 1, 1, 1, {0,1,2,5}, 47, 48, 0, 22, 3, 0, "RG11B10", 0x92},
    {75, 4, 1, 1, 1, {0,1,2,3}, 0, 75, 0, 8, 3, 1, "RGB10A2", 0x1a},
    {76, 4, 1, 1, 1, {0,1,2,3}, 0, 76, 0, 28, 3, 1, "RGB10A2", 0x52},
    {77, 4, 1, 1, 1, {0,1,2,3}, 0, 77, 0, 28, 3, 1, "RGB10A2", 0x62},
    {78, 4, 1, 1, 1, {2,1,0,3}, 75, 78, 0, 8, 3, 1, "BGR10A2", 0x1a},
    {79, 4, 1, 1, 1, {2,1,0,3}, 76, 79, 0, 28, 3, 1, "BGR10A2", 0x52},
    {80, 4, 1, 1, 1, {2,1,0,3}, 77, 80, 0, 28, 3, 1, "BGR10A2", 0x62},
    {81, 4, 1, 1, 1, {2,1,0,3}, 0, 81, 0, 28, 3, 1, "BGR10A2XR", 0x1e},
    {82, 4, 1, 1, 1, {2,1,0,3}, 0, 82, 0, 28, 3, 1, "BGR10A2XR", 0x1a},
    {83, 4, 1, 1, 1, {2,1,0,5}, 0, 85, 0, 28, 3, 0, "BGR10XR", 0x1e},
    {84, 4, 1, 1, 1, {2,1,0,5}, 0, 86, 0, 27, 3, 0, "BGR10XR", 0x1a},
    {85, 8, 1, 1, 1, {2,1,0,3}, 0, 85, 0, 28, 3, 1, "BGRA10XR", 0x1e},
    {86, 8, 1, 1, 1, {2,1,0,3}, 0, 86, 0, 26, 3, 1, "BGRA10XR", 0x1a},
    {87, 4, 1, 1, 1, {3,0,1,2}, 4, 87, 5, 28, 3, 1, "", 0x1c},
    {88, 4, 1, 1, 1, {3,0,1,2}, 8, 88, 5, 28, 3, 1, "", 0x18},
    {89, 16, 1, 1, 1, {3,0,1,2}, 52, 89, 6, 28, 3, 1, "", 0xa0},
    {90, 2, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 1, 0, "D16 UNorm", 0x10a},
    {91, 3, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 1, 0, "D24 UNorm", 0x10a},
    {92, 4, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 2, 0, "D24 UNorm S8 UInt", 0x30a},
    {93, 4, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 1, 0, "D32 SFloat", 0x182},
    {94, 8, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 2, 0, "D32 SFloat S8 UInt", 0x382},
    {95, 1, 1, 1, 1, {0,1,2,3}, 0, 0, 0, 28, 1, 0, "S8 UInt", 0x242},
    {96, 8, 4, 4, 1, {0,1,2,5}, 4, 100, 10, 28, 3, 0, "DXT1", 0x1d},
    {97, 8, 4, 4, 1, {0,1,2,5}, 8, 101, 10, 28, 3, 0, "DXT1", 0x19},
    {98, 16, 4, 4, 1, {0,1,2,3}, 4, 98, 11, 28, 3, 1, "DXT3", 0x1d},
    {99, 16, 4, 4, 1, {0,1,2,3}, 8, 99, 11, 28, 3, 1, "DXT3", 0x19},
    {100, 16, 4, 4, 1, {0,1,2,3}, 4, 100, 12, 28, 3, 1, "DXT5", 0x1d},
    {101, 16, 4, 4, 1, {0,1,2,3}, 8, 101, 12, 28, 3, 1, "DXT5", 0x19},
    {102, 8, 4, 4, 1, {0,4,4,5}, 8, 0, 26, 28, 1, 0, "BC4", 0x19},
    {103, 8, 4, 4, 1, {0,4,4,5}, 12, 0, 0, 28, 1, 0, "BC4", 0x29},
    {104, 16, 4, 4, 1, {0,1,4,5}, 8, 0, 27, 28, 2, 0, "BC5", 0x19},
    {105, 16, 4, 4, 1, {0,1,4,5}, 12, 0, 0, 28, 2, 0, "BC5", 0x29},
    {106, 16, 4, 4, 1, {0,1,2,5}, 48, 0, 24, 28, 3, 0, "BC6H", 0x91},
    {107, 16, 4, 4, 1, {0,1,2,5}, 48, 0, 0, 28, 3, 0, "BC6H", 0xa1},
    {108, 16, 4, 4, 1, {0,1,2,3}, 4, 108, 25, 28, 3, 1, "BC7", 0x1d},
    {109, 16, 4, 4, 1, {0,1,2,3}, 8, 109, 25, 28, 3, 1, "BC7", 0x19},
    {110, 32, 16, 8, 1, {0,1,2,5}, 4, 114, 30, 28, 3, 0, "PVRTC 2BPP", 0x41d},
    {111, 32, 16, 8, 1, {0,1,2,5}, 8, 115, 30, 28, 3, 0, "PVRTC 2BPP", 0x419},
    {112, 32, 8, 8, 1, {0,1,2,5}, 4, 116, 32, 28, 3, 0, "PVRTC 4BPP", 0x41d},
    {113, 32, 8, 8, 1, {0,1,2,5}, 8, 117, 32, 28, 3, 0, "PVRTC 4BPP", 0x419},
    {114, 32, 16, 8, 1, {0,1,2,3}, 4, 114, 31, 28, 3, 1, "PVRTC 2BPP", 0x41d},
    {115, 32, 16, 8, 1, {0,1,2,3}, 8, 115, 31, 28, 3, 1, "PVRTC 2BPP", 0x419},
    {116, 32, 8, 8, 1, {0,1,2,3}, 4, 116, 33, 28, 3, 1, "PVRTC 4BPP", 0x41d},
    {117, 32, 8, 8, 1, {0,1,2,3}, 8, 117, 33, 28, 3, 1, "PVRTC 4BPP", 0x419},
    {118, 8, 4, 4, 1, {0,1,2,5}, 8, 124, 34, 28, 3, 0, "ETC", 0x419},
    {119, 8, 4, 4, 1, {0,1,2,5}, 4, 123, 45, 28, 3, 0, "ETC2", 0x41d},
    {120, 8, 4, 4, 1, {0,1,2,5}, 8, 124, 45, 28, 3, 0, "ETC2", 0x419},
    {121, 8, 4, 4, 1, {0,1,2,3}, 4, 123, 46, 28, 3, 1, "ETC2 punchthrough", 0x41d},
    {122, 8, 4, 4, 1, {0,1,2,3}, 8, 124, 46, 28, 3, 1, "ETC2 punchthrough", 0x419},
    {123, 16, 4, 4, 1, {0,1,2,3}, 4, 123, 47, 28, 3, 1, "ETC2", 0x41d},
    {124, 16, 4, 4, 1, {0,1,2,3}, 8, 124, 47, 28, 3, 1, "ETC2", 0x419},
    {125, 8, 4, 4, 1, {0,4,4,5}, 5, 0, 41, 28, 1, 0, "EAC", 0x419},
    {126, 8, 4, 4, 1, {0,4,4,5}, 10, 0, 42, 28, 1, 0, "EAC", 0x429},
    {127, 16, 4, 4, 1, {0,1,4,5}, 6, 0, 43, 28, 2, 0, "EAC", 0x419},
    {128, 16, 4, 4, 1, {0,1,4,5}, 10, 0, 44, 28, 2, 0, "EAC", 0x429},
    {129, 16, 4, 4, 1, {0,1,2,3}, 4, 129, 48, 28, 3, 1, "ASTC4X4", 0x1d},
    {130, 16, 4, 4, 1, {0,1,2,3}, 8, 130, 48, 28, 3, 1, "ASTC4X4", 0x19},
    {131, 16, 5, 5, 1, {0,1,2,3}, 4, 131, 49, 28, 3, 1, "ASTC5X5", 0x1d},
    {132, 16, 5, 5, 1, {0,1,2,3}, 8, 132, 49, 28, 3, 1, "ASTC5X5", 0x19},
    {133, 16, 6, 6, 1, {0,1,2,3}, 4, 133, 50, 28, 3, 1, "ASTC6X6", 0x1d},
    {134, 16, 6, 6, 1, {0,1,2,3}, 8, 134, 50, 28, 3, 1, "ASTC6X6", 0x19},
    {135, 16, 8, 8, 1, {0,1,2,3}, 4, 135, 51, 28, 3, 1, "ASTC8X8", 0x1d},
    {136, 16, 8, 8, 1, {0,1,2,3}, 8, 136, 51, 28, 3, 1, "ASTC8X8", 0x19},
    {137, 16, 10, 10, 1, {0,1,2,3}, 4, 137, 52, 28, 3, 1, "ASTC10X10", 0x1d},
    {138, 16, 10, 10, 1, {0,1,2,3}, 8, 138, 52, 28, 3, 1, "ASTC10X10", 0x19},
    {139, 16, 12, 12, 1, {0,1,2,3}, 4, 139, 53, 28, 3, 1, "ASTC12X12", 0x1d},
    {140, 16, 12, 12, 1, {0,1,2,3}, 8, 140, 53, 28, 3, 1, "ASTC12X12", 0x19},
    {141, 2, 2, 2, 2, {4,4,4,5}, 0, 0, 21, 28, 3, 0, "YUV", 0x0},
    {142, 2, 1, 1, 1, {0,1,2,3}, 66, 142, 13, 7, 3, 1, "RGBA4", 0x1a},
    {143, 2, 1, 1, 1, {0,1,2,3}, 66, 143, 13, 9, 3, 1, "RGBA4", 0x1a},
    {144, 2, 1, 1, 1, {0,1,2,3}, 66, 0, 13, 1, 3, 1, "RGBA4", 0x11a},
    {145, 2, 1, 1, 1, {0,1,2,3}, 66, 0, 13, 3, 3, 1, "RGBA4", 0x11a},
    {146, 2, 2, 2, 2, {4,4,4,5}, 0, 0, 0, 21, 3, 0, "Video", 0x0},
};

// Display names, values 0 to 146.
const char* const kExpectedNames[] = {
    "None",
    "R8 sRGB",
    "RG8 sRGB",
    "RGB8 sRGB",
    "RGBA8 sRGB",
    "R8 UNorm",
    "RG8 UNorm",
    "RGB8 UNorm",
    "RGBA8 UNorm",
    "R8 SNorm",
    "RG8 SNorm",
    "RGB8 SNorm",
    "RGBA8 SNorm",
    "R8 UInt",
    "RG8 UInt",
    "RGB8 UInt",
    "RGBA8 UInt",
    "R8 SInt",
    "RG8 SInt",
    "RGB8 SInt",
    "RGBA8 SInt",
    "R16 UNorm",
    "RG16 UNorm",
    "RGB16 UNorm",
    "RGBA16 UNorm",
    "R16 SNorm",
    "RG16 SNorm",
    "RGB16 SNorm",
    "RGBA16 SNorm",
    "R16 UInt",
    "RG16 UInt",
    "RGB16 UInt",
    "RGBA16 UInt",
    "R16 SInt",
    "RG16 SInt",
    "RGB16 SInt",
    "RGBA16 SInt",
    "R32 UInt",
    "RG32 UInt",
    "RGB32 UInt",
    "RGBA32 UInt",
    "R32 SInt",
    "RG32 SInt",
    "RGB32 SInt",
    "RGBA32 SInt",
    "R16 SFloat",
    "RG16 SFloat",
    "RGB16 SFloat",
    "RGBA16 SFloat",
    "R32 SFloat",
    "RG32 SFloat",
    "RGB32 SFloat",
    "RGBA32 SFloat",
    "Luminance8 UNorm",
    "Alpha8 UNorm",
    "Alpha16 UNorm",
    "BGR8 sRGB",
    "BGRA8 sRGB",
    "BGR8 UNorm",
    "BGRA8 UNorm",
    "BGR8 SNorm",
    "BGRA8 SNorm",
    "BGR8 UInt",
    "BGRA8 UInt",
    "BGR8 SInt",
    "BGRA8 SInt",
    "RGBA4 UNorm",
    "BGRA4 UNorm",
    "R5G6B5 UNorm",
    "B5G6B5 UNorm",
    "RGB5A1 UNorm",
    "BGR5A1 UNorm",
    "A1RGB5 UNorm",
    "RGB9E5 UFloat",
    "RG11B10 UFloat",
    "RGB10A2 UNorm",
    "RGB10A2 UInt",
    "RGB10A2 SInt",
    "BGR10A2 UNorm",
    "BGR10A2 UInt",
    "BGR10A2 SInt",
    "BGR10A2XR sRGB",
    "BGR10A2XR UNorm",
    "BGR10XR sRGB",
    "BGR10XR UNorm",
    "BGRA10XR sRGB",
    "BGRA10XR UNorm",
    "ARGB8 sRGB",
    "ARGB8 UNorm",
    "ARGB32 SFloat",
    "D16 UNorm",
    "D24 UNorm",
    "D24 UNorm S8 UInt",
    "D32 SFloat",
    "D32 SFloat S8 UInt",
    "S8 UInt",
    "RGB Compressed DXT1 sRGB",
    "RGB Compressed DXT1 UNorm",
    "RGBA Compressed DXT3 sRGB",
    "RGBA Compressed DXT3 UNorm",
    "RGBA Compressed DXT5 sRGB",
    "RGBA Compressed DXT5 UNorm",
    "R Compressed BC4 UNorm",
    "R Compressed BC4 SNorm",
    "RG Compressed BC5 UNorm",
    "RG Compressed BC5 SNorm",
    "RGB Compressed BC6H UFloat",
    "RGB Compressed BC6H SFloat",
    "RGBA Compressed BC7 sRGB",
    "RGBA Compressed BC7 UNorm",
    "RGB Compressed PVRTC 2BPP sRGB",
    "RGB Compressed PVRTC 2BPP UNorm",
    "RGB Compressed PVRTC 4BPP sRGB",
    "RGB Compressed PVRTC 4BPP UNorm",
    "RGBA Compressed PVRTC 2BPP sRGB",
    "RGBA Compressed PVRTC 2BPP UNorm",
    "RGBA Compressed PVRTC 4BPP sRGB",
    "RGBA Compressed PVRTC 4BPP UNorm",
    "RGB Compressed ETC UNorm",
    "RGB Compressed ETC2 sRGB",
    "RGB Compressed ETC2 UNorm",
    "RGBA Compressed ETC2 punchthrough sRGB",
    "RGBA Compressed ETC2 punchthrough UNorm",
    "RGBA Compressed ETC2 sRGB",
    "RGBA Compressed ETC2 UNorm",
    "R Compressed EAC UNorm",
    "R Compressed EAC SNorm",
    "RG Compressed EAC UNorm",
    "RG Compressed EAC SNorm",
    "RGBA Compressed ASTC4X4 sRGB",
    "RGBA Compressed ASTC4X4 UNorm",
    "RGBA Compressed ASTC5X5 sRGB",
    "RGBA Compressed ASTC5X5 UNorm",
    "RGBA Compressed ASTC6X6 sRGB",
    "RGBA Compressed ASTC6X6 UNorm",
    "RGBA Compressed ASTC8X8 sRGB",
    "RGBA Compressed ASTC8X8 UNorm",
    "RGBA Compressed ASTC10X10 sRGB",
    "RGBA Compressed ASTC10X10 UNorm",
    "RGBA Compressed ASTC12X12 sRGB",
    "RGBA Compressed ASTC12X12 UNorm",
    "YUV",
    "RGBA4 UNorm",
    "RGBA4 UNorm",
    "RGBA4",
    "RGBA4",
    "YUV",
};
}

// Looks up each expected row by its value and compares it field by field, so one wrong field is
// reported without hiding the others in the same row.
TEST(GraphicsFormatTable, EveryRowMatchesTheTextureFormatTables)
{
    // A fatal assertion: with a different number of formats the two tables no longer describe the
    // same set, and the row comparisons would add only noise.
    ASSERT_EQ(sizeof(kExpectedRows) / sizeof(kExpectedRows[0]), (size_t)kGraphicsFormatCount);
    for (const ExpectedRow& e : kExpectedRows)
    {
        // Adds the row number to any failure below, since the expectations themselves print only
        // the two differing values.
        SCOPED_TRACE(e.value);
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(GF(e.value));
        EXPECT_EQ(e.blockSize, d.blockSize);
        EXPECT_EQ(e.blockWidth, d.blockWidth);
        EXPECT_EQ(e.blockHeight, d.blockHeight);
        EXPECT_EQ(e.blockDepth, d.blockDepth);
        EXPECT_EQ(e.swizzle[0], (uint32_t)d.swizzleR);
        EXPECT_EQ(e.swizzle[1], (uint32_t)d.swizzleG);
        EXPECT_EQ(e.swizzle[2], (uint32_t)d.swizzleB);
        EXPECT_EQ(e.swizzle[3], (uint32_t)d.swizzleA);
        EXPECT_EQ(e.fallback, ToInt(d.fallbackFormat));
        EXPECT_EQ(e.alphaFormat, ToInt(d.alphaFormat));
        EXPECT_EQ(e.textureFormat, ToInt(d.textureFormat));
        EXPECT_EQ(e.renderTextureFormat, ToInt(d.renderTextureFormat));
        EXPECT_EQ(e.colorComponents, d.colorComponents);
        EXPECT_EQ(e.alphaComponents, d.alphaComponents);
        EXPECT_STREQ(e.name, d.name);
        EXPECT_EQ(e.flags, d.flags);
        EXPECT_EQ(0u, d.flags & 0x800) << "bit 11 is never set";
    }
}

// Compares the built name with the list entry at the same index, so the list must stay in value
// order and hold an entry for each value below kGraphicsFormatCount. The number in a name is bits
// per component: row 24 has 8 bytes for 4 components and reads "RGBA16 UNorm".
TEST(GraphicsFormatTable, DisplayNamesAreBuiltFromTheFields)
{
    // Several rows show that the stored name and the type suffix are not simply joined. Rows 66
    // and 144 both store "RGBA4", yet only 66 gains "UNorm"; the depth rows 90 to 94 show their
    // stored name as it is; and row 146 stores "Video" but displays "YUV".
    for (uint32_t v = 0; v < (uint32_t)kGraphicsFormatCount; ++v)
        EXPECT_EQ(std::string(kExpectedNames[v]), GetFormatString(GF(v)).c_str()) << v;
}

// Runs each predicate over the whole value range and compares the complete list of members, so a
// format wrongly included fails just as one wrongly left out does.
TEST(GraphicsFormatTable, PredicatesFollowTheFlagsAndSizes)
{
    // Collects the values a predicate accepts in ascending order, which is the order the expected
    // lists must have too.
    auto members = [](bool (*predicate)(GraphicsFormat)) {
        std::vector<uint32_t> out;
        for (uint32_t v = 0; v < (uint32_t)kGraphicsFormatCount; ++v)
            if (predicate(GF(v)))
                out.push_back(v);
        return out;
    };
    // Expands spans with both ends included: {{1, 4}, {56, 57}} becomes 1, 2, 3, 4, 56, 57. Spans
    // have to be ascending and must not overlap, because the vectors are compared element by
    // element.
    auto range = [](std::initializer_list<std::pair<uint32_t, uint32_t>> spans) {
        std::vector<uint32_t> out;
        for (auto s : spans)
            for (uint32_t v = s.first; v <= s.second; ++v)
                out.push_back(v);
        return out;
    };
    // A block larger than one texel does not make a format compressed: rows 141 and 146 have 2 x 2
    // blocks and are absent.
    EXPECT_EQ(range({{96, 140}}), members(&IsCompressedFormat));
    // Among the compressed rows sRGB falls on even values up to 116 and on odd ones from 119,
    // because row 118 (ETC) has no sRGB partner. The BC4, BC5, BC6H and EAC rows have none either.
    EXPECT_EQ(range({{1, 4}, {56, 57}, {81, 81}, {83, 83}, {85, 85}, {87, 87}, {96, 96}, {98, 98}, {100, 100}, {108, 108}, {110, 110}, {112, 112}, {114, 114}, {116, 116},
                     {119, 119}, {121, 121}, {123, 123}, {129, 129}, {131, 131}, {133, 133}, {135, 135}, {137, 137}, {139, 139}}),
              members(&IsSRGBFormat));
    EXPECT_EQ(range({{45, 52}, {73, 74}, {89, 89}, {93, 94}, {106, 107}}), members(&IsFloatFormat));
    // Covers signed and unsigned formats. The stencil-only row 95 counts as integer, but the
    // combined rows 92 and 94 do not, although their names end in "UInt".
    EXPECT_EQ(range({{13, 20}, {29, 44}, {62, 65}, {76, 77}, {79, 80}, {95, 95}}), members(&IsIntegerFormat));
    // Rows 144 and 145 belong here despite their RGBA4 name and colour components, while the
    // stencil-only row 95 does not.
    EXPECT_EQ(range({{90, 94}, {144, 145}}), members(&IsDepthGraphicsFormat));
    EXPECT_EQ(range({{92, 92}, {94, 95}}), members(&IsStencilGraphicsFormat));
    // RGB9E5 and BC6H are floating point, but not two bytes per component.
    EXPECT_EQ(range({{45, 48}}), members(&IsHalfFormat));
    // Four bytes per component is what these share: row 89 has 16 bytes for 3 + 1 components, and
    // row 94 has 8 bytes for its 2 components.
    EXPECT_EQ(range({{49, 52}, {89, 89}, {93, 94}}), members(&IsFloat32Format));
    // Rows 142 to 145 are also two bytes and also store the name "RGBA4", but they are not
    // members.
    EXPECT_EQ(range({{66, 72}}), members(&IsPacked16BitColorFormat));
}

// Each chain lists every stop in order, and each link is checked on its own. For 69 the stops are
// 68, then 7, then 8, then 0, so a lookup that follows fallbacks is sure to stop on these chains.
TEST(GraphicsFormatTable, FallbackChainsEndAtNone)
{
    const std::vector<std::vector<uint32_t>> chains = {{2, 4, 0}, {69, 68, 7, 8, 0}, {125, 5, 8, 0}, {48, 52, 0}, {110, 4, 0}};
    // Compares neighbours, so the final 0 is only ever an expected value. Writing i + 1 < size()
    // instead of i < size() - 1 keeps the unsigned size from wrapping on an empty chain.
    for (const auto& chain : chains)
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            EXPECT_EQ(chain[i + 1], ToInt(GetGraphicsFormatDesc(GF(chain[i])).fallbackFormat)) << chain[i];
}

// Checks the smallest side each format allows, then the byte sizes that depend on it together with
// the block size.
TEST(GraphicsFormatTable, MinimumDimensionAndMipSizes)
{
    for (uint32_t v = 0; v < (uint32_t)kGraphicsFormatCount; ++v)
    {
        // One is the expected answer even for the DXT, BC and ASTC rows, whose blocks are larger.
        // Only rows 110 to 128 differ, and there the expected side equals the block width: 16, 8
        // or 4.
        uint32_t expected = 1;
        if (v == 110 || v == 111 || v == 114 || v == 115)
            expected = 16;
        else if (v == 112 || v == 113 || v == 116 || v == 117)
            expected = 8;
        else if (v >= 118 && v <= 128)
            expected = 4;
        EXPECT_EQ(expected, GetMinimumDimension(GF(v))) << v;
    }
    struct Case
    {
        int width, height;
        uint32_t format;
        uint64_t bytes;
    };
    // A zero side gives zero bytes. Plain formats multiply out: 7 x 3 x 3 bytes is 63. Block
    // formats round each side up: 5 x 5 in row 97 is 2 x 2 blocks of 8 bytes, so 32. The minimum
    // side comes first where there is one: 1 x 1 in row 110 is raised to 16 x 16, which is two 16
    // x 8 blocks of 32 bytes, so 64.
    const Case cases[] = {
        {0, 5, 8, 0}, {5, 0, 8, 0}, {3, 2, 8, 24}, {7, 3, 3, 63},
        {1, 1, 97, 8}, {5, 5, 97, 32},
        {1, 1, 110, 64}, {16, 16, 110, 64}, {1, 1, 112, 32}, {1, 1, 118, 8},
        // ETC is counted in bits per texel over the size, not in whole blocks.
        {6, 6, 120, 18}, {8, 8, 120, 32},
        {13, 13, 129, 256}, {6, 6, 131, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ComputeMipmapSize(c.width, c.height, GF(c.format))) << c.width << "x" << c.height << " of " << c.format;
    // One 3 x 2 slice at 4 bytes per texel is 24 bytes, and the third argument repeats it 4 times.
    EXPECT_EQ(24u * 4, ComputeTextureSize(3, 2, 4, GF(8)));
    EXPECT_EQ(64, ComputeRowPitch(16, GF(8)));
    // For a block format the pitch is that of a row of blocks: 16 texels are 4 blocks of 8 bytes.
    EXPECT_EQ(32, ComputeRowPitch(16, GF(97)));
    // The None row has a block width of 0, so the pitch must come out as 0 without dividing by it.
    EXPECT_EQ(0, ComputeRowPitch(16, GraphicsFormat::None));
}

// Checks the two halves of the mapping: a sample count gives an index, and the index gives a usage
// bit. Four samples give index 2, and index 2 gives bit 10.
TEST(GraphicsFormatTable, SampleCountsMapToUsageBits)
{
    // Counts outside 1, 2, 4 and 8 give index 0, the same as a single sample, so the index alone
    // does not tell an unsupported count from 1.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 0}, {16, 0}, {0, 0}};
    for (auto c : cases)
        EXPECT_EQ(c.second, FindSampleCountIndex(c.first)) << c.first;
    // Both arrays are indexed by the sample count index and need kSampleCountUsageCount entries.
    // The bits are not consecutive: the single-sample case uses 3 and the others start at 9.
    const uint32_t bits[] = {3, 9, 10, 11};
    const uint32_t counts[] = {1, 2, 4, 8};
    for (int i = 0; i < kSampleCountUsageCount; ++i)
    {
        EXPECT_EQ(bits[i], GetSampleCountUsage(i).usageBit);
        EXPECT_EQ(counts[i], GetSampleCountUsage(i).sampleCount);
    }
}

// Goes from each render texture format to its graphics format and back, so the enum lookup and the
// descriptor column have to agree.
TEST(GraphicsFormatTable, RenderTextureFormatsRoundTripThroughTheirRows)
{
    // Each render-texture format's row names that format again, and its sRGB row is an sRGB
    // format of the same size.
    for (int j = 0; j < ToInt(RenderTextureFormat::Count); ++j)
    {
        const RenderTextureFormat rt = static_cast<RenderTextureFormat>(j);
        const GraphicsFormat linear = GetGraphicsFormatForRenderTextureFormat(rt, false);
        // Only the linear row is taken back. An sRGB row need not name the render texture format:
        // row 86 holds 26, but its sRGB partner 85 holds 28.
        EXPECT_EQ(j, ToInt(GetRenderTextureFormat(linear))) << j;
        const GraphicsFormat srgb = GetGraphicsFormatForRenderTextureFormat(rt, true);
        // A render texture format without an sRGB row returns the linear one for both requests, so
        // there is nothing more to compare.
        if (srgb != linear)
        {
            EXPECT_TRUE(IsSRGBFormat(srgb)) << j;
            EXPECT_EQ(GetBlockSize(linear), GetBlockSize(srgb)) << j;
        }
    }
    EXPECT_EQ(4u, ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::RGBA8, true)));
    EXPECT_EQ(85u, ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::BGRA10XR, true)));
    // Half float has no sRGB row, so asking for sRGB still gives row 48.
    EXPECT_EQ(48u, ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::RGBAHalf, true)));
    // Count is one past the last real format and must give None rather than read beyond the table.
    EXPECT_EQ(GraphicsFormat::None, GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::Count, false));
}

// The message uses the display name, so a change in how names are built also changes this text.
TEST(GraphicsFormatTable, DecompressionWarningNamesTheFormat)
{
    // Has to exist before the call below, so that the warning is logged while the capture is
    // active.
    LogCapture log;
    LogDecompressingFormatWarning(GraphicsFormat::RGB_ETC2_UNorm);
    EXPECT_EQ("WARNING: RGB Compressed ETC2 UNorm format is not supported, decompressing texture\n", log.ConsoleText());
}

// Covers three cases: tightly packed slices, a destination with a wider row pitch, and a source
// format that cannot be converted.
TEST(GraphicsFormatTable, ConvertImageDataConvertsEverySlice)
{
    // Two 2 x 1 slices of RGBA8 into BGRA8: each slice advances by its own size.
    const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t dst[16] = {};
    ConvertImageData(GraphicsFormat::RGBA8_UNorm, src, GraphicsFormat::BGRA8_UNorm, dst, 2, 1, 2);
    // Bytes 0 and 2 of each pixel change places, so 1, 2, 3, 4 becomes 3, 2, 1, 4. A slice is 2 x
    // 1 x 4 = 8 bytes, so the second one starts at the value 9.
    const uint8_t expected[16] = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(0, memcmp(expected, dst, 16));

    // RGB8 into RGBA8 rows of 12 bytes (padding left untouched).
    const uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    uint8_t rgba[24];
    // A fill value that the conversion does not produce makes any write into the padding show up
    // in the comparison.
    memset(rgba, 0xEE, sizeof(rgba));
    // The image is one texel wide and two rows high. The source rows are 3 bytes, tightly packed,
    // while the destination rows start 12 bytes apart: 4 bytes of pixel and 8 of padding. Alpha is
    // missing in the source and comes out as 255.
    ConvertImageSlices(GraphicsFormat::RGB8_UNorm, rgb, GraphicsFormat::RGBA8_UNorm, rgba, 12, 1, 2, 1);
    const uint8_t expectedRows[24] = {10, 20, 30, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 40, 50, 60, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, memcmp(expectedRows, rgba, 24));

    // A row without a CPU image format leaves the destination as it was.
    uint8_t untouched[8];
    memset(untouched, 0x5A, sizeof(untouched));
    // Row 12, RGBA8 SNorm, names no TextureFormat, so the call must return without writing any of
    // the 8 bytes.
    ConvertImageData(GraphicsFormat::RGBA8_SNorm, src, GraphicsFormat::RGBA8_UNorm, untouched, 2, 1, 1);
    for (uint8_t b : untouched)
        EXPECT_EQ(0x5A, b);
}

namespace
{
// Per TextureFormat: linear and sRGB row (0: none), alpha, HDR, size granularity, minimum mip.
struct ExpectedTextureFormat
{
    int32_t format;
    // These are row numbers in kExpectedRows, so the two tables must be changed together.
    uint32_t linear, srgb;
    // Both describe the TextureFormat itself, not its row. Formats 48 and 54 share rows 130 and
    // 129, yet only 54 reports alpha.
    bool alpha, hdr;
    // The two limits are independent: format 30 has granularity 1 but a minimum mip of 16, and
    // format 28 has granularity 4 but a minimum mip of 1.
    int granularity, minimumMip;
};

// Values 35 to 40 have no entry; the test below expects them to be invalid.
const ExpectedTextureFormat kExpectedTextureFormats[] = {
    {0, 0, 0, false, false, 1, 1},
    {1, 54, 0, true, false, 1, 1},
    {2, 67, 0, true, false, 1, 1},
    {3, 7, 3, false, false, 1, 1},
    {4, 8, 4, true, false, 1, 1},
    {5, 88, 87, true, false, 1, 1},
    {6, 89, 0, true, true, 1, 1},
    {7, 69, 0, false, false, 1, 1},
    {8, 58, 56, false, false, 1, 1},
    {9, 21, 0, false, false, 1, 1},
    {10, 97, 96, false, false, 4, 4},
    {11, 99, 98, true, false, 4, 4},
    {12, 101, 100, true, false, 4, 4},
    {13, 66, 0, true, false, 1, 1},
    {14, 59, 57, true, false, 1, 1},
    {15, 45, 0, false, true, 1, 1},
    {16, 46, 0, false, true, 1, 1},
    {17, 48, 0, true, true, 1, 1},
    {18, 49, 0, false, true, 1, 1},
    {19, 50, 0, false, true, 1, 1},
    {20, 52, 0, true, true, 1, 1},
    {21, 141, 0, false, false, 1, 1},
    {22, 73, 0, false, true, 1, 1},
    {23, 51, 0, false, true, 1, 1},
    {24, 106, 0, false, true, 4, 4},
    {25, 109, 108, true, false, 4, 4},
    {26, 102, 0, false, false, 4, 4},
    {27, 104, 0, false, false, 4, 4},
    {28, 97, 96, false, false, 4, 1},
    {29, 101, 100, true, false, 4, 1},
    {30, 111, 110, false, false, 1, 16},
    {31, 115, 114, true, false, 1, 16},
    {32, 113, 112, false, false, 1, 8},
    {33, 117, 116, true, false, 1, 8},
    {34, 118, 119, false, false, 4, 4},
    {41, 125, 0, false, false, 4, 4},
    {42, 126, 0, false, false, 4, 4},
    {43, 127, 0, false, false, 4, 4},
    {44, 128, 0, false, false, 4, 4},
    {45, 120, 119, false, false, 4, 4},
    {46, 122, 121, true, false, 4, 4},
    {47, 124, 123, true, false, 4, 4},
    {48, 130, 129, false, false, 1, 1},
    {49, 132, 131, false, false, 1, 1},
    {50, 134, 133, false, false, 1, 1},
    {51, 136, 135, false, false, 1, 1},
    {52, 138, 137, false, false, 1, 1},
    {53, 140, 139, false, false, 1, 1},
    {54, 130, 129, true, false, 1, 1},
    {55, 132, 131, true, false, 1, 1},
    {56, 134, 133, true, false, 1, 1},
    {57, 136, 135, true, false, 1, 1},
    {58, 138, 137, true, false, 1, 1},
    {59, 140, 139, true, false, 1, 1},
    {60, 118, 0, false, false, 1, 8},
    {61, 124, 0, true, false, 1, 8},
    {62, 6, 0, false, false, 1, 1},
    {63, 5, 0, false, false, 1, 1},
    {64, 118, 119, false, false, 4, 4},
    {65, 124, 123, true, false, 4, 4},
};
}

// Checks the forward lookup for both colour spaces, the predicates and size limits, and then the
// way back from the linear row to a TextureFormat.
TEST(TextureFormatTable, RowsPredicatesAndGranularity)
{
    for (const ExpectedTextureFormat& e : kExpectedTextureFormats)
    {
        SCOPED_TRACE(e.format);
        const TextureFormat f = TF(e.format);
        EXPECT_EQ(e.linear, ToInt(GetGraphicsFormatForTextureFormat(f, false)));
        // A format without an sRGB row must fall back to its linear one: format 9 gives row 21 for
        // both requests, while format 4 gives 8 and then 4.
        EXPECT_EQ(e.srgb == 0 ? e.linear : e.srgb, ToInt(GetGraphicsFormatForTextureFormat(f, true)));
        EXPECT_EQ(e.alpha, HasAlphaTextureFormat(f));
        EXPECT_EQ(e.hdr, IsHDRTextureFormat(f));
        EXPECT_EQ(e.granularity, GetTextureFormatSizeGranularity(f));
        EXPECT_EQ(e.minimumMip, GetTextureFormatMinimumMipSize(f));
        EXPECT_EQ(e.format != 0, IsValidTextureFormat(f));
        // Where the row names a TextureFormat it is this one or its base format (the ASTC RGBA
        // and alternative ETC formats share the rows of others).
        const TextureFormat back = GetTextureFormatFromGraphicsFormat(GF(e.linear));
        // Rows can serve several formats but name only one, which is why 54 to 61 are skipped:
        // format 54 uses row 130, and that row names 48. Rows naming no TextureFormat are skipped
        // as well.
        if (back != TextureFormat::None && !(e.format >= 54 && e.format <= 61))
        {
            // Going through the uncrunched format lets the crunched ones pass: format 28 uses row
            // 97, which names 10, and 28 itself uncrunches to 10.
            EXPECT_EQ(ToInt(GetUncrunchedTextureFormat(f)), ToInt(back));
        }
    }
    // Covers the gap inside the range, a negative value, the first value after the last table
    // entry and some far beyond it.
    for (int32_t v : {35, 36, 37, 38, 39, 40, -1, 66, 1000, 1001, 1002})
        EXPECT_FALSE(IsValidTextureFormat(TF(v))) << v;
}

// Covers the size of a single image, the number of mip levels, and the sums over a mip chain.
TEST(TextureFormatTable, ImageSizes)
{
    using T = TextureFormat;
    struct Case
    {
        int width, height;
        T format;
        uint64_t bytes;
    };
    // An empty or negative side, a crunched format and an unused value all give 0; crunched data
    // has no size that follows from its dimensions. ETC and EAC are counted in whole blocks here,
    // so 5 x 3 in EAC_R is 2 blocks of 8 bytes. For PVRTC_RGB2 the width rounds up to 8 and the
    // height to 4: 17 x 8 becomes 24 x 8 texels at 2 bits, or 48 bytes, and 1 x 1 is first raised
    // to 16 x 8, or 32 bytes.
    const Case cases[] = {
        {1, 1, T::DXT1, 8}, {5, 5, T::DXT5, 64}, {0, 7, T::RGBA32, 0}, {7, -1, T::RGBA32, 0},
        {1, 1, T::PVRTC_RGB2, 32}, {1, 1, T::PVRTC_RGB4, 32}, {17, 8, T::PVRTC_RGB2, 48},
        {6, 6, T::ASTC_RGB_5x5, 64}, {13, 1, T::ASTC_RGBA_12x12, 32}, {4, 2, T::YUV422, 16},
        {3, 5, T::RGB24, 45}, {2, 2, T::RGBAFloat, 64}, {5, 3, T::ETC2_RGBA8, 32}, {5, 3, T::EAC_R, 16},
        {64, 64, T::DXT1Crunched, 0}, {64, 64, T::DXT5Crunched, 0}, {64, 64, T::ETC_RGB4Crunched, 0}, {64, 64, T::ETC2_RGBA8Crunched, 0},
        {4, 4, TF(37), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " of " << ToInt(c.format);

    EXPECT_EQ(9, CalculateMipMapCount3D(256, 1, 1));
    // Sides halve and round down, but not below 1. The widths here are 5, 2 and 1, so there are
    // three levels.
    EXPECT_EQ(3, CalculateMipMapCount3D(5, 3, 1));
    // The largest of the three sides decides: a depth of 8 gives 8, 4, 2 and 1.
    EXPECT_EQ(4, CalculateMipMapCount3D(1, 2, 8));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    // The levels are 4 x 4, 2 x 2 and 1 x 1 at 4 bytes per texel: 64 + 16 + 4.
    EXPECT_EQ(84u, CalculateImageFullMipChainSize(4, 4, T::RGBA32));
    // The levels 8 x 2, 4 x 1, 2 x 1 and 1 x 1 add up to 16 + 4 + 2 + 1.
    EXPECT_EQ(23u, CalculateImageMipMapSize(8, 2, T::R8, 4));
    EXPECT_EQ(0u, CalculateImageMipMapSize(0, 2, T::R8, 4));
    // Level 2 halves both sides twice. The height would reach 0 and is held at 1, which leaves 2 x
    // 1 texels.
    EXPECT_EQ(2u, CalculateMipLevelSize(8, 2, T::R8, 2));
    // DXT levels below one block still take a whole block.
    EXPECT_EQ(8u + 8 + 8, CalculateImageFullMipChainSize(4, 4, T::DXT1));
}

// The expected values are built from a 64-bit constant, so the test's own arithmetic cannot wrap
// where the tested code must not.
TEST(TextureFormatTable, SizesNearTheIntLimitAreComputedIn64Bits)
{
    using T = TextureFormat;
    const uint64_t big = 0x7FFFFFFF; // the largest side a 32-bit record can hold
    struct Case
    {
        int width, height;
        T format;
        uint64_t bytes;
    };
    // With a side of 0x7FFFFFFF, adding 3 already passes the signed 32-bit limit; in 64 bits the
    // division by 4 gives 0x20000000 blocks. The ARGB32 pair sits on either side of that limit:
    // 0x20000000 texels need 0x80000000 bytes, and one texel fewer needs 0x7FFFFFFC.
    const Case cases[] = {
        // Rounding to whole blocks must not wrap the side.
        {0x7FFFFFFF, 0x7FFFFFFF, T::DXT1, ((big + 3) / 4) * ((big + 3) / 4) * 8},
        {0x7FFFFFFF, 1, T::DXT5, ((big + 3) / 4) * 16},
        {0x7FFFFFFF, 1, T::ASTC_RGB_12x12, ((big + 11) / 12) * 16},
        {1, 0x7FFFFFFF, T::ETC_RGB4, ((big + 3) / 4) * 8},
        {0x7FFFFFFF, 0x7FFFFFFF, T::PVRTC_RGB2, ((big + 7) / 8 * 8) * ((big + 3) / 4)},
        // A row past 2^31 bytes.
        {0x7FFFFFFF, 2, T::RGBA32, big * 4 * 2},
        {0x7FFFFFFF, 0x100, T::RGBAFloat, big * 0x100 * 16},
        {0x20000000, 1, T::ARGB32, 0x80000000ull},
        {0x1FFFFFFF, 1, T::ARGB32, 0x7FFFFFFCull},
        {0x7FFFFFFF, 0x7FFFFFFF, T::YUV422, big * big * 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " of " << ToInt(c.format);

    // Row bytes stay 32-bit: a row that does not fit reads 0, the one just below the limit its size.
    EXPECT_EQ(0x7FFFFFFC, ComputeTextureRowBytes(0x1FFFFFFF, T::ARGB32));
    EXPECT_EQ(0, ComputeTextureRowBytes(0x20000000, T::ARGB32));
    // One byte per texel makes this row exactly the largest signed 32-bit value, which still fits
    // and must not be turned into 0.
    EXPECT_EQ(0x7FFFFFFF, ComputeTextureRowBytes(0x7FFFFFFF, T::Alpha8));

    // Levels past the full chain are 1 x 1; a stored count of 2^31 - 1 is counted, not walked.
    EXPECT_EQ(84u + 4u, CalculateImageMipMapSize(4, 4, T::RGBA32, 4));
    // The three real levels take 84 bytes and each of the other big - 3 levels takes 4.
    EXPECT_EQ(84u + 4u * (big - 3), CalculateImageMipMapSize(4, 4, T::RGBA32, 0x7FFFFFFF));
    // A 1 x 1 level still takes a whole 8-byte block, and every counted level has that size.
    EXPECT_EQ(8u * big, CalculateImageMipMapSize(1, 1, T::DXT1, 0x7FFFFFFF));
}

// Groups the per-format queries that do not depend on an image size, apart from one row size
// check.
TEST(TextureFormatTable, BytesLayoutsAndSmallQueries)
{
    using T = TextureFormat;
    EXPECT_EQ(1u, GetTextureFormatBlockBytes(T::Luminance8));
    EXPECT_EQ(4u, GetTextureFormatBlockBytes(T::ABGR32));
    EXPECT_EQ(2u, GetTextureFormatBlockBytes(T::R16));
    // Block-compressed formats report 0 here, just as an unknown value does, so the result must
    // not be used as a divisor without a check.
    EXPECT_EQ(0u, GetTextureFormatBlockBytes(T::DXT1));
    EXPECT_EQ(0u, GetTextureFormatBlockBytes(TF(999)));
    EXPECT_EQ(36, ComputeTextureRowBytes(12, T::RGB24));
    EXPECT_EQ(16, GetImageTailPaddingBytes());
    // Having a texel size is not enough to count as an uncompressed image format: Luminance8 and
    // R16 report 1 and 2 bytes above and are still rejected.
    EXPECT_FALSE(IsUncompressedImageFormat(T::Luminance8));
    EXPECT_FALSE(IsUncompressedImageFormat(T::R16));
    EXPECT_TRUE(IsUncompressedImageFormat(T::ARGB1555));

    // A format without a layout of its own reads as RGBA32.
    const TexturePixelLayout& dxt = GetTexturePixelLayout(T::DXT1);
    const TexturePixelLayout& rgba = GetTexturePixelLayout(T::RGBA32);
    // Compares addresses: the fallback must return the RGBA32 layout object itself, not an equal
    // copy.
    EXPECT_EQ(&rgba, &dxt);
    EXPECT_EQ(0xFF000000u, rgba.a.mask);
    const TexturePixelLayout& rgb565 = GetTexturePixelLayout(T::RGB565);
    EXPECT_EQ(2u, rgb565.bytesPerPixel);
    // Red is the top 5 of the 16 bits: 0x1F shifted left by 11 is 0xF800. Green is the 6 bits
    // below it, and the alpha mask of 0 says the format stores none.
    EXPECT_EQ(0xF800u, rgb565.r.mask);
    EXPECT_EQ(11u, rgb565.r.shift);
    EXPECT_EQ(0x7E0u, rgb565.g.mask);
    EXPECT_EQ(0u, rgb565.a.mask);
    const TexturePixelLayout& half = GetTexturePixelLayout(T::RGBAHalf);
    EXPECT_EQ(1, half.isHalf);
    EXPECT_EQ(0, half.isInteger);
    // For half floats the shift holds the component index and the mask is one bit for that index,
    // not a bit range within the texel. Code that reads a layout has to check isHalf first.
    EXPECT_EQ(3u, half.a.shift);
    EXPECT_EQ(1u << 3, half.a.mask);
    EXPECT_EQ(0x8000u, GetTexturePixelLayout(T::ARGB1555).a.mask);

    EXPECT_EQ(T::DXT1, GetUncrunchedTextureFormat(T::DXT1Crunched));
    EXPECT_EQ(T::ETC2_RGBA8, GetUncrunchedTextureFormat(T::ETC2_RGBA8Crunched));
    // A format that is not crunched is returned unchanged, so callers may pass any format without
    // testing it first.
    EXPECT_EQ(T::RGB24, GetUncrunchedTextureFormat(T::RGB24));
    // The answer depends on the renderer as well as the format: RGB565 is accepted for these three
    // values and refused for 4, where RG16 is still accepted.
    for (int renderer : {8, 11, 16})
        EXPECT_TRUE(CanReadPixelsToTextureFormat(T::RGB565, renderer));
    EXPECT_FALSE(CanReadPixelsToTextureFormat(T::RGB565, 4));
    EXPECT_TRUE(CanReadPixelsToTextureFormat(T::RG16, 4));
    EXPECT_FALSE(CanReadPixelsToTextureFormat(T::BGRA32, 11));
    for (int v = 0; v < ToInt(RenderTextureFormat::Count); ++v)
    {
        const RenderTextureFormat rt = static_cast<RenderTextureFormat>(v);
        // Formats 1 and 3 are the ones named by the depth rows 144 and 145.
        EXPECT_EQ(v == 1 || v == 3, IsDepthRenderTextureFormat(rt)) << v;
        // The expected set matches the render texture formats named by floating point rows: 2 is
        // row 48, 11 to 15 are rows 52, 50, 46, 49 and 45, and 22 is row 74. The 32-bit integer
        // formats 17 to 19 are not HDR.
        EXPECT_EQ(v == 2 || (v >= 11 && v <= 15) || v == 22, IsHDRRenderTextureFormat(rt)) << v;
    }
}
