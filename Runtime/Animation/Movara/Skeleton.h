#pragma once

// Skeletons (a node hierarchy with parent links, node identifiers and joint axes) and skeleton
// poses (one local or global transform per node), with the kernels that create, copy and look
// them up. Nodes come parents first: a node's parent index is below its own.

#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct Node
    {
        DECLARE_SERIALIZE_NO_PPTR(Node)
        static constexpr size_t kBlobAlignment = 4;
        std::int32_t m_ParentId = -1;
        std::int32_t m_AxesId = -1;
    };

    struct alignas(16) Limit
    {
        DECLARE_SERIALIZE_NO_PPTR(Limit)
        static constexpr size_t kBlobAlignment = 16;
        static constexpr size_t kStreamSize = 24;
        math::float3 m_Min = math::float3{ 1.0f, 1.0f, 1.0f, 0.0f };
        math::float3 m_Max = math::float3{ -1.0f, -1.0f, -1.0f, 0.0f };
    };

    struct alignas(16) Axes
    {
        DECLARE_SERIALIZE_NO_PPTR(Axes)
        static constexpr size_t kBlobAlignment = 16;
        static constexpr size_t kStreamSize = 76;
        math::float4 m_PreQ = math::QuatIdentity();
        math::float4 m_PostQ = math::QuatIdentity();
        math::float3 m_Sgn = math::float3{ 1.0f, 1.0f, 1.0f, 0.0f };
        Limit m_Limit;
        float m_Length = 1.0f;
        std::uint32_t m_Type = 3;
    };

    struct Skeleton
    {
        DECLARE_SERIALIZE_NO_PPTR(Skeleton)
        static constexpr size_t kBlobAlignment = 8;
        // Shared by m_Node and m_ID.
        std::uint32_t m_Count = 0;
        OffsetPtr<Node> m_Node;
        OffsetPtr<std::uint32_t> m_ID;
        std::uint32_t m_AxesCount = 0;
        OffsetPtr<Axes> m_AxesArray;
    };

    struct SkeletonPose
    {
        DECLARE_SERIALIZE_NO_PPTR(SkeletonPose)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_Count = 0;
        OffsetPtr<math::xform> m_X;
    };

    // The shape of a skeleton pose with affine matrices for elements.
    struct SkeletonMatrixPose
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_Count = 0;
        OffsetPtr<math::float4x4> m_X;
    };

    // A counted copy of two-word elements.
    struct IndexedArray
    {
        struct Element
        {
            std::int32_t first;
            std::int32_t second;
        };
        std::uint32_t m_Count = 0;
        OffsetPtr<Element> m_Data;
    };

    static_assert(sizeof(Node) == 8, "Node image");
    static_assert(sizeof(Limit) == 32, "Limit image");
    static_assert(sizeof(Axes) == 96, "Axes image");
    static_assert(sizeof(Skeleton) == 40, "Skeleton image");
    static_assert(sizeof(SkeletonPose) == 16, "SkeletonPose image");

    // nodeCount nodes (parent and axes -1, identifier 0) and axesCount default axes.
    Skeleton* CreateSkeleton(std::uint32_t nodeCount, std::uint32_t axesCount, memory::RuntimeBaseAllocator& allocator);
    // Frees the arrays, then the record; null is ignored.
    void DestroySkeleton(Skeleton* skeleton, memory::RuntimeBaseAllocator& allocator);
    // Copies counts, nodes, identifiers and axes into the destination's arrays, which must have
    // room for the source's counts.
    void CopySkeleton(const Skeleton& source, Skeleton& destination);

    // One identity transform per node of the skeleton.
    SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::RuntimeBaseAllocator& allocator);
    SkeletonPose* CreateSkeletonPose(std::uint32_t count, memory::RuntimeBaseAllocator& allocator);
    void DestroySkeletonPose(SkeletonPose* pose, memory::RuntimeBaseAllocator& allocator);
    // The first min(source count, destination count) transforms.
    void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
    // destination[index[i]] = source[i] for i < count with index[i] not -1 (nor past the destination).
    void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, std::uint32_t count, const std::int32_t* index);

    // Elements with columns (1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,0).
    SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, memory::RuntimeBaseAllocator& allocator);
    void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::RuntimeBaseAllocator& allocator);
    // For the first min(counts) nodes: rotation columns scaled by s, translation column t.
    void SkeletonPoseToMatrixPose(const SkeletonPose& pose, SkeletonMatrixPose& matrices);

    // Kernels over a skeleton whose nodes come parents first. Every index is checked against
    // the skeleton and the poses: nodes outside any of them are left alone.
    //
    // global[0] = local[0], then global[i] = global[parent] * local[i] in node order.
    void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
    void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
    // The globals from top node down to node; the top node's parent global is used as it stands.
    void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, std::int32_t node, std::int32_t topNode);
    // The locals from node up to top node.
    void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, std::int32_t node, std::int32_t topNode);
    // As the chains above, on rotations only (normalised products).
    void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, std::int32_t node, std::int32_t topNode);
    void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, std::int32_t node, std::int32_t topNode);
    // The node's global rotation, each ancestor's mirroring scale flipping the axes it mirrors.
    math::float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, std::int32_t node);

    // A copy of count elements; DestroyIndexedArray frees the array, then the record.
    IndexedArray* CreateIndexedArray(std::uint32_t count, const IndexedArray::Element* source, memory::RuntimeBaseAllocator& allocator);
    void DestroyIndexedArray(IndexedArray* array, memory::RuntimeBaseAllocator& allocator);

    // The first node whose identifier is id, else -1.
    std::int32_t SkeletonFindNode(const Skeleton& skeleton, std::uint32_t id);
    // index[i] = the first node of "to" with the identifier of node i of "from", else -1
    // (from's node count entries).
    void SkeletonBuildIndexArray(std::int32_t* index, const Skeleton& from, const Skeleton& to);
    // reverse (to's node count entries) all -1, then reverse[index[i]] = i for each mapped i of from.
    void SkeletonBuildReverseIndexArray(std::int32_t* reverse, const std::int32_t* index, const Skeleton& from, const Skeleton& to);

    // Whether every parent index is -1 or below its node and every axes index is -1 or inside
    // the axes array; the first fault is logged.
    bool IsSkeletonValid(const Skeleton& skeleton);
} // namespace animation
} // namespace movara
