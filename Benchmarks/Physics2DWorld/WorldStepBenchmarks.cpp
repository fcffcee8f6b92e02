// Steps per second of the serial 2D world on three scenes (a 210-box pyramid, 1,000 circles in a
// box, a hanging chain of 100 links), each at 8 velocity and 3 position iterations, with sleep
// off so every step does the full work. The anchor, run in the same samples, is a flat
// sequential-impulse kernel written here: the scene's own touching contact points and joint
// rows, taken once after the warm-up, integrated and iterated with the same counts over plain
// arrays (no collision, no broad phase, no islands, no listener). The ratio is what a whole world
// step costs over that bare solve. Allocator calls per step come from the engine's allocation
// counters: "allocations_per_step" counts every call, "heap_allocations_per_step" those that
// reach the heap. An island whose constraints cross the stack allocator's 100 KiB arena takes
// its overflow blocks under the temporary label each step (served by the thread's temporary
// stack, not the heap).

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Memory/MemoryManager.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace
{
// The world and the flat kernel are both stepped with these values; changing them for one side
// alone would make the ratio meaningless.
const float kWorldBenchDt = 1.0f / 60.0f;
const int32 kWorldBenchVelocityIterations = 8;
const int32 kWorldBenchPositionIterations = 3;
const int kWorldBenchStepsPerSample = 10;

b2Body* WorldBenchBody(b2World& world, int32 type, b2Vec2 position, float angle = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    def.allowSleep = false;
    return world.CreateBody(&def);
}

void WorldBenchBox(b2Body* body, float hx, float hy, float density, float friction, int16 group = 0)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = density;
    fd.friction = friction;
    // Box2D never collides two fixtures that share a negative group, while the default 0 leaves
    // the decision to the category and mask bits.
    fd.filter.groupIndex = group;
    body->CreateFixture(&fd);
}

std::unique_ptr<b2World> MakePyramidScene()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    WorldBenchBox(WorldBenchBody(*world, b2_staticBody, b2Vec2(0.0f, -1.0f)), 40.0f, 1.0f, 0.0f, 0.6f);
    const int rows = 20;
    for (int row = 0; row < rows; ++row)
    {
        // Rows shrink from 20 boxes to 1 and stay centred on x = 0. Row 18 holds two boxes at x =
        // -0.5625 and 0.5625, and row 19 a single one at (0, 19.5).
        const int count = rows - row;
        for (int k = 0; k < count; ++k)
            WorldBenchBox(WorldBenchBody(*world, b2_dynamicBody, b2Vec2((k - 0.5f * (count - 1)) * 1.125f, 0.5f + row * 1.0f)), 0.5f, 0.5f, 5.0f, 0.6f);
    }
    return world;
}

std::unique_ptr<b2World> MakeCirclesInABoxScene()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2Body* box = WorldBenchBody(*world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    WorldBenchBox(box, 15.0f, 0.5f, 0.0f, 0.4f);
    b2PolygonShape wall;
    b2FixtureDef fd;
    fd.shape = &wall;
    fd.friction = 0.4f;
    // The walls are offset fixtures of the one static body. Centred at x = -15 and 15 with a half
    // width of 0.5, they leave the span from -14.5 to 14.5 free, from the ground up to y = 60. The
    // same shape object serves both, as CreateFixture clones it each time.
    wall.SetAsBox(0.5f, 30.0f, b2Vec2(-15.0f, 30.0f), 0.0f);
    box->CreateFixture(&fd);
    wall.SetAsBox(0.5f, 30.0f, b2Vec2(15.0f, 30.0f), 0.0f);
    box->CreateFixture(&fd);
    for (int i = 0; i < 1000; ++i)
    {
        // Odd rows are shifted by 0.1, so circles do not balance in exact vertical columns. Circle
        // 41 starts at (-12.7, 1.7). The last column of a shifted row is at x = 13.9, and with its
        // radius of 0.3 it still clears the wall's face at 14.5.
        b2Body* ball = WorldBenchBody(*world, b2_dynamicBody, b2Vec2(-13.5f + 0.7f * (float)(i % 40) + 0.1f * (float)((i / 40) & 1), 1.0f + 0.7f * (float)(i / 40)));
        b2CircleShape circle;
        circle.m_radius = 0.3f;
        b2FixtureDef cd;
        cd.shape = &circle;
        cd.density = 1.0f;
        cd.friction = 0.4f;
        ball->CreateFixture(&cd);
    }
    return world;
}

