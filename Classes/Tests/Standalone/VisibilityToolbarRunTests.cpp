// The visibility toolbar as the user meets it: the player run on the app's bundle, a tap on the
// heart selects it, the toolbar's "others" toggle fades the other parts, its isolating toggle
// leaves the heart alone and switched off restores the view it stored; then two two-finger taps
// turn the heart see-through and hide it, a third makes it solid, the drawing toggle lets a finger
// draw a stroke and the callout toggle pins a labelled card to the heart. The
// log names each state; the captured frames are compared with colours this test computes from the
// parts file's materials, the scene's light and camera and the fade alpha: the lung (where this
// test projects it through the main scene's camera) blended at that alpha with the backdrop under
// the lit skin while faded, the clear colour while the heart is alone, faded again once restored,
// the heart see-through and then gone, the stroke's pixels in the line graphic's colour, and the
// callout's card and line ending at the heart's projected middle.

#include "Classes/Tests/AppBundleRunSupport.h"
#include "Classes/Tests/MainSceneRunSupport.h"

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
// The run's phone screen: 375 x 667 points at scale 2, the main canvas at 2 (one unit a point).
constexpr int kToolbarScale = 2, kToolbarCanvasWidth = 375, kToolbarCanvasHeight = 667, kToolbarWidth = 750, kToolbarHeight = 1334;

// The pixel (column, row from the top) a part's centre projects to.
std::pair<int, int> ToolbarPixelOf(const std::map<std::string, ViewerPart>& parts, const std::string& name)
{
    const std::pair<double, double> at = ViewerProject(ViewerWorld(parts, name, ViewerVec{0, 0, 0}));
    return {int(std::lround(at.first)), int(std::lround(at.second))};
}

// A tap (press, lift two frames later) at a pixel given from the top, as screen points.
std::string ToolbarTap(int frame, std::pair<int, int> pixel)
{
    std::ostringstream out;
    const double x = double(pixel.first) / kToolbarScale, y = double(pixel.second) / kToolbarScale;
    out << "frame " << frame << " began id=1 x=" << x << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=1 x=" << x << " y=" << y << "\n";
    return out.str();
}

// The middle of the n-th toggle of the tool column from the bottom (fade the selection, hide it,
// fade the others, isolate the selection, draw, callouts), as a pixel from the top.
std::pair<int, int> ToolbarButton(int n)
{
    return ViewerRectCentrePixel(ViewerToolRect(n, kToolbarCanvasWidth, kToolbarCanvasHeight), kToolbarScale, kToolbarHeight);
}

// A two-finger tap: two fingers pressed 20 px either side of a pixel, held still, lifted together
// two frames later.
std::string ToolbarTwoFingerTap(int frame, std::pair<int, int> pixel)
{
    std::ostringstream out;
    const double x1 = double(pixel.first - 20) / kToolbarScale, x2 = double(pixel.first + 20) / kToolbarScale, y = double(pixel.second) / kToolbarScale;
    out << "frame " << frame << " began id=1 x=" << x1 << " y=" << y << "\n"
        << "frame " << frame << " began id=2 x=" << x2 << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=1 x=" << x1 << " y=" << y << "\n"
        << "frame " << frame + 2 << " ended id=2 x=" << x2 << " y=" << y << "\n";
    return out.str();
}

// A one-finger stroke along a row (pixels from the top), from one column to another, 5 px a frame.
std::string ToolbarStroke(int frame, int row, int fromColumn, int toColumn)
{
    std::ostringstream out;
    const double y = double(row) / kToolbarScale;
    out << "frame " << frame << " began id=1 x=" << double(fromColumn) / kToolbarScale << " y=" << y << "\n";
    int column = fromColumn;
    while (column < toColumn)
    {
        column = std::min(toColumn, column + 5);
        out << "frame " << ++frame << " moved id=1 x=" << double(column) / kToolbarScale << " y=" << y << "\n";
    }
    out << "frame " << frame + 1 << " ended id=1 x=" << double(toColumn) / kToolbarScale << " y=" << y << "\n";
    return out.str();
}

