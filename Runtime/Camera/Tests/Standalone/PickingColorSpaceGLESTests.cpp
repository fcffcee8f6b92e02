// Picking by ID colour on the OpenGL ES device (llvmpipe, 64x64), in gamma and in linear colour
// space: three renderers whose materials carry three ID colours are drawn by the replacement pass
// (a shader that outputs the material's colour) into the temporary a camera would pick into, after
// the camera's clear; the pixel under a finger on each renderer's projected centre, read back as
// bytes, must be that renderer's ID exactly, and a pixel off all three the clear colour's bytes.
// Linear space linearises material and clear colours and writes through an sRGB target, so the
// bytes only come back when every one of those steps agrees. Runs in its own process: it installs
// the main device, the colour-space query and the global render state.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace glestest;

namespace
{
constexpr int kPickSize = 64;

// The ID colours as bytes. Every channel sits where gamma and linear bytes differ by many steps.
const ColorRGBA32 kPickIDs[3] = {ColorRGBA32(17, 34, 51, 255), ColorRGBA32(68, 85, 102, 255), ColorRGBA32(119, 136, 153, 255)};
const ColorRGBA32 kPickClear(40, 90, 200, 255);

int gPickColorSpace = 0;
int PickColorSpaceQuery()
{
    return gPickColorSpace;
}

QuadGLES* gPickQuad = nullptr;
void DrawPickQuad(const RenderNodeQueue&, uint32_t, uint32_t, int)
{
    if (gPickQuad != nullptr)
        gPickQuad->Draw();
}

// What the renderers' own materials use; the pick never draws with it.
const char* kPickSurfaceSource = R"(Shader "Test/PickSurface"
Property _Color Color 1 1 1 1
SubShader
Pass
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// The replacement: each renderer's material colour, untouched.
const char* kPickIDSource = R"(Shader "Test/PickID"
SubShader
Pass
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
uniform highp vec4 _Color;
out highp vec4 fragColor;
void main() { fragColor = _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

struct PickPlacement
{
    float x, y, z, scale;
};
// In front of the camera, apart on screen, at different depths.
const PickPlacement kPickPlacements[3] = {{-1.5f, 1.0f, -4.0f, 1.2f}, {1.2f, -0.8f, -5.0f, 1.2f}, {-0.4f, -0.5f, -3.0f, 1.2f}};

Matrix4x4f PickWorld(const PickPlacement& p)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = p.scale;
    m.Get(0, 3) = p.x;
    m.Get(1, 3) = p.y;
    m.Get(2, 3) = p.z;
    return m;
}

// A right-handed perspective looking down -z, depth to [-1, 1].
Matrix4x4f PickProjection()
{
    const double f = 1.0 / std::tan(30.0 * M_PI / 180.0), n = 0.3, far = 100.0;
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = 0.0f;
    m.Get(0, 0) = float(f);
    m.Get(1, 1) = float(f);
    m.Get(2, 2) = float((far + n) / (n - far));
    m.Get(2, 3) = float(2.0 * far * n / (n - far));
    m.Get(3, 2) = -1.0f;
    return m;
}

// The camera sits a little off the origin.
Matrix4x4f PickView()
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 3) = -0.2f;
    m.Get(1, 3) = 0.1f;
    return m;
}

// The pixel a point of world space lands on: projection x view, divided by w, to pixels.
void ProjectToPixel(const Matrix4x4f& projection, const Matrix4x4f& view, const double world[3], int& px, int& py)
{
    double eye[4], clip[4];
    const double p[4] = {world[0], world[1], world[2], 1.0};
    for (int r = 0; r < 4; ++r)
    {
        eye[r] = 0.0;
        for (int c = 0; c < 4; ++c)
            eye[r] += double(view.Get(r, c)) * p[c];
    }
    for (int r = 0; r < 4; ++r)
    {
        clip[r] = 0.0;
        for (int c = 0; c < 4; ++c)
            clip[r] += double(projection.Get(r, c)) * eye[c];
    }
    px = int(std::floor((clip[0] / clip[3] * 0.5 + 0.5) * kPickSize));
    py = int(std::floor((clip[1] / clip[3] * 0.5 + 0.5) * kPickSize));
}

struct PickColorSpaceCase
{
    const char* name;
    int colorSpace; // 0 gamma, 1 linear
    bool sRGBTarget;
};

class PickingColorSpaceGLESTest : public testing::TestWithParam<PickColorSpaceCase>
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForMeshTests();
        EnsureShaderRuntimeForTests();
        gPickColorSpace = GetParam().colorSpace;
        SetActiveColorSpaceQuery(&PickColorSpaceQuery);
        device = MakeDevice(kGLLevelES3, kPickSize, kPickSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        InitRenderBufferManager();
        quad.reset(new QuadGLES(*device, -0.5f, -0.5f, 0.5f, 0.5f));
        gPickQuad = quad.get();
    }
    void TearDown() override
    {
        if (cameraObject != nullptr)
            DestroyObjectHighLevel(cameraObject);
        RenderTexture::SetActive(nullptr);
        if (target != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(target);
        CleanupRenderBufferManager();
        gPickQuad = nullptr;
        quad.reset();
        made.DestroyAll();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
        SetActiveColorSpaceQuery(nullptr);
    }

    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<QuadGLES> quad;
    MadeObjectsGLES made;
    RenderTexture* target = nullptr;
    GameObject* cameraObject = nullptr;
};

