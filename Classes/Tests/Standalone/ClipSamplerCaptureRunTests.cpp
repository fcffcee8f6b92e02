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

fs::path SwayProgramFolder()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}
std::string SwayQuoted(const fs::path& path) { return "'" + path.string() + "'"; }
std::string SwayReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SwayKey
{
    double time, value, inSlope, outSlope;
};
using SwayCurve = std::vector<SwayKey>;

// The Hermite segment around t, its value held before the first key and after the last.
double SwayHermite(const SwayCurve& keys, double t)
{
    if (keys.empty())
        return 0.0;
    if (t <= keys.front().time)
        return keys.front().value;
    if (t >= keys.back().time)
        return keys.back().value;
    size_t i = 1;
    while (keys[i].time < t)
        ++i;
    const SwayKey& a = keys[i - 1];
    const SwayKey& b = keys[i];
    const double dx = b.time - a.time, s = (t - a.time) / dx, s2 = s * s, s3 = s2 * s;
    return a.value * (2 * s3 - 3 * s2 + 1) + a.outSlope * dx * (s3 - 2 * s2 + s) + b.inSlope * dx * (s3 - s2) + b.value * (3 * s2 - 2 * s3);
}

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
            SwayKey key = {0, 0, 0, 0};
            words >> key.time >> key.value;
            if (!(words >> key.inSlope >> key.outSlope))
                key.inSlope = key.outSlope = 0;
            curves[current].push_back(key);
        }
    }
    return curves;
}

// The curves Sample.ClipSampler sets at its rewrite (Scripts/App/ClipSampler.cpp).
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
    return {SwayHermite(curves.at("m_LocalPosition.x"), t), SwayHermite(curves.at("m_LocalPosition.y"), t),
            SwayHermite(curves.at("m_LocalPosition.z"), t), SwayHermite(curves.at("m_LocalEulerAnglesRaw.y"), t) * M_PI / 180.0};
}

// The test scene's numbers: the holder's place and the camera at (0, 1, -3) looking along +z.
constexpr double kSwayHolderX = 0.0, kSwayHolderY = -0.4, kSwayHolderZ = 1.0;
constexpr double kSwayEyeY = 1.0, kSwayEyeZ = -3.0;
constexpr int kSwayRewriteUpdate = 120;

struct SwayPoint
{
    double x, y;
};

