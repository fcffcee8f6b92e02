// An animation mixer of 2, 8 and 32 clip playables over 100 floats and 50 transforms (position,
// rotation, scale): each round sets the clips' times and runs the mixer's pose pass (clip
// sampling, value fetch, weighted accumulation, default completion). Anchor, alternated with it:
// a plain weighted sum of the same number of flat arrays of the same 600 floats. "ratio" is the
// median mixer time over the median plain-sum time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"

#include <vector>

namespace
{
namespace mixbmva = movara::animation;

constexpr std::uint32_t kMixerBenchFloats = 100;
constexpr std::uint32_t kMixerBenchTransforms = 50;
// Each transform takes ten floats: three for position, four for rotation and three for scale. With
// 100 plain floats and 50 transforms that gives 100 + 500 = 600 curves.
constexpr std::uint32_t kMixerBenchCurves = kMixerBenchFloats + kMixerBenchTransforms * 10;

void MixerBenchStartup()
{
    // The benchmark function is entered again for each input count, so the flag keeps classes,
    // object layers and job system from being set up twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    CreateJobSystem();
}

void AnimationMixerOfClipPlayablesVsPlainWeightedSum(benchmark::State& state)
{
    MixerBenchStartup();
    const int inputs = static_cast<int>(state.range(0));
    const int rounds = 100;
    // Layout, defaults, mask and node output all come from this heap and are handed back to it at
    // the end, so it has to outlive them.
    movara::memory::HeapAllocator heap(kMemAnimation);
    mixbmva::ValueArrayConstant* layout = animplaytest::MakeTestLayout(kMixerBenchFloats, kMixerBenchTransforms, heap);
    mixbmva::ValueArray* defaults = mixbmva::CreateValueArray(layout, heap);
    mixbmva::ValueArrayMask* readMask = mixbmva::CreateValueArrayMask(layout, heap);
    mixbmva::SetValueMask(*readMask, 1);

    animplaytest::TestClipBinding binding;
    for (std::uint32_t i = 0; i < kMixerBenchFloats; ++i)
        binding.floats.push_back((std::int16_t)i);
    for (std::uint32_t t = 0; t < kMixerBenchTransforms; ++t)
    {
        // A transform's ten values lie side by side after the plain floats. Transform 2 starts at
        // 120, with position at 120, rotation at 123 and scale at 127, and transform 3 follows at
        // 130. The largest index is 597, well within an int16.
        const std::uint32_t first = kMixerBenchFloats + 10 * t;
        binding.position.push_back((std::int16_t)first);
        binding.rotation.push_back((std::int16_t)(first + 3));
        binding.scale.push_back((std::int16_t)(first + 7));
    }

    std::vector<AnimationClip*> clips;
    // Sized in full here because info later keeps the address of the first entry, which growth of
    // the vector would invalidate.
    std::vector<movara::animation::AnimationSetClip> entries((size_t)inputs);
    for (int c = 0; c < inputs; ++c)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        std::vector<animplaytest::LineCurve> curves;
        // The first number depends on k + c, so the clips differ from one another: curve 10 has
        // 0.1 in clip 0 and 0.12 in clip 2. The second number depends on the curve alone.
        for (std::uint32_t k = 0; k < kMixerBenchCurves; ++k)
            curves.push_back(animplaytest::LineCurve{0.01f * (float)(k + c), 0.5f + 0.001f * (float)k});
        animplaytest::GiveClipDenseCurves(*clip, curves, true);
        clips.push_back(clip);
        entries[(size_t)c].m_Clip = clip;
        entries[(size_t)c].m_TotalUsedOptimizedCurveCount = kMixerBenchCurves;
        binding.Fill(entries[(size_t)c].m_Bindings);
    }

