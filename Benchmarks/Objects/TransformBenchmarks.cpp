// Transform hierarchy: world-position reads and writes over a 10,000-transform tree (every query
// walks the parent chain on the packed store), and the collection of changes by jobs.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    // The job system is requested as well, since the changes are collected by jobs.
    void StartEngine()
    {
        StartObjectLayerForBenchmarks(true);
    }

    // Appends the new game object to objects. A parent has to exist before its child is made, so
    // the list always holds parents ahead of their children, and the destructor of Scene relies on
    // that order.
    Transform* MakeTransform(Transform* parent, std::vector<GameObject*>& objects)
    {
        GameObject* gameObject = CreateObjectFromCode<GameObject>();
        Transform* transform = CreateObjectFromCode<Transform>();
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(parent, false);
        transform->SetLocalPosition(Vector3f(0.5f, 0.25f, 1.0f));
        // A turn of 45 degrees about the y axis (the sine and cosine of 22.5 degrees). With a turn
        // and an offset at each level, a world position depends on all the ancestors and not just
        // on a sum of offsets.
        transform->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
        objects.push_back(gameObject);
        return transform;
    }

    // 10,000 transforms. Shape 0: a root, 99 children, 100 grandchildren each (depth 3).
    // Shape 1: a root holding 100 chains of 100 (depth up to 101).
    // Shape 2: 100 separate trees of 100 (a root and 99 children each), for parallel collection.
    struct Scene
    {
        // Objects and transforms run in the same order, parents first. Roots holds the transforms
        // without a parent: 100 of them for shape 2, otherwise one.
        std::vector<GameObject*> objects;
        std::vector<Transform*> transforms;
        std::vector<Transform*> roots;

        explicit Scene(int shape)
        {
            if (shape == 2)
            {
                // 100 * (1 + 99) = 10,000 transforms.
                for (int r = 0; r < 100; ++r)
                {
                    Transform* root = MakeTransform(nullptr, objects);
                    roots.push_back(root);
                    transforms.push_back(root);
                    for (int c = 0; c < 99; ++c)
                        transforms.push_back(MakeTransform(root, objects));
                }
                return;
            }
            Transform* root = MakeTransform(nullptr, objects);
            roots.push_back(root);
            transforms.push_back(root);
            if (shape == 0)
            {
                // 1 + 99 + 99 * 100 = 10,000 transforms.
                for (int c = 0; c < 99; ++c)
                {
                    Transform* child = MakeTransform(root, objects);
                    transforms.push_back(child);
                    for (int g = 0; g < 100; ++g)
                        transforms.push_back(MakeTransform(child, objects));
                }
            }
            else
            {
                for (int chain = 0; chain < 100; ++chain)
                {
                    Transform* parent = root;
                    // The first chain is one shorter to make room for the root: 1 + 99 + 99 * 100
                    // = 10,000. Each new transform becomes the parent of the next, which is what
                    // makes the chain deep.
                    for (int depth = 0; depth < (chain == 0 ? 99 : 100); ++depth)
                    {
                        parent = MakeTransform(parent, objects);
                        transforms.push_back(parent);
                    }
                }
            }
        }

        ~Scene()
        {
            // Walks backwards so that children are destroyed before their parents. The index is
            // unsigned, so it is tested before it is decremented: it runs from 9,999 down to 0,
            // and an empty list skips the loop.
            for (size_t i = objects.size(); i-- > 0;)
            {
                Transform* transform = objects[i]->QueryComponent<Transform>();
                DetachTransformForDestroy(*transform);
                DestroySingleObject(transform);
                DestroySingleObject(objects[i]);
            }
        }
    };

    // Both shapes hold 10,000 transforms, so a difference between their times comes from the shape
    // of the tree, chiefly the length of the parent chains, and not from the count.
    void WorldPositionRead(benchmark::State& state)
    {
        StartEngine();
        Scene scene((int)state.range(0));
        for (auto _ : state)
        {
            for (Transform* t : scene.transforms)
            {
                Vector3f p = t->GetPosition();
                benchmark::DoNotOptimize(p);
            }
        }
        state.SetItemsProcessed(state.iterations() * (int64_t)scene.transforms.size());
    }
    BENCHMARK(WorldPositionRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

    void WorldPositionWrite(benchmark::State& state)
    {
        StartEngine();
        Scene scene((int)state.range(0));
        float offset = 0.0f;
        for (auto _ : state)
        {
            // A new offset in each iteration keeps the writes from setting a position that is
            // already there. Parents are written first, so a child is placed after its ancestors
            // have moved and is not displaced again in the same pass.
            offset += 1.0f;
            for (Transform* t : scene.transforms)
                t->SetPosition(Vector3f(offset, 2.0f, 3.0f));
        }
        state.SetItemsProcessed(state.iterations() * (int64_t)scene.transforms.size());
    }
    BENCHMARK(WorldPositionWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

    // Every transform changed (a move of each root), then one system collects them all.
    void ChangeCollection(benchmark::State& state)
    {
        StartEngine();
        Scene scene((int)state.range(0));
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        TransformChangeDispatch::SystemIndex system = dispatch.RegisterSystem("benchmark", kTransformChangeTranslationMask);
        // Interest is set per transform, and for all of them, because the check below expects the
        // whole scene to be reported.
        for (Transform* t : scene.transforms)
            dispatch.SetSystemInterested(t->GetTransformAccess(), system, true);
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        float offset = 0.0f;
        size_t collected = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            offset += 1.0f;
            // Only the roots are written, one for shape 0 and 100 for shape 2, yet the whole tree
            // below each of them changes its world position. The growing offset makes it a real
            // move each time, and the pause keeps it out of the measured time.
            for (Transform* root : scene.roots)
                root->SetLocalPosition(Vector3f(offset, 0.0f, 0.0f));
            state.ResumeTiming();
            collected = dispatch.GetChangedTransforms(system, changed);
        }
        // Collected keeps the count of the last iteration only, so this checks that one: it must
        // be 10,000.
        if (collected != scene.transforms.size())
            state.SkipWithError("not every change was collected");
        state.SetItemsProcessed(state.iterations() * (int64_t)scene.transforms.size());
        // Done while the scene still exists, since its destructor runs at the end of the function.
        // It also lets the next run of this benchmark register the system anew.
        dispatch.UnregisterSystem(system);
    }
    // One tree of 10,000 against 100 trees of 100: the same number of changes, but the second can
    // be split among jobs by tree.
    BENCHMARK(ChangeCollection)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
}
