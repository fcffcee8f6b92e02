// The sample's render stage end to end: the player runs the sample bundle as tools/run.sh starts it
// (the same entry, headless, capturing every fifth frame), and the stage's script moves the main
// camera, builds meshes from arrays, shows the texture a second camera draws into on a quad,
// changes a material colour by name and swaps the white sun for a pure red one. Each probe's colour is computed here
// from the scene's numbers and the sample's Lambert-and-fog shading, never taken from a capture.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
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

// level0.txt: the red sun (the second one, turned like the first), the stage and its material's
// first colour; Sample.StageDirector: the second colour and its panels' corners.
const SceneVec kRedSunColour = {1.0, 0.0, 0.0};
const SceneVec kClayFirst = {0.8, 0.7, 0.5};
const SceneVec kClaySecond = {0.3, 0.6, 0.75};
const SceneVec kStage = {20.0, 1.0, 0.0};
const SceneVec kPanels = kStage + SceneVec{-1.0, 0.0, 0.0};
const SceneVec kScreen = kStage + SceneVec{1.3, 0.0, 0.0};
constexpr double kScreenHalf = 0.7;
const SceneVec kStageCamera = kStage + SceneVec{-0.5, 0.0, -1.5};
// The main camera starts at (0, 1, -3) and the script moves it three units in front of the stage.
const SceneVec kMainCameraMoved = kStage + SceneVec{0.0, 0.0, -3.0};

// A flat quad (centre, two half-axes): where a ray meets it, if it does.
struct Panel
{
    SceneVec a, b, c, d; // counter-clockwise seen from the front, as the script lists them
};
const Panel kFrontPanel = {kPanels + SceneVec{0.5, -0.5, 0}, kPanels + SceneVec{-0.5, -0.5, 0}, kPanels + SceneVec{-0.5, 0.5, 0}, kPanels + SceneVec{0.5, 0.5, 0}};
const Panel kTurnedPanel = {kPanels + SceneVec{1.3, -0.5, 0.6}, kPanels + SceneVec{0.5, -0.5, 0}, kPanels + SceneVec{0.5, 0.5, 0}, kPanels + SceneVec{1.3, 0.5, 0.6}};

// The outward normal from the corners' order (the order the engine's front faces follow): it
// must face the cameras.
SceneVec NormalOf(const Panel& p)
{
    SceneVec n = SceneNormalize(SceneCross(p.c - p.b, p.a - p.b));
    return n;
}

// The distance along `dir` (unit z component 1 or not) from `from` to the panel, or -1.
double Hit(const Panel& p, SceneVec from, SceneVec dir)
{
    const SceneVec n = NormalOf(p);
    const double denominator = SceneDot(n, dir);
    if (std::fabs(denominator) < 1e-9)
        return -1;
    const double t = SceneDot(p.b - from, n) / denominator;
    if (t <= 0)
        return -1;
    const SceneVec at = from + dir * t;
    // Inside: within the edge b->a (u) and b->c (v).
    const SceneVec u = p.a - p.b, v = p.c - p.b, rel = at - p.b;
    const double su = SceneDot(rel, u) / SceneDot(u, u), sv = SceneDot(rel, v) / SceneDot(v, v);
    return su >= 0 && su <= 1 && sv >= 0 && sv <= 1 ? t : -1;
}

// The sample's diffuse shading: the albedo lit by the ambient colour and the sun over N.L, then
// mixed towards the fog colour by exp(-(density x view depth)^2).
SceneVec Shade(SceneVec albedo, SceneVec sun, SceneVec normal, double viewDepth)
{
    const double nl = std::max(0.0, SceneDot(normal, SampleToSun()));
    const SceneVec light = kSampleAmbient + sun * nl;
    return SampleFogged({albedo.x * light.x, albedo.y * light.y, albedo.z * light.z}, viewDepth);
}

// What a camera at `eye` looking along +z sees along `dir`: the nearer panel's shaded colour.
bool ShadePanels(SceneVec eye, SceneVec dir, SceneVec albedo, SceneVec sun, SceneVec& colour)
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

// The pixel (column, row from the top) where a camera at `eye` looking along +z sees `point`.
void PixelOf(SceneVec eye, SceneVec point, int w, int h, int& column, int& row)
{
    const double tanHalf = std::tan(kSampleCameraFov * 0.5 * M_PI / 180.0);
    const double aspect = double(w) / double(h);
    const SceneVec v = point - eye;
    column = int(std::floor((v.x / v.z / tanHalf / aspect + 1.0) * 0.5 * w));
    row = int(std::floor((1.0 - v.y / v.z / tanHalf) * 0.5 * h));
}

struct Probe
{
    const char* what;
    int column, row;
    SceneVec (*expected)(int column, int row, int w, int h, SceneVec albedo, SceneVec sun);
};

// A panel seen by the moved main camera.
SceneVec SeenOnPanel(int column, int row, int w, int h, SceneVec albedo, SceneVec sun)
{
    SceneVec colour{-1, -1, -1};
    EXPECT_TRUE(ShadePanels(kMainCameraMoved, SampleCameraPixelRay(column, row, w, h), albedo, sun, colour)) << "the probe misses the panels";
    return colour;
}

