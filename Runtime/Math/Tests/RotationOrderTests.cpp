/*
 * Tests the conversions between Euler angles and quaternions for all six rotation orders, along
 * with the fast arc functions. The kApplied table drives the tests: it says which axis turns
 * first, second and third, and EulerMatrix builds a double-precision reference from it. Angles are
 * stored by axis, not by the position of the axis in the order. The exact and the fast conversion
 * back to Euler angles are tested against each other, and separately at gimbal lock, where they
 * choose different but equivalent angles.
 */
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mathtest;

namespace
{
// Axes applied first, second and third for each order.
const int kApplied[6][3] = {
    { 0, 1, 2 }, { 0, 2, 1 }, { 1, 2, 0 }, { 1, 0, 2 }, { 2, 0, 1 }, { 2, 1, 0 },
};

// Rotation matrix of Euler angles in double: the first-applied axis is the rightmost factor.
Mat3d EulerMatrix(const Vector3f& e, int order)
{
    // The order is used directly as a row index, so it must be 0 to 5. For row 4, { 2, 0, 1 }, the
    // result is Ry * Rx * Rz: z acts on the vector first and y last.
    const int* ax = kApplied[order];
    Mat3d r = AxisRotation(ax[2], e[ax[2]]);
    r = Mul(r, AxisRotation(ax[1], e[ax[1]]));
    r = Mul(r, AxisRotation(ax[0], e[ax[0]]));
    return r;
}

// Drops w so that the output of the fast conversion can be passed to EulerToQuaternion.
Vector3f Vec(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
}

TEST(RotationOrder, EnumValues)
{
    // The numbers are pinned because the tests cast loop counters to RotationOrder and index
    // kApplied with the same value; renumbering would pair orders with the wrong rows.
    EXPECT_EQ(0, OrderXYZ);
    EXPECT_EQ(1, OrderXZY);
    EXPECT_EQ(2, OrderYZX);
    EXPECT_EQ(3, OrderYXZ);
    EXPECT_EQ(4, OrderZXY);
    EXPECT_EQ(5, OrderZYX);
}

TEST(RotationOrder, EulerToQuaternionOfSingleAxis)
{
    const float h = 0.70710677f;
    for (int order = 0; order < 6; ++order)
    {
        // With the other two angles at 0 the order cannot matter, so every order must give
        // sin(45°) in y and cos(45°) in w.
        Quaternionf q = EulerToQuaternion(Vector3f(0, float(M_PI / 2), 0), RotationOrder(order));
        EXPECT_NEAR(0.0f, q.x, 1e-7);
        EXPECT_NEAR(h, q.y, 1e-7);
        EXPECT_NEAR(0.0f, q.z, 1e-7);
        EXPECT_NEAR(h, q.w, 1e-7);
    }
}

TEST(RotationOrder, EulerToQuaternionFollowsTheOrder)
{
    Lcg rng(3);
    for (int order = 0; order < 6; ++order)
    {
        for (int i = 0; i < 40; ++i)
        {
            Vector3f e(rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(-3, 3));
            Quaternionf q = EulerToQuaternion(e, RotationOrder(order));
            // Matrices are compared rather than quaternions, so an overall sign flip of q does not
            // count as an error.
            EXPECT_LT(MaxDiff(EulerMatrix(e, order), QuatToMat(q)), 2e-6) << "order " << order;
            EXPECT_NEAR(1.0f, Magnitude(q), 1e-6);
        }
    }
}

TEST(RotationOrder, InvalidOrderIsTreatedAsDefault)
{
    Vector3f e(0.3f, -0.7f, 1.1f);
    Quaternionf expected = EulerToQuaternion(e, OrderZXY);
    // 6 is the first value past the end and -1 lies below the start, so both bounds are covered.
    // Equality is exact because the result must be that of OrderZXY itself.
    EXPECT_EQ(expected, EulerToQuaternion(e, RotationOrder(6)));
    EXPECT_EQ(expected, EulerToQuaternion(e, RotationOrder(-1)));
    EXPECT_EQ(QuaternionToEuler(expected, OrderZXY), QuaternionToEuler(expected, RotationOrder(17)));
}

TEST(RotationOrder, QuaternionToEulerRoundTripsForEveryOrder)
{
    Lcg rng(5);
    for (int order = 0; order < 6; ++order)
    {
        const int middle = kApplied[order][1];
        for (int i = 0; i < 200; ++i)
        {
            Vector3f e(rng.Range(-3.1f, 3.1f), rng.Range(-3.1f, 3.1f), rng.Range(-3.1f, 3.1f));
            // Angles come back unchanged only if the middle one lies strictly within ±π/2 (about
            // 1.5708) and the outer ones within ±π. Beyond that another triple describes the same
            // rotation: a middle angle of 2 would return as π - 2, about 1.14, with both outer
            // angles shifted by π.
            e[middle] = rng.Range(-1.5f, 1.5f);
            Vector3f back = QuaternionToEuler(EulerToQuaternion(e, RotationOrder(order)), RotationOrder(order));
            EXPECT_TRUE(CompareApproximately(e, back, 5e-5f))
                << "order " << order << ": " << e.x << " " << e.y << " " << e.z << " -> " << back.x << " " << back.y << " " << back.z;
        }
    }
}

TEST(RotationOrder, GimbalLockExactZeroesFirstAxisAndKeepsRotation)
{
    const float angles[] = { float(M_PI / 2), float(-M_PI / 2) };
    for (int order = 0; order < 6; ++order)
    {
        const int first = kApplied[order][0];
        const int middle = kApplied[order][1];
        for (float lock : angles)
        {
            Vector3f e(0.3f, -0.8f, 0.5f);
            // With the middle angle at ±π/2 the first and last axes line up, so only the sum or
            // difference of their angles is determined. The conversion has to pick one of them
            // freely.
            e[middle] = lock;
            Quaternionf q = EulerToQuaternion(e, RotationOrder(order));
            Vector3f back = QuaternionToEuler(q, RotationOrder(order));
            // The exact form puts the whole turn on the last axis and sets the first angle to
            // exactly 0.
            EXPECT_EQ(0.0f, back[first]) << "order " << order;
            // The tolerance is wide because arcsine is very steep near ±1: an error of 1e-7 in the
            // sine moves the angle by about 4.5e-4.
            EXPECT_NEAR(lock, back[middle], 1e-3) << "order " << order;
            Quaternionf again = EulerToQuaternion(back, RotationOrder(order));
            EXPECT_TRUE(SameRotation(q, again, 1e-6)) << "order " << order << " lock " << lock;

            Vector4f fast = QuaternionToEulerFast(Vector4f(q.x, q.y, q.z, q.w), RotationOrder(order));
            // The fast form makes the opposite choice and zeroes the angle applied last. The two
            // results therefore differ by component, and each is checked by converting it back to
            // a rotation.
            EXPECT_EQ(0.0f, fast[kApplied[order][2]]) << "order " << order;
            Quaternionf fastAgain = EulerToQuaternion(Vec(fast), RotationOrder(order));
            EXPECT_TRUE(SameRotation(q, fastAgain, 1e-5)) << "order " << order << " lock " << lock;
        }
    }
}

TEST(RotationOrder, GimbalLockExampleZXY)
{
    // With x at 90°, turning by z first equals turning by -z about y afterwards. The exact form
    // reports y = 0.3 - 0.5 = -0.2 with z = 0; the fast form reports z = 0.5 - 0.3 = 0.2 with y =
    // 0.
    Quaternionf q = EulerToQuaternion(Vector3f(float(M_PI / 2), 0.3f, 0.5f), OrderZXY);

    Vector3f exact = QuaternionToEuler(q, OrderZXY);
    EXPECT_NEAR(float(M_PI / 2), exact.x, 1e-3);
    EXPECT_NEAR(-0.2f, exact.y, 1e-5);
    EXPECT_EQ(0.0f, exact.z);

    Vector4f fast = QuaternionToEulerFast(Vector4f(q.x, q.y, q.z, q.w), OrderZXY);
    EXPECT_NEAR(float(M_PI / 2), fast.x, 1e-3);
    EXPECT_EQ(0.0f, fast.y);
    EXPECT_NEAR(0.2f, fast.z, 1e-5);
}

TEST(RotationOrder, FastFormAgreesWithExactAwayFromGimbalLock)
{
    Lcg rng(9);
    for (int order = 0; order < 6; ++order)
    {
        const int middle = kApplied[order][1];
        for (int i = 0; i < 500; ++i)
        {
            Vector3f e(rng.Range(-3.1f, 3.1f), rng.Range(-3.1f, 3.1f), rng.Range(-3.1f, 3.1f));
            // Kept further from ±π/2 than in the round-trip test, since the outer angles grow more
            // sensitive to rounding near the pole and the tolerance here is only 3e-6.
            e[middle] = rng.Range(-1.4f, 1.4f);
            Quaternionf q = EulerToQuaternion(e, RotationOrder(order));
            Vector3f exact = QuaternionToEuler(q, RotationOrder(order));
            Vector4f fast = QuaternionToEulerFast(Vector4f(q.x, q.y, q.z, q.w), RotationOrder(order));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(exact[k], fast[k], 3e-6) << "order " << order << " axis " << k;
            EXPECT_EQ(0.0f, fast.w);
        }
    }
}

TEST(RotationOrder, FastFormWithInvalidOrderIsZero)
{
    // Unlike QuaternionToEuler, which falls back to OrderZXY, the fast form returns all zeros for
    // an order outside 0 to 5.
    Vector4f r = QuaternionToEulerFast(Vector4f(0.1f, 0.2f, 0.3f, 0.9f), RotationOrder(6));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), r);
    r = QuaternionToEulerFast(Vector4f(0.1f, 0.2f, 0.3f, 0.9f), RotationOrder(-3));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), r);
}

