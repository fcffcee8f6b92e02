// The client's dynamic VBO and readback records, writer and reader side by side.

#include "Runtime/GfxDevice/GfxThreadedObjects.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/Threading/Semaphore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace gfx_stream;

namespace
{
    // Command 10128: an 8-aligned record, then the vertex bytes and (when indexed) the index bytes.
    struct ReleaseChunkRecord
    {
        uint32_t vertexStride;
        uint32_t indexSize;
        uint32_t vertexCount;
        uint32_t indexCount;
        uint32_t renderMode;
        // Fills the six 4-byte fields up to 24 bytes, so the handle starts on a multiple of 8 and
        // no indeterminate padding goes into the stream.
        uint32_t gap;
        DynamicVBOChunkHandle chunk;
    };
    static_assert(sizeof(ReleaseChunkRecord) == 56, "release record layout");

    // Command 10129: an 8-aligned record, then rangeCount draw ranges.
    struct DrawChunkRecord
    {
        // A pointer held as 64 bits, which keeps the record layout independent of the pointer
        // size.
        uint64_t declaration;
        DynamicVBOChunkHandle chunk;
        uint32_t rangeCount;
        uint32_t gap;
    };
    static_assert(sizeof(DrawChunkRecord) == 48, "draw record layout");

    // Must be matched by ReadRecordA8 with the same T: both align to 8 and then move sizeof(T)
    // bytes.
    template<class T> void WriteRecordA8(ThreadedStreamBuffer& s, const T& record)
    {
        s.AlignWriteOffset(8);
        void* dst = s.GetWritePointer(sizeof(T));
        if (dst != nullptr)
            memcpy(dst, &record, sizeof(T));
    }
    // Returns false when the stream delivers nothing, and record then keeps its old contents.
    template<class T> bool ReadRecordA8(ThreadedStreamBuffer& s, T& record)
    {
        s.AlignReadOffset(8);
        const void* src = s.GetReadPointer(sizeof(T));
        if (src == nullptr)
            return false;
        memcpy(&record, src, sizeof(T));
        return true;
    }

    char* AllocStaging(size_t bytes)
    {
        // The size is rounded up because aligned_alloc expects a multiple of the alignment: 100
        // bytes become 128.
        return static_cast<char*>(std::aligned_alloc(32, (bytes + 31) & ~(size_t)31));
    }
}

// ---- dynamic VBO, client side ----

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // The same wrapper serves both modes, because each of its calls asks the client whether to
    // record or to go straight to the real VBO.
    return new ThreadedDynamicVBO(*this);
}

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    return m_Client.GetRealDevice()->GetDynamicVBO();
}

void ThreadedDynamicVBO::FreeStaging()
{
    std::free(m_VertexStaging);
    std::free(m_IndexStaging);
    // The reset matters beyond avoiding a double free: CommitChunk reads a null index pointer as
    // "not indexed" and the byte counts as its limits.
    m_VertexStaging = m_IndexStaging = nullptr;
    m_VertexBytes = m_IndexBytes = 0;
}

// While recording, the caller gets plain staging memory, and the real chunk is requested only when
// the worker runs the release command. There is one staging pair per VBO, so a second GetChunk
// before the release discards what was written for the first.
bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* chunk)
{
    if (!m_Client.RecordsIntoStream())
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr && real->GetChunk(vertexStride, maxVertices, indexSize, maxIndices, renderMode, chunk);
    }
    m_VertexStride = vertexStride;
    m_IndexSize = indexSize;
    m_RenderMode = (uint32_t)renderMode;
    if (!IsChunkHandleValid(*this, *chunk))
        *chunk = AllocateChunkHandle(*this);
    chunk->vertices = chunk->indices = nullptr;
    FreeStaging();
    bool ok = true;
    if (maxVertices != 0)
    {
        // Multiplied in 64 bits and clamped, since 65536 * 65536 would wrap to 0 in 32 bits and
        // yield a tiny block for a huge request.
        chunk->vertices = MapVertexStorage((uint32_t)std::min<uint64_t>((uint64_t)vertexStride * maxVertices, 0xFFFFFFFFu), *chunk);
        ok = chunk->vertices != nullptr;
    }
    // With no indices asked for, the index staging stays null, which marks the chunk as not
    // indexed.
    if (maxIndices != 0)
    {
        chunk->indices = MapIndexStorage((uint32_t)std::min<uint64_t>((uint64_t)indexSize * maxIndices, 0xFFFFFFFFu), *chunk);
        ok = ok && chunk->indices != nullptr;
    }
    return ok;
}

