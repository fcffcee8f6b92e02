/*
 * Drives the service handler and its neighbours from outside: folders, files, downloads, the job
 * scheduler, event delivery and the manager that updates handlers each frame. The fixture points
 * the service at a temporary folder and replaces real requests with scripted ones, so a test sets
 * the replies, runs the handler and reads back the exchanges seen. Some tests pump Update and the
 * main-thread jobs themselves, others let DeliverQueued do all the waiting. Events pass from
 * QueueEvent to session folders in the archive and from there to posts, and a folder goes away
 * once it is delivered. Base folder and request factory are global, which is why the fixture puts
 * them back after each test.
 */
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"

#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <pthread.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace ZolvaEngine::CloudWebService;
using namespace webtests;

namespace
{
// Plugged in as the request factory, so downloads and event posts are answered from
// TransportScript and nothing reaches a network.
ZolvaWebRequestProtoBase* CreateHandlerScriptedRequest() { return ScriptedRequest::Create(); }

// True for files and folders alike; any failure of stat, not just a missing path, counts as
// absent.
bool HandlerPathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The events files of every session folder in the archive, joined in listing order.
std::string HandlerArchivedEvents(const std::string& archive)
{
    std::string text;
    FileEntryInfoList folders;
    // Files lying directly in the archive are skipped. The joined text can be compared as a whole
    // because the tests that use it have at most one session with events left.
    GetFileSystem().Enumerate(archive.c_str(), folders, false, kEnumerateSkipFiles);
    for (size_t i = 0; i < folders.size(); ++i)
        text += TemporaryFolder::ReadFile(std::string(folders[i].path) + "/e");
    return text;
}

// Turns each callback into one line of text, in order of arrival. The mutex is needed because
// callbacks can come from another thread: the test of asynchronous reads gets them while its own
// thread only sleeps.
struct RecordingHandlerListener : ICloudServiceHandlerListener
{
    std::mutex lock;
    std::vector<std::string> log;
    void OnDownloadDone(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t code) override
    {
        std::lock_guard<std::mutex> l(lock);
        // Empty values leave two spaces in a row; a reply without an entity tag gives "download
        // other  changed 404".
        log.push_back("download " + std::string(fileName.c_str()) + " " + entityTag.c_str() + " " + (changed ? "changed" : "same") + " " +
                      std::to_string(code));
    }
    void OnFileRead(const core::string& fileName, const core::string& contents, bool success) override
    {
        std::lock_guard<std::mutex> l(lock);
        log.push_back("read " + std::string(fileName.c_str()) + " " + contents.c_str() + " " + (success ? "ok" : "failed"));
    }
    // Returns a copy, so the caller can look at it without holding the lock while more callbacks
    // arrive.
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> l(lock);
        return log;
    }
};

class CloudServiceHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All of this has to be in place before a test initializes a handler. The tests keep their
        // handlers as locals, so these are gone before TearDown takes the factory and the folder
        // away.
        EnsureWebRequestSystem();
        SetCloudServiceBaseFolder(m_Folder.Path().c_str());
        WebRequestRestClient::SetRequestFactory(&CreateHandlerScriptedRequest);
    }
    void TearDown() override
    {
        WebRequestRestClient::SetRequestFactory(nullptr);
        SetCloudServiceBaseFolder(nullptr);
    }

    TemporaryFolder m_Folder;
};

TEST_F(CloudServiceHandlerTest, OneHandlerPerKnownType)
{
    CloudServiceHandlers handlers;
    // Types 1 and 2 are the only ones with a handler. Zero, a negative number and the first value
    // past the end must yield null and not a new handler.
    const int32_t refused[] = {0, 3, 7, -1};
    for (int32_t type : refused)
        EXPECT_EQ(nullptr, handlers.GetOrCreateServiceHandler(type)) << type;
    CloudServiceHandler* analytics = handlers.GetOrCreateServiceHandler(1);
    ASSERT_NE(nullptr, analytics);
    EXPECT_EQ(analytics, handlers.GetOrCreateServiceHandler(1));
    CloudServiceHandler* editor = handlers.GetOrCreateServiceHandler(2);
    ASSERT_NE(nullptr, editor);
    EXPECT_NE(analytics, editor);
    EXPECT_FALSE(analytics->IsInitialized());
    EXPECT_STREQ("Analytics", GetCloudServiceName(1));
    EXPECT_STREQ("Editor", GetCloudServiceName(2));
    // Type 0 has a name although it has no handler, while 3 has neither: a caller that prints the
    // name must be ready for null.
    EXPECT_STREQ("UnknownType", GetCloudServiceName(0));
    EXPECT_EQ(nullptr, GetCloudServiceName(3));
}

