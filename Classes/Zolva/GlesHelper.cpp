#include "Classes/Zolva/GlesHelper.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/SdlWindow.h"
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

// The entry points the surfaces use, resolved through EGL once a context is current.
struct GlesFunctions
{
    void (*genRenderbuffers)(GLsizei, GLuint*);
    void (*deleteRenderbuffers)(GLsizei, const GLuint*);
    void (*bindRenderbuffer)(GLenum, GLuint);
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
    void (*renderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    void (*genFramebuffers)(GLsizei, GLuint*);
    void (*deleteFramebuffers)(GLsizei, const GLuint*);
    void (*bindFramebuffer)(GLenum, GLuint);
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
    GLenum (*checkFramebufferStatus)(GLenum);
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*clear)(GLbitfield);
    void (*blitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void (*viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*disable)(GLenum);
    void (*flush)();
    GLenum (*getError)();
    const GLubyte* (*getString)(GLenum);
    void (*getIntegerv)(GLenum, GLint*);
    void (*genTextures)(GLsizei, GLuint*);
    void (*deleteTextures)(GLsizei, const GLuint*);
    void (*bindTexture)(GLenum, GLuint);
    void (*texStorage2D)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    void (*texParameteri)(GLenum, GLenum, GLint);
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);

    bool Load()
    {
        bool ok = true;
        auto load = [&ok](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(zplatform::EGLContextGLES::GetProcAddress(name));
            ok = ok && slot != nullptr;
        };
        load(genRenderbuffers, "glGenRenderbuffers");
        load(deleteRenderbuffers, "glDeleteRenderbuffers");
        load(bindRenderbuffer, "glBindRenderbuffer");
        load(renderbufferStorage, "glRenderbufferStorage");
        load(renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        load(genFramebuffers, "glGenFramebuffers");
        load(deleteFramebuffers, "glDeleteFramebuffers");
        load(bindFramebuffer, "glBindFramebuffer");
        load(framebufferRenderbuffer, "glFramebufferRenderbuffer");
        load(checkFramebufferStatus, "glCheckFramebufferStatus");
        load(clearColor, "glClearColor");
        load(clear, "glClear");
        load(blitFramebuffer, "glBlitFramebuffer");
        load(readPixels, "glReadPixels");
        load(viewport, "glViewport");
        load(disable, "glDisable");
        load(flush, "glFlush");
        load(getError, "glGetError");
        load(getString, "glGetString");
        load(getIntegerv, "glGetIntegerv");
        load(genTextures, "glGenTextures");
        load(deleteTextures, "glDeleteTextures");
        load(bindTexture, "glBindTexture");
        load(texStorage2D, "glTexStorage2D");
        load(texParameteri, "glTexParameteri");
        load(framebufferTexture2D, "glFramebufferTexture2D");
        return ok;
    }
};

namespace
{
    // Packed depth and stencil is core in OpenGL ES 3.
    constexpr GLenum kGlesDepthFormat = GL_DEPTH24_STENCIL8;

    // A colour renderbuffer, or a single-sampled texture, with its framebuffer.
    struct GlesTarget
    {
        GLuint renderbuffer = 0;
        GLuint texture = 0;
        GLuint framebuffer = 0;
    };

