#pragma once

// Queries over TextureFormat numbers: bytes per pixel, image and mip-chain sizes, the predicates
// texture code asks, the matching GraphicsFormat rows and the pixel layout records the image
// blitter reads. All are lookups over constant tables, callable from any thread.

#include <cstdint>

#include "Runtime/Graphics/Format/FormatEnums.h"

// Bytes per pixel; 0 for block, crunched and unassigned formats and 0. Numbers 1000 to 1002 read
// their own entries; other numbers outside 0..65 give 0.
uint32_t GetTextureFormatBlockBytes(TextureFormat format);
// Width x bytes per pixel; 0 for a row that does not fit 32 bits (image sizes are computed in 64
// bits without it).
int32_t ComputeTextureRowBytes(int width, TextureFormat format);
// Zeroed bytes that owning image buffers carry behind their last row.
int GetImageTailPaddingBytes();

// 1 to 34 and 41 to 65.
bool IsValidTextureFormat(TextureFormat format);
// The formats whose pixels can be addressed one by one, the only ones images accept: 1 to 8,
// 13 to 23, 62, 63, ABGR32 and ARGB1555.
bool IsUncompressedImageFormat(TextureFormat format);
// The set texture code treats as compressed: 10 to 12, 24 to 34, 41 to 59, 64 and 65.
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
int GetTextureFormatSizeGranularity(TextureFormat format);
int GetTextureFormatMinimumMipSize(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// 32-bit float channels: the float formats (same set as IsFloatTextureFormat).
bool IsFloat32TextureFormat(TextureFormat format);
TextureFormat GetUncrunchedTextureFormat(TextureFormat format);
// rendererKind: the device's renderer number; RGB565 read-back needs an OpenGL ES 2/3 or Metal
// device (8, 11, 16).
bool CanReadPixelsToTextureFormat(TextureFormat format, int rendererKind);

bool IsDepthRenderTextureFormat(RenderTextureFormat format);
bool IsHDRRenderTextureFormat(RenderTextureFormat format);

// How a pixel of an uncompressed format is stored. For integer formats a channel is (bit count,
// shift, mask) within the little-endian pixel word; for float formats (1, component index,
// 1 << index); an absent channel is all zero.
struct TextureChannelLayout
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};
struct TexturePixelLayout
{
    uint8_t isInteger;
    uint8_t isFloat32;
    uint8_t isHalf;
    uint32_t bytesPerPixel;
    // Luminance channel: presence flag, a second word and the bit mask; all zero in every record.
    uint32_t luminance[3];
    TextureChannelLayout a;
    TextureChannelLayout r;
    TextureChannelLayout g;
    TextureChannelLayout b;
};

// A format without its own record gets the RGBA32 record.
const TexturePixelLayout& GetTexturePixelLayout(TextureFormat format);
// The channel description the blitter and the conversion kernels read: the same records.
inline const TexturePixelLayout& GetTextureFormatChannelInfo(TextureFormat format) { return GetTexturePixelLayout(format); }

// The row for linear use, or its sRGB row when asked and the format has one.
GraphicsFormat GetGraphicsFormatForTextureFormat(TextureFormat format, bool sRGB);

// Byte size of one two-dimensional image; 0 when a size is below 1 and for crunched and
// unassigned formats.
uint64_t CalculateImageSize(int width, int height, TextureFormat format);
int CalculateMipMapCount3D(int width, int height, int depth);
uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format, int mipCount);
uint64_t CalculateImageFullMipChainSize(int width, int height, TextureFormat format);
uint64_t CalculateMipLevelSize(int width, int height, TextureFormat format, int mip);
