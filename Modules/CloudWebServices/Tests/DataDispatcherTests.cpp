/*
 * Drives a DataDispatcher against a scripted loopback web server and checks which archived session
 * folders are posted, in what form and order, and which are then deleted or kept. A typical test
 * writes session folders into a temporary archive, sets the server's replies and starts the
 * dispatcher, whose jobs wait in a queue until the test's thread runs them through RunOne or Pump.
 * Time comes from two global counters, so a retry is reached by advancing the startup clock,
 * calling Update and then pumping. Results are read from the server's request log and from what is
 * left on disk. The last test instead calls BuildBody directly, without a client.
 */
#include "Modules/CloudWebServices/DataDispatcher.h"

#include "Modules/CloudWebServices/Tests/CloudLoopbackSupport.h"
#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <thread>

using namespace ZolvaEngine::CloudWebService;
using namespace webtests;

namespace
{
// The clock callbacks take no argument, so the time they report has to live in globals. The wall
// clock decides how old a session is, the startup clock when a retry is due; both stand still
// unless a test moves them.
uint64_t g_DispatchWallClock = 1700000000;
uint32_t g_DispatchStartupClock = 1000;
uint64_t DispatchTestWallClock() { return g_DispatchWallClock; }
uint32_t DispatchTestStartupClock() { return g_DispatchStartupClock; }

// Jobs wait for the test's pump; the web request's threads may add to them.
struct LockedCloudScheduler : ICloudJobScheduler
{
    std::mutex lock;
    std::deque<std::pair<CloudJobFunction, void*>> jobs;
    // Start and Stop do nothing here: jobs queued before a Stop stay in the queue and still run
    // when the test pumps.
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(CloudJobFunction function, void* data) override
    {
        std::lock_guard<std::mutex> l(lock);
        jobs.emplace_back(function, data);
        return true;
    }
    bool RunOne()
    {
        std::pair<CloudJobFunction, void*> job;
        {
            // The lock covers only taking the job out. The job runs after it is released, because
            // a running job may schedule the next one and ScheduleJob takes the same non-recursive
            // mutex.
            std::lock_guard<std::mutex> l(lock);
            if (jobs.empty())
                return false;
            job = jobs.front();
            jobs.pop_front();
        }
        job.first(job.second);
        return true;
    }
};

std::string SeenHeader(const loopback::LoggedRequest& seen, const char* name) { return seen.Header(name); }

using cloudtests::ExpectedBlockId;

// Gives each test its own server, archive folder and job queue, with a dispatcher that is
// initialized but not started, so that a test can lay out sessions and change m_Config before the
// first scan.
class DataDispatcherTest : public ::testing::Test
{
protected:
    DataDispatcherTest() : m_Server(cloudtests::LoopbackTrust::ServerIdentity(), 200), m_Dispatcher(&m_Client) {}

    void SetUp() override
    {
        EnsureWebRequestSystem();
        // The clocks are globals and keep what an earlier test added to them, so they are set back
        // before the dispatcher can read them.
        g_DispatchWallClock = 1700000000;
        g_DispatchStartupClock = 1000;
        SetCloudClocks(CloudClocks{&DispatchTestStartupClock, &DispatchTestWallClock});
        m_Archive = m_Folder.MakeFolder("ArchivedEvents");
        m_Config.mode1Url = m_Server.Url("/v1/events").c_str();
        m_Config.mode2Url = m_Server.Url("/v2/events").c_str();
        ASSERT_TRUE(m_Dispatcher.Initialize(m_Archive.c_str(), m_Buffer, sizeof m_Buffer, &m_Scheduler));
    }
    void TearDown() override
    {
        // The order matters: Stop comes first so that pumping does not start further posts, then
        // the queued jobs, which hold raw data pointers, run out while the dispatcher is still
        // initialized, and only then is it shut down. The real clocks return last.
        m_Dispatcher.Stop();
        Pump();
        m_Dispatcher.Shutdown();
        SetCloudClocks(CloudClocks{nullptr, nullptr});
    }

    // Gives the same list to the three paths in use. Replies are taken in order and the last one
    // repeats, so a single 503 fails every later attempt too. The server's request count is not
    // reset by this; ClearLog does that.
    void Replies(std::vector<loopback::Reply> replies)
    {
        m_Server.Route("/v1/events", replies);
        m_Server.Route("/v2/events", replies);
        m_Server.Route("/own", replies);
    }
    static loopback::Reply Status(int status, std::string body = std::string()) { return loopback::Status(status, std::move(body)); }

