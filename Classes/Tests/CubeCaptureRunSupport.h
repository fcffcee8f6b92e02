#pragma once

// What the player runs of one cube in a scene of a test's own share: the sample's sources laid
// out for the test's scene, a copy of the sample bundle whose data the builder remakes from them,
// the player's run and its log, the Hermite keys of the curves a cube follows, and the check of a
// captured frame against the outline of the cube's projected corners, seen by the scenes' camera
// (at (0, 1, -3), looking along +z, 60 degrees vertically).

#include "Classes/Tests/CaptureRunSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

constexpr const char* kCubeRunNeeds = "needs ZOLVA_SOURCE_DIR, the sample bundle (ninja SampleBundle), PlayerDataBuilder and zolva-player";

// Whether such a run can be made here: the sources, the sample bundle, the builder and the player.
inline bool CubeRunPossible()
{
    const std::filesystem::path bin = TestProgramFolder();
    return std::getenv("ZOLVA_SOURCE_DIR") != nullptr && std::filesystem::exists(bin.parent_path() / "SampleBundle/Data/globalgamemanagers") &&
           std::filesystem::exists(bin / "PlayerDataBuilder") && std::filesystem::exists(bin / "zolva-player");
}

// <root>/sources: a copy of the sample's player data sources, for the test to write its scene into.
inline std::filesystem::path CubeRunLaySources(const std::filesystem::path& root)
{
    const std::filesystem::path sources = root / "sources";
    std::filesystem::copy(std::filesystem::path(std::getenv("ZOLVA_SOURCE_DIR")) / "SampleData/PlayerData", sources,
                          std::filesystem::copy_options::recursive);
    return sources;
}

// The scene text (level0.txt) of such a run: the render settings with the sky, `assets` (clip lines),
// the camera at (0, 1, -3) and the sun, the test's `objects` (among them "Cube"), the cube's diffuse
// material `material` of the colour `colour` ("r,g,b,a") and the sky's, the camera's, the sun's and
// the cube's mesh and renderer components, and last the test's `scripts` lines.
inline std::string CubeRunScene(const std::string& assets, const std::string& objects, const std::string& material, const std::string& colour,
                                const std::string& scripts)
{
    return "@RenderSettings ambientSky=0.22,0.22,0.26,1 skybox=Sky\n"
           "@LightmapSettings\n" +
           assets +
           "MainCamera - 0 1 -3\n"
           "Light - 2 4 -1 rot=25,-20,0\n" +
           objects + "material " + material + " shader=Shaders/Diffuse.shader color=_Color:" + colour +
           "\n"
           "material Sky shader=Shaders/Skybox.shader color=_SkyTint:0.35,0.55,0.85,1 color=_GroundColor:0.3,0.28,0.25,1\n"
           "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=1\n"
           "= Light Light type=1 color=1,0.96,0.9 intensity=1 shadows=0\n"
           "= Cube MeshFilter model=Models/box.model.txt\n"
           "= Cube MeshRenderer material=" +
           material + "\n" + scripts;
}

// <root>/bundle: a copy of the sample bundle whose data the builder remade from <root>/sources.
// The builder's exit status; what it printed in `output`.
inline int CubeRunBuildBundle(const std::filesystem::path& root, std::string& output)
{
    const std::filesystem::path bin = TestProgramFolder();
    const std::filesystem::path made = root / "bundle", builderOutput = root / "builder.txt";
    std::filesystem::copy(bin.parent_path() / "SampleBundle", made, std::filesystem::copy_options::recursive);
    const int status = std::system((ShellQuoted(bin / "PlayerDataBuilder") + " " + ShellQuoted(root / "sources") + " " +
                                    ShellQuoted(made / "Data") + " > " + ShellQuoted(builderOutput) + " 2>&1")
                                       .c_str());
    output = ReadTextFile(builderOutput);
    return status;
}

