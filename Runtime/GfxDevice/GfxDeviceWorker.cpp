/*
 * Replays recorded device commands on the real device, one id and record at a time, until a quit
 * or end-of-list command. RunThread takes the device, signals Start and runs RunCommands on the
 * main stream. RunCommands expands the forwarded and query commands from tables and hands the
 * others to ExecuteCustom, which re-enters it for display lists. Records carry raw addresses of
 * client objects, so the worker fills those objects in or frees them strictly in stream order.
 * Answers travel back through memory the client can see, followed by a semaphore signal. An
 * unknown command sets the failure flag, frees the waiters and leaves the thread draining the
 * stream.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include "Runtime/Jobs/JobScheduling.h"

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxGpuFence.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/GfxThreadedObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threading/AtomicQueue.h"

#include <cstring>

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

// ---- time blocked on the stream ----

uint64_t mainThreadWaitTicks = 0;
uint64_t workerWaitTicks = 0;

namespace
{
    // Atomic because the clock can be replaced by one thread while the main thread and the worker
    // are both reading it.
    std::atomic<uint64_t (*)()> g_WaitClock{nullptr};
    // A start of 0 means that no wait is being timed.
    uint64_t g_MainThreadWaitStart = 0;
    uint64_t g_WorkerWaitStart = 0;

    uint64_t WaitClockNow()
    {
        // Loaded once into a local, so that the null test and the call use the same pointer even
        // if the clock is replaced in between.
        uint64_t (*clock)() = g_WaitClock.load(std::memory_order_acquire);
        return clock != nullptr ? clock() : mach_absolute_time();
    }

    // Called in pairs around a block. With waiting true at tick 1000, start becomes 1000; with
    // waiting false at tick 1600, total grows by 600 and start returns to 0. A second false in a
    // row finds start at 0 and adds nothing.
    void AccumulateWaitTime(bool waiting, uint64_t& total, uint64_t& start)
    {
        const uint64_t now = WaitClockNow();
        if (!waiting && start != 0)
            total += now - start;
        start = waiting ? now : 0;
    }
}

void AccumulateMainThreadWaitTime(bool waiting) { AccumulateWaitTime(waiting, mainThreadWaitTicks, g_MainThreadWaitStart); }
void AccumulateRenderThreadWaitTime(bool waiting) { AccumulateWaitTime(waiting, workerWaitTicks, g_WorkerWaitStart); }
void SetGfxWaitClockForTests(uint64_t (*clock)()) { g_WaitClock.store(clock, std::memory_order_release); }
double GfxWaitTicksToSeconds(uint64_t ticks) { return (double)TicksToNanoseconds(ticks) * 1e-9; }

GfxDeviceWorker::GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream)
    : m_Device(realDevice), m_Stream(stream), programRequestQueue(CreateAtomicQueue(kMemThread))
{
    m_FrameCounter.store(realDevice->GetFrameCounter(), std::memory_order_relaxed); // before the thread starts
    m_Thread.SetName("ZolvaGfxDeviceWorker");
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread uses the queue and the members, so it has to end before either goes away. The
    // quit command must already be in the stream, or the failure drain told to stop, otherwise
    // this waits on.
    Join();
    // Every requester waited for its answer, so nothing is queued any more.
    DestroyAtomicQueue(programRequestQueue, kMemThread);
}

void GfxDeviceWorker::Start(bool handOverOwnership)
{
    // The hook, the ownership flag and the priority are all set before Run, because the new thread
    // may read the stream and the flag as soon as it exists.
    m_Stream->SetReaderPollHook(&ReleaseBeforeSleep);
    m_HandOverOwnership = handOverOwnership;
    // The starting thread gives the device up before the worker exists, so that the worker's
    // acquire in RunThread finds it free.
    if (handOverOwnership)
        m_Device->ReleaseThreadOwnership();
    // Asked here, not in the constructor, so that a derived worker's answer counts.
    m_Thread.SetPriority(GetThreadPriority());
    // If the thread could not be started, nobody would signal m_TookDevice, so the wait below is
    // skipped and Join has nothing to wait for.
    m_Started = m_Thread.Run(&GfxDeviceWorkerThreadEntry, this, 0, GetThreadProcessor());
    if (m_Started)
        m_TookDevice.WaitForSignal();
}

void GfxDeviceWorker::Join()
{
    // Clearing the flag after the wait makes a second Join return at once, which matters because
    // the destructor joins again after an explicit call.
    if (m_Started)
    {
        m_Thread.WaitForExit();
        m_Started = false;
    }
}

void* GfxDeviceWorkerThreadEntry(void* self)
{
    static_cast<GfxDeviceWorker*>(self)->RunThread();
    return nullptr;
}

// The order counts: the device is acquired and this thread registered as its owner before
// m_TookDevice lets Start return. Commands are read only after that.
void GfxDeviceWorker::RunThread()
{
    if (m_HandOverOwnership)
        m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership(pthread_self());
    if (m_HandOverOwnership)
        m_Device->SetRenderingThread(true);
    m_TookDevice.Signal();
    m_Stream->SetReaderWaitCallback(&AccumulateRenderThreadWaitTime);
    // A false result means that the stream position can no longer be trusted to be at a command,
    // so the rest is consumed unparsed.
    if (!RunCommands(*m_Stream, false))
        Drain(*m_Stream);
}

GpuProgramCreationRequest* GfxDeviceWorker::PushGpuProgramRequest(AtomicQueue& queue, int programType, GfxBytes source, GpuProgramCreationRecord& info, GpuProgram** program)
{
    return CreateGpuProgramRequest(queue, programType, source, info, program);
}

// Only the source bytes are copied, so the caller may drop its buffer at once. info and program
// are kept as pointers and must stay valid until WaitForGpuProgramRequest returns, since the
// worker writes through program.
GpuProgramCreationRequest* CreateGpuProgramRequest(AtomicQueue& queue, int programType, GfxBytes source, GpuProgramCreationRecord& info, GpuProgram** program)
{
    GpuProgramCreationRequest* request = ZOLVA_NEW(GpuProgramCreationRequest, kMemTempJobAlloc)();
    request->programType = programType;
    request->source.resize_uninitialized(source.size);
    // An empty source may come with a null pointer, which memcpy must not be given even for a
    // length of 0.
    if (source.size != 0)
        memcpy(request->source.data(), source.data, source.size);
    request->info = &info;
    request->program = program;
    *program = nullptr;
    // The request travels in slot 0, the one slot ServeGpuProgramRequests reads back.
    AtomicNode* node = AllocateAtomicNode();
    node->SetData(0, request);
    node->SetData(1, nullptr);
    node->SetData(2, nullptr);
    // From here on another thread may serve the request, so everything in it has to be filled in
    // before this. The pointer returned stays valid, because only the waiter deletes it.
    queue.Enqueue(node);
    return request;
}

void GfxDeviceWorker::WaitForGpuProgramRequest(GpuProgramCreationRequest* request)
{
    // The signal comes after the worker's last access to the request, so the delete cannot pull it
    // away from under the worker. Each request may be waited for once, since it is gone
    // afterwards.
    request->done.WaitForSignal();
    ZOLVA_DELETE(request, kMemTempJobAlloc);
}

// Empties the queue instead of taking one request per call. If three requests are queued before
// the first creation command runs, that command serves all three and the other two commands find
// nothing and return 0.
int GfxDeviceWorker::ServeGpuProgramRequests(AtomicQueue& queue, GpuProgramCreateFunction create, void* context)
{
    int served = 0;
    while (AtomicNode* node = queue.Dequeue())
    {
        GpuProgramCreationRequest* request = static_cast<GpuProgramCreationRequest*>(node->GetData(0));
        // The node is only the carrier; once the request pointer has been taken out it can go back
        // before the program is made.
        FreeAtomicNode(node);
        // Without a create function *program keeps the null that the push stored there, and the
        // requester is still signalled.
        if (create != nullptr)
            *request->program = create(context, request->programType, GfxBytes(request->source.data(), request->source.size()), *request->info);
        // The requester frees the request once signalled: nothing touches it after this.
        request->done.Signal();
        ++served;
    }
    return served;
}

namespace
{
    GpuProgram* CreateGpuProgramOnDevice(void* device, int programType, GfxBytes source, GpuProgramCreationRecord& info)
    {
        return static_cast<GfxDevice*>(device)->CreateGpuProgram(programType, source, info);
    }
}

// A null device selects a null create function, so the queued requests are answered with no
// program instead of calling through a null pointer.
int ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice* device)
{
    return GfxDeviceWorker::ServeGpuProgramRequests(queue, device != nullptr ? &CreateGpuProgramOnDevice : nullptr, device);
}

// The caller owns the worker and ends it with delete, which joins the thread first.
GfxDeviceWorker* CreateGfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream)
{
    return new GfxDeviceWorker(realDevice, stream);
}

void GfxDeviceWorker::ServeGpuProgramRequests()
{
    ProcessGpuProgramRequests(*programRequestQueue, HasFailed() ? nullptr : m_Device);
}

// The failure flag is stored before the permits are given out, so a waiter woken by one of them
// already sees HasFailed and can tell this from a real answer.
void GfxDeviceWorker::CommandNotHandled(int id, ThreadedStreamBuffer&)
{
    ErrorStringFormat("Gfx command not handled: %d (Last command: %d)", id, (int)m_LastCommand);
    // Kept as the last command like every other id; published with the failure flag.
    m_LastCommand = (uint32_t)id;
    m_Failed.store(true, std::memory_order_seq_cst);
    m_ReplySemaphore.Signal(kFailurePermits);
    m_PresentDoneSemaphore.Signal(kFailurePermits);
    m_CPUFenceSemaphore.Signal(kFailurePermits);
    // Runs after the flag is set, so it answers with no program. A requester that queued before it
    // could see the flag is caught by this sweep instead of waiting for a creation command that
    // will not be read.
    ServeGpuProgramRequests();
}

void GfxDeviceWorker::Drain(ThreadedStreamBuffer& stream)
{
    // The stream cannot be parsed any more; keep consuming it so that the client's writes never
    // block. The client says it is done before its last write (the quit command), so the drain
    // ends only once it has also consumed everything submitted: stopping on the flag alone could
    // leave the ring full under that last write, with no reader left. One byte at a time, since
    // commands need not end on a 4-byte boundary and a longer read could wait for bytes that
    // never come.
    for (;;)
    {
        // The flag is read before the positions. If it is set and the last write has not arrived
        // yet, the loop may end with everything read and released, which leaves that write an
        // empty ring to go into.
        const bool clientDone = m_StopDraining.load(std::memory_order_acquire);
        if (clientDone && stream.GetWriterPosition() == stream.GetReaderPosition())
            break;
        stream.GetReadPointer(1);
        // Released after each byte, so a writer waiting for room sees the space as soon as
        // possible.
        stream.ReadReleaseData();
    }
}

// Both macros rely on names in the code around them: s for the stream and record for the local
// holder struct.
#define ZOLVA_GFX_READ_FIELD(type, name) Read(s, record.name);
#define ZOLVA_GFX_TRANSLATED_FIELD(type, name) GfxTranslateProxy(record.name)
// Reads a row's arguments into a local record of holders.
#define ZOLVA_GFX_WORKER_READ_RECORD(...) \
    struct Record \
    { \
        ZOLVA_GFX_MAP(ZOLVA_GFX_FIELD, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__) \
        char unused; \
    } record; \
    (void)record; \
    ZOLVA_GFX_MAP(ZOLVA_GFX_READ_FIELD, ZOLVA_GFX_NOSEP __VA_OPT__(,) __VA_ARGS__)
namespace
{
    // Work after the forwarded call of a few commands (none for the others).
    template<uint32_t Id, class Record>
    void AfterForwardedCommand(std::integral_constant<uint32_t, Id>, Record&, GfxDevice&, ThreadedStreamBuffer&) {}
    // The id is a type here, so the compiler picks this overload over the general empty one for
    // this command alone and the others pay nothing.
    template<class Record>
    void AfterForwardedCommand(std::integral_constant<uint32_t, kGfxCmd_BeginFrameStats>, Record&, GfxDevice&, ThreadedStreamBuffer&)
    {
        // Starting from 0 makes the total at EndFrameStats cover just the waits since this
        // command.
        workerWaitTicks = 0;
    }
    template<class Record>
    void AfterForwardedCommand(std::integral_constant<uint32_t, kGfxCmd_EndFrameStats>, Record&, GfxDevice& device, ThreadedStreamBuffer&)
    {
        // Busy time only: the time this thread waited for commands is not the device's.
        device.GetFrameStats().accumulatedTime -= (float)GfxWaitTicksToSeconds(workerWaitTicks);
    }
    // The client took a reference on the fence so that it outlives the command.
    template<class Record>
    void AfterForwardedCommand(std::integral_constant<uint32_t, kGfxCmd_InsertGPUFence>, Record& record, GfxDevice&, ThreadedStreamBuffer& s)
    {
        // Dropped only after the device call that used the fence, since this may be the last
        // reference.
        ReleaseGpuFence(GfxTranslateProxy(record.fence));
        // Publishes the read position now instead of leaving it to the periodic release in
        // RunCommands.
        s.ReadReleaseData();
    }
    template<class Record>
    void AfterForwardedCommand(std::integral_constant<uint32_t, kGfxCmd_WaitOnGPUFence>, Record& record, GfxDevice&, ThreadedStreamBuffer& s)
    {
        ReleaseGpuFence(GfxTranslateProxy(record.fence));
        s.ReadReleaseData();
    }
}

// The fields are read by separate statements into record before the device is called. Reading them
// inside the argument list would break the stream, because C++ does not fix the order in which
// arguments are evaluated.
#define ZOLVA_GFX_WORKER_CASE(id, name, submit, ...) \
    case id: \
    { \
        ZOLVA_GFX_WORKER_READ_RECORD(__VA_ARGS__) \
        m_Device->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_FIELD, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); \
        AfterForwardedCommand(std::integral_constant<uint32_t, id>(), record, *m_Device, s); \
        break; \
    }

// The address of the client's answer follows the arguments in the record. The answer is stored
// before the semaphore is signalled, so a client that wakes finds the result complete; the read
// position is published first as well.
#define ZOLVA_GFX_WORKER_QUERY_CASE(id, name, result, ...) \
    case id: \
    { \
        ZOLVA_GFX_WORKER_READ_RECORD(__VA_ARGS__) \
        GfxQueryResult<result>* answer = (GfxQueryResult<result>*)(uintptr_t)ReadA8(s); \
        answer->Store([&]() { return m_Device->name(ZOLVA_GFX_MAP(ZOLVA_GFX_TRANSLATED_FIELD, ZOLVA_GFX_COMMA __VA_OPT__(,) __VA_ARGS__)); }); \
        s.ReadReleaseData(); \
        m_ReplySemaphore.Signal(); \
        break; \
    }

// Calls itself through ExecuteCustom for display lists. Each level has its own stop and release
// counter, so the end of a nested list ends that level only, while a false result passes up
// through all levels.
bool GfxDeviceWorker::RunCommands(ThreadedStreamBuffer& s, bool displayList)
{
    int sinceRelease = 0;
    for (;;)
    {
        const void* idBytes = s.GetReadPointer(4);
        // Null means that the reader has no bytes left before an end marker was seen. Setting the
        // flag here also keeps an enclosing run from reporting the list command as unhandled.
        if (idBytes == nullptr)
        {
            ErrorString("Gfx command stream ended without an end marker");
            m_Failed.store(true, std::memory_order_seq_cst);
            return false;
        }
        uint32_t id;
        // Copied bytewise because an id need not lie on a 4-byte boundary in the stream.
        memcpy(&id, idBytes, 4);
        bool stop = false;
        switch (id)
        {
            ZOLVA_GFX_STREAMED_OPERATIONS(ZOLVA_GFX_WORKER_CASE)
            ZOLVA_GFX_QUERY_OPERATIONS(ZOLVA_GFX_WORKER_QUERY_CASE)
        default:
            if (!ExecuteCustom(s, id, displayList, stop))
            {
                if (!HasFailed()) // a nested display list has already reported its own command
                    CommandNotHandled((int)id, s);
                return false;
            }
            break;
        }
        // Read after the command has run, so the published counter is the one the device holds
        // once the frame has begun.
        if (id == kGfxCmd_BeginFrame)
            m_FrameCounter.store(m_Device->GetFrameCounter(), std::memory_order_release);
        // Set after the command has finished. While a command runs, the field still names the one
        // before it, which is what CommandNotHandled prints as the last command.
        m_LastCommand = id;
        if (stop)
            return true;
        // Only the main stream has a writer waiting for room; a display list is read from its own
        // memory. With an interval of 64, the 64th command since the last periodic release
        // publishes the position, and commands that release by themselves do not reset the count.
        if (!displayList && ++sinceRelease >= kReleaseInterval)
        {
            s.ReadReleaseData();
            sinceRelease = 0;
        }
    }
}

namespace
{
    // The record is just the proxy's address. The description is read from the proxy and the
    // device's state written back into it, so the proxy must stay alive until this command has
    // run.
    template<class Proxy, class GfxState, class DeviceState>
    void CreateState(ThreadedStreamBuffer& s, GfxDevice* device, const DeviceState* (GfxDevice::*create)(const GfxState&))
    {
        Proxy* proxy = (Proxy*)(uintptr_t)ReadA8(s);
        proxy->internalState = (device->*create)(proxy->sourceState);
    }
}

// Returns true when the command was handled and false when it is unknown, misplaced or a nested
// list failed. stop is set only by the commands that end the current run.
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
        // All nine words must be consumed to reach the data behind them, although only r[0] and
        // r[2] to r[6] are used.
        uint32_t r[9];
        memcpy(r, s.GetReadPointer(sizeof(r)), sizeof(r));
        const uint32_t size = r[2];
        // Scratch memory is needed only when the data comes in pieces through the stream. It grows
        // and is kept for later commands, so a run of uploads settles on one allocation.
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
        // Byte 0 says whether the client waits for this present, and the interval is at offset 4.
        // A negative interval means the plain present: -1 calls PresentFrame, while 0 calls
        // PresentFrameWithInterval(0).
        uint8_t record[12];
        memcpy(record, s.GetReadPointer(12), 12);
        int32_t interval;
        memcpy(&interval, record + 4, 4);
        if (interval < 0)
            m_Device->PresentFrame();
        else
            m_Device->PresentFrameWithInterval(interval);
        // Signalled only on request, since permits nobody takes would let a later wait through too
        // early.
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
        // The fence value is stored before the signal, so a waiter that wakes and reads
        // GetCompletedCPUFence finds at least this fence.
        completedCPUFence.store(fence, std::memory_order_release);
        m_CPUFenceSemaphore.Signal();
        return true;
    }
    case kGfxCmd_WorkerGivesDeviceUp:
        // The device is given up before the reply, so that the client can acquire it as soon as it
        // wakes.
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
        // Only the low byte carries the flag, so the other three are masked off: 0x00000100 reads
        // as false and 0x00000101 as true.
        const bool color = (ReadU32(s) & 0xFF) != 0;
        record->deviceSurface = m_Device->AllocRenderSurface(color);
        return true;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        RenderSurfaceBase* record = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        m_Device->DeallocRenderSurface(GfxDeviceSurface(record));
        // Freed here and not by the client, because commands earlier in the stream may still refer
        // to the record. The device surface has to be looked up from it first.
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
        // After alignment to 8 bytes come 16 bytes with the format at offset 0 and the record's
        // address at offset 8, then a whole RenderSurfaceBase by value.
        s.AlignReadOffset(8);
        uint8_t block[16];
        memcpy(block, s.GetReadPointer(16), 16);
        uint32_t format;
        uint64_t record;
        memcpy(&format, block, 4);
        memcpy(&record, block + 8, 8);
        // An aligned local copy, so that the description can be read as a RenderSurfaceBase
        // wherever its bytes lay in the stream.
        alignas(RenderSurfaceBase) unsigned char fields[sizeof(RenderSurfaceBase)];
        memcpy(fields, s.GetReadPointer(sizeof(RenderSurfaceBase)), sizeof(RenderSurfaceBase));
        CreateClientSurfacePlatform(*m_Device, (RenderSurfaceBase*)(uintptr_t)record, *reinterpret_cast<const RenderSurfaceBase*>(fields), (int)format,
                                    id == kGfxCmd_CreateColorRenderSurfacePlatform);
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
        // Copied out of the stream first, so the translation works on a local setup and not on the
        // recorded bytes.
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
        ThreadedDisplayList* list = (ThreadedDisplayList*)(uintptr_t)ReadA8(s);
        // The patched values lie in the calling stream right behind the list's address, so they
        // must be read before the nested run and before the next command id.
        list->ReadPatchedValues(s);
        ThreadedStreamBuffer reader(list->GetData(), list->GetSize());
        const bool ok = RunCommands(reader, true);
        // Released once the nested run no longer reads the list's memory, whether or not it
        // succeeded.
        list->Release();
        return ok;
    }
    case kGfxCmd_EndOfList:
        // An end marker outside a display list is treated like an unknown command and stops the
        // worker.
        if (!displayList)
            return false;
        stop = true;
        return true;
    case kGfxCmd_Quit:
        if (displayList)
            return false;
        // RunCommands returns right after this command without its periodic release, so the
        // position is published here.
        s.ReadReleaseData();
        m_ReplySemaphore.Signal();
        stop = true;
        return true;
    case kGfxCmd_SetShadersMainThread:
    {
        s.AlignReadOffset(8);
        // Holds the program addresses of all stages, then the parameter addresses in the same
        // order: stage 1 uses record[1] and record[kShaderStageCount + 1].
        uint64_t record[2 * kShaderStageCount];
        memcpy(record, s.GetReadPointer(sizeof(record)), sizeof(record));
        GfxShaderStages shaders;
        GfxShaderValueBuffers values = {};
        std::vector<uint8_t> storage[kShaderStageCount];
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            shaders.programs[i] = (GpuProgram*)(uintptr_t)record[i];
            shaders.parameters[i] = (const GpuProgramParameters*)(uintptr_t)record[kShaderStageCount + i];
        }
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            // Value bytes follow only for stages with both a program and parameters. Reading a
            // size for any other stage would take it from the next stage's data.
            if (shaders.programs[i] == nullptr || shaders.parameters[i] == nullptr)
                continue;
            const uint32_t size = ReadU32(s);
            storage[i].resize(size);
            const void* data = ReadBufferData(s, size, false, storage[i].data());
            // Streamed bytes are already in storage; bytes handed back at another address are
            // copied there. Each stage thus has its own writable block, alive until the device
            // call below has returned.
            if (data != nullptr && data != storage[i].data() && size != 0)
                memcpy(storage[i].data(), data, size);
            values.data[i] = storage[i].data();
            values.size[i] = size;
        }
        m_Device->SetShadersThreadable(shaders, values);
        m_Device->ClearMatrixDirtyBits();
        return true;
    }
    case kGfxCmd_CreateGpuProgram:
        // The command has no arguments: it only marks the point in the stream at which the queue
        // is to be served.
        ServeGpuProgramRequests();
        return true;
    case kGfxCmd_BeginRenderPassImpl:
    {
        RenderPassSetup setup;
        // Each list is preceded by its count. One subpass with no inputs and two colours reads as
        // 1, 0, 2, two indices and the depth flag; the attachments and the depth index follow.
        setup.subPasses.resize((size_t)ReadA8(s));
        for (SubPassDesc& sub : setup.subPasses)
        {
            for (std::vector<int>* list : {&sub.inputAttachments, &sub.colorAttachments})
            {
                list->resize((size_t)ReadA8(s));
                for (int& index : *list)
                    index = (int)ReadU32(s);
            }
            sub.readOnlyDepth = (ReadU32(s) & 0xFF) != 0;
        }
        setup.attachments.resize((size_t)ReadA8(s));
        for (RenderPassAttachment& attachment : setup.attachments)
        {
            // Aligned for each element, because the attachment is read as a whole typed value.
            s.AlignReadOffset(8);
            attachment = s.ReadValue<RenderPassAttachment>();
        }
        setup.depthAttachment = (int)ReadU32(s);
        TranslateRenderPassSetup(setup);
        m_Device->BeginRenderPass(setup);
        return true;
    }
    case kGfxCmd_NextSubPassImpl:
        m_Device->NextSubPass();
        return true;
    case kGfxCmd_EndRenderPassImpl:
        m_Device->EndRenderPass();
        return true;
    case kGfxCmd_BeginDisplay:
        m_Device->BeginDisplay((int)ReadU32(s));
        return true;
    case kGfxCmd_DestroyGpuProgram:
        m_Device->DestroyGpuProgram((GpuProgram*)(uintptr_t)ReadA8(s));
        return true;
    case kGfxCmd_SetRenderSurfaceTexture:
    {
        RenderSurfaceBase* record = (RenderSurfaceBase*)(uintptr_t)ReadA8(s);
        const TextureID previous = ReadU32(s);
        m_Device->SetRenderSurfaceTexture(CopyRecordIntoDeviceSurface(record), previous);
        return true;
    }
    case kGfxCmd_SynchronizeStats:
    {
        // GetStatsCopy may run on another thread at the same time, and the lock keeps it from
        // seeing a half-copied structure.
        std::lock_guard<std::mutex> guard(m_StatsLock);
        m_StatsCopy = m_Device->GetFrameStats();
        return true;
    }
    case kGfxCmd_InitializeBuffer:
    case kGfxCmd_UpdateBuffer:
    {
        GfxBuffer* buffer = (GfxBuffer*)(uintptr_t)ReadA8(s);
        const bool hasData = (ReadU32(s) & 0xFF) != 0;
        const uint32_t flags = ReadU32(s);
        const void* data = nullptr;
        if (hasData)
        {
            // The byte count is not in the record. It comes from the buffer's description, which
            // must still have the size the data was written with, or the next command would be
            // read from the wrong place.
            const uint32_t size = buffer->desc.size;
            if (ChooseDataForm(s, size, false) == kDataStreamed && m_Scratch.size() < size)
                m_Scratch.resize(size);
            data = ReadBufferData(s, size, false, m_Scratch.data());
        }
        if (id == kGfxCmd_InitializeBuffer)
            m_Device->InitializeBuffer(buffer, data, flags);
        else
            m_Device->UpdateBuffer(buffer, data, flags);
        return true;
    }
    case kGfxCmd_EndBufferWrite:
    {
        GfxBuffer* buffer = (GfxBuffer*)(uintptr_t)ReadA8(s);
        const size_t offset = (size_t)ReadA8(s);
        const size_t size = (size_t)ReadA8(s);
        if (ChooseDataForm(s, size, false) == kDataStreamed && m_Scratch.size() < size)
            m_Scratch.resize(size);
        // The data is read before the device is asked for its memory, so the stream stays in step
        // even if BeginBufferWrite returns null; the write is then ended with a size of 0.
        const void* data = ReadBufferData(s, size, false, m_Scratch.data());
        void* target = m_Device->BeginBufferWrite(buffer, offset, size);
        if (target != nullptr && data != nullptr)
            memcpy(target, data, size);
        m_Device->EndBufferWrite(buffer, target != nullptr ? size : 0);
        return true;
    }
    case kGfxCmd_SetShaderPropertiesCopied:
    {
        gfx_stream::BytesField bytes;
        gfx_stream::Read(s, bytes);
        // The sheet points into the stream's bytes (or the streamed copy) without owning them.
        ShaderPropertySheet sheet(kMemTempAlloc);
        // If the bytes cannot be attached, the device call is left out, but the record has been
        // consumed and the stream goes on.
        if (sheet.AttachFlattened((const uint8_t*)bytes.value.data, bytes.value.size))
            m_Device->SetShaderPropertiesCopied(sheet);
        return true;
    }
    case kGfxCmd_SetShaderPropertiesShared:
    {
        ShaderPropertySheet* sheet = (ShaderPropertySheet*)(uintptr_t)ReadA8(s);
        m_Device->SetShaderPropertiesShared(*sheet);
        // The command holds a reference on the sheet, which is given back only after the device
        // has used it.
        sheet->Release();
        return true;
    }
    case kGfxCmd_SubmitConstantBufferUploads:
    {
        JobGroup* group = (JobGroup*)(uintptr_t)ReadA8(s);
        const uint32_t version = ReadU32(s);
        // The fence is rebuilt from the group's address and version, so that the worker can wait
        // for jobs the client scheduled.
        JobFence fence(group, version);
        const uint32_t count = ReadU32(s);
        std::vector<void*> blocks(count);
        // Sized up front and kept until the end of the case, because the names passed to the
        // upload are taken from these fields.
        std::vector<gfx_stream::StringField> nameFields(count);
        std::vector<const char*> names(count);
        std::vector<size_t> sizes(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            blocks[i] = (void*)(uintptr_t)ReadA8(s);
            gfx_stream::Read(s, nameFields[i]);
            sizes[i] = (size_t)ReadA8(s);
        }
        for (uint32_t i = 0; i < count; ++i)
            names[i] = GfxTranslateProxy(nameFields[i]);
        // The jobs behind the fence must have finished before the upload reads the blocks.
        SyncFence(fence);
        GfxUploadConstantBufferBlocks(*m_Device, blocks, names, sizes);
        return true;
    }
    case kGfxCmd_DeleteBuffer:
        m_Device->DeleteBuffer((GfxBuffer*)(uintptr_t)ReadA8(s));
        return true;
    case kGfxCmd_CreateComputeProgram:
    {
        ClientComputeProgram* handle = (ClientComputeProgram*)(uintptr_t)ReadA8(s);
        gfx_stream::StringField name;
        gfx_stream::Read(s, name);
        gfx_stream::BytesField code;
        gfx_stream::Read(s, code);
        // The client's handle exists before the program does; later commands in the stream find
        // the device's program through it.
        handle->device = m_Device->CreateComputeProgram(code.value, GfxTranslateProxy(name));
        return true;
    }
    case kGfxCmd_DestroyComputeProgram:
    {
        ClientComputeProgram* handle = (ClientComputeProgram*)(uintptr_t)ReadA8(s);
        m_Device->DestroyComputeProgram(handle->device);
        // Deleted on this thread, after the commands before it in the stream have finished with
        // the handle.
        delete handle;
        return true;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        const uint32_t count = ReadU32(s);
        std::vector<ClientComputeConstantBuffer*> handles(count);
        std::vector<uint32_t> sizes(count);
        // The device works on a plain array: creation fills it and the results are copied back
        // into the handles, while destruction gets the values gathered from them.
        std::vector<ComputeConstantBufferHandle> device(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            handles[i] = (ClientComputeConstantBuffer*)(uintptr_t)ReadA8(s);
            sizes[i] = handles[i] != nullptr ? handles[i]->size : 0;
            device[i] = handles[i] != nullptr ? handles[i]->device : nullptr;
        }
        if (id == kGfxCmd_CreateComputeConstantBuffers)
        {
            m_Device->CreateComputeConstantBuffers((int)count, sizes.data(), device.data());
            for (uint32_t i = 0; i < count; ++i)
                handles[i]->device = device[i];
        }
        else
        {
            m_Device->DestroyComputeConstantBuffers((int)count, device.data());
            for (ClientComputeConstantBuffer* handle : handles)
                delete handle;
        }
        return true;
    }
    default:
        // The last place an id is looked up. A false result goes back to RunCommands, which
        // reports the command and stops.
        return ExecuteThreadedObjectCommand(s, id, *m_Device, m_ReplySemaphore);
    }
}
