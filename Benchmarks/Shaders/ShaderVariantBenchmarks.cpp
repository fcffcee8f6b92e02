// Variant lookups and steady pass application. The lookup benchmark asks a program with 1,000
// variants for each of their keyword sets through its variant cache (all answers cached before
// timing); "ratioVsUnorderedMap" divides its time by the time of an anchor measured in the same
// run after the timed loop: a std::unordered_map from the same keyword sets (hashed the same way)
// to the same variants, looked up in the same order. The pass benchmark applies one pass again
// and again with unchanged keywords and state key and reports the allocations per application.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderProgramLoading.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <chrono>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
    const int kVariantCount = 1000;

    // Hashes the raw keyword bits, so two sets with the same keywords land in the same bucket.
    // Equality still comes from the set's own comparison. Both the duplicate check and the
    // anchor's map use this hasher.
    struct KeywordSetHasher
    {
        size_t operator()(const ShaderKeywordSet& keys) const { return XXH32(keys.bits, sizeof(keys.bits), 0x8F37154Bu); }
    };

    // 1,000 distinct sets of one to four keywords among the 256.
    std::vector<ShaderKeywordSet> MakeKeywordSets()
    {
        // The seed is fixed and the raw engine output is reduced with a modulo, so each run builds
        // the same sets in the same order and its ratios can be compared with those of earlier
        // runs.
        std::mt19937 random(12345);
        std::vector<ShaderKeywordSet> sets;
        std::unordered_map<ShaderKeywordSet, int, KeywordSetHasher> seen;
        while ((int)sets.size() < kVariantCount)
        {
            ShaderKeywordSet keys;
            // Gives 1 to 4 draws, an upper bound on the keywords: drawing 7, 7 and 40 enables just
            // two, because enabling a bit twice changes nothing.
            const int count = 1 + (int)(random() % 4);
            for (int k = 0; k < count; ++k)
                keys.Enable((int)(random() % 255));
            // A repeated set fails the emplace and is dropped, so the loop may draw more than
            // 1,000 times. Distinct sets matter because the variants are matched to them one to
            // one.
            if (seen.emplace(keys, 0).second)
                sets.push_back(keys);
        }
        return sets;
    }

    // Expects variants[i] to belong to sets[i]. The map is filled before the clock starts, so
    // building it is not part of the anchor.
    double SecondsOfUnorderedMap(const std::vector<ShaderKeywordSet>& sets, const std::vector<Glimra::SubProgram*>& variants, int64_t iterations)
    {
        std::unordered_map<ShaderKeywordSet, Glimra::SubProgram*, KeywordSetHasher> map;
        for (size_t i = 0; i < sets.size(); ++i)
            map.emplace(sets[i], variants[i]);
        uintptr_t sink = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < iterations; ++n)
            for (const ShaderKeywordSet& keys : sets)
            {
                // The result is used without a check against end(), which holds because these same
                // sets filled the map. Summing the pointers gives the lookups a result that the
                // compiler must keep.
                sink += (uintptr_t)map.find(keys)->second;
                benchmark::DoNotOptimize(sink);
            }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_CachedVariantLookup(benchmark::State& state)
    {
        const std::vector<ShaderKeywordSet> sets = MakeKeywordSets();
        Glimra::Program* program = NewSharedObject<Glimra::Program>(kMemShader, kVariantCount, Glimra::kStageVertex);
        program->SetGpuProgramID(0);
        std::vector<Glimra::SubProgram*> variants;
        for (const ShaderKeywordSet& keys : sets)
        {
            // The pointers are kept in the order of the sets as well as handed to the program,
            // because the anchor's map pairs the two vectors by index.
            variants.push_back(new Glimra::SubProgram("Bench", 0, nullptr, 0, nullptr, keys));
            program->AddSubProgram(variants.back());
        }
        for (const ShaderKeywordSet& keys : sets)
            program->FindSubProgram(keys, nullptr, nullptr);
        double seconds = 0;
        uintptr_t sink = 0;
        for (auto _ : state)
        {
            // The clock is read once around the 1,000 lookups and not around single ones, so its
            // own cost is spread thin.
            const auto start = std::chrono::steady_clock::now();
            for (const ShaderKeywordSet& keys : sets)
            {
                sink += (uintptr_t)program->FindSubProgram(keys, nullptr, nullptr);
                benchmark::DoNotOptimize(sink);
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations() * kVariantCount);
        // Both times cover iterations x 1,000 lookups, so the plain quotient is a ratio per
        // lookup: 50 iterations mean 50,000 lookups on each side.
        state.counters["ratioVsUnorderedMap"] = seconds / SecondsOfUnorderedMap(sets, variants, state.iterations());
        program->Release();
    }
    BENCHMARK(BM_CachedVariantLookup)->Unit(benchmark::kMicrosecond);

    void BM_SteadyPassApplication(benchmark::State& state)
    {
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        GfxDevice device(kGfxRendererNull);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        SerializedPass parsed;
        // Bits 1 and 2 give the value 6 and name the same two stages that the loop below fills.
        // The mask and the filled stages have to agree.
        parsed.m_ProgramMask = (1u << 1) | (1u << 2);
        for (int stage = 1; stage <= 2; ++stage)
        {
            for (int v = 0; v < 8; ++v)
            {
                SerializedSubProgram record;
                // Each stage gets eight variants with a single keyword, 200 to 207. The render
                // state below enables 203, which is exactly the keyword of the record with v = 3
                // in both stages.
                record.m_KeywordSet.Enable(200 + v);
                parsed.m_Programs[stage].m_SubPrograms.push_back(record);
            }
        }
        Glimra::Pass* pass = CreatePassFromSerialized(parsed, nullptr);
        if (pass == nullptr)
        {
            state.SkipWithError("the pass was not created");
            return;
        }
        ShaderRenderState renderState(kMemTempAlloc);
        renderState.keywords.Enable(203);
        ShaderPropertySheet sheet(kMemTempAlloc);
        Glimra::SubProgram* out[Glimra::kProgramStageCount];
        // One application outside the count, so that work done just the first time is not charged
        // to the steady ones. The counter is read after it.
        pass->ApplyToDevice(0, &sheet, &renderState, nullptr, 0, nullptr, out, nullptr);
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        int64_t applied = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(pass->ApplyToDevice(0, &sheet, &renderState, nullptr, 0, nullptr, out, nullptr));
            ++applied;
        }
        // The turns are counted by hand, and the divisor falls back to 1 when none ran, so the
        // counter is not a division by zero.
        state.counters["allocationsPerApply"] = (double)(MemoryManager::GetThreadAllocationCount() - before) / (double)(applied > 0 ? applied : 1);
        pass->Release();
        // The device is a local of this function, so both global pointers are cleared before it
        // goes out of scope.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    BENCHMARK(BM_SteadyPassApplication);
}
