/*
 * Builds a small artificial human from a table of joint positions and checks folding, retargeting
 * and IK against values the tests work out on their own. The first fixture makes the human, its
 * skeleton and the poses. The second runs one retargeting on top of that and clears the IK
 * weights, so a test switches on just the effect it needs. Data runs from muscles and root in
 * m_Pose, through HumanPoseToSkeletonPose, into m_Work and m_Local. SkeletonPoseComputeGlobal must
 * then bring m_Global into step with m_Local before globals are read or the next step runs.
 */
#include "Runtime/Animation/Movara/HumanIK.h"
#include "Runtime/Animation/Movara/HumanRetarget.h"
#include "Runtime/Animation/Movara/HumanTwist.h"
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <algorithm>

namespace
{
    namespace rtmva = movara::animation;
    namespace rtmath = movara::math;

    // Positions are in the figure's own space, not relative to the parent bone; SetUp turns them
    // into parent offsets.
    struct RetargetSpot
    {
        float x, y, z;
    };

    // A standing figure facing +z, right along +x; node 0 is the skeleton root, bone b is node b + 1.
    const RetargetSpot kRetargetStanding[rtmva::kHumanBoneCount] = {
        { 0.0f, 1.0f, 0.0f }, { -0.1f, 0.95f, 0.0f }, { 0.1f, 0.95f, 0.0f }, { -0.1f, 0.5f, 0.02f }, { 0.1f, 0.5f, 0.02f },
        { -0.1f, 0.1f, 0.0f }, { 0.1f, 0.1f, 0.0f }, { 0.0f, 1.1f, 0.0f }, { 0.0f, 1.25f, 0.01f }, { 0.0f, 1.4f, 0.0f },
        { 0.0f, 1.55f, 0.0f }, { 0.0f, 1.65f, 0.02f }, { -0.05f, 1.5f, 0.0f }, { 0.05f, 1.5f, 0.0f }, { -0.2f, 1.5f, 0.0f },
        { 0.2f, 1.5f, 0.0f }, { -0.45f, 1.48f, 0.0f }, { 0.45f, 1.48f, 0.0f }, { -0.7f, 1.47f, 0.0f }, { 0.7f, 1.47f, 0.0f },
        { -0.1f, 0.0f, 0.1f }, { 0.1f, 0.0f, 0.1f }, { -0.03f, 1.7f, 0.08f }, { 0.03f, 1.7f, 0.08f }, { 0.0f, 1.6f, 0.05f },
    };

    // The axis may have any length but zero, because the sine is divided by it. Axis (0, 1, 0)
    // with 0.6 radians gives (0, sin 0.3, 0, cos 0.3), about (0, 0.2955, 0, 0.9553).
    rtmath::float4 RetargetAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return rtmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    // The raw pointers come from m_Allocator and are not deleted here, while the two human poses
    // live on the heap under unique_ptr.
    class MovaraHumanRetargetTest : public ::testing::Test
    {
    protected:
        // Some tests call this again in mid-test to get an untouched human. Each call replaces
        // every pointer, so values needed across it must be copied out, and changes to bones,
        // scale or muscles must come after it.
        void SetUp() override
        {
            const int nodes = rtmva::kHumanBoneCount + 1;
            m_Human = rtmva::CreateHuman(m_Allocator);
            m_Skeleton = rtmva::CreateSkeleton(nodes, rtmva::kHumanBoneCount, m_Allocator);
            rtmva::SkeletonPose* reference = rtmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            for (int bone = 0; bone < rtmva::kHumanBoneCount; ++bone)
            {
                // HumanBoneParent gives a negative index for a bone without a parent; with -1 the
                // sum below is 0, which hangs that bone on the skeleton root.
                const int node = bone + 1;
                const int parentBone = rtmva::HumanBoneParent(bone);
                m_Skeleton->m_Node[node].m_ParentId = parentBone + 1;
                m_Skeleton->m_Node[node].m_AxesId = bone;
                rtmva::Axes& axes = m_Skeleton->m_AxesArray[bone];
                axes.m_Type = 1;
                // The two angles repeat with periods 5 and 7, so no two of the 25 bones in the
                // table share the same pair of joint rotations. Bone 7, for instance, gets 0.2
                // radians before and 0 after.
                axes.m_PreQ = RetargetAxisAngle(0.3f, 1, 0.2f, 0.1f * float(bone % 5));
                axes.m_PostQ = RetargetAxisAngle(1, 0.2f, -0.4f, 0.05f * float(bone % 7));
                // The limits differ in size on either side of zero, so swapping minimum and
                // maximum would not go unnoticed as a mere change of sign.
                axes.m_Limit.m_Min = rtmath::MakeFloat3(-1.2f, -1.0f, -1.4f);
                axes.m_Limit.m_Max = rtmath::MakeFloat3(1.1f, 0.9f, 1.3f);
                // The foot goal checks rely on this value: they expect a step of exactly 0.1.
                axes.m_Length = 0.1f;
                const RetargetSpot& at = kRetargetStanding[bone];
                const RetargetSpot parent = parentBone >= 0 ? kRetargetStanding[parentBone] : RetargetSpot{ 0, 0, 0 };
                // The offset is the plain difference of two table entries. A bone at (0, 1.1, 0)
                // under a parent at (0, 1, 0) gets (0, 0.1, 0).
                reference->m_X[node].t = rtmath::MakeFloat3(at.x - parent.x, at.y - parent.y, at.z - parent.z);
                m_Human->m_HumanBoneIndex[bone] = node;
            }
            // The human refers to these objects from here on. Tests change the reference figure
            // through m_Human->m_SkeletonPose, since the pointer to it is local to this function.
            m_Human->m_Skeleton.Set(m_Skeleton);
            m_Human->m_SkeletonPose.Set(reference);
            m_Local = rtmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Global = rtmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Pose.reset(new rtmva::HumanPose());
            m_Work.reset(new rtmva::HumanPose());
        }

