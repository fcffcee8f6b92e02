#pragma once

// The Metal graphics device: created when the shell offers a Metal device, it describes the GPU
// in GraphicsCaps and keeps the Metal-side state of the device interface. Frames, encoders,
// state application and draws build on the members declared here.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/LightweightSemaphore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct GraphicsCaps;
struct DeviceBlendState;
struct DeviceRasterState;
struct DeviceDepthState;
struct DeviceStencilState;
class MemoryPool;

// The attachment remap key that remaps nothing (eight 4-bit entries for inputs and outputs).
constexpr uint64_t kMetalNoAttachmentRemap = 0x0123456701234567ull;
// Stages of the bound-buffer tables.
enum { kMetalStageCompute = 0, kMetalStageVertex = 1, kMetalStageFragment = 2, kMetalStageCount = 3 };
constexpr int kMetalBufferSlots = 31;

// Lowest and highest slot touched since the encoder began and since the last apply; empty is
// (-1, -1, 0, 0).
struct MetalDirtyRange
{
    int32_t lowSinceEncoder = -1;
    int32_t lowSinceApply = -1;
    int32_t highSinceEncoder = 0;
    int32_t highSinceApply = 0;
    void Clear() { *this = MetalDirtyRange(); }
    bool IsEmpty() const { return lowSinceEncoder == -1 && lowSinceApply == -1 && highSinceEncoder == 0 && highSinceApply == 0; }
};

// Uniform slots: bound, or waiting to be bound again on the next draw.
enum MetalUniformSlotState { kMetalUniformSlotUnused = 0, kMetalUniformSlotBound = 1, kMetalUniformSlotNeedsRebind = 2 };

class MetalUniformBufferManager
{
public:
    static constexpr int kSlots = 16;
    int slotState[kMetalStageCount][kSlots] = {};
    // Every bound slot must be bound again (the encoders' bindings were forgotten).
    void MarkBoundSlotsForRebind();
};

// The frame's encoding state.
struct MetalContext
{
    std::shared_ptr<mtl::CommandBuffer> frameCommandBuffer;
    std::shared_ptr<mtl::CommandBuffer> prePassCommandBuffer;
    std::shared_ptr<mtl::RenderCommandEncoder> renderEncoder;
    std::shared_ptr<mtl::ComputeCommandEncoder> computeEncoder;
    bool parallelMode = false;
    bool hasDrawable = false;
    std::unique_ptr<mtl::RenderPassDescriptor> openRenderPass;
    RectInt viewport = {0, 0, 0, 0};
    RectInt scissor = {0, 0, 0, 0};
    bool scissorEnabled = false;
    bool renderPassOpen = false;
    int renderTargetLayoutId = 0;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = -1;
    RenderTargetSetup activeRenderTarget = {};
    MetalUniformBufferManager uniforms;
    std::function<void()> endOfPassCallback;
};

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    ~GfxDeviceMetalBase() override;

    void InvalidateState() override;

    // Stereo: viewport and scissor per eye; the stereo constants live in the device's own
    // constant buffers, so the constant-buffer operations of the interface do nothing here.
    void SetViewport(const RectInt& rect) override;
    void EnableScissor() override;
    void SetScissorRect(const RectInt& rect) override;
    void SetActiveEye(int eye, bool eyeIndexOnly) override;
    void CreateStereoConstantBuffer(int, const char*, uint32_t, const void*) override {}
    void UpdateStereoConstantBuffer(int, const void*) override {}
    void UpdateStereoMatrix(int, uint32_t, const Matrix4x4f&) override {}
    void UpdateStereoVector(int, uint32_t, const Vector4f&) override {}
    void DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes) override;

    MetalContext& Context() { return m_Context; }
    bool RasterStateDirty() const { return m_RasterStateDirty; }
    bool DepthStencilStateDirty() const { return m_DepthStencilStateDirty; }
    uint64_t AttachmentRemap() const { return m_AttachmentRemap; }
    const std::shared_ptr<mtl::Buffer>& BoundBuffer(int stage, int index) const { return m_BoundBuffers[stage][index]; }
    uint64_t BoundOffset(int stage, int index) const { return m_BoundOffsets[stage][index]; }
    const MetalDirtyRange& BufferDirtyRange(int stage) const { return m_BufferDirty[stage]; }
    const MetalDirtyRange& OffsetDirtyRange(int stage) const { return m_OffsetDirty[stage]; }
    // Records a buffer binding for the next draw (widens the stage's dirty ranges).
    void SetBoundBuffer(int stage, int index, std::shared_ptr<mtl::Buffer> buffer, uint64_t offset);
    const std::shared_ptr<mtl::RenderPipelineState>& LastRenderPipeline() const { return m_LastRenderPipeline; }
    const std::shared_ptr<mtl::ComputePipelineState>& LastComputePipeline() const { return m_LastComputePipeline; }
    void SetLastPipelines(std::shared_ptr<mtl::RenderPipelineState> render, std::shared_ptr<mtl::ComputePipelineState> compute)
    {
        m_LastRenderPipeline = std::move(render);
        m_LastComputePipeline = std::move(compute);
    }
    void* CurrentComputeProgram() const { return m_CurrentComputeProgram; }
    void SetCurrentComputeProgram(void* program) { m_CurrentComputeProgram = program; }
    int GetDefaultDepthFormat() const { return m_DefaultDepthFormat; }
    MemoryPool* AsyncDataPool() const { return m_AsyncDataPool.get(); }

