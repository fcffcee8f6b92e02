// Job system rows: a parallel-for over 1M items of tiny work and one empty job scheduled and
// waited for, against oneTBB doing the same in the same process. Both sides use 8 threads:
// the engine's queue runs 7 workers beside the calling thread (processor count - 1 on an
// 8-core machine); oneTBB runs in an arena of 8.

#include "Benchmarks/HotPaths/HotPathRow.h"

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
    const size_t kItems = 1000000;
    const int kParallelForsPerRep = 200;
    const int kEmptyJobsPerRep = 20000;
    const int kJobThreads = 8;

    typedef std::chrono::steady_clock Clock;

    double NanosecondsPer(Clock::time_point start, int operations)
    {
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / operations;
    }

    void EnsureJobSystem()
    {
        static bool created = [] {
            if (!GetMemoryManager().IsInitialized())
            {
                Thread::SetMainThreadID();
                GetMemoryManager().InitializeMainThread();
            }
            CreateJobSystem();
            atexit([] {
                StopJobSystem();
                DestroyJobSystem();
            });
            return true;
        }();
        (void)created;
    }

    tbb::task_arena& Arena()
    {
        static tbb::task_arena arena(kJobThreads);
        return arena;
    }

    struct Items
    {
        std::vector<float> input;
        std::vector<float> output;
        JobRange ranges[kMaxJobRanges];
        int rangeCount = 0;
    };

    Items& GetItems()
    {
        static Items items = [] {
            Items i;
            i.input.resize(kItems);
            i.output.resize(kItems);
            for (size_t k = 0; k < kItems; ++k)
                i.input[k] = (float)(k % 1000) * 0.001f;
            return i;
        }();
        return items;
    }

    // The tiny work: one multiply-add per item.
    inline void Process(Items& items, size_t begin, size_t end)
    {
        const float* in = items.input.data();
        float* out = items.output.data();
        for (size_t k = begin; k < end; ++k)
            out[k] = in[k] * 0.5f + 0.25f;
    }

    void ProcessJobRange(void* data, unsigned index)
    {
        Items& items = *static_cast<Items*>(data);
        const JobRange& range = items.ranges[index];
        Process(items, range.startIndex, range.startIndex + range.rangeSize);
    }

    double TbbParallelFor()
    {
        Items& items = GetItems();
        double result = 0;
        Arena().execute([&] {
            const Clock::time_point start = Clock::now();
            for (int r = 0; r < kParallelForsPerRep; ++r)
            {
                tbb::parallel_for(tbb::blocked_range<size_t>(0, kItems), [&](const tbb::blocked_range<size_t>& range) {
                    Process(items, range.begin(), range.end());
                });
            }
            result = NanosecondsPer(start, kParallelForsPerRep);
        });
        return result;
    }

    // The fixed split: at most kMaxJobRanges ranges, one job each.
    double EngineParallelForFixedRanges()
    {
        EnsureJobSystem();
        Items& items = GetItems();
        items.rangeCount = SplitJobRangesWithMinItems(items.ranges, kItems, 4096);
        JobFence fence;
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kParallelForsPerRep; ++r)
        {
            ScheduleJobForEach(fence, &ProcessJobRange, &items, items.rangeCount, nullptr, kJobPriorityStartNow);
            SyncFence(fence);
        }
        return NanosecondsPer(start, kParallelForsPerRep);
    }

    void ProcessChunk(void* data, size_t begin, size_t end)
    {
        Process(*static_cast<Items*>(data), begin, end);
    }

    // The engine's parallel-for: chunks claimed from a shared cursor.
    double EngineParallelFor()
    {
        EnsureJobSystem();
        Items& items = GetItems();
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kParallelForsPerRep; ++r)
            ParallelFor(&ProcessChunk, &items, kItems, 4096);
        return NanosecondsPer(start, kParallelForsPerRep);
    }

    void EmptyJob(void*)
    {
    }

    double TbbTaskGroupEmpty()
    {
        double result = 0;
        Arena().execute([&] {
            tbb::task_group group;
            const Clock::time_point start = Clock::now();
            for (int r = 0; r < kEmptyJobsPerRep; ++r)
            {
                group.run([] {});
                group.wait();
            }
            result = NanosecondsPer(start, kEmptyJobsPerRep);
        });
        return result;
    }

    double EngineEmptyJob()
    {
        EnsureJobSystem();
        JobFence fence;
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kEmptyJobsPerRep; ++r)
        {
            ScheduleJob(fence, &EmptyJob, nullptr);
            SyncFence(fence);
        }
        return NanosecondsPer(start, kEmptyJobsPerRep);
    }
}

HOTPATH_ROW("jobs: parallel-for 1M tiny items, 8 threads", "tbb::parallel_for", &TbbParallelFor, &EngineParallelFor, 1.2);
// The same work as one for-each group over the fixed split (at most 16 ranges), for comparison.
HOTPATH_ROW("jobs: parallel-for 1M tiny items, 8 threads, 16 fixed ranges", "tbb::parallel_for", &TbbParallelFor, &EngineParallelForFixedRanges, 1.2);
// The goal for one job is absolute (under 1000 ns: see the engine ns column); the ratio
// against a oneTBB task group is shown for information.
HOTPATH_ROW("jobs: one empty job schedule+complete (goal: engine ns < 1000)", "tbb::task_group run+wait", &TbbTaskGroupEmpty, &EngineEmptyJob, 10.0);
