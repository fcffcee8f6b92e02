// A cube turned by a playable graph, run by the player. The sample's Sample.GraphSpinner builds a
// graph whose script playable logs each frame's delta, weight and local time and turns the cube
// about y by speed x delta; speed 2 from update 60, paused from update 120 to 150. The sample
// scene keeps its cube out of sight (its other scripts move the camera), so this test builds a
// bundle of its own with the data builder from the sample's sources and a small scene: the
// camera, sun and sky, and the cube carrying the script with a delay of 0.05 s through its field.
// It replays the logged frame deltas through its own delay, speed, pause and hold-at-the-end rules
// and checks every logged time and rotation; then it projects the cube's corners at the replayed
// angle in the captured frames 100, 130, 140 and 200 and checks the cube's colour inside their
// outline and the sky's outside it (frames 130 and 140 the same, while the playable is paused).

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct SpinPrepareLine
{
    double delta, weight, time;
};
struct SpinProcessLine
{
    double delta, speed, x, y, z, w;
};
struct SpinLog
{
    std::map<int, double> frameDelta;
    std::map<int, SpinPrepareLine> prepare;
    std::map<int, SpinProcessLine> process;
};

SpinLog SpinParse(const std::string& text)
{
    SpinLog log;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        int update = 0;
        double a = 0, b = 0, c = 0, x = 0, y = 0, z = 0, w = 0;
        if (std::sscanf(line.c_str(), "GraphSpinner: update %d frame delta %lf", &update, &a) == 2)
            log.frameDelta[update] = a;
        else if (std::sscanf(line.c_str(), "GraphSpinner: update %d prepare delta %lf weight %lf time %lf", &update, &a, &b, &c) == 4)
            log.prepare[update] = {a, b, c};
        else if (std::sscanf(line.c_str(), "GraphSpinner: update %d process delta %lf speed %lf rotation (%lf, %lf, %lf, %lf)", &update, &a,
                             &b, &x, &y, &z, &w) == 7)
            log.process[update] = {a, b, x, y, z, w};
    }
    return log;
}

// The scene's numbers.
constexpr double kSpinDelay = 0.05, kSpinDuration = 2.5;
constexpr int kSpinSpeedUpdate = 60, kSpinPauseUpdate = 120, kSpinPlayUpdate = 150;
constexpr double kSpinCubeX = 0.0, kSpinCubeY = 1.9, kSpinCubeZ = 0.0;
}

