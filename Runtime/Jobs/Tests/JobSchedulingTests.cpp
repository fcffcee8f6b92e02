// The scheduling interface on the engine's job system (3 workers), the batch dispatcher, the
// job-count and range helpers, the background queue and the scripting-handle records.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobsModule.h"
#include "Runtime/Jobs/ScriptingHandleRecords.h"
#include "Runtime/Jobs/Tests/JobTestHelpers.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace jobtest;

// Each row goes through both helpers with the worker count passed in, so no job system has to
// exist. The rows fit a ceiling of 2 * (workers + 1) jobs: 5 workers give 12, while 10 would give
// 22 but stop at 16. Fewer jobs come out when the items run short: 10000 / 4096 rounds up to 3,
// and 7 items of minimum 1 give 7.
TEST(JobCounts, FollowWorkersItemsAndTheMinimumPerJob)
{
    // bounded is the result of the variant held to the worker count. It never drops below 1 in
    // these rows, even where jobs is 0 for no items with 3 workers.
    struct Case { int items; int minimum; int workers; int jobs; int bounded; };
    const Case cases[] = {
        { 10000, 4096, 3, 3, 3 },
        { 1000000, 1, 5, 12, 5 },
        { 1000000, 1, 10, 16, 10 },
        { 1000000, 1, 0, 1, 1 },
        { 7, 1, 3, 7, 3 },
        { 0, 1, 3, 0, 1 },
        { 0, 4096, 0, 1, 1 },
        { 5, 0, 3, 5, 3 },  // a minimum below 1 counts as 1
        { 5, -4, 3, 5, 3 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.jobs, ComputeJobCountForWorkers(c.items, c.minimum, c.workers)) << c.items << "/" << c.minimum << " with " << c.workers;
        EXPECT_EQ(c.bounded, ComputeJobCountBoundedByWorkersForWorkers(c.items, c.minimum, c.workers)) << c.items << "/" << c.minimum << " with " << c.workers;
    }
}

// The block size is the item count divided by the jobs, rounded up: 10000 / 3 gives 3334, so the
// last range starts at 6668 and keeps 3332. Rounding up can use the items up early, so callers
// must schedule the returned number of ranges and not the number they asked for.
TEST(JobRanges, SplitIntoEqualBlocksWithTheRestInTheLast)
{
    JobRange ranges[kMaxJobRanges];
    ASSERT_EQ(3, SplitJobRanges(ranges, 10000, 3));
    // Columns are startIndex, rangeSize and numRanges. Every range carries the total, so a job
    // that is handed one range also knows how many there are.
    const size_t expected[3][3] = { { 0, 3334, 3 }, { 3334, 3334, 3 }, { 6668, 3332, 3 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i][0], ranges[i].startIndex);
        EXPECT_EQ(expected[i][1], ranges[i].rangeSize);
        EXPECT_EQ(expected[i][2], ranges[i].numRanges);
    }

    // 10 items in 4 jobs: blocks of 3, which need only 4 ranges (3, 3, 3, 1).
    ASSERT_EQ(4, SplitJobRanges(ranges, 10, 4));
    EXPECT_EQ(9u, ranges[3].startIndex);
    EXPECT_EQ(1u, ranges[3].rangeSize);
    // 9 items in 6 jobs: blocks of 2, 5 ranges.
    ASSERT_EQ(5, SplitJobRanges(ranges, 9, 6));
    EXPECT_EQ(8u, ranges[4].startIndex);
    EXPECT_EQ(1u, ranges[4].rangeSize);
    EXPECT_EQ(5u, ranges[0].numRanges);
}

// A job count of 0 with items present is treated as one job: 5 items come back as the single range
// 0 to 5. With no items the result is 0 whatever the job count or minimum, and the array must not
// be read.
TEST(JobRanges, NoItemsGiveNoRangesAndNoJobsDoNotDivideByZero)
{
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(0, SplitJobRanges(ranges, 0, 0));
    EXPECT_EQ(0, SplitJobRanges(ranges, 0, 4));
    ASSERT_EQ(1, SplitJobRanges(ranges, 5, 0));
    EXPECT_EQ(0u, ranges[0].startIndex);
    EXPECT_EQ(5u, ranges[0].rangeSize);
    EXPECT_EQ(0, SplitJobRangesWithMinItems(ranges, 0, 4096));
}

// The last argument of TakeLastRangeItem is the range being filled. Items come only from ranges
// behind it, from the highest slot down, and -1 says that nothing is left there to move.
TEST(JobRanges, CompactionTakesFromTheLastNonEmptyRange)
{
    // Three ranges of 4 slots; the jobs wrote 4, 1 and 2 results.
    JobRange ranges[3] = { { 0, 4, 3 }, { 4, 1, 3 }, { 8, 2, 3 } };
    EXPECT_EQ(10u, GetCompactedRangesEnd(ranges, 3)); // before compaction: end of the last range
    // Range 1 has 3 gaps: fill them from the tail.
    EXPECT_EQ(9, TakeLastRangeItem(ranges, 3, 1));
    EXPECT_EQ(8, TakeLastRangeItem(ranges, 3, 1));
    EXPECT_EQ(-1, TakeLastRangeItem(ranges, 3, 1));
    EXPECT_EQ(0u, ranges[2].rangeSize);
    // The end is now 4 + 1 = 5, from range 1. Taking an item shrinks the range that gives it but
    // does not grow the one being filled, so a caller has to count the slots it fills itself.
    EXPECT_EQ(5u, GetCompactedRangesEnd(ranges, 3));
    // Range 2 is the last one, so no range behind it could give an item.
    EXPECT_EQ(-1, TakeLastRangeItem(ranges, 3, 2));

    JobRange empty[2] = { { 0, 0, 2 }, { 4, 0, 2 } };
    EXPECT_EQ(0u, GetCompactedRangesEnd(empty, 2));
}

