// The mesh's device side: uploading vertex streams and indices, the triangle-list form of strip
// and quad sub-meshes, and the draw range of a sub-mesh.

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TriangleStripConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cmath>
#include <cstring>

namespace
{
    // Skinning ids come from, and go back to, the real device (the client device of threaded
    // rendering only forwards).
    GfxDevice& SkinningIDDevice(GfxDevice& device)
    {
        // The getter may return null, and then the device passed in serves as the source of ids.
        GfxDevice* real = GetRealGfxDeviceUnchecked();
        return real != nullptr ? *real : device;
    }

    // The channels a skinning pass reads or writes: position, normal, tangent, blend weights and
    // blend indices.
    const uint32_t kSkinnedStreamChannels = 0x3007;
    // Added to the vertex target with +, so it may go in only once per description. UploadToGpu
    // adds it when it carries an old id over or when it allocates a new one, and the test for id 0
    // keeps the two cases apart.
    const uint32_t kSkinningTargetBit = 4;
}

// Frees a buffer together with its skinning id and nulls the caller's pointer, which comes in by
// reference. A null buffer is accepted, and id 0 means the buffer has none. UploadToGpu bypasses
// this when the id has to outlive the buffer.
void SharedMeshRenderingData::DeleteBuffer(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer != nullptr)
    {
        // Read before the delete, because the description goes away with the buffer.
        const uint32_t skinningID = buffer->desc.computeBufferID;
        device.DeleteBuffer(buffer);
        if (skinningID != 0)
            SkinningIDDevice(device).ReleaseSkinningID(skinningID);
    }
    buffer = nullptr;
}

// With m_VertexFormat back to null, FillMeshBuffers reports failure instead of handing out
// streams.
void SharedMeshRenderingData::ReleaseBuffers(GfxDevice& device)
{
    DeleteBuffer(device, m_IndexBuffer);
    for (MeshVertexStreamBuffer& stream : m_VertexStreams)
    {
        DeleteBuffer(device, stream.buffer);
        stream.stride = 0;
    }
    m_VertexFormat = nullptr;
}

// dataStaysValid says whether the bytes outlive this call: UploadToGpu passes true for the mesh's
// own index array and false for its temporary converted one.
void SharedMeshRenderingData::SetIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, bool dataStaysValid)
{
    // Updating in place needs an identical description and usage 1 or 2. A buffer with usage 0 is
    // replaced even when its size and stride are unchanged.
    if (m_IndexBuffer != nullptr && m_IndexBuffer->desc == desc && (desc.usage == 1 || desc.usage == 2))
    {
        device.UpdateBuffer(m_IndexBuffer, data, dataStaysValid ? 1 : 0);
        return;
    }
    DeleteBuffer(device, m_IndexBuffer);
    m_IndexBuffer = device.CreateBuffer(desc);
    device.UpdateBuffer(m_IndexBuffer, data, dataStaysValid ? 1 : 0);
}

