// The sample's two lightmapped scenes, run by the player: LightmapA (two lightmaps, its planes at
// indices 0 and 1, the camera) is the first scene, LightmapB (one lightmap, one realtime-GI system)
// is loaded beside it at pass 3 with --load-scene-additive, and LightmapA is unloaded at pass 6
// with --unload-scene. The verbose lighting lines after each request must show B's renderer moved
// past A's lightmaps (its own index plus A's count) and back by A's count once A has gone, with the
// merged realtime mapping listing B's system; the captured frames must show each plane in its
// material's colour times its lightmap's texel. Everything expected is worked out here from the
// scene sources (SampleData/PlayerData/Scenes), read with a parser of this test's own.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

struct LightmapRunPlane
{
    double x = 0, y = 0, z = 0;
    std::string material;
    int lightmapIndex = -1, realtimeIndex = 65535;
};

// What a scene source says of its planes, lightmaps and materials.
struct LightmapRunScene
{
    std::vector<std::string> lightmaps;
    std::map<std::string, std::vector<double>> textureColour, materialColour;
    std::map<std::string, LightmapRunPlane> planes;
    std::string systemRenderer;
};

std::vector<double> LightmapRunNumbers(const std::string& text)
{
    std::vector<double> out;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ','))
        out.push_back(std::atof(item.c_str()));
    return out;
}

std::string LightmapRunValue(const std::string& line, const std::string& key)
{
    const std::string marker = " " + key + "=";
    const size_t at = line.find(marker);
    if (at == std::string::npos)
        return "";
    const size_t start = at + marker.size();
    return line.substr(start, line.find(' ', start) - start);
}

LightmapRunScene LightmapRunParse(const fs::path& file)
{
    LightmapRunScene scene;
    std::ifstream in(file);
    std::string line;
    std::map<std::string, std::vector<double>> positions;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first.empty() || first[0] == '#')
            continue;
        if (first == "@LightmapSettings")
        {
            std::stringstream names(LightmapRunValue(line, "lightmaps"));
            std::string name;
            while (std::getline(names, name, ','))
                scene.lightmaps.push_back(name);
            scene.systemRenderer = LightmapRunValue(line, "system");
        }
        else if (first == "texture")
            scene.textureColour[second] = LightmapRunNumbers(LightmapRunValue(line, "color"));
        else if (first == "material")
        {
            const std::string colour = LightmapRunValue(line, "color");
            scene.materialColour[second] = LightmapRunNumbers(colour.substr(colour.find(':') + 1));
        }
        else if (first == "=" && third == "MeshRenderer")
        {
            LightmapRunPlane& plane = scene.planes[second];
            plane.material = LightmapRunValue(line, "material");
            plane.lightmapIndex = std::atoi(LightmapRunValue(line, "lightmapIndex").c_str());
            const std::string realtime = LightmapRunValue(line, "realtimeLightmapIndex");
            plane.realtimeIndex = realtime.empty() ? 65535 : std::atoi(realtime.c_str());
        }
        else if (first[0] != '@' && first != "=" && first != "+" && second == "-")
        {
            double x = 0, y = 0, z = 0;
            std::istringstream place(line);
            std::string name, parent;
            place >> name >> parent >> x >> y >> z;
            positions[name] = {x, y, z};
        }
    }
    for (auto& entry : scene.planes)
    {
        const std::vector<double>& p = positions[entry.first];
        if (p.size() == 3)
        {
            entry.second.x = p[0];
            entry.second.y = p[1];
            entry.second.z = p[2];
        }
    }
    return scene;
}

// The lines the player logs after the request of `pass`, up to the next request or frame line.
std::vector<std::string> LightmapRunLinesAfter(const std::string& log, const std::string& request)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line))
    {
        if (line.rfind("Scene request at pass ", 0) == 0)
        {
            inside = line == request;
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("Lighting: ", 0) == 0 || line.rfind("Lightmap range: ", 0) == 0 || line.rfind("Renderer '", 0) == 0 ||
            line.rfind("Realtime system ", 0) == 0)
            lines.push_back(line);
        else
            inside = false;
    }
    return lines;
}

// The camera of LightmapA: at (0, 0, -3) looking along +z, 60 degrees vertically.
constexpr double kLightmapRunEyeZ = -3.0;
constexpr int kLightmapRunWidth = 160, kLightmapRunHeight = 120;

// Pixel column and row (from the top) of a point of the plane z = 0 on the capture.
void LightmapRunProject(double x, double y, double z, double& column, double& row)
{
    const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(kLightmapRunWidth) / kLightmapRunHeight, depth = z - kLightmapRunEyeZ;
    column = (x * cot / aspect / depth + 1.0) * 0.5 * kLightmapRunWidth;
    row = (1.0 - y * cot / depth) * 0.5 * kLightmapRunHeight;
}

struct LightmapRunJudged
{
    int judged = 0, wrong = 0;
    std::string first;
};

