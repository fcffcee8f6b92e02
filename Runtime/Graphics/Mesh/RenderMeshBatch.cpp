/*
 * Draws batches of mesh render nodes, choosing between an instanced drawer, merged static ranges,
 * a CPU-built dynamic batch and single draws. FillMeshRenderNodeData attaches a mesh snapshot and
 * the callbacks to a node; RenderMeshBatch later walks the batch items and groups neighbours that
 * can share one draw. The dynamic path copies world-space vertices and rebased 16-bit indices into
 * a dynamic buffer chunk, in the fixed order begin, add, end, with its progress kept in the
 * device's DynamicBatchState. The snapshot is held until CleanupMeshRenderNode releases it.
 */
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
    // Atomic, so the drawer can be set on one thread and read on another. While it is null,
    // instanced batches take the ordinary path in RenderMeshBatch.
    std::atomic<InstancedMeshBatchDrawer> s_InstancedDrawer { nullptr };

    // Raw steady-clock counts in the clock's own unit; only the difference between two calls means
    // anything.
    uint64_t BatchTicks()
    {
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }

    // Up to this many ranges live on the stack (2,015 bytes of 32-byte ranges).
    constexpr int kStackRangeCount = 2015 / int(sizeof(DrawBuffersRange));

    // A range array on the stack when it fits, else in temporary memory.
    struct RangeScratch
    {
        // With 32-byte ranges, up to 62 fit on the stack (2015 / 32). A larger count allocates, so
        // the caller must check data for null before writing.
        explicit RangeScratch(int count)
            : data(count <= kStackRangeCount ? stack : static_cast<DrawBuffersRange*>(ZOLVA_MALLOC(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(count))))
        {
        }
        ~RangeScratch()
        {
            // Comparing with the member array tells which storage was chosen, so no flag is
            // needed.
            if (data != stack)
                ZOLVA_FREE(kMemTempAlloc, data);
        }
        // A copy's data would point into the other object's stack array, or both objects would
        // free the same block.
        RangeScratch(const RangeScratch&) = delete;
        RangeScratch& operator=(const RangeScratch&) = delete;
        DrawBuffersRange stack[kStackRangeCount];
        DrawBuffersRange* data;
    };

    // Returns null unless the node carries mesh data with a shared mesh, so callers may use
    // snapshot.sharedData without another check. The type test must come before the cast:
    // m_CustomData is untyped, and only these renderer types are read as MeshRenderNodeData.
    const MeshRenderNodeData* NodeMeshData(const RenderNode& node)
    {
        const uint32_t kind = node.GetRendererType();
        // Skinned renderers (type 2) draw their deformed mesh through the same node data.
        if (kind != kRendererTypeMesh && kind != 2 && kind < kRendererTypeMeshBasedFirst)
            return nullptr;
        const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(node.m_CustomData);
        if (data == nullptr || data->snapshot.sharedData == nullptr)
            return nullptr;
        return data;
    }

    bool HasAdditionalStreams(const RenderNode& node, const MeshRenderNodeData& data)
    {
        return node.GetRendererType() == kRendererTypeMesh && data.snapshot.additionalSharedData != nullptr;
    }

    // The snapshot the item draws from (additional streams only for kind 1).
    MeshRenderSnapshot DrawSnapshot(const RenderNode& node, const MeshRenderNodeData& data)
    {
        MeshRenderSnapshot s = data.snapshot;
        if (!HasAdditionalStreams(node, data))
        {
            s.additionalSharedData = nullptr;
            s.additionalRenderingData = nullptr;
        }
        return s;
    }

    // The caller's array must hold buffers.streamCount entries; the callers here size it with
    // kMaxVertexStreams. Each stream starts at byte 0, so offsets come from the ranges and the
    // declaration.
    int ToStreams(const MeshBuffers& buffers, VertexStreamSource* streams)
    {
        for (uint32_t i = 0; i < buffers.streamCount; ++i)
            streams[i] = VertexStreamSource { buffers.streams[i].buffer, 0, buffers.streams[i].stride };
        return static_cast<int>(buffers.streamCount);
    }

    // Falls back to 2 bytes when there is no index buffer or its stride is 0.
    uint32_t IndexSizeOf(const GfxBuffer* indexBuffer)
    {
        return indexBuffer != nullptr && indexBuffer->desc.stride != 0 ? indexBuffer->desc.stride : 2;
    }

    // Used for statistics. Incomplete primitives are dropped by the division, and short strips
    // give 0 instead of wrapping below zero. Quads divide by 3 because ImmediateAddBatchGeometry
    // has already turned them into triangles: 2 quads become 12 indices, counted as 4 primitives.
    uint32_t PrimitiveCount(int topology, uint32_t indices)
    {
        switch (topology)
        {
            case kPrimitiveTriangles:
            case kPrimitiveQuads: return indices / 3;
            case kPrimitiveTriangleStrip: return indices >= 2 ? indices - 2 : 0;
            case kPrimitiveLines: return indices / 2;
            case kPrimitiveLineStrip: return indices >= 1 ? indices - 1 : 0;
            default: return indices;
        }
    }

    // An index past the end picks the last sub-mesh: index 5 of 3 gives sub-mesh 2. The array must
    // not be empty, since count - 1 would wrap; callers test for that first.
    const SubMesh& ClampedSubMesh(const SharedMeshData& shared, uint32_t index)
    {
        const uint32_t count = static_cast<uint32_t>(shared.m_SubMeshes.size());
        return shared.m_SubMeshes[index < count ? index : count - 1];
    }

    // Same stream, format and dimension for every channel of the mask.
    bool SameChannelLayout(const VertexData& a, const VertexData& b, uint32_t mask)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            // Offsets are not compared, because CopyBatchVertices reads each mesh through its own
            // channel pointers and strides. Format and dimension must match, because the whole
            // batch is drawn with one declaration built from its first mesh.
            const ChannelInfo& x = a.GetChannel(c);
            const ChannelInfo& y = b.GetChannel(c);
            if (x.stream != y.stream || x.format != y.format || x.GetDimension() != y.GetDimension())
                return false;
        }
        return true;
    }

    // Tests whether an item may open a dynamic batch; RenderMeshBatch applies matching tests to
    // each item that wants to join. Only meshes with 16-bit index data in memory qualify, since
    // the indices are copied and rebased on the CPU.
    bool StartsDynamicBatch(const MeshRenderNodeData& data, const RenderNode& node, const SharedMeshData& shared, const SubMesh& sm,
                            const RenderNodeBatchSettings& settings, uint32_t batchMask)
    {
        if (shared.m_IndexBuffer.empty() || shared.m_IndexFormat != kIndexFormat16 || HasAdditionalStreams(node, data))
            return false;
        // CopyBatchIndices can join triangle strips with degenerate triangles, but has no such
        // join for line strips: appended ones would be linked by a stray line.
        if (sm.topology == kPrimitiveLineStrip)
            return false;
        // The extra index is the padding CopyBatchIndices appends to a strip of odd length. It is
        // counted for even lengths too, so the total is an upper bound.
        const uint32_t indexCount = sm.indexCount + (sm.topology == kPrimitiveTriangleStrip ? 1 : 0);
        if (indexCount >= uint32_t(kDynamicBatchMaxIndexTotal) || !settings.dynamicBatching || (node.m_TransformType & 4) != 0)
            return false;
        return CanDynamicBatchMeshData(shared, batchMask, int(sm.vertexCount), int(sm.baseVertex));
    }
}

