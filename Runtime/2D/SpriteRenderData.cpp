/*
 * Builds, loads and releases the geometry a sprite is drawn from. Code that writes the mesh first
 * makes the shared record private and only then takes a reference to it, because that step can
 * replace the record. Geometry comes either from a rectangle or from serialized data, whose older
 * layouts are converted to the current vertex streams while reading. Loading does not check the
 * indices against the vertices; that is a separate validation call.
 */
#include "Runtime/2D/SpriteRenderData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SerializedMeshRecords.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>

// One channel mask per stream. No bit occurs in two masks, so a channel has just one stream, and
// the fourth stream stays empty.
const VertexStreamsLayout kSpriteVertexStreamsLayout = { { 0x7u, 0xFF8u, 0x3000u, 0u } };

namespace
{
    const uint32_t kSpriteRenderChannels = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::TexCoord0);
    const uint32_t kSpriteSkinChannels = ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices);

    // Returns null when the allocation fails, so holders of the record have to allow for that.
    SharedMeshData* NewSpriteMeshData()
    {
        void* memory = MallocWithLabel(sizeof(SharedMeshData), 16, kMemSprites, kAllocateOptionNone, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) SharedMeshData(kMemSprites) : nullptr;
    }

    SharedMeshRenderingData* NewSpriteRenderingData()
    {
        void* memory = MallocWithLabel(sizeof(SharedMeshRenderingData), 16, kMemSprites, kAllocateOptionNone, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) SharedMeshRenderingData(kMemSprites) : nullptr;
    }

    struct SerializedSpriteVertex
    {
        DECLARE_SERIALIZE_NO_PPTR(SpriteVertex)
        SpriteVertex v;
    };

    template<class TransferFunction>
    void SerializedSpriteVertex::Transfer(TransferFunction& transfer)
    {
        // Version 2 data has no uv, so v.uv keeps its zero default. The value goes through a
        // serializable copy and back, which lets the same code read and write.
        transfer.SetVersion(2);
        SerializedVector3f pos(v.pos);
        transfer.Transfer(pos, "pos", 0x200000);
        v.pos = pos.Get();
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            SerializedVector2f uv(v.uv);
            transfer.Transfer(uv, "uv", 0x200000);
            v.uv = uv.Get();
        }
    }

    // Position and texcoord0 of vertex i (nothing when the buffer could not be had).
    void SetSpriteVertex(VertexData& vd, uint32_t i, const Vector3f& position, const Vector2f& uv)
    {
        uint8_t* positions = vd.GetChannelDataPtr(ShaderChannel::Position);
        uint8_t* uvs = vd.GetChannelDataPtr(ShaderChannel::TexCoord0);
        // Vertices past the count are ignored, so the buffer must be resized before it is filled.
        if (positions == nullptr || uvs == nullptr || i >= vd.GetVertexCount())
            return;
        memcpy(positions + size_t(i) * vd.GetChannelStride(ShaderChannel::Position), &position, sizeof(Vector3f));
        memcpy(uvs + size_t(i) * vd.GetChannelStride(ShaderChannel::TexCoord0), &uv, sizeof(Vector2f));
    }

    SubMesh WholeSpriteSubMesh(uint32_t indexCount, uint32_t vertexCount)
    {
        SubMesh sub;
        sub.indexCount = indexCount;
        sub.vertexCount = vertexCount;
        return sub;
    }
}

// Leaves exactly position and texcoord0: missing ones are added and others removed. A mesh with
// position and blend weights gains texcoord0 and loses the weights, so a skin must be applied
// after this call.
void SharedMeshData::SetSpriteVertexCount(uint32_t count)
{
    const uint32_t current = m_VertexData.GetChannelMask();
    m_VertexData.Resize(count, kSpriteRenderChannels & ~current, current & ~kSpriteRenderChannels, kSpriteVertexStreamsLayout,
                        kDefaultChannelFormats);
}

void SharedMeshData::SetSpriteIndexCount(uint32_t count)
{
    // The buffer is counted in bytes, two for each 16-bit index.
    m_IndexBuffer.resize_initialized(size_t(count) * 2);
}

SpriteRenderData::SpriteRenderData()
    : meshData(NewSpriteMeshData()), renderingData(NewSpriteRenderingData())
{
}

SpriteRenderData::~SpriteRenderData()
{
    // Device buffers go only with the last reference, since another holder may still draw from
    // them, and only while a device exists. This has to precede the resets, which give up the
    // pointer.
    if (!renderingData.IsNull() && renderingData->GetRefCount() == 1 && IsGfxDevice())
        renderingData->ReleaseBuffers(GetGfxDevice());
    meshData.Reset();
    renderingData.Reset();
}

