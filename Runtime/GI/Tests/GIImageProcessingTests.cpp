/*
 * Checks the CPU work done on GI images: spreading covered texels into uncovered neighbours,
 * halving, the half-float path, channel reordering and the quantized hashes. Images are packed row
 * by row with four channels a texel, and an alpha of 0 marks a texel as uncovered. Expected values
 * are worked out here from the source image and compared with what the runtime functions write. In
 * the PostProcess calls the two numbers after the size are the halvings and the dilation passes,
 * in that order of arguments; the passes run before the halving.
 */
#include "Runtime/GI/GIImageProcessing.h"
#include "Runtime/Math/Half.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef std::vector<uint8_t> GIImage8;

    // Zero alpha everywhere means a new image has no covered texel until SetTexel8 gives it one.
    // The cast comes first so that the product is worked in size_t, not int.
    GIImage8 MakeImage8(int w, int h) { return GIImage8((size_t)w * h * 4, 0); }

    void SetTexel8(GIImage8& image, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* t = &image[((size_t)y * w + x) * 4];
        t[0] = r;
        t[1] = g;
        t[2] = b;
        t[3] = a;
    }

    // The dilation formula worked in doubles over 0..1 values, for one uncovered texel.
    std::vector<int> ReferenceDilatedTexel(const GIImage8& image, int w, int h, int x, int y, const uint32_t* mask)
    {
        // k counts the covered neighbours, A sums their alphas and C sums their colours weighted
        // by alpha. Colour is then C / A, while alpha is A / k, so uncovered neighbours do not
        // thin the alpha.
        double k = 0, A = 0, C[3] = {0, 0, 0};
        for (int ny = y - 1; ny <= y + 1; ++ny)
            for (int nx = x - 1; nx <= x + 1; ++nx)
            {
                // Neighbours past the edge are left out, neither wrapped nor clamped, so a corner
                // texel looks at fewer candidates.
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                if (mask && mask[ny * w + nx] != mask[y * w + x])
                    continue;
                const uint8_t* t = &image[((size_t)ny * w + nx) * 4];
                // This also drops the centre texel, which is uncovered whenever the function is
                // called.
                if (t[3] == 0)
                    continue;
                const double a = t[3] / 255.0;
                k += 1;
                A += a;
                for (int c = 0; c < 3; ++c)
                    C[c] += t[c] / 255.0 * a;
            }
        // Empty means "leave the destination alone", which differs from a computed black texel. It
        // also keeps the divisions by A and k away from zero.
        if (k == 0)
            return {};
        // A tiny epsilon keeps exact quotients (200 / 255 * 255) from truncating one below.
        return {(int)(C[0] / A * 255 + 1e-9), (int)(C[1] / A * 255 + 1e-9), (int)(C[2] / A * 255 + 1e-9), (int)(A / k * 255 + 1e-9)};
    }
}

TEST(GIImageProcessingTests, ImageWithoutCoveredTexelsStaysZero)
{
    GIImage8 image = MakeImage8(5, 4), out = MakeImage8(5, 4);
    // The filler shows that the zeros compared below were written by the call and were not there
    // beforehand.
    std::memset(out.data(), 0x55, out.size());
    ASSERT_TRUE(PostProcessGIImage8(image.data(), 5, 4, 0, 4, out.data(), nullptr));
    EXPECT_EQ(MakeImage8(5, 4), out);
}

TEST(GIImageProcessingTests, OneCoveredTexelFillsItsNeighboursOnceThenNothingChanges)
{
    GIImage8 image = MakeImage8(3, 3);
    SetTexel8(image, 3, 1, 1, 200, 100, 50, 255);
    GIImage8 once = MakeImage8(3, 3), twice = MakeImage8(3, 3);
    // The centre of a 3 x 3 image touches the other eight texels, so one pass covers everything.
    // The average of a single covered neighbour is that neighbour, and a second pass finds no
    // uncovered texel left.
    ASSERT_TRUE(PostProcessGIImage8(image.data(), 3, 3, 0, 1, once.data(), nullptr));
    ASSERT_TRUE(PostProcessGIImage8(image.data(), 3, 3, 0, 2, twice.data(), nullptr));
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(200, once[i * 4 + 0]) << i;
        EXPECT_EQ(100, once[i * 4 + 1]) << i;
        EXPECT_EQ(50, once[i * 4 + 2]) << i;
        EXPECT_EQ(255, once[i * 4 + 3]) << i;
    }
    EXPECT_EQ(once, twice);
}

