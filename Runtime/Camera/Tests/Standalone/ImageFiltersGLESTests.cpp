// Blits and image-filter chains on the OpenGL ES device (llvmpipe, 64x64): copies with scale
// and offset, every pass or one, a chain of native filters through pooled temporaries, checked
// against pixels the test computes; the filter order, the built-in blit materials and their
// missing-shader fallback. Own process: the main device, the pool and the shader registry.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// Hands on the sampled colour unchanged. The fixture registers it under the engine's blit name, so
// the copies in these tests run through a shader whose result is known exactly.
const std::string kCopySource = SampleShaderSource("Test/ImageFilterCopy", "c");
// Halves what it reads: the filters' own material.
const std::string kHalfSource = SampleShaderSource("Test/Half", "c * 0.5");

// Three passes, each adding one channel (blend one, one): all passes give white over black.
std::string ThreePassSource()
{
    std::string text = "Shader \"Test/ThreePasses\"\nSubShader\n";
    // Only the third colour has alpha, so passes 0 and 1 alone leave alpha at 0, and pass 2 alone
    // gives blue with alpha 255.
    const char* colors[3] = {"vec4(1.0, 0.0, 0.0, 0.0)", "vec4(0.0, 1.0, 0.0, 0.0)", "vec4(0.0, 0.0, 1.0, 1.0)"};
    for (const char* color : colors)
    {
        // The vertex part maps positions from 0..1 to clip space -1..1, so a unit quad fills the
        // target. No texture is read, which lets the passes be drawn with a null source.
        text += "Pass\nState ZTest 8\nState ZWrite 0\nState Cull 0\nState Blend 1 1\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\n"
                "in highp vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
                "#ifdef FRAGMENT\nout mediump vec4 fragColor;\nvoid main() { fragColor = ";
        text += color;
        text += "; }\n#endif\nENDGLSL\nEndPass\n";
    }
    text += "EndSubShader\n";
    return text;
}

// A multiple of 4, so each texel of the 4x4 source covers an exact block of 16x16 target pixels.
const int kSize = 64;

// Texel (x, y) of the 4x4 source.
ColorRGBA32 SourceTexel(int x, int y) { return ColorRGBA32(uint8_t(40 + x * 60), uint8_t(200 - y * 50), uint8_t((x + y) * 30), 255); }

// What a filter saw, in call order.
struct FilterCall
{
    int filter;
    // Compared by address to follow how the textures are handed along the chain. A temporary is
    // already back in the pool when a test looks at it here.
    RenderTexture* source;
    RenderTexture* destination;
};
// Filter callbacks get no user data, so they record into a global; SetUp empties it for each test.
std::vector<FilterCall> g_FilterCalls;
// Set by each test that runs filters. The material itself is owned by the fixture's object list.
Material* g_HalfMaterial = nullptr;

// The index makes each instantiation a separate function with its own address. That lets filters
// be told apart by callback while they all do the same work.
template<int kIndex>
void HalvingFilter(Behaviour*, RenderTexture* source, RenderTexture* destination)
{
    // Recorded before the blit, so the call order is kept as the chain makes it.
    g_FilterCalls.push_back({kIndex, source, destination});
    ImageFilters::BlitWithMaterial(*GetGlobalShaderRenderStatePtr(), source, destination, 0, g_HalfMaterial, -1, kBlitBindDestination, -1,
                                   Vector2f(1, 1), Vector2f(0, 0));
}

