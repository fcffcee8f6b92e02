// Scene culling of 10,000 renderers (no job system, then the job system's workers) against an
// anchor that tests the same boxes against the same six planes in a plain loop. Reported: time
// per cull and "ratioVsPlainLoop", the cull's time divided by the anchor's over the same
// iteration count, plus the worker count. The camera form culls the same boxes (mirrored to lie
// ahead of a camera looking down +z) through a whole camera cull: parameters, index lists, the
// scene culling, the entered-view marks and the split.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // Sizes the scene, the output lists and the anchor's loop, so both sides always work on the
    // same number of boxes.
    constexpr int kCullBenchmarkRenderers = 10000;

    // The nodes and bounds are parallel arrays: index i in both describes the renderer at index i.
    // The nodes hold raw pointers to renderers owned by this struct, so it must outlive anything
    // that was given them.
    struct CullBenchmarkScene
    {
        std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        std::vector<int> out;
        Plane planes[6];
        CullingParameters params;

        CullBenchmarkScene()
        {
            // A fixed seed repeats the same draws on each run, which keeps timings comparable.
            uint32_t state = 99u;
            // The top 24 bits of the state become a fraction from 0 to just under 1, and a float
            // holds 24 bits exactly. For example, 8388608 / 16777216 is 0.5, which maps the range
            // -100 to 100 to 0.
            auto range = [&state](float lo, float hi) {
                state = state * 1664525u + 1013904223u;
                return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
            };
            for (int i = 0; i < kCullBenchmarkRenderers; ++i)
            {
                // Depth runs from -150 to 10 while the view covers -1 to -120, so there are boxes
                // behind the eye and past the far plane for the cull to reject.
                const AABB box(Vector3f(range(-100, 100), range(-100, 100), range(-150, 10)), Vector3f(1, 1, 1));
                IntermediateRenderer* renderer = new IntermediateRenderer();
                // The mask spreads the renderers over layers 0 to 31; the node below gets the same
                // layer.
                renderer->Initialize(Matrix4x4f(Matrix4x4f::kIdentity), box, PPtr<Material>(), i & 31, 1, 1);
                renderers.emplace_back(renderer);
                SceneNode node = SceneNode::MakeDefault();
                node.m_Renderer = renderer;
                node.m_Layer = i & 31;
                nodes.push_back(node);
                bounds.push_back(box);
            }
            // Sized to the full count up front, because the cull receives a bare pointer and a
            // capacity and cannot grow the vector.
            out.resize(kCullBenchmarkRenderers);
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.0f, 1.0f, 120.0f);
            // The planes come from the projection alone, with no view matrix, so they describe an
            // eye at the origin looking down -z.
            ExtractProjectionPlanes(projection, planes);
            params.SetCullingPlanes(planes, 6);
        }
    };

    // Returns how many boxes pass and writes their indices in ascending order. The output needs
    // room for all the boxes, since every one may pass.
    int PlainSixPlaneLoop(const CullBenchmarkScene& scene, int* out)
    {
        int count = 0;
        for (int i = 0; i < kCullBenchmarkRenderers; ++i)
        {
            const AABB& box = scene.bounds[i];
            bool inside = true;
            for (const Plane& p : scene.planes)
            {
                // Signed distance of the box centre plus the box's reach along the normal; the box
                // is outside only if the sum is negative. With normal (0, 0, -1), distance -1 and
                // extent 1, a centre at z = -0.5 gives 0.5 - 1 + 1 = 0.5 and is kept, while z =
                // 0.5 gives -0.5 and is dropped.
                const float value = p.normal.x * box.m_Center.x + p.normal.y * box.m_Center.y + p.normal.z * box.m_Center.z + p.distance
                    + std::fabs(p.normal.x) * box.m_Extent.x + std::fabs(p.normal.y) * box.m_Extent.y + std::fabs(p.normal.z) * box.m_Extent.z;
                // No early exit: the value is computed for all six planes even after one has
                // rejected the box.
                inside = inside && value >= 0.0f;
            }
            if (inside)
                out[count++] = i;
        }
        return count;
    }

    // Argument 0 runs without the job system and 1 with it. The cull loop is timed first, then the
    // anchor over the same iteration count, so the two totals divide directly.
    void CullTenThousandRenderers(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks(state.range(0) != 0);
        CullBenchmarkScene scene;
        CullResults results;
        // Points straight into the scene's vectors, which must not grow while the results are in
        // use.
        results.m_SceneLists[kRendererListScene] = RendererCullingList{scene.nodes.data(), scene.bounds.data(), kCullBenchmarkRenderers};
        double seconds = 0.0;
        for (auto _ : state)
        {
            // The output list is set up afresh before the clock starts, so the culls begin from
            // the same state and this cost stays out of the ratio.
            results.m_SceneOutput.lists[kRendererListScene] = CullingIndexList{scene.out.data(), 0, kCullBenchmarkRenderers};
            const auto start = std::chrono::steady_clock::now();
            ScheduleSceneCulling(nullptr, JobFence(), scene.params, results);
            // Scheduling may return before the work is done. The wait belongs inside the timed
            // span, and the count may be read only after it.
            SyncFence(results.m_SceneCullingFence);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(results.m_SceneOutput.lists[kRendererListScene].count);
        }
        std::vector<int> anchorOut(kCullBenchmarkRenderers);
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            benchmark::DoNotOptimize(PlainSixPlaneLoop(scene, anchorOut.data()));
            // Makes the compiler treat the written indices as observed, so it cannot drop the
            // stores or merge the repeated passes.
            benchmark::ClobberMemory();
        }
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["workers"] = GetJobWorkerCount();
        state.counters["inView"] = results.m_SceneOutput.lists[kRendererListScene].count;
        // Below 1 means the cull beat the plain loop: 0.2 s against 0.4 s gives 0.5.
        state.counters["ratioVsPlainLoop"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
        // Comes last, after the final fence wait and after the worker count has been read.
        if (state.range(0) != 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    BENCHMARK(CullTenThousandRenderers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

    // Fills the global renderer scene, times whole camera culls, then empties that scene again so
    // that the next run starts without these nodes.
    void CameraCullTenThousandRenderers(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks(state.range(0) != 0);
        CullBenchmarkScene scene;
        RendererScene& rendererScene = GetRendererScene();
        for (int i = 0; i < kCullBenchmarkRenderers; ++i)
        {
            const int handle = rendererScene.AddNode(scene.renderers[i].get(), scene.nodes[i].m_Layer);
            const AABB& box = scene.bounds[i];
            // Negating z moves a box at -50 to 50, ahead of the camera. The extent is symmetric
            // and stays as it is. The anchor keeps the unmirrored boxes with planes facing -z, so
            // both test equivalent geometry.
            rendererScene.GetBoundingBoxes()[handle] = AABB(Vector3f(box.m_Center.x, box.m_Center.y, -box.m_Center.z), box.m_Extent);
        }
        GameObject* go = CreateGameObject("Culling benchmark camera", "Transform", nullptr);
        Camera& camera = *static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        // These four values match the projection that produced the anchor's planes; change both
        // together or the ratio compares different views.
        camera.SetNear(1.0f);
        camera.SetFar(120.0f);
        camera.SetFov(60.0f);
        camera.SetAspect(1.0f);
        int inView = 0;
        double seconds = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            {
                // Built and destroyed inside the timed span, so the setup and teardown of the
                // results count as part of a camera cull. The in-view count is copied out before
                // they go.
                CullResults results;
                camera.Cull(results);
                inView = results.GetInViewCount();
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(inView);
        }
        std::vector<int> anchorOut(kCullBenchmarkRenderers);
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            benchmark::DoNotOptimize(PlainSixPlaneLoop(scene, anchorOut.data()));
            benchmark::ClobberMemory();
        }
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["workers"] = GetJobWorkerCount();
        state.counters["inView"] = inView;
        state.counters["ratioVsPlainLoop"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
        DestroyObjectHighLevel(go);
        // The global scene was given raw pointers to renderers owned by the local scene, so the
        // nodes must go before this function returns. Removing from the end takes the last index
        // until none is left.
        while (rendererScene.GetNodeCount() > 0)
            rendererScene.RemoveRenderer((int)rendererScene.GetNodeCount() - 1);
        if (state.range(0) != 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    BENCHMARK(CameraCullTenThousandRenderers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

// The memory manager and the static initialization come first, because the benchmarks create
// engine objects. An unknown command-line argument ends the program with 1 before anything is
// measured.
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
