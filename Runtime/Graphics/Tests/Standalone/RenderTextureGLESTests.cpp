// Render textures on the OpenGL ES device (llvmpipe): descriptor rules and validation, active
// targets, clears inside a viewport, tap picking (coloured quads drawn into a render texture and
// read back one pixel at a time, directly and through an asynchronous readback, and saved as a PNG
// file that decodes to the drawn quads), copies between
// textures against CPU references. Runs in its own process: it installs the main device and the
// process-wide registries.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureArrays.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Graphics/Tests/Standalone/ReadbackCallbackScript.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace glestest;

namespace
{
// Drives render textures through an OpenGL ES 3 device and compares what comes back with values
// worked out on the CPU. SetUp installs the device globally and uploads four quads; a test then
// makes textures through the fixture helpers, activates, clears or draws, and reads pixels back.
// kQuadrantColors, DrawQuadrants and QuadrantOf share one quadrant numbering, so an expected
// colour follows from a pixel position alone. Refusals are checked by registering the message with
// LogCapture before the offending call. The device, graphics caps, script mapper and readback
// manager are process-wide, so what a test changes there must be put back or torn down before the
// next test.
const char* kSolidSource = R"(Shader "Test/RenderTextureSolid"
Property _Color Color 1 1 1 1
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
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// A copy shader standing in for the built-in one: the blit quad's corners (0..1) cover clip space
// and its coordinates pick the texel.
const char* kBlitCopySource = R"(Shader "Test/BlitCopy"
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
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);
    uv = in_TEXCOORD0;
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

// The colour of each quadrant (bottom-left, bottom-right, top-left, top-right) as bytes.
const std::array<std::array<uint8_t, 4>, 4> kQuadrantColors = {{{255, 0, 0, 255}, {0, 255, 0, 255}, {51, 102, 204, 255}, {255, 255, 0, 153}}};

// Owns the device, the shared quad geometry and the objects a test makes. googletest constructs a
// new fixture for each test, so device limits and buffers do not carry over, whereas the global
// caps and managers do.
class RenderTextureGLESTest : public testing::Test
{
protected:
    // Installs the device before creating any buffer or object that needs it. A failed ASSERT
    // stops setup here and googletest skips the test body, but TearDown still runs, which is why
    // TearDown checks the device pointer.
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        device = MakeDevice(kGLLevelES3, kScreen, kScreen);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        // Two triangles sharing the corner pair 0 and 2. The quads reuse these six indices; the
        // draw call's base vertex selects which four vertices they address.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        indexBuffer = device->CreateBuffer(GfxBufferDesc{sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
        device->InitializeBuffer(indexBuffer, indices, 0);
        // Four quads, one per quadrant of clip space, four vertices each.
        float quads[16][3];
        for (int q = 0; q < 4; ++q)
        {
            // Bit 0 of q picks the right half and bit 1 the top half, the same numbering as
            // kQuadrantColors and QuadrantOf. For q = 2 the corner is (-1, 0), so the quad spans x
            // -1..0 and y 0..1: top-left.
            const float x0 = (q & 1) ? 0.0f : -1.0f, y0 = (q & 2) ? 0.0f : -1.0f;
            const float corners[4][2] = {{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}};
            for (int c = 0; c < 4; ++c)
            {
                quads[q * 4 + c][0] = corners[c][0];
                quads[q * 4 + c][1] = corners[c][1];
                quads[q * 4 + c][2] = 0.0f;
            }
        }
        // The stride of 12 bytes is three floats per vertex. It has to agree with the layout below
        // and with the stream stride passed in DrawQuadrants.
        vertices = device->CreateBuffer(GfxBufferDesc{sizeof(quads), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device->InitializeBuffer(vertices, quads, 0);
        // Only channel 0, the position with three components, is described. The vertex shader
        // declares a vec4, and OpenGL ES fills the absent w with 1, so the positions reach clip
        // space unchanged.
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(layout);
        ASSERT_NE(declaration, nullptr);
    }

    // Order matters: the active target is dropped first so no kept texture is destroyed while
    // bound, then the readback manager goes while the textures it may refer to still exist, then
    // the objects, and last the buffers and the device that must delete them.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        // The manager exists only in tests that created it. Destroying it here also covers a test
        // that stopped early at a failed ASSERT.
        if (AsyncGPUReadbackManager* manager = GetAsyncGPUReadbackManager())
        {
            (void)manager;
            AsyncGPUReadbackManager::Destroy();
        }
        made.DestroyAll();
        if (device)
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indexBuffer);
        }
        // The globals are cleared before the device is freed, so neither is left pointing at a
        // destroyed object.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    // Returns a texture that is configured but has no surfaces yet; Create or SetActive makes
    // them. Callers can therefore still change settings afterwards, which the setters refuse once
    // the texture is created. The fixture keeps ownership.
    RenderTexture* MakeRenderTexture(int w, int h, int depthFormat = 2)
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        made.Keep(rt);
        rt->SetWidth(w);
        rt->SetHeight(h);
        rt->SetDepthFormat(depthFormat);
        rt->AwakeFromLoad(kAwakeFromLoadDefault);
        return rt;
    }

    // Allocates an RGBA32 texture and keeps it for TearDown. Nothing is uploaded here: a test that
    // samples or copies on the GPU side calls Apply first, and one test relies on the storage
    // being absent. A failed InitTexture is reported, but the pointer is still returned.
    Texture2D* MakeTexture2D(int w, int h, bool mips = false)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        made.Keep(t);
        EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, mips ? kTexFlagMipChain : 0, 1, -1));
        return t;
    }

    // Draws the four coloured quads into the active target.
    void DrawQuadrants()
    {
        // A failed ASSERT in this helper returns from the helper only; the calling test carries on
        // and then fails on its pixel comparisons.
        Material* material = made.MakeMaterial(kSolidSource);
        ASSERT_NE(nullptr, material);
        for (int q = 0; q < 4; ++q)
        {
            const auto& c = kQuadrantColors[q];
            // The bytes are divided by 255 so that an 8-bit target rounds them back to the same
            // byte: 51 becomes 0.2 and is stored as 51 again. This is what lets several tests
            // compare bytes exactly.
            material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f));
            // The pass is set again for each quad, after the colour change, so that the draw below
            // picks up the new _Color value. A result of -1 means the pass could not be set.
            ASSERT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
            const VertexStreamSource stream{vertices, 0, 12};
            DrawBuffersRange range{};
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            // Shifts the shared indices to this quad's vertices: for q = 2 the indices 0, 1, 2, 0,
            // 2, 3 fetch vertices 8, 9, 10, 8, 10, 11.
            range.baseVertex = uint32_t(q * 4);
            range.instanceCount = 1;
            device->DrawBuffers(indexBuffer, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1),
                                declaration);
        }
    }

    // Side of the back buffer in pixels. The render textures choose their own sizes independently
    // of it.
    static const int kScreen = 32;
    std::unique_ptr<GfxDeviceGLES> device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Keeps the objects a test makes until TearDown destroys them together. Objects not handed to
    // it, such as the script mapper, must be destroyed by the test itself.
    MadeObjectsGLES made;
};

// The quadrant a pixel of a w x h target lies in (bottom row first).
int QuadrantOf(int x, int y, int w, int h) { return (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0); }
}

