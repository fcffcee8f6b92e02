// A camera on the deferred shading path draws through the engine's own frame path on the OpenGL
// ES device (llvmpipe, 64x64): quads whose only pass is a G-buffer pass (albedo, normal and
// ambient emission), the engine's deferred shading shader for the light, flat ambient and one
// directional light. The test casts its own ray through every pixel centre with its own
// perspective formula, finds the quad it meets, and compares the pixel within 2/255 with its own
// shading, albedo x (ambient + sun x max(0, N.L)); pixels that see no quad keep the camera's
// background colour. A forward fallback would leave the quads out (they have no forward pass).
// With a point light its share, albedo x lamp x max(0, N.L') x the falloff 1 / (1 + 25 d^2 / r^2)
// (faded to 0 from 0.64 r^2), is added; the lamp is drawn as a screen quad, as a sphere volume
// between the clip planes (stencil pre-pass) or as a sphere around the camera (back faces).
// Runs in its own process: it installs the main device and the managers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/LightVolumeMeshesGLES.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/Camera/Tests/SceneVector.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kDeferredSceneSize = 64;


// A quad of the scene: centre, width and height, turn about the world's up axis, colour. Its
// front (normal -z before the turn) faces the camera.
struct DeferredQuad
{
    SceneVec centre;
    double width, height;
    double yawDegrees;
    double albedo[3];

    void Axes(SceneVec& right, SceneVec& up, SceneVec& normal) const
    {
        const double a = yawDegrees * M_PI / 180.0;
        right = {std::cos(a), 0.0, -std::sin(a)};
        up = {0.0, 1.0, 0.0};
        normal = SceneVec{std::sin(a), 0.0, std::cos(a)} * -1.0;
    }
};

struct DeferredSceneSetup
{
    const char* name = "sun";
    SceneVec cameraPosition{0.0, 0.3, -1.0};
    double fovDegrees = 60.0, nearClip = 0.3, farClip = 50.0;
    SceneVec sunForward = SceneNormalize({0.35, -0.45, 0.8});
    double sunColor[3] = {0.85, 0.8, 0.7};
    double ambient[3] = {0.2, 0.22, 0.25};
    double background[3] = {0.1, 0.2, 0.3};
    // A point light in front of the quads (none when its range is 0).
    SceneVec lampPosition{-0.2, 0.6, 2.2};
    double lampColor[3] = {0.9, 0.6, 0.3};
    double lampRange = 0.0;
    // Whether the light volume meshes are there (without them a point light is a screen quad),
    // and the shape the lamp is meant to take: a pre-pass volume or one around the camera.
    bool volumes = false;
    bool lampPrePass = false;
    bool lampAroundCamera = false;
    // An HDR camera target: it is the lighting buffer itself, lights add into it, no final pass.
    bool hdr = false;
    // Quad 1 on a layer of its own that the lamp's culling mask leaves out.
    bool lampExcludesQuad1 = false;
    // Quad 1 with the player's forward diffuse shader (no G-buffer pass): drawn forward after the
    // deferred lighting, over the G-buffer's depth.
    bool forwardQuad1 = false;
    static constexpr int kQuad1Layer = 8;
    std::vector<DeferredQuad> quads = {
        {{-0.9, 0.3, 3.0}, 1.4, 1.6, 35.0, {0.8, 0.35, 0.25}},
        {{0.95, 0.1, 3.6}, 1.5, 1.5, -40.0, {0.3, 0.7, 0.45}},
    };

    // The world direction through (px, py) of the square target, y from the bottom; the camera
    // looks along +z with x right and y up.
    SceneVec Ray(double px, double py) const { return SceneViewRay({0.0, 0.0, 1.0}, fovDegrees, kDeferredSceneSize, px, py); }