        // The seed fixes the generator's sequence, but the standard leaves the distribution's
        // mapping to the library, so tests compare with what is in m_Pose and not with literal
        // values. The range must not be negative; 0 sets every muscle to 0.
        void RandomMuscles(unsigned seed, float range)
        {
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> value(-range, range);
            for (float& dof : m_Pose->m_DoFArray)
                dof = value(random);
        }

        movara::memory::ChainedAllocator m_Allocator{ 16384, kMemAnimation };
        rtmva::Human* m_Human = nullptr;
        rtmva::Skeleton* m_Skeleton = nullptr;
        rtmva::SkeletonPose* m_Local = nullptr;
        rtmva::SkeletonPose* m_Global = nullptr;
        std::unique_ptr<rtmva::HumanPose> m_Pose;
        // Receives the retargeted root and goals in avatar space, and is later the input of the IK
        // solver; m_Pose stays the source.
        std::unique_ptr<rtmva::HumanPose> m_Work;
    };

    // The same pose is folded twice. The first call must leave it untouched, so the values in
    // original are still the right starting point for the second call, made after four bones are
    // unmapped.
    TEST_F(MovaraHumanRetargetTest, MissingBonesFoldTheirMuscles)
    {
        RandomMuscles(1, 1.0f);
        const std::unique_ptr<rtmva::HumanPose> original(new rtmva::HumanPose());
        rtmva::HumanPoseCopy(*original, *m_Pose, false);
        const float* o = original->m_DoFArray;

        rtmva::HumanFoldMissingBoneMuscles(*m_Human, *m_Pose);
        // Exact equality is meant: with every bone mapped, no muscle may even be rewritten with a
        // rounded value.
        for (int i = 0; i < 55; ++i)
            EXPECT_EQ(o[i], m_Pose->m_DoFArray[i]) << "a full human folds nothing " << i;

        // An index of -1 marks a bone that the human does not have.
        m_Human->m_HumanBoneIndex[rtmva::kBoneChest] = -1;
        m_Human->m_HumanBoneIndex[rtmva::kBoneUpperChest] = -1;
        m_Human->m_HumanBoneIndex[rtmva::kBoneNeck] = -1;
        m_Human->m_HumanBoneIndex[rtmva::kBoneLeftShoulder] = -1;
        rtmva::HumanFoldMissingBoneMuscles(*m_Human, *m_Pose);
        const float* d = m_Pose->m_DoFArray;
        for (int k = 0; k < 3; ++k)
        {
            // The chest passes on its muscles in full and the upper chest half of them. With 0.2,
            // 0.4 and -0.6 the spine ends at 0.2 + 0.4 - 0.3 = 0.3. The sum is not clamped: three
            // muscles at 1 give 2.5.
            EXPECT_FLOAT_EQ(o[k] + o[3 + k] + 0.5f * o[6 + k], d[k]) << "spine " << k;
            EXPECT_FLOAT_EQ(o[12 + k] + o[9 + k], d[12 + k]) << "head " << k;
            // The givers end at exactly 0; if they kept their values, another fold would add them
            // a second time.
            EXPECT_EQ(0.0f, d[3 + k]);
            EXPECT_EQ(0.0f, d[6 + k]);
            EXPECT_EQ(0.0f, d[9 + k]);
        }
        // The left shoulder has two muscles, 37 and 38, and each goes into one upper arm muscle
        // with its own factor. A value of 0.4 in both adds 0.06 to muscle 39 and 0.1125 to muscle
        // 40, while 41 receives nothing.
        EXPECT_FLOAT_EQ(o[39] + 0.15f * o[37], d[39]);
        EXPECT_FLOAT_EQ(o[40] + 0.28125f * o[38], d[40]);
        EXPECT_EQ(0.0f, d[37]);
        EXPECT_EQ(0.0f, d[38]);
        EXPECT_EQ(o[46], d[46]) << "the right shoulder is mapped";
        EXPECT_EQ(o[41], d[41]);
    }

