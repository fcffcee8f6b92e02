// Default bodies of the device operations that a device without the feature keeps: most do
// nothing, so back ends compile without overriding them; a few have real defaults (statistics,
// plug-in calls, the native-texture table, value-buffer shader binding).

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

void GfxDevice::SetTextures(int, std::span<const GfxTextureParam>) {}
void GfxDevice::SetShaderBuffers(int, std::span<const GfxShaderBufferEntry>) {}
void GfxDevice::SetTextureParams(TextureID, const GfxTextureSamplingParams&) {}
// The object belongs to the device once handed over: destroyed here, on the device's thread.
void GfxDevice::DestroyGpuShader(GfxGpuShader* shader) { delete shader; }
void GfxDevice::UpdateConstantBuffer(const char*, GfxBytes) {}
// One reference each: whichever thread drops the last one (the worker's, when threaded)
// destroys the object and frees it under its own label.
void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release();
}
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}
void GfxDevice::ReleaseThreadSharedObject(ThreadSharedObjectBase* object)
{
    if (object != nullptr)
        object->Release();
}

void GfxDevice::AllocConstantBufferUploads(std::span<void*> blocks, std::span<const char* const>, std::span<const size_t> sizes)
{
    // A block with no size, or with size zero, becomes null, and the upload skips it. Three blocks
    // with sizes {64, 0} give one 64-byte block and two nulls. The allocation label has to match
    // the one used to free the blocks in GfxUploadConstantBufferBlocks.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = i < sizes.size() && sizes[i] != 0 ? ZOLVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16) : nullptr;
}

void GfxUploadConstantBufferBlocks(GfxDevice& device, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes)
{
    // A mismatched call still frees every block it was given; only complete entries upload.
    const size_t complete = std::min({blocks.size(), names.size(), sizes.size()});
    // The second test catches what the first cannot: 2 blocks, 2 names and 3 sizes give complete =
    // 2, equal to the block count, yet the arrays still disagree. With 3 blocks, 2 names and 3
    // sizes, the first two blocks upload and the third is only freed.
    if (complete != blocks.size() || names.size() != sizes.size())
        ErrorString("SubmitConstantBufferUploads: the block, name and size arrays differ in length");
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (blocks[i] == nullptr)
            continue;
        if (i < complete)
            device.UpdateConstantBuffer(names[i], GfxBytes(blocks[i], sizes[i]));
        // The memory goes as soon as UpdateConstantBuffer returns, so a device that needs the
        // bytes later has to copy them during that call. The caller's array keeps its old
        // pointers, which must not be used again.
        ZOLVA_FREE(kMemTempJobAlloc, blocks[i]);
    }
}

