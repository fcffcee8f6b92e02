#pragma once

// The one object through which the back end calls OpenGL ES: the entry-point table and a shadow
// of the GL state the back end changes. State wrappers compare the request with the shadow and
// skip the GL call when nothing would change (while caching is on); ResetState forces GL and the
// shadow to known defaults and turns caching on.

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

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

// The translated blend description: a copy of the source, then per target the GL factors and
// equations with flags (bit 0 min or max, bit 1 an advanced equation), and whether any target
// blends at all.
struct GLBlendState
{
    enum { kFlagMinMax = 1, kFlagAdvanced = 2 };
    GfxBlendState source;
    uint16_t targets[8][7];
    uint8_t blendingEnabled;
};

// The translated stencil description: a copy of the source, then front compare, pass, fail,
// depth-fail and the same four for the back face.
struct GLStencilState
{
    GfxStencilState source;
    uint16_t glValues[8];
};

// The bit depths of the bound framebuffer.
struct GLFramebufferBits
{
    int red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
};

// The sampling description a texture's parameters are set from.
struct GLSamplingDesc
{
    int filter;   // 0 point, 1 bilinear, 2 trilinear
    int wrapU, wrapV, wrapW; // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    int anisotropy;
    float mipBias;
    bool hasMips;
    int compareMode; // 0 compare on, 1 compare off, other values leave it
};

struct GLSparseStorage
{
    bool success;
    int pageWidth, pageHeight, sparseLevels;
};

class GLInterfaceGLES
{
public:
    GLInterfaceGLES();
    ~GLInterfaceGLES();

    GLESEntryPoints gl;

    // Publishes this interface as the current one, loads the entry points and detects the caps for
    // the asked level (lowered to what the context gives), then builds the translation tables.
    // False with a message when libGLESv2 cannot be opened.
    bool InitInterface(int* level, std::string* error);
    // Fills the entry-point table for a level: core names, then the fallback names (suffixed names
    // only when their extension is advertised).
    bool LoadEntryPoints(int level);
    // Forces GL to the defaults and turns caching on. defaultFramebuffer: the draw framebuffer to
    // bind (0 for a pbuffer's own); defaultVertexArray: the context's vertex array object.
    void ResetState(uint32_t defaultFramebuffer, uint32_t defaultVertexArray = 0);

    GraphicsCapsGLES& GetCaps() { return m_Caps; }
    const GraphicsCapsGLES& GetCaps() const { return m_Caps; }
    int GetLevel() const { return m_Caps.level; }
    const GLTranslationTables& GetTables() const { return *m_Tables; }
    // Rebuilds the tables after a test lowered caps flags.
    void RebuildTables() { m_Tables->BuildTables(m_Caps, m_Caps.level); }

    bool SetCurrentContext(GLContextHandle handle);
    GLContextHandle GetCurrentContext() const { return m_CurrentContext; }
    // The thread that last reset the state: the one that may use this interface.
    pthread_t GetOwnerThread() const { return m_OwnerThread; }

    bool IsCaching() const { return m_Caching; }
    void SetCaching(bool on)
    {
        m_Caching = on;
        ++m_VertexInputGeneration;
    }
    // Moves on whenever the vertex input the shadow knows (vertex array, enabled arrays, attribute
    // pointers) may have changed: a caller that set the input itself can skip setting it again
    // while the number stays the same.
    uint32_t GetVertexInputGeneration() const { return m_VertexInputGeneration; }
    // A flag the interface raises when it changes the element-array binding behind the device's
    // back (the device re-applies its vertex input then).
    void SetDeviceStateDirtyFlag(bool* flag) { m_DeviceStateDirty = flag; }

    void Enable(GLCap cap);
    void Disable(GLCap cap);
    void SetEnabled(GLCap cap, bool on) { on ? Enable(cap) : Disable(cap); }
    bool IsEnabledShadow(GLCap cap) const { return (m_EnableBits >> cap) & 1; }

    // Framebuffers: which 0 draw, 1 read. The cache is always on.
    void BindFramebuffer(int which, uint32_t name, GLContextHandle owner);
    GLNameWithOwner GetFramebufferBinding(int which) const { return m_Framebuffers[which]; }
    GLNameWithOwner GenFramebuffer();
    void DeleteFramebuffer(GLNameWithOwner& fb, GLNameWithOwner fallback);

    // mask: GL clear bits. Nothing when mask is 0.
    void ClearTargets(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth);
    // 0 glFlush, 1 glFinish, other values nothing.
    void Submit(int mode);

