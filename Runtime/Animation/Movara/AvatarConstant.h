#pragma once

// The constant an avatar asset holds: the avatar skeleton with its bind and default poses, node
// name identifiers, the optional human with the index maps between the human skeleton and the
// avatar skeleton, and the root-motion bone with its own skeleton and index map.

#include "Runtime/Animation/Movara/Human.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct alignas(16) AvatarConstant
    {
        DECLARE_SERIALIZE_NO_PPTR(AvatarConstant)
        static constexpr size_t kBlobAlignment = 16;
        AvatarConstant();
        AvatarConstant(const AvatarConstant&) = delete;
        AvatarConstant& operator=(const AvatarConstant&) = delete;

        OffsetPtr<Skeleton> m_AvatarSkeleton;
        OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
        OffsetPtr<SkeletonPose> m_DefaultPose;
        std::uint32_t m_SkeletonNameIDCount;
        OffsetPtr<std::uint32_t> m_SkeletonNameIDArray;
        OffsetPtr<Human> m_Human;
        std::uint32_t m_HumanSkeletonIndexCount;
        OffsetPtr<std::int32_t> m_HumanSkeletonIndexArray;
        std::uint32_t m_HumanSkeletonReverseIndexCount;
        OffsetPtr<std::int32_t> m_HumanSkeletonReverseIndexArray;
        std::int32_t m_RootMotionBoneIndex;
        math::xform m_RootMotionBoneX;
        OffsetPtr<Skeleton> m_RootMotionSkeleton;
        OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
        std::uint32_t m_RootMotionSkeletonIndexCount;
        OffsetPtr<std::int32_t> m_RootMotionSkeletonIndexArray;
    };

    // Stores the given parts (any may be null) and builds the human index maps when a human is
    // given, else the root-motion index map when a root-motion bone is.
    AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
        Skeleton* rootMotionSkeleton, std::int32_t rootMotionBoneIndex, const math::xform& rootMotionBoneX, memory::RuntimeBaseAllocator& allocator);
    // Frees the index arrays creation allocated and the record, not the parts it references;
    // null is ignored.
    void DestroyAvatarConstant(AvatarConstant* constant, memory::RuntimeBaseAllocator& allocator);

    // Whether every index of the constant is -1 or a node of the skeleton it points into; the
    // first fault is logged.
    bool IsAvatarConstantValid(const AvatarConstant& constant);

    // The former field names of the Movara records, for files that still use them.
    void RegisterMovaraFieldRenames();
} // namespace animation
} // namespace movara
