// A whole scene drawn through the engine's own frame path on the OpenGL ES device (llvmpipe,
// 64x64): game objects with a camera, a directional and a point light, boxes with mesh renderers
// and the player's diffuse shader, render settings with flat ambient, squared-exponential fog and
// the player's gradient sky; the render manager renders its cameras (culling, the forward loop,
// the sky). The test casts its own ray through every pixel centre with its own perspective
// formula, finds the box face (or the sky) it sees, and compares the pixel within 2/255 with its
// own shading: albedo x (ambient + sun x max(0, N.L)), plus albedo x lamp x max(0, N.L') x the
// point light's falloff 1 / (1 + 25 d^2 / range^2), all fogged as
// lerp(fog colour, colour, exp(-(density x view depth)^2)); the sky from the view's height.
// Runs in its own process: it installs the main device and the managers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/Camera/Tests/SceneVector.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kLitSceneSize = 64;


// A box of the scene: its centre, full size, turn about the world's up axis and colour.
struct LitSceneBox
{
    const char* name;
    SceneVec centre;
    SceneVec size;
    double yawDegrees;
    double albedo[3];

    // The box's own axes in the world: a turn of yaw about +y (x towards -z for positive yaw).
    void Axes(SceneVec axes[3]) const
    {
        const double a = yawDegrees * M_PI / 180.0;
        axes[0] = {std::cos(a), 0.0, -std::sin(a)};
        axes[1] = {0.0, 1.0, 0.0};
        axes[2] = {std::sin(a), 0.0, std::cos(a)};
    }
};

// The scene's numbers, in the world the engine sees (left-handed: x right, y up, z forward).
struct LitSceneSetup
{
    const char* name = "player-like";
    SceneVec cameraPosition{0.4, 1.2, -5.0};
    SceneVec cameraForward = SceneNormalize({-0.05, -0.06, 1.0});
    double fovDegrees = 60.0, nearClip = 0.3, farClip = 100.0;

    SceneVec sunForward = SceneNormalize({0.4, -0.6, 0.7});
    double sunColor[3] = {0.9, 0.86, 0.8};
    double sunIntensity = 1.0;

    SceneVec lampPosition{0.5, 1.5, 4.0};
    double lampColor[3] = {0.45, 0.6, 1.0};
    double lampIntensity = 1.2;
    double lampRange = 5.0;

    double ambient[3] = {0.22, 0.22, 0.26};
    bool fog = true;
    double fogColor[3] = {0.62, 0.66, 0.72};
    double fogDensity = 0.08;
    double skyTint[3] = {0.35, 0.55, 0.85};
    double groundColor[3] = {0.3, 0.28, 0.25};

    std::vector<LitSceneBox> boxes = {
        {"Wall", {0.0, 0.5, 6.0}, {14.0, 8.0, 0.5}, 0.0, {0.7, 0.72, 0.75}},
        {"Heart", {-1.2, 1.0, 1.0}, {1.2, 1.2, 1.2}, 35.0, {0.8, 0.15, 0.2}},
        {"Bone", {1.6, 0.6, 2.5}, {1.0, 1.6, 1.0}, -20.0, {0.9, 0.88, 0.8}},
    };

    // The world direction through (px, py) of the square target, y from the bottom.
    SceneVec Ray(double px, double py) const { return SceneViewRay(cameraForward, fovDegrees, kLitSceneSize, px, py); }

