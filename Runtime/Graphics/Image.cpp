/*
 * Reads, writes, converts, scales and pads pixel memory for uncompressed images, and reads pixels
 * out of some block-compressed ones. Uncompressed work rests on a pair of per-pixel converters,
 * one for byte colours and one for float colours, which hand formats over to each other.
 * Compressed reads go through a region decoder that expands the blocks touched and copies out the
 * requested rectangle. Image views borrow their memory, while owned images allocate and free it.
 * Scaling picks an intermediate format the resizer accepts and blits in and out of it. Most
 * failures log a message and return false, white or nothing.
 */
#include "Runtime/Graphics/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/Graphics/Format/GraphicsUtilities.h"
#include "Runtime/Graphics/Format/PixelWords.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/ImageResampler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
using TF = TextureFormat;

// Also logged for a null data or output pointer and for a failed decode, so seeing it does not
// prove that the format itself is the cause.
const char kReaderUnsupported[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kWriterUnsupported[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kNotPartiallyDecompressible[] = "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// For an uncompressed format the block is a single pixel, so the block size serves as the pixel
// size. Callers must rule out compressed formats first.
inline uint32_t BytesPerPixel(TF format) { return GetTextureFormatBlockBytes(format); }

using namespace pixelwords;

// The comparison is written so that NaN fails it and gives 0. That keeps the float-to-integer
// casts of the two helpers below within range for every input.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
// Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
inline uint8_t UnitToByte(float v) { return (uint8_t)(int)(Clamp01(v) * 255.0f + 0.5f); }
// The scale is the largest value the bit field holds, so the result always fits the field and
// callers can shift and OR it without a mask. With scale 15, 0.5 gives 7.5 + 0.5 = 8.
inline uint32_t UnitToBits(float v, float scale) { return (uint32_t)(int)(Clamp01(v) * scale + 0.5f); }

// Maps any coordinate into 0..size-1, either by holding it at the edge or by repeating the image.
// With size 4, -1 becomes 0 when clamped and 3 when wrapped.
int WrapOrClamp(int v, int size, bool clamp)
{
    // Keeps the remainder below from dividing by zero, and the clamp from getting an upper bound
    // under its lower one.
    if (size <= 0)
        return 0;
    if (clamp)
        return std::clamp(v, 0, size - 1);
    // The remainder takes the sign of v in C++, so -5 % 4 is -1, and adding the size brings it to
    // 3.
    const int m = v % size;
    return m < 0 ? m + size : m;
}

// ------------------------------------------------------------------------------------------
// Compressed formats that can be read piecewise.

enum ReadableKind
{
    kNotCompressed,
    kBlockReadable,  // ETC, EAC, ETC2, ASTC: region by region
    kWholeOnly,      // PVRTC: only the whole image
    kNotReadable,    // DXT, BC, DXT crunched
    kNeverReadable,  // ETC_RGB4_Alt, ETC_RGBA8_Alt
};

// Sorts a format by how its pixels can be reached, working on the numeric format values. The order
// of the tests matters: the two never-readable values are caught before the general compression
// test, and whatever compressed format no later range names ends up as not readable. A new
// compressed format therefore stays unreadable until it is added to a range here, and to
// BlockWidthOf if its blocks are not 4 wide.
ReadableKind GetReadableKind(TF format)
{
    const int v = ToInt(format);
    if (v == 60 || v == 61)
        return kNeverReadable;
    if (!IsCompressedTextureFormat(format))
        return kNotCompressed;
    if (v >= 30 && v <= 33)
        return kWholeOnly;
    if (v == 34 || (v >= 41 && v <= 59) || v == 64 || v == 65)
        return kBlockReadable;
    return kNotReadable;
}

// Blocks are treated as square, so this one number serves as width and height. Both ASTC ranges
// use the same table in the same order: values 50 and 56 both give 6.
int BlockWidthOf(TF format)
{
    const int v = ToInt(format);
    static const int kAstc[6] = {4, 5, 6, 8, 10, 12};
    if (v >= 48 && v <= 53)
        return kAstc[v - 48];
    if (v >= 54 && v <= 59)
        return kAstc[v - 54];
    return 4;
}

// Decodes the rectangle (x, y, w, h) of a compressed image into RGBA32 pixels (w x h, rows in
// storage order). False when the decoder is missing or refuses the format.
bool DecodeRegion(const uint8_t* data, int width, int height, TF format, int x, int y, int w, int h, ColorRGBA32* out)
{
    // The decoder entry can be absent, in which case callers get the same false as for a refused
    // format.
    if (DecompressTextureFormat == nullptr)
        return false;
    const int B = BlockWidthOf(format);
    // A whole-only format is decoded in full whatever rectangle is asked for. The other formats
    // take this path only when the rectangle is the entire image, which needs a single decoder
    // call.
    const bool whole = GetReadableKind(format) == kWholeOnly || (x == 0 && y == 0 && w == width && h == height);
    // Grows the rectangle outwards to block borders, since a block can only be decoded as a unit.
    // With 4 x 4 blocks, x = 5, y = 3, w = 2, h = 2 gives x0 = 4, y0 = 0, areaW = 4 and areaH = 8:
    // one block across and two down.
    const int x0 = whole ? 0 : x / B * B;
    const int y0 = whole ? 0 : y / B * B;
    const int areaW = (whole ? (width + B - 1) / B * B : (x + w + B - 1) / B * B - x0);
    const int areaH = (whole ? (height + B - 1) / B * B : (y + h + B - 1) / B * B - y0);
    uint8_t* temp = (uint8_t*)MallocWithLabel((size_t)areaW * areaH * 4 + 16, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory);
    if (temp == nullptr)
        return false;
    // Any pixel the decoder leaves untouched then reads as zero rather than as leftover heap
    // contents.
    memset(temp, 0, (size_t)areaW * areaH * 4);
    bool ok = true;
    if (whole)
        ok = DecompressTextureFormat(format, TF::RGBA32, width, height, data, areaW, areaH, temp);
    else
    {
        // The size of an image of exactly one block is the byte size of a block.
        const uint64_t blockBytes = CalculateImageSize(B, B, format);
        const uint64_t blocksPerRow = (uint64_t)((width + B - 1) / B);
        // Blocks of one row lie next to each other, but the next row of the region starts a full
        // image row later, so each block row is decoded as its own image of areaW x B pixels. For
        // an image 10 wide with 4 x 4 blocks there are 3 blocks per row, so the region starting at
        // x0 = 4, y0 = 0 reads from block 1 and then from block 4.
        for (int row = 0; row < areaH / B && ok; ++row)
        {
            const uint64_t offset = ((uint64_t)(y0 / B + row) * blocksPerRow + (uint64_t)(x0 / B)) * blockBytes;
            ok = DecompressTextureFormat(format, TF::RGBA32, areaW, B, data + offset, areaW, B, temp + (size_t)row * B * areaW * 4);
        }
    }
    // Cuts the requested rectangle out of the decoded area. In the example of x = 5, y = 3 with
    // areaW = 4, the first pixel copied is number 3 * 4 + 1 = 13. The output is packed at w pixels
    // per row.
    if (ok)
        for (int j = 0; j < h; ++j)
            memcpy(out + (size_t)j * w, temp + ((size_t)(y - y0 + j) * areaW + (x - x0)) * 4, (size_t)w * 4);
    ZOLVA_FREE(kMemTempAlloc, temp);
    return ok;
}

// The uncompressed formats GetImagePixels reads.
bool IsDirectlyReadable(TF format)
{
    switch (format)
    {
    case TF::Alpha8: case TF::RGB24: case TF::RGBA32: case TF::ARGB32: case TF::RGB565: case TF::BGRA32:
    case TF::RGBAHalf: case TF::RGBAFloat: case TF::RGB9e5:
        return true;
    default:
        return false;
    }
}

// The formats SetImagePixels accepts. This list differs from the readable one on purpose of
// neither containing the other: BGRA32 can be read but not written, while RHalf, RGHalf, RFloat
// and RGFloat can be written but not read as a rectangle.
bool IsWritable(TF format)
{
    switch (format)
    {
    case TF::Alpha8: case TF::RGB24: case TF::RGBA32: case TF::ARGB32: case TF::RGB565: case TF::RHalf: case TF::RGHalf:
    case TF::RGBAHalf: case TF::RFloat: case TF::RGFloat: case TF::RGBAFloat: case TF::RGB9e5:
        return true;
    default:
        return false;
    }
}

// Formats GetPixelColor knows.
bool HasPixelColor(TF format) { return IsUncompressedImageFormat(format) && format != TF::YUV422; }

// Shared body of GetImagePixels and GetImagePixels32, with the output colour type choosing the
// conversion. The checks run from the rectangle to the format, so a bad rectangle is reported even
// when the format is unsupported too. On a false return from any check, out has not been written.
template<typename TOut>
bool ReadPixels(const uint8_t* data, int width, int height, TF format, int x, int y, int w, int h, TOut* out)
{
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (x < 0 || y < 0 || x + w > width || y + h > height)
    {
        // Each later check that applies replaces the message of an earlier one.
        char message[256];
        if (x < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        if (x + w > width)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
        if (y + h > height)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
        ErrorString(message);
        return false;
    }
    const ReadableKind kind = GetReadableKind(format);
    if (kind == kNeverReadable || data == nullptr || out == nullptr)
    {
        ErrorString(kReaderUnsupported);
        return false;
    }
    // Must come after the bounds check and before any decoding: a whole-only format passes only if
    // the rectangle is exactly the full image.
    if (kind == kNotReadable || (kind == kWholeOnly && !(x == 0 && y == 0 && w == width && h == height)))
    {
        ErrorString(kNotPartiallyDecompressible);
        return false;
    }
    if (kind != kNotCompressed)
    {
        // The decoder yields byte colours, so compressed pixels pass through this buffer even when
        // the caller wants floats. Running out of memory here returns false without a message.
        ColorRGBA32* decoded = (ColorRGBA32*)MallocWithLabel((size_t)w * h * sizeof(ColorRGBA32), 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory);
        if (decoded == nullptr)
            return false;
        const bool ok = DecodeRegion(data, width, height, format, x, y, w, h, decoded);
        if (ok)
            for (size_t i = 0; i < (size_t)w * h; ++i)
            {
                if constexpr (std::is_same_v<TOut, ColorRGBAf>)
                    out[i] = decoded[i].ToColorRGBAf();
                else
                    out[i] = decoded[i];
            }
        else
            ErrorString(kReaderUnsupported);
        ZOLVA_FREE(kMemTempAlloc, decoded);
        return ok;
    }
    if (!IsDirectlyReadable(format))
    {
        ErrorString(kReaderUnsupported);
        return false;
    }
    // Rows are taken as tightly packed, with no gap between them. Output pixel (i, j) lands at j *
    // w + i, so out needs room for w * h colours.
    const uint32_t bpp = BytesPerPixel(format);
    const size_t rowBytes = (size_t)width * bpp;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const uint8_t* pixel = data + (size_t)(y + j) * rowBytes + (size_t)(x + i) * bpp;
            if constexpr (std::is_same_v<TOut, ColorRGBAf>)
                out[(size_t)j * w + i] = GetPixelColor(pixel, format);
            else
                out[(size_t)j * w + i] = GetPixelColor32(pixel, format);
        }
    return true;
}

// The resampler's formats in order of preference for the intermediate image.
const TF kResampleFormats[] = {TF::Alpha8, TF::RGB24, TF::BGR24, TF::RGBA32, TF::BGRA32, TF::ARGB32, TF::RGBFloat, TF::ARGBFloat, TF::RGBAFloat};

// Picks the format in which the scaling itself runs. The list order decides, not the order of the
// arguments, and the destination format is passed over when it would drop the source's alpha. For
// RGBA32 to RGB24, RGB24 comes up first but has no alpha, so RGBA32 is chosen and the alpha is
// dropped in the final blit. For RGB24 to RGBA32 the answer is RGB24.
TF ChooseResampleFormat(TF src, TF dst)
{
    for (TF f : kResampleFormats)
    {
        if (f == src)
            return f;
        if (f == dst && (!HasAlphaTextureFormat(src) || HasAlphaTextureFormat(dst)))
            return f;
    }
    // Reached when neither format settled the choice above. The packed 16-bit formats are scaled
    // in a byte format with the same channels; None tells the caller that no route exists.
    if (src == TF::ARGB4444 || dst == TF::ARGB4444)
        return TF::ARGB32;
    if (src == TF::RGBA4444 || dst == TF::RGBA4444)
        return TF::RGBA32;
    if (src == TF::RGB565 || dst == TF::RGB565)
        return TF::RGB24;
    return TF::None;
}

// Copies src into dst with scaling, through up to two temporary images. Equal sizes need no
// filter, so they become a plain converting blit and sRGB has no effect.
void ResampleCopy(const ImageRef& dst, const ImageRef& src, bool sRGB)
{
    if (src.width == dst.width && src.height == dst.height)
    {
        BlitImage(src, dst, kImageBlitCopy);
        return;
    }
    const TF I = ChooseResampleFormat(src.GetFormat(), dst.GetFormat());
    if (I == TF::None)
    {
        ErrorStringFormat("Resampling between formats %d -> %d is not supported", src.format, dst.format);
        return;
    }
    // ResampleImage needs both sides in the same format, so each side that is not already in the
    // intermediate format gets a temporary. The source is converted at its own size before
    // scaling, the destination at its final size after it.
    const bool srcIn = src.GetFormat() == I;
    const bool dstIn = dst.GetFormat() == I;
    if (srcIn && dstIn)
        ResampleImage(src, dst, sRGB);
    else if (srcIn)
    {
        OwnedImage scaled(dst.width, dst.height, I);
        ResampleImage(src, scaled, sRGB);
        BlitImage(scaled, dst, kImageBlitCopy);
    }
    else if (dstIn)
    {
        OwnedImage converted(src.width, src.height, I);
        BlitImage(src, converted, kImageBlitCopy);
        ResampleImage(converted, dst, sRGB);
    }
    else
    {
        OwnedImage converted(src.width, src.height, I);
        OwnedImage scaled(dst.width, dst.height, I);
        BlitImage(src, converted, kImageBlitCopy);
        ResampleImage(converted, scaled, sRGB);
        BlitImage(scaled, dst, kImageBlitCopy);
    }
}

// The resizer's allocation callbacks. Both use the same memory label, which must stay paired, and
// neither needs the context pointer.
void* TempAllocate(size_t size, void*) { return MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory); }
void TempFree(void* block, void*) { ZOLVA_FREE(kMemTempAlloc, block); }
}