// The player on <root>/bundle, headless and verbose, for `frames` frames on a w x h screen (scale
// 1), capturing every `captureEvery`th frame into <root>/captures. Its exit status; what it printed
// in `output`.
inline int CubeRunPlay(const std::filesystem::path& root, int frames, int captureEvery, int w, int h, std::string& output)
{
    const std::filesystem::path bin = TestProgramFolder(), playerOutput = root / "player.txt";
    const std::string sandboxPlace = std::filesystem::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(root / "bundle") +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(frames) + " --capture " +
                                ShellQuoted(root / "captures") + " --capture-every " + std::to_string(captureEvery) + " --screen " +
                                std::to_string(w) + "x" + std::to_string(h) + "@1 > " + ShellQuoted(playerOutput) + " 2>&1";
    const int status = std::system(command.c_str());
    output = ReadTextFile(playerOutput);
    return status;
}

struct CubeRunKey
{
    double time, value, inSlope, outSlope;
};
using CubeRunCurve = std::vector<CubeRunKey>;

// The Hermite segment around t, its value held before the first key and after the last.
inline double CubeRunHermite(const CubeRunCurve& keys, double t)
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
    const CubeRunKey& a = keys[i - 1];
    const CubeRunKey& b = keys[i];
    const double dx = b.time - a.time, s = (t - a.time) / dx, s2 = s * s, s3 = s2 * s;
    return a.value * (2 * s3 - 3 * s2 + 1) + a.outSlope * dx * (s3 - 2 * s2 + s) + b.inSlope * dx * (s3 - s2) + b.value * (3 * s2 - 2 * s3);
}

constexpr double kCubeRunEyeY = 1.0, kCubeRunEyeZ = -3.0;

struct CubeRunPoint
{
    double x, y;
};

// Pixel (column, row from the top) of a world point seen by the scenes' camera on a w x h image.
inline CubeRunPoint CubeRunProject(double x, double y, double z, int w, int h)
{
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(w) / double(h), depth = z - kCubeRunEyeZ;
    return {(x * cot / aspect / depth + 1.0) * 0.5 * w, (1.0 - (y - kCubeRunEyeY) * cot / depth) * 0.5 * h};
}

