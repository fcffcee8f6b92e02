#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Quads never reach this back end: topology 2 is drawn as nothing rather than as points.
const GLenum kTopologiesGLES[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0xFFFFFFFFu, GL_LINES, GL_LINE_STRIP, GL_POINTS};

GLenum Lookup(const GLenum* table, size_t count, unsigned index, GLenum fallback)
{
    return index < count ? table[index] : fallback;
}

// Barrier bits pending after compute writes.
enum
{
    kBarrierImage = 1,
    kBarrierStorage = 2,
    kBarrierTextureFetch = 4,
    kBarrierCommand = 8,
};

}

GLFormatRecord GetGLFormatRecord(int graphicsFormat)
{
    switch (graphicsFormat)
    {
        case kGraphicsFormatSRGBA8: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
        case kGraphicsFormatR8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
        case kGraphicsFormatRGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
        case kGraphicsFormatRGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
        case kGraphicsFormatRGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
        case kGraphicsFormatD16: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2};
        case kGraphicsFormatD24S8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4};
        case kGraphicsFormatD32S8: return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8};
        default: break;
    }
    // ETC (ETC2 decodes every ETC1 block), ETC2 and EAC: 4x4 blocks of 8 or 16 bytes.
    static const uint32_t kETCFormats[11] = {
        GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC};
    static const int kETCBlockBytes[11] = {8, 8, 8, 8, 8, 16, 16, 8, 8, 16, 16};
    if (graphicsFormat >= kGraphicsFormatETC_RGB && graphicsFormat <= kGraphicsFormatEAC_RG_Signed)
    {
        const int i = graphicsFormat - kGraphicsFormatETC_RGB;
        GLFormatRecord r{kETCFormats[i], 0, 0, 0};
        r.blockBytes = kETCBlockBytes[i];
        r.blockWidth = r.blockHeight = 4;
        return r;
    }
    // ASTC: 16-byte blocks of 4x4, 5x5, 6x6, 8x8, 10x10 and 12x12, each sRGB then linear.
    if (graphicsFormat >= kGraphicsFormatASTC4x4_SRGB && graphicsFormat <= kGraphicsFormatASTC12x12)
    {
        static const int kASTCBlock[6] = {4, 5, 6, 8, 10, 12};
        static const uint32_t kASTCLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4, GL_COMPRESSED_RGBA_ASTC_5x5, GL_COMPRESSED_RGBA_ASTC_6x6,
                                                GL_COMPRESSED_RGBA_ASTC_8x8, GL_COMPRESSED_RGBA_ASTC_10x10, GL_COMPRESSED_RGBA_ASTC_12x12};
        static const uint32_t kASTCSRGB[6] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5,
                                              GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8,
                                              GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12};
        const int i = (graphicsFormat - kGraphicsFormatASTC4x4_SRGB) / 2;
        const bool srgb = (graphicsFormat - kGraphicsFormatASTC4x4_SRGB) % 2 == 0;
        GLFormatRecord r{srgb ? kASTCSRGB[i] : kASTCLinear[i], 0, 0, 0};
        r.blockBytes = 16;
        r.blockWidth = r.blockHeight = kASTCBlock[i];
        return r;
    }
    return {0, 0, 0, 0};
}

bool IsGraphicsFormatSampledGLES(const GraphicsCapsGLES& caps, int graphicsFormat)
{
    if (graphicsFormat == kGraphicsFormatETC_RGB)
        return caps.hasETC2 || caps.hasETC1;
    if (graphicsFormat > kGraphicsFormatETC_RGB && graphicsFormat <= kGraphicsFormatEAC_RG_Signed)
        return caps.hasETC2;
    if (graphicsFormat >= kGraphicsFormatASTC4x4_SRGB && graphicsFormat <= kGraphicsFormatASTC12x12)
        return caps.hasASTC;
    return GetGLFormatRecord(graphicsFormat).internalFormat != 0 && graphicsFormat < kGraphicsFormatD16;
}

// ---------------------------------------------------------------------------------------------
// Creation

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kGfxRendererOpenGLES3x) {}

GfxDeviceGLES* GfxDeviceGLES::Create(const GfxDeviceGLESDesc& desc, std::string* error)
{
    std::unique_ptr<GfxDeviceGLES> device(new GfxDeviceGLES());
    std::string message;
    if (!device->Init(desc, &message))
    {
        ErrorStringFormat("OpenGL ES device creation failed: %s", message.c_str());
        if (error != nullptr)
            *error = message;
        return nullptr;
    }
    return device.release();
}

