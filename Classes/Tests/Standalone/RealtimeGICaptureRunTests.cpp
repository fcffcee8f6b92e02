// The sample's realtime-GI scene (SampleData/PlayerData/Scenes/RealtimeGIWall.txt), run by the
// player: a white wall and a red emissive panel beside it, two systems of one atlas, two light
// probes in one probe set, and a point lamp that an Animator moves after 1 s. The builder writes
// the GI files, the engine renders albedo and emission with the diffuse shader's meta pass, sends
// the lamp and solves; the surfaces show their realtime lightmap. Every judged pixel is worked out
// here from the scene's numbers: the pixel's point on its surface, the texel centres around it,
// each texel's one-bounce light (emission + linear albedo x (mean environment radiance + lamp x
// falloff x N.L), the falloff of Runtime/GI/Tests/GIFalloffReference.h; the environment is the
// flat ambient colour made linear), stored as RGB9e5,
// filtered between the four texels and decoded into gamma space. The probes' published L0 terms
// (the verbose log's lines) are the environment + lamp x falloff at each probe. The lamp reaches the surfaces
// only through realtime GI (its culling mask takes no layer). With realtime lightmaps switched off
// in the scene's settings, the systems load and nothing is solved: the surfaces stay black.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/GI/Tests/GIFalloffReference.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kGIRunWidth = 160, kGIRunHeight = 120;
constexpr double kGIRunEyeZ = -3.0;
// Each system square holds 8 x 8 texels of a 64 x 64 atlas.
constexpr int kGIRunTexels = 8, kGIRunAtlas = 64;
// The player steps about 1/30 s a frame; frame 20 lies before the lamp moves (at 1 s), frame 90 long
// after it stopped.
constexpr int kGIRunFrames = 100, kGIRunEarlyFrame = 20, kGIRunLateFrame = 90;
constexpr double kGIRunFrameTime = 1.0 / 30.0;

double GIRunToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A half float's rounding (the emission picture's storage): 11 significant bits.
double GIRunThroughHalf(double v)
{
    if (!(v > 0.0))
        return 0.0;
    int exponent = 0;
    const double mantissa = std::frexp(v, &exponent);
    return std::ldexp(std::round(mantissa * 2048.0) / 2048.0, exponent);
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

std::vector<double> GIRunNumbers(const std::string& text, char separator)
{
    std::vector<double> out;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, separator))
        out.push_back(std::atof(item.c_str()));
    return out;
}

// The value of key `key` ("key=value") on the scene line that starts with `start`; empty if none.
std::string GIRunValue(const std::string& scene, const std::string& start, const std::string& key)
{
    std::istringstream lines(scene);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind(start, 0) != 0)
            continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            if (word.rfind(key + "=", 0) == 0)
                return word.substr(key.size() + 1);
    }
    return std::string();
}

// A material colour "color=<property>:r,g,b,a" of the material line `material`.
void GIRunMaterialColour(const std::string& scene, const std::string& material, const std::string& property, double out[3])
{
    out[0] = out[1] = out[2] = -1.0;
    const size_t at = scene.find("material " + material + " ");
    if (at == std::string::npos)
        return;
    const std::string line = scene.substr(at, scene.find('\n', at) - at);
    const size_t value = line.find("color=" + property + ":");
    if (value == std::string::npos)
        return;
    const std::vector<double> c = GIRunNumbers(line.substr(value + property.size() + 7, line.find(' ', value) - value - property.size() - 7), ',');
    for (int i = 0; i < 3 && i < (int)c.size(); ++i)
        out[i] = c[(size_t)i];
}

// One lit surface: a rectangle in the plane z = 0 facing -z, its system square at texel column
// `atlasColumn` of the atlas, its realtime scale-offset `st` (atlas UV = UV x scale + offset), its
// colours.
struct GIRunSurface
{
    double centreX = 0, centreY = 0, halfWidth = 0, halfHeight = 0;
    int atlasColumn = 0;
    double st[4] = {0, 0, 0, 0};
    double albedo[3] = {0, 0, 0};    // gamma-space "_Color"
    double emission[3] = {0, 0, 0};  // gamma-space "_EmissionColor"
};

struct GIRunScene
{
    std::string text;
    double lampEarly[3] = {0, 0, 0}, lampLate[3] = {0, 0, 0};
    double range = 0, intensity = 0;
    double environment[3] = {0, 0, 0};  // the flat ambient colour made linear: its mean radiance
    GIRunSurface wall, panel;
    std::vector<std::array<double, 3>> probes;
};

