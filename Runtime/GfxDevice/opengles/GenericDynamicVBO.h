#pragma once

// The dynamic vertex buffer of the OpenGL ES device, over the device's generic buffers: chunks are
// written into device buffers through BeginBufferWrite/EndBufferWrite and drawn with DrawBuffers.
// In buffer mode 1 every chunk of a frame takes a buffer of its own (made or resized to its exact
// size); in mode 2 chunks share power-of-two buffers at rising offsets. Quads are expanded to
// triangles when a chunk is released. Buffers are kept and reused frame after frame.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class GfxDevice;
struct GfxBuffer;

// What a reserved chunk is (kept per chunk id for the current frame).
struct DynamicVBOChunkState
{
    bool indexed = false;
    uint32_t stride = 0;
    uint32_t indexSize = 0;
    uint32_t vertexCount = 0;       // the maximum at reservation, the written count after release
    uint32_t indexCount = 0;
    uint32_t vertexByteOffset = 0;  // where the chunk starts in its buffers (set at release)
    uint32_t indexByteOffset = 0;
    int32_t renderMode = -1;        // device topology; -1 in a fresh record
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
};

class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) override;
    // Starts a frame: the chunk table is emptied and both buffer cursors go back to the start.
    void NewFrame(int frameIndex) override;

    // The state of a chunk id (made when create is set; null for an unknown id otherwise).
    DynamicVBOChunkState* GetChunkState(const DynamicVBOChunkHandle& chunk, bool create);
    // Device memory for a chunk's vertices or indices (null on failure).
    void* MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk);
    void* MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk);
    // The buffer at index of list holds at least size bytes (made, or replaced, when not).
    bool EnsureBuffer(std::vector<GfxBuffer*>& list, int index, uint32_t size, uint32_t target);
    // Ends a chunk's writes with the counts written and moves the cursors past them.
    void CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount);
    void DrawChunkRanges(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                         uint32_t stride, uint32_t indexSize);

    int GetBufferMode() const { return m_BufferMode; }
    const std::vector<GfxBuffer*>& GetVertexBuffers() const { return m_VertexBuffers; }
    const std::vector<GfxBuffer*>& GetIndexBuffers() const { return m_IndexBuffers; }

private:
    void* MapStorage(std::vector<GfxBuffer*>& list, int& current, uint32_t& offset, uint32_t minimum, uint32_t target, uint32_t bytes,
                     uint32_t stride, GfxBuffer*& stateBuffer);

    GfxDevice& m_Device;
    int m_BufferMode;
    std::vector<GfxBuffer*> m_VertexBuffers;
    std::vector<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexOffset = 0;
    uint32_t m_IndexOffset = 0;
    int m_CurrentVertexBuffer = -1;
    int m_CurrentIndexBuffer = -1;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
    std::vector<DynamicVBOChunkState> m_ChunkStates;
    std::vector<uint16_t> m_QuadIndices; // the side buffer quads are written into
    bool m_LastChunkSucceeded = false;
};
