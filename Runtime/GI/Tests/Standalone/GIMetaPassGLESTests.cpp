// The GI meta pass on the OpenGL ES device (llvmpipe): renderers drawn with their materials' meta
// passes into the system's UV square and read back. The meta shaders here output what they were
// given (the material colour over the albedo boost, or the control uniforms themselves), so the
// read-back texels are compared with values the test works out from the uniforms' rules and the
// quad's place in UV space. Runs in its own process: it installs the main device and the managers.

#include "Runtime/GI/Tests/Standalone/GIGLESSceneTest.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
constexpr int kMetaSize = 8;

// A meta pass that places the mesh by its second UV set and the per-object scale and offset,
// and outputs the albedo over the boost (fragment control x) or the emission colour.
const char* kMetaColorSource = R"(Shader "Test/MetaColor"
Property _Color Color 1 1 1 1
Property _EmissionColor Color 0 0 0 1
SubShader
Pass
Name FORWARD
Tag LightMode Always
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
ENDGLSL
EndPass
Pass
Name META
Tag LightMode Meta
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_MatrixVP;
uniform highp vec4 zolva_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
void main()
{
    highp vec2 uv = in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw;
    gl_Position = zolva_MatrixVP * vec4(uv, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _EmissionColor;
uniform highp vec4 zolva_MetaFragmentControl;
uniform highp float zolva_OneOverOutputBoost;
out highp vec4 fragColor;
void main()
{
    if (zolva_MetaFragmentControl.x > 0.5)
        fragColor = vec4(_Color.rgb * zolva_OneOverOutputBoost, 1.0);
    else
        fragColor = vec4(_EmissionColor.rgb, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

// A meta pass that shows the control vectors: (vertex x, vertex y, fragment x, fragment y).
const char* kMetaControlSource = R"(Shader "Test/MetaControl"
SubShader
Pass
Tag LightMode Meta
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_MatrixVP;
uniform highp vec4 zolva_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
void main() { gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
uniform highp vec4 zolva_MetaVertexControl;
uniform highp vec4 zolva_MetaFragmentControl;
out highp vec4 fragColor;
void main() { fragColor = vec4(zolva_MetaVertexControl.xy, zolva_MetaFragmentControl.xy); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// No meta pass at all.
const char* kMetaPlainSource = R"(Shader "Test/NoMeta"
SubShader
Pass
Tag LightMode Always
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

uint16_t MetaFloatToHalf(float value)
{
    // Exact for the values used here (0, 1 and small multiples of powers of two).
    if (value == 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    const int e = exponent - 1 + 15;
    const int m = int(std::lround((mantissa * 2.0f - 1.0f) * 1024.0f));
    return uint16_t((e << 10) | m);
}

class GIMetaPassGLESTest : public GIGLESSceneTest
{
protected:
    MeshRenderer* NewRenderer(const char* name, Material* material) { return NewQuadRenderer(name, material); }
    static MetaObjectEntry Entry(const Object& object, float sx, float sy, float ox, float oy)
    {
        MetaObjectEntry e = {object.GetInstanceID(), {sx, sy, ox, oy}, {1, 1, 0, 0}};
        return e;
    }

};

// The albedo over the boost lands in the quad's rectangle of the UV square, RGBA bytes, and the
// texels outside stay the transparent clear colour; afterwards both control vectors read zero.
TEST_F(GIMetaPassGLESTest, AlbedoFillsTheRectangleOfTheEntryWithTheColourOverTheBoost)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, material);
    const float color[3] = {0.4f, 0.8f, 0.6f};
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(color[0], color[1], color[2], 1.0f));
    lightmaps->GetGISettings().m_AlbedoBoost = 2.0f;
    MeshRenderer* renderer = NewRenderer("Panel", material);
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    // Texels 2 to 5 in each direction.
    entries.push_back(Entry(*renderer, 0.5f, 0.5f, 0.25f, 0.25f));

    std::vector<uint8_t> out(kMetaSize * kMetaSize * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSize, kMetaSize, entries, out.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    for (int y = 0; y < kMetaSize; ++y)
        for (int x = 0; x < kMetaSize; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            const uint8_t* t = &out[(size_t)(y * kMetaSize + x) * 4];
            for (int c = 0; c < 3; ++c)
            {
                const int want = inside ? int(std::lround(color[c] * 0.5f * 255.0f)) : 0;
                EXPECT_NEAR(want, t[c], 1) << x << "," << y << " channel " << c;
            }
            EXPECT_EQ(inside ? 255 : 0, t[3]) << x << "," << y;
        }

    ShaderPropertySheet& global = GetGlobalShaderRenderStatePtr()->sheet;
    for (const char* name : {"zolva_MetaVertexControl", "zolva_MetaFragmentControl"})
    {
        const int index = global.FindVectorIndex(PropertyNameToID(name));
        ASSERT_GE(index, 0) << name;
        float v[4];
        global.GetVector(index, v);
        EXPECT_EQ(0.0f, v[0] + v[1] + v[2] + v[3]) << name;
    }
    const int boost = global.FindPropertyIndex(PropertyNameToID("zolva_OneOverOutputBoost"), ShaderPropertySheet::kFloat);
    ASSERT_GE(boost, 0);
    EXPECT_EQ(0.5f, global.GetFloat(boost));
}

// Renderers sharing a material draw at their own rectangles (each next one with the pass already
// set up), one with per-renderer properties in its own colour and the next one back in the
// material's; another material in its own, and the shared one again after it.
TEST_F(GIMetaPassGLESTest, RenderersSharingAMaterialKeepTheirOwnPlacesAndProperties)
{
    Material* shared = scene.MakeMaterial(kMetaColorSource);
    Material* other = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, other);
    const int colorName = PropertyNameToID("_Color");
    const float sharedColor[3] = {0.4f, 0.8f, 0.6f}, customColor[3] = {1.0f, 0.2f, 0.0f}, otherColor[3] = {0.2f, 0.4f, 1.0f};
    shared->SetColor(colorName, ColorRGBAf(sharedColor[0], sharedColor[1], sharedColor[2], 1.0f));
    other->SetColor(colorName, ColorRGBAf(otherColor[0], otherColor[1], otherColor[2], 1.0f));
    // Eight cells of 2 x 4 texels, in entry order: columns left to right, the bottom row first.
    struct Cell
    {
        Material* material;
        bool custom;
        const float* color;
    };
    const Cell cells[8] = {{shared, false, sharedColor}, {shared, false, sharedColor}, {shared, true, customColor}, {shared, false, sharedColor},
                           {other, false, otherColor},   {shared, false, sharedColor}, {shared, false, sharedColor}, {other, false, otherColor}};
    std::vector<MeshRenderer*> renderers;
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    for (int i = 0; i < 8; ++i)
    {
        MeshRenderer* renderer = NewRenderer("Cell", cells[i].material);
        if (cells[i].custom)
        {
            ShaderPropertySheet* custom = NewSharedObject<ShaderPropertySheet>(kMemTempAlloc);
            const float value[4] = {customColor[0], customColor[1], customColor[2], 1.0f};
            custom->SetVector(colorName, value, 0);
            renderer->SetCustomProperties(custom);
        }
        renderers.push_back(renderer);
        entries.push_back(Entry(*renderer, 0.25f, 0.5f, (i % 4) * 0.25f, (i / 4) * 0.5f));
    }

    std::vector<uint8_t> out(kMetaSize * kMetaSize * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSize, kMetaSize, entries, out.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    for (int y = 0; y < kMetaSize; ++y)
        for (int x = 0; x < kMetaSize; ++x)
        {
            const Cell& cell = cells[x / 2 + (y / 4) * 4];
            const uint8_t* t = &out[(size_t)(y * kMetaSize + x) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(std::lround(cell.color[c] * 255.0f)), t[c], 1) << x << "," << y << " channel " << c;
            EXPECT_EQ(255, t[3]) << x << "," << y;
        }
    for (MeshRenderer* renderer : renderers)
        renderer->SetCustomProperties(nullptr);
}

// The surface shaders the sample data ships carry a meta pass: each gives its "_Color" (the skin
// over its white default texture) as albedo, made linear (the sRGB curve, worked out here), over
// the whole UV square.
TEST_F(GIMetaPassGLESTest, TheSampleSurfaceShadersGiveTheirLinearColourAsAlbedo)
{
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    ASSERT_NE(nullptr, root) << "the test runs with ZOLVA_SOURCE_DIR set (ctest sets it)";
    const float color[3] = {0.8f, 0.5f, 0.25f};
    // The skin's texture: white.
    Texture2D* white = CreateObjectFromCode<Texture2D>();
    ASSERT_TRUE(white->InitTexture(1, 1, TextureFormat::RGBA32, 0, 1, -1));
    white->UnshareTextureData();
    std::memset(white->GetSharedTextureData()->GetImageData(0), 0xFF, 4);
    white->UploadTexture();
    for (const char* file : {"SampleData/PlayerData/Shaders/Diffuse.shader", "SampleData/App/Shaders/TransparentDiffuse.shader", "SampleData/Shaders/Skin.shader"})
    {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(root) + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        Material* material = scene.MakeMaterial(text.str().c_str());
        ASSERT_NE(nullptr, material);
        ASSERT_GE(FindMetaPass(material), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(color[0], color[1], color[2], 1.0f));
        material->SetTexture(PropertyNameToID("_MainTex"), white);
        MeshRenderer* renderer = NewRenderer("Surface", material);
        dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
        entries.push_back(Entry(*renderer, 1, 1, 0, 0));
        std::vector<uint8_t> out(kMetaSize * kMetaSize * 4, 0xCD);
        ASSERT_TRUE(RenderGIAlbedo(kMetaSize, kMetaSize, entries, out.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
        for (int c = 0; c < 3; ++c)
        {
            const double linear = color[c] <= 0.04045 ? color[c] / 12.92 : std::pow((color[c] + 0.055) / 1.055, 2.4);
            for (int i = 0; i < kMetaSize * kMetaSize; ++i)
                EXPECT_NEAR(int(std::lround(linear * 255.0)), out[(size_t)i * 4 + (size_t)c], 1) << "texel " << i << " channel " << c;
        }
    }
    DestroySingleObject(white);
}

struct MetaControlCase
{
    int flags;
    int kind;
    float vertexX, vertexY, fragmentX, fragmentY;
};

// What each pass-flag set makes the meta pass see, through the draw and the read-back.
TEST_F(GIMetaPassGLESTest, TheMetaPassSeesTheControlVectorsOfItsFlags)
{
    Material* material = scene.MakeMaterial(kMetaControlSource);
    ASSERT_NE(nullptr, material);
    material->SetLightmapFlags(1);
    MeshRenderer* renderer = NewRenderer("Controls", material);
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    entries.push_back(Entry(*renderer, 1, 1, 0, 0));
    const MetaControlCase cases[] = {{1, 0, 0, 1, 1, 0}, {9, 0, 1, 0, 1, 0}, {2, 1, 0, 1, 0, 1}, {3, 1, 0, 1, 1, 1}};
    for (const MetaControlCase& c : cases)
    {
        float v[4], f[4];
        GetMetaVertexControl(c.flags, v);
        GetMetaFragmentControl(c.flags, c.kind, f);
        EXPECT_EQ(c.vertexX, v[0]) << c.flags;
        EXPECT_EQ(c.vertexY, v[1]) << c.flags;
        EXPECT_EQ(c.fragmentX, f[0]) << c.flags;
        EXPECT_EQ(c.fragmentY, f[1]) << c.flags;
        if (c.kind == kGIMetaOutputAlbedo)
        {
            std::vector<uint8_t> out(kMetaSize * kMetaSize * 4, 0xCD);
            ASSERT_TRUE(RenderGIAlbedo(kMetaSize, kMetaSize, entries, out.data(), 0, 0, c.flags, false, nullptr));
            const uint8_t* t = &out[(size_t)(3 * kMetaSize + 3) * 4];
            EXPECT_EQ(int(c.vertexX * 255), t[0]) << c.flags;
            EXPECT_EQ(int(c.vertexY * 255), t[1]) << c.flags;
            EXPECT_EQ(int(c.fragmentX * 255), t[2]) << c.flags;
            EXPECT_EQ(int(c.fragmentY * 255), t[3]) << c.flags;
        }
        else
        {
            std::vector<uint16_t> out(kMetaSize * kMetaSize * 4, 0xCDCD);
            ASSERT_TRUE(RenderGIEmission(kMetaSize, kMetaSize, entries, out.data(), 0, 0, c.flags, false, nullptr));
            const uint16_t* t = &out[(size_t)(3 * kMetaSize + 3) * 4];
            EXPECT_EQ(MetaFloatToHalf(c.vertexX), t[0]) << c.flags;
            EXPECT_EQ(MetaFloatToHalf(c.vertexY), t[1]) << c.flags;
            EXPECT_EQ(MetaFloatToHalf(c.fragmentX), t[2]) << c.flags;
            EXPECT_EQ(MetaFloatToHalf(c.fragmentY), t[3]) << c.flags;
        }
    }
}

// Emission keeps a material only for its own emissive kind and never with emission off (bit 2):
// a skipped material leaves the transparent black clear of the emission target.
TEST_F(GIMetaPassGLESTest, EmissionDrawsOnlyMaterialsOfTheRequestedEmissiveKind)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, material);
    material->SetColor(PropertyNameToID("_EmissionColor"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    MeshRenderer* renderer = NewRenderer("Lamp", material);
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    entries.push_back(Entry(*renderer, 1, 1, 0, 0));
    struct EmissionCase
    {
        uint32_t lightmapFlags;
        int passFlags;
        bool drawn;
    };
    const EmissionCase cases[] = {{1, 2, true}, {5, 2, false}, {2, 2, false}, {2, 4, true}, {6, 4, false}, {1, 4, false}};
    for (const EmissionCase& c : cases)
    {
        EXPECT_EQ(c.drawn, MetaEmissionKeepsMaterial(c.passFlags, c.lightmapFlags)) << c.lightmapFlags << " " << c.passFlags;
        material->SetLightmapFlags(c.lightmapFlags);
        std::vector<uint16_t> out(kMetaSize * kMetaSize * 4, 0xCDCD);
        ASSERT_TRUE(RenderGIEmission(kMetaSize, kMetaSize, entries, out.data(), 0, 0, c.passFlags, false, nullptr));
        const uint16_t* t = &out[(size_t)(4 * kMetaSize + 4) * 4];
        const float want[4] = {c.drawn ? 0.5f : 0.0f, c.drawn ? 0.25f : 0.0f, c.drawn ? 1.0f : 0.0f, c.drawn ? 1.0f : 0.0f};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(MetaFloatToHalf(want[k]), t[k]) << c.lightmapFlags << " " << c.passFlags << " channel " << k;
    }
}

// A surface mapped onto the outermost texel centres of the halved picture leaves the outer half of
// each edge texel uncovered at twice the resolution. The clear must read as uncovered so that the
// dilation fills those texels from their chart: after halving, every texel, edges and corners
// included, holds the full emission (not the average with the clear colour).
TEST_F(GIMetaPassGLESTest, EmissionEdgeTexelsOfAChartKeepTheFullEmissionAfterDilationAndHalving)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, material);
    material->SetColor(PropertyNameToID("_EmissionColor"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    material->SetLightmapFlags(1);
    MeshRenderer* renderer = NewRenderer("Glow", material);
    const int side = 2 * kMetaSize;
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    // UV 0 to 1 onto picture texels 1 to side - 1: the halved picture's centres 0.5 to kMetaSize - 0.5.
    entries.push_back(Entry(*renderer, (side - 2.0f) / side, (side - 2.0f) / side, 1.0f / side, 1.0f / side));
    const std::vector<uint32_t> oneChart((size_t)side * side, 7u);
    std::vector<uint16_t> out(kMetaSize * kMetaSize * 4, 0xCDCD);
    ASSERT_TRUE(RenderGIEmission(side, side, entries, out.data(), 1, 1, kGIMetaRealtimeEmission, true, oneChart.data()));
    const float want[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    for (int y = 0; y < kMetaSize; ++y)
        for (int x = 0; x < kMetaSize; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(MetaFloatToHalf(want[k]), out[(size_t)(y * kMetaSize + x) * 4 + (size_t)k]) << x << "," << y << " channel " << k;
}

// Three material slots in a static batch of two submeshes from 4 draw 4, 5, 5; without a batch
// the slots draw their own index.
TEST_F(GIMetaPassGLESTest, MaterialSlotsPastTheBatchDrawItsLastSubmesh)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, material);
    MeshRenderer* renderer = NewRenderer("Batched", material);
    renderer->SetMaterialCount(3);
    dynamic_array<std::pair<Material*, int> > list(kMemTempAlloc);
    BuildMetaDrawList(*renderer, list);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(0, list[0].second);
    EXPECT_EQ(1, list[1].second);
    EXPECT_EQ(2, list[2].second);
    EXPECT_EQ(material, list[0].first);
    EXPECT_EQ(nullptr, list[1].first);
    renderer->SetStaticBatchInfo(4, 2);
    BuildMetaDrawList(*renderer, list);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(4, list[0].second);
    EXPECT_EQ(5, list[1].second);
    EXPECT_EQ(5, list[2].second);
}

// The meta pass is the last pass of the meta light mode; a shader without one has none.
TEST_F(GIMetaPassGLESTest, FindMetaPassTakesTheMetaPassOfTheActiveSubshader)
{
    Material* color = scene.MakeMaterial(kMetaColorSource);
    Material* plain = scene.MakeMaterial(kMetaPlainSource);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(1, FindMetaPass(color));
    EXPECT_EQ(-1, FindMetaPass(plain));
    EXPECT_EQ(-1, FindMetaPass(nullptr));
    EXPECT_EQ(-1, FindMetaPass(color, 5));
}

// Instance IDs resolve only to objects of the exact class asked for.
TEST_F(GIMetaPassGLESTest, LookupsAnswerOnlyForTheirOwnClass)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    MeshRenderer* renderer = NewRenderer("Lookup", material);
    EXPECT_EQ(renderer, GetMetaRenderer(renderer->GetInstanceID()));
    EXPECT_EQ(nullptr, GetLightByInstanceID(renderer->GetInstanceID()));
    EXPECT_EQ(nullptr, GetMetaTerrain(renderer->GetInstanceID()));
    EXPECT_EQ(nullptr, GetMetaRenderer(material->GetInstanceID()));
    EXPECT_EQ(nullptr, GetMetaRenderer(kInstanceIDNone));
    EXPECT_EQ(material, FindObjectByInstanceID(material->GetInstanceID()));
}

// An entry that is no renderer is skipped, and drawing still succeeds with the clear colour.
TEST_F(GIMetaPassGLESTest, EntriesOfOtherClassesAreSkippedSilently)
{
    Material* material = scene.MakeMaterial(kMetaColorSource);
    ASSERT_NE(nullptr, material);
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    entries.push_back(Entry(*material, 1, 1, 0, 0));
    entries.push_back(MetaObjectEntry{123456789, {1, 1, 0, 0}, {1, 1, 0, 0}});
    LogCapture log;
    std::vector<uint8_t> out(kMetaSize * kMetaSize * 4, 0xCD);
    ASSERT_TRUE(RenderGIAlbedo(kMetaSize, kMetaSize, entries, out.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    for (uint8_t b : out)
        ASSERT_EQ(0, b);
    EXPECT_EQ(0u, log.Count());
}

// Without a device albedo cannot be drawn: one error, false, nothing written.
TEST_F(GIMetaPassGLESTest, AlbedoWithoutADeviceFailsWithItsError)
{
    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    std::vector<uint8_t> out(16, 0xCD);
    SetGfxDevice(nullptr);
    LogCapture log;
    const bool drawn = RenderGIAlbedo(2, 2, entries, out.data(), 0, 0, kGIMetaAlbedo, false, nullptr);
    SetGfxDevice(scene.device.get());
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Error: Global Illumination requires a graphics device to render albedo."));
    EXPECT_EQ(1u, log.Count());
    for (uint8_t b : out)
        EXPECT_EQ(0xCD, b);
}
}
