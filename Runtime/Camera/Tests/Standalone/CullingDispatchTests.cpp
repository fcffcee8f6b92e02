// Scene and shadow-caster culling through the job system: the lists with no job system (every
// batch on the calling thread) and with workers are the same, and both match a plain loop.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // A small generator with a fixed seed, so a scene can be rebuilt and a failing run repeated
    // without any outside state.
    struct DispatchRandom
    {
        uint32_t state = 777u;
        float Range(float lo, float hi)
        {
            // The unsigned arithmetic wraps at 2^32 by definition. Only the top 24 bits are used:
            // they fit a float exactly, and divided by 2^24 they give a fraction from 0 up to but
            // not including 1.
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
        }
    };

    // Owns everything the culling reads and writes. The lists and the bound outputs hold raw
    // pointers into these vectors, so a scene must stay in place, unresized, for as long as a run
    // uses it; a copy would still point into the original.
    struct DispatchScene
    {
        std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
        std::vector<SceneNode> nodes[kRendererListCount];
        std::vector<AABB> bounds[kRendererListCount];
        // One output array per list, shared by all runs on this scene. A later run overwrites it,
        // which is why the run helpers return copies.
        std::vector<int> sceneOut[kRendererListCount];
        RendererCullingList lists[kRendererListCount];

        DispatchScene()
        {
            DispatchRandom random;
            // The sizes cover a long list, two medium ones, a single node and an empty list, which
            // is why four lists count as non-empty. The 2999 also appears in an error text that a
            // later test expects.
            const int counts[kRendererListCount] = {2999, 200, 300, 1, 0};
            for (int l = 0; l < kRendererListCount; ++l)
            {
                for (int i = 0; i < counts[l]; ++i)
                {
                    // C++ leaves the order of the draws inside one call open, so the boxes may
                    // differ between compilers. The tests therefore compare against the stored
                    // bounds and not against fixed indices.
                    const AABB box(Vector3f(random.Range(-60, 60), random.Range(-60, 60), random.Range(-90, 10)),
                                   Vector3f(random.Range(0, 2), random.Range(0, 2), random.Range(0, 2)));
                    IntermediateRenderer* renderer = new IntermediateRenderer();
                    Matrix4x4f world(Matrix4x4f::kIdentity);
                    world.Get(0, 3) = box.m_Center.x;
                    world.Get(1, 3) = box.m_Center.y;
                    world.Get(2, 3) = box.m_Center.z;
                    // The local box sits at the origin and the matrix only translates, so the
                    // renderer's world box is the same box that is stored in bounds.
                    renderer->Initialize(world, AABB(Vector3f(0, 0, 0), box.m_Extent), PPtr<Material>(), i % 32, 1, 1);
                    renderers.emplace_back(renderer);
                    SceneNode node = SceneNode::MakeDefault();
                    node.m_Renderer = renderer;
                    node.m_Layer = i % 32;
                    // The shadow casting mode cycles through 0, 1, 2 and 3 with the index. The
                    // scene lists leave out mode 3, the caster lists leave out mode 0.
                    node.m_Flags = uint32_t(i % 4) << SceneNode::kFlagShadowCastingShift;
                    if (i % 5 == 0)
                        node.m_LODData = 0;  // partition key 0: not in the occlusion data
                    nodes[l].push_back(node);
                    bounds[l].push_back(box);
                }
                // The pointers are taken only after the list has been filled, since push_back may
                // move the storage.
                lists[l] = RendererCullingList{nodes[l].data(), bounds[l].data(), counts[l]};
                // One slot more than the list has nodes, so even the empty list has a real array
                // behind it. The -1 is no valid index, so an entry that was not written stands
                // out.
                sceneOut[l].assign(counts[l] + 1, -1);
            }
        }

        // Points the results at this scene's arrays with a count of 0 and the full capacity, so
        // that each run starts from empty outputs.
        void Bind(CullResults& results)
        {
            for (int l = 0; l < kRendererListCount; ++l)
            {
                results.m_SceneLists[l] = lists[l];
                results.m_SceneOutput.lists[l] = CullingIndexList{sceneOut[l].data(), 0, (int)sceneOut[l].size()};
            }
        }
    };

    // The camera as scene culling sees it and as shadow culling sees it, built from the same
    // projection and planes so that both agree. The parameters point at the layerCull member, so a
    // setup is passed by reference; a copy would refer back to its source.
    struct CameraSetup
    {
        CullingParameters params;
        LayerCullData layerCull = {};
        ShadowCullCameraInput input = {};

        CameraSetup()
        {
            Matrix4x4f projection;
            // The camera sits at the origin and looks down -z from 1 to 80. The box centres run
            // from z = -90 to 10, so some boxes lie behind the camera and some beyond the far
            // plane, besides those off to the sides.
            projection.SetPerspective(60.0f, 1.0f, 1.0f, 80.0f);
            Plane planes[6];
            ExtractProjectionPlanes(projection, planes);
            params.SetCullingPlanes(planes, 6);
            params.cullingMask = ~(1u << 7);
            layerCull.layerCullMode = kLayerCullSpherical;
            // Only layer 3 has a distance limit. The other entries stay 0, which means no limit:
            // the plain loop in the first test applies none to them.
            layerCull.layerCullDistances[3] = 20.0f;
            params.layerCull = &layerCull;
            params.distanceMode = kLayerCullSpherical;

            input.position = Vector3f(0, 0, 0);
            input.forward = Vector3f(0, 0, -1);
            input.worldToCamera = Matrix4x4f(Matrix4x4f::kIdentity);
            input.cameraToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
            input.projection = projection;
            // The view is the identity, so the view projection is the projection itself.
            input.viewProjection = projection;
            for (int i = 0; i < 6; ++i)
                input.frustumPlanes[i] = planes[i];
            input.farPlaneDistance = 80.0f;
            input.fieldOfView = 60.0f;
            input.nearClip = 1.0f;
            input.farClip = 80.0f;
        }
    };

    std::vector<int> Listed(const CullingIndexList& list)
    {
        return std::vector<int>(list.indices, list.indices + list.count);
    }

    // Runs scene culling once and returns copies of the output lists. With a null dispatcher the
    // caller kicks nothing, but the fence is waited on either way, so the lists are complete
    // before they are read.
    std::vector<std::vector<int>> RunSceneCulling(DispatchScene& scene, const CameraSetup& camera, bool withDispatcher)
    {
        CullResults results;
        scene.Bind(results);
        if (withDispatcher)
        {
            JobBatchDispatcher dispatcher;
            ScheduleSceneCulling(&dispatcher, JobFence(), camera.params, results);
            // The batched jobs are kicked before the wait, so that the fence below is not waited
            // on while its jobs are still held in the dispatcher.
            dispatcher.KickJobs();
            SyncFence(results.m_SceneCullingFence);
        }
        else
        {
            ScheduleSceneCulling(nullptr, JobFence(), camera.params, results);
            SyncFence(results.m_SceneCullingFence);
        }
        std::vector<std::vector<int>> out;
        for (int l = 0; l < kRendererListCount; ++l)
            out.push_back(Listed(results.m_SceneOutput.lists[l]));
        return out;
    }

    // What one light produced, copied out so that it outlives the index arrays, which are local to
    // the run.
    struct LightRun
    {
        std::vector<std::vector<int>> lists;
        MinMaxBox bounds;
        int planeCount;
    };

    // Culls the casters of a point, a spot and a directional light that share position, range and
    // mask, so that differences between their lists come from the light type. withOcclusion picks
    // the other scheduling function, which takes the same arguments.
    std::vector<LightRun> RunCasterCulling(DispatchScene& scene, const CameraSetup& camera, bool withDispatcher, bool withOcclusion = false)
    {
        ShadowCullData cullData;
        // The fourth argument switches shadows on; the test for the case without shadows passes
        // false here.
        SetupShadowCullData(camera.input, scene.lists, nullptr, true, cullData, 60.0f);
        // The lights keep pointers into the inner vectors. When the outer vector grows, the inner
        // ones are moved and keep their heap buffers, so those pointers stay valid. An inner
        // vector must not be resized after its list has been set.
        std::vector<std::vector<int>> storage;
        std::vector<ShadowCasterCullingLight> lights(3);
        const int types[3] = {kLightPoint, kLightSpot, kLightDirectional};
        for (int i = 0; i < 3; ++i)
        {
            ShadowCasterCullingLight& light = lights[i];
            light = ShadowCasterCullingLight();
            light.lightType = types[i];
            light.position = Vector3f(5, 10, -30);
            light.direction = Normalize(Vector3f(0.3f, -1.0f, -0.2f));
            light.range = 35.0f;
            light.spotAngle = 70.0f;
            // Looking down -y from the light: the light's z runs along world -y.
            Matrix4x4f lightToWorld(Matrix4x4f::kIdentity);
            // Together with the untouched x axis this is a pure rotation: local y goes to world +z
            // and local z to world -y. The fourth column repeats light.position, and both have to
            // be changed together.
            lightToWorld.Get(1, 1) = 0; lightToWorld.Get(1, 2) = -1; lightToWorld.Get(2, 1) = 1; lightToWorld.Get(2, 2) = 0;
            lightToWorld.Get(0, 3) = 5; lightToWorld.Get(1, 3) = 10; lightToWorld.Get(2, 3) = -30;
            InvertMatrix4x4Full(lightToWorld, light.worldToLight);
            // Every layer except 9, a different one from the layer 7 that the camera masks out, so
            // the light's own mask can be checked separately.
            light.cullingMask = ~(1u << 9);
            light.needsCasterBounds = true;
            for (int l = 0; l < kRendererListCount; ++l)
            {
                storage.emplace_back(scene.lists[l].count + 1, -1);
                light.casterLists[l] = CullingIndexList{storage.back().data(), 0, (int)storage.back().size()};
            }
        }
        if (withDispatcher)
        {
            JobBatchDispatcher dispatcher;
            (withOcclusion ? ScheduleShadowCasterCullingWithOcclusion : ScheduleShadowCasterCulling)(&dispatcher, JobFence(), cullData, camera.params, lights.data(), 0, 3);
            // Has to happen before the dispatcher goes out of scope. The wait can come later,
            // since it goes through the fence of each light.
            dispatcher.KickJobs();
        }
        else
        {
            (withOcclusion ? ScheduleShadowCasterCullingWithOcclusion : ScheduleShadowCasterCulling)(nullptr, JobFence(), cullData, camera.params, lights.data(), 0, 3);
        }
        std::vector<LightRun> runs;
        for (ShadowCasterCullingLight& light : lights)
        {
            // Lists, bounds and plane count may be read only after the light's own fence. Waiting
            // for all three here also keeps the jobs from outliving cullData and storage, which
            // are locals.
            SyncFence(light.fence);
            LightRun run;
            for (int l = 0; l < kRendererListCount; ++l)
                run.lists.push_back(Listed(light.casterLists[l]));
            run.bounds = light.casterBounds;
            run.planeCount = light.cullingPlaneCount;
            runs.push_back(run);
        }
        return runs;
    }
}

