// 1,000 rays through the 2D world over 1,000 box colliders on a grid (the broad phase's tree, the
// filter, one nearest hit per ray) against a plain loop that asks every box's shape for the ray
// directly and keeps the nearest hit. Each pair is measured alternately in every iteration;
// "ratio" is the world's median time over the loop's.

#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

void RebuildBenchStartup();

namespace
{
const int kRayBenchColliders = 1000;
const int kRayBenchRays = 1000;

void BM_WorldRaycastsVsShapeLoop(benchmark::State& state)
{
    RebuildBenchStartup();
    std::vector<GameObject*> objects;
    std::vector<const b2Shape*> shapes;
    const Vector2f square[4] = {Vector2f(-0.4f, -0.4f), Vector2f(0.4f, -0.4f), Vector2f(0.4f, 0.4f), Vector2f(-0.4f, 0.4f)};
    for (int i = 0; i < kRayBenchColliders; ++i)
    {
        GameObject* go = CreateGameObject("box", "Transform", nullptr);
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f((float)(i % 40) * 2.0f, (float)(i / 40) * 2.0f, 0));
        PolygonCollider2D& box = *static_cast<PolygonCollider2D*>(AddComponent(*go, TypeOf<PolygonCollider2D>()));
        box.SetPath(0, square, 4);
        for (const b2Fixture* f : box.GetShapes())
            shapes.push_back(f->GetShape());
        objects.push_back(go);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-5.0f, 85.0f), y(-5.0f, 55.0f);
    std::vector<Vector2f> origins(kRayBenchRays), directions(kRayBenchRays);
    for (int i = 0; i < kRayBenchRays; ++i)
    {
        origins[i] = Vector2f(x(rng), y(rng));
        const Vector2f to(x(rng), y(rng));
        directions[i] = to - origins[i];
    }
    const float distance = 30.0f;
    ContactFilter filter;
    b2Transform identity;
    identity.SetIdentity();

    PairedSamples samples;
    int64_t worldHits = 0, loopHits = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kRayBenchRays; ++i)
                    {
                        RaycastHit2D hit;
                        worldHits += GetPhysicsQuery2D().Raycast(origins[i], directions[i], distance, filter, nullptr, false, &hit, 1);
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kRayBenchRays; ++i)
                    {
                        const float length = Magnitude(directions[i]);
                        b2RayCastInput input;
                        input.p1.Set(origins[i].x, origins[i].y);
                        input.p2 = input.p1 + (distance / length) * b2Vec2(directions[i].x, directions[i].y);
                        input.maxFraction = 1.0f;
                        float best = 2.0f;
                        for (const b2Shape* shape : shapes)
                        {
                            b2RayCastOutput output;
                            if (shape->RayCast(&output, input, identity, 0) && output.fraction < best)
                                best = output.fraction;
                        }
                        loopHits += best <= 1.0f ? 1 : 0;
                    }
                });
            });
    }
    const double frames = (double)state.iterations();
    state.counters["world_hits"] = (double)worldHits / frames;
    state.counters["loop_hits"] = (double)loopHits / frames;
    samples.Report(state, "ratio");
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
}
BENCHMARK(BM_WorldRaycastsVsShapeLoop)->Unit(benchmark::kMillisecond)->Iterations(30);
}
