// Headless frames depend on the session alone: the player runs the same session twice, once on
// the machine as it is and once with every core it may use kept busy by spinning threads, and the
// captured frames of the two runs are the same files byte for byte. Two sessions: the sample's
// realtime-GI scene (the solve runs on the kit's worker threads; its lamp moves at 1 s), and the
// app on its bundle (the main scene's load after the splash, a tap on the key button that opens
// the key picture, a tap on one of its regions), and the app with the session commands of its
// main scene (counted in that component's updates) mixed with a tap (counted in display-link
// frames): the two counts meet at the same frame on every run, and so do the content packages
// the app reads through file requests while its main scene loads.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace
{
namespace fs = std::filesystem;

// As many spinning threads as there are processors this process may use, each pinned to one of
// them, while it lives; they stop when it goes, or at the latest after kBusySpinLimit.
class BusyMachine
{
public:
    static constexpr std::chrono::seconds kBusySpinLimit{240};

    BusyMachine()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
            return;
        const auto until = std::chrono::steady_clock::now() + kBusySpinLimit;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            m_Threads.emplace_back([this, until] {
                volatile unsigned long turns = 0;
                while (!m_Stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
                    for (int i = 0; i < 100000; ++i)
                        turns = turns + 1;
            });
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(m_Threads.back().native_handle(), sizeof(one), &one);
        }
    }
    ~BusyMachine()
    {
        m_Stop.store(true);
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    size_t Spinners() const { return m_Threads.size(); }

private:
    std::atomic<bool> m_Stop{false};
    std::vector<std::thread> m_Threads;
};

// The captured frames of a run folder, by name, with their bytes.
std::vector<std::pair<std::string, std::string>> FramesOf(const fs::path& captures)
{
    std::vector<std::pair<std::string, std::string>> frames;
    if (fs::is_directory(captures))
        for (const fs::directory_entry& entry : fs::directory_iterator(captures))
            frames.push_back({entry.path().filename().string(), ReadTextFile(entry.path())});
    std::sort(frames.begin(), frames.end());
    return frames;
}

// The two runs' frames: the same names, each file the same bytes. Returns the names that differ.
std::string DifferingFrames(const fs::path& idle, const fs::path& busy, size_t expected)
{
    const auto a = FramesOf(idle), b = FramesOf(busy);
    std::ostringstream out;
    if (a.size() != expected || b.size() != expected)
        out << "frames captured: " << a.size() << " idle, " << b.size() << " busy, " << expected << " expected; ";
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i].first != b[i].first || a[i].second != b[i].second)
            out << a[i].first << " ";
    return out.str();
}

constexpr int kHeadlessGIWidth = 160, kHeadlessGIHeight = 120;
// Frame 25 lies before the lamp moves (at 1 s, about 1/30 s a frame), frame 45 after it stopped.
constexpr int kHeadlessGIFrames = 45, kHeadlessGIEvery = 5;

// The sample's sources with the realtime-GI scene as the one build scene, built into <root>/bundle.
bool HeadlessGIBundle(const fs::path& root, std::string& problem)
{
    const fs::path sources = CubeRunLaySources(root);
    fs::copy_file(sources / "Scenes/RealtimeGIWall.txt", sources / "level0.txt", fs::copy_options::overwrite_existing);
    std::string settings = ReadTextFile(sources / "settings.txt");
    const std::string main = "scene = Assets/Scenes/Main.zolva";
    const size_t at = settings.find(main);
    if (at == std::string::npos)
    {
        problem = "the sample settings name no main scene";
        return false;
    }
    settings.replace(at, main.size(), "scene = Assets/Scenes/RealtimeGIWall.zolva");
    std::ofstream(sources / "settings.txt") << settings;
    if (CubeRunBuildBundle(root, problem) != 0)
        return false;
    return true;
}

