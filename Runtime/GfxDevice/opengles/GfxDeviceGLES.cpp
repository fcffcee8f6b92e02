#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cmath>

namespace
{
float HalfToFloatGLES(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
    float v;
    if (exp == 0)
        v = std::ldexp(static_cast<float>(mant), -24);
    else if (exp == 31)
        v = mant ? NAN : INFINITY;
    else
        v = std::ldexp(static_cast<float>(mant | 0x400), static_cast<int>(exp) - 25);
    return sign ? -v : v;
}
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

namespace
{
int (*s_SelectedRenderingAPIQueryGLES)() = nullptr;
int s_CurrentGLLevelGLES = 0;
}

void GfxDeviceGLES::SetSelectedRenderingAPIQuery(int (*query)()) { s_SelectedRenderingAPIQueryGLES = query; }
int GfxDeviceGLES::GetSelectedRenderingAPI() { return s_SelectedRenderingAPIQueryGLES != nullptr ? s_SelectedRenderingAPIQueryGLES() : 3; }
int GetCurrentGLLevelGLES() { return s_CurrentGLLevelGLES; }

int GetGLLevelForRendererGLES(int renderer)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLES20: return kGLLevelES2;
        case kGfxRendererOpenGLCore: return 12;
        case kGfxRendererOpenGLES3x:
        {
            const int api = GfxDeviceGLES::GetSelectedRenderingAPI();
            return api >= 2 && api <= 5 ? api - 1 : kGLLevelES31AEP;
        }
        default: return 0;
    }
}

bool GfxDeviceGLES::Init(const GfxDeviceGLESDesc& desc, std::string* error)
{
    s_CurrentGLLevelGLES = desc.level;
    if (desc.level < kGLLevelES2 || desc.level > kGLLevelES31AEP)
    {
        *error = "OpenGL ES levels are 1 to 4";
        return false;
    }
    SetDeviceStateGLES(&m_State);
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

    m_State.api = &m_Api;
    SetGLInterfaceGLES(&m_Api);
    s_CurrentGLLevelGLES = level;
    m_BufferPool.reset(new DataBufferPoolGLES(m_Api));
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    // Min/max blending is core from ES 3.0; depth clamp only comes with its extension.
    m_HasBlendMinMax = caps.level >= kGLLevelES3 || m_Api.HasExtension("GL_EXT_blend_minmax");
    m_HasDepthClamp = m_Api.HasExtension("GL_EXT_depth_clamp");
    // The rest of the engine (the GPU check, the script layer's device name and version) reads
    // the shared record.
    FillSharedGraphicsCaps(caps, m_Renderer, GetGraphicsCaps());
    PrintfConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %p\n", level >= 1 && level <= 4 ? " ES " : " ",
                  caps.glMajorVersion, caps.glMinorVersion, GetGLLevelDisplayName(level, CommandLineHasArgument("force-clamped")),
                  m_Context->GetNativeContext());
    m_State.CreateDefaultStates();
    // Nothing is pending and no barrier has been issued: every kind's stamp is 0, the counter 1.
    std::memset(m_BarrierStamps, 0, sizeof(m_BarrierStamps));
    m_BarrierCounter = 1;
    m_PendingBarrierBits = 0;
    m_EnabledBarrierMask = 0;

    // Without a pbuffer the back buffer is a framebuffer object of the device.
    const int width = m_Context->HasSurface() ? m_Context->GetWidth() : 0;
    const int height = m_Context->HasSurface() ? m_Context->GetHeight() : 0;
    m_BackColor = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(true));
    m_BackDepth = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(false));
    for (RenderSurfaceGLES* s : {m_BackColor, m_BackDepth})
    {
        s->backBuffer = 1;
        s->width = width;
        s->height = height;
        s->samples = desc.offscreen ? std::max(1, desc.samples) : (m_Context->GetSamples() > 0 ? m_Context->GetSamples() : 1);
    }
    m_Api.ResetState(0);
    SetBackBufferColorDepthSurface(m_BackColor, m_BackDepth);
    m_ActiveColor[0] = m_BackColor;
    m_ActiveDepth = m_BackDepth;
    m_ActiveColorCount = 1;
    if (width > 0)
        SetViewport({0, 0, width, height});
    else if (desc.width > 0 && desc.height > 0 && !ResizeBackBuffer(desc.width, desc.height))
    {
        *error = "the back-buffer framebuffer could not be made";
        return false;
    }
    OnCreate();
    m_InsideFrame = false;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_StateDirty = true;
    DispatchGraphicsDeviceEvent(kGfxDeviceEventInitialize, m_Renderer);
    m_PluginEventsSent = true;
    return m_Api.CheckGLErrors("OpenGL ES device creation", __FILE__, __LINE__) || true;
}

GfxDevice* CreateGfxDeviceGLES(int renderer, const GfxDeviceGLESDesc& base)
{
    const int level = GetGLLevelForRendererGLES(renderer);
    GfxDeviceGLESDesc desc = base;
    desc.level = level;
    // Create destroys the device again when Init fails.
    return GfxDeviceGLES::Create(desc, nullptr);
}

