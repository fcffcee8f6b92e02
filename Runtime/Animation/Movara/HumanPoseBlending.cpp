/*
 * Blends human poses part by part, either as a weighted sum or by layering one pose over another.
 * A sum needs HumanPoseBlendClear, then HumanPoseBlendAccumulate for each source, then
 * HumanPoseBlendComplete with the total of the weights used; until that last step the summed
 * rotations are not of unit length. The layering functions instead change a finished pose on the
 * parts a mask selects. Both routes share two templates, one walking the muscles and offsets and
 * one the root and goal transforms, with the arithmetic passed in as a small function.
 */
#include "Runtime/Animation/Movara/HumanPoseBlending.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    // q and -q are the same rotation, so the flip changes only the way a blend passes between two
    // rotations, not the pose it blends.
    math::float4 BlendNegate(const math::float4& q) { return math::float4{ -q.x, -q.y, -q.z, -q.w }; }

    // Applies operation(destination value, source value) to every vector part whose flag is set
    // (all of them for a null mask).
    template<class Operation>
    void BlendEachValue(HumanPose& destination, const HumanPose& source, const HumanPoseMask* mask, Operation operation)
    {
        const auto selected = [mask](std::uint32_t flag) { return mask == nullptr || mask->Test(flag); };
        for (std::uint32_t i = 0; i < HumanPose::kDoFCount; ++i)
            if (selected(kHumanPoseMaskFirstMuscle + i))
                destination.m_DoFArray[i] = operation(destination.m_DoFArray[i], source.m_DoFArray[i]);
        if (selected(kHumanPoseMaskLeftHand))
            for (int i = 0; i < HandPose::kDoFCount; ++i)
                destination.m_LeftHandPose.m_DoFArray[i] = operation(destination.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
        if (selected(kHumanPoseMaskRightHand))
            for (int i = 0; i < HandPose::kDoFCount; ++i)
                destination.m_RightHandPose.m_DoFArray[i] = operation(destination.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
        for (std::uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
        {
            if (!selected(kHumanPoseMaskFirstTDoF + i))
                continue;
            math::float3& d = destination.m_TDoFArray[i];
            const math::float3& s = source.m_TDoFArray[i];
            // The fourth component goes through the operation too, so a clear or a full copy
            // leaves no old value in it.
            d = math::float3{ operation(d.x, s.x), operation(d.y, s.y), operation(d.z, s.z), operation(d.w, s.w) };
        }
    }

    // The transform parts with their flags: the root, then the four goals.
    template<class Operation>
    void BlendEachTransform(HumanPose& destination, const HumanPose& source, const HumanPoseMask* mask, Operation operation)
    {
        if (mask == nullptr || mask->Test(kHumanPoseMaskRoot))
            operation(destination.m_RootX, source.m_RootX);
        for (std::uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
            if (mask == nullptr || mask->Test(kHumanPoseMaskFirstGoal + g))
                operation(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
    }

    math::float3 BlendLerp3(const math::float3& a, const math::float3& b, float w)
    {
        return math::float3{ a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z), a.w + w * (b.w - a.w) };
    }
} // namespace

    void HumanPoseBlendClear(HumanPose& pose)
    {
        const auto clear = [](math::xform& x) {
            x.t = math::float3{ 0.0f, 0.0f, 0.0f, 0.0f };
            // Not a rotation yet: starting from zero lets each source count by its weight alone,
            // where an identity start would pull the sum towards no turn.
            x.q = math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
            x.s = math::float3{ 1.0f, 1.0f, 1.0f, 1.0f };
        };
        clear(pose.m_RootX);
        for (HumanGoal& goal : pose.m_GoalArray)
            clear(goal.m_X);
        BlendEachValue(pose, pose, nullptr, [](float, float) { return 0.0f; });
    }

    void HumanPoseBlendAccumulate(HumanPose& destination, const HumanPose& source, float w)
    {
        BlendEachValue(destination, source, nullptr, [w](float d, float s) { return d + w * s; });
        // Scale takes no part in the sum and keeps the 1 that HumanPoseBlendClear stored.
        BlendEachTransform(destination, source, nullptr, [w](math::xform& d, const math::xform& s) {
            d.t = math::float3{ d.t.x + w * s.t.x, d.t.y + w * s.t.y, d.t.z + w * s.t.z, d.t.w + w * s.t.w };
            // Against a cleared accumulator the dot product is a zero of either sign; the first
            // source may then be added negated, which is still the same rotation.
            const math::float4 q = std::signbit(math::Dot(s.q, d.q)) ? BlendNegate(s.q) : s.q;
            d.q = math::float4{ d.q.x + w * q.x, d.q.y + w * q.y, d.q.z + w * q.z, d.q.w + w * q.w };
        });
    }

    void HumanPoseBlendComplete(HumanPose& pose, const float& weightSum)
    {
        // With weights summing to 0.6, r is 0.4 and an accumulated (0, 0, 0, 0.6) becomes (0, 0,
        // 0, 1). With no sources r is 1, which turns the zero quaternion into the identity before
        // it is normalised. Sums above 1 give r = 0.
        const float r = std::min(std::max(1.0f - weightSum, 0.0f), 1.0f);
        BlendEachTransform(pose, pose, nullptr, [r](math::xform& d, const math::xform&) {
            d.q = math::QuatNormalize(math::float4{ d.q.x, d.q.y, d.q.z, d.q.w + r });
        });
    }

    void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask)
    {
        if (!mask.Test(kHumanPoseMaskRoot))
            pose.m_RootX = math::IdentityXform();
        for (std::uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
            if (!mask.Test(kHumanPoseMaskFirstGoal + g))
                pose.m_GoalArray[g].m_X = math::IdentityXform();
        // BlendEachValue acts where a flag is set, so the mask is inverted to reach the unselected
        // values. The transforms were dealt with above, and their inverted flags are not read.
        HumanPoseMask inverse;
        for (std::uint32_t flag = 0; flag < kHumanPoseMaskFlagCount; ++flag)
            inverse.Set(flag, !mask.Test(flag));
        BlendEachValue(pose, pose, &inverse, [](float, float) { return 0.0f; });
    }

    void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
    {
        // Written as a negated comparison so that a NaN weight returns here as well.
        if (!(w > 0.0f))
            return;
        // Weights above 1 copy instead of extrapolating past the source.
        if (w >= 1.0f)
        {
            BlendEachValue(destination, source, &mask, [](float, float s) { return s; });
            BlendEachTransform(destination, source, &mask, [](math::xform& d, const math::xform& s) { d = s; });
            return;
        }
        BlendEachValue(destination, source, &mask, [w](float d, float s) { return (1.0f - w) * d + w * s; });
        BlendEachTransform(destination, source, &mask, [w](math::xform& d, const math::xform& s) {
            d.t = BlendLerp3(d.t, s.t, w);
            d.s = BlendLerp3(d.s, s.s, w);
            // Takes the nearer of q and -q so the blend turns the short way round; the
            // straight-line mix below then needs normalising.
            const math::float4 q = math::Dot(d.q, s.q) < 0.0f ? BlendNegate(s.q) : s.q;
            d.q = math::QuatNormalize(math::float4{ d.q.x + w * (q.x - d.q.x), d.q.y + w * (q.y - d.q.y), d.q.z + w * (q.z - d.q.z), d.q.w + w * (q.w - d.q.w) });
        });
    }

    void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
    {
        if (!(w > 0.0f))
            return;
        BlendEachValue(destination, source, &mask, [w](float d, float s) { return d + w * s; });
        BlendEachTransform(destination, source, &mask, [w](math::xform& d, const math::xform& s) {
            // Must run before d.q changes below, because the offset is expressed in the frame the
            // destination had before the delta.
            d.t = d.t + math::QuatMulVec(d.q, d.s * (s.t * w));
            d.t.w = 0.0f;
            // Scaling only x, y and z multiplies the tangent of the half angle by w: a 90 degree
            // delta at w = 0.5 gives about 53 degrees, not 45.
            d.q = math::QuatMul(d.q, math::QuatNormalize(math::float4{ w * s.q.x, w * s.q.y, w * s.q.z, s.q.w }));
        });
    }
} // namespace animation
} // namespace movara