// The centre pixel's channels summed: the wall in front of the camera.
int HeadlessCentreSum(const fs::path& captures, int frame)
{
    const CapturedFrame image = ReadCapturedFrame(captures.string(), frame);
    if (!image.read)
        return -1;
    const uint8_t* p = image.Pixel(image.width / 2, image.height / 2);
    return p[0] + p[1] + p[2];
}

TEST(HeadlessFramesRun, TheRealtimeGISceneShowsTheSameFramesOnABusyMachine)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root = folder.Path();
    std::string problem;
    ASSERT_TRUE(HeadlessGIBundle(root, problem)) << problem;
    std::string idleLog, busyLog;
    ASSERT_EQ(0, CubeRunPlay(root, kHeadlessGIFrames, kHeadlessGIEvery, kHeadlessGIWidth, kHeadlessGIHeight, idleLog)) << idleLog;
    fs::rename(root / "captures", root / "idle");
    {
        BusyMachine busy;
        ASSERT_GT(busy.Spinners(), 0u);
        ASSERT_EQ(0, CubeRunPlay(root, kHeadlessGIFrames, kHeadlessGIEvery, kHeadlessGIWidth, kHeadlessGIHeight, busyLog)) << busyLog;
    }
    // Frame 0 and every kHeadlessGIEvery-th frame.
    EXPECT_EQ("", DifferingFrames(root / "idle", root / "captures", kHeadlessGIFrames / kHeadlessGIEvery + 1));
    // The frames show the solve from the first captured frame on, and the lamp's move.
    const int early = HeadlessCentreSum(root / "idle", 5), before = HeadlessCentreSum(root / "idle", 25), after = HeadlessCentreSum(root / "idle", 45);
    EXPECT_GT(early, 30) << "the wall lit at frame 5";
    EXPECT_EQ(early, before) << "nothing changes before the lamp moves";
    EXPECT_NE(before, after) << "the lamp's move changes the wall's light";
    for (const std::string* log : {&idleLog, &busyLog})
        EXPECT_EQ(std::string::npos, log->find("gave up waiting")) << *log;
}

// The app: the key button once the main scene is in, then a tap on the left ventricle.
using HeadlessAppRun = AppBundleRun;

std::string HeadlessTap(int frame, std::pair<int, int> pixel, int scale)
{
    std::ostringstream out;
    const double x = (pixel.first + 0.5) / scale, y = (pixel.second + 0.5) / scale;
    out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=1 x=" << x << " y=" << y << "\n";
    return out.str();
}

TEST_F(HeadlessAppRun, TheAppSessionShowsTheSameFramesOnABusyMachine)
{
    // On the phone (375 x 667 points at scale 2, the main canvas at 2): the key button is the
    // seventh toggle of the tool column; the region tap is a point well inside a key region, the
    // card's point that pixel (200, 140) of the 320 x 240 screen shows (the card 1 unit before the
    // camera, in the model's units), as the phone's camera shows it.
    const ViewerVec ray = ViewerPixelRay(200, 140);
    const double along = 1 / ray.z;
    ViewerUseScreen(750, 1334);
    const std::pair<double, double> onPhone = ViewerProject({kViewerCamera.x + along * ray.x, kViewerCamera.y + along * ray.y, kViewerCamera.z + 1});
    const std::pair<int, int> keyButton = ViewerRectCentrePixel(ViewerToolRect(6, 375, 667), 2, 1334),
                              region{int(onPhone.first), int(onPhone.second)};
    ViewerUseScreen(kViewerWidth, kViewerHeight);
    const int openTap = 200, regionTap = 230, frames = 260, every = 10;
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << HeadlessTap(openTap, keyButton, 2) << HeadlessTap(regionTap, region, 2);
    auto run = [&](const std::string& name) {
        fs::remove_all(m_Sandbox);
        fs::create_directories(m_Sandbox);
        WriteTourClosedPreference(m_Sandbox);
        return Run(m_Bundle,
                   "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(m_Root / name) + " --capture-every " +
                       std::to_string(every) + " --screen 375x667@2 --input " + ShellQuoted(session),
                   name);
    };
    std::string idleLog = run("idle");
    std::string busyLog;
    {
        BusyMachine busy;
        ASSERT_GT(busy.Spinners(), 0u);
        busyLog = run("busy");
    }
    EXPECT_EQ("", DifferingFrames(m_Root / "idle", m_Root / "busy", frames / every + 1));
    const std::string opened = "KeyPictureTopic: the key picture of PT_KeySection is open";
    for (const std::string* log : {&idleLog, &busyLog})
    {
        EXPECT_NE(std::string::npos, log->find(opened)) << *log;
        EXPECT_EQ(std::string::npos, log->find("xception")) << *log;
    }
    // The session did something the frames show: the key picture opened between two captures.
    EXPECT_NE(ReadTextFile(m_Root / "idle/frame-000200.png"), ReadTextFile(m_Root / "idle/frame-000220.png"));
}

