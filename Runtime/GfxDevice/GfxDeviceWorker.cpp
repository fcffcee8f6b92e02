#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/GfxThreadedObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

using namespace gfx_stream;

namespace
{
    // Waiters of a stopped worker must never sleep for good: enough permits for every wait.
    const int kFailurePermits = 1 << 16;

    // Before the reader sleeps it publishes what it has read, so that a writer waiting for room
    // in the ring is never left waiting for a release that would come only after more commands.
    void ReleaseBeforeSleep(ThreadedStreamBuffer* stream)
    {
        stream->ReadReleaseData();
    }
}

GfxDeviceWorker::GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream)
    : m_Device(realDevice), m_Stream(stream)
{
    m_Thread.SetName("ZolvaGfxDeviceWorker");
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    Join();
}

void GfxDeviceWorker::Start(bool handOverOwnership)
{
    m_Stream->SetReaderPollHook(&ReleaseBeforeSleep);
    m_HandOverOwnership = handOverOwnership;
    if (handOverOwnership)
        m_Device->ReleaseThreadOwnership();
    m_Started = m_Thread.Run(&GfxDeviceWorker::ThreadEntry, this);
}

void GfxDeviceWorker::Join()
{
    if (m_Started)
    {
        m_Thread.WaitForExit();
        m_Started = false;
    }
}

void* GfxDeviceWorker::ThreadEntry(void* self)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(self);
    if (worker->m_HandOverOwnership)
        worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership(pthread_self());
    if (worker->m_HandOverOwnership)
        worker->m_Device->SetRenderingThread(true);
    if (!worker->RunCommands(*worker->m_Stream, false))
        worker->Drain(*worker->m_Stream);
    return nullptr;
}

void GfxDeviceWorker::Fail(uint32_t id)
{
    ErrorStringFormat("Gfx command not handled: %d (Last command: %d)", (int)id, (int)m_LastCommand);
    m_Failed.store(true, std::memory_order_release);
    m_ReplySemaphore.Signal(kFailurePermits);
    m_PresentDoneSemaphore.Signal(kFailurePermits);
    m_CPUFenceSemaphore.Signal(kFailurePermits);
}

void GfxDeviceWorker::Drain(ThreadedStreamBuffer& stream)
{
    // The stream cannot be parsed any more; keep consuming it so that the client's writes never
    // block, until the client says it is done.
    while (!m_StopDraining.load(std::memory_order_acquire))
    {
        stream.GetReadPointer(4);
        stream.ReadReleaseData();
    }
    stream.ReadReleaseData();
}

#define ZOLVA_GFX_READ_FIELD(type, name) Read(s, record.name);
#define ZOLVA_GFX_TRANSLATED_FIELD(type, name) GfxTranslateProxy(record.name)
#define ZOLVA_GFX_WORKER_CASE(id, name, submit, ...) \
    case id: \
    { \
        struct Record \
        { \
            ZOLVA_GFX_MAP(ZOLVA_GFX_FIELD, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
            char unused; \
        } record; \
        (void)record; \
        ZOLVA_GFX_MAP(ZOLVA_GFX_READ_FIELD, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        m_Device->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_FIELD, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); \
        break; \
    }

bool GfxDeviceWorker::RunCommands(ThreadedStreamBuffer& s, bool displayList)
{
    int sinceRelease = 0;
    for (;;)
    {
        const void* idBytes = s.GetReadPointer(4);
        if (idBytes == nullptr)
        {
            ErrorString("Gfx command stream ended without an end marker");
            m_Failed.store(true, std::memory_order_release);
            return false;
        }
        uint32_t id;
        memcpy(&id, idBytes, 4);
        bool stop = false;
        switch (id)
        {
            ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_WORKER_CASE)
        default:
            if (!ExecuteCustom(s, id, displayList, stop))
            {
                if (!HasFailed()) // a nested display list has already reported its own command
                    Fail(id);
                return false;
            }
            break;
        }
        m_LastCommand = id;
        if (stop)
            return true;
        if (!displayList && ++sinceRelease >= kReleaseInterval)
        {
            s.ReadReleaseData();
            sinceRelease = 0;
        }
    }
}

namespace
{
    template<class Proxy, class GfxState, class DeviceState>
    void CreateState(ThreadedStreamBuffer& s, GfxDevice* device, const DeviceState* (GfxDevice::*create)(const GfxState&))
    {
        Proxy* proxy = (Proxy*)(uintptr_t)ReadA8(s);
        proxy->internalState = (device->*create)(proxy->sourceState);
    }
}