protected:
    MetalContext m_Context;
    void* m_CurrentComputeProgram = nullptr;
    bool m_RasterStateDirty = true;
    bool m_DepthStencilStateDirty = true;
    uint64_t m_AttachmentRemap = kMetalNoAttachmentRemap;
    std::shared_ptr<mtl::Buffer> m_BoundBuffers[kMetalStageCount][kMetalBufferSlots];
    MetalDirtyRange m_BufferDirty[kMetalStageCount];
    uint64_t m_BoundOffsets[kMetalStageCount][kMetalBufferSlots] = {};
    MetalDirtyRange m_OffsetDirty[kMetalStageCount];
    std::shared_ptr<mtl::RenderPipelineState> m_LastRenderPipeline;
    std::shared_ptr<mtl::ComputePipelineState> m_LastComputePipeline;
    // Random-write targets: the highest index in use and the texture and buffer ids.
    int m_RandomWriteHighest = -1;
    TextureID m_RandomWriteTextures[8] = {};
    ComputeBufferID m_RandomWriteBuffers[8] = {};
    int m_DefaultDepthFormat = 0;
    MemLabelId m_MemLabel;
    std::unique_ptr<MemoryPool> m_AsyncDataPool;

private:
    void ClearStageBindings(int stage);
};

class GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    explicit GfxDeviceMetal(MemLabelId label);
    ~GfxDeviceMetal() override;

    LightweightSemaphore& FrameSemaphore() { return *m_FrameSemaphore; }
    RenderSurfaceBase& BackBufferColorRecord() { return m_BackBufferColorRecord; }
    RenderSurfaceBase& BackBufferDepthRecord() { return m_BackBufferDepthRecord; }
    // Render-target layouts seen so far (key: eleven 16-bit values) and their ids.
    int RenderTargetLayoutCapacity() const { return (int)m_LayoutKeys.capacity(); }

private:
    std::map<std::vector<uint16_t>, int> m_LayoutIds;
    std::vector<const std::vector<uint16_t>*> m_LayoutKeys;
    std::unique_ptr<LightweightSemaphore> m_FrameSemaphore;
    RenderSurfaceBase m_BackBufferColorRecord = {};
    RenderSurfaceBase m_BackBufferDepthRecord = {};
};

// What the shell provides at creation: its main display's rendering set-up, its Metal device and
// the compatibility shims for the device. Without hooks the system's default device is taken.
struct MetalShellHooks
{
    void (*initRendering)() = nullptr;
    std::shared_ptr<mtl::Device> (*getDevice)() = nullptr;
    void (*installShims)(mtl::Device& device) = nullptr;
};
void SetMetalShellHooks(const MetalShellHooks& hooks);

// Creates the device (null when the shell offers no Metal device; nothing is created then).
GfxDevice* CreateGfxDeviceMetal();
// Makes CreateGfxDeviceMetal the real-device factory for the Metal renderer (16); other renderers
// get no device from it.
void InstallGfxDeviceMetalFactory();
// Fills caps from the Metal device in use.
void InitMetalGraphicsCaps(GraphicsCaps& caps);
// The device singleton, null before construction and after destruction.
GfxDeviceMetal* GetMetalDevice();
// The Metal device taken from the shell (null before creation).
mtl::Device* GetMetalDeviceObject();
const std::shared_ptr<mtl::Device>& GetMetalDeviceObjectRef();
// A quarter of the smallest power of two not below the physical memory in megabytes.
float EstimateGraphicsMemoryMB(int physicalMemoryMB);
