/*
 * Implements arithmetic on whole human poses by splitting each pose into transforms (the root and
 * the goals) and plain values (muscles, finger muscles and translation offsets). Add, subtract and
 * weight each pair a small transform helper with a per-value operation, and the transforms compose
 * like parent and child while the values combine as numbers. A difference from HumanPoseSub can be
 * scaled with HumanPoseWeight and put back with HumanPoseAdd. Masked copying and mirroring depend
 * on the fixed index layout of muscles, goals and offsets, so a change to that layout has to be
 * carried into them.
 */
#include "Runtime/Animation/Movara/HumanPoseOperations.h"

#include "Runtime/Animation/Movara/Human.h"

#include <utility>

namespace movara
{
namespace animation
{
namespace
{
    // The 83 flags leave 83 - 64 = 19 for the last word, hence 19 one bits. It has to change
    // together with kHumanPoseMaskFlagCount.
    const std::uint32_t kHumanPoseMaskLastWord = 0x7FFFF;

    math::float3 PoseOpsScale3(const math::float3& v, float s) { return math::float3{ v.x * s, v.y * s, v.z * s, v.w * s }; }

    math::float4 PoseOpsNormalize(const math::float4& q) { return math::QuatNormalize(q); }

    // t = X.t + rot(X.q, X.s * D.t); q = X.q * D.q (not renormalised); s = X.s * D.s.
    math::xform PoseOpsAddX(const math::xform& x, const math::xform& d)
    {
        math::xform result;
        result.t = x.t + math::QuatMulVec(x.q, x.s * d.t);
        result.t.w = 0.0f;
        result.q = math::QuatMul(x.q, d.q);
        result.s = x.s * d.s;
        result.s.w = x.s.w * d.s.w;
        return result;
    }

    // Expresses a in the frame of b, so that PoseOpsAddX(b, result) gives a back when both scales
    // are 1. The conjugate serves as the inverse only for a unit quaternion, so b.q has to be
    // normalised.
    math::xform PoseOpsSubX(const math::xform& a, const math::xform& b)
    {
        const math::float4 inverse = math::QuatConj(b.q);
        math::xform result;
        result.t = math::QuatMulVec(inverse, a.t - b.t);
        result.t.w = 0.0f;
        result.q = math::QuatMul(inverse, a.q);
        result.s = math::float3{ 1.0f, 1.0f, 1.0f, 1.0f };
        return result;
    }

    math::xform PoseOpsWeightX(const math::xform& x, float w)
    {
        math::xform result;
        result.t = PoseOpsScale3(x.t, w);
        // The vector part is scaled and w is kept, so the tangent of the half angle is multiplied
        // by the weight. A 120 degree turn at 0.5 goes from (0.866, 0, 0, 0.5) to (0.433, 0, 0,
        // 0.5), about 82 degrees once normalised.
        result.q = PoseOpsNormalize(math::float4{ w * x.q.x, w * x.q.y, w * x.q.z, x.q.w });
        result.s = math::float3{ 1.0f, 1.0f, 1.0f, 1.0f };
        return result;
    }

