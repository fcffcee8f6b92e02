/*
 * Gives buffers CPU-writable storage and keeps CPU writes apart from GPU use by two means. The
 * first is a frame number on the slice: BeginWrite compares it with the last completed frame and
 * may move the buffer to a new slice, and EndWrite stamps it again. The second is the command
 * buffer remembered as the last GPU writer, which the compute data calls wait for before they
 * touch the bytes. Compute buffers are also entered in a map of the device, through which those
 * calls find them by ID.
 */
#include "Runtime/GfxDevice/metal/BuffersMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- BufferMetal ------------------------------------------------------------------------------

BufferMetal::~BufferMetal()
{
    ReleaseStorage(*this);
    pendingGpuWriter.reset();
    pendingCounterWriter.reset();
    slice.buffer.reset();
}

uint32_t BufferMetal::StorageSize() const
{
    // The allocator's chunk size is known before a first slice exists, which BeginWrite relies on
    // when InitStorage leaves the allocation to it.
    if (scratch != nullptr)
        return scratch->MinimumChunkSize();
    return slice.size;
}

void BufferMetal::InitStorage(BufferMetal& buffer, const void* data, bool external)
{
    ReleaseStorage(buffer);
    buffer.hasOwnStorage = !external;
    uint32_t size = buffer.desc.size;
    if (size == 0 && !external)
    {
        PrintfConsole("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    buffer.hasCounter = (buffer.desc.target & kMetalBufferTargetCounterMask) != 0;
    const bool compute = buffer.IsCompute();
    // A versioned buffer may change its slice on a write. Other buffers keep the slice allocated
    // below, and BeginWrite hands out addresses in it without looking at frame numbers.
    buffer.versioned = buffer.hasOwnStorage && (buffer.desc.usage != 0 || compute);
    if (compute)
    {
        // The counter adds to the storage but not to desc.size: a description of 256 bytes gives
        // 260 bytes of storage, with user data starting at byte 4.
        buffer.counterHeaderSize = 4;
        size += 4;
    }
    if (buffer.hasOwnStorage)
    {
        buffer.scratch = buffer.versioned ? new MetalScratchBuffer(compute ? 4 : 1, size, 16, 4) : new MetalScratchBuffer(compute ? 4 : 1, size, 1, 1);
        // A versioned buffer with initial data gets its slice from BeginWrite through WriteWhole,
        // as its empty slice counts as unusable there; allocating here as well would use up a
        // second one.
        if (data == nullptr || !buffer.versioned)
            buffer.scratch->Allocate(size, &buffer.slice, 1);
        // Compute buffers start zeroed (below): their initial data is not kept.
        if (data != nullptr && !compute)
            WriteWhole(buffer, data);
    }
    if (compute)
    {
        char label[32];
        snprintf(label, sizeof(label), "Compute_%d", (int)buffer.desc.computeBufferID);
        buffer.name = label;
        // Reached by a compute buffer created with initial data, for which both the allocation and
        // the write above were skipped.
        if (buffer.slice.contents == nullptr && buffer.scratch != nullptr)
            buffer.scratch->Allocate(size, &buffer.slice, 1);
        ApplyLabel(buffer);
        // Clears the counter together with the data.
        if (buffer.slice.contents != nullptr)
            std::memset(buffer.slice.contents + buffer.slice.offset, 0, buffer.slice.size);
        if (GfxDeviceMetal* device = GetMetalDevice())
            device->ComputeBufferMap().emplace(buffer.desc.computeBufferID, &buffer);
    }
}

void BufferMetal::ReleaseStorage(BufferMetal& buffer)
{
    // The slice is dropped before the allocator it was cut from is deleted. InitStorage starts
    // with this method, so a buffer can be initialized again; deleting a null allocator does
    // nothing.
    buffer.slice = MetalBufferSlice();
    buffer.writeOffset = -1;
    buffer.writeSize = -1;
    buffer.sliceReplaced = false;
    buffer.pendingGpuWriter.reset();
    buffer.pendingCounterWriter.reset();
    buffer.counterHeaderSize = 0;
    delete buffer.scratch;
    buffer.scratch = nullptr;
    if (buffer.IsCompute())
        if (GfxDeviceMetal* device = GetMetalDevice())
        {
            auto it = device->ComputeBufferMap().find(buffer.desc.computeBufferID);
            // Another buffer may be registered under the same ID; its entry must stay.
            if (it != device->ComputeBufferMap().end() && it->second == &buffer)
                device->ComputeBufferMap().erase(it);
        }
}

void* BufferMetal::BeginWrite(BufferMetal& buffer, size_t offset, size_t size)
{
    const uint64_t storage = buffer.StorageSize();
    // Offsets here count from the start of the storage, counter included. An offset at or past the
    // end leaves size 0 and is rejected below.
    if (size == 0)
        size = offset < storage ? storage - offset : 0;
    // The sum is taken in 64 bits. With 260 bytes of storage, 256 bytes at offset 4 end exactly at
    // 260 and pass; at offset 8 they would end at 264 and fail.
    if (storage == 0 || size == 0 || offset >= storage || (uint64_t)offset + size > storage)
    {
        ErrorStringFormat("Metal: buffer write of %zu bytes at offset %zu is outside the buffer's %llu bytes", size, offset,
                          (unsigned long long)storage);
        return nullptr;
    }
    if (buffer.versioned && buffer.scratch != nullptr)
    {
        const MetalBufferSlice old = buffer.slice;
        const int32_t completed = GetMetalFrameNumbers().completedFrame.load(std::memory_order_acquire);
        // With completed frame 10, a slice stamped 9 is written in place, while one stamped 10 or
        // 11 is treated as still in use and replaced.
        if (!old.buffer || old.frame >= completed)
        {
            buffer.scratch->AdvanceFrame();
            MetalBufferSlice fresh;
            if (buffer.scratch->Allocate((uint32_t)storage, &fresh, 1) == nullptr)
            {
                ErrorStringFormat("Metal: no storage for a buffer write of %zu bytes", size);
                return nullptr;
            }
            // The caller may write just part of the range, so the bytes around it must come along
            // from the old slice.
            if (old.contents != nullptr)
                std::memcpy(fresh.contents + fresh.offset, old.contents + old.offset, std::min(old.size, fresh.size));
            buffer.slice = fresh;
            buffer.sliceReplaced = true;
            // The label belongs to the Metal buffer object, and the new slice may lie in a
            // different one.
            ApplyLabel(buffer);
        }
    }
    if (buffer.slice.contents == nullptr)
        return nullptr;
    buffer.writeOffset = (int64_t)offset;
    buffer.writeSize = (int64_t)size;
    return buffer.slice.contents + buffer.slice.offset + offset;
}

void BufferMetal::EndWrite(BufferMetal& buffer)
{
    // This stamp makes a further write move to another slice until the frame counts as completed.
    buffer.slice.frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
    buffer.writeOffset = -1;
    buffer.writeSize = -1;
    buffer.sliceReplaced = false;
}

void BufferMetal::WriteWhole(BufferMetal& buffer, const void* data)
{
    if (data == nullptr || buffer.scratch == nullptr)
        return;
    // The caller's data holds the description's size; a compute buffer's counter stays as it is.
    const size_t n = buffer.desc.size;
    if (n == 0)
        return;
    // Starting after the header leaves the counter out of the write.
    void* dst = BeginWrite(buffer, buffer.counterHeaderSize, n);
    if (dst == nullptr)
        return;
    std::memcpy(dst, data, n);
    EndWrite(buffer);
}

void BufferMetal::ApplyLabel(BufferMetal& buffer)
{
    if (buffer.slice.buffer && !buffer.name.empty())
        buffer.slice.buffer->setLabel(buffer.name);
}

void BufferMetal::WaitForGpuWrite(BufferMetal& buffer, const std::shared_ptr<mtl::CommandBuffer>& commandBuffer, GfxDeviceMetalBase& device)
{
    if (!commandBuffer)
        return;
    MetalContext& context = device.Context();
    const uint32_t status = commandBuffer->status();
    if (status < mtl::CommandBufferStatusCommitted)
    {
        // Metal requires an open encoder to be ended before its command buffer is committed.
        if (context.renderPassOpen)
            device.EndRenderPass(true);
        // Cleared first because the commit below already submits the write; otherwise the last
        // block would submit and wait a second time.
        buffer.writtenByGpu = false;
        context.CommitCommandBuffer(kMetalCommitNoWait);
        context.AcquireCommandBuffer();
    }
    // The status is read again because the commit above may have changed it. A completed or failed
    // command buffer needs no wait.
    const uint32_t now = commandBuffer->status();
    if (now == mtl::CommandBufferStatusCommitted || now == mtl::CommandBufferStatusScheduled)
        commandBuffer->waitUntilCompleted();
    // Still set when the remembered writer had already been committed on entry. The frame's
    // current work is then submitted and waited for as well.
    if (buffer.writtenByGpu)
    {
        if (context.renderPassOpen)
            device.EndRenderPass(true);
        context.CommitCommandBuffer(kMetalCommitWaitCompleted);
        context.AcquireCommandBuffer();
        buffer.writtenByGpu = false;
    }
}

// ---- Device operations -------------------------------------------------------------------------

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc&)
{
    ErrorString("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::InitializeBuffer(GfxBuffer*, const void*, uint32_t) { ErrorString("Can't initialize buffers from graphics jobs"); }

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*) { ErrorString("Can't delete buffers from graphics jobs"); }

void GfxDeviceMetalBase::CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes)
{
    // Vertex is tested before index, so a buffer with both bits is counted once, as a vertex
    // buffer; neither bit gives 2.
    const int kind = (buffer.desc.target & kGfxBufferTargetVertex) ? 0 : (buffer.desc.target & kGfxBufferTargetIndex) ? 1 : 2;
    ++m_BufferUploads[kind];
    m_BufferUploadBytes[kind] += bytes;
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    BufferMetal::WriteWhole(static_cast<BufferMetal&>(*buffer), data);
    CountBufferUpload(*buffer, buffer->desc.size);
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return BufferMetal::BeginWrite(static_cast<BufferMetal&>(*buffer), offset, size);
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    BufferMetal::EndWrite(static_cast<BufferMetal&>(*buffer));
    // bytesWritten goes to the statistics alone; it does not limit what was written.
    CountBufferUpload(*buffer, bytesWritten);
}

void* GfxDeviceMetalBase::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    BufferMetal& b = static_cast<BufferMetal&>(*buffer);
    // Whoever receives the pointer may use it on the GPU this frame, so the slice is stamped to
    // make the next write of a versioned buffer go elsewhere. After such a write the returned
    // pointer may no longer be the buffer's current storage.
    b.slice.frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
    if (!b.slice.buffer)
        return nullptr;
    // Keeps the object alive for the caller until the autorelease pool drains, even if the slice
    // is replaced meanwhile.
    mtl::AutoreleasePool::Autorelease(b.slice.buffer);
    return b.slice.buffer.get();
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc) { return new BufferMetal(desc); }

