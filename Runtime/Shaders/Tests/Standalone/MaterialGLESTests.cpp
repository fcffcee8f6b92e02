// Materials drawing on the OpenGL ES device on llvmpipe through Material::SetPass: the colour of a
// "_Color" material, a keyword enabled on the material, and a texture uploaded through the
// device sampled with the material's "_MainTex_ST". Read-back pixels are compared with values
// the test computes from the property values and the texture it uploaded. Runs in its own process:
// it installs the main device and the process-wide registries.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace glestest;

namespace
{
    const char* kColorSource = R"(Shader "Test/MaterialColor"
Property _Color Color 1 1 1 1
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
Variant RED
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
#ifdef RED
    fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
    fragColor = _Color;
#endif
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // Texture coordinates from the quad's corners (0 to 1), scaled and offset by "_MainTex_ST".
    const char* kTextureSource = R"(Shader "Test/MaterialTexture"
Property _MainTex Texture 2 white
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
out highp vec2 uv;
void main()
{
    gl_Position = in_POSITION0;
    uv = (in_POSITION0.xy * 0.5 + 0.5) * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    uint8_t Unorm8(float v)
    {
        return (uint8_t)std::floor(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
    }

    void ExpectPixelNear(const std::array<uint8_t, 4>& expected, const std::array<uint8_t, 4>& actual, const std::string& what)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected[c], actual[c], 1) << what << " channel " << c;
    }

    // The device texture a texture object stands for (the texture classes are not built yet).
    InstanceID g_TextureObject = kInstanceIDNone;
    TextureID g_DeviceTexture = 0;
    bool ResolveTestTexture(InstanceID id, TextureBindingInfo& out)
    {
        if (id != g_TextureObject)
            return false;
        out = {};
        out.textureID = g_DeviceTexture;
        out.dimension = 2;
        return true;
    }

    class MaterialGLESTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (GetShaderKeywordCount() == 0)
                InitializeShaderRuntime();
            if (GetGlobalShaderRenderStatePtr() == nullptr)
                InitializeGlobalShaderRenderState();
            device = MakeDevice(kGLLevelES3, kSize, kSize);
            ASSERT_NE(device, nullptr);
            SetGfxDevice(device.get());
            SetRealGfxDevice(device.get());
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            indexBuffer = device->CreateBuffer(GfxBufferDesc{sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
            device->InitializeBuffer(indexBuffer, indices, 0);
            const float quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
            vertices = device->CreateBuffer(GfxBufferDesc{sizeof(quad), kGfxBufferTargetVertex, 0, 0, 12, 0});
            device->InitializeBuffer(vertices, quad, 0);
            VertexChannelsInfo layout{};
            layout.channels[0] = {0, 0, 0, 3};
            declaration = device->GetVertexDeclaration(layout);
            ASSERT_NE(declaration, nullptr);
        }
        void TearDown() override
        {
            for (Material* material : materials)
                DestroySingleObject(material);
            for (Shader* shader : shaders)
            {
                shader->MainThreadCleanup();
                DestroySingleObject(shader);
            }
            if (device)
            {
                device->DeleteBuffer(vertices);
                device->DeleteBuffer(indexBuffer);
            }
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            device.reset();
        }

        Material* MakeMaterial(const char* source)
        {
            std::string error;
            Shader* shader = CreateShaderFromSource(source, &error);
            EXPECT_NE(nullptr, shader) << error;
            if (shader == nullptr)
                return nullptr;
            shaders.push_back(shader);
            EXPECT_TRUE(shader->IsSupported());
            Material* material = Material::CreateMaterial(shader, 0);
            materials.push_back(material);
            return material;
        }

        void DrawQuad()
        {
            const VertexStreamSource stream{vertices, 0, 12};
            DrawBuffersRange range{};
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.instanceCount = 1;
            device->DrawBuffers(indexBuffer, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
        }

        static const int kSize = 32;
        std::unique_ptr<GfxDeviceGLES> device;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        VertexDeclaration* declaration = nullptr;
        std::vector<Shader*> shaders;
        std::vector<Material*> materials;
    };
}

TEST_F(MaterialGLESTest, AColorMaterialDrawsItsColourAndAMaterialKeywordPicksTheOtherVariant)
{
    Material* material = MakeMaterial(kColorSource);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();

    struct Case
    {
        float r, g, b, a;
    };
    for (const Case& c : {Case{0.25f, 0.5f, 0.75f, 1.0f}, Case{1.0f, 0.125f, 0.0f, 0.5f}})
    {
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(c.r, c.g, c.b, c.a));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        EXPECT_NE(-1, material->SetPass(0, state, 0));
        DrawQuad();
        const std::array<uint8_t, 4> expected = {Unorm8(c.r), Unorm8(c.g), Unorm8(c.b), Unorm8(c.a)};
        ExpectPixelNear(expected, Pixel(*device, kSize / 2, kSize / 2), "centre");
        ExpectPixelNear(expected, Pixel(*device, 0, kSize - 1), "corner");
    }