    // The nearest quad the ray meets (-1 for none) and the point met.
    int Hit(SceneVec direction, SceneVec* point = nullptr) const
    {
        int best = -1;
        double bestT = 1e30;
        for (size_t q = 0; q < quads.size(); ++q)
        {
            SceneVec right, up, normal;
            quads[q].Axes(right, up, normal);
            const double d = SceneDot(direction, normal);
            if (std::fabs(d) < 1e-9)
                continue;
            const double t = SceneDot(quads[q].centre - cameraPosition, normal) / d;
            if (t <= 0.0 || t >= bestT)
                continue;
            const SceneVec local = cameraPosition + direction * t - quads[q].centre;
            if (std::fabs(SceneDot(local, right)) > quads[q].width * 0.5 || std::fabs(SceneDot(local, up)) > quads[q].height * 0.5)
                continue;
            bestT = t;
            best = int(q);
        }
        if (best >= 0 && point != nullptr)
            *point = cameraPosition + direction * bestT;
        return best;
    }

    // A point light's falloff over t = d^2 / range^2: 1 / (1 + 25 t), faded linearly to 0 from
    // t = 0.64 to the range.
    static double LampAttenuation(double t)
    {
        const double a = 1.0 / (1.0 + 25.0 * t);
        if (t < 0.64)
            return a;
        return t < 1.0 ? a * (1.0 - (t - 0.64) / 0.36) : 0.0;
    }

    void Shade(int quad, SceneVec point, double out[3]) const
    {
        SceneVec right, up, normal;
        quads[size_t(quad)].Axes(right, up, normal);
        const double sun = std::max(0.0, SceneDot(normal, sunForward * -1.0));
        double lamp = 0.0;
        if (lampRange > 0.0 && !(lampExcludesQuad1 && quad == 1))
        {
            const SceneVec toLamp = lampPosition - point;
            lamp = std::max(0.0, SceneDot(normal, SceneNormalize(toLamp))) * LampAttenuation(SceneDot(toLamp, toLamp) / (lampRange * lampRange));
        }
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(1.0, quads[size_t(quad)].albedo[c] * (ambient[c] + sunColor[c] * sun + lampColor[c] * lamp));
    }
    // Whether the lamp reaches the point with a share worth telling apart (used to count checks;
    // an excluded quad counts too: the check is that it stays unlit).
    bool LampLights(int quad, SceneVec point) const
    {
        if (lampRange <= 0.0)
            return false;
        SceneVec right, up, normal;
        quads[size_t(quad)].Axes(right, up, normal);
        const SceneVec toLamp = lampPosition - point;
        return SceneDot(normal, toLamp) > 0.0 && SceneDot(toLamp, toLamp) < 0.5 * lampRange * lampRange;
    }
};

// The test's surface shader: only a G-buffer pass. Albedo into target 0, the world normal as
// n * 0.5 + 0.5 into target 2, and the ambient light it receives into target 3 in the lighting
// buffer's form: the light itself for an HDR target, exp2 of minus the light otherwise.
const char* kDeferredSurfaceShader = R"(Shader "Test/DeferredSurface"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name DEFERRED
Tag LightMode Deferred
State ZTest 4
State ZWrite 1
State Cull 0
Variant
Variant ZOLVA_HDR_ON
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_WorldToObject;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 worldNormal;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 zolva_AmbientSky;
in highp vec3 worldNormal;
layout(location = 0) out mediump vec4 albedo;
layout(location = 1) out mediump vec4 specular;
layout(location = 2) out highp vec4 normal;
layout(location = 3) out highp vec4 emission;
void main()
{
    albedo = vec4(_Color.rgb, 1.0);
    specular = vec4(0.0);
    normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);
#ifdef ZOLVA_HDR_ON
    emission = vec4(_Color.rgb * zolva_AmbientSky.rgb, 1.0);
#else
    emission = vec4(exp2(-(_Color.rgb * zolva_AmbientSky.rgb)), 1.0);
#endif
}
#endif
ENDGLSL
EndPass
EndSubShader
)";


testing::Environment* const g_DeferredIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

