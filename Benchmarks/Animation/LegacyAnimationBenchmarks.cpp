// The legacy Animation component's frame: advancing its states and writing the blend into the
// transforms below it. Each benchmark alternates the component with an anchor that does the same
// arithmetic by hand (the same curve evaluations, the same weights, the same Transform writes) and
// reports "ratio" = median component time / median anchor time.
//   LoopStateOverTransforms: one Loop state animating the position of 1,000 child transforms.
//   FastPathStates/32: 32 blended states over 100 children (the path with per-binding masks).
//   GeneralPathStates/33: 33 blended states over 100 children (the per-binding scan).

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
void LegacyBenchStartup()
{
    // Each scene constructor calls the startup, and several benchmarks share one process, so this
    // flag limits the registration and initialisation to the first call.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    CreateJobSystem();
    // The legacy manager may already exist after the calls above, and the class is initialised
    // only when it does not.
    if (GetLegacyAnimationManager() == nullptr)
        Animation::InitializeClass();
}

// A three-key Hermite curve along x, different per seed.
AnimationCurveVec3 LegacyBenchCurve(int seed)
{
    // The curve climbs from 0 to a peak of 1 + seed * 0.01 at time 0.5 and returns to 0 at time 1;
    // seed 3 peaks at 1.03. The first and last values are equal, so a looping state does not jump
    // when it wraps.
    AnimationCurveVec3 curve(kMemAnimation);
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(0.5f, Vector3f(1.0f + seed * 0.01f, 0, 0)), c(1.0f, Vector3f(0, 0, 0));
    a.outSlope = Vector3f(2, 0, 0);
    c.inSlope = Vector3f(-2, 0, 0);
    curve.AddKey(a);
    curve.AddKey(b);
    curve.AddKey(c);
    return curve;
}

// Holds one animated hierarchy that both sides of the benchmark drive. The vectors are parallel:
// children[i] belongs to curve i of each clip, and weights[s] belongs to clips[s] and to state s.
// ByHand depends on that order.
struct LegacyBenchScene
{
    GameObject* root = nullptr;
    Animation* animation = nullptr;
    std::vector<Transform*> children;
    std::vector<AnimationClip*> clips;
    std::vector<float> weights;

    LegacyBenchScene(int childCount, int stateCount)
    {
        LegacyBenchStartup();
        root = CreateGameObject("root", "Transform", nullptr);
        Transform& rootTransform = root->GetComponent<Transform>();
        for (int i = 0; i < childCount; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "c%d", i);
            GameObject* child = CreateGameObject(name, "Transform", nullptr);
            child->GetComponent<Transform>().SetParent(&rootTransform, false);
            children.push_back(child->QueryComponent<Transform>());
        }
        Animation::Clips list;
        for (int s = 0; s < stateCount; ++s)
        {
            AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
            char name[16];
            std::snprintf(name, sizeof(name), "s%d", s);
            clip->SetName(name);
            clip->SetLegacy(true);
            clip->SetWrapMode(kWrapModeLoop);
            for (int i = 0; i < childCount; ++i)
            {
                char path[16];
                std::snprintf(path, sizeof(path), "c%d", i);
                // The path repeats the child's name from the loop above, which is how the curve
                // finds its transform. The seed i + s gives the states different curves for the
                // same child: child 5 in state 2 uses seed 7.
                clip->AddPositionCurve(LegacyBenchCurve(i + s), core::string(path, kMemAnimation));
            }
            clip->InvalidateRange();
            clips.push_back(clip);
            list.push_back(PPtr<AnimationClip>(clip));
        }
        animation = CreateObjectFromCode<Animation>();
        root->AddComponentInternal(animation);
        // The clips have to be set before the loop below, which fetches one state per clip by
        // index.
        animation->SetClips(list);
        for (int s = 0; s < stateCount; ++s)
        {
            AnimationState& state = *animation->GetStateAtIndex(s);
            state.SetEnabled(true);
            // Weights run from 0.25 up to just below 0.75: with 32 states the last gets 0.25 + 0.5
            // * 31 / 32, about 0.734. They do not add up to 1, so ByHand has to divide by their
            // sum.
            const float w = 0.25f + 0.5f * (float)s / (float)stateCount;
            state.SetWeightImmediate(w);
            weights.push_back(w);
        }
        // One update at time 0 runs here, so the work of a first update stays outside the timed
        // section.
        animation->UpdateAnimation(0.0);
    }
    ~LegacyBenchScene()
    {
        // The root goes first, and with it the component that refers to the clips. The clips were
        // created as separate objects, so they are destroyed one by one afterwards.
        DestroyObjectHighLevel(root, true);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    // The anchor: the same evaluations, normalized weights and writes by hand.
    void ByHand(float t)
    {
        float total = 0.0f;
        for (float w : weights)
            total += w;
        // Keeps the fraction of the time, which matches looping over curves one second long: 2.3
        // becomes 0.3.
        const float wrapped = t - std::floor(t);
        for (size_t i = 0; i < children.size(); ++i)
        {
            Vector3f sum(0, 0, 0);
            // The states are summed before the write, so each child gets a single SetLocalPosition
            // however many states there are. With one state the factor is 0.25 / 0.25 = 1.
            for (size_t s = 0; s < clips.size(); ++s)
                sum += clips[s]->GetPositionCurves()[i].curve.Evaluate(wrapped) * (weights[s] / total);
            children[i]->SetLocalPosition(sum);
        }
    }
};

void RunLegacyBench(benchmark::State& state, int childCount, int stateCount)
{
    LegacyBenchScene scene(childCount, stateCount);
    double now = 0.0;
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    // The clock keeps running across iterations, so each update sees a new time
                    // and the loop wraps after about 73 of them. The anchor samples 0.0069 later,
                    // about half a step, so it writes positions for a time between two component
                    // updates into the same transforms.
                    now += 0.0137;
                    scene.animation->UpdateAnimation(now);
                });
            },
            [&] { return PairedSamples::Seconds([&] { scene.ByHand((float)(now + 0.0069)); }); });
    }
    samples.Report(state, "ratio");
}

// Here the argument is the number of children, while in the next two it is the number of states
// over 100 children.
void LoopStateOverTransforms(benchmark::State& state) { RunLegacyBench(state, (int)state.range(0), 1); }
void FastPathStates(benchmark::State& state) { RunLegacyBench(state, 100, (int)state.range(0)); }
void GeneralPathStates(benchmark::State& state) { RunLegacyBench(state, 100, (int)state.range(0)); }
}

BENCHMARK(LoopStateOverTransforms)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
// The two state benchmarks have the same body, so only the arguments 32 and 33 put them on
// different sides of the path switch.
BENCHMARK(FastPathStates)->Arg(32)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(GeneralPathStates)->Arg(33)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
