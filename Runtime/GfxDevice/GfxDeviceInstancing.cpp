/*
 * Carries per-instance shader data to the device as constant-buffer uploads, with buffer names
 * looked up from integer keys. AllocateInstanceData hands out the blocks to fill, and
 * UploadInstanceData submits them behind a fence.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <vector>

namespace
{
    void InstanceBufferNames(const uint64_t* keys, int count, std::vector<const char*>& names)
    {
        names.resize(count);
        for (int i = 0; i < count; ++i)
        {
            FastPropertyName name;
            // Only the low 32 bits of a key hold the name index: 0x0000000500000012 gives 0x12, or
            // 18.
            name.index = (int32_t)(uint32_t)keys[i];
            names[i] = name.GetName();
        }
    }
}

void GfxDevice::AllocateInstanceData(void** blocks, const uint64_t* keys, const size_t* sizes, int count)
{
    std::vector<const char*> names;
    InstanceBufferNames(keys, count, names);
    AllocConstantBufferUploads(std::span<void*>(blocks, count), names, std::span<const size_t>(sizes, count));
}

void GfxDevice::UploadInstanceData(JobFence& fence, void* const* blocks, const uint64_t* keys, const size_t* sizes, int count)
{
    std::vector<const char*> names;
    InstanceBufferNames(keys, count, names);
    SubmitConstantBufferUploads(fence, std::span<void* const>(blocks, count), names, std::span<const size_t>(sizes, count));
}
