#pragma once

// Static batching: the meshes of many static renderers merged into one mesh, vertices moved into
// a common space, one sub-mesh per input sub-mesh with its indices moved to the vertices' new
// place.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Mesh;

// One input of a combination. Usable when the mesh exists and still keeps its vertex bytes, the
// sub-mesh index is one of the mesh's, and the additional mesh is absent or has as many vertices.
struct CombineInstance
{
    Mesh* mesh = nullptr;
    Mesh* additionalVertexStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    int32_t vertexOffset = 0;

    bool IsUsable() const;
};

// The records the script side hands over.
namespace MeshSubsetCombineUtility
{
    struct MeshInstance
    {
        int32_t meshInstanceID;
        int32_t unused;
        int32_t additionalVertexStreamsMeshInstanceID; // 0: none
        float transform[16];                           // column-major
        float lightmapScaleOffset[4];
        float realtimeLightmapScaleOffset[4];
    };
    struct SubMeshInstance
    {
        int32_t meshInstanceID;
        int32_t vertexOffset;
        int32_t unused;
        int32_t subMeshIndex;
        float transform[16];
    };
}

// Every usable instance's whole mesh, transformed, into target (sub-meshes are left to
// CombineMeshIndices). Skinned when some mesh has bone indices and bind poses.
void CombineMeshVertices(const CombineInstance* instances, int count, Mesh& target);
// One sub-mesh per instance (empty for unusable ones), indices moved by the instance's vertex
// offset and reversed under a mirroring transform. A 16-bit target whose vertices need more
// than 16 bits switches to 32-bit indices first (indices are never cut).
void CombineMeshIndices(const CombineInstance* instances, int count, Mesh& target);

namespace MeshScripting
{
    // A new mesh named `name` holding the combined vertices.
    Mesh* CombineMeshVerticesForStaticBatching(const MeshSubsetCombineUtility::MeshInstance* instances, int count, const char* name);
    // Fills the combined mesh's indices, then makes it a static, non-readable mesh that keeps its
    // indices.
    void CombineMeshIndicesForStaticBatching(const MeshSubsetCombineUtility::SubMeshInstance* instances, int count, Mesh& combined);
}
