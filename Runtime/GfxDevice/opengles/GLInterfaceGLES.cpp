#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

#include <cstring>
#include <pthread.h>

namespace
{
GLInterfaceGLES* s_CurrentGLInterface = nullptr;

const GLenum kGLCapEnums[kGLCapCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    0x8DB9 /* GL_FRAMEBUFFER_SRGB */, 0x0B20 /* GL_LINE_SMOOTH */, 0x809D /* GL_MULTISAMPLE */,
    GL_POLYGON_OFFSET_FILL, 0x2A02 /* GL_POLYGON_OFFSET_LINE */, GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST, 0x884F /* GL_TEXTURE_CUBE_MAP_SEAMLESS */,
    0x8642 /* GL_PROGRAM_POINT_SIZE */, 0x864F /* GL_DEPTH_CLAMP */,
};

const GLenum kGLBufferTargetEnums[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
};
const GLenum kGLIndexedTargetEnums[kGLIndexedTargetCount] = {
    GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};
const int kGLIndexedTargetLimits[kGLIndexedTargetCount] = {kGLMaxUniformBindings, kGLMaxTFBindings,
                                                           kGLMaxSSBOBindings, kGLMaxAtomicBindings};

bool HasExtensionForLoader(void* userData, const char* name)
{
    return static_cast<GLInterfaceGLES*>(userData)->HasExtension(name);
}
}

GLContextHandle GetPlatformCurrentContext()
{
    void* ctx = zplatform::EGLContextGLES::GetCurrentNativeContext();
    return ctx != nullptr ? ctx : kGLNoContext;
}

GLInterfaceGLES* GetGLInterfaceGLES() { return s_CurrentGLInterface; }
void SetGLInterfaceGLES(GLInterfaceGLES* api) { s_CurrentGLInterface = api; }