void SetInstancedMeshBatchDrawer(InstancedMeshBatchDrawer drawer)
{
    s_InstancedDrawer.store(drawer);
}

InstancedMeshBatchDrawer GetInstancedMeshBatchDrawer()
{
    return s_InstancedDrawer.load();
}

// Fills the gap between the lowest and highest requested channel among bits 3 to 11; other bits
// pass through unchanged. For 0x91 (bits 0, 4 and 7) the middle part is 0x90, the span is 0xF0 and
// the result is 0xF1.
uint32_t ComputeBatchChannelMask(uint32_t requested)
{
    const uint32_t middle = requested & 0xFF8u; // bits 3 to 11
    // Also guards the bit scans below, whose results are undefined for 0.
    if (middle == 0)
        return requested;
    const int low = __builtin_ctz(middle);
    const int high = 31 - __builtin_clz(middle);
    const uint32_t span = ((high == 31 ? 0xFFFFFFFFu : ((1u << (high + 1)) - 1u))) & ~((1u << low) - 1u);
    return requested | span;
}

bool CanDynamicBatchMesh(const Mesh& mesh, uint32_t channelMask, int vertexCount, int baseVertex)
{
    return CanDynamicBatchMeshData(mesh.GetSharedMeshData(), channelMask, vertexCount, baseVertex);
}

