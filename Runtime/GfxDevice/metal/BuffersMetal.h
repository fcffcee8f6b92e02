#pragma once

// GPU buffers of the Metal device. A buffer owns a scratch allocator and its contents are a slice
// of one of the allocator's chunks; a write to a buffer the GPU may still read takes a fresh
// slice (copying the old contents) instead of waiting. Compute-type buffers carry a hidden 4-byte
// counter in front of their data.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/ScratchBufferMetal.h"

#include <cstdint>
#include <memory>
#include <string>

class GfxDeviceMetalBase;

// Target bits: vertex 1, index 2; compute-type buffers 0x7C, of which 0x30 carry a counter.
enum { kMetalBufferTargetComputeMask = 0x7C, kMetalBufferTargetCounterMask = 0x30 };

struct BufferMetal : GfxBuffer
{
    explicit BufferMetal(const GfxBufferDesc& description) { desc = description; }
    ~BufferMetal();
    BufferMetal(const BufferMetal&) = delete;
    BufferMetal& operator=(const BufferMetal&) = delete;

    void* clientRecord = nullptr;
    MetalBufferSlice slice;
    MetalScratchBuffer* scratch = nullptr;
    int64_t writeOffset = -1;
    int64_t writeSize = -1;
    bool sliceReplaced = false;
    std::string name;
    bool versioned = false;
    bool hasOwnStorage = true;
    uint64_t counterHeaderSize = 0;
    std::shared_ptr<mtl::CommandBuffer> pendingGpuWriter;
    std::shared_ptr<mtl::CommandBuffer> pendingCounterWriter;
    bool writtenByGpu = false;
    bool hasCounter = false;

    bool IsCompute() const { return (desc.target & kMetalBufferTargetComputeMask) != 0; }
    // The bytes the storage holds (the counter header included); 0 before InitStorage.
    uint32_t StorageSize() const;

    // Gives the buffer storage; external: the slice is set from outside (no allocator).
    static void InitStorage(BufferMetal& buffer, const void* data, bool external);
    static void ReleaseStorage(BufferMetal& buffer);
    // A CPU address for size bytes at offset (size 0: to the end); null, with an error, for a
    // range outside the storage.
    static void* BeginWrite(BufferMetal& buffer, size_t offset, size_t size);
    // Stamps the slice with the current frame and closes the write.
    static void EndWrite(BufferMetal& buffer);
    // Replaces the whole user data (the description's size) with data.
    static void WriteWhole(BufferMetal& buffer, const void* data);
    static void ApplyLabel(BufferMetal& buffer);
    // Waits until the GPU work of commandBuffer that wrote the buffer has completed, submitting
    // the device's frame buffer first when the writer is still being encoded.
    static void WaitForGpuWrite(BufferMetal& buffer, const std::shared_ptr<mtl::CommandBuffer>& commandBuffer, GfxDeviceMetalBase& device);
};
