// The 2D solver's tree and polygon manifolds against Debian's Chipmunk2D in the same run: the
// anchor gets the same boxes and moves (its bounding-box tree), and the same polygon pairs (its
// shape collide call). Each side reports what it found, so equal work can be checked.

#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

#include <chipmunk/chipmunk.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
const int kAnchorTreeProxies = 10000;

struct AnchorTreePairCounter
{
    void AddPair(void*, void*) { ++pairs; }
    int64_t pairs = 0;
};

cpBB AnchorTreeBoxOf(void* obj)
{
    return *static_cast<const cpBB*>(obj);
}

cpCollisionID AnchorTreeCountPair(void*, void*, cpCollisionID id, void* data)
{
    ++*static_cast<int64_t*>(data);
    return id;
}

// Every proxy shakes back and forth by more than the tree's margin, so each one leaves its fat
// box every frame and both indexes re-pair all 10,000 of them, with no drift over the run.
// Argument 0 gives neither side a motion hint (the anchor has no velocity callback, our tree gets
// a zero displacement), so both hold the same boxes; 1 gives our tree the frame's displacement as
// a world would, which stretches its fat boxes and so finds more candidate pairs.
void BM_BroadPhaseMoveAndPairVsAnchorTree(benchmark::State& state)
{
    const bool hintOurs = state.range(0) != 0;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f);
    std::uniform_real_distribution<float> mag(0.15f, 0.3f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<b2AABB> boxes(kAnchorTreeProxies);
    std::vector<cpBB> anchorBoxes(kAnchorTreeProxies);
    std::vector<b2Vec2> steps(kAnchorTreeProxies);
    std::vector<int32> ids(kAnchorTreeProxies);

    b2BroadPhase bp;
    cpSpatialIndex* anchor = cpBBTreeNew(AnchorTreeBoxOf, nullptr);
    for (int i = 0; i < kAnchorTreeProxies; ++i)
    {
        const float x = pos(rng), y = pos(rng);
        boxes[i].lowerBound.Set(x, y);
        boxes[i].upperBound.Set(x + 1.0f, y + 1.0f);
        anchorBoxes[i] = cpBBNew(x, y, x + 1.0f, y + 1.0f);
        steps[i].Set(sign(rng) ? mag(rng) : -mag(rng), sign(rng) ? mag(rng) : -mag(rng));
        ids[i] = bp.CreateProxy(boxes[i], &boxes[i]);
        cpSpatialIndexInsert(anchor, &anchorBoxes[i], (cpHashValue)i);
    }
    AnchorTreePairCounter ours;
    int64_t theirs = 0;
    bp.UpdatePairs(&ours);
    cpSpatialIndexReindexQuery(anchor, AnchorTreeCountPair, &theirs);
    ours.pairs = 0;
    theirs = 0;

    PairedSamples samples;
    int64_t frame = 0;
    for (auto _ : state)
    {
        // The frame's moves, shared by both sides and made outside the timing.
        const float direction = (frame++ & 1) ? -1.0f : 1.0f;
        for (int i = 0; i < kAnchorTreeProxies; ++i)
        {
            const b2Vec2 d = direction * steps[i];
            boxes[i].lowerBound += d;
            boxes[i].upperBound += d;
            anchorBoxes[i] = cpBBNew(boxes[i].lowerBound.x, boxes[i].lowerBound.y, boxes[i].upperBound.x, boxes[i].upperBound.y);
        }
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kAnchorTreeProxies; ++i)
                        bp.MoveProxy(ids[i], boxes[i], hintOurs ? direction * steps[i] : b2Vec2(0.0f, 0.0f));
                    bp.UpdatePairs(&ours);
                });
            },
            [&] { return PairedSamples::Seconds([&] { cpSpatialIndexReindexQuery(anchor, AnchorTreeCountPair, &theirs); }); });
    }
    const double frames = (double)state.iterations();
    state.counters["engine_pairs_per_frame"] = (double)ours.pairs / frames;
    state.counters["anchor_pairs_per_frame"] = (double)theirs / frames;
    samples.Report(state, "ratio");
    cpSpatialIndexFree(anchor);
}
BENCHMARK(BM_BroadPhaseMoveAndPairVsAnchorTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

const int kAnchorManifoldPairs = 1024;

// The same random hexagon hulls on both sides (the anchor gets our hull's vertices and skin
// radius), overlapping by construction.
void BM_CollidePolygonsVsAnchorShapesCollide(benchmark::State& state)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<b2PolygonShape> shapes(2 * kAnchorManifoldPairs);
    std::vector<b2Transform> xfs(2 * kAnchorManifoldPairs);
    std::vector<cpBody*> bodies(2 * kAnchorManifoldPairs);
    std::vector<cpShape*> anchorShapes(2 * kAnchorManifoldPairs);
    for (int i = 0; i < 2 * kAnchorManifoldPairs; ++i)
    {
        b2Vec2 pts[6];
        for (b2Vec2& p : pts)
            p.Set(0.5f * u(rng), 0.5f * u(rng));
        shapes[i].Set(pts, 6);
        const float offset = (i & 1) ? 0.4f : 0.0f;
        const b2Vec2 at(offset + 0.1f * u(rng), 0.1f * u(rng));
        const float angle = 3.0f * u(rng);
        xfs[i].Set(at, angle);

        cpVect verts[b2_maxPolygonVertices];
        for (int32 k = 0; k < shapes[i].m_count; ++k)
            verts[k] = cpv(shapes[i].m_vertices[k].x, shapes[i].m_vertices[k].y);
        bodies[i] = cpBodyNewKinematic();
        cpBodySetPosition(bodies[i], cpv(at.x, at.y));
        cpBodySetAngle(bodies[i], angle);
        anchorShapes[i] = cpPolyShapeNewRaw(bodies[i], shapes[i].m_count, verts, shapes[i].m_radius);
        cpShapeUpdate(anchorShapes[i], cpTransformRigid(cpv(at.x, at.y), angle));
    }

    PairedSamples samples;
    int64_t ourPoints = 0, theirPoints = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kAnchorManifoldPairs; ++i)
                    {
                        b2Manifold m;
                        b2CollidePolygons(&m, &shapes[2 * i], xfs[2 * i], &shapes[2 * i + 1], xfs[2 * i + 1]);
                        ourPoints += m.pointCount;
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kAnchorManifoldPairs; ++i)
                        theirPoints += cpShapesCollide(anchorShapes[2 * i], anchorShapes[2 * i + 1]).count;
                });
            });
    }
    const double pairs = (double)state.iterations() * kAnchorManifoldPairs;
    state.counters["engine_points_per_pair"] = (double)ourPoints / pairs;
    state.counters["anchor_points_per_pair"] = (double)theirPoints / pairs;
    samples.Report(state, "ratio");
    for (int i = 0; i < 2 * kAnchorManifoldPairs; ++i)
    {
        cpShapeFree(anchorShapes[i]);
        cpBodyFree(bodies[i]);
    }
}
BENCHMARK(BM_CollidePolygonsVsAnchorShapesCollide)->Unit(benchmark::kMicrosecond)->Iterations(2000);
}
