/*
 * Creates, resets and tears down the OpenGL ES device, and translates engine formats into GL
 * enums. The installed factory turns a renderer into a context level, and Create runs Init, which
 * makes the context current, loads the GL interface, publishes the shared state pointers and
 * prepares the back buffer. OnCreate is the common reset point: creation, context switches,
 * plug-in events and invalidation go through it to drop what is cached about GL. The destructor
 * undoes the setup in dependency order while the context is still current. Skinning and present
 * blits are served by helpers set up on request.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTablesGLES.h"
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cmath>

namespace
{
// The GL enums of the formats this back end uploads; 0 when it has none.
GLFormatRecord GLEnumsOfFormat(int graphicsFormat)
{
    // Uncompressed formats are listed one by one; the compressed families below are found by their
    // distance from the first format of the family.
    switch (graphicsFormat)
    {
        case kGraphicsFormatSRGBA8: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case kGraphicsFormatR8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case kGraphicsFormatR16: return {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT};
        case kGraphicsFormatRGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        // The bytes are stored under the RGBA8 enums, so red and blue come out exchanged unless a
        // texture swizzle puts them back.
        case kGraphicsFormatBGRA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case kGraphicsFormatRG16F: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case kGraphicsFormatRGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case kGraphicsFormatRGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        // Single- and two-channel floats: point-light shadow cube maps hold a distance.
        case kGraphicsFormatR16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case kGraphicsFormatR32F: return {GL_R32F, GL_RED, GL_FLOAT};
        case kGraphicsFormatRG32F: return {GL_RG32F, GL_RG, GL_FLOAT};
        case kGraphicsFormatRGB10A2: return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        case kGraphicsFormatD16: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        case kGraphicsFormatD24S8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case kGraphicsFormatD32S8: return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
        default: break;
    }
    // ETC (ETC2 decodes every ETC1 block), ETC2 and EAC.
    static const uint32_t kETCFormats[11] = {
        GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC};
    // The distance from kGraphicsFormatETC_RGB is the table index, so the table must keep the
    // order of the format enum. Upload format and type stay 0, since GL's compressed uploads take
    // only the internal format.
    if (graphicsFormat >= kGraphicsFormatETC_RGB && graphicsFormat <= kGraphicsFormatEAC_RG_Signed)
        return {kETCFormats[graphicsFormat - kGraphicsFormatETC_RGB], 0, 0};
    // ASTC 4x4, 5x5, 6x6, 8x8, 10x10 and 12x12, each sRGB then linear.
    if (graphicsFormat >= kGraphicsFormatASTC4x4_SRGB && graphicsFormat <= kGraphicsFormatASTC12x12)
    {
        static const uint32_t kASTCLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4, GL_COMPRESSED_RGBA_ASTC_5x5, GL_COMPRESSED_RGBA_ASTC_6x6,
                                                GL_COMPRESSED_RGBA_ASTC_8x8, GL_COMPRESSED_RGBA_ASTC_10x10, GL_COMPRESSED_RGBA_ASTC_12x12};
        static const uint32_t kASTCSRGB[6] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5,
                                              GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8,
                                              GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12};
        // Each block size takes two consecutive values: distance 5 gives 5 / 2 = 2 and remainder
        // 1, the linear 6x6 entry, while distance 4 gives its sRGB twin.
        const int i = (graphicsFormat - kGraphicsFormatASTC4x4_SRGB) / 2;
        const bool srgb = (graphicsFormat - kGraphicsFormatASTC4x4_SRGB) % 2 == 0;
        return {srgb ? kASTCSRGB[i] : kASTCLinear[i], 0, 0};
    }
    return {0, 0, 0};
}
}

// An internal format of 0 tells the caller that there is no GL equivalent; sizes are not filled in
// then. Compressed formats get block bytes and dimensions, the others bytes per pixel, both from
// the descriptor's blockSize.
GLFormatRecord GetGLFormatRecord(int graphicsFormat)
{
    GLFormatRecord r = GLEnumsOfFormat(graphicsFormat);
    if (r.internalFormat == 0)
        return r;
    // Sizes and block geometry are the engine's format descriptor.
    const GraphicsFormat format = static_cast<GraphicsFormat>(graphicsFormat);
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (IsCompressedGraphicsFormat(format))
    {
        r.blockBytes = desc.blockSize;
        r.blockWidth = desc.blockWidth;
        r.blockHeight = desc.blockHeight;
    }
    else
        r.bytesPerPixel = desc.blockSize;
    return r;
}

// Returns true only when sampling needs a swizzle set on the texture. The four selectors are
// written even when the answer is false, but remain untouched for a format out of range.
bool GetGraphicsFormatSwizzleGLES(int graphicsFormat, int swizzle[4])
{
    if (graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatCount)
        return false;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(static_cast<GraphicsFormat>(graphicsFormat));
    const FormatSwizzle channels[4] = {desc.swizzleR, desc.swizzleG, desc.swizzleB, desc.swizzleA};
    // GL already reads a missing colour channel as 0 and a missing alpha as 1.
    bool identity = true;
    for (int i = 0; i < 4; ++i)
    {
        swizzle[i] = static_cast<int>(channels[i]);
        const FormatSwizzle missing = i < 3 ? kFormatSwizzle0 : kFormatSwizzle1;
        // A channel passes if it selects itself or the value GL supplies for it: (R, 0, 0, 1)
        // needs no swizzle, while (R, R, R, 1) fails at green.
        identity = identity && (channels[i] == static_cast<FormatSwizzle>(i) || channels[i] == missing);
    }
    return !identity;
}

bool IsGraphicsFormatSampledGLES(const GraphicsCapsGLES& caps, int graphicsFormat)
{
    // Plain ETC RGB is the one member of the family that ETC1 support alone can satisfy; the rest
    // need ETC2.
    if (graphicsFormat == kGraphicsFormatETC_RGB)
        return caps.hasETC2 || caps.hasETC1;
    if (graphicsFormat > kGraphicsFormatETC_RGB && graphicsFormat <= kGraphicsFormatEAC_RG_Signed)
        return caps.hasETC2;
    if (graphicsFormat >= kGraphicsFormatASTC4x4_SRGB && graphicsFormat <= kGraphicsFormatASTC12x12)
        return caps.hasASTC;
    // Swizzled storage needs the swizzle (the upload falls back to RGBA8 otherwise).
    if (graphicsFormat == kGraphicsFormatBGRA8)
        return caps.hasTextureSwizzle;
    // Having GL enums is not enough: formats from kGraphicsFormatD16 upwards are refused here
    // although GetGLFormatRecord knows D16. The compressed ranges have already returned above, so
    // their position in the enum doesn't matter to this comparison.
    return GetGLFormatRecord(graphicsFormat).internalFormat != 0 && graphicsFormat < kGraphicsFormatD16;
}

// ---------------------------------------------------------------------------------------------
// Creation

GfxDeviceGLES::GfxDeviceGLES() : GfxThreadableDevice(kGfxRendererOpenGLES3x) {}

// The caller owns the returned device. On failure the unique_ptr destroys the partly initialised
// one, so the destructor has to cope with whatever point Init reached, including no context at
// all.
GfxDeviceGLES* GfxDeviceGLES::Create(const GfxDeviceGLESDesc& desc, std::string* error)
{
    std::unique_ptr<GfxDeviceGLES> device(new GfxDeviceGLES());
    // Init writes its error without a null check, so it always receives this local string; the
    // caller's pointer may be null.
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
// Shared by all devices of the process. While no query is installed, GetSelectedRenderingAPI
// answers 3.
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
            // APIs 2 to 5 map to levels 1 to 4, so the default answer 3 gives level 2. Any other
            // answer selects the highest ES level.
            const int api = GfxDeviceGLES::GetSelectedRenderingAPI();
            return api >= 2 && api <= 5 ? api - 1 : kGLLevelES31AEP;
        }
        // Level 0 lies below the range Init accepts, so an unknown renderer ends in a failed
        // creation.
        default: return 0;
    }
}

bool GfxDeviceGLES::Init(const GfxDeviceGLESDesc& desc, std::string* error)
{
    // The requested level is published first and replaced further down by the level InitInterface
    // settles on.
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
    // kGLLevelES31AEP asks for a 3.2 context, kGLLevelES31 for 3.1, kGLLevelES2 for 2.0 and the
    // level between for 3.0.
    ctxDesc.esMinor = desc.level >= kGLLevelES31 ? (desc.level == kGLLevelES31AEP ? 2 : 1) : 0;
    ctxDesc.width = desc.offscreen ? 0 : desc.width;
    ctxDesc.height = desc.offscreen ? 0 : desc.height;
    ctxDesc.samples = desc.offscreen ? 0 : desc.samples;
    ctxDesc.srgb = desc.srgb;
    // A context passed in by the caller is borrowed: its deleter carries false and leaves it
    // alive, while one created here is deleted with the device.
    if (desc.context != nullptr)
        m_Context = decltype(m_Context)(desc.context, EGLContextReleaseGLES{false});
    else
        m_Context = decltype(m_Context)(zplatform::EGLContextGLES::Create(ctxDesc, error).release(), EGLContextReleaseGLES{true});
    if (!m_Context)
        return false;
    // The context must be current before InitInterface, which needs it to load and query GL.
    if (!m_Context->MakeCurrent())
    {
        *error = m_Context->GetLastError();
        return false;
    }
    // Passed by pointer, so it can come back changed; the log line below and the published level
    // use the result, not the request.
    int level = desc.level;
    if (!m_Api.InitInterface(&level, error))
        return false;

    m_State.api = &m_Api;
    SetGLInterfaceGLES(&m_Api);
    s_CurrentGLLevelGLES = level;
    // The pool works through m_Api, so it can only be made once the interface is initialised.
    m_BufferPool.reset(new DataBufferPoolGLES(m_Api));
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    // The rest of the engine (the GPU check, the script layer's device name and version) reads
    // the shared record.
    FillSharedGraphicsCaps(caps, m_Renderer, GetGraphicsCaps());
    // The shader loader and program creation accept the GLSL program types of this level only.
    SetSupportedGLESProgramTypes(GetSupportedProgramTypeMaskGLES(caps));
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
    m_FramebufferManager.reset(new FramebufferManagerGLES(*this));
    ContextFramebuffersGLES& fbs = m_FramebufferManager->MakeCurrent(m_Api, GetPlatformCurrentContext());
    // Both back-buffer surfaces get the same size and at least one sample. A width of 0 means that
    // there is no window surface and that the size comes from ResizeBackBuffer below.
    for (RenderSurfaceGLES* s : {fbs.backBufferColour, fbs.backBufferDepth})
    {
        s->width = width;
        s->height = height;
        s->samples = desc.offscreen ? std::max(1, desc.samples) : (m_Context->GetSamples() > 0 ? m_Context->GetSamples() : 1);
    }
    fbs.ResetForContext();
    SetBackBufferColorDepthSurface(fbs.backBufferColour, fbs.backBufferDepth);
    // With a surface the viewport covers it at once. Without one a framebuffer is made at the
    // requested size; if no size was given, creation still succeeds and the back buffer has to be
    // sized later.
    if (width > 0)
        SetViewport({0, 0, width, height});
    else if (desc.width > 0 && desc.height > 0 && !ResizeBackBuffer(desc.width, desc.height))
    {
        *error = "the back-buffer framebuffer could not be made";
        return false;
    }
    // Runs after the default states and the framebuffer manager exist, because it resets GL and
    // then clears the manager's binding cache.
    OnCreate();
    // The back buffer is bound from the start: viewport and scissor requests go to GL at once.
    CurrentFramebuffers().ApplyLoadActions(false);
    m_InsideFrame = false;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_StateDirty = true;
    // Plug-ins hear of the device only once it is usable. The flag set next makes the destructor
    // send the matching shutdown event, which a device that failed earlier must not send.
    DispatchGraphicsDeviceEvent(kGfxDeviceEventInitialize, m_Renderer);
    m_PluginEventsSent = true;
    return m_Api.CheckGLErrors("OpenGL ES device creation", __FILE__, __LINE__) || true;
}

// Everything but the level is taken from base. No error string is requested, yet a failure is
// still logged by Create.
GfxDevice* CreateGfxDeviceGLES(int renderer, const GfxDeviceGLESDesc& base)
{
    const int level = GetGLLevelForRendererGLES(renderer);
    GfxDeviceGLESDesc desc = base;
    desc.level = level;
    // Create destroys the device again when Init fails.
    return GfxDeviceGLES::Create(desc, nullptr);
}

// Brings GL and the cached state back into agreement without trusting either. GL calls made behind
// the device's back must be followed by this, or later state changes could be skipped because the
// cache believes them already applied.
void GfxDeviceGLES::OnCreate()
{
    m_State.programDirty = true;
    // Everything cached about GL becomes unknown; GL itself is put to known defaults.
    const GLNameWithOwner draw = m_Api.GetFramebufferBinding(0);
    // The reset gets the framebuffer to keep using; the name 0xFFFFFFFF means that the binding is
    // unknown, and the device's default framebuffer takes its place.
    m_Api.ResetState(draw.name == 0xFFFFFFFFu ? m_DefaultFramebuffer : draw.name);
    m_State.Invalidate();
    ForgetAppliedStateObjects();
    // GL's bindings, viewport and scissor are the reset ones now: the framebuffer manager sends its
    // target again at the next use.
    if (m_FramebufferManager && m_FramebufferManager->HasCurrent())
        CurrentFramebuffers().ResetBindingCache();
    // With no current program remembered, the next use has to select one again.
    m_Program = nullptr;
    m_Api.FrontFace(GetFrontFaceGLES());
    SetSRGBWrite(m_SRGBWriteRequested);
    // The reset above also touched the viewport, so the remembered one is sent again. An empty
    // one, as before the first SetViewport, is skipped.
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
    // The context's own framebuffers, its back buffer and the mips waiting for generation.
    if (m_FramebufferManager)
    {
        m_FramebufferManager->MakeCurrent(m_Api, m_Api.GetCurrentContext());
        m_FramebufferManager->CurrentVertexArray(); // made again if its context lost it
        GenerateQueuedMips();
        CurrentFramebuffers().ResetForContext();
    }
}

void GfxDeviceGLES::BeforePluginEvent()
{
    // The plug-in renders into what is bound: the requested target, its loads and pending mips
    // are done first.
    if (m_FramebufferManager)
        CurrentFramebuffers().ApplyLoadActions(false);
    // Checking on both sides of the event keeps errors that were already pending apart from those
    // raised while the plug-in ran.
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

// Needed only where advanced blending is not coherent: overlapping draws must then be separated by
// a barrier to read each other's results. With coherent support GL orders them itself, and the
// call is skipped.
void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCapsGLES& caps = GetCaps();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.gl.glBlendBarrier != nullptr)
        m_Api.gl.glBlendBarrier();
}

// The deleter behind m_Context. A borrowed context is left alone when the pointer lets go of it.
void EGLContextReleaseGLES::operator()(zplatform::EGLContextGLES* context) const
{
    if (owned)
        delete context;
}

// Static, so one callback serves all devices. It is null until the platform layer registers one,
// and the destructor checks for that.
void (*GfxDeviceGLES::s_ReleasePresentBlitter)() = nullptr;

void GfxDeviceGLES::SetPresentBlitterRelease(void (*release)())
{
    s_ReleasePresentBlitter = release;
}

// The order matters: objects that return buffers go before the pool, GL names are deleted while
// the context is current, and the context is released last.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // The shared record's texts describe the device that published its caps last.
    if (GetGraphicsCapsGLES() == &m_Api.GetCaps())
    {
        ReleaseCapsStrings(GetGraphicsCaps());
        SetSupportedGLESProgramTypes(0);
    }
    for (TextureID id : m_SurfaceTextureIDs)
        FreeTextureID(id);
    m_SurfaceTextureIDs.clear();
    // Without a current context no GL call can be made, so the records are dropped without
    // deleting their GL names and the rest of the teardown is skipped.
    if (!m_Context || !m_Context->MakeCurrent())
    {
        // The framebuffer records go with the device, context or not.
        ReleaseTextureRecords(false);
        m_FramebufferManager.reset();
        return;
    }
    if (m_PluginEventsSent)
        DispatchGraphicsDeviceEvent(kGfxDeviceEventShutdown, m_Renderer);
    for (TextureBlitterGLES& b : m_Blitters)
        ReleaseBlitter(b, &m_Api);
    // The skinning helper was built on a reference to the buffer pool, so it must go before the
    // pool is reset.
    m_Skinning.reset();
    // The dynamic vertex buffer's buffers go back through this device while its context is current.
    delete m_DynamicVBO.exchange(nullptr);
    ReleaseDeviceBuffers();
    // The counter buffer and the compute constant buffers came from the pool and have to be
    // returned before it is destroyed.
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
    if (!m_TimerQueries.empty())
        m_Api.gl.glDeleteQueries(static_cast<GLsizei>(m_TimerQueries.size()), m_TimerQueries.data());
    // The current context's objects are deleted first, while the manager still knows them;
    // resetting it then drops the records.
    if (m_FramebufferManager)
        m_FramebufferManager->ReleaseCurrentContextObjects();
    m_FramebufferManager.reset();
    // The platform layer's present blitter was built on this device's context.
    if (s_ReleasePresentBlitter != nullptr)
        s_ReleasePresentBlitter();
    ReleaseTextureRecords(true);
    // A framebuffer supplied from outside is not the device's to delete. Its own one goes together
    // with the colour and depth renderbuffers made for it.
    if (m_DefaultFramebuffer != 0 && !m_ExternalBackBuffer)
    {
        GLNameWithOwner fb{m_DefaultFramebuffer, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(fb, {0, m_Api.GetCurrentContext()});
        m_Api.gl.glDeleteRenderbuffers(1, &m_BackColorRB);
        m_Api.gl.glDeleteRenderbuffers(1, &m_BackDepthRB);
    }
    // Each shared pointer is cleared only if it still refers to this device, so that destroying an
    // old device doesn't unhook one created since.
    if (GetGraphicsCapsGLES() == &m_Api.GetCaps())
        SetGraphicsCapsGLES(nullptr);
    if (GetDeviceStateGLES() == &m_State)
        SetDeviceStateGLES(nullptr);
    if (GetGLInterfaceGLES() == &m_Api)
        SetGLInterfaceGLES(nullptr);
    // Last, because the deletions above need the context current on this thread.
    zplatform::EGLContextGLES::ReleaseCurrent();
}

// The context is made current first, so that the handle read from the platform and given to m_Api
// is this device's.
void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (m_Context)
        m_Context->MakeCurrent();
    m_Api.SetCurrentContext(GetPlatformCurrentContext());
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Commands are submitted while the context is still current. EGL lets a context be current on
    // one thread at a time, so it must be let go here before another thread can acquire it.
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

void GfxDeviceGLES::BeginFrame()
{
    GfxDevice::BeginFrame();
    if (m_FramebufferManager)
        CurrentFramebuffers().StartFrame();
}

void GfxDeviceGLES::EndFrame()
{
    // The back buffer's depth and stencil are never read after the frame.
    if (m_FramebufferManager)
        CurrentFramebuffers().InvalidateDepthStencil(true);
    // Advanced once per frame, after the frame's last framebuffer work, so the pool can tell which
    // frame its buffers were used in.
    m_BufferPool->AdvanceFrame();
    GfxDevice::EndFrame();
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

// ---------------------------------------------------------------------------------------------
// Render surfaces and targets

// ---------------------------------------------------------------------------------------------
// Present

GpuSkinningGLES& GfxDeviceGLES::GetSkinning()
{
    // Made on first use, so a device that never skins on the GPU doesn't pay for it. The pool must
    // exist by then and outlive the helper.
    if (!m_Skinning)
        m_Skinning.reset(new GpuSkinningGLES(m_Api, *m_BufferPool));
    return *m_Skinning;
}

// Null is a regular answer here and not an error.
GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Without transform feedback the caller skins on the CPU.
    if (!GetCaps().hasTransformFeedback)
        return nullptr;
    return GetSkinning().CreatePoseBuffer();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    // Only transform feedback buffers can have queued jobs, and these need the helper. Other
    // kinds, or a null pointer, are simply deleted.
    TransformFeedbackSkinPoseBuffer* pose = dynamic_cast<TransformFeedbackSkinPoseBuffer*>(buffer);
    if (pose != nullptr && m_Skinning)
        m_Skinning->DeletePoseBuffer(pose); // queued jobs reading it run first
    else
        delete buffer;
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, std::span<const Matrix4x4f> poses)
{
    TransformFeedbackSkinPoseBuffer* pose = dynamic_cast<TransformFeedbackSkinPoseBuffer*>(buffer);
    // A buffer of another kind, a null buffer or an empty pose list leaves everything unchanged.
    if (pose != nullptr && !poses.empty())
        pose->UpdatePose(poses.data(), static_cast<int>(poses.size()));
}

bool GfxDeviceGLES::SkinOnGPU(const VertexStreamGLES* streams, int streamCount, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
                              int bonesPerVertex, const VertexChannelsInfo& layout, uint64_t flagsAndFlush)
{
    // The last argument packs two values: the low 32 bits are the flags and bits 32 to 39 the
    // flush request. For example, 0x100000003 means flags 3 with flush on.
    return GetSkinning().SkinMeshWithTransformFeedback(streams, streamCount, dynamic_cast<TransformFeedbackSkinPoseBuffer*>(pose), destination,
                                                       vertexCount, bonesPerVertex, layout, static_cast<uint32_t>(flagsAndFlush),
                                                       ((flagsAndFlush >> 32) & 0xFF) != 0);
}

// Two blitters are kept, index 1 with sRGB conversion and index 0 without, so switching between
// them doesn't rebuild either. InitBlitter is called on every request.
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
    // The target is bound and its load actions are done before the blit, since a clear applied
    // afterwards would wipe the image.
    SetBackBufferTarget();
    CurrentFramebuffers().ApplyLoadActions(false);
    // If the texture was written by the GPU, the write must be visible to sampling. Its write
    // stamp lets the barrier be left out when one has been issued since.
    MarkBarrierNeeded(kBarrierTextureFetchGLES, it->second.writeStamp);
    IssuePendingBarriers();
    BlitTexture(GetBlitter(srgbConvert), *this, texture);
    // The blit used its own program, so the remembered one no longer matches GL.
    m_Program = nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The factory is a plain function that receives only the renderer, so the rest of the description
// has to wait here until a device is created.
GfxDeviceGLESDesc s_FactoryDescGLES;

GfxDevice* CreateGfxDeviceGLESForRenderer(int renderer)
{
    // Null tells the caller that this back end doesn't serve the renderer.
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    return CreateGfxDeviceGLES(renderer, s_FactoryDescGLES);
}
}

void InstallGfxDeviceGLESFactory(const GfxDeviceGLESDesc& desc)
{
    // Stored before the factory is registered, because the factory reads it at creation time. A
    // second call replaces the description for devices created later; existing ones keep theirs.
    s_FactoryDescGLES = desc;
    SetRealGfxDeviceFactory(&CreateGfxDeviceGLESForRenderer);
}