// The session commands' lines run at updates of their component, the taps at display-link frames:
// a command every update from kMixedFirstCommand to kMixedLastCommand, and a tap whose frame falls
// among them. Each command logs its update (a dialog of that many buttons: more than the box's
// rows, so none shows).
constexpr int kMixedFirstCommand = 10, kMixedLastCommand = 40, kMixedTap = 100, kMixedFrames = 120, kMixedEvery = 10;

TEST_F(HeadlessAppRun, SessionCommandsAndTapsMeetAtTheSameFramesOnABusyMachine)
{
    std::string commands;
    for (int update = kMixedFirstCommand; update <= kMixedLastCommand; ++update)
        commands += (commands.empty() ? "" : "\\n") + std::to_string(update) + " route SessionCommands~ShowDialog~" + std::to_string(update);
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << "frame " << kMixedTap << " began id=1 x=22 y=22\nframe " << kMixedTap + 2 << " ended id=1 x=22 y=22\n";
    auto run = [&](const std::string& name) {
        fs::remove_all(m_Sandbox);
        fs::create_directories(m_Sandbox / "Library/Preferences");
        std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
            << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"sample.commands\",\"@\",\"" << commands << "\"]]}";
        const std::string log = Run(m_Bundle,
                                    "--frames " + std::to_string(kMixedFrames) + " --verbose --capture " + ShellQuoted(m_Root / name) + " --capture-every " +
                                        std::to_string(kMixedEvery) + " --input " + ShellQuoted(session),
                                    name);
        // The player's frames, the commands, the tap and the content packages' loads (read
        // through file requests on the loading threads), in the order they happened.
        std::string order;
        for (const std::string& line : LogLinesStarting(log, {"Frame ", "SessionCommands: ", "Gesture: ", "BundleStartup: ", "[AssetBundleManager] "}))
            order += line + "\n";
        return order;
    };
    const std::string idle = run("idle");
    std::string busy;
    {
        BusyMachine machine;
        ASSERT_GT(machine.Spinners(), 0u);
        busy = run("busy");
    }
    EXPECT_EQ(idle, busy);
    EXPECT_EQ("", DifferingFrames(m_Root / "idle", m_Root / "busy", kMixedFrames / kMixedEvery + 1));
    // Every command ran once, and the tap came after the first and before the last: the two
    // counts were mixed.
    for (int update = kMixedFirstCommand; update <= kMixedLastCommand; ++update)
        EXPECT_EQ(1, CountLogLines(idle, "SessionCommands: a dialog of " + std::to_string(update) + " buttons")) << idle;
    EXPECT_NE(std::string::npos, idle.find("BundleStartup: the content manifest is loaded.")) << idle;
    const size_t tap = idle.find("Gesture: tap");
    ASSERT_NE(std::string::npos, tap) << idle;
    EXPECT_LT(idle.find("SessionCommands: a dialog of " + std::to_string(kMixedFirstCommand) + " "), tap) << idle;
    EXPECT_GT(idle.find("SessionCommands: a dialog of " + std::to_string(kMixedLastCommand) + " "), tap) << idle;
}
}