TEST_F(CloudServiceHandlerTest, FoldersAndTheInitializeFlags)
{
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    const std::string service = m_Folder.Path() + "/Zolva/P/Analytics";
    m_Folder.MakeFolder("Zolva");
    m_Folder.MakeFolder("Zolva/P");
    m_Folder.MakeFolder("Zolva/P/Analytics");
    m_Folder.MakeFolder("Zolva/P/Analytics/ArchivedEvents");
    m_Folder.WriteFile("Zolva/P/Analytics/values", "{}");
    m_Folder.WriteFile("Zolva/P/Analytics/ArchivedEvents/old", "x");

    // The archive is emptied but exists again when Initialize returns, so sessions can be written
    // at once.
    ASSERT_TRUE(handler->Initialize("P", kCloudInitDeleteArchive));
    EXPECT_EQ(service, std::string(handler->GetServiceFolder().c_str()));
    EXPECT_EQ(service + "/ArchivedEvents", std::string(handler->GetArchiveFolder().c_str()));
    EXPECT_TRUE(HandlerPathExists(service + "/values"));             // bit 0: only the archive goes
    EXPECT_FALSE(HandlerPathExists(service + "/ArchivedEvents/old"));
    EXPECT_TRUE(HandlerPathExists(service + "/ArchivedEvents"));
    // A second Initialize without a Shutdown in between is refused and leaves the count of active
    // handlers at 1. Shutdown answers false in the same way when there is nothing to shut down.
    EXPECT_FALSE(handler->Initialize("P", 0));
    EXPECT_EQ(1u, handlers.GetActiveCount());
    ASSERT_TRUE(handler->Shutdown());
    EXPECT_EQ(0u, handlers.GetActiveCount());
    EXPECT_FALSE(handler->Shutdown());

    m_Folder.WriteFile("Zolva/P/Analytics/config", "{}");
    // "values" survived the first round and "config" has just been added; both go with the service
    // folder, and an empty archive is then made anew.
    ASSERT_TRUE(handler->Initialize("P", kCloudInitDeleteServiceFolder));
    EXPECT_FALSE(HandlerPathExists(service + "/values"));
    EXPECT_FALSE(HandlerPathExists(service + "/config"));
    EXPECT_TRUE(HandlerPathExists(service + "/ArchivedEvents"));
    handler->Shutdown();
}

TEST_F(CloudServiceHandlerTest, ProjectIdsThatLeaveTheirFolderAreRefused)
{
    m_Folder.MakeFolder("Zolva");
    m_Folder.MakeFolder("Zolva/x");
    m_Folder.MakeFolder("Zolva/x/Analytics");
    // Two files act as bait. From the "Zolva" folder the id "../x" would lead to x/Analytics, and
    // the plain id "x" would lead to Zolva/x/Analytics; neither file may vanish.
    m_Folder.WriteFile("Zolva/x/Analytics/keep", "1");
    m_Folder.MakeFolder("x");
    m_Folder.MakeFolder("x/Analytics");
    m_Folder.WriteFile("x/Analytics/keep", "1");
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    const char* refused[] = {"", "../x", "..", ".", "a/b", "a\\b", "x/..", "..\\x"};
    for (const char* id : refused)
    {
        EXPECT_FALSE(IsValidCloudProjectId(id)) << id;
        // Both delete flags are set, so an id that was wrongly accepted would destroy files and be
        // noticed by the checks below.
        EXPECT_FALSE(handler->Initialize(id, kCloudInitDeleteServiceFolder | kCloudInitDeleteArchive)) << id;
    }
    EXPECT_FALSE(handler->Initialize(nullptr, 0));
    EXPECT_TRUE(HandlerPathExists(m_Folder / "x/Analytics/keep"));
    EXPECT_TRUE(HandlerPathExists(m_Folder / "Zolva/x/Analytics/keep"));
    EXPECT_TRUE(IsValidCloudProjectId("x"));
    // Dots are refused only where they make up a whole path step; inside a name they are allowed.
    EXPECT_TRUE(IsValidCloudProjectId("a.b-c_d"));
}

