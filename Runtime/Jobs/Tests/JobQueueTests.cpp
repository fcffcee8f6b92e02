// The job queue on its own (no engine job system): groups, fences, dependencies, waiting and
// shutdown. Queues with no worker run everything on the waiting thread, which makes the order
// of events exact.

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threading/AtomicNodePool.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestHelpers.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/SpinBudget.h"
#include "Runtime/Threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

using namespace jobtest;

namespace
{
    const uint64_t kTempSize = 0x10000;
    std::atomic<int> s_UnexpectedCombines(0);

    JobFence FenceOf(JobGroup* group)
    {
        return JobFence(group, (uint32_t)(group->state.LoadVersion() + 2));
    }

    bool IsDone(JobQueue& queue, const JobFence& fence)
    {
        return queue.IsGroupDone(fence.group, fence.version);
    }

    void Wait(JobQueue& queue, const JobFence& fence)
    {
        queue.WaitForGroup(fence.group, fence.version);
    }

    // A one-job group that is allocated but not kicked.
    JobGroup* MakeGroup(JobQueue& queue, JobFunc function, void* data, const JobFence& dependency)
    {
        JobGroup* group = queue.AllocateGroup(1, dependency);
        group->last->function = reinterpret_cast<void*>(function);
        group->last->userData = data;
        group->last->flags = 0;
        return group;
    }
}

TEST(JobQueue, MainQueueWorkerCountComesFromTheProcessorCount)
{
    struct Case { int processors; int workers; };
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 8, 7 }, { 129, 128 }, { 200, 128 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.workers, ComputeJobWorkerCount(c.processors)) << c.processors << " processors";
}

TEST(JobQueue, FenceIsDoneWhenEmptyOrFinishedAndStaysDoneAfterTheGroupIsReused)
{
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    EXPECT_TRUE(queue.IsGroupDone(nullptr, 0));

    std::atomic<int> count(0);
    const JobFence first = queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(first.HasGroup());
    EXPECT_FALSE(IsDone(queue, first)); // started, nobody ran it yet
    Wait(queue, first);
    EXPECT_EQ(1, count.load());
    EXPECT_TRUE(IsDone(queue, first));

    // The recycled group comes back first from the free list.
    const JobFence second = queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityHandOver);
    ASSERT_EQ(first.group, second.group);
    EXPECT_NE(first.version, second.version);
    EXPECT_TRUE(IsDone(queue, first));
    EXPECT_FALSE(IsDone(queue, second)); // handed over, not started
    Wait(queue, second);
    EXPECT_EQ(2, count.load());
    EXPECT_TRUE(IsDone(queue, second));
}

TEST(JobQueue, FenceVersionsAreComparedOnTheirLow32Bits)
{
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> count(0);
    JobGroup* group = MakeGroup(queue, &CountJob, &count, JobFence());
    // As if the group had been reused 2^32 times already.
    group->state.Store(group->state.LoadHead(), 0x1FFFFFFFEull);
    const JobFence fence = queue.KickGroup(group, kJobPriorityStartNow);
    EXPECT_EQ(0u, fence.version);
    EXPECT_FALSE(IsDone(queue, fence));
    Wait(queue, fence);
    EXPECT_EQ(1, count.load());
    EXPECT_TRUE(IsDone(queue, fence));
    EXPECT_EQ(0x200000000ull, group->state.LoadVersion());
}

namespace
{
    struct ForEachRecord
    {
        std::atomic<JobGroup*> group{nullptr};
        std::atomic<int> calls[8];
        std::atomic<int> finished{0};
        std::atomic<int> combineCalls{0};
        int finishedAtCombine = -1;
        pthread_t lastJobThread{};
        pthread_t combineThread{};
        Gate combineGate;

        ForEachRecord()
        {
            for (auto& c : calls)
                c = 0;
        }
    };

    void ForEachJob(void* data, unsigned index)
    {
        ForEachRecord* record = static_cast<ForEachRecord*>(data);
        if (index == 0)
        {
            // Finish last: wait until the seven others have dropped their counts, leaving
            // this job and the combine step.
            WaitUntil([&] { return record->group.load() != nullptr; });
            WaitUntil([&] { return (record->group.load()->remaining.load() & 0x7FFFFFFFu) == 2; });
            record->lastJobThread = pthread_self();
        }
        record->calls[index].fetch_add(1);
        record->finished.fetch_add(1);
    }

    void ForEachCombine(void* data)
    {
        ForEachRecord* record = static_cast<ForEachRecord*>(data);
        record->combineCalls.fetch_add(1);
        record->finishedAtCombine = record->finished.load();
        record->combineThread = pthread_self();
        record->combineGate.Pass();
    }
}

TEST(JobQueue, ForEachCombineRunsOnceAfterAllJobsOnTheThreadOfTheLastOne)
{
    // One job stack per job (7 workers and the outside one), so that each index is a record of
    // its own and the others run while index 0 holds back.
    JobQueue queue(7, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    ForEachRecord record;
    const JobFence fence = queue.CreateJobGroup(&ForEachJob, &record, 8, &ForEachCombine, JobFence(), kJobPriorityStartNow);
    record.group.store(fence.group);

    ASSERT_TRUE(WaitUntil([&] { return record.combineGate.entered.load(); }));
    EXPECT_FALSE(IsDone(queue, fence)); // the combine step is still running
    record.combineGate.Open();
    Wait(queue, fence);

    EXPECT_TRUE(IsDone(queue, fence));
    EXPECT_EQ(1, record.combineCalls.load());
    EXPECT_EQ(8, record.finishedAtCombine);
    for (auto& c : record.calls)
        EXPECT_EQ(1, c.load());
    EXPECT_TRUE(pthread_equal(record.lastJobThread, record.combineThread));
}

TEST(JobQueue, KickingAGroupStartsItsHeldDependencyFirst)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Trace trace;
    TraceStep stepA = { &trace, 'A' };
    TraceStep stepB = { &trace, 'B' };

    // A is held (as in a batch that was not kicked): no worker knows about it.
    JobGroup* a = queue.CreateDeferredJob(&TraceJob, &stepA, JobFence());
    const JobFence fenceA = FenceOf(a);
    const JobFence fenceB = queue.CreateJobGroup(&TraceJob, &stepB, fenceA, kJobPriorityStartNow);
    Wait(queue, fenceB);
    EXPECT_EQ("AB", trace.Get());
    EXPECT_TRUE(IsDone(queue, fenceA));

    // A's holder reference is still out; handing it over lets a worker drop it.
    EXPECT_EQ(JobGroup::kHolderReference, a->remaining.load());
    queue.KickGroupChain(a, a);
    EXPECT_TRUE(WaitUntil([&] { return a->remaining.load() == 0; }));
}