size_t ToolbarLineAt(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n"); }

// The mean colour of the box of `radius` around a pixel.
std::vector<double> ToolbarMean(const CapturedFrame& frame, std::pair<int, int> at, int radius)
{
    std::vector<double> sum(3, 0);
    int n = 0;
    for (int y = at.second - radius; y <= at.second + radius; ++y)
        for (int x = at.first - radius; x <= at.first + radius; ++x)
        {
            if (x < 0 || y < 0 || x >= frame.width || y >= frame.height)
                continue;
            const uint8_t* p = frame.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    for (double& s : sum)
        s /= n > 0 ? n : 1;
    return sum;
}

// A material line's colour (`material <name> ... color=_Color:r,g,b,a`) of the parts file.
std::vector<double> ToolbarMaterialColour(const fs::path& file, const std::string& material)
{
    std::istringstream in(ReadTextFile(file));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string keyword, name, word;
        words >> keyword >> name;
        if (keyword != "material" || name != material)
            continue;
        while (words >> word)
            if (word.rfind("color=_Color:", 0) == 0)
                return ViewerNumbers(word.substr(13));
    }
    ADD_FAILURE() << "no colour for the material " << material;
    return {0, 0, 0, 0};
}

double ToolbarDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

using VisibilityToolbarRun = AppBundleRun;

TEST_F(VisibilityToolbarRun, TheToolbarFadesTheOtherPartsIsolatesTheSelectionAndRestoresTheView)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR";
    ViewerUseScreen(kToolbarWidth, kToolbarHeight);
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    ASSERT_EQ(1u, parts.count("Heart~PT_Heart.Ventricles"));
    ASSERT_EQ(1u, parts.count("Lungs~PT_Lung.RightUpper"));
    const auto heart = ToolbarPixelOf(parts, "Heart~PT_Heart.Ventricles");
    const auto lung = ToolbarPixelOf(parts, "Lungs~PT_Lung.RightUpper");

    // The model shows from frame 78, once the splash is over (headless frames wait for its loads,
    // so on every machine): the taps come after it, and the run checks that it was there before
    // the first one. The "others" toggle is the third from the bottom, the isolating one the fourth.
    // Then two two-finger taps on the heart: solid to see-through, see-through to hidden.
    // A third makes it solid again. Then the callout toggle; last, the drawing toggle below it and
    // a stroke over the backdrop below the model, left of the tool column
    // (without the side menu, whose open area the drawing counts as, the stroke also turns the
    // view, so it comes after the frames that look at the model).
    const int heartTap = 120, fadeTap = 160, isolateTap = 200, restoreTap = 240, seeThroughTap = 290, hideTap = 330, solidTap = 370,
              calloutTap = 410, drawTap = 450, strokeStart = 470, frames = 520;
    const int strokeRow = 1190, strokeFrom = 320, strokeTo = 400;
    const std::pair<int, int> drawButton = ToolbarButton(4), calloutButton = ToolbarButton(5);
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << ToolbarTap(heartTap, heart) << ToolbarTap(fadeTap, ToolbarButton(2)) << ToolbarTap(isolateTap, ToolbarButton(3))
                           << ToolbarTap(restoreTap, ToolbarButton(3)) << ToolbarTwoFingerTap(seeThroughTap, heart)
                           << ToolbarTwoFingerTap(hideTap, heart) << ToolbarTwoFingerTap(solidTap, heart) << ToolbarTap(calloutTap, calloutButton)
                           << ToolbarTap(drawTap, drawButton) << ToolbarStroke(strokeStart, strokeRow, strokeFrom, strokeTo);
    const fs::path captures = m_Root / "captures";
    const std::string text = Run(m_Bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) +
                                     " --capture-every 10 --screen 375x667@2 --input " + ShellQuoted(session),
                                 "toolbar");

    // Each state once, in the order of the taps; a tap on the toolbar is the toolbar's alone (it
    // neither picks nor clears a part: the restore script's own selection picks the heart again).
    const std::string picked = "PartCaption: picked PT_Heart.Ventricles: Ventricles";
    const std::string faded = "VisibilityToggleGroup: others faded", isolated = "VisibilityToggleGroup: selection isolated",
                      restored = "VisibilityToggleGroup: view restored";
    EXPECT_EQ(2, CountLogLines(text, picked)) << text;
    EXPECT_EQ(1, CountLogLines(text, faded)) << text;
    EXPECT_EQ(1, CountLogLines(text, isolated)) << text;
    EXPECT_EQ(1, CountLogLines(text, restored)) << text;
    EXPECT_EQ(0, CountLogLines(text, "VisibilityToggleGroup: others shown")) << text;
    EXPECT_LT(ToolbarLineAt(text, picked), ToolbarLineAt(text, faded));
    EXPECT_LT(ToolbarLineAt(text, faded), ToolbarLineAt(text, isolated));
    EXPECT_LT(ToolbarLineAt(text, isolated), ToolbarLineAt(text, restored));
    const std::string seeThrough = "TouchCameraInput: two-finger tap, selection see-through", hidden = "TouchCameraInput: two-finger tap, selection hidden";
    EXPECT_EQ(1, CountLogLines(text, seeThrough)) << text;
    EXPECT_EQ(1, CountLogLines(text, hidden)) << text;
    const std::string solidAgain = "TouchCameraInput: two-finger tap, selection solid";
    EXPECT_EQ(1, CountLogLines(text, solidAgain)) << text;
    EXPECT_LT(ToolbarLineAt(text, restored), ToolbarLineAt(text, seeThrough));
    EXPECT_LT(ToolbarLineAt(text, seeThrough), ToolbarLineAt(text, hidden));
    EXPECT_LT(ToolbarLineAt(text, hidden), ToolbarLineAt(text, solidAgain));
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("is not defined")) << text;

    auto frameOf = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    };
    const CapturedFrame before = frameOf(fadeTap - 10), fadedFrame = frameOf(isolateTap - 10), alone = frameOf(restoreTap - 10),
                        after = frameOf(seeThroughTap - 10), heartSeeThrough = frameOf(hideTap - 10), heartHidden = frameOf(solidTap - 10),
                        heartSolid = frameOf(calloutTap - 10), callout = frameOf(drawTap - 10), drawn = frameOf(frames - 10);
    ASSERT_TRUE(before.read && fadedFrame.read && alone.read && after.read && heartSeeThrough.read && heartHidden.read && heartSolid.read &&
                drawn.read && callout.read);
    const std::vector<double> clear = {26, 77, 64};    // 0.1, 0.3, 0.25
    const std::vector<double> lungBefore = ToolbarMean(before, lung, 2), lungFaded = ToolbarMean(fadedFrame, lung, 2),
                              lungAlone = ToolbarMean(alone, lung, 2), lungAfter = ToolbarMean(after, lung, 2);
    const std::vector<double> heartFaded = ToolbarMean(fadedFrame, heart, 2), heartAlone = ToolbarMean(alone, heart, 2);
    // The model was there before the first tap: the lung's pixels are not the clear colour.
    ASSERT_GT(ToolbarDistance(lungBefore, clear), 40) << "the lung at (" << lung.first << "," << lung.second << ")";
    // Faded: the lung's see-through copy is its colour, unlit, at the registry's fade alpha (0.5)
    // over what lies behind it: at this pixel only the backdrop (the isolated frame shows it
    // there), no rib on the ray in front or behind. The lit see-through skin (ambient plus the
    // light's N.L, its own alpha) lies over both, nearer the camera, so it is drawn last.
    const fs::path partsFile = fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt";
    const std::vector<double> skin = ToolbarMaterialColour(partsFile, "Skin"), pink = ToolbarMaterialColour(partsFile, "LungPink"),
                              heartRed = ToolbarMaterialColour(partsFile, "HeartRed");
    const std::vector<double> skinRadii = ViewerSetting(parts, "Skin~PT_Skin.Chest", "radii");
    constexpr double fadeAlpha = 0.5;
    // The pixel's expected colour (0..255): see-through surfaces blended over `behind` from the
    // farthest to the nearest, as the renderer sorts them (by their centres' distance from the
    // camera): the part's flat colour at `alpha` (the see-through copy is unlit) and the skin, lit
    // where the pixel's ray meets it (each fragment's colour clamped to 1), at its own alpha. No
    // rib may lie on the ray.
    auto composite = [&](std::pair<int, int> pixel, const std::string& part, const std::vector<double>& colour, double alpha,
                         const std::vector<double>& behind) {
        const ViewerVec ray = ViewerPixelRay(pixel.first, pixel.second);
        EXPECT_GT(ViewerNearestArc(parts, ray), 0.035 + 0.04) << "a rib lies on the ray of (" << pixel.first << "," << pixel.second << ")";
        ViewerVec skinPoint{}, skinNormal{};
        const ViewerVec skinAt = ViewerWorld(parts, "Skin~PT_Skin.Chest", {0, 0, 0});
        EXPECT_TRUE(ViewerEllipsoidHit(ray, skinAt, {skinRadii[0], skinRadii[1], skinRadii[2]}, skinPoint, skinNormal));
        const ViewerVec lit = ViewerLit({skin[0], skin[1], skin[2]}, skinNormal);
        struct Layer
        {
            double distance, alpha;
            std::vector<double> rgb;
        };
        auto distance = [](ViewerVec p) { return std::hypot(p.x - kViewerCamera.x, p.y - kViewerCamera.y, p.z - kViewerCamera.z); };
        std::vector<Layer> layers = {{distance(skinAt), skin[3], {std::min(1.0, lit.x), std::min(1.0, lit.y), std::min(1.0, lit.z)}},
                                     {distance(ViewerWorld(parts, part, {0, 0, 0})), alpha, colour}};
        std::sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.distance > b.distance; });
        std::vector<double> out = behind;
        for (const Layer& layer : layers)
            for (int c = 0; c < 3; ++c)
                out[c] = layer.alpha * layer.rgb[c] * 255 + (1 - layer.alpha) * out[c];
        return out;
    };
    const std::vector<double> lungExpected = composite(lung, "Lungs~PT_Lung.RightUpper", pink, fadeAlpha, lungAlone);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(lungExpected[c], lungFaded[c], 3) << "channel " << c << " of the faded lung";
    EXPECT_GT(ToolbarDistance(lungBefore, lungFaded), 20) << "the lung is faded";
    // The selected heart stays solid while the others fade: red well above green and blue (seen
    // through the faded skin, it is lighter than alone).
    EXPECT_GT(heartFaded[0], heartFaded[1] + 60) << "the heart at (" << heart.first << "," << heart.second << ")";
    EXPECT_GT(heartFaded[0], heartFaded[2] + 60);
    // Isolated: nothing but the heart is drawn, so the lung's place shows the clear colour, and the
    // heart its own red, with nothing in front (more than twice its green and blue).
    EXPECT_LE(ToolbarDistance(lungAlone, clear), 1) << "the lung is hidden";
    EXPECT_GT(heartAlone[0], 70);
    EXPECT_GT(heartAlone[0], 2 * heartAlone[1]) << "the heart alone";
    EXPECT_GT(heartAlone[0], 2 * heartAlone[2]);
    // Restored: the view as it was when isolated, the other parts faded again.
    EXPECT_LT(ToolbarDistance(lungFaded, lungAfter), 6) << "the lung is faded again";
    // The first two-finger tap fades the heart: its colour, unlit, at the fade alpha, with the skin
    // over the backdrop (only the backdrop lies behind its centre; its centre is nearer than the
    // skin's, so it is drawn over the skin); the second hides it, leaving the skin over the backdrop.
    const std::vector<double> heartSeen = ToolbarMean(heartSeeThrough, heart, 2), heartGone = ToolbarMean(heartHidden, heart, 2);
    const std::vector<double> heartFadedExpected = composite(heart, "Heart~PT_Heart.Ventricles", heartRed, fadeAlpha, clear),
                              heartHiddenExpected = composite(heart, "Heart~PT_Heart.Ventricles", heartRed, 0, clear);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(heartFadedExpected[c], heartSeen[c], 3) << "channel " << c << " of the see-through heart";
        EXPECT_NEAR(heartHiddenExpected[c], heartGone[c], 3) << "channel " << c << " where the hidden heart was";
    }
    // The stroke: 6 units (12 px) wide along its row in the line graphic's cyan, its ends included;
    // 10 px off the row, and before the stroke, the backdrop.
    const std::vector<double> cyan = {0, 255, 255};
    for (int column = strokeFrom + 2; column <= strokeTo - 2; column += 4)
    {
        for (int row = strokeRow - 2; row <= strokeRow + 1; ++row)
            EXPECT_LE(ToolbarDistance(ToolbarMean(drawn, {column, row}, 0), cyan), 2) << "the stroke at (" << column << "," << row << ")";
        EXPECT_LE(ToolbarDistance(ToolbarMean(drawn, {column, strokeRow - 10}, 0), clear), 2) << "above the stroke at column " << column;
        EXPECT_LE(ToolbarDistance(ToolbarMean(drawn, {column, strokeRow + 10}, 0), clear), 2) << "below the stroke at column " << column;
        EXPECT_LE(ToolbarDistance(ToolbarMean(heartHidden, {column, strokeRow}, 0), clear), 2) << "no stroke before drawing, column " << column;
    }
    EXPECT_LE(ToolbarDistance(ToolbarMean(drawn, {strokeTo + 14, strokeRow}, 0), clear), 2) << "past the stroke's end";
    // The third two-finger tap made the heart solid again: the colour it had before (red well above
    // green and blue).
    EXPECT_LE(ToolbarDistance(ToolbarMean(heartSolid, heart, 2), heartFaded), 3) << "the heart solid again";

    // The callout: a white card 80 x 24 units centred 90 units left of the heart's middle (as
    // projected here on this screen), and a yellow line 1 unit thick from the card's middle to that
    // point, over the solid heart (2 pixels a unit).
    const std::pair<double, double> heartAt = ViewerProject(ViewerWorld(parts, "Heart~PT_Heart.Ventricles", ViewerVec{0, 0, 0}));
    const double lineY = kToolbarHeight - heartAt.second;    // from the bottom
    const int lineRow = kToolbarHeight - 1 - int(std::floor(lineY)), cardRight = int(std::floor(heartAt.first - (90 - 40) * kToolbarScale));
    const int cardLeft = cardRight - 80 * kToolbarScale;
    const std::vector<double> yellow = {255, 255, 0}, white = {255, 255, 255};
    auto yellowNear = [&](int column, int row) {
        for (int r = row - 1; r <= row + 1; ++r)
            if (ToolbarDistance(ToolbarMean(callout, {column, r}, 0), yellow) <= 3)
                return true;
        return false;
    };
    for (int column = cardRight + 2; column <= int(heartAt.first) - 2; column += 3)
    {
        EXPECT_TRUE(yellowNear(column, lineRow)) << "the line at column " << column << " row " << lineRow;
        EXPECT_GT(ToolbarDistance(ToolbarMean(callout, {column, lineRow - 4}, 0), yellow), 40) << "a thin line, column " << column;
        EXPECT_FALSE(ToolbarDistance(ToolbarMean(heartSolid, {column, lineRow}, 0), yellow) <= 3) << "no line before the toggle, column " << column;
    }
    EXPECT_FALSE(yellowNear(int(heartAt.first) + 3, lineRow)) << "the line ends at the heart";
    const std::vector<double> heartBeyond = ToolbarMean(callout, {int(heartAt.first) + 3, lineRow}, 0);
    EXPECT_GT(heartBeyond[0], heartBeyond[1] + 60) << "the heart where the line ends";
    for (const std::pair<int, int>& corner : {std::pair<int, int>{cardRight - 2, lineRow - 21}, {cardLeft + 2, lineRow - 21}, {cardRight - 2, lineRow + 21},
                                             {cardLeft + 2, lineRow + 21}})
        EXPECT_LE(ToolbarDistance(ToolbarMean(callout, corner, 0), white), 3) << "the card at (" << corner.first << "," << corner.second << ")";
    EXPECT_GT(ToolbarDistance(ToolbarMean(callout, {cardRight + 3, lineRow - 5}, 0), white), 40) << "right of the card";
    // Its label "Heart": glyph pixels (neither the card's white nor the line's yellow) inside the
    // card, none in the card's margins above and below the text.
    auto glyphs = [&](int fromRow, int toRow) {
        int count = 0;
        for (int y = fromRow; y <= toRow; ++y)
            for (int x = cardLeft + 2; x <= cardRight - 2; ++x)
            {
                const std::vector<double> m = ToolbarMean(callout, {x, y}, 0);
                count += ToolbarDistance(m, white) > 60 && ToolbarDistance(m, yellow) > 60;
            }
        return count;
    };
    EXPECT_GT(glyphs(lineRow - 10, lineRow + 10), 100) << "the label's glyphs";
    EXPECT_EQ(0, glyphs(lineRow - 21, lineRow - 21)) << "the card's top margin";
}
}