void GfxDevice::SubmitConstantBufferUploads(JobFence& fence, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes)
{
    // Jobs may still be writing into the blocks until the fence completes. Without the wait, the
    // upload could read half-written data and the free could pull memory from under a running job.
    SyncFence(fence);
    GfxUploadConstantBufferBlocks(*this, blocks, names, sizes);
}
void GfxDevice::BindConstantBuffers(std::span<const uint64_t>, std::span<const uint64_t>, uint32_t) {}
void GfxDevice::BindStereoConstantBuffers(const char*, const char*, const char*, uint32_t) {}
void GfxDevice::OnShaderPassApplied() { ++m_Stats.shaderPassesApplied; }
void GfxDevice::InitGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, std::span<const Matrix4x4f>) {}
void GfxDevice::SkinOnGPU(const GfxSkinOnGPURequest&) {}
void GfxDevice::UpdateSkinBonePosesCompute(GfxBuffer*, std::span<const Matrix4x4f>) {}
void GfxDevice::NotifyColorSurfaceReleased(RenderSurfaceBase*, int) {}
void GfxDevice::NotifyDepthSurfaceReleased(RenderSurfaceBase*, int) {}
void GfxDevice::NotifyColorSurfaceAcquired(RenderSurfaceBase*, int, int, int, float) {}
void GfxDevice::NotifyDepthSurfaceAcquired(RenderSurfaceBase*, bool, int, int, int, float) {}
void GfxDevice::SetRenderSurfaceScale(RenderSurfaceBase*, float, float) {}
void GfxDevice::SetActiveContext(void*) {}
void GfxDevice::DiscardContents(RenderSurfaceBase*) {}
void GfxDevice::SetRenderSurfaceStoreFlags(RenderSurfaceBase*, uint32_t) {}
void GfxDevice::GenerateMips(RenderSurfaceBase*) {}
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture, int) { GetTextureIdTable().UpdateResource(texture, nativeTexture); }
// The texture's entry is overwritten with null through the same update call that registration
// uses.
void GfxDevice::UnregisterNativeTexture(TextureID texture) { GetTextureIdTable().UpdateResource(texture, nullptr); }
// Without a render thread the upload manager runs on the caller's thread with this device.
void GfxDevice::AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB) { GetAsyncUploadManager().TimeSlicedUpdate(this, timeSliceMs, bufferSizeMB); }
void GfxDevice::SyncAsyncUpload(AsyncUploadHandle handle, int bufferSizeMB) { GetAsyncUploadManager().WaitForUpload(this, bufferSizeMB, handle); }
void GfxDevice::UploadTextureCube(TextureID, GfxBytes, int, int, int, int, uint32_t) {}
void GfxDevice::UploadTexture3D(TextureID, GfxBytes, int, int, int, int, int, uint32_t) {}
void GfxDevice::UploadTexture2DArray(TextureID, GfxBytes, int, int, int, int, int, uint32_t) {}
void GfxDevice::UploadTextureCubeArray(TextureID, GfxBytes, int, int, int, int, uint32_t) {}
void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, GfxBytes, int) {}
void GfxDevice::CopyTextureElement(TextureID, int, int, int, TextureID, int, int, int) {}
void GfxDevice::CopyTextureRegion(TextureID, int, int, int, int, int, int, TextureID, int, int, int, int) {}
void GfxDevice::GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) {}
// Devices without batch drawing draw nothing, but the batch's items are theirs to free.
void GfxDevice::DrawBufferBatch(const GfxBufferBatch& batch)
{
    if (batch.items != nullptr)
        ZOLVA_FREE(kMemTempJobAlloc, batch.items);
}
void GfxDevice::DrawBuffers(GfxBuffer*, int, std::span<const VertexStreamSource>, std::span<const DrawBuffersRange>, VertexDeclaration*) {}
void GfxDevice::DrawBuffersIndirect(GfxBuffer*, std::span<const VertexStreamSource>, VertexDeclaration*, int, ComputeBufferID, uint32_t) {}
void GfxDevice::DynamicVBONewFrame(int frameIndex)
{
    // Only a buffer that exists starts a new frame; asking must not create one.
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        vbo->NewFrame(frameIndex);
}
void GfxDevice::InvokePluginTextureUpdate(GfxPluginEventDataCallback, void*) {}
// Goes through InvokePluginEventAndData, so a null callback is ignored here as well.
void GfxDevice::InvokePluginCustomBlit(GfxPluginEventDataCallback callback, void* data) { InvokePluginEventAndData(callback, 6, data); }
void GfxDevice::InvokePluginEventAndData(GfxPluginEventDataCallback callback, int eventId, void* data)
{
    if (callback != nullptr)
        callback(eventId, data);
}
void GfxDevice::SetComputeBufferData(ComputeBufferID, GfxBytes, size_t) {}
void GfxDevice::UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>, uint32_t, GfxBytes) {}
void GfxDevice::UpdateComputeResources(std::span<const GfxComputeTextureBinding>, std::span<const GfxComputeBufferBinding>,
                                       std::span<const GfxComputeSamplerBinding>, std::span<const GfxComputeTextureBinding>) {}
void GfxDevice::DiscardActiveTargetContents() {}
void GfxDevice::ForwardToVRDevice(void*, int) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::InsertGPUFence(GPUFence*, int) {}
void GfxDevice::WaitOnGPUFence(GPUFence*, int) {}

GfxSparseTileSize GfxDevice::CreateSparseTexture(TextureID, int, int, int, int) { return GfxSparseTileSize(); }
// False tells the caller that nothing was written to its pixel buffer.
bool GfxDevice::CaptureScreenshot(int, int, int, int, uint8_t*) { return false; }
// Reads a rectangle of colour target 0 into the image's pixels at (destX, destY); back ends
// read, the base has no pixels.
bool GfxDevice::ReadbackImage(const ImageRef&, int, int, int, int, int, int) { return false; }
void GfxDevice::RestoreAPIState(void*) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) {}
void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, void*, uint32_t) {}