    TEST_F(MovaraHumanRetargetTest, RootAndGoalsComeIntoAvatarSpace)
    {
        m_Human->m_Scale = 1.5f;
        rtmath::xform avatarX = rtmath::IdentityXform();
        avatarX.t = rtmath::MakeFloat3(2, 0, -1);
        avatarX.q = RetargetAxisAngle(0, 1, 0, 0.6f);
        m_Pose->m_RootX.t = rtmath::MakeFloat3(0.1f, 0.9f, 0.2f);
        m_Pose->m_RootX.q = RetargetAxisAngle(0, 1, 0, -0.2f);
        m_Pose->m_GoalArray[2].m_X.t = rtmath::MakeFloat3(-0.5f, 1.2f, 0.3f);
        // ASSERT stops the test here, because after a false return the output poses hold no result
        // to compare.
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, avatarX, *m_Work, *m_Local, *m_Global));
        // The human's scale is applied to the pose's position first, then the avatar's rotation
        // and translation; the avatar's translation itself is not scaled.
        const rtmath::float3 root = avatarX.t + rtmath::QuatMulVec(avatarX.q, m_Pose->m_RootX.t * 1.5f);
        EXPECT_NEAR(root.x, m_Work->m_RootX.t.x, 1e-5f);
        EXPECT_NEAR(root.z, m_Work->m_RootX.t.z, 1e-5f);
        // A quaternion and its negative are the same rotation, hence the absolute value. Both
        // turns are about y, so the expected one is 0.6 - 0.2 = 0.4 radians.
        EXPECT_NEAR(1.0f, std::fabs(rtmath::Dot(rtmath::QuatMul(avatarX.q, m_Pose->m_RootX.q), m_Work->m_RootX.q)), 1e-6f);
        // Goal 2 is a hand, so no foot step is mixed in. Its height is easy to follow: 1.2 * 1.5 =
        // 1.8, as the avatar turns about y and has no height of its own.
        const rtmath::float3 hand = avatarX.t + rtmath::QuatMulVec(avatarX.q, m_Pose->m_GoalArray[2].m_X.t * 1.5f);
        EXPECT_NEAR(hand.y, m_Work->m_GoalArray[2].m_X.t.y, 1e-5f);
        EXPECT_NEAR(hand.x, m_Work->m_GoalArray[2].m_X.t.x, 1e-5f);
        // The skeleton root carries the root transform.
        EXPECT_EQ(m_Work->m_RootX.t.x, m_Local->m_X[0].t.x);

        // A foot goal at the origin steps back by the foot length along its x axis.
        m_Human->m_Scale = 1.0f;
        // With scale 1, an identity avatar and a new pose, the step back is the one thing left
        // that can move a goal away from the origin.
        const std::unique_ptr<rtmva::HumanPose> fresh(new rtmva::HumanPose());
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *fresh, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        // The goal's rotation is the identity, so its x axis is the world's x axis and the whole
        // step of 0.1 shows up as -0.1 in x.
        EXPECT_NEAR(-0.1f, m_Work->m_GoalArray[0].m_X.t.x, 1e-7f);
        EXPECT_NEAR(0.0f, m_Work->m_GoalArray[0].m_X.t.y, 1e-7f);
        EXPECT_NEAR(-0.1f, m_Work->m_GoalArray[1].m_X.t.x, 1e-7f);
        EXPECT_EQ(0.0f, m_Work->m_GoalArray[3].m_X.t.x) << "hands do not step back";

        // With a limb pose the goals come from it.
        const std::unique_ptr<rtmva::HumanPose> limbs(new rtmva::HumanPose());
        // The same goal in fresh gave 0 just above, so a result of 0.7 can have come from the limb
        // pose alone.
        limbs->m_GoalArray[3].m_X.t = rtmath::MakeFloat3(0.7f, 1.0f, 0.4f);
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *fresh, limbs.get(), rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        EXPECT_NEAR(0.7f, m_Work->m_GoalArray[3].m_X.t.x, 1e-7f);
    }

    // A round trip: the root that retargeting writes to m_Work is compared with the root measured
    // again on the finished skeleton. The two agree if the hips were placed so that the posed
    // body, with its mass and torso direction, lands on the wanted root.
    TEST_F(MovaraHumanRetargetTest, SkeletonCentreOfMassAndTorsoLandOnTheRoot)
    {
        // bend > 0: the spine, chest, upper chest and shoulder muscles are set to +-bend, so that
        // hips-to-shoulders and left-to-right are far from square.
        const struct { unsigned seed; float range, scale, turn; bool longLimbs; float bend; } cases[] = {
            { 2, 0.3f, 1.0f, 0.4f, false, 0.0f }, { 3, 0.8f, 1.3f, -2.0f, false, 0.0f }, { 4, 0.0f, 0.7f, 3.0f, false, 0.0f },
            { 5, 0.5f, 1.0f, 1.0f, true, 0.0f }, { 6, 0.8f, 1.2f, -0.7f, true, 0.0f },
            { 7, 0.4f, 1.0f, 2.2f, false, 0.9f }, { 8, 0.6f, 1.1f, -1.3f, false, 1.0f },
            { 9, 0.4f, 0.9f, 2.2f, true, 0.9f }, { 10, 0.6f, 1.2f, -2.6f, true, 1.0f },
        };
        for (const auto& c : cases)
        {
            // The second proportion: arms and legs a third longer, a shorter torso.
            if (c.longLimbs)
            {
                // A new figure first, so that the factors apply to the table's lengths and do not
                // pile up on those of an earlier case.
                SetUp();
                for (int bone = 0; bone < rtmva::kHumanBoneCount; ++bone)
                {
                    // Both ranges depend on the order of the bone constants; reordering the enum
                    // would silently change which bones count as limbs.
                    const bool limb = (bone >= rtmva::kBoneLeftUpperLeg && bone <= rtmva::kBoneRightFoot) || (bone >= rtmva::kBoneLeftUpperArm && bone <= rtmva::kBoneRightToes);
                    // The value is an offset from the parent, so scaling it changes one segment's
                    // length and carries the bones below along. A limb offset of 0.45 becomes
                    // 0.5985, a torso offset of 0.1 becomes 0.08.
                    rtmath::float3& t = m_Human->m_SkeletonPose->m_X[bone + 1].t;
                    t = t * (limb ? 1.33f : 0.8f);
                }
            }
            // This has to follow SetUp, which replaces m_Pose, and to come before the bend, which
            // overwrites 13 of the random muscles.
            RandomMuscles(c.seed, c.range);
            if (c.bend > 0.0f)
                for (int muscle : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 37, 38, 46, 47 })
                    m_Pose->m_DoFArray[muscle] = c.bend;
            m_Human->m_Scale = c.scale;
            m_Pose->m_RootX.t = rtmath::MakeFloat3(0.3f, 0.95f, -0.2f);
            m_Pose->m_RootX.q = RetargetAxisAngle(0.2f, 1, 0.1f, c.turn);
            rtmath::xform avatarX = rtmath::IdentityXform();
            avatarX.t = rtmath::MakeFloat3(-1, 0.5f, 3);
            avatarX.q = RetargetAxisAngle(0, 1, 0, 0.3f * c.turn);
            ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, avatarX, *m_Work, *m_Local, *m_Global));
            // Recomputed from the local pose, so the body is measured on what the local transforms
            // really produce and not on whatever the call left in m_Global.
            rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            const rtmath::xform body = rtmva::HumanComputeRootX(*m_Human, *m_Global);
            if (c.bend > 0.0f)
            {
                // The retargeted torso really is bent: hips-to-shoulders against left-to-right.
                auto at = [&](int bone) { return m_Global->m_X[bone + 1].t; };
                // Sums of left and right stand in for midpoints: the common factor 2 drops out of
                // the cosine below.
                const rtmath::float3 up = (at(rtmva::kBoneLeftUpperArm) + at(rtmva::kBoneRightUpperArm)) - (at(rtmva::kBoneLeftUpperLeg) + at(rtmva::kBoneRightUpperLeg));
                const rtmath::float3 right = (at(rtmva::kBoneRightUpperLeg) - at(rtmva::kBoneLeftUpperLeg)) + (at(rtmva::kBoneRightUpperArm) - at(rtmva::kBoneLeftUpperArm));
                const float cosine = (up.x * right.x + up.y * right.y + up.z * right.z) /
                    std::sqrt((up.x * up.x + up.y * up.y + up.z * up.z) * (right.x * right.x + right.y * right.y + right.z * right.z));
                // A cosine of 0 means square, and 0.1 is nearly 6 degrees away from it. Without
                // this check the bent cases could pass while testing an upright torso.
                EXPECT_GT(std::fabs(cosine), 0.1f) << c.seed;
            }
            EXPECT_NEAR(m_Work->m_RootX.t.x, body.t.x, 1e-4f) << c.seed;
            EXPECT_NEAR(m_Work->m_RootX.t.y, body.t.y, 1e-4f) << c.seed;
            EXPECT_NEAR(m_Work->m_RootX.t.z, body.t.z, 1e-4f) << c.seed;
            // The dot product is the cosine of half the angle between the rotations, so a
            // tolerance of 1e-4 still admits about 0.028 radians, or 1.6 degrees.
            EXPECT_NEAR(1.0f, std::fabs(rtmath::Dot(m_Work->m_RootX.q, body.q)), 1e-4f) << c.seed;

            // The muscles of every bone but the hips come back from the local rotations.
            for (int bone = 1; bone < rtmva::kHumanBoneCount; ++bone)
            {
                // The hips are left out because their rotation is what places the body on the
                // root; the other bones must give back the muscles that went in.
                const rtmath::float4 muscles = rtmva::SkeletonGetNodeMuscles(*m_Skeleton, *m_Local, bone + 1);
                const float values[3] = { muscles.x, muscles.y, muscles.z };
                for (int axis = 0; axis < 3; ++axis)
                {
                    // A result of -1 means the bone has no muscle on that axis, and the axis must
                    // then read back as 0.
                    const int muscle = rtmva::HumanBoneMuscle(bone, axis);
                    EXPECT_NEAR(muscle != -1 ? m_Pose->m_DoFArray[muscle] : 0.0f, values[axis], 1e-4f) << "bone " << bone << " axis " << axis;
                }
            }
        }
    }

    TEST_F(MovaraHumanRetargetTest, TranslationOffsetsOnlyWithTheFlag)
    {
        m_Pose->m_TDoFArray[0] = rtmath::MakeFloat3(0.05f, 0.0f, 0.02f);   // spine
        m_Pose->m_TDoFArray[14] = rtmath::MakeFloat3(0.0f, 0.03f, 0.0f);   // left upper arm
        // With scale 2 the spine offset (0.05, 0, 0.02) becomes the (0.1, 0, 0.04) used in the
        // expectation further down.
        m_Human->m_Scale = 2.0f;
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        const rtmath::float3 spineWithout = m_Local->m_X[rtmva::kBoneSpine + 1].t;
        const rtmath::float3 armWithout = m_Local->m_X[rtmva::kBoneLeftUpperArm + 1].t;
        const RetargetSpot& spine = kRetargetStanding[rtmva::kBoneSpine];
        const RetargetSpot& hips = kRetargetStanding[rtmva::kBoneHips];
        // Although the scale is 2, the reference offset is expected unscaled; the scale acts on
        // root, goals and translation offsets, not on bone lengths.
        EXPECT_NEAR(spine.y - hips.y, spineWithout.y, 1e-6f) << "no flag: the reference position";

        m_Human->m_HasTDoF = true;
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        // With zero muscles every joint rotation is the identity; the offset turns by the parent's
        // post rotation (here the hips') and scales with the human.
        const rtmath::float4 hipsPost = m_Skeleton->m_AxesArray[rtmva::kBoneHips].m_PostQ;
        const rtmath::float3 moved = rtmath::MakeFloat3(spine.x - hips.x, spine.y - hips.y, spine.z - hips.z) + rtmath::QuatMulVec(hipsPost, rtmath::MakeFloat3(0.1f, 0.0f, 0.04f));
        const rtmath::float3 spineWith = m_Local->m_X[rtmva::kBoneSpine + 1].t;
        EXPECT_NEAR(moved.x, spineWith.x, 1e-5f);
        EXPECT_NEAR(moved.y, spineWith.y, 1e-5f);
        EXPECT_NEAR(moved.z, spineWith.z, 1e-5f);
        // The arm offset of 0.03 is 0.06 long after scaling. Its direction depends on the parent's
        // frame, so the test adds up the changes in x and y and asks for more than 0.05, without
        // predicting each part.
        EXPECT_GT(std::fabs(armWithout.y - m_Local->m_X[rtmva::kBoneLeftUpperArm + 1].t.y) + std::fabs(armWithout.x - m_Local->m_X[rtmva::kBoneLeftUpperArm + 1].t.x), 0.05f);

        // A human it cannot place: false, the poses as they were.
        m_Human->m_HumanBoneIndex[rtmva::kBoneHips] = -1;
        const rtmath::float3 before = m_Local->m_X[3].t;
        EXPECT_FALSE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        EXPECT_EQ(before.y, m_Local->m_X[3].t.y);
        // The hips get their node back before the next call, so that its failure can only be due
        // to the pose of three nodes, which is too small for the skeleton.
        m_Human->m_HumanBoneIndex[rtmva::kBoneHips] = 1;
        rtmva::SkeletonPose* small = rtmva::CreateSkeletonPose(3, m_Allocator);
        EXPECT_FALSE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *small, *m_Global));
    }
} // namespace

