#pragma once

// A mesh's geometry as the render thread and jobs see it: counted references taken on the main
// thread, the last holder (often the graphics device, on its own thread) destroys it and frees
// it under the label it was allocated with. Writers never change a block that others hold: the
// mesh copies it first (Mesh::UnshareMeshData), so a held snapshot stays as it was taken.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/SharedObject.h"

enum IndexFormat : uint32_t
{
    kIndexFormat16 = 0,
    kIndexFormat32 = 1
};

struct SubMesh
{
    uint32_t convertedFirstByte = 0;    // triangle-list form of strips and quads in the uploaded buffer
    uint32_t convertedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// The four-bone skin record of a vertex: weights then bone indices.
struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneWeights4) == 32, "BoneWeights4 is the packed skin stream of a vertex");

// Two normalised weights and two bone indices.
struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

class SharedMeshData : public ThreadSharedObject<SharedMeshData>
{
public:
    explicit SharedMeshData(MemLabelId label);
    // A private copy for copy-on-write: vertex data of the current channels, every array and the
    // index format; count 1.
    SharedMeshData(MemLabelId label, const SharedMeshData& source);
    // That copy, allocated under this block's label (null when the memory cannot be had).
    SharedMeshData* Clone() const;

    VertexData& GetVertexData() { return m_VertexData; }
    const VertexData& GetVertexData() const { return m_VertexData; }

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPoses;
    dynamic_array<uint32_t> m_OneBoneWeights;
    dynamic_array<BoneWeights2> m_TwoBoneWeights;
    dynamic_array<BoneWeights4> m_FourBoneWeights;
    uint32_t m_IndexFormat;

    uint32_t GetIndexSize() const { return m_IndexFormat == kIndexFormat32 ? 4 : 2; }
    // Index value at a position of the index buffer (16 or 32 bits by the format).
    uint32_t GetIndex(size_t position) const;

    // Sprite geometry (Runtime/2D): exactly position and texcoord0 for count vertices, the data of
    // the first min(old, count) kept; and count 16-bit indices.
    void SetSpriteVertexCount(uint32_t count);
    void SetSpriteIndexCount(uint32_t count);
};
