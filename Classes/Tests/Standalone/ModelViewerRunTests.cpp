// The chest model as the app's user first sees it: the player run on the app's bundle, the first
// captured frame of the main scene shows the heart, the lungs and the ribs where this test projects
// their surfaces from the parts file (SampleData/App/Models/anatomy.parts.txt) through the main
// scene's camera: the red heart with its apex down and left of the centre, in front of the pink
// lungs, the ribs at the sides.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

#include <gtest/gtest.h>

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
constexpr int kViewerClear[3] = {26, 77, 64}; // 0.1, 0.3, 0.25

// What a pixel shows, by hue: the parts' materials (the file's colours, lit and seen through the
// skin's tint) keep these orders of their channels.
enum class ViewerShows
{
    Heart,   // red far above green and blue
    Lung,    // pink: red high, green and blue about equal and well above the heart's
    Bone,    // pale: all channels high, red, green and blue close
    Clear,   // the scene's clear colour
    Other,
};

ViewerShows ViewerClassify(const uint8_t* p)
{
    const int r = p[0], g = p[1], b = p[2];
    if (std::abs(r - kViewerClear[0]) <= 1 && std::abs(g - kViewerClear[1]) <= 1 && std::abs(b - kViewerClear[2]) <= 1)
        return ViewerShows::Clear;
    if (r > 70 && r > 2 * g && r > 2 * b)
        return ViewerShows::Heart;
    if (r > 120 && g > r * 0.45 && g < r * 0.85 && std::abs(g - b) < 0.2 * r)
        return ViewerShows::Lung;
    if (g > 110 && g >= r * 0.85 && b >= r * 0.7 && r >= g * 0.95)
        return ViewerShows::Bone;
    return ViewerShows::Other;
}

const char* ViewerName(ViewerShows s)
{
    switch (s)
    {
        case ViewerShows::Heart: return "heart";
        case ViewerShows::Lung: return "lung";
        case ViewerShows::Bone: return "bone";
        case ViewerShows::Clear: return "clear";
        default: return "other";
    }
}

// How many pixels of the box of `radius` around (x, y) show `what`.
int ViewerCount(const CapturedFrame& frame, std::pair<double, double> at, int radius, ViewerShows what)
{
    int count = 0;
    for (int y = int(at.second) - radius; y <= int(at.second) + radius; ++y)
        for (int x = int(at.first) - radius; x <= int(at.first) + radius; ++x)
            if (x >= 0 && y >= 0 && x < frame.width && y < frame.height)
                count += ViewerClassify(frame.Pixel(x, y)) == what;
    return count;
}

std::string ViewerDescribe(const CapturedFrame& frame, std::pair<double, double> at)
{
    const uint8_t* p = frame.Pixel(int(at.first), int(at.second));
    return "(" + std::to_string(int(at.first)) + "," + std::to_string(int(at.second)) + ") = " + std::to_string(p[0]) + "," +
           std::to_string(p[1]) + "," + std::to_string(p[2]) + " " + ViewerName(ViewerClassify(p));
}

// The player's run on the app bundle without input, every frame captured: the cases that look at
// the model's first frames read it.
constexpr int kModelRunFrames = 150;
class ModelViewerRun : public AppBundleRun
{
protected:
    const SharedRunResult& ModelRun()
    {
        return SharedRun("model", m_Bundle, "--frames " + std::to_string(kModelRunFrames) + " --verbose --capture-every 1 --screen 160x120@2", true);
    }
};