namespace
{
    // Starts each test from a finished retargeting with m_Global in step with m_Local and every IK
    // weight at 0.
    class MovaraHumanIKTest : public MovaraHumanRetargetTest
    {
    protected:
        void SetUp() override
        {
            MovaraHumanRetargetTest::SetUp();
            m_Scratch = rtmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            RandomMuscles(11, 0.2f);
            m_Pose->m_RootX.t = rtmath::MakeFloat3(0, 1.0f, 0);
            // ASSERT_TRUE leaves just this function. When gtest runs SetUp, a failure keeps the
            // test body from starting; after a test's own call to SetUp, the test carries on with
            // its next line.
            ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
            rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            // The weights can be cleared only now, because the retargeting above writes the goals
            // of m_Work.
            for (rtmva::HumanGoal& goal : m_Work->m_GoalArray)
                goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
            m_Work->m_LookAtWeight = rtmath::float4{ 0, 0, 0, 0 };
        }

        // Reads the current mapping, so it gives -1 for a bone that a test has unmapped; the
        // result must not be used as an index then.
        int Node(int bone) const { return m_Human->m_HumanBoneIndex[bone]; }
        // Returns a copy, which lets a test keep a position from before Solve and compare it
        // afterwards.
        rtmath::float4 Position(int bone) const
        {
            const rtmath::float3& t = m_Global->m_X[Node(bone)].t;
            return rtmath::float4{ t.x, t.y, t.z, 0 };
        }
        // Where the head looks: its frame's -y axis.
        rtmath::float3 LookDirection() const
        {
            const int head = Node(rtmva::kBoneHead);
            // The joint frame is the node's global rotation followed by the bone's post rotation.
            // The axes can be looked up by bone number because SetUp gave each bone the axes of
            // the same index.
            const rtmath::float4 frame = rtmath::QuatMul(m_Global->m_X[head].q, m_Skeleton->m_AxesArray[rtmva::kBoneHead].m_PostQ);
            return rtmath::QuatMulVec(frame, rtmath::MakeFloat3(0, -1, 0));
        }
        // The solver's result is read from m_Local, so the globals are rebuilt afterwards;
        // otherwise Position and LookDirection would not be sure to show the solved pose.
        void Solve()
        {
            rtmva::HumanSolveIK(*m_Human, *m_Work, *m_Local, *m_Global, *m_Scratch);
            rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        }