// Gives 0 for a compressed or otherwise non-image format, so callers can use it as a test as well
// as a size.
int GetImageFormatPixelBytes(int format)
{
    const TF f = static_cast<TF>(format);
    return IsUncompressedImageFormat(f) ? (int)GetTextureFormatBlockBytes(f) : 0;
}

// A view that borrows the caller's memory. The sizes, row stride and format are stored as given,
// but the pointer is kept only for a positive size and an uncompressed format, so a null data
// pointer marks an unusable view.
ImageRef::ImageRef(int imageWidth, int imageHeight, int imageRowBytes, int imageFormat, void* imageData)
    : format(imageFormat), width(imageWidth), height(imageHeight), rowBytes(imageRowBytes), data(nullptr)
{
    if (imageWidth > 0 && imageHeight > 0 && imageFormat > 0 && IsUncompressedImageFormat(static_cast<TF>(imageFormat)))
        data = (uint8_t*)imageData;
}

// Returns a view onto the same pixels, cut to the image. It keeps the parent's row stride, so its
// rows are generally not contiguous, and it must not outlive the parent's memory. In an image 10
// wide, x = 8 with subWidth 5 gives a width of min(13, 10) - 8 = 2.
ImageRef ImageRef::GetSubImage(int x, int y, int subWidth, int subHeight) const
{
    if (IsEmpty())
        return ImageRef(0, 0, rowBytes, format, nullptr);
    const int x0 = std::clamp(x, 0, width);
    const int y0 = std::clamp(y, 0, height);
    // The sum is formed in 64 bits so that a huge subWidth cannot overflow. A negative result
    // becomes 0, and the constructor then leaves the view without data.
    const int w = std::max(0, (int)std::min<int64_t>((int64_t)x0 + subWidth, width) - x0);
    const int h = std::max(0, (int)std::min<int64_t>((int64_t)y0 + subHeight, height) - y0);
    return ImageRef(w, h, rowBytes, format, data + (intptr_t)x0 * GetImageFormatPixelBytes(format) + (intptr_t)y0 * rowBytes);
}

