// The job-parallel 2D step against the serial step of the same scene, against Debian's Chipmunk2D
// threaded space (cpHastySpace) given the same bodies at the same thread count, and the serial
// step against Chipmunk2D's plain single-threaded space, at 1, 3, 4, 7 and 8 job workers. The
// calling thread runs jobs while it waits, so the threaded anchor gets workers + 1 threads.
// Scenes: 1,000 circles on a ground box and a pyramid of 210 boxes, sleep off, gravity 10, 8
// velocity iterations, after a 60-step warm-up. Each iteration times the four sides once, five
// steps each, the side that goes first rotating; figures are medians:
//   parallel_over_serial, parallel_over_anchor, serial_over_anchor - ratios of the medians (the
//   anchor being the threaded space);
//   serial_over_serial_anchor - the serial step over the single-threaded space;
//   us_per_record - the parallel step's median over the island records it solved per step.
// The anchor's friction is set so that its product rule gives our square-root mix.
//
// The single-threaded anchor does less work per step than our serial step, with the same 8
// iterations: its iteration solves a contact point's bias (overlap), normal and friction impulses
// from one read of the bodies' velocities and applies them together, and it has no position
// pass, while ours runs 8 velocity iterations (friction, then the manifold's points as one block)
// and then up to 3 position iterations, each of which evaluates every contact point again from
// the bodies' moved poses (a rotation and a transform per point) and moves the bodies. The settled
// pyramid never reaches the position iterations' tolerance, so all three run every step. Counted
// by callgrind per pyramid step: the velocity iterations cost the same on both sides (344
// instructions per contact and iteration here, 352 per arbiter there, about 1.10 M a step each),
// our narrow phase is the cheaper (0.60 M against 0.89 M), and the position iterations (0.72 M, 600
// instructions per contact and pass) and the continuous phase (0.07 M) have no counterpart in the
// anchor: 2.81 M instructions a step against 2.43 M. Debian's library is also built with its
// run-time checks on ("Debug Enabled"), which costs it little in the step. serial_over_serial_anchor
// therefore compares our whole step with one that leaves out a quarter of its work.
//
// Goals: parallel_over_serial under 1 at 4 and 8 workers on an idle machine, and
// serial_over_serial_anchor at most 1.1.

#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
// The threaded space's header declares its functions without C linkage of its own.
extern "C" {
#include <chipmunk/cpHastySpace.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
const float kParallelBenchDt = 1.0f / 60.0f;
const int kParallelBenchStepsPerSample = 5;
const float kParallelBenchCircleFriction = 0.2f;
const float kParallelBenchGroundFriction = 0.6f;

b2Body* ParallelBenchBody(b2World& world, int32 type, b2Vec2 position)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.allowSleep = false;
    return world.CreateBody(&def);
}

void ParallelBenchBox(b2Body* body, float hx, float hy, float density)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.friction = kParallelBenchGroundFriction;
    body->CreateFixture(&fd);
}

// The scenes' bodies, shared by both engines: circles (radius 0.3, density 1) at x, y, or boxes
// (half size 0.5, density 5); the static ground box's centre and half size.
struct ParallelBenchLayout
{
    bool circles = false;
    b2Vec2 groundCentre, groundHalf;
    std::vector<b2Vec2> positions;
};

ParallelBenchLayout ParallelBenchSceneLayout(int scene)
{
    ParallelBenchLayout layout;
    if (scene == 0)
    {
        layout.circles = true;
        layout.groundCentre.Set(0.0f, 0.0f);
        layout.groundHalf.Set(15.0f, 0.5f);
        for (int i = 0; i < 1000; ++i)
            layout.positions.push_back(b2Vec2(-13.5f + 0.7f * (float)(i % 40), 1.0f + 0.7f * (float)(i / 40)));
    }
    else
    {
        layout.groundCentre.Set(0.0f, -1.0f);
        layout.groundHalf.Set(40.0f, 1.0f);
        const int rows = 20;
        for (int row = 0; row < rows; ++row)
        {
            const int count = rows - row;
            for (int k = 0; k < count; ++k)
                layout.positions.push_back(b2Vec2((k - 0.5f * (count - 1)) * 1.125f, 0.5f + row * 1.0f));
        }
    }
    return layout;
}

