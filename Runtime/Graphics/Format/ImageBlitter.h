#pragma once

// Copies pixels between CPU images: with or without a change of TextureFormat, with or without
// scaling (nearest pixel or bilinear), at an offset with clipping, upside down; flips images in
// place and fills them with a colour. The row conversions are the kernels of PixelConversion.h.

#include <cstdint>

#include "Runtime/Graphics/Format/FormatEnums.h"

struct ImageRef;
struct ColorRGBA;

enum ImageBlitMode : uint32_t
{
    kImageBlitCopy = 0,           // no scaling: the overlapping top-left region, converted
    kImageBlitPointScale = 1,     // nearest pixel
    kImageBlitBilinearScale = 2,
    kImageBlitResample = 3,       // the resampler; handled by ImageRef, never by the blitter
};

// Clear flags.
enum : uint32_t
{
    kClearImageColor = 1,
    kClearImageAlpha = 2,
};

void BlitImage(const ImageRef& src, const ImageRef& dst, uint32_t mode);
// src unscaled with its top-left pixel at (x, y) of dst; what falls outside dst is clipped.
void BlitImageAt(const ImageRef& src, const ImageRef& dst, int x, int y);
// The same with the source read bottom-up.
void BlitImageFlipped(const ImageRef& src, const ImageRef& dst, uint32_t mode);
void BlitImageAtFlipped(const ImageRef& src, const ImageRef& dst, int x, int y);
// Unscaled conversion between two integer formats; reports pairs without kernels.
void RemapImage(const ImageRef& src, const ImageRef& dst);
void FlipImageVertically(const ImageRef& image);
// Sets the channels selected by flags (kClearImageColor, kClearImageAlpha) of every pixel.
void ClearImage(const ImageRef& image, ColorRGBA color, uint32_t flags);

// A view of the same pixels walking the rows bottom-up.
ImageRef GetFlippedView(const ImageRef& image);
