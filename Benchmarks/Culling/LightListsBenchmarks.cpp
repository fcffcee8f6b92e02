// Per-object light lists of 10,000 render nodes against 40 active lights (no job system, then the
// workers) against an anchor that runs the same box-sphere tests and attenuation weights in a
// plain loop into one vector. Reported: time per build and "ratioVsPlainLoop", the build's time
// divided by the anchor's over the same iteration count, plus the worker count.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/SharedObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    constexpr int kLightListsBenchmarkNodes = 10000;
    constexpr int kLightListsBenchmarkLights = 40;

    // Keeps one reference to each light's shared data and releases it in the destructor. The build
    // and the anchor both read the lights and nodes from here.
    struct LightListsBenchmarkScene
    {
        std::vector<SharedLightData*> data;
        ActiveLights lights;
        std::vector<RenderNode> nodes;

        LightListsBenchmarkScene()
        {
            uint32_t state = 31u;
            auto range = [&state](float lo, float hi) {
                state = state * 1664525u + 1013904223u;
                return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
            };
            for (int i = 0; i < kLightListsBenchmarkLights; ++i)
            {
                SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
                // Defaults go in first, since they would overwrite the values set below. Precalc
                // follows once type, range and position are final, and the active light is set up
                // from the finished data.
                d->ResetToDefaults();
                d->m_Type = kLightPoint;
                d->m_Range = range(5, 20);
                d->lightToWorld.SetTranslate(Vector3f(range(-100, 100), range(-100, 100), range(-100, 100)));
                d->Precalc();
                data.push_back(d);
                lights.lights.push_back(ActiveLight());
                // Set up in place, after the empty entry has been added to the vector.
                lights.lights.back().Setup(*d);
            }
            // The lights were pushed directly into the list, so the count has to be set by hand to
            // match.
            lights.numPointLights = kLightListsBenchmarkLights;
            for (int n = 0; n < kLightListsBenchmarkNodes; ++n)
            {
                RenderNode node;
                // Clears the whole node before any field is set; done later it would wipe them.
                std::memset(&node, 0, sizeof(node));
                const Vector3f centre(range(-100, 100), range(-100, 100), range(-100, 100));
                node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
                node.m_WorldMatrix.SetTranslate(centre);
                node.m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
                // The world matrix only translates, so the world box is the local box moved to the
                // centre with the same extent.
                node.m_WorldAABB = AABB(centre, Vector3f(1, 1, 1));
                nodes.push_back(node);
            }
        }
        ~LightListsBenchmarkScene()
        {
            // The active lights were set up from the shared data, so they are cleared before the
            // references are released.
            lights.Clear();
            for (SharedLightData* d : data)
                d->Release();
        }
    };

    // Appends the hits of all the nodes to one vector without recording where a node's entries
    // begin. Returns the total number of hits.
    size_t LightListsPlainLoop(const LightListsBenchmarkScene& scene, std::vector<LightListEntry>& out)
    {
        out.clear();
        for (const RenderNode& node : scene.nodes)
        {
            for (int l = 0; l < kLightListsBenchmarkLights; ++l)
            {
                const ActiveLight& light = scene.lights.lights[l];
                if (!IntersectAABBSphere(node.m_WorldAABB, light.position, light.range))
                    continue;
                // Squared distance over squared range, which avoids a square root: distance 5 with
                // range 10 gives 25 / 100 = 0.25. The test above uses the box but this uses its
                // centre, so the value can pass 1: range 5 with the centre 5.5 away along x gives
                // 1.21.
                const float t = SqrMagnitude(node.m_WorldAABB.m_Center - light.position) / (light.range * light.range);
                out.push_back(LightListEntry{l, light.luminance * LightAttenuationNormalized(t)});
            }
        }
        return out.size();
    }

    // Times the scheduled build first, then the anchor over the same iteration count. The anchor
    // must come second because its reserve uses the size of the finished table.
    void LightListsTenThousandNodes(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks(state.range(0) != 0);
        LightListsBenchmarkScene scene;
        // Lives across the iterations, so builds after the first start with a table that was
        // already used.
        PerObjectLightTable table;
        double seconds = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            ScheduleObjectLightLists(1, scene.nodes.data(), kLightListsBenchmarkNodes, scene.lights, table);
            // The entries may be read only after this wait, which is part of the measured time.
            SyncFence(table.fence);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(table.entries.size());
        }
        std::vector<LightListEntry> anchorOut;
        // Reserved before the clock starts. Clearing a vector keeps its capacity, so the anchor's
        // passes are not charged for growth while the hits fit.
        anchorOut.reserve(table.entries.size() + 16);
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            benchmark::DoNotOptimize(LightListsPlainLoop(scene, anchorOut));
            benchmark::ClobberMemory();
        }
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["workers"] = GetJobWorkerCount();
        // Size after the last build; the scene does not change between iterations.
        state.counters["entries"] = (double)table.entries.size();
        state.counters["ratioVsPlainLoop"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
        // Only the run with argument 1 shuts the job system down, once no build is pending.
        if (state.range(0) != 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    BENCHMARK(LightListsTenThousandNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
