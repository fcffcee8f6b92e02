// Start-up and shut-down of the engine's job system, in a process of its own.

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestHelpers.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Jobs/ScriptingHandleRecords.h"
#include "Runtime/Threading/AtomicNodePool.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

using namespace jobtest;

namespace
{
    struct ProcessorOverride
    {
        explicit ProcessorOverride(int count) { systeminfo::SetProcessorCountOverride(count); }
        ~ProcessorOverride() { systeminfo::SetProcessorCountOverride(0); }
    };

    // The node pool keeps its chunks for the life of the process, as many as were in use at once:
    // that depends on how the queued work met the workers, so the chunks are left out. The two
    // labels may share one allocator: it is counted once then.
    size_t ThreadLabelBytes()
    {
        BaseAllocator* thread = GetMemoryManager().GetAllocator(kMemThread);
        BaseAllocator* scheduler = GetMemoryManager().GetAllocator(kMemJobScheduler);
        size_t bytes = thread->GetAllocatedMemorySize() - atomicnodepool::GetChunkCount() * atomicnodepool::kChunkBytes;
        if (scheduler != thread)
            bytes += scheduler->GetAllocatedMemorySize();
        return bytes;
    }

    struct NameSet
    {
        std::mutex mutex;
        std::set<std::string> names;
    };

    void RecordName(void* data, unsigned)
    {
        NameSet* set = static_cast<NameSet*>(data);
        Thread::Sleep(0.002);
        std::lock_guard<std::mutex> lock(set->mutex);
        set->names.insert(CurrentThreadName());
    }
}

TEST(JobSystemStartup, OneProcessorStillGetsOneWorker)
{
    ProcessorOverride processors(1);
    CreateJobSystem();
    EXPECT_TRUE(IsJobSystemCreated());
    EXPECT_EQ(1, GetJobWorkerCount());
    std::atomic<int> count(0);
    JobFence fence;
    ScheduleJobForEach(fence, [](void* c, unsigned) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &count, 100, nullptr);
    SyncFence(fence);
    EXPECT_EQ(100, count.load());
    StopJobSystem();
    DestroyJobSystem();
    EXPECT_FALSE(IsJobSystemCreated());
    EXPECT_EQ(0, GetJobWorkerCount());
}

TEST(JobSystemStartup, ManyProcessorsAreCappedAt128Workers)
{
    ProcessorOverride processors(200);
    CreateJobSystem();
    EXPECT_EQ(128, GetJobWorkerCount());
    EXPECT_EQ(128, GetJobQueue().GetWorkerCount());
    EXPECT_EQ(16, ComputeJobCount(1000000, 1));
    StopJobSystem();
    DestroyJobSystem();
}

TEST(JobSystemStartup, WorkersCarryTheirNamesAndCreatingTwiceIsRefused)
{
    ProcessorOverride processors(4);
    CreateJobSystem();
    {
        LogCapture log;
        CreateJobSystem();
        log.Expect(kLogTypeError, "The job system has already been created");
    }
    NameSet names;
    // Handed over and polled, so that only workers run the jobs.
    JobFence fence = GetJobQueue().CreateJobGroup(&RecordName, &names, 12, nullptr, GetJobQueue().GetSentinelFence(), kJobPriorityHandOver);
    ASSERT_TRUE(WaitUntil([&] { return IsFenceDone(fence); }));
    EXPECT_EQ(std::set<std::string>({ "Worker Thread" }), names.names);

    NameSet backgroundNames;
    JobFence background = GetBackgroundJobQueue().GetQueue().CreateJobGroup(&RecordName, &backgroundNames, 4, nullptr, JobFence(), kJobPriorityHandOver);
    ASSERT_TRUE(WaitUntil([&] { return GetBackgroundJobQueue().GetQueue().IsGroupDone(background.group, background.version); }));
    EXPECT_EQ(std::set<std::string>({ "BackgroundWorke" }), backgroundNames.names);

    StopJobSystem();
    DestroyJobSystem();
}

TEST(JobSystemStartup, StopLetsBackgroundWorkFinishAndDestroyReturnsTheMemory)
{
    ProcessorOverride processors(3);
    // One full cycle first, so that lazily created process-wide state is in place.
    CreateJobSystem();
    StopJobSystem();
    DestroyJobSystem();
    const size_t before = ThreadLabelBytes();

    CreateJobSystem();
    EXPECT_TRUE(GlobalCallbacks::Get().beforeDomainUnload.IsRegistered(&ReleaseScriptingHandleRecords));
    std::atomic<int> backgroundDone(0);
    for (int i = 0; i < 40; ++i)
    {
        GetBackgroundJobQueue().ScheduleJob([](void* c) {
            Thread::Sleep(0.001);
            static_cast<std::atomic<int>*>(c)->fetch_add(1);
        }, &backgroundDone);
    }
    // Work of the main queue, including a waited-for group and a dispatcher batch.
    std::atomic<int> count(0);
    JobFence fences[8];
    for (JobFence& fence : fences)
        ScheduleJob(fence, [](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &count);
    SyncFences(fences, 8);
    for (JobFence& fence : fences)
        SyncFence(fence);
    GetGlobalJobBatchDispatcher().ScheduleJob(fences[0], [](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &count);
    SyncFence(fences[0]); // waiting starts the held group
    EXPECT_EQ(9, count.load());

    StopJobSystem();
    EXPECT_EQ(40, backgroundDone.load());
    DestroyJobSystem();
    EXPECT_FALSE(GlobalCallbacks::Get().beforeDomainUnload.IsRegistered(&ReleaseScriptingHandleRecords));
    EXPECT_EQ(before, ThreadLabelBytes());
}