void GfxDeviceGLES::OnCreate()
{
    m_State.programDirty = true;
    // Everything cached about GL becomes unknown; GL itself is put to known defaults.
    const GLNameWithOwner draw = m_Api.GetFramebufferBinding(0);
    m_Api.ResetState(draw.name == 0xFFFFFFFFu ? m_DefaultFramebuffer : draw.name);
    m_State.Invalidate();
    ForgetAppliedStateObjects();
    m_Program = nullptr;
    m_Api.FrontFace(GetFrontFaceGLES());
    SetSRGBWrite(m_SRGBWriteRequested);
    if (m_State.viewport.width > 0)
        m_Api.Viewport(m_State.viewport.x, m_State.viewport.y, m_State.viewport.width, m_State.viewport.height);
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    // 1 (or null) names the context current on the calling thread.
    if (context == nullptr || context == reinterpret_cast<void*>(1))
        m_Api.SetCurrentContext(GetPlatformCurrentContext());
    else
        m_Api.SetCurrentContext(static_cast<GLContextHandle>(context));
    OnCreate();
}

void GfxDeviceGLES::BeforePluginEvent()
{
    m_Api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    m_Api.CheckGLErrors("OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    // The plug-in may have changed any GL state: nothing cached about GL holds any more.
    OnCreate();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    // Contexts are never lost on this platform: GL state is only re-read and re-applied.
    OnCreate();
    return true;
}

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCapsGLES& caps = GetCaps();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.gl.glBlendBarrier != nullptr)
        m_Api.gl.glBlendBarrier();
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
    // The back-buffer records Init made are marked as back buffers, which DestroyRenderSurface
    // never frees: they go with the device, context or not.
    for (RenderSurfaceGLES* s : {m_BackColor, m_BackDepth})
        if (s != nullptr)
            DeallocRenderSurface(s);
    m_BackColor = m_BackDepth = nullptr;
    if (!m_Context || !m_Context->MakeCurrent())
        return;
    if (m_PluginEventsSent)
        DispatchGraphicsDeviceEvent(kGfxDeviceEventShutdown, m_Renderer);
    for (TextureBlitterGLES& b : m_Blitters)
        ReleaseBlitter(b, &m_Api);
    m_Skinning.reset();
    ReleaseDeviceBuffers();
    if (m_CounterBuffer != nullptr)
        m_BufferPool->Release(m_CounterBuffer);
    m_CounterBuffer = nullptr;
    for (auto& cb : m_ComputeConstantBuffers)
        m_BufferPool->Release(cb.second);
    m_ComputeConstantBuffers.clear();
    m_ConstantBufferCache.reset();
    m_BufferPool.reset();
    m_VertexDeclarationCache.DestroyAll();
    if (GetCaps().hasSamplerObjects)
        for (uint32_t& sampler : m_State.samplerObjects)
            if (sampler != 0)
            {
                m_Api.gl.glDeleteSamplers(1, &sampler);
                sampler = 0;
            }
    for (auto& sampler : m_SamplerObjects)
        m_Api.gl.glDeleteSamplers(1, &sampler.second);
    m_SamplerObjects.clear();
    if (!m_TimerQueries.empty())
        m_Api.gl.glDeleteQueries(static_cast<GLsizei>(m_TimerQueries.size()), m_TimerQueries.data());
    for (auto& fb : m_Framebuffers)
    {
        GLNameWithOwner f{fb.second, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(f, {0, m_Api.GetCurrentContext()});
    }
    for (auto& t : m_Textures)
        m_Api.gl.glDeleteTextures(1, &t.second.name);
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
    if (GetDeviceStateGLES() == &m_State)
        SetDeviceStateGLES(nullptr);
    if (GetGLInterfaceGLES() == &m_Api)
        SetGLInterfaceGLES(nullptr);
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
    OnCreate();
}

// ---------------------------------------------------------------------------------------------
// Clear and frames