// Each test gets its own device, buffer pool and shader registry, so cached materials and pooled
// textures can't pass from one test to the next. Objects created by the helpers are collected in
// one list and destroyed in TearDown.
class ImageFiltersGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Shader runtime and global render state last for the whole process, so they are set up
        // only when the first test finds them missing.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        device = MakeDevice(kGLLevelES3, kSize, kSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        InitRenderBufferManager();
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        copyShader = MakeShader(kCopySource.c_str());
        // Registration writes into the mapper, so it can only happen after the mapper has been
        // created.
        Register(copyShader, "Hidden/BlitCopy");
        g_FilterCalls.clear();
        // Makes the next blit look up its shader by name in this test's registry instead of
        // reusing a material from before.
        ClearBlitMaterialCache();
    }

    void TearDown() override
    {
        // The active target may be a texture that is about to be destroyed, so it is released
        // first.
        RenderTexture::SetActive(nullptr);
        CleanupRenderBufferManager();
        // The blit and cube materials the engine made and cached, then the test's own objects.
        ClearBlitMaterialCache();
        CleanupCubemapFilteringMaterials();
        // IDs are collected first and resolved one at a time, so destroying a material can't
        // disturb the enumeration, and one that is already gone comes back as null.
        dynamic_array<InstanceID> materialIDs(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Material>(), materialIDs);
        // Hide flags 61 are what the engine's cached blit materials carry. Materials with other
        // flags are left to the object list below, so nothing in that list is destroyed twice.
        for (InstanceID id : materialIDs)
            if (Object* m = Object::IDToPointer(id); m != nullptr && m->GetHideFlags() == 61)
                DestroySingleObject(m);
        for (Object* o : objects)
            DestroySingleObject(o);
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        // Goes last: the objects are destroyed while the device still exists, and both global
        // pointers have been cleared before it is freed.
        device.reset();
    }

    // A compile failure is reported with its message but doesn't end the test; the caller then
    // gets null. A shader that was made belongs to the object list.
    Shader* MakeShader(const char* source)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(source, &error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader != nullptr)
            objects.push_back(shader);
        return shader;
    }

    // The name given here is the one lookups use, whatever name the source declares. Without
    // rebuilding the index, the new entry would not be found by name.
    void Register(Shader* shader, const char* name)
    {
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = name;
        mapper->GetShaders().RebuildNameIndex();
    }

    Texture2D* MakeSource()
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        // Listed before it is initialised, so it is cleaned up even if a later step fails.
        objects.push_back(t);
        EXPECT_TRUE(t->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> px(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px[y * 4 + x] = SourceTexel(x, y);
        t->SetPixels32(0, px.data(), 16);
        // Point filtering keeps block edges sharp, so each target pixel equals exactly one source
        // texel and can be computed without blending.
        t->SetFilterMode(0);
        t->Apply(false, false);
        return t;
    }

    RenderTexture* MakeTarget()
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        objects.push_back(rt);
        rt->SetWidth(kSize);
        rt->SetHeight(kSize);
        // No depth buffer: the blits need colour only, and the chain test also expects its
        // temporaries to have none.
        rt->SetDepthFormat(0);
        rt->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_TRUE(rt->Create());
        return rt;
    }

    // Pixels of a 64x64 target that differ from expected(x, y) by more than one step.
    template<class F>
    int CountWrongPixels(RenderTexture* target, F expected)
    {
        // The target is left as the active one after the call, so a test that depends on the
        // current target has to set it again.
        RenderTexture::SetActive(target);
        const std::vector<uint8_t> px = ReadAll(*device, kSize, kSize);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const std::array<int, 4> e = expected(x, y);
                const uint8_t* p = &px[(y * kSize + x) * 4];
                // Counts channels, not pixels: a pixel that is wrong in all four adds 4. The
                // tolerance of one step allows for rounding in an 8-bit target.
                for (int c = 0; c < 4; ++c)
                    wrong += std::abs(int(p[c]) - e[c]) > 1 ? 1 : 0;
            }
        return wrong;
    }

    ShaderRenderState& Context() { return *GetGlobalShaderRenderStatePtr(); }

    std::unique_ptr<GfxDeviceGLES> device;
    ScriptMapper* mapper = nullptr;
    Shader* copyShader = nullptr;
    // Everything in this list is destroyed by TearDown, so a test must not destroy a listed object
    // itself.
    std::vector<Object*> objects;
};

// Point sampling of texture coordinate u over n texels.
int TexelOf(float u, int n) { return std::clamp(int(std::floor(u * n)), 0, n - 1); }
}

TEST_F(ImageFiltersGLESTest, BlitCopiesTheSourceThroughScaleAndOffset)
{
    Texture2D* source = MakeSource();
    RenderTexture* target = MakeTarget();
    struct Case
    {
        float sx, sy, ox, oy;
    };
    // The second case shows columns 2 and 3 and rows 0 and 1: u runs from about 0.504 at x = 0 to
    // about 0.996 at x = 63. The third stays within column 1, since u runs from 0.25 to 0.5.
    const Case cases[] = {{1, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.25f, 1.0f, 0.25f, 0.0f}};
    for (const Case& c : cases)
    {
        ImageFilters::Blit(Context(), source, target, 0, Vector2f(c.sx, c.sy), Vector2f(c.ox, c.oy), kBlitBindDestination);
        const int wrong = CountWrongPixels(target, [&](int x, int y) {
            // Sampling happens at pixel centres, hence the added half; scale is applied before
            // offset.
            const float u = (x + 0.5f) / kSize * c.sx + c.ox, v = (y + 0.5f) / kSize * c.sy + c.oy;
            const ColorRGBA32 t = SourceTexel(TexelOf(u, 4), TexelOf(v, 4));
            return std::array<int, 4>{t.r, t.g, t.b, t.a};
        });
        EXPECT_EQ(0, wrong) << c.sx << " " << c.sy << " " << c.ox << " " << c.oy;
    }
    EXPECT_EQ(copyShader, GetBlitMaterial(kBlitMaterialCopy)->GetShader());
    EXPECT_EQ(GetBlitMaterial(kBlitMaterialCopy), GetBlitMaterial(kBlitMaterialCopy)) << "made once";
    // TearDown recognises the engine's own materials by this value, so the two places must agree.
    EXPECT_EQ(61, GetBlitMaterial(kBlitMaterialCopy)->GetHideFlags());
}

