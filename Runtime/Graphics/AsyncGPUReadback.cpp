/*
 * Copies GPU buffers and textures back to CPU memory without stalling the caller. A request is
 * validated, given memory and a device data object, handed to the device and put on the active
 * list. Update polls that list once per player loop, calls the callbacks of requests that are no
 * longer pending and moves them to the finished list. The next Update recycles those into the free
 * list for reuse. Handles pair a request pointer with a version, which changes on recycling.
 * Before a script domain unloads, everything outstanding is completed and recycled.
 */
#include "Runtime/Graphics/AsyncGPUReadback.h"

#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <new>

namespace
{
AsyncGPUReadbackManager* g_ReadbackManager = nullptr;
// Every buffer that holds a device object or data, most recent first.
AsyncReadbackBuffer* g_LiveReadbackBuffers = nullptr;

void LinkLiveBuffer(AsyncReadbackBuffer* b)
{
    b->livePrevious = nullptr;
    b->liveNext = g_LiveReadbackBuffers;
    if (g_LiveReadbackBuffers != nullptr)
        g_LiveReadbackBuffers->livePrevious = b;
    g_LiveReadbackBuffers = b;
}

// A buffer that isn't linked has no previous neighbour and isn't the list head, so neither branch
// changes the list. Release relies on this, as Allocate calls it before the buffer was ever
// linked.
void UnlinkLiveBuffer(AsyncReadbackBuffer* b)
{
    if (b->livePrevious != nullptr)
        b->livePrevious->liveNext = b->liveNext;
    else if (g_LiveReadbackBuffers == b)
        g_LiveReadbackBuffers = b->liveNext;
    if (b->liveNext != nullptr)
        b->liveNext->livePrevious = b->livePrevious;
    b->livePrevious = b->liveNext = nullptr;
}

// Destroy leaves this step registered, so the null check turns it into a no-op once the manager is
// gone.
void UpdateReadbackStep()
{
    if (g_ReadbackManager != nullptr)
        g_ReadbackManager->Update();
}

// Callbacks are script objects: all of them are released before the script domain goes away.
void CompleteAllReadbacksBeforeDomainUnload()
{
    if (g_ReadbackManager != nullptr)
        g_ReadbackManager->CompleteAll();
}

// The description a device accepts: ids and data set, buffer or uncompressed texture format,
// the region inside the mip.
bool IsValidReadbackDescription(const GfxAsyncReadbackRequest& r, int mipCount, int width, int height, int depthOrElements, bool is3D)
{
    if (r.texture == 0 || r.destination == nullptr)
        return false;
    // Format and kind are both 0 for a buffer and both set for a texture; a mix means the texture
    // format had no graphics equivalent.
    if ((r.format == 0) != (r.kind == 0))
        return false;
    if (r.mip < 0 || r.mip >= mipCount)
        return false;
    const int mw = std::max(1, width >> r.mip), mh = std::max(1, height >> r.mip);
    const int md = is3D ? std::max(1, depthOrElements >> r.mip) : depthOrElements;
    // The sums are made in 64 bits, as an x of 2147483647 plus a width of 1 would overflow an int
    // and could pass the test.
    return r.x >= 0 && r.y >= 0 && r.z >= 0 && int64_t(r.x) + r.width <= mw && int64_t(r.y) + r.height <= mh && int64_t(r.z) + r.depth <= md;
}
}

// ---- buffer ----

