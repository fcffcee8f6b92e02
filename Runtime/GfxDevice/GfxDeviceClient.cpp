#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstring>

using namespace gfx_stream;

GfxDeviceClient::GfxDeviceClient(GfxDevice* realDevice, bool threaded, uint32_t ringSize, bool handOverOwnership)
    : GfxDevice(realDevice->GetRenderer()), m_RealDevice(realDevice), m_Threaded(threaded)
{
    if (m_Threaded)
    {
        m_Ring.reset(new GfxCommandRing(ringSize, kMemGfxThread));
        m_Current = m_Ring.get();
        m_Worker.reset(new GfxDeviceWorker(realDevice, m_Ring.get()));
        m_Worker->Start(handOverOwnership);
    }
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Recording)
    {
        if (GfxDisplayList* unused = EndRecording())
            unused->Release();
    }
    if (m_Threaded)
    {
        // Everything written before quit is executed before the worker stops.
        if (m_Worker->HasFailed())
            m_Worker->StopDraining();
        WriteU32(Stream(), kGfxCmd_Quit);
        SubmitCommands();
        WaitForReply();
        m_Worker->Join();
        m_Worker.reset();
    }
}

bool GfxDeviceClient::WorkerFailed() const
{
    return m_Worker != nullptr && m_Worker->HasFailed();
}

void GfxDeviceClient::SubmitCommands()
{
    if (m_Threaded && m_Current == m_Ring.get())
        m_Ring->WriteSubmitData();
}

void GfxDeviceClient::WaitForReply()
{
    if (!WorkerFailed())
        m_Worker->GetReplySemaphore().WaitForSignal();
}

void GfxDeviceClient::SetNextCPUFenceForTests(uint32_t fence)
{
    m_NextCPUFence = fence;
    uint32_t previous = fence - 1;
    if (m_Worker != nullptr)
        m_Worker->SetCompletedCPUFenceForTests(previous);
}

// ---- the table's operations: mirror, then forward or record ----

#define ZOLVA_GFX_WRITE_ARG(type, name) Write<std::remove_cvref_t<type>>(s, name);
#define ZOLVA_GFX_TRANSLATED_ARG(type, name) GfxTranslateProxy(name)

#define ZOLVA_GFX_CLIENT_OPERATION(id, name, flags, ...) \
    void GfxDeviceClient::name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) \
    { \
        BeforeCommand(id); \
        if ((flags) & kGfxOpMirror) \
            GfxDevice::name(ZOLVA_GFX_ARGS(__VA_ARGS__)); \
        if (!IsSerializing()) \
        { \
            m_RealDevice->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_ARG, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); \
            return; \
        } \
        ThreadedStreamBuffer& s = Stream(); \
        WriteU32(s, id); \
        ZOLVA_GFX_MAP(ZOLVA_GFX_WRITE_ARG, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        if ((flags) & kGfxOpSubmit) \
            SubmitCommands(); \
    }
ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_CLIENT_OPERATION)
#undef ZOLVA_GFX_CLIENT_OPERATION

// ---- state objects ----

template<class Proxy, class GfxState, class DeviceState>
const DeviceState* GfxDeviceClient::CreateStateProxy(std::unordered_map<std::string, std::unique_ptr<Proxy>>& cache, const GfxState& state,
                                                     uint32_t command, const DeviceState* (GfxDevice::*create)(const GfxState&))
{
    std::string key((const char*)&state, sizeof(state));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    Proxy* proxy = new Proxy();
    proxy->sourceState = state;
    cache.emplace(std::move(key), std::unique_ptr<Proxy>(proxy));
    if (!m_Threaded)
    {
        proxy->internalState = (m_RealDevice->*create)(state);
        return proxy;
    }
    // Always on the main stream, even while recording: the worker must have the object before
    // any replay refers to it.
    WriteU32(*m_Ring, command);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)proxy);
    m_Ring->WriteSubmitData();
    return proxy;
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return CreateStateProxy(m_BlendStates, state, kGfxCmd_CreateBlendState, &GfxDevice::CreateBlendState);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return CreateStateProxy(m_DepthStates, state, kGfxCmd_CreateDepthState, &GfxDevice::CreateDepthState);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return CreateStateProxy(m_StencilStates, state, kGfxCmd_CreateStencilState, &GfxDevice::CreateStencilState);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return CreateStateProxy(m_RasterStates, state, kGfxCmd_CreateRasterState, &GfxDevice::CreateRasterState);
}