bool GfxDeviceWorker::ExecuteCustom(ThreadedStreamBuffer& s, uint32_t id, bool displayList, bool& stop)
{
    switch (id)
    {
    case kGfxCmd_CreateBlendState:
        CreateState<ClientDeviceBlendState>(s, m_Device, &GfxDevice::CreateBlendState);
        return true;
    case kGfxCmd_CreateDepthState:
        CreateState<ClientDeviceDepthState>(s, m_Device, &GfxDevice::CreateDepthState);
        return true;
    case kGfxCmd_CreateStencilState:
        CreateState<ClientDeviceStencilState>(s, m_Device, &GfxDevice::CreateStencilState);
        return true;
    case kGfxCmd_CreateRasterState:
        CreateState<ClientDeviceRasterState>(s, m_Device, &GfxDevice::CreateRasterState);
        return true;
    case kGfxCmd_UploadTexture2D:
    {
        uint32_t r[9];
        memcpy(r, s.GetReadPointer(sizeof(r)), sizeof(r));
        const uint32_t size = r[2];
        if (ChooseDataForm(s, size, false) == kDataStreamed && m_Scratch.size() < size)
            m_Scratch.resize(size);
        const void* data = ReadBufferData(s, size, false, m_Scratch.data());
        m_Device->UploadTexture2D(r[0], data, size, (int)r[3], (int)r[4], (int)r[5], (int)r[6]);
        return true;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        uint32_t r[8];
        memcpy(r, s.GetReadPointer(sizeof(r)), sizeof(r));
        const uint32_t size = r[1];
        if (ChooseDataForm(s, size, false) == kDataStreamed && m_Scratch.size() < size)
            m_Scratch.resize(size);
        const void* data = ReadBufferData(s, size, false, m_Scratch.data());
        m_Device->UploadTextureSubData2D(r[0], data, size, (int)r[2], (int)r[3], (int)r[4], (int)r[5], (int)r[6], (int)r[7]);
        return true;
    }
    case kGfxCmd_PresentFrameWithInterval:
    {
        uint8_t record[12];
        memcpy(record, s.GetReadPointer(12), 12);
        int32_t interval;
        memcpy(&interval, record + 4, 4);
        if (interval < 0)
            m_Device->PresentFrame();
        else
            m_Device->PresentFrameWithInterval(interval);
        if (record[0] != 0)
            m_PresentDoneSemaphore.Signal();
        return true;
    }
    case kGfxCmd_FinishRendering:
        m_Device->FinishRendering();
        s.ReadReleaseData();
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCmd_InsertCPUFence:
    {
        const uint32_t fence = ReadU32(s);
        m_CompletedCPUFence.store(fence, std::memory_order_release);
        m_CPUFenceSemaphore.Signal();
        return true;
    }
    case kGfxCmd_WorkerGivesDeviceUp:
        m_Device->ReleaseThreadOwnership();
        s.ReadReleaseData();
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCmd_WorkerTakesDevice:
        SetRealGfxDeviceThreadOwnership(pthread_self());
        m_Device->AcquireThreadOwnership();
        s.ReadReleaseData();
        m_ReplySemaphore.Signal();
        return true;
    case kGfxCmd_AllocRenderSurface:
    {
        ClientRenderSurface* record = (ClientRenderSurface*)(uintptr_t)ReadA8(s);
        const bool color = (ReadU32(s) & 0xFF) != 0;
        record->deviceSurface = m_Device->AllocRenderSurface(color);
        return true;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        RenderSurfaceBase* record = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        m_Device->DeallocRenderSurface(GfxDeviceSurface(record));
        ZOLVA_FREE(kMemGfxThread, record);
        return true;
    }
    case kGfxCmd_CopyRenderSurface:
    {
        RenderSurfaceBase* destination = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        RenderSurfaceBase* source = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        m_Device->CopyRenderSurface(GfxDeviceSurface(destination), GfxDeviceSurface(source));
        return true;
    }
    case kGfxCmd_CreateColorRenderSurfacePlatform:
    case kGfxCmd_CreateDepthRenderSurfacePlatform:
    {
        s.AlignReadOffset(8);
        uint8_t block[16];
        memcpy(block, s.GetReadPointer(16), 16);
        uint32_t format;
        uint64_t record;
        memcpy(&format, block, 4);
        memcpy(&record, block + 8, 8);
        CreateClientSurfacePlatform(*m_Device, (RenderSurfaceBase*)(uintptr_t)record, (int)format, id == kGfxCmd_CreateColorRenderSurfacePlatform);
        return true;
    }
    case kGfxCmd_DestroyRenderSurfacePlatform:
        m_Device->DestroyRenderSurfacePlatform(GfxDeviceSurface((RenderSurfaceBase*)(uintptr_t)ReadA8(s)));
        return true;
    case kGfxCmd_SetBackBufferColorDepthSurface:
    {
        RenderSurfaceBase* color = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        RenderSurfaceBase* depth = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        m_Device->SetBackBufferColorDepthSurface(GfxDeviceSurface(color), GfxDeviceSurface(depth));
        return true;
    }
    case kGfxCmd_SetRenderTargetsImpl:
    {
        s.AlignReadOffset(8);
        RenderTargetSetup setup;
        memcpy(&setup, s.GetReadPointer(sizeof(setup)), sizeof(setup));
        TranslateRenderTargetSetup(setup, *m_Device);
        m_Device->SetRenderTargets(setup);
        return true;
    }
    case kGfxCmd_ResolveColorSurface:
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        RenderSurfaceBase* a = GfxDeviceSurface((RenderSurfaceBase*)(uintptr_t)ReadA8(s));
        RenderSurfaceBase* b = GfxDeviceSurface((RenderSurfaceBase*)(uintptr_t)ReadA8(s));
        if (id == kGfxCmd_ResolveColorSurface)
            m_Device->ResolveColorSurface(a, b);
        else
            m_Device->ResolveDepthIntoTexture(a, b);
        return true;
    }
    case kGfxCmd_SetTextureName:
    {
        const uint32_t texture = ReadU32(s);
        const uint32_t length = ReadU32(s);
        m_Device->SetTextureName(texture, ReadString(s, length));
        return true;
    }
    case kGfxCmd_CallDisplayList:
    {
        GfxDisplayList* list = (GfxDisplayList*)(uintptr_t)ReadA8(s);
        list->ReadPatchedValues(s);
        ThreadedStreamBuffer reader(list->GetData(), list->GetSize());
        const bool ok = RunCommands(reader, true);
        list->Release();
        return ok;
    }
    case kGfxCmd_EndOfList:
        if (!displayList)
            return false;
        stop = true;
        return true;
    case kGfxCmd_Quit:
        if (displayList)
            return false;
        s.ReadReleaseData();
        m_ReplySemaphore.Signal();
        stop = true;
        return true;
    default:
        return ExecuteThreadedObjectCommand(s, id, *m_Device, m_ReplySemaphore);
    }
}