// Counter-clockwise in image coordinates (monotone chain); at least three points given.
std::vector<SwayPoint> SwayConvexHull(std::vector<SwayPoint> points)
{
    std::sort(points.begin(), points.end(), [](const SwayPoint& l, const SwayPoint& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    auto cross = [](const SwayPoint& o, const SwayPoint& p, const SwayPoint& q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    std::vector<SwayPoint> hull(points.size() * 2);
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

// Distance from the hull's boundary: positive inside, negative outside (a lower bound outside).
double SwaySignedDistance(const std::vector<SwayPoint>& hull, SwayPoint p)
{
    double smallest = 1e9;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const SwayPoint& a = hull[i];
        const SwayPoint& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
        smallest = std::min(smallest, (ex * (p.y - a.y) - ey * (p.x - a.x)) / length);
    }
    return smallest;
}

// Only pixels looking higher than the sky shader's ground blend show the pure sky tint.
bool SwaySkyAbove(int column, int row, int w, int h)
{
    const double t = std::tan(30.0 * M_PI / 180.0);
    const double dx = (2.0 * (column + 0.5) / w - 1.0) * t * w / h, dy = (1.0 - 2.0 * (row + 0.5) / h) * t;
    return dy / std::sqrt(dx * dx + dy * dy + 1.0) > 0.06;
}

// Pixel (column, row from the top) of a world point on a w x h image (60 degrees vertically).
void SwayProject(double x, double y, double z, int w, int h, double& column, double& row)
{
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(w) / double(h), depth = z - kSwayEyeZ;
    column = (x * cot / aspect / depth + 1.0) * 0.5 * w;
    row = (1.0 - (y - kSwayEyeY) * cot / depth) * 0.5 * h;
}
}

TEST(ClipSamplerCaptureRun, TheCubeFollowsTheBuiltClipAndItsRewriteByHermiteEvaluation)
{
    const fs::path bin = SwayProgramFolder();
    const fs::path bundle = bin.parent_path() / "SampleBundle";
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr || !fs::exists(bundle / "Data/globalgamemanagers") || !fs::exists(bin / "PlayerDataBuilder") ||
        !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR, the sample bundle (ninja SampleBundle), PlayerDataBuilder and zolva-player";
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = root / "sources";
    fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", sources, fs::copy_options::recursive);
    const std::map<std::string, SwayCurve> built = SwayReadClip(SwayReadFile(sources / "Clips/SampleSway.clip.txt"));
    const std::map<std::string, SwayCurve> rewritten = SwayRewrittenCurves();
    for (const char* attribute : {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z", "m_LocalEulerAnglesRaw.y"})
        ASSERT_GE(built.count(attribute) ? built.at(attribute).size() : 0u, 2u) << "the sample clip has no curve " << attribute;
    std::ofstream(sources / "level0.txt")
        << "@RenderSettings ambientSky=0.22,0.22,0.26,1 skybox=Sky\n"
           "@LightmapSettings\n"
           "clip SampleSway file=Clips/SampleSway.clip.txt\n"
           "MainCamera - 0 1 -3\n"
           "Light - 2 4 -1 rot=25,-20,0\n"
           "Holder - 0 -0.4 1\n"
           "Cube Holder 0 0 0\n"
           "material HeartRed shader=Shaders/Diffuse.shader color=_Color:0.58,0.1,0.12,1\n"
           "material Sky shader=Shaders/Skybox.shader color=_SkyTint:0.35,0.55,0.85,1 color=_GroundColor:0.3,0.28,0.25,1\n"
           "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=1\n"
           "= Light Light type=1 color=1,0.96,0.9 intensity=1 shadows=0\n"
           "= Cube MeshFilter model=Models/box.model.txt\n"
           "= Cube MeshRenderer material=HeartRed\n"
           "+ Cube Sample.ClipSampler {\"m_Clip\": {\"$asset\": \"SampleSway\"}}\n";
    const fs::path made = root / "bundle";
    fs::copy(bundle, made, fs::copy_options::recursive);
    const fs::path builderOutput = root / "builder.txt";
    ASSERT_EQ(std::system((SwayQuoted(bin / "PlayerDataBuilder") + " " + SwayQuoted(sources) + " " + SwayQuoted(made / "Data") + " > " +
                           SwayQuoted(builderOutput) + " 2>&1")
                              .c_str()),
              0)
        << SwayReadFile(builderOutput);

    const int w = 160, h = 120, frames = 200;
    const fs::path captures = root / "captures";
    const fs::path output = root / "player.txt";
    const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + SwayQuoted(bin / "zolva-player") + " " + SwayQuoted(made) +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(frames) + " --capture " +
                                SwayQuoted(captures) + " --capture-every 60 --screen " + std::to_string(w) + "x" + std::to_string(h) +
                                "@1 > " + SwayQuoted(output) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << SwayReadFile(output);
    const std::string text = SwayReadFile(output);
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

    // The captures: the cube's silhouette is the convex hull of its eight projected corners. Every
    // pixel centre more than 0.75 pixels inside it must show the cube (red above blue), every one
    // more than 0.75 pixels outside it and above the horizon the sky (blue above red).
    std::map<int, std::vector<uint8_t>> framesRead;
    for (int frame : {60, 180})
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%06d.png", frame);
        std::vector<uint8_t> pixels;
        int pw = 0, ph = 0;
        std::string error;
        ASSERT_TRUE(uikit::ReadPng((captures / name).string(), pixels, pw, ph, error)) << error;
        ASSERT_EQ(w, pw);
        ASSERT_EQ(h, ph);
        const int u = frame + 1;
        const SwayPose e = SwayExpected(u < kSwayRewriteUpdate ? built : rewritten, log.at(u).time);
        std::vector<SwayPoint> corners;
        for (int corner = 0; corner < 8; ++corner)
        {
            const double lx = (corner & 1) ? 0.5 : -0.5, ly = (corner & 2) ? 0.5 : -0.5, lz = (corner & 4) ? 0.5 : -0.5;
            // About y as the engine turns: +z goes to +x.
            const double x = kSwayHolderX + e.x + lx * std::cos(e.angle) + lz * std::sin(e.angle);
            const double z = kSwayHolderZ + e.z - lx * std::sin(e.angle) + lz * std::cos(e.angle);
            SwayPoint p;
            SwayProject(x, kSwayHolderY + e.y + ly, z, w, h, p.x, p.y);
            corners.push_back(p);
        }
        const std::vector<SwayPoint> hull = SwayConvexHull(corners);
        int inside = 0, outside = 0, wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const double distance = SwaySignedDistance(hull, {column + 0.5, row + 0.5});
                const uint8_t* rgba = &pixels[(size_t(row) * w + column) * 4];
                if (distance > 0.75)
                {
                    ++inside;
                    wrong += rgba[0] > rgba[2] + 20 ? 0 : 1;
                }
                else if (distance < -0.75 && SwaySkyAbove(column, row, w, h))
                {
                    ++outside;
                    wrong += rgba[2] > rgba[0] + 20 ? 0 : 1;
                }
            }
        EXPECT_GT(inside, 300) << "frame " << frame;
        EXPECT_GT(outside, 4000) << "frame " << frame;
        EXPECT_EQ(0, wrong) << "frame " << frame << ": pixels of the wrong colour";
        framesRead[frame] = pixels;
    }
    EXPECT_FALSE(framesRead[60] == framesRead[180]) << "the cube moved between frames 60 and 180";
}
