// The main screen's layout as its user meets it, the player run as its own program on the app's
// bundle on three screens at once: a small phone (the compact layout), a tablet (the full layout)
// and a phone with a sensor housing (the compact layout, inside the safe area). The log names the
// layout taken and the safe area's insets; the frames show the navigation bar, the tab bar and the
// content area's tool column where the layout rules put them with those insets, and, on the small
// phone, the menu's rows where its column places them.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct LayoutScreen
{
    const char* name;
    int pointsW, pointsH, pointScale;
    const char* model;    // nullptr: the shell's default phone
    bool tablet;
    bool housing;         // a phone with a sensor housing: insets 44 points at the top, 34 at the bottom
};

constexpr LayoutScreen kScreens[] = {
    {"phone", 375, 667, 2, nullptr, false, false},
    {"tablet", 1024, 768, 2, "iPad8,1", true, false},
    {"housing", 375, 812, 2, "iPhone10,3", false, true},
};

// The main canvas's scale (its screen scale): a tablet's 1.5 + 1.0 x the longer side over 2436
// pixels from 1335 pixels on, a phone's 2 from 1025 pixels on.
double LayoutCanvasScale(const LayoutScreen& s)
{
    const int longer = std::max(s.pointsW, s.pointsH) * s.pointScale;
    if (s.tablet)
        return longer >= 1335 ? 1.5 + longer / 2436.0 : 1.5;
    return longer >= 1025 ? 2.0 : 1.0;
}

// The scene's numbers (SampleData/App/level2.txt), canvas units: the bars, the tool column (6 in
// from the content's right edge, its first toggle 8 above the content's bottom), the menu's column
// (2 above the title, its 44 rows with 2 after the title and 4 after each other row, the tour
// topics' buttons first; 8 units in from the sheet's sides) and the colours.
constexpr double kNavHeight = 44, kTabHeight = 49, kToolInset = 6, kToolBottom = 8, kToolSize = 44;
constexpr double kMenuPadTop = 2, kMenuRow = 44, kMenuTitleGap = 2, kMenuRowGap = 4, kMenuRowInset = 8, kMenuSheetWidth = 320;
constexpr int kMenuFixedRows = 8;    // More, About, Website, Privacy, Support, Rate, Language, Close after the topics
struct LayoutColour
{
    double r, g, b;
};
constexpr LayoutColour kBar{0.09, 0.11, 0.14}, kTool{0.28, 0.3, 0.34}, kMenuRowColour{0.2, 0.24, 0.3}, kSheet{0.12, 0.14, 0.18};

bool LayoutNear(const uint8_t* p, LayoutColour c, double tolerance = 3)
{
    return std::fabs(p[0] - c.r * 255) <= tolerance && std::fabs(p[1] - c.g * 255) <= tolerance && std::fabs(p[2] - c.b * 255) <= tolerance;
}
std::string LayoutRgb(const uint8_t* p) { return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }
// The tab labels' white text (their edges blend with the bar).
bool LayoutInk(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 120; }

struct LayoutFrame
{
    CapturedFrame frame;
    double scale = 1, width = 0, height = 0;    // canvas units

    const uint8_t* At(double x, double y) const
    {
        const int px = std::clamp(int(x * scale), 0, frame.width - 1), row = std::clamp(frame.height - 1 - int(y * scale), 0, frame.height - 1);
        return frame.Pixel(px, row);
    }
    // Ink pixels in [x0, x1) x [y0, y1), y up.
    int InkIn(double x0, double y0, double x1, double y1) const
    {
        int count = 0;
        for (int row = std::max(0, int(std::ceil((height - y1) * scale))); row < std::min(frame.height, int((height - y0) * scale)); ++row)
            for (int px = std::max(0, int(std::ceil(x0 * scale))); px < std::min(frame.width, int(x1 * scale)); ++px)
                count += LayoutInk(frame.Pixel(px, row));
        return count;
    }
};

class MainLayoutRun : public AppBundleRun
{
};