    // Runs jobs and waits for requests until neither is left (bounded).
    void Pump()
    {
        // Work alternates between the two sides: a job may start a request, and a finished request
        // may queue a job. Queued jobs go first, and a request is waited for only when the queue
        // is empty. The bound turns an endless exchange into a test failure instead of a hang.
        for (int i = 0; i < 10000; ++i)
        {
            if (m_Scheduler.RunOne())
                continue;
            ZolvaWebRequestProtoBase* request = m_Client.GetWebRequest();
            if (request != nullptr && request->GetState() == ZolvaWebRequestProtoBase::kStateInProgress)
            {
                // A failed ASSERT leaves only Pump, not the test that called it, so the test's
                // remaining checks still run.
                ASSERT_TRUE(WaitUntilDone(*request, 20.0));
                continue;
            }
            {
                // The request may have ended and queued its job after RunOne found the queue empty
                // but before its state was read. Without this second look, Pump would return with
                // that job still waiting.
                std::lock_guard<std::mutex> l(m_Scheduler.lock);
                if (!m_Scheduler.jobs.empty())
                    continue;
            }
            return;
        }
        FAIL() << "the dispatcher did not settle";
    }

    // Writes one archived session and returns its folder name: events go to "e", one per line, the
    // header to "s" and, if given, the mode marker to "g". Without a marker the session is sent in
    // mode one.
    std::string Session(uint64_t creation, uint16_t seq, const std::string& header, const std::vector<std::string>& events,
                        const char* marker = nullptr)
    {
        // The number before the dot is the creation time times 100000 plus the sequence:
        // 1699999000 and 1 give "169999900000001.00000000". A 16-bit sequence stays below 100000,
        // so it cannot spill into the time, and older sessions sort first.
        const std::string name = std::to_string(creation * 100000ull + seq) + ".00000000";
        const std::string folder = m_Archive + "/" + name;
        mkdir(folder.c_str(), 0755);
        std::string e;
        for (const std::string& text : events)
            e += text + "\n";
        m_Folder.WriteFile("ArchivedEvents/" + name + "/e", e);
        m_Folder.WriteFile("ArchivedEvents/" + name + "/s", header);
        if (marker != nullptr)
            m_Folder.WriteFile("ArchivedEvents/" + name + "/g", marker);
        return name;
    }
    // The name is relative to the archive and may go deeper, as in name + "/e" for a single file
    // of a session.
    bool Exists(const std::string& name) const
    {
        struct stat st;
        return stat((m_Archive + "/" + name).c_str(), &st) == 0;
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse.
    // The dispatcher is last because it is given pointers to the client, the scheduler and the
    // buffer, which must outlive it.
    cloudtests::LoopbackTrust m_Trust;
    loopback::ScriptedServer m_Server;
    TemporaryFolder m_Folder;
    std::string m_Archive;
    char m_Buffer[2048];
    LockedCloudScheduler m_Scheduler;
    WebRequestRestClient m_Client;
    DispatchConfig m_Config;
    DataDispatcher m_Dispatcher;
};

// Events of a session already being sent go out back to back. The older session appears only after
// the first request, so it would be second in the log if the dispatcher scanned again between
// events; it has to come fourth.
TEST_F(DataDispatcherTest, OneRequestPerEventWithoutANewScanBetween)
{
    Replies({Status(200)});
    const std::string first = Session(1699999000, 1, "{\"h\":1}", {"{\"a\":1}", "{\"a\":2}", "{\"a\":3}"});
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    // Run only the scan and the first request, then put an older session in front.
    ASSERT_TRUE(m_Scheduler.RunOne());
    ASSERT_TRUE(WaitUntilDone(*m_Client.GetWebRequest(), 10.0));
    // Its name begins with a smaller number than the first session's, so a fresh scan would pick
    // it before the two events still unsent.
    const std::string older = Session(1699998000, 1, "{}", {"{\"old\":1}"});
    Pump();

    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(4u, seen.size());
    const char* expected[] = {"{\"header\":{\"h\":1},\"events\":[{\"a\":1}]}", "{\"header\":{\"h\":1},\"events\":[{\"a\":2}]}",
                              "{\"header\":{\"h\":1},\"events\":[{\"a\":3}]}", "{\"header\":{},\"events\":[{\"old\":1}]}"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], seen[i].body) << i;
        EXPECT_EQ("/v1/events", seen[i].target);
        EXPECT_EQ("POST", seen[i].method);
        EXPECT_EQ("application/json", SeenHeader(seen[i], "Content-Type"));
        EXPECT_EQ("*/*", SeenHeader(seen[i], "Accept"));
        EXPECT_EQ("1", SeenHeader(seen[i], "event_count"));
        EXPECT_EQ("1", SeenHeader(seen[i], "data_retry_count"));
        EXPECT_EQ("0", SeenHeader(seen[i], "expired_session_dropped"));
        EXPECT_EQ(ExpectedBlockId(seen[i].body), SeenHeader(seen[i], "data_block_id"));
        // The count runs on across sessions: the three events give 1 to 3 and the older session
        // gives 4. Once nothing is left to send it is back at 0, as checked below.
        EXPECT_EQ(std::to_string(i + 1), SeenHeader(seen[i], "continuous_request"));
    }
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(older));
    EXPECT_TRUE(m_Dispatcher.IsIdle());
    EXPECT_EQ(0u, m_Dispatcher.GetContinuousRequests());
}

