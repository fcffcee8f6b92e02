/*
 * Checks the projection of single cube map faces onto nine spherical harmonics coefficients per
 * colour channel. A test builds a face from a function of column and row, picks an orientation
 * from the face table, and has the face added to an accumulator that was zeroed first. Results are
 * compared with closed-form values, with each other, or with zero where symmetry cancels a term.
 */
#include "Runtime/GfxDevice/CubemapSH.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // The direction through the middle of a face, and the directions in which its column and row
    // numbers grow.
    struct CubeFaceAxes
    {
        Vector3f centre, column, row;
    };

    // Ordered +X, -X, +Y, -Y, +Z, -Z; the tests rely on index 0 being +X and 4 being +Z. On the
    // four side faces rows grow along -Y, so row 0 is the top of the image.
    const CubeFaceAxes kCubeFaces[6] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},   {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
        {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, -1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, -1, 0)},
    };

    // An ARGBFloat face of size x size whose texel (c, r) has colour fn(c, r).
    template<class Fn>
    std::vector<float> FloatFace(int size, Fn fn)
    {
        // Four floats per texel, hence the row size of size * 16 bytes that goes with these faces.
        std::vector<float> pixels(size * size * 4);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
            {
                float rgb[3];
                fn(c, r, rgb);
                // Rows follow each other without padding. Alpha comes first in a texel, so red,
                // green and blue sit at 1 to 3.
                float* texel = &pixels[(r * size + c) * 4];
                texel[0] = 0.25f; // alpha is ignored
                texel[1] = rgb[0];
                texel[2] = rgb[1];
                texel[3] = rgb[2];
            }
        return pixels;
    }

    // Projection adds to what the accumulator already holds, so each one has to start from zero.
    SphericalHarmonicsL2 Zero()
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        return sh;
    }

    // The solid angle of the whole sphere; a sixth of it is the share of one cube face.
    const double kFourPi = 4.0 * M_PI;
}

TEST(CubemapSH, ConstantFaceAddsItsColourTimesTheDcTermsAndSixFacesGiveTheColour)
{
    const float colour[3] = {0.5f, 1.5f, 2.0f};
    const int size = 16;
    std::vector<float> face = FloatFace(size, [&](int, int, float* rgb) { std::memcpy(rgb, colour, sizeof(colour)); });

    SphericalHarmonicsL2 one = Zero();
    ProjectCubemapFaceToSH(one, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, face.data(), 0, kCubeFaces[4].column, kCubeFaces[4].row, kCubeFaces[4].centre, false);
    // The constant basis value squared times 4 pi is 1, so one face contributes a sixth of its
    // colour: 0.5 gives 0.0833.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(colour[k] * 0.282095 * 0.2820948 * kFourPi / 6.0, one.GetCoefficient(k, 0), 1e-5) << k;

    SphericalHarmonicsL2 all = Zero();
    for (const CubeFaceAxes& axes : kCubeFaces)
        ProjectCubemapFaceToSH(all, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, face.data(), 0, axes.column, axes.row, axes.centre, false);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(colour[k], all.GetCoefficient(k, 0), 1e-4 * colour[k]) << k;
        // Equal light from all sides has no direction, so the eight higher terms of the six faces
        // must cancel.
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(0.0f, all.GetCoefficient(k, i), 1e-4) << k << " " << i;
    }
}

TEST(CubemapSH, LightFromOneSideShowsInTheMatchingLinearTerm)
{
    const int size = 8;
    std::vector<float> lit = FloatFace(size, [](int, int, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 1.0f; });
    std::vector<float> dark = FloatFace(size, [](int, int, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 0.0f; });
    SphericalHarmonicsL2 sh = Zero();
    // The black faces add nothing to the sums, but projecting them keeps the case a complete cube.
    for (int f = 0; f < 6; ++f)
        ProjectCubemapFaceToSH(sh, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, (f == 0 ? lit : dark).data(), 0,
                               kCubeFaces[f].column, kCubeFaces[f].row, kCubeFaces[f].centre, false);
    // Light from +X: the x term (index 3, basis -0.488603x scaled by -0.325735) is positive,
    // the y and z terms vanish by symmetry.
    EXPECT_GT(sh.GetCoefficient(0, 3), 0.05f);
    EXPECT_NEAR(0.0f, sh.GetCoefficient(0, 1), 1e-5);
    EXPECT_NEAR(0.0f, sh.GetCoefficient(0, 2), 1e-5);
}