namespace
{
    // Appends the triangle-list form of every strip and quad sub-mesh to the index array (whose
    // front holds the stored indices) and records where it lies.
    template<typename Index>
    void ConvertStripsAndQuadsToTriangles(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint8_t>& indices)
    {
        dynamic_array<uint32_t> converted(kMemTempAlloc);
        for (SubMesh& sub : subMeshes)
        {
            if (sub.topology != kPrimitiveTriangleStrip && sub.topology != kPrimitiveQuads)
                continue;
            // Summed in 64 bits, since a large firstByte plus the byte length could wrap in 32 and
            // pass the test. A range that ends past the array is skipped rather than read.
            if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * sizeof(Index) > indices.size())
                continue;
            const Index* source = reinterpret_cast<const Index*>(indices.data() + sub.firstByte);
            converted.clear();
            if (sub.topology == kPrimitiveTriangleStrip)
            {
                // Widened copy: the strip expansion reads 16- or 32-bit sources alike.
                dynamic_array<uint32_t> strip(kMemTempAlloc);
                for (uint32_t i = 0; i < sub.indexCount; ++i)
                    strip.push_back(source[i]);
                AppendStripAsTriangles(strip.data(), strip.size(), converted);
            }
            else
            {
                // Only whole groups of four are taken: with indexCount 10, q runs over 0 and 4,
                // and the last two indices are dropped.
                for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
                {
                    // Splits along the diagonal from the first to the third corner and keeps the
                    // winding: 0 1 2 3 becomes 0 1 2 and 0 2 3.
                    const uint32_t quad[6] = { source[q], source[q + 1], source[q + 2], source[q], source[q + 2], source[q + 3] };
                    for (uint32_t v : quad)
                        converted.push_back(v);
                }
            }
            // The list goes where the array ends now. Take 16-bit indices and a single quad
            // sub-mesh of 8 indices: the array holds 16 bytes, so start is 16; two quads give 12
            // indices, the array grows to 40 bytes, and the sub-mesh records first byte 16 and
            // count 12.
            const size_t start = indices.size();
            indices.resize_initialized(start + converted.size() * sizeof(Index), 0);
            // A resize that fell short ends the whole conversion, so neither this sub-mesh nor the
            // ones after it record a new range.
            if (indices.size() != start + converted.size() * sizeof(Index))
                return;
            // Taken after the resize, which may move the storage. For the same reason source must
            // not be read from here on.
            Index* out = reinterpret_cast<Index*>(indices.data() + start);
            for (size_t i = 0; i < converted.size(); ++i)
                out[i] = static_cast<Index>(converted[i]);
            sub.convertedFirstByte = static_cast<uint32_t>(start);
            sub.convertedIndexCount = static_cast<uint32_t>(converted.size());
        }
    }
}

namespace
{
    // The stored range, or the triangle-list form for strips the device converts and for quads
    // it does not draw.
    MeshDrawRange DrawRangeOf(const SubMesh& sub, bool stripsConverted)
    {
        // The vertex fields hold for the triangle-list form too, because it names the same
        // vertices as the stored indices.
        MeshDrawRange range;
        range.topology = sub.topology;
        range.firstByte = sub.firstByte;
        range.indexCount = sub.indexCount;
        range.baseVertex = sub.baseVertex;
        range.firstVertex = sub.firstVertex;
        range.vertexCount = sub.vertexCount;
        // One flag decides both cases. When it is true, strips use their list form and quads keep
        // the stored range; when it is false, it is the other way round. The converted fields are
        // filled by UploadToGpu, so the index data must have gone through it first.
        if ((stripsConverted && sub.topology == kPrimitiveTriangleStrip) || (!stripsConverted && sub.topology == kPrimitiveQuads))
        {
            range.topology = kPrimitiveTriangles;
            range.firstByte = sub.convertedFirstByte;
            range.indexCount = sub.convertedIndexCount;
        }
        return range;
    }
}

bool Mesh::UploadToGpu()
{
    if (!IsGfxDevice())
        return false;
    return UploadToGpu(GetGfxDevice());
}

