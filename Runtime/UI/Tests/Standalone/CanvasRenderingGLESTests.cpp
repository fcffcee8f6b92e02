// Canvas batches on the OpenGL ES device (llvmpipe, 64x64) with the "UI/Default" shader: an
// overlay canvas's opaque and blended quads, a clipped quad, and a world canvas depth-tested
// against a cube through its batch renderer's render node. Probes compare every pixel with the
// colour the test computes. Runs in its own process: it installs the main device.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace glestest;
using namespace UI;

namespace
{
constexpr int kCanvasScreen = 64;

const char* CanvasBuiltinSource(const char* name)
{
    for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
        if (std::strcmp(builtin.shaderName, name) == 0)
            return builtin.source;
    return nullptr;
}

struct CanvasQuad
{
    float x0, y0, x1, y1, z;
    ColorRGBA color;
};

class CanvasRenderingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        if (!IsJobSystemCreated())
            CreateJobSystem();
        if (!device)
            device = MakeDevice(kGLLevelES3, kCanvasScreen, kCanvasScreen);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        uiMaterial = made.MakeMaterial(CanvasBuiltinSource("UI/Default"));
        ASSERT_NE(nullptr, uiMaterial);
        white = made.Keep(CreateObjectFromCode<Texture2D>());
        ASSERT_TRUE(white->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(4, ColorRGBA32(255, 255, 255, 255));
        white->SetPixels32(0, pixels.data(), 4);
        white->Apply(false, false);
        background = ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f);
        device->Clear(kGfxClearAll, background, 1.0f, 0);
    }

    void TearDown() override
    {
        renderData.reset();
        batchData.Clear(true);
        for (Mesh* mesh : meshes)
        {
            mesh->MainThreadCleanup();
            DestroySingleObject(mesh);
        }
        meshes.clear();
        made.DestroyAll();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static void TearDownTestSuite() { device.reset(); }

    // One record per quad, all in one mesh each, white texture, the UI material.
    void AddQuads(const std::vector<CanvasQuad>& quads)
    {
        for (const CanvasQuad& q : quads)
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            meshes.push_back(mesh);
            const Vector3f p[4] = {Vector3f(q.x0, q.y0, q.z), Vector3f(q.x0, q.y1, q.z), Vector3f(q.x1, q.y1, q.z), Vector3f(q.x1, q.y0, q.z)};
            ASSERT_TRUE(mesh->SetVertices(p, 4));
            const ColorRGBA c[4] = {q.color, q.color, q.color, q.color};
            mesh->SetColors32(c, 4);
            const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
            mesh->SetUVs(0, uv, 2, 4);
            const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
            ASSERT_TRUE(mesh->SetSubMeshIndices(idx, 6, 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
            links.emplace_back(new CanvasRecordLink());
            CanvasBatchData::AddRecord(batchData, *links.back());
            CanvasRendererRecord& r = batchData.records.back();
            r.meshData = const_cast<SharedMeshData*>(&mesh->GetSharedMeshData());
            r.meshData->Retain();
            r.drawCount = 1;
            r.materialIds[0] = uiMaterial->GetInstanceID();
            r.textureId = (int32_t)white->GetTextureID();
            r.subMeshes[0] = r.meshData->m_SubMeshes[0];
            r.canvasBounds = MinMaxBox(Vector3f(q.x0, q.y0, q.z), Vector3f(q.x1, q.y1, q.z));
            const float a[4] = {q.x0, q.y0, -q.x1, -q.y1}, b[4] = {q.x1, q.y1, -q.x0, -q.y0};
            std::memcpy(r.rectA, a, sizeof(a));
            std::memcpy(r.rectB, b, sizeof(b));
            batchData.vertexTotal += 4;
            batchData.indexTotal += 6;
        }
    }

    void Rebuild(bool screenSpace)
    {
        CanvasGeometrySettings settings;
        settings.screenSpace = screenSpace ? 1 : 0;
        GenerateCanvasBatches(*renderData, (int)batchData.records.size(), batchData.records.data(), batchData.vertexTotal, batchData.indexTotal, settings,
                              1.0f);
        WaitForCanvasRenderData(*renderData);
    }

    // Every pixel whose centre is at least one pixel from every quad edge against expected(x, y).
    void ExpectPixels(const std::vector<float>& edges, const std::function<std::array<int, 3>(float, float)>& expected, int tolerance)
    {
        const std::vector<uint8_t> image = ReadAll(*device, kCanvasScreen, kCanvasScreen);
        int wrong = 0;
        for (int y = 0; y < kCanvasScreen; ++y)
            for (int x = 0; x < kCanvasScreen; ++x)
            {
                const float cx = x + 0.5f, cy = y + 0.5f;
                bool near = false;
                for (float e : edges)
                    near = near || std::fabs(cx - e) < 1.0f || std::fabs(cy - e) < 1.0f;
                if (near)
                    continue;
                const std::array<int, 3> want = expected(cx, cy);
                const uint8_t* p = &image[((size_t)y * kCanvasScreen + x) * 4];
                for (int c = 0; c < 3; ++c)
                    if (std::abs((int)p[c] - want[c]) > tolerance)
                    {
                        if (++wrong < 8)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << (int)p[c] << ", expected " << want[c];
                    }
            }
        EXPECT_EQ(0, wrong);
    }

    std::array<int, 3> Background() const { return {10, 20, 30}; }

    static std::unique_ptr<GfxDeviceGLES> device;
    MadeObjectsGLES made;
    Material* uiMaterial = nullptr;
    Texture2D* white = nullptr;
    ColorRGBAf background;
    std::vector<Mesh*> meshes;
    std::vector<std::unique_ptr<CanvasRecordLink> > links;
    CanvasBatchData batchData;
    std::unique_ptr<CanvasRenderData> renderData = std::make_unique<CanvasRenderData>();
};
std::unique_ptr<GfxDeviceGLES> CanvasRenderingGLESTest::device;

bool CanvasInside(float x, float y, float x0, float y0, float x1, float y1)
{
    return x > x0 && x < x1 && y > y0 && y < y1;
}

int CanvasBlend(int source, int alpha, int destination)
{
    const float a = alpha / 255.0f;
    return (int)std::lround(source * a + destination * (1.0f - a));
}
}

