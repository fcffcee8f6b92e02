// Framebuffer blits (resolving, scaling), draw buffers, framebuffer bit depths and renderbuffers.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

namespace
{
// An all-ones handle that stands in as the owner where the framebuffer name is 0 and no particular
// context is meant.
const GLContextHandle kGLAnyOwnerBlit = reinterpret_cast<GLContextHandle>(~uintptr_t(0));
}

void GLInterfaceGLES::BlitFramebuffer(GLNameWithOwner source, int readBufferIndex, GLNameWithOwner destination, GLNameWithOwner resolve,
                                      const int sourcePosition[2], const int sourceSize[2], const int destinationPosition[2],
                                      const int destinationSize[2], int maskIndex)
{
    if (gl.glBlitFramebuffer == nullptr || maskIndex < 0 || maskIndex >= kGLBlitMaskCount)
        return;
    // Slot 1 holds the read framebuffer and slot 0 the draw framebuffer. Both are saved here
    // because the blit rebinds them, and both are put back at the end.
    const GLNameWithOwner savedRead = m_Framebuffers[1];
    const GLNameWithOwner savedDraw = m_Framebuffers[0];

    // GL_SAMPLES describes the draw framebuffer, so the source is bound there for a moment to
    // learn whether it is multisampled.
    BindFramebuffer(0, source.name, source.owner);
    const bool multisampled = GetInteger(GL_SAMPLES) != 0;
    const bool sameSize = sourceSize[0] == destinationSize[0] && sourceSize[1] == destinationSize[1];
    // A 1:1 copy needs no filtering. A scaled multisampled source takes the scaled-resolve filter,
    // which is used only when hasBlitScaled holds; otherwise the two-step path below picks its own
    // filters.
    const GLenum filter = sameSize ? GLenum(GL_NEAREST) : (multisampled ? GLenum(glext::kGL_SCALED_RESOLVE_FASTEST_EXT) : GLenum(GL_LINEAR));

    // The read buffer is state of the bound read framebuffer, so it must be queried before the
    // source replaces that framebuffer.
    const GLint savedReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source.name, source.owner);
    // Index 1 leaves the source's read buffer as it is. Other indices select from the table, and
    // one outside it selects GL_NONE.
    const bool setReadBuffer = readBufferIndex != 1 && gl.glReadBuffer != nullptr;
    if (setReadBuffer)
    {
        // The default framebuffer (also a foreign name, bound as none) reads its back buffer.
        const bool defaultSource = source.name == 0 || source.owner != m_CurrentContext;
        const GLenum readBuffer = defaultSource ? GL_BACK
                                  : (readBufferIndex >= 0 && readBufferIndex < kGLReadBufferCount ? gltables::kReadBuffer[readBufferIndex] : GL_NONE);
        gl.glReadBuffer(readBuffer);
    }
    const GLbitfield mask = gltables::kBlitMask[maskIndex];
    const GLint sx0 = sourcePosition[0], sy0 = sourcePosition[1];
    // GL takes corner coordinates, not sizes: position 10 with size 100 gives the range 10 to 110,
    // whose end is exclusive.
    const GLint sx1 = sx0 + sourceSize[0], sy1 = sy0 + sourceSize[1];
    const GLint dx0 = destinationPosition[0], dy0 = destinationPosition[1];
    const GLint dx1 = dx0 + destinationSize[0], dy1 = dy0 + destinationSize[1];
    // Without the scaled-blit extension GL cannot resolve and scale in one call. Going from
    // 1920x1080 to 960x540, the first blit resolves at 1920x1080 and the second shrinks the
    // result. The resolve framebuffer must cover the source rectangle, since the same coordinates
    // are used in it.
    if (!sameSize && multisampled && !m_Caps.hasBlitScaled)
    {
        // Resolve at the source size first, then scale the resolved image.
        BindFramebuffer(0, resolve.name, resolve.owner);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        BindFramebuffer(1, resolve.name, resolve.owner);
        BindFramebuffer(0, destination.name, destination.owner);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination.name, destination.owner);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    // The saved read framebuffer has to be bound again before glReadBuffer, or the saved value
    // would be applied to the wrong framebuffer.
    BindFramebuffer(1, savedRead.name, savedRead.owner);
    if (setReadBuffer)
        gl.glReadBuffer(static_cast<GLenum>(savedReadBuffer));
    BindFramebuffer(0, savedDraw.name, savedDraw.owner);
}

void GLInterfaceGLES::BlitFramebufferSameSize(GLNameWithOwner source, int readBufferIndex, GLNameWithOwner destination, int width, int height,
                                              int maskIndex)
{
    if (!m_Caps.hasBlitFramebuffer)
        return;
    const int origin[2] = {0, 0};
    const int size[2] = {width, height};
    // Equal sizes keep BlitFramebuffer out of its two-step path, so the resolve argument is never
    // bound and name 0 can fill its place.
    BlitFramebuffer(source, readBufferIndex, destination, {0, kGLAnyOwnerBlit}, origin, size, origin, size, maskIndex);
}

void GLInterfaceGLES::SetDrawBuffers(int count, const uint32_t* attachments)
{
    if (count <= 0 || attachments == nullptr)
        return;
    // glDrawBuffer exists on desktop GL only and takes a single buffer, so lists of several, other
    // API levels and a missing entry point use glDrawBuffers.
    if (!IsDesktopGLLevel(m_Caps.level) || count > 1 || gl.glDrawBuffer == nullptr)
    {
        if (gl.glDrawBuffers != nullptr)
            gl.glDrawBuffers(count, attachments);
    }
    else
        gl.glDrawBuffer(attachments[0]);
}

GLFramebufferBits GLInterfaceGLES::GetFramebufferBits()
{
    // Zeroed first, so sample and coverage counts stay 0 where the capability is absent and GL is
    // not asked. The values describe the framebuffer bound at the time of the call.
    GLFramebufferBits bits = {};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (m_Caps.hasMultisample)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps.hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(glext::kGL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetInteger(glext::kGL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

uint32_t GLInterfaceGLES::CreateRenderbuffer(int samples, int graphicsFormat, int width, int height)
{
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internalFormat = m_Tables->GetFormatRecord(static_cast<GraphicsFormat>(graphicsFormat)).internalFormat;
    // A count of 0 or 1 means plain storage, as does any count on a device without multisampled
    // renderbuffers; the caller gets no sign of that fallback.
    if (samples > 1 && m_Caps.hasMultisample && gl.glRenderbufferStorageMultisample != nullptr)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    // Leaves no renderbuffer bound, so a binding the caller had before is not restored.
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void GLInterfaceGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == 0xFFFFFFFFu)
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint n = name;
    gl.glDeleteRenderbuffers(1, &n);
    // Same marker as for deleted buffers: another call with this variable returns at the first
    // test.
    name = 0xFFFFFFFFu;
}
