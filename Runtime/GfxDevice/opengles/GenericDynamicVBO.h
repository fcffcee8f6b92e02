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

class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    // Starts the frame after `frame`: that frame's chunk table and the off-main-thread table are
    // emptied and both buffer cursors go back to the start.
    void NewFrame(int frame) override;

    // The record of a chunk in the table of its kind and stamp parity (grown when create is set).
    // Without create only chunks of the current or the previous frame are found.
    DynamicVBOChunkState* GetChunkState(const DynamicVBOChunkHandle& chunk, bool create) override;
    // Device memory for a chunk's vertices or indices (null on failure).
    void* MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override;
    void* MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override;
    // Ends a chunk's writes with the counts written and moves the cursors past them.
    void CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                         uint32_t stride, uint32_t indexSize) override;
    // The buffer at index of list holds at least size bytes (made, or replaced, when not).
    bool EnsureBuffer(std::vector<GfxBuffer*>& list, int index, uint32_t size, uint32_t target);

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
    // Chunk records: two tables for main-thread chunks chosen by stamp parity (the next frame's
    // chunks are recorded while the presented frame's may still be drawn), one for chunks of an
    // instance owned off the main thread. Cleared, never freed, frame after frame.
    std::vector<DynamicVBOChunkState> m_MainThreadChunkStates[2];
    std::vector<DynamicVBOChunkState> m_OffMainThreadChunkStates;
};
