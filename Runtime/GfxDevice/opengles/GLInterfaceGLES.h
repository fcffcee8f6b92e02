#pragma once

// The one object through which the back end calls OpenGL ES: the entry-point table and a shadow
// of the GL state the back end changes. State wrappers compare the request with the shadow and
// skip the GL call when nothing would change (while caching is on); ResetState forces GL and the
// shadow to known defaults and turns caching on.

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdint>
#include <string>

enum GLCap
{
    kGLCapBlend = 0,
    kGLCapCullFace = 1,
    kGLCapDebugOutput = 2,
    kGLCapDebugOutputSynchronous = 3,
    kGLCapDepthTest = 4,
    kGLCapDither = 5,
    kGLCapFramebufferSRGB = 6,
    kGLCapLineSmooth = 7,
    kGLCapMultisample = 8,
    kGLCapPolygonOffsetFill = 9,
    kGLCapPolygonOffsetLine = 10,
    kGLCapRasterizerDiscard = 11,
    kGLCapSampleAlphaToCoverage = 12,
    kGLCapScissorTest = 13,
    kGLCapStencilTest = 14,
    kGLCapTextureCubeMapSeamless = 15,
    kGLCapProgramPointSize = 16,
    kGLCapDepthClamp = 17,
    kGLCapCount
};

// Buffer targets with a per-target shadow slot.
enum GLBufferTarget
{
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferDispatchIndirect = 4,
    kGLBufferDrawIndirect = 5,
    kGLBufferTargetCount
};
enum GLIndexedBufferTarget
{
    kGLIndexedUniform = 0,
    kGLIndexedTransformFeedback = 1,
    kGLIndexedShaderStorage = 2,
    kGLIndexedAtomicCounter = 3,
    kGLIndexedTargetCount
};

// A GL context as the back end names it; the sentinel means "no context".
typedef void* GLContextHandle;
#define kGLNoContext (reinterpret_cast<GLContextHandle>(static_cast<uintptr_t>(0xDEADDEADDEADDEADull)))
// The EGL context current on the calling thread, or the sentinel.
GLContextHandle GetPlatformCurrentContext();

struct GLNameWithOwner
{
    uint32_t name;
    GLContextHandle owner;
    bool operator==(const GLNameWithOwner& o) const { return name == o.name && owner == o.owner; }
};

enum { kGLMaxTextureUnits = 32, kGLMaxVertexAttribs = 15, kGLMaxUniformBindings = 64, kGLMaxTFBindings = 4,
       kGLMaxSSBOBindings = 24, kGLMaxAtomicBindings = 8 };

class GLInterfaceGLES
{
public:
    GLInterfaceGLES();
    ~GLInterfaceGLES();

    GLESEntryPoints gl;

    // Loads the entry points and detects the caps for the asked level (lowered to what the
    // context gives). False with a message when libGLESv2 cannot be opened.
    bool InitInterface(int* level, std::string* error);
    // Forces GL to the defaults and turns caching on. defaultFramebuffer: the draw framebuffer to
    // bind (0 for a pbuffer's own).
    void ResetState(uint32_t defaultFramebuffer);

    GraphicsCapsGLES& GetCaps() { return m_Caps; }
    const GraphicsCapsGLES& GetCaps() const { return m_Caps; }
    int GetLevel() const { return m_Caps.level; }

    bool SetCurrentContext(GLContextHandle handle);
    GLContextHandle GetCurrentContext() const { return m_CurrentContext; }

    bool IsCaching() const { return m_Caching; }
    void SetCaching(bool on) { m_Caching = on; }

    void Enable(GLCap cap);
    void Disable(GLCap cap);
    void SetEnabled(GLCap cap, bool on) { on ? Enable(cap) : Disable(cap); }
    bool IsEnabledShadow(GLCap cap) const { return (m_EnableBits >> cap) & 1; }

    // Framebuffers: which 0 draw, 1 read. The cache is always on.
    void BindFramebuffer(int which, uint32_t name, GLContextHandle owner);
    GLNameWithOwner GetFramebufferBinding(int which) const { return m_Framebuffers[which]; }
    GLNameWithOwner GenFramebuffer();
    void DeleteFramebuffer(GLNameWithOwner& fb, GLNameWithOwner fallback);

