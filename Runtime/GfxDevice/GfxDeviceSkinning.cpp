/*
 * Skins meshes with a compute shader and holds the bone matrices it reads.
 * UpdateSkinBonePosesCompute uploads a shared pose into a bone buffer, then SkinOnGPUCompute
 * checks the request, binds the buffers and dispatches one kernel. The kernels and property names
 * are process-wide and set up on first use; a loader must be registered first, or skinning does
 * nothing.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedSkinPoseData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <mutex>

// A negative count becomes 0, and an empty pose allocates nothing and leaves boneMatrices null.
// The matrices are raw memory, so they must be written before they are uploaded.
SharedSkinPoseData::SharedSkinPoseData(MemLabelId label, int count)
    : ThreadSharedObject<SharedSkinPoseData>(label), boneMatrices(nullptr), boneCount(count < 0 ? 0 : count)
{
    if (boneCount > 0)
        boneMatrices = static_cast<Matrix4x4f*>(MallocWithLabel(sizeof(Matrix4x4f) * boneCount, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
}

SharedSkinPoseData::~SharedSkinPoseData()
{
    if (boneMatrices != nullptr)
        FreeWithLabel(boneMatrices, GetMemoryLabel());
}

namespace
{
    std::atomic<GfxDevice::InternalSkinningKernels*> s_SkinningKernels{nullptr};
    std::atomic<GfxDevice::InternalSkinningLoader> s_SkinningLoader{nullptr};
    std::once_flag s_SkinningNamesOnce;
    GfxDevice::InternalSkinningNames s_SkinningNames;
}

// The loader is stored before the old kernels are dropped, so a skinning call that finds no
// kernels afterwards loads them through the new loader.
void GfxDevice::SetInternalSkinningLoader(InternalSkinningLoader loader)
{
    s_SkinningLoader.store(loader);
    ReleaseInternalSkinningKernels();
}

void GfxDevice::ReleaseInternalSkinningKernels()
{
    // The exchange gives the pointer to one caller only, so two simultaneous releases cannot
    // delete the same kernels. No skinning call may still be using them.
    delete s_SkinningKernels.exchange(nullptr);
}

const GfxDevice::InternalSkinningNames& GfxDevice::GetInternalSkinningNames()
{
    // The IDs are looked up once, even if several threads arrive together; later calls only read
    // the finished struct.
    std::call_once(s_SkinningNamesOnce, [] {
        s_SkinningNames.vertCount = PropertyNameToID("g_VertCount");
        s_SkinningNames.bones = PropertyNameToID("g_mBones");
        s_SkinningNames.sourceVBO = PropertyNameToID("g_SourceVBO");
        s_SkinningNames.sourceSkin = PropertyNameToID("g_SourceSkin");
        s_SkinningNames.vertsOut = PropertyNameToID("g_MeshVertsOut");
    });
    return s_SkinningNames;
}

// Validates a request and turns it into a kernel index and a thread group count. On false, neither
// output is written.
bool GfxDevice::GetSkinningDispatch(int vertexCount, int bonesPerVertex, uint32_t flags, int* kernel, int* groups)
{
    // Bit 0 is required; bits 1 and 2 pick the kernel of a group; nothing else may be set.
    if ((flags & ~6u) != 1u || vertexCount < 0 || !(bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4))
        return false;
    *kernel = (bonesPerVertex / 2) * 4 + (int)((flags >> 1) & 3);
    *groups = (vertexCount + 63) / 64;
    return true;
}

// Bytes per vertex, for source and destination alike: 12, plus 12 for bit 1 and 16 for bit 2, so
// flags 7 give 40.
int GfxDevice::GetSkinningVertexStride(uint32_t flags)
{
    return 12 + ((flags & 2) != 0 ? 12 : 0) + ((flags & 4) != 0 ? 16 : 0);
}

// Any count other than 1 or 2 gives 32, so the bone count must already have passed
// GetSkinningDispatch.
int GfxDevice::GetSkinningWeightStride(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
}

void GfxDevice::SkinOnGPUCompute(GfxBuffer* const streams[3], const void*, GfxBuffer* bones, GfxBuffer* destination, int vertexCount,
                                 int bonesPerVertex, uint32_t flags)
{
    InternalSkinningKernels* kernels = s_SkinningKernels.load();
    if (kernels == nullptr)
    {
        // Loaded on first use and kept; a failed load is tried again by the next call.
        const InternalSkinningLoader loader = s_SkinningLoader.load();
        kernels = loader != nullptr ? loader("internalskinning.compute") : nullptr;
        if (kernels == nullptr)
            return;
        s_SkinningKernels.store(kernels);
    }
    const InternalSkinningNames& names = GetInternalSkinningNames();
    int kernel = 0, groups = 0;
    // An unsupported request or an empty mesh ends here without an error message.
    if (!GetSkinningDispatch(vertexCount, bonesPerVertex, flags, &kernel, &groups) || groups == 0)
        return;
    if (streams == nullptr || streams[0] == nullptr || streams[2] == nullptr || bones == nullptr || destination == nullptr)
    {
        ErrorString("SkinOnGPUCompute: the source, skin, bone or destination buffer is missing");
        return;
    }
    // The kernels index the buffers by vertex: short buffers would be read or written past
    // their ends.
    const uint64_t vertexBytes = (uint64_t)vertexCount * GetSkinningVertexStride(flags);
    const uint64_t skinBytes = (uint64_t)vertexCount * GetSkinningWeightStride(bonesPerVertex);
    const struct
    {
        const char* what;
        const GfxBuffer* buffer;
        uint64_t needed;
    } sizes[] = {{"source vertex", streams[0], vertexBytes}, {"skin", streams[2], skinBytes}, {"bone", bones, 64}, {"destination", destination, vertexBytes}};
    for (const auto& size : sizes)
        if (size.buffer->desc.size < size.needed)
        {
            ErrorStringFormat("SkinOnGPUCompute: the %s buffer holds %u bytes, %llu are needed for %d vertices", size.what, size.buffer->desc.size,
                              (unsigned long long)size.needed, vertexCount);
            return;
        }
    kernels->SetInt(names.vertCount, vertexCount);
    kernels->SetBuffer(kernel, names.bones, bones->desc.computeBufferID);
    kernels->SetBuffer(kernel, names.sourceVBO, streams[0]->desc.computeBufferID);
    kernels->SetBuffer(kernel, names.sourceSkin, streams[2]->desc.computeBufferID);
    kernels->SetBuffer(kernel, names.vertsOut, destination->desc.computeBufferID);
    kernels->Dispatch(kernel, groups, 1, 1);
}

// Consumes one reference to the pose, even when there is no bone buffer or no bone to upload.
void GfxDevice::UpdateSkinBonePosesCompute(GfxBuffer* bones, SharedSkinPoseData* poses)
{
    if (poses == nullptr)
        return;
    // Waits for the work behind the fence before the matrices are read. The pose may be released
    // right after the upload, because GfxBytes data is read only during the call.
    SyncFence(poses->fence);
    if (bones != nullptr && poses->boneCount > 0)
        SetComputeBufferData(bones->desc.computeBufferID, GfxBytes(poses->boneMatrices, (size_t)poses->boneCount * 64), 0);
    poses->Release();
}
