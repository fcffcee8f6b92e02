// A canvas rebuild: draw items gathered by range jobs, sorted and batched by the last of them to
// finish, then written straight into the canvas's mapped vertex and index buffers by the buffer
// fill. A small canvas runs the same steps on the calling thread.

#include "Runtime/UI/CanvasGeometryJobs.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace UI
{
namespace
{
    const MemLabelId kCanvasJobLabel = kMemTempJobAlloc;

    // Consecutive uses of one mesh change its reference count once per run: items of many
    // records share one mesh (every image's quad), and each atomic step on a shared count stalls
    // the other ranges' jobs. Add each use, then End; kRetain takes references, else drops them.
    template<bool kRetain>
    struct CanvasMeshReferenceRun
    {
        SharedMeshData* mesh = nullptr;
        int32_t length = 0;

        void Add(SharedMeshData* next, int32_t count = 1)
        {
            if (next != mesh)
            {
                End();
                mesh = next;
            }
            length += count;
        }
        void End()
        {
            if (mesh != nullptr)
            {
                if (kRetain)
                    mesh->Retain(length);
                else
                    mesh->Release(length);
            }
            mesh = nullptr;
            length = 0;
        }
    };

    template<class T> T* CanvasJobAlloc(size_t count)
    {
        if (count == 0)
            count = 1;
        return static_cast<T*>(MallocWithLabel(sizeof(T) * count, std::max<size_t>(16, alignof(T)), kCanvasJobLabel, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void CanvasJobFree(void* p)
    {
        if (p != nullptr)
            FreeWithLabel(p, kCanvasJobLabel);
    }

    bool CanvasBoxStillEmpty(const MinMaxBox& box)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) || (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
    }
}

// Everything the job chain of one rebuild shares.
struct CanvasSharedJobData
{
    uint32_t vertexSum;
    uint32_t indexSum;
    uint32_t itemCount;
    CanvasDrawItem* items;
    int32_t* order; // item positions in draw order, from the sort
    CanvasLookTally looks; // of all the items, from the combine
    bool inArrayOrder; // the sort left the items' order as it is
    CanvasGeometryInstruction* instructions;
    MinMaxBox box;
};

struct CanvasSortJobData;
struct CanvasBatchJobData;

struct CanvasRangeJobData
{
    JobRange ranges[kMaxJobRanges];
    int rangeCount;
    uint64_t firstSlot[kMaxJobRanges]; // where each range's region of the item array starts
    uint32_t emitted[kMaxJobRanges];
    uint32_t vertexSum[kMaxJobRanges];
    uint32_t indexSum[kMaxJobRanges];
    MinMaxBox box[kMaxJobRanges];
    CanvasLookTally looks[kMaxJobRanges];
    const CanvasRendererRecord* records;
    CanvasSharedJobData* shared;
    bool screenSpace;
    // The slots of each range's region, and the items a range has past them (null while they
    // fit), in an array of its own; the combine step packs both into one array.
    uint64_t capacity[kMaxJobRanges];
    CanvasDrawItem* overflow[kMaxJobRanges];
    // Set by the combine step when a range's items did not fit its region.
    uint8_t* severalDrawsPerRecord;
    // The steps after the combine, for CombineSortAndBatchCanvasDrawEntries.
    CanvasSortJobData* sort;
    CanvasBatchJobData* batch;
};

struct CanvasSortJobData
{
    CanvasSharedJobData* shared;
    float sortingBucketSize;
    int minimumCellSize;
};

struct CanvasBatchJobData
{
    uint32_t packedColor;
    CanvasSharedJobData* shared;
    CanvasRenderData* renderData;
};

struct CanvasFillData
{
    GeometryJobData mapped; // the mapped vertex and index pointers
    JobFence fence;
    CanvasSharedJobData* shared;
    uint8_t linearColorSpace;
    // The fill runs as a job: the items whose matrices it reads were written by other threads.
    uint8_t prefetchMatrices;
    uint32_t additionalChannels;
    uint64_t stride;
};

// ---------------------------------------------------------------------------------------------
// Layout

uint32_t GetCanvasVertexStride(int32_t channels)
{
    uint32_t stride = 24;
    if (channels & kCanvasChannelNormal)
        stride += 12;
    if (channels & kCanvasChannelTangent)
        stride += 16;
    for (int bit : {kCanvasChannelUV1, kCanvasChannelUV2, kCanvasChannelUV3})
        if (channels & bit)
            stride += 8;
    return stride;
}

uint32_t GetCanvasShaderChannelMask(int32_t channels)
{
    uint32_t mask = 0x19;
    if (channels & kCanvasChannelNormal)
        mask |= 0x2;
    if (channels & kCanvasChannelTangent)
        mask |= 0x4;
    if (channels & kCanvasChannelUV1)
        mask |= 0x20;
    if (channels & kCanvasChannelUV2)
        mask |= 0x40;
    if (channels & kCanvasChannelUV3)
        mask |= 0x80;
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Buffers

CanvasBuffers::~CanvasBuffers()
{
    // Without a device (shut down before the canvas) there is nothing left to delete them from.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_VertexBuffer != nullptr)
            device.DeleteBuffer(m_VertexBuffer);
        if (m_IndexBuffer != nullptr)
            device.DeleteBuffer(m_IndexBuffer);
    }
    m_VertexBuffer = m_IndexBuffer = nullptr;
}

void EnsureCanvasBuffers(CanvasRenderData& renderData, int vertexTotal, int indexTotal, int32_t channels)
{
    renderData.channelMask = (int32_t)GetCanvasShaderChannelMask(channels);
    const uint64_t vertexBytes = (uint64_t)GetCanvasVertexStride(channels) * (uint64_t)std::max(0, vertexTotal);
    const uint64_t indexBytes = 2ull * (uint64_t)std::max(0, indexTotal);
    if (CanvasBuffers* buffers = renderData.canvasBuffers)
    {
        const bool keep = buffers->GetRefCount() == 1 && buffers->m_VertexBuffer != nullptr && buffers->m_IndexBuffer != nullptr
                          && buffers->m_VertexBuffer->desc.size >= vertexBytes && buffers->m_IndexBuffer->desc.size >= indexBytes;
        if (keep)
            return;
        buffers->Release();
        renderData.canvasBuffers = nullptr;
    }
    if (vertexBytes == 0 && indexBytes == 0)
        return;
    if (!IsGfxDevice())
        return;
    if (vertexBytes > 0xFFFFFFFFull || indexBytes > 0xFFFFFFFFull)
    {
        ErrorStringFormat("Canvas geometry of %d vertices and %d indices is too large for its buffers", vertexTotal, indexTotal);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc vertexDesc = {};
    vertexDesc.size = vertexBytes != 0 ? (uint32_t)vertexBytes : 1u;
    vertexDesc.target = 1;
    vertexDesc.usage = 1;
    GfxBufferDesc indexDesc = {};
    indexDesc.size = indexTotal != 0 ? (uint32_t)indexBytes : 1u;
    indexDesc.target = 2;
    indexDesc.usage = 1;
    CanvasBuffers* buffers = NewSharedObject<CanvasBuffers>(kMemDefault);
    buffers->m_VertexBuffer = device.CreateBuffer(vertexDesc);
    buffers->m_IndexBuffer = device.CreateBuffer(indexDesc);
    if (buffers->m_VertexBuffer != nullptr)
        device.UpdateBuffer(buffers->m_VertexBuffer, nullptr, 0);
    if (buffers->m_IndexBuffer != nullptr)
        device.UpdateBuffer(buffers->m_IndexBuffer, nullptr, 0);
    renderData.canvasBuffers = buffers;
}

// ---------------------------------------------------------------------------------------------
// The buffer fill: both ranges are mapped on the submitting thread, the callback runs as a job
// after the dependency, and the wait unmaps them on the thread that owns the device.

namespace
{
    struct CanvasPendingFill
    {
        JobFence fence;
        GfxDevice* device = nullptr;
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
    };

    struct CanvasFillJob
    {
        BufferFillCallback callback;
        void* data;
        void* vertices;
        void* indices;
    };

    struct CanvasFillTable
    {
        HandleAllocator handles{kMemDefault};
        std::vector<CanvasPendingFill> entries;
    };
    CanvasFillTable& GetCanvasFillTable()
    {
        static CanvasFillTable* table = new CanvasFillTable();
        return *table;
    }

    void RunCanvasFillJob(void* userData)
    {
        CanvasFillJob* job = static_cast<CanvasFillJob*>(userData);
        job->callback(job->data, job->vertices, job->indices);
        CanvasJobFree(job);
    }
}

uint32_t SubmitBufferFill(GfxDevice& device, BufferFillCallback callback, const BufferFillRecord& record, const JobFence& dependency, bool runNow)
{
    CanvasFillTable& table = GetCanvasFillTable();
    const uint32_t handle = table.handles.AllocateHandle();
    const size_t index = HandleAllocator::GetIndex(handle);
    if (table.entries.size() < index + 1)
        table.entries.resize(index + 1);
    CanvasPendingFill& entry = table.entries[index];
    entry = CanvasPendingFill();
    entry.device = &device;
    CanvasFillJob* job = CanvasJobAlloc<CanvasFillJob>(1);
    job->callback = callback;
    job->data = record.data;
    job->vertices = nullptr;
    job->indices = nullptr;
    if (record.vertexBuffer != nullptr && record.vertexBytes != 0)
    {
        job->vertices = device.BeginBufferWrite(record.vertexBuffer, record.vertexOffset, record.vertexBytes);
        if (job->vertices != nullptr)
        {
            entry.vertexBuffer = record.vertexBuffer;
            entry.vertexBytes = record.vertexBytes;
        }
    }
    if (record.indexBuffer != nullptr && record.indexBytes != 0)
    {
        job->indices = device.BeginBufferWrite(record.indexBuffer, record.indexOffset, record.indexBytes);
        if (job->indices != nullptr)
        {
            entry.indexBuffer = record.indexBuffer;
            entry.indexBytes = record.indexBytes;
        }
    }
    if (runNow)
        RunCanvasFillJob(job);
    else
        ScheduleJobDepends(entry.fence, RunCanvasFillJob, job, dependency);
    return handle;
}

static void WaitForCanvasFill(GfxDevice* device, uint32_t handle)
{
    if (handle == 0)
        return;
    CanvasFillTable& table = GetCanvasFillTable();
    if (!table.handles.IsValid(handle))
        return;
    const size_t index = HandleAllocator::GetIndex(handle);
    table.handles.FreeHandle(handle);
    if (index >= table.entries.size())
        return;
    CanvasPendingFill entry = table.entries[index];
    table.entries[index] = CanvasPendingFill();
    SyncFence(entry.fence);
    // The ranges are unmapped on the device that mapped them.
    GfxDevice* owner = entry.device != nullptr ? entry.device : device;
    if (owner == nullptr)
        return;
    if (entry.vertexBuffer != nullptr)
        owner->EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        owner->EndBufferWrite(entry.indexBuffer, entry.indexBytes);
}

void WaitForRenderThreadJob(GfxDevice& device, uint32_t handle)
{
    WaitForCanvasFill(&device, handle);
}

void WaitForCanvasRenderData(CanvasRenderData& renderData)
{
    if (renderData.jobFence.HasGroup())
        SyncFence(renderData.jobFence);
    if (renderData.fillHandle != 0)
    {
        WaitForCanvasFill(nullptr, renderData.fillHandle);
        renderData.fillHandle = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Items

namespace
{
    // Every vertex colour of the mesh has alpha 0 (a mesh without colours is opaque white).
    bool CanvasMeshFullyTransparent(const SharedMeshData& mesh)
    {
        const VertexData& vd = mesh.GetVertexData();
        if (!vd.HasChannel(ShaderChannel::Color))
            return false;
        const ChannelInfo& ch = vd.GetChannel(ChannelIndex(ShaderChannel::Color));
        const uint8_t* p = vd.GetChannelDataPtr(ShaderChannel::Color);
        const uint32_t stride = vd.GetChannelStride(ShaderChannel::Color);
        if (p == nullptr)
            return false;
        for (uint32_t v = 0; v < vd.GetVertexCount(); ++v, p += stride)
        {
            if (ch.format == (uint8_t)VertexFormat::Float)
            {
                float a;
                std::memcpy(&a, p + 12, 4);
                if (a != 0.0f)
                    return false;
            }
            else if (p[3] != 0)
                return false;
        }
        return true;
    }
}

namespace
{
    // The sub-mesh indices tried for a record: every draw, at least one (a placeholder's).
    int CanvasRecordSlots(const CanvasRendererRecord& record) { return std::min(std::max(record.drawCount, 1), (int)kCanvasMaxRecordDraws); }
}

bool BuildCanvasDrawEntry(CanvasDrawItem& item, const CanvasRendererRecord& record, int k, bool screenSpace)
{
    if (!record.placeholder && k >= 0 && k < record.drawCount && k < kCanvasMaxRecordDraws)
    {
        const int materialId = record.materialIds[k];
        if (materialId == 0 || Object::IDToPointerThreadSafe(materialId) == nullptr)
            return false;
    }
    return BuildCanvasDrawEntryResolved(item, record, k, screenSpace);
}

namespace
{
// What keeps every draw of a record off the canvas, whatever its sub-mesh: a culled record, one
// without mesh data or 16-bit indices, an empty rectangle in screen space, no alpha. The item
// job tests it once per record, the single-entry path once per entry.
__attribute__((always_inline)) inline bool CanvasRecordDrawable(const CanvasRendererRecord& record, bool screenSpace)
{
    if (record.cull || record.meshData == nullptr)
        return false;
    if (screenSpace && (record.rectA[0] >= -record.rectA[2] || record.rectA[1] >= -record.rectA[3]))
        return false;
    if (!(record.inheritedAlpha > 0.0f) || !(record.color.a > 0.0f))
        return false;
    return record.meshData->GetIndexSize() == 2;
}

// Whether sub-mesh k of a drawable record is drawn (the fully transparent test aside, which the
// caller makes once per record).
__attribute__((always_inline)) inline bool CanvasSubMeshDrawable(const CanvasRendererRecord& record, const SubMesh& subMesh)
{
    if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
        return false;
    // 16-bit indices relative to a draw call cannot reach past 65,535 vertices: such a sub-mesh
    // fits no draw call (the renderer refuses such meshes; this keeps older records safe).
    if (subMesh.vertexCount > (uint32_t)kCanvasMaxDrawCallVertices)
        return false;
    // The index range must lie inside the mesh's index data and address only its vertices.
    const SharedMeshData& mesh = *record.meshData;
    return (uint64_t)subMesh.firstByte + 2ull * subMesh.indexCount <= mesh.m_IndexBuffer.size()
           && (uint64_t)subMesh.firstVertex + subMesh.vertexCount <= mesh.GetVertexData().GetVertexCount();
}

// Where a record's item lies and how it is tinted: the part every item copies from its record.
__attribute__((always_inline)) inline void CopyRecordPlacement(CanvasDrawItem& item, const CanvasRendererRecord& record)
{
    item.matrix = record.matrix;
    std::memcpy(item.rectA, record.rectA, sizeof(item.rectA));
    std::memcpy(item.rectB, record.rectB, sizeof(item.rectB));
    item.bounds = record.canvasBounds;
    item.color = record.color;
    item.alphaFactor = record.inheritedAlpha;
}

// The item of sub-mesh k of a drawable record (every field but index).
__attribute__((always_inline)) inline void CanvasWriteDrawItem(CanvasDrawItem& item, const CanvasRendererRecord& record, int k, const SubMesh& subMesh)
{
    item.placeholder = 0;
    item.materialId = record.materialIds[k];
    item.textureId = record.textureId;
    item.alphaTextureId = record.alphaTextureId;
    item.texelSize = Vector4f(record.textureInfo[0], record.textureInfo[1], record.textureInfo[2], record.textureInfo[3]);
    item.sampleAdd = record.alphaOnlyTexture;
    item.recordIndex = record.recordIndex;
    // Copied, though the records outlive the fill: reading it from the record, the fill takes
    // two lines of a record far from the previous one instead of one line next to the item's
    // others, and the rebuild measured slower at 1,000 and 10,000 quads.
    CopyRecordPlacement(item, record);
    item.clip = record.rectClipping;
    std::memcpy(item.clipRect, record.clipRect, sizeof(item.clipRect));
    item.flat = record.flat;
#if defined(__SSE2__)
    // (firstByte, indexCount) and (firstVertex, vertexCount) are pairs in the sub-mesh.
    static_assert(offsetof(SubMesh, indexCount) == offsetof(SubMesh, firstByte) + 4 && offsetof(SubMesh, vertexCount) == offsetof(SubMesh, firstVertex) + 4,
                  "the sub-mesh keeps its ranges as pairs");
    const char* sm = reinterpret_cast<const char*>(&subMesh);
    _mm_store_si128(reinterpret_cast<__m128i*>(&item.subMesh),
                    _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sm + offsetof(SubMesh, firstByte))),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sm + offsetof(SubMesh, firstVertex)))));
#else
    item.subMesh = CanvasItemSubMesh{subMesh.firstByte, subMesh.indexCount, subMesh.firstVertex, subMesh.vertexCount};
#endif
    item.meshData = record.meshData;
    item.drawn = 1;
}

// The item of a nested canvas's placeholder record.
void CanvasWritePlaceholderItem(CanvasDrawItem& item, const CanvasRendererRecord& record)
{
    item.placeholder = record.placeholder;
    item.materialId = 0;
    item.textureId = 0;
    item.alphaTextureId = 0;
    item.texelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    item.subMesh = CanvasItemSubMesh{0, 0, 0, 0};
    // The record's pointer, without a reference of its own (the fill releases none for it).
    item.meshData = nullptr;
    item.recordIndex = record.recordIndex;
    CopyRecordPlacement(item, record);
    std::memset(item.clipRect, 0, sizeof(item.clipRect));
    item.sampleAdd = 0;
    item.clip = 0;
    item.flat = record.flat;
    item.drawn = 1;
}

// BuildCanvasDrawEntryResolved without taking the mesh-data reference: the item jobs take the
// references of a run of items on one mesh at once.
bool CanvasBuildEntryUnretained(CanvasDrawItem& item, const CanvasRendererRecord& record, int k, bool screenSpace)
{
    if (record.placeholder)
    {
        CanvasWritePlaceholderItem(item, record);
        return true;
    }
    if (k >= record.drawCount || k >= kCanvasMaxRecordDraws || !CanvasRecordDrawable(record, screenSpace))
        return false;
    const SubMesh& subMesh = record.subMeshes[k];
    if (!CanvasSubMeshDrawable(record, subMesh))
        return false;
    if (record.cullTransparentMesh && CanvasMeshFullyTransparent(*record.meshData))
        return false;
    CanvasWriteDrawItem(item, record, k, subMesh);
    return true;
}
}

// BuildCanvasDrawEntry once the material is known to be live.
bool BuildCanvasDrawEntryResolved(CanvasDrawItem& item, const CanvasRendererRecord& record, int k, bool screenSpace)
{
    if (!CanvasBuildEntryUnretained(item, record, k, screenSpace))
        return false;
    if (item.meshData != nullptr)
        item.meshData->Retain();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Jobs

int SplitCanvasRecordRanges(JobRange* ranges, int recordCount, int workerCount)
{
    return SplitJobRanges(ranges, recordCount, ComputeJobCountForWorkers(recordCount, kCanvasRecordsPerRange, workerCount));
}

namespace
{
    // Room for the items of range r past its region, whose records from next on (that one
    // whole) are still to be gathered: as many slots as they can fill.
    __attribute__((noinline)) CanvasDrawItem* CanvasRangeOverflow(CanvasRangeJobData& data, unsigned r, size_t next, size_t end, uint64_t& room)
    {
        room = 0;
        for (size_t i = next; i < end; ++i)
            room += (uint64_t)CanvasRecordSlots(data.records[i]);
        data.overflow[r] = CanvasJobAlloc<CanvasDrawItem>((size_t)room);
        return data.overflow[r];
    }
}

void CanvasDrawEntryJob(void* userData, unsigned rangeIndex)
{
    CanvasRangeJobData& data = *static_cast<CanvasRangeJobData*>(userData);
    const JobRange& range = data.ranges[rangeIndex];
    const size_t begin = range.startIndex, end = range.startIndex + range.rangeSize;
    const CanvasRendererRecord* const records = data.records;
    const bool screenSpace = data.screenSpace;
    // Records are asked for this many ahead (about what a record takes from memory).
    const size_t prefetchAhead = 8;
    const int32_t firstSlot = (int32_t)data.firstSlot[rangeIndex];
    // Where the next items go: the range's region, then (when that is full) its overflow.
    CanvasDrawItem* slots = data.shared->items + data.firstSlot[rangeIndex];
    uint64_t room = data.capacity[rangeIndex], used = 0;
    uint32_t emitted = 0, vertices = 0, indices = 0;
    CanvasBoxAccumulator box;
    CanvasLookTally looks;
    // Records of one canvas mostly share their material: resolve each id once per run.
    int lastMaterial = 0;
    bool lastMaterialLive = false;
    CanvasMeshReferenceRun<true> meshRun;
    for (size_t r = begin; r < end; ++r)
    {
        const CanvasRendererRecord& record = records[r];
        // Records are far apart (their sub-mesh arrays): the lines the job reads of a record a
        // few ahead are asked for now. A record starts anywhere in a line, so its first sub-mesh
        // can end in a line after the last one a step of 64 from its start reaches: that line is
        // asked for as well.
        if (r + prefetchAhead < end)
        {
            const char* ahead = reinterpret_cast<const char*>(&records[r + prefetchAhead]);
            constexpr size_t kRead = offsetof(CanvasRendererRecord, subMeshes) + sizeof(SubMesh);
            for (size_t line = 0; line < kRead; line += 64)
                __builtin_prefetch(ahead + line);
            __builtin_prefetch(ahead + kRead - 1);
        }
        if (__builtin_expect(record.placeholder != 0, 0))
        {
            // One item per slot, as BuildCanvasDrawEntry makes for every slot of a placeholder.
            for (int k = 0; k < CanvasRecordSlots(record); ++k)
            {
                if (__builtin_expect(used == room, 0))
                {
                    slots = CanvasRangeOverflow(data, rangeIndex, r, end, room);
                    used = 0;
                }
                CanvasDrawItem& item = slots[used++];
                CanvasWritePlaceholderItem(item, record);
                item.index = firstSlot + (int32_t)emitted;
                ++emitted;
                box.Add(record.canvasBounds);
            }
            continue;
        }
        // What rules out every draw of the record is tested once.
        if (record.drawCount <= 0 || !CanvasRecordDrawable(record, screenSpace))
            continue;
        // -1: not worked out yet (a pure test, made only when a draw gets that far).
        int transparent = record.cullTransparentMesh ? -1 : 0;
        auto emit = [&](int k) __attribute__((always_inline)) {
            const int material = record.materialIds[k];
            if (material != lastMaterial || material == 0)
            {
                lastMaterial = material;
                lastMaterialLive = material != 0 && Object::IDToPointerThreadSafe(material) != nullptr;
            }
            if (!lastMaterialLive)
                return;
            const SubMesh& subMesh = record.subMeshes[k];
            if (!CanvasSubMeshDrawable(record, subMesh))
                return;
            if (__builtin_expect(transparent != 0, 0))
            {
                if (transparent < 0)
                    transparent = CanvasMeshFullyTransparent(*record.meshData) ? 1 : 0;
                if (transparent)
                    return;
            }
            if (__builtin_expect(used == room, 0))
            {
                slots = CanvasRangeOverflow(data, rangeIndex, r, end, room);
                used = 0;
            }
            CanvasDrawItem& item = slots[used++];
            CanvasWriteDrawItem(item, record, k, subMesh);
            // What follows reads the record, not the item just written: a load from the item's
            // lines waits until their stores have the lines.
            meshRun.Add(record.meshData);
            // Its position once the regions are packed, as long as no earlier region has room
            // left over (the combine step moves and renumbers the items of a region that moves).
            item.index = firstSlot + (int32_t)emitted;
            ++emitted;
            vertices += subMesh.vertexCount;
            indices += subMesh.indexCount;
            // The item's look, from the record's fields it was copied from; one that matches the
            // tally's (most of them) leaves it as it is.
            if (record.flat && looks.one
                && (!looks.any || !looks.look.Matches(material, record.textureId, record.rectClipping, record.alphaOnlyTexture, record.clipRect)))
                looks.Add(material, record.textureId, record.rectClipping, record.alphaOnlyTexture, record.clipRect);
            // The record's box, which the item holds a copy of: reading the copy back right
            // after its stores stalls on them.
            box.Add(record.canvasBounds);
        };
        // Most records draw one sub-mesh: that case has no loop to keep state across.
        if (record.drawCount == 1)
            emit(0);
        else
        {
            const int draws = std::min(record.drawCount, (int)kCanvasMaxRecordDraws);
            for (int k = 0; k < draws; ++k)
                emit(k);
        }
    }
    meshRun.End();
    data.emitted[rangeIndex] = emitted;
    data.vertexSum[rangeIndex] = vertices;
    data.indexSum[rangeIndex] = indices;
    data.box[rangeIndex] = box.Result();
    data.looks[rangeIndex] = looks;
}

void CombineCanvasDrawEntries(void* userData)
{
    CanvasRangeJobData* data = static_cast<CanvasRangeJobData*>(userData);
    CanvasSharedJobData& shared = *data->shared;
    uint32_t count = 0, vertices = 0, indices = 0;
    CanvasBoxAccumulator box;
    CanvasLookTally looks;
    bool overflowed = false;
    uint64_t total = 0;
    for (int r = 0; r < data->rangeCount; ++r)
    {
        overflowed = overflowed || data->overflow[r] != nullptr;
        total += data->emitted[r];
    }
    // Items past a region: every range's items are copied into one array of them all, in order.
    CanvasDrawItem* packed = overflowed ? CanvasJobAlloc<CanvasDrawItem>((size_t)total) : shared.items;
    for (int r = 0; r < data->rangeCount; ++r)
    {
        CanvasDrawItem* region = shared.items + data->firstSlot[r];
        const uint32_t inRegion = (uint32_t)std::min<uint64_t>(data->emitted[r], data->capacity[r]);
        if (region != packed + count && inRegion != 0)
            std::memmove(static_cast<void*>(packed + count), region, sizeof(CanvasDrawItem) * inRegion);
        if (data->overflow[r] != nullptr)
        {
            std::memcpy(static_cast<void*>(packed + count + inRegion), data->overflow[r], sizeof(CanvasDrawItem) * (data->emitted[r] - inRegion));
            CanvasJobFree(data->overflow[r]);
        }
        // Each range numbered its items from the start of its region: only the items of a region
        // that moved (or did not fit it) have other positions now.
        if (region != packed + count || data->overflow[r] != nullptr)
            for (uint32_t i = 0; i < data->emitted[r]; ++i)
                packed[count + i].index = (int32_t)(count + i);
        count += data->emitted[r];
        vertices += data->vertexSum[r];
        indices += data->indexSum[r];
        if (data->vertexSum[r] != 0)
            box.Add(data->box[r]);
        looks.Merge(data->looks[r]);
    }
    if (overflowed)
    {
        CanvasJobFree(shared.items);
        shared.items = packed;
    }
    if (data->severalDrawsPerRecord != nullptr)
        *data->severalDrawsPerRecord = overflowed ? 1 : 0;
    shared.looks = looks;
    shared.itemCount = count;
    shared.vertexSum = vertices;
    shared.indexSum = indices;
    shared.box = box.Result();
    CanvasJobFree(data);
}

void SortCanvasDrawEntriesJob(void* userData)
{
    CanvasSortJobData* data = static_cast<CanvasSortJobData*>(userData);
    CanvasSharedJobData& shared = *data->shared;
    // Items of one look are drawn in array order (SortItemOrder's answer for them): the batch
    // step takes them as they are, and no order is written.
    if (shared.looks.OneLook())
    {
        shared.order = nullptr;
        shared.inArrayOrder = true;
        CanvasJobFree(data);
        return;
    }
    shared.order = CanvasJobAlloc<int32_t>(shared.itemCount);
    int cellSize = 120;
    if (shared.itemCount != 0 && !CanvasBoxStillEmpty(shared.box))
    {
        const float width = shared.box.m_Max.x - shared.box.m_Min.x, height = shared.box.m_Max.y - shared.box.m_Min.y;
        cellSize = CanvasBatcher::CellSizeFromExtent(std::max(width, height), data->sortingBucketSize);
    }
    cellSize = std::max(cellSize, data->minimumCellSize);
    shared.inArrayOrder = CanvasBatcher::SortItemOrder(shared.items, (int)shared.itemCount, shared.order, cellSize, shared.looks);
    CanvasJobFree(data);
}

void BuildCanvasBatchesJob(void* userData)
{
    CanvasBatchJobData* data = static_cast<CanvasBatchJobData*>(userData);
    CanvasSharedJobData& shared = *data->shared;
    shared.instructions = CanvasJobAlloc<CanvasGeometryInstruction>(shared.itemCount);
    const uint32_t c = data->packedColor;
    const float r = (c & 0xFF) / 255.0f, g = ((c >> 8) & 0xFF) / 255.0f, b = ((c >> 16) & 0xFF) / 255.0f, a = ((c >> 24) & 0xFF) / 255.0f;
    // Items in array order are batched as they are, without a look-up of each in the order.
    if (shared.inArrayOrder)
        CanvasBatcher::BatchItems(*data->renderData, shared.items, shared.instructions, (int)shared.itemCount, r, g, b, a);
    else
        CanvasBatcher::BatchItemsInOrder(*data->renderData, shared.items, shared.order, shared.instructions, (int)shared.itemCount, r, g, b, a);
    // The items stay for the fill, which reads their matrices.
    CanvasJobFree(shared.order);
    shared.order = nullptr;
    CanvasJobFree(data);
}

// The combine, the sort and the batch step one after another on one thread: the last range job
// to finish runs them (no hand-off between them), and the sort's reads of the items bring the
// lines to the thread that batches them next.
void CombineSortAndBatchCanvasDrawEntries(void* userData)
{
    CanvasRangeJobData* data = static_cast<CanvasRangeJobData*>(userData);
    CanvasSortJobData* sort = data->sort;
    CanvasBatchJobData* batch = data->batch;
    CombineCanvasDrawEntries(data);
    SortCanvasDrawEntriesJob(sort);
    BuildCanvasBatchesJob(batch);
}

namespace
{

    uint8_t CanvasFillToByte(float v)
    {
        v = std::min(1.0f, std::max(0.0f, v));
        return (uint8_t)(v * 255.0f + 0.5f);
    }

    // Where a channel of a mesh's vertices is read: null when absent or not stored as floats.
    struct CanvasChannelReader
    {
        const uint8_t* data = nullptr;
        uint32_t stride = 0;
        int dimension = 0;

        CanvasChannelReader() = default;
        CanvasChannelReader(const VertexData& vd, ShaderChannel channel)
        {
            if (!vd.HasChannel(channel))
                return;
            const ChannelInfo& ch = vd.GetChannel(ChannelIndex(channel));
            if (ch.format != (uint8_t)VertexFormat::Float)
                return;
            data = vd.GetChannelDataPtr(channel);
            stride = vd.GetChannelStride(channel);
            dimension = ch.GetDimension();
        }
        // Count floats of vertex v into out (out keeps its defaults where the channel has none);
        // a fixed-size copy when the channel has them all.
        template<int Count>
        void Read(uint32_t v, float* out) const
        {
            if (data == nullptr)
                return;
            if (dimension >= Count)
                std::memcpy(out, data + (size_t)stride * v, sizeof(float) * Count);
            else
                std::memcpy(out, data + (size_t)stride * v, sizeof(float) * (size_t)dimension);
        }
    };

    // A vertex colour byte as the fill multiplies it: byte / 255, and in linear space the colour
    // channels converted from sRGB (alpha never is). Tables, as the conversion is a power.
    struct CanvasByteColorTables
    {
        float gamma[256];
        float linear[256];
        // Every byte times a multiplier of exactly 1 in gamma space comes back as itself: the fill
        // then copies the mesh's colours instead of working each one out (most elements are white
        // on an opaque canvas).
        bool gammaKeepsBytes = true;
        CanvasByteColorTables()
        {
            for (int i = 0; i < 256; ++i)
            {
                gamma[i] = (float)i / 255.0f;
                linear[i] = GammaToLinearSpace(gamma[i]);
            }
            for (int i = 0; i < 256; ++i)
                if (CanvasFillToByte(gamma[i] * 1.0f) != (uint8_t)i)
                    gammaKeepsBytes = false;
        }
    };
    const CanvasByteColorTables& CanvasColorTables()
    {
        static const CanvasByteColorTables tables;
        return tables;
    }

    void CanvasWriteFloats(uint8_t*& dst, const float* v, int count)
    {
        std::memcpy(dst, v, sizeof(float) * (size_t)count);
        dst += sizeof(float) * (size_t)count;
    }
}

namespace
{
    // The colour byte the fill writes for channel value x times multiplier m.
    inline uint8_t CanvasFillColorByte(float x, float m) { return CanvasFillToByte(x * m); }

    // count indices from source plus offset into target (16-bit arithmetic, wrapping).
    __attribute__((always_inline)) inline void CanvasWriteIndices(uint16_t* target, const uint8_t* source, int32_t count, uint16_t offset)
    {
        int32_t n = 0;
#if defined(__SSE2__)
        // Four at a time (16-bit lanes wrap as the scalar sum does); the last four end at the
        // last index, writing again what the four before wrote (the mesh's indices are not the
        // target's). Up to eight indices (a quad's six) take two such steps and no loop.
        if (count >= 4)
        {
            const __m128i add = _mm_set1_epi16((short)offset);
            auto four = [&](int32_t at) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(target + at),
                                 _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 2 * (size_t)at)), add));
            };
            if (count <= 8)
            {
                four(0);
                four(count - 4);
                return;
            }
            for (; n + 4 <= count; n += 4)
                four(n);
            if (n < count)
                four(count - 4);
            return;
        }