const char* GetGLErrorText(uint32_t code)
{
    switch (code)
    {
        case 0x0500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x0501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x0502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x0503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x0504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x0505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x0506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

GLInterfaceGLES::GLInterfaceGLES()
{
    m_Framebuffers[0] = m_Framebuffers[1] = {0, reinterpret_cast<GLContextHandle>(~uintptr_t(0))};
    m_VertexArray = {0, reinterpret_cast<GLContextHandle>(~uintptr_t(0))};
    std::memset(m_Buffers, 0xFF, sizeof(m_Buffers));
    std::memset(m_IndexedBuffers, 0xFF, sizeof(m_IndexedBuffers));
    std::memset(m_TextureNames, 0, sizeof(m_TextureNames));
    for (uint32_t& t : m_TextureTargets)
        t = GL_TEXTURE_2D;
    std::memset(m_Samplers, 0xFF, sizeof(m_Samplers));
    m_CurrentContext = kGLNoContext;
    for (AttribRecord& a : m_Attribs)
        a = {0, 0xFFFFFFFFu, 0};
}

GLInterfaceGLES::~GLInterfaceGLES()
{
    if (s_CurrentGLInterface == this)
        s_CurrentGLInterface = nullptr;
}

bool GLInterfaceGLES::InitInterface(int* level, std::string* error)
{
    m_CurrentContext = GetPlatformCurrentContext();
    s_CurrentGLInterface = this;
    const char* libError = nullptr;
    if (!OpenGLESLibrary(&libError))
    {
        if (error != nullptr)
            *error = libError;
        return false;
    }
    m_Caps.level = *level;
    if (!LoadGLESEntryPoints(gl, &HasExtensionForLoader, this))
        return false;
    InitCapsGLES(*this, m_Caps, level);
    SetGraphicsCapsGLES(&m_Caps);
    return true;
}

bool GLInterfaceGLES::SetCurrentContext(GLContextHandle handle)
{
    if (handle == kGLNoContext)
        return false;
    m_CurrentContext = handle;
    return true;
}

void GLInterfaceGLES::ResetState(uint32_t defaultFramebuffer)
{
    const GraphicsCapsGLES& caps = m_Caps;
    m_CurrentContext = GetPlatformCurrentContext();
    m_Caching = false;
    m_EnableBits = 0;
    gl.glDisable(GL_DEPTH_TEST);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    Enable(kGLCapDither);

    DepthMask(false);
    Enable(kGLCapDepthTest);
    DepthFunc(GL_ALWAYS);
    ColorMask(true, true, true, true);
    BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);
    CullMode(2);
    FrontFace(GL_CW);

    const int units = caps.maxTextureUnits < kGLMaxTextureUnits ? caps.maxTextureUnits : kGLMaxTextureUnits;
    std::memset(m_Samplers, 0xFF, sizeof(m_Samplers));
    if (caps.hasSamplerObjects)
        for (int u = 0; u < units; ++u)
            BindSampler(u, 0);

    std::memset(m_Buffers, 0xFF, sizeof(m_Buffers));
    BindBuffer(kGLBufferArray, 0);
    BindBuffer(kGLBufferElementArray, 0);
    if (caps.hasDrawIndirect)
        BindBuffer(kGLBufferDrawIndirect, 0);
    if (caps.hasCopyBuffer)
    {
        BindBuffer(kGLBufferCopyRead, 0);
        BindBuffer(kGLBufferCopyWrite, 0);
    }
    std::memset(m_IndexedBuffers, 0xFF, sizeof(m_IndexedBuffers));
    if (caps.hasUniformBuffers)
        for (int i = 0; i < caps.maxUniformBufferBindings; ++i)
            BindBufferBase(kGLIndexedUniform, i, 0);
    if (caps.hasTransformFeedback)
        for (int i = 0; i < caps.maxTransformFeedbackBuffers; ++i)
            BindBufferBase(kGLIndexedTransformFeedback, i, 0);
    if (caps.hasCompute)
    {
        for (int i = 0; i < caps.maxShaderStorageBufferBindings; ++i)
            BindBufferBase(kGLIndexedShaderStorage, i, 0);
        for (int i = 0; i < caps.maxAtomicCounterBufferBindings; ++i)
            BindBufferBase(kGLIndexedAtomicCounter, i, 0);
        BindBuffer(kGLBufferDispatchIndirect, 0);
    }

    UseProgram(0);
    m_ActiveUnit = -1;
    for (int u = units - 1; u >= 0; --u)
    {
        m_TextureNames[u] = 0;
        BindTexture(u, 0, GL_TEXTURE_2D);
    }
    if (caps.level >= kGLLevelES3)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_Framebuffers[0] = m_Framebuffers[1] = {0xFFFFFFFFu, kGLNoContext};
    BindFramebuffer(0, defaultFramebuffer, m_CurrentContext);
    BindFramebuffer(1, 0, reinterpret_cast<GLContextHandle>(~uintptr_t(0)));

    if (caps.hasVertexArrayObject)
    {
        m_VertexArray = {0xFFFFFFFFu, kGLNoContext};
        BindVertexArray(0);
    }
    m_EnabledAttribs = ~0u;
    EnableVertexAttribs(0);
    for (AttribRecord& a : m_Attribs)
        a = {0, 0xFFFFFFFFu, 0};
    m_Viewport[0] = m_Viewport[1] = m_Viewport[2] = m_Viewport[3] = -1;
    m_Scissor[0] = m_Scissor[1] = m_Scissor[2] = m_Scissor[3] = -1;
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1e30f;
    m_Caching = true;
}

void GLInterfaceGLES::Enable(GLCap cap)
{
    const uint32_t bit = 1u << cap;
    if (m_Caching && (m_EnableBits & bit))
        return;
    m_EnableBits |= bit;
    gl.glEnable(kGLCapEnums[cap]);
}

void GLInterfaceGLES::Disable(GLCap cap)
{
    const uint32_t bit = 1u << cap;
    if (m_Caching && !(m_EnableBits & bit))
        return;
    m_EnableBits &= ~bit;
    gl.glDisable(kGLCapEnums[cap]);
}

void GLInterfaceGLES::BindFramebuffer(int which, uint32_t name, GLContextHandle owner)
{
    GLNameWithOwner& entry = m_Framebuffers[which];
    if ((name == 0 && entry.name == 0) || (entry.name == name && entry.owner == owner))
        return;
    GLenum target = GL_FRAMEBUFFER;
    if (m_Caps.hasMultisampleResolve)
        target = which == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    if (target == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = {name, owner};
    else
        entry = {name, owner};
    // A name of another context would name an unrelated object here: GL refuses the invalid name.
    const uint32_t bound = name != 0 && owner != m_CurrentContext ? 0xFFFFFFFFu : name;
    gl.glBindFramebuffer(target, bound);
}

GLNameWithOwner GLInterfaceGLES::GenFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return {name, m_CurrentContext};
}

void GLInterfaceGLES::DeleteFramebuffer(GLNameWithOwner& fb, GLNameWithOwner fallback)
{
    if (fb.name == 0 || (fb.name == 0xFFFFFFFFu && fb.owner == kGLNoContext))
        return;
    const GLNameWithOwner replacement =
        fallback == fb ? GLNameWithOwner{0, reinterpret_cast<GLContextHandle>(~uintptr_t(0))} : fallback;
    if (m_Framebuffers[0] == fb)
        BindFramebuffer(0, replacement.name, replacement.owner);
    if (m_Framebuffers[1] == fb)
        BindFramebuffer(1, replacement.name, replacement.owner);
    GLuint name = fb.owner == m_CurrentContext ? fb.name : 0xFFFFFFFFu;
    gl.glDeleteFramebuffers(1, &name);
    fb = {0xFFFFFFFFu, kGLNoContext};
}

void GLInterfaceGLES::BindBuffer(GLBufferTarget target, uint32_t name)
{
    if (m_Caching && m_Buffers[target] == name)
        return;
    m_Buffers[target] = name;
    gl.glBindBuffer(kGLBufferTargetEnums[target], name);
}

void GLInterfaceGLES::BindBufferBase(GLIndexedBufferTarget target, int index, uint32_t name)
{
    if (index < 0 || index >= kGLIndexedTargetLimits[target])
        return;
    if (m_Caching && m_IndexedBuffers[target][index] == name)
        return;
    m_IndexedBuffers[target][index] = name;
    gl.glBindBufferBase(kGLIndexedTargetEnums[target], static_cast<GLuint>(index), name);
}

void GLInterfaceGLES::OnBufferDeleted(uint32_t name)
{
    // GL unbinds a deleted buffer from the current bindings: the shadow follows.
    for (uint32_t& b : m_Buffers)
        if (b == name)
            b = 0;
    for (auto& row : m_IndexedBuffers)
        for (uint32_t& b : row)
            if (b == name)
                b = 0;
    // A later buffer may get the same name: attribute records of this one must not match it.
    for (AttribRecord& a : m_Attribs)
        if ((a.key & 0xFFFFFFFFu) == name)
            a = {0, 0xFFFFFFFFu, 0};
}

void GLInterfaceGLES::BindVertexArray(uint32_t name)
{
    if (m_Caching && m_VertexArray.name == name && m_VertexArray.owner == m_CurrentContext)
        return;
    m_VertexArray = {name, m_CurrentContext};
    gl.glBindVertexArray(name);
}

void GLInterfaceGLES::UseProgram(uint32_t program)
{
    if (m_Caching && m_Program == program)
        return;
    m_Program = program;
    gl.glUseProgram(program);
}

void GLInterfaceGLES::OnProgramDeleted(uint32_t program)
{
    if (m_Program == program)
        m_Program = 0;
}

void GLInterfaceGLES::ActiveTextureUnit(int unit)
{
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GLInterfaceGLES::BindTexture(int unit, uint32_t name, uint32_t target)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_Caching && m_TextureNames[unit] == name && m_TextureTargets[unit] == target)
        return;
    ActiveTextureUnit(unit);
    m_TextureNames[unit] = name;
    m_TextureTargets[unit] = target;
    gl.glBindTexture(target, name);
}

