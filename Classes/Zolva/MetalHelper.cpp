/*
 * Builds the Metal textures of a display surface, describes them to the engine as colour and depth
 * records, and puts each finished frame on the layer. MetalRenderingBackend copies the shell's
 * surface description into a ZolvaDisplaySurfaceMTL kept in the base's backendColorBuffer, and the
 * free functions ending in MTL work on that object. Target and depth textures have to exist before
 * the engine buffers are built, since the records point at them. A frame then runs from
 * ClearColorBuffer, which starts it, to ResolveColorBuffer, which copies, presents, reads back and
 * drops the drawable. The current command buffer is shared through a mutex and is how the present
 * finds the buffer to go on.
 */
#include "Classes/Zolva/MetalHelper.h"

#include "Classes/ShellAssert.h"
#include "Classes/ZolvaAppController.h"
#include "PlatformDependent/iPhonePlayer/MetalGlue.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
// The textures are drawn into and later read, so both usages are declared when they are made.
constexpr uint32_t kMetalSurfaceUsage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
bool gMetalMultisample = false;

std::mutex& CurrentBufferMutex()
{
    static std::mutex m;
    return m;
}
// Touched only with CurrentBufferMutex held; go through ZolvaCurrentMTLCommandBuffer and its
// setter instead of calling this directly.
std::shared_ptr<mtl::CommandBuffer>& CurrentBuffer()
{
    static std::shared_ptr<mtl::CommandBuffer> buffer;
    return buffer;
}
// Either hook may be empty, so PreparePresentMTL tests each one before the call.
MetalPresentHooks& PresentHooks()
{
    static MetalPresentHooks hooks;
    return hooks;
}

// The requested sample count, or 4 when the device does not take it.
uint32_t SupportedSamples(mtl::Device& device, int requested)
{
    return device.supportsTextureSampleCount((uint32_t)requested) ? (uint32_t)requested : 4u;
}

// Refills a record in place. It leaves stencilTexture alone and sets hasStorage to true even for a
// null texture, so a caller that needs something else must set those two fields after this call.
void UpdateRecord(ZolvaMetalSurfaceRecord& r, std::shared_ptr<mtl::Texture> texture, std::shared_ptr<mtl::Texture> resolve, int w, int h, int samples,
                  bool color, bool attached)
{
    r.valid = true;
    r.texture = std::move(texture);
    r.resolveTexture = std::move(resolve);
    r.width = w;
    r.height = h;
    r.samples = samples;
    r.color = color;
    r.surfaceAttached = attached;
    r.hasStorage = true;
    ++r.updates;
}

// A count of 0 or 1 both mean no multisampling and give 1; a count of 4 stays 4.
int TargetSamples(const ZolvaDisplaySurfaceMTL& s) { return s.msaaSampleCount > 1 ? s.msaaSampleCount : 1; }
}

// Flattens the colour and depth records into the form the engine takes. Call it after
// StartFrameRenderingMTL, which may have pointed the colour record at another proxy.
ZolvaMetalBackBuffer EngineBackBufferMTL(ZolvaDisplaySurfaceMTL& s)
{
    ZolvaMetalBackBuffer b;
    const ZolvaMetalSurfaceRecord& c = s.engineColorBuffer;
    b.colorTexture = c.texture;
    b.colorResolveTexture = c.resolveTexture;
    b.colorWidth = c.width;
    b.colorHeight = c.height;
    b.colorSamples = c.samples;
    // Set only when the engine draws straight to the screen. The colour texture is then just a
    // proxy, and this pointer leads to the surface whose drawable replaces it, so the surface has
    // to outlive the frame.
    b.drawableSurface = c.surfaceAttached ? &s : nullptr;
    const ZolvaMetalSurfaceRecord& d = s.engineDepthBuffer;
    b.depthTexture = d.texture;
    b.stencilTexture = d.stencilTexture;
    b.depthWidth = d.width;
    b.depthHeight = d.height;
    b.depthSamples = d.samples;
    return b;
}