#endif
        for (; n < count; ++n)
        {
            uint16_t index;
            std::memcpy(&index, source + 2 * (size_t)n, 2);
            target[n] = (uint16_t)(index + offset);
        }
    }

    // Where a fill writes next: the vertex and index pointers and the buffers' vertex and index
    // counts so far (the indices are relative to each draw call's first vertex, so the fill keeps
    // its own count).
    struct CanvasFillCursor
    {
        uint8_t* out;
        uint16_t* indices;
        uint32_t v, p;
    };

    // The indices of e, whose vertices start at vertex v of the buffer, at index p.
    __attribute__((always_inline)) inline void CanvasFillIndices(const CanvasGeometryInstruction& e, const uint8_t* indexData, uint16_t* indices, uint32_t v,
                                                                 uint32_t p)
    {
        // One offset for all the item's indices (16-bit arithmetic wraps the same way).
        if (e.indexCount != 0)
            CanvasWriteIndices(indices + p, indexData + e.firstIndexByte, e.indexCount, (uint16_t)((int32_t)v - e.firstVertex - e.baseVertex));
    }

#if defined(__SSE2__)
    struct CanvasFillMesh;

    // What every instruction of a fill shares: the colour tables, whether a multiplier of exactly
    // 1 keeps a colour byte as it is, and whether the matrices' lines are asked for ahead (the
    // fill runs as a job, after items written by other threads).
    struct CanvasFillContext
    {
        const float* colorTable; // linear or gamma, for the colour channels
        const float* alphaTable; // gamma, for alpha
        bool copyColors;
        bool prefetchMatrices;
    };

    // How the plain loop writes a vertex's colour.
    enum CanvasPlainColors
    {
        kCanvasPlainWhite,   // the mesh has no colours: one value for every vertex
        kCanvasPlainConvert, // the mesh's colour bytes times the multiplier
        kCanvasPlainCopy     // the mesh's colour bytes as they are (the multiplier leaves them so)
    };

    // How the plain loop reads a vertex.
    enum CanvasPlainSource
    {
        kCanvasPlainNarrow,   // each coordinate on its own (a position at the very end of the data)
        kCanvasPlainWide,     // the position in one sixteen-byte load, which stays inside the data
        kCanvasPlainOneStride // the same, and the colour and uv a fixed distance from it: one pointer
    };

    // Writes the instructions from the one at first on that draw the mesh of fm in the plain
    // layout (skipping those that draw nothing), up to end or the first that draws another mesh,
    // whose position it returns; drops the references of those it wrote. One function per form of
    // the mesh, chosen when the fill meets the mesh, so that none tests per vertex what the mesh
    // has, and the run's instructions share what the mesh gives them.
    typedef uint32_t (*CanvasPlainRun)(const CanvasGeometryInstruction* instructions, uint32_t first, uint32_t end, const CanvasFillMesh& fm,
                                       const CanvasFillContext& context, CanvasFillCursor& cursor, CanvasMeshReferenceRun<false>& meshRun);
