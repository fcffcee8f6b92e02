#pragma once

// Turning a human pose (muscles, translation offsets, root and goals) into local and global
// transforms of an avatar's human skeleton: muscles of bones the avatar lacks are folded into
// neighbours, muscles become joint rotations through each joint's axes, offsets move bones, the
// hips are placed so that the skeleton's centre of mass and torso orientation land on the pose's
// root, and the goals are brought into avatar space for the IK pass. Nothing is allocated.

#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"

namespace movara
{
namespace animation
{
    // Neck into head, upper chest (half) into chest, chest into spine, missing shoulders into the
    // arms (0.15 down-up, 0.28125 front-back); the folded muscles become 0.
    void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose);
    // Local rotations of the mapped bones 1-24 and, for the hands the human has, the fingers.
    void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
    // Moves each offset bone from its reference position by its offset in its human parent's
    // frame (scaled by the human scale).
    void HumanApplyTranslationOffsets(const Human& human, const HumanPose& pose, const SkeletonPose& referencePose, SkeletonPose& localPose,
        SkeletonPose& globalPose);
    // The full conversion; limbPose may be null (the goals and muscles then come from pose).
    // False, with the poses untouched, for a human without a skeleton, reference pose or mapped
    // hips, or poses smaller than its skeleton.
    bool HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* limbPose, const math::xform& avatarX,
        HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose);
} // namespace animation
} // namespace movara
