// The connect client on a real cloud service handler, against a loopback HTTP server in this
// process: the connect settings in test mode point the configuration request and the events at
// it (plain http is taken on loopback in test mode only).

#include "Modules/CloudWebServices/Tests/CloudLoopbackSupport.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Modules/ZolvaAnalytics/Tests/ConnectTestSupport.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectClient.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectService.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/EngineVersion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZolvaEngine::CloudWebService;

namespace
{
// Every client made through Run gets this fixed id, and it names both the app id in the session
// header and the cache folder on disk. Two runs in one test therefore read and write the same
// config, values and archive files, which is what lets a second run be checked against what the
// first one left.
const char kConnectLoopGuid[] = "0123456789abcdef0123456789abcdef";

// Replaces the clock, the id source and the preference store with values the test controls, so
// session ids, user ids and durations can be predicted exactly.
class ConnectLoopEnvironment : public ConnectSessionEnvironment
{
public:
    uint64_t NowMilliseconds() override { return now; }
    GUID NewUUID() override
    {
        // The counter is raised before use, so the first id starts with 0x2001 and the second with
        // 0x2002. The session test computes the expected user id from this order, so an extra
        // NewUUID call made earlier would break it.
        ++uuids;
        return GUID(0x2000u + uuids, 5, 6, 7);
    }
    core::string GetPreference(const char* key, const core::string& defaultValue) override
    {
        // A key that was not stored yields the caller's default. Stored values stay in the map
        // across runs that share this environment, as preferences would across launches.
        auto it = prefs.find(key);
        return it == prefs.end() ? defaultValue : core::string(it->second.c_str());
    }
    void SetPreference(const char* key, const core::string& value) override { prefs[key] = value.c_str(); }
    void SyncPreferences() override {}
    // An empty legacy id, together with an empty preference map, leaves a first run to take its
    // user id from NewUUID.
    core::string ReadLegacyCloudUserId() override { return core::string(); }