TEST(JobQueue, KickedChainPutsGroupsWithoutDependencyOnTheKickingThreadsStackAndQueuesTheRest)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Gate busy;
    const JobFence busyFence = queue.CreateJobGroup(&PassGate, &busy, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(WaitUntil([&] { return busy.entered.load(); })); // the only worker is occupied

    Trace trace;
    TraceStep steps[3] = { { &trace, 'A' }, { &trace, 'B' }, { &trace, 'C' } };
    JobGroup* a = queue.CreateDeferredJob(&TraceJob, &steps[0], JobFence());
    const JobFence fenceA = FenceOf(a);
    JobGroup* b = queue.CreateDeferredJob(&TraceJob, &steps[1], fenceA);
    const JobFence fenceB = FenceOf(b);
    JobGroup* c = queue.CreateDeferredJob(&TraceJob, &steps[2], JobFence());
    const JobFence fenceC = FenceOf(c);
    // Chained through their holders, as a batch chains them.
    a->holder->SetNext(b->holder);
    b->holder->SetNext(c->holder);
    queue.KickGroupChain(a, c);

    // A and C wait on this thread's stack, in the batch's order; B, behind A's fence, waits in
    // the queue for a worker.
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_FALSE(queue.ExecuteOneJob());
    EXPECT_EQ("AC", trace.Get());
    EXPECT_TRUE(IsDone(queue, fenceA));
    EXPECT_TRUE(IsDone(queue, fenceC));
    EXPECT_FALSE(IsDone(queue, fenceB));

    busy.Open();
    Wait(queue, fenceB);
    Wait(queue, busyFence);
    EXPECT_EQ("ACB", trace.Get());
    // Every holder reference was given back.
    ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0 && b->remaining.load() == 0; }));
    EXPECT_EQ(0u, a->remaining.load());
    EXPECT_EQ(0u, c->remaining.load());
}

TEST(JobQueue, DependencyChainKickedFromItsEndRunsInOrder)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Trace trace;
    TraceStep steps[3] = { { &trace, 'A' }, { &trace, 'B' }, { &trace, 'C' } };
    JobGroup* a = MakeGroup(queue, &TraceJob, &steps[0], JobFence());
    JobGroup* b = MakeGroup(queue, &TraceJob, &steps[1], FenceOf(a));
    JobGroup* c = MakeGroup(queue, &TraceJob, &steps[2], FenceOf(b));
    const JobFence fenceA = FenceOf(a);
    const JobFence fenceB = FenceOf(b);

    const JobFence fenceC = queue.KickGroup(c, kJobPriorityStartNow);
    Wait(queue, fenceC);
    EXPECT_EQ("ABC", trace.Get());
    EXPECT_TRUE(IsDone(queue, fenceA));
    EXPECT_TRUE(IsDone(queue, fenceB));
}

TEST(JobQueue, SentinelDependencyMeansNoDependency)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    EXPECT_FALSE(queue.IsRealDependency(queue.GetSentinelFence()));
    EXPECT_FALSE(queue.IsRealDependency(JobFence()));
    std::atomic<int> count(0);
    const JobFence fence = queue.CreateJobGroup(&CountJob, &count, queue.GetSentinelFence(), kJobPriorityStartNow);
    Wait(queue, fence);
    EXPECT_EQ(1, count.load());
    EXPECT_TRUE(queue.IsRealDependency(fence));
}

namespace
{
    struct ThreadRecord
    {
        std::atomic<int> calls{0};
        std::atomic<int> onOtherThreads{0};
        pthread_t expected;
    };

    void RecordThread(void* data, unsigned)
    {
        ThreadRecord* record = static_cast<ThreadRecord*>(data);
        record->calls.fetch_add(1);
        if (!pthread_equal(record->expected, pthread_self()))
            record->onOtherThreads.fetch_add(1);
    }
}

TEST(JobQueue, WaitingThreadRunsTheJobsItselfWhenNoWorkerTakesThem)
{
    // No worker at all: if the waiting main thread slept, it would never wake up.
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    ThreadRecord started;
    started.expected = pthread_self();
    const JobFence startedFence = queue.CreateJobGroup(&RecordThread, &started, 16, nullptr, JobFence(), kJobPriorityStartNow);
    ThreadRecord handedOver;
    handedOver.expected = pthread_self();
    const JobFence handedOverFence = queue.CreateJobGroup(&RecordThread, &handedOver, 5, nullptr, JobFence(), kJobPriorityHandOver);

    Wait(queue, startedFence);
    Wait(queue, handedOverFence);
    EXPECT_EQ(16, started.calls.load());
    EXPECT_EQ(5, handedOver.calls.load());
    EXPECT_EQ(0, started.onOtherThreads.load());
    EXPECT_EQ(0, handedOver.onOtherThreads.load());

    // The queued holder of the handed-over group is only dropped now.
    EXPECT_TRUE(queue.StartQueuedGroup());
    EXPECT_FALSE(queue.StartQueuedGroup());
}

namespace
{
    struct WaiterProbe
    {
        std::atomic<bool> started{false};
        std::atomic<JobGroup*> group{nullptr};
        std::atomic<bool> sawWaiter{false};
    };

    // Returns only once the main thread has linked a waiter into its group's continuations.
    void WaitForAWaiter(void* data)
    {
        WaiterProbe* probe = static_cast<WaiterProbe*>(data);
        probe->started.store(true);
        WaitUntil([&] { return probe->group.load() != nullptr; });
        probe->sawWaiter.store(WaitUntil([&] {
            JobNode* head = JobNode::From(probe->group.load()->state.LoadHead());
            return head != nullptr && head->group == nullptr;
        }));
    }
}

TEST(JobQueue, MainThreadSleepsOnItsSemaphoreAndTheCompletionWakesIt)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    WaiterProbe probe;
    const JobFence fence = queue.CreateJobGroup(&WaitForAWaiter, &probe, JobFence(), kJobPriorityStartNow);
    probe.group.store(fence.group);
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load(); }));
    Wait(queue, fence);
    EXPECT_TRUE(probe.sawWaiter.load());
    EXPECT_TRUE(IsDone(queue, fence));
}

TEST(JobQueue, HandedOverGroupWaitedOnFirstIsStartedByTheWaiterAndRecycledByTheWorker)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Gate busy;
    const JobFence busyFence = queue.CreateJobGroup(&PassGate, &busy, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(WaitUntil([&] { return busy.entered.load(); })); // the only worker is occupied

    ThreadRecord record;
    record.expected = pthread_self();
    const JobFence fence = queue.CreateJobGroup(&RecordThread, &record, 1, nullptr, JobFence(), kJobPriorityHandOver);
    Wait(queue, fence);
    EXPECT_EQ(1, record.calls.load());
    EXPECT_EQ(0, record.onOtherThreads.load()); // run by the waiting thread
    EXPECT_TRUE(IsDone(queue, fence));
    EXPECT_EQ(JobGroup::kHolderReference, fence.group->remaining.load()); // the queue still holds it

    busy.Open();
    Wait(queue, busyFence);
    ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0 && fence.group->remaining.load() == 0; }));
    // Dropping the last reference put the group back on the free list.
    std::atomic<int> count(0);
    const JobFence reused = queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow);
    EXPECT_EQ(fence.group, reused.group);
    Wait(queue, reused);
    EXPECT_EQ(1, count.load());
}