// The lamp path's curves by axis: the first and the last key's value.
bool GIRunLampPath(const std::string& clip, double early[3], double late[3])
{
    std::istringstream lines(clip);
    std::string line;
    int axis = -1, seen = 0;
    while (std::getline(lines, line))
    {
        if (line.rfind("curve Lamp Transform m_LocalPosition.", 0) == 0)
        {
            axis = line.back() - 'x';
            ++seen;
            early[axis] = 1e30;
        }
        else if (line.rfind("key ", 0) == 0 && axis >= 0 && axis < 3)
        {
            std::istringstream words(line.substr(4));
            double time = 0, value = 0;
            words >> time >> value;
            if (early[axis] == 1e30)
                early[axis] = value;
            late[axis] = value;
        }
    }
    return seen == 3;
}

GIRunScene GIRunReadScene(const fs::path& sources)
{
    GIRunScene scene;
    scene.text = ReadTextFile(sources / "Scenes/RealtimeGIWall.txt");
    GIRunLampPath(ReadTextFile(sources / "Clips/RealtimeGILampPath.clip.txt"), scene.lampEarly, scene.lampLate);
    scene.range = std::atof(GIRunValue(scene.text, "= Lamp Light", "range").c_str());
    scene.intensity = std::atof(GIRunValue(scene.text, "= Lamp Light", "intensity").c_str());
    // The wall model is 3 x 3 and the panel 0.6 x 1.2, both centred on their objects.
    const std::vector<double> wallAt = GIRunNumbers(scene.text.substr(scene.text.find("\nWall - ") + 8, 16), ' ');
    const std::vector<double> panelAt = GIRunNumbers(scene.text.substr(scene.text.find("\nPanel - ") + 9, 16), ' ');
    scene.wall.centreX = wallAt.size() < 2 ? 0 : wallAt[0];
    scene.wall.centreY = wallAt.size() < 2 ? 0 : wallAt[1];
    scene.wall.halfWidth = scene.wall.halfHeight = 1.5;
    scene.panel.centreX = panelAt.size() < 2 ? 0 : panelAt[0];
    scene.panel.centreY = panelAt.size() < 2 ? 0 : panelAt[1];
    scene.panel.halfWidth = 0.3;
    scene.panel.halfHeight = 0.6;
    // The realtime scale-offsets place each square: offset x 64 texels.
    const std::vector<double> wallST = GIRunNumbers(GIRunValue(scene.text, "= Wall MeshRenderer", "realtimeLightmapST"), ',');
    const std::vector<double> panelST = GIRunNumbers(GIRunValue(scene.text, "= Panel MeshRenderer", "realtimeLightmapST"), ',');
    for (auto [surface, st] : {std::pair{&scene.wall, &wallST}, std::pair{&scene.panel, &panelST}})
    {
        surface->atlasColumn = st->size() == 4 ? (int)std::floor((*st)[2] * kGIRunAtlas) : -1;
        for (size_t k = 0; k < 4 && st->size() == 4; ++k)
            surface->st[k] = (*st)[k];
    }
    const std::vector<double> ambient = GIRunNumbers(GIRunValue(scene.text, "@RenderSettings", "ambientSky"), ',');
    for (int c = 0; c < 3 && c < (int)ambient.size(); ++c)
        scene.environment[c] = GIRunToLinear(ambient[(size_t)c]);
    GIRunMaterialColour(scene.text, "WallPaint", "_Color", scene.wall.albedo);
    GIRunMaterialColour(scene.text, "PanelGlow", "_Color", scene.panel.albedo);
    GIRunMaterialColour(scene.text, "PanelGlow", "_EmissionColor", scene.panel.emission);
    std::stringstream list(GIRunValue(scene.text, "@LightmapSettings", "probes"));
    std::string point;
    while (std::getline(list, point, ';'))
    {
        const std::vector<double> p = GIRunNumbers(point, ',');
        if (p.size() == 3)
            scene.probes.push_back({p[0], p[1], p[2]});
    }
    return scene;
}

// The lamp's light at `p` (normal `normal`, or none for a probe): its linear colour x falloff x N.L.
double GIRunLampWeight(const GIRunScene& scene, const double lamp[3], const double p[3], bool facing)
{
    const double d[3] = {lamp[0] - p[0], lamp[1] - p[1], lamp[2] - p[2]};
    const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The surfaces' normal is (0, 0, -1).
    const double cosine = facing ? std::max(0.0, -d[2] / distance) : 1.0;
    return GIRunToLinear(scene.intensity) * GIReferenceFalloff(distance / scene.range) * cosine;
}