#endif

    // What the fill reads of the mesh it met last (consecutive items mostly share their mesh):
    // where each channel is, and for the plain layout (position, colour, uv0 and nothing else,
    // from float positions and uvs and byte colours or none, the form of every image and text
    // mesh) the four-lane writer of its vertices.
    struct CanvasFillMesh
    {
        const SharedMeshData* mesh = nullptr;
        const uint8_t* indexData = nullptr;
        CanvasChannelReader position, normal, tangent, uv0, uv1, uv2, uv3, floatColor;
        const uint8_t* byteColor = nullptr;
        uint32_t colorStride = 0;
#if defined(__SSE2__)
        CanvasPlainRun plainRun = nullptr; // null: the general loop writes the vertices
        // Where a vertex's colour and uv are from its position, when they advance by its stride.
        ptrdiff_t colorOffset = 0, uvOffset = 0;
#endif

        void Read(const SharedMeshData& m, bool plainLayout);
    };

#if defined(__SSE2__)
    // The plain vertices of e: float positions (each from one sixteen-byte load unless kSource is
    // narrow; the mesh keeps such loads inside its vertex data), uvs when kUVs (zero otherwise),
    // and the colour kColors says. Every lane of a coordinate holds it, and the products and sums
    // are those of the general loop in its order, so the bytes are too.
    template<CanvasPlainColors kColors, bool kUVs, CanvasPlainSource kSource>
    __attribute__((always_inline)) inline uint8_t* CanvasFillPlainLoop(uint8_t* o, const CanvasGeometryInstruction& e, const CanvasFillMesh& fm,
                                                                      const CanvasFillContext& context, __m128 tint, uint32_t white)
    {
        constexpr bool kOneStride = kSource == kCanvasPlainOneStride;
        // Whole columns: the fourth lane of a position lands where the colour is written next.
        const float* m = e.matrix->GetPtr();
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
        const size_t first = (uint32_t)e.firstVertex;
        const size_t positionStride = fm.position.stride, uvStride = fm.uv0.stride, colorStride = fm.colorStride;
        const ptrdiff_t colorOffset = fm.colorOffset, uvOffset = fm.uvOffset;
        const uint8_t* p = fm.position.data + positionStride * first;
        const uint8_t* t = kUVs && !kOneStride ? fm.uv0.data + uvStride * first : nullptr;
        const uint8_t* c = kColors != kCanvasPlainWhite && !kOneStride ? fm.byteColor + colorStride * first : nullptr;
        const float* colorTable = context.colorTable;
        const float* alphaTable = context.alphaTable;
        uint8_t* const end = o + 24 * (size_t)(e.vertexCount > 0 ? e.vertexCount : 0);
        for (; o != end; p += positionStride, o += 24)
        {
            if constexpr (kOneStride)
            {
                t = p + uvOffset;
                c = p + colorOffset;
            }
            __m128 x, y, z;
            if constexpr (kSource != kCanvasPlainNarrow)
            {
                const __m128i xyz = _mm_castps_si128(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
                x = _mm_castsi128_ps(_mm_shuffle_epi32(xyz, _MM_SHUFFLE(0, 0, 0, 0)));
                y = _mm_castsi128_ps(_mm_shuffle_epi32(xyz, _MM_SHUFFLE(1, 1, 1, 1)));
                z = _mm_castsi128_ps(_mm_shuffle_epi32(xyz, _MM_SHUFFLE(2, 2, 2, 2)));
            }
            else
            {
                const float* xyz = reinterpret_cast<const float*>(p);
                x = _mm_load1_ps(xyz);
                y = _mm_load1_ps(xyz + 1);
                z = _mm_load1_ps(xyz + 2);
            }
            __m128 r = _mm_mul_ps(c0, x);
            r = _mm_add_ps(r, _mm_mul_ps(c1, y));
            r = _mm_add_ps(r, _mm_mul_ps(c2, z));
            r = _mm_add_ps(r, c3);
            // Sixteen bytes: the fourth lane lands where the colour goes next.
            _mm_storeu_ps(reinterpret_cast<float*>(o), r);
            uint32_t rgba = white;
            if constexpr (kColors == kCanvasPlainCopy)
            {
                std::memcpy(&rgba, c, 4);
                if constexpr (!kOneStride)
                    c += colorStride;
            }
            else if constexpr (kColors == kCanvasPlainConvert)
            {
                const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
                const __m128 v = _mm_setr_ps(colorTable[c[0]], colorTable[c[1]], colorTable[c[2]], alphaTable[c[3]]);
                const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, tint), zero), one);
                const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(b, scale), half));
                rgba = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128()));
                if constexpr (!kOneStride)
                    c += colorStride;
            }
            std::memcpy(o + 12, &rgba, 4);
            if constexpr (kUVs)
            {
                std::memcpy(o + 16, t, 8);
                if constexpr (!kOneStride)
                    t += uvStride;
            }
            else
                std::memset(o + 16, 0, 8);
        }
        return o;
    }

    // The run of a mesh with byte colours (kColors) or none.
    template<bool kColors, bool kUVs, CanvasPlainSource kSource>
    uint32_t CanvasWritePlainRun(const CanvasGeometryInstruction* instructions, uint32_t first, uint32_t end, const CanvasFillMesh& fm,
                                 const CanvasFillContext& context, CanvasFillCursor& cursor, CanvasMeshReferenceRun<false>& meshRun)
    {
        const SharedMeshData* const mesh = fm.mesh;
        const uint8_t* const indexData = fm.indexData;
        uint8_t* out = cursor.out;
        uint16_t* const indices = cursor.indices;
        uint32_t v = cursor.v, p = cursor.p;
        int32_t written = 0;
        uint32_t i = first;
        for (; i < end; ++i)
        {
            const CanvasGeometryInstruction& e = instructions[i];
            // The matrices are the items' own, a line of each, as far apart as the items.
            if (context.prefetchMatrices && i + 8 < end)
                __builtin_prefetch(instructions[i + 8].matrix);
            if (!e.drawn || e.meshData == nullptr)
                continue;
            if (e.meshData != mesh)
                break;
            ++written;
            const __m128 tint = _mm_loadu_ps(e.color);
            if constexpr (kColors)
            {
                // The colour bytes stay the mesh's when every multiplier is exactly 1 in gamma space.
                if (context.copyColors && _mm_movemask_ps(_mm_cmpeq_ps(tint, _mm_set1_ps(1.0f))) == 0xF)
                    out = CanvasFillPlainLoop<kCanvasPlainCopy, kUVs, kSource>(out, e, fm, context, tint, 0);
                else
                    out = CanvasFillPlainLoop<kCanvasPlainConvert, kUVs, kSource>(out, e, fm, context, tint, 0);
            }
            else
            {
                // Without vertex colours every vertex is opaque white times the instruction's colour.
                const uint8_t b[4] = {CanvasFillColorByte(context.colorTable[255], e.color[0]), CanvasFillColorByte(context.colorTable[255], e.color[1]),
                                      CanvasFillColorByte(context.colorTable[255], e.color[2]), CanvasFillColorByte(context.alphaTable[255], e.color[3])};
                uint32_t white;
                std::memcpy(&white, b, 4);
                out = CanvasFillPlainLoop<kCanvasPlainWhite, kUVs, kSource>(out, e, fm, context, tint, white);
            }
            CanvasFillIndices(e, indexData, indices, v, p);
            v += (uint32_t)e.vertexCount;
            p += (uint32_t)e.indexCount;
        }
        // The run's references are dropped once its last vertex is written.
        meshRun.Add(const_cast<SharedMeshData*>(mesh), written);
        cursor.out = out;
        cursor.v = v;
        cursor.p = p;
        return i;
    }

    template<bool kColors>
    CanvasPlainRun CanvasPlainRunFor(bool uvs, CanvasPlainSource source)
    {
        switch (source)
        {
            case kCanvasPlainNarrow:
                return uvs ? &CanvasWritePlainRun<kColors, true, kCanvasPlainNarrow> : &CanvasWritePlainRun<kColors, false, kCanvasPlainNarrow>;
            case kCanvasPlainWide:
                return uvs ? &CanvasWritePlainRun<kColors, true, kCanvasPlainWide> : &CanvasWritePlainRun<kColors, false, kCanvasPlainWide>;
            case kCanvasPlainOneStride:
                break;
        }
        return uvs ? &CanvasWritePlainRun<kColors, true, kCanvasPlainOneStride> : &CanvasWritePlainRun<kColors, false, kCanvasPlainOneStride>;
    }
