// An asynchronous readback of a 512x512 RGBA render texture (request to completion, polled by the
// manager's per-frame update) against a glReadPixels of the same target, in the same process and
// run, on Mesa's llvmpipe. The ratio "async/direct" is the figure.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Clears one render target to a known colour once, then times two ways of bringing its pixels back
// to the CPU. The scene is shared and set up on first use through ReadbackScene, and its Init also
// creates the readback manager that AsyncReadbackOnce relies on. The benchmark runs each path once
// untimed, sums the best times of every iteration, and finally compares the first byte from both
// paths with the cleared red.
struct ReadbackBenchScene
{
    GfxDeviceGLES* device = nullptr;
    RenderTexture* target = nullptr;

    bool Init()
    {
        device = StartBenchmarkScene();
        if (!device || (target = MakeBenchmarkTarget(512, 512)) == nullptr)
            return false;
        RenderTexture::SetActive(target);
        // Red 0.25 becomes 0.25 * 255 = 63.75, stored as 64, which is the value the benchmark
        // checks at its end.
        device->Clear(kGfxClearColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
        AsyncGPUReadbackManager::Create();
        return true;
    }
};

ReadbackBenchScene& ReadbackScene() { return SharedBenchmarkScene<ReadbackBenchScene>(); }

// Measures from the request until the manager has no active request left, so it expects no other
// readback to be pending. The loop polls without sleeping, and the cost of every Update call is
// part of the result.
double AsyncReadbackOnce(ReadbackBenchScene& s, uint8_t* check)
{
    AsyncGPUReadbackManager& manager = *GetAsyncGPUReadbackManager();
    const auto t0 = std::chrono::steady_clock::now();
    const AsyncReadbackHandle h = manager.RequestTexture(s.target, 0, 0, 512, 0, 512, 0, 1, TextureFormat::RGBA32);
    while (manager.GetActiveCount() != 0)
        manager.Update();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Runs after the clock is read and before the next Update, which gives the request back for
    // reuse. Without data, check keeps its earlier value.
    if (h.request != nullptr && h.request->GetData() != nullptr)
        *check = h.request->GetData()[0];
    manager.Update(); // recycles the finished request
    return t;
}

double DirectReadPixelsOnce(ReadbackBenchScene& s, std::vector<uint8_t>& pixels)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!ReadBenchmarkTarget(*s.device, *s.target, 512, 512, pixels.data()))
        return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_GLES_AsyncReadback512(benchmark::State& state)
{
    ReadbackBenchScene& s = ReadbackScene();
    if (!s.device)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    // The direct read writes 512 * 512 * 4 = 1,048,576 bytes through a raw pointer, so the buffer
    // must keep this size.
    std::vector<uint8_t> pixels(512 * 512 * 4);
    uint8_t check = 0;
    AsyncReadbackOnce(s, &check);
    DirectReadPixelsOnce(s, pixels);
    double async = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        // The machine is shared: each iteration alternates the paths five times, best of each.
        double bestAsync = 1e30, bestDirect = 1e30;
        for (int r = 0; r < 5; ++r)
        {
            bestAsync = std::min(bestAsync, AsyncReadbackOnce(s, &check));
            bestDirect = std::min(bestDirect, DirectReadPixelsOnce(s, pixels));
        }
        async += bestAsync;
        direct += bestDirect;
    }
    // Proves that both paths delivered real pixels; check starts at 0, so an asynchronous path
    // that never returned data fails here.
    if (check != pixels[0] || pixels[0] != 64)
        state.SkipWithError("the two readbacks disagree with the cleared colour");
    // Mean of the best times: a sum of 0.010 s over 5 iterations gives 2 ms.
    state.counters["async_ms"] = async / double(state.iterations()) * 1e3;
    state.counters["direct_ms"] = direct / double(state.iterations()) * 1e3;
    state.counters["async/direct"] = direct > 0 ? async / direct : 0.0;
}
BENCHMARK(BM_GLES_AsyncReadback512)->Unit(benchmark::kMillisecond)->Iterations(5);
}
