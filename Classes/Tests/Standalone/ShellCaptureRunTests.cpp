// The whole shell in this process: launch, first activation, the first scene, N frames presented
// to a multisampled OpenGL ES surface (EGL, surfaceless), PNG captures of every second frame, termination. Each capture must
// hold the first scene as its camera draws it: sky above, ground below, the lit boxes between; the
// heart its script lifts every frame moves between the captures, and nothing else does but its
// shadow on the floor.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

TEST(ShellCaptureRun, LaunchToNFramesToTerminateWritesTheSceneFrames)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const std::string captures = folder / "captures";
    std::vector<std::string> args = {"ShellCaptureRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", "6", "--capture", captures, "--capture-every", "2",
                                     "--screen", "64x48@2", "--msaa", "4", "--clear-color", "51,102,153"};
    ASSERT_EQ(RunShellWithArguments(args), 0);
    const ShellRunSummary& summary = GetShellRunSummary();
    EXPECT_EQ(summary.frames, 6);
    // The game view's first frame, then one per display-link frame.
    EXPECT_EQ(summary.presented, 7);
    EXPECT_EQ(summary.captured, 4);
    // The frames are the engine's OpenGL ES device's: it ran on the shell's context and cleared
    // every presented frame into the display surface.
    EXPECT_TRUE(summary.deviceOnShellContext);
    EXPECT_EQ(summary.deviceClears, summary.presented);
    // The sample build lists OpenGL ES 3 first: the device runs at its level 2.
    EXPECT_EQ(summary.renderingAPI, 3);
    EXPECT_EQ(summary.deviceLevel, 2);
    // The app controller made the on-screen keyboard at launch.
    EXPECT_TRUE(summary.keyboardAtFirstFrame);
    // No debugger is attached: the entry had console messages copied to the system log for the
    // run, and puts the console back as it was afterwards.
    EXPECT_FALSE(summary.debuggerAttached);
    EXPECT_TRUE(summary.consoleCopiedToSystemLog);
    EXPECT_NE(GetConsoleHook(), &SystemLogConsoleHook);
    // The first scene's camera clears to its sky and draws the lit boxes in front of it: the top
    // row looks upwards (the sky material's "_SkyTint" 0.35, 0.55, 0.85), the bottom row
    // downwards ("_GroundColor" 0.3, 0.28, 0.25), and the boxes in the middle are neither.
    auto near = [](const uint8_t* p, float r, float g, float b) {
        const float want[3] = {r * 255.0f, g * 255.0f, b * 255.0f};
        for (int c = 0; c < 3; ++c)
            if (std::fabs(float(p[c]) - want[c]) > 2.0f)
                return false;
        return true;
    };
    for (int index : {0, 2, 4, 6})
    {
        const std::string name = "frame " + std::to_string(index);
        const CapturedFrame captured = ReadCapturedFrame(captures, index);
        ASSERT_TRUE(captured.read) << captured.error;
        const std::vector<uint8_t>& pixels = captured.rgba;
        const int w = captured.width, h = captured.height;
        EXPECT_EQ(w, 128);
        EXPECT_EQ(h, 96);
        for (int x = 0; x < w; ++x)
        {
            ASSERT_TRUE(near(&pixels[size_t(x) * 4], 0.35f, 0.55f, 0.85f)) << name << " top row x " << x;
            ASSERT_TRUE(near(&pixels[(size_t(h - 1) * w + x) * 4], 0.3f, 0.28f, 0.25f)) << name << " bottom row x " << x;
        }
        int boxPixels = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (!near(&pixels[i], 0.35f, 0.55f, 0.85f) && !near(&pixels[i], 0.3f, 0.28f, 0.25f))
                ++boxPixels;
        // The boxes cover a good part of the middle (a few pixels of the horizon blend aside).
        EXPECT_GT(boxPixels, w * h / 20) << name;
        const uint8_t* centre = &pixels[(size_t(h / 2) * w + w / 2) * 4];
        EXPECT_FALSE(near(centre, 0.35f, 0.55f, 0.85f) || near(centre, 0.3f, 0.28f, 0.25f)) << name << " centre";
    }
    EXPECT_FALSE(std::filesystem::exists(captures + "/frame-000001.png"));

    // The heart's script lifts it every frame, by the step it starts with: frames 0 and 6 differ,
    // and only where the heart was or is. Its region comes from the scene's numbers: the heart, a
    // turned unit box, seen by the camera at (0, 1, -3) looking along +z (60 degrees vertically,
    // 4:3), moved up one step per update, one update before frame 0.
    const CapturedFrame firstFrame = ReadCapturedFrame(captures, 0), lastFrame = ReadCapturedFrame(captures, 6);
    ASSERT_TRUE(firstFrame.read) << firstFrame.error;
    ASSERT_TRUE(lastFrame.read) << lastFrame.error;
    const std::vector<uint8_t>& first = firstFrame.rgba;
    const std::vector<uint8_t>& last = lastFrame.rgba;
    const int w = firstFrame.width, h = firstFrame.height;
    ASSERT_EQ(first.size(), last.size());
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(w) / double(h);
    // Its shadow on the floor (y = 0) moves with it: each corner is also followed along the sun's
    // direction (turned 25 degrees down about x, then -20 about y) down to the floor.
    const SceneVec forward = SampleSunForward();
    const double sun[3] = {forward.x, forward.y, forward.z};
    struct Region
    {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    };
    Region heart, shadow;
    auto add = [&](Region& r, double x, double y, double z) {
        const double depth = z + 3.0;
        const double px = (x * cot / aspect / depth + 1.0) * 0.5 * w;
        const double py = (1.0 - (y - 1.0) * cot / depth) * 0.5 * h; // rows from the top
        r.left = std::min(r.left, px);
        r.right = std::max(r.right, px);
        r.top = std::min(r.top, py);
        r.bottom = std::max(r.bottom, py);
    };
    for (int updates : {1, 7})
        for (int corner = 0; corner < 8; ++corner)
        {
            const SceneVec at = SampleBoxCorner(SampleHeartAfterUpdates(updates), corner);
            const double x = at.x, y = at.y, z = at.z;
            add(heart, x, y, z);
            const double t = y / -sun[1];
            add(shadow, x + sun[0] * t, 0.0, z + sun[2] * t);
        }
    auto inside = [](const Region& r, int x, int y) { return !(x + 1 < r.left || x > r.right + 1 || y + 1 < r.top || y > r.bottom + 1); };
    int changed = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t i = (size_t(y) * w + x) * 4;
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(first[i + c]) - int(last[i + c])));
            if (most <= 2)
                continue;
            ++changed;
            if (!inside(heart, x, y) && !inside(shadow, x, y))
                ++outside;
        }
    EXPECT_GT(changed, 0) << "the heart moved between frames 0 and 6";
    EXPECT_EQ(outside, 0) << "only the heart's region (columns " << heart.left << " to " << heart.right << ", rows " << heart.top << " to "
                          << heart.bottom << ") and its shadow's (columns " << shadow.left << " to " << shadow.right << ", rows " << shadow.top
                          << " to " << shadow.bottom << ") changed";
}
