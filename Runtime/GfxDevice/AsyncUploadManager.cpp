/*
 * Moves file bytes to the GPU in stages. A queued request waits for a read slot and a block of the
 * staging ring, is filled by the reader thread, passes its read callback and fence, then waits for
 * its upload callback. An update handles results and uploads before it starts new reads, so
 * finished work frees slots and ring bytes for waiting work. The slots form a circle, filled at
 * the write index and emptied at the read index, which keeps queue order. The issued, completed
 * and queued counts decide when the ring may be replaced or freed, and a request's version tells
 * handles that it ended.
 */
#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Threading/AtomicNodePool.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <tuple>

// ---------------------------------------------------------------------------------------------
// Staging ring

uint8_t* StagingRing::Allocate(uint32_t n)
{
    // Blocks are contiguous, never split across the end. With capacity 1024, read 600 and write
    // 900, a block of 300 does not fit the tail of 124, so it starts at 0: wrapEnd becomes 900 and
    // write 300.
    const uint32_t read = readPosition.load();
    const uint32_t write = writePosition.load();
    uint32_t free = 0;
    uint32_t position = write;
    if (wrapCount.load() == 1)
    {
        // The writer has wrapped and is now behind the reader. One byte is held back: with read
        // 600 and write 300, 299 bytes are free.
        free = read > write ? read - write - 1 : 0;
    }
    else if (read > write)
    {
        free = 0;
    }
    else
    {
        const uint32_t tail = capacity - write;
        // Equal positions mean an empty ring, so the whole capacity is on offer from 0. With both
        // at 600 of 1024, a block of 1000 misses the tail of 424 but still fits at the start.
        const uint32_t head = read < write ? read : capacity;
        if (tail >= n || head < n)
            free = tail;
        else
        {
            free = head;
            position = 0;
        }
    }
    if (free < n)
        return nullptr;
    if (position == 0 && write != 0)
    {
        // The old write position is kept so that Release can skip the unused tail. A block at 0
        // while write is already 0 is an ordinary one, hence the test on write.
        wrapEnd.store(write);
        writePosition.store(0);
        wrapCount.fetch_add(1);
    }
    writePosition.fetch_add(n);
    return data + position;
}

// Takes a count, not a block, and moves the read position on from the oldest bytes, clamped to
// what is held. With read 600, wrapEnd 900 and write 300, releasing 300 gives read 900; releasing
// 300 more finds nothing before the wrap end, restarts at 0, drops wrapCount and ends at 300,
// equal to write, so the ring is empty.
void StagingRing::Release(uint32_t n)
{
    uint32_t amount;
    if (wrapCount.load() == 1)
    {
        const uint32_t read = readPosition.load();
        const uint32_t end = wrapEnd.load();
        const uint32_t available = end > read ? end - read : 0;
        const uint32_t write = writePosition.load();
        if (available == 0 && write != 0)
        {
            // The reader reached the wrap end: continue from the start.
            amount = std::min(n, write);
            if (read != 0)
            {
                readPosition.store(0);
                wrapCount.fetch_sub(1);
            }
        }
        else
            amount = std::min(n, available);
    }
    else
    {
        const uint32_t read = readPosition.load();
        const uint32_t write = writePosition.load();
        amount = std::min(n, write > read ? write - read : 0u);
    }
    readPosition.fetch_add(amount);
}

// ---------------------------------------------------------------------------------------------
// Manager

