/*
 * Turns two samples of one clip into the motion step between them, plus the root and feet seen
 * from the moving frame. EvaluateClipRootMotion drives it: it wraps both times, takes the motion
 * transform from the motion curves or derives it from the root, makes root and feet relative to
 * it, computes the step, then mirrors and writes the output. The stages overwrite the same locals
 * (start, stop, prev, cur, goals), so their order matters. Transforms compose as outer times
 * local: a factor on the left acts in the outer frame, one on the right in the local frame.
 */
#include "Runtime/Animation/Movara/ClipRootMotion.h"

#include "Runtime/Animation/Movara/ValueArray.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    const math::float3 kRootMotionUnit = { 1.0f, 1.0f, 1.0f, 1.0f };

    math::xform RootMul(const math::xform& a, const math::xform& b) { return math::XformMul(a, b); }

    // Each time wraps on its own, cycle = floor, so that time = cycle + u on both sides of zero: a step
    // back across the first loop start (0.25 to -0.25) then counts one cycle like any other, and
    // stepping there and back cancels. Truncating towards zero would call both times cycle 0.
    void RootMotionLoopTime(bool loop, float time, float offset, float speed, float& u, float& cycle)
    {
        if (loop)
        {
            // The offset moves the loop point of looping clips; the other branch ignores it. Time
            // 1.75 with offset 0.5 gives 2.25, so cycle 2 and u 0.25.
            const float shifted = time + offset;
            cycle = std::floor(shifted);
            u = shifted - cycle;
        }
        else
        {
            cycle = 0.0f;
            u = std::fmax(0.0f, std::fmin(1.0f, time));
        }
        // Reversed playback reads the clip from its end, so u 0.25 becomes 0.75. The cycle is left
        // alone, which is why ApplyLoopCycles needs the speed to tell which way a wrap went.
        if (std::signbit(speed))
            u = 1.0f - u;
    }

    // Non-finite or huge cycle counts (bad times) carry no cycles rather than an undefined conversion.
    int RootMotionCycleCount(float cycles)
    {
        return std::fabs(cycles) < 1.0e6f ? int(cycles) : 0;
    }

    // A scale component near 0 inverts to 0 instead of infinity, which keeps RootInvMul finite on
    // a collapsed axis.
    float RootReciprocal(float s) { return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s; }

    // inverse(a) * b.
    math::xform RootInvMul(const math::xform& a, const math::xform& b)
    {
        const math::float3 r = math::MakeFloat3(RootReciprocal(a.s.x), RootReciprocal(a.s.y), RootReciprocal(a.s.z));
        const math::float4 inverse = math::QuatConj(a.q);
        math::xform result;
        result.t = math::QuatMulVec(inverse, b.t - a.t) * r;
        result.t.w = 0.0f;
        result.q = math::QuatMul(inverse, b.q);
        result.s = b.s * r;
        result.s.w = 1.0f;
        return result;
    }

    // b * inverse(a), unit scale.
    math::xform RootMulInv(const math::xform& b, const math::xform& a)
    {
        // The outer-frame step that carries a onto b, so that result * a = b when scales are 1;
        // the scales of both inputs are ignored.
        math::xform result;
        result.q = math::QuatMul(b.q, math::QuatConj(a.q));
        result.t = b.t - math::QuatMulVec(result.q, a.t);
        result.t.w = 0.0f;
        result.s = kRootMotionUnit;
        return result;
    }

    math::xform RootWeighted(const math::xform& d, float u)
    {
        // The fraction u of d: nothing at 0, all of it at 1. Scaling x, y, z against an unscaled w
        // scales the tangent of the half angle, not the angle: half of a 90 degree turn comes out
        // as about 53 degrees.
        math::xform result;
        result.t = d.t * u;
        result.q = math::QuatNormalize(math::float4{ u * d.q.x, u * d.q.y, u * d.q.z, d.q.w });
        result.s = kRootMotionUnit;
        return result;
    }

    math::xform RootMirror(const math::xform& a)
    {
        // Reflection in the plane x = 0: the x translation changes sign, and so do the rotation's
        // y and z, while a turn about x is kept.
        math::xform result = a;
        result.t = math::float3{ -a.t.x, a.t.y, a.t.z, a.t.w };
        result.q = math::float4{ a.q.x, -a.q.y, -a.q.z, a.q.w };
        return result;
    }

    math::xform RootMirrorGoal(const math::xform& a)
    {
        math::xform result = RootMirror(a);
        // A half turn about the goal's own y axis follows the reflection; being on the right, it
        // leaves the translation untouched.
        result.q = math::QuatMul(result.q, math::float4{ 0.0f, 1.0f, 0.0f, 0.0f });
        return result;
    }

    // The turn about y contained in q; the identity when there is none to take.
    math::float4 RootHeading(const math::float4& q)
    {
        const math::float3 up = math::QuatMulVec(q, math::MakeFloat3(0.0f, 1.0f, 0.0f));
        const float upSquared = Dot(up, up);
        // Rsqrt of 0 would make the product NaN, so a zero vector gets length 0 directly.
        const float upLength = upSquared > 0.0f ? upSquared * math::Rsqrt(upSquared) : 0.0f;
        // The shortest rotation taking the tilted up vector back to +y, written as the cross
        // product and, in w, the dot product plus the length. Applied to q it removes the tilt and
        // leaves the turn about y.
        const math::float4 back = math::QuatNormalize(math::float4{ -up.z, 0.0f, up.x, up.y + upLength });
        math::float4 h = math::QuatMul(back, q);
        // x and z hold only rounding by now. The test below is also false for NaN, so a degenerate
        // q ends as the identity.
        h.x = h.z = 0.0f;
        return math::Dot(h, h) > 1e-30f ? math::QuatNormalize(h) : math::QuatIdentity();
    }

    math::float4 RootRotationY(float degrees)
    {
        // Wraps the magnitude to [-180, 180) and then restores the sign: 270 becomes -90, and -270
        // becomes 90.
        float wrapped = std::fmod(std::fabs(degrees) + 180.0f, 360.0f) - 180.0f;
        wrapped = degrees < 0.0f ? -wrapped : wrapped;
        // The limit lies just under a quarter turn, which keeps the cosine of the half angle
        // positive even for 180 degrees.
        const float half = std::min(std::max(wrapped * 0.017453292f * 0.5f, -1.5707954f), 1.5707954f);
        float sine, cosine;
        MovaraSinCos(half, sine, cosine);
        return math::QuatNormalize(math::float4{ 0.0f, sine, 0.0f, cosine });
    }

    float RootLength(const math::float3& v)
    {
        const float squared = Dot(v, v);
        return squared > 0.0f ? squared * math::Rsqrt(squared) : 0.0f;
    }

    math::xform RootUnitScale(math::xform x)
    {
        x.s = kRootMotionUnit;
        return x;
    }
} // namespace

    math::xform RepeatXForm(const math::xform& delta, int n)
    {
        // Without unit scale the delta's scale would compound with each repetition. The loop costs
        // one multiplication per cycle, so callers should bound n, as RootMotionCycleCount does.
        math::xform step = delta;
        step.s = kRootMotionUnit;
        math::xform x = math::IdentityXform();
        for (int i = 0; i < n; ++i)
            x = RootMul(x, step);
        x.s = kRootMotionUnit;
        return x;
    }

    math::xform ApplyLoopCycles(const math::xform& x, const math::xform& start, const math::xform& stop, int n, float speed)
    {
        if (n == 0)
            return x;
        // The cycle count follows time, not the clip's direction. At speed -1 a step from 0.25 to
        // -0.25 reads u 0.75 and then 0.25: the clip ran forward over its end with n = -1, so the
        // forward cycle is the right one.
        const bool reverse = (n < 0) != (speed < 0.0f);
        const math::xform cycle = reverse ? RootMulInv(start, stop) : RootMulInv(stop, start);
        return RootMul(RepeatXForm(cycle, n < 0 ? -n : n), x);
    }

    void AdjustMotionX(math::xform& x, const math::float3& offset, const math::float4& rotation, const math::xform& reference, bool pinRotation,
        bool pinY, bool pinXZ)
    {
        // The translation is only shifted, not turned by rotation. The shift must come before the
        // pins, which overwrite its components with those of the reference.
        x.t = x.t + offset;
        x.t.w = 0.0f;
        x.q = pinRotation ? reference.q : math::QuatNormalize(math::QuatMul(rotation, x.q));
        if (pinY)
            x.t.y = reference.t.y;
        if (pinXZ)
        {
            x.t.x = reference.t.x;
            x.t.z = reference.t.z;
        }
    }

    void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
        const float* currentValues, std::uint32_t valueCount, MotionOutput& output, bool human, math::xform* motionX)
    {
        // The output and motionX get their neutral values before the early return, so a clip with
        // nothing to evaluate still leaves both defined.
        MotionOutputClear(output);
        if (motionX != nullptr)
            motionX[0] = motionX[1] = motionX[2] = math::IdentityXform();
        const bool hasMotion = HasMotionCurves(constant);
        const bool hasRoot = HasRootCurves(constant);
        if (!hasMotion && !hasRoot && !human)
            return;

        const float offset = constant.m_CycleOffset + input.m_CycleOffset;
        float uCur, cycleCur, uPrev, cyclePrev;
        // Both times use the same offset and speed, so the difference of their cycles counts the
        // loop ends crossed by this step.
        RootMotionLoopTime(constant.m_LoopTime, input.m_Time, offset, input.m_Speed, uCur, cycleCur);
        RootMotionLoopTime(constant.m_LoopTime, input.m_PreviousTime, offset, input.m_Speed, uPrev, cyclePrev);
        const bool mirrored = constant.m_Mirror != input.m_Mirror;

        const math::xform rootPrev = GetClipMuscleX(constant, previousValues, valueCount, kClipMuscleRootSlot);
        const math::xform rootCur = GetClipMuscleX(constant, currentValues, valueCount, kClipMuscleRootSlot);
        // Foot goals, relative to the root: [time][foot], previous first.
        math::xform goals[2][2];
        if (human)
        {
            for (int foot = 0; foot < 2; ++foot)
            {
                goals[0][foot] = GetClipMuscleX(constant, previousValues, valueCount, kClipMuscleGoalSlot + 7 * foot);
                goals[1][foot] = GetClipMuscleX(constant, currentValues, valueCount, kClipMuscleGoalSlot + 7 * foot);
            }
        }

        math::xform start, stop, prev, cur;
        if (hasMotion)
        {
            start = GetClipMuscleStartX(constant, kClipMuscleMotionSlot);
            stop = GetClipMuscleStopX(constant, kClipMuscleMotionSlot);
            prev = GetClipMuscleX(constant, previousValues, valueCount, kClipMuscleMotionSlot);
            cur = GetClipMuscleX(constant, currentValues, valueCount, kClipMuscleMotionSlot);
        }
        else
        {
            // Without motion curves the motion follows the root, keeping its position and only its
            // heading; tilt and lean stay in the root pose.
            start = GetClipMuscleStartX(constant, kClipMuscleRootSlot);
            stop = GetClipMuscleStopX(constant, kClipMuscleRootSlot);
            prev = rootPrev;
            cur = rootCur;
            for (math::xform* x : { &start, &stop, &prev, &cur })
                x->q = RootHeading(x->q);
            if (human && constant.m_HeightFromFeet)
            {
                // Lowers the height to the lower foot when that is below the root. The goals must
                // still be relative to the root here, as the products put them in clip space;
                // further down they are rewritten relative to the motion.
                const auto lowest = [](math::xform& x, const math::xform& left, const math::xform& right) {
                    x.t.y = std::min(x.t.y, std::min(left.t.y, right.t.y));
                };
                lowest(cur, RootMul(rootCur, goals[1][0]), RootMul(rootCur, goals[1][1]));
                lowest(prev, RootMul(rootPrev, goals[0][0]), RootMul(rootPrev, goals[0][1]));
                lowest(start, RootMul(constant.m_StartX, constant.m_LeftFootStartX), RootMul(constant.m_StartX, constant.m_RightFootStartX));
                // The feet at the stop are the start feet with the delta pose undone, the same
                // delta that the loop blend below multiplies onto the goals.
                lowest(stop, RootMulInv(RootMul(constant.m_StopX, constant.m_LeftFootStartX), constant.m_DeltaPose.m_GoalArray[0].m_X),
                    RootMulInv(RootMul(constant.m_StopX, constant.m_RightFootStartX), constant.m_DeltaPose.m_GoalArray[1].m_X));
            }
            // With the flag for y, start lands exactly at m_Level: a start height of 0.9 and a
            // level of 0.1 give a shift of -0.8. With the one for x and z it lands at 0 on both
            // axes.
            math::float3 shift = math::MakeFloat3(0.0f, constant.m_Level, 0.0f);
            if (constant.m_KeepOriginalPositionY)
                shift.y = constant.m_Level - start.t.y;
            if (constant.m_KeepOriginalPositionXZ)
            {
                shift.x = -start.t.x;
                shift.z = -start.t.z;
            }
            math::float4 turn = RootRotationY(constant.m_OrientationOffsetY);
            // Cancels the start heading first, so that start ends up facing just the orientation
            // offset.
            if (constant.m_KeepOriginalOrientation)
                turn = math::QuatNormalize(math::QuatMul(turn, math::QuatConj(start.q)));
            // start goes first because the other three pin to its adjusted values. It serves as
            // its own reference, so its pins change nothing.
            AdjustMotionX(start, shift, turn, start, false, false, constant.m_LoopBlendPositionXZ);
            for (math::xform* x : { &stop, &cur, &prev })
                AdjustMotionX(*x, shift, turn, start, constant.m_LoopBlendOrientation, constant.m_LoopBlendPositionY, constant.m_LoopBlendPositionXZ);
            output.m_MotionXZWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
        }

        // The root as seen from the motion transform. What the pins took out of the motion shows
        // up here, so cur * rootRelCur still gives the sampled root.
        math::xform rootRelCur = RootUnitScale(RootInvMul(cur, rootCur));
        math::xform rootRelPrev = RootUnitScale(RootInvMul(prev, rootPrev));
        const bool loopBlend = constant.m_LoopTime && constant.m_LoopBlend;
        if (loopBlend)
        {
            const math::xform relStart = RootInvMul(start, constant.m_StartX);
            const math::xform relStop = RootInvMul(stop, constant.m_StopX);
            // Multiplied on the right, the whole mismatch turns the relative root at the stop into
            // the one at the start. Weighting it by u leaves the start alone and closes the gap by
            // the end of the loop.
            const math::xform mismatch = RootInvMul(relStop, relStart);
            rootRelCur = RootMul(rootRelCur, RootWeighted(mismatch, uCur));
            rootRelPrev = RootMul(rootRelPrev, RootWeighted(mismatch, uPrev));
        }
        if (human)
        {
            for (int foot = 0; foot < 2; ++foot)
            {
                // Moves the goals from the root's frame to the motion's. The root's loop blend has
                // to be in rootRel by now, or the feet would miss it.
                goals[0][foot] = RootMul(rootRelPrev, goals[0][foot]);
                goals[1][foot] = RootMul(rootRelCur, goals[1][foot]);
                if (loopBlend)
                {
                    goals[0][foot] = RootMul(goals[0][foot], RootWeighted(constant.m_DeltaPose.m_GoalArray[foot].m_X, uPrev));
                    goals[1][foot] = RootMul(goals[1][foot], RootWeighted(constant.m_DeltaPose.m_GoalArray[foot].m_X, uCur));
                }
            }
        }

        math::xform delta;
        // Whole cycles go in front of cur before the difference is taken. If a loop runs from x 0
        // to 2 and the step from 1.8 to 0.2 over its end, cur becomes 2.2 and the step 0.4 instead
        // of -1.6.
        if (constant.m_LoopTime)
            delta = RootInvMul(prev, ApplyLoopCycles(cur, start, stop, RootMotionCycleCount(cycleCur - cyclePrev), input.m_Speed));
        else
            delta = input.m_Time == input.m_PreviousTime ? math::IdentityXform() : RootInvMul(prev, cur);

        // Dividing by w gives half-angle tangents, equal for q and -q; the bound keeps a half turn
        // from dividing by 0.
        const float w = std::fabs(delta.q.w) < 1e-6f ? 1e-6f : delta.q.w;
        math::float3 tangent = math::MakeFloat3(delta.q.x / w, delta.q.y / w, delta.q.z / w);
        if (!hasMotion)
        {
            // Pinned parts cancel in the difference except for rounding. Setting them to exactly 0
            // keeps that residue from adding up as drift over many steps.
            if (constant.m_LoopBlendPositionY)
                delta.t.y = 0.0f;
            if (constant.m_LoopBlendPositionXZ)
                delta.t.x = delta.t.z = 0.0f;
            tangent = constant.m_LoopBlendOrientation ? math::MakeFloat3(0.0f, 0.0f, 0.0f) : math::MakeFloat3(0.0f, tangent.y, 0.0f);
        }
        // The step's rotation always has a non-negative w.
        delta.q = math::QuatNormalize(math::float4{ tangent.x, tangent.y, tangent.z, 1.0f });

        // Stored before cycles are accumulated and before mirroring, so the caller receives the
        // transforms of a single, unmirrored cycle.
        if (motionX != nullptr)
        {
            motionX[0] = cur;
            motionX[1] = stop;
            motionX[2] = start;
        }
        // Must follow the computation of delta, which has already counted the cycles crossed in
        // this step.
        if (constant.m_LoopTime && input.m_AccumulateCycles)
            cur = ApplyLoopCycles(cur, start, stop, RootMotionCycleCount(cycleCur), 0.0f);
        if (human && mirrored)
        {
            // Reflecting each result gives the same as reflecting the inputs, so it can wait until
            // here. start is needed for the relative output and the previous goals for the foot
            // speeds.
            cur = RootMirror(cur);
            start = RootMirror(start);
            stop = RootMirror(stop);
            delta = RootMirror(delta);
            rootRelCur = RootMirror(rootRelCur);
            for (int time = 0; time < 2; ++time)
            {
                // Left and right change places as well as being reflected, hence the copy.
                const math::xform left = goals[time][0];
                goals[time][0] = RootMirrorGoal(goals[time][1]);
                goals[time][1] = RootMirrorGoal(left);
            }
        }

        // Normalised step times clip length over playing rate: a step of 0.1 in a 2 second clip at
        // speed 2 took 0.1 seconds. Speed 0 gives 0, which also skips the divisions below.
        output.m_DeltaTime = input.m_Speed == 0.0f ? 0.0f : (input.m_Time - input.m_PreviousTime) * (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.m_Speed);
        MotionVelocitySetLinear(output, math::float4{ delta.t.x, delta.t.y, delta.t.z, 0.0f });
        MotionVelocitySetAngular(output, delta.q);
        output.m_RootX = RootUnitScale(rootRelCur);
        if (human)
        {
            output.m_LeftGoalX = goals[1][0];
            output.m_RightGoalX = goals[1][1];
        }
        output.m_MotionX = input.m_RelativeToStart ? RootInvMul(start, cur) : cur;

        if (output.m_DeltaTime != 0.0f && human)
        {
            for (int foot = 0; foot < 2; ++foot)
            {
                // delta brings the current goal into the previous motion frame, so a planted foot
                // shows no change: a body moving 0.4 forward cancels a foot sliding 0.4 back
                // relative to it.
                const math::xform change = RootInvMul(goals[0][foot], RootMul(delta, goals[1][foot]));
                const float gw = std::fabs(change.q.w) < 1e-6f ? 1e-6f : change.q.w;
                // Turns the half-angle tangents back into an angle per axis, in radians.
                const math::float3 turn = math::MakeFloat3(2.0f * std::atan(change.q.x / gw), 2.0f * std::atan(change.q.y / gw), 2.0f * std::atan(change.q.z / gw));
                const float speed = RootLength(change.t) / output.m_DeltaTime;
                const float angular = RootLength(turn) / output.m_DeltaTime;
                if (foot == 0)
                {
                    output.m_LeftGoalDeltaX = change;
                    output.m_LeftGoalSpeed = speed;
                    output.m_LeftGoalAngularSpeed = angular;
                }
                else
                {
                    output.m_RightGoalDeltaX = change;
                    output.m_RightGoalSpeed = speed;
                    output.m_RightGoalAngularSpeed = angular;
                }
            }
        }
    }
} // namespace animation
} // namespace movara