    // The keyword lives on the material; the render state's own set is restored after the pass.
    const ShaderKeywordSet before = state.keywords;
    material->EnableKeyword("RED");
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    material->SetPass(0, state, 0);
    DrawQuad();
    ExpectPixelNear({255, 0, 0, 255}, Pixel(*device, kSize / 2, kSize / 2), "RED through the material");
    EXPECT_TRUE(state.keywords == before);

    material->DisableKeyword("RED");
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    material->SetPass(0, state, 0);
    DrawQuad();
    ExpectPixelNear({255, 32, 0, 128}, Pixel(*device, kSize / 2, kSize / 2), "back to _Color");
    EXPECT_TRUE(device->CheckErrors("material colour"));
}

TEST_F(MaterialGLESTest, MainTexIsSampledThroughTheMaterialsScaleAndOffset)
{
    // A 2x2 texture uploaded through the device, nearest filtering, repeating.
    const uint8_t texels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}};
    g_DeviceTexture = CreateTextureID();
    device->UploadTexture2D(g_DeviceTexture, texels, sizeof(texels), 2, 2, 0, 1);
    GfxTextureSamplingParams params{};
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 0;
    device->SetTextureParams(g_DeviceTexture, params);
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    g_TextureObject = texture->GetInstanceID();
    SetSavedTextureResolver(&ResolveTestTexture);

    Material* material = MakeMaterial(kTextureSource);
    material->SetTexture(PropertyNameToID("_MainTex"), texture);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();

    struct Case
    {
        float sx, sy, ox, oy;
    };
    for (const Case& c : {Case{1, 1, 0, 0}, Case{2, 2, 0.25f, 0}, Case{0.5f, 3, 0.5f, 0.25f}})
    {
        material->SetTextureScaleAndOffset(PropertyNameToID("_MainTex"), Vector2f(c.sx, c.sy), Vector2f(c.ox, c.oy));
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        EXPECT_NE(-1, material->SetPass(0, state, 0));
        DrawQuad();
        const std::vector<uint8_t> image = ReadAll(*device, kSize, kSize);
        for (int y = 1; y < kSize; y += 5)
            for (int x = 2; x < kSize; x += 5)
            {
                // The coordinate at the pixel centre, wrapped, then the nearest texel.
                const float u = ((x + 0.5f) / kSize) * c.sx + c.ox;
                const float v = ((y + 0.5f) / kSize) * c.sy + c.oy;
                const int i = (int)std::floor((u - std::floor(u)) * 2.0f);
                const int j = (int)std::floor((v - std::floor(v)) * 2.0f);
                const uint8_t* expected = texels[j][i];
                const uint8_t* got = &image[(size_t)(y * kSize + x) * 4];
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(expected[k], got[k]) << "scale " << c.sx << "," << c.sy << " offset " << c.ox << "," << c.oy << " pixel " << x << "," << y;
            }
    }
    EXPECT_TRUE(device->CheckErrors("material texture"));

    SetSavedTextureResolver(nullptr);
    DestroySingleObject(texture);
    device->DeleteTexture(g_DeviceTexture);
    FreeTextureID(g_DeviceTexture);
}