namespace
{
    // Longer than any test: only the rules under test move a group out of its hand-off slot.
    const long kGraceLongerThanTheTest = 600L * 1000000000L;

    void TraceEach(void* step, unsigned)
    {
        TraceJob(step);
    }
}

// A thread that hands over one job and then waits for it runs it itself: idle workers leave it
// in the thread's slot for a grace period. A later hand-over from the same thread takes the slot
// and gives the finished group back; a group nobody waits for reaches a worker after the grace.
TEST(JobQueue, SingleJobHandedOverWaitsForItsKickersWaitUntilItsGraceEnds)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    queue.SetHandOffGraceNanoseconds(kGraceLongerThanTheTest);
    ThreadRecord record;
    record.expected = pthread_self();
    const JobFence fence = queue.CreateJobGroup(&RecordThread, &record, 1, nullptr, JobFence(), kJobPriorityHandOver);
    Thread::Sleep(0.02); // idle workers spin, then sleep: neither takes it
    EXPECT_EQ(0, record.calls.load());
    EXPECT_FALSE(IsDone(queue, fence));
    Wait(queue, fence);
    EXPECT_EQ(1, record.calls.load());
    EXPECT_EQ(0, record.onOtherThreads.load());
    EXPECT_EQ(JobGroup::kHolderReference, fence.group->remaining.load()); // the slot still holds it

    ThreadRecord second;
    second.expected = pthread_self();
    const JobFence secondFence = queue.CreateJobGroup(&RecordThread, &second, 1, nullptr, JobFence(), kJobPriorityHandOver);
    ASSERT_NE(fence.group, secondFence.group);
    EXPECT_EQ(0u, fence.group->remaining.load()); // taken out of the slot, done, given back

    queue.SetHandOffGraceNanoseconds(0);
    ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, secondFence); }));
    EXPECT_EQ(1, second.calls.load());
    EXPECT_EQ(1, second.onOtherThreads.load());
}

// A group still waiting in the slot goes on to the workers, ahead of what the same thread hands
// over next: a newer single job, or a group of several jobs (which never waits in the slot).
TEST(JobQueue, HandingOverAgainPassesTheWaitingGroupOnToTheWorkersInKickOrder)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    queue.SetHandOffGraceNanoseconds(kGraceLongerThanTheTest);
    Gate busy;
    const JobFence busyFence = queue.CreateJobGroup(&PassGate, &busy, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(WaitUntil([&] { return busy.entered.load(); })); // the only worker is occupied

    Trace trace;
    TraceStep a = { &trace, 'a' };
    TraceStep b = { &trace, 'b' };
    TraceStep c = { &trace, 'c' };
    const JobFence fa = queue.CreateJobGroup(&TraceJob, &a, JobFence(), kJobPriorityHandOver);
    const JobFence fb = queue.CreateJobGroup(&TraceJob, &b, JobFence(), kJobPriorityHandOver);
    const JobFence fc = queue.CreateJobGroup(&TraceEach, &c, 2, nullptr, JobFence(), kJobPriorityHandOver);
    busy.Open();
    // Polled, not waited for: a waiting thread would run them itself.
    ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, fa) && IsDone(queue, fb) && IsDone(queue, fc); }));
    EXPECT_EQ("abcc", trace.Get());
    Wait(queue, busyFence);
}

TEST(JobQueue, ShutdownWhenIdleRunsAGroupStillInItsHandOffSlot)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    queue.SetHandOffGraceNanoseconds(kGraceLongerThanTheTest);
    std::atomic<int> count(0);
    queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityHandOver);
    queue.Shutdown(JobQueue::kQuitWhenIdle);
    EXPECT_EQ(1, count.load());
}

TEST(JobQueue, ScheduleDependenciesCompletesAfterAllFencesAndItsCombineStep)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Gate gates[3];
    JobFence fences[3];
    for (int i = 0; i < 3; ++i)
        fences[i] = queue.CreateJobGroup(&PassGate, &gates[i], JobFence(), kJobPriorityHandOver);

    struct Join
    {
        Gate* gates;
        std::atomic<int> combineCalls{0};
        std::atomic<int> openAtCombine{-1};
    } join;
    join.gates = gates;
    auto combine = [](void* data) {
        Join* j = static_cast<Join*>(data);
        int open = 0;
        for (int i = 0; i < 3; ++i)
            open += j->gates[i].open.load() ? 1 : 0;
        j->openAtCombine.store(open);
        j->combineCalls.fetch_add(1);
    };
    const JobFence joint = queue.ScheduleDependencies(combine, &join, fences, 3);
    gates[0].Open();
    gates[2].Open();
    // Polled, not waited for: a waiting thread could pick up the job still at its closed gate.
    ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, fences[0]) && IsDone(queue, fences[2]); }));
    EXPECT_FALSE(IsDone(queue, joint));
    EXPECT_EQ(0, join.combineCalls.load());
    gates[1].Open();
    Wait(queue, joint);
    EXPECT_EQ(1, join.combineCalls.load());
    EXPECT_EQ(3, join.openAtCombine.load());
    EXPECT_TRUE(IsDone(queue, fences[1]));

    // Nothing to join: no fence, unless a combine step must still run.
    EXPECT_FALSE(queue.ScheduleDependencies(nullptr, nullptr, nullptr, 0).HasGroup());
    const JobFence combineOnly = queue.ScheduleDependencies(combine, &join, nullptr, 0);
    ASSERT_TRUE(combineOnly.HasGroup());
    Wait(queue, combineOnly);
    EXPECT_EQ(2, join.combineCalls.load());
}

TEST(JobQueue, GroupsWithoutJobsAreRecycledNotLost)
{
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    // Warm the free list.
    queue.KickGroup(queue.AllocateGroup(0, JobFence()), kJobPriorityStartNow);
    const uint64_t groupsBefore = JobQueue::GetAllocatedGroupCount();
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_FALSE(queue.KickGroup(queue.AllocateGroup(0, JobFence()), kJobPriorityStartNow).HasGroup());
        EXPECT_FALSE(queue.KickGroup(queue.AllocateGroup(0, JobFence()), kJobPriorityHandOver).HasGroup());
        EXPECT_FALSE(queue.CreateJobGroup(&RecordThread, nullptr, 0, nullptr, JobFence(), kJobPriorityStartNow).HasGroup());
    }
    EXPECT_EQ(groupsBefore, JobQueue::GetAllocatedGroupCount());
    EXPECT_FALSE(queue.StartQueuedGroup());
}