TEST_F(CloudServiceHandlerTest, DownloadsRunOneAfterAnother)
{
    ScriptedReply first;
    first.body = "{\"c\":1}";
    first.headers = {{"ETag", "\"e1\""}};
    ScriptedReply second;
    second.status = 404;
    TransportScript::Get().Reset({first, second});

    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    RecordingHandlerListener listener;
    handler->SetListener(&listener);
    EXPECT_FALSE(handler->DownloadFile("config", "http://example.invalid/c", {}, ""));   // not initialized
    ASSERT_TRUE(handler->Initialize("P", 0));
    ASSERT_TRUE(handler->DownloadFile("config", "http://example.invalid/c", {{"Accept", "*/*"}}, ""));
    ASSERT_TRUE(handler->DownloadFile("other", "http://example.invalid/o", {}, "{\"q\":1}"));
    // A file name that leaves the service folder is refused before it is queued, so the count
    // below stays at 2.
    EXPECT_FALSE(handler->DownloadFile("../escape", "http://example.invalid/o", {}, ""));
    EXPECT_EQ(2u, handler->GetDownloadCount());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handler->GetDownloadCount() != 0 && std::chrono::steady_clock::now() < end)
    {
        // With 2 downloads left at most 1 request may have been seen, and with 1 left at most 2. A
        // second request sent while the first was still open would break the bound.
        EXPECT_LE(TransportScript::Get().SeenCount(), 3u - handler->GetDownloadCount());  // never both at once
        handlers.Update();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(0u, handler->GetDownloadCount());
    const std::vector<std::string> log = listener.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("download config \"e1\" changed 200", log[0]);
    // A failed download is reported to the listener too, with its status code, and makes way for
    // whatever comes next.
    EXPECT_EQ("download other  changed 404", log[1]);
    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(int32_t(kWebRequestMethodGet), seen[0].method);
    // The body decides the method: an empty one makes a GET, any other a POST.
    EXPECT_EQ(int32_t(kWebRequestMethodPost), seen[1].method);
    EXPECT_EQ("{\"q\":1}", seen[1].body);
    EXPECT_EQ("{\"c\":1}", TemporaryFolder::ReadFile(m_Folder / "Zolva/P/Analytics/config"));
    // The listener is declared after the handlers and so is destroyed before them; the handler has
    // to be shut down while the listener still exists.
    handler->Shutdown();
}

