// The viewer's controls in the running app, on the phone, the tablet and a 320 x 240 screen: the
// tool icons inside their 44-unit buttons (each pixel the icon's own glyph covers is white, each
// it leaves clear the button's slate), the callout's line ending where this test projects the
// heart's middle on that screen, the caption's name at its 16-point size, and the camera: a drag
// and a pinch move it, the pinch by a step of the orbit's range and never past its near limit, a
// drag that begins on a widget leaves it alone, and the home button puts it back where it first
// rested (the log's "ViewLogger: camera at rest" lines) within 1e-3.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Tools/ContentBuilder/ToolIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ViewScreen = MainRunScreen;

constexpr ViewScreen kViewScreens[] = {
    {"phone", {375, 667}, 2, "iPhone10,1", false},
    {"tablet", {1024, 768}, 2, "iPad8,1", true},
    {"small", {160, 120}, 2, "iPhone10,1", false},
};

// The tool column's icons from the bottom, and the home button's.
const char* const kViewToolIcons[] = {"fade", "hide", "visibility", "isolate", "draw", "callouts", "key"};
constexpr uint8_t kViewSlate[3] = {71, 77, 87};    // 0.28, 0.3, 0.34: a toggle that is off, and the home button
constexpr uint8_t kViewOnBlue[3] = {26, 140, 191};  // 0.1, 0.55, 0.75: a toggle that is on

struct ViewRest
{
    int line;    // the log line's index
    double position[3], distance;
};

// The camera's resting places the log names, with their lines' indices.
std::vector<ViewRest> ViewRests(const std::string& text)
{
    std::vector<ViewRest> rests;
    std::istringstream in(text);
    std::string line;
    for (int index = 0; std::getline(in, line); ++index)
    {
        ViewRest rest{index, {0, 0, 0}, 0};
        if (std::sscanf(line.c_str(), "ViewLogger: camera at rest at %lf,%lf,%lf angles %*f,%*f,%*f distance %lf", &rest.position[0], &rest.position[1],
                        &rest.position[2], &rest.distance) == 4)
            rests.push_back(rest);
    }
    return rests;
}

// The indices of the log's lines that start with a text, in order.
std::vector<int> ViewLinesStarting(const std::string& text, const std::string& start)
{
    std::vector<int> lines;
    std::istringstream in(text);
    std::string line;
    for (int index = 0; std::getline(in, line); ++index)
        if (line.rfind(start, 0) == 0)
            lines.push_back(index);
    return lines;
}

// The last rest logged before a line.
const ViewRest* ViewRestBefore(const std::vector<ViewRest>& rests, int line)
{
    const ViewRest* last = nullptr;
    for (const ViewRest& r : rests)
        if (r.line < line)
            last = &r;
    return last;
}

std::string ViewPoint(double x, double y) { return "x=" + std::to_string(x) + " y=" + std::to_string(y); }

// A one-finger stroke through points (screen points, y down), one step every `every` frames.
std::string ViewStroke(int id, int frame, int every, const std::vector<std::pair<double, double>>& points)
{
    std::ostringstream out;
    for (size_t i = 0; i < points.size(); ++i)
        out << "frame " << frame + int(i) * every << (i == 0 ? " began" : " moved") << " id=" << id << " " << ViewPoint(points[i].first, points[i].second)
            << "\n";
    out << "frame " << frame + int(points.size()) * every << " ended id=" << id << " " << ViewPoint(points.back().first, points.back().second) << "\n";
    return out.str();
}

// A tap on a pixel (column, row from the top) of a screen of that scale.
std::string ViewTap(int frame, std::pair<int, int> pixel, int scale)
{
    return ViewStroke(1, frame, 2, {{(pixel.first + 0.5) / scale, (pixel.second + 0.5) / scale}});
}

bool ViewNear(const uint8_t* p, int r, int g, int b, int tolerance)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

