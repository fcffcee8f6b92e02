/*
 * Turns a human pose into the local transforms of a skeleton. HumanPoseToSkeletonPose scales the
 * root and goals to the human's size, places them in the world, and starts the skeleton from its
 * reference pose. Muscles of missing bones are folded into neighbours, the muscles are applied to
 * the mapped nodes, and translation offsets follow if the human has them. The hips are then
 * rewritten relative to the computed body frame, and node 0 receives the root. An optional second
 * pose supplies the goals and a second pass of muscles; workPose and globalPose serve as working
 * storage throughout.
 */
#include "Runtime/Animation/Movara/HumanRetarget.h"

#include "Runtime/Animation/Movara/SkeletonMuscle.h"

namespace movara
{
namespace animation
{
namespace
{
    // Gives -1 for a bone index out of range, an unmapped bone or a node beyond the skeleton, so
    // callers have one value to test.
    std::int32_t RetargetNode(const Human& human, const Skeleton& skeleton, std::int32_t bone)
    {
        if (bone < 0 || bone >= kHumanBoneCount)
            return -1;
        const std::int32_t node = human.m_HumanBoneIndex[bone];
        return node >= 0 && std::uint32_t(node) < skeleton.m_Count ? node : -1;
    }

    bool RetargetMissing(const Human& human, std::int32_t bone) { return human.m_HumanBoneIndex[bone] < 0; }

    // Only adds the share; the caller clears the source muscle afterwards. That clearing also
    // means that folding the same pose again adds nothing.
    void RetargetFold(float* dof, int from, int to, float share)
    {
        dof[to] += share * dof[from];
    }

    // The node must already be valid, for instance from RetargetNode, as only the axes index is
    // checked here.
    const Axes* RetargetAxes(const Skeleton& skeleton, std::int32_t node)
    {
        const std::int32_t axes = skeleton.m_Node[node].m_AxesId;
        return axes >= 0 && std::uint32_t(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray[axes] : nullptr;
    }

    // Folding comes first, since a missing bone has no node through which its muscles could act.
    // It changes workPose, which therefore has to be a copy. The reference pose is dereferenced
    // without a test; HumanPoseToSkeletonPose has checked it by then.
    void RetargetMusclesAndOffsets(const Human& human, HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose)
    {
        HumanFoldMissingBoneMuscles(human, workPose);
        HumanMusclesToSkeletonPose(human, workPose, localPose);
        if (human.m_HasTDoF)
            HumanApplyTranslationOffsets(human, workPose, *human.m_SkeletonPose.Get(), localPose, globalPose);
    }
} // namespace

    void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose)
    {
        float* dof = pose.m_DoFArray;
        if (RetargetMissing(human, kBoneNeck))
        {
            for (int k = 0; k < 3; ++k)
            {
                RetargetFold(dof, 9 + k, 12 + k, 1.0f);
                dof[9 + k] = 0.0f;
            }
        }
        // Has to come before the chest, so that with both bones missing the values pass down in
        // turn. With 0.4 in muscle 6, 0.2 in muscle 3 and 0.1 in muscle 0, muscle 3 becomes 0.4
        // and muscle 0 then ends at 0.5. In the other order the share would be left on the missing
        // chest.
        if (RetargetMissing(human, kBoneUpperChest))
        {
            for (int k = 0; k < 3; ++k)
            {
                RetargetFold(dof, 6 + k, 3 + k, 0.5f);
                dof[6 + k] = 0.0f;
            }
        }
        if (RetargetMissing(human, kBoneChest))
        {
            for (int k = 0; k < 3; ++k)
            {
                RetargetFold(dof, 3 + k, k, 1.0f);
                dof[3 + k] = 0.0f;
            }
        }
        // Only part of each shoulder muscle moves on: a value of 1 in muscle 37 adds 0.15 to
        // muscle 39. The right side uses the same shares nine muscles higher, which keeps the two
        // sides symmetric.
        if (RetargetMissing(human, kBoneLeftShoulder))
        {
            RetargetFold(dof, 37, 39, 0.15f);
            RetargetFold(dof, 38, 40, 0.28125f);
            dof[37] = dof[38] = 0.0f;
        }
        if (RetargetMissing(human, kBoneRightShoulder))
        {
            RetargetFold(dof, 46, 48, 0.15f);
            RetargetFold(dof, 47, 49, 0.28125f);
            dof[46] = dof[47] = 0.0f;
        }
    }

