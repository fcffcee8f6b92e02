#pragma once

// Transient GPU memory of the Metal device: large shared-storage chunks handed out as aligned
// sub-ranges, a fresh chunk every frame and whenever the current one is full. A chunk is reused
// only once the GPU has completed the frame that last wrote it; the pool adapts to the chunks a
// frame needs and gives idle ones back. The dynamic vertex buffer carves its chunks from the
// device's first scratch buffer.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The frame numbers the GPU's progress is measured in: the frame counter, raised at every frame
// start, and the completed-frame number, which the completion handler of a frame's command
// buffer publishes. Memory stamped with a frame below the completed-frame number is free.
struct MetalFrameNumbers
{
    std::atomic<int32_t> frameCounter{0};
    std::atomic<int32_t> completedFrame{0};
};
// Inline and constant-initialised: the scratch fast path reads it without a call or a guard.
inline MetalFrameNumbers& GetMetalFrameNumbers()
{
    static MetalFrameNumbers numbers;
    return numbers;
}

// One allocation: the chunk's buffer and contents, the range in it and its frame stamp.
struct MetalBufferSlice
{
    std::shared_ptr<mtl::Buffer> buffer;
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0;
};

struct MetalScratchChunk
{
    int32_t kind = 0;
    std::shared_ptr<mtl::Buffer> buffer;
    int32_t frame = 0;
    uint32_t submittedOffset = 0;
    uint32_t writeOffset = 0;
    uint32_t capacity = 0;
    uint8_t* contents = nullptr;
};

// A thread's window of a shared scratch buffer's current chunk: [position, end) is its own to
// bump. The epoch is unique to one buffer between two of its releases, so it also names the
// window's owner. Constant-initialised, so reaching it costs no thread-local initialisation.
struct MetalScratchWindow
{
    uint64_t epoch = 0;
    int32_t frame = 0;
    uint32_t position = 0;
    uint32_t end = 0;
    // The chunk's buffer and contents when the window was taken: the chunk record itself is only
    // read under the lock, since another thread may give it a new buffer at any time.
    const mtl::Buffer* buffer = nullptr;
    uint8_t* contents = nullptr;
    MetalScratchChunk* chunk = nullptr;
};
// One window per thread for each of the device's two shared scratch buffers (kinds 0 and 5);
// a buffer's own scratch buffer takes one slice per write and needs none.
inline thread_local MetalScratchWindow t_MetalScratchWindows[2];

inline uint32_t MetalScratchAlignUp(uint32_t offset, uint32_t alignment)
{
    if (alignment == 0)
        return offset;
    // Powers of two (the common case) without a division.
    if ((alignment & (alignment - 1)) == 0)
        return (offset + alignment - 1) & ~(alignment - 1);
    const uint32_t rest = offset % alignment;
    return rest == 0 ? offset : offset + (alignment - rest);
}

class MetalScratchBuffer
{
public:
    // kind: 0 the device's general buffer, 5 its second one, 1 an ordinary buffer, 4 a compute
    // buffer (only used in buffer labels).
    MetalScratchBuffer(int kind, uint32_t minimumChunkSize, int chunkMaximum, int keepMinimum);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // size bytes at the given alignment (any value; 0 = none); null only when no buffer could be
    // made. The slice, when given, receives the range. Any thread may allocate. From the
    // device's two shared buffers (kinds 0 and 5) each thread takes a window of the current chunk
    // under the lock and bumps inside it alone, so a slice costs no lock and no
    // read-modify-write (a slice record that names another buffer takes its reference under the
    // lock), one thread's slices are contiguous, and a window lives for its frame only; other
    // kinds take each slice under the lock. The bump inside a window is inline: a frame's many
    // small slices pay no call.
    void* Allocate(uint32_t size, MetalBufferSlice* slice, uint32_t alignment)
    {
        const int32_t frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
        if (m_WindowSlot >= 0)
        {
            MetalScratchWindow& w = t_MetalScratchWindows[m_WindowSlot];
            if (w.epoch == m_Epoch.load(std::memory_order_acquire) && w.frame == frame)
            {
                const uint32_t offset = MetalScratchAlignUp(w.position, alignment);
                // A slice that already holds the window's buffer needs nothing of the chunk.
                if ((uint64_t)offset + size <= w.end && (slice == nullptr || slice->buffer.get() == w.buffer))
                {
                    w.position = offset + size;
                    if (slice != nullptr)
                    {
                        slice->contents = w.contents;
                        slice->offset = offset;
                        slice->size = size;
                        slice->frame = frame;
                    }
                    return w.contents + offset;
                }
            }
        }
        return AllocateSlow(size, slice, alignment, frame);
    }
    // Bytes of a chunk a thread takes at once for its own slices.
    static constexpr uint32_t kWindowBytes = 64 * 1024;
    // The per-frame update: allocation statistics, the chunk limit and the periodic trim.
    void AdvanceFrame();
    // Frees every chunk; a current chunk the GPU may still read goes to the deferred list.
    void ReleaseAll();
    // The current chunk's used part counts as handed to the GPU.
    void MarkSubmitted();

