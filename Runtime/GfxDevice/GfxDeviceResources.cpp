/*
 * Supplies the shared resources that drawing code needs from a graphics device: texture IDs,
 * fallback vertex streams, quad index buffers and reference-counted GPU fences. It also copies
 * state from one device to another. The buffers are built on first use, kept in device members and
 * destroyed together by ReleaseDeviceBuffers. Texture IDs and pooled fences are process-wide, each
 * behind its own lock. Fence polling and resource reloads go through registered function pointers,
 * and an unregistered one is skipped.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxGpuFence.h"
#include "Runtime/Logging/LogAssert.h"

#include "Runtime/Threading/SimpleLock.h"

#include <atomic>
#include <deque>
#include <vector>

namespace
{
    // Indices come from next or from freed, both guarded by lock. An ID is its index plus kBase,
    // so 0 to 10 are never handed out.
    struct TextureIDAllocator
    {
        enum { kBase = 11, kReuseThreshold = 1024 };
        SimpleLock lock;
        uint32_t next = 0;
        std::deque<uint32_t> freed;
    };

    // The allocator is constructed on the first call, so static initialisers elsewhere can create
    // texture IDs without depending on initialisation order.
    TextureIDAllocator& Allocator()
    {
        static TextureIDAllocator allocator;
        return allocator;
    }

    // Each array is one whole vertex. Its byte size must equal the stride used for that kind in
    // GetFallbackVertexStream (16 here, 7 floats or 28 bytes below), because the copy loop reads
    // exactly that many bytes.
    const uint8_t kDefaultVertex0[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    const float kDefaultVertex1[7] = {0, 0, -1, 1, 0, 0, -1};

    // Smallest power of two not below n: 100 gives 128, 128 stays 128, and 0 or 1 gives 1.
    uint32_t NextPowerOfTwo(uint32_t n)
    {
        uint32_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
}

TextureID CreateTextureID()
{
    TextureIDAllocator& a = Allocator();
    a.lock.Lock();
    uint32_t index;
    // Freed indices are reused oldest first, and only while more than 1024 are waiting. An index
    // freed into an empty queue can return only after 1024 further frees, which keeps a stale ID
    // from soon naming a new texture.
    if (a.freed.size() > TextureIDAllocator::kReuseThreshold)
    {
        index = a.freed.front();
        a.freed.pop_front();
    }
    else
        index = a.next++;
    a.lock.Unlock();
    return TextureIDAllocator::kBase + index;
}

void FreeTextureID(TextureID texture)
{
    // IDs below kBase never came from CreateTextureID, and subtracting kBase would wrap them to
    // huge indices. Any other ID must be freed just once: duplicates are not detected, and the
    // same index would later go to two textures.
    if (texture < TextureIDAllocator::kBase)
        return;
    TextureIDAllocator& a = Allocator();
    a.lock.Lock();
    a.freed.push_back(texture - TextureIDAllocator::kBase);
    a.lock.Unlock();
}

// Numbering restarts at 11, so an ID still in use would be handed out a second time.
void ResetTextureIDAllocatorForTests()
{
    TextureIDAllocator& a = Allocator();
    a.lock.Lock();
    a.next = 0;
    a.freed.clear();
    a.lock.Unlock();
}

TextureID GfxDevice::CreateInternalTextureID()
{
    const TextureID id = CreateTextureID();
    m_InternalTextureIDs.push_back(id);
    return id;
}

// Returns a buffer of identical default vertices for a mesh that lacks the stream, and writes the
// stride to bind it with. Any kind other than 1 counts as 0. A later call may delete the buffer to
// grow it, so callers should ask again rather than keep the pointer.
GfxBuffer* GfxDevice::GetFallbackVertexStream(int kind, int vertexCount, uint32_t* stride)
{
    kind = kind == 1 ? 1 : 0;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
    const uint32_t vertexStride = kind == 1 ? 28 : 16;
    // With stride 0 every vertex reads the first element, so an existing buffer of any size will
    // do. The call that creates the buffer still goes on below and reports the real stride.
    if (SupportsZeroStrideStreams() && buffer != nullptr)
    {
        *stride = 0;
        return buffer;
    }
    const uint32_t n = vertexCount > 1 ? (uint32_t)vertexCount : 1;
    *stride = vertexStride;
    if (buffer != nullptr && buffer->desc.size >= n * vertexStride)
        return buffer;
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    // Rounding up limits how often the buffer is rebuilt. For kind 0, 100 vertices allocate 128 *
    // 16 = 2048 bytes; a later request for 128 fits, while 129 rebuilds with 256 vertices.
    const uint32_t count = NextPowerOfTwo(n);
    std::vector<uint8_t> data((size_t)count * vertexStride);
    for (uint32_t v = 0; v < count; ++v)
        memcpy(data.data() + (size_t)v * vertexStride, kind == 1 ? (const void*)kDefaultVertex1 : (const void*)kDefaultVertex0, vertexStride);
    buffer = CreateBuffer(GfxBufferDesc{count * vertexStride, kGfxBufferTargetVertex, 0, 1, 0, 0});
    if (buffer != nullptr)
        InitializeBuffer(buffer, data.data(), 0);
    // After a failed creation this is null and so is the member, so the next call tries again.
    return buffer;
}

// Each quad becomes two triangles over four consecutive vertices: quad 1 gives 4, 5, 6 and 4, 6,
// 7. The result is null if creation failed, or if the count needs 32-bit indices and the device
// has none.
GfxBuffer* GfxDevice::GetQuadIndexBuffer(int quadCount)
{
    // 16384 quads use 65536 vertices, the most that 16-bit indices can address; the last quad ends
    // at index 65535. This buffer is built at full size once and never grows.
    const int kQuads16 = 16384;
    if (quadCount <= kQuads16)
    {
        if (m_QuadIndexBuffer16 == nullptr)
        {
            std::vector<uint16_t> indices((size_t)kQuads16 * 6);
            for (uint32_t q = 0; q < (uint32_t)kQuads16; ++q)
            {
                const uint16_t b = (uint16_t)(q * 4);
                const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), b, (uint16_t)(b + 2), (uint16_t)(b + 3)};
                memcpy(&indices[q * 6], quad, sizeof(quad));
            }
            m_QuadIndexBuffer16 = CreateBuffer(GfxBufferDesc{kQuads16 * 12, kGfxBufferTargetIndex, 0, 0, 0, 0});
            if (m_QuadIndexBuffer16 != nullptr)
                InitializeBuffer(m_QuadIndexBuffer16, indices.data(), 0);
        }
        return m_QuadIndexBuffer16;
    }
    if (!Supports32BitIndices())
        return nullptr;
    // The 32-bit buffer is sized to the largest request so far. A larger request deletes it, which
    // ends the life of pointers returned earlier.
    if (m_QuadIndexCapacity32 < quadCount)
    {
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        std::vector<uint32_t> indices((size_t)quadCount * 6);
        for (uint32_t q = 0; q < (uint32_t)quadCount; ++q)
        {
            const uint32_t b = q * 4;
            const uint32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            memcpy(&indices[(size_t)q * 6], quad, sizeof(quad));
        }
        m_QuadIndexBuffer32 = CreateBuffer(GfxBufferDesc{(uint32_t)quadCount * 24, kGfxBufferTargetIndex, 0, 0, 4, 0});
        if (m_QuadIndexBuffer32 != nullptr)
            InitializeBuffer(m_QuadIndexBuffer32, indices.data(), 0);
        m_QuadIndexCapacity32 = quadCount;
    }
    return m_QuadIndexBuffer32;
}

void GfxDevice::ReleaseDeviceBuffers()
{
    // Through the device's own DeleteBuffer: a back end's buffer holds more than the base record
    // (called from a back end's destructor, the call still reaches that back end).
    for (GfxBuffer*& b : m_DefaultVertexBuffers)
    {
        if (b != nullptr)
            DeleteBuffer(b);
        b = nullptr;
    }
    if (m_QuadIndexBuffer16 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer16);
    if (m_QuadIndexBuffer32 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer32);
    m_QuadIndexBuffer16 = m_QuadIndexBuffer32 = nullptr;
    // The capacity must fall with the pointer: a stale value would make GetQuadIndexBuffer skip
    // the rebuild and return null.
    m_QuadIndexCapacity32 = 0;
}

// ---- device state snapshots ----

void GfxDevice::SaveDeviceState(GfxDeviceState* out) const
{
    out->builtins = m_BuiltinParamValues;
    out->worldMatrix = m_WorldMatrix;
    out->projectionMatrix = m_ProjectionMatrix;
    out->worldViewMatrix = m_WorldViewMatrix;
    out->worldDirty = m_WorldDirty;
    out->insideFrame = m_InsideFrame;
    out->activeCubeFace = m_ActiveCubeFace;
    out->activeMipLevel = m_ActiveMipLevel;
    out->activeDepthSlice = m_ActiveDepthSlice;
    out->singlePassStereoMode = m_SinglePassStereoMode;
    out->stereoEyeMask = m_StereoEyeMask;
    out->invertProjectionMatrix = m_InvertProjectionMatrix;
    out->userBackfaceMode = m_UserBackfaceMode;
    out->forceCullMode = m_ForceCullMode;
    out->globalDepthBias = m_GlobalDepthBias;
    out->globalSlopeDepthBias = m_GlobalSlopeDepthBias;
    out->stateDirty = m_StateDirty;
    out->fromClient = true;
}

// Mirrors SaveDeviceState member by member. State added to one must be added to the other, or the
// device silently keeps its old value after a restore.
void GfxDevice::RestoreDeviceState(const GfxDeviceState& state)
{
    m_BuiltinParamValues = state.builtins;
    m_WorldMatrix = state.worldMatrix;
    m_ProjectionMatrix = state.projectionMatrix;
    m_WorldViewMatrix = state.worldViewMatrix;
    m_WorldDirty = state.worldDirty;
    m_InsideFrame = state.insideFrame;
    m_ActiveCubeFace = state.activeCubeFace;
    m_ActiveMipLevel = state.activeMipLevel;
    m_ActiveDepthSlice = state.activeDepthSlice;
    m_SinglePassStereoMode = state.singlePassStereoMode;
    m_StereoEyeMask = state.stereoEyeMask;
    m_InvertProjectionMatrix = state.invertProjectionMatrix;
    m_UserBackfaceMode = state.userBackfaceMode;
    m_ForceCullMode = state.forceCullMode;
    m_GlobalDepthBias = state.globalDepthBias;
    m_GlobalSlopeDepthBias = state.globalSlopeDepthBias;
    m_StateDirty = state.stateDirty;
}

void GfxDevice::CopyStateFromClient(GfxDevice& from)
{
    GfxDeviceState state;
    from.SaveDeviceState(&state);
    state.fromClient = false;
    RestoreDeviceState(state);
}

// ---- frame-end completion, fences, reloads ----

namespace
{
    std::atomic<void (*)()> g_FenceQueuePoll{nullptr};
    std::atomic<void (*)()> g_ReloadTextures{nullptr};
    std::atomic<void (*)()> g_ReloadRenderTextures{nullptr};
}

void SetGpuFenceQueuePoll(void (*poll)()) { g_FenceQueuePoll.store(poll, std::memory_order_release); }

void PollGpuFenceQueue()
{
    // The pointer is loaded once into a local, so a concurrent SetGpuFenceQueuePoll(nullptr)
    // cannot clear it between the test and the call.
    if (void (*poll)() = g_FenceQueuePoll.load(std::memory_order_acquire))
        poll();
}

bool HasGPUFencePassedOnRealDevice(uint64_t fenceValue)
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // With no real device the fence counts as passed, so code waiting on it does not wait forever.
    return real == nullptr || real->HasGPUFencePassed(fenceValue);
}

void ReleaseGPUFenceOnRealDevice(uint64_t fenceValue)
{
    if (GfxDevice* real = GetRealGfxDeviceUnchecked())
        real->ReleaseGPUFence(fenceValue);
}

namespace
{
    SimpleLock g_GpuFencePoolLock;
    GPUFence* g_FreeGpuFences = nullptr;
    int g_PooledGpuFences = 0;
}

// Takes a fence from the free list, or allocates one if the list is empty. The caller owns the
// single reference and gives it back with ReleaseGpuFence.
GPUFence* AcquireGpuFence()
{
    GPUFence* fence = nullptr;
    {
        SimpleLock::AutoLock lock(g_GpuFencePoolLock);
        fence = g_FreeGpuFences;
        if (fence != nullptr)
        {
            g_FreeGpuFences = fence->nextFree;
            --g_PooledGpuFences;
        }
    }
    if (fence == nullptr)
        fence = new GPUFence();
    fence->nextFree = nullptr;
    fence->references.store(1, std::memory_order_relaxed);
    return fence;
}

void RetainGpuFence(GPUFence* fence)
{
    if (fence != nullptr)
        fence->references.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseGpuFence(GPUFence* fence)
{
    if (fence == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    // Acquire-release ordering lets that last thread see what the others wrote to the fence before
    // letting go.
    const int before = fence->references.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0)
    {
        // Undoes the extra decrement, so the count does not drift below zero and the fence is not
        // pooled twice.
        fence->references.fetch_add(1, std::memory_order_relaxed);
        ErrorString("GPU fence released more often than it was referenced");
        return;
    }
    if (before != 1)
        return;
    if (fence->value != 0)
        ReleaseGPUFenceOnRealDevice(fence->value);
    // Cleared before the fence joins the list, since another thread may take it from there as soon
    // as the lock is released. Fences are pooled, not deleted.
    fence->value = 0;
    SimpleLock::AutoLock lock(g_GpuFencePoolLock);
    fence->nextFree = g_FreeGpuFences;
    g_FreeGpuFences = fence;
    ++g_PooledGpuFences;
}

int GetPooledGpuFenceCount()
{
    SimpleLock::AutoLock lock(g_GpuFencePoolLock);
    return g_PooledGpuFences;
}

void CompleteFrameEndHook()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // A device that reports it needs frame-end completion gets none of the steps below from this
    // hook.
    if (device.NeedsFrameEndCompletion())
        return;
    device.FinishAsyncJobs();
    device.DynamicVBONewFrame(static_cast<int>(DynamicVBO::AdvanceMainThreadFrame()));
    PollGpuFenceQueue();
}

void SetGfxResourceReloadFunctions(void (*textures)(), void (*renderTextures)())
{
    g_ReloadTextures.store(textures, std::memory_order_release);
    g_ReloadRenderTextures.store(renderTextures, std::memory_order_release);
}

// The flag bits are independent and handled in a fixed order: textures, shaders, render textures.
// A shader request only logs an error and does not stop the render-texture reload.
void ReloadGfxResources(uint32_t flags)
{
    if (flags & kReloadTextures)
        if (void (*reload)() = g_ReloadTextures.load(std::memory_order_acquire))
            reload();
    if (flags & kReloadShaders)
        ErrorString("Cannot reload shaders on this platform");
    if (flags & kReloadRenderTextures)
        if (void (*reload)() = g_ReloadRenderTextures.load(std::memory_order_acquire))
            reload();
}
