// The 2D solver's collision layer under load: the block allocator against glibc malloc and
// free of the same sizes, 10,000 tree proxies moved and paired per frame, and polygon manifolds
// over a fixed set of overlapping pairs.

#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Sizes of solver records: shapes, fixtures, contacts, proxy arrays.
std::vector<int32> MakeSolverBlockSizes()
{
    // The fixed seed gives the same list on every call, so the block allocator and malloc are
    // timed on an identical sequence of sizes.
    std::mt19937 rng(3);
    // The 13 entries and the inclusive range 0 to 12 of the distribution below belong together; a
    // size added here is not drawn until that range grows too.
    const int32 classes[] = { 24, 32, 48, 56, 64, 96, 128, 160, 200, 256, 320, 480, 640 };
    std::uniform_int_distribution<int> pick(0, 12);
    std::vector<int32> sizes(4096);
    for (int32& s : sizes)
        s = classes[pick(rng)];
    return sizes;
}

void BM_b2BlockAllocatorAllocateFree(benchmark::State& state)
{
    std::vector<int32> sizes = MakeSolverBlockSizes();
    // Allocated once before the loop, so the timed part holds only the allocator's own calls.
    std::vector<void*> blocks(sizes.size());
    b2BlockAllocator allocator;
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = allocator.Allocate(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        // Free takes the size back from the caller, so each block must be returned with the size
        // it was requested with. Blocks go back in the order they were taken, not in stack order.
        for (size_t i = 0; i < sizes.size(); ++i)
            allocator.Free(blocks[i], sizes[i]);
    }
    // One item is an allocate and free pair, 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * (int64_t)sizes.size());
}
BENCHMARK(BM_b2BlockAllocatorAllocateFree);

void BM_GlibcMallocFreeSameSizes(benchmark::State& state)
{
    std::vector<int32> sizes = MakeSolverBlockSizes();
    std::vector<void*> blocks(sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            blocks[i] = std::malloc((size_t)sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < sizes.size(); ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sizes.size());
}
BENCHMARK(BM_GlibcMallocFreeSameSizes);

struct BenchPairCounter
{
    // UpdatePairs calls this for each pair it reports. Both arguments are the proxies' user data,
    // which the count has no use for.
    void AddPair(void*, void*) { ++pairs; }
    int64_t pairs = 0;
};

void BM_b2BroadPhaseMoveAndPair10000(benchmark::State& state)
{
    const int count = 10000;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    b2BroadPhase bp;
    std::vector<b2AABB> boxes(count);
    std::vector<int32> ids(count);
    for (int i = 0; i < count; ++i)
    {
        float x = pos(rng), y = pos(rng);
        boxes[i].lowerBound.Set(x, y);
        boxes[i].upperBound.Set(x + 1.0f, y + 1.0f);
        ids[i] = bp.CreateProxy(boxes[i], (void*)(intptr_t)i);
    }
    // Each box keeps one step for the whole run, so it travels in a straight line, by up to 0.3
    // per axis and frame.
    std::vector<b2Vec2> steps(count);
    for (b2Vec2& d : steps)
        d.Set(step(rng), step(rng));
    BenchPairCounter counter;
    // Pairs up the freshly created proxies, so the first timed frame does not pay for all 10,000
    // creations.
    bp.UpdatePairs(&counter);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            // Both corners move by the same step, which keeps the box one unit wide and high.
            boxes[i].lowerBound += steps[i];
            boxes[i].upperBound += steps[i];
            bp.MoveProxy(ids[i], boxes[i], steps[i]);
        }
        bp.UpdatePairs(&counter);
    }
    // The counter also holds the pairs of the untimed pass before the loop, hence one more pass
    // than iterations in the divisor.
    state.counters["pairsPerFrame"] = benchmark::Counter((double)counter.pairs / (double)(state.iterations() + 1));
}
BENCHMARK(BM_b2BroadPhaseMoveAndPair10000)->Unit(benchmark::kMicrosecond);

void BM_b2CollidePolygons(benchmark::State& state)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int pairCount = 1024;
    std::vector<b2PolygonShape> shapes(2 * pairCount);
    std::vector<b2Transform> xfs(2 * pairCount);
    for (int i = 0; i < 2 * pairCount; ++i)
    {
        b2Vec2 pts[6];
        // Six random points within half a unit of the centre; Set takes their convex hull, so a
        // polygon can end up with fewer than six vertices.
        for (b2Vec2& p : pts)
            p.Set(0.5f * u(rng), 0.5f * u(rng));
        shapes[i].Set(pts, 6);
        // Shapes 2i and 2i + 1 form a pair. The odd one sits 0.4 to the right and each jitters by
        // up to 0.1, so their origins lie 0.2 to 0.6 apart in x.
        float offset = (i & 1) ? 0.4f : 0.0f;
        xfs[i].Set(b2Vec2(offset + 0.1f * u(rng), 0.1f * u(rng)), 3.0f * u(rng));
    }
    int64_t points = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < pairCount; ++i)
        {
            b2Manifold m;
            b2CollidePolygons(&m, &shapes[2 * i], xfs[2 * i], &shapes[2 * i + 1], xfs[2 * i + 1]);
            points += m.pointCount;
        }
    }
    // Using the sum keeps the optimizer from dropping the manifold calls.
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * pairCount);
}
BENCHMARK(BM_b2CollidePolygons);
}