// Pins the values a texture has straight after construction, before AwakeFromLoad or any setter.
// Tests that do not set a property, such as the serialization one, build on these defaults.
TEST_F(RenderTextureGLESTest, NewTextureHasTheDescriptorDefaultsAndIsNotCreated)
{
    RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
    made.Keep(rt);
    const RenderTextureDescriptor& d = rt->GetDescriptor();
    EXPECT_EQ(256, d.width);
    EXPECT_EQ(256, d.height);
    EXPECT_EQ(0, d.colorFormat);
    EXPECT_EQ(2, d.depthBufferFormat);
    EXPECT_EQ(2, d.dimension);
    EXPECT_EQ(2, d.shadowSamplingMode);
    EXPECT_EQ(0x82u, d.flags);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(1, rt->GetSettings().m_WrapU);
    EXPECT_EQ(1, rt->GetSettings().m_WrapV);
    EXPECT_FALSE(rt->IsCreated());
    // Both ids exist and differ even though nothing has been created on the device yet.
    EXPECT_NE(rt->GetTextureID(), rt->GetSecondaryTextureID());
}

// Calls the static sanitizer on bare descriptors, so neither a texture object nor the device
// limits play a part in the results.
TEST_F(RenderTextureGLESTest, SanitizeDescriptorClampsSamplesSizesAndSquaresCubes)
{
    struct Case
    {
        int width, height, aa, dimension, depth;
        int wantWidth, wantHeight, wantAA, wantDepth;
    };
    // The first row lowers 64 samples to 32. In the second, 0 samples become 1 and the cube
    // (dimension 4) takes its height from the width, so 256 x 128 becomes 256 x 256. The third
    // raises the sizes 0 and -3 and the volume depth 0 to 1 while leaving 4 samples alone.
    const Case cases[] = {
        {256, 128, 64, 2, 1, 256, 128, 32, 1},
        {256, 128, 0, 4, 1, 256, 256, 1, 1},
        {0, -3, 4, 2, 0, 1, 1, 4, 1},
    };
    for (const Case& c : cases)
    {
        RenderTextureDescriptor d;
        d.width = c.width;
        d.height = c.height;
        d.antiAliasing = c.aa;
        d.dimension = c.dimension;
        d.volumeDepth = c.depth;
        RenderTexture::SanitizeDescriptor(d);
        EXPECT_EQ(c.wantWidth, d.width);
        EXPECT_EQ(c.wantHeight, d.height);
        EXPECT_EQ(c.wantAA, d.antiAliasing);
        EXPECT_EQ(c.wantDepth, d.volumeDepth);
    }
    RenderTextureDescriptor depth;
    // Colour format 1 is a depth format here, so the mip flag set on the next line has to be
    // stripped by the sanitizer.
    depth.colorFormat = 1;
    depth.flags |= RenderTextureCreationFlags::MipMap;
    RenderTexture::SanitizeDescriptor(depth);
    EXPECT_EQ(0u, depth.flags & RenderTextureCreationFlags::MipMap) << "depth formats have no mips";
}

// Create has to fail without leaving a half-made texture behind, and a later use must retry and
// report again instead of staying quiet.
TEST_F(RenderTextureGLESTest, CreationFailuresLogTheirMessageAndLeaveTheTextureNotCreated)
{
    // Lowers the limit so that small textures already exceed it. The device belongs to this test
    // alone, so the limit needs no restoring.
    device->SetMaxRenderTextureSize(64);
    struct Case
    {
        int width, height, dimension;
        const char* message;
    };
    // One row per reason: 100 is not a power of two, 128 x 64 is a power of two on both sides but
    // not square, width 0 is empty, and 100 x 100 is over the limit of 64 without being a power of
    // two, which rules out the halving shown further down.
    const Case cases[] = {
        {100, 100, 4, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {128, 64, 4, "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {0, 64, 2, "RenderTexture.Create failed: width & height must be larger than 0"},
        {100, 100, 2, "RenderTexture.Create failed: requested size is too large."},
    };
    for (const Case& c : cases)
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        made.Keep(rt);
        rt->SetWidth(c.width);
        rt->SetHeight(c.height);
        rt->SetDimension(c.dimension);
        LogCapture log;
        // Once from Create, once more from the next use, which tries again.
        log.Expect(kLogTypeError, c.message).InstanceID(rt->GetInstanceID()).Times(2);
        EXPECT_FALSE(rt->Create());
        EXPECT_FALSE(rt->IsCreated());
        // CreateIfNeeded runs the creation again, which accounts for the second logged message,
        // and answers null rather than handing back an unusable texture.
        EXPECT_EQ(nullptr, RenderTexture::CreateIfNeeded(rt));
    }
    // A power-of-two size the device cannot hold is halved until it fits, silently.
    RenderTexture* big = MakeRenderTexture(128, 128);
    LogCapture log;
    log.Forbid(kLogTypeError);
    log.Forbid(kLogTypeWarning);
    ASSERT_TRUE(big->Create());
    // The halving is written back into the descriptor, not just applied to the surface: 128
    // exceeds 64, one halving gives 64, and later readers of the descriptor see the real size.
    EXPECT_EQ(64, big->GetDescriptor().width);
    EXPECT_EQ(64, big->GetColorSurface()->width);
}

// Separates two kinds of refusal: values that are invalid at any time, and valid values that come
// too late because the surfaces already exist.
TEST_F(RenderTextureGLESTest, SettersRefuseChangesOnceCreated)
{
    RenderTexture* rt = MakeRenderTexture(16, 16);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Invalid RenderTextureFormat!");
        log.Expect(kLogTypeError, "Invalid DepthBufferFormat!");
        // Neither 28 nor 3 is accepted, and the setters leave the stored formats at 0 and 2
        // instead of clamping to a neighbouring value.
        rt->SetColorFormat(28);
        rt->SetDepthFormat(3);
        EXPECT_EQ(0, rt->GetColorFormat());
        EXPECT_EQ(2, rt->GetDepthFormat());
    }
    // From here on the surfaces exist, so changing the descriptor would make it disagree with
    // them.
    ASSERT_TRUE(rt->Create());
    LogCapture log;
    log.Expect(kLogTypeError, "Setting width of already created render texture is not supported!").InstanceID(rt->GetInstanceID());
    log.Expect(kLogTypeError, "Setting color format of already created render texture is not supported!");
    log.Expect(kLogTypeError, "Setting anti-aliasing of already created render texture is not supported!");
    log.Expect(kLogTypeError, "Setting render texture desc of already created render texture is not supported!");
    // The setters are not uniform: width complains even when nothing would change, while volume
    // depth compares first and stays quiet.
    rt->SetWidth(16); // same value: still refused
    rt->SetVolumeDepth(1); // same value: silent
    rt->SetColorFormat(2);
    rt->SetAntiAliasing(4);
    // Replacing the whole descriptor must not be a way around the single setters, so it is refused
    // as well and the width stays 16.
    RenderTextureDescriptor other = rt->GetDescriptor();
    other.width = 8;
    rt->SetRenderTextureDescriptor(other);
    EXPECT_EQ(16, rt->GetDescriptor().width);
    EXPECT_EQ(0, rt->GetColorFormat());
    EXPECT_EQ(1, rt->GetDescriptor().antiAliasing);
    // The count also shows that SetVolumeDepth logged nothing: width, colour format, anti-aliasing
    // and descriptor make four.
    EXPECT_EQ(4u, log.Count(kLogTypeError)) << "exactly the four refusals";
}

