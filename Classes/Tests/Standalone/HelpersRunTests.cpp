// The app's small helpers where a person meets them, the player run on the app built once from its
// sources (the model configuration's aorta group given one member the model lacks): the key picture
// opened from the tool column names a tapped region because the key screen's selection listener
// passes the selection on, and the key card dragged with one finger stays within its margins; the
// part groups are the group loader's, which tells the missing member once; the start screen's
// version line is the version label's, the bundle's version; the guided tour at a first launch on
// a phone with a sensor housing gives up the screen's bottom inset, its buttons and dots rising by
// the safe-area layout's rule, while a tablet without insets keeps the scene's places.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"
#include "Classes/Tests/MovieRunSupport.h"
#include "Tools/ContentBuilder/ColorKeyContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// The member the edited configuration adds to the aorta's group, and the group loader's line for it.
constexpr char kMissingMember[] = "Heart~PT_Heart.NoSuchBranch";
const std::string kMissingLine = std::string(kMissingMember) + " was not found among the active objects: no part group for it.";

class HelpersRun : public AppBundleRun
{
protected:
    // The app built once with the extra group member.
    fs::path HelpersBundle()
    {
        return SharedAppBuild("helpers", [](const fs::path& sources) {
            const fs::path models = sources / "Models/models.xml";
            std::string text = ReadTextFile(models);
            const std::string anchor = "<item>Heart~PT_Heart.LeftSubclavian</item>";
            const size_t at = text.find(anchor);
            ASSERT_NE(std::string::npos, at) << "the aorta's group";
            text.insert(at + anchor.size(), std::string("\n      <item>") + kMissingMember + "</item>");
            std::ofstream(models) << text;
        });
    }
};

// ---- the key screen's selection listener and margins, and the group loader ----------------------

// The phone: 375 x 667 points at scale 2, the main canvas at 2. The key card: 0.7 units square,
// centred at (0, 1, -2) facing the camera, the picture's texel (0, 0) at its lower left.
constexpr int kScale = 2, kCanvasW = 375, kCanvasH = 667;
constexpr double kCardZ = -2, kCardHalf = 0.35, kCardX = 0, kCardY = 1;

// The pixel whose ray meets the card at a texel's centre.
std::pair<int, int> PixelOfTexel(const ContentBuilder::ColorKeyPicture& picture, double tx, double ty)
{
    const double x = kCardX - kCardHalf + 2 * kCardHalf * (tx + 0.5) / picture.width;
    const double y = kCardY - kCardHalf + 2 * kCardHalf * (ty + 0.5) / picture.height;
    const std::pair<double, double> at = ViewerProject(ViewerVec{x, y, kCardZ});
    return {int(std::floor(at.first)), int(std::floor(at.second))};
}

// A one-finger stroke in canvas units (y up) on the phone, whose points are its units.
std::string Stroke(int frame, std::pair<double, double> from, std::pair<double, double> to)
{
    std::ostringstream out;
    // Six moves, the last one at the end, then the finger is lifted there.
    for (int i = 0; i <= 7; ++i)
    {
        const int step = std::min(i, 6);
        out << "frame " << frame + i << " " << (i == 0 ? "began" : i == 7 ? "ended" : "moved") << " id=1 x=" << from.first + (to.first - from.first) * step / 6
            << " y=" << kCanvasH - (from.second + (to.second - from.second) * step / 6) << "\n";
    }
    return out.str();
}

