// The job system and the threaded stream buffer.
//
// Jobs: what scheduling and completing empty jobs costs (single jobs, for-each groups, batches
// through a dispatcher). Anchor: oneTBB's task_group running the same N empty tasks and waiting
// for them, in an arena of as many threads as the job system has (workers and the main thread):
// BM_JobTbbTaskGroupEmptyJobs; for the dispatcher's N separately waited groups, N oneTBB
// task_groups of one task each, BM_JobTbbSeparateGroupsEmptyJobs. BM_JobBaselineDirectCalls (the same empty function called
// directly) is information only: it schedules nothing, so a ratio against it is no goal. And a
// parallel-for over 1,000,000 items against the same loop on one thread (information only), and the
// engine's chunked parallel-for against oneTBB's parallel_for with its auto partitioner. The "heapAllocs" counter is the
// process-wide heap allocations per iteration: groups and job nodes are recycled, so it stays
// at 0 in steady state.
//
// Stream buffer: bytes carried from one thread to another through a threaded stream (one copy
// in by the writer, one copy out by the reader) against a plain memcpy of the same bytes in
// the same block sizes.

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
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

    void EmptyJob(void*)
    {
    }

    void EmptyForEachJob(void*, unsigned)
    {
    }

    void SetHeapAllocationCounter(benchmark::State& state, uint64_t before)
    {
        state.counters["heapAllocs"] = benchmark::Counter((double)(MemoryManager::GetHeapAllocationCount() - before), benchmark::Counter::kAvgIterations);
        state.counters["workers"] = GetJobWorkerCount();
    }
}