AsyncUploadManager::AsyncUploadManager(MemLabelId label)
    : m_Label(label)
{
    m_PendingQueue = CreateAtomicQueue(kMemGfxDevice);
    m_UploadQueue = CreateAtomicQueue(kMemGfxDevice);
    m_RequestPool = CreateAtomicStack();
    m_NodePool = CreateAtomicStack();
    for (int i = 0; i < kPoolInitialCount; ++i)
    {
        // The stack holds the address of the link. As link is the first member, that is also the
        // address of the request, which the casts in TakeRequest and the destructor depend on.
        m_RequestPool->Push(&(new (ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AsyncUploadRequest), 16)) AsyncUploadRequest())->link);
        m_NodePool->Push(AllocateAtomicNode());
    }
    // IssueReads starts a read only in a slot with this status, so each slot has to begin with it.
    for (Slot& slot : m_Slots)
        slot.command.status.store(kSlotFree);
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still running write into the ring: let them land first.
    if (AsyncReadManager* reader = GetAsyncReadManager())
        for (Slot& slot : m_Slots)
            if (slot.command.status.load() == kAsyncReadQueued)
                reader->WaitForCompletion(slot.command);
    FreeRing();
    while (AtomicNode* node = m_RequestPool->Pop())
    {
        AsyncUploadRequest* request = reinterpret_cast<AsyncUploadRequest*>(node);
        // The request was built by placement new and owns a string, so its destructor has to run
        // by hand before the raw memory goes.
        request->~AsyncUploadRequest();
        ZOLVA_FREE(kMemGfxDevice, request);
    }
    while (AtomicNode* node = m_NodePool->Pop())
        FreeAtomicNode(node);
    // The deferred node has left the pending queue and is not in the pool, so neither loop reaches
    // it.
    if (m_DeferredNode != nullptr)
        FreeAtomicNode(m_DeferredNode);
    while (AtomicNode* node = m_PendingQueue->Dequeue())
        FreeAtomicNode(node);
    while (AtomicNode* node = m_UploadQueue->Dequeue())
        FreeAtomicNode(node);
    DestroyAtomicQueue(m_PendingQueue, kMemGfxDevice);
    DestroyAtomicQueue(m_UploadQueue, kMemGfxDevice);
    DestroyAtomicStack(m_RequestPool);
    DestroyAtomicStack(m_NodePool);
}

// An empty pool is no error: the set of requests grows by one. Ended requests go back to the pool
// and are not freed before the manager is, so an old handle can still read the version of its
// request.
AsyncUploadRequest* AsyncUploadManager::TakeRequest()
{
    if (AtomicNode* node = m_RequestPool->Pop())
        return reinterpret_cast<AsyncUploadRequest*>(node);
    return new (ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AsyncUploadRequest), 16)) AsyncUploadRequest();
}

void AsyncUploadManager::ReturnRequest(AsyncUploadRequest* request) { m_RequestPool->Push(&request->link); }

AtomicNode* AsyncUploadManager::TakeNode()
{
    if (AtomicNode* node = m_NodePool->Pop())
        return node;
    return AllocateAtomicNode();
}

void AsyncUploadManager::ReturnNode(AtomicNode* node) { m_NodePool->Push(node); }

AsyncUploadHandle AsyncUploadManager::QueueUpload(const char* path, uint32_t offset, uint32_t readSize, uint32_t extraSize, AsyncUploadCallbacks callbacks)
{
    AsyncUploadRequest* request = TakeRequest();
    AtomicNode* node = TakeNode();
    // A null path is stored as an empty string, so later steps can use the path without a test.
    request->path = path != nullptr ? path : "";
    request->offset = offset;
    request->readSize = readSize;
    request->extraSize = extraSize;
    request->readCallback = callbacks.readCallback;
    request->uploadCallback = callbacks.uploadCallback;
    request->userData = callbacks.userData;
    request->data = nullptr;
    request->extra = nullptr;
    request->stagingBytesHeld = 0;
    request->fence.Clear();
    request->sequence = m_NextSequence.fetch_add(1);
    // A new record has version 0, so the first handle made from it carries 1. A reused record
    // keeps the version its last ending left.
    if (request->version.load() == 0)
        request->version.store(1);
    // Built before the node is enqueued: after that the updating thread may end the request and
    // raise its version, and a handle read then would no longer match the upload it was made for.
    const AsyncUploadHandle handle { request, request->version.load() };
    node->SetData(0, request);
    m_PendingQueue->Enqueue(node);
    m_QueuedCount.fetch_add(1);
    return handle;
}