// The texel's light as the kit stores it: emission (linear, as the half-float picture holds it) +
// linear albedo (as the meta pass's bytes) x (the environment's mean radiance + the white lamp),
// through RGB9e5.
void GIRunTexel(const GIRunScene& scene, const GIRunSurface& surface, const double lamp[3], int i, int j, double out[3])
{
    // The texel centre's UV through the scale-offset (the builder finds the texel's point there).
    const double u = ((surface.atlasColumn + i + 0.5) / kGIRunAtlas - surface.st[2]) / surface.st[0];
    const double v = ((j + 0.5) / kGIRunAtlas - surface.st[3]) / surface.st[1];
    const double p[3] = {surface.centreX - surface.halfWidth + u * 2.0 * surface.halfWidth, surface.centreY - surface.halfHeight + v * 2.0 * surface.halfHeight,
                         0.0};
    const double lampLight = GIRunLampWeight(scene, lamp, p, true);
    double linear[3];
    for (int c = 0; c < 3; ++c)
        linear[c] = GIRunThroughHalf(GIRunToLinear(surface.emission[c])) +
                    std::round(GIRunToLinear(surface.albedo[c]) * 255.0) / 255.0 * (scene.environment[c] + lampLight);
    GIRunThroughRGB9e5(linear, out);
}

struct GIRunJudged
{
    int judged = 0, wrong = 0, dark = 0;
    std::string first;
};

// Every pixel of the surface (except the one and a half pixels along its outline, which the
// rasteriser shares with the background) against the four texels around its point filtered
// bilinearly, up to the surface's edges: a point beyond the outermost texel centres must show the
// outermost texels, not a neighbouring square's. Compared in linear light: the
// device (llvmpipe) filters this format at 8 bits a channel, which the gamma exponent spreads over
// several bytes in the dark channels. `lamp` null: the surface must be black (nothing solved).
GIRunJudged GIRunJudgeSurface(const CapturedFrame& frame, const GIRunScene& scene, const GIRunSurface& surface, const double* lamp, double tolerance)
{
    GIRunJudged result;
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(kGIRunWidth) / kGIRunHeight, depth = -kGIRunEyeZ;
    // One pixel's width in the plane of the surfaces.
    const double pixelWorld = 2.0 * aspect * depth / cot / kGIRunWidth;
    std::vector<double> texels((size_t)kGIRunTexels * kGIRunTexels * 3, 0.0);
    for (int j = 0; lamp != nullptr && j < kGIRunTexels; ++j)
        for (int i = 0; i < kGIRunTexels; ++i)
            GIRunTexel(scene, surface, lamp, i, j, &texels[(size_t)(j * kGIRunTexels + i) * 3]);
    for (int row = 0; row < frame.height; ++row)
        for (int column = 0; column < frame.width; ++column)
        {
            const double ndcX = (column + 0.5) / kGIRunWidth * 2.0 - 1.0, ndcY = 1.0 - (row + 0.5) / kGIRunHeight * 2.0;
            const double x = ndcX * aspect * depth / cot, y = ndcY * depth / cot;
            const double u = (x - surface.centreX + surface.halfWidth) / (2.0 * surface.halfWidth);
            const double v = (y - surface.centreY + surface.halfHeight) / (2.0 * surface.halfHeight);
            const double outline = 1.5 * pixelWorld;
            if (u * 2.0 * surface.halfWidth < outline || (1.0 - u) * 2.0 * surface.halfWidth < outline || v * 2.0 * surface.halfHeight < outline ||
                (1.0 - v) * 2.0 * surface.halfHeight < outline)
                continue;
            // Texel coordinates in the system's square through the scale-offset, centres at whole
            // numbers, held at the outermost centres.
            const double s = std::clamp((u * surface.st[0] + surface.st[2]) * kGIRunAtlas - 0.5 - surface.atlasColumn, 0.0, kGIRunTexels - 1.0);
            const double t = std::clamp((v * surface.st[1] + surface.st[3]) * kGIRunAtlas - 0.5, 0.0, kGIRunTexels - 1.0);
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
            result.dark += (rgba[0] <= 2 && rgba[1] <= 2 && rgba[2] <= 2) ? 1 : 0;
            if (!ok && result.wrong++ == 0)
            {
                char text[200];
                std::snprintf(text, sizeof(text), "(%d, %d) is %d,%d,%d, the formula gives %.4f,%.4f,%.4f (bytes %.1f,%.1f,%.1f)", column, row, rgba[0], rgba[1],
                              rgba[2], want[0], want[1], want[2], std::pow(want[0], 0.45454547) * 255.0, std::pow(want[1], 0.45454547) * 255.0,
                              std::pow(want[2], 0.45454547) * 255.0);
                result.first = text;
            }
        }
    return result;
}