TEST_F(ImageFiltersGLESTest, EveryPassOrOnePassAndABadPassIsRefused)
{
    Shader* shader = MakeShader(ThreePassSource().c_str());
    Material* material = Material::CreateMaterial(shader, 0);
    objects.push_back(material);
    // The name appears in the error message expected below.
    material->SetName("Three");
    RenderTexture* target = MakeTarget();
    struct Case
    {
        int pass;
        std::array<int, 4> color;
    };
    const Case cases[] = {{-1, {255, 255, 255, 255}}, {0, {255, 0, 0, 0}}, {1, {0, 255, 0, 0}}, {2, {0, 0, 255, 255}}};
    for (const Case& c : cases)
    {
        RenderTexture::SetActive(target);
        // The passes add to what is already there, so without a clear the colour of one case would
        // leak into the next.
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // Pass -1 draws all three passes: red, green and blue with alpha add up to 255 in every
        // channel.
        ImageFilters::BlitWithMaterial(Context(), nullptr, target, 0, material, c.pass, kBlitBindDestination, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(0, CountWrongPixels(target, [&](int, int) { return c.color; })) << "pass " << c.pass;
    }
    RenderTexture::SetActive(target);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    {
        LogCapture log;
        // The passes are numbered 0 to 2, so 3 is the first invalid number.
        log.Expect(kLogTypeError, "Invalid pass number (3) for Graphics.Blit (Material \"Three\" with 3 passes)");
        ImageFilters::BlitWithMaterial(Context(), nullptr, target, 0, material, 3, kBlitBindDestination, -1, Vector2f(1, 1), Vector2f(0, 0));
    }
    EXPECT_EQ(0, CountWrongPixels(target, [](int, int) { return std::array<int, 4>{0, 0, 0, 0}; })) << "nothing drawn";
}

TEST_F(ImageFiltersGLESTest, AChainRunsEachFilterOnTheLastOnesOutputAndEndsInTheDestination)
{
    g_HalfMaterial = Material::CreateMaterial(MakeShader(kHalfSource.c_str()), 0);
    objects.push_back(g_HalfMaterial);
    Texture2D* picture = MakeSource();
    RenderTexture* source = MakeTarget();
    RenderTexture* destination = MakeTarget();
    // Gives the chain a render texture with known content, since the filters take render textures
    // and not a Texture2D.
    ImageFilters::Blit(Context(), picture, source, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);

    ImageFilters filters;
    ImageFilter a, b;
    a.m_Callback = &HalvingFilter<0>;
    b.m_Callback = &HalvingFilter<1>;
    filters.AddImageFilter(a);
    filters.AddImageFilter(b);
    ImageFilterCamera camera;
    camera.pixelRect = {0, 0, kSize, kSize};
    camera.ldrFormat = 0;
    // With two filters, one temporary is needed: source to temporary, then temporary to
    // destination.
    EXPECT_EQ(destination, filters.RenderFinal(Context(), camera, source, destination));
    ASSERT_EQ(2u, g_FilterCalls.size());
    EXPECT_EQ(source, g_FilterCalls[0].source);
    ASSERT_NE(nullptr, g_FilterCalls[0].destination);
    EXPECT_STREQ("ImageEffects Temp", g_FilterCalls[0].destination->GetName());
    EXPECT_EQ(0, g_FilterCalls[0].destination->GetDescriptor().depthBufferFormat);
    // The second filter must read the very texture the first one wrote.
    EXPECT_EQ(g_FilterCalls[0].destination, g_FilterCalls[1].source);
    EXPECT_EQ(destination, g_FilterCalls[1].destination);
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "every temporary went back";
    // Two halvings, each rounded by the 8-bit target.
    const int wrong = CountWrongPixels(destination, [](int x, int y) {
        // Integer division maps 16 pixels to one texel: x = 15 gives 0 and x = 16 gives 1.
        const ColorRGBA32 t = SourceTexel(x * 4 / kSize, y * 4 / kSize);
        // Rounding after each step follows the stored values: 255 becomes 127.5, stored as 128,
        // and then 64.
        auto quarter = [](int v) { return int(std::lround(std::lround(v * 0.5) * 0.5)); };
        return std::array<int, 4>{quarter(t.r), quarter(t.g), quarter(t.b), quarter(t.a)};
    });
    EXPECT_EQ(0, wrong);

    // Source and destination the same texture: the last filter writes a temporary that is then
    // copied into it.
    g_FilterCalls.clear();
    filters.RemoveImageFilter(b);
    ImageFilters::Blit(Context(), picture, source, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);
    // A filter can't read and write the same texture in one draw, so the chain has to put a
    // temporary in between.
    filters.RenderFinal(Context(), camera, source, source);
    ASSERT_EQ(1u, g_FilterCalls.size());
    EXPECT_EQ(source, g_FilterCalls[0].source);
    EXPECT_NE(source, g_FilterCalls[0].destination);
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures());
    // The source now holds the picture halved once, which shows that the temporary was copied back
    // into it.
    EXPECT_EQ(0, CountWrongPixels(source, [](int x, int y) {
        const ColorRGBA32 t = SourceTexel(x * 4 / kSize, y * 4 / kSize);
        auto half = [](int v) { return int(std::lround(v * 0.5)); };
        return std::array<int, 4>{half(t.r), half(t.g), half(t.b), half(t.a)};
    }));

    // No filters: a plain copy of source into destination.
    ImageFilters none;
    RenderTexture::SetActive(destination);
    // Cleared first, so the result of the earlier chain can't pass for a copy that never happened.
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // The previous run left the source halved, so the full picture is drawn into it again.
    ImageFilters::Blit(Context(), picture, source, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);
    none.RenderFinal(Context(), camera, source, destination);
    EXPECT_EQ(0, CountWrongPixels(destination, [](int x, int y) {
        const ColorRGBA32 t = SourceTexel(x * 4 / kSize, y * 4 / kSize);
        return std::array<int, 4>{t.r, t.g, t.b, t.a};
    }));
}

