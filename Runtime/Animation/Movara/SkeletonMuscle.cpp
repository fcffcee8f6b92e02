/*
 * Converts joint rotations between quaternions, angles and limit-scaled muscle values, and builds
 * limb solving and finger posing on that. A rotation is brought into its joint's frame with m_PreQ
 * and m_PostQ, split into angles according to the axes type, then divided by the limits; setting a
 * joint runs the other way. The limb solvers read positions from the global pose and leave their
 * result in the local pose, so the globals must match the locals on entry and be recomputed from
 * them afterwards. Nodes outside the skeleton or the poses are left alone.
 */
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include "Runtime/Animation/Movara/MotionOutput.h"
#include "Runtime/Animation/Movara/ValueArray.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    const float kMuscleTangentGuard = 1e-6f;
    const float kMusclePi = 3.1415927f;
    const float kMuscleTwoPi = 6.2831855f;
    // Just below pi/2 (1.5707963), so the tangent of a clamped half angle stays finite and keeps
    // its sign.
    const float kMuscleHalfAngleClamp = 1.5707954f;

    math::float4 MuscleVec(float x, float y, float z) { return math::float4{ x, y, z, 0.0f }; }
    math::float4 MuscleSub(const math::float4& a, const math::float4& b) { return math::float4{ a.x - b.x, a.y - b.y, a.z - b.z, 0.0f }; }
    math::float4 MuscleVecOf(const math::float3& v) { return math::float4{ v.x, v.y, v.z, 0.0f }; }
    float MuscleDot3(const math::float4& a, const math::float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    float MuscleLength3(const math::float4& v)
    {
        const float squared = MuscleDot3(v, v);
        // The length is squared / sqrt(squared); zero is answered apart, since its reciprocal root
        // is not finite.
        return squared > 0.0f ? squared * math::Rsqrt(squared) : 0.0f;
    }
    math::float4 MuscleCross(const math::float4& a, const math::float4& b)
    {
        return math::float4{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f };
    }
    math::float4 MuscleNegate(const math::float4& q) { return math::float4{ -q.x, -q.y, -q.z, -q.w }; }
    math::float4 MuscleLerp(const math::float4& a, const math::float4& b, float t)
    {
        return math::float4{ a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t };
    }

    // The rotation taking the direction of a onto that of b; opposite or zero vectors give identity.
    math::float4 MuscleArc(const math::float4& a, const math::float4& b)
    {
        const math::float4 axis = MuscleCross(a, b);
        const float product = MuscleDot3(a, a) * MuscleDot3(b, b);
        const float root = product > 0.0f ? product * math::Rsqrt(product) : 0.0f;
        // The cross product has length |a||b|sin and w is |a||b|(cos + 1), which normalises to the
        // half-angle quaternion, so the inputs need not be unit vectors. For (1,0,0) and (0,1,0)
        // this is (0,0,1,1), a quarter turn about z.
        return math::QuatNormalize(math::float4{ axis.x, axis.y, axis.z, MuscleDot3(a, b) + root });
    }

    bool MuscleNodeValid(const Skeleton& skeleton, const SkeletonPose& pose, std::int32_t node)
    {
        return node >= 0 && std::uint32_t(node) < skeleton.m_Count && std::uint32_t(node) < pose.m_Count;
    }

    // The node must already have passed MuscleNodeValid, as only the axes index is checked here.
    // Null means the joint has no axes, and callers then fall back on plain half-angle tangents or
    // do nothing.
    const Axes* MuscleAxesOf(const Skeleton& skeleton, std::int32_t node)
    {
        const std::int32_t axes = skeleton.m_Node[node].m_AxesId;
        if (axes < 0 || std::uint32_t(axes) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
            return nullptr;
        return &skeleton.m_AxesArray[axes];
    }

    // Near a half turn w approaches 0; the guard turns the division into a large finite tangent.
    float MuscleTangentDivisor(float w) { return std::fabs(w) < kMuscleTangentGuard ? kMuscleTangentGuard : w; }

    // Sine over cosine of the half angle, from the one polynomial.
    float MuscleTan(float halfAngle)
    {
        float sine, cosine;
        MovaraSinCos(halfAngle, sine, cosine);
        return sine / cosine;
    }

    // Brings an angle into one turn around zero by wrapping its magnitude and restoring the sign.
    // For 4: 4 + pi = 7.1416, less one turn is 0.8584, less pi is -2.2832, which is 4 - 2pi.
    float MuscleWrapAngle(float angle)
    {
        float b = std::fabs(angle) + kMusclePi;
        b = b - std::trunc(b / kMuscleTwoPi) * kMuscleTwoPi - kMusclePi;
        return angle < 0.0f ? -b : b;
    }

    // Each side of zero is scaled by its own limit, so -1 and 1 stand for the minimum and the
    // maximum: -0.5 with a minimum of -1 gives -0.5, 0.5 with a maximum of 2 gives 0.25. A limit
    // on the wrong side of zero, as in a default Limit (1, -1), passes the angle through in
    // radians, and a limit of 0 pins that side to 0.
    float MuscleAngleToMuscle(float angle, float minimum, float maximum)
    {
        if (angle < 0.0f)
            return minimum < 0.0f ? -angle / minimum : (minimum > 0.0f ? angle : 0.0f);
        return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
    }

    // Undoes MuscleAngleToMuscle with the same cases, so unlimited sides pass through again; a
    // side whose limit is 0 yields 0 either way.
    float MuscleMuscleToAngle(float muscle, float minimum, float maximum)
    {
        if (muscle < 0.0f)
            return minimum < 0.0f ? -(minimum * muscle) : (minimum > 0.0f ? muscle : 0.0f);
        return maximum > 0.0f ? maximum * muscle : (maximum < 0.0f ? muscle : 0.0f);
    }

    // Euler angles of q = rotZ(z) * rotY(y) * rotX(x).
    math::float4 MuscleQuatToEulerZYX(const math::float4& q)
    {
        // Rounding can carry the sine slightly past 1, where asin would return NaN.
        const float sinPitch = std::min(std::max(2.0f * (q.w * q.y - q.z * q.x), -1.0f), 1.0f);
        return MuscleVec(std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)),
            std::asin(sinPitch),
            std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)));
    }

    math::float4 MuscleEulerZYXToQuat(const math::float4& a)
    {
        float sx, cx, sy, cy, sz, cz;
        MovaraSinCos(0.5f * a.x, sx, cx);
        MovaraSinCos(0.5f * a.y, sy, cy);
        MovaraSinCos(0.5f * a.z, sz, cz);
        return math::float4{ cy * sx * cz - sy * cx * sz, cy * sx * sz + sy * cx * cz, cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz };
    }

    // x axis of normalize(q * postQ).
    math::float4 MuscleBoneAxis(const math::float4& rotation, const Axes& axes)
    {
        const math::float4 q = math::QuatNormalize(math::QuatMul(rotation, axes.m_PostQ));
        return MuscleVec(2.0f * q.x * q.x + 2.0f * q.w * q.w - 1.0f, 2.0f * (q.x * q.y + q.z * q.w), 2.0f * (q.x * q.z - q.y * q.w));
    }

    // acos as atan(sqrt(1 - c^2) / |c|), mirrored for negative c.
    float MuscleAcos(float c)
    {
        // The max keeps rounding from putting a negative number under the root. For c = -0.5 the
        // quotient is 1.732, the arctangent pi/3 and the mirrored result 2pi/3.
        const float angle = MovaraAtan(std::sqrt(std::max(1.0f - c * c, 0.0f)) / std::fabs(c));
        return c < 0.0f ? kMusclePi - angle : angle;
    }

    float MuscleLog2(float v)
    {
        int exponent = 0;
        const float mantissa = std::frexp(v, &exponent);
        // frexp gives a mantissa in [0.5, 1), so f lies in [0, 1) and the matching power is
        // exponent - 1. The cubic runs from 0 at f = 0 to about 1 at f = 1, which joins
        // neighbouring powers without a step.
        const float f = 2.0f * mantissa - 1.0f;
        return float(exponent - 1) + f * 1.4379071f + f * f * (0.19438113f * f - 0.6322882f);
    }

    float MuscleExp2(float y)
    {
        const float whole = std::floor(y);
        const float u = y - whole;
        // The quadratic goes from 1 to about 2 as u goes from 0 to 1, and ldexp supplies the whole
        // powers of two.
        return std::ldexp(1.0f + u * 0.6822701f + u * u * 0.31772992f, int(whole));
    }

    // (1 - w)^4, the rate at which the top joint returns to its old rotation.
    float MuscleFalloff(float w)
    {
        const float v = 1.0f - w;
        // A weight of 1 or more has no logarithm to take and gets the floor of -127, practically
        // zero. A weight of 0.5 gives 4 * -1 = -4 and so 0.0625.
        const float exponent = v > 0.0f ? std::max(4.0f * MuscleLog2(v), -127.0f) : -127.0f;
        return MuscleExp2(exponent);
    }

    math::float4 MusclePosition(const SkeletonPose& pose, std::int32_t node) { return MuscleVecOf(pose.m_X[node].t); }
} // namespace

    // Undoes AxesAnglesToRotation: the rotation is taken into the joint frame, then read as Euler
    // angles for type 3 or as half-angle tangents for the others. Type 3 uses neither m_Sgn nor
    // the tangent steps.
    math::float4 AxesRotationToAngles(const Axes& axes, const math::float4& rotation)
    {
        const math::float4 qa = math::QuatNormalize(math::QuatMul(math::QuatMul(math::QuatConj(axes.m_PreQ), rotation), axes.m_PostQ));
        if (axes.m_Type == 3)
            return MuscleQuatToEulerZYX(qa);
        const float divisor = MuscleTangentDivisor(qa.w);
        const math::float4 r = MuscleVec(qa.x / divisor, qa.y / divisor, qa.z / divisor);
        math::float4 v = r;
        // Types 1 and 2 compose the x turn with the y/z part in opposite orders, which mixes t.x
        // into y and z; solving that pair leaves a common factor 1 + x * x. With type 2 and
        // tangents (0.5, 0.2, 0) the quaternion ratios are (0.5, 0.2, 0.1), and y comes back as
        // (0.2 + 0.05) / 1.25 = 0.2.
        const float roll = 1.0f + r.x * r.x;
        if (axes.m_Type == 1)
            v = MuscleVec(r.x, (r.y - r.x * r.z) / roll, (r.z + r.x * r.y) / roll);
        else if (axes.m_Type == 2)
            v = MuscleVec(r.x, (r.y + r.x * r.z) / roll, (r.z - r.x * r.y) / roll);
        // The signs go on after the unmixing because AxesAnglesToRotation applies them before the
        // mixing. signbit looks at the sign alone, so the size of m_Sgn has no effect.
        if (std::signbit(axes.m_Sgn.x))
            v.x = -v.x;
        if (std::signbit(axes.m_Sgn.y))
            v.y = -v.y;
        if (std::signbit(axes.m_Sgn.z))
            v.z = -v.z;
        return MuscleVec(2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z));
    }

    math::float4 AxesAnglesToMuscles(const Axes& axes, const math::float4& angles)
    {
        const Limit& limit = axes.m_Limit;
        return MuscleVec(MuscleAngleToMuscle(angles.x, limit.m_Min.x, limit.m_Max.x),
            MuscleAngleToMuscle(angles.y, limit.m_Min.y, limit.m_Max.y),
            MuscleAngleToMuscle(angles.z, limit.m_Min.z, limit.m_Max.z));
    }

    math::float4 AxesMusclesToAngles(const Axes& axes, const math::float4& muscles)
    {
        const Limit& limit = axes.m_Limit;
        return MuscleVec(MuscleMuscleToAngle(muscles.x, limit.m_Min.x, limit.m_Max.x),
            MuscleMuscleToAngle(muscles.y, limit.m_Min.y, limit.m_Max.y),
            MuscleMuscleToAngle(muscles.z, limit.m_Min.z, limit.m_Max.z));
    }

    // Builds the joint-frame quaternion from angles in radians and carries it back out through
    // m_PreQ and m_PostQ. The limits play no part here; callers apply them beforehand.
    math::float4 AxesAnglesToRotation(const Axes& axes, const math::float4& angles)
    {
        math::float4 q;
        if (axes.m_Type == 3)
        {
            q = MuscleEulerZYXToQuat(angles);
        }
        else
        {
            // Wrapping comes before the clamp: an angle of 4 must become -2.2832 first, or its
            // half of 2 would be cut to the clamp and turn the joint the wrong way.
            const float wrapped[3] = { MuscleWrapAngle(angles.x), MuscleWrapAngle(angles.y), MuscleWrapAngle(angles.z) };
            float t[3];
            const float signs[3] = { axes.m_Sgn.x, axes.m_Sgn.y, axes.m_Sgn.z };
            for (int k = 0; k < 3; ++k)
            {
                const float half = std::min(std::max(0.5f * wrapped[k], -kMuscleHalfAngleClamp), kMuscleHalfAngleClamp);
                t[k] = MuscleTan(half);
                if (std::signbit(signs[k]))
                    t[k] = -t[k];
            }
            // With w fixed at 1 the components are tangents: type 1 is the y/z part times the x
            // turn, type 2 the x turn times the y/z part, and other types simply place the three
            // side by side. The mixing here and the unmixing in AxesRotationToAngles must change
            // together.
            if (axes.m_Type == 1)
                q = math::float4{ t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f };
            else if (axes.m_Type == 2)
                q = math::float4{ t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f };
            else
                q = math::float4{ t[0], t[1], t[2], 1.0f };
            q = math::QuatNormalize(q);
        }
        return math::QuatNormalize(math::QuatMul(math::QuatMul(axes.m_PreQ, q), math::QuatConj(axes.m_PostQ)));
    }

    math::float4 SkeletonGetNodeMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, std::int32_t node)
    {
        if (!MuscleNodeValid(skeleton, localPose, node))
            return MuscleVec(0.0f, 0.0f, 0.0f);
        const math::float4& q = localPose.m_X[node].q;
        const Axes* axes = MuscleAxesOf(skeleton, node);
        if (axes == nullptr)
        {
            // Without axes the muscles are the raw ratios to w, which SkeletonSetNodeMuscles turns
            // back by normalising (x, y, z, 1).
            const float divisor = MuscleTangentDivisor(q.w);
            return MuscleVec(q.x / divisor, q.y / divisor, q.z / divisor);
        }
        return AxesAnglesToMuscles(*axes, AxesRotationToAngles(*axes, q));
    }

    void SkeletonSetNodeMuscles(const Skeleton& skeleton, SkeletonPose& localPose, const math::float4& muscles, std::int32_t node)
    {
        if (!MuscleNodeValid(skeleton, localPose, node))
            return;
        const Axes* axes = MuscleAxesOf(skeleton, node);
        if (axes == nullptr)
        {
            localPose.m_X[node].q = math::QuatNormalize(math::float4{ muscles.x, muscles.y, muscles.z, 1.0f });
            return;
        }
        // Euler joints take the muscle values as their angles, without the limit step.
        const math::float4 angles = axes->m_Type == 3 ? muscles : AxesMusclesToAngles(*axes, muscles);
        localPose.m_X[node].q = AxesAnglesToRotation(*axes, angles);
    }

    // Swings newRotation by the shortest arc that lays its bone axis on that of oldRotation. The
    // roll about the bone is thereby taken from newRotation and only its direction from
    // oldRotation.
    void SkeletonAlignBoneAxis(const Skeleton& skeleton, const math::float4& oldRotation, math::float4& newRotation, std::int32_t node)
    {
        if (node < 0 || std::uint32_t(node) >= skeleton.m_Count)
            return;
        const Axes* axes = MuscleAxesOf(skeleton, node);
        if (axes == nullptr)
            return;
        const math::float4 a = MuscleBoneAxis(oldRotation, *axes);
        const math::float4 b = MuscleBoneAxis(newRotation, *axes);
        newRotation = math::QuatMul(MuscleArc(b, a), newRotation);
    }

    // Lengthens both segments by one factor when the target nears or passes the limb's reach. Only
    // the local translations of middle and end change; globalPose is read but not updated.
    void SkeletonStretchLimb(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& target,
        float stretch, SkeletonPose& localPose, SkeletonPose& globalPose)
    {
        if (!MuscleNodeValid(skeleton, globalPose, top) || !MuscleNodeValid(skeleton, globalPose, middle) || !MuscleNodeValid(skeleton, globalPose, end)
            || !MuscleNodeValid(skeleton, localPose, middle) || !MuscleNodeValid(skeleton, localPose, end))
            return;
        const math::float4 t = MusclePosition(globalPose, top);
        const math::float4 m = MusclePosition(globalPose, middle);
        const math::float4 e = MusclePosition(globalPose, end);
        const float reach = MuscleLength3(MuscleSub(m, t)) + MuscleLength3(MuscleSub(e, m));
        if (!(reach > 0.0f))
            return;
        const float ratio = MuscleLength3(MuscleSub(target, t)) / reach;
        // Written as a negation so that a NaN ratio leaves too.
        if (!(ratio > 1.0f - stretch))
            return;
        // k rises from 0 to 1 while the ratio goes from 1 - stretch to 1 + stretch, and squaring
        // it makes the stretch start gently. With stretch 0.1 and ratio 1, k is 0.5 and the factor
        // 1.025; from ratio 1.1 on it is 1.1.
        const float k = stretch > 0.0f ? std::min(std::max((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f), 1.0f) : 1.0f;
        const float factor = 1.0f + stretch * k * k;
        localPose.m_X[middle].t = localPose.m_X[middle].t * factor;
        localPose.m_X[end].t = localPose.m_X[end].t * factor;
    }

    // Bends the middle joint until the top-to-end distance matches the distance to the goal, then
    // swings the top joint to aim the end at it. Both steps are worked out on globals, converted
    // to locals and blended with the rotations saved on entry.
    void SkeletonSolveTwoBone(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& goal,
        SkeletonPose& localPose, SkeletonPose& globalPose, float weight)
    {
        const std::int32_t nodes[3] = { top, middle, end };
        for (std::int32_t node : nodes)
            if (!MuscleNodeValid(skeleton, localPose, node) || !MuscleNodeValid(skeleton, globalPose, node))
                return;

        // Saved before the pre-bend, since the blends below start from the pose as the caller gave
        // it.
        const math::float4 oldTop = localPose.m_X[top].q;
        const math::float4 oldMiddle = localPose.m_X[middle].q;

        // Pre-bend the middle joint so that a straight limb has a plane to bend in.
        const math::float4 muscles = SkeletonGetNodeMuscles(skeleton, localPose, middle);
        SkeletonSetNodeMuscles(skeleton, localPose, MuscleVec(muscles.x, 0.0f, 0.9f * muscles.z), middle);
        // The lengths below are read from the global pose, so middle and end must follow the
        // pre-bend. The global of middle's parent is used as it stands.
        SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);

        const math::float4 T = MusclePosition(globalPose, top);
        const math::float4 M = MusclePosition(globalPose, middle);
        const math::float4 E = MusclePosition(globalPose, end);
        const float l1 = MuscleLength3(MuscleSub(M, T));
        const float l2 = MuscleLength3(MuscleSub(E, M));
        const float le = MuscleLength3(MuscleSub(E, T));
        const float lg = MuscleLength3(MuscleSub(goal, T));
        if (!(l1 * l2 > 0.0f))
        {
            // A segment of zero length has no angle to solve: the limb keeps its rotations.
            localPose.m_X[middle].q = oldMiddle;
            SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);
            return;
        }
        const auto clampCosine = [](float c) { return std::min(std::max(c, -1.0f), 1.0f); };
        // The law of cosines gives the angle at the middle joint, now and as needed. With segments
        // of 1, a current distance of 1.732 is 120 degrees and a goal at 1 is 60. A goal beyond
        // reach clamps to cosine -1, a straight limb.
        const float current = MuscleAcos(clampCosine((l1 * l1 + l2 * l2 - le * le) / (l1 * l2) / 2.0f));
        const float wanted = MuscleAcos(clampCosine((l1 * l1 + l2 * l2 - lg * lg) / (l1 * l2) / 2.0f));

        const math::float4 axis = MuscleCross(MuscleSub(M, T), MuscleSub(E, M));
        const float axisLength = MuscleLength3(axis);
        // A limb that is still straight has no bend axis; the zero vector leaves the bend with a w
        // part only, which turns nothing.
        const math::float4 n = axisLength > 0.0f ? MuscleVec(axis.x / axisLength, axis.y / axisLength, axis.z / axisLength) : MuscleVec(0.0f, 0.0f, 0.0f);
        float sine, cosine;
        // A positive turn about this axis folds the limb, so current - wanted closes the joint
        // when the goal is nearer than the end and opens it when farther.
        MovaraSinCos(0.5f * (current - wanted), sine, cosine);
        const math::float4 bend = { n.x * sine, n.y * sine, n.z * sine, cosine };
        globalPose.m_X[middle].q = math::QuatNormalize(math::QuatMul(bend, globalPose.m_X[middle].q));
        SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, middle, middle);

        math::float4 solvedMiddle = localPose.m_X[middle].q;
        // q and -q are the same rotation; picking the sign nearer to the old one keeps the blend
        // on the short way round.
        if (math::Dot(oldMiddle, solvedMiddle) < 0.0f)
            solvedMiddle = MuscleNegate(solvedMiddle);
        localPose.m_X[middle].q = math::QuatNormalize(MuscleLerp(oldMiddle, solvedMiddle, weight));
        // The top joint must aim the end where the weighted bend really puts it, so the globals
        // are refreshed before the swing is measured.
        SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);

        const math::float4 endNow = MusclePosition(globalPose, end);
        const math::float4 swing = MuscleArc(MuscleSub(endNow, T), MuscleSub(goal, T));
        globalPose.m_X[top].q = math::QuatMul(swing, globalPose.m_X[top].q);
        SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, top, top);

        const math::float4 solvedTop = localPose.m_X[top].q;
        const math::float4 previousTop = math::Dot(oldTop, solvedTop) < 0.0f ? MuscleNegate(oldTop) : oldTop;
        // The top returns to its old rotation much faster than linearly: at weight 0.5 only 0.0625
        // of it is blended in, at weight 0 all of it. The globals still hold the unblended swing
        // for top, and middle and end from before it.
        localPose.m_X[top].q = math::QuatNormalize(MuscleLerp(solvedTop, previousTop, MuscleFalloff(weight)));
    }

    // Turns the top joint about the line from top to end so that the middle joint leans towards
    // the hint. The line is the axis, so the end keeps its position.
    void SkeletonSolveHint(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& hint,
        SkeletonPose& localPose, SkeletonPose& globalPose, float weight, float tolerance)
    {
        const std::int32_t nodes[3] = { top, middle, end };
        for (std::int32_t node : nodes)
            if (!MuscleNodeValid(skeleton, localPose, node) || !MuscleNodeValid(skeleton, globalPose, node))
                return;
        const math::float4 T = MusclePosition(globalPose, top);
        const math::float4 M = MusclePosition(globalPose, middle);
        const math::float4 E = MusclePosition(globalPose, end);
        math::float4 along = MuscleSub(E, T);
        const float alongLength = MuscleLength3(along);
        if (!(alongLength > 0.0f))
            return;
        along = MuscleVec(along.x / alongLength, along.y / alongLength, along.z / alongLength);
        // Removing the part along the limb makes both directions perpendicular to it, which is
        // what forces the arc between them to turn about the limb line.
        const auto across = [&along](const math::float4& v) {
            const float d = MuscleDot3(v, along);
            return MuscleVec(v.x - along.x * d, v.y - along.y * d, v.z - along.z * d);
        };
        const math::float4 bend = across(MuscleSub(M, T));
        const math::float4 toHint = across(MuscleSub(hint, T));
        const float bendLength = MuscleLength3(bend);
        if (!(bendLength > 0.0f) || !(MuscleLength3(toHint) > 0.0f))
            return;
        const float limit = (MuscleLength3(MuscleSub(M, T)) + MuscleLength3(MuscleSub(E, M))) * tolerance;
        // A nearly straight limb has no bend direction worth turning.
        if (bendLength <= limit)
            return;
        // Fades the effect in between one and two limits, to avoid a jump at the cutoff. With
        // segments of 1 and 1 and tolerance 0.05 the limit is 0.1, and a bend of 0.15 gives a ramp
        // of 0.5.
        const float ramp = bendLength > 2.0f * limit ? 1.0f : 1.0f - (2.0f * limit - bendLength) / (2.0f * limit - limit);
        math::float4 turn = MuscleArc(bend, toHint);
        const float scale = ramp * weight;
        // Scaling x, y, z against an unchanged w scales the half-angle tangent, and the
        // normalisation below restores unit length: a 90 degree turn at scale 0.5 becomes about 53
        // degrees.
        turn = math::float4{ turn.x * scale, turn.y * scale, turn.z * scale, turn.w };
        globalPose.m_X[top].q = math::QuatNormalize(math::QuatMul(turn, globalPose.m_X[top].q));
        SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, top, top);
    }

    // Writes finger muscles into the local rotations of the mapped bones, leaving the global pose
    // to the caller.
    void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose)
    {
        for (int finger = 0; finger < kHandFingerCount; ++finger)
        {
            const float* dof = handPose.m_DoFArray + kHandFingerDoFCount * finger;
            for (int phalange = 0; phalange < kHandPhalangeCount; ++phalange)
            {
                // Bones are stored finger by finger, and a negative index marks a phalange the
                // skeleton does not have. In the finger's values, 0 is the first phalange's
                // stretch and 1 its spread, so later phalanges read from phalange + 1.
                const std::int32_t bone = hand.m_HandBoneIndex[kHandPhalangeCount * finger + phalange];
                if (bone < 0)
                    continue;
                // The spread acts on the proximal phalange only; each phalange stretches on z.
                const math::float4 muscles = phalange == 0 ? MuscleVec(0.0f, dof[1], dof[0]) : MuscleVec(0.0f, 0.0f, dof[phalange + 1]);
                SkeletonSetNodeMuscles(skeleton, localPose, muscles, bone);
            }
        }
    }
} // namespace animation
} // namespace movara
