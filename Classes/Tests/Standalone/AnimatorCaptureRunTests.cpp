// A cube moved by an Animator, run by the player. The test writes a clip for Animators (a Hermite
// path of the cube's local position that waits at its start for 0.5 s and ends at 1.5 s) and a
// controller of our stored form playing it once, builds a bundle of them with the data builder:
// the camera, sun and sky, and the cube under a holder that carries the Animator. It evaluates
// the clip's keys itself at the start and past the end and checks in the captured frames 0 and
// 120 that the cube's colour fills the outline its own projection gives and the sky lies around it.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The clip's keys per axis (time, value, in slope, out slope), written into its text below.
const CubeRunCurve kAnimatorRunX = {{0.0, -0.7, 0.0, 0.0}, {0.5, -0.7, 0.0, 0.0}, {1.5, 0.7, 0.3, 0.0}};
const CubeRunCurve kAnimatorRunY = {{0.0, 0.1, 0.0, 0.0}, {0.5, 0.1, 0.0, 0.0}, {1.5, -0.2, 0.0, 0.0}};
const CubeRunCurve kAnimatorRunZ = {{0.0, 0.0, 0.0, 0.0}, {1.5, 0.0, 0.0, 0.0}};

std::string AnimatorRunCurveText(const char* attribute, const CubeRunCurve& keys)
{
    std::string text = std::string("curve Cube Transform ") + attribute + "\n";
    for (const CubeRunKey& key : keys)
        text += "key " + std::to_string(key.time) + " " + std::to_string(key.value) + " " + std::to_string(key.inSlope) + " " +
                std::to_string(key.outSlope) + "\n";
    return text;
}

constexpr double kAnimatorRunHolderX = 0.0, kAnimatorRunHolderY = -0.4, kAnimatorRunHolderZ = 1.0;
}

TEST(AnimatorCaptureRun, TheAnimatorMovesTheCubeWhereTheClipsOwnEvaluationPutsIt)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    fs::create_directories(sources / "Clips");
    std::ofstream(sources / "Clips/AnimatorRunPath.clip.txt")
        << "legacy 0\nsamplerate 60\n" + AnimatorRunCurveText("m_LocalPosition.x", kAnimatorRunX) +
               AnimatorRunCurveText("m_LocalPosition.y", kAnimatorRunY) + AnimatorRunCurveText("m_LocalPosition.z", kAnimatorRunZ);
    // Played once: the state holds the clip's last pose after its end.
    std::ofstream(sources / "Clips/AnimatorRunMover.controller.txt") << "clips 1\nlayer Base\nstate Move noloop\nclip 0\n";
    std::ofstream(sources / "level0.txt") << CubeRunScene(
        "clip Path file=Clips/AnimatorRunPath.clip.txt\ncontroller Mover file=Clips/AnimatorRunMover.controller.txt clips=Path\n",
        "Holder - 0 -0.4 1\nCube Holder 0 0 0\n", "HeartRed", "0.58,0.1,0.12,1", "= Holder Animator controller=Mover\n");
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 160, h = 120, frames = 130;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 120, w, h, text), 0) << text;
    EXPECT_EQ(text.find("is not implemented"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not valid"), std::string::npos) << text;

    // Frame 0 is drawn within the clip's first 0.5 s (it waits at its start), frame 120 long
    // after its end at 1.5 s (the player steps 1/30 s a frame).
    struct Probe
    {
        int frame;
        double time;
    };
    std::vector<std::vector<uint8_t>> seen;
    for (const Probe& probe : {Probe{0, 0.25}, Probe{120, 2.0}})
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures, probe.frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        const double x = CubeRunHermite(kAnimatorRunX, probe.time), y = CubeRunHermite(kAnimatorRunY, probe.time),
                     z = CubeRunHermite(kAnimatorRunZ, probe.time);
        const std::vector<CubeRunPoint> outline =
            CubeRunOutline(kAnimatorRunHolderX + x, kAnimatorRunHolderY + y, kAnimatorRunHolderZ + z, 0.0, w, h);
        const CubeRunJudged judged = CubeRunJudgeFrame(pixels, outline, [](const uint8_t* rgba) { return rgba[0] > rgba[2] + 20; });
        EXPECT_GT(judged.inside, 300) << "frame " << probe.frame;
        EXPECT_GT(judged.outside, 4000) << "frame " << probe.frame;
        // Where the cube's colour is, for the message.
        int left = w, right = -1, top = h, bottom = -1;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                if (pixels.Pixel(column, row)[0] > pixels.Pixel(column, row)[2] + 20)
                {
                    left = std::min(left, column), right = std::max(right, column);
                    top = std::min(top, row), bottom = std::max(bottom, row);
                }
        EXPECT_EQ(0, judged.wrong) << "frame " << probe.frame << ": pixels of the wrong colour; the cube's colour spans columns " << left
                                   << "-" << right << ", rows " << top << "-" << bottom << "; the outline starts at " << outline[0].x << ","
                                   << outline[0].y;
        seen.push_back(pixels.rgba);
    }
    EXPECT_FALSE(seen[0] == seen[1]) << "the cube moved between frames 0 and 120";
}