// Pieces are cut wherever a batch of 4 is full. Offsets count from the start of the owning item
// and not of the batch, so the 6 elements of item 1 become offset 0 count 1, offset 1 count 4 and
// offset 5 count 1.
TEST(JobRanges, BatchedRangesNeverLetAPieceCrossABatch)
{
    BatchedRangePacker packer(4);
    dynamic_array<BatchedRange> ranges(kMemTest);
    dynamic_array<int> owners(kMemTest);

    AppendedRanges first = AppendBatchedRanges(packer, 3, ranges, owners);  // batch 0: 3
    AppendedRanges second = AppendBatchedRanges(packer, 6, ranges, owners); // batch 0: 1, batch 1: 4, batch 2: 1
    AppendedRanges third = AppendBatchedRanges(packer, 0, ranges, owners);  // nothing, but an id
    AppendedRanges fourth = AppendBatchedRanges(packer, 2, ranges, owners); // batch 2: 2

    EXPECT_EQ(0u, first.first);
    EXPECT_EQ(1u, first.count);
    EXPECT_EQ(1u, second.first);
    EXPECT_EQ(3u, second.count);
    EXPECT_EQ(0u, third.count);
    EXPECT_EQ(4u, fourth.first);
    EXPECT_EQ(1u, fourth.count);

    const BatchedRange expectedRanges[] = { { 0, 3 }, { 0, 1 }, { 1, 4 }, { 5, 1 }, { 0, 2 } };
    // Item 2 was empty and owns no range, yet it used up its id, so the last piece belongs to item
    // 3. Ids therefore stay in step with the order of the append calls.
    const int expectedOwners[] = { 0, 1, 1, 1, 3 };
    ASSERT_EQ(5u, ranges.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expectedRanges[i].offset, ranges[i].offset) << i;
        EXPECT_EQ(expectedRanges[i].count, ranges[i].count) << i;
        EXPECT_EQ(expectedOwners[i], owners[i]) << i;
    }
    // 3 + 6 + 0 + 2 = 11 elements fill two batches of 4 and leave 3 in the third, which is still
    // open as currentBatch 2.
    ASSERT_EQ(3u, packer.batches.size());
    EXPECT_EQ(2, packer.currentBatch);
    EXPECT_EQ(3, packer.batchFill);
    EXPECT_EQ(4, packer.nextItemId);
    // Each batch names a contiguous run in the ranges array. The runs 0-1, 2 and 3-4 cover all 5
    // ranges without a gap, which works because ranges are only ever appended in batch order.
    const BatchedRangeBatch expectedBatches[] = { { 0, 2 }, { 2, 1 }, { 3, 2 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expectedBatches[i].firstRange, packer.batches[i].firstRange) << i;
        EXPECT_EQ(expectedBatches[i].rangeCount, packer.batches[i].rangeCount) << i;
    }
}

namespace
{
    // Stands in for the module registry. Append is static because registration takes a plain
    // function pointer plus an opaque pointer, which is cast back here to reach the vector.
    struct RegistryDouble
    {
        std::vector<const ModuleRegistrationTable*> tables;
        static void Append(const ModuleRegistrationTable* table, void* registry)
        {
            static_cast<RegistryDouble*>(registry)->tables.push_back(table);
        }
    };
}

// The same callback has to land exactly once in each of the three lists. Invoking them checks only
// that the callback can be called and returns, as no effect is compared afterwards.
TEST(JobsModule, RegistersAnEmptyTableAndThreePhaseCallbacks)
{
    RegistryDouble registry;
    CallbackArray second, initialize, cleanup;
    EXPECT_TRUE(RegisterModule_Jobs(&RegistryDouble::Append, &registry, second, initialize, cleanup));
    ASSERT_EQ(1u, registry.tables.size());
    EXPECT_EQ(&GetJobsModuleTable(), registry.tables[0]);
    EXPECT_EQ(0, registry.tables[0]->count);
    for (CallbackArray* list : { &second, &initialize, &cleanup })
    {
        EXPECT_EQ(1, list->GetNumRegistered());
        EXPECT_TRUE(list->IsRegistered(&JobsModulePhaseCallback));
        list->Invoke();
    }
}

// Runs the engine job system with 3 workers for the tests of this suite.
class JobSystemTest : public ::testing::Test
{
protected:
    // The processor count is overridden only while the system is created: 4 processors give 3
    // workers, one fewer than the count. Setting it back to 0 afterwards keeps the override from
    // reaching code that asks later.
    static void SetUpTestSuite()
    {
        if (IsJobSystemCreated())
            return;
        systeminfo::SetProcessorCountOverride(4);
        CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
        s_Created = true;
    }
    static void TearDownTestSuite()
    {
        if (!s_Created)
            return;
        StopJobSystem();
        DestroyJobSystem();
        s_Created = false;
    }
    // True only if this suite created the job system. A system that already existed is left
    // running by TearDownTestSuite, since whoever made it may still use it.
    static bool s_Created;
};
bool JobSystemTest::s_Created = false;

