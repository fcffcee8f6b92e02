#pragma once

// Blend trees: the motion of an animator state as a flat array of nodes, parents before their
// children, node 0 the root. Leaves name clips of the controller's motion list; inner nodes
// spread their weight over their children by one or two float parameters (1D thresholds, 2D
// directional or cartesian layouts) or by one parameter per child (direct). An evaluation
// writes the weight of every reached leaf and the blended duration into an output sized once.

#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;

namespace movara
{
namespace animation
{
    struct ClipMuscleConstant;
    struct ValueArrayConstant;
    struct ValueArray;

    enum BlendTreeType : std::uint32_t
    {
        kBlendTree1D = 0,
        kBlendTreeSimpleDirectional2D = 1,
        kBlendTreeFreeformDirectional2D = 2,
        kBlendTreeFreeformCartesian2D = 3,
        kBlendTreeDirect = 4,
    };

    constexpr std::uint32_t kBlendTreeNoParameter = 0xFFFFFFFFu;
    constexpr std::uint32_t kBlendTreeNoClip = 0xFFFFFFFFu;

    struct BlendVector2
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    struct Blend1dData
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_ChildThresholdCount = 0;
        OffsetPtr<float> m_ChildThresholdArray;
    };

    struct Blend2dNeighbourList
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_NeighbourCount = 0;
        OffsetPtr<std::uint32_t> m_NeighbourArray;
    };

    // Precomputed by whoever builds the controller; pair (i, j) lives at j * childCount + i.
    struct Blend2dData
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_ChildPositionCount = 0;
        OffsetPtr<BlendVector2> m_ChildPositionArray;
        std::uint32_t m_ChildMagnitudeCount = 0;
        OffsetPtr<float> m_ChildMagnitudeArray;
        std::uint32_t m_ChildPairVectorCount = 0;
        OffsetPtr<BlendVector2> m_ChildPairVectorArray;
        std::uint32_t m_ChildPairAvgMagInvCount = 0;
        OffsetPtr<float> m_ChildPairAvgMagInvArray;
        std::uint32_t m_ChildNeighborListCount = 0;
        OffsetPtr<Blend2dNeighbourList> m_ChildNeighborListArray;
    };

    struct BlendDirectData
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_ChildBlendEventIDCount = 0;
        OffsetPtr<std::uint32_t> m_ChildBlendEventIDArray;
        bool m_NormalizedBlendValues = false;
    };

    struct BlendTreeNodeConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_BlendType = kBlendTree1D;
        std::uint32_t m_BlendEventID = kBlendTreeNoParameter;
        std::uint32_t m_BlendEventYID = kBlendTreeNoParameter;
        std::uint32_t m_ChildCount = 0;
        OffsetPtr<std::uint32_t> m_ChildIndices;
        OffsetPtr<Blend1dData> m_Blend1dData;
        OffsetPtr<Blend2dData> m_Blend2dData;
        OffsetPtr<BlendDirectData> m_BlendDirectData;
        std::uint32_t m_ClipID = kBlendTreeNoClip;
        float m_Duration = 1.0f;        // duration scale
        float m_CycleOffset = 0.0f;
        bool m_Mirror = false;
    };

    struct BlendTreeConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_NodeCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeNodeConstant> > m_NodeArray;
    };

    // The clips a controller's trees and states refer to by clip index. The constant gives a
    // clip's length (stop minus start time); the clip object is what the playables bind.
    struct MotionListEntry
    {
        ::AnimationClip* m_Clip = nullptr;
        const ClipMuscleConstant* m_Constant = nullptr;
    };
    struct MotionList
    {
        const MotionListEntry* m_Entries = nullptr;
        std::uint32_t m_Count = 0;
    };
    // Stop minus start time of the entry's constant; 0 when the entry or its constant is missing.
    float MotionListClipLength(const MotionList* motions, std::uint32_t clipIndex);

    struct BlendTreeInput
    {
        const ValueArrayConstant* m_ValuesConstant = nullptr;
        const ValueArray* m_Values = nullptr;
    };

    struct BlendTreeLeafOutput
    {
        float m_BlendValue = 0.0f;      // weight
        std::int32_t m_ID = 0;          // clip index, -1 = empty entry
        float m_TimeScale = 1.0f;
        std::uint32_t m_Mirror = 0;
        float m_CycleOffset = 0.0f;
        std::int32_t m_LeafOrdinal = 0;
    };

    struct BlendTreeOutput
    {
        BlendTreeLeafOutput* m_OutputBlendArray = nullptr;
        std::uint32_t m_MaxBlendCount = 0;
        float m_Duration = 0.0f;
    };

    struct BlendTreeWorkspace
    {
        std::uint32_t m_Capacity = 0;
        float* m_NodeWeights = nullptr;
        float* m_ChildWeights = nullptr;
        std::int32_t* m_IntScratch = nullptr;
        BlendVector2* m_PositionScratch = nullptr;
    };

    BlendTreeConstant* CreateSingleClipBlendTree(std::uint32_t clipIndex, memory::RuntimeBaseAllocator& allocator);
    // Null-safe; frees every piece reachable from the tree.
    void DestroyBlendTree(BlendTreeConstant* tree, memory::RuntimeBaseAllocator& allocator);

    BlendTreeInput* CreateBlendTreeInput(memory::RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeInput(BlendTreeInput* input, memory::RuntimeBaseAllocator& allocator);
    BlendTreeOutput* CreateBlendTreeOutput(std::uint32_t capacity, memory::RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::RuntimeBaseAllocator& allocator);
    BlendTreeWorkspace* CreateBlendTreeWorkspace(std::uint32_t capacity, memory::RuntimeBaseAllocator& allocator);
    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::RuntimeBaseAllocator& allocator);

    // Whether every node exists, every child index is after its parent and below the node count,
    // and every node's data arrays hold one entry per child (2D pair arrays count squared,
    // neighbours below the child count). The first fault is logged.
    bool IsBlendTreeValid(const BlendTreeConstant& tree);

    // Fills the output's leaf entries and blended duration. A tree that is not valid, or whose
    // nodes do not fit the workspace, gives no leaves and a duration of 1.
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
        BlendTreeWorkspace& workspace, const MotionList* motions);

    // The child weights of one inner node for blend values x (and y); type 4 only zeroes them.
    // childWeights holds the node's child count; the workspace's scratch must hold as many.
    void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);

    // The kernels by layout, for m children.
    void ComputeBlend1dWeights(const Blend1dData& data, float x, float* weights, std::uint32_t m);
    void ComputeBlendSimpleDirectional2dWeights(const Blend2dData& data, float x, float y, float* weights, std::uint32_t m);
    void ComputeBlendFreeformDirectional2dWeights(const Blend2dData& data, float x, float y, float* weights, float* scratchAngles, float* scratchRadial, std::uint32_t m);
    void ComputeBlendFreeformCartesian2dWeights(const Blend2dData& data, float x, float y, float* weights, std::uint32_t m);

    // The largest node count of any tree given.
    std::uint32_t BlendTreeNodeCount(const BlendTreeConstant* tree);
} // namespace animation
} // namespace movara
