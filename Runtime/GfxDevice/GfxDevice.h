#pragma once

// The graphics device through which the engine renders. Real devices (the GPU back ends, the
// recording test device) derive from it; the threaded client (GfxDeviceClient) mirrors its state
// record on the main thread and forwards or records every call. The operations that travel
// through the threaded command stream are declared from one table (GfxDeviceOperations.h).

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Jobs/JobTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <pthread.h>
#include <vector>

struct GpuProgram;
struct GpuProgramCreationRecord;
class GpuProgramParameters;
class GpuProgramValueSource;
struct ComputeShaderParam;
class VertexDeclaration;
class DynamicVBO;
class ShaderPropertySheet;
class SharedSkinPoseData;
class ImmediateModeRecorder;

enum ShaderType
{
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderHull = 3,
    kShaderDomain = 4,
    kShaderGeometry = 5,
    kShaderLinked = 6, // one program holding every stage
};
enum { kShaderStageCount = 6 };

// The programs of one pass, one slot per stage (slot i is stage i + 1), with their parameters.
struct GfxShaderStages
{
    GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* parameters[kShaderStageCount];
};
// The prepared value buffer of each stage with a program (GpuProgramParameters::PrepareValues).
struct GfxShaderValueBuffers
{
    const uint8_t* data[kShaderStageCount];
    uint32_t size[kShaderStageCount];
};

enum GfxDeviceRenderer
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Pixel formats that uploads understand here: bytes per pixel by format number.
enum GfxUploadFormat
{
    kGfxFormatRGBA32 = 0,
    kGfxFormatR8 = 1,
    kGfxFormatRGBAHalf = 2,
    kGfxFormatR16 = 3, // one 16-bit normalized channel (devices whose caps sample R16_UNorm)
};
int GetGfxUploadFormatBytesPerPixel(int format); // 0 for an unknown format

struct SubPassDesc
{
    std::vector<int> inputAttachments;
    std::vector<int> colorAttachments;
    bool readOnlyDepth = false;
};

struct RenderPassSetup
{
    std::vector<SubPassDesc> subPasses;
    std::vector<RenderPassAttachment> attachments;
    int depthAttachment = -1;
};

// Packs the target of a render-pass attachment: face in bits 28-31, mip in 20-27, slice in 0-19.
uint32_t PackRenderPassTarget(int cubeFace, int mipLevel, int depthSlice);
void UnpackRenderPassTarget(uint32_t packed, int* cubeFace, int* mipLevel, int* depthSlice);
// Flips a rectangle vertically for back-buffer and flipped surfaces.
void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect);
// The largest rectangle of the source's aspect, centred in the destination.
RectInt FitRectKeepAspect(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
// Depth format 0 none, 1 depth only, 2 depth and stencil: the first candidate the predicate
// accepts (90 D16, 92 D24S8, 94 D32S8), else the third candidate.
int GetSupportedDepthStencilFormat(int depthFormat, bool (*isSupported)(int graphicsFormat));

// The device's record of one asynchronous GPU readback; back ends derive theirs from it.
struct GfxAsyncReadbackData
{
    enum : int32_t { kStatusNone = 0x7FFFFFFF, kStatusPending = 1, kStatusDone = 0 };
    virtual ~GfxAsyncReadbackData() {}
    int32_t status = kStatusNone;

    // A device may finish a readback on a thread of its own (a GPU completion handler): such a
    // status is read and written through these.
    int32_t LoadStatus() const { return std::atomic_ref<int32_t>(const_cast<int32_t&>(status)).load(std::memory_order_acquire); }
    void StoreStatus(int32_t value) { std::atomic_ref<int32_t>(status).store(value, std::memory_order_release); }
};

// What to read back: a region of a texture's mip (kind = dimension - 1) or a byte range of a
// buffer (kind 0: x is the offset, width the size). A finished readback copies its bytes to
// destination when one is given.
struct GfxAsyncReadbackRequest
{
    TextureID texture;
    int32_t mip, x, y, z, width, height, depth, format;
    int32_t kind = 1;
    void* destination = nullptr;
};

// Frame statistics of a device; the running record and a saved copy.
struct GfxDeviceStats
{
    uint32_t batches = 0;
    uint32_t drawCalls = 0;
    uint64_t primitives = 0;
    uint64_t vertices = 0;
    uint32_t renderTargetChanges = 0;
    uint32_t shaderPassesApplied = 0;
    // Caster sub-meshes queued for shadow maps.
    uint32_t shadowCasters = 0;
    double startTime = 0.0;
    float accumulatedTime = 0.0f;
    // Seconds spent in camera clears.
    float clearTime = 0.0f;
    bool timing = false;
};

// Texture ids for the device: base 11 plus an index; a freed index is reused only once more
// than 1,024 freed ones wait (oldest first), so an id other threads may still hold does not
// name a new texture at once.
TextureID CreateTextureID();
void FreeTextureID(TextureID texture);
// Starts the allocator again (tests; no texture may be alive).
void ResetTextureIDAllocatorForTests();

// A snapshot of the device record's transform and render state (SaveDeviceState).
struct GfxDeviceState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix, projectionMatrix, worldViewMatrix;
    bool worldDirty, insideFrame;
    int activeCubeFace, activeMipLevel, activeDepthSlice;
    int singlePassStereoMode, stereoEyeMask;
    bool invertProjectionMatrix, userBackfaceMode;
    int forceCullMode;
    float globalDepthBias, globalSlopeDepthBias;
    bool stateDirty;
    bool fromClient; // cleared by CopyStateFromClient
};