bool GfxDeviceGLES::Init(const GfxDeviceGLESDesc& desc, std::string* error)
{
    if (desc.level < kGLLevelES2 || desc.level > kGLLevelES31AEP)
    {
        *error = "OpenGL ES levels are 1 to 4";
        return false;
    }
    m_Renderer = desc.level == kGLLevelES2 ? kGfxRendererOpenGLES20 : kGfxRendererOpenGLES3x;
    zplatform::EGLContextDesc ctxDesc;
    ctxDesc.esMajor = desc.level == kGLLevelES2 ? 2 : 3;
    ctxDesc.esMinor = desc.level >= kGLLevelES31 ? (desc.level == kGLLevelES31AEP ? 2 : 1) : 0;
    ctxDesc.width = desc.offscreen ? 0 : desc.width;
    ctxDesc.height = desc.offscreen ? 0 : desc.height;
    ctxDesc.samples = desc.offscreen ? 0 : desc.samples;
    ctxDesc.srgb = desc.srgb;
    if (desc.context != nullptr)
        m_Context = decltype(m_Context)(desc.context, EGLContextReleaseGLES{false});
    else
        m_Context = decltype(m_Context)(zplatform::EGLContextGLES::Create(ctxDesc, error).release(), EGLContextReleaseGLES{true});
    if (!m_Context)
        return false;
    if (!m_Context->MakeCurrent())
    {
        *error = m_Context->GetLastError();
        return false;
    }
    int level = desc.level;
    if (!m_Api.InitInterface(&level, error))
        return false;

    m_BufferPool.reset(new DataBufferPoolGLES(m_Api));
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    // The rest of the engine (the GPU check, the script layer's device name and version) reads
    // the shared record.
    FillSharedGraphicsCaps(caps, m_Renderer, GetGraphicsCaps());
    PrintfConsole("OPENGL LOG: Creating OpenGL ES %d.%d graphics device ; Context level %s ; Context handle %p\n",
                  caps.glMajorVersion, caps.glMinorVersion, GetGLLevelDisplayName(level, CommandLineHasArgument("no-extensions")),
                  m_Context->GetNativeContext());

    // Without a pbuffer the back buffer is a framebuffer object of the device.
    const int width = m_Context->HasSurface() ? m_Context->GetWidth() : 0;
    const int height = m_Context->HasSurface() ? m_Context->GetHeight() : 0;
    m_FramebufferManager.reset(new FramebufferManagerGLES(*this));
    ContextFramebuffersGLES& fbs = m_FramebufferManager->MakeCurrent(m_Api, GetPlatformCurrentContext());
    for (RenderSurfaceGLES* s : {fbs.backBufferColour, fbs.backBufferDepth})
    {
        s->width = width;
        s->height = height;
        s->samples = desc.offscreen ? std::max(1, desc.samples) : (m_Context->GetSamples() > 0 ? m_Context->GetSamples() : 1);
    }
    fbs.ResetForContext();
    SetBackBufferColorDepthSurface(fbs.backBufferColour, fbs.backBufferDepth);
    if (width > 0)
        SetViewport({0, 0, width, height});
    else if (desc.width > 0 && desc.height > 0 && !ResizeBackBuffer(desc.width, desc.height))
    {
        *error = "the back-buffer framebuffer could not be made";
        return false;
    }
    return m_Api.CheckGLErrors("OpenGL ES device creation", __FILE__, __LINE__) || true;
}

