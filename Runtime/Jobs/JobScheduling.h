#pragma once

// How the engine schedules work on the job system and waits for it. Every call acts on the
// main queue (GetJobQueue). A fence variable holds at most one outstanding group: scheduling
// into a fence that is not empty first waits for it and clears it.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstddef>
#include <cstdint>

class JobBatchDispatcher;

// Fences.
void SyncFence(JobFence& fence);
void SyncFenceNoClear(const JobFence& fence);
// Waits for all n fences (one joint fence over them); the fences are left as they are.
void SyncFences(const JobFence* fences, int count);
bool IsFenceDone(const JobFence& fence);
// One fence for n fences: empty for none, the fence itself when they are all the same, else a
// new group depending on all of them (the dispatcher's collected jobs are kicked first).
void CombineFences(JobFence& output, JobBatchDispatcher& dispatcher, const JobFence* fences, int count);

// Scheduling. flags: kJobFlagNoDefaultDependency, plus the kick priority in the other bits.
void ScheduleJob(JobFence& output, JobFunc function, void* userData, int flags = 0);
JobFence ScheduleJobReturnFence(JobFunc function, void* userData, int flags = 0);
void ScheduleJobDepends(JobFence& output, JobFunc function, void* userData, const JobFence& dependency, int flags = 0);

struct JobFunctionAndData
{
    JobFunc function;
    void* userData;
};
// One group of count jobs, job i calling jobs[i].function(jobs[i].userData). Nothing at all
// happens for count 0 (the output fence is left as it was).
void ScheduleMultipleJobs(JobFence& output, const JobFunctionAndData* jobs, int count, const JobFence& dependency, int flags = 0);
// One group of count jobs calling function(userData, i); combine, if given, runs once with the
// same data after all of them, and the fence completes after it.
void ScheduleJobForEach(JobFence& output, JobForEachFunc function, void* userData, int count, JobFunc combine = nullptr, int flags = 0);
void ScheduleJobForEachDepends(JobFence& output, JobForEachFunc function, void* userData, int count, const JobFence& dependency, JobFunc combine = nullptr, int flags = 0);

// Job counts and ranges of parallel-for work.
struct JobRange
{
    size_t startIndex;
    size_t rangeSize;
    size_t numRanges;
};
typedef JobRange BlockRange;

enum { kMaxJobRanges = 16 };

// min(2 x workers + 2, ceil(items / minimum), 16); 1 without workers; 0 for no items.
int ComputeJobCount(int itemCount, int minimumItemsPerJob);
int ComputeJobCountForWorkers(int itemCount, int minimumItemsPerJob, int workerCount);
// The same, then at most the worker count and at least 1.
int ComputeJobCountBoundedByWorkers(int itemCount, int minimumItemsPerJob);
int ComputeJobCountBoundedByWorkersForWorkers(int itemCount, int minimumItemsPerJob, int workerCount);
// Cuts items into ranges of ceil(items / jobs) (the last takes the rest); returns the range
// count, 0 for no items.
int SplitJobRanges(JobRange* ranges, int64_t itemCount, int jobCount);
// SplitJobRanges with ComputeJobCount: at most kMaxJobRanges ranges.
int SplitJobRangesWithMinItems(JobRange* ranges, int64_t itemCount, int minimumItemsPerJob);

// Runs function(userData, begin, end) over the items [0, itemCount) on the workers and the
// calling thread, and returns when every item has been processed. The items are not cut into
// fixed ranges: each thread claims the next chunk from a shared cursor, chunks shrinking from
// a share of what is left down to minimumItemsPerChunk, so a thread that is held up (a busy
// core) simply claims fewer and the others take the rest. Nothing runs for 0 items; without
// workers the caller runs everything.
typedef void (*JobRangeFunc)(void* userData, size_t begin, size_t end);
void ParallelFor(JobRangeFunc function, void* userData, size_t itemCount, size_t minimumItemsPerChunk);

// Packs the elements of consecutive work items into batches of a fixed capacity; a piece of
// an item never crosses a batch. Batch table entries: {first range, range count}.
struct BatchedRange
{
    uint32_t offset; // within its item
    uint32_t count;
};
struct BatchedRangeBatch
{
    uint32_t firstRange;
    uint32_t rangeCount;
};
struct BatchedRangePacker
{
    int currentBatch;
    int batchFill;
    int nextItemId;
    dynamic_array<BatchedRangeBatch> batches;
    int batchCapacity;

    explicit BatchedRangePacker(int capacity, MemLabelId label = kMemDynamicArray)
        : currentBatch(0), batchFill(0), nextItemId(0), batches(label), batchCapacity(capacity > 0 ? capacity : 1)
    {
        BatchedRangeBatch first = { 0, 0 };
        batches.push_back(first);
    }
};
struct AppendedRanges
{
    size_t first;
    size_t count;
};
AppendedRanges AppendBatchedRanges(BatchedRangePacker& packer, uint32_t itemCount, dynamic_array<BatchedRange>& ranges, dynamic_array<int>& owners);

// After jobs wrote a variable number of results into their own ranges (count = results
// written): removes and returns the index of the last element of the last non-empty range
// after range i, or -1; and the end of the compacted results.
int64_t TakeLastRangeItem(JobRange* ranges, int count, int index);
size_t GetCompactedRangesEnd(const JobRange* ranges, int count);