// Tells that the request ended, not that it succeeded: a failed read raises the version as well. A
// handle with version 1 is complete once the record holds 2, even if the record already serves
// another upload.
bool AsyncUploadManager::IsUploadComplete(AsyncUploadHandle handle) const
{
    return handle.request == nullptr || handle.request->version.load() != handle.version;
}

// A copy of the request's fields, which the calling methods keep in a local. The pointer a
// callback gets ends with that step, so a job it starts must keep the values and not the pointer.
AsyncUploadInfo AsyncUploadManager::MakeInfo(const AsyncUploadRequest& request)
{
    return AsyncUploadInfo { request.userData, request.data, request.readSize, request.extra, request.extraSize };
}

// On false the node is parked in m_DeferredNode, and IssueReads tries it first next time. A null
// slot means that the slot at the write index is still in use.
bool AsyncUploadManager::StartRead(AtomicNode* node, Slot* slot)
{
    if (slot == nullptr)
    {
        m_DeferredNode = node;
        return false;
    }
    AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
    // This 32-bit sum cannot overflow: IssueReads has already compared the 64-bit sum with
    // m_StagingLimit, which starts at 0x80000000 and is only ever lowered.
    const uint32_t bytes = request->readSize + request->extraSize;
    request->stagingBytesHeld = bytes;
    // Records the demand for ResizeStagingRing, which can act on it once no issued read is left. A
    // smaller request that finds no room just waits for bytes to be released.
    if (bytes >= m_StagingSize)
        m_StagingNeeded = bytes;
    uint8_t* data = m_Ring->Allocate(bytes);
    if (data == nullptr)
    {
        m_DeferredNode = node;
        return false;
    }
    request->data = data;
    // The extra bytes directly follow the file bytes in the same block. The read does not fill
    // them; they are room for the callbacks.
    request->extra = request->extraSize != 0 ? data + request->readSize : nullptr;
    {
        // CloseFile compares slot paths under the same lock, so it cannot meet a half-written one.
        Mutex::AutoLock lock(m_Mutex);
        slot->command.size = request->readSize;
        slot->command.offset = request->offset;
        slot->command.path = request->path;
        slot->command.buffer = data;
        slot->request = request;
        // Stored before the command is handed over, so that a result set quickly by the reader is
        // not overwritten with the queued status.
        slot->command.status.store(kAsyncReadQueued);
        if (AsyncReadManager* reader = GetAsyncReadManager())
            reader->Request(slot->command);
        else
            slot->command.status.store(kAsyncReadFailed); // no file service: fails like a missing file
        ++m_IssuedCount;
    }
    // The slot now carries the request, so the node is free for reuse.
    ReturnNode(node);
    return true;
}

void AsyncUploadManager::FailUnstartedRequest(AtomicNode* node)
{
    AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
    ErrorStringFormat("AsyncUploadManager: the upload of %llu bytes from '%s' can never fit the staging buffer (at most %llu bytes); it fails",
                      static_cast<unsigned long long>(uint64_t(request->readSize) + request->extraSize), request->path.c_str(),
                      static_cast<unsigned long long>(m_StagingLimit));
    // The request never got a block, so FinishRequest, which releases ring bytes, is not used
    // here; the ring may not even exist. The callback sees success false and a null data pointer.
    request->stagingBytesHeld = 0;
    AsyncUploadInfo info = MakeInfo(*request);
    if (request->readCallback != nullptr)
        request->readCallback(false, &info);
    // Counted as issued and completed, so the idle test still sees every queued request end.
    ++m_IssuedCount;
    ++m_CompletedCount;
    request->version.fetch_add(1);
    ReturnRequest(request);
    ReturnNode(node);
}

