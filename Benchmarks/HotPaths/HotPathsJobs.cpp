// Job system rows: a parallel-for over 1M items of tiny work, one empty job and groups of 16
// and 256 empty jobs scheduled and waited for, and the start of threads and of the job system,
// against oneTBB (or the platform's threads) doing the same in the same process. Both sides use
// 8 threads whatever the machine: the engine's queue is made with 7 workers beside the calling
// thread (a processor count of 8); oneTBB runs in an arena of 8.

#include "Benchmarks/HotPaths/HotPathRow.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/ProcessorCount.h"
#include "Runtime/Threading/Thread.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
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
            // The same thread count as the oneTBB arena, whatever this machine has.
            systeminfo::SetProcessorCountOverride(kJobThreads);
            CreateJobSystem();
            systeminfo::SetProcessorCountOverride(0);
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
    // Groups of empty jobs: the queue's own cost per job, scheduled from and waited for on the
    // calling thread. oneTBB runs the same count of tasks in one task group.
    const int kGroupJobsPerRep = 20000;

    void EmptyForEachJob(void*, unsigned)
    {
    }

    template<int Jobs>
    double TbbTaskGroupOf()
    {
        double result = 0;
        Arena().execute([&] {
            tbb::task_group group;
            const int reps = kGroupJobsPerRep / Jobs + 1;
            const Clock::time_point start = Clock::now();
            for (int r = 0; r < reps; ++r)
            {
                for (int j = 0; j < Jobs; ++j)
                    group.run([] {});
                group.wait();
            }
            result = NanosecondsPer(start, reps);
        });
        return result;
    }

    template<int Jobs>
    double EngineGroupOf()
    {
        EnsureJobSystem();
        JobFence fence;
        const int reps = kGroupJobsPerRep / Jobs + 1;
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < reps; ++r)
        {
            ScheduleJobForEach(fence, &EmptyForEachJob, nullptr, Jobs, nullptr, kJobPriorityStartNow);
            SyncFence(fence);
        }
        return NanosecondsPer(start, reps);
    }

    // Starting 8 threads that end at once, and waiting for them: the platform's threads against
    // the engine's Thread::Run (which also sets up each thread's allocators).
    const int kStartsPerRep = 40;

    template<int Count>
    double StdThreadStart()
    {
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kStartsPerRep; ++r)
        {
            std::thread threads[Count];
            for (std::thread& thread : threads)
                thread = std::thread([] {});
            for (std::thread& thread : threads)
                thread.join();
        }
        return NanosecondsPer(start, kStartsPerRep);
    }

    void* EmptyThreadEntry(void*)
    {
        return nullptr;
    }

    double EngineThreadStart()
    {
        EnsureJobSystem();
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kStartsPerRep; ++r)
        {
            Thread threads[kJobThreads];
            for (Thread& thread : threads)
                thread.Run(&EmptyThreadEntry, nullptr);
            for (Thread& thread : threads)
                thread.WaitForExit(true);
        }
        return NanosecondsPer(start, kStartsPerRep);
    }

    // A job queue of 7 workers made, given one job for each, and shut down, against 7 of the
    // platform's threads started and joined (the least any queue start can cost).
    double EngineQueueStart()
    {
        EnsureJobSystem();
        const Clock::time_point start = Clock::now();
        for (int r = 0; r < kStartsPerRep; ++r)
        {
            JobQueue queue(kJobThreads - 1, kJobWorkerTempAllocatorSize, -1, 0, "Benchmark Queue", "Benchmark Worker");
            JobFence fence = queue.CreateJobGroup(&EmptyForEachJob, nullptr, kJobThreads, nullptr, JobFence(), kJobPriorityStartNow);
            queue.WaitForGroup(fence.group, fence.version);
            queue.Shutdown(JobQueue::kQuitImmediately);
        }
        return NanosecondsPer(start, kStartsPerRep);
    }
}

HOTPATH_ROW("jobs: parallel-for 1M tiny items, 8 threads", "tbb::parallel_for", &TbbParallelFor, &EngineParallelFor, 1.2);
// The same work as one for-each group over the fixed split (at most 16 ranges), for comparison.
HOTPATH_ROW("jobs: parallel-for 1M tiny items, 8 threads, 16 fixed ranges", "tbb::parallel_for", &TbbParallelFor, &EngineParallelForFixedRanges, 1.2);
// The goal for one job is absolute (under 1000 ns: see the engine ns column); the ratio
// against a oneTBB task group is shown for information.
HOTPATH_ROW("jobs: one empty job schedule+complete (goal: engine ns < 1000)", "tbb::task_group run+wait", &TbbTaskGroupEmpty, &EngineEmptyJob, 10.0);
HOTPATH_ROW("jobs: group of 1 empty job schedule+complete, 8 threads", "tbb::task_group 1 run+wait", &TbbTaskGroupOf<1>, &EngineGroupOf<1>, 1.5);
HOTPATH_ROW("jobs: group of 16 empty jobs schedule+complete, 8 threads", "tbb::task_group 16 run+wait", &TbbTaskGroupOf<16>, &EngineGroupOf<16>, 1.5);
HOTPATH_ROW("jobs: group of 256 empty jobs schedule+complete, 8 threads", "tbb::task_group 256 run+wait", &TbbTaskGroupOf<256>, &EngineGroupOf<256>, 1.5);
// Start-up: the goal is to be no slower than the outside side (which sets up no allocators).
HOTPATH_ROW("threads: start and join 8 threads", "std::thread x8 start+join", &StdThreadStart<kJobThreads>, &EngineThreadStart, 1.5);
HOTPATH_ROW("jobs: job queue of 7 workers start, one job each, stop", "std::thread x7 start+join", &StdThreadStart<kJobThreads - 1>, &EngineQueueStart, 1.5);
