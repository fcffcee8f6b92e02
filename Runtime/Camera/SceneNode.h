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
        // Set on a node whose item must not be filled on the main thread (no job fill of its type).
        kFlagNoMainThreadFill = 0x20,
        kFlagRemovalPending = 0x20000000,
        // The top two bits carry the renderer's shadow-casting mode.
        kFlagShadowCastingShift = 30,
        kFlagShadowCastingMask = 0xC0000000u,
    };

    uint64_t m_SceneCullingMask;
    BaseRenderer* m_Renderer;
    int32_t m_Layer;
    int32_t m_StaticObjectIndex;
    uint32_t m_LODData;
    uint32_t m_LODIndexMask;
    uint32_t m_Flags;
    uint32_t m_Reserved;

    // The values of a node that holds no renderer yet.
    static SceneNode MakeDefault()
    {
        SceneNode node = { kDefaultSceneCullingMask, nullptr, 0, -1, kDefaultLODData, 0, 0, 0 };
        return node;
    }
};
static_assert(sizeof(SceneNode) == 40, "scene nodes are copied as 40-byte records");
