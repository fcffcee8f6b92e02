// The sample's skinned limb, run by the player in a scene of the test's own: the sample scene's
// limb lines (its clips, controller, material, bone objects, skinned renderer, Animator and the
// script that sets its "Bend" float), the limb moved in front of the camera. The test reads the
// sample's texts itself: the two clips' rotation keys, the controller's blend thresholds, the
// limb model's vertices, skin weights and bind poses. For each probed frame it takes the Bend the
// verbose log reports, checks it against the script's own formula at the frame's time, blends the
// two clips' rotations by the 1D blend weights (a normalised weighted sum), checks the logged bone
// rotations against them, skins the model with its own matrices (bone world times bind pose,
// into the limb's space) and checks in the captured frame that the pixels around the limb's tip
// show the limb exactly where its skinned lower segment projects (to within a pixel).

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using LimbMatrix = std::array<double, 16>;  // row-major
struct LimbQuat
{
    double x = 0, y = 0, z = 0, w = 1;
};

LimbMatrix LimbProduct(const LimbMatrix& a, const LimbMatrix& b)
{
    LimbMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return out;
}

LimbMatrix LimbTranslation(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }

LimbMatrix LimbRotation(const LimbQuat& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0, 2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0,
            2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1};
}

// A rigid matrix's inverse: the rotation transposed, the translation taken back through it.
LimbMatrix LimbRigidInverse(const LimbMatrix& m)
{
    LimbMatrix out{};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out[r * 4 + c] = m[c * 4 + r];
        out[r * 4 + 3] = -(m[0 * 4 + r] * m[3] + m[1 * 4 + r] * m[7] + m[2 * 4 + r] * m[11]);
    }
    out[15] = 1;
    return out;
}

std::array<double, 3> LimbApply(const LimbMatrix& m, const std::array<double, 3>& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

// The rotation keys of one clip: bone path -> component curve values ("x", "y", "z", "w" at time 0;
// the sample's clips hold each pose from their first key to their last).
using LimbClip = std::map<std::string, LimbQuat>;

bool ReadLimbClip(const fs::path& file, LimbClip& clip, std::string& error)
{
    std::ifstream in(file);
    if (!in)
    {
        error = "cannot read " + file.string();
        return false;
    }
    std::string path, attribute;
    bool firstKey = false;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        if (key == "curve")
        {
            std::string cls;
            words >> path >> cls >> attribute;
            firstKey = true;
        }
        else if (key == "key")
        {
            double time = 0, value = 0;
            words >> time >> value;
            LimbQuat& q = clip[path];
            if (firstKey)
            {
                // Keys are stored as floats by the clip.
                const double stored = double(float(value));
                if (attribute == "m_LocalRotation.x")
                    q.x = stored;
                else if (attribute == "m_LocalRotation.y")
                    q.y = stored;
                else if (attribute == "m_LocalRotation.z")
                    q.z = stored;
                else if (attribute == "m_LocalRotation.w")
                    q.w = stored;
                else
                {
                    error = "unexpected curve " + attribute;
                    return false;
                }
            }
            else if (double(float(value)) != (attribute == "m_LocalRotation.x"   ? q.x
                                              : attribute == "m_LocalRotation.y" ? q.y
                                              : attribute == "m_LocalRotation.z" ? q.z
                                                                                 : q.w))
            {
                error = "the test expects each limb clip to hold one pose";
                return false;
            }
            firstKey = false;
        }
    }
    return true;
}

struct LimbModel
{
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<std::pair<int, double>, 4>> skin;
    std::vector<LimbMatrix> bindPoses;
};

bool ReadLimbModel(const fs::path& file, LimbModel& model, std::string& error)
{
    std::ifstream in(file);
    if (!in)
    {
        error = "cannot read " + file.string();
        return false;
    }
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        if (key == "v")
        {
            std::array<double, 3> v{};
            words >> v[0] >> v[1] >> v[2];
            model.vertices.push_back(v);
        }
        else if (key == "skin")
        {
            std::array<std::pair<int, double>, 4> s{};
            for (auto& entry : s)
                words >> entry.first >> entry.second;
            model.skin.push_back(s);
        }
        else if (key == "bindpose")
        {
            LimbMatrix m{};
            for (double& value : m)
                words >> value;
            model.bindPoses.push_back(m);
        }
    }
    if (model.vertices.empty() || model.skin.size() != model.vertices.size() || model.bindPoses.size() != 2)
    {
        error = "the limb model needs a skin record per vertex and two bind poses";
        return false;
    }
    return true;
}

// The limb's object in the test's scene.
constexpr double kLimbX = -0.5, kLimbY = 0.5, kLimbZ = 1.0;
constexpr double kLimbLowerOffset = 0.6;  // the lower bone's local position along x

