// The light pre-pass path through the engine's own frame path on the OpenGL ES device (llvmpipe,
// 64x64): a camera on rendering path 2 drawing into a render texture, a turned box whose shader has
// a base pass (normals) and a final pass (albedo x (ambient + the light buffer)), flat ambient and
// one directional light accumulated by the built-in lighting shader. The test casts its own ray
// through every pixel centre with its own perspective formula, finds the box face it meets, and
// compares the pixel within 2/255 with albedo x (ambient + light x max(0, N.L)); pixels that see
// nothing keep the camera's background. Without a light the final pass reads the white fallback,
// whose light is 0, so the box shows albedo x ambient; a light that leaves out the box's layer is
// kept off it by the stencil buffer, unless that layer is the fifth one lights leave out, which
// gets no stencil bit.
// Runs in its own process: it installs the main device and the managers.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/LightVolumeMeshesGLES.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderPathSceneGLES.h"
#include "Runtime/Camera/Tests/SceneVector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kPrePassSize = 64;
constexpr double kPrePassFov = 60.0;
// The box: centre, full size, turn about +y, albedo.
constexpr double kPrePassBoxCentre[3] = {0.1, 0.0, 4.0};
constexpr double kPrePassBoxSize = 1.6;
constexpr double kPrePassYawDegrees = 35.0;
constexpr double kPrePassAlbedo[3] = {0.6, 0.5, 0.4};
constexpr double kPrePassAmbient[3] = {0.2, 0.15, 0.25};
constexpr double kPrePassLight[3] = {0.35, 0.3, 0.25};

testing::Environment* const g_PrePassIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

// The base pass writes the world normal packed as n * 0.5 + 0.5; the final pass reads the light
// buffer at its pixel (-log2 of the buffer: the lights multiply it by exp2(-light)).
std::string PrePassBoxSource()
{
    return std::string(R"(Shader "Test/PrePassBox"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name BASE
Tag LightMode PrePassBase
State ZTest 4
State ZWrite 1
State Cull 2
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 normalWorld;
void main()
{
    normalWorld = mat3(zolva_ObjectToWorld) * in_NORMAL0;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec3 normalWorld;
layout(location = 0) out highp vec4 fragColor;
void main() { fragColor = vec4(normalize(normalWorld) * 0.5 + 0.5, 0.0); }
#endif
ENDGLSL
EndPass
Pass
Name FINAL
Tag LightMode PrePassFinal
State ZTest 4
State ZWrite 1
State Cull 2
GLSL
#version 300 es
)") + TransformOnlyVertexStage() + R"(#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 zolva_AmbientSky;
uniform highp sampler2D _LightBuffer;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0));
    highp vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 1024.0)));
    fragColor = vec4(_Color.rgb * (zolva_AmbientSky.rgb + light), 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";
}


// The box's own axes in the world for a turn of yaw about +y (x towards -z for positive yaw).
void PrePassAxes(SceneVec axes[3])
{
    const double a = kPrePassYawDegrees * M_PI / 180.0;
    axes[0] = {std::cos(a), 0.0, -std::sin(a)};
    axes[1] = {0.0, 1.0, 0.0};
    axes[2] = {std::sin(a), 0.0, std::cos(a)};
}

// The face (axis * 2 + (negative side ? 1 : 0)) the ray from the origin meets first, -1 for none;
// the ray's parameter at the hit goes to hitT when asked.
int PrePassHitFace(SceneVec ray, double* hitT = nullptr)
{
    SceneVec axes[3];
    PrePassAxes(axes);
    const SceneVec toCentre = {kPrePassBoxCentre[0], kPrePassBoxCentre[1], kPrePassBoxCentre[2]};
    double tNear = -1e30, tFar = 1e30;
    int face = -1;
    for (int i = 0; i < 3; ++i)
    {
        const double o = -SceneDot(axes[i], toCentre); // the origin in box space
        const double d = SceneDot(axes[i], ray);
        const double h = kPrePassBoxSize * 0.5;
        if (std::fabs(d) < 1e-12)
        {
            if (std::fabs(o) > h)
                return -1;
            continue;
        }
        double t0 = (-h - o) / d, t1 = (h - o) / d;
        int f0 = i * 2 + 1, f1 = i * 2;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            std::swap(f0, f1);
        }
        if (t0 > tNear)
        {
            tNear = t0;
            face = f0;
        }
        tFar = std::min(tFar, t1);
    }
    if (hitT != nullptr)
        *hitT = tNear;
    return tNear <= tFar && tNear > 0.0 ? face : -1;
}

SceneVec PrePassFaceNormal(int face)
{
    SceneVec axes[3];
    PrePassAxes(axes);
    const SceneVec a = axes[face / 2];
    const double s = (face % 2) != 0 ? -1.0 : 1.0;
    return {a.x * s, a.y * s, a.z * s};
}