        rtmva::SkeletonPose* m_Scratch = nullptr;
    };

    // Gives 0 to pi for two vectors of non-zero length. The clamp matters for nearly parallel
    // ones, where rounding can push the cosine just past 1 and acos would return NaN.
    float IKTestAngle(const rtmath::float3& a, const rtmath::float3& b)
    {
        const float c = rtmath::Dot(a, b) / std::sqrt(rtmath::Dot(a, a) * rtmath::Dot(b, b));
        return std::acos(std::min(std::max(c, -1.0f), 1.0f));
    }

    // Target and goal are set to places far from the pose, so any step that ignored its weight
    // would show. Of the look-at weights only x is 1; x alone must turn nothing, as y drives the
    // torso and z the head.
    TEST_F(MovaraHumanIKTest, NoWeightsChangeNothing)
    {
        std::vector<rtmath::xform> before(m_Local->m_X.Get(), m_Local->m_X.Get() + m_Local->m_Count);
        m_Work->m_LookAtPosition = rtmath::MakeFloat3(1, 2, 3);
        m_Work->m_GoalArray[2].m_X.t = rtmath::MakeFloat3(0, 0, 1);
        m_Work->m_LookAtWeight = rtmath::float4{ 1.0f, 0, 0, 0 };
        rtmva::HumanSolveIK(*m_Human, *m_Work, *m_Local, *m_Global, *m_Scratch);
        // Exact comparison: unweighted steps have to be skipped, not blended in with a factor of 0
        // and rounded on the way.
        for (uint32_t i = 0; i < m_Local->m_Count; ++i)
        {
            EXPECT_EQ(before[i].q.x, m_Local->m_X[i].q.x) << i;
            EXPECT_EQ(before[i].q.w, m_Local->m_X[i].q.w) << i;
            EXPECT_EQ(before[i].t.y, m_Local->m_X[i].t.y) << i;
        }
        // Not-a-number weights are no weights.
        m_Work->m_LookAtWeight = rtmath::float4{ NAN, NAN, NAN, NAN };
        m_Work->m_GoalArray[0].m_WeightT = NAN;
        m_Work->m_GoalArray[1].m_WeightR = NAN;
        m_Work->m_GoalArray[3].m_HintWeightT = NAN;
        rtmva::HumanSolveIK(*m_Human, *m_Work, *m_Local, *m_Global, *m_Scratch);
        // NaN is equal to nothing, so this also fails if a NaN weight spreads into the node.
        EXPECT_EQ(before[5].q.z, m_Local->m_X[5].q.z);
    }

