// The broad phase's frame (10,000 proxies that each leave their fat box, moved and re-paired)
// against a sort-and-sweep pass over the same boxes in the same samples, the anchor built on the
// standard library's sort alone. Each side reports how many pairs it found: the tree pairs fat
// boxes, the sweep the boxes themselves, so the tree's count is the larger.

#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
const int kSweepBenchProxies = 10000;

struct SweepBenchPairCounter
{
    void AddPair(void*, void*) { ++pairs; }
    int64_t pairs = 0;
};

// Sorts the boxes by their lower x and tests each against the ones that start before it ends.
int64_t SweepBenchCountOverlaps(const std::vector<b2AABB>& boxes, std::vector<int32>& order)
{
    std::sort(order.begin(), order.end(), [&](int32 a, int32 b) { return boxes[a].lowerBound.x < boxes[b].lowerBound.x; });
    int64_t pairs = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const b2AABB& a = boxes[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j)
        {
            const b2AABB& b = boxes[order[j]];
            if (b.lowerBound.x > a.upperBound.x)
                break;
            if (b.lowerBound.y <= a.upperBound.y && a.lowerBound.y <= b.upperBound.y)
                ++pairs;
        }
    }
    return pairs;
}

void BM_BroadPhaseMoveAndPairVsSortAndSweep(benchmark::State& state)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f);
    std::uniform_real_distribution<float> mag(0.15f, 0.3f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<b2AABB> boxes(kSweepBenchProxies);
    std::vector<b2Vec2> steps(kSweepBenchProxies);
    std::vector<int32> ids(kSweepBenchProxies), order(kSweepBenchProxies);
    b2BroadPhase bp;
    for (int i = 0; i < kSweepBenchProxies; ++i)
    {
        const float x = pos(rng), y = pos(rng);
        boxes[i].lowerBound.Set(x, y);
        boxes[i].upperBound.Set(x + 1.0f, y + 1.0f);
        steps[i].Set(sign(rng) ? mag(rng) : -mag(rng), sign(rng) ? mag(rng) : -mag(rng));
        ids[i] = bp.CreateProxy(boxes[i], &boxes[i]);
        order[i] = i;
    }
    SweepBenchPairCounter ours;
    bp.UpdatePairs(&ours);
    ours.pairs = 0;
    int64_t theirs = 0;

    PairedSamples samples;
    int64_t frame = 0;
    for (auto _ : state)
    {
        const float direction = (frame++ & 1) ? -1.0f : 1.0f;
        for (int i = 0; i < kSweepBenchProxies; ++i)
        {
            const b2Vec2 d = direction * steps[i];
            boxes[i].lowerBound += d;
            boxes[i].upperBound += d;
        }
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kSweepBenchProxies; ++i)
                        bp.MoveProxy(ids[i], boxes[i], b2Vec2(0.0f, 0.0f));
                    bp.UpdatePairs(&ours);
                });
            },
            [&] { return PairedSamples::Seconds([&] { theirs += SweepBenchCountOverlaps(boxes, order); }); });
    }
    const double frames = (double)state.iterations();
    state.counters["engine_pairs_per_frame"] = (double)ours.pairs / frames;
    state.counters["anchor_pairs_per_frame"] = (double)theirs / frames;
    samples.Report(state, "ratio");
}
BENCHMARK(BM_BroadPhaseMoveAndPairVsSortAndSweep)->Unit(benchmark::kMillisecond)->Iterations(200);
}
