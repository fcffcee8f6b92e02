// Geometry jobs: worker jobs that write generated geometry straight into mapped buffer ranges,
// temporary memory uploaded afterwards, or one shared dynamic-VBO chunk. Every unmap, upload or
// chunk release first waits for the job that writes it.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{
    enum
    {
        kJobsPerBatch = 64,
        kReservedEntries = 128
    };

    // Work pending behind one handle index: mapped buffer ranges or memory to upload, plus the
    // fence of the job writing them. A non-null buffer or target pointer marks something still to
    // finish, and EndGeometryJobEntry nulls it so the slot can be reused.
    struct GeometryJobEntry
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        JobFence fence;
        GfxBuffer* uploadTarget = nullptr;
        void* memory = nullptr;
        uint32_t uploadSize = 0;
    };

    struct OpenChunk
    {
        DynamicVBOChunkHandle chunk;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
    };
}

struct GfxGeometryJobState
{
    HandleAllocator handles{kMemDefault};
    std::vector<GeometryJobEntry> entries;
    OpenChunk open;
    // A chunk is open while the two counters differ. Scheduling closes the previous chunk before
    // opening another, so they differ by at most one, and the inequality test survives
    // wrap-around.
    uint32_t chunksOpened = 0;
    uint32_t chunksClosed = 0;
    // The last dynamic-VBO job group: waited for even when it got no chunk, since its jobs read
    // the caller's instructions.
    JobFence groupFence;
    std::vector<JobFence> asyncFences;
};

GfxGeometryJobState* CreateGfxGeometryJobState()
{
    GfxGeometryJobState* state = new GfxGeometryJobState();
    state->entries.reserve(kReservedEntries);
    return state;
}

void DestroyGfxGeometryJobState(GfxGeometryJobState* state)
{
    delete state;
}

HandleAllocator& GfxDevice::GetGeometryJobHandles()
{
    return m_GeometryJobs->handles;
}

size_t GfxDevice::GetGeometryJobEntryCount() const
{
    return m_GeometryJobs->entries.size();
}

bool GfxDevice::HasOpenGeometryJobChunk() const
{
    return m_GeometryJobs->chunksOpened != m_GeometryJobs->chunksClosed;
}

// The entry for a handle, grown with zero entries; null for a handle the table never gave out
// (its index could otherwise grow the table without bound).
static GeometryJobEntry* EntryForHandle(GfxGeometryJobState& state, uint32_t handle, const char* operation)
{
    if (!state.handles.IsValid(handle))
    {
        ErrorStringFormat("%s: geometry job handle 0x%08x was not allocated; the job is not scheduled", operation, handle);
        return nullptr;
    }
    const size_t index = HandleAllocator::GetIndex(handle);
    // Index 5 in a table of 3 grows it to 6. Growth may move the entries, so the returned pointer
    // holds only until the next call.
    if (state.entries.size() < index + 1)
        state.entries.resize(index + 1);
    return &state.entries[index];
}

// Maps the ranges on the calling thread, notes them in the handle's entry and leaves the unmapping
// to EndGeometryJob or EndGeometryJobFrame. An instruction with an invalid handle is skipped and
// its job record left untouched.
void GfxDevice::ScheduleGeometryJobs(JobFunc job, const GeometryJobInstruction* instructions, int count)
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    JobBatchDispatcher batch(0, kJobsPerBatch);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& in = instructions[i];
        GeometryJobEntry* entry = EntryForHandle(state, in.handle, "ScheduleGeometryJobs");
        if (entry == nullptr)
            continue;
        GeometryJobData* data = static_cast<GeometryJobData*>(in.jobData);
        void* vertices = nullptr;
        void* indices = nullptr;
        if (in.vertexBuffer != nullptr)
        {
            vertices = BeginBufferWrite(in.vertexBuffer, in.vertexOffset, in.vertexSize);
            // Only a successful mapping is recorded, so the end step does not unmap a range that
            // was never mapped.
            if (vertices != nullptr)
            {
                entry->vertexBuffer = in.vertexBuffer;
                entry->vertexBytes = in.vertexSize;
            }
        }
        if (in.indexBuffer != nullptr)
        {
            indices = BeginBufferWrite(in.indexBuffer, in.indexOffset, in.indexSize);
            if (indices != nullptr)
            {
                entry->indexBuffer = in.indexBuffer;
                entry->indexBytes = in.indexSize;
            }
        }
        // The record has to be complete before ScheduleJob, since a worker may start reading it at
        // once. A failed mapping leaves a null pointer beside the requested size, so a job has to
        // test the pointer.
        data->vertices = vertices;
        data->indices = indices;
        data->vertexSize = in.vertexSize;
        data->indexSize = in.indexSize;
        batch.ScheduleJob(entry->fence, job, in.jobData);
    }
}