    TEST_F(MovaraHumanIKTest, LookAtTargetIsClampedToACone)
    {
        const int head = Node(rtmva::kBoneHead);
        const rtmath::float3 look = LookDirection();
        // The eye point is the middle of the two eyes' reference offsets, carried by the head's
        // global transform. The posed rotation of the eyes plays no part in it.
        const rtmath::float3 eye = m_Global->m_X[head].t + rtmath::QuatMulVec(m_Global->m_X[head].q,
            (m_Human->m_SkeletonPose->m_X[Node(rtmva::kBoneLeftEye)].t + m_Human->m_SkeletonPose->m_X[Node(rtmva::kBoneRightEye)].t) * 0.5f);
        // 10 degrees off the look line, 2 units out.
        const rtmath::float4 turn = RetargetAxisAngle(0, 1, 0.3f, 0.17453f);
        const rtmath::float3 offLine = eye + rtmath::QuatMulVec(turn, look * 2.0f);
        const rtmath::float4 target = { offLine.x, offLine.y, offLine.z, 0 };

        // A clamp of 0 switches the cone off, and the target comes back exactly as given. The
        // angles named below follow 90 * (1 - clamp) degrees: 0.5 gives 45 and 0.9 gives 9.
        const rtmath::float4 raw = rtmva::HumanClampLookAtTarget(*m_Human, *m_Global, target, 0.0f);
        EXPECT_EQ(target.x, raw.x);
        // A 45 degree half-angle holds it as it is.
        const rtmath::float4 inside = rtmva::HumanClampLookAtTarget(*m_Human, *m_Global, target, 0.5f);
        EXPECT_NEAR(target.x, inside.x, 1e-4f);
        EXPECT_NEAR(target.y, inside.y, 1e-4f);
        EXPECT_NEAR(target.z, inside.z, 1e-4f);
        // Clamp 1 (c = 1): k = 1 - a.w, the arc (a.x a.w, a.y a.w, a.z a.w, 1) applied unnormalised to
        // the current look vector at the target's distance.
        const rtmath::float3 toTarget = offLine - eye;
        const float distance = std::sqrt(rtmath::Dot(toTarget, toTarget));
        const rtmath::float3 lookVector = look * distance;
        const rtmath::float3 axis = rtmath::Cross(lookVector, toTarget);
        // For two vectors of equal length, the cross product with dot plus squared length as w is,
        // once normalised, the shortest turn from one to the other. That is why the look vector
        // was stretched to the target's distance. For 10 degrees w becomes cos 5 degrees, about
        // 0.9962.
        const float w = rtmath::Dot(lookVector, toTarget) + distance * distance;
        const float length = std::sqrt(rtmath::Dot(axis, axis) + w * w);
        const rtmath::float4 a = { axis.x / length, axis.y / length, axis.z / length, w / length };
        // The quaternion is deliberately not of unit length; normalising it here would move the
        // expected point.
        const rtmath::float3 pulled = eye + rtmath::QuatMulVec(rtmath::float4{ a.x * a.w, a.y * a.w, a.z * a.w, 1.0f }, lookVector);
        const rtmath::float4 line = rtmva::HumanClampLookAtTarget(*m_Human, *m_Global, target, 1.0f);
        EXPECT_NEAR(pulled.x, line.x, 1e-4f);
        EXPECT_NEAR(pulled.y, line.y, 1e-4f);
        EXPECT_NEAR(pulled.z, line.z, 1e-4f);
        // 10 degrees are 0.1745 radians, so 0.17 asks that the target has come nearer to the look
        // line, not that it lies on it.
        EXPECT_LT(IKTestAngle(rtmath::MakeFloat3(line.x - eye.x, line.y - eye.y, line.z - eye.z), look), 0.17f);
        // Clamp 0.9: a 9 degree half-angle pulls the 10 degree target in, not all the way.
        const rtmath::float4 edge = rtmva::HumanClampLookAtTarget(*m_Human, *m_Global, target, 0.9f);
        const float angle = IKTestAngle(rtmath::MakeFloat3(edge.x - eye.x, edge.y - eye.y, edge.z - eye.z), look);
        EXPECT_GT(angle, 0.01f);
        EXPECT_LT(angle, 0.17f);
    }

    TEST_F(MovaraHumanIKTest, HeadAndTorsoTurnTowardsTheTarget)
    {
        m_Work->m_LookAtPosition = rtmath::MakeFloat3(1.5f, 2.2f, 2.0f);
        m_Work->m_LookAtWeight = rtmath::float4{ 0.0f, 0.0f, 1.0f, 0.0f };
        // Without a neck the head has to do the whole turn itself, which is what lets the test
        // demand an exact look at the target.
        m_Human->m_HumanBoneIndex[rtmva::kBoneNeck] = -1;
        // The 1.7 is the eye height in the table. This rough eye point is good enough here, as the
        // angle only has to exceed 0.3.
        const float before = IKTestAngle(LookDirection(), rtmath::MakeFloat3(1.5f, 2.2f - 1.7f, 2.0f));
        Solve();
        const int head = Node(rtmva::kBoneHead);
        // The eye is worked out again after solving, because turning the head moves it. In float,
        // the first cosine below 1 already means about 3.5e-4 radians, so the limit of 1e-3 is
        // close to the finest angle this can measure.
        const rtmath::float3 eye = m_Global->m_X[head].t + rtmath::QuatMulVec(m_Global->m_X[head].q,
            (m_Human->m_SkeletonPose->m_X[Node(rtmva::kBoneLeftEye)].t + m_Human->m_SkeletonPose->m_X[Node(rtmva::kBoneRightEye)].t) * 0.5f);
        EXPECT_GT(before, 0.3f);
        EXPECT_LT(IKTestAngle(LookDirection(), m_Work->m_LookAtPosition - eye), 1e-3f) << "the head looks at the target";

        // No chest: the spine takes the whole torso weight, the upper chest is not turned.
        SetUp();
        // SetUp has mapped the neck again, so the chest is the one missing bone in this part.
        m_Human->m_HumanBoneIndex[rtmva::kBoneChest] = -1;
        m_Work->m_LookAtPosition = rtmath::MakeFloat3(2.0f, 1.5f, 1.0f);
        m_Work->m_LookAtWeight = rtmath::float4{ 0.0f, 1.0f, 0.0f, 0.0f };
        const rtmath::float4 upper = m_Local->m_X[rtmva::kBoneUpperChest + 1].q;
        const rtmath::float4 spine = m_Local->m_X[rtmva::kBoneSpine + 1].q;
        Solve();
        EXPECT_EQ(upper.x, m_Local->m_X[rtmva::kBoneUpperChest + 1].q.x);
        EXPECT_EQ(upper.w, m_Local->m_X[rtmva::kBoneUpperChest + 1].q.w);
        // A dot product of 0.999 corresponds to about 5 degrees, so the spine has to turn by more
        // than that.
        EXPECT_LT(std::fabs(rtmath::Dot(spine, m_Local->m_X[rtmva::kBoneSpine + 1].q)), 0.999f) << "the spine turned";
    }