void ImageRef::BlitFrom(const ImageRef& source, uint32_t mode) { BlitFromEx(0, 0, source, false, mode, false); }

void ImageRef::BlitFromAt(const ImageRef& source, int x, int y) { BlitFromEx(x, y, source, false, kImageBlitCopy, false); }

// All blits of this class meet here. A nonzero offset takes the first branch, where mode and sRGB
// are not consulted; sRGB matters only for the resample mode.
void ImageRef::BlitFromEx(int x, int y, const ImageRef& source, bool sRGB, uint32_t mode, bool flip)
{
    if (x != 0 || y != 0)
    {
        if (flip)
            BlitImageAtFlipped(source, *this, x, y);
        else
            BlitImageAt(source, *this, x, y);
        return;
    }
    if (mode == kImageBlitResample)
    {
        if (source.IsEmpty() || IsEmpty())
            return;
        // The flip comes after the scaling and works in place on this image, so the source is left
        // as it was.
        ResampleCopy(*this, source, sRGB);
        if (flip)
            FlipY();
        return;
    }
    if (flip)
        BlitImageFlipped(source, *this, mode);
    else
        BlitImage(source, *this, mode);
}

void ImageRef::FlipY() { FlipImageVertically(*this); }

void ImageRef::ClearImage(ColorRGBA32 color, uint32_t channelMask) { ::ClearImage(*this, color, channelMask); }

