// Temporary allocation against the system heap: the per-thread stack allocator behind label 1
// ("TempAlloc") should cost a pointer bump and a header write; the job allocator behind label
// 2 ("TempJobAlloc") a bump in the calling thread's chunk, with no shared write, so that it
// keeps its speed as threads are added.

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threading/Thread.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    void EnsureMemoryManager()
    {
        static bool initialized = [] {
            Thread::SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            return true;
        }();
        (void)initialized;
    }

    // Benchmark threads are not engine threads: give each one its temporary stack the way the
    // engine's thread start does, and take it away at the end.
    class ThreadTempScope
    {
    public:
        ThreadTempScope()
        {
            EnsureMemoryManager();
            BaseAllocator* temp = GetMemoryManager().GetTempAllocator();
            m_Owned = temp != nullptr && !temp->IsAssigned();
            if (m_Owned)
                GetMemoryManager().ThreadInitialize(0x40000);
        }
        ~ThreadTempScope()
        {
            if (m_Owned)
                GetMemoryManager().ThreadCleanup();
        }

    private:
        bool m_Owned;
    };

    // The read-only form of DoNotOptimize. Its read-write form on an array element (an asm
    // output with the alternatives "+m,r") lets gcc 12 at -O3 write the result to a copy and drop
    // the store to the element: the loop then freed whatever the array held before.
    inline void KeepPointer(void* const& p) { benchmark::DoNotOptimize(p); }

    void TempAllocLabel1(benchmark::State& state)
    {
        ThreadTempScope scope;
        const size_t size = (size_t)state.range(0);
        for (auto _ : state)
        {
            void* p = MallocWithLabel(size, 16, kMemTempAlloc);
            benchmark::DoNotOptimize(p);
            FreeWithLabel(p, kMemTempAlloc);
        }
        state.SetItemsProcessed(state.iterations());
    }

    void MallocFree(benchmark::State& state)
    {
        ThreadTempScope scope;
        const size_t size = (size_t)state.range(0);
        for (auto _ : state)
        {
            void* p = malloc(size);
            benchmark::DoNotOptimize(p);
            free(p);
        }
        state.SetItemsProcessed(state.iterations());
    }

    // Eight nested scopes: the usual shape of temporary memory.
    void TempAllocLabel1Nested(benchmark::State& state)
    {
        ThreadTempScope scope;
        const size_t size = (size_t)state.range(0);
        void* blocks[8];
        for (auto _ : state)
        {
            for (int i = 0; i < 8; ++i)
            {
                void* const p = MallocWithLabel(size, 16, kMemTempAlloc);
                blocks[i] = p;
                KeepPointer(p);
            }
            for (int i = 7; i >= 0; --i)
                FreeWithLabel(blocks[i], kMemTempAlloc);
        }
        state.SetItemsProcessed(state.iterations() * 8);
    }

    void MallocFreeNested(benchmark::State& state)
    {
        ThreadTempScope scope;
        const size_t size = (size_t)state.range(0);
        void* blocks[8];
        for (auto _ : state)
        {
            for (int i = 0; i < 8; ++i)
            {
                void* const p = malloc(size);
                blocks[i] = p;
                KeepPointer(p);
            }
            for (int i = 7; i >= 0; --i)
                free(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * 8);
    }

    // The stack allocator alone, without the memory manager's label dispatch.
    void StackAllocatorDirect(benchmark::State& state)
    {
        EnsureMemoryManager();
        StackAllocator stack(0x40000, kMemTempOverflow, "ALLOC_TEMP_THREAD");
        const size_t size = (size_t)state.range(0);
        for (auto _ : state)
        {
            void* p = stack.Allocate(size, 16);
            benchmark::DoNotOptimize(p);
            stack.Deallocate(p);
        }
        state.SetItemsProcessed(state.iterations());
    }

    void TempJobAllocLabel2(benchmark::State& state)
    {
        ThreadTempScope scope;
        const size_t size = (size_t)state.range(0);
        for (auto _ : state)
        {
            void* p = MallocWithLabel(size, 16, kMemTempJobAlloc);
            benchmark::DoNotOptimize(p);
            FreeWithLabel(p, kMemTempJobAlloc);
        }
        state.SetItemsProcessed(state.iterations());
    }
}

BENCHMARK(TempAllocLabel1)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(MallocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(TempAllocLabel1Nested)->Arg(64)->Arg(1024);
BENCHMARK(MallocFreeNested)->Arg(64)->Arg(1024);
BENCHMARK(StackAllocatorDirect)->Arg(64);
BENCHMARK(TempAllocLabel1)->Arg(256)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(MallocFree)->Arg(256)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(TempJobAllocLabel2)->Arg(256)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(MallocFree)->Arg(256)->Threads(8)->UseRealTime();

// The benchmark program's entry. Weak, so that a shared entry of this benchmark program,
// should one be added, takes its place.
__attribute__((weak)) int main(int argc, char** argv)
{
    EnsureMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
