#pragma once

// What the tests that run the player on the sample bundle share: the bundle the build makes
// beside the test programs, the shell's entry called with a list of arguments, the frames it
// captures, and the numbers of the sample's first scene the tests work their expected pixels out
// from (in double precision, apart from the engine's float maths they check).

#include "Classes/ShellMain.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Camera/Tests/SceneVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// <build>/bin, where the test programs and the player live.
inline std::filesystem::path TestProgramFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// <build>: the test programs live in <build>/bin.
inline std::filesystem::path BuildFolderOfTestProgram()
{
    return TestProgramFolder().parent_path();
}

// A path in single quotes, for a shell command line.
// Whether a captured pixel is within `tolerance` of an RGB colour on each channel; its RGB as text
// for a failure message.
inline bool NearColour(const uint8_t* p, const int (&c)[3], int tolerance)
{
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
}
inline std::string DescribePixel(const uint8_t* p) { return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }

inline std::string ShellQuoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// A file's whole text (empty when it cannot be read).
inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run's log (its output's text) line by line.
inline std::vector<std::string> LogLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// How many lines of the log are exactly `line`.
inline int CountLogLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (const std::string& each : LogLines(text))
        count += each == line;
    return count;
}

// How many lines of the log begin with `start`.
inline int CountLogLinesStarting(const std::string& text, const std::string& start)
{
    int count = 0;
    for (const std::string& each : LogLines(text))
        count += each.compare(0, start.size(), start) == 0;
    return count;
}

// The lines of the log that begin with one of the prefixes, in order.
inline std::vector<std::string> LogLinesStarting(const std::string& text, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> lines;
    for (const std::string& each : LogLines(text))
        for (const std::string& prefix : prefixes)
            if (each.compare(0, prefix.size(), prefix) == 0)
            {
                lines.push_back(each);
                break;
            }
    return lines;
}

inline std::string SampleBundleBesideTestProgram()
{
    return (BuildFolderOfTestProgram() / "SampleBundle").string();
}

// The shell's entry with these arguments (the first one names the program); its exit status.
inline int RunShellWithArguments(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return ZolvaShellMain((int)argv.size(), argv.data());
}

// One "frame-NNNNNN.png" of a capture folder, as RGBA rows from the top.
struct CapturedFrame
{
    bool read = false;
    std::string error; // why it could not be read
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    const uint8_t* Pixel(int x, int row) const { return &rgba[(size_t(row) * width + x) * 4]; }
};

// The decoded movie frame a captured frame shows, with the movie drawn at (left, top) in the
// frame's pixels, scaled by `scale`: the least mean difference over a grid of movie pixels (every
// 12th, from decoded BGRA frames of movieW x movieH). Returns its index (-1 without frames) and
// sets `difference` to that mean.
template<class DecodedFrames>
int ClosestDecodedFrame(const CapturedFrame& frame, const DecodedFrames& frames, int movieW, int movieH, double left, double top, double scale,
                        double& difference)
{
    int best = -1;
    difference = 1e9;
    for (size_t j = 0; j < frames.size(); ++j)
    {
        double sum = 0;
        int n = 0;
        for (int my = 6; my < movieH; my += 12)
            for (int mx = 6; mx < movieW; mx += 12)
            {
                const uint8_t* p = frame.Pixel(int(left + (mx + 0.5) * scale), int(top + (my + 0.5) * scale));
                const uint8_t* m = &frames[j][(size_t(my) * size_t(movieW) + size_t(mx)) * 4];
                sum += std::abs(p[0] - m[2]) + std::abs(p[1] - m[1]) + std::abs(p[2] - m[0]);
                n += 3;
            }
        if (n > 0 && sum / n < difference)
        {
            difference = sum / n;
            best = int(j);
        }
    }
    return best;
}

inline CapturedFrame ReadCapturedFrame(const std::string& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%06d.png", index);
    CapturedFrame frame;
    frame.read = uikit::ReadPng(folder + name, frame.rgba, frame.width, frame.height, frame.error);
    return frame;
}

// A PNG file read as a captured frame is (a saved picture, a snapshot, a mail's attachment).
inline CapturedFrame ReadPngFrame(const std::filesystem::path& path)
{
    CapturedFrame frame;
    frame.read = uikit::ReadPng(path.string(), frame.rgba, frame.width, frame.height, frame.error);
    return frame;
}