    void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        if (skeleton == nullptr)
            return;
        for (std::int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        {
            const std::int32_t node = RetargetNode(human, *skeleton, bone);
            if (node == -1)
                continue;
            float values[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                const std::int32_t muscle = HumanBoneMuscle(bone, axis);
                // An axis without a muscle passes 0, so each mapped bone from 1 up is set in full
                // on each call.
                values[axis] = muscle != -1 ? pose.m_DoFArray[muscle] : 0.0f;
            }
            SkeletonSetNodeMuscles(*skeleton, localPose, math::float4{ values[0], values[1], values[2], 0.0f }, node);
        }
        if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
            HandPoseToSkeletonPose(*human.m_LeftHand.Get(), *skeleton, pose.m_LeftHandPose, localPose);
        if (human.m_HasRightHand && !human.m_RightHand.IsNull())
            HandPoseToSkeletonPose(*human.m_RightHand.Get(), *skeleton, pose.m_RightHandPose, localPose);
    }

    void HumanApplyTranslationOffsets(const Human& human, const HumanPose& pose, const SkeletonPose& referencePose, SkeletonPose& localPose,
        SkeletonPose& globalPose)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        if (skeleton == nullptr)
            return;
        for (std::int32_t i = 0; i < kHumanTDoFCount; ++i)
        {
            const std::int32_t bone = HumanTDoFBone(i);
            const std::int32_t a = RetargetNode(human, *skeleton, bone);
            const std::int32_t b = RetargetNode(human, *skeleton, HumanBoneParent(bone));
            if (a == -1 || b == -1 || std::uint32_t(a) >= referencePose.m_Count || std::uint32_t(a) >= localPose.m_Count
                || std::uint32_t(a) >= globalPose.m_Count || std::uint32_t(b) >= globalPose.m_Count)
                continue;
            // The chain below b is evaluated relative to b's parent.
            const std::int32_t parent = skeleton->m_Node[b].m_ParentId;
            // With identity here, the transforms computed below are relative to this parent, and
            // the rest of the chain up to the root is not needed. It overwrites a real entry of
            // globalPose, so the global pose has to be computed afresh afterwards.
            if (parent >= 0 && std::uint32_t(parent) < globalPose.m_Count)
                globalPose.m_X[parent] = math::IdentityXform();
            // Starting again from the reference translation keeps offsets from piling up when a
            // second pass runs on the same localPose.
            localPose.m_X[a].t = referencePose.m_X[a].t;
            SkeletonPoseComputeGlobalChain(*skeleton, localPose, globalPose, a, b);
            const Axes* axes = RetargetAxes(*skeleton, b);
            // The offset is given in the axis frame of the parent bone b; without axes the node's
            // own rotation is used.
            const math::float4 frame = math::QuatNormalize(math::QuatMul(globalPose.m_X[b].q, axes != nullptr ? axes->m_PostQ : math::QuatIdentity()));
            // Offsets are stored for a human of scale 1: 0.1 at a scale of 0.9 moves the bone by
            // 0.09.
            const math::float3 offset = pose.m_TDoFArray[i] * human.m_Scale;
            globalPose.m_X[a].t = globalPose.m_X[a].t + math::QuatMulVec(frame, globalPose.m_X[b].s * offset);
            globalPose.m_X[a].t.w = 0.0f;
            SkeletonPoseComputeLocalChain(*skeleton, globalPose, localPose, a, a);
        }
    }