TEST_F(ImageFiltersGLESTest, ALinearToLDRFilterTurnsTheLaterTemporariesToTheLDRFormat)
{
    g_HalfMaterial = Material::CreateMaterial(MakeShader(kHalfSource.c_str()), 0);
    objects.push_back(g_HalfMaterial);
    // Built by hand because MakeTarget leaves the colour format at its default. Its content is
    // never filled: this test checks only the formats and the hand-over.
    RenderTexture* source = CreateObjectFromCode<RenderTexture>();
    objects.push_back(source);
    source->SetWidth(kSize);
    source->SetHeight(kSize);
    source->SetColorFormat(2); // half-float: an HDR chain
    source->AwakeFromLoad(kAwakeFromLoadDefault);
    RenderTexture* destination = MakeTarget();

    ImageFilter filters[3];
    filters[0].m_Callback = &HalvingFilter<0>;
    filters[1].m_Callback = &HalvingFilter<1>;
    // Set on the middle filter, so there is one temporary before the change and one after it.
    filters[1].m_TransformsToLDR = true;
    filters[2].m_Callback = &HalvingFilter<2>;
    ImageFilters chain;
    for (const ImageFilter& f : filters)
        chain.AddImageFilter(f);
    ImageFilterCamera camera;
    camera.hdrFormat = 2;
    camera.ldrFormat = 0;
    chain.RenderFinal(Context(), camera, source, destination);
    ASSERT_EQ(3u, g_FilterCalls.size());
    EXPECT_EQ(2, g_FilterCalls[0].destination->GetDescriptor().colorFormat) << "HDR until the tone-mapping filter";
    // The flagged filter itself already writes to an LDR texture; the switch doesn't wait for the
    // filter after it.
    EXPECT_EQ(0, g_FilterCalls[1].destination->GetDescriptor().colorFormat) << "LDR after it";
    EXPECT_EQ(destination, g_FilterCalls[2].destination);
}