// The share of the pixels of two pictures of one size (outside the square of half size `skip`
// about (cx, cy)) whose channels are within 2 of each other; 0 for pictures of other sizes.
inline double FrameSameShare(const CapturedFrame& a, const CapturedFrame& b, double cx = -1e9, double cy = -1e9, double skip = 0)
{
    if (a.width != b.width || a.height != b.height || a.width == 0 || a.rgba.size() != b.rgba.size())
        return 0;
    size_t same = 0, total = 0;
    for (int row = 0; row < a.height; ++row)
        for (int x = 0; x < a.width; ++x)
        {
            if (std::fabs(x + 0.5 - cx) <= skip && std::fabs(row + 0.5 - cy) <= skip)
                continue;
            const uint8_t *p = a.Pixel(x, row), *q = b.Pixel(x, row);
            ++total;
            same += std::abs(p[0] - q[0]) <= 2 && std::abs(p[1] - q[1]) <= 2 && std::abs(p[2] - q[2]) <= 2;
        }
    return total > 0 ? double(same) / double(total) : 0;
}

// A shell run in a child process (a launch sets up process-wide engine state once): the run's
// exit status, its summary, the threading mode the engine's device was made with, and every frame
// it captured into the folder given with "--capture".
struct ShellChildRun
{
    int status = -1, threadingMode = -1, renderer = -1, api = -1;
    long frames = -1, presented = -1, drawables = -1, captured = -1, deviceClears = -1, drawablePasses = -1, drawableDraws = -1;
    std::vector<CapturedFrame> images;
};

inline ShellChildRun RunShellInChildProcess(const std::vector<std::string>& args, const std::string& captures)
{
    const std::string summaryPath = captures + ".summary";
    const pid_t child = ::fork();
    if (child == 0)
    {
        const int status = RunShellWithArguments(args);
        const ShellRunSummary& s = GetShellRunSummary();
        if (FILE* f = std::fopen(summaryPath.c_str(), "w"))
        {
            std::fprintf(f, "%d %d %d %d %ld %ld %ld %ld %ld %ld %ld\n", status, (int)GetGfxThreadingMode(), s.deviceRenderer, s.renderingAPI, s.frames,
                         s.presented, s.drawablesPresented, s.captured, s.deviceClears, s.drawablePasses, s.drawableDraws);
            std::fclose(f);
        }
        std::fflush(nullptr);
        ::_exit(0);
    }
    ShellChildRun run;
    int waitStatus = 0;
    if (child < 0 || ::waitpid(child, &waitStatus, 0) != child || !WIFEXITED(waitStatus))
        return run;
    std::ifstream in(summaryPath);
    in >> run.status >> run.threadingMode >> run.renderer >> run.api >> run.frames >> run.presented >> run.drawables >> run.captured >>
        run.deviceClears >> run.drawablePasses >> run.drawableDraws;
    for (long index = 0; index < run.captured; ++index)
        run.images.push_back(ReadCapturedFrame(captures, (int)index));
    return run;
}

// The player run the first-scene tests share: two frames at 64 x 48 points (scale 2) on the sample
// bundle, captures into the folder; frame 2, checked to be 128 x 96 pixels. A failed run or a
// frame of another size comes back unread, with the reason.
inline CapturedFrame CaptureSampleFrameTwo(const char* program, const std::string& bundle, const std::string& captures)
{
    std::vector<std::string> args = {program, bundle, "--temporary-sandbox", "--headless", "--frames", "2", "--capture", captures,
                                     "--capture-every", "2", "--screen", "64x48@2"};
    CapturedFrame frame;
    const int status = RunShellWithArguments(args);
    if (status != 0)
    {
        frame.error = "the player ended with status " + std::to_string(status);
        return frame;
    }
    frame = ReadCapturedFrame(captures, 2);
    if (frame.read && (frame.width != 128 || frame.height != 96))
    {
        frame.read = false;
        frame.error = "the frame is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) + ", not 128 x 96";
    }
    return frame;
}

// level0.txt: the render settings' ambient colour and squared-exponential fog, and the sun (its
// colour times intensity; turned 25 degrees down about x, then -20 about y, from forward +z).
const SceneVec kSampleAmbient = {0.22, 0.22, 0.26};
const SceneVec kSampleFogColour = {0.62, 0.66, 0.72};
constexpr double kSampleFogDensity = 0.08;
const SceneVec kSampleSunColour = {1.0, 0.96, 0.9};

