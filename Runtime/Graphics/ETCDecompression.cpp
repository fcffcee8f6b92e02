/*
 * Unpacks 4 x 4 ETC1, ETC2 and EAC blocks on the CPU and packs the texels into the pixel layout
 * the caller asked for. Each public entry point only chooses fetchers and decoders and passes them
 * to a block walker, which calls the decoder with one 64-bit half and the clipped part of the
 * block to write. A decoder first expands the whole block into a small local array, then copies
 * out the part that fits. In 16-byte formats two decoders write the same texels one after the
 * other, so some pairs depend on the first having set up what the second keeps.
 */
#include "Runtime/Graphics/ETCDecompression.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
    // Intensity modifiers of the individual and differential modes, by table and texel index
    // (index = most significant bit * 2 + least significant bit).
    const int kETCIntensityModifiers[8][4] = {
        {2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42},
        {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};

    // Paint-colour distances of the T and H modes.
    const int kETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

    // The row is the block's 4-bit table number and the column the texel's 3-bit index. Columns 0
    // to 3 lower the base value and columns 4 to 7 keep or raise it; each value is scaled by the
    // block's multiplier before use.
    const int kEACModifiers[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12},
        {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
        {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
        {-2, -6, -8, -10, 1, 5, 7, 9}, {-2, -5, -8, -10, 1, 4, 7, 9},
        {-2, -4, -8, -10, 1, 3, 7, 9}, {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9},
        {-4, -6, -8, -9, 3, 5, 7, 8}, {-3, -5, -7, -9, 2, 4, 6, 8}};

    // Both ends are inclusive: Bits(v, 63, 60) shifts by 60 and masks with 15. The widest field
    // read here has 8 bits; a 64-bit field would make the mask shift undefined.
    inline int Bits(uint64_t v, int high, int low)
    {
        return (int)((v >> low) & ((1ull << (high - low + 1)) - 1));
    }

    inline int Bit(uint64_t v, int bit) { return (int)((v >> bit) & 1); }

    // Reads a 3-bit two's complement number: 0 to 3 stay, 4 to 7 become -4 to -1, so 6 gives -2.
    inline int SignExtend3(int v) { return v >= 4 ? v - 8 : v; }

    // Needed because modifiers and distances are added after expansion and can leave the byte
    // range: 255 + 183 becomes 255, and 10 - 183 becomes 0.
    inline uint8_t ClampByte(int v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

    // The expanders repeat the top bits in the freed low bits, so 0 stays 0 and the largest input
    // reaches exactly 255: Expand5(31) is 248 | 7. A plain shift would stop at 248. The input must
    // already fit its bit count.
    inline int Expand4(int c) { return (c << 4) | c; }
    inline int Expand5(int c) { return (c << 3) | (c >> 2); }
    inline int Expand6(int c) { return (c << 2) | (c >> 4); }
    inline int Expand7(int c) { return (c << 1) | (c >> 6); }

    // Colours are clamped here, so callers may pass sums outside 0..255. Alpha is stored as given;
    // the callers pass 0 or 255.
    inline void SetTexel(uint8_t* texels, int x, int y, int r, int g, int b, int a)
    {
        uint8_t* t = texels + (y * 4 + x) * 4;
        t[0] = ClampByte(r);
        t[1] = ClampByte(g);
        t[2] = ClampByte(b);
        t[3] = (uint8_t)a;
    }

    // Texel indices are stored column-major: texel (x, y) is bit x * 4 + y of each half.
    inline int ETCTexelIndex(uint32_t indices, int x, int y)
    {
        const int i = x * 4 + y;
        // The upper half holds the high bit of each index and the lower half the low bit. Texel
        // (2, 1) has i = 9, so its index comes from bits 25 and 9.
        return (int)(((indices >> (16 + i)) & 1) << 1 | ((indices >> i) & 1));
    }

    // Four paint colours (T and H modes) selected by the texel index; with punch-through and the
    // opaque bit clear, index 2 is transparent black.
    void WritePaintColors(uint32_t indices, const int paint[4][3], bool transparentIndex2, uint8_t* texels)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int index = ETCTexelIndex(indices, x, y);
                if (transparentIndex2 && index == 2)
                    SetTexel(texels, x, y, 0, 0, 0, 0);
                else
                    SetTexel(texels, x, y, paint[index][0], paint[index][1], paint[index][2], 255);
            }
    }

    // Decodes an ETC1/ETC2 colour block into 16 RGBA texels (row-major). With punchThrough the
    // block is an RGB8A1 block: bit 33 is the opaque bit and the base colours are always read as
    // in the differential mode.
    void DecodeETC2ColorBlock(uint64_t v, bool punchThrough, uint8_t* texels)
    {
        // Holds the texel indices in every mode but planar, which uses these 32 bits for colour
        // fields instead.
        const uint32_t indices = (uint32_t)v;
        // Bit 33 has two meanings. In a plain block it selects the differential mode and the block
        // is opaque either way; in a punch-through block it is the opaque flag and the individual
        // mode cannot occur.
        const bool opaque = !punchThrough || Bit(v, 33);
        const bool differential = punchThrough || Bit(v, 33);
        // Set, the block is split into an upper and a lower half; clear, into a left and a right
        // half.
        const bool flip = Bit(v, 32);

        int base[2][3];
        if (!differential)
        {
            // Individual mode: two independent 4-bit colours with their channels interleaved,
            // first half then second half. A nibble of 10 expands to 170.
            base[0][0] = Expand4(Bits(v, 63, 60));
            base[1][0] = Expand4(Bits(v, 59, 56));
            base[0][1] = Expand4(Bits(v, 55, 52));
            base[1][1] = Expand4(Bits(v, 51, 48));
            base[0][2] = Expand4(Bits(v, 47, 44));
            base[1][2] = Expand4(Bits(v, 43, 40));
        }
        else
        {
            // The second colour is the 5-bit first one plus a signed 3-bit difference. A sum
            // outside 0..31 is no colour but the mark of another mode: r = 30 with difference 3
            // gives 33 and selects T mode. Red is tested first, then green, then blue, and that
            // order must stay, because a block may overflow in more than one channel.
            const int r = Bits(v, 63, 59), g = Bits(v, 55, 51), b = Bits(v, 47, 43);
            const int r2 = r + SignExtend3(Bits(v, 58, 56));
            const int g2 = g + SignExtend3(Bits(v, 50, 48));
            const int b2 = b + SignExtend3(Bits(v, 42, 40));

            if (r2 < 0 || r2 > 31)
            {
                // T mode.
                const int c1[3] = {Expand4(Bits(v, 60, 59) << 2 | Bits(v, 57, 56)), Expand4(Bits(v, 55, 52)), Expand4(Bits(v, 51, 48))};
                const int c2[3] = {Expand4(Bits(v, 47, 44)), Expand4(Bits(v, 43, 40)), Expand4(Bits(v, 39, 36))};
                // Bit 33 lies between the parts of this index and is skipped, as it is the mode or
                // opaque bit. Bits 35..34 = 2 with bit 32 = 1 give index 5, a distance of 32.
                const int d = kETCDistances[Bits(v, 35, 34) << 1 | Bit(v, 32)];
                // Index 0 is the first colour alone; indices 1 to 3 are the second colour raised,
                // unchanged and lowered by d.
                const int paint[4][3] = {
                    {c1[0], c1[1], c1[2]},
                    {c2[0] + d, c2[1] + d, c2[2] + d},
                    {c2[0], c2[1], c2[2]},
                    {c2[0] - d, c2[1] - d, c2[2] - d}};
                WritePaintColors(indices, paint, !opaque, texels);
                return;
            }
            if (g2 < 0 || g2 > 31)
            {
                // H mode.
                const int r1 = Bits(v, 62, 59), g1 = Bits(v, 58, 56) << 1 | Bit(v, 52), b1 = Bit(v, 51) << 3 | Bits(v, 49, 47);
                const int rr2 = Bits(v, 46, 43), gg2 = Bits(v, 42, 39), bb2 = Bits(v, 38, 35);
                // The lowest bit of the distance index is not stored. It follows from which colour
                // is larger when both are compared as 12-bit numbers, so swapping the two colours
                // changes the distance.
                const int order = (r1 << 8 | g1 << 4 | b1) >= (rr2 << 8 | gg2 << 4 | bb2) ? 1 : 0;
                // Bit 34 = 1, bit 32 = 0 and order 1 give index 5, a distance of 32.
                const int d = kETCDistances[Bit(v, 34) << 2 | Bit(v, 32) << 1 | order];
                const int c1[3] = {Expand4(r1), Expand4(g1), Expand4(b1)};
                const int c2[3] = {Expand4(rr2), Expand4(gg2), Expand4(bb2)};
                // Both colours are used raised and lowered by d. Index 2 is the raised second
                // colour, which a punch-through block without the opaque bit gives up for
                // transparency.
                const int paint[4][3] = {
                    {c1[0] + d, c1[1] + d, c1[2] + d},
                    {c1[0] - d, c1[1] - d, c1[2] - d},
                    {c2[0] + d, c2[1] + d, c2[2] + d},
                    {c2[0] - d, c2[1] - d, c2[2] - d}};
                WritePaintColors(indices, paint, !opaque, texels);
                return;
            }
            // Reached only when the red and green sums are both in range.
            if (b2 < 0 || b2 > 31)
            {
                // Planar mode: origin, horizontal and vertical colours; always opaque.
                const int o[3] = {
                    Expand6(Bits(v, 62, 57)),
                    Expand7(Bit(v, 56) << 6 | Bits(v, 54, 49)),
                    Expand6(Bit(v, 48) << 5 | Bits(v, 44, 43) << 3 | Bits(v, 41, 39))};
                // These fields run into the low 32 bits, so a planar block has no texel indices.
                // The red field steps over bit 33.
                const int h[3] = {Expand6(Bits(v, 38, 34) << 1 | Bit(v, 32)), Expand7(Bits(v, 31, 25)), Expand6(Bits(v, 24, 19))};
                const int vv[3] = {Expand6(Bits(v, 18, 13)), Expand7(Bits(v, 12, 6)), Expand6(Bits(v, 5, 0))};
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                    {
                        int c[3];
                        // Linear interpolation in quarters, with + 2 for rounding; h and vv are
                        // the colours at x = 4 and y = 4, just outside the block. With o = 0 and h
                        // = 255, x = 1, y = 0 gives 257 >> 2 = 64. The far corner can overshoot,
                        // so SetTexel's clamp matters here too.
                        for (int k = 0; k < 3; ++k)
                            c[k] = (x * (h[k] - o[k]) + y * (vv[k] - o[k]) + 4 * o[k] + 2) >> 2;
                        SetTexel(texels, x, y, c[0], c[1], c[2], 255);
                    }
                return;
            }
            // All three sums are within 0..31 here, so Expand5 gets valid input. The difference
            // was added at 5 bits, before expansion.
            base[0][0] = Expand5(r);
            base[0][1] = Expand5(g);
            base[0][2] = Expand5(b);
            base[1][0] = Expand5(r2);
            base[1][1] = Expand5(g2);
            base[1][2] = Expand5(b2);
        }

        // Each half of the block has its own 3-bit row of the modifier table.
        const int table[2] = {Bits(v, 39, 37), Bits(v, 36, 34)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int sub = flip ? (y >= 2) : (x >= 2);
                const int index = ETCTexelIndex(indices, x, y);
                // One modifier is added to all three channels, so it changes brightness: table 0
                // with index 3 gives -8.
                int modifier = kETCIntensityModifiers[table[sub]][index];
                // Without the opaque bit index 2 means transparent and index 0 the unmodified base
                // colour; indices 1 and 3 keep their modifiers.
                if (!opaque)
                {
                    if (index == 2)
                    {
                        SetTexel(texels, x, y, 0, 0, 0, 0);
                        continue;
                    }
                    if (index == 0)
                        modifier = 0;
                }
                SetTexel(texels, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
            }
    }

    // EAC: the 8-bit alpha formula for every EAC channel; values in row-major order.
    void DecodeEACBlock(uint64_t v, uint8_t* values)
    {
        // The top 16 bits are base (8), multiplier (4) and table row (4); the low 48 bits hold
        // sixteen 3-bit indices.
        const int base = Bits(v, 63, 56);
        const int multiplier = Bits(v, 55, 52);
        const int* modifiers = kEACModifiers[Bits(v, 51, 48)];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // Indices run down the columns from the top: texel (0, 0) is bits 47..45 and texel
                // (3, 3) bits 2..0. The result is stored by rows.
                const int index = (int)((v >> (45 - 3 * (4 * x + y))) & 7);
                // Base 128, multiplier 2, row 0 and index 7 give 128 + 14 * 2 = 156. With
                // multiplier 0 every texel equals the base.
                values[y * 4 + x] = ClampByte(base + modifiers[index] * multiplier);
            }
    }

    // Drops the low bits without rounding, red on top: (255, 128, 0) becomes 0xFC00.
    inline uint16_t PackRGB565(const uint8_t* t)
    {
        return (uint16_t)((t[0] >> 3) << 11 | (t[1] >> 2) << 5 | (t[2] >> 3));
    }

    // Alpha is the lowest nibble; the two-part RGBA4444 decoders rely on this same layout.
    inline uint16_t PackRGBA4444(const uint8_t* t)
    {
        return (uint16_t)((t[0] >> 4) << 12 | (t[1] >> 4) << 8 | (t[2] >> 4) << 4 | (t[3] >> 4));
    }

    // memcpy allows any alignment and avoids reading bytes through a uint16_t pointer.
    inline uint16_t LoadU16(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

    // Runs store(texel RGBA, destination texel) over the copied part of a block.
    template<class Store>
    inline void CopyTexels(const uint8_t* texels, uint8_t* dst, int dstRowBytes, int copyWidth, int copyHeight,
        int dstPixelBytes, Store store)
    {
        for (int y = 0; y < copyHeight; ++y)
        {
            // The row offset is widened before the multiplication so that large row strides do not
            // overflow int.
            uint8_t* row = dst + (ptrdiff_t)y * dstRowBytes;
            // Source rows are 4 texels apart even when copyWidth is smaller; clipping drops the
            // right and bottom texels.
            for (int x = 0; x < copyWidth; ++x)
                store(texels + (y * 4 + x) * 4, row + x * dstPixelBytes);
        }
    }

    // Like CopyTexels, but for one byte per texel, as DecodeEACBlock produces.
    template<class Store>
    inline void CopyValues(const uint8_t* values, uint8_t* dst, int dstRowBytes, int copyWidth, int copyHeight,
        int dstPixelBytes, Store store)
    {
        for (int y = 0; y < copyHeight; ++y)
        {
            uint8_t* row = dst + (ptrdiff_t)y * dstRowBytes;
            for (int x = 0; x < copyWidth; ++x)
                store(values[y * 4 + x], row + x * dstPixelBytes);
        }
    }

    // Block decoders, one per source part and destination packing.

    void DecodeNoBlock(uint64_t, uint8_t*, int, int, int, int, int, int) {}

    // The decoders share the BlockDecoder signature. The two unnamed ints carry the block size,
    // which is 4 x 4 for these formats and so is ignored.
    void ETCColorToRGB565(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, false, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) { StoreU16(d, PackRGB565(t)); });
    }

    void ETCColorToRGBA32(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, false, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) {
            d[0] = t[0];
            d[1] = t[1];
            d[2] = t[2];
            d[3] = 255;
        });
    }

    void ETCPunchThroughToRGBA4444(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, true, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) { StoreU16(d, PackRGBA4444(t)); });
    }

    // Copies all four bytes, so transparent texels arrive as (0, 0, 0, 0).
    void ETCPunchThroughToRGBA32(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, true, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) { std::memcpy(d, t, 4); });
    }

    // RGBA4444 from an RGBA8 block: the alpha part writes the whole texel, the colour part ORs
    // its nibbles in above it.
    void EACAlphaToRGBA4444(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t values[16];
        DecodeEACBlock(v, values);
        // Storing the whole 16-bit texel clears the colour nibbles as well as setting alpha.
        CopyValues(values, dst, rowBytes, cw, ch, bpp, [](uint8_t a, uint8_t* d) { StoreU16(d, (uint16_t)(a >> 4)); });
    }

    // Must run after EACAlphaToRGBA4444: it keeps the low nibble already in the destination and
    // replaces the rest.
    void ETCColorIntoRGBA4444(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, false, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) {
            const uint16_t color = (uint16_t)((t[0] >> 4) << 12 | (t[1] >> 4) << 8 | (t[2] >> 4) << 4);
            StoreU16(d, (uint16_t)((LoadU16(d) & 0x000F) | color));
        });
    }

    // Leaves byte 3 alone, where EACToByte<3> puts the alpha of the same texel.
    void ETCColorIntoRGB(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t texels[64];
        DecodeETC2ColorBlock(v, false, texels);
        CopyTexels(texels, dst, rowBytes, cw, ch, bpp, [](const uint8_t* t, uint8_t* d) {
            d[0] = t[0];
            d[1] = t[1];
            d[2] = t[2];
        });
    }

    // Writes one byte of each texel and leaves the others, so two parts can fill different
    // channels of one texel.
    template<int kByte>
    void EACToByte(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        uint8_t values[16];
        DecodeEACBlock(v, values);
        CopyValues(values, dst, rowBytes, cw, ch, bpp, [](uint8_t c, uint8_t* d) { d[kByte] = c; });
    }

    // The first channel of an EAC image into RGBA32 clears the texel to (0, 0, 0, 255) first.
    void EACToRedOfRGBA32(uint64_t v, uint8_t* dst, int rowBytes, int, int, int cw, int ch, int bpp)
    {
        // As it overwrites all four bytes, it has to come before the decoder that adds green.
        uint8_t values[16];
        DecodeEACBlock(v, values);
        CopyValues(values, dst, rowBytes, cw, ch, bpp, [](uint8_t c, uint8_t* d) {
            d[0] = c;
            d[1] = 0;
            d[2] = 0;
            d[3] = 255;
        });
    }

    // The single-byte destination (R8) has a walker of its own, with the rules of the image
    // code's: each block writes min(4, destination width - 4 bx) texels across and
    // min(4, destination height - 4 by) rows.
    void DecompressBlocksTo8Bit(BlockDecoder decode, uint8_t* dst, const uint8_t* src, int width, int height,
        int dstWidth, int dstHeight)
    {
        if (dst == nullptr || src == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
            return;
        // Rounds up, so a width of 5 takes 2 blocks.
        const int blocksX = (width + 3) / 4;
        const int blocksY = (height + 3) / 4;
        int index = 0;
        for (int by = 0; by < blocksY; ++by)
        {
            const int copyHeight = std::min(4, dstHeight - 4 * by);
            // The index advances for clipped blocks too; otherwise the blocks after a skipped one
            // would be read from the wrong place.
            for (int bx = 0; bx < blocksX; ++bx, ++index)
            {
                const int copyWidth = std::min(4, dstWidth - 4 * bx);
                if (copyWidth <= 0 || copyHeight <= 0)
                    continue;
                // With one byte per texel, dstWidth is also the row stride in bytes.
                decode(FetchBlock64(src, index), dst + (ptrdiff_t)(4 * by) * dstWidth + 4 * bx, dstWidth, 4, 4,
                    copyWidth, copyHeight, 1);
            }
        }
    }
}