void GLInterfaceGLES::BindSampler(int unit, uint32_t sampler)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (m_Caching && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<GLuint>(unit), sampler);
}

void GLInterfaceGLES::UnbindTextureEverywhere(uint32_t name)
{
    for (int u = 0; u < kGLMaxTextureUnits; ++u)
        if (m_TextureNames[u] == name)
            m_TextureNames[u] = 0; // GL unbinds a deleted texture itself
}

void GLInterfaceGLES::Viewport(int x, int y, int w, int h)
{
    if (m_Caching && m_Viewport[0] == x && m_Viewport[1] == y && m_Viewport[2] == w && m_Viewport[3] == h)
        return;
    m_Viewport[0] = x; m_Viewport[1] = y; m_Viewport[2] = w; m_Viewport[3] = h;
    gl.glViewport(x, y, w, h);
}

void GLInterfaceGLES::Scissor(int x, int y, int w, int h)
{
    if (m_Caching && m_Scissor[0] == x && m_Scissor[1] == y && m_Scissor[2] == w && m_Scissor[3] == h)
        return;
    m_Scissor[0] = x; m_Scissor[1] = y; m_Scissor[2] = w; m_Scissor[3] = h;
    gl.glScissor(x, y, w, h);
}

void GLInterfaceGLES::ColorMask(bool r, bool g, bool b, bool a)
{
    const uint8_t mask = (r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0);
    if (m_Caching && m_ColorMask == mask)
        return;
    m_ColorMask = mask;
    gl.glColorMask(r, g, b, a);
}

