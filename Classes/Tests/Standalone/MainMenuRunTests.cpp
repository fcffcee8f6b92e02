// The main menu, the side menu and the side panel as a person meets them, the player run as its own
// program on the app's bundle, on a phone's screen and on a tablet's. A scripted session opens the
// menu with the button in the navigation bar's left slot, visits its second page and its about page
// and comes back from each, taps the links and the rate entry, closes the menu and opens it again;
// then it swipes the side menu's handle open, opens the side panel from it, closes the side menu,
// opens it once more with a tap and finally closes the side panel. Each tap lands 2 units inside a
// corner of its control's 44-unit box, so a smaller box would miss it.
//
// The frames are read against what this file works out from the scene's numbers (level2.txt): the
// rectangles of the labels (text pixels inside them, none in the gaps between the rows, the glyphs
// tall enough for 12-point text and 16-point titles), and the side panel's width by its rule for
// the device and the screen (its edge included): the model's view starts right of it, its middle
// moves to the middle of the narrowed view, and both come back when the panel closes.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// ---- the scene's numbers ----

using MenuRect = SceneRect;

using MenuObject = SceneWidget;

// A number of a script line's JSON: `"field": value` on the line that adds `component` to `object`.
double MenuSceneNumber(const std::string& scene, const std::string& object, const std::string& component, const std::string& field)
{
    const double value = SceneNumberField(SceneComponentLine(scene, object, component), field);
    if (std::isnan(value))
        ADD_FAILURE() << "level2.txt gives no " << field << " for " << object << " " << component;
    return std::isnan(value) ? 0 : value;
}

// ---- the screens ----

struct MenuScreen
{
    const char* name;
    int pointsWide, pointsHigh, pointScale;
    const char* deviceModel;    // nullptr: the default phone
    bool tablet;
    int Width() const { return pointsWide * pointScale; }
    int Height() const { return pointsHigh * pointScale; }
};

constexpr MenuScreen kPhone{"phone", 375, 667, 2, nullptr, false};
constexpr MenuScreen kTablet{"tablet", 1024, 768, 2, "iPad8,1", true};

class MainMenuRun : public AppBundleRun, public testing::WithParamInterface<MenuScreen>
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
        if (IsSkipped())
            return;
        m_Scene = ReadTextFile(m_Source / "SampleData/App/level2.txt");
        m_Objects = ReadSceneWidgets(m_Scene);
        // The main page is a column: the rows the scene places after the (empty) topic list come
        // after its buttons, one per tour topic the index shows (44 units each, 4 apart), and 4
        // after the list.
        const std::string index = ReadTextFile(m_Source / "SampleData/App/Onboarding/TopicIndex.xml");
        const int topics = ShownTourTopics(index);
        ASSERT_GT(topics, 0) << "the tour's index lists topics for the menu";
        const double listY = m_Objects.at("MenuTopicList").y, shift = topics * 44 + (topics - 1) * 4 + 4;
        for (auto& [name, o] : m_Objects)
            if (o.parent == "MenuMainPage" && name != "MenuTopicList" && o.y <= listY)
                o.y -= shift;
        const MenuScreen& screen = GetParam();
        // The canvas's screen scale: 2 on a phone whose longer side has 1025 pixels or more; on a
        // tablet the scene's minimum plus the longer side over 2436 pixels times the span.
        const int longer = std::max(screen.Width(), screen.Height());
        if (screen.tablet)
        {
            const double low = MenuSceneNumber(m_Scene, "AppCanvas", "App.ScreenScale", "tabletMinScale");
            const double high = MenuSceneNumber(m_Scene, "AppCanvas", "App.ScreenScale", "tabletMaxScale");
            m_Scale = low + longer / 2436.0 * (high - low);
        }
        else
        {
            ASSERT_GE(longer, 1025) << "the test's phone is one of the larger ones";
            m_Scale = 2;
        }
    }

    // An object's rectangle in canvas units from the lines of the scene; the canvas is the screen.
    MenuRect RectOf(const std::string& name) const
    {
        return SceneWidgetRect(m_Objects, name, "AppCanvas", GetParam().Width() / m_Scale, GetParam().Height() / m_Scale);
    }

    // A canvas point (x, y up) as a screen point of the session (y down).
    std::pair<double, double> ToPoints(double x, double y) const
    {
        const double perUnit = m_Scale / GetParam().pointScale;
        return {x * perUnit, (GetParam().Height() / m_Scale - y) * perUnit};
    }

    // A tap 2 units inside the control's upper right corner (or lower left): its box is at least
    // that large around the point where its middle would be.
    std::pair<double, double> TapInside(const std::string& name, bool upperRight = true) const
    {
        const MenuRect r = RectOf(name);
        return upperRight ? ToPoints(r.x + r.w - 2, r.Top() - 2) : ToPoints(r.x + 2, r.y + 2);
    }

    // The rectangle in pixels: left, top row, right (exclusive), bottom row (exclusive).
    PixelBox Pixels(const MenuRect& r) const { return ScenePixelBox(r, m_Scale, GetParam().Height()); }

    std::string m_Scene;
    std::map<std::string, MenuObject> m_Objects;
    double m_Scale = 1;
};

