/*
 * Turns the values, motion and human pose of an evaluated step into transforms. A generic avatar
 * passes through ValuesToSkeletonPose and SkeletonPoseToValues. A human avatar passes through
 * RetargetHumanPose, EvaluateHumanIK and HumanToAvatarSkeletonPose in that order, the later two
 * going on from the local body pose in the workspace. AvatarMemory carries the avatar transform,
 * the feet and the pivot from step to step. EvaluateFeetPivot has to run before UpdateAvatarX,
 * which integrates the velocity it corrects, and before the foot goals, which read the workspace
 * transform it writes.
 */
#include "Runtime/Animation/Movara/AvatarEvaluation.h"

#include "Runtime/Animation/Movara/HumanIK.h"
#include "Runtime/Animation/Movara/HumanRetarget.h"
#include "Runtime/Animation/Movara/HumanTwist.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    const float kEvalPi = 3.1415927f;
    const float kEvalTwoPi = 6.2831855f;

    // The human whose skeleton has nodes, else null.
    const Human* EvalHuman(const AvatarConstant& avatar)
    {
        const Human* human = avatar.m_Human.Get();
        // A non-null result also promises a skeleton, which is why callers dereference m_Skeleton
        // without testing it again.
        if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
            return nullptr;
        return human;
    }

    bool EvalHas(std::int32_t index, std::uint32_t count) { return index >= 0 && std::uint32_t(index) < count; }

    float EvalLength(const math::float3& v)
    {
        const float squared = Dot(v, v);
        // The reciprocal root of zero has no finite value, so a zero vector returns early;
        // otherwise a squared length of 25 gives 25 * 0.2 = 5.
        return squared > 0.0f ? squared * math::Rsqrt(squared) : 0.0f;
    }

    // Twice the arctangent of the tangent vector: a rotation as axis times angle.
    math::float3 EvalRotationVector(const math::float4& q)
    {
        // Dividing by w makes q and -q give the same angles, and the floor keeps the division
        // finite at a half turn. A quarter turn about y has y and w near 0.7071, so y becomes 2 *
        // atan(1), about 1.5708.
        const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        return math::MakeFloat3(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w));
    }

    float EvalHalfTangent(float angle)
    {
        // Folds the magnitude into one turn around zero, then puts the sign back. For 4.7124 the
        // sum 7.8540 leaves 1.5708 after the fmod and -1.5708 after the subtraction: the same
        // rotation the other way round.
        float wrapped = std::fmod(std::fabs(angle) + kEvalPi, kEvalTwoPi) - kEvalPi;
        wrapped = angle < 0.0f ? -wrapped : wrapped;
        // Stops just short of a quarter turn, where the cosine would reach zero and the tangent
        // would be unbounded.
        const float half = std::min(std::max(0.5f * wrapped, -1.5707954f), 1.5707954f);
        float sine, cosine;
        MovaraSinCos(half, sine, cosine);
        return sine / cosine;
    }

    void EvalClearGoalWeights(HumanPose& pose)
    {
        // Zero weights make the goals and the look-at inactive for EvaluateHumanIK; the goal
        // transforms and hints stay as they are.
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        pose.m_LookAtWeight = math::float4{ 0.0f, 0.0f, 0.0f, 0.0f };
    }

    bool EvalHumanReady(const AvatarConstant& avatar, const AvatarOutput& output, const AvatarWorkspace& workspace)
    {
        // The human steps dereference these buffers without further tests. CreateAvatarWorkspace
        // makes the body poses just when the avatar has both a human skeleton with nodes and an
        // avatar skeleton.
        return EvalHuman(avatar) != nullptr && output.m_HumanPoseOutput != nullptr && output.m_HumanPoseLimbOutput != nullptr && output.m_HumanPoseWorkOutput != nullptr
            && workspace.m_BodySkeletonPoseLocal != nullptr && workspace.m_BodySkeletonPoseGlobal != nullptr && workspace.m_BodySkeletonPoseScratch != nullptr;
    }
} // namespace

    void ValuesToSkeletonPose(std::uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueArray& values, const ValueTransformIndex* bindings,
        SkeletonPose& pose, const std::int32_t* skip, std::uint32_t firstNode)
    {
        // The smallest count bounds the loop, so poses of unequal size are not indexed past their
        // end. bindings, and skip when given, must cover that many nodes.
        const std::uint32_t count = std::min(nodeCount, std::min(pose.m_Count, defaultPose.m_Count));
        for (std::uint32_t k = firstNode; k < count; ++k)
        {
            if (skip != nullptr && skip[k] != -1)
                continue;
            const ValueTransformIndex& index = bindings[k];
            const math::xform& fallback = defaultPose.m_X[k];
            math::xform& x = pose.m_X[k];
            // Each part falls back on its own: with a bound position and a rotation index of -1, t
            // comes from the values and q from the default pose.
            x.t = EvalHas(index.position, values.m_PositionCount) ? values.m_PositionValues[index.position] : fallback.t;
            x.q = EvalHas(index.rotation, values.m_QuaternionCount) ? values.m_QuaternionValues[index.rotation] : fallback.q;
            x.s = EvalHas(index.scale, values.m_ScaleCount) ? values.m_ScaleValues[index.scale] : fallback.s;
        }
    }

    void SkeletonPoseToValues(const SkeletonPose& pose, const ValueTransformIndex* bindings, ValueArray& values)
    {
        // bindings needs an entry for each pose node. Where two nodes share a value, the later
        // node wins.
        for (std::uint32_t i = 0; i < pose.m_Count; ++i)
        {
            const ValueTransformIndex& index = bindings[i];
            if (EvalHas(index.position, values.m_PositionCount))
                values.m_PositionValues[index.position] = pose.m_X[i].t;
            if (EvalHas(index.rotation, values.m_QuaternionCount))
                values.m_QuaternionValues[index.rotation] = pose.m_X[i].q;
            if (EvalHas(index.scale, values.m_ScaleCount))
                values.m_ScaleValues[index.scale] = pose.m_X[i].s;
        }
    }

    // Keeps the root-motion bone where the values put it but changes what its local transform is
    // measured from. Node 0 of the root-motion skeleton stands for the reference and the last
    // node, g, for the bone. localPose and globalPose are scratch and need at least as many nodes
    // as that skeleton.
    void RootMotionBoneToValues(const AvatarConstant& avatar, const ValueTransformIndex* bindings, const math::xform& reference, ValueArray& values,
        SkeletonPose& localPose, SkeletonPose& globalPose)
    {
        const Skeleton* rootSkeleton = avatar.m_RootMotionSkeleton.Get();
        const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
        const SkeletonPose* bindPose = avatar.m_AvatarSkeletonPose.Get();
        const SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
        if (rootSkeleton == nullptr || avatarSkeleton == nullptr || bindPose == nullptr || rootSkeleton->m_Count < 2
            || avatar.m_RootMotionSkeletonIndexArray.IsNull() || avatar.m_RootMotionSkeletonIndexCount < rootSkeleton->m_Count
            || localPose.m_Count < rootSkeleton->m_Count || globalPose.m_Count < rootSkeleton->m_Count)
            return;
        const std::int32_t* index = avatar.m_RootMotionSkeletonIndexArray.Get();
        const std::int32_t g = std::int32_t(rootSkeleton->m_Count) - 1;
        // The mapped nodes are checked before the first write, so one bad index leaves the values
        // untouched. Entry 0 is not looked up, since the reference takes that node.
        for (std::int32_t k = 1; k <= g; ++k)
            if (!EvalHas(index[k], avatarSkeleton->m_Count) || !EvalHas(index[k], bindPose->m_Count))
                return;

        for (std::int32_t k = 1; k <= g; ++k)
        {
            const ValueTransformIndex& bound = bindings[index[k]];
            // An unbound part takes the bind pose here, unlike the default pose that
            // ValuesToSkeletonPose falls back to.
            const math::xform& fallback = bindPose->m_X[index[k]];
            math::xform& x = localPose.m_X[k];
            x.t = EvalHas(bound.position, values.m_PositionCount) ? values.m_PositionValues[bound.position] : fallback.t;
            x.q = EvalHas(bound.rotation, values.m_QuaternionCount) ? values.m_QuaternionValues[bound.rotation] : fallback.q;
            x.s = EvalHas(bound.scale, values.m_ScaleCount) ? values.m_ScaleValues[bound.scale] : fallback.s;
        }
        // Fixes the bone's global transform from the animated chain before its parents change.
        // Node 0 has not been written yet, so it enters as the caller or an earlier call left it.
        SkeletonPoseComputeGlobal(*rootSkeleton, localPose, globalPose);
        localPose.m_X[0] = reference;
        // Nodes between the reference and the bone take their default transforms; without a
        // default pose they keep those read above.
        for (std::int32_t k = 1; k < g; ++k)
            if (defaultPose != nullptr && EvalHas(index[k], defaultPose->m_Count))
                localPose.m_X[k] = defaultPose->m_X[index[k]];
        // The chain starts at g - 1, so globalPose.m_X[g] still holds the animated transform. With
        // a bone index of 0 or below, the globals of the first pass stay in use.
        if (avatar.m_RootMotionBoneIndex > 0)
            SkeletonPoseComputeGlobalChain(*rootSkeleton, localPose, globalPose, g - 1, 0);
        const std::int32_t parent = rootSkeleton->m_Node[g].m_ParentId;
        // The new local is the kept global seen from the parent: without rotation or scale, a
        // parent at x = 1 and a bone at x = 3 give a local x of 2.
        if (EvalHas(parent, globalPose.m_Count))
            localPose.m_X[g] = math::XformInvMul(globalPose.m_X[parent], globalPose.m_X[g]);
        localPose.m_X[0] = math::IdentityXform();
        // The nodes in between are written back too, so the values describe the same chain the
        // bone was measured against.
        for (std::int32_t k = 1; k <= g; ++k)
        {
            const ValueTransformIndex& bound = bindings[index[k]];
            if (EvalHas(bound.position, values.m_PositionCount))
                values.m_PositionValues[bound.position] = localPose.m_X[k].t;
            if (EvalHas(bound.rotation, values.m_QuaternionCount))
                values.m_QuaternionValues[bound.rotation] = localPose.m_X[k].q;
            if (EvalHas(bound.scale, values.m_ScaleCount))
                values.m_ScaleValues[bound.scale] = localPose.m_X[k].s;
        }
    }

    void UpdateAvatarX(const AvatarConstant& avatar, const AvatarInput&, const AvatarOutput& output, AvatarMemory& avatarMemory)
    {
        // Without a motion output, as BindAvatarOutput leaves it when motion is not needed, the
        // avatar stays where it is.
        if (output.m_MotionOutput == nullptr)
            return;
        math::xform delta = MotionVelocityToDeltaX(*output.m_MotionOutput);
        // Human motion is held relative to the human's scale: a delta of 2 with m_Scale 0.5
        // becomes 1 before the avatar's own scale applies.
        if (const Human* human = EvalHuman(avatar))
            delta.t = delta.t * human->m_Scale;
        math::xform& x = avatarMemory.m_AvatarX;
        // The translation comes before the rotation because the delta is expressed in the
        // orientation at the start of the step; turning first would swing the path.
        x.t = x.t + math::QuatMulVec(x.q, x.s * delta.t);
        x.t.w = 0.0f;
        x.q = math::QuatMul(x.q, delta.q);
        x.s = x.s * delta.s;
    }

    // Compares the pivot kept from the last step with where the feet's own motion now places that
    // point, and adds the weighted horizontal difference to the root motion so the pivot tends to
    // stay put. The velocity is corrected in the motion output; avatarMemory.m_AvatarX is only
    // read.
    void EvaluateFeetPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& avatarMemory, AvatarWorkspace& workspace, AvatarOutput& output)
    {
        const Human* human = EvalHuman(avatar);
        if (human == nullptr || output.m_MotionOutput == nullptr)
            return;
        MotionOutput& motion = *output.m_MotionOutput;
        math::xform delta = MotionVelocityToDeltaX(motion);
        const float dt = motion.m_DeltaTime;
        const float left = dt != 0.0f ? EvalLength(motion.m_LeftGoalDeltaX.t) / dt : 0.0f;
        const float right = dt != 0.0f ? EvalLength(motion.m_RightGoalDeltaX.t) / dt : 0.0f;

        // A first evaluation has no earlier pivot to compare with, so the motion passes through
        // uncorrected.
        if (!avatarMemory.m_FirstEval)
        {
            // Where each foot was at the previous step, in this step's motion frame.
            const auto previous = [&delta](const math::xform& goal, const math::xform& change) {
                const math::xform at = math::XformMul(delta, goal);
                // The translation of the inverse of the foot's change: undoing a turn q and a move
                // t is a move by -t turned by the conjugate of q.
                math::float3 back = math::QuatMulVec(math::QuatConj(change.q), math::MakeFloat3(-change.t.x, -change.t.y, -change.t.z));
                if (std::fabs(at.s.x) < 1e-9f)
                    back.x = 0.0f;
                if (std::fabs(at.s.y) < 1e-9f)
                    back.y = 0.0f;
                if (std::fabs(at.s.z) < 1e-9f)
                    back.z = 0.0f;
                return at.t + math::QuatMulVec(at.q, back);
            };
            const math::float3 pl = previous(motion.m_LeftGoalX, motion.m_LeftGoalDeltaX);
            const math::float3 pr = previous(motion.m_RightGoalX, motion.m_RightGoalDeltaX);
            // Uses the weight stored with the old pivot, so both sides of the difference describe
            // the same point between the feet.
            const math::float3 pivot = pl + (pr - pl) * avatarMemory.m_PivotWeight;
            const math::float3 correction = math::MakeFloat3(avatarMemory.m_Pivot.x, avatarMemory.m_Pivot.y, avatarMemory.m_Pivot.z) - pivot;
            // Either factor at 0 leaves the translation as it was. The y part is dropped below, so
            // a height difference between the pivots adds nothing.
            const float w = input.m_FeetPivotWeight * motion.m_MotionXZWeight;
            delta.t = delta.t + math::QuatMulVec(delta.q, delta.s * math::MakeFloat3(w * correction.x, 0.0f, w * correction.z));
            delta.t.w = 0.0f;
            MotionVelocitySetLinear(motion, math::float4{ delta.t.x, delta.t.y, delta.t.z, 0.0f });
        }

        // Runs from 0 at the left foot to 1 at the right and leans to the slower one: speeds of
        // 0.2 left and 0.6 right give 0.25. Two still feet, or no time passed, give the midpoint.
        const float u = left + right <= 0.0f ? 0.5f : std::min(std::max(left / (left + right), 0.0f), 1.0f);
        // The motion weight pulls the share back to the midpoint: 0.25 at a weight of 0.5 becomes
        // 0.375.
        avatarMemory.m_PivotWeight = 0.5f + (u - 0.5f) * motion.m_MotionXZWeight;
        const math::float3 pivot = motion.m_LeftGoalX.t + (motion.m_RightGoalX.t - motion.m_LeftGoalX.t) * avatarMemory.m_PivotWeight;
        avatarMemory.m_Pivot = math::float4{ pivot.x, pivot.y, pivot.z, 0.0f };

        const math::xform& x = avatarMemory.m_AvatarX;
        // The same integration as in UpdateAvatarX but written to the workspace, so
        // StabilizeFootGoal can measure the step as the difference between the two transforms.
        workspace.m_AvatarX.t = x.t + math::QuatMulVec(x.q, x.s * (delta.t * human->m_Scale));
        workspace.m_AvatarX.t.w = 0.0f;
        workspace.m_AvatarX.q = math::QuatMul(x.q, delta.q);
        workspace.m_AvatarX.s = x.s * delta.s;
    }

    void StabilizeFootGoal(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        const AvatarWorkspace& workspace, std::int32_t foot)
    {
        const Human* human = EvalHuman(avatar);
        if (human == nullptr || output.m_HumanPoseWorkOutput == nullptr || (foot != 0 && foot != 1))
            return;
        HumanGoal& goal = output.m_HumanPoseWorkOutput->m_GoalArray[foot];
        // A reference, so the writes below update the remembered foot as well as the goal.
        math::xform& kept = foot == 0 ? avatarMemory.m_LeftFootX : avatarMemory.m_RightFootX;
        const math::xform& avatarX = avatarMemory.m_AvatarX;
        goal.m_WeightT = goal.m_WeightR = 1.0f;

        const float dt = input.m_DeltaTime;
        // No time passed: no speed to hold the foot to; the pose's goal stands.
        if (input.m_StabilizeFeet != 0 && !avatarMemory.m_FirstEval && dt > 0.0f && output.m_MotionOutput != nullptr)
        {
            const MotionOutput& motion = *output.m_MotionOutput;
            const math::float4 inverse = math::QuatConj(avatarX.q);
            const float moving = EvalLength(math::QuatMulVec(inverse, workspace.m_AvatarX.t - avatarX.t)) / dt;
            const float turning = EvalLength(EvalRotationVector(math::QuatMul(inverse, workspace.m_AvatarX.q))) / dt;

            math::float3 e = math::QuatMulVec(math::QuatConj(kept.q), goal.m_X.t - kept.t);
            const float distance = EvalLength(e);
            if (distance > 0.0f)
            {
                // The foot may move as fast as the avatar plus its own animated speed. Up to 0.1
                // it is held still; above 1 the allowance doubles, so it can catch up with the
                // goal.
                float s = moving + (foot == 0 ? motion.m_LeftGoalSpeed : motion.m_RightGoalSpeed);
                s = s <= 0.1f ? 0.0f : s;
                s = s > 1.0f ? 2.0f * s : s;
                s = std::min(s, distance / dt);
                // With dt 0.02 and a distance of 0.04 the goal asks for a speed of 2. An allowance
                // of 0.5 moves the foot a quarter of the way, while 1.5 doubles to 3, is capped at
                // 2 and reaches the goal.
                e = e * (s / (distance / dt));
            }
            const math::float4 change = math::QuatMul(math::QuatConj(kept.q), goal.m_X.q);
            math::float3 r = EvalRotationVector(change);
            const float angle = EvalLength(r);
            math::float4 rotation = change;
            if (angle > 0.0f)
            {
                // The same scheme for turning, in radians per second. An allowance of 0.1 falls to
                // 0, r vanishes and rotation becomes the identity, so the foot keeps its
                // orientation.
                float s = turning + (foot == 0 ? motion.m_LeftGoalAngularSpeed : motion.m_RightGoalAngularSpeed);
                s = s <= 0.17453292f ? 0.0f : s;
                s = s > 1.7453293f ? 2.0f * s : s;
                s = std::min(s, angle / dt);
                r = r * (s / (angle / dt));
                rotation = math::QuatNormalize(math::float4{ EvalHalfTangent(r.x), EvalHalfTangent(r.y), EvalHalfTangent(r.z), 1.0f });
            }
            // Moves before turning, since e was measured in the old orientation.
            kept.t = kept.t + math::QuatMulVec(kept.q, kept.s * e);
            kept.t.w = 0.0f;
            kept.q = math::QuatMul(kept.q, rotation);
            goal.m_X = kept;
        }

        // Applies with or without stabilisation, along the foot's z axis: for an unrotated foot,
        // m_Scale 1 and m_FeetSpacing 0.1 give -0.1 for the left and 0.1 for the right. Dropping y
        // keeps the spacing level.
        math::float3 spacing = math::QuatMulVec(goal.m_X.q, math::MakeFloat3(0.0f, 0.0f, (foot == 0 ? -1.0f : 1.0f) * human->m_Scale * human->m_FeetSpacing));
        spacing.y = 0.0f;
        goal.m_X.t = goal.m_X.t + avatarX.s * spacing;
        goal.m_X.t.w = 0.0f;
    }

    void RetargetHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace, bool singlePose)
    {
        if (!EvalHumanReady(avatar, output, workspace))
            return;
        const Human& human = *EvalHuman(avatar);
        const HumanPose* limb = output.m_HumanPoseLimbOutput;
        // With singlePose the retarget gets a null limb pose, which leaves m_HumanPoseOutput as
        // its one input pose.
        if (singlePose)
        {
            HumanPoseCopy(*output.m_HumanPoseOutput, *output.m_HumanPoseLimbOutput, false);
            limb = nullptr;
        }
        const math::xform avatarX = avatarMemory.m_AvatarX;
        if (!HumanPoseToSkeletonPose(human, *output.m_HumanPoseOutput, limb, avatarX, *output.m_HumanPoseWorkOutput,
                *workspace.m_BodySkeletonPoseLocal, *workspace.m_BodySkeletonPoseGlobal))
            return;
        // Goal weights that came with the pose are dropped, so EvaluateHumanIK solves just for the
        // feet set below or for weights a caller sets in between.
        EvalClearGoalWeights(*output.m_HumanPoseWorkOutput);
        if (input.m_IKOnFeet != 0)
        {
            StabilizeFootGoal(avatar, input, output, avatarMemory, workspace, 0);
            StabilizeFootGoal(avatar, input, output, avatarMemory, workspace, 1);
        }
    }

    void EvaluateHumanIK(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace, bool goalHints)
    {
        if (!EvalHumanReady(avatar, output, workspace))
            return;
        const Human& human = *EvalHuman(avatar);
        HumanPose& work = *output.m_HumanPoseWorkOutput;
        const math::float4& look = work.m_LookAtWeight;
        bool active = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
        for (const HumanGoal& goal : work.m_GoalArray)
            active = active || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;

        SkeletonPose& local = *workspace.m_BodySkeletonPoseLocal;
        SkeletonPose& global = *workspace.m_BodySkeletonPoseGlobal;
        // Set even when nothing is solved, because HumanToAvatarSkeletonPose goes on from this
        // local pose.
        local.m_X[0] = work.m_RootX;
        if (active || goalHints)
        {
            SkeletonPoseComputeGlobal(*human.m_Skeleton.Get(), local, global);
            if (goalHints)
            {
                // Hints are taken from the pose before the solve, which receives them through
                // work.
                for (std::int32_t g = 0; g < kHumanGoalCount; ++g)
                {
                    const math::float4 hint = HumanComputeGoalHint(human, global, g);
                    work.m_GoalArray[g].m_HintT = math::MakeFloat3(hint.x, hint.y, hint.z);
                }
            }
            if (active)
                HumanSolveIK(human, work, local, global, *workspace.m_BodySkeletonPoseScratch);
        }
        // Saved with or without a solve, as StabilizeFootGoal starts the next step from these
        // transforms. The weights are then cleared, so a second call does not solve the same goals
        // again.
        avatarMemory.m_LeftFootX = work.m_GoalArray[kHumanGoalLeftFoot].m_X;
        avatarMemory.m_RightFootX = work.m_GoalArray[kHumanGoalRightFoot].m_X;
        EvalClearGoalWeights(work);
    }

    void HumanToAvatarSkeletonPose(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace)
    {
        if (!EvalHumanReady(avatar, output, workspace) || output.m_SkeletonPoseOutput == nullptr)
            return;
        const Human& human = *EvalHuman(avatar);
        const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
        const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
        const SkeletonPose* bindPose = avatar.m_AvatarSkeletonPose.Get();
        SkeletonPose& pose = *output.m_SkeletonPoseOutput;
        SkeletonPose& humanPose = *workspace.m_BodySkeletonPoseGlobal;
        if (avatarSkeleton == nullptr || bindPose == nullptr || avatar.m_HumanSkeletonIndexArray.IsNull() || avatar.m_HumanSkeletonIndexCount < humanSkeleton.m_Count
            || humanSkeleton.m_Count < 2 || pose.m_Count == 0)
            return;
        const std::int32_t d = avatar.m_HumanSkeletonIndexArray[0];
        if (!EvalHas(d, avatarSkeleton->m_Count) || !EvalHas(d, pose.m_Count))
            return;

        // The twist works on a copy, so m_BodySkeletonPoseLocal keeps the solved pose.
        CopySkeletonPose(*workspace.m_BodySkeletonPoseLocal, humanPose);
        HumanTwistStep(human, humanPose, *workspace.m_BodySkeletonPoseScratch);
        // Starting from the bind pose gives avatar nodes without a human counterpart a defined
        // transform.
        CopySkeletonPose(*bindPose, pose);
        pose.m_X[0] = avatarMemory.m_AvatarX;
        // The human root's placement expressed in the avatar skeleton, through the node the
        // human root maps to.
        SkeletonPoseComputeGlobalChain(humanSkeleton, humanPose, humanPose, 1, 1);
        SkeletonPoseComputeGlobalChain(*avatarSkeleton, pose, pose, d, 0);
        // pose.m_X[d] is global only between the two avatar chain calls, so it has to be read
        // before the locals are restored.
        humanPose.m_X[0] = pose.m_X[d];
        SkeletonPoseComputeLocalChain(*avatarSkeleton, pose, pose, d, 0);
        // Node 1 was made global under the old root; making it local under the new one keeps its
        // place while its parent changes.
        SkeletonPoseComputeLocalChain(humanSkeleton, humanPose, humanPose, 1, 1);
        pose.m_X[d] = humanPose.m_X[0];
        CopySkeletonPoseByIndex(humanPose, pose, humanSkeleton.m_Count, avatar.m_HumanSkeletonIndexArray.Get());
    }
} // namespace animation
} // namespace movara