TEST(CullingDispatch, SceneAndCasterListsAreTheSameWithoutAndWithWorkers)
{
    // The serial runs are a baseline only while no job system exists, so a test that creates one
    // has to destroy it again.
    ASSERT_FALSE(IsJobSystemCreated());
    DispatchScene scene;
    CameraSetup camera;
    EXPECT_EQ(4, CountNonEmptyLists(scene.lists));

    // The plain loop the jobs must reproduce.
    std::vector<std::vector<int>> expected(kRendererListCount);
    for (int l = 0; l < kRendererListCount; ++l)
    {
        for (int i = 0; i < scene.lists[l].count; ++i)
        {
            const SceneNode& node = scene.nodes[l][i];
            const AABB& box = scene.bounds[l][i];
            if (node.GetShadowCastingMode() == 3 || node.m_Layer == 7)
                continue;
            // 400 is the square of layer 3's limit of 20. The distance is taken from the camera at
            // the origin to the centre of the box; its extent does not count.
            if (node.m_Layer == 3 && SqrMagnitude(box.m_Center) > 400.0f)
                continue;
            if (!BoxInsidePlanes(box, camera.input.frustumPlanes, 6))
                continue;
            // Indices are collected in ascending order, and the comparison below is exact, so the
            // jobs must deliver the same order and not just the same set.
            expected[l].push_back(i);
        }
    }
    // Makes sure the scene is a useful one: many nodes pass, and some are culled.
    ASSERT_GT(expected[0].size(), 100u);
    ASSERT_LT(expected[0].size(), scene.lists[0].count);

    const std::vector<std::vector<int>> serial = RunSceneCulling(scene, camera, false);
    EXPECT_EQ(expected, serial);
    const std::vector<LightRun> serialCasters = RunCasterCulling(scene, camera, false);

    // Point light casters: the casting, layer-allowed nodes in the camera's shadow volume whose
    // box meets the light's sphere.
    for (int l = 0; l < kRendererListCount; ++l)
    {
        // Light 0 is the point light. Its sphere has radius 35 around (5, 10, -30), and squared
        // distances spare the root.
        for (int i : serialCasters[0].lists[l])
        {
            const SceneNode& node = scene.nodes[l][i];
            EXPECT_NE(0u, node.GetShadowCastingMode());
            EXPECT_NE(9, node.m_Layer);
            EXPECT_LT(SqrDistanceToAABB(Vector3f(5, 10, -30), scene.bounds[l][i]), 35.0f * 35.0f);
        }
    }
    // Spot light casters: inside the cone pointing down from (5, 10, -30) with a 70 degree angle
    // and range 35, so below the light and within the frustum's far corners.
    const float coneReach = 35.0f / std::cos(35.0f * 3.14159265f / 180.0f);
    for (int l = 0; l < kRendererListCount; ++l)
    {
        for (int i : serialCasters[1].lists[l])
        {
            const AABB& box = scene.bounds[l][i];
            EXPECT_LE(box.m_Center.y - box.m_Extent.y, 10.0f);
            EXPECT_LE(SqrDistanceToAABB(Vector3f(5, 10, -30), box), coneReach * coneReach * 1.01f);
            // Not wholly outside one of the four side planes (each slanted 35 degrees off -y).
            const float spread = (10.0f - (box.m_Center.y - box.m_Extent.y)) * std::tan(35.0f * 3.14159265f / 180.0f) + 1e-3f;
            // The spread is the half width of the frustum at the box's lowest point, where it is
            // widest for that box. For a bottom at y = -10 that is 20 * tan(35 degrees), about 14,
            // so the centre may lie 14 plus the box's own extent away from the axis.
            EXPECT_LE(std::fabs(box.m_Center.x - 5.0f) - box.m_Extent.x, spread);
            EXPECT_LE(std::fabs(box.m_Center.z + 30.0f) - box.m_Extent.z, spread);
        }
    }
    for (const LightRun& run : serialCasters)
    {
        ASSERT_LE(run.planeCount, (int)kMaxShadowCullingPlanes);
        ASSERT_FALSE(run.lists[0].empty());
        // The caster bounds are the bounds of the listed casters.
        MinMaxBox expectedBounds = MinMaxBox::Empty();
        for (int l = 0; l < kRendererListCount; ++l)
        {
            // The list type holds a mutable pointer, so the const has to be cast away. The
            // capacity equals the count, which leaves no room to append.
            int* data = const_cast<int*>(run.lists[l].data());
            const CullingIndexList list = {data, (int)run.lists[l].size(), (int)run.lists[l].size()};
            const MinMaxBox box = ComputeListBounds(scene.bounds[l].data(), list);
            AccumulateMinMaxBounds(&box, 1, &expectedBounds);
        }
        // Exact equality is fair here: minimum and maximum give the same floats however the boxes
        // are grouped, so it does not matter how the work was split into batches.
        EXPECT_EQ(expectedBounds, run.bounds);
    }
    // The three light types give three different lists (sphere, volume, none).
    EXPECT_NE(serialCasters[0].lists[0], serialCasters[2].lists[0]);
    EXPECT_NE(serialCasters[1].lists[0], serialCasters[2].lists[0]);

    // The occlusion variant filters by masks, distances and caster rules only: every caster the
    // plane and light tests keep is in it, and nothing that casts no shadow.
    const std::vector<LightRun> serialOcclusion = RunCasterCulling(scene, camera, false, true);
    for (size_t light = 0; light < serialOcclusion.size(); ++light)
    {
        for (int l = 0; l < kRendererListCount; ++l)
        {
            const std::vector<int>& all = serialOcclusion[light].lists[l];
            // This variant skips the plane and light tests, so its lists must contain the stricter
            // ones. binary_search relies on the indices being in ascending order.
            for (int i : serialCasters[light].lists[l])
                EXPECT_TRUE(std::binary_search(all.begin(), all.end(), i));
            for (int i : all)
                EXPECT_NE(0u, scene.nodes[l][i].GetShadowCastingMode());
        }
    }

    // Created only now, after all baselines have been taken. From here on the same scene and
    // camera are culled with workers and compared with the stored results.
    CreateJobSystem();
    ASSERT_GT(GetJobWorkerCount(), 0);
    {
        const std::vector<LightRun> parallelOcclusion = RunCasterCulling(scene, camera, true, true);
        for (size_t i = 0; i < parallelOcclusion.size(); ++i)
        {
            EXPECT_EQ(serialOcclusion[i].lists, parallelOcclusion[i].lists);
            EXPECT_EQ(serialOcclusion[i].bounds, parallelOcclusion[i].bounds);
        }
    }
    EXPECT_EQ(serial, RunSceneCulling(scene, camera, true));
    // Workers without a dispatcher are a case of their own: the jobs are scheduled directly and
    // must still give the serial lists.
    EXPECT_EQ(serial, RunSceneCulling(scene, camera, false));
    for (bool dispatcher : {true, false})
    {
        const std::vector<LightRun> parallel = RunCasterCulling(scene, camera, dispatcher);
        ASSERT_EQ(serialCasters.size(), parallel.size());
        for (size_t i = 0; i < parallel.size(); ++i)
        {
            EXPECT_EQ(serialCasters[i].lists, parallel[i].lists) << "light " << i;
            EXPECT_EQ(serialCasters[i].bounds, parallel[i].bounds) << "light " << i;
        }
    }
    // The job system is process-wide. The occlusion test further down counts on starting without
    // workers, so it has to be gone by then.
    StopJobSystem();
    DestroyJobSystem();
}

