/*
 * Ties together, for one cloud service, a job scheduler, the session events, the dispatcher that
 * posts them and a queue of file downloads. Initialize builds the folders, starts the worker and
 * connects the parts; Shutdown takes them apart in an order that lets queued jobs finish while
 * what they use still exists. File work and posting go through the one worker thread, while Update
 * drives downloads and timers from the caller's thread. CloudServiceHandlers keeps one handler for
 * each service type and updates those that are active.
 */
#include "Modules/CloudWebServices/CloudServiceHandler.h"

#include "Modules/CloudWebServices/CloudWebServicesManager.h"

#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace ZolvaEngine
{
namespace CloudWebService
{
    namespace
    {
        const size_t kCloudReadBufferSize = 2048;

        std::mutex g_CloudBaseFolderLock;
        core::string g_CloudBaseFolder;

        core::string CloudServiceBaseFolder()
        {
            {
                // The folder is returned as a copy made under the lock, since
                // SetCloudServiceBaseFolder may replace it from another thread. With no folder
                // set, the persistent folder is tried and then the cache folder; the result can
                // still be empty, which Initialize refuses.
                std::lock_guard<std::mutex> lock(g_CloudBaseFolderLock);
                if (!g_CloudBaseFolder.empty())
                    return g_CloudBaseFolder;
            }
            core::string base = GetPersistentDataFolder();
            if (base.empty())
                base = GetTemporaryCacheFolder();
            return base;
        }

        bool CreateCloudFolderWithParents(const core::string& path)
        {
            // Each slash ends one parent to create. For "/a/b" the steps are "/a" at i = 2 and
            // "/a/b" at i = 4; starting at 1 passes over the leading slash, which would give an
            // empty path. A failure stops the walk and leaves the parents already made.
            for (size_t i = 1; i <= path.size(); ++i)
            {
                if (i != path.size() && path[i] != '/')
                    continue;
                FileEntryData part(core::string(path.c_str(), i).c_str());
                if (!part.DirectoryExists() && !part.CreateDirectory())
                    return false;
            }
            return true;
        }

        // Shared with the waiter, which may give up before the worker reaches the job.
        typedef std::shared_ptr<std::atomic<bool>> CloudWorkerMark;

        void CloudWorkerMarkJob(void* data)
        {
            // The job owns this heap copy of the shared pointer and deletes it after setting the
            // flag. The flag itself lives until the waiter has also let go.
            CloudWorkerMark* mark = static_cast<CloudWorkerMark*>(data);
            (*mark)->store(true, std::memory_order_release);
            delete mark;
        }

        struct CloudReadFileJobData
        {
            // A plain pointer, so the handler must outlive the job. Shutdown ensures this by
            // running the queue to its end before the handler is deleted.
            CloudServiceHandler* handler;
            core::string name;
        };
    }

    const char* GetCloudServiceName(int32_t type)
    {
        switch (type)
        {
            case kCloudServiceUnknownType: return "UnknownType";
            case kCloudServiceAnalytics: return "Analytics";
            case kCloudServiceEditor: return "Editor";
            default: return nullptr;
        }
    }

    // Also applied to file names, because both are joined into a path and must stay a single
    // component. "a.b" passes, while ".", "a..b" and "a/b" are refused.
    bool IsValidCloudProjectId(const char* projectId)
    {
        if (projectId == nullptr || projectId[0] == 0)
            return false;
        if (std::strcmp(projectId, ".") == 0 || std::strstr(projectId, "..") != nullptr)
            return false;
        return std::strpbrk(projectId, "/\\") == nullptr;
    }

    void SetCloudServiceBaseFolder(const char* folder)
    {
        // Read during Initialize, so a handler already initialized keeps its folder.
        std::lock_guard<std::mutex> lock(g_CloudBaseFolderLock);
        g_CloudBaseFolder = folder != nullptr ? folder : "";
    }

    CloudServiceHandler::CloudServiceHandler(CloudServiceHandlers* owner, int32_t type)
        : m_Owner(owner), m_Type(type), m_ServiceName(GetCloudServiceName(type) != nullptr ? GetCloudServiceName(type) : ""), m_Dispatcher(&m_Client)
    {
    }

    CloudServiceHandler::~CloudServiceHandler() { Shutdown(); }

    void CloudServiceHandler::Release()
    {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference.
        if (m_RefCount.fetch_sub(1) != 1)
            return;
        Shutdown();
        // The owner must drop its pointers before the delete, or its next Update would reach a
        // deleted handler. The destructor's own Shutdown then finds nothing left to do.
        if (m_Owner != nullptr)
            m_Owner->Forget(this);
        delete this;
    }

    bool CloudServiceHandler::Initialize(const char* projectId, uint32_t flags)
    {
        // A second call fails until Shutdown has run, so the worker and folders are not set up
        // twice.
        if (IsInitialized() || !IsValidCloudProjectId(projectId))
            return false;
        m_ProjectId = projectId;
        const core::string base = CloudServiceBaseFolder();
        if (base.empty())
            return false;
        m_ServiceFolder = base;
        m_ServiceFolder += "/Zolva/";
        m_ServiceFolder += m_ProjectId;
        m_ServiceFolder += "/";
        m_ServiceFolder += m_ServiceName;
        // Both deletions come before the folder check below, so an archive folder that they
        // removed is created again.
        if ((flags & kCloudInitDeleteServiceFolder) != 0)
            FileEntryData(m_ServiceFolder.c_str()).Delete(true);
        m_ArchiveFolder = m_ServiceFolder + "/ArchivedEvents";
        if ((flags & kCloudInitDeleteArchive) != 0)
            FileEntryData(m_ArchiveFolder.c_str()).Delete(true);
        if (!FileEntryData(m_ArchiveFolder.c_str()).DirectoryExists() && !CreateCloudFolderWithParents(m_ArchiveFolder))
            return false;
        m_Scheduler.Start();
        // Sized before its address goes to the dispatcher, since a later resize could move it.
        // Shutdown frees it after the worker has been joined.
        m_ReadBuffer.assign(kCloudReadBufferSize, 0);
        m_SessionEvents.Initialize(m_ArchiveFolder.c_str(), &m_Scheduler);
        m_Dispatcher.Initialize(m_ArchiveFolder.c_str(), m_ReadBuffer.data(), m_ReadBuffer.size(), &m_Scheduler);
        // Connected once the dispatcher is initialized, so it is ready for whatever the session
        // events pass on.
        m_SessionEvents.SetListener(&m_Dispatcher);
        if (m_Owner != nullptr)
            m_Owner->AddActive(this);
        // Set last, because other calls test this flag and must not get through to parts that are
        // half set up.
        m_Initialized.store(true);
        return true;
    }

    bool CloudServiceHandler::Shutdown()
    {
        if (!IsInitialized())
            return false;
        // Cleared first, so new calls are refused. A read job that Stop still runs also sees it
        // and leaves the listener alone.
        m_Initialized.store(false);
        if (m_Owner != nullptr)
            m_Owner->RemoveActive(this);
        m_SessionEvents.Shutdown();
        m_Dispatcher.Shutdown();
        // Runs what is still queued and joins the thread. The steps after it can drop the client's
        // work and the buffer without a job using them.
        m_Scheduler.Stop();
        m_Client.Abort();
        for (CloudFileDownloader* downloader : m_Downloads)
        {
            downloader->GetClient().Abort();
            delete downloader;
        }
        m_Downloads.clear();
        m_ReadBuffer.clear();
        m_ReadBuffer.shrink_to_fit();
        return true;
    }

    bool CloudServiceHandler::Configure(const DispatchConfig& config, const CloudHeaderList& headers)
    {
        if (!IsInitialized())
            return false;
        // The same settings applied again (every return to the running state) make no new copy.
        if (m_Dispatcher.IsRunning() && config == m_Config && headers == m_ConfiguredHeaders)
            return true;
        m_Config = config;
        m_ConfiguredHeaders = headers;
        // The dispatcher's worker takes the new settings as its next job begins; the client's
        // headers are set by that worker alone.
        m_Dispatcher.Configure(config, headers);
        return m_Dispatcher.Start();
    }

    bool CloudServiceHandler::StartSession(const char* header, uint32_t maxEvents, uint32_t maxAge)
    {
        return m_SessionEvents.StartSession(header, maxEvents, maxAge);
    }
    bool CloudServiceHandler::PauseSession(bool flush) { return m_SessionEvents.PauseSession(flush); }
    bool CloudServiceHandler::EndSession() { return m_SessionEvents.EndSession(); }
    bool CloudServiceHandler::QueueEvent(CloudEventRecord* record) { return m_SessionEvents.QueueEvent(record); }
    bool CloudServiceHandler::StopDispatcher() { return m_Dispatcher.Stop(); }
    void CloudServiceHandler::ResetRetryDelay() { m_Dispatcher.ResetRetryDelay(); }

    bool CloudServiceHandler::Flush()
    {
        if (!IsInitialized())
            return false;
        // True means that the requests were made, not that events have been delivered;
        // DeliverQueued does the waiting.
        m_Dispatcher.Kick();
        m_SessionEvents.RequestFlush();
        return true;
    }

    template<class TDeadline>
    bool CloudServiceHandler::WaitForWorker(const TDeadline& deadline)
    {
        // Relies on the scheduler running jobs in order on one thread: once the mark is set, every
        // job queued before it has finished. Calling this from a job would block the worker that
        // has to set the mark, until the deadline passes.
        CloudWorkerMark mark = std::make_shared<std::atomic<bool>>(false);
        if (!m_Scheduler.ScheduleJob(&CloudWorkerMarkJob, new CloudWorkerMark(mark)))
            return false;
        // This acquire pairs with the release in CloudWorkerMarkJob, so what earlier jobs wrote is
        // visible here once the flag reads true.
        while (!mark->load(std::memory_order_acquire))
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool CloudServiceHandler::DeliverQueued(uint32_t limitMs)
    {
        if (!Flush())
            return false;
        // One fixed end time serves all the waits below. With a limit of 500 ms, a first wait of
        // 300 ms leaves 200 ms for the rest, retries included.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        const int kDeliverQueuedRetries = 2;
        int retries = 0;
        for (;;)
        {
            // The worker files the queued events and hands the finished container over; a post
            // that ends takes the next archived session in the same job, so an idle dispatcher
            // seen after the worker's queue has drained is really done.
            if (!WaitForWorker(deadline))
                return false;
            // A post that failed is not left to its retry delay: the process may end first.
            if (retries < kDeliverQueuedRetries && m_Dispatcher.RetryNow())
            {
                ++retries;
                continue;
            }
            if (!m_Dispatcher.IsSending())
                return true;
            // When sending ends the outer loop runs again instead of returning, since the end of
            // one post may have queued the next.
            while (m_Dispatcher.IsSending())
            {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    void CloudServiceHandler::StartDownload(CloudFileDownloader* downloader) { downloader->Start(); }

    // True means that the download was queued. Its result reaches the listener later, through
    // Update.
    bool CloudServiceHandler::DownloadFile(const char* fileName, const char* url, const CloudHeaderList& headers, const core::string& body)
    {
        if (!IsInitialized() || !IsValidCloudProjectId(fileName))
            return false;
        CloudFileDownloader* downloader = new CloudFileDownloader();
        downloader->GetClient().SetUrl(url);
        const core::string path = m_ServiceFolder + "/" + fileName;
        if (!downloader->Open(path.c_str()))
        {
            // The downloader is not in m_Downloads yet, so it has to be freed here.
            delete downloader;
            return false;
        }
        downloader->SetFileName(fileName);
        for (const auto& header : headers)
            downloader->GetClient().SetRequestHeader(header.first.c_str(), header.second.c_str());
        downloader->SetRequestBody(body);
        m_Downloads.push_back(downloader);
        // Downloads run one at a time: the front one is active, and Update starts the next when it
        // is done.
        if (m_Downloads.size() == 1)
            StartDownload(downloader);
        return true;
    }

    bool CloudServiceHandler::WriteFile(const char* name, const void* data, size_t length)
    {
        if (!IsInitialized() || !IsValidCloudProjectId(name))
            return false;
        RestFileDownloader writer;
        const core::string path = m_ServiceFolder + "/" + name;
        if (!writer.Open(path.c_str()))
            return false;
        // ReceiveData takes a 32-bit count, so a longer block is cut to 0xFFFFFFFF and the
        // comparison at the end reports false. A length of 0 skips the write but still completes
        // the file and returns true.
        const uint32_t length32 = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(length);
        const uint32_t written = length32 != 0 ? writer.ReceiveData(data, length32) : 0;
        writer.OnComplete();
        return written == length;
    }

    bool CloudServiceHandler::ReadFile(const char* name, core::string& out)
    {
        if (!IsInitialized() || !IsValidCloudProjectId(name))
            return false;
        FileEntryData entry((m_ServiceFolder + "/" + name).c_str());
        const int64_t size = entry.Size();
        // An empty file is reported as a failure, just like one whose size cannot be had.
        if (size <= 0)
            return false;
        FileAccessor file;
        if (!file.Open(entry, kFilePermissionRead))
            return false;
        core::string text;
        text.resize(size_t(size));
        uint64_t read = 0;
        // A short read counts as failure. The caller's string is changed only when the whole file
        // was read.
        const bool ok = file.Read(uint64_t(size), &text[0], &read) && read == uint64_t(size);
        file.Close();
        if (ok)
            out = text;
        return ok;
    }

    // Runs on the worker thread, so OnFileRead is called there and not on the thread that asked. A
    // failed read is reported too, with empty contents and ok false.
    void CloudServiceHandler::ReadFileJob(void* data)
    {
        CloudReadFileJobData* job = static_cast<CloudReadFileJobData*>(data);
        core::string contents;
        const bool ok = job->handler->ReadFile(job->name.c_str(), contents);
        // Loaded once, so the null test and the call use the same pointer even if the listener is
        // changed meanwhile.
        ICloudServiceHandlerListener* listener = job->handler->m_Listener.load();
        if (job->handler->IsInitialized() && listener != nullptr)
            listener->OnFileRead(job->name, contents, ok);
        delete job;
    }

    bool CloudServiceHandler::ReadFileAsync(const char* name)
    {
        if (!IsInitialized() || name == nullptr)
            return false;
        // The name is copied because the caller's string may be gone when the job runs. A name
        // that ReadFile refuses is still queued, and reaches the listener as a failed read.
        return m_Scheduler.ScheduleJob(&CloudServiceHandler::ReadFileJob, new CloudReadFileJobData{this, core::string(name)});
    }

    // True tells CloudServiceHandlers to take this handler off the active list. Editor handlers
    // therefore leave it at their first update.
    bool CloudServiceHandler::Update()
    {
        if (!IsInitialized() || m_Type == kCloudServiceEditor)
            return true;
        if (!m_Downloads.empty())
        {
            CloudFileDownloader* first = m_Downloads.front();
            if (first->GetClient().NeedsPolling())
                first->GetClient().Poll();
            if (first->IsDone())
            {
                // Has to run before the listener call, which passes on the tag and whether the
                // file changed.
                first->CheckEntityTag();
                if (ICloudServiceHandlerListener* listener = m_Listener.load())
                    listener->OnDownloadDone(first->GetFileName(), first->GetEntityTag(), first->IsChanged(), first->GetClient().GetResponseCode());
                // Removed after the listener call. If the listener queues another file, the list
                // then holds two, so DownloadFile does not start it and the lines below do.
                m_Downloads.pop_front();
                delete first;
                if (!m_Downloads.empty())
                    StartDownload(m_Downloads.front());
            }
        }
        m_SessionEvents.Update();
        m_Dispatcher.Update();
        return false;
    }

    // ---- the manager's handlers ----

    CloudServiceHandlers::~CloudServiceHandlers()
    {
        // Handlers are gathered first because Release can call Forget, which erases from
        // m_Handlers and would upset a loop over it. The search keeps a handler from being
        // released twice.
        std::vector<CloudServiceHandler*> handlers;
        for (auto& entry : m_Handlers)
            if (std::find(handlers.begin(), handlers.end(), entry.second) == handlers.end())
                handlers.push_back(entry.second);
        for (CloudServiceHandler* handler : handlers)
            handler->Release();
        m_Handlers.clear();
        m_Active.clear();
    }

    CloudServiceHandler* CloudServiceHandlers::GetOrCreateServiceHandler(int32_t type)
    {
        auto found = m_Handlers.find(type);
        if (found != m_Handlers.end())
            return found->second;
        // Other types, kCloudServiceUnknownType included, get null and no map entry.
        if (type != kCloudServiceAnalytics && type != kCloudServiceEditor)
            return nullptr;
        CloudServiceHandler* handler = new CloudServiceHandler(this, type);
        m_Handlers[type] = handler;
        return handler;
    }

    void CloudServiceHandlers::Update()
    {
        // The index stays put after a removal, since the next handler moves into that place. With
        // A and B active and A removed, B is now at 0 and still gets its turn.
        for (size_t i = 0; i < m_Active.size();)
        {
            CloudServiceHandler* handler = m_Active[i];
            if (handler->Update())
                RemoveActive(handler);
            else
                ++i;
        }
    }

    void CloudServiceHandlers::AddActive(CloudServiceHandler* handler)
    {
        // A handler listed twice would be updated twice in one pass.
        if (std::find(m_Active.begin(), m_Active.end(), handler) == m_Active.end())
            m_Active.push_back(handler);
    }

    void CloudServiceHandlers::RemoveActive(CloudServiceHandler* handler)
    {
        m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), handler), m_Active.end());
    }

    void CloudServiceHandlers::Forget(CloudServiceHandler* handler)
    {
        RemoveActive(handler);
        // Erasing invalidates the current iterator, so the loop continues from the one that erase
        // returns.
        for (auto it = m_Handlers.begin(); it != m_Handlers.end();)
            it = it->second == handler ? m_Handlers.erase(it) : std::next(it);
    }

    CloudServiceHandlers& GetCloudWebServicesManager()
    {
        if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
            return manager->GetHandlers();
        // Code that runs before (or without) the program's managers, such as tools.
        static CloudServiceHandlers s_Handlers;
        // Built at the first call that gets here, and shared by all later ones that find no
        // manager.
        return s_Handlers;
    }
}
}