    // Returns false before writing anything if the skeleton, reference pose or hips are missing or
    // a pose is too small. On success globalPose does not match localPose, whose hips and node 0
    // are written after the last full global computation, so it must be computed again before
    // HumanSolveIK.
    bool HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* limbPose, const math::xform& avatarX,
        HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        const SkeletonPose* reference = human.m_SkeletonPose.Get();
        if (skeleton == nullptr || reference == nullptr || skeleton->m_Count == 0 || localPose.m_Count < skeleton->m_Count || globalPose.m_Count < skeleton->m_Count)
            return false;
        const std::int32_t hips = RetargetNode(human, *skeleton, kBoneHips);
        if (hips == -1)
            return false;

        HumanPoseCopy(workPose, pose, false);
        // Scaled before the avatar transform is applied, so that the avatar's own position is not
        // scaled. A root height of 1 at scale 0.9, under an unrotated, unscaled avatar at height
        // 2, ends at 2.9.
        workPose.m_RootX.t = workPose.m_RootX.t * human.m_Scale;
        workPose.m_RootX = math::XformMul(avatarX, workPose.m_RootX);

        const HumanPose& goals = limbPose != nullptr ? *limbPose : pose;
        for (std::int32_t g = 0; g < kHumanGoalCount; ++g)
        {
            math::xform goal = goals.m_GoalArray[g].m_X;
            goal.t = goal.t * human.m_Scale;
            goal = math::XformMul(avatarX, goal);
            if (g == kHumanGoalLeftFoot || g == kHumanGoalRightFoot)
            {
                // The goal is at the sole: step back by the foot's length along its x axis.
                const std::int32_t foot = RetargetNode(human, *skeleton, kHumanGoalChains[g].m_End);
                const Axes* axes = foot != -1 ? RetargetAxes(*skeleton, foot) : nullptr;
                if (axes != nullptr)
                {
                    goal.t = goal.t + math::QuatMulVec(goal.q, goal.s * math::MakeFloat3(-axes->m_Length, 0.0f, 0.0f));
                    goal.t.w = 0.0f;
                }
            }
            // Only the transform is replaced; the goal's weights and hints remain those copied
            // from pose, even when limbPose supplies the goals.
            workPose.m_GoalArray[g].m_X = goal;
        }

        // Nodes that no muscle drives keep their reference transform.
        CopySkeletonPose(*reference, localPose);
        RetargetMusclesAndOffsets(human, workPose, localPose, globalPose);
        // Needed even after the offsets have used globalPose, because they leave parent-relative
        // values in it.
        SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);

        const math::xform body = HumanComputeRootX(human, globalPose);
        const math::float4 inverse = math::QuatConj(body.q);
        const math::xform& hipsGlobal = globalPose.m_X[hips];
        // The hips relative to the body frame, so that for hips directly under an unscaled node 0,
        // setting that node to the root puts the body frame there. With an unrotated body at
        // height 1 and hips at 0.95, the local height is -0.05.
        math::xform hipsLocal;
        hipsLocal.t = math::QuatMulVec(inverse, hipsGlobal.t - body.t);
        hipsLocal.t.w = 0.0f;
        hipsLocal.q = math::QuatMul(inverse, hipsGlobal.q);
        hipsLocal.s = hipsGlobal.s;
        localPose.m_X[hips] = hipsLocal;

        if (limbPose != nullptr)
        {
            // Muscles only, so the root and goals placed above stay in workPose. The hips
            // transform was worked out from the muscles of pose and is not worked out again for
            // these.
            HumanPoseCopy(workPose, *limbPose, true);
            RetargetMusclesAndOffsets(human, workPose, localPose, globalPose);
        }
        localPose.m_X[0] = workPose.m_RootX;
        return true;
    }
} // namespace animation
} // namespace movara
