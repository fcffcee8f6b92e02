#pragma once

// Streams resource bytes (texture images in serialized files and archives) from disk into GPU
// resources without stalling the main thread. A caller queues {path, offset, size} with a read
// callback (may post-process the staged bytes, possibly on a job) and an upload callback (gets
// the device inside the per-frame time budget). The bytes are read on the file service's reader
// thread into one staging ring that exists only while work is queued.
//
// Headless runs (frames back to back on virtual time) turn on SetFramesWaitForUploads: each
// per-frame update then finishes every upload queued before it, its read and post-processing
// waited for, instead of what a time slice of the machine's speed allows.
//
// The graphics device's asynchronous upload settings (time slice per frame, ring-buffer size,
// whether the buffer persists) follow the current quality level. The quality settings install
// the source of the level's values; the device reads the applied settings when it uploads.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicNode.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class AtomicQueue;
class AtomicStack;

struct AsyncUploadSettings
{
    int timeSliceMs = 2;
    int bufferSizeMB = 4;
    bool persistentBuffer = true;

    bool operator==(const AsyncUploadSettings&) const = default;
};

// Fills the current quality level's settings; false when there is no quality level.
typedef bool (*AsyncUploadQualitySource)(AsyncUploadSettings& out);

// What a callback sees of its request.
struct AsyncUploadInfo
{
    void* userData;
    void* data;
    uint32_t readSize;
    void* extra;
    uint32_t extraSize;
};

typedef JobFence (*AsyncUploadReadCallback)(bool success, AsyncUploadInfo* info);
typedef void (*AsyncUploadUploadCallback)(GfxDevice* device, AsyncUploadInfo* info);

struct AsyncUploadCallbacks
{
    AsyncUploadReadCallback readCallback = nullptr;
    AsyncUploadUploadCallback uploadCallback = nullptr;
    void* userData = nullptr;
};

// Pooled; the link header comes first so the record sits on the request pool's stack.
struct AsyncUploadRequest
{
    AtomicNode link;
    std::atomic<uint32_t> version { 0 };
    // Order of queueing: a headless update finishes the requests queued before it began.
    uint64_t sequence = 0;
    // The caller's path, copied when queued: callers need not keep their characters alive while
    // the request waits for a free read slot.
    core::string path;
    uint32_t offset = 0;
    uint32_t readSize = 0;
    void* data = nullptr;
    void* extra = nullptr;
    uint32_t extraSize = 0;
    uint32_t stagingBytesHeld = 0;
    JobFence fence;
    AsyncUploadReadCallback readCallback = nullptr;
    AsyncUploadUploadCallback uploadCallback = nullptr;
    void* userData = nullptr;
};

// The ring the reads land in. One writer (the updating thread) allocates, releases happen in
// request order on the same thread; positions are atomic so queries from other threads agree.
struct StagingRing
{
    uint8_t* data = nullptr;
    bool ownsData = true;
    MemLabelId dataLabel = kMemGfxDevice;
    uint32_t capacity = 0; // a power of two
    std::atomic<uint32_t> readPosition { 0 };
    std::atomic<uint32_t> writePosition { 0 };
    std::atomic<int32_t> wrapCount { 0 };
    std::atomic<uint32_t> wrapEnd { 0 };

    // The start of n free bytes, null when they do not fit now.
    uint8_t* Allocate(uint32_t n);
    void Release(uint32_t n);
};

// A callback run while a caller waits for an upload on the thread owning the real device.
typedef void (*AsyncUploadWaitCallback)();

// The clock the per-frame time slice is measured on, in nanoseconds.
typedef uint64_t (*AsyncUploadSliceClock)();

class Object;

class AsyncUploadManager
{
public:
    enum
    {
        kSlotCount = 32,
        kPoolInitialCount = 32,
        kWaitCallbackCapacity = 128,
        kSlotFree = 3
    };

    explicit AsyncUploadManager(MemLabelId label);
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread.
    AsyncUploadHandle QueueUpload(const char* path, uint32_t offset, uint32_t readSize, uint32_t extraSize, AsyncUploadCallbacks callbacks);
    bool IsUploadComplete(AsyncUploadHandle handle) const;
    // The upload still queued for an object just read (a texture streaming its data in), or the
    // null handle. Defined with the texture uploads.
    AsyncUploadHandle GetPendingUpload(Object& object) const;

    // The device's AsyncUploadTimeSlice and SyncAsyncUpload operations.
    // Windowed: uploads while the time slice lasts. Frames that wait for uploads: every request
    // queued before the call is read, post-processed and uploaded before it returns (a slice of
    // 0 ms still uploads nothing: only the reads in flight land), whatever the time; a wait that
    // sees no progress for the no-progress limit ends with a warning and the frame goes on
    // without that upload, which is not waited for again.
    void TimeSlicedUpdate(GfxDevice* device, int timeSliceMs, int bufferSizeMB);
    void SetFramesWaitForUploads(bool wait) { m_FramesWaitForUploads = wait; }
    bool GetFramesWaitForUploads() const { return m_FramesWaitForUploads; }
    // Null restores the machine's clock.
    void SetSliceClock(AsyncUploadSliceClock clock);
    // Returns once the upload completed, or with an error when nothing moved for the
    // no-progress limit (10 s; tests set less).
    void WaitForUpload(GfxDevice* device, int bufferSizeMB, AsyncUploadHandle handle);
    void SetNoProgressLimitNs(uint64_t limitNs) { m_NoProgressLimitNs = limitNs; }
    // The largest request that can ever be staged (reads, plus extra bytes); larger ones fail
    // at once with an error. Lowered when a staging buffer cannot be allocated.
    uint64_t GetStagingLimit() const { return m_StagingLimit; }

