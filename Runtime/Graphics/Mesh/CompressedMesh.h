#pragma once

// The compressed storage form of a mesh: positions, texture coordinates, normal and tangent
// x/y with their z signs, colours, skin weights in 31sts with their bone indices, and the index
// buffer as 16-bit values, each in a packed bit vector. Built for one transfer and dropped after.

#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Serialization/TransferForward.h"

class Mesh;
struct MeshCompressionBits;

struct CompressedMesh
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedMesh)

    PackedBitVectorFloat m_Vertices;
    PackedBitVectorFloat m_UV;
    PackedBitVectorFloat m_Normals;
    PackedBitVectorFloat m_Tangents;
    PackedBitVectorInt m_Weights;
    PackedBitVectorInt m_NormalSigns;
    PackedBitVectorInt m_TangentSigns;
    PackedBitVectorFloat m_FloatColors;
    PackedBitVectorInt m_BoneIndices;
    PackedBitVectorInt m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(Mesh& mesh, const MeshCompressionBits& bits);
    // Fills the mesh's index buffer, vertex data and bone weights. False, with "Corrupt compressed
    // mesh" logged and the mesh left as it was, when the data is inconsistent.
    bool Decompress(Mesh& mesh) const;
    // The item counts agree with the vertex count (and every vector holds its bytes).
    bool IsValid() const;
};
