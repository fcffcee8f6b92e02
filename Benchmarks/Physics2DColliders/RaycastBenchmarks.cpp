// 1,000 rays through the 2D world over 1,000 box colliders on a grid (the broad phase's tree, the
// filter, one nearest hit per ray) against a plain loop that asks every box's shape for the ray
// directly and keeps the nearest hit. Each pair is measured alternately in every iteration;
// "ratio" is the world's median time over the loop's.
// The same rays against Debian's Chipmunk2D segment query over the same boxes (its spatial index,
// every shape hit reported, as our query reports every collider hit): "anchor_ratio" is the
// world's median over the anchor's.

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
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <random>
#include <vector>

// Both benchmarks here time the 2D world's Raycast over the same seeded scene, once against
// Chipmunk's segment query and once against a brute-force loop over the shapes. Each builds the
// scene first, because the startup declared here has to run before objects exist and because the
// rival side is derived from the finished colliders. Setup and teardown stay outside the timed
// lambdas, which add to running hit counts so the work of the two sides can be compared. The
// scene's objects must outlive the timing and are destroyed by the benchmark that made them.
void RebuildBenchStartup();

namespace
{
const int kRayBenchColliders = 1000;
const int kRayBenchRays = 1000;
// Boxes are 0.8 wide with centres 2 apart, which leaves gaps of 1.2 that rays can pass through.
const float kRayBenchHalf = 0.4f;
const float kRayBenchDistance = 30.0f;

// The grid of 1,000 boxes (40 a row, 2 units apart) and 1,000 seeded rays over and around it.
struct RayBenchScene
{
    // Raw pointers with no destructor behind them: each benchmark destroys the objects at its end.
    std::vector<GameObject*> objects;
    // centres matches objects by index, and origins matches directions. Directions keep their
    // random length and are not unit vectors.
    std::vector<Vector2f> centres, origins, directions;
};

RayBenchScene RayBenchMakeScene()
{
    // Must precede the first CreateGameObject; later calls return at once.
    RebuildBenchStartup();
    RayBenchScene scene;
    // Corners run counter-clockwise around the object's own origin, so one array serves every box
    // and the Transform places it.
    const Vector2f square[4] = {Vector2f(-kRayBenchHalf, -kRayBenchHalf), Vector2f(kRayBenchHalf, -kRayBenchHalf), Vector2f(kRayBenchHalf, kRayBenchHalf),
                                Vector2f(-kRayBenchHalf, kRayBenchHalf)};
    for (int i = 0; i < kRayBenchColliders; ++i)
    {
        GameObject* go = CreateGameObject("box", "Transform", nullptr);
        // Index 83 is column 3 of row 2, so its centre is (6, 4); the last, 999, lands at (78,
        // 48).
        const Vector2f centre((float)(i % 40) * 2.0f, (float)(i / 40) * 2.0f);
        go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(centre.x, centre.y, 0));
        PolygonCollider2D& box = *static_cast<PolygonCollider2D*>(AddComponent(*go, TypeOf<PolygonCollider2D>()));
        box.SetPath(0, square, 4);
        scene.objects.push_back(go);
        scene.centres.push_back(centre);
    }
    // The fixed seed gives both benchmarks the same rays.
    std::mt19937 rng(5);
    // The ranges reach past the grid on all sides, so some rays start outside it and can miss
    // everything.
    std::uniform_real_distribution<float> x(-5.0f, 85.0f), y(-5.0f, 55.0f);
    for (int i = 0; i < kRayBenchRays; ++i)
    {
        const Vector2f from(x(rng), y(rng));
        const Vector2f to(x(rng), y(rng));
        scene.origins.push_back(from);
        scene.directions.push_back(to - from);
    }
    return scene;
}

void RayBenchCountAnchorHit(cpShape*, cpVect, cpVect, cpFloat, void* data)
{
    ++*static_cast<int64_t*>(data);
}