    // Milliseconds, moved by hand in the tests. Real time spent pumping does not change it, so a
    // measured duration is exactly what a test added.
    uint64_t now = 5000;
    uint32_t uuids = 0;
    std::map<std::string, std::string> prefs;
};

// The analytics client on the test's handlers, started from fixed ids.
class ConnectLoopClient : public ZolvaAnalytics
{
public:
    ConnectLoopClient(ZolvaConnectService& service, CloudServiceHandlers& handlers) : ZolvaAnalytics(service), m_Handlers(handlers) {}
    // The handler comes from the collection that the run updates in Pump, so the client's requests
    // advance while the test pumps.
    CloudServiceHandler* CreateServiceHandler() override { return m_Handlers.GetOrCreateServiceHandler(kCloudServiceAnalytics); }

protected:
    // Settings come from the manager context filled by the fixture, while the project id is the
    // fixed one, so the cache path does not depend on the project running the tests.
    bool InitializeFromCurrentSettings() override { return InitializeFromSettings(GetConnectSettings(), true, "", kConnectLoopGuid); }

private:
    CloudServiceHandlers& m_Handlers;
};

// Holds what outlives a single run: the temporary folder, the scripted server, the settings object
// and the environment. A test may create several Run objects one after another against this state
// to imitate relaunches.
class ConnectClientLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForTests();
        webtests::EnsureWebRequestSystem();
        m_Trust.reset(new cloudtests::LoopbackTrust());
        // Redirects the cloud service files into the temporary folder. This has to happen before a
        // run is started, or the client would look for its cached files somewhere else.
        SetCloudServiceBaseFolder(m_Folder.Path().c_str());
        m_Settings = static_cast<ZolvaConnectSettings*>(Object::CreateObjectOfType(
            TypeOf<ZolvaConnectSettings>(), TypeOf<ZolvaConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Connect and analytics are both switched on, but test mode is left alone, so a test that
        // wants the loopback server must call UseTestMode itself.
        m_Settings->m_Enabled = true;
        m_Settings->m_ZolvaAnalyticsSettings.SetEnabled(true);
        SetManagerInContext(ManagerContext::kZolvaConnectSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context entry is cleared before the object is destroyed, so that a lookup cannot
        // return a dangling settings pointer.
        SetManagerInContext(ManagerContext::kZolvaConnectSettings, nullptr);
        DestroySingleObject(m_Settings);
        SetCloudServiceBaseFolder(nullptr);
        m_Trust.reset();
    }

    // Both addresses point at the fixture's own server. The tests call this before they construct
    // the Run, so the client starts with the endpoints in place.
    void UseTestMode()
    {
        m_Settings->m_TestMode = true;
        m_Settings->m_TestConfigUrl = m_Server.Url("/config", "127.0.0.1").c_str();
        m_Settings->m_TestEventUrl = m_Server.Url("/v1/events", "127.0.0.1").c_str();
    }

    // One run of the client: made, registered, started; `until` decides when the run has done
    // what the test waits for.
    struct Run
    {
        // Declaration order matters here: the client is constructed from the service and the
        // handlers, so both come first. They are also destroyed after the destructor body has
        // finished with the client.
        CloudServiceHandlers handlers;
        ZolvaConnectService service;
        ConnectLoopClient* client;
        explicit Run(ConnectLoopEnvironment& env) : service(env), client(new ConnectLoopClient(service, handlers))
        {
            client->RegisterCallbacks();
        }
        ~Run()
        {
            // Callbacks are removed before the reference is released, so the service cannot call
            // into a client that is gone. Main-thread jobs still queued are then run while the
            // handlers and the service exist. Ending a run does not stop the session; a test that
            // wants a stop sends kSessionStopped itself.
            client->UnregisterCallbacks();
            client->Release();
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
        }
        bool Pump(const std::function<bool()>& until, double seconds = 20.0)
        {
            // The deadline uses the real steady clock, not the environment's time, because the
            // server and the background jobs run in real time.
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            // The condition is tested before the deadline, so one that already holds returns true
            // without pumping, and one that comes true during the last sleep still counts. Only a
            // false condition after the deadline gives false.
            while (!until())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                // One turn updates the service handlers, then runs the jobs they or other threads
                // queued for the main thread. Without both calls requests would not progress,
                // since no player loop runs here.
                handlers.Update();
                GetBackgroundJobQueue().ExecuteMainThreadJobs();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }
        // Lets the handler's jobs and the server settle for a while.
        void PumpFor(double seconds)
        {
            // The condition is never true, so this uses up the whole time and the false result is
            // expected. Tests use it before checking that something did not happen, which can only
            // be shown by giving it time to happen.
            Pump([] { return false; }, seconds);
        }
    };

    // The "local." prefix plus the id is the same text the session header carries as its appid.
    std::string ServiceFolder() const { return m_Folder.Path() + "/Zolva/local." + kConnectLoopGuid + "/Analytics"; }

    TemporaryFolder m_Folder;
    loopback::ScriptedServer m_Server{false};
    std::unique_ptr<cloudtests::LoopbackTrust> m_Trust;
    // Created in SetUp and destroyed in TearDown. Tests may change it between runs, but do not own
    // it.
    ZolvaConnectSettings* m_Settings = nullptr;
    // Shared by the runs of a test, so the stored user id, the UUID counter and the clock carry
    // over from one run to the next.
    ConnectLoopEnvironment m_Env;
};

// Builds the header as exact text, because the request body is compared as a whole string: field
// order, unquoted numbers and the absence of spaces all count. The device id is left out entirely,
// not sent empty, when the device has none.
std::string ConnectLoopExpectedHeader(uint64_t sessionId, const std::string& userId)
{
    std::string header = "{\"appid\":\"local." + std::string(kConnectLoopGuid) + "\",\"userid\":\"" + userId +
                         "\",\"sessionid\":" + std::to_string(sessionId) + ",\"platform\":\"iPhonePlayer\",\"platformid\":8,\"sdk_ver\":\"z" +
                         GetEngineVersionText() + "\",\"localprojectid\":\"" + kConnectLoopGuid + "\"";
    const std::string device = ZolvaGetDeviceUniqueIdentifier();
    if (!device.empty())
        header += ",\"deviceid\":\"" + device + "\"";
    return header + "}";
}

// Chosen to differ visibly from the defaults: the default running timeout list has six entries, so
// finding the single entry 30 shows that the list was replaced and not extended. The prefs hold
// one integer and one string to cover both value types.
const char kConnectLoopConfig[] =
    "{\"connect\":{\"protocol_version\":1,\"app_running_timeout_in_sec\":[30],\"session\":{\"grouping\":{\"max_num_in_group\":5,"
    "\"max_timeout_in_sec\":1}}},\"prefs\":{\"volume\":7,\"name\":\"x\"}}";
}

// Follows a session through start, pause, resume and stop, then starts a second run on the same
// folder and preferences to see what was remembered. The steps build on each other: event counts
// near the end include events sent by earlier steps.
TEST_F(ConnectClientLoopback, ATestModeRunFetchesAndAppliesTheConfigurationAndDeliversTheSession)
{
    UseTestMode();
    loopback::Reply config = loopback::Status(200, kConnectLoopConfig);
    // The quotation marks are part of the tag. The client is expected to keep them unchanged, so
    // they show up again in the persistent values and, escaped, in the saved file.
    config.etag = "\"c1\"";
    m_Server.Route("/config", {config});
    m_Server.Route("/v1/events", {loopback::Status(200)});
    // Captures from before the first run until the end of the test, so the final check on the user
    // id covers both runs.
    LogCapture log;
    std::string userId;
    uint64_t sessionId = 0;
    {
        Run run(m_Env);
        run.service.OnSessionStateChange(kSessionStarted);
        ASSERT_TRUE(run.Pump([&] { return run.client->GetState() == kConnectClientRunning; })) << "state " << run.client->GetState();
        sessionId = run.service.GetSessionId();
        // Computed from the environment's counter and not read from the client, so the comparison
        // checks which UUID became the user id as well as where it was stored.
        userId = GUIDToString(GUID(0x2002u, 5, 6, 7)).c_str();
        EXPECT_EQ(userId, m_Env.prefs["zolva.cloud_userid"]) << "the id of the second UUID (the first made the session id)";

        // The configuration request: the header under "common", then a line feed.
        std::vector<loopback::LoggedRequest> requests = m_Server.Log();
        // The loop below reads requests[0], so an empty log has to end the test here.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ("POST", requests[0].method);
        EXPECT_EQ("/config", requests[0].target);
        EXPECT_EQ("application/json", requests[0].Header("Content-Type"));
        EXPECT_EQ("*/*", requests[0].Header("Accept"));
        EXPECT_EQ("{\"common\":" + ConnectLoopExpectedHeader(sessionId, userId) + "}\n", requests[0].body);

        // What the configuration set.
        std::shared_ptr<const ConnectConfig> applied = run.client->GetConfigStore().Current();
        ASSERT_EQ(1u, applied->appRunningTimeoutInSec.size());
        EXPECT_EQ(30, applied->appRunningTimeoutInSec[0]);
        EXPECT_EQ(5u, applied->session.grouping.maxNumInGroup);
        EXPECT_EQ(1u, run.client->GetProtocolVersion());
        // The timer's interval is the first entry of the configured list, 30 seconds, which shows
        // that the configuration reached the timer as well as the store.
        EXPECT_EQ(30u, run.client->GetAppRunningTimer().GetInterval());
        EXPECT_EQ(200, run.client->GetLastConfigResponseCode());
        EXPECT_TRUE(run.client->CameFromServer());
        EXPECT_EQ("\"c1\"", std::string(run.client->GetPersistentValues()->configEtag.c_str()));
        const std::map<core::string, RemoteConfigSettings::Value> prefs = run.client->GetPrefs()->GetValues();
        ASSERT_EQ(2u, prefs.size());
        EXPECT_EQ(RemoteConfigSettings::kInt, prefs.at("volume").type);
        EXPECT_EQ(7u, prefs.at("volume").payload);
        EXPECT_EQ(RemoteConfigSettings::kString, prefs.at("name").type);
        EXPECT_EQ("x", std::string(prefs.at("name").text.c_str()));

        // The start, install and device information go out at once.
        ASSERT_TRUE(run.Pump([&] { return connecttests::CountOf(connecttests::EventTypesSent(m_Server.Log()), "analytics.deviceInfo.v1") == 1; }))
            << ::testing::PrintToString(connecttests::EventTypesSent(m_Server.Log()));
        // The wait was for deviceInfo, the last of the three, so the other two must already be in
        // the log and their positions can be checked by index.
        std::vector<std::string> types = connecttests::EventTypesSent(m_Server.Log());
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ("analytics.appStart.v1", types[0]);
        EXPECT_EQ("analytics.appInstall.v1", types[1]);
        EXPECT_EQ("analytics.deviceInfo.v1", types[2]);
        for (const loopback::LoggedRequest& r : m_Server.Log())
        {
            if (r.target == "/v1/events")
            {
                EXPECT_NE(std::string::npos, r.body.find("\"sessionid\":" + std::to_string(sessionId))) << r.body;
            }
        }

        // A pause sends the running time.
        m_Env.now += 42000;
        // The clock has moved 42000 ms since the start and not at all while pumping, so the
        // running time reported is exactly 42 seconds.
        run.service.OnSessionStateChange(kSessionPaused);
        EXPECT_EQ(kConnectClientPaused, run.client->GetState());
        ASSERT_TRUE(run.Pump([&] { return connecttests::CountOf(connecttests::EventTypesSent(m_Server.Log()), "analytics.appRunning.v1") == 1; }))
            << ::testing::PrintToString(connecttests::EventTypesSent(m_Server.Log()));
        // The comma in the searched text ends the number, so 42 cannot match the beginning of 420
        // or 42.5.
        bool sawDuration = false;
        for (const loopback::LoggedRequest& r : m_Server.Log())
            sawDuration = sawDuration || r.body.find("\"duration\":42,") != std::string::npos;
        EXPECT_TRUE(sawDuration) << "42 s of running time";

        // A resume within the 30 minutes keeps the session and asks for no configuration.
        m_Env.now += 1000;
        run.service.OnSessionStateChange(kSessionResumed);
        EXPECT_EQ(kConnectClientRunning, run.client->GetState());
        EXPECT_EQ(sessionId, run.service.GetSessionId());
        // Leaves real time for an unwanted configuration request to arrive before the requests are
        // counted.
        run.PumpFor(0.3);
        size_t configRequests = 0;
        for (const loopback::LoggedRequest& r : m_Server.Log())
            configRequests += r.target == "/config";
        EXPECT_EQ(1u, configRequests);
        EXPECT_EQ(1u, connecttests::CountOf(connecttests::EventTypesSent(m_Server.Log()), "analytics.appStart.v1"));

        // The stop: appRunning and appStop delivered before it returns (nothing pumped after
        // it), and the values saved beside the configuration.
        run.service.OnSessionStateChange(kSessionStopped);
        EXPECT_EQ(kConnectClientStopped, run.client->GetState());
        EXPECT_EQ(nullptr, run.client->GetServiceHandler());
        // The log is read straight after the stop, with no pumping in between. Adding a Pump here
        // would hide a stop that returned before its events were delivered.
        types = connecttests::EventTypesSent(m_Server.Log());
        ASSERT_FALSE(types.empty());
        EXPECT_EQ("analytics.appStop.v1", types.back()) << ::testing::PrintToString(types);
        EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStop.v1")) << ::testing::PrintToString(types);
        EXPECT_EQ(2u, connecttests::CountOf(types, "analytics.appRunning.v1")) << "the pause's and the stop's: " << ::testing::PrintToString(types);
    }
    // Read after the run has been destroyed, so the check is on what reached the disk. In the file
    // the tag's quotation marks appear with backslashes, hence the double escaping in the searched
    // text.
    const std::string values = TemporaryFolder::ReadFile(ServiceFolder() + "/values");
    EXPECT_NE(std::string::npos, values.find("\"config_etag\":\"\\\"c1\\\"\"")) << values;
    EXPECT_NE(std::string::npos, values.find("\"app_installed\":true")) << values;
    // The cached configuration must equal the server's reply byte for byte.
    EXPECT_EQ(kConnectLoopConfig, TemporaryFolder::ReadFile(ServiceFolder() + "/config"));

    // A second run: a new session, and appStart without appInstall or deviceInfo; the first
    // run's delivered stop is not sent again.
    m_Server.ClearLog();
    {
        // Same environment and folder, new client: the install flag comes back from the values
        // file, which is why appInstall must not be sent again, and the session id comes from a
        // later UUID.
        Run run(m_Env);
        run.service.OnSessionStateChange(kSessionStarted);
        ASSERT_TRUE(run.Pump([&] { return connecttests::CountOf(connecttests::EventTypesSent(m_Server.Log()), "analytics.appStart.v1") == 1; }))
            << ::testing::PrintToString(connecttests::EventTypesSent(m_Server.Log()));
        // appStart has arrived by now. The extra wait gives wrongly repeated install, device or
        // stop events time to show up before their counts are compared with zero.
        run.PumpFor(0.3);
        std::vector<std::string> types = connecttests::EventTypesSent(m_Server.Log());
        EXPECT_EQ(0u, connecttests::CountOf(types, "analytics.appInstall.v1")) << ::testing::PrintToString(types);
        EXPECT_EQ(0u, connecttests::CountOf(types, "analytics.deviceInfo.v1")) << ::testing::PrintToString(types);
        EXPECT_EQ(0u, connecttests::CountOf(types, "analytics.appStop.v1")) << ::testing::PrintToString(types);
        EXPECT_NE(sessionId, run.service.GetSessionId());
        run.service.OnSessionStateChange(kSessionStopped);
        types = connecttests::EventTypesSent(m_Server.Log());
        EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStop.v1")) << "this run's own: " << ::testing::PrintToString(types);
    }
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(std::string::npos, entry.message.find(userId)) << "the user id is never logged: " << entry.message;
}

// Test mode stays off here, so the client has no configuration address. It must still reach the
// running state, and its events must end up on disk.
TEST_F(ConnectClientLoopback, WithTheDefaultSettingsNothingIsRequestedAndTheSessionIsArchived)
{
    // The route would answer if asked, and a request to it would raise the count checked below.
    m_Server.Route("/config", {loopback::Status(200, kConnectLoopConfig)});
    {
        Run run(m_Env);
        run.service.OnSessionStateChange(kSessionStarted);
        ASSERT_TRUE(run.Pump([&] { return run.client->GetState() == kConnectClientRunning; })) << "state " << run.client->GetState();
        run.PumpFor(0.3);
        EXPECT_EQ("", std::string(run.client->GetConfigRequestUrl().c_str()));
        EXPECT_FALSE(run.client->GetConfigRequestContent().empty()) << "the request is built, but not sent";
        run.service.OnSessionStateChange(kSessionStopped);
        run.PumpFor(0.2);
    }
    EXPECT_EQ(0u, m_Server.Count()) << "nothing reaches any server";
    // The session's events wait in the archive.
    std::string archived;
    // Archived events lie in files named "e" at some depth under this folder. Their contents are
    // joined because the order of the directory walk is not defined and the checks only search for
    // event names.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ServiceFolder() + "/ArchivedEvents"))
        if (entry.path().filename() == "e")
            archived += TemporaryFolder::ReadFile(entry.path().string());
    EXPECT_NE(std::string::npos, archived.find("analytics.appStart.v1")) << archived;
    EXPECT_NE(std::string::npos, archived.find("analytics.appInstall.v1")) << archived;
}

// Covers a pause and a resume while the first configuration request is still unanswered, followed
// by a reply that turns analytics off.
TEST_F(ConnectClientLoopback, APauseBeforeTheConfigurationSendsNoSecondRequestAndADisablingOneSendsNothing)
{
    UseTestMode();
    loopback::Reply slow = loopback::Status(200, "{\"connect\":{\"enabled\":false}}");
    // The delay keeps the reply back long enough for the pause and the resume to happen while the
    // request is under way.
    slow.delayMs = 300;
    m_Server.Route("/config", {slow});
    m_Server.Route("/v1/events", {loopback::Status(200)});
    Run run(m_Env);
    run.service.OnSessionStateChange(kSessionStarted);
    // The server counts the request when it arrives, before the delayed reply, so the client is
    // still configuring at this point.
    ASSERT_TRUE(run.Pump([&] { return m_Server.Count() == 1; }));
    EXPECT_EQ(kConnectClientConfiguring, run.client->GetState());
    m_Env.now += 100;
    run.service.OnSessionStateChange(kSessionPaused);
    EXPECT_EQ(kConnectClientPaused, run.client->GetState());
    m_Env.now += 100;
    run.service.OnSessionStateChange(kSessionResumed);
    EXPECT_EQ(kConnectClientConfiguring, run.client->GetState()) << "waiting for the fetch under way";
    // Waits on the flag and not on a state, because the client ends in the paused state, which it
    // has already been in once before the reply.
    ASSERT_TRUE(run.Pump([&] { return run.client->m_ConfigurationApplied; }));
    run.PumpFor(0.3);
    EXPECT_EQ(kConnectClientPaused, run.client->GetState()) << "a configuration that disables analytics leaves the client paused";
    EXPECT_EQ(1u, m_Server.Count()) << "one configuration request, no events";
    EXPECT_EQ(0u, run.client->GetPendingCount());
    AppStopEvent stop;
    // Queues an event directly, past the session callbacks, to show that the disabled
    // configuration blocks events at the queue as well.
    run.client->QueueEvent(stop, false);
    EXPECT_EQ(0u, run.client->GetPendingCount()) << "nothing is built while the configuration disables analytics";
}

// The event endpoint does not answer in time, so the stop has to give up on delivery and leave the
// events in the archive.
TEST_F(ConnectClientLoopback, AStopWaitsForItsLastEventsOnlyUpToItsLimitAndKeepsThemArchived)
{
    UseTestMode();
    m_Server.Route("/config", {loopback::Status(200, kConnectLoopConfig)});
    loopback::Reply never = loopback::Status(200);
    never.delayMs = 60000;     // answers only when the server is stopped
    m_Server.Route("/v1/events", {never});
    // Short enough to keep the test quick, yet long enough to tell a stop that waited from one
    // that returned at once.
    const uint32_t limitMs = 400;
    double stopSeconds = 0;
    {
        Run run(m_Env);
        EXPECT_EQ(uint32_t(BaseZolvaConnectClient::kDefaultQuitDeliveryLimitMs), run.client->GetQuitDeliveryLimit());
        run.client->SetQuitDeliveryLimit(limitMs);
        run.service.OnSessionStateChange(kSessionStarted);
        ASSERT_TRUE(run.Pump([&] { return run.client->GetState() == kConnectClientRunning; })) << "state " << run.client->GetState();
        // A post must already be waiting for its answer when the session stops. Otherwise the stop
        // would not be tested against a delivery that hangs.
        ASSERT_TRUE(run.Pump([&] { return !connecttests::EventTypesSent(m_Server.Log()).empty(); })) << "the start's post, left unanswered";
        m_Env.now += 7000;
        // Measured in real time, since the environment's clock stands still during the stop.
        const auto start = std::chrono::steady_clock::now();
        run.service.OnSessionStateChange(kSessionStopped);
        stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(kConnectClientStopped, run.client->GetState());
    }
    // With a limit of 400 ms the stop must take at least 0.4 and less than 1.9 seconds. The extra
    // 1.5 seconds allow for a slow machine.
    EXPECT_GE(stopSeconds, limitMs / 1000.0) << "the stop waited for the post";
    EXPECT_LT(stopSeconds, limitMs / 1000.0 + 1.5) << "but not past its limit";
    std::string archived;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ServiceFolder() + "/ArchivedEvents"))
        if (entry.path().filename() == "e")
            archived += TemporaryFolder::ReadFile(entry.path().string());
    for (const char* type : {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.appRunning.v1", "analytics.appStop.v1"})
        EXPECT_NE(std::string::npos, archived.find(type)) << type << " kept for the next run: " << archived;
    // The clock was moved 7000 ms after the start, which gives a duration of 7.
    EXPECT_NE(std::string::npos, archived.find("\"duration\":7,")) << "the stop's running time: " << archived;
}

// Starts the client on unusable config and values files and expects the same result as with no
// files at all: defaults in place and an install reported.
TEST_F(ConnectClientLoopback, DamagedCachedFilesAreReadWithoutHarm)
{
    struct Case
    {
        const char* name;
        // The binary case passes explicit lengths, because its text begins with a zero byte and a
        // plain C string would end there. The deep case nests 100000 brackets to test that parsing
        // does not exhaust the stack.
        std::string config;
        std::string values;
    } cases[] = {
        {"binary", std::string("\x00\xff\x01{\"connect\":", 13), std::string("\x00\x01\xfe\xff", 4)},
        {"malformed", "{\"connect\":{\"app_running_timeout_in_sec\":[5,", "{\"app_installed\":"},
        {"deep", std::string(100000, '['), std::string(100000, '{')},
        {"wrong types", "{\"connect\":[],\"prefs\":7,\"analytics\":\"x\"}", "{\"app_installed\":\"yes\",\"app_info_hash\":{}}"},
    };
    for (const Case& c : cases)
    {
        // The folder does not exist on the first pass, so it is created before the files are
        // written. Both files are rewritten for each case, since the previous case's run used the
        // same folder.
        std::filesystem::create_directories(ServiceFolder());
        m_Folder.WriteFile("Zolva/local." + std::string(kConnectLoopGuid) + "/Analytics/config", c.config);
        m_Folder.WriteFile("Zolva/local." + std::string(kConnectLoopGuid) + "/Analytics/values", c.values);
        // Removes the events archived by the previous case, so the appInstall found below can only
        // come from this one.
        std::filesystem::remove_all(ServiceFolder() + "/ArchivedEvents");
        LogCapture log;
        Run run(m_Env);
        run.service.OnSessionStateChange(kSessionStarted);
        ASSERT_TRUE(run.Pump([&] { return run.client->GetState() == kConnectClientRunning; })) << c.name;
        std::shared_ptr<const ConnectConfig> applied = run.client->GetConfigStore().Current();
        EXPECT_EQ(6u, applied->appRunningTimeoutInSec.size()) << c.name << ": the defaults stay";
        EXPECT_TRUE(run.client->GetPrefs()->GetValues().empty()) << c.name;
        EXPECT_TRUE(run.client->IsAnalyticsConfigEnabled()) << c.name;
        EXPECT_TRUE(run.client->GetPersistentValues()->appInstalled) << c.name << ": nothing restored, so an install is reported";
        run.service.OnSessionStateChange(kSessionStopped);
        run.PumpFor(0.1);
        std::string archived;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ServiceFolder() + "/ArchivedEvents"))
            if (entry.path().filename() == "e")
                archived += TemporaryFolder::ReadFile(entry.path().string());
        EXPECT_NE(std::string::npos, archived.find("analytics.appInstall.v1")) << c.name;
    }
}