void EGLContextReleaseGLES::operator()(zplatform::EGLContextGLES* context) const
{
    if (owned)
        delete context;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // The shared record's texts describe the device that published its caps last.
    if (GetGraphicsCapsGLES() == &m_Api.GetCaps())
        ReleaseCapsStrings(GetGraphicsCaps());
    if (!m_Context || !m_Context->MakeCurrent())
    {
        // The framebuffer records go with the device, context or not.
        ReleaseTextureRecords(false);
        m_FramebufferManager.reset();
        return;
    }
    m_Skinning.reset();
    ReleaseDeviceBuffers();
    m_ConstantBufferCache.reset();
    m_BufferPool.reset();
    for (auto& sampler : m_SamplerObjects)
        m_Api.gl.glDeleteSamplers(1, &sampler.second);
    m_SamplerObjects.clear();
    if (!m_TimerQueries.empty())
        m_Api.gl.glDeleteQueries(static_cast<GLsizei>(m_TimerQueries.size()), m_TimerQueries.data());
    if (m_FramebufferManager)
        m_FramebufferManager->ReleaseCurrentContextObjects();
    m_FramebufferManager.reset();
    ReleaseTextureRecords(true);
    if (m_DefaultFramebuffer != 0 && !m_ExternalBackBuffer)
    {
        GLNameWithOwner fb{m_DefaultFramebuffer, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(fb, {0, m_Api.GetCurrentContext()});
        m_Api.gl.glDeleteRenderbuffers(1, &m_BackColorRB);
        m_Api.gl.glDeleteRenderbuffers(1, &m_BackDepthRB);
    }
    if (m_DrawVertexArray != 0)
        m_Api.gl.glDeleteVertexArrays(1, &m_DrawVertexArray);
    if (GetGraphicsCapsGLES() == &m_Api.GetCaps())
        SetGraphicsCapsGLES(nullptr);
    zplatform::EGLContextGLES::ReleaseCurrent();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (m_Context)
        m_Context->MakeCurrent();
    m_Api.SetCurrentContext(GetPlatformCurrentContext());
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    m_Api.Submit(0);
    zplatform::EGLContextGLES::ReleaseCurrent();
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    const GLNameWithOwner draw = m_Api.GetFramebufferBinding(0);
    m_Api.ResetState(draw.name == 0xFFFFFFFFu ? m_DefaultFramebuffer : draw.name);
    // GL's bindings, viewport and scissor are the reset ones now: the framebuffer manager sends its
    // target again at the next use.
    CurrentFramebuffers().ResetBindingCache();
    m_TextureUnits.Reset();
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentStencilRef = -1;
    m_Program = nullptr;
    SetViewport(m_Viewport);
}

// ---------------------------------------------------------------------------------------------
// State objects: the device applies a state object only when it is not the one already applied;
// the interface then skips every GL call whose value GL already has.

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr || state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    ApplyBlend(state->sourceState);
}

void GfxDeviceGLES::ApplyBlend(const GfxBlendState& s)
{
    const GfxRenderTargetBlendState& rt = s.renderTargets[0];
    const uint8_t mask = rt.writeMask;
    m_Api.ColorMask(mask & 8, mask & 4, mask & 2, mask & 1);
    const bool off = rt.srcBlend == 1 && rt.dstBlend == 0 && rt.srcBlendAlpha == 1 && rt.dstBlendAlpha == 0 &&
                     rt.blendOp == 0 && rt.blendOpAlpha == 0;
    if (off)
        m_Api.Disable(kGLCapBlend);
    else
    {
        m_Api.Enable(kGLCapBlend);
        m_Api.BlendFuncSeparate(Lookup(gltables::kBlendFactor, kGLBlendFactorCount, rt.srcBlend, GL_ONE), Lookup(gltables::kBlendFactor, kGLBlendFactorCount, rt.dstBlend, GL_ZERO),
                                Lookup(gltables::kBlendFactor, kGLBlendFactorCount, rt.srcBlendAlpha, GL_ONE), Lookup(gltables::kBlendFactor, kGLBlendFactorCount, rt.dstBlendAlpha, GL_ZERO));
        m_Api.BlendEquationSeparate(Lookup(gltables::kBlendOp, kGLBlendOpCount, rt.blendOp, GL_FUNC_ADD), Lookup(gltables::kBlendOp, kGLBlendOpCount, rt.blendOpAlpha, GL_FUNC_ADD));
    }
    m_Api.SetEnabled(kGLCapSampleAlphaToCoverage, s.alphaToMask != 0);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr || state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    ApplyDepth(state->sourceState);
}

void GfxDeviceGLES::ApplyDepth(const GfxDepthState& s)
{
    m_Api.DepthMask(s.depthWrite != 0);
    m_Api.Enable(kGLCapDepthTest);
    m_Api.DepthFunc(Lookup(gltables::kCompareFunction, kGLCompareFunctionCount, s.depthFunc, GL_ALWAYS));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    GfxDevice::SetStencilState(state, stencilRef);
    if (state == nullptr || (state == m_CurrentStencil && stencilRef == m_CurrentStencilRef))
        return;
    m_CurrentStencil = state;
    m_CurrentStencilRef = stencilRef;
    ApplyStencil(state->sourceState, stencilRef);
}