// Runs until the queue is empty or one request cannot start. That one is parked and blocks those
// behind it, so a small request does not overtake a large one.
void AsyncUploadManager::IssueReads(uint64_t before)
{
    AtomicNode* node = m_DeferredNode;
    if (node == nullptr)
        node = m_PendingQueue->Dequeue();
    while (node != nullptr)
    {
        const AsyncUploadRequest* request = static_cast<const AsyncUploadRequest*>(node->GetData(0));
        if (request->sequence >= before)
        {
            m_DeferredNode = node;
            return;
        }
        // A request larger than any staging buffer would wait for room for ever.
        if (uint64_t(request->readSize) + request->extraSize > m_StagingLimit)
        {
            FailUnstartedRequest(node);
            m_DeferredNode = nullptr;
            node = m_PendingQueue->Dequeue();
            continue;
        }
        // No ring yet: ResizeStagingRing makes one in a coming update, and the node keeps its
        // place until then.
        if (m_Ring == nullptr)
        {
            m_DeferredNode = node;
            return;
        }
        Slot& slot = m_Slots[m_WriteIndex];
        if (!StartRead(node, slot.command.status.load() == kSlotFree ? &slot : nullptr))
            return;
        m_WriteIndex = (m_WriteIndex + 1) % kSlotCount;
        // Cleared only after the read has started, since a failed StartRead leaves the node parked
        // here.
        m_DeferredNode = nullptr;
        node = m_PendingQueue->Dequeue();
    }
}

void AsyncUploadManager::ClearSlot(Slot& slot)
{
    Mutex::AutoLock lock(m_Mutex);
    slot.command.status.store(kSlotFree);
    slot.command.cancelled.store(0);
    slot.command.path.clear();
    slot.command.buffer = nullptr;
    slot.command.size = 0;
    slot.command.waiting = false;
    slot.request = nullptr;
}

// The ring exists here: ResizeStagingRing leaves it alone while the issued and completed counts
// differ, and this request is not counted as completed until after the release.
void AsyncUploadManager::FinishRequest(AsyncUploadRequest* request)
{
    m_Ring->Release(request->stagingBytesHeld);
    ++m_CompletedCount;
    // Raised before the record goes back to the pool. QueueUpload on another thread may take it at
    // once, and raising the version later would make the new handle look complete.
    request->version.fetch_add(1);
    ReturnRequest(request);
}

// Takes results from the oldest slot on and stops at the first that is free, still reading or
// waiting for its fence. Later slots wait behind it even if their reads have landed.
void AsyncUploadManager::ProcessReadResults()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = m_Slots[m_ReadIndex];
        const int status = slot.command.status.load();
        if (status == kAsyncReadQueued || status == kSlotFree)
            return;
        AsyncUploadRequest* request = slot.request;
        AsyncUploadInfo info = MakeInfo(*request);
        if (status == kAsyncReadDone)
        {
            // A fence that is not empty shows that the callback has already run, so a slot looked
            // at again while its job is pending does not start the job twice.
            if (request->fence.IsEmpty() && request->readCallback != nullptr)
                request->fence = request->readCallback(true, &info);
            if (!IsFenceDone(request->fence))
                return; // looked at again next update
            // The slot becomes free below, but the staging bytes stay held until UploadReady has
            // run the upload callback.
            AtomicNode* node = TakeNode();
            node->SetData(0, request);
            m_UploadQueue->Enqueue(node);
        }
        else
        {
            // On failure the returned fence is dropped and the upload callback is not run, so this
            // call is the last one the request makes.
            if (request->readCallback != nullptr)
                request->readCallback(false, &info);
            FinishRequest(request);
        }
        ClearSlot(slot);
        m_ReadIndex = (m_ReadIndex + 1) % kSlotCount;
    }
}

