// The orbit pad in the running app, on the phone and the tablet, with the user's show-joystick
// preference on (without it the pad stays hidden): a drag on the pad that goes past
// its radius puts the knob on the circle (its blue at the pad's centre + 24 units in the captured
// frame) and turns the orbit by the clamped offset once a frame (the logged yaw is a whole number
// of 24 / c steps, c the orbit's turn divisor at its distance); a tap on the zoom slider sets the
// orbit's distance from where the finger lands on it; a held direction button slides the view
// along the camera's right axis only; the home button puts the camera back within 1e-3. And a key
// picture whose key table is missing says so in the message banner, which slides in below the
// navigation bar at the screen's right edge (where the pad, its preference off, is not shown). And
// the side menu's "Add a note" row puts a note card
// where the side menu places its cards on that screen.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using PadScreen = MainRunScreen;

constexpr PadScreen kPadScreens[] = {
    {"phone", {375, 667}, 2, "iPhone10,1", false},
    {"tablet", {1024, 768}, 2, "iPad8,1", true},
};

// The pad's numbers (level2.txt, "pad"): from the content area's lower left, the pad 88 square at
// (56, 40) with its 40-unit knob centred and a radius of 24; the zoom slider 44 x 88 at (152, 40),
// from the orbit's near limit 2.5 at its foot to its far one 55 at its head; the direction buttons
// 52 x 44, "Left" at (204, 40). The orbit turns by offset / c a frame, c = (55 - distance) x 17 / 55 + 10.
constexpr double kPadX = 56, kPadY = 40, kPadSize = 88, kKnobSize = 40, kPadRadius = 24;
constexpr double kSliderX = 152, kSliderY = 40, kSliderW = 44, kSliderH = 88;
constexpr double kLeftX = 204, kLeftY = 40, kLeftW = 52, kLeftH = 44;
constexpr double kNear = 2.5, kFar = 55;
double TurnDivisor(double distance) { return (kFar - distance) * 17 / 55 + 10; }

constexpr uint8_t kKnobBlue[3] = {26, 140, 191};  // 0.1, 0.55, 0.75

struct PadRest
{
    int line;
    double position[3], angles[3], distance, target[3];
};

std::vector<PadRest> PadRests(const std::string& text)
{
    std::vector<PadRest> rests;
    std::istringstream in(text);
    std::string line;
    for (int index = 0; std::getline(in, line); ++index)
    {
        PadRest r{index, {}, {}, 0, {}};
        if (std::sscanf(line.c_str(), "ViewLogger: camera at rest at %lf,%lf,%lf angles %lf,%lf,%lf distance %lf target %lf,%lf,%lf", &r.position[0],
                        &r.position[1], &r.position[2], &r.angles[0], &r.angles[1], &r.angles[2], &r.distance, &r.target[0], &r.target[1],
                        &r.target[2]) == 10)
            rests.push_back(r);
    }
    return rests;
}

class ViewerPadRun : public AppBundleRun, public testing::WithParamInterface<PadScreen>
{
};

