// Stress of the job system, meant to be run under ThreadSanitizer as well as in the normal
// build (see docs/Testing.md): many small groups with dependencies, combine steps, batches,
// hand-overs, waits from the main thread and from jobs, and scheduling from several threads at
// once. Bounded in work, not time.

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestHelpers.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace jobtest;

namespace
{
    struct Counters
    {
        std::atomic<int64_t> jobs{0};
        std::atomic<int64_t> combines{0};
        std::atomic<int64_t> orderErrors{0};
    };

    // Each stage checks that the stage it depends on has completed all of its jobs.
    struct Stage
    {
        Counters* counters;
        Stage* previous;
        int jobCount;
        std::atomic<int> done{0};
        std::atomic<int> combined{0};
    };

    void StageJob(void* data, unsigned)
    {
        Stage* stage = static_cast<Stage*>(data);
        if (stage->previous != nullptr && stage->previous->combined.load() != 1)
            stage->counters->orderErrors.fetch_add(1);
        stage->done.fetch_add(1);
        stage->counters->jobs.fetch_add(1);
    }

    void StageCombine(void* data)
    {
        Stage* stage = static_cast<Stage*>(data);
        if (stage->done.load() != stage->jobCount)
            stage->counters->orderErrors.fetch_add(1);
        stage->combined.fetch_add(1);
        stage->counters->combines.fetch_add(1);
    }

    // A job that itself schedules a parallel-for and waits for it (a worker waiting helps).
    struct Nested
    {
        Counters* counters;
        std::atomic<int> inner{0};
    };

    void NestedInner(void* data, unsigned)
    {
        static_cast<Nested*>(data)->inner.fetch_add(1);
        static_cast<Nested*>(data)->counters->jobs.fetch_add(1);
    }

    void NestedOuter(void* data)
    {
        Nested* nested = static_cast<Nested*>(data);
        JobFence fence;
        ScheduleJobForEach(fence, &NestedInner, nested, 8, nullptr, kJobPriorityStartNow);
        SyncFence(fence);
        if (nested->inner.load() != 8)
            nested->counters->orderErrors.fetch_add(1);
    }

    class JobStressTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Created = !IsJobSystemCreated();
            if (m_Created)
            {
                systeminfo::SetProcessorCountOverride(4);
                CreateJobSystem();
                systeminfo::SetProcessorCountOverride(0);
            }
        }
        void TearDown() override
        {
            if (m_Created)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }
        bool m_Created = false;
    };
}

TEST_F(JobStressTest, ChainsOfForEachGroupsKeepTheirOrder)
{
    const int kRounds = 1000;
    const int kStages = 4;
    Counters counters;
    int64_t expectedJobs = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::unique_ptr<Stage>> stages;
        JobFence previous;
        for (int s = 0; s < kStages; ++s)
        {
            stages.emplace_back(new Stage());
            Stage& stage = *stages.back();
            stage.counters = &counters;
            stage.previous = s > 0 ? stages[s - 1].get() : nullptr;
            stage.jobCount = 1 + (round + s) % 9;
            expectedJobs += stage.jobCount;
            JobFence fence;
            // Alternate hand-over and immediate start; the chain is kicked from its start.
            ScheduleJobForEachDepends(fence, &StageJob, &stage, stage.jobCount, previous, &StageCombine, (round + s) % 2);
            previous = fence;
        }
        SyncFence(previous);
        for (auto& stage : stages)
            EXPECT_EQ(1, stage->combined.load());
    }
    EXPECT_EQ(expectedJobs, counters.jobs.load());
    EXPECT_EQ((int64_t)kRounds * kStages, counters.combines.load());
    EXPECT_EQ(0, counters.orderErrors.load());
}

