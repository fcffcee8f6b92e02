// ETC1/ETC2/EAC block decoding: blocks built by hand from the bit layout of each mode, expected
// texels worked out from the mode's rules (base colours, modifier tables, paint colours, planar
// interpolation), the destination packings and the clipping of partial blocks.

#include "Runtime/Graphics/ETCDecompression.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Ints rather than bytes, so expected values can be computed with modifiers that go below 0 or
    // above 255 before they are clamped.
    struct EtcRGBA
    {
        int r, g, b, a;
    };

    // Nothing is masked, so a value wider than its field would spill into the field above. Bit 63
    // is the top bit of the first byte of the block.
    uint64_t EtcField(uint64_t value, int lowBit) { return value << lowBit; }

    // Texel (x, y) takes index bits x * 4 + y (LSB) and 16 + x * 4 + y (MSB).
    uint64_t EtcIndices(const std::function<int(int x, int y)>& indexOf)
    {
        uint64_t bits = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
            {
                const int index = indexOf(x, y);
                // Indices run down the columns. Index 2 at (1, 3) gives i = 7: bit 7 stays clear
                // and bit 23 is set.
                const int i = x * 4 + y;
                bits |= (uint64_t)(index & 1) << i;
                bits |= (uint64_t)((index >> 1) & 1) << (16 + i);
            }
        return bits;
    }

    // Finds values for the bits not used by T, H or planar data so that the differential reading
    // overflows the wanted channel (0 red, 1 green, 2 blue) and none before it.
    uint64_t EtcForceOverflow(uint64_t block, int channel, const std::vector<int>& freeBits)
    {
        // Tries each setting of the free bits, at most 2^6 = 64 here. The listed bits are
        // overwritten, so they must not include one that carries data of the mode under test.
        for (uint32_t combo = 0; combo < (1u << freeBits.size()); ++combo)
        {
            uint64_t v = block;
            for (size_t i = 0; i < freeBits.size(); ++i)
            {
                v &= ~(1ull << freeBits[i]);
                v |= (uint64_t)((combo >> i) & 1) << freeBits[i];
            }
            // Reads a channel the way differential mode does: a five-bit base plus a three-bit
            // two's complement delta, both named by their top bit. Delta bits 7 mean -1, and base
            // 31 with delta 1 gives 32, an overflow.
            auto sum = [&](int baseHigh, int deltaHigh) {
                const int base = (int)((v >> (baseHigh - 4)) & 31);
                int delta = (int)((v >> (deltaHigh - 2)) & 7);
                if (delta >= 4)
                    delta -= 8;
                return base + delta;
            };
            const int sums[3] = {sum(63, 58), sum(55, 50), sum(47, 42)};
            // The first channel to overflow, in the order red, green, blue, selects the mode.
            // Earlier channels must therefore stay within 0 to 31, while later ones don't matter
            // and aren't checked.
            bool ok = true;
            for (int c = 0; c < channel; ++c)
                ok = ok && sums[c] >= 0 && sums[c] <= 31;
            ok = ok && (sums[channel] < 0 || sums[channel] > 31);
            // Without this bit an ETC2 block is read as individual mode and the sums play no part.
            // In punch-through blocks the same bit is the opaque flag, so the test for those
            // clears it again.
            if (ok)
                return v | (1ull << 33);   // the differential bit
        }
        // Reached when the payload leaves no way to overflow, for example with a wrong list of
        // free bits.
        ADD_FAILURE() << "no overflow setting found";
        return block;
    }

    // Blocks are stored with the highest byte first, so bits 63-56 become byte 0. Several values
    // simply follow each other, as an alpha block and its colour block do.
    std::vector<uint8_t> EtcBytes(std::initializer_list<uint64_t> values)
    {
        std::vector<uint8_t> bytes;
        for (uint64_t v : values)
            for (int i = 7; i >= 0; --i)
                bytes.push_back((uint8_t)(v >> (8 * i)));
        return bytes;
    }

    // Works with each decoder that writes RGBA32, since they share one signature: destination,
    // source, image size, destination size. The 0xCD fill makes texels the decoder leaves out
    // stand out in the comparison.
    std::vector<uint8_t> EtcDecodeRGBA(void (*decode)(uint8_t*, const uint8_t*, int, int, int, int),
        const std::vector<uint8_t>& src, int width = 4, int height = 4)
    {
        std::vector<uint8_t> dst((size_t)width * height * 4, 0xCD);
        decode(dst.data(), src.data(), width, height, width, height);
        return dst;
    }

    // Expects exactly one 4x4 block with tightly packed rows, 64 bytes in all.
    void ExpectEtcTexels(const std::vector<uint8_t>& rgba, const std::function<EtcRGBA(int x, int y)>& expected)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint8_t* t = &rgba[(y * 4 + x) * 4];
                const EtcRGBA e = expected(x, y);
                EXPECT_EQ(t[0], e.r) << "x " << x << " y " << y;
                EXPECT_EQ(t[1], e.g) << "x " << x << " y " << y;
                EXPECT_EQ(t[2], e.b) << "x " << x << " y " << y;
                EXPECT_EQ(t[3], e.a) << "x " << x << " y " << y;
            }
    }

    int EtcClamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
}