class ViewControlsRun : public AppBundleRun, public testing::WithParamInterface<ViewScreen>
{
protected:
    void SetUp() override
    {
        SetUpWithSources("the app's sources");
    }
};

TEST_P(ViewControlsRun, IconsCalloutCaptionAndTheCameraHomeAfterADragAndAPinch)
{
    const ViewScreen screen = GetParam();
    ViewerUseScreen(screen.Width(), screen.Height());
    const double canvas = screen.Canvas(), canvasWidth = screen.Width() / canvas, canvasHeight = screen.Height() / canvas;
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(m_Source / "SampleData/App/Models/anatomy.parts.txt");
    const std::pair<double, double> heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", ViewerVec{0, 0, 0}));
    const std::pair<int, int> heartPixel{int(std::lround(heart.first)), int(std::lround(heart.second))};

    // The session, in screen points: the callout toggle, a tap on the heart, a drag across the view
    // below the heart, a pinch of 20 points (each finger 10 apart) about the screen's middle, a
    // pinch far beyond the orbit's near limit (three wide openings), a drag that starts on the
    // touch tests' dragged panel (44 units at 100, 0 from the lower left, AddTouchBenchWidgets), a
    // drag from the fade toggle out across the view, and the home button. The runs' bundle is the
    // app with that panel, built once for the program.
    // On the small screen the tool column runs past the top: that run's bundle has the callout
    // toggle moved to the left of the column's bottom toggle.
    ViewerRect calloutToggle = ViewerToolRect(5, canvasWidth, canvasHeight);
    const bool moved = calloutToggle.y + calloutToggle.h > ViewerContentTop(canvasHeight);
    const std::string from = "CalloutButton ContentArea -6 268 0", to = "CalloutButton ContentArea -58 8 0";
    const fs::path bundle = SharedAppBuild(moved ? "touch-callout-moved" : "touch", [&](const fs::path& sources) {
        EXPECT_TRUE(AddTouchBenchWidgets(sources)) << "the main scene's lines";
        if (!moved)
            return;
        std::string scene = ReadTextFile(sources / "level2.txt");
        const size_t at = scene.find(from);
        EXPECT_NE(std::string::npos, at) << "level2.txt has no line starting \"" << from << "\"";
        if (at != std::string::npos)
            scene.replace(at, from.size(), to);
        std::ofstream(sources / "level2.txt") << scene;
    });
    if (bundle.empty())
        GTEST_SKIP() << "needs the content builder for the bench widgets' bundle";
    if (moved)
    {
        calloutToggle = ViewerToolRect(0, canvasWidth, canvasHeight);
        calloutToggle.x -= 52;
    }
    const double w = screen.points[0], h = screen.points[1];
    // The main scene shows from frame 78, once the splash is over (headless frames wait for its
    // loads, so on every machine); the session starts after it.
    const int calloutTap = 120, heartTap = 150, drag = 180, pinch = 220, bigPinch = 260, panelDrag = 310, toggleDrag = 330, home = 360, frames = 410;
    const double panelX = (100 + 22) * canvas / screen.scale, panelY = h - 22 * canvas / screen.scale;
    const ViewerRect fade = ViewerToolRect(0, canvasWidth, canvasHeight);
    const double fadeX = (fade.x + fade.w / 2) * canvas / screen.scale, fadeY = h - (fade.y + fade.h / 2) * canvas / screen.scale;
    std::ostringstream session;
    session << ViewTap(calloutTap, ViewerRectCentrePixel(calloutToggle, canvas, screen.Height()), screen.scale)
            << ViewTap(heartTap, heartPixel, screen.scale)
            << ViewStroke(1, drag, 2, {{w * 0.3, h * 0.6}, {w * 0.35, h * 0.6}, {w * 0.4, h * 0.6}, {w * 0.45, h * 0.6}, {w * 0.5, h * 0.6}})
            << ViewStroke(1, pinch, 2, {{w * 0.5 - 20, h * 0.5}, {w * 0.5 - 25, h * 0.5}, {w * 0.5 - 30, h * 0.5}, {w * 0.5 - 35, h * 0.5}})
            << ViewStroke(2, pinch, 2, {{w * 0.5 + 20, h * 0.5}, {w * 0.5 + 25, h * 0.5}, {w * 0.5 + 30, h * 0.5}, {w * 0.5 + 35, h * 0.5}})
            // three wide openings, each from 10 points apart to nine tenths of the screen's width
            << ViewStroke(1, bigPinch, 2, {{w * 0.5 - 5, h * 0.5}, {w * 0.35, h * 0.5}, {w * 0.2, h * 0.5}, {w * 0.05, h * 0.5}})
            << ViewStroke(2, bigPinch, 2, {{w * 0.5 + 5, h * 0.5}, {w * 0.65, h * 0.5}, {w * 0.8, h * 0.5}, {w * 0.95, h * 0.5}})
            << ViewStroke(1, bigPinch + 15, 2, {{w * 0.5 - 5, h * 0.5}, {w * 0.35, h * 0.5}, {w * 0.2, h * 0.5}, {w * 0.05, h * 0.5}})
            << ViewStroke(2, bigPinch + 15, 2, {{w * 0.5 + 5, h * 0.5}, {w * 0.65, h * 0.5}, {w * 0.8, h * 0.5}, {w * 0.95, h * 0.5}})
            << ViewStroke(1, bigPinch + 30, 2, {{w * 0.5 - 5, h * 0.5}, {w * 0.35, h * 0.5}, {w * 0.2, h * 0.5}, {w * 0.05, h * 0.5}})
            << ViewStroke(2, bigPinch + 30, 2, {{w * 0.5 + 5, h * 0.5}, {w * 0.65, h * 0.5}, {w * 0.8, h * 0.5}, {w * 0.95, h * 0.5}})
            << ViewStroke(1, panelDrag, 2, {{panelX, panelY}, {panelX + 4, panelY - 4}, {panelX + 8, panelY - 8}, {panelX + 12, panelY - 12}})
            // a drag that begins on the fade toggle and leaves it across the view, as a slider's would
            << ViewStroke(1, toggleDrag, 2, {{fadeX, fadeY}, {fadeX - w * 0.1, fadeY}, {fadeX - w * 0.2, fadeY}, {fadeX - w * 0.3, fadeY}, {fadeX - w * 0.4, fadeY}})
            << ViewTap(home, ViewerRectCentrePixel(ViewerHomeRect(canvasWidth, canvasHeight), canvas, screen.Height()), screen.scale);
    const fs::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    {
        // The input file takes its lines in frame order; the strokes above overlap in time.
        std::vector<std::pair<int, std::string>> lines;
        std::istringstream in(session.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back({std::atoi(line.c_str() + 6), line});
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::ofstream out(sessionFile);
        for (const auto& line : lines)
            out << line.second << "\n";
    }
    const std::string text = Run(bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) + " --capture-every 10 --screen " +
                                     std::to_string(screen.points[0]) + "x" + std::to_string(screen.points[1]) + "@" + std::to_string(screen.scale) +
                                     " --device-model " + screen.device + " --input " + ShellQuoted(sessionFile),
                                 screen.name);
    EXPECT_EQ(std::string::npos, text.find("xception")) << text;
    auto frameOf = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(screen.Width(), frame.width);
        return frame;
    };
    const CapturedFrame shown = frameOf(heartTap - 10), picked = frameOf(drag - 10);
    ASSERT_TRUE(shown.read && picked.read);

    // The icons: in each button that lies wholly on the screen, the pixels whose 3 x 3 neighbourhood
    // the glyph (28 units square, centred) covers wholly are white, those it leaves wholly clear
    // are the button's slate.
    std::vector<std::pair<ViewerRect, std::string>> buttons = {{ViewerHomeRect(canvasWidth, canvasHeight), "home"}};
    for (int i = 0; i < 7; ++i)
        buttons.push_back({i == 5 ? calloutToggle : ViewerToolRect(i, canvasWidth, canvasHeight), kViewToolIcons[i]});
    // On the small screen the tool column reaches past the content area, over the home button:
    // there only the toggles inside the content area are looked at, and neither the home button
    // nor the camera's return (its tap lands on the isolating toggle).
    int checkedButtons = 0;
    for (const auto& [rect, icon] : buttons)
    {
        if (moved && (icon == "home" || rect.y + rect.h > ViewerContentTop(canvasHeight)))
            continue;
        ++checkedButtons;
        const double iconLeft = rect.x + 8, iconBottom = rect.y + 8, texel = 1 / canvas;
        // The callout toggle is on in this frame.
        const uint8_t* groundColour = icon == "callouts" ? kViewOnBlue : kViewSlate;
        int ink = 0, ground = 0;
        for (int row = 0; row < shown.height; ++row)
            for (int column = 0; column < shown.width; ++column)
            {
                const double x = (column + 0.5) / canvas, y = (shown.height - row - 0.5) / canvas;
                if (x < rect.x || x >= rect.x + rect.w || y < rect.y || y >= rect.y + rect.h)
                    continue;
                int covered = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const double u = (x + dx * texel - iconLeft) / 28, v = (y + dy * texel - iconBottom) / 28;
                        covered += u >= 0 && u < 1 && v >= 0 && v < 1 && ContentBuilder::ToolIconCovers(icon, float(u), float(v));
                    }
                const uint8_t* p = shown.Pixel(column, row);
                if (covered == 9)
                {
                    ++ink;
                    EXPECT_TRUE(ViewNear(p, 255, 255, 255, 12)) << icon << " at (" << column << "," << row << "): " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
                }
                else if (covered == 0)
                {
                    ++ground;
                    EXPECT_TRUE(ViewNear(p, groundColour[0], groundColour[1], groundColour[2], 6))
                        << icon << " ground at (" << column << "," << row << "): " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
                }
            }
        // Enough wholly covered pixels to count, where a pixel is at most half a texel of the icon.
        if (canvas >= 2)
        {
            EXPECT_GT(ink, int(28 * 28 * canvas * canvas / 20)) << icon;
        }
        EXPECT_GT(ground, int(44 * 44 * canvas * canvas / 3)) << icon;
    }
    EXPECT_EQ(moved ? 3 : 8, checkedButtons);

    // The callout's yellow line ends at the heart's middle as projected on this screen: yellow on
    // its row up to that column, none 4 pixels past it.
    auto yellowAt = [&](const CapturedFrame& f, int column) {
        for (int row = heartPixel.second - 2; row <= heartPixel.second + 2; ++row)
            if (ViewNear(f.Pixel(column, row), 255, 255, 0, 4))
                return true;
        return false;
    };
    int lineEnd = -1;
    for (int column = heartPixel.first - int(30 * canvas); column <= heartPixel.first + int(30 * canvas); ++column)
        if (yellowAt(shown, column))
            lineEnd = column;
    EXPECT_NEAR(heartPixel.first, lineEnd, 2) << "the callout's line ends at the heart's projection " << heartPixel.first << "," << heartPixel.second;
    // From the card's right edge (the card, 80 units wide, centred 90 left of the heart, holds the
    // label over the line's start).
    for (int column = heartPixel.first - int(50 * canvas) + 2; column <= heartPixel.first - 3; column += 5)
        EXPECT_TRUE(yellowAt(shown, column)) << "the line at column " << column;

    // The caption's name, "Ventricles", in its box (8 units in, 6 below the content area's top):
    // its capitals and ascenders (DejaVu's 0.76 em) make it about 12 of its 16 points tall.
    EXPECT_EQ(1, CountLogLines(text, "PartCaption: picked PT_Heart.Ventricles: Ventricles")) << text;
    const double nameTop = ViewerContentTop(canvasHeight) - 6;
    int firstRow = -1, lastRow = -1;
    for (int row = int((canvasHeight - nameTop) * canvas); row < int((canvasHeight - nameTop + 20) * canvas); ++row)
        for (int column = int(8 * canvas); column < int((8 + 120) * canvas); ++column)
            if (ViewNear(picked.Pixel(column, row), 255, 255, 255, 40))
            {
                firstRow = firstRow < 0 ? row : firstRow;
                lastRow = row;
            }
    ASSERT_GE(firstRow, 0) << "the name's glyphs";
    const double namePoints = (lastRow - firstRow + 1) / canvas;
    EXPECT_GE(namePoints, 16 * 0.76 - 1) << "the name's ink height in canvas units";
    EXPECT_LE(namePoints, 16 * 0.76 + 1.5);

    // The camera: first at rest where the orbit puts it (level2.txt: the target 0, 5, 0 and
    // distance 15, so at 0, 5, -15); the drag turns it; the pinch (20 points wider over its two
    // steps after the first) zooms in by a step under a quarter of the distance; the big pinch
    // stops at the near limit, 2.5; the drag that begins on the panel leaves it; home puts it back
    // at the first place.
    if (moved)
        return;
    const std::vector<ViewRest> rests = ViewRests(text);
    ASSERT_FALSE(rests.empty()) << text;
    const ViewRest first = rests.front();
    EXPECT_NEAR(0, first.position[0], 1e-3);
    EXPECT_NEAR(5, first.position[1], 1e-3);
    EXPECT_NEAR(-15, first.position[2], 1e-3);
    EXPECT_NEAR(15, first.distance, 1e-3);
    // The gesture log's lines mark the session's steps: the two pinches, the panel drag (a one-finger
    // drag, so "rotate started", the first after the pinches) and the home button's tap (the last tap).
    const std::vector<int> pinches = ViewLinesStarting(text, "Gesture: pinch"), rotations = ViewLinesStarting(text, "Gesture: rotate started"),
                           taps = ViewLinesStarting(text, "Gesture: tap ");
    ASSERT_EQ(4u, pinches.size()) << text;
    ASSERT_FALSE(taps.empty());
    int panelLine = -1;
    for (int line : rotations)
        if (panelLine < 0 && line > pinches.back())
            panelLine = line;
    ASSERT_GT(panelLine, 0) << text;
    const ViewRest* dragged = ViewRestBefore(rests, pinches[0]);
    const ViewRest* pinched = ViewRestBefore(rests, pinches[1]);
    const ViewRest* squeezed = ViewRestBefore(rests, panelLine);
    const ViewRest* beforeHome = ViewRestBefore(rests, taps.back());
    const ViewRest* after = &rests.back();
    ASSERT_TRUE(dragged && pinched && squeezed && beforeHome) << text;
    EXPECT_GT(std::fabs(dragged->position[0] - first.position[0]), 1) << "the drag turned the camera";
    EXPECT_NEAR(15, dragged->distance, 1e-3);
    EXPECT_LT(pinched->distance, dragged->distance - 0.5) << "the pinch zoomed in";
    EXPECT_GT(pinched->distance, dragged->distance * 0.75) << "by a step a person controls";
    EXPECT_NEAR(2.5, squeezed->distance, 1e-3) << "the zoom stops at the orbit's near limit";
    // The panel drag and the drag off the fade toggle: no rest logged between the first's start and
    // the home tap, so the camera stayed.
    EXPECT_EQ(squeezed, beforeHome) << "a drag that begins on a widget turned the camera";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(first.position[c], after->position[c], 1e-3) << "axis " << c << " after the home button";
    EXPECT_NEAR(first.distance, after->distance, 1e-3);
    EXPECT_GT(after->line, taps.back()) << "a rest after the home button";
    ViewerUseScreen(kViewerWidth, kViewerHeight);
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewControlsRun, testing::ValuesIn(kViewScreens),
                         [](const testing::TestParamInfo<ViewScreen>& info) { return std::string(info.param.name); });
}