TEST_F(ImageFiltersGLESTest, AnAfterScaleFirstFilterReadsAScreenSizedCopyOfTheSource)
{
    g_HalfMaterial = Material::CreateMaterial(MakeShader(kHalfSource.c_str()), 0);
    objects.push_back(g_HalfMaterial);
    Texture2D* picture = MakeSource();
    RenderTexture* source = MakeTarget();
    RenderTexture* destination = MakeTarget();
    ImageFilters::Blit(Context(), picture, source, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);
    ImageFilters chain;
    ImageFilter scaled;
    scaled.m_Callback = &HalvingFilter<0>;
    // This kind makes the chain scale the source to the screen size before the first filter runs.
    scaled.m_Kind = kImageFilterAfterScale;
    chain.AddImageFilter(scaled);
    ImageFilterCamera camera;
    // The source has the same size as the screen, yet the copy is still expected: the filter's
    // kind asks for it, not a difference in size.
    camera.screenWidth = camera.screenHeight = kSize;
    camera.ldrFormat = 0;
    chain.RenderFinal(Context(), camera, source, destination);
    ASSERT_EQ(1u, g_FilterCalls.size());
    ASSERT_NE(nullptr, g_FilterCalls[0].source);
    EXPECT_NE(source, g_FilterCalls[0].source);
    EXPECT_STREQ("ImageEffects Temp", g_FilterCalls[0].source->GetName());
    EXPECT_EQ(kSize, g_FilterCalls[0].source->GetDescriptor().width);
    EXPECT_EQ(destination, g_FilterCalls[0].destination);
    // The scaled copy is a pooled temporary as well and has to be returned after the filter has
    // read it.
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures());
    // Halved only once, so the extra copy changes no colours.
    EXPECT_EQ(0, CountWrongPixels(destination, [](int x, int y) {
        const ColorRGBA32 t = SourceTexel(x * 4 / kSize, y * 4 / kSize);
        auto half = [](int v) { return int(std::lround(v * 0.5)); };
        return std::array<int, 4>{half(t.r), half(t.g), half(t.b), half(t.a)};
    }));
}

TEST_F(ImageFiltersGLESTest, ANullSourceGrabsTheCurrentTargetIntoTheDestination)
{
    Texture2D* picture = MakeSource();
    // Never bound before the grab: the grabbed pixels must survive its first binding.
    RenderTexture* grabbed = MakeTarget();
    // The picture drawn on the screen, then grabbed from it.
    ImageFilters::Blit(Context(), picture, nullptr, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);
    // A null active target means the screen, which is what the null source in the next call grabs
    // from.
    RenderTexture::SetActive(nullptr);
    ImageFilters::Blit(Context(), nullptr, grabbed, 0, Vector2f(1, 1), Vector2f(0, 0), 0);
    // Reading the pixels back is what binds the target here, so content lost at that binding would
    // be counted as wrong.
    EXPECT_EQ(0, CountWrongPixels(grabbed, [](int x, int y) {
        const ColorRGBA32 t = SourceTexel(x * 4 / kSize, y * 4 / kSize);
        return std::array<int, 4>{t.r, t.g, t.b, t.a};
    }));
}

TEST_F(ImageFiltersGLESTest, ADepthSourceIsCopiedWithTheDepthCopyShader)
{
    // The stand-in depth copy paints a colour no colour copy would give.
    Register(MakeShader(SampleShaderSource("Test/DepthCopy", "vec4(0.2, 0.4, 0.6, 0.8)").c_str()), "Hidden/BlitCopyDepth");
    RenderTexture* depth = CreateObjectFromCode<RenderTexture>();
    objects.push_back(depth);
    depth->SetWidth(kSize);
    depth->SetHeight(kSize);
    // This colour format makes it a depth texture, as the assertion below confirms before the blit
    // relies on it.
    depth->SetColorFormat(1);
    depth->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_TRUE(depth->IsDepthRenderTexture());
    RenderTexture* target = MakeTarget();
    ImageFilters::Blit(Context(), depth, target, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitBindDestination);
    EXPECT_EQ(0, CountWrongPixels(target, [](int, int) { return std::array<int, 4>{51, 102, 153, 204}; }));
    EXPECT_NE(GetBlitMaterial(kBlitMaterialCopy), GetBlitMaterial(kBlitMaterialCopyDepth));
}

TEST_F(ImageFiltersGLESTest, BuiltinTypeOneIsTheActiveTargetAndIsNeverStored)
{
    RenderTexture* target = MakeTarget();
    RenderTexture::SetActive(target);
    CameraStackRenderingState stack;
    EXPECT_EQ(target, stack.GetBuiltinTexture(1, 8, 8, 0, 0, 0, 0, 1, 0));
    // The active target can change at any time, so it is looked up on each request and slot 1
    // stays empty.
    EXPECT_EQ(nullptr, stack.m_BuiltinTextures[1]);
    EXPECT_EQ(target, CameraStackRenderingState::ResolveCameraBuiltinTexture(1, nullptr, nullptr, nullptr, &stack));
    // A target is still active here, yet without a stack the result is null.
    EXPECT_EQ(nullptr, CameraStackRenderingState::ResolveCameraBuiltinTexture(1, nullptr, nullptr, nullptr, nullptr)) << "outside a stack";
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "nothing borrowed";
}

