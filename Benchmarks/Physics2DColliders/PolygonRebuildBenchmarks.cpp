// One polygon collider of a 64-point star moved every frame and rebuilt by the transform sync
// (placement, tessellation, convex checks, fixtures) against the tessellator and the polygon
// clipping library's union called directly on the same placed path. Each pair is measured
// alternately in every iteration; "ratio" is the collider's median time over the anchor's.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <polyclipping/clipper.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const int kRebuildBenchPoints = 64;

}

// The object layer and the 2D settings, once per program (the ray benchmark uses it too).
void RebuildBenchStartup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    CreateJobSystem();
    Physics2DSettings::InitializeClass();
    Physics2DSettings* settings = CreateObjectFromCode<Physics2DSettings>();
    settings->Reset();
    settings->AwakeFromLoad(kAwakeFromLoadDefault);
    SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
}

namespace
{
std::vector<Vector2f> RebuildBenchStar()
{
    std::vector<Vector2f> star;
    for (int i = 0; i < kRebuildBenchPoints; ++i)
    {
        const float angle = 6.2831853f * (float)i / (float)kRebuildBenchPoints;
        const float r = (i & 1) ? 1.0f : 2.0f;
        star.push_back(Vector2f(r * std::cos(angle), r * std::sin(angle)));
    }
    return star;
}

// The anchor: the placed path united by the clipping library, then tessellated into polygons of
// at most 8 vertices; returns the polygon count.
int RebuildBenchAnchor(const std::vector<Vector2f>& path, float dx)
{
    ClipperLib::Path ints;
    for (const Vector2f& p : path)
        ints.push_back(ClipperLib::IntPoint((ClipperLib::cInt)((double)(p.x + dx) * 1e7), (ClipperLib::cInt)((double)p.y * 1e7)));
    ClipperLib::Clipper clipper;
    clipper.AddPath(ints, ClipperLib::ptSubject, true);
    ClipperLib::Paths united;
    clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::CleanPolygons(united, 1.415);
    PolygonTessellator* tess = PolygonTessellator::Create(nullptr);
    std::vector<Vector2f> placed;
    for (const ClipperLib::Path& p : united)
    {
        placed.clear();
        for (const ClipperLib::IntPoint& q : p)
            placed.push_back(Vector2f((float)((double)q.X * 1e-7), (float)((double)q.Y * 1e-7)));
        tess->AddContour(2, placed.data(), (int)sizeof(Vector2f), (int)placed.size());
    }
    const int made = tess->Tessellate(kTessWindingOdd, kTessPolygons, 8, 2, nullptr) != 0 ? tess->GetElementCount() : 0;
    PolygonTessellator::Destroy(tess);
    return made;
}

void BM_PolygonColliderRebuildVsTessellatorAndUnion(benchmark::State& state)
{
    RebuildBenchStartup();
    GameObject* go = CreateGameObject("star", "Transform", nullptr);
    PolygonCollider2D& poly = *static_cast<PolygonCollider2D*>(AddComponent(*go, TypeOf<PolygonCollider2D>()));
    const std::vector<Vector2f> star = RebuildBenchStar();
    poly.SetPath(0, star.data(), star.size());
    Transform& transform = *go->QueryComponent<Transform>();
    PhysicsManager2D& manager = GetPhysicsManager2D();

    PairedSamples samples;
    int64_t frame = 0, enginePieces = 0, anchorPieces = 0;
    for (auto _ : state)
    {
        const float dx = (frame++ & 1) ? 0.5f : 0.0f;
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    transform.SetLocalPosition(Vector3f(dx, 0, 0));
                    manager.SyncTransforms();
                    enginePieces += (int64_t)poly.GetShapes().size();
                });
            },
            [&] { return PairedSamples::Seconds([&] { anchorPieces += RebuildBenchAnchor(star, dx); }); });
    }
    const double frames = (double)state.iterations();
    state.counters["engine_pieces"] = (double)enginePieces / frames;
    state.counters["anchor_pieces"] = (double)anchorPieces / frames;
    samples.Report(state, "ratio");
    DestroyObjectHighLevel(go);
}
BENCHMARK(BM_PolygonColliderRebuildVsTessellatorAndUnion)->Unit(benchmark::kMicrosecond)->Iterations(2000);
}

ZOLVA_ENGINE_BENCHMARK_MAIN()