    TEST_F(MovaraHumanIKTest, LimbsReachTheirGoals)
    {
        // A reachable hand goal is reached; the limb keeps its segment lengths.
        const rtmath::float4 shoulder = Position(rtmva::kBoneLeftUpperArm);
        const float upper = std::sqrt(rtmath::Dot(m_Global->m_X[Node(rtmva::kBoneLeftLowerArm)].t - m_Global->m_X[Node(rtmva::kBoneLeftUpperArm)].t,
            m_Global->m_X[Node(rtmva::kBoneLeftLowerArm)].t - m_Global->m_X[Node(rtmva::kBoneLeftUpperArm)].t));
        // The goal is sqrt(0.04 + 0.09 + 0.04), about 0.41, from the shoulder. The table's two arm
        // segments are about 0.25 each, so the arm can get there without being fully stretched.
        m_Work->m_GoalArray[2].m_X.t = rtmath::MakeFloat3(shoulder.x - 0.2f, shoulder.y - 0.3f, shoulder.z + 0.2f);
        m_Work->m_GoalArray[2].m_WeightT = 1.0f;
        Solve();
        const rtmath::float4 hand = Position(rtmva::kBoneLeftHand);
        EXPECT_NEAR(shoulder.x - 0.2f, hand.x, 1e-4f);
        EXPECT_NEAR(shoulder.y - 0.3f, hand.y, 1e-4f);
        EXPECT_NEAR(shoulder.z + 0.2f, hand.z, 1e-4f);
        const rtmath::float3 segment = m_Global->m_X[Node(rtmva::kBoneLeftLowerArm)].t - m_Global->m_X[Node(rtmva::kBoneLeftUpperArm)].t;
        EXPECT_NEAR(upper, std::sqrt(rtmath::Dot(segment, segment)), 1e-5f);

        // A rotation goal of weight 1: the foot's global rotation is the goal times conj(m_PostQ).
        SetUp();
        const rtmath::float4 goal = RetargetAxisAngle(0.3f, 1, -0.2f, 0.9f);
        m_Work->m_GoalArray[1].m_X.q = goal;
        m_Work->m_GoalArray[1].m_WeightR = 1.0f;
        Solve();
        // The goal describes the joint frame, which is global rotation times post rotation.
        // Solving for the global rotation puts the conjugate, the inverse of a unit quaternion, on
        // the right.
        const rtmath::float4 expected = rtmath::QuatMul(goal, rtmath::QuatConj(m_Skeleton->m_AxesArray[rtmva::kBoneRightFoot].m_PostQ));
        EXPECT_NEAR(1.0f, std::fabs(rtmath::Dot(expected, m_Global->m_X[Node(rtmva::kBoneRightFoot)].q)), 1e-5f);

        // A hint with no position weight still turns the knee towards it.
        SetUp();
        const rtmath::float4 knee = Position(rtmva::kBoneLeftLowerLeg);
        const rtmath::float3 hint = rtmath::MakeFloat3(knee.x - 0.5f, knee.y, knee.z - 0.3f);
        m_Work->m_GoalArray[0].m_HintT = hint;
        m_Work->m_GoalArray[0].m_HintWeightT = 1.0f;
        // Taken before Solve: the knee should swing around the line from hip to foot, which leaves
        // both ends where they were.
        const rtmath::float4 foot = Position(rtmva::kBoneLeftFoot);
        const float distanceBefore = std::sqrt(rtmath::Dot(m_Global->m_X[Node(rtmva::kBoneLeftLowerLeg)].t - hint, m_Global->m_X[Node(rtmva::kBoneLeftLowerLeg)].t - hint));
        Solve();
        const float distanceAfter = std::sqrt(rtmath::Dot(m_Global->m_X[Node(rtmva::kBoneLeftLowerLeg)].t - hint, m_Global->m_X[Node(rtmva::kBoneLeftLowerLeg)].t - hint));
        EXPECT_LT(distanceAfter, distanceBefore - 0.01f);
        const rtmath::float4 footAfter = Position(rtmva::kBoneLeftFoot);
        EXPECT_NEAR(foot.y, footAfter.y, 1e-5f) << "the limb turns about its top-to-end axis";
        EXPECT_NEAR(foot.x, footAfter.x, 1e-5f);
    }
} // namespace

namespace
{
    // Catches NaN as well as infinity, in translation, rotation and scale of every node.
    bool IKTestFinite(const rtmva::SkeletonPose& pose)
    {
        for (uint32_t i = 0; i < pose.m_Count; ++i)
        {
            const rtmath::xform& x = pose.m_X[i];
            for (float v : { x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z })
                if (!std::isfinite(v))
                    return false;
        }
        return true;
    }