// The direction the sun shines along (its forward axis).
inline SceneVec SampleSunForward()
{
    const double down = 25.0 * M_PI / 180.0, turn = -20.0 * M_PI / 180.0;
    return {std::sin(turn) * std::cos(down), -std::sin(down), std::cos(turn) * std::cos(down)};
}

// Towards the sun: the other way.
inline SceneVec SampleToSun()
{
    return SampleSunForward() * -1.0;
}

// The sample's diffuse shading after the lighting: mixed towards the fog colour by
// exp(-(density x view depth)^2).
inline SceneVec SampleFogged(SceneVec lit, double viewDepth)
{
    const double fog = std::exp(-(kSampleFogDensity * viewDepth) * (kSampleFogDensity * viewDepth));
    return kSampleFogColour * (1.0 - fog) + lit * fog;
}

// The scene's cameras look along +z with +y up, 60 degrees vertically; the main one starts here.
constexpr double kSampleCameraFov = 60.0;
const SceneVec kSampleCameraPosition = {0.0, 1.0, -3.0};

// The fill light (a point light casting no shadow): colour times intensity, its place and range.
const SceneVec kSampleFillLight = {0.45 * 1.5, 0.6 * 1.5, 1.0 * 1.5};
const SceneVec kSampleFillPosition = {-1.5, 1.6, -1.2};
constexpr double kSampleFillRange = 6.0;

// A point light's falloff over the squared distance in ranges t: 1 / (1 + 25 t), faded linearly to
// nothing between t = 0.64 and the range.
inline double SampleFillFalloff(double t)
{
    const double a = 1.0 / (1.0 + 25.0 * t);
    return t < 0.64 ? a : t <= 1.0 ? a * (1.0 - (t - 0.64) / 0.36) : 0.0;
}

// The lit boxes: unit cubes at their parts' world places (Skeleton at (0, 1, 0) added), turned by
// Euler angles in degrees (about z, then x, then y), with their materials' colours. The heart's
// script lifts it by kSampleHeartStep per update.
struct SampleBox
{
    const char* name;
    SceneVec centre;
    SceneVec degrees;
    SceneVec albedo;
};
const SceneVec kSampleBoneAlbedo = {0.62, 0.6, 0.54};
const SceneVec kSampleHeartAlbedo = {0.58, 0.1, 0.12};
const SampleBox kSampleSkull = {"Skull", {1.3, 1.85, 1.8}, {0.0, -15.0, 0.0}, kSampleBoneAlbedo};
const SampleBox kSampleRibcage = {"Ribcage", {0.0, 1.3, 1.0}, {0.0, 45.0, 0.0}, kSampleBoneAlbedo};
const SampleBox kSampleHeart = {"Heart", {-1.2, 1.05, -0.3}, {0.0, 15.0, 0.0}, kSampleHeartAlbedo};
constexpr double kSampleHeartStep = 0.01;

// The heart, and all the boxes, once the heart's script has run `updates` times.
inline SampleBox SampleHeartAfterUpdates(int updates)
{
    SampleBox heart = kSampleHeart;
    heart.centre.y += kSampleHeartStep * updates;
    return heart;
}
inline std::vector<SampleBox> SampleBoxesAfterUpdates(int updates)
{
    return {kSampleSkull, kSampleRibcage, SampleHeartAfterUpdates(updates)};
}

// A box's turn applied to a vector (z, then x, then y, each counter-clockwise seen down its axis
// as the engine turns: +z goes to -y about x and to +x about y), and undone.
inline SceneVec SampleTurn(SceneVec v, SceneVec degrees)
{
    const double ax = degrees.x * M_PI / 180.0, ay = degrees.y * M_PI / 180.0, az = degrees.z * M_PI / 180.0;
    v = {v.x * std::cos(az) - v.y * std::sin(az), v.x * std::sin(az) + v.y * std::cos(az), v.z};
    v = {v.x, v.y * std::cos(ax) - v.z * std::sin(ax), v.y * std::sin(ax) + v.z * std::cos(ax)};
    return {v.x * std::cos(ay) + v.z * std::sin(ay), v.y, -v.x * std::sin(ay) + v.z * std::cos(ay)};
}
inline SceneVec SampleUnturn(SceneVec v, SceneVec degrees)
{
    const double ax = degrees.x * M_PI / 180.0, ay = degrees.y * M_PI / 180.0, az = degrees.z * M_PI / 180.0;
    v = {v.x * std::cos(ay) - v.z * std::sin(ay), v.y, v.x * std::sin(ay) + v.z * std::cos(ay)};
    v = {v.x, v.y * std::cos(ax) + v.z * std::sin(ax), -v.y * std::sin(ax) + v.z * std::cos(ax)};
    return {v.x * std::cos(az) + v.y * std::sin(az), -v.x * std::sin(az) + v.y * std::cos(az), v.z};
}

