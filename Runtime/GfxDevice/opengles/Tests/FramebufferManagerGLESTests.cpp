// The framebuffer manager: cached framebuffers per attachment set, mips and slices, load and
// store actions, the "same setup does nothing" rule and destroying the active target; read back
// as real pixels on the driver.

#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCapture.h"

#include <climits>
#include <cmath>
#include <vector>

using namespace glestest;

namespace
{
std::array<uint8_t, 4> Unorm(float r, float g, float b, float a) { return {Unorm8(r), Unorm8(g), Unorm8(b), Unorm8(a)}; }
}

// Mip 1 of a 2D texture and slice 2 of an array, each through its own cached framebuffer: the
// chosen level or layer takes the colour, the others keep theirs, and the viewport covers the
// mip's size.
TEST(FramebufferManagerGLES, RenderingIntoMipOneAndArraySliceTwoGoesThroughTheirOwnFramebuffers)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* what;
        int dimension, slices, mip, slice;
        uint32_t flags;
        int levels, layers;
    };
    const Case cases[] = {
        {"mip 1 of a 2D texture", 2, 1, 1, 0, kSurfaceCreateMipmap, 4, 1},
        {"slice 2 of a 2D array", 5, 3, 0, 2, 0, 1, 3},
        {"mip 1 of slice 2", 5, 3, 1, 2, kSurfaceCreateMipmap, 4, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID texture = CreateTextureID();
        RenderSurfaceBase* rt = d->CreateRenderColorSurface(texture, 8, 8, 1, c.slices, c.dimension, kGraphicsFormatRGBA8, c.flags);
        ASSERT_EQ(0u, rt->flags & kSurfaceCreateNoTextures);
        ASSERT_EQ(c.levels, d->GetTextureRecord(texture)->mipCount);
        CallCounterGLES counter(d->GetApi().gl);
        // Every level and layer grey.
        for (int m = 0; m < c.levels; ++m)
            for (int l = 0; l < c.layers; ++l)
            {
                d->SetRenderTargets(OneTarget(rt, nullptr, m, l));
                d->Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
            }
        EXPECT_EQ(static_cast<uint64_t>(c.levels * c.layers), counter.Count("glGenFramebuffers")) << "one framebuffer per level and layer";
        counter.Reset();
        d->SetRenderTargets(OneTarget(rt, nullptr, c.mip, c.slice));
        d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ(0u, counter.Count("glGenFramebuffers")) << "the cached framebuffer is reused";
        GLint viewport[4] = {};
        d->GetApi().gl.glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(8 >> c.mip, viewport[2]);
        EXPECT_EQ(8 >> c.mip, viewport[3]);
        const int last = (8 >> c.mip) - 1;
        EXPECT_EQ(Unorm(0, 1, 0, 1), ReadTexel(*d, texture, c.mip, c.slice, last, last));
        EXPECT_EQ(Unorm(0, 1, 0, 1), ReadTexel(*d, texture, c.mip, c.slice, 0, 0));
        // Neighbours keep their grey.
        for (int m = 0; m < c.levels; ++m)
            for (int l = 0; l < c.layers; ++l)
            {
                if (m == c.mip && l == c.slice)
                    continue;
                EXPECT_EQ((std::array<uint8_t, 4>{128, 128, 128, 255}), ReadTexel(*d, texture, m, l, 0, 0)) << "mip " << m << " layer " << l;
            }
        d->SetBackBufferTarget();
        d->DestroyRenderSurface(rt);
        FreeTextureID(texture);
    }
    EXPECT_TRUE(d->CheckErrors("mips and slices"));
}

// Setting the same setup again changes nothing and counts nothing; the apply-now flag (0x10)
// applies it again.
TEST(FramebufferManagerGLES, TheSameSetupTwiceDoesNothingUnlessAskedToApplyNow)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    const RenderTargetSetup setup = OneTarget(rt);
    d->SetRenderTargets(setup);
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    const uint32_t changes = d->GetFrameStats().renderTargetChanges;
    CallCounterGLES counter(d->GetApi().gl);
    d->SetRenderTargets(setup);
    EXPECT_EQ(changes, d->GetFrameStats().renderTargetChanges);
    EXPECT_EQ(0u, counter.Total());
    RenderTargetSetup now = setup;
    now.flags = 0x10;
    d->SetRenderTargets(now);
    EXPECT_EQ(changes + 1, d->GetFrameStats().renderTargetChanges);
    d->SetRenderTargets(now);
    EXPECT_EQ(changes + 2, d->GetFrameStats().renderTargetChanges) << "0x10 applies even an unchanged setup";
    // A different mip of the same surface is a different setup.
    RenderTargetSetup mip = setup;
    mip.mipLevel = 1;
    d->SetRenderTargets(mip);
    EXPECT_EQ(changes + 3, d->GetFrameStats().renderTargetChanges);
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(rt);
    FreeTextureID(t);
}

