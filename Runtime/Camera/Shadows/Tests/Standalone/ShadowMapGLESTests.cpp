// A directional light's shadow map of one box on headless OpenGL ES: the caster pass writes its
// window depth into the red channel of the map, and every texel is compared with the depth the
// test computes from its own orthographic projection of the box into each cascade's cell (the
// clear value outside the box, and in the one-texel border a single cascade keeps).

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

    constexpr float kShadowGLESNear = 0.5f, kShadowGLESFar = 10.0f;

    // One cascade as the test sets it: an orthographic box around the light's axis.
    struct ShadowGLESCascade
    {
        float left, right, bottom, top;
    };

    struct ShadowMapGLESTest : glestest::PixelTestGLES
    {
        // The unit cube scaled to 1.5 x 1 x 1, its front face 2.5 in front of the light.
        Vector3f centre = Vector3f(-1.6f, 0.0f, -3.0f);
        Vector3f scale = Vector3f(1.5f, 1.0f, 1.0f);

        // Renders the map (width x height, one cell per cascade) and checks every texel.
        void RenderAndCheck(int width, int height, const std::vector<ShadowGLESCascade>& cascades, int minCovered, bool expectBorderUnderBox)
        {
            if (GetRenderBufferManagerPtr() == nullptr)
                InitRenderBufferManager();
            Material* material = MakeMaterial(kDepthCasterSource);
            ASSERT_NE(nullptr, material);
            SharedMaterialData* shared = material->AcquireSharedMaterialData();
            ASSERT_NE(nullptr, shared);
            glestest::TestMesh cube(*device);
            g_ShadowGLESCube = &cube;
            g_ShadowGLESDraws = 0;

            RenderNodeQueue queue(kMemDefault);
            RenderNode& node = queue.GetNode(queue.AddNode());
            node.m_WorldMatrix.SetTRS(centre, Quaternionf::identity(), scale);
            node.m_WorldAABB = AABB(centre, scale * 0.5f);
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
            entry.visibleSplitMask = 0xF;
            entry.firstMaterialSlot = 0;
            entry.endMaterialSlot = 1;
            casters.push_back(entry);

            SharedLightData* light = new SharedLightData(kMemDefault);
            light->m_Type = kLightDirectional;
            ShadowMapJobHeader* header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
            header->lightType = kLightDirectional;
            header->shadowMapWidth = width;
            header->shadowMapHeight = height;
            header->renderTextureFormat = 0; // colour: the depth is read back from the red channel
            header->depthBufferCode = 2;
            const int count = (int)cascades.size();
            header->cascadeCount = count;
            header->layout = CalculateShadowCascadeLayout(count, width, height);
            for (int i = 0; i < count; ++i)
            {
                const ShadowGLESCascade& c = cascades[(size_t)i];
                header->cascades[i].rendered = true;
                header->cascades[i].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
                header->cascades[i].projMatrix.SetOrtho(c.left, c.right, c.bottom, c.top, kShadowGLESNear, kShadowGLESFar);
                header->cascades[i].texelSize = Vector2f((c.right - c.left) / header->layout.cellWidth, (c.top - c.bottom) / header->layout.cellHeight);
            }

            ShaderRenderState state(kMemDefault);
            ShadowMapRenderInput input;
            input.device = device.get();
            input.casterNodes = &queue;
            input.casters = &casters;
            input.slots = &slots;
            RenderTexture* map = RenderShadowMap(*header, state, input);
            ASSERT_NE(nullptr, map);
            EXPECT_EQ(count, g_ShadowGLESDraws) << "the caster is drawn once per cascade";
            const std::vector<uint8_t> pixels = glestest::ReadAll(*device, width, height);

            // The front face's view depth through the orthographic mapping of near..far to 0..1.
            const float frontDistance = -(centre.z + 0.5f * scale.z);
            const int covered = glestest::Unorm8((frontDistance - kShadowGLESNear) / (kShadowGLESFar - kShadowGLESNear));
            int mismatches = 0, coveredTexels = 0, borderTexelsUnderBox = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // The texel's cell and its position inside the cell's projection.
                    const ShadowCascadeLayout& layout = header->layout;
                    const int column = x / layout.cellWidth, row = y / layout.cellHeight;
                    const int index = row * layout.columns + column;
                    int expected = 255;
                    if (index < count)
                    {
                        const ShadowGLESCascade& c = cascades[(size_t)index];
                        const int cx = x - column * layout.cellWidth, cy = y - row * layout.cellHeight;
                        const float wx = c.left + (c.right - c.left) * (float(cx) + 0.5f) / float(layout.cellWidth);
                        const float wy = c.bottom + (c.top - c.bottom) * (float(cy) + 0.5f) / float(layout.cellHeight);
                        const bool insideBox = std::fabs(wx - centre.x) < 0.5f * scale.x && std::fabs(wy - centre.y) < 0.5f * scale.y;
                        const bool border = count == 1 && (cx == 0 || cy == 0 || cx == layout.cellWidth - 1 || cy == layout.cellHeight - 1);
                        borderTexelsUnderBox += insideBox && border ? 1 : 0;
                        expected = insideBox && !border ? covered : 255;
                    }
                    coveredTexels += expected == covered ? 1 : 0;
                    const int red = pixels[size_t((y * width + x) * 4)];
                    if (std::abs(red - expected) > 1 && ++mismatches <= 5)
                        ADD_FAILURE() << "texel " << x << "," << y << ": red " << red << ", expected " << expected;
                }
            EXPECT_EQ(0, mismatches);
            EXPECT_GE(coveredTexels, minCovered) << "the box covers part of the map";
            EXPECT_EQ(expectBorderUnderBox, borderTexelsUnderBox > 0) << "the box reaches the border the scissor keeps clear";

            GetRenderBufferManager().ReleaseTempBuffer(map);
            header->Release();
            light->Release();
            shared->Release();
            g_ShadowGLESCube = nullptr;
        }
    };
}