TEST(JobQueue, ForEachOverNoItemsStillRunsItsCombineStep)
{
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> combined(0);
    const JobFence fence = queue.CreateJobGroup(&RecordThread, &combined, 0, &CountJob, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(fence.HasGroup());
    Wait(queue, fence);
    EXPECT_EQ(1, combined.load());
}

TEST(JobQueue, SteadyStateSchedulingAllocatesNothingNew)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> count(0);
    ThreadRecord warmUp;
    warmUp.expected = pthread_self();
    Wait(queue, queue.CreateJobGroup(&RecordThread, &warmUp, 8, nullptr, JobFence(), kJobPriorityStartNow));
    for (int i = 0; i < 200; ++i)
        Wait(queue, queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow));
    // Let the workers put back what they finished.
    ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; }));
    const uint64_t groups = JobQueue::GetAllocatedGroupCount();
    const uint64_t nodes = JobQueue::GetAllocatedJobNodeCount();
    for (int i = 0; i < 200; ++i)
    {
        // One job at a time, waited for and drained, so every node is back before the next.
        Wait(queue, queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow));
        ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; }));
    }
    EXPECT_EQ(400, count.load());
    EXPECT_EQ(groups, JobQueue::GetAllocatedGroupCount());
    EXPECT_EQ(nodes, JobQueue::GetAllocatedJobNodeCount());
}

TEST(JobQueue, ShutdownWhenIdleRunsTheQueuedWork)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    std::atomic<int> count(0);
    for (int i = 0; i < 50; ++i)
        queue.CreateJobGroup(&CountJob, &count, JobFence(), i % 2 == 0 ? kJobPriorityHandOver : kJobPriorityStartNow);
    queue.Shutdown(JobQueue::kQuitWhenIdle);
    EXPECT_EQ(50, count.load());
    EXPECT_EQ(JobQueue::kQuitWhenIdle, queue.GetQuitMode());
    queue.Shutdown(JobQueue::kQuitImmediately); // already quitting: nothing happens
    EXPECT_EQ(JobQueue::kQuitWhenIdle, queue.GetQuitMode());
}

TEST(JobQueue, ShutdownNowStopsWorkersAtTheirNextCheck)
{
    JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Gate busy;
    queue.CreateJobGroup(&PassGate, &busy, JobFence(), kJobPriorityStartNow);
    ASSERT_TRUE(WaitUntil([&] { return busy.entered.load(); }));
    std::atomic<int> count(0);
    for (int i = 0; i < 10; ++i)
        queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow);

    threadtest::FunctionThread opener([&] {
        WaitUntil([&] { return queue.GetQuitMode() == JobQueue::kQuitImmediately; });
        busy.Open();
    });
    ASSERT_TRUE(opener.Start());
    queue.Shutdown(JobQueue::kQuitImmediately);
    opener.Join();
    EXPECT_EQ(0, count.load());
}

TEST(JobQueue, WorkersCarryTheQueueThreadNameAndPriority)
{
    JobQueue queue(2, kTempSize, -1, 7, "Named Jobs", "Named Worker");
    EXPECT_STREQ("Named Jobs", queue.GetQueueName());
    EXPECT_EQ(7, queue.GetFlags());
    EXPECT_EQ(2, queue.GetWorkerCount());
    for (int i = 0; i < 2; ++i)
    {
        Thread* worker = queue.GetWorkerThread(i);
        ASSERT_NE(nullptr, worker);
        EXPECT_STREQ("Named Worker", worker->GetName());
        EXPECT_EQ(kTempSize, worker->GetTempAllocatorSize());
        EXPECT_EQ(-1, worker->GetProcessorMask());
    }
    EXPECT_EQ(nullptr, queue.GetWorkerThread(2));

    struct NameProbe
    {
        std::string name;
    } probe;
    auto readName = [](void* data) { static_cast<NameProbe*>(data)->name = CurrentThreadName(); };
    // Hand over and keep the main thread out of it, so a worker runs the job.
    const JobFence fence = queue.CreateJobGroup(readName, &probe, JobFence(), kJobPriorityHandOver);
    ASSERT_TRUE(WaitUntil([&] { return queue.IsGroupDone(fence.group, fence.version); }));
    EXPECT_EQ("Named Worker", probe.name);

    queue.SetThreadPriority(kLowPriority);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(kLowPriority, queue.GetWorkerThread(i)->GetPriority());
}

TEST(JobQueue, WorkersBeyondTheMaskWidthAreNotPinned)
{
    struct Case { int base; int workers; int masks[4]; };
    const Case cases[] = {
        { -1, 2, { -1, -1 } },
        { 0, 3, { 1, 2, 4 } },
        { 29, 4, { 1 << 29, 1 << 30, (int)(1u << 31), -1 } },
        { 32, 1, { -1 } },
    };
    for (const Case& c : cases)
    {
        JobQueue queue(c.workers, kTempSize, c.base, 0, "Pinned Jobs", "Pinned Worker");
        for (int i = 0; i < c.workers; ++i)
            EXPECT_EQ(c.masks[i], queue.GetWorkerThread(i)->GetProcessorMask()) << "base " << c.base << ", worker " << i;
    }
}

// A stopped queue's last deferred-queue node may still be read by the threads of queues that
// run on. It goes back to the node pool, which keeps it as node memory and hands it to the next
// queue: stopping any number of queues neither frees that node to the general allocator nor
// makes memory grow. The last queue to stop gives back the groups and job nodes of the free
// lists (their holders return to the node pool).
TEST(JobQueue, StoppedQueuesGiveTheirLastNodeToTheNodePoolHoweverMany)
{
    ASSERT_FALSE(IsJobSystemCreated()); // the queue below must be the last to stop
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    ASSERT_NE(nullptr, allocator);
    JobQueue* running = new JobQueue(0, kTempSize, -1, 0, "Running Jobs", "Running Worker");
    {
        JobQueue warmUp(0, kTempSize, -1, 0, "Stopped Jobs", "Stopped Worker");
    }
    const int kQueues = 100;
    const int before = allocator->GetNumberOfAllocations();
    const size_t nodesBefore = atomicnodepool::GetNodesInUse();
    const size_t chunksBefore = atomicnodepool::GetChunkCount();
    ASSERT_GE(chunksBefore, 1u);
    std::vector<int> grown;
    for (int i = 0; i < kQueues; ++i)
    {
        const int start = allocator->GetNumberOfAllocations();
        {
            JobQueue queue(0, kTempSize, -1, 0, "Stopped Jobs", "Stopped Worker");
            EXPECT_EQ(nodesBefore + 1, atomicnodepool::GetNodesInUse()) << "queue " << i;
        }
        grown.push_back(allocator->GetNumberOfAllocations() - start);
        EXPECT_EQ(nodesBefore, atomicnodepool::GetNodesInUse()) << "queue " << i;
    }
    for (int i = 0; i < kQueues; ++i)
        EXPECT_EQ(0, grown[i]) << "queue " << i;
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
    EXPECT_EQ(chunksBefore, atomicnodepool::GetChunkCount());
    delete running;
    EXPECT_LT(atomicnodepool::GetNodesInUse(), nodesBefore);
    EXPECT_LT(allocator->GetNumberOfAllocations(), before);
}