TEST_F(ModelViewerRun, TheFirstFrameOfTheMainSceneShowsTheHeartLungsAndRibsWhereTheirSurfacesProject)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    ASSERT_EQ(1u, parts.count("Heart~PT_Heart.Ventricles"));

    // The model is loaded within the first frames and shows once the splash is over, from frame 78
    // (headless frames wait for the loads, so on every machine). The run, every frame captured, is
    // the one the model script's case reads too.
    const SharedRunResult& run = ModelRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::string captures = run.captures.string();
    const int frames = kModelRunFrames;
    // The first frame of the model: the main scene's clear colour in the corners of the content
    // area (between the 44-unit navigation bar and the 49-unit tab bar, one pixel per unit here) and
    // some heart red (the model comes whole, with its scene: that frame must show all of it).
    CapturedFrame frame;
    int index = 0;
    for (; index <= frames; ++index)
    {
        frame = ReadCapturedFrame(captures, index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        ASSERT_EQ(kViewerWidth, frame.width);
        const int right = kViewerWidth - 1, top = 44, bottom = kViewerHeight - 49 - 1;
        if (ViewerClassify(frame.Pixel(0, top)) != ViewerShows::Clear || ViewerClassify(frame.Pixel(right, top)) != ViewerShows::Clear ||
            ViewerClassify(frame.Pixel(right, bottom)) != ViewerShows::Clear)
            continue;
        int red = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                red += ViewerClassify(frame.Pixel(x, y)) == ViewerShows::Heart;
        if (red > 0)
            break;
    }
    ASSERT_LE(index, frames) << "no frame shows the main scene's model";

    // The heart: the ventricles' middle and the way to the apex are red; the lowest red pixel of
    // the frame is the apex (the surface's bottom, 0, -b, 0, turned with the part), left of the
    // frame's centre and below the ventricles' middle.
    const std::vector<double> radii = ViewerNumbers(parts.at("Heart~PT_Heart.Ventricles").settings.at("radii"));
    const auto middle = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, 0, 0}));
    const auto apex = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, -radii[1], 0}));
    for (double f : {0.0, 0.3, 0.6, 0.85})
    {
        const ViewerVec inside{0, -radii[1] * f, 0};
        const auto at = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", inside));
        EXPECT_GE(ViewerCount(frame, at, 1, ViewerShows::Heart), 8) << "frame " << index << ", " << f << " of the way to the apex: " << ViewerDescribe(frame, at);
    }
    int lowestRow = -1, lowestColumn = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (ViewerClassify(frame.Pixel(x, y)) == ViewerShows::Heart)
            {
                lowestRow = y;
                lowestColumn = x;
            }
    EXPECT_NEAR(apex.second, lowestRow + 0.5, 2.5) << "the apex's row";
    EXPECT_NEAR(apex.first, lowestColumn + 0.5, 3.5) << "the apex's column";
    EXPECT_LT(lowestColumn, kViewerWidth / 2 - 5) << "the apex is left of the centre";
    EXPECT_GT(apex.second, middle.second + 5) << "and down";
    // The ventricles' silhouette: just outside the surface on the side away from the apex there is
    // no heart red.
    const auto above = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {radii[0] * 1.35, 0, 0}));
    EXPECT_EQ(0, ViewerCount(frame, above, 0, ViewerShows::Heart)) << ViewerDescribe(frame, above);

    // The lungs: each lobe's middle shows pink (the ribs cross in thin lines), the heart in front of
    // the lobe beside it.
    for (const char* lobe : {"Lungs~PT_Lung.LeftUpper", "Lungs~PT_Lung.LeftLower", "Lungs~PT_Lung.RightUpper", "Lungs~PT_Lung.RightMiddle",
                             "Lungs~PT_Lung.RightLower"})
    {
        const std::vector<double> lobeRadii = ViewerNumbers(parts.at(lobe).settings.at("radii"));
        // Halfway out towards the model's side, clear of the heart.
        const double side = parts.at(lobe).settings.at("pos")[0] == '-' ? -0.5 : 0.5;
        const auto at = ViewerProject(ViewerWorld(parts, lobe, {side * lobeRadii[0], 0, -lobeRadii[2] * 0.8}));
        EXPECT_GE(ViewerCount(frame, at, 2, ViewerShows::Lung), 13) << lobe << ": " << ViewerDescribe(frame, at);
    }
    // In front: 0.6 of the way to the apex the heart lies within the outline of the lower lobe on
    // its side (measured across the lobe's middle) and shows red there (above).
    {
        const ViewerVec heart = ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, -radii[1] * 0.6, 0});
        const ViewerVec lobe = ViewerWorld(parts, "Lungs~PT_Lung.LeftLower", {0, 0, 0});
        const std::vector<double> lobeRadii = ViewerNumbers(parts.at("Lungs~PT_Lung.LeftLower").settings.at("radii"));
        const double dx = (heart.x - lobe.x) / lobeRadii[0], dy = (heart.y - lobe.y) / lobeRadii[1];
        EXPECT_LT(dx * dx + dy * dy, 0.8) << "the probe lies over the lung";
        EXPECT_LT(heart.z, lobe.z - lobeRadii[2]) << "in front of it";
    }

    // The ribs: each rib's outermost point (angle 180 on the -x side, 0 on the +x side, the arc
    // fallen by its share of the drop) shows bone.
    int ribs = 0;
    for (const auto& entry : parts)
    {
        if (entry.first.find("~PT_Rib.") == std::string::npos)
            continue;
        const std::map<std::string, std::string>& s = entry.second.settings;
        const std::vector<double> ribRadii = ViewerNumbers(s.at("radii"));
        const double from = std::atof(s.at("from").c_str()), to = std::atof(s.at("to").c_str()), drop = std::atof(s.at("drop").c_str());
        const double outermost = to > from ? 180 : 0;
        const double f = (outermost - from) / (to - from);
        const ViewerVec local{ribRadii[0] * std::cos(outermost * 3.14159265358979323846 / 180), -drop * f, 0};
        const auto at = ViewerProject(ViewerWorld(parts, entry.first, local));
        EXPECT_GE(ViewerCount(frame, at, 1, ViewerShows::Bone), 2) << entry.first << ": " << ViewerDescribe(frame, at);
        ++ribs;
    }
    EXPECT_EQ(12, ribs);
}
}

