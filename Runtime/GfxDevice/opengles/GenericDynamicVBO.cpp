#include "Runtime/GfxDevice/opengles/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <algorithm>

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize)
    : m_Device(device), m_BufferMode(bufferMode), m_MinVertexBufferSize(minVertexBufferSize), m_MinIndexBufferSize(minIndexBufferSize)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    m_ChunkStates.reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (GfxBuffer* b : m_VertexBuffers)
        m_Device.DeleteBuffer(b);
    for (GfxBuffer* b : m_IndexBuffers)
        m_Device.DeleteBuffer(b);
}

DynamicVBOChunkState* GenericDynamicVBO::GetChunkState(const DynamicVBOChunkHandle& chunk, bool create)
{
    if (chunk.id < 0)
        return nullptr;
    const size_t id = static_cast<size_t>(chunk.id);
    if (id >= m_ChunkStates.size())
    {
        if (!create)
            return nullptr;
        m_ChunkStates.resize(id + 1);
    }
    return &m_ChunkStates[id];
}

bool GenericDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                                 DynamicVBOChunkHandle* chunk)
{
    if (chunk == nullptr)
        return false;
    *chunk = NewChunkHandle();
    DynamicVBOChunkState* state = GetChunkState(*chunk, true);
    if (state == nullptr)
        return false;
    *state = DynamicVBOChunkState();
    state->indexed = maxIndices > 0;
    state->stride = vertexStride;
    state->indexSize = indexSize;
    state->vertexCount = maxVertices;
    state->indexCount = maxIndices;
    state->renderMode = renderMode;
    bool ok = true;
    uint64_t indexBytes = uint64_t(indexSize) * maxIndices;
    // Quads are written as 16-bit indices into the side buffer and expanded at release.
    if (renderMode == kPrimitiveQuads)
    {
        ok = indexSize == 2 || maxIndices == 0;
        m_QuadIndices.assign(maxIndices, 0);
        chunk->indices = maxIndices > 0 ? m_QuadIndices.data() : nullptr;
        indexBytes = 0;
    }
    const uint64_t vertexBytes = uint64_t(vertexStride) * maxVertices;
    if (ok && (vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu))
        ok = false;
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
        CommitChunk(*chunk, 0, 0);
        chunk->vertices = chunk->indices = nullptr;
    }
    m_LastChunkSucceeded = ok;
    return ok;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return;
    // More than was reserved would name bytes past the chunk's memory.
    state->vertexCount = std::min(vertexCount, state->vertexCount);
    state->indexCount = std::min(indexCount, state->indexCount);
    if (state->renderMode == kPrimitiveQuads)
    {
        const uint32_t n = state->indexed ? state->indexCount : state->vertexCount;
        if (n != 0)
        {
            const uint32_t quads = n / 4;
            uint16_t* out = quads > 0 ? static_cast<uint16_t*>(MapIndexStorage(quads * 12, chunk)) : nullptr;
            if (out != nullptr)
                for (uint32_t k = 0; k < quads; ++k)
                {
                    uint16_t q[4];
                    for (uint32_t c = 0; c < 4; ++c)
                        q[c] = state->indexed ? m_QuadIndices[k * 4 + c] : static_cast<uint16_t>(k * 4 + c);
                    const uint16_t triangles[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
                    std::copy(triangles, triangles + 6, out + k * 6);
                }
            state->indexed = true;
            state->indexSize = 2;
            state->renderMode = kPrimitiveTriangles;
            state->indexCount = out != nullptr ? quads * 6 : 0;
        }
        m_QuadIndices.clear();
        m_QuadIndices.shrink_to_fit();
    }
    CommitChunk(chunk, state->vertexCount, state->indexCount);
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount)
{
    const DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr || state->vertexCount == 0 || (state->indexed && state->indexCount == 0) || state->stride == 0)
        return;
    const DynamicVBODrawRange whole{0, 0, state->vertexCount, state->indexCount, 0, 0};
    if (ranges == nullptr || rangeCount <= 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    // Chunk-relative ranges become device ranges over the chunk's place in its buffers.
    const uint32_t firstChunkVertex = (state->vertexByteOffset + state->stride - 1) / state->stride;
    std::vector<DrawBuffersRange> device(static_cast<size_t>(rangeCount));
    for (int i = 0; i < rangeCount; ++i)
    {
        const DynamicVBODrawRange& r = ranges[i];
        DrawBuffersRange& d = device[static_cast<size_t>(i)];
        d = DrawBuffersRange{};
        d.topology = static_cast<uint32_t>(state->renderMode);
        d.vertexCount = std::min(r.vertexCount, state->vertexCount);
        d.instanceCount = r.instanceCount;
        if (state->indexed)
        {
            d.firstIndexByte = state->indexByteOffset + r.firstIndex * state->indexSize;
            d.indexCount = std::min(r.indexCount, state->indexCount > r.firstIndex ? state->indexCount - r.firstIndex : 0u);
            d.baseVertex = firstChunkVertex + r.baseVertex;
        }
        else
            d.firstVertex = firstChunkVertex + std::min(r.firstVertex, state->vertexCount);
    }
    DrawChunkRanges(chunk, declaration, device.data(), rangeCount, state->stride, state->indexSize);
}

void GenericDynamicVBO::NewFrame(int frameIndex)
{
    m_ChunkStates.clear();
    if (m_CurrentVertexBuffer != -1)
        m_CurrentVertexBuffer = 0;
    if (m_CurrentIndexBuffer != -1)
        m_CurrentIndexBuffer = 0;
    m_VertexOffset = m_IndexOffset = 0;
    // Mode 1 moves to the next buffer for every chunk: the frame's first chunk takes buffer 0 again.
    if (m_BufferMode != 2)
        m_CurrentVertexBuffer = m_CurrentIndexBuffer = -1;
}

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
        if (stride != 0)
            offset = (offset + stride - 1) / stride * stride;
        const GfxBuffer* b = static_cast<size_t>(current) < list.size() ? list[static_cast<size_t>(current)] : nullptr;
        if (b != nullptr && uint64_t(bytes) + offset >= b->desc.size)
        {
            ++current;
            offset = 0;
        }
    }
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
    return MapStorage(m_IndexBuffers, m_CurrentIndexBuffer, m_IndexOffset, m_MinIndexBufferSize, kGfxBufferTargetIndex, bytes, 2, state->indexBuffer);
}

bool GenericDynamicVBO::EnsureBuffer(std::vector<GfxBuffer*>& list, int index, uint32_t size, uint32_t target)
{
    if (index < 0 || size == 0)
        return false;
    uint32_t create = size;
    if (m_BufferMode != 1)
    {
        create = 1;
        while (create < size && create < 0x80000000u)
            create <<= 1;
    }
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
    list[static_cast<size_t>(index)] = fresh;
    return fresh != nullptr && fresh->desc.size >= size;
}

void GenericDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunkState* state = GetChunkState(chunk, false);
    if (state == nullptr)
        return;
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
    const VertexStreamSource stream{state->vertexBuffer, 0, stride};
    m_Device.DrawBuffers(state->indexed ? state->indexBuffer : nullptr, static_cast<int>(indexSize), std::span<const VertexStreamSource>(&stream, 1),
                         std::span<const DrawBuffersRange>(ranges, static_cast<size_t>(rangeCount)), declaration);
}