// Every pixel more than a pixel inside the unit square of the plane against `expected` (bytes),
// within `tolerance`.
LightmapRunJudged LightmapRunJudgePlane(const CapturedFrame& frame, const LightmapRunPlane& plane, const int expected[3], int tolerance)
{
    LightmapRunJudged result;
    double left = 0, top = 0, right = 0, bottom = 0;
    LightmapRunProject(plane.x - 0.5, plane.y + 0.5, plane.z, left, top);
    LightmapRunProject(plane.x + 0.5, plane.y - 0.5, plane.z, right, bottom);
    for (int row = (int)std::ceil(top + 1.0); row + 0.5 < bottom - 1.0; ++row)
        for (int column = (int)std::ceil(left + 1.0); column + 0.5 < right - 1.0; ++column)
        {
            const uint8_t* rgba = frame.Pixel(column, row);
            ++result.judged;
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs((int)rgba[c] - expected[c]) <= tolerance;
            if (!ok && result.wrong++ == 0)
                result.first = "(" + std::to_string(column) + ", " + std::to_string(row) + ") is " + std::to_string(rgba[0]) + "," +
                               std::to_string(rgba[1]) + "," + std::to_string(rgba[2]) + ", expected " + std::to_string(expected[0]) + "," +
                               std::to_string(expected[1]) + "," + std::to_string(expected[2]);
        }
    return result;
}

// The material's colour times the lightmap's texel (its colour stored as bytes), as bytes.
void LightmapRunExpected(const std::vector<double>& albedo, const std::vector<double>& texel, int out[3])
{
    for (int c = 0; c < 3; ++c)
    {
        const double stored = std::round(texel[c] * 255.0);
        out[c] = (int)std::round(albedo[c] * stored);
    }
}
}

TEST(LightmapScenesCaptureRun, AnAdditiveSceneIsRenumberedPastTheActiveLightmapsAndBackAndEachPlaneShowsItsLightmapTimesAlbedo)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    // The two scenes as build scenes 0 and 1 ("LightmapA", "LightmapB").
    fs::copy_file(sources / "Scenes/LightmapA.txt", sources / "level0.txt", fs::copy_options::overwrite_existing);
    fs::copy_file(sources / "Scenes/LightmapB.txt", sources / "level1.txt", fs::copy_options::overwrite_existing);
    {
        std::string settings = ReadTextFile(sources / "settings.txt");
        const std::string scene = "scene = Assets/Scenes/Main.zolva";
        const size_t at = settings.find(scene);
        ASSERT_NE(std::string::npos, at) << "the sample settings name their scene";
        settings.replace(at, scene.size(), "scene = Assets/Scenes/LightmapA.zolva\nscene = Assets/Scenes/LightmapB.zolva");
        std::ofstream(sources / "settings.txt") << settings;
    }
    const LightmapRunScene a = LightmapRunParse(sources / "level0.txt");
    const LightmapRunScene b = LightmapRunParse(sources / "level1.txt");
    ASSERT_EQ(2u, a.lightmaps.size());
    ASSERT_EQ(1u, b.lightmaps.size());
    ASSERT_EQ(2u, a.planes.size());
    ASSERT_EQ(1u, b.planes.size());
    ASSERT_FALSE(b.systemRenderer.empty());

    std::string built;
    ASSERT_EQ(0, CubeRunBuildBundle(root, built)) << built;

    const fs::path bin = TestProgramFolder(), playerOutput = root / "player.txt";
    const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(root / "bundle") +
                                " --temporary-sandbox --headless --verbose --frames 9 --capture " + ShellQuoted(root / "captures") +
                                " --screen " + std::to_string(kLightmapRunWidth) + "x" + std::to_string(kLightmapRunHeight) +
                                "@1 --load-scene-additive LightmapB@3 --unload-scene Nowhere@5 --unload-scene LightmapA@6 > " +
                                ShellQuoted(playerOutput) + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::string log = ReadTextFile(playerOutput);

    // After the load: A's lightmaps first, B's after them; B's renderer moved by A's count.
    const int aCount = (int)a.lightmaps.size(), bCount = (int)b.lightmaps.size();
    const std::string& planeB = b.planes.begin()->first;
    std::vector<std::string> expected = {
        "Lighting: " + std::to_string(aCount + bCount) + " lightmaps, 1 realtime systems, 1 realtime atlases",
        "Lightmap range: scene 'LightmapA', lightmaps 0 to " + std::to_string(aCount - 1),
        "Lightmap range: scene 'LightmapB', lightmaps " + std::to_string(aCount) + " to " + std::to_string(aCount + bCount - 1),
    };
    std::vector<std::string> renderers;
    for (const auto& plane : a.planes)
        renderers.push_back("Renderer '" + plane.first + "': lightmap index " + std::to_string(plane.second.lightmapIndex) +
                            ", realtime lightmap index " + std::to_string(plane.second.realtimeIndex));
    renderers.push_back("Renderer '" + planeB + "': lightmap index " + std::to_string(b.planes.at(planeB).lightmapIndex + aCount) +
                        ", realtime lightmap index " + std::to_string(b.planes.at(planeB).realtimeIndex));
    std::sort(renderers.begin(), renderers.end());
    expected.insert(expected.end(), renderers.begin(), renderers.end());
    expected.push_back("Realtime system 0: atlas 0, renderers '" + b.systemRenderer + "'");
    EXPECT_EQ(expected, LightmapRunLinesAfter(log, "Scene request at pass 3: load additively 'LightmapB' done")) << log;

    // A scene that is not loaded: refused with its reason, nothing changes, the run goes on.
    EXPECT_NE(std::string::npos, log.find("Scene request at pass 5: unload 'Nowhere' failed")) << log;
    EXPECT_NE(std::string::npos, log.find("Cannot unload scene 'Nowhere': no loaded scene has that name.")) << log;

    // After A's unload: B's lightmap alone, its renderer back by A's count, its system kept.
    const std::vector<std::string> afterUnload = {
        "Lighting: " + std::to_string(bCount) + " lightmaps, 1 realtime systems, 1 realtime atlases",
        "Lightmap range: scene 'LightmapB', lightmaps 0 to " + std::to_string(bCount - 1),
        "Renderer '" + planeB + "': lightmap index " + std::to_string(b.planes.at(planeB).lightmapIndex) + ", realtime lightmap index " +
            std::to_string(b.planes.at(planeB).realtimeIndex),
        "Realtime system 0: atlas 0, renderers '" + b.systemRenderer + "'",
    };
    EXPECT_EQ(afterUnload, LightmapRunLinesAfter(log, "Scene request at pass 6: unload 'LightmapA' done")) << log;

    // Frame 2 (A alone) and frame 4 (A and B): each plane in albedo x its lightmap's texel, within
    // 2/255; B's place shows the camera's background before B is loaded.
    const fs::path captures = root / "captures";
    for (int frameIndex : {2, 4})
    {
        const CapturedFrame frame = ReadCapturedFrame(captures.string(), frameIndex);
        ASSERT_TRUE(frame.read) << frame.error;
        ASSERT_EQ(kLightmapRunWidth, frame.width);
        ASSERT_EQ(kLightmapRunHeight, frame.height);
        for (const auto& plane : a.planes)
        {
            int want[3];
            LightmapRunExpected(a.materialColour.at(plane.second.material), a.textureColour.at(a.lightmaps.at(plane.second.lightmapIndex)), want);
            const LightmapRunJudged judged = LightmapRunJudgePlane(frame, plane.second, want, 2);
            EXPECT_GT(judged.judged, 200) << plane.first;
            EXPECT_EQ(0, judged.wrong) << "frame " << frameIndex << ", " << plane.first << ": " << judged.first;
        }
        int want[3];
        const LightmapRunPlane& bPlane = b.planes.at(planeB);
        if (frameIndex == 4)
            LightmapRunExpected(b.materialColour.at(bPlane.material), b.textureColour.at(b.lightmaps.at(bPlane.lightmapIndex)), want);
        else
            for (int c = 0; c < 3; ++c)
                want[c] = (int)std::round(0.1 * 255.0);
        const LightmapRunJudged judged = LightmapRunJudgePlane(frame, bPlane, want, 2);
        EXPECT_GT(judged.judged, 200);
        EXPECT_EQ(0, judged.wrong) << "frame " << frameIndex << ", " << planeB << ": " << judged.first;
    }
}