TEST(ETCDecompression, IndividualModeUsesFourBitBasesPerSubBlockAndItsTable)
{
    // R1 A, R2 3, G1 5, G2 C, B1 1, B2 F; tables 0 and 7.
    const uint64_t colours = EtcField(0xA, 60) | EtcField(0x3, 56) | EtcField(0x5, 52) | EtcField(0xC, 48) |
        EtcField(0x1, 44) | EtcField(0xF, 40) | EtcField(0, 37) | EtcField(7, 34);
    // Each half of the block, whether split by columns or by rows, meets all four indices under
    // this pattern.
    auto indexOf = [](int x, int y) { return (x + 2 * y) % 4; };
    // Modifiers in index order: small plus, large plus, small minus, large minus.
    const int mods[2][4] = {{2, 8, -2, -8}, {47, 183, -47, -183}};
    // A four-bit base widens by repeating its nibble, the same as multiplying by 17: 0xA becomes
    // 0xAA.
    const int base[2][3] = {{0xAA, 0x55, 0x11}, {0x33, 0xCC, 0xFF}};

    for (int flip = 0; flip < 2; ++flip)
    {
        SCOPED_TRACE(flip);
        const uint64_t block = colours | EtcField(flip, 32) | EtcIndices(indexOf);
        const auto rgba = EtcDecodeRGBA(DecompressETCToRGBA32, EtcBytes({block}));
        ExpectEtcTexels(rgba, [&](int x, int y) {
            // Without flip the sub-blocks are the left and right halves, with flip the top and
            // bottom ones.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int m = mods[sub][indexOf(x, y)];
            // Clamping matters in the second sub-block: red 51 - 183 ends at 0 and blue 255 + 183
            // at 255.
            return EtcRGBA{EtcClamp(base[sub][0] + m), EtcClamp(base[sub][1] + m), EtcClamp(base[sub][2] + m), 255};
        });
    }
}

TEST(ETCDecompression, DifferentialModeAddsTheSignedDeltaToFiveBitBases)
{
    // R 20 with delta -1, G 10 with +3, B 5 with 0; tables 2 and 3; flip on.
    const uint64_t block = EtcField(20, 59) | EtcField(7, 56) | EtcField(10, 51) | EtcField(3, 48) | EtcField(5, 43) |
        EtcField(0, 40) | EtcField(2, 37) | EtcField(3, 34) | EtcField(1, 33) | EtcField(1, 32) |
        EtcIndices([](int x, int) { return x; });
    // Five bits widen by repeating the top three at the bottom: 20 becomes 20 * 8 + 20 / 4 = 165.
    // The delta is added before widening, so the second red is 20 - 1 = 19, which gives 152 + 4 =
    // 156.
    const auto rgba = EtcDecodeRGBA(DecompressETCToRGBA32, EtcBytes({block}));
    // Expanded bases: 20 -> 165, 10 -> 82, 5 -> 41; 19 -> 156, 13 -> 107, 5 -> 41.
    const int base[2][3] = {{165, 82, 41}, {156, 107, 41}};
    const int mods[2][4] = {{9, 29, -9, -29}, {13, 42, -13, -42}};
    ExpectEtcTexels(rgba, [&](int x, int y) {
        // The flip bit is set, so the bases change at row 2, and the column is the index.
        const int sub = y >= 2;
        const int m = mods[sub][x];
        return EtcRGBA{EtcClamp(base[sub][0] + m), EtcClamp(base[sub][1] + m), EtcClamp(base[sub][2] + m), 255};
    });
}