    int Kind() const { return m_Kind; }
    uint32_t MinimumChunkSize() const { return m_MinimumChunkSize; }
    int ChunkLimit() const { return m_ChunkLimit; }
    int AverageChunksPerFrame() const { return (int)m_AverageChunks; }
    int RetiredChunkCount() const;
    const MetalScratchChunk* CurrentChunk() const { return m_Current; }
    // Buffers made so far (the label counter).
    int BuffersCreated() const { return m_BufferCounter + 1; }

private:
    void* AllocateSlow(uint32_t size, MetalBufferSlice* slice, uint32_t alignment, int32_t frame);
    MetalScratchChunk* TakeChunk(uint32_t size);
    bool GiveChunkNewBuffer(MetalScratchChunk& chunk, uint32_t size);
    void FreeChunk(MetalScratchChunk* chunk);

    int32_t m_Kind;
    int32_t m_WindowSlot; // -1: no per-thread windows
    int32_t m_BufferCounter = -1;
    int32_t m_LastFrame = -1;
    uint32_t m_MinimumChunkSize;
    int32_t m_ChunkMaximum;
    int32_t m_KeepMinimum;
    int32_t m_ChunkLimit = 0;
    uint32_t m_FramesCounted = 0;
    uint32_t m_ChunksCounted = 0;
    uint32_t m_ChunksThisFrame = 0;
    uint32_t m_AverageChunks = 0;
    double m_WindowStart = 0.0;
    int32_t m_UpdateCounter = 0;
    MetalScratchChunk* m_Current = nullptr;
    // Changes whenever windows handed out so far may point at memory that is gone (a release,
    // a record given a new buffer): every thread's window for this buffer is then stale.
    std::atomic<uint64_t> m_Epoch{0};
    std::deque<MetalScratchChunk*> m_Retired;
    // Allocation, chunk turnover and trims from several threads, always exclusive and never
    // taken recursively: one atomic operation per allocation (unlocking is a plain store).
    mutable ReadWriteSpinLock m_Mutex;
    struct ScopedLock
    {
        explicit ScopedLock(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~ScopedLock() { m_Lock.WriteUnlock(); }
        ReadWriteSpinLock& m_Lock;
    };
};

// Chunks still in use when their scratch buffer was reset or destroyed: freed at a frame start
// (every tenth frame, those the GPU has finished with) or all at once (all set).
std::deque<MetalScratchChunk*>& GetMetalDeferredScratchChunks();
void ReleaseDeferredScratchChunks(std::deque<MetalScratchChunk*>& list, bool all);

// A chunk's record on Metal: the description plus the slices its vertices and indices live in.
struct MetalDynamicChunkState : DynamicVBOChunkState
{
    MetalBufferSlice vertexSlice;
    MetalBufferSlice indexSlice;
};

class MetalDynamicVBO : public DynamicVBO
{
public:
    MetalDynamicVBO(GfxDevice* device, MetalScratchBuffer* scratch);
    ~MetalDynamicVBO() override;

    void NewFrame(int frame) override;
    DynamicVBOChunkState* GetChunkState(const DynamicVBOChunkHandle& chunk, bool create) override;
    // Scratch memory for a chunk's vertices (aligned to its stride) or indices; counted in the
    // device's dynamic upload statistics.
    void* MapVertices(uint32_t size, const DynamicVBOChunkHandle& chunk);
    void* MapIndices(uint32_t size, const DynamicVBOChunkHandle& chunk);
    // The chunk's vertex and index offsets are its slices' offsets.
    void Unmap(const DynamicVBOChunkHandle& chunk);
    // Draws through temporary buffers over the chunk's slices.
    void DrawInternal(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                      uint32_t stride, uint32_t indexSize);

    // The base protocol's hooks.
    void* MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override { return MapVertices(bytes, chunk); }
    void* MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle& chunk) override { return MapIndices(bytes, chunk); }
    void CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t, uint32_t) override { Unmap(chunk); }
    void DrawChunkRanges(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                         uint32_t stride, uint32_t indexSize) override
    {
        DrawInternal(chunk, declaration, ranges, rangeCount, stride, indexSize);
    }

    uint64_t VertexUploads() const { return m_VertexUploads; }
    uint64_t VertexUploadBytes() const { return m_VertexUploadBytes; }
    uint64_t IndexUploads() const { return m_IndexUploads; }
    uint64_t IndexUploadBytes() const { return m_IndexUploadBytes; }

private:
    std::vector<MetalDynamicChunkState>& TableFor(const DynamicVBOChunkHandle& chunk);
    MetalScratchBuffer* m_Scratch;
    // One table per stamp parity and one for chunks numbered off the main thread.
    std::vector<MetalDynamicChunkState> m_Tables[3];
    uint64_t m_VertexUploads = 0, m_VertexUploadBytes = 0, m_IndexUploads = 0, m_IndexUploadBytes = 0;
};
