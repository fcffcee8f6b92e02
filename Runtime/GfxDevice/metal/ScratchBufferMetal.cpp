/*
 * Serves short-lived allocations out of large Metal buffers and draws dynamic geometry from them.
 * Requests the inline bump cannot satisfy land in AllocateSlow, which extends the calling thread's
 * window or lets TakeChunk retire the current chunk and reuse or create another. Frame stamps,
 * compared with the completed frame, decide when a retired chunk's memory can be rewritten, and
 * the epoch tells threads that their windows are stale. AdvanceFrame turns chunk counts into a
 * pool limit and trims against it. On the dynamic VBO side a chunk's state must exist before
 * mapping, and Unmap comes between mapping and drawing.
 */
#include "Runtime/GfxDevice/metal/ScratchBufferMetal.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Input/TimeSinceStartup.h"

#include <algorithm>
#include <cstdio>

namespace
{
int32_t ScratchFrameNow() { return GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire); }
int32_t ScratchCompletedFrame() { return GetMetalFrameNumbers().completedFrame.load(std::memory_order_acquire); }

// Shared by all scratch buffers, so no two of them hold the same epoch. Users store the
// incremented value, which makes the first epoch 1 and keeps it apart from the 0 of a default
// window.
std::atomic<uint64_t> g_ScratchEpochs{0};

int ScratchWindowSlot(int kind) { return kind == 0 ? 0 : kind == 5 ? 1 : -1; }

// The slice takes a shared reference to the buffer, so the memory outlives the chunk record if
// that is freed or given another buffer.
void ScratchFillSlice(MetalBufferSlice* slice, MetalScratchChunk* chunk, uint32_t offset, uint32_t size, int32_t frame)
{
    if (slice == nullptr)
        return;
    // Reassigning the same buffer would only bump and drop its reference count.
    if (slice->buffer != chunk->buffer)
        slice->buffer = chunk->buffer;
    slice->contents = chunk->contents;
    slice->offset = offset;
    slice->size = size;
    slice->frame = frame;
}
} // namespace

// ---- MetalScratchBuffer -----------------------------------------------------------------------

MetalScratchBuffer::MetalScratchBuffer(int kind, uint32_t minimumChunkSize, int chunkMaximum, int keepMinimum)
    : m_Kind(kind), m_WindowSlot(ScratchWindowSlot(kind)), m_MinimumChunkSize(minimumChunkSize), m_ChunkMaximum(chunkMaximum), m_KeepMinimum(keepMinimum)
{
    m_WindowStart = GetTimeSinceStartup();
    // Nothing is allocated yet; the call is needed for its new epoch. With the initial 0, a
    // thread's default window (epoch 0, frame 0) would pass as live during frame 0 although its
    // chunk is null.
    ReleaseAll();
}

MetalScratchBuffer::~MetalScratchBuffer() { ReleaseAll(); }

int MetalScratchBuffer::RetiredChunkCount() const
{
    ScopedLock lock(m_Mutex);
    return (int)m_Retired.size();
}

// Drops the chunk's own buffer reference and deletes the record. The caller must also take the
// pointer out of m_Retired or m_Current.
void MetalScratchBuffer::FreeChunk(MetalScratchChunk* chunk)
{
    chunk->buffer.reset();
    delete chunk;
}

bool MetalScratchBuffer::GiveChunkNewBuffer(MetalScratchChunk& chunk, uint32_t size)
{
    // A request above the minimum gets the next power of two: 100000 bytes with a minimum of 65536
    // gives 131072. The loop stops at 0x80000000 because another shift would wrap to 0; a larger
    // request then ends up with too small a buffer and AllocateSlow returns null.
    uint32_t length = m_MinimumChunkSize;
    if (size > length)
    {
        length = 1;
        while (length < size && length < 0x80000000u)
            length <<= 1;
    }
    chunk.kind = m_Kind;
    chunk.buffer.reset();
    mtl::Device* device = GetMetalDeviceObject();
    if (device != nullptr)
        chunk.buffer = device->newBufferWithLength(length, 0);
    ++m_BufferCounter;
    if (chunk.buffer)
    {
        char label[64];
        snprintf(label, sizeof(label), "ScratchBuffer%d_%i", m_Kind, m_BufferCounter);
        chunk.buffer->setLabel(label);
    }
    // A failed creation leaves capacity 0 and null contents, which AllocateSlow tests before it
    // hands out memory.
    chunk.capacity = chunk.buffer ? (uint32_t)chunk.buffer->length() : 0;
    chunk.contents = chunk.buffer ? chunk.buffer->contents() : nullptr;
    return chunk.buffer != nullptr;
}

