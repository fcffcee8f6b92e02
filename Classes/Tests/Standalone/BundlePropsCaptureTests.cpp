// The props a sample script downloads and batches statically, seen in the player's frames. The
// sample scene keeps them out of sight, and its other scripts change the view as the frames go
// on; so this test builds two bundles of its own with the data builder program from the sample's
// sources and a small scene (the sample's camera, sun, sky and skull, and the props' script with
// five copies through its field in the scene file): one with the props' row far below, one with it
// raised into the camera's view. It runs the player on both with the same options and compares
// the last captured frames: they differ where the five copies project, and nowhere else.

#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    fs::path PropsProgramFolder()
    {
        std::error_code error;
        return fs::read_symlink("/proc/self/exe", error).parent_path();
    }

    std::string PropsQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

    std::string PropsReadFile(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The screen rectangle (columns and rows from the top-left) that holds a prop whose model
    // spans +-0.6, +-1, +-0.6 around centre, seen by the sample camera at (0, 1, -3) looking along
    // +z with 60 degrees vertically on a w x h screen.
    struct PropsRect
    {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        bool Holds(int x, int y, double margin) const
        {
            return x + margin >= left && x - margin <= right && y + margin >= top && y - margin <= bottom;
        }
    };

    PropsRect ProjectProp(double cx, double cy, double cz, int w, int h)
    {
        const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0), aspect = double(w) / double(h);
        PropsRect rect;
        for (int corner = 0; corner < 8; ++corner)
        {
            const double x = cx + ((corner & 1) != 0 ? 0.6 : -0.6);
            const double y = cy + ((corner & 2) != 0 ? 1.0 : -1.0) - 1.0;
            const double depth = cz + ((corner & 4) != 0 ? 0.6 : -0.6) + 3.0;
            const double px = (x * cot / aspect / depth + 1.0) * 0.5 * w;
            const double py = (1.0 - y * cot / depth) * 0.5 * h;
            rect.left = std::min(rect.left, px);
            rect.right = std::max(rect.right, px);
            rect.top = std::min(rect.top, py);
            rect.bottom = std::max(rect.bottom, py);
        }
        return rect;
    }
}