std::unique_ptr<b2World> MakeChainScene()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2Body* prev = WorldBenchBody(*world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    const float link = 0.25f;
    for (int i = 0; i < 100; ++i)
    {
        // Laid out sideways so the chain swings while it is measured.
        b2Body* body = WorldBenchBody(*world, b2_dynamicBody, b2Vec2((i + 0.5f) * link, 0.0f));
        // Neighbouring links meet end to end at their joint, so the shared group -1 keeps the
        // chain from colliding with itself.
        WorldBenchBox(body, 0.5f * link, 0.02f, 20.0f, 0.2f, -1);
        b2RevoluteJointDef jd;
        // The joint sits at the link's left end, which is the right end of the previous link. Link
        // 2 spans x = 0.5 to 0.75 and is pinned at 0.5. Initialize derives the local anchors from
        // where the bodies are now, so both must already be placed. The first link hangs from the
        // static body at the origin.
        jd.Initialize(prev, body, b2Vec2(i * link, 0.0f));
        world->CreateJoint(&jd);
        prev = body;
    }
    return world;
}

// The anchor's state: bodies and constraint rows in flat arrays.
struct WorldBenchAnchorRow
{
    // Indices into the body arrays of WorldBenchAnchor.
    int a, b;
    // The direction, the lever arms from each body's centre of mass, the effective mass and the
    // separation stay as they were when the row was added. Only the impulse changes while
    // stepping.
    float nx, ny, rax, ray, rbx, rby, mass, separation, impulse;
    bool nonNegative; // contact rows push only; joint rows act both ways
};

// A velocity and position solver over parallel arrays. MakeWorldBenchAnchor fills the bodies first
// and then the rows, and Step advances them without ever rebuilding a row.
struct WorldBenchAnchor
{
    // One entry per body in each array, in the same order; AddRow and Step index all of them with
    // the same number, so they must grow together.
    std::vector<float> vx, vy, w, px, py, angle, invMass, invI;
    std::vector<WorldBenchAnchorRow> rows;
    float gx = 0.0f, gy = 0.0f;

    void AddRow(int a, int b, b2Vec2 n, b2Vec2 rA, b2Vec2 rB, float separation, bool nonNegative)
    {
        const float rnA = b2Cross(rA, n), rnB = b2Cross(rB, n);
        // The inverse effective mass along n: how much relative velocity a unit impulse produces,
        // through both the linear and the angular terms. Two boxes of mass 5 pushed through their
        // centres give k = 0.2 + 0.2 = 0.4 and a stored mass of 2.5. Two bodies that cannot move
        // give k = 0, and the row then gets mass 0 and has no effect.
        const float k = invMass[a] + invMass[b] + invI[a] * rnA * rnA + invI[b] * rnB * rnB;
        rows.push_back({ a, b, n.x, n.y, rA.x, rA.y, rB.x, rB.y, k > 0.0f ? 1.0f / k : 0.0f, separation, 0.0f, nonNegative });
    }