// Checks the size formula on its own first, then that creating and releasing a texture moves the
// global total by exactly that size.
TEST_F(RenderTextureGLESTest, MemoryIsAccountedWhileCreated)
{
    // 256 x 256 pixels at 4 colour bytes and 4 depth bytes are 524288. With mips, the colour part
    // of 262144 gains a third, 87381 after integer division, while the depth part stays a single
    // level.
    EXPECT_EQ(524288, ComputeRenderTextureMemorySize(256, 256, 1, 0, 2, 2, false));
    // 819200 is 128 x 128 pixels at 50 bytes, which fits a cube of six faces with 8 colour bytes
    // each (48) plus one shared depth layer of 2 bytes.
    EXPECT_EQ(819200, ComputeRenderTextureMemorySize(128, 128, 1, 2, 1, 4, false));
    // A mip chain adds a third of the colour bytes.
    EXPECT_EQ(256 * 256 * 4 + 256 * 256 * 4 / 3 + 256 * 256 * 4, ComputeRenderTextureMemorySize(256, 256, 1, 0, 2, 2, true));
    // The total covers the whole process, so the test compares differences against this starting
    // value rather than against zero.
    const int64_t before = RenderTexture::GetTotalRenderTextureMemory();
    RenderTexture* rt = MakeRenderTexture(32, 16);
    ASSERT_TRUE(rt->Create());
    // 32 x 16 pixels at 8 bytes, 4096 in all, stored with the texture so that Release can subtract
    // the same amount it added.
    EXPECT_EQ(32 * 16 * 8, rt->GetStoredRuntimeMemorySize());
    EXPECT_EQ(before + 32 * 16 * 8, RenderTexture::GetTotalRenderTextureMemory());
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(before, RenderTexture::GetTotalRenderTextureMemory());
    EXPECT_TRUE(rt->Create()) << "a released texture can be created again";
}

// Covers the binding in both directions, from texture to device state and from a surface back to
// its texture, then the projection flip, the mip level clamp and releasing the bound texture.
TEST_F(RenderTextureGLESTest, SetActiveBindsTheTextureWithItsViewportAndFindsItBack)
{
    RenderTexture* rt = MakeRenderTexture(24, 12);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "the back buffer belongs to no texture";
    RenderTexture::SetActive(rt);
    EXPECT_TRUE(rt->IsCreated()) << "activation creates the texture";
    EXPECT_EQ(rt, RenderTexture::GetActive(0));
    // The lookup works from the depth surface too, so a target can be traced to its texture
    // through either attachment.
    EXPECT_EQ(rt, RenderTexture::FindBySurface(rt->GetDepthSurface()));
    EXPECT_EQ((RectInt{0, 0, 24, 12}), device->GetViewport());
    // OpenGL ES textures start at the bottom row like the screen: no flip there, one elsewhere.
    EXPECT_TRUE(GetGraphicsCaps().textureOriginMatchesScreen);
    EXPECT_FALSE(rt->ShouldInvertProjection());
    // The caps are global, so this switch is undone a few lines below. The checks in between are
    // EXPECTs, which do not leave the function, so the value is put back even when one of them
    // fails.
    GetGraphicsCaps().textureOriginMatchesScreen = false;
    EXPECT_TRUE(rt->ShouldInvertProjection());
    // Without this flag the projection is not inverted even while the caps ask for a flip: both
    // conditions have to hold.
    rt->SetCreationFlag(RenderTextureCreationFlags::AllowVerticalFlip, false);
    EXPECT_FALSE(rt->ShouldInvertProjection());
    GetGraphicsCaps().textureOriginMatchesScreen = true;

    // A mip level past the chain renders into the last level.
    RenderTexture* mipped = CreateObjectFromCode<RenderTexture>();
    made.Keep(mipped);
    mipped->SetWidth(16);
    mipped->SetHeight(8);
    // Mip settings go in before activation, because activation creates the surfaces.
    mipped->SetMipMap(true);
    mipped->SetAutoGenerateMips(false);
    mipped->AwakeFromLoad(kAwakeFromLoadDefault);
    RenderTexture::SetActive(mipped, 20);
    EXPECT_EQ(mipped, RenderTexture::GetActive(0));
    // A 16 x 8 texture has the levels 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, five in all. The
    // requested level 20 is therefore clamped to 4, and the viewport shrinks to that level's
    // single pixel.
    EXPECT_EQ(CalculateMipMapCount3D(16, 8, 1) - 1, device->GetActiveMipLevel());
    EXPECT_EQ((RectInt{0, 0, 1, 1}), device->GetViewport());

    // Releasing the active texture warns and leaves the back buffer active.
    LogCapture log;
    log.Expect(kLogTypeWarning, "Releasing render texture that is set to be RenderTexture.active!").InstanceID(mipped->GetInstanceID());
    // The texture is still bound at this point on purpose. Release has to unbind it, or the device
    // would keep rendering to surfaces that are gone.
    mipped->Release();
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_EQ(nullptr, mipped->GetColorSurface());
}

// Scaling needs three things together: the flag on the texture, scales in the manager and support
// in the caps. The first half takes the support away and expects full size; the second half grants
// it.
TEST_F(RenderTextureGLESTest, ADynamicallyScalableTextureRendersAtTheScaledSizeWhereTheDeviceAllowsIt)
{
    RenderTexture* rt = MakeRenderTexture(101, 50);
    rt->SetDynamicScaling(true);
    // The scales are set before the caps are switched, so the unscaled sizes below are due to the
    // missing support and not to scales of 1.
    GetDynamicResolutionManager().SetScales(0.5f, 0.75f);
    GetGraphicsCaps().hasDynamicResolution = false;
    EXPECT_FALSE(rt->IsDynamicallyScaled()) << "the device cannot scale targets";
    EXPECT_EQ(101, rt->GetScaledWidth());
    EXPECT_EQ(50, rt->GetScaledHeight());

    GetGraphicsCaps().hasDynamicResolution = true;
    EXPECT_TRUE(rt->IsDynamicallyScaled());
    // Both sides round up: 101 x 0.5 is 50.5 and becomes 51, and 50 x 0.75 is 37.5 and becomes 38.
    // Rounding down would lose the last partly covered column or row.
    EXPECT_EQ(51, rt->GetScaledWidth()) << "ceil(101 x 0.5)";
    EXPECT_EQ(38, rt->GetScaledHeight()) << "ceil(50 x 0.75)";
    RenderTexture::SetActive(rt);
    EXPECT_EQ((RectInt{0, 0, 51, 38}), device->GetViewport()) << "the viewport covers the scaled size";
    // Unbinding before Release avoids the warning for releasing the active texture. The scales and
    // the cap are global and are reset afterwards so that later tests render at full size.
    RenderTexture::SetActive(nullptr);
    rt->Release();
    GetDynamicResolutionManager().SetScales(1.0f, 1.0f);
    GetGraphicsCaps().hasDynamicResolution = false;
}