// One job per group, scheduled and waited for: the full round trip. Priority 1 starts the group
// on the scheduling call (the waiting main thread usually runs it itself); priority 0 hands it
// over to a worker.
static void BM_JobScheduleAndSyncOneEmptyJob(benchmark::State& state)
{
    EnsureJobSystem();
    const int priority = (int)state.range(0);
    JobFence fence;
    ScheduleJob(fence, &EmptyJob, nullptr, priority);
    SyncFence(fence);
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    for (auto _ : state)
    {
        ScheduleJob(fence, &EmptyJob, nullptr, priority);
        SyncFence(fence);
    }
    SetHeapAllocationCounter(state, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobScheduleAndSyncOneEmptyJob)->Arg(1)->Arg(0);

// N empty jobs in one for-each group.
static void BM_JobForEachEmptyJobs(benchmark::State& state)
{
    EnsureJobSystem();
    const int count = (int)state.range(0);
    JobFence fence;
    ScheduleJobForEach(fence, &EmptyForEachJob, nullptr, count, nullptr);
    SyncFence(fence);
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    for (auto _ : state)
    {
        ScheduleJobForEach(fence, &EmptyForEachJob, nullptr, count, nullptr);
        SyncFence(fence);
    }
    SetHeapAllocationCounter(state, before);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobForEachEmptyJobs)->Arg(16)->Arg(256);

// N single-job groups collected by a dispatcher and kicked together, then all waited for.
static void BM_JobDispatcherEmptyJobs(benchmark::State& state)
{
    EnsureJobSystem();
    const int count = (int)state.range(0);
    std::vector<JobFence> fences((size_t)count);
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    for (auto _ : state)
    {
        {
            JobBatchDispatcher dispatcher;
            for (JobFence& fence : fences)
                dispatcher.ScheduleJob(fence, &EmptyJob, nullptr);
        }
        SyncFences(fences.data(), count);
        for (JobFence& fence : fences)
            fence.Clear();
    }
    SetHeapAllocationCounter(state, before);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobDispatcherEmptyJobs)->Arg(16)->Arg(256);

// The anchor of the rows above (Arg 1 for the single job): N empty tasks run by a oneTBB task_group and waited for, at
// the job system's thread count.
static void BM_JobTbbTaskGroupEmptyJobs(benchmark::State& state)
{
    EnsureJobSystem();
    const int count = (int)state.range(0);
    oneapi::tbb::task_arena arena(GetJobWorkerCount() + 1);
    arena.execute([&] {
        oneapi::tbb::task_group group;
        for (auto _ : state)
        {
            for (int i = 0; i < count; ++i)
                group.run([i] { EmptyForEachJob(nullptr, (unsigned)i); });
            group.wait();
        }
    });
    state.counters["threads"] = arena.max_concurrency();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobTbbTaskGroupEmptyJobs)->Arg(1)->Arg(16)->Arg(256);

// The anchor of the dispatcher rows: as many oneTBB task_groups as the dispatcher makes job groups,
// one empty task each, every group waited for - N completions the caller can wait for one by one,
// as the dispatcher's N fences are, where one task_group of N tasks has a single completion (so
// the dispatcher against BM_JobTbbTaskGroupEmptyJobs is information only). The groups are made
// once, outside the timing, as the job system recycles its groups.
static void BM_JobTbbSeparateGroupsEmptyJobs(benchmark::State& state)
{
    EnsureJobSystem();
    const int count = (int)state.range(0);
    oneapi::tbb::task_arena arena(GetJobWorkerCount() + 1);
    arena.execute([&] {
        std::vector<std::unique_ptr<oneapi::tbb::task_group>> groups;
        for (int i = 0; i < count; ++i)
            groups.push_back(std::make_unique<oneapi::tbb::task_group>());
        for (auto _ : state)
        {
            for (int i = 0; i < count; ++i)
                groups[(size_t)i]->run([i] { EmptyForEachJob(nullptr, (unsigned)i); });
            for (auto& group : groups)
                group->wait();
        }
    });
    state.counters["threads"] = arena.max_concurrency();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobTbbSeparateGroupsEmptyJobs)->Arg(16)->Arg(256);

// The same empty function called directly, N times: information only (no scheduling in it).
static void BM_JobBaselineDirectCalls(benchmark::State& state)
{
    const int count = (int)state.range(0);
    void (*volatile function)(void*, unsigned) = &EmptyForEachJob;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            function(nullptr, (unsigned)i);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_JobBaselineDirectCalls)->Arg(16)->Arg(256);

namespace
{
    const int kParallelItems = 1000000;

    struct ParallelWork
    {
        std::vector<float> input;
        std::vector<float> output;
        JobRange ranges[kMaxJobRanges];
        int rounds;
    };

    ParallelWork& GetParallelWork()
    {
        static ParallelWork work = [] {
            ParallelWork w;
            w.input.resize(kParallelItems);
            w.output.resize(kParallelItems);
            for (int i = 0; i < kParallelItems; ++i)
                w.input[i] = (float)(i % 1000) * 0.001f;
            w.rounds = 1;
            return w;
        }();
        return work;
    }

    // rounds = 1: one multiply-add per item (memory bound); more rounds: compute bound.
    // One copy of the loop, at a 64-byte boundary, that every row here calls (a call per chunk
    // of at least 4096 items), so that the engine's rows and oneTBB's run the same machine code:
    // inlined into each row, the loop was compiled and placed differently in each, and from one
    // build to the next (with changes elsewhere only) the single-threaded loop alone went from
    // 410 to 550 us while the chunked row and its oneTBB anchor moved apart by as much.
    __attribute__((noinline, aligned(64))) void ProcessItems(ParallelWork& work, size_t begin, size_t end)
    {
        const float* in = work.input.data();
        float* out = work.output.data();
        const int rounds = work.rounds;
        for (size_t i = begin; i < end; ++i)
        {
            float x = in[i];
            for (int r = 0; r < rounds; ++r)
                x = x * x * 0.5f + 0.25f;
            out[i] = x;
        }
    }

    void ProcessRange(void* data, unsigned index)
    {
        ParallelWork& work = *static_cast<ParallelWork*>(data);
        const JobRange& range = work.ranges[index];
        ProcessItems(work, range.startIndex, range.startIndex + range.rangeSize);
    }
}

static void BM_JobParallelFor1M(benchmark::State& state)
{
    EnsureJobSystem();
    ParallelWork& work = GetParallelWork();
    work.rounds = (int)state.range(0);
    const int rangeCount = SplitJobRangesWithMinItems(work.ranges, kParallelItems, 4096);
    JobFence fence;
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    for (auto _ : state)
    {
        ScheduleJobForEach(fence, &ProcessRange, &work, rangeCount, nullptr, kJobPriorityStartNow);
        SyncFence(fence);
        benchmark::ClobberMemory();
    }
    SetHeapAllocationCounter(state, before);
    state.counters["jobs"] = rangeCount;
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}
BENCHMARK(BM_JobParallelFor1M)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The engine's parallel-for (chunks claimed from a shared cursor by the workers and the calling
// thread) over the same 1,000,000 items, against oneTBB's parallel_for with its auto partitioner
// in an arena of as many threads as the job system has (BM_TbbParallelForAuto1M). Arg: rounds
// per item (1: memory bound; 256: compute bound).
namespace
{
    void ProcessChunk(void* data, size_t begin, size_t end)
    {
        ProcessItems(*static_cast<ParallelWork*>(data), begin, end);
    }
}

static void BM_JobParallelForChunked1M(benchmark::State& state)
{
    EnsureJobSystem();
    ParallelWork& work = GetParallelWork();
    work.rounds = (int)state.range(0);
    const uint64_t before = MemoryManager::GetHeapAllocationCount();
    for (auto _ : state)
    {
        ParallelFor(&ProcessChunk, &work, kParallelItems, 4096);
        benchmark::ClobberMemory();
    }
    SetHeapAllocationCounter(state, before);
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}
BENCHMARK(BM_JobParallelForChunked1M)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_TbbParallelForAuto1M(benchmark::State& state)
{
    EnsureJobSystem();
    ParallelWork& work = GetParallelWork();
    work.rounds = (int)state.range(0);
    oneapi::tbb::task_arena arena(GetJobWorkerCount() + 1);
    arena.execute([&] {
        for (auto _ : state)
        {
            oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<size_t>(0, kParallelItems), [&](const oneapi::tbb::blocked_range<size_t>& range) {
                ProcessItems(work, range.begin(), range.end());
            }, oneapi::tbb::auto_partitioner());
            benchmark::ClobberMemory();
        }
    });
    state.counters["threads"] = arena.max_concurrency();
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}
BENCHMARK(BM_TbbParallelForAuto1M)->Arg(1)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_JobSingleThreadFor1M(benchmark::State& state)
{
    ParallelWork& work = GetParallelWork();
    work.rounds = (int)state.range(0);
    for (auto _ : state)
    {
        ProcessItems(work, 0, kParallelItems);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParallelItems);
}
BENCHMARK(BM_JobSingleThreadFor1M)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();

