// The first scene's title, a GUI text element drawn by the main camera's GUI layer with the
// default font, seen in the frames the player captures: yellow text centred on its viewport point
// (0.5, 0.85) over the sky and the scene, and only the sky beside it.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

TEST(GUITextCaptureRun, TheTitleShowsInTheCapturedFrames)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const std::string captures = folder / "captures";
    const CapturedFrame captured = CaptureSampleFrameTwo("GUITextCaptureRunTests", bundle, captures);
    ASSERT_TRUE(captured.read) << captured.error;
    const int w = captured.width;
    auto at = [&](int x, int row) { return captured.Pixel(x, row); };
    // The title's colour (1, 0.85, 0.2) where the glyph covers the pixel fully.
    auto isInk = [](const uint8_t* p) { return p[0] >= 240 && std::abs(int(p[1]) - 217) <= 12 && p[2] <= 70; };
    auto isSky = [](const uint8_t* p) {
        const float want[3] = {0.35f * 255.0f, 0.55f * 255.0f, 0.85f * 255.0f};
        for (int c = 0; c < 3; ++c)
            if (std::fabs(float(p[c]) - want[c]) > 2.0f)
                return false;
        return true;
    };
    // The anchor point in pixels: x = floor(0.5 x 128 + 0.5), y = floor(0.85 x 96 + 0.5) from the
    // bottom, so row 96 - 82 = 14 from the top; the text is centred there.
    const int cx = 64, cy = 96 - 82;
    int inkAround = 0;
    for (int row = cy - 6; row <= cy + 6; ++row)
        for (int x = cx - 30; x <= cx + 30; ++x)
            inkAround += isInk(at(x, row)) ? 1 : 0;
    EXPECT_GT(inkAround, 20) << "title-coloured pixels around the anchor";
    // Glyphs, not filled boxes: left of the middle (the first letters, clear of the boxes of the
    // scene) the text rows hold both ink and the sky between the strokes.
    int ink = 0, gaps = 0;
    for (int row = cy - 6; row <= cy + 6; ++row)
        for (int x = 18; x <= 46; ++x)
        {
            ink += isInk(at(x, row)) ? 1 : 0;
            gaps += isSky(at(x, row)) ? 1 : 0;
        }
    EXPECT_GT(ink, 10);
    EXPECT_GT(gaps, 100);
    // The last letters, right of the middle, show too.
    int inkRight = 0;
    for (int row = cy - 6; row <= cy + 6; ++row)
        for (int x = cx + 4; x <= cx + 30; ++x)
            inkRight += isInk(at(x, row)) ? 1 : 0;
    EXPECT_GT(inkRight, 10);
    // Beside the text (its few letters are far narrower than the screen) and above it: sky.
    for (int row = 0; row < cy + 6; ++row)
        for (int x : {0, 1, 2, 3, 124, 125, 126, 127})
            EXPECT_TRUE(isSky(at(x, row))) << "row " << row << " x " << x;
    for (int x = 0; x < w; ++x)
        EXPECT_TRUE(isSky(at(x, 0))) << "top row x " << x;
}
