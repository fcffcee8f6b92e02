#pragma once

// The vocabulary every humanoid avatar shares: the 25 human bones with their hierarchy, the 55
// muscles and the bone axis each drives, the 21 translation offsets, the limb chains of the four
// goals, and the root frame (centre of mass and torso orientation) computed from a posed human
// skeleton. The curve-name and trait tables and the retargeting and IK kernels index by these.

#include "Runtime/Animation/Movara/Human.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    enum HumanBoneId : std::int32_t
    {
        kBoneHips = 0,
        kBoneLeftUpperLeg,
        kBoneRightUpperLeg,
        kBoneLeftLowerLeg,
        kBoneRightLowerLeg,
        kBoneLeftFoot,
        kBoneRightFoot,
        kBoneSpine,
        kBoneChest,
        kBoneUpperChest,
        kBoneNeck,
        kBoneHead,
        kBoneLeftShoulder,
        kBoneRightShoulder,
        kBoneLeftUpperArm,
        kBoneRightUpperArm,
        kBoneLeftLowerArm,
        kBoneRightLowerArm,
        kBoneLeftHand,
        kBoneRightHand,
        kBoneLeftToes,
        kBoneRightToes,
        kBoneLeftEye,
        kBoneRightEye,
        kBoneJaw,
    };

    enum
    {
        kHumanMuscleCount = 55,
        kHumanTDoFCount = 21,
        kHumanGoalCount = 4,
        kHumanGoalLeftFoot = 0,
        kHumanGoalRightFoot = 1,
        kHumanGoalLeftHand = 2,
        kHumanGoalRightHand = 3,
    };

    // The limb of one goal: its end bone (hand or foot), the top bone and the middle bone.
    struct HumanGoalChain
    {
        std::int32_t m_End;
        std::int32_t m_Top;
        std::int32_t m_Middle;
    };

    // Indexed by goal: left foot, right foot, left hand, right hand.
    extern const HumanGoalChain kHumanGoalChains[kHumanGoalCount];

    // Names of the table; the index is not checked (callers pass 0-54).
    const char* HumanMuscleName(std::uint32_t muscle);
    // The bone a translation offset belongs to; -1 for any index outside 0-20.
    std::int32_t HumanTDoFBone(std::int32_t tdof);
    // The bone's human parent, -1 for the hips and for an index outside 0-24.
    std::int32_t HumanBoneParent(std::int32_t bone);
    // The muscle driving axis 0 (x, the twist), 1 (y) or 2 (z) of the bone, -1 for none.
    std::int32_t HumanBoneMuscle(std::int32_t bone, std::int32_t axis);
    // The bone's mass before normalisation (12 for the hips; the 25 sum to 82.5), 0 outside 0-24.
    float HumanBoneRawMass(std::int32_t bone);
    // The bone's translation offset index, -1 for none.
    std::int32_t HumanBoneTDoF(std::int32_t bone);

    // Positions below are those of the nodes m_HumanBoneIndex maps the bones to, in a global
    // pose of the human skeleton. A bone that is not mapped (or whose node is outside the pose)
    // stands at its nearest mapped human ancestor, and at the origin when it has none.
    math::float4 HumanBoneMassPoint(const Human& human, const SkeletonPose& globalPose, std::int32_t bone);
    // Centre of mass (the origin when no mapped bone has mass), torso orientation, unit scale.
    math::xform HumanComputeRootX(const Human& human, const SkeletonPose& globalPose);
    math::float4 HumanComputeTorsoOrientation(const Human& human, const SkeletonPose& globalPose);
    // The fixed frame of a goal, used as given (not normalised); identity for an index outside 0-3.
    math::float4 HumanGoalAxisRotation(std::int32_t goal);
    // The elbow for a hand goal; for a foot goal a point a quarter of the human scale behind the
    // knee along the foot's up axis. The origin for an index outside 0-3.
    math::float4 HumanComputeGoalHint(const Human& human, const SkeletonPose& globalPose, std::int32_t goal);
} // namespace animation
} // namespace movara