// A frame starts with every load action "not needed": on this driver (clear instead of load)
// the first draw clears to opaque black, and a full clear right after replaces that clear.
TEST(FramebufferManagerGLES, StartFrameClearsOnFirstUseAndAFullClearSkipsTheExtraClear)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().clearOnDontCareLoad);
    d->Clear(kGfxClearAll, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    d->CurrentFramebuffers().StartFrame();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 3, 3)) << "the first use cleared instead of loading";

    d->Clear(kGfxClearAll, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    d->CurrentFramebuffers().StartFrame();
    CallCounterGLES counter(d->GetApi().gl);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(1u, counter.Count("glClear")) << "the full clear replaces the tiler clear";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 3, 3));

    // A partial clear (colour only; depth and stencil exist) keeps the tiler clear.
    d->CurrentFramebuffers().StartFrame();
    counter.Reset();
    d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(2u, counter.Count("glClear"));
}

namespace
{
std::vector<GLenum> gInvalidated;
PFNGLINVALIDATEFRAMEBUFFERPROC gRealInvalidate = nullptr;
void GL_APIENTRY RecordInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    gInvalidated.assign(attachments, attachments + count);
    gRealInvalidate(target, count, attachments);
}
}

// Depth and stencil are invalidated by name on the default framebuffer and by attachment on a
// render texture; store action "not needed" invalidates when the target is left.
TEST(FramebufferManagerGLES, InvalidationNamesTheDefaultFramebuffersBuffersAndTextureAttachments)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasInvalidateFramebuffer);
    gRealInvalidate = d->GetApi().gl.glInvalidateFramebuffer;
    d->GetApi().gl.glInvalidateFramebuffer = &RecordInvalidate;
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    gInvalidated.clear();
    d->InvalidateRenderTarget();
    EXPECT_EQ((std::vector<GLenum>{GL_DEPTH, GL_STENCIL}), gInvalidated);

    const TextureID c = CreateTextureID(), z = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 4, 4, 1, 1, 2, 2, 0);
    RenderTargetSetup setup = OneTarget(colour);
    setup.depth = depth;
    setup.colorStoreAction[0] = kStoreActionDontCare;
    d->SetRenderTargets(setup);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    gInvalidated.clear();
    d->InvalidateRenderTarget();
    EXPECT_EQ((std::vector<GLenum>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}), gInvalidated);
    gInvalidated.clear();
    d->SetBackBufferTarget();
    EXPECT_EQ((std::vector<GLenum>{GL_COLOR_ATTACHMENT0}), gInvalidated) << "the colour not needed after the pass";
    // Load "not needed" on one of two colours: that one is invalidated when the target is first
    // used (the other is loaded, so nothing is cleared).
    const TextureID c2 = CreateTextureID();
    RenderSurfaceBase* second = d->CreateRenderColorSurface(c2, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderTargetSetup two = OneTarget(colour);
    two.color[1] = second;
    two.colorCount = 2;
    two.colorLoadAction[1] = kLoadActionDontCare;
    d->SetRenderTargets(two);
    gInvalidated.clear();
    CallCounterGLES counter(d->GetApi().gl);
    Pixel(*d, 0, 0);
    EXPECT_EQ((std::vector<GLenum>{GL_COLOR_ATTACHMENT1}), gInvalidated);
    EXPECT_EQ(0u, counter.Count("glClear"));
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(second);
    FreeTextureID(c2);
    d->GetApi().gl.glInvalidateFramebuffer = gRealInvalidate;
    d->DestroyRenderSurface(colour);
    d->DestroyRenderSurface(depth);
    FreeTextureID(c);
    FreeTextureID(z);
}

// Destroying the surface of the requested target logs the error and makes the back buffer the
// target; the framebuffers that used the surface are deleted.
TEST(FramebufferManagerGLES, DestroyingTheActiveRenderTextureSwitchesToTheBackBuffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    d->SetRenderTargets(OneTarget(rt));
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    const int cached = d->GetFramebufferCacheSize();
    {
        LogCapture log;
        d->DestroyRenderSurface(rt);
        log.Expect(kLogTypeError, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    EXPECT_EQ(cached - 1, d->GetFramebufferCacheSize());
    EXPECT_EQ(d->GetBackBufferColor(), d->GetActiveRenderColorSurface(0));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 5, 5)) << "reads come from the back buffer again";
    // A surface that is not the target goes silently.
    RenderSurfaceBase* other = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    {
        LogCapture log;
        d->DestroyRenderSurface(other);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("destroy active"));
}