void GfxDevice::CreateComputeConstantBuffers(int count, const uint32_t*, ComputeConstantBufferHandle* out)
{
    // Each of the count handles is set to null, so the caller does not read leftovers from an
    // uninitialized array. A count of zero writes nothing.
    for (int i = 0; i < count; ++i)
        out[i] = nullptr;
}

void GfxDevice::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    // Clears the caller's handles so that none can be taken for a live buffer afterwards.
    for (int i = 0; i < count; ++i)
        buffers[i] = nullptr;
}

GPUSkinPoseBuffer* GfxDevice::CreateInitializedGPUSkinPoseBuffer()
{
    // Creation may return null, as on a device without GPU skinning; initialization is then
    // skipped and the null is passed on to the caller.
    GPUSkinPoseBuffer* buffer = CreateGPUSkinPoseBuffer();
    if (buffer != nullptr)
        InitGPUSkinPoseBuffer(buffer);
    return buffer;
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info)
{
    return CreateGpuProgramByType(programType, source, info);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program) { delete program; }

int GfxDevice::GetActiveRenderTargetWidth() const
{
    // Size queries look at colour target 0 alone. With no such target the width is 0, so callers
    // that divide by it have to check first.
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->height : 0;
}

bool GfxDevice::IsActiveTargetBackBuffer() const
{
    // With no colour target 0 bound the answer is false, the same as for an off-screen target.
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    return color != nullptr && color->backBuffer != 0;
}