TEST_P(ViewerPadRun, ThePadTurnsTheSliderZoomsTheButtonsSlideAndHomeReturns)
{
    const PadScreen screen = GetParam();
    const double canvas = screen.Canvas(), canvasWidth = screen.Width() / canvas, canvasHeight = screen.Height() / canvas;
    const double bottom = ViewerContentBottom(canvasHeight);
    // A canvas point in the input file's points (y down) and as the pixel it lands on.
    auto points = [&](double x, double y) { return std::pair<double, double>{x * canvas / screen.scale, screen.points[1] - y * canvas / screen.scale}; };
    auto at = [](int frame, const char* phase, std::pair<double, double> p) {
        return "frame " + std::to_string(frame) + " " + phase + " id=1 x=" + std::to_string(p.first) + " y=" + std::to_string(p.second) + "\n";
    };

    // The session: a drag from the pad's centre 40 pixels to the right, held 30 frames; a tap on the
    // zoom slider three quarters up; "Left" held 20 frames; the home button.
    const int padDown = 80, padMoved = 82, padUp = 112, sliderTap = 130, leftDown = 150, leftUp = 170, home = 200, frames = 240;
    const std::pair<double, double> padCentre = points(kPadX + kPadSize / 2, bottom + kPadY + kPadSize / 2);
    const std::pair<double, double> padPulled{padCentre.first + 40.0 / screen.scale, padCentre.second};
    const std::pair<double, double> sliderPoint = points(kSliderX + kSliderW / 2, bottom + kSliderY + 0.75 * kSliderH);
    const std::pair<double, double> leftPoint = points(kLeftX + kLeftW / 2, bottom + kLeftY + kLeftH / 2);
    const ViewerRect homeRect = ViewerHomeRect(canvasWidth, canvasHeight);
    const std::pair<double, double> homePoint = points(homeRect.x + homeRect.w / 2, homeRect.y + homeRect.h / 2);
    std::ostringstream session;
    session << at(padDown, "began", padCentre);
    for (int f = padMoved; f < padUp; f += 2)
        session << at(f, "moved", padPulled);
    session << at(padUp, "ended", padPulled) << at(sliderTap, "began", sliderPoint) << at(sliderTap + 2, "ended", sliderPoint)
            << at(leftDown, "began", leftPoint) << at(leftUp, "ended", leftPoint) << at(home, "began", homePoint) << at(home + 2, "ended", homePoint);
    const fs::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    {
        std::ofstream out(sessionFile);
        out << session.str();
    }
    // The show-joystick preference, in the shell's user-defaults file of the fresh sandbox, beside
    // the one that keeps the guided tour closed.
    fs::create_directories(m_Sandbox / "Library/Preferences");
    std::ofstream(m_Sandbox / "Library/Preferences/zolva.userdefaults.json")
        << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0],[\"JoystickShown\",\"i\",1]]}";
    const std::string text = Run(m_Bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) + " --capture-every 30 --screen " +
                                     std::to_string(screen.points[0]) + "x" + std::to_string(screen.points[1]) + "@" + std::to_string(screen.scale) +
                                     " --device-model " + screen.device + " --input " + ShellQuoted(sessionFile),
                                 screen.name);
    EXPECT_EQ(std::string::npos, text.find("xception")) << text;

    // The knob, in frame 90 (the drag held): its blue fills the 40-unit square centred 24 units right
    // of the pad's centre, and none of it is left at the centre's left edge.
    const CapturedFrame held = ReadCapturedFrame(captures.string(), 90);
    ASSERT_TRUE(held.read) << held.error;
    ASSERT_EQ(screen.Width(), held.width);
    auto blue = [&](double x, double y) {
        const auto [column, row] = ViewerCanvasPixel(x, y, canvas, screen.Height());
        const uint8_t* p = held.Pixel(column, row);
        return std::abs(p[0] - kKnobBlue[0]) <= 6 && std::abs(p[1] - kKnobBlue[1]) <= 6 && std::abs(p[2] - kKnobBlue[2]) <= 6;
    };
    const double knobX = kPadX + kPadSize / 2 + kPadRadius, knobY = bottom + kPadY + kPadSize / 2;
    int inside = 0, total = 0;
    for (double dx = -kKnobSize / 2 + 2; dx <= kKnobSize / 2 - 2; dx += 4)
        for (double dy = -kKnobSize / 2 + 2; dy <= kKnobSize / 2 - 2; dy += 4)
        {
            ++total;
            inside += blue(knobX + dx, knobY + dy);
        }
    EXPECT_EQ(total, inside) << "the knob on the circle of the pad's radius";
    EXPECT_FALSE(blue(knobX - kKnobSize / 2 - 3, knobY)) << "left of the moved knob: the pad, not the knob";
    EXPECT_FALSE(blue(knobX + kKnobSize / 2 + 3, knobY)) << "the knob went no farther than the radius";

    // The camera's resting places, one after each step: first the authored view, then the turn,
    // the zoom, the slide and home.
    const std::vector<PadRest> rests = PadRests(text);
    ASSERT_EQ(5u, rests.size()) << text;
    const PadRest &first = rests[0], &turned = rests[1], &zoomed = rests[2], &slid = rests[3], &back = rests[4];
    EXPECT_NEAR(15, first.distance, 1e-3);
    EXPECT_NEAR(0, first.angles[1], 1e-3);

    // The turn: the yaw the drag left is a whole number of clamped steps, about one a held frame
    // (the pad's offset is 40 pixels, the knob's 24); the pitch and distance are unchanged and the
    // camera sits on the orbit's circle about its target at that yaw.
    auto signedYaw = [](const PadRest& r) { return r.angles[1] > 180 ? r.angles[1] - 360 : r.angles[1]; };
    const double yaw = signedYaw(turned);
    const double steps = yaw * TurnDivisor(15) / kPadRadius;
    EXPECT_NEAR(std::round(steps), steps, 0.02) << "yaw " << yaw;
    EXPECT_GE(steps, padUp - padMoved - 3);
    EXPECT_LE(steps, padUp - padMoved + 2);
    EXPECT_NEAR(0, turned.angles[0], 1e-3);
    EXPECT_NEAR(15, turned.distance, 1e-3);
    const double radians = yaw * M_PI / 180;
    EXPECT_NEAR(first.target[0] - 15 * std::sin(radians), turned.position[0], 1e-2);
    EXPECT_NEAR(first.target[2] - 15 * std::cos(radians), turned.position[2], 1e-2);

    // The slider: the distance from where the finger landed on it (three quarters up), the turn kept.
    const double landed = (screen.points[1] - sliderPoint.second) * screen.scale / canvas - (bottom + kSliderY);
    const double value = landed / kSliderH;
    EXPECT_NEAR((kFar - kNear) * value + kNear, zoomed.distance, 2e-2) << "slider value " << value;
    EXPECT_NEAR(yaw, signedYaw(zoomed), 1e-3) << "the zoom keeps the turn";

    // The direction button: the target and the camera slide along the camera's right axis alone
    // ("Left" moves the view's point to the right, so the model moves left on the screen).
    const double right[3] = {std::cos(radians), 0, -std::sin(radians)}, forward[3] = {std::sin(radians), 0, std::cos(radians)};
    double alongRight = 0, alongForward = 0;
    for (int c = 0; c < 3; ++c)
    {
        alongRight += (slid.target[c] - zoomed.target[c]) * right[c];
        alongForward += (slid.target[c] - zoomed.target[c]) * forward[c];
    }
    EXPECT_GT(alongRight, 0.5) << "the held button slid the view";
    EXPECT_NEAR(0, alongForward, 1e-2);
    EXPECT_NEAR(0, slid.target[1] - zoomed.target[1], 1e-3);
    EXPECT_NEAR(zoomed.distance, slid.distance, 1e-3);
    EXPECT_NEAR(yaw, signedYaw(slid), 1e-3);

    // Home: the authored view again.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(first.position[c], back.position[c], 1e-3) << "axis " << c;
    EXPECT_NEAR(first.distance, back.distance, 1e-3);
}