// Out-of-range coordinates are wrapped or clamped per axis, so the write always falls inside a
// non-empty image.
void ImageRef::SetPixel(int x, int y, bool clampX, bool clampY, const ColorRGBAf& color)
{
    if (IsEmpty())
        return;
    const int px = WrapOrClamp(x, width, clampX);
    const int py = WrapOrClamp(y, height, clampY);
    SetPixelColor(GetRowPtr(py) + (size_t)px * GetImageFormatPixelBytes(format), color, GetFormat());
}

// The layout fields must be set before Allocate, which reads them. If the allocation fails, the
// fields keep the requested size and data is null, so callers have to test for that.
OwnedImage::OwnedImage(int imageWidth, int imageHeight, TextureFormat imageFormat)
{
    format = ToInt(imageFormat);
    width = imageWidth;
    height = imageHeight;
    rowBytes = imageWidth * (int)GetTextureFormatBlockBytes(imageFormat);
    Allocate();
}

OwnedImage::~OwnedImage() { Release(); }

// Overwrites data without freeing it, so a held buffer has to be released first, as Reformat does.
// Pixel contents are left uninitialised; only the padding after the last row is cleared.
void OwnedImage::Allocate()
{
    data = nullptr;
    const TF f = GetFormat();
    if (width <= 0 || height <= 0 || !IsUncompressedImageFormat(f))
        return;
    // Computed in 64 bits and checked before use, because rowBytes is an int and must be able to
    // hold the row. The limit on the total leaves room to add the padding.
    const uint64_t row = (uint64_t)width * GetTextureFormatBlockBytes(f);
    const uint64_t size = row * (uint64_t)height;
    if (row > INT32_MAX || size > (uint64_t)SIZE_MAX / 2)
    {
        ErrorStringFormat("Image of %d x %d pixels is too large", width, height);
        return;
    }
    const size_t padding = (size_t)GetImageTailPaddingBytes();
    data = (uint8_t*)MallocWithLabel((size_t)size + padding, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory);
    if (data != nullptr)
        memset(data + size, 0, padding);
}

void OwnedImage::Release()
{
    if (data != nullptr)
        ZOLVA_FREE(kMemNewDelete, data);
    data = nullptr;
}

// Changes the layout and keeps the buffer when the size test allows it. Pixels are not converted
// or moved, so the contents are meaningless after a change of layout. Without exact, a smaller
// image reuses the larger buffer; with it, the sizes must match.
void OwnedImage::Reformat(int imageWidth, int imageHeight, TextureFormat imageFormat, bool exact)
{
    // Must be taken before the fields are overwritten. Adding one pixel's size makes the pixel
    // format count as well: 4 x 4 RGBA32 gives 64 + 4 = 68 and 8 x 8 Alpha8 gives 64 + 1 = 65, so
    // the two do not match exactly although their pixels take the same space. The old sum
    // describes the current layout, not the block's real capacity, so growing back after a shrink
    // allocates again.
    const int64_t oldSum = (int64_t)height * rowBytes + GetTextureFormatBlockBytes(GetFormat());
    const int32_t newRowBytes = imageWidth * (int)GetTextureFormatBlockBytes(imageFormat);
    const int64_t newSum = (int64_t)imageHeight * newRowBytes + GetTextureFormatBlockBytes(imageFormat);
    // A layout that is no image never keeps a buffer.
    const bool newIsImage = imageWidth > 0 && imageHeight > 0 && IsUncompressedImageFormat(imageFormat);
    const bool keep = data != nullptr && newIsImage && (exact ? oldSum == newSum : oldSum >= newSum);
    format = ToInt(imageFormat);
    width = imageWidth;
    height = imageHeight;
    rowBytes = newRowBytes;
    if (keep)
        return;
    Release();
    Allocate();
}

// Takes over the other image's size and format, then copies its pixels. The other image must not
// be a view into this one's buffer, since Reformat may free that buffer before the blit reads it.
void OwnedImage::Assign(const ImageRef& other, bool exact)
{
    if (&other == this)
        return;
    Reformat(other.width, other.height, other.GetFormat(), exact);
    if (!IsEmpty() && !other.IsEmpty())
        BlitImage(other, *this, kImageBlitCopy);
}

// Scales between two images of the same format. An unsupported format is logged, while empty
// images or differing formats just return false. The switch describes the pixel to the resizer:
// channel count, index of the alpha channel (-1 for none) and component type. The channel order
// otherwise does not matter, which is why RGB24 and BGR24 share a case.
bool ResampleImage(const ImageRef& source, const ImageRef& destination, bool sRGB)
{
    int channels = 0;
    int alpha = -1;
    int type = kResizeUInt8;
    switch (source.GetFormat())
    {
    case TF::Alpha8: channels = 1; alpha = 0; break;
    case TF::RGB24: case TF::BGR24: channels = 3; break;
    case TF::RGBA32: case TF::BGRA32: channels = 4; alpha = 3; break;
    case TF::ARGB32: channels = 4; alpha = 0; break;
    case TF::ARGBFloat: channels = 4; alpha = 0; type = kResizeFloat; break;
    case TF::RGBAFloat: channels = 4; alpha = 3; type = kResizeFloat; break;
    case TF::RGBFloat: channels = 3; type = kResizeFloat; break;
    default:
        ErrorStringFormat("Resampling of texture format %d is not supported", source.format);
        return false;
    }
    if (source.IsEmpty() || destination.IsEmpty() || destination.format != source.format)
        return false;
    const bool hdr = IsHDRTextureFormat(source.GetFormat());
    const int shrinkFilter = hdr ? kResizeFilterRescaledMitchell : kResizeFilterMitchell;
    // The filter is chosen for each axis by itself: scaling 64 x 64 to 128 x 32 uses the cubic
    // B-spline across and the shrink filter down. An unchanged axis counts as growing.
    const int horizontal = destination.width >= source.width ? kResizeFilterCubicBSpline : shrinkFilter;
    const int vertical = destination.height >= source.height ? kResizeFilterCubicBSpline : shrinkFilter;
    const ResizeAllocator allocator = {&TempAllocate, &TempFree, nullptr};
    return ResizeImage(source.data, source.width, source.height, source.rowBytes, destination.data, destination.width, destination.height, destination.rowBytes,
                       channels, alpha, kResizeAlphaPremultiplied, type, horizontal, vertical, kResizeEdgeClamp, kResizeEdgeClamp, sRGB ? kResizeSRGB : kResizeLinear, allocator);
}