// ---- frames and synchronisation ----

void GfxDeviceClient::WaitForPresentSlot()
{
    if (!m_Threaded)
        return;
    Semaphore& done = m_Worker->GetPresentDoneSemaphore();
    // Take the presents already finished, then wait while two are still in flight: the main
    // thread runs at most one frame ahead of the worker's presents.
    while (m_PendingPresents > 0 && done.TryWaitForSignal())
        --m_PendingPresents;
    while (m_PendingPresents > 1 && !WorkerFailed())
    {
        done.WaitForSignal();
        --m_PendingPresents;
    }
}

void GfxDeviceClient::PresentFrameWithInterval(int syncInterval)
{
    if (!m_Threaded)
    {
        m_RealDevice->PresentFrameWithInterval(syncInterval);
        return;
    }
    struct PresentRecord
    {
        uint8_t signalPresentDone;
        uint8_t zero[3];
        int32_t interval;
        uint32_t serial;
    };
    static_assert(sizeof(PresentRecord) == 12);
    PresentRecord record = {1, {0, 0, 0}, syncInterval, ++m_PresentSerial};
    WriteU32(*m_Ring, kGfxCmd_PresentFrameWithInterval);
    Write(*m_Ring, record);
    ++m_PendingPresents;
    SubmitCommands();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Threaded)
    {
        m_RealDevice->FinishRendering();
        return;
    }
    WriteU32(*m_Ring, kGfxCmd_FinishRendering);
    SubmitCommands();
    WaitForReply();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    const uint32_t fence = m_NextCPUFence;
    m_NextCPUFence = GfxNextCPUFence(fence);
    if (m_Threaded)
    {
        WriteU32(*m_Ring, kGfxCmd_InsertCPUFence);
        WriteU32(*m_Ring, fence);
        SubmitCommands();
    }
    return fence;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded || fence == 0)
        return;
    while (!GfxCPUFencePassed(m_Worker->GetCompletedCPUFence(), fence) && !WorkerFailed())
        m_Worker->GetCPUFenceSemaphore().WaitForSignal();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (m_OwnershipDepth++ > 0)
        return;
    if (!m_Threaded)
    {
        m_RealDevice->AcquireThreadOwnership();
        return;
    }
    // The worker gives the device up; only then may this thread touch it.
    WriteU32(*m_Ring, kGfxCmd_WorkerGivesDeviceUp);
    SubmitCommands();
    WaitForReply();
    SetRealGfxDeviceThreadOwnership(pthread_self());
    m_RealDevice->AcquireThreadOwnership();
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (m_OwnershipDepth == 0)
    {
        ErrorString("GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership");
        return;
    }
    if (--m_OwnershipDepth > 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    if (!m_Threaded)
        return;
    WriteU32(*m_Ring, kGfxCmd_WorkerTakesDevice);
    SubmitCommands();
    WaitForReply();
}

// ---- uploads ----