// The expected values hold for 3 workers only, so the count is asserted first. A million items
// with minimum 1 give 2 * (3 + 1) = 8 jobs, or 3 when bounded by the workers, and the splitting
// calls must return the same 8.
TEST_F(JobSystemTest, WorkerCountAndJobCountsUseTheMainQueue)
{
    ASSERT_EQ(3, GetJobWorkerCount());
    EXPECT_EQ(3, ComputeJobCount(10000, 4096));
    EXPECT_EQ(8, ComputeJobCount(1000000, 1));
    EXPECT_EQ(3, ComputeJobCountBoundedByWorkers(1000000, 1));
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(8, SplitJobRangesWithMinItems(ranges, 1000000, 1));
    EXPECT_EQ(8, JobBatchDispatcher::AllocateJobData(ranges, 1000000, 1));
    EXPECT_EQ(3, JobBatchDispatcher::GetJobCount(10000, 4096));
    EXPECT_STREQ("Zolva Job System", GetJobQueue().GetQueueName());
    EXPECT_STREQ("Worker Thread", GetJobQueue().GetThreadName());
}

namespace
{
    // Shared by all jobs of the for-each. The ranges are written before scheduling and only read
    // afterwards. visited needs no atomics because the ranges do not overlap, so each byte has one
    // writer; sumAtCombine is written by the combine job and read after the fence has been waited
    // for.
    struct ParallelSum
    {
        JobRange ranges[kMaxJobRanges];
        std::vector<uint8_t> visited;
        std::atomic<uint64_t> sum{0};
        std::atomic<int> combineCalls{0};
        uint64_t sumAtCombine = 0;
    };

    void SumRange(void* data, unsigned index)
    {
        ParallelSum* work = static_cast<ParallelSum*>(data);
        const JobRange& range = work->ranges[index];
        // Summing into a local and adding it once keeps the workers from contending for the shared
        // atomic on every item.
        uint64_t local = 0;
        for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            work->visited[i] += 1;
            local += i;
        }
        work->sum.fetch_add(local);
    }

    // Stores the sum as it stands when the combine job runs. If it started before the last range
    // had finished, sumAtCombine would fall short of the final sum even though the final sum
    // itself came out right.
    void SumCombine(void* data)
    {
        ParallelSum* work = static_cast<ParallelSum*>(data);
        work->combineCalls.fetch_add(1);
        work->sumAtCombine = work->sum.load();
    }
}

// 1000000 / 4096 would allow 245 ranges, but 3 workers limit it to 8, of 125000 items each. The
// fence must be synced before work leaves scope, as the jobs hold a pointer to it; SyncFence also
// clears the fence, unlike SyncFenceNoClear.
TEST_F(JobSystemTest, ParallelForVisitsEveryItemOnceThenCombines)
{
    const int kItems = 1000000;
    ParallelSum work;
    work.visited.assign(kItems, 0);
    const int rangeCount = SplitJobRangesWithMinItems(work.ranges, kItems, 4096);
    ASSERT_EQ(8, rangeCount);
    JobFence fence;
    ScheduleJobForEach(fence, &SumRange, &work, rangeCount, &SumCombine);
    ASSERT_TRUE(fence.HasGroup());
    SyncFence(fence);
    EXPECT_FALSE(fence.HasGroup());
    // The cast comes before the multiplication because the product, 999999000000, does not fit in
    // a 32-bit int. The expected sum is 499999500000.
    const uint64_t expected = (uint64_t)kItems * (kItems - 1) / 2;
    EXPECT_EQ(expected, work.sum.load());
    EXPECT_EQ(expected, work.sumAtCombine);
    EXPECT_EQ(1, work.combineCalls.load());
    // Items are checked one by one because a sum alone could hide an item visited twice that makes
    // up for others left out.
    size_t wrong = 0;
    for (uint8_t v : work.visited)
        wrong += v != 1;
    EXPECT_EQ(0u, wrong);
}

namespace
{
    // visits holds atomics, so that an item wrongly handed to two threads is counted and not a
    // data race. Atomics can be neither copied nor moved, so the vector gets its final size in the
    // constructor, where its elements start at zero.
    struct ChunkVisits
    {
        std::vector<std::atomic<uint8_t>> visits;
        std::atomic<int> calls{0};
        std::atomic<int> badChunks{0};
        size_t minimumChunk = 1;
        size_t itemCount = 0;

        explicit ChunkVisits(size_t count) : visits(count) {}
    };

    void VisitChunk(void* data, size_t begin, size_t end)
    {
        ChunkVisits& work = *static_cast<ChunkVisits*>(data);
        work.calls.fetch_add(1);
        // Every chunk but the very last one holds at least the minimum.
        if (begin >= end || end > work.itemCount || (end - begin < work.minimumChunk && end != work.itemCount))
            work.badChunks.fetch_add(1);
        // The second bound keeps a chunk that reaches past the items from writing outside visits;
        // such a chunk has already been counted in badChunks.
        for (size_t i = begin; i < end && i < work.itemCount; ++i)
            work.visits[i].fetch_add(1, std::memory_order_relaxed);
    }
}

// ParallelFor returns only when all the items are done, so the results are read straight after it
// with no fence. The cases cover no items (no call at all), fewer items than the minimum (7 with
// minimum 100 is one chunk), and a minimum of 0, which is checked as 1.
TEST_F(JobSystemTest, ParallelForVisitsEveryItemExactlyOnceInChunksOfAtLeastTheMinimum)
{
    struct Case { size_t items; size_t minimum; };
    const Case cases[] = { { 0, 16 }, { 1, 16 }, { 7, 100 }, { 1000, 1 }, { 1000, 0 }, { 100003, 64 }, { 1000000, 1024 } };
    for (const Case& c : cases)
    {
        ChunkVisits work(c.items);
        work.itemCount = c.items;
        work.minimumChunk = c.minimum > 0 ? c.minimum : 1;
        ParallelFor(&VisitChunk, &work, c.items, c.minimum);
        size_t wrong = 0;
        for (auto& v : work.visits)
            wrong += v.load() != 1;
        EXPECT_EQ(0u, wrong) << c.items << " items, minimum " << c.minimum;
        EXPECT_EQ(0, work.badChunks.load()) << c.items << " items, minimum " << c.minimum;
        if (c.items == 0)
        {
            EXPECT_EQ(0, work.calls.load());
        }
        if (c.items > 0 && c.items <= work.minimumChunk)
        {
            EXPECT_EQ(1, work.calls.load()) << c.items << " items fit one chunk";
        }
        if (c.items >= 100000)
        {
            // With 3 workers and the calling thread this asks for more than 8 chunks. Chunks that
            // fine are what lets threads that finish early take over work from slower ones.
            EXPECT_GT(work.calls.load(), 2 * (GetJobWorkerCount() + 1)) << "finer than one range per thread";
        }
    }
}