// The key card's rectangle in a frame: the bounding box of its ground's colour, in canvas units.
constexpr int kKeyCard[3] = {26, 51, 89};
ViewerRect KeyCardBox(const CapturedFrame& frame)
{
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
            if (NearColour(frame.Pixel(column, row), kKeyCard, 2))
            {
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
    if (right < 0)
        return {0, 0, 0, 0};
    return {double(left) / kScale, double(frame.height - 1 - bottom) / kScale, double(right + 1 - left) / kScale, double(bottom + 1 - top) / kScale};
}

std::string TapAt(int frame, std::pair<int, int> pixel)
{
    std::ostringstream out;
    const double x = (pixel.first + 0.5) / kScale, y = (pixel.second + 0.5) / kScale;
    out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=1 x=" << x << " y=" << y << "\n";
    return out.str();
}

TEST_F(HelpersRun, TheKeyScreensListenerNamesATappedRegionItsCardStaysInItsMarginsAndTheGroupLoaderTellsAMissingMember)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    const fs::path bundle = HelpersBundle();
    ASSERT_FALSE(bundle.empty());
    ViewerUseScreen(kCanvasW * kScale, kCanvasH * kScale);
    ContentBuilder::ColorKeyPicture picture;
    {
        std::ifstream in(fs::path(sourceDir) / "SampleData/App/Models/HeartSection.keys.txt");
        std::string error;
        ASSERT_TRUE(ContentBuilder::ReadColorKeyPicture(in, "HeartSection.keys.txt", picture, &error)) << error;
    }
    // The region at the left ventricle's centre (as the list places it): the key whose colour the
    // picture has at that texel.
    const int texelX = 152, texelY = 80;
    const ColorRGBA32 c = ContentBuilder::ColorKeyTexel(picture, texelX, texelY);
    const ContentBuilder::ColorKeyEntry* key = nullptr;
    for (const auto& entry : picture.keys)
        if (entry.colour.r == c.r && entry.colour.g == c.g && entry.colour.b == c.b)
            key = &entry;
    ASSERT_NE(nullptr, key);
    std::string label = key->name;
    for (const auto& l : key->labels)
        if (l.first == "en")
            label = l.second;

    // The key button is the seventh toggle of the tool column; the main scene shows from frame 78.
    const std::pair<int, int> keyButton = ViewerRectCentrePixel(ViewerToolRect(6, kCanvasW, kCanvasH), kScale, kCanvasH * kScale);
    // Then the key card (263 x 64 units, placed 56 in and 390 up on the content area, which spans
    // the canvas's width from 49 up to 44 below its top) is dragged to the screen's top left corner,
    // a little back down and right, and to the bottom right corner (the finger each time farther
    // than the card can go): its margins hold it on the content area.
    const double contentBottom = 49, contentTop = kCanvasH - 44, cardW = 263, cardH = 64;
    const std::pair<double, double> card{56 + cardW / 2, contentBottom + 390 + cardH / 2}, corner{cardW / 2, contentTop - cardH / 2};
    const fs::path session = m_Root / "session.txt", captures = m_Root / "captures";
    std::ofstream(session) << TapAt(120, keyButton) << TapAt(160, PixelOfTexel(picture, texelX, texelY))
                           << Stroke(170, card, {5, kCanvasH - 5}) << Stroke(190, corner, {corner.first + 30, corner.second - 30})
                           << Stroke(210, {corner.first + 20, corner.second - 20}, {kCanvasW - 5, 5});
    const std::string text = Run(bundle,
                                 "--frames 230 --verbose --languages en --screen 375x667@2 --capture " + ShellQuoted(captures) +
                                     " --capture-every 5 --input " + ShellQuoted(session),
                                 "keys");

    const std::string opened = "KeyPictureTopic: the key picture of PT_KeySection is open with 12 key entries";
    const std::string named = "KeyPictureTopic: region " + key->name + ": " + label;
    EXPECT_EQ(1, CountLogLines(text, opened)) << text;
    EXPECT_EQ(1, CountLogLines(text, named)) << text;
    EXPECT_LT(text.find(opened), text.find(named));
    EXPECT_EQ(std::string::npos, text.find("the key screen has no selection listener")) << text;
    // The group loader read the configuration once: the missing member is told once, the rest of
    // its group is kept (the group's lines are checked by the loader's own tests).
    EXPECT_EQ(1, CountLogLines(text, kMissingLine)) << text;

    auto boxAt = [&](int index) {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame.read ? KeyCardBox(frame) : ViewerRect{0, 0, 0, 0};
    };
    const ViewerRect placed = boxAt(165), upLeft = boxAt(185), back = boxAt(205), downRight = boxAt(225);
    const double px = 1.0 / kScale;
    for (const ViewerRect& r : {placed, upLeft, back, downRight})
    {
        EXPECT_NEAR(cardW, r.w, px);
        EXPECT_NEAR(cardH, r.h, px);
    }
    EXPECT_NEAR(56, placed.x, px);
    EXPECT_NEAR(contentBottom + 390, placed.y, px);
    // At the limits: the left margin and the top one (the content's top).
    EXPECT_NEAR(0, upLeft.x, px);
    EXPECT_NEAR(contentTop, upLeft.y + upLeft.h, px);
    // Moved back inside: off both limits.
    EXPECT_GT(back.x, 5);
    EXPECT_LT(back.y + back.h, contentTop - 5);
    // At the other two: the right margin and the bottom one (the content's bottom).
    EXPECT_NEAR(kCanvasW - cardW, downRight.x, px);
    EXPECT_NEAR(contentBottom, downRight.y, px);
    // (An error line is also counted by the analytics as a "not fatal exception" hit.)
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
}

