#pragma once

// The Metal graphics device: created when the shell offers a Metal device, it describes the GPU
// in GraphicsCaps and keeps the Metal-side state of the device interface. Frames, encoders,
// state application and draws build on the members declared here.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/ScratchBufferMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Containers/dynamic_array.h"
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

// Constant buffers live in per-frame scratch memory, packed into five slots by kind: the general
// slot, per-instance buffers, a batch's per-item and per-record data, and the small per-draw
// buffers. A slot that was bound and is written again moves to fresh memory first, so draws
// already encoded keep the values they saw.
enum MetalUniformSlotKind
{
    kMetalUniformSlotGeneral = 0,
    kMetalUniformSlotPerInstance = 1,
    kMetalUniformSlotBatchItem = 2,
    kMetalUniformSlotBatchRecord = 3,
    kMetalUniformSlotPerDraw = 4,
    kMetalUniformSlotCount = 5
};
enum MetalUniformSlotState
{
    kMetalUniformSlotUnused = 0,
    kMetalUniformSlotLayoutPending = 1,
    kMetalUniformSlotWritten = 2,
    kMetalUniformSlotBound = 3,
    kMetalUniformSlotNeedsRebind = 4
};

struct MetalUniformSlot
{
    MetalBufferSlice slice;
    uint32_t writePosition = 0;
    // Sum of the 64-byte padded sizes of the slot's constant buffers.
    uint32_t layoutSize = 0;
    uint32_t usedMark = 0;
    int32_t state = kMetalUniformSlotUnused;
};

struct MetalConstantBufferEntry
{
    uint64_t key = 0; // name id in the low half, size in the high half
    int32_t slotKind = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    int32_t bindIndex[6] = {-1, -1, -1, -1, -1, -1}; // per shader stage 0..5
};

class GfxDeviceMetalBase;

class MetalUniformBufferManager
{
public:
    static constexpr uint32_t kSliceGranularity = 256 * 1024;
    static uint64_t MakeKey(int32_t nameId, uint32_t size) { return (uint64_t)(uint32_t)nameId | ((uint64_t)size << 32); }
    // The name ids of the per-draw buffers the device fills itself.
    static int32_t DrawCallInfoNameId();
    static int32_t StereoGlobalsNameId();
    static int32_t StereoEyeIndexNameId();
    static constexpr uint32_t kDrawCallInfoSize = 16;
    static constexpr uint32_t kStereoGlobalsSize = 1088;
    static constexpr uint32_t kStereoEyeIndexSize = 16;

    MetalUniformSlot slots[kMetalUniformSlotCount];
    dynamic_array<MetalConstantBufferEntry> entries{kMemGfxDevice};
    int32_t drawCallInfoIndex = -1;
    int32_t stereoGlobalsIndex = -1;
    int32_t stereoEyeIndexIndex = -1;
    // The ring allocator (the device's first scratch buffer) and the device that binds.
    MetalScratchBuffer* allocator = nullptr;
    GfxDeviceMetalBase* device = nullptr;

    // Returns the entry index; bind index for the stage is set on an existing entry.
    int Register(uint64_t key, uint32_t size, bool perInstance, int stage, int bindIndex);
    int Find(uint64_t key) const;
    // Writes length bytes at byteOffset of the entry's buffer; true when bytes changed. Writes
    // outside the buffer are refused with an error.
    bool Write(int entry, uint32_t byteOffset, const void* data, uint32_t length);
    void Layout(int slot);
    bool Reserve(int slot);
    void Rebind(int slot);
    void BindSpecial();
    void BindAll();
    void BindForStage(int stage);
    void SetSize(uint64_t key, uint32_t size);
    int RegisterExternal(int stage, int bindIndex, int slotKind, uint32_t size, const MetalBufferSlice& slice, uint32_t offset);
    struct SavedBlocks
    {
        const uint8_t* address[kMetalUniformSlotCount] = {};
        uint32_t size[kMetalUniformSlotCount] = {};
    };
    void Save(SavedBlocks& saved) const;
    void Restore(const SavedBlocks& saved);
    void ResetRegistrations();
    void NewFrame();
    void EndFrame();
    void MarkUsed();
    // The encoders forgot their bindings: bound slots are bound again at the next bind.
    void MarkBoundSlotsForRebind();
    // Address of the slot's current block (null without memory).
    uint8_t* BlockAddress(int slot) const;

private:
    MetalScratchBuffer* Allocator();
    void BindEntry(const MetalConstantBufferEntry& entry, int firstStage, int lastStage);
};