#endif

    void CanvasFillMesh::Read(const SharedMeshData& m, bool plainLayout)
    {
        mesh = &m;
        indexData = m.m_IndexBuffer.data();
        const VertexData& vd = m.GetVertexData();
        position = CanvasChannelReader(vd, ShaderChannel::Position);
        normal = CanvasChannelReader(vd, ShaderChannel::Normal);
        tangent = CanvasChannelReader(vd, ShaderChannel::Tangent);
        uv0 = CanvasChannelReader(vd, ShaderChannel::TexCoord0);
        uv1 = CanvasChannelReader(vd, ShaderChannel::TexCoord1);
        uv2 = CanvasChannelReader(vd, ShaderChannel::TexCoord2);
        uv3 = CanvasChannelReader(vd, ShaderChannel::TexCoord3);
        floatColor = CanvasChannelReader(vd, ShaderChannel::Color);
        byteColor = nullptr;
        colorStride = 0;
        if (vd.HasChannel(ShaderChannel::Color) && floatColor.data == nullptr)
        {
            const ChannelInfo& ch = vd.GetChannel(ChannelIndex(ShaderChannel::Color));
            if (ch.format == (uint8_t)VertexFormat::Color || ch.format == (uint8_t)VertexFormat::UNorm8)
            {
                byteColor = vd.GetChannelDataPtr(ShaderChannel::Color);
                colorStride = vd.GetChannelStride(ShaderChannel::Color);
            }
        }
#if defined(__SSE2__)
        plainRun = nullptr;
        const bool plain = plainLayout && position.data != nullptr && position.dimension >= 3 && (uv0.data == nullptr || uv0.dimension >= 2)
                           && floatColor.data == nullptr;
        if (!plain)
            return;
        // Sixteen bytes read at a position stay inside its vertex, or (at the last vertex) inside
        // the vertex data.
        const uint32_t positionOffset = vd.GetChannel(ChannelIndex(ShaderChannel::Position)).offset;
        const uint32_t vertices = vd.GetVertexCount();
        const bool wide = positionOffset + 16 <= position.stride
                          || (vertices != 0 && position.data + (size_t)position.stride * (vertices - 1) + 16 <= vd.GetDataPtr() + vd.GetDataSize());
        const bool uvs = uv0.data != nullptr;
        // Colour and uv (those the mesh has) advance by the position's stride (every channel in
        // one stream, as meshes are made): a vertex's channels are read from one pointer.
        const bool oneStride = wide && (byteColor == nullptr || colorStride == position.stride) && (!uvs || uv0.stride == position.stride);
        colorOffset = byteColor != nullptr ? byteColor - position.data : 0;
        uvOffset = uvs ? uv0.data - position.data : 0;
        const CanvasPlainSource source = oneStride ? kCanvasPlainOneStride : wide ? kCanvasPlainWide : kCanvasPlainNarrow;
        plainRun = byteColor != nullptr ? CanvasPlainRunFor<true>(uvs, source) : CanvasPlainRunFor<false>(uvs, source);
#else
        (void)plainLayout;
#endif
    }

    // The vertices of e in any layout, one channel at a time. Out of line: the fill's loop keeps
    // its registers for the plain form.
    __attribute__((noinline)) void CanvasFillGeneralVertices(uint8_t*& out, const CanvasGeometryInstruction& e, const CanvasFillMesh& fm, uint32_t channels,
                                                             const float* colorTable, const float* alphaTable)
    {
        const Matrix4x4f& M = *e.matrix;
        for (int32_t n = 0; n < e.vertexCount; ++n)
        {
            const uint32_t src = (uint32_t)(e.firstVertex + n);
            float pos[3] = {0.0f, 0.0f, 0.0f};
            fm.position.Read<3>(src, pos);
            const Vector3f wp = M.MultiplyPoint3(Vector3f(pos[0], pos[1], pos[2]));
            const float wpos[3] = {wp.x, wp.y, wp.z};
            CanvasWriteFloats(out, wpos, 3);
            if (channels & kCanvasChannelNormal)
            {
                float nrm[3] = {0.0f, 0.0f, -1.0f};
                fm.normal.Read<3>(src, nrm);
                const Vector3f r = M.MultiplyVector3(Vector3f(nrm[0], nrm[1], nrm[2]));
                const float rn[3] = {r.x, r.y, r.z};
                CanvasWriteFloats(out, rn, 3);
            }
            if (channels & kCanvasChannelTangent)
            {
                float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                fm.tangent.Read<4>(src, t);
                const Vector3f r = M.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
                const float rt[4] = {r.x, r.y, r.z, t[3]};
                CanvasWriteFloats(out, rt, 4);
            }
            uint8_t rgba[4] = {255, 255, 255, 255};
            if (fm.byteColor != nullptr)
                std::memcpy(rgba, fm.byteColor + (size_t)fm.colorStride * src, 4);
            else if (fm.floatColor.data != nullptr)
            {
                float cf[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                fm.floatColor.Read<4>(src, cf);
                for (int c = 0; c < 4; ++c)
                    rgba[c] = CanvasFillToByte(cf[c]);
            }
            for (int c = 0; c < 3; ++c)
                *out++ = CanvasFillToByte(colorTable[rgba[c]] * e.color[c]);
            *out++ = CanvasFillToByte(alphaTable[rgba[3]] * e.color[3]);
            float uv[2] = {0.0f, 0.0f};
            fm.uv0.Read<2>(src, uv);
            CanvasWriteFloats(out, uv, 2);
            const CanvasChannelReader* extra[3] = {&fm.uv1, &fm.uv2, &fm.uv3};
            const int bits[3] = {kCanvasChannelUV1, kCanvasChannelUV2, kCanvasChannelUV3};
            for (int x = 0; x < 3; ++x)
                if (channels & bits[x])
                {
                    float t[2] = {0.0f, 0.0f};
                    extra[x]->Read<2>(src, t);
                    CanvasWriteFloats(out, t, 2);
                }
        }
    }

    // Writes the vertices and indices of instructions begin to end, whose first vertex and index
    // are v and p of the buffers, and drops their mesh-data references per run of one mesh, as the
    // item jobs took them (a run's once its last vertex is written), instead of a second pass.
    void CanvasFillInstructions(const CanvasFillData& fill, const CanvasSharedJobData& shared, uint32_t begin, uint32_t end, uint8_t* vertices,
                                uint16_t* indicesOut, uint32_t v, uint32_t p)
    {
        const uint32_t channels = fill.additionalChannels;
        const CanvasByteColorTables& tables = CanvasColorTables();
        const float* colorTable = fill.linearColorSpace ? tables.linear : tables.gamma;
        const bool plainLayout = channels == 0 && fill.stride == 24;
#if defined(__SSE2__)
        CanvasFillContext context;
        context.colorTable = colorTable;
        context.alphaTable = tables.gamma;
        // A multiplier of exactly 1 keeps every colour byte in gamma space.
        context.copyColors = tables.gammaKeepsBytes && colorTable == tables.gamma;
        context.prefetchMatrices = fill.prefetchMatrices != 0;
#endif
        const CanvasGeometryInstruction* const instructions = shared.instructions;
        CanvasFillCursor cursor = {vertices + (size_t)fill.stride * v, indicesOut, v, p};
        CanvasFillMesh fm;
        CanvasMeshReferenceRun<false> meshRun;
        for (uint32_t i = begin; i < end;)
        {
            const CanvasGeometryInstruction& e = instructions[i];
            if (!e.drawn || e.meshData == nullptr)
            {
                ++i;
                continue;
            }
            if (fm.mesh != e.meshData)
                fm.Read(*e.meshData, plainLayout);
#if defined(__SSE2__)
            if (fm.plainRun != nullptr)
            {
                // This instruction and the ones after it on the same mesh.
                i = fm.plainRun(instructions, i, end, fm, context, cursor, meshRun);
                continue;
            }
#endif
            meshRun.Add(e.meshData);
            CanvasFillGeneralVertices(cursor.out, e, fm, channels, colorTable, tables.gamma);
            CanvasFillIndices(e, fm.indexData, cursor.indices, cursor.v, cursor.p);
            cursor.v += (uint32_t)e.vertexCount;
            cursor.p += (uint32_t)e.indexCount;
            ++i;
        }
        meshRun.End();
    }

    // Drops the mesh-data references of instructions begin to end (a fill that could not map its
    // buffers writes nothing): per run of one mesh, as the item jobs took them.
    void CanvasReleaseInstructionMeshes(const CanvasSharedJobData& shared, uint32_t begin, uint32_t end)
    {
        CanvasMeshReferenceRun<false> meshRun;
        for (uint32_t i = begin; i < end; ++i)
        {
            CanvasGeometryInstruction& e = shared.instructions[i];
            if (e.drawn && e.meshData != nullptr)
                meshRun.Add(e.meshData);
            e.meshData = nullptr;
        }
        meshRun.End();
    }

    // A fill of many instructions is split into runs written by several threads at once, each
    // starting where the batch step placed its first instruction; the bytes written are those of
    // one pass. Each run drops its own instructions' references as it writes them.
    const uint32_t kCanvasFillRunInstructions = 512;
    const int kCanvasMaxFillRuns = 16;

    struct CanvasFillRuns
    {
        const CanvasFillData* fill;
        const CanvasSharedJobData* shared;
        uint8_t* vertices;
        uint16_t* indices;
        uint32_t first[kCanvasMaxFillRuns + 1];
        uint32_t firstVertex[kCanvasMaxFillRuns];
        uint32_t firstIndex[kCanvasMaxFillRuns];
    };

    void CanvasFillRunJob(void* userData, unsigned run)
    {
        const CanvasFillRuns& runs = *static_cast<const CanvasFillRuns*>(userData);
        CanvasFillInstructions(*runs.fill, *runs.shared, runs.first[run], runs.first[run + 1], runs.vertices, runs.indices, runs.firstVertex[run],
                               runs.firstIndex[run]);
    }
}