    // info holds plain pointers to the layout, the defaults and the entries. Nothing here is
    // copied into it, so these must stay in place through the last pose pass.
    AnimatorBindingInfo info;
    info.m_Version = 2;
    info.m_ValueLayout = layout;
    info.m_DefaultValues = defaults;
    info.m_ClipList = entries.data();
    info.m_ClipCount = (std::uint32_t)entries.size();
    info.m_RootPositionIndex = 0;
    info.m_RootRotationIndex = 0;
    info.m_RootScaleIndex = 0;
    info.m_HasRootTransformBindings = true;

    PlayableGraph* graph = CreateGraph("mixer benchmark");
    AnimationMixerPlayable* mixer = CreateAnimationMixerPlayable(*graph, 0);
    std::vector<AnimationClipPlayable*> players;
    for (int c = 0; c < inputs; ++c)
    {
        AnimationClipPlayable* player = CreateAnimationClipPlayable(*graph, clips[(size_t)c]);
        // The clip is connected before its weight is set, since the weight is addressed by input
        // number; the loop counts on clip c arriving at input c.
        ConnectAnimation(player, mixer, -1, -1);
        // Equal weights that add up to 1, such as 0.125 for each of 8 inputs, so the result is a
        // plain average of the clips.
        mixer->SetInputWeight(c, 1.0f / (float)inputs);
        player->Bind(info);
        players.push_back(player);
    }
    mixer->Bind(info);
    mixbmva::AnimationNodeOutput* output = CreateAnimationNodeOutputForInfo(info, heap);
    AnimationPassSettings settings;
    AnimationNodeInput input;
    input.m_GenericValuesWanted = 1;
    input.m_ReadMask = readMask;
    input.m_Settings = &settings;

    std::vector<float> flat((size_t)inputs * kMixerBenchCurves);
    // One row of 600 floats per input. As 600 is not a multiple of 97, the rows start at different
    // points of the pattern: row 0 begins at 0.0 and row 1 at 0.18.
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = float(i % 97) * 0.01f;
    std::vector<float> weights((size_t)inputs, 1.0f / (float)inputs);
    std::vector<float> sum(kMixerBenchCurves);

    PairedSamples samples;
    // Kept outside the loop so that time runs on from sample to sample. With 100 rounds of 0.01
    // each sample moves the clips on by about one second, and no round repeats the time of the
    // round before.
    float time = 0.0f;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        time += 0.01f;
                        for (AnimationClipPlayable* player : players)
                            player->SetTime(time);
                        // The ref is new in each round but points at the same output, so the
                        // rounds write over one another and no output is allocated in the timed
                        // part.
                        AnimationNodeOutputRef ref;
                        ref.m_Output = output;
                        mixer->EvaluatePose(info, input, &ref);
                        benchmark::DoNotOptimize(output->m_Values->m_FloatValues[0]);
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        // The sums are cleared each round because the loop below adds to them;
                        // without this they would grow over the rounds.
                        std::fill(sum.begin(), sum.end(), 0.0f);
                        for (int i = 0; i < inputs; ++i)
                        {
                            const float* source = flat.data() + (size_t)i * kMixerBenchCurves;
                            const float w = weights[(size_t)i];
                            for (std::uint32_t k = 0; k < kMixerBenchCurves; ++k)
                                sum[k] += w * source[k];
                        }
                        benchmark::DoNotOptimize(sum.data());
                        // Makes the compiler treat memory as read and changed here, so it cannot
                        // merge the 100 identical rounds or drop their writes.
                        benchmark::ClobberMemory();
                    }
                });
            });
    }
    samples.Report(state, "ratio");

    mixbmva::DestroyAnimationNodeOutput(output, heap);
    // The graph goes before the clips because its playables were created from them. The layout is
    // freed last, after the mask and the defaults that were built from it.
    DestroyGraphNow(*graph);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
    mixbmva::DestroyValueArrayMask(readMask, heap);
    mixbmva::DestroyValueArray(defaults, heap);
    heap.Deallocate(layout);
}
}

BENCHMARK(AnimationMixerOfClipPlayablesVsPlainWeightedSum)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