// The first part changes the service set and the configuration on a client that was not started.
// The second starts a client with both settings off and expects neither events nor requests.
TEST_F(ConnectClientLoopback, TheServiceSetDecidesWhetherAnythingIsBuilt)
{
    {
        Run run(m_Env);
        EXPECT_EQ(2u, run.client->GetEnabledServiceCount()) << "analytics and deviceStats";
        EXPECT_TRUE(run.client->IsServiceEnabled("analytics"));
        EXPECT_TRUE(run.client->IsServiceEnabled("deviceStats"));
        run.client->SetServiceEnabled("analytics", false);
        // The repeated calls check that the count follows the set's contents and not the number of
        // calls: 2 drops to 1 and stays there, then returns to 2 and stays there.
        run.client->SetServiceEnabled("analytics", false);
        EXPECT_EQ(1u, run.client->GetEnabledServiceCount()) << "the second removal counts nothing";
        run.client->SetServiceEnabled("analytics", true);
        run.client->SetServiceEnabled("analytics", true);
        EXPECT_EQ(2u, run.client->GetEnabledServiceCount());

        EXPECT_EQ(0, run.client->GetAnalyticsState());
        // Applies configuration text directly through the handler, so this part needs neither a
        // server nor a session.
        run.client->GetRemoteConfigHandler()->ApplyConfig("{\"analytics\":{\"enabled\":false}}", true, true, 200);
        EXPECT_FALSE(run.client->IsAnalyticsConfigEnabled());
        EXPECT_EQ(2, run.client->GetAnalyticsState()) << "the settings enable analytics, the configuration does not";
        run.client->UpdateAnalyticsService();
        EXPECT_FALSE(run.client->IsServiceEnabled("analytics"));
        m_Settings->m_ZolvaAnalyticsSettings.SetEnabled(false);
        // The configuration still disables analytics here, yet the result changes from 2 to 1, so
        // the setting takes precedence over the configuration. It also shows that the setting is
        // read at the time of the call.
        EXPECT_EQ(1, run.client->GetAnalyticsState());
    }
    // Connect and analytics off in the settings: no service, a header that says so, no events,
    // and no configuration request even with an endpoint to ask.
    UseTestMode();
    m_Server.Route("/config", {loopback::Status(200, kConnectLoopConfig)});
    // Changed before the run is constructed, because the zero service count is checked before a
    // session start.
    m_Settings->m_Enabled = false;
    m_Settings->m_ZolvaAnalyticsSettings.SetEnabled(false);
    Run run(m_Env);
    EXPECT_EQ(0u, run.client->GetEnabledServiceCount());
    EXPECT_FALSE(run.client->IsAnyServiceEnabled());
    run.service.OnSessionStateChange(kSessionStarted);
    // Having no services does not hold the client back: it still reaches the running state.
    ASSERT_TRUE(run.Pump([&] { return run.client->GetState() == kConnectClientRunning; })) << "state " << run.client->GetState();
    EXPECT_TRUE(run.client->GetSessionHeader().serviceDisabled);
    // The closing brace in the searched text checks that the flag is the last field of the header.
    EXPECT_NE(std::string::npos, std::string(run.client->GetSessionHeader().ToText().c_str()).find(",\"service_disabled\":true}"));
    run.service.OnSessionStateChange(kSessionStopped);
    run.PumpFor(0.2);
    size_t archivedBytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ServiceFolder() + "/ArchivedEvents"))
        if (entry.path().filename() == "e")
            archivedBytes += TemporaryFolder::ReadFile(entry.path().string()).size();
    EXPECT_EQ(0u, archivedBytes) << "no event was built";
    EXPECT_EQ(0u, m_Server.Count()) << "no service: no request";
}

