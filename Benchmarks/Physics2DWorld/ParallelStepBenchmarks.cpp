// The job-parallel 2D step against the serial step of the same scene, timed in the same samples
// (PairedSamples: the serial step is the anchor), at 1, 3 and 7 workers, on the 1,000-circle
// and pyramid scenes with sleep off and the default job sizes. "parallel_over_serial" is the
// ratio of the medians; "us_per_record" the parallel step's median divided by the island
// records it solved.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <memory>

namespace
{
const float kParallelBenchDt = 1.0f / 60.0f;
// Both sides run this many steps per sample, and the per-step figures at the end divide by it.
const int kParallelBenchStepsPerSample = 5;

b2Body* ParallelBenchBody(b2World& world, int32 type, b2Vec2 position)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    // A sleeping body drops out of the solve, and the steps would get cheaper as the scene comes
    // to rest.
    def.allowSleep = false;
    return world.CreateBody(&def);
}

void ParallelBenchBox(b2Body* body, float hx, float hy, float density)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    // A pointer to a local is enough here, because CreateFixture clones the shape into the body.
    fd.shape = &box;
    fd.density = density;
    fd.friction = 0.6f;
    body->CreateFixture(&fd);
}

std::unique_ptr<b2World> ParallelBenchScene(int scene)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    if (scene == 0)
    {
        b2Body* ground = ParallelBenchBody(*world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        ParallelBenchBox(ground, 15.0f, 0.5f, 0.0f);
        for (int i = 0; i < 1000; ++i)
        {
            // Forty columns and 25 rows, 0.7 apart for a diameter of 0.6, so no two circles touch
            // at the start. Circle 41 is column 1 of row 1, at (-12.8, 1.7).
            b2Body* ball = ParallelBenchBody(*world, b2_dynamicBody, b2Vec2(-13.5f + 0.7f * (float)(i % 40), 1.0f + 0.7f * (float)(i / 40)));
            b2CircleShape circle;
            circle.m_radius = 0.3f;
            b2FixtureDef cd;
            cd.shape = &circle;
            cd.density = 1.0f;
            ball->CreateFixture(&cd);
        }
    }
    else
    {
        // Centre at -1 and half height 1 put the floor's top at y = 0, where the lowest row of
        // boxes rests.
        ParallelBenchBox(ParallelBenchBody(*world, b2_staticBody, b2Vec2(0.0f, -1.0f)), 40.0f, 1.0f, 0.0f);
        const int rows = 20;
        for (int row = 0; row < rows; ++row)
        {
            // Each row has one box fewer than the row below, 20 down to 1, which makes 210. Row 0
            // runs from x = -10.6875 to 10.6875.
            const int count = rows - row;
            for (int k = 0; k < count; ++k)
                ParallelBenchBox(ParallelBenchBody(*world, b2_dynamicBody, b2Vec2((k - 0.5f * (count - 1)) * 1.125f, 0.5f + row * 1.0f)), 0.5f, 0.5f, 5.0f);
        }
    }
    return world;
}

void ParallelBenchWorkers(int workers)
{
    // The worker count is settled when the job system is created, so a running one has to be
    // stopped and destroyed before another count can apply.
    if (IsJobSystemCreated())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    // Three workers are requested as four processors. The override spans just the creation and is
    // set to 0 right after, so later processor queries do not see it.
    systeminfo::SetProcessorCountOverride(workers + 1);
    CreateJobSystem();
    systeminfo::SetProcessorCountOverride(0);
}

void BM_ParallelStepVsSerialStep(benchmark::State& state)
{
    const int scene = (int)state.range(0);
    const int workers = (int)state.range(1);
    ParallelBenchWorkers(workers);
    // b2_jobOptions is global and both sides switch it, so the caller's value is kept here and put
    // back after the loop.
    const PhysicsJobOptions2D saved = b2_jobOptions;
    // Two worlds built alike, one for each mode, so neither side advances the scene the other is
    // timed on.
    std::unique_ptr<b2World> serial = ParallelBenchScene(scene);
    std::unique_ptr<b2World> parallel = ParallelBenchScene(scene);
    // Warm-up: let the scene settle into its contacts.
    for (int i = 0; i < 60; ++i)
    {
        b2_jobOptions.useMultithreading = false;
        serial->Step(kParallelBenchDt, 8, 3);
        b2_jobOptions.useMultithreading = true;
        parallel->Step(kParallelBenchDt, 8, 3);
    }
    PairedSamples samples;
    int64_t records = 0, steps = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                // Set on every sample because the other side leaves the flag the opposite way, and
                // outside the timed block.
                b2_jobOptions.useMultithreading = true;
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                    {
                        parallel->Step(kParallelBenchDt, 8, 3);
                        // Added up step by step, since the number of islands can change as
                        // contacts form and break.
                        records += parallel->m_islandCount;
                        ++steps;
                    }
                });
            },
            [&] {
                b2_jobOptions.useMultithreading = false;
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kParallelBenchStepsPerSample; ++i)
                        serial->Step(kParallelBenchDt, 8, 3);
                });
            });
    }
    b2_jobOptions = saved;
    samples.Report(state, "parallel_over_serial");
    // The median covers a sample of five steps. A median of 10 ms is 2 ms per step, and with 100
    // records per step that gives 20 microseconds per record.
    const double perStep = samples.EngineMedian() / kParallelBenchStepsPerSample;
    const double recordsPerStep = steps > 0 ? (double)records / (double)steps : 0.0;
    state.counters["records_per_step"] = recordsPerStep;
    state.counters["us_per_record"] = recordsPerStep > 0.0 ? perStep * 1e6 / recordsPerStep : 0.0;
    state.counters["workers"] = workers;
    state.SetLabel(scene == 0 ? "1000 circles" : "pyramid of 210 boxes");
    // The next run creates its own job system with its own worker count.
    StopJobSystem();
    DestroyJobSystem();
}
}

// Six runs, each scene at each worker count. Thirty iterations of five steps advance both worlds
// by at least 150 steps after the warm-up.
BENCHMARK(BM_ParallelStepVsSerialStep)->ArgsProduct({{0, 1}, {1, 3, 7}})->Unit(benchmark::kMillisecond)->Iterations(30);