// The layer, its proxies and the target textures all take their format from here. They have to
// agree, because the copy onto the drawable in ResolveColorBuffer converts nothing.
uint32_t MetalColorFormatFor(bool wideColor, bool srgb)
{
    if (wideColor)
        return srgb ? mtl::PixelFormatBGR10_XR_sRGB : mtl::PixelFormatBGR10_XR;
    return srgb ? mtl::PixelFormatBGRA8Unorm_sRGB : mtl::PixelFormatBGRA8Unorm;
}

// Configures the layer for the current system size and format and remakes the three proxies.
// Without a layer or a device it returns and leaves everything as it was.
void BuildSystemSurfaceMTL(ZolvaDisplaySurfaceMTL& s)
{
    if (!s.layer || !s.device)
        return;
    const uint32_t format = MetalColorFormatFor(s.wideColor, s.srgb);
    s.layer->presentsWithTransaction = false;
    s.layer->drawsAsynchronously = true;
    s.layer->setDevice(s.device);
    s.layer->pixelFormat = format;
    s.layer->framebufferOnly = s.framebufferOnly != 0;
    // This size is also what the backend compares with systemW and systemH to decide whether the
    // layer must be set up again.
    s.layer->drawableWidth = (uint32_t)s.systemW;
    s.layer->drawableHeight = (uint32_t)s.systemH;
    s.colorFormat = format;

    mtl::TextureDescriptor desc = mtl::TextureDescriptor::Texture2D(format, (uint32_t)s.systemW, (uint32_t)s.systemH, false);
    desc.usage = kMetalSurfaceUsage;
    // The lock covers the states and the textures together, so a thread that takes the same lock
    // never meets a new texture with an old slot state.
    std::lock_guard<std::mutex> lock(s.layer->Lock());
    s.proxyState.store(0);
    for (int i = 0; i < 3; ++i)
    {
        s.proxySlotState[i].store(-1);
        // A proxy has the drawable's size and format and stands in for it in the records until
        // AcquireDrawableMTL fetches the real one.
        s.drawableProxyRT[i] = s.device->newTextureWithDescriptor(desc);
    }
}

void ReleaseTargetSurfaceMTL(ZolvaDisplaySurfaceMTL& s)
{
    s.targetColorRT.reset();
    s.targetAAColorRT.reset();
}

// Makes only the textures the configuration needs. A 1280x720 target on a 1920x1080 screen gets a
// plain targetColorRT; equal sizes without multisampling get nothing, and the engine draws to the
// screen; equal sizes with 4 samples get a multisampled texture and a plain one to resolve into.
bool BuildTargetSurfaceMTL(ZolvaDisplaySurfaceMTL& s)
{
    // Old textures go first because later code picks its path by testing these pointers for null:
    // a leftover target would keep the engine away from the screen after a switch back to direct
    // rendering.
    ReleaseTargetSurfaceMTL(s);
    if (!s.device)
        return false;
    const uint32_t format = MetalColorFormatFor(s.wideColor, s.srgb);
    const uint32_t w = (uint32_t)s.targetW, h = (uint32_t)s.targetH;
    if (s.targetW != s.systemW || s.targetH != s.systemH || s.useCVTextureCache)
    {
        // The texture cache of the video path is not on this platform: a plain texture stands in.
        mtl::TextureDescriptor desc = mtl::TextureDescriptor::Texture2D(format, w, h, false);
        desc.usage = kMetalSurfaceUsage;
        s.targetColorRT = s.device->newTextureWithDescriptor(desc);
        if (s.targetColorRT)
            s.targetColorRT->setLabel("targetColorRT");
    }
    if (s.msaaSampleCount > 1)
    {
        mtl::TextureDescriptor desc = mtl::TextureDescriptor::Texture2D(format, w, h, false);
        desc.textureType = mtl::TextureType2DMultisample;
        desc.sampleCount = SupportedSamples(*s.device, s.msaaSampleCount);
        desc.usage = kMetalSurfaceUsage;
        s.targetAAColorRT = s.device->newTextureWithDescriptor(desc);
        if (s.targetAAColorRT)
            s.targetAAColorRT->setLabel("targetAAColorRT");
        // The size test above may already have made the plain texture, which then serves as the
        // resolve target too.
        if (!s.targetColorRT)
        {
            // The multisampled texture always has a plain texture to resolve into.
            mtl::TextureDescriptor plain = desc;
            // The copied descriptor keeps size, format and usage, as a resolve needs matching
            // formats; only the type and the sample count go back to single-sampled.
            plain.textureType = mtl::TextureType2D;
            plain.sampleCount = 1;
            s.targetColorRT = s.device->newTextureWithDescriptor(plain);
        }
        return s.targetAAColorRT != nullptr && s.targetColorRT != nullptr;
    }
    return true;
}