// Uses the module's own create and destroy functions in place of the fixture. These work on
// process-wide services and hooks, so the test saves the hooks first and puts them back at the
// end.
TEST(ConnectServiceHooks, TheModuleHooksMakeAndDestroyTheServicesAndTheirSteps)
{
    EnsureObjectLayerForTests();
    const ZolvaConnectService::ScriptSessionStateChanged savedSession = ZolvaConnectService::ScriptNotification();
    const RemoteConfigSettings::ScriptCalls savedCalls = RemoteConfigSettings::GetScriptCalls();
    // Cleared so that finding them set later proves that CreateConnectServices installed them.
    ZolvaConnectService::ScriptNotification() = nullptr;
    RemoteConfigSettings::GetScriptCalls() = RemoteConfigSettings::ScriptCalls();
    ASSERT_EQ(nullptr, GetZolvaConnectService());
    LogCapture log;

    CreateConnectServices();
    ZolvaConnectService* service = GetZolvaConnectService();
    ZolvaAnalytics* analytics = GetZolvaAnalytics();
    ASSERT_NE(nullptr, service);
    ASSERT_NE(nullptr, analytics);
    EXPECT_TRUE(service->AreGlobalCallbacksRegistered());
    EXPECT_TRUE(analytics->AreCallbacksRegistered());
    EXPECT_EQ(1, service->GetSessionStateCallbacks().GetNumRegistered());
    EXPECT_EQ(analytics->GetRemoteConfigHandler(), analytics->GetPrefs()->GetBoundHandler());
    EXPECT_NE(nullptr, ZolvaConnectService::ScriptNotification());
    EXPECT_NE(nullptr, RemoteConfigSettings::GetScriptCalls().updated);
    // RunNativeStep returns true for a registered step, so the same call serves as the check for
    // registration here and for removal after the services are destroyed.
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "ZolvaConnectClientUpdate"));
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "CloudWebServicesUpdate"));
    CreateConnectServices();
    EXPECT_EQ(service, GetZolvaConnectService()) << "made once";
    EXPECT_EQ(analytics, GetZolvaAnalytics());

    // Without connect settings a session start leaves the client in None; the script
    // notification of a program without scripts does nothing.
    service->OnSessionStateChange(kSessionStarted);
    EXPECT_EQ(kConnectClientNone, analytics->GetState());
    // The service assigns a session id even though the client, lacking settings, did not start.
    EXPECT_NE(0u, service->GetSessionId());
    service->OnSessionStateChange(kSessionStopped);

    DestroyConnectServices();
    EXPECT_EQ(nullptr, GetZolvaConnectService());
    EXPECT_EQ(nullptr, GetZolvaAnalytics());
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("EarlyUpdate", "ZolvaConnectClientUpdate"));
    // The streamed expression is evaluated only when the check fails, which means there is at
    // least one entry, so indexing the first one is valid.
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    ZolvaConnectService::ScriptNotification() = savedSession;
    RemoteConfigSettings::GetScriptCalls() = savedCalls;
}
