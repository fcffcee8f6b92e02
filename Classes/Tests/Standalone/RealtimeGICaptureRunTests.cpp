// The sample's realtime-GI wall (SampleData/PlayerData/Scenes/RealtimeGIWall.txt), run by the
// player: the builder writes the wall's GI files, the engine renders the wall's albedo with the
// diffuse shader's meta pass, sends the lamp and solves; the wall shows its realtime lightmap. Every
// judged pixel of the capture is worked out here from the scene's numbers: the pixel's point on the
// wall, the texel centres around it, each texel's one-bounce light (linear albedo x lamp x falloff x
// N.L, the falloff of Runtime/GI/Tests/GIFalloffReference.h), stored as RGB9e5, filtered between
// the four texels and decoded into gamma space. The lamp reaches the wall only through realtime GI
// (its culling mask takes no layer). A second bundle with the lamp elsewhere must show another
// wall, again to the formula.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/GI/Tests/GIFalloffReference.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kGIRunWidth = 160, kGIRunHeight = 120;
constexpr double kGIRunEyeZ = -3.0;
// The wall: 3 x 3 on z = 0 facing -z; its system square holds 8 x 8 texels at the corner of a
// 64 x 64 atlas.
constexpr double kGIRunWallHalf = 1.5;
constexpr int kGIRunTexels = 8, kGIRunAtlas = 64;

double GIRunToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// RGB9e5 as stored: a shared exponent for the largest channel, nine bits of mantissa each.
void GIRunThroughRGB9e5(const double in[3], double out[3])
{
    const double largest = std::max(in[0], std::max(in[1], in[2]));
    if (!(largest > 0.0))
    {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    int exponent = std::max(-16, (int)std::floor(std::log2(largest))) + 16;
    double scale = std::ldexp(1.0, exponent - 15 - 9);
    if ((int)std::floor(largest / scale + 0.5) == 512)
        scale *= 2.0;
    for (int c = 0; c < 3; ++c)
        out[c] = std::floor(in[c] / scale + 0.5) * scale;
}

struct GIRunScene
{
    std::string text;  // the scene source with the lamp placed
    double lamp[3] = {0, 0, 0};
    double range = 0, intensity = 0;
    double colour[3] = {0, 0, 0};  // the wall's "_Color"
};

double GIRunNumberAfter(const std::string& text, const std::string& marker, size_t& at)
{
    at = text.find(marker, at);
    if (at == std::string::npos)
        return -1.0;
    at += marker.size();
    return std::atof(text.c_str() + at);
}

// The sample scene with its lamp line moved to `lamp`, and the numbers the formula needs.
GIRunScene GIRunPlaceLamp(const std::string& sample, const double lamp[3])
{
    GIRunScene scene;
    std::istringstream lines(sample);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("Lamp - ", 0) == 0)
        {
            std::ostringstream moved;
            moved << "Lamp - " << lamp[0] << " " << lamp[1] << " " << lamp[2];
            line = moved.str();
        }
        scene.text += line + "\n";
    }
    for (int c = 0; c < 3; ++c)
        scene.lamp[c] = lamp[c];
    size_t at = scene.text.find("= Lamp Light");
    scene.range = GIRunNumberAfter(scene.text, "range=", at);
    at = scene.text.find("= Lamp Light");
    scene.intensity = GIRunNumberAfter(scene.text, "intensity=", at);
    at = scene.text.find("material WallPaint");
    scene.colour[0] = GIRunNumberAfter(scene.text, "_Color:", at);
    for (int c = 1; c < 3; ++c)
        scene.colour[c] = GIRunNumberAfter(scene.text, ",", at);
    return scene;
}

