/*
 * Converts rows of pixels between formats with small kernels that all take the same PixelSpan.
 * Integer formats meet in 8-bit ARGB and float formats in four 32-bit floats, with ARGB32 as the
 * bridge between the two families. Two tables, filled during static initialisation, hold the
 * direct kernels; the Make functions look a pair up there and otherwise chain two kernels through
 * ARGB32 or RGBAFloat. A caller makes a converter, checks it with IsConverterComplete, runs it row
 * by row and finally frees it, because a two-step converter owns a scratch row that it reuses
 * between runs.
 */
#include "Runtime/Graphics/Format/PixelConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Graphics/Format/GraphicsUtilities.h"
#include "Runtime/Graphics/Format/PixelWords.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
using TF = TextureFormat;

// ---------------------------------------------------------------------------------------------
// Integer formats: every pixel passes through 8-bit A, R, G, B. Widening repeats the bits from
// the top and narrowing keeps the top bits, so a direct kernel gives the same pixels as a trip
// through ARGB32.

struct Argb8
{
    // The member order matches the byte order of an ARGB32 pixel in memory, and the braced returns
    // of the decoders below depend on it.
    uint8_t a, r, g, b;
};

using namespace pixelwords;

// Pixel size that IntegerKernel steps by. The default of 0 means no entry: a kernel built for such
// a format would stay on its first pixel, so a new integer format needs a line here as well.
template<TF F> constexpr uint32_t kBytes = 0;
template<> constexpr uint32_t kBytes<TF::ARGB32> = 4;
template<> constexpr uint32_t kBytes<TF::Luminance8> = 1;
template<> constexpr uint32_t kBytes<TF::Alpha8> = 1;
template<> constexpr uint32_t kBytes<TF::RGB565> = 2;
template<> constexpr uint32_t kBytes<TF::RGB24> = 3;
template<> constexpr uint32_t kBytes<TF::ARGB1555> = 2;
template<> constexpr uint32_t kBytes<TF::ARGB4444> = 2;
template<> constexpr uint32_t kBytes<TF::BGR24> = 3;
template<> constexpr uint32_t kBytes<TF::ABGR32> = 4;
template<> constexpr uint32_t kBytes<TF::RGBA4444> = 2;
template<> constexpr uint32_t kBytes<TF::BGRA32> = 4;
template<> constexpr uint32_t kBytes<TF::RGBA32> = 4;
template<> constexpr uint32_t kBytes<TF::R8> = 1;
template<> constexpr uint32_t kBytes<TF::RG16> = 2;

// Declared without a body, so a pair added to the table for a format that has no decoder fails to
// build. Alpha8 and BGRA32 have none; dedicated word kernels read them instead.
template<TF F> Argb8 DecodeInt(const uint8_t* p);
template<> Argb8 DecodeInt<TF::ARGB32>(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
template<> Argb8 DecodeInt<TF::Luminance8>(const uint8_t* p) { return {255, p[0], p[0], p[0]}; }
template<> Argb8 DecodeInt<TF::RGB565>(const uint8_t* p)
{
    const uint32_t w = Load16(p);
    // The word holds red in the top 5 bits, green in 6 and blue in the low 5. For example 0xF800
    // gives red 31, widened to 255, with green and blue 0.
    return {255, Widen5(w >> 11), Widen6((w >> 5) & 63), Widen5(w & 31)};
}
template<> Argb8 DecodeInt<TF::RGB24>(const uint8_t* p) { return {255, p[0], p[1], p[2]}; }
template<> Argb8 DecodeInt<TF::ARGB1555>(const uint8_t* p)
{
    const uint32_t w = Load16(p);
    // The single alpha bit becomes fully opaque or fully transparent. For example 0xFC00 has the
    // top bit and all five red bits set, giving alpha 255, red 255, green 0, blue 0.
    return {(uint8_t)((w & 0x8000) ? 255 : 0), Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31)};
}
template<> Argb8 DecodeInt<TF::ARGB4444>(const uint8_t* p)
{
    const uint32_t w = Load16(p);
    return {Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15), Widen4(w & 15)};
}
template<> Argb8 DecodeInt<TF::BGR24>(const uint8_t* p) { return {255, p[2], p[1], p[0]}; }
template<> Argb8 DecodeInt<TF::ABGR32>(const uint8_t* p) { return {p[0], p[3], p[2], p[1]}; }
template<> Argb8 DecodeInt<TF::RGBA4444>(const uint8_t* p)
{
    const uint32_t w = Load16(p);
    // Alpha sits in the low nibble here, unlike ARGB4444 where it is the top one. For example
    // 0xF008 decodes to red 255, green 0, blue 0 and alpha 0x88.
    return {Widen4(w & 15), Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15)};
}
template<> Argb8 DecodeInt<TF::RGBA32>(const uint8_t* p) { return {p[3], p[0], p[1], p[2]}; }
// Green and blue come out as 255, not 0, so a red value of 0 turns into cyan in ARGB32. This
// agrees with the float formats, where an absent channel reads 1.
template<> Argb8 DecodeInt<TF::R8>(const uint8_t* p) { return {255, p[0], 255, 255}; }
template<> Argb8 DecodeInt<TF::RG16>(const uint8_t* p) { return {255, p[0], p[1], 255}; }