// Called with the lock held. The returned chunk is also m_Current, starts at offset 0 and may have
// no buffer if creation failed.
MetalScratchChunk* MetalScratchBuffer::TakeChunk(uint32_t size)
{
    if (m_Current != nullptr)
    {
        m_Current->submittedOffset = m_Current->writeOffset;
        m_Retired.push_back(m_Current);
        m_Current = nullptr;
    }
    // Counted after the current chunk is retired and before a candidate is popped, so it covers
    // every chunk the pool owns.
    const int n = (int)m_Retired.size();
    // Testing the front is enough, since chunks retire in the order they were stamped. With a
    // limit of 6, four retired chunks lead to a new one even if the front is finished; with six, a
    // finished front is reused.
    MetalScratchChunk* candidate = nullptr;
    // Below the adaptive limit the pool grows instead of waiting on its oldest chunk.
    if (!(m_ChunkLimit != 0 && n < m_ChunkLimit) && !m_Retired.empty() && m_Retired.front()->frame < ScratchCompletedFrame())
    {
        candidate = m_Retired.front();
        m_Retired.pop_front();
        candidate->writeOffset = 0;
    }
    MetalScratchChunk* taken = nullptr;
    if (candidate != nullptr && candidate->capacity >= size)
        taken = candidate;
    else if (n < m_ChunkMaximum)
    {
        // The finished chunk is too small, so it is replaced rather than kept, and the pool does
        // not grow.
        if (candidate != nullptr)
            FreeChunk(candidate);
        taken = new MetalScratchChunk();
        GiveChunkNewBuffer(*taken, size);
    }
    else
    {
        // The pool is full: recycle a record with a new buffer (the old one lives on while the
        // GPU still holds it).
        if (candidate == nullptr && !m_Retired.empty())
        {
            candidate = m_Retired.front();
            m_Retired.pop_front();
        }
        if (candidate == nullptr)
            candidate = new MetalScratchChunk();
        taken = candidate;
        // The recycled record may belong to the current frame, where the frame test alone would
        // still accept windows that point at its old buffer. The new epoch makes them stale.
        m_Epoch.store(g_ScratchEpochs.fetch_add(1) + 1, std::memory_order_relaxed);
        GiveChunkNewBuffer(*taken, size);
    }
    taken->writeOffset = 0;
    taken->submittedOffset = 0;
    taken->frame = ScratchFrameNow();
    ++m_ChunksThisFrame;
    m_Current = taken;
    return taken;
}