struct PrePassCase
{
    const char* name;
    bool light;
    uint32_t lightCullingMask; // the layers the light lights
    int boxLayer;
    bool boxLit;               // the light reaches the box through the stencil test
};

void PrintTo(const PrePassCase& c, std::ostream* out) { *out << c.name; }

// The device with the light pre-pass's caps, the ambient, the box on a layer and a camera on the
// pre-pass path drawing into a render texture.
struct PrePassSceneGLES : RenderPathSceneGLES
{
    bool Start()
    {
        if (!Create(kPrePassSize))
            return false;
        // The light pre-pass needs readable packed depth and several colour targets, which this
        // OpenGL ES 3 device has; its caps may not say so yet.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredPrerequisiteA = caps.hasPackedDepthTexture;
        caps.hasDeferredPrerequisiteB = true;
        caps.UpdateDerivedCaps();
        quality->m_CurrentQuality = 2;
        return true;
    }
    void Finish()
    {
        CleanupLegacyDeferredMaterial();
        if (target != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            DestroySingleObject(target);
        }
        Destroy();
    }

    // Null (with a failure) when something cannot be made.
    Camera* MakeBoxAndCamera(int boxLayer)
    {
        if (UseBuiltinShader("Hidden/Internal-PrePassLighting", GraphicsSettings::kLegacyDeferredLighting) == nullptr)
            return nullptr;
        settings->m_AmbientMode = RenderSettings::kAmbientFlat;
        settings->m_AmbientSkyColor = ColorRGBAf(float(kPrePassAmbient[0]), float(kPrePassAmbient[1]), float(kPrePassAmbient[2]), 1.0f);
        settings->m_Fog = false;
        settings->AwakeFromLoad(kAwakeFromLoadDefault);

        EXPECT_TRUE(MakeUnitBox());
        Material* material = made.MakeMaterial(PrePassBoxSource().c_str());
        EXPECT_NE(nullptr, material);
        if (mesh == nullptr || material == nullptr)
            return nullptr;
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(kPrePassAlbedo[0]), float(kPrePassAlbedo[1]), float(kPrePassAlbedo[2]), 1.0f));
        GameObject& box = NewObject("Box", Vector3f(float(kPrePassBoxCentre[0]), float(kPrePassBoxCentre[1]), float(kPrePassBoxCentre[2])),
                                    AxisAngleToQuaternion(Vector3f(0, 1, 0), float(kPrePassYawDegrees * M_PI / 180.0)));
        box.QueryComponent<Transform>()->SetLocalScale(Vector3f(float(kPrePassBoxSize), float(kPrePassBoxSize), float(kPrePassBoxSize)));
        AddBoxRenderer(box, *material);
        box.SetLayer(uint32_t(boxLayer));

        target = CreateObjectFromCode<RenderTexture>();
        target->SetWidth(kPrePassSize);
        target->SetHeight(kPrePassSize);
        target->SetDepthFormat(2);
        target->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_TRUE(target->Create());
        Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("Eye", Vector3f(0, 0, 0), Quaternionf::identity()), TypeOf<Camera>()));
        camera.SetTargetTexture(target);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetFieldOfView(float(kPrePassFov));
        camera.SetNear(0.3f);
        camera.SetFar(50.0f);
        camera.SetRenderingPath(Camera::kRenderPathPrePass);
        EXPECT_EQ(Camera::kRenderPathPrePass, camera.GetRenderingPath()) << "the device takes the light pre-pass path";
        return &camera;
    }

    void Render()
    {
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        // A camera drawing into a texture renders with the off-screen cameras.
        GetRenderManager().RenderOffScreenCameras();
    }

    // The ray from the camera through a pixel position of the target.
    static SceneVec Ray(double px, double py)
    {
        const double p11 = 1.0 / std::tan(kPrePassFov * M_PI / 360.0), p00 = p11;
        return SceneVec{(px / kPrePassSize * 2.0 - 1.0) / p00, (py / kPrePassSize * 2.0 - 1.0) / p11, 1.0};
    }

    // Whether the rays through the pixel centres around (x, y) all see the same face (or none).
    static bool SameFaceAround(int x, int y, int face)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (PrePassHitFace(Ray(x + 0.5 + dx, y + 0.5 + dy)) != face)
                    return false;
        return true;
    }

    // Compares the target's pixel with the expected colour within 2/255, reporting the first few
    // that differ.
    void CheckPixel(int x, int y, int face, const double want[3], int& wrong)
    {
        const std::array<uint8_t, 4> got = ReadTexel(*device, target->GetTextureID(), 0, 0, x, y);
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && std::abs(int(got[k]) - int(Unorm8(want[k]))) <= 2;
        if (!ok && ++wrong <= 8)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") face " << face << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                          << ", expected " << int(Unorm8(want[0])) << "," << int(Unorm8(want[1])) << "," << int(Unorm8(want[2]));
    }

    RenderTexture* target = nullptr;
};