// Counter-clockwise in image coordinates (monotone chain); at least three points given.
inline std::vector<CubeRunPoint> CubeRunConvexHull(std::vector<CubeRunPoint> points)
{
    std::sort(points.begin(), points.end(),
              [](const CubeRunPoint& l, const CubeRunPoint& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    auto cross = [](const CubeRunPoint& o, const CubeRunPoint& p, const CubeRunPoint& q)
    { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    std::vector<CubeRunPoint> hull(points.size() * 2);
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

// The silhouette of a unit cube centred at (x, y, z) and turned by `angle` radians about y: the
// hull of its eight projected corners on a w x h image.
inline std::vector<CubeRunPoint> CubeRunOutline(double x, double y, double z, double angle, int w, int h)
{
    std::vector<CubeRunPoint> corners;
    for (int corner = 0; corner < 8; ++corner)
    {
        const double lx = (corner & 1) ? 0.5 : -0.5, ly = (corner & 2) ? 0.5 : -0.5, lz = (corner & 4) ? 0.5 : -0.5;
        // About y as the engine turns: +z goes to +x.
        corners.push_back(CubeRunProject(x + lx * std::cos(angle) + lz * std::sin(angle), y + ly,
                                         z - lx * std::sin(angle) + lz * std::cos(angle), w, h));
    }
    return CubeRunConvexHull(corners);
}

// Distance from the hull's boundary: positive inside, negative outside (for points outside, the
// largest distance beyond an edge line, which is never more than the true distance).
inline double CubeRunSignedDistance(const std::vector<CubeRunPoint>& hull, CubeRunPoint p)
{
    double smallest = 1e9;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const CubeRunPoint& a = hull[i];
        const CubeRunPoint& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
        smallest = std::min(smallest, (ex * (p.y - a.y) - ey * (p.x - a.x)) / length);
    }
    return smallest;
}

// The sky shader blends towards the ground colour below a view-direction height of 0.05: only
// pixels looking higher show the pure sky tint.
inline bool CubeRunSkyAbove(int column, int row, int w, int h)
{
    const double t = std::tan(30.0 * M_PI / 180.0);
    const double dx = (2.0 * (column + 0.5) / w - 1.0) * t * w / h, dy = (1.0 - 2.0 * (row + 0.5) / h) * t;
    return dy / std::sqrt(dx * dx + dy * dy + 1.0) > 0.06;
}

struct CubeRunJudged
{
    int inside = 0, outside = 0, wrong = 0;
};

// Every pixel centre more than 0.75 pixels inside the outline must show the cube (`isCube` tells
// from the RGBA bytes), every one more than 0.75 pixels outside it and above the horizon the sky
// (blue above red); the rasterizer's edge pixels between are not judged.
template <typename IsCube>
CubeRunJudged CubeRunJudgeFrame(const CapturedFrame& frame, const std::vector<CubeRunPoint>& outline, IsCube isCube)
{
    CubeRunJudged judged;
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
        {
            const double distance = CubeRunSignedDistance(outline, {column + 0.5, row + 0.5});
            const uint8_t* rgba = frame.Pixel(column, row);
            if (distance > 0.75)
            {
                ++judged.inside;
                judged.wrong += isCube(rgba) ? 0 : 1;
            }
            else if (distance < -0.75 && CubeRunSkyAbove(column, row, frame.width, frame.height))
            {
                ++judged.outside;
                judged.wrong += rgba[2] > rgba[0] + 20 ? 0 : 1;
            }
        }
    return judged;
}

// The player's verbose log of one frame: the lines after the previous frame's "Frame" line.
inline std::string CubeRunFrameLog(const std::string& text, int frame)
{
    const size_t end = text.find("Frame " + std::to_string(frame) + ": time ");
    if (end == std::string::npos)
        return std::string();
    const size_t begin = frame == 0 ? 0 : text.rfind("Frame " + std::to_string(frame - 1) + ": time ", end);
    return text.substr(begin == std::string::npos ? 0 : begin, end - (begin == std::string::npos ? 0 : begin));
}

// The numbers of an Animator's verbose bone line ("Animator <animator>: bone <bone> position (...)
// rotation (...)"): position x, y, z and rotation x, y, z, w.
inline bool CubeRunBoneLine(const std::string& log, const char* animator, const char* bone, double values[7])
{
    const std::string head = std::string("Animator ") + animator + ": bone " + bone + " position (";
    const size_t at = log.find(head);
    if (at == std::string::npos)
        return false;
    const std::string line = log.substr(at + head.size(), log.find('\n', at) - at - head.size());
    return std::sscanf(line.c_str(), "%lf, %lf, %lf) rotation (%lf, %lf, %lf, %lf)", &values[0], &values[1], &values[2], &values[3], &values[4],
                       &values[5], &values[6]) == 7;
}

// A capture test's scene: the camera at (0, 1, -3), the sun and the sky, `materials` (whole lines),
// and the sample scene's block of lines from the one starting with `first` through the one
// starting with `last`, with the line of `object` ("<object> - x y z") moved to (x, y, z). Empty
// when the sample scene holds no such block.
inline std::string CubeRunSampleBlockScene(const std::filesystem::path& sampleScene, const std::string& first, const std::string& last,
                                           const std::string& object, double x, double y, double z, const std::string& materials = std::string())
{
    std::ifstream in(sampleScene);
    std::vector<std::string> block;
    bool inside = false;
    for (std::string line; std::getline(in, line);)
    {
        inside = inside || line.rfind(first, 0) == 0;
        if (!inside)
            continue;
        if (line.rfind(object + " - ", 0) == 0)
        {
            std::ostringstream moved;
            moved << object << " - " << x << " " << y << " " << z;
            line = moved.str();
        }
        block.push_back(line);
        if (line.rfind(last, 0) == 0)
            break;
    }
    if (block.empty() || block.back().rfind(last, 0) != 0)
        return std::string();
    std::string text = "@RenderSettings ambientSky=0.22,0.22,0.26,1 skybox=Sky\n@LightmapSettings\n"
                       "MainCamera - 0 1 -3\nLight - 2 4 -1 rot=25,-20,0\n" +
                       materials +
                       "material Sky shader=Shaders/Skybox.shader color=_SkyTint:0.35,0.55,0.85,1 color=_GroundColor:0.3,0.28,0.25,1\n"
                       "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=1\n"
                       "= Light Light type=1 color=1,0.96,0.9 intensity=1 shadows=0\n";
    for (const std::string& line : block)
        text += line + "\n";
    return text;
}