// Engine load actions (0 load, 1 clear, 2 don't care) and store actions (0 store, 1 resolve,
// 2 store and resolve, 3 don't care) as render-target setups carry them.
enum { kMetalEngineLoad = 0, kMetalEngineClear = 1, kMetalEngineDontCareLoad = 2 };
enum { kMetalEngineStore = 0, kMetalEngineResolve = 1, kMetalEngineStoreAndResolve = 2, kMetalEngineDontCareStore = 3 };
// Wait modes of a commit.
enum { kMetalCommitNoWait = 0, kMetalCommitWaitScheduled = 1, kMetalCommitWaitCompleted = 2 };

class GfxDeviceMetalBase;
struct MetalFinalBlit;
class GpuProgram;
class GpuProgramParameters;
struct GpuBuiltinMatrixParam;

// The frame's encoding state: the command buffers, the open encoder, the open pass and what the
// next pass starts from. At most one encoder is open on the frame's command buffer; compute work
// issued inside a render pass goes to the pre-pass buffer, which is enqueued first.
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
    uint16_t renderTargetLayoutId = 0xFFFF;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilRef = -1;
    RenderTargetSetup activeRenderTarget = {};
    MetalUniformBufferManager uniforms;
    void (*endOfPassCallback)(void* userData) = nullptr;
    void* endOfPassUserData = nullptr;

    // The queue in use and what the next pass clears to (engine depth, not yet reversed).
    std::shared_ptr<mtl::CommandQueue> queue;
    float clearColors[8][4] = {};
    float depthClear = 0.0f;
    uint32_t stencilClear = 0;
    GfxDeviceMetalBase* device = nullptr;

    void AcquireCommandBuffer();
    void CommitCommandBuffer(int waitMode);
    void BeginRenderEncoder(const mtl::RenderPassDescriptor& descriptor, bool parallel);
    void EndRenderEncoder();
    void SetEndOfPassCallback(void (*callback)(void* userData), void* userData)
    {
        endOfPassCallback = callback;
        endOfPassUserData = userData;
    }
    mtl::ComputeCommandEncoder* GetComputeEncoder();
    void OpenComputeEncoder(const std::shared_ptr<mtl::CommandBuffer>& commandBuffer);
    void OpenComputeEncoder() { OpenComputeEncoder(frameCommandBuffer); }
    void EndComputeEncoder();
    // A new blit encoder on the frame's command buffer; the caller ends it.
    std::shared_ptr<mtl::BlitCommandEncoder> GetBlitEncoder();
};

// The pass descriptors' attachment records under the names the render-pass code uses.
using MTLRenderPassDescriptor = mtl::RenderPassDescriptor;
using MTLRenderPassColorAttachmentDescriptor = mtl::RenderPassColorAttachmentDescriptor;
using MTLRenderPassDepthAttachmentDescriptor = mtl::RenderPassDepthAttachmentDescriptor;
using MTLRenderPassStencilAttachmentDescriptor = mtl::RenderPassStencilAttachmentDescriptor;

// Store action of a colour attachment from the engine's store action, the surface's store flags
// and whether the attachment has a resolve texture.
uint32_t MetalStoreActionFor(int engineStoreAction, uint32_t storeFlags, bool hasResolveTexture, bool storeAndResolve);

// One item of a buffer batch: the draw record's constant source (a buffer, may be null), flags
// (bit 0 binds the record's constants and further textures, bit 1 starts the next draw record,
// bit 2 inverts the winding), the item's range count and its texture counts.
struct MetalBatchItem
{
    const GfxBuffer* recordConstants;
    uint8_t flags;
    uint8_t rangeCount;
    uint8_t fragmentTextureCount;
    uint8_t furtherVertexTextureCount;
    uint8_t furtherFragmentTextureCount;
    uint8_t padding[3];
};
enum { kMetalBatchItemBindsRecord = 1, kMetalBatchItemNewRecord = 2, kMetalBatchItemInvertWinding = 4 };