    bool HasExtension(const char* name) const;
    std::string GetExtensionString() const;
    std::string GetDriverString(int which) const;
    int GetInteger(uint32_t pname) const;

    // Render state and draws.
    void TranslateBlendState(GLBlendState& out, const GfxBlendState& source) const;
    void TranslateStencilState(GLStencilState& out, const GfxStencilState& source) const;
    // Always cached: the same record and reference make no GL call, whatever the caching flag.
    void ApplyStencilState(const GLStencilState& state, int reference);
    void SetCullMode(int mode); // 0 off, 1 front, 2 back
    void SetPolygonMode(bool wireframe);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(int count);
    int GetCullMode() const { return m_CullMode; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    // The primitive mode of a draw: patches while a program with tessellation stages is current.
    uint32_t GetDrawMode(int topology) const;
    void DrawArrays(int topology, int first, int count, int instances);
    // indexFormat 4: 32-bit indices, any other value 16-bit. indexOffset in bytes.
    void DrawElements(int topology, uintptr_t indexOffset, int indexCount, int baseVertex, int instances, int indexFormat);
    void DrawTransformFeedback(int topology, int vertexCount);
    void DrawArraysIndirect(int topology, uint32_t argumentBuffer, uintptr_t byteOffset);
    void DrawElementsIndirect(int topology, uint32_t argumentBuffer, uintptr_t byteOffset, int indexFormat);
    void IssueDispatch(uint32_t x, uint32_t y, uint32_t z);
    void IssueDispatchIndirect(uint32_t argumentBuffer, uintptr_t byteOffset);

    // Buffers. Target indices: 0 element array, 1 array, 2 copy write, 3 copy read, 4 dispatch
    // indirect, 5 draw indirect, 6 uniform, 7 transform feedback, 8 shader storage, 9 atomic counter.
    uint32_t BindBuffer(uint32_t name, int targetIndex);
    void UnbindBuffer(int targetIndex);
    void BindIndexBuffer(uint32_t name);
    void BindUniformBuffer(int index, uint32_t name);
    void BindTransformFeedbackBuffer(int index, uint32_t name);
    void BindShaderStorageBuffer(int index, uint32_t name);
    void BindAtomicCounterBuffer(int index, uint32_t name);
    uint32_t GenAndFillBuffer(int targetIndex, size_t size, const void* data, uint32_t usage);
    uint32_t BufferData(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage);
    void BufferSubData(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data);
    void* MapBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, int targetIndex);
    void FlushMappedBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length);
    void CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size);
    void ClearBuffer(uint32_t name, int targetIndex, size_t offset, size_t length);
    void DeleteBufferName(uint32_t& name);

    // Vertex input.
    void SetVertexAttribute(int attribute, uint32_t buffer, int format, int dimension, uint32_t stride, uint64_t offset);
    void DisableVertexAttribute(int attribute);
    GLNameWithOwner GenVertexArray();
    void BindVertexArray(uint32_t name, GLContextHandle owner);
    bool IsVertexArray(uint32_t name, GLContextHandle owner);
    uint32_t GetEnabledAttribMask() const { return m_EnabledAttribs; }

    // Shaders and programs. Stage indices: 0 vertex, 1 tess control, 2 tess evaluation,
    // 3 geometry, 4 fragment, 5 compute.
    uint32_t CompileShader(int stage, const char* source);
    bool CheckCompileStatus(uint32_t& shader, int ownerInstanceId);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgramWithShaders(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation, uint32_t geometry, uint32_t fragment);
    uint32_t LinkComputeProgram(uint32_t computeShader);
    void LinkProgram(uint32_t program);
    bool CheckLinkStatus(uint32_t& program);
    void DetachShaders(uint32_t program, uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation, uint32_t geometry, uint32_t fragment);
    void DeleteProgram(uint32_t& program);
    void UseProgram(uint32_t program, bool hasTessellation = false);
    uint32_t GetCurrentProgram() const { return m_Program; }
    bool CurrentProgramHasTessellation() const { return m_ProgramHasTessellation; }

    // Framebuffer blits, draw buffers, renderbuffers. Rectangles are {x, y} and {width, height}.
    void BlitFramebuffer(GLNameWithOwner source, int readBufferIndex, GLNameWithOwner destination, GLNameWithOwner resolve,
                         const int sourcePosition[2], const int sourceSize[2], const int destinationPosition[2],
                         const int destinationSize[2], int maskIndex);
    void BlitFramebufferSameSize(GLNameWithOwner source, int readBufferIndex, GLNameWithOwner destination, int width, int height, int maskIndex);
    void SetDrawBuffers(int count, const uint32_t* attachments);
    GLFramebufferBits GetFramebufferBits();
    uint32_t CreateRenderbuffer(int samples, int graphicsFormat, int width, int height);
    void DeleteRenderbuffer(uint32_t& name);

    // Texture units, storage, uploads and samplers.
    void SetActiveTextureUnit(int unit);
    void BindTexture(uint32_t name, uint32_t target);
    void BindTextureOnUnit(int unit, uint32_t name, uint32_t target);
    void UnbindTextureEverywhere(uint32_t name);
    uint32_t GetBoundTexture(int unit) const { return m_TextureNames[unit]; }
    uint32_t GetBoundTextureTarget(int unit) const { return m_TextureTargets[unit]; }
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    uint32_t GenTexture();
    uint32_t CreateTexture(uint32_t target, int format, int mipCount, int samples, int width, int height, int depth);
    int CreateTextureStorage(uint32_t name, uint32_t target, int format, int mipCount, int samples, int width, int height, int depth);
    GLSparseStorage AllocateSparseStorage(uint32_t target, int format, int levels, int width, int height);
    void CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit);
    void SetTextureBuffer(uint32_t name, int format, uint32_t buffer);
    void DeleteTextureName(uint32_t& name);
    uint32_t QueryTextureTarget(int dimension, uint32_t name) const;
    void UploadTextureLevel(uint32_t name, uint32_t target, int face, int format, int level, int width, int height, int depth,
                            size_t imageSize, const void* data);
    void UploadTextureRegion(uint32_t name, uint32_t target, int format, int level, int x, int y, int z, int width, int height,
                             int depth, size_t imageSize, const void* data);
    void CopyImageRegions(uint32_t srcName, uint32_t srcTarget, int srcElement, int srcLevel, int srcX, int srcY, int srcZ,
                          uint32_t dstName, uint32_t dstTarget, int dstElement, int dstLevel, int dstX, int dstY, int dstZ,
                          int layerCount, int levelCount, int width, int height, int depth);
    void GenerateMipmaps(uint32_t name, uint32_t target);
    void ApplySamplerToTexture(uint32_t target, const GLSamplingDesc& desc, int srgbDecode);
    // Channels 0 to 3 read red to alpha, 4 zero, 5 one (the format descriptors' swizzle values).
    void SetTextureSwizzle(uint32_t target, int r, int g, int b, int a);
    uint32_t CreateSamplerObject(int filter, int wrapU, int wrapV, int wrapW, int anisotropy);
    void BindSamplerObject(int unit, uint32_t sampler);
    void DeleteSamplerObject(uint32_t& sampler);

    // Error checks and labels.
    // Drains the GL error queue; each error is reported (prefix ": " text) as an assertion-class
    // log entry. True when there was none.
    bool CheckGLErrors(const char* prefix, const char* file, int line);
    void ReportGLError(const char* prefix, const char* errorText, const char* file, int line) const;
    void SetObjectLabel(int kind, uint32_t name, const char* label);
    void GetObjectLabel(int kind, uint32_t name, int bufferSize, int* length, char* text);

    // Older forms of the operations above, kept for the device code that calls them.
    void BindBuffer(GLBufferTarget target, uint32_t name) { BindBufferSlot(target, name); }
    // A literal name (BindBuffer(kGLBufferArray, 0)) takes this form rather than being ambiguous.
    void BindBuffer(GLBufferTarget target, int name) { BindBufferSlot(target, static_cast<uint32_t>(name)); }
    uint32_t GetBufferBinding(GLBufferTarget target) const { return m_Buffers[target]; }
    void BindBufferBase(GLIndexedBufferTarget target, int index, uint32_t name);
    // Forgets a buffer GL already deleted wherever the shadow holds it.
    void OnBufferDeleted(uint32_t name);
    void BindVertexArray(uint32_t name) { BindVertexArray(name, m_CurrentContext); }
    uint32_t GetBoundVertexArray() const { return m_VertexArray.name; }
    void ActiveTextureUnit(int unit) { SetActiveTextureUnit(unit); }
    void BindTexture(int unit, uint32_t name, uint32_t target);
    void BindSampler(int unit, uint32_t sampler) { BindSamplerObject(unit, sampler); }
    void CullMode(int mode) { SetCullMode(mode); }
    // Enables exactly the attribute arrays of mask.
    void EnableVertexAttribs(uint32_t mask);
    // glVertexAttribPointer with the array buffer bound, skipped when the location already reads
    // the same buffer, format, stride and offset.
    void VertexAttribPointer(int location, uint32_t buffer, int components, uint32_t type, bool normalized, uint32_t stride, uint64_t offset);

    // State of the device layer kept with the rest of the shadow.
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
    void FrontFace(uint32_t face);
    void PolygonOffset(float factor, float units);