// Jobs that an immediate stop leaves unrun still give their groups back, including groups with
// a pending combine step, groups queued behind them as dependents, and groups handed over that
// never started (in the deferred queue or a hand-off slot): their job nodes go back to the free
// list, but for those the group keeps, and the memory count comes back to where it was.
TEST(JobQueue, ShutdownNowGivesBackTheGroupsOfJobsThatNeverRan)
{
    ASSERT_FALSE(IsJobSystemCreated()); // the queue below must be the last to stop
    // A queue made and stopped first leaves the free lists existing and empty, whatever ran
    // before: fresh lists are prefilled, and the stop below would give that prefill back too.
    {
        JobQueue warmUp(0, kTempSize, -1, 0, "Warm-up Jobs", "Warm-up Worker");
    }
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    const int before = allocator->GetNumberOfAllocations();
    std::atomic<int> count(0);
    {
        JobQueue queue(1, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        Gate busy;
        queue.CreateJobGroup(&PassGate, &busy, JobFence(), kJobPriorityStartNow);
        ASSERT_TRUE(WaitUntil([&] { return busy.entered.load(); }));
        JobFence last;
        for (int i = 0; i < 10; ++i)
            last = queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityStartNow);
        auto countEach = [](void* counter, unsigned) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); };
        JobGroup* withCombine = queue.CreateForEachGroup(countEach, &count, 3, nullptr, JobFence());
        withCombine->combine = [](void*) { s_UnexpectedCombines.fetch_add(1); };
        withCombine->remaining.fetch_add(1);
        queue.KickGroup(withCombine, kJobPriorityStartNow);
        queue.CreateJobGroup(&CountJob, &count, last, kJobPriorityStartNow); // behind the last one
        JobGroup* deferred = queue.CreateDeferredForEach(countEach, &count, 20, nullptr, JobFence());
        queue.KickGroupChain(deferred, deferred);
        queue.CreateJobGroup(&CountJob, &count, JobFence(), kJobPriorityHandOver);

        threadtest::FunctionThread opener([&] {
            WaitUntil([&] { return queue.GetQuitMode() == JobQueue::kQuitImmediately; });
            busy.Open();
        });
        ASSERT_TRUE(opener.Start());
        queue.Shutdown(JobQueue::kQuitImmediately);
        opener.Join();
    }
    EXPECT_EQ(0, count.load());
    EXPECT_EQ(0, s_UnexpectedCombines.load());
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
}

namespace
{
    // A job that makes another ready on its worker's own stack and then stays busy until that
    // one has run: only another thread taking it from there can end the wait.
    struct StealProbe
    {
        JobQueue* queue = nullptr;
        std::atomic<bool> childRan{false};
        std::atomic<bool> parentSawChild{false};
        std::atomic<bool> sameThread{true};
        pthread_t parentThread;
        JobFence childFence;
    };

    void StealProbeChild(void* data)
    {
        StealProbe* probe = static_cast<StealProbe*>(data);
        probe->sameThread.store(pthread_equal(probe->parentThread, pthread_self()) != 0);
        probe->childRan.store(true);
    }

    void StealProbeParent(void* data)
    {
        StealProbe* probe = static_cast<StealProbe*>(data);
        probe->parentThread = pthread_self();
        probe->childFence = probe->queue->CreateJobGroup(&StealProbeChild, probe, JobFence(), kJobPriorityStartNow);
        // Busy, not waiting through the queue (which would run the child here).
        probe->parentSawChild.store(WaitUntil([&] { return probe->childRan.load(); }));
    }
}

// A job made ready on a busy worker's own stack is stolen by another worker, or by the thread
// that waits; the main thread here only polls, so a worker must take it.
TEST(JobQueue, JobOnABusyWorkersOwnStackIsRunByAnotherThread)
{
    JobQueue queue(2, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    for (int round = 0; round < 20; ++round)
    {
        StealProbe probe;
        probe.queue = &queue;
        const JobFence parent = queue.CreateJobGroup(&StealProbeParent, &probe, JobFence(), kJobPriorityStartNow);
        ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, parent); })) << round;
        EXPECT_TRUE(probe.parentSawChild.load()) << round;
        EXPECT_FALSE(probe.sameThread.load()) << round;
        EXPECT_FALSE(pthread_equal(probe.parentThread, pthread_self())) << round;
        EXPECT_TRUE(IsDone(queue, probe.childFence)) << round;
    }
}

namespace
{
    // One pushing thread's record: every job index of every group counts once.
    struct PushCounts
    {
        JobQueue* queue = nullptr;
        std::vector<std::atomic<int>> runs;
        std::atomic<int> nestedRuns{0};
        explicit PushCounts(size_t count) : runs(count) {}
    };

    struct PushGroup
    {
        PushCounts* counts;
        size_t base;
        bool nest;
    };

    void PushCountsNested(void* data, unsigned)
    {
        static_cast<PushCounts*>(data)->nestedRuns.fetch_add(1);
    }

    void PushCountsJob(void* data, unsigned index)
    {
        PushGroup* group = static_cast<PushGroup*>(data);
        group->counts->runs[group->base + index].fetch_add(1);
        if (group->nest && index == 0)
        {
            // Made ready from inside a job: on a worker, its own stack.
            JobQueue& queue = *group->counts->queue;
            const JobFence fence = queue.CreateJobGroup(&PushCountsNested, group->counts, 3, nullptr, JobFence(), kJobPriorityStartNow);
            queue.WaitForGroup(fence.group, fence.version);
        }
    }
}

// Several threads push many groups of many sizes at once (on the outside stack, the
// nested ones on a worker's own): every job runs exactly once, none is lost.
TEST(JobQueue, ManyPushesFromSeveralThreadsRunEveryJobExactlyOnce)
{
    JobQueue queue(4, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    const int kPushers = 4;
    const int kGroups = 150;
    // Sizes 1 to 37, a group of each size in turn: below, at and above the stack count.
    std::vector<size_t> sizes;
    size_t total = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        sizes.push_back((size_t)(g % 37) + 1);
        total += sizes.back();
    }
    std::vector<std::unique_ptr<PushCounts>> counts;
    for (int p = 0; p < kPushers; ++p)
    {
        counts.emplace_back(new PushCounts(total));
        counts.back()->queue = &queue;
    }
    std::vector<std::thread> pushers;
    for (int p = 0; p < kPushers; ++p)
    {
        pushers.emplace_back([&, p] {
            std::vector<PushGroup> groups(kGroups);
            std::vector<JobFence> fences;
            size_t base = 0;
            for (int g = 0; g < kGroups; ++g)
            {
                groups[g] = PushGroup{counts[p].get(), base, g % 5 == 0};
                base += sizes[g];
                fences.push_back(queue.CreateJobGroup(&PushCountsJob, &groups[g], (int)sizes[g], nullptr, JobFence(), kJobPriorityStartNow));
                // Waited for in bunches, so that groups from all pushers overlap.
                if (g % 10 == 9)
                {
                    for (const JobFence& fence : fences)
                        queue.WaitForGroup(fence.group, fence.version);
                    fences.clear();
                }
            }
            for (const JobFence& fence : fences)
                queue.WaitForGroup(fence.group, fence.version);
        });
    }
    for (std::thread& pusher : pushers)
        pusher.join();

    const int nestedGroups = (kGroups + 4) / 5;
    for (int p = 0; p < kPushers; ++p)
    {
        int wrong = 0;
        for (size_t i = 0; i < total; ++i)
        {
            const int runs = counts[p]->runs[i].load();
            if (runs != 1 && ++wrong <= 3)
                ADD_FAILURE() << "pusher " << p << " job " << i << " ran " << runs << " times";
        }
        EXPECT_EQ(0, wrong) << p;
        EXPECT_EQ(nestedGroups * 3, counts[p]->nestedRuns.load()) << p;
    }
}