class GfxStateObjectCaches;
class HandleAllocator;
struct DynamicVBOChunkHandle;
struct GfxGeometryJobState;

// A command that a device may run asynchronously (the default runs it at once on the calling
// thread). A scratch holds what one run needs; Release frees it after the run.
struct GfxDeviceAsyncCommand
{
    struct Arg
    {
        virtual ~Arg() {}
    };
    struct ArgScratch
    {
        virtual ~ArgScratch() {}
        virtual void Prepare(const Arg*) {}
        virtual void Release() {}
        GfxDevice* device = nullptr;
    };
    typedef void (*Func)(ArgScratch* scratch, const Arg* arg);
};

// Called with the fence of each scheduled geometry job (or job group).
typedef void (*GeometryJobFenceCallback)(const JobFence& fence);

// The device's dynamic-batch state: the batch being written and the frame's batching counts.
struct DynamicBatchState
{
    bool active = false;
    uint64_t startTime = 0;
    uint32_t requestedMask = 0;
    uint32_t batchMask = 0;
    int maxVertices = 0;
    int indexCount = 0;
    uint32_t itemsAdded = 0;
    uint32_t indicesWritten = 0;
    uint32_t verticesWritten = 0;
    int topology = 0;
    uint32_t stride = 0;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Statistics of the frame.
    uint32_t dynamicBatches = 0;
    uint32_t dynamicBatchedDrawCalls = 0;
    uint64_t dynamicBatchingTicks = 0;
};

class GfxDevice
{
public:
    explicit GfxDevice(int renderer = kGfxRendererNull);
    virtual ~GfxDevice();

    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    int GetRenderer() const { return m_Renderer; }

    // Operations of the command stream, in table order.
#define ZOLVA_GFX_DECLARE_OPERATION(id, name, submit, ...) virtual void name(ZOLVA_GFX_PARAMS(__VA_ARGS__));
    ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_DECLARE_OPERATION)
#undef ZOLVA_GFX_DECLARE_OPERATION
#define ZOLVA_GFX_DECLARE_QUERY(id, name, result, ...) virtual result name(ZOLVA_GFX_PARAMS(__VA_ARGS__));
    ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_DECLARE_QUERY)