// The screen: its texture coordinate at the pixel, then what the stage camera (square texture, as
// level0.txt describes it) sees through that point of its image.
constexpr int kStageTextureSize = 128;
SceneVec SeenOnScreen(int column, int row, int w, int h, SceneVec albedo, SceneVec sun)
{
    const SceneVec dir = SampleCameraPixelRay(column, row, w, h);
    const double t = (kScreen.z - kMainCameraMoved.z) / dir.z;
    const SceneVec at = kMainCameraMoved + dir * t;
    const double u = (at.x - (kScreen.x - kScreenHalf)) / (2 * kScreenHalf);
    const double v = (at.y - (kScreen.y - kScreenHalf)) / (2 * kScreenHalf);
    EXPECT_TRUE(u > 0 && u < 1 && v > 0 && v < 1) << "the probe misses the screen";
    // The texel the texture coordinate falls in, through its centre.
    const int texelX = int(u * kStageTextureSize), texelY = int((1.0 - v) * kStageTextureSize);
    SceneVec colour{-1, -1, -1};
    EXPECT_TRUE(ShadePanels(kStageCamera, SampleCameraPixelRay(texelX, texelY, kStageTextureSize, kStageTextureSize), albedo, sun, colour))
        << "the stage camera sees no panel there";
    return colour;
}

bool Near(const uint8_t* p, SceneVec want, double tolerance, std::string& text)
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

    CapturedFrame captured = ReadCapturedFrame(captures, 15);
    ASSERT_TRUE(captured.read) << captured.error;
    const int w = captured.width, h = captured.height;
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 96);

    // Probes at the middle row: the centres of both panels, and the screen at a quarter and three
    // quarters of its width (the stage camera's view of the front and of the turned panel).
    const SceneVec turnedCentre = (kTurnedPanel.a + kTurnedPanel.c) * 0.5;
    const SceneVec frontCentre = (kFrontPanel.a + kFrontPanel.c) * 0.5;
    Probe probes[4] = {{"front panel", 0, 0, &SeenOnPanel},
                       {"turned panel", 0, 0, &SeenOnPanel},
                       {"screen, left", 0, 0, &SeenOnScreen},
                       {"screen, right", 0, 0, &SeenOnScreen}};
    PixelOf(kMainCameraMoved, frontCentre, w, h, probes[0].column, probes[0].row);
    PixelOf(kMainCameraMoved, turnedCentre, w, h, probes[1].column, probes[1].row);
    PixelOf(kMainCameraMoved, kScreen + SceneVec{-kScreenHalf * 0.5, 0.0, 0.0}, w, h, probes[2].column, probes[2].row);
    PixelOf(kMainCameraMoved, kScreen + SceneVec{kScreenHalf * 0.5, 0.0, 0.0}, w, h, probes[3].column, probes[3].row);
    // The front panel faces -z, the turned one (0.6, 0, -0.8): the sun's share on each, by hand
    // from the suns' angles (25 degrees down, -20 about y).
    const double down = 25.0 * M_PI / 180.0, turn = -20.0 * M_PI / 180.0;
    EXPECT_NEAR(SceneDot(NormalOf(kFrontPanel), SampleToSun()), std::cos(turn) * std::cos(down), 1e-9);
    EXPECT_NEAR(SceneDot(NormalOf(kTurnedPanel), SampleToSun()), (-0.6 * std::sin(turn) + 0.8 * std::cos(turn)) * std::cos(down), 1e-9);

    struct Stage
    {
        int frame;
        SceneVec albedo, sun;
    };
    // Update 10 moves the camera, 20 sets "_Color", 30 swaps the suns; update n is drawn in frame
    // n - 1, so each capture sits five frames after a change.
    const Stage stages[] = {{15, kClayFirst, kSampleSunColour}, {25, kClaySecond, kSampleSunColour}, {35, kClaySecond, kRedSunColour}};
    for (const Stage& stage : stages)
    {
        captured = ReadCapturedFrame(captures, stage.frame);
        ASSERT_TRUE(captured.read) << stage.frame;
        for (const Probe& probe : probes)
        {
            const SceneVec want = probe.expected(probe.column, probe.row, w, h, stage.albedo, stage.sun);
            std::string text;
            EXPECT_TRUE(Near(captured.Pixel(probe.column, probe.row), want, 3.0, text))
                << "frame " << stage.frame << ", " << probe.what << " at (" << probe.column << ", " << probe.row << "): " << text;
        }
    }

    // Under the pure red sun alone green and blue carry the ambient term (fogged at the probe's
    // depth), on the panels and on the screen alike; red carries the red sun's term too. A white
    // sun left on would lift green and blue, one not switched on would leave red at the ambient.
    captured = ReadCapturedFrame(captures, 35);
    ASSERT_TRUE(captured.read);
    for (const Probe& probe : probes)
    {
        const SceneVec seen = probe.expected(probe.column, probe.row, w, h, kClaySecond, kRedSunColour);
        const SceneVec unlit = probe.expected(probe.column, probe.row, w, h, kClaySecond, SceneVec{0, 0, 0});
        const uint8_t* p = captured.Pixel(probe.column, probe.row);
        EXPECT_NEAR(p[1], unlit.y * 255.0, 3.0) << probe.what << ": green is the ambient term";
        EXPECT_NEAR(p[2], unlit.z * 255.0, 3.0) << probe.what << ": blue is the ambient term";
        EXPECT_GT(seen.x - unlit.x, 0.15) << probe.what << ": the red sun adds to red";
        EXPECT_NEAR(p[0], seen.x * 255.0, 3.0) << probe.what;
    }

    // Before update 10 the main camera still looks at the boxes: no probe shows the stage.
    captured = ReadCapturedFrame(captures, 5);
    ASSERT_TRUE(captured.read);
    for (const Probe& probe : probes)
    {
        const SceneVec stageColour = probe.expected(probe.column, probe.row, w, h, kClayFirst, kSampleSunColour);
        std::string text;
        EXPECT_FALSE(Near(captured.Pixel(probe.column, probe.row), stageColour, 12.0, text))
            << "frame 5 already shows the stage at the " << probe.what << ": " << text;
    }
}
