/*
 * Copies, converts and scales images, row by row, between pixel formats. BlitImage is the hub:
 * equal formats without scaling are plain row copies, anything touching a float format goes to
 * FloatBlit, unscaled integer pairs to RemapImage and the rest to ScaledBlit. ScaledBlit picks one
 * working format, converts source rows into it, runs a kernel over a PixelSpan and converts the
 * result to the destination format. Positions in both axes are 16.16 fixed point, with the whole
 * part choosing the column or row and the fraction giving the filter weight. Flipped variants only
 * change the view of the source and then take the same path.
 */
#include "Runtime/Graphics/Format/ImageBlitter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Graphics/Format/GraphicsUtilities.h"
#include "Runtime/Graphics/Format/PixelConversion.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

namespace
{
using TF = TextureFormat;

inline uint32_t PixelBytes(TF format) { return GetTextureFormatChannelInfo(format).bytesPerPixel; }
inline TF FormatOf(const ImageRef& image) { return image.GetFormat(); }

void ReportBlitError(const char* message)
{
    LogStringFormat("", 0, kLogModeError, 0, "%s", message);
}

void ReportRemapError(TF src, TF dst)
{
    LogStringFormat("", 0, kLogModeError, 0, "Remapping between formats %d -> %d is not supported", ToInt(src), ToInt(dst));
}

// Pixels of 1 to 4 bytes land in a zeroed word, so the bytes a short pixel lacks read as 0. Going
// through memcpy also lets 3-byte pixels sit at unaligned addresses.
inline uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    memcpy(&v, p, (size_t)bytes);
    return v;
}
inline void StorePixel(uint8_t* p, uint32_t v, int bytes) { memcpy(p, &v, (size_t)bytes); }

// The column a kernel reads for destination pixel k, and its right-hand neighbour clamped to the
// row (its weight is 0 whenever the clamp changes it).
inline uint32_t Column(const PixelSpan& span, uint64_t k) { return std::min<uint32_t>((uint32_t)((span.x + k * span.xStep) >> 16), span.srcCount - 1); }
inline uint32_t NextColumn(const PixelSpan& span, uint32_t c) { return std::min(c + 1, span.srcCount - 1); }

// ---------------------------------------------------------------------------------------------
// Point kernels by pixel size.

template<int Bytes>
void PointKernel(const PixelSpan& span)
{
    // The counter is 64 bits wide, so the product with the step inside Column is formed in 64 bits
    // before the shift and the clamp.
    for (uint64_t k = 0; k < span.count; ++k)
        memcpy(span.dst + k * Bytes, span.src + (size_t)Column(span, k) * Bytes, Bytes);
}

// Indexed by bytes per pixel minus one; ScaledBlit checks the range before it looks here.
const PixelKernel kPointKernels[4] = {&PointKernel<1>, &PointKernel<2>, &PointKernel<3>, &PointKernel<4>};

// ---------------------------------------------------------------------------------------------
// Integer bilinear kernels: each channel (a bit field of the pixel word) is interpolated with
// weights of Precision bits, horizontally on both rows, then vertically, truncating each step.

template<int Precision>
inline uint32_t LerpChannel(uint32_t a, uint32_t b, uint32_t p, uint32_t q, uint32_t fx, uint32_t fy)
{
    // The two weights add up to W, so a fraction of 0 returns the left or upper value unchanged.
    // With 8 bits, 10 and 20 at fraction 128 give (10 x 128 + 20 x 128) >> 8 = 15.
    constexpr uint32_t W = 1u << Precision;
    const uint32_t top = (a * (W - fx) + b * fx) >> Precision;
    const uint32_t bottom = (p * (W - fx) + q * fx) >> Precision;
    return (top * (W - fy) + bottom * fy) >> Precision;
}