void GfxDeviceGLES::Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil)
{
    uint32_t mask = 0;
    if (clearFlags & kGfxClearColor)
        mask |= GL_COLOR_BUFFER_BIT;
    if (clearFlags & kGfxClearDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (clearFlags & kGfxClearStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0)
        return;
    // A clear writes every channel, depth and stencil bit whatever the current state objects say.
    if (mask & GL_COLOR_BUFFER_BIT)
        m_Api.ColorMask(true, true, true, true);
    if (mask & GL_DEPTH_BUFFER_BIT)
        m_Api.DepthMask(true);
    if (mask & GL_STENCIL_BUFFER_BIT)
        m_Api.gl.glStencilMask(0xFF);
    const float c[4] = {color.r, color.g, color.b, color.a};
    m_Api.ClearTargets(mask, c, false, stencil, depth);
    ForgetAppliedStateObjects();
}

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
// Textures

TextureRecordGLES& GfxDeviceGLES::EnsureTexture(TextureID texture)
{
    TextureRecordGLES& r = m_Textures[texture];
    if (r.name == 0)
        m_Api.gl.glGenTextures(1, &r.name);
    return r;
}

const TextureRecordGLES* GfxDeviceGLES::GetTextureRecord(TextureID texture) const
{
    auto it = m_Textures.find(texture);
    return it == m_Textures.end() ? nullptr : &it->second;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount)
{
    static const int kUploadToGraphics[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F};
    if (format < 0 || format > 2)
    {
        ErrorStringFormat("UploadTexture2D: unknown format %i for texture %u", format, texture);
        return;
    }
    if (UploadTextureGLES(texture, data, dataSize, width, height, kUploadToGraphics[format], mipCount))
        GfxDevice::UploadTexture2D(texture, data, dataSize, width, height, format, mipCount);
}

bool GfxDeviceGLES::UploadTextureGLES(TextureID texture, const void* data, size_t dataSize, int width, int height, int graphicsFormat, int mipCount)
{
    const GraphicsCapsGLES& caps = GetCaps();
    if (width <= 0 || height <= 0 || mipCount <= 0 || mipCount > 16)
    {
        ErrorStringFormat("UploadTexture2D: invalid size %ix%i with %i mips for texture %u", width, height, mipCount, texture);
        return false;
    }
    if (width > caps.maxTextureSize || height > caps.maxTextureSize)
    {
        ErrorStringFormat("UploadTexture2D: %ix%i exceeds the maximum texture size %i of this device (texture %u)",
                          width, height, caps.maxTextureSize, texture);
        return false;
    }
    GLFormatRecord f = GetGLFormatRecord(graphicsFormat);
    if (f.IsCompressed() && !IsGraphicsFormatSampledGLES(caps, graphicsFormat))
    {
        ErrorStringFormat("UploadTexture2D: compressed format %i cannot be sampled on this device (texture %u)", graphicsFormat, texture);
        return false;
    }
    if (f.internalFormat == 0 || (graphicsFormat >= kGraphicsFormatD16 && !f.IsCompressed()))
    {
        ErrorStringFormat("UploadTexture2D: format %i cannot be sampled on this device (texture %u)", graphicsFormat, texture);
        return false;
    }
    if (f.IsCompressed() && data == nullptr)
    {
        ErrorStringFormat("UploadTexture2D: compressed texture %u needs its data", texture);
        return false;
    }
    // Bytes of every mip, checked before anything is read.
    uint64_t needed = 0;
    for (int m = 0; m < mipCount; ++m)
        needed += f.ImageSize(std::max(1, width >> m), std::max(1, height >> m));
    if (data != nullptr && dataSize < needed)
    {
        ErrorStringFormat("UploadTexture2D: %zu bytes do not cover %ix%i with %i mips (%llu needed) for texture %u",
                          dataSize, width, height, mipCount, (unsigned long long)needed, texture);
        return false;
    }

    // Without ES 3 half-float textures (or sRGB), decode on the CPU into RGBA8.
    std::vector<uint8_t> converted;
    const bool halfUnsupported = graphicsFormat == kGraphicsFormatRGBA16F && caps.level == kGLLevelES2;
    const bool srgbUnsupported = graphicsFormat == kGraphicsFormatSRGBA8 && !caps.hasSRGB;
    if (halfUnsupported || srgbUnsupported)
    {
        if (halfUnsupported && data != nullptr)
        {
            const size_t texels = needed / 8;
            converted.resize(texels * 4);
            const uint16_t* src = static_cast<const uint16_t*>(data);
            for (size_t i = 0; i < texels * 4; ++i)
            {
                const float v = HalfToFloatGLES(src[i]);
                converted[i] = static_cast<uint8_t>(std::nearbyint(std::min(1.0f, std::max(0.0f, v)) * 255.0));
            }
            data = converted.data();
        }
        WarningStringFormat("UploadTexture2D: format %i is not supported here; texture %u falls back to RGBA8", graphicsFormat, texture);
        graphicsFormat = kGraphicsFormatRGBA8;
        f = GetGLFormatRecord(graphicsFormat);
    }

    TextureRecordGLES& r = m_Textures[texture];
    // Immutable storage cannot be resized: a new size or format gets a new GL texture.
    if (r.name != 0 && (r.target != GL_TEXTURE_2D || r.width != width || r.height != height || r.mipCount != mipCount || r.graphicsFormat != graphicsFormat))
    {
        m_Api.UnbindTextureEverywhere(r.name);
        m_Api.gl.glDeleteTextures(1, &r.name);
        r.name = 0;
    }
    const bool fresh = r.name == 0;
    if (fresh)
        m_Api.gl.glGenTextures(1, &r.name);
    r.target = GL_TEXTURE_2D;
    r.depth = 1;
    r.width = width;
    r.height = height;
    r.mipCount = mipCount;
    r.graphicsFormat = graphicsFormat;
    m_Api.BindTexture(0, r.name, GL_TEXTURE_2D);
    const GLESEntryPoints& gl = m_Api.gl;
    GLint internalFormat = caps.level == kGLLevelES2 ? static_cast<GLint>(f.format) : static_cast<GLint>(f.internalFormat);
    if (f.IsCompressed())
        internalFormat = graphicsFormat == kGraphicsFormatETC_RGB && caps.level == kGLLevelES2 ? GL_ETC1_RGB8_OES : static_cast<GLint>(f.internalFormat);
    if (fresh && caps.hasTextureStorage)
        gl.glTexStorage2D(GL_TEXTURE_2D, mipCount, f.IsCompressed() ? static_cast<GLenum>(internalFormat) : f.internalFormat, width, height);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int m = 0; m < mipCount; ++m)
    {
        const int w = std::max(1, width >> m), h = std::max(1, height >> m);
        const GLsizei bytes = static_cast<GLsizei>(f.ImageSize(w, h));
        if (f.IsCompressed())
        {
            if (caps.hasTextureStorage)
                gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, w, h, static_cast<GLenum>(internalFormat), bytes, p);
            else
                gl.glCompressedTexImage2D(GL_TEXTURE_2D, m, static_cast<GLenum>(internalFormat), w, h, 0, bytes, p);
        }
        else if (caps.hasTextureStorage)
        {
            if (p != nullptr)
                gl.glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, w, h, f.format, f.type, p);
        }
        else
            gl.glTexImage2D(GL_TEXTURE_2D, m, internalFormat, w, h, 0, f.format, f.type, p);
        if (p != nullptr)
            p += bytes;
    }
    if (fresh)
    {
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (caps.hasTextureMaxLevel)
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    }
    return true;
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format)
{
    if (!ValidateSubUpload(texture, dataSize, mip, x, y, width, height, format))
        return;
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    static const int kUploadToGraphics[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F};
    const GLFormatRecord f = GetGLFormatRecord(kUploadToGraphics[format]);
    if (it->second.graphicsFormat != kUploadToGraphics[format])
    {
        ErrorStringFormat("UploadTextureSubData2D: format %i differs from the format of texture %u", format, texture);
        return;
    }
    m_Api.BindTexture(0, it->second.name, GL_TEXTURE_2D);
    m_Api.gl.glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, width, height, f.format, f.type, data);
}