// The counterpart of DecodeInt, also without a general body. Channels the target lacks are
// dropped, and narrowing shifts the low bits away without rounding.
template<TF F> void EncodeInt(uint8_t* p, Argb8 c);
template<> void EncodeInt<TF::ARGB32>(uint8_t* p, Argb8 c) { p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; }
template<> void EncodeInt<TF::Luminance8>(uint8_t* p, Argb8 c)
{
    const LuminanceEntry* lum = GetLuminanceTable();
    // Each table entry is already truncated, so the sum cannot overflow a byte: white gives 76 +
    // 149 + 29 = 254. White that travels from Luminance8 through ARGB32 and back therefore returns
    // as 254.
    p[0] = (uint8_t)(lum[c.r].r + lum[c.g].g + lum[c.b].b);
}
template<> void EncodeInt<TF::Alpha8>(uint8_t* p, Argb8 c) { p[0] = c.a; }
template<> void EncodeInt<TF::RGB565>(uint8_t* p, Argb8 c) { Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }
template<> void EncodeInt<TF::RGB24>(uint8_t* p, Argb8 c) { p[0] = c.r; p[1] = c.g; p[2] = c.b; }
// Alpha keeps its top bit only, which puts the threshold at 128: 127 is stored as 0 and 128 as 1.
template<> void EncodeInt<TF::ARGB1555>(uint8_t* p, Argb8 c) { Store16(p, ((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)); }
template<> void EncodeInt<TF::ARGB4444>(uint8_t* p, Argb8 c) { Store16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4)); }
template<> void EncodeInt<TF::BGR24>(uint8_t* p, Argb8 c) { p[0] = c.b; p[1] = c.g; p[2] = c.r; }
template<> void EncodeInt<TF::ABGR32>(uint8_t* p, Argb8 c) { p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r; }
template<> void EncodeInt<TF::RGBA4444>(uint8_t* p, Argb8 c) { Store16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4)); }
template<> void EncodeInt<TF::RGBA32>(uint8_t* p, Argb8 c) { p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; }
template<> void EncodeInt<TF::R8>(uint8_t* p, Argb8 c) { p[0] = c.r; }
template<> void EncodeInt<TF::RG16>(uint8_t* p, Argb8 c) { p[0] = c.r; p[1] = c.g; }

// The general integer kernel: decodes and encodes one pixel at a time, and takes the pixel sizes
// from kBytes instead of the span's srcBytes and dstBytes.
template<TF S, TF D>
void IntegerKernel(const PixelSpan& span)
{
    const uint8_t* s = span.src;
    uint8_t* d = span.dst;
    for (uint64_t i = 0; i < span.count; ++i, s += kBytes<S>, d += kBytes<D>)
        EncodeInt<D>(d, DecodeInt<S>(s));
}

// The 32-bit reorderings are word operations.
template<int RotateLeft>
void RotateWordsKernel(const PixelSpan& span)
{
    for (uint64_t i = 0; i < span.count; ++i)
        Store32(span.dst + i * 4, std::rotl(Load32(span.src + i * 4), RotateLeft));
}

// Alpha8 to ARGB32: the alpha byte becomes the word's lowest byte, the colour bytes 0.
void Alpha8ToARGB32Kernel(const PixelSpan& span)
{
    for (uint64_t i = 0; i < span.count; ++i)
        Store32(span.dst + i * 4, span.src[i]);
}

// ARGB32 and BGRA32 are each other's bytes in reverse order, so the same swap serves both
// directions.
void SwapWordsKernel(const PixelSpan& span)
{
    for (uint64_t i = 0; i < span.count; ++i)
        Store32(span.dst + i * 4, __builtin_bswap32(Load32(span.src + i * 4)));
}