// The job record must begin with a void* slot, which receives the memory to fill, or null when
// there is no target, no size or no allocation. The upload happens when the handle or the frame
// ends.
void GfxDevice::ScheduleGeometryJobsWithUpload(JobFunc job, GeometryJobFenceCallback fenceCallback, const GeometryJobUploadInstruction* instructions, int count)
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    JobBatchDispatcher batch(0, kJobsPerBatch);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobUploadInstruction& in = instructions[i];
        GeometryJobEntry* entry = EntryForHandle(state, in.handle, "ScheduleGeometryJobsWithUpload");
        if (entry == nullptr)
            continue;
        void* memory = nullptr;
        if (in.target != nullptr && in.size != 0)
        {
            // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become
            // 32; uploadSize keeps the real 20.
            memory = std::aligned_alloc(16, ((size_t)in.size + 15) & ~(size_t)15);
            if (memory != nullptr)
            {
                entry->uploadTarget = in.target;
                entry->memory = memory;
                entry->uploadSize = in.size;
            }
        }
        *static_cast<void**>(in.jobData) = memory;
        batch.ScheduleJob(entry->fence, job, in.jobData);
        if (fenceCallback != nullptr)
            fenceCallback(entry->fence);
    }
}

static uint64_t AlignUp64(uint64_t value, uint64_t alignment)
{
    // Division rather than a bit mask, because strides need not be powers of two: 36 aligned to 16
    // is 48, and 20 aligned to 12 is 24.
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

static uint64_t LeastCommonMultiple(uint64_t a, uint64_t b)
{
    // Zero means no element size and leaves the other operand unchanged. Dividing before
    // multiplying keeps the intermediate small: 12 and 16 give 12 / 4 * 16 = 48.
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    return a / std::gcd(a, b) * b;
}

// Where each instruction's data starts in one chunk: one after another, each at the next multiple
// of its own element size. Returns the total bytes.
static uint64_t LayOut(const DynamicVBOGeometryJobInstruction* instructions, int count, bool vertices, std::vector<uint64_t>& starts)
{
    uint64_t total = 0;
    starts.resize((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const uint64_t size = vertices ? instructions[i].vertexStride : instructions[i].indexSize;
        const uint64_t n = vertices ? instructions[i].vertexCount : instructions[i].indexCount;
        // With 3 vertices of 12 bytes and 2 of 16, the first run ends at 36, the second starts at
        // 48 and the total is 80.
        total = AlignUp64(total, size);
        starts[(size_t)i] = total;
        total += n * size;
    }
    return total;
}

// Finishes the last dynamic-VBO group: jobs first, then the chunk they wrote. It runs before a new
// group is scheduled and at the end of the frame.
void GfxDevice::SyncGeometryJobChunk()
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    if (state.groupFence.HasGroup())
        SyncFence(state.groupFence);
    if (state.chunksOpened == state.chunksClosed)
        return;
    // Take the record first: the release below must not see it pending again.
    OpenChunk open = state.open;
    state.open = OpenChunk();
    ++state.chunksClosed;
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo != nullptr && DynamicVBO::IsChunkHandleValid(*vbo, open.chunk))
        vbo->ReleaseChunk(open.chunk, open.vertexCount, open.indexCount);
}

// Lays all instructions out in one shared chunk and runs the job over them. The jobs are scheduled
// even when no chunk is granted, with null data pointers, and the callback still receives the
// fence.
void GfxDevice::ScheduleDynamicVBOGeometryJobs(JobForEachFunc job, JobFunc combine, GeometryJobFenceCallback fenceCallback,
                                               DynamicVBOGeometryJobInstruction* instructions, int count, int renderMode, DynamicVBOChunkHandle* chunk)
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    SyncGeometryJobChunk();
    if (count < 0)
        count = 0;

    uint64_t stride = 0, indexSize = 0;
    for (int i = 0; i < count; ++i)
    {
        // A common multiple of the strides lets one chunk serve mixed layouts, since an offset of
        // whole chunk elements is also whole in each non-zero stride.
        stride = LeastCommonMultiple(stride, instructions[i].vertexStride);
        indexSize = LeastCommonMultiple(indexSize, instructions[i].indexSize);
    }
    std::vector<uint64_t> vertexStarts, indexStarts;
    const uint64_t vertexBytes = LayOut(instructions, count, true, vertexStarts);
    const uint64_t indexBytes = LayOut(instructions, count, false, indexStarts);
    // Rounded up to whole chunk elements: 80 bytes at a common stride of 48 need 2.
    const uint64_t vertexCount = stride != 0 ? (vertexBytes + stride - 1) / stride : 0;
    const uint64_t indexCount = indexSize != 0 ? (indexBytes + indexSize - 1) / indexSize : 0;

    // Cleared up front so that null means no memory, even if the caller reuses its instructions.
    for (int i = 0; i < count; ++i)
        instructions[i].vertices = instructions[i].indices = nullptr;
    *chunk = DynamicVBOChunkHandle();
    bool granted = false;
    // GetChunk is given 32-bit values, so oversized counts are refused here before the casts could
    // truncate them.
    if (vertexCount > 0xFFFFFFFFu || indexCount > 0xFFFFFFFFu || stride > 0xFFFFFFFFu || indexSize > 0xFFFFFFFFu)
        ErrorStringFormat("ScheduleDynamicVBOGeometryJobs: %llu vertices and %llu indices do not fit one chunk",
                          (unsigned long long)vertexCount, (unsigned long long)indexCount);
    else if (vertexCount != 0 || indexCount != 0)
    {
        DynamicVBO* vbo = GetDynamicVBO();
        if (vbo != nullptr)
        {
            granted = vbo->GetChunk((uint32_t)stride, (uint32_t)vertexCount, (uint32_t)indexSize, (uint32_t)indexCount, renderMode, chunk);
        }
    }
    if (granted)
    {
        for (int i = 0; i < count; ++i)
        {
            if (instructions[i].vertexCount != 0 && chunk->vertices != nullptr)
                instructions[i].vertices = static_cast<char*>(chunk->vertices) + vertexStarts[(size_t)i];
            if (instructions[i].indexCount != 0 && chunk->indices != nullptr)
                instructions[i].indices = static_cast<char*>(chunk->indices) + indexStarts[(size_t)i];
        }
    }

    JobFence fence;
    if (count > 0)
        ScheduleJobForEachDepends(fence, job, instructions, count, JobFence(), combine);
    state.groupFence = fence;
    if (granted)
    {
        state.open.chunk = *chunk;
        // Counted in chunk elements as passed to GetChunk, not as the sum of the instructions' own
        // counts; ReleaseChunk gets the same numbers.
        state.open.vertexCount = (uint32_t)vertexCount;
        state.open.indexCount = (uint32_t)indexCount;
        ++state.chunksOpened;
    }
    if (fenceCallback != nullptr)
        fenceCallback(fence);
}

