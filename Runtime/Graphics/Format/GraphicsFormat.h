#pragma once

// Descriptors of the device-level formats: one constant row per GraphicsFormat with its block
// geometry, channel swizzle, numeric type, the matching TextureFormat and RenderTextureFormat and
// the format to fall back to. Every query indexes the table directly; values above 146 are
// outside it and callers never pass them.

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

// Where a channel seen by a shader comes from: a stored component or a constant.
enum FormatSwizzle : uint32_t
{
    kFormatSwizzleR = 0,
    kFormatSwizzleG = 1,
    kFormatSwizzleB = 2,
    kFormatSwizzleA = 3,
    kFormatSwizzle0 = 4,
    kFormatSwizzle1 = 5,
};

// Property bits of a descriptor row. Bit 11 is never set.
enum GraphicsFormatFlags : uint32_t
{
    kFormatPropertyBlockCompressed = 1u << 0,
    // Channels share bit fields; the stored name replaces the channel letters in the display name.
    kFormatPropertyPacked = 1u << 1,
    kFormatPropertySRGB = 1u << 2,
    kFormatPropertyNormalized = 1u << 3,
    kFormatPropertyUnsigned = 1u << 4,
    kFormatPropertySigned = 1u << 5,
    kFormatPropertyInteger = 1u << 6,
    kFormatPropertyIEEE754 = 1u << 7,
    kFormatPropertyDepth = 1u << 8,
    kFormatPropertyStencil = 1u << 9,
    // An image is never smaller than the largest block dimension (GetMinimumDimension).
    kFormatPropertyMinimumSize = 1u << 10,
    // The capability setup grants rows with render usage the extra usage bit 7.
    kFormatPropertyCapabilityHint = 1u << 12,
};

struct GraphicsFormatDesc
{
    uint8_t blockSize; // bytes of one block; of one texel for uncompressed rows
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    FormatSwizzle swizzleR;
    FormatSwizzle swizzleG;
    FormatSwizzle swizzleB;
    FormatSwizzle swizzleA;
    GraphicsFormat fallbackFormat; // None ends the chain
    GraphicsFormat alphaFormat;    // the family's row with alpha; None when it has none
    TextureFormat textureFormat;   // None when there is none
    RenderTextureFormat renderTextureFormat; // Count when there is none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name; // stored name used by GetFormatString; empty for most uncompressed rows
    uint32_t flags;   // GraphicsFormatFlags
};

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);

uint32_t GetColorComponentCount(GraphicsFormat format);
uint32_t GetAlphaComponentCount(GraphicsFormat format);
uint32_t GetBlockSize(GraphicsFormat format);

bool IsCompressedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsIntegerFormat(GraphicsFormat format);
bool IsDepthGraphicsFormat(GraphicsFormat format);
bool IsStencilGraphicsFormat(GraphicsFormat format);
// Floating point with 2 (half) or 4 bytes per component.
bool IsHalfFormat(GraphicsFormat format);
bool IsFloat32Format(GraphicsFormat format);
// Three or more colour channels packed into 16 bits (values below 141). The GLES upload leaves
// the swizzle of these rows to the format itself.
bool IsPacked16BitColorFormat(GraphicsFormat format);

TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format);
RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format);

// The smallest width and height of an image of the format: the largest block dimension for
// rows with the minimum-size bit, else 1.
uint32_t GetMinimumDimension(GraphicsFormat format);

int64_t ComputeRowPitch(int width, GraphicsFormat format);
// Bytes of one width x height image. PVRTC, ETC and EAC rows are counted in bits per texel over
// the clamped size, not in whole blocks (6 x 6 ETC2 RGB is 18 bytes): never size block buffers
// with it.
uint64_t ComputeMipmapSize(int width, int height, GraphicsFormat format);
uint64_t ComputeTextureSize(int width, int height, int depth, GraphicsFormat format);

// "RGBA8 sRGB", "RGB Compressed DXT1 UNorm", "D16 UNorm" ...
core::string GetFormatString(GraphicsFormat format);

// Printed when a compressed format has to be uploaded through a fallback format.
void LogDecompressingFormatWarning(GraphicsFormat format);

// Converts depth slices of width x height texels; destination rows are
// ComputeRowPitch(width, dstFormat) bytes apart.
void ConvertImageData(GraphicsFormat srcFormat, const void* srcData, GraphicsFormat dstFormat, void* dstData, int width, int height, int depth);
void ConvertImageSlices(GraphicsFormat srcFormat, const void* srcData, GraphicsFormat dstFormat, void* dstData, int dstRowBytes, int width, int height, int depth);

// Multisample counts and the capability usage bit that stands for each.
struct SampleCountUsage
{
    uint32_t usageBit;
    uint32_t sampleCount;
};
constexpr int kSampleCountUsageCount = 4;
int FindSampleCountIndex(int sampleCount);
const SampleCountUsage& GetSampleCountUsage(int index);

// The linear row of a render-texture format, or its sRGB row when asked and it has one; None
// for values outside 0..27.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB);