// The side menu (level2.txt): its handle 48 x 44 at the content area's left edge, 0.78 of its
// height up; its area's top-left corner 8 below the content area's top, the "Add a note" row 44
// high 156 below that, 8 in from both sides of the 260-wide area. A card is 170 x 120 and pale yellow
// (1, 0.95, 0.7); the side menu puts it at (10, 340 - its height) of the content area on a phone,
// and makes it 275 x 156 at (width - 275, height - 166) on a tablet.
constexpr uint8_t kNoteCard[3] = {255, 242, 178};

TEST_P(ViewerPadRun, TheSideMenusAddANoteRowPlacesACardWhereTheSideMenuPlacesCards)
{
    const PadScreen screen = GetParam();
    const double canvas = screen.Canvas(), canvasWidth = screen.Width() / canvas, canvasHeight = screen.Height() / canvas;
    const double bottom = ViewerContentBottom(canvasHeight), top = ViewerContentTop(canvasHeight), contentH = top - bottom;
    auto points = [&](double x, double y) { return std::pair<double, double>{x * canvas / screen.scale, screen.points[1] - y * canvas / screen.scale}; };
    auto at = [](int frame, const char* phase, std::pair<double, double> p) {
        return "frame " + std::to_string(frame) + " " + phase + " id=1 x=" + std::to_string(p.first) + " y=" + std::to_string(p.second) + "\n";
    };
    const double handleY = bottom + 0.78 * contentH;
    const std::pair<double, double> addRow = points(8 + (260 - 16) / 2.0, top - 8 - 156 - 22);
    const fs::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    {
        std::ofstream out(sessionFile);
        out << at(80, "began", points(10, handleY)) << at(82, "moved", points(40, handleY)) << at(84, "moved", points(70, handleY))
            << at(86, "moved", points(110, handleY)) << at(88, "ended", points(110, handleY)) << at(120, "began", addRow) << at(122, "ended", addRow);
    }
    const std::string text = Run(m_Bundle,
                                 "--frames 141 --verbose --capture " + ShellQuoted(captures) + " --capture-every 20 --screen " +
                                     std::to_string(screen.points[0]) + "x" + std::to_string(screen.points[1]) + "@" + std::to_string(screen.scale) +
                                     " --device-model " + screen.device + " --input " + ShellQuoted(sessionFile),
                                 screen.name);
    EXPECT_EQ(std::string::npos, text.find("xception")) << text;

    const ViewerRect card = screen.tablet ? ViewerRect{canvasWidth - 275, bottom + contentH - 166, 275, 156} : ViewerRect{10, bottom + 340 - 120, 170, 120};
    // The card's own colour in its margin round the fields: 4 units in from its left, right, top
    // and bottom edges, at their middles.
    const std::vector<std::pair<double, double>> margin = {{card.x + 4, card.y + card.h / 2},
                                                           {card.x + card.w - 4, card.y + card.h / 2},
                                                           {card.x + card.w / 2, card.y + 4},
                                                           {card.x + card.w / 2, card.y + card.h - 4}};
    auto cardAt = [&](const CapturedFrame& frame, std::pair<double, double> p) {
        const auto [column, row] = ViewerCanvasPixel(p.first, p.second, canvas, screen.Height());
        const uint8_t* q = frame.Pixel(column, row);
        return std::abs(q[0] - kNoteCard[0]) <= 3 && std::abs(q[1] - kNoteCard[1]) <= 3 && std::abs(q[2] - kNoteCard[2]) <= 3;
    };
    const CapturedFrame opened = ReadCapturedFrame(captures.string(), 100), added = ReadCapturedFrame(captures.string(), 140);
    ASSERT_TRUE(opened.read && added.read) << opened.error << added.error;
    for (const auto& p : margin)
    {
        EXPECT_FALSE(cardAt(opened, p)) << "no card before the tap, at " << p.first << "," << p.second;
        EXPECT_TRUE(cardAt(added, p)) << "the card's margin at " << p.first << "," << p.second;
    }
    // Just outside the card's left and bottom edges: not the card.
    EXPECT_FALSE(cardAt(added, {card.x - 3, card.y + card.h / 2}));
    EXPECT_FALSE(cardAt(added, {card.x + card.w / 2, card.y - 3}));
}