void SpriteRenderData::ReleaseMeshData()
{
    if (!renderingData.IsNull() && renderingData->GetRefCount() == 1 && IsGfxDevice())
        renderingData->ReleaseBuffers(GetGfxDevice());
    // Fresh records replace the old ones, so other holders keep the old geometry.
    meshData.Reset(NewSpriteMeshData());
    renderingData.Reset(NewSpriteRenderingData());
    SetDirty();
}

void SpriteRenderData::MakeMeshDataUnique()
{
    if (meshData.IsNull())
        meshData.Reset(NewSpriteMeshData());
    else
        meshData.Unshare();
}

uint32_t SpriteRenderData::GetIndexCount() const
{
    if (meshData.IsNull())
        return 0;
    // Bytes to indices: 12 bytes are 6 indices at 16 bits or 3 at 32 bits.
    return static_cast<uint32_t>(meshData->m_IndexBuffer.size() >> (meshData->m_IndexFormat == kIndexFormat32 ? 2 : 1));
}

void SpriteRenderData::BuildRectMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float ox = offset.x, oy = offset.y, p = pixelsPerUnit;
    // Maps a position back to texels as position * p + centre + offset. With x = 10, w = 20, ox =
    // 5 and p = 100, left is -0.15 and the second term 25, so the left edge returns to -15 + 25 =
    // 10. pixelsPerUnit must not be zero, as it divides the corners.
    uvTransform = Vector4f(p, x + w / 2 + ox, p, y + h / 2 + oy);

    MakeMeshDataUnique();
    SharedMeshData& d = *meshData;
    d.SetSpriteVertexCount(4);
    d.SetSpriteIndexCount(6);

    const float left = (-w / 2 - ox) / p, right = (w / 2 - ox) / p;
    const float top = (h / 2 - oy) / p, bottom = (-h / 2 - oy) / p;
    const Vector3f corners[4] = { Vector3f(left, top, 0), Vector3f(right, top, 0), Vector3f(left, bottom, 0), Vector3f(right, bottom, 0) };
    // Texture coordinates are stored as zero because the mapping is held in uvTransform.
    for (uint32_t i = 0; i < 4; ++i)
        SetSpriteVertex(d.m_VertexData, i, corners[i], Vector2f(0, 0));
    // Corners run top left, top right, bottom left, bottom right. Both triangles share the
    // diagonal 1-2 and have the same winding.
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    memcpy(d.m_IndexBuffer.data(), indices, sizeof(indices));
    d.m_SubMeshes.clear();
    d.m_SubMeshes.push_back(WholeSpriteSubMesh(6, 4));
    SetDirty();
}

void SpriteRenderData::ApplySourceSkin(const BoneWeights4* skin, int32_t count)
{
    MakeMeshDataUnique();
    VertexData& vd = meshData->m_VertexData;
    if (count <= 0 || skin == nullptr)
    {
        vd.Resize(vd.GetVertexCount(), 0, kSpriteSkinChannels, kSpriteVertexStreamsLayout, kDefaultChannelFormats);
    }
    else
    {
        // The count never shrinks, so existing vertices survive and the copy below fits. Six
        // records on 4 vertices give 6 vertices; 3 records leave 4 vertices, with only the first
        // three written.
        const uint32_t vertexCount = std::max<uint32_t>(static_cast<uint32_t>(count), vd.GetVertexCount());
        if (vd.Resize(vertexCount, kSpriteSkinChannels & ~vd.GetChannelMask(), 0, kSpriteVertexStreamsLayout, kDefaultChannelFormats))
        {
            // Weights then indices of a vertex lie back to back in their stream: the records copy as they are.
            uint8_t* weights = vd.GetChannelDataPtr(ShaderChannel::BlendWeight);
            // Whole records can be copied only if the stride equals the record size; otherwise the
            // channels exist but nothing is copied.
            if (weights != nullptr && vd.GetChannelStride(ShaderChannel::BlendWeight) == sizeof(BoneWeights4))
                memcpy(weights, skin, size_t(count) * sizeof(BoneWeights4));
        }
    }
    vertexDataDirty = true;
}