// The texel's light as the kit stores it: linear albedo (as the meta pass's bytes) x the white
// lamp's colour x falloff x N.L, through RGB9e5.
void GIRunTexel(const GIRunScene& scene, int i, int j, double out[3])
{
    const double step = 2.0 * kGIRunWallHalf / kGIRunTexels;
    const double p[3] = {-kGIRunWallHalf + (i + 0.5) * step, -kGIRunWallHalf + (j + 0.5) * step, 0.0};
    const double d[3] = {scene.lamp[0] - p[0], scene.lamp[1] - p[1], scene.lamp[2] - p[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The wall's normal is (0, 0, -1).
    const double weight = GIReferenceFalloff(distance / scene.range) * std::max(0.0, -d[2] / distance);
    const double light = GIRunToLinear(scene.intensity);
    double linear[3];
    for (int c = 0; c < 3; ++c)
        linear[c] = std::round(GIRunToLinear(scene.colour[c]) * 255.0) / 255.0 * light * weight;
    GIRunThroughRGB9e5(linear, out);
}

struct GIRunJudged
{
    int judged = 0, wrong = 0;
    std::string first;
};

// Every pixel whose wall point lies between the outermost texel centres (a tenth of a texel
// inside) against the four texels around it filtered bilinearly, compared in linear light: the
// device (llvmpipe) filters this format at 8 bits a channel, which the gamma exponent spreads over
// several bytes in the dark channels.
GIRunJudged GIRunJudgeWall(const CapturedFrame& frame, const GIRunScene& scene, double tolerance)
{
    GIRunJudged result;
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(kGIRunWidth) / kGIRunHeight, depth = -kGIRunEyeZ;
    std::vector<double> texels((size_t)kGIRunTexels * kGIRunTexels * 3);
    for (int j = 0; j < kGIRunTexels; ++j)
        for (int i = 0; i < kGIRunTexels; ++i)
            GIRunTexel(scene, i, j, &texels[(size_t)(j * kGIRunTexels + i) * 3]);
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
        {
            const double ndcX = (column + 0.5) / kGIRunWidth * 2.0 - 1.0, ndcY = 1.0 - (row + 0.5) / kGIRunHeight * 2.0;
            const double x = ndcX * aspect * depth / cot, y = ndcY * depth / cot;
            const double u = (x + kGIRunWallHalf) / (2.0 * kGIRunWallHalf), v = (y + kGIRunWallHalf) / (2.0 * kGIRunWallHalf);
            // The texel coordinates in the atlas (the renderer's realtime scale is 8 / 64 of it),
            // centres at whole numbers.
            const double scale = double(kGIRunTexels) / kGIRunAtlas;
            const double s = u * scale * kGIRunAtlas - 0.5, t = v * scale * kGIRunAtlas - 0.5;
            const double margin = 0.1;
            if (s < margin || t < margin || s > kGIRunTexels - 1 - margin || t > kGIRunTexels - 1 - margin)
                continue;
            const int i = std::min((int)s, kGIRunTexels - 2), j = std::min((int)t, kGIRunTexels - 2);
            const double fs = s - i, ft = t - j;
            const uint8_t* rgba = frame.Pixel(column, row);
            ++result.judged;
            bool ok = true;
            double want[3];
            for (int c = 0; c < 3; ++c)
            {
                auto at = [&](int a, int b) { return texels[(size_t)((j + b) * kGIRunTexels + i + a) * 3 + (size_t)c]; };
                want[c] = (at(0, 0) * (1 - fs) + at(1, 0) * fs) * (1 - ft) + (at(0, 1) * (1 - fs) + at(1, 1) * fs) * ft;
                // The byte back into linear light (the shader raised the texel to 1 / 2.2): the
                // span its rounding leaves must come within the tolerance of the formula.
                const double low = std::pow(std::max(0.0, rgba[c] - 0.5) / 255.0, 2.2), high = std::pow((rgba[c] + 0.5) / 255.0, 2.2);
                ok = ok && want[c] >= low - tolerance && want[c] <= high + tolerance;
            }
            if (!ok && result.wrong++ == 0)
            {
                char text[160];
                std::snprintf(text, sizeof(text), "(%d, %d) is %d,%d,%d, the formula gives %.4f,%.4f,%.4f (bytes %.1f,%.1f,%.1f)", column, row, rgba[0], rgba[1],
                              rgba[2], want[0], want[1], want[2], std::pow(want[0], 0.45454547) * 255.0, std::pow(want[1], 0.45454547) * 255.0,
                              std::pow(want[2], 0.45454547) * 255.0);
                result.first = text;
            }
        }
    return result;
}

// The sample's sources with the realtime-GI scene (its lamp at `lamp`) as the one build scene, built
// into <root>/bundle and played for ten frames; the last frame and the player's log.
GIRunScene GIRunBuildAndPlay(const fs::path& root, const double lamp[3], CapturedFrame& frame, std::string& log)
{
    const fs::path sources = CubeRunLaySources(root);
    const GIRunScene scene = GIRunPlaceLamp(ReadTextFile(sources / "Scenes/RealtimeGIWall.txt"), lamp);
    std::ofstream(sources / "level0.txt") << scene.text;
    std::string settings = ReadTextFile(sources / "settings.txt");
    const std::string main = "scene = Assets/Scenes/Main.zolva";
    const size_t at = settings.find(main);
    if (at == std::string::npos)
    {
        log = "the sample settings name no main scene";
        return scene;
    }
    settings.replace(at, main.size(), "scene = Assets/Scenes/RealtimeGIWall.zolva");
    std::ofstream(sources / "settings.txt") << settings;
    std::string built;
    if (CubeRunBuildBundle(root, built) != 0)
    {
        log = "the builder failed: " + built;
        return scene;
    }
    if (CubeRunPlay(root, 10, 1, kGIRunWidth, kGIRunHeight, log) != 0)
    {
        log = "the player failed: " + log;
        return scene;
    }
    frame = ReadCapturedFrame((root / "captures").string(), 10);
    return scene;
}
}

TEST(RealtimeGICaptureRun, TheWallShowsItsOneBounceLightAndFollowsTheLamp)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder first, second;
    const double lampA[3] = {0.5, 0.25, -2.0}, lampB[3] = {-1.0, 1.0, -1.0};
    CapturedFrame frameA, frameB;
    std::string logA, logB;
    const GIRunScene sceneA = GIRunBuildAndPlay(first.Path(), lampA, frameA, logA);
    ASSERT_TRUE(frameA.read) << frameA.error << "\n" << logA;
    ASSERT_EQ(kGIRunWidth, frameA.width);
    ASSERT_EQ(kGIRunHeight, frameA.height);
    EXPECT_NE(std::string::npos, logA.find(" worker threads for Enlighten.")) << logA;
    ASSERT_GT(sceneA.range, 0.0);
    ASSERT_NE(std::string::npos, sceneA.text.find("realtimeLightmapST=0.125,0.125,0,0")) << "the wall's square is 8 / 64 of the atlas";
    ASSERT_GT(sceneA.intensity, 0.0);
    const GIRunJudged a = GIRunJudgeWall(frameA, sceneA, 3.0 / 255.0);
    EXPECT_GT(a.judged, 3000);
    EXPECT_EQ(0, a.wrong) << a.first;

    const GIRunScene sceneB = GIRunBuildAndPlay(second.Path(), lampB, frameB, logB);
    ASSERT_TRUE(frameB.read) << frameB.error << "\n" << logB;
    const GIRunJudged b = GIRunJudgeWall(frameB, sceneB, 3.0 / 255.0);
    EXPECT_GT(b.judged, 3000);
    EXPECT_EQ(0, b.wrong) << b.first;

    // The lamp moved: the wall's pixels are not the ones it showed before.
    int changed = 0;
    for (int row = 0; row < kGIRunHeight; ++row)
        for (int column = 0; column < kGIRunWidth; ++column)
            for (int c = 0; c < 3; ++c)
                changed += std::abs((int)frameA.Pixel(column, row)[c] - (int)frameB.Pixel(column, row)[c]) > 10 ? 1 : 0;
    EXPECT_GT(changed, 1000);
}
