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

#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

fs::path SpinProgramFolder()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}
std::string SpinQuoted(const fs::path& path) { return "'" + path.string() + "'"; }
std::string SpinReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
constexpr double kSpinEyeY = 1.0, kSpinEyeZ = -3.0;

struct SpinPoint
{
    double x, y;
};

// Counter-clockwise in image coordinates (monotone chain); at least three points given.
std::vector<SpinPoint> SpinConvexHull(std::vector<SpinPoint> points)
{
    std::sort(points.begin(), points.end(), [](const SpinPoint& l, const SpinPoint& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    auto cross = [](const SpinPoint& o, const SpinPoint& p, const SpinPoint& q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    std::vector<SpinPoint> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Distance from the hull's boundary: positive inside, negative outside (for points outside, the
// largest distance beyond an edge line, which is never more than the true distance).
double SpinSignedDistance(const std::vector<SpinPoint>& hull, SpinPoint p)
{
    double smallest = 1e9;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const SpinPoint& a = hull[i];
        const SpinPoint& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
        const double side = (ex * (p.y - a.y) - ey * (p.x - a.x)) / length;
        smallest = std::min(smallest, side);
    }
    return smallest;
}

// The sky shader blends towards the ground colour below a view-direction height of 0.05: only
// pixels looking higher show the pure sky tint.
bool SpinSkyAbove(int column, int row, int w, int h)
{
    const double t = std::tan(30.0 * M_PI / 180.0);
    const double dx = (2.0 * (column + 0.5) / w - 1.0) * t * w / h, dy = (1.0 - 2.0 * (row + 0.5) / h) * t;
    return dy / std::sqrt(dx * dx + dy * dy + 1.0) > 0.06;
}

// Pixel (column, row from the top) of a world point seen by the scene's camera (at (0, 1, -3),
// looking along +z, 60 degrees vertically) on a w x h image.
void SpinProject(double x, double y, double z, int w, int h, double& column, double& row)
{
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(w) / double(h), depth = z - kSpinEyeZ;
    column = (x * cot / aspect / depth + 1.0) * 0.5 * w;
    row = (1.0 - (y - kSpinEyeY) * cot / depth) * 0.5 * h;
}
}

TEST(GraphSpinnerCaptureRun, TheGraphTurnsTheCubeBySpeedTimesDeltaWithItsDelaySpeedChangeAndPause)
{
    const fs::path bin = SpinProgramFolder();
    const fs::path bundle = bin.parent_path() / "SampleBundle";
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr || !fs::exists(bundle / "Data/globalgamemanagers") || !fs::exists(bin / "PlayerDataBuilder") ||
        !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR, the sample bundle (ninja SampleBundle), PlayerDataBuilder and zolva-player";
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = root / "sources";
    fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", sources, fs::copy_options::recursive);
    std::ofstream(sources / "level0.txt")
        << "@RenderSettings ambientSky=0.22,0.22,0.26,1 skybox=Sky\n"
           "@LightmapSettings\n"
           "MainCamera - 0 1 -3\n"
           "Light - 2 4 -1 rot=25,-20,0\n"
           "Cube - 0 1.9 0\n"
           "material HeartRed shader=Shaders/Diffuse.shader color=_Color:0.58,0.1,0.12,1\n"
           "material Sky shader=Shaders/Skybox.shader color=_SkyTint:0.35,0.55,0.85,1 color=_GroundColor:0.3,0.28,0.25,1\n"
           "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=1\n"
           "= Light Light type=1 color=1,0.96,0.9 intensity=1 shadows=0\n"
           "= Cube MeshFilter model=Models/box.model.txt\n"
           "= Cube MeshRenderer material=HeartRed\n"
           "+ Cube Sample.GraphSpinner {\"m_Delay\": 0.05}\n";
    const fs::path made = root / "bundle";
    fs::copy(bundle, made, fs::copy_options::recursive);
    const fs::path builderOutput = root / "builder.txt";
    ASSERT_EQ(std::system((SpinQuoted(bin / "PlayerDataBuilder") + " " + SpinQuoted(sources) + " " + SpinQuoted(made / "Data") + " > " +
                           SpinQuoted(builderOutput) + " 2>&1")
                              .c_str()),
              0)
        << SpinReadFile(builderOutput);

    const int w = 160, h = 120, frames = 200;
    const fs::path captures = root / "captures";
    const fs::path output = root / "player.txt";
    const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + SpinQuoted(bin / "zolva-player") + " " + SpinQuoted(made) +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(frames) + " --capture " +
                                SpinQuoted(captures) + " --capture-every 10 --screen " + std::to_string(w) + "x" + std::to_string(h) +
                                "@1 > " + SpinQuoted(output) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << SpinReadFile(output);
    const std::string text = SpinReadFile(output);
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

    // The captures: the cube's silhouette is the convex hull of its eight projected corners. Every
    // pixel centre more than 0.75 pixels inside it must show the cube (red above blue), every one
    // more than 0.75 pixels outside it and above the horizon the sky (blue above red); the
    // rasterizer's edge pixels between are not judged.
    std::map<int, std::vector<uint8_t>> framesRead;
    for (int frame : {100, 130, 140, 200})
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%06d.png", frame);
        std::vector<uint8_t> pixels;
        int pw = 0, ph = 0;
        std::string error;
        ASSERT_TRUE(uikit::ReadPng((captures / name).string(), pixels, pw, ph, error)) << error;
        ASSERT_EQ(w, pw);
        ASSERT_EQ(h, ph);
        const double a = angleAfterUpdate.at(frame + 1);
        std::vector<SpinPoint> corners;
        for (int corner = 0; corner < 8; ++corner)
        {
            const double lx = (corner & 1) ? 0.5 : -0.5, ly = (corner & 2) ? 0.5 : -0.5, lz = (corner & 4) ? 0.5 : -0.5;
            // About y as the engine turns: +z goes to +x.
            const double x = kSpinCubeX + lx * std::cos(a) + lz * std::sin(a);
            const double z = kSpinCubeZ - lx * std::sin(a) + lz * std::cos(a);
            SpinPoint p;
            SpinProject(x, kSpinCubeY + ly, z, w, h, p.x, p.y);
            corners.push_back(p);
        }
        const std::vector<SpinPoint> hull = SpinConvexHull(corners);
        int inside = 0, outside = 0, wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const double distance = SpinSignedDistance(hull, {column + 0.5, row + 0.5});
                const uint8_t* rgba = &pixels[(size_t(row) * w + column) * 4];
                if (distance > 0.75)
                {
                    ++inside;
                    wrong += rgba[0] > rgba[2] + 20 ? 0 : 1;
                }
                else if (distance < -0.75 && SpinSkyAbove(column, row, w, h))
                {
                    ++outside;
                    wrong += rgba[2] > rgba[0] + 20 ? 0 : 1;
                }
            }
        EXPECT_GT(inside, 400) << "frame " << frame;
        EXPECT_GT(outside, 5000) << "frame " << frame;
        EXPECT_EQ(0, wrong) << "frame " << frame << ": pixels of the wrong colour";
        framesRead[frame] = pixels;
    }
    EXPECT_EQ(angleAfterUpdate.at(131), angleAfterUpdate.at(141));
    EXPECT_TRUE(framesRead[130] == framesRead[140]) << "the paused cube stands still";
    EXPECT_FALSE(framesRead[100] == framesRead[130]) << "the cube turned between frames 100 and 130";
    EXPECT_FALSE(framesRead[140] == framesRead[200]) << "and again once played";
}
