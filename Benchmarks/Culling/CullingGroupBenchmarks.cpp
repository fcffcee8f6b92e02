// Culling groups of 10,000 spheres (four groups, no job system, then the job system's workers)
// against an anchor that tests the same spheres against the same six planes in a plain loop,
// writing one state byte per sphere. The measured step is the whole per-camera step: the job
// records, the sphere job, the wait and both event passes (sent nowhere). Reported: time per step
// and "ratioVsPlainLoop", the step's time divided by the anchor's over the same iteration count,
// plus the worker count and the spheres seen.

#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
    // Must divide evenly by the group count: 10000 / 4 gives 2500 per group. A remainder would be
    // tested by the anchor but belong to no group.
    constexpr int kCullingGroupBenchmarkSpheres = 10000;
    constexpr int kCullingGroupBenchmarkGroups = 4;

    // Receives the events and drops them, so the event passes run without the cost of a real
    // receiver.
    void CullingGroupBenchmarkNoEvents(CullingGroup&, const CullingGroupEvent*, int) {}

    // Reads four floats per sphere, the centre and then the radius, and returns how many spheres
    // touch the inside of all six planes.
    int PlainSpherePlaneLoop(const std::vector<float>& spheres, const Plane* planes, uint8_t* states)
    {
        int seen = 0;
        for (int i = 0; i < kCullingGroupBenchmarkSpheres; ++i)
        {
            const float* s = &spheres[i * 4];
            bool inside = true;
            // A sphere is rejected once its centre lies further behind a plane than its radius: at
            // distance -1.5, radius 2 is kept and radius 1 is not. After a rejection the remaining
            // planes are not evaluated, unlike in the box anchor.
            for (int p = 0; p < 6; ++p)
                inside = inside && planes[p].normal.x * s[0] + planes[p].normal.y * s[1] + planes[p].normal.z * s[2] + planes[p].distance >= -s[3];
            states[i] = inside ? 0x80 : 0;
            seen += inside ? 1 : 0;
        }
        return seen;
    }

    // Builds the spheres, camera and groups, times the culling steps, then times the anchor on the
    // same spheres and planes. Teardown runs in reverse, with the job system last.
    void CullGroupsOfTenThousandSpheres(benchmark::State& state)
    {
        StartObjectLayerForBenchmarks(state.range(0) != 0);
        // Installed before the first step and reset to null at the end, so the setting does not
        // outlast this benchmark.
        SetCullingGroupSendEventsFunction(&CullingGroupBenchmarkNoEvents);
        uint32_t seed = 7u;
        auto range = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
        };
        std::vector<float> spheres;
        // A braced list is evaluated left to right, so the draws always land in the order x, y, z,
        // radius.
        for (int i = 0; i < kCullingGroupBenchmarkSpheres; ++i)
            spheres.insert(spheres.end(), {range(-100, 100), range(-100, 100), range(-150, 10), range(0.5f, 2.0f)});

        // The groups need a camera as their target, but the planes used for culling are passed
        // separately in the parameters below.
        GameObject* go = CreateGameObject("Culling group benchmark camera", "Transform", nullptr);
        Camera& camera = *static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        Plane planes[6];
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 120.0f);
        ExtractProjectionPlanes(projection, planes);
        CullingParameters parameters;
        parameters.SetCullingPlanes(planes, 6);

        const int perGroup = kCullingGroupBenchmarkSpheres / kCullingGroupBenchmarkGroups;
        std::vector<CullingGroup*> groups;
        for (int g = 0; g < kCullingGroupBenchmarkGroups; ++g)
        {
            CullingGroup* group = CreateCullingGroup();
            // Four floats per sphere: group 1 starts at float 10000, which is sphere 2500. The
            // vector is already full here, so the addresses stay valid.
            group->SetBoundingSpheres(&spheres[g * perGroup * 4], perGroup);
            group->SetTargetCamera(&camera);
            group->SetRegistered(true);
            groups.push_back(group);
        }
        double seconds = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            // Fresh results for each step, with their construction inside the timed span.
            CullResults results;
            CullGroupsForCamera(GetCullingGroupRegistry(), camera, parameters, results);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(groups[0]->states.data());
        }
        // Counts from the states left by the last step, outside the timing.
        int seen = 0;
        for (CullingGroup* group : groups)
            for (int i = 0; i < group->GetSphereCount(); ++i)
                seen += group->IsVisible(i) ? 1 : 0;

        std::vector<uint8_t> anchorStates(kCullingGroupBenchmarkSpheres);
        int anchorSeen = 0;
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < state.iterations(); ++i)
        {
            // Runs over all the spheres in one pass, without the split into groups.
            anchorSeen = PlainSpherePlaneLoop(spheres, planes, anchorStates.data());
            benchmark::DoNotOptimize(anchorStates.data());
            benchmark::ClobberMemory();
        }
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["workers"] = GetJobWorkerCount();
        state.counters["seen"] = seen;
        // Reported beside the groups' own count so that a reader can see whether both sides found
        // the same spheres.
        state.counters["anchorSeen"] = anchorSeen;
        state.counters["ratioVsPlainLoop"] = anchorSeconds > 0.0 ? seconds / anchorSeconds : 0.0;
        // The groups refer to the camera, so they are destroyed before its game object.
        for (CullingGroup* group : groups)
            DestroyCullingGroup(group);
        SetCullingGroupSendEventsFunction(nullptr);
        DestroyObjectHighLevel(go);
        if (state.range(0) != 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    }
    BENCHMARK(CullGroupsOfTenThousandSpheres)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}
