/*
 * Owns the process-wide main job queue, background queue and global batch dispatcher, and hands
 * out references to them. The expected order is create, stop, destroy: stopping shuts the queues
 * down but leaves the objects allocated, and destroying deletes them and nulls the pointers.
 * s_JobQueue doubles as the flag that the system exists, so all three steps test it first.
 */
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobSystemWorkers.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/ScriptingHandleRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threading/ProcessorCount.h"

namespace
{
    JobQueue* s_JobQueue = nullptr;
    BackgroundJobQueue* s_BackgroundJobQueue = nullptr;
    JobBatchDispatcher* s_GlobalDispatcher = nullptr;

    const char* const kJobQueueName = "Zolva Job System";
    const char* const kJobWorkerThreadName = "Worker Thread";
}

// Clamps from both ends: 8 processors give 7 workers, 200 give 199 and then 128, and 0 gives -1,
// then 0, and finally 1.
int ComputeJobWorkerCount(int processorCount)
{
    int workers = processorCount - 1;
    if (workers < 0)
        workers = 0;
    if (workers > kMaxJobWorkers)
        workers = kMaxJobWorkers;
    return workers < 1 ? 1 : workers;
}

void CreateJobSystem()
{
    CreateJobSystemWithWorkers(0);
}

void CreateJobSystemWithWorkers(int workerCount)
{
    if (s_JobQueue != nullptr)
    {
        ErrorString("The job system has already been created");
        return;
    }
    CreateJobFreeLists();
    // A positive request is only capped, so 200 becomes 128; zero or a negative number falls back
    // to the processor count.
    const int workers = workerCount > 0 ? (workerCount < 128 ? workerCount : 128) : ComputeJobWorkerCount(systeminfo::GetProcessorCount());
    s_JobQueue = ZOLVA_NEW(JobQueue, kMemJobScheduler)(workers, kJobWorkerTempAllocatorSize, -1, 0, kJobQueueName, kJobWorkerThreadName);
    s_BackgroundJobQueue = ZOLVA_NEW(BackgroundJobQueue, kMemJobScheduler)();
    s_GlobalDispatcher = ZOLVA_NEW(JobBatchDispatcher, kMemJobScheduler)(0, JobBatchDispatcher::kNeverKick);

    CallbackArray& beforeDomainUnload = GlobalCallbacks::Get().beforeDomainUnload;
    // The check keeps a single registration if the callback is already in the list.
    if (!beforeDomainUnload.IsRegistered(&ReleaseScriptingHandleRecords))
        beforeDomainUnload.Register(&ReleaseScriptingHandleRecords);
}

void StopJobSystem()
{
    if (s_JobQueue == nullptr)
        return;
    // Must precede the queue shutdown, so that collected jobs are handed over before the workers
    // are told to quit.
    s_GlobalDispatcher->KickJobs();
    s_JobQueue->Shutdown(JobQueue::kQuitImmediately);
    s_BackgroundJobQueue->Shutdown();
}

void DestroyJobSystem()
{
    if (s_JobQueue == nullptr)
        return;
    ZOLVA_DELETE(s_GlobalDispatcher, kMemJobScheduler);
    s_GlobalDispatcher = nullptr;
    ZOLVA_DELETE(s_BackgroundJobQueue, kMemJobScheduler);
    s_BackgroundJobQueue = nullptr;
    ZOLVA_DELETE(s_JobQueue, kMemJobScheduler);
    // From here IsJobSystemCreated returns false and a new system can be created; after
    // StopJobSystem alone it still returns true.
    s_JobQueue = nullptr;
    DestroyJobFreeLists();
    ReleaseJobWaitSemaphoreOfCurrentThread();

    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseScriptingHandleRecords);
}

bool IsJobSystemCreated()
{
    return s_JobQueue != nullptr;
}

JobQueue& GetJobQueue()
{
    AssertMsg(s_JobQueue != nullptr, "The job system has not been created");
    return *s_JobQueue;
}

int GetJobWorkerCount()
{
    return s_JobQueue != nullptr ? s_JobQueue->GetWorkerCount() : 0;
}

JobBatchDispatcher& GetGlobalJobBatchDispatcher()
{
    return *s_GlobalDispatcher;
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    AssertMsg(s_BackgroundJobQueue != nullptr, "The job system has not been created");
    return *s_BackgroundJobQueue;
}