    // The nearest box face a ray meets: the box index and face (axis * 2 + (negative side ? 1 : 0)),
    // the point and the distance; -1 for none.
    int Hit(SceneVec origin, SceneVec direction, int& face, SceneVec& point) const
    {
        int best = -1;
        double bestT = 1e30;
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            SceneVec axes[3];
            boxes[b].Axes(axes);
            const SceneVec local = origin - boxes[b].centre;
            const double half[3] = {boxes[b].size.x * 0.5, boxes[b].size.y * 0.5, boxes[b].size.z * 0.5};
            double tNear = -1e30, tFar = 1e30;
            int nearFace = -1;
            bool missed = false;
            for (int a = 0; a < 3 && !missed; ++a)
            {
                const double o = SceneDot(local, axes[a]), d = SceneDot(direction, axes[a]);
                if (std::fabs(d) < 1e-12)
                {
                    missed = std::fabs(o) > half[a];
                    continue;
                }
                double t0 = (-half[a] - o) / d, t1 = (half[a] - o) / d;
                int f0 = a * 2 + 1, f1 = a * 2;
                if (t0 > t1)
                {
                    std::swap(t0, t1);
                    std::swap(f0, f1);
                }
                if (t0 > tNear)
                {
                    tNear = t0;
                    nearFace = f0;
                }
                tFar = std::min(tFar, t1);
            }
            if (missed || tNear > tFar || tNear <= 0.0 || tNear >= bestT)
                continue;
            bestT = tNear;
            best = int(b);
            face = nearFace;
        }
        if (best >= 0)
            point = origin + direction * bestT;
        return best;
    }

    SceneVec FaceNormal(int box, int face) const
    {
        SceneVec axes[3];
        boxes[size_t(box)].Axes(axes);
        return axes[face / 2] * ((face & 1) != 0 ? -1.0 : 1.0);
    }

    // Whether the lamp's range reaches the box's world bounds (the light culling's rule).
    bool LampReaches(int box) const
    {
        SceneVec axes[3];
        boxes[size_t(box)].Axes(axes);
        const LitSceneBox& b = boxes[size_t(box)];
        const double half[3] = {b.size.x * 0.5, b.size.y * 0.5, b.size.z * 0.5};
        double extent[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a)
        {
            extent[0] += std::fabs(axes[a].x) * half[a];
            extent[1] += std::fabs(axes[a].y) * half[a];
            extent[2] += std::fabs(axes[a].z) * half[a];
        }
        const double centre[3] = {b.centre.x, b.centre.y, b.centre.z}, lamp[3] = {lampPosition.x, lampPosition.y, lampPosition.z};
        double squared = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            const double outside = std::max(0.0, std::fabs(lamp[a] - centre[a]) - extent[a]);
            squared += outside * outside;
        }
        return squared <= lampRange * lampRange;
    }

    // A point light's falloff over t = d^2 / range^2: 1 / (1 + 25 t), faded linearly to 0 from
    // t = 0.64 to the range.
    static double LampAttenuation(double t)
    {
        const double a = 1.0 / (1.0 + 25.0 * t);
        if (t < 0.64)
            return a;
        return t <= 1.0 ? a * (1.0 - (t - 0.64) / 0.36) : 0.0;
    }

    // The colour a surface point shows: the base pass (ambient and sun) blended towards the fog
    // colour by its view depth, plus the lamp's share faded by the same factor.
    void Shade(int box, int face, SceneVec point, double out[3]) const
    {
        const SceneVec n = FaceNormal(box, face);
        const double sun = std::max(0.0, SceneDot(n, sunForward * -1.0));
        const SceneVec toLamp = lampPosition - point;
        const double lamp = LampReaches(box) ? std::max(0.0, SceneDot(n, SceneNormalize(toLamp))) : 0.0;
        const double attenuation = LampAttenuation(SceneDot(toLamp, toLamp) / (lampRange * lampRange));
        const double depth = SceneDot(point - cameraPosition, cameraForward);
        const double fog = this->fog ? std::exp(-(fogDensity * depth) * (fogDensity * depth)) : 1.0;
        const double* albedo = boxes[size_t(box)].albedo;
        for (int c = 0; c < 3; ++c)
        {
            const double lit = albedo[c] * (ambient[c] + sunColor[c] * sunIntensity * sun);
            const double base = std::clamp(fogColor[c] + (lit - fogColor[c]) * fog, 0.0, 1.0);
            out[c] = std::min(1.0, base + albedo[c] * lampColor[c] * lampIntensity * lamp * attenuation * fog);
        }
    }

    // The gradient sky: its tint above the horizon, the ground colour below (a blend in between).
    bool Sky(SceneVec direction, double out[3]) const
    {
        if (std::fabs(direction.y) < 0.1)
            return false;
        for (int c = 0; c < 3; ++c)
            out[c] = direction.y > 0.0 ? skyTint[c] : groundColor[c];
        return true;
    }
};

// What each pixel centre sees: a box face (box * 8 + face), the sky (-1) or nothing certain.
int LitSceneSeen(const LitSceneSetup& scene, double px, double py)
{
    int face = -1;
    SceneVec point;
    const int box = scene.Hit(scene.cameraPosition, scene.Ray(px, py), face, point);
    return box < 0 ? -1 : box * 8 + face;
}

testing::Environment* const g_LitSceneIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