    // A texture target is what the present's scaling blit samples: one level, linear filtering.
    bool MakeTarget(GlesFunctions& gl, int width, int height, int samples, GlesTarget& out, std::string& error, bool asTexture = false)
    {
        gl.getError();
        if (asTexture && samples <= 1)
        {
            gl.genTextures(1, &out.texture);
            gl.bindTexture(GL_TEXTURE_2D, out.texture);
            gl.texStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.bindTexture(GL_TEXTURE_2D, 0);
        }
        else
        {
            gl.genRenderbuffers(1, &out.renderbuffer);
            gl.bindRenderbuffer(GL_RENDERBUFFER, out.renderbuffer);
            if (samples > 1)
                gl.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
            else
                gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        }
        gl.genFramebuffers(1, &out.framebuffer);
        gl.bindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
        if (out.texture != 0)
            gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.texture, 0);
        else
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, out.renderbuffer);
        const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
        const GLenum glError = gl.getError();
        if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR)
        {
            char text[160];
            std::snprintf(text, sizeof(text), "a %d x %d colour renderbuffer with %d samples cannot be made (framebuffer status 0x%x, GL error 0x%x)",
                          width, height, samples, status, glError);
            error = text;
            gl.deleteFramebuffers(1, &out.framebuffer);
            if (out.renderbuffer != 0)
                gl.deleteRenderbuffers(1, &out.renderbuffer);
            if (out.texture != 0)
                gl.deleteTextures(1, &out.texture);
            out = GlesTarget();
            return false;
        }
        return true;
    }

    void FreeTarget(GlesFunctions& gl, GlesTarget& t)
    {
        if (t.framebuffer != 0)
            gl.deleteFramebuffers(1, &t.framebuffer);
        if (t.renderbuffer != 0)
            gl.deleteRenderbuffers(1, &t.renderbuffer);
        if (t.texture != 0)
            gl.deleteTextures(1, &t.texture);
        t = GlesTarget();
    }

    class GlesLayerStorage : public uikit::LayerStorage
    {
    public:
        GlesLayerStorage(GlesFunctions& gl, uikit::SdlWindow* window) : m_GL(gl), m_Window(window) {}
        ~GlesLayerStorage() override { FreeTarget(m_GL, m_Target); }
        const char* Kind() const override { return "gles"; }
        bool Allocate(int width, int height, std::string& error) override
        {
            if (width <= 0 || height <= 0 || width > uikit::kMaxSurfaceSide || height > uikit::kMaxSurfaceSide)
            {
                error = "a layer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be allocated";
                return false;
            }
            FreeTarget(m_GL, m_Target);
            m_Width = m_Height = 0;
            if (!MakeTarget(m_GL, width, height, 1, m_Target, error))
                return false;
            m_Width = width;
            m_Height = height;
            return true;
        }
        int GetWidth() const override { return m_Width; }
        int GetHeight() const override { return m_Height; }
        // Frames arrive through framebuffer blits, not from CPU memory.
        void Store(const uikit::PixelBuffer&) override {}
        bool ReadPixels(std::vector<uint8_t>& out) override
        {
            if (m_Target.framebuffer == 0)
                return false;
            out.resize((size_t)m_Width * m_Height * 4);
            m_GL.bindFramebuffer(GL_READ_FRAMEBUFFER, m_Target.framebuffer);
            m_GL.readPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            GlesDeviceStateChangedOutside();
            if (m_GL.getError() != GL_NO_ERROR)
                return false;
            // GL rows run bottom up; captures are top row first.
            const size_t row = (size_t)m_Width * 4;
            std::vector<uint8_t> swap(row);
            for (int y = 0; y < m_Height / 2; ++y)
            {
                uint8_t* a = out.data() + (size_t)y * row;
                uint8_t* b = out.data() + (size_t)(m_Height - 1 - y) * row;
                std::memcpy(swap.data(), a, row);
                std::memcpy(a, b, row);
                std::memcpy(b, swap.data(), row);
            }
            return true;
        }
        bool Present() override
        {
            ++m_Presents;
            m_GL.flush();
            if (m_Window == nullptr)
                return true;
            std::vector<uint8_t> pixels;
            return ReadPixels(pixels) && m_Window->Show(pixels, m_Width, m_Height);
        }
        GLuint Framebuffer() const { return m_Target.framebuffer; }

    private:
        GlesFunctions& m_GL;
        uikit::SdlWindow* m_Window;
        GlesTarget m_Target;
        int m_Width = 0, m_Height = 0;
    };

    // The engine's colour buffer: the drawn target, and a single-sampled one at the same size
    // when the drawn one is multisampled (a multisampled blit cannot scale).
    // The depth and stencil renderbuffer shares the drawn target's samples and is attached to its
    // framebuffer, so the engine's depth test works on what it draws.
    struct GlesColorBuffer
    {
        GlesFunctions* gl = nullptr;
        GlesTarget drawn;
        GlesTarget resolved;
        GLuint depthRenderbuffer = 0;
        ~GlesColorBuffer()
        {
            if (gl != nullptr)
            {
                FreeTarget(*gl, drawn);
                FreeTarget(*gl, resolved);
                if (depthRenderbuffer != 0)
                    gl->deleteRenderbuffers(1, &depthRenderbuffer);
            }
        }
    };

    bool AttachDepthBuffer(GlesFunctions& gl, GlesColorBuffer& buffer, int width, int height, int samples, std::string& error)
    {
        gl.getError();
        gl.genRenderbuffers(1, &buffer.depthRenderbuffer);
        gl.bindRenderbuffer(GL_RENDERBUFFER, buffer.depthRenderbuffer);
        if (samples > 1)
            gl.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, kGlesDepthFormat, width, height);
        else
            gl.renderbufferStorage(GL_RENDERBUFFER, kGlesDepthFormat, width, height);
        gl.bindFramebuffer(GL_FRAMEBUFFER, buffer.drawn.framebuffer);
        // Packed depth and stencil: one renderbuffer serves both attachments.
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer.depthRenderbuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffer.depthRenderbuffer);
        const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
        const GLenum glError = gl.getError();
        if (status == GL_FRAMEBUFFER_COMPLETE && glError == GL_NO_ERROR)
            return true;
        char text[160];
        std::snprintf(text, sizeof(text), "a %d x %d depth/stencil renderbuffer with %d samples cannot be made (framebuffer status 0x%x, GL error 0x%x)",
                      width, height, samples, status, glError);
        error = text;
        return false;
    }
}

