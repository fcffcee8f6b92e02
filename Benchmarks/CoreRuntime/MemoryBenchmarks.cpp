// The labelled allocation path against the system heap. The manager adds one label lookup and
// one virtual call; the allocators behind the labels add their own bookkeeping (the default
// allocator a header and an address-tree mark under its lock, operator new's allocator a
// tagged header).

#include "Runtime/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    void EnsureInitializedManager()
    {
        if (!GetMemoryManager().IsInitialized())
            GetMemoryManager().InitializeMainThread();
    }

    template<MemLabelIdentifier Label>
    void BM_MallocWithLabelFree(benchmark::State& state)
    {
        EnsureInitializedManager();
        const size_t size = (size_t)state.range(0);
        const MemLabelId label(Label);
        for (auto _ : state)
        {
            void* p = MallocWithLabel(size, 16, label);
            benchmark::DoNotOptimize(p);
            FreeWithLabel(p, label);
        }
        state.SetLabel(GetMemLabelName(label));
    }

    // The same with other blocks of the label alive, as in a running program: the default
    // allocator's address tree then keeps its upper nodes instead of building and freeing
    // them around every block.
    template<MemLabelIdentifier Label>
    void BM_MallocWithLabelFreeSteady(benchmark::State& state)
    {
        EnsureInitializedManager();
        const size_t size = (size_t)state.range(0);
        const MemLabelId label(Label);
        void* neighbours[64];
        for (void*& p : neighbours)
            p = MallocWithLabel(size, 16, label);
        for (auto _ : state)
        {
            void* p = MallocWithLabel(size, 16, label);
            benchmark::DoNotOptimize(p);
            FreeWithLabel(p, label);
        }
        for (void* p : neighbours)
            FreeWithLabel(p, label);
        state.SetLabel(GetMemLabelName(label));
    }

    void BM_SystemMallocFree(benchmark::State& state)
    {
        const size_t size = (size_t)state.range(0);
        for (auto _ : state)
        {
            void* p = malloc(size);
            benchmark::DoNotOptimize(p);
            free(p);
        }
    }

    // Many live blocks: frees in a different order than the allocations.
    template<MemLabelIdentifier Label>
    void BM_MallocWithLabelBatch(benchmark::State& state)
    {
        EnsureInitializedManager();
        const size_t size = (size_t)state.range(0);
        const MemLabelId label(Label);
        void* blocks[256];
        for (auto _ : state)
        {
            for (int i = 0; i < 256; ++i)
                blocks[i] = MallocWithLabel(size, 16, label);
            for (int i = 0; i < 256; ++i)
                FreeWithLabel(blocks[(i * 97) & 255], label);
        }
        state.SetItemsProcessed(state.iterations() * 256);
        state.SetLabel(GetMemLabelName(label));
    }

    void BM_SystemMallocBatch(benchmark::State& state)
    {
        const size_t size = (size_t)state.range(0);
        void* blocks[256];
        for (auto _ : state)
        {
            for (int i = 0; i < 256; ++i)
                blocks[i] = malloc(size);
            for (int i = 0; i < 256; ++i)
                free(blocks[(i * 97) & 255]);
        }
        state.SetItemsProcessed(state.iterations() * 256);
    }
}

BENCHMARK_TEMPLATE(BM_MallocWithLabelFree, kMemDefaultId)->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelFree, kMemNewDeleteId)->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelFree, kMemBootstrapId)->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelFreeSteady, kMemDefaultId)->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK(BM_SystemMallocFree)->RangeMultiplier(4)->Range(16, 4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelBatch, kMemDefaultId)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelBatch, kMemNewDeleteId)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_SystemMallocBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_TEMPLATE(BM_MallocWithLabelFree, kMemDefaultId)->Arg(256)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_SystemMallocFree)->Arg(256)->Threads(2)->Threads(4)->UseRealTime();