#undef ZOLVA_GFX_DECLARE_QUERY

    // The texture side's name for waiting on a streamed upload: {request, command id} as the
    // texture keeps them, with the quality level's buffer size.
    void CompleteAsyncUpload(AsyncUploadHandle handle, int bufferSizeMB) { SyncAsyncUpload(handle, bufferSizeMB); }

    virtual void BeforePluginEvent() { InvalidateState(); }
    virtual void AfterPluginEvent() { InvalidateState(); }

    // State objects: the same description gives the same object for the device's life.
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state);
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state);
    virtual void SetStencilRefOnly(int stencilRef) { m_StencilRef = stencilRef; }
    int GetStencilRef() const { return m_StencilRef; }

    // Stereo.
    SinglePassStereoSupport& GetSinglePassStereoSupport() { return m_Stereo; }
    int GetSinglePassStereo() const { return m_SinglePassStereoMode; }
    void StoreSinglePassStereoMode(int mode) { m_SinglePassStereoMode = mode; m_StereoStateChanged = true; }
    bool GetStereoMatrix(int eye, int kind, Matrix4x4f* out) const { return m_Stereo.GetStereoMatrix(eye, kind, out); }
    RectInt GetStereoEyeViewport(int eye) const { return m_Stereo.GetStereoViewport(eye); }
    // Whether a draw of the given eye mask is drawn for the active eye (or the other one).
    bool IsStereoEyeDrawn(int activeEye, int eyeMask, bool otherEye) const;

    // Transforms.
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    const Matrix4x4f& GetWorldViewMatrix() const;
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    // Converts a projection for this device's API in place.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool clipDepthMinusOneToOne, bool invertY) const;
    // GraphicsCaps-like flags of the device's API; the real device answers for the client.
    virtual bool UsesClipDepthMinusOneToOne() const { return false; }
    virtual bool UsesReversedDepth() const { return true; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetInvertWindingOrder() const { return m_InvertWindingOrder; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    void GetGlobalDepthBias(float* bias, float* slopeBias) const { *bias = m_GlobalDepthBias; *slopeBias = m_GlobalSlopeDepthBias; }
    uint32_t GetMatrixDirtyBits() const { return m_MatrixDirtyBits; }
    void ClearMatrixDirtyBits() { m_MatrixDirtyBits = 0; }

    virtual RectInt GetViewport() const { return m_Viewport; }
    virtual RectInt GetScissorRect() const { return m_ScissorRect; }
    virtual bool IsScissorEnabled() const { return m_ScissorEnabled; }
    virtual bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual bool GetWireframe() const { return m_Wireframe; }
    int GetStereoActiveEye() const { return m_StereoEyeMask; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }

    // Frames and synchronisation.
    virtual void PresentFrame() {}
    virtual void PresentFrameWithInterval(int syncInterval) { PresentFrame(); }
    virtual void FinishRendering() {}
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Uploads. A sub-upload outside the texture's mip, or with less data than its rectangle
    // needs, is refused with an error.
    virtual void UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount);
    virtual void UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format);
    // The size of an uploaded texture (false for one never uploaded on this device).
    bool GetUploadedTextureSize(TextureID texture, int* width, int* height, int* mipCount) const;
    bool ValidateSubUpload(TextureID texture, size_t dataSize, int mip, int x, int y, int width, int height, int format) const;


    // Render targets and passes: validated here; back ends get only valid requests.
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) {}
    // Defaults emulate passes with SetRenderTargets, Clear and the resolve operations.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl();
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
    // Binds an input attachment's texture to "_ZolvaFBInput<index>" (no effect by default).
    virtual void SetInputAttachmentTexture(int index, TextureID texture) {}

    // Surfaces.
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format, uint32_t flags);
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int depthFormat, uint32_t flags);
    void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual size_t GetRenderSurfaceRecordSize(bool color) const { return sizeof(RenderSurfaceBase); }
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) { return true; }
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) { return true; }
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) {}
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColor; }
    RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    // Bound targets as this device knows them.
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const { return nullptr; }
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const { return nullptr; }
    virtual int GetActiveRenderTargetCount() const { return 0; }
    // Whether the back end runs render passes itself (else the client emulates them too).
    virtual bool SupportsNativeRenderPasses() const { return false; }
    // Whether the platform keeps memoryless surfaces (their store action is then "not needed").
    virtual bool SupportsMemorylessSurfaces() const { return false; }

    // The device's dynamic vertex buffer, created on first use (null when the device has none).
    DynamicVBO* GetDynamicVBO();
    DynamicBatchState& GetDynamicBatchState() { return m_DynamicBatchState; }
    virtual DynamicVBO* CreateDynamicVBO() { return nullptr; }
    // False while the device cannot draw (a lost device): streamed chunks are then dropped.
    virtual bool IsValidState() const { return true; }
    virtual bool IsShaderActive(int stage) const { return false; }
    ImmediateModeRecorder& GetImmediateModeRecorder() { return *m_Immediate; }

    // Asynchronous readback: the default device supports none.
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData() { return new GfxAsyncReadbackData(); }
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) { delete data; }
    virtual void AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request);
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) {}

    // Buffers. The defaults keep only the description (no storage).
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) { return new GfxBuffer{desc}; }
    // The defaults link a buffer into the buffer list when it gets its contents and unlink it
    // before deleting it; back ends that override them call RegisterBuffer/UnregisterBuffer.
    virtual void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags);
    virtual void DeleteBuffer(GfxBuffer* buffer);
    // Skinning ids of the vertex buffers of GPU-skinned meshes (GfxBufferDesc::computeBufferID),
    // asked of the real device: a new id from a process-wide counter; a released id is not
    // reused, so release does nothing by default.
    virtual uint32_t AllocateSkinningID();
    virtual void ReleaseSkinningID(uint32_t id) { (void)id; }
    // The list of the device's live buffers: Register puts a buffer at the front (moving it
    // there when it is already linked); Unregister of an unlinked buffer does nothing. Buffers
    // may be unregistered from inside ForEachRegisteredBuffer.
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    template<class F> void ForEachRegisteredBuffer(F&& f)
    {
        for (GfxBuffer* b = m_BufferList.listNext; b != &m_BufferList;)
        {
            GfxBuffer* next = b->listNext;
            f(b);
            b = next;
        }
    }
    // A buffer holding at least vertexCount copies of the kind's default vertex (kind 0: 16
    // bytes, kind 1: 28 bytes), grown to the next power of two; stride through the out value.
    GfxBuffer* GetFallbackVertexStream(int kind, int vertexCount, uint32_t* stride);
    // Whether vertex streams of stride 0 are allowed (one vertex serves every vertex).
    virtual bool SupportsZeroStrideStreams() const { return false; }
    virtual bool Supports32BitIndices() const { return true; }
    // Index buffer covering quadCount quads: 16-bit up to 16,384 quads, else 32-bit (null
    // without 32-bit index support).
    GfxBuffer* GetQuadIndexBuffer(int quadCount);
    // The indexed procedural draw under the name the procedural draw helpers use.
    void DrawIndexedProcedural(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex = 0)
    {
        DrawProceduralIndexed(topology, indexBuffer, indexCount, instanceCount, baseVertex);
    }
    // Deletes the default and quad buffers (back ends call it while they shut down).
    void ReleaseDeviceBuffers();
    TextureID CreateInternalTextureID();

    // Mapped writes into a buffer range (null when the range cannot be mapped), ended with the
    // bytes written. The defaults map nothing.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) { return nullptr; }
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) {}

    // Geometry jobs. Callers take a handle per job from GetGeometryJobHandles().AllocateHandle()
    // before they build the request; the device maps the ranges, schedules the jobs and unmaps
    // (or uploads) when the job is ended or the frame's geometry jobs are ended.
    HandleAllocator& GetGeometryJobHandles();
    void ScheduleGeometryJobs(JobFunc job, const GeometryJobInstruction* instructions, int count);
    void ScheduleGeometryJobsWithUpload(JobFunc job, GeometryJobFenceCallback fenceCallback, const GeometryJobUploadInstruction* instructions, int count);
    // One dynamic-VBO chunk and one job group (job(instructions, i)) for the whole set; chunk
    // receives the chunk's record.
    void ScheduleDynamicVBOGeometryJobs(JobForEachFunc job, JobFunc combine, GeometryJobFenceCallback fenceCallback,
                                        DynamicVBOGeometryJobInstruction* instructions, int count, int renderMode, DynamicVBOChunkHandle* chunk);
    void EndGeometryJob(uint32_t handle);
    void EndGeometryJobFrame();
    // Entries of the job table (grows to the highest handle index + 1).
    size_t GetGeometryJobEntryCount() const;
    // Whether a dynamic-VBO chunk of geometry jobs is open (scheduled, not yet released).
    bool HasOpenGeometryJobChunk() const;
    // Completes the pending dynamic-VBO geometry job: waits for its jobs and releases its chunk
    // (while the chunk's handle is still valid) with the counts the jobs produced.
    void SyncGeometryJobChunk();

    // Asynchronous device work: fences that FinishAsyncJobs waits for.
    void AddAsyncJobFence(const JobFence& fence);
    virtual void FinishAsyncJobs();
    // Default: waits for depends, then runs func for each scratch on the calling thread.
    virtual void ExecuteAsync(int count, GfxDeviceAsyncCommand::Func func, GfxDeviceAsyncCommand::ArgScratch** scratches,
                              const GfxDeviceAsyncCommand::Arg* arg, const JobFence& depends);

    // Statistics.
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }

    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) { return nullptr; }
    // Through the device's most-recently-used front of the vertex-format slot (0 to 3).
    VertexDeclaration* GetCachedVertexDeclaration(const VertexChannelsInfo& channels, uint32_t vertexFormatSlot);

    // Sets one constant of a compute kernel's program directly (a constant outside the program's
    // constant buffers). The null device ignores it.
    virtual void SetComputeProgramConstant(GpuProgram* program, const ComputeShaderParam& param, int byteCount, const void* value) {}

    // Shaders and programs.
    // Binds the programs of a pass from the main thread, their values read from sheet (and the
    // device's built-in values). A threadable device refuses it: callers prepare the value
    // buffers and call SetShadersThreadable (GfxBindShaders does the choosing).
    virtual void SetShadersMainThread(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet);
    virtual void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) {}
    // Per-draw property values for the bound programs (back ends apply the values the sheet
    // overrides, PrepareSheetOverridingValues). The Shared form takes a sheet that stays alive
    // until the device used it (the threaded client holds a reference instead of copying).
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) {}
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) { SetShaderPropertiesCopied(sheet); }
    // Whether this is a real device that a worker thread may drive (it binds shaders only through
    // SetShadersThreadable).
    bool IsThreadable() const { return m_IsThreadable; }
    // The program for the type (CreateGpuProgramByType); null when this device cannot build it.
    virtual GpuProgram* CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info);
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Constant-buffer contents written by jobs: one temporary 16-byte aligned block per entry
    // (names are for back ends that place the blocks themselves; the default does not read
    // them). Submit waits for the jobs' fence, uploads every block with UpdateConstantBuffer,
    // frees it and clears the caller's fence. The three arrays have one entry per upload.
    virtual void AllocConstantBufferUploads(std::span<void*> blocks, std::span<const char* const> names, std::span<const size_t> sizes);
    virtual void SubmitConstantBufferUploads(JobFence& fence, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes);

    // Instancing constant buffers, keyed by (name id | size << 32). Resize tells the back end the
    // bound size of each buffer (boundKeys) for boundInstances instances, 0 to undo; the default
    // sizes buffers from the uploads themselves. The data blocks go through the constant-buffer
    // uploads above: Upload waits for the fill's fence, uploads and frees every block.
    virtual void ResizeInstancingBuffers(const uint64_t* keys, const uint64_t* boundKeys, int count, uint32_t boundInstances) {}
    void AllocateInstanceData(void** blocks, const uint64_t* keys, const size_t* sizes, int count);
    void UploadInstanceData(JobFence& fence, void* const* blocks, const uint64_t* keys, const size_t* sizes, int count);
    // The per-draw values of one sheet for the bound programs.
    void ApplyPropertySheet(const ShaderPropertySheet& sheet) { SetShaderPropertiesCopied(sheet); }

    // Buffer contents: UpdateBuffer replaces the whole content (data null: the content is left
    // undefined). No storage by default.
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) {}
    // Native objects of the API (null by default).
    virtual void* GetNativeDevicePointer() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID texture) { return nullptr; }
    virtual void* GetNativeBufferPointer(GfxBuffer* buffer) { return nullptr; }

    // Compute programs and constant buffers; none by default (handles stay null).
    virtual ComputeProgramHandle CreateComputeProgram(GfxBytes code, const char* name) { return nullptr; }
    // Destroys the program and clears the caller's handle.
    virtual void DestroyComputeProgram(ComputeProgramHandle& program) { program = nullptr; }
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out);
    // Destroys the buffers and zeroes the caller's handles.
    virtual void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers);
    virtual bool HasRandomWriteTargets() const { return false; }

    // GPU skinning: pose buffers of the back end (none by default).
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    GPUSkinPoseBuffer* CreateInitializedGPUSkinPoseBuffer();
    // Skinning with the built-in compute kernels ("internalskinning.compute", twelve kernels:
    // bones per vertex 1, 2, 4 select groups of four, flag bits 1-2 the kernel within; flag bit
    // 0 required; 64 vertices per thread group). streams[0] holds the source vertices, streams[2]
    // the skin weights. The kernels come from the registered loader on first use and are kept.
    // Buffers shorter than the vertices need are refused
    // with an error.
    class InternalSkinningKernels
    {
    public:
        virtual ~InternalSkinningKernels() {}
        virtual void SetInt(int name, int value) = 0;
        virtual void SetBuffer(int kernel, int name, ComputeBufferID buffer) = 0;
        virtual void Dispatch(int kernel, int x, int y, int z) = 0;
    };
    typedef InternalSkinningKernels* (*InternalSkinningLoader)(const char* resourceName);
    static void SetInternalSkinningLoader(InternalSkinningLoader loader);
    // Deletes the loaded kernels (the next skinning loads them again); kernels hold programs of
    // the device that made them, so they go before that device does.
    static void ReleaseInternalSkinningKernels();
    struct InternalSkinningNames
    {
        int vertCount = -1, bones = -1, sourceVBO = -1, sourceSkin = -1, vertsOut = -1;
    };
    static const InternalSkinningNames& GetInternalSkinningNames();
    static bool GetSkinningDispatch(int vertexCount, int bonesPerVertex, uint32_t flags, int* kernel, int* groups);
    // The kernels' packed layouts: float3 position, float3 normal (flag bit 1), float4 tangent
    // (flag bit 2) per vertex, the same in and out; per vertex one int32 bone index (1 bone),
    // two weights and two indices (2) or four of each (4).
    static int GetSkinningVertexStride(uint32_t flags);
    static int GetSkinningWeightStride(int bonesPerVertex);
    void SkinOnGPUCompute(GfxBuffer* const streams[3], const void* unused, GfxBuffer* bones, GfxBuffer* destination, int vertexCount,
                          int bonesPerVertex, uint32_t flags);
    // Waits for the poses' job, uploads boneCount x 64 bytes into bones, drops one reference.
    void UpdateSkinBonePosesCompute(GfxBuffer* bones, SharedSkinPoseData* poses);

    // Surfaces.
    // A surface record now backed by another texture: the record's fields are current.
    virtual void SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) {}
    // Advisory calls after binding a target.
    virtual void HintActiveRenderTarget() {}
    virtual void HintRenderSurface(RenderSurfaceBase* surface) {}
    virtual void EnsureRenderSurfaceTextureID(RenderSurfaceBase* surface) {}
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsActiveTargetBackBuffer() const;
    // Bound colour surfaces into colors (up to 8) and the depth surface; returns the colour count.
    int GetActiveRenderTargets(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const;
    virtual bool IsRenderTargetSizeSupported(int width, int height) const { return width <= m_MaxRenderTextureSize && height <= m_MaxRenderTextureSize; }
    void SetMaxRenderTextureSize(int size) { m_MaxRenderTextureSize = size; }
    int GetMaxRenderTextureSize() const { return m_MaxRenderTextureSize; }
    // A new record sharing the source's platform objects under another texture id (null for a
    // null source); a dynamically scaled one is registered with the scale manager.
    RenderSurfaceBase* CloneRenderSurface(TextureID texture, const RenderSurfaceBase* source);
    // Dynamically scaled surfaces with their own storage (a depth surface only with a depth
    // buffer): the ones the scale manager keeps.
    static bool IsScaledSurface(const RenderSurfaceBase* surface);
    // Render-texture formats of the device's default and HDR targets.
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    // The graphics format behind a depth buffer format (0 none, 1 16-bit, 2 24-bit with stencil).
    virtual int GetDepthStencilGraphicsFormat(int depthFormat) const { return GetSupportedDepthStencilFormat(depthFormat, nullptr); }

    // Device facts and frame hooks.
    virtual int GetDeviceLevel() const { return 0; }
    virtual void SetActiveTier(int tier) { m_ActiveTier = tier; }
    int GetActiveTier() const { return m_ActiveTier; }
    virtual int GetMaxRenderJobCount() const { return 1; }
    virtual int GetMinRenderItemsPerJob() const { return 128; }
    virtual int GetFrameCounter() const { return 0; }
    virtual bool IsFrameworkReady() const { return true; }
    // Per-display rendering hook (false: the device has nothing to do per display).
    virtual bool BeginDisplay(int displayIndex) { return false; }
    // Tries to recover a lost device; true when it is usable again.
    virtual bool HandleInvalidState() { return true; }
    // True when the frame loop itself completes the frame end (async jobs, new dynamic-VBO frame,
    // GPU fence poll); false leaves it to the frame-end hook.
    virtual bool NeedsFrameEndCompletion() const { return true; }
    virtual bool HasGPUFencePassed(uint64_t fenceValue) { return true; }
    virtual void ReleaseGPUFence(uint64_t fenceValue) {}
    virtual void ReleaseUniqueId(uint32_t id) {}
    virtual RectInt GetEyeViewport(int eye) const { return GetViewport(); }
    // Copies the transform and render state out of the record / back into it (no other effect).
    void SaveDeviceState(GfxDeviceState* out) const;
    void RestoreDeviceState(const GfxDeviceState& state);
    // Takes a snapshot of from and restores it here.
    virtual void CopyStateFromClient(GfxDevice& from);
    // Brings the worker's frame statistics to the main thread (nothing to do on a real device).
    virtual void SynchronizeStats() {}

    // Debug label of a texture (no effect by default).
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetOwnerThread(pthread_t thread) {}
    // Called with false on the creating thread and with true by the worker thread once it
    // drives the device.
    virtual void SetRenderingThread(bool onWorkerThread) {}

    // Hands out a process-wide unique id (never 0 in practice; counts from 1).
    static uint32_t CreateUniqueId();

protected:
    void RecomputeViewProjection();

    int m_Renderer;
    bool m_IsThreadable = false;
    int m_ActiveTier = 0;
    int m_MaxRenderTextureSize = 16384;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable bool m_WorldDirty = true;
    bool m_InsideFrame = false;
    int m_StereoEyeMask = 3;
    bool m_InvertProjectionMatrix = false;
    bool m_InvertWindingOrder = false;
    bool m_UserBackfaceMode = false;
    int m_ForceCullMode = -1;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    bool m_StateDirty = true;
    int m_StencilRef = 0;
    uint32_t m_MatrixDirtyBits = 0;
    int m_MaxBufferedFrames = 1;
    RectInt m_Viewport = {0, 0, 0, 0};
    RectInt m_ScissorRect = {0, 0, 0, 0};
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;

    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    GfxBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};
    GfxBuffer* m_QuadIndexBuffer16 = nullptr;
    GfxBuffer* m_QuadIndexBuffer32 = nullptr;
    // Head of the buffer list, linked to itself when empty.
    GfxBuffer m_BufferList{{}, &m_BufferList, &m_BufferList};
    int m_QuadIndexCapacity32 = 0;
    std::vector<TextureID> m_InternalTextureIDs;
    GfxStateObjectCaches* m_StateCaches;
    class VertexDeclarationMRUCache* m_DeclarationCaches;
    SinglePassStereoSupport m_Stereo;
    int m_SinglePassStereoMode = 0;
    bool m_StereoStateChanged = false;
    ImmediateModeRecorder* m_Immediate;
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr};
    DynamicBatchState m_DynamicBatchState;
    GfxGeometryJobState* m_GeometryJobs;

    struct SubPassActions
    {
        std::vector<int> colorLoad, colorStore;
        int depthLoad = 0, depthStore = 0;
    };
    int m_ActiveCubeFace = -1;
    int m_ActiveMipLevel = 0;
    int m_ActiveDepthSlice = 0;
    int m_CurrentSubPass = -1;
    RenderPassSetup m_RenderPass;
    std::vector<SubPassActions> m_SubPassActions;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;

    struct TextureSize
    {
        int width, height, mipCount;
    };
    std::map<TextureID, TextureSize> m_TextureSizes;
};

