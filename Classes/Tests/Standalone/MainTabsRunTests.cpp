// The main screen's tab bar as its user meets it, the player run as its own program on the app's
// bundle, on a phone's screen and on a tablet's: a scripted session taps each main tab in turn,
// taps another tab while a screen is still sliding in, and taps the navigation bar's back button
// while a transition plays (a tab request that must wait for its end). The log names every
// transition and the ignored tap in order, the analytics cache holds one screen view per change of
// screen, and the frames show the four tab labels inside the rectangles the scene's layout rules
// give (text pixels inside, big enough, targets of at least 44 x 44 points), the strip of the tab
// that is on, the screen that is shown, the screen's title in the bar and the back button only away
// from home.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The main canvas's scale for a screen of this many pixels (its longer side): a tablet's grows with
// its size from 1.5 (by the longer side over 2436, from 1335 pixels on), a phone's is 2 from 1025
// pixels on.
double MainTabsCanvasScale(bool tablet, int width, int height)
{
    const int longer = std::max(width, height);
    if (tablet)
        return longer >= 1335 ? 1.5 + longer / 2436.0 : 1.5;
    return longer >= 1025 ? 2.0 : 1.0;
}

// The scene's numbers (SampleData/App/level2.txt), in canvas units: the bars, the back button after
// the menu button's 44-unit slot, the title between 108-unit margins, the four tabs of equal width
// (a label 2 units in from the sides and 3 from the top and bottom, a strip 3 units tall along the
// top, 8 in from the sides), the colours of the bars, the pages and the strip.
constexpr double kNavHeight = 44, kTabHeight = 49, kBackX = 44, kBackWidth = 64, kTitleMargin = 108;
constexpr double kLabelInsetX = 2, kLabelInsetY = 3, kStripHeight = 3, kStripInset = 8;
struct MainTabsColour
{
    double r, g, b;
};
constexpr MainTabsColour kBarColour{0.09, 0.11, 0.14}, kPageColour{0.13, 0.15, 0.19}, kStripColour{0.3, 0.75, 1};
// A rectangle of the canvas.
struct MainTabsRect
{
    double x0, y0, x1, y1;    // canvas units, y up from the bottom
};

const char* const kTabNames[] = {"Model", "Topics", "Quizzes", "Saved"};

bool MainTabsNear(const uint8_t* p, MainTabsColour c, double tolerance = 3)
{
    return std::fabs(p[0] - c.r * 255) <= tolerance && std::fabs(p[1] - c.g * 255) <= tolerance && std::fabs(p[2] - c.b * 255) <= tolerance;
}

// The Topics tab's page is the catalogue's list (level2.txt's topics section): below the search
// bar (52 units along the content area's top, the page's colour outside its field, which stands 8
// in from the sides: the points read there are in that margin), rows 56 units tall and 1 apart, a
// section's heading row before its topics (the catalogue's source read here), the page's own
// colour between and below them.
MainTabsColour TopicsPageColour(double unitsBelowTop)
{
    static const std::vector<bool> rows = [] {
        std::vector<bool> headings;
        const char* source = std::getenv("ZOLVA_SOURCE_DIR");
        const std::string text = source != nullptr ? ReadTextFile(fs::path(source) / "SampleData/App/Catalog/catalog.xml") : std::string();
        for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
            if (text.compare(at, 9, "<section ") == 0 || text.compare(at, 7, "<topic ") == 0)
                headings.push_back(text.compare(at, 9, "<section ") == 0);
        return headings;
    }();
    constexpr double kSearchBar = 52;
    if (unitsBelowTop < kSearchBar)
        return kPageColour;
    unitsBelowTop -= kSearchBar;
    const int row = int(unitsBelowTop / 57);
    if (row >= int(rows.size()) || unitsBelowTop - row * 57 >= 56)
        return kPageColour;
    return rows[size_t(row)] ? MainTabsColour{0.2, 0.24, 0.3} : MainTabsColour{0.16, 0.18, 0.23};
}

// A text pixel: the labels are white on the dark bars (their edges blend with the bar); the
// strip's blue has a channel well below.
bool MainTabsInk(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 120; }

// The frame seen in canvas units.
struct MainTabsFrame
{
    CapturedFrame frame;
    double scale;
    double width, height;    // canvas units

