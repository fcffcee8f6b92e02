/*
 * Creates, describes and tears down the Metal graphics device, and records which buffers are bound
 * on each shader stage. Creation runs in a fixed order: the shell hooks supply the Metal device,
 * its capabilities are worked out into GraphicsCaps, and then the device object is constructed.
 * The Metal device, the device singleton and the hooks are process-wide state reached through
 * accessor functions, so hooks have to be set before creation to have an effect. The base class
 * holds the bindings, dirty flags and encoding context, while the derived class adds the scratch
 * memory, frame semaphore and back buffer records that the context borrows. Teardown first
 * finishes the GPU's work and then releases memory, the derived part before the base part.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"

#include "Runtime/GfxDevice/ColorGamut.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cctype>

namespace
{
// Function-local statics are constructed on first use, so callers do not depend on the
// initialization order of other source files. The reference lets creation assign the device
// through the same accessor that readers use.
std::shared_ptr<mtl::Device>& MetalDeviceObject()
{
    static std::shared_ptr<mtl::Device> device;
    return device;
}
// A plain pointer that owns nothing: the constructor sets it and the destructor clears it.
GfxDeviceMetal*& MetalDeviceSingleton()
{
    static GfxDeviceMetal* device = nullptr;
    return device;
}
MetalShellHooks& ShellHooks()
{
    static MetalShellHooks hooks;
    return hooks;
}

// The descriptor classes are looked up by name so that a system lacking some still loads.
const char* const kMetalDescriptorClasses[] = {
    "MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor", "MTLComputePipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor", "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor", "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor", "MTLVertexBufferLayoutDescriptor", "MTLTextureDescriptor",
    "MTLCompileOptions", "MTLStageInputOutputDescriptor", "MTLBufferLayoutDescriptor", "MTLAttributeDescriptor",
};
// Entry i holds the lookup result for name i of the table above, so the size is taken from that
// table.
bool gMetalDescriptorClassFound[sizeof(kMetalDescriptorClasses) / sizeof(kMetalDescriptorClasses[0])] = {};

// Works on lowered copies, so neither argument changes. An empty needle matches every string.
bool ContainsNoCase(const std::string& haystack, const char* needle)
{
    std::string h = haystack, n = needle;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which non-ASCII bytes would give where char is signed.
    for (char& c : h)
        c = (char)std::tolower((unsigned char)c);
    for (char& c : n)
        c = (char)std::tolower((unsigned char)c);
    return h.find(n) != std::string::npos;
}

// Graphics formats whose usage word the Metal device adjusts after the tables.
constexpr int kMetalFormatsWithoutBlend[] = {32, 41, 42, 44};
constexpr int kMetalDepthStencilFormats[] = {142, 143, 144, 145};
constexpr int kMetalFormatsSampleAndLinear[] = {92, 93, 94};
// Format descriptor flag bit 12: the format can be rendered and blended in one.
constexpr uint32_t kFormatFlagRenderAndBlend = 1u << 12;
}

// For example 3000 MB rounds up to 4096 and gives 1024, and exactly 4096 also gives 1024. Zero or
// a negative size gives 0.
float EstimateGraphicsMemoryMB(int physicalMemoryMB)
{
    if (physicalMemoryMB <= 0)
        return 0.0f;
    // 64 bits leave room for the doubling: a size just under the int maximum takes p to 2^31,
    // which a signed 32-bit integer cannot hold.
    uint64_t p = 1;
    while (p < (uint64_t)physicalMemoryMB)
        p <<= 1;
    return (float)p * 0.25f;
}

void SetMetalShellHooks(const MetalShellHooks& hooks) { ShellHooks() = hooks; }
const MetalShellHooks& GetMetalShellHooks() { return ShellHooks(); }

mtl::Device* GetMetalDeviceObject() { return MetalDeviceObject().get(); }
const std::shared_ptr<mtl::Device>& GetMetalDeviceObjectRef() { return MetalDeviceObject(); }
GfxDeviceMetal* GetMetalDevice() { return MetalDeviceSingleton(); }

// Without a Metal device this returns early and leaves caps untouched. Otherwise most limits
// follow from four feature-set queries, the OS version and the device name.
void InitMetalGraphicsCaps(GraphicsCaps& caps)
{
    mtl::Device* device = GetMetalDeviceObject();
    if (!device)
        return;
    const std::string name = device->name();
    LogStringFormat(__FILE__, __LINE__, kLogModeLog, 0, "Initializing Metal device caps: %s\n", name.c_str());

    const bool f5 = device->supportsFeatureSet(5);
    const bool f1 = device->supportsFeatureSet(1);
    const bool f4 = device->supportsFeatureSet(4);
    const bool f7 = device->supportsFeatureSet(7);

    GraphicsCaps::MetalCaps& m = caps.metal;
    m.vendorAMD = ContainsNoCase(name, "amd");
    m.vendorApple = ContainsNoCase(name, "apple");
    m.vendorIntel = ContainsNoCase(name, "intel");
    m.vendorNVIDIA = ContainsNoCase(name, "nvidia");

    caps.rendererString = name.c_str();
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.deviceVersionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.rendererId = 16;

    // Devices that report none of the feature sets are treated as unrestricted.
    const int size = f4 ? 16384 : f5 ? 8192 : f1 ? 4096 : 16384;
    const int mrts = f1 ? 8 : 4;
    const int os = device->Config().osVersion;

    caps.shaderCaps = 0x0010CEEBu | (f1 ? 0x10u : 0u) | (f7 ? 0x30000u : 0u);
    // Read back from the assembled word, so it has to come after shaderCaps is set.
    caps.hasComputeShader = (caps.shaderCaps & kShaderCapCompute) != 0;
    caps.videoMemoryMB = EstimateGraphicsMemoryMB(GetPhysicalMemoryMB());
    caps.maxAnisotropy = 16;
    caps.hasAnisoFilter = true;
    caps.maxTextureUnits = 31;
    caps.maxConstantBufferSize = 65536;
    caps.maxTextureSize = size;
    caps.maxCubemapSize = size;
    caps.maxRenderbufferSize = size;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = mrts;
    caps.maxRandomWriteTargets = 8;
    caps.hasMipMaxLevel = true;
    caps.hasMultisample = true;
    m.os10OrLater = os > 99999;
    m.os10WithFeatureSet7 = m.os10OrLater && f7;
    // Withheld only when both conditions hold: an Intel device and an OS version up to 101303. It
    // relies on the vendor flags set above.
    caps.has32BitIndexBuffer = !(m.vendorIntel && os <= 101303);
    caps.hasTimerQuery = false;
    m.wideColor = f7;
    // Support alone is not enough: a device with feature set 7 keeps the ordinary default formats
    // unless the active gamut is Display P3.
    const bool wide = m.wideColor && GetActiveColorGamut() == kColorGamutDisplayP3;
    caps.defaultColorFormat = wide ? 83 : 4;
    caps.defaultBackbufferFormat = wide ? 84 : 8;
    caps.defaultHDRFormat = 48;
    caps.hasMirrorOnce = false;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSRGB = true;
    caps.hasDepthTexture = true;
    caps.hasPackedDepthTexture = true;
    static const uint8_t kChannelFormats[14] = {0, 15, 10, 8, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(kChannelFormats, kChannelFormats + 14, m.vertexChannelFormats);
    m.halfFloatVertexData = true;
    caps.copyTextureSupport = 31;
    m.storeAndResolve = f7;
    m.deferredStoreActions = f7;
    m.oldGPU = !f7 && !f4;
    m.multisampleDepthResolve = f4;
    caps.hasIndirectDraw = f4;
    m.stageInputDescriptors = os > 89999;
    m.tessellation = f7;
    m.stencilFaceSwap = os < 80100;
    // These features are detected by asking whether the class answers the selector, not by
    // comparing OS versions.
    m.bufferOffsetSetters = mtl::RespondsToSelector("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    m.textureViewsWithSlicesAndLevels = mtl::RespondsToSelector("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    m.objectLabels = mtl::RespondsToSelector("MTLComputePipelineDescriptor", "setLabel:");
    m.gpuFamily2 = f1;

    // Per-format usage: sample counts the device takes add their MSAA bits.
    uint32_t usage = 0x110;
    if (device->supportsTextureSampleCount(2))
        usage |= 0x200;
    if (device->supportsTextureSampleCount(4))
        usage |= 0x400;
    if (device->supportsTextureSampleCount(8))
        usage |= 0x800;
    uint8_t textureFormats[66] = {};
    // Both ends are included, so last must stay below 66. Indices in no marked range keep 0.
    auto markTexture = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            textureFormats[i] = kFormatUsageSample;
    };
    markTexture(1, 9);
    markTexture(13, 22);
    markTexture(30, 34);
    markTexture(41, 47);
    markTexture(62, 63);
    if (f1)
        markTexture(48, 59);
    uint8_t renderFormats[28] = {};
    for (int i : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25})
        renderFormats[i] = 1;
    if (f7)
        renderFormats[26] = renderFormats[27] = 1;
    // The corrections below edit the words in caps.formatUsage, so they have to follow this call
    // or the table results would replace them.
    InitFormatCaps(caps, usage, textureFormats, renderFormats);

    for (int f : kMetalFormatsWithoutBlend)
        caps.formatUsage[f] &= ~0x10u;
    // The mask takes away bit 0x10, the three sample-count bits added above and 0x1000; a word of
    // 0x710 would become 0x100.
    caps.formatUsage[52] &= ~0x1E10u;
    // This assignment replaces the table's word instead of adding to it. With usage at 0x710 the
    // result is 0x719.
    caps.formatUsage[0] = usage | 0x119;
    for (int f : kMetalDepthStencilFormats)
        caps.formatUsage[f] = usage | 0x119;
    for (int f : kMetalFormatsSampleAndLinear)
        caps.formatUsage[f] |= 0x9;
    // Runs last because it tests the render bit in the finished words. A format needs both that
    // bit and descriptor flag bit 12.
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        if ((caps.formatUsage[f] & kFormatUsageRender) && (GetGraphicsFormatDesc(static_cast<GraphicsFormat>(f)).flags & kFormatFlagRenderAndBlend))
            caps.formatUsage[f] |= kFormatUsageRenderAndBlend;
}

// ---- Device ---------------------------------------------------------------------------------------------

GfxDeviceMetalBase::GfxDeviceMetalBase(MemLabelId label) : GfxThreadableDevice(kGfxRendererMetal), m_MemLabel(label)
{
    // Virtual calls made during construction reach this class's own versions, not a derived
    // override.
    ClearRandomWriteTargets();
    InvalidateState();
    ResetFrameStats();
    m_IsThreadable = true;
    // The derived constructor sizes its frame semaphore from this value, so it has to be set here
    // first.
    m_MaxBufferedFrames = 4;
    m_DefaultDepthFormat = 2;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    m_StateDirty = true;
    m_AttachmentRemap = kMetalNoAttachmentRemap;
    m_Stereo.Initialize(this, this);
    m_Context.device = this;
    m_Context.uniforms.device = this;
    m_TextureBindings = std::make_unique<MetalTextureBindings>();
    // Texture copies waiting for the pass to end run when it ends.
    m_Context.SetEndOfPassCallback(
        [](void* self) {
            auto* device = static_cast<GfxDeviceMetalBase*>(self);
            device->TextureBindings().FlushPendingTextureCopies(device->Context());
        },
        this);
    m_AsyncDataPool = std::make_unique<MemoryPool>(label, false, "AsyncDataPool", 16, 256);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    // The clear shader's four objects are owned through raw pointers. They stay null if no clear
    // needed them, and deleting null does nothing.
    delete m_ClearShader.vertexProgram;
    delete m_ClearShader.fragmentProgram;
    delete m_ClearShader.vertexParameters;
    delete m_ClearShader.fragmentParameters;
    m_ClearShader = MetalClearShader();
    m_AsyncDataPool.reset();
    m_Context.renderEncoder.reset();
    m_Context.computeEncoder.reset();
    m_Context.openRenderPass.reset();
    m_Context.frameCommandBuffer.reset();
    m_Context.prePassCommandBuffer.reset();
    // The callback dereferences the texture bindings, so it is removed before they are destroyed.
    m_Context.endOfPassCallback = nullptr;
    m_TextureBindings.reset();
}

// Empties the stage's tables and its dirty ranges together. Afterwards a non-null buffer differs
// from the stored null and is marked again, while offset 0 matches the stored offset and marks
// nothing.
void GfxDeviceMetalBase::ClearStageBindings(int stage)
{
    for (int i = 0; i < kMetalBufferSlots; ++i)
    {
        m_BoundBuffers[stage][i].reset();
        m_BoundOffsets[stage][i] = 0;
    }
    m_BufferDirty[stage].Clear();
    m_OffsetDirty[stage].Clear();
}

// Forgets bound buffers, last pipelines, the compute program and the stencil reference. The
// context's targets, viewport, scissor and engine state pointers stay as they were.
void GfxDeviceMetalBase::InvalidateState()
{
    // Only the Metal-side state: whoever touched the encoders may have changed any of it.
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
    ClearStageBindings(kMetalStageVertex);
    ClearStageBindings(kMetalStageFragment);
    m_Context.uniforms.MarkBoundSlotsForRebind();
    m_LastRenderPipeline.reset();
    ClearStageBindings(kMetalStageCompute);
    m_LastComputePipeline.reset();
    m_CurrentComputeProgram = nullptr;
    m_Context.stencilRef = -1;
}

// Only records the binding and encodes nothing. An out-of-range stage or slot logs an error and
// leaves the tables unchanged.
void GfxDeviceMetalBase::SetBoundBuffer(int stage, int index, std::shared_ptr<mtl::Buffer> buffer, uint64_t offset)
{
    if (stage < 0 || stage >= kMetalStageCount || index < 0 || index >= kMetalBufferSlots)
    {
        ErrorStringFormat("Metal: buffer slot %d of stage %d is out of range", index, stage);
        return;
    }
    // The lows need the negative test because min would otherwise stay at -1. From an empty range,
    // touching slot 5 and then slot 2 gives low 2 and high 5, so the untouched slots 3 and 4 are
    // covered too.
    auto widen = [index](MetalDirtyRange& r) {
        r.lowSinceEncoder = r.lowSinceEncoder < 0 ? index : std::min(r.lowSinceEncoder, index);
        r.lowSinceApply = r.lowSinceApply < 0 ? index : std::min(r.lowSinceApply, index);
        r.highSinceEncoder = std::max(r.highSinceEncoder, index);
        r.highSinceApply = std::max(r.highSinceApply, index);
    };
    // Buffers are compared by identity, not contents. Buffer and offset have separate ranges, so
    // moving only the offset leaves the buffer range alone.
    if (m_BoundBuffers[stage][index] != buffer)
    {
        m_BoundBuffers[stage][index] = std::move(buffer);
        widen(m_BufferDirty[stage]);
    }
    if (m_BoundOffsets[stage][index] != offset)
    {
        m_BoundOffsets[stage][index] = offset;
        widen(m_OffsetDirty[stage]);
    }
}



GfxDeviceMetal::GfxDeviceMetal(MemLabelId label) : GfxDeviceMetalBase(label)
{
    MetalDeviceSingleton() = this;
    m_Scratch[0] = std::make_unique<MetalScratchBuffer>(0, 0x400000, 16, 4);
    m_Scratch[1] = std::make_unique<MetalScratchBuffer>(5, 0x400000, 1, 4);
    // The uniform manager borrows this pointer; the scratch buffer stays owned by the device, and
    // the destructor clears the pointer before freeing it.
    m_Context.uniforms.allocator = m_Scratch[0].get();
    m_FrameSemaphore = std::make_unique<LightweightSemaphore>(0, m_MaxBufferedFrames);
    // One signal per buffered frame: with the base value of 4, the first four waits for a frame
    // slot can succeed before any frame has finished.
    for (int i = 0; i < m_MaxBufferedFrames; ++i)
        m_FrameSemaphore->Signal();
    m_BackBufferColorRecord.samples = 1;
    m_BackBufferColorRecord.dimension = 2;
    m_BackBufferColorRecord.colorSurface = 1;
    m_BackBufferColorRecord.backBuffer = 1;
    m_BackBufferDepthRecord.samples = 1;
    m_BackBufferDepthRecord.dimension = 2;
    m_BackBufferDepthRecord.backBuffer = 1;
    // The active back buffer pointers refer to records inside this object, so they must not be
    // used after it is gone.
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;
    m_LayoutKeys.reserve(16);
    // Sent last so that plugins handling the event find a fully constructed device.
    DispatchGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererMetal);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Sent first, while the device and its resources still exist for plugins to release what they
    // hold.
    DispatchGraphicsDeviceEvent(kGfxDeviceEventShutdown, kGfxRendererMetal);
    // Nothing may still be encoding or in flight when the memory goes.
    if (m_Context.renderPassOpen)
        EndRenderPass(true);
    // Metal requires an encoder to be ended before its command buffer is committed, which is why
    // the open pass is closed first.
    m_Context.CommitCommandBuffer(kMetalCommitWaitCompleted);
    if (mtl::Device* device = GetMetalDeviceObject())
        device->Gpu().Drain();
    ReleaseDeviceBuffers();
    m_Context.uniforms.allocator = nullptr;
    m_Context.uniforms.slots[0] = MetalUniformSlot();
    for (auto& scratch : m_Scratch)
        scratch.reset();
    ReleaseDeferredScratchChunks(GetMetalDeferredScratchChunks(), true);
    RemoveAllMetalTextures();
    m_BackBufferColorRecord = RenderSurfaceMetal();
    m_BackBufferDepthRecord = RenderSurfaceMetal();
    // Only the device singleton is cleared. The Metal device object stays referenced by its own
    // static and can still be fetched.
    MetalDeviceSingleton() = nullptr;
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

// Returns a new object that the caller owns. When no Metal device is found the result is null,
// although the initRendering hook has already run by then.
GfxDevice* CreateGfxDeviceMetal()
{
    // A missing class is recorded and does not stop creation.
    for (size_t i = 0; i < sizeof(kMetalDescriptorClasses) / sizeof(kMetalDescriptorClasses[0]); ++i)
        gMetalDescriptorClassFound[i] = mtl::ClassExists(kMetalDescriptorClasses[i]);
    const MetalShellHooks& hooks = ShellHooks();
    if (hooks.initRendering)
        hooks.initRendering();
    MetalDeviceObject() = hooks.getDevice ? hooks.getDevice() : mtl::CreateSystemDefaultDevice();
    if (!MetalDeviceObject())
        return nullptr;
    // The shims go in before the capability queries and the constructor, the first steps here that
    // use the device.
    if (hooks.installShims)
        hooks.installShims(*MetalDeviceObject());
    InitMetalGraphicsCaps(GetGraphicsCaps());
    return new GfxDeviceMetal(kMemGfxDevice);
}

// Creates no device by itself; that happens when the registered factory is called with the Metal
// renderer.
void InstallGfxDeviceMetalFactory()
{
    InstallGpuProgramMetalFactory();
    SetRealGfxDeviceFactory([](int renderer) -> GfxDevice* { return renderer == kGfxRendererMetal ? CreateGfxDeviceMetal() : nullptr; });
}