TEST_F(MainLayoutRun, EachScreenTakesItsLayoutAndKeepsTheBarsAndContentInsideItsSafeArea)
{
    // The main scene shows from about frame 140 (later under load). The bars are checked at frame
    // 200; on the small phone the menu button is tapped at 204 and its page checked at 240.
    constexpr int frames = 240, barsAt = 200, tapAt = 204, every = 40;
    const size_t n = std::size(kScreens);
    std::vector<std::string> outputs(n);
    std::vector<int> statuses(n, -1);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < n; ++i)
    {
        const LayoutScreen& s = kScreens[i];
        const fs::path sandbox = m_Root / (std::string(s.name) + "-sandbox"), captures = m_Root / (std::string(s.name) + "-captures");
        WriteTourClosedPreference(sandbox);
        std::string options = "--screen " + std::to_string(s.pointsW) + "x" + std::to_string(s.pointsH) + "@" + std::to_string(s.pointScale);
        if (s.model != nullptr)
            options += std::string(" --device-model ") + s.model;
        if (i == 0)
        {
            // The menu button fills the navigation bar's left 44 units; a tap at its middle.
            const fs::path session = m_Root / "phone-session.txt";
            const double units = LayoutCanvasScale(s) / s.pointScale, x = 22 * units, y = 22 * units;
            std::ofstream(session) << "frame " << tapAt << " began id=1 x=" << x << " y=" << y << "\nframe " << tapAt + 4 << " ended id=1 x=" << x
                                   << " y=" << y << "\n";
            options += " --input " + ShellQuoted(session);
        }
        const fs::path output = m_Root / (std::string(s.name) + ".txt");
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(m_Bundle) + " --sandbox " + ShellQuoted(sandbox) +
                                    " --headless " + options + " --frames " + std::to_string(frames) + " --verbose --capture " +
                                    ShellQuoted(captures) + " --capture-every " + std::to_string(every) + " > " + ShellQuoted(output) + " 2>&1";
        // The runs keep to the display link's pace and mostly wait: they run side by side.
        runs.emplace_back([&, i, command, output] {
            statuses[i] = std::system(command.c_str());
            outputs[i] = ReadTextFile(output);
        });
    }
    for (std::thread& run : runs)
        run.join();

    for (size_t i = 0; i < n; ++i)
    {
        const LayoutScreen& s = kScreens[i];
        SCOPED_TRACE(s.name);
        const std::string& text = outputs[i];
        ASSERT_EQ(0, statuses[i]) << text;
        const double scale = LayoutCanvasScale(s);
        const int pixelsW = s.pointsW * s.pointScale;
        // Very narrow: a phone of at most 450 canvas units across (the width in pixels over the scale).
        const bool compact = !s.tablet && pixelsW <= scale * 450;
        EXPECT_EQ(1, CountLogLines(text, compact ? "CompactLayoutSwitch: the compact layout (a very narrow screen)" : "CompactLayoutSwitch: the full layout"))
            << text;
        EXPECT_EQ(0, CountLogLines(text, compact ? "CompactLayoutSwitch: the full layout" : "CompactLayoutSwitch: the compact layout (a very narrow screen)"));
        // The insets in canvas units: points times the point scale over the canvas scale.
        const double top = s.housing ? 44.0 * s.pointScale / scale : 0, bottom = s.housing ? 34.0 * s.pointScale / scale : 0;
        std::ostringstream insetsLine;
        insetsLine << "SafeAreaBars: the safe area's insets are left 0, bottom " << bottom << ", right 0, top " << top << " canvas units";
        EXPECT_EQ(1, CountLogLines(text, insetsLine.str())) << text;

        LayoutFrame f;
        f.frame = ReadCapturedFrame((m_Root / (std::string(s.name) + "-captures")).string(), barsAt);
        ASSERT_TRUE(f.frame.read) << f.frame.error;
        ASSERT_EQ(pixelsW, f.frame.width);
        f.scale = scale;
        f.width = f.frame.width / scale;
        f.height = f.frame.height / scale;
        const double W = f.width, H = f.height;

        // The navigation bar: 44 units below the top inset, across the screen. Its title's middle
        // third holds text: look beside it, right of the back button's slot (44 to 108).
        const double navTop = H - top, navBottom = navTop - kNavHeight;
        for (double y : {navTop - 3, navBottom + 3})
            EXPECT_TRUE(LayoutNear(f.At(112, y), kBar)) << "the navigation bar at " << y << ": " << LayoutRgb(f.At(112, y));
        EXPECT_FALSE(LayoutNear(f.At(112, navBottom - 3), kBar)) << "below the navigation bar";
        if (top > 0)
        {
            EXPECT_FALSE(LayoutNear(f.At(112, navTop + 3), kBar)) << "the sensor housing's strip above the bar is free";
        }

        // The tab bar: from the screen's bottom edge up to its tabs' top, the tabs the 49 units
        // above the bottom inset, each with its label there and no text below it. The third tab
        // is off (no strip): its top edge is the bar's colour.
        const double tabsTop = bottom + kTabHeight;
        EXPECT_TRUE(LayoutNear(f.At(W * 0.6, tabsTop - 1.5), kBar)) << LayoutRgb(f.At(W * 0.6, tabsTop - 1.5));
        EXPECT_FALSE(LayoutNear(f.At(W * 0.6, tabsTop + 3), kBar)) << "above the tab bar";
        if (bottom > 0)
        {
            EXPECT_TRUE(LayoutNear(f.At(W * 0.6, bottom / 2), kBar)) << "the bar reaches the screen's edge: " << LayoutRgb(f.At(W * 0.6, bottom / 2));
        }
        for (int tab = 2; tab < 4; ++tab)    // the bench's drag panel lies over the first two
        {
            const double x0 = tab * W / 4 + 2, x1 = (tab + 1) * W / 4 - 2;
            EXPECT_GT(f.InkIn(x0, bottom + 3, x1, tabsTop - 3), int(20 * scale * scale)) << "tab " << tab << "'s label above the inset";
            if (bottom > 0)
            {
                EXPECT_EQ(0, f.InkIn(x0, 0, x1, bottom)) << "tab " << tab << ": no text over the home indicator";
            }
        }

        // The content area's first tool toggle: 8 units above the content's bottom (the tabs' top),
        // 6 in from the right. Its colour 3 units inside its lower left corner and not 3 below it.
        const double toolX = W - kToolInset - kToolSize, toolY = tabsTop + kToolBottom;
        EXPECT_TRUE(LayoutNear(f.At(toolX + 3, toolY + 3), kTool)) << LayoutRgb(f.At(toolX + 3, toolY + 3));
        EXPECT_TRUE(LayoutNear(f.At(toolX + kToolSize - 3, toolY + kToolSize - 3), kTool)) << "its upper right";
        EXPECT_FALSE(LayoutNear(f.At(toolX + 3, toolY - 3), kTool)) << "below the toggle";
    }

    // The small phone's menu: the sheet's rows where its column puts them, each row's colour 3 units
    // inside its top and bottom edges and the sheet's colour in the gap after it.
    {
        const LayoutScreen& s = kScreens[0];
        LayoutFrame f;
        f.frame = ReadCapturedFrame((m_Root / "phone-captures").string(), frames);
        ASSERT_TRUE(f.frame.read) << f.frame.error;
        f.scale = LayoutCanvasScale(s);
        f.width = f.frame.width / f.scale;
        f.height = f.frame.height / f.scale;
        const double x = kMenuRowInset + 3;
        EXPECT_FALSE(LayoutNear(f.At(kMenuSheetWidth + 4, f.height / 2), kSheet)) << "the sheet ends at its width";
        EXPECT_TRUE(LayoutNear(f.At(kMenuSheetWidth - 4, f.height - 1), kSheet)) << "and reaches the top (no inset)";
        // One button for each tour topic the index shows, before the fixed rows.
        const std::string index = ReadTextFile(m_Source / "SampleData/App/Onboarding/TopicIndex.xml");
        const int rows = kMenuFixedRows + ShownTourTopics(index);
        ASSERT_GT(rows, kMenuFixedRows) << "the tour's index lists topics for the menu";
        for (int row = 0; row < rows; ++row)
        {
            const double rowTop = f.height - (kMenuPadTop + kMenuRow + kMenuTitleGap + row * (kMenuRow + kMenuRowGap));
            const double rowBottom = rowTop - kMenuRow;
            EXPECT_TRUE(LayoutNear(f.At(x, rowTop - 3), kMenuRowColour)) << "row " << row << ": " << LayoutRgb(f.At(x, rowTop - 3));
            EXPECT_TRUE(LayoutNear(f.At(x, rowBottom + 3), kMenuRowColour)) << "row " << row;
            EXPECT_TRUE(LayoutNear(f.At(x, rowBottom - kMenuRowGap / 2), kSheet)) << "after row " << row << ": " << LayoutRgb(f.At(x, rowBottom - 2));
        }
    }
}
}
