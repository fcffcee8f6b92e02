// Materials drawing on the OpenGL ES device on llvmpipe through Material::SetPass: the colour of a
// "_Color" material, a keyword enabled on the material, and a texture uploaded through the
// device sampled with the material's "_MainTex_ST". Read-back pixels are compared with values
// the test computes from the property values and the texture it uploaded. Runs in its own process:
// it installs the main device and the process-wide registries.

#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace glestest;

namespace
{
    // The pass has a variant without keywords and one for RED. The RED variant ignores _Color and
    // writes a constant, so a read-back pixel tells which of the two was drawn.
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

    // The device texture a texture object stands for (the texture classes are not built yet).
    InstanceID g_TextureObject = kInstanceIDNone;
    // ResolveTestTexture is handed only an object id, so the test passes it the object and device
    // texture pair through these two globals. Both must be set before the resolver is installed.
    TextureID g_DeviceTexture = 0;
    // Answers for the one registered object. Another id gives false and leaves the output
    // untouched.
    bool ResolveTestTexture(InstanceID id, TextureBindingInfo& out)
    {
        if (id != g_TextureObject)
            return false;
        // Reset first, so that a field not assigned below doesn't keep what the caller had in it.
        out = {};
        out.textureID = g_DeviceTexture;
        out.dimension = 2;
        return true;
    }

    using MaterialGLESTest = PixelTestGLES;
}

// Sets the colour, clears, sets the pass, draws and reads back, then repeats the draw with RED on
// and off. Nothing sets _Color again after the loop, so the last check depends on the loop's
// second case.
TEST_F(MaterialGLESTest, AColorMaterialDrawsItsColourAndAMaterialKeywordPicksTheOtherVariant)
{
    Material* material = MakeMaterial(kColorSource);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();

    struct Case
    {
        float r, g, b, a;
    };
    // The colours differ in all four channels, so a value left from the first case would fail the
    // second.
    for (const Case& c : {Case{0.25f, 0.5f, 0.75f, 1.0f}, Case{1.0f, 0.125f, 0.0f, 0.5f}})
    {
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(c.r, c.g, c.b, c.a));
        // Clearing to black keeps an earlier draw's pixels from passing for this one's if the quad
        // draws nothing.
        Clear(0, 0, 0);
        EXPECT_NE(-1, material->SetPass(0, state, 0));
        DrawQuad();
        const std::array<uint8_t, 4> expected = {Unorm8(c.r), Unorm8(c.g), Unorm8(c.b), Unorm8(c.a)};
        // Compared with a tolerance, because a mediump uniform and the conversion to 8 bits may
        // round differently from Unorm8.
        ExpectPixelNear(expected, PixelAt(kSize / 2, kSize / 2), "centre");
        // Pixel (0, kSize - 1) lies at the very edge, which shows that the quad covers the target
        // and not just its middle.
        ExpectPixelNear(expected, PixelAt(0, kSize - 1), "corner");
    }

    // The keyword lives on the material; the render state's own set is restored after the pass.
    const ShaderKeywordSet before = state.keywords;
    // Enabled on the material alone. The state passed to SetPass is never given RED by the test,
    // so a red pixel proves that the material's keywords take part in choosing the variant.
    material->EnableKeyword("RED");
    Clear(0, 0, 0);
    material->SetPass(0, state, 0);
    DrawQuad();
    ExpectPixelNear({255, 0, 0, 255}, PixelAt(kSize / 2, kSize / 2), "RED through the material");
    EXPECT_TRUE(state.keywords == before);

    // With RED gone the colour of the last loop case must show again: 0.125 * 255 = 31.875 gives
    // 32, and 0.5 * 255 = 127.5 gives 128.
    material->DisableKeyword("RED");
    Clear(0, 0, 0);
    material->SetPass(0, state, 0);
    DrawQuad();
    ExpectPixelNear({255, 32, 0, 128}, PixelAt(kSize / 2, kSize / 2), "back to _Color");
    EXPECT_TRUE(device->CheckErrors("material colour"));
}

