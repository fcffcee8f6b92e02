// Whole animation frames of 100 and 500 Animators of 20 transforms each (a controller playing a
// clip of one Hermite position curve per transform), prepared and written on the job system's
// workers, against a plain single-threaded loop of the same Hermite evaluations and 4x4 matrix
// writes. Alternated in one run; "ratio" = median frame time / median plain-loop time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobSystemWorkers.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kAnimatorBenchBones = 20;
const float kAnimatorBenchStep = 1.0f / 60.0f;

// Reports a fixed 1/60 s step at scale 1 instead of the real clock, so each frame advances the
// animation equally however long it took to compute.
void AnimatorBenchFrameTime(float& scale, float& delta, float& unscaled)
{
    scale = 1.0f;
    delta = unscaled = kAnimatorBenchStep;
}
bool AnimatorBenchNoAudio(uint64_t&, uint32_t&, uint32_t&) { return false; }
bool AnimatorBenchCanRender() { return false; }
void AnimatorBenchFixedTime(float& scale, float& delta, float& unscaled) { AnimatorBenchFrameTime(scale, delta, unscaled); }
// The entries are positional: frame time, fixed time, audio, then rendering. The scene's manager
// is given this object's address, so it has static storage.
const DirectorEnvironment kAnimatorBenchEnvironment = {&AnimatorBenchFrameTime, &AnimatorBenchFixedTime, &AnimatorBenchNoAudio, &AnimatorBenchCanRender};

void AnimatorBenchStartup()
{
    // Both animator counts build a scene, and so pass through here; only the first call registers
    // the classes. The job system is left to the benchmark function, which also takes it down.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
}

// Bone i goes from (i, 0, 0) to (i, 1 + 0.1 i, 0.5) over the clip's second.
Vector3f AnimatorBenchFrom(int bone) { return Vector3f(float(bone), 0.0f, 0.0f); }
// Bone 5, for example, ends at (5, 1.5, 0.5), so the higher bones travel further.
Vector3f AnimatorBenchTo(int bone) { return Vector3f(float(bone), 1.0f + 0.1f * float(bone), 0.5f); }

struct AnimatorBenchScene
{
    DirectorUpdateManager manager{&kAnimatorBenchEnvironment};
    AnimationClip* clip = nullptr;
    AnimatorStateController* controller = nullptr;
    std::vector<GameObject*> roots;
    std::vector<Animator*> animators;
    // The plain loop's own keys and output.
    std::vector<float> from, to, slopes;
    std::vector<float> matrices;
    float time = 0.0f;