template<int Bytes, int Precision, uint32_t... Masks>
void BilinearKernel(const PixelSpan& span)
{
    // The 16-bit fraction is cut to the kernel's precision, so 0x8000 becomes 128 at 8 bits and 16
    // at 5 bits. The horizontal fraction below must be cut by the same amount because LerpChannel
    // shares one W.
    const uint32_t fy = span.yFraction >> (16 - Precision);
    for (uint64_t k = 0; k < span.count; ++k)
    {
        const uint32_t position = span.x + (uint32_t)k * span.xStep;
        const uint32_t c = Column(span, k);
        const uint32_t c1 = NextColumn(span, c);
        const uint32_t fx = (position & 0xFFFF) >> (16 - Precision);
        const uint32_t a = LoadPixel(span.src + c * Bytes, Bytes), b = LoadPixel(span.src + c1 * Bytes, Bytes);
        const uint32_t p = LoadPixel(span.src2 + c * Bytes, Bytes), q = LoadPixel(span.src2 + c1 * Bytes, Bytes);
        // The fold runs once per mask: each field is shifted down to bit 0, interpolated there and
        // shifted back. The masks must not overlap, since the results are joined with OR, and bits
        // outside all masks come out as 0.
        uint32_t out = 0;
        ((out |= LerpChannel<Precision>((a & Masks) >> std::countr_zero(Masks), (b & Masks) >> std::countr_zero(Masks),
                                        (p & Masks) >> std::countr_zero(Masks), (q & Masks) >> std::countr_zero(Masks), fx, fy)
                 << std::countr_zero(Masks)),
         ...);
        StorePixel(span.dst + k * Bytes, out, Bytes);
    }
}