void GfxDeviceMetal::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    BufferMetal::InitStorage(static_cast<BufferMetal&>(*buffer), data, false);
    if (data != nullptr)
        CountBufferUpload(*buffer, buffer->desc.size);
    RegisterBuffer(buffer);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the object still exists.
    UnregisterBuffer(buffer);
    delete static_cast<BufferMetal*>(buffer);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr)
        return;
    BufferMetal& b = static_cast<BufferMetal&>(*buffer);
    // The name is kept so that later slices can be labelled too; a null name leaves the old one
    // and applies it again.
    if (name != nullptr)
        b.name = name;
    BufferMetal::ApplyLabel(b);
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    return it == m_ComputeBuffers.end() ? nullptr : it->second;
}

void GfxDeviceMetal::SetComputeBufferData(ComputeBufferID id, GfxBytes data, size_t offset)
{
    BufferMetal* b = FindComputeBuffer(id);
    if (b == nullptr || data.data == nullptr)
        return;
    // Both GPU writers must finish first, because BeginWrite may copy the old slice, counter and
    // data alike, into a new one. A write not yet landed would be lost from the copy.
    BufferMetal::WaitForGpuWrite(*b, b->pendingGpuWriter, *this);
    b->pendingGpuWriter.reset();
    BufferMetal::WaitForGpuWrite(*b, b->pendingCounterWriter, *this);
    b->pendingCounterWriter.reset();
    void* dst = BufferMetal::BeginWrite(*b, offset + b->counterHeaderSize, data.size);
    if (dst == nullptr)
        return;
    std::memcpy(dst, data.data, data.size);
    BufferMetal::EndWrite(*b);
}