// Runs when the thread has no usable window, the window is too short, or the slice names another
// buffer. Returns null if no chunk with enough room could be made.
void* MetalScratchBuffer::AllocateSlow(uint32_t size, MetalBufferSlice* slice, uint32_t alignment, int32_t frame)
{
    MetalScratchWindow* w = m_WindowSlot >= 0 ? &t_MetalScratchWindows[m_WindowSlot] : nullptr;
    ScopedLock lock(m_Mutex);
    // Relaxed order is enough here because epoch changes happen under this lock. The window is
    // checked again since the epoch may have moved after the inline test.
    const uint64_t epoch = m_Epoch.load(std::memory_order_relaxed);
    const bool windowLive = w != nullptr && w->epoch == epoch && w->frame == frame;
    if (windowLive)
    {
        // A slice record that names another buffer takes the window's bytes here, where a window
        // of the current epoch still has its chunk's buffer to copy the reference from.
        const uint32_t inWindow = MetalScratchAlignUp(w->position, alignment);
        if ((uint64_t)inWindow + size <= w->end && w->chunk->buffer.get() == w->buffer)
        {
            w->position = inWindow + size;
            ScratchFillSlice(slice, w->chunk, inWindow, size, frame);
            return w->contents + inWindow;
        }
    }
    // A thread whose window ends where the chunk's taken part ends carries on from its own
    // position, so that one thread's slices stay contiguous.
    const bool continues = windowLive && m_Current != nullptr && w->chunk == m_Current && w->end == m_Current->writeOffset;
    // If another thread has taken bytes behind this window, the start is the chunk's write offset
    // and the rest of the window is given up.
    uint32_t start = m_Current != nullptr ? (continues ? w->position : m_Current->writeOffset) : 0;
    uint32_t offset = MetalScratchAlignUp(start, alignment);
    if (m_Current == nullptr || m_Current->frame != frame || (uint64_t)offset + size > m_Current->capacity)
    {
        TakeChunk(size);
        offset = MetalScratchAlignUp(m_Current->writeOffset, alignment);
    }
    // The contents test also catches a zero-byte request, which would fit a capacity of 0.
    if ((uint64_t)offset + size > m_Current->capacity || m_Current->contents == nullptr)
        return nullptr;
    const uint32_t used = offset + size;
    if (w == nullptr)
    {
        m_Current->writeOffset = used;
        ScratchFillSlice(slice, m_Current, offset, size, frame);
        return m_Current->contents + offset;
    }
    // The window starts at this slice and spans 64 KB, or the slice's size if larger, cut at the
    // chunk's capacity. A window ending at 65536 with its position at 65000 that needs 1000 more
    // bytes continues at 65000 and now ends at 130536.
    const uint32_t end = (uint32_t)std::min<uint64_t>(m_Current->capacity, std::max<uint64_t>(used, (uint64_t)offset + kWindowBytes));
    // Reserves the whole window, not just this slice, so that other threads start behind it.
    m_Current->writeOffset = end;
    // Read again because TakeChunk may have changed the epoch since it was loaded above.
    w->epoch = m_Epoch.load(std::memory_order_relaxed);
    w->frame = frame;
    w->chunk = m_Current;
    w->buffer = m_Current->buffer.get();
    w->contents = m_Current->contents;
    w->position = used;
    w->end = end;
    ScratchFillSlice(slice, m_Current, offset, size, frame);
    return m_Current->contents + offset;
}

// Does its work once per frame number; a repeated call in the same frame returns at once.
void MetalScratchBuffer::AdvanceFrame()
{
    const int32_t frame = ScratchFrameNow();
    if (frame == m_LastFrame)
        return;
    m_LastFrame = frame;
    const double now = GetTimeSinceStartup();
    // Counting restarts every ten seconds so the average follows recent load. The previous limit
    // stays in force until a frame takes a chunk again.
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_FramesCounted = 0;
        m_ChunksCounted = 0;
    }
    // Frames that took no chunk are left out and do not pull the average down. The division
    // truncates: 7 chunks over 3 frames average 2, for a limit of 6.
    if (m_ChunksThisFrame != 0)
    {
        ++m_FramesCounted;
        m_ChunksCounted += m_ChunksThisFrame;
        m_ChunksThisFrame = 0;
        m_AverageChunks = m_ChunksCounted / m_FramesCounted;
        m_ChunkLimit = 3 * (int32_t)m_AverageChunks;
    }
    if (++m_UpdateCounter < 60)
        return;
    const int32_t completed = ScratchCompletedFrame();
    ScopedLock lock(m_Mutex);
    int finished = 0;
    for (MetalScratchChunk* c : m_Retired)
        if (c->frame < completed)
            ++finished;
    finished = std::min(finished, (int)m_ChunkMaximum);
    if (finished >= 2)
    {
        // Gives back about a third of the finished chunks per trim, at least one: 10 finished
        // release 3, and 2 release 1.
        int toRelease = std::max(1, (finished - 1) / 3);
        for (auto it = m_Retired.begin(); it != m_Retired.end() && toRelease > 0;)
        {
            // Measured again on each pass, as the pool shrinks. With 7 finished chunks, a limit of
            // 6 and a smaller keep minimum, two may go but the loop stops after one.
            const int pool = (int)m_Retired.size();
            if (pool <= m_KeepMinimum || (m_ChunkLimit != 0 && pool <= m_ChunkLimit))
                break;
            if ((*it)->frame >= completed)
            {
                ++it;
                continue;
            }
            // The epoch can stay as it is: this chunk's frame has completed, so windows into it
            // already fail the frame test.
            FreeChunk(*it);
            it = m_Retired.erase(it);
            --toRelease;
        }
    }
    m_UpdateCounter = 0;
}

