/*
 * Posts sessions of events to a server, one request at a time, and removes them from the archive
 * folder once the server has given a final answer. ProcessQueue scans the archive, TakeContainer
 * claims a session and SendNextChunk builds and posts a body. The downloader callback then
 * schedules OnSendFinished or OnSendAbandoned, or arms a wait that Update turns into OnRetryTimer.
 * These steps run as scheduler jobs, while state, scheduler and retry wait are atomics shared with
 * the callers. Initialize must come before Start, and the held container stays claimed until its
 * post is settled.
 */
#include "Modules/CloudWebServices/DataDispatcher.h"

#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZolvaEngine
{
namespace CloudWebService
{
    namespace
    {
        // The value is cut to its low 32 bits, so at most ten digits and a terminator go into the
        // 24 characters.
        void SetDispatchHeaderNumber(IRestClient* client, const char* name, uint64_t value)
        {
            char text[24];
            std::snprintf(text, sizeof(text), "%u", uint32_t(value));
            client->SetRequestHeader(name, text);
        }

        // A cheap look at the first and last character, not a JSON parse. BuildBodyWith runs it in
        // both its passes, and both must agree because the first one sizes the buffer.
        bool IsValidDispatchEventText(const core::string& text)
        {
            return !text.empty() && text[0] == '{' && text[text.size() - 1] == '}';
        }

        // Returns the position after the copied bytes so that calls can be chained. There is no
        // bounds check: the caller has sized the buffer exactly.
        char* CopyDispatchBytes(char* out, const char* bytes, size_t length)
        {
            std::memcpy(out, bytes, length);
            return out + length;
        }

        // Only the text is lower-cased, so the prefix itself has to be given in lower case.
        bool StartsWithDispatchPrefix(const core::string& text, const char* prefix)
        {
            const size_t n = std::strlen(prefix);
            if (text.size() < n)
                return false;
            for (size_t i = 0; i < n; ++i)
            {
                char c = text[i];
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
                if (c != prefix[i])
                    return false;
            }
            return true;
        }
    }

    // In mode 3 the address comes from the container's group marker instead of the configuration,
    // so it is checked before posting. Https needs at least one character after the eight of the
    // prefix; plain http is accepted for the local machine only.
    bool IsAllowedModeThreeUrl(const core::string& url)
    {
        if (StartsWithDispatchPrefix(url, "https://"))
            return url.size() > 8;
        // Each prefix ends in a colon or slash, so a longer host name that merely begins with
        // "localhost" does not match.
        const char* loopbacks[] = {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"};
        for (const char* prefix : loopbacks)
            if (StartsWithDispatchPrefix(url, prefix))
                return true;
        return false;
    }

    DataBlockId MakeDataBlockId(const void* body, size_t length)
    {
        // Both halves start at zero, so equal bodies get equal ids.
        uint64_t h1 = 0, h2 = 0;
        SpookyHashV2Hash128(body, length, &h1, &h2);
        static const char kDigits[] = "0123456789abcdef";
        DataBlockId id;
        const uint64_t halves[2] = {h1, h2};
        for (int half = 0; half < 2; ++half)
            for (int b = 0; b < 8; ++b)
            {
                // Takes the bytes from the lowest up, whatever the byte order of the machine: a
                // half ending in 0x0123 starts its text with "2301".
                const uint8_t byte = uint8_t(halves[half] >> (8 * b));
                id.text[half * 16 + b * 2] = kDigits[byte >> 4];
                id.text[half * 16 + b * 2 + 1] = kDigits[byte & 15];
            }
        id.text[DataBlockId::kLength] = 0;
        return id;
    }

    // A default snapshot is in place from the start, so LoadSettings has something to return
    // before the first Configure.
    DataDispatcher::DataDispatcher(IRestClient* client) : m_Settings(std::make_shared<const Settings>()), m_Job(m_Settings), m_Client(client)
    {
        m_Downloader.SetListener(this);
    }

    // The returned pointer keeps its snapshot alive even if Configure swaps in another one
    // meanwhile.
    std::shared_ptr<const DataDispatcher::Settings> DataDispatcher::LoadSettings() const
    {
        std::lock_guard<std::mutex> lock(m_SettingsLock);
        return m_Settings;
    }

    void DataDispatcher::Configure(const DispatchConfig& config, const DispatchHeaderList& headers)
    {
        // The new snapshot is built before the lock is taken. After the swap, next holds the old
        // one and is destroyed after the lock, so neither building nor freeing happens while the
        // lock is held.
        std::shared_ptr<const Settings> next = std::make_shared<const Settings>(Settings{config, headers});
        std::lock_guard<std::mutex> lock(m_SettingsLock);
        m_Settings.swap(next);
    }

    // The client was given a pointer to the member m_Downloader, which must not outlast this
    // object. The client itself has to outlive the dispatcher.
    DataDispatcher::~DataDispatcher()
    {
        if (m_Client != nullptr)
            m_Client->SetDownloader(nullptr);
    }

    // Works only from the stopped state. The buffer and the scheduler are borrowed, not copied, so
    // both must stay valid while jobs can use them.
    bool DataDispatcher::Initialize(const char* archivePath, char* buffer, size_t bufferSize, ICloudJobScheduler* scheduler)
    {
        if (GetState() != kStateStopped)
            return false;
        m_ArchivePath = archivePath != nullptr ? archivePath : "";
        m_Buffer = buffer;
        m_BufferSize = bufferSize;
        m_Scheduler = scheduler;
        m_CurrentContainer = nullptr;
        m_OwnContainer.Reset();
        m_OwnContainer.root = m_ArchivePath;
        m_LiveFolderName.clear();
        if (m_Client != nullptr)
            m_Client->SetDownloader(&m_Downloader);
        // Stored last, so that a caller who sees the ready state also finds the fields above
        // filled in.
        m_State.store(kStateReady);
        return true;
    }

    // A dispatcher that is already running returns true and ignores config. Otherwise config
    // replaces the settings but keeps the headers configured before.
    bool DataDispatcher::Start(const DispatchConfig* config)
    {
        const uint32_t state = GetState();
        if (state == kStateStopped)
            return false;
        if (state == kStateRunning)
            return true;
        if (config != nullptr)
            Configure(*config, LoadSettings()->headers);
        m_State.store(kStateRunning);
        // A container still held from before a stop has a post to settle, and the job that settles
        // it goes on to the queue itself.
        if (m_CurrentContainer == nullptr && m_Scheduler != nullptr)
            ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::ProcessQueue>);
        return true;
    }

    // Only changes the state. A post under way is not cancelled; OnRestDownloaderDone settles its
    // container when it ends.
    bool DataDispatcher::Stop()
    {
        if (!IsRunning())
            return false;
        m_State.store(kStateReady);
        return true;
    }

    bool DataDispatcher::Shutdown()
    {
        if (GetState() == kStateStopped)
            return false;
        m_State.store(kStateStopped);
        m_Scheduler = nullptr;
        return true;
    }

    // Also allowed in the ready state, where ProcessQueue takes nothing and just marks the
    // dispatcher idle if it holds no container.
    void DataDispatcher::Kick()
    {
        if (GetState() != kStateStopped && m_Scheduler != nullptr)
            ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::ProcessQueue>);
    }

    void DataDispatcher::ResetRetryDelay()
    {
        // A wait in progress is shortened to the first delay but keeps its start time. With a
        // first delay of 5, a wait of 60 that began 20 seconds ago is due at the next Update.
        m_RetryIndex.store(0);
        if (m_RetryWait.load() != 0)
        {
            const std::shared_ptr<const Settings> settings = LoadSettings();
            m_RetryWait.store(!settings->config.retryDelays.empty() ? settings->config.retryDelays[0] : 60);
        }
    }

    bool DataDispatcher::RetryNow()
    {
        // The exchange comes last, so a refused call leaves the wait armed. Reading and clearing
        // in one step keeps two calls from both scheduling a retry.
        if (!IsRunning() || m_Scheduler == nullptr || m_RetryWait.exchange(0) == 0)
            return false;
        ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::OnRetryTimer>);
        return true;
    }

    void DataDispatcher::Update()
    {
        if (!IsRunning())
            return;
        if (m_Client != nullptr && m_Client->NeedsPolling())
            m_Client->Poll();
        const uint32_t wait = m_RetryWait.load();
        // Zero means that no wait is armed. A wait of 30 armed at second 100 is due at the first
        // Update from second 130 on.
        if (wait != 0 && CloudSecondsSinceStartup() - m_RetryStart.load() >= wait)
        {
            // Cleared before the job is scheduled, or the next frame would schedule the same retry
            // again.
            m_RetryWait.store(0);
            if (GetState() != kStateStopped && m_Scheduler != nullptr)
                ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::OnRetryTimer>);
        }
    }

    void DataDispatcher::OnContainerArchived(SessionContainer* container)
    {
        // FindNextArchivedSession stops at this folder until OnContainerReady clears the name.
        m_LiveFolderName = container->folderName;
    }

    void DataDispatcher::OnContainerReady(SessionContainer* container)
    {
        // A job of the session event manager's: it may post.
        BeginJob();
        m_LiveFolderName.clear();
        // While another container is being sent this one is not taken. Its folder no longer counts
        // as live, so a later scan can pick it up from the archive.
        if (IsIdle())
            TakeContainer(container);
    }

    void DataDispatcher::OnRestDownloaderDone(RestDownloader* downloader)
    {
        if (GetState() == kStateStopped)
            return;
        const uint32_t code = m_Client != nullptr ? m_Client->GetResponseCode() : 0;
        // Any 4xx is final, even with a download error, because sending the same body again would
        // not change the answer. Codes of 500 and up, and errors without a 4xx, are retried: 404
        // is final, 503 is not.
        const bool final = (code >= 400 && code <= 499) || (!downloader->HasError() && code < 500);
        if (final)
        {
            // Also after a stop (a quit that stopped waiting for this post): the server has the
            // events, so they leave the archive; a stopped dispatcher only finishes the container.
            // Dropped here, they would be sent again by the next run.
            m_RetryIndex.store(0);
            m_RetryWait.store(0);
            ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::OnSendFinished>);
            return;
        }
        if (!IsRunning())
        {
            // No retry after a stop: the container goes back to the archive for a later start.
            ScheduleDispatchJob(&DataDispatcher::DispatchJob<&DataDispatcher::OnSendAbandoned>);
            return;
        }
        const std::shared_ptr<const Settings> settings = LoadSettings();
        const std::vector<uint32_t>& delays = settings->config.retryDelays;
        uint64_t index = m_RetryIndex.load();
        // The index stops at the last entry, so further failures keep waiting the last delay.
        if (index + 1 < delays.size())
            ++index;
        m_RetryIndex.store(index);
        // Stored before the wait, since Update takes a nonzero wait as armed and measures it from
        // this start.
        m_RetryStart.store(CloudSecondsSinceStartup());
        // The limit matters when Configure has put in a shorter list: an index of 4 with two
        // delays uses the second. An empty list waits 60 seconds.
        m_RetryWait.store(delays.empty() ? 60 : delays[size_t(std::min<uint64_t>(index, delays.size() - 1))]);
    }

    // Counted from the scheduling to the end of the job, so a job that has not run yet still
    // counts as dispatching.
    void DataDispatcher::ScheduleDispatchJob(void (*job)(void*))
    {
        // Loaded once, because Shutdown may set the member to null between a test and a second
        // read.
        ICloudJobScheduler* scheduler = m_Scheduler.load(std::memory_order_acquire);
        if (scheduler == nullptr)
            return;
        // Counted before scheduling, as the job may run and leave the count before ScheduleJob
        // returns. A refused job is taken off again.
        m_ScheduledJobs.fetch_add(1);
        if (!scheduler->ScheduleJob(job, this))
            m_ScheduledJobs.fetch_sub(1);
    }

    // One wrapper for every step run as a job: the step, then the job leaves the count.
    template<void (DataDispatcher::*Step)()>
    void DataDispatcher::DispatchJob(void* self)
    {
        DataDispatcher* dispatcher = static_cast<DataDispatcher*>(self);
        dispatcher->BeginJob();
        (dispatcher->*Step)();
        // Last, so that the job counts as dispatching until its step has returned.
        dispatcher->m_ScheduledJobs.fetch_sub(1);
    }

    uint32_t DataDispatcher::ModeOf(const DispatchConfig& config, const SessionContainer& container)
    {
        if (container.groupMarker.empty())
            return config.defaultMode;
        // Reads the leading number only, so a marker "3|address" gives 3. A marker without a
        // number gives 0, which BuildBodyWith treats like mode 1.
        return uint32_t(std::strtol(container.groupMarker.c_str(), nullptr, 10));
    }

    bool DataDispatcher::IsExpired(uint32_t creationTime) const
    {
        const uint64_t now = CloudSecondsSince1970();
        const uint32_t expiry = JobConfig().archiveExpirySeconds;
        // A creation time of zero or in the future does not expire, nor does anything when the
        // expiry is zero. The test against now also keeps the unsigned subtraction from wrapping.
        // Created at 1000 with an expiry of 600, a session is expired from 1600 on.
        return creationTime >= 1 && creationTime <= now && expiry >= 1 && now - creationTime >= expiry;
    }

    core::string DataDispatcher::BuildBody(SessionContainer& container, size_t count, core::string& body, uint64_t& valid, uint64_t& skipped) const
    {
        // The temporary settings pointer lives until the call has returned, so the config
        // reference stays valid throughout.
        return BuildBodyWith(LoadSettings()->config, container, count, body, valid, skipped);
    }

    // Returns the address to post to and fills body. The count must not exceed the number of
    // events. In modes 1 and 2 valid plus skipped equals count, which OnSendFinished relies on to
    // remove the whole chunk.
    core::string DataDispatcher::BuildBodyWith(const DispatchConfig& config, SessionContainer& container, size_t count, core::string& body,
                                               uint64_t& valid, uint64_t& skipped)
    {
        valid = 0;
        skipped = 0;
        body.clear();
        const uint32_t mode = ModeOf(config, container);
        if (mode == 3)
        {
            const char* bar = std::strchr(container.groupMarker.c_str(), '|');
            // Without a bar, or with nothing after it, the marker itself is returned, and
            // IsAllowedModeThreeUrl refuses it.
            core::string url = (bar != nullptr && bar[1] != 0) ? core::string(bar + 1) : container.groupMarker;
            // Mode 3 posts the text of the first event as it is, without header, wrapping or
            // validity test.
            if (!container.events.empty())
                body = container.events[0]->text;
            valid = 1;
            return url;
        }
        // One pass sizes the valid events, the body is sized once and the pieces are copied in:
        // a body is built for every post, and per-piece appends cost more than the copying.
        size_t eventBytes = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const core::string& text = container.events[i]->text;
            if (IsValidDispatchEventText(text))
            {
                eventBytes += text.size();
                ++valid;
            }
            else
                ++skipped;
        }
        const core::string& header = container.sessionHeader;
        if (mode == 2)
        {
            // {"common":header}\n, then each event and \n
            const core::string& key = config.commonKey;
            // The 6 covers the two characters each of the opening, the quote with colon, and the
            // closing with newline. Key "common" and a header of 7 bytes make 6 + 7 + 6 = 19.
            const size_t headerBytes = header.empty() ? 0 : key.size() + header.size() + 6;
            body.resize(headerBytes + eventBytes + size_t(valid));
            if (body.size() != headerBytes + eventBytes + size_t(valid))
                return config.mode2Url; // the allocation failed (reported); the body stays empty
            char* out = body.data();
            if (headerBytes != 0)
            {
                out = CopyDispatchBytes(out, "{\"", 2);
                out = CopyDispatchBytes(out, key.data(), key.size());
                out = CopyDispatchBytes(out, "\":", 2);
                out = CopyDispatchBytes(out, header.data(), header.size());
                out = CopyDispatchBytes(out, "}\n", 2);
            }
            for (size_t i = 0; i < count; ++i)
            {
                const core::string& text = container.events[i]->text;
                // Must skip exactly the events the first pass skipped, or the copies would not fit
                // the sized body.
                if (!IsValidDispatchEventText(text))
                    continue;
                out = CopyDispatchBytes(out, text.data(), text.size());
                *out++ = '\n';
            }
            return config.mode2Url;
        }
        // {"header":header,"events":[e1,e2]}
        const core::string& headerKey = config.headerKey;
        const core::string& eventsKey = config.eventsKey;
        // The 4 is the two quotes, the colon and the comma before the events key.
        const size_t headerBytes = header.empty() ? 0 : headerKey.size() + header.size() + 4;
        // The test for zero keeps the subtraction from wrapping when no event is valid.
        const size_t commas = valid != 0 ? size_t(valid) - 1 : 0;
        // The outer brace, the header part, the key with its quotes, colon and bracket, the
        // events, their commas and the two closing characters. Without a header, key "events" and
        // two events of 7 bytes give 1 + 0 + 6 + 4 + 14 + 1 + 2 = 28.
        const size_t total = 1 + headerBytes + eventsKey.size() + 4 + eventBytes + commas + 2;
        body.resize(total);
        if (body.size() != total)
            return config.mode1Url; // the allocation failed (reported); the body stays empty
        char* out = body.data();
        *out++ = '{';
        if (headerBytes != 0)
        {
            *out++ = '"';
            out = CopyDispatchBytes(out, headerKey.data(), headerKey.size());
            out = CopyDispatchBytes(out, "\":", 2);
            out = CopyDispatchBytes(out, header.data(), header.size());
            *out++ = ',';
        }
        *out++ = '"';
        out = CopyDispatchBytes(out, eventsKey.data(), eventsKey.size());
        out = CopyDispatchBytes(out, "\":[", 3);
        bool first = true;
        for (size_t i = 0; i < count; ++i)
        {
            const core::string& text = container.events[i]->text;
            if (!IsValidDispatchEventText(text))
                continue;
            // Written before every event but the first valid one, so skipped events leave no stray
            // comma.
            if (!first)
                *out++ = ',';
            first = false;
            out = CopyDispatchBytes(out, text.data(), text.size());
        }
        *out++ = ']';
        *out++ = '}';
        return config.mode1Url;
    }

    void DataDispatcher::ProcessQueue()
    {
        // A held container is still being sent or waits for a retry, and the queue goes on when it
        // is settled.
        if (m_CurrentContainer != nullptr)
            return;
        while (IsRunning())
        {
            SessionContainer* next = FindNextArchivedSession();
            if (next == nullptr)
                break;
            // False means that the session had nothing to send and was dropped, so the loop looks
            // for the next one.
            if (TakeContainer(next))
                return;
        }
        m_Idle.store(true);
        // The run of back-to-back posts ends with the queue, so the next one counts from zero.
        m_ContinuousRequests.store(0);
    }

    void DataDispatcher::DeleteArchived(SessionContainer& container, const char* folderName)
    {
        // A folder that could not be deleted is remembered by name. Later scans then only try the
        // deletion again instead of sending its events twice.
        if (container.DeleteSession(folderName))
            m_FailedDeletions.erase(folderName);
        else
            m_FailedDeletions.insert(folderName);
    }

    SessionContainer* DataDispatcher::FindNextArchivedSession()
    {
        // The second scan retries deletions that failed in the first and sees folders added
        // meanwhile.
        for (int pass = 0; pass < 2; ++pass)
        {
            FileEntryInfoList list;
            GetFileSystem().Enumerate(m_ArchivePath.c_str(), list, false, kEnumerateSkipFiles);
            struct Folder
            {
                uint64_t number;
                std::string name;
            };
            std::vector<Folder> folders;
            folders.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (!list[i].isDirectory)
                    continue;
                const char* name = GetLastPathComponent(list[i].path);
                // The folder name starts with the session id. A name without a number gives 0 and
                // sorts to the front.
                folders.push_back(Folder{std::strtoull(name, nullptr, 10), std::string(name)});
            }
            std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) { return a.number < b.number; });
            // Of several folders with the same session id only the first is kept; names without a
            // number are all kept, so that each is deleted at this scan instead of one per scan.
            folders.erase(std::unique(folders.begin(), folders.end(),
                                      [](const Folder& a, const Folder& b) { return a.number == b.number && a.number != 0; }),
                          folders.end());
            for (const Folder& folder : folders)
            {
                // Ends the scan instead of skipping the folder, so the sessions sorted after the
                // live one wait as well.
                if (!m_LiveFolderName.empty() && folder.name == m_LiveFolderName.c_str())
                    return nullptr;
                const bool failedBefore = m_FailedDeletions.count(folder.name) != 0;
                if (!failedBefore)
                {
                    // The id holds the creation second times 100000 plus a remainder: 123456700042
                    // gives 1234567. A huge number is limited to 32 bits instead of wrapping to a
                    // small, expired time.
                    const uint32_t creation = uint32_t(std::min<uint64_t>(folder.number / 100000ull, 0xFFFFFFFFull));
                    if (IsExpired(creation))
                        ++m_ExpiredSessionsDropped;
                    else if (!m_OwnContainer.HasDeliveredMarker(folder.name.c_str()))
                    {
                        m_OwnContainer.Reset();
                        // The result points to the dispatcher's one own container, so a session
                        // must be released before the next is loaded.
                        if (m_OwnContainer.LoadSession(folder.name.c_str(), m_Buffer, m_BufferSize))
                            return &m_OwnContainer;
                    }
                }
                // Reached by folders whose deletion failed before, and by expired, already
                // delivered or unloadable sessions. None of them will be sent, so deletion is all
                // that is left.
                m_OwnContainer.Reset();
                DeleteArchived(m_OwnContainer, folder.name.c_str());
            }
        }
        return nullptr;
    }

    bool DataDispatcher::TakeContainer(SessionContainer* container)
    {
        if (!IsRunning())
            return false;
        m_Idle.store(false);
        container->inUse = true;
        container->heldByDispatcher = true;
        // Set before sending, because the job that handles the answer finds its container here.
        m_CurrentContainer = container;
        if (SendNextChunk(container) != 0)
            return true;
        // Copied first, so the name does not depend on what the deletion does to the container. An
        // empty name means there is no folder to delete.
        const core::string folder = container->folderName;
        if (!folder.empty())
            DeleteArchived(*container, folder.c_str());
        ReleaseContainer(container);
        m_CurrentContainer = nullptr;
        m_Idle.store(true);
        return false;
    }

    void DataDispatcher::ReleaseContainer(SessionContainer* container)
    {
        container->Reset();
    }

    // Returns the number of events in the chunk, or 0 when nothing is left to send. Nonzero also
    // covers a post that is only prepared and held back by the pause. With a limit of 10, a
    // session of 25 events goes out as 10, 10 and 5; a limit of 0 takes all at once.
    size_t DataDispatcher::SendNextChunk(SessionContainer* container)
    {
        const DispatchConfig& config = JobConfig();
        for (;;)
        {
            size_t count = container->events.size();
            if (config.maxEventsPerRequest != 0)
                count = std::min<size_t>(count, config.maxEventsPerRequest);
            if (count == 0)
                return 0;
            // Body and counts are kept in members: a retry posts the same body again, and
            // OnSendFinished removes events by these counts.
            const core::string url = BuildBodyWith(config, *container, count, m_Body, m_EventsInRequest, m_SkippedInRequest);
            if (ModeOf(*container) == 3)
            {
                if (!IsAllowedModeThreeUrl(url))
                {
                    // Dropped unsent: the folder is deleted by the caller.
                    container->RemoveFirstEvents(container->events.size());
                    return 0;
                }
            }
            else if (m_EventsInRequest == 0)
            {
                // A chunk without a single valid event is dropped without a post, and the loop
                // tries the next one.
                container->RemoveFirstEvents(count);
                continue;
            }
            m_Client->SetUrl(url.c_str());
            PrepareHeaders();
            const uint32_t continuous = m_ContinuousRequests.fetch_add(1) + 1;
            // After too many posts in a row the prepared one is held back, and the retry wait
            // makes OnRetryTimer send it. With a limit of 3 the fourth post waits, and the count
            // restarts at 1 for it.
            if (config.maxContinuousRequests != 0 && continuous > config.maxContinuousRequests && config.continuousPauseSeconds != 0)
            {
                m_ContinuousRequests.store(1);
                m_RetryStart.store(CloudSecondsSinceStartup());
                m_RetryWait.store(config.continuousPauseSeconds);
                return count;
            }
            Send();
            return count;
        }
    }

    void DataDispatcher::PrepareHeaders()
    {
        // Runs once per body, while Send runs once per attempt. Retries rely on the client keeping
        // the address, headers and data set before.
        m_AttemptCounter = 0;
        for (const auto& header : m_Job->headers)
            m_Client->SetRequestHeader(header.first.c_str(), header.second.c_str());
        m_Client->SetRequestHeader("Accept", "*/*");
        m_Client->SetRequestHeader("Content-Type", "application/json");
        SetDispatchHeaderNumber(m_Client, "event_count", m_EventsInRequest);
        m_Client->SetPostData(m_Body.data(), m_Body.size());
        m_Client->SetRequestHeader("data_block_id", MakeDataBlockId(m_Body.data(), m_Body.size()).text);
        SetDispatchHeaderNumber(m_Client, "expired_session_dropped", m_ExpiredSessionsDropped);
        // Each dropped session is reported with one body only.
        m_ExpiredSessionsDropped = 0;
    }

    void DataDispatcher::Send()
    {
        // A retry waits for the post that failed; once a post is under way, a late failure report
        // of an earlier one must not send this one a second time while it is in flight.
        m_RetryWait.store(0);
        // The first attempt of a body carries 1, its first retry 2.
        ++m_AttemptCounter;
        SetDispatchHeaderNumber(m_Client, "data_retry_count", m_AttemptCounter);
        SetDispatchHeaderNumber(m_Client, "continuous_request", m_ContinuousRequests.load());
        m_Downloader.Reset();
        m_Client->SetTimeout(JobConfig().requestTimeoutSeconds);
        m_Client->Post();
    }

    void DataDispatcher::OnRetryTimer()
    {
        // The dispatcher may have been stopped between the scheduling and the running of this job.
        if (m_CurrentContainer == nullptr || !IsRunning())
            return;
        if (IsExpired(m_CurrentContainer->creationTime))
        {
            ++m_ExpiredSessionsDropped;
            // False means that a report of the failed deletion is being posted, and the queue goes
            // on when that post is answered.
            if (FinishContainer(m_CurrentContainer))
                ProcessQueue();
            return;
        }
        Send();
    }

    void DataDispatcher::OnSendFinished()
    {
        if (SessionContainer* container = m_CurrentContainer)
        {
            // Skipped events lie among the sent ones, so both counts go together: 8 sent and 2
            // skipped remove the first 10. The rest moves to the front for the next chunk.
            container->RemoveFirstEvents(size_t(m_EventsInRequest + m_SkippedInRequest));
            // After a stop no new post may start, so FinishContainer, which can post a report, is
            // not used. Remaining events are written back before the release resets the container.
            if (!IsRunning())
            {
                const core::string folder = container->folderName;
                if (container->events.empty())
                {
                    if (!folder.empty())
                        DeleteArchived(*container, folder.c_str());
                }
                else
                    container->WriteEvents();
                ReleaseContainer(container);
                m_CurrentContainer = nullptr;
                m_Idle.store(true);
                return;
            }
            if (SendNextChunk(container) != 0)
                return;
            if (!FinishContainer(container))
                return;
        }
        // Also reached without a container, after the answer to a deletion report.
        ProcessQueue();
    }

    void DataDispatcher::OnSendAbandoned()
    {
        if (SessionContainer* container = m_CurrentContainer)
        {
            // Its events stay archived, all of them (none of this post was accepted).
            if (!container->folderName.empty())
                container->WriteEvents();
            ReleaseContainer(container);
            m_CurrentContainer = nullptr;
            m_Idle.store(true);
        }
        // The dispatcher may have been started again before this job ran. That Start did not scan
        // while the container was held, so the queue resumes here.
        if (IsRunning())
            ProcessQueue();
    }

    // True when the container is released and the caller may go on with the queue; false when a
    // report was posted and its answer continues the work.
    bool DataDispatcher::FinishContainer(SessionContainer* container)
    {
        const core::string folder = container->folderName;
        if (folder.empty() || container->DeleteSession(folder.c_str()))
        {
            m_FailedDeletions.erase(folder.c_str());
            ReleaseContainer(container);
            m_CurrentContainer = nullptr;
            m_Idle.store(true);
            return true;
        }
        // The marker outlives this run, unlike m_FailedDeletions: a later scan that finds it
        // deletes the folder instead of sending the events again.
        container->MarkDelivered();
        if (ModeOf(*container) == 3)
        {
            // No report for a single-event session: it would re-post the last body.
            m_FailedDeletions.insert(folder.c_str());
            ReleaseContainer(container);
            m_CurrentContainer = nullptr;
            m_Idle.store(true);
            return true;
        }
        ReportDeleteFailure(container);
        return false;
    }

    void DataDispatcher::ReportDeleteFailure(SessionContainer* container)
    {
        m_FailedDeletions.insert(container->folderName.c_str());
        core::string report;
        // The diagnostics, header and mode are all read before ReleaseContainer resets the
        // container.
        BuildDeleteFailedReport(container->GetDeleteDiagnostics(), report);
        const DispatchConfig& config = JobConfig();
        m_Body.clear();
        core::string url;
        if (ModeOf(*container) == 2)
        {
            if (!container->sessionHeader.empty())
            {
                m_Body += "{\"";
                m_Body += config.commonKey;
                m_Body += "\":";
                m_Body += container->sessionHeader;
                m_Body += "}\n";
            }
            m_Body += report;
            url = config.mode2Url;
        }
        else
        {
            // The same layout as a normal body of this mode, with the report as its only event.
            m_Body += "{";
            if (!container->sessionHeader.empty())
            {
                m_Body += "\"";
                m_Body += config.headerKey;
                m_Body += "\":";
                m_Body += container->sessionHeader;
                m_Body += ",";
            }
            m_Body += "\"";
            m_Body += config.eventsKey;
            m_Body += "\":[";
            m_Body += report;
            m_Body += "]}";
            url = config.mode1Url;
        }
        m_EventsInRequest = 1;
        m_SkippedInRequest = 0;
        // Released before the post, so OnSendFinished finds no container, removes no events and
        // goes straight to the queue.
        ReleaseContainer(container);
        m_CurrentContainer = nullptr;
        m_Idle.store(true);
        m_Client->SetUrl(url.c_str());
        PrepareHeaders();
        Send();
    }
}
}
