// Building a 10,000-renderer node queue (0 workers and the job system's workers) against an
// anchor that only copies each renderer's data into a node array in a plain loop: the same
// number of nodes, none of the queue's bookkeeping. Reported: time per build, heap allocations
// per build ("allocs_per_build", of which "pages_per_build" are 32 KB side-data pages shared by
// the nodes that fill them), heap allocations per node outside the pages ("allocs_per_node": 0
// when no node allocates on its own), the growth of all allocations from a 10,000-renderer build
// to a 20,000-renderer one per added node ("allocs_growth_per_node": pages and per-build buffers
// growing with the build, far below 1) and "ratioVsCopyLoop", the build's time divided by the
// anchor's over the same iteration count.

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

    // Heap allocations and side-data pages of one build into a queue that has built this scene
    // before (its node storage kept).
    struct NodeBenchmarkBuildCost
    {
        double allocations;
        double pages;
    };
    NodeBenchmarkBuildCost NodeBenchmarkMeasureBuild(const NodeBenchmarkScene& scene, RenderNodeQueue& queue)
    {
        PrepareRenderNodeQueue(scene.results, 0, queue);
        queue.Clear(true);
        const uint64_t before = MemoryManager::GetHeapAllocationCount();
        PrepareRenderNodeQueue(scene.results, 0, queue);
        const uint64_t allocations = MemoryManager::GetHeapAllocationCount() - before;
        const int pages = queue.GetAllocator().GetPageCount();
        queue.Clear(true);
        return {double(allocations), double(pages)};
    }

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
        state.counters["allocs_per_build"] = double(allocations) / double(state.iterations());
        {
            NodeBenchmarkScene doubled(2 * kNodeBenchmarkRenderers);
            RenderNodeQueue doubledQueue(kMemDefault);
            const NodeBenchmarkBuildCost large = NodeBenchmarkMeasureBuild(doubled, doubledQueue);
            const NodeBenchmarkBuildCost small = NodeBenchmarkMeasureBuild(scene, queue);
            state.counters["allocs_per_node"] = (small.allocations - small.pages) / kNodeBenchmarkRenderers;
            state.counters["allocs_growth_per_node"] = (large.allocations - small.allocations) / kNodeBenchmarkRenderers;
            state.counters["pages_per_build"] = small.pages;
        }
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