// Four pixels (three words) per step, the rest one at a time.
void RGB24ToARGB32Kernel(const PixelSpan& span)
{
    const uint8_t* s = span.src;
    uint8_t* d = span.dst;
    uint64_t n = span.count;
    // The three loads cover exactly the 12 bytes of four pixels, so nothing past the row is read.
    // Each step writes 16 bytes for 12 read, so dst must not overlap src: the output would overrun
    // pixels still to be read.
    for (; n >= 4; n -= 4, s += 12, d += 16)
    {
        const uint32_t w0 = Load32(s), w1 = Load32(s + 4), w2 = Load32(s + 8);
        // Little-endian words: w0 = r0 g0 b0 r1, w1 = g1 b1 r2 g2, w2 = b2 r3 g3 b3.
        Store32(d, 0xFFu | (w0 << 8));
        // Pixel 1 straddles two words. Its red is the top byte of w0, moved down to byte 1, while
        // g1 and b1 are the low half of w1, moved up to bytes 2 and 3.
        Store32(d + 4, 0xFFu | ((w0 >> 24) << 8) | (w1 << 16));
        // Pixel 2 takes r2 and g2 from the upper half of w1 and b2 from the lowest byte of w2.
        Store32(d + 8, 0xFFu | ((w1 >> 16) << 8) | (w2 << 24));
        Store32(d + 12, 0xFFu | (w2 & 0xFFFFFF00u));
    }
    // Handles the last 0 to 3 pixels; a four-byte load on the final pixel would read one byte
    // beyond the row.
    for (; n > 0; --n, s += 3, d += 4)
    {
        d[0] = 255;
        d[1] = s[0];
        d[2] = s[1];
        d[3] = s[2];
    }
}

// The row and column order of the integer table. It has to agree with IntegerIndex, since the
// table is filled through that function but searched through this list. Slot 0 is a filler whose
// row and column stay empty.
const TextureFormat kIntegerFormats[] = {(TF)-1, TF::ARGB32, TF::Luminance8, TF::Alpha8, TF::RGB565, TF::RGB24, TF::ARGB1555, TF::ARGB4444, TF::BGR24, TF::ABGR32, TF::RGBA4444, TF::BGRA32, TF::RGBA32, TF::R8, TF::RG16};
constexpr int kIntegerFormatCount = 15;

// Usable at compile time and in the table constructor. A format it does not know maps to slot 0,
// so registering one would land in the filler row or column, not at an entry of its own.
constexpr int IntegerIndex(TF f)
{
    switch (f)
    {
    case TF::ARGB32: return 1;
    case TF::Luminance8: return 2;
    case TF::Alpha8: return 3;
    case TF::RGB565: return 4;
    case TF::RGB24: return 5;
    case TF::ARGB1555: return 6;
    case TF::ARGB4444: return 7;
    case TF::BGR24: return 8;
    case TF::ABGR32: return 9;
    case TF::RGBA4444: return 10;
    case TF::BGRA32: return 11;
    case TF::RGBA32: return 12;
    case TF::R8: return 13;
    case TF::RG16: return 14;
    default: return 0;
    }
}

// Pairs that are not added stay null, which makes MakePixelConverter take the route through
// ARGB32. That route needs each listed format to have an entry both from and to ARGB32, so keep
// those two when adding a format.
struct IntegerTable
{
    PixelKernel entries[kIntegerFormatCount][kIntegerFormatCount] = {};

    // Taking the kernel's address instantiates it, so both the decoder of S and the encoder of D
    // have to exist.
    template<TF S, TF D>
    void Add() { entries[IntegerIndex(S)][IntegerIndex(D)] = &IntegerKernel<S, D>; }

    IntegerTable()
    {
        Add<TF::ARGB32, TF::Luminance8>();
        Add<TF::ARGB32, TF::Alpha8>();
        Add<TF::ARGB32, TF::RGB565>();
        Add<TF::ARGB32, TF::RGB24>();
        Add<TF::ARGB32, TF::ARGB1555>();
        Add<TF::ARGB32, TF::ARGB4444>();
        Add<TF::ARGB32, TF::BGR24>();
        Add<TF::ARGB32, TF::ABGR32>();
        Add<TF::ARGB32, TF::RGBA4444>();
        // A R G B rotated left by 24 bits (right by 8) gives R G B A: textures uploaded to a
        // device without ARGB32 take this path.
        entries[IntegerIndex(TF::ARGB32)][IntegerIndex(TF::RGBA32)] = &RotateWordsKernel<24>;
        Add<TF::ARGB32, TF::R8>();
        Add<TF::ARGB32, TF::RG16>();
        entries[IntegerIndex(TF::ARGB32)][IntegerIndex(TF::BGRA32)] = &SwapWordsKernel;
        Add<TF::Luminance8, TF::ARGB32>();
        Add<TF::Luminance8, TF::RGB565>();
        Add<TF::Luminance8, TF::RGB24>();
        Add<TF::Luminance8, TF::ARGB4444>();
        entries[IntegerIndex(TF::Alpha8)][IntegerIndex(TF::ARGB32)] = &Alpha8ToARGB32Kernel;
        Add<TF::RGB565, TF::ARGB32>();
        Add<TF::RGB565, TF::Luminance8>();
        Add<TF::RGB565, TF::RGB24>();
        Add<TF::RGB565, TF::ARGB4444>();
        Add<TF::RGB565, TF::BGR24>();
        entries[IntegerIndex(TF::RGB24)][IntegerIndex(TF::ARGB32)] = &RGB24ToARGB32Kernel;
        Add<TF::RGB24, TF::Luminance8>();
        Add<TF::RGB24, TF::RGB565>();
        Add<TF::RGB24, TF::ARGB4444>();
        Add<TF::ARGB1555, TF::ARGB32>();
        Add<TF::ARGB1555, TF::RGBA32>();
        Add<TF::ARGB4444, TF::ARGB32>();
        Add<TF::ARGB4444, TF::Luminance8>();
        Add<TF::ARGB4444, TF::RGB565>();
        Add<TF::ARGB4444, TF::RGB24>();
        Add<TF::ARGB4444, TF::ABGR32>();
        Add<TF::BGR24, TF::ARGB32>();
        Add<TF::ABGR32, TF::ARGB32>();
        Add<TF::RGBA4444, TF::ARGB32>();
        Add<TF::RGBA4444, TF::ABGR32>();
        entries[IntegerIndex(TF::BGRA32)][IntegerIndex(TF::ARGB32)] = &SwapWordsKernel;
        // B G R A read as a word rotated left by 8 bits gives A B G R.
        entries[IntegerIndex(TF::BGRA32)][IntegerIndex(TF::ABGR32)] = &RotateWordsKernel<8>;
        // R G B A rotated left by 8 bits gives A R G B.
        entries[IntegerIndex(TF::RGBA32)][IntegerIndex(TF::ARGB32)] = &RotateWordsKernel<8>;
        Add<TF::RGBA32, TF::ARGB1555>();
        Add<TF::RGBA32, TF::ABGR32>();
        Add<TF::R8, TF::ARGB32>();
        Add<TF::RG16, TF::ARGB32>();
    }
};

