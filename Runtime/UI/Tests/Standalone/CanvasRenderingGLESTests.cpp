// Canvas batches on the OpenGL ES device (llvmpipe, 64x64) with the "UI/Default" shader: an
// overlay canvas's opaque and blended quads beside a DejaVu text mesh on the font texture, a
// clipped quad, and a world canvas depth-tested
// against a cube through its batch renderer's render node. One overlay canvas is built from
// game objects and drawn by the player's frame render. Probes compare every pixel with the
// colour the test computes. Runs in its own process: it installs the main device.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"
#include "Tools/ContentBuilder/FontContent.h"
#include "Scripts/UI/StencilShaderNames.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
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

bool CanvasInside(float x, float y, float x0, float y0, float x1, float y1)
{
    return x > x0 && x < x1 && y > y0 && y < y1;
}

int CanvasBlend(int source, int alpha, int destination)
{
    const float a = alpha / 255.0f;
    return (int)std::lround(source * a + destination * (1.0f - a));
}

// "Hg" from the text generator, placed on whole pixels, with the coverage each screen pixel
// should get from FreeType's bitmaps of the two glyphs.
struct CanvasTextMesh
{
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA> colours;
    std::vector<Vector2f> uvs;
    // Per screen pixel: -1 outside every glyph quad, else the glyph bitmap's coverage there.
    std::vector<int> coverage;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f; // the text box
    Texture2D* texture = nullptr;
};