namespace
{
    struct UploadTexture2DRecord
    {
        uint32_t texture, dimension, dataSize, width, height, format, mipCount, uploadFlags, usage;
    };
    static_assert(sizeof(UploadTexture2DRecord) == 36);
    struct UploadSubData2DRecord
    {
        uint32_t texture, dataSize, mip, x, y, width, height, format;
    };
    static_assert(sizeof(UploadSubData2DRecord) == 32);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount)
{
    if (dataSize > 0xFFFFFFFFu)
    {
        ErrorStringFormat("UploadTexture2D: %zu bytes are more than one upload can carry", dataSize);
        return;
    }
    GfxDevice::UploadTexture2D(texture, data, dataSize, width, height, format, mipCount);
    if (!IsSerializing())
    {
        m_RealDevice->UploadTexture2D(texture, data, dataSize, width, height, format, mipCount);
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    UploadTexture2DRecord record = {texture, 2, (uint32_t)dataSize, (uint32_t)width, (uint32_t)height, (uint32_t)format, (uint32_t)mipCount, 0, 0};
    WriteU32(s, kGfxCmd_UploadTexture2D);
    Write(s, record);
    WriteBufferData(s, data, dataSize, false);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format)
{
    // Refused here, before anything is recorded: the worker would write outside the texture.
    if (dataSize > 0xFFFFFFFFu || !ValidateSubUpload(texture, dataSize, mip, x, y, width, height, format))
        return;
    if (!IsSerializing())
    {
        m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mip, x, y, width, height, format);
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    UploadSubData2DRecord record = {texture, (uint32_t)dataSize, (uint32_t)mip, (uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height, (uint32_t)format};
    WriteU32(s, kGfxCmd_UploadTextureSubData2D);
    Write(s, record);
    WriteBufferData(s, data, dataSize, false);
}

// ---- display lists ----

void GfxDeviceClient::BeginRecording()
{
    if (m_Recording)
    {
        ErrorString("GfxDeviceClient: BeginRecording while already recording");
        return;
    }
    if (m_ListStream == nullptr)
        m_ListStream.reset(new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeGrowable, 4096, kMemGfxThread));
    m_ListStream->ResetWriteData();
    m_Recording = true;
    m_Current = m_ListStream.get();
}

GfxDisplayList* GfxDeviceClient::EndRecording(const GfxPatchInfo* patches)
{
    if (!m_Recording)
    {
        ErrorString("GfxDeviceClient: EndRecording without BeginRecording");
        return GfxDisplayList::Create(std::vector<char>(), nullptr);
    }
    WriteU32(*m_ListStream, kGfxCmd_EndOfList);
    const uint32_t size = m_ListStream->GetDataSize();
    std::vector<char> bytes(m_ListStream->GetBuffer(), m_ListStream->GetBuffer() + size);
    m_Recording = false;
    m_Current = m_Ring.get();
    GfxDisplayList* list = GfxDisplayList::Create(std::move(bytes), patches);
    if (list != nullptr)
        list->SetStencilRef(GetStencilRef());
    return list;
}

void GfxDeviceClient::CallDisplayList(GfxDisplayList* list, const GfxPatchSource* sheet)
{
    if (list == nullptr || list->GetSize() == 0)
        return;
    if (m_Recording)
    {
        ErrorString("GfxDeviceClient: display lists do not nest");
        return;
    }
    if (!m_Threaded)
    {
        list->PatchInPlace(sheet, GetBuiltinParamValues());
        GfxDeviceWorker inPlace(m_RealDevice, nullptr);
        ThreadedStreamBuffer reader(list->GetData(), list->GetSize());
        inPlace.RunCommands(reader, true);
        SetStencilRefOnly(list->GetStencilRef());
        return;
    }
    list->AddRef(); // the worker drops it after the replay
    WriteU32(*m_Ring, kGfxCmd_CallDisplayList);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)list);
    list->WritePatchedValues(*m_Ring, sheet, GetBuiltinParamValues());
    SubmitCommands();
    SetStencilRefOnly(list->GetStencilRef());
}

// ---- render surfaces and targets ----

namespace
{
    struct SurfacePlatformRecord
    {
        uint32_t format;
        uint32_t padding;
        uint64_t record;
    };
    static_assert(sizeof(SurfacePlatformRecord) == 16);

    ClientRenderSurface* Client(RenderSurfaceBase* s) { return static_cast<ClientRenderSurface*>(s); }
}