// Brings the device buffers in line with what the dirty flags mark. The order matters: the
// conversion writes into the sub-meshes, so it precedes taking the shared data, and unsharing can
// replace m_RenderingData, so it precedes any buffer change. Returns false only for unusable
// bounds, and the mesh has then been cleared.
bool Mesh::UploadToGpu(GfxDevice& device)
{
    const Vector3f c = m_LocalAABB.GetCenter();
    const float sq = c.x * c.x + c.y * c.y + c.z * c.z;
    // One NaN or infinite component makes the sum non-finite, so a single test covers all three.
    // Very large finite centres fail as well: 2e19 squared is 4e38, beyond the float maximum of
    // about 3.4e38.
    if (!std::isfinite(sq))
    {
        const Vector3f mn = m_LocalAABB.GetMin();
        const Vector3f mx = m_LocalAABB.GetMax();
        ErrorStringFormat("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
                          "exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported "
                          "without any errors.",
                          GetName(), mn.x, mn.y, mn.z, mx.x, mx.y, mx.z);
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Clear(true);
        return false;
    }

    dynamic_array<uint8_t> convertedIndices(kMemTempAlloc);
    bool haveConverted = false;
    // The converted ranges are rebuilt only along with the index data. A vertex-only upload leaves
    // the index buffer alone, so the ranges recorded earlier still fit it.
    if ((m_DirtyFlags & kMeshIndexDataDirty) && !m_SharedData->m_IndexBuffer.empty())
    {
        bool needed = false;
        for (const SubMesh& sub : m_SharedData->m_SubMeshes)
            needed = needed || sub.topology == kPrimitiveTriangleStrip || sub.topology == kPrimitiveQuads;
        if (needed)
        {
            // Converting a copy keeps the mesh's own array in its stored form; only the device
            // buffer gets the appended lists. The stored indices stay in front, so each firstByte
            // remains right.
            convertedIndices = m_SharedData->m_IndexBuffer;
            // The conversion writes into the sub-meshes, which other holders of the shared data
            // may be reading.
            UnshareMeshData();
            if (m_SharedData->m_IndexFormat == kIndexFormat32)
                ConvertStripsAndQuadsToTriangles<uint32_t>(m_SharedData->m_SubMeshes, convertedIndices);
            else
                ConvertStripsAndQuadsToTriangles<uint16_t>(m_SharedData->m_SubMeshes, convertedIndices);
            haveConverted = true;
        }
    }

    const uint32_t usage = (m_DirtyFlags & kMeshDynamicBuffers) ? 1 : 0;
    const uint32_t secondUsage = (m_DirtyFlags & kMeshSecondaryUsage) ? 1 : 0;
    SharedMeshData* shared = AcquireSharedMeshData();
    // Has to run before the reference below is bound, because it may point m_RenderingData at a
    // new block.
    UnshareMeshRenderingData();
    SharedMeshRenderingData& rendering = *m_RenderingData;

    if (m_DirtyFlags & kMeshVertexDataDirty)
    {
        const VertexData& vd = shared->m_VertexData;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            MeshVertexStreamBuffer& stream = rendering.m_VertexStreams[s];
            const StreamInfo& info = vd.GetStream(s);
            // A stream without channels, a mesh without vertices or incomplete vertex data gives
            // up the stream's buffer along with its skinning id.
            if (info.channelMask == 0 || vd.GetVertexCount() == 0 || !vd.HasCompleteData())
            {
                SharedMeshRenderingData::DeleteBuffer(device, stream.buffer);
                stream.stride = 0;
                continue;
            }
            GfxBufferDesc desc = {};
            desc.size = vd.GetVertexCount() * info.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = usage;
            desc.unused = secondUsage;
            desc.stride = info.stride;
            const uint8_t* bytes = vd.GetDataPtr() + info.offset;
            if (stream.buffer != nullptr)
            {
                // A skinned buffer's id outlives the buffer: its replacement keeps it.
                if (stream.buffer->desc.computeBufferID != 0)
                {
                    desc.target = kGfxBufferTargetVertex + kSkinningTargetBit;
                    desc.computeBufferID = stream.buffer->desc.computeBufferID;
                }
                // The id and target were carried over above so that a skinned buffer can compare
                // equal here. The stream's stride needs no update on this path, since equal
                // descriptions have equal strides.
                if (stream.buffer->desc == desc && (usage == 1 || usage == 2))
                {
                    device.UpdateBuffer(stream.buffer, bytes, 1);
                    continue;
                }
                // Deleted directly on the device: the DeleteBuffer helper would also release the
                // id that desc now carries.
                device.DeleteBuffer(stream.buffer);
                stream.buffer = nullptr;
            }
            // A new id needs four things: none carried over, blend indices somewhere in the mesh,
            // support in the graphics caps, and a skinning channel in this very stream. Other
            // streams of a skinned mesh stay plain vertex buffers.
            if (desc.computeBufferID == 0 && (vd.GetChannelMask() & ChannelBit(ShaderChannel::BlendIndices)) != 0 &&
                GetGraphicsCaps().hasGpuSkinningBuffers && (info.channelMask & kSkinnedStreamChannels) != 0)
            {
                desc.target += kSkinningTargetBit;
                desc.computeBufferID = SkinningIDDevice(device).AllocateSkinningID();
            }
            stream.buffer = device.CreateBuffer(desc);
            device.UpdateBuffer(stream.buffer, bytes, 1);
            stream.stride = info.stride;
            device.SetBufferName(stream.buffer, GetName());
        }
        VertexChannelsInfo layout;
        memcpy(layout.channels, vd.GetChannels(), sizeof(layout.channels));
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }

    if (m_DirtyFlags & kMeshIndexDataDirty)
    {
        const uint32_t indexSize = shared->GetIndexSize();
        const dynamic_array<uint8_t>& source = haveConverted ? convertedIndices : shared->m_IndexBuffer;
        // The division drops a trailing partial index, and the buffer size is computed from count
        // so that it matches.
        const uint32_t count = static_cast<uint32_t>(source.size() / indexSize);
        if (count == 0)
            SharedMeshRenderingData::DeleteBuffer(device, rendering.m_IndexBuffer);
        else
        {
            GfxBufferDesc desc = {};
            desc.size = count * indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = usage;
            desc.unused = secondUsage;
            desc.stride = indexSize;
            // The converted array dies when this function returns, so it is not announced as
            // staying valid. The mesh's own array is held by the reference in shared.
            rendering.SetIndexBuffer(device, desc, source.data(), !haveConverted);
            device.SetBufferName(rendering.m_IndexBuffer, GetName());
        }
    }

    // The reference goes back through the device, after the updates that were given pointers into
    // this data as staying valid.
    device.ReleaseSharedMeshData(shared);
    // Only the two data flags are cleared; the flags that select the buffer usage stay set for the
    // next upload.
    m_DirtyFlags = static_cast<uint8_t>(m_DirtyFlags & ~(kMeshVertexDataDirty | kMeshIndexDataDirty));
    return true;
}