void AsyncUploadManager::FreeRing()
{
    if (m_Ring == nullptr)
        return;
    // The bytes are freed only if the ring owns them, and under their own label; the ring record
    // itself is freed separately.
    if (m_Ring->ownsData && m_Ring->data != nullptr)
        ZOLVA_FREE(m_Ring->dataLabel, m_Ring->data);
    m_Ring->~StagingRing();
    ZOLVA_FREE(kMemGfxDevice, m_Ring);
    m_Ring = nullptr;
}

void AsyncUploadManager::ResizeStagingRing(int bufferSizeMB)
{
    // Issued requests not yet completed have pointers into the ring, so it can be neither moved
    // nor freed.
    if (m_IssuedCount != m_CompletedCount)
        return;
    // Idle means that every queued request has ended. With 5 issued and completed, a queued count
    // of 5 is reset to 0 and the ring is freed; if another thread has just made it 6, the exchange
    // fails and the ring is kept or made for the new request.
    int32_t expected = static_cast<int32_t>(m_IssuedCount);
    if (m_QueuedCount.compare_exchange_strong(expected, 0))
    {
        if (m_Ring != nullptr)
        {
            m_StagingSize = 0;
            m_StagingNeeded = 0;
            FreeRing();
        }
        m_IssuedCount = 0;
        m_CompletedCount = 0;
        return;
    }
    // Megabytes to bytes, with negative settings taken as 0 and the result capped at 2 GiB: 4
    // gives 4194304. A larger demand noted by StartRead wins over the setting.
    const uint64_t setting = static_cast<uint64_t>(std::max(bufferSizeMB, 0)) << 20;
    m_StagingNeeded = static_cast<uint32_t>(std::max<uint64_t>(m_StagingNeeded, std::min<uint64_t>(setting, 0x80000000u)));
    // The ring only grows while work remains. A lowered setting takes effect after the idle branch
    // above has freed the ring.
    if (m_StagingNeeded <= m_StagingSize)
        return;
    FreeRing();
    m_StagingSize = m_StagingNeeded;
    m_PeakStagingSize = std::max(m_PeakStagingSize, m_StagingSize);
    uint32_t capacity = 1;
    // Rounds up to a power of two: a need of 5000000 gives a capacity of 8388608. m_StagingSize
    // keeps the 5000000, so it can be less than the real capacity.
    while (capacity < m_StagingSize && capacity < 0x80000000u)
        capacity <<= 1;
    uint8_t* data = static_cast<uint8_t*>(ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, capacity, 16));
    if (data == nullptr)
    {
        // Requests this large can never be staged: they fail, and the ring falls back to the
        // size of the setting.
        ErrorStringFormat("AsyncUploadManager: could not allocate a staging buffer of %u bytes; uploads of %u bytes or more fail", capacity,
                          m_StagingNeeded);
        // If 67108864 bytes could not be had, the limit becomes 67108863, and IssueReads then
        // fails a waiting request of that size instead of holding up the queue.
        m_StagingLimit = std::min<uint64_t>(m_StagingLimit, m_StagingNeeded - 1u);
        capacity = 1;
        while (capacity < setting && capacity < 0x80000000u)
            capacity <<= 1;
        // Tried only when the setting's size is below the need that just failed; otherwise it
        // would repeat the same attempt or a larger one.
        data = capacity < m_StagingNeeded ? static_cast<uint8_t*>(ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, capacity, 16)) : nullptr;
        m_StagingSize = data != nullptr ? capacity : 0;
        m_StagingNeeded = m_StagingSize;
        // There is no ring now and the recorded size is 0, so the next update with a positive
        // setting tries again.
        if (data == nullptr)
            return;
    }
    m_Ring = new (ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(StagingRing), 16)) StagingRing();
    m_Ring->capacity = capacity;
    m_Ring->data = data;
}

namespace
{
    uint64_t MachineClockNs() { return TicksToNanoseconds(mach_absolute_time()); }
}

// Affects the time slice alone. The no-progress limits stay on the machine's clock, so a virtual
// clock that stands still cannot disable them.
void AsyncUploadManager::SetSliceClock(AsyncUploadSliceClock clock) { m_SliceClock = clock; }

