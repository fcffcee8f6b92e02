// The engine's connect client as the player runs the app, the player run as its own program: with
// connect settings in test mode pointing at a loopback server of this process (plain http is
// taken on loopback in test mode), a run with a pause, a resume and a quit asks for the
// configuration with the session header, applies it and sends the session's events; a second run
// sends no install; the app's own settings (none) send nothing and keep the session in the
// sandbox's archive.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Modules/ZolvaAnalytics/Tests/ConnectTestSupport.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The text of every "e" file under a folder.
std::string ConnectRunArchived(const fs::path& folder)
{
    std::string text;
    if (!fs::exists(folder))
        return text;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "e" && entry.path().string().find("/ArchivedEvents/") != std::string::npos)
            text += ReadTextFile(entry.path());
    return text;
}

const char kConnectRunConfig[] = "{\"connect\":{\"protocol_version\":1,\"app_running_timeout_in_sec\":[30]},\"prefs\":{\"volume\":7}}";

class ConnectClientRun : public AppBundleRun
{
protected:
    bool BuildWithConnectSettings(const fs::path& bundle, const std::string& section)
    {
        return BuildAppWithSources(bundle, [&section](const fs::path& sources) {
            std::ofstream(sources / "settings.txt", std::ios::app) << "\n[ZolvaConnectSettings]\n" << section;
        });
    }

    std::string Session()
    {
        const fs::path session = m_Root / "session.txt";
        std::ofstream(session) << "frame 150 resign\nframe 156 active\nframe 300 terminate\n";
        return ShellQuoted(session);
    }
};
}