namespace
{

// The start-up's content packages: the platform's manifest bundle of the streaming-assets folder
// is loaded in every run; a manifest cut short is reported and the run goes on.
TEST_F(ModelViewerRun, TheStartUpLoadsTheContentManifestInEveryRunAndACutManifestIsReported)
{
    const std::string manifestLine = "[AssetBundleManager] Loading Asset Bundle Manifest: iOS";
    const std::string loaded = "BundleStartup: the content manifest is loaded.";
    const std::string unused = "BundleStartup: no content manifest; the content packages are not used.";
    const std::string first = Run(m_Bundle, "--frames 150 --verbose", "first");
    EXPECT_EQ(1, CountLogLines(first, manifestLine)) << first;
    EXPECT_EQ(1, CountLogLines(first, loaded)) << first;
    EXPECT_EQ(0, CountLogLines(first, unused));
    // A second run with the stored preferences of the first loads it again.
    const std::string second = Run(m_Bundle, "--frames 150 --verbose", "second");
    EXPECT_EQ(1, CountLogLines(second, manifestLine)) << second;
    EXPECT_EQ(1, CountLogLines(second, loaded));

    // The manifest bundle cut to half its bytes.
    const fs::path cut = m_Root / "cut";
    fs::copy(m_Bundle, cut, fs::copy_options::recursive);
    const fs::path manifest = cut / "Data/Raw/iOS";
    const std::string bytes = ReadTextFile(manifest);
    ASSERT_GT(bytes.size(), 64u);
    std::ofstream(manifest, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    const std::string third = Run(cut, "--frames 150 --verbose", "cut");
    EXPECT_EQ(1, CountLogLines(third, manifestLine)) << third;
    EXPECT_EQ(1, CountLogLines(third, "iOS is not a valid asset bundle.")) << third;
    EXPECT_EQ(1, CountLogLines(third, unused));
    EXPECT_EQ(1, CountLogLines(third, "Player ran 150 frames on '" + cut.string() + "'"));
}
}

namespace
{
// One finger's path for a session file: a press, moves every `step` frames, a lift `step` frames
// after the last (points, y down).
struct ViewerStroke
{
    int id;
    int frame;
    int step;
    std::vector<std::pair<double, double> > points;
};

std::string ViewerSession(const std::vector<ViewerStroke>& strokes)
{
    struct Line
    {
        int frame;
        int order;
        std::string text;
    };
    std::vector<Line> lines;
    int order = 0;
    for (const ViewerStroke& s : strokes)
        for (size_t i = 0; i <= s.points.size(); ++i)
        {
            const auto& p = s.points[std::min(i, s.points.size() - 1)];
            const char* kind = i == 0 ? "began" : i == s.points.size() ? "ended" : "moved";
            std::ostringstream text;
            text << kind << " id=" << s.id << " x=" << p.first << " y=" << p.second;
            lines.push_back({s.frame + int(i) * s.step, order++, text.str()});
        }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.frame < b.frame; });
    std::ostringstream out;
    for (const Line& line : lines)
        out << "frame " << line.frame << " " << line.text << "\n";
    return out.str();
}