namespace
{
    // The first chunk handed out is held until every other item is done: with ranges fixed
    // per thread, the held thread's share would never be taken over and the wait times out.
    struct HeldChunk
    {
        size_t itemCount;
        std::atomic<size_t> done{0};
        std::atomic<int> holders{0};
        std::atomic<bool> othersFinished{false};
    };

    void HoldFirstChunk(void* data, size_t begin, size_t end)
    {
        HeldChunk& work = *static_cast<HeldChunk*>(data);
        // fetch_add returns the old value, so exactly one call sees 0 and becomes the holder,
        // whichever thread it runs on.
        if (work.holders.fetch_add(1) == 0)
        {
            // The holder's own items are not in done yet, so it waits for the rest: with a chunk
            // of 256 out of 200000 that is 199744. It adds its own only after the wait, and a wait
            // that times out stores false.
            work.othersFinished.store(WaitUntil([&] { return work.done.load() == work.itemCount - (end - begin); }, 10000));
        }
        work.done.fetch_add(end - begin);
    }
}

TEST_F(JobSystemTest, ParallelForLetsOtherThreadsTakeOverTheItemsOfAHeldThread)
{
    // At least one worker is needed besides the calling thread, or nobody could finish the other
    // items while the first chunk is held.
    ASSERT_GE(GetJobWorkerCount(), 1);
    HeldChunk work;
    work.itemCount = 200000;
    ParallelFor(&HoldFirstChunk, &work, work.itemCount, 256);
    EXPECT_TRUE(work.othersFinished.load());
    EXPECT_EQ(work.itemCount, work.done.load());
}

TEST_F(JobSystemTest, SchedulingIntoABusyFenceWaitsForItsGroupFirst)
{
    Gate gate;
    JobFence fence;
    ScheduleJob(fence, &PassGate, &gate);
    // The copy keeps the first group reachable, since the second ScheduleJob overwrites fence with
    // the new group.
    const JobFence first = fence;
    // The job must already be running on a worker. A waiting thread runs groups that nobody has
    // started, so it could otherwise pick up PassGate itself and block in it.
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));

    // The gate has to be opened from another thread, because this one is blocked inside
    // ScheduleJob until the first group is done. Opening only after the waiter shows up proves
    // that the call really waited and did not just find a finished group.
    threadtest::FunctionThread opener([&] {
        // Open once the scheduling thread waits (it links a waiter into the running group).
        WaitUntil([&] {
            JobNode* head = JobNode::From(first.group->state.LoadHead());
            return head != nullptr && head->group == nullptr;
        });
        gate.Open();
    });
    ASSERT_TRUE(opener.Start());
    std::atomic<int> count(0);
    ScheduleJob(fence, &CountJob, &count);
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_NE(first, fence);
    opener.Join();
    SyncFence(fence);
    EXPECT_EQ(1, count.load());
}

// A, B and C form a chain through their fences, while D has no dependency and may land anywhere,
// so ABDC is as good as DABC. Only c and d are synced; a and b must be done by then because c
// depends on b and b on a.
TEST_F(JobSystemTest, DependentJobsRunInOrderWithOrWithoutTheDefaultDependency)
{
    Trace trace;
    TraceStep steps[4] = { { &trace, 'A' }, { &trace, 'B' }, { &trace, 'C' }, { &trace, 'D' } };
    JobFence a, b, c, d;
    ScheduleJob(a, &TraceJob, &steps[0], kJobPriorityHandOver);
    ScheduleJobDepends(b, &TraceJob, &steps[1], a, kJobFlagNoDefaultDependency | kJobPriorityStartNow);
    ScheduleJobDepends(c, &TraceJob, &steps[2], b);
    ScheduleJobDepends(d, &TraceJob, &steps[3], JobFence()); // no dependency: like ScheduleJob
    SyncFence(c);
    SyncFence(d);
    const std::string order = trace.Get();
    // The length is asserted first because find returns npos, the largest value, for a missing
    // letter, and a lost C would then still pass the comparison with B.
    ASSERT_EQ(4u, order.size());
    EXPECT_LT(order.find('A'), order.find('B'));
    EXPECT_LT(order.find('B'), order.find('C'));
    EXPECT_TRUE(IsFenceDone(a));
    EXPECT_TRUE(IsFenceDone(b));

    const JobFence returned = ScheduleJobReturnFence(&TraceJob, &steps[0]);
    ASSERT_TRUE(returned.HasGroup());
    // SyncFenceNoClear takes the const fence and leaves its group in place, so IsDone can still be
    // asked. The wait is also needed because the job writes to trace, which lives on this stack.
    SyncFenceNoClear(returned);
    EXPECT_TRUE(returned.IsDone());
}

namespace
{
    void AddOne(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }
    void AddTen(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(10); }
    void AddHundred(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(100); }
    void RecordForEachCount(void* counter, unsigned) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }
}

