#pragma once

// The humanoid IK pass run after retargeting: the torso, neck, head and eyes turn towards the
// look-at target (clamped to a cone about the current look direction), each arm and leg reaches
// for its goal position (stretching a little, with an optional hint for the knee or elbow), and
// each hand and foot turns to its goal rotation. Stages whose weights are 0 are skipped; local
// and global poses stay consistent; nothing is allocated.

#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"

namespace movara
{
namespace animation
{
    // The world rotation that turns a bone so that the point it looks at (from origin along the
    // frame's axis, at the target's distance) moves onto the target; weight.x scales the turn.
    math::float4 HumanLookAtDelta(const math::xform& bone, const math::float4& origin, const math::float4& frame, const math::float4& axis,
        const math::float4& target, const math::float4& weight);
    // The look-at target moved into the cone the clamp weight allows about the head's current
    // look direction (clamp weight 0: the target itself; 1: the current look line).
    math::float4 HumanClampLookAtTarget(const Human& human, const SkeletonPose& globalPose, const math::float4& target, float clampWeight);
    // The pass; globalPose must hold the global transforms of localPose on entry.
    void HumanSolveIK(const Human& human, const HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose);
} // namespace animation
} // namespace movara