TEST_F(DataDispatcherTest, AScheduledJobCountsAsSendingUntilItHasRun)
{
    Replies({Status(200)});
    EXPECT_FALSE(m_Dispatcher.IsSending()) << "not running";
    Session(1699999000, 1, "{}", {"{\"a\":1}"});
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    // The scan is scheduled, not run: the dispatcher is still idle, but a wait for it must not end.
    EXPECT_TRUE(m_Dispatcher.IsIdle());
    EXPECT_TRUE(m_Dispatcher.IsSending());
    Pump();
    EXPECT_EQ(1u, m_Server.Log().size());
    EXPECT_FALSE(m_Dispatcher.IsSending()) << "every job ran and the post ended";
}

TEST_F(DataDispatcherTest, AnAnswerThatArrivesAfterTheStopStillDecidesWhatStaysArchived)
{
    // A quit stops the dispatcher when its wait runs out, perhaps while a post is on its way: an
    // accepted post leaves the archive (else the next run sends it again), a failed one stays.
    struct Case
    {
        int status;
        bool kept;
    };
    // A 404 is treated like an acceptance: the server has given its final answer, so the folder
    // goes. Only the 503 leaves the session for a later run.
    const Case cases[] = {{200, false}, {404, false}, {503, true}};
    for (const Case& c : cases)
    {
        loopback::Reply held = Status(c.status);
        // The delay leaves time to call Stop while the post is still unanswered.
        held.delayMs = 500;
        Replies({held});
        m_Server.ClearLog();
        // The status doubles as the sequence number, which gives each case a folder name of its
        // own.
        const std::string name = Session(1699999000, uint16_t(c.status), "{}", {"{\"a\":1}"});
        ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        ASSERT_TRUE(m_Scheduler.RunOne()) << "the scan, which posts";
        ZolvaWebRequestProtoBase* request = m_Client.GetWebRequest();
        ASSERT_NE(nullptr, request);
        ASSERT_TRUE(m_Dispatcher.Stop());
        ASSERT_TRUE(WaitUntilDone(*request, 20.0));
        // The answer has arrived, but the folder's fate is decided in a job that is still queued,
        // so the checks below need this pump.
        Pump();
        EXPECT_EQ(1u, m_Server.Count()) << c.status;
        EXPECT_EQ(c.kept, Exists(name)) << c.status;
        EXPECT_TRUE(m_Dispatcher.IsIdle()) << c.status;
        EXPECT_EQ(0u, m_Dispatcher.GetRetryWait()) << c.status << ": a stopped dispatcher waits for no retry";

        // The next start sends only what was not accepted.
        Replies({Status(200)});
        ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        Pump();
        // The count runs on from ClearLog: one post before the stop, plus a second one only where
        // the session was kept.
        EXPECT_EQ(c.kept ? 2u : 1u, m_Server.Count()) << c.status;
        EXPECT_FALSE(Exists(name)) << c.status;
        ASSERT_TRUE(m_Dispatcher.Stop());
    }
}

namespace
{
// Each read moves this clock on by 1000 s, so a 60 s deadline measured on it would have passed by
// the second read.
std::atomic<double> g_RacingEngineSeconds{0.0};
// The engine clock of a headless run is virtual: it may run far ahead of real time.
double RacingEngineClock()
{
    const double now = g_RacingEngineSeconds.load() + 1000.0;
    g_RacingEngineSeconds.store(now);
    return now;
}
// Restores the normal clock on leaving the scope, also when a failed ASSERT returns early, so that
// later tests do not run on the racing one.
struct RacingEngineClockScope
{
    RacingEngineClockScope() { SetTimeSinceStartupClockForTests(&RacingEngineClock); }
    ~RacingEngineClockScope() { SetTimeSinceStartupClockForTests(nullptr); }
};
}

TEST_F(DataDispatcherTest, APostsDeadlineRunsOnRealTimeNotOnTheEngineClock)
{
    Replies({Status(200)});
    const std::string name = Session(1699999000, 1, "{}", {"{\"a\":1}"});
    // The test rests on this default: it must be longer than the loopback server takes to answer
    // and shorter than one step of the racing clock.
    ASSERT_EQ(60u, m_Config.requestTimeoutSeconds);
    {
        RacingEngineClockScope racing;
        ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        Pump();
    }
    EXPECT_EQ(1u, m_Server.Count());
    EXPECT_EQ(0u, m_Dispatcher.GetRetryWait()) << "the answered post did not time out";
    EXPECT_FALSE(Exists(name));
}

