// The device's frame and plug-in brackets through the framebuffer manager: a frame starts on the
// back buffer with nothing loaded, ends with the back buffer's depth and stencil invalidated, and
// a plug-in event finds the requested target bound.

#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"

#include <vector>

using namespace glestest;

namespace
{
std::vector<std::vector<GLenum>> gFrameInvalidations;
PFNGLINVALIDATEFRAMEBUFFERPROC gFrameRealInvalidate = nullptr;
void GL_APIENTRY RecordFrameInvalidate(GLenum target, GLsizei count, const GLenum* attachments)
{
    gFrameInvalidations.emplace_back(attachments, attachments + count);
    gFrameRealInvalidate(target, count, attachments);
}

GLint DrawFramebufferBinding(GfxDeviceGLES& d)
{
    GLint bound = -1;
    d.GetApi().gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    return bound;
}
}

// BeginFrame leaves a render texture for the back buffer, whose contents are not loaded (this
// driver clears instead: opaque black); the record the platform reads is the current one.
TEST(GfxDeviceGLESFrame, BeginFrameStartsOnTheBackBufferWithoutLoadingIt)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(&d->CurrentFramebuffers(), d->GetContextFramebuffers());
    ASSERT_TRUE(d->GetCaps().clearOnDontCareLoad);
    d->BeginFrame();
    d->Clear(kGfxClearAll, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    d->EndFrame();

    const TextureID c = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    d->SetRenderTargets(OneTarget(colour));
    d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    d->BeginFrame();
    EXPECT_EQ(d->GetBackBufferColor(), d->GetContextFramebuffers()->GetRequestedSetup().color[0]);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 3, 3)) << "the back buffer was loaded, not cleared";
    EXPECT_EQ(static_cast<GLint>(d->GetDefaultFramebuffer()), DrawFramebufferBinding(*d));
    d->EndFrame();
    d->DestroyRenderSurface(colour);
    FreeTextureID(c);
}

// EndFrame invalidates depth and stencil by name while the back buffer is bound, and nothing
// while a render texture is.
TEST(GfxDeviceGLESFrame, EndFrameInvalidatesTheBackBuffersDepthAndStencilOnly)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasInvalidateFramebuffer);
    gFrameRealInvalidate = d->GetApi().gl.glInvalidateFramebuffer;
    d->GetApi().gl.glInvalidateFramebuffer = &RecordFrameInvalidate;

    d->BeginFrame();
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    gFrameInvalidations.clear();
    d->EndFrame();
    EXPECT_EQ((std::vector<std::vector<GLenum>>{{GL_DEPTH, GL_STENCIL}}), gFrameInvalidations);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 1, 1)) << "colour is kept";

    const TextureID c = CreateTextureID(), z = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 4, 4, 1, 1, 2, 2, 0);
    d->BeginFrame();
    d->SetRenderTargets(OneTarget(colour, depth));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    gFrameInvalidations.clear();
    d->EndFrame();
    EXPECT_TRUE(gFrameInvalidations.empty()) << "a render texture's depth may still be read";
    d->GetApi().gl.glInvalidateFramebuffer = gFrameRealInvalidate;
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(colour);
    d->DestroyRenderSurface(depth);
    FreeTextureID(c);
    FreeTextureID(z);
}

// A plug-in event finds the requested render texture bound (the device binds lazily otherwise).
TEST(GfxDeviceGLESFrame, BeforePluginEventBindsTheRequestedTarget)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    d->BeginFrame();
    const TextureID c = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    const GLint before = DrawFramebufferBinding(*d);
    d->SetRenderTargets(OneTarget(colour));
    EXPECT_EQ(before, DrawFramebufferBinding(*d)) << "setting a target binds nothing yet";
    d->BeforePluginEvent();
    const GLint bound = DrawFramebufferBinding(*d);
    EXPECT_NE(static_cast<GLint>(d->GetDefaultFramebuffer()), bound);
    EXPECT_EQ(static_cast<GLint>(d->CurrentFramebuffers().boundFramebuffer.name), bound);
    d->AfterPluginEvent();
    d->SetBackBufferTarget();
    d->EndFrame();
    d->DestroyRenderSurface(colour);
    FreeTextureID(c);
}