void ReleaseDepthBufferMTL(ZolvaDisplaySurfaceMTL& s)
{
    s.depthTexture.reset();
    s.stencilTexture.reset();
}

// Makes depth and stencil as two separate textures of the target size. Their sample count goes
// through the same SupportedSamples choice as the colour texture, because the attachments of one
// Metal pass must have equal counts.
bool BuildDepthBufferMTL(ZolvaDisplaySurfaceMTL& s)
{
    ReleaseDepthBufferMTL(s);
    if (!s.device)
        return false;
    auto make = [&](uint32_t format) {
        mtl::TextureDescriptor desc = mtl::TextureDescriptor::Texture2D(format, (uint32_t)s.targetW, (uint32_t)s.targetH, false);
        desc.usage = kMetalSurfaceUsage;
        if (s.msaaSampleCount > 1)
        {
            desc.textureType = mtl::TextureType2DMultisample;
            desc.sampleCount = SupportedSamples(*s.device, s.msaaSampleCount);
        }
        return s.device->newTextureWithDescriptor(desc);
    };
    s.depthTexture = make(mtl::PixelFormatDepth32Float);
    s.stencilTexture = make(mtl::PixelFormatStencil8);
    return s.depthTexture && s.stencilTexture;
}

// Points the four records at the current textures. The target and depth textures must be built
// already, as this function only refers to them.
void BuildEngineBuffersMTL(ZolvaDisplaySurfaceMTL& s)
{
    // The double remainder keeps the index in 0..2 for negative values as well: -1 % 3 is -1 in
    // C++, adding 3 gives 2, and 2 % 3 is 2. An index of 4 gives 1.
    s.systemColorTexture = s.drawableProxyRT[((s.proxyIndex % 3) + 3) % 3];
    const int samples = TargetSamples(s);
    // The multisampled texture is tested first because a plain one exists beside it; in the other
    // order the engine would draw into the resolve target. With neither, the record takes the
    // screen's proxy and is marked as attached to the surface.
    if (s.targetAAColorRT)
        UpdateRecord(s.engineColorBuffer, s.targetAAColorRT, s.targetColorRT, s.targetW, s.targetH, samples, true, false);
    else if (s.targetColorRT)
        UpdateRecord(s.engineColorBuffer, s.targetColorRT, nullptr, s.targetW, s.targetH, samples, true, false);
    else
        UpdateRecord(s.engineColorBuffer, s.systemColorTexture, nullptr, s.targetW, s.targetH, samples, true, true);
    UpdateRecord(s.engineDepthBuffer, s.depthTexture, nullptr, s.targetW, s.targetH, samples, false, false);
    // UpdateRecord does not touch the stencil texture, so it is set on its own.
    s.engineDepthBuffer.stencilTexture = s.stencilTexture;
    UpdateRecord(s.systemColorBuffer, s.systemColorTexture, nullptr, s.systemW, s.systemH, 1, true, true);
    UpdateRecord(s.systemDepthBuffer, nullptr, nullptr, s.systemW, s.systemH, 1, false, false);
    // The system depth record carries a size but no texture. This must follow UpdateRecord, which
    // has just set the flag to true.
    s.systemDepthBuffer.hasStorage = false;
}

