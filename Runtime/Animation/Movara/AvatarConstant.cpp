/*
 * Serializes an avatar's skeletons, poses and the index maps between them, and builds or frees the
 * same record in memory. Transfer moves the fields in a fixed order; on a read it then rebuilds
 * what older stored versions lacked and checks the result with IsAvatarConstantValid.
 * CreateAvatarConstant derives the maps from skeletons the caller passes in, and
 * DestroyAvatarConstant releases those maps and the record. In every map -1 means that a node has
 * no counterpart. Maps come from the allocator passed in, so the same allocator has to free them.
 */
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Utilities/Word.h"

namespace movara
{
namespace animation
{
namespace
{
    // True for the two transfers that fill the record from stored data. The upgrade and validation
    // steps are compiled for these alone, so writing, type tree building and blob passes leave the
    // record's maps as they are.
    template<class TransferFunction>
    constexpr bool kAvatarReadPass = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;

    // Returns null both for a count of zero and for a failed allocation, so callers set the
    // matching count only once they hold an array. The entries start at 0, which is a real node
    // index: a caller that needs "unmapped" has to write -1 itself.
    std::int32_t* AvatarAllocateIndices(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        if (count == 0)
            return nullptr;
        // Widened before multiplying: 1073741824 entries of 4 bytes are 4294967296 bytes, which
        // would wrap to 0 in 32 bits.
        void* memory = allocator.Allocate(std::uint64_t(count) * sizeof(std::int32_t), 4);
        if (memory != nullptr)
            std::memset(memory, 0, size_t(count) * sizeof(std::int32_t));
        return static_cast<std::int32_t*>(memory);
    }

    // A missing skeleton counts as zero nodes, so against it every index except -1 is out of
    // range.
    std::uint32_t AvatarNodeCount(const OffsetPtr<Skeleton>& skeleton) { return skeleton.IsNull() ? 0 : skeleton->m_Count; }

    bool AvatarIndicesAreNodes(const char* what, const std::int32_t* indices, std::uint32_t count, std::uint32_t nodeCount)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::int32_t index = indices[i];
            // The sign is tested before the cast to unsigned. With 5 nodes, -1 and 0 to 4 pass,
            // while -2 and 5 fail.
            if (index != -1 && (index < 0 || std::uint32_t(index) >= nodeCount))
            {
                ErrorString(FormatString("Avatar %s entry %u is %d, outside a skeleton of %u nodes", what, i, index, nodeCount).c_str());
                return false;
            }
        }
        return true;
    }

    // Overwrites the entries but keeps the array and its count, so code that indexes the map by
    // node still finds an entry and reads "no counterpart".
    void AvatarUnmap(std::int32_t* indices, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            indices[i] = -1;
    }

    // Version 1 had no root-motion skeleton: it was the avatar skeleton itself.
    void AvatarUpgradeRootMotion(AvatarConstant& constant, memory::RuntimeBaseAllocator& allocator)
    {
        const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
        if (avatar == nullptr)
            return;
        // A separate copy rather than a second link to the avatar skeleton. It is created with the
        // same node and axes counts so that CopySkeleton has matching room.
        Skeleton* skeleton = CreateSkeleton(avatar->m_Count, avatar->m_AxesCount, allocator);
        if (skeleton == nullptr)
            return;
        CopySkeleton(*avatar, *skeleton);
        constant.m_RootMotionSkeleton.Set(skeleton);
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
        // Without a stored avatar pose, the new pose stays as CreateSkeletonPose made it.
        if (pose != nullptr && !constant.m_AvatarSkeletonPose.IsNull())
            CopySkeletonPose(*constant.m_AvatarSkeletonPose.Get(), *pose);
        constant.m_RootMotionSkeletonPose.Set(pose);
        std::int32_t* identity = AvatarAllocateIndices(avatar->m_Count, allocator);
        // The copy keeps the avatar's node order, so each node maps to itself: 3 nodes give 0, 1,
        // 2.
        for (std::uint32_t i = 0; identity != nullptr && i < avatar->m_Count; ++i)
            identity[i] = std::int32_t(i);
        constant.m_RootMotionSkeletonIndexArray.Set(identity);
        // The count follows the array, so a failed allocation leaves an empty map and not a count
        // over a null pointer.
        constant.m_RootMotionSkeletonIndexCount = identity != nullptr ? avatar->m_Count : 0;
    }