TEST_P(PickingColorSpaceGLESTest, ThePixelUnderTheFingerIsTheRenderersIDExactly)
{
    const PickColorSpaceCase& param = GetParam();

    // The pick target as the camera's temporaries are made: default format, sRGB unless the
    // project is in gamma space.
    RenderTextureDescriptor desc = RenderBufferManager::MakeTempBufferDesc(kPickSize, kPickSize, 1, 2, 7, 0, 0, 1, 0);
    target = GetRenderBufferManager().GetTempBufferDesc(desc);
    ASSERT_NE(nullptr, target);
    ASSERT_TRUE(target->Create());
    EXPECT_EQ(param.sRGBTarget, target->GetSRGBReadWrite());

    // Three renderers, each material holding its ID as a colour.
    Shader* surface = made.LoadShader(kPickSurfaceSource);
    Shader* replacement = made.LoadShader(kPickIDSource);
    ASSERT_NE(nullptr, surface);
    ASSERT_NE(nullptr, replacement);
    RenderNodeQueue queue(kMemDefault);
    RenderNodeMaterial slots[3];
    for (int i = 0; i < 3; ++i)
    {
        Material* material = Material::CreateMaterial(surface, 0);
        made.materials.push_back(material);
        const ColorRGBA32& id = kPickIDs[i];
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(id.r / 255.0f, id.g / 255.0f, id.b / 255.0f, id.a / 255.0f));
        slots[i] = {material->GetSharedMaterialData(), -1};
        ASSERT_NE(nullptr, slots[i].sharedData);
        const PickPlacement& p = kPickPlacements[i];
        RenderNode& node = queue.GetNode(queue.AddNode());
        node.m_WorldMatrix = PickWorld(p);
        node.m_WorldAABB = AABB(Vector3f(p.x, p.y, p.z), Vector3f(p.scale * 0.5f, p.scale * 0.5f, 0.01f));
        node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_SortingKey = RendererData::kSortingKeyDefault;
        node.m_SortingGroup = RendererData::kSortingGroupNone;
        node.m_DrawCallback = &DrawPickQuad;
        node.m_Materials = &slots[i];
        node.m_MaterialCount = 1;
    }

    // The camera clears the target to its background colour, then the pick pass draws.
    cameraObject = CreateGameObject("pick camera", "Transform", nullptr);
    Camera& camera = *static_cast<Camera*>(AddComponent(*cameraObject, TypeOf<Camera>()));
    camera.SetTargetTexture(target);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(kPickClear.r / 255.0f, kPickClear.g / 255.0f, kPickClear.b / 255.0f, 1.0f));
    RenderTexture::SetActive(target);
    device->SetViewport(RectInt{0, 0, kPickSize, kPickSize});
    camera.Clear(false);

    const Matrix4x4f projection = PickProjection(), view = PickView();
    device->SetProjectionMatrix(projection);
    RenderReplacementPassForScene(queue, view, replacement, "", *GetGlobalShaderRenderStatePtr());
    for (int i = 0; i < 3; ++i)
        queue.GetNode(i).m_MaterialCount = 0;

    // The finger on each renderer's centre, and one on the sky above them all.
    Texture2D* picked = made.Keep(CreateObjectFromCode<Texture2D>());
    ASSERT_TRUE(picked->InitTexture(1, 1, TextureFormat::RGBA32, 0, 1, -1));
    auto pickAt = [&](int x, int y) {
        picked->ReadPixels(0, x, y, 1, 1, 0, 0, 0);
        ColorRGBA32 got;
        EXPECT_TRUE(picked->GetPixels32(0, &got, 1));
        return got;
    };
    for (int i = 0; i < 3; ++i)
    {
        const PickPlacement& p = kPickPlacements[i];
        const double centre[3] = {p.x, p.y, p.z};
        int x = 0, y = 0;
        ProjectToPixel(projection, view, centre, x, y);
        ASSERT_TRUE(x >= 0 && x < kPickSize && y >= 0 && y < kPickSize) << i;
        EXPECT_EQ(kPickIDs[i], pickAt(x, y)) << param.name << " renderer " << i << " at " << x << "," << y;
    }
    EXPECT_EQ(kPickClear, pickAt(kPickSize - 2, kPickSize - 2)) << param.name << " background";
}

const PickColorSpaceCase kPickColorSpaceCases[] = {{"gamma", 0, false}, {"linear", 1, true}};
INSTANTIATE_TEST_SUITE_P(ColorSpaces, PickingColorSpaceGLESTest, testing::ValuesIn(kPickColorSpaceCases),
                         [](const testing::TestParamInfo<PickColorSpaceCase>& info) { return std::string(info.param.name); });
}