TEST(GraphSpinnerCaptureRun, TheGraphTurnsTheCubeBySpeedTimesDeltaWithItsDelaySpeedChangeAndPause)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    std::ofstream(sources / "level0.txt")
        << CubeRunScene("", "Cube - 0 1.9 0\n", "HeartRed", "0.58,0.1,0.12,1", "+ Cube Sample.GraphSpinner {\"m_Delay\": 0.05}\n");
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 160, h = 120, frames = 200;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 10, w, h, text), 0) << text;
    const SpinLog log = SpinParse(text);
    EXPECT_NE(text.find("GraphSpinner: update 60 set the speed to 2"), std::string::npos);
    EXPECT_NE(text.find("GraphSpinner: update 120 paused the playable"), std::string::npos);
    EXPECT_NE(text.find("GraphSpinner: update 150 played the playable again"), std::string::npos);

    // Frame f is drawn after update f + 1 (the first update runs before frame 0).
    const int updates = frames + 1;
    ASSERT_EQ(size_t(updates), log.frameDelta.size()) << text;

    // The replay: the delay is consumed at the root's parent speed (1) before the playable plays,
    // the frame's remainder then advancing it; local time advances by speed x delta and holds at
    // the duration; the turn adds speed x the frame's delta while the playable plays.
    double remainingDelay = kSpinDelay, time = 0.0, angle = 0.0;
    std::map<int, double> angleAfterUpdate;
    int playedUpdates = 0, waitingUpdates = 0;
    for (int u = 1; u <= updates; ++u)
    {
        const double delta = log.frameDelta.at(u);
        const double speed = u >= kSpinSpeedUpdate ? 2.0 : 1.0;
        const bool paused = u >= kSpinPauseUpdate && u < kSpinPlayUpdate;
        double local = delta;
        bool plays = !paused;
        if (plays && remainingDelay > 0)
        {
            const double left = remainingDelay - delta;
            if (left <= 0)
            {
                remainingDelay = 0;
                local = -left;
            }
            else
            {
                remainingDelay = left;
                plays = false;
                ++waitingUpdates;
            }
        }
        if (!plays)
        {
            EXPECT_EQ(0u, log.prepare.count(u)) << "update " << u << " must not prepare";
            EXPECT_EQ(0u, log.process.count(u)) << "update " << u << " must not process";
            angleAfterUpdate[u] = angle;
            continue;
        }
        ++playedUpdates;
        time = std::min(time + local * speed, kSpinDuration);
        angle += speed * delta;
        angleAfterUpdate[u] = angle;
        ASSERT_EQ(1u, log.prepare.count(u)) << "update " << u;
        ASSERT_EQ(1u, log.process.count(u)) << "update " << u;
        const SpinPrepareLine& prepare = log.prepare.at(u);
        const SpinProcessLine& process = log.process.at(u);
        EXPECT_NEAR(local, prepare.delta, 1e-6) << "update " << u;
        EXPECT_EQ(1.0, prepare.weight) << "update " << u;
        EXPECT_NEAR(time, prepare.time, 1e-5) << "update " << u;
        EXPECT_NEAR(delta, process.delta, 1e-7) << "update " << u;
        EXPECT_EQ(speed, process.speed) << "update " << u;
        EXPECT_NEAR(0.0, process.x, 1e-5) << "update " << u;
        EXPECT_NEAR(std::sin(angle / 2), process.y, 1e-5) << "update " << u;
        EXPECT_NEAR(0.0, process.z, 1e-5) << "update " << u;
        EXPECT_NEAR(std::cos(angle / 2), process.w, 1e-5) << "update " << u;
    }
    // The waiting updates and the thirty paused ones make no calls.
    EXPECT_GE(waitingUpdates, 1) << "the delay outlasts the first frame";
    EXPECT_EQ(updates - waitingUpdates - (kSpinPlayUpdate - kSpinPauseUpdate), playedUpdates);
    EXPECT_EQ(kSpinDuration, time) << "the local time holds at the duration";

    // The captures: the cube's silhouette is the convex hull of its eight projected corners; inside
    // it the cube shows red above blue.
    std::map<int, std::vector<uint8_t>> framesRead;
    for (int frame : {100, 130, 140, 200})
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures, frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        const std::vector<CubeRunPoint> outline = CubeRunOutline(kSpinCubeX, kSpinCubeY, kSpinCubeZ, angleAfterUpdate.at(frame + 1), w, h);
        const CubeRunJudged judged = CubeRunJudgeFrame(pixels, outline, [](const uint8_t* rgba) { return rgba[0] > rgba[2] + 20; });
        EXPECT_GT(judged.inside, 400) << "frame " << frame;
        EXPECT_GT(judged.outside, 5000) << "frame " << frame;
        EXPECT_EQ(0, judged.wrong) << "frame " << frame << ": pixels of the wrong colour";
        framesRead[frame] = pixels.rgba;
    }
    EXPECT_EQ(angleAfterUpdate.at(131), angleAfterUpdate.at(141));
    EXPECT_TRUE(framesRead[130] == framesRead[140]) << "the paused cube stands still";
    EXPECT_FALSE(framesRead[100] == framesRead[130]) << "the cube turned between frames 100 and 130";
    EXPECT_FALSE(framesRead[140] == framesRead[200]) << "and again once played";
}