// Assigning fresh records drops their references to the textures, the stencil included, and starts
// the update counts over.
void ReleaseEngineBuffersMTL(ZolvaDisplaySurfaceMTL& s)
{
    s.engineColorBuffer = ZolvaMetalSurfaceRecord();
    s.systemColorBuffer = ZolvaMetalSurfaceRecord();
    s.engineDepthBuffer = ZolvaMetalSurfaceRecord();
    s.systemDepthBuffer = ZolvaMetalSurfaceRecord();
}

// Opens a frame by forgetting the last drawable and going back to a proxy, so that the next
// AcquireDrawableMTL asks the layer for a new one.
void StartFrameRenderingMTL(ZolvaDisplaySurfaceMTL& s)
{
    s.drawable.reset();
    s.systemColorTexture = s.drawableProxyRT[((s.proxyIndex % 3) + 3) % 3];
    UpdateRecord(s.systemColorBuffer, s.systemColorTexture, nullptr, s.systemW, s.systemH, 1, true, true);
    // With a separate target the engine's record does not depend on the proxy and stays as
    // BuildEngineBuffersMTL left it. Multisampling is covered by the same test, since it comes
    // with a plain target.
    if (!s.targetColorRT)
        UpdateRecord(s.engineColorBuffer, s.systemColorTexture, nullptr, s.targetW, s.targetH, TargetSamples(s), true, true);
}

// Fetches the drawable on first need and returns the same texture until the frame's start or end
// resets it, so the engine and the present share one drawable. A failed fetch returns null and
// leaves the field empty, so a later call tries again.
std::shared_ptr<mtl::Texture> AcquireDrawableMTL(ZolvaDisplaySurfaceMTL* s)
{
    if (!s || !s->layer)
        return nullptr;
    if (!s->drawable)
    {
        s->drawable = s->layer->nextDrawable();
        if (!s->drawable)
            return nullptr;
    }
    s->systemColorTexture = s->drawable->texture();
    return s->systemColorTexture;
}

void PreparePresentMTL(ZolvaDisplaySurfaceMTL& s)
{
    // Without a separate target the frame is already in the drawable and there is nothing to blit.
    // The blit comes before onFrameResolved so that the second hook runs with the screen's image
    // already encoded.
    if (s.targetColorRT && PresentHooks().blitToScreen)
        PresentHooks().blitToScreen(s);
    if (PresentHooks().onFrameResolved)
        PresentHooks().onFrameResolved();
}

// Schedules the drawable on the current command buffer; it is shown only once the owner of that
// buffer commits it. A frame that never acquired a drawable has nothing to present and is no
// error.
void PresentMTL(ZolvaDisplaySurfaceMTL& s)
{
    if (!s.drawable)
        return;
    std::shared_ptr<mtl::CommandBuffer> current = ZolvaCurrentMTLCommandBuffer();
    if (!current)
    {
        ShellError("Metal: the main display's drawable cannot be presented without the engine's command buffer");
        return;
    }
    current->presentDrawable(s.drawable);
}

// Uses a command buffer of its own from the drawable queue instead of the engine's. It is only
// prepared here; EndFrameRenderingMTL commits it.
void PresentNonMainDisplayMTL(ZolvaDisplaySurfaceMTL& s)
{
    if (!s.drawable || !s.drawableCommandQueue)
        return;
    s.presentCommandBuffer = s.drawableCommandQueue->commandBuffer();
    s.presentCommandBuffer->presentDrawable(s.drawable);
}

// Commits a present left by PresentNonMainDisplayMTL, if there is one, then lets go of the
// drawable so the layer can use it again.
void EndFrameRenderingMTL(ZolvaDisplaySurfaceMTL& s)
{
    if (s.presentCommandBuffer)
    {
        if (ZolvaCurrentMTLCommandBuffer() != nullptr)
        {
            // Presenting now would overtake the engine's own frame: a programming error.
            ShellAssertionFailed("Classes/Zolva/MetalHelper", "ZolvaCurrentMTLCommandBuffer() == nil");
            std::fprintf(stderr, "ZolvaCurrentMTLCommandBuffer() == nil\n");
            std::abort();
        }
        s.presentCommandBuffer->enqueue();
        s.presentCommandBuffer->commit();
        s.presentCommandBuffer.reset();
    }
    s.systemColorTexture.reset();
    s.drawable.reset();
}