TEST(ETCDecompression, RedOverflowSelectsTModeWithItsPaintColours)
{
    // C1 (B, 2, 7) with its red split over bits 60-59 and 57-56; C2 (4, 8, C); distance index
    // 5 (bits 35-34 = 2, bit 32 = 1) -> 32.
    uint64_t block = EtcField(0x2, 59) | EtcField(0x3, 56) | EtcField(0x2, 52) | EtcField(0x7, 48) | EtcField(0x4, 44) |
        EtcField(0x8, 40) | EtcField(0xC, 36) | EtcField(2, 34) | EtcField(1, 32) |
        EtcIndices([](int x, int y) { return (x + y) % 4; });
    // Bits 63-61 and 58 carry no T data. The red parts already in place read as base 2 and delta
    // 3; setting bits 63-61 raises the base to 30, and 30 + 3 = 33 overflows.
    block = EtcForceOverflow(block, 0, {63, 62, 61, 58});
    // The distance moves only the second colour; the first is used as it is. With 68 - 32 = 36 and
    // 204 + 32 = 236 nothing leaves the byte range, so no clamp is needed.
    const int paint[4][3] = {{187, 34, 119}, {68 + 32, 136 + 32, 204 + 32}, {68, 136, 204}, {68 - 32, 136 - 32, 204 - 32}};
    ExpectEtcTexels(EtcDecodeRGBA(DecompressETCToRGBA32, EtcBytes({block})), [&](int x, int y) {
        const int* p = paint[(x + y) % 4];
        return EtcRGBA{p[0], p[1], p[2], 255};
    });
}

TEST(ETCDecompression, GreenOverflowSelectsHModeWhoseDistanceBitComesFromTheColourOrder)
{
    // C1 (9, 6, A): G1 split 58-56 / 52, B1 split 51 / 49-47. C2 (2, F, 1). Bits 34 = 1, 32 = 0.
    auto build = [](int r1, int g1, int b1, int r2, int g2, int b2) {
        // For G1 = 6 the split gives 3 in bits 58-56 and 0 in bit 52. For B1 = 10 it gives 1 in
        // bit 51 and 2 in bits 49-47.
        uint64_t block = EtcField(r1, 59) | EtcField(g1 >> 1, 56) | EtcField(g1 & 1, 52) | EtcField(b1 >> 3, 51) |
            EtcField(b1 & 7, 47) | EtcField(r2, 43) | EtcField(g2, 39) | EtcField(b2, 35) | EtcField(1, 34) |
            EtcIndices([](int x, int y) { return (3 * x + y) % 4; });
        // Red must stay in range here, or the block would be read as T mode. In the first case red
        // reads 9 + 3 = 12 with bit 63 clear, and setting bit 50 makes green 1 - 3 = -2, which
        // overflows downwards.
        return EtcForceOverflow(block, 1, {63, 55, 54, 53, 50});
    };
    // The block stores only the two upper bits of the distance index, here 1 and 0. The lowest is
    // 1 when the first colour, read as a 12-bit number, is not below the second: 0x96A against
    // 0x2F1 gives 4 + 1 = 5. Swapping the colours makes it 4.
    struct Case
    {
        int c1[3], c2[3], distance;
    } cases[] = {
        {{0x9, 0x6, 0xA}, {0x2, 0xF, 0x1}, 32},   // C1 >= C2: distance index 5
        {{0x2, 0xF, 0x1}, {0x9, 0x6, 0xA}, 23},   // C1 < C2: distance index 4
    };
    for (const Case& c : cases)
    {
        const uint64_t block = build(c.c1[0], c.c1[1], c.c1[2], c.c2[0], c.c2[1], c.c2[2]);
        const int d = c.distance;
        int e1[3], e2[3];
        for (int k = 0; k < 3; ++k)
        {
            e1[k] = c.c1[k] * 17;
            e2[k] = c.c2[k] * 17;
        }
        // Both colours move by the distance in this mode, each up and down. The results can leave
        // the byte range, as blue 17 - 32 does, so they are clamped when compared.
        const int paint[4][3] = {{e1[0] + d, e1[1] + d, e1[2] + d}, {e1[0] - d, e1[1] - d, e1[2] - d},
            {e2[0] + d, e2[1] + d, e2[2] + d}, {e2[0] - d, e2[1] - d, e2[2] - d}};
        ExpectEtcTexels(EtcDecodeRGBA(DecompressETCToRGBA32, EtcBytes({block})), [&](int x, int y) {
            const int* p = paint[(3 * x + y) % 4];
            return EtcRGBA{EtcClamp(p[0]), EtcClamp(p[1]), EtcClamp(p[2]), 255};
        });
    }
}