void GfxDeviceGLES::SetTextureSampling(TextureID texture, bool linear, bool repeat)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    TextureRecordGLES& r = it->second;
    m_Api.BindTexture(0, r.name, r.target);
    const GLint mag = linear ? GL_LINEAR : GL_NEAREST;
    const GLint min = r.mipCount > 1 ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_MIN_FILTER, min);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_MAG_FILTER, mag);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    m_Api.gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GfxDevice::DeleteTexture(texture);
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
        return;
    m_Api.UnbindTextureEverywhere(it->second.name);
    m_Api.gl.glDeleteTextures(1, &it->second.name);
    m_Textures.erase(it);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end() || name == nullptr || !GetCaps().hasDebugLabel)
        return;
    m_Api.gl.glLabelObjectEXT(GL_TEXTURE, it->second.name, 0, name);
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    auto s = m_Textures.find(source);
    auto d = m_Textures.find(destination);
    if (s == m_Textures.end() || d == m_Textures.end())
    {
        ErrorStringFormat("CopyTexture: texture %u or %u has no storage", source, destination);
        return;
    }
    const TextureRecordGLES& src = s->second;
    const TextureRecordGLES& dst = d->second;
    if (src.width != dst.width || src.height != dst.height)
    {
        ErrorStringFormat("CopyTexture: sizes differ (%ix%i and %ix%i)", src.width, src.height, dst.width, dst.height);
        return;
    }
    const GLFormatRecord fs = GetGLFormatRecord(src.graphicsFormat), fd = GetGLFormatRecord(dst.graphicsFormat);
    if (fs.bytesPerPixel != fd.bytesPerPixel || fs.blockBytes != fd.blockBytes || fs.blockWidth != fd.blockWidth || fs.blockHeight != fd.blockHeight)
    {
        ErrorStringFormat("CopyTexture: formats %i and %i have different block sizes", src.graphicsFormat, dst.graphicsFormat);
        return;
    }
    if (src.target != dst.target || src.depth != dst.depth)
    {
        ErrorStringFormat("CopyTexture: textures %u and %u differ in kind or layer count", source, destination);
        return;
    }
    const bool plain2D = src.target == GL_TEXTURE_2D && !fs.IsCompressed();
    if (!GetCaps().hasCopyImage && !plain2D)
    {
        ErrorStringFormat("CopyTexture: copying layered or compressed texture %u needs image copies, which this device lacks", source);
        return;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    const int mips = std::min(src.mipCount, dst.mipCount);
    IssueBarrierNow(kBarrierTextureUpdateGLES, src.writeStamp);
    IssueBarrierNow(kBarrierFramebufferGLES, src.writeStamp);
    if (GetCaps().hasCopyImage)
    {
        // Every layer of every mip (3D depth halves per mip; cubes and arrays keep theirs).
        for (int m = 0; m < mips; ++m)
            gl.glCopyImageSubData(src.name, src.target, m, 0, 0, 0, dst.name, dst.target, m, 0, 0, 0, std::max(1, src.width >> m),
                                  std::max(1, src.height >> m), src.target == GL_TEXTURE_3D ? std::max(1, src.depth >> m) : src.depth);
        return;
    }
    // Without image copies: read framebuffer on the source, copy into the bound destination.
    const GLNameWithOwner oldRead = m_Api.GetFramebufferBinding(1);
    GLNameWithOwner fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(1, fb.name, fb.owner);
    const GLenum readTarget = GetCaps().hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    for (int m = 0; m < mips; ++m)
    {
        gl.glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src.name, m);
        m_Api.BindTexture(0, dst.name, GL_TEXTURE_2D);
        gl.glCopyTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, 0, 0, std::max(1, src.width >> m), std::max(1, src.height >> m));
    }
    m_Api.DeleteFramebuffer(fb, oldRead);
    m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
}