bool SpriteRenderData::ValidateLoadedMesh(const char* spriteName)
{
    SharedMeshData& d = *meshData;
    // Incomplete vertex data leaves the indices nothing to refer to, so the whole mesh goes. The
    // message comes first because the resize sets the vertex count to zero.
    if (d.m_VertexData.GetVertexCount() != 0 && !d.m_VertexData.HasCompleteData())
    {
        ErrorStringFormat("Sprite '%s': vertex data holds fewer bytes than its %u vertices need; the mesh is dropped", spriteName,
                          d.m_VertexData.GetVertexCount());
        d.m_VertexData.Resize(0, 0, 0, kSpriteVertexStreamsLayout, kDefaultChannelFormats);
        d.m_IndexBuffer.clear_dealloc();
        d.m_SubMeshes.clear_dealloc();
        return false;
    }
    return DropIndicesOutsideMeshData(d, "Sprite", spriteName);
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");

    // Holders of the old geometry must not see it change during a read, and d must be taken after
    // this call, which may swap the record.
    MakeMeshDataUnique();
    SharedMeshData& d = *meshData;
    const bool converting = transfer.IsConvertingTypeTree();
    TransferConverted<SerializedSubMesh>(
        transfer, "m_SubMeshes", 1, d.m_SubMeshes, [](const SerializedSubMesh& r, SubMesh& s) { s = r.To(); },
        [](const SubMesh& s, SerializedSubMesh& r) { r.From(s); });
    // This asks about the property transferred last, so nothing may be transferred between the
    // sub-meshes and this line. Version 1 data that does have sub-meshes takes the newer path
    // below.
    const bool subMeshesPresent = !converting || transfer.DidReadLastProperty();

    if (!transfer.IsVersionSmallerOrEqual(1) || subMeshesPresent)
    {
        transfer.Transfer(d.m_IndexBuffer, "m_IndexBuffer", 1);
        if (converting && transfer.ConvertEndianess())
        {
            // The buffer is transferred as plain bytes, so 16-bit indices are swapped here by
            // hand: bytes 01 02 become 02 01. An odd last byte is left as it is.
            for (size_t i = 0; i + 1 < d.m_IndexBuffer.size(); i += 2)
                std::swap(d.m_IndexBuffer[i], d.m_IndexBuffer[i + 1]);
        }
        transfer.Transfer(d.m_VertexData, "m_VertexData", 1);
        if (converting && transfer.ConvertEndianess())
            d.m_VertexData.SwapEndianess();
        TransferConverted<SerializedMatrix>(
            transfer, "m_Bindpose", 1, d.m_BindPoses, [](const SerializedMatrix& r, Matrix4x4f& m) { m = r.m; },
            [](const Matrix4x4f& m, SerializedMatrix& r) { r.m = m; });
        if (converting && transfer.IsVersionSmallerOrEqual(2))
        {
            // Version 2 kept the skin beside the vertex data; absent or empty, the blend channels go.
            dynamic_array<SerializedBoneWeights4> skin(kMemTempAlloc);
            transfer.Transfer(skin, "m_SourceSkin");
            dynamic_array<BoneWeights4> weights(kMemTempAlloc);
            for (const SerializedBoneWeights4& w : skin)
                weights.push_back(w.w);
            // Must follow the vertex data, since it resizes that data and compares the skin's
            // length with its vertex count.
            ApplySourceSkin(weights.data(), static_cast<int32_t>(weights.size()));
        }
        transfer.Align();
    }
    else
    {
        // Version 1: whole vertices and 16-bit indices.
        dynamic_array<SerializedSpriteVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // If either list is empty, the mesh is left as it was.
        if (!vertices.empty() && !indices.empty())
        {
            d.SetSpriteIndexCount(static_cast<uint32_t>(indices.size()));
            memcpy(d.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
            d.SetSpriteVertexCount(static_cast<uint32_t>(vertices.size()));
            for (uint32_t i = 0; i < vertices.size(); ++i)
                SetSpriteVertex(d.m_VertexData, i, vertices[i].v.pos, vertices[i].v.uv);
            d.m_SubMeshes.clear();
            d.m_SubMeshes.push_back(WholeSpriteSubMesh(static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(vertices.size())));
        }
    }

    // Both layouts store these fields, so they are transferred outside the branch, in their stored
    // order.
    TransferAsRecord<SerializedRectf>(transfer, textureRect, "textureRect");
    TransferAsRecord<SerializedVector2f>(transfer, textureRectOffset, "textureRectOffset", 0x200000);
    TransferAsRecord<SerializedVector2f>(transfer, atlasRectOffset, "atlasRectOffset", 0x200000);
    transfer.Transfer(settingsRaw, "settingsRaw");
    TransferAsRecord<SerializedVector4f>(transfer, uvTransform, "uvTransform", 0x200000);
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");

}

INSTANTIATE_TEMPLATE_TRANSFER(SpriteRenderData)