// The banner (level2.txt): 280 x 44 units, its top 52 below the canvas's top, off the right edge at
// rest and fully in at minus its width; its colour 0.16, 0.42, 0.3 at 0.95 over the view, its
// white label 12 units in from its left.
constexpr double kBannerW = 280, kBannerH = 44, kBannerTop = 52, kBannerInset = 12;
constexpr double kBannerColour[3] = {0.16 * 255, 0.42 * 255, 0.3 * 255};

class ViewerBannerRun : public AppBundleRun
{
};

TEST_F(ViewerBannerRun, AKeyTableThatFailsToLoadIsToldInTheMessageBanner)
{
    const PadScreen screen = kPadScreens[0];
    const double canvas = screen.Canvas(), canvasWidth = screen.Width() / canvas, canvasHeight = screen.Height() / canvas;
    const fs::path bundle = m_Root / "bundle";
    const std::string from = "\"keyTable\": \"ColorKeys/HeartSection\"", to = "\"keyTable\": \"ColorKeys/NoSuchKey\"";
    bool edited = false;
    if (!BuildAppWithSources(bundle, [&](const fs::path& sources) {
            std::string scene = ReadTextFile(sources / "level2.txt");
            const size_t found = scene.find(from);
            edited = found != std::string::npos;
            if (edited)
                scene.replace(found, from.size(), to);
            std::ofstream(sources / "level2.txt") << scene;
        }))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and the content builder";
    ASSERT_TRUE(edited) << "level2.txt names no key table " << from;

    // The key button (the tool column's seventh) tapped at frame 80: the banner is fully in by
    // frame 100 and still there at 120.
    const ViewerRect key = ViewerToolRect(6, canvasWidth, canvasHeight);
    const double keyX = (key.x + key.w / 2) * canvas / screen.scale, keyY = screen.points[1] - (key.y + key.h / 2) * canvas / screen.scale;
    const fs::path sessionFile = m_Root / "session.txt", captures = m_Root / "captures";
    {
        std::ofstream out(sessionFile);
        out << "frame 80 began id=1 x=" << keyX << " y=" << keyY << "\nframe 82 ended id=1 x=" << keyX << " y=" << keyY << "\n";
    }
    const std::string text = Run(bundle,
                                 "--frames 130 --verbose --capture " + ShellQuoted(captures) + " --capture-every 10 --screen " + std::to_string(screen.points[0]) +
                                     "x" + std::to_string(screen.points[1]) + "@" + std::to_string(screen.scale) + " --device-model " + screen.device +
                                     " --input " + ShellQuoted(sessionFile),
                                 screen.name);
    EXPECT_NE(std::string::npos, text.find("Key table 'ColorKeys/NoSuchKey' is missing; the picture names no region.")) << text;
    // The error line is also an analytics "exception" event; nothing was raised.
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;

    const double left = canvasWidth - kBannerW, top = canvasHeight - kBannerTop, bottomEdge = top - kBannerH;
    // In a frame: how many pixels of the banner's strip left of its label are its colour, of how
    // many, and how many white label pixels lie in the rest of it.
    auto look = [&](int index, int& coloured, int& strip, int& ink) {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        coloured = strip = ink = 0;
        for (int row = int((canvasHeight - top) * canvas) + 2; row < int((canvasHeight - bottomEdge) * canvas) - 2; ++row)
            for (int column = int(left * canvas) + 2; column < screen.Width(); ++column)
            {
                const uint8_t* p = frame.Pixel(column, row);
                if (column < int((left + kBannerInset) * canvas) - 2)
                {
                    ++strip;
                    bool near = true;
                    for (int c = 0; c < 3; ++c)
                        near = near && std::fabs(p[c] - 0.95 * kBannerColour[c]) <= 0.05 * 255 + 2;
                    coloured += near;
                }
                else
                    ink += p[0] > 230 && p[1] > 230 && p[2] > 230;
            }
    };
    // Without the show-joystick preference the pad stays hidden: no knob at its centre.
    {
        const CapturedFrame before = ReadCapturedFrame(captures.string(), 120);
        ASSERT_TRUE(before.read) << before.error;
        const auto [column, row] = ViewerCanvasPixel(kPadX + kPadSize / 2, ViewerContentBottom(canvasHeight) + kPadY + kPadSize / 2, canvas, screen.Height());
        const uint8_t* p = before.Pixel(column, row);
        EXPECT_FALSE(std::abs(p[0] - kKnobBlue[0]) <= 6 && std::abs(p[1] - kKnobBlue[1]) <= 6 && std::abs(p[2] - kKnobBlue[2]) <= 6)
            << "the pad's knob shows without the preference";
    }
    int coloured = 0, strip = 0, ink = 0;
    look(70, coloured, strip, ink);
    EXPECT_LT(coloured, strip / 10) << "before the tap the banner is off the screen";
    for (int index : {100, 120})
    {
        look(index, coloured, strip, ink);
        EXPECT_EQ(strip, coloured) << "frame " << index << ": the banner fully in";
        // "No colour key to show." at 14 points: some hundreds of its glyphs' pixels at this scale.
        EXPECT_GT(ink, int(100 * canvas * canvas)) << "frame " << index << ": the banner's text";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewerPadRun, testing::ValuesIn(kPadScreens),
                         [](const testing::TestParamInfo<PadScreen>& info) { return std::string(info.param.name); });
}