// Corner `index` (bits 0, 1, 2: +x, +y, +z half) of a box in the world.
inline SceneVec SampleBoxCorner(const SampleBox& box, int index)
{
    const SceneVec local = {(index & 1) != 0 ? 0.5 : -0.5, (index & 2) != 0 ? 0.5 : -0.5, (index & 4) != 0 ? 0.5 : -0.5};
    return box.centre + SampleTurn(local, box.degrees);
}

// Slab test in the box's own frame: does the ray from `from` along `dir` meet the box grown by
// `grow` (shrunk when negative) between 1e-6 and maxT? Gives the distance where it enters and the
// world normal of the face it enters through (none for a ray starting inside).
inline bool SampleRayHitsBox(SceneVec from, SceneVec dir, const SampleBox& box, double grow, double maxT, double* hitT = nullptr,
                             SceneVec* hitNormal = nullptr)
{
    const SceneVec lo = SampleUnturn(from - box.centre, box.degrees), ld = SampleUnturn(dir, box.degrees);
    const double o[3] = {lo.x, lo.y, lo.z}, d[3] = {ld.x, ld.y, ld.z};
    const double half = 0.5 + grow;
    double near = 1e-6, far = maxT;
    int axis = -1;
    double side = 0;
    for (int a = 0; a < 3; ++a)
    {
        if (std::fabs(d[a]) < 1e-12)
        {
            if (o[a] < -half || o[a] > half)
                return false;
            continue;
        }
        double t0 = (-half - o[a]) / d[a], t1 = (half - o[a]) / d[a];
        double entered = -1;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            entered = 1;
        }
        if (t0 > near)
        {
            near = t0;
            axis = a;
            side = entered;
        }
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    if (hitT != nullptr)
        *hitT = near;
    if (hitNormal != nullptr)
    {
        const SceneVec local = {axis == 0 ? side : 0.0, axis == 1 ? side : 0.0, axis == 2 ? side : 0.0};
        *hitNormal = SampleTurn(local, box.degrees);
    }
    return true;
}

inline bool SampleRayHitsAnyBox(SceneVec from, SceneVec dir, const std::vector<SampleBox>& boxes, double grow, double maxT)
{
    for (const SampleBox& box : boxes)
        if (SampleRayHitsBox(from, dir, box, grow, maxT))
            return true;
    return false;
}

// The sample's diffuse shading at a point of the given normal, before fog: the material's colour
// times the ambient light, plus the sun over N.L where it reaches, plus the fill light over N.L
// and its falloff.
inline SceneVec SampleLit(SceneVec albedo, SceneVec at, SceneVec normal, bool sunlit)
{
    const double nl = sunlit ? std::max(0.0, SceneDot(normal, SampleToSun())) : 0.0;
    const SceneVec toFill = kSampleFillPosition - at;
    const double fillDistance = SceneLength(toFill);
    const double fill = std::max(0.0, SceneDot(normal, toFill) / fillDistance) *
                        SampleFillFalloff(fillDistance * fillDistance / (kSampleFillRange * kSampleFillRange));
    const SceneVec light = kSampleAmbient + kSampleSunColour * nl + kSampleFillLight * fill;
    return {albedo.x * light.x, albedo.y * light.y, albedo.z * light.z};
}

// The ray through the centre of pixel (column, row from the top) of a w x h image seen by such a
// camera, with a view-axis component of 1.
inline SceneVec SampleCameraPixelRay(int column, int row, int w, int h)
{
    const double tanHalf = std::tan(kSampleCameraFov * 0.5 * M_PI / 180.0);
    const double ndcX = (column + 0.5) / w * 2.0 - 1.0;
    const double ndcY = 1.0 - (row + 0.5) / h * 2.0;
    return {ndcX * tanHalf * double(w) / double(h), ndcY * tanHalf, 1.0};
}
