/*
 * Checks the 4x4 and 3x3 matrix code: storage layout, builders, products, inverses, projections
 * and rotations between directions. Expected matrices are written row by row through FromRows or
 * the Matrix3x3f constructor, and inverses are judged by multiplying back, for the 4x4 cases
 * mostly in double with Mul4 so that the check adds little rounding of its own. Exact comparison
 * is used where the inputs make the arithmetic exact or where two paths must agree to the bit, and
 * tolerances elsewhere. Several tests prefill the output with a marker value, because overwriting
 * it, or leaving it alone on failure, is part of the contract.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace mathtest;

namespace
{
// Takes 16 values in reading order and places them through Get(row, column), so callers need not
// think about the column-major storage. The value at position 6 goes to row 1, column 2, which is
// m_Data[9].
Matrix4x4f FromRows(std::initializer_list<float> rowMajor)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : rowMajor)
    {
        m.Get(i / 4, i % 4) = v;
        ++i;
    }
    return m;
}

bool AllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

// Divides the axis by its length so that tests can pass convenient axes such as (1, 2, 3). The
// axis must not be zero, as the division would then give NaN.
Quaternionf AxisAngle(float x, float y, float z, float angle)
{
    float len = std::sqrt(x * x + y * y + z * z);
    return AxisAngleToQuaternion(Vector3f(x / len, y / len, z / len), angle);
}
}

TEST(Matrix4x4, ElementLayoutIsColumnMajorWithTranslationIn12To14)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(5, 6, 7));
    EXPECT_EQ(5.0f, m.m_Data[12]);
    EXPECT_EQ(6.0f, m.m_Data[13]);
    EXPECT_EQ(7.0f, m.m_Data[14]);
    EXPECT_EQ(1.0f, m.m_Data[15]);
    // Comparing addresses pins the layout itself: row 2, column 3 is element 2 + 4 · 3 = 14.
    EXPECT_EQ(&m.Get(2, 3), &m.m_Data[14]);
    EXPECT_EQ(Vector3f(6, 8, 10), m.MultiplyPoint3(Vector3f(1, 2, 3)));
    // A direction, unlike a point, must not pick up the translation.
    EXPECT_EQ(Vector3f(1, 2, 3), m.MultiplyVector3(Vector3f(1, 2, 3)));
}

TEST(Matrix4x4, BuildersOverwriteEveryFloat)
{
    Matrix4x4f m;
    // The marker 99 occurs in none of the expected matrices, so an element that a builder forgets
    // to write shows up as a mismatch.
    for (float& f : m.m_Data)
        f = 99.0f;
    m.SetFromRows(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(FromRows({ 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1 }), m);

    for (float& f : m.m_Data)
        f = 99.0f;
    // The same three vectors now become columns instead of rows, so the upper 3x3 is the transpose
    // of the one above.
    m.SetBasis(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(FromRows({ 1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1 }), m);

    m.SetAxesAndPosition(Vector3f(10, 11, 12), Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(FromRows({ 1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1 }), m);

    for (float& f : m.m_Data)
        f = 99.0f;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(FromRows({ 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1 }), m);

    float data[16];
    // Sixteen different values make a swapped or transposed copy visible; the array is taken in
    // storage order, not row by row.
    for (int i = 0; i < 16; ++i)
        data[i] = float(i);
    m.SetFromArray(data);
    EXPECT_EQ(0, std::memcmp(data, m.m_Data, sizeof(data)));
    EXPECT_EQ(Matrix4x4f::identity, Matrix4x4f().SetIdentity());
}

TEST(Matrix4x4, ScaleAndTranslateMultiplyOnTheRight)
{
    // The bottom row is deliberately not (0, 0, 0, 1), so Scale and Translate must process all
    // four rows to equal the full product.
    Matrix4x4f base = FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });

    Matrix4x4f scaled = base;
    scaled.Scale(Vector3f(2, 3, 4));
    Matrix4x4f s;
    s.SetScale(Vector3f(2, 3, 4));
    Matrix4x4f expected;
    MultiplyMatrices4x4(base, s, expected);
    EXPECT_EQ(expected, scaled);

    Matrix4x4f translated = base;
    translated.Translate(Vector3f(2, -3, 0.5f));
    Matrix4x4f t;
    t.SetTranslate(Vector3f(2, -3, 0.5f));
    MultiplyMatrices4x4(base, t, expected);
    EXPECT_EQ(expected, translated);
}

TEST(Matrix4x4, ProductAppliesRightOperandFirst)
{
    Matrix4x4f t, s;
    t.SetTranslate(Vector3f(1, 0, 0));
    s.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f ts = t;
    ts *= s; // scale, then translate
    // The point is doubled to 2 and then moved to 3. The other order would move it to 2 first and
    // end at 4.
    EXPECT_EQ(Vector3f(3, 0, 0), ts.MultiplyPoint3(Vector3f(1, 0, 0)));

    Matrix4x4f a = FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    Matrix4x4f b = FromRows({ 2, 0, 1, 0, 0, 1, 0, 3, 1, 1, 1, 1, 0, 2, 0, 1 });
    Matrix4x4f p;
    MultiplyMatrices4x4(a, b, p);
    // The first element, for example, is row 0 of a times column 0 of b: 1·2 + 2·0 + 3·1 + 4·0 =
    // 5.
    EXPECT_EQ(FromRows({ 5, 13, 4, 13, 17, 29, 12, 33, 29, 45, 20, 53, 41, 61, 28, 73 }), p);
    MultiplyMatrices4x4(a, b, a); // aliasing the output with an input
    EXPECT_EQ(p, a);
}

TEST(Matrix4x4, AffineProductMatchesFullProductOfAffineMatrices)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), AxisAngle(1, 2, 3, 0.7f), Vector3f(1, 2, 0.5f));
    b.SetTRS(Vector3f(-4, 0.5f, 2), AxisAngle(0, 1, 1, -1.1f), Vector3f(3, 3, 3));
    Matrix4x4f full, affine;
    MultiplyMatrices4x4(a, b, full);
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_EQ(full, affine);

    // The bottom rows are ignored and the result's bottom row is (0, 0, 0, 1).
    a.m_Data[3] = 5;
    a.m_Data[15] = 9;
    b.m_Data[7] = 3;
    // full was computed before the bottom rows were altered, so it still holds the affine answer.
    // A full 4x4 product of the altered matrices would no longer match it.
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_EQ(full, affine);
}

TEST(Matrix4x4, TRSAndTRInverse)
{
    Quaternionf q = AxisAngle(1, -2, 0.5f, 2.1f);
    Vector3f pos(3, -1, 7);
    Vector3f scale(2, 0.5f, 3);

    Matrix4x4f trs, t, r, s, expected;
    trs.SetTRS(pos, q, scale);
    t.SetTranslate(pos);
    QuaternionToMatrix(q, r);
    s.SetScale(scale);
    // Builds T · R and then multiplies by S on the right, so scale acts first, then rotation, then
    // translation. The tolerance allows SetTRS to round differently from the two separate
    // products.
    MultiplyMatrices4x4(t, r, expected);
    expected *= s;
    EXPECT_TRUE(CompareApproximately(expected, trs, 1e-6f));

    Matrix4x4f tr, inv;
    tr.SetTR(pos, q);
    inv.SetTRInverse(pos, q);
    double product[16];
    // Both orders are multiplied out, since rounding errors show up differently in each: for tr ·
    // inv they reach the translation column through the rotation, for inv · tr through the
    // inverse's own translation.
    Mul4(inv.m_Data, tr.m_Data, product);
    EXPECT_LT(MaxDiffFromIdentity(product), 1e-5);
    Mul4(tr.m_Data, inv.m_Data, product);
    EXPECT_LT(MaxDiffFromIdentity(product), 1e-5);
}

TEST(Matrix4x4, TransposeSwapsRowsAndColumns)
{
    Matrix4x4f m = FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    m.Transpose();
    EXPECT_EQ(FromRows({ 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 }), m);
}

TEST(Matrix4x4, DeterminantIsExactForIntegerMatrices)
{
    struct Case
    {
        Matrix4x4f m;
        float det;
    };
    // Small integers keep each product and sum exact, so results are compared without tolerance,
    // including the 0 that must come from full cancellation. The last two are permutations: two
    // row swaps give +1, one swap gives -1.
    const Case cases[] = {
        { Matrix4x4f::identity, 1.0f },
        { FromRows({ 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5 }), 120.0f },
        { FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }), 0.0f },
        { FromRows({ 3, 2, 0, 1, 4, 0, 1, 2, 3, 0, 2, 1, 9, 2, 3, 1 }), 24.0f },
        { FromRows({ 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0 }), 1.0f },
        { FromRows({ 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }), -1.0f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.det, c.m.GetDeterminant());
}

TEST(Matrix4x4, DeterminantUsesDoublePrecision)
{
    // Entries of 2^12 + 1 give products that float cannot hold; the determinant is exactly
    // representable as a float only when the products are formed in double.
    float a = 4097.0f;
    // 4097² is 16785409, which is odd and above 2^24, so float would round it to 16785408. That
    // equals 4096 · 4098, and the difference would come out as 0 instead of 1.
    Matrix4x4f m = FromRows({ a, a - 1, 0, 0, a + 1, a, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 });
    // a·a − (a − 1)(a + 1) = 1
    EXPECT_EQ(1.0f, m.GetDeterminant());
}

TEST(Matrix4x4, InvertFullGivesInverseForGeneralMatrices)
{
    const Matrix4x4f cases[] = {
        FromRows({ 3, 2, 0, 1, 4, 0, 1, 2, 3, 0, 2, 1, 9, 2, 3, 1 }),
        // Needs pivoting: zero in the first pivot position and in the second.
        FromRows({ 0, 1, 2, 3, 1, 0, 4, 1, 2, 5, 0, 1, 1, 1, 1, 0 }),
        FromRows({ 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0 }),
        // A perspective projection.
        Matrix4x4f().SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f),
        Matrix4x4f().SetTRS(Vector3f(10, -20, 30), AxisAngle(1, 1, 1, 0.3f), Vector3f(0.01f, 100.0f, 2.0f)),
    };
    // Each inverse is checked from both sides. The tolerance is wider than for the rigid
    // transforms because these inputs mix very different magnitudes, such as scales of 0.01 and
    // 100.
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inv;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
        double product[16];
        Mul4(m.m_Data, inv.m_Data, product);
        EXPECT_LT(MaxDiffFromIdentity(product), 1e-4);
        Mul4(inv.m_Data, m.m_Data, product);
        EXPECT_LT(MaxDiffFromIdentity(product), 1e-4);

        // In place gives the same bits.
        Matrix4x4f inPlace = m;
        // Output and input are the same object here, so the function must not read elements that
        // it has already replaced. memcmp is stricter than ==: it also tells -0 from 0.
        ASSERT_TRUE(InvertMatrix4x4Full(inPlace, inPlace));
        EXPECT_EQ(0, std::memcmp(inv.m_Data, inPlace.m_Data, sizeof(inv.m_Data)));
    }

    // A permutation matrix inverts exactly to its transpose.
    Matrix4x4f p = FromRows({ 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1 });
    // The entries are just 0 and 1, so elimination involves no rounding and the result can be
    // compared exactly.
    Matrix4x4f inv, pt = p;
    pt.Transpose();
    ASSERT_TRUE(InvertMatrix4x4Full(p, inv));
    EXPECT_EQ(pt, inv);
}

TEST(Matrix4x4, InvertFullOfSingularMatrixFailsWithZeros)
{
    const Matrix4x4f singular[] = {
        FromRows({ 1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1 }),   // zero column 1
        FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }), // rank 2
        FromRows({ 1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 3, 1, 4, 1 }),   // two proportional rows
        FromRows({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }),
    };
    for (const Matrix4x4f& m : singular)
    {
        Matrix4x4f out;
        // Starting from 7 shows that the zeros are written by the failing call and were not there
        // before.
        for (float& f : out.m_Data)
            f = 7.0f;
        EXPECT_FALSE(InvertMatrix4x4Full(m, out));
        EXPECT_TRUE(AllZero(out));

        Matrix4x4f same = m;
        // In place, a failed inversion destroys the input. A caller that still needs the matrix
        // has to keep a copy.
        EXPECT_FALSE(InvertMatrix4x4Full(same, same));
        EXPECT_TRUE(AllZero(same));
    }
}

TEST(Matrix4x4, InvertGeneral3DOfAffineMatrices)
{
    Matrix4x4f m;
    // The negative y scale gives a mirrored matrix with determinant 2 · -0.5 · 3 = -3, so the
    // inverse must accept negative determinants.
    m.SetTRS(Vector3f(4, 5, -6), AxisAngle(0.2f, 1, -0.4f, 1.3f), Vector3f(2, -0.5f, 3));
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4General3D(m, inv));
    double product[16];
    Mul4(m.m_Data, inv.m_Data, product);
    EXPECT_LT(MaxDiffFromIdentity(product), 1e-5);
    // The bottom row is compared exactly: it has to be written as (0, 0, 0, 1), not computed with
    // rounding.
    EXPECT_EQ(0.0f, inv.m_Data[3]);
    EXPECT_EQ(0.0f, inv.m_Data[7]);
    EXPECT_EQ(0.0f, inv.m_Data[11]);
    EXPECT_EQ(1.0f, inv.m_Data[15]);

    Matrix4x4f full;
    ASSERT_TRUE(InvertMatrix4x4Full(m, full));
    EXPECT_TRUE(CompareApproximately(full, inv, 1e-5f));

    // Exact for a pure scale and translation.
    m.SetScale(Vector3f(2, 4, 8));
    // Must follow SetScale, which rewrites the whole matrix and would clear the position. Each
    // axis has equal scale and offset, so the inverse translation is -2/2 = -4/4 = -8/8 = -1.
    m.SetPosition(Vector3f(2, 4, 8));
    ASSERT_TRUE(InvertMatrix4x4General3D(m, inv));
    EXPECT_EQ(FromRows({ 0.5f, 0, 0, -1, 0, 0.25f, 0, -1, 0, 0, 0.125f, -1, 0, 0, 0, 1 }), inv);
}

TEST(Matrix4x4, InvertGeneral3DThresholdOnSquaredDeterminant)
{
    Matrix4x4f tiny, out;
    tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-5f)); // det² ≈ 1e-30
    for (float& f : out.m_Data)
        f = 3.0f;
    // A scale of 1e-5 on three axes gives a determinant of 1e-15, whose square falls under the
    // limit; 1e-4 gives 1e-12 and passes. The two cases bracket the threshold, so changing it may
    // break one of them.
    EXPECT_FALSE(InvertMatrix4x4General3D(tiny, out));
    EXPECT_TRUE(AllZero(out));

    Matrix4x4f small;
    small.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f)); // det² ≈ 1e-24
    ASSERT_TRUE(InvertMatrix4x4General3D(small, out));
    EXPECT_NEAR(1e4, out.m_Data[0], 1e-1);

    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    // Output and input are one object again, and the failed call leaves it zeroed.
    EXPECT_FALSE(InvertMatrix4x4General3D(flat, flat));
    EXPECT_TRUE(AllZero(flat));
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToClipRange)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The first argument is the full vertical angle in degrees, so the entry is the cotangent of
    // half of it: cot 30° ≈ 1.732.
    EXPECT_NEAR(1.0 / std::tan(M_PI / 6.0), m.Get(0, 0), 1e-6);
    EXPECT_EQ(m.Get(0, 0), m.Get(1, 1));
    // With -1 here and 0 in the corner, w becomes -z. The view looks along -z, which is why the
    // near and far points below have negative z.
    EXPECT_EQ(-1.0f, m.Get(3, 2));
    EXPECT_EQ(0.0f, m.Get(3, 3));
    EXPECT_EQ(0.0f, m.Get(0, 3));
    EXPECT_EQ(0.0f, m.Get(2, 0));

    Vector3f nearPoint, farPoint;
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.3f), nearPoint));
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(0, 0, -1000.0f), farPoint));
    EXPECT_NEAR(-1.0f, nearPoint.z, 1e-5);
    EXPECT_NEAR(1.0f, farPoint.z, 1e-5);

    Matrix4x4f wide;
    wide.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    // cot 45° is 1, and the aspect ratio of 2 divides only the x entry, giving 0.5.
    EXPECT_NEAR(0.5f, wide.Get(0, 0), 1e-6);
    EXPECT_NEAR(1.0f, wide.Get(1, 1), 1e-6);
    // With near 1 and far 10 the depth terms are -(10 + 1)/(10 - 1) = -11/9 and -2·10·1/(10 - 1) =
    // -20/9.
    EXPECT_FLOAT_EQ(-11.0f / 9.0f, wide.Get(2, 2));
    EXPECT_FLOAT_EQ(-20.0f / 9.0f, wide.Get(2, 3));

    Matrix4x4f cot;
    // This variant takes the cotangent directly and uses it for both axes. Near and far equal
    // those of wide, so the depth terms must be identical.
    cot.SetPerspectiveCotan(3.0f, 1.0f, 10.0f);
    EXPECT_EQ(3.0f, cot.Get(0, 0));
    EXPECT_EQ(3.0f, cot.Get(1, 1));
    EXPECT_EQ(wide.Get(2, 2), cot.Get(2, 2));
    EXPECT_EQ(wide.Get(2, 3), cot.Get(2, 3));
}

TEST(Matrix4x4, OrthoMapsBoxToClipCube)
{
    Matrix4x4f m;
    m.SetOrtho(-2.0f, 6.0f, 1.0f, 3.0f, 0.5f, 10.5f);
    struct Case
    {
        Vector3f in, out;
    };
    // Near and far are distances along -z, so the box runs from z = -0.5 to -10.5. The last case
    // is its centre: (-2 + 6)/2 = 2, (1 + 3)/2 = 2 and -(0.5 + 10.5)/2 = -5.5.
    const Case cases[] = {
        { Vector3f(-2, 1, -0.5f), Vector3f(-1, -1, -1) },
        { Vector3f(6, 3, -10.5f), Vector3f(1, 1, 1) },
        { Vector3f(2, 2, -5.5f), Vector3f(0, 0, 0) },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CompareApproximately(c.out, m.MultiplyPoint3(c.in), 1e-6f));
    EXPECT_EQ(1.0f, m.Get(3, 3));
    EXPECT_EQ(0.0f, m.Get(3, 2));
}

TEST(Matrix4x4, AdjustDepthRangeRewritesOnlyDepthTerms)
{
    Matrix4x4f persp, expected;
    persp.SetPerspective(50.0f, 1.3f, 0.1f, 100.0f);
    expected.SetPerspective(50.0f, 1.3f, 2.0f, 300.0f);
    // The expected matrix is built afresh with the new planes, and equality is exact, so the
    // adjustment must compute its depth terms just as the builder does.
    persp.AdjustDepthRange(2.0f, 300.0f);
    EXPECT_EQ(expected, persp);

    Matrix4x4f ortho;
    ortho.SetOrtho(-1, 1, -1, 1, 0.1f, 100.0f);
    Matrix4x4f before = ortho;
    ortho.AdjustDepthRange(2.0f, 300.0f);
    expected.SetOrtho(-1, 1, -1, 1, 2.0f, 300.0f);
    EXPECT_EQ(expected, ortho);
    // Elements 10 and 14 are the z scale and z offset of row 2; the other fourteen must keep their
    // values.
    for (int i = 0; i < 16; ++i)
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(before.m_Data[i], ortho.m_Data[i]) << i;
        }

    // A matrix with m33 != 1 counts as perspective even with a zero bottom row otherwise.
    Matrix4x4f odd = Matrix4x4f::identity;
    odd.Get(3, 3) = 2.0f;
    odd.AdjustDepthRange(1.0f, 3.0f);
    // For planes 1 and 3 the perspective terms are -4/2 = -2 and -6/2 = -3. Treated as
    // orthographic, they would be -1 and -2.
    EXPECT_EQ(-2.0f, odd.Get(2, 2));
    EXPECT_EQ(-3.0f, odd.Get(2, 3));
}

TEST(Matrix4x4, ClassifyScale)
{
    struct Case
    {
        Matrix4x4f m;
        int expected;
    };
    // The expected codes are 0 for no scale, 1 for uniform and 2 for non-uniform. Rotation and
    // position must not affect them, a zero scale counts as 2, and deviations of 1e-6 stay within
    // the 1e-5 tolerance.
    Matrix4x4f rotation, uniform, nonUniform, rotatedUniform, zero, nearlyOne;
    rotation.SetTR(Vector3f(5, 5, 5), AxisAngle(1, 2, 3, 1.0f));
    uniform.SetScale(Vector3f(2, 2, 2));
    nonUniform.SetScale(Vector3f(1, 1, 2));
    rotatedUniform.SetTRS(Vector3f(0, 0, 0), AxisAngle(0, 1, 0, 0.5f), Vector3f(0.5f, 0.5f, 0.5f));
    zero.SetScale(Vector3f(0, 0, 0));
    nearlyOne.SetScale(Vector3f(1.000001f, 1, 0.999999f));
    const Case cases[] = {
        { Matrix4x4f::identity, 0 },
        { rotation, 0 },
        { uniform, 1 },
        { nonUniform, 2 },
        { rotatedUniform, 1 },
        { zero, 2 },
        { nearlyOne, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ClassifyMatrixScale(c.m, 1e-5f));
}

TEST(Matrix4x4, TransformPointsWithStrides)
{
    struct Vertex
    {
        Vector3f position;
        float extra;
    };
    Vertex in[3] = { { Vector3f(1, 0, 0), -1 }, { Vector3f(0, 1, 0), -2 }, { Vector3f(0, 0, 1), -3 } };
    Vector3f out[3];
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    m.SetPosition(Vector3f(10, 20, 30));
    // Strides are in bytes: the input steps over the extra float in each Vertex, while the output
    // is tightly packed. A wrong input stride would read extra as a coordinate.
    TransformPoints3x4(m, &in[0].position, sizeof(Vertex), out, sizeof(Vector3f), 3);
    EXPECT_EQ(Vector3f(12, 20, 30), out[0]);
    EXPECT_EQ(Vector3f(10, 23, 30), out[1]);
    EXPECT_EQ(Vector3f(10, 20, 34), out[2]);
    EXPECT_EQ(-2.0f, in[1].extra);
}

TEST(Matrix4x4, CompareApproximatelyUsesEveryElement)
{
    Matrix4x4f a = Matrix4x4f::identity;
    // Changes one element at a time by 0.01, between the two tolerances, so an element left out of
    // the comparison would fail the first check for its index.
    for (int i = 0; i < 16; ++i)
    {
        Matrix4x4f b = a;
        b.m_Data[i] += 0.01f;
        EXPECT_FALSE(CompareApproximately(a, b, 0.005f)) << i;
        EXPECT_TRUE(CompareApproximately(a, b, 0.02f)) << i;
    }
}

TEST(Matrix3x3, InvertAndInvertTranspose)
{
    // The single off-diagonal 1 makes the inverse unsymmetric, so Invert and InvertTranspose have
    // to give different results.
    Matrix3x3f m(2, 0, 0, 0, 4, 0, 1, 0, 8);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f product = m;
    product *= inv;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(Matrix3x3f::identity.m_Data[i], product.m_Data[i], 1e-6) << i;

    Matrix3x3f it = m;
    ASSERT_TRUE(it.InvertTranspose());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(inv.Get(c, r), it.Get(r, c));

    // The second row is twice the first. On failure the matrix itself is zeroed, which is why
    // InvertTranspose below gets a new copy.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (float f : singular.m_Data)
        EXPECT_EQ(0.0f, f);
    Matrix3x3f singular2(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular2.InvertTranspose());
    for (float f : singular2.m_Data)
        EXPECT_EQ(0.0f, f);
}

TEST(Matrix3x3, ScaleMultipliesColumns)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    m.Scale(Vector3f(10, 100, 1000));
    EXPECT_EQ(Matrix3x3f(10, 200, 3000, 40, 500, 6000, 70, 800, 9000).m_Data[0], m.m_Data[0]);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Matrix3x3f(10, 200, 3000, 40, 500, 6000, 70, 800, 9000).m_Data[i], m.m_Data[i]);

    // Sixteen different entries prove that the constructor takes the upper-left block and drops
    // the last row and column.
    Matrix4x4f big = FromRows({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    Matrix3x3f upper(big);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(big.Get(r, c), upper.Get(r, c));
}

TEST(Matrix3x3, FromToRotationMapsFromOntoTo)
{
    struct Case
    {
        Vector3f from, to;
    };
    const Case cases[] = {
        { Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        { Vector3f(0, 0, 1), Vector3f(0.6f, 0, 0.8f) },
        { Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f)) },
        { Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(-1, -1, -0.9f)) },
        { Normalize(Vector3f(0.3f, -0.2f, 0.9f)), Normalize(Vector3f(-0.3f, 0.2f, -0.9f)) }, // opposite
        { Vector3f(0, 1, 0), Vector3f(0, -1, 0) },
    };
    // Mapping from onto to does not by itself prove a rotation. A determinant of 1 rules out a
    // mirror, and mᵀ · m = identity shows that the columns are orthonormal. The inputs are unit
    // vectors, including nearly and exactly opposite pairs.
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        FromToRotation(c.from, c.to, m);
        EXPECT_TRUE(CompareApproximately(c.to, m.MultiplyVector3(c.from), 1e-5f));
        EXPECT_NEAR(1.0f, m.GetDeterminant(), 1e-5);
        Matrix3x3f mt = m;
        mt.Transpose();
        mt *= m;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(Matrix3x3f::identity.m_Data[i], mt.m_Data[i], 1e-5);
    }
}

TEST(Matrix3x3, FromToRotationSpecialCases)
{
    Matrix3x3f m;
    Vector3f v = Normalize(Vector3f(1, 2, 3));
    FromToRotation(v, v, m);
    // Equal directions must yield the identity bit for bit, so even a -0 would fail here. The
    // half-turn checks below compare as floats, where -0 equals 0.
    EXPECT_EQ(0, std::memcmp(Matrix3x3f::identity.m_Data, m.m_Data, sizeof(m.m_Data)));

    // Opposite along x: from.y and from.z are 0, so the axis (−from.z, 0, from.x) = z is used and
    // the half turn goes about cross(z, x) = y.
    FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    const Matrix3x3f aboutY(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(aboutY.m_Data[i], m.m_Data[i]) << i;

    // Opposite along y: the axis (0, from.z, −from.y) = −z, the half turn goes about x.
    FromToRotation(Vector3f(0, 1, 0), Vector3f(0, -1, 0), m);
    const Matrix3x3f aboutX(1, 0, 0, 0, -1, 0, 0, 0, -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(aboutX.m_Data[i], m.m_Data[i]) << i;
}

TEST(Matrix3x3, LookRotation)
{
    Matrix3x3f m;
    // Forward has length 5, so the function has to normalise it; the result must still be exactly
    // the identity.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), &m));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Matrix3x3f::identity.m_Data[i], m.m_Data[i]);

    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &m));
    // Column 0 is up × forward: (0, 1, 0) × (1, 0, 0) = (0, 0, -1). Columns 1 and 2 are the
    // resulting up and the forward direction.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, -1), m.GetColumn(0)));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 1, 0), m.GetColumn(1)));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 0, 0), m.GetColumn(2)));

    Vector3f forward(1, -2, 3), up(0.3f, 1, 0.2f);
    ASSERT_TRUE(LookRotationToMatrix(forward, up, &m));
    EXPECT_TRUE(CompareApproximately(Normalize(forward), m.GetColumn(2), 1e-6f));
    // Up is just a hint when it is not perpendicular to forward: column 0 stays perpendicular to
    // it, while column 1 merely leans to its side.
    EXPECT_NEAR(0.0f, Dot(m.GetColumn(0), up), 1e-6);
    EXPECT_GT(Dot(m.GetColumn(1), up), 0.0f);
    EXPECT_NEAR(1.0f, m.GetDeterminant(), 1e-6);

    struct Failure
    {
        Vector3f forward, up;
    };
    // No orientation can be derived when forward is zero or nearly so, or when it is parallel or
    // antiparallel to up, as their cross product vanishes.
    const Failure failures[] = {
        { Vector3f(0, 0, 0), Vector3f(0, 1, 0) },
        { Vector3f(0, 0, 1e-6f), Vector3f(0, 1, 0) },
        { Vector3f(0, 3, 0), Vector3f(0, 1, 0) },
        { Vector3f(0, 3, 0), Vector3f(0, -2, 0) },
    };
    for (const Failure& f : failures)
    {
        // The two variants fail differently: the matrix version overwrites its output with the
        // identity, while the quaternion version returns false and leaves the caller's value as it
        // was.
        Matrix3x3f out(5, 5, 5, 5, 5, 5, 5, 5, 5);
        EXPECT_FALSE(LookRotationToMatrix(f.forward, f.up, &out));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(Matrix3x3f::identity.m_Data[i], out.m_Data[i]);

        Quaternionf q(9, 9, 9, 9);
        EXPECT_FALSE(LookRotationToQuaternion(f.forward, f.up, &q));
        EXPECT_EQ(Quaternionf(9, 9, 9, 9), q);
    }

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &q));
    // A quarter turn about y carries +z to +x. SameRotation uses the absolute dot product, so q
    // and -q both pass, as they describe one rotation.
    EXPECT_TRUE(SameRotation(AxisAngle(0, 1, 0, float(M_PI / 2)), q, 1e-6));
}
