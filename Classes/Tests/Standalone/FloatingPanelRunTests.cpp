// A note card's callout in the running app, on the phone and the tablet: the side menu is opened
// and its "Add a note" row puts a card over the 3D view; a tap on the card's knob shows the
// callout's pin where a point of the right lung projects through the scene's camera and draws the line
// from the knob (on the card's side nearest the pin) to it; the pin dragged away takes the line's
// end with it, the card dragged with one finger takes the line's start along, and the pin dropped
// back on the card goes away with its line.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using FloatScreen = MainRunScreen;

constexpr FloatScreen kFloatScreens[] = {
    {"phone", {375, 667}, 2, "iPhone10,1", false},
    {"tablet", {1024, 768}, 2, "iPad8,1", true},
};

// The scene's numbers (level2.txt): the side menu's handle at the content area's left edge 0.78 of
// its height up, its "Add a note" row 156 below the top of its 260-wide area (whose top is 8 below
// the content area's); the card pale yellow (1, 0.95, 0.7); its knob 44 units square outside the
// edge nearest the pin, centred 22 out from it; the line 3 units thick and the knob's colour
// (0.85, 0.6, 0.1); the pin 44 square in that colour at 0.45 alpha; the knob's target, the front of
// the right lung's middle lobe, at the world point (3, 5, -1.5).
constexpr uint8_t kCard[3] = {255, 242, 178};
constexpr double kCallout[3] = {0.85 * 255, 0.6 * 255, 0.1 * 255};
constexpr double kPinAlpha = 0.45, kKnobOut = 22;
constexpr ViewerVec kLungAnchor{3, 5, -1.5};

struct Box
{
    double x = 0, y = 0, w = 0, h = 0;  // canvas units from the lower left
    bool found = false;
};