// An OpenGL clear ignores the viewport and is limited by the scissor alone, so a clear confined to
// the viewport has to switch the scissor on for its duration and off again.
TEST_F(RenderTextureGLESTest, ClearInsideAViewportTouchesOnlyTheViewportAndRestoresTheScissor)
{
    RenderTexture* rt = MakeRenderTexture(16, 16);
    RenderTexture::SetActive(rt);
    // Fills the whole target with black through the device itself, giving the later white clear a
    // known background.
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_TRUE(GraphicsHelper::ClearCoversWholeTarget(*device));
    // Covers x 4..11 and y 2..7, which is 48 of the 256 pixels. The offsets and sides all differ,
    // so swapped axes would show up as wrong pixels.
    device->SetViewport(RectInt{4, 2, 8, 6});
    EXPECT_FALSE(GraphicsHelper::ClearCoversWholeTarget(*device));
    // The clear should restore the scissor state it found, so the check afterwards means something
    // only if the scissor was off beforehand.
    ASSERT_FALSE(device->IsScissorEnabled());
    GraphicsHelper::Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, *GetGlobalShaderRenderStatePtr());
    EXPECT_FALSE(device->IsScissorEnabled()) << "the scissor is off again";
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            const auto px = ReadTexel(*device, rt->GetTextureID(), 0, 0, x, y);
            // Red alone is enough, because the two clears differ between 0 and 255 in that
            // channel.
            if (px[0] != (inside ? 255 : 0))
                ++wrong;
        }
    EXPECT_EQ(0, wrong);
}

// Reads one pixel at a time into the same 1 x 1 texture, so a tap that failed to write would show
// the previous tap's colour.
TEST_F(RenderTextureGLESTest, TapPickingReadsEachQuadColourIntoAOnePixelTexture)
{
    const int size = 32;
    RenderTexture* rt = MakeRenderTexture(size, size);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawQuadrants();
    Texture2D* picked = MakeTexture2D(1, 1);
    // The first three taps lie well inside quadrants 0, 1 and 2. The last three sit around the
    // centre, where the quadrant changes between 15 and 16: (17, 16) is quadrant 3, (15, 15) is 0
    // and (16, 15) is 1. A read that is off by one or flipped vertically picks a different colour.
    const int taps[][2] = {{3, 4}, {28, 2}, {5, 30}, {17, 16}, {15, 15}, {16, 15}};
    for (const auto& tap : taps)
    {
        // The source position is counted from the bottom-left. GetPixel reads the texture's CPU
        // pixels, so no Apply is needed between the two calls.
        picked->ReadPixels(0, tap[0], tap[1], 1, 1, 0, 0, 0);
        const ColorRGBAf got = picked->GetPixel(0, 0, 0);
        const auto& want = kQuadrantColors[QuadrantOf(tap[0], tap[1], size, size)];
        // Half a byte step of tolerance absorbs float rounding while still telling neighbouring
        // byte values apart.
        EXPECT_NEAR(want[0] / 255.0f, got.r, 0.5f / 255) << tap[0] << "," << tap[1];
        EXPECT_NEAR(want[1] / 255.0f, got.g, 0.5f / 255) << tap[0] << "," << tap[1];
        EXPECT_NEAR(want[2] / 255.0f, got.b, 0.5f / 255) << tap[0] << "," << tap[1];
        EXPECT_NEAR(want[3] / 255.0f, got.a, 0.5f / 255) << tap[0] << "," << tap[1];
    }
}

// Runs the chain from drawing to file and decodes the result with libpng, so the encoder is not
// checked against itself.
TEST_F(RenderTextureGLESTest, ARenderTextureSavedAsPNGDecodesToTheDrawnQuads)
{
    const int size = 16;
    RenderTexture* rt = MakeRenderTexture(size, size);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawQuadrants();
    Texture2D* copy = MakeTexture2D(size, size);
    copy->ReadPixels(0, 0, 0, size, size, 0, 0, 0);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    ASSERT_TRUE(ImageConversion::EncodeTextureToPNG(*copy, file));

    // libpng's simplified reader expects a zeroed structure with the version filled in before the
    // first call.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    // The output format is chosen after the header has been read and before the buffer is sized,
    // because PNG_IMAGE_SIZE combines the width and height from the header with this format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(size, (int)image.width);
    ASSERT_EQ(size, (int)image.height);
    int mismatches = 0;
    for (int row = 0; row < size; ++row)
        for (int x = 0; x < size; ++x)
        {
            // File rows run top-down; target rows bottom-up.
            const auto& want = kQuadrantColors[QuadrantOf(x, size - 1 - row, size, size)];
            const uint8_t* got = &pixels[(size_t)(row * size + x) * 4];
            for (int c = 0; c < 4; ++c)
                mismatches += std::abs(int(got[c]) - int(want[c])) > 1 ? 1 : 0;
        }
    EXPECT_EQ(0, mismatches);
}

// Tells apart a rectangle that becomes empty through clipping, which simply does nothing, and one
// requested with a negative size, which logs an error. In both cases the destination pixels must
// survive.
TEST_F(RenderTextureGLESTest, ReadPixelsWithAnEmptyOrNegativeClippedRectangleWritesNothing)
{
    RenderTexture* rt = MakeRenderTexture(8, 8);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    Texture2D* target = MakeTexture2D(4, 4);
    // Differs from the white render texture in every channel, so any stray write is visible.
    const ColorRGBA32 marker(9, 8, 7, 6);
    std::vector<ColorRGBA32> fill(16, marker);
    target->SetPixels32(0, fill.data(), 16);
    struct Case
    {
        int left, bottom, width, height;
    };
    // Clipping a negative origin shortens the side; these end with no pixel to read.
    const Case cases[] = {{-10, 0, 5, 2}, {0, -3, 2, 3}, {0, 0, 0, 2}, {1, 1, 3, 0}};
    for (const Case& c : cases)
        target->ReadPixels(0, c.left, c.bottom, c.width, c.height, 0, 0, 0);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Negative read pixels rectangle width|height").InstanceID(target->GetInstanceID());
        // Here the width is negative in the request itself, which is the case that logs.
        target->ReadPixels(0, 0, 0, -1, 2, 0, 0, 0);
    }
    std::vector<ColorRGBA32> after(16);
    ASSERT_TRUE(target->GetPixels32(0, after.data(), 16));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(marker, after[i]) << i;
    // A rectangle that keeps pixels after clipping does write them.
    target->ReadPixels(0, -2, 0, 3, 1, 0, 0, 0);
    ASSERT_TRUE(target->GetPixels32(0, after.data(), 16));
    // The request covered x -2..0, so clipping leaves one column. That pixel lands at destination
    // x 0 and is not shifted by the two columns cut off, hence white at index 0 and the marker
    // still at index 1.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), after[0]);
    EXPECT_EQ(marker, after[1]);
}