bool CanDynamicBatchMeshData(const SharedMeshData& shared, uint32_t channelMask, int vertexCount, int baseVertex)
{
    // The batch copy moves positions, normals and tangents as 32-bit floats: any other layout
    // (half-float positions, say) would reach the chunk untransformed.
    if (vertexCount > kDynamicBatchingMaxVertices || shared.m_VertexData.GetDataPtr() == nullptr || !shared.m_VertexData.IsBatchableLayout())
        return false;
    // The limit is on vertices times channels, counted from the mask and not from what the mesh
    // has: 100 vertices with a 5-channel mask count as 500. A wider mask therefore lowers the
    // vertex count that still qualifies.
    const int channels = __builtin_popcount(channelMask);
    // The base vertex must be 0 because the batch copy rebases indices by firstVertex alone and
    // would lose any other offset.
    return vertexCount * channels <= kDynamicBatchingMaxVertexChannels && !shared.m_IndexBuffer.empty() && baseVertex == 0;
}

// Turns items into draw ranges in item order, joining a range only to the one directly before it.
// ranges needs room for count entries, the case where nothing joins. indexSize must be the index
// size of the buffer being drawn, or the adjacency test compares the wrong bytes. Returns the
// number of ranges, 0 when there are no sub-meshes.
int BuildMergedSubMeshRanges(const SubMeshArray& subMeshes, const RenderNodeBatchItem* items, int count, bool tessellation,
                             DrawBuffersRange* ranges, uint32_t indexSize)
{
    int rangeCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (subMeshes.count == 0)
            break;
        // An out-of-range index draws the last sub-mesh.
        const uint32_t index = items[i].subMeshIndex < subMeshes.count ? items[i].subMeshIndex : subMeshes.count - 1;
        const SubMesh& sm = subMeshes.subMeshes[index];
        // Quads (without tessellation) and strips (with it) draw their triangle-list form.
        const bool converted = (sm.topology == kPrimitiveQuads && !tessellation) || (sm.topology == kPrimitiveTriangleStrip && tessellation);
        DrawBuffersRange r = {};
        r.topology = converted ? uint32_t(kPrimitiveTriangles) : uint32_t(sm.topology);
        r.firstIndexByte = converted ? sm.convertedFirstByte : sm.firstByte;
        r.indexCount = converted ? sm.convertedIndexCount : sm.indexCount;
        r.baseVertex = sm.baseVertex;
        r.firstVertex = sm.firstVertex;
        r.vertexCount = sm.vertexCount;
        if (rangeCount > 0)
        {
            // Adjacent list ranges of one topology (as drawn) become one range.
            DrawBuffersRange& prev = ranges[rangeCount - 1];
            // With 2-byte indices, a range at byte 0 with 300 indices ends at byte 600, so a range
            // starting there joins it and gives 600 indices. Strips are left apart, since running
            // two together would create triangles between them. Different base vertices also
            // prevent joining, as one range carries a single value.
            if (prev.topology == r.topology && (r.topology == kPrimitiveTriangles || r.topology == kPrimitiveQuads)
                && prev.baseVertex == r.baseVertex && r.firstIndexByte == prev.firstIndexByte + prev.indexCount * indexSize)
            {
                // The joined range must cover the vertices of both parts: vertices 0 to 99 and 80
                // to 129 give first 0 and count 130. The end is computed before prev.firstVertex
                // changes.
                const uint32_t first = std::min(prev.firstVertex, r.firstVertex);
                const uint32_t end = std::max(prev.firstVertex + prev.vertexCount, r.firstVertex + r.vertexCount);
                prev.indexCount += r.indexCount;
                prev.firstVertex = first;
                prev.vertexCount = end - first;
                continue;
            }
        }
        ranges[rangeCount++] = r;
    }
    return rangeCount;
}

// Draws a whole run with one matrix, one sub-mesh table and one set of buffers, so every item must
// be valid against those of the run's first item. The matrix is set before the draw is issued.
void DrawSubMeshRangesMerged(GfxDevice& device, const Matrix4x4f& world, const SubMeshArray& subMeshes, const MeshBuffers& buffers,
                             const RenderNodeBatchItem* items, int count)
{
    device.SetWorldMatrixAndType(world, 0);
    // Decides which index form the ranges use, so it has to be known before they are built.
    const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
    RangeScratch scratch(count);
    if (scratch.data == nullptr)
        return;
    const int rangeCount = BuildMergedSubMeshRanges(subMeshes, items, count, tessellation, scratch.data, IndexSizeOf(buffers.indexBuffer));
    VertexStreamSource streams[kMaxVertexStreams];
    const int streamCount = ToStreams(buffers, streams);
    DrawBuffersSimple(device, buffers.indexBuffer, streams, streamCount, scratch.data, rangeCount, buffers.vertexDeclaration);
}

