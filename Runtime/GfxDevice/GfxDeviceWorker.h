#pragma once

// The worker that replays the device command stream on the real device: on its own thread
// ("ZolvaGfxDeviceWorker") for a threaded client, or in place for display lists of an unthreaded
// client. It translates client proxies into the real device's objects and answers the client's
// waits through its semaphores.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <atomic>
#include <mutex>
#include <vector>

class AtomicQueue;

// A GPU program asked for by a thread that does not own the real device: the requester queues it
// with its own copy of the source and waits on the request's semaphore; the worker makes the
// program, stores it through program and signals. One waiter, one signal per request.
struct GpuProgramCreationRequest
{
    GpuProgramCreationRequest() : source(kMemDynamicArray) {}
    int programType = 0;
    dynamic_array<unsigned char> source;
    GpuProgramCreationRecord* info = nullptr;
    GpuProgram** program = nullptr;
    Semaphore done;
};
// Makes one requested program (context: whatever the server passed along).
typedef GpuProgram* (*GpuProgramCreateFunction)(void* context, int programType, GfxBytes source, GpuProgramCreationRecord& info);

class GfxDeviceWorker
{
public:
    // Commands since the last release after which the read position is published anyway.
    enum { kReleaseInterval = 64 };

    GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream);
    virtual ~GfxDeviceWorker();

    // Starts the thread that reads the stream until quit. Returns once that thread owns the real
    // device (and, with handOverOwnership, has acquired it), so that no call from the starting
    // thread can reach the device before the worker holds it.
    void Start(bool handOverOwnership = false);
    // Waits for the thread to end (after it read quit, or after a failure once drained).
    void Join();

    // Executes commands of the stream until quit (true), the end of a display list (true) or a
    // command it does not know (false: logged, the worker stops).
    virtual bool RunCommands(ThreadedStreamBuffer& stream, bool displayList);
    // Reports an id without a handler (with the last command executed); the worker then stops,
    // since the length of a record it does not know cannot be skipped.
    virtual void CommandNotHandled(int id, ThreadedStreamBuffer& stream);
    // The processor the thread may run on: any.
    virtual int GetThreadProcessor() const { return -1; }
    // The priority the thread starts with: the highest of the engine's levels, since the main
    // thread waits on this thread every frame.
    virtual int GetThreadPriority() const { return kRealtimePriority; }
    // The thread's procedure: takes the real device and serves the main stream until quit (or,
    // after an unhandled command, drains it until the client is done).
    void RunThread();

    // Sequentially consistent: a requester that queued a program and then sees no failure knows
    // a failing worker will still serve its request.
    bool HasFailed() const { return m_Failed.load(std::memory_order_seq_cst); }
    // After a failure the thread keeps releasing the ring so that the client never blocks on it;
    // this ends that drain.
    void StopDraining() { m_StopDraining.store(true, std::memory_order_release); }

    Semaphore& GetReplySemaphore() { return m_ReplySemaphore; }
    Semaphore& GetPresentDoneSemaphore() { return m_PresentDoneSemaphore; }
    Semaphore& GetCPUFenceSemaphore() { return m_CPUFenceSemaphore; }
    uint32_t GetCompletedCPUFence() const { return completedCPUFence.load(std::memory_order_acquire); }
    uint32_t GetLastCommand() const { return m_LastCommand; }
    // The real device's frame counter as of the last frame start this worker ran.
    int GetFrameCounter() const { return m_FrameCounter.load(std::memory_order_acquire); }
    // The priority the thread was given when it started.
    int GetRunningThreadPriority() const { return m_Thread.GetPriority(); }
    // Program creation for threads that do not own the device. Any thread pushes a request (the
    // source is copied; *program is set to none) and then waits for it with
    // WaitForGpuProgramRequest, which frees it. The worker serves the whole queue when it reaches
    // the creation command (or at once when it has stopped, answering none).
    static GpuProgramCreationRequest* PushGpuProgramRequest(AtomicQueue& queue, int programType, GfxBytes source, GpuProgramCreationRecord& info, GpuProgram** program);
    static void WaitForGpuProgramRequest(GpuProgramCreationRequest* request);
    // Serves every queued request with create (none: every answer is none); returns how many.
    static int ServeGpuProgramRequests(AtomicQueue& queue, GpuProgramCreateFunction create, void* context);
    AtomicQueue& GetProgramRequestQueue() { return *programRequestQueue; }
    // Serves this worker's queue with the real device (none once the worker has failed).
    void ServeGpuProgramRequests();
    // The real device's statistics as of the last statistics command.
    GfxDeviceStats GetStatsCopy()
    {
        std::lock_guard<std::mutex> guard(m_StatsLock);
        return m_StatsCopy;
    }
    void SetCompletedCPUFenceForTests(uint32_t fence) { completedCPUFence.store(fence, std::memory_order_release); }

private:
    void Drain(ThreadedStreamBuffer& stream);
    bool ExecuteCustom(ThreadedStreamBuffer& stream, uint32_t id, bool displayList, bool& stop);

    GfxDevice* m_Device;
    ThreadedStreamBuffer* m_Stream;
    Thread m_Thread;
    bool m_Started = false;
    bool m_HandOverOwnership = false;
    Semaphore m_TookDevice;
    Semaphore m_ReplySemaphore;
    Semaphore m_PresentDoneSemaphore;
    Semaphore m_CPUFenceSemaphore;
    std::atomic<uint32_t> completedCPUFence{0};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_StopDraining{false};
    uint32_t m_LastCommand = 0;
    std::atomic<int> m_FrameCounter{0};
    std::vector<char> m_Scratch;
    AtomicQueue* programRequestQueue;
    std::mutex m_StatsLock;
    GfxDeviceStats m_StatsCopy;
};

// The platform's program-creation requests, by the names its glue knows them: a request is made
// and queued on the requesting thread, and the worker thread serves the queue with the real device.
GpuProgramCreationRequest* CreateGpuProgramRequest(AtomicQueue& queue, int programType, GfxBytes source, GpuProgramCreationRecord& info, GpuProgram** program);
int ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice* device);
// The worker thread's entry (self: the worker).
void* GfxDeviceWorkerThreadEntry(void* self);
// Allocates a worker over the real device and its command stream (not started).
GfxDeviceWorker* CreateGfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream);


// Time blocked on the command stream, in ticks of the wait clock (mach_absolute_time unless a test
// replaced it); subtracted from the frame time of the statistics so that it counts busy time only.
// Each total is written by one thread: the main thread's by the stream's writer, the worker's by
// its reader. Statistics frames clear them (10112 on the worker, BeginFrameStats on the client).
extern uint64_t mainThreadWaitTicks;
extern uint64_t workerWaitTicks;
// Stream wait callbacks: true just before the thread blocks, false once it woke.
void AccumulateMainThreadWaitTime(bool waiting);
void AccumulateRenderThreadWaitTime(bool waiting);
// Replaces the clock of the wait accounting (null: mach_absolute_time again).
void SetGfxWaitClockForTests(uint64_t (*clock)());
// ticks as seconds (through the time base).
double GfxWaitTicksToSeconds(uint64_t ticks);

// True when fence has been passed by completed (fences count up modulo 2^32).
inline bool GfxCPUFencePassed(uint32_t completed, uint32_t fence) { return (int32_t)(completed - fence) >= 0; }
// The fence after fence: 0 is never handed out.
inline uint32_t GfxNextCPUFence(uint32_t fence) { return fence + 1 == 0 ? 1 : fence + 1; }
