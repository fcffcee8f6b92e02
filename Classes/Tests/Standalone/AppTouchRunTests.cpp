// The app's touch widgets as its user meets them, the player run as its own program on the app's
// bundle: in the main scene a scripted session swipes right across the drawer handle, taps, double
// taps, pinches, drags two fingers and then drags the panel with one. The log names each gesture
// once, in order; the frames show the drawer's check mark once the swipe is over and the panel
// where the finger's moves put it, both worked out here from the scene's numbers. On a phone's
// screen a drag that begins on a widget and slides off it, as a slider's does, is the widget's: the
// model stays where it was, while the same drag begun on the model turns it.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string TouchRunQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string TouchRunReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts after "Gesture: " of the run's log, in order.
std::vector<std::string> TouchRunGestures(const std::string& text)
{
    std::vector<std::string> gestures;
    std::istringstream in(text);
    std::string line;
    const std::string prefix = "Gesture: ";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            gestures.push_back(line.substr(prefix.size()));
    return gestures;
}

// The main scene's numbers (SampleData/App/level2.txt): the screen of the run at one pixel per
// canvas unit, the drawer handle and its check mark (5 units inside it), the panel, and their
// colours (0..1).
constexpr int kTouchRunWidth = 160, kTouchRunHeight = 120;
struct TouchRunRect
{
    float x, y, w, h;    // lower left, canvas units up from the lower left
    bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
constexpr TouchRunRect kDrawer{10, 70, 40, 40};
constexpr TouchRunRect kDrawerMark{15, 75, 30, 30};
constexpr TouchRunRect kPanel{100, 0, 44, 44};
struct TouchRunColour
{
    double r, g, b;
};
constexpr TouchRunColour kDrawerColour{0.3, 0.3, 0.35};
constexpr TouchRunColour kMarkColour{0.1, 0.9, 0.2};
constexpr TouchRunColour kPanelColour{0.95, 0.55, 0.1};

// The pixel at canvas point (x, y up) is the colour, to one step of 8 bits.
bool TouchRunShows(const CapturedFrame& frame, int x, int y, TouchRunColour c)
{
    const uint8_t* p = frame.Pixel(x, kTouchRunHeight - 1 - y);
    return std::fabs(p[0] - c.r * 255) <= 1.0 && std::fabs(p[1] - c.g * 255) <= 1.0 && std::fabs(p[2] - c.b * 255) <= 1.0;
}

// One finger's path: a press, moves every `step` frames, a lift `step` frames after the last.
struct TouchRunStroke
{
    int id;
    int frame;
    int step;
    std::vector<std::pair<float, float> > points;    // screen points (y down), the first is the press
};

void TouchRunWrite(std::ostream& out, const std::vector<TouchRunStroke>& strokes)
{
    // Lines sorted by frame; strokes given together (a pinch) share their frames.
    struct Line
    {
        int frame;
        int order;
        std::string text;
    };
    std::vector<Line> lines;
    int order = 0;
    for (const TouchRunStroke& s : strokes)
        for (size_t i = 0; i <= s.points.size(); ++i)
        {
            const auto& p = s.points[std::min(i, s.points.size() - 1)];
            const char* kind = i == 0 ? "began" : i == s.points.size() ? "ended" : "moved";
            std::ostringstream text;
            text << kind << " id=" << s.id << " x=" << p.first << " y=" << p.second;
            lines.push_back({s.frame + int(i) * s.step, order++, text.str()});
        }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.frame < b.frame; });
    for (const Line& line : lines)
        out << "frame " << line.frame << " " << line.text << "\n";
}

class AppTouchRun : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bin = BuildFolderOfTestProgram() / "bin";
        m_Bundle = m_Bin.parent_path() / "AppBundle";
        if (!fs::exists(m_Bundle / "Data/globalgamemanagers") || !fs::exists(m_Bin / "zolva-player"))
            GTEST_SKIP() << "needs the app bundle (ninja AppBundle) and zolva-player";
        m_Root = fs::path(m_Folder.Path());
    }

    TemporaryFolder m_Folder;
    fs::path m_Bin, m_Bundle, m_Root;
};