// Takes the index size from the buffer's stride through IndexSizeOf. The arrays are passed as
// spans over the caller's memory and must stay valid during the call.
void DrawBuffersSimple(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                       const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    device.DrawBuffers(indexBuffer, int(IndexSizeOf(indexBuffer)), std::span<const VertexStreamSource>(streams, size_t(streamCount)),
                       std::span<const DrawBuffersRange>(ranges, size_t(rangeCount)), declaration);
}

// Appends indices to a batch, moving them from the source range starting at firstVertex to the
// batch position vertexBase. Returns how many were written, which for strips can exceed count by
// up to 3. byteOffset is in bytes, not indices. A strip with a nonzero vertexBase reads dst[-1],
// so an index must already be written there.
uint32_t CopyBatchIndices(uint16_t* dst, const uint16_t* src, uint32_t byteOffset, uint32_t count, uint32_t firstVertex,
                          uint32_t vertexBase, bool strip)
{
    if (count == 0)
        return 0;
    const uint16_t* in = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(src) + byteOffset);
    // Wraps modulo 65536, which makes a move downwards work too: vertexBase 10 and firstVertex 100
    // give 65446, and index 105 becomes 15 after the cast.
    const uint16_t delta = static_cast<uint16_t>(vertexBase - firstVertex);
    uint16_t* out = dst;
    if (strip && vertexBase != 0)
    {
        // Two degenerate triangles join this strip to the previous one.
        out[0] = dst[-1];
        out[1] = static_cast<uint16_t>(in[0] + delta);
        out += 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = static_cast<uint16_t>(in[i] + delta);
    // Each strip then adds an even number of indices, so the next one starts at an even position.
    // A joined strip of 5 indices writes 2 + 5 + 1 = 8.
    if (strip && (count & 1) != 0)
    {
        // Keeps the next strip's winding.
        *out = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - dst);
}

// Packs the channels that are both in the mask and present in the mesh into stream 0, in channel
// order and without gaps. Three channels of 3, 3 and 2 floats get offsets 0, 12 and 24 with stride
// 32. Channels left out stay zeroed.
VertexChannelsInfo BuildBatchVertexLayout(const VertexData& vertexData, uint32_t channelMask, uint32_t* stride)
{
    VertexChannelsInfo info;
    std::memset(&info, 0, sizeof(info));
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& src = vertexData.GetChannel(c);
        if ((channelMask & (1u << c)) == 0 || !src.IsValid())
            continue;
        info.channels[c] = ChannelInfo { 0, static_cast<uint8_t>(offset), src.format, src.dimension };
        offset += GetChannelByteSize(src);
    }
    if (stride != nullptr)
        *stride = offset;
    return info;
}

// Copies the selected channels into the interleaved layout of BuildBatchVertexLayout, one channel
// at a time. dst must hold vertexCount times that stride. With a transform, float positions,
// normals and tangents are moved to its space after the copy; all other channels are copied as raw
// bytes.
uint32_t CopyBatchVertices(uint8_t* dst, const VertexData& vertexData, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask,
                           const Matrix4x4f* transform)
{
    uint32_t stride = 0;
    const VertexChannelsInfo layout = BuildBatchVertexLayout(vertexData, channelMask, &stride);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& src = vertexData.GetChannel(c);
        if (!layout.channels[c].IsValid())
            continue;
        const uint8_t* in = vertexData.GetChannelDataPtr(static_cast<ShaderChannel>(c));
        const uint32_t inStride = vertexData.GetChannelStride(static_cast<ShaderChannel>(c));
        const uint32_t size = GetChannelByteSize(src);
        if (in == nullptr)
            continue;
        in += size_t(firstVertex) * inStride;
        uint8_t* out = dst + layout.channels[c].offset;
        for (uint32_t v = 0; v < vertexCount; ++v)
            std::memcpy(out + size_t(v) * stride, in + size_t(v) * inStride, size);
        const bool floats3 = src.format == FormatByte(VertexFormat::Float) && src.GetDimension() >= 3;
        if (transform == nullptr || !floats3 || c > ChannelIndex(ShaderChannel::Tangent))
            continue;
        const Matrix4x4f& m = *transform;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float* f = reinterpret_cast<float*>(out + size_t(v) * stride);
            const float x = f[0], y = f[1], z = f[2];
            // Only positions take the matrix's translation; directions must not.
            const float w = c == ChannelIndex(ShaderChannel::Position) ? 1.0f : 0.0f;
            float r[3];
            for (int k = 0; k < 3; ++k)
                r[k] = m.Get(k, 0) * x + m.Get(k, 1) * y + m.Get(k, 2) * z + m.Get(k, 3) * w;
            if (c != ChannelIndex(ShaderChannel::Position))
            {
                // Scale in the matrix would change the length of a direction, so it is normalised
                // again. A zero vector is left as it is to avoid dividing by zero.
                const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                if (len > 0.0f)
                    for (float& e : r)
                        e /= len;
            }
            // Writes back three floats only, so the fourth component of a tangent keeps its copied
            // value.
            std::memcpy(f, r, sizeof(r));
        }
    }
    return vertexCount;
}

