// The polygon tessellator against Debian's GLU tessellator on the same star-shaped contour of
// 1,000 and 10,000 points (nonzero rule, triangles: the sprite mesh options). TessVsGlu runs
// both in each iteration and reports the ratio of their times (goal: at most 1.5).

#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/2D/Tests/GluReference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    // Builds n points as interleaved x, y floats. The radius stays between 60 and 140 while the
    // angle grows steadily, so the contour goes once counter-clockwise round the origin without
    // crossing itself. For k = 0 the radius is 100 + 0 + 10, giving the point (110, 0). The same n
    // gives the same contour, so the rows can be compared.
    std::vector<float> StarContour(int n)
    {
        std::vector<float> points;
        points.reserve(n * 2);
        for (int k = 0; k < n; ++k)
        {
            double angle = 2.0 * 3.14159265358979 * k / n;
            double radius = 100.0 + 30.0 * std::sin(k * 7.31) + 10.0 * std::cos(k * 0.37);
            points.push_back((float)(radius * std::cos(angle)));
            points.push_back((float)(radius * std::sin(angle)));
        }
        return points;
    }

    // Creation and destruction happen inside the call, so the measured time includes setup and
    // teardown.
    int RunTessellator(const std::vector<float>& contour)
    {
        PolygonTessellator* tess = PolygonTessellator::Create(nullptr);
        // The stride is one x, y pair; 2,000 floats make 1,000 points.
        tess->AddContour(2, contour.data(), sizeof(float) * 2, (int)contour.size() / 2);
        static const float kUp[3] = {0, 0, 1};
        // Polygons of at most 3 corners are triangles, with 2 coordinates per vertex; the normal
        // is +z because the contour lies in the xy plane.
        tess->Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, kUp);
        // Read before Destroy, since the count belongs to the tessellator.
        int count = tess->GetElementCount();
        PolygonTessellator::Destroy(tess);
        return count;
    }

    // The result is built afresh on each call, so its allocations count as part of the work.
    size_t RunGlu(const std::vector<float>& contour)
    {
        glureference::Result result;
        glureference::Tessellate({contour}, 1, result);
        return result.triangles.size() / 6;
    }

    void Tessellator(benchmark::State& state)
    {
        std::vector<float> contour = StarContour((int)state.range(0));
        for (auto _ : state)
            benchmark::DoNotOptimize(RunTessellator(contour));
    }
    BENCHMARK(Tessellator)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

    void GluTessellator(benchmark::State& state)
    {
        std::vector<float> contour = StarContour((int)state.range(0));
        for (auto _ : state)
            benchmark::DoNotOptimize(RunGlu(contour));
    }
    BENCHMARK(GluTessellator)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

    void TessVsGlu(benchmark::State& state)
    {
        std::vector<float> contour = StarContour((int)state.range(0));
        double ours = 0, glu = 0;
        for (auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(RunTessellator(contour));
            // One reading ends the first span and starts the second, so nothing falls between
            // them.
            auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(RunGlu(contour));
            auto t2 = std::chrono::steady_clock::now();
            ours += std::chrono::duration<double>(t1 - t0).count();
            glu += std::chrono::duration<double>(t2 - t1).count();
        }
        // Total over total: 0.3 s against 0.2 s reports 1.5.
        state.counters["ratio"] = glu > 0 ? ours / glu : 0;
    }
    BENCHMARK(TessVsGlu)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
BENCHMARK_MAIN();