TEST(RotationOrder, FastAtanAndAtan2)
{
    const float inf = std::numeric_limits<float>::infinity();
    // A zero x must not leak an infinity or NaN from y / x, and the sign of that zero must not
    // matter when y is positive.
    EXPECT_FLOAT_EQ(float(M_PI / 2), FastAtan2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(float(M_PI / 2), FastAtan2(1.0f, -0.0f));
    // The sign of a zero y selects the side of the branch cut: -0 with a negative x gives -π, not
    // π.
    EXPECT_FLOAT_EQ(-float(M_PI), FastAtan2(-0.0f, -1.0f));
    // An equality check treats -0 and 0 as the same, so the sign bit has to be tested directly.
    EXPECT_TRUE(std::signbit(FastAtan2(-0.0f, 1.0f)));
    EXPECT_FLOAT_EQ(float(M_PI / 2), FastAtan(inf));
    EXPECT_FLOAT_EQ(-float(M_PI / 2), FastAtan(-inf));
    EXPECT_FLOAT_EQ(float(M_PI / 2), FastAsin(1.0f));
    EXPECT_FLOAT_EQ(-float(M_PI / 2), FastAsin(-1.0f));

    // Covers -20 to 20 in steps of 0.01, which includes both sides of ±1 and 0 itself.
    for (int i = -2000; i <= 2000; ++i)
    {
        double r = i / 100.0;
        EXPECT_NEAR(std::atan(r), FastAtan(float(r)), 3e-6) << r;
    }
    Lcg rng(13);
    for (int i = 0; i < 2000; ++i)
    {
        float y = rng.Range(-5, 5), x = rng.Range(-5, 5);
        EXPECT_NEAR(std::atan2(double(y), double(x)), FastAtan2(y, x), 3e-6) << y << " " << x;
        // The slope of arcsine is about 22 at 0.999 and grows without bound towards 1, so the
        // sweep stops short; the end points are checked above.
        float s = rng.Range(-0.999f, 0.999f);
        EXPECT_NEAR(std::asin(double(s)), FastAsin(s), 3e-6) << s;
    }
}