std::vector<std::pair<double, double> > ViewerPath(std::pair<double, double> from, std::pair<double, double> to, int steps)
{
    std::vector<std::pair<double, double> > path;
    for (int i = 0; i <= steps; ++i)
        path.push_back({from.first + (to.first - from.first) * i / steps, from.second + (to.second - from.second) * i / steps});
    return path;
}

// The columns of the frame's middle row (and the rows of its middle column) that are not the clear
// colour: the model's width and height on screen.
int ViewerModelSpan(const CapturedFrame& frame)
{
    int span = 0;
    for (int x = 0; x < frame.width; ++x)
        span += ViewerClassify(frame.Pixel(x, frame.height / 2)) != ViewerShows::Clear;
    return span;
}

// The mean column of the pixels showing `what` (-1 when none do).
double ViewerMeanColumn(const CapturedFrame& frame, ViewerShows what, int* count = nullptr)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (ViewerClassify(frame.Pixel(x, y)) == what)
            {
                sum += x;
                ++n;
            }
    if (count != nullptr)
        *count = n;
    return n > 0 ? sum / n : -1;
}

// Text pixels of a label: near white (the name) or pale yellow (the description) in its rect.
int ViewerGlyphPixels(const CapturedFrame& frame, int left, int top, int width, int height, bool yellow)
{
    int count = 0;
    for (int y = top; y < top + height && y < frame.height; ++y)
        for (int x = left; x < left + width && x < frame.width; ++x)
        {
            const uint8_t* p = frame.Pixel(x, y);
            const bool bright = p[0] > 200 && p[1] > 200;
            count += bright && (yellow ? (p[2] < p[1] - 15) : (p[2] > 200));
        }
    return count;
}

