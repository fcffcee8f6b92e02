// Tight sprite meshes (trace, simplify, triangulate) of 256x256 and 1024x1024 RGBA blocks against
// one plain pass copying the same pixels, measured alternately in each iteration. The reported
// ratio grows with the outline's point count ("points"), since simplification is quadratic in it.
// It is information only, never a goal: the copy traces, simplifies and triangulates nothing (no
// outside library here does that job); the row's label says so.

#include "Runtime/2D/OutlineGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // A wavy blob with a hole: the rim length grows with the size.
    std::vector<uint8_t> BlobPixels(int size)
    {
        std::vector<uint8_t> rgba((size_t)size * size * 4, 0);
        double c = size / 2.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                double dx = x + 0.5 - c, dy = y + 0.5 - c;
                double r = std::sqrt(dx * dx + dy * dy);
                double a = std::atan2(dy, dx);
                double rim = size * (0.38 + 0.06 * std::sin(a * 9));
                if (r < rim && r > size * 0.12)
                    rgba[((size_t)y * size + x) * 4 + 3] = 255;
            }
        return rgba;
    }

    void TightMeshVsPixelCopy(benchmark::State& state)
    {
        const int size = (int)state.range(0);
        std::vector<uint8_t> pixels = BlobPixels(size);
        std::vector<uint8_t> copy(pixels.size());
        double mesh = 0, plain = 0;
        size_t points = 0;
        for (auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            OutlineGenerator gen;
            gen.Generate(pixels.data(), size, size, 0, true, 1, 0.5f, 1.0f);
            dynamic_array<Vector2f> vertices;
            dynamic_array<uint16_t> indices;
            gen.Triangulate(vertices, indices, false);
            benchmark::DoNotOptimize(indices.data());
            auto t1 = std::chrono::steady_clock::now();
            std::memcpy(copy.data(), pixels.data(), pixels.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
            auto t2 = std::chrono::steady_clock::now();
            mesh += std::chrono::duration<double>(t1 - t0).count();
            plain += std::chrono::duration<double>(t2 - t1).count();
            points = 0;
            for (const OutlineShape& s : gen.GetShapes())
                points += s.unsimplifiedPoints.size();
        }
        state.counters["ratio"] = plain > 0 ? mesh / plain : 0;
        state.counters["points"] = (double)points;
        state.SetLabel("information only: the anchor copies pixels, it traces nothing");
    }
    BENCHMARK(TightMeshVsPixelCopy)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
}