void InstallMetalCompatibilityShims(mtl::Device& device)
{
    (void)device;
    // Older systems lack these; the added methods answer what the engine expects of them.
    if (!mtl::RespondsToSelector("MTLDevice", "supportsTextureSampleCount:"))
        mtl::AddMethod("MTLDevice", "supportsTextureSampleCount:", "c24@0:8Q16");
    // Only the getter is looked up, and the setter is added together with it as a pair.
    if (!mtl::RespondsToSelector("MTLTextureDescriptor", "usage"))
    {
        mtl::AddMethod("MTLTextureDescriptor", "setUsage:", "v24@0:8Q16");
        mtl::AddMethod("MTLTextureDescriptor", "usage", "Q16@0:8");
    }
}

namespace
{
// Null until SetShellMTLDevice is called, so GetShellMTLDevice can return null.
std::shared_ptr<mtl::Device>& ShellDevice()
{
    static std::shared_ptr<mtl::Device> device;
    return device;
}
}

std::shared_ptr<mtl::Device> GetShellMTLDevice() { return ShellDevice(); }
void SetShellMTLDevice(std::shared_ptr<mtl::Device> device) { ShellDevice() = std::move(device); }
void AddMetalCompatibilityShims(mtl::Device& device) { InstallMetalCompatibilityShims(device); }

// Gives the engine its ways back into the shell. The hooks capture nothing and look up the display
// or surface when they run, so they hold no reference to either.
void InstallMetalShellHooks()
{
    ZolvaMetalShellHooks hooks;
    hooks.initRendering = [] {
        // Without a main display the hook does nothing.
        if (DisplayConnection* main = DisplayManager::Instance().MainDisplay())
            main->InitRendering();
    };
    hooks.getDevice = GetShellMTLDevice;
    hooks.installShims = AddMetalCompatibilityShims;
    // The engine's frame buffer is the one the main display presents on.
    hooks.setCurrentCommandBuffer = ZolvaSetCurrentMTLCommandBuffer;
    hooks.getMetalBundle = ZolvaGetMetalBundle;
    // The engine's back buffer waits for the surface's drawable until a pass needs it.
    hooks.acquireDrawable = [](void* surface) { return AcquireDrawableMTL(static_cast<ZolvaDisplaySurfaceMTL*>(surface)); };
    ZolvaSetMetalShellHooks(&hooks);
}

void RemoveMetalShellHooks() { ZolvaSetMetalShellHooks(nullptr); }

// One way only: nothing here turns the flag off again.
void InitRenderingMTL() { gMetalMultisample = true; }
bool MetalMultisampleEnabled() { return gMetalMultisample; }

// Returns a shared pointer by value, so the caller's buffer stays alive after the lock is
// released, even if another thread replaces the current one.
std::shared_ptr<mtl::CommandBuffer> ZolvaCurrentMTLCommandBuffer()
{
    std::lock_guard<std::mutex> lock(CurrentBufferMutex());
    return CurrentBuffer();
}

// A null buffer clears the current one, which EndFrameRenderingMTL requires before it commits a
// separate present.
void ZolvaSetCurrentMTLCommandBuffer(std::shared_ptr<mtl::CommandBuffer> buffer)
{
    std::lock_guard<std::mutex> lock(CurrentBufferMutex());
    CurrentBuffer() = std::move(buffer);
}

void SetMetalPresentHooks(MetalPresentHooks hooks) { PresentHooks() = std::move(hooks); }

MetalRenderingBackend::MetalRenderingBackend(std::shared_ptr<mtl::Device> device) : m_Device(std::move(device))
{
    // The member is tested because the parameter has been moved from. With no device the queue
    // stays null, and CreateContext reports it.
    if (m_Device)
        m_Queue = m_Device->newCommandQueue();
}

bool MetalRenderingBackend::CreateContext(int api, std::string& error)
{
    // Another api is turned down without filling in error; only a missing device or queue sets the
    // text.
    if (api != 4)
        return false;
    if (!m_Device || !m_Queue)
    {
        error = "no Metal device";
        return false;
    }
    return true;
}

