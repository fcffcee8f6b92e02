// Skin matrices for 1,000 bones (root-relative, times each bone's bind pose) through the skinning
// kernel, against a plain loop of the same 4x4 products on column-major arrays. Alternated in one
// run; "ratio" = median kernel time / median plain-loop time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/AnimatorSkinning.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Keeps the same input in two layouts, one for the kernel and one for the plain loop, with a
// separate output for each so that the results can be compared afterwards.
struct SkinBenchData
{
    std::vector<movara::math::float4x4> nodes;
    std::vector<float> plainNodes;       // 16 floats a node, bottom row 0, 0, 0, 1
    std::vector<std::uint16_t> indices;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<Matrix4x4f> output;
    std::vector<float> plainOutput;
    // A unit quaternion for 45 degrees about y: the components are the sine and cosine of 22.5
    // degrees. It has to stay of unit length, because the inverse below is taken as the conjugate.
    movara::math::float4 rootRotation = movara::math::float4{ 0.0f, 0.38268343f, 0.0f, 0.92387953f };
    movara::math::float3 rootTranslation = movara::math::float3{ 1.0f, -2.0f, 0.5f, 0.0f };
    float inverseRoot[16];

    explicit SkinBenchData(int count)
        : nodes(size_t(count)), plainNodes(size_t(count) * 16), indices(size_t(count)), bindPoses(size_t(count)), output(size_t(count)), plainOutput(size_t(count) * 16)
    {
        for (int i = 0; i < count; ++i)
        {
            const float a = 0.01f * float(i);
            const float c = std::cos(a), s = std::sin(a);
            // Each braced group is a column: a rotation by a about z, then the translation. The
            // translation column ends in 0 here but in 1 in the plain copy, because Mul does the
            // full 4x4 product and needs a real bottom row.
            nodes[size_t(i)] = movara::math::float4x4{ { c, s, 0, 0 }, { -s, c, 0, 0 }, { 0, 0, 1, 0 }, { float(i), 0.5f, -1.0f, 0 } };
            const float plain[16] = { c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, float(i), 0.5f, -1.0f, 1 };
            for (int k = 0; k < 16; ++k)
                plainNodes[size_t(i) * 16 + size_t(k)] = plain[k];
            // Steps through the nodes in strides of 7, so bone 143 reads node 1001 % 1000 = 1.
            // With 1000 bones each node is used once. The 16-bit type limits count to 65536.
            indices[size_t(i)] = std::uint16_t((i * 7) % count);
            Matrix4x4f bind(Matrix4x4f::kIdentity);
            // A translation and a y scale that differ per bone keep the bind product from being a
            // multiplication by identity.
            bind.Get(0, 3) = -float(i);
            bind.Get(1, 1) = 1.0f + a;
            bindPoses[size_t(i)] = bind;
        }
        // The same inverse root the kernel builds: rotation of the conjugate, then R x (-t).
        const float x = -rootRotation.x, y = -rootRotation.y, z = -rootRotation.z, w = rootRotation.w;
        const float r[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
            { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
            { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } };
        for (int col = 0; col < 3; ++col)
        {
            // r is indexed by row and then column, while the array is column-major, so element
            // (row, col) goes to col * 4 + row.
            for (int row = 0; row < 3; ++row)
                inverseRoot[col * 4 + row] = r[row][col];
            inverseRoot[col * 4 + 3] = 0.0f;
        }
        // Undoing the root means R'(p - t) = R'p + R'(-t), so the negated translation has to be
        // rotated too before it is stored.
        const float t[3] = { -rootTranslation.x, -rootTranslation.y, -rootTranslation.z };
        for (int row = 0; row < 3; ++row)
            inverseRoot[12 + row] = r[row][0] * t[0] + r[row][1] * t[1] + r[row][2] * t[2];
        inverseRoot[15] = 1.0f;
    }

    // Column-major product a * b. The output must not overlap either input, since elements are
    // written while the inputs are still being read.
    static void Mul(const float* a, const float* b, float* out)
    {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a[k * 4 + row] * b[c * 4 + k];
                out[c * 4 + row] = sum;
            }
    }

    void PlainLoop()
    {
        float relative[16];
        for (size_t i = 0; i < indices.size(); ++i)
        {
            // The node is looked up through indices[i], but the bind pose and output use i itself.
            // The order is inverse root * node * bind pose, and swapping the factors would change
            // the result.
            Mul(inverseRoot, &plainNodes[size_t(indices[i]) * 16], relative);
            Mul(relative, bindPoses[i].GetPtr(), &plainOutput[i * 16]);
        }
    }

    void Kernel()
    {
        ComputeSkinMatrices(nodes.data(), std::uint32_t(nodes.size()), indices.data(), std::int32_t(indices.size()), false, rootRotation, rootTranslation,
            bindPoses.data(), output.data());
    }
};

void SkinMatricesVsPlainProducts(benchmark::State& state)
{
    SkinBenchData data((int)state.range(0));
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run([&] { return PairedSamples::Seconds([&] { data.Kernel(); }); },
            [&] { return PairedSamples::Seconds([&] { data.PlainLoop(); }); });
        benchmark::DoNotOptimize(data.output.data());
        benchmark::DoNotOptimize(data.plainOutput.data());
    }
    // Both sides compute the same products; a difference means the comparison is not like for like.
    double difference = 0.0;
    // Compares what the last round left in both outputs, element by element, and keeps the largest
    // gap. A tiny value can come from rounding alone, as the two sides need not add in the same
    // order.
    for (size_t i = 0; i < data.output.size(); ++i)
        for (int k = 0; k < 16; ++k)
            difference = std::fmax(difference, std::fabs(double(data.output[i][k]) - double(data.plainOutput[i * 16 + size_t(k)])));
    state.counters["max_difference"] = difference;
    samples.Report(state, "ratio");
}
}

// The argument is the bone count, which also sets the number of nodes.
BENCHMARK(SkinMatricesVsPlainProducts)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