std::unique_ptr<b2World> ParallelBenchWorld(const ParallelBenchLayout& layout)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    ParallelBenchBox(ParallelBenchBody(*world, b2_staticBody, layout.groundCentre), layout.groundHalf.x, layout.groundHalf.y, 0.0f);
    for (const b2Vec2& p : layout.positions)
    {
        b2Body* body = ParallelBenchBody(*world, b2_dynamicBody, p);
        if (!layout.circles)
        {
            ParallelBenchBox(body, 0.5f, 0.5f, 5.0f);
            continue;
        }
        b2CircleShape circle;
        circle.m_radius = 0.3f;
        b2FixtureDef cd;
        cd.shape = &circle;
        cd.density = 1.0f;
        cd.friction = kParallelBenchCircleFriction;
        body->CreateFixture(&cd);
    }
    return world;
}

// The same scene in the anchor. Its contact friction is the product of the two shapes' values, ours
// the root of the product: circles get sqrt(0.2) and the ground 0.6 / sqrt(0.2), which gives 0.2
// between circles and sqrt(0.12) against the ground, as ours; boxes and their ground sqrt(0.6).
// threads 0: the plain single-threaded space.
cpSpace* ParallelBenchAnchorSpace(const ParallelBenchLayout& layout, int threads)
{
    cpSpace* space = threads > 0 ? cpHastySpaceNew() : cpSpaceNew();
    if (threads > 0)
        cpHastySpaceSetThreads(space, (unsigned long)threads);
    cpSpaceSetGravity(space, cpv(0.0, -10.0));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, b2_linearSlop);
    const double shapeFriction = layout.circles ? std::sqrt(kParallelBenchCircleFriction) : std::sqrt(kParallelBenchGroundFriction);
    const double groundFriction = layout.circles ? kParallelBenchGroundFriction / shapeFriction : shapeFriction;
    cpBody* ground = cpSpaceGetStaticBody(space);
    const cpBB groundBox = cpBBNew(layout.groundCentre.x - layout.groundHalf.x, layout.groundCentre.y - layout.groundHalf.y,
                                   layout.groundCentre.x + layout.groundHalf.x, layout.groundCentre.y + layout.groundHalf.y);
    cpShape* groundShape = cpSpaceAddShape(space, cpBoxShapeNew2(ground, groundBox, 0.0));
    cpShapeSetFriction(groundShape, groundFriction);
    for (const b2Vec2& p : layout.positions)
    {
        cpBody* body = nullptr;
        cpShape* shape = nullptr;
        if (layout.circles)
        {
            const double mass = b2_pi * 0.3 * 0.3;
            body = cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForCircle(mass, 0.0, 0.3, cpvzero)));
            shape = cpCircleShapeNew(body, 0.3, cpvzero);
        }
        else
        {
            const double mass = 5.0;
            body = cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForBox(mass, 1.0, 1.0)));
            shape = cpBoxShapeNew(body, 1.0, 1.0, 0.0);
        }
        cpBodySetPosition(body, cpv(p.x, p.y));
        cpShapeSetFriction(cpSpaceAddShape(space, shape), shapeFriction);
    }
    return space;
}

void ParallelBenchAnchorCollectShape(cpShape* shape, void* data)
{
    static_cast<std::vector<cpShape*>*>(data)->push_back(shape);
}

void ParallelBenchAnchorCollectBody(cpBody* body, void* data)
{
    static_cast<std::vector<cpBody*>*>(data)->push_back(body);
}

void ParallelBenchAnchorFree(cpSpace* space, bool threaded)
{
    std::vector<cpShape*> shapes;
    std::vector<cpBody*> bodies;
    cpSpaceEachShape(space, ParallelBenchAnchorCollectShape, &shapes);
    cpSpaceEachBody(space, ParallelBenchAnchorCollectBody, &bodies);
    for (cpShape* shape : shapes)
    {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody* body : bodies)
    {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    if (threaded)
        cpHastySpaceFree(space);
    else
        cpSpaceFree(space);
}

void ParallelBenchWorkers(int workers)
{
    if (IsJobSystemCreated())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    systeminfo::SetProcessorCountOverride(workers + 1);
    CreateJobSystem();
    systeminfo::SetProcessorCountOverride(0);
}

double ParallelBenchSeconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ParallelBenchMedian(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    const size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + middle, samples.end());
    return samples[middle];
}