// Workers asleep (they stopped looking for work) wake for work pushed from outside, whichever
// stacks it went to: the pushing thread does not help here, so only woken workers can run it.
TEST(JobQueue, SleepingWorkersWakeForNewWorkOnTheirStacks)
{
    JobQueue queue(3, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; })) << round;
        ThreadRecord record;
        record.expected = pthread_self();
        const int jobs = round % 2 == 0 ? 12 : 1;
        const JobFence fence = queue.CreateJobGroup(&RecordThread, &record, jobs, nullptr, JobFence(), kJobPriorityStartNow);
        ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, fence); })) << round;
        EXPECT_EQ(jobs, record.calls.load()) << round;
        EXPECT_EQ(jobs, record.onOtherThreads.load()) << round;
    }
}

namespace
{
    // Each job notes its thread, then holds until as many jobs as there are workers have
    // started (bounded, so that a missing wake-up fails the test instead of hanging it).
    struct HeldUntilAllStarted
    {
        int workers = 0;
        std::atomic<int> started{0};
        std::vector<pthread_t> threads;
        explicit HeldUntilAllStarted(int count) : threads((size_t)count) {}
    };

    void HoldUntilAllStarted(void* data, unsigned index)
    {
        HeldUntilAllStarted* probe = static_cast<HeldUntilAllStarted*>(data);
        probe->threads[index] = pthread_self();
        probe->started.fetch_add(1);
        WaitUntil([probe] { return probe->started.load() >= probe->workers; }, 4000);
    }
}

// A scheduler wakes one sleeping worker however large the group; each worker that finds work
// while more is queued wakes the next. A group with a record for every stack, kicked while all
// workers sleep and not helped by the kicking thread, is run by every worker at once: each of
// its jobs holds until one has started on each worker, which only a complete wake chain allows.
TEST(JobQueue, OneWakeUpChainsOnUntilEveryWorkerRunsALargeGroup)
{
    const int workerCounts[] = {2, 3, 5};
    for (int workers : workerCounts)
    {
        JobQueue queue(workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        for (int round = 0; round < 3; ++round)
        {
            ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; })) << workers << " workers, round " << round;
            const int count = workers + 1;
            HeldUntilAllStarted probe(count);
            probe.workers = workers;
            const JobFence fence = queue.CreateJobGroup(&HoldUntilAllStarted, &probe, count, nullptr, JobFence(), kJobPriorityStartNow);
            ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, fence); }, 40000)) << workers << " workers, round " << round;
            int distinct = 0;
            for (int i = 0; i < count; ++i)
            {
                EXPECT_FALSE(pthread_equal(probe.threads[(size_t)i], pthread_self())) << i;
                bool seen = false;
                for (int j = 0; j < i && !seen; ++j)
                    seen = pthread_equal(probe.threads[(size_t)i], probe.threads[(size_t)j]) != 0;
                if (!seen)
                    ++distinct;
            }
            EXPECT_EQ(workers, distinct) << workers << " workers, round " << round;
        }
    }
}

namespace
{
    // Each job holds until as many jobs as there are workers have started, and counts the
    // times it gave up waiting (bounded, so that a lost wake-up fails instead of hanging).
    struct HeldUntilAllEntered
    {
        int workers = 0;
        std::atomic<int> entered{0};
        std::atomic<int> gaveUp{0};
    };

    void HoldUntilAllEntered(void* data)
    {
        HeldUntilAllEntered* probe = static_cast<HeldUntilAllEntered*>(data);
        probe->entered.fetch_add(1);
        if (!WaitUntil([probe] { return probe->entered.load() >= probe->workers; }, 4000))
            probe->gaveUp.fetch_add(1);
    }
}

