#pragma once

// The threaded front end of the graphics device. It keeps the device record on the calling
// (main) thread in step with every call, so that getters answer without the worker, and either
// forwards each call to the real device (not threaded) or records it into the command stream that
// a GfxDeviceWorker replays on the real device. It also records display lists.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class GfxDeviceWorker;

// Client-side proxies of the device's state objects: valid at once on the main thread; the
// worker fills in the real device's object before any later command can use it.
template<class DeviceT> struct ClientDeviceState : DeviceT
{
    const DeviceT* internalState = nullptr;
};
typedef ClientDeviceState<DeviceBlendState> ClientDeviceBlendState;
typedef ClientDeviceState<DeviceDepthState> ClientDeviceDepthState;
typedef ClientDeviceState<DeviceStencilState> ClientDeviceStencilState;
typedef ClientDeviceState<DeviceRasterState> ClientDeviceRasterState;

// The client's record of a render surface: handed out at once on the main thread, standing for
// the device surface that the real device makes (on the worker thread when threaded).
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* deviceSurface;
    int32_t value;
    int32_t usageState; // 0 none, 1 cleared, 2 drawn into, 3 left behind after use
};

inline RenderSurfaceBase* GfxDeviceSurface(RenderSurfaceBase* record)
{
    return record != nullptr ? static_cast<ClientRenderSurface*>(record)->deviceSurface : nullptr;
}
inline RenderSurfaceBase* GfxTranslateProxy(RenderSurfaceBase* p) { return GfxDeviceSurface(p); }

// Client records in a setup become the real device's surfaces (with their resolve surfaces);
// missing entries become the real device's back buffers.
void TranslateRenderTargetSetup(RenderTargetSetup& setup, GfxDevice& real);
// Attachment records of a pass become the real device's surfaces (with their resolve surfaces).
void TranslateRenderPassSetup(RenderPassSetup& setup);
// Copies the record's base fields (or `fields`, a copy of them) into its device surface (its own
// resolve surface kept, not a proxy); returns the device surface, null when there is none.
RenderSurfaceBase* CopyRecordIntoDeviceSurface(RenderSurfaceBase* record, const RenderSurfaceBase* fields = nullptr);
// Copies `fields` (the record's base fields as they were when the creation was asked for) into
// the record's device surface and makes it on the real device; a failure marks both with
// "no textures".
bool CreateClientSurfacePlatform(GfxDevice& real, RenderSurfaceBase* record, const RenderSurfaceBase& fields, int format, bool color);

// Arguments pass through unchanged, except client proxies, which become the real device's objects.
template<class T> inline const T& GfxTranslateProxy(const T& value) { return value; }
inline const DeviceBlendState* GfxTranslateProxy(const DeviceBlendState* p) { return p ? static_cast<const ClientDeviceBlendState*>(p)->internalState : nullptr; }
inline const DeviceDepthState* GfxTranslateProxy(const DeviceDepthState* p) { return p ? static_cast<const ClientDeviceDepthState*>(p)->internalState : nullptr; }
inline const DeviceStencilState* GfxTranslateProxy(const DeviceStencilState* p) { return p ? static_cast<const ClientDeviceStencilState*>(p)->internalState : nullptr; }
inline const DeviceRasterState* GfxTranslateProxy(const DeviceRasterState* p) { return p ? static_cast<const ClientDeviceRasterState*>(p)->internalState : nullptr; }

// Client handles of compute objects: valid at once on the main thread; the real device's object
// is filled in by the worker (or at once when not threaded) before any later command uses it.
struct ClientComputeProgram
{
    ComputeProgramHandle device = nullptr;
};
struct ClientComputeConstantBuffer
{
    ComputeConstantBufferHandle device = nullptr;
    uint32_t size = 0;
};
inline ClientComputeProgram* GfxClientHandle(ComputeProgramHandle h) { return reinterpret_cast<ClientComputeProgram*>(h); }
inline ClientComputeConstantBuffer* GfxClientHandle(ComputeConstantBufferHandle h) { return reinterpret_cast<ClientComputeConstantBuffer*>(h); }
inline ComputeProgramHandle GfxTranslateProxy(ComputeProgramHandle h) { return h != nullptr ? GfxClientHandle(h)->device : nullptr; }
inline ComputeConstantBufferHandle GfxTranslateProxy(ComputeConstantBufferHandle h) { return h != nullptr ? GfxClientHandle(h)->device : nullptr; }
inline void GfxTranslateElement(GfxConstantBufferUpdate& u) { u.buffer = GfxTranslateProxy(u.buffer); }
// The direct path translates a copy of the caller's array.
struct GfxTranslatedConstantBufferUpdates
{
    std::vector<GfxConstantBufferUpdate> items;
    operator std::span<const GfxConstantBufferUpdate>() const { return std::span<const GfxConstantBufferUpdate>(items); }
};
inline GfxTranslatedConstantBufferUpdates GfxTranslateProxy(std::span<const GfxConstantBufferUpdate> updates)
{
    GfxTranslatedConstantBufferUpdates out{std::vector<GfxConstantBufferUpdate>(updates.begin(), updates.end())};
    for (GfxConstantBufferUpdate& u : out.items)
        GfxTranslateElement(u);
    return out;
}

