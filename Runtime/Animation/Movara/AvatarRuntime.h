#pragma once

// The run-time records an Animator keeps next to its avatar constant: the per-frame input, the
// memory that survives between frames, the workspace of scratch poses and the output that
// receives values, poses and root motion; and the output one animation node passes to the next.
// Every Create has a null-safe Destroy freeing through the same allocator.

#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/MotionOutput.h"
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct ValueArrayConstant;

    struct alignas(16) AvatarMemory
    {
        DECLARE_SERIALIZE_NO_PPTR(AvatarMemory)
        static constexpr size_t kBlobAlignment = 16;
        AvatarMemory();

        math::xform m_AvatarX;
        math::xform m_LeftFootX;
        math::xform m_RightFootX;
        math::float4 m_Pivot;
        float m_PivotWeight;
        bool m_FirstEval;
        bool m_SkeletonPoseOutputReady;
    };
    static_assert(sizeof(AvatarMemory) == 176, "AvatarMemory image");

    struct AvatarInput
    {
        float m_DeltaTime = 0.0f;
        std::int32_t m_TargetIndex = -1;
        float m_TargetTime = 1.0f;
        float m_FeetPivotWeight = 1.0f;
        std::uint8_t m_StabilizeFeet = 0;
        // Clear: the human evaluation keeps a second pose for the limbs.
        std::uint8_t m_SeparateLimbPose = 0;
        std::uint8_t m_LinearVelocityBlending = 0;
        std::uint8_t m_IKOnFeet = 0;
        std::uint8_t m_RootMotion = 0;
        std::uint8_t m_HumanIK = 0;
    };

    struct alignas(16) AvatarWorkspace
    {
        // Poses of the human skeleton; null without a human skeleton with nodes.
        SkeletonPose* m_BodySkeletonPoseLocal = nullptr;
        SkeletonPose* m_BodySkeletonPoseGlobal = nullptr;
        SkeletonPose* m_BodySkeletonPoseScratch = nullptr;
        void* m_Reserved = nullptr;
        // The avatar transform of the frame, written by the foot-pivot step.
        math::xform m_AvatarX = math::IdentityXform();
        std::uint8_t m_GoalHints = 0;
        std::uint8_t m_IKPass = 0;
        std::uint8_t m_SkeletonWritePending = 0;
    };

    struct AvatarOutput
    {
        ValueArray* m_DynamicValuesOutput = nullptr;
        ValueArrayMask* m_DynamicValuesMask = nullptr;
        SkeletonPose* m_SkeletonPoseOutput = nullptr;
        SkeletonMatrixPose* m_SkeletonMatrixPoseOutput = nullptr;
        MotionOutput* m_MotionOutput = nullptr;
        HumanPose* m_HumanPoseOutput = nullptr;
        HumanPose* m_HumanPoseLimbOutput = nullptr;
        HumanPose* m_HumanPoseWorkOutput = nullptr;
    };

    struct AnimationNodeOutput
    {
        ValueArray* m_Values = nullptr;
        ValueArrayMask* m_ValuesMask = nullptr;
        MotionOutput* m_MotionOutput = nullptr;
        std::uint8_t m_MotionValid = 0;
        HumanPose* m_HumanPose = nullptr;
        HumanPose* m_HumanPoseSecond = nullptr;
        std::uint8_t m_HumanPoseValid = 0;
    };

    // All Create functions return null when the allocator has no memory (what was made is freed).
    AvatarMemory* CreateAvatarMemory(const AvatarConstant& avatar, memory::RuntimeBaseAllocator& allocator);
    void DestroyAvatarMemory(AvatarMemory* avatarMemory, memory::RuntimeBaseAllocator& allocator);
    AvatarInput* CreateAvatarInput(const AvatarConstant& avatar, memory::RuntimeBaseAllocator& allocator);
    void DestroyAvatarInput(AvatarInput* input, memory::RuntimeBaseAllocator& allocator);
    AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::RuntimeBaseAllocator& allocator);
    void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::RuntimeBaseAllocator& allocator);
    // Without a hierarchy: the avatar skeleton pose and its matrix pose; with one: the skeleton
    // pose only for a human avatar. A human avatar gets its three human poses.
    AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool hasHierarchy, memory::RuntimeBaseAllocator& allocator);
    // The motion output (when asked for) and the value array and mask of the layout; what was
    // bound before is freed first. False when the allocator has no memory.
    bool BindAvatarOutput(AvatarOutput& output, bool needsMotion, const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    void UnbindAvatarOutput(AvatarOutput* output, memory::RuntimeBaseAllocator& allocator);
    void DestroyAvatarOutput(AvatarOutput* output, memory::RuntimeBaseAllocator& allocator);

    // m_FirstEval stays true only while the delta time is 0.
    void UpdateFirstEval(AvatarMemory& avatarMemory, float deltaTime);

    // The memory as one relocatable block (one allocation, alignment 16, released with one
    // deallocation); size receives its byte size.
    AvatarMemory* CloneAvatarMemory(const AvatarMemory& avatarMemory, memory::RuntimeBaseAllocator& allocator, std::uint32_t& size);

    AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant* layout, bool needsMotion, bool isHuman, bool noSecondPose,
        memory::RuntimeBaseAllocator& allocator);
    void DestroyAnimationNodeOutput(AnimationNodeOutput* output, memory::RuntimeBaseAllocator& allocator);
    void CopyAnimationNodeMotion(AnimationNodeOutput& destination, const AnimationNodeOutput& source, bool root, bool human, const HumanPoseMask& mask);
    void CopyAnimationNodeHumanPoses(AnimationNodeOutput& destination, const AnimationNodeOutput& source, const HumanPoseMask& mask);
    void CopyAnimationNodeOutput(AnimationNodeOutput& destination, const AnimationNodeOutput& source, bool root, bool human, const HumanPoseMask& mask);
    void ResetAnimationNodeMotion(AnimationNodeOutput& output);
    void ResetAnimationNodeHumanPoses(AnimationNodeOutput& output);
} // namespace animation
} // namespace movara
