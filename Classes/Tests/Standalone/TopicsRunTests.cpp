// The app's learning content in the running app: the guided tour over the main screen at the first
// launch (paged by a swipe and a tap, closed, open again at the next launch as its welcome
// preference asks) and the catalogue's rows in the Topics tab, on the phone and the tablet; and the
// content names that would leave their folders. Frame checks compute their places from the tour's layout (level2.txt's topics section)
// and the canvas scale.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Scripts/App/Base/ResourceUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TopicsRunTests
{
struct TopicsScreen
{
    const char* name;
    int width, height, scale;    // points and pixels per point
    const char* extra;

    int PixelWidth() const { return width * scale; }
    int PixelHeight() const { return height * scale; }
    // The canvases' screen scale: 2 on a phone whose longer side has 1025 pixels or more; on a
    // tablet 1.5 + longer side / 2436 (level2.txt's App.ScreenScale and the tour's controller).
    double CanvasScale() const
    {
        const int longer = std::max(PixelWidth(), PixelHeight());
        if (std::string(extra).find("iPad") != std::string::npos)
            return longer >= 1335 ? 1.5 + double(longer) / 2436.0 : 1.5;
        return longer >= 1025 ? 2.0 : 1.0;
    }
    double UnitsWide() const { return PixelWidth() / CanvasScale(); }
    double UnitsHigh() const { return PixelHeight() / CanvasScale(); }
};

void PrintTo(const TopicsScreen& s, std::ostream* out) { *out << s.name; }

const TopicsScreen kPhone{"phone", 375, 667, 2, ""};
const TopicsScreen kTablet{"tablet", 1024, 768, 2, " --device-model iPad8,1"};

// The tour's numbers (level2.txt): the panel's colour, the footer's dots (24 units apart, centred,
// their middles 30 units up), the previous button (8 in, 8 up, 96 x 44), the next button (the same
// from the right), the finish button (200 x 44, centred, 60 up), the close button (88 x 44 at the
// top right, 4 in, 2 down), the title (52 units tall along the header's 100-unit bottom), the
// page marks' white and the unlit dots' slate.
constexpr int kTourPanel[3] = {26, 38, 56};
constexpr int kTourDotOff[3] = {115, 128, 148};
constexpr int kTourButton[3] = {51, 115, 179};
constexpr int kTourFinish[3] = {38, 153, 89};
constexpr int kNavBar[3] = {23, 28, 36};
constexpr double kDotStep = 24, kDotUp = 30;
constexpr double kButtonInset = 8, kButtonW = 96, kButtonH = 44, kFinishW = 200, kFinishUp = 60;
constexpr double kCloseW = 88, kCloseH = 44, kCloseInset = 4, kCloseDown = 2;
constexpr double kHeaderH = 100, kTitleH = 52;
constexpr int kTourSlides = 3;
// The Topics tab's list (level2.txt): rows 56 units tall, 1 apart, from 52 units below the content
// area's top (the search bar above it) down to the 88-unit chapter strip along the content's
// bottom; a heading's row and a topic's row in their slates. The tab bar is 49 units tall.
constexpr double kRowStep = 57, kTabBarH = 49, kSearchBarH = 52, kChapterStripH = 88;
constexpr int kHeadingRow[3] = {51, 61, 77};
constexpr int kEntryRow[3] = {41, 46, 59};

// The catalogue's rows in the table's order from its source: true for a section's heading, false
// for each of its topics.
std::vector<bool> CatalogueRows()
{
    const char* source = std::getenv("ZOLVA_SOURCE_DIR");
    std::vector<bool> rows;
    if (source == nullptr)
        return rows;
    const std::string text = ReadTextFile(std::filesystem::path(source) / "SampleData/App/Catalog/catalog.xml");
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
    {
        if (text.compare(at, 9, "<section ") == 0)
            rows.push_back(true);
        else if (text.compare(at, 7, "<topic ") == 0)
            rows.push_back(false);
    }
    return rows;
}

bool Near(const uint8_t* p, const int (&c)[3], int tolerance = 4) { return NearColour(p, c, tolerance); }

class TopicsRun : public AppBundleRun, public testing::WithParamInterface<TopicsScreen>
{
protected:
    const TopicsScreen& S() const { return GetParam(); }

    // A canvas point (units from the lower left) as a pixel of the capture.
    const uint8_t* At(const CapturedFrame& frame, double x, double y) const
    {
        const auto [column, row] = ViewerCanvasPixel(x, y, S().CanvasScale(), S().PixelHeight());
        return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    }
    // A tap or a swipe in the session's points (y down), given in canvas units from the lower left.
    void Tap(std::ostream& out, int frame, double x, double y) const
    {
        const double k = S().CanvasScale() / S().scale, py = (S().UnitsHigh() - y) * k;
        out << "frame " << frame << " began id=1 x=" << x * k << " y=" << py << "\n";
        out << "frame " << frame + 4 << " ended id=1 x=" << x * k << " y=" << py << "\n";
    }
    void SwipeLeft(std::ostream& out, int frame, double y) const
    {
        const double k = S().CanvasScale() / S().scale, py = (S().UnitsHigh() - y) * k, from = S().UnitsWide() * 0.8;
        for (int i = 0; i <= 5; ++i)
            out << "frame " << frame + 2 * i << " " << (i == 0 ? "began" : i == 5 ? "ended" : "moved") << " id=1 x=" << (from - 30 * i) * k
                << " y=" << py << "\n";
    }
    double DotX(int i) const { return S().UnitsWide() / 2 + (i - (kTourSlides - 1) / 2.0) * kDotStep; }
    CapturedFrame Frame(const std::filesystem::path& captures, int index) const
    {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(S().PixelWidth(), frame.width);
        return frame;
    }
    // The lit page mark is the given dot's; the others show the unlit slate.
    void ExpectDotLit(const CapturedFrame& frame, int lit) const
    {
        for (int i = 0; i < kTourSlides; ++i)
        {
            const uint8_t* p = At(frame, DotX(i), kDotUp);
            if (i == lit)
                EXPECT_TRUE(p[0] > 240 && p[1] > 240 && p[2] > 240) << "dot " << i << ": " << DescribePixel(p);
            else
                EXPECT_TRUE(Near(p, kTourDotOff)) << "dot " << i << ": " << DescribePixel(p);
        }
    }
    // The pixels of the title's box that differ between two frames.
    int TitleChange(const CapturedFrame& a, const CapturedFrame& b) const
    {
        int changed = 0;
        const double top = S().UnitsHigh() - kHeaderH;
        for (double y = top + 2; y < top + kTitleH - 2; y += 1)
            for (double x = 16; x < S().UnitsWide() - 16; x += 1)
            {
                const uint8_t *p = At(a, x, y), *q = At(b, x, y);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
            }
        return changed;
    }
};

// The first launch: the tour covers the main screen on its first slide; a swipe to the left shows
// the second (its title changes, the second dot is lit, the previous button appears), a tap on the
// next button the last (the finish button shows), a tap on close slides the tour away and the main
// screen's navigation bar shows; the Topics tab lists the catalogue. The welcome preference stays 1, so the next launch opens the tour
// again, while the finished topic is stored as seen.
TEST_P(TopicsRun, TheTourOpensAtLaunchPagesWithASwipeAndATapAndClosesAndTheNextLaunchOpensItAgain)
{
    if (std::getenv("ZOLVA_SOURCE_DIR") == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR (the catalogue's source)";
    std::filesystem::remove_all(m_Sandbox / "Library/Preferences");
    // The main scene shows from about frame 140 on an idle machine, past 210 on a loaded one; the
    // session starts after. A slide change takes 0.25 s, the panel's slide-out 0.5 s (30
    // frames a second); every 60th frame is captured.
    const int shown = 300, swipe = 320, afterSwipe = 360, next = 380, afterNext = 420, close = 440, topics = 470, closed = 540, frames = 540;
    const double footerButtonY = kButtonInset + kButtonH / 2;
    std::ostringstream session;
    SwipeLeft(session, swipe, S().UnitsHigh() / 2);
    Tap(session, next, S().UnitsWide() - kButtonInset - kButtonW / 2, footerButtonY);
    Tap(session, close, S().UnitsWide() - kCloseInset - kCloseW / 2, S().UnitsHigh() - kCloseDown - kCloseH / 2);
    // Then the Topics tab (the second of four across the tab bar; right of its middle, clear of the
    // sample drag panel at the bar's left).
    Tap(session, topics, S().UnitsWide() * 0.45, kTabBarH / 2);
    const std::filesystem::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    std::ofstream(sessionFile) << session.str();
    const std::string screen = " --screen " + std::to_string(S().width) + "x" + std::to_string(S().height) + "@" + std::to_string(S().scale) + S().extra;
    const std::string log = Run(m_Bundle,
                                screen + " --frames " + std::to_string(frames) + " --verbose --input " + ShellQuoted(sessionFile) + " --capture " +
                                    ShellQuoted(captures) + " --capture-every 60",
                                "first");
    EXPECT_EQ(1, ViewerCountLines(log, "Gesture: swipe 1")) << log;

    const CapturedFrame first = Frame(captures, shown), second = Frame(captures, afterSwipe), last = Frame(captures, afterNext),
                        gone = Frame(captures, closed);
    ASSERT_TRUE(first.read && second.read && last.read && gone.read);
    const double emptyX = 12, emptyY = S().UnitsHigh() / 2 - 40;    // inside the slides, left of every bullet's text
    EXPECT_TRUE(Near(At(first, emptyX, emptyY), kTourPanel)) << DescribePixel(At(first, emptyX, emptyY));
    ExpectDotLit(first, 0);
    // The previous button is off on the first slide; a point inside it near its corner.
    const double previousX = kButtonInset + 4, buttonY = kButtonInset + 4;
    EXPECT_TRUE(Near(At(first, previousX, buttonY), kTourPanel)) << DescribePixel(At(first, previousX, buttonY));

    ExpectDotLit(second, 1);
    EXPECT_TRUE(Near(At(second, previousX, buttonY), kTourButton)) << DescribePixel(At(second, previousX, buttonY));
    EXPECT_GT(TitleChange(first, second), 50) << "the second slide's title replaces the first's";
    const double finishX = S().UnitsWide() / 2 - kFinishW / 2 + 4, finishY = kFinishUp + 4;
    EXPECT_TRUE(Near(At(second, finishX, finishY), kTourPanel)) << DescribePixel(At(second, finishX, finishY));

    ExpectDotLit(last, 2);
    EXPECT_TRUE(Near(At(last, finishX, finishY), kTourFinish)) << DescribePixel(At(last, finishX, finishY));

    // Closed: the main screen's bar along the top, clear of its title (which is centred), and the
    // Topics tab's catalogue below it: its rows in the table's order, a heading's row before each
    // section's topics (the catalogue's source read here), each row probed just below its top
    // edge, clear of its text.
    EXPECT_FALSE(Near(At(gone, emptyX, emptyY), kTourPanel)) << DescribePixel(At(gone, emptyX, emptyY));
    EXPECT_TRUE(Near(At(gone, 50, S().UnitsHigh() - 3), kNavBar)) << DescribePixel(At(gone, 50, S().UnitsHigh() - 3));
    const std::vector<bool> headings = CatalogueRows();
    ASSERT_GE(headings.size(), 10u);
    const double listTop = S().UnitsHigh() - kViewerNavBar - kSearchBarH, visible = listTop - kTabBarH - kChapterStripH;
    int checked = 0;
    for (size_t i = 0; i < headings.size() && (i + 1) * kRowStep <= visible; ++i, ++checked)
    {
        const uint8_t* p = At(gone, S().UnitsWide() * 0.55, listTop - i * kRowStep - 3);
        EXPECT_TRUE(Near(p, headings[i] ? kHeadingRow : kEntryRow)) << "row " << i << (headings[i] ? " (heading)" : " (topic)") << ": " << DescribePixel(p);
    }
    EXPECT_GE(checked, 7);    // the rows above the strip on the shorter screen, the tablet's
    const std::string prefs = ReadTextFile(m_Sandbox / "Library/Preferences/zolva.userdefaults.json");
    EXPECT_NE(std::string::npos, prefs.find("[\"onboarding.unseen.welcome\",\"i\",0]")) << prefs;
    EXPECT_EQ(std::string::npos, prefs.find("onboarding.welcome\"")) << prefs;

    if (S().extra[0] != '\0')
        return;    // the second launch once, on the phone
    const std::filesystem::path again = m_Root / "again";
    Run(m_Bundle, screen + " --frames " + std::to_string(shown) + " --capture " + ShellQuoted(again) + " --capture-every 300", "second");
    const CapturedFrame reopened = Frame(again, shown);
    ASSERT_TRUE(reopened.read);
    EXPECT_TRUE(Near(At(reopened, emptyX, emptyY), kTourPanel)) << DescribePixel(At(reopened, emptyX, emptyY));
    ExpectDotLit(reopened, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, TopicsRun, testing::Values(kPhone, kTablet), [](const auto& info) { return std::string(info.param.name); });

// A file name from content stays in the folder its reader appends it to: one leading slash (the
// catalogue's own form) and plain names pass; "..", an absolute path, another system's separator
// or drive, and NUL are refused; the empty name appends nothing.
TEST(TopicContentNames, NamesThatLeaveTheirFolderAreRefused)
{
    struct Case
    {
        std::string name;
        bool stays;
    };
    const Case cases[] = {
        {"/page", true},
        {"page", true},
        {"/chambers0", true},
        {"/a/b", true},
        {"/a..b", true},
        {"/...", true},
        {"", true},
        {"/", false},
        {"//etc/passwd", false},
        {"/../page", false},
        {"..", false},
        {"/a/../../b", false},
        {"/a/..", false},
        {"/a\\b", false},
        {"/c:page", false},
        {std::string("/a\0b", 4), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stays, App::ResourceUtil_StaysInFolder(c.name)) << "'" << c.name << "'";
}
}
