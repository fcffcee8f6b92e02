#pragma once

// What culling reads of one drawable: one per registered renderer in the renderer scene and one
// per intermediate renderer in an intermediate-renderer list, with the world bounds kept beside
// it in a parallel array.

#include <cstdint>

class BaseRenderer;

struct SceneNode
{
    enum : uint64_t { kDefaultSceneCullingMask = 1ull << 63 };
    enum : uint32_t
    {
        kDefaultLODData = 65536,
        // Bits 0-27: the node's LOD-group index (0: not in a LOD group).
        kFlagLODGroupMask = 0x0FFFFFFFu,
        // Set on a node whose item must not be filled on the main thread (no job fill of its type).
        // Kept clear of the LOD-group bits.
        kFlagNoMainThreadFill = 0x10000000u,
        // The node is hidden (its renderer is being removed): culling skips it.
        kFlagRemovalPending = 0x20000000,
        // The top two bits carry the renderer's shadow-casting mode.
        kFlagShadowCastingShift = 30,
        kFlagShadowCastingMask = 0xC0000000u,
    };

    uint64_t m_SceneCullingMask;
    BaseRenderer* m_Renderer;
    int32_t m_Layer;
    int32_t m_StaticObjectIndex;
    uint32_t m_LODData;       // low 16 bits: LOD-data array; high 16 bits: partition key
    uint32_t m_LODIndexMask;  // the LOD levels that hold this renderer
    uint32_t m_Flags;
    // What the renderer asks of culling besides its LOD group (RendererSceneNodeBits); kept out
    // of m_Flags, whose low 28 bits are the LOD group index.
    uint32_t m_RendererFlags;

    uint32_t GetLODArrayIndex() const { return m_LODData & 0xFFFFu; }
    uint32_t GetPartitionKey() const { return m_LODData >> 16; }
    uint32_t GetLODGroupIndex() const { return m_Flags & kFlagLODGroupMask; }
    uint32_t GetShadowCastingMode() const { return m_Flags >> kFlagShadowCastingShift; }

    // The values of a node that holds no renderer yet.
    static SceneNode MakeDefault()
    {
        SceneNode node = { kDefaultSceneCullingMask, nullptr, 0, -1, kDefaultLODData, 0, 0, 0 };
        return node;
    }
};
static_assert(sizeof(SceneNode) == 40, "scene nodes are copied as 40-byte records");
