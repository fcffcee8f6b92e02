// The platform surface device over an OpenGL ES device: the shell's system framebuffer, registered
// for a pair of surfaces, becomes the default framebuffer of the current context's records and is
// where the device draws.

#include "PlatformDependent/iPhonePlayer/GfxDeviceSurfaces.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

TEST(GfxDeviceSurfacesGLES, ARegisteredSystemFramebufferBecomesTheDefaultFramebufferAndTakesTheDraws)
{
    GfxDeviceGLESDesc desc;
    desc.level = kGLLevelES3;
    desc.width = 8;
    desc.height = 8;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> d(GfxDeviceGLES::Create(desc, &error));
    ASSERT_NE(d, nullptr) << error;
    InstallGfxDeviceSurfaces(d.get());
    const GLESEntryPoints& gl = d->GetApi().gl;

    // The shell's system buffers: a 4 x 4 colour renderbuffer in a framebuffer of its own.
    GLuint colourBuffer = 0, systemFramebuffer = 0;
    gl.glGenRenderbuffers(1, &colourBuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl.glGenFramebuffers(1, &systemFramebuffer);
    ZolvaBindGLESFramebuffer(0, systemFramebuffer);
    gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
    ZolvaBindGLESFramebuffer(0, 0);

    PlatformSurfaceDesc colourDesc;
    colourDesc.width = 4;
    colourDesc.height = 4;
    colourDesc.format = kGraphicsFormatRGBA8;
    colourDesc.glRenderbuffer = colourBuffer;
    PlatformSurfaceDesc depthDesc = colourDesc;
    depthDesc.color = false;
    depthDesc.format = 0; // no depth buffer
    depthDesc.glRenderbuffer = 0;
    RenderSurfaceBase* colour = ZolvaCreateGLESRenderSurface(colourDesc);
    RenderSurfaceBase* depth = ZolvaCreateGLESRenderSurface(depthDesc);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(depth, nullptr);

    ZolvaRegisterGLESFramebuffer(colour, depth, systemFramebuffer);
    ZolvaMainSurfaceRecreated(colour, depth);
    ContextFramebuffersGLES* framebuffers = d->GetContextFramebuffers();
    ASSERT_NE(framebuffers, nullptr);
    EXPECT_EQ(systemFramebuffer, framebuffers->defaultFramebuffer.name);
    EXPECT_EQ(d->GetApi().GetCurrentContext(), framebuffers->defaultFramebuffer.owner);

    // The pair is the active target: a clear lands in the system buffer.
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    std::array<uint8_t, 4> pixel{};
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, systemFramebuffer);
    gl.glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), pixel);

    // Back to the default framebuffer's binding after the shell bound its own.
    ZolvaBindGLESFramebuffer(0, 0);
    GetPlatformSurfaceDevice().ResetGLESFramebufferBinding();
    GLint bound = -1;
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLint>(systemFramebuffer), bound);

    EXPECT_TRUE(ZolvaHasGLESExtension("GL_EXT_texture_buffer"));
    EXPECT_FALSE(ZolvaHasGLESExtension("GL_ZOLVA_no_such_extension"));

    // The pair is still the back buffer: destroying it is reported and the device falls back.
    d->SetBackBufferTarget();
    {
        LogCapture log;
        ZolvaDestroyRenderSurface(colour);
        ZolvaDestroyRenderSurface(depth);
        log.Expect(kLogTypeError, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    ZolvaBindGLESFramebuffer(0, 0);
    gl.glDeleteFramebuffers(1, &systemFramebuffer);
    gl.glDeleteRenderbuffers(1, &colourBuffer);
    EXPECT_TRUE(d->CheckErrors("system framebuffer"));
    InstallGfxDeviceSurfaces(nullptr);
    ResetRenderSurfaceGlueForTests();
}
