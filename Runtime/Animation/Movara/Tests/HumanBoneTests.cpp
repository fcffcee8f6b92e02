/*
 * Checks the human bone tables and the pose functions built on them against values these tests
 * work out on their own. A shared fixture makes a human whose bone numbers are also its skeleton
 * node indices, with the standing figure's positions in its pose. The tests then unmap bones,
 * change masses, move or turn the positions, and compare mass points, centre of mass, torso
 * orientation and goal hints with sums written out here. Results are compared through small
 * helpers for weighted sums of points and for rotations whose sign does not matter.
 */
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/Movara/HumanBones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    namespace hbmva = movara::animation;
    namespace hbmath = movara::math;

    struct HumanBoneSpot
    {
        float x, y, z;
    };

    // A standing figure facing +z with its right side along +x, one node per human bone.
    const HumanBoneSpot kHumanBoneStanding[hbmva::kHumanBoneCount] = {
        { 0.0f, 1.0f, 0.0f }, { -0.1f, 0.95f, 0.0f }, { 0.1f, 0.95f, 0.0f }, { -0.1f, 0.5f, 0.02f }, { 0.1f, 0.5f, 0.02f },
        { -0.1f, 0.1f, 0.0f }, { 0.1f, 0.1f, 0.0f }, { 0.0f, 1.1f, 0.0f }, { 0.0f, 1.25f, 0.01f }, { 0.0f, 1.4f, 0.0f },
        { 0.0f, 1.55f, 0.0f }, { 0.0f, 1.65f, 0.02f }, { -0.05f, 1.5f, 0.0f }, { 0.05f, 1.5f, 0.0f }, { -0.2f, 1.5f, 0.0f },
        { 0.2f, 1.5f, 0.0f }, { -0.45f, 1.48f, 0.0f }, { 0.45f, 1.48f, 0.0f }, { -0.7f, 1.47f, 0.0f }, { 0.7f, 1.47f, 0.0f },
        { -0.1f, 0.0f, 0.1f }, { 0.1f, 0.0f, 0.1f }, { -0.03f, 1.7f, 0.08f }, { 0.03f, 1.7f, 0.08f }, { 0.0f, 1.6f, 0.05f },
    };

    // Holds one human, its skeleton and its pose. Setting an entry of m_HumanBoneIndex to -1
    // unmaps that bone while its position stays in the pose, which is how the tests provoke the
    // fallback rules.
    class MovaraHumanBoneTest : public ::testing::Test
    {
    protected:
        // Each call makes a new human, skeleton and pose and points the members at them, so edits
        // to the earlier ones are left behind. The bent torso test relies on this by calling it
        // again for every lean.
        void SetUp() override
        {
            m_Human = hbmva::CreateHuman(m_Allocator);
            hbmva::Skeleton* skeleton = hbmva::CreateSkeleton(hbmva::kHumanBoneCount, 0, m_Allocator);
            for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
            {
                skeleton->m_Node[bone].m_ParentId = hbmva::HumanBoneParent(bone);
                // The identity mapping lets a test use one number both as bone and as node index.
                // Pos and the loops that write m_X directly depend on it.
                m_Human->m_HumanBoneIndex[bone] = bone;
            }
            m_Human->m_Skeleton.Set(skeleton);
            m_Pose = hbmva::CreateSkeletonPose(*skeleton, m_Allocator);
            // Only the translations are written. The node rotations stay as created, and the first
            // foot case of the goal hint test expects them to leave the y axis unturned.
            for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
                m_Pose->m_X[bone].t = hbmath::MakeFloat3(kHumanBoneStanding[bone].x, kHumanBoneStanding[bone].y, kHumanBoneStanding[bone].z);
        }

        // Reads the pose by bone number and ignores the mapping, so it still returns the place of
        // a bone that a test has unmapped. The w of 0 is not a weight; the comparison helper does
        // not look at it.
        hbmath::float4 Pos(int bone) const
        {
            const hbmath::float3& t = m_Pose->m_X[bone].t;
            return hbmath::float4{ t.x, t.y, t.z, 0.0f };
        }

        // The human, the skeletons and the poses all come from this allocator, including the extra
        // ones made inside tests, and no test releases them one by one.
        movara::memory::ChainedAllocator m_Allocator{ 8192, kMemAnimation };
        hbmva::Human* m_Human = nullptr;
        hbmva::SkeletonPose* m_Pose = nullptr;
    };

    // Weights are applied as given and not divided by their sum, so a mean needs weights that add
    // up to 1. Negative weights give differences between points. Example: the left forearm at
    // (-0.45, 1.48, 0) and hand at (-0.7, 1.47, 0), each weighted 0.5, give (-0.575, 1.475, 0).
    hbmath::float4 HumanBoneCombine(std::initializer_list<std::pair<hbmath::float4, float> > terms)
    {
        hbmath::float4 sum = { 0, 0, 0, 0 };
        for (const auto& term : terms)
        {
            sum.x += term.first.x * term.second;
            sum.y += term.first.y * term.second;
            sum.z += term.first.z * term.second;
        }
        return sum;
    }

    // Compares x, y and z and leaves w out. A tolerance of 0 demands equal values, which suits
    // results that should be a stored position or zero with no rounding.
    void HumanBoneExpectNear(const hbmath::float4& e, const hbmath::float4& v, float tolerance, const char* what)
    {
        EXPECT_NEAR(e.x, v.x, tolerance) << what;
        EXPECT_NEAR(e.y, v.y, tolerance) << what;
        EXPECT_NEAR(e.z, v.z, tolerance) << what;
    }

    // q and -q are the same rotation.
    void HumanBoneExpectSameRotation(const hbmath::float4& e, const hbmath::float4& q, const char* what)
    {
        // For unit quaternions the absolute dot product is the cosine of half the angle between
        // the two rotations. The tolerance of 1e-5 therefore lets through a difference of roughly
        // 0.009 radians.
        EXPECT_NEAR(1.0f, std::fabs(hbmath::Dot(e, q)), 1e-5f) << what;
    }

    // The axis may have any length except zero, because the sine is divided by that length.
    // Example: axis (0, 1, 0) and 0.5 radians give about (0, 0.2474, 0, 0.9689).
    hbmath::float4 HumanBoneAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return hbmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    TEST(MovaraHumanBoneTables, TranslationOffsetsMusclesAndChains)
    {
        EXPECT_EQ(hbmva::kBoneSpine, hbmva::HumanTDoFBone(0));
        EXPECT_STREQ("Spine", hbmva::HumanBoneName(hbmva::HumanTDoFBone(0)));
        EXPECT_EQ(hbmva::kBoneRightHand, hbmva::HumanTDoFBone(20));
        // The valid offsets are 0 to 20. One past the end, -1 and the lowest int must all give -1
        // instead of indexing the table.
        EXPECT_EQ(-1, hbmva::HumanTDoFBone(21));
        EXPECT_EQ(-1, hbmva::HumanTDoFBone(-1));
        EXPECT_EQ(-1, hbmva::HumanTDoFBone(INT32_MIN));

        // The offset column is the inverse of the offset table, and each of the 55 muscles
        // drives exactly one axis of one bone.
        std::set<int> muscles;
        int offsets = 0;
        for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
        {
            const int tdof = hbmva::HumanBoneTDoF(bone);
            if (tdof != -1)
            {
                ++offsets;
                // The round trip also proves that no two bones share an offset, since one offset
                // can lead back to only one bone.
                EXPECT_EQ(bone, hbmva::HumanTDoFBone(tdof)) << bone;
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                const int muscle = hbmva::HumanBoneMuscle(bone, axis);
                if (muscle != -1)
                {
                    // The insert reports false when the muscle is already in the set, so a muscle
                    // listed for two axes fails here.
                    EXPECT_TRUE(muscles.insert(muscle).second) << muscle;
                }
            }
            const int parent = hbmva::HumanBoneParent(bone);
            EXPECT_LT(parent, bone) << "parents come first";
            // Bone 0 must be the root and the only one. With every parent below its child, a
            // single forward pass over the bones can rely on the parent having been handled.
            EXPECT_EQ(bone == 0, parent == -1);
        }
        EXPECT_EQ(21, offsets);
        // This has to stop the test on failure, because the next two lines dereference the ends of
        // the set. 55 distinct numbers with a smallest of 0 and a largest of 54 leave no gap in
        // the range.
        ASSERT_EQ(55u, muscles.size());
        EXPECT_EQ(0, *muscles.begin());
        EXPECT_EQ(54, *muscles.rbegin());

        struct { int bone, axis, muscle; const char* name; } cases[] = {
            { hbmva::kBoneSpine, 2, 0, "Spine Front-Back" },
            { hbmva::kBoneLeftUpperLeg, 0, 23, "Left Upper Leg Twist In-Out" },
            { hbmva::kBoneLeftLowerLeg, 1, -1, nullptr },
            { hbmva::kBoneLeftEye, 2, 15, "Left Eye Down-Up" },
            { hbmva::kBoneJaw, 2, 19, "Jaw Close" },
            { hbmva::kBoneRightHand, 1, 54, "Right Hand In-Out" },
            { hbmva::kBoneHips, 0, -1, nullptr },
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.muscle, hbmva::HumanBoneMuscle(c.bone, c.axis)) << c.bone;
            // A null name marks an axis without a muscle. Its -1 would turn into 4294967295 in the
            // unsigned cast, so the name lookup is skipped.
            if (c.name != nullptr)
            {
                EXPECT_STREQ(c.name, hbmva::HumanMuscleName(std::uint32_t(c.muscle)));
            }
        }
        // An axis past 2 and a bone past 24 both give -1, the same answer as a valid axis that has
        // no muscle.
        EXPECT_EQ(-1, hbmva::HumanBoneMuscle(hbmva::kBoneSpine, 3));
        EXPECT_EQ(-1, hbmva::HumanBoneMuscle(25, 0));

        // The curve-name table takes its muscle names from here.
        for (std::uint32_t m = 0; m < 55; ++m)
            EXPECT_EQ(std::string(hbmva::HumanMuscleName(m)), std::string(GetClipMuscleCurveName(kClipMuscleMuscleStart + int(m)).c_str())) << m;

        // One check per chain fixes the goal order as left foot, right foot, left hand, right
        // hand. Together they touch the top, middle and end members.
        EXPECT_EQ(hbmva::kBoneLeftFoot, hbmva::kHumanGoalChains[0].m_End);
        EXPECT_EQ(hbmva::kBoneRightUpperLeg, hbmva::kHumanGoalChains[1].m_Top);
        EXPECT_EQ(hbmva::kBoneLeftLowerArm, hbmva::kHumanGoalChains[2].m_Middle);
        EXPECT_EQ(hbmva::kBoneRightHand, hbmva::kHumanGoalChains[3].m_End);

        // Used as stored, not normalised.
        const hbmath::float4 hand = hbmva::HumanGoalAxisRotation(2);
        // Exact equality is intended. Two components of 0.70710701 give a squared length of about
        // 1.00000065, so normalising the rotation would change the stored value.
        EXPECT_EQ(0.70710701f, hand.x);
        EXPECT_EQ(0.70710701f, hand.z);
        // Makes sure the constant really differs from the square root of one half in float.
        // Otherwise the exact checks could not tell a stored value from a normalised one.
        EXPECT_GT(0.70710701f, std::sqrt(0.5f));
        EXPECT_EQ(0.70710701f, hbmva::HumanGoalAxisRotation(3).w);
        EXPECT_EQ(-0.5f, hbmva::HumanGoalAxisRotation(1).y);
        // A goal outside 0 to 3 gets a w of 1, as the identity rotation has.
        EXPECT_EQ(1.0f, hbmva::HumanGoalAxisRotation(4).w);
        EXPECT_EQ(1.0f, hbmva::HumanGoalAxisRotation(-1).w);
    }

    TEST_F(MovaraHumanBoneTest, MassPointsFollowWhichBonesAreMapped)
    {
        using namespace hbmva;
        // Full humanoid: the mid-point rules.
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneLeftUpperLeg), 0.33333334f }, { Pos(kBoneRightUpperLeg), 0.33333334f }, { Pos(kBoneSpine), 0.33333334f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneHips), 1e-6f, "hips");
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneLeftLowerArm), 0.5f }, { Pos(kBoneLeftHand), 0.5f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneLeftLowerArm), 1e-6f, "forearm");
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneUpperChest), 0.25f }, { Pos(kBoneNeck), 0.25f }, { Pos(kBoneLeftShoulder), 0.25f }, { Pos(kBoneRightShoulder), 0.25f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneUpperChest), 1e-6f, "upper chest");
        // The head's point is its own position with no averaging, hence the zero tolerance.
        HumanBoneExpectNear(Pos(kBoneHead), HumanBoneMassPoint(*m_Human, *m_Pose, kBoneHead), 0.0f, "head");

        // No chest: the spine's point lies between the spine and the upper arms.
        m_Human->m_HumanBoneIndex[kBoneChest] = -1;
        // With the spine at height 1.1 and both upper arms at 1.5, the expected point is 0.1 * 1.1
        // + 0.9 * 1.5 = 1.46 high. The left and right x values cancel.
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneSpine), 0.1f }, { Pos(kBoneLeftUpperArm), 0.45f }, { Pos(kBoneRightUpperArm), 0.45f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneSpine), 1e-6f, "spine without chest");
        // The chest goes back before the neck is removed, so the next case differs from the full
        // figure by one bone only.
        m_Human->m_HumanBoneIndex[kBoneChest] = kBoneChest;

        // Upper chest without a neck: the upper arms stand in.
        m_Human->m_HumanBoneIndex[kBoneNeck] = -1;
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneUpperChest), 0.33333334f }, { Pos(kBoneLeftUpperArm), 0.33333334f }, { Pos(kBoneRightUpperArm), 0.33333334f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneUpperChest), 1e-6f, "upper chest without neck");
        // Chest with its upper chest: the mid-point, whatever the neck.
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneChest), 0.5f }, { Pos(kBoneUpperChest), 0.5f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneChest), 1e-6f, "chest");
        // The neck is still unmapped at this point, so the chest loses both bones above it and
        // must use the upper arms.
        m_Human->m_HumanBoneIndex[kBoneUpperChest] = -1;
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneChest), 0.33333334f }, { Pos(kBoneLeftUpperArm), 0.33333334f }, { Pos(kBoneRightUpperArm), 0.33333334f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneChest), 1e-6f, "chest without upper chest or neck");
        m_Human->m_HumanBoneIndex[kBoneNeck] = kBoneNeck;
        // With the neck back and the upper chest still missing, the chest takes over the
        // four-point rule of the upper chest. The height is (1.25 + 1.55 + 1.5 + 1.5) / 4 = 1.45.
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneChest), 0.25f }, { Pos(kBoneNeck), 0.25f }, { Pos(kBoneLeftShoulder), 0.25f }, { Pos(kBoneRightShoulder), 0.25f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneChest), 1e-6f, "chest without upper chest");

        // An unmapped bone a rule relies on stands at its nearest mapped ancestor.
        m_Human->m_HumanBoneIndex[kBoneLeftLowerArm] = -1;
        // The upper arm's rule is the mid-point towards the forearm. The missing forearm resolves
        // to the upper arm itself, so both halves fall on the same position.
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneLeftUpperArm), 1.0f } }),
            HumanBoneMassPoint(*m_Human, *m_Pose, kBoneLeftUpperArm), 1e-6f, "upper arm without forearm");
        // A node past the pose counts as unmapped.
        m_Human->m_HumanBoneIndex[kBoneLeftHand] = 25;
        // Node 25 is one past the last node, 24. The left forearm is still unmapped from the case
        // before, so the search has to pass over it and end at the upper arm.
        HumanBoneExpectNear(Pos(kBoneLeftUpperArm), HumanBoneMassPoint(*m_Human, *m_Pose, kBoneLeftHand), 1e-6f, "hand past the pose");
        HumanBoneExpectNear(hbmath::float4{ 0, 0, 0, 0 }, HumanBoneMassPoint(*m_Human, *m_Pose, 25), 0.0f, "bone 25");
    }

    TEST_F(MovaraHumanBoneTest, CentreOfMassIsTheMassWeightedMean)
    {
        using namespace hbmva;
        // The test's own mass points of a fully mapped figure.
        auto mid = [this](int a, int b) { return HumanBoneCombine({ { Pos(a), 0.5f }, { Pos(b), 0.5f } }); };
        // Every bone starts at its own position, and the lines below replace those that have a
        // rule. Feet, toes, hands, head, eyes and jaw keep their own position.
        hbmath::float4 points[kHumanBoneCount];
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
            points[bone] = Pos(bone);
        points[kBoneHips] = HumanBoneCombine({ { Pos(kBoneLeftUpperLeg), 1.0f / 3 }, { Pos(kBoneRightUpperLeg), 1.0f / 3 }, { Pos(kBoneSpine), 1.0f / 3 } });
        // Each pair is a bone and the bone at the far end of its segment; the first one's point
        // moves to the middle. Hips and upper chest are not listed because they average more than
        // two points.
        const int segments[][2] = { { 1, 3 }, { 2, 4 }, { 3, 5 }, { 4, 6 }, { 7, 8 }, { 8, 9 }, { 10, 11 }, { 12, 14 }, { 13, 15 }, { 14, 16 }, { 15, 17 }, { 16, 18 }, { 17, 19 } };
        for (const auto& s : segments)
            points[s[0]] = mid(s[0], s[1]);
        points[kBoneUpperChest] = HumanBoneCombine({ { Pos(9), 0.25f }, { Pos(10), 0.25f }, { Pos(12), 0.25f }, { Pos(13), 0.25f } });
        // Summing in double keeps the rounding of the expected value well below the 1e-5
        // tolerance.
        double sum[3] = { 0, 0, 0 };
        double massSum = 0;
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
        {
            // The masses are those CreateHuman filled in, so this test fixes how they are combined
            // and not what they are.
            const double mass = m_Human->m_HumanBoneMass[bone];
            massSum += mass;
            sum[0] += mass * points[bone].x;
            sum[1] += mass * points[bone].y;
            sum[2] += mass * points[bone].z;
        }
        const hbmath::xform root = HumanComputeRootX(*m_Human, *m_Pose);
        HumanBoneExpectNear(hbmath::float4{ float(sum[0] / massSum), float(sum[1] / massSum), float(sum[2] / massSum), 0 }, hbmath::float4{ root.t.x, root.t.y, root.t.z, 0 }, 1e-5f, "centre");
        EXPECT_EQ(1.0f, root.s.x);
        EXPECT_EQ(1.0f, root.s.z);
        // Left and right mirror each other: the centre sits on the middle plane.
        EXPECT_NEAR(0.0f, root.t.x, 1e-6f);

        // Only bones with mass and a mapping count; with no mass at all the centre is the origin.
        for (float& mass : m_Human->m_HumanBoneMass)
            mass = 0.0f;
        // With a single mass left, the division by the total must cancel it, so the centre is the
        // head's position and not twice that.
        m_Human->m_HumanBoneMass[kBoneHead] = 2.0f;
        HumanBoneExpectNear(Pos(kBoneHead), [&] { const hbmath::xform x = HumanComputeRootX(*m_Human, *m_Pose); return hbmath::float4{ x.t.x, x.t.y, x.t.z, 0 }; }(), 1e-6f, "head only");
        // The head keeps its mass of 2 but has no node now, so the mass that counts is zero.
        // Dividing by it would give NaN, and the expected result is the origin.
        m_Human->m_HumanBoneIndex[kBoneHead] = -1;
        const hbmath::xform empty = HumanComputeRootX(*m_Human, *m_Pose);
        EXPECT_EQ(0.0f, empty.t.x);
        EXPECT_EQ(0.0f, empty.t.y);
        EXPECT_EQ(0.0f, empty.t.z);
        EXPECT_TRUE(std::isfinite(empty.q.w));
    }

    TEST_F(MovaraHumanBoneTest, TorsoOrientationTurnsWithTheFigure)
    {
        // A root rotation other than identity is needed here. With identity, leaving out the
        // conjugate or multiplying on the wrong side would go unnoticed.
        const hbmath::float4 rootQ = HumanBoneAxisAngle(0, 1, 0, 0.5f);
        m_Human->m_RootX.q = rootQ;
        // Upright, facing +z, right along +x: the conjugate of the human's root rotation.
        HumanBoneExpectSameRotation(hbmath::QuatConj(rootQ), hbmva::HumanComputeTorsoOrientation(*m_Human, *m_Pose), "upright");

        // The whole figure turned by R: R times that, through every branch of the conversion.
        const hbmath::float4 turns[] = {
            HumanBoneAxisAngle(0, 1, 0, 1.5707964f), HumanBoneAxisAngle(0, 1, 0, 3.1415927f), HumanBoneAxisAngle(0, 1, 0, -2.0f),
            HumanBoneAxisAngle(1, 0, 0, 2.5f), HumanBoneAxisAngle(0, 0, 1, -2.8f), HumanBoneAxisAngle(1, 2, 3, 2.0f), HumanBoneAxisAngle(-3, 1, 2, 2.9f),
        };
        hbmva::SkeletonPose* turned = hbmva::CreateSkeletonPose(hbmva::kHumanBoneCount, m_Allocator);
        // A rotation matrix has trace 1 + 2 cos(angle): about 0.17 for 2.0 radians but -0.60 for
        // 2.5. The turns near a half turn make x, y or z the largest quaternion component in place
        // of w.
        for (const hbmath::float4& turn : turns)
        {
            for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
                turned->m_X[bone].t = hbmath::QuatMulVec(turn, m_Pose->m_X[bone].t);
            // Only positions were turned, so the orientation has to come from them and not from
            // node rotations. The turn multiplies from the left, while the root's conjugate stays
            // on the right.
            HumanBoneExpectSameRotation(hbmath::QuatMul(turn, hbmath::QuatConj(rootQ)), hbmva::HumanComputeTorsoOrientation(*m_Human, *turned), "turned");
            // The centre of mass turns with the figure.
            const hbmath::float3 centre = hbmath::QuatMulVec(turn, hbmva::HumanComputeRootX(*m_Human, *m_Pose).t);
            const hbmath::xform root = hbmva::HumanComputeRootX(*m_Human, *turned);
            HumanBoneExpectNear(hbmath::float4{ centre.x, centre.y, centre.z, 0 }, hbmath::float4{ root.t.x, root.t.y, root.t.z, 0 }, 1e-5f, "turned centre");
        }

        // A degenerate figure (every bone at one point) still gives a unit rotation.
        for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
            turned->m_X[bone].t = hbmath::MakeFloat3(1, 1, 1);
        // With all bones at one point, both hips-to-shoulders and left-to-right have zero length
        // and cannot be normalised. A NaN result would also fail the check below.
        const hbmath::float4 q = hbmva::HumanComputeTorsoOrientation(*m_Human, *turned);
        EXPECT_NEAR(1.0f, hbmath::Dot(q, q), 1e-5f);
    }

    // A bent torso: the shoulders leaned forward and to the left, so hips-to-shoulders is not at
    // right angles to left-to-right. The frame keeps hips-to-shoulders as its up axis, forward is
    // the unit cross product of right and up, and the frame turns with the whole figure.
    TEST_F(MovaraHumanBoneTest, BentTorsoFrameIsOrthonormalAndTurnsWithTheFigure)
    {
        const hbmath::float4 rootQ = HumanBoneAxisAngle(0, 1, 0, 0.5f);
        m_Human->m_RootX.q = rootQ;
        const struct { float x, y, z; } leans[] = { { -0.25f, 0.0f, 0.3f }, { 0.4f, -0.1f, -0.2f }, { 0.3f, 0.05f, 0.45f } };
        hbmva::SkeletonPose* turned = hbmva::CreateSkeletonPose(hbmva::kHumanBoneCount, m_Allocator);
        for (const auto& lean : leans)
        {
            // Starts each lean from the standing figure again; otherwise the offsets would add up
            // from one lean to the next.
            SetUp();
            // The call above replaced the human, so the root rotation has to be set again on the
            // new one.
            m_Human->m_RootX.q = rootQ;
            // Both upper arms move by the same amount, so left-to-right stays along x and only the
            // up axis tilts.
            for (int bone : { hbmva::kBoneLeftUpperArm, hbmva::kBoneRightUpperArm })
                m_Pose->m_X[bone].t = m_Pose->m_X[bone].t + hbmath::MakeFloat3(lean.x, lean.y, lean.z);
            // The test's own frame.
            const hbmath::float4 hip = HumanBoneCombine({ { Pos(hbmva::kBoneLeftUpperLeg), 0.5f }, { Pos(hbmva::kBoneRightUpperLeg), 0.5f } });
            const hbmath::float4 shoulder = HumanBoneCombine({ { Pos(hbmva::kBoneLeftUpperArm), 0.5f }, { Pos(hbmva::kBoneRightUpperArm), 0.5f } });
            // Adds the leg and arm differences without weighting them: 0.2 from the legs and 0.4
            // from the arms give (0.6, 0, 0).
            const hbmath::float4 rightSum = HumanBoneCombine({ { Pos(hbmva::kBoneRightUpperLeg), 1.0f }, { Pos(hbmva::kBoneLeftUpperLeg), -1.0f },
                { Pos(hbmva::kBoneRightUpperArm), 1.0f }, { Pos(hbmva::kBoneLeftUpperArm), -1.0f } });
            const double ux = shoulder.x - hip.x, uy = shoulder.y - hip.y, uz = shoulder.z - hip.z;
            const double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
            const double upX = ux / ul, upY = uy / ul, upZ = uz / ul;
            const double rl = std::sqrt(double(rightSum.x) * rightSum.x + double(rightSum.y) * rightSum.y + double(rightSum.z) * rightSum.z);
            const double rx = rightSum.x / rl, ry = rightSum.y / rl, rz = rightSum.z / rl;
            // Guards the test's own premise. The first lean gives up = (-0.25, 0.55, 0.3) /
            // 0.6745, whose dot product with right is about -0.37.
            ASSERT_GT(std::fabs(rx * upX + ry * upY + rz * upZ), 0.1) << "the torso is bent";
            // Right cross up, in this order, gives +z for the upright figure; the other order
            // would point backwards.
            double fx = ry * upZ - rz * upY, fy = rz * upX - rx * upZ, fz = rx * upY - ry * upX;
            const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
            // Right and up are unit vectors but not perpendicular, so their cross product is
            // shorter than 1, about 0.93 for the first lean.
            fx /= fl, fy /= fl, fz /= fl;

            // torso * root rotation takes y to up and z to forward.
            const hbmath::float4 frame = hbmath::QuatMul(hbmva::HumanComputeTorsoOrientation(*m_Human, *m_Pose), rootQ);
            const hbmath::float3 frameUp = hbmath::QuatMulVec(frame, hbmath::MakeFloat3(0, 1, 0));
            const hbmath::float3 frameForward = hbmath::QuatMulVec(frame, hbmath::MakeFloat3(0, 0, 1));
            HumanBoneExpectNear(hbmath::float4{ float(upX), float(upY), float(upZ), 0 }, hbmath::float4{ frameUp.x, frameUp.y, frameUp.z, 0 }, 1e-5f, "up");
            HumanBoneExpectNear(hbmath::float4{ float(fx), float(fy), float(fz), 0 }, hbmath::float4{ frameForward.x, frameForward.y, frameForward.z, 0 }, 1e-5f, "forward");

            // The unturned result was just checked against the test's own frame, so it can serve
            // as the base for the turned figures.
            const hbmath::float4 bent = hbmva::HumanComputeTorsoOrientation(*m_Human, *m_Pose);
            for (const hbmath::float4& turn : { HumanBoneAxisAngle(0, 1, 0, 2.0f), HumanBoneAxisAngle(1, 0, 0, 2.5f), HumanBoneAxisAngle(1, 2, 3, 2.0f),
                     HumanBoneAxisAngle(-3, 1, 2, 2.9f) })
            {
                for (int bone = 0; bone < hbmva::kHumanBoneCount; ++bone)
                    turned->m_X[bone].t = hbmath::QuatMulVec(turn, m_Pose->m_X[bone].t);
                HumanBoneExpectSameRotation(hbmath::QuatMul(turn, bent), hbmva::HumanComputeTorsoOrientation(*m_Human, *turned), "bent and turned");
            }
        }
    }

    TEST_F(MovaraHumanBoneTest, GoalHintsAreTheElbowOrBehindTheKnee)
    {
        using namespace hbmva;
        HumanBoneExpectNear(Pos(kBoneLeftLowerArm), HumanComputeGoalHint(*m_Human, *m_Pose, kHumanGoalLeftHand), 0.0f, "left elbow");
        HumanBoneExpectNear(Pos(kBoneRightLowerArm), HumanComputeGoalHint(*m_Human, *m_Pose, kHumanGoalRightHand), 0.0f, "right elbow");

        m_Human->m_Scale = 2.0f;
        // At scale 2 the hint lies half a unit from the knee, against the foot's up axis. The left
        // knee at (-0.1, 0.5, 0.02) gives (-0.1, 0, 0.02).
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneLeftLowerLeg), 1.0f }, { hbmath::float4{ 0, 1, 0, 0 }, -0.5f } }),
            HumanComputeGoalHint(*m_Human, *m_Pose, kHumanGoalLeftFoot), 1e-6f, "identity foot");

        // The foot's up axis comes from its rotation followed by its post rotation: a quarter turn
        // about x in total carries y onto z.
        Skeleton& skeleton = *m_Human->m_Skeleton.Get();
        // The fixture's skeleton was created without axes, so a post rotation needs a second one
        // with room for an entry. The entry is filled and linked to the foot's node after the
        // copy, so the copy cannot overwrite it.
        Skeleton* withAxes = CreateSkeleton(kHumanBoneCount, 1, m_Allocator);
        CopySkeleton(skeleton, *withAxes);
        withAxes->m_AxesCount = 1;
        withAxes->m_AxesArray[0].m_PostQ = HumanBoneAxisAngle(1, 0, 0, 0.6f);
        withAxes->m_Node[kBoneRightFoot].m_AxesId = 0;
        // The human has to refer to the new skeleton before the hint is computed, or the post
        // rotation would have no effect.
        m_Human->m_Skeleton.Set(withAxes);
        // 0.9708 radians here and 0.6 in the post rotation add up to a quarter turn. Using only
        // one of them would leave the up axis between y and z and fail the check.
        m_Pose->m_X[kBoneRightFoot].q = HumanBoneAxisAngle(1, 0, 0, 1.5707964f - 0.6f);
        HumanBoneExpectNear(HumanBoneCombine({ { Pos(kBoneRightLowerLeg), 1.0f }, { hbmath::float4{ 0, 0, 1, 0 }, -0.5f } }),
            HumanComputeGoalHint(*m_Human, *m_Pose, kHumanGoalRightFoot), 1e-5f, "turned foot");
        // A goal past the last one, 3, gives zero instead of reading beyond the chains.
        HumanBoneExpectNear(hbmath::float4{ 0, 0, 0, 0 }, HumanComputeGoalHint(*m_Human, *m_Pose, 4), 0.0f, "goal 4");
    }
} // namespace