// The sun alone, then the sun and a point light whose share depends on each pixel's position
// (read back from the depth buffer by the light pass).
std::vector<DeferredSceneSetup> DeferredSceneCases()
{
    std::vector<DeferredSceneSetup> cases(4);
    cases[1].name = "sun_and_lamp";
    cases[1].lampRange = 2.6;
    // The lamp's sphere between the clip planes: a sphere volume with the stencil pre-pass.
    cases[2] = cases[1];
    cases[2].name = "sun_and_lamp_volume";
    cases[2].volumes = true;
    cases[2].lampRange = 2.0;
    cases[2].lampPrePass = true;
    // The camera inside the lamp's sphere: its back faces, depth test greater.
    cases[3] = cases[2];
    cases[3].name = "camera_inside_lamp_volume";
    cases[3].lampPosition = {0.3, 0.5, 0.2};
    cases[3].lampRange = 4.2;
    cases[3].lampPrePass = false;
    cases[3].lampAroundCamera = true;
    cases.push_back(cases[2]);
    cases.back().name = "hdr_sun_and_lamp_volume";
    cases.back().hdr = true;
    // The lamp reaches quad 1 but leaves its layer out: the layer's stencil bit fails the light.
    cases.push_back(cases[1]);
    cases.back().name = "lamp_excluding_a_layer";
    cases.back().lampExcludesQuad1 = true;
    cases.back().lampPosition = {0.4, 0.4, 2.8};
    cases.push_back(cases[0]);
    cases.back().name = "forward_quad_among_deferred";
    cases.back().forwardQuad1 = true;
    return cases;
}

void PrintTo(const DeferredSceneSetup& scene, std::ostream* out) { *out << scene.name; }