// The state lives in the device, so a device can build one dynamic batch at a time.
DynamicBatchState& GetDynamicBatchState(GfxDevice& device)
{
    return device.GetDynamicBatchState();
}

// Resets the per-batch state and asks the dynamic buffer for a chunk. maxVertices and indexCount
// must be upper bounds for all geometry added later, because the add step does no bounds check.
// The batch totals used for statistics are not reset here.
void ImmediateBeginBatch(GfxDevice& device, uint32_t requestedMask, uint32_t batchMask, uint32_t stride, VertexDeclaration* declaration,
                         int maxVertices, int indexCount, int topology)
{
    DynamicBatchState& s = GetDynamicBatchState(device);
    s.startTime = BatchTicks();
    s.requestedMask = requestedMask;
    s.batchMask = batchMask;
    s.stride = stride;
    s.declaration = declaration;
    s.maxVertices = maxVertices;
    s.topology = topology;
    // Quads are written as two triangles each, so 8 quad indices reserve room for 12.
    s.indexCount = topology == kPrimitiveQuads ? indexCount / 4 * 6 : indexCount;
    s.itemsAdded = 0;
    s.indicesWritten = 0;
    s.verticesWritten = 0;
    s.chunk = DynamicVBOChunkHandle();
    s.vertexWrite = nullptr;
    s.indexWrite = nullptr;
    // Stays false if there is no dynamic buffer or no chunk, which turns the following add and end
    // calls into no-ops.
    s.active = false;
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    const int chunkTopology = topology == kPrimitiveQuads ? int(kPrimitiveTriangles) : topology;
    if (!vbo->GetChunk(stride, uint32_t(maxVertices), 2, uint32_t(s.indexCount), chunkTopology, &s.chunk))
        return;
    s.active = true;
    s.vertexWrite = static_cast<uint8_t*>(s.chunk.vertices);
    s.indexWrite = static_cast<uint16_t*>(s.chunk.indices);
}

// Appends one item at the write pointers and advances them. Indices are copied before
// verticesWritten grows, because that count is the base of this item's vertices. indices holds
// firstVertex-based values and may be null, in which case only vertices are added.
void ImmediateAddBatchGeometry(GfxDevice& device, const RenderNode& node, const VertexData& vertexData, uint32_t firstVertex,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    DynamicBatchState& s = GetDynamicBatchState(device);
    if (!s.active)
        return;
    uint32_t written = 0;
    if (indices != nullptr && indexCount != 0)
    {
        if (s.topology == kPrimitiveQuads)
        {
            const uint32_t quads = indexCount / 4;
            // The extra element keeps the request above zero bytes when there are fewer than four
            // indices.
            uint16_t* tris = static_cast<uint16_t*>(ZOLVA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(uint16_t) * (size_t(quads) * 6 + 1), 2));
            for (uint32_t q = 0; q < quads; ++q)
            {
                const uint16_t* in = indices + q * 4;
                uint16_t* out = tris + q * 6;
                // Splits the quad along its 0-2 diagonal: indices 0 1 2 3 become 0 1 2 and 0 2 3,
                // with the same winding.
                out[0] = in[0]; out[1] = in[1]; out[2] = in[2];
                out[3] = in[0]; out[4] = in[2]; out[5] = in[3];
            }
            written = CopyBatchIndices(s.indexWrite, tris, 0, quads * 6, firstVertex, s.verticesWritten, false);
            ZOLVA_FREE(kMemTempAlloc, tris);
        }
        else
        {
            written = CopyBatchIndices(s.indexWrite, indices, 0, indexCount, firstVertex, s.verticesWritten, s.topology == kPrimitiveTriangleStrip);
        }
    }
    // The node's matrix is applied here on the CPU, since one draw cannot carry a matrix per item.
    const uint32_t vertices = CopyBatchVertices(s.vertexWrite, vertexData, firstVertex, vertexCount, s.batchMask, &node.m_WorldMatrix);
    s.indexWrite += written;
    s.vertexWrite += size_t(vertices) * s.stride;
    s.indicesWritten += written;
    s.verticesWritten += vertices;
    ++s.itemsAdded;
}

