// Setting a float or a colour on a material whose shared data has no other holder: the saved
// entry and the sheet value are written in place, with no copy and no allocation.
// "ratioVsArrayWrite" divides the time per set by the time of an anchor measured in the same run
// after the timed loop: the same count of stores into a plain float array. "allocationsPerSet"
// counts the memory manager's allocations on this thread during the timed loop.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
    std::string BenchSource() { return PropertiesOnlyShaderSource("Bench/Material", "Property _Color Color 1 1 1 1\nProperty _Glossiness Float 0.5\n"); }
    const int kSetsPerIteration = 1000;

    Material* BenchMaterial()
    {
        static Material* s_Material = [] {
            StartObjectLayerForBenchmarks();
            static GfxDevice device;
            SetRealGfxDevice(&device);
            std::string error;
            Shader* shader = CreateShaderFromSource(BenchSource().c_str(), &error);
            if (shader == nullptr)
                std::fprintf(stderr, "MaterialBenchmarks: %s\n", error.c_str());
            return Material::CreateMaterial(shader, 0);
        }();
        return s_Material;
    }

    // The anchor: the same number of float stores into a plain array.
    double SecondsOfArrayWrites(int64_t iterations, int floatsPerSet)
    {
        float values[64] = {};
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < iterations; ++n)
            for (int s = 0; s < kSetsPerIteration; ++s)
            {
                for (int f = 0; f < floatsPerSet; ++f)
                    values[(s * floatsPerSet + f) & 63] = (float)s;
                benchmark::DoNotOptimize(values);
            }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    template<class SetOne>
    void RunSets(benchmark::State& state, int floatsPerSet, SetOne setOne)
    {
        Material* material = BenchMaterial();
        const SharedMaterialData* data = material->GetSharedMaterialData();
        double seconds = 0;
        uint64_t allocations = 0;
        for (auto _ : state)
        {
            const uint64_t before = MemoryManager::GetThreadAllocationCount();
            const auto start = std::chrono::steady_clock::now();
            for (int s = 0; s < kSetsPerIteration; ++s)
                setOne(*material, s);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            allocations += MemoryManager::GetThreadAllocationCount() - before;
        }
        if (material->GetSharedMaterialData() != data)
            state.SkipWithError("the shared data moved: a sole holder must write in place");
        state.SetItemsProcessed(state.iterations() * kSetsPerIteration);
        state.counters["allocationsPerSet"] = (double)allocations / (double)(state.iterations() * kSetsPerIteration);
        state.counters["ratioVsArrayWrite"] = seconds / SecondsOfArrayWrites(state.iterations(), floatsPerSet);
    }

    void BM_MaterialSetFloat(benchmark::State& state)
    {
        const int name = PropertyNameToID("_Glossiness");
        RunSets(state, 1, [name](Material& m, int s) { m.SetFloat(name, (float)s); });
    }
    BENCHMARK(BM_MaterialSetFloat)->Unit(benchmark::kMicrosecond);

    void BM_MaterialSetColor(benchmark::State& state)
    {
        const int name = PropertyNameToID("_Color");
        RunSets(state, 4, [name](Material& m, int s) { m.SetColor(name, ColorRGBAf((float)s, 0.5f, 0.25f, 1.0f)); });
    }
    BENCHMARK(BM_MaterialSetColor)->Unit(benchmark::kMicrosecond);
}