TEST_F(CanvasRenderingGLESTest, OverlayDrawsOpaqueAndBlendedQuads)
{
    const ColorRGBA opaque(200, 40, 60, 255), blended(20, 180, 90, 128);
    AddQuads({{8, 8, 28, 28, 0, opaque}, {20, 20, 52, 52, 0, blended}});
    // A material with the clip keyword on draws a batch without clipping with it off.
    uiMaterial->EnableKeyword(kCanvasClipRectKeyword);
    Rebuild(true);
    ASSERT_EQ(1u, renderData->batches.size());
    RenderOverlayBatches(*device, *renderData, GetOverlayProjection(64.0f, 64.0f, Matrix4x4f(Matrix4x4f::kIdentity)), 0, nullptr, nullptr);

    const std::array<int, 3> bg = Background();
    ExpectPixels({8, 28, 20, 52},
                 [&](float x, float y) {
                     std::array<int, 3> c = bg;
                     if (CanvasInside(x, y, 8, 8, 28, 28))
                         c = {opaque.r, opaque.g, opaque.b};
                     if (CanvasInside(x, y, 20, 20, 52, 52))
                         c = {CanvasBlend(blended.r, blended.a, c[0]), CanvasBlend(blended.g, blended.a, c[1]), CanvasBlend(blended.b, blended.a, c[2])};
                     return c;
                 },
                 2);
    // The clip keyword is switched only for the draw: the material keeps its own state.
    EXPECT_TRUE(uiMaterial->IsKeywordEnabled(kCanvasClipRectKeyword));
}

TEST_F(CanvasRenderingGLESTest, OverlayClipsToTheClipRectangle)
{
    const ColorRGBA colour(240, 200, 10, 255);
    AddQuads({{8, 8, 56, 56, 0, colour}});
    CanvasRendererRecord& r = batchData.records.back();
    r.rectClipping = 1;
    const float clip[4] = {16.0f, 24.0f, 20.0f, 8.0f}; // x, y, width, height
    std::memcpy(r.clipRect, clip, sizeof(clip));
    // The keyword is off on the material: the batch's clipping turns it on for its draws.
    Rebuild(true);
    RenderOverlayBatches(*device, *renderData, GetOverlayProjection(64.0f, 64.0f, Matrix4x4f(Matrix4x4f::kIdentity)), 0, nullptr, nullptr);
    const std::array<int, 3> bg = Background();
    ExpectPixels({8, 56, 16, 36, 24, 32}, [&](float x, float y) {
        return CanvasInside(x, y, 16, 24, 36, 32) ? std::array<int, 3>{colour.r, colour.g, colour.b} : bg;
    }, 2);
    EXPECT_FALSE(uiMaterial->IsKeywordEnabled(kCanvasClipRectKeyword));
}

