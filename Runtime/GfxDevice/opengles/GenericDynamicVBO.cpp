/*
 * Hands out device buffer memory for dynamic geometry chunk by chunk and draws it afterwards. A
 * chunk is first registered through GetChunkState with create set; the map calls then find its
 * record, pick a buffer and store it there, CommitChunk ends the writes and moves the offsets on,
 * and DrawChunkRanges reads the record back. Vertices and indices share the same code but have
 * separate buffer lists, cursors and offsets. NewFrame rewinds these and empties chunk tables, so
 * a handle stays usable for a limited number of frames.
 */
#include "Runtime/GfxDevice/opengles/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <algorithm>

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize)
    : DynamicVBO(&device), m_Device(device), m_BufferMode(bufferMode), m_MinVertexBufferSize(minVertexBufferSize),
      m_MinIndexBufferSize(minIndexBufferSize)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    m_MainThreadChunkStates[0].reserve(64);
    m_MainThreadChunkStates[1].reserve(64);
    m_OffMainThreadChunkStates.reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // The lists own these buffers but deletion goes through the device, so the device has to
    // outlive this object.
    for (GfxBuffer* b : m_VertexBuffers)
        m_Device.DeleteBuffer(b);
    for (GfxBuffer* b : m_IndexBuffers)
        m_Device.DeleteBuffer(b);
}

// The result points into a vector: a later call with create set can grow the same table and move
// its records, so don't keep the pointer across the registration of another chunk.
DynamicVBOChunkState* GenericDynamicVBO::GetChunkState(const DynamicVBOChunkHandle& chunk, bool create)
{
    if (chunk.id == 0xFFFFFFFFu)
        return nullptr;
    const bool offMain = (chunk.frame & kDynamicVBOOffMainThreadFrameBit) != 0;
    const uint32_t stamp = chunk.frame & kDynamicVBOFrameStampMask;
    if (!create)
    {
        // Tables are reused frame after frame: an older handle would find another chunk's record.
        // The main thread's two tables keep the previous frame; the other table is emptied at
        // every new frame.
        const uint32_t now = GetFrameStamp(offMain);
        // Masking after the addition keeps the test right when stamps wrap: the highest stamp plus
        // one becomes 0 and still counts as the frame before stamp 0.
        const bool previous = !offMain && ((stamp + 1) & kDynamicVBOFrameStampMask) == now;
        if (stamp != now && !previous)
            return nullptr;
    }
    // Consecutive stamps differ in the lowest bit: stamp 6 uses table 0 and stamp 7 table 1, so
    // recording one frame leaves its neighbour's records in place.
    std::vector<DynamicVBOChunkState>& table = offMain ? m_OffMainThreadChunkStates : m_MainThreadChunkStates[stamp & 1];
    if (chunk.id >= table.size())
    {
        if (!create)
            return nullptr;
        table.resize(size_t(chunk.id) + 1);
    }
    return &table[chunk.id];
}

void GenericDynamicVBO::NewFrame(int frame)
{
    DynamicVBO::NewFrame(frame);
    // Clearing keeps the vector's capacity but drops the records; those made later start from
    // defaults, so no buffer pointer of an older frame carries over.
    m_MainThreadChunkStates[static_cast<uint32_t>(frame) & 1].clear();
    m_OffMainThreadChunkStates.clear();
    // Mode 1 moves to the next buffer for every chunk: the frame's first chunk takes buffer 0 again.
    if (m_BufferMode != 2)
        m_CurrentVertexBuffer = m_CurrentIndexBuffer = -1;
    else
    {
        // A cursor of -1 means nothing has been mapped yet. It is kept, so that MapStorage opens
        // buffer 0 itself.
        if (m_CurrentVertexBuffer != -1)
            m_CurrentVertexBuffer = 0;
        if (m_CurrentIndexBuffer != -1)
            m_CurrentIndexBuffer = 0;
    }
    m_VertexOffset = m_IndexOffset = 0;
}

// Picks buffer and offset through the caller's references, then opens the range for writing. The
// offset is not moved past the range here; CommitChunk does that with the counts really written,
// so a chunk must be committed before the next one is mapped.
void* GenericDynamicVBO::MapStorage(std::vector<GfxBuffer*>& list, int& current, uint32_t& offset, uint32_t minimum, uint32_t target,
                                    uint32_t bytes, uint32_t stride, GfxBuffer*& stateBuffer)
{
    if (m_BufferMode != 2)
    {
        ++current;
        offset = 0;
    }
    else if (current < 0)
    {
        current = 0;
        offset = 0;
    }
    else
    {
        // Rounds up to a whole element, so the chunk's start can be expressed as a vertex or index
        // number: offset 100 with stride 24 becomes 123 / 24 * 24 = 120.
        if (stride != 0)
            offset = (offset + stride - 1) / stride * stride;
        const GfxBuffer* b = static_cast<size_t>(current) < list.size() ? list[static_cast<size_t>(current)] : nullptr;
        if (b != nullptr && uint64_t(bytes) + offset >= b->desc.size)
        {
            ++current;
            offset = 0;
        }
    }
    // The minimum only enlarges the buffer; the range opened below is still the requested bytes.
    if (!EnsureBuffer(list, current, std::max(bytes, minimum), target))
        return nullptr;
    stateBuffer = list[static_cast<size_t>(current)];
    return m_Device.BeginBufferWrite(stateBuffer, offset, bytes);
}