class GpuProgramMetal;
// The device's built-in clear shader ("Hidden/InternalClearMetal"): made at the first clear of
// part of a target inside an open pass, owned by the device.
struct MetalClearShader
{
    GpuProgramMetal* vertexProgram = nullptr;
    GpuProgramMetal* fragmentProgram = nullptr;
    GpuProgramParameters* vertexParameters = nullptr;
    GpuProgramParameters* fragmentParameters = nullptr;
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
    void SetActiveEye(int eye, bool eyeIndexOnly) override;
    void CreateStereoConstantBuffer(int, const char*, uint32_t, const void*) override {}
    void UpdateStereoConstantBuffer(int, const void*) override {}
    void UpdateStereoMatrix(int, uint32_t, const Matrix4x4f&) override {}
    void UpdateStereoVector(int, uint32_t, const Vector4f&) override {}
    void DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes) override;
    // Engine topology (0 triangles, 1 strip, 2 quads, 3 lines, 4 line strip, 5 points) to Metal's
    // primitive type, and the primitives n vertices or indices make.
    static uint32_t PrimitiveTypeFor(int topology);
    static uint32_t PrimitiveCountFor(int topology, uint32_t count);

    MetalContext& Context() { return m_Context; }
    MetalFinalBlit& CopyBlit();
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

    // ---- Frames, passes and targets ----
    using GfxDevice::BeginRenderPass;
    using GfxDevice::EndRenderPass;
    void BeginFrame() override;
    void EndFrame() override;
    // The frame cycle proper: a display's frame starts with its surfaces, and ends by waiting for
    // a free frame slot and committing.
    void BeginFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void EndFrameCommit();
    // An unchanged target set keeps the open pass.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& pass) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    uint32_t DepthAttachmentIndex() const { return m_DepthAttachmentIndex; }
    void SetRenderSurfaceStoreFlags(RenderSurfaceBase* surface, uint32_t flags) override;
    void SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetTextureName(TextureID texture, const char* name) override;
    // clearColors: colour-count RGBA values; depthStencilClear: engine depth then stencil bits.
    void SetRenderTargetsInternal(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear);
    // clearFlags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    void BeginRenderPass(uint32_t clearFlags, const ColorRGBAf& color, int stencil, float depth);
    void EnsureRenderPass();
    // The graphics-jobs device leaves clears to the rendering device.
    void Clear(uint32_t, ColorRGBAf, float, int) override {}
    void EndRenderPass(bool keepTargets);
    virtual uint16_t GetRenderTargetLayoutId(const uint16_t (&key)[11]);
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Context.activeRenderTarget.depth; }
    int GetActiveRenderTargetCount() const override { return m_Context.activeRenderTarget.colorCount; }
    int GetFrameCounter() const override;

    // ---- Render state and draw preparation ----
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) override;
    // The values a per-draw sheet overrides, written into the current programs' constant buffers.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int stage) const override { return CurrentProgram(stage) != nullptr; }
    // Forgets the program on every stage it is current on, then destroys it.
    void DestroyGpuProgram(GpuProgram* program) override;
    // The name labels the program's pipelines and, where functions take labels, its patch kernel.
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    GpuProgram* CurrentProgram(int stage) const { return stage >= 0 && stage < kShaderStageCount ? m_Programs[stage] : nullptr; }
    // Makes the encoder ready for a draw with the declaration and the strides of its streams
    // (at most four): pipeline, depth-stencil and raster state. False when no pipeline can be
    // made for the combination: the draw must be skipped.
    bool PrepareDraw(const VertexDeclaration* declaration, const uint8_t* streamStrides, int streamCount, bool runBeforeDrawCall, metal::PipeKey& key);

    // ---- Clears drawn inside a pass ----
    // Makes the clear programs on first use; true when the vertex program exists (a failed
    // compile is tried again at the next clear).
    bool EnsureClearShader(MetalClearShader& record);
    // Draws a quad over the viewport that writes what flags name: colour, depth (engine value,
    // 1 far) and stencil; every state it changes is restored afterwards.
    void ClearWithShader(MetalClearShader& record, uint32_t flags, const ColorRGBAf& color, float depth, int stencil);
    MetalClearShader& ClearShader() { return m_ClearShader; }

    // ---- Constant buffers and buffer bindings ----
    // Binds buffer at (stage, index): changes are marked for the next apply; an offset-only
    // change is applied at once unless buffer changes are pending; applyNow applies the stage.
    // Stages past 2 or slots past 30 are refused with an error.
    bool SetBuffer(int stage, int index, const std::shared_ptr<mtl::Buffer>& buffer, uint64_t offset, bool applyNow);
    // Fills the per-draw info buffer (an instance count of 0 counts as 1) and binds it.
    void SetDrawCallInfo(uint32_t baseInstance, uint32_t instanceCount);
    // Writes size bytes at the start of the registered constant buffer with the key.
    void UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size);
    // The buffer named name whose size is the data's size.
    void UpdateConstantBuffer(const char* name, GfxBytes data) override;
    // Gives each registered key the size in the low half of its info (the slot is laid out
    // again at the next write).
    void BindConstantBuffers(std::span<const uint64_t> keys, std::span<const uint64_t> infos, uint32_t flags) override;
    // State the raster and depth-stencil objects depend on: a change marks them for the next draw.
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    void SetInvertWindingOrder(bool invert) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetInvertProjectionMatrix(bool invert) override;
    // The built-in matrices of the current programs, their constant-buffer writes and the
    // bindings of the draw.
    void BeforeDrawCall();
    MetalUniformBufferManager& Uniforms() { return m_Context.uniforms; }
    // Where each built-in matrix (object-to-world, world-to-object, view, inverse view,
    // projection, view-projection) goes: a stage bit per stage using it, the program's record
    // and the registered constant buffer per stage 1..5.
    struct BuiltinMatrixBinding
    {
        uint8_t stageMask = 0;
        const GpuBuiltinMatrixParam* params[6] = {};
        int32_t constantBuffer[6] = {-1, -1, -1, -1, -1, -1};
    };
    const BuiltinMatrixBinding& BuiltinMatrixBindingAt(int slot) const { return m_BuiltinMatrixBindings[slot]; }

    // Applies the buffer bindings recorded since the last apply (sinceEncoder: all since the
    // encoder began) for the binding stages first..last, in one ranged call where contiguous.
    void ApplyBuffers(bool sinceEncoder, int firstStage, int lastStage);

    // ---- Draws ----
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams, std::span<const DrawBuffersRange> ranges,
                     VertexDeclaration* declaration) override;
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int startIndex) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, std::span<const VertexStreamSource> streams, VertexDeclaration* declaration, int topology,
                             ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    // Draws with arguments from a buffer: on the GPU when the device has indirect draws, else read
    // from the buffer's memory now. Arguments that do not fit in the buffer are refused.
    void IssueIndirectDraw(mtl::RenderCommandEncoder* encoder, uint32_t primitiveType, BufferMetal* indexBuffer, BufferMetal* arguments, uint32_t argumentsOffset);
    // Binds the streams on the vertex stage from the key's first stream index, offset by the base
    // vertex, and stamps their slices with the current frame.
    void BindVertexStreams(const metal::PipeKey& key, const VertexStreamSource* streams, int streamCount, uint32_t baseVertex);
    // A batch of items, each drawing ranges of a draw record with its per-item constants bound
    // by offset into one scratch slice; the items are freed here.
    void DrawBufferBatch(const GfxBufferBatch& batch) override;
    // A draw whose vertex program is a patch function: a compute pass runs the factor kernel
    // into scratch memory, then the patches are drawn from it.
    void DrawBuffersTessellated(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift);
    void DrawPatches(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift);
    void DrawBuffersInternal(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift);

    // ---- Buffers (the graphics-jobs device refuses creation, initialization and deletion) ----
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // Buffer uploads counted: vertex, index and other buffers (count, bytes).
    uint64_t BufferUploads(int kind) const { return m_BufferUploads[kind]; }
    uint64_t BufferUploadBytes(int kind) const { return m_BufferUploadBytes[kind]; }
    void CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes);

    // ---- Textures ----
    MetalTextureBindings& TextureBindings() { return *m_TextureBindings; }
    void SetTextures(int stage, std::span<const GfxTextureParam> textures) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int extra) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void InvokePluginTextureUpdate(GfxPluginEventDataCallback callback, void* parameters) override;

    // ---- Surfaces ----
    size_t GetRenderSurfaceRecordSize(bool color) const override { return sizeof(RenderSurfaceMetal); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    // The new back buffer becomes the active target.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;

    // ---- Resolves, copies and random-write targets ----
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                            int destinationElement, int destinationMip, int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                           TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    int RandomWriteHighest() const { return m_RandomWriteHighest; }
    TextureID RandomWriteTexture(int index) const { return m_RandomWriteTextures[index]; }
    ComputeBufferID RandomWriteBuffer(int index) const { return m_RandomWriteBuffers[index]; }

    // ---- Pixel readback and grab ----
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(const ImageRef& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    // Reads a rectangle (engine origin: bottom left) of a surface after the GPU has finished the
    // frame; the image's rows are top-down as the texture holds them.
    bool ReadPixels(OwnedImage& out, RenderSurfaceBase* surface, int x, int y, int width, int height);
    bool ReadSurfaceIntoImage(const ImageRef& destination, RenderSurfaceBase* surface, int x, int y, int width, int height);

    // ---- Asynchronous readback ----
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;

    // ---- Other ----
    void* GetNativeDevicePointer() override;
    DynamicVBO* CreateDynamicVBO() override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    bool BeginDisplay(int) override { return false; }

    // ---- Compute: the program is set here; programs, bindings and dispatches belong to the
    // rendering device ----
    void SetComputeProgram(ComputeProgramHandle program) override;

protected:
    void ApplyViewport();
    void ApplyScissor();
    RectInt FlippedForActiveTarget(const RectInt& rect) const;
    RectInt ActiveTargetRect() const;
    uint64_t m_BufferUploads[3] = {};
    uint64_t m_BufferUploadBytes[3] = {};
    std::unique_ptr<MetalTextureBindings> m_TextureBindings;

protected:
    MetalContext m_Context;
    void* m_CurrentComputeProgram = nullptr;
    bool m_RasterStateDirty = true;
    bool m_DepthStencilStateDirty = true;
    uint64_t m_AttachmentRemap = kMetalNoAttachmentRemap;
    uint32_t m_DepthAttachmentIndex = 0xFFFFFFFFu;
    // The blit that draws copies between formats the blitter cannot reinterpret.
    std::unique_ptr<MetalFinalBlit> m_CopyBlit;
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
    BuiltinMatrixBinding m_BuiltinMatrixBindings[6];
    MetalClearShader m_ClearShader;
    std::shared_ptr<mtl::NSInvocation> m_DepthClipInvocation;
    bool m_DepthClipInvocationMade = false;
    GpuProgram* m_Programs[kShaderStageCount] = {};
    const GpuProgramParameters* m_Parameters[kShaderStageCount] = {};
    std::unique_ptr<MetalDepthStencilCache> m_DepthStencilCache;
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
    RenderSurfaceMetal& BackBufferColorRecord() { return m_BackBufferColorRecord; }
    RenderSurfaceMetal& BackBufferDepthRecord() { return m_BackBufferDepthRecord; }
    // Render-target layouts seen so far (key: eleven 16-bit values) and their dense ids.
    int RenderTargetLayoutCapacity() const { return (int)m_LayoutKeys.capacity(); }
    int RenderTargetLayoutCount() const { return (int)m_LayoutKeys.size(); }
    uint16_t GetRenderTargetLayoutId(const uint16_t (&key)[11]) override;
    // The eleven values of an interned layout; null for an id never handed out.
    const uint16_t* GetRenderTargetLayout(uint16_t id) const { return id < m_LayoutKeys.size() ? m_LayoutKeys[id]->data() : nullptr; }

    // The graphics-jobs device leaves frames, uploads and sampler settings to this device.
    void FlushRendering() override;
    void FinishRendering() override;
    void PresentFrame() override;
    void UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount) override;
    void UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format) override;
    void UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags) override;
    void UploadTexture3D(TextureID texture, GfxBytes data, int width, int height, int depth, int format, int mipCount, uint32_t flags) override;
    void UploadTexture2DArray(TextureID texture, GfxBytes data, int width, int height, int sliceCount, int format, int mipCount, uint32_t flags) override;
    void UploadTextureCubeArray(TextureID texture, GfxBytes data, int size, int cubeCount, int format, int mipCount, uint32_t flags) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    // Before any draw a clear becomes the pass's load actions; inside a pass it restarts the pass.
    void Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil) override;

    // The general scratch buffer (constant data, dynamic geometry) and the second one.
    MetalScratchBuffer& ScratchBuffer(int index) { return *m_Scratch[index]; }
    std::map<uint32_t, BufferMetal*>& ComputeBufferMap() { return m_ComputeBuffers; }
    BufferMetal* FindComputeBuffer(ComputeBufferID id) const;

    void SetComputeBufferData(ComputeBufferID buffer, GfxBytes data, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;

    // ---- Compute ----
    // The pipeline of a kernel (with a stage input when the key names a vertex program), made
    // once per key; a failed creation is cached as null.
    std::shared_ptr<MTLComputePipelineState> GetComputePipeline(const MetalComputePipelineKey& key);
    const std::map<MetalComputePipelineKey, MetalComputePipelineEntry>& ComputePipelines() const { return m_ComputePipelines; }
    ComputeProgramHandle CreateComputeProgram(GfxBytes code, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t dirtyMask, GfxBytes data) override;
    // Texture i samples with sampler i's bind point when samplers has an entry i.
    void UpdateComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                std::span<const GfxComputeSamplerBinding> samplers, std::span<const GfxComputeTextureBinding> randomWriteTextures) override;
    void UpdateComputeResources(const ComputeResources& resources);
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset) override;