    const uint8_t* At(double x, double y) const
    {
        const int px = std::clamp(int(x * scale), 0, frame.width - 1), row = std::clamp(frame.height - 1 - int(y * scale), 0, frame.height - 1);
        return frame.Pixel(px, row);
    }
    // The ink pixels of a region: how many, and their bounding box (pixels, y down) .
    struct Ink
    {
        int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    Ink InkIn(const MainTabsRect& r) const
    {
        Ink ink;
        for (int row = int(std::ceil((height - r.y1) * scale)); row < int((height - r.y0) * scale); ++row)
            for (int px = int(std::ceil(r.x0 * scale)); px < int(r.x1 * scale); ++px)
            {
                if (!MainTabsInk(frame.Pixel(px, row)))
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, px), ink.right = std::max(ink.right, px);
                ink.top = std::min(ink.top, row), ink.bottom = std::max(ink.bottom, row);
            }
        return ink;
    }
    MainTabsRect Tab(int i) const { return {i * width / 4, 0, (i + 1) * width / 4, kTabHeight}; }
    MainTabsRect Label(int i) const
    {
        const MainTabsRect t = Tab(i);
        return {t.x0 + kLabelInsetX, kLabelInsetY, t.x1 - kLabelInsetX, kTabHeight - kLabelInsetY};
    }
    MainTabsRect Strip(int i) const
    {
        const MainTabsRect t = Tab(i);
        return {t.x0 + kStripInset, kTabHeight - kStripHeight, t.x1 - kStripInset, kTabHeight};
    }
    MainTabsRect Title() const { return {kTitleMargin, height - kNavHeight, width - kTitleMargin, height}; }
    MainTabsRect Back() const { return {kBackX, height - kNavHeight, kBackX + kBackWidth, height}; }
    // The content area between the bars.
    MainTabsRect Content() const { return {0, kTabHeight, width, height - kNavHeight}; }
};

struct MainTabsScreen
{
    const char* name;
    const char* options;
    bool tablet;
    int every;    // capture every so many frames (the tablet's frames are large)
};

class MainTabsRun : public AppBundleRun
{
protected:
    MainTabsFrame Frame(const fs::path& captures, int index, const MainTabsScreen& screen)
    {
        MainTabsFrame f;
        f.frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(f.frame.read) << index << ": " << f.frame.error;
        f.scale = MainTabsCanvasScale(screen.tablet, f.frame.width, f.frame.height);
        f.width = f.frame.width / f.scale;
        f.height = f.frame.height / f.scale;
        return f;
    }
};

// One tap of one finger: pressed on `frame`, lifted 4 frames later, at a canvas point (y up).
void MainTabsTap(std::ostream& out, int id, int frame, double x, double y, double pointsHeight)
{
    out << "frame " << frame << " began id=" << id << " x=" << x << " y=" << pointsHeight - y << "\n";
    out << "frame " << frame + 4 << " ended id=" << id << " x=" << x << " y=" << pointsHeight - y << "\n";
}

