// A cube posed from a builder-written legacy clip, run by the player. The sample's
// Sample.ClipSampler samples its clip (SampleData/PlayerData/Clips/SampleSway.clip.txt) at each
// frame's Time.time and logs the time and the cube's local position and rotation; at update 120
// it rewrites the clip with ClearCurves and SetCurve from keys of its own. The sample scene keeps
// its cube out of sight, so this test builds a bundle of its own with the data builder from the
// sample's sources and a small scene: the camera, sun and sky, and the cube under a holder that
// brings it in front of the camera. The test reads the clip's keys from the source text itself,
// evaluates its own Hermite segments at every logged time (the script's keys from update 120)
// and checks the logged values within 1e-5; then it projects the cube's corners in the captured
// frames 60 and 180 and checks the cube's colour inside their outline and the sky's outside it.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using SwayCurve = CubeRunCurve;

// The curves of a text clip by attribute ("curve - Transform <attribute>", then its keys).
std::map<std::string, SwayCurve> SwayReadClip(const std::string& text)
{
    std::map<std::string, SwayCurve> curves;
    std::istringstream lines(text);
    std::string line, current;
    while (std::getline(lines, line))
    {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "curve")
        {
            std::string path, type;
            words >> path >> type >> current;
        }
        else if (word == "key")
        {
            CubeRunKey key = {0, 0, 0, 0};
            words >> key.time >> key.value;
            if (!(words >> key.inSlope >> key.outSlope))
                key.inSlope = key.outSlope = 0;
            curves[current].push_back(key);
        }
    }
    return curves;
}

// The curves Sample.ClipSampler sets at its rewrite (Scripts/App/Samples/ClipSampler.cpp).
std::map<std::string, SwayCurve> SwayRewrittenCurves()
{
    return {{"m_LocalPosition.x", {{3.8, 0.2, 0.0, -0.4}, {5.2, -0.5, 0.0, 0.0}, {7.0, 0.4, 0.5, 0.0}}},
            {"m_LocalPosition.y", {{3.8, 1.9, 0.0, 0.0}, {5.5, 1.5, 0.0, 0.0}, {7.0, 1.8, 0.0, 0.0}}},
            {"m_LocalPosition.z", {{3.8, 0.0, 0.0, 0.0}, {7.0, 0.0, 0.0, 0.0}}},
            {"m_LocalEulerAnglesRaw.y", {{3.8, 90.0, 0.0, 0.0}, {7.0, -45.0, -20.0, 0.0}}}};
}

struct SwayLine
{
    double time, x, y, z, qx, qy, qz, qw;
};

std::map<int, SwayLine> SwayParse(const std::string& text)
{
    std::map<int, SwayLine> log;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        int update = 0;
        SwayLine l = {};
        if (std::sscanf(line.c_str(), "ClipSampler: update %d time %lf position (%lf, %lf, %lf) rotation (%lf, %lf, %lf, %lf)", &update, &l.time,
                        &l.x, &l.y, &l.z, &l.qx, &l.qy, &l.qz, &l.qw) == 9)
            log[update] = l;
    }
    return log;
}

// The pose the test expects: position and the turn about y (radians).
struct SwayPose
{
    double x, y, z, angle;
};

SwayPose SwayExpected(const std::map<std::string, SwayCurve>& curves, double t)
{
    return {CubeRunHermite(curves.at("m_LocalPosition.x"), t), CubeRunHermite(curves.at("m_LocalPosition.y"), t),
            CubeRunHermite(curves.at("m_LocalPosition.z"), t), CubeRunHermite(curves.at("m_LocalEulerAnglesRaw.y"), t) * M_PI / 180.0};
}

// The test scene's numbers: the holder's place.
constexpr double kSwayHolderX = 0.0, kSwayHolderY = -0.4, kSwayHolderZ = 1.0;
constexpr int kSwayRewriteUpdate = 120;
}

