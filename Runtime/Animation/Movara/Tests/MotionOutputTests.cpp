/*
 * Checks how motion outputs are cleared, copied, blended and turned into velocities, using seeded
 * random outputs as input. Blending follows an accumulator pattern: begin zeroes the sums, each
 * add puts in a weighted input, and end completes the rotations and normalises the weights. Which
 * parts an operation touches depends on a root flag, a human flag and a pose mask. Expected values
 * are either worked out here by separate arithmetic or, where a field must be copied or left
 * alone, compared bit for bit with a saved copy. The velocity tests convert a transform change to
 * per-second rates and back over the output's own time step.
 */
#include "Runtime/Animation/Movara/MotionOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    namespace momva = movara::animation;
    namespace momath = movara::math;

    // The axis may have any length except zero, as the sine is divided by that length.
    momath::float4 MotionTestAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return momath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    momath::xform MotionTestXform(std::mt19937& random)
    {
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        momath::xform x;
        x.t = momath::MakeFloat3(value(random), value(random), value(random));
        // Adding 2 keeps the z part of the axis between 1 and 3, so its length is never zero. The
        // angle stays within 2 radians either way, so w is the cosine of at most 1 radian, about
        // 0.54 or more. These rotations therefore all have a positive w.
        x.q = MotionTestAxisAngle(value(random), value(random), value(random) + 2.0f, 2.0f * value(random));
        // The fixed y and z scales differ from one, so a test can tell a reset scale from one that
        // was left alone.
        x.s = momath::MakeFloat3(1.0f + value(random), 1.5f, 2.0f);
        return x;
    }

    // The same seed gives the same output again, which lets a test rebuild the original after
    // changing its copy.
    momva::MotionOutput MotionTestRandom(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        momva::MotionOutput out;
        // Lies between 0.5 and 1.5, so a time step of zero after an operation means it was
        // cleared.
        out.m_DeltaTime = 0.5f + value(random);
        out.m_Velocity = momath::float4{ value(random), value(random), value(random), 0 };
        out.m_AngularVelocity = momath::float4{ value(random), value(random), value(random), 0 };
        for (momath::xform* x : { &out.m_RootX, &out.m_MotionX, &out.m_LeftGoalX, &out.m_RightGoalX, &out.m_LeftGoalDeltaX, &out.m_RightGoalDeltaX, &out.m_TargetX })
            *x = MotionTestXform(random);
        for (float* f : { &out.m_LeftGoalSpeed, &out.m_LeftGoalAngularSpeed, &out.m_RightGoalSpeed, &out.m_RightGoalAngularSpeed, &out.m_GravityWeight, &out.m_MotionXZWeight })
            *f = value(random);
        return out;
    }

    // Compares exactly, with no tolerance, so it fits only values that were copied or left
    // untouched. A quaternion and its negative count as different here.
    bool MotionTestSameX(const momath::xform& a, const momath::xform& b)
    {
        return a.t.x == b.t.x && a.t.y == b.t.y && a.t.z == b.t.z && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w
            && a.s.x == b.s.x && a.s.y == b.s.y && a.s.z == b.s.z;
    }

    // One flag for each part of a motion output that can be selected on its own; it serves both as
    // the expected and as the observed result.
    struct MotionTestParts
    {
        bool root, left, right, xz;
    };

    // Samples a few fields from each part instead of all of them. The left foot is judged by its
    // goal and the right foot by its goal delta, so between them both kinds of transform are
    // covered. Any difference at all counts as a change.
    MotionTestParts MotionTestWhichChanged(const momva::MotionOutput& before, const momva::MotionOutput& after)
    {
        MotionTestParts parts;
        parts.root = !MotionTestSameX(before.m_RootX, after.m_RootX) || before.m_GravityWeight != after.m_GravityWeight || before.m_Velocity.x != after.m_Velocity.x;
        parts.left = !MotionTestSameX(before.m_LeftGoalX, after.m_LeftGoalX) || before.m_LeftGoalSpeed != after.m_LeftGoalSpeed;
        parts.right = !MotionTestSameX(before.m_RightGoalDeltaX, after.m_RightGoalDeltaX) || before.m_RightGoalAngularSpeed != after.m_RightGoalAngularSpeed;
        parts.xz = before.m_MotionXZWeight != after.m_MotionXZWeight;
        return parts;
    }

    TEST(MovaraMotionOutput, ClearAndBlendBegin)
    {
        momva::MotionOutput out = MotionTestRandom(1);
        momva::MotionOutput kept = out;
        // Keeps the root, the motion and the two weights, and resets the time step, velocities,
        // goals and target. The full clear further down resets the kept fields as well.
        momva::MotionOutputClearKeepMotion(out);
        EXPECT_TRUE(MotionTestSameX(kept.m_RootX, out.m_RootX));
        EXPECT_TRUE(MotionTestSameX(kept.m_MotionX, out.m_MotionX));
        EXPECT_EQ(kept.m_GravityWeight, out.m_GravityWeight);
        EXPECT_EQ(kept.m_MotionXZWeight, out.m_MotionXZWeight);
        EXPECT_TRUE(MotionTestSameX(momath::IdentityXform(), out.m_TargetX));
        EXPECT_TRUE(MotionTestSameX(momath::IdentityXform(), out.m_LeftGoalDeltaX));
        EXPECT_EQ(0.0f, out.m_DeltaTime);
        EXPECT_EQ(0.0f, out.m_Velocity.y);
        EXPECT_EQ(0.0f, out.m_RightGoalSpeed);

        momva::MotionOutputClear(out);
        EXPECT_TRUE(MotionTestSameX(momath::IdentityXform(), out.m_RootX));
        EXPECT_EQ(0.0f, out.m_GravityWeight);
        EXPECT_EQ(0.0f, out.m_MotionXZWeight);
        // A newly made output must already be in the cleared state, so callers need no clear
        // before first use.
        const momva::MotionOutput fresh;
        EXPECT_TRUE(MotionTestSameX(momath::IdentityXform(), fresh.m_MotionX));
        EXPECT_EQ(0.0f, fresh.m_LeftGoalAngularSpeed);

        out = MotionTestRandom(2);
        momva::MotionOutputBlendBegin(out);
        EXPECT_EQ(kept.m_DeltaTime == 0.0f, false);
        // Begin leaves the time step alone, so it still matches an output rebuilt from the same
        // seed.
        EXPECT_EQ(MotionTestRandom(2).m_DeltaTime, out.m_DeltaTime);
        for (const momath::xform* x : { &out.m_RootX, &out.m_MotionX, &out.m_LeftGoalX, &out.m_RightGoalDeltaX, &out.m_TargetX })
        {
            EXPECT_EQ(0.0f, x->t.x);
            // The rotation starts with w at 0, not as the identity: it is a running sum, and an
            // initial 1 would count as an extra input of full weight. Scale does start at one.
            EXPECT_EQ(0.0f, x->q.w);
            EXPECT_EQ(1.0f, x->s.y);
        }
        EXPECT_EQ(0.0f, out.m_AngularVelocity.z);
        EXPECT_EQ(0.0f, out.m_MotionXZWeight);
    }

    TEST(MovaraMotionOutput, PartsSelectedByRootHumanAndMask)
    {
        momva::HumanPoseMask none;
        momva::HumanPoseMask rootFlag;
        // Bit 0 selects the root when the human flag is set. Bits 56 and 57, used below, select
        // the left and right foot goals.
        rootFlag.Set(0, true);
        momva::HumanPoseMask feet;
        feet.Set(56, true);
        feet.Set(57, true);
        momva::HumanPoseMask rightFoot;
        rightFoot.Set(57, true);
        // The table shows three rules. The root part is taken if the root flag is set, whatever
        // the mask, or if the human flag is set together with bit 0. The feet need the human flag
        // as well as their own bit. The XZ weight follows the human flag alone, even with an empty
        // mask.
        const struct
        {
            bool root, human;
            const momva::HumanPoseMask* mask;
            MotionTestParts expected;
        } cases[] = {
            { false, false, &feet, { false, false, false, false } },
            { false, false, &rootFlag, { false, false, false, false } },
            { true, false, &feet, { true, false, false, false } },
            { true, false, &none, { true, false, false, false } },
            { false, true, &none, { false, false, false, true } },
            { false, true, &rootFlag, { true, false, false, true } },
            { false, true, &rightFoot, { false, false, true, true } },
            { true, true, &feet, { true, true, true, true } },
        };
        const momva::MotionOutput source = MotionTestRandom(3);
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        {
            const auto& c = cases[i];
            for (int operation = 0; operation < 3; ++operation)
            {
                // Rebuilt for every operation so that changes do not carry over. Its seed differs
                // from the source's, so a part that is taken over shows up as a change.
                momva::MotionOutput out = MotionTestRandom(4);
                const momva::MotionOutput before = out;
                if (operation == 0)
                    momva::MotionOutputCopy(out, source, c.root, c.human, *c.mask);
                else if (operation == 1)
                    momva::MotionOutputBlendAdd(out, source, c.root, c.human, *c.mask, 0.5f);
                else
                    momva::MotionOutputLerp(out, source, c.root, c.human, *c.mask, 0.5f);
                const MotionTestParts changed = MotionTestWhichChanged(before, out);
                EXPECT_EQ(c.expected.root, changed.root) << "case " << i << " operation " << operation;
                EXPECT_EQ(c.expected.left, changed.left) << "case " << i << " operation " << operation;
                EXPECT_EQ(c.expected.right, changed.right) << "case " << i << " operation " << operation;
                EXPECT_EQ(c.expected.xz, changed.xz) << "case " << i << " operation " << operation;
                EXPECT_EQ(before.m_DeltaTime, out.m_DeltaTime) << "delta time is never blended";
            }
        }
    }

    TEST(MovaraMotionOutput, WeightedAccumulationAndLerp)
    {
        const momva::HumanPoseMask full = momva::FullHumanPoseMask();
        const momva::MotionOutput in = MotionTestRandom(5);

        // Adding 0.5 q to 0.5 (-q) joins the accumulator's hemisphere: -q, not 0.
        momva::MotionOutput accumulator = in;
        momva::MotionOutputBlendBegin(accumulator);
        const momath::float4 q = in.m_RootX.q;
        accumulator.m_RootX.q = momath::float4{ -0.5f * q.x, -0.5f * q.y, -0.5f * q.z, -0.5f * q.w };
        // With the human flag off, the root flag alone brings in the root. Taking w as 0.8, the
        // accumulator holds -0.4 and the input's share is 0.4; flipped to match, the sum is -0.8,
        // where a plain sum would cancel to 0.
        momva::MotionOutputBlendAdd(accumulator, in, true, false, full, 0.5f);
        EXPECT_NEAR(-q.x, accumulator.m_RootX.q.x, 1e-7f);
        EXPECT_NEAR(-q.w, accumulator.m_RootX.q.w, 1e-7f);

        // One input of weight 0.25: the rest of the rotation is identity, translations are not
        // divided, the gravity weight is the input's.
        momva::MotionOutput out = in;
        momva::MotionOutputBlendBegin(out);
        momva::MotionOutputBlendAdd(out, in, true, true, full, 0.25f);
        const float sum = 0.25f;
        // The weights sum to 0.25, so end has 0.75 of identity to fill in before it normalises
        // each rotation.
        momva::MotionOutputBlendEnd(out, true, true, full, &sum);
        const auto expectFilled = [](const momath::float4& source, const momath::float4& result, const char* what) {
            // For a source with x 0.8 and w 0.6 this gives 0.2 and 0.9, a length of about 0.922
            // and a result near 0.217 and 0.976. No sign alignment is needed, because the random
            // rotations all have a positive w.
            const momath::float4 raw = { 0.25f * source.x, 0.25f * source.y, 0.25f * source.z, 0.25f * source.w + 0.75f };
            const float length = std::sqrt(momath::Dot(raw, raw));
            EXPECT_NEAR(raw.x / length, result.x, 1e-6f) << what;
            EXPECT_NEAR(raw.w / length, result.w, 1e-6f) << what;
        };
        expectFilled(in.m_RootX.q, out.m_RootX.q, "root");
        expectFilled(in.m_MotionX.q, out.m_MotionX.q, "motion");
        expectFilled(in.m_LeftGoalDeltaX.q, out.m_LeftGoalDeltaX.q, "left delta");
        expectFilled(in.m_TargetX.q, out.m_TargetX.q, "target");
        EXPECT_NEAR(0.25f * in.m_RootX.t.y, out.m_RootX.t.y, 1e-7f);
        EXPECT_NEAR(0.25f * in.m_Velocity.x, out.m_Velocity.x, 1e-7f);
        // The input's scale is not blended in: the result keeps the one that begin set.
        EXPECT_EQ(1.0f, out.m_MotionX.s.x);
        // The two weights come back whole, unlike the translations and velocities, which stay at a
        // quarter of the input.
        EXPECT_NEAR(in.m_GravityWeight, out.m_GravityWeight, 1e-6f);
        EXPECT_NEAR(in.m_MotionXZWeight, out.m_MotionXZWeight, 1e-6f);
        // Speeds are not multiplied by the blend weight, so a single input's speed comes through
        // exactly.
        EXPECT_EQ(in.m_LeftGoalSpeed, out.m_LeftGoalSpeed);

        // Speeds take the larger value; two inputs of weights 0.5 add up.
        momva::MotionOutput second = MotionTestRandom(6);
        // Begin makes the used output ready for another blend. End is not called this time, so the
        // checks below see the plain weighted sums.
        momva::MotionOutputBlendBegin(out);
        momva::MotionOutputBlendAdd(out, in, true, true, full, 0.5f);
        momva::MotionOutputBlendAdd(out, second, true, true, full, 0.5f);
        EXPECT_EQ(std::max(in.m_RightGoalSpeed, second.m_RightGoalSpeed), out.m_RightGoalSpeed);
        EXPECT_NEAR(0.5f * (in.m_LeftGoalX.t.z + second.m_LeftGoalX.t.z), out.m_LeftGoalX.t.z, 1e-6f);

        // Lerp at 1 and past it is an exact copy of the selected parts.
        for (float t : { 1.0f, 2.0f })
        {
            momva::MotionOutput lerped = second;
            // A factor of 2 must give the same result as 1: the blend stops at the input and does
            // not extrapolate.
            momva::MotionOutputLerp(lerped, in, true, true, full, t);
            EXPECT_TRUE(MotionTestSameX(in.m_RootX, lerped.m_RootX)) << t;
            EXPECT_TRUE(MotionTestSameX(in.m_RightGoalDeltaX, lerped.m_RightGoalDeltaX)) << t;
            EXPECT_EQ(in.m_MotionXZWeight, lerped.m_MotionXZWeight) << t;
            EXPECT_EQ(in.m_LeftGoalAngularSpeed, lerped.m_LeftGoalAngularSpeed) << t;
        }
        // Half way: mid translations and scales, the normalised mid rotation (sign aligned).
        momva::MotionOutput lerped = second;
        momva::MotionOutput negated = in;
        // Flipping the sign keeps the same rotation but moves it to the other hemisphere, so the
        // blend has to align signs itself. The expected value is built from the unflipped input
        // and must still match.
        negated.m_MotionX.q = momath::float4{ -in.m_MotionX.q.x, -in.m_MotionX.q.y, -in.m_MotionX.q.z, -in.m_MotionX.q.w };
        momva::MotionOutputLerp(lerped, negated, true, true, full, 0.5f);
        EXPECT_NEAR(0.5f * (second.m_MotionX.t.x + in.m_MotionX.t.x), lerped.m_MotionX.t.x, 1e-6f);
        // Lerp does blend scale, unlike the weighted accumulation above.
        EXPECT_NEAR(0.5f * (second.m_MotionX.s.x + in.m_MotionX.s.x), lerped.m_MotionX.s.x, 1e-6f);
        momath::float4 aligned = in.m_MotionX.q;
        if (momath::Dot(second.m_MotionX.q, aligned) < 0.0f)
            aligned = momath::float4{ -aligned.x, -aligned.y, -aligned.z, -aligned.w };
        // The plain sum will do in place of the average, since the missing factor of one half
        // disappears in the normalisation.
        momath::float4 mid = { second.m_MotionX.q.x + aligned.x, second.m_MotionX.q.y + aligned.y, second.m_MotionX.q.z + aligned.z, second.m_MotionX.q.w + aligned.w };
        const float length = std::sqrt(momath::Dot(mid, mid));
        EXPECT_NEAR(mid.y / length, lerped.m_MotionX.q.y, 1e-6f);
        EXPECT_NEAR(mid.w / length, lerped.m_MotionX.q.w, 1e-6f);
        EXPECT_EQ(std::max(second.m_LeftGoalSpeed, in.m_LeftGoalSpeed), lerped.m_LeftGoalSpeed);
    }

    TEST(MovaraMotionOutput, VelocitiesAndDeltaTransforms)
    {
        momva::MotionOutput velocity;
        // A new output has no time step and no velocity, and the rotation must still come out as
        // the identity.
        EXPECT_EQ(0.0f, momva::MotionVelocityDeltaRotation(velocity).x);
        EXPECT_EQ(1.0f, momva::MotionVelocityDeltaRotation(velocity).w);
        velocity.m_DeltaTime = 0.25f;
        const momath::float4 identity = momva::MotionVelocityDeltaRotation(velocity);
        // With no angular velocity there is no axis to normalise, yet the result must be exactly
        // the identity even when the time step is not zero.
        EXPECT_TRUE(identity.x == 0.0f && identity.y == 0.0f && identity.z == 0.0f && identity.w == 1.0f);

        // No time: no velocity, whatever the change.
        velocity.m_DeltaTime = 0.0f;
        momva::MotionVelocitySetLinear(velocity, momath::float4{ 1, 2, 3, 0 });
        momva::MotionVelocitySetAngular(velocity, MotionTestAxisAngle(0, 1, 0, 1.0f));
        EXPECT_EQ(0.0f, velocity.m_Velocity.z);
        EXPECT_EQ(0.0f, velocity.m_AngularVelocity.y);
        velocity.m_DeltaTime = 0.5f;
        // An identity rotation has a zero vector part and so no axis. The angular velocity must be
        // exactly zero; a division by that zero length would give NaN and fail the comparison.
        momva::MotionVelocitySetAngular(velocity, momath::QuatIdentity());
        EXPECT_EQ(0.0f, velocity.m_AngularVelocity.x);
        EXPECT_EQ(0.0f, velocity.m_AngularVelocity.y);

        // A change over half a second: velocities are the change per second, axis times angle.
        const struct { float x, y, z, angle; } turns[] = { { 0, 1, 0, 1.0f }, { 1, 2, -3, 0.3f }, { -1, 0, 1, 3.0f }, { 0, 0, 1, 1e-3f } };
        // The turns cover axes that are not unit length, an angle of 3 radians close to a half
        // turn, and a very small one of 0.001.
        for (const auto& turn : turns)
        {
            const momath::float4 q = MotionTestAxisAngle(turn.x, turn.y, turn.z, turn.angle);
            momath::xform delta = momath::IdentityXform();
            delta.t = momath::MakeFloat3(0.5f, -1.0f, 2.0f);
            delta.q = q;
            momva::MotionVelocityFromDeltaX(velocity, delta);
            const float length = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
            // For the second turn the axis length is about 3.742, so x is 0.3 / 0.5 / 3.742, about
            // 0.160 radians per second. The tolerance widens with the angle, up to 0.00008 at 3
            // radians.
            EXPECT_NEAR(turn.angle / 0.5f * turn.x / length, velocity.m_AngularVelocity.x, 2e-5f * (1.0f + turn.angle));
            EXPECT_NEAR(turn.angle / 0.5f * turn.z / length, velocity.m_AngularVelocity.z, 2e-5f * (1.0f + turn.angle));
            // A move of 2 along z in half a second is a velocity of 4.
            EXPECT_NEAR(4.0f, velocity.m_Velocity.z, 1e-6f);
            // -q is the same turn: the half angle comes from |w|.
            const momath::float4 before = velocity.m_AngularVelocity;
            momva::MotionVelocitySetAngular(velocity, momath::float4{ -q.x, -q.y, -q.z, -q.w });
            EXPECT_NEAR(-before.x, velocity.m_AngularVelocity.x, 1e-4f);

            // The call above overwrote the angular velocity, so it has to be set from the delta
            // again before the round trip is checked.
            momva::MotionVelocityFromDeltaX(velocity, delta);
            const momath::xform back = momva::MotionVelocityToDeltaX(velocity);
            EXPECT_NEAR(delta.t.y, back.t.y, 1e-6f);
            EXPECT_NEAR(q.x, back.q.x, 1e-5f);
            EXPECT_NEAR(q.y, back.q.y, 1e-5f);
            EXPECT_NEAR(q.w, back.q.w, 1e-5f);
            EXPECT_EQ(1.0f, back.s.x);
            const momath::float4 position = momva::MotionVelocityDeltaPosition(velocity);
            // The velocity of 4 over the same half second leads back to the original move of 2.
            EXPECT_NEAR(2.0f, position.z, 1e-6f);
        }

        // The arctangent polynomial against the library's.
        for (float u : { -100.0f, -2.0f, -1.0f, -0.3f, 0.0f, 0.5f, 1.0f, 1.5f, 1e6f })
            EXPECT_NEAR(std::atan(u), momva::MovaraAtan(u), 2e-6f) << u;
    }
} // namespace
