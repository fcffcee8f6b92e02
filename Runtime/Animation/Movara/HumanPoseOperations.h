#pragma once

// Whole-pose arithmetic on human poses (the records live with the clip constant): reset, copy,
// masked copy, add, subtract, weight and mirror, and the 83-flag mask that selects parts of a
// pose. Every kernel works in place on caller-owned records and allocates nothing; add, subtract
// and weight read each part completely before writing it, so the destination may alias an input.

#include "Runtime/Animation/ClipMuscleConstant.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    enum
    {
        kHumanPoseMaskWordCount = 3,
        kHumanPoseMaskRoot = 0,
        kHumanPoseMaskFirstMuscle = 1,
        kHumanPoseMaskFirstGoal = 56,
        kHumanPoseMaskLeftFootGoal = 56,
        kHumanPoseMaskRightFootGoal = 57,
        kHumanPoseMaskLeftHand = 60,
        kHumanPoseMaskRightHand = 61,
        kHumanPoseMaskFirstTDoF = 62,
        kHumanPoseMaskFlagCount = 83,
    };

    // Flag b is bit (b mod 32) of word (b div 32).
    struct HumanPoseMask
    {
        std::uint32_t m_Words[kHumanPoseMaskWordCount] = { 0, 0, 0 };

        bool Test(std::uint32_t flag) const { return flag < kHumanPoseMaskFlagCount && (m_Words[flag / 32] >> (flag % 32) & 1u) != 0; }
        void Set(std::uint32_t flag, bool value)
        {
            if (flag >= kHumanPoseMaskFlagCount)
                return;
            const std::uint32_t bit = 1u << (flag % 32);
            m_Words[flag / 32] = value ? (m_Words[flag / 32] | bit) : (m_Words[flag / 32] & ~bit);
        }
    };

    // All 83 flags: words 0 and 1 full, the low 19 bits of word 2.
    HumanPoseMask FullHumanPoseMask();
    bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
    bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

    // Root and goal transforms identity, look-at 0, muscles, finger muscles and offsets 0; goal
    // weights and hints, hand grab transforms and hand scalars are left as they are.
    void HumanPoseReset(HumanPose& pose);
    // Unless musclesOnly, the root, look-at fields and whole goals; always the muscles, finger
    // muscles and translation offsets. Hand grab transforms and scalars are never copied.
    void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
    // The full mask is a plain copy; any other mask copies selected parts and clears the rest
    // (identity transforms, zero muscles and offsets), writing no look-at field, weight or hint.
    void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
    // destination = base followed by delta (transforms compose, muscles add).
    void HumanPoseAdd(HumanPose& destination, const HumanPose& base, const HumanPose& delta);
    // destination = the delta that takes b to a (unit scales).
    void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    // destination = source scaled by w: rotations part of the way from identity, unit scales.
    void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w);
    // Left and right exchanged in place; look-at fields untouched.
    void HumanPoseMirror(HumanPose& pose);
} // namespace animation
} // namespace movara