// Four 8-bit channels, two per multiply: each 16-bit lane holds at most 255 x 256.
inline uint32_t Lerp8888(uint32_t x, uint32_t y, uint32_t f)
{
    // Lanes 0 and 2 are blended in place, lanes 1 and 3 after a shift down by 8, which leaves a
    // free byte above each lane for the product. The final mask drops the fraction bits that slid
    // into those free bytes.
    const uint32_t even = (((x & 0x00FF00FFu) * (256 - f) + (y & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const uint32_t odd = ((((x >> 8) & 0x00FF00FFu) * (256 - f) + ((y >> 8) & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    return even | (odd << 8);
}

void Bilinear8888Kernel(const PixelSpan& span)
{
    const uint32_t fy = span.yFraction >> 8;
    const uint32_t last = span.srcCount - 1;
    uint32_t position = span.x;
    uint8_t* out = span.dst;
    for (uint64_t k = 0; k < span.count; ++k, position += span.xStep, out += 4)
    {
        uint32_t c = position >> 16;
        uint32_t c1 = c + 1;
        // At or past the last column both samples become the same pixel, so the fraction no longer
        // matters and nothing beyond the row is read.
        if (c1 > last)
        {
            c = std::min(c, last);
            c1 = c;
        }
        const uint32_t fx = (position & 0xFFFF) >> 8;
        const uint32_t top = Lerp8888(LoadPixel(span.src + c * 4, 4), LoadPixel(span.src + c1 * 4, 4), fx);
        const uint32_t bottom = Lerp8888(LoadPixel(span.src2 + c * 4, 4), LoadPixel(span.src2 + c1 * 4, 4), fx);
        StorePixel(out, Lerp8888(top, bottom, fy), 4);
    }
}

// The truncated mean of each byte lane: the shared bits plus half the differing ones.
inline uint32_t HalfSum8888(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1); }

// An exact halving of four 8-bit channels: every weight is one half, so each channel is the mean
// of its two columns on both rows, then of the two rows, truncating each step, the same bytes as
// Lerp8888 at f = 128.
void Halve8888Kernel(const PixelSpan& span)
{
    // The rows never overlap the destination: unaliased, the loop vectorises.
    const uint8_t* __restrict upper = span.src;
    const uint8_t* __restrict lower = span.src2;
    uint8_t* __restrict out = span.dst;
    const uint64_t count = span.count;
    for (uint64_t k = 0; k < count; ++k)
    {
        // Destination pixel k reads the columns 2k and 2k + 1, hence 8 bytes per step. In
        // HalfSum8888, 7 and 10 share the bit 2 and differ in 13, giving 2 + 6 = 8; masking the
        // lowest bit of each lane stops it from falling into the lane below.
        const uint32_t top = HalfSum8888(LoadPixel(upper + 8 * k, 4), LoadPixel(upper + 8 * k + 4, 4));
        const uint32_t bottom = HalfSum8888(LoadPixel(lower + 8 * k, 4), LoadPixel(lower + 8 * k + 4, 4));
        StorePixel(out + 4 * k, HalfSum8888(top, bottom), 4);
    }
}

inline bool Disjoint(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes)
{
    // Both ranges are half open, so two rows that merely touch count as disjoint.
    return (uintptr_t)a + aBytes <= (uintptr_t)b || (uintptr_t)b + bBytes <= (uintptr_t)a;
}

// The halving kernel serves a span that starts at column 0 and whose every column pair lies
// inside the row at half weights, written to a row that neither source row overlaps.
bool IsExactHalving(const PixelSpan& span)
{
    // A start of 0x8000 with a step of 0x20000 puts each sample midway between the columns 2k and
    // 2k + 1. Reducing 4 columns to 2 yields exactly these values in ComputeSteps. The last test
    // keeps column 2k + 1 inside the row, which the halving kernel does not check itself.
    if (span.xStep != 0x20000u || span.x != 0x8000u || (span.yFraction >> 8) != 128u || 2 * span.count > span.srcCount)
        return false;
    const size_t read = (size_t)span.count * 8, written = (size_t)span.count * 4;
    return Disjoint(span.dst, written, span.src, read) && Disjoint(span.dst, written, span.src2, read);
}

// Null means that the format has no integer filter, and ScaledBlit then works in ARGB32. Channel
// order is irrelevant to filtering, so formats that differ only in order share a kernel. The masks
// of a new entry must cover every channel, or the uncovered ones are written as 0.
PixelKernel BilinearKernelFor(TF format)
{
    switch (format)
    {
    case TF::ARGB32: case TF::ABGR32: case TF::BGRA32: case TF::RGBA32:
        return &Bilinear8888Kernel;
    case TF::Luminance8: case TF::Alpha8: case TF::R8:
        return &BilinearKernel<1, 8, 0xFFu>;
    case TF::RGB565:
        return &BilinearKernel<2, 5, 0xF800u, 0x07E0u, 0x001Fu>;
    case TF::RGB24: case TF::BGR24:
        return &BilinearKernel<3, 8, 0xFFu, 0xFF00u, 0xFF0000u>;
    case TF::ARGB4444: case TF::RGBA4444:
        return &BilinearKernel<2, 4, 0xF000u, 0x0F00u, 0x00F0u, 0x000Fu>;
    case TF::RG16:
        return &BilinearKernel<2, 16, 0xFFu, 0xFF00u>;
    default:
        return nullptr;
    }
}

// Scanned in order when a bilinear blit has two different formats: the first entry equal to either
// one becomes the working format, so only the other side needs converting. RGB565 to ARGB32
// therefore filters in ARGB32, the earlier entry, and not in 5 or 6 bits.
const TF kBilinearPreference[] = {TF::ARGB32, TF::ABGR32, TF::BGRA32, TF::RGBA32, TF::RGB24, TF::BGR24, TF::RGB565, TF::ARGB4444, TF::RGBA4444, TF::Alpha8, TF::RG16, TF::Luminance8};

struct AxisSteps
{
    uint32_t start;
    uint32_t step;
};

AxisSteps ComputeSteps(int s, int d, uint32_t mode)
{
    const int64_t scaled = (int64_t)s * 65536;
    if (mode == kImageBlitBilinearScale)
    {
        // Shrinking samples at the centre of each destination pixel's footprint, moved back by
        // half a source pixel because the filter blends a column with its right neighbour. For 4
        // to 2 the step is 0x20000 and the start 0x8000. The step exceeds 65536 here, so the start
        // cannot be negative.
        if (d < s)
        {
            const int32_t step = (int32_t)(scaled / d);
            return {(uint32_t)(step / 2 - 32768), (uint32_t)step};
        }
        // Enlarging maps the first pixel onto the first and the last onto the last, so s - 1
        // intervals are spread over d - 1. For 2 to 4 the step is 65536 / 3 = 21845 and the last
        // position 65535, just short of column 1. A single destination pixel would divide by 0,
        // hence the 1.
        const uint32_t divisor = d - 1 == 0 ? 1u : (uint32_t)(d - 1);
        return {0, (uint32_t)((uint32_t)(scaled - 65536) / divisor)};
    }
    // Point sampling takes the centre of the footprint without the half-pixel shift: 4 to 2 starts
    // at 0x10000 with a step of 0x20000 and reads the columns 1 and 3.
    const uint32_t step = (uint32_t)(scaled / d);
    return {step / 2, step};
}

// ---------------------------------------------------------------------------------------------
// Float bilinear blit between images of one float format.

// The stored components of one texel as floats; returns their count.
int LoadFloatTexel(const uint8_t* p, TF format, float out[4])
{
    // Mantissas with a shared exponent cannot be blended directly, because two texels may use
    // different exponents. They are decoded first and the blended colour is packed again by
    // StoreFloatTexel.
    if (format == TF::RGB9e5)
    {
        uint32_t word;
        memcpy(&word, p, 4);
        const ColorRGBAf c = DecodeRGB9e5(word);
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
        return 4;
    }
    const uint32_t bytes = PixelBytes(format);
    if (IsHalfTextureFormat(format))
    {
        // Each half takes 2 bytes, so an 8-byte texel fills four entries of the output and a
        // 2-byte texel only the first. Entries past the returned count stay unset.
        for (uint32_t i = 0; i < bytes / 2; ++i)
        {
            uint16_t h;
            memcpy(&h, p + i * 2, 2);
            out[i] = HalfToFloat(h);
        }
        return (int)bytes / 2;
    }
    memcpy(out, p, bytes);
    return (int)bytes / 4;
}

// The count must be the one LoadFloatTexel returned for the same format. RGB9e5 ignores it and
// drops the fourth component, which the format cannot hold.
void StoreFloatTexel(uint8_t* p, TF format, const float in[4], int count)
{
    if (format == TF::RGB9e5)
    {
        const uint32_t word = EncodeRGB9e5(in[0], in[1], in[2]);
        memcpy(p, &word, 4);
        return;
    }
    if (IsHalfTextureFormat(format))
    {
        for (int i = 0; i < count; ++i)
        {
            const uint16_t h = FloatToHalf(in[i]);
            memcpy(p + i * 2, &h, 2);
        }
        return;
    }
    memcpy(p, in, (size_t)count * 4);
}

// Both images must have the same format: texel size, loader and storer are all taken from the
// source. Blending happens in float with the full 16-bit fraction, so unlike the integer kernels
// it does not truncate between the horizontal and vertical steps.
void BilinearFloatBlit(const ImageRef& src, const ImageRef& dst)
{
    const TF format = FormatOf(src);
    const uint32_t bytes = PixelBytes(format);
    const AxisSteps xs = ComputeSteps(src.width, dst.width, kImageBlitBilinearScale);
    const AxisSteps ys = ComputeSteps(src.height, dst.height, kImageBlitBilinearScale);
    uint32_t y = ys.start;
    for (int j = 0; j < dst.height; ++j, y += ys.step)
    {
        // The lower row never lies past the last source row.
        const int upperRow = std::min((int)(y >> 16), src.height - 1);
        const int lowerRow = std::min(upperRow + 1, src.height - 1);
        const uint8_t* upper = src.GetRowPtr(upperRow);
        const uint8_t* lower = src.GetRowPtr(lowerRow);
        const float fy = (float)(y & 0xFFFF) * (1.0f / 65536.0f);
        uint8_t* out = dst.GetRowPtr(j);
        uint32_t x = xs.start;
        for (int i = 0; i < dst.width; ++i, x += xs.step)
        {
            const uint32_t c = std::min((uint32_t)(x >> 16), (uint32_t)src.width - 1);
            // In the last column both samples are the same texel and the two weights add up to 1,
            // so edge texels are repeated rather than read past the row.
            const uint32_t c1 = std::min(c + 1, (uint32_t)src.width - 1);
            const float fx = (float)(x & 0xFFFF) * (1.0f / 65536.0f);
            float a[4], b[4], p[4], q[4], r[4];
            const int n = LoadFloatTexel(upper + c * bytes, format, a);
            LoadFloatTexel(upper + c1 * bytes, format, b);
            LoadFloatTexel(lower + c * bytes, format, p);
            LoadFloatTexel(lower + c1 * bytes, format, q);
            for (int k = 0; k < n; ++k)
                r[k] = (1.0f - fy) * ((1.0f - fx) * a[k] + fx * b[k]) + fy * ((1.0f - fx) * p[k] + fx * q[k]);
            StoreFloatTexel(out + i * bytes, format, r, n);
        }
    }
}

// Converts without scaling. An incomplete converter is reported and the destination is left as it
// was; the converter is freed on either path.
void ConvertOrReport(const ImageRef& src, const ImageRef& dst)
{
    PixelConverter converter = MakeAnyPixelConverter(FormatOf(src), FormatOf(dst));
    if (IsConverterComplete(converter))
        ConvertImageRows(dst, src, converter);
    else
        ReportRemapError(FormatOf(src), FormatOf(dst));
    FreePixelConverter(converter);
}

// Scaling happens in a float format whichever side is float, so the order of the two steps depends
// on the direction: integer to float converts first, float to integer scales first. The blit mode
// is not passed in, and every scaled case here uses the bilinear filter.
void FloatBlit(const ImageRef& src, const ImageRef& dst, bool scaling)
{
    const bool srcFloat = IsFloatBlitFormat(FormatOf(src));
    const bool dstFloat = IsFloatBlitFormat(FormatOf(dst));
    if (!scaling)
    {
        ConvertOrReport(src, dst);
        return;
    }
    if (srcFloat && dstFloat)
    {
        if (src.format != dst.format)
        {
            ReportBlitError("Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        BilinearFloatBlit(src, dst);
        return;
    }
    if (dstFloat)
    {
        // This converter only answers whether the pair is supported, before memory is spent on the
        // intermediate image. ConvertOrReport builds its own for the actual work.
        PixelConverter converter = MakeIntegerToFloatConverter(FormatOf(src), FormatOf(dst));
        const bool complete = IsConverterComplete(converter);
        FreePixelConverter(converter);
        if (!complete)
        {
            ReportRemapError(FormatOf(src), FormatOf(dst));
            return;
        }
        // The intermediate has the source's size and the destination's format, which gives
        // BilinearFloatBlit the equal formats it needs. If it comes out empty, the blit ends
        // without a message and the destination is unchanged.
        OwnedImage converted(src.width, src.height, FormatOf(dst));
        if (converted.IsEmpty())
            return;
        ConvertOrReport(src, converted);
        BilinearFloatBlit(converted, dst);
        return;
    }
    PixelConverter converter = MakeFloatToIntegerConverter(FormatOf(src), FormatOf(dst));
    const bool complete = IsConverterComplete(converter);
    FreePixelConverter(converter);
    if (!complete)
    {
        ReportRemapError(FormatOf(src), FormatOf(dst));
        return;
    }
    // Here the intermediate has the destination's size and the source's format, so values are
    // blended before they are reduced to integers.
    OwnedImage scaled(dst.width, dst.height, FormatOf(src));
    if (scaled.IsEmpty())
        return;
    BilinearFloatBlit(src, scaled);
    ConvertOrReport(scaled, dst);
}

// Scales between integer formats through one working format g, in which the kernel reads and
// writes. Both images must be non-empty, which BlitImage ensures. When a needed converter is
// incomplete or the scratch allocation fails, it returns before the first destination row is
// written.
void ScaledBlit(const ImageRef& src, const ImageRef& dst, uint32_t mode)
{
    const TF srcFormat = FormatOf(src);
    const TF dstFormat = FormatOf(dst);
    TF g = TF::None;
    if (srcFormat == dstFormat)
        g = srcFormat;
    else if (mode == kImageBlitPointScale)
        g = src.width > dst.width ? srcFormat : dstFormat;
    else
        for (TF f : kBilinearPreference)
            if (f == srcFormat || f == dstFormat)
            {
                g = f;
                break;
            }
    PixelKernel kernel = nullptr;
    if (mode == kImageBlitPointScale)
    {
        const uint32_t bytes = PixelBytes(g);
        kernel = bytes >= 1 && bytes <= 4 ? kPointKernels[bytes - 1] : nullptr;
    }
    else
        kernel = BilinearKernelFor(g);
    // Reached when no kernel handles g, including a bilinear pair with neither format in the
    // preference list, where g is still None. Even equal formats may then need both conversions,
    // so the flags below must be computed after this point.
    if (kernel == nullptr)
    {
        g = TF::ARGB32;
        kernel = mode == kImageBlitPointScale ? kPointKernels[3] : BilinearKernelFor(g);
    }
    const uint32_t gBytes = PixelBytes(g);

    const bool convertSource = g != srcFormat;
    const bool convertDestination = g != dstFormat;
    // Both start zeroed because every exit frees both, whether or not they were built.
    PixelConverter toWorking = {};
    PixelConverter fromWorking = {};
    if (convertSource)
        toWorking = MakePixelConverter(srcFormat, g);
    if (convertDestination)
        fromWorking = MakePixelConverter(g, dstFormat);
    if ((convertSource && !IsConverterComplete(toWorking)) || (convertDestination && !IsConverterComplete(fromWorking)))
    {
        ReportRemapError(srcFormat, dstFormat);
        FreePixelConverter(toWorking);
        FreePixelConverter(fromWorking);
        return;
    }

    const AxisSteps xs = ComputeSteps(src.width, dst.width, mode);
    const AxisSteps ys = ComputeSteps(src.height, dst.height, mode);

    // Scratch rows, each one pixel longer than it needs: converted source rows (two in mode 2,
    // one in mode 1) and the destination row in the working format.
    const size_t m = convertSource ? (size_t)src.width : 0;
    const size_t t = convertDestination ? (size_t)dst.width : 0;
    // One row size serves both kinds of scratch row, so it takes the larger of the source and
    // destination widths.
    const size_t rowBytes = (std::max(m, t) + 1) * gBytes;
    const int sourceSlots = convertSource ? (mode == kImageBlitBilinearScale ? 2 : 1) : 0;
    const int rowCount = sourceSlots + (convertDestination ? 1 : 0);
    uint8_t* scratch = nullptr;
    if (rowCount > 0)
    {
        scratch = new (std::nothrow) uint8_t[rowBytes * rowCount];
        if (scratch == nullptr)
        {
            FreePixelConverter(toWorking);
            FreePixelConverter(fromWorking);
            return;
        }
        memset(scratch, 0, rowBytes * rowCount);
    }
    uint8_t* slots[2] = {scratch, sourceSlots == 2 ? scratch + rowBytes : nullptr};
    // Source row held by each slot. No row is numbered -1, so the first pass always converts.
    int slotRows[2] = {-1, -1};
    uint8_t* workingRow = convertDestination ? scratch + rowBytes * sourceSlots : nullptr;

    PixelSpan convertSpan = {};
    convertSpan.srcBytes = (uint8_t)PixelBytes(srcFormat);
    convertSpan.dstBytes = (uint8_t)gBytes;
    convertSpan.count = (uint64_t)src.width;
    convertSpan.srcCount = (uint32_t)src.width;

    PixelSpan span = {};
    span.dstBytes = span.srcBytes = (uint8_t)gBytes;
    span.count = (uint64_t)dst.width;
    span.x = xs.start;
    span.xStep = xs.step;
    span.srcCount = (uint32_t)src.width;

    uint32_t y = ys.start;
    for (int i = 0; i < dst.height; ++i, y += ys.step)
    {
        const int r0 = std::min((int)(y >> 16), src.height - 1);
        // The last source row is its own lower neighbour, which keeps the filter inside the image.
        const int r1 = r0 + 1 < src.height ? r0 + 1 : r0;
        const uint8_t* upper = src.GetRowPtr(r0);
        const uint8_t* lower = src.GetRowPtr(r1);
        if (convertSource)
        {
            // Slot 0 holds the upper row and slot 1 the lower. When the scan moves down one row,
            // the old lower row becomes the upper one and is swapped in instead of being converted
            // again. From 3 to 5 rows the upper rows are 0, 0, 1, 1, 2 and four conversions
            // suffice instead of ten.
            if (slotRows[0] != r0)
            {
                if (sourceSlots == 2 && slotRows[1] == r0)
                {
                    std::swap(slots[0], slots[1]);
                    std::swap(slotRows[0], slotRows[1]);
                }
                else
                {
                    convertSpan.src = upper;
                    convertSpan.dst = slots[0];
                    RunPixelConverter(toWorking, convertSpan);
                    slotRows[0] = r0;
                }
            }
            // Must follow the update of slot 0: after a swap slot 1 holds the former upper row and
            // has to be refilled. Converting the lower row first would overwrite the row the swap
            // is about to reuse.
            if (sourceSlots == 2 && slotRows[1] != r1)
            {
                convertSpan.src = lower;
                convertSpan.dst = slots[1];
                RunPixelConverter(toWorking, convertSpan);
                slotRows[1] = r1;
            }
            // Taken from the slots on every pass, since a swap exchanges the pointers. In point
            // mode there is one slot and the lower row merely repeats the upper, which the point
            // kernels do not read.
            upper = slots[0];
            lower = sourceSlots == 2 ? slots[1] : slots[0];
        }
        span.dst = convertDestination ? workingRow : dst.GetRowPtr(i);
        span.src = upper;
        span.src2 = lower;
        span.yFraction = y & 0xFFFF;
        // Tested for each row because the vertical fraction and the row addresses change. Both
        // kernels give the same bytes when the test holds, so mixing them within an image leaves
        // no seam.
        if (kernel == &Bilinear8888Kernel && IsExactHalving(span))
            Halve8888Kernel(span);
        else
            kernel(span);
        if (convertDestination)
        {
            PixelSpan out = {};
            out.src = workingRow;
            out.dst = dst.GetRowPtr(i);
            out.srcBytes = (uint8_t)gBytes;
            out.dstBytes = (uint8_t)PixelBytes(dstFormat);
            out.count = (uint64_t)dst.width;
            out.srcCount = (uint32_t)dst.width;
            RunPixelConverter(fromWorking, out);
        }
    }
    delete[] scratch;
    FreePixelConverter(toWorking);
    FreePixelConverter(fromWorking);
}

// Swaps two rows element by element through a small buffer, so no row-sized allocation is needed.
// The count is in elements of the given size, which for float formats are components and not
// pixels.
template<int Bytes>
void SwapRows(uint8_t* p, uint8_t* q, size_t count)
{
    uint8_t tmp[Bytes];
    for (size_t i = 0; i < count; ++i, p += Bytes, q += Bytes)
    {
        memcpy(tmp, p, Bytes);
        memcpy(p, q, Bytes);
        memcpy(q, tmp, Bytes);
    }
}

template<int Bytes>
void FillRow(uint8_t* row, int width, uint32_t value, uint32_t writeMask)
{
    for (int i = 0; i < width; ++i, row += Bytes)
    {
        const uint32_t pixel = LoadPixel(row, Bytes);
        // Bits outside the write mask are put back from the existing pixel, so channels that are
        // not being cleared keep their value.
        StorePixel(row, (value & writeMask) | (pixel & ~writeMask), Bytes);
    }
}

// The mask must not be 0, which would give -1; ClearImage skips absent channels first.
inline int HighestBit(uint32_t mask) { return 31 - std::countl_zero(mask); }
}

// No pixels are moved: the view starts at the last row and steps backwards with negative row
// bytes, sharing the image's memory. It is valid only as long as that memory is. An empty image is
// returned unchanged.
ImageRef GetFlippedView(const ImageRef& image)
{
    ImageRef view = image;
    if (!image.IsEmpty())
    {
        view.data = image.GetRowPtr(image.height - 1);
        view.rowBytes = -image.rowBytes;
    }
    return view;
}

void BlitImage(const ImageRef& src, const ImageRef& dst, uint32_t mode)
{
    GetLuminanceTable();
    if (dst.width == 0 || dst.height == 0 || dst.IsEmpty() || src.width == 0 || src.height == 0 || src.IsEmpty())
        return;
    // Without one of the two scaling modes, differing sizes are not an error: with equal formats
    // the common top-left part is copied. Copying 100 x 50 onto 60 x 80 writes 60 columns of 50
    // rows and leaves the other 30 rows alone. With equal sizes a scaling mode has no effect.
    const bool scaling = (src.width != dst.width || src.height != dst.height) && (mode == kImageBlitPointScale || mode == kImageBlitBilinearScale);
    if (!scaling && src.format == dst.format)
    {
        const int rows = std::min(src.height, dst.height);
        const size_t bytes = (size_t)std::min(src.width, dst.width) * PixelBytes(FormatOf(src));
        for (int y = 0; y < rows; ++y)
            memcpy(dst.GetRowPtr(y), src.GetRowPtr(y), bytes);
        return;
    }
    if (IsFloatBlitFormat(FormatOf(src)) || IsFloatBlitFormat(FormatOf(dst)))
    {
        FloatBlit(src, dst, scaling);
        return;
    }
    if (!scaling)
    {
        RemapImage(src, dst);
        return;
    }
    ScaledBlit(src, dst, mode);
}

// Converts integer formats without scaling; an unsupported pair is reported and nothing is
// written.
void RemapImage(const ImageRef& src, const ImageRef& dst)
{
    PixelConverter converter = MakePixelConverter(FormatOf(src), FormatOf(dst));
    if (IsConverterComplete(converter))
        ConvertImageRows(dst, src, converter);
    else
        ReportRemapError(FormatOf(src), FormatOf(dst));
    FreePixelConverter(converter);
}

void BlitImageAt(const ImageRef& src, const ImageRef& dst, int x, int y)
{
    if (src.IsEmpty() || dst.IsEmpty())
        return;
    // The target rectangle is clipped to the destination in 64 bits, so a large offset plus the
    // source size cannot overflow. A source 10 wide at x = -3 on a destination 5 wide gives left
    // 0, right 5 and width 5.
    const int64_t left = std::max<int64_t>(0, x);
    const int64_t top = std::max<int64_t>(0, y);
    const int64_t right = std::min<int64_t>(dst.width, (int64_t)x + src.width);
    const int64_t bottom = std::min<int64_t>(dst.height, (int64_t)y + src.height);
    const int width = (int)std::max<int64_t>(0, right - left);
    const int height = (int)std::max<int64_t>(0, bottom - top);
    if (width == 0 || height == 0)
        return;
    // Whatever was clipped off at the top and left is skipped in the source: with x = -3 it starts
    // at column 3. The row offset is multiplied by the signed row bytes, so flipped views work
    // too.
    const ImageRef from(width, height, src.rowBytes, src.format, src.data + (top - y) * src.rowBytes + (left - x) * PixelBytes(FormatOf(src)));
    const ImageRef to(width, height, dst.rowBytes, dst.format, dst.data + top * dst.rowBytes + left * PixelBytes(FormatOf(dst)));
    // Both windows have the same size, so this never scales.
    BlitImage(from, to, kImageBlitCopy);
}

void BlitImageFlipped(const ImageRef& src, const ImageRef& dst, uint32_t mode)
{
    BlitImage(GetFlippedView(src), dst, mode);
}

void BlitImageAtFlipped(const ImageRef& src, const ImageRef& dst, int x, int y)
{
    // Clipping sees the flipped view: with y = -1 the row that drops out is the last row in the
    // source's memory.
    BlitImageAt(GetFlippedView(src), dst, x, y);
}

void FlipImageVertically(const ImageRef& image)
{
    if (image.width == 0 || image.height < 2 || image.IsEmpty())
        return;
    const TexturePixelLayout& layout = GetTextureFormatChannelInfo(FormatOf(image));
    const uint32_t bytes = layout.bytesPerPixel;
    int element = 0;
    size_t count = 0;
    // SwapRows handles elements of up to 4 bytes, so wider float pixels are swapped by component:
    // 10 pixels of 8 bytes in half format are 40 elements of 2. Other pixel sizes leave the image
    // untouched.
    if (layout.isHalf)
    {
        element = 2;
        count = (size_t)bytes * image.width / 2;
    }
    else if (layout.isFloat32)
    {
        element = 4;
        count = (size_t)bytes * image.width / 4;
    }
    else if (bytes >= 1 && bytes <= 4)
    {
        element = (int)bytes;
        count = (size_t)image.width;
    }
    else
        return;
    const intptr_t lastOffset = (intptr_t)image.rowBytes * (image.height - 1);
    if (lastOffset == 0)
        return;
    uint8_t* p = image.data;
    uint8_t* q = image.data + lastOffset;
    const intptr_t step = image.rowBytes;
    // With negative row bytes the rows run the other way; swap while the two have not met.
    for (int i = 0; i < image.height / 2; ++i, p += step, q -= step)
    {
        switch (element)
        {
        case 1: SwapRows<1>(p, q, count); break;
        case 2: SwapRows<2>(p, q, count); break;
        case 3: SwapRows<3>(p, q, count); break;
        default: SwapRows<4>(p, q, count); break;
        }
    }
}

// Builds one pixel value from the colour and writes it through a mask made from the flags. Float
// formats are reported as errors even for an empty image, because that test comes first.
void ClearImage(const ImageRef& image, ColorRGBA color, uint32_t flags)
{
    if (IsFloatBlitFormat(FormatOf(image)))
    {
        ReportBlitError("Clearing float images not supported in player");
        return;
    }
    if (image.IsEmpty())
        return;
    const TexturePixelLayout& layout = GetTextureFormatChannelInfo(FormatOf(image));
    const uint32_t word = color.GetUInt32();
    uint32_t value = 0;
    const TextureChannelLayout* colorChannels[3] = {&layout.r, &layout.g, &layout.b};
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t mask = colorChannels[i]->mask;
        if (mask == 0)
            continue;
        // The top bit of the colour byte is aligned with the top bit of the channel. For a green
        // mask of 0x07E0, t is 10 and b is 15, so 0x8000 moves right by 5 to 0x0400. Surplus low
        // bits are cut off, and the shifted byte mask keeps neighbouring colour bytes out.
        const int t = HighestBit(mask);
        const int b = 7 + 8 * i;
        const uint32_t byteMask = 0xFFu << (8 * i);
        const uint32_t shifted = t > b ? word << (t - b) : word >> (b - t);
        const uint32_t from = t > b ? byteMask << (t - b) : byteMask >> (b - t);
        value |= shifted & from & mask;
    }
    if (layout.a.mask != 0)
    {
        // Alpha is the top byte of the word, so only a right shift is needed: a mask of 0x000F
        // shifts by 28 and turns 0xFF into 0xF.
        const int t = HighestBit(layout.a.mask);
        value |= (word >> (31 - t)) & (0xFF000000u >> (31 - t)) & layout.a.mask;
    }
    // Channels whose flag is missing stay out of the mask. Clearing only alpha in a format without
    // alpha gives a mask of 0 and rewrites every pixel unchanged.
    const uint32_t writeMask = ((flags & kClearImageColor) ? (layout.r.mask | layout.g.mask | layout.b.mask) : 0) | ((flags & kClearImageAlpha) ? layout.a.mask : 0);
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        switch (layout.bytesPerPixel)
        {
        case 1: FillRow<1>(row, image.width, value, writeMask); break;
        case 2: FillRow<2>(row, image.width, value, writeMask); break;
        case 3: FillRow<3>(row, image.width, value, writeMask); break;
        case 4: FillRow<4>(row, image.width, value, writeMask); break;
        default: return;
        }
    }
}
