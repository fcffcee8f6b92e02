// The sample's render stage end to end: the player runs the sample bundle as tools/run.sh starts it
// (the same entry, headless, capturing every fifth frame), and the stage's script moves the main
// camera, builds meshes from arrays, shows the texture a second camera draws into on a quad,
// changes a material colour by name and swaps the white sun for a pure red one. Each probe's colour is computed here
// from the scene's numbers and the sample's Lambert-and-fog shading, never taken from a capture.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct Vec
{
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Normalized(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

// level0.txt: the render settings, the two suns (both turned 25 degrees down about x, then -20
// about y, from their forward +z), the stage and its material's first colour;
// Sample.StageDirector: the second colour and its panels' corners.
const Vec kAmbient = {0.22, 0.22, 0.26};
const Vec kFogColour = {0.62, 0.66, 0.72};
constexpr double kFogDensity = 0.08;
const Vec kSunColour = {1.0, 0.96, 0.9};
const Vec kRedSunColour = {1.0, 0.0, 0.0};
constexpr double kSunDown = 25.0 * M_PI / 180.0, kSunTurn = -20.0 * M_PI / 180.0;
// The suns shine along their forward axis; the direction towards them is the other way.
const Vec kToSun = {-std::sin(kSunTurn) * std::cos(kSunDown), std::sin(kSunDown), -std::cos(kSunTurn) * std::cos(kSunDown)};
const Vec kClayFirst = {0.8, 0.7, 0.5};
const Vec kClaySecond = {0.3, 0.6, 0.75};
const Vec kStage = {20.0, 1.0, 0.0};
const Vec kPanels = kStage + Vec{-1.0, 0.0, 0.0};
const Vec kScreen = kStage + Vec{1.3, 0.0, 0.0};
constexpr double kScreenHalf = 0.7;
const Vec kStageCamera = kStage + Vec{-0.5, 0.0, -1.5};
// The main camera starts at (0, 1, -3) and the script moves it three units in front of the stage.
const Vec kMainCameraMoved = kStage + Vec{0.0, 0.0, -3.0};
constexpr double kFovDegrees = 60.0;

// A flat quad (centre, two half-axes): where a ray meets it, if it does.
struct Panel
{
    Vec a, b, c, d; // counter-clockwise seen from the front, as the script lists them
};
const Panel kFrontPanel = {kPanels + Vec{0.5, -0.5, 0}, kPanels + Vec{-0.5, -0.5, 0}, kPanels + Vec{-0.5, 0.5, 0}, kPanels + Vec{0.5, 0.5, 0}};
const Panel kTurnedPanel = {kPanels + Vec{1.3, -0.5, 0.6}, kPanels + Vec{0.5, -0.5, 0}, kPanels + Vec{0.5, 0.5, 0}, kPanels + Vec{1.3, 0.5, 0.6}};

// The outward normal from the corners' order (the order the engine's front faces follow): it
// must face the cameras.
Vec NormalOf(const Panel& p)
{
    Vec n = Normalized(Cross(p.c - p.b, p.a - p.b));
    return n;
}

// The distance along `dir` (unit z component 1 or not) from `from` to the panel, or -1.
double Hit(const Panel& p, Vec from, Vec dir)
{
    const Vec n = NormalOf(p);
    const double denominator = Dot(n, dir);
    if (std::fabs(denominator) < 1e-9)
        return -1;
    const double t = Dot(p.b - from, n) / denominator;
    if (t <= 0)
        return -1;
    const Vec at = from + dir * t;
    // Inside: within the edge b->a (u) and b->c (v).
    const Vec u = p.a - p.b, v = p.c - p.b, rel = at - p.b;
    const double su = Dot(rel, u) / Dot(u, u), sv = Dot(rel, v) / Dot(v, v);
    return su >= 0 && su <= 1 && sv >= 0 && sv <= 1 ? t : -1;
}

// The sample's diffuse shading: the albedo lit by the ambient colour and the sun over N.L, then
// mixed towards the fog colour by exp(-(density x view depth)^2).
Vec Shade(Vec albedo, Vec sun, Vec normal, double viewDepth)
{
    const double nl = std::max(0.0, Dot(normal, kToSun));
    const Vec lit = {albedo.x * (kAmbient.x + sun.x * nl), albedo.y * (kAmbient.y + sun.y * nl), albedo.z * (kAmbient.z + sun.z * nl)};
    const double fog = std::exp(-(kFogDensity * viewDepth) * (kFogDensity * viewDepth));
    return kFogColour * (1.0 - fog) + lit * fog;
}

// What a camera at `eye` looking along +z sees along `dir`: the nearer panel's shaded colour.
bool ShadePanels(Vec eye, Vec dir, Vec albedo, Vec sun, Vec& colour)
{
    double best = -1;
    for (const Panel* panel : {&kFrontPanel, &kTurnedPanel})
    {
        const double t = Hit(*panel, eye, dir);
        if (t > 0 && (best < 0 || t < best))
        {
            best = t;
            // View depth: the distance along the camera's axis (+z).
            colour = Shade(albedo, sun, NormalOf(*panel), dir.z * t);
        }
    }
    return best > 0;
}

// The ray through the centre of pixel (column, row from the top) of a w x h image seen by a camera
// looking along +z.
Vec PixelRay(int column, int row, int w, int h)
{
    const double tanHalf = std::tan(kFovDegrees * 0.5 * M_PI / 180.0);
    const double aspect = double(w) / double(h);
    const double ndcX = (column + 0.5) / w * 2.0 - 1.0;
    const double ndcY = 1.0 - (row + 0.5) / h * 2.0;
    return {ndcX * tanHalf * aspect, ndcY * tanHalf, 1.0};
}

// The pixel (column, row from the top) where a camera at `eye` looking along +z sees `point`.
void PixelOf(Vec eye, Vec point, int w, int h, int& column, int& row)
{
    const double tanHalf = std::tan(kFovDegrees * 0.5 * M_PI / 180.0);
    const double aspect = double(w) / double(h);
    const Vec v = point - eye;
    column = int(std::floor((v.x / v.z / tanHalf / aspect + 1.0) * 0.5 * w));
    row = int(std::floor((1.0 - v.y / v.z / tanHalf) * 0.5 * h));
}

struct Probe
{
    const char* what;
    int column, row;
    Vec (*expected)(int column, int row, int w, int h, Vec albedo, Vec sun);
};

// A panel seen by the moved main camera.
Vec SeenOnPanel(int column, int row, int w, int h, Vec albedo, Vec sun)
{
    Vec colour{-1, -1, -1};
    EXPECT_TRUE(ShadePanels(kMainCameraMoved, PixelRay(column, row, w, h), albedo, sun, colour)) << "the probe misses the panels";
    return colour;
}

// The screen: its texture coordinate at the pixel, then what the stage camera (square texture, as
// level0.txt describes it) sees through that point of its image.
constexpr int kStageTextureSize = 128;
Vec SeenOnScreen(int column, int row, int w, int h, Vec albedo, Vec sun)
{
    const Vec dir = PixelRay(column, row, w, h);
    const double t = (kScreen.z - kMainCameraMoved.z) / dir.z;
    const Vec at = kMainCameraMoved + dir * t;
    const double u = (at.x - (kScreen.x - kScreenHalf)) / (2 * kScreenHalf);
    const double v = (at.y - (kScreen.y - kScreenHalf)) / (2 * kScreenHalf);
    EXPECT_TRUE(u > 0 && u < 1 && v > 0 && v < 1) << "the probe misses the screen";
    // The texel the texture coordinate falls in, through its centre.
    const int texelX = int(u * kStageTextureSize), texelY = int((1.0 - v) * kStageTextureSize);
    Vec colour{-1, -1, -1};
    EXPECT_TRUE(ShadePanels(kStageCamera, PixelRay(texelX, texelY, kStageTextureSize, kStageTextureSize), albedo, sun, colour))
        << "the stage camera sees no panel there";
    return colour;
}

bool Near(const uint8_t* p, Vec want, double tolerance, std::string& text)
{
    const double w[3] = {want.x * 255.0, want.y * 255.0, want.z * 255.0};
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "got (%d, %d, %d), want (%.1f, %.1f, %.1f)", p[0], p[1], p[2], w[0], w[1], w[2]);
    text = buffer;
    for (int c = 0; c < 3; ++c)
        if (std::fabs(double(p[c]) - w[c]) > tolerance)
            return false;
    return true;
}
}