private:
    void BindBufferSlot(int slot, uint32_t name);
    void BindIndexedBuffer(int targetIndex, int index, uint32_t name);
    void MarkDeviceStateDirty()
    {
        if (m_DeviceStateDirty != nullptr)
            *m_DeviceStateDirty = true;
    }
    // Saves the active unit's binding, binds name there; RestoreUnitBinding puts the saved pair back.
    struct SavedTextureBinding
    {
        uint32_t name, target;
    };
    SavedTextureBinding BindForUpdate(uint32_t name, uint32_t target);
    void RestoreUnitBinding(const SavedTextureBinding& saved);
    // The internal-format argument of image calls: the format itself at level 1.
    uint32_t ImageInternalFormat(const GLFormatTableRecord& record) const;

    // The names glGetStringi lists: read once per InitInterface, as a context's list does not
    // change, instead of once per HasExtension (the device asks for a hundred at start-up).
    const std::vector<std::string>& IndexedExtensions() const;
    mutable std::mutex m_ExtensionsMutex;
    mutable std::vector<std::string> m_Extensions;
    mutable bool m_ExtensionsRead = false;

    GraphicsCapsGLES m_Caps;
    GLTranslationTables* m_Tables;
    uint32_t m_Program = 0;
    bool m_ProgramHasTessellation = false;
    GLNameWithOwner m_Framebuffers[2];
    uint32_t m_Buffers[kGLBufferTargetCount];
    uint32_t m_UniformBuffers[kGLMaxUniformBindings];
    uint32_t m_TransformFeedbackBuffers[kGLMaxTFBindings];
    uint32_t m_ShaderStorageBuffers[kGLMaxSSBOBindings];
    uint32_t m_AtomicCounterBuffers[kGLMaxAtomicBindings];
    GLNameWithOwner m_VertexArray;
    struct AttribRecord
    {
        uint64_t key;
        uint32_t stride;
        uint64_t offset;
    };
    AttribRecord m_Attribs[kGLMaxVertexAttribs];
    GLNameWithOwner m_DefaultVertexArray;
    uint32_t m_EnabledAttribs = 0;
    uint32_t m_VertexInputGeneration = 0;
    int m_CullMode = -1;
    int m_PatchVertices = -1;
    const GLStencilState* m_LastStencilState = nullptr; // points at m_LastStencilCopy once a record was applied
    GLStencilState m_LastStencilCopy = {};
    int m_LastStencilReference = 0;
    uint32_t m_EnableBits = 0;
    int m_PolygonModeWire = -1;
    uint32_t m_ClipDistanceMask = 0;
    int m_ActiveUnit = -1;
    uint32_t m_TextureNames[kGLMaxTextureUnits];
    uint32_t m_TextureTargets[kGLMaxTextureUnits];
    uint32_t m_Samplers[kGLMaxTextureUnits];
    GLContextHandle m_CurrentContext;
    pthread_t m_OwnerThread;
    bool m_Caching = false;
    bool* m_DeviceStateDirty = nullptr;

    uint32_t m_FrontFace = 0;
    int m_Viewport[4] = {-1, -1, -1, -1};
    int m_Scissor[4] = {-1, -1, -1, -1};
    uint8_t m_ColorMask = 0xFF;      // 0xFF: unknown
    int m_DepthMask = -1;
    uint32_t m_DepthFunc = 0;
    uint32_t m_Blend[4] = {};
    uint32_t m_BlendEq[2] = {};
    float m_PolygonOffset[2] = {-1e30f, -1e30f};
};

// The interface of the current device (null when none).
GLInterfaceGLES* GetGLInterfaceGLES();
void SetGLInterfaceGLES(GLInterfaceGLES* api);

// The readable text of a GL error code ("GL_INVALID_ENUM: enum argument out of range").
const char* GetGLErrorText(uint32_t code);