// The published L0 terms of the verbose log ("Realtime GI light probe <i>: L0 r g b"), in order.
std::vector<std::pair<int, std::array<double, 3>>> GIRunPublishedProbes(const std::string& log)
{
    std::vector<std::pair<int, std::array<double, 3>>> out;
    const std::regex line("Realtime GI light probe ([0-9]+): L0 ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        out.push_back({std::atoi((*it)[1].str().c_str()), {std::atof((*it)[2].str().c_str()), std::atof((*it)[3].str().c_str()), std::atof((*it)[4].str().c_str())}});
    return out;
}

size_t GIRunCount(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The sample's sources with the realtime-GI scene (`edit` applied to it) as the one build scene,
// built into <root>/bundle and played; the player's log. False with the reason in `log`.
bool GIRunBuildAndPlay(const fs::path& root, GIRunScene& scene, int frames, int captureEvery, std::string& log,
                       const std::pair<std::string, std::string>& edit = {})
{
    const fs::path sources = CubeRunLaySources(root);
    scene = GIRunReadScene(sources);
    if (!edit.first.empty())
    {
        const size_t at = scene.text.find(edit.first);
        if (at == std::string::npos)
        {
            log = "the sample scene has no '" + edit.first + "'";
            return false;
        }
        scene.text.replace(at, edit.first.size(), edit.second);
    }
    std::ofstream(sources / "level0.txt") << scene.text;
    std::string settings = ReadTextFile(sources / "settings.txt");
    const std::string main = "scene = Assets/Scenes/Main.zolva";
    const size_t at = settings.find(main);
    if (at == std::string::npos)
    {
        log = "the sample settings name no main scene";
        return false;
    }
    settings.replace(at, main.size(), "scene = Assets/Scenes/RealtimeGIWall.zolva");
    std::ofstream(sources / "settings.txt") << settings;
    std::string built;
    if (CubeRunBuildBundle(root, built) != 0)
    {
        log = "the builder failed: " + built;
        return false;
    }
    if (CubeRunPlay(root, frames, captureEvery, kGIRunWidth, kGIRunHeight, log) != 0)
    {
        log = "the player failed: " + log;
        return false;
    }
    return true;
}
}

TEST(RealtimeGICaptureRun, TheWallAndThePanelShowTheirOneBounceLightAndFollowTheMovingLamp)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    GIRunScene scene;
    std::string log;
    ASSERT_TRUE(GIRunBuildAndPlay(folder.Path(), scene, kGIRunFrames, 10, log)) << log;
    ASSERT_GT(scene.range, 0.0);
    ASSERT_GT(scene.intensity, 0.0);
    ASSERT_EQ(0, scene.wall.atlasColumn) << "the wall's square starts the atlas";
    ASSERT_EQ(kGIRunTexels, scene.panel.atlasColumn) << "the panel's square lies beside the wall's";
    ASSERT_GT(scene.panel.emission[0], 0.5) << "the panel glows red";
    ASSERT_EQ(2u, scene.probes.size());
    ASSERT_GT(scene.environment[0], 0.02) << "the ambient colour lights the surfaces through the environment";
    ASSERT_GT(std::fabs(scene.lampEarly[0] - scene.lampLate[0]), 0.5) << "the lamp moves";

    std::smatch threads;
    EXPECT_TRUE(std::regex_search(log, threads, std::regex("Setting up [1-9][0-9]* worker threads for Enlighten\\."))) << log;
    // Published when the output changed (the first solve, the lamp's move), not at each of the
    // idle frames.
    const size_t publishes = GIRunCount(log, "Realtime GI published: lightmap atlases 1, light probes ");
    EXPECT_GE(publishes, 2u) << log;
    EXPECT_LE(publishes, 20u) << log;
    EXPECT_EQ(std::string::npos, log.find("Realtime GI is disabled")) << log;

    struct Moment
    {
        int frame;
        const double* lamp;
    };
    std::vector<std::vector<uint8_t>> seen;
    for (const Moment& moment : {Moment{kGIRunEarlyFrame, scene.lampEarly}, Moment{kGIRunLateFrame, scene.lampLate}})
    {
        const CapturedFrame frame = ReadCapturedFrame((folder.Path() / fs::path("captures")).string(), moment.frame);
        ASSERT_TRUE(frame.read) << frame.error << "\n" << log;
        ASSERT_EQ(kGIRunWidth, frame.width);
        ASSERT_EQ(kGIRunHeight, frame.height);
        // The clip holds the lamp still at both moments.
        const double t = moment.frame * kGIRunFrameTime;
        ASSERT_TRUE(t < 1.0 || t > 1.2) << t;
        const GIRunJudged wall = GIRunJudgeSurface(frame, scene, scene.wall, moment.lamp, 3.0 / 255.0);
        EXPECT_GT(wall.judged, 3000) << "frame " << moment.frame;
        EXPECT_EQ(0, wall.wrong) << "frame " << moment.frame << ", the wall: " << wall.first;
        const GIRunJudged panel = GIRunJudgeSurface(frame, scene, scene.panel, moment.lamp, 3.0 / 255.0);
        EXPECT_GT(panel.judged, 250) << "frame " << moment.frame;
        EXPECT_EQ(0, panel.wrong) << "frame " << moment.frame << ", the panel: " << panel.first;
        seen.push_back(frame.rgba);
    }
    // The lamp moved: the wall's pixels are not the ones it showed before.
    int changed = 0;
    for (size_t i = 0; i + 3 < seen[0].size(); i += 4)
        for (int c = 0; c < 3; ++c)
            changed += std::abs((int)seen[0][i + (size_t)c] - (int)seen[1][i + (size_t)c]) > 10 ? 1 : 0;
    EXPECT_GT(changed, 1000);

    // The probe set's L0 terms: first published with the lamp where it starts, last where it ends.
    const auto published = GIRunPublishedProbes(log);
    for (int probe = 0; probe < (int)scene.probes.size(); ++probe)
    {
        const std::array<double, 3>* first = nullptr;
        const std::array<double, 3>* last = nullptr;
        for (const auto& entry : published)
            if (entry.first == probe)
            {
                first = first == nullptr ? &entry.second : first;
                last = &entry.second;
            }
        ASSERT_NE(nullptr, first) << "probe " << probe << " was never published\n" << log;
        const double* p = scene.probes[(size_t)probe].data();
        const double lampEarly = GIRunLampWeight(scene, scene.lampEarly, p, false), lampLate = GIRunLampWeight(scene, scene.lampLate, p, false);
        EXPECT_GT(std::fabs(lampEarly - lampLate), 0.01) << "probe " << probe;
        for (int c = 0; c < 3; ++c)
        {
            const double early = scene.environment[c] + lampEarly, late = scene.environment[c] + lampLate;
            EXPECT_NEAR(early, (*first)[(size_t)c], 2e-5 + early * 1e-5) << "probe " << probe << " channel " << c;
            EXPECT_NEAR(late, (*last)[(size_t)c], 2e-5 + late * 1e-5) << "probe " << probe << " channel " << c;
        }
    }
}

