// A camera's depth texture on headless OpenGL ES at 64x64: a camera with depth texture mode on
// draws a quad, turned about the vertical axis, through the quad's shadow-caster pass into its
// depth texture; the test then samples "_CameraDepthTexture" as published onto the screen and
// compares every pixel with the depth its own ray-plane intersection and perspective formula give
// (1 where the quad is not). The depth-normals texture is checked the same way against the normal
// the test computes. Runs in its own process: it makes the device and installs the globals.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace glestest;

namespace
{
constexpr int kDepthSize = 64;
constexpr float kDepthFov = 60.0f, kDepthNear = 1.0f, kDepthFar = 10.0f;
constexpr float kDepthQuadHalf = 1.5f, kDepthQuadDistance = 4.0f, kDepthQuadTurn = 35.0f;

QuadGLES* g_DepthQuad = nullptr;
void DepthDrawQuad(const RenderNodeQueue&, uint32_t, uint32_t, int)
{
    if (g_DepthQuad != nullptr)
        g_DepthQuad->Draw();
}

// Draws only into depth; its colour (when a target has one) is the object-space normal packed.
const char* kDepthCasterSource = R"(Shader "Test/DepthCaster"
SubShader
Tag RenderType Opaque
Pass
Name CASTER
Tag LightMode ShadowCaster
State ZTest 4
State ZWrite 1
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
void main() { fragColor = vec4(0.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// The depth-normals shader: the view-space normal of the quad packed into rg as n * 0.5 + 0.5.
const char* kDepthNormalsSource = R"(Shader "Test/DepthNormals"
SubShader
Tag RenderType Opaque
Pass
State ZTest 4
State ZWrite 1
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixV;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec3 viewNormal;
void main()
{
    viewNormal = (zolva_MatrixV * (zolva_ObjectToWorld * vec4(0.0, 0.0, 1.0, 0.0))).xyz;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec3 viewNormal;
out highp vec4 fragColor;
void main() { fragColor = vec4(normalize(viewNormal) * 0.5 + 0.5, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// Copies a published texture onto the screen; depth is split into two 8-bit channels.
std::string DepthReadSource(const char* name, const char* property, const char* expression)
{
    return std::string("Shader \"") + name + R"("
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
uniform highp sampler2D )" + property + R"(;
out highp vec4 fragColor;
void main()
{
    highp vec4 s = texture()" + property + R"(, gl_FragCoord.xy / 64.0);
    )" + expression + R"(
}
#endif
ENDGLSL
EndPass
EndSubShader
)";
}

const char* kSplitDepth = "highp float d = floor(s.r * 65535.0 + 0.5); fragColor = vec4(floor(d / 256.0) / 255.0, mod(d, 256.0) / 255.0, 0.0, 1.0);";
const char* kCopyColour = "fragColor = s;";

class CameraDepthTexturesGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForMeshTests();
        EnsureShaderRuntimeForTests();
        device = MakeDevice(kGLLevelES3, kDepthSize, kDepthSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << kProgramTypeGLES3);
        InitRenderBufferManager();
        quad.reset(new QuadGLES(*device, -kDepthQuadHalf, -kDepthQuadHalf, kDepthQuadHalf, kDepthQuadHalf));
        screenQuad.reset(new QuadGLES(*device));
        g_DepthQuad = quad.get();
        settings = CreateObjectFromCode<GraphicsSettings>();
        settings->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, settings);
    }
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        if (camera != nullptr)
            camera->ReleaseDepthTextures();
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject);
        if (scene != nullptr)
        {
            RenderNode& node = scene->m_RenderNodeQueue.GetNode(0);
            node.m_Materials = nullptr;
            node.m_MaterialCount = 0;
            scene->Release();
        }
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(settings);
        RenderTexture::SetActive(nullptr);
        CleanupRenderBufferManager();
        g_DepthQuad = nullptr;
        quad.reset();
        screenQuad.reset();
        made.DestroyAll();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    // The quad's world matrix: turned about y, pushed along the camera's view axis (+z).
    static Matrix4x4f QuadWorld()
    {
        const double a = kDepthQuadTurn * M_PI / 180.0;
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 0) = float(std::cos(a));
        m.Get(0, 2) = float(std::sin(a));
        m.Get(2, 0) = float(-std::sin(a));
        m.Get(2, 2) = float(std::cos(a));
        m.Get(2, 3) = kDepthQuadDistance;
        return m;
    }