TEST_F(DataDispatcherTest, BodiesOfModesOneTwoAndThree)
{
    Replies({Status(200)});
    // Zero means no limit, so the valid events of a session travel in one request.
    m_Config.maxEventsPerRequest = 0;
    // An empty header leaves the "header" member out of the body altogether. The line that is not
    // JSON is skipped and not counted, so event_count is 2 of 3.
    Session(1699999000, 1, "", {"{\"a\":1}", "not json", "{\"b\":2}"});
    Session(1699999000, 2, "", {"{\"c\":3}", "{\"d\":4}"}, "2");
    // In mode two a header becomes a first line of its own, wrapped in "common". The session
    // before it has no header, and its body starts directly with the events.
    Session(1699999000, 3, "{\"h\":1}", {"{\"e\":5}"}, "2");
    // A mode three marker carries its own URL after the bar. The event text is sent unparsed,
    // without a wrapper or a closing line break, and so need not be JSON.
    Session(1699999000, 4, "{}", {"plain text, sent as is"}, ("3|" + m_Server.Url("/own")).c_str());
    // Plain http to a host other than the local machine is not allowed in mode three. The session
    // is dropped without a request and its folder is deleted, not kept for another try.
    const std::string refused = Session(1699999000, 5, "{}", {"{\"f\":6}"}, "3|http://elsewhere.example/x");
    // "[1]" is well-formed JSON, but an event has to be an object, so it is skipped just like
    // "bad".
    Session(1699999000, 6, "{}", {"bad", "[1]"});     // nothing valid: no request
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ("{\"events\":[{\"a\":1},{\"b\":2}]}", seen[0].body);
    EXPECT_EQ("2", SeenHeader(seen[0], "event_count"));
    EXPECT_EQ("{\"c\":3}\n{\"d\":4}\n", seen[1].body);
    EXPECT_EQ("/v2/events", seen[1].target);
    EXPECT_EQ("{\"common\":{\"h\":1}}\n{\"e\":5}\n", seen[2].body);
    EXPECT_EQ("plain text, sent as is", seen[3].body);
    EXPECT_EQ("/own", seen[3].target);
    EXPECT_EQ("1", SeenHeader(seen[3], "event_count"));
    EXPECT_FALSE(Exists(refused));
}

TEST_F(DataDispatcherTest, ClientErrorsAreFinalServerErrorsRepeat)
{
    m_Config.retryDelays = {5, 30, 300};
    // The first event uses up the 404, the second gets the 503 and, when repeated, the 200.
    Replies({Status(404), Status(503), Status(200)});
    Session(1699999000, 1, "{}", {"{\"a\":1}", "{\"a\":2}"});
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(2u, seen.size());                     // 404: not repeated, next event sent
    EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":1}]}", seen[0].body);
    EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":2}]}", seen[1].body);
    EXPECT_EQ(30u, m_Dispatcher.GetRetryWait());    // the first failure uses the second delay
    // The failure came at 1000 with a wait of 30: at 1029 Update must send nothing, at 1030 the
    // retry is due.
    g_DispatchStartupClock += 29;
    m_Dispatcher.Update();
    Pump();
    EXPECT_EQ(2u, m_Server.Count());
    g_DispatchStartupClock += 1;
    m_Dispatcher.Update();
    Pump();
    seen = m_Server.Log();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(seen[1].body, seen[2].body);
    EXPECT_EQ("2", SeenHeader(seen[2], "data_retry_count"));
    // A repeat keeps body and block id and raises only data_retry_count, so the two posts can be
    // recognized as the same block.
    EXPECT_EQ(SeenHeader(seen[1], "data_block_id"), SeenHeader(seen[2], "data_block_id"));
    EXPECT_EQ(0u, m_Dispatcher.GetRetryWait());
}

TEST_F(DataDispatcherTest, ALateFailureReportOfASettledPostDoesNotSendTheNextOneTwice)
{
    // The second post's answer is held so that it is still in flight when the retry is asked for.
    loopback::Reply held = Status(200);
    // The 400 ms keep the second post unanswered while RetryNow is called.
    held.delayMs = 400;
    Replies({Status(200), held, Status(200)});
    const std::string name = Session(1699999000, 1, "{}", {"{\"a\":1}", "{\"a\":2}"});
    ASSERT_EQ(1u, m_Config.maxEventsPerRequest);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(m_Scheduler.RunOne());   // the scan and the first post
    ASSERT_TRUE(WaitUntilDone(*m_Client.GetWebRequest(), 10.0));

    // The first post was answered (its settling job waits); a failure report of it arrives after.
    RestDownloader late;
    // Makes a downloader that reports an error although it does not belong to the post now being
    // sent. The dispatcher must not turn that report into a failure of the second post.
    late.OnError();
    m_Dispatcher.OnRestDownloaderDone(&late);
    ASSERT_TRUE(m_Scheduler.RunOne());   // settles the first post, posts the second
    // Starting a post does not mean that the server already has it, so its count is polled, for at
    // most 10 s. Asking for a retry earlier would not test the case of a post in flight.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Server.Count() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(2u, m_Server.Count()) << "the server has the second post";

    EXPECT_FALSE(m_Dispatcher.RetryNow()) << "no post is waiting to be retried";
    EXPECT_EQ(0u, m_Dispatcher.GetRetryWait());
    Pump();
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(2u, seen.size()) << "each post once";
    EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":1}]}", seen[0].body);
    EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":2}]}", seen[1].body);
    EXPECT_EQ("1", SeenHeader(seen[1], "data_retry_count"));
    EXPECT_FALSE(Exists(name)) << "both delivered";
}