// Follows two requests through their whole life: active after the request, done after some
// updates, and recycled by the update after that.
TEST_F(RenderTextureGLESTest, AsyncReadbackDeliversTheDrawnPixels)
{
    const int size = 32;
    RenderTexture* rt = MakeRenderTexture(size, size);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawQuadrants();
    AsyncGPUReadbackManager::Create();
    AsyncGPUReadbackManager& manager = *GetAsyncGPUReadbackManager();
    // A 2 x 1 strip across the quadrant border and the whole target (heap storage).
    const AsyncReadbackHandle strip = manager.RequestTexture(rt, 0, 15, 2, 20, 1, 0, 1, TextureFormat::RGBA32);
    // After the mip level the arguments are pairs of offset and size for x, y and z. The strip is
    // 2 x 1 pixels, 8 bytes, and fits the inline buffer; the whole target is 32 x 32 x 4 = 4096
    // bytes and does not.
    const AsyncReadbackHandle whole = manager.RequestTexture(rt, 0, 0, size, 0, size, 0, 1, TextureFormat::RGBA32);
    ASSERT_NE(nullptr, strip.request);
    ASSERT_NE(nullptr, whole.request);
    EXPECT_TRUE(strip.request->buffer.UsesInlineStorage());
    EXPECT_FALSE(whole.request->buffer.UsesInlineStorage());
    EXPECT_EQ(2, manager.GetActiveCount());
    // Completion depends on the device, so the loop polls with a pause of at least a millisecond
    // and gives up after 2000 rounds instead of hanging. The ASSERT after it turns a timeout into
    // a failure.
    for (int i = 0; i < 2000 && manager.GetActiveCount() != 0; ++i)
    {
        manager.Update();
        if (manager.GetActiveCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(0, manager.GetActiveCount());
    ASSERT_EQ(GfxAsyncReadbackData::kStatusDone, strip.request->GetStatus());
    // The bytes have to be read before the next Update, which recycles the request behind this
    // pointer.
    const uint8_t* s = strip.request->GetData();
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(kQuadrantColors[QuadrantOf(15 + i, 20, size, size)][c], s[i * 4 + c]) << i << "," << c;
    int wrong = 0;
    const uint8_t* w = whole.request->GetData();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 4; ++c)
                wrong += w[(y * size + x) * 4 + c] != kQuadrantColors[QuadrantOf(x, y, size, size)][c];
    EXPECT_EQ(0, wrong);
    // The next update recycles them: their handles become stale.
    manager.Update();
    // The request object outlives its use and goes back to a free list, so a non-null pointer
    // proves nothing. Holders have to ask whether their handle is stale.
    EXPECT_TRUE(strip.request->IsStale(strip));
    EXPECT_EQ(0, manager.GetFinishedCount());
    EXPECT_EQ(2, manager.GetFreeCount());
}

// Invalid arguments must be turned down before a request object is taken, so the caller gets a
// null request and the manager's counts stay at zero.
TEST_F(RenderTextureGLESTest, AsyncReadbackRefusesBadRequestsWithTheirMessage)
{
    RenderTexture* rt = MakeRenderTexture(16, 16);
    // Created up front, so that the refusals below stem from the arguments and not from a texture
    // without surfaces.
    ASSERT_TRUE(rt->Create());
    AsyncGPUReadbackManager::Create();
    AsyncGPUReadbackManager& manager = *GetAsyncGPUReadbackManager();
    LogCapture log;
    // The messages are listed in the same order as the calls that cause them.
    log.Expect(kLogTypeError, "AsyncGPUReadback - Texture is NULL");
    log.Expect(kLogTypeError, "AsyncGPUReadback - Compressed texture format is not supported");
    log.Expect(kLogTypeError, "AsyncGPUReadback - Invalid mipIndex: 1");
    log.Expect(kLogTypeError, "AsyncGPUReadback - width, height and depth cannot be 0");
    log.Expect(kLogTypeError, "AsyncGPUReadback - Out of bounds arguments - src offset:(10,0,0) dst dim:(7,1,1) src dim:(16,16,1)");
    log.Expect(kLogTypeError, "AsyncGPUReadback - Out of bounds arguments - src offset:(0,0,1) dst dim:(1,1,1) src dim:(16,16,1)");
    log.Expect(kLogTypeError, "AsyncGPUReadback - ComputeBuffer is NULL");
    EXPECT_EQ(nullptr, manager.RequestTexture(nullptr, 0, 0, 1, 0, 1, 0, 1, TextureFormat::RGBA32).request);
    EXPECT_EQ(nullptr, manager.RequestTexture(rt, 0, 0, 4, 0, 4, 0, 1, TextureFormat::DXT1).request);
    // The texture has a single level, so index 1 is already past the end.
    EXPECT_EQ(nullptr, manager.RequestTexture(rt, 1, 0, 1, 0, 1, 0, 1, TextureFormat::RGBA32).request);
    EXPECT_EQ(nullptr, manager.RequestTexture(rt, 0, 0, 0, 0, 1, 0, 1, TextureFormat::RGBA32).request);
    // Offset 10 plus width 7 reaches 17, one past the 16 columns. The call after it does the same
    // in z, where offset 1 plus depth 1 exceeds a depth of 1.
    EXPECT_EQ(nullptr, manager.RequestTexture(rt, 0, 10, 7, 0, 1, 0, 1, TextureFormat::RGBA32).request);
    EXPECT_EQ(nullptr, manager.RequestTexture(rt, 0, 0, 1, 0, 1, 1, 1, TextureFormat::RGBA32).request);
    EXPECT_EQ(nullptr, manager.RequestBuffer(nullptr, 4, 0).request);
    EXPECT_EQ(0, manager.GetActiveCount());
    // An empty free list shows that no request was allocated and returned again along the way.
    EXPECT_EQ(0, manager.GetFreeCount()) << "no request was taken";
}

// A region copy has to change the CPU pixels and the GPU texture alike. Checking one side alone
// would miss a copy that left the two out of step.
TEST_F(RenderTextureGLESTest, RegionCopiesMatchACpuReferenceOnBothSides)
{
    // Red encodes the column and green the row, so a wrongly copied pixel shows where it came
    // from.
    auto srcPixel = [](int x, int y) { return ColorRGBA32(uint8_t(x * 30), uint8_t(y * 30), uint8_t(x + y), 255); };
    const ColorRGBA32 background(1, 2, 3, 4);
    Texture2D* src = MakeTexture2D(8, 8);
    Texture2D* dst = MakeTexture2D(8, 8);
    std::vector<ColorRGBA32> a(64), b(64, background);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            a[y * 8 + x] = srcPixel(x, y);
    src->SetPixels32(0, a.data(), 64);
    dst->SetPixels32(0, b.data(), 64);
    // Uploads both textures without building mips, so the CPU and GPU sides start out equal.
    src->Apply(false, false);
    dst->Apply(false, false);
    // Takes 4 x 2 pixels from (2, 3) in src to (1, 5) in dst. Source and destination offsets
    // differ on both axes, so mixing them up cannot pass.
    ASSERT_TRUE(Graphics::CopyTextureRegion(src, 0, 0, 2, 3, 4, 2, dst, 0, 0, 1, 5));
    // The reference: dst keeps its background outside (1..4, 5..6), which holds src (2..5, 3..4).
    std::vector<ColorRGBA32> cpu(64);
    ASSERT_TRUE(dst->GetPixels32(0, cpu.data(), 64));
    int wrongCpu = 0, wrongGpu = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 1 && x < 5 && y >= 5 && y < 7;
            // Undoes the destination offset and adds the source offset: dst (1, 5) expects src (2,
            // 3), and dst (4, 6) expects src (5, 4).
            const ColorRGBA32 want = inside ? srcPixel(x - 1 + 2, y - 5 + 3) : background;
            wrongCpu += !(cpu[y * 8 + x] == want);
            const auto g = ReadTexel(*device, dst->GetTextureID(), 0, 0, x, y);
            wrongGpu += g[0] != want.r || g[1] != want.g || g[2] != want.b || g[3] != want.a;
        }
    EXPECT_EQ(0, wrongCpu);
    EXPECT_EQ(0, wrongGpu);

    // Regions outside either texture, negative sizes and self copies are refused untouched.
    LogCapture log;
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with region not fitting in source element (srcX 6, srcY 0, srcWidth 4, srcHeight 1, srcMip 0)")
        .InstanceID(src->GetInstanceID());
    log.Expect(kLogTypeError,
               "Graphics.CopyTexture called with region not fitting in destination element (dstX 7, dstY 0, srcWidth 2, srcHeight 1, dstMip 0)");
    log.Expect(kLogTypeError,
               "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth -1, srcHeight 1, dstX 0, dstY 0)");
    log.Expect(kLogTypeError, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with invalid source mip level (got 1, have 1 mips)");
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with null source texture");
    // Column 6 plus width 4 reaches 10 in a texture 8 wide. The next call overruns the destination
    // instead, with 7 + 2 = 9.
    EXPECT_FALSE(Graphics::CopyTextureRegion(src, 0, 0, 6, 0, 4, 1, dst, 0, 0, 0, 0));
    EXPECT_FALSE(Graphics::CopyTextureRegion(src, 0, 0, 0, 0, 2, 1, dst, 0, 0, 7, 0));
    EXPECT_FALSE(Graphics::CopyTextureRegion(src, 0, 0, 0, 0, -1, 1, dst, 0, 0, 0, 0));
    EXPECT_FALSE(Graphics::CopyTexture(src, src));
    EXPECT_FALSE(Graphics::CopyTextureMip(src, 0, 1, dst, 0, 0));
    EXPECT_FALSE(Graphics::CopyTexture(nullptr, dst));
    std::vector<ColorRGBA32> again(64);
    ASSERT_TRUE(dst->GetPixels32(0, again.data(), 64));
    // Compares the CPU pixels with those taken right after the successful copy, so a refused call
    // that had already written something would be noticed.
    EXPECT_TRUE(again == cpu);
}

// Compares a full copy level by level, then a single level moved into a texture that has just one.
TEST_F(RenderTextureGLESTest, MipAndWholeCopiesMatchTheSourceLevels)
{
    Texture2D* src = MakeTexture2D(8, 4, true);
    Texture2D* dst = MakeTexture2D(8, 4, true);
    Texture2D* small = MakeTexture2D(4, 2, false);
    std::vector<ColorRGBA32> a(32);
    for (int i = 0; i < 32; ++i)
        a[i] = ColorRGBA32(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i), 200);
    src->SetPixels32(0, a.data(), 32);
    // The first argument asks for the lower levels to be built from level 0. The zero-filled dst
    // gets its own chain the same way, so every level of it differs from src before the copy.
    src->Apply(true, false);
    std::vector<ColorRGBA32> zero(32, ColorRGBA32(0, 0, 0, 0));
    dst->SetPixels32(0, zero.data(), 32);
    dst->Apply(true, false);
    small->SetPixels32(0, zero.data(), 8);
    small->Apply(false, false);
    ASSERT_EQ(src->GetMipmapCount(), dst->GetMipmapCount());
    ASSERT_TRUE(Graphics::CopyTexture(src, dst));
    for (int mip = 0; mip < src->GetMipmapCount(); ++mip)
    {
        // A side stops at 1 while the other keeps halving: 8 x 4, 4 x 2, 2 x 1, 1 x 1.
        const int w = std::max(1, 8 >> mip), h = std::max(1, 4 >> mip);
        std::vector<ColorRGBA32> want(w * h), got(w * h);
        ASSERT_TRUE(src->GetPixels32(mip, want.data(), w * h));
        ASSERT_TRUE(dst->GetPixels32(mip, got.data(), w * h));
        EXPECT_TRUE(want == got) << "mip " << mip;
    }
    // Mip 1 of src (4 x 2) into the single level of a 4 x 2 texture.
    ASSERT_TRUE(Graphics::CopyTextureMip(src, 0, 1, small, 0, 0));
    std::vector<ColorRGBA32> want(8), got(8);
    ASSERT_TRUE(src->GetPixels32(1, want.data(), 8));
    ASSERT_TRUE(small->GetPixels32(0, got.data(), 8));
    EXPECT_TRUE(want == got);
    int wrongGpu = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const auto g = ReadTexel(*device, small->GetTextureID(), 0, 0, x, y);
            const ColorRGBA32& e = want[y * 4 + x];
            wrongGpu += g[0] != e.r || g[1] != e.g || g[2] != e.b || g[3] != e.a;
        }
    EXPECT_EQ(0, wrongGpu);
    LogCapture log;
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with mismatching sizes (src 8x4 dst 4x2)");
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)");
    // Level 0 of src is 8 x 4 and does not fit the 4 x 2 texture, although level 1 did. The
    // element copy after it covers the whole chain and is turned down for having 4 levels against
    // 1.
    EXPECT_FALSE(Graphics::CopyTextureMip(src, 0, 0, small, 0, 0));
    EXPECT_FALSE(Graphics::CopyTextureElement(src, 0, small, 0));
}