    // Before an archive file is closed: refuses (error) while a queued read still uses it.
    void CloseFile(const core::string& path);

    // Wait callbacks (the device worker registers one while it runs). False when full / absent.
    bool RegisterWaitCallback(AsyncUploadWaitCallback callback);
    bool UnregisterWaitCallback(AsyncUploadWaitCallback callback);

    // Quality-level settings.
    void SetQualitySource(AsyncUploadQualitySource source) { m_Source = source; }
    // Refreshes the settings from the current quality level; unchanged settings are left alone.
    // True when they changed.
    bool ApplyQualitySettings();
    const AsyncUploadSettings& GetSettings() const { return m_Settings; }
    // How often the settings changed (the device re-creates its ring buffer on a change).
    int GetChangeCount() const { return m_ChangeCount; }
    void ResetForTests();

    // State, for statistics and tests.
    uint32_t GetIssuedCount() const { return m_IssuedCount; }
    uint32_t GetCompletedCount() const { return m_CompletedCount; }
    int32_t GetQueuedCount() const { return m_QueuedCount.load(); }
    uint32_t GetStagingSize() const { return m_StagingSize; }
    uint32_t GetStagingNeeded() const { return m_StagingNeeded; }
    uint32_t GetPeakStagingSize() const { return m_PeakStagingSize; }
    const StagingRing* GetStagingRing() const { return m_Ring; }

private:
    struct Slot
    {
        AsyncReadCommand command;
        AsyncUploadRequest* request = nullptr;
    };

    AsyncUploadRequest* TakeRequest();
    void ReturnRequest(AsyncUploadRequest* request);
    AtomicNode* TakeNode();
    void ReturnNode(AtomicNode* node);
    void FinishRequest(AsyncUploadRequest* request);
    bool StartRead(AtomicNode* node, Slot* slot);
    void FailUnstartedRequest(AtomicNode* node);
    // Starts reads in queue order; a request whose sequence is `before` or later stays queued.
    void IssueReads(uint64_t before = UINT64_MAX);
    void ProcessReadResults();
    void SlicedUpdate(GfxDevice* device, int timeSliceMs, int bufferSizeMB);
    void CompleteUploadsForFrame(GfxDevice* device, int timeSliceMs, int bufferSizeMB);
    // Uploads what the upload queue holds, while the slice lasts (no slice: all of it).
    void UploadReady(GfxDevice* device, uint64_t budgetNs, uint64_t start, bool sliced);
    void ResizeStagingRing(int bufferSizeMB);
    void FreeRing();
    void ClearSlot(Slot& slot);
    static AsyncUploadInfo MakeInfo(const AsyncUploadRequest& request);

    MemLabelId m_Label;
    uint32_t m_IssuedCount = 0;
    uint32_t m_CompletedCount = 0;
    std::atomic<int32_t> m_QueuedCount { 0 };
    uint32_t m_StagingSize = 0;
    uint32_t m_StagingNeeded = 0;
    int32_t m_ReadIndex = 0;
    int32_t m_WriteIndex = 0;
    uint32_t m_PeakStagingSize = 0;
    uint64_t m_StagingLimit = 0x80000000u;
    uint64_t m_NoProgressLimitNs = 10ull * 1000000000ull;
    std::atomic<uint64_t> m_NextSequence { 0 };
    bool m_FramesWaitForUploads = false;
    AsyncUploadSliceClock m_SliceClock = nullptr;
    // The upload a frame gave up waiting for: later frames do not wait for it again.
    AsyncUploadRequest* m_GivenUpRequest = nullptr;
    uint32_t m_GivenUpVersion = 0;
    AtomicQueue* m_PendingQueue = nullptr;
    AtomicQueue* m_UploadQueue = nullptr;
    AtomicNode* m_DeferredNode = nullptr;
    Mutex m_Mutex;
    Slot m_Slots[kSlotCount];
    StagingRing* m_Ring = nullptr;
    AsyncUploadWaitCallback m_WaitCallbacks[kWaitCallbackCapacity] = {};
    int m_WaitCallbackCount = 0;
    AtomicStack* m_RequestPool = nullptr;
    AtomicStack* m_NodePool = nullptr;

    AsyncUploadQualitySource m_Source = nullptr;
    AsyncUploadSettings m_Settings;
    int m_ChangeCount = 0;
};

// The global manager, made by a static-init node at engine start (and on first use before that,
// so code running ahead of start-up never sees null).
AsyncUploadManager& GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();

// The player loop's per-frame step: the current quality level's time slice and buffer size go to
// the device's AsyncUploadTimeSlice.
void UploadAsyncResources();