TEST(CullingDispatch, NoShadowsNoListsAndTheOcclusionFallback)
{
    DispatchScene scene;
    CameraSetup camera;
    ShadowCullData cullData;
    SetupShadowCullData(camera.input, scene.lists, nullptr, false, cullData, 60.0f);
    ShadowCasterCullingLight light = ShadowCasterCullingLight();
    int store[4] = {-1, -1, -1, -1};
    // The list claims 3 entries out of 4 beforehand. A run that reset or filled it would change
    // that count.
    light.casterLists[0] = CullingIndexList{store, 3, 4};
    ScheduleShadowCasterCulling(nullptr, JobFence(), cullData, camera.params, &light, 0, 1);
    EXPECT_EQ(3, light.casterLists[0].count);  // untouched: no shadows, nothing scheduled

    // An output array too small for its list is refused with an error, not overrun.
    CullResults results;
    scene.Bind(results);
    // Room for 2 indices against a list of 2999 nodes.
    int tiny[2];
    results.m_SceneOutput.lists[0] = CullingIndexList{tiny, 0, 2};
    results.m_SceneOutput.useOcclusionCulling = true;
    {
        LogCapture log;
        ScheduleSceneCulling(nullptr, JobFence(), camera.params, results);
        log.Expect(kLogTypeError, "Culling list 0 holds 2999 nodes but its output has room for 2");
    }
    // No job system exists here, so the work ran on this thread and the counts can be read without
    // a wait. The refused list ends up empty, while list 2 is culled as usual: one bad output does
    // not stop the others.
    EXPECT_EQ(0, results.m_SceneOutput.lists[0].count);
    EXPECT_GT(results.m_SceneOutput.lists[2].count, 0);
    // The flag was set although no occlusion module is registered. Scene culling falls back to the
    // planes and clears it, so later readers do not take the lists for occlusion results.
    EXPECT_FALSE(results.m_SceneOutput.useOcclusionCulling);

    results.m_SceneOutput.useOcclusionCulling = true;
    JobFence fence;
    OcclusionSceneData occlusion;
    // Without a module nothing is scheduled: the fence stays empty and the flag is cleared at once
    // on the calling thread.
    ScheduleOcclusionVisibility(fence, &occlusion, results);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_FALSE(results.m_SceneOutput.useOcclusionCulling);

    // None or two workers give one job and three give six. Passing true keeps it at one job even
    // with eight workers.
    EXPECT_EQ(1, GetOcclusionVisibilityJobCount(0, false));
    EXPECT_EQ(1, GetOcclusionVisibilityJobCount(2, false));
    EXPECT_EQ(6, GetOcclusionVisibilityJobCount(3, false));
    EXPECT_EQ(1, GetOcclusionVisibilityJobCount(8, true));
}