    // Version 2 could store a reverse map shorter than the avatar skeleton: rebuilt from the
    // forward map.
    void AvatarUpgradeReverseIndex(AvatarConstant& constant, memory::RuntimeBaseAllocator& allocator)
    {
        // The reverse map is indexed by avatar node and holds human nodes, hence its length is the
        // avatar's node count.
        const std::uint32_t avatarCount = AvatarNodeCount(constant.m_AvatarSkeleton);
        std::int32_t* reverse = AvatarAllocateIndices(avatarCount, allocator);
        // Avatar nodes that no human node maps to must read -1; the zeros from the allocation
        // would point them all at human node 0.
        for (std::uint32_t j = 0; reverse != nullptr && j < avatarCount; ++j)
            reverse[j] = -1;
        const std::int32_t* forward = constant.m_HumanSkeletonIndexArray.Get();
        for (std::uint32_t i = 0; reverse != nullptr && forward != nullptr && i < constant.m_HumanSkeletonIndexCount; ++i)
        {
            const std::int32_t j = forward[i];
            // The forward map is stored data that has not been validated yet at this point, so
            // each entry is bounded before it is used as an index. With 4 avatar nodes, a forward
            // map of 2, 0, -1 gives the reverse map 1, -1, 0, -1. If two human nodes name the same
            // avatar node, the later one wins.
            if (j >= 0 && std::uint32_t(j) < avatarCount)
                reverse[j] = std::int32_t(i);
        }
        // Freed before the link is replaced, since Set drops the last pointer to the old array.
        // This happens even when the new allocation failed: the map then ends up empty instead of
        // too short.
        allocator.Deallocate(constant.m_HumanSkeletonReverseIndexArray.Get());
        constant.m_HumanSkeletonReverseIndexArray.Set(reverse);
        constant.m_HumanSkeletonReverseIndexCount = reverse != nullptr ? avatarCount : 0;
    }
} // namespace

    // The root motion bone starts at -1 and not 0, because 0 is a real node and would select the
    // first bone of any skeleton that has one.
    AvatarConstant::AvatarConstant()
        : m_SkeletonNameIDCount(0)
        , m_HumanSkeletonIndexCount(0)
        , m_HumanSkeletonReverseIndexCount(0)
        , m_RootMotionBoneIndex(-1)
        , m_RootMotionBoneX(math::IdentityXform())
        , m_RootMotionSkeletonIndexCount(0)
    {
    }

    template<class TransferFunction>
    void AvatarConstant::Transfer(TransferFunction& transfer)
    {
        // The upgrade steps at the end of the read test for stored versions up to 1 and up to 2,
        // so 3 marks data that needs neither.
        SetMovaraVersion(transfer, 3);
        TransferMovaraRecordLink(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
        TransferMovaraRecordLink(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        TransferMovaraRecordLink(transfer, m_DefaultPose, "m_DefaultPose");
        // Blob passes move each count as a field of its own ahead of the array it sizes; the other
        // passes hand count and array to one helper. Both branches keep the same field order, so a
        // field added to one belongs in the other too.
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_SkeletonNameIDCount);
            transfer.TransferOffsetArray(m_SkeletonNameIDArray.Get(), m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
            TransferMovaraRecordLink(transfer, m_Human, "m_Human");
            TRANSFER(m_HumanSkeletonIndexCount);
            transfer.TransferOffsetArray(m_HumanSkeletonIndexArray.Get(), m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray");
            TRANSFER(m_HumanSkeletonReverseIndexCount);
            transfer.TransferOffsetArray(m_HumanSkeletonReverseIndexArray.Get(), m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
            TransferMovaraRecordLink(transfer, m_Human, "m_Human");
            TransferMovaraCountedArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
            TransferMovaraCountedArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
        }
        TRANSFER(m_RootMotionBoneIndex);
        TRANSFER(m_RootMotionBoneX);
        TransferMovaraRecordLink(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
        TransferMovaraRecordLink(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_RootMotionSkeletonIndexCount);
            transfer.TransferOffsetArray(m_RootMotionSkeletonIndexArray.Get(), m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
            transfer.Align();
        }
        if constexpr (kAvatarReadPass<TransferFunction>)
        {
            // Without an allocator the upgrades are skipped, but the validation below still runs.
            if (memory::RuntimeBaseAllocator* allocator = MovaraAllocatorOf(transfer))
            {
                // With no root motion bone there is nothing to build a skeleton for. Version 1
                // data also meets the version 2 test below, so it can go through both upgrades.
                if (IsMovaraStoredVersionAtMost(transfer, 1) && m_RootMotionBoneIndex != -1)
                    AvatarUpgradeRootMotion(*this, *allocator);
                if (IsMovaraStoredVersionAtMost(transfer, 2) && !m_Human.IsNull() && AvatarNodeCount(m_Human->m_Skeleton) != 0)
                    AvatarUpgradeReverseIndex(*this, *allocator);
            }
            // Runs after the upgrades so that rebuilt maps are checked as well. One bad entry
            // unmaps all three maps and clears the bone, which keeps the forward and reverse maps
            // from disagreeing; loading itself goes on.
            if (!IsAvatarConstantValid(*this))
            {
                // Maps into skeletons they do not fit are dropped: nothing is mapped.
                AvatarUnmap(m_HumanSkeletonIndexArray.Get(), m_HumanSkeletonIndexCount);
                AvatarUnmap(m_HumanSkeletonReverseIndexArray.Get(), m_HumanSkeletonReverseIndexCount);
                AvatarUnmap(m_RootMotionSkeletonIndexArray.Get(), m_RootMotionSkeletonIndexCount);
                m_RootMotionBoneIndex = -1;
            }
        }
    }

    // The template's body lives in this source file, so each transfer type used elsewhere needs
    // its instantiation here, or the program fails to link.
    template void AvatarConstant::Transfer(BinaryReadTransfer&);
    template void AvatarConstant::Transfer(BinaryWriteTransfer&);
    template void AvatarConstant::Transfer(TypeTreeBuildTransfer&);
    template void AvatarConstant::Transfer(TypeTreeReadTransfer&);
    template void AvatarConstant::Transfer(BlobWrite&);
    template void AvatarConstant::Transfer(BlobSize&);

    bool IsAvatarConstantValid(const AvatarConstant& constant)
    {
        const std::uint32_t avatarCount = AvatarNodeCount(constant.m_AvatarSkeleton);
        // Stays 0 without a human or without its skeleton, in which case the reverse map may hold
        // nothing but -1.
        const std::uint32_t humanCount = constant.m_Human.IsNull() ? 0 : AvatarNodeCount(constant.m_Human->m_Skeleton);
        if (constant.m_RootMotionBoneIndex != -1 && (constant.m_RootMotionBoneIndex < 0 || std::uint32_t(constant.m_RootMotionBoneIndex) >= avatarCount))
        {
            ErrorString(FormatString("Avatar root motion bone %d is outside a skeleton of %u nodes", constant.m_RootMotionBoneIndex, avatarCount).c_str());
            return false;
        }
        // Each map is checked against the skeleton its values point into, not the one it is
        // indexed by. With 60 avatar nodes and 25 human nodes, the value 30 passes in the forward
        // map and fails in the reverse one. The chain stops at the first map that fails, so a call
        // logs at most one error.
        return AvatarIndicesAreNodes("human skeleton index", constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexCount, avatarCount)
            && AvatarIndicesAreNodes("human skeleton reverse index", constant.m_HumanSkeletonReverseIndexArray.Get(), constant.m_HumanSkeletonReverseIndexCount, humanCount)
            && AvatarIndicesAreNodes("root motion skeleton index", constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount, avatarCount);
    }

    // Links the skeletons, poses and human exactly as passed, without copying them, so they have
    // to outlive the record. Returns null only if the record itself cannot be allocated.
    AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
        Skeleton* rootMotionSkeleton, std::int32_t rootMotionBoneIndex, const math::xform& rootMotionBoneX, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant));
        if (memory == nullptr)
            return nullptr;
        AvatarConstant* constant = new(memory) AvatarConstant();
        constant->m_AvatarSkeleton.Set(skeleton);
        constant->m_AvatarSkeletonPose.Set(skeletonPose);
        constant->m_DefaultPose.Set(defaultPose);
        constant->m_Human.Set(human);
        constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
        constant->m_RootMotionBoneX = rootMotionBoneX;
        constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
        // Stands in for a missing skeleton so that the code below can work with references and
        // needs no null checks. Being static, it outlasts the call.
        static const Skeleton kEmptySkeleton;
        const Skeleton& avatar = skeleton != nullptr ? *skeleton : kEmptySkeleton;
        if (human != nullptr)
        {
            const Skeleton& humanSkeleton = human->m_Skeleton.IsNull() ? kEmptySkeleton : *human->m_Skeleton.Get();
            // A null result, from an empty skeleton or a failed allocation, leaves the count at 0.
            // The reverse map is then skipped too, because it is built from the forward one.
            if (std::int32_t* forward = AvatarAllocateIndices(humanSkeleton.m_Count, allocator))
            {
                SkeletonBuildIndexArray(forward, humanSkeleton, avatar);
                constant->m_HumanSkeletonIndexArray.Set(forward);
                constant->m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
                if (std::int32_t* reverse = AvatarAllocateIndices(avatar.m_Count, allocator))
                {
                    SkeletonBuildReverseIndexArray(reverse, forward, humanSkeleton, avatar);
                    constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
                    constant->m_HumanSkeletonReverseIndexCount = avatar.m_Count;
                }
            }
        }
        else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
        {
            // Reached only without a human: a record with one gets no root motion map here, even
            // when a root motion skeleton was passed.
            if (std::int32_t* index = AvatarAllocateIndices(rootMotionSkeleton->m_Count, allocator))
            {
                SkeletonBuildIndexArray(index, *rootMotionSkeleton, avatar);
                constant->m_RootMotionSkeletonIndexArray.Set(index);
                constant->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
            }
        }
        return constant;
    }

    // Frees the three maps and the record. The skeletons, poses and human that were linked in are
    // left alone and remain the caller's to release.
    void DestroyAvatarConstant(AvatarConstant* constant, memory::RuntimeBaseAllocator& allocator)
    {
        if (constant == nullptr)
            return;
        allocator.Deallocate(constant->m_HumanSkeletonIndexArray.Get());
        allocator.Deallocate(constant->m_HumanSkeletonReverseIndexArray.Get());
        allocator.Deallocate(constant->m_RootMotionSkeletonIndexArray.Get());
        // Has to be last, because the map pointers above are read out of the record.
        allocator.Deallocate(constant);
    }

    // Each entry gives the class, the earlier field name and the current one; m_AvatarSkeleton,
    // for example, is the name Transfer uses. Entries apply per class, so the m_MotionSetCount
    // rename is listed for both StateConstant and StateMachineConstant.
    void RegisterMovaraFieldRenames()
    {
        RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
        RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
        RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
        RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
        RegisterFieldRename("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
        RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
        RegisterFieldRename("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
        RegisterFieldRename("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    }
} // namespace animation
} // namespace movara
