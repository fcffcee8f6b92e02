#pragma once

// The serialized forms of the geometry records that meshes and sprites both store: "AABB",
// "SubMesh" (version 2; version 1 had a strip flag), "Matrix4x4f" (row by row) and "BoneWeights4",
// and the conversion of a list of such records to and from an in-memory array.

#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Serialization/TransferForward.h"

struct SerializedAABB
{
    DECLARE_SERIALIZE_NO_PPTR(AABB)
    SerializedVector3f m_Center;
    SerializedVector3f m_Extent;

    void From(const AABB& b)
    {
        m_Center = SerializedVector3f(b.m_Center);
        m_Extent = SerializedVector3f(b.m_Extent);
    }
    AABB To() const { return AABB(m_Center.Get(), m_Extent.Get()); }
};

template<class TransferFunction>
void SerializedAABB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Center, "m_Center", 0x200000);
    transfer.Transfer(m_Extent, "m_Extent", 0x200000);
}

struct SerializedSubMesh
{
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    SerializedAABB localAABB;

    void From(const SubMesh& s)
    {
        firstByte = s.firstByte;
        indexCount = s.indexCount;
        topology = s.topology;
        baseVertex = s.baseVertex;
        firstVertex = s.firstVertex;
        vertexCount = s.vertexCount;
        localAABB.From(s.localAABB);
    }
    SubMesh To() const
    {
        SubMesh s;
        s.firstByte = firstByte;
        s.indexCount = indexCount;
        s.topology = topology;
        s.baseVertex = baseVertex;
        s.firstVertex = firstVertex;
        s.vertexCount = vertexCount;
        s.localAABB = localAABB.To();
        return s;
    }
};

template<class TransferFunction>
void SerializedSubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(topology);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    }
    TRANSFER(baseVertex);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
}

// Row-ordered names: "e" followed by the row and the column.
inline const char* const kMatrixElementNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                              "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" };

struct SerializedMatrix
{
    DECLARE_SERIALIZE_NO_PPTR(Matrix4x4f)
    Matrix4x4f m = Matrix4x4f(Matrix4x4f::kIdentity);
};

template<class TransferFunction>
void SerializedMatrix::Transfer(TransferFunction& transfer)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(m.Get(row, column), kMatrixElementNames[row * 4 + column]);
}

struct SerializedBoneWeights4
{
    DECLARE_SERIALIZE_NO_PPTR(BoneWeights4)
    BoneWeights4 w = {};
};

template<class TransferFunction>
void SerializedBoneWeights4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(w.weight[0], "weight[0]");
    transfer.Transfer(w.weight[1], "weight[1]");
    transfer.Transfer(w.weight[2], "weight[2]");
    transfer.Transfer(w.weight[3], "weight[3]");
    transfer.Transfer(w.boneIndex[0], "boneIndex[0]");
    transfer.Transfer(w.boneIndex[1], "boneIndex[1]");
    transfer.Transfer(w.boneIndex[2], "boneIndex[2]");
    transfer.Transfer(w.boneIndex[3], "boneIndex[3]");
}

// A list of serialized records converted from and to an in-memory array.
template<class Record, class Value, class Load, class Store, class TransferFunction>
void TransferConverted(TransferFunction& transfer, const char* name, uint32_t metaFlags, dynamic_array<Value>& values, Load load, Store store)
{
    dynamic_array<Record> records(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        records.resize_initialized(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            store(values[i], records[i]);
    }
    transfer.Transfer(records, name, metaFlags);
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        values.clear();
        values.resize_initialized(records.size());
        for (size_t i = 0; i < records.size() && i < values.size(); ++i)
            load(records[i], values[i]);
    }
}


// Data read from a file is checked before anything draws it: sub-mesh ranges must lie in the
// index buffer and indices must name existing vertices. Otherwise the error is logged ("<kind>
// '<name>': ...") and the indices are dropped (every sub-mesh range emptied); false then.
bool DropIndicesOutsideMeshData(SharedMeshData& data, const char* kind, const char* name);
