#pragma once

// Twist along the limbs of a human skeleton: the twist distribution that keeps only a share of
// a bone's own twist and lets its child absorb the rest, the goal end rotation that sets a hand
// or foot to a goal rotation and moves the excess twist into the forearm or shin, and the human
// twist step over the eight arm and leg segments. Bones the human does not map, nodes outside
// the poses and nodes without axes are left alone.

#include "Runtime/Animation/Movara/HumanBones.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // Keeps weight times the bone's twist (its x muscle); the child keeps its global rotation.
    void HumanTwistBone(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, std::int32_t bone, std::int32_t child, float weight);
    // Sets the goal's end bone to the goal rotation (globalPose must be current above the end
    // bone), then one pass of the twist transfer with a 0.05 degree threshold.
    void HumanGoalEndRotation(const Human& human, const math::float4& goalRotation, std::int32_t goal, SkeletonPose& localPose,
        SkeletonPose& globalPose, SkeletonPose& scratchPose);
    // Moves the end bone's twist into the middle bone; scratchGlobalPose is a pose of the same
    // skeleton used as scratch.
    void HumanLimbTwistTransfer(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchGlobalPose, std::int32_t middle, std::int32_t end,
        int iterations, float thresholdDegrees);
    // The twist distribution on the forearms, upper arms, shins and thighs, lower segments first,
    // with the human's twist factors.
    void HumanTwistStep(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose);
} // namespace animation
} // namespace movara
