#pragma once

// Joint-space kernels on one skeleton node or one three-node limb (top, middle, end): the
// conversions between a joint's local rotation, its angles in the joint frame of its Axes and
// its limited muscle values; re-aligning a bone axis after a rotation change; and the limb IK
// steps (stretch, two-bone solve, hint solve). Also the hand pose to finger bones conversion.
//
// Nodes outside the skeleton or a pose are left alone; a node whose axes index is -1 or outside
// the axes array has no axes.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/Human.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // Angles (radians, x y z used) of a local rotation in the joint frame.
    math::float4 AxesRotationToAngles(const Axes& axes, const math::float4& rotation);
    // -1 is the angle m_Limit.m_Min, +1 the angle m_Max; a limit of 0 locks the axis.
    math::float4 AxesAnglesToMuscles(const Axes& axes, const math::float4& angles);
    math::float4 AxesMusclesToAngles(const Axes& axes, const math::float4& muscles);
    // The local rotation of joint angles (type 3: Euler angles z * y * x, no wrap).
    math::float4 AxesAnglesToRotation(const Axes& axes, const math::float4& angles);

    // The node's three muscle values from its local rotation.
    math::float4 SkeletonGetNodeMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, std::int32_t node);
    // Writes the node's local rotation from three muscle values.
    void SkeletonSetNodeMuscles(const Skeleton& skeleton, SkeletonPose& localPose, const math::float4& muscles, std::int32_t node);
    // Turns newRotation so that the node's bone axis points where oldRotation's does; the twist
    // about it stays newRotation's.
    void SkeletonAlignBoneAxis(const Skeleton& skeleton, const math::float4& oldRotation, math::float4& newRotation, std::int32_t node);

    // Lengthens the middle and end local translations when the target lies beyond (1 - stretch)
    // of the limb's reach, up to the factor 1 + stretch.
    void SkeletonStretchLimb(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& target,
        float stretch, SkeletonPose& localPose, SkeletonPose& globalPose);
    // Bends the middle joint and swings the top joint so the end reaches the goal, blended by
    // weight. A limb with a zero-length segment keeps its rotations.
    void SkeletonSolveTwoBone(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& goal,
        SkeletonPose& localPose, SkeletonPose& globalPose, float weight);
    // Turns the limb about its top-to-end axis until its bend points at the hint.
    void SkeletonSolveHint(const Skeleton& skeleton, std::int32_t top, std::int32_t middle, std::int32_t end, const math::float4& hint,
        SkeletonPose& localPose, SkeletonPose& globalPose, float weight, float tolerance);

    // Sets the rotations of the hand's mapped phalanges in the pose from the hand pose's finger
    // muscles (proximal: spread on y and the first stretch on z; intermediate and distal: their
    // stretch on z). Unmapped phalanges keep their rotations.
    void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose);
} // namespace animation
} // namespace movara