// The user's session in the main scene, in German: a tap on the heart shows its localised name and
// description in their labels and logs the picked key; a pinch makes the model larger; a one-finger
// drag turns it; a double tap on a lung (where the frame shows it) flies there and centres it.
TEST_F(ModelViewerRun, TapPinchDragAndADoubleTapOnALungInTheMainScene)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    // Screen points are half the pixels (scale 2).
    const auto heart = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", {0, 0, 0}));
    const std::pair<double, double> heartPoint{std::round(heart.first / 2), std::round(heart.second / 2)};
    // The main model is loaded within the first frames and shows from frame 78, once the splash is
    // over (headless frames wait for its loads, so on every machine): the session starts after it.
    const int d = 0;
    const std::vector<ViewerStroke> common = {
        {1, d + 130, 2, {heartPoint}},                                                // tap the heart
        {1, d + 150, 4, {{60, 60}}},                                                  // a two-finger tap on it
        {2, d + 150, 4, {{100, 60}}},
        {1, d + 200, 4, ViewerPath({60, 60}, {42, 60}, 3)},                           // pinch open, three steps
        {2, d + 200, 4, ViewerPath({100, 60}, {118, 60}, 3)},
        {1, d + 260, 3, ViewerPath({40, 70}, {120, 70}, 10)},                         // drag to the right, above the tab bar
    };
    auto run = [&](const std::vector<ViewerStroke>& strokes, const std::string& name, int frames) {
        const fs::path session = m_Root / (name + ".session.txt");
        std::ofstream(session) << ViewerSession(strokes);
        const fs::path captures = m_Root / (name + "-captures");
        const std::string text = Run(m_Bundle,
                                     "--frames " + std::to_string(frames) + " --verbose --languages de,en --capture " + ShellQuoted(captures) +
                                         " --capture-every 10 --screen 160x120@2 --input " + ShellQuoted(session),
                                     name);
        return std::make_pair(text, captures);
    };
    const auto first = run(common, "turned", d + 330);
    auto frameOf = [](const fs::path& captures, int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    };

    // The tap: the key and the German name in the log, the name and description in their labels.
    EXPECT_EQ(1, CountLogLines(first.first, "PartCaption: picked PT_Heart.Ventricles: Herzkammern")) << first.first;
    // The two-finger tap cycles the selected part's visibility without an exception.
    EXPECT_EQ(1, CountLogLines(first.first, "Gesture: two-finger tap"));
    EXPECT_EQ(std::string::npos, first.first.find("Exception")) << first.first;
    const CapturedFrame beforeTap = frameOf(first.second, d + 120), afterTap = frameOf(first.second, d + 170);
    ASSERT_TRUE(beforeTap.read && afterTap.read);
    // The labels' boxes (level2.txt, one unit a pixel on this screen): the content area's top lies
    // 49 below the screen's (its centre 2.5 below the canvas's, 93 shorter); the name 6 below that,
    // the description 48 below, both from x 8 to 56 short of the right edge, 40 and 64 tall.
    const int contentTop = int(std::lround(kViewerHeight - (kViewerHeight / 2.0 - 2.5 + (kViewerHeight - 93) / 2.0)));
    const int labelWidth = kViewerWidth - 64;
    // On this small screen the labels lie over the model, whose pale ribs pass the glyph test too:
    // the tap adds glyph pixels to each box.
    EXPECT_GT(ViewerGlyphPixels(afterTap, 8, contentTop + 6, labelWidth, 40, false),
              ViewerGlyphPixels(beforeTap, 8, contentTop + 6, labelWidth, 40, false) + 40)
        << "the name's glyphs in its label";
    EXPECT_GT(ViewerGlyphPixels(afterTap, 8, contentTop + 48, labelWidth, 64, true),
              ViewerGlyphPixels(beforeTap, 8, contentTop + 48, labelWidth, 64, true) + 40)
        << "the description's glyphs in its label";

    // The pinch: the model spans more of the middle row.
    const CapturedFrame beforePinch = frameOf(first.second, d + 190), afterPinch = frameOf(first.second, d + 250);
    ASSERT_TRUE(beforePinch.read && afterPinch.read);
    EXPECT_GT(ViewerModelSpan(afterPinch), ViewerModelSpan(beforePinch) + 10) << "larger after the pinch";

    // The drag: the heart's red moves sideways on the screen.
    const CapturedFrame afterDrag = frameOf(first.second, d + 320);
    ASSERT_TRUE(afterDrag.read);
    int redBefore = 0, redAfter = 0;
    const double heartBefore = ViewerMeanColumn(afterPinch, ViewerShows::Heart, &redBefore);
    const double heartAfter = ViewerMeanColumn(afterDrag, ViewerShows::Heart, &redAfter);
    ASSERT_GT(redBefore, 20);
    ASSERT_GT(redAfter, 20) << "the heart stays in view";
    EXPECT_GT(std::fabs(heartAfter - heartBefore), 8.0) << "the model turned: " << heartBefore << " -> " << heartAfter;

    // A lung where the turned frame shows one: the middle of the pink pixels on the side away from
    // the heart.
    double sumX = 0, sumY = 0;
    int pink = 0;
    const bool lungLeftOfHeart = ViewerMeanColumn(afterDrag, ViewerShows::Lung) < heartAfter;
    for (int y = 0; y < afterDrag.height; ++y)
        for (int x = 0; x < afterDrag.width; ++x)
            if (ViewerClassify(afterDrag.Pixel(x, y)) == ViewerShows::Lung && ((x < heartAfter) == lungLeftOfHeart) &&
                ViewerCount(afterDrag, {x, y}, 2, ViewerShows::Lung) == 25)
            {
                sumX += x;
                sumY += y;
                ++pink;
            }
    ASSERT_GT(pink, 50) << "a lung in view after the drag";
    // The lung's middle, or where a rib crosses it there, the wholly pink pixel nearest to it.
    std::pair<double, double> lungPixel{sumX / pink, sumY / pink};
    double nearest = 1e9;
    const std::pair<double, double> middle = lungPixel;
    for (int y = 0; y < afterDrag.height; ++y)
        for (int x = 0; x < afterDrag.width; ++x)
            if (ViewerClassify(afterDrag.Pixel(x, y)) == ViewerShows::Lung && ((x < heartAfter) == lungLeftOfHeart) &&
                ViewerCount(afterDrag, {x, y}, 2, ViewerShows::Lung) == 25 && std::hypot(x - middle.first, y - middle.second) < nearest)
            {
                nearest = std::hypot(x - middle.first, y - middle.second);
                lungPixel = {x + 0.5, y + 0.5};
            }
    ASSERT_EQ(ViewerShows::Lung, ViewerClassify(afterDrag.Pixel(int(lungPixel.first), int(lungPixel.second))));
    const std::pair<double, double> lungPoint{std::round(lungPixel.first / 2), std::round(lungPixel.second / 2)};
    std::vector<ViewerStroke> withLung = common;
    withLung.push_back({1, d + 340, 2, {lungPoint}});
    withLung.push_back({1, d + 346, 2, {lungPoint}});
    const auto second = run(withLung, "lung", d + 460);
    // The same session up to the double tap.
    EXPECT_EQ(1, CountLogLines(second.first, "PartCaption: picked PT_Heart.Ventricles: Herzkammern")) << second.first;
    const size_t flight = second.first.find("CameraController: flight to \"Lungs~PT_Lung.");
    ASSERT_NE(std::string::npos, flight) << second.first;
    EXPECT_NE(std::string::npos, second.first.find("PartCaption: picked PT_Lung.")) << "the lung's name shows";
    const CapturedFrame centred = frameOf(second.second, d + 460);
    ASSERT_TRUE(centred.read);
    // The lung in the middle: the flight frames the lobe from the distance its size asks for (the
    // orbit's far limit times its size over 6), farther than the pinched view, so the lobe is small
    // and the ribs cross it: the frame's centre pixel shows it.
    const std::pair<double, double> centre{centred.width / 2, centred.height / 2};
    EXPECT_EQ(ViewerShows::Lung, ViewerClassify(centred.Pixel(int(centre.first), int(centre.second)))) << "the lung in the middle: " << ViewerDescribe(centred, centre);
}
}