void GLInterfaceGLES::DepthMask(bool write)
{
    if (m_Caching && m_DepthMask == (write ? 1 : 0))
        return;
    m_DepthMask = write ? 1 : 0;
    gl.glDepthMask(write);
}

void GLInterfaceGLES::DepthFunc(uint32_t func)
{
    if (m_Caching && m_DepthFunc == func)
        return;
    m_DepthFunc = func;
    gl.glDepthFunc(func);
}

void GLInterfaceGLES::BlendFuncSeparate(uint32_t src, uint32_t dst, uint32_t srcA, uint32_t dstA)
{
    if (m_Caching && m_Blend[0] == src && m_Blend[1] == dst && m_Blend[2] == srcA && m_Blend[3] == dstA)
        return;
    m_Blend[0] = src; m_Blend[1] = dst; m_Blend[2] = srcA; m_Blend[3] = dstA;
    gl.glBlendFuncSeparate(src, dst, srcA, dstA);
}

void GLInterfaceGLES::BlendEquationSeparate(uint32_t rgb, uint32_t alpha)
{
    if (m_Caching && m_BlendEq[0] == rgb && m_BlendEq[1] == alpha)
        return;
    m_BlendEq[0] = rgb;
    m_BlendEq[1] = alpha;
    gl.glBlendEquationSeparate(rgb, alpha);
}

void GLInterfaceGLES::CullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        Disable(kGLCapCullFace);
        return;
    }
    Enable(kGLCapCullFace);
    gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
}

void GLInterfaceGLES::FrontFace(uint32_t face)
{
    if (m_Caching && m_FrontFace == face)
        return;
    m_FrontFace = face;
    gl.glFrontFace(face);
}

void GLInterfaceGLES::PolygonOffset(float factor, float units)
{
    const bool on = factor != 0.0f || units != 0.0f;
    SetEnabled(kGLCapPolygonOffsetFill, on);
    if (!on || (m_Caching && m_PolygonOffset[0] == factor && m_PolygonOffset[1] == units))
        return;
    m_PolygonOffset[0] = factor;
    m_PolygonOffset[1] = units;
    gl.glPolygonOffset(factor, units);
}