// Releases the chunk with the counts really written, which may be below those reserved, then draws
// it. Does nothing when the begin step got no chunk.
void ImmediateEndBatch(GfxDevice& device, int transformType)
{
    DynamicBatchState& s = GetDynamicBatchState(device);
    if (!s.active)
        return;
    DynamicVBO* vbo = device.GetDynamicVBO();
    vbo->ReleaseChunk(s.chunk, s.verticesWritten, s.indicesWritten);
    // The vertices are already in world space; a node's matrix here would transform them twice.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), transformType);
    vbo->DrawChunk(s.chunk, s.declaration, nullptr, 0);
    s.chunk = DynamicVBOChunkHandle();

    GfxDeviceStats& stats = device.GetFrameStats();
    ++s.dynamicBatches;
    s.dynamicBatchedDrawCalls += s.itemsAdded;
    s.dynamicBatchingTicks += BatchTicks() - s.startTime;
    ++stats.batches;
    ++stats.drawCalls;
    stats.primitives += PrimitiveCount(s.topology, s.indicesWritten);
    stats.vertices += s.verticesWritten;
    s.active = false;
}

// Checks for one interleaved stream: channels 0 to 2 packed from byte 0 as 3, 3 and 4 floats, then
// channels 3 to 11 following one another. An absent channel takes no room, so with only channels 0
// and 2 the offsets must be 0 and 12.
bool IsStandardVertexLayout(const VertexData& vertexData)
{
    static const int kDimensions[3] = { 3, 3, 4 };
    uint32_t offset = 0;
    for (int c = 0; c < 3; ++c)
    {
        const ChannelInfo& ch = vertexData.GetChannel(c);
        if (!ch.IsValid())
            continue;
        if (ch.stream != 0 || ch.format != FormatByte(VertexFormat::Float) || ch.GetDimension() != kDimensions[c] || ch.offset != offset)
            return false;
        offset += 4u * uint32_t(kDimensions[c]);
    }
    const uint32_t mask = vertexData.GetChannelMask();
    bool first = true;
    uint32_t next = 0, total = 0;
    for (int c = 3; c <= 11; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& ch = vertexData.GetChannel(c);
        // The first channel of this group may start at any offset; only the later ones must
        // continue where the previous one ended.
        if (ch.stream != 0 || (!first && ch.offset != next))
            return false;
        first = false;
        next = ch.offset + GetChannelByteSize(ch);
        total += GetChannelByteSize(ch);
    }
    return total % 4 == 0;
}

// Stores the draw data in memory from the queue's allocator and installs the callbacks. On a
// failed allocation it returns false with the node unchanged. The meshes are kept as plain
// pointers, while the snapshot acquired here must be given back through CleanupMeshRenderNode.
bool FillMeshRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex, Mesh& mesh, Mesh* additional, int rendererInstanceID,
                            int32_t staticBatchIndex)
{
    MeshRenderNodeData* data = static_cast<MeshRenderNodeData*>(queue.GetAllocator().Allocate(sizeof(MeshRenderNodeData)));
    if (data == nullptr)
        return false;
    new (data) MeshRenderNodeData();
    Mesh::AcquireMeshRenderSnapshot(data->snapshot, mesh, additional, rendererInstanceID);
    data->mesh = &mesh;
    data->additionalMesh = additional;
    data->staticBatchIndex = staticBatchIndex;
    RenderNode& node = queue.GetNode(nodeIndex);
    node.m_CustomData = data;
    node.m_MeshID = int(mesh.GetMeshID());
    node.m_RendererInstanceID = rendererInstanceID;
    node.m_DrawCallback = DrawMeshRenderNode;
    node.m_BatchCallback = RenderMeshBatch;
    node.m_CleanupCallback = CleanupMeshRenderNode;
    return true;
}

// Releases the snapshot but not the block, which came from the queue's allocator. Clearing the
// pointer makes a second call harmless and makes NodeMeshData return null.
void CleanupMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (MeshRenderNodeData* data = static_cast<MeshRenderNodeData*>(node.m_CustomData))
        Mesh::ReleaseMeshRenderSnapshot(data->snapshot);
    node.m_CustomData = nullptr;
}

