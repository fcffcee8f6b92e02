// The recording Metal layer's data movement against memcpy of the same bytes, in the same process
// and run: a 2048x2048 RGBA8 replaceRegion against one memcpy ("replace/memcpy"), and the same
// upload as a staging-buffer blit run by the "GPU" thread (commit to completion) against the same
// two copies made by memcpy, into a staging-sized buffer and from it into a texture-sized one
// ("blit/two_memcpy"). Goal: 1.5 or less for both. "blit/memcpy" sets the blit's two copies
// against one and is shown for information only.

#include "Platform/Metal/Metal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kSize = 2048;

double Seconds(std::chrono::steady_clock::time_point t0) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }

void BM_Metal_Upload2048(benchmark::State& state)
{
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    mtl::SetFakeDeviceConfig(&config);
    auto device = mtl::CreateSystemDefaultDevice();
    auto queue = device->newCommandQueue();
    auto texture = device->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, kSize, kSize, false));
    std::vector<uint8_t> texels((size_t)kSize * kSize * 4, 0x7F);
    std::vector<uint8_t> anchor(texels.size());
    std::vector<uint8_t> anchorTexture(texels.size());
    auto staging = device->newBufferWithLength(texels.size(), 0);
    double replaceTime = 0, blitTime = 0, copyTime = 0, twoCopyTime = 0;
    for (auto _ : state)
    {
        // Best of three of each, alternating: the machine is shared.
        double bestReplace = 1e9, bestBlit = 1e9, bestCopy = 1e9, bestTwoCopies = 1e9;
        for (int k = 0; k < 3; ++k)
        {
            texels[k]++;
            auto t0 = std::chrono::steady_clock::now();
            std::memcpy(anchor.data(), texels.data(), texels.size());
            benchmark::DoNotOptimize(anchor.data());
            bestCopy = std::min(bestCopy, Seconds(t0));

            t0 = std::chrono::steady_clock::now();
            texture->replaceRegion(mtl::MakeRegion2D(0, 0, kSize, kSize), 0, texels.data(), kSize * 4);
            bestReplace = std::min(bestReplace, Seconds(t0));

            t0 = std::chrono::steady_clock::now();
            std::memcpy(staging->contents(), texels.data(), texels.size());
            auto cb = queue->commandBuffer();
            auto blit = cb->blitCommandEncoder();
            blit->copyFromBufferToTexture(staging, 0, kSize * 4, 0, {kSize, kSize, 1}, texture, 0, 0, {0, 0, 0});
            blit->endEncoding();
            cb->commit();
            cb->waitUntilCompleted();
            bestBlit = std::min(bestBlit, Seconds(t0));

            // The blit's anchor: into the staging buffer, then into the texture's bytes.
            t0 = std::chrono::steady_clock::now();
            std::memcpy(anchor.data(), texels.data(), texels.size());
            benchmark::DoNotOptimize(anchor.data());
            std::memcpy(anchorTexture.data(), anchor.data(), anchor.size());
            benchmark::DoNotOptimize(anchorTexture.data());
            bestTwoCopies = std::min(bestTwoCopies, Seconds(t0));
        }
        replaceTime += bestReplace;
        blitTime += bestBlit;
        copyTime += bestCopy;
        twoCopyTime += bestTwoCopies;
        // The log grows with every call; a run keeps it small.
        device->Log().Clear();
    }
    state.counters["memcpy_ms"] = copyTime / double(state.iterations()) * 1e3;
    state.counters["replace/memcpy"] = copyTime > 0 ? replaceTime / copyTime : 0.0;
    state.counters["two_memcpy_ms"] = twoCopyTime / double(state.iterations()) * 1e3;
    state.counters["blit/two_memcpy"] = twoCopyTime > 0 ? blitTime / twoCopyTime : 0.0;
    // Information only: the blit upload is two copies, this anchor one.
    state.counters["blit/memcpy"] = copyTime > 0 ? blitTime / copyTime : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size()));
    queue.reset();
    device.reset();
    mtl::SetFakeDeviceConfig(nullptr);
}
BENCHMARK(BM_Metal_Upload2048)->Unit(benchmark::kMillisecond)->Iterations(10);
}

BENCHMARK_MAIN();
