/*
 * Checks how twist is shared between a limb bone and its child, on a chain of one root and three
 * arm nodes. Pose turns muscle values into local rotations and refreshes the globals; a test then
 * calls a twist function and examines m_Local. Expected rotations come from GlobalRotation and
 * BoneAxis, which read m_Local directly, so no recompute is needed after the call. The property
 * behind most checks is that the bone keeps its direction and the hand its world rotation while
 * twist moves between them.
 */
#include "Runtime/Animation/Movara/HumanTwist.h"
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace twmva = movara::animation;
    namespace twmath = movara::math;

    // Divides by the axis length, so the axis need not be normalised but must not be zero. Axis
    // (0, 0, 1) with -0.8 radians gives z = sin(-0.4), about -0.389, and w about 0.921.
    twmath::float4 TwistTestAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return twmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    // Takes q and -q as equal, since they are the same rotation. The dot product is the cosine of
    // half the angle, so a tolerance of 1e-5 allows about 0.009 radians, or half a degree.
    void TwistTestExpectRotation(const twmath::float4& e, const twmath::float4& q, float tolerance, const char* what)
    {
        EXPECT_NEAR(1.0f, std::fabs(twmath::Dot(e, q)), tolerance) << what << " (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }

    class MovaraHumanTwistTest : public ::testing::Test
    {
    protected:
        // Root, then the left upper arm, forearm and hand, each with its own joint frame.
        void SetUp() override
        {
            m_Human = twmva::CreateHuman(m_Allocator);
            m_Skeleton = twmva::CreateSkeleton(4, 3, m_Allocator);
            for (int node = 1; node < 4; ++node)
            {
                // Each node hangs on the one before it and uses axes one lower than its own index,
                // because the root has none.
                m_Skeleton->m_Node[node].m_ParentId = node - 1;
                m_Skeleton->m_Node[node].m_AxesId = node - 1;
                twmva::Axes& axes = m_Skeleton->m_AxesArray[node - 1];
                axes.m_PreQ = TwistTestAxisAngle(0.2f, 1, 0.4f, 0.3f * node);
                axes.m_PostQ = TwistTestAxisAngle(1, -0.5f, 0.3f, 0.25f * node);
                axes.m_Limit.m_Min = twmath::MakeFloat3(-1.5f, -1.2f, -1.4f);
                axes.m_Limit.m_Max = twmath::MakeFloat3(1.3f, 1.1f, 1.6f);
                axes.m_Type = 1;
            }
            m_Human->m_Skeleton.Set(m_Skeleton);
            m_Human->m_HumanBoneIndex[twmva::kBoneLeftUpperArm] = 1;
            m_Human->m_HumanBoneIndex[twmva::kBoneLeftLowerArm] = 2;
            m_Human->m_HumanBoneIndex[twmva::kBoneLeftHand] = 3;
            m_Local = twmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Global = twmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Scratch = twmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            for (int node = 1; node < 4; ++node)
                m_Local->m_X[node].t = twmath::MakeFloat3(0.3f, 0, 0);
            // The root is turned so that local and global rotations differ; mixing them up would
            // otherwise go unseen.
            m_Local->m_X[0].q = TwistTestAxisAngle(0, 1, 0, 0.7f);
            Pose(twmath::float4{ 0.3f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.5f, 0.1f, 0.6f, 0 }, twmath::float4{ -0.2f, 0.3f, 0.1f, 0 });
        }

        // In each vector x is the twist about the bone, and y and z swing it. The root and the
        // translations are not touched. The muscles are converted through the current axes, so a
        // change of axes type must come before this call.
        void Pose(const twmath::float4& upper, const twmath::float4& lower, const twmath::float4& hand)
        {
            twmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, upper, 1);
            twmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, lower, 2);
            twmva::SkeletonSetNodeMuscles(*m_Skeleton, *m_Local, hand, 3);
            twmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        }

        // The test's own forward kinematics of the rotations.
        twmath::float4 GlobalRotation(int node) const
        {
            twmath::float4 q = m_Local->m_X[0].q;
            for (int n = 1; n <= node; ++n)
                q = twmath::QuatMul(q, m_Local->m_X[n].q);
            return q;
        }

        // The x axis of the joint frame, seen from the parent. Twist turns about this very axis,
        // so it shows whether the direction was kept. The node must be at least 1, as the root has
        // no axes.
        twmath::float3 BoneAxis(int node) const
        {
            const twmath::float4 postQ = m_Skeleton->m_AxesArray[node - 1].m_PostQ;
            return twmath::QuatMulVec(twmath::QuatMul(m_Local->m_X[node].q, postQ), twmath::MakeFloat3(1, 0, 0));
        }

        movara::memory::ChainedAllocator m_Allocator{ 8192, kMemAnimation };
        twmva::Human* m_Human = nullptr;
        twmva::Skeleton* m_Skeleton = nullptr;
        twmva::SkeletonPose* m_Local = nullptr;
        twmva::SkeletonPose* m_Global = nullptr;
        twmva::SkeletonPose* m_Scratch = nullptr;
    };

    TEST_F(MovaraHumanTwistTest, TwistDistributionKeepsTheChildInPlace)
    {
        // Weight 1 changes nothing, for every non-Euler decomposition.
        for (unsigned type : { 0u, 1u, 2u })
        {
            for (int i = 0; i < 3; ++i)
                m_Skeleton->m_AxesArray[i].m_Type = type;
            Pose(twmath::float4{ 0.3f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.5f, 0.1f, 0.6f, 0 }, twmath::float4{ -0.2f, 0.3f, 0.1f, 0 });
            const twmath::float4 lower = m_Local->m_X[2].q;
            const twmath::float4 hand = m_Local->m_X[3].q;
            // A weight of 1 means that the bone keeps all of its own twist, so nothing is left to
            // hand on.
            twmva::HumanTwistBone(*m_Human, *m_Local, *m_Global, twmva::kBoneLeftLowerArm, twmva::kBoneLeftHand, 1.0f);
            TwistTestExpectRotation(lower, m_Local->m_X[2].q, 1e-5f, "lower, weight 1");
            TwistTestExpectRotation(hand, m_Local->m_X[3].q, 1e-5f, "hand, weight 1");
        }

        // Weight 0: the forearm keeps its direction and loses its twist; the hand stays put.
        for (int i = 0; i < 3; ++i)
            m_Skeleton->m_AxesArray[i].m_Type = 1;
        Pose(twmath::float4{ 0.3f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.5f, 0.1f, 0.6f, 0 }, twmath::float4{ -0.2f, 0.3f, 0.1f, 0 });
        const twmath::float3 axis = BoneAxis(2);
        const twmath::float4 handGlobal = GlobalRotation(3);
        const twmath::float4 upper = m_Local->m_X[1].q;
        twmva::HumanTwistBone(*m_Human, *m_Local, *m_Global, twmva::kBoneLeftLowerArm, twmva::kBoneLeftHand, 0.0f);
        const twmath::float3 after = BoneAxis(2);
        EXPECT_NEAR(axis.x, after.x, 1e-5f);
        EXPECT_NEAR(axis.y, after.y, 1e-5f);
        EXPECT_NEAR(axis.z, after.z, 1e-5f);
        // The forearm went in with (0.5, 0.1, 0.6); weight 0 must remove the 0.5 and leave the two
        // swing values alone.
        const twmath::float4 muscles = twmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 2);
        EXPECT_NEAR(0.0f, muscles.x, 1e-5f);
        EXPECT_NEAR(0.1f, muscles.y, 1e-5f);
        EXPECT_NEAR(0.6f, muscles.z, 1e-5f);
        // The hand has to make up for what the forearm lost. If L becomes L', the hand's H must
        // become conj(L') * L * H for the product down the chain to stay the same.
        TwistTestExpectRotation(handGlobal, GlobalRotation(3), 1e-5f, "hand keeps its world rotation");
        TwistTestExpectRotation(upper, m_Local->m_X[1].q, 0.0f, "the parent is not touched");

        // A bone the human does not map is skipped.
        m_Human->m_HumanBoneIndex[twmva::kBoneLeftHand] = -1;
        const twmath::float4 unchanged = m_Local->m_X[2].q;
        twmva::HumanTwistBone(*m_Human, *m_Local, *m_Global, twmva::kBoneLeftLowerArm, twmva::kBoneLeftHand, 0.0f);
        EXPECT_EQ(unchanged.x, m_Local->m_X[2].q.x);
        // Index 7 lies beyond the four nodes of this skeleton, and must be skipped just like -1.
        m_Human->m_HumanBoneIndex[twmva::kBoneLeftHand] = 7;
        twmva::HumanTwistBone(*m_Human, *m_Local, *m_Global, twmva::kBoneLeftLowerArm, twmva::kBoneLeftHand, 0.0f);
        EXPECT_EQ(unchanged.w, m_Local->m_X[2].q.w);
    }

    TEST_F(MovaraHumanTwistTest, TwistStepUsesTheHumanFactors)
    {
        // Only the forearm is twisted: the upper arm's pass has nothing to take.
        Pose(twmath::float4{ 0.0f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.6f, 0.1f, 0.6f, 0 }, twmath::float4{ 0.0f, 0.3f, 0.1f, 0 });
        const twmath::float4 handGlobal = GlobalRotation(3);
        const twmath::float4 upper = m_Local->m_X[1].q;
        m_Human->m_ForeArmTwist = m_Human->m_ArmTwist = 1.0f;
        twmva::HumanTwistStep(*m_Human, *m_Local, *m_Global);
        EXPECT_NEAR(0.6f, twmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 2).x, 1e-5f) << "factors 1 change nothing";

        m_Human->m_ForeArmTwist = m_Human->m_ArmTwist = 0.5f;
        // The first call left the pose as it was, so this one still starts from a forearm twist of
        // 0.6 and keeps 0.6 * 0.5 = 0.3.
        twmva::HumanTwistStep(*m_Human, *m_Local, *m_Global);
        EXPECT_NEAR(0.3f, twmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, 2).x, 1e-5f) << "the default halves the forearm's twist";
        TwistTestExpectRotation(upper, m_Local->m_X[1].q, 1e-5f, "upper arm");
        TwistTestExpectRotation(handGlobal, GlobalRotation(3), 1e-5f, "hand");
    }

    TEST_F(MovaraHumanTwistTest, GoalEndRotationMovesTheHandTwistIntoTheForearm)
    {
        // A hand with no twist to speak of: nothing changes.
        Pose(twmath::float4{ 0.3f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.5f, 0.1f, 0.6f, 0 }, twmath::float4{ 0.0002f, 0.3f, 0.1f, 0 });
        const twmath::float4 lower = m_Local->m_X[2].q;
        const twmath::float4 hand = m_Local->m_X[3].q;
        twmva::HumanLimbTwistTransfer(*m_Human, *m_Local, *m_Scratch, twmva::kBoneLeftLowerArm, twmva::kBoneLeftHand, 3, 0.05f);
        EXPECT_EQ(lower.x, m_Local->m_X[2].q.x);
        EXPECT_EQ(lower.w, m_Local->m_X[2].q.w);
        EXPECT_EQ(hand.y, m_Local->m_X[3].q.y);

        // One pass: the hand ends at the goal rotation, the forearm keeps its direction.
        const twmath::float4 goals[] = { TwistTestAxisAngle(1, 0.2f, 0.1f, 1.2f), TwistTestAxisAngle(-0.3f, 1, 0.5f, 2.0f), TwistTestAxisAngle(0, 0, 1, -0.8f) };
        for (const twmath::float4& goal : goals)
        {
            // Posed anew for every goal, because the previous pass has moved twist into the
            // forearm.
            Pose(twmath::float4{ 0.3f, 0.2f, -0.4f, 0 }, twmath::float4{ 0.5f, 0.1f, 0.6f, 0 }, twmath::float4{ -0.2f, 0.3f, 0.1f, 0 });
            const twmath::float3 axis = BoneAxis(2);
            twmva::HumanGoalEndRotation(*m_Human, goal, twmva::kHumanGoalLeftHand, *m_Local, *m_Global, *m_Scratch);
            // The goal is compared with the node's own global rotation, without the post rotation
            // that the IK solver's rotation goals involve.
            TwistTestExpectRotation(goal, GlobalRotation(3), 1e-5f, "hand at the goal");
            const twmath::float3 after = BoneAxis(2);
            EXPECT_NEAR(axis.x, after.x, 1e-5f);
            EXPECT_NEAR(axis.y, after.y, 1e-5f);
            EXPECT_NEAR(axis.z, after.z, 1e-5f);
        }
        // A goal whose chain the human does not map is skipped.
        const twmath::float4 before = m_Local->m_X[3].q;
        // The right arm is not mapped in this fixture. The next call uses index 4, one past the
        // last of the four goals, and neither may change the pose.
        twmva::HumanGoalEndRotation(*m_Human, goals[0], twmva::kHumanGoalRightHand, *m_Local, *m_Global, *m_Scratch);
        twmva::HumanGoalEndRotation(*m_Human, goals[0], 4, *m_Local, *m_Global, *m_Scratch);
        EXPECT_EQ(before.z, m_Local->m_X[3].q.z);
    }
} // namespace
