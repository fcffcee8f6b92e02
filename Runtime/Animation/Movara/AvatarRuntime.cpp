/*
 * Creates, frees, copies and resets the records an avatar evaluation works on, with memory from
 * the caller's allocator. Creation is all or nothing: when a part cannot be allocated, what was
 * built is taken down, the shortage is logged and null is returned. AvatarOutput is filled in two
 * stages, the poses by CreateAvatarOutput and the motion and dynamic values by BindAvatarOutput,
 * which may be repeated for another layout. The AvatarConstant decides which poses exist. A record
 * must go back to the allocator it came from.
 */
#include "Runtime/Animation/Movara/AvatarRuntime.h"

#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
namespace
{
    template<class T>
    T* AvatarRuntimeNew(memory::RuntimeBaseAllocator& allocator)
    {
        // The alignment is passed on because some records may need more than the default. The
        // constructor runs only on memory that was obtained; reporting a null is left to the
        // caller.
        void* memory = allocator.Allocate(sizeof(T), alignof(T));
        return memory != nullptr ? new(memory) T() : nullptr;
    }

    void AvatarRuntimeFree(void* record, memory::RuntimeBaseAllocator& allocator)
    {
        // Returns the memory without running a destructor, so whatever a record owns has to be
        // released first.
        if (record != nullptr)
            allocator.Deallocate(record);
    }

    void AvatarRuntimeOutOfMemory(const char* what)
    {
        ErrorString(FormatString("Out of memory creating the %s of an avatar", what).c_str());
    }

    const Skeleton* AvatarHumanSkeleton(const AvatarConstant& avatar)
    {
        const Human* human = avatar.m_Human.Get();
        if (human == nullptr)
            return nullptr;
        const Skeleton* skeleton = human->m_Skeleton.Get();
        // An empty skeleton counts as none, the same condition EvalHuman sets for the human steps.
        return skeleton != nullptr && skeleton->m_Count != 0 ? skeleton : nullptr;
    }