TEST_F(CloudServiceHandlerTest, FilesAndTheEditorHandler)
{
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    RecordingHandlerListener listener;
    handler->SetListener(&listener);
    // A recognisable text shows that a failed read leaves the caller's string as it was.
    core::string text("unchanged");
    EXPECT_FALSE(handler->ReadFile("values", text));
    ASSERT_TRUE(handler->Initialize("P", 0));
    EXPECT_FALSE(handler->ReadFile("values", text));
    EXPECT_EQ("unchanged", std::string(text.c_str()));
    ASSERT_TRUE(handler->WriteFile("values", "a longer text", 13));
    // Shorter on purpose of the check: had the old content not been cut off, the file would read
    // "shortger text".
    ASSERT_TRUE(handler->WriteFile("values", "short", 5));
    ASSERT_TRUE(handler->ReadFile("values", text));
    EXPECT_EQ("short", std::string(text.c_str()));
    EXPECT_FALSE(handler->WriteFile("../values", "x", 1));

    ASSERT_TRUE(handler->ReadFileAsync("values"));
    ASSERT_TRUE(handler->ReadFileAsync("missing"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Nothing is pumped here, so the results have to arrive without help from this thread.
    while (listener.Log().size() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<std::string> log = listener.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("read values short ok", log[0]);
    EXPECT_EQ("read missing  failed", log[1]);

    CloudServiceHandler* editor = handlers.GetOrCreateServiceHandler(2);
    ASSERT_TRUE(editor->Initialize("P", 0));
    EXPECT_EQ(2u, handlers.GetActiveCount());
    // One frame is enough to take the editor handler off the active list, while the analytics
    // handler stays.
    handlers.Update();
    EXPECT_EQ(1u, handlers.GetActiveCount());     // the editor handler left at the first frame
    handler->Shutdown();
    editor->Shutdown();
}
}

namespace
{
// Global because a scheduler job is a plain function with one pointer argument, which here already
// carries the job's number.
struct SchedulerOrderRecord
{
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::string> threadNames;
};
SchedulerOrderRecord g_SchedulerOrder;

void RecordSchedulerJob(void* data)
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // The pause makes 50 jobs take at least 2.5 ms, so Stop is likely to find jobs still waiting,
    // which is the case this test is about.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::lock_guard<std::mutex> l(g_SchedulerOrder.lock);
    // The pointer is never followed; the number was packed into it when the job was scheduled.
    g_SchedulerOrder.order.push_back(int(reinterpret_cast<intptr_t>(data)));
    g_SchedulerOrder.threadNames.push_back(name);
}

TEST(CloudJobScheduler, RunsJobsInOrderOnItsWorker)
{
    CloudJobScheduler scheduler;
    // Stop before Start and a second Start both answer false, so a caller can tell that nothing
    // happened.
    EXPECT_FALSE(scheduler.Stop());
    ASSERT_TRUE(scheduler.Start());
    EXPECT_FALSE(scheduler.Start());
    for (intptr_t i = 0; i < 50; ++i)
        EXPECT_TRUE(scheduler.ScheduleJob(&RecordSchedulerJob, reinterpret_cast<void*>(i)));
    ASSERT_TRUE(scheduler.Stop());     // queued jobs still run before the worker exits
    std::lock_guard<std::mutex> l(g_SchedulerOrder.lock);
    ASSERT_EQ(50u, g_SchedulerOrder.order.size());
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(i, g_SchedulerOrder.order[size_t(i)]);
        EXPECT_EQ("Worker Thread", g_SchedulerOrder.threadNames[size_t(i)]);
    }
}

TEST_F(CloudServiceHandlerTest, EventsTravelFromTheQueueToTheServer)
{
    TransportScript::Get().Reset({ScriptedReply()});
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize("P", 0));
    DispatchConfig config;
    config.mode1Url = "http://example.invalid/v1/events";
    // With 0 there is no limit per request, which is why all three events are expected in a single
    // body.
    config.maxEventsPerRequest = 0;
    ASSERT_TRUE(handler->StartSession("{\"s\":1}", 3, 600));
    ASSERT_TRUE(handler->Configure(config, {{"X-Project", "P"}}));
    for (int i = 0; i < 3; ++i)
    {
        CloudEventRecord* record = new CloudEventRecord(("{\"n\":" + std::to_string(i) + "}").c_str(), 0);
        EXPECT_TRUE(handler->QueueEvent(record));
        record->Release();
    }
    const std::string archive = handler->GetArchiveFolder().c_str();
    // Counts files as well as folders, so anything left behind in the archive is noticed.
    auto archivedCount = [&archive]() {
        FileEntryInfoList entries;
        GetFileSystem().Enumerate(archive.c_str(), entries, false, 0);
        return entries.size();
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // All three conditions are needed. The request is seen before its reply has been handled, and
    // the dispatcher can be idle before the session has been filed.
    while (std::chrono::steady_clock::now() < end &&
           !(TransportScript::Get().SeenCount() == 1 && handler->GetDispatcher().IsIdle() && archivedCount() == 0))
    {
        handlers.Update();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The session is closed first, then sending stops, then the handler shuts down; the later
    // tests keep to the same order.
    handler->EndSession();
    handler->StopDispatcher();
    handler->Shutdown();     // the worker finishes before the check
    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"n\":0},{\"n\":1},{\"n\":2}]}", seen[0].body);
    bool project = false;
    for (const auto& h : seen[0].requestHeaders)
        project |= h.first == "X-Project" && h.second == "P";
    EXPECT_TRUE(project);
    EXPECT_EQ(0u, archivedCount());      // delivered and deleted
}

TEST_F(CloudServiceHandlerTest, DeliverQueuedPostsWhatWasQueuedBeforeItReturns)
{
    TransportScript::Get().Reset({ScriptedReply()});
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    EXPECT_FALSE(handler->DeliverQueued(1000)) << "not initialized";
    ASSERT_TRUE(handler->Initialize("P", 0));
    const std::string archive = handler->GetArchiveFolder().c_str();
    auto archivedEvents = [&archive]() { return HandlerArchivedEvents(archive); };
    auto queue = [handler](const char* text) {
        CloudEventRecord* record = new CloudEventRecord(text, 0);
        EXPECT_TRUE(handler->QueueEvent(record));
        record->Release();
    };
    // The session stays open through the whole test, so each body below carries the same header
    // {"s":1} even though the events are delivered in separate batches.
    ASSERT_TRUE(handler->StartSession("{\"s\":1}", 100, 600));

    // No dispatcher running (no endpoint): nothing to wait for, the events are filed.
    queue("{\"n\":0}");
    // True although nothing was sent: with no dispatcher the call has done its work once the event
    // is on disk.
    EXPECT_TRUE(handler->DeliverQueued(1000));
    EXPECT_EQ(0u, TransportScript::Get().SeenCount());
    EXPECT_EQ("{\"n\":0}\n", archivedEvents());

    // Running: the archived session and the new one are both posted before it returns; nothing
    // else is pumped.
    DispatchConfig config;
    config.mode1Url = "http://example.invalid/v1/events";
    config.maxEventsPerRequest = 0;
    // Two delays mean two retries after the first post, three posts in all.
    config.retryDelays = {2, 2};
    ASSERT_TRUE(handler->Configure(config, {}));
    queue("{\"n\":1}");
    queue("{\"n\":2}");
    EXPECT_TRUE(handler->DeliverQueued(5000));
    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_EQ(2u, seen.size());
    // The older session goes first, and the two are not merged although their headers are equal.
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"n\":0}]}", seen[0].body);
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"n\":1},{\"n\":2}]}", seen[1].body);
    EXPECT_EQ("", archivedEvents()) << "delivered and deleted";

    // A failed post is retried at once instead of after its delay (2 s here), twice at most.
    ScriptedReply failed;
    failed.status = 503;
    TransportScript::Get().Reset({failed, failed, ScriptedReply()});
    queue("{\"n\":3}");
    // The limit of 1.5 seconds is shorter than a single delay of 2 seconds, so reaching the third
    // post within it shows that the delays are not waited for.
    EXPECT_TRUE(handler->DeliverQueued(1500));
    EXPECT_EQ(3u, TransportScript::Get().SeenCount());
    EXPECT_EQ("", archivedEvents()) << "delivered at the third post";
    // Reset also clears the exchanges seen so far, so the count starts from 0 again. The single
    // reply serves all three posts, as the last scripted one is repeated.
    TransportScript::Get().Reset({failed});
    queue("{\"n\":4}");
    // True means that the work ended within the limit, not that the events arrived; here each post
    // failed and the event is still in the archive.
    EXPECT_TRUE(handler->DeliverQueued(1500));
    EXPECT_EQ(3u, TransportScript::Get().SeenCount()) << "the first post and two retries";
    EXPECT_EQ("{\"n\":4}\n", archivedEvents()) << "kept for the next run";
    handler->EndSession();
    handler->StopDispatcher();
    handler->Shutdown();
}
}

