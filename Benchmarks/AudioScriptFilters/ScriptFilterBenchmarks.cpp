// A script filter's block against its outside anchor, in one run:
//   ScriptFilterRoundTrip: a 1024-frame stereo block through the filter's mixer callback - the
//     block copied into the shared script buffer, "OnAudioFilterRead" called on the script
//     object (a gain of one half), the buffer copied to the output.
//   GainLoopFromCpp (anchor): the same gain loop over the same block called directly in C++.
// The figure is the ratio of the two.

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Testing/ScriptingTestStartup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Builds a small audio scene once, then calls the filter's mixer callback straight from the
// benchmark loop. The class registered below supplies the script side; ScriptFilterBenchStart
// attaches it to a game object with a listener and leaves the resulting filter in a global, which
// ScriptFilterRoundTrip reads. GainLoopFromCpp shares just the block dimensions, so it runs
// without any of that setup.
const char kScriptFilterBenchAssembly[] = "ScriptFilterBenchmarks.dll";

struct ScriptFilterBenchGain
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};

// Halves the samples in place. The array's own length bounds the loop, so the channel count goes
// unused.
void ScriptFilterBenchGain_OnAudioFilterRead(ScriptFilterBenchGain*, kavrin::ArrayOf<float>* data, int32_t)
{
    float* samples = data->data();
    const uint32_t length = data->length;
    for (uint32_t i = 0; i < length; ++i)
        samples[i] *= 0.5f;
}
}

// ScriptFilterBenchStart looks this class up by assembly, namespace SFB and name Gain, so the
// strings in both places have to agree.
KAVRIN_BEGIN_CLASS(SFB_Gain, ScriptFilterBenchGain, kScriptFilterBenchAssembly, "public class SFB.Gain : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(ScriptFilterBenchGain_OnAudioFilterRead, "private OnAudioFilterRead(data, channels)")
KAVRIN_END_CLASS()

namespace
{
const unsigned int kScriptFilterBenchFrames = 1024;
const int kScriptFilterBenchChannels = 2;

AudioCustomFilter* g_ScriptFilterBenchFilter = nullptr;

// Google Benchmark may enter a benchmark function several times while it settles on an iteration
// count; the static flag keeps a second entry from building another manager and scene.
void ScriptFilterBenchStart()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartScriptingWithObjectLayerForBenchmarks(kScriptFilterBenchAssembly);
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    manager->SetDSPBufferSize((int)kScriptFilterBenchFrames);
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    manager->ApplySettings();
    GameObject* go = CreateGameObject("Ear", nullptr);
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(kavrin_class_from_name(kavrin_image_loaded(kScriptFilterBenchAssembly), "SFB", "Gain"));
    go->AddComponentInternal(behaviour);
    go->AddComponentInternal(CreateObjectFromCode<AudioListener>());
    go->Activate();
    g_ScriptFilterBenchFilter = GetOrCreateAudioCustomFilter(*behaviour);
}

void ScriptFilterRoundTrip(benchmark::State& state)
{
    ScriptFilterBenchStart();
    if (g_ScriptFilterBenchFilter == nullptr || g_ScriptFilterBenchFilter->GetDSP() == nullptr)
    {
        state.SkipWithError("no script filter");
        return;
    }
    std::vector<float> in(kScriptFilterBenchFrames * kScriptFilterBenchChannels, 0.25f), out(in.size());
    // The callback gets its filter through the DSP state's plugin data, here a record on the stack
    // that outlives the loop.
    AudioCustomFilter::DSPUserRecord record;
    record.filter = g_ScriptFilterBenchFilter;
    FMOD_DSP_STATE dspState = {g_ScriptFilterBenchFilter->GetDSP(), &record};
    for (auto _ : state)
    {
        AudioCustomFilter::ReadCallback(&dspState, in.data(), out.data(), kScriptFilterBenchFrames, kScriptFilterBenchChannels,
                                        kScriptFilterBenchChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // 0.25 times 0.5 is exactly 0.125 in binary floating point, so an exact compare holds. The
    // output starts at zero, so a callback that wrote nothing is caught, and so is a plain copy,
    // which would leave 0.25.
    if (out[0] != 0.125f)
        state.SkipWithError("the filter did not run");
    // Items are frames, not samples: 1024 per iteration, although the block holds 2048 floats.
    state.SetItemsProcessed(state.iterations() * kScriptFilterBenchFrames);
}
BENCHMARK(ScriptFilterRoundTrip);

void GainLoopFromCpp(benchmark::State& state)
{
    // Separate buffers keep the input at 0.25; halving one buffer in place would shrink it towards
    // zero pass after pass.
    std::vector<float> in(kScriptFilterBenchFrames * kScriptFilterBenchChannels, 0.25f), out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = in[i] * 0.5f;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScriptFilterBenchFrames);
}
BENCHMARK(GainLoopFromCpp);
}

BENCHMARK_MAIN();
