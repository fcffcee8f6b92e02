/*
 * Streams skeletons and poses, creates, copies and frees them, and converts poses between
 * parent-relative and skeleton-wide transforms. Parents are stored ahead of their children, a rule
 * IsSkeletonValid checks when a skeleton is read and which lets SkeletonPoseComputeGlobal finish
 * in one forward pass. The chain functions do this for a single limb: they walk up from a node,
 * reverse the list and run down it, relying on the global transform above the top node being
 * current. Between skeletons, SkeletonBuildIndexArray matches node identifiers and
 * CopySkeletonPoseByIndex moves transforms through the resulting table.
 */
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
    // Null stands for both a count of 0 and a failed allocation, so a caller that must tell them
    // apart compares with the count it asked for. Elements are value-initialised in place, which
    // makes plain integers such as the node identifiers 0.
    template<class T>
    T* SkeletonAllocateArray(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        if (count == 0)
            return nullptr;
        // The count is widened before the multiplication, so a large count cannot wrap around in
        // 32 bits and yield a block smaller than the loop below fills.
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
        // The arrays go back before the pointers are cleared, because the offsets in the record
        // are what locates them. Without an allocator the pointers are just dropped.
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

    // Limits the consistency checks to the two passes that fill a skeleton, so writing or
    // describing one does not alter it.
    template<class TransferFunction>
    constexpr bool kSkeletonReadPass = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
} // namespace

    template<class TransferFunction>
    void Node::Transfer(TransferFunction& transfer)
    {
        // The binary stream carries no field names, so the order of these lines is the stored
        // layout. Swapping them would make existing data load a parent index as an axes index; the
        // same holds for the other records here.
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
        // A blob stores one m_Count for both the node and the identifier array, so the two cannot
        // disagree there and no separate identifier count is needed.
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
            // On a read this sets m_Count to the number of nodes obtained, which is 0 if their
            // storage could not be allocated. It has to run before idCount is initialised from it.
            TransferMovaraCountedArray(transfer, m_Count, m_Node, "m_Node");
            // The identifiers share the node count; they are read with a count of their own so
            // that a file disagreeing with itself is noticed instead of resizing the nodes.
            std::uint32_t idCount = m_Count;
            TransferMovaraCountedArray(transfer, idCount, m_ID, "m_ID");
            TransferMovaraCountedArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
            if constexpr (kSkeletonReadPass<TransferFunction>)
            {
                // With 20 nodes and 19 identifiers, SkeletonFindNode would run to index 19 of a
                // 19-element array, so the whole skeleton is dropped. A failed allocation of one
                // of the two arrays also ends here, since its count comes back as 0.
                if (idCount != m_Count)
                {
                    ErrorString(FormatString("The skeleton has %u nodes but %u node identifiers; it is read as empty", m_Count, idCount).c_str());
                    SkeletonMakeEmpty(*this, MovaraAllocatorOf(transfer));
                }
                else if (!IsSkeletonValid(*this))
                {
                    // IsSkeletonValid has already logged the reason, so no second message is
                    // issued.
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

// The Transfer templates are defined in this source file, so other translation units can link only
// against the instantiations listed here. Supporting another transfer type means adding a line to
// the macro.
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
        // The arrays are checked before the loop reads them. A count of 0 needs no array, so an
        // empty skeleton is valid.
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
            // Comparing in 64 bits keeps -1 negative; against an unsigned index it would turn into
            // 4294967295 and reject every root. Node 0 can therefore only have parent -1, while
            // node 3 may have -1, 0, 1 or 2. Several roots are accepted.
            if (parent < -1 || parent >= std::int64_t(i))
            {
                ErrorString(FormatString("Skeleton node %u has parent %d: a parent must be a node before it", i, parent).c_str());
                return false;
            }
            const std::int32_t axes = nodes[i].m_AxesId;
            // -1 means the node has no axes; other values must index m_AxesArray. With an
            // m_AxesCount of 0, only -1 passes.
            if (axes < -1 || axes >= std::int64_t(skeleton.m_AxesCount))
            {
                ErrorString(FormatString("Skeleton node %u has axes %d of %u", i, axes, skeleton.m_AxesCount).c_str());
                return false;
            }
        }
        return true;
    }

    // Returns null only if the record itself cannot be allocated. If an array fails, the record
    // comes back with the matching count at 0, so the caller has to compare the counts with what
    // it requested.
    Skeleton* CreateSkeleton(std::uint32_t nodeCount, std::uint32_t axesCount, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(Skeleton), alignof(Skeleton));
        if (memory == nullptr)
            return nullptr;
        Skeleton* skeleton = new(memory) Skeleton();
        Node* nodes = SkeletonAllocateArray<Node>(nodeCount, allocator);
        std::uint32_t* ids = SkeletonAllocateArray<std::uint32_t>(nodeCount, allocator);
        Axes* axes = SkeletonAllocateArray<Axes>(axesCount, allocator);
        // An offset pointer stores the distance from its own address, so it is set once the record
        // is in its final place: a pointer at address 1000 with its array at 1064 holds 64. Moving
        // the record's bytes alone would make it point elsewhere.
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
        skeleton->m_AxesArray.Set(axes);
        // Nodes and identifiers share one count, so losing either array makes it 0. The array that
        // was obtained stays attached, and DestroySkeleton hands it back.
        skeleton->m_Count = nodes != nullptr && ids != nullptr ? nodeCount : 0;
        skeleton->m_AxesCount = axes != nullptr ? axesCount : 0;
        return skeleton;
    }

    // Takes the allocator the skeleton was created from. The record is released last because the
    // offsets to its arrays are stored inside it.
    void DestroySkeleton(Skeleton* skeleton, memory::RuntimeBaseAllocator& allocator)
    {
        if (skeleton == nullptr)
            return;
        allocator.Deallocate(skeleton->m_AxesArray.Get());
        allocator.Deallocate(skeleton->m_ID.Get());
        allocator.Deallocate(skeleton->m_Node.Get());
        allocator.Deallocate(skeleton);
    }

    // The destination must already own arrays at least as large as the source counts; nothing here
    // checks or grows them. Elements are copied one at a time because offset pointers cannot be
    // copied, and so each skeleton keeps its own storage.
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

    // A failed transform allocation still returns a pose, with m_Count 0. The functions here that
    // work on poses limit themselves to that count and so do nothing with it.
    SkeletonPose* CreateSkeletonPose(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(SkeletonPose), 8);
        if (memory == nullptr)
            return nullptr;
        SkeletonPose* pose = new(memory) SkeletonPose();
        math::xform* transforms = count != 0 ? static_cast<math::xform*>(allocator.Allocate(std::uint64_t(count) * sizeof(math::xform), 16)) : nullptr;
        if (transforms != nullptr)
        {
            // The allocated memory holds no meaningful values yet. Identity, with scale 1, leaves
            // a node that nobody writes at its parent instead of collapsing its children.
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

    // Copies the nodes both poses have. Going from 20 nodes to 15 drops the last five; going from
    // 15 to 20 leaves the last five of the destination as they were.
    void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
    {
        const std::uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
        for (std::uint32_t i = 0; i < count; ++i)
            destination.m_X[i] = source.m_X[i];
    }

    // index[i] names the destination node for source node i and needs an entry for each node read.
    // With {2, -1, 0}, source 0 goes to node 2, source 1 is skipped and source 2 goes to node 0,
    // while destination node 1 keeps its value. If two entries name the same node, the later one
    // wins.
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

    // A linear search that returns the first match, so with duplicate identifiers the later nodes
    // are not found.
    std::int32_t SkeletonFindNode(const Skeleton& skeleton, std::uint32_t id)
    {
        for (std::uint32_t i = 0; i < skeleton.m_Count; ++i)
            if (skeleton.m_ID[i] == id)
                return std::int32_t(i);
        return -1;
    }

    // index needs from.m_Count entries; nodes without a counterpart get -1, which
    // CopySkeletonPoseByIndex skips. Each entry costs a search through the other skeleton, so the
    // table is worth keeping rather than rebuilding for each pose.
    void SkeletonBuildIndexArray(std::int32_t* index, const Skeleton& from, const Skeleton& to)
    {
        for (std::uint32_t i = 0; i < from.m_Count; ++i)
            index[i] = SkeletonFindNode(to, from.m_ID[i]);
    }

    // Inverts a table from SkeletonBuildIndexArray: {1, -1, 0} onto three nodes gives {2, 0, -1}.
    // reverse needs to.m_Count entries and must not share memory with index, since it is filled
    // with -1 before index is read. When several nodes map to one target, the last is kept.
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

namespace movara
{
namespace animation
{
namespace
{
    // Whether node is a node of the skeleton and of both poses.
    template<class PoseA, class PoseB>
    bool SkeletonKernelHasNode(const Skeleton& skeleton, const PoseA& a, const PoseB& b, std::int32_t node)
    {
        return node >= 0 && std::uint32_t(node) < skeleton.m_Count && std::uint32_t(node) < a.m_Count && std::uint32_t(node) < b.m_Count;
    }

    // The smallest of the three counts, so a loop up to it stays inside the skeleton and both
    // poses even when they were built for different skeletons.
    std::uint32_t SkeletonKernelCount(const Skeleton& skeleton, std::uint32_t a, std::uint32_t b)
    {
        std::uint32_t count = skeleton.m_Count < a ? skeleton.m_Count : a;
        return count < b ? count : b;
    }

    // An axis scaled to almost nothing cannot be undone. Giving 0 makes the local translation and
    // scale on that axis 0, where a division would produce infinities or NaN that spread down the
    // hierarchy.
    float SkeletonKernelReciprocal(float value) { return std::fabs(value) < 1e-9f ? 0.0f : 1.0f / value; }

    // inverse(parent) * global, reciprocal scales of magnitude below 1e-9 giving 0.
    math::xform SkeletonKernelLocalOf(const math::xform& parent, const math::xform& global)
    {
        const math::float3 r = math::MakeFloat3(SkeletonKernelReciprocal(parent.s.x), SkeletonKernelReciprocal(parent.s.y), SkeletonKernelReciprocal(parent.s.z));
        const math::float4 inverseQ = math::QuatConj(parent.q);
        math::xform local;
        // The exact reverse of how XformMul places a child. With an unrotated parent at x = 1 with
        // scale 2 and a child at global x = 5, this gives (5 - 1) * 0.5 = 2, and XformMul restores
        // 1 + 2 * 2 = 5.
        local.t = math::QuatMulVec(inverseQ, global.t - parent.t) * r;
        local.q = math::QuatMul(inverseQ, global.q);
        local.s = global.s * r;
        // The float3 product leaves w at 0; scales keep 1 there, as in IdentityXform and XformMul.
        local.s.w = 1.0f;
        return local;
    }

    // Applies rotation and scale without translation, treating v as a direction. A caller moving a
    // point has to add m.m3 itself.
    math::float4 SkeletonKernelColumnMul(const math::float4x4& m, const math::float4& v)
    {
        return math::float4{
            m.m0.x * v.x + m.m1.x * v.y + m.m2.x * v.z,
            m.m0.y * v.x + m.m1.y * v.y + m.m2.y * v.z,
            m.m0.z * v.x + m.m1.z * v.y + m.m2.z * v.z,
            0.0f };
    }

    // The nodes from node up to topNode (or the root), topmost first; false for a chain that
    // leaves the skeleton or loops.
    template<class PoseA, class PoseB>
    bool SkeletonKernelChain(const Skeleton& skeleton, const PoseA& a, const PoseB& b, std::int32_t node, std::int32_t topNode, dynamic_array<std::int32_t>& chain)
    {
        chain.clear();
        while (true)
        {
            // A chain without repeats holds at most m_Count nodes, so a longer one means the
            // parents form a loop. On false the list may be partly filled and is not to be used.
            if (!SkeletonKernelHasNode(skeleton, a, b, node) || chain.size() > skeleton.m_Count)
                return false;
            chain.push_back(node);
            const std::int32_t parent = skeleton.m_Node[node].m_ParentId;
            // If topNode is not an ancestor of node, the walk simply ends at the root. With
            // parents {-1, 0, 1, 2}, node 3 and topNode 1 collect 3, 2, 1, which the reversal
            // turns into 1, 2, 3.
            if (node == topNode || parent < 0)
                break;
            node = parent;
        }
        std::reverse(chain.begin(), chain.end());
        return true;
    }

    // Limb chains are a handful of nodes and are updated many times a frame: they are gathered on
    // the stack, and only a longer chain moves to the heap.
    const size_t kSkeletonKernelInlineChain = 32;

    // The array borrows storage from this same object, so a copy would refer to another object's
    // memory; copying is therefore deleted. References to chain must not outlive the buffer.
    struct SkeletonKernelChainBuffer
    {
        std::int32_t storage[kSkeletonKernelInlineChain];
        dynamic_array<std::int32_t> chain{kMemTempAlloc};
        SkeletonKernelChainBuffer() { chain.assign_external(storage, 0, kSkeletonKernelInlineChain); }
        SkeletonKernelChainBuffer(const SkeletonKernelChainBuffer&) = delete;
        SkeletonKernelChainBuffer& operator=(const SkeletonKernelChainBuffer&) = delete;
    };

    // The chain walk checks the nodes in the chain, but the parent of the topmost one lies outside
    // it and is checked here before its transform is read.
    bool SkeletonKernelParentIsUsable(const Skeleton& skeleton, std::uint32_t count, std::int32_t parent)
    {
        return parent >= 0 && std::uint32_t(parent) < count && std::uint32_t(parent) < skeleton.m_Count;
    }
} // namespace

    SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(SkeletonMatrixPose), 8);
        if (memory == nullptr)
            return nullptr;
        SkeletonMatrixPose* pose = new(memory) SkeletonMatrixPose();
        const std::uint32_t count = skeleton.m_Count;
        math::float4x4* matrices = count != 0 ? static_cast<math::float4x4*>(allocator.Allocate(std::uint64_t(count) * sizeof(math::float4x4), 16)) : nullptr;
        if (matrices != nullptr)
        {
            for (std::uint32_t i = 0; i < count; ++i)
                matrices[i] = math::float4x4{ { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 0 } };
        }
        pose->m_X.Set(matrices);
        pose->m_Count = matrices != nullptr ? count : 0;
        return pose;
    }

    void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::RuntimeBaseAllocator& allocator)
    {
        if (pose == nullptr)
            return;
        allocator.Deallocate(pose->m_X.Get());
        allocator.Deallocate(pose);
    }

    // Converts node by node without applying the hierarchy, so the matrices stay in the space the
    // pose was in.
    void SkeletonPoseToMatrixPose(const SkeletonPose& pose, SkeletonMatrixPose& matrices)
    {
        const std::uint32_t count = pose.m_Count < matrices.m_Count ? pose.m_Count : matrices.m_Count;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const math::xform& x = pose.m_X[i];
            math::float4x4& m = matrices.m_X[i];
            math::QuatToColumns(x.q, m.m0, m.m1, m.m2);
            // Scaling the columns applies scale before rotation, the same order as XformMul: an
            // unrotated node with scale (2, 1, 1) gets the first column (2, 0, 0).
            m.m0 = math::float4{ m.m0.x * x.s.x, m.m0.y * x.s.x, m.m0.z * x.s.x, 0.0f };
            m.m1 = math::float4{ m.m1.x * x.s.y, m.m1.y * x.s.y, m.m1.z * x.s.y, 0.0f };
            m.m2 = math::float4{ m.m2.x * x.s.z, m.m2.y * x.s.z, m.m2.z * x.s.z, 0.0f };
            m.m3 = math::float4{ x.t.x, x.t.y, x.t.z, 0.0f };
        }
    }

    // One pass is enough because a parent's global transform is complete before its children need
    // it. The same pose may be passed as local and global, since a local transform is read just
    // before its own slot is overwritten.
    void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
    {
        const std::uint32_t count = SkeletonKernelCount(skeleton, local.m_Count, global.m_Count);
        if (count == 0)
            return;
        global.m_X[0] = local.m_X[0];
        for (std::uint32_t i = 1; i < count; ++i)
        {
            const std::int32_t parent = skeleton.m_Node[i].m_ParentId;
            // Parents come first; anything else (only possible in a skeleton built in code) is
            // taken as a root.
            global.m_X[i] = parent >= 0 && std::uint32_t(parent) < i ? math::XformMul(global.m_X[parent], local.m_X[i]) : local.m_X[i];
        }
    }

    // Multiplies full 3x3 parts, so the shear from a non-uniformly scaled parent above a rotated
    // child is kept, whereas XformMul multiplies scales per component.
    void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
    {
        const std::uint32_t count = SkeletonKernelCount(skeleton, local.m_Count, global.m_Count);
        if (count == 0)
            return;
        global.m_X[0] = local.m_X[0];
        for (std::uint32_t i = 1; i < count; ++i)
        {
            const std::int32_t parent = skeleton.m_Node[i].m_ParentId;
            if (!(parent >= 0 && std::uint32_t(parent) < i))
            {
                global.m_X[i] = local.m_X[i];
                continue;
            }
            const math::float4x4 p = global.m_X[parent];
            const math::float4x4& l = local.m_X[i];
            math::float4x4 result;
            result.m0 = SkeletonKernelColumnMul(p, l.m0);
            result.m1 = SkeletonKernelColumnMul(p, l.m1);
            result.m2 = SkeletonKernelColumnMul(p, l.m2);
            // The child's offset is rotated and scaled by the parent, then shifted by the parent's
            // translation: with a parent at x = 1 of scale 2 and a child at local x = 3, the
            // result is 1 + 6 = 7.
            const math::float4 moved = SkeletonKernelColumnMul(p, l.m3);
            result.m3 = math::float4{ p.m3.x + moved.x, p.m3.y + moved.y, p.m3.z + moved.z, 0.0f };
            global.m_X[i] = result;
        }
    }

    // Updates the nodes from topNode down to node and leaves siblings and other descendants alone.
    // The global transform of topNode's parent must already be current, as it is read but not
    // recomputed. An invalid chain changes nothing.
    void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, std::int32_t node, std::int32_t topNode)
    {
        SkeletonKernelChainBuffer buffer;
        dynamic_array<std::int32_t>& chain = buffer.chain;
        if (!SkeletonKernelChain(skeleton, local, global, node, topNode, chain))
            return;
        for (std::int32_t n : chain)
        {
            const std::int32_t parent = skeleton.m_Node[n].m_ParentId;
            global.m_X[n] = SkeletonKernelParentIsUsable(skeleton, global.m_Count, parent) ? math::XformMul(global.m_X[parent], local.m_X[n]) : local.m_X[n];
        }
    }

    // The inverse of SkeletonPoseComputeGlobalChain. For chains of several nodes the two poses
    // must be distinct: in a shared one, a parent would already be local when its child needs its
    // global transform.
    void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, std::int32_t node, std::int32_t topNode)
    {
        SkeletonKernelChainBuffer buffer;
        dynamic_array<std::int32_t>& chain = buffer.chain;
        if (!SkeletonKernelChain(skeleton, global, local, node, topNode, chain))
            return;
        for (std::int32_t n : chain)
        {
            const std::int32_t parent = skeleton.m_Node[n].m_ParentId;
            local.m_X[n] = SkeletonKernelParentIsUsable(skeleton, global.m_Count, parent) ? SkeletonKernelLocalOf(global.m_X[parent], global.m_X[n]) : global.m_X[n];
        }
    }

    // Writes rotations only; translations and scales in global keep their earlier values and may
    // no longer match. Normalising at each step keeps rounding errors from building up along the
    // chain.
    void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, std::int32_t node, std::int32_t topNode)
    {
        SkeletonKernelChainBuffer buffer;
        dynamic_array<std::int32_t>& chain = buffer.chain;
        if (!SkeletonKernelChain(skeleton, local, global, node, topNode, chain))
            return;
        for (std::int32_t n : chain)
        {
            const std::int32_t parent = skeleton.m_Node[n].m_ParentId;
            global.m_X[n].q = SkeletonKernelParentIsUsable(skeleton, global.m_Count, parent) ? math::QuatNormalize(math::QuatMul(global.m_X[parent].q, local.m_X[n].q)) : local.m_X[n].q;
        }
    }

    void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, std::int32_t node, std::int32_t topNode)
    {
        SkeletonKernelChainBuffer buffer;
        dynamic_array<std::int32_t>& chain = buffer.chain;
        if (!SkeletonKernelChain(skeleton, global, local, node, topNode, chain))
            return;
        for (std::int32_t n : chain)
        {
            const std::int32_t parent = skeleton.m_Node[n].m_ParentId;
            // The conjugate undoes the parent's rotation, which holds for unit quaternions only;
            // normalising the result cannot make up for a parent that is not one.
            local.m_X[n].q = SkeletonKernelParentIsUsable(skeleton, global.m_Count, parent) ? math::QuatNormalize(math::QuatMul(math::QuatConj(global.m_X[parent].q), global.m_X[n].q)) : global.m_X[n].q;
        }
    }

    // Works from local transforms alone by walking up to the root, so no global pose is needed. A
    // node outside the skeleton or the pose gives the identity.
    math::float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, std::int32_t node)
    {
        if (!SkeletonKernelHasNode(skeleton, local, local, node))
            return math::QuatIdentity();
        math::float4 c = local.m_X[node].q;
        std::int32_t ancestor = skeleton.m_Node[node].m_ParentId;
        // The step limit ends the walk even if the parents form a loop.
        for (std::uint32_t steps = 0; SkeletonKernelHasNode(skeleton, local, local, ancestor) && steps < skeleton.m_Count; ++steps)
        {
            const math::float3& s = local.m_X[ancestor].s;
            const float sx = s.x < 0.0f ? -1.0f : 1.0f;
            const float sy = s.y < 0.0f ? -1.0f : 1.0f;
            const float sz = s.z < 0.0f ? -1.0f : 1.0f;
            // Carrying a rotation through a mirroring ancestor flips the components whose other
            // two axes differ in sign. With scale (-1, 1, 1), y and z flip and x stays, so 90
            // degrees about z become -90. Negative scale on all three axes flips nothing, and 0
            // counts as positive.
            if (sy * sz < 0.0f)
                c.x = -c.x;
            if (sx * sz < 0.0f)
                c.y = -c.y;
            if (sx * sy < 0.0f)
                c.z = -c.z;
            c = math::QuatMul(local.m_X[ancestor].q, c);
            ancestor = skeleton.m_Node[ancestor].m_ParentId;
        }
        return c;
    }

    IndexedArray* CreateIndexedArray(std::uint32_t count, const IndexedArray::Element* source, memory::RuntimeBaseAllocator& allocator)
    {
        // 8, not 4: the record holds an 8-byte offset pointer.
        void* memory = allocator.Allocate(sizeof(IndexedArray), alignof(IndexedArray));
        if (memory == nullptr)
            return nullptr;
        IndexedArray* array = new(memory) IndexedArray();
        // A count of 0, a null source or a failed allocation each give a record without elements,
        // and m_Count is set to 0 to match. The elements are copied, so source may be released
        // afterwards.
        IndexedArray::Element* elements = count != 0 && source != nullptr ? static_cast<IndexedArray::Element*>(allocator.Allocate(std::uint64_t(count) * sizeof(IndexedArray::Element), 4)) : nullptr;
        if (elements != nullptr)
            std::memcpy(elements, source, size_t(count) * sizeof(IndexedArray::Element));
        array->m_Data.Set(elements);
        array->m_Count = elements != nullptr ? count : 0;
        return array;
    }

    void DestroyIndexedArray(IndexedArray* array, memory::RuntimeBaseAllocator& allocator)
    {
        if (array == nullptr)
            return;
        allocator.Deallocate(array->m_Data.Get());
        allocator.Deallocate(array);
    }
} // namespace animation
} // namespace movara
