#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace movara
{
namespace animation
{
namespace
{
    template<class T>
    T* SkeletonAllocateArray(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        if (count == 0)
            return nullptr;
        void* memory = allocator.Allocate(std::uint64_t(count) * sizeof(T), MovaraStorageAlignment<T>());
        if (memory == nullptr)
            return nullptr;
        T* elements = static_cast<T*>(memory);
        for (std::uint32_t i = 0; i < count; ++i)
            new(&elements[i]) T();
        return elements;
    }

    // What a refused read leaves: an empty skeleton, its arrays handed back.
    void SkeletonMakeEmpty(Skeleton& skeleton, memory::RuntimeBaseAllocator* allocator)
    {
        if (allocator != nullptr)
        {
            allocator->Deallocate(skeleton.m_Node.Get());
            allocator->Deallocate(skeleton.m_ID.Get());
            allocator->Deallocate(skeleton.m_AxesArray.Get());
        }
        skeleton.m_Count = 0;
        skeleton.m_AxesCount = 0;
        skeleton.m_Node.Set(nullptr);
        skeleton.m_ID.Set(nullptr);
        skeleton.m_AxesArray.Set(nullptr);
    }

    template<class TransferFunction>
    constexpr bool kSkeletonReadPass = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
} // namespace

    template<class TransferFunction>
    void Node::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ParentId);
        TRANSFER(m_AxesId);
    }

    template<class TransferFunction>
    void Limit::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Min);
        TRANSFER(m_Max);
    }

    template<class TransferFunction>
    void Axes::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PreQ);
        TRANSFER(m_PostQ);
        TRANSFER(m_Sgn);
        TRANSFER(m_Limit);
        TRANSFER(m_Length);
        TRANSFER(m_Type);
    }

    template<class TransferFunction>
    void Skeleton::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_Count);
            transfer.TransferOffsetArray(m_Node.Get(), m_Count, "m_Node");
            transfer.TransferOffsetArray(m_ID.Get(), m_Count, "m_ID");
            TRANSFER(m_AxesCount);
            transfer.TransferOffsetArray(m_AxesArray.Get(), m_AxesCount, "m_AxesArray");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_Count, m_Node, "m_Node");
            // The identifiers share the node count; they are read with a count of their own so
            // that a file disagreeing with itself is noticed instead of resizing the nodes.
            std::uint32_t idCount = m_Count;
            TransferMovaraCountedArray(transfer, idCount, m_ID, "m_ID");
            TransferMovaraCountedArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
            if constexpr (kSkeletonReadPass<TransferFunction>)
            {
                if (idCount != m_Count)
                {
                    ErrorString(FormatString("The skeleton has %u nodes but %u node identifiers; it is read as empty", m_Count, idCount).c_str());
                    SkeletonMakeEmpty(*this, MovaraAllocatorOf(transfer));
                }
                else if (!IsSkeletonValid(*this))
                {
                    SkeletonMakeEmpty(*this, MovaraAllocatorOf(transfer));
                }
            }
        }
    }

    template<class TransferFunction>
    void SkeletonPose::Transfer(TransferFunction& transfer)
    {
        if constexpr (kMovaraBlobPass<TransferFunction>)
        {
            TRANSFER(m_Count);
            transfer.TransferOffsetArray(m_X.Get(), m_Count, "m_X");
        }
        else
        {
            TransferMovaraCountedArray(transfer, m_Count, m_X, "m_X");
        }
    }

#define SKELETON_INSTANTIATE(Record) \
    template void Record::Transfer(BinaryReadTransfer&); \
    template void Record::Transfer(BinaryWriteTransfer&); \
    template void Record::Transfer(TypeTreeBuildTransfer&); \
    template void Record::Transfer(TypeTreeReadTransfer&); \
    template void Record::Transfer(BlobWrite&); \
    template void Record::Transfer(BlobSize&);
    SKELETON_INSTANTIATE(Node)
    SKELETON_INSTANTIATE(Limit)
    SKELETON_INSTANTIATE(Axes)
    SKELETON_INSTANTIATE(Skeleton)
    SKELETON_INSTANTIATE(SkeletonPose)