TEST_F(RenderTextureGLESTest, ElementCopiesMoveOneSliceOfAnArrayAndLeaveTheOthers)
{
    // Every texel of every slice differs, so a slice copied from the wrong place shows.
    auto texel = [](int slice, int x, int y) { return std::array<uint8_t, 4>{uint8_t(40 * slice + 10 * x), uint8_t(60 + 16 * y), uint8_t(200 - 30 * slice), 255}; };
    Texture2DArray* src = CreateObjectFromCode<Texture2DArray>();
    made.Keep(src);
    Texture2DArray* dst = CreateObjectFromCode<Texture2DArray>();
    made.Keep(dst);
    // The arrays have different slice counts, 3 and 2. An element copy needs matching slices, not
    // matching arrays.
    ASSERT_TRUE(src->Initialize(4, 4, 3, TextureFormat::RGBA32, false));
    ASSERT_TRUE(dst->Initialize(4, 4, 2, TextureFormat::RGBA32, false));
    for (int slice = 0; slice < 3; ++slice)
    {
        // One slice is 4 x 4 texels of 4 bytes, 64 bytes, laid out row by row with x running
        // fastest.
        std::vector<uint8_t> bytes;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (uint8_t b : texel(slice, x, y))
                    bytes.push_back(b);
        ASSERT_TRUE(src->SetSliceData(slice, bytes.data(), bytes.size()));
    }
    const std::vector<uint8_t> zeros(64, 0);
    ASSERT_TRUE(dst->SetSliceData(0, zeros.data(), zeros.size()));
    ASSERT_TRUE(dst->SetSliceData(1, zeros.data(), zeros.size()));
    // SetSliceData is followed by an explicit upload of both arrays, because the results below are
    // read from the GPU textures.
    src->UploadTexture();
    dst->UploadTexture();

    ASSERT_TRUE(Graphics::CopyTextureElement(src, 2, dst, 1));
    int wrongCopied = 0, wrongKept = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The fourth argument of ReadTexel selects the slice. Texel (0, 0) of source slice 2
            // is (80, 60, 140, 255), which neither slice 0 nor slice 1 contains there.
            wrongCopied += ReadTexel(*device, dst->GetTextureID(), 0, 1, x, y) != texel(2, x, y);
            wrongKept += ReadTexel(*device, dst->GetTextureID(), 0, 0, x, y) != std::array<uint8_t, 4>{0, 0, 0, 0};
        }
    EXPECT_EQ(0, wrongCopied) << "slice 2 of the source lands in slice 1";
    EXPECT_EQ(0, wrongKept) << "slice 0 is untouched";

    LogCapture log;
    log.Expect(kLogTypeError, "Graphics.CopyTexture called with invalid source element index (got 3, have 3 elements/layers)");
    // Index 3 is one past the last of three slices.
    EXPECT_FALSE(Graphics::CopyTextureElement(src, 3, dst, 0));
}