// ---- the start screen's version label -------------------------------------------------------------

// A build whose start screen never hands over to the main scene (its start-screen component, which
// would load it and also write a version text, and its picture left out), with the bundle's
// version raised to a longer text: the start canvas stays, black, at one pixel a unit, and shows the
// version label's line at the top left (the label from 4, 4; 16-pixel white DejaVu Sans).
TEST_F(HelpersRun, TheStartScreensVersionLineIsTheAnalyticsVersion)
{
    const fs::path bundle = SharedAppBuild("version", [](const fs::path& sources) {
        const fs::path scene = sources / "level1.txt";
        std::string kept;
        int dropped = 0;
        for (const std::string& line : LogLines(ReadTextFile(scene)))
        {
            const bool drop = line.rfind("+ StartCanvas App.StartScreen ", 0) == 0 || line.rfind("+ StartPicture ZolvaEngine.UI.RawImage ", 0) == 0;
            dropped += drop;
            if (!drop)
                kept += line + "\n";
        }
        ASSERT_EQ(2, dropped);
        std::ofstream(scene) << kept;
        // The analytics config's version, the one the label shows.
        std::string config = ReadTextFile(sources / "AnalyticsConfig.xml");
        const std::string from = "<analytics version=\"1.0\"";
        const size_t at = config.find(from);
        ASSERT_NE(std::string::npos, at);
        config.replace(at, from.size(), "<analytics version=\"3.14.15\"");
        std::ofstream(sources / "AnalyticsConfig.xml") << config;
    });
    if (bundle.empty())
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    const std::string version = "3.14.15";
    const fs::path captures = m_Root / "captures";
    const std::string text = Run(bundle, "--frames 100 --verbose --capture " + ShellQuoted(captures) + " --capture-every 100", "version");
    const CapturedFrame frame = ReadCapturedFrame(captures.string(), 100);
    ASSERT_TRUE(frame.read) << frame.error << "\n" << LogTail(text);
    // The columns of the line's ink (at least 160 of 255, as the glyphs' coverage), in the top 30
    // rows; nothing bright anywhere else.
    int left = frame.width, right = -1, elsewhere = 0;
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
        {
            const uint8_t* p = frame.Pixel(column, row);
            if (std::min({p[0], p[1], p[2]}) < 160)
                continue;
            if (row < 30)
                left = std::min(left, column), right = std::max(right, column);
            else
                ++elsewhere;
        }
    ASSERT_GE(right, left) << "the version line shows";
    const int expected = MovieLineWidth(version, 16), shorter = MovieLineWidth("1.0", 16);
    ASSERT_GT(expected, shorter + 10);
    EXPECT_NEAR(expected, right + 1 - left, 2) << "the line is as wide as \"" << version << "\" set in the label's font";
    EXPECT_GE(left, 4) << "it starts in the label";
    EXPECT_EQ(0, elsewhere);
}

// ---- the tour's safe-area layout ----------------------------------------------------------------

// The tour's numbers (level2.txt): the next button 96 x 44 units, 8 in from the right and 8 up from
// the footer's bottom, its slate blue; the page dots' middles 30 up, the first slide's dot white,
// 24 apart round the middle, three slides.
constexpr int kTourButton[3] = {51, 115, 179};
constexpr double kNextW = 96, kNextH = 44, kNextInset = 8, kDotUp = 30, kDotStep = 24;
constexpr int kSlides = 3;

struct TourScreen
{
    const char* name;
    MainRunScreen screen;
    double bottomInsetPoints;    // the device's bottom safe-area inset in portrait
};
void PrintTo(const TourScreen& t, std::ostream* out) { *out << t.name; }
const TourScreen kTourScreens[] = {
    {"housing", {"housing", {375, 812}, 2, "iPhone10,3", false}, 34},
    {"tablet", {"tablet", {1024, 768}, 2, "iPad8,1", true}, 0},
};