#undef SKELETON_INSTANTIATE

    bool IsSkeletonValid(const Skeleton& skeleton)
    {
        if (skeleton.m_Count != 0 && (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull()))
        {
            ErrorString(FormatString("The skeleton has %u nodes but no node array", skeleton.m_Count).c_str());
            return false;
        }
        if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
        {
            ErrorString(FormatString("The skeleton has %u axes but no axes array", skeleton.m_AxesCount).c_str());
            return false;
        }
        const Node* nodes = skeleton.m_Node.Get();
        for (std::uint32_t i = 0; i < skeleton.m_Count; ++i)
        {
            const std::int32_t parent = nodes[i].m_ParentId;
            if (parent < -1 || parent >= std::int64_t(i))
            {
                ErrorString(FormatString("Skeleton node %u has parent %d: a parent must be a node before it", i, parent).c_str());
                return false;
            }
            const std::int32_t axes = nodes[i].m_AxesId;
            if (axes < -1 || axes >= std::int64_t(skeleton.m_AxesCount))
            {
                ErrorString(FormatString("Skeleton node %u has axes %d of %u", i, axes, skeleton.m_AxesCount).c_str());
                return false;
            }
        }
        return true;
    }

    Skeleton* CreateSkeleton(std::uint32_t nodeCount, std::uint32_t axesCount, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(Skeleton), alignof(Skeleton));
        if (memory == nullptr)
            return nullptr;
        Skeleton* skeleton = new(memory) Skeleton();
        Node* nodes = SkeletonAllocateArray<Node>(nodeCount, allocator);
        std::uint32_t* ids = SkeletonAllocateArray<std::uint32_t>(nodeCount, allocator);
        Axes* axes = SkeletonAllocateArray<Axes>(axesCount, allocator);
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
        skeleton->m_AxesArray.Set(axes);
        skeleton->m_Count = nodes != nullptr && ids != nullptr ? nodeCount : 0;
        skeleton->m_AxesCount = axes != nullptr ? axesCount : 0;
        return skeleton;
    }

    void DestroySkeleton(Skeleton* skeleton, memory::RuntimeBaseAllocator& allocator)
    {
        if (skeleton == nullptr)
            return;
        allocator.Deallocate(skeleton->m_AxesArray.Get());
        allocator.Deallocate(skeleton->m_ID.Get());
        allocator.Deallocate(skeleton->m_Node.Get());
        allocator.Deallocate(skeleton);
    }

    void CopySkeleton(const Skeleton& source, Skeleton& destination)
    {
        destination.m_Count = source.m_Count;
        for (std::uint32_t i = 0; i < source.m_Count; ++i)
        {
            destination.m_Node[i] = source.m_Node[i];
            destination.m_ID[i] = source.m_ID[i];
        }
        destination.m_AxesCount = source.m_AxesCount;
        for (std::uint32_t i = 0; i < source.m_AxesCount; ++i)
            destination.m_AxesArray[i] = source.m_AxesArray[i];
    }

    SkeletonPose* CreateSkeletonPose(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(SkeletonPose), 8);
        if (memory == nullptr)
            return nullptr;
        SkeletonPose* pose = new(memory) SkeletonPose();
        math::xform* transforms = count != 0 ? static_cast<math::xform*>(allocator.Allocate(std::uint64_t(count) * sizeof(math::xform), 16)) : nullptr;
        if (transforms != nullptr)
        {
            for (std::uint32_t i = 0; i < count; ++i)
                transforms[i] = math::IdentityXform();
        }
        pose->m_X.Set(transforms);
        pose->m_Count = transforms != nullptr ? count : 0;
        return pose;
    }

    SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::RuntimeBaseAllocator& allocator)
    {
        return CreateSkeletonPose(skeleton.m_Count, allocator);
    }

    void DestroySkeletonPose(SkeletonPose* pose, memory::RuntimeBaseAllocator& allocator)
    {
        if (pose == nullptr)
            return;
        allocator.Deallocate(pose->m_X.Get());
        allocator.Deallocate(pose);
    }

    void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
    {
        const std::uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
        for (std::uint32_t i = 0; i < count; ++i)
            destination.m_X[i] = source.m_X[i];
    }

    void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, std::uint32_t count, const std::int32_t* index)
    {
        const std::uint32_t readable = count < source.m_Count ? count : source.m_Count;
        for (std::uint32_t i = 0; i < readable; ++i)
        {
            const std::int32_t target = index[i];
            if (target >= 0 && std::uint32_t(target) < destination.m_Count)
                destination.m_X[target] = source.m_X[i];
        }
    }

    std::int32_t SkeletonFindNode(const Skeleton& skeleton, std::uint32_t id)
    {
        for (std::uint32_t i = 0; i < skeleton.m_Count; ++i)
            if (skeleton.m_ID[i] == id)
                return std::int32_t(i);
        return -1;
    }

    void SkeletonBuildIndexArray(std::int32_t* index, const Skeleton& from, const Skeleton& to)
    {
        for (std::uint32_t i = 0; i < from.m_Count; ++i)
            index[i] = SkeletonFindNode(to, from.m_ID[i]);
    }

    void SkeletonBuildReverseIndexArray(std::int32_t* reverse, const std::int32_t* index, const Skeleton& from, const Skeleton& to)
    {
        for (std::uint32_t j = 0; j < to.m_Count; ++j)
            reverse[j] = -1;
        for (std::uint32_t i = 0; i < from.m_Count; ++i)
        {
            const std::int32_t j = index[i];
            if (j >= 0 && std::uint32_t(j) < to.m_Count)
                reverse[j] = std::int32_t(i);
        }
    }
} // namespace animation
} // namespace movara