// Fills the levels below the first one, each from the level before it. The buffer must already
// hold level 0 and have room for the whole chain, stored back to back without gaps. For 4 x 4
// RGBA32 of depth 1, level 0 takes 64 bytes, the 2 x 2 level starts at 64 and the 1 x 1 level at
// 80.
void CreateMipMaps(uint8_t* data, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        ErrorStringFormat("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    if (data == nullptr || width < 0 || height < 0 || depth < 1)
        return;
    const uint32_t bpp = GetTextureFormatBlockBytes(format);
    const int levels = CalculateMipMapCount3D(width, height, depth) - 1;
    uint8_t* temp = nullptr;
    int w = width, h = height, d = depth;
    uint8_t* previous = data;
    for (int level = 0; level < levels; ++level)
    {
        const size_t previousSlice = (size_t)w * h * bpp;
        // The next level starts right after all slices of the previous one. Each dimension halves
        // on its own and stops at 1.
        uint8_t* next = previous + previousSlice * d;
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t nextSlice = (size_t)nw * nh * bpp;
        if (d < 2)
        {
            ImageRef(nw, nh, nw * (int)bpp, format, next).BlitFrom(ImageRef(w, h, w * (int)bpp, format, previous), kImageBlitBilinearScale);
        }
        else
        {
            // Allocated at the first level that needs it and reused afterwards, which works
            // because later slices are never larger. If it fails, the levels from here on stay
            // unwritten.
            if (temp == nullptr)
            {
                temp = (uint8_t*)MallocWithLabel(nextSlice + 16, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory);
                if (temp == nullptr)
                    return;
            }
            // Output slice j is the average of source slices 2j and 2j + 1, each first scaled down
            // in x and y. For depth 4 that gives slices 0 and 1 from the pairs (0, 1) and (2, 3).
            for (int j = 0; j < nd; ++j)
            {
                uint8_t* out = next + nextSlice * j;
                const ImageRef a(w, h, w * (int)bpp, format, previous + previousSlice * (2 * j));
                const ImageRef b(w, h, w * (int)bpp, format, previous + previousSlice * (2 * j + 1));
                ImageRef(nw, nh, nw * (int)bpp, format, out).BlitFrom(a, kImageBlitBilinearScale);
                ImageRef(nw, nh, nw * (int)bpp, format, temp).BlitFrom(b, kImageBlitBilinearScale);
                // The averaging has to follow the component type, as averaging the raw bytes of
                // half or float values would give garbage. The byte path rounds down: 3 and 4 give
                // 3.
                if (IsHalfTextureFormat(format))
                    for (size_t i = 0; i < nextSlice / 2; ++i)
                        StoreH(out, (int)i, (LoadH(out, (int)i) + LoadH(temp, (int)i)) * 0.5f);
                else if (IsFloatTextureFormat(format))
                    for (size_t i = 0; i < nextSlice / 4; ++i)
                        StoreF(out, (int)i, (LoadF(out, (int)i) + LoadF(temp, (int)i)) * 0.5f);
                else
                    for (size_t i = 0; i < nextSlice; ++i)
                        out[i] = (uint8_t)((out[i] + temp[i]) >> 1);
            }
        }
        previous = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (temp != nullptr)
        ZOLVA_FREE(kMemTempAlloc, temp);
}

// Copies a compressed image into the top-left blocks of a larger one without decoding it. Sizes
// are in pixels and rounded up to whole blocks. Without zeroFill the added blocks keep whatever
// the destination held.
void PadCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroFill)
{
    const int v = ToInt(format);
    if (v >= 30 && v <= 33)
    {
        // PVRTC blocks are not 4 x 4 blocks of 8 or 16 bytes.
        ErrorStringFormat("Cannot pad images of texture format %d", v);
        return;
    }
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth < sourceWidth || destinationHeight < sourceHeight)
        return;
    const size_t blockBytes = (v == 10 || v == 26 || v == 34 || v == 41 || v == 42 || v == 45 || v == 46) ? 8 : 16;
    const int B = BlockWidthOf(format);
    const int sourceRows = (sourceHeight + B - 1) / B;
    const int destinationRows = (destinationHeight + B - 1) / B;
    const size_t sourceRowBytes = (size_t)((sourceWidth + B - 1) / B) * blockBytes;
    const size_t destinationRowBytes = (size_t)((destinationWidth + B - 1) / B) * blockBytes;
    // Works on rows of blocks. Padding 8 x 8 to 16 x 16 with 4 x 4 blocks of 8 bytes copies 16
    // bytes into each of the first 2 rows of 32 bytes and clears the other 16.
    for (int row = 0; row < sourceRows; ++row)
    {
        uint8_t* out = destination + destinationRowBytes * row;
        memcpy(out, source + sourceRowBytes * row, sourceRowBytes);
        if (zeroFill)
            memset(out + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
    }
    // Clears the block rows below the source; in the same example these are 2 rows, or 64 bytes,
    // from offset 64.
    if (zeroFill)
        memset(destination + destinationRowBytes * sourceRows, 0, destinationRowBytes * (destinationRows - sourceRows));
}

// Repeats the last valid column and row outwards, so that the area beyond sourceWidth x
// sourceHeight holds edge colours. With 3 x 3 valid pixels in a 4 x 4 image, column 3 copies
// column 2, row 3 copies row 2, and the corner gets pixel (2, 2). Sizes outside the image leave it
// unchanged.
void ExtendImageEdges(const ImageRef& image, int sourceWidth, int sourceHeight)
{
    if (image.IsEmpty() || sourceWidth < 1 || sourceHeight < 1 || sourceWidth > image.width || sourceHeight > image.height)
        return;
    const size_t n = (size_t)GetImageFormatPixelBytes(image.format);
    const int W = image.width, H = image.height;
    if (sourceWidth < W)
        for (int y = 0; y < sourceHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            for (int x = sourceWidth; x < W; ++x)
                memcpy(row + x * n, row + (sourceWidth - 1) * n, n);
        }
    const uint8_t* last = image.GetRowPtr(sourceHeight - 1);
    for (int y = sourceHeight; y < H; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        memcpy(row, last, (size_t)sourceWidth * n);
        for (int x = sourceWidth; x < W; ++x)
            memcpy(row + x * n, last + (sourceWidth - 1) * n, n);
    }
}

// Reads one pixel as bytes. Channels the format lacks come back as 255, except that Luminance8
// repeats its value in all three colours. Float formats go through GetPixelColor, which sends byte
// formats back here, so a format must never be delegated by both switches or the calls would not
// end.
ColorRGBA32 GetPixelColor32(const uint8_t* p, TextureFormat format)
{
    switch (format)
    {
    case TF::Alpha8: return ColorRGBA32(255, 255, 255, p[0]);
    case TF::ARGB4444:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Widen4((w >> 8) & 15), Widen4((w >> 4) & 15), Widen4(w & 15), Widen4(w >> 12));
    }
    case TF::RGBA4444:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15), Widen4(w & 15));
    }
    case TF::RGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
    case TF::BGR24: return ColorRGBA32(p[2], p[1], p[0], 255);
    case TF::RGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case TF::ARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case TF::BGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
    case TF::ABGR32: return ColorRGBA32(p[3], p[2], p[1], p[0]);
    case TF::RGB565:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Widen5(w >> 11), Widen6((w >> 5) & 63), Widen5(w & 31), 255);
    }
    case TF::RG16: return ColorRGBA32(p[0], p[1], 255, 255);
    case TF::R8: return ColorRGBA32(p[0], 255, 255, 255);
    case TF::Luminance8: return ColorRGBA32(p[0], p[0], p[0], 255);
    case TF::ARGB1555:
    {
        const uint32_t w = Load16(p);
        return ColorRGBA32(Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31), (w & 0x8000) ? 255 : 0);
    }
    case TF::ARGBFloat: case TF::RHalf: case TF::RGHalf: case TF::RGBAHalf: case TF::RFloat: case TF::RGFloat: case TF::RGBAFloat: case TF::RGB9e5: case TF::RGBFloat:
    {
        const ColorRGBAf c = GetPixelColor(p, format);
        // Values outside 0..1 are lost here, so a bright HDR pixel saturates at 255.
        return ColorRGBA32(UnitToByte(c.r), UnitToByte(c.g), UnitToByte(c.b), UnitToByte(c.a));
    }
    default:
        return ColorRGBA32(255, 255, 255, 255);
    }
}

