/*
 * Checks how root motion is taken from two sampled sets of clip values, first through the plain
 * transform functions and then through the full step evaluation. The fixture maps transform slots
 * straight onto two float arrays, one for the previous time and one for the current, and gives the
 * constant start and stop values of its own. A test sets times, speed and flags, evaluates, and
 * reads velocity, motion and root from one shared output. Flags and array contents persist between
 * evaluations of a test, so the order of its steps matters. Loop crossings are compared with a
 * separate planar calculation in doubles.
 */
#include "Runtime/Animation/Movara/ClipRootMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <utility>

namespace
{
    namespace crmva = movara::animation;
    namespace crmath = movara::math;

    // Dividing the sine by the axis length lets callers pass an axis that is not unit length, but
    // it must not be zero. For the axis (0, 1, 0) and 0.5 radians the result is y = sin 0.25 =
    // 0.247 and w = cos 0.25 = 0.969.
    crmath::float4 RootTestAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return crmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    // Starts from the identity so that the scale keeps its identity value; only translation and
    // rotation are replaced.
    crmath::xform RootTestX(float x, float y, float z, const crmath::float4& q = crmath::QuatIdentity())
    {
        crmath::xform result = crmath::IdentityXform();
        result.t = crmath::MakeFloat3(x, y, z);
        result.q = q;
        return result;
    }

    // The tolerance is absolute and applies to each component. A tolerance of 0 demands exact
    // equality, which some calls use for results that must not pick up any rounding.
    void RootTestExpect3(float x, float y, float z, const crmath::float3& v, float tolerance, const char* what)
    {
        EXPECT_NEAR(x, v.x, tolerance) << what;
        EXPECT_NEAR(y, v.y, tolerance) << what;
        EXPECT_NEAR(z, v.z, tolerance) << what;
    }

    // Compares x, y and z only. The w of the vector is not looked at, so a wrong w would pass
    // here.
    void RootTestExpect4(float x, float y, float z, const crmath::float4& v, float tolerance, const char* what)
    {
        EXPECT_NEAR(x, v.x, tolerance) << what;
        EXPECT_NEAR(y, v.y, tolerance) << what;
        EXPECT_NEAR(z, v.z, tolerance) << what;
    }