TEST_F(ConnectClientRun, ATestModeRunFetchesTheConfigurationAndSendsTheSession)
{
    loopback::ScriptedServer server(false);
    loopback::Reply config = loopback::Status(200, kConnectRunConfig);
    config.etag = "\"r1\"";
    server.Route("/config", {config});
    server.Route("/v1/events", {loopback::Status(200)});
    const fs::path bundle = m_Root / "connected";
    if (!BuildWithConnectSettings(bundle, "enabled = 1\nanalytics = 1\ntestMode = 1\ntestConfigUrl = " + server.Url("/config", "127.0.0.1") +
                                              "\ntestEventUrl = " + server.Url("/v1/events", "127.0.0.1") + "\n"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";

    const std::string first = Run(bundle, "--frames 400 --input " + Session(), "first");
    std::vector<loopback::LoggedRequest> log = server.Log();
    ASSERT_FALSE(log.empty()) << first;
    EXPECT_EQ("POST", log[0].method);
    EXPECT_EQ("/config", log[0].target);
    const std::string& body = log[0].body;
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ("{\"common\":{\"appid\":\"local.", body.substr(0, 26)) << body;
    EXPECT_EQ("}}\n", body.substr(body.size() - 3)) << "the header, then a line feed";
    for (const char* member : {"\"userid\":\"", "\"sessionid\":", "\"platform\":\"iPhonePlayer\",\"platformid\":8,\"sdk_ver\":\"z"})
        EXPECT_NE(std::string::npos, body.find(member)) << member << " in " << body;
    const size_t user = body.find("\"userid\":\"") + 10;
    const std::string userId = body.substr(user, body.find('"', user) - user);
    EXPECT_EQ(32u, userId.size()) << body;
    EXPECT_EQ(std::string::npos, first.find(userId)) << "the user id is never logged";

    std::vector<std::string> types = connecttests::EventTypesSent(log);
    ASSERT_GE(types.size(), 4u) << first << ::testing::PrintToString(types);
    EXPECT_EQ("analytics.appStart.v1", types[0]);
    EXPECT_EQ("analytics.appInstall.v1", types[1]);
    EXPECT_EQ("analytics.deviceInfo.v1", types[2]);
    EXPECT_LE(2u, connecttests::CountOf(types, "analytics.appRunning.v1")) << "at the pause and at the quit: " << ::testing::PrintToString(types);
    EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStart.v1")) << "the resume keeps the session";
    EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStop.v1")) << "sent by the quit itself: " << ::testing::PrintToString(types);
    EXPECT_EQ("analytics.appStop.v1", types.back()) << ::testing::PrintToString(types);
    size_t configRequests = 0;
    for (const loopback::LoggedRequest& r : log)
        configRequests += r.target == "/config";
    EXPECT_EQ(1u, configRequests);

    // The second run (no pause): a new start, but neither an install nor device information, and
    // only its own stop (the first run's went out and left the archive).
    server.ClearLog();
    const std::string second = Run(bundle, "--frames 300", "second");
    types = connecttests::EventTypesSent(server.Log());
    EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStart.v1")) << second << ::testing::PrintToString(types);
    EXPECT_EQ(0u, connecttests::CountOf(types, "analytics.appInstall.v1")) << ::testing::PrintToString(types);
    EXPECT_EQ(0u, connecttests::CountOf(types, "analytics.deviceInfo.v1")) << ::testing::PrintToString(types);
    EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStop.v1")) << ::testing::PrintToString(types);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ("analytics.appStop.v1", types.back()) << ::testing::PrintToString(types);
    EXPECT_EQ("", ConnectRunArchived(m_Sandbox)) << "everything was delivered";
    const std::string values = ReadTextFile(m_Sandbox / ("Documents/Zolva/" + body.substr(20, body.find('"', 20) - 20) + "/Analytics/values"));
    EXPECT_NE(std::string::npos, values.find("\"config_etag\":\"\\\"r1\\\"\",")) << values;
    EXPECT_NE(std::string::npos, values.find("\"app_installed\":true,")) << values;
    EXPECT_EQ(kConnectRunConfig, ReadTextFile(m_Sandbox / ("Documents/Zolva/" + body.substr(20, body.find('"', 20) - 20) + "/Analytics/config")))
        << "the fetched configuration, kept for the next run";
}

TEST_F(ConnectClientRun, WithoutConnectSettingsInTestModeNothingLeavesAndTheSessionIsArchived)
{
    loopback::ScriptedServer server(false);
    server.Route("/config", {loopback::Status(200, kConnectRunConfig)});
    const fs::path bundle = m_Root / "default";
    // Connect on, no test mode: the endpoints are the project's, empty.
    if (!BuildWithConnectSettings(bundle, "enabled = 1\nanalytics = 1\n"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    const std::string output = Run(bundle, "--frames 400 --input " + Session(), "default");
    EXPECT_EQ(0u, server.Count()) << output;
    const std::string archived = ConnectRunArchived(m_Sandbox);
    EXPECT_NE(std::string::npos, archived.find("analytics.appStart.v1")) << output << archived;
}

// A post still in flight when the player quits (the pause's, to a server that takes its time but
// answers within the quit's delivery limit) is not aborted by the quit: the stop waits for it and
// sends its own events after it, so nothing is left in the archive to go out twice.
TEST_F(ConnectClientRun, APostInFlightAtTheQuitIsDeliveredNotArchived)
{
    loopback::ScriptedServer server(false);
    server.Route("/config", {loopback::Status(200, kConnectRunConfig)});
    loopback::Reply slow = loopback::Status(200);
    slow.delayMs = 400;
    server.Route("/v1/events", {slow});
    const fs::path bundle = m_Root / "slow";
    if (!BuildWithConnectSettings(bundle, "enabled = 1\nanalytics = 1\ntestMode = 1\ntestConfigUrl = " + server.Url("/config", "127.0.0.1") +
                                              "\ntestEventUrl = " + server.Url("/v1/events", "127.0.0.1") + "\n"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    const fs::path session = m_Root / "quick-quit.txt";
    std::ofstream(session) << "frame 150 resign\nframe 152 active\nframe 156 terminate\n";

    const std::string output = Run(bundle, "--frames 300 --input " + ShellQuoted(session), "run");
    const std::vector<std::string> types = connecttests::EventTypesSent(server.Log());
    EXPECT_LE(2u, connecttests::CountOf(types, "analytics.appRunning.v1")) << output << ::testing::PrintToString(types);
    EXPECT_EQ(1u, connecttests::CountOf(types, "analytics.appStop.v1")) << output << ::testing::PrintToString(types);
    EXPECT_EQ("", ConnectRunArchived(m_Sandbox)) << "the post in flight at the quit was aborted: " << output;
}
