// The Metal device's memory paths against outside anchors measured in the same process and run:
// - 10,000 scratch slices of a frame against 10,000 glibc malloc blocks held as long and then
//   freed ("scratch/malloc", goal below 0.25);
// - a 2048x2048 RGBA8 upload through the device against memcpy of the same bytes, as a new
//   texture per upload ("upload/memcpy") and into the existing texture ("subupload/memcpy",
//   goal 1.5 or less for both).

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Compares the device's scratch allocator and texture uploads with plain C library calls, in short
// rounds that alternate the two sides. Each benchmark owns a BenchMetalDevice for its whole run.
// An iteration keeps the fastest round of each side and adds it to a sum, and the counters are
// built from those sums. The time the framework itself reports spans the rounds of both sides
// together, so the counters carry the comparison.
double BenchSeconds(std::chrono::steady_clock::time_point t0) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }

// Holds a device on the fake Metal configuration for one benchmark. The configuration, hooks and
// default caps are put in place before the device is created; "device" only borrows what "owned"
// keeps alive.
struct BenchMetalDevice
{
    std::unique_ptr<GfxDevice> owned;
    GfxDeviceMetal* device = nullptr;
    BenchMetalDevice()
    {
        // Static because its address is handed over and has to stay valid after the constructor
        // returns.
        static const mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
        mtl::SetFakeDeviceConfig(&config);
        SetMetalShellHooks(MetalShellHooks());
        GetGraphicsCaps() = GraphicsCaps();
        owned.reset(CreateGfxDeviceMetal());
        device = GetMetalDevice();
    }
    ~BenchMetalDevice()
    {
        // Reset by hand so that the device is gone before its configuration is withdrawn; the
        // member itself would be destroyed only after this body.
        owned.reset();
        mtl::SetFakeDeviceConfig(nullptr);
    }
};

void BM_Metal_ScratchSlicesVsMalloc(benchmark::State& state)
{
    constexpr int kSlices = 10000;
    constexpr uint32_t kSize = 64;
    BenchMetalDevice bench;
    MetalScratchBuffer& scratch = bench.device->ScratchBuffer(0);
    std::vector<void*> blocks(kSlices);
    MetalBufferSlice slice;
    // Carries on across iterations: the first round runs as frame 2 with frame 1 completed, the
    // hundredth as frame 101.
    int frame = 1;
    double scratchTime = 0, mallocTime = 0;
    for (auto _ : state)
    {
        double bestScratch = 1e9, bestMalloc = 1e9;
        for (int k = 0; k < 5; ++k)
        {
            // A new frame: the chunk of two frames ago is free again.
            GetMetalFrameNumbers().frameCounter = ++frame;
            GetMetalFrameNumbers().completedFrame = frame - 1;
            scratch.AdvanceFrame();
            auto t0 = std::chrono::steady_clock::now();
            // Slices are not released one by one; advancing the frame, outside the timed span,
            // takes the place of free.
            for (int i = 0; i < kSlices; ++i)
                benchmark::DoNotOptimize(scratch.Allocate(kSize, &slice, 16));
            bestScratch = std::min(bestScratch, BenchSeconds(t0));

            t0 = std::chrono::steady_clock::now();
            // Every block is held before the first is freed, so malloc cannot hand the same block
            // out again within a round.
            for (int i = 0; i < kSlices; ++i)
                blocks[i] = std::malloc(kSize);
            benchmark::DoNotOptimize(blocks.data());
            for (int i = 0; i < kSlices; ++i)
                std::free(blocks[i]);
            bestMalloc = std::min(bestMalloc, BenchSeconds(t0));
        }
        scratchTime += bestScratch;
        mallocTime += bestMalloc;
    }
    // Mean time for a whole round of 10,000 slices: a sum of 0.002 s over 20 iterations gives 100
    // us, or 10 ns a slice.
    state.counters["scratch_us"] = scratchTime / double(state.iterations()) * 1e6;
    state.counters["malloc_us"] = mallocTime / double(state.iterations()) * 1e6;
    state.counters["scratch/malloc"] = mallocTime > 0 ? scratchTime / mallocTime : 0.0;
}
BENCHMARK(BM_Metal_ScratchSlicesVsMalloc)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_Metal_DeviceUpload2048(benchmark::State& state)
{
    constexpr int kSize = 2048;
    BenchMetalDevice bench;
    std::vector<uint8_t> texels((size_t)kSize * kSize * 4, 0x7F);
    std::vector<uint8_t> anchor(texels.size());
    const TextureID id = 5000;
    // An untimed first upload, so that the texture already exists when the timed rounds begin.
    bench.device->UploadTexture2D(id, texels.data(), texels.size(), kSize, kSize, 0, 1);
    double uploadTime = 0, subTime = 0, copyTime = 0;
    for (auto _ : state)
    {
        double bestUpload = 1e9, bestSub = 1e9, bestCopy = 1e9;
        for (int k = 0; k < 3; ++k)
        {
            // Changes one byte, so no round sends exactly the bytes of the round before.
            texels[k]++;
            auto t0 = std::chrono::steady_clock::now();
            std::memcpy(anchor.data(), texels.data(), texels.size());
            benchmark::DoNotOptimize(anchor.data());
            bestCopy = std::min(bestCopy, BenchSeconds(t0));

            t0 = std::chrono::steady_clock::now();
            bench.device->UploadTexture2D(id, texels.data(), texels.size(), kSize, kSize, 0, 1);
            bestUpload = std::min(bestUpload, BenchSeconds(t0));

            t0 = std::chrono::steady_clock::now();
            bench.device->UploadTextureSubData2D(id, texels.data(), texels.size(), 0, 0, 0, kSize, kSize, 0);
            bestSub = std::min(bestSub, BenchSeconds(t0));
        }
        uploadTime += bestUpload;
        subTime += bestSub;
        copyTime += bestCopy;
        // Emptied between iterations, outside the timed spans, so that recorded calls do not pile
        // up.
        GetMetalDeviceObject()->Log().Clear();
    }
    state.counters["memcpy_ms"] = copyTime / double(state.iterations()) * 1e3;
    state.counters["upload/memcpy"] = copyTime > 0 ? uploadTime / copyTime : 0.0;
    state.counters["subupload/memcpy"] = copyTime > 0 ? subTime / copyTime : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size()));
}
BENCHMARK(BM_Metal_DeviceUpload2048)->Unit(benchmark::kMillisecond)->Iterations(10);
}