// ---------------------------------------------------------------------------------------------
// Render surfaces and targets

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    const GLFormatRecord f = GetGLFormatRecord(format);
    if (f.internalFormat == 0 || format >= kGraphicsFormatD16)
    {
        ErrorStringFormat("Render texture format %i is not supported on this device", format);
        return false;
    }
    const GraphicsCapsGLES& caps = GetCaps();
    if ((format == kGraphicsFormatRGBA16F && !caps.hasHalfRenderTargets) || (format == kGraphicsFormatRGBA32F && !caps.hasFloatRenderTargets))
    {
        ErrorStringFormat("Render texture format %i cannot be rendered to on this device", format);
        return false;
    }
    if (s->width <= 0 || s->height <= 0 || s->width > caps.maxRenderbufferSize || s->height > caps.maxRenderbufferSize)
    {
        ErrorStringFormat("Render texture size %dx%d is outside 1..%d on this device", s->width, s->height, caps.maxRenderbufferSize);
        return false;
    }
    s->graphicsFormat = format;
    const int samples = std::min(std::max(1, s->samples), caps.maxSamples);
    if (s->dimension > 2)
    {
        // Layered targets: one slice, face or layer is rendered at a time (SetRenderTargets'
        // cube face and depth slice choose it).
        static const uint32_t kLayeredTargets[5] = {GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, 0};
        const uint32_t target = s->dimension <= 6 ? kLayeredTargets[s->dimension - 3] : 0;
        if (target == 0 || samples > 1 || s->textureID == 0 || (s->flags & kSurfaceCreateNoTextures))
        {
            ErrorStringFormat("Render texture of dimension %d with %d samples cannot be rendered to on this device", s->dimension, samples);
            return false;
        }
        s->samples = 1;
        const int mips = (s->flags & kSurfaceCreateMipmap) ? 1 + static_cast<int>(std::log2(std::max(s->width, s->height))) : 1;
        const int depth = target == GL_TEXTURE_CUBE_MAP ? 6 : std::max(1, s->depth);
        if (!UploadTextureLayersGLES("Render texture", s->textureID, target, nullptr, 0, s->width, s->height, depth, format, mips, 0))
            return false;
        s->texture = m_Textures[s->textureID].name;
        return true;
    }
    s->samples = samples;
    if (samples > 1)
    {
        m_Api.gl.glGenRenderbuffers(1, &s->renderbuffer);
        m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
        m_Api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internalFormat, s->width, s->height);
    }
    if (s->textureID != 0 && !(s->flags & kSurfaceCreateNoTextures) && !(samples > 1 && (s->flags & kSurfaceCreateNoResolve)))
    {
        const int mips = (s->flags & kSurfaceCreateMipmap) ? 1 + static_cast<int>(std::log2(std::max(s->width, s->height))) : 1;
        if (!UploadTextureGLES(s->textureID, nullptr, 0, s->width, s->height, format, mips))
            return false;
        s->texture = m_Textures[s->textureID].name;
    }
    return true;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    if (depthFormat == 0)
        return true;
    if (s->width <= 0 || s->height <= 0 || s->width > GetCaps().maxRenderbufferSize || s->height > GetCaps().maxRenderbufferSize)
    {
        ErrorStringFormat("Render texture size %dx%d is outside 1..%d on this device", s->width, s->height, GetCaps().maxRenderbufferSize);
        return false;
    }
    const int format = depthFormat == 1 ? kGraphicsFormatD16 : kGraphicsFormatD24S8;
    const GLFormatRecord f = GetGLFormatRecord(format);
    s->graphicsFormat = format;
    const int samples = std::min(std::max(1, s->samples), GetCaps().maxSamples);
    s->samples = samples;
    m_Api.gl.glGenRenderbuffers(1, &s->renderbuffer);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    if (samples > 1)
        m_Api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f.internalFormat, s->width, s->height);
    else
        m_Api.gl.glRenderbufferStorage(GL_RENDERBUFFER, f.internalFormat, s->width, s->height);
    return true;
}

void GfxDeviceGLES::ForgetSurfaceFramebuffers(const RenderSurfaceBase* surface)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        bool uses = it->first.depth == surface;
        for (int i = 0; i < 8; ++i)
            uses |= it->first.color[i] == surface;
        if (!uses)
        {
            ++it;
            continue;
        }
        GLNameWithOwner fb{it->second, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(fb, {m_DefaultFramebuffer, m_Api.GetCurrentContext()});
        it = m_Framebuffers.erase(it);
    }
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(surface);
    ForgetSurfaceFramebuffers(surface);
    for (int i = 0; i < 8; ++i)
        if (m_ActiveColor[i] == s)
            m_ActiveColor[i] = nullptr;
    if (m_ActiveDepth == s)
        m_ActiveDepth = nullptr;
    if (s->renderbuffer != 0)
        m_Api.gl.glDeleteRenderbuffers(1, &s->renderbuffer);
    if (s->textureID != 0 && s->texture != 0)
        DeleteTexture(s->textureID);
    s->renderbuffer = 0;
    s->texture = 0;
}