void TranslateRenderTargetSetup(RenderTargetSetup& setup, GfxDevice& real)
{
    auto translate = [](RenderSurfaceBase* record) -> RenderSurfaceBase* {
        RenderSurfaceBase* device = GfxDeviceSurface(record);
        if (device != nullptr)
            device->resolveSurface = GfxDeviceSurface(record->resolveSurface);
        return device;
    };
    for (int i = 0; i < 8; ++i)
    {
        if (i >= setup.colorCount)
        {
            setup.color[i] = nullptr;
            continue;
        }
        RenderSurfaceBase* device = translate(setup.color[i]);
        setup.color[i] = device != nullptr ? device : real.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = translate(setup.depth);
    setup.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
}

bool CreateClientSurfacePlatform(GfxDevice& real, RenderSurfaceBase* record, int format, bool color)
{
    RenderSurfaceBase* device = GfxDeviceSurface(record);
    if (device == nullptr)
        return false;
    RenderSurfaceBase* resolve = device->resolveSurface;
    memcpy((void*)device, record, sizeof(RenderSurfaceBase));
    device->proxy = 0;
    device->resolveSurface = resolve;
    const bool ok = color ? real.CreateColorRenderSurfacePlatform(device, format) : real.CreateDepthRenderSurfacePlatform(device, format);
    if (!ok)
    {
        device->flags |= kSurfaceCreateNoTextures;
        record->flags |= kSurfaceCreateNoTextures;
    }
    return ok;
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* s = static_cast<ClientRenderSurface*>(ZOLVA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    memset((void*)s, 0, sizeof(*s));
    s->samples = 1;
    s->dimension = 2;
    s->colorSurface = color ? 1 : 0;
    s->proxy = 1;
    if (!IsSerializing())
    {
        s->deviceSurface = m_RealDevice->AllocRenderSurface(color);
        return s;
    }
    // Always on the main stream: the record must exist on the worker before any use.
    WriteU32(*m_Ring, kGfxCmd_AllocRenderSurface);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)s);
    WriteU32(*m_Ring, color ? 1 : 0);
    m_Ring->WriteSubmitData();
    return s;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (!m_Threaded)
    {
        m_RealDevice->DeallocRenderSurface(GfxDeviceSurface(surface));
        ZOLVA_FREE(kMemGfxThread, surface);
        return;
    }
    // The worker frees the record after its last use.
    WriteU32(*m_Ring, kGfxCmd_DeallocRenderSurface);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)surface);
    m_Ring->WriteSubmitData();
}

