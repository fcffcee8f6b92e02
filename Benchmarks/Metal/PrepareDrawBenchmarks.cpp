// A warm draw preparation on the Metal device (programs, declaration, state and pipeline all
// seen before, nothing dirty) against libxxhash's XXH32 of the draw's pipeline key, measured in
// the same process and run. The figure is "prepare/xxh32" (goal: 4 or less).

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace
{
// Prepares one draw untimed, which yields the pipeline key, then alternates 10,000 repeats of that
// preparation with 10,000 hashes of the key. The fastest of five rounds of each goes into the sums
// behind the counters. This layer is global because the drawable hook takes no other route to it:
// the hook is installed before the device exists, while the layer needs the device object, so the
// hook has to cope with an empty pointer in between.
std::shared_ptr<mtl::MetalLayer> gPrepareBenchLayer;

std::shared_ptr<mtl::Texture> PrepareBenchDrawable(void*)
{
    // Keeps the latest drawable alive after the return, since the caller receives only its
    // texture. The next call replaces it.
    static std::shared_ptr<mtl::Drawable> held;
    held = gPrepareBenchLayer ? gPrepareBenchLayer->nextDrawable() : nullptr;
    return held ? held->texture() : nullptr;
}

double PrepareBenchSeconds(std::chrono::steady_clock::time_point t0) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }

void BM_Metal_WarmPrepareDrawVsXXH32(benchmark::State& state)
{
    static const mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    mtl::SetFakeDeviceConfig(&config);
    MetalShellHooks hooks;
    hooks.acquireDrawable = PrepareBenchDrawable;
    SetMetalShellHooks(hooks);
    GetGraphicsCaps() = GraphicsCaps();
    std::unique_ptr<GfxDevice> owned(CreateGfxDeviceMetal());
    GfxDeviceMetal* device = GetMetalDevice();
    gPrepareBenchLayer = std::make_shared<mtl::MetalLayer>(GetMetalDeviceObject());
    gPrepareBenchLayer->drawableWidth = 16;
    gPrepareBenchLayer->drawableHeight = 16;
    RenderSurfaceMetal& color = device->BackBufferColorRecord();
    color.width = color.height = 16;
    // A raw pointer: the global layer must outlive the device, which is why the teardown resets
    // the device first.
    color.displaySurface = gPrepareBenchLayer.get();

    static const char kVS[] = "struct VIn { float3 pos [[attribute(0)]]; };\nvertex float4 vs(VIn in [[stage_in]]) { return 0; }\n";
    static const char kFS[] = "fragment half4 fs() { return 0; }\n";
    GpuProgramMetal vs, fs;
    // The length leaves out the terminating zero of the array.
    vs.CreateFromSource(kGpuProgramStageVertex, kVS, sizeof(kVS) - 1, "vs");
    fs.CreateFromSource(kGpuProgramStageFragment, kFS, sizeof(kFS) - 1, "fs");
    // Bit 0 stands for attribute 0, the only input the vertex source declares.
    vs.vertexInputMask = 1;
    vs.channelMap[0] = 0;

    device->BeginFrame(nullptr, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = &vs;
    stages.programs[kGpuProgramStageFragment - 1] = &fs;
    device->SetShadersThreadable(stages, GfxShaderValueBuffers{});
    device->SetDepthState(device->CreateDepthState(GfxDepthState{1, 2}));
    device->SetRasterState(device->CreateRasterState(GfxRasterState{2, 0, 0.0f, 1, 0, {0, 0}}));
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = device->GetVertexDeclaration(channels);
    // One float3 position: 3 * 4 = 12 bytes, with nothing between vertices.
    const uint8_t strides[1] = {12};
    metal::PipeKey key;
    // The cold call. It fills the key that is hashed below and keeps first-use work out of the
    // timed loops, which repeat it with the same arguments and state.
    if (!device->PrepareDraw(decl, strides, 1, true, key))
    {
        state.SkipWithError("no pipeline for the benchmark's draw");
        return;
    }

    constexpr int kDraws = 10000;
    double prepareTime = 0, hashTime = 0;
    for (auto _ : state)
    {
        double bestPrepare = 1e9, bestHash = 1e9;
        for (int k = 0; k < 5; ++k)
        {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kDraws; ++i)
                benchmark::DoNotOptimize(device->PrepareDraw(decl, strides, 1, true, key));
            bestPrepare = std::min(bestPrepare, PrepareBenchSeconds(t0));

            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kDraws; ++i)
            {
                // Makes the compiler assume the key may have changed, so one hash cannot serve all
                // the rounds.
                benchmark::DoNotOptimize(&key);
                benchmark::DoNotOptimize(XXH32(&key, sizeof(key), 0x8F37154Bu));
            }
            bestHash = std::min(bestHash, PrepareBenchSeconds(t0));
        }
        prepareTime += bestPrepare;
        hashTime += bestHash;
    }
    // Per draw: a sum of 0.01 s over 10 iterations is 1 ms for 10,000 draws, or 100 ns each.
    state.counters["prepare_ns"] = prepareTime / double(state.iterations()) / kDraws * 1e9;
    state.counters["xxh32_ns"] = hashTime / double(state.iterations()) / kDraws * 1e9;
    state.counters["prepare/xxh32"] = hashTime > 0 ? prepareTime / hashTime : 0.0;

    // The frame begun above is ended, presented and drained before the device is destroyed.
    device->EndRenderPass(false);
    device->PresentFrame();
    GetMetalDeviceObject()->Gpu().Drain();
    owned.reset();
    gPrepareBenchLayer.reset();
    // Default hooks again, so a device made later does not call this benchmark's drawable
    // function.
    SetMetalShellHooks(MetalShellHooks());
    mtl::SetFakeDeviceConfig(nullptr);
}
BENCHMARK(BM_Metal_WarmPrepareDrawVsXXH32)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