// Reads one pixel as floats, keeping HDR values beyond 1. Packed formats are divided by the
// largest value of each field instead of going through bytes: the RGB565 word 0x8410 holds 16, 32
// and 16 and gives 16/31, 32/63 and 16/31.
ColorRGBAf GetPixelColor(const uint8_t* p, TextureFormat format)
{
    switch (format)
    {
    case TF::ARGB4444:
    {
        const uint32_t w = Load16(p);
        return ColorRGBAf(((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, (w >> 12) / 15.0f);
    }
    case TF::RGBA4444:
    {
        const uint32_t w = Load16(p);
        return ColorRGBAf((w >> 12) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f);
    }
    case TF::RGB565:
    {
        const uint32_t w = Load16(p);
        return ColorRGBAf((w >> 11) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1.0f);
    }
    case TF::ARGB1555:
    {
        const uint32_t w = Load16(p);
        return ColorRGBAf(((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, (w & 0x8000) ? 1.0f : 0.0f);
    }
    case TF::ARGBFloat: return ColorRGBAf(LoadF(p, 1), LoadF(p, 2), LoadF(p, 3), LoadF(p, 0));
    case TF::RHalf: return ColorRGBAf(LoadH(p, 0), 1.0f, 1.0f, 1.0f);
    case TF::RGHalf: return ColorRGBAf(LoadH(p, 0), LoadH(p, 1), 1.0f, 1.0f);
    case TF::RGBAHalf: return ColorRGBAf(LoadH(p, 0), LoadH(p, 1), LoadH(p, 2), LoadH(p, 3));
    case TF::RFloat: return ColorRGBAf(LoadF(p, 0), 1.0f, 1.0f, 1.0f);
    case TF::RGFloat: return ColorRGBAf(LoadF(p, 0), LoadF(p, 1), 1.0f, 1.0f);
    case TF::RGBFloat: return ColorRGBAf(LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), 1.0f);
    case TF::RGBAFloat: return ColorRGBAf(LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), LoadF(p, 3));
    case TF::RGB9e5: return DecodeRGB9e5(Load32(p));
    case TF::Alpha8: case TF::RGB24: case TF::RGBA32: case TF::ARGB32: case TF::BGR24: case TF::BGRA32: case TF::RG16: case TF::R8: case TF::ABGR32: case TF::Luminance8:
        return GetPixelColor32(p, format).ToColorRGBAf();
    default:
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// Stores one byte colour, dropping the channels the format lacks. Packed fields keep just the top
// bits without rounding, so 127 is stored as 7 in four bits, and the single alpha bit is set from
// 128 up. An unknown format leaves the memory untouched.
void SetPixelColor32(uint8_t* p, ColorRGBA32 c, TextureFormat format)
{
    switch (format)
    {
    case TF::Alpha8: p[0] = c.a; break;
    case TF::RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
    case TF::BGR24: p[0] = c.b; p[1] = c.g; p[2] = c.r; break;
    case TF::RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
    case TF::ARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; break;
    case TF::BGRA32: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; break;
    case TF::ABGR32: p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r; break;
    case TF::RG16: p[0] = c.r; p[1] = c.g; break;
    case TF::R8: p[0] = c.r; break;
    case TF::ARGB4444: Store16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4)); break;
    case TF::RGBA4444: Store16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4)); break;
    case TF::RGB565: Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); break;
    case TF::ARGB1555: Store16(p, ((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)); break;
    case TF::Luminance8: p[0] = (uint8_t)(int)(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); break;
    case TF::RGB9e5: Store32(p, EncodeRGB9e5(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f)); break;
    case TF::ARGBFloat: case TF::RHalf: case TF::RGHalf: case TF::RGBAHalf: case TF::RFloat: case TF::RGFloat: case TF::RGBAFloat: case TF::RGBFloat:
        SetPixelColor(p, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f), format);
        break;
    default:
        break;
    }
}