// The uint16_t pointer gives DecodeBlockImage its texel type; dstWidth counts texels, not bytes.
void DecompressBlocksTo16Bit(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond,
    BlockDecoder decodeSecond, uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecodeBlockImage(fetchFirst, decodeFirst, fetchSecond, decodeSecond, reinterpret_cast<uint16_t*>(dst), src, width,
        height, dstWidth, dstHeight);
}

void DecompressBlocksTo32Bit(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond,
    BlockDecoder decodeSecond, uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecodeBlockImage(fetchFirst, decodeFirst, fetchSecond, decodeSecond, reinterpret_cast<uint32_t*>(dst), src, width,
        height, dstWidth, dstHeight);
}

// ETC1 data goes through the ETC2 decoder: the added modes use difference sums that valid ETC1
// blocks do not contain.
void DecompressETCToRGB565(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo16Bit(FetchBlock64, ETCColorToRGB565, FetchNoBlock, DecodeNoBlock, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressETCToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo32Bit(FetchBlock64, ETCColorToRGBA32, FetchNoBlock, DecodeNoBlock, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressETC2A1ToRGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo16Bit(FetchBlock64, ETCPunchThroughToRGBA4444, FetchNoBlock, DecodeNoBlock, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressETC2A1ToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo32Bit(FetchBlock64, ETCPunchThroughToRGBA32, FetchNoBlock, DecodeNoBlock, dst, src, width, height, dstWidth, dstHeight);
}

// The first 8 bytes of each block are alpha and the second 8 colour, which gives the order the two
// decoders need.
void DecompressETC2A8ToRGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo16Bit(FetchBlock128First, EACAlphaToRGBA4444, FetchBlock128Second, ETCColorIntoRGBA4444, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressETC2A8ToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo32Bit(FetchBlock128First, EACToByte<3>, FetchBlock128Second, ETCColorIntoRGB, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressEACRToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo32Bit(FetchBlock64, EACToRedOfRGBA32, FetchNoBlock, DecodeNoBlock, dst, src, width, height, dstWidth, dstHeight);
}

// A single 8-byte part and byte 0 of a one-byte texel, so no second decoder is needed.
void DecompressEACRToR8(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo8Bit(EACToByte<0>, dst, src, width, height, dstWidth, dstHeight);
}

void DecompressEACRGToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo32Bit(FetchBlock128First, EACToRedOfRGBA32, FetchBlock128Second, EACToByte<1>, dst, src, width, height, dstWidth, dstHeight);
}

// Each part fills its own byte, red then green, and together they cover the whole texel.
void DecompressEACRGToRG16(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressBlocksTo16Bit(FetchBlock128First, EACToByte<0>, FetchBlock128Second, EACToByte<1>, dst, src, width, height, dstWidth, dstHeight);
}