TEST_F(JobSystemTest, MultipleJobsRunEachFunctionWithItsData)
{
    std::atomic<int> first(0), second(0);
    // The three functions add different amounts, so a function paired with the wrong data shows:
    // first must be 1 + 100 = 101 and second 10.
    const JobFunctionAndData jobs[3] = { { &AddOne, &first }, { &AddTen, &second }, { &AddHundred, &first } };
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs, 3, JobFence());
    SyncFence(fence);
    EXPECT_EQ(101, first.load());
    EXPECT_EQ(10, second.load());

    // No jobs: nothing happens, and the fence is left as it was.
    const JobFence untouched = fence = ScheduleJobReturnFence(&AddOne, &second);
    ScheduleMultipleJobs(fence, jobs, 0, JobFence());
    EXPECT_EQ(untouched, fence);
    SyncFence(fence);
}

// Without a combine function, zero items create no group at all, and the null data is never
// touched. With one, a group is still made and the combine job runs once, so code that depends on
// the combine step also works for empty input.
TEST_F(JobSystemTest, ForEachOverNoItems)
{
    JobFence fence;
    ScheduleJobForEach(fence, &SumRange, nullptr, 0, nullptr);
    EXPECT_FALSE(fence.HasGroup());
    EXPECT_TRUE(IsFenceDone(fence));

    std::atomic<int> combined(0);
    ScheduleJobForEachDepends(fence, &SumRange, &combined, 0, JobFence(), &CountJob);
    SyncFence(fence);
    EXPECT_EQ(1, combined.load());
}

// When all the inputs are the same fence, the output becomes a copy of it. The gate keeps the
// group unfinished during the calls, and it opens only after them, so combining must return
// without waiting.
TEST_F(JobSystemTest, CombineFencesOfIdenticalFencesCreatesNoGroup)
{
    JobBatchDispatcher dispatcher;
    JobFence output;
    CombineFences(output, dispatcher, nullptr, 0);
    EXPECT_FALSE(output.HasGroup());

    Gate gate;
    const JobFence running = ScheduleJobReturnFence(&PassGate, &gate);
    const JobFence same[3] = { running, running, running };
    // Read after the gated job is scheduled, so that its own group is already in the number and
    // any increase comes from CombineFences.
    const uint64_t groups = JobQueue::GetAllocatedGroupCount();
    CombineFences(output, dispatcher, same, 3);
    EXPECT_EQ(running, output);
    CombineFences(output, dispatcher, same, 1);
    EXPECT_EQ(running, output);
    EXPECT_EQ(groups, JobQueue::GetAllocatedGroupCount());
    gate.Open();
    SyncFence(output);
}

// The gates are opened one at a time: with part 1 finished and part 0 still held, the combined
// fence must not be done. Both jobs are known to have started before that, so the check does not
// pass merely because part 0 was waiting for a worker.
TEST_F(JobSystemTest, CombinedFenceCompletesAfterEveryPart)
{
    JobBatchDispatcher dispatcher;
    Gate gates[2];
    JobFence parts[2];
    dispatcher.ScheduleJob(parts[0], &PassGate, &gates[0]);
    parts[1] = ScheduleJobReturnFence(&PassGate, &gates[1]);
    JobFence combined;
    // Combining kicks the dispatcher's held job first.
    CombineFences(combined, dispatcher, parts, 2);
    EXPECT_FALSE(dispatcher.HasCollectedGroups());
    ASSERT_TRUE(combined.HasGroup());
    ASSERT_TRUE(WaitUntil([&] { return gates[0].entered.load() && gates[1].entered.load(); }));
    gates[1].Open();
    SyncFenceNoClear(parts[1]);
    EXPECT_FALSE(IsFenceDone(combined));
    gates[0].Open();
    SyncFence(combined);
    EXPECT_TRUE(IsFenceDone(parts[0]));
}

// The fences belong to five separate groups, and the count is read only after all were waited for.
// A length of 0 returns without waiting.
TEST_F(JobSystemTest, SyncFencesWaitsForAll)
{
    std::atomic<int> count(0);
    JobFence fences[5];
    for (JobFence& fence : fences)
        ScheduleJob(fence, &CountJob, &count, kJobPriorityHandOver);
    SyncFences(fences, 5);
    EXPECT_EQ(5, count.load());
    for (const JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
    SyncFences(fences, 0);
}

namespace
{
    struct HeldWorkers
    {
        std::atomic<int> entered{0};
        std::atomic<bool> open{false};
    };

    // Keeps a worker until opened (at most 2 s, so that a waiter leaving the work to the workers
    // fails its checks instead of hanging).
    void HoldWorker(void* data)
    {
        HeldWorkers* held = static_cast<HeldWorkers*>(data);
        held->entered.fetch_add(1);
        WaitUntil([held] { return held->open.load(); }, 4000);
    }

    // Each job gets a slot of its own, which the test reads only after waiting for the fences, so
    // the slots need no atomics.
    void RecordThread(void* data)
    {
        *static_cast<pthread_t*>(data) = pthread_self();
    }
}

// With every worker busy, the thread waiting on a batch's fences runs the groups itself, as a
// single fence's wait does, instead of waiting for a worker to take them.
TEST_F(JobSystemTest, SyncFencesRunsTheGroupsNobodyStartedOnTheWaitingThread)
{
    const int workers = GetJobWorkerCount();
    ASSERT_GE(workers, 1);
    HeldWorkers held;
    std::vector<JobFence> holders((size_t)workers);
    for (JobFence& fence : holders)
        ScheduleJob(fence, &HoldWorker, &held, kJobPriorityHandOver);
    // Going on before every worker is inside HoldWorker would leave one free to take the recording
    // jobs, and the thread comparison would then fail by chance.
    ASSERT_TRUE(WaitUntil([&] { return held.entered.load() == workers; }));

    pthread_t ran[2] = {};
    JobFence fences[2];
    {
        JobBatchDispatcher dispatcher;
        for (int i = 0; i < 2; ++i)
            dispatcher.ScheduleJob(fences[i], &RecordThread, &ran[i]);
    }
    SyncFences(fences, 2);
    // Sampled before the gate is opened, to show that the two groups finished while the workers
    // were still meant to be held.
    const bool heldStill = held.entered.load() == workers && !held.open.load();
    // The workers must be released before their fences are waited for, and that wait must end
    // before held leaves scope, since every holder job points to it.
    held.open.store(true);
    SyncFences(holders.data(), workers);
    EXPECT_TRUE(heldStill);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(IsFenceDone(fences[i]));
        EXPECT_TRUE(pthread_equal(ran[i], pthread_self())) << "group " << i << " ran on another thread";
    }
}

