#pragma once

// The device's buffer for geometry written by the CPU each frame: callers take a chunk, write
// vertices (and indices) into it, release it with the counts they wrote, and draw it.

#include <cstdint>

class VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    void* indices = nullptr;
    int32_t id = -1;
    int32_t count = 0;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    // A chunk for up to maxVertices vertices of stride bytes and maxIndices 16-bit indices; false
    // when none can be had.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int topology, DynamicVBOChunkHandle* chunk) = 0;
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, int topology, uint32_t vertexCount) = 0;
    virtual void NewFrame(int frameIndex) {}
};
