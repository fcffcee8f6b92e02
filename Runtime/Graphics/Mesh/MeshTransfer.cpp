// The serialized Mesh (layout version 9, plain or compressed) and the readers of the older
// layouts: per-channel arrays (version 5 and older), the "m_Skin" array (version 8 and older) and
// sub-meshes with a strip flag (SubMesh version 1).

#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/SerializedMeshRecords.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cstring>

namespace
{
    // One entry of the old "m_Colors" array, held as a single 32-bit value. Mesh::Transfer copies
    // its 4 bytes unchanged into the Color channel.
    struct SerializedColor32
    {
        DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
        uint32_t rgba = 0;
    };

    template<class TransferFunction>
    void SerializedColor32::Transfer(TransferFunction& transfer)
    {
        TRANSFER(rgba);
    }

    // Stored form of a BlendShapeVertex. The lambdas in BlendShapeData::Transfer convert between
    // the two, so the runtime struct can change without changing the stored layout, as long as
    // those lambdas follow.
    struct SerializedBlendShapeVertex
    {
        DECLARE_SERIALIZE_NO_PPTR(BlendShapeVertex)
        SerializedVector3f vertex, normal, tangent;
        uint32_t index = 0;
    };

    template<class TransferFunction>
    void SerializedBlendShapeVertex::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex", 0x200000);
        transfer.Transfer(normal, "normal", 0x200000);
        transfer.Transfer(tangent, "tangent", 0x200000);
        TRANSFER(index);
    }

    // Wraps the runtime struct itself, so the conversion in both directions is one plain
    // assignment of s.
    struct SerializedMeshBlendShape
    {
        DECLARE_SERIALIZE_NO_PPTR(MeshBlendShape)
        MeshBlendShape s;
    };

    template<class TransferFunction>
    void SerializedMeshBlendShape::Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s.firstVertex, "firstVertex");
        transfer.Transfer(s.vertexCount, "vertexCount");
        transfer.Transfer(s.hasNormals, "hasNormals");
        transfer.Transfer(s.hasTangents, "hasTangents");
        // Padding after the two flags lets the next shape record start at an aligned position.
        // Removing it would change the layout of stored data.
        transfer.Align();
    }

    struct SerializedBlendShapeChannel
    {
        DECLARE_SERIALIZE_NO_PPTR(MeshBlendShapeChannel)
        core::string name;
        uint32_t nameHash = 0;
        int32_t frameIndex = 0;
        int32_t frameCount = 0;
    };

    template<class TransferFunction>
    void SerializedBlendShapeChannel::Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(nameHash);
        TRANSFER(frameIndex);
        TRANSFER(frameCount);
    }

}

// Sends three arrays through their record types and the weights directly. In each
// TransferConverted call the first lambda turns a record into the runtime type for reading and the
// second does the reverse for writing. A field added to one lambda must be added to the other and
// to the record's Transfer, or it is lost in one direction.
template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    TransferConverted<SerializedBlendShapeVertex>(
        transfer, "vertices", 0, vertices,
        [](const SerializedBlendShapeVertex& r, BlendShapeVertex& v) {
            v.vertex = r.vertex.Get();
            v.normal = r.normal.Get();
            v.tangent = r.tangent.Get();
            v.index = r.index;
        },
        [](const BlendShapeVertex& v, SerializedBlendShapeVertex& r) {
            r.vertex = SerializedVector3f(v.vertex);
            r.normal = SerializedVector3f(v.normal);
            r.tangent = SerializedVector3f(v.tangent);
            r.index = v.index;
        });
    TransferConverted<SerializedMeshBlendShape>(
        transfer, "shapes", 0, shapes, [](const SerializedMeshBlendShape& r, MeshBlendShape& s) { s = r.s; },
        [](const MeshBlendShape& s, SerializedMeshBlendShape& r) { r.s = s; });
    TransferConverted<SerializedBlendShapeChannel>(
        transfer, "channels", 0, channels,
        [](const SerializedBlendShapeChannel& r, MeshBlendShapeChannel& c) {
            c.name.assign(r.name.c_str(), kMemString);
            c.nameHash = r.nameHash;
            c.frameIndex = r.frameIndex;
            c.frameCount = r.frameCount;
        },
        [](const MeshBlendShapeChannel& c, SerializedBlendShapeChannel& r) {
            r.name = c.name.c_str();
            r.nameHash = c.nameHash;
            r.frameIndex = c.frameIndex;
            r.frameCount = c.frameCount;
        });
    transfer.Transfer(fullWeights, "fullWeights");
}