// The layer keeps its pixels in ordinary memory, which ResolveColorBuffer fills from the drawable
// after each present.
std::unique_ptr<uikit::LayerStorage> MetalRenderingBackend::CreateLayerStorage() { return std::make_unique<uikit::CpuLayerStorage>(); }

// Finds the Metal surface behind a shell surface, or makes it on first use. The cast relies on
// backendColorBuffer having been filled by this backend. The description is copied again on every
// call, so a changed size reaches the next build, while the textures, layer and queues carry over.
ZolvaDisplaySurfaceMTL& MetalRenderingBackend::SurfaceFor(ZolvaDisplaySurfaceBase& base)
{
    auto* s = static_cast<ZolvaDisplaySurfaceMTL*>(base.backendColorBuffer.get());
    if (s == nullptr)
    {
        auto made = std::make_shared<ZolvaDisplaySurfaceMTL>();
        made->device = m_Device;
        made->commandQueue = m_Queue;
        made->drawableCommandQueue = m_Device ? m_Device->newCommandQueue() : nullptr;
        made->layer = std::make_shared<mtl::MetalLayer>(m_Device.get());
        s = made.get();
        // Moving the shared pointer hands ownership to the base without moving the object, so s
        // stays valid.
        base.backendColorBuffer = std::move(made);
    }
    // The shell's description of the surface is the one the Metal surface is built from.
    s->api = base.api;
    s->systemW = base.systemW;
    s->systemH = base.systemH;
    s->targetW = base.targetW;
    s->targetH = base.targetH;
    s->msaaSampleCount = base.msaaSampleCount;
    s->msaaSamples = base.msaaSamples;
    s->srgb = base.srgb;
    s->wideColor = base.wideColor;
    s->disableDepthAndStencil = base.disableDepthAndStencil;
    s->useCVTextureCache = base.useCVTextureCache;
    return *s;
}

bool MetalRenderingBackend::BuildTargetSurface(ZolvaDisplaySurfaceBase& base, std::string& error)
{
    ZolvaDisplaySurfaceMTL& s = SurfaceFor(base);
    // The layer follows the view's pixel size: its configuration and proxies come with it.
    if (s.layer->drawableWidth != (uint32_t)s.systemW || s.layer->drawableHeight != (uint32_t)s.systemH)
        BuildSystemSurfaceMTL(s);
    if (!BuildTargetSurfaceMTL(s))
    {
        error = "the Metal target textures cannot be made";
        return false;
    }
    return true;
}

bool MetalRenderingBackend::BuildDepthBuffer(ZolvaDisplaySurfaceBase& base, std::string& error)
{
    if (!BuildDepthBufferMTL(SurfaceFor(base)))
    {
        error = "the Metal depth textures cannot be made";
        return false;
    }
    return true;
}

void MetalRenderingBackend::BuildEngineBuffers(ZolvaDisplaySurfaceBase& base)
{
    ZolvaDisplaySurfaceMTL& s = SurfaceFor(base);
    // The same test as in BuildTargetSurface, and it does nothing when that has just run. It is
    // repeated because the records built next take their system texture from the proxies.
    if (s.layer->drawableWidth != (uint32_t)s.systemW || s.layer->drawableHeight != (uint32_t)s.systemH)
        BuildSystemSurfaceMTL(s);
    BuildEngineBuffersMTL(s);
}