TEST(ETCDecompression, BlueOverflowSelectsPlanarModeInterpolatingThreeColours)
{
    // O (10, 100, 33), H (50, 20, 0), V (5, 127, 63); BO split 48 / 44-43 / 41-39, RH 38-34 / 32.
    const int o[3] = {10, 100, 33}, h[3] = {50, 20, 0}, v[3] = {5, 127, 63};
    // The pieces leave gaps for the bits that force the mode. O's blue, 33, splits into 1, 0 and
    // 1; H's red, 50, into 25 and 0.
    uint64_t block = EtcField(o[0], 57) | EtcField(o[1] >> 6, 56) | EtcField(o[1] & 63, 49) | EtcField(o[2] >> 5, 48) |
        EtcField((o[2] >> 3) & 3, 43) | EtcField(o[2] & 7, 39) | EtcField(h[0] >> 1, 34) | EtcField(h[0] & 1, 32) |
        EtcField(h[1], 25) | EtcField(h[2], 19) | EtcField(v[0], 13) | EtcField(v[1], 6) | EtcField(v[2], 0);
    // With bit 63 clear red would read 2 - 3 = -1 and select T mode. The search therefore has to
    // set it, which gives 18 - 3 = 15, before it can look for an overflow in blue.
    block = EtcForceOverflow(block, 2, {63, 55, 47, 46, 45, 42});
    // Six bits widen by repeating the top two, seven bits by repeating the top one: 100 becomes
    // 200 + 1 = 201.
    auto e6 = [](int c) { return (c << 2) | (c >> 4); };
    auto e7 = [](int c) { return (c << 1) | (c >> 6); };
    const int O[3] = {e6(o[0]), e7(o[1]), e6(o[2])}, H[3] = {e6(h[0]), e7(h[1]), e6(h[2])}, V[3] = {e6(v[0]), e7(v[1]), e6(v[2])};
    EXPECT_EQ(O[0], 40);
    EXPECT_EQ(O[1], 201);
    ExpectEtcTexels(EtcDecodeRGBA(DecompressETCToRGBA32, EtcBytes({block})), [&](int x, int y) {
        // O is the colour at (0, 0); H and V are the colours the plane would reach at x = 4 and y
        // = 4, just outside the block. The + 2 rounds the division by 4. Red at (1, 0) is (203 -
        // 40 + 160 + 2) >> 2 = 81.
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = EtcClamp((x * (H[k] - O[k]) + y * (V[k] - O[k]) + 4 * O[k] + 2) >> 2);
        return EtcRGBA{c[0], c[1], c[2], 255};
    });
}