std::string LitSceneSourceFile(const char* relative)
{
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    if (root == nullptr)
        return std::string();
    std::ifstream file(std::string(root) + "/" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The scenes: the player's kind of view (a lamp near the wall, deep fog), and a narrower view
// without fog from the side, the lamp close to the heart with a short range that leaves the wall
// and the far box out. Both show sky above and ground below the wall.
std::vector<LitSceneSetup> LitSceneCases()
{
    std::vector<LitSceneSetup> cases(2);
    LitSceneSetup& side = cases[1];
    side.name = "narrow-unfogged-close-lamp";
    side.cameraPosition = {-3.0, 2.2, -3.5};
    side.cameraForward = SceneNormalize({0.45, -0.05, 1.0});
    side.fovDegrees = 40.0;
    side.nearClip = 0.5;
    side.farClip = 60.0;
    side.fog = false;
    side.sunForward = SceneNormalize({-0.5, -0.7, 0.5});
    side.sunColor[0] = 0.7;
    side.sunColor[1] = 0.75;
    side.sunColor[2] = 0.8;
    side.lampPosition = {-1.7, 1.4, -0.2};
    side.lampRange = 2.8;
    side.lampIntensity = 1.5;
    side.lampColor[0] = 1.0;
    side.lampColor[1] = 0.7;
    side.lampColor[2] = 0.3;
    // A lower wall: the sky above it and the ground below it are both in this view.
    side.boxes[0].centre = {0.0, 1.5, 6.0};
    side.boxes[0].size = {14.0, 5.0, 0.5};
    return cases;
}

void PrintTo(const LitSceneSetup& scene, std::ostream* out) { *out << scene.name; }

class LitSceneGLES : public testing::TestWithParam<LitSceneSetup>, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kLitSceneSize));
        // The player's level: one pixel light besides the main one.
        quality->m_CurrentQuality = 2;
    }
    void TearDown() override { Destroy(); }

    GameObject& NewObject(const char* name, SceneVec position, const Quaternionf& rotation)
    {
        return ForwardSceneGLES::NewObject(name, SceneToEngine(position), rotation);
    }

    // The scene as game objects; the camera is returned.
    Camera* BuildScene(const LitSceneSetup& scene)
    {
        const std::string diffuse = LitSceneSourceFile("SampleData/PlayerData/Shaders/Diffuse.shader");
        const std::string sky = LitSceneSourceFile("SampleData/PlayerData/Shaders/Skybox.shader");
        EXPECT_FALSE(diffuse.empty() || sky.empty()) << "the player's shaders are read from ZOLVA_SOURCE_DIR (ctest sets it)";
        if (diffuse.empty() || sky.empty())
            return nullptr;
        MakeUnitBox();
        if (mesh == nullptr)
            return nullptr;

        Material* skyMaterial = made.MakeMaterial(sky.c_str());
        if (skyMaterial == nullptr)
            return nullptr;
        skyMaterial->SetColor(PropertyNameToID("_SkyTint"), ColorRGBAf(float(scene.skyTint[0]), float(scene.skyTint[1]), float(scene.skyTint[2]), 1.0f));
        skyMaterial->SetColor(PropertyNameToID("_GroundColor"),
                              ColorRGBAf(float(scene.groundColor[0]), float(scene.groundColor[1]), float(scene.groundColor[2]), 1.0f));
        settings->m_SkyboxMaterial = skyMaterial;
        settings->m_AmbientMode = RenderSettings::kAmbientFlat;
        settings->m_AmbientSkyColor = ColorRGBAf(float(scene.ambient[0]), float(scene.ambient[1]), float(scene.ambient[2]), 1.0f);
        settings->m_Fog = scene.fog;
        settings->m_FogMode = RenderSettings::kFogExp2;
        settings->m_FogDensity = float(scene.fogDensity);
        settings->m_FogColor = ColorRGBAf(float(scene.fogColor[0]), float(scene.fogColor[1]), float(scene.fogColor[2]), 1.0f);
        settings->AwakeFromLoad(kAwakeFromLoadDefault);

        for (const LitSceneBox& box : scene.boxes)
        {
            GameObject& go = NewObject(box.name, box.centre, AxisAngleToQuaternion(Vector3f(0, 1, 0), float(box.yawDegrees * M_PI / 180.0)));
            go.QueryComponent<Transform>()->SetLocalScale(SceneToEngine(box.size));
            Material* material = made.MakeMaterial(diffuse.c_str());
            if (material == nullptr)
                return nullptr;
            material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(box.albedo[0]), float(box.albedo[1]), float(box.albedo[2]), 1.0f));
            static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }

        Quaternionf sunRotation;
        EXPECT_TRUE(LookRotationToQuaternion(SceneToEngine(scene.sunForward), Vector3f(0, 1, 0), &sunRotation));
        Light& sun = *static_cast<Light*>(AddComponent(NewObject("Sun", {2, 4, -1}, sunRotation), TypeOf<Light>()));
        sun.SetLightType(kLightDirectional);
        sun.SetColor(ColorRGBAf(float(scene.sunColor[0]), float(scene.sunColor[1]), float(scene.sunColor[2]), 1.0f));
        sun.SetIntensity(float(scene.sunIntensity));
        Light& lamp = *static_cast<Light*>(AddComponent(NewObject("Lamp", scene.lampPosition, Quaternionf::identity()), TypeOf<Light>()));
        lamp.SetLightType(kLightPoint);
        lamp.SetColor(ColorRGBAf(float(scene.lampColor[0]), float(scene.lampColor[1]), float(scene.lampColor[2]), 1.0f));
        lamp.SetIntensity(float(scene.lampIntensity));
        lamp.SetRange(float(scene.lampRange));

        Quaternionf eyeRotation;
        EXPECT_TRUE(LookRotationToQuaternion(SceneToEngine(scene.cameraForward), Vector3f(0, 1, 0), &eyeRotation));
        Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("Eye", scene.cameraPosition, eyeRotation), TypeOf<Camera>()));
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSkybox);
        camera.SetFieldOfView(float(scene.fovDegrees));
        camera.SetNear(float(scene.nearClip));
        camera.SetFar(float(scene.farClip));
        return &camera;
    }

    void RenderFrame()
    {
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        device->SetViewport(RectInt{0, 0, kLitSceneSize, kLitSceneSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GetRenderManager().RenderCameras(0);
    }

};
}