// Covers three ways a callback can end: called by an update when the data is ready, called at once
// on a request that already failed, and dropped without a call when the script domain unloads.
TEST_F(RenderTextureGLESTest, AsyncReadbackCallbackSeesTheDrawnBytes)
{
    // The callback is a script object, so the test is pointless if the scripting runtime had
    // errors at startup.
    ASSERT_EQ(0, kavrin_startup_error_count());
    const int size = 32;
    RenderTexture* rt = MakeRenderTexture(size, size);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawQuadrants();
    AsyncGPUReadbackManager::Create();
    AsyncGPUReadbackManager& manager = *GetAsyncGPUReadbackManager();
    ScriptingObjectPtr callback = ScriptingObjectNew(ReadbackTests_Callback);
    ASSERT_NE(nullptr, callback);
    // The record is a global list, so leftovers have to go before calls are counted.
    g_SeenByCallback.clear();
    // One tap per quadrant, 2 x 2 pixels each: the callback runs once per request, in an update.
    const int taps[][2] = {{4, 4}, {20, 6}, {6, 25}, {27, 27}};
    std::vector<AsyncReadbackHandle> handles;
    for (const auto& tap : taps)
    {
        handles.push_back(manager.RequestTexture(rt, 0, tap[0], 2, tap[1], 2, 0, 1, TextureFormat::RGBA32));
        ASSERT_NE(nullptr, handles.back().request);
        // Attached after the request was made. This works because completion is noticed only in
        // Update, which has not run yet.
        AsyncReadbackRequest::AttachCallback(handles.back().request, callback);
    }
    EXPECT_TRUE(g_SeenByCallback.empty()) << "nothing runs before the update";
    // Waits for the number of calls rather than for the active count, since the calls are what is
    // being tested.
    for (int k = 0; k < 2000 && g_SeenByCallback.size() < handles.size(); ++k)
    {
        manager.Update();
        if (g_SeenByCallback.size() < handles.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(handles.size(), g_SeenByCallback.size()) << "one call per request";
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const SeenByCallback* seen = nullptr;
        // The list is searched because the order of the calls is not assumed. Both request and
        // version must match, as a request object can be used again under a new version.
        for (const SeenByCallback& s : g_SeenByCallback)
            if (s.request == handles[i].request && s.version == handles[i].version)
                seen = &s;
        ASSERT_NE(nullptr, seen) << "tap " << i;
        EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, seen->status);
        // 2 x 2 pixels at 4 bytes. The whole block lies inside one quadrant, so a single expected
        // colour serves for its four pixels.
        ASSERT_EQ(16u, seen->bytes.size());
        const auto& want = kQuadrantColors[QuadrantOf(taps[i][0], taps[i][1], size, size)];
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(want[c], seen->bytes[p * 4 + c]) << "tap " << i << " pixel " << p;
    }
    manager.Update();
    EXPECT_EQ(handles.size(), g_SeenByCallback.size()) << "a finished request is not called again";

    // A request the device refused (a texture with no GPU storage) reports failure: a callback
    // attached to it runs at once and sees the failed status.
    Texture2D* neverUploaded = MakeTexture2D(4, 4);
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("has no storage"));
    const AsyncReadbackHandle failed = manager.RequestTexture(neverUploaded, 0, 0, 1, 0, 1, 0, 1, TextureFormat::RGBA32);
    // Unlike a request with bad arguments, which yields a null pointer, a request the device turns
    // down comes back as an object that carries the failure.
    ASSERT_NE(nullptr, failed.request);
    g_SeenByCallback.clear();
    AsyncReadbackRequest::AttachCallback(failed.request, callback);
    ASSERT_EQ(1u, g_SeenByCallback.size()) << "called at once";
    EXPECT_EQ(GfxAsyncReadbackData::kStatusNone, g_SeenByCallback[0].status);

    // Before the script domain unloads, every request is recycled and its callback let go
    // without being called.
    const AsyncReadbackHandle pending = manager.RequestTexture(rt, 0, 0, 1, 0, 1, 0, 1, TextureFormat::RGBA32);
    ASSERT_NE(nullptr, pending.request);
    AsyncReadbackRequest::AttachCallback(pending.request, callback);
    // Cleared right before the unload, so the call recorded for the failed request is not mistaken
    // for one made by the unload.
    g_SeenByCallback.clear();
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(0, manager.GetActiveCount());
    EXPECT_EQ(0, manager.GetFinishedCount());
    EXPECT_TRUE(pending.request->IsStale(pending));
    // A handle kept past this point would hold on to a script object of the domain being unloaded.
    EXPECT_FALSE(pending.request->callback.HasHandle());
    EXPECT_TRUE(g_SeenByCallback.empty());
}

