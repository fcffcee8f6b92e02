/*
 * Checks the vector constants and helpers, then the quaternion functions, with Google Test.
 * Expected values are worked out by hand where they are simple; random inputs are compared with
 * double-precision references such as QuatToMat, so the float code is never judged by itself. The
 * Lcg generators are built from fixed seeds. Rotations are compared with SameRotation where the
 * sign of the quaternion is free, and by component where the sign or the exact value matters. The
 * tests share no state and can run in any order.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mathtest;

namespace
{
// Lets callers pass an axis of any length by normalising it first. The axis must not be zero,
// since len would then be 0 and the division would give NaNs.
Quaternionf QuaternionAxisAngle(float x, float y, float z, float angle)
{
    float len = std::sqrt(x * x + y * y + z * z);
    return AxisAngleToQuaternion(Vector3f(x / len, y / len, z / len), angle);
}
}

TEST(Vectors, ConstantsAndLayout)
{
    EXPECT_TRUE(std::isinf(Vector2f::infinity.x) && Vector2f::infinity.x > 0);
    EXPECT_TRUE(std::isinf(Vector2f::infinity.y) && Vector2f::infinity.y > 0);
    EXPECT_EQ(Vector2f(0, 0), Vector2f::zero);
    EXPECT_EQ(Vector2f(1, 1), Vector2f::one);
    EXPECT_EQ(Vector2f(1, 0), Vector2f::xAxis);
    EXPECT_EQ(Vector2f(0, 1), Vector2f::yAxis);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isinf(Vector3f::infinityVec[i]) && Vector3f::infinityVec[i] > 0);
    EXPECT_EQ(Vector3f(0, 0, 0), Vector3f::zero);
    EXPECT_EQ(Vector3f(1, 1, 1), Vector3f::one);
    EXPECT_EQ(Vector3f(1, 0, 0), Vector3f::xAxis);
    EXPECT_EQ(Vector3f(0, 1, 0), Vector3f::yAxis);
    EXPECT_EQ(Vector3f(0, 0, 1), Vector3f::zAxis);

    // Arrays are tightly packed floats.
    Vector3f arr[2] = { Vector3f(1, 2, 3), Vector3f(4, 5, 6) };
    // Reads across the element boundary: f[3] is arr[1].x and f[5] is arr[1].z, which holds only
    // while Vector3f is 12 bytes with no padding.
    const float* f = &arr[0].x;
    EXPECT_EQ(4.0f, f[3]);
    EXPECT_EQ(6.0f, f[5]);
}

TEST(Vectors, SignVectorsHoldTheTwelvePatterns)
{
    const float expected[12][4] = {
        { 1, 1, 1, 1 }, { -1, 1, -1, 1 }, { 1, 1, 1, 1 }, { 1, 1, -1, -1 },
        { 1, -1, 1, 1 }, { -1, 1, 1, 1 }, { 1, 1, 1, 1 }, { -1, 1, 1, -1 },
        { 1, -1, 1, 1 }, { 1, 1, -1, 1 }, { 1, -1, 1, 1 }, { 1, 1, 1, -1 },
    };
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(expected[i][j], SignVectors[i][j]) << i << "," << j;
    // The table must start on a 16-byte boundary, as aligned SIMD loads of its rows require.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&SignVectors[0][0]) % 16);
}

TEST(Vectors, MagnitudeAndCross)
{
    // 9 + 16 + 144 = 169, a perfect square, so the result can be compared exactly.
    EXPECT_EQ(13.0f, Magnitude(Vector3f(3, 4, 12)));
    EXPECT_EQ(Vector3f(0, 0, 1), Cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0)));
    // Component by component: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    EXPECT_EQ(Vector3f(-3, 6, -3), Cross(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
}

TEST(Vectors, NormalizeRobust)
{
    // One input with the expected unit vector and the expected inverse of the input's length. The
    // inverse is 0 when the fallback direction (0, 1, 0) is returned.
    struct Case
    {
        Vector3f in;
        Vector3f out;
        float invLength;
    };
    const float r = 0.70710677f; // float(1/sqrt(2))
    const Case cases[] = {
        { Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f },
        { Vector3f(1e-17f, -1e-17f, 0), Vector3f(0, 1, 0), 0.0f }, // every component below epsilon
        { Vector3f(1e30f, 1e30f, 0), Vector3f(r, r, 0), r / 1e30f },
        { Vector3f(0, -4, 0), Vector3f(0, -1, 0), 0.25f },
        { Vector3f(0, 0, 8), Vector3f(0, 0, 1), 0.125f },
        { Vector3f(-3e-15f, 0, -3e-15f), Vector3f(-r, 0, -r), r / 3e-15f },
        { Vector3f(-3e-30f, 0, -3e-30f), Vector3f(0, 1, 0), 0.0f },
        { Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f },
    };
    // The 1e30 case would overflow if squared in float, since 1e60 is far beyond the float range.
    // The two 3e-15 components are tiny but above epsilon, so they must still be normalised, while
    // 3e-30 falls under it and gives the fallback.
    for (const Case& c : cases)
    {
        // Every expected inverse is 0 or more, so -1 exposes a path that returns without writing
        // it.
        float inv = -1.0f;
        Vector3f n = NormalizeRobust(c.in, inv, 1e-16f);
        EXPECT_TRUE(CompareApproximately(c.out, n, 1e-6f)) << n.x << " " << n.y << " " << n.z;
        EXPECT_FLOAT_EQ(c.invLength, inv);
    }

    // Sampled against a double-precision reference.
    Lcg rng(7);
    for (int i = 0; i < 200; ++i)
    {
        // The exponent is drawn between -30 and 30, so samples fall on both sides of epsilon and
        // also where a float square overflows or underflows.
        float scale = std::pow(10.0f, rng.Range(-30, 30));
        Vector3f v(rng.Range(-1, 1) * scale, rng.Range(-1, 1) * scale, rng.Range(-1, 1) * scale);
        float inv;
        Vector3f n = NormalizeRobust(v, inv, 1e-16f);
        // The squares of values near 1e30 or 1e-30 still fit in a double, which makes the plain
        // formula usable as a reference here.
        double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        // Such vectors give the fixed fallback, which has no relation to v / len.
        if (std::fabs(v.x) <= 1e-16f && std::fabs(v.y) <= 1e-16f && std::fabs(v.z) <= 1e-16f)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            double expected = std::fabs(v[k]) <= 1e-16f ? 0.0 : v[k] / len;
            // When a component is flushed to 0, the function normalises a slightly different
            // vector from the one len measures. Directions are therefore compared only if all
            // three components survive; the unit-length check below applies in both cases.
            if (std::fabs(v[0]) > 1e-16f && std::fabs(v[1]) > 1e-16f && std::fabs(v[2]) > 1e-16f)
            {
                EXPECT_NEAR(expected, n[k], 1e-6);
            }
        }
        EXPECT_NEAR(1.0, double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z, 1e-6);
    }
}

// Pins the composition rule: in qy * qx, qx acts on the vector first. Two quarter turns about
// different axes do not commute, so swapping the operands changes the result visibly.
TEST(Quaternion, ProductAppliesRightOperandFirst)
{
    Quaternionf qx = QuaternionAxisAngle(1, 0, 0, float(M_PI / 2));
    Quaternionf qy = QuaternionAxisAngle(0, 1, 0, float(M_PI / 2));
    // Rotating z by qx (90° about x) gives −y; then qy leaves it at −y.
    Vector3f v = RotateVectorByQuat(qy * qx, Vector3f(0, 0, 1));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, -1, 0), v, 1e-6f));
    // The other order: qy turns z into x, qx leaves x alone.
    v = RotateVectorByQuat(qx * qy, Vector3f(0, 0, 1));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 0, 0), v, 1e-6f));

    // The matrix product has the same order, with the factor applied first on the right. Comparing
    // whole matrices covers all directions rather than the single vector used above.
    Mat3d expected = Mul(QuatToMat(qy), QuatToMat(qx));
    EXPECT_LT(MaxDiff(expected, QuatToMat(qy * qx)), 1e-6);
}

TEST(Quaternion, NormalizeSafeOfZeroLengthIsIdentity)
{
    EXPECT_EQ(Quaternionf::identity(), NormalizeSafe(Quaternionf(0, 0, 0, 0)));
    // A length of 1e-6 already counts as zero; dividing by it would blow rounding noise up into an
    // arbitrary rotation.
    EXPECT_EQ(Quaternionf::identity(), NormalizeSafe(Quaternionf(1e-6f, 0, 0, 0)));
    // The length is 5, so y = 3/5 and w = 4/5.
    Quaternionf n = NormalizeSafe(Quaternionf(0, 3, 0, 4));
    EXPECT_FLOAT_EQ(0.6f, n.y);
    EXPECT_FLOAT_EQ(0.8f, n.w);
    EXPECT_EQ(Quaternionf(-1, -2, -3, 4), Conjugate(Quaternionf(1, 2, 3, 4)));
}

TEST(Quaternion, ToMatrixMatchesRotationFormula)
{
    Lcg rng(11);
    for (int i = 0; i < 50; ++i)
    {
        // Normalised first because the conversion assumes unit length, as the last part of this
        // test shows.
        Quaternionf q = NormalizeSafe(Quaternionf(rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)));
        Matrix4x4f m;
        // Filling the matrix with 5 shows that the conversion writes all 16 elements, including
        // the last row and column, and does not rely on a cleared matrix.
        for (float& f : m.m_Data)
            f = 5.0f;
        QuaternionToMatrix(q, m);
        Mat3d ref = QuatToMat(q);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(ref.m[r][c], m.Get(r, c), 2e-6);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(0.0f, m.Get(3, k));
            EXPECT_EQ(0.0f, m.Get(k, 3));
        }
        EXPECT_EQ(1.0f, m.Get(3, 3));
    }

    // No normalisation: a quaternion of length 2 does not give a rotation.
    Matrix3x3f m;
    // Element (0, 0) is 1 - 2(y² + z²). With only w set it stays 1 whatever the length; with z = 2
    // it is 1 - 2*4 = -7, outside the range of a rotation matrix.
    QuaternionToMatrix(Quaternionf(0, 0, 0, 2), m);
    EXPECT_EQ(1.0f, m.Get(0, 0));
    QuaternionToMatrix(Quaternionf(0, 0, 2, 0), m);
    EXPECT_EQ(-7.0f, m.Get(0, 0));
}

TEST(Quaternion, MatrixToQuaternionRoundTripsEveryBranch)
{
    // Rotations chosen so that the trace is positive, and so that each of the three diagonal
    // elements is the largest with a non-positive trace.
    const Quaternionf cases[] = {
        QuaternionAxisAngle(1, 2, 3, 0.4f),
        QuaternionAxisAngle(1, 0.1f, 0.05f, 3.0f),
        QuaternionAxisAngle(0.1f, 1, 0.2f, 2.9f),
        QuaternionAxisAngle(0.05f, -0.2f, 1, 3.1f),
        QuaternionAxisAngle(1, 1, 1, float(M_PI)),
        Quaternionf(0, 0, 0, 1),
        Quaternionf(1, 0, 0, 0),
        Quaternionf(0, 1, 0, 0),
        Quaternionf(0, 0, 1, 0),
    };
    // The half turn about (1, 1, 1) has three diagonal elements of about -1/3, so it covers a near
    // tie for the largest. The plain unit quaternions are the identity and the exact half turns,
    // where w is 0.
    for (const Quaternionf& q : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        // q and -q produce the same matrix, so the original sign cannot be recovered and the
        // components are not compared directly.
        EXPECT_TRUE(SameRotation(q, back, 1e-6)) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(1.0f, Magnitude(back), 1e-6);
    }
}

TEST(Quaternion, MatrixToQuaternionNormalisesScaledRotation)
{
    Matrix3x3f m;
    QuaternionToMatrix(QuaternionAxisAngle(0, 0, 1, 0.5f), m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    // A turn of 0.5 about z has the half angle 0.25, hence z = sin(0.25) and w = cos(0.25). Here
    // the sign is checked too: w must come back positive.
    EXPECT_NEAR(std::sin(0.25), q.z, 1e-6);
    EXPECT_NEAR(std::cos(0.25), q.w, 1e-6);
}

TEST(Quaternion, Slerp)
{
    Quaternionf a = QuaternionAxisAngle(0, 0, 1, 0.0f);
    Quaternionf b = QuaternionAxisAngle(0, 0, 1, float(M_PI / 2));

    // The dot product of a and b is cos(45°), about 0.707, which is below the lerp threshold, so
    // these checks exercise the true spherical path.
    Quaternionf mid = Slerp(a, b, 0.5f);
    EXPECT_TRUE(SameRotation(QuaternionAxisAngle(0, 0, 1, float(M_PI / 4)), mid, 1e-6));
    Quaternionf quarter = Slerp(a, b, 0.25f);
    EXPECT_TRUE(SameRotation(QuaternionAxisAngle(0, 0, 1, float(M_PI / 8)), quarter, 1e-6));
    EXPECT_TRUE(CompareApproximately(a, Slerp(a, b, 0.0f), 1e-6f));
    EXPECT_TRUE(CompareApproximately(b, Slerp(a, b, 1.0f), 1e-6f));

    // t is not clamped.
    EXPECT_TRUE(SameRotation(QuaternionAxisAngle(0, 0, 1, float(M_PI)), Slerp(a, b, 2.0f), 1e-6));

    // b = −a is the same rotation: the result is a.
    Quaternionf q = QuaternionAxisAngle(1, 2, 3, 1.0f);
    // The dot product is -1 here, so one operand has to be negated before blending; the component
    // comparison also requires the result to keep the sign of the first operand.
    Quaternionf r = Slerp(q, -q, 0.3f);
    EXPECT_TRUE(CompareApproximately(q, r, 1e-6f));

    // The shorter arc is taken.
    Quaternionf nb = -b;
    // Without the flip, the halfway point would be a turn of -135° about z instead of 45°.
    EXPECT_TRUE(SameRotation(mid, Slerp(a, nb, 0.5f), 1e-6));

    // Nearly equal rotations (dot ≥ 0.95) use a normalised lerp.
    Quaternionf c = QuaternionAxisAngle(0, 1, 0, 0.1f);
    // The rotations differ by 0.2, so the dot product is cos(0.1), about 0.995, and the lerp
    // branch is taken.
    Quaternionf d = QuaternionAxisAngle(0, 1, 0, 0.3f);
    Quaternionf near = Slerp(c, d, 0.5f);
    Quaternionf lerp = c + (d - c) * 0.5f;
    lerp = lerp / Magnitude(lerp);
    // Exact equality ties Slerp to this sequence of float operations: a rearranged but
    // mathematically equal formula may differ in the last bit and fail.
    EXPECT_EQ(lerp, near);
    // At t = 0.5 a normalised lerp falls on the middle of the arc by symmetry, so the true angle
    // 0.2 is a valid expectation.
    EXPECT_TRUE(SameRotation(QuaternionAxisAngle(0, 1, 0, 0.2f), near, 1e-6));
}

TEST(Quaternion, RotateVectorByQuat)
{
    // Fixes the direction of a positive turn: 90° about y takes x to -z and z to x.
    Quaternionf q = QuaternionAxisAngle(0, 1, 0, float(M_PI / 2));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, -1), RotateVectorByQuat(q, Vector3f(1, 0, 0)), 1e-6f));
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 0, 0), RotateVectorByQuat(q, Vector3f(0, 0, 1)), 1e-6f));
}