// The byte count is stored even if the allocation fails, so CommitChunk tests the pointer
// separately.
void* ThreadedDynamicVBO::MapVertexStorage(uint32_t bytes, const DynamicVBOChunkHandle&)
{
    std::free(m_VertexStaging);
    m_VertexBytes = bytes;
    m_VertexStaging = AllocStaging(m_VertexBytes);
    return m_VertexStaging;
}

void* ThreadedDynamicVBO::MapIndexStorage(uint32_t bytes, const DynamicVBOChunkHandle&)
{
    std::free(m_IndexStaging);
    m_IndexBytes = bytes;
    m_IndexStaging = AllocStaging(m_IndexBytes);
    return m_IndexStaging;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.RecordsIntoStream())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(chunk, vertexCount, indexCount);
        return;
    }
    CommitChunk(chunk, vertexCount, indexCount);
}

// Needs the staging of a preceding GetChunk and uses it up on every path. The command id, the
// record, the vertex bytes and the index bytes are written in the order in which the worker reads
// them. The streaming write copies the bytes, so the staging can be freed on return.
void ThreadedDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    // Kept for DrawChunk, which is called later without counts when the whole chunk is to be
    // drawn.
    m_ReleasedVertices = vertexCount;
    m_ReleasedIndices = indexCount;
    const bool indexed = m_IndexStaging != nullptr;
    // Counts beyond what was staged would stream bytes past the staging arrays.
    const bool fits = (uint64_t)vertexCount * m_VertexStride <= m_VertexBytes && (uint64_t)indexCount * m_IndexSize <= m_IndexBytes;
    // With a stride of 16 and 100 vertices staged, the limit is 1600 bytes; a count of 101 needs
    // 1616 and drops the chunk. An indexed chunk with no indices is dropped as well.
    if (vertexCount == 0 || (indexCount == 0 && indexed) || !fits || m_VertexStaging == nullptr)
    {
        // The chunk is dropped, so a later draw of it draws nothing either.
        m_ReleasedVertices = 0;
        FreeStaging();
        return;
    }
    ThreadedStreamBuffer& s = m_Client.GetCurrentStream();
    WriteU32(s, kGfxCmd_ReleaseDynamicVBOChunk);
    WriteRecordA8(s, ReleaseChunkRecord{m_VertexStride, m_IndexSize, vertexCount, indexCount, m_RenderMode, 0, chunk});
    // The 32-bit product cannot wrap, because the 64-bit check above has bounded it by the staged
    // byte count.
    WriteStreamingData(s, m_VertexStaging, vertexCount * m_VertexStride);
    if (indexCount != 0)
        WriteStreamingData(s, m_IndexStaging, indexCount * m_IndexSize);
    m_Client.SubmitCommands();
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int rangeCount)
{
    if (!m_Client.RecordsIntoStream())
    {
        if (DynamicVBO* real = RealVBO())
            real->DrawChunk(chunk, declaration, ranges, rangeCount);
        return;
    }
    // No ranges means the whole released chunk, and a count of 0 in the record tells the worker
    // so.
    if (ranges == nullptr || rangeCount <= 0)
    {
        if (m_ReleasedVertices == 0)
            return;
        // Negative counts are normalized too: -3 cast to unsigned would announce 4294967293 ranges
        // to the worker.
        rangeCount = 0;
    }
    else if (ranges[0].vertexCount == 0)
        return;
    ThreadedStreamBuffer& s = m_Client.GetCurrentStream();
    WriteU32(s, kGfxCmd_DrawDynamicVBOChunk);
    WriteRecordA8(s, DrawChunkRecord{(uint64_t)(uintptr_t)declaration, chunk, (uint32_t)rangeCount, 0});
    if (rangeCount != 0)
    {
        void* dst = s.GetWritePointer((uint32_t)(sizeof(DynamicVBODrawRange) * (size_t)rangeCount));
        if (dst != nullptr)
            memcpy(dst, ranges, sizeof(DynamicVBODrawRange) * (size_t)rangeCount);
    }
    m_Client.SubmitCommands();
}