TEST(StageCaptureRun, ScriptMovesCameraRecoloursAndRendersIntoTextureOnQuad)
{
    const std::string bundle = SampleBundleBesideTestProgram();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const std::string captures = folder / "captures";
    std::vector<std::string> args = {"StageCaptureRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", "36",
                                     "--capture", captures, "--capture-every", "5", "--screen", "64x48@2"};
    ASSERT_EQ(RunShellWithArguments(args), 0);
    EXPECT_EQ(GetShellRunSummary().captured, 8);

    auto read = [&](int frame, std::vector<uint8_t>& pixels, int& w, int& h) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%06d.png", frame);
        std::string error;
        return uikit::ReadPng(captures + name, pixels, w, h, error);
    };
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(read(15, pixels, w, h));
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 96);

    // Probes at the middle row: the centres of both panels, and the screen at a quarter and three
    // quarters of its width (the stage camera's view of the front and of the turned panel).
    const Vec turnedCentre = (kTurnedPanel.a + kTurnedPanel.c) * 0.5;
    const Vec frontCentre = (kFrontPanel.a + kFrontPanel.c) * 0.5;
    Probe probes[4] = {{"front panel", 0, 0, &SeenOnPanel},
                       {"turned panel", 0, 0, &SeenOnPanel},
                       {"screen, left", 0, 0, &SeenOnScreen},
                       {"screen, right", 0, 0, &SeenOnScreen}};
    PixelOf(kMainCameraMoved, frontCentre, w, h, probes[0].column, probes[0].row);
    PixelOf(kMainCameraMoved, turnedCentre, w, h, probes[1].column, probes[1].row);
    PixelOf(kMainCameraMoved, kScreen + Vec{-kScreenHalf * 0.5, 0.0, 0.0}, w, h, probes[2].column, probes[2].row);
    PixelOf(kMainCameraMoved, kScreen + Vec{kScreenHalf * 0.5, 0.0, 0.0}, w, h, probes[3].column, probes[3].row);
    // The front panel faces -z, the turned one (0.6, 0, -0.8): the sun's share on each, by hand.
    EXPECT_NEAR(Dot(NormalOf(kFrontPanel), kToSun), std::cos(kSunTurn) * std::cos(kSunDown), 1e-9);
    EXPECT_NEAR(Dot(NormalOf(kTurnedPanel), kToSun), (-0.6 * std::sin(kSunTurn) + 0.8 * std::cos(kSunTurn)) * std::cos(kSunDown), 1e-9);

    struct Stage
    {
        int frame;
        Vec albedo, sun;
    };
    // Update 10 moves the camera, 20 sets "_Color", 30 swaps the suns; update n is drawn in frame
    // n - 1, so each capture sits five frames after a change.
    const Stage stages[] = {{15, kClayFirst, kSunColour}, {25, kClaySecond, kSunColour}, {35, kClaySecond, kRedSunColour}};
    for (const Stage& stage : stages)
    {
        ASSERT_TRUE(read(stage.frame, pixels, w, h)) << stage.frame;
        for (const Probe& probe : probes)
        {
            const Vec want = probe.expected(probe.column, probe.row, w, h, stage.albedo, stage.sun);
            std::string text;
            EXPECT_TRUE(Near(&pixels[(size_t(probe.row) * w + probe.column) * 4], want, 3.0, text))
                << "frame " << stage.frame << ", " << probe.what << " at (" << probe.column << ", " << probe.row << "): " << text;
        }
    }

    // Under the pure red sun alone green and blue carry the ambient term (fogged at the probe's
    // depth), on the panels and on the screen alike; red carries the red sun's term too. A white
    // sun left on would lift green and blue, one not switched on would leave red at the ambient.
    ASSERT_TRUE(read(35, pixels, w, h));
    for (const Probe& probe : probes)
    {
        const Vec seen = probe.expected(probe.column, probe.row, w, h, kClaySecond, kRedSunColour);
        const Vec unlit = probe.expected(probe.column, probe.row, w, h, kClaySecond, Vec{0, 0, 0});
        const uint8_t* p = &pixels[(size_t(probe.row) * w + probe.column) * 4];
        EXPECT_NEAR(p[1], unlit.y * 255.0, 3.0) << probe.what << ": green is the ambient term";
        EXPECT_NEAR(p[2], unlit.z * 255.0, 3.0) << probe.what << ": blue is the ambient term";
        EXPECT_GT(seen.x - unlit.x, 0.15) << probe.what << ": the red sun adds to red";
        EXPECT_NEAR(p[0], seen.x * 255.0, 3.0) << probe.what;
    }

    // Before update 10 the main camera still looks at the boxes: no probe shows the stage.
    ASSERT_TRUE(read(5, pixels, w, h));
    for (const Probe& probe : probes)
    {
        const Vec stageColour = probe.expected(probe.column, probe.row, w, h, kClayFirst, kSunColour);
        std::string text;
        EXPECT_FALSE(Near(&pixels[(size_t(probe.row) * w + probe.column) * 4], stageColour, 12.0, text))
            << "frame 5 already shows the stage at the " << probe.what << ": " << text;
    }
}