void FillCanvasBuffers(void* userData, void* vertexPointer, void* indexPointer)
{
    CanvasFillData* fill = static_cast<CanvasFillData*>(userData);
    SyncFenceNoClear(fill->fence);
    CanvasSharedJobData& shared = *fill->shared;
    bool written = false; // the writing dropped the references
    if (vertexPointer != nullptr && indexPointer != nullptr)
    {
        uint8_t* vertices = static_cast<uint8_t*>(vertexPointer);
        uint16_t* indices = static_cast<uint16_t*>(indexPointer);
        const uint32_t count = shared.itemCount;
        const int workers = GetJobWorkerCount();
        int runCount = workers > 0 ? (int)std::min<uint32_t>(count / kCanvasFillRunInstructions, (uint32_t)std::min(workers + 1, kCanvasMaxFillRuns)) : 0;
        if (runCount < 2)
        {
            CanvasFillInstructions(*fill, shared, 0, count, vertices, indices, 0, 0);
        }
        else
        {
            CanvasFillRuns runs;
            runs.fill = fill;
            runs.shared = &shared;
            runs.vertices = vertices;
            runs.indices = indices;
            for (int r = 0; r < runCount; ++r)
            {
                const uint32_t first = (uint32_t)((uint64_t)count * (uint64_t)r / (uint64_t)runCount);
                runs.first[r] = first;
                runs.firstVertex[r] = shared.instructions[first].bufferVertex;
                runs.firstIndex[r] = shared.instructions[first].bufferIndex;
            }
            runs.first[runCount] = count;
            JobFence fence;
            ScheduleJobForEach(fence, &CanvasFillRunJob, &runs, runCount, nullptr, kJobPriorityStartNow);
            SyncFence(fence);
        }
        written = true;
    }
    if (!written)
        CanvasReleaseInstructionMeshes(shared, 0, shared.itemCount);
    CanvasJobFree(shared.instructions);
    CanvasJobFree(shared.items);
    CanvasJobFree(fill->shared);
    CanvasJobFree(fill);
}

