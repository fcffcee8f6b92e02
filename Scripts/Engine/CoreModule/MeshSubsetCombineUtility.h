#pragma once

// The records the native static-batching combiners read field by field: one MeshInstance per
// combined object and one SubMeshInstance per combined submesh. Both are copied as bytes, so
// their layouts are fixed.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct MeshInstance
{
    int32_t meshId;
    int32_t rendererId;
    int32_t extraStreamsMeshId;     // 0 when the renderer has no additional vertex streams
    Matrix4x4 transform;            // the root's world-to-local times the object's local-to-world
    Vector4 staticLightmapST;
    Vector4 realtimeLightmapST;
};

struct SubMeshInstance
{
    int32_t meshId;
    int32_t firstVertex;            // vertices in the batch before this object
    int32_t gameObjectId;
    int32_t subMesh;
    Matrix4x4 transform;
};

static_assert(sizeof(MeshInstance) == 108, "the vertex combiner reads 108-byte mesh records");
static_assert(offsetof(MeshInstance, transform) == 12 && offsetof(MeshInstance, realtimeLightmapST) == 92);
static_assert(sizeof(SubMeshInstance) == 80, "the index combiner reads 80-byte submesh records");
static_assert(offsetof(SubMeshInstance, transform) == 16);

struct GameObject;
// StaticBatchingUtility.Combine: the meshes of the game objects under the root (the root itself
// included) are combined into static batches.
void StaticBatchingUtility_Combine(GameObject* staticBatchRoot);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_MeshSubsetCombineUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_MeshSubsetCombineUtility_MeshInstance);
KAVRIN_DECLARE_CLASS(ZolvaEngine_MeshSubsetCombineUtility_SubMeshInstance);