int GfxDevice::GetActiveRenderTargets(RenderSurfaceBase** colors, RenderSurfaceBase** depth) const
{
    // The caller's array needs room for up to 8 entries, and depth must not be null because it is
    // written unconditionally. A reported count of 10 is cut to 8 and a negative one becomes 0.
    // Entries past the returned count are left as they were.
    const int count = std::clamp(GetActiveRenderTargetCount(), 0, 8);
    for (int i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

// ---- shader binding ----

void WriteShaderStageParameters(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet, const BuiltinShaderParamValues& builtins,
                                std::vector<uint8_t>& storage, GfxShaderValueBuffers& values)
{
    // Values for all stages are packed one after another into this single buffer. Clearing keeps
    // the vector's capacity, which is what makes reusing it between binds worthwhile. The pointers
    // placed in values point into it, so they hold only until the buffer is next changed or
    // destroyed.
    storage.clear();
    size_t offsets[kShaderStageCount] = {};
    for (int i = 0; i < kShaderStageCount; ++i)
    {
        // A stage's size is how much the buffer grew while it was prepared. If the first stage
        // adds 48 bytes and the second 16, their offsets are 0 and 48 and the total is 64. Offsets
        // are kept instead of pointers because growth can move the storage.
        offsets[i] = storage.size();
        // Set before the skip below, so a stage without a program or parameters ends up with size
        // 0 and null data rather than an old value.
        values.size[i] = 0;
        if (shaders.programs[i] == nullptr || shaders.parameters[i] == nullptr)
            continue;
        shaders.parameters[i]->PrepareValues(sheet, &builtins, storage, 0, nullptr, nullptr);
        values.size[i] = (uint32_t)(storage.size() - offsets[i]);
    }
    // Pointers only once the storage stopped growing.
    for (int i = 0; i < kShaderStageCount; ++i)
        values.data[i] = values.size[i] != 0 ? storage.data() + offsets[i] : nullptr;
}

// A device that prepares its own values takes the same road as a threadable one.
namespace
{
    // The value buffer of a bind, kept per thread so that binds reuse its capacity instead of
    // taking a heap block each time. A bind made while another still fills the kept buffer
    // takes one of its own.
    class ShaderValueScratchLease
    {
    public:
        ShaderValueScratchLease()
        {
            if (!t_Busy)
            {
                t_Busy = true;
                m_Buffer = &t_Kept;
            }
            else
                m_Buffer = &m_Own;
        }
        ~ShaderValueScratchLease()
        {
            // Only the lease that took the kept buffer may clear the flag. If a nested lease did
            // so, the next bind would overwrite values that the outer one is still using.
            if (m_Buffer == &t_Kept)
                t_Busy = false;
        }
        // The reference is good only while the lease lives. The kept buffer still holds the bytes
        // of the previous bind, so a user has to clear it first, as WriteShaderStageParameters
        // does.
        std::vector<uint8_t>& Get() { return *m_Buffer; }

    private:
        // Buffer and flag exist once per thread, so binds on different threads need no lock.
        static thread_local std::vector<uint8_t> t_Kept;
        static thread_local bool t_Busy;
        // Stays empty, without heap memory, unless this lease is a nested one.
        std::vector<uint8_t> m_Own;
        // Points at the thread's kept buffer or at this object's own m_Own, so a lease is used in
        // place as a local variable and not copied.
        std::vector<uint8_t>* m_Buffer;
    };
    thread_local std::vector<uint8_t> ShaderValueScratchLease::t_Kept;
    thread_local bool ShaderValueScratchLease::t_Busy = false;
}

void GfxDevice::SetShadersMainThread(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet)
{
    ShaderValueScratchLease lease;
    std::vector<uint8_t>& storage = lease.Get();
    GfxShaderValueBuffers values;
    WriteShaderStageParameters(shaders, sheet, m_BuiltinParamValues, storage, values);
    // The value pointers lead into the leased buffer, which the next bind on this thread
    // overwrites. SetShadersThreadable therefore has to use or copy the bytes before it returns.
    SetShadersThreadable(shaders, values);
    // Comes last, once the built-in values have been written and handed over; clearing earlier
    // would mark matrices as clean before they were sent.
    ClearMatrixDirtyBits();
}

void GfxThreadableDevice::SetShadersMainThread(const GfxShaderStages&, const GpuProgramValueSource&)
{
    // Reports the error and binds nothing. GfxBindShaders does not come here for a device that
    // says it is threadable, since it prepares the values itself.
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxBindShaders(GfxDevice& device, const GfxShaderStages& shaders, const GpuProgramValueSource& sheet)
{
    // The entry point for binding on either kind of device. One that is not threadable does the
    // whole job in its own method, while for a threadable one the property sheet is read here, on
    // the calling thread, and the device receives only finished bytes.
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(shaders, sheet);
        return;
    }
    ShaderValueScratchLease lease;
    std::vector<uint8_t>& storage = lease.Get();
    GfxShaderValueBuffers values;
    WriteShaderStageParameters(shaders, sheet, device.GetBuiltinParamValues(), storage, values);
    device.SetShadersThreadable(shaders, values);
    // A threadable device skips SetShadersMainThread, so the dirty bits that method would clear
    // have to be cleared here.
    device.ClearMatrixDirtyBits();
}

// ---- plug-in render callbacks ----

namespace
{
    struct PluginCallbacks
    {
        // Guards the callback list; it is held for registration, removal and the copy made by
        // DispatchPluginEvent.
        std::mutex lock;
        std::vector<GfxPluginEventCallback> callbacks;
    };
    PluginCallbacks& GetPluginCallbacks()
    {
        // Built on first use, so a plug-in can register during static initialization whatever the
        // order of the source files. The language makes this first construction thread-safe.
        static PluginCallbacks callbacks;
        return callbacks;
    }
}

void RegisterGfxPluginRenderCallback(GfxPluginEventCallback callback)
{
    PluginCallbacks& p = GetPluginCallbacks();
    std::lock_guard<std::mutex> guard(p.lock);
    // Null and already registered callbacks are ignored. Registering the same function twice
    // therefore gives one call per event, and a single unregister removes it.
    if (callback != nullptr && std::find(p.callbacks.begin(), p.callbacks.end(), callback) == p.callbacks.end())
        p.callbacks.push_back(callback);
}

void UnregisterGfxPluginRenderCallback(GfxPluginEventCallback callback)
{
    PluginCallbacks& p = GetPluginCallbacks();
    std::lock_guard<std::mutex> guard(p.lock);
    // Removing a callback that was not registered changes nothing, and the others keep their
    // order.
    p.callbacks.erase(std::remove(p.callbacks.begin(), p.callbacks.end(), callback), p.callbacks.end());
}

void GfxDevice::DispatchPluginEvent(int eventId)
{
    std::vector<GfxPluginEventCallback> callbacks;
    {
        PluginCallbacks& p = GetPluginCallbacks();
        std::lock_guard<std::mutex> guard(p.lock);
        // The list is copied under the lock and called after it is released. A callback can then
        // register or unregister others without deadlocking on this non-recursive mutex. Such
        // changes take effect from the next dispatch, so a callback removed meanwhile can still
        // receive the current event.
        callbacks = p.callbacks;
    }
    // Callbacks are invoked in the order in which they were registered.
    for (GfxPluginEventCallback callback : callbacks)
        InvokePluginEvent(callback, eventId);
}