void GfxDeviceGLES::AttachTextureLayer(uint32_t fbTarget, uint32_t attachment, const RenderSurfaceGLES* surface, const RenderTargetSetup& setup)
{
    const GLESEntryPoints& gl = m_Api.gl;
    const TextureRecordGLES* r = GetTextureRecord(surface->textureID);
    const uint32_t target = r != nullptr ? r->target : GL_TEXTURE_2D;
    const int mip = std::max(0, setup.mipLevel);
    const int face = std::max(0, setup.cubemapFace);
    const int slice = std::max(0, setup.depthSlice);
    switch (target)
    {
        case GL_TEXTURE_CUBE_MAP:
            gl.glFramebufferTexture2D(fbTarget, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::min(face, 5)), surface->texture, mip);
            break;
        case GL_TEXTURE_3D:
        case GL_TEXTURE_2D_ARRAY:
            gl.glFramebufferTextureLayer(fbTarget, attachment, surface->texture, mip, slice);
            break;
        case GL_TEXTURE_CUBE_MAP_ARRAY:
            // A cube array's layers are faces: cube c, face f is layer 6c + f.
            gl.glFramebufferTextureLayer(fbTarget, attachment, surface->texture, mip, slice * 6 + std::min(face, 5));
            break;
        default:
            gl.glFramebufferTexture2D(fbTarget, attachment, GL_TEXTURE_2D, surface->texture, mip);
            break;
    }
}

uint32_t GfxDeviceGLES::GetFramebufferFor(const RenderTargetSetup& setup)
{
    FramebufferKey key;
    std::memset(&key, 0, sizeof(key));
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
        key.color[i] = setup.color[i];
    key.depth = setup.depth;
    key.colorCount = setup.colorCount;
    key.mip = setup.mipLevel;
    key.face = setup.cubemapFace;
    key.slice = setup.depthSlice;
    auto it = m_Framebuffers.find(key);
    if (it != m_Framebuffers.end())
        return it->second;

    const GLESEntryPoints& gl = m_Api.gl;
    GLNameWithOwner fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(0, fb.name, fb.owner);
    const GLenum target = GetCaps().hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    GLenum drawBuffers[8];
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
    {
        const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        drawBuffers[i] = GL_NONE;
        if (c == nullptr)
            continue;
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        if (c->renderbuffer != 0)
            gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, c->renderbuffer);
        else if (c->texture != 0)
            AttachTextureLayer(target, GL_COLOR_ATTACHMENT0 + i, c, setup);
    }
    if (GetCaps().hasDrawBuffers && setup.colorCount > 0)
        gl.glDrawBuffers(std::min(setup.colorCount, 8), drawBuffers);
    const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(setup.depth);
    if (d != nullptr && d->renderbuffer != 0)
    {
        const GLenum attachment = d->graphicsFormat == kGraphicsFormatD16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
        gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, d->renderbuffer);
    }
    const GLenum status = gl.glCheckFramebufferStatus(target);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        ErrorStringFormat("OpenGL ES framebuffer is incomplete (status 0x%04X)", status);
    m_Framebuffers.emplace(key, fb.name);
    return fb.name;
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const bool backBuffer = setup.colorCount > 0 && setup.color[0] != nullptr && setup.color[0]->backBuffer;
    const uint32_t fb = backBuffer ? m_DefaultFramebuffer : GetFramebufferFor(setup);
    m_Api.BindFramebuffer(0, fb, m_Api.GetCurrentContext());
    m_Api.BindFramebuffer(1, fb, m_Api.GetCurrentContext());
    m_ActiveColorCount = setup.colorCount;
    for (int i = 0; i < 8; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? static_cast<RenderSurfaceGLES*>(setup.color[i]) : nullptr;
    m_ActiveDepth = static_cast<RenderSurfaceGLES*>(setup.depth);
    ++m_Stats.renderTargetChanges;
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (first != nullptr && first->width > 0)
        SetViewport({0, 0, std::max(1, first->width >> std::max(0, setup.mipLevel)), std::max(1, first->height >> std::max(0, setup.mipLevel))});
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_ActiveColor[index] : nullptr;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    RenderSurfaceGLES* src = static_cast<RenderSurfaceGLES*>(source);
    RenderSurfaceGLES* dst = static_cast<RenderSurfaceGLES*>(destination);
    if (src == nullptr || dst == nullptr)
        return;
    if (!GetCaps().hasBlitFramebuffer)
    {
        ErrorString("ResolveColorSurface: framebuffer blits are not available at this level");
        return;
    }
    const GLNameWithOwner oldDraw = m_Api.GetFramebufferBinding(0), oldRead = m_Api.GetFramebufferBinding(1);
    auto fbFor = [this](RenderSurfaceBase* s) {
        if (s->backBuffer)
            return m_DefaultFramebuffer;
        RenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = s;
        setup.colorCount = 1;
        return GetFramebufferFor(setup);
    };
    const uint32_t readFb = fbFor(src);
    const uint32_t drawFb = fbFor(dst);
    m_Api.BindFramebuffer(1, readFb, m_Api.GetCurrentContext());
    m_Api.BindFramebuffer(0, drawFb, m_Api.GetCurrentContext());
    // Scissor would clip the blit.
    const bool scissor = m_Api.IsEnabledShadow(kGLCapScissorTest);
    m_Api.Disable(kGLCapScissorTest);
    m_Api.gl.glBlitFramebuffer(0, 0, src->width, src->height, 0, 0, dst->width, dst->height, GL_COLOR_BUFFER_BIT,
                               src->width == dst->width && src->height == dst->height ? GL_NEAREST : GL_LINEAR);
    if (scissor)
        m_Api.Enable(kGLCapScissorTest);
    m_Api.BindFramebuffer(0, oldDraw.name, oldDraw.owner);
    m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
}

