#pragma once

// CPU-side pixel buffers: ImageRef, a view of pixels owned by someone else, and OwnedImage, an
// image that owns its buffer, with the operations over them and over raw texture memory (copies
// with conversion, scaling, flipping and resampling, mip chains, edge extension, block padding,
// single pixels and rectangles). Rows are stored bottom-up, as the device expects them; a view
// with negative row bytes walks its rows the other way.

#include <cstdint>

#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Format/ImageBlitter.h"
#include "Runtime/Math/Color.h"

typedef ColorRGBA ColorRGBA32;

// Bytes per pixel of the uncompressed image formats (Alpha8 ... RGBFloat, RG16, R8, ABGR32,
// ARGB1555); 0 for every other format.
int GetImageFormatPixelBytes(int format);

// A view keeps its data pointer only for an uncompressed image format with positive sizes;
// otherwise it is empty, and operations on it do nothing.
struct ImageRef
{
    int32_t format; // a TextureFormat
    int32_t width;
    int32_t height;
    // Distance between the starts of two rows; negative for a bottom-up view.
    int32_t rowBytes;
    uint8_t* data;

    ImageRef() : format(0), width(0), height(0), rowBytes(0), data(nullptr) {}
    ImageRef(int imageWidth, int imageHeight, int imageRowBytes, int imageFormat, void* imageData);
    ImageRef(int imageWidth, int imageHeight, int imageRowBytes, TextureFormat imageFormat, void* imageData)
        : ImageRef(imageWidth, imageHeight, imageRowBytes, ToInt(imageFormat), imageData) {}

    TextureFormat GetFormat() const { return static_cast<TextureFormat>(format); }
    bool IsEmpty() const { return data == nullptr; }
    uint8_t* GetRowPtr(int y) const { return data + (intptr_t)y * rowBytes; }

    // The rectangle of this image starting at (x, y): an origin left of or above the image moves
    // to 0 with the size kept, and the far sides are cut at the image's edges.
    ImageRef GetSubImage(int x, int y, int subWidth, int subHeight) const;

    // Copies source into this image: modes 0 to 2 through the blitter, mode 3 (kImageBlitResample)
    // through the resampler.
    void BlitFrom(const ImageRef& source, uint32_t mode = kImageBlitCopy);
    // source at (x, y), unscaled and clipped; at (0, 0) a plain copy.
    void BlitFromAt(const ImageRef& source, int x, int y);
    void BlitFromEx(int x, int y, const ImageRef& source, bool sRGB, uint32_t mode, bool flip);
    void FlipY();
    // channelMask bit 0: the colour channels, bit 1: alpha.
    void ClearImage(ColorRGBA32 color, uint32_t channelMask);
    // Writes one pixel; out-of-range coordinates are clamped or wrapped per axis.
    void SetPixel(int x, int y, bool clampX, bool clampY, const ColorRGBAf& color);
};
static_assert(sizeof(ImageRef) == 24, "image views are 24 bytes");

// An image owning its pixels: row bytes = width x bytes per pixel, followed by 16 zeroed bytes,
// 16-byte aligned. No buffer for a non-image format or non-positive sizes.
class OwnedImage : public ImageRef
{
public:
    OwnedImage() = default;
    OwnedImage(int imageWidth, int imageHeight, TextureFormat imageFormat);
    ~OwnedImage();
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    // New sizes and format; the buffer is kept when large enough (exact: only when of the same
    // size). Pixels are not converted.
    void Reformat(int imageWidth, int imageHeight, TextureFormat imageFormat, bool exact);
    // Reformat to other's layout, then copy its pixels.
    void Assign(const ImageRef& other, bool exact);

private:
    void Allocate();
    void Release();
};

// High-quality scaling through the resampler (Alpha8, RGB24, BGR24, RGBA32, BGRA32, ARGB32,
// RGBFloat, ARGBFloat, RGBAFloat sources). False for other formats.
bool ResampleImage(const ImageRef& source, const ImageRef& destination, bool sRGB);

// Fills mip levels 1.. of a chain whose level 0 is at data; levels follow each other.
void CreateMipMaps(uint8_t* data, int width, int height, int depth, TextureFormat format);

// Copies the block rows of a block-compressed image into a buffer of larger dimensions.
void PadCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill);

// Repeats the right column and bottom row of a sourceWidth x sourceHeight image sitting in the
// top-left corner of image across the rest of it.
void ExtendImageEdges(const ImageRef& image, int sourceWidth, int sourceHeight);

// Pixels of raw texture memory: pixel (x, y) at data + y x row bytes + x x bytes per pixel.
ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, bool clampX, bool clampY, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, bool clampX, bool clampY, float u, float v);
bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBA32* out);
bool SetImagePixels(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, int count, const ColorRGBAf* colors);

// One stored pixel to and from a colour.
ColorRGBAf GetPixelColor(const uint8_t* pixel, TextureFormat format);
ColorRGBA32 GetPixelColor32(const uint8_t* pixel, TextureFormat format);
void SetPixelColor(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
void SetPixelColor32(uint8_t* pixel, ColorRGBA32 color, TextureFormat format);

// Images of 4 x 4 blocks: each block gives two 64-bit values (first and second part) that two
// decoders turn into pixels. The fetchers read 8 bytes as a big-endian word.
typedef uint64_t (*BlockFetcher)(const uint8_t* blocks, int index);
typedef void (*BlockDecoder)(uint64_t value, uint8_t* destination, int destinationRowBytes, int blockWidth, int blockHeight, int columns, int rows, int pixelBytes);
uint64_t FetchBlock64(const uint8_t* blocks, int index);
uint64_t FetchBlock128First(const uint8_t* blocks, int index);
uint64_t FetchBlock128Second(const uint8_t* blocks, int index);
uint64_t FetchNoBlock(const uint8_t* blocks, int index);
uint64_t PassBlockIndex(const uint8_t* blocks, int index);
void DecodeBlockImage(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond, BlockDecoder decodeSecond, uint16_t* destination, const uint8_t* blocks, int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
void DecodeBlockImage(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond, BlockDecoder decodeSecond, uint32_t* destination, const uint8_t* blocks, int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