namespace
{
    // A stand-in occlusion module: even node indices are visible to its queries, and its scene
    // visibility leaves every third node of list 0.
    struct FakeOcclusion
    {
        // The counters are atomic because the callbacks may run on several workers at once. They
        // are not reset between runs, so the expected values further down are running totals.
        std::atomic<int> opened{0};
        std::atomic<int> closed{0};
        std::atomic<int> computed{0};
        std::atomic<int> released{0};
        // A plain bool, because the test changes it only between runs, when no callback is active.
        bool fail = false;
        // Only its address matters: it serves as the context pointer, which lets the close
        // callback check that it got back what the open callback returned.
        int token = 0;
    };
    FakeOcclusion g_FakeOcclusion;

    OcclusionCullingInterface MakeFakeOcclusion()
    {
        // The callbacks are lambdas without captures, as they must convert to plain function
        // pointers. Their state comes in through userData.
        OcclusionCullingInterface occlusion = {};
        occlusion.userData = &g_FakeOcclusion;
        occlusion.openQueryContext = [](void* user) -> void* {
            static_cast<FakeOcclusion*>(user)->opened++;
            return &static_cast<FakeOcclusion*>(user)->token;
        };
        occlusion.closeQueryContext = [](void* user, void* context) {
            EXPECT_EQ(&static_cast<FakeOcclusion*>(user)->token, context);
            static_cast<FakeOcclusion*>(user)->closed++;
        };
        occlusion.filterNodes = [](void*, void* context, const SceneNode*, CullingIndexList& list) {
            EXPECT_NE(nullptr, context);
            // Compacts the list in place. The write position does not pass the read position, so
            // no unread entry is lost and the order is kept: 1, 2, 3, 4 becomes 2, 4 with a count
            // of 2.
            int kept = 0;
            for (int i = 0; i < list.count; ++i)
                if (list.indices[i] % 2 == 0)
                    list.indices[kept++] = list.indices[i];
            list.count = kept;
        };
        occlusion.createVisibilityContext = [](void* user) -> void* { return &static_cast<FakeOcclusion*>(user)->token; };
        occlusion.releaseVisibilityContext = [](void* user, void*) { static_cast<FakeOcclusion*>(user)->released++; };
        occlusion.computeVisibility = [](void* user, void*, int, int) {
            static_cast<FakeOcclusion*>(user)->computed++;
            return !static_cast<FakeOcclusion*>(user)->fail;
        };
        occlusion.mergeVisibility = [](void*, void* const*, int, CullResults& results) {
            // Replaces list 0 with 0, 3, 6 and so on up to 2997, which makes 1000 entries for 2999
            // nodes. Scene culling then takes this list as its input.
            CullingIndexList& list0 = results.m_SceneOutput.lists[kRendererListScene];
            list0.count = 0;
            for (int i = 0; i < results.m_SceneLists[kRendererListScene].count; i += 3)
                list0.indices[list0.count++] = i;
        };
        return occlusion;
    }