// ---------------------------------------------------------------------------------------------

void GenerateCanvasBatches(CanvasRenderData& renderData, int recordCount, const CanvasRendererRecord* records, int vertexTotal, int indexTotal,
                           const CanvasGeometrySettings& settings, float canvasAlpha)
{
    // The previous generation's fill (and so its jobs) must be done before the arrays change.
    WaitForCanvasRenderData(renderData);
    renderData.batches.clear();
    renderData.usedDrawCalls = 0;
    renderData.bounds = MinMaxBox::Empty();
    if (!IsGfxDevice())
    {
        ErrorString("Canvas geometry cannot be built without a graphics device");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    EnsureCanvasBuffers(renderData, vertexTotal, indexTotal, settings.additionalShaderChannels);
    if (recordCount <= 0 || vertexTotal <= 0 || indexTotal <= 0 || records == nullptr || renderData.canvasBuffers == nullptr)
        return;

    float sum = canvasAlpha * 255.0f + 0.5f;
    if (sum < 0.0f)
        sum -= 0.99999994f;
    // Clamped before the cast: a NaN or huge alpha must not reach an int conversion.
    const float clamped = std::isnan(sum) ? 0.0f : std::min(255.0f, std::max(0.0f, sum));
    const uint32_t alphaByte = (uint32_t)(int)clamped;
    const uint32_t packedColor = (alphaByte << 24) | 0xFFFFFF;

    CanvasSharedJobData* shared = CanvasJobAlloc<CanvasSharedJobData>(1);
    std::memset(static_cast<void*>(shared), 0, sizeof(CanvasSharedJobData));
    shared->box = MinMaxBox::Empty();

    CanvasRangeJobData* ranges = CanvasJobAlloc<CanvasRangeJobData>(1);
    std::memset(static_cast<void*>(ranges), 0, sizeof(CanvasRangeJobData));
    ranges->rangeCount = SplitCanvasRecordRanges(ranges->ranges, recordCount, GetJobWorkerCount());
    // Each range writes its own region without synchronization, as many slots as the range has
    // records: most records draw one sub-mesh (a placeholder takes one slot too), and so the
    // records are not read once more to count their slots. A range whose records draw more puts
    // the rest into an array of its own, which the combine step copies after its region; a canvas
    // whose records did so last time counts every range's slots first (at most 8 per record), so
    // the regions fit exactly and nothing is copied.
    uint64_t slots = 0;
    const bool counted = renderData.severalDrawsPerRecord != 0;
    for (int r = 0; r < ranges->rangeCount; ++r)
    {
        ranges->firstSlot[r] = slots;
        const JobRange& range = ranges->ranges[r];
        uint64_t rangeSlots = range.rangeSize;
        if (counted)
        {
            rangeSlots = 0;
            for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            {
                // One line of every record, far apart: asked for some records ahead.
                if (i + 32 < range.startIndex + range.rangeSize)
                    __builtin_prefetch(&records[i + 32].drawCount);
                rangeSlots += (uint64_t)CanvasRecordSlots(records[i]);
            }
        }
        ranges->capacity[r] = rangeSlots;
        slots += rangeSlots;
    }
    shared->items = CanvasJobAlloc<CanvasDrawItem>((size_t)slots);
    // Counted slots leave no item past its region: the next rebuild assumes one per record again
    // if they are no more than that.
    renderData.severalDrawsPerRecord = counted && slots > (uint64_t)recordCount ? 1 : 0;
    ranges->severalDrawsPerRecord = counted ? nullptr : &renderData.severalDrawsPerRecord;
    // The same job bodies in the same order either way: inline, each range in turn.
    const bool runInline = recordCount <= settings.inlineRecordLimit;
    ranges->records = records;
    ranges->shared = shared;
    ranges->screenSpace = settings.screenSpace != 0;

    CanvasSortJobData* sort = CanvasJobAlloc<CanvasSortJobData>(1);
    sort->shared = shared;
    sort->sortingBucketSize = settings.sortingBucketSize;
    sort->minimumCellSize = std::max(1, settings.minimumCellSize);
    CanvasBatchJobData* batch = CanvasJobAlloc<CanvasBatchJobData>(1);
    batch->packedColor = packedColor;
    batch->shared = shared;
    batch->renderData = &renderData;

    ranges->sort = sort;
    ranges->batch = batch;

    if (runInline)
    {
        for (int r = 0; r < ranges->rangeCount; ++r)
            CanvasDrawEntryJob(ranges, (unsigned)r);
        CombineSortAndBatchCanvasDrawEntries(ranges);
    }
    else
        ScheduleJobForEach(renderData.jobFence, CanvasDrawEntryJob, ranges, ranges->rangeCount, CombineSortAndBatchCanvasDrawEntries);

    CanvasFillData* fill = CanvasJobAlloc<CanvasFillData>(1);
    std::memset(static_cast<void*>(fill), 0, sizeof(CanvasFillData));
    fill->fence = renderData.jobFence;
    fill->shared = shared;
    fill->linearColorSpace = GetActiveColorSpace() == 1 ? 1 : 0;
    fill->prefetchMatrices = runInline ? 0 : 1;
    fill->additionalChannels = (uint32_t)settings.additionalShaderChannels;
    fill->stride = GetCanvasVertexStride(settings.additionalShaderChannels);
    BufferFillRecord record = {};
    record.data = fill;
    record.vertexBuffer = renderData.canvasBuffers->m_VertexBuffer;
    record.vertexBytes = (uint32_t)(fill->stride * (uint64_t)vertexTotal);
    record.indexBuffer = renderData.canvasBuffers->m_IndexBuffer;
    record.indexBytes = 2u * (uint32_t)indexTotal;
    renderData.fillHandle = SubmitBufferFill(device, FillCanvasBuffers, record, renderData.jobFence, runInline);
}

// ---------------------------------------------------------------------------------------------
// Render data

CanvasRenderData::~CanvasRenderData()
{
    Clear(*this);
}

void CanvasRenderData::Clear(CanvasRenderData& renderData)
{
    WaitForCanvasRenderData(renderData);
    for (CanvasDrawCall& drawCall : renderData.drawCalls)
    {
        if (drawCall.sheet != nullptr)
            drawCall.sheet->Release();
        drawCall.sheet = nullptr;
    }
    if (renderData.canvasBuffers != nullptr)
        renderData.canvasBuffers->Release();
    renderData.canvasBuffers = nullptr;
    renderData.batches.clear_dealloc();
    renderData.drawCalls.clear_dealloc();
    renderData.usedDrawCalls = 0;
    renderData.channelMask = 0;
    renderData.fillHandle = 0;
    renderData.severalDrawsPerRecord = 0;
    renderData.bounds = MinMaxBox::Empty();
}

// ---------------------------------------------------------------------------------------------
// Script vertex streams

void SplitUIVertexStreamsInternal(const std::vector<UIVertex>& verts, UIVertexStreams& streams)
{
    const size_t n = verts.size();
    streams.positions.resize(n);
    streams.colors.resize(n);
    streams.uv0S.resize(n);
    streams.uv1S.resize(n);
    streams.uv2S.resize(n);
    streams.uv3S.resize(n);
    streams.normals.resize(n);
    streams.tangents.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        streams.positions[i] = verts[i].position;
        streams.colors[i] = verts[i].color;
        streams.uv0S[i] = verts[i].uv0;
        streams.uv1S[i] = verts[i].uv1;
        streams.uv2S[i] = verts[i].uv2;
        streams.uv3S[i] = verts[i].uv3;
        streams.normals[i] = verts[i].normal;
        streams.tangents[i] = verts[i].tangent;
    }
}

