#pragma once

// The human pose kernels of mixers and layers: a weighted sum (clear, accumulate, complete with
// the weight sum), and layering a pose over an accumulated one on the parts a mask selects,
// overriding or adding. Look-at fields, goal weights and hints and the hand grab data are never
// written.

#include "Runtime/Animation/Movara/HumanPoseOperations.h"

namespace movara
{
namespace animation
{
    // Vector parts 0; transforms t 0, q (0, 0, 0, 0) (the neutral element of the sum), s 1.
    void HumanPoseBlendClear(HumanPose& pose);
    // Adds w times the source, rotations turned into the accumulator's hemisphere first.
    void HumanPoseBlendAccumulate(HumanPose& destination, const HumanPose& source, float w);
    // Fills the missing weight (1 - weightSum, within [0, 1]) with the identity rotation and
    // normalises; translations and vector parts stay as summed.
    void HumanPoseBlendComplete(HumanPose& pose, const float& weightSum);
    // Identity transforms and zero values where the mask's flag is clear.
    void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask);
    // Moves the selected parts towards the source by w (w >= 1 copies them, w <= 0 does nothing).
    void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
    // Applies w times the source as a delta to the selected parts (w <= 0 does nothing).
    void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
} // namespace animation
} // namespace movara