TEST(GIImageProcessingTests, DilationWeightsByAlphaAndAveragesAlphaOverCoveredNeighbours)
{
    const int w = 4, h = 3;
    GIImage8 image = MakeImage8(w, h);
    // Texel (0,1) sees the first two of these: alphas 1 and 0.2 give A = 1.2 and C = (1, 0.2, 0).
    // Red is 1 / 1.2 * 255 = 212, green 0.2 / 1.2 * 255 = 42, and alpha 1.2 / 2 * 255 = 153.
    SetTexel8(image, w, 0, 0, 255, 0, 0, 255);
    SetTexel8(image, w, 1, 0, 0, 255, 0, 51);
    // Texel (2,1) mixes this one with (1,0), while (0,2) and (1,2) touch no covered texel and take
    // the empty branch below.
    SetTexel8(image, w, 3, 2, 10, 20, 30, 128);
    GIImage8 out = MakeImage8(w, h);
    DilateGIImage8(image.data(), out.data(), w, h, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* t = &out[((size_t)y * w + x) * 4];
            const uint8_t* s = &image[((size_t)y * w + x) * 4];
            // Covered texels must come through unchanged. The reference reads the source image, so
            // a texel filled earlier in the same pass must not feed its neighbours.
            std::vector<int> expected = s[3] != 0 ? std::vector<int>{s[0], s[1], s[2], s[3]} : ReferenceDilatedTexel(image, w, h, x, y, nullptr);
            if (expected.empty())
                expected = {0, 0, 0, 0};  // not written: the destination's zeros stay
            EXPECT_EQ(expected, (std::vector<int>{t[0], t[1], t[2], t[3]})) << x << "," << y;
        }
}

TEST(GIImageProcessingTests, ChartMaskStopsDilationAtChartBorders)
{
    const int w = 3, h = 1;
    GIImage8 image = MakeImage8(w, h);
    SetTexel8(image, w, 0, 0, 90, 90, 90, 255);
    const uint32_t sameChart[3] = {7, 7, 7};
    const uint32_t otherChart[3] = {7, 8, 8};
    GIImage8 out = MakeImage8(w, h);
    DilateGIImage8(image.data(), out.data(), w, h, sameChart);
    EXPECT_EQ(255, out[4 + 3]);
    out = MakeImage8(w, h);
    // Eight bytes from offset 4 are texels 1 and 2. With zeros there, a skipped texel would look
    // the same as one written as zero.
    std::memset(out.data() + 4, 0x33, 8);
    DilateGIImage8(image.data(), out.data(), w, h, otherChart);
    // Texel 1's only covered neighbour is in chart 7: it is not written.
    EXPECT_EQ((std::vector<int>{0x33, 0x33, 0x33, 0x33}), (std::vector<int>{out[4], out[5], out[6], out[7]}));
}

TEST(GIImageProcessingTests, HalvingAveragesTwoByTwoBlocks)
{
    const int w = 4, h = 4;
    GIImage8 image = MakeImage8(w, h);
    for (int i = 0; i < w * h * 4; ++i)
        image[i] = (uint8_t)(i * 7 % 251);
    // 10 + 11 + 12 + 13 = 46, and 46 >> 2 is 11: the average of 11.5 is cut, not rounded up to 12.
    SetTexel8(image, w, 0, 0, 10, 10, 10, 10);
    SetTexel8(image, w, 1, 0, 11, 11, 11, 11);
    SetTexel8(image, w, 0, 1, 12, 12, 12, 12);
    SetTexel8(image, w, 1, 1, 13, 13, 13, 13);
    GIImage8 expected(2 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Four bytes can add up to 1020, so the sum needs a type wider than the channel.
                unsigned sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += image[((size_t)(2 * y + dy) * w + 2 * x + dx) * 4 + c];
                expected[((size_t)y * 2 + x) * 4 + c] = (uint8_t)(sum >> 2);
            }
    GIImage8 out(2 * 2 * 4, 0);
    ASSERT_TRUE(PostProcessGIImage8(image.data(), w, h, 1, 0, out.data(), nullptr));
    EXPECT_EQ(11, out[0]);
    EXPECT_EQ(expected, out);
}