void MetalScratchBuffer::ReleaseAll()
{
    ScopedLock lock(m_Mutex);
    // Only the calling thread's window can be reached from here. Those of other threads go stale
    // through the new epoch below.
    if (m_WindowSlot >= 0 && t_MetalScratchWindows[m_WindowSlot].epoch == m_Epoch.load(std::memory_order_relaxed))
        t_MetalScratchWindows[m_WindowSlot] = MetalScratchWindow();
    m_Epoch.store(g_ScratchEpochs.fetch_add(1) + 1, std::memory_order_relaxed);
    for (MetalScratchChunk* c : m_Retired)
        FreeChunk(c);
    m_Retired.clear();
    if (m_Current != nullptr)
    {
        if (m_Current->frame < ScratchCompletedFrame())
            FreeChunk(m_Current);
        else
            GetMetalDeferredScratchChunks().push_back(m_Current);
        m_Current = nullptr;
    }
    m_UpdateCounter = 0;
}

// The write offset includes whole thread windows, so reserved bytes that are still unused count as
// submitted too.
void MetalScratchBuffer::MarkSubmitted()
{
    ScopedLock lock(m_Mutex);
    if (m_Current != nullptr)
        m_Current->submittedOffset = m_Current->writeOffset;
}

std::deque<MetalScratchChunk*>& GetMetalDeferredScratchChunks()
{
    static std::deque<MetalScratchChunk*> list;
    return list;
}

void ReleaseDeferredScratchChunks(std::deque<MetalScratchChunk*>& list, bool all)
{
    // At frame 40 with frame 38 completed, a chunk stamped 37 is freed, while one stamped 38 waits
    // until frame 50 at the earliest.
    if (!all && ScratchFrameNow() % 10 != 0)
        return;
    const int32_t completed = ScratchCompletedFrame();
    for (auto it = list.begin(); it != list.end();)
    {
        if (all || (*it)->frame < completed)
        {
            (*it)->buffer.reset();
            delete *it;
            it = list.erase(it);
        }
        else
            ++it;
    }
}

// ---- MetalDynamicVBO ---------------------------------------------------------------------------

MetalDynamicVBO::MetalDynamicVBO(GfxDevice* device, MetalScratchBuffer* scratch) : DynamicVBO(device), m_Scratch(scratch)
{
    for (auto& t : m_Tables)
        t.reserve(64);
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    for (auto& t : m_Tables)
    {
        t.clear();
        t.shrink_to_fit();
    }
}

// Handles from the main thread alternate between two tables: frame 6 uses table 0 and frame 7
// table 1, so the previous frame's records survive while the next ones are filled.
std::vector<MetalDynamicChunkState>& MetalDynamicVBO::TableFor(const DynamicVBOChunkHandle& chunk)
{
    if (chunk.frame & kDynamicVBOOffMainThreadFrameBit)
        return m_Tables[2];
    return m_Tables[chunk.frame & 1];
}

void MetalDynamicVBO::NewFrame(int frame)
{
    DynamicVBO::NewFrame(frame);
    // Clearing releases the records' buffer references; capacity stays for the next frames.
    m_Tables[(uint32_t)frame & 1].clear();
    // Records numbered off the main thread have no second table, so they last only until the next
    // NewFrame.
    m_Tables[2].clear();
}

// Returns a pointer into a vector. A later call with create set may grow that table and move its
// records, so do not hold the pointer across one.
DynamicVBOChunkState* MetalDynamicVBO::GetChunkState(const DynamicVBOChunkHandle& chunk, bool create)
{
    if (chunk.id == 0xFFFFFFFFu)
        return nullptr;
    std::vector<MetalDynamicChunkState>& table = TableFor(chunk);
    if (chunk.id >= table.size())
    {
        if (!create)
            return nullptr;
        // Ids may arrive with gaps; resize fills the records in between with defaults. Id 64 in a
        // full table of 64 reserves 128, which keeps growth from reallocating for every new chunk.
        const size_t want = size_t(chunk.id) + 1;
        if (want > table.capacity())
            table.reserve(std::max(want, table.capacity() * 2));
        table.resize(want);
    }
    return &table[chunk.id];
}