TEST_F(ImageFiltersGLESTest, FiltersRunByKindThenComponentOrderWhateverTheEnableOrder)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    // Added to the object in a loop, so their array order is also their component order, which the
    // sorting below depends on.
    Behaviour* components[3];
    for (Behaviour*& c : components)
    {
        c = CreateObjectFromCode<FlareLayer>();
        go->AddComponentInternal(c);
    }
    auto make = [](Behaviour* c, ImageFilterCallback cb, int kind) {
        ImageFilter f;
        f.m_Component = c;
        f.m_Callback = cb;
        f.m_Kind = kind;
        return f;
    };
    ImageFilters filters;
    // Registered out of order on purpose. The components come as 2, 0, 1, 0, 2, 1 with mixed
    // kinds, so the expected order can't result from simply appending.
    filters.AddImageFilter(make(components[2], &HalvingFilter<0>, kImageFilterDefault));
    filters.AddImageFilter(make(components[0], &HalvingFilter<0>, kImageFilterAfterScale));
    filters.AddImageFilter(make(components[1], &HalvingFilter<0>, kImageFilterDefault));
    filters.AddImageFilter(make(components[0], &HalvingFilter<1>, kImageFilterDefault));
    // This kind is kept in a list of its own, which is why six registrations leave five entries in
    // the main list.
    filters.AddImageFilter(make(components[2], &HalvingFilter<1>, kImageFilterAfterOpaque));
    filters.AddImageFilter(make(components[1], &HalvingFilter<1>, kImageFilterDefault));
    struct Expected
    {
        Behaviour* component;
        ImageFilterCallback callback;
        int kind;
    };
    // Kind comes first: the after-scale filter is last although its component is the first one.
    // Within a kind, component order decides.
    const Expected expected[] = {
        {components[0], &HalvingFilter<1>, kImageFilterDefault},
        {components[1], &HalvingFilter<0>, kImageFilterDefault},
        {components[1], &HalvingFilter<1>, kImageFilterDefault}, // equal keys keep their registration order
        {components[2], &HalvingFilter<0>, kImageFilterDefault},
        {components[0], &HalvingFilter<0>, kImageFilterAfterScale},
    };
    ASSERT_EQ(5u, filters.m_Filters.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].component, filters.m_Filters[i].m_Component) << i;
        EXPECT_EQ(expected[i].callback, filters.m_Filters[i].m_Callback) << i;
        EXPECT_EQ(expected[i].kind, filters.m_Filters[i].m_Kind) << i;
    }
    ASSERT_EQ(1u, filters.m_AfterOpaqueFilters.size());

    // Re-adding an equal filter with another kind moves it between the lists.
    filters.AddImageFilter(make(components[2], &HalvingFilter<1>, kImageFilterDefault));
    // The match is made on component and callback alone, so the old entry is removed rather than
    // left as a duplicate.
    EXPECT_EQ(0u, filters.m_AfterOpaqueFilters.size());
    ASSERT_EQ(6u, filters.m_Filters.size());
    // Index 4 lies after the other filter of the same component and before the after-scale filter,
    // which moves to index 5.
    EXPECT_EQ(components[2], filters.m_Filters[4].m_Component);
    // The filter is stored with the default kind but passed with another one, and still has to be
    // found.
    filters.RemoveImageFilter(make(components[2], &HalvingFilter<1>, kImageFilterAfterOpaque));
    EXPECT_EQ(5u, filters.m_Filters.size()) << "removal ignores the kind";

    // A filter whose component has no game object orders as index -1: first of its kind.
    FlareLayer* loose = CreateObjectFromCode<FlareLayer>();
    // It belongs to no game object, so destroying go doesn't reach it and the fixture's list has
    // to own it.
    objects.push_back(loose);
    filters.AddImageFilter(make(loose, &HalvingFilter<2>, kImageFilterDefault));
    EXPECT_EQ(loose, filters.m_Filters[0].m_Component);
    DestroyObjectHighLevel(go);
}

TEST_F(ImageFiltersGLESTest, AMissingBlitShaderIsReportedAndFallsBackToTheErrorShader)
{
    {
        // The inner scope ends the capture before the real shader is registered, so the expected
        // error covers only the first lookup.
        LogCapture log;
        log.Expect(kLogTypeError, "Unable to blit. Shader is not yet initialized!");
        Material* m = GetConvertTextureMaterial();
        // Also holds when no default shader is loaded: then the material or its shader has to be
        // null as well.
        EXPECT_EQ(Shader::GetDefaultIfLoaded(), m != nullptr ? m->GetShader() : nullptr);
    }
    // Registered later, the real shader is found: the fallback was not cached in the table.
    Shader* convert = MakeShader(kCopySource.c_str());
    Register(convert, "Hidden/ConvertTexture");
    // Asking again finds the new shader without the material cache being cleared in between.
    ASSERT_NE(nullptr, GetConvertTextureMaterial());
    EXPECT_EQ(convert, GetConvertTextureMaterial()->GetShader());
    EXPECT_STREQ("Hidden/BlitCopyDepth", kBlitMaterialShaderNames[kBlitMaterialCopyDepth]);
}