TEST(CubemapSH, RowsFollowTheRowAxisAndColumnsTheColumnAxis)
{
    const int size = 8;
    // +Z face, rows along +Y: only the upper half of the rows (v > 0, looking up) is lit.
    std::vector<float> face = FloatFace(size, [&](int, int r, float* rgb) { rgb[0] = rgb[1] = rgb[2] = r >= size / 2 ? 1.0f : 0.0f; });
    SphericalHarmonicsL2 sh = Zero();
    // The row axis is +Y here, not the -Y of the table, so rows 4 to 7 look upwards. If the
    // projection ignored the axis it was given, the y term below would change its sign.
    ProjectCubemapFaceToSH(sh, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, face.data(), 0, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), false);
    EXPECT_GT(sh.GetCoefficient(1, 1), 0.01f); // y term: (-0.488603 y) * (-0.325735) > 0 for y > 0
    EXPECT_NEAR(0.0f, sh.GetCoefficient(1, 3), 1e-6); // no x bias
}

TEST(CubemapSH, BytesAreScaledBy255AndFullWhiteStaysOneThroughTheSRGBConversion)
{
    const int size = 4;
    std::vector<uint8_t> bytes(size * size * 4, 255);
    std::vector<float> ones = FloatFace(size, [](int, int, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 1.0f; });
    SphericalHarmonicsL2 fromBytes = Zero(), fromFloats = Zero();
    // The byte face is converted from sRGB and the float face is not. They can agree only because
    // 255 / 255 is 1 and the sRGB curve maps 1 to 1.
    ProjectCubemapFaceToSH(fromBytes, static_cast<int>(TextureFormat::ARGB32), size, size * 4, bytes.data(), 0, kCubeFaces[0].column, kCubeFaces[0].row, kCubeFaces[0].centre, true);
    ProjectCubemapFaceToSH(fromFloats, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, ones.data(), 0, kCubeFaces[0].column, kCubeFaces[0].row, kCubeFaces[0].centre, false);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(fromFloats.sh[i], fromBytes.sh[i], 1e-6) << i;

    // Mid grey 0.5 in sRGB is 0.214 linear: the conversion must show in the DC term.
    std::vector<float> grey = FloatFace(size, [](int, int, float* rgb) { rgb[0] = rgb[1] = rgb[2] = 0.5f; });
    SphericalHarmonicsL2 linear = Zero(), converted = Zero();
    ProjectCubemapFaceToSH(linear, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, grey.data(), 0, kCubeFaces[0].column, kCubeFaces[0].row, kCubeFaces[0].centre, false);
    ProjectCubemapFaceToSH(converted, static_cast<int>(TextureFormat::ARGBFloat), size, size * 16, grey.data(), 0, kCubeFaces[0].column, kCubeFaces[0].row, kCubeFaces[0].centre, true);
    // The sRGB curve above its short linear part: (0.555 / 1.055) ^ 2.4 = 0.214, and divided by
    // the unconverted 0.5 that is 0.428. Taking the ratio of two DC terms cancels the face weight
    // and the basis factor.
    const double expected = std::pow((0.5 + 0.055) / 1.055, 2.4) / 0.5;
    EXPECT_NEAR(expected, converted.GetCoefficient(0, 0) / linear.GetCoefficient(0, 0), 1e-4);
}

TEST(CubemapSH, OtherImageFormatsLeaveTheAccumulatorUnchanged)
{
    // Four bytes per texel is enough for the widest of the three formats.
    std::vector<uint8_t> bytes(4 * 4 * 4, 200);
    SphericalHarmonicsL2 sh = Zero();
    // A non-zero start value tells an accumulator that was left alone from one that was cleared.
    sh.GetCoefficient(2, 5) = 3.0f;
    const SphericalHarmonicsL2 before = sh;
    for (TextureFormat format : {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::Alpha8})
        ProjectCubemapFaceToSH(sh, static_cast<int>(format), 4, 16, bytes.data(), 0, kCubeFaces[0].column, kCubeFaces[0].row, kCubeFaces[0].centre, false);
    EXPECT_EQ(before, sh);
}