// Stores one float colour. Packed and byte formats clamp to 0..1 and round to nearest, so 0.5 is
// stored as 8 in four bits; half and float formats take the value unclamped. The formats passed to
// SetPixelColor32 must stay apart from those it passes back here.
void SetPixelColor(uint8_t* p, const ColorRGBAf& c, TextureFormat format)
{
    switch (format)
    {
    case TF::Alpha8: p[0] = (uint8_t)UnitToBits(c.a, 255.0f); break;
    case TF::ARGB4444: Store16(p, (UnitToBits(c.a, 15) << 12) | (UnitToBits(c.r, 15) << 8) | (UnitToBits(c.g, 15) << 4) | UnitToBits(c.b, 15)); break;
    case TF::RGBA4444: Store16(p, (UnitToBits(c.r, 15) << 12) | (UnitToBits(c.g, 15) << 8) | (UnitToBits(c.b, 15) << 4) | UnitToBits(c.a, 15)); break;
    case TF::RGB565: Store16(p, (UnitToBits(c.r, 31) << 11) | (UnitToBits(c.g, 63) << 5) | UnitToBits(c.b, 31)); break;
    case TF::ARGB1555: Store16(p, (UnitToBits(c.a, 1) << 15) | (UnitToBits(c.r, 31) << 10) | (UnitToBits(c.g, 31) << 5) | UnitToBits(c.b, 31)); break;
    case TF::Luminance8: p[0] = (uint8_t)UnitToBits(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 255.0f); break;
    case TF::RGB24: case TF::RGBA32: case TF::ARGB32: case TF::BGR24: case TF::BGRA32: case TF::RG16: case TF::R8: case TF::ABGR32:
        SetPixelColor32(p, ColorRGBA32(UnitToByte(c.r), UnitToByte(c.g), UnitToByte(c.b), UnitToByte(c.a)), format);
        break;
    case TF::ARGBFloat: StoreF(p, 0, c.a); StoreF(p, 1, c.r); StoreF(p, 2, c.g); StoreF(p, 3, c.b); break;
    case TF::RHalf: StoreH(p, 0, c.r); break;
    case TF::RGHalf: StoreH(p, 0, c.r); StoreH(p, 1, c.g); break;
    case TF::RGBAHalf: StoreH(p, 0, c.r); StoreH(p, 1, c.g); StoreH(p, 2, c.b); StoreH(p, 3, c.a); break;
    case TF::RFloat: StoreF(p, 0, c.r); break;
    case TF::RGFloat: StoreF(p, 0, c.r); StoreF(p, 1, c.g); break;
    case TF::RGBFloat: StoreF(p, 0, c.r); StoreF(p, 1, c.g); StoreF(p, 2, c.b); break;
    case TF::RGBAFloat: StoreF(p, 0, c.r); StoreF(p, 1, c.g); StoreF(p, 2, c.b); StoreF(p, 3, c.a); break;
    case TF::RGB9e5: Store32(p, EncodeRGB9e5(c.r, c.g, c.b)); break;
    default: break;
    }
}

// Reads one pixel with wrapped or clamped coordinates. Null data or an empty size gives white
// silently, while an unreadable format or a failed decode gives white with a message. For a
// compressed image each call decodes a whole block, so GetImagePixels suits larger areas better.
ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, bool clampX, bool clampY, int x, int y)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (data == nullptr || width <= 0 || height <= 0)
        return white;
    const int px = WrapOrClamp(x, width, clampX);
    const int py = WrapOrClamp(y, height, clampY);
    const ReadableKind kind = GetReadableKind(format);
    if (kind == kBlockReadable)
    {
        ColorRGBA32 c;
        if (DecodeRegion(data, width, height, format, px, py, 1, 1, &c))
            return c.ToColorRGBAf();
    }
    else if (kind == kNotCompressed && HasPixelColor(format))
        return GetPixelColor(data + (size_t)py * ComputeTextureRowBytes(width, format) + (size_t)px * BytesPerPixel(format), format);
    ErrorString(kReaderUnsupported);
    return white;
}