// ---- the frames ----

struct MenuColour
{
    double r, g, b;
};
// level2.txt: the backdrop of the model's view, the menu's sheet and rows, the side panel's strip
// and edge, the side menu's area.
constexpr MenuColour kClear{0.1, 0.3, 0.25};
constexpr MenuColour kSheet{0.12, 0.14, 0.18};
constexpr MenuColour kRow{0.2, 0.24, 0.3};
constexpr MenuColour kStrip{0.93, 0.93, 0.9};
constexpr MenuColour kEdge{0.35, 0.55, 0.85};

bool MenuIs(const uint8_t* p, MenuColour c, double tolerance = 2)
{
    return std::fabs(p[0] - c.r * 255) <= tolerance && std::fabs(p[1] - c.g * 255) <= tolerance && std::fabs(p[2] - c.b * 255) <= tolerance;
}

// White text on the menu's dark rows, dark text on the strip.
bool MenuLightText(const uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }
bool MenuDarkText(const uint8_t* p) { return p[0] < 110 && p[1] < 110 && p[2] < 110; }

struct TextInk
{
    int count = 0;
    int top = 1 << 30, bottom = -1;
};

template <class Test>
TextInk MenuInk(const CapturedFrame& frame, int left, int top, int right, int bottom, Test isInk)
{
    TextInk ink;
    for (int row = std::max(0, top); row < std::min(frame.height, bottom); ++row)
        for (int x = std::max(0, left); x < std::min(frame.width, right); ++x)
            if (isInk(frame.Pixel(x, row)))
            {
                ++ink.count;
                ink.top = std::min(ink.top, row);
                ink.bottom = std::max(ink.bottom, row);
            }
    return ink;
}