// Starts the frame and clears its buffers, through the engine when it can and with a pass of its
// own otherwise. It does not go through SurfaceFor, so a surface that was never built is skipped
// instead of being made here.
void MetalRenderingBackend::ClearColorBuffer(ZolvaDisplaySurfaceBase& base)
{
    auto* s = static_cast<ZolvaDisplaySurfaceMTL*>(base.backendColorBuffer.get());
    if (s == nullptr || !m_Queue)
        return;
    StartFrameRenderingMTL(*s);
    // The main display's buffers are the engine's back buffer: the frame opens with the engine
    // device's clear, the cameras render into them, and the present waits for the engine's frame.
    // When the engine's device does not run on this thread, the shell clears on its own.
    if (base.engineBackBuffer)
    {
        const uint8_t* c = base.clearColor;
        // Bytes become fractions: 255 gives 1.0 and 51 gives 0.2.
        const float rgba[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
        if (ZolvaMetalBeginEngineFrame(EngineBackBufferMTL(*s), rgba))
        {
            // Remembered so that ResolveColorBuffer ends the engine's frame that was begun here.
            s->engineFrame = true;
            ++m_EngineClears;
            return;
        }
    }
    // Clears the mark of an earlier frame; otherwise the resolve would end an engine frame that
    // was not begun this time.
    s->engineFrame = false;
    // A colour buffer that is the screen itself needs the drawable now.
    std::shared_ptr<mtl::Texture> color = s->engineColorBuffer.surfaceAttached ? AcquireDrawableMTL(s) : s->engineColorBuffer.texture;
    if (!color)
        return;
    const uint8_t* c = base.clearColor;
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = color;
    pass.colorAttachments[0].loadAction = mtl::LoadActionClear;
    pass.colorAttachments[0].clearColor = mtl::ClearColor{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    // Resolving at once gives the plain target the clear colour even if nothing is drawn, and
    // storing keeps the multisampled contents for later passes.
    if (s->engineColorBuffer.resolveTexture)
    {
        pass.colorAttachments[0].resolveTexture = s->engineColorBuffer.resolveTexture;
        pass.colorAttachments[0].storeAction = mtl::StoreActionStoreAndMultisampleResolve;
    }
    pass.depthAttachment.texture = s->depthTexture;
    pass.depthAttachment.loadAction = mtl::LoadActionClear;
    pass.stencilAttachment.texture = s->stencilTexture;
    pass.stencilAttachment.loadAction = mtl::LoadActionClear;
    std::shared_ptr<mtl::CommandBuffer> buffer = m_Queue->commandBuffer();
    // No draws are needed: the clear load actions take effect when the pass begins, so an encoder
    // that ends at once still clears.
    if (std::shared_ptr<mtl::RenderCommandEncoder> encoder = buffer->renderCommandEncoderWithDescriptor(pass))
        encoder->endEncoding();
    buffer->commit();
}

// Finishes the frame in a fixed order: end the engine's frame, copy a separate target to the
// drawable, present, wait, read the pixels back into the layer, then drop the drawable.
void MetalRenderingBackend::ResolveColorBuffer(ZolvaDisplaySurfaceBase& base)
{
    auto* s = static_cast<ZolvaDisplaySurfaceMTL*>(base.backendColorBuffer.get());
    if (s == nullptr || !m_Queue || !base.layer)
        return;
    // The engine's frame ends first, so its command buffer is committed before the present's.
    if (s->engineFrame)
        ZolvaMetalEndEngineFrame();
    std::shared_ptr<mtl::Texture> drawable = AcquireDrawableMTL(s);
    if (!drawable)
    {
        ShellError("Metal: the layer has no drawable for the frame");
        return;
    }
    std::shared_ptr<mtl::CommandBuffer> buffer = m_Queue->commandBuffer();
    // A separate target (rendering size or multisampling) is copied onto the screen; a target of
    // another size would need a scaling draw, which the recording layer does not run.
    std::shared_ptr<mtl::Texture> target = s->targetColorRT;
    if (target && target != drawable)
    {
        // A blit copy moves texels one to one and cannot scale, so a 1280x720 target is not copied
        // onto a 1920x1080 drawable; the error is reported and the present still goes ahead.
        if (target->width() == drawable->width() && target->height() == drawable->height())
        {
            if (std::shared_ptr<mtl::BlitCommandEncoder> blit = buffer->blitCommandEncoder())
            {
                blit->copyFromTexture(target, 0, 0, mtl::Origin{}, mtl::Size{target->width(), target->height(), 1}, drawable, 0, 0, mtl::Origin{});
                blit->endEncoding();
            }
        }
        else
            ShellError("Metal: a rendering size other than the screen's is not shown");
    }
    // The present goes on this frame's buffer; whatever the engine had current stays current.
    std::shared_ptr<mtl::CommandBuffer> engineBuffer = ZolvaCurrentMTLCommandBuffer();
    // PresentMTL takes its buffer from the current one, so this frame's buffer has to be in place
    // before the two calls below.
    ZolvaSetCurrentMTLCommandBuffer(buffer);
    PreparePresentMTL(*s);
    PresentMTL(*s);
    ZolvaSetCurrentMTLCommandBuffer(std::move(engineBuffer));
    buffer->commit();
    // The read-back below runs on the CPU and needs the copy to be finished, so the commit alone
    // is not enough.
    buffer->waitUntilCompleted();
    ++m_Presented;
    CountPassesInto(*drawable);

    // The drawable's rows are top row first, as the layer storage keeps them; BGRA becomes RGBA.
    const uint32_t w = drawable->width(), h = drawable->height();
    uikit::PixelBuffer frame;
    frame.Allocate((int)w, (int)h, 1);
    const bool bgra = drawable->pixelFormat() == mtl::PixelFormatBGRA8Unorm || drawable->pixelFormat() == mtl::PixelFormatBGRA8Unorm_sRGB;
    // Rows are read tightly packed at four bytes a pixel: a width of 1920 gives 7680 bytes a row.
    // Formats other than the two BGRA8 ones do not fit that layout and are not read.
    if (!bgra || !drawable->getBytes(frame.rgba.data(), size_t(w) * 4, mtl::MakeRegion2D(0, 0, w, h), 0))
        ShellError("Metal: the drawable's bytes cannot be read");
    else
        for (size_t i = 0; i < frame.rgba.size(); i += 4)
            std::swap(frame.rgba[i], frame.rgba[i + 2]);
    base.layer->Store(frame);
    // Comes last because it releases the surface's hold on the drawable, whose pixels were needed
    // up to here.
    EndFrameRenderingMTL(*s);
}

void MetalRenderingBackend::CountPassesInto(const mtl::Texture& drawable)
{
    if (!m_Device)
        return;
    // The layer records passes and draws without running the draws: its log tells which render
    // passes had the drawable as their first colour attachment, and what they drew.
    const std::vector<std::string> lines = m_Device->Log().Lines();
    // The spaces at both ends make the name match whole, so a texture called tex1 is not found in
    // a line about tex12.
    const std::string pass = " begin pass color0=" + drawable.Name() + " ";
    std::string encoder;
    // Only lines added since the last call are counted. The minimum keeps the start inside the
    // list if the log has become shorter.
    for (size_t i = std::min(m_LogLinesSeen, lines.size()); i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        const size_t space = line.find(' ');
        // The first word of a line names the object that logged it. In a line without a space,
        // find gives npos: substr then returns the whole line, and space + 1 wraps to 0, so the
        // compare below stays in range.
        const std::string object = line.substr(0, space);
        if (line.find(pass) != std::string::npos)
        {
            // From here until this encoder's endEncoding, its lines starting with draw after the
            // name are counted; draws of other encoders in between are not.
            encoder = object;
            ++m_DrawablePasses;
        }
        else if (!encoder.empty() && object == encoder && line.compare(space + 1, 4, "draw") == 0)
            ++m_DrawableDraws;
        else if (object == encoder && line.find(" endEncoding") != std::string::npos)
            encoder.clear();
    }
    m_LogLinesSeen = lines.size();
}

// Drops the records first and then the textures they refer to. The base class comes last because s
// points into an object that base owns. A surface that was never built goes straight to the base
// class.
void MetalRenderingBackend::ReleaseColorBuffer(ZolvaDisplaySurfaceBase& base)
{
    if (auto* s = static_cast<ZolvaDisplaySurfaceMTL*>(base.backendColorBuffer.get()))
    {
        ReleaseEngineBuffersMTL(*s);
        ReleaseDepthBufferMTL(*s);
        ReleaseTargetSurfaceMTL(*s);
    }
    RenderingBackend::ReleaseColorBuffer(base);
}