TEST(BundlePropsCapture, TheStaticallyBatchedPropsAreDrawnWhereTheirCopiesStand)
{
    const fs::path bin = PropsProgramFolder();
    const fs::path bundle = bin.parent_path() / "SampleBundle";
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr || !fs::exists(bundle / "Data/Raw/samples_props.bundle") || !fs::exists(bin / "PlayerDataBuilder") ||
        !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR, the sample bundle with its props (ninja SampleBundle SampleContentPackages), "
                        "PlayerDataBuilder and zolva-player";
    TemporaryFolder folder;
    const fs::path root(folder.Path());

    // The scene: the props' row starts at (-2.25, height, 3) with five copies 1.5 apart along +x
    // (x = -2.25, -0.75, 0.75, 2.25, 3.75). Raised to y = 2.4 the row stands above the skull, in
    // front of the sky; at y = -500 it lies beyond the far plane.
    auto build = [&](const std::string& name, const char* height) {
        const fs::path sources = root / (name + "-sources");
        fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", sources, fs::copy_options::recursive);
        std::ofstream(sources / "level0.txt")
            << "@RenderSettings ambientSky=0.22,0.22,0.26,1 skybox=Sky\n"
               "@LightmapSettings\n"
               "MainCamera - 0 1 -3\n"
               "Light - 2 4 -1\n"
               "Skull - 0 1.7 0\n"
               "BundleProps - -2.25 "
            << height
            << " 3\n"
               "material Bone shader=Shaders/Diffuse.shader color=_Color:0.9,0.88,0.8,1\n"
               "material Sky shader=Shaders/Skybox.shader color=_SkyTint:0.35,0.55,0.85,1 color=_GroundColor:0.3,0.28,0.25,1\n"
               "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=1\n"
               "= Light Light type=1 color=1,0.96,0.9 intensity=1 shadows=1\n"
               "= Skull MeshFilter model=Models/box.model.txt\n"
               "= Skull MeshRenderer material=Bone\n"
               "+ BundleProps Sample.BundleProps {\"m_Copies\": 5}\n";
        const fs::path made = root / name;
        fs::copy(bundle, made, fs::copy_options::recursive);
        const fs::path output = root / (name + "-builder.txt");
        EXPECT_EQ(std::system((PropsQuoted(bin / "PlayerDataBuilder") + " " + PropsQuoted(sources) + " " + PropsQuoted(made / "Data") +
                               " > " + PropsQuoted(output) + " 2>&1")
                                  .c_str()),
                  0)
            << PropsReadFile(output);
        return made;
    };
    const fs::path below = build("below", "-500");
    const fs::path raised = build("raised", "2.4");

    // Enough frames for the download to end on a loaded machine (it takes one or two); the last
    // one is compared.
    const int w = 160, h = 120, frames = 60;
    auto run = [&](const fs::path& which, const std::string& name) {
        const fs::path captures = root / (name + "-captures");
        // The private sandbox in memory where there is some: the download cache syncs its writes,
        // and on a busy disk one sync can take seconds.
        const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
        const std::string command = sandboxPlace + PropsQuoted(bin / "zolva-player") + " " + PropsQuoted(which) +
                                    " --temporary-sandbox --headless --frames " + std::to_string(frames) + " --capture " +
                                    PropsQuoted(captures) + " --capture-every " + std::to_string(frames) + " --screen " +
                                    std::to_string(w) + "x" + std::to_string(h) + "@1 > " + PropsQuoted(root / (name + ".txt")) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << PropsReadFile(root / (name + ".txt"));
        const std::string log = PropsReadFile(root / (name + ".txt"));
        EXPECT_NE(log.find("BundleProps: 5 of 5 copies are statically batched in 'Combined Mesh (root: Props)'"), std::string::npos)
            << name << ":\n" << log;
        char file[32];
        std::snprintf(file, sizeof(file), "frame-%06d.png", frames);
        std::vector<uint8_t> pixels;
        int pw = 0, ph = 0;
        std::string error;
        EXPECT_TRUE(uikit::ReadPng((captures / file).string(), pixels, pw, ph, error)) << error;
        EXPECT_EQ(pw, w);
        EXPECT_EQ(ph, h);
        return pixels;
    };
    const std::vector<uint8_t> hidden = run(below, "below");
    const std::vector<uint8_t> shown = run(raised, "raised");
    ASSERT_EQ(hidden.size(), size_t(w) * h * 4);
    ASSERT_EQ(shown.size(), hidden.size());

    std::vector<PropsRect> props;
    for (int i = 0; i < 5; ++i)
        props.push_back(ProjectProp(-2.25 + 1.5 * i, 2.4, 3.0, w, h));
    int changed = 0, outside = 0;
    std::vector<int> changedIn(props.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t i = (size_t(y) * w + x) * 4;
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(hidden[i + c]) - int(shown[i + c])));
            if (most <= 2)
                continue;
            ++changed;
            bool inside = false;
            for (size_t p = 0; p < props.size(); ++p)
                if (props[p].Holds(x, y, 1.0))
                {
                    inside = true;
                    ++changedIn[p];
                }
            if (!inside)
                ++outside;
        }
    EXPECT_GT(changed, 0) << "the raised props are drawn";
    EXPECT_EQ(outside, 0) << "only where the props project did the frame change";
    // The outer copies stand clear of the skull: each covers a good part of its rectangle, and
    // the pixel at its centre shows it. (The inner ones are partly behind it.) The fifth exists
    // only through the scene file's field value.
    for (int p : {0, 3, 4})
    {
        const PropsRect& r = props[size_t(p)];
        const double area = (r.right - r.left) * (r.bottom - r.top);
        EXPECT_GT(changedIn[size_t(p)], int(area / 5)) << "copy " << p;
        const int cx = int((r.left + r.right) / 2), cy = int((r.top + r.bottom) / 2);
        const size_t i = (size_t(cy) * w + cx) * 4;
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(hidden[i + c]) - int(shown[i + c])));
        EXPECT_GT(most, 2) << "copy " << p << " at its centre (" << cx << ", " << cy << ")";
    }
}