TEST_F(ShadowMapGLESTest, DirectionalDepthMapOfOneBox)
{
    // x, y in [-2, 2]: the box's left edge leaves the map, so the border must stay clear.
    RenderAndCheck(64, 64, {{-2.0f, 2.0f, -2.0f, 2.0f}}, 200, true);
}

TEST_F(ShadowMapGLESTest, TwoCascadesDrawIntoTheirOwnCells)
{
    // A near cascade around the box and a wider far one: the box lands in each cell at its own
    // scale, and nothing of one cell spills into the other.
    RenderAndCheck(64, 32, {{-2.5f, -0.5f, -1.0f, 1.0f}, {-4.0f, 4.0f, -4.0f, 4.0f}}, 300, false);
}

TEST_F(ShadowMapGLESTest, PointLightFaceDrawsTheBoxInItsFrustum)
{
    // Every face shares one 90-degree view down -z here; the last face rendered (5) stays the
    // active target and is read back. Depth is perspective: the test maps the front face's view
    // distance through the projection's own formula.
    if (GetRenderBufferManagerPtr() == nullptr)
        InitRenderBufferManager();
    Material* material = MakeMaterial(kDepthCasterSource);
    ASSERT_NE(nullptr, material);
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    glestest::TestMesh cube(*device);
    g_ShadowGLESCube = &cube;
    g_ShadowGLESDraws = 0;

    const Vector3f boxCentre(0.5f, 0.0f, -3.0f);
    RenderNodeQueue queue(kMemDefault);
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.m_WorldMatrix.SetTRS(boxCentre, Quaternionf::identity(), Vector3f(1, 1, 1));
    node.m_WorldAABB = AABB(boxCentre, Vector3f(0.5f, 0.5f, 0.5f));
    node.m_DrawCallback = &ShadowGLESDrawCube;
    node.m_Flags = 2u << 6;
    std::vector<Vector3f> centres = {boxCentre};
    dynamic_array<ShadowCasterEntry> casters(kMemDefault);
    dynamic_array<ShadowCasterMaterialSlot> slots(kMemDefault);
    slots.push_back(ShadowCasterMaterialSlot{0, 0, material->GetShader(), shared});
    ShadowCasterEntry entry{};
    entry.boundsCentre = &centres[0];
    entry.endMaterialSlot = 1;
    casters.push_back(entry);

    constexpr int kSize = 32;
    const float n = 0.5f, f = 10.0f;
    SharedLightData* light = new SharedLightData(kMemDefault);
    light->m_Type = kLightPoint;
    ShadowMapJobHeader* header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
    header->lightType = kLightPoint;
    header->lightRange = f;
    header->cubeMap = true;
    header->shadowMapWidth = header->shadowMapHeight = kSize;
    header->renderTextureFormat = 0;
    header->depthBufferCode = 2;
    for (int face = 0; face < 6; ++face)
    {
        header->cubeFaces[face].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
        header->cubeFaces[face].projMatrix.SetPerspective(90.0f, 1.0f, n, f);
    }
    ShaderRenderState state(kMemDefault);
    ShadowMapRenderInput input;
    input.device = device.get();
    input.casterNodes = &queue;
    input.casters = &casters;
    input.slots = &slots;
    RenderTexture* map = RenderShadowMap(*header, state, input);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(6, g_ShadowGLESDraws) << "each face draws the caster inside its side planes";
    const std::vector<uint8_t> pixels = glestest::ReadAll(*device, kSize, kSize);

    // The front face at view distance 2.5: window depth of a perspective projection.
    const float d = -(boxCentre.z + 0.5f);
    const float ndc = (f + n) / (f - n) - 2.0f * f * n / ((f - n) * d);
    const int covered = glestest::Unorm8((ndc + 1.0f) * 0.5f);
    int mismatches = 0, coveredTexels = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // The texel's ray through the front face plane (z = -2.5): tan 45 = 1 per unit depth.
            const float px = (-1.0f + 2.0f * (float(x) + 0.5f) / kSize) * d;
            const float py = (-1.0f + 2.0f * (float(y) + 0.5f) / kSize) * d;
            const bool insideFront = std::fabs(px - boxCentre.x) < 0.5f && std::fabs(py - boxCentre.y) < 0.5f;
            // Texels just outside the front face may see a side face: only clear texels far
            // from the box and front-face texels are compared.
            const bool farOutside = std::fabs(px - boxCentre.x) > 1.0f || std::fabs(py - boxCentre.y) > 1.0f;
            if (!insideFront && !farOutside)
                continue;
            const int expected = insideFront ? covered : 255;
            coveredTexels += insideFront ? 1 : 0;
            const int red = pixels[size_t((y * kSize + x) * 4)];
            if (std::abs(red - expected) > 1 && ++mismatches <= 5)
                ADD_FAILURE() << "texel " << x << "," << y << ": red " << red << ", expected " << expected;
        }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(coveredTexels, 20);

    GetRenderBufferManager().ReleaseTempBuffer(map);
    header->Release();
    light->Release();
    shared->Release();
    g_ShadowGLESCube = nullptr;
}