namespace
{
// The vein blue of the venae cavae and the pulmonary vessels, seen through the skin's tint.
bool ViewerIsVein(const uint8_t* p) { return p[2] > 90 && p[2] > 1.4 * p[0] && p[2] > 1.3 * p[1]; }

int ViewerVeinCount(const CapturedFrame& frame, std::pair<double, double> at, int radius)
{
    int count = 0;
    for (int y = int(at.second) - radius; y <= int(at.second) + radius; ++y)
        for (int x = int(at.first) - radius; x <= int(at.first) + radius; ++x)
            if (x >= 0 && y >= 0 && x < frame.width && y < frame.height)
                count += ViewerIsVein(frame.Pixel(x, y));
    return count;
}

// The script the main scene gives its sequence player, read from the scene's source line.
std::string ViewerSceneScript(const fs::path& scene)
{
    std::istringstream in(ReadTextFile(scene));
    std::string line;
    const std::string marker = "\"script\": \"";
    while (std::getline(in, line))
        if (line.rfind("+ MainCamera App.SequencePlayer", 0) == 0 && line.find(marker) != std::string::npos)
        {
            const size_t from = line.find(marker) + marker.size();
            return line.substr(from, line.find('"', from) - from);
        }
    return {};
}

// The middle control point of a tube part (its spline passes through its points).
ViewerVec ViewerTubeMiddle(const std::map<std::string, ViewerPart>& parts, const std::string& name)
{
    std::vector<ViewerVec> points;
    std::istringstream in(parts.at(name).settings.at("points"));
    std::string point;
    while (std::getline(in, point, ';'))
    {
        const std::vector<double> xyz = ViewerNumbers(point);
        points.push_back({xyz[0], xyz[1], xyz[2]});
    }
    return ViewerWorld(parts, name, points[points.size() / 2]);
}

// The main scene's model script plays its first step as the model arrives: the run logs the step
// once, and from the first frame that shows the model the part the script hides is gone where its
// tube projects, while the other vena cava (same material, not named) shows there.
TEST_F(ModelViewerRun, TheMainScenesScriptHidesItsPartFromTheFirstFrameOfTheModel)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    const std::string script = ViewerSceneScript(fs::path(sourceDir) / "SampleData/App/level2.txt");
    ASSERT_FALSE(script.empty()) << "the main scene's sequence player has a script";
    // The hidden parts: each record "{0|0|hide|.KEY}" names a part key after its first '.'; the
    // parts file's node of that key is the name after its '~'.
    std::vector<std::string> hidden;
    int actions = 0;
    for (size_t at = script.find('{'); at != std::string::npos; at = script.find('{', at + 1))
    {
        const std::string record = script.substr(at + 1, script.find('}', at) - at - 1);
        std::vector<std::string> fields;
        std::istringstream in(record);
        for (std::string field; std::getline(in, field, '|');)
            fields.push_back(field);
        ASSERT_EQ("0", fields[0]) << "every record belongs to the first step: " << record;
        if (fields.size() > 3 && (fields[2] == "hide" || fields[2] == "fade" || fields[2] == "show" || fields[2] == "select"))
            ++actions;
        if (fields.size() > 3 && fields[2] == "hide")
        {
            const std::string key = fields[3].substr(fields[3].find('.') + 1);
            std::string node;
            for (const auto& entry : parts)
                if (entry.first.substr(entry.first.find('~') + 1) == key)
                    node = entry.first;
            ASSERT_FALSE(node.empty()) << "no part of key " << key;
            hidden.push_back(node);
        }
    }
    ASSERT_EQ(std::vector<std::string>{"Heart~PT_Heart.InferiorVenaCava"}, hidden) << script;