// An upload is not interrupted once begun, so a slice can overrun by one: with 2 ms, an upload
// begun at 1.9 ms still runs to its end. A budget of 0 uploads nothing. Without slicing, budget
// and start are ignored and the queue is emptied.
void AsyncUploadManager::UploadReady(GfxDevice* device, uint64_t budgetNs, uint64_t start, bool sliced)
{
    const AsyncUploadSliceClock clock = m_SliceClock != nullptr ? m_SliceClock : &MachineClockNs;
    // The budget is tested before each upload, the first included.
    while (!sliced || clock() - start < budgetNs)
    {
        AtomicNode* node = m_UploadQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
        AsyncUploadInfo info = MakeInfo(*request);
        if (request->uploadCallback != nullptr)
            request->uploadCallback(device, &info);
        FinishRequest(request);
        ReturnNode(node);
    }
}

void AsyncUploadManager::SlicedUpdate(GfxDevice* device, int timeSliceMs, int bufferSizeMB)
{
    const AsyncUploadSliceClock clock = m_SliceClock != nullptr ? m_SliceClock : &MachineClockNs;
    const uint64_t budgetNs = timeSliceMs > 0 ? static_cast<uint64_t>(timeSliceMs) * 1000000u : 0;
    // Taken before the results are processed, so time spent in read callbacks counts against the
    // slice.
    const uint64_t start = clock();
    ProcessReadResults();
    UploadReady(device, budgetNs, start, true);
    // Comes after the uploads, which may have completed the last issued request, and before new
    // reads, which would pin the ring again.
    ResizeStagingRing(bufferSizeMB);
    IssueReads();
}