class LegacyDeferredGLES : public testing::TestWithParam<PrePassCase>, protected PrePassSceneGLES
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    void TearDown() override { Finish(); }
};
}

TEST_P(LegacyDeferredGLES, EveryPixelShowsTheBoxLitThroughTheLightBufferOrTheBackground)
{
    const PrePassCase& c = GetParam();
    Camera* camera = MakeBoxAndCamera(c.boxLayer);
    ASSERT_NE(nullptr, camera);

    // The light shines along its forward axis; L points from the surface to the light.
    const SceneVec sunForward = {0.6, -0.3, 0.75};
    const double length = std::sqrt(SceneDot(sunForward, sunForward));
    const SceneVec toLight = {-sunForward.x / length, -sunForward.y / length, -sunForward.z / length};
    if (c.light)
    {
        Quaternionf sunRotation;
        ASSERT_TRUE(LookRotationToQuaternion(Vector3f(float(sunForward.x), float(sunForward.y), float(sunForward.z)), Vector3f(0, 1, 0), &sunRotation));
        Light& sun = *static_cast<Light*>(AddComponent(NewObject("Sun", Vector3f(0, 3, 0), sunRotation), TypeOf<Light>()));
        sun.SetLightType(kLightDirectional);
        sun.SetColor(ColorRGBAf(float(kPrePassLight[0]), float(kPrePassLight[1]), float(kPrePassLight[2]), 1.0f));
        sun.SetIntensity(1.0f);
        sun.SetCullingMask(c.lightCullingMask);
    }

    Render();
    ASSERT_NE(nullptr, GetLegacyDeferredMaterial()) << "the lighting pass made its material";

    int lit[6] = {0, 0, 0, 0, 0, 0}, background = 0, wrong = 0;
    for (int y = 1; y < kPrePassSize - 1; ++y)
        for (int x = 1; x < kPrePassSize - 1; ++x)
        {
            const int face = PrePassHitFace(Ray(x + 0.5, y + 0.5));
            if (!SameFaceAround(x, y, face))
                continue;
            double want[3] = {0.0, 0.0, 0.0};
            if (face >= 0)
            {
                const double lambert = c.boxLit ? std::max(0.0, SceneDot(PrePassFaceNormal(face), toLight)) : 0.0;
                for (int k = 0; k < 3; ++k)
                    want[k] = kPrePassAlbedo[k] * (kPrePassAmbient[k] + kPrePassLight[k] * lambert);
                ++lit[face];
            }
            else
            {
                ++background;
            }
            CheckPixel(x, y, face, want, wrong);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(background, 200);
    // Two faces of the turned box are seen, and with the light on they differ.
    int faces = 0;
    for (int count : lit)
        faces += count > 60 ? 1 : 0;
    EXPECT_EQ(2, faces);
}

constexpr uint32_t kPrePassFiveLayers = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8);
INSTANTIATE_TEST_SUITE_P(Lights, LegacyDeferredGLES,
                         testing::Values(PrePassCase{"OneDirectionalLight", true, ~0u, 0, true}, PrePassCase{"NoLight", false, ~0u, 0, false},
                                         PrePassCase{"LightLeavesOutTheBoxLayer", true, ~(1u << 8), 8, false},
                                         PrePassCase{"FifthLeftOutLayerHasNoStencilBit", true, ~kPrePassFiveLayers, 8, true},
                                         PrePassCase{"FourthLeftOutLayerKeepsItsBit", true, ~(kPrePassFiveLayers & ~(1u << 3)), 8, false}),
                         [](const testing::TestParamInfo<PrePassCase>& info) { return std::string(info.param.name); });