// Blends the four pixels around (u * width, v * height), with no half-pixel shift. For width 4, u
// = 0.375 gives x = 1.5, an equal mix of columns 1 and 2, and u = 1 gives x = 4, which reads
// column 0 when wrapping and column 3 when clamping.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, bool clampX, bool clampY, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    const ReadableKind kind = GetReadableKind(format);
    if (data == nullptr || width <= 0 || height <= 0 || !(kind == kBlockReadable || (kind == kNotCompressed && HasPixelColor(format))))
    {
        ErrorString(kReaderUnsupported);
        return white;
    }
    const float x = u * (float)width;
    const float y = v * (float)height;
    // Rounding down rather than towards zero keeps the weights in order for negative coordinates:
    // x = -0.5 gives pixel -1 with weight 0.5.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int x0 = (int)fx0, y0 = (int)fy0;
    ColorRGBAf c[4];
    // When all four pixels lie inside a compressed image, one 2 x 2 read replaces four separate
    // block decodes. At the borders the single reads are needed, because GetImagePixels rejects
    // coordinates outside the image instead of wrapping them.
    if (kind == kBlockReadable && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
    {
        if (!GetImagePixels(data, width, height, format, x0, y0, 2, 2, c))
            return white;
    }
    else
    {
        c[0] = GetImagePixel(data, width, height, format, clampX, clampY, x0, y0);
        c[1] = GetImagePixel(data, width, height, format, clampX, clampY, x0 + 1, y0);
        c[2] = GetImagePixel(data, width, height, format, clampX, clampY, x0, y0 + 1);
        c[3] = GetImagePixel(data, width, height, format, clampX, clampY, x0 + 1, y0 + 1);
    }
    return (c[0] * (1.0f - fx) + c[1] * fx) * (1.0f - fy) + (c[2] * (1.0f - fx) + c[3] * fx) * fy;
}

bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBAf* out)
{
    return ReadPixels(data, width, height, format, x, y, w, h, out);
}

bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBA32* out)
{
    return ReadPixels(data, width, height, format, x, y, w, h, out);
}

// Writes a rectangle of colours, given row by row with w per row, into a tightly packed image. All
// checks come before the first write, so a false return leaves the image unchanged.
bool SetImagePixels(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int w, int h, int count, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kWriterUnsupported);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The product is formed in 64 bits, so a large w and h cannot overflow into a small value that
    // passes the test.
    if (count < (int64_t)w * h || colors == nullptr)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || x + w > width || y + h > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsWritable(format) || data == nullptr)
    {
        ErrorString(kWriterUnsupported);
        return false;
    }
    const uint32_t bpp = BytesPerPixel(format);
    const size_t rowBytes = (size_t)width * bpp;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            SetPixelColor(data + (size_t)(y + j) * rowBytes + (size_t)(x + i) * bpp, colors[(size_t)j * w + i], format);
    return true;
}

namespace
{
// Puts the first byte in the top bits, whatever the byte order of the machine: bytes 01 02 ... 08
// give 0x0102030405060708.
inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Walks the blocks row by row and runs two fetch and decode passes over each one. The second
// decoder writes to the same pixels after the first, so it can add a channel or overwrite what the
// first stored. The pixel type only supplies the pixel size and thus the row stride.
template<typename TPixel>
void DecodeBlocks(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond, BlockDecoder decodeSecond, TPixel* destination, const uint8_t* blocks, int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    if (destination == nullptr || blocks == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    // Rounded up, so a partial block at the right or bottom edge still counts: a width of 6 gives
    // 2 blocks.
    const int blocksX = (sourceWidth + 3) / 4;
    const int blocksY = (sourceHeight + 3) / 4;
    const int pixelBytes = (int)sizeof(TPixel);
    const int rowBytes = destinationWidth * pixelBytes;
    const bool smaller = destinationWidth < sourceWidth || destinationHeight < sourceHeight;
    const bool aligned = sourceWidth % 4 == 0 && sourceHeight % 4 == 0;
    // Images below one block are decoded at 2 x 2 pixels per block.
    const int advance = smaller ? 2 : 4;
    int index = 0;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, ++index)
        {
            int columns = advance, rows = advance;
            // Limits the last blocks to the pixels the destination has left: at width 6 the second
            // block writes min(4, 6 - 4) = 2 columns. When the source is a multiple of 4 and the
            // destination is no smaller, every block fits and the limit is not needed.
            if (!aligned || smaller)
            {
                columns = std::min(advance, destinationWidth - advance * bx);
                rows = std::min(advance, destinationHeight - advance * by);
            }
            const uint64_t first = fetchFirst(blocks, index);
            const uint64_t second = fetchSecond(blocks, index);
            // The index still advances for a skipped block, because the loop header counts it, so
            // later blocks keep reading from their right place.
            if (columns <= 0 || rows <= 0)
                continue;
            uint8_t* out = reinterpret_cast<uint8_t*>(destination) + (size_t)(advance * by) * rowBytes + (size_t)(advance * bx) * pixelBytes;
            decodeFirst(first, out, rowBytes, 4, 4, columns, rows, pixelBytes);
            decodeSecond(second, out, rowBytes, 4, 4, columns, rows, pixelBytes);
        }
}
}

// The fetchers that hand DecodeBlocks its input. This one reads blocks of 8 bytes; the next two
// read the first and second half of 16-byte blocks, so a pair of them covers a whole block.
uint64_t FetchBlock64(const uint8_t* blocks, int index) { return LoadBigEndian64(blocks + (size_t)index * 8); }
uint64_t FetchBlock128First(const uint8_t* blocks, int index) { return LoadBigEndian64(blocks + (size_t)index * 16); }
uint64_t FetchBlock128Second(const uint8_t* blocks, int index) { return LoadBigEndian64(blocks + (size_t)index * 16 + 8); }
// Fills a fetch slot whose decoder needs no block data. The blocks pointer must still not be null,
// since DecodeBlocks tests it before any fetch.
uint64_t FetchNoBlock(const uint8_t*, int) { return 0; }
// Gives the decoder the block's number instead of its bits, for a decoder that finds its data by
// position.
uint64_t PassBlockIndex(const uint8_t*, int index) { return (uint64_t)index; }

// The overload for 2-byte destination pixels; the one below does the same for 4-byte pixels.
// Destination rows are packed at destinationWidth pixels.
void DecodeBlockImage(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond, BlockDecoder decodeSecond, uint16_t* destination, const uint8_t* blocks, int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    DecodeBlocks(fetchFirst, decodeFirst, fetchSecond, decodeSecond, destination, blocks, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
}

void DecodeBlockImage(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond, BlockDecoder decodeSecond, uint32_t* destination, const uint8_t* blocks, int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    DecodeBlocks(fetchFirst, decodeFirst, fetchSecond, decodeSecond, destination, blocks, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
}