bool AsyncReadbackBuffer::Allocate(uint64_t size)
{
    // Drops the previous memory and device object first, so a recycled request can be allocated
    // again. Small sizes use the storage inside the buffer and need no heap block. The result is
    // true only when a device object exists; if just that is missing, the memory stays and the
    // buffer is still linked.
    Release();
    capacity = size;
    if (size <= sizeof(inlineStorage))
        data = inlineStorage;
    else
        data = static_cast<uint8_t*>(ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    if (data == nullptr)
    {
        capacity = 0;
        return false;
    }
    GfxDevice* device = GetGfxDevicePtr();
    deviceData = device != nullptr ? device->CreateAsyncReadbackData() : nullptr;
    LinkLiveBuffer(this);
    return deviceData != nullptr;
}

// The order matters: the device has been given a pointer to this memory, so a pending transfer is
// brought to an end and its device object deleted before the memory is freed. Calling it on an
// empty buffer changes nothing.
void AsyncReadbackBuffer::Release()
{
    if (deviceData != nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
        {
            if (deviceData->LoadStatus() == GfxAsyncReadbackData::kStatusPending)
                device->UpdateAsyncReadbackData(deviceData, true);
            device->DeleteAsyncReadbackData(deviceData);
        }
        deviceData = nullptr;
    }
    // Inline storage is part of the buffer object and must not go to the heap's free function.
    if (data != nullptr && data != inlineStorage)
        ZOLVA_FREE(kMemGfxDevice, data);
    data = nullptr;
    capacity = 0;
    bytesPerLayer = 0;
    UnlinkLiveBuffer(this);
}

// ---- request ----

int32_t AsyncReadbackRequest::GetStatus() const
{
    // A request without a device object reports None, which is not pending, so Update finishes it
    // like any other.
    return buffer.deviceData != nullptr ? buffer.deviceData->LoadStatus() : GfxAsyncReadbackData::kStatusNone;
}

int AsyncReadbackRequest::GetLayerCount() const
{
    // A capacity of 4096 with 1024 bytes per layer gives 4 layers. bytesPerLayer is 0 after
    // Release, and the test avoids dividing by it.
    return buffer.bytesPerLayer != 0 ? static_cast<int>(buffer.capacity / buffer.bytesPerLayer) : 0;
}

void InvokeReadbackCallback(const AsyncReadbackHandle& handle, ScriptingObjectPtr callback)
{
    if (callback == nullptr)
        return;
    ScriptingInvocation invocation(callback, "Invoke");
    // The invocation takes a pointer to a struct, so it gets a local copy that outlives the call.
    // An exception thrown by the script is logged and doesn't reach the caller, which lets Update
    // carry on with its other requests.
    AsyncReadbackHandle argument = handle;
    invocation.AddStruct(&argument);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

// Replaces any earlier callback; a null object only clears it. While the request is pending a
// strong handle keeps the script object alive until Update calls it. Otherwise Update may already
// have passed this request, so the callback runs at once.
void AsyncReadbackRequest::AttachCallback(AsyncReadbackRequest* request, ScriptingObjectPtr callbackObject)
{
    if (request == nullptr)
        return;
    request->callback.ReleaseAndClear();
    if (callbackObject == nullptr)
        return;
    if (request->GetStatus() == GfxAsyncReadbackData::kStatusPending)
        request->callback.AcquireStrong(callbackObject);
    else
        InvokeReadbackCallback(AsyncReadbackHandle{request, request->version}, callbackObject);
}

// ---- manager ----

AsyncGPUReadbackManager* GetAsyncGPUReadbackManager() { return g_ReadbackManager; }

void AsyncGPUReadbackManager::Create()
{
    if (g_ReadbackManager != nullptr)
        return;
    g_ReadbackManager = new AsyncGPUReadbackManager();
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "UpdateAsyncReadbackManager", &UpdateReadbackStep);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&CompleteAllReadbacksBeforeDomainUnload);
}

// Deleting the manager runs CompleteAll through its destructor, so outstanding requests end here
// too.
void AsyncGPUReadbackManager::Destroy()
{
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&CompleteAllReadbacksBeforeDomainUnload);
    delete g_ReadbackManager;
    g_ReadbackManager = nullptr;
}

AsyncGPUReadbackManager::AsyncGPUReadbackManager() {}

// CompleteAll has to come first: it moves the active and finished requests to the free list, the
// only list whose requests are deleted here.
AsyncGPUReadbackManager::~AsyncGPUReadbackManager()
{
    CompleteAll();
    while (m_Free.head.next != &m_Free.head)
    {
        AsyncReadbackRequest* r = m_Free.head.next;
        Unlink(r);
        delete r;
    }
}

// The lists are circular around a head node, so no null checks are needed and a list is empty when
// its head points to itself. The removed request is linked to itself, which makes unlinking it
// again harmless.
void AsyncGPUReadbackManager::Unlink(AsyncReadbackRequest* r)
{
    r->previous->next = r->next;
    r->next->previous = r->previous;
    r->previous = r->next = r;
}

// Adds at the tail, so requests are polled in the order they were issued. The request must not be
// on another list, as its old neighbours aren't updated.
void AsyncGPUReadbackManager::Append(List& list, AsyncReadbackRequest* r)
{
    r->previous = list.head.previous;
    r->next = &list.head;
    list.head.previous->next = r;
    list.head.previous = r;
}

int AsyncGPUReadbackManager::Count(const List& list)
{
    int n = 0;
    for (const AsyncReadbackRequest* r = list.head.next; r != &list.head; r = r->next)
        ++n;
    return n;
}