TEST(GIImageProcessingTests, HalvingStaysInsideSingleRowAndOddImages)
{
    // A 4 x 1 image followed by a row that is not part of it: the halving may not read it.
    struct Row
    {
        int width, height;
    };
    const Row rows[] = {{4, 1}, {3, 1}, {3, 3}, {1, 1}, {5, 2}};
    for (const Row& row : rows)
    {
        const int w = row.width, h = row.height;
        // The extra row holds 0xFF while image values stay at 32 or below, so reading past the
        // last row would raise an average visibly.
        GIImage8 buffer((size_t)w * (h + 1) * 4, 0xFF);
        for (int i = 0; i < w * h * 4; ++i)
            buffer[i] = (uint8_t)(4 * (i % 9));
        // Halving works in place and overwrites its input, so the expected averages need this
        // copy.
        const GIImage8 source = buffer;
        HalveGIImage8(buffer.data(), w, h, w);
        // Odd sizes differ by axis: 5 columns give 2 and the last is dropped, while 3 rows give 2,
        // the second made from the last row alone.
        const int ow = (w + 1) / 2, oh = (h - 1) / 2 + 1;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow && x < (w / 2 > 0 ? w / 2 : 1); ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // A missing second row or column is replaced by the first, which then counts
                    // twice. In the 4 x 1 image the first channel gives (0 + 16 + 0 + 16) >> 2 =
                    // 8.
                    const int r0 = 2 * y, r1 = 2 * y + 1 < h ? 2 * y + 1 : 2 * y;
                    const int c0 = 2 * x, c1 = 2 * x + 1 < w ? 2 * x + 1 : 2 * x;
                    const unsigned sum = source[((size_t)r0 * w + c0) * 4 + c] + source[((size_t)r0 * w + c1) * 4 + c] + source[((size_t)r1 * w + c0) * 4 + c] +
                                         source[((size_t)r1 * w + c1) * 4 + c];
                    EXPECT_EQ(sum >> 2, buffer[((size_t)y * (w / 2 > 0 ? w / 2 : 1) + x) * 4 + c]) << w << "x" << h << " at " << x << "," << y;
                }
    }
}

TEST(GIImageProcessingTests, HalfFormatDilatesAndHalves)
{
    std::vector<uint16_t> image(2 * 2 * 4, FloatToHalf(0.0f));
    const float covered[4] = {2.0f, 4.0f, 0.5f, 1.0f};
    for (int c = 0; c < 4; ++c)
        image[c] = FloatToHalf(covered[c]);
    std::vector<uint16_t> out(4, 0);
    // Dilation has to come first: halving first would average the covered texel with three zero
    // ones and turn red 2.0 into 0.5.
    ASSERT_TRUE(PostProcessGIImageHalf(image.data(), 2, 2, 1, 1, out.data(), nullptr));
    // One pass covers all four texels with the covered colour; halving averages equal texels.
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(covered[c], HalfToFloat(out[c])) << c;
}

TEST(GIImageProcessingTests, PostProcessRefusesBadSizes)
{
    uint8_t texel[4] = {0, 0, 0, 0};
    EXPECT_FALSE(PostProcessGIImage8(texel, 0, 1, 0, 0, texel, nullptr));
    EXPECT_FALSE(PostProcessGIImage8(texel, 1, -1, 0, 0, texel, nullptr));
    // This is 2^30 texels or 2^32 bytes, more than 32 bits can hold. The one-texel buffer suffices
    // because a refused call must not touch the pixels.
    EXPECT_FALSE(PostProcessGIImage8(texel, 1 << 15, 1 << 15, 0, 0, texel, nullptr));
    EXPECT_FALSE(PostProcessGIImage8(texel, 1, 1, -1, 0, texel, nullptr));
}

TEST(GIImageProcessingTests, ReorderARGBToRGBA)
{
    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ReorderARGBToRGBA(pixels, 2, 1);
    EXPECT_EQ((std::vector<uint8_t>{2, 3, 4, 1, 6, 7, 8, 5}), std::vector<uint8_t>(pixels, pixels + 8));
}

TEST(GIImageProcessingTests, QuantizedHashesIgnoreChangesBelowAThousandth)
{
    float a[16] = {}, b[16] = {}, c[16] = {};
    // In thousandths, 0.1000 and 0.1004 both become 100, while 0.1020 becomes 102.
    a[5] = 0.1000f;
    b[5] = 0.1004f;
    c[5] = 0.1020f;
    EXPECT_EQ(HashMatrixQuantized(a), HashMatrixQuantized(b));
    EXPECT_NE(HashMatrixQuantized(a), HashMatrixQuantized(c));
    // -0.0016 becomes -1, so scaled values are cut toward zero; rounding or flooring would give
    // -2.
    const int32_t quantized[3] = {100, 0, -1};
    const float v[3] = {0.1f, 0.0f, -0.0016f};
    EXPECT_EQ(ComputeHash128(quantized, sizeof(quantized)), HashVector3Quantized(v));

    const Hash128 seed(1, 2), x(3, 4), y(5, 6);
    Hash128 chained = seed;
    chained.Append(&x, 16);
    chained.Append(&y, 16);
    EXPECT_EQ(chained, HashTwoHash128(seed, x, y));
    EXPECT_FALSE(ZeroHash128().IsValid());
    EXPECT_TRUE(IsRealtimeEmissiveFlags(1));
    // 5 is 1 with bit 4 added, and 6 below is 2 with the same bit: it turns off both answers.
    EXPECT_FALSE(IsRealtimeEmissiveFlags(5));
    EXPECT_TRUE(IsBakedEmissiveFlags(2));
    EXPECT_FALSE(IsBakedEmissiveFlags(6));
}