    // A camera at the origin with the test's lens, and a scene of one quad drawn with material.
    void MakeCameraAndScene(Material& material, int depthTextureMode)
    {
        gameObject = CreateGameObject("depth camera", "Transform", nullptr);
        camera = static_cast<Camera*>(AddComponent(*gameObject, TypeOf<Camera>()));
        camera->SetTargetTexture(nullptr);
        camera->SetFov(kDepthFov);
        camera->SetNear(kDepthNear);
        camera->SetFar(kDepthFar);
        camera->SetAspect(1.0f);
        camera->SetDepthTextureMode(depthTextureMode);
        camera->SetCurrentTargetTexture(nullptr);
        // Current as while the render manager renders it: pool textures of size -1 take its size.
        GetRenderManager().SetCurrentCamera(camera);

        scene = NewSharedObject<SharedRendererScene>(kMemDefault);
        RenderNode& node = scene->m_RenderNodeQueue.GetNode(scene->m_RenderNodeQueue.AddNode());
        node.m_WorldMatrix = QuadWorld();
        node.m_WorldAABB = AABB(Vector3f(0, 0, kDepthQuadDistance), Vector3f(kDepthQuadHalf, kDepthQuadHalf, kDepthQuadHalf));
        node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_SortingKey = RendererData::kSortingKeyDefault;
        node.m_SortingGroup = RendererData::kSortingGroupNone;
        node.m_DrawCallback = &DepthDrawQuad;
        slot = {material.GetSharedMaterialData(), -1};
        node.m_Materials = &slot;
        node.m_MaterialCount = 1;
    }

    // Where the camera's ray through the pixel centre meets the quad, in view space (z < 0), or
    // false when it misses the quad.
    static bool HitQuad(int px, int py, Vector3f& hit)
    {
        const double t = std::tan(kDepthFov * 0.5 * M_PI / 180.0);
        const double dx = ((px + 0.5) / kDepthSize * 2.0 - 1.0) * t, dy = ((py + 0.5) / kDepthSize * 2.0 - 1.0) * t;
        // View space looks down -z; the world's +z is the view's -z, x and y stay.
        const double a = kDepthQuadTurn * M_PI / 180.0;
        const double normal[3] = {std::sin(a), 0.0, -std::cos(a)}; // world +z turned, then z negated
        const double centre[3] = {0.0, 0.0, -kDepthQuadDistance};
        const double dir[3] = {dx, dy, -1.0};
        const double nd = normal[0] * dir[0] + normal[1] * dir[1] + normal[2] * dir[2];
        const double s = (normal[0] * centre[0] + normal[1] * centre[1] + normal[2] * centre[2]) / nd;
        const double p[3] = {dir[0] * s, dir[1] * s, dir[2] * s};
        // The quad's own x axis: world (cos a, 0, -sin a), in view space (cos a, 0, sin a); y is y.
        const double u = (p[0] - centre[0]) * std::cos(a) + (p[2] - centre[2]) * std::sin(a);
        const double v = p[1] - centre[1];
        if (std::fabs(u) > kDepthQuadHalf || std::fabs(v) > kDepthQuadHalf)
            return false;
        hit = Vector3f(float(p[0]), float(p[1]), float(p[2]));
        return true;
    }
    // Window depth (0..1) of a view-space z under the perspective projection.
    static double WindowDepth(double z)
    {
        const double n = kDepthNear, f = kDepthFar;
        const double ndc = (-(f + n) / (f - n) * z - 2.0 * f * n / (f - n)) / -z;
        return ndc * 0.5 + 0.5;
    }
    // Draws the published texture onto the screen with the reading shader and reads it back.
    std::vector<uint8_t> ReadPublished(const char* property, const char* expression)
    {
        Material* reader = made.MakeMaterial(DepthReadSource("Test/Read", property, expression).c_str());
        EXPECT_NE(nullptr, reader);
        RenderTexture::SetActive(nullptr);
        device->SetViewport(RectInt{0, 0, kDepthSize, kDepthSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        if (reader == nullptr)
            return {};
        reader->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0);
        screenQuad->Draw();
        return ReadAll(*device, kDepthSize, kDepthSize);
    }

    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<QuadGLES> quad, screenQuad;
    MadeObjectsGLES made;
    GraphicsSettings* settings = nullptr;
    GameObject* gameObject = nullptr;
    Camera* camera = nullptr;
    SharedRendererScene* scene = nullptr;
    RenderNodeMaterial slot = {nullptr, -1};
};
}