void GfxDeviceGLES::ApplyStencil(const GfxStencilState& s, int ref)
{
    GLStencilState record;
    m_Api.TranslateStencilState(record, s);
    m_Api.ApplyStencilState(record, ref);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr || state == m_CurrentRaster)
        return;
    m_CurrentRaster = state;
    ApplyRaster(state->sourceState);
}

void GfxDeviceGLES::ApplyRaster(const GfxRasterState& s)
{
    int cull = m_ForceCullMode >= 0 ? m_ForceCullMode : s.cullMode;
    m_Api.CullMode(cull < 0 || cull > 2 ? 2 : cull);
    // The engine's winding is clockwise; an inverted world flips it.
    m_Api.FrontFace(m_InvertWindingOrder ? GL_CCW : GL_CW);
    m_Api.PolygonOffset(s.slopeScaledDepthBias + m_GlobalSlopeDepthBias, static_cast<float>(s.depthBias) + m_GlobalDepthBias);
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    GfxDevice::SetViewport(rect);
    // Multi-pass stereo sets the viewport of each eye itself.
    if (GetSinglePassStereo() != 1)
        CurrentFramebuffers().RequestViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    GfxDevice::SetScissorRect(rect);
    m_Api.Enable(kGLCapScissorTest);
    CurrentFramebuffers().RequestScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    GfxDevice::DisableScissor();
    m_Api.Disable(kGLCapScissorTest);
}

// ---------------------------------------------------------------------------------------------
// Clear and frames

void GfxDeviceGLES::BeginFrame()
{
    GfxDevice::BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    GfxDevice::EndFrame();
    m_BufferPool->AdvanceFrame();
}

void GfxDeviceGLES::FlushRendering() { m_Api.Submit(0); }
void GfxDeviceGLES::FinishRendering() { m_Api.Submit(1); }

void GfxDeviceGLES::PresentFrame()
{
    if (m_Context)
        m_Context->SwapBuffers();
}

// ---------------------------------------------------------------------------------------------
// Buffers

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferGLES* b = new GfxBufferGLES(desc, *m_BufferPool);
    EnsureDataBuffer(b);
    if (desc.computeBufferID != 0)
        m_ComputeBuffers[desc.computeBufferID] = b;
    return b;
}

void GfxDeviceGLES::EnsureDataBuffer(GfxBufferGLES* b)
{
    // Every device buffer has storage from creation: draws, dispatches and transform feedback
    // may write it before any contents arrive.
    b->Initialize(nullptr);
    b->main->EnsureStorage(b->desc.size);
}

void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr)
        return;
    // The device's buffer list holds every buffer that has storage, with or without contents.
    RegisterBuffer(b);
    if (data == nullptr)
        return;
    b->Initialize(data);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr)
        return;
    for (GfxBufferGLES*& s : m_StorageBindings)
        if (s == b)
            s = nullptr;
    auto registered = m_ComputeBuffers.find(b->desc.computeBufferID);
    if (registered != m_ComputeBuffers.end() && registered->second == b)
        m_ComputeBuffers.erase(registered);
    UnregisterBuffer(b);
    delete b;
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    return b != nullptr ? b->BeginWrite(offset, size, true) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b != nullptr)
        b->EndWrite(bytesWritten);
}