TEST(ETCDecompression, PunchThroughTransparentIndexAndZeroModifierWhenOpaqueBitIsClear)
{
    // Differential colours without overflow: R 16 +0, G 8 +0, B 24 +0 -> (132, 66, 198); table 4.
    const uint64_t colours = EtcField(16, 59) | EtcField(8, 51) | EtcField(24, 43) | EtcField(4, 37) | EtcField(4, 34);
    // Index 2 has only its high bit set, so this fills bits 31-16 and leaves bits 15-0 clear.
    const uint64_t allTwo = EtcIndices([](int, int) { return 2; });

    // Opaque bit clear, every index 2: sixteen transparent black texels.
    auto clear = EtcDecodeRGBA(DecompressETC2A1ToRGBA32, EtcBytes({colours | allTwo}));
    // Transparent texels must have zero colour as well as zero alpha.
    ExpectEtcTexels(clear, [](int, int) { return EtcRGBA{0, 0, 0, 0}; });

    // Opaque bit set: index 2 is the ordinary -18 modifier.
    auto opaque = EtcDecodeRGBA(DecompressETC2A1ToRGBA32, EtcBytes({colours | allTwo | EtcField(1, 33)}));
    ExpectEtcTexels(opaque, [](int, int) { return EtcRGBA{114, 48, 180, 255}; });

    // Opaque bit clear with indices 0, 1, 3: modifiers 0, +60, -60.
    auto mixed = [](int x, int) { return x == 0 ? 0 : (x == 1 ? 1 : 3); };
    auto punched = EtcDecodeRGBA(DecompressETC2A1ToRGBA32, EtcBytes({colours | EtcIndices(mixed)}));
    ExpectEtcTexels(punched, [&](int x, int y) {
        // With the opaque bit clear the small modifier of the table becomes 0, so index 0 shows
        // the bare base colour. Entry 2 is only a filler, as mixed never returns 2.
        const int m[4] = {0, 60, 0, -60};
        const int mod = m[mixed(x, y)];
        // Blue alone needs the clamp: 198 + 60 = 258, while the lowest value is 66 - 60 = 6.
        return EtcRGBA{132 + mod, 66 + mod, EtcClamp(198 + mod), 255};
    });

    // RGBA4444 packing: transparent texels are 0x0000, others carry nibble alpha F.
    std::vector<uint8_t> packed(32, 0xCD);
    const auto src = EtcBytes({colours | EtcIndices([](int x, int) { return x == 0 ? 2 : 0; })});
    DecompressETC2A1ToRGBA4444(packed.data(), src.data(), 4, 4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            uint16_t v;
            // Copying avoids an unaligned read and takes the texel in the byte order of the host.
            std::memcpy(&v, &packed[(y * 4 + x) * 2], 2);
            // Red is in the top nibble and alpha in the lowest: 132, 66 and 198 are 0x84, 0x42 and
            // 0xC6, so an opaque texel is 0x84CF.
            EXPECT_EQ(v, x == 0 ? 0x0000 : ((132 >> 4) << 12 | (66 >> 4) << 8 | (198 >> 4) << 4 | 0xF)) << x << "," << y;
        }
}

TEST(ETCDecompression, PunchThroughTAndHModesMakeIndexTwoTransparent)
{
    // The colours of the T mode test above, with the distance bits left at zero.
    uint64_t block = EtcField(0x2, 59) | EtcField(0x3, 56) | EtcField(0x2, 52) | EtcField(0x7, 48) | EtcField(0x4, 44) |
        EtcField(0x8, 40) | EtcField(0xC, 36) | EtcIndices([](int x, int) { return x; });
    // The search sets bit 33, but punch-through blocks have no individual mode and test the sums
    // regardless of it. Clearing it keeps T mode and makes the block non-opaque.
    block = EtcForceOverflow(block, 0, {63, 62, 61, 58}) & ~(1ull << 33);   // opaque bit clear
    // T mode with distance index 0 (3): P0 C1, P1 C2 + 3, P2 transparent, P3 C2 - 3.
    const EtcRGBA paint[4] = {{187, 34, 119, 255}, {71, 139, 207, 255}, {0, 0, 0, 0}, {65, 133, 201, 255}};
    ExpectEtcTexels(EtcDecodeRGBA(DecompressETC2A1ToRGBA32, EtcBytes({block})), [&](int x, int) { return paint[x]; });
}