// Waits for the entry's job, then unmaps its ranges or uploads its memory. A job with nothing
// mapped is waited for as well: it still reads the caller's job record.
static void EndGeometryJobEntry(GfxDevice& device, GeometryJobEntry& entry)
{
    if (entry.fence.HasGroup())
        SyncFence(entry.fence);
    if (entry.vertexBuffer != nullptr || entry.indexBuffer != nullptr)
    {
        SyncFence(entry.fence);
        if (entry.vertexBuffer != nullptr)
            device.EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBuffer != nullptr)
            device.EndBufferWrite(entry.indexBuffer, entry.indexBytes);
        // Nulling the pointers keeps EndGeometryJobFrame, which visits all entries, from unmapping
        // twice.
        entry.vertexBuffer = entry.indexBuffer = nullptr;
    }
    else if (entry.uploadTarget != nullptr)
    {
        SyncFence(entry.fence);
        const uint32_t stride = entry.uploadTarget->desc.stride;
        // Only whole elements are uploaded: 100 bytes at stride 16 send 96. A zero stride sends
        // everything.
        const uint32_t size = stride != 0 ? entry.uploadSize - entry.uploadSize % stride : entry.uploadSize;
        device.SetComputeBufferData(entry.uploadTarget->desc.computeBufferID, GfxBytes(entry.memory, size), 0);
        std::free(entry.memory);
        entry.uploadTarget = nullptr;
        entry.memory = nullptr;
    }
}

void GfxDevice::EndGeometryJob(uint32_t handle)
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    if (!state.handles.IsValid(handle))
        return;
    state.handles.FreeHandle(handle);
    const size_t index = HandleAllocator::GetIndex(handle);
    // Entries grow only when a job is scheduled, so a valid handle that never had one can lie past
    // the end.
    if (index < state.entries.size())
        EndGeometryJobEntry(*this, state.entries[index]);
}

// Finishes entries whose handles were never ended, then the chunk. Handles are released last, so a
// reissued index finds its entry already finished.
void GfxDevice::EndGeometryJobFrame()
{
    GfxGeometryJobState& state = *m_GeometryJobs;
    for (GeometryJobEntry& entry : state.entries)
        EndGeometryJobEntry(*this, entry);
    SyncGeometryJobChunk();
    state.handles.ReleaseAll();
}

void GfxDevice::AddAsyncJobFence(const JobFence& fence)
{
    m_GeometryJobs->asyncFences.push_back(fence);
}

void GfxDevice::FinishAsyncJobs()
{
    std::vector<JobFence>& fences = m_GeometryJobs->asyncFences;
    // Waits from the newest fence to the oldest; the post-decrement test also copes with an empty
    // list.
    for (size_t i = fences.size(); i-- > 0;)
        if (fences[i].HasGroup())
            SyncFence(fences[i]);
    fences.clear();
    PollGpuFenceQueue();
}

void GfxDevice::ExecuteAsync(int count, GfxDeviceAsyncCommand::Func func, GfxDeviceAsyncCommand::ArgScratch** scratches,
                             const GfxDeviceAsyncCommand::Arg* arg, const JobFence& depends)
{
    // func runs in this loop on the calling thread, so depends must be complete first. The fence
    // is const and is left for the caller to clear.
    SyncFenceNoClear(depends);
    for (int i = 0; i < count; ++i)
    {
        scratches[i]->device = this;
        func(scratches[i], arg);
        scratches[i]->Release();
    }
}

// Does nothing when no device exists.
void FinishAsyncJobsOnMainDevice()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishAsyncJobs();
}
