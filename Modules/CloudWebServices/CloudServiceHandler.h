#pragma once

// Everything one cloud service needs: its folders under the persistent data folder, a worker,
// the session event manager, the dispatcher with its REST client, file downloads and file access.

#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/DataDispatcher.h"
#include "Modules/CloudWebServices/RestClient.h"
#include "Modules/CloudWebServices/SessionEventManager.h"

#include <atomic>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace ZolvaEngine
{
namespace CloudWebService
{
    enum CloudServiceType : int32_t
    {
        kCloudServiceUnknownType = 0,
        kCloudServiceAnalytics = 1,
        kCloudServiceEditor = 2,
    };
    // "UnknownType", "Analytics", "Editor"; null for other values.
    const char* GetCloudServiceName(int32_t type);

    class ICloudServiceHandlerListener
    {
    public:
        virtual void OnDownloadDone(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) = 0;
        virtual void OnFileRead(const core::string& fileName, const core::string& contents, bool success) = 0;
        virtual ~ICloudServiceHandlerListener() = default;
    };

    typedef DispatchHeaderList CloudHeaderList;
    typedef WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> CloudFileDownloader;

    class CloudServiceHandlers;

    enum : uint32_t
    {
        kCloudInitDeleteArchive = 0x1,
        kCloudInitDeleteServiceFolder = 0x2,
    };

    // A project id names a folder that Initialize may delete recursively: it must be one plain
    // path component.
    bool IsValidCloudProjectId(const char* projectId);
    // The folder the service folders are made in; empty: the application's persistent data folder.
    void SetCloudServiceBaseFolder(const char* folder);

    class CloudServiceHandler
    {
    public:
        CloudServiceHandler(CloudServiceHandlers* owner, int32_t type);
        ~CloudServiceHandler();
        CloudServiceHandler(const CloudServiceHandler&) = delete;
        CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

        void AddRef() { m_RefCount.fetch_add(1); }
        void Release();

        bool Initialize(const char* projectId, uint32_t flags);
        bool Shutdown();
        void SetListener(ICloudServiceHandlerListener* listener) { m_Listener.store(listener); }
        bool Configure(const DispatchConfig& config, const CloudHeaderList& headers);
        bool StartSession(const char* header, uint32_t maxEventsPerContainer, uint32_t maxContainerAge);
        bool PauseSession(bool flush);
        bool EndSession();
        bool QueueEvent(CloudEventRecord* record);
        bool StopDispatcher();
        void ResetRetryDelay();
        bool Flush();
        // Flush, then wait (at most limitMs) until the worker has filed what was queued and the
        // dispatcher has posted it: the last delivery before a quit. False when the limit ran out
        // first; what was not delivered stays archived for the next run.
        bool DeliverQueued(uint32_t limitMs);
        bool DownloadFile(const char* fileName, const char* url, const CloudHeaderList& headers, const core::string& body);
        bool WriteFile(const char* name, const void* data, size_t length);
        bool ReadFile(const char* name, core::string& out);
        bool ReadFileAsync(const char* name);
        // True: the handler leaves the update list.
        bool Update();

        int32_t GetType() const { return m_Type; }
        bool IsInitialized() const { return m_Initialized.load(); }
        const core::string& GetServiceFolder() const { return m_ServiceFolder; }
        const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
        size_t GetDownloadCount() const { return m_Downloads.size(); }
        SessionEventManager& GetSessionEventManager() { return m_SessionEvents; }
        DataDispatcher& GetDispatcher() { return m_Dispatcher; }

    private:
        static void ReadFileJob(void* data);
        // True once every job scheduled before it has run; false at the deadline.
        template<class TDeadline>
        bool WaitForWorker(const TDeadline& deadline);
        static void StartDownload(CloudFileDownloader* downloader);

        CloudServiceHandlers* m_Owner;
        int32_t m_Type;
        core::string m_ProjectId;
        core::string m_ServiceName;
        core::string m_ServiceFolder;
        core::string m_ArchiveFolder;
        DispatchConfig m_Config;
        CloudHeaderList m_ConfiguredHeaders;
        CloudJobScheduler m_Scheduler;
        SessionEventManager m_SessionEvents;
        WebRequestRestClient m_Client;
        DataDispatcher m_Dispatcher;
        std::vector<char> m_ReadBuffer;
        std::atomic<bool> m_Initialized{false};
        std::atomic<uint32_t> m_RefCount{1};
        std::deque<CloudFileDownloader*> m_Downloads;
        std::atomic<ICloudServiceHandlerListener*> m_Listener{nullptr};
    };

    // The handlers of the cloud web services manager, one per service type, and the per-frame list.
    class CloudServiceHandlers
    {
    public:
        CloudServiceHandlers() = default;
        ~CloudServiceHandlers();

        CloudServiceHandler* GetOrCreateServiceHandler(int32_t type);
        void Update();

        void AddActive(CloudServiceHandler* handler);
        void RemoveActive(CloudServiceHandler* handler);
        void Forget(CloudServiceHandler* handler);
        size_t GetActiveCount() const { return m_Active.size(); }

    private:
        std::map<int32_t, CloudServiceHandler*> m_Handlers;
        std::vector<CloudServiceHandler*> m_Active;
    };

    // The handlers of the engine's cloud web services manager (CloudWebServicesManager.h); while no
    // manager is loaded, a set of the module's own.
    CloudServiceHandlers& GetCloudWebServicesManager();
}
}