    const Skeleton* AvatarSkeletonWithNodes(const AvatarConstant& avatar)
    {
        const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        return skeleton != nullptr && skeleton->m_Count != 0 ? skeleton : nullptr;
    }
} // namespace

    // Starts at the origin with the pivot weight halfway between the feet. m_FirstEval keeps
    // EvaluateFeetPivot and StabilizeFootGoal from treating these starting values as a previous
    // step.
    AvatarMemory::AvatarMemory()
        : m_AvatarX(math::IdentityXform())
        , m_LeftFootX(math::IdentityXform())
        , m_RightFootX(math::IdentityXform())
        , m_Pivot{ 0.0f, 0.0f, 0.0f, 0.0f }
        , m_PivotWeight(0.5f)
        , m_FirstEval(true)
        , m_SkeletonPoseOutputReady(false)
    {
    }

    // This list also defines what CloneAvatarMemory copies, since its image is written through
    // here and then used as an AvatarMemory. A field added to the record has to be added here in
    // the matching place, or the clone misses it.
    template<class TransferFunction>
    void AvatarMemory::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_AvatarX);
        TRANSFER(m_LeftFootX);
        TRANSFER(m_RightFootX);
        TRANSFER(m_Pivot);
        TRANSFER(m_PivotWeight);
        TRANSFER(m_FirstEval);
        TRANSFER(m_SkeletonPoseOutputReady);
    }
    // The template body is visible only in this source file, so a transfer type used elsewhere
    // needs an explicit instantiation here.
    template void AvatarMemory::Transfer(BlobWrite&);
    template void AvatarMemory::Transfer(BlobSize&);

    AvatarMemory* CreateAvatarMemory(const AvatarConstant&, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarMemory* avatarMemory = AvatarRuntimeNew<AvatarMemory>(allocator);
        if (avatarMemory == nullptr)
            AvatarRuntimeOutOfMemory("memory");
        return avatarMemory;
    }

    void DestroyAvatarMemory(AvatarMemory* avatarMemory, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarRuntimeFree(avatarMemory, allocator);
    }

    AvatarInput* CreateAvatarInput(const AvatarConstant&, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarInput* input = AvatarRuntimeNew<AvatarInput>(allocator);
        if (input == nullptr)
            AvatarRuntimeOutOfMemory("input");
        return input;
    }

    void DestroyAvatarInput(AvatarInput* input, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarRuntimeFree(input, allocator);
    }

    AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarWorkspace* workspace = AvatarRuntimeNew<AvatarWorkspace>(allocator);
        if (workspace == nullptr)
        {
            AvatarRuntimeOutOfMemory("workspace");
            return nullptr;
        }
        const Skeleton* humanSkeleton = AvatarHumanSkeleton(avatar);
        // The body poses carry a human pose into an avatar skeleton, so both skeletons have to be
        // there. For other avatars the workspace is complete without them.
        if (humanSkeleton != nullptr && !avatar.m_AvatarSkeleton.IsNull())
        {
            workspace->m_BodySkeletonPoseLocal = CreateSkeletonPose(*humanSkeleton, allocator);
            workspace->m_BodySkeletonPoseGlobal = CreateSkeletonPose(*humanSkeleton, allocator);
            workspace->m_BodySkeletonPoseScratch = CreateSkeletonPose(*humanSkeleton, allocator);
            // One or two of the three poses are of no use, since EvalHumanReady asks for all of
            // them.
            if (workspace->m_BodySkeletonPoseLocal == nullptr || workspace->m_BodySkeletonPoseGlobal == nullptr || workspace->m_BodySkeletonPoseScratch == nullptr)
            {
                DestroyAvatarWorkspace(workspace, allocator);
                AvatarRuntimeOutOfMemory("workspace");
                return nullptr;
            }
        }
        return workspace;
    }

    void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        DestroySkeletonPose(workspace->m_BodySkeletonPoseLocal, allocator);
        DestroySkeletonPose(workspace->m_BodySkeletonPoseGlobal, allocator);
        DestroySkeletonPose(workspace->m_BodySkeletonPoseScratch, allocator);
        // The record goes last because the pose pointers are read from it.
        allocator.Deallocate(workspace);
    }

    AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool hasHierarchy, memory::RuntimeBaseAllocator& allocator)
    {
        AvatarOutput* output = AvatarRuntimeNew<AvatarOutput>(allocator);
        if (output == nullptr)
        {
            AvatarRuntimeOutOfMemory("output");
            return nullptr;
        }
        bool complete = true;
        // Looks only at whether a human exists, not at its skeleton, so the human poses can be
        // made where CreateAvatarWorkspace makes no body poses.
        const bool human = !avatar.m_Human.IsNull();
        if (const Skeleton* skeleton = AvatarSkeletonWithNodes(avatar))
        {
            // Without a hierarchy the output holds both a pose and a matrix pose. With one, a
            // human avatar still gets the pose, which HumanToAvatarSkeletonPose writes, while a
            // generic avatar gets neither.
            if (!hasHierarchy)
            {
                output->m_SkeletonPoseOutput = CreateSkeletonPose(*skeleton, allocator);
                output->m_SkeletonMatrixPoseOutput = CreateSkeletonMatrixPose(*skeleton, allocator);
                complete = output->m_SkeletonPoseOutput != nullptr && output->m_SkeletonMatrixPoseOutput != nullptr;
            }
            else if (human)
            {
                output->m_SkeletonPoseOutput = CreateSkeletonPose(*skeleton, allocator);
                complete = output->m_SkeletonPoseOutput != nullptr;
            }
        }
        if (human)
        {
            output->m_HumanPoseOutput = AvatarRuntimeNew<HumanPose>(allocator);
            output->m_HumanPoseLimbOutput = AvatarRuntimeNew<HumanPose>(allocator);
            output->m_HumanPoseWorkOutput = AvatarRuntimeNew<HumanPose>(allocator);
            // Combined with the earlier result, so a failed skeleton pose is not forgotten when
            // the human poses succeed.
            complete = complete && output->m_HumanPoseOutput != nullptr && output->m_HumanPoseLimbOutput != nullptr && output->m_HumanPoseWorkOutput != nullptr;
        }
        if (!complete)
        {
            DestroyAvatarOutput(output, allocator);
            AvatarRuntimeOutOfMemory("output");
            return nullptr;
        }
        return output;
    }

    bool BindAvatarOutput(AvatarOutput& output, bool needsMotion, const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        // Releases an earlier binding first, so binding again does not leak it, and leaves the
        // three pointers null for the checks below.
        UnbindAvatarOutput(&output, allocator);
        if (needsMotion)
            output.m_MotionOutput = AvatarRuntimeNew<MotionOutput>(allocator);
        output.m_DynamicValuesOutput = CreateValueArray(layout, allocator);
        output.m_DynamicValuesMask = CreateValueArrayMask(layout, allocator);
        // A null motion output is a failure only when motion was asked for. Otherwise it stays
        // null, and EvaluateFeetPivot and UpdateAvatarX return early.
        if ((needsMotion && output.m_MotionOutput == nullptr) || output.m_DynamicValuesOutput == nullptr || output.m_DynamicValuesMask == nullptr)
        {
            // Drops whichever parts succeeded, so a false result means nothing is bound.
            UnbindAvatarOutput(&output, allocator);
            AvatarRuntimeOutOfMemory("output bindings");
            return false;
        }
        return true;
    }

    void UnbindAvatarOutput(AvatarOutput* output, memory::RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        AvatarRuntimeFree(output->m_MotionOutput, allocator);
        if (output->m_DynamicValuesOutput != nullptr)
            DestroyValueArray(output->m_DynamicValuesOutput, allocator);
        if (output->m_DynamicValuesMask != nullptr)
            DestroyValueArrayMask(output->m_DynamicValuesMask, allocator);
        // Nulled so that a second unbind, such as the one in DestroyAvatarOutput, does not free
        // the same memory twice.
        output->m_MotionOutput = nullptr;
        output->m_DynamicValuesOutput = nullptr;
        output->m_DynamicValuesMask = nullptr;
    }

    void DestroyAvatarOutput(AvatarOutput* output, memory::RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        // Frees what BindAvatarOutput attached, so the caller need not unbind first.
        UnbindAvatarOutput(output, allocator);
        DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
        DestroySkeletonMatrixPose(output->m_SkeletonMatrixPoseOutput, allocator);
        AvatarRuntimeFree(output->m_HumanPoseOutput, allocator);
        AvatarRuntimeFree(output->m_HumanPoseLimbOutput, allocator);
        AvatarRuntimeFree(output->m_HumanPoseWorkOutput, allocator);
        allocator.Deallocate(output);
    }

    void UpdateFirstEval(AvatarMemory& avatarMemory, float deltaTime)
    {
        // The flag survives steps of zero time and falls with the first other one, never to be
        // raised again here: steps of 0, 0 and 0.02 give true, true, false. Run this after the
        // step's foot functions; run before them, it would have the first real step corrected
        // against the starting values.
        avatarMemory.m_FirstEval = avatarMemory.m_FirstEval && deltaTime == 0.0f;
    }

    // Writes the memory as a serialised image into a single block, which DestroyAvatarMemory can
    // free. size receives the block's length in bytes and stays 0 on failure.
    AvatarMemory* CloneAvatarMemory(const AvatarMemory& avatarMemory, memory::RuntimeBaseAllocator& allocator, std::uint32_t& size)
    {
        size = 0;
        // Transfer is a non-const method, so the writer gets a local copy instead of the const
        // argument.
        AvatarMemory source = avatarMemory;
        dynamic_array<std::uint8_t> image(kMemTempAlloc);
        {
            // The image is written for the running platform, so that its bytes can serve directly
            // as the record. The inner scope ends the writer before the image is measured and
            // copied.
            BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
            writer.Transfer(source, "Base");
        }
        // The image lives in temporary memory, so the clone needs a block of its own with the
        // blob's alignment.
        void* block = allocator.Allocate(image.size(), AvatarMemory::kBlobAlignment);
        if (block == nullptr)
        {
            AvatarRuntimeOutOfMemory("memory clone");
            return nullptr;
        }
        std::memcpy(block, image.data(), image.size());
        size = std::uint32_t(image.size());
        return static_cast<AvatarMemory*>(block);
    }

    AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant* layout, bool needsMotion, bool isHuman, bool noSecondPose,
        memory::RuntimeBaseAllocator& allocator)
    {
        AnimationNodeOutput* output = AvatarRuntimeNew<AnimationNodeOutput>(allocator);
        if (output == nullptr)
        {
            AvatarRuntimeOutOfMemory("node output");
            return nullptr;
        }
        output->m_Values = CreateValueArray(layout, allocator);
        output->m_ValuesMask = CreateValueArrayMask(layout, allocator);
        bool complete = output->m_Values != nullptr && output->m_ValuesMask != nullptr;
        // A human node gets a motion output even when needsMotion is false.
        if (needsMotion || isHuman)
        {
            output->m_MotionOutput = AvatarRuntimeNew<MotionOutput>(allocator);
            complete = complete && output->m_MotionOutput != nullptr;
        }
        if (isHuman)
        {
            output->m_HumanPose = AvatarRuntimeNew<HumanPose>(allocator);
            complete = complete && output->m_HumanPose != nullptr;
            if (!noSecondPose)
            {
                output->m_HumanPoseSecond = AvatarRuntimeNew<HumanPose>(allocator);
                complete = complete && output->m_HumanPoseSecond != nullptr;
            }
        }
        if (!complete)
        {
            // Can take down a partly built record, as the destroy function tests each value array
            // before freeing it.
            DestroyAnimationNodeOutput(output, allocator);
            AvatarRuntimeOutOfMemory("node output");
            return nullptr;
        }
        return output;
    }

    void DestroyAnimationNodeOutput(AnimationNodeOutput* output, memory::RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        if (output->m_Values != nullptr)
            DestroyValueArray(output->m_Values, allocator);
        if (output->m_ValuesMask != nullptr)
            DestroyValueArrayMask(output->m_ValuesMask, allocator);
        AvatarRuntimeFree(output->m_MotionOutput, allocator);
        AvatarRuntimeFree(output->m_HumanPose, allocator);
        AvatarRuntimeFree(output->m_HumanPoseSecond, allocator);
        allocator.Deallocate(output);
    }

    void CopyAnimationNodeMotion(AnimationNodeOutput& destination, const AnimationNodeOutput& source, bool root, bool human, const HumanPoseMask& mask)
    {
        // If either side has no motion output, the destination keeps what it had. m_MotionValid is
        // not touched, so it stays as the caller set it.
        if (destination.m_MotionOutput != nullptr && source.m_MotionOutput != nullptr)
            MotionOutputCopy(*destination.m_MotionOutput, *source.m_MotionOutput, root, human, mask);
    }

    void CopyAnimationNodeHumanPoses(AnimationNodeOutput& destination, const AnimationNodeOutput& source, const HumanPoseMask& mask)
    {
        // The two poses are matched separately: a source without a second pose still passes on its
        // first, and the destination's second keeps its old content. m_HumanPoseValid is not
        // copied.
        if (destination.m_HumanPose != nullptr && source.m_HumanPose != nullptr)
            HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
        if (destination.m_HumanPoseSecond != nullptr && source.m_HumanPoseSecond != nullptr)
            HumanPoseCopyMasked(*destination.m_HumanPoseSecond, *source.m_HumanPoseSecond, mask);
    }

    void CopyAnimationNodeOutput(AnimationNodeOutput& destination, const AnimationNodeOutput& source, bool root, bool human, const HumanPoseMask& mask)
    {
        // Mind the argument order: the value helpers take the source first, the motion and pose
        // helpers the destination.
        if (destination.m_Values != nullptr && source.m_Values != nullptr)
            CopyValueArray(*source.m_Values, *destination.m_Values);
        if (destination.m_ValuesMask != nullptr && source.m_ValuesMask != nullptr)
            CopyValueMask(*source.m_ValuesMask, *destination.m_ValuesMask);
        CopyAnimationNodeMotion(destination, source, root, human, mask);
        // The poses are left out entirely without human, whereas the motion copy above runs either
        // way and receives the flag.
        if (human)
            CopyAnimationNodeHumanPoses(destination, source, mask);
    }

    void ResetAnimationNodeMotion(AnimationNodeOutput& output)
    {
        if (output.m_MotionOutput != nullptr)
            MotionOutputClear(*output.m_MotionOutput);
        // Cleared even when there is no buffer, so the flag does not go on vouching for motion of
        // an earlier step.
        output.m_MotionValid = 0;
    }

    void ResetAnimationNodeHumanPoses(AnimationNodeOutput& output)
    {
        if (output.m_HumanPose != nullptr)
            HumanPoseReset(*output.m_HumanPose);
        if (output.m_HumanPoseSecond != nullptr)
            HumanPoseReset(*output.m_HumanPoseSecond);
        // Both poses stay allocated for reuse; the one flag covers the pair.
        output.m_HumanPoseValid = 0;
    }
} // namespace animation
} // namespace movara
