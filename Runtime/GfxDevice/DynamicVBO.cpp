// The chunk protocol shared by every dynamic vertex buffer: handle numbering per frame, quad
// expansion on release and the translation of chunk ranges into device draw ranges.

#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace
{
    // Chunk numbering: one counter and stamp for the main thread's instances, one for instances
    // owned by another thread (the render thread's device).
    std::atomic<uint32_t> s_MainThreadChunkCounter{0};
    // Tells apart equal ids from different frames, since the counter restarts at 0 each time this
    // advances.
    std::atomic<uint32_t> s_MainThreadFrameStamp{0};
    std::atomic<uint32_t> s_OffMainThreadChunkCounter{0};
    std::atomic<uint32_t> s_OffMainThreadFrameStamp{0};
}

// The constructing thread, not the one that later calls in, decides which counter and stamp the
// instance uses.
DynamicVBO::DynamicVBO(GfxDevice* device)
    : m_SyncDevice(device), m_OwnedOffMainThread(!Thread::CurrentThreadIsMainThread())
{
}

DynamicVBO::~DynamicVBO() = default;

// The counters are static, so ids are unique across all instances of the same kind within a frame.
// Relaxed ordering is enough because the atomic add alone makes an id unique; it publishes no
// other data.
DynamicVBOChunkHandle DynamicVBO::AllocateChunkHandle(const DynamicVBO& instance)
{
    DynamicVBOChunkHandle chunk;
    if (instance.m_OwnedOffMainThread)
    {
        chunk.id = s_OffMainThreadChunkCounter.fetch_add(1, std::memory_order_relaxed);
        chunk.frame = (s_OffMainThreadFrameStamp.load(std::memory_order_relaxed) & kDynamicVBOFrameStampMask) | kDynamicVBOOffMainThreadFrameBit;
    }
    else
    {
        chunk.id = s_MainThreadChunkCounter.fetch_add(1, std::memory_order_relaxed);
        chunk.frame = s_MainThreadFrameStamp.load(std::memory_order_relaxed) & kDynamicVBOFrameStampMask;
    }
    return chunk;
}

bool DynamicVBO::IsChunkHandleValid(const DynamicVBO&, const DynamicVBOChunkHandle& chunk)
{
    // This id marks a handle that has not been allocated yet.
    if (chunk.id == 0xFFFFFFFFu)
        return false;
    // Bit 31 names the counter the id came from; back ends keep a table per kind.
    const bool offMain = (chunk.frame & kDynamicVBOOffMainThreadFrameBit) != 0;
    return (chunk.frame & kDynamicVBOFrameStampMask) == GetFrameStamp(offMain);
}

// Makes all handles numbered by the main thread's counter stale at once and returns the stamp from
// before the step.
uint32_t DynamicVBO::AdvanceMainThreadFrame()
{
    s_MainThreadChunkCounter.store(0, std::memory_order_relaxed);
    return s_MainThreadFrameStamp.fetch_add(1, std::memory_order_relaxed);
}

uint32_t DynamicVBO::GetFrameStamp(bool offMainThread)
{
    const uint32_t stamp = offMainThread ? s_OffMainThreadFrameStamp.load(std::memory_order_relaxed) : s_MainThreadFrameStamp.load(std::memory_order_relaxed);
    return stamp & kDynamicVBOFrameStampMask;
}