private:
    bool BindComputePipeline();
    void BindComputeBuffer(ComputeBufferID id, int index, bool writable);
    void EndComputeDispatch();
    std::map<MetalComputePipelineKey, MetalComputePipelineEntry> m_ComputePipelines;

    std::map<std::vector<uint16_t>, uint16_t> m_LayoutIds;
    std::vector<const std::vector<uint16_t>*> m_LayoutKeys;
    std::unique_ptr<LightweightSemaphore> m_FrameSemaphore;
    RenderSurfaceMetal m_BackBufferColorRecord;
    RenderSurfaceMetal m_BackBufferDepthRecord;
    std::unique_ptr<MetalScratchBuffer> m_Scratch[2];
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    VertexDeclarationCacheMetal m_VertexDeclarations;
};

// A buffer of length bytes holding a copy of bytes (uninitialised when bytes is null or noCopy
// is set); null, with an error, for zero bytes.
std::shared_ptr<mtl::Buffer> NewMetalBuffer(const void* bytes, size_t length, bool noCopy);

// What the final blit keeps between uses: its functions, quad, vertex layout, and the pipeline
// made for the last target's pixel format.
struct MetalFinalBlit
{
    std::shared_ptr<mtl::Function> vertexFunction;
    std::shared_ptr<mtl::Function> fragmentFunction;
    std::shared_ptr<mtl::Buffer> vertexBuffer;
    std::shared_ptr<mtl::Buffer> indexBuffer;
    std::shared_ptr<mtl::RenderPipelineState> pipeline;
    std::shared_ptr<mtl::VertexDescriptor> vertexDescriptor;
    std::shared_ptr<mtl::Texture> target;
};
// Makes the functions, buffers and a pipeline for target's pixel format; true when the vertex
// function exists.
bool PrepareFinalBlit(MetalFinalBlit& record, const std::shared_ptr<mtl::Texture>& target);
// Draws source (a slice and level of it) into the record's target; keepAspect letter-boxes it
// with black borders.
void FinalBlit(MetalFinalBlit& record, GfxDeviceMetalBase& device, std::shared_ptr<mtl::Texture> source, int sourceSlice, int sourceLevel,
               int targetSlice, int targetLevel, bool keepAspect);