// The scene-request options: a name, "@" and a pass from 0 to 100000000. A refused value ends the
// run with the usage status 2 before anything starts; an accepted one goes on to the bundle check,
// which fails for a missing folder with status 1.
TEST(LightmapScenesCaptureRun, SceneRequestOptionsTakeANameAndAPassUpTo100000000)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path()), bin = TestProgramFolder();
    struct Case
    {
        const char* option;
        const char* value;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--load-scene-additive", "LightmapB@100000000", 1, nullptr},
        {"--load-scene-additive", "LightmapB@100000001", 2, "--load-scene-additive needs NAME@FRAME, a scene name and a pass from 0 to 100000000"},
        {"--load-scene-additive", "LightmapB@0", 1, nullptr},
        {"--load-scene-additive", "LightmapB@-1", 2, "--load-scene-additive needs NAME@FRAME"},
        {"--load-scene-additive", "@3", 2, "--load-scene-additive needs NAME@FRAME"},
        {"--load-scene-additive", "LightmapB", 2, "--load-scene-additive needs NAME@FRAME"},
        {"--load-scene-additive", "LightmapB@", 2, "--load-scene-additive needs NAME@FRAME"},
        {"--unload-scene", "Main@2@3", 1, nullptr},
        {"--unload-scene", "Main@x", 2, "--unload-scene needs NAME@FRAME, a scene name and a pass from 0 to 100000000"},
    };
    for (const Case& c : cases)
    {
        const fs::path output = root / "usage.txt";
        const std::string command = ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(root / "no-bundle") + " --headless " + c.option + " '" +
                                    c.value + "' > " + ShellQuoted(output) + " 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.value;
        EXPECT_EQ(c.status, WEXITSTATUS(raw)) << c.option << " " << c.value;
        if (c.message != nullptr)
        {
            EXPECT_NE(std::string::npos, ReadTextFile(output).find(c.message)) << c.option << " " << c.value << ": " << ReadTextFile(output);
        }
    }
}