namespace
{
    const uint32_t kStreamRingSize = 1024 * 1024;
    const size_t kStreamBytesPerIteration = 16 * 1024 * 1024;
    const uint32_t kStopMark = 0xFFFFFFFFu;

    struct StreamReader
    {
        ThreadedStreamBuffer* stream;
        uint32_t blockSize;
        std::vector<uint8_t> sink;
    };

    void* ReadUntilStopped(void* data)
    {
        StreamReader* reader = static_cast<StreamReader*>(data);
        for (;;)
        {
            const uint8_t* block = static_cast<const uint8_t*>(reader->stream->GetReadPointer(reader->blockSize));
            uint32_t mark;
            memcpy(&mark, block, 4);
            memcpy(reader->sink.data(), block, reader->blockSize);
            reader->stream->ReadReleaseData();
            if (mark == kStopMark)
                return nullptr;
        }
    }
}

static void BM_StreamBufferTwoThreads(benchmark::State& state)
{
    EnsureJobSystem();
    const uint32_t blockSize = (uint32_t)state.range(0);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kStreamRingSize, kMemDefault);
    StreamReader reader = { &stream, blockSize, std::vector<uint8_t>(blockSize) };
    std::vector<uint8_t> source(blockSize, 0x5A);
    Thread thread;
    thread.SetName("StreamReader");
    thread.Run(&ReadUntilStopped, &reader);

    const size_t blocks = kStreamBytesPerIteration / blockSize;
    for (auto _ : state)
    {
        for (size_t b = 0; b < blocks; ++b)
        {
            void* destination = stream.GetWritePointer(blockSize);
            memcpy(destination, source.data(), blockSize);
            stream.WriteSubmitData();
        }
        // The iteration ends when the reader has taken everything.
        while (stream.GetReaderPosition() != stream.GetWriterPosition())
            AtomicPause();
    }
    void* last = stream.GetWritePointer(blockSize);
    memset(last, 0xFF, blockSize);
    stream.WriteSubmitData();
    thread.WaitForExit();
    state.SetBytesProcessed((int64_t)(state.iterations() * blocks * blockSize));
}
BENCHMARK(BM_StreamBufferTwoThreads)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_StreamBufferBaselineMemcpy(benchmark::State& state)
{
    const uint32_t blockSize = (uint32_t)state.range(0);
    std::vector<uint8_t> source(blockSize, 0x5A);
    std::vector<uint8_t> ring(kStreamRingSize);
    const size_t blocks = kStreamBytesPerIteration / blockSize;
    for (auto _ : state)
    {
        size_t offset = 0;
        for (size_t b = 0; b < blocks; ++b)
        {
            if (offset + blockSize > ring.size())
                offset = 0;
            memcpy(ring.data() + offset, source.data(), blockSize);
            offset += blockSize;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * blocks * blockSize));
}
BENCHMARK(BM_StreamBufferBaselineMemcpy)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();
