#pragma once

// Asynchronous GPU readback: a region of a texture (or a byte range of a compute buffer) is copied
// into CPU memory without stalling. A request is issued to the device, polled once per frame, and
// when it has finished the managed callback attached to it receives its handle. Requests are
// pooled: a finished request is recycled in the next frame's update, which bumps its version so
// that handles kept past that compare stale.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstdint>

class Texture;
class ComputeBuffer;
struct AsyncReadbackRequest;

// The bytes of one readback. Up to 64 bytes live inline (no heap allocation).
struct AsyncReadbackBuffer
{
    AsyncReadbackBuffer* livePrevious = nullptr;
    AsyncReadbackBuffer* liveNext = nullptr;
    GfxAsyncReadbackData* deviceData = nullptr;
    GfxAsyncReadbackRequest request{};
    uint8_t* data = nullptr;
    int32_t memLabel = 4;
    uint64_t bytesPerLayer = 0;
    uint64_t capacity = 0;
    alignas(16) uint8_t inlineStorage[64] = {};

    // Makes room for size bytes and a device readback object; false without a device object.
    bool Allocate(uint64_t size);
    // Waits for a readback still in progress, destroys the device object and frees heap data.
    void Release();
    bool UsesInlineStorage() const { return data == inlineStorage; }
};

struct AsyncReadbackHandle
{
    AsyncReadbackRequest* request = nullptr;
    uint32_t version = 0;
};

struct AsyncReadbackRequest
{
    AsyncReadbackRequest* previous = nullptr;
    AsyncReadbackRequest* next = nullptr;
    AsyncReadbackBuffer buffer;
    ScriptingGCHandle callback;
    uint32_t version = 0;

    // 1 in progress, 0x7FFFFFFF failed (also without a device object), anything else finished.
    int32_t GetStatus() const;
    bool IsStale(const AsyncReadbackHandle& handle) const { return handle.request != this || handle.version != version; }
    const uint8_t* GetData() const { return buffer.data; }
    uint64_t GetDataSize() const { return buffer.capacity; }
    int GetLayerCount() const;
    // Releases any earlier callback; keeps a strong handle while the request is in progress, else
    // invokes the callback at once.
    static void AttachCallback(AsyncReadbackRequest* request, ScriptingObjectPtr callback);
};

// Calls the callback object's "Invoke" with the handle as its one (value-type) argument; a
// script exception is logged.
void InvokeReadbackCallback(const AsyncReadbackHandle& handle, ScriptingObjectPtr callback);

class AsyncGPUReadbackManager
{
public:
    static void Create();
    static void Destroy();

    AsyncReadbackHandle RequestBuffer(ComputeBuffer* buffer, uint32_t size, uint32_t offset);
    AsyncReadbackHandle RequestTexture(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth, TextureFormat destinationFormat);
    // The per-frame step: recycles last frame's finished requests, polls the active ones and
    // runs the callbacks of those that finished.
    void Update();
    // Recycles every request (waiting for the device), releasing all callbacks.
    void CompleteAll();

    int GetActiveCount() const { return Count(m_Active); }
    int GetFinishedCount() const { return Count(m_Finished); }
    int GetFreeCount() const { return Count(m_Free); }

    AsyncGPUReadbackManager();
    ~AsyncGPUReadbackManager();

private:
    // A circular list with a sentinel.
    struct List
    {
        AsyncReadbackRequest head;
        List() { head.previous = head.next = &head; }
    };
    static void Unlink(AsyncReadbackRequest* r);
    static void Append(List& list, AsyncReadbackRequest* r);
    static int Count(const List& list);
    AsyncReadbackRequest* TakeFreeRequest();
    void Recycle(AsyncReadbackRequest* r);
    AsyncReadbackHandle Issue(AsyncReadbackRequest* r, uint64_t size);

    List m_Active;
    List m_Finished;
    List m_Free;
};

// The manager made by Create, or null.
AsyncGPUReadbackManager* GetAsyncGPUReadbackManager();