    // The model shows from frame 78 (headless frames wait for its loads, so on every machine).
    // Every frame is captured, so the first one that shows the model is among them.
    const SharedRunResult& run = ModelRun();
    ASSERT_EQ(0, run.status) << LogTail(run.text);
    const std::string& text = run.text;
    EXPECT_EQ(1, CountLogLines(text, "SequencePlayer: played step 0 at 0 s: " + std::to_string(actions) + " actions")) << text;
    EXPECT_EQ(0, CountLogLines(text, "SequencePlayer: the model script has no records; nothing to play"));
    EXPECT_EQ(std::string::npos, text.find("SequencePlayer: the model registry holds no part")) << text;

    const auto gone = ViewerProject(ViewerTubeMiddle(parts, hidden[0]));
    const auto shown = ViewerProject(ViewerTubeMiddle(parts, "Heart~PT_Heart.SuperiorVenaCava"));
    int index = 0, modelFrames = 0;
    for (; index <= kModelRunFrames; ++index)
    {
        const CapturedFrame frame = ReadCapturedFrame(run.captures.string(), index);
        ASSERT_TRUE(frame.read) << index << ": " << frame.error;
        int red = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                red += ViewerClassify(frame.Pixel(x, y)) == ViewerShows::Heart;
        if (red == 0)
            continue;    // the model has not arrived yet
        ++modelFrames;
        EXPECT_EQ(0, ViewerVeinCount(frame, gone, 1)) << "frame " << index << ": the hidden vena cava at " << ViewerDescribe(frame, gone);
        EXPECT_GE(ViewerVeinCount(frame, shown, 1), 8) << "frame " << index << ": the shown vena cava at " << ViewerDescribe(frame, shown);
    }
    EXPECT_GE(modelFrames, 5) << "the model shows in the run's later frames";
}
}