void BM_WorldRaycastsVsAnchorSegmentQuery(benchmark::State& state)
{
    RayBenchScene scene = RayBenchMakeScene();
    // The anchor's boxes carry our polygons' skin as their rounding radius.
    const b2Fixture* first = scene.objects[0]->QueryComponent<Collider2D>()->GetShapes()[0];
    // Every box has the same path, so the first collider's radius stands for all of them.
    const double skin = first->GetShape()->m_radius;
    cpSpace* space = cpSpaceNew();
    cpBody* ground = cpSpaceGetStaticBody(space);
    std::vector<cpShape*> shapes;
    for (const Vector2f& c : scene.centres)
        shapes.push_back(cpSpaceAddShape(space, cpBoxShapeNew2(ground, cpBBNew(c.x - kRayBenchHalf, c.y - kRayBenchHalf, c.x + kRayBenchHalf, c.y + kRayBenchHalf), skin)));
    // The segment query wants end points rather than a direction and length, so they are worked
    // out before the timing starts.
    std::vector<cpVect> ends(kRayBenchRays);
    for (int i = 0; i < kRayBenchRays; ++i)
    {
        // Scales the direction to the full cast distance: (3, 4) has length 5, so scale is 6 and
        // the ray ends (18, 24) away, 30 units.
        const float scale = kRayBenchDistance / Magnitude(scene.directions[i]);
        ends[i] = cpv(scene.origins[i].x + scale * scene.directions[i].x, scene.origins[i].y + scale * scene.directions[i].y);
    }
    ContactFilter filter;
    // One slot per collider, so the buffer does not cap the number of hits; each ray overwrites it
    // and only the returned count is kept.
    std::vector<RaycastHit2D> hits(kRayBenchColliders);
    PairedSamples samples;
    int64_t worldHits = 0, anchorHits = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kRayBenchRays; ++i)
                        worldHits += GetPhysicsQuery2D().Raycast(scene.origins[i], scene.directions[i], kRayBenchDistance, filter, nullptr, false, hits.data(),
                                                                 (int)hits.size());
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kRayBenchRays; ++i)
                        cpSpaceSegmentQuery(space, cpv(scene.origins[i].x, scene.origins[i].y), ends[i], 0.0, CP_SHAPE_FILTER_ALL, RayBenchCountAnchorHit,
                                            &anchorHits);
                });
            });
    }
    const double frames = (double)state.iterations();
    state.counters["world_hits"] = (double)worldHits / frames;
    state.counters["anchor_hits"] = (double)anchorHits / frames;
    samples.Report(state, "anchor_ratio");
    // Shapes must leave the space before they are freed, and the space goes last because freeing
    // it does not free them.
    for (cpShape* shape : shapes)
    {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    cpSpaceFree(space);
    for (GameObject* go : scene.objects)
        DestroyObjectHighLevel(go);
}
BENCHMARK(BM_WorldRaycastsVsAnchorSegmentQuery)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_WorldRaycastsVsShapeLoop(benchmark::State& state)
{
    RayBenchScene scene = RayBenchMakeScene();
    std::vector<GameObject*>& objects = scene.objects;
    std::vector<Vector2f>& origins = scene.origins;
    std::vector<Vector2f>& directions = scene.directions;
    // Borrowed pointers into the colliders' fixtures, valid only while the scene's objects live.
    std::vector<const b2Shape*> shapes;
    for (GameObject* go : objects)
        for (const b2Fixture* f : go->QueryComponent<Collider2D>()->GetShapes())
            shapes.push_back(f->GetShape());
    const float distance = kRayBenchDistance;
    ContactFilter filter;
    // With an identity transform the loop reads the shapes' vertices as world coordinates, the
    // same space as the ray origins.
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
                        // Room for one result means a ray adds at most 1, which matches how
                        // loopHits counts.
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
                        // p2 lies the full distance along the ray, so a fraction of 0.25 means a
                        // hit 7.5 units from the origin.
                        input.p2 = input.p1 + (distance / length) * b2Vec2(directions[i].x, directions[i].y);
                        input.maxFraction = 1.0f;
                        // Starts above maxFraction, so a ray that hits nothing still holds 2 and
                        // fails the check after the loop.
                        float best = 2.0f;
                        for (const b2Shape* shape : shapes)
                        {
                            b2RayCastOutput output;
                            // output is read only after RayCast returns true. With hits at 0.6 and
                            // then 0.25, best ends at 0.25; maxFraction stays 1, so every shape is
                            // tested against the whole ray.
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
