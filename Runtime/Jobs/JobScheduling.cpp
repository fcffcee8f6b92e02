/*
 * Turns scheduling calls into groups on the main queue and gives back fences, a group with its
 * version, which the wait and query functions pass to that queue again. A call with an output
 * fence copies an explicit dependency, waits for the group the output still names, then creates
 * and kicks the new one. ParallelFor builds on this: the participating threads share one state on
 * the caller's stack and claim chunks through its atomic cursor. The remaining functions are
 * arithmetic on counts and ranges: how many jobs to use, where each range begins, how items fill
 * batches and how results are compacted.
 */
#include "Runtime/Jobs/JobScheduling.h"

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

#include <atomic>

namespace
{
    // The dependency of a call without one: the sentinel ("none"), or the empty fence with
    // kJobFlagNoDefaultDependency.
    JobFence DefaultDependency(int flags)
    {
        if ((flags & kJobFlagNoDefaultDependency) != 0)
            return JobFence();
        return GetJobQueue().GetSentinelFence();
    }

    int KickPriority(int flags)
    {
        // The flag bit has to go: KickGroup starts a group at once for priority 1, and 1 with the
        // flag still set would be another value.
        return flags & ~(int)kJobFlagNoDefaultDependency;
    }
}

bool JobFence::IsDone() const
{
    return IsFenceDone(*this);
}

void SyncFence(JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    GetJobQueue().WaitForGroup(fence.group, fence.version);
    // An emptied fence makes the next wait or scheduling call on it return from its sync at once.
    fence.Clear();
}

void SyncFenceNoClear(const JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    GetJobQueue().WaitForGroup(fence.group, fence.version);
}

void SyncFences(const JobFence* fences, int count)
{
    if (count <= 0)
        return;
    // Each fence in turn: a group not yet started is then started by this thread, as one fence's
    // wait does, where a joint group over them all would leave every group to the workers (and
    // allocate its list of dependencies). All are done when the last wait returns.
    JobQueue& queue = GetJobQueue();
    for (int i = 0; i < count; ++i)
        if (fences[i].group != nullptr)
            queue.WaitForGroup(fences[i].group, fences[i].version);
}

bool IsFenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    return GetJobQueue().IsGroupDone(fence.group, fence.version);
}

void CombineFences(JobFence& output, JobBatchDispatcher& dispatcher, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        output.Clear();
        return;
    }
    bool allSame = true;
    // With count 1 the loop body never runs, so a single fence takes the copy path below and no
    // group is made.
    for (int i = 1; i < count && allSame; ++i)
        allSame = fences[i] == fences[0];
    if (allSame)
    {
        output = fences[0];
        return;
    }
    // Groups collected by the dispatcher do not run until they are kicked, so a joint group over
    // their fences could not complete before that.
    dispatcher.KickJobs();
    output = GetJobQueue().ScheduleDependencies(nullptr, nullptr, fences, count);
}

void ScheduleJob(JobFence& output, JobFunc function, void* userData, int flags)
{
    // The assignment below overwrites the fence, so the earlier group is waited for while the
    // fence still names it.
    SyncFence(output);
    output = GetJobQueue().CreateJobGroup(function, userData, DefaultDependency(flags), KickPriority(flags));
}

JobFence ScheduleJobReturnFence(JobFunc function, void* userData, int flags)
{
    return GetJobQueue().CreateJobGroup(function, userData, DefaultDependency(flags), KickPriority(flags));
}

void ScheduleJobDepends(JobFence& output, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    // Copied first: the dependency may be the output fence itself.
    const JobFence after = dependency.group != nullptr ? dependency : DefaultDependency(flags);
    SyncFence(output);
    output = GetJobQueue().CreateJobGroup(function, userData, after, KickPriority(flags));
}

void ScheduleMultipleJobs(JobFence& output, const JobFunctionAndData* jobs, int count, const JobFence& dependency, int flags)
{
    if (count <= 0)
        return;
    // Taken before the sync for the same reason as in ScheduleJobDepends: clearing the output
    // would also empty a dependency that refers to it.
    const JobFence after = dependency.group != nullptr ? dependency : DefaultDependency(flags);
    SyncFence(output);
    JobQueue& queue = GetJobQueue();
    JobGroup* group = queue.AllocateGroup(count, after);
    const uint32_t multi = count > 1 ? (uint32_t)JobNode::kMultiJobGroup : 0u;
    int index = 0;
    // Before the start the state cell holds the group's own chain, one node per job, so index
    // stays in step with the entries of jobs. The nodes must be filled before KickGroup, after
    // which other threads may run them.
    for (JobNode* node = JobNode::From(group->state.LoadHead()); node != nullptr; node = node->Next(), ++index)
    {
        node->function = reinterpret_cast<void*>(jobs[index].function);
        node->userData = jobs[index].userData;
        // Assigns the whole word rather than setting a bit, so a recycled node keeps no flags from
        // its previous use.
        node->flags = multi;
    }
    output = queue.KickGroup(group, KickPriority(flags));
}