void* GenericDynamicVBO::MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return nullptr;
    return MapStorage(m_VertexBuffers, m_CurrentVertexBuffer, m_VertexOffset, m_MinVertexBufferSize, kGfxBufferTargetVertex, bytes, state->stride,
                      state->vertexBuffer);
}

void* GenericDynamicVBO::MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return nullptr;
    return MapStorage(m_IndexBuffers, m_CurrentIndexBuffer, m_IndexOffset, m_MinIndexBufferSize, kGfxBufferTargetIndex, bytes, std::max<uint32_t>(state->indexSize, 2),
                      state->indexBuffer);
}

bool GenericDynamicVBO::EnsureBuffer(std::vector<GfxBuffer*>& list, int index, uint32_t size, uint32_t target)
{
    if (index < 0 || size == 0)
        return false;
    uint32_t create = size;
    if (m_BufferMode != 1)
    {
        // Size 100000 gives 131072. The loop stops at 0x80000000 because one more shift would make
        // the value 0.
        create = 1;
        while (create < size && create < 0x80000000u)
            create <<= 1;
    }
    // The list grows by one slot at a time, so an index beyond its end is refused.
    if (static_cast<size_t>(index) > list.size())
        return false;
    if (static_cast<size_t>(index) == list.size())
        list.push_back(nullptr);
    GfxBuffer* existing = list[static_cast<size_t>(index)];
    if (existing != nullptr && !((m_BufferMode == 1 && existing->desc.size != size) || existing->desc.size < size))
        return true;
    if (existing != nullptr)
        m_Device.DeleteBuffer(existing);
    const GfxBufferDesc desc{create, target, static_cast<uint32_t>(m_BufferMode), 1, 0, 0};
    GfxBuffer* fresh = m_Device.CreateBuffer(desc);
    if (fresh != nullptr)
        m_Device.InitializeBuffer(fresh, nullptr, 0);
    // The old buffer is already deleted here, so a failed creation leaves null in the slot and the
    // next request for this index tries again.
    list[static_cast<size_t>(index)] = fresh;
    return fresh != nullptr && fresh->desc.size >= size;
}

void GenericDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return;
    // The start is recorded before the offset advances: 4 vertices of stride 24 at offset 120
    // record 120 and move the offset to 216.
    state->vertexByteOffset = m_VertexOffset;
    m_VertexOffset += vertexCount * state->stride;
    state->indexByteOffset = m_IndexOffset;
    m_IndexOffset += indexCount * state->indexSize;
    if (state->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(state->vertexBuffer, size_t(vertexCount) * state->stride);
    if (state->indexBuffer != nullptr)
        m_Device.EndBufferWrite(state->indexBuffer, size_t(indexCount) * state->indexSize);
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                                        uint32_t stride, uint32_t indexSize)
{
    const DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr || state->vertexBuffer == nullptr)
        return;
    // Stream 0 is bound from byte 0, not from the chunk's recorded offset, so the ranges have to
    // count from the start of the buffer.
    VertexStreamSource streams[2] = {{state->vertexBuffer, 0, stride}, {}};
    int streamCount = 1;
    // Channels the chunk lacks read the device's fallback stream as stream 1.
    if (declaration != nullptr && declaration->streamUsed[1] != 0)
    {
        // The fallback stream must reach the highest vertex read: base vertex 100, first vertex 0
        // and 24 vertices ask for 124.
        uint64_t vertices = 0;
        for (int i = 0; i < rangeCount; ++i)
            vertices = std::max<uint64_t>(vertices, uint64_t(ranges[i].baseVertex) + ranges[i].firstVertex + ranges[i].vertexCount);
        uint32_t fallbackStride = 0;
        GfxBuffer* fallback = m_Device.GetFallbackVertexStream(0, static_cast<int>(std::min<uint64_t>(vertices, 0x7FFFFFFF)), &fallbackStride);
        if (fallback != nullptr)
        {
            streams[1] = VertexStreamSource{fallback, 0, fallbackStride};
            streamCount = 2;
        }
    }
    m_Device.DrawBuffers(state->indexed ? state->indexBuffer : nullptr, static_cast<int>(indexSize), std::span<const VertexStreamSource>(streams, streamCount),
                         std::span<const DrawBuffersRange>(ranges, static_cast<size_t>(rangeCount)), declaration);
}
