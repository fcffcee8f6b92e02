#pragma once

// Queued cloud events, grouped into session containers that are archived as session folders
// under the handler's "ArchivedEvents" folder until the dispatcher has delivered them.

#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Containers/CoreString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ZolvaEngine
{
namespace CloudWebService
{
    class SessionEventManager;
    class SessionContainer;

    // Records come from a pool (Create) and go back to it with their last reference, keeping the
    // storage of their text: once the pool holds records, queuing an event line takes no heap
    // block. The pool keeps at most kCloudEventRecordPoolMax records whose texts are at most
    // kCloudEventRecordPooledTextMax bytes; others are freed.
    enum : uint32_t
    {
        kCloudEventRecordPoolMax = 16384,
        kCloudEventRecordPooledTextMax = 1024,
    };

    class CloudEventRecord
    {
    public:
        CloudEventRecord() = default;
        CloudEventRecord(const char* text, uint32_t flags, uint32_t mode = 0, const char* url = nullptr);

        // An empty record (one reference), from the pool when it has one.
        static CloudEventRecord* Create();
        static CloudEventRecord* Create(const char* text, uint32_t flags, uint32_t mode = 0, const char* url = nullptr);
        // Records waiting in the pool.
        static size_t GetPooledCount();

        void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        // With the last reference the record goes back to the pool, or is freed.
        void Release();
        uint32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

        core::string text;
        core::string url;
        uint32_t flags = 0;
        SessionEventManager* manager = nullptr;
        uint32_t mode = 0;

    private:
        ~CloudEventRecord() = default;
        std::atomic<uint32_t> m_RefCount{1};
    };

    class IDataProducerListener
    {
    public:
        virtual void OnContainerArchived(SessionContainer* container) = 0;
        virtual void OnContainerReady(SessionContainer* container) = 0;
        virtual ~IDataProducerListener() = default;
    };

    // Reading limits for archived files: a longer "e" line or "s"/"g" text is dropped, and no
    // session loads more events than this.
    enum : uint32_t
    {
        kArchivedLineMaxBytes = 1u << 20,
        kArchivedHeaderMaxBytes = 1u << 20,
        kArchivedSessionMaxEvents = 100000,
    };

    class SessionContainer
    {
    public:
        SessionContainer() = default;
        ~SessionContainer();
        SessionContainer(const SessionContainer&) = delete;
        SessionContainer& operator=(const SessionContainer&) = delete;

        void Reset();
        void AddEvent(CloudEventRecord* record);
        void RemoveFirstEvents(size_t n);
        bool Write();
        bool WriteEvents();
        bool LoadSession(const char* folderName, char* buffer, size_t bufferSize);
        bool DeleteSession(const char* folderName);
        bool MarkDelivered();
        bool HasDeliveredMarker(const char* folderName) const;

        // "%llu.%08x" of the session id and the header's hash.
        static core::string MakeFolderName(uint64_t sessionId, const core::string& header);
        void AssignSessionId();
        core::string GetFolderPath(const char* folderName) const;
        // The diagnostics of the last DeleteSession, as the delete-failure report takes them.
        DeleteFailureDiagnostics GetDeleteDiagnostics() const;

        core::string root;
        core::string folderName;
        SessionEventManager* manager = nullptr;
        core::string groupMarker;
        core::string sessionHeader;
        std::vector<CloudEventRecord*> events;
        bool inUse = false;
        bool changed = false;
        bool headerChanged = false;
        bool heldByDispatcher = false;
        std::atomic<bool> timerArmed{false};
        std::atomic<bool> flushRequested{false};
        uint64_t sessionId = 0;
        uint16_t index = 0;
        uint32_t creationTime = 0;
        uint16_t sequenceNumber = 0;
        bool eventsDeleted = false;
        bool eventsLocked = false;
        bool sessionDeleted = false;
        bool sessionLocked = false;

    private:
        bool WriteEventFile();
    };

    class SessionEventManager
    {
    public:
        enum State : uint32_t
        {
            kStateStopped = 0,
            kStateRunning = 1,
            kStatePaused = 2,
            kStateReady = 3,
        };
        enum : uint32_t { kContainerCount = 4, kNoContainer = 4 };

        SessionEventManager() = default;
        ~SessionEventManager();

        bool Initialize(const char* archiveFolder, ICloudJobScheduler* scheduler);
        bool StartSession(const char* header, uint32_t maxEventsPerContainer, uint32_t maxContainerAge);
        bool PauseSession(bool flush);
        bool EndSession();
        bool Shutdown();
        bool QueueEvent(CloudEventRecord* record);
        bool RequestFlush();
        void Update();

        void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
        uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
        SessionContainer& GetContainer(uint32_t i) { return m_Containers[i]; }
        SessionContainer* GetCurrentContainer();
        uint32_t GetPendingEventJobs() const { return m_PendingEventJobs.load(std::memory_order_acquire); }
        bool IsTimerArmed() const { return m_TimerArmed.load(std::memory_order_acquire) != 0; }

    private:
        static void AddEventJob(void* data);
        static void FlushCurrentContainer(void* data);
        static void FlushTimedContainer(void* data);

        void AddEvent(CloudEventRecord* record);
        SessionContainer* AcquireContainer();
        void FlushContainer(SessionContainer* container);
        void CompleteContainer(SessionContainer* container);
        bool IsSessionActive() const
        {
            const uint32_t s = GetState();
            return s == kStateRunning || s == kStatePaused;
        }

        std::atomic<uint32_t> m_State{kStateStopped};
        // Set by StartSession on the main thread, read by the worker's event jobs.
        std::atomic<uint32_t> m_MaxEventsPerContainer{0};
        std::atomic<uint32_t> m_MaxContainerAge{0};
        core::string m_SessionHeader;
        std::mutex m_HeaderMutex;
        // Serializes completions between the worker's jobs and EndSession on the main thread.
        std::recursive_mutex m_CompleteMutex;
        ICloudJobScheduler* m_Scheduler = nullptr;
        IDataProducerListener* m_Listener = nullptr;
        SessionContainer m_Containers[kContainerCount];
        std::atomic<uint32_t> m_CurrentIndex{kNoContainer};
        std::atomic<uint32_t> m_PendingEventJobs{0};
        std::atomic<uint32_t> m_TimerArmed{0};
        std::atomic<uint64_t> m_ArmedKey{0};
        uint64_t m_LastSeenKey = 0;
        uint32_t m_TimerStart = 0;
    };
}
}