bool CreateUIVertexStreamInternal(std::vector<UIVertex>& verts, const UIVertexStreams& streams, const std::vector<int32_t>& indices)
{
    // Every index must address an element of every stream: the caller keeps the streams of
    // equal length, but an index past any of them would read outside its array.
    const size_t limit = std::min({streams.positions.size(), streams.colors.size(), streams.uv0S.size(), streams.uv1S.size(), streams.uv2S.size(),
                                   streams.uv3S.size(), streams.normals.size(), streams.tangents.size()});
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || (size_t)indices[i] >= limit)
        {
            ErrorStringFormat("CreateUIVertexStream: index %d at position %zu is outside the vertex streams (%zu elements)", indices[i], i, limit);
            return false;
        }
    const size_t n = indices.size();
    verts.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t s = (size_t)indices[i];
        UIVertex& v = verts[i];
        v.position = streams.positions[s];
        v.color = streams.colors[s];
        v.uv0 = streams.uv0S[s];
        v.uv1 = streams.uv1S[s];
        v.uv2 = streams.uv2S[s];
        v.uv3 = streams.uv3S[s];
        v.normal = streams.normals[s];
        v.tangent = streams.tangents[s];
    }
    return true;
}

void SplitIndicesStreamsInternal(const std::vector<UIVertex>& verts, std::vector<int32_t>& indices)
{
    indices.resize(verts.size());
    for (size_t i = 0; i < verts.size(); ++i)
        indices[i] = (int32_t)i;
}
}