// The state must already exist with its stride set, since the stride is the alignment: with stride
// 12, a position of 100 moves up to 108. The counters rise before the allocation, so failed
// requests are included.
void* MetalDynamicVBO::MapVertices(uint32_t size, const DynamicVBOChunkHandle& chunk)
{
    auto* state = static_cast<MetalDynamicChunkState*>(GetChunkState(chunk, false));
    if (state == nullptr || m_Scratch == nullptr)
        return nullptr;
    ++m_VertexUploads;
    m_VertexUploadBytes += size;
    return m_Scratch->Allocate(size, &state->vertexSlice, state->stride);
}

// This request can open a new scratch chunk, so a chunk's indices may lie in a different buffer
// from its vertices.
void* MetalDynamicVBO::MapIndices(uint32_t size, const DynamicVBOChunkHandle& chunk)
{
    auto* state = static_cast<MetalDynamicChunkState*>(GetChunkState(chunk, false));
    if (state == nullptr || m_Scratch == nullptr)
        return nullptr;
    ++m_IndexUploads;
    m_IndexUploadBytes += size;
    return m_Scratch->Allocate(size, &state->indexSlice, state->stride);
}

// No bytes move here: the caller wrote straight into the scratch memory, and only the offsets are
// recorded.
void MetalDynamicVBO::Unmap(const DynamicVBOChunkHandle& chunk)
{
    auto* state = static_cast<MetalDynamicChunkState*>(GetChunkState(chunk, false));
    if (state == nullptr)
        return;
    state->vertexByteOffset = state->vertexSlice.offset;
    state->indexByteOffset = state->indexSlice.offset;
}

void MetalDynamicVBO::DrawInternal(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                                   uint32_t stride, uint32_t indexSize)
{
    auto* state = static_cast<MetalDynamicChunkState*>(GetChunkState(chunk, false));
    if (state == nullptr)
        return;
    GfxBufferDesc desc = {};
    desc.size = state->vertexSlice.buffer ? state->vertexSlice.size : 0;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 1;
    desc.unused = 1;
    // These wrappers live on the stack for a single draw. Their slices share the scratch buffers
    // by reference, so no vertex or index data is copied.
    BufferMetal vertexWrapper(desc);
    BufferMetal indexWrapper(desc);
    BufferMetal::InitStorage(vertexWrapper, nullptr, true);
    BufferMetal::InitStorage(indexWrapper, nullptr, true);
    if (state->vertexSlice.buffer)
        vertexWrapper.slice = state->vertexSlice;
    if (state->indexSlice.buffer)
        indexWrapper.slice = state->indexSlice;
    VertexStreamSource streams[2] = {{state->vertexSlice.buffer ? &vertexWrapper : nullptr, 0, stride}, {}};
    int streamCount = 1;
    // The chunk supplies only stream 0. A declaration that also reads stream 1 gets the device's
    // fallback stream for it.
    if (declaration != nullptr && declaration->streamUsed[1] != 0 && m_SyncDevice != nullptr)
    {
        uint32_t fallbackStride = 0;
        GfxBuffer* fallback = m_SyncDevice->GetFallbackVertexStream(0, 1, &fallbackStride);
        streams[1] = VertexStreamSource{fallback, 0, fallbackStride};
        streamCount = 2;
    }
    // Prefers the real device and uses m_SyncDevice when there is none.
    GfxDevice* real = GetRealGfxDeviceUnchecked() != nullptr ? GetRealGfxDeviceUnchecked() : m_SyncDevice;
    if (real != nullptr)
        real->DrawBuffers(state->indexSlice.buffer ? &indexWrapper : nullptr, (int)indexSize, std::span<const VertexStreamSource>(streams, streamCount),
                     std::span<const DrawBuffersRange>(ranges, rangeCount), declaration);
    BufferMetal::ReleaseStorage(indexWrapper);
    BufferMetal::ReleaseStorage(vertexWrapper);
}
