// Renderer updates: an UpdateAll with nothing changed must not depend on how many renderers are
// registered. Anchor: a plain loop that tests one change word per renderer (what polling every
// renderer each frame would cost), over the same count, in the same run. Ratio: idle UpdateAll /
// anchor at 10,000 renderers; and idle UpdateAll at 10,000 / at 100.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
    struct RendererSet
    {
        std::vector<GameObject*> objects;

        explicit RendererSet(int count)
        {
            StartObjectLayerForBenchmarks(true);
            for (int i = 0; i < count; ++i)
            {
                GameObject* go = CreateObjectFromCode<GameObject>();
                go->AddComponentInternal(CreateObjectFromCode<Transform>());
                go->AddComponentInternal(CreateObjectFromCode<MeshRenderer>());
                go->Activate();
                go->QueryComponent<Transform>()->SetPosition(Vector3f((float)i, 0.0f, 0.0f));
                objects.push_back(go);
            }
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        ~RendererSet()
        {
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            GetRendererScene().ProcessPending();
        }
    };

    void IdleUpdateAll(benchmark::State& state)
    {
        RendererSet set((int)state.range(0));
        RendererScene& scene = GetRendererScene();
        RendererUpdateManager& updates = GetRendererUpdateManager();
        for (auto _ : state)
            updates.UpdateAll(scene);
        state.counters["renderers"] = (double)scene.GetNodeCount();
    }
    BENCHMARK(IdleUpdateAll)->Arg(100)->Arg(10000);

    // The anchor: one change word per renderer tested in a loop.
    void PollEveryRendererAnchor(benchmark::State& state)
    {
        std::vector<uint64_t> words((size_t)state.range(0), 0);
        for (auto _ : state)
        {
            uint64_t any = 0;
            for (uint64_t w : words)
                any |= w & 0x2;
            benchmark::DoNotOptimize(any);
            benchmark::ClobberMemory();
        }
    }
    BENCHMARK(PollEveryRendererAnchor)->Arg(10000);
}