void GLInterfaceGLES::EnableVertexAttribs(uint32_t mask)
{
    const int count = m_Caps.maxVertexAttribs < kGLMaxVertexAttribs ? m_Caps.maxVertexAttribs : kGLMaxVertexAttribs;
    const uint32_t changed = m_Caching ? (mask ^ m_EnabledAttribs) : ~0u;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t bit = 1u << i;
        if (!(changed & bit))
            continue;
        if (mask & bit)
            gl.glEnableVertexAttribArray(static_cast<GLuint>(i));
        else
            gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
    m_EnabledAttribs = mask;
}

void GLInterfaceGLES::VertexAttribPointer(int location, uint32_t buffer, int components, uint32_t type, bool normalized,
                                          uint32_t stride, uint64_t offset)
{
    if (location < 0 || location >= kGLMaxVertexAttribs)
        return;
    const uint64_t key = uint64_t(buffer) | (uint64_t(type & 0xFFFF) << 32) | (uint64_t(components & 0xFF) << 48) |
                         (uint64_t(normalized ? 1 : 0) << 56);
    AttribRecord& a = m_Attribs[location];
    if (m_Caching && a.key == key && a.stride == stride && a.offset == offset)
        return;
    a = {key, stride, offset};
    BindBuffer(kGLBufferArray, buffer);
    gl.glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalized ? GL_TRUE : GL_FALSE,
                             static_cast<GLsizei>(stride), reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void GLInterfaceGLES::ClearTargets(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(0, 0, 0, 1);
    if (mask & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (mask & GL_DEPTH_BUFFER_BIT)
        gl.glClearDepthf(depth);
    if (mask & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    if (alphaOnly)
        gl.glColorMask(1, 1, 1, 1);
}

void GLInterfaceGLES::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

bool GLInterfaceGLES::HasExtension(const char* name) const
{
    if (CommandLineHasArgument("no-extensions") || gl.glGetString == nullptr)
        return false;
    if (m_Caps.level <= kGLLevelES2 || gl.glGetStringi == nullptr)
    {
        const char* all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return false;
        // Only the first occurrence counts: a longer name that begins with this one says no.
        const char* p = std::strstr(all, name);
        if (p == nullptr)
            return false;
        const char next = p[std::strlen(name)];
        return next == ' ' || next == 0;
    }
    GLint n = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i)
    {
        const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e != nullptr && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

std::string GLInterfaceGLES::GetExtensionString() const
{
    if (m_Caps.level <= kGLLevelES2 || gl.glGetStringi == nullptr)
    {
        const char* all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        return all != nullptr ? all : "";
    }
    std::string result;
    GLint n = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i)
    {
        result += " ";
        const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        result += e != nullptr ? e : "";
    }
    return result;
}

std::string GLInterfaceGLES::GetDriverString(int which) const
{
    const char* s = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + static_cast<GLenum>(which)));
    return s != nullptr ? s : "";
}

int GLInterfaceGLES::GetInteger(uint32_t pname) const
{
    GLint v = 0;
    gl.glGetIntegerv(pname, &v);
    return v;
}

bool GLInterfaceGLES::CheckGLErrors(const char* prefix, const char* file, int line)
{
    if (gl.glGetError == nullptr)
        return true;
    const int kMaxReported = 10;
    int reported = 0;
    for (;;)
    {
        const GLenum code = gl.glGetError();
        if (code == GL_NO_ERROR)
            return reported == 0;
        std::string message = prefix != nullptr ? std::string(prefix) + ": " + GetGLErrorText(code) : GetGLErrorText(code);
        LogString(message.c_str(), 0, file, line, kLogModeAssert, 0, 0);
        if (++reported > kMaxReported)
        {
            // The rest stay queued for the next checkpoint.
            PrintfConsole("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            return false;
        }
    }
}