// ---- asynchronous readback, client side ----
// Readback goes to the ring even while a display list is recorded: a request is a one-time event
// whose serial the client tracks, not something to repeat at every call of a list.

static ThreadedAsyncReadbackData* AsThreaded(GfxAsyncReadbackData* data)
{
    // The downcast relies on CreateAsyncReadbackData, which hands out this derived type in both
    // modes.
    return static_cast<ThreadedAsyncReadbackData*>(data);
}

// In threaded mode the record is returned before its real counterpart exists. The worker fills in
// that field, and ring order guarantees that it does so before it meets a later command naming the
// record. Client code must therefore not touch record->real in this mode.
GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    ThreadedAsyncReadbackData* record = new ThreadedAsyncReadbackData();
    if (!m_Threaded)
    {
        record->real = m_RealDevice->CreateAsyncReadbackData();
        return record;
    }
    WriteU32(*m_Ring, kGfxCmd_CreateAsyncReadbackData);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)record);
    SubmitCommands();
    return record;
}

void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    if (!m_Threaded)
    {
        m_RealDevice->DeleteAsyncReadbackData(AsThreaded(data)->real);
        delete AsThreaded(data);
        return;
    }
    // The worker deletes the record, because commands queued earlier may still use it. The caller
    // must not touch it after this call.
    WriteU32(*m_Ring, kGfxCmd_DeleteAsyncReadbackData);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)data);
    SubmitCommands();
}

void GfxDeviceClient::AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* record = AsThreaded(data);
    if (!m_Threaded)
    {
        m_RealDevice->AsyncReadback(record->real, request);
        if (record->real != nullptr)
            record->status = record->real->LoadStatus();
        return;
    }
    // Raised before the command is written, so an answer to an earlier request no longer matches.
    // If request 2 is queued while the worker has finished only 1, the status stays pending.
    ++record->requestSerial;
    WriteU32(*m_Ring, kGfxCmd_AsyncReadback);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)record);
    WriteRecordA8(*m_Ring, request);
    WriteU32(*m_Ring, (uint32_t)record->requestSerial);
    SubmitCommands();
    // This status belongs to the client; the worker reports through workerStatus and
    // processedSerial instead.
    record->status = GfxAsyncReadbackData::kStatusPending;
}

static void RefreshReadbackStatus(ThreadedAsyncReadbackData& record)
{
    // The serial is loaded first, with acquire: once it matches, the status that the worker stored
    // before it is visible as well.
    if (record.processedSerial.load(std::memory_order_acquire) == record.requestSerial)
        record.status = record.workerStatus.load(std::memory_order_acquire);
}

// Takes over whatever the worker has already published, and sends a command only if the request is
// still pending. Without wait, that command goes out with the next submit and a later call picks
// up its result.
void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* record = AsThreaded(data);
    if (!m_Threaded)
    {
        m_RealDevice->UpdateAsyncReadbackData(record->real, wait);
        if (record->real != nullptr)
            record->status = record->real->LoadStatus();
        return;
    }
    RefreshReadbackStatus(*record);
    if (record->status != GfxAsyncReadbackData::kStatusPending)
        return;
    WriteU32(*m_Ring, kGfxCmd_UpdateAsyncReadbackData);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)record);
    WriteU32(*m_Ring, wait ? 1u : 0u);
    WriteU32(*m_Ring, (uint32_t)record->requestSerial);
    if (!wait)
        return;
    // Must come before the wait: the worker cannot answer a command that has not been published to
    // it.
    SubmitCommands();
    WaitForReply();
    RefreshReadbackStatus(*record);
}

// ---- worker side ----

static void PublishReadbackStatus(ThreadedAsyncReadbackData& record, int32_t serial)
{
    // The stores must keep this order. If the serial went first, the client could see a match and
    // read the status of the previous request.
    const int32_t status = record.real != nullptr ? record.real->LoadStatus() : GfxAsyncReadbackData::kStatusNone;
    record.workerStatus.store(status, std::memory_order_release);
    record.processedSerial.store(serial, std::memory_order_release);
}