TEST(ETCDecompression, EACBlocksFollowTheEightBitFormula)
{
    // Multiplier 0: the base in every texel.
    const uint64_t flat = EtcField(128, 56) | EtcField(0, 52) | EtcField(5, 48) | 0x123456789ABull;
    // Base 100, multiplier 3, table 13 {-1,-2,-3,-10,0,1,2,9}; texel (x, y) index (x + 3y) % 8 at
    // bit 45 - 3 (4x + y).
    uint64_t varied = EtcField(100, 56) | EtcField(3, 52) | EtcField(13, 48);
    // Three bits per index, running down the columns from the top: (0, 0) is in bits 47-45 and (3,
    // 3) in bits 2-0.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            varied |= (uint64_t)((x + 3 * y) % 8) << (45 - 3 * (4 * x + y));
    // Clamping both ways: base 250 with +14 x 15 (table 0, index 7) and base 5 with -15 x 15.
    uint64_t clamped = EtcField(250, 56) | EtcField(15, 52) | EtcField(0, 48);
    // Index 7 everywhere: 250 + 14 * 15 = 460, clamped to 255.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            clamped |= (uint64_t)7 << (45 - 3 * (4 * x + y));
    // Keeps multiplier 15 and table 0 but replaces the base and drops the old indices, since the
    // new ones are ORed in. Index 3 then gives 5 - 15 * 15 = -220, clamped to 0.
    uint64_t clampedLow = (clamped & ~(0xFFull << 56) & ~((1ull << 48) - 1)) | EtcField(5, 56);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            clampedLow |= (uint64_t)3 << (45 - 3 * (4 * x + y));

    // For example, texel (3, 0) has index 3 and expects 100 - 3 * 10 = 70.
    const int table13[8] = {-1, -2, -3, -10, 0, 1, 2, 9};
    struct Case
    {
        uint64_t block;
        std::function<int(int, int)> expected;
    } cases[] = {
        {flat, [](int, int) { return 128; }},
        {varied, [&](int x, int y) { return 100 + 3 * table13[(x + 3 * y) % 8]; }},
        {clamped, [](int, int) { return 255; }},
        {clampedLow, [](int, int) { return 0; }},
    };
    for (const Case& c : cases)
    {
        const auto src = EtcBytes({c.block});
        // R8: one byte per texel.
        std::vector<uint8_t> r8(16, 0xCD);
        DecompressEACRToR8(r8.data(), src.data(), 4, 4, 4, 4);
        // RGBA32: (R, 0, 0, 255) even over a dirty destination.
        const auto rgba = EtcDecodeRGBA(DecompressEACRToRGBA32, src);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int e = c.expected(x, y);
                EXPECT_EQ(r8[y * 4 + x], e) << x << "," << y;
                EXPECT_EQ(rgba[(y * 4 + x) * 4 + 0], e);
                EXPECT_EQ(rgba[(y * 4 + x) * 4 + 1], 0);
                EXPECT_EQ(rgba[(y * 4 + x) * 4 + 2], 0);
                EXPECT_EQ(rgba[(y * 4 + x) * 4 + 3], 255);
            }
    }

    // RG: the first 8 bytes are R, the last 8 bytes G.
    const auto rg = EtcBytes({flat, varied});
    // Red is flat and green varies, so swapped halves would fail the checks below.
    const auto rgRGBA = EtcDecodeRGBA(DecompressEACRGToRGBA32, rg);
    std::vector<uint8_t> rg16(32, 0xCD);
    DecompressEACRGToRG16(rg16.data(), rg.data(), 4, 4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int g = 100 + 3 * table13[(x + 3 * y) % 8];
            const uint8_t* t = &rgRGBA[(y * 4 + x) * 4];
            EXPECT_EQ(t[0], 128);
            EXPECT_EQ(t[1], g);
            EXPECT_EQ(t[2], 0);
            EXPECT_EQ(t[3], 255);
            EXPECT_EQ(rg16[(y * 4 + x) * 2 + 0], 128);
            EXPECT_EQ(rg16[(y * 4 + x) * 2 + 1], g);
        }
}