TEST(ClipSamplerCaptureRun, TheCubeFollowsTheBuiltClipAndItsRewriteByHermiteEvaluation)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    const std::map<std::string, SwayCurve> built = SwayReadClip(ReadTextFile(sources / "Clips/SampleSway.clip.txt"));
    const std::map<std::string, SwayCurve> rewritten = SwayRewrittenCurves();
    for (const char* attribute : {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z", "m_LocalEulerAnglesRaw.y"})
        ASSERT_GE(built.count(attribute) ? built.at(attribute).size() : 0u, 2u) << "the sample clip has no curve " << attribute;
    std::ofstream(sources / "level0.txt") << CubeRunScene("clip SampleSway file=Clips/SampleSway.clip.txt\n", "Holder - 0 -0.4 1\nCube Holder 0 0 0\n",
                                                          "HeartRed", "0.58,0.1,0.12,1",
                                                          "+ Cube Sample.ClipSampler {\"m_Clip\": {\"$asset\": \"SampleSway\"}}\n");
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 160, h = 120, frames = 200;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 60, w, h, text), 0) << text;
    EXPECT_NE(text.find("ClipSampler: update 120 rewrote the clip (length 7)"), std::string::npos) << text;
    EXPECT_EQ(text.find("ClipSampler: update 119 rewrote"), std::string::npos);
    EXPECT_EQ(text.find("is not implemented"), std::string::npos);
    const std::map<int, SwayLine> log = SwayParse(text);

    // Frame f is drawn after update f + 1 (the first update runs before frame 0).
    const int updates = frames + 1;
    ASSERT_EQ(size_t(updates), log.size()) << text;
    double previousTime = -1.0;
    for (int u = 1; u <= updates; ++u)
    {
        ASSERT_EQ(1u, log.count(u)) << "update " << u;
        const SwayLine& l = log.at(u);
        EXPECT_GT(l.time, previousTime) << "update " << u << ": time goes forward";
        previousTime = l.time;
        const SwayPose e = SwayExpected(u < kSwayRewriteUpdate ? built : rewritten, l.time);
        EXPECT_NEAR(e.x, l.x, 1e-5) << "update " << u << " time " << l.time;
        EXPECT_NEAR(e.y, l.y, 1e-5) << "update " << u << " time " << l.time;
        EXPECT_NEAR(e.z, l.z, 1e-5) << "update " << u << " time " << l.time;
        EXPECT_NEAR(0.0, l.qx, 1e-5) << "update " << u;
        EXPECT_NEAR(std::sin(e.angle / 2), l.qy, 1e-5) << "update " << u << " time " << l.time;
        EXPECT_NEAR(0.0, l.qz, 1e-5) << "update " << u;
        EXPECT_NEAR(std::cos(e.angle / 2), l.qw, 1e-5) << "update " << u << " time " << l.time;
    }
    // Both halves of the run sample inside their curves' keys, away from where they are held.
    EXPECT_LT(log.at(1).time, 0.1);
    EXPECT_GT(log.at(kSwayRewriteUpdate - 1).time, 3.0);
    EXPECT_LT(log.at(kSwayRewriteUpdate - 1).time, 4.2);
    EXPECT_GT(log.at(kSwayRewriteUpdate).time, 3.8);
    EXPECT_GT(log.at(updates).time, 5.0);
    EXPECT_LT(log.at(updates).time, 7.0);

    // The captures: the cube's silhouette is the convex hull of its eight projected corners; inside
    // it the cube shows red above blue.
    std::map<int, std::vector<uint8_t>> framesRead;
    for (int frame : {60, 180})
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures, frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        const int u = frame + 1;
        const SwayPose e = SwayExpected(u < kSwayRewriteUpdate ? built : rewritten, log.at(u).time);
        const std::vector<CubeRunPoint> outline =
            CubeRunOutline(kSwayHolderX + e.x, kSwayHolderY + e.y, kSwayHolderZ + e.z, e.angle, w, h);
        const CubeRunJudged judged = CubeRunJudgeFrame(pixels, outline, [](const uint8_t* rgba) { return rgba[0] > rgba[2] + 20; });
        EXPECT_GT(judged.inside, 300) << "frame " << frame;
        EXPECT_GT(judged.outside, 4000) << "frame " << frame;
        EXPECT_EQ(0, judged.wrong) << "frame " << frame << ": pixels of the wrong colour";
        framesRead[frame] = pixels.rgba;
    }
    EXPECT_FALSE(framesRead[60] == framesRead[180]) << "the cube moved between frames 60 and 180";
}