namespace
{
// The blend: both cubes sampled along the face direction, mixed by "_value"; "_Level" picks the mip.
const std::string kCubeBlendSource = CubeBlendShaderSource("Test/CubeBlend");

// A cube whose face f is cleared to colours[f].
RenderTexture* MakeCube(std::vector<Object*>& objects, GfxDeviceGLES& device, const std::array<std::array<int, 4>, 6>* colours)
{
    RenderTexture* cube = CreateObjectFromCode<RenderTexture>();
    objects.push_back(cube);
    cube->SetDimension(4);
    cube->SetWidth(16);
    cube->SetHeight(16);
    cube->SetDepthFormat(0);
    cube->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(cube->Create());
    for (int face = 0; face < 6; ++face)
    {
        // Makes one face the target at a time. After the loop the last face is still active, so
        // callers must not count on the earlier target.
        RenderTexture::SetActive(cube, 0, face, 0);
        // Without colours, each face is cleared to transparent black, which suits a cube that is
        // about to be written.
        const std::array<int, 4> c = colours != nullptr ? (*colours)[face] : std::array<int, 4>{0, 0, 0, 0};
        device.Clear(kGfxClearAll, ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f), 1.0f, 0);
    }
    // Point filtering, so samples near the edge of a face aren't mixed with other texels.
    cube->SetFilterMode(0);
    return cube;
}
}

TEST_F(ImageFiltersGLESTest, BlendCubemapMixesEveryFaceOfTheTwoCubes)
{
    EXPECT_FALSE(BlendCubemap(nullptr, nullptr, nullptr, 0.5f)) << "no blend shader yet";
    Register(MakeShader(kCubeBlendSource.c_str()), "Hidden/CubeBlend");
    std::array<std::array<int, 4>, 6> coloursA, coloursB;
    for (int f = 0; f < 6; ++f)
    {
        // The faces differ within each cube, so mixing up two faces gives wrong values. Face 1 is
        // {40, 215, 20, 255} in A and {200, 30, 220, 55} in B.
        coloursA[f] = {f * 40, 255 - f * 40, 20, 255};
        coloursB[f] = {200, f * 30, 240 - f * 20, 55};
    }
    RenderTexture* a = MakeCube(objects, *device, &coloursA);
    RenderTexture* b = MakeCube(objects, *device, &coloursB);
    RenderTexture* target = MakeCube(objects, *device, nullptr);
    struct Case
    {
        float factor, applied;
    };
    // The last two cases show that the factor is limited to 0..1: -3 gives cube A unchanged and 7
    // gives cube B.
    const Case cases[] = {{0.25f, 0.25f}, {-3.0f, 0.0f}, {7.0f, 1.0f}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BlendCubemap(a, b, target, c.factor));
        EXPECT_EQ(nullptr, RenderTexture::GetActive()) << "the back buffer is active afterwards";
        int wrong = 0;
        for (int face = 0; face < 6; ++face)
        {
            // The blend left the back buffer active, so each face has to be selected again before
            // it is read.
            RenderTexture::SetActive(target, 0, face, 0);
            const std::vector<uint8_t> px = ReadAll(*device, 16, 16);
            for (int i = 0; i < 16 * 16; ++i)
                for (int ch = 0; ch < 4; ++ch)
                {
                    // For example, green on face 1 at 0.25: 215 + (30 - 215) * 0.25 = 168.75.
                    const float want = coloursA[face][ch] + (coloursB[face][ch] - coloursA[face][ch]) * c.applied;
                    // The wanted value is not rounded, so the limit is 1.5: half a step for
                    // rounding and one step of tolerance.
                    wrong += std::fabs(px[i * 4 + ch] - want) > 1.5f ? 1 : 0;
                }
        }
        EXPECT_EQ(0, wrong) << "factor " << c.factor;
    }
}

