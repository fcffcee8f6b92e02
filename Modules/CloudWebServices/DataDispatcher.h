#pragma once

// Takes finished session containers (from memory or from the archive folder), posts their events
// through the handler's REST client and deletes the archived copies once the server has them.

#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/RestClient.h"
#include "Modules/CloudWebServices/SessionEventManager.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZolvaEngine
{
namespace CloudWebService
{
    struct DispatchConfig
    {
        uint32_t defaultMode = 1;
        uint32_t maxEventsPerRequest = 1;
        uint32_t archiveExpirySeconds = 2592000;
        uint32_t maxContinuousRequests = 20;
        uint32_t continuousPauseSeconds = 60;
        // A server that stalls longer than this fails the request, which is then retried.
        uint32_t requestTimeoutSeconds = 60;
        core::string headerKey = "header";
        core::string commonKey = "common";
        core::string eventsKey = "events";
        core::string mode1Url;
        core::string mode2Url;
        std::vector<uint32_t> retryDelays;

        bool operator==(const DispatchConfig&) const = default;
    };

    // Request headers every post carries besides the dispatcher's own.
    typedef std::vector<std::pair<core::string, core::string>> DispatchHeaderList;

    // Mode 3 events carry their own URL: only https is posted to (plain http only to the loopback
    // host), so an archived marker cannot send data anywhere in clear text.
    bool IsAllowedModeThreeUrl(const core::string& url);
    // The 32 lower-case hex digits of the body's 128-bit hash (both seeds 0), zero-terminated;
    // held in place, as it is made for every post.
    struct DataBlockId
    {
        enum { kLength = 32 };
        char text[kLength + 1];
    };
    DataBlockId MakeDataBlockId(const void* body, size_t length);

    class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
    {
    public:
        enum State : uint32_t { kStateStopped = 0, kStateRunning = 1, kStateRunningToo = 2, kStateReady = 3 };

        explicit DataDispatcher(IRestClient* client);
        ~DataDispatcher() override;

        void OnContainerArchived(SessionContainer* container) override;
        void OnContainerReady(SessionContainer* container) override;
        void OnRestDownloaderDone(RestDownloader* downloader) override;

        bool Initialize(const char* archivePath, char* buffer, size_t bufferSize, ICloudJobScheduler* scheduler);
        // Takes a copy of the settings and headers. Jobs that begin after it use them (a running
        // dispatcher's next post); a job already running keeps the copy it began with.
        void Configure(const DispatchConfig& config, const DispatchHeaderList& headers = DispatchHeaderList());
        // True without effect while running; otherwise a non-null config is configured first (the
        // headers stay as they were).
        bool Start(const DispatchConfig* config = nullptr);
        bool Stop();
        bool Shutdown();
        void Kick();
        void ResetRetryDelay();
        // A post waiting to be retried is retried at once (false: none waits).
        bool RetryNow();
        void Update();

        uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
        bool IsRunning() const
        {
            const uint32_t s = GetState();
            return s == kStateRunning || s == kStateRunningToo;
        }
        bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
        // A container is being posted, or a dispatch job is scheduled that may post one: running
        // and not waiting to retry a failed post.
        bool IsSending() const { return IsRunning() && (!IsIdle() || m_ScheduledJobs.load(std::memory_order_acquire) > 0) && GetRetryWait() == 0; }
        uint32_t GetRetryWait() const { return m_RetryWait.load(std::memory_order_acquire); }
        uint32_t GetContinuousRequests() const { return m_ContinuousRequests.load(std::memory_order_acquire); }
        const core::string& GetBody() const { return m_Body; }
        const core::string& GetLiveFolderName() const { return m_LiveFolderName; }
        const std::set<std::string>& GetFailedDeletions() const { return m_FailedDeletions; }
        // Builds the body of the first count events in the container's mode; the URL, or empty.
        core::string BuildBody(SessionContainer& container, size_t count, core::string& body, uint64_t& valid, uint64_t& skipped) const;
        // The settings the next job takes.
        DispatchConfig GetConfig() const { return LoadSettings()->config; }

    private:
        struct Settings
        {
            DispatchConfig config;
            DispatchHeaderList headers;
        };

        std::shared_ptr<const Settings> LoadSettings() const;
        // On the worker, as a job begins: the settings every step of that job reads.
        void BeginJob() { m_Job = LoadSettings(); }
        const DispatchConfig& JobConfig() const { return m_Job->config; }
        void ScheduleDispatchJob(void (*job)(void*));
        template<void (DataDispatcher::*Step)()>
        static void DispatchJob(void* self);

        static uint32_t ModeOf(const DispatchConfig& config, const SessionContainer& container);
        uint32_t ModeOf(const SessionContainer& container) const { return ModeOf(JobConfig(), container); }
        static core::string BuildBodyWith(const DispatchConfig& config, SessionContainer& container, size_t count, core::string& body,
                                          uint64_t& valid, uint64_t& skipped);
        bool IsExpired(uint32_t creationTime) const;
        void ProcessQueue();
        SessionContainer* FindNextArchivedSession();
        bool TakeContainer(SessionContainer* container);
        size_t SendNextChunk(SessionContainer* container);
        void PrepareHeaders();
        void Send();
        void OnRetryTimer();
        void OnSendFinished();
        void OnSendAbandoned();
        bool FinishContainer(SessionContainer* container);
        void ReportDeleteFailure(SessionContainer* container);
        void ReleaseContainer(SessionContainer* container);
        void DeleteArchived(SessionContainer& container, const char* folderName);

        std::atomic<uint32_t> m_State{kStateStopped};
        // Replaced whole by Configure; the worker, the web request's threads and the main thread
        // each take their own reference, so none reads a configuration while it is written.
        mutable std::mutex m_SettingsLock;
        std::shared_ptr<const Settings> m_Settings;
        // The worker's copy for the job it runs.
        std::shared_ptr<const Settings> m_Job;
        core::string m_ArchivePath;
        // Read by the web request's threads when a post ends; cleared by Shutdown.
        std::atomic<ICloudJobScheduler*> m_Scheduler{nullptr};
        core::string m_LiveFolderName;
        std::atomic<bool> m_Idle{true};
        std::atomic<int> m_ScheduledJobs{0};
        char* m_Buffer = nullptr;
        size_t m_BufferSize = 0;
        uint64_t m_EventsInRequest = 0;
        uint64_t m_SkippedInRequest = 0;
        uint64_t m_AttemptCounter = 0;
        std::atomic<uint64_t> m_RetryIndex{0};
        std::atomic<uint32_t> m_RetryStart{0};
        std::atomic<uint32_t> m_RetryWait{0};
        std::atomic<uint32_t> m_ContinuousRequests{0};
        uint32_t m_ExpiredSessionsDropped = 0;
        IRestClient* m_Client;
        RestDownloader m_Downloader;
        core::string m_Body;
        SessionContainer* m_CurrentContainer = nullptr;
        SessionContainer m_OwnContainer;
        std::set<std::string> m_FailedDeletions;
    };
}
}
