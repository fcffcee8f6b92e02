// Keyword strings to keyword sets, the form every material load and keyword change takes. The
// engine path splits in a stack buffer and looks known names up under the registry's shared
// lock; "ratioVsUnorderedMap" divides its time by the time of an anchor measured in the same run
// after the timed loop: the same names split into std::string pieces and looked up in a
// std::unordered_map with no lock. The threaded form runs the engine path on several threads at
// once: known names never take the write lock, so readers do not serialise.

#include "Runtime/Shaders/ShaderKeywords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>

namespace
{
    const char kKeywords[] = "DIRECTIONAL LIGHTPROBE_SH SHADOWS_SCREEN FOG_LINEAR _EMISSION INSTANCING_ON";
    const int kStringsPerIteration = 1000;

    void EnsureKeywords()
    {
        static const bool initialized = [] {
            InitializeShaderKeywords();
            return true;
        }();
        (void)initialized;
    }

    double SecondsOfUnorderedMap(int64_t iterations)
    {
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < kMaxShaderKeywords && GetShaderKeywordName(i)[0] != '\0'; ++i)
            map.emplace(GetShaderKeywordName(i), i);
        const std::string text(kKeywords);
        uint64_t sink = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < iterations; ++n)
            for (int s = 0; s < kStringsPerIteration; ++s)
            {
                uint64_t bits[4] = {0, 0, 0, 0};
                size_t begin = 0;
                while (begin < text.size())
                {
                    size_t end = text.find(' ', begin);
                    if (end == std::string::npos)
                        end = text.size();
                    if (end > begin)
                    {
                        auto found = map.find(text.substr(begin, end - begin));
                        if (found != map.end())
                            bits[found->second >> 6] |= 1ull << (found->second & 63);
                    }
                    begin = end + 1;
                }
                sink += bits[0];
                benchmark::DoNotOptimize(sink);
            }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_ShaderKeywordSetFromString(benchmark::State& state)
    {
        EnsureKeywords();
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int s = 0; s < kStringsPerIteration; ++s)
            {
                ShaderKeywordSet set;
                ShaderKeywordSetFromString(kKeywords, sizeof(kKeywords) - 1, set);
                benchmark::DoNotOptimize(set);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations() * kStringsPerIteration);
        state.counters["ratioVsUnorderedMap"] = seconds / SecondsOfUnorderedMap(state.iterations());
    }
    BENCHMARK(BM_ShaderKeywordSetFromString)->Unit(benchmark::kMicrosecond);

    void BM_ShaderKeywordLookupThreads(benchmark::State& state)
    {
        EnsureKeywords();
        for (auto _ : state)
            for (int s = 0; s < kStringsPerIteration; ++s)
                benchmark::DoNotOptimize(GetShaderKeywordIndex("SHADOWS_SCREEN"));
        state.SetItemsProcessed(state.iterations() * kStringsPerIteration);
    }
    BENCHMARK(BM_ShaderKeywordLookupThreads)->Unit(benchmark::kMicrosecond)->Threads(1)->Threads(4)->UseRealTime();
}

BENCHMARK_MAIN();
