// The app as its user starts it, the player run as its own program on the app's bundle: the engine
// splash, the boot scene loading the start screen once, the start screen in the language the
// device prefers loading the main scene and its model (headless frames complete those loads
// while the splash shows, so the start picture is replaced before it is seen; a frame that shows
// it must show the version text), then the main scene, across an interruption; a second start
// keeps the stored language; a raised version resets the prompts once; a build with only the boot
// scene stays in it and says so. On a phone's screen, where the picture covers only the middle,
// the start screen is all that shows while it is there: nothing of the main screen draws around
// or over it.

#include "Classes/Tests/AppBundleRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct StartupColour
{
    int r, g, b;
};

// The 0..1 colour of the app's settings as the 8-bit value the builder stores.
StartupColour StartupByte(double r, double g, double b)
{
    return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255))};
}

bool StartupNear(const CapturedFrame& frame, int x, int y, StartupColour c, int tolerance)
{
    const uint8_t* p = frame.Pixel(x, y);
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

// The app's numbers the expected pixels follow from: the screen of the runs, the picture's
// ground colours and size (settings.txt), the heart's radius and outline (the builder's drawing:
// 0.3 of the picture's height, the outline from 0.88 of it out), the splash background and the
// main scene's clear colour (level2.txt).
constexpr int kStartupWidth = 160, kStartupHeight = 120;
const StartupColour kEnglishGround = StartupByte(0.16, 0.38, 0.66);
const StartupColour kGermanGround = StartupByte(0.62, 0.2, 0.3);
const StartupColour kSplashBackground = {35, 31, 32};
// The main screen shows its navigation bar along the top and its tab bar along the bottom, both
// in the bars' colour (SampleData/App/level2.txt): the top row's middle (between the bar's buttons
// at its ends) and the bottom corners.
const StartupColour kMainBars = StartupByte(0.09, 0.11, 0.14);

// The 256 x 192 picture is wider than the 160-pixel screen at scale 1, so it is fitted to the
// screen's width at its aspect: the screen, 0.625 pixels per texel, centred.
enum class StartupShows
{
    Splash,
    BootScene,
    StartPicture,
    MainScene,
    Other,
};

// The runs of near-white pixels down the centre column.
std::vector<std::pair<int, int> > StartupWhiteRuns(const CapturedFrame& frame)
{
    std::vector<std::pair<int, int> > runs;
    for (int y = 0; y < frame.height; ++y)
    {
        const uint8_t* p = frame.Pixel(frame.width / 2, y);
        if (p[0] < 240 || p[1] < 240 || p[2] < 240)
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

// The heart's outline crosses the centre column twice, symmetric about the picture's centre, each
// crossing between 0.88 and 1 of the radius (0.3 of the picture's 192 texels, 36 pixels) off it.
bool StartupShowsTheHeartsOutline(const CapturedFrame& frame)
{
    const double radius = 0.3 * 192 * 0.625;
    const std::vector<std::pair<int, int> > runs = StartupWhiteRuns(frame);
    if (runs.size() != 2)
        return false;
    const double upper = 0.5 * (runs[0].first + runs[0].second + 1), lower = 0.5 * (runs[1].first + runs[1].second + 1);
    const double middle = 0.5 * (upper + lower), spacing = lower - upper;
    const int thickness = runs[0].second - runs[0].first + 1;
    return std::fabs(middle - kStartupHeight / 2.0) <= 2.5 && std::fabs(spacing - 2 * 0.94 * radius) <= 2.0 && thickness >= 2 &&
           thickness <= 6;
}

StartupShows StartupClassify(const CapturedFrame& frame, StartupColour ground)
{
    const int right = kStartupWidth - 1, bottom = kStartupHeight - 1;
    auto corners = [&](StartupColour c, int tolerance) {
        return StartupNear(frame, 0, 0, c, tolerance) && StartupNear(frame, right, 0, c, tolerance) && StartupNear(frame, 0, bottom, c, tolerance) &&
               StartupNear(frame, right, bottom, c, tolerance);
    };
    if (corners(kSplashBackground, 0))
        return StartupShows::Splash;
    if (corners({0, 0, 0}, 0) && StartupNear(frame, kStartupWidth / 2, kStartupHeight / 2, {0, 0, 0}, 0))
        return StartupShows::BootScene;
    // The version text covers the top left corner's neighbourhood, not the corner pixel.
    if (corners(ground, 1) && StartupNear(frame, kStartupWidth / 2, kStartupHeight / 2, ground, 1) && StartupShowsTheHeartsOutline(frame))
        return StartupShows::StartPicture;
    if (StartupNear(frame, kStartupWidth / 2, 0, kMainBars, 1) && StartupNear(frame, 0, bottom, kMainBars, 1) &&
        StartupNear(frame, right, bottom, kMainBars, 1))
        return StartupShows::MainScene;
    return StartupShows::Other;
}

// The version text "1.0" in white at the top left (its label from 4, 4, 40 x 20 units): some
// pixels there are near white, while the ground right of it stays the ground.
int StartupVersionPixels(const CapturedFrame& frame)
{
    int bright = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 44; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return bright;
}

using AppStartupRun = AppBundleRun;

TEST_F(AppStartupRun, TheSplashThenTheMainSceneWithTheStartScreensLoadsDoneAndALanguageThatStays)
{
    // Resigning and coming back once the splash is over. A headless frame completes the loads
    // queued before it, so the start screen's loads (the main scene, then the main model) are in
    // within the first frames, while the splash still shows, on every machine; the main scene
    // shows from frame 78, and the runs go on for as long again.
    const int frames = 200;
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << "frame 100 resign\nframe 106 active\n";
    const fs::path captures = m_Root / "captures";
    const std::string text = Run(m_Bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --languages de,en --capture " + ShellQuoted(captures) +
                                     " --capture-every 5 --input " + ShellQuoted(session),
                                 "first");

    // The log: scene 1's path once (one load only), the language, the main scene.
    EXPECT_EQ(1, CountLogLines(text, "Boot: loading scene Assets/Scenes/StartScreen.zolva")) << text;
    EXPECT_EQ(1, CountLogLines(text, "StartScreen: language de")) << text;
    EXPECT_EQ(1, CountLogLines(text, "Loaded scene file '" + (m_Bundle / "Data/level1").string() + "' (single): 25 objects, 2 roots"));
    // The main scene's size changes with every screen it gains: only that it loads once, alone.
    EXPECT_EQ(1, CountLogLinesStarting(text, "Loaded scene file '" + (m_Bundle / "Data/level2").string() + "' (single): "));
    // The main model's scene, next to the main scene, once.
    EXPECT_EQ(1, CountLogLines(text, "Loaded scene file '" + (m_Bundle / "Data/level3").string() + "' (additive): 166 objects, 1 roots"));
    EXPECT_EQ(1, CountLogLines(text, "ModelRegistry: the main model is ready"));
    EXPECT_EQ(1, CountLogLines(text, "A new version: the rating and feedback prompts start again."));
    const size_t resign = text.find("-> applicationWillResignActive()");
    ASSERT_NE(std::string::npos, resign) << text;
    EXPECT_NE(std::string::npos, text.find("-> applicationDidBecomeActive()", resign));
    EXPECT_EQ(std::string::npos, text.find("StartScreen: no start picture"));

    // The frames: the splash first, then the main scene to the end, in that order and nothing
    // else; the start screen was replaced before the splash ended, so its picture never shows.
    std::vector<StartupShows> shown;
    int firstPicture = -1, firstMain = -1;
    // The frames the interruption skipped are not presented: the run ends a few short.
    int last = 0;
    for (int index = 0; fs::exists(captures / ("frame-" + std::string(6 - std::to_string(index).size(), '0') + std::to_string(index) + ".png"));
         index += 5)
        last = index;
    EXPECT_GE(last, frames - 10);
    for (int index = 0; index <= last; index += 5)
    {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        ASSERT_EQ(kStartupWidth, frame.width);
        const StartupShows shows = StartupClassify(frame, kGermanGround);
        if (shows == StartupShows::StartPicture)
        {
            EXPECT_GT(StartupVersionPixels(frame), 10) << "frame " << index << " shows the version text";
            EXPECT_TRUE(StartupNear(frame, 50, 14, kGermanGround, 1)) << "frame " << index << ": the ground right of the version text";
            if (firstPicture < 0)
                firstPicture = index;
        }
        if (shows == StartupShows::MainScene && firstMain < 0)
            firstMain = index;
        // The splash's fade-out blends into what follows; nothing else is unexpected.
        if (shows == StartupShows::Other)
        {
            EXPECT_LT(firstPicture, 0) << "frame " << index << " shows something else after the start picture";
            continue;
        }
        if (shows == StartupShows::BootScene)
            continue;
        if (shown.empty() || shown.back() != shows)
            shown.push_back(shows);
    }
    EXPECT_EQ((std::vector<StartupShows>{StartupShows::Splash, StartupShows::MainScene}), shown)
        << "first picture at " << firstPicture << ", first main scene at " << firstMain;
    EXPECT_EQ(-1, firstPicture);
    // The splash ends and the main scene shows at frame 78 on every machine (headless frames wait
    // for the loads): the app's run tests start their sessions from frame 120 on that.
    EXPECT_GE(firstMain, 75);
    EXPECT_LE(firstMain, 80);

    // A second start with English first keeps the stored German and finds the version unchanged.
    const fs::path again = m_Root / "again";
    const std::string second = Run(m_Bundle,
                                   "--frames " + std::to_string(frames) + " --languages en,de --capture " + ShellQuoted(again) +
                                       " --capture-every 5",
                                   "second");
    EXPECT_EQ(1, CountLogLines(second, "StartScreen: language de")) << second;
    EXPECT_EQ(0, CountLogLines(second, "StartScreen: language en"));
    EXPECT_EQ(1, CountLogLines(second, "The version is unchanged."));
    EXPECT_EQ(0, CountLogLines(second, "A new version: the rating and feedback prompts start again."));
    for (int index = 0; index <= frames; index += 5)
    {
        const CapturedFrame frame = ReadCapturedFrame(again.string(), index);
        ASSERT_TRUE(frame.read) << frame.error;
        EXPECT_NE(StartupShows::StartPicture, StartupClassify(frame, kEnglishGround)) << "frame " << index << " shows English's picture";
    }

    // A raised version: the prompts start again, once.
    const fs::path raised = m_Root / "raised";
    fs::copy(m_Bundle, raised, fs::copy_options::recursive);
    {
        std::string plist = ReadTextFile(raised / "Info.plist");
        const std::string from = "<key>CFBundleShortVersionString</key>\n\t<string>1.0</string>";
        const size_t at = plist.find(from);
        ASSERT_NE(std::string::npos, at) << plist;
        plist.replace(at, from.size(), "<key>CFBundleShortVersionString</key>\n\t<string>1.1</string>");
        std::ofstream(raised / "Info.plist") << plist;
    }
    const std::string third = Run(raised, "--frames 150", "raised");
    EXPECT_EQ(1, CountLogLines(third, "Current version: 1.1")) << third;
    EXPECT_EQ(1, CountLogLines(third, "A new version: the rating and feedback prompts start again."));
    const std::string fourth = Run(raised, "--frames 150", "raised-again");
    EXPECT_EQ(0, CountLogLines(fourth, "A new version: the rating and feedback prompts start again.")) << fourth;
    EXPECT_EQ(1, CountLogLines(fourth, "The version is unchanged."));
}

TEST_F(AppStartupRun, ABuildWithOnlyTheBootSceneStaysInItAndSaysSoOnce)
{
    // The app's sources beside a copy of the engine sample's (the main scene takes its shader and
    // model from there), with the build list cut to the boot scene.
    const fs::path bundle = m_Root / "bundle";
    if (!BuildAppWithSources(bundle, [](const fs::path& sources) {
            std::istringstream in(ReadTextFile(sources / "settings.txt"));
            std::string line, kept;
            while (std::getline(in, line))
                if (line.rfind("scene = ", 0) != 0 || line == "scene = Assets/Scenes/Boot.zolva")
                    kept += line + "\n";
            std::ofstream(sources / "settings.txt") << kept;
        }))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    EXPECT_FALSE(fs::exists(bundle / "Data/level1"));

    const std::string text = Run(bundle, "--frames 120 --verbose", "boot-only");
    EXPECT_EQ(1, CountLogLines(text, "Boot: the build has no scene 1; the boot scene stays.")) << text;
    EXPECT_EQ(0, CountLogLines(text, "Boot: loading scene Assets/Scenes/StartScreen.zolva"));
    EXPECT_EQ(std::string::npos, text.find("Loaded scene file")) << "nothing else is loaded";
    EXPECT_EQ(1, CountLogLines(text, "Player ran 120 frames on '" + bundle.string() + "'"));
}

TEST_F(AppStartupRun, OnAPhonesScreenNothingOfTheMainScreenShowsBeforeTheStartScreenGoes)
{
    // 375 x 667 points at scale 2 (a phone's longer side of at least 1025 pixels: the start
    // screen's scale is 2), so the 1024 x 768 picture is fitted to the screen's width at its
    // texture's aspect (256 x 192): 750 x 563 pixels in the middle, on the start screen's ground.
    // The main scene shows from frame 78, when the splash is over (headless frames wait for the
    // loads, so on every machine): the run ends 40 frames after, and its last frame must show it.
    constexpr int width = 750, height = 1334, frames = 120;
    const int pictureHeight = int(std::lround(double(width) * 192 / 256)), pictureTop = (height - pictureHeight) / 2;
    const fs::path captures = m_Root / "captures";
    Run(m_Bundle, "--frames " + std::to_string(frames) + " --verbose --screen 375x667@2 --capture " + ShellQuoted(captures) + " --capture-every 2", "phone");
    enum class Seen
    {
        Splash,
        Start,
        Main,
        Other,
    };
    // The start screen: the picture's ground at its middle and, outside the picture and the version
    // text (top left, 40 x 20 units from 4, 4 at scale 2), the black ground only; the main screen:
    // its bars at the corners.
    auto classify = [&](const CapturedFrame& frame) {
        auto at = [&](int x, int y, StartupColour c, int tolerance) { return StartupNear(frame, x, y, c, tolerance); };
        auto corners = [&](StartupColour c, int tolerance) {
            return at(0, 0, c, tolerance) && at(width - 1, 0, c, tolerance) && at(0, height - 1, c, tolerance) && at(width - 1, height - 1, c, tolerance);
        };
        if (corners(kSplashBackground, 0))
            return Seen::Splash;
        const bool picture = at(width / 2, height / 2, kEnglishGround, 1) && at(width / 2, pictureTop + 4, kEnglishGround, 1);
        if (at(width / 2, 0, kMainBars, 1) && at(0, height - 1, kMainBars, 1) && at(width - 1, height - 1, kMainBars, 1))
            return picture ? Seen::Other : Seen::Main;
        if (!picture)
            return Seen::Other;
        for (int y = 0; y < height; y += 6)
        {
            if (y >= pictureTop - 1 && y <= pictureTop + pictureHeight)
                continue;
            for (int x = 0; x < width; x += 6)
                if (!(x < 100 && y < 60) && !at(x, y, {0, 0, 0}, 0))
                    return Seen::Other;
        }
        return Seen::Start;
    };
    std::vector<Seen> shown;
    int starts = 0;
    for (int index = 0; index <= frames; index += 2)
    {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        ASSERT_EQ(width, frame.width);
        const Seen seen = classify(frame);
        starts += seen == Seen::Start;
        // The splash's fade-out into black (the boot scene) shows as neither.
        if (seen == Seen::Other && (shown.empty() || shown.back() == Seen::Splash))
            continue;
        if (shown.empty() || shown.back() != seen)
            shown.push_back(seen);
        EXPECT_NE(Seen::Other, seen) << "frame " << index << " shows the start screen mixed with something else";
    }
    // Headless frames complete the start screen's loads while the splash shows, so the start
    // screen may be gone before its first frame; whatever shows of it shows alone.
    const std::vector<Seen> direct{Seen::Splash, Seen::Main}, throughStart{Seen::Splash, Seen::Start, Seen::Main};
    EXPECT_TRUE(shown == direct || shown == throughStart) << "start frames: " << starts;
}
}
