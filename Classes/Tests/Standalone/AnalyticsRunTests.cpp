// The app's usage analytics as its user runs the app, the player run as its own program: offline
// (the bundle's config has no endpoint) the visits go into the sandbox's cache file, a visit
// starts again on resume and a clean end reports nothing; a second run with a connection and a
// build whose config names a loopback collector in this process sends the probe, then the stored
// hits in order, and leaves the cache empty; an opted-out user sends nothing. An interruption while
// the app launches (before the first scene's scripts start) counts one visit, not two, and reports
// no abnormal end.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The value of "&name=" (or the leading "name=") in a hit text; "(absent)" without it.
std::string AnalyticsRunParam(const std::string& hit, const std::string& name)
{
    size_t at = hit.rfind(name + "=", 0) == 0 ? 0 : hit.find("&" + name + "=");
    if (at == std::string::npos)
        return "(absent)";
    at = hit.find('=', at) + 1;
    const size_t end = hit.find('&', at);
    return hit.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A hit without what the send adds to it (queue time, cache buster).
std::string AnalyticsRunStored(std::string hit)
{
    for (const char* name : {"&nocache=", "&queued="})
    {
        const size_t at = hit.rfind(name);
        if (at != std::string::npos)
            hit.erase(at);
    }
    return hit;
}

// The collection service: every POST body, answered with the letters G, I, F.
class AnalyticsRunCollector
{
public:
    AnalyticsRunCollector()
        : m_Server([this](loopback::ServerConnection& c) {
              const std::string head = c.ReadHead();
              const size_t at = head.find("Content-Length: ");
              const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
              const std::string body = c.ReadBytes(length);
              {
                  std::lock_guard<std::mutex> guard(m_Lock);
                  m_Bodies.push_back(body);
              }
              c.Write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nGIF89a");
          })
    {
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/collect"; }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Bodies;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Bodies;
    loopback::Server m_Server;
};

class AnalyticsRun : public AppBundleRun
{
protected:
    // The app built again from its sources with this analytics config.
    bool BuildWithConfig(const fs::path& bundle, const std::string& config)
    {
        return BuildAppWithSources(bundle, [&config](const fs::path& sources) { std::ofstream(sources / "AnalyticsConfig.xml") << config; });
    }

    fs::path CacheFile() const { return m_Sandbox / "Documents/analytics-cache.txt"; }

};

TEST_F(AnalyticsRun, OfflineVisitsAreCachedAndAReachableRunSendsThemInOrderAndOptOutSendsNothing)
{
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << "frame 100 resign\nframe 106 active\nframe 150 terminate\n";
    const std::string first = Run(m_Bundle, "--frames 200 --verbose --input " + ShellQuoted(session), "offline");
    EXPECT_EQ(2, CountLogLines(first, "Analytics screen view \"Visit\" (cached).")) << "the start and the resume: " << first;
    EXPECT_EQ(2, CountLogLines(first, "Analytics event \"Visits\" \"Visit\" (cached)."));
    EXPECT_EQ(std::string::npos, first.find("Analytics exception")) << "no abnormal end";
    const std::string cache = ReadTextFile(CacheFile());
    const std::vector<std::string> stored = LogLines(cache);
    ASSERT_GE(stored.size(), 9u) << "five statistics and two visits, each a screen view and an event";
    std::vector<std::string> storedHits;
    for (const std::string& line : stored)
    {
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(std::string::npos, tab2) << line;
        EXPECT_EQ("hit", line.substr(0, tab1));
        EXPECT_EQ(tab2, line.find_first_not_of("0123456789", tab1 + 1)) << "a decimal time: " << line;
        storedHits.push_back(line.substr(tab2 + 1));
    }
    const std::string clientId = AnalyticsRunParam(storedHits[0], "client");
    EXPECT_EQ(26u, clientId.size());
    EXPECT_EQ(std::string::npos, first.find(clientId)) << "the client id is never logged";

    // Reachable, with the loopback collector in the config.
    AnalyticsRunCollector collector;
    const fs::path connected = m_Root / "connected";
    if (!BuildWithConfig(connected, "<analytics version=\"1.0\" endpoint=\"" + collector.Address() + "\" secure=\"false\" />"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    const std::string second = Run(connected, "--frames 900 --reachable --verbose", "online");
    const std::vector<std::string> bodies = collector.Bodies();
    ASSERT_GT(bodies.size(), storedHits.size()) << second;
    EXPECT_EQ("screenview", AnalyticsRunParam(bodies[0], "kind")) << "the probe first";
    EXPECT_EQ("1", AnalyticsRunParam(bodies[0], "ni"));
    // The stored hits go in their order, each with its queue time; between them only the main
    // tabs' screen view of this run goes out live (no queue time).
    std::vector<std::string> replayed;
    for (size_t i = 1; i < bodies.size(); ++i)
    {
        if (AnalyticsRunParam(bodies[i], "queued") != "(absent)")
            replayed.push_back(bodies[i]);
        else
            EXPECT_EQ("Main%2FTabA", AnalyticsRunParam(bodies[i], "screen")) << "a live hit of this run: " << bodies[i];
    }
    ASSERT_GE(replayed.size(), storedHits.size()) << second;
    for (size_t i = 0; i < storedHits.size(); ++i)
        EXPECT_EQ(storedHits[i], AnalyticsRunStored(replayed[i])) << "stored hit " << i << " in order";
    EXPECT_TRUE(!fs::exists(CacheFile()) || fs::file_size(CacheFile()) == 0) << ReadTextFile(CacheFile());

    // Opted out: nothing goes, nothing is kept.
    const fs::path prefs = m_Sandbox / "Library/Preferences/zolva.userdefaults.json";
    std::string json = ReadTextFile(prefs);
    const size_t values = json.find("\"values\":[");
    ASSERT_NE(std::string::npos, values) << json;
    json.insert(values + 10, "[\"analytics.optOut\",\"i\",1],");
    std::ofstream(prefs, std::ios::trunc) << json;
    const size_t before = collector.Bodies().size();
    const std::string third = Run(connected, "--frames 300 --reachable --verbose --input " + ShellQuoted(session), "opted-out");
    EXPECT_EQ(before, collector.Bodies().size()) << third;
    EXPECT_TRUE(!fs::exists(CacheFile()) || fs::file_size(CacheFile()) == 0);
}

TEST_F(AnalyticsRun, APauseAndResumeBeforeTheFirstScenesStartCountOneVisitAndNoAbnormalEnd)
{
    // The splash covers the first display frames; the boot scene's scripts start after it, so the
    // interruption reaches the analytics component between its Awake and its Start.
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << "frame 10 resign\nframe 20 active\n";
    const std::string text = Run(m_Bundle, "--frames 120 --verbose --input " + ShellQuoted(session), "launch-interrupted");
    const size_t resumed = text.find("-> applicationDidBecomeActive()", text.find("-> applicationWillResignActive()"));
    const size_t started = text.find("Detecting the device model.");    // the boot scene's Start
    ASSERT_NE(std::string::npos, resumed) << text;
    ASSERT_NE(std::string::npos, started) << text;
    ASSERT_LT(resumed, started) << "the resume comes before the first scene's Start";
    EXPECT_EQ(1, CountLogLines(text, "Analytics screen view \"Visit\" (cached).")) << text;
    EXPECT_EQ(1, CountLogLines(text, "Analytics event \"Visits\" \"Visit\" (cached)."));
    const std::string cache = ReadTextFile(CacheFile());
    EXPECT_EQ(std::string::npos, cache.find("kind=exception")) << cache;

    // The next start, uninterrupted: one visit more, and the previous one ended normally.
    const std::string next = Run(m_Bundle, "--frames 120 --verbose", "next");
    EXPECT_EQ(1, CountLogLines(next, "Analytics screen view \"Visit\" (cached).")) << next;
    EXPECT_EQ(std::string::npos, ReadTextFile(CacheFile()).find("kind=exception")) << ReadTextFile(CacheFile());
}
}