// The slot a query's answer is stored into by the worker (the thread that asked waits).
template<class T> struct GfxQueryResult
{
    T value{};
    T Get() const { return value; }
    template<class F> void Store(F&& f) { value = f(); }
};
template<> struct GfxQueryResult<void>
{
    void Get() const {}
    template<class F> void Store(F&& f) { f(); }
};

class GfxDeviceClient : public GfxDevice
{
public:
    enum { kDefaultRingSize = 8 * 1024 * 1024 };

    // threaded: the calls go through a ring of ringSize bytes to a worker thread that owns the
    // real device; otherwise they are forwarded at once. The client does not own realDevice.
    // handOverOwnership: the worker thread takes the real device from the creating thread
    // (ReleaseThreadOwnership here, AcquireThreadOwnership and SetRenderingThread(true) there).
    GfxDeviceClient(GfxDevice* realDevice, bool threaded, uint32_t ringSize = kDefaultRingSize, bool handOverOwnership = false);
    // Sends quit, waits until the worker has executed everything before it, joins the thread.
    ~GfxDeviceClient() override;

#define ZOLVA_GFX_CLIENT_DECLARE(id, name, submit, ...) void name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) override;
    ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_CLIENT_DECLARE)
#undef ZOLVA_GFX_CLIENT_DECLARE
#define ZOLVA_GFX_CLIENT_DECLARE_QUERY(id, name, result, ...) result name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) override;
    ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_CLIENT_DECLARE_QUERY)