TEST_P(LitSceneGLES, EveryPixelShowsTheLitFoggedSurfaceOrTheSkyItsRayMeets)
{
    const LitSceneSetup& scene = GetParam();
    Camera* eye = BuildScene(scene);
    ASSERT_NE(nullptr, eye);
    // The camera's own cull finds the three boxes and both lights.
    {
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        CullResults results;
        eye->Cull(results);
        results.SyncFences();
        EXPECT_EQ(int(scene.boxes.size()), results.m_SceneOutput.lists[kRendererListScene].count);
        EXPECT_EQ(2u, results.m_ActiveLights.lights.size());
    }
    RenderFrame();
    const std::vector<uint8_t> image = ReadAll(*device, kLitSceneSize, kLitSceneSize);

    // A pixel is compared when the rays through its centre and its eight neighbours' centres all
    // see the same face (or the sky): edges, where rasterisation and the ray may differ, are left out.
    int compared[4] = {0, 0, 0, 0}; // sky, wall, heart, bone
    int skyAbove = 0;
    int lampLit = 0, wrong = 0;
    for (int y = 1; y < kLitSceneSize - 1; ++y)
        for (int x = 1; x < kLitSceneSize - 1; ++x)
        {
            const int seen = LitSceneSeen(scene, x + 0.5, y + 0.5);
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = LitSceneSeen(scene, x + 0.5 + dx, y + 0.5 + dy) == seen;
            if (!inside)
                continue;
            const SceneVec ray = scene.Ray(x + 0.5, y + 0.5);
            double want[3];
            if (seen < 0)
            {
                if (!scene.Sky(ray, want))
                    continue;
                ++compared[0];
                skyAbove += ray.y > 0.0 ? 1 : 0;
            }
            else
            {
                int face = -1;
                SceneVec point;
                const int box = scene.Hit(scene.cameraPosition, ray, face, point);
                scene.Shade(box, face, point, want);
                ++compared[1 + box];
                const SceneVec n = scene.FaceNormal(box, face);
                if (scene.LampReaches(box) && SceneDot(n, scene.lampPosition - point) > 0.0)
                    ++lampLit;
            }
            const uint8_t* got = &image[size_t((y * kLitSceneSize + x) * 4)];
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(int(got[c]) - int(Unorm8(want[c]))) <= 2;
            if (!ok && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") sees " << (seen < 0 ? std::string("the sky") : scene.boxes[size_t(seen / 8)].name)
                              << " face " << (seen < 0 ? -1 : seen % 8) << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                              << ", expected " << int(Unorm8(want[0])) << "," << int(Unorm8(want[1])) << "," << int(Unorm8(want[2]));
        }
    EXPECT_EQ(0, wrong);
    // Every part of the scene was seen and checked, the lamp's term among them.
    EXPECT_GT(skyAbove, 20) << "sky above the horizon";
    EXPECT_GT(compared[0] - skyAbove, 20) << "ground below the horizon";
    EXPECT_GT(compared[1], 200) << "wall";
    EXPECT_GT(compared[2], 30) << "heart";
    EXPECT_GT(compared[3], 30) << "bone";
    EXPECT_GT(lampLit, 100);
}

INSTANTIATE_TEST_SUITE_P(Scenes, LitSceneGLES, testing::ValuesIn(LitSceneCases()),
                         [](const testing::TestParamInfo<LitSceneSetup>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
