#pragma once

// The device's buffer for geometry written by the CPU each frame: callers take a chunk, write
// vertices (and indices) into it, release it with the counts they wrote, and draw it, all within
// one frame. The base class runs that protocol (quad expansion, draw ranges, handle numbering);
// back ends supply the chunk records, the storage and the draw.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class GfxDevice;
class VertexDeclaration;

// The caller's record of one chunk (32 bytes, copied whole into the command stream). Callers keep
// it between frames: a stale one gets a new id on its next reservation.
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t id = 0xFFFFFFFFu; // number within its frame; all bits set: never reserved
    uint32_t frame = 0;        // bits 0-30: the frame stamp of the id; bit 31: numbered off the main thread
    uint64_t reserved = 0;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 32, "chunk records are copied as 32 bytes");

constexpr uint32_t kDynamicVBOOffMainThreadFrameBit = 0x80000000u;
constexpr uint32_t kDynamicVBOFrameStampMask = 0x7FFFFFFFu;

// One draw of a released chunk, offsets relative to the chunk. The stride and index size of the
// first range of a call apply to all of its ranges.
struct DynamicVBODrawRange
{
    uint32_t vertexStride;
    uint32_t vertexByteOffset;
    uint32_t vertexCount;
    uint32_t indexSize;
    uint32_t indexByteOffset;
    uint32_t indexCount;
};
static_assert(sizeof(DynamicVBODrawRange) == 24, "draw ranges are copied as 24 bytes");

// What a reserved chunk is (kept by the back end per chunk id for the chunk's frame).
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

class DynamicVBO
{
public:
    // device: whose pending geometry-job chunk is completed before reservations and draws (may be
    // null). An instance constructed off the main thread numbers its chunks on its own counter.
    explicit DynamicVBO(GfxDevice* device = nullptr);
    virtual ~DynamicVBO();

    // A chunk for up to maxVertices vertices of vertexStride bytes and maxIndices indices of
    // indexSize bytes; false when none can be had (the chunk's memory pointers are then null).
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk);
    bool GetChunkUInt16(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk)
    {
        return GetChunk(vertexStride, maxVertices, 2, maxIndices, renderMode, chunk);
    }
    // The counts written (at most the reserved ones).
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount);
    // ranges null (or rangeCount 0): the whole released chunk with the chunk's render mode.
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount);
    // Starts the numbering of chunks owned off the main thread for the frame after `frame`.
    virtual void NewFrame(int frame);

    // The record of a chunk (made when create is set); null in the base and for unknown chunks.
    virtual DynamicVBOChunkState* GetChunkState(const DynamicVBOChunkHandle& chunk, bool create) { return nullptr; }
    virtual void* MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) = 0;
    virtual void* MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) = 0;
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                                 uint32_t stride, uint32_t indexSize) = 0;
    virtual void CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;

    // A fresh handle of the instance's kind: the next id of its counter, the current stamp.
    static DynamicVBOChunkHandle AllocateChunkHandle(const DynamicVBO& instance);
    // The id was given out and its stamp is the current one of its kind (bit 31 of its frame).
    static bool IsChunkHandleValid(const DynamicVBO& instance, const DynamicVBOChunkHandle& chunk);
    // Ends the main thread's frame: its counter restarts and its stamp moves on; returns the
    // previous stamp (what the device's new-frame call gets).
    static uint32_t AdvanceMainThreadFrame();
    // The current stamp (bits 0-30) of the main thread's chunks or of those owned off it.
    static uint32_t GetFrameStamp(bool offMainThread);

    bool IsOwnedOffMainThread() const { return m_OwnedOffMainThread; }
    bool LastChunkSucceeded() const { return m_LastChunkSucceeded; }

    // Device ranges built on the stack per DrawChunk call; more use a temporary allocation.
    static constexpr int kMaxStackDrawRanges = 62;

protected:
    GfxDevice* m_SyncDevice;
    std::vector<uint16_t> m_QuadIndices; // the side buffer quads are written into
    bool m_LastChunkSucceeded = false;
    bool m_OwnedOffMainThread;
};