TEST_F(DataDispatcherTest, RetryDelaysAdvanceRepeatTheLastAndReset)
{
    m_Config.retryDelays = {5, 30, 300};
    Replies({Status(503)});
    Session(1699999000, 1, "{}", {"{\"a\":1}"});
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    // The first failure already uses the second entry, 30. The next moves on to 300, and after
    // that the position stays on the last entry instead of running off the list.
    const uint32_t expected[] = {30, 300, 300};
    for (uint32_t wait : expected)
    {
        EXPECT_EQ(wait, m_Dispatcher.GetRetryWait());
        g_DispatchStartupClock += wait;
        m_Dispatcher.Update();
        Pump();
    }
    EXPECT_EQ(300u, m_Dispatcher.GetRetryWait());
    // The reset also changes the wait already running: it drops from 300 to the first entry, 5,
    // without a new request.
    m_Dispatcher.ResetRetryDelay();
    EXPECT_EQ(5u, m_Dispatcher.GetRetryWait());
    // One first post and three repeats; the reset itself sent nothing.
    EXPECT_EQ(4u, m_Server.Count());

    // An empty list waits 60 s.
    m_Config.retryDelays.clear();
    m_Dispatcher.Configure(m_Config);
    g_DispatchStartupClock += 5;
    m_Dispatcher.Update();
    Pump();
    EXPECT_EQ(60u, m_Dispatcher.GetRetryWait());
}

// After 20 requests in a row the dispatcher pauses for 60 s even though all succeeded, and then
// counts from 1 again. Of the 22 events, 20 go out at once and the last two after the pause.
TEST_F(DataDispatcherTest, TheTwentyFirstRequestInARowWaits)
{
    Replies({Status(200)});
    std::vector<std::string> events;
    for (int i = 0; i < 22; ++i)
        events.push_back("{\"n\":" + std::to_string(i) + "}");
    Session(1699999000, 1, "{}", events);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    ASSERT_EQ(20u, m_Server.Count());
    EXPECT_EQ(60u, m_Dispatcher.GetRetryWait());
    // The pause starts at 1000, so 1059 is one second too early and 1060 is due.
    g_DispatchStartupClock += 59;
    m_Dispatcher.Update();
    Pump();
    EXPECT_EQ(20u, m_Server.Count());
    g_DispatchStartupClock += 1;
    m_Dispatcher.Update();
    Pump();
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(22u, seen.size());
    EXPECT_EQ("20", SeenHeader(seen[19], "continuous_request"));
    EXPECT_EQ("1", SeenHeader(seen[20], "continuous_request"));
    // Events are numbered from 0, so n 20 is the 21st: the pause neither skips an event nor sends
    // one twice.
    EXPECT_EQ("{\"header\":{},\"events\":[{\"n\":20}]}", seen[20].body);
    EXPECT_EQ("2", SeenHeader(seen[21], "continuous_request"));
}

TEST_F(DataDispatcherTest, ExpiredDeliveredAndLiveFolders)
{
    Replies({Status(200)});
    g_DispatchWallClock = 1700000000;
    // Sessions expire after 30 days. This one is 31 days old and is dropped unsent; the next one
    // is 2591999 s old, one second short of the 2592000 s limit, and is still sent.
    const std::string expired = Session(1700000000 - 31 * 86400, 1, "{}", {"{\"old\":1}"});
    const std::string atLimit = Session(1700000000 - 30 * 86400 + 1, 1, "{}", {"{\"young\":1}"});
    const std::string delivered = Session(1699999000, 1, "{}", {"{\"d\":1}"});
    // A file "d" in the folder marks the session as delivered. Its mere presence counts, as it is
    // empty here: the folder is deleted and its event is not sent again.
    m_Folder.WriteFile("ArchivedEvents/" + delivered + "/d", "");
    const std::string live = Session(1699999500, 1, "{}", {"{\"live\":1}"});
    const std::string behind = Session(1699999900, 1, "{}", {"{\"behind\":1}"});
    SessionContainer liveContainer;
    liveContainer.folderName = live.c_str();
    // Names the folder of the session still being written. The scan goes from oldest to newest and
    // ends at that folder, so the finished session behind it stays as well.
    m_Dispatcher.OnContainerArchived(&liveContainer);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("{\"header\":{},\"events\":[{\"young\":1}]}", seen[0].body);
    // Only the expired session is counted here; the delivered one was deleted too but does not add
    // to the number.
    EXPECT_EQ("1", SeenHeader(seen[0], "expired_session_dropped"));
    EXPECT_FALSE(Exists(expired));
    EXPECT_FALSE(Exists(atLimit));
    EXPECT_FALSE(Exists(delivered));
    EXPECT_TRUE(Exists(live));                      // the scan stopped there
    EXPECT_TRUE(Exists(behind));
}

