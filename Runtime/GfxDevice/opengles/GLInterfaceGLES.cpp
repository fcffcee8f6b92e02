/*
 * Shadows the GL state of one interface object and lets a request through only when it differs
 * from the shadow. InitInterface comes first: it loads the entry points, detects the caps and
 * builds the translation tables. ResetState then pushes defaults to GL with caching off and turns
 * caching on as its last step; from there on the wrappers skip redundant calls. Framebuffer
 * bindings are compared with the shadow even while caching is off. Framebuffer and vertex array
 * names carry the context that owns them, since such a name means nothing in another context.
 */
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>

namespace
{
// Not an owning pointer: InitInterface or SetGLInterfaceGLES sets it, and the destructor clears it
// if it still points at the dying object.
GLInterfaceGLES* s_CurrentGLInterface = nullptr;

// Owner recorded with name 0, which exists in every context. It differs from kGLNoContext, which
// marks an entry as unknown or deleted.
const GLContextHandle kGLAnyOwner = reinterpret_cast<GLContextHandle>(~uintptr_t(0));

// Callback for LoadGLESEntryPoints; userData must be the GLInterfaceGLES that LoadEntryPoints
// passes as this.
bool HasExtensionForLoader(void* userData, const char* name)
{
    return static_cast<GLInterfaceGLES*>(userData)->HasExtension(name);
}
}

GLContextHandle GetPlatformCurrentContext()
{
    void* ctx = zplatform::EGLContextGLES::GetCurrentNativeContext();
    // Null becomes the sentinel, so owner comparisons have a single value for "no context".
    return ctx != nullptr ? ctx : kGLNoContext;
}

GLInterfaceGLES* GetGLInterfaceGLES() { return s_CurrentGLInterface; }
void SetGLInterfaceGLES(GLInterfaceGLES* api) { s_CurrentGLInterface = api; }



// Fills the shadow only and makes no GL call. Caching stays off until ResetState, as these zeros
// are not yet known to match the context.
GLInterfaceGLES::GLInterfaceGLES() : m_Tables(new GLTranslationTables())
{
    m_Framebuffers[0] = m_Framebuffers[1] = {0, kGLAnyOwner};
    m_VertexArray = {0, kGLAnyOwner};
    m_DefaultVertexArray = {0, kGLAnyOwner};
    std::memset(m_Buffers, 0, sizeof(m_Buffers));
    std::memset(m_UniformBuffers, 0, sizeof(m_UniformBuffers));
    std::memset(m_TransformFeedbackBuffers, 0, sizeof(m_TransformFeedbackBuffers));
    std::memset(m_ShaderStorageBuffers, 0, sizeof(m_ShaderStorageBuffers));
    std::memset(m_AtomicCounterBuffers, 0, sizeof(m_AtomicCounterBuffers));
    std::memset(m_TextureNames, 0, sizeof(m_TextureNames));
    std::memset(m_TextureTargets, 0, sizeof(m_TextureTargets));
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
    // Stride 0xFFFFFFFF stands for "no pointer recorded", so a first real attribute setup does not
    // match the record.
    for (AttribRecord& a : m_Attribs)
        a = {0, 0xFFFFFFFFu, 0};
    m_CurrentContext = kGLNoContext;
    m_OwnerThread = pthread_self();
}

GLInterfaceGLES::~GLInterfaceGLES()
{
    // Another interface may have been published since; only this object's own registration is
    // withdrawn.
    if (s_CurrentGLInterface == this)
        s_CurrentGLInterface = nullptr;
    delete m_Tables;
}

bool GLInterfaceGLES::LoadEntryPoints(int level)
{
    return LoadGLESEntryPoints(gl, &HasExtensionForLoader, this, level);
}

// The order matters: the level and the emptied extension list must be in place before the entry
// points load, because the loader asks HasExtension, which reads both. The interface stays
// published even when false is returned, and error is written only when the library cannot be
// opened.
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
    {
        std::lock_guard<std::mutex> lock(m_ExtensionsMutex);
        m_Extensions.clear();
        m_ExtensionsRead = false;
    }
    if (!LoadEntryPoints(*level))
        return false;
    InitCapsGLES(*this, m_Caps, level);
    SetGraphicsCapsGLES(&m_Caps);
    // Reads m_Caps.level instead of the requested level, because cap detection may have lowered
    // it.
    m_Tables->BuildTables(m_Caps, m_Caps.level);
    for (uint32_t& t : m_TextureTargets)
        t = GL_TEXTURE_2D;
    return true;
}

// Only records the handle; making the context current on the platform is the caller's job. The
// sentinel is refused and changes nothing. The shadow is not reset here, but the new generation
// number makes callers set their vertex input again.
bool GLInterfaceGLES::SetCurrentContext(GLContextHandle handle)
{
    if (handle == kGLNoContext)
        return false;
    m_CurrentContext = handle;
    ++m_VertexInputGeneration;
    return true;
}