namespace
{
    // Data read from a file is checked before anything uses it: sub-mesh ranges must lie in the
    // index buffer, indices and blend-shape indices must name existing vertices.
    void ValidateLoadedMesh(Mesh& mesh, BlendShapeData& shapes)
    {
        SharedMeshData& d = mesh.GetSharedMeshDataForWrite();
        const uint32_t vertexCount = d.m_VertexData.GetVertexCount();
        // Changes indices and sub-meshes but not vertices, so the vertexCount taken above still
        // holds for the blend shapes below.
        DropIndicesOutsideMeshData(d, "Mesh", mesh.GetName());
        for (const BlendShapeVertex& v : shapes.vertices)
        {
            // With no vertices, vertexCount is 0 and the first blend-shape vertex already fails
            // this test.
            if (v.index >= vertexCount)
            {
                ErrorStringFormat("Mesh '%s': blend shape vertex index %u is past the vertex count %u; the blend shapes are dropped",
                                  mesh.GetName(), v.index, vertexCount);
                // Clearing empties the array this loop is walking and that v refers to. The
                // message must therefore be built before it, and the break must follow at once.
                shapes.Clear();
                break;
            }
        }
    }
}

// Returns true and changes nothing when each sub-mesh fits. One bad range or index empties the
// whole index buffer and returns false, while the vertices stay as they are.
bool DropIndicesOutsideMeshData(SharedMeshData& d, const char* kind, const char* name)
{
    const uint32_t vertexCount = d.m_VertexData.GetVertexCount();
    const size_t indexSize = d.GetIndexSize();
    const size_t totalIndices = d.m_IndexBuffer.size() / indexSize;
    bool dropIndices = false;
    // The inner loop's break leaves only that loop; testing dropIndices here ends the outer one
    // too, so one message is logged for a mesh.
    for (size_t s = 0; s < d.m_SubMeshes.size() && !dropIndices; ++s)
    {
        const SubMesh& sub = d.m_SubMeshes[s];
        // The start must fall on a whole index, or the division would silently round it down. The
        // sum is made in 64 bits so a huge indexCount cannot wrap round and pass. With 16-bit
        // indices and a 12-byte buffer there are 6 indices: firstByte 6 with indexCount 3 ends at
        // 6 and fits, indexCount 4 ends at 7 and is refused.
        if (sub.firstByte % indexSize != 0 || uint64_t(sub.firstByte / indexSize) + sub.indexCount > totalIndices)
        {
            ErrorStringFormat("%s '%s': sub-mesh %u lies outside the index buffer; the indices are dropped", kind, name, unsigned(s));
            dropIndices = true;
            break;
        }
        const size_t first = sub.firstByte / indexSize;
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            // The vertex actually used is the index plus baseVertex, so the sum is what gets
            // tested. Index 10 with baseVertex 95 gives 105 and fails in a mesh of 100 vertices,
            // though 10 alone would pass.
            if (uint64_t(d.GetIndex(first + i)) + sub.baseVertex >= vertexCount)
            {
                ErrorStringFormat("%s '%s': sub-mesh %u references vertex %llu of %u; the indices are dropped", kind, name, unsigned(s),
                                  (unsigned long long)(uint64_t(d.GetIndex(first + i)) + sub.baseVertex), vertexCount);
                dropIndices = true;
                break;
            }
        }
    }
    if (!dropIndices)
        return true;
    d.m_IndexBuffer.clear_dealloc();
    // The sub-mesh entries stay, so their number is unchanged; they become empty ranges that refer
    // to nothing in the cleared buffer.
    for (SubMesh& sub : d.m_SubMeshes)
    {
        sub.firstByte = 0;
        sub.indexCount = 0;
        sub.firstVertex = sub.vertexCount = sub.baseVertex = 0;
    }
    return false;
}