TEST_F(DataDispatcherTest, ModeThreeUrlsAndBlockIds)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    // https is accepted in any letter case but needs a host. Plain http is accepted only for the
    // local machine, and the host has to match as a whole: "127.0.0.1.evil" merely begins with the
    // address and is refused.
    const Case cases[] = {
        {"https://a.example/x", true}, {"HTTPS://a.example/x", true}, {"https://", false}, {"http://a.example/x", false},
        {"http://127.0.0.1:8080/x", true}, {"http://localhost/x", true}, {"http://127.0.0.1.evil/x", false},
        {"ftp://a/x", false}, {"", false}, {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, IsAllowedModeThreeUrl(c.url)) << c.url;
    const std::string body = "{\"a\":1}";
    EXPECT_EQ(ExpectedBlockId(body), std::string(MakeDataBlockId(body.data(), body.size()).text));
    EXPECT_EQ(ExpectedBlockId(""), std::string(MakeDataBlockId("", 0).text));
}
}

namespace
{
TEST_F(DataDispatcherTest, TenThousandFoldersOfBadOrExpiredSessions)
{
    Replies({Status(200)});
    // Names outside "%llu.%08x", sessions without files, expired ones: all deleted, none sent.
    for (int i = 0; i < 10000; ++i)
    {
        std::string name;
        // A quarter of the folders falls to each form. Only case 2 has a readable name; its
        // creation time is about 100 million seconds before the test's wall clock, far past the 30
        // days. In the default case, "..3" is an ordinary folder name and not the parent folder.
        switch (i % 4)
        {
            case 0: name = "junk" + std::to_string(i); break;
            case 1: name = std::to_string(i) + ".zz"; break;
            case 2: name = std::to_string((1600000000ull + uint64_t(i)) * 100000ull) + ".00000000"; break;
            default: name = ".." + std::to_string(i); break;
        }
        mkdir((m_Archive + "/" + name).c_str(), 0755);
        if (i % 4 == 2)
            m_Folder.WriteFile("ArchivedEvents/" + name + "/e", "{\"expired\":1}\n");
    }
    const std::string fresh = Session(1699999000, 1, "{}", {"{\"fresh\":1}"});
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("{\"header\":{},\"events\":[{\"fresh\":1}]}", seen[0].body);
    // Only names that parse as a session can expire, hence 10000 / 4 = 2500. The malformed ones
    // are deleted without being counted.
    EXPECT_EQ("2500", SeenHeader(seen[0], "expired_session_dropped"));
    FileEntryInfoList left;
    GetFileSystem().Enumerate(m_Archive.c_str(), left, false, 0);
    // Even the fresh session's folder is gone by now, since its event was delivered.
    EXPECT_EQ(0u, left.size());
    EXPECT_TRUE(m_Dispatcher.GetFailedDeletions().empty());
}
}

namespace
{
// A file the process cannot delete (immutable attribute); false where the attribute is not
// available, and the test is then skipped.
bool MakeUndeletable(const std::string& path, bool on)
{
    // Anything that makes the command fail, such as missing rights, a file system without the
    // attribute or no chattr program, gives a non-zero status and so false. Its error output is
    // discarded.
    const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST_F(DataDispatcherTest, AnUndeletableSessionIsMarkedAndReportedOnce)
{
    Replies({Status(200)});
    const std::string name = Session(1699999000, 1, "{}", {"{\"a\":1}"});
    const std::string pinned = m_Archive + "/" + name + "/e";
    if (!MakeUndeletable(pinned, true))
        GTEST_SKIP() << "no immutable files here";
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    m_Dispatcher.Kick();        // a later scan deletes nothing more and sends no second report
    Pump();
    // The attribute has to come off before the first ASSERT: a failing one would return at once
    // and leave a file that the temporary folder cannot remove.
    MakeUndeletable(pinned, false);

    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":1}]}", seen[0].body);
    // The report is sent as an ordinary mode one event and lists each file with its outcome: the
    // pinned "e" has result 0, while "s" could be deleted and has 1.
    EXPECT_EQ("{\"header\":{},\"events\":[{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"" + m_Archive +
                  "\",\"folder\":\"" + name +
                  "\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":0},{\"name\":\"s\",\"result\":1,\"locked\":0}]}}]}",
              seen[1].body);
    EXPECT_EQ("1", SeenHeader(seen[1], "event_count"));
    EXPECT_TRUE(Exists(name + "/e"));     // still there: retried at every scan, never sent again
    EXPECT_EQ(1u, m_Dispatcher.GetFailedDeletions().count(name));
}

// A mode three session that cannot be deleted is still remembered under its folder name, but no
// report follows: the log holds just the session's own post.
TEST_F(DataDispatcherTest, AnUndeletableModeThreeSessionSendsNoReport)
{
    Replies({Status(200)});
    const std::string name = Session(1699999000, 1, "{}", {"{\"a\":1}"}, ("3|" + m_Server.Url("/own")).c_str());
    const std::string pinned = m_Archive + "/" + name + "/e";
    if (!MakeUndeletable(pinned, true))
        GTEST_SKIP() << "no immutable files here";
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    Pump();
    MakeUndeletable(pinned, false);
    const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("/own", seen[0].target);
    EXPECT_TRUE(Exists(name + "/e"));     // still there: retried at every scan, never sent again
    EXPECT_EQ(1u, m_Dispatcher.GetFailedDeletions().count(name));
    EXPECT_TRUE(m_Dispatcher.IsIdle());
}
}