void GLInterfaceGLES::ResetState(uint32_t defaultFramebuffer, uint32_t defaultVertexArray)
{
    const GraphicsCapsGLES& caps = m_Caps;
    // Must precede the framebuffer and vertex array binds below: BindFramebuffer replaces a
    // non-zero name whose owner is not m_CurrentContext with an invalid one.
    m_CurrentContext = GetPlatformCurrentContext();
    m_OwnerThread = pthread_self();
    // With caching off the wrappers below reach GL even where the shadow already holds the
    // requested value. Otherwise a DepthMask(false) would be dropped whenever m_DepthMask was 0,
    // whatever GL really held.
    m_Caching = false;
    ++m_VertexInputGeneration;
    m_EnableBits = 0;
    gl.glDisable(GL_DEPTH_TEST);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    Enable(kGLCapDither);
    if (IsDesktopGLLevel(caps.level) && caps.hasMultisample)
        Enable(kGLCapMultisample);
    if (caps.isDesktopContext)
        Enable(kGLCapTextureCubeMapSeamless);
    if (caps.needsProgramPointSize)
        Enable(kGLCapProgramPointSize);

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
    // GL now holds a stencil state no record describes.
    m_LastStencilState = nullptr;

    SetCullMode(2);
    FrontFace(GL_CW);
    // Neither 0 nor 1, so the recorded mode matches no request.
    m_PolygonModeWire = -1;
    if (caps.hasPolygonMode)
        SetPolygonMode(false);
    m_ClipDistanceMask = 0;

    const int units = std::min<int>(caps.maxTextureUnits, kGLMaxTextureUnits);
    // Every byte 0xFF makes each entry 0xFFFFFFFF, a name that is not in use. Units beyond the
    // loop's limit keep that "unknown" value.
    std::memset(m_Samplers, 0xFF, sizeof(m_Samplers));
    if (caps.hasSamplerObjects)
        for (int u = 0; u < units; ++u)
            BindSamplerObject(u, 0);

    // The same marking as for the samplers: no slot claims to hold buffer 0 until it has been
    // bound. The guards below leave out targets the context does not have.
    std::memset(m_Buffers, 0xFF, sizeof(m_Buffers));
    BindBufferSlot(kGLBufferArray, 0);
    BindBufferSlot(kGLBufferElementArray, 0);
    if (caps.hasDrawIndirect)
        BindBufferSlot(kGLBufferDrawIndirect, 0);
    if (caps.hasCopyBuffer)
    {
        BindBufferSlot(kGLBufferCopyRead, 0);
        BindBufferSlot(kGLBufferCopyWrite, 0);
    }
    std::memset(m_UniformBuffers, 0xFF, sizeof(m_UniformBuffers));
    std::memset(m_TransformFeedbackBuffers, 0xFF, sizeof(m_TransformFeedbackBuffers));
    std::memset(m_ShaderStorageBuffers, 0xFF, sizeof(m_ShaderStorageBuffers));
    std::memset(m_AtomicCounterBuffers, 0xFF, sizeof(m_AtomicCounterBuffers));
    if (caps.hasUniformBuffers)
        for (int i = 0; i < std::min<int>(caps.maxUniformBufferBindings, kGLMaxUniformBindings); ++i)
            BindUniformBuffer(i, 0);
    m_PatchVertices = -1;
    if (caps.hasTransformFeedback)
        for (int i = 0; i < std::min<int>(caps.maxTransformFeedbackBuffers, kGLMaxTFBindings); ++i)
            BindTransformFeedbackBuffer(i, 0);
    if (caps.hasCompute)
    {
        for (int i = 0; i < std::min<int>(caps.maxShaderStorageBufferBindings, kGLMaxSSBOBindings); ++i)
            BindShaderStorageBuffer(i, 0);
        for (int i = 0; i < std::min<int>(caps.maxAtomicCounterBufferBindings, kGLMaxAtomicBindings); ++i)
            BindAtomicCounterBuffer(i, 0);
        BindBufferSlot(kGLBufferDispatchIndirect, 0);
    }

    UseProgram(0, false);
    m_ActiveUnit = -1;
    // Runs downwards so that unit 0 is the last one handled.
    for (int u = units - 1; u >= 0; --u)
    {
        m_TextureNames[u] = 0;
        BindTextureOnUnit(u, 0, GL_TEXTURE_2D);
    }
    // ES 2 has no row-length parameter in its core and would raise an error.
    if (caps.level >= kGLLevelES3)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Alignment 1 means rows without padding. A row of five 3-byte pixels takes 15 bytes, while
    // GL's default alignment of 4 would step 16 bytes per row.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // BindFramebuffer ignores m_Caching, so only an impossible entry makes the next binds reach
    // GL.
    m_Framebuffers[0] = m_Framebuffers[1] = {0xFFFFFFFFu, kGLNoContext};
    BindFramebuffer(0, defaultFramebuffer, m_CurrentContext);
    BindFramebuffer(1, 0, kGLAnyOwner);

    m_DefaultVertexArray = {defaultVertexArray, m_CurrentContext};
    if (caps.hasVertexArrayObject)
    {
        m_VertexArray = {0xFFFFFFFFu, kGLNoContext};
        BindVertexArray(m_DefaultVertexArray.name, m_DefaultVertexArray.owner);
    }
    for (AttribRecord& a : m_Attribs)
        a = {0, 0xFFFFFFFFu, 0};
    // All bits are set first so that every location looks enabled and its disable is not taken as
    // redundant. The assignment to 0 after the loop also drops the bits of locations the loop does
    // not visit, such as bits 15 to 31.
    m_EnabledAttribs = ~0u;
    for (int i = 0; i < std::min<int>(caps.maxVertexAttribs, kGLMaxVertexAttribs); ++i)
        DisableVertexAttribute(i);
    m_EnabledAttribs = 0;
    ++m_VertexInputGeneration;

    // No valid viewport or scissor has a width of -1, so the next request of either kind goes to
    // GL.
    m_Viewport[0] = m_Viewport[1] = m_Viewport[2] = m_Viewport[3] = -1;
    m_Scissor[0] = m_Scissor[1] = m_Scissor[2] = m_Scissor[3] = -1;
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1e30f;
    // Has to stay last: only now does the shadow describe GL well enough to skip calls.
    m_Caching = true;
}

