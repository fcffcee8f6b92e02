/*
 * Checks the basic operations on human poses: default and reset state, masks and masked copies,
 * subtraction, addition, weighting and mirroring. Seeded random poses serve as inputs, and a
 * second pose from the same seed records what a destination held before the operation. Subtraction
 * and addition are tested as a pair that must lead back to the starting pose, and mirroring by
 * applying it twice. Many checks concern what an operation must leave alone, such as goal weights,
 * hints and grab data.
 */
#include "Runtime/Animation/Movara/HumanPoseOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
    namespace hpmva = movara::animation;
    namespace hpmath = movara::math;

    hpmath::float4 PoseTestUnitQuat(std::mt19937& random)
    {
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        hpmath::float4 q = { value(random), value(random), value(random), value(random) };
        const float length = std::sqrt(hpmath::Dot(q, q));
        return hpmath::float4{ q.x / length, q.y / length, q.z / length, q.w / length };
    }

    // Scales lie between 0.5 and 2, so they are never zero. With unitScale the three scale draws
    // are skipped, which shifts the values drawn after them; two poses match only if both seed and
    // flag do.
    hpmath::xform PoseTestXform(std::mt19937& random, bool unitScale)
    {
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        hpmath::xform x;
        x.t = hpmath::MakeFloat3(value(random), value(random), value(random));
        x.q = PoseTestUnitQuat(random);
        x.s = unitScale ? hpmath::float3{ 1, 1, 1, 1 } : hpmath::MakeFloat3(scale(random), scale(random), scale(random));
        return x;
    }

    // Every field of the pose set to something distinct.
    std::unique_ptr<hpmva::HumanPose> PoseTestRandom(unsigned seed, bool unitScale = false)
    {
        // The generator starts afresh from the seed on each call, so equal arguments give equal
        // poses.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::unique_ptr<hpmva::HumanPose> pose(new hpmva::HumanPose());
        pose->m_RootX = PoseTestXform(random, unitScale);
        pose->m_LookAtPosition = hpmath::MakeFloat3(value(random), value(random), value(random));
        pose->m_LookAtWeight = hpmath::float4{ value(random), value(random), value(random), value(random) };
        for (hpmva::HumanGoal& goal : pose->m_GoalArray)
        {
            goal.m_X = PoseTestXform(random, unitScale);
            goal.m_WeightT = value(random);
            goal.m_WeightR = value(random);
            goal.m_HintT = hpmath::MakeFloat3(value(random), value(random), value(random));
            goal.m_HintWeightT = value(random);
        }
        // The hands are listed by address so that the loop writes into the pose itself and not
        // into copies.
        for (hpmva::HandPose* hand : { &pose->m_LeftHandPose, &pose->m_RightHandPose })
        {
            hand->m_GrabX = PoseTestXform(random, unitScale);
            for (float& dof : hand->m_DoFArray)
                dof = value(random);
            hand->m_Override = value(random);
            hand->m_Grab = value(random);
        }
        for (float& dof : pose->m_DoFArray)
            dof = value(random);
        for (hpmath::float3& offset : pose->m_TDoFArray)
            offset = hpmath::float3{ value(random), value(random), value(random), value(random) };
        return pose;
    }

    // Rotations are compared with their sign, so q and -q differ. Pass scale as false where the
    // result is meant to keep a scale other than the expected transform's. The fourth components
    // of t and s are not compared.
    void PoseTestExpectXform(const hpmath::xform& e, const hpmath::xform& x, float tolerance, const char* what, bool scale = true)
    {
        EXPECT_NEAR(e.t.x, x.t.x, tolerance) << what;
        EXPECT_NEAR(e.t.y, x.t.y, tolerance) << what;
        EXPECT_NEAR(e.t.z, x.t.z, tolerance) << what;
        EXPECT_NEAR(e.q.x, x.q.x, tolerance) << what;
        EXPECT_NEAR(e.q.y, x.q.y, tolerance) << what;
        EXPECT_NEAR(e.q.z, x.q.z, tolerance) << what;
        EXPECT_NEAR(e.q.w, x.q.w, tolerance) << what;
        if (scale)
        {
            EXPECT_NEAR(e.s.x, x.s.x, tolerance) << what;
            EXPECT_NEAR(e.s.y, x.s.y, tolerance) << what;
            EXPECT_NEAR(e.s.z, x.s.z, tolerance) << what;
        }
    }

    // Zero tolerance asks for exact identity, though -0 still passes as 0.
    void PoseTestExpectIdentity(const hpmath::xform& x, const char* what)
    {
        PoseTestExpectXform(hpmath::IdentityXform(), x, 0.0f, what);
    }

    // Covers the 55 muscles, 20 fingers on each hand and 21 offsets. The fourth offset component
    // is left out; mirroring clears it, so a comparison after mirroring twice could not include
    // it.
    void PoseTestExpectValues(const hpmva::HumanPose& e, const hpmva::HumanPose& p, float tolerance, const char* what)
    {
        for (int i = 0; i < 55; ++i)
            EXPECT_NEAR(e.m_DoFArray[i], p.m_DoFArray[i], tolerance) << what << " muscle " << i;
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_NEAR(e.m_LeftHandPose.m_DoFArray[i], p.m_LeftHandPose.m_DoFArray[i], tolerance) << what << " left finger " << i;
            EXPECT_NEAR(e.m_RightHandPose.m_DoFArray[i], p.m_RightHandPose.m_DoFArray[i], tolerance) << what << " right finger " << i;
        }
        for (int i = 0; i < 21; ++i)
        {
            EXPECT_NEAR(e.m_TDoFArray[i].x, p.m_TDoFArray[i].x, tolerance) << what << " offset " << i;
            EXPECT_NEAR(e.m_TDoFArray[i].y, p.m_TDoFArray[i].y, tolerance) << what << " offset " << i;
            EXPECT_NEAR(e.m_TDoFArray[i].z, p.m_TDoFArray[i].z, tolerance) << what << " offset " << i;
        }
    }

    TEST(MovaraHumanPoseOperations, DefaultAndResetPoses)
    {
        std::unique_ptr<hpmva::HumanPose> fresh(new hpmva::HumanPose());
        PoseTestExpectIdentity(fresh->m_RootX, "root");
        for (const hpmva::HumanGoal& goal : fresh->m_GoalArray)
        {
            PoseTestExpectIdentity(goal.m_X, "goal");
            EXPECT_EQ(0.0f, goal.m_WeightT);
            EXPECT_EQ(0.0f, goal.m_HintWeightT);
        }
        PoseTestExpectIdentity(fresh->m_LeftHandPose.m_GrabX, "grab");
        EXPECT_EQ(0.0f, fresh->m_RightHandPose.m_Grab);
        EXPECT_EQ(0.0f, fresh->m_LookAtWeight.w);
        std::unique_ptr<hpmva::HumanPose> zero(new hpmva::HumanPose());
        // The muscles are zeroed by hand, so that the muscle part of the next check compares
        // against known zeros and not against another default pose.
        for (float& dof : zero->m_DoFArray)
            dof = 0.0f;
        PoseTestExpectValues(*zero, *fresh, 0.0f, "fresh");

        // Reset leaves the goal weights and hints and the hand grab data.
        std::unique_ptr<hpmva::HumanPose> pose = PoseTestRandom(1);
        const std::unique_ptr<hpmva::HumanPose> before = PoseTestRandom(1);
        hpmva::HumanPoseReset(*pose);
        PoseTestExpectIdentity(pose->m_RootX, "reset root");
        PoseTestExpectIdentity(pose->m_GoalArray[3].m_X, "reset goal");
        // Look-at position and weight are both cleared, while the weights of the goals survive the
        // same reset.
        EXPECT_EQ(0.0f, pose->m_LookAtPosition.y);
        EXPECT_EQ(0.0f, pose->m_LookAtWeight.x);
        EXPECT_EQ(before->m_GoalArray[2].m_WeightR, pose->m_GoalArray[2].m_WeightR);
        EXPECT_EQ(before->m_GoalArray[1].m_HintT.y, pose->m_GoalArray[1].m_HintT.y);
        EXPECT_EQ(before->m_LeftHandPose.m_Override, pose->m_LeftHandPose.m_Override);
        // The grab transform is random, so an exact match shows that reset did not touch it,
        // although it clears the finger values of the same hand.
        PoseTestExpectXform(before->m_RightHandPose.m_GrabX, pose->m_RightHandPose.m_GrabX, 0.0f, "grab kept");
        PoseTestExpectValues(*zero, *pose, 0.0f, "reset values");
    }

    TEST(MovaraHumanPoseOperations, MasksAndMaskedCopies)
    {
        const hpmva::HumanPoseMask full = hpmva::FullHumanPoseMask();
        // The mask has 83 flags packed into 32-bit words: 32 + 32 + 19. The last word therefore
        // has only its low 19 bits set, which is 0x7FFFF, and flag 82 is its bit 18.
        EXPECT_EQ(0xFFFFFFFFu, full.m_Words[0]);
        EXPECT_EQ(0xFFFFFFFFu, full.m_Words[1]);
        EXPECT_EQ(0x7FFFFu, full.m_Words[2]);
        EXPECT_TRUE(full.Test(82));
        // Flag 83 would still fit into the third word, so it is the range limit and not the size
        // of the storage that makes this false.
        EXPECT_FALSE(full.Test(83));
        hpmva::HumanPoseMask single;
        single.Set(56, true);
        // Flag 56 falls into word 56 / 32 = 1, at bit 56 - 32 = 24. It belongs to goal 0, the left
        // foot; the right foot follows at 57.
        EXPECT_EQ(1u << 24, single.m_Words[1]);
        EXPECT_TRUE(hpmva::HumanPoseMaskHasLeftFootGoal(single));
        EXPECT_FALSE(hpmva::HumanPoseMaskHasRightFootGoal(single));
        // Setting a flag past the end does nothing. A stray bit in the last word would make it
        // differ from the same word of the full mask, even with the valid flags alike.
        single.Set(83, true);
        EXPECT_EQ(0u, single.m_Words[2]);

        const std::unique_ptr<hpmva::HumanPose> source = PoseTestRandom(2);
        // Full: everything, look-at, weights and hints included; grab data never.
        {
            std::unique_ptr<hpmva::HumanPose> copy(new hpmva::HumanPose());
            hpmva::HumanPoseCopyMasked(*copy, *source, full);
            PoseTestExpectXform(source->m_RootX, copy->m_RootX, 0.0f, "root");
            EXPECT_EQ(source->m_LookAtPosition.z, copy->m_LookAtPosition.z);
            EXPECT_EQ(source->m_GoalArray[3].m_HintWeightT, copy->m_GoalArray[3].m_HintWeightT);
            PoseTestExpectValues(*source, *copy, 0.0f, "full");
            // The source's grab transform is random while the copy was freshly built, so identity
            // here shows that nothing was written.
            PoseTestExpectIdentity(copy->m_LeftHandPose.m_GrabX, "grab not copied");
            EXPECT_EQ(0.0f, copy->m_LeftHandPose.m_Override);
        }
        // One flag short of full, in each word: the selected parts only, nothing else written.
        const struct { unsigned flag; const char* what; } shortOne[] = { { 0, "no root" }, { 5, "no muscle 4" }, { 57, "no right foot" }, { 61, "no right hand" }, { 82, "no offset 20" } };
        // The cleared flags are spread over the three words: 0 and 5 in the first, 57 and 61 in
        // the second, 82 in the third. A test for a full mask that skipped one of the words would
        // take some of these masks for full and copy the look-at data too.
        for (const auto& c : shortOne)
        {
            hpmva::HumanPoseMask mask = full;
            mask.Set(c.flag, false);
            // The destination starts with random values, which tells a part that was made neutral
            // from one that was left alone.
            std::unique_ptr<hpmva::HumanPose> copy = PoseTestRandom(3);
            const std::unique_ptr<hpmva::HumanPose> old = PoseTestRandom(3);
            hpmva::HumanPoseCopyMasked(*copy, *source, mask);
            // Look-at, goal weights and hints have no flags of their own. They are copied only
            // with the full mask, so a single missing flag anywhere leaves the destination's
            // values in place.
            EXPECT_EQ(old->m_LookAtPosition.x, copy->m_LookAtPosition.x) << c.what;
            EXPECT_EQ(old->m_LookAtWeight.w, copy->m_LookAtWeight.w) << c.what;
            EXPECT_EQ(old->m_GoalArray[0].m_WeightT, copy->m_GoalArray[0].m_WeightT) << c.what;
            EXPECT_EQ(old->m_GoalArray[2].m_HintT.x, copy->m_GoalArray[2].m_HintT.x) << c.what;
            // Unselected muscles become 0; they do not keep the destination's old value. With flag
            // 5 cleared, i = 4 gives 1 + 4 = 5, so muscle 4 is expected to be 0 and the others to
            // match the source.
            for (int i = 0; i < 55; ++i)
                EXPECT_EQ(mask.Test(1 + i) ? source->m_DoFArray[i] : 0.0f, copy->m_DoFArray[i]) << c.what << i;
            // The same rule for goals: a goal that is not selected ends up as identity, scale
            // included.
            for (int g = 0; g < 4; ++g)
                PoseTestExpectXform(mask.Test(56 + g) ? source->m_GoalArray[g].m_X : hpmath::IdentityXform(), copy->m_GoalArray[g].m_X, 0.0f, c.what);
            PoseTestExpectXform(mask.Test(0) ? source->m_RootX : hpmath::IdentityXform(), copy->m_RootX, 0.0f, c.what);
            EXPECT_EQ(mask.Test(60) ? source->m_LeftHandPose.m_DoFArray[7] : 0.0f, copy->m_LeftHandPose.m_DoFArray[7]) << c.what;
            EXPECT_EQ(mask.Test(61) ? source->m_RightHandPose.m_DoFArray[19] : 0.0f, copy->m_RightHandPose.m_DoFArray[19]) << c.what;
            for (int i = 0; i < 21; ++i)
                EXPECT_EQ(mask.Test(62 + i) ? source->m_TDoFArray[i].y : 0.0f, copy->m_TDoFArray[i].y) << c.what << i;
        }
        // Muscles only: no root, look-at or goal.
        std::unique_ptr<hpmva::HumanPose> muscles = PoseTestRandom(4);
        const std::unique_ptr<hpmva::HumanPose> kept = PoseTestRandom(4);
        // The last argument limits the copy to muscles, fingers and offsets. Here the parts left
        // out keep the destination's values, whereas a masked copy would have reset them.
        hpmva::HumanPoseCopy(*muscles, *source, true);
        PoseTestExpectXform(kept->m_RootX, muscles->m_RootX, 0.0f, "root kept");
        PoseTestExpectXform(kept->m_GoalArray[1].m_X, muscles->m_GoalArray[1].m_X, 0.0f, "goal kept");
        EXPECT_EQ(kept->m_GoalArray[1].m_WeightR, muscles->m_GoalArray[1].m_WeightR);
        PoseTestExpectValues(*source, *muscles, 0.0f, "muscles copied");
    }

    TEST(MovaraHumanPoseOperations, SubtractAddAndWeight)
    {
        const std::unique_ptr<hpmva::HumanPose> a = PoseTestRandom(5);
        // b needs unit scale: addition multiplies the delta's translation by b's scale, and the
        // round trip below must give back a's translation.
        const std::unique_ptr<hpmva::HumanPose> b = PoseTestRandom(6, true);
        std::unique_ptr<hpmva::HumanPose> delta(new hpmva::HumanPose());

        // Subtracting a pose from itself must give the neutral delta. The transforms get a
        // tolerance because the rotation products round; the plain values are x - x and so exactly
        // 0.
        hpmva::HumanPoseSub(*delta, *a, *a);
        PoseTestExpectXform(hpmath::IdentityXform(), delta->m_RootX, 1e-5f, "self root");
        for (const hpmva::HumanGoal& goal : delta->m_GoalArray)
            PoseTestExpectXform(hpmath::IdentityXform(), goal.m_X, 1e-5f, "self goal");
        std::unique_ptr<hpmva::HumanPose> zero(new hpmva::HumanPose());
        PoseTestExpectValues(*zero, *delta, 0.0f, "self values");

        // b + (a - b) = a for b of unit scale; the scales are b's.
        const std::unique_ptr<hpmva::HumanPose> weights = PoseTestRandom(7);
        hpmva::HumanPoseSub(*delta, *a, *b);
        // The destination begins with the same random content as the reference above, so fields
        // that addition does not write can be recognised afterwards.
        std::unique_ptr<hpmva::HumanPose> sum = PoseTestRandom(7);
        hpmva::HumanPoseAdd(*sum, *b, *delta);
        // The signed comparison holds because b times its inverse cancels and leaves a's rotation
        // with its own sign. Scale is skipped: the result has b's scale of 1 and not a's.
        PoseTestExpectXform(a->m_RootX, sum->m_RootX, 1e-5f, "root", false);
        EXPECT_EQ(1.0f, sum->m_RootX.s.y);
        for (int g = 0; g < 4; ++g)
            PoseTestExpectXform(a->m_GoalArray[g].m_X, sum->m_GoalArray[g].m_X, 1e-5f, "goal", false);
        PoseTestExpectValues(*a, *sum, 1e-6f, "values");
        // Weights, hints and look-at stay as they were in the destination.
        EXPECT_EQ(weights->m_GoalArray[0].m_WeightT, sum->m_GoalArray[0].m_WeightT);
        EXPECT_EQ(weights->m_LookAtPosition.x, sum->m_LookAtPosition.x);

        // The destination may be an input.
        std::unique_ptr<hpmva::HumanPose> aliased = PoseTestRandom(6, true);
        // The destination is also the first operand and must give the same bits as the separate
        // destination above. The new translation depends on the old rotation and scale, so
        // overwriting those first would spoil it.
        hpmva::HumanPoseAdd(*aliased, *aliased, *delta);
        PoseTestExpectXform(sum->m_RootX, aliased->m_RootX, 0.0f, "aliased add");
        PoseTestExpectValues(*sum, *aliased, 0.0f, "aliased add");
        std::unique_ptr<hpmva::HumanPose> aliasedSub = PoseTestRandom(5);
        // Subtraction follows the same rule: the goal has to match the delta computed into a
        // separate pose exactly.
        hpmva::HumanPoseSub(*aliasedSub, *aliasedSub, *b);
        PoseTestExpectXform(delta->m_GoalArray[2].m_X, aliasedSub->m_GoalArray[2].m_X, 0.0f, "aliased sub");

        // Add composes: t = X.t + rot(X.q, X.s * D.t), q = X.q * D.q unnormalised, s = X.s * D.s.
        const std::unique_ptr<hpmva::HumanPose> scaled = PoseTestRandom(8);
        // This overwrites the earlier sum, so it has to come after the aliasing checks that
        // compare with it. Neither operand has unit scale now, which brings the scale factors into
        // play.
        hpmva::HumanPoseAdd(*sum, *scaled, *a);
        const hpmath::xform& X = scaled->m_RootX;
        const hpmath::xform& D = a->m_RootX;
        // The delta's translation is scaled, then rotated, then added. Without rotation, X.t.x =
        // 1, X.s.x = 2 and D.t.x = 0.5 give 1 + 2 * 0.5 = 2.
        const hpmath::float3 t = X.t + hpmath::QuatMulVec(X.q, X.s * D.t);
        EXPECT_NEAR(t.x, sum->m_RootX.t.x, 1e-5f);
        EXPECT_NEAR(t.z, sum->m_RootX.t.z, 1e-5f);
        EXPECT_NEAR(X.s.y * D.s.y, sum->m_RootX.s.y, 1e-6f);
        EXPECT_NEAR(hpmath::QuatMul(X.q, D.q).w, sum->m_RootX.q.w, 1e-6f);

        std::unique_ptr<hpmva::HumanPose> weighted(new hpmva::HumanPose());
        hpmva::HumanPoseWeight(*weighted, *a, 0.0f);
        // No turn at all; w keeps the source's sign, both signs being the identity rotation.
        for (const hpmath::xform* x : { &weighted->m_RootX, &weighted->m_GoalArray[0].m_X, &weighted->m_GoalArray[1].m_X, &weighted->m_GoalArray[2].m_X, &weighted->m_GoalArray[3].m_X })
        {
            EXPECT_EQ(0.0f, x->t.x);
            EXPECT_EQ(0.0f, x->t.z);
            EXPECT_EQ(0.0f, x->q.x);
            EXPECT_EQ(0.0f, x->q.y);
            EXPECT_EQ(0.0f, x->q.z);
            // A weight of 0 removes the vector part, and normalising then leaves w / |w|. A source
            // w of -0.3 becomes -1, hence the absolute value.
            EXPECT_FLOAT_EQ(1.0f, std::fabs(x->q.w));
            EXPECT_EQ(1.0f, x->s.y);
        }
        PoseTestExpectValues(*zero, *weighted, 0.0f, "weight 0");
        hpmva::HumanPoseWeight(*weighted, *a, 1.0f);
        // At weight 1 the rotation is still normalised again, so it may differ in the last bits,
        // while the plain values must match exactly. Scale is not carried over from the source; it
        // is 1 at any of the weights checked.
        PoseTestExpectXform(a->m_RootX, weighted->m_RootX, 1e-6f, "weight 1", false);
        EXPECT_EQ(1.0f, weighted->m_RootX.s.x);
        PoseTestExpectValues(*a, *weighted, 0.0f, "weight 1");
        // In between: the vector part scaled, then normalised; every offset component scaled.
        hpmva::HumanPoseWeight(*weighted, *a, 0.25f);
        const hpmath::float4 q = a->m_GoalArray[1].m_X.q;
        // 0.0625 is 0.25 squared, taken out of the three vector terms; w enters unweighted. For q
        // = (0.6, 0, 0, 0.8) the length is sqrt(0.0225 + 0.64), about 0.814, and the result is
        // about (0.184, 0, 0, 0.983).
        const float length = std::sqrt(0.0625f * (q.x * q.x + q.y * q.y + q.z * q.z) + q.w * q.w);
        EXPECT_NEAR(0.25f * q.y / length, weighted->m_GoalArray[1].m_X.q.y, 1e-6f);
        EXPECT_NEAR(q.w / length, weighted->m_GoalArray[1].m_X.q.w, 1e-6f);
        EXPECT_NEAR(0.25f * a->m_GoalArray[1].m_X.t.z, weighted->m_GoalArray[1].m_X.t.z, 1e-7f);
        EXPECT_NEAR(0.25f * a->m_TDoFArray[4].w, weighted->m_TDoFArray[4].w, 1e-7f);
        EXPECT_NEAR(0.25f * a->m_DoFArray[54], weighted->m_DoFArray[54], 1e-7f);
    }

    TEST(MovaraHumanPoseOperations, MirrorSwapsSidesAndTwiceRestores)
    {
        const std::unique_ptr<hpmva::HumanPose> source = PoseTestRandom(9);
        std::unique_ptr<hpmva::HumanPose> pose = PoseTestRandom(9);
        hpmva::HumanPoseMirror(*pose);

        // Expected signs for the muscles that stay in their slot, torso first and then head. The
        // factors are 1 and -1 only, so applying them twice restores the values without rounding.
        const float torso[9] = { 1, -1, -1, 1, -1, -1, 1, -1, -1 };
        const float head[12] = { 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1 };
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(torso[i] * source->m_DoFArray[i], pose->m_DoFArray[i]) << i;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(head[i] * source->m_DoFArray[9 + i], pose->m_DoFArray[9 + i]) << 9 + i;
        // The legs are two blocks of eight, starting at 21 and 29, exchanged with no change of
        // sign. For example, muscle 32 moves to 24 and muscle 24 to 32.
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(source->m_DoFArray[29 + i], pose->m_DoFArray[21 + i]) << "left leg " << i;
            EXPECT_EQ(source->m_DoFArray[21 + i], pose->m_DoFArray[29 + i]) << "right leg " << i;
        }
        // The arms are blocks of nine, starting at 37 and 46. Only one direction is compared here;
        // the other is covered by mirroring twice at the end.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(source->m_DoFArray[46 + i], pose->m_DoFArray[37 + i]) << "left arm " << i;
        EXPECT_EQ(source->m_RightHandPose.m_DoFArray[3], pose->m_LeftHandPose.m_DoFArray[3]);
        // Fingers change sides but the grab transform does not: it stays with its own hand,
        // unreflected.
        PoseTestExpectXform(source->m_LeftHandPose.m_GrabX, pose->m_LeftHandPose.m_GrabX, 0.0f, "grab stays");

        // The right foot goal becomes the left one, reflected and turned half a turn about y.
        const hpmath::xform& right = source->m_GoalArray[1].m_X;
        // Reflection in x negates the translation's x and the rotation's y and z. A turn about the
        // x axis is kept, while turns about y and z reverse.
        const hpmath::float4 reflected = { right.q.x, -right.q.y, -right.q.z, right.q.w };
        const hpmath::float4 turned = hpmath::QuatMul(reflected, hpmath::float4{ 0, 1, 0, 0 });
        // A change of sign does not round, so the translation is compared with zero tolerance; the
        // rotation goes through a product and is not.
        EXPECT_NEAR(-right.t.x, pose->m_GoalArray[0].m_X.t.x, 0.0f);
        EXPECT_NEAR(right.t.y, pose->m_GoalArray[0].m_X.t.y, 0.0f);
        EXPECT_NEAR(turned.x, pose->m_GoalArray[0].m_X.q.x, 1e-6f);
        EXPECT_NEAR(turned.w, pose->m_GoalArray[0].m_X.q.w, 1e-6f);
        // Hand goals are turned half a turn about z where foot goals use y. The source is goal 2
        // and the result lands in goal 3, its partner on the other side.
        const hpmath::float4 handTurned = hpmath::QuatMul(hpmath::float4{ source->m_GoalArray[2].m_X.q.x, -source->m_GoalArray[2].m_X.q.y, -source->m_GoalArray[2].m_X.q.z, source->m_GoalArray[2].m_X.q.w }, hpmath::float4{ 0, 0, 1, 0 });
        EXPECT_NEAR(handTurned.y, pose->m_GoalArray[3].m_X.q.y, 1e-6f);
        // Weights and hints stay with the slot; look-at is not mirrored.
        EXPECT_EQ(source->m_GoalArray[0].m_WeightT, pose->m_GoalArray[0].m_WeightT);
        EXPECT_EQ(source->m_LookAtPosition.x, pose->m_LookAtPosition.x);
        // The root has no partner and gets no extra half turn: it is only reflected, and its scale
        // stays as it was.
        EXPECT_EQ(-source->m_RootX.t.x, pose->m_RootX.t.x);
        EXPECT_EQ(-source->m_RootX.q.z, pose->m_RootX.q.z);
        EXPECT_EQ(source->m_RootX.s.x, pose->m_RootX.s.x);
        // Offsets: x negated, fourth component cleared, left and right limbs exchanged.
        EXPECT_EQ(-source->m_TDoFArray[17].x, pose->m_TDoFArray[13].x);
        // Paired limb offsets lie four slots apart: 17 lands in 13 and 12 in 8. Offset 0 has no
        // partner, so it stays in place and only its x changes sign.
        EXPECT_EQ(source->m_TDoFArray[12].y, pose->m_TDoFArray[8].y);
        EXPECT_EQ(-source->m_TDoFArray[0].x, pose->m_TDoFArray[0].x);
        // Clearing the fourth component is the one change to the offsets that a second mirroring
        // cannot undo.
        EXPECT_EQ(0.0f, pose->m_TDoFArray[3].w);

        // Mirroring again must restore the goals with the same sign of rotation. Reflecting the
        // first half turn h gives -h, and -h times the second h is the identity, because h times h
        // is -1. The goals pass through quaternion products, so they need a small tolerance, while
        // the root and plain values come back exactly.
        hpmva::HumanPoseMirror(*pose);
        PoseTestExpectValues(*source, *pose, 0.0f, "twice");
        PoseTestExpectXform(source->m_RootX, pose->m_RootX, 0.0f, "twice root");
        for (int g = 0; g < 4; ++g)
            PoseTestExpectXform(source->m_GoalArray[g].m_X, pose->m_GoalArray[g].m_X, 1e-6f, "twice goal");
        // The root translation has its fourth component at 0 after mirroring too, which the
        // transform comparison above does not look at.
        EXPECT_EQ(0.0f, pose->m_RootX.t.w);
    }
} // namespace