class HelpersTourRun : public HelpersRun, public testing::WithParamInterface<TourScreen>
{
};

// The next button's rectangle (canvas units from the lower left): its slate's bounding box in the
// right half of the frame's lower third.
ViewerRect NextButtonBox(const CapturedFrame& frame, double scale)
{
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int row = frame.height * 2 / 3; row < frame.height; ++row)
        for (int column = frame.width / 2; column < frame.width; ++column)
            if (NearColour(frame.Pixel(column, row), kTourButton, 3))
            {
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
    if (right < 0)
        return {0, 0, 0, 0};
    return {left / scale, (frame.height - 1 - bottom) / scale, (right + 1 - left) / scale, (bottom + 1 - top) / scale};
}

TEST_P(HelpersTourRun, TheTourGivesUpTheBottomInsetAndItsButtonsRiseByTheRule)
{
    const TourScreen& t = GetParam();
    const MainRunScreen& s = t.screen;
    const fs::path bundle = HelpersBundle();
    if (bundle.empty())
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR and PlayerDataBuilder";
    // A first launch: the tour opens over the main screen.
    fs::remove_all(m_Sandbox / "Library/Preferences");
    const fs::path captures = m_Root / "captures";
    // The main scene shows from frame 78 and the tour slides in over it at once.
    const int frames = 200;
    const std::string text = Run(bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) + " --capture-every 100 --screen " +
                                     std::to_string(s.points[0]) + "x" + std::to_string(s.points[1]) + "@" + std::to_string(s.scale) + " --device-model " +
                                     s.device,
                                 t.name);
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;

    // The tour's canvas scale is the main canvas's rule. The insets in canvas units: B the bottom
    // one as the layout takes it (whole units); L is 0 in portrait.
    const double scale = s.Canvas(), width = s.UnitsWide();
    const int bottom = int(t.bottomInsetPoints * s.scale / scale);
    char insets[160];
    std::snprintf(insets, sizeof(insets), "SafeAreaBars: the safe area's insets are left 0, bottom %d, right 0, top %d canvas units", bottom,
                  t.bottomInsetPoints > 0 ? 44 : 0);
    EXPECT_EQ(1, CountLogLines(text, insets)) << text;
    // The rule: the content shrinks by B / scale units (its bottom edge rises by half of that, the
    // footer with it), and the buttons and dots rise by half of B in the canvas's world, which is
    // in pixels.
    const double rise = bottom / scale / 2 + bottom / 2.0 / scale;
    const CapturedFrame frame = ReadCapturedFrame(captures.string(), frames);
    ASSERT_TRUE(frame.read) << frame.error;
    ASSERT_EQ(s.Width(), frame.width);
    const ViewerRect next = NextButtonBox(frame, scale);
    ASSERT_GT(next.w, 0) << "the next button shows";
    const double tolerance = 1.5 / scale;
    EXPECT_NEAR(kNextInset + rise + kNextH, next.y + next.h, tolerance) << "the next button's top edge";
    EXPECT_NEAR(width - kNextInset - kNextW, next.x, tolerance) << "its left edge (no left inset)";
    EXPECT_NEAR(kNextW, next.w, tolerance);
    // The first slide's dot, white at its raised middle; where it was, the panel (on the housing).
    const double dotX = width / 2 - (kSlides - 1) / 2.0 * kDotStep;
    const auto [column, row] = ViewerCanvasPixel(dotX, kDotUp + rise, scale, frame.height);
    const uint8_t* dot = frame.Pixel(column, row);
    EXPECT_TRUE(dot[0] > 240 && dot[1] > 240 && dot[2] > 240) << DescribePixel(dot);
    if (rise > 6)
    {
        const auto [c0, r0] = ViewerCanvasPixel(dotX, kDotUp + rise - 8, scale, frame.height);
        const uint8_t* below = frame.Pixel(c0, r0);
        EXPECT_FALSE(below[0] > 240 && below[1] > 240 && below[2] > 240) << "8 units below the raised dot: " << DescribePixel(below);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpersTourRun, testing::ValuesIn(kTourScreens),
                         [](const testing::TestParamInfo<TourScreen>& info) { return std::string(info.param.name); });
}