class DeferredSceneGLES : public testing::TestWithParam<DeferredSceneSetup>, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kDeferredSceneSize));
        quality->m_CurrentQuality = 2;
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            graphics->GetTierSettings(tier).renderingPath = Camera::kRenderPathDeferred;
        // The camera stack's intermediate reaches the screen through the built-in copy.
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        const char* copySource = ContentBuilder::FindBuiltinShaderSource("Hidden/BlitCopy");
        ASSERT_NE(nullptr, copySource);
        Shader* copy = made.LoadShader(copySource);
        ASSERT_NE(nullptr, copy);
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(copy)] = "Hidden/BlitCopy";
        // The light volumes' stencil pre-pass draws with the built-in stencil writer.
        Shader* stencilWrite = made.LoadShader(ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-StencilWrite"));
        ASSERT_NE(nullptr, stencilWrite);
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(stencilWrite)] = "Hidden/Internal-StencilWrite";
        mapper->GetShaders().RebuildNameIndex();
        ClearBlitMaterialCache();
    }
    void TearDown() override
    {
        DestroyObjects();
        if (device != nullptr)
            RemoveLightVolumeMeshes(*device, volumeMeshes);
        ClearBlitMaterialCache();
        if (mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DestroySingleObject(mapper);
            mapper = nullptr;
        }
        Destroy();
    }

    GameObject& NewObject(const char* name, SceneVec position, const Quaternionf& rotation)
    {
        return ForwardSceneGLES::NewObject(name, SceneToEngine(position), rotation);
    }

    // A unit quad in the x-y plane facing -z.
    void MakeUnitQuad()
    {
        const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh = CreateObjectFromCode<Mesh>();
        ASSERT_TRUE(mesh->SetVertices(positions, 4));
        mesh->SetNormals(normals, 4);
        ASSERT_TRUE(mesh->SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
        mesh->RecalculateBounds();
        ASSERT_TRUE(mesh->UploadToGpu(*device));
    }

    Camera* BuildScene(const DeferredSceneSetup& scene)
    {
        const char* shadingSource = ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-DeferredShading");
        EXPECT_NE(nullptr, shadingSource) << "the built-in deferred shading shader";
        if (shadingSource == nullptr)
            return nullptr;
        Shader* shading = made.LoadShader(shadingSource);
        if (shading == nullptr)
            return nullptr;
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = PPtr<Shader>(shading);
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode = BuiltinShaderSettings::kModeDisabled;
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            graphics->GetTierSettings(tier).useHDR = scene.hdr;
        MakeUnitQuad();
        if (mesh == nullptr)
            return nullptr;
        if (scene.volumes && !InstallLightVolumeMeshes(*device, volumeMeshes))
            return nullptr;

        settings->m_AmbientMode = RenderSettings::kAmbientFlat;
        settings->m_AmbientSkyColor = ColorRGBAf(float(scene.ambient[0]), float(scene.ambient[1]), float(scene.ambient[2]), 1.0f);
        settings->m_Fog = false;
        settings->AwakeFromLoad(kAwakeFromLoadDefault);

        for (const DeferredQuad& quad : scene.quads)
        {
            GameObject& go = NewObject("Quad", quad.centre, AxisAngleToQuaternion(Vector3f(0, 1, 0), float(quad.yawDegrees * M_PI / 180.0)));
            if (&quad == &scene.quads[1] && scene.lampExcludesQuad1)
                go.SetLayer(DeferredSceneSetup::kQuad1Layer);
            go.QueryComponent<Transform>()->SetLocalScale(Vector3f(float(quad.width), float(quad.height), 1.0f));
            const bool forward = &quad == &scene.quads[1] && scene.forwardQuad1;
            if (forward && diffuseSource.empty())
            {
                diffuseSource = ReadSourceTreeFile("SampleData/PlayerData/Shaders/Diffuse.shader");
                EXPECT_FALSE(diffuseSource.empty()) << "the player's shaders are read from ZOLVA_SOURCE_DIR (ctest sets it)";
                if (diffuseSource.empty())
                    return nullptr;
            }
            Material* material = made.MakeMaterial(forward ? diffuseSource.c_str() : kDeferredSurfaceShader);
            if (material == nullptr)
                return nullptr;
            material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(quad.albedo[0]), float(quad.albedo[1]), float(quad.albedo[2]), 1.0f));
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
        sun.SetIntensity(1.0f);
        if (scene.lampRange > 0.0)
        {
            Light& lamp = *static_cast<Light*>(AddComponent(NewObject("Lamp", scene.lampPosition, Quaternionf::identity()), TypeOf<Light>()));
            lamp.SetLightType(kLightPoint);
            lamp.SetColor(ColorRGBAf(float(scene.lampColor[0]), float(scene.lampColor[1]), float(scene.lampColor[2]), 1.0f));
            lamp.SetIntensity(1.0f);
            lamp.SetRange(float(scene.lampRange));
            if (scene.lampExcludesQuad1)
                lamp.SetCullingMask(~(1u << DeferredSceneSetup::kQuad1Layer));
        }

        Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("Eye", scene.cameraPosition, Quaternionf::identity()), TypeOf<Camera>()));
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(float(scene.background[0]), float(scene.background[1]), float(scene.background[2]), 1.0f));
        camera.SetFieldOfView(float(scene.fovDegrees));
        camera.SetNear(float(scene.nearClip));
        camera.SetFar(float(scene.farClip));
        camera.SetRenderingPath(Camera::kRenderPathDeferred);
        return &camera;
    }

    void RenderFrame()
    {
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        device->SetViewport(RectInt{0, 0, kDeferredSceneSize, kDeferredSceneSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GetRenderManager().RenderCameras(0);
    }

    ScriptMapper* mapper = nullptr;
    Mesh* volumeMeshes[3] = {nullptr, nullptr, nullptr};
    std::string diffuseSource;
};
}