void GfxDeviceGLES::SetBackBufferTarget()
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = m_BackColor;
    setup.depth = m_BackDepth;
    setup.colorCount = 1;
    SetRenderTargets(setup);
}

void GfxDeviceGLES::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr)
        return;
    if (r->fence != nullptr)
        m_Api.gl.glDeleteSync(static_cast<GLsync>(r->fence));
    if (r->packBuffer != 0)
        m_Api.gl.glDeleteBuffers(1, &r->packBuffer);
    delete r;
}

void GfxDeviceGLES::AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request)
{
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr)
        return;
    r->status = GfxAsyncReadbackData::kStatusNone;
    auto it = m_Textures.find(request.texture);
    const GraphicsCapsGLES& caps = GetCaps();
    if (it == m_Textures.end() || !caps.hasFenceSync || !caps.hasMapBufferRange)
    {
        ErrorStringFormat("AsyncReadback: texture %u has no storage, or this device has no fences", request.texture);
        return;
    }
    const TextureRecordGLES& t = it->second;
    const int mipW = std::max(1, t.width >> std::max(0, request.mip)), mipH = std::max(1, t.height >> std::max(0, request.mip));
    if (request.mip < 0 || request.mip >= t.mipCount || request.x < 0 || request.y < 0 || request.width <= 0 || request.height <= 0 ||
        request.x + request.width > mipW || request.y + request.height > mipH ||
        (t.graphicsFormat != kGraphicsFormatRGBA8 && t.graphicsFormat != kGraphicsFormatSRGBA8))
    {
        ErrorStringFormat("AsyncReadback: region (%d, %d, %d, %d) of mip %d is outside texture %u, or its format is not RGBA8",
                          request.x, request.y, request.width, request.height, request.mip, request.texture);
        return;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    if (r->fence != nullptr)
    {
        gl.glDeleteSync(static_cast<GLsync>(r->fence));
        r->fence = nullptr;
    }
    if (r->packBuffer == 0)
        gl.glGenBuffers(1, &r->packBuffer);
    r->byteCount = static_cast<uint32_t>(request.width) * static_cast<uint32_t>(request.height) * 4u;
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r->packBuffer);
    gl.glBufferData(GL_PIXEL_PACK_BUFFER, r->byteCount, nullptr, GL_STREAM_READ);
    const GLNameWithOwner oldRead = m_Api.GetFramebufferBinding(1);
    GLNameWithOwner fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(1, fb.name, fb.owner);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, request.mip);
    IssueBarrierNow(kBarrierFramebufferGLES, t.writeStamp);
    gl.glReadPixels(request.x, request.y, request.width, request.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_Api.DeleteFramebuffer(fb, oldRead);
    m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
    r->fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_Api.Submit(0);
    r->bytes.clear();
    r->status = GfxAsyncReadbackData::kStatusPending;
}

void GfxDeviceGLES::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr || r->status != GfxAsyncReadbackData::kStatusPending || r->fence == nullptr)
        return;
    const GLESEntryPoints& gl = m_Api.gl;
    // Waiting is bounded (one second per call): a lost GPU never hangs the caller.
    const GLenum state = gl.glClientWaitSync(static_cast<GLsync>(r->fence), GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1000000000ull : 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
        return;
    gl.glDeleteSync(static_cast<GLsync>(r->fence));
    r->fence = nullptr;
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r->packBuffer);
    const void* p = gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, r->byteCount, GL_MAP_READ_BIT);
    if (p != nullptr)
    {
        r->bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + r->byteCount);
        gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        r->status = GfxAsyncReadbackData::kStatusDone;
    }
    else
    {
        ErrorString("AsyncReadback: the pixel buffer could not be mapped");
        r->status = GfxAsyncReadbackData::kStatusNone;
    }
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool GfxDeviceGLES::ResizeBackBuffer(int width, int height)
{
    if (width <= 0 || height <= 0 || width > GetCaps().maxRenderbufferSize || height > GetCaps().maxRenderbufferSize)
    {
        ErrorStringFormat("ResizeBackBuffer: %dx%d is outside 1..%d", width, height, GetCaps().maxRenderbufferSize);
        return false;
    }
    if (m_Context->HasSurface())
    {
        if (!m_Context->ResizeSurface(width, height))
        {
            ErrorStringFormat("ResizeBackBuffer: %s", m_Context->GetLastError().c_str());
            return false;
        }
    }
    else
    {
        if (m_ExternalBackBuffer)
        {
            m_DefaultFramebuffer = 0;
            m_ExternalBackBuffer = false;
        }
        const GLESEntryPoints& gl = m_Api.gl;
        const int samples = m_BackColor->samples > 1 ? std::min(m_BackColor->samples, GetCaps().maxSamples) : 1;
        if (m_DefaultFramebuffer == 0)
        {
            m_DefaultFramebuffer = m_Api.GenFramebuffer().name;
            gl.glGenRenderbuffers(1, &m_BackColorRB);
            gl.glGenRenderbuffers(1, &m_BackDepthRB);
        }
        const GLenum target = GetCaps().hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
        const uint32_t rbs[2] = {m_BackColorRB, m_BackDepthRB};
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH24_STENCIL8};
        for (int i = 0; i < 2; ++i)
        {
            gl.glBindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
            if (samples > 1)
                gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
            else
                gl.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
        }
        m_Api.BindFramebuffer(0, m_DefaultFramebuffer, m_Api.GetCurrentContext());
        gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_BackColorRB);
        gl.glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_BackDepthRB);
        if (gl.glCheckFramebufferStatus(target) != GL_FRAMEBUFFER_COMPLETE)
        {
            ErrorString("ResizeBackBuffer: the back-buffer framebuffer is incomplete");
            return false;
        }
    }
    for (RenderSurfaceGLES* s : {m_BackColor, m_BackDepth})
    {
        s->width = width;
        s->height = height;
    }
    SetBackBufferTarget();
    return true;
}