    std::vector<std::vector<int>> RunOcclusionCulling(DispatchScene& scene, const CameraSetup& camera)
    {
        CullResults results;
        scene.Bind(results);
        results.m_SceneOutput.useOcclusionCulling = true;
        OcclusionSceneData occlusionScene;
        occlusionScene.context = &g_FakeOcclusion.token;
        JobFence visibility;
        // Visibility has to be finished before scene culling starts, since the merge writes list 0
        // and the flag decides which path the culling takes. The flag must still be set after the
        // wait, otherwise the planes would answer instead.
        ScheduleOcclusionVisibility(visibility, &occlusionScene, results);
        SyncFence(visibility);
        EXPECT_TRUE(results.m_SceneOutput.useOcclusionCulling);
        ScheduleSceneCulling(nullptr, JobFence(), camera.params, results);
        SyncFence(results.m_SceneCullingFence);
        std::vector<std::vector<int>> out;
        for (int l = 0; l < kRendererListCount; ++l)
            out.push_back(Listed(results.m_SceneOutput.lists[l]));
        return out;
    }
}

TEST(CullingDispatch, OcclusionAnswersListZeroAndSplitsListOneByPartitionKey)
{
    // Registered by pointer, so this local has to stay alive until the interface is set back to
    // null at the end of the test.
    const OcclusionCullingInterface occlusion = MakeFakeOcclusion();
    SetOcclusionCullingInterface(&occlusion);
    DispatchScene scene;
    CameraSetup camera;

    // The rules that hold whoever decides visibility: casting mode, layer mask and layer distance.
    // The frustum is left out, because it applies only to nodes the module does not answer for.
    auto drawn = [&](int l, int i) {
        const SceneNode& node = scene.nodes[l][i];
        return node.GetShadowCastingMode() != 3 && node.m_Layer != 7 && !(node.m_Layer == 3 && SqrMagnitude(scene.bounds[l][i].m_Center) > 400.0f);
    };
    std::vector<std::vector<int>> expected(kRendererListCount);
    // Takes the same steps of three as the merge and then applies the common rules: node 3 is
    // visible to the module but has casting mode 3, so it drops out, while node 6 stays.
    for (int i = 0; i < scene.lists[0].count; i += 3)
        if (drawn(0, i))
            expected[0].push_back(i);
    for (int i = 0; i < scene.lists[1].count; ++i)
    {
        // List 1 is split. Nodes with a partition key go to the module, which keeps even indices
        // without looking at the planes. Nodes with key 0, such as node 5, are tested against the
        // frustum.
        const bool known = scene.nodes[1][i].GetPartitionKey() != 0;
        const bool visible = known ? i % 2 == 0 : BoxInsidePlanes(scene.bounds[1][i], camera.input.frustumPlanes, 6);
        if (drawn(1, i) && visible)
            expected[1].push_back(i);
    }
    // From list 2 on the module answers for every node, whatever its partition key, so no plane
    // test is expected.
    for (int l = 2; l < kRendererListCount; ++l)
        for (int i = 0; i < scene.lists[l].count; ++i)
            if (drawn(l, i) && i % 2 == 0)
                expected[l].push_back(i);

    EXPECT_EQ(expected, RunOcclusionCulling(scene, camera));
    EXPECT_EQ(1, g_FakeOcclusion.computed.load());  // no workers: one visibility job
    // One query context serves the whole run, not one per list or batch, and it is closed again.
    EXPECT_EQ(1, g_FakeOcclusion.opened.load());
    EXPECT_EQ(1, g_FakeOcclusion.closed.load());

    CreateJobSystem();
    const int workers = GetJobWorkerCount();
    EXPECT_EQ(expected, RunOcclusionCulling(scene, camera));
    // The totals include the first run. With three workers there are 6 jobs, so computed is 1 + 6
    // = 7 and released is 5: the context supplied by occlusionScene is not released, and the first
    // run, with its single job, released none.
    EXPECT_EQ(1 + GetOcclusionVisibilityJobCount(workers, false), g_FakeOcclusion.computed.load());
    EXPECT_EQ(GetOcclusionVisibilityJobCount(workers, false) - 1, g_FakeOcclusion.released.load());
    EXPECT_EQ(2, g_FakeOcclusion.closed.load());

    // A failed visibility job switches occlusion culling off.
    g_FakeOcclusion.fail = true;
    CullResults results;
    scene.Bind(results);
    results.m_SceneOutput.useOcclusionCulling = true;
    OcclusionSceneData occlusionScene;
    JobFence visibility;
    ScheduleOcclusionVisibility(visibility, &occlusionScene, results);
    // Here the jobs themselves find the failure, so the flag is settled only after the wait,
    // unlike the fallback without a module, which clears it immediately.
    SyncFence(visibility);
    EXPECT_FALSE(results.m_SceneOutput.useOcclusionCulling);
    StopJobSystem();
    DestroyJobSystem();
    // Cleared last, after the workers have stopped, so no callback can still be running when the
    // local interface goes out of scope.
    SetOcclusionCullingInterface(nullptr);
}