// The screen names of the cached screen views of the main tabs ("Main/..."), in order.
std::vector<std::string> MainTabsCachedViews(const std::string& cache)
{
    std::vector<std::string> views;
    std::istringstream in(cache);
    for (std::string line; std::getline(in, line);)
    {
        if (line.find("t=screenview") == std::string::npos && line.find("kind=screenview") == std::string::npos)
            continue;
        const size_t at = line.find("Main%2F");
        if (at == std::string::npos)
            continue;
        const size_t end = line.find('&', at);
        views.push_back("Main/" + line.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
    }
    return views;
}

class MainTabsRunOn : public MainTabsRun, public testing::WithParamInterface<MainTabsScreen>
{
};

TEST_P(MainTabsRunOn, EachTabSwitchesItsScreenOnceATapDuringATransitionIsIgnoredAndTheBarsShowWhatIsOn)
{
    const MainTabsScreen& screen = GetParam();
    // The screen's size in points is its pixels over the scale "@" gives; the canvas's units are
    // its pixels over the canvas scale. The session is written in points.
    int pointsW = 0, pointsH = 0, pixelScale = 0;
    ASSERT_EQ(3, std::sscanf(std::strstr(screen.options, "--screen ") + 9, "%dx%d@%d", &pointsW, &pointsH, &pixelScale));
    const double canvasScale = MainTabsCanvasScale(screen.tablet, pointsW * pixelScale, pointsH * pixelScale);
    const double units = canvasScale / pixelScale;    // points per canvas unit
    const double width = pointsW / units;

    // The main scene shows from frame 78 on either screen, once the splash is over (headless
    // frames wait for its loads, so on every machine; the frame before the session is checked);
    // a transition lasts 0.75 s (some 23 frames). A capture falls 8 frames after the first tap's
    // lift, mid-way through its transition. The run ends with the last frame the checks read.
    const int start = 128;
    const int tapTopics = start, tapDuring = start + 8, tapQuizzes = start + 72, tapBack = start + 80, tapSaved = start + 172, tapHome = start + 252;
    const int frames = start + 312;
    ASSERT_EQ(0, (start + 12) % screen.every);
    // A tab's point: three quarters along it.
    auto tabX = [&](int i) { return (i + 0.75) * width / 4 * units; };
    const double tabY = kTabHeight / 2 * units;
    const fs::path session = m_Root / "session.txt";
    {
        std::ofstream out(session);
        MainTabsTap(out, 1, tapTopics, tabX(1), tabY, pointsH);
        MainTabsTap(out, 2, tapDuring, tabX(2), tabY, pointsH);
        MainTabsTap(out, 3, tapQuizzes, tabX(2), tabY, pointsH);
        MainTabsTap(out, 4, tapBack, (kBackX + kBackWidth / 2) * units, pointsH - kNavHeight / 2 * units, pointsH);
        MainTabsTap(out, 5, tapSaved, tabX(3), tabY, pointsH);
        MainTabsTap(out, 6, tapHome, tabX(0), tabY, pointsH);
    }
    const fs::path captures = m_Root / "captures";
    const std::string text = Run(m_Bundle,
                                 std::string(screen.options) + " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(session) +
                                     " --capture " + ShellQuoted(captures) + " --capture-every " + std::to_string(screen.every),
                                 screen.name);

    // The transitions in order, the tap during the first ignored, the back button's request waiting
    // for the second to end and then carried out.
    const std::string link = "TabScreenLink: ", finished = "TabScreenLink: transition finished, now showing ";
    EXPECT_EQ((std::vector<std::string>{
                  link + "tab TabTopics: screen Home to Topics",
                  link + "a screen transition is playing; the tap on tab TabQuizzes is ignored",
                  finished + "Topics",
                  link + "tab TabQuizzes: screen Topics to Quizzes",
                  "MainTabs: a screen transition is playing; the tab request waits for its end",
                  finished + "Quizzes",
                  link + "tab TabHome: screen Quizzes to Home",
                  finished + "Home",
                  link + "tab TabSaved: screen Home to Saved",
                  finished + "Saved",
                  link + "tab TabHome: screen Saved to Home",
                  finished + "Home",
              }),
              LogLinesStarting(text, {link, "MainTabs: a screen"}))
        << text;

    // One screen view per change of screen: home at start, then each screen the session reached.
    EXPECT_EQ((std::vector<std::string>{"Main/TabA", "Main/TopicList", "Main/TabC", "Main/TabA", "Main/TabD", "Main/TabA"}),
              MainTabsCachedViews(ReadTextFile(m_Sandbox / "Documents/analytics-cache.txt")))
        << ReadTextFile(m_Sandbox / "Documents/analytics-cache.txt");

    auto at = [&](int frame) { return frame / screen.every * screen.every; };
    // What a settled frame shows: the tab `on`'s strip alone, every label inside its rectangle,
    // big enough; the page (or, at home, the model view), the title, the back button away from home.
    auto checkSettled = [&](int index, int on, bool home) {
        SCOPED_TRACE("frame " + std::to_string(index) + ", tab " + kTabNames[on] + " on");
        const MainTabsFrame f = Frame(captures, index, screen);
        ASSERT_TRUE(f.frame.read);
        ASSERT_NEAR(width, f.width, 1e-6) << "the canvas's width from the screen's points";
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(kTabNames[i]);
            const MainTabsRect tab = f.Tab(i), label = f.Label(i), strip = f.Strip(i);
            EXPECT_GE(tab.x1 - tab.x0, 44) << "a tab is a target of 44 points across";
            EXPECT_GE(tab.y1 - tab.y0, 44);
            // All the tab's ink lies in its label's rectangle (the strip has none), and there is some.
            const MainTabsFrame::Ink inTab = f.InkIn(tab), inLabel = f.InkIn(label);
            EXPECT_GT(inLabel.count, int(20 * f.scale * f.scale)) << "the label's text";
            EXPECT_EQ(inTab.count, inLabel.count) << "no text outside the label's rectangle";
            // The label's letters stand at least as tall as a 12-point capital (0.7 of the size).
            EXPECT_GE(inLabel.bottom - inLabel.top + 1, 0.7 * 12 * f.scale) << "text of 12 points or more";
            const uint8_t* mid = f.At((strip.x0 + strip.x1) / 2, (strip.y0 + strip.y1) / 2);
            if (i == on)
                EXPECT_TRUE(MainTabsNear(mid, kStripColour)) << "the strip of the tab that is on: " << int(mid[0]) << "," << int(mid[1]) << "," << int(mid[2]);
            else
                EXPECT_TRUE(MainTabsNear(mid, kBarColour)) << "no strip on a tab that is off: " << int(mid[0]) << "," << int(mid[1]) << "," << int(mid[2]);
        }
        // Below the page's one line of text, at its middle: the page, or the model view at home.
        const MainTabsRect content = f.Content();
        const double pageY = content.y0 + (content.y1 - content.y0) * 0.3;
        const uint8_t* page = f.At(content.x1 * 0.6, pageY);
        const MainTabsColour pageColour = on == 1 ? TopicsPageColour(content.y1 - pageY) : kPageColour;
        EXPECT_EQ(!home, MainTabsNear(page, pageColour)) << int(page[0]) << "," << int(page[1]) << "," << int(page[2]);
        EXPECT_TRUE(MainTabsNear(f.At(content.x1 * 0.98, content.y1 - 2), home ? MainTabsColour{0.1, 0.3, 0.25} : on == 1 ? TopicsPageColour(2) : kPageColour, 4))
            << "the page covers the content area to its edges (the backdrop at home)";
        // The model view's tools stay under the other tabs' pages: the middle of the key button (44
        // units, 6 in from the content's right edge, 320 above its bottom) shows the page there.
        const double keyY = content.y0 + 320 + 22;
        const uint8_t* key = f.At(content.x1 - 6 - 22, keyY);
        EXPECT_EQ(!home, MainTabsNear(key, on == 1 ? TopicsPageColour(content.y1 - keyY) : kPageColour))
            << "the key button's middle: " << int(key[0]) << "," << int(key[1]) << "," << int(key[2]);
        const MainTabsFrame::Ink title = f.InkIn(f.Title()), back = f.InkIn(f.Back());
        EXPECT_GT(title.count, int(20 * f.scale * f.scale)) << "the screen's title";
        EXPECT_GE(title.bottom - title.top + 1, 0.7 * 16 * f.scale) << "a title of 16 points or more";
        EXPECT_GE(f.Back().x1 - f.Back().x0, 44);
        // The back label is light blue: its red channel is below the ink test, so look for its blue.
        int backBlue = 0;
        for (double y = f.Back().y0 + 2; y < f.Back().y1 - 2; y += 0.5)
            for (double x = f.Back().x0 + 2; x < f.Back().x1 - 2; x += 0.5)
            {
                const uint8_t* p = f.At(x, y);
                backBlue += p[2] > 200 && p[0] > 40 && p[0] < 150;
            }
        EXPECT_EQ(home, backBlue == 0) << "the back button shows away from home only (" << backBlue << " of its pixels)";
        EXPECT_EQ(0, back.count) << "no white text in the back button's slot";
    };
    checkSettled(at(start - 20), 0, true);
    // The tap during the first transition changed nothing: the topics' strip is on, its page in.
    // Each after its transitions are over: the back button's after the one it waited for and its own.
    checkSettled(at(tapTopics + 52), 1, false);
    checkSettled(at(tapBack + 72), 0, true);
    checkSettled(at(tapSaved + 60), 3, false);
    checkSettled(at(tapHome + 60), 0, true);

    // Mid-way through the first transition the topics page is sliding in from the right: it covers
    // the right edge of the content area but not yet its left half.
    {
        const MainTabsFrame f = Frame(captures, tapTopics + 4 + 8, screen);
        const MainTabsRect content = f.Content();
        const double y = content.y0 + (content.y1 - content.y0) * 0.3;
        EXPECT_TRUE(MainTabsNear(f.At(content.x1 - 3, y), TopicsPageColour(content.y1 - y))) << "the arriving page at the right edge";
        EXPECT_FALSE(MainTabsNear(f.At(content.x1 * 0.2, y), TopicsPageColour(content.y1 - y))) << "not yet at the left";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, MainTabsRunOn,
                         testing::Values(MainTabsScreen{"phone", "--screen 375x667@2", false, 10},
                                         MainTabsScreen{"tablet", "--screen 1024x768@2 --device-model iPad8,1", true, 20}),
                         [](const testing::TestParamInfo<MainTabsScreen>& info) { return std::string(info.param.name); });
}
