#pragma once

// Timing an engine path against the same work done directly, on a shared machine: each
// iteration alternates the two several times and keeps the best of each; the counters are the
// mean best times and their ratio (engine over direct).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Seconds since t0 on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template<class Scene, class Engine, class Direct>
void RunBestOfAlternation(benchmark::State& state, Scene& scene, Engine engine, Direct direct, int rounds, const char* ratioName)
{
    engine(scene); // warm up both paths
    direct(scene);
    double totalEngine = 0, totalDirect = 0;
    for (auto _ : state)
    {
        double bestEngine = 1e30, bestDirect = 1e30;
        for (int r = 0; r < rounds; ++r)
        {
            bestEngine = std::min(bestEngine, engine(scene));
            bestDirect = std::min(bestDirect, direct(scene));
        }
        totalEngine += bestEngine;
        totalDirect += bestDirect;
    }
    state.counters["engine_us"] = totalEngine / state.iterations() * 1e6;
    state.counters["direct_us"] = totalDirect / state.iterations() * 1e6;
    state.counters[ratioName] = totalDirect > 0 ? totalEngine / totalDirect : 0.0;
}