TEST(ETCDecompression, RGBA8CombinesTheAlphaBlockWithTheColourBlock)
{
    // Alpha: base 200, multiplier 0. Colour: individual mode, R1=R2 8, G 4, B 2, table 0, index 0.
    const uint64_t alpha = EtcField(200, 56);
    // Both bases are equal and the table, flip and index bits are left at zero, so the whole block
    // is one colour: 8 * 17 + 2 = 0x8A in red.
    const uint64_t colour = EtcField(0x8, 60) | EtcField(0x8, 56) | EtcField(0x4, 52) | EtcField(0x4, 48) |
        EtcField(0x2, 44) | EtcField(0x2, 40);
    // The alpha block comes first and the colour block takes bytes 8 to 15.
    const auto src = EtcBytes({alpha, colour});
    const auto rgba = EtcDecodeRGBA(DecompressETC2A8ToRGBA32, src);
    ExpectEtcTexels(rgba, [](int, int) { return EtcRGBA{0x88 + 2, 0x44 + 2, 0x22 + 2, 200}; });

    std::vector<uint8_t> packed(32, 0xFF);
    DecompressETC2A8ToRGBA4444(packed.data(), src.data(), 4, 4, 4, 4);
    for (int i = 0; i < 16; ++i)
    {
        uint16_t v;
        std::memcpy(&v, &packed[i * 2], 2);
        // Each channel keeps its high nibble; 200 is 0xC8, so the texel is 0x842C.
        EXPECT_EQ(v, (0x8A >> 4) << 12 | (0x46 >> 4) << 8 | (0x24 >> 4) << 4 | (200 >> 4)) << i;
    }
}

TEST(ETCDecompression, RGB565TakesTheTopBitsOfEachChannel)
{
    const uint64_t colour = EtcField(0xF, 60) | EtcField(0xF, 56) | EtcField(0x7, 52) | EtcField(0x7, 48) |
        EtcField(0x3, 44) | EtcField(0x3, 40);   // (255, 0x77+2, 0x33+2) with index 0 of table 0
    const auto src = EtcBytes({colour});
    std::vector<uint8_t> packed(32, 0);
    DecompressETCToRGB565(packed.data(), src.data(), 4, 4, 4, 4);
    uint16_t v;
    // Byte 10 is texel 5, that is (1, 1). One texel is enough, because the block has a single
    // colour.
    std::memcpy(&v, &packed[10], 2);
    // The fields are 31, 30 and 6, which pack to 0xFBC6.
    EXPECT_EQ(v, (255 >> 3) << 11 | (0x79 >> 2) << 5 | (0x35 >> 3));
}

TEST(ETCDecompression, PartialBlocksOfAFiveByFiveImageWriteOnlyTheirFirstColumnOrRow)
{
    // Four blocks of flat individual-mode colour: block (bx, by) has red 4 + bx, green 8 + by.
    std::vector<uint8_t> src;
    // Blocks are stored left to right, then top to bottom. These four cover 8x8 texels, of which
    // the 5x5 image uses one extra column and row.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
        {
            const uint64_t v = EtcField(4 + bx, 60) | EtcField(4 + bx, 56) | EtcField(8 + by, 52) | EtcField(8 + by, 48);
            const auto bytes = EtcBytes({v});
            src.insert(src.end(), bytes.begin(), bytes.end());
        }
    const size_t imageBytes = 5 * 5 * 4;
    // The 64 extra bytes are a guard area that must keep its fill.
    std::vector<uint8_t> dst(imageBytes + 64, 0xCD);
    DecompressETCToRGBA32(dst.data(), src.data(), 5, 5, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* t = &dst[(y * 5 + x) * 4];
            // Texel (4, 4) belongs to block (1, 1) and expects red 5 * 17 + 2 = 87 and green 9 *
            // 17 + 2 = 155.
            const int bx = x / 4, by = y / 4;
            EXPECT_EQ(t[0], (4 + bx) * 17 + 2) << x << "," << y;
            EXPECT_EQ(t[1], (8 + by) * 17 + 2) << x << "," << y;
            EXPECT_EQ(t[3], 255);
        }
    // ASSERT stops at the first changed byte, so an overrun is reported once and not for each byte
    // of the guard.
    for (size_t i = imageBytes; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], 0xCD) << "written past the destination at " << i;

    // A larger destination keeps its stride: row y starts at y * destination width.
    std::vector<uint8_t> wide(8 * 8 * 4, 0xCD);
    // The image is 5x5 but the destination 8x8. Blocks are clipped at the destination, not at the
    // image, so the last block is written whole and reaches texel (7, 7).
    DecompressETCToRGBA32(wide.data(), src.data(), 5, 5, 8, 8);
    EXPECT_EQ(wide[(7 * 8 + 7) * 4 + 0], 5 * 17 + 2);
    EXPECT_EQ(wide[(7 * 8 + 7) * 4 + 1], 9 * 17 + 2);
}
