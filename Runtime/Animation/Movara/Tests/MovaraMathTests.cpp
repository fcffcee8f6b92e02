/*
 * Checks the quaternion, vector and transform helpers against results that can be worked out by
 * hand. Quaternions are stored as x, y, z, w with the real part last, and the tests share no
 * state.
 */
#include "Runtime/Animation/Movara/MovaraMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace mvmath = movara::math;

    TEST(MovaraMath, HamiltonProductOfUnitAxes)
    {
        const mvmath::float4 i{ 1, 0, 0, 0 }, j{ 0, 1, 0, 0 }, k{ 0, 0, 1, 0 };
        struct Case { mvmath::float4 a, b, expected; };
        // The first two rows differ only in operand order and in the sign of the result, so a
        // swapped product fails. Components are just 0 and 1 in size, which makes exact comparison
        // possible.
        const Case cases[] = {
            { i, j, k },
            { j, i, { 0, 0, -1, 0 } },
            { j, k, i },
            { k, i, j },
            { i, i, { 0, 0, 0, -1 } },
        };
        for (const Case& c : cases)
        {
            const mvmath::float4 r = mvmath::QuatMul(c.a, c.b);
            EXPECT_EQ(c.expected.x, r.x);
            EXPECT_EQ(c.expected.y, r.y);
            EXPECT_EQ(c.expected.z, r.z);
            EXPECT_EQ(c.expected.w, r.w);
        }
    }

    TEST(MovaraMath, RotationOfAVectorFollowsTheRightHand)
    {
        // 90 degrees about z takes x to y.
        const float h = std::sqrt(0.5f);
        const mvmath::float3 r = mvmath::QuatMulVec(mvmath::float4{ 0, 0, h, h }, mvmath::MakeFloat3(1, 0, 0));
        EXPECT_NEAR(0.0f, r.x, 1e-6f);
        EXPECT_NEAR(1.0f, r.y, 1e-6f);
        EXPECT_NEAR(0.0f, r.z, 1e-6f);
    }

    TEST(MovaraMath, RsqrtAndNormalisation)
    {
        // The tolerance scales with the result, about one part in a million: for 0.25 the expected
        // value is 2 and the margin 2e-6. A fixed margin could not serve both 1e-20 and 1e20.
        for (float v : { 1e-20f, 0.25f, 2.0f, 3.0f, 1e20f })
            EXPECT_NEAR(1.0 / std::sqrt(double(v)), double(mvmath::Rsqrt(v)), 1e-6 / std::sqrt(double(v))) << v;
        EXPECT_TRUE(std::isinf(mvmath::Rsqrt(0.0f)));
        // The length is 5, so 3 and 4 become 0.6 and 0.8.
        const mvmath::float4 n = mvmath::QuatNormalize(mvmath::float4{ 0, 3, 0, 4 });
        EXPECT_NEAR(0.6f, n.y, 1e-7f);
        EXPECT_NEAR(0.8f, n.w, 1e-7f);
        // A zero or not finite quaternion has no direction: the identity.
        for (const mvmath::float4& q : { mvmath::float4{ 0, 0, 0, 0 }, mvmath::float4{ NAN, 0, 0, 1 }, mvmath::float4{ INFINITY, 0, 0, 0 } })
        {
            const mvmath::float4 r = mvmath::QuatNormalize(q);
            EXPECT_EQ(0.0f, r.x);
            EXPECT_EQ(0.0f, r.y);
            EXPECT_EQ(0.0f, r.z);
            EXPECT_EQ(1.0f, r.w);
        }
    }

    TEST(MovaraMath, TransformProductAndInverse)
    {
        const float h = std::sqrt(0.5f);
        mvmath::xform parent = mvmath::IdentityXform();
        parent.t = mvmath::MakeFloat3(1, 2, 3);
        parent.q = mvmath::float4{ 0, 0, h, h };
        parent.s = mvmath::MakeFloat3(2, 2, 2);
        mvmath::xform child = mvmath::IdentityXform();
        child.t = mvmath::MakeFloat3(1, 0, 0);
        const mvmath::xform global = mvmath::XformMul(parent, child);
        // Scaled by 2, turned onto y, moved by (1, 2, 3).
        EXPECT_NEAR(1.0f, global.t.x, 1e-6f);
        EXPECT_NEAR(4.0f, global.t.y, 1e-6f);
        EXPECT_NEAR(3.0f, global.t.z, 1e-6f);
        // Undoes the product in reverse order: (1, 4, 3) less (1, 2, 3) is (0, 2, 0), turned back
        // it is (2, 0, 0), and divided by the scale it is the child's (1, 0, 0) again.
        const mvmath::xform back = mvmath::XformInvMul(parent, global);
        EXPECT_NEAR(1.0f, back.t.x, 1e-6f);
        EXPECT_NEAR(0.0f, back.t.y, 1e-6f);
        EXPECT_NEAR(1.0f, back.q.w, 1e-6f);
        EXPECT_NEAR(1.0f, back.s.x, 1e-6f);
    }

    TEST(MovaraMath, ConvertersToCoreTypesKeepComponentOrder)
    {
        // Four different values, so that a swapped component or a real part placed first would
        // show.
        const Quaternionf q = mvmath::ToQuaternionf(mvmath::float4{ 0.1f, 0.2f, 0.3f, 0.4f });
        EXPECT_EQ(0.1f, q.x);
        EXPECT_EQ(0.4f, q.w);
        const mvmath::float4 f = mvmath::FromQuaternionf(Quaternionf(0.5f, 0.6f, 0.7f, 0.8f));
        EXPECT_EQ(0.7f, f.z);
        EXPECT_EQ(0.8f, f.w);
        const Vector3f v = mvmath::ToVector3f(mvmath::MakeFloat3(1, 2, 3));
        EXPECT_EQ(3.0f, v.z);
        EXPECT_EQ(2.0f, mvmath::FromVector3f(Vector3f(1, 2, 3)).y);
    }
} // namespace