void AsyncUploadManager::CompleteUploadsForFrame(GfxDevice* device, int timeSliceMs, int bufferSizeMB)
{
    // The requests queued before this update; later ones (another thread's) wait for the next.
    const uint64_t before = m_NextSequence.load();
    // Includes the staging sizes and the deferred node, because a pass may do nothing but resize
    // the ring or park a request, and that must count as movement too.
    auto progress = [this] {
        const Slot& head = m_Slots[m_ReadIndex];
        return std::make_tuple(m_IssuedCount, m_CompletedCount, m_ReadIndex, head.command.status.load(), m_QueuedCount.load(), m_StagingSize,
                               m_StagingNeeded, m_DeferredNode);
    };
    auto seen = progress();
    uint64_t seenAt = MachineClockNs();
    for (;;)
    {
        ProcessReadResults();
        if (timeSliceMs > 0)
            UploadReady(device, 0, 0, false);
        ResizeStagingRing(bufferSizeMB);
        IssueReads(before);

        // Requests finish in queue order behind the oldest one in flight, so that one is what
        // the frame waits for. With a 0 ms slice nothing uploads: only the reads in flight land.
        const Slot& head = m_Slots[m_ReadIndex];
        AsyncUploadRequest* const inFlight = head.command.status.load() != kSlotFree ? head.request : nullptr;
        const AsyncUploadRequest* const deferred =
            m_DeferredNode != nullptr ? static_cast<const AsyncUploadRequest*>(m_DeferredNode->GetData(0)) : nullptr;
        const bool waitsForFlight = inFlight != nullptr && inFlight->sequence < before;
        // Looking at the deferred request is enough: IssueReads empties the pending queue unless
        // it parks a node, so whatever is still queued stands behind that node. With a 0 ms slice
        // nothing uploads to free ring bytes, so it is not waited for.
        const bool waitsForDeferred = timeSliceMs > 0 && deferred != nullptr && deferred->sequence < before;
        if (!waitsForFlight && !waitsForDeferred)
            return;
        const auto now = progress();
        const uint64_t nowNs = MachineClockNs();
        if (now != seen)
        {
            seen = now;
            seenAt = nowNs;
            continue;
        }
        // Nothing in flight and nothing moved: the deferred request cannot start in this frame
        // (its staging buffer could not be made).
        if (!waitsForFlight)
            return;
        // The version is compared as well because records are reused: the same address with a new
        // version is another upload, which deserves its own wait.
        if (inFlight == m_GivenUpRequest && inFlight->version.load() == m_GivenUpVersion)
            return;
        if (nowNs - seenAt > m_NoProgressLimitNs)
        {
            WarningStringFormat("AsyncUploadManager: a frame waited %.1f s for the upload from '%s', which made no progress; the frame goes on "
                                "without it and it completes in a later frame",
                                double(m_NoProgressLimitNs) / 1e9, inFlight->path.c_str());
            m_GivenUpRequest = inFlight;
            m_GivenUpVersion = inFlight->version.load();
            return;
        }
        // The read lands on the reader thread, the post-processing on a job.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

void AsyncUploadManager::TimeSlicedUpdate(GfxDevice* device, int timeSliceMs, int bufferSizeMB)
{
    if (m_FramesWaitForUploads)
        CompleteUploadsForFrame(device, timeSliceMs, bufferSizeMB);
    else
        SlicedUpdate(device, timeSliceMs, bufferSizeMB);
}

// Drives the normal update itself in slices of 2 ms, also when frames wait for uploads. A null
// handle counts as complete and returns at once.
void AsyncUploadManager::WaitForUpload(GfxDevice* device, int bufferSizeMB, AsyncUploadHandle handle)
{
    // Progress is any read issued or finished, or the oldest slot changing state; a wait that
    // sees none for the limit gives up, so a stuck upload cannot hang the caller for good.
    auto progress = [this] {
        const Slot& slot = m_Slots[m_ReadIndex];
        return std::make_tuple(m_IssuedCount, m_CompletedCount, m_ReadIndex, slot.command.status.load(), m_QueuedCount.load());
    };
    auto seen = progress();
    uint64_t seenAt = TicksToNanoseconds(mach_absolute_time());
    while (!IsUploadComplete(handle))
    {
        const auto now = progress();
        const uint64_t nowNs = TicksToNanoseconds(mach_absolute_time());
        if (now != seen)
        {
            seen = now;
            seenAt = nowNs;
        }
        else if (nowNs - seenAt > m_NoProgressLimitNs)
        {
            ErrorStringFormat("AsyncUploadManager: an upload made no progress for %.1f s; the wait for it ends", double(m_NoProgressLimitNs) / 1e9);
            return;
        }
        SlicedUpdate(device, 2, bufferSizeMB);
        // Blocks on the oldest read instead of spinning. The wanted upload may be further back,
        // but results are taken in slot order, so the oldest has to land first.
        if (m_QueuedCount.load() != 0)
        {
            Slot& slot = m_Slots[m_ReadIndex];
            if (slot.command.status.load() == kAsyncReadQueued)
                if (AsyncReadManager* reader = GetAsyncReadManager())
                    reader->WaitForCompletion(slot.command);
        }
        if (IsRealGfxDeviceThreadOwner())
            for (int i = 0; i < m_WaitCallbackCount; ++i)
                m_WaitCallbacks[i]();
    }
}

void AsyncUploadManager::CloseFile(const core::string& path)
{
    if (m_QueuedCount.load() >= 1)
    {
        Mutex::AutoLock lock(m_Mutex);
        int index = m_ReadIndex;
        // Slots are filled and emptied in circular order, so those in use form one run from the
        // read index, and the first free slot ends the search.
        for (int i = 0; i < kSlotCount; ++i)
        {
            const Slot& slot = m_Slots[index];
            if (slot.command.status.load() == kSlotFree)
                break;
            if (slot.command.path == path)
            {
                ErrorStringFormat("AsyncUploadManager: Failed to close file %s. Ensure all async operations are complete before unloading bundles.", path.c_str());
                return;
            }
            index = (index + 1) % kSlotCount;
        }
    }
    // Reached only when no slot matched. The lock is already released here, so the reader is not
    // called while it is held.
    if (AsyncReadManager* reader = GetAsyncReadManager())
        reader->CloseCachedFile(path);
}

// Duplicates are accepted: a callback registered twice runs twice per wait pass and needs two
// removals.
bool AsyncUploadManager::RegisterWaitCallback(AsyncUploadWaitCallback callback)
{
    if (callback == nullptr || m_WaitCallbackCount >= kWaitCallbackCapacity)
        return false;
    m_WaitCallbacks[m_WaitCallbackCount++] = callback;
    return true;
}

bool AsyncUploadManager::UnregisterWaitCallback(AsyncUploadWaitCallback callback)
{
    for (int i = 0; i < m_WaitCallbackCount; ++i)
        if (m_WaitCallbacks[i] == callback)
        {
            // Moves the later callbacks down by one, so the rest keep their order: removing the
            // first of three leaves the second and third in places 0 and 1.
            std::copy(m_WaitCallbacks + i + 1, m_WaitCallbacks + m_WaitCallbackCount, m_WaitCallbacks + i);
            --m_WaitCallbackCount;
            return true;
        }
    return false;
}

bool AsyncUploadManager::ApplyQualitySettings()
{
    // Starts from the struct's defaults, so a field the source leaves unset gets its default and
    // not the value applied before.
    AsyncUploadSettings settings;
    if (m_Source == nullptr || !m_Source(settings) || settings == m_Settings)
        return false;
    m_Settings = settings;
    ++m_ChangeCount;
    return true;
}

// Resets the quality-level state only; queued uploads, the slice clock and the limits keep their
// values.
void AsyncUploadManager::ResetForTests()
{
    m_Source = nullptr;
    m_Settings = AsyncUploadSettings();
    m_ChangeCount = 0;
}

// ---------------------------------------------------------------------------------------------
// The global manager

namespace
{
    // Null before any constructor runs, so the null test in GetAsyncUploadManager also holds
    // during static initialization.
    AsyncUploadManager* gAsyncUploadManager = nullptr;

    struct AsyncUploadManagerStaticInit
    {
        StaticInitNode node;
        AsyncUploadManagerStaticInit()
        {
            // Only registers the two functions; the manager is made when the node is run. The node
            // is a member of a static object, so it stays valid after this constructor.
            RegisterStaticInitNode(&node, [](void*) { CreateAsyncUploadManager(); }, [](void*) { DestroyAsyncUploadManager(); }, 0, nullptr);
        }
    } gAsyncUploadManagerStaticInit;
}

void CreateAsyncUploadManager()
{
    // The manager may already exist through an early GetAsyncUploadManager call; the node's later
    // call then changes nothing.
    if (gAsyncUploadManager == nullptr)
    {
        gAsyncUploadManager = ZOLVA_NEW(AsyncUploadManager, kMemManager)(kMemManager);
        gAsyncUploadManager->SetFramesWaitForUploads(PlayerFramesWaitForResults());
    }
}

void DestroyAsyncUploadManager()
{
    if (gAsyncUploadManager == nullptr)
        return;
    ZOLVA_DELETE(gAsyncUploadManager, kMemManager);
    // Cleared so that a second destroy does nothing and a later GetAsyncUploadManager makes a new
    // manager.
    gAsyncUploadManager = nullptr;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    if (gAsyncUploadManager == nullptr)
        CreateAsyncUploadManager();
    return *gAsyncUploadManager;
}

void UploadAsyncResources()
{
    if (!IsGfxDevice())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings, a default-constructed level supplies the values. They are read
    // from the level itself, not from the settings ApplyQualitySettings stored.
    const QualitySetting level = quality != nullptr ? quality->GetCurrent() : QualitySetting();
    GetGfxDevice().AsyncUploadTimeSlice(level.asyncUploadTimeSlice, level.asyncUploadBufferSize);
}