// The four texels have different colours, so a sampled pixel shows which one was hit. The test
// repeats the shader's coordinate arithmetic on the CPU and compares exact bytes over a grid of
// pixels.
TEST_F(MaterialGLESTest, MainTexIsSampledThroughTheMaterialsScaleAndOffset)
{
    // A 2x2 texture uploaded through the device, nearest filtering, repeating.
    const uint8_t texels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}};
    g_DeviceTexture = CreateTextureID();
    device->UploadTexture2D(g_DeviceTexture, texels, sizeof(texels), 2, 2, 0, 1);
    GfxTextureSamplingParams params{};
    // Nearest filtering returns uploaded bytes unblended, which the exact comparison below relies
    // on. Repeating is needed because the scales of 2 and 3 take coordinates past 1.
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 0;
    device->SetTextureParams(g_DeviceTexture, params);
    // This object only lends its instance id. The pixels live in the device texture, and the
    // resolver joins the two.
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
    // The second case runs u from 0.25 to 2.25. The third runs u from 0.5 to 1, so it sees only
    // the right-hand column of texels, while v goes from 0.25 to 3.25.
    for (const Case& c : {Case{1, 1, 0, 0}, Case{2, 2, 0.25f, 0}, Case{0.5f, 3, 0.5f, 0.25f}})
    {
        material->SetTextureScaleAndOffset(PropertyNameToID("_MainTex"), Vector2f(c.sx, c.sy), Vector2f(c.ox, c.oy));
        Clear(0, 0, 0);
        EXPECT_NE(-1, material->SetPass(0, state, 0));
        DrawQuad();
        const std::vector<uint8_t> image = ReadTarget();
        for (int y = 1; y < kSize; y += 5)
            for (int x = 2; x < kSize; x += 5)
            {
                // The coordinate at the pixel centre, wrapped, then the nearest texel.
                const float u = ((x + 0.5f) / kSize) * c.sx + c.ox;
                const float v = ((y + 0.5f) / kSize) * c.sy + c.oy;
                // Subtracting the floor leaves the fraction, from 0 up to but not including 1, and
                // doubling it picks texel 0 or 1. For u = 1.75 the fraction is 0.75, doubled 1.5,
                // so i = 1.
                const int i = (int)std::floor((u - std::floor(u)) * 2.0f);
                const int j = (int)std::floor((v - std::floor(v)) * 2.0f);
                const uint8_t* expected = texels[j][i];
                // The image is tightly packed, 4 bytes a pixel, and its row y grows in the same
                // direction as v. Row j of the uploaded array therefore needs no flip.
                const uint8_t* got = &image[(size_t)(y * kSize + x) * 4];
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(expected[k], got[k]) << "scale " << c.sx << "," << c.sy << " offset " << c.ox << "," << c.oy << " pixel " << x << "," << y;
            }
    }
    EXPECT_TRUE(device->CheckErrors("material texture"));

    // The resolver goes first, so that no later lookup can hand out a texture that is being
    // destroyed. The id is freed only after the device has deleted the texture it names.
    SetSavedTextureResolver(nullptr);
    DestroySingleObject(texture);
    device->DeleteTexture(g_DeviceTexture);
    FreeTextureID(g_DeviceTexture);
}

// Builds the sample bundles from their sources into a temporary folder, loads the material from
// the shared bundle and checks its name, shader and values, ending with a SetPass on the real
// device.
TEST_F(MaterialGLESTest, TheSampleSkinMaterialLoadsWithItsShaderFoundByName)
{
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "ZOLVA_SOURCE_DIR names the source tree (ctest sets it)";
    // The manager is process-wide, so it is made only if nothing has made it yet.
    if (GetPersistentManagerPtr() == nullptr)
        InitPathNamePersistentManager();
    TemporaryFolder folder;
    // The sandbox paths are global. The old ones are kept to be put back at the end, and only the
    // library folder is redirected into the temporary one.
    const SandboxPaths saved = GetSandboxPaths();
    SandboxPaths paths = saved;
    paths.library = folder.MakeFolder("Library");
    SetSandboxPaths(paths);
    const std::string out = folder.MakeFolder("Bundles");
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildBundlesFromSources(std::string(sourceDir) + "/SampleData/Bundles", out, "Bundles", &error)) << error;

    // Capturing starts after the build, so the error counts at the end cover loading and using the
    // material but not building the bundles.
    LogCapture log;
    AssetBundle* shared = LoadAssetBundleFromFile((out + "/lessons_shared.bundle").c_str(), 0);
    ASSERT_NE(nullptr, shared);
    AssetBundleLoadAssetOperation* request = LoadAssetAsync(shared, "", TypeOf<Material>(), nullptr);
    ASSERT_NE(nullptr, request);
    // The asset is taken out before the request is released, since the request must not be touched
    // afterwards. The material is used further, until the bundle is unloaded.
    Material* skin = dynamic_zolva_cast<Material>(request->GetAsset());
    request->Release();
    ASSERT_NE(nullptr, skin);
    EXPECT_STREQ("Skin", skin->GetName());
    // The material's shader reference resolves to the shader of that name, built for this device.
    Shader* shader = skin->GetShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_STREQ("Zolva/Skin", shader->GetName());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader()) << "its own runtime form, not the error shader's";
    // The values the bundle source gives, over the shader's defaults.
    EXPECT_EQ(0.3f, skin->GetFloat(PropertyNameToID("_Glossiness")));
    // Exact float comparison works here because the values are only stored and read back, with no
    // arithmetic on the way.
    const ColorRGBAf color = skin->GetColor(PropertyNameToID("_Color"));
    EXPECT_EQ(0.93f, color.r);
    EXPECT_EQ(0.75f, color.g);
    EXPECT_EQ(0.66f, color.b);
    EXPECT_EQ(1.0f, color.a);
    EXPECT_NE(-1, skin->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    EXPECT_EQ(0u, log.Count(kLogTypeException));

    // Comes after the last use of skin and shader. The sandbox paths are restored last, so the
    // unloading and the cache cleanup still run with the temporary library folder.
    UnloadAssetBundle(shared, true);
    CleanupCachingManager();
    SetSandboxPaths(saved);
}
