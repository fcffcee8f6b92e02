// The forward loop on the OpenGL ES device (llvmpipe, 64x64): a full-screen quad, its normal
// turned by the node's world matrix, lit by the scene's ambient probe and one directional main
// light through the base pass; every pixel is compared with the test's own
// albedo x (ambient + light x max(0, N.L)). Runs in its own process: it installs the main device,
// the render settings and the global render state.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kLitSize = 64;
QuadGLES* g_LitQuad = nullptr;

void DrawLitQuad(const RenderNodeQueue&, uint32_t, uint32_t, int)
{
    if (g_LitQuad != nullptr)
        g_LitQuad->Draw();
}

// Albedo from the material; ambient from the spherical-harmonics vectors; one light.
const char* kLitSource = R"(Shader "Test/ForwardLit"
Property _Color Color 0.8 0.6 0.4 1
SubShader
Pass
Name BASE
Tag LightMode ForwardBase
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
in highp vec4 in_POSITION0;
out highp vec3 normalWorld;
void main()
{
    normalWorld = (zolva_ObjectToWorld * vec4(0.0, 0.0, 1.0, 0.0)).xyz;
    gl_Position = vec4(in_POSITION0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 zolva_SHAr;
uniform highp vec4 zolva_SHAg;
uniform highp vec4 zolva_SHAb;
uniform highp vec4 zolva_SHBr;
uniform highp vec4 zolva_SHBg;
uniform highp vec4 zolva_SHBb;
uniform highp vec4 zolva_SHC;
in highp vec3 normalWorld;
out highp vec4 fragColor;
void main()
{
    highp vec4 n = vec4(normalize(normalWorld), 1.0);
    highp vec3 ambient = vec3(dot(zolva_SHAr, n), dot(zolva_SHAg, n), dot(zolva_SHAb, n));
    highp vec4 b = n.xyzz * n.yzzx;
    ambient += vec3(dot(zolva_SHBr, b), dot(zolva_SHBg, b), dot(zolva_SHBb, b));
    ambient += zolva_SHC.rgb * (n.x * n.x - n.y * n.y);
    highp float lambert = max(0.0, dot(n.xyz, _WorldSpaceLightPos0.xyz));
    fragColor = vec4(_Color.rgb * (ambient + _LightColor0.rgb * lambert), 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

class ForwardLoopGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        device = MakeDevice(kGLLevelES3, kLitSize, kLitSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << kProgramTypeGLES3);
        quad.reset(new QuadGLES(*device));
        g_LitQuad = quad.get();
        settings = CreateObjectFromCode<RenderSettings>();
        SetManagerInContext(ManagerContext::kRenderSettings, settings);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DestroySingleObject(settings);
        for (SharedLightData* data : lightData)
            data->Release();
        lights.Clear();
        g_LitQuad = nullptr;
        quad.reset();
        made.DestroyAll();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<QuadGLES> quad;
    MadeObjectsGLES made;
    RenderSettings* settings = nullptr;
    ActiveLights lights;
    std::vector<SharedLightData*> lightData;
};

// A rotation of `degrees` about the axis (unit).
Matrix4x4f RotationAbout(const Vector3f& axis, float degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    Matrix4x4f m;
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.Get(i, j) = float(r[i][j]);
    return m;
}
}

TEST_F(ForwardLoopGLES, QuadLitByAmbientAndOneDirectionalLight)
{
    // The scene's ambient: a custom probe of one colour plus a directional term.
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.AddAmbient(ColorRGBAf(0.15f, 0.1f, 0.2f, 1.0f));
    probe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), ColorRGBAf(0.1f, 0.05f, 0.0f, 1.0f));
    settings->m_AmbientMode = RenderSettings::kAmbientCustom;
    settings->m_AmbientProbe = probe;
    settings->ApplyRenderSettings();

    // The main light shines along -L (L points from the surface to the light).
    const Vector3f toLight = Normalize(Vector3f(0.3f, 0.5f, 0.8f));
    SharedLightData* sun = NewSharedObject<SharedLightData>(kMemDefault);
    lightData.push_back(sun);
    sun->ResetToDefaults();
    sun->m_Type = kLightDirectional;
    // A light's forward axis is its matrix's z: turn +z onto -L.
    const Vector3f forward = -toLight;
    const Vector3f axis = Normalize(Cross(Vector3f(0, 0, 1), forward));
    const float angle = std::acos(Dot(Vector3f(0, 0, 1), forward)) * 180.0f / float(M_PI);
    sun->lightToWorld = RotationAbout(axis, angle);
    sun->worldToLight = RotationAbout(axis, -angle);
    sun->Precalc();
    const Vector4f lightColor(0.7f, 0.6f, 0.5f, 1.0f);
    sun->shaderInput.color = lightColor;
    lights.lights.push_back(ActiveLight());
    lights.lights.back().Setup(*sun);
    lights.lights.back().cullingMask = ~0u;
    lights.hasMainLight = true;

    Material* material = made.MakeMaterial(kLitSource);
    ASSERT_NE(nullptr, material);
    SharedMaterialData* shared = material->GetSharedMaterialData();
    ASSERT_NE(nullptr, shared);

    // The quad's normal (+z in object space) turned by the node's world matrix.
    const Matrix4x4f world = RotationAbout(Normalize(Vector3f(1.0f, -0.5f, 0.2f)), 35.0f);
    RenderNodeQueue queue(kMemDefault);
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.m_WorldMatrix = world;
    node.m_WorldAABB = AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 0.1f));
    node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
    node.m_LightProbeProxyIndex = 0xFFFF;
    node.m_SortingKey = RendererData::kSortingKeyDefault;
    node.m_SortingGroup = RendererData::kSortingGroupNone;
    node.m_DrawCallback = &DrawLitQuad;
    RenderNodeMaterial slot = {shared, -1};
    node.m_Materials = &slot;
    node.m_MaterialCount = 1;

    RenderLoop* loop = CreateRenderLoop();
    RenderLoopSceneData scene;
    scene.renderNodeQueue = &queue;
    scene.lights = &lights;
    RenderLoopContext& context = *CreateRenderLoopContext(nullptr, nullptr, scene, *loop);
    context.m_RenderRect[2] = context.m_RenderRect[3] = float(kLitSize);
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    ASSERT_EQ(1u, context.m_OpaqueObjects.size());

    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    CullResults results;
    RunForwardRenderLoop(context, context.m_OpaqueObjects, results, true, false, false, 0, state);
    DeleteRenderLoop(loop);
    node.m_Materials = nullptr;
    node.m_MaterialCount = 0;

    // The expected colour from the inputs: the probe's seven shader vectors evaluated at the
    // normal, the light's colour times the cosine, times the material's colour.
    Vector4f sh[kSHShaderVectorCount];
    GetShaderConstantsFromNormalizedSH(settings->GetEffectiveAmbientProbe(), sh);
    const Vector3f n = Normalize(world.MultiplyVector3(Vector3f(0, 0, 1)));
    const float n4[4] = {n.x, n.y, n.z, 1.0f};
    const float b4[4] = {n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x};
    auto dot4 = [](const Vector4f& v, const float* w) { return v.x * w[0] + v.y * w[1] + v.z * w[2] + v.w * w[3]; };
    const float shc[3] = {sh[6].x, sh[6].y, sh[6].z};
    const float albedo[3] = {0.8f, 0.6f, 0.4f};
    const float light[3] = {lightColor.x, lightColor.y, lightColor.z};
    const float lambert = std::max(0.0f, Dot(n, toLight));
    std::array<uint8_t, 4> expected{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c)
    {
        const float ambient = dot4(sh[c], n4) + dot4(sh[3 + c], b4) + shc[c] * (n.x * n.x - n.y * n.y);
        const float value = albedo[c] * (ambient + light[c] * lambert);
        expected[c] = uint8_t(std::lround(std::min(1.0f, std::max(0.0f, value)) * 255.0f));
    }
    ASSERT_GT(lambert, 0.2f) << "the light reaches the surface";
    ASSERT_GT(expected[0], 40) << "a lit, visible colour";

    std::vector<uint8_t> want;
    for (int i = 0; i < kLitSize * kLitSize; ++i)
        want.insert(want.end(), expected.begin(), expected.end());
    EXPECT_EQ(0, CountMismatches(ReadAll(*device, kLitSize, kLitSize), want, kLitSize, 2, "lit quad"));
}