    // The bones and keys are built once and shared: one clip and one controller serve all the
    // Animators. The constructor ends with a full frame, so the first timed frame is not also the
    // first one ever run.
    explicit AnimatorBenchScene(int count)
    {
        AnimatorBenchStartup();
        clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName("bench");
        for (int bone = 0; bone < kAnimatorBenchBones; ++bone)
        {
            const Vector3f a = AnimatorBenchFrom(bone), b = AnimatorBenchTo(bone);
            AnimationCurveVec3 curve(kMemAnimation);
            KeyframeTpl<Vector3f> k0(0.0f, a), k1(1.0f, b);
            // Both ends get half of the mean slope over the one-second clip, which makes the path
            // a real curve and not a straight line the evaluation could shortcut.
            k0.inSlope = k0.outSlope = k1.inSlope = k1.outSlope = (b - a) * 0.5f;
            curve.AddKey(k0);
            curve.AddKey(k1);
            char path[16];
            // These names must match those given to the child objects further down, since the
            // curves find their transforms by path.
            std::snprintf(path, sizeof(path), "b%d", bone);
            clip->AddPositionCurve(curve, core::string(path));
            const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
            for (int c = 0; c < 3; ++c)
            {
                // The plain loop gets the same keys as flat arrays, three entries per bone in x,
                // y, z order.
                from.push_back(fa[c]);
                to.push_back(fb[c]);
                slopes.push_back((fb[c] - fa[c]) * 0.5f);
            }
        }
        clip->GetSettings().loopTime = true;
        // Called once the curves and the loop setting are in place, so that the constant is built
        // from both.
        clip->GenerateClipConstant();
        controller = CreateObjectFromCode<AnimatorStateController>();
        controller->SetName("bench");
        dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
        clips.push_back(PPtr<AnimationClip>(clip));
        controller->SetAnimationClips(clips);
        controllerform::Form form;
        std::string error;
        // One layer with one state that plays clip 0, which is the index of the only entry in the
        // clip list set above.
        controllerform::ParseFormText("clips 1\nlayer L\nstate Run\nclip 0\n", form, error);
        std::vector<std::uint8_t> bytes;
        controllerform::WriteForm(form, bytes);
        controller->SetForm(bytes);

        for (int i = 0; i < count; ++i)
        {
            GameObject* root = CreateGameObject("walker", "Transform", nullptr);
            Transform* rootTransform = root->QueryComponent<Transform>();
            for (int bone = 0; bone < kAnimatorBenchBones; ++bone)
            {
                char path[16];
                std::snprintf(path, sizeof(path), "b%d", bone);
                GameObject* child = CreateGameObject(path, "Transform", nullptr);
                // The bones are parented before the Animator is added and given its controller, so
                // the whole hierarchy exists by then.
                child->QueryComponent<Transform>()->SetParent(rootTransform, false);
            }
            Animator* animator = static_cast<Animator*>(::AddComponent(*root, TypeOf<Animator>()));
            animator->SetController(controller);
            if (animator->GetGraph() != nullptr && !animator->GetGraph()->IsPlaying())
                Play(*animator->GetGraph());
            roots.push_back(root);
            animators.push_back(animator);
        }
        // Sixteen floats for each bone of each Animator: 100 Animators need 32,000 and 500 need
        // 160,000.
        matrices.assign(size_t(count) * kAnimatorBenchBones * 16, 0.0f);
        manager.ApplyCommands();
        Frame();
    }
    ~AnimatorBenchScene()
    {
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root, true);
        // Destroying the objects can leave graph commands queued. They are applied until none
        // remain, while the manager, controller and clip still exist.
        while (HasQueuedGraphCommands())
            manager.ApplyCommands();
        DestroySingleObject(controller);
        DestroySingleObject(clip);
    }

    void Frame()
    {
        // Queued graph commands go first so that the frame sees them, then the time is sampled
        // once for all phases, which run in ascending order.
        manager.ApplyCommands();
        manager.SampleTime();
        for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
            manager.RunPhase(phase);
    }

    // The same work by hand: per Animator and bone the cubic Hermite of each component between
    // the two keys at the looped time, written as the translation of a 4x4 matrix.
    void PlainLoop()
    {
        time += kAnimatorBenchStep;
        // One subtraction is enough to wrap, as the step is far shorter than the one-second clip.
        if (time >= 1.0f)
            time -= 1.0f;
        const float t = time, t2 = t * t, t3 = t2 * t;
        // The four cubic Hermite weights. The keys lie exactly one second apart, so t serves
        // directly as the curve parameter and the slopes need no scaling by duration.
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        float* out = matrices.data();
        for (size_t a = 0; a < animators.size(); ++a)
            for (int bone = 0; bone < kAnimatorBenchBones; ++bone, out += 16)
            {
                float p[3];
                for (int c = 0; c < 3; ++c)
                {
                    const size_t k = size_t(bone) * 3 + size_t(c);
                    // For bone 5's y the keys are 0 and 1.5 with slope 0.75. At t = 0.25 this
                    // gives 0.1055 + 0.2344 - 0.0352 = 0.3047, where a straight line would give
                    // 0.375.
                    p[c] = h00 * from[k] + h10 * slopes[k] + h01 * to[k] + h11 * slopes[k];
                }
                // The position goes into elements 12 to 14, the translation of a column-major
                // matrix; the rest is identity.
                const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
                for (int e = 0; e < 16; ++e)
                    out[e] = m[e];
            }
        benchmark::DoNotOptimize(matrices.data());
    }
};

void AnimatorFramesOnWorkersVsPlainLoop(benchmark::State& state)
{
    // Remembers whether this function made the job system, so that one already running is neither
    // replaced nor taken down at the end.
    const bool created = !IsJobSystemCreated();
    if (created)
        CreateJobSystemWithWorkers(2);
    {
        // The scene lives in an inner block so that its destructor runs before the job system is
        // stopped.
        AnimatorBenchScene scene((int)state.range(0));
        PairedSamples samples;
        for (auto _ : state)
            samples.Run([&] { return PairedSamples::Seconds([&] { scene.Frame(); }); },
                [&] { return PairedSamples::Seconds([&] { scene.PlainLoop(); }); });
        samples.Report(state, "ratio");
        // What a steady frame allocates: every allocation, and those that reach the heap.
        const int frames = 20;
        // Both counters are read before 20 untimed frames, and the differences are divided by 20
        // to give the average per frame.
        const std::uint64_t all = MemoryManager::GetAllocationCount(), heap = MemoryManager::GetHeapAllocationCount();
        for (int f = 0; f < frames; ++f)
            scene.Frame();
        state.counters["allocs_per_frame"] = double(MemoryManager::GetAllocationCount() - all) / frames;
        state.counters["heap_allocs_per_frame"] = double(MemoryManager::GetHeapAllocationCount() - heap) / frames;
        state.counters["workers"] = GetJobWorkerCount();
        // The frames did animate: the first Animator's bone 5 left its rest height.
        Transform* bone = scene.roots[0]->QueryComponent<Transform>()->GetChild(5);
        // Reads -1 if the child is not there. By its keys the bone's height stays between 0 and
        // 1.5.
        state.counters["bone5_y"] = bone != nullptr ? bone->GetLocalPosition().y : -1.0f;
    }
    if (created)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
}
} // namespace

BENCHMARK(AnimatorFramesOnWorkersVsPlainLoop)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