TEST_F(CameraDepthTexturesGLESTest, TheDepthTextureHoldsTheQuadsDepthByTheProjectionFormula)
{
    Material* caster = made.MakeMaterial(kDepthCasterSource);
    ASSERT_NE(nullptr, caster);
    MakeCameraAndScene(*caster, Camera::kDepthTexDepthBit);
    CullResults results;
    camera->UpdateDepthTextures(results, scene, *GetGlobalShaderRenderStatePtr(), 0);
    ASSERT_NE(nullptr, camera->GetDepthTexture());
    ASSERT_TRUE(device->CheckErrors("depth texture"));

    const std::vector<uint8_t> px = ReadPublished("_CameraDepthTexture", kSplitDepth);
    ASSERT_EQ(size_t(kDepthSize * kDepthSize * 4), px.size());
    int hits = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kDepthSize; ++y)
        for (int x = 0; x < kDepthSize; ++x)
        {
            Vector3f hit;
            const bool onQuad = HitQuad(x, y, hit);
            const double expected = onQuad ? WindowDepth(hit.z) : 1.0;
            // Pixels within half a pixel of the quad's edge may go either way.
            Vector3f unused;
            if (HitQuad(x - 1, y, unused) != onQuad || HitQuad(x + 1, y, unused) != onQuad || HitQuad(x, y - 1, unused) != onQuad ||
                HitQuad(x, y + 1, unused) != onQuad)
                continue;
            hits += onQuad ? 1 : 0;
            const uint8_t* p = &px[size_t(y * kDepthSize + x) * 4];
            const double got = (p[0] * 256.0 + p[1]) / 65535.0;
            if (std::fabs(got - expected) > 3e-4)
            {
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " + std::to_string(got) + " expected " + std::to_string(expected);
            }
        }
    EXPECT_GT(hits, kDepthSize * kDepthSize / 8) << "the quad covers a good part of the view";
    EXPECT_EQ(0, wrong) << first;
}

TEST_F(CameraDepthTexturesGLESTest, TheDepthNormalsTextureHoldsTheQuadsViewNormal)
{
    Material* caster = made.MakeMaterial(kDepthCasterSource);
    ASSERT_NE(nullptr, caster);
    Shader* normals = made.LoadShader(kDepthNormalsSource);
    ASSERT_NE(nullptr, normals);
    BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    setting.m_Shader = normals;
    setting.m_Mode = BuiltinShaderSettings::kModeBuiltin;
    MakeCameraAndScene(*caster, Camera::kDepthTexDepthNormalsBit);
    CullResults results;
    camera->UpdateDepthTextures(results, scene, *GetGlobalShaderRenderStatePtr(), 0);
    ASSERT_NE(nullptr, camera->GetDepthNormalsTexture());
    EXPECT_EQ(nullptr, camera->GetDepthTexture());

    const std::vector<uint8_t> px = ReadPublished("_CameraDepthNormalsTexture", kCopyColour);
    ASSERT_EQ(size_t(kDepthSize * kDepthSize * 4), px.size());
    // The quad's +z normal in view space: turned about y, then z negated.
    const double a = kDepthQuadTurn * M_PI / 180.0;
    const double n[3] = {std::sin(a), 0.0, -std::cos(a)};
    const double background[3] = {0.5, 0.5, 1.0}; // the texture's clear colour
    int wrong = 0, hits = 0;
    std::string first;
    for (int y = 0; y < kDepthSize; ++y)
        for (int x = 0; x < kDepthSize; ++x)
        {
            Vector3f hit, unused;
            const bool onQuad = HitQuad(x, y, hit);
            if (HitQuad(x - 1, y, unused) != onQuad || HitQuad(x + 1, y, unused) != onQuad || HitQuad(x, y - 1, unused) != onQuad ||
                HitQuad(x, y + 1, unused) != onQuad)
                continue;
            hits += onQuad ? 1 : 0;
            const uint8_t* p = &px[size_t(y * kDepthSize + x) * 4];
            for (int c = 0; c < 3; ++c)
            {
                const double expected = onQuad ? n[c] * 0.5 + 0.5 : background[c];
                if (std::fabs(p[c] - expected * 255.0) > 1.5 && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + " got " + std::to_string(p[c]) +
                            " expected " + std::to_string(expected * 255.0);
            }
        }
    EXPECT_GT(hits, kDepthSize * kDepthSize / 8);
    EXPECT_EQ(0, wrong) << first;
}
