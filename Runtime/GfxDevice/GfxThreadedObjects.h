#pragma once

// Client-side forms of the dynamic vertex buffer and of asynchronous readback records. When the
// client records into a stream they turn every use into commands that the worker performs on the
// real device's own objects; otherwise they forward to the real device.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstdint>

class GfxDeviceClient;
class Semaphore;
class ThreadedStreamBuffer;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}
    ~ThreadedDynamicVBO() override { FreeStaging(); }

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount) override;
    // Storage is client-side staging; the commit streams the written bytes to the worker, which
    // reserves, fills and releases a chunk of the real buffer. Draws stream chunk ranges
    // (DrawChunk), so the device-range form has nothing to do on the client.
    void* MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override;
    void* MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration*, const DrawBuffersRange*, int, uint32_t, uint32_t) override {}
    void CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;

    // Bytes of the staging arrays of the chunk being written (0 when none is).
    size_t GetStagingBytes() const { return m_VertexBytes + m_IndexBytes; }

private:
    void FreeStaging();
    DynamicVBO* RealVBO() const;

    GfxDeviceClient& m_Client;
    char* m_VertexStaging = nullptr;
    char* m_IndexStaging = nullptr;
    size_t m_VertexBytes = 0;
    size_t m_IndexBytes = 0;
    uint32_t m_ReleasedVertices = 0;
    uint32_t m_ReleasedIndices = 0;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexSize = 0;
    uint32_t m_RenderMode = 0;
};

// The client's readback record. The worker writes its status before the serial it belongs to;
// the client takes the worker's status only for its latest request.
struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;
    int32_t requestSerial = 0;
    std::atomic<int32_t> processedSerial{-1};
    std::atomic<int32_t> workerStatus{kStatusNone};
};

// The worker's side of the commands above; false for an id that is not one of them.
bool ExecuteThreadedObjectCommand(ThreadedStreamBuffer& s, uint32_t id, GfxDevice& device, Semaphore& reply);
