// The constraint step over 10,000 position constraints (two sources each, 100 shared sources
// that move every frame). Anchor, alternated with it: a plain single-threaded loop over the same
// objects that forms the same weighted sum of the source positions and sets it through Transform.
// "ratio" = median step time / median anchor time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstdio>
#include <vector>

// The program does not register the constraint classes; this benchmark program does.
void RegisterClass_ConstraintComponent(const char* module);
void RegisterClass_PositionConstraint(const char* module);
ZOLVA_REGISTER_TEST_CLASS(ConstraintComponent, "Animation");
ZOLVA_REGISTER_TEST_CLASS(PositionConstraint, "Animation");

namespace
{
void ConstraintBenchStartup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    CreateJobSystem();
    CreateConstraintManager();
}

struct ConstraintBenchScene
{
    std::vector<GameObject*> objects;
    std::vector<Transform*> sources;
    std::vector<Transform*> owners;
    std::vector<int> firstSource;

    explicit ConstraintBenchScene(int count)
    {
        ConstraintBenchStartup();
        for (int i = 0; i < 100; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "s%d", i);
            GameObject* go = CreateGameObject(name, "Transform", nullptr);
            objects.push_back(go);
            sources.push_back(go->QueryComponent<Transform>());
            sources.back()->SetLocalPosition(Vector3f((float)i, 0, 0));
        }
        for (int i = 0; i < count; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "c%d", i);
            GameObject* go = CreateGameObject(name, "Transform", nullptr);
            objects.push_back(go);
            owners.push_back(go->QueryComponent<Transform>());
            PositionConstraint* c = CreateObjectFromCode<PositionConstraint>();
            go->AddComponentInternal(c);
            const int first = i % 100;
            firstSource.push_back(first);
            c->m_Sources.push_back(ConstraintSource{ PPtr<Transform>(sources[first]), 1.0f });
            c->m_Sources.push_back(ConstraintSource{ PPtr<Transform>(sources[(first + 1) % 100]), 3.0f });
            c->UpdateManagerState(true);
        }
    }
    ~ConstraintBenchScene()
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go, true);
        // The destructors run on the batch delete thread: let them finish before the next row.
        WaitForDeleteBatchesCompleted();
    }
    void MoveSources(float t)
    {
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i]->SetLocalPosition(Vector3f((float)i, t, 0));
    }
    // The anchor: the same weighted sum (weights 1 and 3 of 4), written by hand.
    void ByHand()
    {
        for (size_t i = 0; i < owners.size(); ++i)
        {
            const int first = firstSource[i];
            const Vector3f sum = sources[first]->GetPosition() * 0.25f + sources[(first + 1) % 100]->GetPosition() * 0.75f;
            owners[i]->SetLocalPosition(sum);
        }
    }
};

void ConstraintStepVsWeightedSum(benchmark::State& state)
{
    ConstraintBenchScene scene((int)state.range(0));
    float t = 0.0f;
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                scene.MoveSources(t += 0.01f);
                return PairedSamples::Seconds([&] { ConstraintManagerUpdateCallback(); });
            },
            [&] {
                scene.MoveSources(t += 0.01f);
                return PairedSamples::Seconds([&] { scene.ByHand(); });
            });
    }
    samples.Report(state, "ratio");
}
}

BENCHMARK(ConstraintStepVsWeightedSum)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