// Converters keep pointers to entries of this table, not copies of them, so it has to outlive them
// and stay unchanged once built.
const IntegerTable kIntegerTable;

// ---------------------------------------------------------------------------------------------
// Float formats: every pixel passes through four 32-bit floats R, G, B, A; a channel the source
// lacks reads 1.

struct Rgbaf
{
    // In R, G, B, A order, alpha last, unlike Argb8 where it comes first.
    float c[4];
};

template<TF F> constexpr uint32_t kFloatBytes = 0;
template<> constexpr uint32_t kFloatBytes<TF::RFloat> = 4;
template<> constexpr uint32_t kFloatBytes<TF::RGFloat> = 8;
template<> constexpr uint32_t kFloatBytes<TF::RGBFloat> = 12;
template<> constexpr uint32_t kFloatBytes<TF::RGBAFloat> = 16;
template<> constexpr uint32_t kFloatBytes<TF::ARGBFloat> = 16;
template<> constexpr uint32_t kFloatBytes<TF::RHalf> = 2;
template<> constexpr uint32_t kFloatBytes<TF::RGHalf> = 4;
template<> constexpr uint32_t kFloatBytes<TF::RGBAHalf> = 8;
template<> constexpr uint32_t kFloatBytes<TF::RGB9e5> = 4;


template<TF F> Rgbaf DecodeFloat(const uint8_t* p);
template<> Rgbaf DecodeFloat<TF::RFloat>(const uint8_t* p) { return {{LoadF(p, 0), 1, 1, 1}}; }
template<> Rgbaf DecodeFloat<TF::RGFloat>(const uint8_t* p) { return {{LoadF(p, 0), LoadF(p, 1), 1, 1}}; }
template<> Rgbaf DecodeFloat<TF::RGBFloat>(const uint8_t* p) { return {{LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), 1}}; }
template<> Rgbaf DecodeFloat<TF::RGBAFloat>(const uint8_t* p) { return {{LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), LoadF(p, 3)}}; }
// ARGBFloat stores alpha first, so colour is read from floats 1 to 3 and alpha from float 0.
template<> Rgbaf DecodeFloat<TF::ARGBFloat>(const uint8_t* p) { return {{LoadF(p, 1), LoadF(p, 2), LoadF(p, 3), LoadF(p, 0)}}; }
template<> Rgbaf DecodeFloat<TF::RHalf>(const uint8_t* p) { return {{LoadH(p, 0), 1, 1, 1}}; }
template<> Rgbaf DecodeFloat<TF::RGHalf>(const uint8_t* p) { return {{LoadH(p, 0), LoadH(p, 1), 1, 1}}; }
template<> Rgbaf DecodeFloat<TF::RGBAHalf>(const uint8_t* p) { return {{LoadH(p, 0), LoadH(p, 1), LoadH(p, 2), LoadH(p, 3)}}; }
template<> Rgbaf DecodeFloat<TF::RGB9e5>(const uint8_t* p)
{
    const ColorRGBAf c = DecodeRGB9e5(Load32(p));
    return {{c.r, c.g, c.b, c.a}};
}