bool GfxDeviceGLES::ReadbackBuffer(GfxBuffer* buffer, void* out, size_t size, size_t offset)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || out == nullptr || offset + size > b->desc.size || !GetCaps().hasMapBufferRange)
        return false;
    ProcessPendingBarriers(kBarrierStorage);
    m_Api.BindBuffer(kGLBufferCopyRead, b->Name());
    const void* p = m_Api.gl.glMapBufferRange(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (p == nullptr)
        return false;
    std::memcpy(out, p, size);
    m_Api.gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Programs and draws

void GfxDeviceGLES::SetGlobalBuffer(int bindingIndex, GfxBuffer* buffer)
{
    if (bindingIndex < 0 || bindingIndex >= 24)
        return;
    m_StorageBindings[bindingIndex] = static_cast<GfxBufferGLES*>(buffer);
}

void GfxDeviceGLES::BindStorageBuffers()
{
    for (int i = 0; i < GetCaps().maxShaderStorageBufferBindings && i < 24; ++i)
    {
        if (m_StorageBindings[i] == nullptr)
            continue;
        m_StorageBindings[i]->RecordUse();
        m_Api.BindBufferBase(kGLIndexedShaderStorage, i, m_StorageBindings[i]->Name());
    }
}

void GfxDeviceGLES::DrawGLES(const VertexStreamGLES* streams, int streamCount, const VertexChannelsInfo& layout,
                             GfxBuffer* indexBuffer, int indexSize, const DrawBuffersRange* ranges, int rangeCount)
{
    if (m_Program == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const GLESEntryPoints& gl = m_Api.gl;
    // A program built per instancing array size draws N instances with its variant of size N.
    uint32_t instances = 1;
    for (int r = 0; r < rangeCount; ++r)
        instances = std::max(instances, ranges[r].instanceCount);
    m_DrawInstancingArraySize = instances > 1 ? static_cast<int>(instances) : 0;
    BeforeDrawCall();

    if (GetCaps().level >= kGLLevelES3)
    {
        if (m_DrawVertexArray == 0)
            gl.glGenVertexArrays(1, &m_DrawVertexArray);
        m_Api.BindVertexArray(m_DrawVertexArray);
    }
    // Attributes: each channel the program reads comes from its stream, in its own format.
    const uint32_t channelMask = m_Program->GetChannelMask();
    SetVertexAttributes(m_Api, *this, channelMask, layout, streams, streamCount, 0, 0);
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    if (ib != nullptr)
    {
        ib->RecordUse();
        m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    }

    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const GLenum mode = Lookup(kTopologiesGLES, 6, range.topology, 0xFFFFFFFFu);
        if (mode == 0xFFFFFFFFu)
        {
            ErrorStringFormat("Draw topology %u is not supported by the OpenGL ES device", range.topology);
            continue;
        }
        const int instances = range.instanceCount > 1 ? static_cast<int>(range.instanceCount) : 1;
        if (ib != nullptr && uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * (indexSize == 4 ? 4 : 2) > ib->desc.size)
        {
            ErrorStringFormat("Draw reads indices %u..%u beyond the %u-byte index buffer", range.firstIndexByte,
                              range.firstIndexByte + range.indexCount * (indexSize == 4 ? 4 : 2), ib->desc.size);
            continue;
        }
        if (ib != nullptr)
        {
            // Without base-vertex draws the base vertex moves the attribute offsets instead.
            const bool foldBaseVertex = range.baseVertex != 0 && !GetCaps().hasDrawElementsBaseVertex;
            if (foldBaseVertex)
                SetVertexAttributes(m_Api, *this, channelMask, layout, streams, streamCount, range.baseVertex, 0);
            m_Api.DrawElements(static_cast<int>(range.topology), range.firstIndexByte, static_cast<int>(range.indexCount),
                               static_cast<int>(range.baseVertex), instances, indexSize == 4 ? 4 : 0);
            if (foldBaseVertex)
                SetVertexAttributes(m_Api, *this, channelMask, layout, streams, streamCount, 0, 0);
            m_Stats.vertices += range.indexCount;
        }
        else
        {
            m_Api.DrawArrays(static_cast<int>(range.topology), static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount), instances);
            m_Stats.vertices += range.vertexCount;
        }
        ++m_Stats.drawCalls;
    }
    ++m_Stats.batches;
}

// ---------------------------------------------------------------------------------------------
// Compute and barriers

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const std::string& source, const char* name)
{
    GlslGpuProgramGLES* p = GlslGpuProgramGLES::CreateCompute(m_Api, source, name);
    if (!p->IsSupported())
    {
        delete p;
        return nullptr;
    }
    return new GfxComputeProgram{p};
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle program)
{
    if (program == nullptr)
        return;
    if (m_ComputeProgram == program->program)
        m_ComputeProgram = nullptr;
    delete program->program;
    delete program;
}

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    m_ComputeProgram = program != nullptr ? program->program : nullptr;
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    GfxDevice::SetRandomWriteTargetTexture(index, texture);
    if (index >= 0 && index < 8)
        m_RandomWriteTextures[index] = texture;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    GfxDevice::SetRandomWriteTargetBuffer(index, buffer);
    if (index >= 0 && index < 24)
        m_StorageBindings[index] = FindComputeBuffer(buffer);
}

GfxBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    return it == m_ComputeBuffers.end() ? nullptr : it->second;
}