    // Each result depends only on the same element of a and b, which is what lets the destination
    // be one of the inputs. HumanPoseWeight passes its source twice and ignores the second value.
    template<class Operation>
    void PoseOpsEachValue(HumanPose& destination, const HumanPose& a, const HumanPose& b, Operation operation)
    {
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            destination.m_DoFArray[i] = operation(a.m_DoFArray[i], b.m_DoFArray[i]);
        for (int i = 0; i < HandPose::kDoFCount; ++i)
        {
            destination.m_LeftHandPose.m_DoFArray[i] = operation(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
            destination.m_RightHandPose.m_DoFArray[i] = operation(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
        }
        for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        {
            const math::float3 x = a.m_TDoFArray[i];
            const math::float3 y = b.m_TDoFArray[i];
            destination.m_TDoFArray[i] = math::float3{ operation(x.x, y.x), operation(x.y, y.y), operation(x.z, y.z), operation(x.w, y.w) };
        }
    }

    // Touches only the finger muscles of the hand poses; the constructor calls ResetHandPose for
    // the hands before this.
    void PoseOpsClearValues(HumanPose& pose)
    {
        for (float& value : pose.m_DoFArray)
            value = 0.0f;
        for (int i = 0; i < HandPose::kDoFCount; ++i)
            pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.0f;
        for (math::float3& offset : pose.m_TDoFArray)
            offset = math::float3{ 0.0f, 0.0f, 0.0f, 0.0f };
    }

    // Reflects in the plane x = 0. A turn about x survives the reflection, while turns about y and
    // z reverse, so those two quaternion components change sign; the scale is left alone.
    void PoseOpsMirrorX(math::xform& x)
    {
        x.t = math::float3{ -x.t.x, x.t.y, x.t.z, 0.0f };
        x.q = math::float4{ x.q.x, -x.q.y, -x.q.z, x.q.w };
    }
} // namespace

    HumanPose::HumanPose()
        : m_RootX(math::IdentityXform())
        , m_LookAtPosition{ 0.0f, 0.0f, 0.0f, 0.0f }
        , m_LookAtWeight{ 0.0f, 0.0f, 0.0f, 0.0f }
    {
        // Goal weights and hints get their zeros here and not from HumanPoseReset, so a reused
        // record keeps whatever values it had in them.
        for (HumanGoal& goal : m_GoalArray)
        {
            goal.m_X = math::IdentityXform();
            goal.m_WeightT = 0.0f;
            goal.m_WeightR = 0.0f;
            goal.m_HintT = math::float3{ 0.0f, 0.0f, 0.0f, 0.0f };
            goal.m_HintWeightT = 0.0f;
        }
        ResetHandPose(m_LeftHandPose);
        ResetHandPose(m_RightHandPose);
        PoseOpsClearValues(*this);
    }

    HumanPoseMask FullHumanPoseMask()
    {
        HumanPoseMask mask;
        mask.m_Words[0] = 0xFFFFFFFFu;
        mask.m_Words[1] = 0xFFFFFFFFu;
        mask.m_Words[2] = kHumanPoseMaskLastWord;
        return mask;
    }

    bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.Test(kHumanPoseMaskLeftFootGoal); }
    bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.Test(kHumanPoseMaskRightFootGoal); }

    void HumanPoseReset(HumanPose& pose)
    {
        pose.m_RootX = math::IdentityXform();
        pose.m_LookAtPosition = math::float3{ 0.0f, 0.0f, 0.0f, 0.0f };
        pose.m_LookAtWeight = math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = math::IdentityXform();
        PoseOpsClearValues(pose);
    }

    void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
    {
        // Copying a pose onto itself would change nothing, so the work is skipped.
        if (&destination == &source)
            return;
        // HumanPoseToSkeletonPose relies on the muscles-only form to load a second set of muscles
        // without losing the root and goals it has already placed.
        if (!musclesOnly)
        {
            destination.m_RootX = source.m_RootX;
            destination.m_LookAtPosition = source.m_LookAtPosition;
            destination.m_LookAtWeight = source.m_LookAtWeight;
            for (int g = 0; g < HumanPose::kGoalCount; ++g)
            {
                HumanGoal& to = destination.m_GoalArray[g];
                const HumanGoal& from = source.m_GoalArray[g];
                to.m_X = from.m_X;
                to.m_WeightT = from.m_WeightT;
                to.m_WeightR = from.m_WeightR;
                to.m_HintT = from.m_HintT;
                to.m_HintWeightT = from.m_HintWeightT;
            }
        }
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            destination.m_DoFArray[i] = source.m_DoFArray[i];
        // CopyHandDoF takes the source first, the reverse of the argument order of this function.
        CopyHandDoF(source.m_LeftHandPose, destination.m_LeftHandPose);
        CopyHandDoF(source.m_RightHandPose, destination.m_RightHandPose);
        for (int i = 0; i < HumanPose::kTDoFCount; ++i)
            destination.m_TDoFArray[i] = source.m_TDoFArray[i];
    }