// Reuses the request that has been free the longest, or allocates one. Its links point to itself
// while it is on no list. Callers turn a null result into an empty handle.
AsyncReadbackRequest* AsyncGPUReadbackManager::TakeFreeRequest()
{
    if (m_Free.head.next != &m_Free.head)
    {
        AsyncReadbackRequest* r = m_Free.head.next;
        Unlink(r);
        return r;
    }
    AsyncReadbackRequest* r = new (std::nothrow) AsyncReadbackRequest();
    if (r != nullptr)
        r->previous = r->next = r;
    return r;
}

void AsyncGPUReadbackManager::Recycle(AsyncReadbackRequest* r)
{
    Unlink(r);
    r->buffer.Release();
    // Raising the version tells old handles apart from the request's next use, since the pointer
    // itself is reused.
    ++r->version;
    r->callback.ReleaseAndClear();
    Append(m_Free, r);
}

// The request goes on the active list even when nothing was handed to the device. The caller thus
// gets a real handle, and the outcome arrives through Update instead of an error path of its own.
AsyncReadbackHandle AsyncGPUReadbackManager::Issue(AsyncReadbackRequest* r, uint64_t size)
{
    GfxAsyncReadbackRequest& d = r->buffer.request;
    d.destination = r->buffer.data;
    if (r->buffer.deviceData == nullptr)
        ErrorString("AsyncGPUReadback - Buffer has been disposed");
    else if (r->buffer.capacity < size)
        ErrorStringFormat("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", unsigned(size), unsigned(r->buffer.capacity));
    else if (GfxDevice* device = GetGfxDevicePtr())
        device->AsyncReadback(r->buffer.deviceData, d);
    Append(m_Active, r);
    return AsyncReadbackHandle{r, r->version};
}

AsyncReadbackHandle AsyncGPUReadbackManager::RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        ErrorString("AsyncGPUReadback - ComputeBuffer is NULL");
        return {};
    }
    if (buffer->GetBufferID() == 0)
    {
        ErrorString("AsyncGPUReadback - ComputeBufferID is invalid");
        return {};
    }
    const uint64_t total = uint64_t(buffer->GetCount()) * buffer->GetStride();
    // The sum is made in 64 bits: size 4294967295 with offset 16 would wrap to 15 in 32 bits and
    // pass.
    if (size == 0 || total < uint64_t(size) + offset)
    {
        ErrorStringFormat("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset, size, unsigned(total));
        return {};
    }
    AsyncReadbackRequest* r = TakeFreeRequest();
    if (r == nullptr)
        return {};
    r->buffer.Allocate(size);
    GfxAsyncReadbackRequest& d = r->buffer.request;
    // The description lives inside the reused buffer, so it is reset to drop the values of the
    // last request. Issue fills in the destination afterwards.
    d = GfxAsyncReadbackRequest{};
    d.texture = buffer->GetBufferID();
    d.kind = 0;
    d.format = 0;
    // For a buffer, x and width carry the byte offset and byte count, and the region is one row of
    // one layer.
    d.x = static_cast<int32_t>(offset);
    d.width = static_cast<int32_t>(size);
    d.height = d.depth = 1;
    r->buffer.bytesPerLayer = size;
    return Issue(r, size);
}