TEST_P(MainMenuRun, TheMenuItsPagesTheSideMenuAndTheSidePanelOpenCloseAndShowWhereTheSceneSaysAtAReadableSize)
{
    const MenuScreen& screen = GetParam();
    const double px = m_Scale;    // pixels per canvas unit
    const double W = screen.Width(), H = screen.Height();
    // The side panel's width by its rule at this screen (W, H pixels, s the scale): a tablet its
    // tablet width; a phone at most 450 units wide its very narrow width; at most 650 its narrow
    // width (the rules after those do not decide for these screens); plus its edge (the content).
    double panel = 0;
    if (screen.tablet)
        panel = MenuSceneNumber(m_Scene, "SidePanelFrame", "App.SidePanel", "TabletWidth");
    else if (W <= px * 450)
        panel = MenuSceneNumber(m_Scene, "SidePanelFrame", "App.SidePanel", "VeryNarrowWidth");
    else if (W <= px * 650)
        panel = MenuSceneNumber(m_Scene, "SidePanelFrame", "App.SidePanel", "NarrowWidth");
    else
        GTEST_FAIL() << "the test's screens are a tablet or a narrow phone";
    const double total = panel + m_Objects.at("SidePanelEdge").sizeDelta[0];
    const int edge = int(std::lround(total * px));
    // The row lays the frame out at that width; the rectangles inside it follow from it.
    m_Objects.at("SidePanelFrame").sizeDelta[0] = total;
    ASSERT_LT(edge + 50, int(W));
    // The main scene shows from frame 78, once the splash is over (headless frames wait for its
    // loads, so on every machine; the frame before the session is checked to show it). A step
    // every 30 frames (the menu's moves are over within 20); the frame 20 after a tap is
    // captured (every 10th is), and the run ends with the last one the checks read.
    const int start = 120, step = 30;
    struct Tap
    {
        std::string name;
        std::pair<double, double> at;
    };
    std::vector<Tap> taps;
    auto tap = [&](const std::string& name, bool upperRight = true) { taps.push_back({name, TapInside(name, upperRight)}); };
    tap("MenuButton");              // 0: the menu opens on its main page
    tap("MenuMore");                // 1: the second page
    tap("MenuSecondBack", false);   // 2: back to the main page
    tap("MenuAbout", false);        // 3: the about page with the version
    tap("MenuAboutBack");           // 4: back
    tap("MenuWebsite");             // 5..8: the links and rating leave the page as it is
    tap("MenuPrivacy", false);
    tap("MenuSupport");
    tap("MenuRate", false);
    tap("MenuClose");               // 9: the menu closes
    tap("MenuButton", false);       // 10: and opens again
    tap("MenuClose", false);        // 11
    const int swipeAt = start + int(taps.size()) * step;    // 12: the swipe opens the side menu
    const int afterSwipe = swipeAt + step;
    std::vector<Tap> later;
    auto tapLater = [&](const std::string& name, bool upperRight = true) { later.push_back({name, TapInside(name, upperRight)}); };
    tapLater("MenuButton");          // 13: locked while the side menu is open
    tapLater("SidePanelToggle");     // 14: the side panel opens beside the view
    tapLater("SideMenuClose", false);   // 15: the side menu closes, the panel stays
    // 16: a tap opens the side menu too; the row has laid the handle out right of the open panel.
    later.push_back({"SideMenuHandle", ToPoints(RectOf("SideMenuHandle").x + total + 2, RectOf("SideMenuHandle").y + 2)});
    tapLater("SideMenuClose");       // 17
    tapLater("SidePanelClose", false);  // 18: the panel closes, the view is whole again
    const int frames = afterSwipe + (int(later.size()) - 1) * step + 20;
    // Every control the session taps is a target of 44 x 44 points at least (and so is the handle
    // it swipes), and the taps 2 units inside its corners land on it (the frames below).
    const double pointsPerUnit = m_Scale / screen.pointScale;
    std::vector<std::string> targets{"SideMenuHandle"};
    for (const Tap& t : taps)
        targets.push_back(t.name);
    for (const Tap& t : later)
        targets.push_back(t.name);
    for (const std::string& name : targets)
    {
        const MenuRect r = RectOf(name);
        EXPECT_GE(r.w * pointsPerUnit, 44 - 1e-9) << name << " is narrower than a tap target";
        EXPECT_GE(r.h * pointsPerUnit, 44 - 1e-9) << name << " is lower than a tap target";
    }

    const fs::path session = m_Root / "session.txt";
    {
        std::ofstream out(session);
        int frame = start;
        for (const Tap& t : taps)
        {
            out << "frame " << frame << " began id=1 x=" << t.at.first << " y=" << t.at.second << "\n";
            out << "frame " << frame + 2 << " ended id=1 x=" << t.at.first << " y=" << t.at.second << "\n";
            frame += step;
        }
        // A quick swipe to the right that starts on the handle's middle: 20 points every 2 frames.
        const MenuRect handle = RectOf("SideMenuHandle");
        const auto from = ToPoints(handle.x + handle.w / 2, handle.y + handle.h / 2);
        out << "frame " << swipeAt << " began id=1 x=" << from.first << " y=" << from.second << "\n";
        for (int i = 1; i <= 5; ++i)
            out << "frame " << swipeAt + 2 * i << " moved id=1 x=" << from.first + 20 * i << " y=" << from.second << "\n";
        out << "frame " << swipeAt + 12 << " ended id=1 x=" << from.first + 100 << " y=" << from.second << "\n";
        frame = afterSwipe;
        for (const Tap& t : later)
        {
            out << "frame " << frame << " began id=1 x=" << t.at.first << " y=" << t.at.second << "\n";
            out << "frame " << frame + 2 << " ended id=1 x=" << t.at.first << " y=" << t.at.second << "\n";
            frame += step;
        }
    }
    const fs::path captures = m_Root / "captures";
    std::string options = "--screen " + std::to_string(screen.pointsWide) + "x" + std::to_string(screen.pointsHigh) + "@" + std::to_string(screen.pointScale);
    if (screen.deviceModel != nullptr)
        options += std::string(" --device-model ") + screen.deviceModel;
    options += " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(session) + " --capture " + ShellQuoted(captures) + " --capture-every 10";
    int status = -1;
    const std::string text = Run(m_Bundle, options, "run", &status);
    ASSERT_EQ(0, status) << LogTail(text);
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("Stored listener skipped")) << text;

    // What the menu reports: two openings, the pages, the links with an event (the second link
    // has none), rating, and the line of the way back from the about page.
    EXPECT_EQ(2, CountLogLines(text, "Analytics event \"Menu\" \"Open\" (cached).")) << text;
    for (const char* action : {"More", "About", "Website", "Support", "Rate"})
        EXPECT_EQ(1, CountLogLines(text, std::string("Analytics event \"Main menu\" \"") + action + "\" (cached).")) << action;
    EXPECT_EQ(1, CountLogLines(text, "MainMenu: back from the about page"));

    auto frameAt = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(screen.Width(), frame.width);
        return frame;
    };
    const int bodyInk = int(std::floor(0.7 * 12 * px)), titleInk = int(std::floor(0.7 * 16 * px));

    // A label's text: ink inside its rectangle, as tall as the capitals of its size at least
    // (0.7 of the size; the face's capitals are 0.73 of it).
    auto expectLabel = [&](const CapturedFrame& frame, const std::string& name, int minimumInk, bool dark, const std::string& when) {
        const PixelBox box = Pixels(RectOf(name));
        const TextInk ink = dark ? MenuInk(frame, box.left, box.top, box.right, box.bottom, MenuDarkText)
                                 : MenuInk(frame, box.left, box.top, box.right, box.bottom, MenuLightText);
        EXPECT_GT(ink.count, 10) << when << ": " << name << " shows no text in its rectangle";
        EXPECT_GE(ink.bottom - ink.top + 1, minimumInk) << when << ": " << name << "'s text is too small";
    };
    const char* rows[] = {"MenuMore", "MenuAbout", "MenuWebsite", "MenuPrivacy", "MenuSupport", "MenuRate", "MenuLanguage", "MenuClose"};
    auto expectMainPage = [&](const CapturedFrame& frame, const std::string& when) {
        expectLabel(frame, "MenuTitle", titleInk, false, when);
        for (const char* row : rows)
        {
            expectLabel(frame, std::string(row) + "Label", bodyInk, false, when);
            // The row's own colour 2 units inside its left edge, and no ink in the gap below it.
            const MenuRect r = RectOf(row);
            const PixelBox box = Pixels(r);
            EXPECT_TRUE(MenuIs(frame.Pixel(box.left + int(2 * px), (box.top + box.bottom) / 2), kRow)) << when << ": " << row;
            const int gapTop = box.bottom + 1, gapBottom = int(std::floor(screen.Height() - (r.y - 4) * px)) - 1;
            EXPECT_EQ(0, MenuInk(frame, box.left, gapTop, box.right, gapBottom, MenuLightText).count) << when << ": text below " << row;
        }
    };
    auto sheetPixel = [&](const CapturedFrame& frame) {
        const PixelBox sheet = Pixels(RectOf("MenuSheet"));
        return frame.Pixel(sheet.right - int(4 * px), sheet.bottom - int(8 * px));
    };
    auto afterTap = [&](int index) { return start + index * step + 20; };

    {
        const CapturedFrame before = frameAt(start - 20);
        ASSERT_TRUE(before.read && before.width == screen.Width());
        EXPECT_FALSE(MenuIs(sheetPixel(before), kSheet)) << "the menu shows before it is opened";
        expectLabel(before, "MenuButtonLabel", bodyInk, false, "before");
    }
    const CapturedFrame mainPage = frameAt(afterTap(0));
    ASSERT_TRUE(mainPage.read && mainPage.width == screen.Width());
    EXPECT_TRUE(MenuIs(sheetPixel(mainPage), kSheet));
    expectMainPage(mainPage, "opened");
    const CapturedFrame second = frameAt(afterTap(1));
    expectLabel(second, "MenuSecondTitle", titleInk, false, "second page");
    expectLabel(second, "MenuSecondBackLabel", bodyInk, false, "second page");
    expectLabel(second, "MenuSecondText", bodyInk, false, "second page");
    {
        const PixelBox more = Pixels(RectOf("MenuMore"));
        EXPECT_FALSE(MenuIs(second.Pixel(more.left + int(2 * px), (more.top + more.bottom) / 2), kRow)) << "the main page shows under the second";
    }
    expectMainPage(frameAt(afterTap(2)), "back from the second page");
    const CapturedFrame about = frameAt(afterTap(3));
    expectLabel(about, "MenuAboutTitle", titleInk, false, "about page");
    expectLabel(about, "MenuAboutVersion", bodyInk, false, "about page");
    expectLabel(about, "MenuAboutText", bodyInk, false, "about page");
    for (int i = 4; i <= 8; ++i)
        expectMainPage(frameAt(afterTap(i)), "step " + std::to_string(i));
    EXPECT_FALSE(MenuIs(sheetPixel(frameAt(afterTap(9))), kSheet)) << "Close leaves the menu up";
    expectMainPage(frameAt(afterTap(10)), "opened again");
    EXPECT_FALSE(MenuIs(sheetPixel(frameAt(afterTap(11))), kSheet));

    // The side menu: its area with its labels, the handle hidden meanwhile.
    const MenuRect area = RectOf("SideMenuArea");
    const PixelBox areaBox = Pixels(area);
    auto areaShown = [&](const CapturedFrame& frame) { return MenuIs(frame.Pixel(areaBox.right - int(4 * px), areaBox.bottom - int(4 * px)), kSheet); };
    EXPECT_FALSE(areaShown(frameAt(swipeAt - 20)));
    const CapturedFrame sideMenu = frameAt(afterSwipe + 20);
    EXPECT_TRUE(areaShown(sideMenu)) << "the swipe did not open the side menu";
    expectLabel(sideMenu, "SideMenuTitle", titleInk, false, "side menu");
    expectLabel(sideMenu, "SidePanelToggleLabel", bodyInk, false, "side menu");
    expectLabel(sideMenu, "SideMenuCloseLabel", bodyInk, false, "side menu");
    // The menu button is locked while the side menu is open: its tap (step 13) opened nothing.
    EXPECT_FALSE(MenuIs(sheetPixel(sideMenu), kSheet));


    // A row below the navigation bar and above the model, and the model's top there below.
    const int probeRow = int(std::lround(H - (RectOf("NavBar").y - 11) * px));
    auto viewStartsAt = [&](const CapturedFrame& frame, int from, const std::string& when) {
        int notClear = 0;
        for (int x = 0; x < from - 1; ++x)
            notClear += !MenuIs(frame.Pixel(x, probeRow), kClear, 3);
        EXPECT_EQ(from > 1 ? from - 1 : 0, notClear) << when << ": the view shows left of " << from;
        int clear = 0;
        for (int x = from + 1; x < int(W); ++x)
            clear += MenuIs(frame.Pixel(x, probeRow), kClear, 3);
        EXPECT_EQ(int(W) - from - 1, clear) << when << ": the view does not reach from " << from << " to the right edge";
        if (from > 0)
        {
            // Lower down, below the panel's text: its strip, then its edge.
            const int low = int(H * 0.65);
            EXPECT_TRUE(MenuIs(frame.Pixel(from - 2, low), kEdge)) << when << ": the panel's edge";
            EXPECT_TRUE(MenuIs(frame.Pixel(from / 2, low), kStrip)) << when << ": the panel's strip";
        }
    };
    // The model's middle: the first row under the probe row with anything but the backdrop right
    // of `from` is its top, and its top's middle is the middle of the view (the model stands on
    // the camera's axis).
    auto modelMiddle = [&](const CapturedFrame& frame, int from) {
        for (int row = probeRow; row < int(H / 2); ++row)
        {
            int sum = 0, count = 0;
            for (int x = from + 2; x < int(W); ++x)
                if (!MenuIs(frame.Pixel(x, row), kClear, 3))
                    sum += x, ++count;
            if (count > 0)
                return double(sum) / count;
        }
        return -1.0;
    };
    const CapturedFrame whole = frameAt(afterSwipe - 20 - step);
    viewStartsAt(whole, 0, "before the panel");
    EXPECT_NEAR(W / 2, modelMiddle(whole, 0), W * 0.01);
    const CapturedFrame narrowed = frameAt(afterSwipe + 2 * step + 20);    // after step 15: side menu closed, panel open
    EXPECT_FALSE(areaShown(narrowed));
    viewStartsAt(narrowed, edge, "panel open");
    EXPECT_NEAR(edge + (W - edge) / 2, modelMiddle(narrowed, edge), W * 0.01) << "the view is covered, not narrowed";
    expectLabel(narrowed, "SidePanelCloseLabel", bodyInk, true, "panel open");
    {
        const PixelBox box = Pixels(RectOf("SidePanelTitle"));
        const TextInk ink = MenuInk(narrowed, box.left, box.top, box.right, box.bottom, MenuDarkText);
        EXPECT_GT(ink.count, 10) << "the side panel's title";
        EXPECT_GE(ink.bottom - ink.top + 1, titleInk) << "the side panel's title is too small";
    }
    EXPECT_TRUE(areaShown(frameAt(afterSwipe + 3 * step + 20))) << "a tap on the handle did not open the side menu";
    const CapturedFrame again = frameAt(afterSwipe + 5 * step + 20);
    viewStartsAt(again, 0, "panel closed");
    EXPECT_NEAR(W / 2, modelMiddle(again, 0), W * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Screens, MainMenuRun, testing::Values(kPhone, kTablet), [](const testing::TestParamInfo<MenuScreen>& info) {
    return std::string(info.param.name);
});
}