namespace
{
std::string ConfigSwapHeader(const SeenExchange& seen, const char* name)
{
    for (const auto& h : seen.requestHeaders)
        if (h.first == name)
            return h.second;
    return "<none>";
}

// The n of each {"n":...} event in a body, in order.
std::vector<int> ConfigSwapEventNumbers(const std::string& body)
{
    std::vector<int> numbers;
    // Stepping on by one character finds each event once, and the session header {"s":1} is not
    // matched. The body [{"n":3},{"n":4}] gives 3 and 4.
    for (size_t at = body.find("{\"n\":"); at != std::string::npos; at = body.find("{\"n\":", at + 1))
        numbers.push_back(std::atoi(body.c_str() + at + 5));
    return numbers;
}

// Settings that differ in every member a post reads; the post's URL and its "X-Config" header
// name the same k when both came from one configuration.
DispatchConfig ConfigSwapSettings(int k)
{
    // For k = 2 this gives the path ending in /2, at most 3 events per request, a delay of 3 and
    // the key "events2". A post that mixed two configurations would therefore contradict itself
    // somewhere.
    DispatchConfig config;
    config.mode1Url = ("http://example.invalid/v1/events/" + std::to_string(k)).c_str();
    config.maxEventsPerRequest = uint32_t(k + 1);
    config.retryDelays = {uint32_t(k + 1)};
    config.eventsKey = ("events" + std::to_string(k)).c_str();
    config.maxContinuousRequests = 0;   // no pause after 20 posts in a row
    return config;
}

// A quit gives its last post a bounded time; a server that answers later leaves the session in the
// archive, and the next run posts it again as the same data block, so that the server can tell it
// has the block already.
TEST_F(CloudServiceHandlerTest, APostThatOutlastsTheQuitIsSentByTheNextRunAsTheSameBlock)
{
    ScriptedReply unanswered;
    unanswered.never = true;   // answers only when the quit aborts it
    TransportScript::Get().Reset({unanswered});
    DispatchConfig config;
    config.mode1Url = "http://example.invalid/v1/events";
    config.maxEventsPerRequest = 0;
    // Spelt out and not asked from a handler, because the archive is read after the handlers of
    // each run have been destroyed.
    const std::string archive = m_Folder.Path() + "/Zolva/P/Analytics/ArchivedEvents";
    auto archivedEvents = [&archive]() { return HandlerArchivedEvents(archive); };
    {
        // The inner scope stands for one run of the program: everything but the files in the
        // temporary folder is gone at its end.
        CloudServiceHandlers handlers;
        CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
        ASSERT_TRUE(handler->Initialize("P", 0));
        ASSERT_TRUE(handler->StartSession("{\"s\":1}", 100, 600));
        ASSERT_TRUE(handler->Configure(config, {}));
        for (const char* text : {"{\"n\":1}", "{\"n\":2}"})
        {
            CloudEventRecord* record = new CloudEventRecord(text, 0);
            EXPECT_TRUE(handler->QueueEvent(record));
            record->Release();
        }
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE(handler->DeliverQueued(300)) << "the limit ran out";
        // Together with the false result this shows that the call used up its limit and did not
        // give up early.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
        EXPECT_EQ(1u, TransportScript::Get().SeenCount()) << "the post is under way";
        handler->EndSession();
        handler->StopDispatcher();
        handler->Shutdown();   // the quit: the post is abandoned
    }
    // The unanswered post ended by being aborted, so no reply can have told the handler that the
    // events were delivered.
    EXPECT_EQ(1, TransportScript::Get().Aborts());
    EXPECT_EQ("{\"n\":1}\n{\"n\":2}\n", archivedEvents()) << "kept for the next run";

    // The next run: the same body, so the same block id; its attempt count starts again.
    std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    // The exchanges of the first run are copied out beforehand, because Reset empties the record.
    TransportScript::Get().Reset({ScriptedReply()});
    {
        CloudServiceHandlers handlers;
        CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
        ASSERT_TRUE(handler->Initialize("P", 0));
        // A different header from the first run. The post must still say {"s":1}, which shows that
        // the header is kept with the archived session and not taken from the current one.
        ASSERT_TRUE(handler->StartSession("{\"s\":2}", 100, 600));
        ASSERT_TRUE(handler->Configure(config, {}));
        EXPECT_TRUE(handler->DeliverQueued(10000));
        handler->EndSession();
        handler->StopDispatcher();
        handler->Shutdown();
    }
    const std::vector<SeenExchange> again = TransportScript::Get().Seen();
    ASSERT_EQ(1u, seen.size());
    ASSERT_EQ(1u, again.size()) << "the new session had no events: only the archived one is posted";
    const std::string body = "{\"header\":{\"s\":1},\"events\":[{\"n\":1},{\"n\":2}]}";
    EXPECT_EQ(body, seen[0].body);
    EXPECT_EQ(body, again[0].body);
    EXPECT_EQ(ConfigSwapHeader(seen[0], "data_block_id"), ConfigSwapHeader(again[0], "data_block_id"));
    // The id depends on nothing but the bytes of the body, so it can be computed here and must
    // agree with the header sent by either run.
    EXPECT_EQ(std::string(MakeDataBlockId(body.data(), body.size()).text), ConfigSwapHeader(again[0], "data_block_id"));
    // Counting starts at 1 for the first attempt, and the abandoned post is not carried over into
    // the next run.
    EXPECT_EQ("1", ConfigSwapHeader(seen[0], "data_retry_count"));
    EXPECT_EQ("1", ConfigSwapHeader(again[0], "data_retry_count"));
    EXPECT_EQ("", archivedEvents()) << "delivered by the next run, then deleted";
}

TEST_F(CloudServiceHandlerTest, ConfigurationsAppliedWhileEventsAreDispatchedReachEachPostWhole)
{
    TransportScript::Get().Reset({ScriptedReply()});
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize("P", 0));
    ASSERT_TRUE(handler->StartSession("{\"s\":1}", 4, 600));
    ASSERT_TRUE(handler->Configure(ConfigSwapSettings(0), {{"X-Config", "0"}}));
    const int kEvents = 400;
    for (int i = 0; i < kEvents; ++i)
    {
        CloudEventRecord* record = new CloudEventRecord(("{\"n\":" + std::to_string(i) + "}").c_str(), 0);
        EXPECT_TRUE(handler->QueueEvent(record));
        record->Release();
        // A different configuration every few events, applied while the worker posts.
        if (i % 3 == 2)
        {
            // The settings rotate: after event 2 comes k = 0, after 5 comes 1, after 8 comes 2,
            // and after 11 it is 0 again.
            const int k = (i / 3) % 3;
            ASSERT_TRUE(handler->Configure(ConfigSwapSettings(k), {{"X-Config", std::to_string(k).c_str()}}));
        }
        handlers.Update();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        // Eight short pauses over the 400 events give the worker time to post between the changes
        // of configuration.
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits for what is still queued, so the count of deliveries below does not depend on how far
    // the worker had got.
    EXPECT_TRUE(handler->DeliverQueued(20000));
    handler->EndSession();
    handler->StopDispatcher();
    handler->Shutdown();

    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_FALSE(seen.empty());
    std::vector<int> delivered(kEvents, 0);
    for (const SeenExchange& post : seen)
    {
        const std::string k = ConfigSwapHeader(post, "X-Config");
        ASSERT_EQ(1u, k.size()) << post.url;
        EXPECT_EQ("http://example.invalid/v1/events/" + k, post.url) << "the URL and the headers of one configuration";
        const std::vector<int> numbers = ConfigSwapEventNumbers(post.body);
        const std::string start = "{\"header\":{\"s\":1},\"events" + k + "\":[";
        EXPECT_EQ(start, post.body.substr(0, start.size())) << "the events key of the same configuration";
        // The digit is the configuration's k, and its limit is k + 1: a post marked 2 may carry up
        // to 3 events.
        EXPECT_LE(numbers.size(), size_t(k[0] - '0' + 1)) << "at most that configuration's events per request: " << post.body;
        EXPECT_EQ(std::to_string(numbers.size()), ConfigSwapHeader(post, "event_count")) << post.body;
        // Numbers outside the range are passed over to keep the index valid.
        for (int n : numbers)
            if (n >= 0 && n < kEvents)
                ++delivered[size_t(n)];
    }
    // Exactly 1 rules out both an event lost when the configuration changed and one posted twice.
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(1, delivered[size_t(i)]) << "event " << i << " posted once";
}

TEST_F(CloudServiceHandlerTest, ANewConfigurationTakesEffectForTheNextPost)
{
    TransportScript::Get().Reset({ScriptedReply()});
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize("P", 0));
    ASSERT_TRUE(handler->StartSession("{\"s\":1}", 100, 600));
    auto queue = [handler](int n) {
        CloudEventRecord* record = new CloudEventRecord(("{\"n\":" + std::to_string(n) + "}").c_str(), 0);
        EXPECT_TRUE(handler->QueueEvent(record));
        record->Release();
    };
    ASSERT_TRUE(handler->Configure(ConfigSwapSettings(0), {{"X-Config", "0"}}));
    queue(0);
    queue(1);
    // Returns only when both events are posted, so the change of settings below cannot reach them.
    ASSERT_TRUE(handler->DeliverQueued(10000));
    EXPECT_EQ(1u, handler->GetDispatcher().GetConfig().maxEventsPerRequest) << "the first settings";