void GfxDeviceGLES::SetExternalBackBuffer(uint32_t framebuffer, int width, int height, int samples)
{
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_DefaultFramebuffer != 0 && !m_ExternalBackBuffer)
    {
        GLNameWithOwner fb{m_DefaultFramebuffer, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(fb, {0, m_Api.GetCurrentContext()});
        gl.glDeleteRenderbuffers(1, &m_BackColorRB);
        gl.glDeleteRenderbuffers(1, &m_BackDepthRB);
        m_BackColorRB = m_BackDepthRB = 0;
    }
    // The owner changed the GL state behind the shadow (it built the framebuffer).
    m_Api.ResetState(framebuffer);
    m_DefaultFramebuffer = framebuffer;
    m_ExternalBackBuffer = true;
    for (RenderSurfaceGLES* s : {m_BackColor, m_BackDepth})
    {
        s->width = width;
        s->height = height;
        s->samples = samples > 1 ? samples : 1;
    }
    SetBackBufferTarget();
}

bool GfxDeviceGLES::ReadbackImage(const RectInt& rect, void* rgba8)
{
    if (rgba8 == nullptr || rect.width <= 0 || rect.height <= 0)
        return false;
    const GLNameWithOwner draw = m_Api.GetFramebufferBinding(0);
    m_Api.BindFramebuffer(1, draw.name, draw.owner);
    IssueBarrierNow(kBarrierFramebufferGLES, m_TextureWriteStamp);
    m_Api.gl.glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba8);
    return m_Api.CheckGLErrors("ReadbackImage", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Present

GpuSkinningGLES& GfxDeviceGLES::GetSkinning()
{
    if (!m_Skinning)
        m_Skinning.reset(new GpuSkinningGLES(m_Api, *m_BufferPool));
    return *m_Skinning;
}

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Without transform feedback the caller skins on the CPU.
    if (!GetCaps().hasTransformFeedback)
        return nullptr;
    return GetSkinning().CreatePoseBuffer();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    delete buffer;
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, std::span<const Matrix4x4f> poses)
{
    TransformFeedbackSkinPoseBuffer* pose = dynamic_cast<TransformFeedbackSkinPoseBuffer*>(buffer);
    if (pose != nullptr && !poses.empty())
        pose->UpdatePose(poses.data(), static_cast<int>(poses.size()));
}

bool GfxDeviceGLES::SkinOnGPU(const VertexStreamGLES* streams, int streamCount, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
                              int bonesPerVertex, const VertexChannelsInfo& layout, uint64_t flagsAndFlush)
{
    return GetSkinning().SkinMeshWithTransformFeedback(streams, streamCount, dynamic_cast<TransformFeedbackSkinPoseBuffer*>(pose), destination,
                                                       vertexCount, bonesPerVertex, layout, static_cast<uint32_t>(flagsAndFlush),
                                                       ((flagsAndFlush >> 32) & 0xFF) != 0);
}

TextureBlitterGLES& GfxDeviceGLES::GetBlitter(bool srgbConvert)
{
    TextureBlitterGLES& b = m_Blitters[srgbConvert ? 1 : 0];
    InitBlitter(b, &m_Api, &m_State, 0, srgbConvert);
    return b;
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
    MarkBarrierNeeded(kBarrierTextureFetchGLES, it->second.writeStamp);
    IssuePendingBarriers();
    BlitTexture(GetBlitter(srgbConvert), *this, texture);
    m_Program = nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace
{
GfxDeviceGLESDesc s_FactoryDescGLES;

GfxDevice* CreateGfxDeviceGLESForRenderer(int renderer)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    return CreateGfxDeviceGLES(renderer, s_FactoryDescGLES);
}
}

void InstallGfxDeviceGLESFactory(const GfxDeviceGLESDesc& desc)
{
    s_FactoryDescGLES = desc;
    SetRealGfxDeviceFactory(&CreateGfxDeviceGLESForRenderer);
}