// Framebuffers of a context are purged only when that context is current again.
TEST(FramebufferManagerGLES, ASurfaceDestroyedWhileAnotherContextIsCurrentIsPurgedThereOnItsNextActivation)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    FramebufferManagerGLES& manager = d->GetFramebufferManager();
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    ContextFramebuffersGLES& main = d->CurrentFramebuffers();
    main.GetOrCreateFramebuffer(OneTarget(rt));
    const size_t mainCount = main.GetFramebufferCount();
    // A second record (a context handle of our own: its framebuffers are only bookkept here).
    ContextRecordGLES* mainRecord = manager.currentRecord;
    GLContextHandle other = reinterpret_cast<GLContextHandle>(uintptr_t(0x1234));
    manager.records.emplace(other, std::unique_ptr<ContextRecordGLES>(new ContextRecordGLES(*d, other)));
    ContextFramebuffersGLES& second = manager.records[other]->framebuffers;
    second.framebuffers[BuildFramebufferKey(OneTarget(rt))] = {77, other};
    d->DestroyRenderSurface(rt);
    EXPECT_EQ(mainCount - 1, main.GetFramebufferCount()) << "purged at once in the current context";
    EXPECT_EQ(1u, second.framebuffers.size()) << "kept until the other context is current";
    ASSERT_EQ(1u, second.deferredTextureIds.size());
    EXPECT_EQ(t, second.deferredTextureIds[0]);
    second.ProcessDeferredPurges();
    EXPECT_TRUE(second.framebuffers.empty());
    EXPECT_TRUE(second.deferredTextureIds.empty());
    manager.currentRecord = mainRecord;
    manager.records.erase(other);
    FreeTextureID(t);
    d->CheckErrors("foreign names"); // the other context's names were only bookkept here
}

// Fault: the asynchronous readback's bounds check added x and width in int, so a region whose
// end passes INT_MAX wrapped negative and was accepted.
TEST(FramebufferManagerGLES, AsyncReadbackRefusesARegionWhoseEndPassesIntMax)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID tex = CreateTextureID();
    std::vector<uint8_t> texels(4 * 4 * 4, 200);
    ASSERT_TRUE(d->UploadTextureGLES(tex, texels.data(), texels.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    GfxAsyncReadbackData* data = d->CreateAsyncReadbackData();
    struct Case
    {
        int x, y, width, height;
    };
    const Case cases[] = {{INT_MAX - 1, 0, 4, 1}, {0, INT_MAX - 2, 1, 8}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}};
    for (const Case& c : cases)
    {
        LogCapture log;
        GfxAsyncReadbackRequest request{tex, 0, c.x, c.y, 0, c.width, c.height, 1, kGraphicsFormatRGBA8};
        d->AsyncReadback(data, request);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNone, data->status) << c.x << ", " << c.y;
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    d->DeleteAsyncReadbackData(data);
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("async bounds"));
}

// A lone placeholder colour with a depth texture makes a depth-only framebuffer (draw buffer
// none); a mip other than 0 without render-to-mipmap is refused with a warning and mip 0 is used.
TEST(FramebufferManagerGLES, DepthOnlyTargetsAndMipsTheDeviceCannotRenderTo)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID z = CreateTextureID();
    // A depth render texture's colour side is a placeholder in the depth format: no storage, no
    // refusal of a format nothing renders to.
    RenderSurfaceBase* placeholder = nullptr;
    {
        LogCapture log;
        placeholder = d->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, static_cast<int>(GraphicsFormat::DepthRT), kSurfaceCreateNoTextures);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(0u, placeholder->flags & kSurfaceCreateNoTextures);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 4, 4, 1, 1, 2, 1, 0);
    const FramebufferKey key = BuildFramebufferKey(OneTarget(placeholder, depth));
    EXPECT_EQ(0, key.colorCount);
    EXPECT_TRUE(key.hasDepth);
    EXPECT_EQ(z, key.depthTextureId);
    d->SetRenderTargets(OneTarget(placeholder, depth));
    d->Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 0.25f, 0);
    GLint drawBuffer = -1;
    d->GetApi().gl.glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(d->GetCaps().depthOnlyDrawBufferNone ? GL_NONE : GL_COLOR_ATTACHMENT0, drawBuffer);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), d->GetApi().gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(placeholder);
    d->DestroyRenderSurface(depth);
    FreeTextureID(z);

    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, kSurfaceCreateMipmap);
    d->SetRenderTargets(OneTarget(rt, nullptr, 2));
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    d->GetWritableCaps().hasRenderToMipmap = false;
    {
        LogCapture log;
        d->SetRenderTargets(OneTarget(rt, nullptr, 1));
        log.Expect(kLogTypeWarning, "Warning: Rendering to mipmap levels other than zero is not supported on this device");
        d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    }
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ReadTexel(*d, t, 0, 0, 0, 0)) << "mip 0 took the clear";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), ReadTexel(*d, t, 2, 0, 0, 0));
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(rt);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("depth only and mips"));
}
