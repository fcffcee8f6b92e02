#pragma once

// The avatar steps that turn an evaluated AvatarOutput into transforms: values to and from
// skeleton poses (generic avatars), the root-motion bone re-expressed against a reference, the
// avatar transform integrated from the root motion with an optional foot pivot, the human pose
// retargeted, the feet stabilised and spaced, the IK pass, and the human skeleton pose carried
// into the avatar skeleton pose. Steps for human avatars do nothing for an avatar without a
// human skeleton with nodes.

#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // For nodes firstNode .. nodeCount - 1 not skipped (skip entry other than -1): each part from
    // its bound value, or the default pose's when unbound (-1 or outside the values).
    void ValuesToSkeletonPose(std::uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueArray& values, const ValueTransformIndex* bindings,
        SkeletonPose& pose, const std::int32_t* skip, std::uint32_t firstNode);
    // Each node's t, q and s into its bound values.
    void SkeletonPoseToValues(const SkeletonPose& pose, const ValueTransformIndex* bindings, ValueArray& values);
    // Rewrites the root-motion bone's values relative to the reference transform.
    void RootMotionBoneToValues(const AvatarConstant& avatar, const ValueTransformIndex* bindings, const math::xform& reference, ValueArray& values,
        SkeletonPose& localPose, SkeletonPose& globalPose);

    void UpdateAvatarX(const AvatarConstant& avatar, const AvatarInput& input, const AvatarOutput& output, AvatarMemory& avatarMemory);
    void EvaluateFeetPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarMemory& avatarMemory, AvatarWorkspace& workspace, AvatarOutput& output);
    // The foot goal (0 left, 1 right) of the work pose: full weights, optionally held back to the
    // avatar's and the foot's own speed, then moved apart by the feet spacing.
    void StabilizeFootGoal(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        const AvatarWorkspace& workspace, std::int32_t foot);
    void RetargetHumanPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace, bool singlePose);
    void EvaluateHumanIK(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace, bool goalHints);
    void HumanToAvatarSkeletonPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& avatarMemory,
        AvatarWorkspace& workspace);
} // namespace animation
} // namespace movara
