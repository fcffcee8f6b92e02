#pragma once

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryManager.h"

class AtomicQueue;
class AtomicStack;
class JobQueue;

// Long-running work on 16 background workers of their own, and callbacks that background work
// queues for the main thread (run by a player-loop step).
class BackgroundJobQueue
{
public:
    enum
    {
        kWorkerCount = 16,
        kTempAllocatorSize = 0x8000
    };

    typedef void (*MainThreadFunc)(void* userData);

    BackgroundJobQueue();
    // Lets queued work finish; main-thread callbacks still queued are dropped unrun.
    ~BackgroundJobQueue();

    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // One job on the background queue; wait for it with this queue's WaitForGroup (or the
    // fence calls, which also work across queues).
    JobFence ScheduleJob(JobFunc function, void* userData, const JobFence& dependency = JobFence(), int priority = 0);
    // Queues function(userData) for the main thread; any thread.
    void ScheduleMainThreadJob(MainThreadFunc function, void* userData);
    // Main thread: runs every queued callback in the order queued.
    void ExecuteMainThreadJobs();
    // The workers finish the queued work and stop.
    void Shutdown();

    JobQueue& GetQueue() { return *m_Queue; }

private:
    struct CallbackRecord
    {
        MainThreadFunc function;
        void* userData;
    };

    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeNodes;
    MemLabelId m_Label;
};

// The engine's background queue (exists from CreateJobSystem to DestroyJobSystem).
BackgroundJobQueue& GetBackgroundJobQueue();