    void Step(float dt, int velocityIterations, int positionIterations)
    {
        const size_t n = vx.size();
        for (size_t i = 0; i < n; ++i)
        {
            // Static bodies have inverse mass 0 and must not pick up speed from gravity, which is
            // applied here as an acceleration without regard to mass.
            if (invMass[i] == 0.0f)
                continue;
            vx[i] += dt * gx;
            vy[i] += dt * gy;
        }
        // Accumulated impulses start from zero on each step, so nothing is carried over as a warm
        // start.
        for (WorldBenchAnchorRow& r : rows)
            r.impulse = 0.0f;
        for (int it = 0; it < velocityIterations; ++it)
        {
            for (WorldBenchAnchorRow& r : rows)
            {
                // Velocity of body b's contact point minus that of body a's. A spin w adds (-w *
                // ry, w * rx) at the lever arm (rx, ry).
                const float dvx = vx[r.b] - w[r.b] * r.rby - vx[r.a] + w[r.a] * r.ray;
                const float dvy = vy[r.b] + w[r.b] * r.rbx - vy[r.a] - w[r.a] * r.rax;
                // The impulse that would bring the relative velocity along the normal to zero in
                // one go.
                float lambda = -r.mass * (dvx * r.nx + dvy * r.ny);
                if (r.nonNegative)
                {
                    // The running total is clamped rather than the single impulse, so a later
                    // iteration may take back part of an earlier push. With a total of 2 and a
                    // lambda of -3 the total becomes 0 and the impulse applied is -2.
                    const float total = b2Max(r.impulse + lambda, 0.0f);
                    lambda = total - r.impulse;
                    r.impulse = total;
                }
                const float jx = lambda * r.nx, jy = lambda * r.ny;
                // Body a gets the opposite of what body b gets. Velocities are written back at
                // once, so the next row already works with them, which makes the result depend on
                // the order of the rows.
                vx[r.a] -= invMass[r.a] * jx;
                vy[r.a] -= invMass[r.a] * jy;
                w[r.a] -= invI[r.a] * (r.rax * jy - r.ray * jx);
                vx[r.b] += invMass[r.b] * jx;
                vy[r.b] += invMass[r.b] * jy;
                w[r.b] += invI[r.b] * (r.rbx * jy - r.rby * jx);
            }
        }
        // Positions move with the velocities the rows have already corrected, so this has to
        // follow the velocity iterations.
        for (size_t i = 0; i < n; ++i)
        {
            px[i] += dt * vx[i];
            py[i] += dt * vy[i];
            angle[i] += dt * w[i];
        }
        for (int it = 0; it < positionIterations; ++it)
        {
            for (const WorldBenchAnchorRow& r : rows)
            {
                // Takes out a fifth of the penetration beyond the slop, at most 0.2 per pass. With
                // a slop of 0.005, a separation of -0.025 gives c = -0.004. The upper limit of 0
                // means a gap never pulls bodies together, and it also turns friction and joint
                // rows, stored with separation 0, into rows that move nothing.
                const float c = b2Clamp(0.2f * (r.separation + b2_linearSlop), -0.2f, 0.0f);
                // Positive for a penetrating point, moving a against the normal and b along it.
                // With c = -0.004 and a mass of 2.5 the push is 0.01, so two bodies of inverse
                // mass 0.2 each move by 0.002.
                const float push = -r.mass * c;
                px[r.a] -= invMass[r.a] * push * r.nx;
                py[r.a] -= invMass[r.a] * push * r.ny;
                px[r.b] += invMass[r.b] * push * r.nx;
                py[r.b] += invMass[r.b] * push * r.ny;
            }
        }
    }
};

WorldBenchAnchor MakeWorldBenchAnchor(b2World& world)
{
    WorldBenchAnchor anchor;
    anchor.gx = 0.0f;
    // Has to equal the gravity the scene functions give their worlds.
    anchor.gy = -10.0f;
    // Maps a body to its place in the arrays. The lookups below use operator[], which would
    // quietly enter 0 for an unknown body, so this loop must cover every body before any row is
    // added.
    std::unordered_map<const b2Body*, int> index;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        index[b] = (int)anchor.vx.size();
        anchor.vx.push_back(b->GetLinearVelocity().x);
        anchor.vy.push_back(b->GetLinearVelocity().y);
        anchor.w.push_back(b->GetAngularVelocity());
        // The centre of mass, not the body's origin, because the lever arms of the rows are
        // measured from it.
        anchor.px.push_back(b->GetWorldCenter().x);
        anchor.py.push_back(b->GetWorldCenter().y);
        anchor.angle.push_back(b->GetAngle());
        anchor.invMass.push_back(b->m_invMass);
        anchor.invI.push_back(b->m_invI);
    }
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        // A contact exists as soon as the broad phase pairs two fixtures; only those that touch
        // and are enabled carry points to solve.
        if (!c->IsTouching() || !c->IsEnabled())
            continue;
        b2Body* bA = c->GetFixtureA()->GetBody();
        b2Body* bB = c->GetFixtureB()->GetBody();
        const b2Manifold* m = c->GetManifold();
        b2WorldManifold wm;
        // Turns the manifold, kept in the bodies' local frames, into world points, separations and
        // a normal. The normal points from A to B, which is the direction AddRow and Step expect.
        wm.Initialize(m, bA->m_xf, m->radiusA, bB->m_xf, m->radiusB);
        for (int32 i = 0; i < m->pointCount; ++i)
        {
            // A normal row and a friction row per point, as the world solves them.
            const b2Vec2 rA = wm.points[i] - bA->GetWorldCenter(), rB = wm.points[i] - bB->GetWorldCenter();
            anchor.AddRow(index[bA], index[bB], wm.normal, rA, rB, wm.separations[i], true);
            // The cross product turns the normal (0, 1) into the tangent (1, 0). Friction may act
            // either way along it, so the row is not limited to pushing.
            anchor.AddRow(index[bA], index[bB], b2Cross(wm.normal, 1.0f), rA, rB, 0.0f, false);
        }
    }
    for (b2Joint* j = world.m_jointList; j; j = j->m_next)
    {
        // The scenes hold revolute joints only: a point row in x and one in y.
        const b2RevoluteJoint* rj = static_cast<const b2RevoluteJoint*>(j);
        b2Body* bA = j->GetBodyA();
        b2Body* bB = j->GetBodyB();
        const b2Vec2 rA = rj->GetAnchorA() - bA->GetWorldCenter(), rB = rj->GetAnchorB() - bB->GetWorldCenter();
        anchor.AddRow(index[bA], index[bB], b2Vec2(1.0f, 0.0f), rA, rB, 0.0f, false);
        anchor.AddRow(index[bA], index[bB], b2Vec2(0.0f, 1.0f), rA, rB, 0.0f, false);
    }
    return anchor;
}

