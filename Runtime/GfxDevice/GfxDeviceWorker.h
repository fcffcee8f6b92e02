#pragma once

// The worker that replays the device command stream on the real device: on its own thread
// ("ZolvaGfxDeviceWorker") for a threaded client, or in place for display lists of an unthreaded
// client. It translates client proxies into the real device's objects and answers the client's
// waits through its semaphores.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

struct GpuProgramCreationRequest;

class GfxDeviceWorker
{
public:
    // Commands since the last release after which the read position is published anyway.
    enum { kReleaseInterval = 64 };

    GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* stream);
    ~GfxDeviceWorker();

    // Starts the thread that reads the stream until quit.
    void Start(bool handOverOwnership = false);
    // Waits for the thread to end (after it read quit, or after a failure once drained).
    void Join();

    // Executes commands of the stream until quit (true), the end of a display list (true) or a
    // command it does not know (false: logged, the worker stops).
    bool RunCommands(ThreadedStreamBuffer& stream, bool displayList);

    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // After a failure the thread keeps releasing the ring so that the client never blocks on it;
    // this ends that drain.
    void StopDraining() { m_StopDraining.store(true, std::memory_order_release); }

    Semaphore& GetReplySemaphore() { return m_ReplySemaphore; }
    Semaphore& GetPresentDoneSemaphore() { return m_PresentDoneSemaphore; }
    Semaphore& GetCPUFenceSemaphore() { return m_CPUFenceSemaphore; }
    uint32_t GetCompletedCPUFence() const { return m_CompletedCPUFence.load(std::memory_order_acquire); }
    uint32_t GetLastCommand() const { return m_LastCommand; }
    // The real device's frame counter as of the last frame start this worker ran.
    int GetFrameCounter() const { return m_FrameCounter.load(std::memory_order_acquire); }
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    // Program creation for threads that do not own the device: queued here, served when the
    // worker reaches the queue's command (or at once when the worker has stopped).
    void PushGpuProgramRequest(GpuProgramCreationRequest* request);
    void ServeGpuProgramRequests();
    // The real device's statistics as of the last statistics command.
    GfxDeviceStats GetStatsCopy()
    {
        std::lock_guard<std::mutex> guard(m_StatsLock);
        return m_StatsCopy;
    }
    void SetCompletedCPUFenceForTests(uint32_t fence) { m_CompletedCPUFence.store(fence, std::memory_order_release); }

private:
    static void* ThreadEntry(void* self);
    void Fail(uint32_t id);
    void Drain(ThreadedStreamBuffer& stream);
    bool ExecuteCustom(ThreadedStreamBuffer& stream, uint32_t id, bool displayList, bool& stop);

    GfxDevice* m_Device;
    ThreadedStreamBuffer* m_Stream;
    Thread m_Thread;
    bool m_Started = false;
    bool m_HandOverOwnership = false;
    Semaphore m_ReplySemaphore;
    Semaphore m_PresentDoneSemaphore;
    Semaphore m_CPUFenceSemaphore;
    std::atomic<uint32_t> m_CompletedCPUFence{0};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_StopDraining{false};
    uint32_t m_LastCommand = 0;
    std::atomic<int> m_FrameCounter{0};
    std::vector<char> m_Scratch;
    std::mutex m_ProgramLock;
    std::deque<GpuProgramCreationRequest*> m_ProgramRequests;
    std::mutex m_StatsLock;
    GfxDeviceStats m_StatsCopy;
};

// True when fence has been passed by completed (fences count up modulo 2^32).
inline bool GfxCPUFencePassed(uint32_t completed, uint32_t fence) { return (int32_t)(completed - fence) >= 0; }
// The fence after fence: 0 is never handed out.
inline uint32_t GfxNextCPUFence(uint32_t fence) { return fence + 1 == 0 ? 1 : fence + 1; }