// Does the same for the other counter, but sets the stamp from the argument: frame 0 gives stamp
// 1. Successive calls need different frames, otherwise ids repeat under an unchanged stamp and old
// handles still pass as valid.
void DynamicVBO::NewFrame(int frame)
{
    s_OffMainThreadChunkCounter.store(0, std::memory_order_relaxed);
    s_OffMainThreadFrameStamp.store(static_cast<uint32_t>(frame) + 1, std::memory_order_relaxed);
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                          DynamicVBOChunkHandle* chunk)
{
    if (chunk == nullptr)
        return false;
    if (m_SyncDevice != nullptr)
        m_SyncDevice->SyncGeometryJobChunk();
    // A handle that is still valid keeps its number and is filled again; a stale or new one gets a
    // fresh number.
    if (!IsChunkHandleValid(*this, *chunk))
        *chunk = AllocateChunkHandle(*this);
    chunk->vertices = chunk->indices = nullptr;
    DynamicVBOChunkState* state = GetChunkState(*chunk, true);
    if (state == nullptr)
    {
        m_LastChunkSucceeded = false;
        return false;
    }
    *state = DynamicVBOChunkState();
    state->indexed = maxIndices > 0;
    state->stride = vertexStride;
    state->indexSize = indexSize;
    state->vertexCount = maxVertices;
    state->indexCount = maxIndices;
    state->renderMode = renderMode;

    bool ok = true;
    uint64_t indexBytes = uint64_t(indexSize) * maxIndices;
    // No device draws quads: they are written as 16-bit indices into the side buffer and become
    // triangles at release. Quads without indices may give index size 0.
    if (renderMode == kPrimitiveQuads)
    {
        ok = indexSize == 2 || (indexSize == 0 && maxIndices == 0);
        if (ok && maxIndices > 0)
        {
            // The instance has one side buffer, so an indexed quad chunk must be released before
            // the next is requested; another resize could move or overwrite its indices.
            m_QuadIndices.resize(maxIndices);
            chunk->indices = m_QuadIndices.data();
        }
        // Nothing is mapped for quad indices yet, because ReleaseChunk maps the triangle indices
        // once it knows how many quads were written.
        indexBytes = 0;
    }
    // Computed in 64 bits so that an oversized request is seen: 65536 vertices of 65536 bytes
    // would wrap to 0 in 32 bits and look like an empty chunk.
    const uint64_t vertexBytes = uint64_t(vertexStride) * maxVertices;
    if (ok && (vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu))
        ok = false;
    // A chunk with no vertex bytes skips the mapping and can still succeed, with a null vertices
    // pointer.
    if (ok && vertexBytes > 0)
    {
        chunk->vertices = MapVertexStorage(static_cast<uint32_t>(vertexBytes), *chunk);
        ok = chunk->vertices != nullptr;
    }
    if (ok && indexBytes > 0)
    {
        chunk->indices = MapIndexStorage(static_cast<uint32_t>(indexBytes), *chunk);
        ok = chunk->indices != nullptr;
    }
    if (!ok)
    {
        // The vertex mapping may have succeeded before the index mapping failed, so the chunk is
        // committed with zero counts before its pointers are cleared.
        CommitChunk(*chunk, 0, 0);
        chunk->vertices = chunk->indices = nullptr;
    }
    m_LastChunkSucceeded = ok;
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return;
    // More than was reserved would name bytes past the chunk's memory.
    state->vertexCount = std::min(vertexCount, state->vertexCount);
    state->indexCount = std::min(indexCount, state->indexCount);
    if (state->renderMode == kPrimitiveQuads)
    {
        // Indexed quads are counted by their indices, the others by their vertices. With a count
        // of 0 the state stays as quads, and DrawChunk returns on the zero.
        const uint32_t n = state->indexed ? state->indexCount : state->vertexCount;
        if (n != 0)
        {
            // A remainder of fewer than four is dropped. Ten vertices make 2 quads, which need 2 ·
            // 12 = 24 bytes: six 16-bit indices each.
            const uint32_t quads = n / 4;
            uint16_t* out = quads > 0 ? static_cast<uint16_t*>(MapIndexStorage(quads * 12, chunk)) : nullptr;
            if (out != nullptr)
                for (uint32_t k = 0; k < quads; ++k)
                {
                    uint16_t q[4];
                    for (uint32_t c = 0; c < 4; ++c)
                        q[c] = state->indexed ? m_QuadIndices[k * 4 + c] : static_cast<uint16_t>(k * 4 + c);
                    // Splits the quad along the diagonal from corner 0 to corner 2, keeping the
                    // winding. The second unindexed quad, 4 to 7, becomes 4, 5, 6 and 4, 6, 7.
                    const uint16_t triangles[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
                    std::copy(triangles, triangles + 6, out + k * 6);
                }
            // Changed only after the loop, which still reads indexed to choose the source of its
            // corners.
            state->indexed = true;
            state->indexSize = 2;
            state->renderMode = kPrimitiveTriangles;
            // If the mapping failed, a zero index count on an indexed chunk makes DrawChunk skip
            // it.
            state->indexCount = out != nullptr ? quads * 6 : 0;
            m_QuadIndices.clear();
            m_QuadIndices.shrink_to_fit();
        }
    }
    CommitChunk(chunk, state->vertexCount, state->indexCount);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount)
{
    if (m_SyncDevice != nullptr)
        m_SyncDevice->SyncGeometryJobChunk();
    const DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr || state->vertexCount == 0 || (state->indexed && state->indexCount == 0))
        return;
    // Stands in for the caller's list when none is given, so the code below handles a single case.
    const DynamicVBODrawRange whole{state->stride, 0, state->vertexCount, state->indexSize, 0, state->indexCount};
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    // One stride and one index size serve the whole call. They come from the first range, or from
    // the chunk where that range gives 0; the sizes in later ranges are not read.
    const uint32_t stride = ranges[0].vertexStride != 0 ? ranges[0].vertexStride : state->stride;
    const uint32_t indexSize = ranges[0].indexSize != 0 ? ranges[0].indexSize : state->indexSize;
    if (stride == 0 || (state->indexed && indexSize == 0))
        return;

    DrawBuffersRange onStack[kMaxStackDrawRanges];
    std::unique_ptr<DrawBuffersRange[]> onHeap;
    DrawBuffersRange* device = onStack;
    if (rangeCount > kMaxStackDrawRanges)
    {
        onHeap.reset(new DrawBuffersRange[static_cast<size_t>(rangeCount)]);
        device = onHeap.get();
    }
    // A range is kept inside the chunk: past its end lie other chunks' bytes (or none).
    const uint64_t chunkVertexBytes = uint64_t(state->vertexCount) * state->stride;
    const uint64_t chunkIndexBytes = uint64_t(state->indexCount) * state->indexSize;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DynamicVBODrawRange& r = ranges[i];
        DrawBuffersRange& d = device[i];
        d = DrawBuffersRange{};
        d.topology = static_cast<uint32_t>(state->renderMode);
        // The device range wants a vertex number, so the byte offset is divided by the stride,
        // rounding up: with stride 32, offset 96 gives 3 and offset 100 gives 4.
        const uint32_t first = static_cast<uint32_t>((uint64_t(state->vertexByteOffset) + r.vertexByteOffset + stride - 1) / stride);
        // A start at or past the end leaves no room, which also keeps the unsigned subtraction
        // from wrapping. In a chunk of 10 vertices of 32 bytes, a range at byte 256 asking for 8
        // vertices gets (320 - 256) / 32 = 2.
        const uint64_t vertexRoom = r.vertexByteOffset < chunkVertexBytes ? (chunkVertexBytes - r.vertexByteOffset) / stride : 0;
        d.vertexCount = static_cast<uint32_t>(std::min<uint64_t>(r.vertexCount, vertexRoom));
        if (state->indexed)
        {
            const uint64_t indexRoom = r.indexByteOffset < chunkIndexBytes ? (chunkIndexBytes - r.indexByteOffset) / indexSize : 0;
            d.firstIndexByte = state->indexByteOffset + r.indexByteOffset;
            d.indexCount = static_cast<uint32_t>(std::min<uint64_t>(r.indexCount, indexRoom));
            // Indices count from the start of the range's vertices, so its place in the buffer is
            // added as the base vertex; an unindexed draw starts at that vertex instead.
            d.baseVertex = first;
        }
        else
            d.firstVertex = first;
    }
    // Ranges cut down to zero are still passed on, so the count matches the caller's list.
    DrawChunkRanges(chunk, declaration, device, rangeCount, stride, indexSize);
}