#undef ZOLVA_GFX_CLIENT_DECLARE_QUERY

    // Plug-in callbacks run on the device thread; the client's own record is unaffected.
    void BeforePluginEvent() override {}
    void AfterPluginEvent() override {}

    // Shaders: the stage flags answer IsShaderActive on this thread; the values are prepared here
    // and travel with the command (patch records while a display list is recorded).
    void SetShadersMainThread(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int stage) const override;
    // Blocks until the program exists: through the worker's request queue when this thread does
    // not own the real device.
    GpuProgram* CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void AllocConstantBufferUploads(std::span<void*> blocks, std::span<const char* const> names, std::span<const size_t> sizes) override;
    void SubmitConstantBufferUploads(JobFence& fence, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes) override;

    // Buffers are made by the real device on this thread (back ends make CreateBuffer
    // thread-safe); their contents travel through the stream. Mapped writes are staged here.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override { return m_RealDevice->CreateBuffer(desc); }
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override { return m_RealDevice->GetVertexDeclaration(channels); }
    void* GetNativeDevicePointer() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    ComputeProgramHandle CreateComputeProgram(GfxBytes code, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers) override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteTargets; }

    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return m_RealDevice->CreateGPUSkinPoseBuffer(); }
    void SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override;
    void HintActiveRenderTarget() override;
    void HintRenderSurface(RenderSurfaceBase* surface) override;
    void EnsureRenderSurfaceTextureID(RenderSurfaceBase* surface) override { m_RealDevice->EnsureRenderSurfaceTextureID(GfxDeviceSurface(surface)); }
    bool IsRenderTargetSizeSupported(int width, int height) const override { return m_RealDevice->IsRenderTargetSizeSupported(width, height); }
    int GetDefaultRTFormat() const override { return m_RealDevice->GetDefaultRTFormat(); }
    int GetDefaultHDRRTFormat() const override { return m_RealDevice->GetDefaultHDRRTFormat(); }
    int GetDeviceLevel() const override { return m_RealDevice->GetDeviceLevel(); }
    int GetMaxRenderJobCount() const override { return m_RealDevice->GetMaxRenderJobCount(); }
    int GetMinRenderItemsPerJob() const override { return m_RealDevice->GetMinRenderItemsPerJob(); }
    // Cached at construction and at each BeginFrame; with a worker thread it is the worker's
    // copy, so the main thread never reads the device the worker is using.
    int GetFrameCounter() const override { return m_FrameCounter; }
    bool IsFrameworkReady() const override { return m_Threaded || m_RealDevice->IsFrameworkReady(); }
    bool HandleInvalidState() override;
    // Does not wait for the device: always true.
    bool BeginDisplay(int displayIndex) override;
    // Without a worker the real device's statistics; with one, the copy the worker made at the
    // previous call (the worker refreshes it for the next).
    void SynchronizeStats() override;
    // Another client's state; the bound targets are forgotten (they are that client's records).
    void CopyStateFromClient(GfxDevice& from) override;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;

    bool UsesClipDepthMinusOneToOne() const override { return m_RealDevice->UsesClipDepthMinusOneToOne(); }
    bool UsesReversedDepth() const override { return m_RealDevice->UsesReversedDepth(); }

    void PresentFrame() override { PresentFrameWithInterval(-1); }
    void PresentFrameWithInterval(int syncInterval) override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override { return m_NextCPUFence; }
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    void UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount) override;

    void SetTextureName(TextureID texture, const char* name) override;

    // A ThreadedDynamicVBO: staged on this thread, streamed to the real device's buffer.
    DynamicVBO* CreateDynamicVBO() override;
    // Readback records are ThreadedAsyncReadbackData; requests and updates go to the worker.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;

    // Surfaces and targets: client records, bound-target bookkeeping on the main thread.
    size_t GetRenderSurfaceRecordSize(bool color) const override { return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    // A back end with its own passes gets them whole (recorded or forwarded); otherwise they are
    // emulated here with render targets and clears.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    bool IsActiveTargetBackBuffer() const override;
    void UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format) override;

    // Display lists: the calls between the two are recorded, not executed. Proxy creation
    // (Create*State) still happens at once.
    void BeginRecording();
    // patches: values of the recorded bytes to evaluate again at every call (offsets into the
    // recorded bytes). The caller owns one reference of the list; null when the patches are
    // refused.
    ThreadedDisplayList* EndRecording(const GfxPatchInfo* patches = nullptr);
    // Ends the recording and runs the list once with sheet's values. A recording that must not
    // be replayed (uploads, copies, names, missing textures) gives no list and false; otherwise
    // out receives the list (one reference for the caller).
    bool EndRecording(ThreadedDisplayList** out, const GfxPatchSource* sheet);
    bool IsRecording() const { return m_Recording; }
    // Replays the list with its patches evaluated against sheet and this device's built-in values.
    void CallDisplayList(ThreadedDisplayList* list, const GfxPatchSource* sheet = nullptr);

    bool IsThreaded() const { return m_Threaded; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker.get(); }
    ThreadedStreamBuffer* GetCommandStream() const { return m_Ring.get(); }
    // Publishes what was written so far.
    void SubmitCommands();
    // Whether calls are written into a stream (threaded, or recording a display list), and the
    // stream they go to.
    bool RecordsIntoStream() const { return IsSerializing(); }
    ThreadedStreamBuffer& GetCurrentStream() { return Stream(); }
    // Starts fences at the given value (before any fence was inserted).
    void SetNextCPUFenceForTests(uint32_t fence);
    int GetPendingPresentCount() const { return m_PendingPresents; }

    // Mirror steps of table operations with client-side effects; false skips the call.
    template<class Tag, class... Args> bool MirrorCommand(Tag, const Args&...) { return true; }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_DiscardContents>, RenderSurfaceBase* surface);
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_SetRandomWriteTargetTexture>, int, TextureID) { m_RandomWriteTargets = true; return true; }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_SetRandomWriteTargetBuffer>, int, ComputeBufferID) { m_RandomWriteTargets = true; return true; }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_ClearRandomWriteTargets>) { m_RandomWriteTargets = false; return true; }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_Clear>, uint32_t flags, ColorRGBAf, float, int);
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_SetInvertProjectionMatrix>, bool invert) { return invert != GetInvertProjectionMatrix(); }
    // A recorded fence command holds a reference on the fence until the worker has run it.
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_InsertGPUFence>, GPUFence* fence, int) { return HoldFenceForCommand(fence); }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_WaitOnGPUFence>, GPUFence* fence, int) { return HoldFenceForCommand(fence); }
    // While recording, the time this thread waits for room in the stream is not frame time.
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_BeginFrameStats>);
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_EndFrameStats>);

    // Whether the recording being made may be replayed (uploads and names make it one-shot).
    bool IsRecordingReusable() const { return !m_Context[1].notReusable; }
    // What a recording keeps besides its commands; the recording context is back to these
    // defaults once a recording has ended.
    struct RecordingContext
    {
        bool notReusable = false;
        bool shadersSet = false;
        uint8_t stageFlags[kShaderStageCount] = {};
        int stencilRef = 0;
        GfxPatchInfo patches;
    };
    const RecordingContext& GetRecordingContext() const { return m_Context[1]; }
    // Bytes written into the display-list stream of the recording (0 when none is open).
    uint32_t GetRecordingStreamSize() const { return m_ListStream != nullptr ? m_ListStream->GetDataSize() : 0; }
    bool MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_SetStencilState>, const DeviceStencilState*, int stencilRef)
    {
        CurrentContext().stencilRef = stencilRef;
        return true;
    }
    // Mapped buffer writes begun and not yet ended.
    size_t GetPendingBufferWriteCount() const { return m_PendingWrites.size(); }
    // Whether frame statistics gather usage states of surfaces.
    void SetStatsActive(bool active) { m_StatsActive = active; }