// The card's rectangle in a frame: the bounding box of its own colour (its margin round the
// fields), in canvas units.
Box FindCard(const CapturedFrame& frame, double canvas)
{
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
        {
            const uint8_t* p = frame.Pixel(column, row);
            if (std::abs(p[0] - kCard[0]) <= 3 && std::abs(p[1] - kCard[1]) <= 3 && std::abs(p[2] - kCard[2]) <= 3)
            {
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
        }
    Box box;
    if (right < 0)
        return box;
    box.found = true;
    box.x = left / canvas;
    box.w = (right + 1 - left) / canvas;
    box.y = (frame.height - 1 - bottom) / canvas;
    box.h = (bottom + 1 - top) / canvas;
    return box;
}

// The side of the card the knob takes for a pin at (x, y): 0 top, 1 right, 2 bottom, 3 left; a pin
// as far out sideways as up or down takes the left or right side.
int SideFor(const Box& c, double x, double y)
{
    const double left = c.x, right = c.x + c.w, bottom = c.y, top = c.y + c.h;
    if (x < left)
        return y < bottom ? ((left - x) >= (bottom - y) ? 3 : 2) : y > top ? ((left - x) >= (y - top) ? 3 : 0) : 3;
    if (x <= right)
        return y < bottom ? 2 : y > top ? 0 : 1;
    return y < bottom ? ((x - right) >= (bottom - y) ? 1 : 2) : y > top ? ((x - right) >= (y - top) ? 1 : 0) : 1;
}

std::pair<double, double> KnobCentre(const Box& c, int side)
{
    switch (side)
    {
    case 0: return {c.x + c.w / 2, c.y + c.h + kKnobOut};
    case 1: return {c.x + c.w + kKnobOut, c.y + c.h / 2};
    case 2: return {c.x + c.w / 2, c.y - kKnobOut};
    default: return {c.x - kKnobOut, c.y + c.h / 2};
    }
}

class FloatingPanelRun : public AppBundleRun, public testing::WithParamInterface<FloatScreen>
{
};

TEST_P(FloatingPanelRun, TheKnobPinsTheCalloutToTheHeartAndThePinAndCardCarryTheLine)
{
    const FloatScreen screen = GetParam();
    ViewerUseScreen(screen.Width(), screen.Height());
    const double canvas = screen.Canvas(), canvasHeight = screen.Height() / canvas;
    const double bottom = ViewerContentBottom(canvasHeight), top = ViewerContentTop(canvasHeight), contentH = top - bottom;
    const double canvasWidth = screen.Width() / canvas;
    auto points = [&](std::pair<double, double> c) { return std::pair<double, double>{c.first * canvas / screen.scale, screen.points[1] - c.second * canvas / screen.scale}; };
    auto at = [&](int frame, const char* phase, std::pair<double, double> c) {
        const auto p = points(c);
        return "frame " + std::to_string(frame) + " " + phase + " id=1 x=" + std::to_string(p.first) + " y=" + std::to_string(p.second) + "\n";
    };
    auto stroke = [&](int frame, std::pair<double, double> from, std::pair<double, double> to) {
        std::string lines = at(frame, "began", from);
        for (int i = 1; i <= 6; ++i)
            lines += at(frame + i, "moved", {from.first + (to.first - from.first) * i / 6, from.second + (to.second - from.second) * i / 6});
        return lines + at(frame + 7, "ended", to);
    };

    // Where the side menu places the card (checked against the frame below), and the lung's point.
    const Box placed = screen.tablet ? Box{canvasWidth - 275, bottom + contentH - 166, 275, 156, true} : Box{10, bottom + 340 - 120, 170, 120, true};
    const std::pair<double, double> lungPixel = ViewerProject(ViewerModelUnits(kLungAnchor));
    const std::pair<double, double> lung{lungPixel.first / canvas, (screen.Height() - lungPixel.second) / canvas};
    // The knob starts below the card; the pin is dragged to a second place, low in the view away
    // from the card; the card is dragged 30 sideways (right on the phone, left on the tablet, away
    // from the screen's edge) and 40 down by its left margin.
    const std::pair<double, double> knobAtFirst = KnobCentre(placed, 2);
    const std::pair<double, double> second{canvasWidth * 0.3, bottom + 70};
    const double handleY = bottom + 0.78 * contentH;
    const std::pair<double, double> addRow{8 + (260 - 16) / 2.0, top - 8 - 156 - 22};
    // The pin is dropped back half the card's move from the card's first middle: on the card
    // whether it moved by the whole drag or not at all.
    const std::pair<double, double> dropAt{placed.x + placed.w / 2 + (screen.tablet ? -15 : 15), placed.y + placed.h / 2 - 20};
    const double sideways = screen.tablet ? -30 : 30;
    const std::pair<double, double> cardGrip{placed.x + 4, placed.y + placed.h / 2}, cardMoved{placed.x + 4 + sideways, placed.y + placed.h / 2 - 40};

    const fs::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    {
        std::ofstream out(sessionFile);
        out << at(80, "began", {10, handleY}) << at(82, "moved", {40, handleY}) << at(84, "moved", {70, handleY}) << at(86, "moved", {110, handleY})
            << at(88, "ended", {110, handleY}) << at(120, "began", addRow) << at(122, "ended", addRow) << at(150, "began", knobAtFirst)
            << at(152, "ended", knobAtFirst) << stroke(180, lung, second) << stroke(220, cardGrip, cardMoved) << stroke(260, second, dropAt);
    }
    const int frames = 300;
    auto run = [&](const std::string& name) {
        return Run(m_Bundle,
                   "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) + " --capture-every 10 --screen " +
                       std::to_string(screen.points[0]) + "x" + std::to_string(screen.points[1]) + "@" + std::to_string(screen.scale) + " --device-model " +
                       screen.device + " --input " + ShellQuoted(sessionFile),
                   name);
    };
    const std::string text = run(screen.name);
    EXPECT_EQ(std::string::npos, text.find("xception")) << text;

    auto frameAt = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    };
    const CapturedFrame before = frameAt(140), pinned = frameAt(170), dragged = frameAt(210), moved = frameAt(250);
    ASSERT_TRUE(before.read && pinned.read && dragged.read && moved.read);
    auto pixel = [&](const CapturedFrame& frame, std::pair<double, double> c) {
        const auto [column, row] = ViewerCanvasPixel(c.first, c.second, canvas, screen.Height());
        return frame.Pixel(std::clamp(column, 0, frame.width - 1), std::clamp(row, 0, frame.height - 1));
    };
    auto isLine = [&](const CapturedFrame& frame, std::pair<double, double> c) {
        const uint8_t* p = pixel(frame, c);
        return std::abs(p[0] - kCallout[0]) <= 4 && std::abs(p[1] - kCallout[1]) <= 4 && std::abs(p[2] - kCallout[2]) <= 4;
    };
    // The line from the knob the rule picks for this card and pin: its middle is the callout's
    // colour, and a pixel of the pin 12 units off the line is the pin's colour over what was there
    // before the knob was tapped.
    auto expectCallout = [&](const CapturedFrame& frame, const Box& card, std::pair<double, double> pin, const char* stage) {
        const std::pair<double, double> knob = KnobCentre(card, SideFor(card, pin.first, pin.second));
        const double dx = pin.first - knob.first, dy = pin.second - knob.second, length = std::hypot(dx, dy);
        ASSERT_GT(length, 30) << stage;
        const std::pair<double, double> middle{(knob.first + pin.first) / 2, (knob.second + pin.second) / 2};
        EXPECT_TRUE(isLine(frame, middle)) << stage << ": the line's middle at " << middle.first << "," << middle.second;
        EXPECT_FALSE(isLine(before, middle)) << stage << ": no line there before the knob was tapped";
        const std::pair<double, double> side{pin.first - dy / length * 12, pin.second + dx / length * 12};
        const uint8_t *now = pixel(frame, side), *was = pixel(before, side);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(kPinAlpha * kCallout[c] + (1 - kPinAlpha) * was[c], now[c], 6) << stage << ": the pin at " << side.first << "," << side.second << " channel " << c;
    };

    // The card where the side menu put it, and the callout pinned to the lung.
    const Box card = FindCard(pinned, canvas);
    ASSERT_TRUE(card.found);
    EXPECT_NEAR(placed.x, card.x, 1);
    EXPECT_NEAR(placed.y, card.y, 1);
    EXPECT_NEAR(placed.w, card.w, 1);
    EXPECT_NEAR(placed.h, card.h, 1);
    expectCallout(pinned, card, lung, "pinned to the lung");
    // The pin dragged away: the line ends at the finger's last place.
    expectCallout(dragged, card, second, "the pin dragged");
    // The card dragged: it has moved, and the line starts at its knob there and still ends at the pin.
    const Box movedCard = FindCard(moved, canvas);
    ASSERT_TRUE(movedCard.found);
    EXPECT_GT(std::abs(movedCard.x - card.x), 10) << "the card moved sideways";
    EXPECT_EQ(sideways > 0, movedCard.x > card.x) << "the card moved the finger's way";
    EXPECT_LT(movedCard.y, card.y - 10) << "the card moved down";
    expectCallout(moved, movedCard, second, "the card moved");

    // The pin dropped back on the card: the pin and the line are gone. Had it stayed, the knob
    // would be on the card's right (a pin over the card) with the line drawn over the card to it.
    const CapturedFrame dropped = frameAt(290);
    ASSERT_TRUE(dropped.read);
    const std::pair<double, double> knob = KnobCentre(movedCard, SideFor(movedCard, second.first, second.second)), overKnob = KnobCentre(movedCard, 1);
    EXPECT_FALSE(isLine(dropped, {(knob.first + second.first) / 2, (knob.second + second.second) / 2})) << "the line to the pin's last place is gone";
    EXPECT_FALSE(isLine(dropped, {(overKnob.first + dropAt.first) / 2, (overKnob.second + dropAt.second) / 2})) << "no line to the dropped pin";
    const uint8_t *now = pixel(dropped, {second.first + 12, second.second}), *was = pixel(before, {second.first + 12, second.second});
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(was[c], now[c], 6) << "the pin is gone from its last place, channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Screens, FloatingPanelRun, testing::ValuesIn(kFloatScreens),
                         [](const testing::TestParamInfo<FloatScreen>& info) { return std::string(info.param.name); });
}