    void BindBuffer(GLBufferTarget target, uint32_t name);
    uint32_t GetBufferBinding(GLBufferTarget target) const { return m_Buffers[target]; }
    void BindBufferBase(GLIndexedBufferTarget target, int index, uint32_t name);
    // Forgets a deleted buffer wherever the shadow holds it.
    void OnBufferDeleted(uint32_t name);
    void BindVertexArray(uint32_t name);
    uint32_t GetBoundVertexArray() const { return m_VertexArray.name; }

    void UseProgram(uint32_t program);
    uint32_t GetCurrentProgram() const { return m_Program; }
    void OnProgramDeleted(uint32_t program);

    void ActiveTextureUnit(int unit);
    void BindTexture(int unit, uint32_t name, uint32_t target);
    void BindSampler(int unit, uint32_t sampler);
    void UnbindTextureEverywhere(uint32_t name);
    uint32_t GetBoundTexture(int unit) const { return m_TextureNames[unit]; }

    void Viewport(int x, int y, int w, int h);
    void Scissor(int x, int y, int w, int h);
    void ColorMask(bool r, bool g, bool b, bool a);
    void DepthMask(bool write);
    void DepthFunc(uint32_t func);
    void BlendFuncSeparate(uint32_t src, uint32_t dst, uint32_t srcA, uint32_t dstA);
    void BlendEquationSeparate(uint32_t rgb, uint32_t alpha);
    // Colour masks, factors and equations were set per render target (indexed calls the shadow
    // does not follow): the next non-indexed call of each reaches GL.
    void ForgetBlendShadow() { m_ColorMask = 0xFF; m_Blend[0] = m_Blend[1] = m_Blend[2] = m_Blend[3] = 0; m_BlendEq[0] = m_BlendEq[1] = 0; }
    void CullMode(int mode); // 0 off, 1 front, 2 back
    void FrontFace(uint32_t face);
    void PolygonOffset(float factor, float units);
    void EnableVertexAttribs(uint32_t mask);
    // glVertexAttribPointer with the array buffer bound, skipped when the location already reads
    // the same buffer, format, stride and offset.
    void VertexAttribPointer(int location, uint32_t buffer, int components, uint32_t type, bool normalized, uint32_t stride, uint64_t offset);
    uint32_t GetEnabledAttribMask() const { return m_EnabledAttribs; }

    // mask: GL clear bits. Nothing when mask is 0.
    void ClearTargets(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth);
    // 0 glFlush, 1 glFinish, other values nothing.
    void Submit(int mode);

    bool HasExtension(const char* name) const;
    std::string GetExtensionString() const;
    std::string GetDriverString(int which) const;
    int GetInteger(uint32_t pname) const;

    // Drains the GL error queue; each error is reported (prefix ": " text) as an assertion-class
    // log entry. True when there was none.
    bool CheckGLErrors(const char* prefix, const char* file, int line);

private:
    GraphicsCapsGLES m_Caps;
    uint32_t m_Program = 0;
    GLNameWithOwner m_Framebuffers[2];
    uint32_t m_Buffers[kGLBufferTargetCount];
    uint32_t m_IndexedBuffers[kGLIndexedTargetCount][kGLMaxUniformBindings];
    GLNameWithOwner m_VertexArray;
    uint32_t m_EnabledAttribs = 0;
    struct AttribRecord
    {
        uint64_t key;
        uint32_t stride;
        uint64_t offset;
    };
    AttribRecord m_Attribs[kGLMaxVertexAttribs];
    int m_CullMode = -1;
    uint32_t m_FrontFace = 0;
    uint32_t m_EnableBits = 0;
    int m_ActiveUnit = -1;
    uint32_t m_TextureNames[kGLMaxTextureUnits];
    uint32_t m_TextureTargets[kGLMaxTextureUnits];
    uint32_t m_Samplers[kGLMaxTextureUnits];
    int m_Viewport[4] = {-1, -1, -1, -1};
    int m_Scissor[4] = {-1, -1, -1, -1};
    uint8_t m_ColorMask = 0xFF;      // 0xFF: unknown
    int m_DepthMask = -1;
    uint32_t m_DepthFunc = 0;
    uint32_t m_Blend[4] = {};
    uint32_t m_BlendEq[2] = {};
    float m_PolygonOffset[2] = {-1e30f, -1e30f};
    GLContextHandle m_CurrentContext;
    bool m_Caching = false;
};

// The interface of the current device (null when none).
GLInterfaceGLES* GetGLInterfaceGLES();
void SetGLInterfaceGLES(GLInterfaceGLES* api);

// The readable text of a GL error code ("GL_INVALID_ENUM: enum argument out of range").
const char* GetGLErrorText(uint32_t code);