    // The running dispatcher takes the second settings for its next post, and only for it.
    ASSERT_TRUE(handler->Configure(ConfigSwapSettings(2), {{"X-Config", "2"}}));
    // The dispatcher is still running after the change, so new settings do not need a stop and a
    // start.
    EXPECT_TRUE(handler->GetDispatcher().IsRunning());
    for (int n = 2; n < 6; ++n)
        queue(n);
    ASSERT_TRUE(handler->DeliverQueued(10000));
    handler->EndSession();
    handler->StopDispatcher();
    handler->Shutdown();

    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_EQ(4u, seen.size());
    // Each row holds URL, "X-Config" and body. The first settings allow 1 event per request, so
    // events 0 and 1 go out singly; the second allow 3, so events 2 to 5 are split into 3 and 1.
    const char* expected[][3] = {
        {"http://example.invalid/v1/events/0", "0", "{\"header\":{\"s\":1},\"events0\":[{\"n\":0}]}"},
        {"http://example.invalid/v1/events/0", "0", "{\"header\":{\"s\":1},\"events0\":[{\"n\":1}]}"},
        {"http://example.invalid/v1/events/2", "2", "{\"header\":{\"s\":1},\"events2\":[{\"n\":2},{\"n\":3},{\"n\":4}]}"},
        {"http://example.invalid/v1/events/2", "2", "{\"header\":{\"s\":1},\"events2\":[{\"n\":5}]}"},
    };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(expected[i][0], seen[i].url) << i;
        EXPECT_EQ(expected[i][1], ConfigSwapHeader(seen[i], "X-Config")) << i;
        EXPECT_EQ(expected[i][2], seen[i].body) << i;
    }
}
}