template<TF F> void EncodeFloat(uint8_t* p, const Rgbaf& v);
template<> void EncodeFloat<TF::RFloat>(uint8_t* p, const Rgbaf& v) { StoreF(p, 0, v.c[0]); }
template<> void EncodeFloat<TF::RGFloat>(uint8_t* p, const Rgbaf& v) { StoreF(p, 0, v.c[0]); StoreF(p, 1, v.c[1]); }
template<> void EncodeFloat<TF::RGBFloat>(uint8_t* p, const Rgbaf& v) { for (int i = 0; i < 3; ++i) StoreF(p, i, v.c[i]); }
template<> void EncodeFloat<TF::RGBAFloat>(uint8_t* p, const Rgbaf& v) { for (int i = 0; i < 4; ++i) StoreF(p, i, v.c[i]); }
template<> void EncodeFloat<TF::ARGBFloat>(uint8_t* p, const Rgbaf& v) { StoreF(p, 0, v.c[3]); for (int i = 0; i < 3; ++i) StoreF(p, i + 1, v.c[i]); }
template<> void EncodeFloat<TF::RHalf>(uint8_t* p, const Rgbaf& v) { StoreH(p, 0, v.c[0]); }
template<> void EncodeFloat<TF::RGHalf>(uint8_t* p, const Rgbaf& v) { StoreH(p, 0, v.c[0]); StoreH(p, 1, v.c[1]); }
template<> void EncodeFloat<TF::RGBAHalf>(uint8_t* p, const Rgbaf& v) { for (int i = 0; i < 4; ++i) StoreH(p, i, v.c[i]); }
// Alpha is not passed on: the format has no room for it, so it is lost on this conversion.
template<> void EncodeFloat<TF::RGB9e5>(uint8_t* p, const Rgbaf& v) { Store32(p, EncodeRGB9e5(v.c[0], v.c[1], v.c[2])); }

template<TF S, TF D>
void FloatKernel(const PixelSpan& span)
{
    const uint8_t* s = span.src;
    uint8_t* d = span.dst;
    for (uint64_t i = 0; i < span.count; ++i, s += kFloatBytes<S>, d += kFloatBytes<D>)
        EncodeFloat<D>(d, DecodeFloat<S>(s));
}

// ARGB32 source bytes are alpha, red, green, blue, so alpha moves from index 0 to the end of the
// float pixel.
template<TF D>
void FromARGB32Kernel(const PixelSpan& span)
{
    const float kInv255 = 1.0f / 255.0f;
    for (uint64_t i = 0; i < span.count; ++i)
    {
        const uint8_t* s = span.src + i * 4;
        Rgbaf v;
        // Dividing by 255 and multiplying by its rounded reciprocal can differ in the last bit of
        // the float. The two branches are therefore not interchangeable where results must stay
        // bit-identical.
        if constexpr (D == TF::RGB9e5)
            v = {{s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f, s[0] / 255.0f}};
        else
            v = {{s[1] * kInv255, s[2] * kInv255, s[3] * kInv255, s[0] * kInv255}};
        EncodeFloat<D>(span.dst + i * kFloatBytes<D>, v);
    }
}

// Which of R, G, B, A the format stores (the rest become 255 in ARGB32).
template<TF F> constexpr bool kHas[4] = {true, true, true, true};
template<> constexpr bool kHas<TF::RFloat>[4] = {true, false, false, false};
template<> constexpr bool kHas<TF::RHalf>[4] = {true, false, false, false};
template<> constexpr bool kHas<TF::RGFloat>[4] = {true, true, false, false};
template<> constexpr bool kHas<TF::RGHalf>[4] = {true, true, false, false};
template<> constexpr bool kHas<TF::RGBFloat>[4] = {true, true, true, false};

// The comparison is written in the negated form because NaN fails every comparison, so NaN ends up
// in the 0 branch instead of reaching the integer cast.
inline uint8_t FloatToByte(float x)
{
    if (!(x >= 0.0f))
        return 0; // negative or NaN
    // Clamping first keeps the result within a byte, and adding 0.5 rounds to nearest: 0.5 gives
    // 127.5 + 0.5 = 128, and 2.0 gives 255.
    return (uint8_t)(int)(std::min(x, 1.0f) * 255.0f + 0.5f);
}

template<TF S>
void ToARGB32Kernel(const PixelSpan& span)
{
    for (uint64_t i = 0; i < span.count; ++i)
    {
        const Rgbaf v = DecodeFloat<S>(span.src + i * kFloatBytes<S>);
        uint8_t* d = span.dst + i * 4;
        d[0] = kHas<S>[3] ? FloatToByte(v.c[3]) : 255;
        d[1] = kHas<S>[0] ? FloatToByte(v.c[0]) : 255;
        d[2] = kHas<S>[1] ? FloatToByte(v.c[1]) : 255;
        d[3] = kHas<S>[2] ? FloatToByte(v.c[2]) : 255;
    }
}

