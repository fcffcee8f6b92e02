// Object operations: cloning a hierarchy (game objects and transforms copied directly, the store as
// one block, other components through the in-memory serializer) and the unused-asset collection.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    // Passes true so that the job system is created too if none exists yet; the object layer
    // itself is started only by the first call.
    void StartEngineForOperations()
    {
        StartObjectLayerForBenchmarks(true);
    }

    // Returns the node inactive, so that callers can finish it first: MakeHierarchy activates only
    // the root of the complete tree, and the unload benchmark activates a node once its renderer
    // has its materials. A null parent makes a root.
    GameObject* MakeNode(Transform* parent)
    {
        GameObject* gameObject = CreateObjectFromCode<GameObject>();
        gameObject->SetName("node");
        Transform* transform = CreateObjectFromCode<Transform>();
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(parent, false);
        return gameObject;
    }

    // A root and 999 descendants, ten children per node, each with a renderer that references
    // one shared material: 1,000 game objects, 1,000 transforms, 1,000 renderers.
    GameObject* MakeHierarchy(Material* material)
    {
        std::vector<GameObject*> nodes;
        nodes.push_back(MakeNode(nullptr));
        // Node i hangs under node (i - 1) / 10, which is always smaller than i and so already
        // exists: nodes 1 to 10 go under node 0, 11 to 20 under node 1, and 991 to 999 under node
        // 99, which therefore has nine children instead of ten.
        for (size_t i = 1; i < 1000; ++i)
            nodes.push_back(MakeNode(nodes[(i - 1) / 10]->QueryComponent<Transform>()));
        for (GameObject* node : nodes)
        {
            MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
            node->AddComponentInternal(renderer);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }
        nodes[0]->Activate();
        return nodes[0];
    }

    void CloneHierarchy(benchmark::State& state)
    {
        StartEngineForOperations();
        Material* material = CreateObjectFromCode<Material>();
        GameObject* root = MakeHierarchy(material);
        for (auto _ : state)
        {
            Object* clone = CloneObject(*root);
            benchmark::DoNotOptimize(clone);
            // Destroying the clone and waiting for the delete batches both happen off the clock,
            // so the time covers CloneObject alone, and no deletion work is left over to run into
            // the next timed clone.
            state.PauseTiming();
            DestroyObjectHighLevel(clone);
            WaitForDeleteBatchesCompleted();
            state.ResumeTiming();
        }
        // One clone makes 1,000 game objects, 1,000 transforms and 1,000 renderers; the shared
        // material is not counted.
        state.SetItemsProcessed(state.iterations() * 3000);
        // The hierarchy goes before the material, because its renderers still refer to it.
        DestroyObjectHighLevel(root);
        DestroySingleObject(material);
        WaitForDeleteBatchesCompleted();
    }
    BENCHMARK(CloneHierarchy)->Unit(benchmark::kMillisecond);

    bool QuietConsole(int, const char*, va_list)
    {
        return false;
    }

    // 10,000 candidates: a scene of 1,000 game objects (their transforms leave the candidate
    // list at once, their renderers are roots) referencing 2,000 materials, and 6,000 materials
    // that nothing references and that are deleted by every run.
    void UnloadUnusedAssetsOver10000Objects(benchmark::State& state)
    {
        StartEngineForOperations();
        // Protect whatever the program made before.
        for (const auto& bucket : ObjectIDMap::Get())
            bucket.value->Object::SetHideFlags(bucket.value->GetHideFlags() | kHideFlagDontUnloadUnusedAsset);

        // Created after the protection pass above, so these materials don't carry the flag: the
        // references from the scene's renderers are what must keep them alive until the cleanup at
        // the end.
        std::vector<Material*> used;
        for (int i = 0; i < 2000; ++i)
            used.push_back(CreateObjectFromCode<Material>());
        std::vector<GameObject*> scene;
        for (int i = 0; i < 1000; ++i)
        {
            GameObject* node = MakeNode(nullptr);
            MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
            node->AddComponentInternal(renderer);
            renderer->SetMaterialCount(2);
            // Node i takes materials 2i and 2i + 1, so node 999 takes 1998 and 1999 and each of
            // the 2,000 is referenced exactly once.
            renderer->SetMaterial(PPtr<Material>(used[2 * i]), 0);
            renderer->SetMaterial(PPtr<Material>(used[2 * i + 1]), 1);
            node->Activate();
            scene.push_back(node);
        }
        SetConsoleHook(&QuietConsole);
        for (auto _ : state)
        {
            state.PauseTiming();
            // The previous run deleted its unreferenced materials, so a new set is made off the
            // clock. The pointers are dropped on purpose: nothing may refer to these objects.
            for (int i = 0; i < 6000; ++i)
                CreateObjectFromCode<Material>();
            state.ResumeTiming();
            UnloadUnusedAssets();
            state.PauseTiming();
            // The wait is not timed, but it must end before the next iteration so that each run
            // starts from the same set of objects.
            WaitForDeleteBatchesCompleted();
            state.ResumeTiming();
        }
        SetConsoleHook(nullptr);
        // 1,000 game objects, 1,000 renderers and 2,000 + 6,000 materials; the transforms are left
        // out.
        state.SetItemsProcessed(state.iterations() * 10000);
        for (GameObject* node : scene)
            DestroyObjectHighLevel(node);
        for (Material* material : used)
            DestroySingleObject(material);
        WaitForDeleteBatchesCompleted();
    }
    BENCHMARK(UnloadUnusedAssetsOver10000Objects)->Unit(benchmark::kMillisecond);
}
