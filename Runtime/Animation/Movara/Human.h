#pragma once

// The humanoid description inside an avatar: the human skeleton with its reference pose, the 25
// human bones mapped onto skeleton nodes, per-bone masses, retargeting parameters and two hands
// of 15 phalanges each.

#include "Runtime/Animation/Movara/Skeleton.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct HandPose;

    enum
    {
        kHumanBoneCount = 25,
        kHumanUpperChestBone = 9,
        kHandFingerCount = 5,
        kHandPhalangeCount = 3,
        kHandBoneCount = kHandFingerCount * kHandPhalangeCount,
        kHandFingerDoFCount = 4,
    };

    struct Hand
    {
        DECLARE_SERIALIZE_NO_PPTR(Hand)
        static constexpr size_t kBlobAlignment = 4;
        Hand();
        // Finger f, phalange p at 3f + p; -1 = not mapped.
        std::int32_t m_HandBoneIndex[kHandBoneCount];
    };

    struct alignas(16) Human
    {
        DECLARE_SERIALIZE_NO_PPTR(Human)
        static constexpr size_t kBlobAlignment = 16;
        Human();
        Human(const Human&) = delete;
        Human& operator=(const Human&) = delete;

        math::xform m_RootX;
        OffsetPtr<Skeleton> m_Skeleton;
        OffsetPtr<SkeletonPose> m_SkeletonPose;
        OffsetPtr<Hand> m_LeftHand;
        OffsetPtr<Hand> m_RightHand;
        std::int32_t m_HumanBoneIndex[kHumanBoneCount];
        float m_HumanBoneMass[kHumanBoneCount];
        float m_Scale;
        float m_ArmTwist;
        float m_ForeArmTwist;
        float m_UpperLegTwist;
        float m_LegTwist;
        float m_ArmStretch;
        float m_LegStretch;
        float m_FeetSpacing;
        bool m_HasLeftHand;
        bool m_HasRightHand;
        bool m_HasTDoF;
    };

    static_assert(sizeof(Hand) == 60, "Hand image");
    static_assert(offsetof(Human, m_HumanBoneIndex) == 80, "Human image");
    static_assert(sizeof(Human) == 320, "Human image");

    // Bone names in index order ("Hips" .. "Jaw"); null past the end.
    const char* HumanBoneName(std::int32_t bone);
    // The raw bone mass divided by the sum of all raw masses.
    float HumanBoneDefaultMass(std::int32_t bone);

    // "Thumb" .. "Little", "Proximal" .. "Distal", "1 Stretched" .. "3 Stretched"; null out of range.
    const char* HandFingerName(std::int32_t finger);
    const char* HandPhalangeName(std::int32_t phalange);
    const char* HandFingerDoFName(std::int32_t dof);

    void ResetHandBoneIndices(Hand& hand);
    // Grab transform identity, every degree of freedom and the further values 0.
    void ResetHandPose(HandPose& pose);
    // The 20 degrees of freedom only.
    void CopyHandDoF(const HandPose& source, HandPose& destination);

    Hand* CreateHand(memory::RuntimeBaseAllocator& allocator);
    void DestroyHand(Hand* hand, memory::RuntimeBaseAllocator& allocator);
    // A human with the defaults and no sub-records.
    Human* CreateHuman(memory::RuntimeBaseAllocator& allocator);
    // Frees the skeleton, pose and hands the human holds, then the human; null is ignored.
    void DestroyHuman(Human* human, memory::RuntimeBaseAllocator& allocator);

    // Whether every bone and hand index is -1 or a node of the human skeleton; the first fault
    // is logged.
    bool IsHumanValid(const Human& human);
} // namespace animation
} // namespace movara