namespace
{
// The process's peak resident size since the last reset, in KiB (0 where it cannot be read).
uint64_t DispatchPeakResidentKiB(bool reset)
{
    // The reset comes before the reading, so a call with reset returns about the current size,
    // which serves as the base for a later call without it.
    FILE* clear = reset ? std::fopen("/proc/self/clear_refs", "w") : nullptr;
    if (clear != nullptr)
    {
        std::fputs("5", clear);     // resets the peak to the current size
        std::fclose(clear);
    }
    uint64_t kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "VmHWM: %llu", reinterpret_cast<unsigned long long*>(&kib)) == 1)
                break;
        std::fclose(f);
    }
    return kib;
}

TEST_F(DataDispatcherTest, BadServersAreRetriedOrTakenAsTheyAnswer)
{
    // With a single entry there is no second delay to move on to, so each failure waits 5 s.
    m_Config.retryDelays = {5};
    loopback::Reply stall = Status(200);
    stall.delayMs = 1600;   // past the 1 s time-out
    loopback::Reply reset;
    reset.closeWithoutReply = true;
    loopback::Reply longLie = Status(200, "short");
    longLie.declaredLength = 100;
    loopback::Reply shortLie = Status(200, "a longer body");
    shortLie.declaredLength = 2;
    loopback::Reply chunked = Status(200, "in several chunks");
    chunked.chunked = true;
    chunked.chunkBytes = 4;
    loopback::Reply flood = Status(200);
    // 100ull << 20 is 104857600 bytes, far more than the memory growth allowed below.
    flood.fillerBytes = 100ull << 20;
    struct Case
    {
        const char* name;
        loopback::Reply first;
        bool retried;
    };
    // An answer that is missing, late, cut short or a server error is retried. A complete 200 is
    // final however its body is framed or sized; a body longer than declared still counts as
    // complete.
    const Case cases[] = {
        {"stalls past the time-out", stall, true},
        {"hangs up without an answer", reset, true},
        {"claims more bytes than it sends", longLie, true},
        {"answers 500", Status(500), true},
        {"claims fewer bytes than it sends", shortLie, false},
        {"answers in chunks", chunked, false},
        {"sends 100 MB", flood, false},
    };
    bool started = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The time-out covers the whole request: 1 s catches the stall; the others get the default
        // so that 100 MB over a loaded machine is not cut short.
        m_Config.requestTimeoutSeconds = c.first.delayMs > 0 ? 1 : 60;
        Replies({c.first, Status(200)});
        m_Server.ClearLog();
        // The position in the table, 0 to 6, gives sequence numbers 1 to 7 and so a new folder for
        // each case.
        const std::string name = Session(1699999000, uint16_t(1 + (&c - cases)), "{}", {"{\"a\":1}"});
        const uint64_t peakBefore = DispatchPeakResidentKiB(true);
        if (!started)
            ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        else
        {
            // The dispatcher is started once and then reused. The new time-out has to be set
            // before Kick, because the scan that Kick asks for may post at once.
            m_Dispatcher.Configure(m_Config);
            m_Dispatcher.Kick();
        }
        started = true;
        Pump();
        if (c.retried)
        {
            EXPECT_EQ(5u, m_Dispatcher.GetRetryWait());
            EXPECT_TRUE(Exists(name));
            ASSERT_TRUE(m_Server.WaitUntilIdle(10.0));   // a stalled answer has run out: the retry meets a free server
            g_DispatchStartupClock += 5;
            m_Dispatcher.Update();
            Pump();
        }
        const std::vector<loopback::LoggedRequest> seen = m_Server.Log();
        ASSERT_EQ(c.retried ? 2u : 1u, seen.size());
        EXPECT_EQ("{\"header\":{},\"events\":[{\"a\":1}]}", seen.back().body);
        EXPECT_EQ(seen.front().body, seen.back().body);
        EXPECT_EQ(SeenHeader(seen.front(), "data_block_id"), SeenHeader(seen.back(), "data_block_id"));
        EXPECT_EQ(c.retried ? "2" : "1", SeenHeader(seen.back(), "data_retry_count"));
        EXPECT_EQ(0u, m_Dispatcher.GetRetryWait());
        EXPECT_FALSE(Exists(name));
        EXPECT_TRUE(m_Dispatcher.IsIdle());
        if (c.first.fillerBytes != 0)
        {
            // If the dispatcher had broken off the download, the server would have sent less than
            // the full amount.
            EXPECT_EQ(c.first.fillerBytes, m_Server.FillerBytesSent());   // all of it was read
            const uint64_t peakAfter = DispatchPeakResidentKiB(false);
#if !defined(__SANITIZE_ADDRESS__)
            // (An address-sanitized build keeps freed blocks resident in its quarantine, so there the
            // peak says nothing about what the dispatcher holds.)
            if (peakBefore != 0)
            {
                // The limit is 32 MiB of growth, counted in KiB. Holding the 100 MiB answer would
                // exceed it clearly, while ordinary buffers fit in.
                EXPECT_LT(peakAfter, peakBefore + 32u * 1024u) << "the response was kept in memory";
            }
#else
            (void)peakAfter;
#endif
        }
    }
}