// Draws one sub-mesh from the node's snapshot. It sets no world matrix, so the caller must do so
// first, as RenderMeshBatch does. A negative sub-mesh index draws sub-mesh 0.
void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderNodeData* data = NodeMeshData(node);
    if (data == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    MeshBuffers buffers;
    MeshDrawRange range;
    if (!GetSnapshotDrawData(device, buffers, range, DrawSnapshot(node, *data), channelMask, uint32_t(subMesh < 0 ? 0 : subMesh), false))
        return;
    VertexStreamSource streams[kMaxVertexStreams];
    const int streamCount = ToStreams(buffers, streams);
    const DrawBuffersRange r = { uint32_t(range.topology), range.firstByte, range.indexCount, range.baseVertex, range.firstVertex,
                                 range.vertexCount, 0, 0 };
    DrawBuffersSimple(device, buffers.indexBuffer, streams, streamCount, &r, 1, buffers.vertexDeclaration);
}

// Walks the items once, in order. Each pass draws or skips the run from i to end, and end is at
// least i + 1, so the loop advances. Items are never reordered: a run stops at the first item that
// cannot join, and that item opens the next one.
void RenderMeshBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
{
    if (batch.count <= 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (batch.settings.instancingData != nullptr)
    {
        // Without a registered drawer, an instanced batch falls through and is drawn item by item
        // below.
        if (InstancedMeshBatchDrawer drawer = GetInstancedMeshBatchDrawer())
        {
            drawer(queue, batch, channelMask, [](Mesh& mesh, Mesh* additional, uint32_t mask, MeshBuffers& buffers) {
                return IsGfxDevice() && mesh.GetMeshBuffers(GetGfxDevice(), buffers, mask, additional);
            });
            return;
        }
    }

    const RenderNodeBatchItem* items = batch.items;
    {
        // The first item's properties serve the whole batch, so items must be grouped by equal
        // properties before they get here.
        const RenderNode& first = queue.GetNode(items[0].nodeIndex);
        if (ShaderPropertySheet* sheet = first.GetCustomProperties(int(items[0].subMeshIndex)))
            device.SetShaderPropertiesShared(*sheet);
    }
    const uint32_t batchMask = ComputeBatchChannelMask(channelMask);

    int i = 0;
    while (i < batch.count)
    {
        const RenderNode& node = queue.GetNode(items[i].nodeIndex);
        const MeshRenderNodeData* data = NodeMeshData(node);
        MeshBuffers buffers;
        if (data == nullptr || data->snapshot.sharedData->m_SubMeshes.empty()
            || !GetSnapshotMeshBuffers(device, buffers, DrawSnapshot(node, *data), channelMask))
        {
            ++i;
            continue;
        }
        const SharedMeshData& shared = *data->snapshot.sharedData;
        const SubMesh& sm = ClampedSubMesh(shared, items[i].subMeshIndex);
        const uint32_t channels = shared.m_VertexData.GetChannelMask() & channelMask;

        if (data->staticBatchIndex != 0)
        {
            // Runs of one static batch draw their adjacent sub-mesh ranges together.
            uint32_t indexTotal = sm.indexCount + (sm.topology == kPrimitiveTriangleStrip ? 1 : 0);
            // The run grows while the items share the static batch index, topology, index buffer
            // and available channels, which lets one set of buffers serve them all.
            int end = i + 1;
            for (; end < batch.count; ++end)
            {
                const RenderNode& other = queue.GetNode(items[end].nodeIndex);
                const MeshRenderNodeData* od = NodeMeshData(other);
                if (od == nullptr || od->staticBatchIndex != data->staticBatchIndex || od->snapshot.sharedData->m_SubMeshes.empty())
                    break;
                const SharedMeshData& os = *od->snapshot.sharedData;
                const SubMesh& osm = ClampedSubMesh(os, items[end].subMeshIndex);
                MeshBuffers ob;
                if (osm.topology != sm.topology || !GetSnapshotMeshBuffers(device, ob, DrawSnapshot(other, *od), channelMask)
                    || ob.indexBuffer != buffers.indexBuffer || (os.m_VertexData.GetChannelMask() & channelMask) != channels)
                    break;
                // For a strip, 3 covers two joining indices and one for odd length, the most
                // CopyBatchIndices can add; the first item needs only 1.
                const uint32_t add = osm.indexCount + (osm.topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (indexTotal + add > uint32_t(kStaticBatchMaxIndexTotal))
                    break;
                indexTotal += add;
            }
            const SubMeshArray subs = { shared.m_SubMeshes.data(), static_cast<uint32_t>(shared.m_SubMeshes.size()) };
            DrawSubMeshRangesMerged(device, node.m_WorldMatrix, subs, buffers, items + i, end - i);
            i = end;
            continue;
        }

        int end = i + 1;
        uint32_t vertexTotal = sm.vertexCount;
        uint32_t indexTotal = sm.indexCount + (sm.topology == kPrimitiveTriangleStrip ? 1 : 0);
        const bool dynamic = StartsDynamicBatch(*data, node, shared, sm, batch.settings, batchMask);
        if (dynamic)
        {
            // Items join while the totals stay within the limits and their layout matches the
            // first mesh. The totals become the chunk size, so whatever the add step can write has
            // to be counted here.
            for (; end < batch.count; ++end)
            {
                const RenderNode& other = queue.GetNode(items[end].nodeIndex);
                const MeshRenderNodeData* od = NodeMeshData(other);
                if (od == nullptr || od->staticBatchIndex != 0 || (other.m_TransformType & 4) != 0 || HasAdditionalStreams(other, *od))
                    break;
                const SharedMeshData& os = *od->snapshot.sharedData;
                if (os.m_SubMeshes.empty())
                    continue; // passed over; drawn as nothing
                const SubMesh& osm = ClampedSubMesh(os, items[end].subMeshIndex);
                if (osm.topology != sm.topology || !CanDynamicBatchMeshData(os, batchMask, int(osm.vertexCount), int(osm.baseVertex)))
                    break;
                const uint32_t addIndices = osm.indexCount + (osm.topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (vertexTotal + osm.vertexCount > uint32_t(kDynamicBatchMaxVertexTotal) || indexTotal + addIndices > uint32_t(kDynamicBatchMaxIndexTotal))
                    break;
                if (os.m_IndexBuffer.empty() || os.m_IndexFormat != kIndexFormat16 || !SameChannelLayout(os.m_VertexData, shared.m_VertexData, batchMask)
                    || (os.m_VertexData.GetChannelMask() & batchMask) != (shared.m_VertexData.GetChannelMask() & batchMask))
                    break;
                vertexTotal += osm.vertexCount;
                indexTotal += addIndices;
            }
        }
        // Nothing to draw in the run, so no empty chunk is requested.
        if (vertexTotal == 0 || indexTotal == 0)
        {
            i = end;
            continue;
        }
        // A lone item is drawn from its own buffers, which avoids copying its vertices. The matrix
        // is set first because the draw callback does not set it.
        if (!dynamic || end - i == 1)
        {
            device.SetWorldMatrixAndType(node.m_WorldMatrix, node.m_TransformType);
            if (node.m_DrawCallback != nullptr)
                node.m_DrawCallback(queue, items[i].nodeIndex, channelMask, int(items[i].subMeshIndex));
            ++i;
            continue;
        }

        uint32_t stride = 0;
        // Uses the same mask as the copy step, so stride and offsets agree with what
        // CopyBatchVertices writes.
        const VertexChannelsInfo layout = BuildBatchVertexLayout(shared.m_VertexData, batchMask, &stride);
        VertexDeclaration* declaration = device.GetCachedVertexDeclaration(layout, 1);
        ImmediateBeginBatch(device, channelMask, batchMask, stride, declaration, int(vertexTotal), int(indexTotal), sm.topology);
        for (int k = i; k < end; ++k)
        {
            const RenderNode& other = queue.GetNode(items[k].nodeIndex);
            const MeshRenderNodeData* od = NodeMeshData(other);
            const SharedMeshData& os = *od->snapshot.sharedData;
            // Repeats the skip from the run search: such items lie inside the run but were not
            // counted in its totals. The other pointers need no check, as that search already
            // tested them.
            if (os.m_SubMeshes.empty())
                continue;
            const SubMesh& osm = ClampedSubMesh(os, items[k].subMeshIndex);
            // An offset at or past the end of the index data gives null, and the item then adds no
            // indices.
            const uint16_t* indices = osm.firstByte < os.m_IndexBuffer.size()
                ? reinterpret_cast<const uint16_t*>(os.m_IndexBuffer.data() + osm.firstByte) : nullptr;
            ImmediateAddBatchGeometry(device, other, os.m_VertexData, osm.firstVertex, osm.vertexCount, indices, osm.indexCount);
        }
        ImmediateEndBatch(device, 0);
        i = end;
    }
}