// RFloat to ARGB32 four pixels at a time: clamp to [0, 1] (NaN to 0), scale, round.
void RFloatToARGB32Group(const PixelSpan& span)
{
    const uint64_t groups = span.count / 4;
    for (uint64_t g = 0; g < groups; ++g)
    {
        float x[4];
        memcpy(x, span.src + g * 16, 16);
        uint8_t* d = span.dst + g * 16;
        for (int k = 0; k < 4; ++k)
        {
            const float c = x[k] >= 0.0f ? std::min(x[k], 1.0f) : 0.0f;
            d[k * 4 + 0] = 255;
            d[k * 4 + 1] = (uint8_t)(int)(c * 255.0f + 0.5f);
            d[k * 4 + 2] = 255;
            d[k * 4 + 3] = 255;
        }
    }
}

// The order of the rows and columns of the float tables. AddConversions and AddRow repeat it, and
// the constructor uses the positions 0, 3 and 8 directly, so a change of order has to be made in
// all of them.
const TextureFormat kFloatFormats[] = {TF::RFloat, TF::RGFloat, TF::RGBFloat, TF::RGBAFloat, TF::ARGBFloat, TF::RHalf, TF::RGHalf, TF::RGBAHalf, TF::RGB9e5};
constexpr int kFloatFormatCount = 9;

struct FloatTables
{
    PixelKernel pairs[kFloatFormatCount][kFloatFormatCount] = {};
    PixelKernel fromARGB32[kFloatFormatCount] = {};
    GroupedKernel toARGB32[kFloatFormatCount] = {};

    // Fills one row from left to right, one column per format in Ds; the comma fold guarantees
    // that order. The pair of a format with itself stays null.
    template<TF S, TF... Ds>
    void AddRow(int row)
    {
        int column = 0;
        ((pairs[row][column++] = (S == Ds ? nullptr : &FloatKernel<S, Ds>)), ...);
    }

    template<int I>
    void AddConversions()
    {
        constexpr TF F = (TF[]){TF::RFloat, TF::RGFloat, TF::RGBFloat, TF::RGBAFloat, TF::ARGBFloat, TF::RHalf, TF::RGHalf, TF::RGBAHalf, TF::RGB9e5}[I];
        fromARGB32[I] = &FromARGB32Kernel<F>;
        toARGB32[I] = {&ToARGB32Kernel<F>, nullptr, 0};
        if constexpr (I < 8)
            AddRow<F, TF::RFloat, TF::RGFloat, TF::RGBFloat, TF::RGBAFloat, TF::ARGBFloat, TF::RHalf, TF::RGHalf, TF::RGBAHalf>(I);
    }

    // AddConversions runs once for each index from 0 to 8. RGB9e5 gets no row from it, and the
    // explicit entries pair it with RGBAFloat alone, so RHalf to RGB9e5, for example, goes through
    // RGBAFloat.
    FloatTables()
    {
        [this]<int... I>(std::integer_sequence<int, I...>) { (AddConversions<I>(), ...); }(std::make_integer_sequence<int, kFloatFormatCount>());
        // Replaces the plain entry that AddConversions has just stored for RFloat, so it must stay
        // after that call.
        toARGB32[0] = {&ToARGB32Kernel<TF::RFloat>, &RFloatToARGB32Group, 4};
        pairs[3][8] = &FloatKernel<TF::RGBAFloat, TF::RGB9e5>;
        pairs[8][3] = &FloatKernel<TF::RGB9e5, TF::RGBAFloat>;
    }
};

const FloatTables kFloatTables;

int FloatIndex(TF f)
{
    for (int i = 0; i < kFloatFormatCount; ++i)
        if (kFloatFormats[i] == f)
            return i;
    return -1;
}

// Zeroing the converter leaves scratch null and capacity 0, so freeing it without a run does
// nothing. An empty choice is passed on as a null kernel, which IsConverterComplete detects.
PixelConverter OneStep(KernelChoice k)
{
    PixelConverter c = {};
    c.invoke1 = k.invoke;
    c.kernel1 = k.kernel;
    return c;
}

// Only records the two kernels; the scratch row is allocated on the first run, when the row length
// is known. intermediateBytes must be the pixel size of the format that first writes and second
// reads.
PixelConverter TwoSteps(KernelChoice first, KernelChoice second, uint32_t intermediateBytes)
{
    PixelConverter c = {};
    c.twoStep = true;
    c.invoke1 = first.invoke;
    c.kernel1 = first.kernel;
    c.invoke2 = second.invoke;
    c.kernel2 = second.kernel;
    c.intermediateBytes = intermediateBytes;
    return c;
}

KernelChoice IntegerPair(TF src, TF dst)
{
    return FindPairKernel(src, kIntegerFormats, kIntegerFormatCount, dst, kIntegerFormats, kIntegerFormatCount, &kIntegerTable.entries[0][0]);
}