GlesRenderingBackend::GlesRenderingBackend(uikit::SdlWindow* window) : m_Window(window) {}
GlesRenderingBackend::~GlesRenderingBackend() = default;

bool GlesRenderingBackend::CreateContext(int api, std::string& error)
{
    if (api != 2 && api != 3)
        return false;
    if (!m_Context)
    {
        zplatform::EGLContextDesc desc;
        desc.esMajor = 3;
        desc.esMinor = 0;
        desc.depthBits = 0;
        desc.stencilBits = 0;
        m_Context = zplatform::EGLContextGLES::Create(desc, &error);
        if (!m_Context)
            return false;
        if (!m_Context->MakeCurrent())
        {
            error = "the OpenGL ES context cannot be made current: " + m_Context->GetLastError();
            m_Context.reset();
            return false;
        }
        m_GL = std::make_unique<GlesFunctions>();
        if (!m_GL->Load())
        {
            error = "the OpenGL ES 3 entry points are missing";
            m_Context.reset();
            m_GL.reset();
            return false;
        }
    }
    // The surfaces blit and multisample, which OpenGL ES 3 has: the context is 3.0 or later either way.
    return true;
}

const char* GlesRenderingBackend::GetRenderer() const
{
    return m_GL ? reinterpret_cast<const char*>(m_GL->getString(GL_RENDERER)) : "";
}

std::unique_ptr<uikit::LayerStorage> GlesRenderingBackend::CreateLayerStorage()
{
    return std::make_unique<GlesLayerStorage>(*m_GL, m_Window);
}

void* GlesRenderingBackend::NativeContext() { return m_Context.get(); }

void GlesRenderingBackend::MakeCurrent(bool current)
{
    if (current && m_Context && !m_Context->IsCurrent())
        m_Context->MakeCurrent();
}