// The display the overlay canvases cover: the device's surface.
class CanvasRenderingScreen : public ScreenManager
{
public:
    int GetWidth() override { return kCanvasScreen; }
    int GetHeight() override { return kCanvasScreen; }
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
        for (auto it = gameObjects.rbegin(); it != gameObjects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DestroyObjectHighLevel(o);
        gameObjects.clear();
        if (screenInstalled)
            SetScreenManager(savedScreen);
        screenInstalled = false;
        renderData.reset();
        batchData.Clear(true);
        for (Mesh* mesh : meshes)
        {
            mesh->MainThreadCleanup();
            DestroySingleObject(mesh);
        }
        meshes.clear();
        for (auto it = fontObjects.rbegin(); it != fontObjects.rend(); ++it)
            DestroySingleObject(*it);
        fontObjects.clear();
        if (savedMaxTexture != 0)
            GetGraphicsCaps().maxTextureSize = savedMaxTexture;
        made.DestroyAll();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static void TearDownTestSuite() { device.reset(); }

    // One record per quad, all in one mesh each, white texture, the UI material (or the given one).
    void AddQuads(const std::vector<CanvasQuad>& quads, Material* material = nullptr)
    {
        for (const CanvasQuad& q : quads)
        {
            const Vector3f p[4] = {Vector3f(q.x0, q.y0, q.z), Vector3f(q.x0, q.y1, q.z), Vector3f(q.x1, q.y1, q.z), Vector3f(q.x1, q.y0, q.z)};
            const ColorRGBA c[4] = {q.color, q.color, q.color, q.color};
            const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            AddMeshRecord(p, c, uv, 4, white, false, material);
        }
    }

    // One record drawing the quads (4 vertices each) with the texture; alphaOnly is the
    // renderer's alpha-only flag, which turns on "_TextureSampleAdd".
    void AddMeshRecord(const Vector3f* positions, const ColorRGBA* colors, const Vector2f* uvs, int vertexCount, Texture* texture, bool alphaOnly,
                       Material* material = nullptr)
    {
        Mesh* mesh = MakeQuadMesh(positions, colors, uvs, vertexCount);
        const int indexCount = vertexCount / 4 * 6;
        MinMaxBox box(positions[0], positions[0]);
        for (int v = 1; v < vertexCount; ++v)
            box.Encapsulate(positions[v]);
        const Vector3f lo = box.m_Min, hi = box.m_Max;
        links.emplace_back(new CanvasRecordLink());
        CanvasBatchData::AddRecord(batchData, *links.back());
        CanvasRendererRecord& r = batchData.records.back();
        r.meshData = const_cast<SharedMeshData*>(&mesh->GetSharedMeshData());
        r.meshData->Retain();
        r.drawCount = 1;
        r.materialIds[0] = (material != nullptr ? material : uiMaterial)->GetInstanceID();
        r.textureId = (int32_t)texture->GetTextureID();
        r.alphaOnlyTexture = alphaOnly ? 1 : 0;
        r.subMeshes[0] = r.meshData->m_SubMeshes[0];
        r.canvasBounds = box;
        const float a[4] = {lo.x, lo.y, -hi.x, -hi.y}, b[4] = {hi.x, hi.y, -lo.x, -lo.y};
        std::memcpy(r.rectA, a, sizeof(a));
        std::memcpy(r.rectB, b, sizeof(b));
        batchData.vertexTotal += vertexCount;
        batchData.indexTotal += (int32_t)indexCount;
    }

    // A mesh of quads (4 vertices each, two triangles), kept until the test ends.
    Mesh* MakeQuadMesh(const Vector3f* positions, const ColorRGBA* colors, const Vector2f* uvs, int vertexCount)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        meshes.push_back(mesh);
        EXPECT_TRUE(mesh->SetVertices(positions, vertexCount));
        mesh->SetColors32(colors, vertexCount);
        mesh->SetUVs(0, &uvs[0].x, 2, vertexCount);
        std::vector<uint16_t> idx;
        for (int v = 0; v + 3 < vertexCount; v += 4)
            for (int k : {0, 1, 2, 2, 3, 0})
                idx.push_back((uint16_t)(v + k));
        EXPECT_TRUE(mesh->SetSubMeshIndices(idx.data(), (int)idx.size(), 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
        return mesh;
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

    // "Hg" in DejaVu Sans 16 from the text generator in the ink colour, on the font's texture,
    // moved by whole pixels so that its box starts at (left, bottom). The expected coverage per
    // pixel comes from FreeType's own bitmap of each glyph, placed inside its quad past the
    // character padding; the quad's size is the glyph's size in the font's character info.
    void MakeText(const ColorRGBA& ink, float left, float bottom, CanvasTextMesh& text)
    {
        if (savedMaxTexture == 0)
            savedMaxTexture = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        std::string error;
        TextRendering::Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Canvas Font", "DejaVu Sans", 16, fontObjects, &error);
        ASSERT_NE(nullptr, font) << error;
        font->AwakeFromLoad(kAwakeFromLoadDefault);
        text.texture = dynamic_zolva_cast<Texture2D>(font->GetTexture());
        ASSERT_NE(nullptr, text.texture);
        // A text element's renderer marks Alpha8 textures alpha-only, which turns on the sample-add.
        ASSERT_EQ(TextureFormat::Alpha8, text.texture->GetTextureFormat());
        const uint16_t characters[] = {'H', 'g'};
        TextRendering::TextGenerator generator;
        TextRendering::TextGenerator::Settings settings;
        settings.color = ink;
        settings.fontSize = 16;
        settings.horizontalOverflow = settings.verticalOverflow = 1;
        uint32_t textError = 0;
        ASSERT_TRUE(generator.Populate(characters, 2, font, settings, textError));
        EXPECT_EQ(0u, textError);
        // One quad per character and the empty quad the generator closes the text with.
        ASSERT_EQ(12u, generator.GetVertices().size());
        std::vector<UIVertex> vertices(generator.GetVertices().begin(), generator.GetVertices().begin() + 8);
        float minX = 1e9f, minY = 1e9f;
        for (const UIVertex& v : vertices)
        {
            minX = std::min(minX, v.position.x);
            minY = std::min(minY, v.position.y);
        }
        // Whole-pixel offsets keep the generator's pixel-snapped glyphs one texel per pixel.
        const float dx = left - std::floor(minX), dy = bottom - std::floor(minY);
        for (const UIVertex& v : vertices)
        {
            text.positions.push_back(Vector3f(v.position.x + dx, v.position.y + dy, 0.0f));
            text.colours.push_back(v.color);
            text.uvs.push_back(v.uv0);
        }
        text.coverage.assign((size_t)kCanvasScreen * kCanvasScreen, -1);
        const int padding = font->GetFontImpl().m_CharacterPadding;
        for (int g = 0; g < 2; ++g)
        {
            float qx0 = 1e9f, qy0 = 1e9f, qx1 = -1e9f, qy1 = -1e9f;
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f& p = text.positions[(size_t)g * 4 + k];
                ASSERT_EQ(p.x, std::floor(p.x));
                ASSERT_EQ(p.y, std::floor(p.y));
                qx0 = std::min(qx0, p.x);
                qx1 = std::max(qx1, p.x);
                qy0 = std::min(qy0, p.y);
                qy1 = std::max(qy1, p.y);
            }
            text.x0 = std::min(text.x0, qx0);
            text.y0 = std::min(text.y0, qy0);
            text.x1 = std::max(text.x1, qx1);
            text.y1 = std::max(text.y1, qy1);
            ASSERT_TRUE(qx0 >= 0 && qy0 >= 0 && qx1 <= kCanvasScreen && qy1 <= kCanvasScreen) << g;
            const TextRendering::CharacterInfo* info = font->GetFontImpl().FindCharacter(characters[g], 16, 0, nullptr, 1.0f);
            ASSERT_NE(nullptr, info);
            EXPECT_EQ(std::fabs(info->vert.width), qx1 - qx0) << g;
            EXPECT_EQ(std::fabs(info->vert.height), qy1 - qy0) << g;
            TextRendering::RenderedGlyph glyph;
            ASSERT_TRUE(TextRendering::RenderGlyph(*font, characters[g], 16, 0, 1.0f, glyph));
            ASSERT_NE(nullptr, glyph.pixels);
            ASSERT_EQ((int)(qx1 - qx0), glyph.width + 2 * padding) << g;
            ASSERT_EQ((int)(qy1 - qy0), glyph.rows + 2 * padding) << g;
            for (int y = (int)qy0; y < (int)qy1; ++y)
                for (int x = (int)qx0; x < (int)qx1; ++x)
                {
                    // Bitmap rows run top to bottom; canvas y runs up.
                    const int bx = x - (int)qx0 - padding, by = (int)qy1 - 1 - y - padding;
                    int c = 0;
                    if (bx >= 0 && bx < glyph.width && by >= 0 && by < glyph.rows)
                        c = glyph.pixels[(size_t)by * glyph.pitch + bx];
                    text.coverage[(size_t)y * kCanvasScreen + x] = c;
                }
        }
    }

    // In the text box: full ink where a stroke covers the pixel, the background between strokes;
    // outside the text box and the drawn box (x0, y0, x1, y1) of the other elements: the clear
    // colour, exactly.
    void ExpectTextOverClearColour(const CanvasTextMesh& text, const ColorRGBA& ink, const std::array<float, 4>& drawn)
    {
        const std::array<int, 3> bg = Background();
        const std::vector<uint8_t> image = ReadAll(*device, kCanvasScreen, kCanvasScreen);
        int inked = 0, between = 0, clear = 0;
        for (int y = 0; y < kCanvasScreen; ++y)
            for (int x = 0; x < kCanvasScreen; ++x)
            {
                const uint8_t* p = &image[((size_t)y * kCanvasScreen + x) * 4];
                const int cover = text.coverage[(size_t)y * kCanvasScreen + x];
                const std::array<int, 3> rgb = {p[0], p[1], p[2]};
                if (CanvasInside(x + 0.5f, y + 0.5f, text.x0, text.y0, text.x1, text.y1))
                {
                    inked += cover == 255 && rgb == std::array<int, 3>{ink.r, ink.g, ink.b};
                    between += cover == 0 && rgb == bg;
                }
                else if (!CanvasInside(x + 0.5f, y + 0.5f, drawn[0], drawn[1], drawn[2], drawn[3]))
                {
                    EXPECT_EQ(bg, rgb) << "(" << x << ", " << y << ")";
                    ++clear;
                }
            }
        EXPECT_GT(inked, 20);
        EXPECT_GT(between, 20);
        EXPECT_GT(clear, 1000);
    }

    static std::unique_ptr<GfxDeviceGLES> device;
    MadeObjectsGLES made;
    Material* uiMaterial = nullptr;
    Texture2D* white = nullptr;
    ColorRGBAf background;
    std::vector<Mesh*> meshes;
    std::vector<std::unique_ptr<CanvasRecordLink> > links;
    std::vector<Object*> fontObjects;
    int savedMaxTexture = 0;
    // Game objects of a test, destroyed first; the screen they were laid out on.
    std::vector<InstanceID> gameObjects;
    CanvasRenderingScreen screen;
    ScreenManager* savedScreen = nullptr;
    bool screenInstalled = false;
    CanvasBatchData batchData;
    std::unique_ptr<CanvasRenderData> renderData = std::make_unique<CanvasRenderData>();
};
std::unique_ptr<GfxDeviceGLES> CanvasRenderingGLESTest::device;

}

TEST_F(CanvasRenderingGLESTest, OverlayDrawsOpaqueAndBlendedQuadsAndText)
{
    const ColorRGBA opaque(200, 40, 60, 255), blended(20, 180, 90, 128);
    AddQuads({{8, 8, 28, 28, 0, opaque}, {20, 20, 52, 52, 0, blended}});

    // The text, coloured (a doubled or missing colour shows), placed below the blended quad.
    const ColorRGBA ink(250, 120, 40, 255);
    CanvasTextMesh text;
    ASSERT_NO_FATAL_FAILURE(MakeText(ink, 34.0f, 2.0f, text));
    ASSERT_TRUE(text.x0 >= 0 && text.y0 >= 0 && text.x1 <= kCanvasScreen && text.y1 <= 20);
    const std::vector<int>& coverage = text.coverage;
    AddMeshRecord(text.positions.data(), text.colours.data(), text.uvs.data(), (int)text.positions.size(), text.texture, true);

    // A material with the clip keyword on draws a batch without clipping with it off.
    uiMaterial->EnableKeyword(kCanvasClipRectKeyword);
    Rebuild(true);
    ASSERT_EQ(1u, renderData->batches.size());
    RenderOverlayBatches(*device, *renderData, GetOverlayProjection(64.0f, 64.0f, Matrix4x4f(Matrix4x4f::kIdentity)), 0, nullptr, nullptr);

    const std::array<int, 3> bg = Background();
    const auto expected = [&](float x, float y) {
        std::array<int, 3> c = bg;
        if (CanvasInside(x, y, 8, 8, 28, 28))
            c = {opaque.r, opaque.g, opaque.b};
        if (CanvasInside(x, y, 20, 20, 52, 52))
            c = {CanvasBlend(blended.r, blended.a, c[0]), CanvasBlend(blended.g, blended.a, c[1]), CanvasBlend(blended.b, blended.a, c[2])};
        const int cover = coverage[(size_t)y * kCanvasScreen + (size_t)x];
        if (cover > 0)
            c = {CanvasBlend(ink.r, cover, c[0]), CanvasBlend(ink.g, cover, c[1]), CanvasBlend(ink.b, cover, c[2])};
        return c;
    };
    ExpectPixels({8, 28, 20, 52}, expected, 2);

    ExpectTextOverClearColour(text, ink, {7, 7, 53, 53});
    // The clip keyword is switched only for the draw: the material keeps its own state.
    EXPECT_TRUE(uiMaterial->IsKeywordEnabled(kCanvasClipRectKeyword));
    EXPECT_TRUE(device->CheckErrors("canvas text"));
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

// A stencil writer without colour writes, then a reader over a larger area: the reader shows only
// where the writer drew, and with alpha clipping the writer's transparent half writes nothing.
TEST_F(CanvasRenderingGLESTest, StencilPropertiesOfTheUIShaderCutAGraphicToAMask)
{
    struct StencilSetting
    {
        const char* name;
        float value;
    };
    auto stencilMaterial = [&](std::initializer_list<StencilSetting> settings, bool alphaClip) {
        Material* material = made.MakeMaterial(CanvasBuiltinSource("UI/Default"));
        for (const StencilSetting& setting : settings)
            material->SetFloat(PropertyNameToID(setting.name), setting.value);
        if (alphaClip)
            material->EnableKeyword(ZolvaEngine::UI::kAlphaClipKeyword);
        return material;
    };
    using namespace ZolvaEngine::UI;
    Material* writer = stencilMaterial({{kStencilRefProperty, 1}, {kStencilCompProperty, 8}, {kStencilOpProperty, 2}, {kStencilReadMaskProperty, 255},
                                        {kStencilWriteMaskProperty, 255}, {kColorMaskProperty, 0}},
                                       true);
    Material* reader = stencilMaterial({{kStencilRefProperty, 1}, {kStencilCompProperty, 3}, {kStencilOpProperty, 0}, {kStencilReadMaskProperty, 1},
                                        {kStencilWriteMaskProperty, 0}, {kColorMaskProperty, 15}},
                                       false);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    const ColorRGBA clearQuad(255, 255, 255, 0), solidQuad(255, 255, 255, 255), red(220, 30, 40, 255);
    AddQuads({{16, 16, 28, 40, 0, clearQuad}, {28, 16, 40, 40, 0, solidQuad}}, writer);
    AddQuads({{8, 8, 56, 56, 0, red}}, reader);
    Rebuild(true);
    RenderOverlayBatches(*device, *renderData, GetOverlayProjection(64.0f, 64.0f, Matrix4x4f(Matrix4x4f::kIdentity)), 0, nullptr, nullptr);
    const std::array<int, 3> bg = Background();
    ExpectPixels({8, 56, 16, 28, 40}, [&](float x, float y) {
        return CanvasInside(x, y, 28, 16, 40, 40) ? std::array<int, 3>{red.r, red.g, red.b} : bg;
    }, 2);
    EXPECT_TRUE(device->CheckErrors("stencil"));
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

TEST_F(CanvasRenderingGLESTest, OverlayCanvasOfGameObjectsIsDrawnByTheFrameRender)
{
    savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    screenInstalled = true;
    ASSERT_NE(nullptr, GetCanvasManager());

    GameObject* root = CreateGameObject("Overlay", "RectTransform", "Canvas", nullptr);
    gameObjects.push_back(root->GetInstanceID());
    Canvas& canvas = *root->QueryComponent<Canvas>();
    canvas.SetRenderMode(Canvas::kRenderModeOverlay);

    // An element anchored at the canvas's lower-left corner, its pivot there, at (x, y): its
    // mesh's local coordinates are pixels from that point.
    const auto element = [&](const char* name, float x, float y, Mesh* mesh, Material* material, Texture* texture) -> CanvasRenderer& {
        GameObject* go = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
        gameObjects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
        RectTransform& rect = *go->QueryComponent<RectTransform>();
        rect.SetAnchorMin(Vector2f(0, 0));
        rect.SetAnchorMax(Vector2f(0, 0));
        rect.SetPivot(Vector2f(0, 0));
        rect.SetAnchoredPosition(Vector2f(x, y));
        CanvasRenderer& renderer = *go->QueryComponent<CanvasRenderer>();
        EXPECT_TRUE(renderer.SetMesh(mesh));
        EXPECT_TRUE(renderer.SetMaterialCount(1));
        EXPECT_TRUE(renderer.SetMaterial(material, 0));
        renderer.SetTexture(texture);
        return renderer;
    };
    const auto quad = [&](float width, float height, const ColorRGBA& colour) {
        const Vector3f p[4] = {Vector3f(0, 0, 0), Vector3f(0, height, 0), Vector3f(width, height, 0), Vector3f(width, 0, 0)};
        const ColorRGBA c[4] = {colour, colour, colour, colour};
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
        return MakeQuadMesh(p, c, uv, 4);
    };

    // Opaque: vertex colour times the renderer's colour. Blended, over the opaque quad and the
    // clear colour: vertex colour times its material's "_Color", alpha below 1.
    const ColorRGBA opaqueVertex(200, 40, 60, 255), blendedVertex(40, 180, 90, 200);
    const ColorRGBAf opaqueTint(1.0f, 1.0f, 0.5f, 1.0f), blendedMaterialColour(0.5f, 1.0f, 1.0f, 0.75f);
    Material* blendedMaterial = made.MakeMaterial(CanvasBuiltinSource("UI/Default"));
    ASSERT_NE(nullptr, blendedMaterial);
    blendedMaterial->SetColor(PropertyNameToID("_Color"), blendedMaterialColour);
    element("Opaque", 6, 10, quad(20, 20, opaqueVertex), uiMaterial, white).SetColor(opaqueTint);
    element("Blended", 18, 22, quad(32, 32, blendedVertex), blendedMaterial, white);

    // The text below the blended quad; its element at (30, 0) takes the mesh in its own space.
    const ColorRGBA ink(250, 120, 40, 255);
    CanvasTextMesh text;
    ASSERT_NO_FATAL_FAILURE(MakeText(ink, 34.0f, 2.0f, text));
    ASSERT_TRUE(text.x0 >= 0 && text.y0 >= 0 && text.x1 <= kCanvasScreen && text.y1 <= 20);
    std::vector<Vector3f> local = text.positions;
    for (Vector3f& p : local)
        p.x -= 30.0f;
    CanvasRenderer& label = element("Text", 30, 0, MakeQuadMesh(local.data(), text.colours.data(), text.uvs.data(), (int)local.size()), uiMaterial, text.texture);
    EXPECT_TRUE(label.IsAlphaOnlyTexture());

    // The frame as the player runs it: the canvas rect step sizes the root to the display, the
    // canvas update step rebuilds, and the frame render draws the overlays after the cameras.
    ASSERT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateCanvasRectTransform"));
    EXPECT_EQ(Vector2f((float)kCanvasScreen, (float)kCanvasScreen), root->QueryComponent<RectTransform>()->GetSizeDelta());
    const int rebuilds = canvas.GetRebuildCount();
    UpdateCanvasesForCamera();
    EXPECT_EQ(rebuilds + 1, canvas.GetRebuildCount());
    EXPECT_EQ(0, label.GetDirtyFlags());
    RenderFrame(false);
    EXPECT_TRUE(device->CheckErrors("overlay frame"));

    // The colours as the fill and the shader make them: bytes scaled by the renderer's colour and
    // rounded, then the material's colour, then src * a + dst * (1 - a).
    const auto toByte = [](float v) { return (int)(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f); };
    const std::array<int, 3> bg = Background();
    const std::array<int, 3> opaque = {toByte(opaqueVertex.r / 255.0f * opaqueTint.r), toByte(opaqueVertex.g / 255.0f * opaqueTint.g),
                                       toByte(opaqueVertex.b / 255.0f * opaqueTint.b)};
    const float blendedSource[3] = {blendedVertex.r / 255.0f * blendedMaterialColour.r, blendedVertex.g / 255.0f * blendedMaterialColour.g,
                                    blendedVertex.b / 255.0f * blendedMaterialColour.b};
    const float blendedAlpha = blendedVertex.a / 255.0f * blendedMaterialColour.a;
    ASSERT_LT(blendedAlpha, 1.0f);
    const auto expected = [&](float x, float y) {
        std::array<int, 3> c = bg;
        if (CanvasInside(x, y, 6, 10, 26, 30))
            c = opaque;
        if (CanvasInside(x, y, 18, 22, 50, 54))
            for (int k = 0; k < 3; ++k)
                c[k] = (int)std::lround(blendedSource[k] * blendedAlpha * 255.0f + c[k] * (1.0f - blendedAlpha));
        const int cover = text.coverage[(size_t)y * kCanvasScreen + (size_t)x];
        if (cover > 0)
            c = {CanvasBlend(ink.r, cover, c[0]), CanvasBlend(ink.g, cover, c[1]), CanvasBlend(ink.b, cover, c[2])};
        return c;
    };
    ExpectPixels({6, 26, 10, 30, 18, 50, 22, 54}, expected, 2);
    ExpectTextOverClearColour(text, ink, {5, 9, 51, 55});
}