GfxBufferGLES* GfxDeviceGLES::IndirectArguments(ComputeBufferID id, uint32_t offset, uint32_t size, const char* what)
{
    GfxBufferGLES* args = FindComputeBuffer(id);
    if (args == nullptr || !GetCaps().hasDrawIndirect || offset % 4 != 0 || uint64_t(offset) + size > args->desc.size)
    {
        ErrorStringFormat("%s: no argument buffer %u with %u bytes at offset %u (indirect work needs OpenGL ES 3.1)", what, id, size, offset);
        return nullptr;
    }
    // Arguments a dispatch wrote are read only after a command barrier.
    ProcessPendingBarriers(kBarrierCommand);
    args->RecordUse();
    return args;
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (program == nullptr || program->program == nullptr || !GetCaps().hasCompute)
    {
        ErrorString("DispatchComputeProgramIndirect: no compute program (compute needs OpenGL ES 3.1)");
        return;
    }
    GfxBufferGLES* args = IndirectArguments(arguments, argumentsOffset, 12, "DispatchComputeProgramIndirect");
    if (args == nullptr)
        return;
    ProcessPendingBarriers(kBarrierImage | kBarrierStorage);
    m_Api.UseProgram(program->program->GetProgram());
    BindStorageBuffers();
    m_Api.BindBuffer(kGLBufferDispatchIndirect, args->Name());
    m_Api.gl.glDispatchComputeIndirect(static_cast<GLintptr>(argumentsOffset));
    m_PendingBarriers |= kBarrierImage | kBarrierStorage | kBarrierTextureFetch | kBarrierCommand;
}

bool GfxDeviceGLES::BeginProceduralDraw(int topology, uint32_t* mode)
{
    *mode = Lookup(kTopologiesGLES, 6, static_cast<unsigned>(topology), 0xFFFFFFFFu);
    if (*mode == 0xFFFFFFFFu)
    {
        ErrorStringFormat("Draw topology %d is not supported by the OpenGL ES device", topology);
        return false;
    }
    if (m_Program == nullptr)
        return false;
    BeforeDrawCall();
    if (GetCaps().level >= kGLLevelES3)
    {
        if (m_DrawVertexArray == 0)
            m_Api.gl.glGenVertexArrays(1, &m_DrawVertexArray);
        m_Api.BindVertexArray(m_DrawVertexArray);
    }
    // Procedural draws read no vertex attributes.
    m_Api.EnableVertexAttribs(0);
    ++m_Stats.batches;
    ++m_Stats.drawCalls;
    return true;
}

void GfxDeviceGLES::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    uint32_t mode;
    m_DrawInstancingArraySize = instanceCount > 1 ? instanceCount : 0;
    if (vertexCount <= 0 || !BeginProceduralDraw(topology, &mode))
        return;
    if (instanceCount > 1 && GetCaps().hasInstancing)
        m_Api.gl.glDrawArraysInstanced(mode, 0, vertexCount, instanceCount);
    else
        m_Api.gl.glDrawArrays(mode, 0, vertexCount);
    m_Stats.vertices += static_cast<uint64_t>(vertexCount);
}

void GfxDeviceGLES::DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* args = IndirectArguments(arguments, argumentsOffset, 16, "DrawProceduralIndirect");
    uint32_t mode;
    if (args == nullptr || !BeginProceduralDraw(topology, &mode))
        return;
    m_Api.BindBuffer(kGLBufferDrawIndirect, args->Name());
    m_Api.gl.glDrawArraysIndirect(mode, reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset)));
}

void GfxDeviceGLES::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex)
{
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    uint32_t mode;
    if (ib == nullptr || indexCount <= 0 || !BeginProceduralDraw(topology, &mode))
        return;
    ib->RecordUse();
    m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    const GLenum type = ib->desc.stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const int instances = instanceCount > 1 && GetCaps().hasInstancing ? instanceCount : 1;
    if (baseVertex != 0 && GetCaps().hasDrawElementsBaseVertex)
        m_Api.gl.glDrawElementsInstancedBaseVertex(mode, indexCount, type, nullptr, instances, baseVertex);
    else
        m_Api.gl.glDrawElementsInstanced(mode, indexCount, type, nullptr, instances);
    m_Stats.vertices += static_cast<uint64_t>(indexCount);
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    GfxBufferGLES* args = ib != nullptr ? IndirectArguments(arguments, argumentsOffset, 20, "DrawProceduralIndexedIndirect") : nullptr;
    uint32_t mode;
    if (args == nullptr || !BeginProceduralDraw(topology, &mode))
        return;
    ib->RecordUse();
    m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    m_Api.BindBuffer(kGLBufferDrawIndirect, args->Name());
    m_Api.gl.glDrawElementsIndirect(mode, ib->desc.stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset)));
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    GfxDevice::ClearRandomWriteTargets();
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_StorageBindings, 0, sizeof(m_StorageBindings));
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, GfxBytes data, size_t offset)
{
    ErrorString("SetComputeBufferData: compute buffers are written through their GfxBuffer on this device");
}

