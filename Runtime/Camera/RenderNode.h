#pragma once

// A render node is the flattened, fixed-size record of one drawable the render loops work from:
// a copy of the renderer's data plus the side data (materials, custom properties, per-type draw
// data) that lives in the queue's pages, and the callbacks that draw and clean it up. Nodes are
// moved with memory copies; the renderer pointer is valid only while the frame runs.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <type_traits>

class BaseRenderer;
class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;

// The part of a renderer's data that every node copies (all of it but the layer mask).
struct RenderNodeRendererPart
{
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_PreviousWorldMatrix;
    AABB m_WorldAABB;
    AABB m_LocalAABB;
    int m_TransformType;
    uint16_t m_StaticBatchFirstSubMesh;
    uint16_t m_StaticBatchSubMeshCount; // 0: the whole mesh
    uint32_t m_SortingKey;
    uint32_t m_SortingGroup;
    Vector4f m_LightmapST;
    Vector4f m_LightmapSTDynamic;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    uint32_t m_Flags; // bits 0-5 renderer type
};

// What a renderer keeps for its nodes.
struct RendererData : RenderNodeRendererPart
{
    enum : uint32_t
    {
        kRendererTypeMask = 0x3F,
        kDefaultFlags = 0x40540,          // cast shadows 1, receive shadows, motion vectors 1, dynamic occludee
        kSortingKeyDefault = 0x80008000u, // layer 0, order 0
        kSortingGroupNone = 0xFFFFF000u,
    };
    enum : uint16_t { kNoLightmap = 0xFFFF };

    uint32_t m_RenderingLayerMask;

    // Identity matrices, empty bounds and the default keys and flags for a renderer type.
    void Reset(uint32_t rendererType);
    // Reset but for the world and previous matrices, both bounds and the transform type, for a
    // renderer whose construction sets those at once (each field is then written once). Inline:
    // a renderer made per batch and frame constructs in one call.
    void ResetAllButTransform(uint32_t rendererType)
    {
        m_StaticBatchFirstSubMesh = 0;
        m_StaticBatchSubMeshCount = 0;
        m_SortingKey = kSortingKeyDefault;
        m_SortingGroup = kSortingGroupNone;
        m_LightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        m_LightmapSTDynamic = m_LightmapST;
        m_LightmapIndex = kNoLightmap;
        m_LightmapIndexDynamic = kNoLightmap;
        m_Flags = (rendererType & kRendererTypeMask) | kDefaultFlags;
        m_RenderingLayerMask = 0xFFFFFFFFu;
    }
    uint32_t GetRendererType() const { return m_Flags & kRendererTypeMask; }
};

// The renderer types with node-fill slots.
enum RendererType : uint32_t
{
    kRendererTypeDefault = 0,
    kRendererTypeMesh = 1,
    kRendererTypeCount = 16,
};

// One material slot of a node: a counted reference to the shared data and its render queue.
struct RenderNodeMaterial
{
    SharedMaterialData* sharedData;
    int customRenderQueue;
};

// A per-material custom property entry (used when a node carries one sheet per material slot).
struct RenderNodeCustomProperties
{
    ShaderPropertySheet* sheet;
    uint32_t hash;       // the sheet's full hash << 1
    uint32_t layoutHash;
};

// Draws node `nodeIndex` alone: channel mask the pass reads, sub-mesh index.
using RenderNodeDrawCallback = void (*)(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, int subMesh);
// Run when the queue is cleared; releases what the node's custom data holds.
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);

// One entry of a run of nodes drawn together.
struct RenderNodeBatchItem
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
    uint64_t reserved;
};
static_assert(sizeof(RenderNodeBatchItem) == 16, "batch items are 16-byte records");

// How a run may be drawn: dynamic batching allowed; instancing data (non-null: draw instanced).
struct RenderNodeBatchSettings
{
    enum : uint32_t { kSecondInstancingMode = 1u << 2, kProbeOcclusion = 1u << 3 };
    bool dynamicBatching = false;
    const void* instancingData = nullptr;
    // kSecondInstancingMode, kProbeOcclusion (the batcher's state bits 2 and 3).
    uint32_t flags = 0;
};

struct RenderNodeBatch
{
    const RenderNodeBatchItem* items;
    int count;
    RenderNodeBatchSettings settings;
};

using RenderNodeBatchCallback = void (*)(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);

struct RenderNode : RenderNodeRendererPart
{
    enum : uint32_t { kCustomPropertiesArray = 1 };
    enum : int { kNodeKindRenderer = 0, kNodeKindSource = 1 };

    int m_NodeKind;
    int m_Layer;
    int m_MaterialCount;
    int m_MeshID;
    float m_LODFade;
    uint8_t m_LODCrossFade;
    float m_SortDistanceOffset;
    void* m_CustomProperties; // ShaderPropertySheet*, or RenderNodeCustomProperties[m_MaterialCount]
    uint32_t m_CustomPropertiesHash;
    uint32_t m_CustomPropertiesLayoutHash;
    uint16_t m_LightProbeProxyIndex;
    uint16_t m_SortTieBreak;
    uint16_t m_ForcedReflectionProbe;
    uint16_t m_ForcedReflectionProbeImportance;
    AABB m_ReflectionProbeLookupBox;
    float m_LightProbeSample[6]; // four weights, the tetrahedron index, a valid flag
    RenderNodeMaterial* m_Materials;
    void* m_CustomData;
    RenderNodeDrawCallback m_DrawCallback;
    RenderNodeDrawCallback m_AlternativeDrawCallback;
    RenderNodeBatchCallback m_BatchCallback;
    RenderNodeCleanupCallback m_CleanupCallback;
    uint32_t m_DrawFlags;  // bit 0: may be dynamically batched; bits 1-2: instancing request
    uint32_t m_DrawFlags2;
    int m_RendererInstanceID;
    BaseRenderer* m_Renderer;

    uint32_t GetRendererType() const { return m_Flags & RendererData::kRendererTypeMask; }
    // The sheet of a material slot (the single sheet when the node has no per-slot array).
    ShaderPropertySheet* GetCustomProperties(int materialSlot) const;
    // Copies the renderer data (all of it but the rendering layer mask) into the node.
    void SetRendererData(const RendererData& data);
};
static_assert(std::is_trivially_copyable_v<RenderNode>, "render nodes are moved with memory copies");