void BM_ParallelStepVsSerialAndAnchorSpace(benchmark::State& state)
{
    const int scene = (int)state.range(0);
    const int workers = (int)state.range(1);
    ParallelBenchWorkers(workers);
    const PhysicsJobOptions2D saved = b2_jobOptions;
    const ParallelBenchLayout layout = ParallelBenchSceneLayout(scene);
    std::unique_ptr<b2World> serial = ParallelBenchWorld(layout);
    std::unique_ptr<b2World> parallel = ParallelBenchWorld(layout);
    cpSpace* anchor = ParallelBenchAnchorSpace(layout, workers + 1);
    cpSpace* serialAnchor = ParallelBenchAnchorSpace(layout, 0);
    // Warm-up: let each scene settle into its contacts.
    for (int i = 0; i < 60; ++i)
    {
        b2_jobOptions.useMultithreading = false;
        serial->Step(kParallelBenchDt, 8, 3);
        b2_jobOptions.useMultithreading = true;
        parallel->Step(kParallelBenchDt, 8, 3);
        cpHastySpaceStep(anchor, kParallelBenchDt);
        cpSpaceStep(serialAnchor, kParallelBenchDt);
    }
    std::vector<double> parallelSamples, serialSamples, anchorSamples, serialAnchorSamples;
    int64_t records = 0, steps = 0, turn = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int side = (int)((turn + k) % 4);
            const auto start = std::chrono::steady_clock::now();
            if (side == 0)
            {
                b2_jobOptions.useMultithreading = true;
                for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                {
                    parallel->Step(kParallelBenchDt, 8, 3);
                    records += parallel->m_islandCount;
                    ++steps;
                }
                parallelSamples.push_back(ParallelBenchSeconds(start));
            }
            else if (side == 1)
            {
                b2_jobOptions.useMultithreading = false;
                for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                    serial->Step(kParallelBenchDt, 8, 3);
                serialSamples.push_back(ParallelBenchSeconds(start));
            }
            else if (side == 2)
            {
                for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                    cpHastySpaceStep(anchor, kParallelBenchDt);
                anchorSamples.push_back(ParallelBenchSeconds(start));
            }
            else
            {
                for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                    cpSpaceStep(serialAnchor, kParallelBenchDt);
                serialAnchorSamples.push_back(ParallelBenchSeconds(start));
            }
        }
        ++turn;
    }
    b2_jobOptions = saved;
    const double p = ParallelBenchMedian(parallelSamples) / kParallelBenchStepsPerSample;
    const double s = ParallelBenchMedian(serialSamples) / kParallelBenchStepsPerSample;
    const double a = ParallelBenchMedian(anchorSamples) / kParallelBenchStepsPerSample;
    const double sa = ParallelBenchMedian(serialAnchorSamples) / kParallelBenchStepsPerSample;
    const double recordsPerStep = steps > 0 ? (double)records / (double)steps : 0.0;
    state.counters["parallel_us"] = p * 1e6;
    state.counters["serial_us"] = s * 1e6;
    state.counters["anchor_us"] = a * 1e6;
    state.counters["parallel_over_serial"] = s > 0.0 ? p / s : 0.0;
    state.counters["parallel_over_anchor"] = a > 0.0 ? p / a : 0.0;
    state.counters["serial_over_anchor"] = a > 0.0 ? s / a : 0.0;
    state.counters["serial_anchor_us"] = sa * 1e6;
    state.counters["serial_over_serial_anchor"] = sa > 0.0 ? s / sa : 0.0;
    state.counters["records_per_step"] = recordsPerStep;
    state.counters["us_per_record"] = recordsPerStep > 0.0 ? p * 1e6 / recordsPerStep : 0.0;
    state.counters["workers"] = workers;
    state.SetLabel(scene == 0 ? "1000 circles" : "pyramid of 210 boxes");
    ParallelBenchAnchorFree(anchor, true);
    ParallelBenchAnchorFree(serialAnchor, false);
    StopJobSystem();
    DestroyJobSystem();
}
}

BENCHMARK(BM_ParallelStepVsSerialAndAnchorSpace)->ArgsProduct({{0, 1}, {1, 3, 4, 7, 8}})->Unit(benchmark::kMillisecond)->Iterations(30);