TEST_F(AppTouchRun, EachGestureIsLoggedOnceTheSwipeFlipsTheDrawerAndThePanelFollowsTheFinger)
{
    // On an idle machine the main scene shows from about frame 140, once the splash is over. Its
    // load is read and taken in within a time budget per frame, so on a loaded one (a sanitized
    // build beside other runs) it came past frame 210: the session starts well after. A swipe's
    // steps are more than 15 points and quick (every 2 frames); taps are 40 frames apart, the
    // double tap's two within 8 frames.
    const int start = 500, frames = start + 300;
    const int swipeEnd = start + 5 * 2, panelStart = start + 250, panelEnd = panelStart + 4 * 4;
    const std::vector<TouchRunStroke> strokes = {
        {1, start, 2, {{30, 30}, {50, 30}, {70, 30}, {90, 30}, {110, 30}}},    // starts on the drawer, to the right
        {2, start + 40, 4, {{80, 60}}},
        {3, start + 80, 4, {{80, 60}}},
        {4, start + 88, 4, {{80, 60}}},
        {5, start + 130, 4, {{60, 60}, {55, 60}, {50, 60}, {45, 60}}},    // apart
        {6, start + 130, 4, {{100, 60}, {105, 60}, {110, 60}, {115, 60}}},
        {7, start + 190, 4, {{60, 40}, {60, 50}, {60, 60}, {60, 70}}},    // together, down the screen
        {8, start + 190, 4, {{100, 40}, {100, 50}, {100, 60}, {100, 70}}},
        {9, panelStart, 4, {{120, 95}, {110, 95}, {100, 95}, {90, 85}}},    // on the panel
    };
    const fs::path session = m_Root / "session.txt";
    {
        std::ofstream out(session);
        TouchRunWrite(out, strokes);
    }
    const fs::path captures = m_Root / "captures";
    const fs::path output = m_Root / "run.txt";
    // A sandbox whose preferences keep the guided tour closed (it opens over the main screen at
    // every launch while "onboarding.welcome" is 1).
    const fs::path sandbox = m_Root / "sandbox";
    fs::create_directories(sandbox / "Library/Preferences");
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json") << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]]}";
    const std::string command = TouchRunQuoted(m_Bin / "zolva-player") + " " + TouchRunQuoted(m_Bundle) + " --sandbox " + TouchRunQuoted(sandbox) + " --headless --screen " +
                                std::to_string(kTouchRunWidth) + "x" + std::to_string(kTouchRunHeight) + "@1 --frames " + std::to_string(frames) +
                                " --verbose --input " +
                                TouchRunQuoted(session) + " --capture " + TouchRunQuoted(captures) + " --capture-every 10 > " +
                                TouchRunQuoted(output) + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << TouchRunReadFile(output);
    const std::string text = TouchRunReadFile(output);

    // The logger's lines: a position is the gesture's in pixels, y up (the mean of the fingers for a
    // pinch); the one-finger moves are the default table's rotation, the swipe to larger x value 2,
    // and the double tap's first tap a tap of its own.
    auto at = [](float x, float y) {
        char text[48];
        std::snprintf(text, sizeof(text), " (%.1f, %.1f)", double(x), double(kTouchRunHeight - y));
        return std::string(text);
    };
    const auto& tap = strokes[1].points[0];
    const float pinchX = 0.5f * (strokes[4].points[0].first + strokes[5].points[0].first);
    const float pinchY = 0.5f * (strokes[4].points[0].second + strokes[5].points[0].second);
    EXPECT_EQ((std::vector<std::string>{"rotate started", "rotate ended", "swipe 2", "tap" + at(tap.first, tap.second),
                                        "tap" + at(tap.first, tap.second), "double tap" + at(tap.first, tap.second),
                                        "pinch" + at(pinchX, pinchY), "pan started", "pan ended", "rotate started", "rotate ended"}),
              TouchRunGestures(text))
        << text;

    // The panel follows the finger's moves (points are y down, the canvas y up; one unit a pixel),
    // kept inside the canvas (margins 0).
    const TouchRunStroke& drag = strokes.back();
    float dx = drag.points.back().first - drag.points.front().first, dy = -(drag.points.back().second - drag.points.front().second);
    TouchRunRect moved = kPanel;
    moved.x = std::clamp(kPanel.x + dx, 0.0f, kTouchRunWidth - kPanel.w);
    moved.y = std::clamp(kPanel.y + dy, 0.0f, kTouchRunHeight - kPanel.h);
    ASSERT_FALSE(moved.Contains(kPanel.x + kPanel.w - 2, kPanel.y + 2)) << "the test's probes must tell the places apart";
    // A probe in the new place only and one in the old place only.
    const int newX = int(moved.x) + 2, newY = int(moved.y + moved.h) - 2;
    const int oldX = int(kPanel.x + kPanel.w) - 2, oldY = int(kPanel.y) + 2;
    ASSERT_TRUE(moved.Contains(newX, newY) && !kPanel.Contains(newX, newY));
    ASSERT_TRUE(kPanel.Contains(oldX, oldY) && !moved.Contains(oldX, oldY));
    const int markX = int(kDrawerMark.x + kDrawerMark.w / 2), markY = int(kDrawerMark.y + kDrawerMark.h / 2);

    auto frameAt = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(kTouchRunWidth, frame.width);
        return frame;
    };
    const CapturedFrame before = frameAt(start - 10);
    ASSERT_TRUE(before.read);
    EXPECT_TRUE(TouchRunShows(before, markX, markY, kDrawerColour)) << "the drawer is off before the swipe";
    EXPECT_TRUE(TouchRunShows(before, oldX, oldY, kPanelColour));
    EXPECT_FALSE(TouchRunShows(before, newX, newY, kPanelColour));
    for (int index = (swipeEnd / 10 + 2) * 10; index <= frames - 10; index += 10)
    {
        const CapturedFrame frame = frameAt(index);
        ASSERT_TRUE(frame.read);
        EXPECT_TRUE(TouchRunShows(frame, markX, markY, kMarkColour)) << "frame " << index << ": the swipe switched the drawer on";
        EXPECT_TRUE(TouchRunShows(frame, int(kDrawer.x) + 2, int(kDrawer.y) + 2, kDrawerColour)) << "frame " << index;
        const bool done = index > panelEnd + 10;
        if (index < panelStart || done)
        {
            EXPECT_EQ(!done, TouchRunShows(frame, oldX, oldY, kPanelColour)) << "frame " << index;
            EXPECT_EQ(done, TouchRunShows(frame, newX, newY, kPanelColour)) << "frame " << index;
        }
    }
}