TEST_F(JobStressTest, BatchesJoinsAndNestedWaitsFromSeveralThreads)
{
    const int kThreads = 3;
    const int kRounds = 300;
    Counters counters;
    std::atomic<int64_t> expectedJobs(0);

    auto body = [&](int) {
        for (int round = 0; round < kRounds; ++round)
        {
            Stage first, second, last;
            first.counters = second.counters = last.counters = &counters;
            first.previous = nullptr;
            second.previous = nullptr;
            first.jobCount = 3 + round % 5;
            second.jobCount = 2;
            last.jobCount = 4;
            Nested nested;
            nested.counters = &counters;
            JobFence finalFence, nestedFence;
            {
                JobBatchDispatcher dispatcher(0, round % 3 == 0 ? 4 : JobBatchDispatcher::kNeverKick);
                JobFence parts[2];
                dispatcher.ScheduleJobForEach(parts[0], &StageJob, &first, first.jobCount, &StageCombine);
                dispatcher.ScheduleJobForEach(parts[1], &StageJob, &second, second.jobCount, &StageCombine);
                JobFence joined;
                CombineFences(joined, dispatcher, parts, 2);
                // last checks only that "second" completed (its previous), joined covers both.
                last.previous = &second;
                dispatcher.ScheduleJobForEach(finalFence, &StageJob, &last, last.jobCount, &StageCombine, joined);
                dispatcher.ScheduleJob(nestedFence, &NestedOuter, &nested);
            }
            SyncFence(finalFence);
            SyncFence(nestedFence);
            if (first.combined.load() != 1 || second.combined.load() != 1 || last.combined.load() != 1)
                counters.orderErrors.fetch_add(1);
            expectedJobs.fetch_add(first.jobCount + second.jobCount + last.jobCount + 8);
        }
    };

    std::vector<std::unique_ptr<threadtest::FunctionThread>> threads;
    for (int t = 1; t < kThreads; ++t)
    {
        threads.emplace_back(new threadtest::FunctionThread([&body, t] { body(t); }, "Scheduler"));
        ASSERT_TRUE(threads.back()->Start());
    }
    body(0); // the main thread too: it sleeps on its semaphore when there is nothing to run
    for (auto& thread : threads)
        thread->Join();

    EXPECT_EQ(expectedJobs.load(), counters.jobs.load());
    EXPECT_EQ(0, counters.orderErrors.load());
}

TEST_F(JobStressTest, ManySmallJobsAndFenceChecksWhileWorkersRecycleGroups)
{
    const int kRounds = 2000;
    const int kSlots = 16;
    // Each slot counts the jobs scheduled into its fence and the jobs that ran: a fence that
    // reads as done must have run every job scheduled into it, even while its group is being
    // recycled and reused by other fences.
    struct Slot
    {
        std::atomic<int> ran{0};
        int scheduled = 0;
    };
    Slot slots[kSlots];
    JobFence fences[kSlots];
    int doneTooEarly = 0;
    int notDoneAfterSync = 0;
    int doneReadings = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const int n = 1 + round % kSlots;
        for (int i = 0; i < n; ++i)
        {
            // Scheduling into a fence waits for what it held.
            ScheduleJob(fences[i], &CountJob, &slots[i].ran, i % 2);
            ++slots[i].scheduled;
        }
        const bool synced = round % 3 == 0;
        if (synced)
            SyncFences(fences, n);
        for (int i = 0; i < n; ++i)
        {
            const bool done = IsFenceDone(fences[i]);
            if (synced && !done)
                ++notDoneAfterSync;
            if (done)
            {
                ++doneReadings;
                if (slots[i].ran.load() != slots[i].scheduled)
                    ++doneTooEarly;
            }
        }
    }
    EXPECT_EQ(0, notDoneAfterSync);
    EXPECT_EQ(0, doneTooEarly);
    EXPECT_GT(doneReadings, 0);
    for (int i = 0; i < kSlots; ++i)
    {
        SyncFence(fences[i]);
        EXPECT_TRUE(IsFenceDone(fences[i]));
        EXPECT_EQ(slots[i].scheduled, slots[i].ran.load()) << "slot " << i;
    }
}

TEST_F(JobStressTest, BackgroundWorkQueuesMainThreadCallbacks)
{
    const int kJobs = 200;
    std::atomic<int> callbacks(0);
    std::atomic<int> jobsDone(0);
    struct Work
    {
        std::atomic<int>* callbacks;
        std::atomic<int>* jobsDone;
    } work = { &callbacks, &jobsDone };
    for (int i = 0; i < kJobs; ++i)
    {
        GetBackgroundJobQueue().ScheduleJob([](void* data) {
            Work* w = static_cast<Work*>(data);
            GetBackgroundJobQueue().ScheduleMainThreadJob([](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }, w->callbacks);
            w->jobsDone->fetch_add(1);
        }, &work);
    }
    // A job counts itself after queueing its callback, so the last callback may run first.
    ASSERT_TRUE(WaitUntil([&] {
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        return callbacks.load() == kJobs && jobsDone.load() == kJobs;
    }));
    EXPECT_EQ(kJobs, callbacks.load());
    EXPECT_EQ(kJobs, jobsDone.load());
}
