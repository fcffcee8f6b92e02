#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace smmva = movara::animation;
    namespace smmath = movara::math;

    const float kMuscleTestPi = 3.14159265f;

    smmath::float4 MuscleTestAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return smmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    void MuscleTestExpectRotation(const smmath::float4& e, const smmath::float4& q, float tolerance, const char* what)
    {
        EXPECT_NEAR(1.0f, std::fabs(smmath::Dot(e, q)), tolerance) << what << " (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }

    void MuscleTestExpectVec(float x, float y, float z, const smmath::float4& v, float tolerance, const char* what)
    {
        EXPECT_NEAR(x, v.x, tolerance) << what;
        EXPECT_NEAR(y, v.y, tolerance) << what;
        EXPECT_NEAR(z, v.z, tolerance) << what;
    }

    smmath::float4 MuscleTestPos(const smmva::SkeletonPose& pose, int node)
    {
        return smmath::float4{ pose.m_X[node].t.x, pose.m_X[node].t.y, pose.m_X[node].t.z, 0 };
    }

    float MuscleTestDistance(const smmath::float4& a, const smmath::float4& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }

    smmva::Axes MuscleTestAxes(unsigned type)
    {
        smmva::Axes axes;
        axes.m_PreQ = MuscleTestAxisAngle(1, 2, 0.5f, 0.7f);
        axes.m_PostQ = MuscleTestAxisAngle(-0.3f, 1, 2, 1.1f);
        axes.m_Sgn = smmath::float3{ 1.0f, -1.0f, 1.0f, 0.0f };
        axes.m_Limit.m_Min = smmath::MakeFloat3(-1.2f, -0.8f, -1.5f);
        axes.m_Limit.m_Max = smmath::MakeFloat3(0.9f, 1.0f, 0.6f);
        axes.m_Type = type;
        return axes;
    }

    TEST(MovaraAxesConversions, LimitsMapAnglesToMuscles)
    {
        smmva::Axes axes;
        axes.m_Limit.m_Min = smmath::MakeFloat3(-2.0f, 0.0f, 0.5f);
        axes.m_Limit.m_Max = smmath::MakeFloat3(4.0f, 0.0f, -0.5f);
        // x: -1 at the minimum, +1 at the maximum; y: a zero limit locks the axis; z: limits on
        // the wrong side pass the angle through.
        const struct { float angle, muscle; } xCases[] = { { -2.0f, -1.0f }, { -1.0f, -0.5f }, { 0.0f, 0.0f }, { 4.0f, 1.0f }, { 6.0f, 1.5f } };
        for (const auto& c : xCases)
        {
            EXPECT_FLOAT_EQ(c.muscle, smmva::AxesAnglesToMuscles(axes, smmath::float4{ c.angle, 0, 0, 0 }).x) << c.angle;
            EXPECT_FLOAT_EQ(c.angle, smmva::AxesMusclesToAngles(axes, smmath::float4{ c.muscle, 0, 0, 0 }).x) << c.muscle;
        }
        for (float angle : { -0.7f, 0.7f })
        {
            EXPECT_EQ(0.0f, smmva::AxesAnglesToMuscles(axes, smmath::float4{ 0, angle, 0, 0 }).y);
            EXPECT_EQ(0.0f, smmva::AxesMusclesToAngles(axes, smmath::float4{ 0, angle, 0, 0 }).y);
            EXPECT_EQ(angle, smmva::AxesAnglesToMuscles(axes, smmath::float4{ 0, 0, angle, 0 }).z);
            EXPECT_EQ(angle, smmva::AxesMusclesToAngles(axes, smmath::float4{ 0, 0, angle, 0 }).z);
        }
        // m_Min 0: every negative angle is muscle 0 and comes back as angle 0.
        axes.m_Limit.m_Min.x = 0.0f;
        EXPECT_EQ(0.0f, smmva::AxesAnglesToMuscles(axes, smmath::float4{ -1.0f, 0, 0, 0 }).x);
        EXPECT_EQ(0.0f, smmva::AxesMusclesToAngles(axes, smmath::float4{ -1.0f, 0, 0, 0 }).x);
    }

    TEST(MovaraAxesConversions, RotationsAndAnglesRoundTrip)
    {
        // Plain frames: a twist of a about x is (tan(a/2), 0, 0, 1) normalised, i.e. the rotation.
        smmva::Axes plain;
        plain.m_Type = 0;
        MuscleTestExpectRotation(MuscleTestAxisAngle(1, 0, 0, 0.8f), smmva::AxesAnglesToRotation(plain, smmath::float4{ 0.8f, 0, 0, 0 }), 1e-6f, "twist");
        // 3 pi / 2 wraps to -pi / 2 before halving.
        MuscleTestExpectRotation(MuscleTestAxisAngle(1, 0, 0, -kMuscleTestPi / 2), smmva::AxesAnglesToRotation(plain, smmath::float4{ 1.5f * kMuscleTestPi, 0, 0, 0 }), 1e-6f, "wrapped");
        MuscleTestExpectRotation(MuscleTestAxisAngle(0, 1, 0, kMuscleTestPi / 2), smmva::AxesAnglesToRotation(plain, smmath::float4{ 0, -1.5f * kMuscleTestPi, 0, 0 }), 1e-6f, "wrapped negative");
        // A negative sign flips the axis.
        plain.m_Sgn.z = -1.0f;
        MuscleTestExpectRotation(MuscleTestAxisAngle(0, 0, 1, -0.5f), smmva::AxesAnglesToRotation(plain, smmath::float4{ 0, 0, 0.5f, 0 }), 1e-6f, "sign");
        MuscleTestExpectVec(0, 0, 0.5f, smmva::AxesRotationToAngles(plain, MuscleTestAxisAngle(0, 0, 1, -0.5f)), 1e-6f, "sign back");

        // Euler frames compose z * y * x.
        smmva::Axes euler;
        euler.m_Type = 3;
        const smmath::float4 angles = { 0.3f, -0.4f, 1.2f, 0 };
        const smmath::float4 composed = smmath::QuatMul(MuscleTestAxisAngle(0, 0, 1, angles.z), smmath::QuatMul(MuscleTestAxisAngle(0, 1, 0, angles.y), MuscleTestAxisAngle(1, 0, 0, angles.x)));
        MuscleTestExpectRotation(composed, smmva::AxesAnglesToRotation(euler, angles), 1e-6f, "euler");
        MuscleTestExpectVec(angles.x, angles.y, angles.z, smmva::AxesRotationToAngles(euler, composed), 1e-5f, "euler back");

        // Every decomposition, with pre and post rotations and a flipped sign, inverts itself
        // for angles inside (-pi, pi); and the rotation matches the test's own composition.
        const smmath::float4 cases[] = { { 0.4f, -0.3f, 0.2f, 0 }, { -1.1f, 0.9f, -0.6f, 0 }, { 2.0f, 0.1f, 1.5f, 0 }, { 0, 0, 0, 0 } };
        for (unsigned type : { 0u, 1u, 2u, 3u })
        {
            const smmva::Axes axes = MuscleTestAxes(type);
            for (const smmath::float4& a : cases)
            {
                const smmath::float4 rotation = smmva::AxesAnglesToRotation(axes, a);
                MuscleTestExpectVec(a.x, a.y, a.z, smmva::AxesRotationToAngles(axes, rotation), 2e-5f, "round trip");
                if (type == 3)
                    continue;
                const float tx = std::tan(0.5f * a.x), ty = -std::tan(0.5f * a.y), tz = std::tan(0.5f * a.z);
                smmath::float4 q = type == 1 ? smmath::float4{ tx, ty + tx * tz, tz - tx * ty, 1 }
                    : type == 2 ? smmath::float4{ tx, ty - tx * tz, tz + tx * ty, 1 } : smmath::float4{ tx, ty, tz, 1 };
                q = smmath::QuatMul(smmath::QuatMul(axes.m_PreQ, q), smmath::QuatConj(axes.m_PostQ));
                const float length = std::sqrt(smmath::Dot(q, q));
                MuscleTestExpectRotation(smmath::float4{ q.x / length, q.y / length, q.z / length, q.w / length }, rotation, 1e-5f, "reference");
            }
        }
    }

    class MovaraSkeletonMuscleTest : public ::testing::Test
    {
    protected:
        // A limb along +x: top at the origin, middle one unit out, end two units out; node 3 has
        // no axes.
        void SetUp() override
        {
            m_Skeleton = smmva::CreateSkeleton(4, 3, m_Allocator);
            for (int node = 1; node < 4; ++node)
                m_Skeleton->m_Node[node].m_ParentId = node - 1;
            for (int node = 0; node < 3; ++node)
            {
                m_Skeleton->m_Node[node].m_AxesId = node;
                smmva::Axes& axes = m_Skeleton->m_AxesArray[node];
                axes.m_Type = 1;
                axes.m_Limit.m_Min = smmath::MakeFloat3(-1.5f, -1.5f, -1.5f);
                axes.m_Limit.m_Max = smmath::MakeFloat3(1.5f, 1.5f, 1.5f);
            }
            m_Local = smmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Global = smmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Local->m_X[1].t = smmath::MakeFloat3(1, 0, 0);
            m_Local->m_X[2].t = smmath::MakeFloat3(1, 0, 0);
            m_Local->m_X[3].t = smmath::MakeFloat3(0.2f, 0, 0);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        }

        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
        smmva::Skeleton* m_Skeleton = nullptr;
        smmva::SkeletonPose* m_Local = nullptr;
        smmva::SkeletonPose* m_Global = nullptr;
    };

    TEST_F(MovaraSkeletonMuscleTest, NodeMusclesRoundTrip)
    {
        m_Skeleton->m_AxesArray[1] = MuscleTestAxes(1);
        for (const smmath::float4& muscles : { smmath::float4{ 0.3f, -0.5f, 0.8f, 0 }, smmath::float4{ -0.9f, 0.2f, -0.1f, 0 } })
        {
            smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, muscles, 1);
            const smmath::float4 rotation = m_Local->m_X[1].q;
            const smmath::float4 back = smmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 1);
            MuscleTestExpectVec(muscles.x, muscles.y, muscles.z, back, 2e-5f, "type 1");
            smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, back, 1);
            MuscleTestExpectRotation(rotation, m_Local->m_X[1].q, 1e-6f, "type 1 rotation");
        }
        // No axes: tangents over w and back through normalize(v, 1).
        m_Local->m_X[3].q = MuscleTestAxisAngle(1, -2, 0.5f, 1.3f);
        const smmath::float4 q = m_Local->m_X[3].q;
        const smmath::float4 tangent = smmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 3);
        MuscleTestExpectVec(q.x / q.w, q.y / q.w, q.z / q.w, tangent, 1e-6f, "no axes");
        smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, tangent, 3);
        MuscleTestExpectRotation(q, m_Local->m_X[3].q, 1e-6f, "no axes back");
        // Euler joints take the muscles as angles directly, without the limits.
        m_Skeleton->m_AxesArray[2].m_Type = 3;
        smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, smmath::float4{ 0, 0, 2.0f, 0 }, 2);
        MuscleTestExpectRotation(MuscleTestAxisAngle(0, 0, 1, 2.0f), m_Local->m_X[2].q, 1e-6f, "euler");
        // Nodes outside the skeleton are left alone.
        smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, smmath::float4{ 1, 1, 1, 0 }, 4);
        smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, smmath::float4{ 1, 1, 1, 0 }, -1);
        MuscleTestExpectVec(0, 0, 0, smmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 4), 0.0f, "outside");
    }

    TEST_F(MovaraSkeletonMuscleTest, AlignBoneAxisKeepsTheOldDirectionAndTheNewTwist)
    {
        m_Skeleton->m_AxesArray[1].m_PostQ = MuscleTestAxisAngle(0, 0, 1, 0.4f);
        const smmath::float4 postQ = m_Skeleton->m_AxesArray[1].m_PostQ;
        const smmath::float4 oldRotation = MuscleTestAxisAngle(0, 1, 1, 0.9f);
        smmath::float4 newRotation = MuscleTestAxisAngle(1, -1, 0.3f, 1.4f);
        const smmath::float4 unaligned = newRotation;
        smmva::SkeletonAlignBoneAxis(*m_Skeleton, oldRotation, newRotation, 1);
        const smmath::float3 xAxis = smmath::MakeFloat3(1, 0, 0);
        const smmath::float3 oldAxis = smmath::QuatMulVec(smmath::QuatMul(oldRotation, postQ), xAxis);
        const smmath::float3 newAxis = smmath::QuatMulVec(smmath::QuatMul(newRotation, postQ), xAxis);
        MuscleTestExpectVec(oldAxis.x, oldAxis.y, oldAxis.z, smmath::float4{ newAxis.x, newAxis.y, newAxis.z, 0 }, 1e-5f, "axis");
        // The change is a swing: it turns about an axis perpendicular to the bone.
        const smmath::float4 change = smmath::QuatMul(newRotation, smmath::QuatConj(unaligned));
        const smmath::float3 unalignedAxis = smmath::QuatMulVec(smmath::QuatMul(unaligned, postQ), xAxis);
        EXPECT_NEAR(0.0f, change.x * unalignedAxis.x + change.y * unalignedAxis.y + change.z * unalignedAxis.z, 1e-5f);
        // Without axes nothing changes.
        smmath::float4 untouched = unaligned;
        smmva::SkeletonAlignBoneAxis(*m_Skeleton, oldRotation, untouched, 3);
        EXPECT_EQ(unaligned.x, untouched.x);
        EXPECT_EQ(unaligned.w, untouched.w);
    }

    TEST_F(MovaraSkeletonMuscleTest, StretchStartsNearFullReach)
    {
        const struct { float distance, factor; } cases[] = {
            { 1.8f, 1.0f },                     // inside (1 - h) of the reach of 2
            { 1.9f, 1.0f },                     // exactly at (1 - h): not beyond
            { 1.95f, 1.0f + 0.05f * 0.0625f },  // k = 0.25
            { 2.0f, 1.0f + 0.05f * 0.25f },     // full reach: k = 0.5
            { 2.1f, 1.05f },                    // (1 + h): the whole stretch
            { 3.0f, 1.05f },
        };
        for (const auto& c : cases)
        {
            SetUp();
            smmva::SkeletonStretchLimb(*m_Skeleton, 0, 1, 2, smmath::float4{ 0, c.distance, 0, 0 }, 0.05f, *m_Local, *m_Global);
            EXPECT_NEAR(c.factor, m_Local->m_X[1].t.x, 1e-6f) << c.distance;
            EXPECT_NEAR(c.factor, m_Local->m_X[2].t.x, 1e-6f) << c.distance;
            EXPECT_EQ(0.2f, m_Local->m_X[3].t.x);
        }
    }

    TEST_F(MovaraSkeletonMuscleTest, TwoBoneSolveReachesTheGoal)
    {
        const smmath::float4 goals[] = { { 1.2f, 0.8f, 0.3f, 0 }, { 0.3f, -1.0f, 0.5f, 0 }, { -0.5f, 0.5f, -0.9f, 0 } };
        for (const smmath::float4& goal : goals)
        {
            SetUp();
            m_Local->m_X[1].q = MuscleTestAxisAngle(0, 0, 1, 0.3f);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            smmva::SkeletonSolveTwoBone(*m_Skeleton, 0, 1, 2, goal, *m_Local, *m_Global, 1.0f);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            EXPECT_NEAR(0.0f, MuscleTestDistance(goal, MuscleTestPos(*m_Global, 2)), 2e-4f) << goal.x;
            // The segments keep their lengths.
            EXPECT_NEAR(1.0f, MuscleTestDistance(MuscleTestPos(*m_Global, 1), MuscleTestPos(*m_Global, 2)), 1e-5f);
        }
        // Weight 0 brings back the remembered rotations.
        SetUp();
        m_Local->m_X[0].q = MuscleTestAxisAngle(0, 1, 0, 0.2f);
        m_Local->m_X[1].q = MuscleTestAxisAngle(0, 0, 1, 0.3f);
        const smmath::float4 top = m_Local->m_X[0].q;
        const smmath::float4 middle = m_Local->m_X[1].q;
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        smmva::SkeletonSolveTwoBone(*m_Skeleton, 0, 1, 2, goals[0], *m_Local, *m_Global, 0.0f);
        MuscleTestExpectRotation(top, m_Local->m_X[0].q, 1e-6f, "top restored");
        MuscleTestExpectRotation(middle, m_Local->m_X[1].q, 1e-6f, "middle restored");

        // A zero-length segment has nothing to solve: the rotations stay, nothing is NaN.
        SetUp();
        m_Local->m_X[1].t = smmath::MakeFloat3(0, 0, 0);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        smmva::SkeletonSolveTwoBone(*m_Skeleton, 0, 1, 2, goals[0], *m_Local, *m_Global, 1.0f);
        MuscleTestExpectRotation(smmath::QuatIdentity(), m_Local->m_X[1].q, 1e-6f, "degenerate middle");
        EXPECT_TRUE(std::isfinite(m_Local->m_X[0].q.w));
    }

    TEST_F(MovaraSkeletonMuscleTest, HintTurnsTheBendTowardsTheHint)
    {
        // Straight limb: nothing to turn.
        smmva::SkeletonSolveHint(*m_Skeleton, 0, 1, 2, smmath::float4{ 1, 1, 0, 0 }, *m_Local, *m_Global, 1.0f, 0.05f);
        MuscleTestExpectRotation(smmath::QuatIdentity(), m_Local->m_X[0].q, 0.0f, "straight");

        // Bent in the x-y plane towards +y; a hint along +z turns the bend onto +z about the
        // top-to-end axis.
        m_Local->m_X[0].q = MuscleTestAxisAngle(0, 0, 1, 0.5f);
        m_Local->m_X[1].q = MuscleTestAxisAngle(0, 0, 1, -1.0f);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        const smmath::float4 endBefore = MuscleTestPos(*m_Global, 2);
        smmva::SkeletonSolveHint(*m_Skeleton, 0, 1, 2, smmath::float4{ 0.5f, 0, 3, 0 }, *m_Local, *m_Global, 1.0f, 0.05f);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        const smmath::float4 endAfter = MuscleTestPos(*m_Global, 2);
        EXPECT_NEAR(0.0f, MuscleTestDistance(endBefore, endAfter), 1e-5f) << "the end stays on the axis";
        const smmath::float4 middle = MuscleTestPos(*m_Global, 1);
        // The bend (middle minus its projection on the axis) now points along +z.
        const float axisLength = std::sqrt(endAfter.x * endAfter.x + endAfter.y * endAfter.y + endAfter.z * endAfter.z);
        const smmath::float4 a = { endAfter.x / axisLength, endAfter.y / axisLength, endAfter.z / axisLength, 0 };
        const float along = middle.x * a.x + middle.y * a.y + middle.z * a.z;
        const smmath::float4 bend = { middle.x - a.x * along, middle.y - a.y * along, middle.z - a.z * along, 0 };
        const float bendLength = std::sqrt(bend.x * bend.x + bend.y * bend.y + bend.z * bend.z);
        const smmath::float4 hint = { 0.5f, 0, 3, 0 };
        const float hintAlong = hint.x * a.x + hint.y * a.y + hint.z * a.z;
        const smmath::float4 hintAcross = { hint.x - a.x * hintAlong, hint.y - a.y * hintAlong, hint.z - a.z * hintAlong, 0 };
        const float hintLength = std::sqrt(hintAcross.x * hintAcross.x + hintAcross.y * hintAcross.y + hintAcross.z * hintAcross.z);
        EXPECT_NEAR(1.0f, (bend.x * hintAcross.x + bend.y * hintAcross.y + bend.z * hintAcross.z) / (bendLength * hintLength), 1e-5f);

        // Half the weight turns half the way (the arc's vector part is scaled, then normalised).
        SetUp();
        m_Local->m_X[0].q = MuscleTestAxisAngle(0, 0, 1, 0.5f);
        m_Local->m_X[1].q = MuscleTestAxisAngle(0, 0, 1, -1.0f);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        smmva::SkeletonSolveHint(*m_Skeleton, 0, 1, 2, hint, *m_Local, *m_Global, 0.0f, 0.05f);
        MuscleTestExpectRotation(MuscleTestAxisAngle(0, 0, 1, 0.5f), m_Local->m_X[0].q, 1e-6f, "weight 0");
    }

    TEST_F(MovaraSkeletonMuscleTest, AStraightLimbIsPreBentIntoAPlaneAndReachesTheGoal)
    {
        // The middle joint's frame is turned 0.6 about z: the straight limb (identity rotation)
        // sits at angle -0.6, muscle -0.4. The pre-bend to 0.9 of that bends the limb 0.06
        // towards +y, and the solve bends on that way: for the goal (1.2, 0, 0) the lower segment
        // turns to pi - acos(0.28) from x, the end to (0.72, 0.96), and the swing onto the goal
        // puts the middle node at (0.6, -0.8).
        const smmath::float4 goals[] = { { 1.2f, 0, 0, 0 }, { 1.2f, 0.8f, 0, 0 }, { 0.3f, -1.0f, 0.5f, 0 } };
        for (const smmath::float4& goal : goals)
        {
            SetUp();
            m_Skeleton->m_AxesArray[1].m_PreQ = MuscleTestAxisAngle(0, 0, 1, 0.6f);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            EXPECT_NEAR(-0.4f, smmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 1).z, 1e-5f);
            smmva::SkeletonSolveTwoBone(*m_Skeleton, 0, 1, 2, goal, *m_Local, *m_Global, 1.0f);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            EXPECT_NEAR(0.0f, MuscleTestDistance(goal, MuscleTestPos(*m_Global, 2)), 2e-4f) << goal.x;
            if (goal.y == 0.0f)
                MuscleTestExpectVec(0.6f, -0.8f, 0.0f, MuscleTestPos(*m_Global, 1), 2e-4f, "bent the joint's way");
        }
        // The pre-bend also drops the middle joint's y muscle: a limb bent out of the x-y plane
        // is solved in that plane, so a goal in it leaves the middle node in it.
        SetUp();
        m_Skeleton->m_AxesArray[1].m_PreQ = MuscleTestAxisAngle(0, 0, 1, 0.6f);
        smmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, smmath::float4{ 0, 0.3f, -0.2f, 0 }, 1);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        ASSERT_GT(std::fabs(MuscleTestPos(*m_Global, 2).z), 0.1f);
        const smmath::float4 goal = { 1.2f, 0.5f, 0, 0 };
        smmva::SkeletonSolveTwoBone(*m_Skeleton, 0, 1, 2, goal, *m_Local, *m_Global, 1.0f);
        smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        EXPECT_NEAR(0.0f, MuscleTestDistance(goal, MuscleTestPos(*m_Global, 2)), 2e-4f);
        EXPECT_NEAR(0.0f, MuscleTestPos(*m_Global, 1).z, 1e-5f);
    }

    TEST_F(MovaraSkeletonMuscleTest, TheHintTurnRampsUpBetweenOnceAndTwiceTheTolerance)
    {
        // Top straight, middle bent 60 degrees about z: the bend off the top-to-end axis is
        // sin(30) = 0.5 long, the limb 2 long, so the ramp's limit is 2 x tolerance. The hint
        // lies along +z, a quarter turn from the bend: the arc's vector part scaled by r turns
        // the bend 2 atan(r).
        struct Case { float tolerance; float weight; float ramp; };
        const Case cases[] = {
            { 0.1f, 1.0f, 1.0f },       // 0.5 beyond twice the limit 0.2
            { 0.1f, 0.5f, 1.0f },
            { 1.0f / 6.0f, 1.0f, 0.5f },// 0.5 = 1.5 x the limit 1/3
            { 0.2f, 1.0f, 0.25f },      // 1 - (0.8 - 0.5) / 0.4
            { 0.26f, 1.0f, 0.0f },      // below the limit 0.52: no turn
        };
        for (const Case& c : cases)
        {
            SetUp();
            m_Local->m_X[1].q = MuscleTestAxisAngle(0, 0, 1, kMuscleTestPi / 3.0f);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            const smmath::float4 end = MuscleTestPos(*m_Global, 2);
            const float endLength = std::sqrt(end.x * end.x + end.y * end.y);
            const auto bendOf = [&](const smmva::SkeletonPose& pose) {
                const smmath::float4 m = MuscleTestPos(pose, 1);
                const float along = (m.x * end.x + m.y * end.y + m.z * end.z) / (endLength * endLength);
                return smmath::float4{ m.x - end.x * along, m.y - end.y * along, m.z - end.z * along, 0 };
            };
            const smmath::float4 before = bendOf(*m_Global);
            ASSERT_NEAR(0.5f, std::sqrt(before.x * before.x + before.y * before.y + before.z * before.z), 1e-5f);
            smmva::SkeletonSolveHint(*m_Skeleton, 0, 1, 2, smmath::float4{ 0, 0, 3, 0 }, *m_Local, *m_Global, c.weight, c.tolerance);
            smmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            const smmath::float4 after = bendOf(*m_Global);
            const float cx = before.y * after.z - before.z * after.y, cy = before.z * after.x - before.x * after.z, cz = before.x * after.y - before.y * after.x;
            const float turned = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), before.x * after.x + before.y * after.y + before.z * after.z);
            EXPECT_NEAR(2.0f * std::atan(c.ramp * c.weight), turned, 2e-4f) << c.tolerance << " " << c.weight;
            EXPECT_GE(after.z, 0.0f) << "towards the hint";
            EXPECT_NEAR(0.0f, MuscleTestDistance(end, MuscleTestPos(*m_Global, 2)), 1e-5f) << "the end stays on the axis";
        }
    }

    TEST_F(MovaraSkeletonMuscleTest, HandPoseDrivesMappedPhalanges)
    {
        // Three phalanges of the thumb map to nodes 1 to 3; the index finger's intermediate to
        // node 0 (no axes there after the reset below); the rest unmapped.
        for (int node = 0; node < 4; ++node)
            m_Skeleton->m_Node[node].m_AxesId = -1;
        smmva::Hand hand;
        hand.m_HandBoneIndex[0] = 1;
        hand.m_HandBoneIndex[1] = 2;
        hand.m_HandBoneIndex[2] = -1;
        hand.m_HandBoneIndex[4] = 0;
        m_Local->m_X[3].q = MuscleTestAxisAngle(1, 0, 0, 0.25f);
        smmva::HandPose pose;
        smmva::ResetHandPose(pose);
        pose.m_DoFArray[0] = 0.4f;   // thumb 1 stretched
        pose.m_DoFArray[1] = -0.3f;  // thumb spread
        pose.m_DoFArray[2] = 0.6f;   // thumb 2 stretched
        pose.m_DoFArray[3] = 0.9f;   // thumb 3 stretched
        pose.m_DoFArray[5] = 0.7f;   // index spread: ignored by the intermediate phalange
        pose.m_DoFArray[6] = -0.2f;  // index 2 stretched
        smmva::HandPoseToSkeletonPose(hand, *m_Skeleton, pose, *m_Local);
        const auto normalized = [](float x, float y, float z) {
            const float length = std::sqrt(x * x + y * y + z * z + 1.0f);
            return smmath::float4{ x / length, y / length, z / length, 1.0f / length };
        };
        MuscleTestExpectRotation(normalized(0, -0.3f, 0.4f), m_Local->m_X[1].q, 1e-6f, "proximal");
        MuscleTestExpectRotation(normalized(0, 0, 0.6f), m_Local->m_X[2].q, 1e-6f, "intermediate");
        MuscleTestExpectRotation(normalized(0, 0, -0.2f), m_Local->m_X[0].q, 1e-6f, "index intermediate");
        // The distal thumb phalange is unmapped: node 3 keeps its rotation.
        MuscleTestExpectRotation(MuscleTestAxisAngle(1, 0, 0, 0.25f), m_Local->m_X[3].q, 0.0f, "unmapped");
    }
} // namespace