void GfxDeviceClient::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    memcpy((void*)destination, source, sizeof(RenderSurfaceBase));
    Client(destination)->value = static_cast<const ClientRenderSurface*>(source)->value;
    Client(destination)->usageState = static_cast<const ClientRenderSurface*>(source)->usageState;
    if (!IsSerializing())
    {
        m_RealDevice->CopyRenderSurface(GfxDeviceSurface(destination), GfxDeviceSurface(const_cast<RenderSurfaceBase*>(source)));
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CopyRenderSurface);
    WriteA8(s, (uint64_t)(uintptr_t)destination);
    WriteA8(s, (uint64_t)(uintptr_t)source);
    SubmitCommands();
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (!IsSerializing())
        return CreateClientSurfacePlatform(*m_RealDevice, surface, format, true);
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateColorRenderSurfacePlatform);
    s.AlignWriteOffset(8);
    Write(s, SurfacePlatformRecord{(uint32_t)format, 0, (uint64_t)(uintptr_t)surface});
    SubmitCommands();
    return true; // a failure shows later as "no textures" in the record's flags
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (!IsSerializing())
        return CreateClientSurfacePlatform(*m_RealDevice, surface, depthFormat, false);
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateDepthRenderSurfacePlatform);
    s.AlignWriteOffset(8);
    Write(s, SurfacePlatformRecord{(uint32_t)depthFormat, 0, (uint64_t)(uintptr_t)surface});
    SubmitCommands();
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (!IsSerializing())
    {
        m_RealDevice->DestroyRenderSurfacePlatform(GfxDeviceSurface(surface));
        return;
    }
    WriteU32(Stream(), kGfxCmd_DestroyRenderSurfacePlatform);
    WriteA8(Stream(), (uint64_t)(uintptr_t)surface);
    SubmitCommands();
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!IsSerializing())
        m_RealDevice->SetBackBufferColorDepthSurface(GfxDeviceSurface(color), GfxDeviceSurface(depth));
    else
    {
        WriteU32(Stream(), kGfxCmd_SetBackBufferColorDepthSurface);
        WriteA8(Stream(), (uint64_t)(uintptr_t)color);
        WriteA8(Stream(), (uint64_t)(uintptr_t)depth);
        SubmitCommands();
    }
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const int count = setup.colorCount < 8 ? setup.colorCount : 8;
    for (int i = 0; i < 8; ++i)
        m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
    m_BoundDepth = setup.depth;
    m_BoundColorCount = count;
    const RenderSurfaceBase* first = count > 0 ? setup.color[0] : nullptr;
    if (first != nullptr && !first->backBuffer && setup.depth != nullptr && (first->width != setup.depth->width || first->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!IsSerializing())
    {
        RenderTargetSetup translated = setup;
        TranslateRenderTargetSetup(translated, *m_RealDevice);
        m_RealDevice->SetRenderTargets(translated);
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetRenderTargetsImpl);
    s.AlignWriteOffset(8);
    Write(s, setup);
    SubmitCommands();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!IsSerializing())
    {
        m_RealDevice->ResolveColorSurface(GfxDeviceSurface(source), GfxDeviceSurface(destination));
        return;
    }
    WriteU32(Stream(), kGfxCmd_ResolveColorSurface);
    WriteA8(Stream(), (uint64_t)(uintptr_t)source);
    WriteA8(Stream(), (uint64_t)(uintptr_t)destination);
    SubmitCommands();
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!IsSerializing())
    {
        m_RealDevice->ResolveDepthIntoTexture(GfxDeviceSurface(color), GfxDeviceSurface(depth));
        return;
    }
    WriteU32(Stream(), kGfxCmd_ResolveDepthIntoTexture);
    WriteA8(Stream(), (uint64_t)(uintptr_t)color);
    WriteA8(Stream(), (uint64_t)(uintptr_t)depth);
    SubmitCommands();
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (m_CurrentSubPass < 0)
        return index >= 0 && index < m_BoundColorCount ? m_BoundColor[index] : nullptr;
    const SubPassDesc& sub = m_RenderPass.subPasses[m_CurrentSubPass];
    return index >= 0 && index < (int)sub.colorAttachments.size() ? m_RenderPass.attachments[sub.colorAttachments[index]].surface : nullptr;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    if (m_CurrentSubPass < 0)
        return m_BoundDepth;
    return m_RenderPass.depthAttachment >= 0 ? m_RenderPass.attachments[m_RenderPass.depthAttachment].surface : nullptr;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_CurrentSubPass < 0 ? m_BoundColorCount : (int)m_RenderPass.subPasses[m_CurrentSubPass].colorAttachments.size();
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    return m_BoundColor[0] != nullptr ? m_BoundColor[0]->width : 0;
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    return m_BoundColor[0] != nullptr ? m_BoundColor[0]->height : 0;
}

bool GfxDeviceClient::IsActiveRenderTargetBackBuffer() const
{
    return m_BoundColor[0] != nullptr && m_BoundColor[0]->backBuffer;
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (name == nullptr)
        name = "";
    if (!IsSerializing())
    {
        m_RealDevice->SetTextureName(texture, name);
        return;
    }
    const uint32_t length = (uint32_t)strlen(name) + 1;
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetTextureName);
    WriteU32(s, texture);
    WriteU32(s, length);
    WriteString(s, name, length);
}
