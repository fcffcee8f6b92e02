// Light-probe lookups: 10,000 renderers moving a little each frame, each walking the probe cells
// from the cell it found the frame before, against an anchor that finds the same points by
// testing the cells one after another (barycentric weights of each inner cell until one holds
// the point). The probes form a 10 x 10 x 10 grid of cubes (6,000 inner cells plus the outer
// cells of its hull). Reported: time per 10,000 lookups and "ratioVsEveryCellLoop", the walk's
// time per pass over the anchor's for the same points (the anchor runs at most three passes).

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/Camera/LightProbes/Tests/LightProbeTestCells.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
    constexpr int kProbeLookupCount = 10000;
    constexpr int kProbeGridSize = 10;

    struct ProbeLookupScene
    {
        LightProbeData data;
        std::vector<Vector3f> points;
        std::vector<Vector3f> moved;
        std::vector<int> hints;

        ProbeLookupScene()
        {
            LightProbeTestCells::BuildGrid(kProbeGridSize, data);
            uint32_t state = 77u;
            auto range = [&state](float lo, float hi) {
                state = state * 1664525u + 1013904223u;
                return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
            };
            const float hi = float(kProbeGridSize) - 0.05f;
            for (int i = 0; i < kProbeLookupCount; ++i)
            {
                const Vector3f p(range(0.05f, hi), range(0.05f, hi), range(0.05f, hi));
                points.push_back(p);
                // The next frame's position: a small step.
                moved.push_back(Vector3f(std::min(hi, p.x + 0.03f), std::max(0.05f, p.y - 0.02f), p.z));
            }
            // The previous frame's cells.
            hints.assign(kProbeLookupCount, -1);
            float w[4];
            for (int i = 0; i < kProbeLookupCount; ++i)
                GetTetrahedronWeights(data, points[i], hints[i], w);
        }
    };

    int EveryCellLookup(const LightProbeData& data, const Vector3f& p, float w[4])
    {
        const auto& cells = data.m_Tetrahedralization.m_Tetrahedra;
        for (int k = 0; k < (int)cells.size(); ++k)
        {
            const Tetrahedron& t = cells[k];
            if (t.indices[3] < 0)
                continue;
            const Vector3f d = p - data.m_Positions[t.indices[3]];
            const Matrix3x4f& m = t.matrix;
            w[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            w[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            w[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            w[3] = 1.0f - w[0] - w[1] - w[2];
            if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
                return k;
        }
        return -1;
    }

    void TenThousandProbeLookups(benchmark::State& state)
    {
        const ProbeLookupScene scene;
        std::vector<int> hints = scene.hints;
        double seconds = 0.0;
        for (auto _ : state)
        {
            hints = scene.hints;
            const auto start = std::chrono::steady_clock::now();
            float w[4];
            for (int i = 0; i < kProbeLookupCount; ++i)
            {
                GetTetrahedronWeights(scene.data, scene.moved[i], hints[i], w);
                benchmark::DoNotOptimize(w[0]);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The anchor is thousands of times slower: a few of its passes give its time per pass.
        const int64_t anchorPasses = std::min<int64_t>(state.iterations(), 3);
        double anchorSeconds = 0.0;
        int64_t mismatches = 0;
        for (int64_t it = 0; it < anchorPasses; ++it)
        {
            const auto start = std::chrono::steady_clock::now();
            float w[4];
            for (int i = 0; i < kProbeLookupCount; ++i)
            {
                const int found = EveryCellLookup(scene.data, scene.moved[i], w);
                benchmark::DoNotOptimize(w[0]);
                mismatches += found < 0 ? 1 : 0;
            }
            anchorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double perPass = seconds / double(state.iterations());
        const double anchorPerPass = anchorSeconds / double(anchorPasses);
        state.counters["ratioVsEveryCellLoop"] = anchorPerPass > 0.0 ? perPass / anchorPerPass : 0.0;
        state.counters["anchorMisses"] = double(mismatches);
    }
    BENCHMARK(TenThousandProbeLookups)->Unit(benchmark::kMillisecond);
}

ZOLVA_ENGINE_BENCHMARK_MAIN()