void BM_WorldStepVsFlatSolveKernel(benchmark::State& state)
{
    std::unique_ptr<b2World> world;
    switch (state.range(0))
    {
    case 0: world = MakePyramidScene(); state.SetLabel("pyramid of 210 boxes"); break;
    case 1: world = MakeCirclesInABoxScene(); state.SetLabel("1000 circles in a box"); break;
    default: world = MakeChainScene(); state.SetLabel("chain of 100 links"); break;
    }
    // Two simulated seconds, so the pyramid and the circles have formed contacts. The anchor is
    // taken afterwards because its rows come from the contacts touching at that moment.
    for (int i = 0; i < 120; ++i)
        world->Step(kWorldBenchDt, kWorldBenchVelocityIterations, kWorldBenchPositionIterations);
    WorldBenchAnchor anchor = MakeWorldBenchAnchor(*world);

    PairedSamples samples;
    uint64_t allocations = 0, heapAllocations = 0, steps = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                // Both counts are read on this thread just around the timed block, so allocations
                // made between samples or by the anchor stay out of the totals.
                const uint64_t before = MemoryManager::GetThreadAllocationCount();
                const uint64_t heapBefore = MemoryManager::GetThreadHeapAllocationCount();
                const double seconds = PairedSamples::Seconds([&] {
                    for (int s = 0; s < kWorldBenchStepsPerSample; ++s)
                        world->Step(kWorldBenchDt, kWorldBenchVelocityIterations, kWorldBenchPositionIterations);
                });
                allocations += MemoryManager::GetThreadAllocationCount() - before;
                heapAllocations += MemoryManager::GetThreadHeapAllocationCount() - heapBefore;
                steps += kWorldBenchStepsPerSample;
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int s = 0; s < kWorldBenchStepsPerSample; ++s)
                        anchor.Step(kWorldBenchDt, kWorldBenchVelocityIterations, kWorldBenchPositionIterations);
                    // The kernel's results are used nowhere else, so this keeps its work from
                    // being optimized away.
                    benchmark::DoNotOptimize(anchor.px.data());
                });
            });
    }
    const double engine = samples.EngineMedian();
    // The median is the time of ten steps; 20 ms gives 500 steps per second.
    state.counters["engine_steps_per_s"] = engine > 0 ? kWorldBenchStepsPerSample / engine : 0.0;
    // Counted after the last sample and including pairs that do not touch, whereas the anchor's
    // rows date from the end of the warm-up. The two need not agree.
    state.counters["contacts"] = (double)world->GetContactCount();
    state.counters["anchor_rows"] = (double)anchor.rows.size();
    state.counters["allocations_per_step"] = steps ? (double)allocations / (double)steps : 0.0;
    state.counters["heap_allocations_per_step"] = steps ? (double)heapAllocations / (double)steps : 0.0;
    samples.Report(state, "ratio");
}
// Sixty samples of ten steps carry each scene at least 600 steps beyond its warm-up.
BENCHMARK(BM_WorldStepVsFlatSolveKernel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(60);
}

ZOLVA_ENGINE_BENCHMARK_MAIN()