// The bit is recorded even while caching is off, so the shadow is up to date once caching starts.
// For example kGLCapScissorTest, 13, uses bit 0x2000.
void GLInterfaceGLES::Enable(GLCap cap)
{
    const uint32_t bit = 1u << cap;
    if (m_Caching && (m_EnableBits & bit))
        return;
    m_EnableBits |= bit;
    gl.glEnable(gltables::kCapability[cap]);
}

void GLInterfaceGLES::Disable(GLCap cap)
{
    const uint32_t bit = 1u << cap;
    if (m_Caching && !(m_EnableBits & bit))
        return;
    m_EnableBits &= ~bit;
    gl.glDisable(gltables::kCapability[cap]);
}

void GLInterfaceGLES::BindFramebuffer(int which, uint32_t name, GLContextHandle owner)
{
    which = which != 0 ? 1 : 0;
    GLNameWithOwner& entry = m_Framebuffers[which];
    // Name 0 matches name 0 whatever the owners; any other name must match in both name and owner,
    // as two contexts can use the same number for different objects.
    if ((name == 0 && entry.name == 0) || (entry.name == name && entry.owner == owner))
        return;
    const GLenum target = m_Tables->GetFramebufferTarget(which);
    // With the single GL_FRAMEBUFFER target one bind sets both drawing and reading, so both
    // entries must follow.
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

// To free the object, call this while the owning context is current. On return fb holds the
// deleted marker, so a second call with it does nothing; name 0 is ignored too.
void GLInterfaceGLES::DeleteFramebuffer(GLNameWithOwner& fb, GLNameWithOwner fallback)
{
    if (fb.name == 0 || (fb.name == 0xFFFFFFFFu && fb.owner == kGLNoContext))
        return;
    // The fallback may be the very framebuffer being deleted; the default framebuffer then takes
    // its place.
    const GLNameWithOwner replacement = fallback == fb ? GLNameWithOwner{0, kGLAnyOwner} : fallback;
    // Rebinding comes before the delete: GL silently falls back to 0 when a bound framebuffer is
    // deleted, and the shadow would go on naming the dead one.
    if (m_Framebuffers[0] == fb)
        BindFramebuffer(0, replacement.name, replacement.owner);
    if (m_Framebuffers[1] == fb)
        BindFramebuffer(1, replacement.name, replacement.owner);
    // In a foreign context the number could belong to an unrelated framebuffer. 0xFFFFFFFF is
    // passed instead, since glDeleteFramebuffers ignores unused names.
    GLuint name = fb.owner == m_CurrentContext ? fb.name : 0xFFFFFFFFu;
    gl.glDeleteFramebuffers(1, &name);
    fb = {0xFFFFFFFFu, kGLNoContext};
}

void GLInterfaceGLES::ClearTargets(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth)
{
    if (mask == 0)
        return;
    // glClear obeys the colour mask, so masking red, green and blue keeps them intact. The call
    // bypasses ColorMask and its shadow: if the shadow held 7 (no alpha), GL ends with all
    // channels on, and the shadow is set to unknown below.
    if (alphaOnly)
        gl.glColorMask(0, 0, 0, 1);
    if (mask & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        // ES offers only the float form; the double form serves contexts that have it and lack ES
        // 2 compatibility.
        if (m_Caps.hasES2Compatibility || gl.glClearDepth == nullptr)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(depth);
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    if (alphaOnly)
        gl.glColorMask(1, 1, 1, 1);
    // The mask the shadow knows was put back only when it was all on.
    if (alphaOnly && m_ColorMask != 0x0F)
        m_ColorMask = 0xFF;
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
    // Also taken while the entry points are still loading and glGetStringi is not there yet.
    if (m_Caps.level <= kGLLevelES2 || gl.glGetStringi == nullptr)
    {
        const char* all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (all == nullptr)
            return false;
        // Whole tokens only: a longer name that begins with this one (a "_cube_map" sibling listed
        // first) must neither answer for it nor hide the exact name listed later.
        const size_t len = std::strlen(name);
        // strstr finds an empty name everywhere, so it is rejected up front.
        if (len == 0)
            return false;
        for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + 1, name))
        {
            // The start-of-string test comes first and keeps p[-1] from reading before the buffer.
            // Reading p[len] is within bounds, as it is at most the terminating zero.
            const bool startsToken = p == all || p[-1] == ' ';
            const char next = p[len];
            if (startsToken && (next == ' ' || next == 0))
                return true;
        }
        return false;
    }
    for (const std::string& e : IndexedExtensions())
        if (e == name)
            return true;
    return false;
}