// Realtime lightmaps switched off in the scene's lightmap settings: the player loads the systems
// and the probe set and solves nothing; the lamp lights nothing, so wall and panel stay black.
TEST(RealtimeGICaptureRun, RealtimeGIDisabledInTheSettingsLoadsTheSystemsAndSolvesNothing)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    GIRunScene scene;
    std::string log;
    ASSERT_TRUE(GIRunBuildAndPlay(folder.Path(), scene, 10, 10, log, {"@LightmapSettings realtime=1 ", "@LightmapSettings realtime=0 "})) << log;
    EXPECT_NE(std::string::npos, log.find("Realtime GI is disabled in the scene's lightmap settings: systems 2 and probe sets 1 loaded, none solved.")) << log;
    EXPECT_EQ(std::string::npos, log.find("Realtime GI published")) << log;
    EXPECT_EQ(std::string::npos, log.find("Realtime GI light probe")) << log;
    const CapturedFrame frame = ReadCapturedFrame((folder.Path() / fs::path("captures")).string(), 10);
    ASSERT_TRUE(frame.read) << frame.error << "\n" << log;
    for (const GIRunSurface* surface : {&scene.wall, &scene.panel})
    {
        const GIRunJudged judged = GIRunJudgeSurface(frame, scene, *surface, nullptr, 0.0);
        EXPECT_GT(judged.judged, 250);
        EXPECT_EQ(judged.judged, judged.dark) << judged.first;
    }
}
