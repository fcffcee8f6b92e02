// Delivery across processes: one process queues events and is killed in the middle of a dispatch;
// another process on the same folder delivers what is left to the loopback HTTPS server. Both are
// this test program run again with a filter on the child suite and its role in the environment.

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/Tests/CloudLoopbackSupport.h"
#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs this test binary again as two child processes, one after the other, over one shared folder,
// and judges the result from what the loopback server logged. The parent writes its test root into
// the folder and passes role, folder and URL in the environment. The "queue" child archives 500
// events and begins to send them, and the parent kills it while the third request is held open.
// The "deliver" child then empties the same archive. The first child must be dead and reaped
// before the second starts, because both work on the same files.
extern char** environ;

using namespace ZolvaEngine::CloudWebService;
using namespace webtests;

namespace
{
constexpr int kCrossProcessEvents = 500;
constexpr int kCrossProcessSessions = 3;
constexpr const char* kCrossProcessRole = "ZOLVA_CLOUD_DELIVERY_ROLE";
constexpr const char* kCrossProcessFolder = "ZOLVA_CLOUD_DELIVERY_FOLDER";
constexpr const char* kCrossProcessUrl = "ZOLVA_CLOUD_DELIVERY_URL";
// The parent's test root (DER), which the children trust; written to the shared folder.
constexpr const char* kCrossProcessRootFile = "root.der";

// Events in the archive's "e" files (one a line) and the session folders left.
void CountArchived(const std::string& archive, size_t& events, size_t& folders)
{
    // Both counts restart on each call, since the delivering child calls this in a loop with the
    // same two variables and waits for the folder count to come back to 0.
    events = folders = 0;
    FileEntryInfoList entries;
    GetFileSystem().Enumerate(archive.c_str(), entries, false, 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Each listed entry counts as a folder. One whose "e" cannot be opened adds no events but
        // still keeps the count above 0.
        ++folders;
        std::ifstream in(std::string(entries[i].path) + "/e");
        std::string line;
        while (std::getline(in, line))
            ++events;
    }
}

// What each child does, for the parent below; outside a parent's run there is nothing to do.
TEST(CloudDeliveryChild, Run)
{
    const char* role = std::getenv(kCrossProcessRole);
    if (role == nullptr)
        GTEST_SKIP() << "runs only as a child of CloudDeliveryAcrossProcesses";
    // SpawnCloudDeliveryChild sets the three variables together, so a role that is set stands for
    // the other two.
    const std::string folder = std::getenv(kCrossProcessFolder);
    EnsureWebRequestSystem();
    std::ifstream rootFile(folder + "/" + kCrossProcessRootFile, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<uint8_t> rootDer((std::istreambuf_iterator<char>(rootFile)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rootDer.empty());
    // Declared before the handlers and so destroyed after them; its destructor drops the anchor
    // that their connections rely on.
    cloudtests::LoopbackTrust trust(rootDer);
    SetCloudServiceBaseFolder(folder.c_str());
    CloudServiceHandlers handlers;
    CloudServiceHandler* handler = handlers.GetOrCreateServiceHandler(kCloudServiceAnalytics);
    // Flags 0 delete nothing. The second process depends on that, as the archive left by the first
    // is all it has to send.
    ASSERT_TRUE(handler->Initialize("P", 0));
    const std::string archive = handler->GetArchiveFolder().c_str();
    DispatchConfig config;
    config.mode1Url = std::getenv(kCrossProcessUrl);
    config.maxEventsPerRequest = 10;
    // Out of reach here: 166, 167 and 167 events at 10 a request make 17 requests for each
    // session, 51 in all.
    config.maxContinuousRequests = 1000;
    config.retryDelays = {1};
    // Longer than the 3 seconds for which the server holds the third reply, so that request is
    // still open when the kill comes and has not timed out.
    config.requestTimeoutSeconds = 10;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = [&] {
        handlers.Update();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    size_t events = 0, folders = 0;
    if (std::string(role) == "queue")
    {
        int next = 0;
        for (int s = 0; s < kCrossProcessSessions; ++s)
        {
            ASSERT_TRUE(handler->StartSession(("{\"session\":" + std::to_string(s) + "}").c_str(), 50, 3600));
            // Integer division spreads the remainder: the bounds are 166, 333 and 500. The
            // numbering runs on across sessions, so each event number is unique.
            const int last = (s + 1) * kCrossProcessEvents / kCrossProcessSessions;
            for (; next < last; ++next)
            {
                CloudEventRecord* record = new CloudEventRecord(("{\"n\":" + std::to_string(next) + "}").c_str(), 0);
                ASSERT_TRUE(handler->QueueEvent(record));
                record->Release();
            }
            // The session ends once its event jobs are done. If time runs out first, the count of
            // archived events below fails the test.
            while (handler->GetSessionEventManager().GetPendingEventJobs() != 0 && std::chrono::steady_clock::now() < end)
                run();
            ASSERT_TRUE(handler->EndSession());
        }
        CountArchived(archive, events, folders);
        ASSERT_EQ(size_t(kCrossProcessEvents), events);   // all of them on disk before anything is sent
        // Sending starts here, after the count; configured earlier, the dispatcher could already
        // have deleted delivered events from the archive being counted.
        ASSERT_TRUE(handler->Configure(config, {}));
        while (std::chrono::steady_clock::now() < end)    // until the parent kills this process
            run();
        FAIL() << "the queueing process was never killed";
    }
    // The delivering role starts no session and queues nothing, so whatever it posts comes from
    // the archive.
    ASSERT_TRUE(handler->Configure(config, {}));
    while (std::chrono::steady_clock::now() < end)
    {
        run();
        CountArchived(archive, events, folders);
        if (folders == 0 && handler->GetDispatcher().IsIdle())
            break;
    }
    EXPECT_EQ(0u, folders);
    handler->Shutdown();
}

pid_t SpawnCloudDeliveryChild(const std::string& role, const std::string& folder, const std::string& url, const std::string& output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(std::string(kCrossProcessRole) + "=" + role);
    env.push_back(std::string(kCrossProcessFolder) + "=" + folder);
    env.push_back(std::string(kCrossProcessUrl) + "=" + url);
    // Built only after the last push_back into env: a growing vector moves its strings, and
    // pointers taken earlier could dangle.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=CloudDeliveryChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Order matters: descriptor 1 is opened on the file first, then 2 is made a copy of it, so
    // both streams end up in the same output file.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified, so failure is turned into
    // -1, which the callers' check for a pid above 0 catches.
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child at most `seconds`, then kills it; its wait status, or -1.
int WaitForCloudDeliveryChild(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The child has been killed and reaped by now, so no zombie stays behind.
    return -1;
}

std::string CloudChildOutput(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CloudDeliveryAcrossProcesses, AKilledDispatchIsFinishedByTheNextProcess)
{
    loopback::ScriptedServer server(cloudtests::LoopbackTrust::ServerIdentity(), 400);
    loopback::Reply held = loopback::Status(200);
    held.delayMs = 3000;      // the third request is in flight when its sender dies
    server.Route("/v1/events", {loopback::Status(200), loopback::Status(200), held, loopback::Status(200)});
    TemporaryFolder folder;
    const std::vector<uint8_t>& rootDer = testpki::Pki::Get().root.certificateDer;
    folder.WriteFile(kCrossProcessRootFile, std::string(rootDer.begin(), rootDer.end()));
    const std::string url = server.Url("/v1/events");
    const std::string firstOutput = folder / "first.txt", secondOutput = folder / "second.txt";

    const pid_t first = SpawnCloudDeliveryChild("queue", folder.Path(), url, firstOutput);
    ASSERT_GT(first, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    // Stops at the third request, at the deadline or when the child ends early. An early end is
    // reaped by this waitpid, which is why the test gives up on it before using the pid again.
    while (server.Count() < 3 && std::chrono::steady_clock::now() < end && !exited)
    {
        exited = ::waitpid(first, &status, WNOHANG) == first;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(exited) << CloudChildOutput(firstOutput);
    ASSERT_EQ(3u, server.Count()) << CloudChildOutput(firstOutput);
    ::kill(first, SIGKILL);
    // Blocks until the first process is really gone, so it cannot touch the archive while the
    // second one works on it.
    ASSERT_EQ(first, ::waitpid(first, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const pid_t second = SpawnCloudDeliveryChild("deliver", folder.Path(), url, secondOutput);
    ASSERT_GT(second, 0);
    // Longer than the child's own limit of 60 seconds, so a stuck delivery normally ends with the
    // child's own failure text and not with a kill from here.
    status = WaitForCloudDeliveryChild(second, 90);
    // Exit code 0 alone does not prove delivery, because a skipped child exits with 0 too; the
    // checks on the server's log do.
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << CloudChildOutput(secondOutput);

    // Every event arrived; one that arrived twice came each time in the same body with the same id.
    const std::vector<loopback::LoggedRequest> log = server.Log();
    std::map<int, std::vector<size_t>> bodiesOf;
    for (size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ(cloudtests::ExpectedBlockId(log[i].body), log[i].Header("data_block_id")) << i;
        const std::string& body = log[i].body;
        // The pattern is 5 characters long, so the number starts at offset 5: {"n":42} gives 42.
        // The session header {"session":0} does not match it.
        for (size_t at = body.find("{\"n\":"); at != std::string::npos; at = body.find("{\"n\":", at + 1))
            bodiesOf[std::atoi(body.c_str() + at + 5)].push_back(i);
    }
    // 500 distinct numbers with smallest 0 and largest 499 leave no gap, so these three checks
    // together prove that each event arrived.
    ASSERT_EQ(size_t(kCrossProcessEvents), bodiesOf.size());
    EXPECT_EQ(0, bodiesOf.begin()->first);
    EXPECT_EQ(kCrossProcessEvents - 1, bodiesOf.rbegin()->first);
    size_t duplicated = 0;
    for (const auto& event : bodiesOf)
    {
        const std::vector<size_t>& where = event.second;
        duplicated += where.size() > 1 ? 1 : 0;
        for (size_t k = 1; k < where.size(); ++k)
        {
            // Request indexes are added in rising order, so an event found twice in one body would
            // show up as two equal indexes.
            EXPECT_NE(where[0], where[k]) << "event " << event.first << " twice in one body";
            EXPECT_EQ(log[where[0]].body, log[where[k]].body) << "event " << event.first;
            EXPECT_EQ(log[where[0]].Header("data_block_id"), log[where[k]].Header("data_block_id")) << "event " << event.first;
        }
    }
    // Each session holds at least 166 events, so the first three bodies are full with 10 events
    // each.
    EXPECT_GE(duplicated, 10u);     // at least the body in flight at the kill was sent again
    EXPECT_EQ(0u, server.Refused());
}
}
