#include "Runtime/Animation/Movara/HumanTwist.h"

#include "Runtime/Animation/Movara/MotionOutput.h"
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    const float kTwistTangentGuard = 1e-6f;
    const float kTwistDegreesPerRadian = 57.29578f;

    struct TwistContext
    {
        const Skeleton* skeleton = nullptr;
        std::int32_t node = -1;
        const Axes* axes = nullptr;
        std::int32_t parent = -1;
    };

    // The node of a human bone with its axes and parent; false when any is missing or outside
    // the poses.
    bool TwistResolve(const Human& human, const SkeletonPose& a, const SkeletonPose& b, std::int32_t bone, TwistContext& context, bool needAxes = true)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        if (skeleton == nullptr || bone < 0 || bone >= kHumanBoneCount)
            return false;
        const std::int32_t node = human.m_HumanBoneIndex[bone];
        if (node < 0 || std::uint32_t(node) >= skeleton->m_Count || std::uint32_t(node) >= a.m_Count || std::uint32_t(node) >= b.m_Count)
            return false;
        const std::int32_t axes = skeleton->m_Node[node].m_AxesId;
        const bool hasAxes = axes >= 0 && std::uint32_t(axes) < skeleton->m_AxesCount;
        if (needAxes && !hasAxes)
            return false;
        context.skeleton = skeleton;
        context.node = node;
        context.axes = hasAxes ? &skeleton->m_AxesArray[axes] : nullptr;
        context.parent = skeleton->m_Node[node].m_ParentId;
        return true;
    }

    float TwistDivisor(float w) { return std::fabs(w) < kTwistTangentGuard ? kTwistTangentGuard : w; }
} // namespace

    void HumanTwistBone(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, std::int32_t bone, std::int32_t child, float weight)
    {
        TwistContext b, c;
        if (!TwistResolve(human, localPose, globalPose, bone, b) || !TwistResolve(human, localPose, globalPose, child, c, false))
            return;
        // Every limb bone hangs below something; a root bone has no frame to measure twist in.
        if (b.parent < 0 || std::uint32_t(b.parent) >= globalPose.m_Count)
            return;
        const Skeleton& skeleton = *b.skeleton;
        globalPose.m_X[b.parent].q = math::QuatIdentity();
        SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, c.node, b.node);

        const math::float4 old = localPose.m_X[b.node].q;
        const math::float4 childGlobal = globalPose.m_X[c.node].q;
        math::float4 muscles = AxesAnglesToMuscles(*b.axes, AxesRotationToAngles(*b.axes, old));
        muscles.x *= weight;
        // Euler joints take the limited values as angles directly.
        const math::float4 angles = b.axes->m_Type == 3 ? muscles : AxesMusclesToAngles(*b.axes, muscles);
        math::float4 rotation = AxesAnglesToRotation(*b.axes, angles);
        SkeletonAlignBoneAxis(skeleton, old, rotation, b.node);
        localPose.m_X[b.node].q = rotation;

        SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, c.node, b.node);
        globalPose.m_X[c.node].q = childGlobal;
        SkeletonPoseComputeLocalRotationChain(skeleton, globalPose, localPose, c.node, c.node);
    }

    void HumanLimbTwistTransfer(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, std::int32_t middle, std::int32_t end,
        int iterations, float threshold)
    {
        TwistContext m, e;
        if (!TwistResolve(human, localPose, globalPose, middle, m) || !TwistResolve(human, localPose, globalPose, end, e))
            return;
        if (m.parent < 0 || std::uint32_t(m.parent) >= globalPose.m_Count)
            return;
        const Skeleton& skeleton = *m.skeleton;
        globalPose.m_X[m.parent].q = math::QuatIdentity();
        SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, e.node, m.node);

        const math::float4 oldMiddle = localPose.m_X[m.node].q;
        const math::float4 goal = globalPose.m_X[e.node].q;
        const math::float4 zeroMiddle = math::QuatNormalize(math::QuatMul(m.axes->m_PreQ, math::QuatConj(m.axes->m_PostQ)));
        const math::float4 zeroEnd = math::QuatNormalize(math::QuatMul(e.axes->m_PreQ, math::QuatConj(e.axes->m_PostQ)));

        float previous = 360.0f;
        for (int k = 0; k < iterations; ++k)
        {
            const math::float4 qa = math::QuatNormalize(math::QuatMul(math::QuatMul(math::QuatConj(e.axes->m_PreQ), localPose.m_X[e.node].q), e.axes->m_PostQ));
            const float divisor = TwistDivisor(qa.w);
            const float twist = std::fabs(2.0f * std::atan(qa.x / divisor) * kTwistDegreesPerRadian);
            // Done when the twist is small enough, or when it stops shrinking.
            if (!(twist >= threshold) || (k >= 2 && twist > previous))
                break;
            if (k == 0)
            {
                localPose.m_X[m.node].q = zeroMiddle;
                localPose.m_X[e.node].q = zeroEnd;
                SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, e.node, m.node);
            }
            else
            {
                const float rx = qa.x / divisor, ry = qa.y / divisor, rz = qa.z / divisor;
                const float roll = 1.0f + rx * rx;
                const math::float4 untwisted = math::QuatNormalize(math::float4{ 0.0f, (ry - rx * rz) / roll, (rz + rx * ry) / roll, 1.0f });
                localPose.m_X[e.node].q = math::QuatNormalize(math::QuatMul(math::QuatMul(e.axes->m_PreQ, untwisted), math::QuatConj(e.axes->m_PostQ)));
                SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, e.node, e.node);
            }
            const math::float4 delta = math::QuatMul(goal, math::QuatConj(globalPose.m_X[e.node].q));
            math::float4 turned = math::QuatNormalize(math::QuatMul(delta, localPose.m_X[m.node].q));
            SkeletonAlignBoneAxis(skeleton, oldMiddle, turned, m.node);
            localPose.m_X[m.node].q = turned;
            SkeletonPoseComputeGlobalRotationChain(skeleton, localPose, globalPose, e.node, m.node);
            globalPose.m_X[e.node].q = goal;
            SkeletonPoseComputeLocalRotationChain(skeleton, globalPose, localPose, e.node, e.node);
            previous = twist;
        }
    }

    void HumanGoalEndRotation(const Human& human, const math::float4& goalRotation, std::int32_t goal, SkeletonPose& localPose,
        SkeletonPose& globalPose, SkeletonPose& scratchPose)
    {
        if (goal < 0 || goal >= kHumanGoalCount)
            return;
        const HumanGoalChain& chain = kHumanGoalChains[goal];
        TwistContext e;
        if (!TwistResolve(human, localPose, globalPose, chain.m_End, e, false) || e.parent < 0 || std::uint32_t(e.parent) >= globalPose.m_Count)
            return;
        localPose.m_X[e.node].q = math::QuatNormalize(math::QuatMul(math::QuatConj(globalPose.m_X[e.parent].q), goalRotation));
        HumanLimbTwistTransfer(human, localPose, scratchPose, chain.m_Middle, chain.m_End, 1, 0.05f);
    }

    void HumanTwistStep(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose)
    {
        const struct { std::int32_t bone, child; float weight; } steps[] = {
            { kBoneLeftLowerArm, kBoneLeftHand, human.m_ForeArmTwist },
            { kBoneLeftUpperArm, kBoneLeftLowerArm, human.m_ArmTwist },
            { kBoneRightLowerArm, kBoneRightHand, human.m_ForeArmTwist },
            { kBoneRightUpperArm, kBoneRightLowerArm, human.m_ArmTwist },
            { kBoneLeftLowerLeg, kBoneLeftFoot, human.m_LegTwist },
            { kBoneLeftUpperLeg, kBoneLeftLowerLeg, human.m_UpperLegTwist },
            { kBoneRightLowerLeg, kBoneRightFoot, human.m_LegTwist },
            { kBoneRightUpperLeg, kBoneRightLowerLeg, human.m_UpperLegTwist },
        };
        for (const auto& step : steps)
            HumanTwistBone(human, localPose, globalPose, step.bone, step.child, step.weight);
    }
} // namespace animation
} // namespace movara