void ScheduleJobForEach(JobFence& output, JobForEachFunc function, void* userData, int count, JobFunc combine, int flags)
{
    SyncFence(output);
    output = GetJobQueue().CreateJobGroup(function, userData, count, combine, DefaultDependency(flags), KickPriority(flags));
}

void ScheduleJobForEachDepends(JobFence& output, JobForEachFunc function, void* userData, int count, const JobFence& dependency, JobFunc combine, int flags)
{
    const JobFence after = dependency.group != nullptr ? dependency : DefaultDependency(flags);
    SyncFence(output);
    output = GetJobQueue().CreateJobGroup(function, userData, count, combine, after, KickPriority(flags));
}

namespace
{
    struct ParallelForState
    {
        JobRangeFunc function;
        void* userData;
        size_t itemCount;
        size_t minimumChunk;
        size_t threads;
        // On a line of its own: every claim writes it, and the fields above are read each time.
        alignas(64) std::atomic<size_t> cursor;
    };

    // One of these runs per participating thread; each claims chunks until none is left.
    // A chunk is half of this thread's fair share of what is left, never below the minimum:
    // big chunks while there is much to do, small ones near the end where balance matters.
    void RunParallelForChunks(void* data, unsigned)
    {
        ParallelForState& state = *static_cast<ParallelForState*>(data);
        size_t begin = state.cursor.load(std::memory_order_relaxed);
        for (;;)
        {
            if (begin >= state.itemCount)
                return;
            // With 1000 items, 4 threads and a minimum of 10, the first claim is 1000 / 8 = 125
            // items and the next 875 / 8 = 109. Once 79 are left the share is 9, and the minimum
            // of 10 applies.
            size_t chunk = (state.itemCount - begin) / (2 * state.threads);
            if (chunk < state.minimumChunk)
                chunk = state.minimumChunk;
            // Compares what is left with the chunk instead of adding first, so a very large
            // minimum cannot overflow begin + chunk.
            const size_t end = state.itemCount - begin > chunk ? begin + chunk : state.itemCount;
            // A failed exchange stores the cursor's current value in begin, so the retry computes
            // its chunk afresh. Success gives [begin, end) to this thread alone.
            if (!state.cursor.compare_exchange_weak(begin, end, std::memory_order_relaxed))
                continue;
            state.function(state.userData, begin, end);
            begin = state.cursor.load(std::memory_order_relaxed);
        }
    }
}

void ParallelFor(JobRangeFunc function, void* userData, size_t itemCount, size_t minimumItemsPerChunk)
{
    if (itemCount == 0)
        return;
    ParallelForState state;
    state.function = function;
    state.userData = userData;
    state.itemCount = itemCount;
    state.minimumChunk = minimumItemsPerChunk > 0 ? minimumItemsPerChunk : 1;
    state.cursor.store(0, std::memory_order_relaxed);
    // Rounded up: 1000 items with a minimum of 300 make 4 chunks, so 8 available threads are cut
    // to 4 and none is scheduled without a chunk to expect.
    const size_t chunks = (itemCount + state.minimumChunk - 1) / state.minimumChunk;
    const size_t threads = (size_t)GetJobWorkerCount() + 1;
    state.threads = chunks < threads ? chunks : threads;
    if (state.threads <= 1)
    {
        function(userData, 0, itemCount);
        return;
    }
    // The calling thread takes part: waiting, it runs the group's jobs itself.
    JobFence fence;
    ScheduleJobForEach(fence, &RunParallelForChunks, &state, (int)state.threads, nullptr, kJobPriorityStartNow);
    // The jobs hold a pointer to state on this stack frame, so the function must not return before
    // this wait does.
    SyncFence(fence);
}

int ComputeJobCountForWorkers(int itemCount, int minimumItemsPerJob, int workerCount)
{
    if (workerCount <= 0)
        return 1;
    // A minimum below one item per job would divide by zero.
    const int64_t minimum = minimumItemsPerJob > 0 ? minimumItemsPerJob : 1;
    // In 64 bits, because the sum could overflow an int. 100 items with a minimum of 8 give 13
    // jobs; 3 workers then limit them to 2 * 3 + 2 = 8.
    int64_t jobs = ((int64_t)itemCount + minimum - 1) / minimum;
    const int64_t byWorkers = 2 * (int64_t)workerCount + 2;
    if (jobs > byWorkers)
        jobs = byWorkers;
    if (jobs > kMaxJobRanges)
        jobs = kMaxJobRanges;
    return jobs > 0 ? (int)jobs : 0;
}

int ComputeJobCount(int itemCount, int minimumItemsPerJob)
{
    return ComputeJobCountForWorkers(itemCount, minimumItemsPerJob, GetJobWorkerCount());
}

