/*
 * Checks how human poses are blended: weighted sums, masked reset, override layers and additive
 * layers, against values worked out from the input poses. Poses are filled from a seeded
 * generator, so building one seed twice gives a pose to modify and an identical reference to
 * compare with. A weighted sum runs in a fixed order: clear the destination, accumulate the inputs
 * with their weights, then complete it with the total weight. The layer operations instead change
 * a finished pose in place, limited by a mask and a weight.
 */
#include "Runtime/Animation/Movara/HumanPoseBlending.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
    namespace pbmva = movara::animation;
    namespace pbmath = movara::math;
    // Poses live on the heap and are held by one owner. A reference copy is made by building the
    // same seed again.
    typedef std::unique_ptr<pbmva::HumanPose> BlendTestPose;

    // With unitScale set, no value is drawn for the scale, so the generator is one draw behind
    // afterwards. A pose built with the flag therefore differs from one built without it, even for
    // the same seed, in more than its scales.
    pbmath::xform BlendTestXform(std::mt19937& random, bool unitScale)
    {
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        pbmath::xform x;
        x.t = pbmath::MakeFloat3(value(random), value(random), value(random));
        pbmath::float4 q = { value(random), value(random), value(random), value(random) };
        const float length = std::sqrt(pbmath::Dot(q, q));
        x.q = pbmath::float4{ q.x / length, q.y / length, q.z / length, q.w / length };
        // Adding 1.5 to a draw from -1 to 1 keeps the x scale between 0.5 and 2.5, so it is never
        // zero or negative. The three axes get unlike scales, so a scale applied to the wrong axis
        // changes the result.
        x.s = unitScale ? pbmath::float3{ 1, 1, 1, 1 } : pbmath::MakeFloat3(1.5f + value(random), 2.0f, 0.5f);
        return x;
    }

    // The same seed and flag give the same pose bit for bit, which is what lets the tests use
    // EXPECT_EQ on floats. Fields not drawn here, such as the look-at position and the goal hints,
    // keep what the constructor gave them.
    BlendTestPose BlendTestRandom(unsigned seed, bool unitScale = false)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        BlendTestPose pose(new pbmva::HumanPose());
        pose->m_RootX = BlendTestXform(random, unitScale);
        pose->m_LookAtWeight = pbmath::float4{ value(random), value(random), value(random), value(random) };
        for (pbmva::HumanGoal& goal : pose->m_GoalArray)
        {
            goal.m_X = BlendTestXform(random, unitScale);
            goal.m_WeightT = value(random);
            goal.m_HintWeightT = value(random);
        }
        pose->m_LeftHandPose.m_Grab = value(random);
        // Left and right fingers take alternate draws, so the two hands hold different values and
        // a mix-up between them shows.
        for (int i = 0; i < 20; ++i)
        {
            pose->m_LeftHandPose.m_DoFArray[i] = value(random);
            pose->m_RightHandPose.m_DoFArray[i] = value(random);
        }
        for (float& dof : pose->m_DoFArray)
            dof = value(random);
        // The fourth component is random too, because the tests check that blending and masking
        // treat it like the other three.
        for (pbmath::float3& offset : pose->m_TDoFArray)
            offset = pbmath::float3{ value(random), value(random), value(random), value(random) };
        return pose;
    }

    // Needs a non-zero q, since it divides by the length.
    pbmath::float4 BlendTestNormalized(const pbmath::float4& q)
    {
        const float length = std::sqrt(pbmath::Dot(q, q));
        return pbmath::float4{ q.x / length, q.y / length, q.z / length, q.w / length };
    }

    // Compares component by component, so q and -q count as different here although they are the
    // same rotation. Callers have to expect the right sign.
    void BlendTestExpectQuat(const pbmath::float4& e, const pbmath::float4& q, float tolerance, const char* what)
    {
        EXPECT_NEAR(e.x, q.x, tolerance) << what;
        EXPECT_NEAR(e.y, q.y, tolerance) << what;
        EXPECT_NEAR(e.z, q.z, tolerance) << what;
        EXPECT_NEAR(e.w, q.w, tolerance) << what;
    }

    // Samples fields that lie outside what clear, reset and override write: a look-at weight, a
    // goal weight, a hint weight and the grab value. The comparison is exact because they must not
    // be written, not even with a rounded copy of themselves.
    void BlendTestExpectUntouchedExtras(const pbmva::HumanPose& before, const pbmva::HumanPose& after, const char* what)
    {
        EXPECT_EQ(before.m_LookAtWeight.z, after.m_LookAtWeight.z) << what;
        EXPECT_EQ(before.m_GoalArray[1].m_WeightT, after.m_GoalArray[1].m_WeightT) << what;
        EXPECT_EQ(before.m_GoalArray[3].m_HintWeightT, after.m_GoalArray[3].m_HintWeightT) << what;
        EXPECT_EQ(before.m_LeftHandPose.m_Grab, after.m_LeftHandPose.m_Grab) << what;
    }

    TEST(MovaraHumanPoseBlending, WeightedSumOfPoses)
    {
        const BlendTestPose input = BlendTestRandom(1);
        // The destination starts with random content, so a checked field that clear misses would
        // still hold its old value.
        BlendTestPose sum = BlendTestRandom(2);
        const BlendTestPose before = BlendTestRandom(2);
        pbmva::HumanPoseBlendClear(*sum);
        // Clear sets rotations to four zeros, not to identity, because they are the start of a
        // sum. Scales start at 1 and are not summed.
        EXPECT_EQ(0.0f, sum->m_RootX.q.w);
        EXPECT_EQ(1.0f, sum->m_GoalArray[2].m_X.s.y);
        EXPECT_EQ(0.0f, sum->m_TDoFArray[20].w);
        BlendTestExpectUntouchedExtras(*before, *sum, "clear");

        // One input of weight 1: its rotations normalised, its translations and values, unit scales.
        pbmva::HumanPoseBlendAccumulate(*sum, *input, 1.0f);
        const float one = 1.0f;
        // The total weight is passed in separately. At a total of 1 there is no missing weight to
        // fill with identity.
        pbmva::HumanPoseBlendComplete(*sum, one);
        // Rotations get a small tolerance because completing normalises them again. Translations
        // and muscle values below are compared exactly: they are only multiplied by 1 and added to
        // 0.
        BlendTestExpectQuat(input->m_RootX.q, sum->m_RootX.q, 1e-6f, "root");
        BlendTestExpectQuat(input->m_GoalArray[3].m_X.q, sum->m_GoalArray[3].m_X.q, 1e-6f, "goal");
        EXPECT_EQ(input->m_GoalArray[0].m_X.t.y, sum->m_GoalArray[0].m_X.t.y);
        // The input's root scale is random, so a 1 here shows that scales of the inputs do not
        // reach the sum.
        EXPECT_EQ(1.0f, sum->m_RootX.s.x);
        EXPECT_EQ(input->m_DoFArray[33], sum->m_DoFArray[33]);
        EXPECT_EQ(input->m_RightHandPose.m_DoFArray[4], sum->m_RightHandPose.m_DoFArray[4]);
        EXPECT_EQ(input->m_TDoFArray[7].w, sum->m_TDoFArray[7].w);
        BlendTestExpectUntouchedExtras(*before, *sum, "sum");

        // q and -q are the same rotation: they add up, not cancel.
        BlendTestPose negated = BlendTestRandom(1);
        // Only the root rotation is negated. Without sign alignment, 0.5 q + 0.5 (-q) would be
        // zero and leave nothing to normalise. The result is expected with the sign of the pose
        // accumulated first.
        negated->m_RootX.q = pbmath::float4{ -input->m_RootX.q.x, -input->m_RootX.q.y, -input->m_RootX.q.z, -input->m_RootX.q.w };
        pbmva::HumanPoseBlendClear(*sum);
        pbmva::HumanPoseBlendAccumulate(*sum, *input, 0.5f);
        pbmva::HumanPoseBlendAccumulate(*sum, *negated, 0.5f);
        pbmva::HumanPoseBlendComplete(*sum, one);
        BlendTestExpectQuat(input->m_RootX.q, sum->m_RootX.q, 1e-6f, "q and -q");

        // Nothing accumulated: identity rotations, zero translations and values.
        pbmva::HumanPoseBlendClear(*sum);
        const float zero = 0.0f;
        pbmva::HumanPoseBlendComplete(*sum, zero);
        // The tolerance is zero: with no weight at all, the missing weight of 1 goes to identity
        // and gives exactly (0, 0, 0, 1), with no division by the zero total.
        BlendTestExpectQuat(pbmath::QuatIdentity(), sum->m_GoalArray[1].m_X.q, 0.0f, "empty");
        EXPECT_EQ(0.0f, sum->m_RootX.t.x);
        EXPECT_EQ(0.0f, sum->m_DoFArray[0]);

        // A quarter of the weight: the rest is the identity rotation; nothing divided.
        pbmva::HumanPoseBlendClear(*sum);
        pbmva::HumanPoseBlendAccumulate(*sum, *input, 0.25f);
        const float quarter = 0.25f;
        pbmva::HumanPoseBlendComplete(*sum, quarter);
        const pbmath::float4 q = input->m_RootX.q;
        // The missing 0.75 is added to w, identity being (0, 0, 0, 1). For q = (0.6, 0, 0, 0.8)
        // the sum is (0.15, 0, 0, 0.95), which normalises to about (0.156, 0, 0, 0.988).
        BlendTestExpectQuat(BlendTestNormalized(pbmath::float4{ 0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f }), sum->m_RootX.q, 1e-6f, "quarter");
        // Translations and muscles stay scaled down: an input of 0.8 gives 0.2, since its missing
        // share counts as zero.
        EXPECT_NEAR(0.25f * input->m_RootX.t.z, sum->m_RootX.t.z, 1e-7f);
        EXPECT_NEAR(0.25f * input->m_DoFArray[12], sum->m_DoFArray[12], 1e-7f);
    }

    TEST(MovaraHumanPoseBlending, ResetUnmaskedNeutralisesWhatTheMaskLacks)
    {
        // Flag layout: 0 is the root, 1 to 55 the muscles, 56 to 59 the goals, 60 and 61 the left
        // and right hand, 62 to 82 the offsets. The sums below spell out base plus index, so 1 +
        // 10 is muscle 10 and 57 is goal 1.
        pbmva::HumanPoseMask mask;
        mask.Set(0, true);
        mask.Set(1 + 10, true);
        mask.Set(57, true);
        mask.Set(61, true);
        mask.Set(62 + 20, true);
        BlendTestPose pose = BlendTestRandom(3);
        const BlendTestPose before = BlendTestRandom(3);
        pbmva::HumanPoseResetUnmasked(*pose, mask);
        EXPECT_EQ(before->m_RootX.t.x, pose->m_RootX.t.x);
        EXPECT_EQ(before->m_GoalArray[1].m_X.q.y, pose->m_GoalArray[1].m_X.q.y);
        // Neutral for a transform means identity, so w becomes 1 where clear would have left 0.
        EXPECT_EQ(1.0f, pose->m_GoalArray[0].m_X.q.w);
        EXPECT_EQ(0.0f, pose->m_GoalArray[2].m_X.t.x);
        for (int i = 0; i < 55; ++i)
            EXPECT_EQ(i == 10 ? before->m_DoFArray[i] : 0.0f, pose->m_DoFArray[i]) << i;
        EXPECT_EQ(0.0f, pose->m_LeftHandPose.m_DoFArray[19]);
        EXPECT_EQ(before->m_RightHandPose.m_DoFArray[19], pose->m_RightHandPose.m_DoFArray[19]);
        EXPECT_EQ(before->m_TDoFArray[20].w, pose->m_TDoFArray[20].w);
        EXPECT_EQ(0.0f, pose->m_TDoFArray[19].w);
        // These fields have no flag in the mask, so they survive although most parts are
        // unselected.
        BlendTestExpectUntouchedExtras(*before, *pose, "reset");

        BlendTestPose full = BlendTestRandom(3);
        // With each flag set there is nothing to neutralise, and the pose keeps its values, random
        // scales included.
        pbmva::HumanPoseResetUnmasked(*full, pbmva::FullHumanPoseMask());
        EXPECT_EQ(before->m_DoFArray[54], full->m_DoFArray[54]);
        EXPECT_EQ(before->m_GoalArray[3].m_X.s.x, full->m_GoalArray[3].m_X.s.x);
    }

    TEST(MovaraHumanPoseBlending, OverrideLayers)
    {
        const BlendTestPose source = BlendTestRandom(4);
        const BlendTestPose base = BlendTestRandom(5);
        pbmva::HumanPoseMask rootOnly;
        rootOnly.Set(0, true);

        // Half way on the root only.
        BlendTestPose pose = BlendTestRandom(5);
        pbmva::HumanPoseBlendOverride(*pose, *source, rootOnly, 0.5f);
        EXPECT_NEAR(0.5f * (base->m_RootX.t.x + source->m_RootX.t.x), pose->m_RootX.t.x, 1e-6f);
        // Override blends scales as well, unlike the weighted sum, which leaves them at 1.
        EXPECT_NEAR(0.5f * (base->m_RootX.s.x + source->m_RootX.s.x), pose->m_RootX.s.x, 1e-6f);
        // The source rotation is negated when it points away from the base, so that the blend
        // takes the shorter way round. With a base of (0, 0, 0, 1) and a source of (0, 0, 0, -1),
        // an unaligned half-way blend would be zero.
        pbmath::float4 aligned = source->m_RootX.q;
        if (pbmath::Dot(base->m_RootX.q, aligned) < 0.0f)
            aligned = pbmath::float4{ -aligned.x, -aligned.y, -aligned.z, -aligned.w };
        const pbmath::float4 a = base->m_RootX.q;
        // Both weights are 0.5, so the common factor drops out in the normalisation and a plain
        // sum is enough.
        BlendTestExpectQuat(BlendTestNormalized(pbmath::float4{ a.x + aligned.x, a.y + aligned.y, a.z + aligned.z, a.w + aligned.w }), pose->m_RootX.q, 1e-6f, "mid rotation");
        // Parts outside the mask keep the destination's values. This differs from the masked
        // reset, which makes them neutral.
        EXPECT_EQ(base->m_GoalArray[0].m_X.t.x, pose->m_GoalArray[0].m_X.t.x);
        EXPECT_EQ(base->m_DoFArray[0], pose->m_DoFArray[0]);
        EXPECT_EQ(base->m_TDoFArray[0].x, pose->m_TDoFArray[0].x);

        // Muscles in between: (1 - w) d + w s.
        pbmva::HumanPoseMask muscle;
        muscle.Set(1 + 7, true);
        // The pose already carries the root blend from above, but muscle 7 was not selected there,
        // so the base value is still the right starting point. With 0.4 in the base and -0.4 in
        // the source, the result is 0.3 - 0.1 = 0.2.
        pbmva::HumanPoseBlendOverride(*pose, *source, muscle, 0.25f);
        EXPECT_NEAR(0.75f * base->m_DoFArray[7] + 0.25f * source->m_DoFArray[7], pose->m_DoFArray[7], 1e-7f);

        // w of 1 or more copies exactly, sign and scale of the source included.
        for (float w : { 1.0f, 3.0f })
        {
            BlendTestPose copy = BlendTestRandom(5);
            BlendTestPose flipped = BlendTestRandom(4);
            flipped->m_RootX.q = pbmath::float4{ -source->m_RootX.q.x, -source->m_RootX.q.y, -source->m_RootX.q.z, -source->m_RootX.q.w };
            // Picks the sign of the source root that does not point the same way as the
            // destination. An implementation that aligned signs before copying would then return
            // the opposite sign and fail the exact checks.
            if (pbmath::Dot(copy->m_RootX.q, flipped->m_RootX.q) > 0.0f)
                flipped->m_RootX.q = source->m_RootX.q;
            pbmva::HumanPoseBlendOverride(*copy, *flipped, pbmva::FullHumanPoseMask(), w);
            EXPECT_EQ(flipped->m_RootX.q.x, copy->m_RootX.q.x) << w;
            EXPECT_EQ(flipped->m_RootX.q.w, copy->m_RootX.q.w) << w;
            EXPECT_EQ(flipped->m_GoalArray[2].m_X.s.x, copy->m_GoalArray[2].m_X.s.x) << w;
            EXPECT_EQ(flipped->m_TDoFArray[3].w, copy->m_TDoFArray[3].w) << w;
            EXPECT_EQ(flipped->m_LeftHandPose.m_DoFArray[2], copy->m_LeftHandPose.m_DoFArray[2]) << w;
            BlendTestExpectUntouchedExtras(*base, *copy, "override copy");
        }
        // w of 0, below, or not a number: nothing.
        for (float w : { 0.0f, -1.0f, NAN })
        {
            BlendTestPose untouched = BlendTestRandom(5);
            // NaN fails every ordered comparison, so a guard written only as w <= 0 would let it
            // through and spread it over the pose.
            pbmva::HumanPoseBlendOverride(*untouched, *source, pbmva::FullHumanPoseMask(), w);
            EXPECT_EQ(base->m_RootX.q.x, untouched->m_RootX.q.x) << w;
            EXPECT_EQ(base->m_DoFArray[3], untouched->m_DoFArray[3]) << w;
        }
    }

    TEST(MovaraHumanPoseBlending, AdditiveLayers)
    {
        const BlendTestPose a = BlendTestRandom(6);
        // b has unit scale because adding a delta multiplies its translation by the destination's
        // scale. With other scales the round trip below would not have to return to a.
        const BlendTestPose b = BlendTestRandom(7, true);
        BlendTestPose delta(new pbmva::HumanPose());
        pbmva::HumanPoseSub(*delta, *a, *b);

        // The flag has to match the one used for b, as it changes which values are drawn.
        BlendTestPose pose = BlendTestRandom(7, true);
        pbmva::HumanPoseBlendAdditive(*pose, *delta, pbmva::FullHumanPoseMask(), 0.0f);
        EXPECT_EQ(b->m_RootX.t.x, pose->m_RootX.t.x);
        EXPECT_EQ(b->m_DoFArray[5], pose->m_DoFArray[5]);

        // b plus all of (a - b) is a.
        pbmva::HumanPoseBlendAdditive(*pose, *delta, pbmva::FullHumanPoseMask(), 1.0f);
        const auto expectXform = [](const pbmath::xform& e, const pbmath::xform& x, const char* what) {
            EXPECT_NEAR(e.t.x, x.t.x, 1e-5f) << what;
            EXPECT_NEAR(e.t.y, x.t.y, 1e-5f) << what;
            EXPECT_NEAR(e.t.z, x.t.z, 1e-5f) << what;
            // The absolute dot product is 1 for equal unit rotations of either sign, so q and -q
            // both pass. Scales are left out because the pose keeps b's, not a's.
            EXPECT_NEAR(1.0f, std::fabs(pbmath::Dot(e.q, x.q)), 1e-5f) << what;
        };
        expectXform(a->m_RootX, pose->m_RootX, "root");
        for (int g = 0; g < 4; ++g)
            expectXform(a->m_GoalArray[g].m_X, pose->m_GoalArray[g].m_X, "goal");
        EXPECT_NEAR(a->m_DoFArray[40], pose->m_DoFArray[40], 1e-6f);
        EXPECT_NEAR(a->m_LeftHandPose.m_DoFArray[9], pose->m_LeftHandPose.m_DoFArray[9], 1e-6f);
        EXPECT_NEAR(a->m_TDoFArray[11].y, pose->m_TDoFArray[11].y, 1e-6f);
        EXPECT_EQ(1.0f, pose->m_RootX.s.z) << "scale unchanged";

        // Part of the delta, on the selected parts only: t moves by rot(q, s * w t), q takes the
        // partial rotation.
        pbmva::HumanPoseMask goalOnly;
        // Flag 58 is goal 2, since the goals start at 56.
        goalOnly.Set(58, true);
        BlendTestPose partial = BlendTestRandom(6);
        pbmva::HumanPoseBlendAdditive(*partial, *delta, goalOnly, 0.5f);
        const pbmath::xform& d = a->m_GoalArray[2].m_X;
        const pbmath::xform& s = delta->m_GoalArray[2].m_X;
        // The scaled offset is turned by the goal's own rotation before it is added. With no
        // rotation, an x scale of 2, a delta of 1 along x and a weight of 0.5, the goal moves by
        // 1.
        const pbmath::float3 t = d.t + pbmath::QuatMulVec(d.q, d.s * (s.t * 0.5f));
        EXPECT_NEAR(t.x, partial->m_GoalArray[2].m_X.t.x, 1e-6f);
        EXPECT_NEAR(t.z, partial->m_GoalArray[2].m_X.t.z, 1e-6f);
        // Only the vector part is weighted; w stays whole before normalising. A delta of (0, 0.6,
        // 0, 0.8) becomes (0, 0.3, 0, 0.8) and then about (0, 0.351, 0, 0.936), a turn of about 41
        // degrees out of 74, so not exactly half. It multiplies from the right, in the goal's own
        // frame.
        const pbmath::float4 turn = pbmath::QuatMul(d.q, BlendTestNormalized(pbmath::float4{ 0.5f * s.q.x, 0.5f * s.q.y, 0.5f * s.q.z, s.q.w }));
        BlendTestExpectQuat(turn, partial->m_GoalArray[2].m_X.q, 1e-6f, "partial turn");
        EXPECT_EQ(a->m_RootX.t.x, partial->m_RootX.t.x);
        EXPECT_EQ(a->m_DoFArray[40], partial->m_DoFArray[40]);
    }
} // namespace
