/*
 * Hands program creation from one thread to another and brings the result back. A request travels
 * as a bare pointer in a queue node; the creating thread fills in the result and signals, and the
 * waiting thread reads it and frees the request.
 */
#include "PlatformDependent/iPhonePlayer/GpuProgramRequests.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/Semaphore.h"

#include <cstring>

struct GpuProgramRequest
{
    GpuProgramRequest() : source(kMemTempJobAlloc) {}
    int type = 0;
    dynamic_array<unsigned char> source;
    void* argument1 = nullptr;
    void* argument2 = nullptr;
    void* result = nullptr;
    Semaphore ready;
};

// The caller may free its source on return. The request must go to WaitForGpuProgramRequest once,
// as that is where it is freed.
GpuProgramRequest* CreateGpuProgramRequest(AtomicQueue& queue, int type, const void* source, size_t size, void* argument1, void* argument2)
{
    GpuProgramRequest* request = ZOLVA_NEW(GpuProgramRequest, kMemTempJobAlloc)();
    request->type = type;
    request->source.resize_uninitialized(size);
    // An empty source may come with a null pointer, which memcpy must not be given.
    if (size != 0)
        std::memcpy(request->source.data(), source, size);
    request->argument1 = argument1;
    request->argument2 = argument2;
    AtomicNode* node = AllocateAtomicNode();
    node->SetData(0, request);
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    queue.Enqueue(node);
    return request;
}

int ProcessGpuProgramRequests(AtomicQueue& queue, GpuProgramCreateFunction create)
{
    int processed = 0;
    while (AtomicNode* node = queue.Dequeue())
    {
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(node->GetData(0));
        FreeAtomicNode(node);
        request->result = create(request->type, request->source.data(), request->source.size(), request->argument1, request->argument2);
        // The waiter frees the request once signalled: nothing touches it after this.
        request->ready.Signal();
        ++processed;
    }
    return processed;
}

void* WaitForGpuProgramRequest(GpuProgramRequest* request)
{
    // The signal comes after the result is written, so the read below sees the finished value.
    request->ready.WaitForSignal();
    void* result = request->result;
    ZOLVA_DELETE(request, kMemTempJobAlloc);
    return result;
}