namespace
{
// A point light whose sphere lies wholly between the clip planes: it is drawn as its volume, after
// the volume has marked the stencil of the pixels inside it.
constexpr double kLampPosition[3] = {0.8, 0.6, 3.0};
constexpr double kLampRange = 2.0;
constexpr double kLampColor[3] = {0.9, 0.8, 0.7};

// The point light's falloff over t = d^2 / range^2: 1 / (1 + 25 t), faded linearly to 0 from
// t = 0.64 to the range.
double LampAttenuation(double t)
{
    const double a = 1.0 / (1.0 + 25.0 * t);
    if (t < 0.64)
        return a;
    return t < 1.0 ? a * (1.0 - (t - 0.64) / 0.36) : 0.0;
}

class LegacyDeferredVolumeGLES : public testing::TestWithParam<bool>, protected PrePassSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        // The volume marking draws with the built-in stencil writer, found by name.
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        const char* source = BuiltinSource("Hidden/Internal-StencilWrite");
        ASSERT_NE(nullptr, source);
        Shader* stencilWrite = made.LoadShader(source);
        ASSERT_NE(nullptr, stencilWrite);
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(stencilWrite)] = "Hidden/Internal-StencilWrite";
        mapper->GetShaders().RebuildNameIndex();
        if (!GetParam())
            return;
        ASSERT_TRUE(InstallLightVolumeMeshes(*device, volumes));
    }
    void TearDown() override
    {
        RemoveLightVolumeMeshes(*device, volumes);
        // The lighting material and the stencil writer's go before the shaders they use.
        CleanupLegacyDeferredMaterial();
        made.DestroyAll();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        Finish();
    }

    ScriptMapper* mapper = nullptr;
    Mesh* volumes[3] = {nullptr, nullptr, nullptr};
};
}

// With the volume meshes the lamp is drawn as its sphere (stencil-marked first); without them as a
// quad over its screen rectangle. Either way every box pixel shows
// albedo x (ambient + lamp x max(0, N.L) x falloff(d^2 / range^2)) at the point the pixel sees.
TEST_P(LegacyDeferredVolumeGLES, APointLightLightsTheBoxWithinItsRangeOnly)
{
    const bool volumesLoaded = GetParam();
    Camera* camera = MakeBoxAndCamera(0);
    ASSERT_NE(nullptr, camera);
    Light& lamp = *static_cast<Light*>(
        AddComponent(NewObject("Lamp", Vector3f(float(kLampPosition[0]), float(kLampPosition[1]), float(kLampPosition[2])), Quaternionf::identity()),
                     TypeOf<Light>()));
    lamp.SetLightType(kLightPoint);
    lamp.SetColor(ColorRGBAf(float(kLampColor[0]), float(kLampColor[1]), float(kLampColor[2]), 1.0f));
    lamp.SetIntensity(1.0f);
    lamp.SetRange(float(kLampRange));

    // The lamp takes the shape the case means.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    CullResults results;
    camera->Cull(results);
    results.SyncFences();
    const ActiveLight* active = nullptr;
    for (const ActiveLight& light : results.m_ActiveLights.lights)
        if (light.lightType == kLightPoint)
            active = &light;
    ASSERT_NE(nullptr, active) << "the lamp is in view";
    LoadLightVolumeMeshes();
    const DeferredLightShape shape = ComputeDeferredLightShape(*active, LightLayerStencilMap(), GetLightVolumeMeshFor(*active) != nullptr);
    EXPECT_EQ(volumesLoaded, !shape.asQuad);
    EXPECT_EQ(volumesLoaded, shape.prePass) << "a volume between the clip planes marks its pixels first";

    Render();
    ASSERT_NE(nullptr, GetLegacyDeferredMaterial());

    int compared = 0, lampLit = 0, outOfRange = 0, wrong = 0;
    for (int y = 1; y < kPrePassSize - 1; ++y)
        for (int x = 1; x < kPrePassSize - 1; ++x)
        {
            double t = 0.0;
            const SceneVec r = Ray(x + 0.5, y + 0.5);
            const int face = PrePassHitFace(r, &t);
            if (!SameFaceAround(x, y, face))
                continue;
            double want[3] = {0.0, 0.0, 0.0};
            if (face >= 0)
            {
                const SceneVec point = {r.x * t, r.y * t, r.z * t};
                const SceneVec toLamp = {kLampPosition[0] - point.x, kLampPosition[1] - point.y, kLampPosition[2] - point.z};
                const double d2 = SceneDot(toLamp, toLamp);
                const double falloff = LampAttenuation(d2 / (kLampRange * kLampRange));
                const double lambert = std::max(0.0, SceneDot(PrePassFaceNormal(face), toLamp) / std::sqrt(d2));
                const double lampShare = lambert * falloff;
                lampLit += lampShare > 0.05 ? 1 : 0;
                outOfRange += d2 >= kLampRange * kLampRange ? 1 : 0;
                for (int k = 0; k < 3; ++k)
                    want[k] = std::min(1.0, kPrePassAlbedo[k] * (kPrePassAmbient[k] + kLampColor[k] * lampShare));
            }
            ++compared;
            CheckPixel(x, y, face, want, wrong);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(compared, 1000);
    EXPECT_GT(lampLit, 60) << "pixels the lamp visibly lights";
    EXPECT_GT(outOfRange, 10) << "box pixels beyond the lamp's range";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LegacyDeferredVolumeGLES, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Volume" : "ScreenQuad"); });