KernelChoice FromARGB32(TF dst)
{
    const int i = FloatIndex(dst);
    return i < 0 ? KernelChoice{nullptr, nullptr} : KernelChoice{&InvokePlainKernel, &kFloatTables.fromARGB32[i]};
}

// These entries are GroupedKernels, so they must be paired with the grouped invoker; the plain one
// would misread the structure as a single function pointer.
KernelChoice ToARGB32(TF src)
{
    const int i = FloatIndex(src);
    return i < 0 ? KernelChoice{nullptr, nullptr} : KernelChoice{&InvokeGroupedKernel, &kFloatTables.toARGB32[i]};
}
}

void InvokePlainKernel(const void* kernel, const PixelSpan& span)
{
    (*static_cast<const PixelKernel*>(kernel))(span);
}

// Runs the fast form on whole groups and perPixel on the rest. With groups of 4, a row of 10
// pixels gives 8 to the group kernel and 2 to perPixel. The remainder is located through srcBytes
// and dstBytes, so the span must carry the true pixel sizes.
void InvokeGroupedKernel(const void* kernel, const PixelSpan& span)
{
    const GroupedKernel& k = *static_cast<const GroupedKernel*>(kernel);
    const uint64_t groups = k.groupSize == 0 ? 0 : span.count / k.groupSize;
    // A group size of 0 means there is no group form. A row with a single whole group, such as 7
    // pixels in groups of 4, also goes entirely through perPixel.
    if (groups <= 1)
    {
        k.perPixel(span);
        return;
    }
    // The group kernel receives the full count and must itself ignore the incomplete group at the
    // end.
    k.group(span);
    const uint64_t done = groups * k.groupSize;
    PixelSpan rest = span;
    rest.dst += span.dstBytes * done;
    rest.src += span.srcBytes * done;
    rest.count -= done;
    k.perPixel(rest);
}

bool IsFloatBlitFormat(TextureFormat format)
{
    // RGB9e5 is tested by name as a packed format that is neither plain half nor plain 32-bit
    // float, yet is converted through floats.
    return IsHalfTextureFormat(format) || IsFloat32TextureFormat(format) || format == TF::RGB9e5;
}

// A format missing from its list and a null table entry both give an empty choice. The returned
// kernel points at the table slot, so the table must live as long as the choice.
KernelChoice FindPairKernel(TextureFormat src, const TextureFormat* list1, int count1, TextureFormat dst, const TextureFormat* list2, int count2, const PixelKernel* table)
{
    const int row = (int)(std::find(list1, list1 + count1, src) - list1);
    const int column = (int)(std::find(list2, list2 + count2, dst) - list2);
    // The bounds are tested before the table is indexed. Rows are stored one after another, count2
    // entries each: RGB565 to RGB24 in the integer table is 4 * 15 + 5 = 65.
    if (row == count1 || column == count2 || table[row * count2 + column] == nullptr)
        return {nullptr, nullptr};
    return {&InvokePlainKernel, &table[row * count2 + column]};
}

// Among the listed formats only ARGB32 to itself stays incomplete, as no kernel copies ARGB32
// unchanged. Another format paired with itself, such as RGB565, makes the round trip through
// ARGB32.
PixelConverter MakePixelConverter(TextureFormat src, TextureFormat dst)
{
    const KernelChoice direct = IntegerPair(src, dst);
    if (direct.kernel != nullptr)
        return OneStep(direct);
    return TwoSteps(IntegerPair(src, TF::ARGB32), IntegerPair(TF::ARGB32, dst), 4);
}

// RGBAFloat is the intermediate, at 16 bytes a pixel. RGBAFloat to itself has no kernel and comes
// back incomplete; RFloat to itself takes two steps.
PixelConverter MakeFloatToFloatConverter(TextureFormat src, TextureFormat dst)
{
    const KernelChoice direct = FindPairKernel(src, kFloatFormats, kFloatFormatCount, dst, kFloatFormats, kFloatFormatCount, &kFloatTables.pairs[0][0]);
    if (direct.kernel != nullptr)
        return OneStep(direct);
    return TwoSteps(FindPairKernel(src, kFloatFormats, kFloatFormatCount, TF::RGBAFloat, kFloatFormats, kFloatFormatCount, &kFloatTables.pairs[0][0]),
                    FindPairKernel(TF::RGBAFloat, kFloatFormats, kFloatFormatCount, dst, kFloatFormats, kFloatFormatCount, &kFloatTables.pairs[0][0]), 16);
}

PixelConverter MakeIntegerToFloatConverter(TextureFormat src, TextureFormat dst)
{
    if (src == TF::ARGB32)
        return OneStep(FromARGB32(dst));
    return TwoSteps(IntegerPair(src, TF::ARGB32), FromARGB32(dst), 4);
}