TEST_F(CanvasRenderingGLESTest, ETC1ShaderTakesAlphaFromTheAlphaTexture)
{
    // Main texture opaque white, alpha texture red 64: the quad blends at 64/255 whatever the
    // main texture's alpha.
    uiMaterial = made.MakeMaterial(CanvasBuiltinSource("UI/DefaultETC1"));
    ASSERT_NE(nullptr, uiMaterial);
    Texture2D* alpha = made.Keep(CreateObjectFromCode<Texture2D>());
    ASSERT_TRUE(alpha->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1));
    std::vector<ColorRGBA32> pixels(4, ColorRGBA32(64, 0, 0, 255));
    alpha->SetPixels32(0, pixels.data(), 4);
    alpha->Apply(false, false);
    const ColorRGBA colour(250, 250, 250, 255);
    AddQuads({{16, 16, 48, 48, 0, colour}});
    batchData.records.back().alphaTextureId = (int32_t)alpha->GetTextureID();
    Rebuild(true);
    RenderOverlayBatches(*device, *renderData, GetOverlayProjection(64.0f, 64.0f, Matrix4x4f(Matrix4x4f::kIdentity)), 0, nullptr, nullptr);
    const std::array<int, 3> bg = Background();
    ExpectPixels({16, 48}, [&](float x, float y) {
        if (!CanvasInside(x, y, 16, 16, 48, 48))
            return bg;
        return std::array<int, 3>{CanvasBlend(250, 64, bg[0]), CanvasBlend(250, 64, bg[1]), CanvasBlend(250, 64, bg[2])};
    }, 2);
}

TEST_F(CanvasRenderingGLESTest, WorldCanvasIsDepthTestedAgainstACube)
{
    // Camera: orthographic over the 64x64 pixels, looking down -z, depth 0.1 to 100.
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 64.0f, 0.0f, 64.0f, 0.1f, 100.0f);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(identity);

    // The cube: x and y 24..40, z -30..-10, drawn with depth writes (the error shader).
    Material* cubeMaterial = made.MakeMaterial(CanvasBuiltinSource("Hidden/InternalErrorShader"));
    ASSERT_NE(nullptr, cubeMaterial);
    Mesh* cube = CreateObjectFromCode<Mesh>();
    meshes.push_back(cube);
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f((i & 1) ? 40.0f : 24.0f, (i & 2) ? 40.0f : 24.0f, (i & 4) ? -10.0f : -30.0f));
    ASSERT_TRUE(cube->SetVertices(corners.data(), 8));
    const uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    ASSERT_TRUE(cube->SetSubMeshIndices(faces, 36, 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    const int cubeChannels = cubeMaterial->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0);
    ASSERT_NE(-1, cubeChannels);
    DrawMeshWithMatrix((uint32_t)cubeChannels, *cube, 0, identity, 0);

    // The canvas: a bar behind the cube (z -50) across it, a bar in front (z -5) down it.
    const ColorRGBA behind(30, 200, 40, 255), front(200, 200, 250, 255);
    AddQuads({{8, 28, 56, 36, -50, behind}, {28, 8, 36, 56, -5, front}});
    Rebuild(false);
    ASSERT_EQ(1u, renderData->batches.size());

    // Submitted for camera 77: one renderer with the batch's draw calls, then drawn through its
    // render node as the camera's loop would.
    CanvasBatchRendererList list;
    uint16_t sortIndex = 0;
    MinMaxBox bounds = renderData->bounds;
    SubmitCanvasBatches(list, *renderData, identity, bounds, 0, 77, sortIndex, ComputeCanvasSortingWord(0, 0), 0, nullptr, nullptr);
    EXPECT_EQ(1, sortIndex);
    ASSERT_EQ(1, list.Count());
    IntermediateRenderers* lists = GetCameraIntermediateRenderersMap().Find(77);
    ASSERT_NE(nullptr, lists);
    ASSERT_EQ(1u, lists->GetCount());
    CanvasBatchIntermediateRenderer* renderer = list.head.next->owner;
    EXPECT_EQ(1u, renderer->GetDrawList().size());
    EXPECT_EQ(2, renderData->canvasBuffers->GetRefCount());

    RenderNodeQueue queue(kMemRenderer);
    const uint32_t node = queue.AddNode();
    RenderNodeLinearWriter writer(queue.GetAllocator());
    ASSERT_EQ((int)node, renderer->FillRenderNode(queue, node, writer, 0.0f, 0));
    EXPECT_EQ(1, queue.GetNode(node).m_SortTieBreak);
    const int channels = uiMaterial->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0);
    ASSERT_NE(-1, channels);
    device->SetWorldMatrix(queue.GetNode(node).m_WorldMatrix);
    queue.GetNode(node).m_DrawCallback(queue, node, (uint32_t)channels, 0);
    queue.Clear(false);

    const std::array<int, 3> bg = Background();
    ExpectPixels({8, 56, 24, 40, 28, 36}, [&](float x, float y) {
        std::array<int, 3> c = bg;
        const bool inCube = CanvasInside(x, y, 24, 24, 40, 40);
        if (inCube)
            c = {255, 0, 255};
        if (CanvasInside(x, y, 8, 28, 56, 36) && !inCube)
            c = {behind.r, behind.g, behind.b};
        if (CanvasInside(x, y, 28, 8, 36, 56))
            c = {front.r, front.g, front.b};
        return c;
    }, 2);

    // The camera list drops the renderer at the end of the frame: its references go with it.
    GetCameraIntermediateRenderersMap().ClearAll();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(1, renderData->canvasBuffers->GetRefCount());
}
