// Engine strings of up to 15 characters live inside the string object: assigning and copying
// them must not reach the memory manager at all. Each benchmark reports the allocations the
// manager made on the benchmark thread per iteration ("allocs/iter"); the short-string ones fail
// when that is not 0.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

namespace
{
    // Holds 72 characters. The longest read is 64 characters starting at offset 1, so it ends at
    // index 64 and stays inside the text.
    const char kText[] = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";

    // Checks before initializing, because the library may enter a benchmark function several times
    // while it settles on an iteration count.
    void EnsureManager()
    {
        if (!GetMemoryManager().IsInitialized())
            GetMemoryManager().InitializeMainThread();
    }

    // Allocations of the measured operation only: the benchmark loop's own bookkeeping may
    // allocate between iterations, so the counter is read around the operation itself.
    class AllocationCount
    {
    public:
        void Begin() { m_Start = MemoryManager::GetThreadAllocationCount(); }
        // Adds only what changed since the last Begin. A second End without a new Begin would
        // count the same allocations twice.
        void End() { m_Total += MemoryManager::GetThreadAllocationCount() - m_Start; }
        uint64_t Count() const { return m_Total; }

    private:
        uint64_t m_Start = 0;
        uint64_t m_Total = 0;
    };

    // Call after the loop, when the iteration count is final.
    void Report(benchmark::State& state, const AllocationCount& count, bool mustBeZero)
    {
        double perIteration = state.iterations() ? (double)count.Count() / (double)state.iterations() : 0.0;
        state.counters["allocs/iter"] = perIteration;
        state.counters["length"] = (double)state.range(0);
        // Tests the raw total, not the average, so one allocation in a million iterations still
        // fails the run.
        if (mustBeZero && count.Count() != 0)
            state.SkipWithError("a string of up to 15 characters touched the heap");
    }

    void StringAssign(benchmark::State& state)
    {
        EnsureManager();
        size_t length = (size_t)state.range(0);
        core::string s;
        unsigned flip = 0;
        AllocationCount count;
        for (auto _ : state)
        {
            count.Begin();
            // The offset goes 1, 0, 1 and so on, so two assignments in a row write different text.
            // The string outlives the loop, so this measures overwriting, not construction.
            s.assign(kText + (++flip & 1), length);
            count.End();
            benchmark::DoNotOptimize(s.c_str());
        }
        // Lengths 16 and 64 are measured but cannot fail.
        Report(state, count, length <= 15);
    }

    void StringCopyConstruct(benchmark::State& state)
    {
        EnsureManager();
        size_t length = (size_t)state.range(0);
        core::string source(kText, length, kMemString);
        AllocationCount count;
        for (auto _ : state)
        {
            // The inner scope destroys the copy before End, so the timing covers construction and
            // destruction.
            count.Begin();
            {
                core::string copy(source);
                benchmark::DoNotOptimize(copy.c_str());
            }
            count.End();
        }
        Report(state, count, length <= 15);
    }

    void StringCopyAssign(benchmark::State& state)
    {
        EnsureManager();
        size_t length = (size_t)state.range(0);
        core::string a(kText, length, kMemString);
        core::string b(kText + 1, length, kMemString);
        core::string target;
        unsigned flip = 0;
        AllocationCount count;
        for (auto _ : state)
        {
            count.Begin();
            // Takes a first, then b, so the target receives text different from what it already
            // holds.
            target = (++flip & 1) ? a : b;
            count.End();
            benchmark::DoNotOptimize(target.c_str());
        }
        Report(state, count, length <= 15);
    }

    void StringConstructFromCString(benchmark::State& state)
    {
        EnsureManager();
        size_t length = (size_t)state.range(0);
        // The copy below has no bounds check, so a registered length must leave room for the
        // terminator. The largest, 16, needs 17 bytes.
        char text[80];
        __builtin_memcpy(text, kText, length);
        // The constructor gets only a pointer and depends on this terminator to find the length.
        text[length] = 0;
        AllocationCount count;
        for (auto _ : state)
        {
            count.Begin();
            {
                core::string s(text);
                benchmark::DoNotOptimize(s.c_str());
            }
            count.End();
        }
        Report(state, count, length <= 15);
    }
}

// 15 and 16 sit on either side of the limit for text stored in the object.
BENCHMARK(StringAssign)->Arg(1)->Arg(8)->Arg(15)->Arg(16)->Arg(64);
BENCHMARK(StringCopyConstruct)->Arg(1)->Arg(8)->Arg(15)->Arg(16)->Arg(64);
BENCHMARK(StringCopyAssign)->Arg(1)->Arg(8)->Arg(15)->Arg(16)->Arg(64);
// Length 0 covers the empty string.
BENCHMARK(StringConstructFromCString)->Arg(0)->Arg(15)->Arg(16);
