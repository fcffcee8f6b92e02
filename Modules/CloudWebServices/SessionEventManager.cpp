#include "Modules/CloudWebServices/SessionEventManager.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystemHandler.h"

#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ZolvaEngine
{
namespace CloudWebService
{
    namespace
    {
        const uint32_t kSessionHeaderHashSeed = 0x8F37154Bu;
        std::atomic<uint16_t> g_SessionSequence{0};

        // Creates the file when missing, keeps it out of device backups and replaces its content.
        bool WriteArchivedSessionFile(const core::string& path, const char* data, size_t length)
        {
            FileEntryData entry(path.c_str());
            if (!entry.Exists() && !entry.CreateFile())
                return false;
            entry.SetFlags(10, 10);
            FileAccessor file;
            // Opened truncated: a shorter content must not leave stale bytes behind it.
            if (!file.Open(entry, kFilePermissionWrite))
                return false;
            uint64_t written = 0;
            const bool ok = length == 0 || (file.Write(length, data, &written) && written == length);
            file.Close();
            return ok;
        }

        // The whole file, when it exists, is not empty and is at most maxBytes long.
        bool ReadArchivedSessionFile(const core::string& path, core::string& out, uint64_t maxBytes)
        {
            FileEntryData entry(path.c_str());
            const int64_t size = entry.Size();
            if (size <= 0 || uint64_t(size) > maxBytes)
                return false;
            FileAccessor file;
            if (!file.Open(entry, kFilePermissionRead))
                return false;
            core::string text;
            text.resize(size_t(size));
            uint64_t read = 0;
            const bool ok = file.Read(uint64_t(size), &text[0], &read) && read == uint64_t(size);
            file.Close();
            if (ok)
                out = text;
            return ok;
        }

        CloudEventRecord* ParseArchivedEventLine(const char* line, size_t length)
        {
            uint32_t flags = 0;
            size_t textStart = 0;
            if (length >= 2 && line[0] == '(' && line[1] >= '0' && line[1] <= '9')
            {
                const void* close = std::memchr(line, ')', length);
                if (close != nullptr)
                {
                    uint64_t value = 0;
                    size_t i = 1;
                    while (i < length && line[i] >= '0' && line[i] <= '9')
                    {
                        value = value * 10 + uint64_t(line[i] - '0');
                        if (value > 0xFFFFFFFFull)
                            value = 0xFFFFFFFFull;
                        ++i;
                    }
                    flags = uint32_t(value);
                    textStart = size_t(static_cast<const char*>(close) - line) + 1;
                }
            }
            CloudEventRecord* record = CloudEventRecord::Create();
            record->text.assign(line + textStart, length - textStart);
            record->flags = flags;
            return record;
        }
    }

    CloudEventRecord::CloudEventRecord(const char* text_, uint32_t flags_, uint32_t mode_, const char* url_)
        : text(text_ != nullptr ? text_ : ""), url(url_ != nullptr ? url_ : ""), flags(flags_), mode(mode_)
    {
    }

    namespace
    {
        struct CloudEventRecordPool
        {
            std::mutex lock;
            std::vector<CloudEventRecord*> records;
        };
        // Lives for the process: records may be released by threads that run until its end.
        CloudEventRecordPool& GetCloudEventRecordPool()
        {
            static CloudEventRecordPool* pool = new CloudEventRecordPool();
            return *pool;
        }
    }

    CloudEventRecord* CloudEventRecord::Create()
    {
        CloudEventRecordPool& pool = GetCloudEventRecordPool();
        {
            std::lock_guard<std::mutex> lock(pool.lock);
            if (!pool.records.empty())
            {
                CloudEventRecord* record = pool.records.back();
                pool.records.pop_back();
                return record;
            }
        }
        return new CloudEventRecord();
    }

    CloudEventRecord* CloudEventRecord::Create(const char* text_, uint32_t flags_, uint32_t mode_, const char* url_)
    {
        CloudEventRecord* record = Create();
        record->text = text_ != nullptr ? text_ : "";
        record->url = url_ != nullptr ? url_ : "";
        record->flags = flags_;
        record->mode = mode_;
        return record;
    }

    size_t CloudEventRecord::GetPooledCount()
    {
        CloudEventRecordPool& pool = GetCloudEventRecordPool();
        std::lock_guard<std::mutex> lock(pool.lock);
        return pool.records.size();
    }

    void CloudEventRecord::Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (text.capacity() <= kCloudEventRecordPooledTextMax && url.capacity() <= kCloudEventRecordPooledTextMax)
        {
            text.clear();
            url.clear();
            flags = 0;
            manager = nullptr;
            mode = 0;
            m_RefCount.store(1, std::memory_order_relaxed);
            CloudEventRecordPool& pool = GetCloudEventRecordPool();
            std::lock_guard<std::mutex> lock(pool.lock);
            if (pool.records.size() < kCloudEventRecordPoolMax)
            {
                pool.records.push_back(this);
                return;
            }
        }
        delete this;
    }

    // ---- container ----

    SessionContainer::~SessionContainer() { Reset(); }

    void SessionContainer::Reset()
    {
        folderName.clear();
        groupMarker.clear();
        sessionHeader.clear();
        for (CloudEventRecord* record : events)
            record->Release();
        events.clear();
        sessionId = 0;
        creationTime = 0;
        sequenceNumber = 0;
        inUse = changed = headerChanged = heldByDispatcher = false;
        timerArmed.store(false);
        flushRequested.store(false);
        eventsDeleted = eventsLocked = sessionDeleted = sessionLocked = false;
    }

    void SessionContainer::AssignSessionId()
    {
        creationTime = uint32_t(CloudSecondsSince1970());
        sequenceNumber = g_SessionSequence.fetch_add(1);
        sessionId = uint64_t(creationTime) * 100000ull + sequenceNumber;
    }

    void SessionContainer::AddEvent(CloudEventRecord* record)
    {
        record->Retain();
        events.push_back(record);
        if (sessionId == 0)
            AssignSessionId();
        changed = true;
    }

    void SessionContainer::RemoveFirstEvents(size_t n)
    {
        if (events.empty())
            return;
        const size_t count = n < events.size() ? n : events.size();
        for (size_t i = 0; i < count; ++i)
            events[i]->Release();
        events.erase(events.begin(), events.begin() + ptrdiff_t(count));
        changed = true;
    }

    core::string SessionContainer::MakeFolderName(uint64_t id, const core::string& header)
    {
        char name[48];
        std::snprintf(name, sizeof(name), "%llu.%08x", (unsigned long long)id, XXH32(header.data(), header.size(), kSessionHeaderHashSeed));
        return core::string(name);
    }

    core::string SessionContainer::GetFolderPath(const char* name) const
    {
        core::string path(root);
        path += "/";
        path += name;
        return path;
    }

    bool SessionContainer::WriteEventFile()
    {
        core::string text;
        size_t total = 0;
        for (const CloudEventRecord* record : events)
            total += record->text.size() + 1 + (record->flags != 0 ? 12 : 0);
        text.reserve(total);     // one allocation for the whole file, not one per doubling
        char prefix[16];
        for (CloudEventRecord* record : events)
        {
            if (record->flags != 0)
            {
                std::snprintf(prefix, sizeof(prefix), "(%u)", record->flags);
                text += prefix;
            }
            text += record->text;
            text += '\n';
        }
        const bool opened = WriteArchivedSessionFile(GetFolderPath(folderName.c_str()) + "/e", text.data(), text.size());
        return opened && !events.empty();
    }

    bool SessionContainer::Write()
    {
        if (folderName.empty())
        {
            if (sessionId == 0)
                AssignSessionId();
            folderName = MakeFolderName(sessionId, sessionHeader);
        }
        const core::string folder = GetFolderPath(folderName.c_str());
        FileEntryData folderEntry(folder.c_str());
        if (!folderEntry.DirectoryExists() && !folderEntry.CreateDirectory())
            return false;
        bool headerWritten = true;
        if (headerChanged)
        {
            headerWritten = WriteArchivedSessionFile(folder + "/s", sessionHeader.data(), sessionHeader.size());
            if (!groupMarker.empty())
                WriteArchivedSessionFile(folder + "/g", groupMarker.data(), groupMarker.size());
        }
        const bool eventsWritten = WriteEventFile();
        if (headerWritten || eventsWritten)
        {
            changed = false;
            headerChanged = false;
            return true;
        }
        return false;
    }

    bool SessionContainer::WriteEvents()
    {
        if (!changed)
            return true;
        if (folderName.empty() || !WriteEventFile())
            return false;
        changed = false;
        return true;
    }

    bool SessionContainer::LoadSession(const char* name, char* buffer, size_t bufferSize)
    {
        if (name == nullptr)
            return false;
        const unsigned long long id = std::strtoull(name, nullptr, 10);
        sessionId = (name[0] >= '0' && name[0] <= '9') ? uint64_t(id) : 0;
        creationTime = uint32_t(sessionId / 100000ull);
        sequenceNumber = uint16_t(sessionId % 100000ull);
        folderName = name;
        const core::string folder = GetFolderPath(name);

        for (CloudEventRecord* record : events)
            record->Release();
        events.clear();

        bool eventsRead = false;
        {
            FileEntryData entry((folder + "/e").c_str());
            FileAccessor file;
            const int64_t size = entry.Size();
            if (size > 0 && buffer != nullptr && bufferSize != 0 && file.Open(entry, kFilePermissionRead))
            {
                std::string line;
                bool lineTooLong = false;
                uint64_t total = 0;
                for (;;)
                {
                    uint64_t read = 0;
                    if (!file.Read(bufferSize, buffer, &read) || read == 0)
                        break;
                    total += read;
                    size_t start = 0;
                    for (size_t i = 0; i < size_t(read); ++i)
                    {
                        if (buffer[i] != '\n')
                            continue;
                        if (!lineTooLong && line.size() + (i - start) <= kArchivedLineMaxBytes)
                        {
                            line.append(buffer + start, i - start);
                            if (!line.empty() && events.size() < kArchivedSessionMaxEvents)
                                events.push_back(ParseArchivedEventLine(line.data(), line.size()));
                        }
                        line.clear();
                        lineTooLong = false;
                        start = i + 1;
                    }
                    if (!lineTooLong && line.size() + (size_t(read) - start) <= kArchivedLineMaxBytes)
                        line.append(buffer + start, size_t(read) - start);
                    else
                    {
                        line.clear();
                        lineTooLong = true;
                    }
                }
                // A last line without its line feed is dropped.
                file.Close();
                eventsRead = total == uint64_t(size);
            }
        }
        const bool headerRead = ReadArchivedSessionFile(folder + "/s", sessionHeader, kArchivedHeaderMaxBytes);
        ReadArchivedSessionFile(folder + "/g", groupMarker, kArchivedHeaderMaxBytes);
        if (eventsRead || headerRead)
        {
            changed = false;
            headerChanged = false;
        }
        return eventsRead || headerRead;
    }

    bool SessionContainer::DeleteSession(const char* name)
    {
        eventsDeleted = eventsLocked = sessionDeleted = sessionLocked = false;
        if (name == nullptr || name[0] == 0)
            return false;
        const core::string folder = GetFolderPath(name);
        FileEntryData entry(folder.c_str());
        if (entry.Delete(true) && !entry.Exists())
            return true;
        if (entry.Delete(true) && !entry.Exists())
            return true;
        if (entry.Exists())
        {
            struct FileSlot
            {
                const char* file;
                bool* deleted;
                bool* locked;
            };
            const FileSlot slots[] = {{"/e", &eventsDeleted, &eventsLocked}, {"/s", &sessionDeleted, &sessionLocked}};
            for (const FileSlot& slot : slots)
            {
                FileEntryData file((folder + slot.file).c_str());
                if (file.Exists() && !file.Delete(false))
                {
                    *slot.locked = file.IsLocked();
                    FileAccessor accessor;
                    if (accessor.Open(file, kFilePermissionReadWrite))
                    {
                        uint64_t written = 0;
                        accessor.WriteAt(0, 1, "\n", &written);
                        accessor.Close();
                    }
                    file.Delete(false);
                }
                *slot.deleted = !file.Exists();
            }
        }
        entry.Delete(true);
        return !entry.Exists();
    }

    DeleteFailureDiagnostics SessionContainer::GetDeleteDiagnostics() const
    {
        DeleteFailureDiagnostics d;
        d.root = root;
        d.folder = folderName;
        d.eventsDeleted = eventsDeleted;
        d.eventsLocked = eventsLocked;
        d.sessionDeleted = sessionDeleted;
        d.sessionLocked = sessionLocked;
        return d;
    }

    bool SessionContainer::MarkDelivered()
    {
        if (folderName.empty())
            return false;
        return WriteArchivedSessionFile(GetFolderPath(folderName.c_str()) + "/d", "", 0);
    }

    bool SessionContainer::HasDeliveredMarker(const char* name) const
    {
        if (name == nullptr)
            return false;
        FileEntryData entry((GetFolderPath(name) + "/d").c_str());
        return entry.Exists();
    }

    // ---- manager ----

    SessionEventManager::~SessionEventManager() = default;

    SessionContainer* SessionEventManager::GetCurrentContainer()
    {
        const uint32_t i = m_CurrentIndex.load(std::memory_order_acquire);
        return i < kContainerCount ? &m_Containers[i] : nullptr;
    }

    bool SessionEventManager::Initialize(const char* archiveFolder, ICloudJobScheduler* scheduler)
    {
        if (GetState() != kStateStopped)
            return false;
        m_Scheduler = scheduler;
        m_CurrentIndex.store(kNoContainer);
        for (uint32_t i = 0; i < kContainerCount; ++i)
        {
            m_Containers[i].Reset();
            m_Containers[i].index = uint16_t(i);
            m_Containers[i].manager = this;
            m_Containers[i].root = archiveFolder != nullptr ? archiveFolder : "";
        }
        m_State.store(kStateReady);
        return true;
    }

    bool SessionEventManager::StartSession(const char* header, uint32_t maxEventsPerContainer, uint32_t maxContainerAge)
    {
        const uint32_t state = GetState();
        if (state == kStateStopped)
            return false;
        if (state == kStateRunning)
            return true;
        {
            std::lock_guard<std::mutex> lock(m_HeaderMutex);
            m_SessionHeader = header != nullptr ? header : "";
        }
        m_MaxEventsPerContainer.store(maxEventsPerContainer);
        m_MaxContainerAge.store(maxContainerAge);
        m_TimerArmed.store(0);
        m_ArmedKey.store(0);
        m_LastSeenKey = 0;
        m_State.store(kStateRunning);
        return true;
    }

    bool SessionEventManager::PauseSession(bool flush)
    {
        if (GetState() != kStateRunning)
            return false;
        m_State.store(kStatePaused);
        if (flush && m_Scheduler != nullptr)
            m_Scheduler->ScheduleJob(&SessionEventManager::FlushCurrentContainer, this);
        return true;
    }

    bool SessionEventManager::EndSession()
    {
        if (!IsSessionActive())
            return false;
        m_State.store(kStateReady);
        m_TimerArmed.store(0);
        std::lock_guard<std::recursive_mutex> lock(m_CompleteMutex);
        if (m_PendingEventJobs.load() == 0)
            if (SessionContainer* current = GetCurrentContainer())
                CompleteContainer(current);
        return true;
    }

    bool SessionEventManager::Shutdown()
    {
        if (GetState() == kStateStopped)
            return false;
        m_State.store(kStateStopped);
        return true;
    }

    bool SessionEventManager::QueueEvent(CloudEventRecord* record)
    {
        if (record == nullptr || !IsSessionActive() || m_Scheduler == nullptr)
            return false;
        m_PendingEventJobs.fetch_add(1);
        record->manager = this;
        record->Retain();
        m_Scheduler->ScheduleJob(&SessionEventManager::AddEventJob, record);
        return true;
    }

    bool SessionEventManager::RequestFlush()
    {
        if (GetState() == kStateStopped || m_Scheduler == nullptr)
            return false;
        m_Scheduler->ScheduleJob(&SessionEventManager::FlushCurrentContainer, this);
        return true;
    }

    void SessionEventManager::AddEventJob(void* data)
    {
        CloudEventRecord* record = static_cast<CloudEventRecord*>(data);
        SessionEventManager* manager = record->manager;
        manager->AddEvent(record);
        record->Release();
        manager->m_PendingEventJobs.fetch_sub(1);
    }

    void SessionEventManager::FlushCurrentContainer(void* data)
    {
        SessionEventManager* manager = static_cast<SessionEventManager*>(data);
        std::lock_guard<std::recursive_mutex> lock(manager->m_CompleteMutex);
        if (SessionContainer* current = manager->GetCurrentContainer())
        {
            manager->m_TimerArmed.store(0);
            manager->CompleteContainer(current);
        }
    }

    void SessionEventManager::FlushTimedContainer(void* data)
    {
        SessionContainer* container = static_cast<SessionContainer*>(data);
        SessionEventManager* manager = container->manager;
        std::lock_guard<std::recursive_mutex> lock(manager->m_CompleteMutex);
        if (container->timerArmed.load() && container->flushRequested.load() && manager->IsSessionActive())
            manager->CompleteContainer(container);
    }

    SessionContainer* SessionEventManager::AcquireContainer()
    {
        std::lock_guard<std::mutex> lock(m_HeaderMutex);
        for (uint32_t i = 0; i < kContainerCount; ++i)
        {
            SessionContainer& c = m_Containers[i];
            if (c.inUse)
                continue;
            c.inUse = true;
            c.sessionHeader = m_SessionHeader;
            c.headerChanged = true;
            m_CurrentIndex.store(i);
            return &c;
        }
        return nullptr;
    }

    void SessionEventManager::AddEvent(CloudEventRecord* record)
    {
        std::lock_guard<std::recursive_mutex> lock(m_CompleteMutex);
        core::string marker;
        if (record->mode == 3)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "%u|", record->mode);
            marker = prefix;
            marker += record->url;
        }
        else if (record->mode == 2)
            marker = "2";

        SessionContainer* container = nullptr;
        // At most one flush per marker change; the bound only guards against a faulty listener.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            container = GetCurrentContainer();
            if (container == nullptr)
                container = AcquireContainer();
            if (container == nullptr)
                return;     // all four in use: dropped
            if (marker.empty() && container->groupMarker.empty())
                break;
            if (container->events.empty())
            {
                if (!(container->groupMarker == marker))
                {
                    container->groupMarker = marker;
                    container->headerChanged = true;
                }
                break;
            }
            if (!(container->groupMarker == marker) || record->mode == 3)
            {
                FlushContainer(container);
                container = nullptr;
                continue;
            }
            break;
        }
        if (container == nullptr)
            return;

        container->AddEvent(record);
        bool full = container->events.size() >= m_MaxEventsPerContainer.load();
        if (IsSessionActive())
        {
            if ((record->flags & kCloudEventDeliverAtOnce) != 0)
                full = true;
            else if ((record->flags & kCloudEventWriteThrough) != 0)
            {
                container->Write();
                if (container->events.size() == 1 && m_Listener != nullptr)
                    m_Listener->OnContainerArchived(container);
            }
            if (!container->timerArmed.load() && !full)
            {
                m_ArmedKey.store((uint64_t(container->creationTime) << 16) | container->index);
                container->timerArmed.store(true);
                container->flushRequested.store(false);
                m_TimerArmed.store(1);
            }
            if (full)
                FlushContainer(container);
        }
        else if (full || m_PendingEventJobs.load() == 1)
            FlushContainer(container);
    }

    void SessionEventManager::FlushContainer(SessionContainer* container)
    {
        m_TimerArmed.store(0);
        CompleteContainer(container);
    }

    void SessionEventManager::CompleteContainer(SessionContainer* container)
    {
        std::lock_guard<std::recursive_mutex> lock(m_CompleteMutex);
        if (GetCurrentContainer() == container)
            m_CurrentIndex.store(kNoContainer);
        container->timerArmed.store(false);
        container->flushRequested.store(false);
        if (container->changed)
            container->Write();
        if (IsSessionActive() && m_Listener != nullptr)
            m_Listener->OnContainerReady(container);
        if (!container->heldByDispatcher)
            container->Reset();
    }

    void SessionEventManager::Update()
    {
        if (GetState() != kStateRunning || m_TimerArmed.load() == 0)
            return;
        const uint32_t now = CloudSecondsSinceStartup();
        const uint64_t key = m_ArmedKey.load();
        if (key != m_LastSeenKey)
        {
            m_LastSeenKey = key;
            m_TimerStart = now;
        }
        if (int32_t(now - m_TimerStart) >= int32_t(m_MaxContainerAge.load()))
        {
            m_TimerArmed.store(0);
            SessionContainer& container = m_Containers[uint32_t(m_LastSeenKey & 0xFFFF) % kContainerCount];
            container.flushRequested.store(true);
            if (m_Scheduler != nullptr)
                m_Scheduler->ScheduleJob(&SessionEventManager::FlushTimedContainer, &container);
        }
    }
}
}