void FinalBlitFromTextureId(MetalFinalBlit& record, GfxDeviceMetalBase& device, TextureID texture, bool keepAspect);

// The real device as the Metal device (null when the real device is another kind).
GfxDeviceMetal* GetRealGfxDeviceMetal();

// Runs (object->*function)(argument) inside an autorelease pool and returns its result.
template<class T, class R, class A>
R ExecuteInAutoreleasePool(T* object, R (T::*function)(A), A argument)
{
    mtl::AutoreleasePool pool;
    return (object->*function)(argument);
}

// What the shell provides at creation: its main display's rendering set-up, its Metal device and
// the compatibility shims for the device. Without hooks the system's default device is taken.
struct MetalShellHooks
{
    void (*initRendering)() = nullptr;
    std::shared_ptr<mtl::Device> (*getDevice)() = nullptr;
    void (*installShims)(mtl::Device& device) = nullptr;
    // The main display's command queue (null: the device makes its own), the drawable of a
    // display surface waiting for one, the current command buffer for the shell's presents,
    // and the display manager's end and start of frame rendering.
    std::shared_ptr<mtl::CommandQueue> (*getCommandQueue)() = nullptr;
    std::shared_ptr<mtl::Texture> (*acquireDrawable)(void* displaySurface) = nullptr;
    void (*setCurrentCommandBuffer)(std::shared_ptr<mtl::CommandBuffer> buffer) = nullptr;
    void (*endFrameRendering)() = nullptr;
    void (*startFrameRendering)() = nullptr;
    // The Metal framework bundle the shell loaded (null: none).
    void* (*getMetalBundle)() = nullptr;
};
const MetalShellHooks& GetMetalShellHooks();
void SetMetalShellHooks(const MetalShellHooks& hooks);
// A colour surface still waiting for its display's drawable takes the drawable's texture (as its
// resolve texture when multisampled) and stops waiting; a nil drawable leaves its texture as is.
void AcquirePendingDrawable(RenderSurfaceMetal& surface);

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