// The lock covers only the filling. Callers walk the returned reference after it is released, so
// InitInterface, which clears the list, must not run meanwhile.
const std::vector<std::string>& GLInterfaceGLES::IndexedExtensions() const
{
    std::lock_guard<std::mutex> lock(m_ExtensionsMutex);
    if (!m_ExtensionsRead)
    {
        GLint n = 0;
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        m_Extensions.reserve(n > 0 ? static_cast<size_t>(n) : 0);
        for (GLint i = 0; i < n; ++i)
        {
            const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            m_Extensions.emplace_back(e != nullptr ? e : "");
        }
        m_ExtensionsRead = true;
    }
    return m_Extensions;
}

// The indexed form puts a space before each name, so two extensions give " A B" with a leading
// space; the single-string form is returned as the driver wrote it.
std::string GLInterfaceGLES::GetExtensionString() const
{
    if (m_Caps.level <= kGLLevelES2 || gl.glGetStringi == nullptr)
    {
        const char* all = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        return all != nullptr ? all : "";
    }
    std::string result;
    for (const std::string& e : IndexedExtensions())
    {
        result += " ";
        result += e;
    }
    return result;
}

std::string GLInterfaceGLES::GetDriverString(int which) const
{
    // The three enums are consecutive: 0 gives the vendor, 1 the renderer, 2 the version.
    const char* s = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + static_cast<GLenum>(which)));
    return s != nullptr ? s : "";
}

// Only for parameters with a single value, because GL would write further values past v. If GL
// rejects pname, the result is 0.
int GLInterfaceGLES::GetInteger(uint32_t pname) const
{
    GLint v = 0;
    gl.glGetIntegerv(pname, &v);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Device-layer state kept in the same shadow (viewport, masks, depth, blend of target 0, winding).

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
    // One bit per channel, red lowest: red, green and blue without alpha make 7. The result never
    // exceeds 15, so the unknown value 0xFF matches no request.
    const uint8_t mask = (r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0);
    if (m_Caching && m_ColorMask == mask)
        return;
    m_ColorMask = mask;
    gl.glColorMask(r, g, b, a);
}

void GLInterfaceGLES::DepthMask(bool write)
{
    // The shadow is an int because -1, its initial value, means unknown and equals neither 0 nor
    // 1.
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
    // The forgotten state is 0, which is not a blend equation, so the next call goes through.
    if (m_Caching && m_BlendEq[0] == rgb && m_BlendEq[1] == alpha)
        return;
    m_BlendEq[0] = rgb;
    m_BlendEq[1] = alpha;
    gl.glBlendEquationSeparate(rgb, alpha);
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
    // When the offset is off, the factors are sent neither to GL nor to the shadow, and both keep
    // the earlier pair. The sequence (1, 1), (0, 0), (1, 1) therefore only switches the capability
    // back on at the third call.
    if (!on || (m_Caching && m_PolygonOffset[0] == factor && m_PolygonOffset[1] == units))
        return;
    m_PolygonOffset[0] = factor;
    m_PolygonOffset[1] = units;
    gl.glPolygonOffset(factor, units);
}