namespace
{
void CloudManagerTestEnsureObjectLayer()
{
    // The object layer is set up once per process and never taken down here, so a second call has
    // to be a no-op.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
}

TEST_F(CloudServiceHandlerTest, TheManagerOwnsTheHandlersAndUpdatesThemEachFrame)
{
    CloudManagerTestEnsureObjectLayer();
    // The slot in the context is shared by the whole process, so its former content is kept and
    // put back at the end.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kCloudWebServicesManager);
    CloudWebServicesManager* manager = CreateObjectFromCode<CloudWebServicesManager>();
    ASSERT_NE(nullptr, manager);
    EXPECT_STREQ("CloudWebServicesManager", manager->GetType()->className);
    EXPECT_STREQ("CloudWebServices", manager->GetType()->module);
    EXPECT_EQ(301, manager->GetType()->classID);
    EXPECT_EQ(GlobalGameManager::GetTypeStatic(), manager->GetType()->base);

    // With no manager in the context the accessor still returns a usable set of handlers, separate
    // from the one the new manager owns.
    CloudServiceHandlers& loose = GetCloudWebServicesManager();      // no manager loaded yet
    EXPECT_NE(&manager->GetHandlers(), &loose);
    SetManagerInContext(ManagerContext::kCloudWebServicesManager, manager);
    EXPECT_EQ(manager, GetCloudWebServicesManagerPtr());
    EXPECT_EQ(&manager->GetHandlers(), &GetCloudWebServicesManager());
    CloudServiceHandler* editor = manager->GetOrCreateServiceHandler(kCloudServiceEditor);
    ASSERT_NE(nullptr, editor);
    // The manager and the global accessor must lead to the same handler, or a service would exist
    // twice over the same folder.
    EXPECT_EQ(editor, GetCloudWebServicesManager().GetOrCreateServiceHandler(kCloudServiceEditor));
    EXPECT_EQ(nullptr, manager->GetOrCreateServiceHandler(3));
    ASSERT_TRUE(editor->Initialize("P", 0));
    EXPECT_EQ(1u, manager->GetHandlers().GetActiveCount());

    // Hooks the manager into the frame step. The step is then run by name, as the player loop
    // would, and the editor handler's departure shows that the update reached the handlers.
    manager->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "CloudWebServicesUpdate"));
    EXPECT_EQ(0u, manager->GetHandlers().GetActiveCount());     // the editor handler left at the first frame

    // The context is put back before the manager is destroyed, so that it never points to a dead
    // object.
    SetManagerInContext(ManagerContext::kCloudWebServicesManager, saved);
    DestroySingleObject(manager);      // releases its handlers and leaves the step
    // False because no one is registered for the step any more; a leftover entry would call into
    // the destroyed manager.
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "CloudWebServicesUpdate"));
    // The same fallback object as at the start, so a reference taken before a manager was loaded
    // is still valid afterwards.
    EXPECT_EQ(&loose, &GetCloudWebServicesManager());
}
}