// Every result passes through ARGB32, so values are clamped to [0, 1] and cut to 8 bits before the
// second step, whatever the target format.
PixelConverter MakeFloatToIntegerConverter(TextureFormat src, TextureFormat dst)
{
    if (dst == TF::ARGB32)
        return OneStep(ToARGB32(src));
    return TwoSteps(ToARGB32(src), IntegerPair(TF::ARGB32, dst), 4);
}

PixelConverter MakeAnyPixelConverter(TextureFormat src, TextureFormat dst)
{
    const bool srcFloat = IsFloatBlitFormat(src);
    const bool dstFloat = IsFloatBlitFormat(dst);
    if (srcFloat && dstFloat)
        return MakeFloatToFloatConverter(src, dst);
    if (srcFloat)
        return MakeFloatToIntegerConverter(src, dst);
    if (dstFloat)
        return MakeIntegerToFloatConverter(src, dst);
    return MakePixelConverter(src, dst);
}

// To be checked before a converter is run, since RunPixelConverter calls its kernels without
// testing them for null.
bool IsConverterComplete(const PixelConverter& converter)
{
    return converter.kernel1 != nullptr && (!converter.twoStep || converter.kernel2 != nullptr);
}

// Converts one row. The two-step form writes to the converter's own scratch row, so two threads
// must not run the same converter at once, and a copy made after a run shares the buffer with the
// original.
void RunPixelConverter(PixelConverter& converter, const PixelSpan& span)
{
    if (!converter.twoStep)
    {
        converter.invoke1(converter.kernel1, span);
        return;
    }
    // Capacity counts pixels and only grows, so rows of equal or smaller length reuse the buffer.
    // The old contents are not kept, because each run rewrites the pixels it reads.
    if (converter.capacity < span.count)
    {
        delete[] converter.scratch;
        // One pixel more than the row holds is allocated, and the last one is zeroed below: 100
        // pixels of 4 bytes take 404 bytes, with bytes 400 to 403 zero.
        const size_t bytes = (size_t)(span.count + 1) * converter.intermediateBytes;
        converter.scratch = new (std::nothrow) uint8_t[bytes];
        if (converter.scratch == nullptr)
        {
            // With scratch null and capacity 0 the next non-empty row tries the allocation again;
            // this row's destination is left unwritten.
            converter.capacity = 0;
            return;
        }
        memset(converter.scratch + bytes - converter.intermediateBytes, 0, converter.intermediateBytes);
        converter.capacity = (uint32_t)span.count;
    }
    PixelSpan first = span;
    first.dst = converter.scratch;
    // The first step's target size must be the intermediate one, because the grouped invoker uses
    // it to find the remaining pixels. The largest intermediate pixel is 16 bytes, so the narrow
    // type is wide enough.
    first.dstBytes = (uint8_t)converter.intermediateBytes;
    converter.invoke1(converter.kernel1, first);
    PixelSpan second = span;
    second.src = converter.scratch;
    second.srcBytes = (uint8_t)converter.intermediateBytes;
    converter.invoke2(converter.kernel2, second);
}

// Resets the scratch fields, so a second call does nothing and the converter can be run again,
// allocating a new row.
void FreePixelConverter(PixelConverter& converter)
{
    delete[] converter.scratch;
    converter.scratch = nullptr;
    converter.capacity = 0;
}

// The converter must have been made for exactly these two formats, as the span takes its pixel
// sizes from the images. Only the overlapping top-left region is written; the rest of a larger dst
// keeps its pixels.
void ConvertImageRows(const ImageRef& dst, const ImageRef& src, PixelConverter& converter)
{
    const int rows = std::min(src.height, dst.height);
    PixelSpan span = {};
    span.count = (uint64_t)std::min(src.width, dst.width);
    span.srcBytes = (uint8_t)GetTextureFormatBlockBytes((TF)src.format);
    span.dstBytes = (uint8_t)GetTextureFormatBlockBytes((TF)dst.format);
    span.srcCount = (uint32_t)src.width;
    for (int y = 0; y < rows; ++y)
    {
        span.src = src.GetRowPtr(y);
        span.dst = dst.GetRowPtr(y);
        RunPixelConverter(converter, span);
    }
}

const LuminanceEntry* GetLuminanceTable()
{
    // A function-local static is built once, even when several threads make the first call
    // together.
    static const struct Table
    {
        LuminanceEntry entries[256];
        Table()
        {
            // Each product is truncated separately, so the three parts of a grey can add up to
            // less than the grey itself: 100 gives 29 + 58 + 11 = 98.
            for (int i = 0; i < 256; ++i)
                entries[i] = {(uint8_t)(int)((float)i * 0.299f), (uint8_t)(int)((float)i * 0.587f), (uint8_t)(int)((float)i * 0.114f), 0};
        }
    } table;
    return table.entries;
}
