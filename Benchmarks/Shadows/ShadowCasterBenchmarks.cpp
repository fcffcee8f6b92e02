// Shadow-caster records. The sort of 10,000 records against std::sort on the same keys (anchor,
// same iterations, same input): "ratioVsStdSort" is the caster sort's time over the anchor's.
// Caster drawing of 124 records (the stack scratch) and of 125 (temporary memory): heap
// allocations per call after a warm-up, "allocs_per_call", and all allocations including what the
// temporary allocators serve, "all_allocs_per_call". The materials have no shader here,
// so the records are built, sorted and walked without drawing. A warm four-cascade shadow map
// (the pool's texture reused, 200 casters sliced into scratches, light values, passes) counts its
// heap allocations per map the same way.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
    constexpr int kCasterSortBenchmarkCount = 10000;

    // Builds the same records on each call, since the generator starts from a constant. The two
    // index fields of a record both hold its place before sorting.
    std::vector<CasterDrawRecord> CasterBenchmarkRecords(int count)
    {
        // Keys shaped like real ones: a few material states high, depth low.
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        std::vector<CasterDrawRecord> records((size_t)count);
        for (int i = 0; i < count; ++i)
        {
            // A linear congruential step. It relies on unsigned arithmetic wrapping modulo 2^64,
            // and the fields below are cut from different bit ranges of the one result.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t material = (seed >> 60) & 7;
            const uint64_t depth = (seed >> 20) & 0x3FFF;
            // The material (0 to 7) sits from bit 40, a byte from bit 16 and the depth (0 to
            // 16383) in the low 14 bits, so the material decides the order first. Material 3, byte
            // 0x12 and depth 0x100 give 0x30000120100.
            records[(size_t)i] = CasterDrawRecord{(material << 40) | ((seed >> 40) & 0xFF) << 16 | depth, i, i};
        }
        return records;
    }

    void SortTenThousandCasterRecords(benchmark::State& state)
    {
        const std::vector<CasterDrawRecord> input = CasterBenchmarkRecords(kCasterSortBenchmarkCount);
        std::vector<CasterDrawRecord> work(input.size());
        double seconds = 0.0;
        for (auto _ : state)
        {
            // The work array is refilled in each turn because the previous turn left it sorted,
            // and sorting sorted input would time a different case. The copy stays outside the
            // clock used for the ratio.
            std::copy(input.begin(), input.end(), work.begin());
            const auto start = std::chrono::steady_clock::now();
            SortCasterDrawRecords(work.data(), work.data() + work.size());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(work.data());
        }
        double anchorSeconds = 0.0;
        // Runs after the benchmark's own loop, so the library's reported time leaves the anchor
        // out, while the iteration count is the same as that of the caster sort.
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            std::copy(input.begin(), input.end(), work.begin());
            const auto start = std::chrono::steady_clock::now();
            // Compares the key alone. Records with equal keys may end in another order than after
            // the caster sort, which does not matter since just the times are compared.
            std::sort(work.begin(), work.end(), [](const CasterDrawRecord& a, const CasterDrawRecord& b) { return a.key < b.key; });
            anchorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(work.data());
        }
        state.counters["ratioVsStdSort"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
    }
    BENCHMARK(SortTenThousandCasterRecords);

    void DrawCasterRecords(benchmark::State& state)
    {
        const int count = (int)state.range(0);
        RecordingGfxDevice device;
        device.logging = false;
        InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
        RenderNodeQueue queue(kMemDefault);
        SharedMaterialData material(kMemDefault);
        // Sized once before the loop, because the entries keep pointers into it. Growing it later
        // would move the elements and leave those pointers dangling.
        std::vector<Vector3f> centres((size_t)count);
        dynamic_array<ShadowCasterEntry> casters(kMemDefault);
        dynamic_array<ShadowCasterMaterialSlot> slots(kMemDefault);
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = queue.GetNode(queue.AddNode());
            node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            // Spreads the depths out of order so that the sort has work to do: for 124 records
            // they begin 0, 37, 74, 111, 24. Since 37 shares no factor with 124 or 125, each depth
            // occurs once. A count that is a multiple of 37 would repeat depths.
            centres[(size_t)i] = Vector3f(0.0f, 0.0f, float((i * 37) % count));
            ShadowCasterEntry entry{};
            entry.boundsCentre = &centres[(size_t)i];
            entry.rendererIndex = i;
            entry.visibleSplitMask = 1;
            // The slots of an entry form a half-open range, taken from the array's size before and
            // after the push. With one slot per caster, entry i covers [i, i + 1).
            entry.firstMaterialSlot = slots.size();
            slots.push_back(ShadowCasterMaterialSlot{0, 0, nullptr, &material});
            entry.endMaterialSlot = slots.size();
            casters.push_back(entry);
        }
        ShaderRenderState passState(kMemDefault);
        ShadowJobContext context;
        context.passContext = &passState;
        Matrix4x4f viewProjection(Matrix4x4f::kIdentity);
        // Scales z by 1 / count so that the depths 0 to count - 1 fall in [0, 1): with 124
        // records, z = 62 becomes 0.5.
        viewProjection.Get(2, 2) = 1.0f / float(count);
        RenderShadowCasters(0, device, context, casters, slots, queue, viewProjection, false); // warm-up
        uint64_t allocations = 0, allAllocations = 0;
        for (auto _ : state)
        {
            // Two counts are read around the same call, since work served by a temporary allocator
            // shows in the second one and not in the first.
            const uint64_t before = MemoryManager::GetHeapAllocationCount();
            const uint64_t allBefore = MemoryManager::GetAllocationCount();
            RenderShadowCasters(0, device, context, casters, slots, queue, viewProjection, false);
            allocations += MemoryManager::GetHeapAllocationCount() - before;
            allAllocations += MemoryManager::GetAllocationCount() - allBefore;
        }
        state.counters["allocs_per_call"] = double(allocations) / double(state.iterations());
        state.counters["all_allocs_per_call"] = double(allAllocations) / double(state.iterations());
    }
    BENCHMARK(DrawCasterRecords)->Arg(124)->Arg(125);

    void WarmShadowMapRender(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks();
        RecordingGfxDevice device;
        device.logging = false;
        InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
        // The device installed here is a local, so the earlier one is remembered and put back at
        // the end, before the local is destroyed.
        GfxDevice* previous = GetGfxDevicePtr();
        SetGfxDevice(&device);
        if (GetRenderBufferManagerPtr() == nullptr)
            InitRenderBufferManager();
        // The bit is ORed in, which keeps the other usages of the format. The caps are shared by
        // the whole program, and the bit stays set after this benchmark.
        GetGraphicsCaps().formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::ShadowMap, false))] |= 1u << 3;
        constexpr int kCasters = 200;
        RenderNodeQueue queue(kMemDefault);
        SharedMaterialData material(kMemDefault);
        std::vector<Vector3f> centres((size_t)kCasters);
        dynamic_array<ShadowCasterEntry> casters(kMemDefault);
        dynamic_array<ShadowCasterMaterialSlot> slots(kMemDefault);
        for (int i = 0; i < kCasters; ++i)
        {
            RenderNode& node = queue.GetNode(queue.AddNode());
            node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            centres[(size_t)i] = Vector3f(0.0f, 0.0f, float(i));
            ShadowCasterEntry entry{};
            entry.boundsCentre = &centres[(size_t)i];
            entry.rendererIndex = i;
            // 0xF sets bits 0 to 3, one for each of the four cascades, so each caster is marked
            // for the whole set.
            entry.visibleSplitMask = 0xF;
            entry.firstMaterialSlot = slots.size();
            slots.push_back(ShadowCasterMaterialSlot{0, 0, nullptr, &material});
            entry.endMaterialSlot = slots.size();
            casters.push_back(entry);
        }
        SharedLightData* light = new SharedLightData(kMemDefault);
        light->m_Type = kLightDirectional;
        // The header is constructed from the light, so the light has to exist first. At the end
        // the header is released before it.
        ShadowMapJobHeader* header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
        header->lightType = kLightDirectional;
        header->shadowMapWidth = header->shadowMapHeight = 1024;
        header->renderTextureFormat = 3;
        header->cascadeCount = 4;
        // The arguments repeat the cascade count and the map size set just above; a change to one
        // has to be made in the other.
        header->layout = CalculateShadowCascadeLayout(4, 1024, 1024);
        // The four cascades share the same matrices, so each of them puts the same casters through
        // the same view.
        for (int c = 0; c < 4; ++c)
        {
            header->cascades[c].rendered = true;
            header->cascades[c].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            header->cascades[c].projMatrix.SetOrtho(-10, 10, -10, 10, 0.1f, 300.0f);
            header->cascades[c].texelSize = Vector2f(0.04f, 0.04f);
        }
        ShaderRenderState passState(kMemDefault);
        ShadowMapRenderInput input;
        input.device = &device;
        input.casterNodes = &queue;
        input.casters = &casters;
        input.slots = &slots;
        input.parallelJobCount = 2;
        // The map goes straight back to the pool, which lets the first counted turn find a texture
        // to reuse.
        GetRenderBufferManager().ReleaseTempBuffer(RenderShadowMap(*header, passState, input)); // warm-up
        uint64_t allocations = 0;
        for (auto _ : state)
        {
            const uint64_t before = MemoryManager::GetHeapAllocationCount();
            RenderTexture* map = RenderShadowMap(*header, passState, input);
            // Handing the map back belongs to the counted work. Without it the next turn could not
            // reuse the texture and would need a new one.
            GetRenderBufferManager().ReleaseTempBuffer(map);
            allocations += MemoryManager::GetHeapAllocationCount() - before;
        }
        state.counters["allocs_per_map"] = double(allocations) / double(state.iterations());
        header->Release();
        light->Release();
        SetGfxDevice(previous);
    }
    BENCHMARK(WarmShadowMapRender);
}

// The benchmark program's entry: the engine's memory manager and static initialisation first.
int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so what is left beyond the program name is
    // an unknown argument and ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
