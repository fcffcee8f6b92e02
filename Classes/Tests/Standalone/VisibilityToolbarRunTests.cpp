// The visibility toolbar as the user meets it: the player run on the app's bundle, a tap on the
// heart selects it, the toolbar's "others" toggle fades the other parts, its isolating toggle
// leaves the heart alone and switched off restores the view it stored. The log names each state
// the toolbar sets; the captured frames show the lung (where this test projects it from the parts
// file through the main scene's camera) blended with what lies behind it while faded, the clear
// colour while the heart is alone, faded again once restored, and the heart drawn throughout.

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
constexpr int kToolbarScale = 2;
// The toolbar (pixels from the lower left): a column of 24 px toggles at x 292, from y 4, 28 apart;
// from the bottom: fade the selection, hide it, fade the others, isolate the selection.
constexpr int kToolbarLeft = 292, kToolbarBottom = 4, kToolbarButton = 24, kToolbarStep = 28;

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

// The middle of the n-th toggle from the bottom, as a pixel from the top.
std::pair<int, int> ToolbarButton(int n)
{
    return {kToolbarLeft + kToolbarButton / 2, kViewerHeight - (kToolbarBottom + n * kToolbarStep + kToolbarButton / 2)};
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
    const std::map<std::string, ViewerPart> parts = ViewerReadParts(fs::path(sourceDir) / "SampleData/App/Models/anatomy.parts.txt");
    ASSERT_EQ(1u, parts.count("Heart~PT_Heart.Ventricles"));
    ASSERT_EQ(1u, parts.count("Lungs~PT_Lung.RightUpper"));
    const auto heart = ToolbarPixelOf(parts, "Heart~PT_Heart.Ventricles");
    const auto lung = ToolbarPixelOf(parts, "Lungs~PT_Lung.RightUpper");

    // The model arrives from a loading thread after a number of frames that grows with the
    // machine's load: the taps come well after the frame it shows in on an idle machine (about
    // 130), and the run checks that it was there before the first one. The "others" toggle is the
    // third from the bottom, the isolating one the fourth.
    const int heartTap = 260, fadeTap = 300, isolateTap = 340, restoreTap = 380, frames = 430;
    const fs::path session = m_Root / "session.txt";
    std::ofstream(session) << ToolbarTap(heartTap, heart) << ToolbarTap(fadeTap, ToolbarButton(2)) << ToolbarTap(isolateTap, ToolbarButton(3))
                           << ToolbarTap(restoreTap, ToolbarButton(3));
    const fs::path captures = m_Root / "captures";
    const std::string text = Run(m_Bundle,
                                 "--frames " + std::to_string(frames) + " --verbose --capture " + ShellQuoted(captures) +
                                     " --capture-every 10 --screen 160x120@2 --input " + ShellQuoted(session),
                                 "toolbar");

    // Each state once, in the order of the taps; a tap on the toolbar is the toolbar's alone (it
    // neither picks nor clears a part: the restore script's own selection picks the heart again).
    const std::string picked = "PartCaption: picked PT_Heart.Ventricles: Ventricles";
    const std::string faded = "VisibilityToggleGroup: others faded", isolated = "VisibilityToggleGroup: selection isolated",
                      restored = "VisibilityToggleGroup: view restored";
    EXPECT_EQ(2, ViewerCountLines(text, picked)) << text;
    EXPECT_EQ(1, ViewerCountLines(text, faded)) << text;
    EXPECT_EQ(1, ViewerCountLines(text, isolated)) << text;
    EXPECT_EQ(1, ViewerCountLines(text, restored)) << text;
    EXPECT_EQ(0, ViewerCountLines(text, "VisibilityToggleGroup: others shown")) << text;
    EXPECT_LT(ToolbarLineAt(text, picked), ToolbarLineAt(text, faded));
    EXPECT_LT(ToolbarLineAt(text, faded), ToolbarLineAt(text, isolated));
    EXPECT_LT(ToolbarLineAt(text, isolated), ToolbarLineAt(text, restored));
    EXPECT_EQ(std::string::npos, text.find("Exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("exception")) << text;
    EXPECT_EQ(std::string::npos, text.find("is not defined")) << text;

    auto frameOf = [&](int index) {
        CapturedFrame frame = ReadCapturedFrame(captures.string(), index);
        EXPECT_TRUE(frame.read) << index << ": " << frame.error;
        return frame;
    };
    const CapturedFrame before = frameOf(fadeTap - 10), fadedFrame = frameOf(isolateTap - 10), alone = frameOf(restoreTap - 10),
                        after = frameOf(frames - 10);
    ASSERT_TRUE(before.read && fadedFrame.read && alone.read && after.read);
    const std::vector<double> clear = {26, 77, 64};    // 0.1, 0.3, 0.25
    const std::vector<double> lungBefore = ToolbarMean(before, lung, 2), lungFaded = ToolbarMean(fadedFrame, lung, 2),
                              lungAlone = ToolbarMean(alone, lung, 2), lungAfter = ToolbarMean(after, lung, 2);
    const std::vector<double> heartFaded = ToolbarMean(fadedFrame, heart, 2), heartAlone = ToolbarMean(alone, heart, 2);
    // The model was there before the first tap: the lung's pixels are not the clear colour.
    ASSERT_GT(ToolbarDistance(lungBefore, clear), 40) << "the lung at (" << lung.first << "," << lung.second << ")";
    // Faded: the lung's colour moves toward what lies behind it; no channel goes beyond both its
    // solid value and the backdrop's (a blend takes neither beyond both).
    EXPECT_GT(ToolbarDistance(lungBefore, lungFaded), 20) << "the lung is faded";
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(lungFaded[c], std::max(lungBefore[c], clear[c]) + 3) << "channel " << c;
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
}
}