// Every case has to consume exactly what the client wrote, even if the device cannot use it, or
// the next command id would be read from the wrong place. False means an id not handled here or a
// record that could not be read.
bool ExecuteThreadedObjectCommand(ThreadedStreamBuffer& s, uint32_t id, GfxDevice& device, Semaphore& reply)
{
    switch (id)
    {
    case kGfxCmd_ReleaseDynamicVBOChunk:
    {
        ReleaseChunkRecord r;
        if (!ReadRecordA8(s, r))
            return false;
        DynamicVBOChunkHandle chunk = r.chunk;
        DynamicVBO* vbo = device.IsValidState() ? device.GetDynamicVBO() : nullptr;
        // Asks for the released counts rather than the maxima given to GetChunk on the client,
        // which the record does not carry.
        const bool granted = vbo != nullptr && vbo->GetChunk(r.vertexStride, r.vertexCount, r.indexSize, r.indexCount, (int)r.renderMode, &chunk);
        // Null destinations make the reads below discard the bytes, so the stream still ends up at
        // the next command.
        if (!granted)
            chunk.vertices = chunk.indices = nullptr;
        if (r.vertexCount != 0)
            ReadStreamingData(s, chunk.vertices, r.vertexCount * r.vertexStride);
        // Mirrors CommitChunk, which writes no index data, not even a size item, for a count of 0.
        if (r.indexCount != 0)
            ReadStreamingData(s, chunk.indices, r.indexCount * r.indexSize);
        if (granted)
            vbo->ReleaseChunk(chunk, r.vertexCount, r.indexCount);
        return true;
    }
    case kGfxCmd_DrawDynamicVBOChunk:
    {
        DrawChunkRecord r;
        if (!ReadRecordA8(s, r))
            return false;
        const DynamicVBODrawRange* ranges = nullptr;
        // The ranges are used in place in the stream, so the pointer is good only for the duration
        // of this command.
        if (r.rangeCount != 0)
            ranges = static_cast<const DynamicVBODrawRange*>(s.GetReadPointer((uint32_t)(sizeof(DynamicVBODrawRange) * (size_t)r.rangeCount)));
        DynamicVBO* vbo = device.IsValidState() ? device.GetDynamicVBO() : nullptr;
        if (vbo != nullptr && (r.rangeCount == 0 || ranges != nullptr))
            vbo->DrawChunk(r.chunk, (VertexDeclaration*)(uintptr_t)r.declaration, ranges, (int)r.rangeCount);
        return true;
    }
    case kGfxCmd_CreateAsyncReadbackData:
    {
        ThreadedAsyncReadbackData* record = (ThreadedAsyncReadbackData*)(uintptr_t)ReadA8(s);
        record->real = device.CreateAsyncReadbackData();
        return true;
    }
    case kGfxCmd_DeleteAsyncReadbackData:
    {
        ThreadedAsyncReadbackData* record = (ThreadedAsyncReadbackData*)(uintptr_t)ReadA8(s);
        // The real data goes first, since the record holds the pointer to it.
        device.DeleteAsyncReadbackData(record->real);
        delete record;
        return true;
    }
    case kGfxCmd_AsyncReadback:
    {
        ThreadedAsyncReadbackData* record = (ThreadedAsyncReadbackData*)(uintptr_t)ReadA8(s);
        GfxAsyncReadbackRequest request;
        if (!ReadRecordA8(s, request))
            return false;
        const int32_t serial = (int32_t)ReadU32(s);
        if (record->real != nullptr)
            device.AsyncReadback(record->real, request);
        // Published even without a real object, with kStatusNone, so that the client's serial
        // catches up and the request does not stay pending forever.
        PublishReadbackStatus(*record, serial);
        return true;
    }
    case kGfxCmd_UpdateAsyncReadbackData:
    {
        ThreadedAsyncReadbackData* record = (ThreadedAsyncReadbackData*)(uintptr_t)ReadA8(s);
        const bool wait = (ReadU32(s) & 0xFF) != 0;
        const int32_t serial = (int32_t)ReadU32(s);
        if (record->real != nullptr)
            device.UpdateAsyncReadbackData(record->real, wait);
        // Has to precede the signal below, because the woken client reads the status at once.
        PublishReadbackStatus(*record, serial);
        if (wait)
        {
            // Releases the consumed stream space before the client wakes, so the client does not
            // resume with this command still occupying the ring.
            s.ReadReleaseData();
            reply.Signal();
        }
        return true;
    }
    default:
        return false;
    }
}