// A real device that a worker thread may drive: shaders reach it only with prepared value
// buffers (SetShadersThreadable).
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(int renderer = kGfxRendererNull) : GfxDevice(renderer) { m_IsThreadable = true; }
    void SetShadersMainThread(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet) override;
};

// Binds the programs of a pass on any device: a threadable device gets value buffers prepared
// here from sheet and its built-in values; any other device prepares them itself.
void GfxBindShaders(GfxDevice& device, const GfxShaderStages& shaders, const GpuProgramValueSource& sheet);
// Appends one value buffer per stage with a program to storage (each stage's offset taken before
// it is written); values points into storage once every stage is written, since it may move.
void WriteShaderStageParameters(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet, const BuiltinShaderParamValues& builtins,
                                std::vector<uint8_t>& storage, GfxShaderValueBuffers& values);

namespace gfx_device_detail
{
    inline GfxDevice*& MainDeviceSlot()
    {
        static GfxDevice* device = nullptr;
        return device;
    }
}

// The main-thread device, or null before one is installed.
inline GfxDevice* GetGfxDevicePtr() { return gfx_device_detail::MainDeviceSlot(); }
// The main-thread device; only valid while IsGfxDevice is true.
inline GfxDevice& GetGfxDevice() { return *gfx_device_detail::MainDeviceSlot(); }
inline bool IsGfxDevice() { return gfx_device_detail::MainDeviceSlot() != nullptr; }
inline void SetGfxDevice(GfxDevice* device) { gfx_device_detail::MainDeviceSlot() = device; }

