// CPU vertex work against outside anchors measured in the same run.
//
// TransformVerticesStrided: 64k sprite-like vertices (position plus two floats, 20 bytes) through
// the position path. "ratioVsMemcpy" divides its time by a libc memcpy of the same source bytes,
// "ratioVsScalar" by the scalar reference over the same data.
//
// ConvertVertexChannels: 1M vertices, position Float x3 to Float16 x4 and a texture coordinate
// Float x2 to Float16 x2. "ratioVsMemcpy" divides its time by a memcpy of the source bytes.

#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    // Times two vertex routines inside the benchmark loop, summing the wall time of each pass.
    // Only after the loop do the anchors run, through SecondsOf, for as many passes as the loop
    // made, so dividing the two sums gives a per-pass ratio. Source data are generated floats, and
    // each timed body hands its output pointer to DoNotOptimize so that the writes count as used.
    template<class F>
    double SecondsOf(int64_t iterations, F&& f)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < iterations; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Off-diagonal terms and a translation are added to the identity, so a transformed position
    // depends on more than its own coordinate.
    Matrix4x4f BenchMatrix()
    {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.Get(0, 1) = 0.5f;
        m.Get(1, 0) = -0.25f;
        m.SetPosition(Vector3f(1, 2, 3));
        return m;
    }

    void BM_TransformVerticesStrided(benchmark::State& state)
    {
        const uint32_t count = 65536;
        const uint32_t stride = 20;
        // The 16 spare bytes let a wide load at the last vertex run past it and stay inside the
        // vector. The output has no such margin: writes must end at 65,536 * 20 = 1,310,720 bytes.
        std::vector<uint8_t> source(size_t(count) * stride + 16);
        for (size_t i = 0; i < source.size() / 4; ++i)
        {
            // Values repeat every 977 floats and run from 0 to 9.76; the spare bytes are filled
            // too.
            float f = float(i % 977) * 0.01f;
            memcpy(source.data() + 4 * i, &f, 4);
        }
        std::vector<uint8_t> out(size_t(count) * stride);
        const Matrix4x4f m = BenchMatrix();
        // Positions start at byte 0 and the other 8 bytes at byte 12 of the same 20-byte vertex,
        // so both inputs share one stride.
        auto vector = [&] { TransformVerticesStrided(out.data(), m, count, source.data(), stride, source.data() + 12, stride, 8, 0); };
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            vector();
            benchmark::DoNotOptimize(out.data());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const int64_t n = state.iterations();
        // Copies out.size() bytes, which leaves out the 16 spare ones. It may overwrite the
        // transformed vertices because nothing reads them later.
        const double memcpySeconds = SecondsOf(n, [&] { memcpy(out.data(), source.data(), out.size()); benchmark::DoNotOptimize(out.data()); });
        const double scalarSeconds = SecondsOf(n, [&] {
            TransformVerticesScalar(out.data(), m, count, source.data(), stride, source.data() + 12, stride, 8, 0);
            benchmark::DoNotOptimize(out.data());
        });
        state.SetItemsProcessed(n * count);
        state.counters["ratioVsMemcpy"] = seconds / memcpySeconds;
        state.counters["ratioVsScalar"] = seconds / scalarSeconds;
    }
    BENCHMARK(BM_TransformVerticesStrided)->Unit(benchmark::kMicrosecond)->UseRealTime();

    void BM_ConvertVertexChannels(benchmark::State& state)
    {
        const uint32_t count = 1 << 20;
        const uint32_t mask = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::TexCoord0);
        VertexData source;
        source.Resize(count, mask, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
        for (uint64_t i = 0; i < source.GetDataSize() / 4; ++i)
        {
            // Values stay between 0 and 3.036, well inside the range of a 16-bit float.
            float f = float(i % 1013) * 0.003f;
            memcpy(source.GetDataPtr() + 4 * i, &f, 4);
        }
        ChannelFormat half[kShaderChannelCount];
        // Starts from the defaults so that only the two converted channels differ. Indexes 0 and 4
        // must keep matching Position and TexCoord0 in the mask.
        memcpy(half, kDefaultChannelFormats, sizeof(half));
        half[0] = ChannelFormat(VertexFormat::Float16, 4);
        half[4] = ChannelFormat(VertexFormat::Float16, 2);
        VertexData destination;
        destination.Resize(count, mask, 0, kDefaultVertexStreamsLayout, half);
        // Sized by the source: the anchor moves 20 bytes a vertex, while the converted channels
        // need 8 + 4 = 12.
        std::vector<uint8_t> copy(source.GetDataSize());
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            CopyChannels(count, mask, source, destination);
            benchmark::DoNotOptimize(destination.GetDataPtr());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const int64_t n = state.iterations();
        const double memcpySeconds = SecondsOf(n, [&] { memcpy(copy.data(), source.GetDataPtr(), copy.size()); benchmark::DoNotOptimize(copy.data()); });
        state.SetItemsProcessed(n * count);
        state.counters["ratioVsMemcpy"] = seconds / memcpySeconds;
    }
    BENCHMARK(BM_ConvertVertexChannels)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