int ComputeJobCountBoundedByWorkersForWorkers(int itemCount, int minimumItemsPerJob, int workerCount)
{
    int jobs = ComputeJobCountForWorkers(itemCount, minimumItemsPerJob, workerCount);
    if (jobs > workerCount)
        jobs = workerCount;
    // The lower bound also covers no items and no workers, where the steps above arrive at 0.
    return jobs > 1 ? jobs : 1;
}

int ComputeJobCountBoundedByWorkers(int itemCount, int minimumItemsPerJob)
{
    return ComputeJobCountBoundedByWorkersForWorkers(itemCount, minimumItemsPerJob, GetJobWorkerCount());
}

int SplitJobRanges(JobRange* ranges, int64_t itemCount, int jobCount)
{
    if (itemCount <= 0)
        return 0;
    // No items means no jobs; with items, fewer than one job still means one.
    const int64_t jobs = jobCount > 0 ? jobCount : 1;
    // Rounding up can leave fewer ranges than jobs: 5 items for 4 jobs make blocks of 2 and so 3
    // ranges, the last with 1 item. The count never exceeds jobs, which is the room the caller's
    // array needs.
    const int64_t blockSize = (itemCount + jobs - 1) / jobs;
    const uint64_t rangeCount = ((uint64_t)itemCount + (uint64_t)blockSize - 1) / (uint64_t)blockSize;
    for (uint64_t i = 0; i < rangeCount; ++i)
    {
        ranges[i].startIndex = (size_t)(i * (uint64_t)blockSize);
        ranges[i].rangeSize = (size_t)blockSize;
        ranges[i].numRanges = (size_t)rangeCount;
    }
    ranges[rangeCount - 1].rangeSize = (size_t)((uint64_t)itemCount - (rangeCount - 1) * (uint64_t)blockSize);
    return (int)rangeCount;
}

int SplitJobRangesWithMinItems(JobRange* ranges, int64_t itemCount, int minimumItemsPerJob)
{
    // The clamp serves the job count only, keeping a large count from turning negative in the
    // cast; the split itself still covers the full itemCount.
    const int clampedItems = itemCount > 0x7FFFFFFF ? 0x7FFFFFFF : (int)itemCount;
    return SplitJobRanges(ranges, itemCount, ComputeJobCount(clampedItems, minimumItemsPerJob));
}

AppendedRanges AppendBatchedRanges(BatchedRangePacker& packer, uint32_t itemCount, dynamic_array<BatchedRange>& ranges, dynamic_array<int>& owners)
{
    AppendedRanges appended;
    appended.first = ranges.size();
    appended.count = 0;

    uint32_t offset = 0;
    uint32_t left = itemCount;
    while (left > 0)
    {
        // A full batch is closed only when more elements arrive, so filling one exactly leaves no
        // empty batch behind it. With capacity 10, items of 6 and 7 elements give ranges {0, 6},
        // {0, 4} and, in a second batch, {4, 3}.
        if (packer.batchFill >= packer.batchCapacity)
        {
            ++packer.currentBatch;
            packer.batchFill = 0;
            // The batch begins at the next index in ranges, so calls sharing a packer must keep
            // appending to the same array, empty at the first call.
            BatchedRangeBatch batch = { (uint32_t)ranges.size(), 0 };
            packer.batches.push_back(batch);
        }
        const uint32_t room = (uint32_t)(packer.batchCapacity - packer.batchFill);
        const uint32_t take = left < room ? left : room;
        BatchedRange range = { offset, take };
        ranges.push_back(range);
        // Pushed once per range, so owners[i] names the item of ranges[i] as long as both arrays
        // start out level.
        owners.push_back(packer.nextItemId);
        packer.batches[packer.currentBatch].rangeCount += 1;
        packer.batchFill += (int)take;
        offset += take;
        left -= take;
        ++appended.count;
    }
    // An item without elements uses up an id too, which keeps ids equal to the order of the calls.
    ++packer.nextItemId;
    return appended;
}

int64_t TakeLastRangeItem(JobRange* ranges, int count, int index)
{
    for (int j = count - 1; j > index; --j)
    {
        if (ranges[j].rangeSize > 0)
        {
            ranges[j].rangeSize -= 1;
            // The size is already reduced, so this is the index of the element just removed. A
            // range starting at 4 with 3 results yields 6, 5, then 4, after which the search moves
            // to lower ranges.
            return (int64_t)(ranges[j].startIndex + ranges[j].rangeSize);
        }
    }
    return -1;
}

size_t GetCompactedRangesEnd(const JobRange* ranges, int count)
{
    for (int j = count - 1; j >= 0; --j)
    {
        // Gaps in earlier ranges are not looked at, so the end describes compacted results only
        // after those gaps were filled, for instance with elements from TakeLastRangeItem.
        if (ranges[j].rangeSize != 0)
            return ranges[j].startIndex + ranges[j].rangeSize;
    }
    return 0;
}
