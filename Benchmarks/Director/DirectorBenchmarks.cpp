// The update manager's parallel list: 1,000 graphs of 8 plain playables (a root and seven inputs)
// evaluated as one job per graph, against oneTBB's parallel_for doing the same time updates over
// plain records. Both sides run the calling thread and two workers. The ratio is engine over
// anchor.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"

#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threading/ProcessorCount.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    // Sets up a job system and a world of playing graphs, confirms the parallel list holds one
    // entry per graph, then times batches of frames on two sides that take turns within each
    // iteration. The engine side samples time and runs the update phase through the manager; the
    // anchor side advances a frame counter over a flat array. Setup and teardown stay outside the
    // timed lambdas, and both sides use the same constant delta.
    const int kBenchGraphs = 1000;
    const int kBenchPlayablesPerGraph = 8;
    const int kBenchWorkers = 2;
    // Both timed lambdas loop this often, so one sample covers 20 * 1000 * 8 = 160,000 node
    // updates per side.
    const int kBenchFramesPerSample = 20;
    const float kBenchDelta = 1.0f / 60.0f;

    void BenchFrameTime(float& s, float& d, float& u) { s = 1.0f; d = kBenchDelta; u = kBenchDelta; }
    void BenchFixedTime(float& s, float& d, float& u) { s = 1.0f; d = kBenchDelta; u = kBenchDelta; }
    bool BenchNoAudio(uint64_t&, uint32_t&, uint32_t&) { return false; }
    bool BenchRenders() { return true; }
    // Filled by position: the first two callbacks share a signature, so swapping them would still
    // compile.
    const DirectorEnvironment kBenchEnvironment = {&BenchFrameTime, &BenchFixedTime, &BenchNoAudio, &BenchRenders};

    void EnsureBenchJobSystem()
    {
        static bool created = [] {
            // The override of 3 (two workers plus the calling thread) must be in place before
            // CreateJobSystem, and is put back to 0 right after it.
            systeminfo::SetProcessorCountOverride(kBenchWorkers + 1);
            CreateJobSystem();
            systeminfo::SetProcessorCountOverride(0);
            atexit([] {
                StopJobSystem();
                DestroyJobSystem();
            });
            return true;
        }();
        (void)created;
    }

    // The anchor's node: the fields a plain playable's frame visit reads and writes.
    struct AnchorNode
    {
        // The huge duration keeps the clamp in AnchorUpdate from taking effect, and the all-ones
        // lastFrame differs from the first frame number, 1, so no node is skipped at the start.
        double time = 0, previousTime = 0, duration = 1e300, speed = 1.0;
        uint64_t lastFrame = ~0ull;
        uint32_t flags = 0;
    };

    // Touches only the graph's own eight records (graph 3 owns nodes 24 to 31), so different
    // graphs can run concurrently without locks.
    void AnchorUpdate(std::vector<AnchorNode>& nodes, size_t graph, uint64_t frame, double delta)
    {
        AnchorNode* n = &nodes[graph * kBenchPlayablesPerGraph];
        const double rootSpeed = n[0].speed;
        for (int i = 0; i < kBenchPlayablesPerGraph; ++i)
        {
            AnchorNode& node = n[i];
            if (node.lastFrame == frame)
                continue;
            node.lastFrame = frame;
            // The root's speed scales its inputs too: root 2 and input 0.5 give the input a step
            // of delta * 1. The root is a separate case so that its speed is not squared.
            const double dt = delta * (i == 0 ? rootSpeed : rootSpeed * node.speed);
            node.previousTime = node.time;
            node.time = std::min(node.time + dt, node.duration);
            node.flags = (node.flags & ~0x300u) | 0x40u;
        }
    }

    struct DirectorBenchWorld
    {
        DirectorUpdateManager manager{&kBenchEnvironment};
        std::vector<HPlayableGraph> graphs;
        int connectFailures = 0;

        DirectorBenchWorld()
        {
            for (int g = 0; g < kBenchGraphs; ++g)
            {
                PlayableGraph* graph = CreateGraph("bench");
                SetTimeSource(*graph, kTimeSourceScaledTime);
                Playable* root = CreatePlayable<Playable>(*graph, nullptr, nullptr, kPlayableOutputKindAny);
                for (int i = 1; i < kBenchPlayablesPerGraph; ++i)
                {
                    Playable* input = CreatePlayable<Playable>(*graph, nullptr, nullptr, kPlayableOutputKindAny);
                    input->SetOutputCount(1);
                    if (!Connect(input, 0, root, -1))
                        connectFailures++;
                }
                CreateAnimationPlayableOutput(*graph)->SetSourcePlayable(root);
                Play(*graph);
                graphs.push_back(GetHandle(*graph));
            }
            manager.ApplyCommands();
        }
        // The manager member is still alive in this body, so it can process the destroyed graphs
        // before it goes away itself.
        ~DirectorBenchWorld()
        {
            for (const HPlayableGraph& handle : graphs)
                Destroy(handle);
            manager.ApplyCommands();
        }
    };

    void ParallelGraphsVsTbbParallelFor(benchmark::State& state)
    {
        EnsureBenchJobSystem();
        DirectorBenchWorld world;
        if (world.connectFailures != 0 || world.manager.GetParallelList(kDirectorPhaseUpdate).size() != (size_t)kBenchGraphs)
        {
            state.SkipWithError("the graphs are not built as measured");
            return;
        }
        std::vector<AnchorNode> nodes((size_t)kBenchGraphs * kBenchPlayablesPerGraph);
        tbb::task_arena arena(kBenchWorkers + 1);
        // Lives across iterations: restarting it could repeat a node's lastFrame, and AnchorUpdate
        // would then skip the work being timed.
        uint64_t anchorFrame = 0;
        PairedSamples samples;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        for (int f = 0; f < kBenchFramesPerSample; ++f)
                        {
                            world.manager.SampleTime();
                            world.manager.RunPhase(kDirectorPhaseUpdate);
                        }
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        // Entered once per sample, so the cost of joining the arena is spread over
                        // all its frames.
                        arena.execute([&] {
                            for (int f = 0; f < kBenchFramesPerSample; ++f)
                            {
                                ++anchorFrame;
                                // A grain of 1 permits splitting down to single graphs, though a
                                // range may hold several. The call returns only when all ranges
                                // are done, so anchorFrame never changes under a running body.
                                tbb::parallel_for(tbb::blocked_range<size_t>(0, kBenchGraphs, 1), [&](const tbb::blocked_range<size_t>& r) {
                                    for (size_t g = r.begin(); g < r.end(); ++g)
                                        AnchorUpdate(nodes, g, anchorFrame, kBenchDelta);
                                });
                            }
                        });
                    });
                });
        }
        samples.Report(state, "ratio");
        state.counters["graphs"] = kBenchGraphs;
    }
}

BENCHMARK(ParallelGraphsVsTbbParallelFor)->Unit(benchmark::kMicrosecond)->Iterations(30);

ZOLVA_ENGINE_BENCHMARK_MAIN();