// The test's scene: camera, sun and sky, and the sample scene's limb lines with the limb's object
// moved to (kLimbX, kLimbY, kLimbZ). Empty when the sample scene holds no limb.
std::string LimbSceneText(const fs::path& sampleScene)
{
    return CubeRunSampleBlockScene(sampleScene, "clip LimbStraight file=", "+ Limb Sample.LimbBender", "Limb", kLimbX, kLimbY, kLimbZ);
}

LimbQuat LimbBlend(const LimbQuat& a, double wa, const LimbQuat& b, double wb)
{
    // Each input on the hemisphere of the sum so far, then normalised.
    const double sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0 : 1.0;
    LimbQuat q{wa * a.x + wb * sign * b.x, wa * a.y + wb * sign * b.y, wa * a.z + wb * sign * b.z, wa * a.w + wb * sign * b.w};
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

bool LimbIsGreen(const uint8_t* c) { return c[1] > 2 * c[0] + 10 && c[1] > 2 * c[2] + 10; }
}

TEST(SkinnedLimbCaptureRun, TheLimbTipBendsWhereTheTestsOwnBlendAndSkinPutIt)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    std::string error;
    LimbClip straight, bent;
    ASSERT_TRUE(ReadLimbClip(sources / "Clips/LimbStraight.clip.txt", straight, error)) << error;
    ASSERT_TRUE(ReadLimbClip(sources / "Clips/LimbBent.clip.txt", bent, error)) << error;
    ASSERT_EQ(2u, bent.size());
    LimbModel model;
    ASSERT_TRUE(ReadLimbModel(sources / "Models/limb.model.txt", model, error)) << error;
    // The controller's blend thresholds of the straight and the bent clip, from its text.
    double thresholds[2] = {0, 0};
    {
        std::ifstream controller(sources / "Clips/LimbBend.controller.txt");
        bool found = false;
        for (std::string line; std::getline(controller, line);)
        {
            std::istringstream words(line.substr(0, line.find('#')));
            std::string key, parameter, a, b;
            if (words >> key >> parameter >> a >> b && key == "blend1d" && parameter == "Bend")
            {
                ASSERT_EQ("1:", a.substr(0, 2));
                ASSERT_EQ("2:", b.substr(0, 2));
                thresholds[0] = std::stod(a.substr(2));
                thresholds[1] = std::stod(b.substr(2));
                found = true;
            }
        }
        ASSERT_TRUE(found) << "the sample controller blends its two clips by Bend";
        ASSERT_LT(thresholds[0], thresholds[1]);
    }
    const std::string scene = LimbSceneText(sources / "level0.txt");
    ASSERT_FALSE(scene.empty()) << "the sample scene holds the limb, from its first clip line to its script line";
    ASSERT_NE(std::string::npos, scene.find("\nLower Upper 0.6 0 0\n")) << "the lower bone stands at the joint";
    std::ofstream(sources / "level0.txt") << scene;
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 480, h = 360, frames = 75;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 5, w, h, text), 0) << text;
    EXPECT_EQ(text.find("SkinnedMeshRenderer '"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not valid"), std::string::npos) << text;
    EXPECT_EQ(text.find("Parameter 'Bend'"), std::string::npos) << text;

    std::vector<double> tipRows;
    for (int frame : {0, 20, 45, 70})
    {
        const std::string line = "Frame " + std::to_string(frame) + ": time ";
        const size_t at = text.find(line);
        ASSERT_NE(std::string::npos, at) << text;
        const double time = std::stod(text.substr(at + line.size(), 12));
        const std::string log = CubeRunFrameLog(text, frame);
        const std::string bendHead = "Animator Limb: parameter Bend = ";
        const size_t bendAt = log.find(bendHead);
        ASSERT_NE(std::string::npos, bendAt) << "frame " << frame << ":\n" << log;
        const double bend = std::stod(log.substr(bendAt + bendHead.size(), 12));
        // The script's Bend at the frame's time (the log gives the time to four places).
        EXPECT_NEAR(0.5 - 0.5 * std::cos(2.0 * M_PI * time / 3.0), bend, 1e-3) << "frame " << frame;
        ASSERT_NE(std::string::npos, log.find("Animator Limb: layer 0 state Base.Bend normalized time ")) << log;

        // The 1D blend: the bent clip's weight is Bend's place between the thresholds, clamped.
        const double weight = std::clamp((bend - thresholds[0]) / (thresholds[1] - thresholds[0]), 0.0, 1.0);
        const LimbQuat upper = LimbBlend(straight["Upper"], 1.0 - weight, bent["Upper"], weight);
        const LimbQuat lower = LimbBlend(straight["Upper/Lower"], 1.0 - weight, bent["Upper/Lower"], weight);
        const struct
        {
            const char* name;
            LimbQuat q;
            double x;
        } bones[2] = {{"Upper", upper, 0.0}, {"Lower", lower, kLimbLowerOffset}};
        for (const auto& bone : bones)
        {
            double v[7];
            ASSERT_TRUE(CubeRunBoneLine(log, "Limb", bone.name, v)) << "frame " << frame << " " << bone.name << ":\n" << log;
            const double sign = bone.q.x * v[3] + bone.q.y * v[4] + bone.q.z * v[5] + bone.q.w * v[6] < 0 ? -1.0 : 1.0;
            const double expected[7] = {bone.x, 0, 0, sign * bone.q.x, sign * bone.q.y, sign * bone.q.z, sign * bone.q.w};
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(expected[k], v[k], 1e-5) << "frame " << frame << " " << bone.name << " value " << k;
        }

        // The skin: bone world matrices under the limb's object, times the model's bind poses,
        // into the limb's space; each vertex blended by its weights, then placed in the world.
        const LimbMatrix limb = LimbTranslation(kLimbX, kLimbY, kLimbZ);
        const LimbMatrix upperWorld = LimbProduct(limb, LimbRotation(upper));
        const LimbMatrix lowerWorld = LimbProduct(LimbProduct(upperWorld, LimbTranslation(kLimbLowerOffset, 0, 0)), LimbRotation(lower));
        const LimbMatrix skin[2] = {LimbProduct(LimbProduct(LimbRigidInverse(limb), upperWorld), model.bindPoses[0]),
                                    LimbProduct(LimbProduct(LimbRigidInverse(limb), lowerWorld), model.bindPoses[1])};
        std::vector<CubeRunPoint> projected;
        for (size_t v = 0; v < model.vertices.size(); ++v)
        {
            std::array<double, 3> p{0, 0, 0};
            for (const auto& entry : model.skin[v])
            {
                if (entry.second == 0)
                    continue;
                const std::array<double, 3> moved = LimbApply(skin[entry.first], model.vertices[v]);
                for (int a = 0; a < 3; ++a)
                    p[a] += entry.second * moved[a];
            }
            const std::array<double, 3> world = LimbApply(limb, p);
            projected.push_back(CubeRunProject(world[0], world[1], world[2], w, h));
        }
        // The lower segment: the joint's and the tip's vertices (those past the joint on x).
        std::vector<CubeRunPoint> segment;
        CubeRunPoint tip{0, 0};
        int tipCount = 0;
        for (size_t v = 0; v < model.vertices.size(); ++v)
            if (model.vertices[v][0] >= kLimbLowerOffset - 1e-9)
            {
                segment.push_back(projected[v]);
                if (model.vertices[v][0] > kLimbLowerOffset + 1e-9)
                    tip.x += projected[v].x, tip.y += projected[v].y, ++tipCount;
            }
        ASSERT_GE(segment.size(), 4u);
        ASSERT_GT(tipCount, 0);
        tip.x /= tipCount, tip.y /= tipCount;
        const std::vector<CubeRunPoint> hull = CubeRunConvexHull(segment);

        const CapturedFrame pixels = ReadCapturedFrame(captures, frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        // Around the tip (where only the lower segment lies): every pixel centre more than a pixel
        // inside the skinned segment shows the limb, every one more than a pixel outside does not.
        int inside = 0, outside = 0, wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const CubeRunPoint centre{column + 0.5, row + 0.5};
                if (std::hypot(centre.x - tip.x, centre.y - tip.y) > 14.0)
                    continue;
                const double distance = CubeRunSignedDistance(hull, centre);
                const bool green = LimbIsGreen(pixels.Pixel(column, row));
                if (distance > 1.0)
                    ++inside, wrong += green ? 0 : 1;
                else if (distance < -1.0)
                    ++outside, wrong += green ? 1 : 0;
            }
        EXPECT_GT(inside, 40) << "frame " << frame << ": the tip expected near " << tip.x << "," << tip.y;
        EXPECT_GT(outside, 200) << "frame " << frame;
        EXPECT_EQ(0, wrong) << "frame " << frame << ": the tip expected near " << tip.x << "," << tip.y << " (Bend " << bend << ")";
        tipRows.push_back(tip.y);
    }
    // Bend runs from 0 at the start to 1 at 1.5 s and back: the tip rose by many pixels and fell again.
    EXPECT_GT(tipRows[0] - tipRows[2], 40.0);
    EXPECT_GT(tipRows[3] - tipRows[2], 10.0);
}
