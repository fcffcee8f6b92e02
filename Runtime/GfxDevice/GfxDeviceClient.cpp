/*
 * Presents the graphics device to the calling thread and either runs a call on the real device at
 * once or writes it into a byte stream that a worker thread replays. The main ring carries
 * immediate work. While a display list is recorded, m_Current points at a growable list stream
 * instead, and the bytes become a list that can be called later. Calls that need an answer submit
 * the ring and wait on a reply semaphore, while creations hand out a client-side proxy immediately
 * and let the worker fill in the device object. The stream holds raw values without names, so the
 * order and size of writes here must match what the worker reads. Bound targets, shader stages and
 * statistics are also mirrored here, so getters can answer without asking the worker.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"


#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxGpuFence.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

using namespace gfx_stream;

// The ring exists before the worker because the worker is created with a pointer to it, and the
// worker is started last. Without threading neither is created, which is why other methods test
// m_Threaded or m_Worker before touching them.
GfxDeviceClient::GfxDeviceClient(GfxDevice* realDevice, bool threaded, uint32_t ringSize, bool handOverOwnership)
    : GfxDevice(realDevice->GetRenderer()), m_RealDevice(realDevice), m_Threaded(threaded)
{
    // Seeds the cached counter so that it agrees with the real device before the first BeginFrame
    // refreshes it.
    m_FrameCounter = realDevice->GetFrameCounter();
    if (m_Threaded)
    {
        m_Ring.reset(new GfxCommandRing(ringSize, kMemGfxThread));
        m_Current = m_Ring.get();
        m_Ring->SetWriterWaitCallback(&AccumulateMainThreadWaitTime);
        m_Worker.reset(CreateGfxDeviceWorker(realDevice, m_Ring.get()));
        m_Worker->Start(handOverOwnership);
    }
}

// An open recording is ended first: EndRecording points m_Current back at the ring. Otherwise the
// quit command would land in the list stream, SubmitCommands would publish nothing, and the worker
// would not receive it.
GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Recording)
    {
        if (ThreadedDisplayList* unused = EndRecording())
            unused->Release();
    }
    if (m_Threaded)
    {
        // Everything written before quit is executed before the worker stops.
        if (m_Worker->HasFailed())
            m_Worker->StopDraining();
        WriteU32(Stream(), kGfxCmd_Quit);
        SubmitCommands();
        // Returns at once if the worker has failed, so shutdown then depends on Join alone.
        WaitForReply();
        m_Worker->Join();
        m_Worker.reset();
    }
}

bool GfxDeviceClient::WorkerFailed() const
{
    // Without threading there is no worker, and that counts as not failed.
    return m_Worker != nullptr && m_Worker->HasFailed();
}

void GfxDeviceClient::SubmitCommands()
{
    // While recording, m_Current is the list stream, so this does nothing and the commands wait
    // until the list is called. Code whose command must reach the worker even during a recording
    // calls WriteSubmitData on the ring itself.
    if (m_Threaded && m_Current == m_Ring.get())
        m_Ring->WriteSubmitData();
}

void GfxDeviceClient::WaitForReply()
{
    // For threaded mode only, since m_Worker is dereferenced. Queries, FinishRendering, ownership
    // changes and quit share this one semaphore, so a request that produces a reply must be
    // matched by one wait before the next such request. A missed wait would let a later caller run
    // on an earlier reply.
    if (!WorkerFailed())
        m_Worker->GetReplySemaphore().WaitForSignal();
}

void GfxDeviceClient::SetNextCPUFenceForTests(uint32_t fence)
{
    // Sets the next number to hand out and marks its predecessor as completed, so the sequence
    // stays consistent. The subtraction is unsigned: fence 1 gives 0, and fence 0 gives
    // 0xFFFFFFFF.
    m_NextCPUFence = fence;
    uint32_t previous = fence - 1;
    if (m_Worker != nullptr)
        m_Worker->SetCompletedCPUFenceForTests(previous);
}

// ---- the table's operations: mirror, then forward or record ----

#define ZOLVA_GFX_WRITE_ARG(type, name) Write<std::remove_cvref_t<type>>(s, name);
// Used where the real device is called directly: a client proxy argument is replaced by the
// device's own object. The streamed form writes the argument as it was given, so proxies cross to
// the worker untranslated.
#define ZOLVA_GFX_TRANSLATED_ARG(type, name) GfxTranslateProxy(name)

// Generates one method for a table entry. The order matters: MirrorCommand may veto the call
// before anything else sees it, then the base class updates its mirror, then the gate picks the
// direct call or the stream. In the stream the id comes first and the arguments follow in
// declaration order. kGfxOpOneShot makes a list being recorded unfit for reuse, and without
// kGfxOpSubmit the bytes wait for a later submit.
#define ZOLVA_GFX_CLIENT_OPERATION(id, name, flags, ...) \
    void GfxDeviceClient::name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) \
    { \
        BeforeCommand(id); \
        if (!MirrorCommand(std::integral_constant<uint32_t, id>() __VA_OPT__(,) ZOLVA_GFX_ARGS(__VA_ARGS__))) \
            return; \
        if ((flags) & kGfxOpMirror) \
            GfxDevice::name(ZOLVA_GFX_ARGS(__VA_ARGS__)); \
        if (!GatePasses(flags)) \
        { \
            m_RealDevice->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_ARG, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); \
            if constexpr (id == kGfxCmd_BeginFrame) \
                CacheFrameCounter(); \
            return; \
        } \
        if ((flags) & kGfxOpOneShot) \
            MarkNotReusable(); \
        ThreadedStreamBuffer& s = Stream(); \
        WriteU32(s, id); \
        ZOLVA_GFX_MAP(ZOLVA_GFX_WRITE_ARG, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        if ((flags) & kGfxOpSubmit) \
            SubmitCommands(); \
        if constexpr (id == kGfxCmd_BeginFrame) \
            CacheFrameCounter(); \
    }
// The id is passed to MirrorCommand as a type, so overload resolution picks a command's own
// client-side step at compile time, such as those for Clear and DiscardContents below.
ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_CLIENT_OPERATION)

void GfxDeviceClient::CacheFrameCounter()
{
    // The real device may be read directly only when no worker is using it: without threading, or
    // while this thread owns the device. Otherwise the worker's own counter is read.
    if (m_Threaded && !IsRealGfxDeviceThreadOwner())
        m_FrameCounter = m_Worker->GetFrameCounter();
    else
        m_FrameCounter = m_RealDevice->GetFrameCounter();
}
#undef ZOLVA_GFX_CLIENT_OPERATION

// Queries go to the main stream even while a display list is recorded: the answer is needed now.
void GfxDeviceClient::SendQuery(ThreadedStreamBuffer& s)
{
    // Submits on the stream itself rather than through SubmitCommands, which would do nothing
    // during a recording and leave the wait below without an answer.
    s.WriteSubmitData();
    WaitForReply();
}

// The answer lives on this stack frame and the worker gets its address as the last argument. That
// works because SendQuery does not return before the reply, so the frame outlives the worker's
// write. After a worker failure the default-constructed answer is returned and nothing is written.
#define ZOLVA_GFX_CLIENT_QUERY(id, name, result, ...) \
    result GfxDeviceClient::name(ZOLVA_GFX_PARAMS(__VA_ARGS__)) \
    { \
        if (!m_Threaded) \
            return m_RealDevice->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_ARG, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); \
        GfxQueryResult<result> answer; \
        if (WorkerFailed()) \
            return answer.Get(); \
        ThreadedStreamBuffer& s = *m_Ring; \
        WriteU32(s, id); \
        ZOLVA_GFX_MAP(ZOLVA_GFX_WRITE_ARG, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        WriteA8(s, (uint64_t)(uintptr_t)&answer); \
        SendQuery(s); \
        return answer.Get(); \
    }
ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_CLIENT_QUERY)
#undef ZOLVA_GFX_CLIENT_QUERY

// ---- client-side steps of table operations ----

bool GfxDeviceClient::MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_DiscardContents>, RenderSurfaceBase* surface)
{
    // Returning false makes the generated method stop, so a null surface reaches neither the base
    // class nor the device.
    if (surface == nullptr)
        return false;
    // Changes the caller's own record at once, ahead of the worker. The cast relies on surfaces
    // handed to this class coming from its own AllocRenderSurface.
    static_cast<ClientRenderSurface*>(surface)->usageState = 0;
    surface->loadAction = kLoadActionDontCare;
    return true;
}

bool GfxDeviceClient::MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_Clear>, uint32_t flags, ColorRGBAf, float, int)
{
    // Usage marks are kept only while statistics are active; the clear itself goes ahead either
    // way.
    if (!m_StatsActive)
        return true;
    if (flags & kGfxClearColor)
        for (int i = 0; i < m_BoundColorCount; ++i)
            if (m_BoundColor[i] != nullptr)
                static_cast<ClientRenderSurface*>(m_BoundColor[i])->usageState = 1;
    // Depth and stencil share one surface, so clearing either marks it. A clear with only the
    // stencil flag sets usageState on m_BoundDepth and leaves the colour surfaces untouched.
    if ((flags & (kGfxClearDepth | kGfxClearStencil)) && m_BoundDepth != nullptr)
        static_cast<ClientRenderSurface*>(m_BoundDepth)->usageState = 1;
    return true;
}

// ---- state objects ----

template<class Proxy, class GfxState, class DeviceState>
const DeviceState* GfxDeviceClient::CreateStateProxy(std::unordered_map<std::string, std::unique_ptr<Proxy>>& cache, const GfxState& state,
                                                     uint32_t command, const DeviceState* (GfxDevice::*create)(const GfxState&))
{
    // The key is the raw bytes of the state, so two states match only if they are identical byte
    // for byte, padding included. The state must therefore hold plain values and be filled the
    // same way each time to find its cached proxy.
    std::string key((const char*)&state, sizeof(state));
    auto it = cache.find(key);
    // A repeated state returns the same proxy and sends nothing to the worker.
    if (it != cache.end())
        return it->second.get();
    // The cache owns the proxy through a unique_ptr, so its address stays valid when the map
    // grows. Callers and the worker both keep that raw address.
    Proxy* proxy = new Proxy();
    proxy->sourceState = state;
    cache.emplace(std::move(key), std::unique_ptr<Proxy>(proxy));
    if (!m_Threaded)
    {
        // Without a worker the device object is created here, so the proxy is complete when it is
        // returned.
        proxy->internalState = (m_RealDevice->*create)(state);
        return proxy;
    }
    // Always on the main stream, even while recording: the worker must have the object before
    // any replay refers to it.
    WriteU32(*m_Ring, command);
    // sourceState was filled before the address is published, so the worker can build the device
    // object from it. The caller gets the proxy without waiting; internalState is not set on this
    // path.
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
    // With two presents pending and none finished, this blocks for one signal, lowers the count to
    // 1 and returns. With one pending it does not block. A failed worker ends the loop, since it
    // may never signal.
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
    // Copied into the stream as raw bytes. The three filler bytes are spelled out so that no
    // uninitialised padding travels: 1 + 3 + 4 + 4 = 12.
    struct PresentRecord
    {
        uint8_t signalPresentDone;
        uint8_t zero[3];
        int32_t interval;
        uint32_t serial;
    };
    static_assert(sizeof(PresentRecord) == 12);
    // The first field asks for the present-done signal, and m_PendingPresents goes up by one below
    // to match it. WaitForPresentSlot depends on one signal for one counted present.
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
    // The reply comes after the worker has worked through the ring up to this command, which is
    // what makes the call a full synchronisation.
    WriteU32(*m_Ring, kGfxCmd_FinishRendering);
    SubmitCommands();
    WaitForReply();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    // The number is reserved even without threading, so callers can use fences the same way in
    // both modes. With a worker, the same number is written to the ring and becomes the completed
    // fence once reached.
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
    // Without a worker the earlier commands have already run on the calling thread, so there is
    // nothing to wait for. Fence 0 stands for no fence.
    if (!m_Threaded || fence == 0)
        return;
    // A signal may belong to an earlier fence, so the completed number is compared again after
    // each wake-up. The comparison goes through GfxCPUFencePassed rather than a plain less-than
    // because the numbers can wrap.
    while (!GfxCPUFencePassed(m_Worker->GetCompletedCPUFence(), fence) && !WorkerFailed())
        m_Worker->GetCPUFenceSemaphore().WaitForSignal();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    // Calls nest, and the outermost one does the hand-over: depth 0 to 1 continues below, 1 to 2
    // returns at once because this thread already has the device.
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
    // Must follow the reply. From here on IsRealGfxDeviceThreadOwner sends calls such as
    // CreateGpuProgram straight to the real device, which would collide with a worker still using
    // it.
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
    // Mirrors the nesting in AcquireThreadOwnership: going from 2 to 1 keeps the device here, and
    // going from 1 to 0 gives it back.
    if (--m_OwnershipDepth > 0)
        return;
    // This thread lets go before the worker is told to take over, so the two do not hold the
    // device together. The wait at the end means the worker has taken it when the caller
    // continues.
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
    // Nine 32-bit fields with no padding, 36 bytes, copied raw into the stream. Changing a field
    // or the order changes the stream format, so the reading side must change with it.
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
    // The record stores the size in 32 bits; a larger value would be cut and the bytes that follow
    // would be misread as commands. It is refused before the base class or the device sees the
    // call.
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
    // The texture's bytes follow the fixed record, and the reader knows their length from the
    // record's dataSize.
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
    // Recordings do not nest. A second call is reported and the recording in progress carries on
    // unharmed.
    if (m_Recording)
    {
        ErrorString("GfxDeviceClient: BeginRecording while already recording");
        return;
    }
    // Created by the first recording and reused by later ones, which start by resetting its
    // contents.
    if (m_ListStream == nullptr)
        m_ListStream.reset(new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeGrowable, 4096, kMemGfxThread));
    m_ListStream->ResetWriteData();
    // The recording starts from the main context's programs, with no shaders set of its own.
    RecordingContext& context = m_Context[1];
    // Clears shadersSet, the stencil reference and the patches left by earlier use. Copying the
    // stage flags afterwards lets IsShaderActive give the same answers at the start of the
    // recording as just before it.
    context = RecordingContext();
    for (int i = 0; i < kShaderStageCount; ++i)
        context.stageFlags[i] = m_Context[0].stageFlags[i];
    m_Recording = true;
    // From here commands written to the current stream go into the list and are not seen by the
    // worker.
    m_Current = m_ListStream.get();
}

ThreadedDisplayList* GfxDeviceClient::EndRecording(const GfxPatchInfo* patches)
{
    // A call without a recording is reported and yields an empty list, which CallDisplayList skips
    // because its size is 0.
    if (!m_Recording)
    {
        ErrorString("GfxDeviceClient: EndRecording without BeginRecording");
        return ThreadedDisplayList::Create(std::vector<char>(), nullptr);
    }
    // The end mark is written before the size is taken, so it is part of the copied bytes and a
    // replay knows where to stop.
    WriteU32(*m_ListStream, kGfxCmd_EndOfList);
    const uint32_t size = m_ListStream->GetDataSize();
    // The bytes are copied out because the list stream is used again by the next recording.
    std::vector<char> bytes(m_ListStream->GetBuffer(), m_ListStream->GetBuffer() + size);
    RecordingContext& context = m_Context[1];
    m_Recording = false;
    m_Current = m_Ring.get();
    // Patches given by the caller win over those gathered by SetShadersMainThread. context refers
    // to m_Context[1] itself, so everything needed from it must be read before
    // ResetRecordingContext clears it.
    ThreadedDisplayList* list = ThreadedDisplayList::Create(std::move(bytes), patches != nullptr ? patches : &context.patches);
    if (list != nullptr)
    {
        list->SetStencilRef(context.stencilRef);
        list->SetShaderStages(context.shadersSet, context.stageFlags);
    }
    // Also reached when no list could be made, so a failure leaves no state behind for the next
    // recording.
    ResetRecordingContext();
    return list;
}

void GfxDeviceClient::ResetRecordingContext()
{
    // The list owns copies of what it needs; the next recording starts from nothing.
    if (m_ListStream != nullptr)
        m_ListStream->ResetWriteData();
    m_Context[1] = RecordingContext();
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** out, const GfxPatchSource* sheet)
{
    *out = nullptr;
    // Asked before EndRecording, which resets the recording's context.
    const bool reusable = IsRecordingReusable();
    ThreadedDisplayList* list = EndRecording();
    if (list == nullptr)
        return false;
    // The recorded work takes effect now, as if it had not been recorded.
    CallDisplayList(list, sheet);
    // A list with one-shot commands must not be called twice, so it is not given to the caller.
    // Releasing it now is fine for a pending replay, because CallDisplayList took a reference of
    // its own for the worker. A false result with a null list therefore can still mean that the
    // work was carried out.
    if (!reusable)
    {
        list->Release();
        return false;
    }
    *out = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList* list, const GfxPatchSource* sheet)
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
        // Patches the values into the list's own bytes, then replays them on this thread with a
        // temporary worker that has no ring. Nothing is pending afterwards, so no extra reference
        // is needed.
        list->PatchInPlace(sheet, GetBuiltinParamValues());
        GfxDeviceWorker inPlace(m_RealDevice, nullptr);
        ThreadedStreamBuffer reader(list->GetData(), list->GetSize());
        inPlace.RunCommands(reader, true);
        // The replay goes to the real device and bypasses the client's mirror. Taking over the
        // list's shader stages and stencil reference keeps later queries in line with what the
        // list left behind.
        TakeListShaderStages(*list);
        SetStencilRefOnly(list->GetStencilRef());
        return;
    }
    list->AddRef(); // the worker drops it after the replay
    WriteU32(*m_Ring, kGfxCmd_CallDisplayList);
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)list);
    // The values for this call travel in the ring and not in the list, so the same list can be
    // called twice with different sheets before the worker has replayed the first call.
    list->WritePatchedValues(*m_Ring, sheet, GetBuiltinParamValues());
    SubmitCommands();
    TakeListShaderStages(*list);
    SetStencilRefOnly(list->GetStencilRef());
}

void GfxDeviceClient::TakeListShaderStages(const ThreadedDisplayList& list)
{
    // A list that set no shaders leaves the current ones bound, so the mirrored flags must stay as
    // they are.
    if (!list.GetShadersSet())
        return;
    RecordingContext& context = CurrentContext();
    for (int i = 0; i < kShaderStageCount; ++i)
        context.stageFlags[i] = list.GetStageFlags()[i];
}

// ---- render surfaces and targets ----

namespace
{
    // The explicit padding puts the 64-bit address at offset 8: 4 + 4 + 8 = 16. Writers align the
    // stream to 8 first so that the field is aligned there too.
    struct SurfacePlatformRecord
    {
        uint32_t format;
        uint32_t padding;
        uint64_t record;
    };
    static_assert(sizeof(SurfacePlatformRecord) == 16);

    // The record's fields travel with the creation: the caller goes on changing the record (its
    // resolve surface, say) while the worker makes the device surface, so the worker must not
    // read it.
    void WriteSurfaceFields(ThreadedStreamBuffer& s, const RenderSurfaceBase& record)
    {
        // Copies only the RenderSurfaceBase part; fields that exist solely in ClientRenderSurface
        // do not travel.
        memcpy(s.GetWritePointer(sizeof(RenderSurfaceBase)), (const void*)&record, sizeof(RenderSurfaceBase));
    }

    ClientRenderSurface* Client(RenderSurfaceBase* s) { return static_cast<ClientRenderSurface*>(s); }
}

// Rewrites the setup in place from client records to device surfaces, so callers pass a copy. With
// colorCount 2 and color[1] null, slot 0 gets its device surface, slot 1 the real back buffer, and
// slots 2 to 7 become null.
void TranslateRenderTargetSetup(RenderTargetSetup& setup, GfxDevice& real)
{
    // The resolve surface is linked anew on each use, because the record's resolveSurface points
    // at another client record that the real device must not see.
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
    // A missing depth surface means the back buffer's depth, the same rule as for colours within
    // the count.
    setup.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
}

// Brings the device surface up to date with a record. The caller may pass a snapshot in fields
// when the live record could be changing on another thread; with null the record itself is read.
RenderSurfaceBase* CopyRecordIntoDeviceSurface(RenderSurfaceBase* record, const RenderSurfaceBase* fields)
{
    RenderSurfaceBase* device = GfxDeviceSurface(record);
    if (device == nullptr)
        return nullptr;
    // Saved across the copy because the copied bytes contain the client's resolve pointer. The
    // proxy mark is cleared for a similar reason: it came along with the record but the target is
    // a real device surface.
    RenderSurfaceBase* resolve = device->resolveSurface;
    memcpy((void*)device, fields != nullptr ? fields : record, sizeof(RenderSurfaceBase));
    device->proxy = 0;
    device->resolveSurface = resolve;
    return device;
}

bool CreateClientSurfacePlatform(GfxDevice& real, RenderSurfaceBase* record, const RenderSurfaceBase& fields, int format, bool color)
{
    RenderSurfaceBase* device = CopyRecordIntoDeviceSurface(record, &fields);
    if (device == nullptr)
        return false;
    const bool ok = color ? real.CreateColorRenderSurfacePlatform(device, format) : real.CreateDepthRenderSurfacePlatform(device, format);
    if (!ok)
    {
        // The failure is noted on both sides: the device surface keeps it for the device, and the
        // record is where the client's users look, since a streamed creation has already returned
        // true.
        device->flags |= kSurfaceCreateNoTextures;
        record->flags |= kSurfaceCreateNoTextures;
    }
    return ok;
}

// Returns a usable record immediately. Its memory comes from kMemGfxThread and is given back in
// DeallocRenderSurface, or by the worker when streamed.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* s = static_cast<ClientRenderSurface*>(ZOLVA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16));
    memset((void*)s, 0, sizeof(*s));
    s->samples = 1;
    s->dimension = 2;
    s->colorSurface = color ? 1 : 0;
    // Marks the structure as a client record, as opposed to a device surface, where
    // CopyRecordIntoDeviceSurface sets the mark to 0.
    s->proxy = 1;
    if (!IsSerializing())
    {
        s->deviceSurface = m_RealDevice->AllocRenderSurface(color);
        return s;
    }
    // Always on the main stream: the record must exist on the worker before any use.
    WriteU32(*m_Ring, kGfxCmd_AllocRenderSurface);
    // deviceSurface is still zero at this point. The worker receives the record's address, so
    // later commands that name the record must come after this one in the ring.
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
        // The device surface goes first, because its address is stored in the record freed on the
        // next line.
        m_RealDevice->DeallocRenderSurface(GfxDeviceSurface(surface));
        ZOLVA_FREE(kMemGfxThread, surface);
        return;
    }
    // The worker frees the record after its last use.
    WriteU32(*m_Ring, kGfxCmd_DeallocRenderSurface);
    // Ownership of the record passes to the worker here, so the caller must not use the pointer
    // afterwards.
    WriteA8(*m_Ring, (uint64_t)(uintptr_t)surface);
    m_Ring->WriteSubmitData();
}

void GfxDeviceClient::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    memcpy((void*)destination, source, sizeof(RenderSurfaceBase));
    // The copy above covers only the base part, so these two client fields are carried over by
    // hand. A new client field that should follow a copy has to be added here.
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
        return CreateClientSurfacePlatform(*m_RealDevice, surface, *surface, format, true);
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateColorRenderSurfacePlatform);
    // The id is 4 bytes, so the stream may stand at an offset that is not a multiple of 8. The
    // reader must align in the same way before taking the record.
    s.AlignWriteOffset(8);
    Write(s, SurfacePlatformRecord{(uint32_t)format, 0, (uint64_t)(uintptr_t)surface});
    WriteSurfaceFields(s, *surface);
    SubmitCommands();
    return true; // a failure shows later as "no textures" in the record's flags
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (!IsSerializing())
        return CreateClientSurfacePlatform(*m_RealDevice, surface, *surface, depthFormat, false);
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateDepthRenderSurfacePlatform);
    s.AlignWriteOffset(8);
    Write(s, SurfacePlatformRecord{(uint32_t)depthFormat, 0, (uint64_t)(uintptr_t)surface});
    WriteSurfaceFields(s, *surface);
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
    // The base class gets the client records, not the device surfaces, so that code using this
    // client keeps working with records. Both paths reach this line.
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Limits the mirrored count to the eight slots. Slots beyond it are set to null below, so
    // surfaces from an earlier, larger setup do not linger in the getters or hints.
    const int count = setup.colorCount < 8 ? setup.colorCount : 8;
    for (int i = 0; i < 8; ++i)
        m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
    m_BoundDepth = setup.depth;
    m_BoundColorCount = count;
    const RenderSurfaceBase* first = count > 0 ? setup.color[0] : nullptr;
    // A mismatch is only reported and the targets are still set. The first colour surface alone is
    // compared, and a back buffer is exempt.
    if (first != nullptr && !first->backBuffer && setup.depth != nullptr && (first->width != setup.depth->width || first->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!IsSerializing())
    {
        // Translation overwrites pointers, so it works on a copy and the caller's setup keeps its
        // client records.
        RenderTargetSetup translated = setup;
        TranslateRenderTargetSetup(translated, *m_RealDevice);
        m_RealDevice->SetRenderTargets(translated);
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetRenderTargetsImpl);
    s.AlignWriteOffset(8);
    // The setup is streamed with client record pointers as they are, including null slots.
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

// Inside a sub-pass the index goes through that sub-pass's list: with colorAttachments {2, 0},
// index 0 gives the surface of attachment 2. Outside one it reads the mirrored targets. An index
// out of range gives null in both cases.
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
    // The depth attachment belongs to the whole pass and not to a sub-pass; a negative index means
    // there is none.
    return m_RenderPass.depthAttachment >= 0 ? m_RenderPass.attachments[m_RenderPass.depthAttachment].surface : nullptr;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_CurrentSubPass < 0 ? m_BoundColorCount : (int)m_RenderPass.subPasses[m_CurrentSubPass].colorAttachments.size();
}

namespace
{
    // The bound record's size, or its device surface's when the record has none (read only when
    // no worker thread writes it); dynamically scaled surfaces report their scaled size.
    int BoundSize(const RenderSurfaceBase* record, bool width, bool threaded)
    {
        if (record == nullptr)
            return 0;
        // A copy is used so that a size borrowed from the device surface feeds the scaling without
        // changing the caller's record.
        RenderSurfaceBase sized = *record;
        const RenderSurfaceBase* device = threaded ? nullptr : GfxDeviceSurface(const_cast<RenderSurfaceBase*>(record));
        // Fills in only the requested dimension. Without threading, a record of width 0 whose
        // device surface is 1920 wide is scaled from 1920; with threading it is scaled from 0.
        if ((width ? sized.width : sized.height) == 0 && device != nullptr)
            (width ? sized.width : sized.height) = width ? device->width : device->height;
        const RenderSurfaceScaleManager& scale = GetRenderSurfaceScaleManager();
        return width ? scale.ScaledWidth(&sized) : scale.ScaledHeight(&sized);
    }
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    // Width and height come from colour slot 0, so a setup without a colour surface there reports
    // 0.
    return BoundSize(m_BoundColor[0], true, m_Threaded);
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    return BoundSize(m_BoundColor[0], false, m_Threaded);
}

bool GfxDeviceClient::IsActiveTargetBackBuffer() const
{
    return m_BoundColor[0] != nullptr && m_BoundColor[0]->backBuffer;
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    // strlen below needs a real string, so a null name is treated as an empty one.
    if (name == nullptr)
        name = "";
    if (!IsSerializing())
    {
        m_RealDevice->SetTextureName(texture, name);
        return;
    }
    // The length includes the terminator: "abc" is sent as 4 bytes.
    const uint32_t length = (uint32_t)strlen(name) + 1;
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetTextureName);
    WriteU32(s, texture);
    WriteU32(s, length);
    WriteString(s, name, length);
}

// ---- shaders and programs ----

namespace
{
    // The SetShadersMainThread record: the six programs and the six parameter sets.
    struct ShaderStagesRecord
    {
        // Six programs and six parameter sets at 8 bytes each make 96 bytes. Addresses are widened
        // to 64 bits so that the layout does not depend on pointer size.
        uint64_t programs[kShaderStageCount];
        uint64_t parameters[kShaderStageCount];
    };
    static_assert(sizeof(ShaderStagesRecord) == 96);
}

bool GfxDeviceClient::IsShaderActive(int stage) const
{
    // Stages count from 1 while the flags count from 0: stage 1 reads stageFlags[0]. Stage 0 or a
    // number above kShaderStageCount is simply not active.
    return stage >= 1 && stage <= kShaderStageCount && CurrentContext().stageFlags[stage - 1] != 0;
}

// Updates the mirrored stage flags, then binds directly or writes the program addresses followed
// by their prepared values. Values are computed on this thread, so a streamed call does not carry
// the sheet itself.
void GfxDeviceClient::SetShadersMainThread(const GfxShaderStages& shaders, const GpuProgramValueSource& sheet)
{
    RecordingContext& context = CurrentContext();
    for (uint8_t& flag : context.stageFlags)
        flag = 0;
    for (int i = 0; i < kShaderStageCount; ++i)
    {
        const GpuProgram* program = shaders.programs[i];
        if (program == nullptr)
            continue;
        // A program counts for a slot only if its own stage matches it: slot 0 expects stage 1. A
        // linked program has no slot of its own and switches on vertex and fragment together.
        if (program->stage == i + 1)
            context.stageFlags[i] = 1;
        if (program->stage == kShaderLinked)
            context.stageFlags[kShaderVertex - 1] = context.stageFlags[kShaderFragment - 1] = 1;
    }
    context.shadersSet = true;
    if (!IsSerializing())
    {
        GfxBindShaders(*m_RealDevice, shaders, sheet);
        // Both devices track matrix changes separately, so both sets of bits are cleared once the
        // programs have been bound.
        m_RealDevice->ClearMatrixDirtyBits();
        ClearMatrixDirtyBits();
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetShadersMainThread);
    ShaderStagesRecord record;
    for (int i = 0; i < kShaderStageCount; ++i)
    {
        record.programs[i] = (uint64_t)(uintptr_t)shaders.programs[i];
        // An empty slot sends 0 for its parameters too. The reader can then tell from the record
        // alone which stages have a value block behind it.
        record.parameters[i] = shaders.programs[i] != nullptr ? (uint64_t)(uintptr_t)shaders.parameters[i] : 0;
    }
    s.AlignWriteOffset(8);
    Write(s, record);
    for (int i = 0; i < kShaderStageCount; ++i)
    {
        // This test decides whether a block is written, so the reader has to skip the same stages
        // or it will lose its place in the stream.
        if (shaders.programs[i] == nullptr || shaders.parameters[i] == nullptr)
            continue;
        // While recording, the patches name offsets in the list's bytes: the value buffer starts
        // after its size word.
        m_ValueScratch.clear();
        bool textureMissing = false;
        // If the list holds 200 bytes at this point, the size word takes 200 to 203 and the values
        // start at 204. The base is therefore taken before the size is written, and nothing may be
        // written between here and that word.
        const uint64_t base = m_Recording ? (uint64_t)s.GetDataSize() + 4 : 0;
        shaders.parameters[i]->PrepareValues(sheet, &GetBuiltinParamValues(), m_ValueScratch, base, m_Recording ? &context.patches : nullptr,
                                             m_Recording ? &textureMissing : nullptr);
        // A texture that could not be resolved leaves a value that cannot be relied on in a later
        // call, so the list is limited to a single use.
        if (textureMissing)
            MarkNotReusable();
        WriteU32(s, (uint32_t)m_ValueScratch.size());
        WriteBufferData(s, m_ValueScratch.data(), m_ValueScratch.size(), false);
    }
    ClearMatrixDirtyBits();
    SubmitCommands();
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info)
{
    // Goes direct when this thread may use the device; otherwise the caller waits for the worker's
    // result.
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_RealDevice->CreateGpuProgram(programType, source, info);
    if (WorkerFailed())
        return nullptr; // nobody may touch the device any more
    // The request holds the address of this local variable, so the function must not return before
    // the request has been served.
    GpuProgram* program = nullptr;
    AtomicQueue& queue = m_Worker->GetProgramRequestQueue();
    // Queued before the command is written, so the worker is sure to find the request when it
    // reaches the command.
    GpuProgramCreationRequest* request = GfxDeviceWorker::PushGpuProgramRequest(queue, programType, source, info, &program);
    // Always on the main stream: the worker serves the queue when it reaches this command.
    WriteU32(*m_Ring, kGfxCmd_CreateGpuProgram);
    m_Ring->WriteSubmitData();
    // A worker that failed before it could see the request never serves it: answer it here.
    if (WorkerFailed())
        GfxDeviceWorker::ServeGpuProgramRequests(queue, nullptr, nullptr);
    // Ends when the request has been answered, either by the worker or by the call just above.
    GfxDeviceWorker::WaitForGpuProgramRequest(request);
    return program;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
    {
        m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    // A replay would destroy the program a second time.
    MarkNotReusable();
    WriteU32(Stream(), kGfxCmd_DestroyGpuProgram);
    WriteA8(Stream(), (uint64_t)(uintptr_t)program);
    SubmitCommands();
}

// ---- per-draw property sheets ----

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.IsEmpty())
        return;
    if (!IsSerializing())
    {
        m_RealDevice->SetShaderPropertiesCopied(sheet);
        return;
    }
    // The flattened sheet travels as data (an aligned size, then the bytes), so the caller may
    // change or free the sheet as soon as this returns.
    m_SheetScratch.resize(sheet.GetFlattenedSize());
    // The scratch buffer is a member and keeps its capacity between calls, so repeated sheets do
    // not allocate each time.
    sheet.Flatten(m_SheetScratch.data());
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetShaderPropertiesCopied);
    gfx_stream::WriteBytes(s, GfxBytes(m_SheetScratch.data(), m_SheetScratch.size()));
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& sheet)
{
    if (sheet.IsEmpty())
        return;
    if (!IsSerializing())
    {
        m_RealDevice->SetShaderPropertiesShared(sheet);
        return;
    }
    // The worker drops this reference after the call: a replay would use a sheet it no longer
    // holds.
    MarkNotReusable();
    // The reference is taken before the address is written, so the caller may drop its own right
    // after the call. The contents are not copied, so a change made before the worker gets there
    // would show in the draw. The cast is needed only to count the reference.
    const_cast<ShaderPropertySheet&>(sheet).Retain();
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SetShaderPropertiesShared);
    WriteA8(s, (uint64_t)(uintptr_t)&sheet);
}

// ---- constant-buffer uploads written by jobs ----

void GfxDeviceClient::AllocConstantBufferUploads(std::span<void*> blocks, std::span<const char* const> names, std::span<const size_t> sizes)
{
    // Streamed blocks are freed by the worker with the default allocator, so they come from it.
    if (IsSerializing())
        GfxDevice::AllocConstantBufferUploads(blocks, names, sizes);
    else
        m_RealDevice->AllocConstantBufferUploads(blocks, names, sizes);
}

void GfxDeviceClient::SubmitConstantBufferUploads(JobFence& fence, std::span<void* const> blocks, std::span<const char* const> names, std::span<const size_t> sizes)
{
    if (!IsSerializing())
    {
        m_RealDevice->SubmitConstantBufferUploads(fence, blocks, names, sizes);
        return;
    }
    if (names.size() != blocks.size() || sizes.size() != blocks.size())
    {
        // The default reports it and frees the blocks; its uploads go through this client.
        GfxDevice::SubmitConstantBufferUploads(fence, blocks, names, sizes);
        return;
    }
    MarkNotReusable(); // the worker frees the blocks: a replay would read freed memory
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_SubmitConstantBufferUploads);
    // The fence travels as its two parts, group and version, so the worker can wait for the jobs
    // that are still filling the blocks.
    WriteA8(s, (uint64_t)(uintptr_t)fence.group);
    WriteU32(s, fence.version);
    WriteU32(s, (uint32_t)blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // Three values per block, in the order address, name, size. The block's memory belongs to
        // the worker from here on.
        WriteA8(s, (uint64_t)(uintptr_t)blocks[i]);
        gfx_stream::Write<const char*>(s, names[i]);
        WriteA8(s, sizes[i]);
    }
    fence.Clear(); // the worker waits for it now
    SubmitCommands();
}

// ---- buffers ----

namespace
{
    // Whole-buffer uploads: the buffer, whether data follows, the flags; then the buffer's bytes.
    void WriteBufferUpload(ThreadedStreamBuffer& s, uint32_t id, GfxBuffer* buffer, const void* data, uint32_t flags)
    {
        WriteU32(s, id);
        WriteA8(s, (uint64_t)(uintptr_t)buffer);
        // Tells the reader whether bytes follow; without it a null upload could not be told from
        // one with data.
        WriteU32(s, data != nullptr ? 1 : 0);
        WriteU32(s, flags);
        // The length comes from the buffer's description, so the caller must supply at least
        // desc.size bytes.
        if (data != nullptr)
            WriteBufferData(s, data, buffer->desc.size, false);
        else
            s.WriteSubmitData();
    }
}

void GfxDeviceClient::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!IsSerializing())
    {
        m_RealDevice->InitializeBuffer(buffer, data, flags);
        return;
    }
    WriteBufferUpload(Stream(), kGfxCmd_InitializeBuffer, buffer, data, flags);
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!IsSerializing())
    {
        m_RealDevice->UpdateBuffer(buffer, data, flags);
        return;
    }
    WriteBufferUpload(Stream(), kGfxCmd_UpdateBuffer, buffer, data, flags);
}

// When streaming, hands out temporary memory that EndBufferWrite later copies into the stream. The
// two calls must run in the same mode, because a block made here is known only to m_PendingWrites.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!IsSerializing())
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    // Offset 0 with size 0 means the whole buffer. The check below subtracts instead of adding, so
    // huge values cannot overflow: for a 100-byte buffer, offset 60 and size 50 is refused because
    // 50 is more than the 40 bytes left. Size 0 at another offset is refused as well.
    if (offset == 0 && size == 0)
        size = buffer->desc.size;
    // A range outside the buffer cannot be written: refused before any memory is handed out.
    if (offset > buffer->desc.size || size > buffer->desc.size - offset || size == 0)
    {
        ErrorStringFormat("BeginBufferWrite: range %zu+%zu is outside the buffer of %u bytes", offset, size, buffer->desc.size);
        return nullptr;
    }
    // A buffer has at most one pending write. Beginning again without ending frees the earlier
    // block, so its pointer becomes invalid and its contents are dropped.
    PendingWrite& pending = m_PendingWrites[buffer];
    if (pending.memory != nullptr)
        ZOLVA_FREE(kMemGfxThread, pending.memory);
    // The buffer's present contents are not copied in, so the caller must write each byte it later
    // reports as written.
    pending.memory = ZOLVA_MALLOC_ALIGNED(kMemGfxThread, size, 32);
    pending.offset = offset;
    pending.size = size;
    return pending.memory;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!IsSerializing())
    {
        m_RealDevice->EndBufferWrite(buffer, bytesWritten);
        return;
    }
    auto it = m_PendingWrites.find(buffer);
    if (it == m_PendingWrites.end())
    {
        ErrorString("EndBufferWrite without BeginBufferWrite");
        return;
    }
    // Copied out first, because erasing the entry invalidates the iterator.
    PendingWrite pending = it->second;
    m_PendingWrites.erase(it);
    // More bytes than were reserved would read past the block, so the count is cut to the range.
    // With 64 reserved and 80 reported, 64 are sent.
    if (bytesWritten > pending.size)
    {
        ErrorStringFormat("EndBufferWrite: %zu bytes written into a range of %zu", bytesWritten, pending.size);
        bytesWritten = pending.size;
    }
    // Writing nothing is allowed: no command is sent, but the block is still freed below.
    if (bytesWritten != 0)
    {
        ThreadedStreamBuffer& s = Stream();
        WriteU32(s, kGfxCmd_EndBufferWrite);
        WriteA8(s, (uint64_t)(uintptr_t)buffer);
        // The offset applies to the destination buffer; the bytes are taken from the start of the
        // temporary block.
        WriteA8(s, pending.offset);
        WriteA8(s, bytesWritten);
        WriteBufferData(s, pending.memory, bytesWritten, false);
    }
    ZOLVA_FREE(kMemGfxThread, pending.memory);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto it = m_PendingWrites.find(buffer);
    // An unfinished write is dropped along with the buffer. A stale entry would leak its block and
    // could be picked up by a new buffer created at the same address.
    if (it != m_PendingWrites.end())
    {
        ZOLVA_FREE(kMemGfxThread, it->second.memory);
        m_PendingWrites.erase(it);
    }
    if (!IsSerializing())
    {
        m_RealDevice->DeleteBuffer(buffer);
        return;
    }
    MarkNotReusable(); // a replay would delete it again
    WriteU32(Stream(), kGfxCmd_DeleteBuffer);
    WriteA8(Stream(), (uint64_t)(uintptr_t)buffer);
    SubmitCommands();
}

// ---- native objects and lost devices: through thread ownership ----

void* GfxDeviceClient::GetNativeDevicePointer()
{
    // The hand-over is itself a ring command, so work submitted ahead of it has been replayed when
    // the pointer is read.
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeDevicePointer();
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    // A texture created just before this call is thus already known to the real device.
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // Checked first because taking ownership stalls both threads.
    if (buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeBufferPointer(buffer);
    ReleaseThreadOwnership();
    return result;
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (m_RealDevice->IsValidState())
        return true;
    // Geometry jobs and an open frame are closed while the worker still has the device, so their
    // last commands are streamed before the hand-over.
    EndGeometryJobFrame();
    const bool wasInFrame = IsInsideFrame();
    if (wasInFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    // The frame is reopened only after a successful recovery. After a failure the caller is left
    // outside a frame even if it came in with one open.
    if (wasInFrame && recovered)
        BeginFrame();
    return recovered;
}

// ---- compute ----

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(GfxBytes code, const char* name)
{
    // The caller gets this wrapper and not the device's program, so the address is valid before
    // the worker has compiled anything. GfxClientHandle turns the opaque handle back into it.
    ClientComputeProgram* handle = new ClientComputeProgram();
    if (!IsSerializing())
    {
        handle->device = m_RealDevice->CreateComputeProgram(code, name);
        return reinterpret_cast<ComputeProgramHandle>(handle);
    }
    // A replay would create a second device program for the same wrapper.
    MarkNotReusable();
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateComputeProgram);
    WriteA8(s, (uint64_t)(uintptr_t)handle);
    Write<const char*>(s, name);
    WriteBytes(s, code);
    SubmitCommands();
    return reinterpret_cast<ComputeProgramHandle>(handle);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    ClientComputeProgram* handle = GfxClientHandle(program);
    // The caller's variable is cleared right after the wrapper has been read from it, so it cannot
    // be used again whichever path follows.
    program = nullptr;
    if (!IsSerializing())
    {
        m_RealDevice->DestroyComputeProgram(handle->device);
        delete handle;
        return;
    }
    // The worker destroys the device program and frees the handle after its last use; a replay
    // would free it again.
    MarkNotReusable();
    WriteU32(Stream(), kGfxCmd_DestroyComputeProgram);
    WriteA8(Stream(), (uint64_t)(uintptr_t)handle);
    SubmitCommands();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out)
{
    // A negative count would turn into a huge size in the conversion, so it is raised to 0; the
    // loops then do nothing.
    std::vector<ClientComputeConstantBuffer*> handles((size_t)std::max(count, 0));
    for (int i = 0; i < count; ++i)
    {
        handles[i] = new ClientComputeConstantBuffer();
        // The size is kept in the wrapper, and the streamed command below carries only wrapper
        // addresses.
        handles[i]->size = sizes[i];
        out[i] = reinterpret_cast<ComputeConstantBufferHandle>(handles[i]);
    }
    if (!IsSerializing())
    {
        // The real device fills a separate array, whose handles are then stored in the wrappers,
        // so callers see wrappers only.
        std::vector<ComputeConstantBufferHandle> device((size_t)std::max(count, 0));
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, device.data());
        for (int i = 0; i < count; ++i)
            handles[i]->device = device[i];
        return;
    }
    // Calling the list again would create device buffers for the same wrappers a second time.
    MarkNotReusable();
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_CreateComputeConstantBuffers);
    WriteU32(s, (uint32_t)count);
    for (int i = 0; i < count; ++i)
        WriteA8(s, (uint64_t)(uintptr_t)handles[i]);
    SubmitCommands();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    if (!IsSerializing())
    {
        std::vector<ComputeConstantBufferHandle> device((size_t)std::max(count, 0));
        for (int i = 0; i < count; ++i)
        {
            // The device handle is read before its wrapper is deleted on the next line.
            device[i] = GfxTranslateProxy(buffers[i]);
            delete GfxClientHandle(buffers[i]);
            buffers[i] = nullptr;
        }
        m_RealDevice->DestroyComputeConstantBuffers(count, device.data());
        return;
    }
    MarkNotReusable();
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_DestroyComputeConstantBuffers);
    WriteU32(s, (uint32_t)count);
    for (int i = 0; i < count; ++i)
    {
        // The address is written before the caller's entry is cleared; from then on the wrapper
        // belongs to the worker.
        WriteA8(s, (uint64_t)(uintptr_t)buffers[i]);
        buffers[i] = nullptr;
    }
    SubmitCommands();
}

// ---- surfaces ----

void GfxDeviceClient::SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous)
{
    if (surface == nullptr)
        return;
    if (!IsSerializing())
    {
        // Copies the record's current fields to the device surface first, so the real device works
        // with what the caller has set since creation.
        m_RealDevice->SetRenderSurfaceTexture(CopyRecordIntoDeviceSurface(surface), previous);
        return;
    }
    WriteU32(Stream(), kGfxCmd_SetRenderSurfaceTexture);
    WriteA8(Stream(), (uint64_t)(uintptr_t)surface);
    WriteU32(Stream(), previous);
}

void GfxDeviceClient::HintActiveRenderTarget()
{
    // Resets the marks that Clear sets to 1. They exist only in the client's records, so no
    // command is written.
    for (int i = 0; i < m_BoundColorCount; ++i)
        if (m_BoundColor[i] != nullptr)
            static_cast<ClientRenderSurface*>(m_BoundColor[i])->usageState = 0;
    if (m_BoundDepth != nullptr)
        static_cast<ClientRenderSurface*>(m_BoundDepth)->usageState = 0;
}

void GfxDeviceClient::HintRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        static_cast<ClientRenderSurface*>(surface)->usageState = 0;
}

// ---- statistics ----

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        m_Stats = m_RealDevice->GetFrameStats();
        return;
    }
    // Reads what the worker has already published, then requests a new copy without waiting. The
    // figures therefore come from an earlier request, which avoids a stall.
    SyncStatsFromWorker();
    WriteU32(*m_Ring, kGfxCmd_SynchronizeStats);
    SubmitCommands();
}

bool GfxDeviceClient::HoldFenceForCommand(GPUFence* fence)
{
    // A direct call finishes before the caller can drop its reference, so no extra one is needed;
    // a null fence has none to take.
    if (fence == nullptr || !IsSerializing())
        return true;
    // Keeps the fence alive until the worker reaches the command, even if the caller releases it
    // sooner.
    RetainGpuFence(fence);
    // The worker drops the reference each time it runs the command: a list called again would
    // drop one it never took.
    MarkNotReusable();
    return true;
}

bool GfxDeviceClient::MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_BeginFrameStats>)
{
    // Starts the count of ring waits afresh, so EndFrameStats subtracts only the waits since this
    // call.
    if (IsSerializing())
        mainThreadWaitTicks = 0;
    return true;
}

// Removes time spent waiting for the worker from the frame's main-thread time. Starting from 0
// with 3 ms of waiting and 16 ms elapsed, the total goes to -3 and then to 13 ms.
bool GfxDeviceClient::MirrorCommand(std::integral_constant<uint32_t, kGfxCmd_EndFrameStats>)
{
    // Taken off before the frame's elapsed time is added: the same sum.
    if (IsSerializing())
        m_Stats.accumulatedTime -= (float)GfxWaitTicksToSeconds(mainThreadWaitTicks);
    return true;
}

void GfxDeviceClient::SyncStatsFromWorker()
{
    m_Stats = m_Worker->GetStatsCopy();
}

void GfxDeviceClient::CopyStateFromClient(GfxDevice& from)
{
    // Copying from itself would otherwise clear the client's own bound targets below.
    if (&from == this)
        return;
    GfxDevice::CopyStateFromClient(from);
    // Bound surfaces are not taken over, so targets have to be set on this client before its
    // target getters report anything.
    for (RenderSurfaceBase*& color : m_BoundColor)
        color = nullptr;
    m_BoundDepth = nullptr;
    m_BoundColorCount = 0;
    m_SRGBWrite = from.GetSRGBWrite();
}

bool GfxDeviceClient::BeginDisplay(int displayIndex)
{
    if (!IsSerializing())
    {
        m_RealDevice->BeginDisplay(displayIndex);
        return true;
    }
    WriteU32(Stream(), kGfxCmd_BeginDisplay);
    WriteU32(Stream(), (uint32_t)displayIndex);
    // Submitted but not waited for, so the true result means that the request was sent.
    SubmitCommands();
    return true;
}

// ---- native render passes ----

void TranslateRenderPassSetup(RenderPassSetup& setup)
{
    // Swaps client records for device surfaces in place, so callers pass a copy. Unlike
    // TranslateRenderTargetSetup, a missing surface stays null and is not replaced by the back
    // buffer.
    for (RenderPassAttachment& attachment : setup.attachments)
    {
        RenderSurfaceBase* record = attachment.surface;
        RenderSurfaceBase* device = GfxDeviceSurface(record);
        if (device != nullptr)
            device->resolveSurface = GfxDeviceSurface(record->resolveSurface);
        attachment.surface = device;
    }
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    // Without native passes the base class handles the pass on this client. Begin, next and end
    // make the same test, so a pass stays on one route from start to finish.
    if (!m_RealDevice->SupportsNativeRenderPasses())
    {
        GfxDevice::BeginRenderPassImpl(setup);
        return;
    }
    if (!IsSerializing())
    {
        RenderPassSetup translated = setup;
        TranslateRenderPassSetup(translated);
        m_RealDevice->BeginRenderPass(translated);
        return;
    }
    ThreadedStreamBuffer& s = Stream();
    WriteU32(s, kGfxCmd_BeginRenderPassImpl);
    // The setup contains vectors and cannot be copied raw, so each list is written as a count
    // followed by its items, and the reader must follow the same order.
    WriteA8(s, setup.subPasses.size());
    for (const SubPassDesc& sub : setup.subPasses)
    {
        // Inputs come before colours. A sub-pass with no inputs and colours 0 and 1 is written as
        // 0, then 2, 0, 1, then the read-only depth word.
        for (const std::vector<int>* list : {&sub.inputAttachments, &sub.colorAttachments})
        {
            WriteA8(s, list->size());
            for (int index : *list)
                WriteU32(s, (uint32_t)index);
        }
        WriteU32(s, sub.readOnlyDepth ? 1 : 0);
    }
    WriteA8(s, setup.attachments.size());
    for (const RenderPassAttachment& attachment : setup.attachments)
    {
        // Attachments hold a surface pointer, so the stream is aligned before each one, and the
        // reader has to do the same.
        s.AlignWriteOffset(8);
        Write(s, attachment);
    }
    // A negative index, meaning no depth, travels as a large unsigned number: -1 becomes
    // 0xFFFFFFFF and must be read back as signed.
    WriteU32(s, (uint32_t)setup.depthAttachment);
    SubmitCommands();
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!m_RealDevice->SupportsNativeRenderPasses())
        GfxDevice::NextSubPassImpl();
    else if (!IsSerializing())
        m_RealDevice->NextSubPass();
    else
    {
        WriteU32(Stream(), kGfxCmd_NextSubPassImpl);
        SubmitCommands();
    }
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!m_RealDevice->SupportsNativeRenderPasses())
        GfxDevice::EndRenderPassImpl();
    else if (!IsSerializing())
        m_RealDevice->EndRenderPass();
    else
    {
        WriteU32(Stream(), kGfxCmd_EndRenderPassImpl);
        SubmitCommands();
    }
}