// Gives the mesh a rendering block of its own when someone else, such as a snapshot, also holds
// the current one. The copy takes over the buffer pointers; no device buffer is duplicated.
void Mesh::UnshareMeshRenderingData()
{
    if (m_RenderingData->GetRefCount() == 1)
        return;
    MemLabelId label = GetMemoryLabel();
    void* memory = MallocWithLabel(sizeof(SharedMeshRenderingData), alignof(SharedMeshRenderingData), label);
    SharedMeshRenderingData* copy = new (memory) SharedMeshRenderingData(label);
    copy->m_IndexBuffer = m_RenderingData->m_IndexBuffer;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        copy->m_VertexStreams[s] = m_RenderingData->m_VertexStreams[s];
    copy->m_VertexFormat = m_RenderingData->m_VertexFormat;
    m_RenderingData->Release();
    m_RenderingData = copy;
}

// The caller owes one Release. While the extra reference is held, the next upload moves the mesh
// to a new block, so the fields of this one are not rewritten.
SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData()
{
    m_RenderingData->Retain();
    return m_RenderingData;
}

// An index past the end gives a default range, whereas GetSnapshotDrawData falls back to the last
// sub-mesh.
MeshDrawRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool stripsConverted) const
{
    if (subMesh >= GetSubMeshCount())
        return MeshDrawRange();
    return DrawRangeOf(m_SharedData->m_SubMeshes[subMesh], stripsConverted);
}

// ---------------------------------------------------------------- draw buffers and snapshots

bool FillMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const SharedMeshData& shared, const SharedMeshData* additionalShared,
                     const SharedMeshRenderingData& rendering, const SharedMeshRenderingData* additionalRendering, uint32_t requiredChannels)
{
    buffers = MeshBuffers();
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    // The format is null until vertex data has been uploaded, and again after ReleaseBuffers.
    if (rendering.m_VertexFormat == nullptr || vertexCount == 0)
        return false;
    buffers.indexBuffer = rendering.m_IndexBuffer;
    // Stops at the first stream without a buffer, so streams have to be filled from 0 upwards
    // without gaps.
    for (int s = 0; s < kMaxVertexStreams && rendering.m_VertexStreams[s].buffer != nullptr; ++s)
        buffers.streams[buffers.streamCount++] = rendering.m_VertexStreams[s];
    uint32_t available = rendering.m_VertexFormat->GetChannelMask();
    const MeshVertexFormat* additionalFormat = nullptr;
    if (additionalShared != nullptr && additionalRendering != nullptr && additionalRendering->m_VertexFormat != nullptr)
    {
        // Replaces the count collected above, so the additional streams follow those the main
        // format reports for the required channels. If three streams were collected and the format
        // reports one, additional stream 0 overwrites slot 1.
        buffers.streamCount = rendering.m_VertexFormat->GetStreamCountForChannels(requiredChannels);
        bool appended = false;
        for (int s = 0; s < kMaxVertexStreams && buffers.streamCount < kMaxVertexStreams && additionalRendering->m_VertexStreams[s].buffer != nullptr; ++s)
        {
            buffers.streams[buffers.streamCount++] = additionalRendering->m_VertexStreams[s];
            appended = true;
        }
        // The additional format takes part only when one of its streams was bound; otherwise the
        // declaration would name channels that no stream supplies.
        if (appended)
        {
            available |= additionalRendering->m_VertexFormat->GetChannelMask();
            additionalFormat = additionalRendering->m_VertexFormat;
        }
    }
    AddDefaultStream(device, buffers, vertexCount, requiredChannels, available);
    buffers.vertexDeclaration = rendering.m_VertexFormat->GetVertexDeclaration(device, requiredChannels, additionalFormat);
    return buffers.indexBuffer != nullptr || buffers.streamCount != 0;
}