TEST_P(DeferredSceneGLES, QuadsLitThroughTheGBufferShowTheShadingFormula)
{
    ASSERT_TRUE(GetGraphicsCaps().supportsRenderingPath3) << "this device runs the deferred shading path";
    const DeferredSceneSetup& scene = GetParam();
    Camera* eye = BuildScene(scene);
    ASSERT_NE(nullptr, eye);
    EXPECT_EQ(Camera::kRenderPathDeferred, eye->GetRenderingPath());
    if (scene.lampRange > 0.0)
    {
        // The lamp is drawn as the case means: its shape follows the planes its sphere crosses.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        CullResults results;
        eye->Cull(results);
        results.SyncFences();
        const ActiveLight* lamp = nullptr;
        for (const ActiveLight& light : results.m_ActiveLights.lights)
            if (light.lightType == kLightPoint)
                lamp = &light;
        ASSERT_NE(nullptr, lamp) << "the lamp is in view";
        EXPECT_FALSE(lamp->crossesFarPlane);
        LoadLightVolumeMeshes();
        const DeferredLightShape shape = ComputeDeferredLightShape(*lamp, LightLayerStencilMap(), GetLightVolumeMeshFor(*lamp) != nullptr);
        EXPECT_EQ(scene.volumes, !shape.asQuad) << "a volume exactly when the meshes are there";
        EXPECT_EQ(scene.lampPrePass, shape.prePass);
        EXPECT_EQ(scene.lampAroundCamera, shape.insideVolume);
    }
    RenderFrame();
    EXPECT_EQ(scene.hdr, eye->GetTargetIsHDR()) << "the camera drew into an HDR target";
    const std::vector<uint8_t> image = ReadAll(*device, kDeferredSceneSize, kDeferredSceneSize);

    // A pixel is compared when the rays through its centre and its eight neighbours' centres all
    // see the same quad (or none).
    int compared[3] = {0, 0, 0}; // background, quad 0, quad 1
    int lampLit = 0, excludedTold = 0;
    int wrong = 0;
    for (int y = 1; y < kDeferredSceneSize - 1; ++y)
        for (int x = 1; x < kDeferredSceneSize - 1; ++x)
        {
            const int seen = scene.Hit(scene.Ray(x + 0.5, y + 0.5));
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = scene.Hit(scene.Ray(x + 0.5 + dx, y + 0.5 + dy)) == seen;
            if (!inside)
                continue;
            double want[3];
            SceneVec point;
            if (seen < 0)
                std::copy(scene.background, scene.background + 3, want);
            else
            {
                scene.Hit(scene.Ray(x + 0.5, y + 0.5), &point);
                scene.Shade(seen, point, want);
                lampLit += scene.LampLights(seen, point) ? 1 : 0;
                if (scene.lampExcludesQuad1 && seen == 1)
                {
                    // What the pixel would show if the lamp reached it: far enough from the
                    // expected colour for the check to tell.
                    DeferredSceneSetup unmasked = scene;
                    unmasked.lampExcludesQuad1 = false;
                    double lit[3];
                    unmasked.Shade(seen, point, lit);
                    bool apart = false;
                    for (int c = 0; c < 3; ++c)
                        apart = apart || std::abs(int(Unorm8(lit[c])) - int(Unorm8(want[c]))) > 4;
                    excludedTold += apart ? 1 : 0;
                }
            }
            ++compared[seen + 1];
            const uint8_t* got = &image[size_t((y * kDeferredSceneSize + x) * 4)];
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(int(got[c]) - int(Unorm8(want[c]))) <= 2;
            if (!ok && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") sees " << (seen < 0 ? std::string("the background") : "quad " + std::to_string(seen))
                              << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ", expected " << int(Unorm8(want[0])) << ","
                              << int(Unorm8(want[1])) << "," << int(Unorm8(want[2]));
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(compared[0], 200) << "background";
    EXPECT_GT(compared[1], 100) << "quad 0";
    EXPECT_GT(compared[2], 100) << "quad 1";
    if (scene.lampRange > 0.0)
    {
        EXPECT_GT(lampLit, 60) << "pixels the lamp lights";
    }
    if (scene.lampExcludesQuad1)
    {
        EXPECT_GT(excludedTold, 20) << "pixels of the excluded layer the lamp would visibly light";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, DeferredSceneGLES, testing::ValuesIn(DeferredSceneCases()),
                         [](const testing::TestParamInfo<DeferredSceneSetup>& info) { return std::string(info.param.name); });