namespace
{
// Copy and blur stand-ins: both read "_MainTex" along the face direction at "_Level" (a blur of
// a uniform cube is that cube).
std::string CubeReaderSource(const char* name)
{
    return CubeFaceShaderSource(name, "Property _MainTex Texture 4 grey\nProperty _Level Float 0\n", "uniform lowp samplerCube _MainTex;",
                                "textureLod(_MainTex, dir, _Level)");
}

// A mipmapped cube of the given width: mip 0 of every face cleared to colour, the others black.
RenderTexture* MakeMippedCube(std::vector<Object*>& objects, GfxDeviceGLES& device, int width, const ColorRGBAf& colour)
{
    RenderTexture* cube = CreateObjectFromCode<RenderTexture>();
    objects.push_back(cube);
    cube->SetDimension(4);
    cube->SetWidth(width);
    cube->SetHeight(width);
    cube->SetDepthFormat(0);
    cube->SetMipMap(true);
    // Mips must not be generated from mip 0, or the smaller ones would get the right colour
    // without any convolution.
    cube->SetAutoGenerateMips(false);
    cube->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(cube->Create());
    // Runs down to the 1x1 mip: a width of 16 gives mips 0 to 4, with sizes 16, 8, 4, 2 and 1.
    for (int mip = 0; (width >> mip) >= 1; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(cube, mip, face, 0);
            device.Clear(kGfxClearAll, mip == 0 ? colour : ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        }
    return cube;
}
}

TEST_F(ImageFiltersGLESTest, ConvolveCubemapReportsCompletionAndFillsEveryMip)
{
    // The first cube holds the colour in mip 0, and the second starts black in every mip.
    RenderTexture* a = MakeMippedCube(objects, *device, 16, ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f));
    RenderTexture* b = MakeMippedCube(objects, *device, 16, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(-1, ConvolveCubemap(a, b, 0, 63, 0, 4, true)) << "no copy and blur shaders yet";
    Register(MakeShader(CubeReaderSource("Test/CubeCopy").c_str()), "Hidden/CubeCopy");
    EXPECT_EQ(-1, ConvolveCubemap(a, b, 0, 63, 0, 4, true)) << "the blur is missing";
    Register(MakeShader(CubeReaderSource("Test/CubeBlur").c_str()), "Hidden/CubeBlur");
    // With both shaders present, a null source is now the only reason left for the -1.
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, b, 0, 63, 0, 4, true));

    struct Case
    {
        int width;
        uint32_t faceMask;
        int firstMip, lastMip;
        bool finish;
        int result;
    };
    // The face mask has one bit per face, so 63 selects all six and 31 leaves out face 5. A result
    // of 1 needs that last face and has to reach the 1x1 mip; otherwise a valid call gives 0.
    const Case cases[] = {
        {16, 63, 0, 4, true, 1},  // the whole chain, finished
        {16, 31, 0, 4, true, 0},  // no face 5: never complete
        {16, 63, 0, 2, true, 0},  // the 1x1 mip not reached
        {8, 63, 1, 3, false, 1},  // unfinished, the last odd mip copied back is 1x1
        {16, 63, 1, 4, false, 0}, // unfinished, the last odd mip copied back is 2x2
    };
    for (const Case& c : cases)
    {
        // New cubes for each case, because a call changes both the mips and the filter mode of the
        // cube it works on.
        RenderTexture* ca = MakeMippedCube(objects, *device, c.width, ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f));
        RenderTexture* cb = MakeMippedCube(objects, *device, c.width, ColorRGBAf(0, 0, 0, 0));
        EXPECT_EQ(c.result, ConvolveCubemap(ca, cb, 0, c.faceMask, c.firstMip, c.lastMip, c.finish))
            << c.width << " " << c.faceMask << " " << c.firstMip << "-" << c.lastMip;
        EXPECT_EQ(c.result != 0 ? 2 : 0, ca->GetFilterMode()) << "trilinear once complete, point while running";
    }

    // The finished chain fills every mip of every face of the probe cube from its mip 0 (the
    // smaller mips started black).
    ASSERT_EQ(1, ConvolveCubemap(a, b, 0, 63, 0, 4, true));
    int wrong = 0;
    for (int mip = 0; mip <= 4; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(a, mip, face, 0);
            // One pixel per face is enough, since a uniform cube stays uniform through copy and
            // blur. Pixel (0, 0) also exists in the 1x1 mip.
            const auto p = Pixel(*device, 0, 0);
            // The clear colour in 8 bits: 0.2 * 255 = 51 and 0.6 * 255 = 153. A mip that was never
            // written would still be 0.
            const int want[4] = {51, 153, 255, 255};
            for (int ch = 0; ch < 4; ++ch)
                wrong += std::abs(int(p[ch]) - want[ch]) > 1 ? 1 : 0;
        }
    EXPECT_EQ(0, wrong);
}