    void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
    {
        // The match must be exact: one cleared flag takes the path below, which leaves look-at
        // fields, weights and hints alone. Set refuses flags from 83 up, so it never adds stray
        // bits to the last word that would make a full mask fail this test.
        if (mask.m_Words[2] == kHumanPoseMaskLastWord && mask.m_Words[1] == 0xFFFFFFFFu && mask.m_Words[0] == 0xFFFFFFFFu)
        {
            HumanPoseCopy(destination, source, false);
            return;
        }
        for (std::uint32_t i = 0; i < HumanPose::kDoFCount; ++i)
            destination.m_DoFArray[i] = mask.Test(kHumanPoseMaskFirstMuscle + i) ? source.m_DoFArray[i] : 0.0f;
        // One flag covers all the finger muscles of a hand; they cannot be selected one by one.
        const bool left = mask.Test(kHumanPoseMaskLeftHand);
        const bool right = mask.Test(kHumanPoseMaskRightHand);
        for (int i = 0; i < HandPose::kDoFCount; ++i)
        {
            destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
            destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
        }
        for (std::uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = mask.Test(kHumanPoseMaskFirstGoal + g) ? source.m_GoalArray[g].m_X : math::IdentityXform();
        destination.m_RootX = mask.Test(kHumanPoseMaskRoot) ? source.m_RootX : math::IdentityXform();
        for (std::uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
            destination.m_TDoFArray[i] = mask.Test(kHumanPoseMaskFirstTDoF + i) ? source.m_TDoFArray[i] : math::float3{ 0.0f, 0.0f, 0.0f, 0.0f };
    }

    void HumanPoseAdd(HumanPose& destination, const HumanPose& base, const HumanPose& delta)
    {
        // The order matters: the delta's translation is scaled and turned by the base, so it is an
        // offset in the base's frame, not in the world.
        destination.m_RootX = PoseOpsAddX(base.m_RootX, delta.m_RootX);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = PoseOpsAddX(base.m_GoalArray[g].m_X, delta.m_GoalArray[g].m_X);
        PoseOpsEachValue(destination, base, delta, [](float x, float d) { return x + d; });
    }

    void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
    {
        destination.m_RootX = PoseOpsSubX(a.m_RootX, b.m_RootX);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = PoseOpsSubX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
        PoseOpsEachValue(destination, a, b, [](float x, float y) { return x - y; });
    }

    void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w)
    {
        destination.m_RootX = PoseOpsWeightX(source.m_RootX, w);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = PoseOpsWeightX(source.m_GoalArray[g].m_X, w);
        PoseOpsEachValue(destination, source, source, [w](float x, float) { return w * x; });
    }

    void HumanPoseMirror(HumanPose& pose)
    {
        // Muscles 0 to 20 have no partner on the other side, so they are mirrored by sign. In each
        // of the first five triples the first muscle keeps its value and the other two flip: 0.3
        // in muscle 10 becomes -0.3.
        static const float kTorsoSigns[9] = { 1, -1, -1, 1, -1, -1, 1, -1, -1 };
        static const float kHeadSigns[12] = { 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1 };
        for (int i = 0; i < 9; ++i)
            pose.m_DoFArray[i] *= kTorsoSigns[i];
        for (int i = 0; i < 12; ++i)
            pose.m_DoFArray[9 + i] *= kHeadSigns[i];
        // Limb muscles change sides without a change of sign, so equal values on left and right
        // stand for mirrored limbs. Muscles 37 to 45 pair with 46 to 54, and 21 to 28 with 29 to
        // 36.
        for (int i = 0; i < 9; ++i)
            std::swap(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);
        for (int i = 0; i < 8; ++i)
            std::swap(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);

        // Only the transforms change sides; weights and hints stay with their goal index.
        std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
        std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            math::xform& x = pose.m_GoalArray[g].m_X;
            PoseOpsMirrorX(x);
            // Mirroring turns a limb's frame half a turn about one of its axes.
            const math::float4 flip = g < 2 ? math::float4{ 0.0f, 1.0f, 0.0f, 0.0f } : math::float4{ 0.0f, 0.0f, 1.0f, 0.0f };
            // Multiplying on the right applies the half turn in the goal's own frame. Mirroring
            // twice restores the rotation, because the reflected half turn followed by the half
            // turn itself is the identity.
            x.q = PoseOpsNormalize(math::QuatMul(x.q, flip));
        }
        PoseOpsMirrorX(pose.m_RootX);

        for (int i = 0; i < HandPose::kDoFCount; ++i)
            std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);

        // All offsets are reflected first, including the unpaired 0 to 4; the loop below then
        // exchanges the paired ones. The two steps could run in either order, as the sign change
        // is the same for each offset.
        for (math::float3& offset : pose.m_TDoFArray)
            offset = math::float3{ -offset.x, offset.y, offset.z, 0.0f };
        for (int i = 0; i < 4; ++i)
        {
            std::swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
            std::swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
        }
    }
} // namespace animation
} // namespace movara