    // A constant whose slots read the value of the same index (28 values: motion, root and the
    // two foot goals), with start and stop values of its own.
    class MovaraClipRootMotionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Constant = crmva::CreateClipMuscleConstant(m_Allocator);
            m_Deltas.assign(kRootTestValues, crmva::ValueDelta());
            // The constant receives a raw pointer into the vector's storage. The vector must
            // therefore have its final size before this line and must not be resized afterwards;
            // later writes through m_Deltas are seen by the constant at once.
            m_Constant->m_ValueArrayDelta.Set(m_Deltas.data());
            m_Constant->m_ValueArrayCount = kRootTestValues;
            // A range of two seconds makes normalised time differ from seconds: a step from 0.25
            // to 0.5 lasts 0.25 * 2 = 0.5 seconds.
            m_Constant->m_StopTime = 2.0f;
            m_Previous.assign(kRootTestValues, 0.0f);
            m_Current.assign(kRootTestValues, 0.0f);
            // Visits the four transforms at 0, 7, 14 and 21. The zero fill above would leave
            // quaternions of all zeros, which are no rotation, so each transform is set to the
            // identity with w = 1.
            for (int slot = 0; slot < 28; slot += 7)
            {
                Put(m_Previous, slot, crmath::IdentityXform());
                Put(m_Current, slot, crmath::IdentityXform());
                PutDelta(slot, crmath::IdentityXform(), crmath::IdentityXform());
            }
        }

        // Maps the seven slots of one transform, translation x, y, z and then rotation x, y, z, w,
        // to the values with the same indices. Groups a test does not map stay absent for the
        // evaluation, whatever their array entries hold.
        void Use(int firstSlot)
        {
            for (int k = 0; k < 7; ++k)
                m_Constant->m_IndexArray[firstSlot + k] = firstSlot + k;
        }
        // The slot serves directly as the array index, which works because Use maps each slot to
        // the value of the same number. Scale has no slot and is dropped.
        static void Put(std::vector<float>& values, int slot, const crmath::xform& x)
        {
            const float v[7] = { x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w };
            for (int k = 0; k < 7; ++k)
                values[slot + k] = v[k];
        }
        void PutDelta(int slot, const crmath::xform& start, const crmath::xform& stop)
        {
            const float a[7] = { start.t.x, start.t.y, start.t.z, start.q.x, start.q.y, start.q.z, start.q.w };
            const float b[7] = { stop.t.x, stop.t.y, stop.t.z, stop.q.x, stop.q.y, stop.q.z, stop.q.w };
            for (int k = 0; k < 7; ++k)
            {
                m_Deltas[slot + k].m_Start = a[k];
                m_Deltas[slot + k].m_Stop = b[k];
            }
        }
        // Times are normalised to the clip's range, not seconds. Mirror, cycle accumulation and
        // start-relative flags in m_Input are not touched here, so one set earlier in a test still
        // holds for later calls.
        void Evaluate(float previousTime, float time, float speed = 1.0f, bool human = false)
        {
            m_Input.m_PreviousTime = previousTime;
            m_Input.m_Time = time;
            m_Input.m_Speed = speed;
            // The two arrays must hold the poses that belong to the two times, since no clip is
            // sampled here. m_MotionX receives transforms beside the output; its first element is
            // the current motion before loop cycles are added.
            crmva::EvaluateClipRootMotion(*m_Constant, m_Input, m_Previous.data(), m_Current.data(), kRootTestValues, m_Output, human, m_MotionX);
        }

        static constexpr std::uint32_t kRootTestValues = 28;
        movara::memory::ChainedAllocator m_Allocator{ 8192, kMemAnimation };
        crmva::ClipMuscleConstant* m_Constant = nullptr;
        std::vector<crmva::ValueDelta> m_Deltas;
        std::vector<float> m_Previous, m_Current;
        crmva::ClipMuscleInput m_Input;
        crmva::MotionOutput m_Output;
        crmath::xform m_MotionX[3];
    };

    TEST(MovaraClipRootMotionTransforms, RepeatAndLoopCycles)
    {
        // One unit forward along z while turning 0.5 radians about y, so that order and heading
        // both matter when the step is repeated.
        const crmath::xform step = RootTestX(0, 0, 1, RootTestAxisAngle(0, 1, 0, 0.5f));
        const crmath::xform three = crmva::RepeatXForm(step, 3);
        // The dot product is taken absolute because q and -q are the same rotation. Three steps of
        // 0.5 radians must turn 1.5 in all.
        EXPECT_NEAR(1.0f, std::fabs(crmath::Dot(RootTestAxisAngle(0, 1, 0, 1.5f), three.q)), 1e-6f);
        // Each step moves along the heading reached so far, 0, then 0.5, then 1.0 radians. The sum
        // is about x = 0.479 + 0.841 = 1.32 and z = 1 + 0.878 + 0.540 = 2.42.
        const crmath::float3 expected = crmath::MakeFloat3(0, 0, 1) + crmath::QuatMulVec(step.q, crmath::MakeFloat3(0, 0, 1)) + crmath::QuatMulVec(RootTestAxisAngle(0, 1, 0, 1.0f), crmath::MakeFloat3(0, 0, 1));
        RootTestExpect3(expected.x, expected.y, expected.z, three.t, 1e-5f, "three steps");
        // A count of zero, and on the next line a negative count, gives the identity rather than
        // an inverse repetition.
        EXPECT_EQ(1.0f, crmva::RepeatXForm(step, 0).q.w);
        EXPECT_EQ(0.0f, crmva::RepeatXForm(step, -2).t.z);

        // One cycle is stop * inverse(start), here 2.5 - 0.5 = 2 along z. Two cycles therefore add
        // 4 and minus one cycle takes 2 away.
        const crmath::xform start = RootTestX(0, 0, 0.5f), stop = RootTestX(0, 0, 2.5f), x = RootTestX(1, 0, 0);
        RootTestExpect3(1, 0, 0, crmva::ApplyLoopCycles(x, start, stop, 0, 1.0f).t, 0.0f, "no cycle");
        RootTestExpect3(1, 0, 4, crmva::ApplyLoopCycles(x, start, stop, 2, 1.0f).t, 1e-6f, "two forward");
        RootTestExpect3(1, 0, -2, crmva::ApplyLoopCycles(x, start, stop, -1, 1.0f).t, 1e-6f, "one back");
        // A negative speed flips the sense of the cycles, so minus one cycle now adds 2 instead of
        // removing it.
        RootTestExpect3(1, 0, 2, crmva::ApplyLoopCycles(x, start, stop, -1, -1.0f).t, 1e-6f, "back while playing backwards");

        // A reference that is the transform itself pins nothing.
        crmath::xform adjusted = RootTestX(1, 2, 3);
        // The same object is passed as both target and reference. Pinning y to its own 2 changes
        // nothing, so only the offset shows: 2 + 1 = 3.
        crmva::AdjustMotionX(adjusted, crmath::MakeFloat3(0, 1, 0), crmath::QuatIdentity(), adjusted, false, true, true);
        RootTestExpect3(1, 3, 3, adjusted.t, 0.0f, "self reference");
        // Now y alone is taken from the reference: 3 becomes 8, while x and z keep 1 and 3
        // although the reference holds 7 and 9.
        crmva::AdjustMotionX(adjusted, crmath::MakeFloat3(0, 0, 0), crmath::QuatIdentity(), RootTestX(7, 8, 9), false, true, false);
        RootTestExpect3(1, 8, 3, adjusted.t, 0.0f, "pinned y");
    }

    TEST_F(MovaraClipRootMotionTest, MotionCurvesGiveTheStep)
    {
        Use(0);
        Put(m_Previous, 0, RootTestX(0, 0, 0.5f));
        Put(m_Current, 0, RootTestX(0, 0, 1.0f));
        Evaluate(0.25f, 0.5f);
        // The normalised step of 0.25 over a two second range lasts 0.5 seconds, and a move of 0.5
        // along z in that time gives the velocity of 1 below.
        EXPECT_FLOAT_EQ(0.5f, m_Output.m_DeltaTime);
        RootTestExpect4(0, 0, 1, m_Output.m_Velocity, 1e-6f, "velocity");
        RootTestExpect3(0, 0, 1, m_Output.m_MotionX.t, 1e-6f, "motion");
        // With no root curves the root reads as the identity, and taking the motion of +1 out of
        // it leaves -1.
        RootTestExpect3(0, 0, -1, m_Output.m_RootX.t, 1e-6f, "root without root curves");
        RootTestExpect3(0, 0, 1, m_MotionX[0].t, 1e-6f, "current motion out");

        Evaluate(0.25f, 0.5f, 2.0f);
        // Speed shortens the real time of a step: 0.5 / 2 = 0.25 seconds. The distance is
        // unchanged, so the velocity doubles to 2.
        EXPECT_FLOAT_EQ(0.25f, m_Output.m_DeltaTime);
        RootTestExpect4(0, 0, 2, m_Output.m_Velocity, 1e-5f, "speed 2");
        Evaluate(0.25f, 0.5f, 0.0f);
        // At speed 0 the duration is 0 rather than infinite, and the velocity is exactly zero
        // instead of the result of a division by zero.
        EXPECT_EQ(0.0f, m_Output.m_DeltaTime);
        RootTestExpect4(0, 0, 0, m_Output.m_Velocity, 0.0f, "speed 0");

        // The same time twice, different arrays: no motion.
        Evaluate(0.5f, 0.5f);
        RootTestExpect4(0, 0, 0, m_Output.m_Velocity, 0.0f, "same time");
        RootTestExpect4(0, 0, 0, m_Output.m_AngularVelocity, 0.0f, "same time");

        // No curves at all and not human: nothing.
        m_Constant->m_IndexArray[0] = m_Constant->m_IndexArray[1] = m_Constant->m_IndexArray[2] = -1;
        // Clears the rotation slots too. One mapped slot is enough for the motion group to count
        // as present, so all seven must be -1.
        for (int k = 3; k < 7; ++k)
            m_Constant->m_IndexArray[k] = -1;
        Evaluate(0.25f, 0.5f);
        // The times still differ here, yet the duration is 0. The root z below was -1 after the
        // first evaluation, so 0 shows that old results do not remain.
        EXPECT_EQ(0.0f, m_Output.m_DeltaTime);
        EXPECT_EQ(0.0f, m_Output.m_RootX.t.z);
    }

    TEST_F(MovaraClipRootMotionTest, LoopsCarryWholeCycles)
    {
        Use(0);
        m_Constant->m_LoopTime = true;
        // Start at z = 0 and stop at z = 2 make a whole cycle worth 2 along z.
        PutDelta(0, RootTestX(0, 0, 0), RootTestX(0, 0, 2));
        Put(m_Previous, 0, RootTestX(0, 0, 1.5f));
        Put(m_Current, 0, RootTestX(0, 0, 0.5f));
        // Going from 0.75 to 1.25 passes one loop end. The arrays hold the wrapped poses, z = 1.5
        // at 0.75 and z = 0.5 at 0.25; without the cycle the step would read as -1.
        Evaluate(0.75f, 1.25f);
        // inverse(prev) * (stop * inverse(start)) * cur: -1.5 + 2 + 0.5 over one second.
        EXPECT_FLOAT_EQ(1.0f, m_Output.m_DeltaTime);
        RootTestExpect4(0, 0, 1.0f, m_Output.m_Velocity, 1e-5f, "forward across the loop");

        // Back across the loop point: start * inverse(stop).
        Put(m_Previous, 0, RootTestX(0, 0, 0.5f));
        Put(m_Current, 0, RootTestX(0, 0, 1.5f));
        // Time runs backward, so both the step, -0.5 - 2 + 1.5 = -1, and its duration, -1 second,
        // are negative. Their quotient is still a forward velocity of 1.
        Evaluate(1.25f, 0.75f);
        EXPECT_FLOAT_EQ(-1.0f, m_Output.m_DeltaTime);
        RootTestExpect4(0, 0, 1.0f, m_Output.m_Velocity, 1e-5f, "backward across the loop");

        // Accumulated cycles put every completed loop into the motion transform.
        m_Input.m_AccumulateCycles = true;
        // The current time 2.25 has two completed cycles, which add 2 * 2 = 4 to the sampled 1.5.
        Evaluate(1.25f, 2.25f);
        RootTestExpect3(0, 0, 1.5f + 4.0f, m_Output.m_MotionX.t, 1e-5f, "two cycles");
        RootTestExpect3(0, 0, 1.5f, m_MotionX[0].t, 1e-6f, "written before the cycles");
        m_Input.m_RelativeToStart = true;
        // The cycle is still 3 - 1 = 2, but the start is no longer the origin, so removing it
        // becomes visible. At 1.25 one cycle is added and the start taken away: 1.5 + 2 - 1 = 2.5.
        PutDelta(0, RootTestX(0, 0, 1), RootTestX(0, 0, 3));
        Evaluate(1.25f, 1.25f);
        RootTestExpect3(0, 0, 1.5f + 2.0f - 1.0f, m_Output.m_MotionX.t, 1e-5f, "relative to the start");
    }

    // A planar rigid motion: heading angle a about y and the horizontal position (x, z).
    struct RootTestPlanar
    {
        // The angle is in radians and is never wrapped, so angles of several cycles can be added
        // and subtracted directly.
        double a, x, z;
    };

    // Applies q in the frame of p: the angles add, and q's offset is turned by p's heading before
    // it is added. With p turned a quarter turn at the origin and q at (0, 1), the result lies at
    // x = 1, z = 0.
    RootTestPlanar RootTestPlanarMul(const RootTestPlanar& p, const RootTestPlanar& q)
    {
        return RootTestPlanar{ p.a + q.a, p.x + std::cos(p.a) * q.x + std::sin(p.a) * q.z, p.z - std::sin(p.a) * q.x + std::cos(p.a) * q.z };
    }

    // Negates the position and turns it back by the heading, so that multiplying p by its inverse,
    // in either order, gives zero angle and zero position.
    RootTestPlanar RootTestPlanarInverse(const RootTestPlanar& p)
    {
        return RootTestPlanar{ -p.a, -(std::cos(p.a) * p.x - std::sin(p.a) * p.z), -(std::sin(p.a) * p.x + std::cos(p.a) * p.z) };
    }

    // The clip's motion curve at normalised time u, and the clip's motion at an unwrapped clip
    // position w: floor(w) whole cycles of stop * inverse(start), then the curve at the rest.
    RootTestPlanar RootTestCurve(double u) { return RootTestPlanar{ 0.1 + 0.6 * u, 0.2 + 0.5 * u, 2.0 * u }; }

    RootTestPlanar RootTestUnwrapped(double w)
    {
        // Floor, not truncation, keeps the remainder in [0, 1) below zero as well: for w = -0.25
        // there is -1 cycle and the curve is read at 0.75.
        const double cycles = std::floor(w);
        const RootTestPlanar cycle = RootTestPlanarMul(RootTestCurve(1.0), RootTestPlanarInverse(RootTestCurve(0.0)));
        RootTestPlanar x{ 0.0, 0.0, 0.0 };
        // The sign picks the cycle or its inverse and the magnitude gives the repeat count; zero
        // cycles leave the identity. Cycles stand to the left of the curve, so one cycle followed
        // by the curve's start equals the curve's stop and the motion is continuous at the
        // boundary.
        for (int i = 0; i < int(std::fabs(cycles)); ++i)
            x = RootTestPlanarMul(x, cycles > 0.0 ? cycle : RootTestPlanarInverse(cycle));
        return RootTestPlanarMul(x, RootTestCurve(w - cycles));
    }

    crmath::xform RootTestFromPlanar(const RootTestPlanar& p)
    {
        return RootTestX(float(p.x), 0.0f, float(p.z), RootTestAxisAngle(0, 1, 0, float(p.a)));
    }

    // Steps across loop boundaries in both time directions and both playing directions. A negative
    // speed plays the clip at 1 - u, so the clip position is -time; the expected step is the motion
    // between the two unwrapped positions, computed in the plane, independent of the kernel.
    TEST_F(MovaraClipRootMotionTest, LoopStepsMatchTheUnwrappedMotionBothWays)
    {
        Use(0);
        m_Constant->m_LoopTime = true;
        // The constant gets the same start and stop as the planar curve; otherwise its cycle and
        // the expected one would differ.
        PutDelta(0, RootTestFromPlanar(RootTestCurve(0.0)), RootTestFromPlanar(RootTestCurve(1.0)));
        struct Row
        {
            float previous, time, speed;
            const char* what;
        };
        const Row rows[] = {
            { 0.75f, 1.25f, 1.0f, "forward across a loop end" },
            { 1.25f, 0.75f, 1.0f, "backward across a loop start" },
            { 0.25f, -0.25f, 1.0f, "backward across the first loop start" },
            { -0.25f, 0.25f, 1.0f, "forward across the first loop start" },
            { -0.75f, -1.25f, 1.0f, "backward across a loop start below zero" },
            { 0.25f, -1.25f, 1.0f, "backward across two loop starts" },
            { 0.4f, 0.1f, 1.0f, "backward inside the first loop" },
            { -0.25f, 0.25f, -1.0f, "playing backwards across the loop start" },
            { 0.25f, -0.25f, -1.0f, "negative speed, time decreasing across zero" },
            { 1.25f, 0.75f, -2.0f, "negative speed, cycles decreasing" },
        };
        for (const Row& row : rows)
        {
            // Only the sign of the speed changes the clip position. Its size changes the duration
            // of the step, not the distance.
            const double sign = row.speed < 0.0f ? -1.0 : 1.0;
            const double wPrevious = sign * row.previous, wTime = sign * row.time;
            // Wraps the position as the sampler of a looping clip would: for -0.25 the remainder
            // is -0.25 - (-1) = 0.75.
            Put(m_Previous, 0, RootTestFromPlanar(RootTestCurve(wPrevious - std::floor(wPrevious))));
            Put(m_Current, 0, RootTestFromPlanar(RootTestCurve(wTime - std::floor(wTime))));
            // The step is expressed in the frame of the previous pose, which is why the inverse of
            // the previous motion comes first.
            const RootTestPlanar expected = RootTestPlanarMul(RootTestPlanarInverse(RootTestUnwrapped(wPrevious)), RootTestUnwrapped(wTime));

            Evaluate(row.previous, row.time, row.speed);
            const float dt = m_Output.m_DeltaTime;
            // The duration takes its sign from the direction of time, not from the speed. The last
            // row gives (0.75 - 1.25) * 2 / 2 = -0.5 seconds.
            EXPECT_NEAR((row.time - row.previous) * 2.0f / std::fabs(row.speed), dt, 1e-6f) << row.what;
            // Multiplying by the duration turns velocities back into the step itself, which makes
            // rows of different speed comparable.
            EXPECT_NEAR(expected.x, m_Output.m_Velocity.x * dt, 1e-4) << row.what;
            EXPECT_NEAR(0.0, m_Output.m_Velocity.y * dt, 1e-4) << row.what;
            EXPECT_NEAR(expected.z, m_Output.m_Velocity.z * dt, 1e-4) << row.what;
            // The angles can be compared directly because the curve turns 0.6 per cycle. The
            // longest row spans 1.5 cycles, or 0.9 radians, well below half a turn.
            EXPECT_NEAR(expected.a, m_Output.m_AngularVelocity.y * dt, 1e-4) << row.what;
            const RootTestPlanar forth{ m_Output.m_AngularVelocity.y * dt, m_Output.m_Velocity.x * dt, m_Output.m_Velocity.z * dt };

            // The same interval the other way undoes the step.
            std::swap(m_Previous, m_Current);
            // The arrays were exchanged together with the times, since each array must hold the
            // pose of its own time.
            Evaluate(row.time, row.previous, row.speed);
            const float backDt = m_Output.m_DeltaTime;
            const RootTestPlanar back{ m_Output.m_AngularVelocity.y * backDt, m_Output.m_Velocity.x * backDt, m_Output.m_Velocity.z * backDt };
            // The reverse step starts where the forward one ended, so composing them in this order
            // must give the identity.
            const RootTestPlanar both = RootTestPlanarMul(forth, back);
            EXPECT_NEAR(0.0, both.a, 1e-4) << row.what;
            EXPECT_NEAR(0.0, both.x, 1e-4) << row.what;
            EXPECT_NEAR(0.0, both.z, 1e-4) << row.what;
        }

        // Accumulated cycles below zero: -0.25 is 0.75 into the cycle before the first.
        m_Input.m_AccumulateCycles = true;
        Put(m_Current, 0, RootTestFromPlanar(RootTestCurve(0.75)));
        Evaluate(0.25f, -0.25f);
        const RootTestPlanar motion = RootTestUnwrapped(-0.25);
        RootTestExpect3(float(motion.x), 0.0f, float(motion.z), m_Output.m_MotionX.t, 1e-5f, "accumulated below zero");
    }

    TEST_F(MovaraClipRootMotionTest, MotionDerivedFromTheRoot)
    {
        Use(7);
        const crmath::float4 tilt = RootTestAxisAngle(1, 0, 0, 0.3f);
        PutDelta(7, RootTestX(0, 1, 0), RootTestX(0, 1, 2));
        // Heading on the left and tilt on the right is the order that lets the heading be split
        // off, leaving the tilt alone in the root.
        Put(m_Previous, 7, RootTestX(0.2f, 1, 0.5f, crmath::QuatMul(RootTestAxisAngle(0, 1, 0, 0.2f), tilt)));
        Put(m_Current, 7, RootTestX(0.4f, 1.1f, 1.0f, crmath::QuatMul(RootTestAxisAngle(0, 1, 0, 0.5f), tilt)));
        Evaluate(0.25f, 0.5f);
        // Heading only in the motion, the tilt left in the root; height kept at the level.
        EXPECT_NEAR(1.0f, std::fabs(crmath::Dot(RootTestAxisAngle(0, 1, 0, 0.5f), m_Output.m_MotionX.q)), 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(crmath::Dot(tilt, m_Output.m_RootX.q)), 1e-5f);
        // The root's height of 1.1 is measured from the start height of 1, so 0.1 reaches the
        // motion.
        RootTestExpect3(0.4f, 0.1f, 1.0f, m_Output.m_MotionX.t, 1e-5f, "motion position");
        EXPECT_NEAR(0.0f, m_Output.m_AngularVelocity.x, 1e-6f);
        EXPECT_NEAR(0.0f, m_Output.m_AngularVelocity.z, 1e-6f);
        // The heading goes from 0.2 to 0.5 radians in half a second. The x and z checks above show
        // that the tilt adds no spin.
        EXPECT_NEAR(0.3f / 0.5f, m_Output.m_AngularVelocity.y, 1e-4f);
        EXPECT_EQ(1.0f, m_Output.m_MotionXZWeight);

        // Level 0.5 raises the motion and lowers the root by as much.
        const crmath::xform root = m_Output.m_RootX;
        m_Constant->m_Level = 0.5f;
        Evaluate(0.25f, 0.5f);
        // 0.1 from the curve plus the level of 0.5 gives 0.6.
        EXPECT_NEAR(0.6f, m_Output.m_MotionX.t.y, 1e-5f);
        EXPECT_NEAR(root.t.y - 0.5f, m_Output.m_RootX.t.y, 1e-5f);
        // Settings go back to zero after each case so that the next one shows a single effect.
        m_Constant->m_Level = 0.0f;

        // A 30 degree offset turns the derived motion about y.
        m_Constant->m_OrientationOffsetY = 30.0f;
        Evaluate(0.25f, 0.5f);
        // The offset is given in degrees, while the curve's heading is in radians: 30 degrees is
        // 0.5236, so the total is 1.0236.
        EXPECT_NEAR(1.0f, std::fabs(crmath::Dot(RootTestAxisAngle(0, 1, 0, 0.5f + 0.5235988f), m_Output.m_MotionX.q)), 1e-5f);
        m_Constant->m_OrientationOffsetY = 0.0f;

        // Loop blend of the horizontal position and the orientation: they stay the start's.
        m_Constant->m_LoopBlendPositionXZ = true;
        m_Constant->m_LoopBlendOrientation = true;
        Evaluate(0.25f, 0.5f);
        RootTestExpect3(0, 0.1f, 0, m_Output.m_MotionX.t, 1e-5f, "start's x and z");
        EXPECT_EQ(0.0f, m_Output.m_Velocity.x);
        EXPECT_EQ(0.0f, m_Output.m_Velocity.z);
        // The height is not blended here and still moves, from 0 to 0.1 in half a second.
        EXPECT_NEAR(0.2f, m_Output.m_Velocity.y, 1e-5f);
        RootTestExpect4(0, 0, 0, m_Output.m_AngularVelocity, 0.0f, "no turn");
        EXPECT_EQ(1.0f, m_Output.m_MotionX.q.w);
        // The weight drops from 1 to 0 once the horizontal position is held at the start's and no
        // longer goes into the motion.
        EXPECT_EQ(0.0f, m_Output.m_MotionXZWeight);
    }

    TEST_F(MovaraClipRootMotionTest, MirroringAndLoopBlendOfHumanClips)
    {
        Use(0);
        Use(7);
        Use(14);
        Use(21);
        Put(m_Previous, 0, RootTestX(0, 0, 0.5f));
        Put(m_Current, 0, RootTestX(0.3f, 0, 1.0f, RootTestAxisAngle(0, 1, 0, 0.2f)));
        Put(m_Current, 14, RootTestX(-0.1f, -0.9f, 0.2f));
        Put(m_Current, 21, RootTestX(0.15f, -0.9f, -0.1f));
        Evaluate(0.25f, 0.5f, 1.0f, true);
        // A copy is needed because the next evaluation writes into the same output.
        const crmva::MotionOutput plain = m_Output;
        m_Input.m_Mirror = true;
        Evaluate(0.25f, 0.5f, 1.0f, true);
        // Mirroring reflects across the plane x = 0: sideways motion and turns about y change
        // sign, while motion along z stays.
        EXPECT_NEAR(-plain.m_Velocity.x, m_Output.m_Velocity.x, 1e-6f);
        EXPECT_NEAR(plain.m_Velocity.z, m_Output.m_Velocity.z, 1e-6f);
        EXPECT_NEAR(-plain.m_MotionX.t.x, m_Output.m_MotionX.t.x, 1e-6f);
        EXPECT_NEAR(-plain.m_MotionX.q.y, m_Output.m_MotionX.q.y, 1e-6f);
        EXPECT_NEAR(-plain.m_AngularVelocity.y, m_Output.m_AngularVelocity.y, 1e-5f);
        EXPECT_NEAR(-plain.m_RightGoalX.t.x, m_Output.m_LeftGoalX.t.x, 1e-6f) << "the goals change sides";
        EXPECT_NEAR(plain.m_RightGoalX.t.z, m_Output.m_LeftGoalX.t.z, 1e-6f);
        // A generic clip is never mirrored here.
        Evaluate(0.25f, 0.5f, 1.0f, false);
        EXPECT_NEAR(plain.m_Velocity.x, m_Output.m_Velocity.x, 1e-6f);
        m_Input.m_Mirror = false;

        // Loop blend: nothing at u = 0, nearly the whole start/stop mismatch close to 1.
        m_Constant->m_LoopTime = true;
        m_Constant->m_StopX = RootTestX(0, 0, 0.2f);
        // Equal times give no step, so the following comparisons concern the pose alone.
        Evaluate(0.0f, 0.0f, 1.0f, true);
        const crmath::xform unblended = m_Output.m_RootX;
        m_Constant->m_LoopBlend = true;
        Evaluate(0.0f, 0.0f, 1.0f, true);
        RootTestExpect3(unblended.t.x, unblended.t.y, unblended.t.z, m_Output.m_RootX.t, 1e-6f, "u = 0");
        m_Constant->m_LoopBlend = false;
        // The blend is switched off for this run to obtain the uncorrected root at the same time
        // as a reference.
        Evaluate(0.999f, 0.999f, 1.0f, true);
        const crmath::xform late = m_Output.m_RootX;
        m_Constant->m_LoopBlend = true;
        Evaluate(0.999f, 0.999f, 1.0f, true);
        // inverse(relStop) * relStart is 0.2 back along z, weighted by u, in the root's frame.
        const crmath::float3 corrected = late.t + crmath::QuatMulVec(late.q, crmath::MakeFloat3(0, 0, -0.2f * 0.999f));
        RootTestExpect3(corrected.x, corrected.y, corrected.z, m_Output.m_RootX.t, 1e-5f, "u close to 1");
        // Makes sure that the correction is really there. The root is turned by 0.2 radians
        // against the motion, so about 0.1998 * cos 0.2 = 0.196 of it falls on z.
        EXPECT_GT(std::fabs(late.t.z - m_Output.m_RootX.t.z), 0.19f);
    }
} // namespace
