// 100,000 small allocations of a clip-constant build (8 to 64 bytes, 4- or 16-byte aligned, a
// fixed pseudo-random sequence) from a chained allocator with 4096-byte blocks, then its one
// Reset. Anchor, alternated with it in each iteration: glibc malloc of the same sizes, then free
// of every block. "ratio" is the median chained time over the median malloc/free time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
struct MovaraBenchRequest
{
    std::uint32_t size;
    std::uint32_t align;
};

std::vector<MovaraBenchRequest> MovaraBenchRequests(size_t count)
{
    std::vector<MovaraBenchRequest> requests(count);
    std::uint32_t seed = 0x2545F491u;
    for (MovaraBenchRequest& request : requests)
    {
        seed = seed * 1664525u + 1013904223u;
        request.size = 8 + ((seed >> 8) % 57);
        request.align = (seed >> 20) & 1 ? 16 : 4;
    }
    return requests;
}

void ChainedAllocationsAndResetVsMallocFree(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::vector<MovaraBenchRequest> requests = MovaraBenchRequests(count);
    std::vector<void*> pointers(count, nullptr);
    movara::memory::ChainedAllocator chained(4096, kMemAnimation);

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (const MovaraBenchRequest& request : requests)
                    {
                        void* p = chained.Allocate(request.size, request.align);
                        benchmark::DoNotOptimize(p);
                    }
                    chained.Reset();
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (size_t i = 0; i < count; ++i)
                        pointers[i] = std::malloc(requests[i].size);
                    benchmark::DoNotOptimize(pointers.data());
                    for (size_t i = 0; i < count; ++i)
                        std::free(pointers[i]);
                });
            });
    }
    samples.Report(state, "ratio");
}
}

BENCHMARK(ChainedAllocationsAndResetVsMallocFree)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