    // Degenerate but finite figures: every step still gives finite poses.
    TEST_F(MovaraHumanIKTest, DegenerateFiguresStayFinite)
    {
        const struct { const char* what; int variant; } cases[] = {
            { "only the required bones", 0 }, { "every bone at one point", 1 }, { "no mass", 2 }, { "scale 0 nodes", 3 }, { "opposite goals", 4 },
        };
        // The code below looks up the head and the top and end of each goal chain through Node, so
        // those bones must stay in this list, or -1 would be used as an index.
        const int required[] = { rtmva::kBoneHips, rtmva::kBoneLeftUpperLeg, rtmva::kBoneRightUpperLeg, rtmva::kBoneLeftLowerLeg, rtmva::kBoneRightLowerLeg,
            rtmva::kBoneLeftFoot, rtmva::kBoneRightFoot, rtmva::kBoneSpine, rtmva::kBoneHead, rtmva::kBoneLeftUpperArm, rtmva::kBoneRightUpperArm,
            rtmva::kBoneLeftLowerArm, rtmva::kBoneRightLowerArm, rtmva::kBoneLeftHand, rtmva::kBoneRightHand };
        for (const auto& c : cases)
        {
            // Each case starts from an intact figure and is spoilt only afterwards, so SetUp's own
            // retargeting never sees the degenerate data and has to be repeated below.
            SetUp();
            m_Human->m_HasTDoF = true;
            if (c.variant == 0)
            {
                for (int bone = 0; bone < rtmva::kHumanBoneCount; ++bone)
                    if (std::find(std::begin(required), std::end(required), bone) == std::end(required))
                        m_Human->m_HumanBoneIndex[bone] = -1;
            }
            else if (c.variant == 1)
            {
                // With every offset at 0, limb lengths and torso directions vanish, so any
                // division by a length meets 0.
                for (uint32_t i = 0; i < m_Human->m_SkeletonPose->m_Count; ++i)
                    m_Human->m_SkeletonPose->m_X[i].t = rtmath::MakeFloat3(0, 0, 0);
            }
            else if (c.variant == 2)
            {
                // The total mass becomes 0, the divisor of an ordinary centre of mass.
                for (float& mass : m_Human->m_HumanBoneMass)
                    mass = 0.0f;
            }
            else if (c.variant == 3)
            {
                // The spine collapses on all axes, while the forearm keeps its y axis and is only
                // partly degenerate.
                m_Human->m_SkeletonPose->m_X[rtmva::kBoneSpine + 1].s = rtmath::MakeFloat3(0, 0, 0);
                m_Human->m_SkeletonPose->m_X[rtmva::kBoneLeftLowerArm + 1].s = rtmath::MakeFloat3(0, 1, 0);
            }
            RandomMuscles(21, 1.0f);
            for (rtmath::float3& offset : m_Pose->m_TDoFArray)
                offset = rtmath::MakeFloat3(0.01f, -0.02f, 0.03f);
            ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global)) << c.what;
            EXPECT_TRUE(IKTestFinite(*m_Local)) << c.what << ": retargeted";
            rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
            rtmva::HumanTwistStep(*m_Human, *m_Local, *m_Global);
            EXPECT_TRUE(IKTestFinite(*m_Local)) << c.what << ": twisted";
            // The twist has changed local rotations, so the globals are rebuilt before the targets
            // below are read from them and before the solver runs.
            rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);

            m_Work->m_LookAtPosition = c.variant == 4 ? m_Global->m_X[Node(rtmva::kBoneHead)].t : rtmath::MakeFloat3(0.5f, 1.6f, 2.0f);
            m_Work->m_LookAtWeight = rtmath::float4{ 0.5f, 1.0f, 1.0f, 1.0f };
            for (int g = 0; g < 4; ++g)
            {
                rtmva::HumanGoal& goal = m_Work->m_GoalArray[g];
                // Variant 4: every goal exactly at its limb's top, the hint on the limb's axis.
                const rtmath::float3 top = m_Global->m_X[Node(rtmva::kHumanGoalChains[g].m_Top)].t;
                goal.m_X.t = c.variant == 4 ? top : rtmath::MakeFloat3(0.3f * float(g) - 0.5f, 0.8f, 0.4f);
                // The quaternion (0, 0, 0, -1) is the identity with its sign turned. Halfway
                // between it and (0, 0, 0, 1) a plain blend is zero and cannot be normalised.
                goal.m_X.q = c.variant == 4 ? rtmath::float4{ 0, 0, 0, -1 } : RetargetAxisAngle(1, 1, 0, 0.5f * float(g));
                goal.m_WeightT = 1.0f;
                goal.m_WeightR = 1.0f;
                goal.m_HintT = c.variant == 4 ? m_Global->m_X[Node(rtmva::kHumanGoalChains[g].m_End)].t : rtmath::MakeFloat3(0, 1, 1);
                goal.m_HintWeightT = 1.0f;
            }
            rtmva::HumanSolveIK(*m_Human, *m_Work, *m_Local, *m_Global, *m_Scratch);
            EXPECT_TRUE(IKTestFinite(*m_Local)) << c.what << ": solved";
            // The globals are checked as the solver left them, with no recompute in between.
            EXPECT_TRUE(IKTestFinite(*m_Global)) << c.what << ": solved globals";
        }
    }
} // namespace

namespace
{
    // Retargeting, twist and IK run per humanoid per frame: none of them allocates.
    TEST_F(MovaraHumanIKTest, HumanStepAllocatesNothing)
    {
        RandomMuscles(31, 0.5f);
        m_Human->m_HasTDoF = true;
        m_Work->m_LookAtPosition = rtmath::MakeFloat3(0.5f, 1.6f, 2.0f);
        // Everything between the two readings is counted, so whatever needs memory, such as the
        // fixture's poses, has to exist before this line. The count covers the current thread.
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        ASSERT_TRUE(rtmva::HumanPoseToSkeletonPose(*m_Human, *m_Pose, nullptr, rtmath::IdentityXform(), *m_Work, *m_Local, *m_Global));
        rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        rtmva::HumanTwistStep(*m_Human, *m_Local, *m_Global);
        rtmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        // Set after retargeting, which writes m_Work, and with every weight on, so that no
        // weighted part of the solver is passed over.
        m_Work->m_LookAtWeight = rtmath::float4{ 0.5f, 1.0f, 1.0f, 1.0f };
        for (rtmva::HumanGoal& goal : m_Work->m_GoalArray)
        {
            goal.m_X.t = rtmath::MakeFloat3(0.1f, 1.0f, 0.3f);
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        }
        rtmva::HumanSolveIK(*m_Human, *m_Work, *m_Local, *m_Global, *m_Scratch);
        EXPECT_EQ(before, MemoryManager::GetThreadAllocationCount());
    }
} // namespace
