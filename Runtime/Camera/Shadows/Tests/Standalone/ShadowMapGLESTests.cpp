// A directional light's single-cascade shadow map of one box on headless OpenGL ES: the caster
// pass writes its window depth into the red channel of a 64x64 map, and every texel is compared
// with the depth the test computes from its own orthographic projection of the box (the map's
// clear value outside the box and in the one-texel border the scissor keeps).

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
    const char* const kDepthCasterSource = R"(Shader "Test/DepthCaster"
SubShader
Pass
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
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
layout(location = 0) out highp vec4 depthOut;
void main() { depthOut = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    glestest::TestMesh* g_ShadowGLESCube = nullptr;
    int g_ShadowGLESDraws = 0;
    void ShadowGLESDrawCube(const RenderNodeQueue&, uint32_t, uint32_t, int)
    {
        ++g_ShadowGLESDraws;
        g_ShadowGLESCube->Draw();
    }

    constexpr int kShadowGLESMapSize = 64;
    // The light looks down -z from the origin; the map covers x, y in [-2, 2], depth 0.5 to 10.
    constexpr float kShadowGLESExtent = 2.0f, kShadowGLESNear = 0.5f, kShadowGLESFar = 10.0f;

    struct ShadowMapGLESTest : glestest::PixelTestGLES
    {
    };
}

TEST_F(ShadowMapGLESTest, DirectionalDepthMapOfOneBox)
{
    if (GetRenderBufferManagerPtr() == nullptr)
        InitRenderBufferManager();
    Material* material = MakeMaterial(kDepthCasterSource);
    ASSERT_NE(nullptr, material);
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    glestest::TestMesh cube(*device);
    g_ShadowGLESCube = &cube;

    // The unit cube scaled to 1.5 x 1 x 1 and placed so that its left edge leaves the map (the
    // border texels must stay clear) and its front face sits 2.5 in front of the light.
    const Vector3f centre(-1.6f, 0.0f, -3.0f), scale(1.5f, 1.0f, 1.0f);
    RenderNodeQueue queue(kMemDefault);
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.m_WorldMatrix.SetTRS(centre, Quaternionf::identity(), scale);
    node.m_WorldAABB = AABB(centre, Vector3f(0.75f, 0.5f, 0.5f));
    node.m_DrawCallback = &ShadowGLESDrawCube;
    node.m_DrawFlags = 0;
    node.m_Flags = 2u << 6; // two-sided: culling off
    std::vector<Vector3f> centres = {centre};
    dynamic_array<ShadowCasterEntry> casters(kMemDefault);
    dynamic_array<ShadowCasterMaterialSlot> slots(kMemDefault);
    slots.push_back(ShadowCasterMaterialSlot{0, 0, material->GetShader(), shared});
    ShadowCasterEntry entry{};
    entry.boundsCentre = &centres[0];
    entry.rendererIndex = 0;
    entry.visibleSplitMask = 1;
    entry.firstMaterialSlot = 0;
    entry.endMaterialSlot = 1;
    casters.push_back(entry);

    SharedLightData* light = new SharedLightData(kMemDefault);
    light->m_Type = kLightDirectional;
    ShadowMapJobHeader* header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
    header->lightType = kLightDirectional;
    header->shadowMapWidth = header->shadowMapHeight = kShadowGLESMapSize;
    header->renderTextureFormat = 0; // colour: the depth is read back from the red channel
    header->depthBufferCode = 2;
    header->cascadeCount = 1;
    header->layout = CalculateShadowCascadeLayout(1, kShadowGLESMapSize, kShadowGLESMapSize);
    header->cascades[0].rendered = true;
    header->cascades[0].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    header->cascades[0].projMatrix.SetOrtho(-kShadowGLESExtent, kShadowGLESExtent, -kShadowGLESExtent, kShadowGLESExtent, kShadowGLESNear, kShadowGLESFar);
    header->cascades[0].texelSize = Vector2f(2.0f * kShadowGLESExtent / kShadowGLESMapSize, 2.0f * kShadowGLESExtent / kShadowGLESMapSize);

    ShaderRenderState state(kMemDefault);
    ShadowMapRenderInput input;
    input.device = device.get();
    input.casterNodes = &queue;
    input.casters = &casters;
    input.slots = &slots;
    RenderTexture* map = RenderShadowMap(*header, state, input);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(1, g_ShadowGLESDraws) << "the caster is drawn once";
    const std::vector<uint8_t> pixels = glestest::ReadAll(*device, kShadowGLESMapSize, kShadowGLESMapSize);

    // The expected depth: the front face at view depth 2.5 through the orthographic mapping of
    // near..far to window depth 0..1.
    const float frontDistance = -(centre.z + 0.5f * scale.z);
    const float windowDepth = (frontDistance - kShadowGLESNear) / (kShadowGLESFar - kShadowGLESNear);
    const int covered = glestest::Unorm8(windowDepth);
    int mismatches = 0, coveredTexels = 0, borderTexelsUnderBox = 0;
    for (int y = 0; y < kShadowGLESMapSize; ++y)
        for (int x = 0; x < kShadowGLESMapSize; ++x)
        {
            const float wx = -kShadowGLESExtent + 2.0f * kShadowGLESExtent * (float(x) + 0.5f) / kShadowGLESMapSize;
            const float wy = -kShadowGLESExtent + 2.0f * kShadowGLESExtent * (float(y) + 0.5f) / kShadowGLESMapSize;
            const bool insideBox = std::fabs(wx - centre.x) < 0.5f * scale.x && std::fabs(wy - centre.y) < 0.5f * scale.y;
            const bool border = x == 0 || y == 0 || x == kShadowGLESMapSize - 1 || y == kShadowGLESMapSize - 1;
            borderTexelsUnderBox += insideBox && border ? 1 : 0;
            const int expected = insideBox && !border ? covered : 255;
            coveredTexels += expected == covered ? 1 : 0;
            const int red = pixels[size_t((y * kShadowGLESMapSize + x) * 4)];
            if (std::abs(red - expected) > 1)
            {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "texel " << x << "," << y << ": red " << red << ", expected " << expected;
            }
        }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(coveredTexels, 100) << "the box covers part of the map";
    EXPECT_GT(borderTexelsUnderBox, 0) << "the box reaches the border the scissor keeps clear";

    GetRenderBufferManager().ReleaseTempBuffer(map);
    header->Release();
    light->Release();
    shared->Release();
    g_ShadowGLESCube = nullptr;
}