void GfxDeviceMetal::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    BufferMetal* b = FindComputeBuffer(id);
    if (b == nullptr || destination == nullptr)
        return;
    BufferMetal::WaitForGpuWrite(*b, b->pendingGpuWriter, *this);
    b->pendingGpuWriter.reset();
    // Reads are clipped, not rejected: with 256 user bytes, 64 bytes asked for at offset 240 copy
    // 16, and the rest of the destination stays untouched.
    const uint64_t user = b->slice.size > b->counterHeaderSize ? b->slice.size - b->counterHeaderSize : 0;
    if (offset >= user || b->slice.contents == nullptr)
        return;
    const size_t n = (size_t)std::min<uint64_t>(size, user - offset);
    std::memcpy(destination, b->slice.contents + b->slice.offset + b->counterHeaderSize + offset, n);
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer == nullptr)
        return;
    BufferMetal& b = static_cast<BufferMetal&>(*buffer);
    if (!b.hasCounter)
        return;
    BufferMetal::WaitForGpuWrite(b, b.pendingCounterWriter, *this);
    b.pendingCounterWriter.reset();
    // Offset 0 is the counter itself, so no header size is added here.
    void* dst = BufferMetal::BeginWrite(b, 0, 4);
    if (dst == nullptr)
        return;
    std::memcpy(dst, &value, 4);
    BufferMetal::EndWrite(b);
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr)
        return;
    BufferMetal& src = static_cast<BufferMetal&>(*source);
    BufferMetal& dst = static_cast<BufferMetal&>(*destination);
    if (!src.slice.buffer || !dst.slice.buffer)
        return;
    // The counter needs 4 bytes after the destination's own header: with a 4-byte header, offset
    // 12 needs a slice of at least 20 bytes.
    if ((uint64_t)dst.counterHeaderSize + destinationOffset + 4 > dst.slice.size)
    {
        ErrorStringFormat("Metal: counter copy at offset %u is outside the destination buffer", destinationOffset);
        return;
    }
    // A command buffer can have one encoder open at a time, so the render pass ends before the
    // blit begins.
    EndRenderPass(true);
    std::shared_ptr<mtl::BlitCommandEncoder> blit = m_Context.GetBlitEncoder();
    if (!blit)
        return;
    blit->copyFromBuffer(src.slice.buffer, src.slice.offset, dst.slice.buffer, dst.slice.offset + dst.counterHeaderSize + destinationOffset, 4);
    blit->endEncoding();
    // Lets a later CPU access to the destination wait for this copy.
    dst.writtenByGpu = true;
    dst.pendingGpuWriter = m_Context.frameCommandBuffer;
}