AsyncReadbackHandle AsyncGPUReadbackManager::RequestTexture(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth,
                                                            TextureFormat destinationFormat)
{
    if (texture == nullptr)
    {
        ErrorString("AsyncGPUReadback - Texture is NULL");
        return {};
    }
    if (texture->GetTextureID() == 0)
    {
        ErrorString("AsyncGPUReadback - TextureID is invalid");
        return {};
    }
    if (IsCompressedTextureFormat(destinationFormat))
    {
        ErrorString("AsyncGPUReadback - Compressed texture format is not supported");
        return {};
    }
    if (mip < 0 || mip >= texture->GetMipmapCount())
    {
        ErrorStringFormat("AsyncGPUReadback - Invalid mipIndex: %u", unsigned(mip));
        return {};
    }
    if (width <= 0 || height <= 0 || depth <= 0)
    {
        ErrorString("AsyncGPUReadback - width, height and depth cannot be 0");
        return {};
    }
    const int dimension = texture->GetDimension();
    const int mw = std::max(1, texture->GetDataWidth() >> mip), mh = std::max(1, texture->GetDataHeight() >> mip);
    // Only the slices of a 3D texture are halved per mip; the layers of an array or cube keep
    // their number.
    const int sourceDepth = dimension == 3 ? std::max(1, texture->GetSliceCount() >> mip) : texture->GetSliceCount();
    if (x < 0 || y < 0 || z < 0 || int64_t(x) + width > mw || int64_t(y) + height > mh || int64_t(z) + depth > sourceDepth)
    {
        ErrorStringFormat("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src dim:(%u,%u,%u)", unsigned(x), unsigned(y),
                          unsigned(z), unsigned(width), unsigned(height), unsigned(depth), unsigned(mw), unsigned(mh), unsigned(sourceDepth));
        return {};
    }
    // Compressed formats were rejected above, so a block is one texel here. A 256 x 128 region at
    // 4 bytes per texel and depth 2 needs 262144 bytes.
    const uint64_t size = uint64_t(width) * uint64_t(height) * GetTextureFormatBlockBytes(destinationFormat) * uint64_t(depth);
    if (dimension < 2 || dimension > 6)
    {
        ErrorStringFormat("AsyncGPUReadback - Invalid texture dimension: %d", dimension);
        return {};
    }
    AsyncReadbackRequest* r = TakeFreeRequest();
    if (r == nullptr)
        return {};
    r->buffer.Allocate(size);
    GfxAsyncReadbackRequest& d = r->buffer.request;
    d = GfxAsyncReadbackRequest{};
    d.texture = texture->GetTextureID();
    // Dimensions 2 to 6 become kinds 1 to 5, leaving 0 to mark a buffer.
    d.kind = dimension - 1;
    const bool sRGB = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    GraphicsFormat format = GetGraphicsFormatForTextureFormat(destinationFormat, sRGB);
    // Where the format has no sRGB variant, the linear one is used. If that is None as well,
    // format 0 next to a nonzero kind fails the validation below.
    if (format == GraphicsFormat::None)
        format = GetGraphicsFormatForTextureFormat(destinationFormat, false);
    d.format = static_cast<int32_t>(format);
    d.mip = mip;
    d.x = x;
    d.y = y;
    d.z = z;
    d.width = width;
    d.height = height;
    d.depth = depth;
    // Set here already, because the validation rejects a null destination, which is also how a
    // failed allocation is noticed.
    d.destination = r->buffer.data;
    r->buffer.bytesPerLayer = size / uint64_t(depth);
    if (!IsValidReadbackDescription(d, texture->GetMipmapCount(), texture->GetDataWidth(), texture->GetDataHeight(), texture->GetSliceCount(), dimension == 3))
    {
        // Not handed to the device: the request reports failure at the next update.
        Append(m_Active, r);
        return AsyncReadbackHandle{r, r->version};
    }
    return Issue(r, size);
}

void AsyncGPUReadbackManager::Update()
{
    if (m_Active.head.next == &m_Active.head && m_Finished.head.next == &m_Finished.head)
        return;
    // Recycling comes before polling, so the data of a request that finishes in this call stays
    // readable until the next Update.
    while (m_Finished.head.next != &m_Finished.head)
        Recycle(m_Finished.head.next);
    GfxDevice* device = GetGfxDevicePtr();
    for (AsyncReadbackRequest* r = m_Active.head.next; r != &m_Active.head;)
    {
        // Saved before the request is moved: Unlink points it to itself and Append then links it
        // into the finished list, so r->next would no longer lead through the active list.
        AsyncReadbackRequest* next = r->next;
        if (device != nullptr && r->buffer.deviceData != nullptr)
            device->UpdateAsyncReadbackData(r->buffer.deviceData, false);
        if (r->GetStatus() != GfxAsyncReadbackData::kStatusPending)
        {
            // The callback runs while the request still has its version and its data, so the
            // handle it receives is current.
            if (r->callback.HasHandle())
                InvokeReadbackCallback(AsyncReadbackHandle{r, r->version}, r->callback.Resolve());
            r->callback.ReleaseAndClear();
            Unlink(r);
            Append(m_Finished, r);
        }
        r = next;
    }
}

// Callbacks are released without being called. Recycle releases each buffer, which deals with a
// transfer still pending, and takes the request off the front of its list, so both loops come to
// an end.
void AsyncGPUReadbackManager::CompleteAll()
{
    while (m_Finished.head.next != &m_Finished.head)
        Recycle(m_Finished.head.next);
    while (m_Active.head.next != &m_Active.head)
        Recycle(m_Active.head.next);
}