void GfxDeviceGLES::ProcessPendingTextureBarriers() { ProcessPendingBarriers(kBarrierTextureFetch); }

void GfxDeviceGLES::ProcessPendingBarriers(uint32_t bits)
{
    const uint32_t due = m_PendingBarriers & bits;
    if (due == 0 || !GetCaps().hasCompute)
        return;
    GLbitfield glBits = 0;
    if (due & kBarrierImage)
        glBits |= GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
    if (due & kBarrierStorage)
        glBits |= GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT;
    if (due & kBarrierTextureFetch)
        glBits |= GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT;
    if (due & kBarrierCommand)
        glBits |= GL_COMMAND_BARRIER_BIT;
    m_Api.gl.glMemoryBarrier(glBits);
    // Everything a barrier covers is settled: no bit stays pending to grow the count later.
    m_PendingBarriers &= ~bits;
    ++m_BarrierCount;
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr || program->program == nullptr || !GetCaps().hasCompute)
    {
        ErrorString("DispatchComputeProgram: no compute program (compute needs OpenGL ES 3.1)");
        return;
    }
    GlslGpuProgramGLES* p = program->program;
    // A dispatch reading what an earlier dispatch wrote waits for it.
    ProcessPendingBarriers(kBarrierImage | kBarrierStorage);
    ApplyGlobalPropertiesGLES(p, p->GetParameters(), false);
    m_Api.UseProgram(p->GetProgram());
    p->PrepareDraw(m_ProgramApplyCounter, p->GetParameters(), 0);
    for (int i = 0; i < 8; ++i)
    {
        if (m_RandomWriteTextures[i] == 0)
            continue;
        auto it = m_Textures.find(m_RandomWriteTextures[i]);
        if (it == m_Textures.end())
            continue;
        const GLFormatRecord f = GetGLFormatRecord(it->second.graphicsFormat);
        m_Api.gl.glBindImageTexture(static_cast<GLuint>(i), it->second.name, 0, GL_FALSE, 0, GL_READ_WRITE, f.internalFormat);
    }
    BindStorageBuffers();
    m_Api.gl.glDispatchCompute(x, y, z);
    m_PendingBarriers |= kBarrierImage | kBarrierStorage | kBarrierTextureFetch | kBarrierCommand;
}

// ---------------------------------------------------------------------------------------------
// Present

GpuSkinningGLES& GfxDeviceGLES::GetSkinning()
{
    if (!m_Skinning)
        m_Skinning.reset(new GpuSkinningGLES(m_Api));
    return *m_Skinning;
}

TextureBlitterGLES& GfxDeviceGLES::GetBlitter()
{
    return CurrentFramebuffers().GetBlitter();
}

void GfxDeviceGLES::PresentTexture(TextureID texture, bool srgbConvert)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
    {
        ErrorStringFormat("PresentTexture: texture %u has no storage", texture);
        return;
    }
    SetBackBufferTarget();
    CurrentFramebuffers().ApplyLoadActions(false);
    ProcessPendingBarriers(kBarrierTextureFetch);
    GetBlitter().Blit(it->second.name, srgbConvert);
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentStencil = nullptr;
    m_Program = nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace
{
GfxDeviceGLESDesc s_FactoryDescGLES;

GfxDevice* CreateGfxDeviceGLESForRenderer(int renderer)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return nullptr;
    GfxDeviceGLESDesc desc = s_FactoryDescGLES;
    desc.level = renderer == kGfxRendererOpenGLES20 ? kGLLevelES2 : kGLLevelES3;
    return GfxDeviceGLES::Create(desc, nullptr);
}
}

void InstallGfxDeviceGLESFactory(const GfxDeviceGLESDesc& desc)
{
    s_FactoryDescGLES = desc;
    SetRealGfxDeviceFactory(&CreateGfxDeviceGLESForRenderer);
}
