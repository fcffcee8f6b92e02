// The temporary render-texture pool in its steady state: each iteration borrows eight textures
// of four descriptions (two of each), gives them back and runs the per-frame collection, on a
// warm pool over the null device. The anchor, measured in the same run after the timed loop, does
// the same lookups and list moves on a std::unordered_map from the same 44-byte descriptions to
// std::vector free lists of ids. Figures: "ratioVsUnorderedMap" (pool time / anchor time) and
// "allocationsPerFrame" (0 once warm).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
// Google Benchmark may enter a benchmark function several times while it settles on an iteration
// count, so the startup sits in the initialiser of a function-local static and runs on the first
// call only.
void StartPoolBenchmarkEngineOnce()
{
    static const bool started = [] {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        return true;
    }();
    (void)started;
}

// Slot i of the eight borrowed textures uses row i / 2, so slots 0 and 1 share 256x256 and slots 6
// and 7 share 64x64. The pool and the anchor both index the table this way and must stay in step.
const int kPoolSizes[4][2] = {{256, 256}, {128, 64}, {512, 256}, {64, 64}};

// Hash and equality both work on the descriptor's raw bytes, padding included, so two keys match
// only if every byte is equal.
struct DescriptorKeyHash
{
    size_t operator()(const RenderTextureDescriptor& d) const { return XXH32(&d, sizeof(d), 0x8F37154Bu); }
};
struct DescriptorKeyEqual
{
    bool operator()(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

double SecondsOfUnorderedMapPool(int64_t frames)
{
    std::unordered_map<RenderTextureDescriptor, std::vector<int>, DescriptorKeyHash, DescriptorKeyEqual> free;
    std::vector<RenderTextureDescriptor> keys;
    for (const auto& size : kPoolSizes)
    {
        keys.push_back(RenderBufferManager::MakeTempBufferDesc(size[0], size[1], 1, 0, 0, 0, 0, 1, 0));
        // Two ids per description match the two borrows per frame, so back() never meets an empty
        // list.
        free[keys.back()] = {1, 2};
    }
    int taken[8];
    int64_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t f = 0; f < frames; ++f)
    {
        for (int i = 0; i < 8; ++i)
        {
            std::vector<int>& list = free.find(keys[i / 2])->second;
            taken[i] = list.back();
            list.pop_back();
        }
        // Returning in reverse order restores each list: {1, 2} hands out 2 then 1, and gets back
        // 1 then 2. Every frame therefore starts from the same state, and the vectors keep their
        // capacity.
        for (int i = 7; i >= 0; --i)
            free.find(keys[i / 2])->second.push_back(taken[i]);
        sink += taken[0];
        benchmark::DoNotOptimize(sink);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TemporaryPoolSteadyFrame(benchmark::State& state)
{
    StartPoolBenchmarkEngineOnce();
    GfxDevice device(kGfxRendererNull);
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    for (uint32_t& word : GetGraphicsCaps().formatUsage)
        word |= 0xFFFFu;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    InitRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* taken[8];
    auto frame = [&] {
        for (int i = 0; i < 8; ++i)
            taken[i] = pool.GetTempBuffer(kPoolSizes[i / 2][0], kPoolSizes[i / 2][1], 0, 0, 0, 0, 1, 0);
        for (int i = 7; i >= 0; --i)
            pool.ReleaseTempBuffer(taken[i]);
        pool.GarbageCollect(15);
    };
    // These frames run before the baselines below are read, so textures created for an empty pool
    // count neither as time nor as allocations.
    frame();
    frame();
    const int created = pool.GetTextures().GetTempBufferCounter();
    const uint64_t allocationsBefore = MemoryManager::GetThreadAllocationCount();
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Read before the counters are filled in, because inserting into that map can allocate too.
    const uint64_t allocations = MemoryManager::GetThreadAllocationCount() - allocationsBefore;
    state.counters["allocationsPerFrame"] = double(allocations) / double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["texturesMadeWhileWarm"] = double(pool.GetTextures().GetTempBufferCounter() - created);
    // The anchor replays the same number of frames, so the quotient of the totals is also the
    // ratio per frame: 6 ms against 3 ms gives 2.
    state.counters["ratioVsUnorderedMap"] = seconds / SecondsOfUnorderedMapPool(state.iterations());
    state.SetItemsProcessed(state.iterations() * 8);
    // The pool is torn down while the device is still installed. The global pointers are then
    // cleared because the device is a local that dies on return.
    CleanupRenderBufferManager();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
BENCHMARK(BM_TemporaryPoolSteadyFrame)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