// Each index of a for-each counts as a job, so one single job and 3 indices make 4 collected. The
// short sleep gives the workers time to run them if they had been queued too early. The last lines
// check that the flag removes the default dependency, and that kMaxJobsWorkerCount resolves to the
// 3 workers.
TEST_F(JobSystemTest, DispatcherHoldsItsGroupsUntilKicked)
{
    std::atomic<int> count(0);
    JobFence single, forEach;
    {
        JobBatchDispatcher dispatcher;
        EXPECT_EQ(JobBatchDispatcher::kNeverKick, dispatcher.GetMaxJobs());
        EXPECT_EQ(GetJobQueue().GetSentinelFence(), dispatcher.GetDefaultDependency());
        dispatcher.ScheduleJob(single, &CountJob, &count);
        dispatcher.ScheduleJobForEach(forEach, &RecordForEachCount, &count, 3, nullptr);
        EXPECT_EQ(4, dispatcher.GetCollectedJobCount());
        Thread::Sleep(0.02);
        EXPECT_EQ(0, count.load());
        EXPECT_FALSE(IsFenceDone(single));
        EXPECT_FALSE(IsFenceDone(forEach));
    } // the destructor kicks
    SyncFence(single);
    SyncFence(forEach);
    EXPECT_EQ(4, count.load());

    JobBatchDispatcher noDefault(kJobFlagNoDefaultDependency, JobBatchDispatcher::kMaxJobsWorkerCount);
    EXPECT_FALSE(noDefault.GetDefaultDependency().HasGroup());
    EXPECT_EQ(3, noDefault.GetMaxJobs());
}

// The limit is compared after a whole group has been added, so a group is never split and the
// count may go past it: 3 stays below 4, then 2 more make 5 and everything is kicked. The later
// single job leaves the count at 1, so it needs an explicit KickJobs before its fence is waited
// for.
TEST_F(JobSystemTest, DispatcherWithAMaximumKicksOnceTheCountIsReached)
{
    std::atomic<int> count(0);
    JobBatchDispatcher dispatcher(0, 4);
    JobFence first, second, third;
    dispatcher.ScheduleJobForEach(first, &RecordForEachCount, &count, 3, nullptr);
    EXPECT_EQ(3, dispatcher.GetCollectedJobCount());
    EXPECT_TRUE(dispatcher.HasCollectedGroups());
    dispatcher.ScheduleJobForEach(second, &RecordForEachCount, &count, 2, nullptr);
    // 5 >= 4: kicked, and the next job starts a new chain.
    EXPECT_EQ(0, dispatcher.GetCollectedJobCount());
    EXPECT_FALSE(dispatcher.HasCollectedGroups());
    SyncFence(first);
    SyncFence(second);
    EXPECT_EQ(5, count.load());
    dispatcher.ScheduleJob(third, &CountJob, &count);
    EXPECT_EQ(1, dispatcher.GetCollectedJobCount());
    dispatcher.KickJobs();
    SyncFence(third);
    EXPECT_EQ(6, count.load());
}

namespace
{
    // A phase as the culling code builds it: parallel groups, their fences joined, and a final
    // job behind the join, all in one batch.
    struct Phase
    {
        std::atomic<int> partsDone{0};
        // Starts at -1 so that a final job that never ran can be told from one that ran before any
        // part had finished, which would store 0.
        std::atomic<int> partsDoneAtFinal{-1};
        std::atomic<int> finalCalls{0};
    };

    void PhasePart(void* data, unsigned)
    {
        // The delay keeps parts unfinished for a while, so a final job that did not wait for the
        // join would see too low a count.
        Thread::Sleep(0.0005);
        static_cast<Phase*>(data)->partsDone.fetch_add(1);
    }

    void PhaseSingle(void* data)
    {
        static_cast<Phase*>(data)->partsDone.fetch_add(1);
    }

    void PhaseFinal(void* data)
    {
        Phase* phase = static_cast<Phase*>(data);
        phase->partsDoneAtFinal.store(phase->partsDone.load());
        phase->finalCalls.fetch_add(1);
    }
}

// The parts are 6 + 4 indices and one single job that itself waits for the first group, 11 in all.
// The part and join fences leave scope before the wait; final alone is enough to wait for, because
// it depends on the join and through it on every part.
TEST_F(JobSystemTest, BatchOfGroupsJoinedBehindOneFinalJob)
{
    Phase phase;
    JobFence final;
    {
        JobBatchDispatcher dispatcher;
        JobFence parts[3];
        dispatcher.ScheduleJobForEach(parts[0], &PhasePart, &phase, 6, nullptr);
        dispatcher.ScheduleJobForEach(parts[1], &PhasePart, &phase, 4, nullptr);
        dispatcher.ScheduleJob(parts[2], &PhaseSingle, &phase, parts[0]);
        JobFence joined;
        CombineFences(joined, dispatcher, parts, 3);
        dispatcher.ScheduleJob(final, &PhaseFinal, &phase, joined);
    }
    SyncFence(final);
    EXPECT_EQ(1, phase.finalCalls.load());
    EXPECT_EQ(11, phase.partsDoneAtFinal.load());
}