// The share of the pixels of a box (columns x0..x1, rows y0..y1 from the top) that differ between
// two frames by more than a few steps in some channel.
double TouchRunChangedShare(const CapturedFrame& a, const CapturedFrame& b, int x0, int y0, int x1, int y1)
{
    long changed = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            changed += std::abs(p[0] - q[0]) > 8 || std::abs(p[1] - q[1]) > 8 || std::abs(p[2] - q[2]) > 8;
            ++all;
        }
    return all > 0 ? double(changed) / double(all) : 0.0;
}

TEST_F(AppTouchRun, ADragThatBeginsOnAWidgetNeverTurnsTheModelOnAPhonesScreen)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    // 750 x 1334 points at scale 2. The touch canvas's screen scale is 2 on a phone whose longer
    // side has 1025 pixels or more, so its units are 2 pixels; the scale of the points is 2 too.
    constexpr int width = 1500, height = 2668, scale = 2, canvasScale = 2;
    // The drawer handle's middle (level2.txt: 40 units square at 10, 70 from the lower left), in points.
    const double drawerX = (kDrawer.x + kDrawer.w / 2) * canvasScale / scale, drawerY = (height - (kDrawer.y + kDrawer.h / 2) * canvasScale) / scale;
    // A slider's drag: slow and along a row, 20 points every 2 frames, far past the handle. First
    // begun on the handle, then the same drag begun on the model. The main scene shows from about
    // frame 85 on an idle machine and later under load: the session starts well after.
    const int onWidget = 300, onModel = 420, frames = 520;
    auto slide = [](std::ostream& out, int frame, double x, double y) {
        out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n";
        for (int i = 1; i <= 10; ++i)
            out << "frame " << frame + 2 * i << " moved id=1 x=" << x + 20 * i << " y=" << y << "\n";
        out << "frame " << frame + 22 << " ended id=1 x=" << x + 200 << " y=" << y << "\n";
    };
    const fs::path session = m_Root / "session.txt";
    {
        std::ofstream out(session);
        slide(out, onWidget, drawerX, drawerY);
        slide(out, onModel, 120, 700);
    }
    const fs::path captures = m_Root / "captures";
    const fs::path output = m_Root / "run.txt";
    // A sandbox whose preferences keep the guided tour closed (it opens over the main screen at
    // every launch while "onboarding.welcome" is 1).
    const fs::path sandbox = m_Root / "sandbox";
    fs::create_directories(sandbox / "Library/Preferences");
    std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json") << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]]}";
    const std::string command = TouchRunQuoted(m_Bin / "zolva-player") + " " + TouchRunQuoted(m_Bundle) + " --sandbox " + TouchRunQuoted(sandbox) +
                                " --headless --screen 750x1334@2 --frames " + std::to_string(frames) + " --verbose --input " +
                                TouchRunQuoted(session) + " --capture " + TouchRunQuoted(captures) + " --capture-every 10 > " + TouchRunQuoted(output) +
                                " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << TouchRunReadFile(output);

    // The model's box on the screen: the corners of the box round the skin (the model's outer part,
    // parts file) through the scene's camera at this screen's aspect, clipped to the screen and
    // kept above the widgets' rows (the toolbar reaches 220 px up).
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    ASSERT_EQ(1u, parts.count("Skin~PT_Skin.Chest"));
    const ViewerVec centre = ViewerWorld(parts, "Skin~PT_Skin.Chest", {0, 0, 0});
    const std::vector<double> radii = ViewerNumbers(parts.at("Skin~PT_Skin.Chest").settings.at("radii"));
    const double t = std::tan(kViewerFov * 0.5 * 3.14159265358979323846 / 180), aspect = double(width) / height;
    double left = 1, right = -1, bottom = 1, top = -1;
    for (int corner = 0; corner < 8; ++corner)
    {
        const ViewerVec p{centre.x + (corner & 1 ? radii[0] : -radii[0]), centre.y + (corner & 2 ? radii[1] : -radii[1]),
                          centre.z + (corner & 4 ? radii[2] : -radii[2])};
        const double depth = p.z - kViewerCamera.z;
        ASSERT_GT(depth, 0.3) << "the model lies before the camera's near plane";
        const double x = (p.x - kViewerCamera.x) / (depth * t * aspect), y = (p.y - kViewerCamera.y) / (depth * t);
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
    const int x0 = std::max(0, int(std::floor((left + 1) * 0.5 * width))), x1 = std::min(width - 1, int(std::ceil((right + 1) * 0.5 * width)));
    const int y0 = std::max(0, int(std::floor((1 - top) * 0.5 * height)));
    const int y1 = std::min(height - 1 - 240, int(std::ceil((1 - bottom) * 0.5 * height)));
    ASSERT_LT(x0 + 100, x1);
    ASSERT_LT(y0 + 100, y1);

    auto frameAt = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        EXPECT_EQ(width, frame.width);
        return frame;
    };
    const CapturedFrame before = frameAt(onWidget - 10);
    ASSERT_TRUE(before.read && before.width == width);
    // The model is in: the box's middle is none of the clear colour.
    const uint8_t* middle = before.Pixel((x0 + x1) / 2, (y0 + y1) / 2);
    ASSERT_FALSE(std::abs(middle[0] - 26) <= 2 && std::abs(middle[1] - 77) <= 2 && std::abs(middle[2] - 64) <= 2) << "the model shows before the drags";
    // During the drag from the handle and after it the model does not move.
    for (int index = onWidget; index <= onModel - 10; index += 10)
    {
        const CapturedFrame frame = frameAt(index);
        ASSERT_TRUE(frame.read && frame.width == width);
        EXPECT_LT(TouchRunChangedShare(before, frame, x0, y0, x1, y1), 0.001) << "frame " << index << ": the drag from the widget turned the model";
    }
    // The same drag begun on the model turns it: much of its box changes.
    const CapturedFrame turned = frameAt(frames - 10);
    ASSERT_TRUE(turned.read && turned.width == width);
    EXPECT_GT(TouchRunChangedShare(before, turned, x0, y0, x1, y1), 0.1) << "the drag on the model turns it";
    const std::string text = TouchRunReadFile(output);
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
}
}
