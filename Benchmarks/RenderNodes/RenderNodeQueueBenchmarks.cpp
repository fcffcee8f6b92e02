// Building a 10,000-renderer node queue (0 workers and the job system's workers) against an
// anchor that only copies each renderer's data into a node array in a plain loop: the same
// number of nodes, none of the queue's bookkeeping. Reported: time per build, heap allocations
// per node (the queue allocates per page and per build, so this stays near 0) and
// "ratioVsCopyLoop", the build's time divided by the anchor's over the same iteration count.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int kNodeBenchmarkRenderers = 10000;

    // Renderers without materials: the build's own cost, not material lookups.
    struct NodeBenchmarkScene
    {
        std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<int> inView;
        CullResults results;

        explicit NodeBenchmarkScene(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                IntermediateRenderer* renderer = new IntermediateRenderer();
                Matrix4x4f world(Matrix4x4f::kIdentity);
                world.Get(0, 3) = float(i);
                renderer->Initialize(world, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Material>(), i & 31, 1, 1);
                renderers.emplace_back(renderer);
                SceneNode node = SceneNode::MakeDefault();
                node.m_Renderer = renderer;
                nodes.push_back(node);
                inView.push_back(i);
            }
            results.m_SceneLists[kRendererListScene] = RendererCullingList{nodes.data(), nullptr, count};
            results.m_SceneOutput.lists[kRendererListScene] = CullingIndexList{inView.data(), count, count};
        }
    };

    // The anchor: each renderer's data copied into a node, in a plain loop.
    void CopyNodesPlainLoop(const NodeBenchmarkScene& scene, std::vector<RenderNode>& nodes)
    {
        for (int i = 0; i < kNodeBenchmarkRenderers; ++i)
        {
            const IntermediateRenderer& renderer = *scene.renderers[scene.inView[i]];
            RenderNode& node = nodes[i];
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.SetRendererData(renderer.GetRendererData());
            node.m_Layer = renderer.GetLayer();
            node.m_Renderer = const_cast<IntermediateRenderer*>(&renderer);
        }
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }

    void PrepareTenThousandNodes(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks(state.range(0) != 0);
        NodeBenchmarkScene scene(kNodeBenchmarkRenderers);
        RenderNodeQueue queue(kMemDefault);
        PrepareRenderNodeQueue(scene.results, 0, queue); // warm-up
        queue.Clear(true);
        uint64_t allocations = 0;
        double seconds = 0.0;
        for (auto _ : state)
        {
            const uint64_t before = MemoryManager::GetHeapAllocationCount();
            const auto start = std::chrono::steady_clock::now();
            PrepareRenderNodeQueue(scene.results, 0, queue);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            allocations += MemoryManager::GetHeapAllocationCount() - before;
            benchmark::DoNotOptimize(queue.GetNodes());
            state.PauseTiming();
            queue.Clear(true);
            state.ResumeTiming();
        }
        std::vector<RenderNode> nodes(kNodeBenchmarkRenderers);
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
            CopyNodesPlainLoop(scene, nodes);
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["allocs_per_node"] = double(allocations) / double(state.iterations()) / kNodeBenchmarkRenderers;
        state.counters["workers"] = GetJobWorkerCount();
        state.counters["ratioVsCopyLoop"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
        if (state.range(0) != 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    BENCHMARK(PrepareTenThousandNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

// The benchmark program's entry: the engine's memory manager and static initialisation first.
int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
