/*
 * Manages GL buffer objects and recycles them, so that a buffer the GPU is busy with can be
 * exchanged instead of waited for. A data buffer creates its GL name and storage on first need and
 * stamps itself with the frames of its writes and uses. The pool keeps idle buffers in
 * size-ordered lists by usage, parks released ones still in flight, and compares their stamps with
 * the frame counters that AdvanceFrame moves on. BufferGLES sits on top: it picks a usage from the
 * descriptor, holds the data buffers, and brackets CPU writes between BeginWrite and EndWrite.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
GLenum DataBufferGLUsage(int usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertex: case kDataBufferStaticIndex: case kDataBufferUnused7: return GL_STATIC_DRAW;
        case kDataBufferStreamVertex: case kDataBufferStreamIndex: return GL_STREAM_DRAW;
        case kDataBufferCopyVertex: return GL_STATIC_COPY;
        case kDataBufferDynamicVertex: case kDataBufferDynamicIndex: case kDataBufferConstant:
        case kDataBufferCompute: case kDataBufferScratch: return GL_DYNAMIC_DRAW;
        default:
            PrintfConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
            return GL_DYNAMIC_DRAW;
    }
}
}

// ---------------------------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(DataBufferPool& pool, uint64_t size, int usage, bool zeroFill)
    : m_Pool(pool), m_Size(size), m_Usage(usage), glUsage(DataBufferGLUsage(usage))
{
    // Counts buffers that exist, whether held by a user, pending or free; DestroyDataBufferPool
    // reads it to decide whether the pool can go.
    ++m_Pool.m_LiveCount;
    // m_Usage later indexes the pool's free lists, so a value outside the range has to be
    // replaced.
    if (usage < 0 || usage >= kDataBufferUsageCount)
        m_Usage = kDataBufferDynamicVertex;
    // Without zero fill no storage is requested here; it comes with the first upload, map, copy or
    // clear.
    if (zeroFill)
        Clear(size);
}

DataBufferGLES::~DataBufferGLES()
{
    --m_Pool.m_LiveCount;
    if (m_Name == 0)
        return;
    // Unbound from every cached binding (and attribute record) before GL deletes it.
    m_Pool.GetApi().DeleteBufferName(m_Name);
}

int DataBufferGLES::GetTargetIndex() const
{
    // The interface binds updates to its update target instead unless the driver needs the own
    // target (bindBuffersToOwnTarget).
    return m_Usage >= kDataBufferStaticIndex && m_Usage <= kDataBufferStreamIndex ? kGLBufferElementArray : kGLBufferArray;
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    GLInterfaceGLES& api = m_Pool.GetApi();
    if (m_Name == 0)
        api.gl.glGenBuffers(1, &m_Name);
    // Also serves to resize: the name stays and the storage is replaced, so the old contents are
    // lost unless data supplies new ones.
    api.BufferData(m_Name, GetTargetIndex(), static_cast<size_t>(size), data, glUsage);
    m_Size = size;
    allocFrame = m_Pool.GetCurrentFrame();
    allocated = true;
    if (data != nullptr)
        RecordWrite();
}

void DataBufferGLES::EnsureStorage(uint64_t size)
{
    if (allocated && size <= m_Size)
        return;
    Allocate(std::max(size, m_Size), nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t length, const void* data)
{
    if (!allocated)
    {
        // A first upload that fills the buffer creates storage and contents in one call. When the
        // pool rounded the size up, the caller's full block is still partial here and takes the
        // two-step way.
        if (offset == 0 && length == m_Size)
        {
            Allocate(m_Size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data == nullptr)
        return;
    m_Pool.GetApi().BufferSubData(m_Name, GetTargetIndex(), static_cast<size_t>(offset), static_cast<size_t>(length), data);
    RecordWrite();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, uint32_t access)
{
    if (!allocated)
        Allocate(m_Size, nullptr);
    // Remembered for Unmap, which must not record a write for a mapping that could only read.
    mappedReadOnly = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return m_Pool.GetApi().MapBufferRange(m_Name, GetTargetIndex(), static_cast<size_t>(offset), static_cast<size_t>(length), access);
}

void DataBufferGLES::FlushMappedRange(uint64_t offset, uint64_t length)
{
    GLInterfaceGLES& api = m_Pool.GetApi();
    if (!api.GetCaps().hasMapBufferRange)
        return;
    api.FlushMappedBufferRange(m_Name, GetTargetIndex(), static_cast<size_t>(offset), static_cast<size_t>(length));
}

void DataBufferGLES::Unmap()
{
    m_Pool.GetApi().UnmapBuffer(m_Name, GetTargetIndex());
    if (!mappedReadOnly)
        RecordWrite();
    mappedReadOnly = false;
}

void DataBufferGLES::Clear(uint64_t length)
{
    length = std::min(length, m_Size);
    if (!allocated)
        Allocate(m_Size, nullptr);
    if (length == 0)
        return;
    GLInterfaceGLES& api = m_Pool.GetApi();
    if (api.GetCaps().hasMapBufferRange)
    {
        api.ClearBuffer(m_Name, GetTargetIndex(), 0, static_cast<size_t>(length));
        RecordWrite();
        return;
    }
    // Without mapping the zeroes are uploaded.
    std::vector<uint8_t> zeros(static_cast<size_t>(length), 0);
    // Upload records the write, so this path needs no RecordWrite of its own.
    Upload(0, zeros.size(), zeros.data());
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destOffset, uint64_t length)
{
    if (!allocated)
        Allocate(m_Size, nullptr);
    m_Pool.GetApi().CopyBufferSubData(source.GetName(), m_Name, static_cast<size_t>(sourceOffset), static_cast<size_t>(destOffset),
                                      static_cast<size_t>(length));
    // Sets gpuWriteFrame too, which lets BeginWrite notice a copy that may still be queued. The
    // source gets no stamp here; recording its use is left to the caller.
    RecordGPUWrite();
}

void DataBufferGLES::Release() { m_Pool.Release(this); }

void DataBufferGLES::RecordWrite() { writeFrame = m_Pool.GetCurrentFrame(); }
void DataBufferGLES::RecordGPUWrite() { writeFrame = gpuWriteFrame = m_Pool.GetCurrentFrame(); }
void DataBufferGLES::RecordUse() { useFrame = m_Pool.GetCurrentFrame(); }

bool DataBufferGLES::IsInFlight() const
{
    // In flight means used after the last completed frame and no later than the current one: with
    // frame 12 current and 10 completed, a use in 11 is in flight and a use in 10 is not.
    return m_Pool.GetCurrentFrame() >= useFrame && m_Pool.GetCompletedFrame() < useFrame;
}

bool DataBufferGLES::IsGPUWritePending() const
{
    // A gpuWriteFrame of 0 stands for no GPU write at all.
    return gpuWriteFrame != 0 && m_Pool.GetCompletedFrame() < gpuWriteFrame;
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The pools that exist, the newest last; the process owns at most one of them.
std::vector<DataBufferPool*> s_DataBufferPools;
DataBufferPool* s_ProcessDataBufferPool = nullptr;
}

DataBufferPool::DataBufferPool(GLInterfaceGLES& api) : m_Api(api)
{
    s_DataBufferPools.push_back(this);
}

DataBufferPool::~DataBufferPool()
{
    // Deleting a buffer updates the pool's live count and goes through its interface, so this has
    // to happen while the pool is intact.
    DestroyAll();
    s_DataBufferPools.erase(std::remove(s_DataBufferPools.begin(), s_DataBufferPools.end(), this), s_DataBufferPools.end());
    if (s_ProcessDataBufferPool == this)
        s_ProcessDataBufferPool = nullptr;
}

DataBufferPool* GetDataBufferPool()
{
    // The newest pool wins, even over the process-owned one. That one is made when the list is
    // empty, and its constructor enters it there for the next call.
    if (!s_DataBufferPools.empty())
        return s_DataBufferPools.back();
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    if (api == nullptr)
        return nullptr;
    s_ProcessDataBufferPool = new DataBufferPool(*api);
    return s_ProcessDataBufferPool;
}

void DestroyDataBufferPool()
{
    DataBufferPool* pool = s_ProcessDataBufferPool;
    if (pool == nullptr)
        return;
    // Idle and pending buffers go first, so the live count that remains is that of the buffers
    // users still hold.
    pool->DestroyAll();
    // Buffers still owned by their users keep a reference to the pool: it stays until they go.
    if (pool->GetLiveCount() == 0)
        delete pool;
}

DataBufferGLES* DataBufferPool::Acquire(uint64_t size, int usage, bool zeroFill)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        usage = kDataBufferDynamicVertex;
    std::vector<FreeEntry>& free = m_Free[usage];
    // Finds the tightest fit: the first entry in the sorted list that is not smaller than size.
    auto it = std::lower_bound(free.begin(), free.end(), size, [](const FreeEntry& e, uint64_t s) { return e.first < s; });
    if (it != free.end())
    {
        // Keeps small requests from tying up large buffers: for 10000 bytes a free buffer of up to
        // 15000 is taken, or up to kMinDataBufferSize where that is larger. Compute buffers have
        // to match exactly.
        const uint64_t limit = usage == kDataBufferCompute ? size : std::max(size * 3 / 2, kMinDataBufferSize);
        if (it->first <= limit)
        {
            DataBufferGLES* b = it->second;
            // A reused buffer keeps its earlier contents unless zeroFill is set, and then just the
            // requested bytes are cleared.
            free.erase(it);
            if (zeroFill)
                b->Clear(size);
            return b;
        }
    }
    const uint64_t newSize = usage == kDataBufferCompute ? size : std::max(size, kMinDataBufferSize);
    return new DataBufferGLES(*this, newSize, usage, zeroFill);
}

void DataBufferPool::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer goes back to the pool that made it, because its frame stamps refer to that pool's
    // counters.
    if (&buffer->m_Pool != this)
    {
        buffer->m_Pool.Release(buffer);
        return;
    }
    if (buffer->IsInFlight())
        pending.push_back(buffer);
    else
        InsertFree(buffer);
}

void DataBufferPool::InsertFree(DataBufferGLES* buffer)
{
    // After every buffer of the same size, as a multimap would place it.
    std::vector<FreeEntry>& free = m_Free[buffer->GetUsage()];
    const uint64_t size = buffer->GetSize();
    // Acquire's binary search depends on this order. Among equal sizes, the one inserted first is
    // also reused first.
    auto at = std::upper_bound(free.begin(), free.end(), size, [](uint64_t s, const FreeEntry& e) { return s < e.first; });
    free.insert(at, FreeEntry(size, buffer));
}

void DataBufferPool::AdvanceFrame()
{
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_UseFences && m_Api.GetCaps().hasFenceSync)
    {
        // Fences are polled oldest first with a zero timeout, so the loop does not block. It stops
        // at the first unsignalled one, since later fences cannot complete before it, and
        // completedFrame stays at the last frame known to be finished.
        size_t done = 0;
        for (; done < fences.size(); ++done)
        {
            GLsync sync = static_cast<GLsync>(fences[done].sync);
            const GLenum r = gl.glClientWaitSync(sync, 0, 0);
            if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED)
                break;
            completedFrame = fences[done].frame;
            gl.glDeleteSync(sync);
        }
        fences.erase(fences.begin(), fences.begin() + static_cast<long>(done));
        // Tagged with the frame that is ending, before the counter moves on, so its signal means
        // the GPU has finished that frame's commands.
        fences.push_back({gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), currentFrame});
    }
    else
        ++completedFrame;
    // Without fences both counters move together, so a buffer counts as idle a fixed number of
    // frames after its last use.
    ++currentFrame;

    for (size_t i = 0; i < pending.size();)
    {
        DataBufferGLES* b = pending[i];
        if (b->IsInFlight())
        {
            ++i;
            continue;
        }
        InsertFree(b);
        // The last element fills the gap, so i stays put to examine it next; the order of pending
        // does not matter.
        pending[i] = pending.back();
        pending.pop_back();
    }

    if (currentFrame % 10 != 0)
        return;
    for (auto& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* b = it->second;
            // Large buffers are dropped sooner: 6000 bytes give a bonus of 1 and go once unused
            // for 58 frames, while 300000 bytes or more reach the cap of 50 and go after 9. As the
            // test runs on every tenth frame, the actual moment can be later.
            const float age = static_cast<float>(static_cast<uint32_t>(currentFrame - b->GetUseFrame()));
            const float sizeBonus = std::min(static_cast<float>(b->GetSize()) / 6000.0f, 50.0f);
            if (!b->IsInFlight() && age + sizeBonus >= 59.0f)
            {
                delete b;
                it = free.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPool::DestroyAll()
{
    // Covers pending and free buffers; those held by users are in neither list and stay alive.
    for (DataBufferGLES* b : pending)
        delete b;
    pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& e : free)
            delete e.second;
        free.clear();
    }
    for (Fence& f : fences)
        m_Api.gl.glDeleteSync(static_cast<GLsync>(f.sync));
    fences.clear();
}

size_t DataBufferPool::GetFreeCount() const
{
    size_t n = 0;
    for (const auto& free : m_Free)
        n += free.size();
    return n;
}

// ---------------------------------------------------------------------------------------------

int GetBufferUsageGLES(const GfxBufferDesc& desc)
{
    const uint32_t mode = desc.usage;
    // A compute buffer created while compute is unavailable still gets the compute class: its
    // storage is then an exact-size, zero-filled buffer like any other compute buffer.
    if (desc.target & kGfxBufferTargetComputeMask)
        return kDataBufferCompute;
    // Modes 0 to 2 are offsets from the static index usage, and larger ones become dynamic. For
    // vertex buffers modes 0 to 3 are the usage value itself, so mode 3 is accepted there but not
    // for an index buffer.
    if (desc.target & kGfxBufferTargetIndex)
        return mode <= 2 ? kDataBufferStaticIndex + static_cast<int>(mode) : kDataBufferDynamicIndex;
    if (desc.target & kGfxBufferTargetVertex)
        return mode <= 3 ? static_cast<int>(mode) : kDataBufferDynamicVertex;
    return kDataBufferStaticVertex;
}

BufferGLES::BufferGLES(const GfxBufferDesc& d, DataBufferPool& p) : pool(p)
{
    desc = d;
    usage = GetBufferUsageGLES(d);
}

BufferGLES::~BufferGLES()
{
    // Release accepts null, so a buffer that was never initialised can pass through here as well.
    pool.Release(main);
    pool.Release(counter);
    main = counter = nullptr;
    delete computeRecord;
    computeRecord = nullptr;
}

void BufferGLES::Initialize(const void* data)
{
    // A main buffer in flight is exchanged here, so the upload below does not touch memory the GPU
    // may be reading.
    EnsureDataBuffer(main, desc.size, usage);
    if (HasCounter())
        EnsureDataBuffer(counter, 4, kDataBufferCompute);
    if (data != nullptr)
        main->Upload(0, desc.size, data);
    if (IsCompute() && computeRecord == nullptr)
        computeRecord = new ComputeBufferRecordGLES();
}

DataBufferGLES* BufferGLES::EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, int slotUsage)
{
    // Exchanging loses the contents; a caller that needs the old bytes has to copy them first, as
    // BeginWrite does.
    if (slot != nullptr && (slot->GetSize() < size || slot->IsInFlight()))
    {
        pool.Release(slot);
        slot = nullptr;
    }
    if (slot == nullptr)
        slot = pool.Acquire(size, slotUsage, IsCompute());
    if (usage == kDataBufferCopyVertex)
        slot->EnsureStorage(size);
    return slot;
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t size, bool canMap)
{
    // Refuses a second write before EndWrite, an empty one and one past the end. Subtracting
    // avoids overflow: in a 100-byte buffer, offset 90 with size 20 fails because 20 > 10.
    if (writing || size == 0 || offset > desc.size || size > desc.size - offset)
        return nullptr;
    const GraphicsCapsGLES& caps = pool.GetApi().GetCaps();
    // In place, the driver orders the write after the GPU's reads; only an unsynchronised map
    // needs a buffer the GPU is done with.
    bool synchronised = false;
    // A whole write needs none of the old contents, so a busy buffer is simply exchanged by
    // EnsureDataBuffer.
    const bool whole = offset == 0 && size >= desc.size;
    if (main != nullptr && main->IsInFlight() && !whole && main->GetSize() >= desc.size)
    {
        // A partial write of a buffer the GPU still reads: a fresh buffer takes the old contents
        // first (on the GPU, after the reads), so the bytes outside the range survive.
        if (caps.hasCopyBuffer)
        {
            DataBufferGLES* old = main;
            main = pool.Acquire(desc.size, usage, false);
            main->CopyFrom(*old, 0, 0, desc.size);
            old->RecordUse(); // the copy reads it in this frame
            pool.Release(old);
        }
        else
            synchronised = true;
    }
    else
        EnsureDataBuffer(main, desc.size, usage);
    main->EnsureStorage(desc.size);
    // A GPU copy into the buffer may still be queued (this write's or an earlier one's): an
    // unsynchronised map would race it (the copy would land over the new bytes) and a
    // synchronised one waits for the GPU, so the range goes in as an upload, which the driver
    // orders after the copy.
    if (main->IsGPUWritePending())
        canMap = false;
    writeOffset = offset;
    writing = true;
    if (canMap && caps.hasMapBufferRange)
    {
        // With explicit flushing, the bytes sure to reach the buffer are those EndWrite reports.
        uint32_t access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
        if (!synchronised)
            access |= GL_MAP_UNSYNCHRONIZED_BIT;
        // The old contents of the range may be discarded for these usages, so bytes the caller
        // leaves unwritten there are undefined afterwards.
        if (usage == kDataBufferDynamicVertex || usage == kDataBufferDynamicIndex)
            access |= GL_MAP_INVALIDATE_RANGE_BIT;
        void* p = main->Map(offset, size, access);
        if (p != nullptr)
        {
            mapped = true;
            return p;
        }
    }
    // Reached when mapping is ruled out, unavailable or failed: the bytes are gathered in staging
    // and EndWrite uploads them. The resize does not clear what an earlier write left there.
    mapped = false;
    staging.resize(static_cast<size_t>(size));
    return staging.data();
}

void BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (!writing)
        return;
    writing = false;
    if (mapped)
    {
        // GL counts the flush offset from the start of the mapping, hence 0 and not writeOffset:
        // after BeginWrite at 256, flushing 100 bytes covers buffer bytes 256 to 355.
        if (bytesWritten > 0)
            main->FlushMappedRange(0, bytesWritten);
        // Needed even when nothing was written, or the buffer would stay mapped.
        main->Unmap();
        mapped = false;
        return;
    }
    // Limits the upload to the bytes handed out; a count of 0 ends the write without changing the
    // buffer.
    bytesWritten = std::min<uint64_t>(bytesWritten, staging.size());
    if (bytesWritten > 0)
        main->Upload(writeOffset, bytesWritten, staging.data());
}