// Fixes the byte layout of the record by building it by hand, then reads an altered copy back to
// see which flags the record controls.
TEST_F(RenderTextureGLESTest, SerializedRecordCarriesFiveFlagsAsBytes)
{
    RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
    made.Keep(rt);
    rt->SetWidth(64);
    rt->SetHeight(32);
    rt->SetColorFormat(2);
    rt->SetDepthFormat(1);
    rt->SetMipMap(true);
    rt->SetSRGBReadWrite(true);
    rt->SetDimension(5);
    rt->SetVolumeDepth(3);

    // The writer gathers its output in cached blocks, so writing has to be completed before the
    // bytes are copied out.
    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer write(0);
    write.SetupWrite(&sink);
    rt->TransferBinaryWrite(write);
    write.CompleteWriting();
    dynamic_array<uint8_t> written(kMemSerialization);
    sink.CopyTo(written);
    const std::vector<uint8_t> bytes(written.begin(), written.end());

    // Least significant byte first: 64 becomes 64, 0, 0, 0.
    auto i32 = [](int32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    std::vector<uint8_t> expected;
    auto add = [&](const std::vector<uint8_t>& part) { expected.insert(expected.end(), part.begin(), part.end()); };
    // An empty string is just its length, four zero bytes with no characters after it.
    add(i32(0));                 // m_Name: empty
    add(i32(4));                 // m_ForcedFallbackFormat
    // One flag byte followed by three bytes of padding, so that the next integer starts at a
    // multiple of four.
    add({0, 0, 0, 0});           // m_DownscaleFallback, align
    add(i32(64));                // m_Width
    add(i32(32));                // m_Height
    add(i32(1));                 // m_AntiAliasing
    add(i32(1));                 // m_DepthFormat
    add(i32(2));                 // m_ColorFormat
    // Five flag bytes and three of padding. Only the first and third come from setters in this
    // test; the second is on by default.
    add({1, 1, 1, 0, 0, 0, 0, 0}); // m_MipMap, m_GenerateMips, m_SRGB, m_UseDynamicScale, m_BindMS, align
    const TextureSettings& ts = rt->GetSettings();
    add(i32(ts.m_FilterMode));
    add(i32(ts.m_Aniso));
    float bias = ts.m_MipBias;
    int32_t biasBits;
    // Copies the float's bit pattern into an integer so that it can be appended like the other
    // fields; a cast would convert the value instead.
    std::memcpy(&biasBits, &bias, 4);
    add(i32(biasBits));
    add(i32(1));
    add(i32(1));
    add(i32(1)); // wrap U, V, W: clamp
    add(i32(5)); // m_Dimension
    add(i32(3)); // m_VolumeDepth
    EXPECT_EQ(expected, bytes);

    // Reading sets or clears exactly the five flags; the others stay as they were.
    RenderTexture* copy = CreateObjectFromCode<RenderTexture>();
    made.Keep(copy);
    // These two flags are not part of the record. Both are set away from their defaults, so a read
    // that reset the flags would be caught.
    copy->SetCreationFlag(RenderTextureCreationFlags::AllowVerticalFlip, false);
    copy->SetCreationFlag(RenderTextureCreationFlags::NoAnisotropy, true);
    std::vector<uint8_t> changed = expected;
    // Nine fields come first: name, fallback format, padded flag, width, height, anti-aliasing,
    // depth format and colour format take 8 x 4 = 32 bytes, so the flag bytes start at 32 and the
    // fifth of them is at 36.
    changed[32] = 0; // m_MipMap off
    changed[36] = 1; // m_BindMS on
    {
        SerializationTests::ByteSource source(changed);
        BinaryReadTransfer read(0, copy->GetMemoryLabel());
        read.SetupRead(&source.Cacher(), 0, changed.size());
        copy->TransferBinaryRead(read);
        // The reader must consume the record to its last byte; a shorter count would mean that
        // reader and writer disagree on a field.
        EXPECT_EQ(changed.size(), read.EndRead());
    }
    const RenderTextureDescriptor& d = copy->GetDescriptor();
    EXPECT_EQ(64, d.width);
    EXPECT_EQ(32, d.height);
    EXPECT_EQ(2, d.colorFormat);
    EXPECT_EQ(1, d.depthBufferFormat);
    EXPECT_EQ(5, d.dimension);
    EXPECT_EQ(3, d.volumeDepth);
    // AutoGenerateMips and SRGB come from the record as written, BindMS from the changed byte, and
    // NoAnisotropy from before the read. MipMap is cleared by its byte and AllowVerticalFlip stays
    // off.
    EXPECT_EQ(uint32_t(RenderTextureCreationFlags::AutoGenerateMips | RenderTextureCreationFlags::SRGB | RenderTextureCreationFlags::BindMS | RenderTextureCreationFlags::NoAnisotropy), d.flags);
}

// Runs the service first without a script mapper and then with one, since it must start in either
// state and pick up the shader later.
TEST_F(RenderTextureGLESTest, CustomTextureServiceRunsOncePerFrameWithAFallbackBlitShader)
{
    CustomRenderTextureManager::Create();
    CustomRenderTextureManager& manager = *GetCustomRenderTextureManager();
    // Marks that no frame has been served, so the first update is never taken for a repeat.
    EXPECT_EQ(-1, manager.GetLastFrame());
    {
        // No shader registry here at all: the blit material falls back to the error shader
        // (none is loaded in this process) instead of failing on the missing registry.
        LogCapture log;
        log.Expect(kLogTypeError, "CustomRenderTextureManager: shader Hidden/BlitCopy is missing; using the error shader");
        manager.Update(false);
    }
    Material* fallback = manager.GetBlitMaterial();
    // Written to hold as well when there is neither a default shader nor a material, in which case
    // null is compared with null.
    EXPECT_EQ(Shader::GetDefault(), fallback != nullptr ? fallback->GetShader() : nullptr);
    ASSERT_NE(nullptr, manager.GetDepthState());
    EXPECT_EQ(0, manager.GetDepthState()->sourceState.depthWrite);
    EXPECT_EQ(8, manager.GetDepthState()->sourceState.depthFunc);
    EXPECT_EQ(1, manager.GetUpdateRuns());
    // Nothing in this test advances the frame, so this call counts as a repeat and the run counter
    // stays at 1.
    manager.Update(false);
    EXPECT_EQ(1, manager.GetUpdateRuns()) << "a second update in the same frame does nothing";
    manager.Update(true);
    EXPECT_EQ(2, manager.GetUpdateRuns()) << "a forced update runs again";

    // With the shader registered, re-initialisation makes the material from it.
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* blit = made.LoadShader(kBlitCopySource);
    ASSERT_NE(nullptr, blit);
    // Registering takes two steps: the name is stored for the shader, then the index is rebuilt so
    // that a lookup by name can find it.
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(blit)] = "Hidden/BlitCopy";
    mapper->GetShaders().RebuildNameIndex();
    // The material is made during initialisation, so a shader registered later has no effect until
    // this call.
    manager.ReinitializeAll();
    ASSERT_NE(nullptr, manager.GetBlitMaterial());
    EXPECT_EQ(blit, manager.GetBlitMaterial()->GetShader());
    // The manager goes first, while the shader its material uses is still alive. The context entry
    // is cleared before the mapper is destroyed, so that it does not dangle.
    CustomRenderTextureManager::Destroy();
    EXPECT_EQ(nullptr, GetCustomRenderTextureManager());
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}

// The conversion is a draw with the blit shader into the destination, so that shader has to be
// registered by name before the call.
TEST_F(RenderTextureGLESTest, ConvertTextureDrawsTheSourceIntoTheDestinationFormat)
{
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* blit = made.LoadShader(kBlitCopySource);
    ASSERT_NE(nullptr, blit);
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(blit)] = "Hidden/BlitCopy";
    mapper->GetShaders().RebuildNameIndex();

    // All four channels vary with the position, so swapped channels or axes show up in the
    // comparison.
    auto texel = [](int x, int y) { return ColorRGBA32(uint8_t(x * 60), uint8_t(y * 60), uint8_t(200 - x * 10), uint8_t(255 - y * 20)); };
    Texture2D* src = MakeTexture2D(4, 4);
    std::vector<ColorRGBA32> px(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            px[y * 4 + x] = texel(x, y);
    src->SetPixels32(0, px.data(), 16);
    // Source and destination are both 4 x 4, so each destination pixel samples the centre of
    // exactly one source texel and the bytes can be compared for equality.
    src->SetFilterMode(0);
    src->Apply(false, false);
    Texture2D* dst = CreateObjectFromCode<Texture2D>();
    made.Keep(dst);
    ASSERT_TRUE(dst->InitTexture(4, 4, TextureFormat::ARGB32, 0, 1, -1));
    // Gives the destination its storage on the device before it is drawn into.
    dst->Apply(false, false);
    ASSERT_TRUE(Graphics::ConvertTexture(src, 0, dst, 0));
    int wrong = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const auto g = ReadTexel(*device, dst->GetTextureID(), 0, 0, x, y);
            const ColorRGBA32 e = texel(x, y);
            // Source RGBA32 and destination ARGB32 order their bytes differently, so the
            // comparison goes by channel.
            wrong += g[0] != e.r || g[1] != e.g || g[2] != e.b || g[3] != e.a;
        }
    EXPECT_EQ(0, wrong);

    LogCapture log;
    log.Expect(kLogTypeError, "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.");
    log.Expect(kLogTypeError,
               "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this format as a "
               "rendertarget format.");
    // The refusal is about the kind of texture, not its size: this one is 4 x 4 as well.
    RenderTexture* rt = MakeRenderTexture(4, 4);
    EXPECT_FALSE(Graphics::ConvertTexture(src, 0, rt, 0));
    Texture2D* compressed = CreateObjectFromCode<Texture2D>();
    made.Keep(compressed);
    // DXT1 is a compressed format that cannot be drawn into. It is the format reported as 10 in
    // the expected message.
    ASSERT_TRUE(compressed->InitTexture(4, 4, TextureFormat::DXT1, 0, 1, -1));
    EXPECT_FALSE(Graphics::ConvertTexture(src, 0, compressed, 0));
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}
