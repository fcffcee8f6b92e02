/*
 * Tests second-order spherical harmonics lighting: accumulating lights into 27 floats, then
 * packing them into seven shader vectors. The floats are stored as nine coefficients for red, then
 * nine for green, then nine for blue, so coefficient j of channel c is at c * 9 + j. Directional
 * lights are compared with the basis polynomials evaluated in double. The last test covers reading
 * the seven vectors from a property sheet, with defaults for those it does not supply.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
SphericalHarmonicsL2 Zero()
{
    // The array is filled with 123 first, so any coefficient SetZero misses shows up in the tests
    // that start from here.
    SphericalHarmonicsL2 sh;
    for (float& f : sh.sh)
        f = 123.0f;
    sh.SetZero();
    return sh;
}
}

TEST(SphericalHarmonics, Constants)
{
    const float B[9] = { 0.2820948f, 0.48860252f, 0.48860252f, 0.48860252f, 1.0925485f, 1.0925485f, 0.9461747f, 1.0925485f, 0.54627424f };
    const float A[9] = { 0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(B[i], SphericalHarmonicsL2::kBasisScale[i]);
        EXPECT_EQ(A[i], SphericalHarmonicsL2::kCosineLobe[i]);
    }
    EXPECT_EQ(2.956793f, SphericalHarmonicsL2::kLightNormalization);
    // These positions match the packed output checked in ShaderConstants: 0 is the first red
    // vector, 5 the last blue one and 6 the vector shared by the channels.
    EXPECT_STREQ("zolva_SHAr", kSHShaderVectorNames[0]);
    EXPECT_STREQ("zolva_SHBb", kSHShaderVectorNames[5]);
    EXPECT_STREQ("zolva_SHC", kSHShaderVectorNames[6]);
}

TEST(SphericalHarmonics, AddDirectionalWhiteLightAlongZ)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    const double k = 2.956793;
    // Each coefficient is lobe * basis scale * polynomial * normalization. For z = 1 the
    // polynomials of 0, 2 and 6 are 1, 1 and 1 - 1/3, giving about 0.2353, 0.4706 and 0.1471.
    const double c0 = 0.2820948 * 0.2820948 * k;
    const double c2 = 0.325735 * 0.48860252 * k;
    const double c6 = 0.0788479 * 0.9461747 * (2.0 / 3.0) * k;
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(c0, sh.GetCoefficient(c, 0), 1e-7);
        EXPECT_NEAR(c2, sh.GetCoefficient(c, 2), 1e-7);
        EXPECT_NEAR(c6, sh.GetCoefficient(c, 6), 1e-7);
        // The remaining polynomials all contain x or y in every term, so they vanish exactly and
        // need no tolerance.
        for (int j : { 1, 3, 4, 5, 7, 8 })
            EXPECT_EQ(0.0f, sh.GetCoefficient(c, j)) << c << " " << j;
    }
}

TEST(SphericalHarmonics, AddDirectionalLightScalesPerChannel)
{
    Vector3f d(0.48f, 0.6f, 0.64f); // unit length
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(d, ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f));
    const double x = d.x, y = d.y, z = d.z;
    // The minus signs sit at 1, 3, 5 and 7, where kCosineLobe is negative as well. They cancel, so
    // a light with positive x, y and z gives positive values there.
    const double Y[9] = { 1, -y, z, -x, x * y, -y * z, z * z - 1.0 / 3.0, -x * z, x * x - y * y };
    // Green at 0.5 and blue at 2 show that channels scale independently and that values above 1
    // are not clamped.
    const double color[3] = { 1.0, 0.5, 2.0 };
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 9; ++j)
        {
            double expected = double(SphericalHarmonicsL2::kCosineLobe[j]) * SphericalHarmonicsL2::kBasisScale[j] * Y[j] * color[c] * 2.956793;
            EXPECT_NEAR(expected, sh.GetCoefficient(c, j), 2e-7) << c << " " << j;
        }
}

TEST(SphericalHarmonics, AmbientSumAndWeighted)
{
    SphericalHarmonicsL2 a = Zero();
    // Ambient light reaches only the constant coefficient of each channel, at 0, 9 and 18. The
    // alpha of 9 must have no effect.
    a.AddAmbient(ColorRGBAf(0.25f, 0.5f, 0.75f, 9.0f));
    EXPECT_EQ(0.25f, a.sh[0]);
    EXPECT_EQ(0.5f, a.sh[9]);
    EXPECT_EQ(0.75f, a.sh[18]);
    for (int i = 0; i < 27; ++i)
        if (i % 9 != 0)
        {
            EXPECT_EQ(0.0f, a.sh[i]);
        }

    SphericalHarmonicsL2 b;
    for (int i = 0; i < 27; ++i)
        b.sh[i] = float(i);
    // Both results start from copies, so a stays intact as the reference for the loop below. All
    // the values are multiples of 0.25 or 0.5, so the float sums are exact.
    SphericalHarmonicsL2 sum = a;
    sum += b;
    SphericalHarmonicsL2 weighted = a;
    weighted.AddWeighted(b, 0.5f);
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(a.sh[i] + float(i), sum.sh[i]);
        EXPECT_EQ(a.sh[i] + float(i) * 0.5f, weighted.sh[i]);
    }
}

TEST(SphericalHarmonics, ShaderConstants)
{
    Vector4f out[7];
    GetShaderConstantsFromNormalizedSH(Zero(), out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Vector4f(0, 0, 0, 0), out[i]);
    // The w of the last vector is a constant 1 even with no light at all.
    EXPECT_EQ(Vector4f(0, 0, 0, 1), out[6]);

    SphericalHarmonicsL2 sh;
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i + 1); // red 1..9, green 10..18, blue 19..27
    GetShaderConstantsFromNormalizedSH(sh, out);
    // With red c0 to c8 equal to 1 to 9, this is (c3, c1, c2, c0 - c6). Coefficient 6 stands for
    // 3z² - 1, and its constant part is folded into w.
    EXPECT_EQ(Vector4f(4, 2, 3, 1 - 7), out[0]);
    EXPECT_EQ(Vector4f(13, 11, 12, 10 - 16), out[1]);
    EXPECT_EQ(Vector4f(22, 20, 21, 19 - 25), out[2]);
    // This is (c4, c5, 3 * c6, c7); the factor 3 is the z² part of the same term, so 7 becomes 21
    // and green's 16 becomes 48.
    EXPECT_EQ(Vector4f(5, 6, 21, 8), out[3]);
    EXPECT_EQ(Vector4f(14, 15, 48, 17), out[4]);
    EXPECT_EQ(Vector4f(23, 24, 75, 26), out[5]);
    // Gathers c8 of red, green and blue, followed by the constant 1.
    EXPECT_EQ(Vector4f(9, 18, 27, 1), out[6]);
}

TEST(SphericalHarmonics, ConstantOverrides)
{
    Vector4f out[7];
    // Stale values of 9 prove that the defaults are written even when no sheet is passed.
    for (Vector4f& v : out)
        v = Vector4f(9, 9, 9, 9);
    GetSHConstantOverrides(out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Vector4f(0, 0, 0, 0), out[i]);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), out[6]);

    // A sheet with a built-in SHAg (68), a built-in SHC (73), a built-in outside the range (74),
    // and a non-built-in property whose low bits say 67.
    const Vector4f values[4] = { Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(-1, -1, -1, -1), Vector4f(-2, -2, -2, -2) };
    uint8_t buffer[128] = {};
    // The offsets are out of order and leave gaps, so a value can be found only through its
    // descriptor and not by its position.
    const uint32_t offsets[4] = { 16, 48, 0, 80 };
    for (int i = 0; i < 4; ++i)
        std::memcpy(buffer + offsets[i], &values[i], 16);
    // Bit 30 marks a built-in name, and the low bits 67 to 73 map to out[0] to out[6]. So 68 goes
    // to out[1] and 73 to out[6], while 74 and the unmarked 67 are ignored.
    const int32_t names[5] = { 0, (1 << 30) | 68, (1 << 30) | 73, (1 << 30) | 74, 67 };
    // Extra bits are set from bit 20 upwards in two descriptors; they must be masked off, or the
    // read would land far outside the 128-byte buffer.
    const uint32_t descriptors[5] = { 0, offsets[0] | (5u << 20), offsets[1] | (3u << 24), offsets[2], offsets[3] };
    // The closing 1 and 5 select entries 1 to 4, leaving out the filler at index 0.
    ShaderVectorPropertyRange sheet = { names, descriptors, buffer, 1, 5 };
    GetSHConstantOverrides(out, &sheet);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), out[0]);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), out[1]);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(Vector4f(0, 0, 0, 0), out[i]);
    EXPECT_EQ(Vector4f(5, 6, 7, 8), out[6]);
}