// The device that talks to the GPU API (the main device itself when not threaded).
// Null before a device is installed.
GfxDevice* GetRealGfxDeviceUnchecked();
// Where the main thread sends a resource's operations (uploads, deletes, settings, names): the
// main-thread device, which a threaded client hands to the render thread in order with the
// frame's other commands (calling the real device from the main thread would race that thread,
// which owns it); the real device when no main device is installed. Null without either.
inline GfxDevice* GetGfxDeviceForResources()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? device : GetRealGfxDeviceUnchecked();
}
GfxDevice& GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
bool IsRealGfxDeviceThreadOwner();
// Records the owner thread; tells the real device when one exists.
void SetRealGfxDeviceThreadOwnership(pthread_t thread);
// The GPU fence queue's poll (passed fences are released); installed by the service that owns
// the queue. FinishAsyncJobs and the frame-end hook call it.
void SetGpuFenceQueuePoll(void (*poll)());
void PollGpuFenceQueue();
bool HasGPUFencePassedOnRealDevice(uint64_t fenceValue);
void ReleaseGPUFenceOnRealDevice(uint64_t fenceValue);
// Frame-end completion for a main device that leaves it to the hook (NeedsFrameEndCompletion
// false): async jobs, the dynamic VBO's next frame, the fence-queue poll.
void CompleteFrameEndHook();
// After a lost graphics context: flag 4 reloads textures, flag 2 cannot reload shaders (logged),
// flag 1 reloads render textures, through the reload functions installed by their owners.
enum { kReloadRenderTextures = 1, kReloadShaders = 2, kReloadTextures = 4 };
void SetGfxResourceReloadFunctions(void (*textures)(), void (*renderTextures)());
void ReloadGfxResources(uint32_t flags);

// Native plug-ins' render callbacks that DispatchPluginEvent calls on the device thread.
void RegisterGfxPluginRenderCallback(GfxPluginEventCallback callback);
void UnregisterGfxPluginRenderCallback(GfxPluginEventCallback callback);
// Waits for the main device's asynchronous work (before shared data it may read is freed).
void FinishAsyncJobsOnMainDevice();

// Uploads each given block with the device's UpdateConstantBuffer and frees it (temporary job
// memory); the default SubmitConstantBufferUploads and the threaded worker share it.
void GfxUploadConstantBufferBlocks(GfxDevice& device, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes);