bool Mesh::GetMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t requiredChannels, Mesh* additional)
{
    // Only this mesh is uploaded here. Pending changes of the additional mesh have to be uploaded
    // by the caller beforehand.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kMeshVertexDataDirty | kMeshIndexDataDirty)))
        UploadToGpu(device);
    return FillMeshBuffers(device, buffers, *m_SharedData, additional ? additional->m_SharedData.Get() : nullptr, *m_RenderingData,
                           additional ? additional->m_RenderingData : nullptr, requiredChannels);
}

// Takes a reference on each block the snapshot points to, to be paired with
// ReleaseMeshRenderSnapshot. Whatever the snapshot held before is overwritten without being
// released, so pass in an empty or released one.
void Mesh::AcquireMeshRenderSnapshot(MeshRenderSnapshot& snapshot, Mesh& mesh, Mesh* additional, InstanceID owner)
{
    snapshot = MeshRenderSnapshot();
    snapshot.sharedData = mesh.AcquireSharedMeshData();
    snapshot.renderingData = mesh.AcquireSharedMeshRenderingData();
    if (additional != nullptr)
    {
        snapshot.additionalSharedData = additional->AcquireSharedMeshData();
        snapshot.additionalRenderingData = additional->AcquireSharedMeshRenderingData();
    }
    snapshot.owner = owner;
}

void Mesh::ReleaseMeshRenderSnapshot(MeshRenderSnapshot& snapshot)
{
    if (snapshot.sharedData != nullptr)
        snapshot.sharedData->Release();
    if (snapshot.additionalSharedData != nullptr)
        snapshot.additionalSharedData->Release();
    if (snapshot.renderingData != nullptr)
        snapshot.renderingData->Release();
    if (snapshot.additionalRenderingData != nullptr)
        snapshot.additionalRenderingData->Release();
    // Clearing the pointers makes a second release do nothing.
    snapshot = MeshRenderSnapshot();
}

bool GetSnapshotMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const MeshRenderSnapshot& snapshot, uint32_t requiredChannels)
{
    if (snapshot.sharedData == nullptr || snapshot.renderingData == nullptr)
    {
        buffers = MeshBuffers();
        return false;
    }
    return FillMeshBuffers(device, buffers, *snapshot.sharedData, snapshot.additionalSharedData, *snapshot.renderingData,
                           snapshot.additionalRenderingData, requiredChannels);
}

bool GetSnapshotDrawData(GfxDevice& device, MeshBuffers& buffers, MeshDrawRange& range, const MeshRenderSnapshot& snapshot,
                         uint32_t requiredChannels, uint32_t subMesh, bool stripsConverted)
{
    range = MeshDrawRange();
    // The buffers are asked for first because success there proves sharedData non-null, which the
    // second test relies on.
    if (!GetSnapshotMeshBuffers(device, buffers, snapshot, requiredChannels) || snapshot.sharedData->m_SubMeshes.empty())
        return false;
    const dynamic_array<SubMesh>& subs = snapshot.sharedData->m_SubMeshes;
    // Clamps to the last sub-mesh: with three of them, index 5 draws sub-mesh 2. The empty case
    // has returned above, so size minus one cannot wrap.
    range = DrawRangeOf(subs[subMesh < subs.size() ? subMesh : subs.size() - 1], stripsConverted);
    return true;
}