// Single jobs handed over back to back while every worker sleeps: the first kick wakes one
// worker and the next ones leave their wake-up to it; the wake chain must still reach a worker
// for the last group, which waits out its grace in the kicking thread's hand-off slot (that
// thread does not help here). Every group then runs on a worker of its own at the same time.
TEST(JobQueue, GroupsHandedOverBackToBackReachEverySleepingWorker)
{
    const int workerCounts[] = {2, 3, 5};
    for (int workers : workerCounts)
    {
        JobQueue queue(workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        for (int round = 0; round < 3; ++round)
        {
            ASSERT_TRUE(WaitUntil([&] { return queue.GetActiveWorkerCount() == 0; })) << workers << " workers, round " << round;
            HeldUntilAllEntered probe;
            probe.workers = workers;
            std::vector<JobFence> fences;
            for (int i = 0; i < workers; ++i)
                fences.push_back(queue.CreateJobGroup(&HoldUntilAllEntered, &probe, JobFence(), kJobPriorityHandOver));
            for (const JobFence& fence : fences)
                ASSERT_TRUE(WaitUntil([&] { return IsDone(queue, fence); }, 40000)) << workers << " workers, round " << round;
            EXPECT_EQ(0, probe.gaveUp.load()) << workers << " workers, round " << round;
        }
    }
}

namespace
{
    // Every index of a for-each counts the threads it ran on; the indices below slowBelow take
    // slowNanoseconds each.
    struct IndexRuns
    {
        std::vector<std::atomic<int>> runs;
        std::vector<pthread_t> threads;
        size_t slowBelow = 0;
        long slowNanoseconds = 0;
        explicit IndexRuns(size_t count) : runs(count), threads(count) {}
    };

    void CountIndexRun(void* data, unsigned index)
    {
        IndexRuns* record = static_cast<IndexRuns*>(data);
        record->threads[index] = pthread_self();
        if (index < record->slowBelow)
        {
            const long until = MonotonicNanoseconds() + record->slowNanoseconds;
            while (MonotonicNanoseconds() < until)
            {
            }
        }
        record->runs[index].fetch_add(1);
    }

    int WrongRunCounts(const IndexRuns& record)
    {
        int wrong = 0;
        for (size_t i = 0; i < record.runs.size(); ++i)
        {
            if (record.runs[i].load() != 1 && ++wrong <= 3)
                ADD_FAILURE() << "index " << i << " ran " << record.runs[i].load() << " times";
        }
        return wrong;
    }
}

// A for-each is made of one range record per index up to one per job stack, whatever the
// count beyond that (exactly at the stack count and one past it).
TEST(JobQueue, ForEachIsOneRangeRecordPerIndexUpToOnePerStack)
{
    struct Case
    {
        int workers;
        int count;
        int records;
    };
    const Case cases[] = {
        {3, 0, 0}, {3, 1, 1}, {3, 3, 3}, {3, 4, 4}, {3, 5, 4}, {3, 1000, 4},
        {0, 1, 1}, {0, 2, 1}, {0, 100, 1},
    };
    for (const Case& c : cases)
    {
        JobQueue queue(c.workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        EXPECT_EQ(c.records, queue.GetRangeRecordCount(c.count)) << c.workers << " workers, " << c.count << " indices";
        IndexRuns record((size_t)c.count);
        JobGroup* group = queue.CreateForEachGroup(&CountIndexRun, &record, c.count, nullptr, JobFence());
        int nodes = 0;
        uint32_t covered = 0;
        for (JobNode* node = JobNode::From(group->state.LoadHead()); node != nullptr; node = node->Next(), ++nodes)
        {
            // Consecutive ranges from 0, sizes differing by one at most.
            EXPECT_EQ(covered, node->flags & JobNode::kIndexMask) << c.count;
            covered += node->indexCount;
        }
        EXPECT_EQ(c.records, nodes) << c.count;
        EXPECT_EQ((uint32_t)c.count, covered);
        EXPECT_EQ((uint32_t)c.count, group->remaining.load());
        const JobFence fence = queue.KickGroup(group, kJobPriorityStartNow);
        Wait(queue, fence);
        EXPECT_EQ(0, WrongRunCounts(record)) << c.count;
    }
}

// Records of several indices run each index exactly once, on queues with and without workers,
// whether their indices are fast (run where the record is) or slow (split while running).
TEST(JobQueue, RangeRecordsRunEveryIndexExactlyOnce)
{
    const int workerCounts[] = {0, 1, 3};
    const size_t counts[] = {1, 2, 3, 4, 5, 17, 64, 1000};
    for (int workers : workerCounts)
    {
        JobQueue queue(workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        for (size_t count : counts)
        {
            for (int slow = 0; slow < 2; ++slow)
            {
                IndexRuns record(count);
                record.slowBelow = slow != 0 ? count : 0;
                record.slowNanoseconds = 20000;
                const JobFence fence = queue.CreateJobGroup(&CountIndexRun, &record, (int)count, nullptr, JobFence(), kJobPriorityStartNow);
                Wait(queue, fence);
                EXPECT_TRUE(IsDone(queue, fence));
                EXPECT_EQ(0, WrongRunCounts(record)) << workers << " workers, " << count << " indices, slow " << slow;
            }
        }
        // Workers hand their count of jobs run on when they run out of work: the pending count
        // reaches 0 a moment after the last wait returns.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (queue.GetPendingJobCount() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(0, queue.GetPendingJobCount()) << workers;
    }
}

// A kick from outside the workers leaves its records on the kicking thread's stack. Workers
// busy with other jobs take none of them; the thread waiting for the group runs them all,
// while every worker is still held.
TEST(JobQueue, RecordsKickedWhileEveryWorkerIsBusyAreRunByTheWaitingThread)
{
    const int workerCounts[] = {1, 3};
    for (int workers : workerCounts)
    {
        JobQueue queue(workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        std::vector<std::unique_ptr<Gate>> gates;
        std::vector<JobFence> gateFences;
        for (int i = 0; i < workers; ++i)
        {
            gates.push_back(std::make_unique<Gate>());
            gateFences.push_back(queue.CreateJobGroup(&PassGate, gates.back().get(), JobFence(), kJobPriorityStartNow));
        }
        // Every worker is in a gate: none can take work now.
        for (const std::unique_ptr<Gate>& gate : gates)
            ASSERT_TRUE(WaitUntil([&] { return gate->entered.load(); })) << workers;

        const size_t count = (size_t)workers + 1;
        IndexRuns record(count);
        const JobFence fence = queue.CreateJobGroup(&CountIndexRun, &record, (int)count, nullptr, JobFence(), kJobPriorityStartNow);
        queue.WaitForGroup(fence.group, fence.version);
        EXPECT_TRUE(IsDone(queue, fence));
        EXPECT_EQ(0, WrongRunCounts(record)) << workers;
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(pthread_equal(record.threads[i], pthread_self())) << workers << " workers, index " << i;
        for (const std::unique_ptr<Gate>& gate : gates)
            EXPECT_FALSE(gate->open.load());

        for (const std::unique_ptr<Gate>& gate : gates)
            gate->Open();
        for (const JobFence& gateFence : gateFences)
            queue.WaitForGroup(gateFence.group, gateFence.version);
    }
}

// Without workers the waiting thread runs a record's indices itself, in their order.
TEST(JobQueue, RangeRecordRunsItsIndicesInOrderOnTheWaitingThread)
{
    JobQueue queue(0, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    Trace trace;
    struct Letters
    {
        Trace* trace;
        static void Run(void* data, unsigned index) { static_cast<Letters*>(data)->trace->Add((char)('a' + index)); }
    } letters{&trace};
    const JobFence fence = queue.CreateJobGroup(&Letters::Run, &letters, 6, nullptr, JobFence(), kJobPriorityStartNow);
    Wait(queue, fence);
    EXPECT_EQ("abcdef", trace.Get());
}

// A record whose indices are slow is split while it runs and its parts are taken by idle
// workers: its indices end up on several threads, each run once. The other records are fast,
// so the workers that ran them are idle while the slow one runs.
TEST(JobQueue, SlowRangeRecordIsSplitAndStolenByIdleWorkers)
{
    JobQueue queue(3, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    const size_t kCount = 64;
    const size_t kSlowRecord = kCount / 4; // the first of the four records
    bool spread = false;
    // On a loaded machine an idle worker may not be scheduled while one round's slow record runs:
    // the rounds go on (each a few milliseconds) until one shows the steal.
    for (int round = 0; round < 200 && !spread; ++round)
    {
        const uint32_t splitsBefore = queue.GetRangeSplitCount();
        IndexRuns record(kCount);
        record.slowBelow = kSlowRecord;
        record.slowNanoseconds = 100000;
        const JobFence fence = queue.CreateJobGroup(&CountIndexRun, &record, (int)kCount, nullptr, JobFence(), kJobPriorityStartNow);
        Wait(queue, fence);
        ASSERT_EQ(0, WrongRunCounts(record)) << round;
        int threadsOfSlowRecord = 1;
        for (size_t i = 1; i < kSlowRecord; ++i)
        {
            bool seen = false;
            for (size_t j = 0; j < i && !seen; ++j)
                seen = pthread_equal(record.threads[i], record.threads[j]) != 0;
            if (!seen)
                ++threadsOfSlowRecord;
        }
        spread = queue.GetRangeSplitCount() > splitsBefore && threadsOfSlowRecord >= 2;
    }
    EXPECT_TRUE(spread);
}

namespace
{
    // A for-each whose combine step notes how many indices had run when it ran.
    struct CombinedRuns
    {
        IndexRuns record;
        std::atomic<int> combines{0};
        std::atomic<int> indicesRunAtCombine{-1};
        explicit CombinedRuns(size_t count) : record(count) {}
    };

    void CountCombinedIndexRun(void* data, unsigned index)
    {
        CountIndexRun(&static_cast<CombinedRuns*>(data)->record, index);
    }

    void NoteCombine(void* data)
    {
        CombinedRuns* runs = static_cast<CombinedRuns*>(data);
        int ran = 0;
        for (const std::atomic<int>& count : runs->record.runs)
            ran += count.load();
        runs->indicesRunAtCombine.store(ran);
        runs->combines.fetch_add(1);
    }

    // Holds every worker of the queue in a gate of its own until Release.
    struct BusyWorkers
    {
        JobQueue& queue;
        std::vector<std::unique_ptr<Gate>> gates;
        std::vector<JobFence> fences;

        BusyWorkers(JobQueue& q, int workers) : queue(q)
        {
            for (int i = 0; i < workers; ++i)
            {
                gates.push_back(std::make_unique<Gate>());
                fences.push_back(queue.CreateJobGroup(&PassGate, gates.back().get(), JobFence(), kJobPriorityStartNow));
            }
        }
        bool AllEntered()
        {
            for (const std::unique_ptr<Gate>& gate : gates)
            {
                if (!WaitUntil([&] { return gate->entered.load(); }))
                    return false;
            }
            return true;
        }
        void Release()
        {
            for (const std::unique_ptr<Gate>& gate : gates)
                gate->Open();
            for (const JobFence& fence : fences)
                queue.WaitForGroup(fence.group, fence.version);
        }
    };
}

// With every worker busy, the waiting thread runs all of a for-each's records itself, taking
// them off its stack several at a time: every index runs once, the combine step once after all
// of them, and the pending count comes back to where it was. From 2 records to 16 (one per
// stack), with one or several indices each; started at the kick, or handed over (the waiting
// thread then starts the group and runs its first record before it takes the others).
TEST(JobQueue, RecordsTakenTogetherByTheWaitingThreadAreEachCountedDone)
{
    struct Case
    {
        int workers;
        int count;
        int priority;
    };
    const Case cases[] = {
        {1, 2, kJobPriorityStartNow}, {3, 4, kJobPriorityStartNow}, {7, 8, kJobPriorityStartNow}, {7, 29, kJobPriorityStartNow}, {15, 16, kJobPriorityStartNow}, {15, 61, kJobPriorityStartNow},
        {3, 4, kJobPriorityHandOver}, {7, 29, kJobPriorityHandOver}, {15, 16, kJobPriorityHandOver}, {15, 61, kJobPriorityHandOver},
    };
    for (const Case& c : cases)
    {
        JobQueue queue(c.workers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
        BusyWorkers busy(queue, c.workers);
        ASSERT_TRUE(busy.AllEntered()) << c.workers;
        ASSERT_EQ(c.workers + 1, queue.GetRangeRecordCount(c.count));
        const int pendingBefore = queue.GetPendingJobCount();

        CombinedRuns runs((size_t)c.count);
        const JobFence fence = queue.CreateJobGroup(&CountCombinedIndexRun, &runs, c.count, &NoteCombine, JobFence(), c.priority);
        queue.WaitForGroup(fence.group, fence.version);
        EXPECT_TRUE(IsDone(queue, fence)) << c.workers << " workers, " << c.count << ", priority " << c.priority;
        EXPECT_EQ(0, WrongRunCounts(runs.record)) << c.workers << " workers, " << c.count << ", priority " << c.priority;
        EXPECT_EQ(1, runs.combines.load()) << c.workers << " workers, " << c.count << ", priority " << c.priority;
        EXPECT_EQ(c.count, runs.indicesRunAtCombine.load()) << c.workers << " workers, " << c.count << ", priority " << c.priority;
        EXPECT_EQ(pendingBefore, queue.GetPendingJobCount()) << c.workers << " workers, " << c.count << ", priority " << c.priority;
        for (int i = 0; i < c.count; ++i)
            EXPECT_TRUE(pthread_equal(runs.record.threads[(size_t)i], pthread_self())) << c.workers << " workers, priority " << c.priority << ", index " << i;
        busy.Release();
        EXPECT_EQ(pendingBefore - c.workers, queue.GetPendingJobCount()) << c.workers << " workers, " << c.count << ", priority " << c.priority;
    }
}

namespace
{
    // Four records of eight indices: the first fast, the second slow (its first index lets one
    // worker out of its gate), the third and fourth fast.
    struct SlowSecondRecord
    {
        IndexRuns record{32};
        Gate* freed = nullptr;
    };

    void RunSlowSecondRecordIndex(void* data, unsigned index)
    {
        SlowSecondRecord* probe = static_cast<SlowSecondRecord*>(data);
        if (index == 8)
            probe->freed->Open();
        if (index >= 8 && index < 16)
        {
            const long until = MonotonicNanoseconds() + 50000;
            while (MonotonicNanoseconds() < until)
            {
            }
        }
        CountIndexRun(&probe->record, index);
    }
}

// The waiting thread takes the second and third records together (the first was short); the
// second splits itself once its indices prove slow and a worker is idle, and the third, which
// the waiting thread holds, goes back with the split-off half for the worker to take instead of
// waiting behind the slow record.
TEST(JobQueue, RecordsTakenTogetherGoBackForIdleWorkersWhenOneOfThemSplits)
{
    const int kWorkers = 3;
    JobQueue queue(kWorkers, kTempSize, -1, 0, "Test Jobs", "Test Worker");
    bool thirdElsewhere = false;
    // On a loaded machine the freed worker may not run while the slow record does, or the first
    // record may not look short: the rounds go on (each under a millisecond) until one shows it.
    for (int round = 0; round < 200 && !thirdElsewhere; ++round)
    {
        BusyWorkers busy(queue, kWorkers);
        ASSERT_TRUE(busy.AllEntered()) << round;
        SlowSecondRecord probe;
        probe.freed = busy.gates[0].get();
        ASSERT_EQ(4, queue.GetRangeRecordCount(32));
        const JobFence fence = queue.CreateJobGroup(&RunSlowSecondRecordIndex, &probe, 32, nullptr, JobFence(), kJobPriorityStartNow);
        queue.WaitForGroup(fence.group, fence.version);
        ASSERT_EQ(0, WrongRunCounts(probe.record)) << round;
        for (size_t i = 16; i < 24; ++i)
            thirdElsewhere = thirdElsewhere || !pthread_equal(probe.record.threads[i], pthread_self());
        busy.Release();
    }
    EXPECT_TRUE(thirdElsewhere);
}