TEST_F(JobSystemTest, BackgroundJobsRunOnBackgroundWorkers)
{
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    EXPECT_EQ(BackgroundJobQueue::kWorkerCount, background.GetQueue().GetWorkerCount());
    EXPECT_STREQ("BackgroundWorker", background.GetQueue().GetThreadName());
    EXPECT_EQ(kLowPriority, background.GetQueue().GetWorkerThread(0)->GetPriority());
    EXPECT_EQ((uint64_t)BackgroundJobQueue::kTempAllocatorSize, background.GetQueue().GetWorkerThread(0)->GetTempAllocatorSize());

    // name is a plain string: the job writes it, and the test reads it only once the group is
    // reported done.
    struct Probe
    {
        std::string name;
    } probe;
    JobFence fence = background.ScheduleJob([](void* data) { static_cast<Probe*>(data)->name = CurrentThreadName(); }, &probe);
    // Not waited for with WaitForGroup: a waiting thread would start the job itself.
    ASSERT_TRUE(WaitUntil([&] { return background.GetQueue().IsGroupDone(fence.group, fence.version); }));
    // The platform keeps 15 characters of a thread name.
    EXPECT_EQ("BackgroundWorke", probe.name);
}

namespace
{
    // Each index takes job-temporary memory (the worker then holds a chunk of the allocator's
    // current block) and waits until every index has started, so that each runs on a worker of
    // its own.
    struct ChunkTakers
    {
        std::atomic<int> entered{0};
        // Atomic because the test changes it while jobs wait on it. Setting it to 0 makes entered
        // >= count true at once and lets every waiting index go.
        std::atomic<int> count{0};
    };

    void TakeAChunkOnAWorkerOfItsOwn(void* data, unsigned)
    {
        ChunkTakers* takers = static_cast<ChunkTakers*>(data);
        // The memory is freed straight away, but the allocation has made the thread take a chunk,
        // which it keeps after the free. That kept chunk is what the test of sleeping workers
        // counts.
        FreeWithLabel(MallocWithLabel(48, 16, kMemTempJobAlloc), kMemTempJobAlloc);
        takers->entered.fetch_add(1);
        WaitUntil([takers] { return takers->entered.load() >= takers->count; }, 20000);
    }

    int LiveInAllBlocks(const ThreadsafeLinearAllocator& allocator)
    {
        int live = 0;
        for (int i = 0; i < allocator.GetBlockCount(); ++i)
            live += allocator.GetBlockLiveCount(i);
        return live;
    }
}

// A group found by a sleeping worker it woke: the worker runs the first record and its others wait
// on its stack, which the other workers, asleep, reach only when woken. The kicking thread does
// not help here (it waits without taking jobs), so each record must reach a worker of its own.
TEST_F(JobSystemTest, RecordsOfAGroupAWorkerStartedReachTheSleepingWorkers)
{
    // Several rounds are run because the workers have to go back to sleep and be woken again each
    // time.
    for (int round = 0; round < 3; ++round)
    {
        // Every worker asleep before the kick: they spin for well under this.
        Thread::Sleep(0.05);
        ChunkTakers takers;
        const int workers = GetJobWorkerCount();
        takers.count = workers;
        JobFence fence;
        ScheduleJobForEach(fence, &TakeAChunkOnAWorkerOfItsOwn, &takers, workers, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return takers.entered.load() >= workers; }, 10000)) << "round " << round << ": " << takers.entered.load() << " of " << workers << " started";
        takers.count = 0; // releases the indices that did start, if not all did
        // By now the indices have started or the check has already failed, so a waiting thread
        // that joins in can no longer hide a worker that was not woken.
        SyncFence(fence);
    }
}

// A chunk with nothing in it counts as live in its block until its thread allocates again: a
// worker that went to sleep holding one kept that block from being reused, and the allocator took
// new blocks for as long as the workers slept in different ones.
TEST_F(JobSystemTest, WorkersGoingToSleepGiveBackTheirJobTemporaryChunks)
{
    // static_cast checks nothing at run time, so the name is compared to confirm that the label
    // leads to the expected allocator before its blocks are counted.
    ThreadsafeLinearAllocator* job = static_cast<ThreadsafeLinearAllocator*>(GetMemoryManager().GetAllocator(kMemTempJobAlloc));
    ASSERT_NE(nullptr, job);
    ASSERT_STREQ("ALLOC_TEMP_JOB", job->GetName());
    // The workers asleep, holding nothing of it, and this thread holding its own chunk.
    ASSERT_TRUE(WaitUntil([job] {
        // Allocating in every poll keeps this thread's own chunk in the count, so a total of 1
        // means that no worker holds one.
        FreeWithLabel(MallocWithLabel(48, 16, kMemTempJobAlloc), kMemTempJobAlloc);
        return LiveInAllBlocks(*job) == 1;
    }));
    const int before = LiveInAllBlocks(*job);

    ChunkTakers takers;
    const int workers = GetJobWorkerCount();
    takers.count = workers;
    JobFence fence;
    ScheduleJobForEach(fence, &TakeAChunkOnAWorkerOfItsOwn, &takers, workers, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return takers.entered.load() >= workers; }, 10000));
    SyncFence(fence);
    // While the workers still look for work they keep their chunks; asleep, they hold none.
    EXPECT_TRUE(WaitUntil([&] { return LiveInAllBlocks(*job) == before; })) << LiveInAllBlocks(*job) << " live, " << before << " before the jobs ran";
}