// One body serves reading, writing and cloning, so the order of the Transfer calls is the stored
// layout and must not change without a new version. Geometry goes either through the plain index
// and vertex data or through m_CompressedMesh, but the current layout contains the properties of
// both. Work that depends on the finished geometry waits for the reading block at the end.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The tests for version 8 and version 5 below compare against the version of the stored data,
    // so a layout change needs a higher number here and a matching branch.
    transfer.SetVersion(9);
    // Must come before d is bound, because the reads below write straight into the block that
    // m_SharedData points to.
    UnshareMeshData();
    SharedMeshData& d = *m_SharedData;

    TransferConverted<SerializedSubMesh>(
        transfer, "m_SubMeshes", 1, d.m_SubMeshes, [](const SerializedSubMesh& r, SubMesh& s) { s = r.To(); },
        [](const SubMesh& s, SerializedSubMesh& r) { r.From(s); });
    transfer.Transfer(m_Shapes, "m_Shapes", 1);
    TransferConverted<SerializedMatrix>(
        transfer, "m_BindPose", 1, d.m_BindPoses, [](const SerializedMatrix& r, Matrix4x4f& m) { m = r.m; },
        [](const Matrix4x4f& m, SerializedMatrix& r) { r.m = m; });
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", 1);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", 1);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", 1);
    transfer.Transfer(m_IsReadable, "m_IsReadable", 1);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", 1);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", 1);
    transfer.Align();
    // The level is an index into kMeshCompressionBits further down, so a value above 3 is replaced
    // before anything uses it. This has to happen before compressed is worked out, as 0 selects
    // the plain path.
    if (m_MeshCompression > 3)
    {
        ErrorStringFormat("Mesh '%s': unknown compression level %d, read as plain", GetName(), int(m_MeshCompression));
        m_MeshCompression = 0;
    }

    // Clones take the plain path whatever the compression level, so copying a mesh costs no
    // precision. Both clone flags are tested together because the writing and the reading side
    // must choose the same path.
    const bool cloning = (transfer.GetFlags() & (kTransferFlagCloneWrite | kTransferFlagCloneRead)) != 0;
    const bool compressed = m_MeshCompression != 0 && !cloning;
    const bool converting = transfer.IsConvertingTypeTree();

    int32_t indexFormat = static_cast<int32_t>(d.m_IndexFormat);
    transfer.Transfer(indexFormat, "m_IndexFormat", 1);
    // When converting, data without this property leaves the format as it was. DidReadLastProperty
    // speaks of the latest Transfer call, so no other call may come between. A stored value other
    // than 1 selects 16-bit indices.
    if (transfer.IsReading() && (!converting || transfer.DidReadLastProperty()))
        d.m_IndexFormat = indexFormat == 1 ? kIndexFormat32 : kIndexFormat16;

    // Declared outside the branches because old data has "m_Skin" in both. It is kept until the
    // vertices are loaded, since the weights can be matched to them only then.
    dynamic_array<SerializedBoneWeights4> skin(kMemTempAlloc);
    if (!compressed)
    {
        transfer.Transfer(d.m_IndexBuffer, "m_IndexBuffer", 1);
        // The buffer travels as bytes, so the transfer cannot swap its 16- or 32-bit elements
        // itself. The swap comes after the index format has been settled.
        if (converting && transfer.ConvertEndianess())
            SwapIndexBufferEndianess();
        if (converting && transfer.IsVersionSmallerOrEqual(8))
            transfer.Transfer(skin, "m_Skin");
        if (converting && transfer.IsVersionSmallerOrEqual(5))
        {
            // Old layouts keep one tightly packed array per channel. They are read into temporary
            // arrays first, because the vertex buffer can be laid out only once it is known which
            // channels have data.
            dynamic_array<SerializedVector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
            dynamic_array<SerializedVector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
            dynamic_array<SerializedVector4f> tangents(kMemTempAlloc);
            dynamic_array<SerializedColor32> colors(kMemTempAlloc);
            transfer.Transfer(vertices, "m_Vertices");
            transfer.Transfer(uv0, "m_UV");
            transfer.Transfer(uv1, "m_UV1");
            transfer.Transfer(tangents, "m_Tangents");
            transfer.Transfer(normals, "m_Normals");
            transfer.Transfer(colors, "m_Colors");
            // The position array alone decides the vertex count; an empty array leaves its channel
            // out of the mask.
            const uint32_t count = static_cast<uint32_t>(vertices.size());
            uint32_t mask = 0;
            mask |= vertices.empty() ? 0 : ChannelBit(ShaderChannel::Position);
            mask |= normals.empty() ? 0 : ChannelBit(ShaderChannel::Normal);
            mask |= tangents.empty() ? 0 : ChannelBit(ShaderChannel::Tangent);
            mask |= uv0.empty() ? 0 : ChannelBit(ShaderChannel::TexCoord0);
            mask |= uv1.empty() ? 0 : ChannelBit(ShaderChannel::TexCoord1);
            mask |= colors.empty() ? 0 : ChannelBit(ShaderChannel::Color);
            if (count != GetVertexCount() || mask != GetVertexData().GetChannelMask())
                ResizeVertices(count, mask, 0, kDefaultChannelFormats, GetStreamsLayoutForChannels(mask));
            // Goes through m_SharedData again instead of d, so the copies land in the block the
            // mesh holds after ResizeVertices.
            VertexData& vd = m_SharedData->m_VertexData;
            // Spreads a packed array, bytes per element, over a channel whose elements lie stride
            // apart. The shorter of array and vertex count wins: 10 normals for 12 vertices fill
            // the first 10 and leave the last two alone. A channel without a data pointer is
            // skipped.
            auto copy = [&](ShaderChannel channel, const void* src, size_t length, uint32_t bytes) {
                uint8_t* p = vd.GetChannelDataPtr(channel);
                const uint32_t stride = vd.GetChannelStride(channel);
                const size_t n = std::min<size_t>(length, vd.GetVertexCount());
                for (size_t v = 0; v < n && p != nullptr && vd.HasCompleteData(); ++v)
                    memcpy(p + v * stride, static_cast<const uint8_t*>(src) + v * bytes, bytes);
            };
            copy(ShaderChannel::Position, vertices.data(), vertices.size(), 12);
            copy(ShaderChannel::Normal, normals.data(), normals.size(), 12);
            copy(ShaderChannel::TexCoord0, uv0.data(), uv0.size(), 8);
            copy(ShaderChannel::TexCoord1, uv1.data(), uv1.size(), 8);
            copy(ShaderChannel::Tangent, tangents.data(), tangents.size(), 16);
            copy(ShaderChannel::Color, colors.data(), colors.size(), 4);
        }
        else
        {
            transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", 1);
            if (converting && transfer.ConvertEndianess())
                m_SharedData->m_VertexData.SwapEndianess();
        }
        if (converting && transfer.IsVersionSmallerOrEqual(8) && !skin.empty())
        {
            // Runs after the vertex data is in place, as it compares with the vertex count. On a
            // mismatch the weights are dropped with an error and the mesh loads without them.
            if (skin.size() == GetVertexCount())
            {
                dynamic_array<BoneWeights4> weights(kMemTempAlloc);
                for (const SerializedBoneWeights4& w : skin)
                    weights.push_back(w.w);
                SetBoneWeights(weights.data(), static_cast<uint32_t>(weights.size()));
            }
            else
                ErrorString("Serialized bone weights have unexpected size");
        }
    }
    else
    {
        // The compressed form still contains these properties, so throwaway objects keep the
        // stream in step: empty ones are written, and whatever is read is discarded. No byte swap
        // is needed for data nobody uses.
        dynamic_array<uint8_t> droppedIndices(kMemTempAlloc);
        VertexData droppedVertices;
        transfer.Transfer(droppedIndices, "m_IndexBuffer", 1);
        if (converting && transfer.IsVersionSmallerOrEqual(8))
            transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(droppedVertices, "m_VertexData", 1);
    }

    CompressedMesh compressedMesh;
    // Compression must run before the transfer and decompression after it. In the plain case an
    // empty CompressedMesh is still transferred, which keeps the layout the same for both.
    if (compressed && transfer.IsWriting())
        compressedMesh.Compress(*this, kMeshCompressionBits[m_MeshCompression]);
    transfer.Transfer(compressedMesh, "m_CompressedMesh", 1);
    if (compressed && transfer.IsReading() && (!converting || transfer.DidReadLastProperty()))
        compressedMesh.Decompress(*this);

    SerializedAABB bounds;
    // Filled from the current bounds first, because the same object supplies the value when
    // writing and receives it when reading.
    bounds.From(m_LocalAABB);
    transfer.Transfer(bounds, "m_LocalAABB", 1);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1);

    // Nothing fills these arrays beforehand, so writing stores them empty. On reading they last
    // just long enough to create the collision meshes below.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", 1);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", 1);
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");

    if (transfer.IsReading())
    {
        m_LocalAABB = bounds.To();
        // A collision mesh that already exists is kept, so reading again into the same object does
        // not overwrite its pointer.
        if (!bakedConvex.empty() && m_CollisionData.convexMesh == nullptr)
            m_CollisionData.convexMesh = CreateBakedCollisionMesh(true, bakedConvex.data(), bakedConvex.size());
        if (!bakedTriangles.empty() && m_CollisionData.triangleMesh == nullptr)
            m_CollisionData.triangleMesh = CreateBakedCollisionMesh(false, bakedTriangles.data(), bakedTriangles.size());
        // Placed after both the plain and the compressed path, so one check covers the geometry
        // however it arrived. It also comes before the data is marked dirty, since it may empty
        // the index buffer.
        ValidateLoadedMesh(*this, m_Shapes);
        m_DirtyFlags |= kMeshVertexDataDirty | kMeshIndexDataDirty;
        m_CachedIndex = -1;
        ReleaseDerivedCache();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
ZOLVA_IMPLEMENT_CLASS(Mesh, 43, kClassNoFlags)