// The body is sized once and written in place: when that size cannot be had, the body stays
// empty and no byte lands past its storage.
TEST(DataDispatcherBodyTest, ABodyWhoseStorageCannotBeHadStaysEmpty)
{
    struct Case
    {
        const char* marker;
        const char* header;
        std::string expected;
    };
    const std::vector<std::string> events = {"{\"name\":\"first_event\",\"n\":1}", "not json", "{\"name\":\"second_event\",\"n\":2}"};
    const Case cases[] = {
        {"", "", "{\"events\":[" + events[0] + "," + events[2] + "]}"},
        {"1", "{\"appid\":\"abc\"}", "{\"header\":{\"appid\":\"abc\"},\"events\":[" + events[0] + "," + events[2] + "]}"},
        {"2", "{\"appid\":\"abc\"}", "{\"common\":{\"appid\":\"abc\"}}\n" + events[0] + "\n" + events[2] + "\n"},
    };
    // No client is needed, as BuildBody only turns a container into text and nothing is sent.
    DataDispatcher dispatcher(nullptr);
    for (const Case& c : cases)
    {
        SessionContainer container;
        container.groupMarker = c.marker;
        container.sessionHeader = c.header;
        for (const std::string& text : events)
        {
            CloudEventRecord* record = new CloudEventRecord(text.c_str(), 0);
            container.AddEvent(record);
            // Gives up the reference from new; the container keeps the record alive for both
            // BuildBody calls.
            record->Release();
        }
        uint64_t valid = 0, skipped = 0;
        {
            core::string body;
            dispatcher.BuildBody(container, events.size(), body, valid, skipped);
            // This first run has a working allocator and shows that the expected text is right.
            // The failing run below depends on it, since it derives the requested size from that
            // text.
            EXPECT_EQ(c.expected, std::string(body.c_str(), body.size())) << c.marker;
            EXPECT_EQ(2u, valid);
            EXPECT_EQ(1u, skipped);
        }
        // No allocator serves this label, so the body cannot leave its inline buffer.
        struct GuardedBody
        {
            core::string body{MakeMemLabel(kMemLabelMax - 1)};
            // Lies directly behind the string, whose inline buffer is part of the object, so a
            // write past that buffer lands here. The longest expected body has 96 bytes, well
            // within 512.
            unsigned char after[512];
        } guarded;
        // The filler is not zero, so even a stray terminator would show.
        std::memset(guarded.after, 0x5a, sizeof guarded.after);
        LogCapture log;
        dispatcher.BuildBody(container, events.size(), guarded.body, valid, skipped);
        EXPECT_EQ(0u, guarded.body.size()) << c.marker;
        EXPECT_EQ(0, guarded.body.c_str()[0]);
        for (size_t i = 0; i < sizeof guarded.after; ++i)
            ASSERT_EQ(0x5a, guarded.after[i]) << c.marker << " byte " << i;
        // Exactly one message means that storage was asked for once: after the failure BuildBody
        // does not try again or append piece by piece.
        ASSERT_EQ(1u, log.Count()) << c.marker;
        // The size asked for is the finished body plus its terminator. For the first case that is
        // 11 + 28 + 1 + 29 + 2 = 71 characters, so 72B; the skipped event is not included. Only
        // the start of the message is compared.
        const std::string start = "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(c.expected.size() + 1) +
                                  "B with 16 alignment. MemoryLabel: Custom\n";
        EXPECT_EQ(0u, log.Last()->message.find(start)) << log.Last()->message;
    }
}
}