namespace
{
    // Each step points back at the shared trace, so all of this must outlive both the background
    // job that queues the callbacks and the callbacks themselves.
    struct CallbackOrder
    {
        Trace trace;
        TraceStep steps[3];
        std::atomic<bool> queued{false};
    };

    void QueueThreeCallbacks(void* data)
    {
        CallbackOrder* order = static_cast<CallbackOrder*>(data);
        for (TraceStep& step : order->steps)
        {
            GetBackgroundJobQueue().ScheduleMainThreadJob([](void* s) {
                TraceStep* traceStep = static_cast<TraceStep*>(s);
                traceStep->trace->Add(traceStep->letter);
            }, &step);
        }
        // Stored last, so a thread that sees it set knows that all three callbacks are queued. It
        // is also the job's final use of order, which lives on the test's stack.
        order->queued.store(true);
    }
}

TEST_F(JobSystemTest, MainThreadCallbacksQueuedByBackgroundWorkRunInOrder)
{
    CallbackOrder order;
    order.steps[0] = { &order.trace, 'A' };
    order.steps[1] = { &order.trace, 'B' };
    order.steps[2] = { &order.trace, 'C' };
    GetBackgroundJobQueue().ScheduleJob(&QueueThreeCallbacks, &order);
    ASSERT_TRUE(WaitUntil([&] { return order.queued.load(); }));
    // Still empty although the callbacks are queued: they run only inside ExecuteMainThreadJobs,
    // on the thread that calls it. The second call below adds nothing, because the first one
    // emptied the queue.
    EXPECT_EQ("", order.trace.Get());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ("ABC", order.trace.Get());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ("ABC", order.trace.Get());
}

// Uses a queue of its own, so that it can be destroyed here. Main-thread callbacks still queued at
// that point are dropped, so ran stays at 3 and not 8, while the destructor waits for the
// background jobs, so all 20 are counted as soon as it returns. Anything that must run has to be
// executed before the queue is destroyed.
TEST(BackgroundJobQueue, DestroyingDropsQueuedCallbacksUnrunAndFinishesQueuedJobs)
{
    std::atomic<int> ran(0);
    std::atomic<int> jobs(0);
    BackgroundJobQueue* queue = ZOLVA_NEW(BackgroundJobQueue, kMemJobScheduler)();
    for (int i = 0; i < 3; ++i)
        queue->ScheduleMainThreadJob(&CountJob, &ran);
    queue->ExecuteMainThreadJobs();
    EXPECT_EQ(3, ran.load());
    for (int i = 0; i < 5; ++i)
        queue->ScheduleMainThreadJob(&CountJob, &ran);
    for (int i = 0; i < 20; ++i)
        queue->ScheduleJob([](void* counter) {
            Thread::Sleep(0.001);
            static_cast<std::atomic<int>*>(counter)->fetch_add(1);
        }, &jobs);
    ZOLVA_DELETE(queue, kMemJobScheduler);
    EXPECT_EQ(3, ran.load());
    EXPECT_EQ(20, jobs.load());
}

namespace
{
    std::vector<int64_t> s_FreedHandles;
    int64_t s_NextHandle = 1000;

    // The entries are matched to the struct's members by position, so their order matters. Lambdas
    // without captures convert to function pointers, which is why the state sits in file-level
    // variables. The first hands out consecutive numbers and the third records each one given
    // back; the others do nothing.
    const ScriptingObjectServices kCountingServices = {
        [](ScriptingObjectPtr, int) -> int64_t { return s_NextHandle++; },
        [](int64_t) -> ScriptingObjectPtr { return nullptr; },
        [](int64_t handle) { s_FreedHandles.push_back(handle); },
        [](ScriptingObjectPtr) -> void* { return nullptr; },
        [](ScriptingObjectPtr, void*) {},
    };
}

TEST_F(JobSystemTest, ScriptingHandleRecordsAreReleasedBeforeTheDomainUnloads)
{
    // The service table is global, so the previous one is kept and put back at the end for the
    // tests that follow.
    const ScriptingObjectServices* previous = GetScriptingObjectServices();
    SetScriptingObjectServices(&kCountingServices);
    s_FreedHandles.clear();
    // A made-up address: the counting services never read through it, so it only has to be
    // non-null.
    ScriptingObjectPtr target = reinterpret_cast<ScriptingObjectPtr>((uintptr_t)0x1000);
    for (int r = 0; r < 2; ++r)
    {
        void* memory = MallocWithLabel(sizeof(ScriptingHandleRecord), 16, kMemNativeArray);
        ScriptingHandleRecord* record = new (memory) ScriptingHandleRecord();
        for (ScriptingGCHandle& handle : record->handles)
            handle.Acquire(target, kScriptingGCHandleStrong);
        AddScriptingHandleRecord(record);
    }
    ASSERT_EQ(2, GetScriptingHandleRecordCount());

    // The dispatcher's collected jobs are kicked before the handles go.
    std::atomic<int> count(0);
    JobFence held;
    // Left collected on purpose, without a kick: if the unload callback did not kick the global
    // dispatcher, HasCollectedGroups would still be true below.
    GetGlobalJobBatchDispatcher().ScheduleJob(held, &CountJob, &count);
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_FALSE(GetGlobalJobBatchDispatcher().HasCollectedGroups());
    SyncFence(held);
    EXPECT_EQ(1, count.load());

    EXPECT_EQ(0, GetScriptingHandleRecordCount());
    // Two records of three handles each make 6 frees. The count must stay at 6 after the second
    // release, which shows that no handle is given back twice.
    EXPECT_EQ(6u, s_FreedHandles.size());
    ReleaseScriptingHandleRecords(); // nothing left: nothing happens
    EXPECT_EQ(6u, s_FreedHandles.size());
    SetScriptingObjectServices(previous);
}