bool GlesRenderingBackend::AllocateColorBuffer(ZolvaDisplaySurfaceBase& s, std::string& error)
{
    if (!m_GL)
    {
        error = "no OpenGL ES context";
        return false;
    }
    MakeCurrent(true);
    GLint maxSamples = 1;
    m_GL->getIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (s.msaaSamples > maxSamples)
        s.msaaSamples = maxSamples > 0 ? maxSamples : 1;
    auto buffer = std::make_shared<GlesColorBuffer>();
    buffer->gl = m_GL.get();
    if (!MakeTarget(*m_GL, s.targetW, s.targetH, s.msaaSamples, buffer->drawn, error, true))
        return false;
    if (s.msaaSamples > 1 && !MakeTarget(*m_GL, s.targetW, s.targetH, 1, buffer->resolved, error, true))
        return false;
    if (!s.disableDepthAndStencil && !AttachDepthBuffer(*m_GL, *buffer, s.targetW, s.targetH, s.msaaSamples, error))
        return false;
    s.depthFormat = s.disableDepthAndStencil ? 0 : kGlesDepthFormat;
    s.backendColorBuffer = buffer;
    s.engineColorBuffer = uikit::PixelBuffer();
    // The main display's buffer is what the engine's device renders into.
    if (s.engineBackBuffer)
        GlesSetDisplayBackBuffer(buffer->drawn.framebuffer, s.targetW, s.targetH, s.msaaSamples);
    else
        GlesDeviceStateChangedOutside();
    return true;
}

void GlesRenderingBackend::ClearColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    auto* buffer = static_cast<GlesColorBuffer*>(s.backendColorBuffer.get());
    if (buffer == nullptr)
        return;
    const float color[4] = {s.clearColor[0] / 255.0f, s.clearColor[1] / 255.0f, s.clearColor[2] / 255.0f, s.clearColor[3] / 255.0f};
    if (s.engineBackBuffer && GlesClearBackBuffer(color))
        return;
    GlesFunctions& gl = *m_GL;
    gl.bindFramebuffer(GL_FRAMEBUFFER, buffer->drawn.framebuffer);
    gl.viewport(0, 0, s.targetW, s.targetH);
    gl.disable(GL_SCISSOR_TEST);
    gl.clearColor(color[0], color[1], color[2], color[3]);
    gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GlesDeviceStateChangedOutside();
}

void GlesRenderingBackend::ResolveColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    auto* buffer = static_cast<GlesColorBuffer*>(s.backendColorBuffer.get());
    auto* layer = dynamic_cast<GlesLayerStorage*>(s.layer.get());
    if (buffer == nullptr || layer == nullptr)
        return;
    GlesFunctions& gl = *m_GL;
    // Blits honour the scissor the frame may have left on.
    gl.disable(GL_SCISSOR_TEST);
    const GlesTarget* source = &buffer->drawn;
    if (s.msaaSamples > 1)
    {
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, buffer->drawn.framebuffer);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, buffer->resolved.framebuffer);
        gl.blitFramebuffer(0, 0, s.targetW, s.targetH, 0, 0, s.targetW, s.targetH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = &buffer->resolved;
    }
    const bool scaled = s.targetW != layer->GetWidth() || s.targetH != layer->GetHeight();
    // A frame of another size is drawn onto the layer by the device's blit program (which also
    // encodes linear colour to sRGB when the colour space asks for it); a same-size one is copied.
    GlesBlitProgram* program = scaled && source->texture != 0 ? GlesGetBlitProgram() : nullptr;
    if (program != nullptr)
    {
        // The device's cached state forgets the shell's GL work first (that rebinds the device's
        // own framebuffer and viewport, so the layer is bound after it).
        GlesDeviceStateChangedOutside();
        gl.bindFramebuffer(GL_FRAMEBUFFER, layer->Framebuffer());
        gl.viewport(0, 0, layer->GetWidth(), layer->GetHeight());
        const float wholeTexture[4] = {0, 0, 1, 1};
        BlitTextureName(*program->blitter, *GetShellGlesDevice(), source->texture, GL_TEXTURE_2D, wholeTexture);
        ++m_ProgramBlits;
    }
    else
    {
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, source->framebuffer);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, layer->Framebuffer());
        gl.blitFramebuffer(0, 0, s.targetW, s.targetH, 0, 0, layer->GetWidth(), layer->GetHeight(), GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    }
    GlesDeviceStateChangedOutside();
}

void GlesRenderingBackend::ReleaseColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    if (m_Context)
        MakeCurrent(true);
    s.backendColorBuffer.reset();
    s.engineColorBuffer = uikit::PixelBuffer();
}
