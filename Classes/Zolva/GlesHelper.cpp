/*
 * Builds the OpenGL ES framebuffers behind a display surface and carries each finished frame from
 * the one the engine draws into to the layer's own. The backend owns the context and the function
 * table, the layer storage owns the system framebuffer, and the optional target, multisampled and
 * depth objects hang on the surface's backendColorBuffer. A surface is built in the order target,
 * depth, engine buffers, because each step picks its framebuffer from what the one before it made.
 * At the end of a frame ResolveColorBuffer copies or scales the picture onto the layer, and the
 * layer's Present shows it. The engine's device caches GL state, so work done here ends by telling
 * it that the state has changed.
 */
#include "Classes/Zolva/GlesHelper.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/SdlWindow.h"
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

// The entry points the surfaces use, resolved through EGL once a context is current.
struct GlesFunctions
{
    // Load casts each address to the type of its slot, so a signature declared here must match the
    // GL function exactly; the compiler cannot check it.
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
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
    void (*invalidateFramebuffer)(GLenum, GLsizei, const GLenum*);

    // Goes through the whole list even after a miss and returns true only when every slot was
    // filled. A function added to the table needs its line here too.
    bool Load()
    {
        bool ok = true;
        auto load = [&ok](auto& slot, const char* name) {
            // The slot arrives as a reference, which is stripped from the type to get the function
            // pointer type to cast to.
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
        load(texSubImage2D, "glTexSubImage2D");
        load(framebufferTexture2D, "glFramebufferTexture2D");
        load(invalidateFramebuffer, "glInvalidateFramebuffer");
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
        // Zero stands for no object, since GL does not hand out zero as a name. A target has
        // either a renderbuffer or a texture as its colour, not both.
        GLuint renderbuffer = 0;
        GLuint texture = 0;
        GLuint framebuffer = 0;
    };

    // A texture target is what the present's scaling blit samples: one level, linear filtering.
    bool MakeTarget(GlesFunctions& gl, int width, int height, int samples, GlesTarget& out, std::string& error, bool asTexture = false)
    {
        // Takes away an error left by earlier GL work, so the check at the end judges this
        // function's own calls.
        gl.getError();
        // Textures are made single-sampled only; a request for more samples gets a renderbuffer
        // even when asTexture is set.
        if (asTexture && samples <= 1)
        {
            gl.genTextures(1, &out.texture);
            gl.bindTexture(GL_TEXTURE_2D, out.texture);
            // Storage of exactly one level goes with the non-mipmap filter below, so the texture
            // is complete and can be sampled.
            gl.texStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Clamping keeps linear filtering at the picture's edges from mixing in pixels of the
            // opposite edge.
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
        // The framebuffer stays bound on return, so callers must rebind what they need.
        const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
        const GLenum glError = gl.getError();
        // Both are tested because a failed storage call, such as one out of memory, shows up as a
        // GL error.
        if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR)
        {
            char text[160];
            std::snprintf(text, sizeof(text), "a %d x %d colour renderbuffer with %d samples cannot be made (framebuffer status 0x%x, GL error 0x%x)",
                          width, height, samples, status, glError);
            error = text;
            // A failure hands nothing back: the objects made so far are deleted and out returns to
            // zeros, so the caller has nothing to free.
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

    // Resetting the struct at the end makes a second call harmless, and the zero tests let partly
    // filled targets through.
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

    // The system surface: the layer's colour renderbuffer (its storage) and the framebuffer
    // presenting it.
    void ReleaseSystemSurfaceGLES(GlesFunctions& gl, GlesTarget& system) { FreeTarget(gl, system); }

    bool BuildSystemSurfaceGLES(GlesFunctions& gl, int width, int height, GlesTarget& system, std::string& error)
    {
        // The old storage goes before the new is made, so two full-size surfaces never need memory
        // together. The price is that a failed build leaves no surface at all.
        ReleaseSystemSurfaceGLES(gl, system);
        return MakeTarget(gl, width, height, 1, system, error);
    }

    // The layer's pixels held in a GL renderbuffer. The function table is kept by reference, so
    // the backend must outlive the storage, and its context has to be current whenever the storage
    // allocates, reads or is destroyed.
    class GlesLayerStorage : public uikit::LayerStorage
    {
    public:
        GlesLayerStorage(GlesFunctions& gl, uikit::SdlWindow* window) : m_GL(gl), m_Window(window) {}
        ~GlesLayerStorage() override { ReleaseSystemSurfaceGLES(m_GL, m_Target); }
        const char* Kind() const override { return "gles"; }
        bool Allocate(int width, int height, std::string& error) override
        {
            // A size refused here leaves the present storage and its dimensions as they were,
            // unlike a failure further down. A side equal to the maximum is still accepted.
            if (width <= 0 || height <= 0 || width > uikit::kMaxSurfaceSide || height > uikit::kMaxSurfaceSide)
            {
                error = "a layer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot be allocated";
                return false;
            }
            // The size is cleared before the build and set only after success. Since the build
            // frees the old target first, a failure thus reports 0 x 0 rather than the size of
            // storage that is gone.
            m_Width = m_Height = 0;
            if (!BuildSystemSurfaceGLES(m_GL, width, height, m_Target, error))
                return false;
            m_Width = width;
            m_Height = height;
            return true;
        }
        int GetWidth() const override { return m_Width; }
        int GetHeight() const override { return m_Height; }
        // Engine frames arrive through framebuffer blits; a picture from CPU memory (a paused
        // screen's) goes up as a texture and is blitted in, its rows turned bottom up.
        void Store(const uikit::PixelBuffer& frame) override
        {
            // A picture is taken only when it fits the layer exactly and has one sample; others
            // are dropped without a message, as is a picture that comes before Allocate.
            if (m_Target.framebuffer == 0 || frame.width != m_Width || frame.height != m_Height || frame.samples != 1)
                return;
            GlesTarget upload;
            std::string error;
            if (!MakeTarget(m_GL, m_Width, m_Height, 1, upload, error, true))
                return;
            // The flip buffer is a member so that repeated pictures of one size reuse its memory.
            m_Flipped.resize(frame.rgba.size());
            const size_t row = (size_t)m_Width * 4;
            // GL's first row is the bottom one. With a height of 3, rows 0, 1 and 2 of the copy
            // come from rows 2, 1 and 0 of the picture.
            for (int y = 0; y < m_Height; ++y)
                std::memcpy(m_Flipped.data() + (size_t)y * row, frame.rgba.data() + (size_t)(m_Height - 1 - y) * row, row);
            m_GL.bindTexture(GL_TEXTURE_2D, upload.texture);
            // Rows are packed without gaps. At 4 bytes a pixel each row's length is a multiple of
            // 4, which satisfies GL's default unpack alignment.
            m_GL.texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, m_Flipped.data());
            m_GL.bindTexture(GL_TEXTURE_2D, 0);
            m_GL.bindFramebuffer(GL_READ_FRAMEBUFFER, upload.framebuffer);
            m_GL.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Target.framebuffer);
            // A scissor left on by the engine would clip the blit to its rectangle.
            m_GL.disable(GL_SCISSOR_TEST);
            m_GL.blitFramebuffer(0, 0, m_Width, m_Height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            FreeTarget(m_GL, upload);
            // The bindings and the scissor were changed behind the device's back; without this
            // call it would go on trusting its cached values.
            GlesDeviceStateChangedOutside();
        }
        bool ReadPixels(std::vector<uint8_t>& out) override
        {
            if (m_Target.framebuffer == 0)
                return false;
            // The cast makes the multiplication run in size_t, so large layers do not overflow an
            // int.
            out.resize((size_t)m_Width * m_Height * 4);
            m_GL.bindFramebuffer(GL_READ_FRAMEBUFFER, m_Target.framebuffer);
            m_GL.readPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
            GlesDeviceStateChangedOutside();
            if (m_GL.getError() != GL_NO_ERROR)
                return false;
            // GL rows run bottom up; captures are top row first.
            const size_t row = (size_t)m_Width * 4;
            std::vector<uint8_t> swap(row);
            // Swaps rows from the two ends towards the middle. With a height of 5, row 0 changes
            // with 4 and 1 with 3, while row 2 is already in place.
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
        // The frame has to be in the layer's framebuffer by now, which is the work of
        // ResolveColorBuffer. Without a window a flush completes the present; with one, the pixels
        // are read back to memory, top row first, and handed to it. A failed read gives false and
        // the window is not touched.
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
        GLuint Renderbuffer() const { return m_Target.renderbuffer; }

    private:
        GlesFunctions& m_GL;
        // Not owned, and null when there is nothing to show the picture in.
        uikit::SdlWindow* m_Window;
        GlesTarget m_Target;
        int m_Width = 0, m_Height = 0;
        std::vector<uint8_t> m_Flipped;
    };

    // The GL objects of a display surface below its layer. The layer's own framebuffer is the
    // system framebuffer (not owned here). A target texture exists only when the rendering size
    // differs from the screen's, a multisampled framebuffer only with MSAA; without either the
    // engine renders straight into the system framebuffer and nothing is copied at present.
    struct GlesSurfaceBuffers
    {
        // Null until the struct has been attached to a function table; the destructor then has
        // nothing to delete.
        GlesFunctions* gl = nullptr;
        // A copy of the layer's current name, refreshed by SurfaceBuffers because a reallocated
        // layer gets new GL objects.
        GLuint systemFramebuffer = 0;
        GLuint systemColorRenderbuffer = 0;
        GLuint targetFramebuffer = 0, targetColorRT = 0;
        GLuint msaaFramebuffer = 0, msaaColorRenderbuffer = 0;
        GLuint depthRenderbuffer = 0;
        // The framebuffer that holds the depth renderbuffer, remembered so that it can be detached
        // there. Zero means that there is nothing to detach from.
        GLuint depthAttachedTo = 0;
        // The framebuffer the engine renders into.
        GLuint engineFramebuffer = 0;
        ~GlesSurfaceBuffers();
    };

    void ReleaseTargetSurfaceGLES(GlesSurfaceBuffers& b)
    {
        GlesFunctions& gl = *b.gl;
        // Unbinds first, so that none of the framebuffers deleted below is the bound one. The
        // depth renderbuffer is not touched here; ReleaseDepthBufferGLES handles it.
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (b.targetFramebuffer != 0)
            gl.deleteFramebuffers(1, &b.targetFramebuffer);
        if (b.targetColorRT != 0)
            gl.deleteTextures(1, &b.targetColorRT);
        if (b.msaaFramebuffer != 0)
            gl.deleteFramebuffers(1, &b.msaaFramebuffer);
        if (b.msaaColorRenderbuffer != 0)
            gl.deleteRenderbuffers(1, &b.msaaColorRenderbuffer);
        b.targetFramebuffer = b.targetColorRT = b.msaaFramebuffer = b.msaaColorRenderbuffer = 0;
    }

    // A renderbuffer is detached only from the bound framebuffer when it is deleted: the one it
    // was attached to is bound first (when it still exists).
    void ReleaseDepthBufferGLES(GlesSurfaceBuffers& b)
    {
        GlesFunctions& gl = *b.gl;
        if (b.depthRenderbuffer == 0)
            return;
        // Zero is also what the destructor and SurfaceBuffers write when the layer's framebuffer
        // may be gone; the renderbuffer is then simply deleted.
        if (b.depthAttachedTo != 0)
        {
            gl.bindFramebuffer(GL_FRAMEBUFFER, b.depthAttachedTo);
            // The packed buffer is attached at two points, so it has to be taken off both.
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        gl.deleteRenderbuffers(1, &b.depthRenderbuffer);
        b.depthRenderbuffer = b.depthAttachedTo = 0;
    }

    GlesSurfaceBuffers::~GlesSurfaceBuffers()
    {
        // A struct that was never given its function table made no GL objects.
        if (gl == nullptr)
            return;
        // The system framebuffer may be gone with its layer: nothing is detached from it.
        if (depthAttachedTo == systemFramebuffer)
            depthAttachedTo = 0;
        // Depth goes first because detaching binds the multisampled or target framebuffer, which
        // the next call deletes.
        ReleaseDepthBufferGLES(*this);
        ReleaseTargetSurfaceGLES(*this);
    }

    // Judges whichever framebuffer is bound at the moment, so the caller must have bound it and
    // cleared old errors beforehand. The text given in what only names the object in the message.
    bool FramebufferComplete(GlesFunctions& gl, const char* what, int width, int height, int samples, std::string& error)
    {
        const GLenum status = gl.checkFramebufferStatus(GL_FRAMEBUFFER);
        const GLenum glError = gl.getError();
        if (status == GL_FRAMEBUFFER_COMPLETE && glError == GL_NO_ERROR)
            return true;
        char text[192];
        std::snprintf(text, sizeof(text), "a %d x %d %s with %d samples cannot be made (framebuffer status 0x%x, GL error 0x%x)", width, height,
                      what, samples, status, glError);
        error = text;
        return false;
    }

    // Target texture (another rendering size) and multisampled colour (MSAA), as needed.
    bool BuildTargetSurfaceGLES(GlesSurfaceBuffers& b, const ZolvaDisplaySurfaceBase& s, std::string& error)
    {
        // Starting from nothing lets the same call serve both the first build and a rebuild after
        // a change of size or sample count.
        ReleaseTargetSurfaceGLES(b);
        GlesFunctions& gl = *b.gl;
        // Rendering at 1280 x 720 for a layer of 1920 x 1080 needs the texture in between; at
        // equal sizes it is left out and the extra copy is saved.
        if (s.targetW != s.systemW || s.targetH != s.systemH)
        {
            GlesTarget target;
            if (!MakeTarget(gl, s.targetW, s.targetH, 1, target, error, true))
                return false;
            b.targetFramebuffer = target.framebuffer;
            b.targetColorRT = target.texture;
        }
        // The multisampled buffer has the rendering size, not the layer's, because a resolve
        // cannot scale.
        if (s.msaaSamples > 1)
        {
            GlesTarget msaa;
            // If this fails after a target texture was made, the texture is already recorded in b
            // and the next release frees it.
            if (!MakeTarget(gl, s.targetW, s.targetH, s.msaaSamples, msaa, error))
                return false;
            b.msaaFramebuffer = msaa.framebuffer;
            b.msaaColorRenderbuffer = msaa.renderbuffer;
        }
        return true;
    }

    // The packed depth and stencil renderbuffer, on the first of the multisampled, target and
    // system framebuffers that exists.
    bool BuildDepthBufferGLES(GlesSurfaceBuffers& b, ZolvaDisplaySurfaceBase& s, std::string& error)
    {
        ReleaseDepthBufferGLES(b);
        // Zero says that the surface has no depth buffer. The real format is written only at the
        // end, so it stays zero after a failure.
        s.depthFormat = 0;
        if (s.disableDepthAndStencil)
            return true;
        GlesFunctions& gl = *b.gl;
        // Clears an older error, because FramebufferComplete counts a pending one as a failure of
        // this build.
        gl.getError();
        gl.genRenderbuffers(1, &b.depthRenderbuffer);
        gl.bindRenderbuffer(GL_RENDERBUFFER, b.depthRenderbuffer);
        // The sample count has to equal that of the colour attachment, or the framebuffer is
        // incomplete. The size follows the rendering size for the same surface.
        if (s.msaaSamples > 1)
            gl.renderbufferStorageMultisample(GL_RENDERBUFFER, s.msaaSamples, kGlesDepthFormat, s.targetW, s.targetH);
        else
            gl.renderbufferStorage(GL_RENDERBUFFER, kGlesDepthFormat, s.targetW, s.targetH);
        b.depthAttachedTo = b.msaaFramebuffer != 0 ? b.msaaFramebuffer : b.targetFramebuffer != 0 ? b.targetFramebuffer : b.systemFramebuffer;
        gl.bindFramebuffer(GL_FRAMEBUFFER, b.depthAttachedTo);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, b.depthRenderbuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, b.depthRenderbuffer);
        // On failure the renderbuffer's name stays in b, so the next release deletes it.
        if (!FramebufferComplete(gl, "depth/stencil renderbuffer", s.targetW, s.targetH, s.msaaSamples, error))
            return false;
        s.depthFormat = kGlesDepthFormat;
        return true;
    }

    // The framebuffer the engine renders into: the multisampled one, else the target, else the
    // layer's own. The main display's is the engine device's back buffer.
    void BuildEngineBuffersGLES(GlesSurfaceBuffers& b, const ZolvaDisplaySurfaceBase& s)
    {
        // The same order of choice as for the depth attachment, so the engine's colour and depth
        // meet in one framebuffer. With multisampling and a target texture both present, the
        // multisampled one wins.
        b.engineFramebuffer = b.msaaFramebuffer != 0 ? b.msaaFramebuffer : b.targetFramebuffer != 0 ? b.targetFramebuffer : b.systemFramebuffer;
        // The main display passes its framebuffer, size and sample count to the device; for other
        // displays the device only has to forget its cached state.
        if (s.engineBackBuffer)
            GlesSetDisplayBackBuffer(b.engineFramebuffer, s.targetW, s.targetH, s.msaaSamples);
        else
            GlesDeviceStateChangedOutside();
    }

    // Every piece below the layer; the engine no longer renders into any of them.
    void ReleaseEngineBuffersGLES(ZolvaDisplaySurfaceBase& s)
    {
        // Dropping the last reference runs the destructor of GlesSurfaceBuffers, which makes GL
        // calls, so the context must be current here.
        s.backendColorBuffer.reset();
        s.engineColorBuffer = uikit::PixelBuffer();
        s.engineDepthBuffer = 0;
    }

    // Tells the driver that contents are no longer needed, which spares tile-based GPUs from
    // writing them to memory. They are undefined afterwards, so this must follow the last copy out
    // of the framebuffer. It leaves that framebuffer bound.
    void Invalidate(GlesFunctions& gl, GLuint framebuffer, bool colour)
    {
        const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Colour comes first in the array so that it can be skipped: without it the pointer moves
        // on by one and two entries remain, depth and stencil.
        gl.invalidateFramebuffer(GL_FRAMEBUFFER, colour ? 3 : 2, colour ? all : all + 1);
    }
}

GlesRenderingBackend::GlesRenderingBackend(uikit::SdlWindow* window) : m_Window(window) {}
// Defined here because destroying the function table needs the complete GlesFunctions type, which
// exists only in this file.
GlesRenderingBackend::~GlesRenderingBackend() = default;

zplatform::EGLContextDesc GlesRenderingBackend::ContextDescription()
{
    // The engine draws into its own framebuffers: the context needs neither depth nor stencil.
    zplatform::EGLContextDesc desc;
    desc.esMajor = 3;
    desc.esMinor = 0;
    desc.depthBits = 0;
    desc.stencilBits = 0;
    return desc;
}

// Can be called again: with a context already there it succeeds at once. An api other than 2 or 3
// is refused without an error text.
bool GlesRenderingBackend::CreateContext(int api, std::string& error)
{
    if (api != 2 && api != 3)
        return false;
    if (!m_Context)
    {
        m_Context = zplatform::EGLContextGLES::Create(ContextDescription(), &error);
        if (!m_Context)
            return false;
        // The context has to be current before the entry points are loaded.
        if (!m_Context->MakeCurrent())
        {
            error = "the OpenGL ES context cannot be made current: " + m_Context->GetLastError();
            // Dropping the context lets a later call start afresh instead of taking this one for
            // usable.
            m_Context.reset();
            return false;
        }
        m_GL = std::make_unique<GlesFunctions>();
        if (!m_GL->Load())
        {
            error = "the OpenGL ES 3 entry points are missing";
            // Context and table are given up together, so a non-null m_GL tells the other methods
            // that there is a context as well.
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
    // The empty string covers a backend whose context was not created. Otherwise the context must
    // be current for the query.
    return m_GL ? reinterpret_cast<const char*>(m_GL->getString(GL_RENDERER)) : "";
}

// Needs a successful CreateContext before it, since the table is dereferenced without a test. The
// storage keeps referring to that table.
std::unique_ptr<uikit::LayerStorage> GlesRenderingBackend::CreateLayerStorage()
{
    return std::make_unique<GlesLayerStorage>(*m_GL, m_Window);
}

void* GlesRenderingBackend::NativeContext() { return m_Context.get(); }

// Passing false does nothing: the context is not released from the thread. The IsCurrent test
// avoids a needless switch.
void GlesRenderingBackend::MakeCurrent(bool current)
{
    if (current && m_Context && !m_Context->IsCurrent())
        m_Context->MakeCurrent();
}

namespace
{
    // Finds the surface's GL objects, making the struct on first use, and brings its copy of the
    // layer's names up to date. The build methods come through here, so they see the framebuffer
    // of a layer reallocated since the last build.
    GlesSurfaceBuffers& SurfaceBuffers(ZolvaDisplaySurfaceBase& s, GlesFunctions& gl)
    {
        if (!s.backendColorBuffer)
        {
            auto buffers = std::make_shared<GlesSurfaceBuffers>();
            buffers->gl = &gl;
            s.backendColorBuffer = buffers;
        }
        // The cast is unchecked and relies on this backend being the one that filled the field.
        auto* buffers = static_cast<GlesSurfaceBuffers*>(s.backendColorBuffer.get());
        if (auto* layer = dynamic_cast<GlesLayerStorage*>(s.layer.get()))
        {
            // A rebuilt layer has a new framebuffer; the old one went with whatever was on it.
            if (buffers->systemFramebuffer != layer->Framebuffer() && buffers->depthAttachedTo == buffers->systemFramebuffer)
                buffers->depthAttachedTo = 0;
            // Overwritten only after the comparison above, which needs the old name to tell
            // whether the depth buffer sat on the former layer.
            buffers->systemFramebuffer = layer->Framebuffer();
            buffers->systemColorRenderbuffer = layer->Renderbuffer();
        }
        return *buffers;
    }
}

bool GlesRenderingBackend::BuildTargetSurface(ZolvaDisplaySurfaceBase& s, std::string& error)
{
    if (!m_GL)
    {
        error = "no OpenGL ES context";
        return false;
    }
    MakeCurrent(true);
    // Starts at 1 so that a query that writes nothing still leaves a usable limit.
    GLint maxSamples = 1;
    m_GL->getIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A request for 8 samples with a limit of 4 becomes 4, and a limit of 0 gives 1. The result is
    // written back to the surface, so the depth buffer and the engine's back buffer use the same
    // count.
    if (s.msaaSamples > maxSamples)
        s.msaaSamples = maxSamples > 0 ? maxSamples : 1;
    s.engineColorBuffer = uikit::PixelBuffer();
    const bool ok = BuildTargetSurfaceGLES(SurfaceBuffers(s, *m_GL), s, error);
    // Runs after a failure too, because the bindings have changed by then in either case.
    GlesDeviceStateChangedOutside();
    return ok;
}

bool GlesRenderingBackend::BuildDepthBuffer(ZolvaDisplaySurfaceBase& s, std::string& error)
{
    if (!m_GL)
    {
        error = "no OpenGL ES context";
        return false;
    }
    MakeCurrent(true);
    // Has to follow BuildTargetSurface, which decides both the sample count and the framebuffer
    // that receives the depth buffer.
    const bool ok = BuildDepthBufferGLES(SurfaceBuffers(s, *m_GL), s, error);
    GlesDeviceStateChangedOutside();
    return ok;
}

void GlesRenderingBackend::BuildEngineBuffers(ZolvaDisplaySurfaceBase& s)
{
    if (!m_GL)
        return;
    // Last of the three build steps: it picks among framebuffers that the earlier ones have put in
    // place.
    BuildEngineBuffersGLES(SurfaceBuffers(s, *m_GL), s);
}

void GlesRenderingBackend::ClearColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    auto* buffers = static_cast<GlesSurfaceBuffers*>(s.backendColorBuffer.get());
    // Reads the field directly instead of through SurfaceBuffers, so clearing a surface that has
    // not been built creates nothing and returns.
    if (buffers == nullptr || buffers->engineFramebuffer == 0)
        return;
    // Turns components on a 0 to 255 scale into the 0 to 1 range GL expects: 255 becomes 1.0 and
    // 51 becomes 0.2.
    const float color[4] = {s.clearColor[0] / 255.0f, s.clearColor[1] / 255.0f, s.clearColor[2] / 255.0f, s.clearColor[3] / 255.0f};
    // When the device clears its back buffer itself, the GL work below is not needed; if it
    // reports false, the clear is done here.
    if (s.engineBackBuffer && GlesClearBackBuffer(color))
        return;
    GlesFunctions& gl = *m_GL;
    gl.bindFramebuffer(GL_FRAMEBUFFER, buffers->engineFramebuffer);
    gl.viewport(0, 0, s.targetW, s.targetH);
    // glClear obeys the scissor, so one left on would clear only part of the buffer.
    gl.disable(GL_SCISSOR_TEST);
    gl.clearColor(color[0], color[1], color[2], color[3]);
    gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GlesDeviceStateChangedOutside();
}

// Before the present: the multisampled frame is resolved (into the target texture, or straight
// into the layer), a target of another size is drawn onto the layer, and what the next frame
// does not need (depth and stencil, the intermediate buffers) is invalidated.
void GlesRenderingBackend::ResolveColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    auto* buffers = static_cast<GlesSurfaceBuffers*>(s.backendColorBuffer.get());
    auto* layer = dynamic_cast<GlesLayerStorage*>(s.layer.get());
    // A surface that was not built, or whose layer is of another kind, has nothing to resolve.
    if (buffers == nullptr || layer == nullptr)
        return;
    GlesSurfaceBuffers& b = *buffers;
    GlesFunctions& gl = *m_GL;
    // Blits honour the scissor the frame may have left on.
    gl.disable(GL_SCISSOR_TEST);
    if (b.msaaFramebuffer != 0)
    {
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, b.msaaFramebuffer);
        // With 4 samples at 1280 x 720 and a layer of 1920 x 1080, the frame goes first to the
        // target texture and is scaled in the next step. Without a target the sizes are equal and
        // it goes straight to the layer.
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, b.targetFramebuffer != 0 ? b.targetFramebuffer : layer->Framebuffer());
        // OpenGL ES 3 allows a resolve only between equal rectangles, hence the same size on both
        // sides.
        gl.blitFramebuffer(0, 0, s.targetW, s.targetH, 0, 0, s.targetW, s.targetH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        ++m_FramebufferBlits;
    }
    if (b.targetColorRT != 0)
    {
        // Drawn onto the layer by the device's blit program (which also encodes linear colour to
        // sRGB when the colour space asks for it); without the device, a filtered blit.
        if (GlesBlitProgram* program = GlesGetBlitProgram())
        {
            // The device's cached state forgets the shell's GL work first (that rebinds the
            // device's own framebuffer and viewport, so the layer is bound after it).
            GlesDeviceStateChangedOutside();
            gl.bindFramebuffer(GL_FRAMEBUFFER, layer->Framebuffer());
            // The viewport spans the whole layer, and that is what scales the target's picture to
            // the layer's size.
            gl.viewport(0, 0, layer->GetWidth(), layer->GetHeight());
            GlesBlitTextureWithProgram(*program, b.targetColorRT);
            ++m_ProgramBlits;
        }
        else
        {
            gl.bindFramebuffer(GL_READ_FRAMEBUFFER, b.targetFramebuffer);
            gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, layer->Framebuffer());
            // Linear filtering because source and destination differ in size here, unlike in the
            // resolve above.
            gl.blitFramebuffer(0, 0, s.targetW, s.targetH, 0, 0, layer->GetWidth(), layer->GetHeight(), GL_COLOR_BUFFER_BIT, GL_LINEAR);
            ++m_FramebufferBlits;
        }
    }
    // Comes after the copies, since the multisampled and target pictures are lost from here on.
    if (b.msaaFramebuffer != 0)
        Invalidate(gl, b.msaaFramebuffer, true);
    if (b.targetFramebuffer != 0)
        Invalidate(gl, b.targetFramebuffer, true);
    // True when the engine draws straight into the layer. Its colour is kept, because Present is
    // about to show it; depth and stencil are given up.
    if (b.depthRenderbuffer != 0 && b.depthAttachedTo == layer->Framebuffer())
        Invalidate(gl, layer->Framebuffer(), false);
    GlesDeviceStateChangedOutside();
}

void GlesRenderingBackend::ReleaseColorBuffer(ZolvaDisplaySurfaceBase& s)
{
    // Releasing the buffers deletes GL objects, and GL deletes names in whichever context is
    // current, so this one is selected first.
    if (m_Context)
        MakeCurrent(true);
    ReleaseEngineBuffersGLES(s);
}
