#pragma once

// The device's buffer for geometry written by the CPU each frame: callers take a chunk, write
// vertices (and indices) into it, release it with the counts they wrote, and draw it.

#include <cstdint>

class VertexDeclaration;

// The chunk record handed out by GetChunk (32 bytes, copied whole into the command stream).
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    void* indices = nullptr;
    int32_t id = -1;   // chunk index, -1 when none
    int32_t frame = 0; // numbering frame; negative outside the frame numbering
    uint64_t owner = 0;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 32, "chunk records are copied as 32 bytes");

// One draw of a released chunk; the third word is the range's vertex count.
struct DynamicVBODrawRange
{
    uint32_t firstVertex;
    uint32_t firstIndex;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t instanceCount;
};
static_assert(sizeof(DynamicVBODrawRange) == 24, "draw ranges are copied as 24 bytes");

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // A chunk for up to maxVertices vertices of vertexStride bytes and maxIndices indices of
    // indexSize bytes; false when none can be had (the chunk's memory pointers are then null).
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk) = 0;
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    // ranges null (or rangeCount 0): the whole released chunk with the chunk's render mode.
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) = 0;
    virtual void NewFrame(int frameIndex) {}

    // A fresh chunk record: no memory, the next index of the process-wide numbering, the current
    // frame number.
    static DynamicVBOChunkHandle NewChunkHandle();
    // Advances the process-wide frame number; returns the previous one.
    static int32_t AdvanceFrame();
};