private:
    bool IsSerializing() const { return m_Threaded || m_Recording; }
    bool GatePasses(int flags) const { return (flags & kGfxOpWorkerGate) ? m_Threaded : IsSerializing(); }
    void MarkNotReusable() { if (m_Recording) m_Context[1].notReusable = true; }
    bool HoldFenceForCommand(GPUFence* fence);
    // Sends a query's command and waits for the worker's answer.
    void SendQuery(ThreadedStreamBuffer& s);
    void TakeListShaderStages(const ThreadedDisplayList& list);
    bool WorkerFailed() const;
    void BeforeCommand(uint32_t id)
    {
        if (id == kGfxCmd_BeginFrame)
            WaitForPresentSlot();
    }
    void WaitForPresentSlot();
    void WaitForReply();
    // Empties the display-list recording context for the next recording.
    void ResetRecordingContext();
    // Copies the statistics the worker saved at the previous synchronization (under its lock).
    void SyncStatsFromWorker();
    ThreadedStreamBuffer& Stream() { return *m_Current; }
    template<class Proxy, class GfxState, class DeviceState>
    const DeviceState* CreateStateProxy(std::unordered_map<std::string, std::unique_ptr<Proxy>>& cache, const GfxState& state,
                                        uint32_t command, const DeviceState* (GfxDevice::*create)(const GfxState&));

    GfxDevice* m_RealDevice;
    bool m_Threaded;
    int m_FrameCounter = 0;
    void CacheFrameCounter();
    bool m_Recording = false;
    std::unique_ptr<ThreadedStreamBuffer> m_Ring;
    std::unique_ptr<ThreadedStreamBuffer> m_ListStream;
    ThreadedStreamBuffer* m_Current = nullptr;
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    int m_PendingPresents = 0;
    uint32_t m_PresentSerial = 0;
    uint32_t m_NextCPUFence = 1;
    int m_OwnershipDepth = 0;
    RenderSurfaceBase* m_BoundColor[8] = {};
    RenderSurfaceBase* m_BoundDepth = nullptr;
    int m_BoundColorCount = 1;

    // Recording contexts: [0] the main stream, [1] the display list being recorded.
    RecordingContext m_Context[2];
    RecordingContext& CurrentContext() { return m_Context[m_Recording ? 1 : 0]; }
    const RecordingContext& CurrentContext() const { return m_Context[m_Recording ? 1 : 0]; }
    bool m_RandomWriteTargets = false;
    bool m_StatsActive = false;
    std::vector<uint8_t> m_ValueScratch;
    std::vector<uint8_t> m_SheetScratch;
    // Staged mapped writes per buffer (offset, size, memory).
    struct PendingWrite
    {
        void* memory = nullptr;
        size_t offset = 0, size = 0;
    };
    std::map<GfxBuffer*, PendingWrite> m_PendingWrites;

    std::unordered_map<std::string, std::unique_ptr<ClientDeviceBlendState>> m_BlendStates;
    std::unordered_map<std::string, std::unique_ptr<ClientDeviceDepthState>> m_DepthStates;
    std::unordered_map<std::string, std::unique_ptr<ClientDeviceStencilState>> m_StencilStates;
    std::unordered_map<std::string, std::unique_ptr<ClientDeviceRasterState>> m_RasterStates;
};
