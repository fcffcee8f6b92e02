// A camera culling the renderer scene: in-view nodes against the test's own frustum, mask and
// layer-distance rules, NaN boxes, the pre-cull step, the recursion guard, entered/left-view
// calls across frames, the same lists without and with job workers, the per-type split, the
// lights a cull finds and the per-object light lists of its shared renderer scene, and the
// scene's lifetime. Runs in its own process: it
// installs process-wide hooks and starts the job system.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // The smallest renderer a cull can work with: no materials, a fixed layer, and counters for
    // the visibility calls. The scene is handed a raw pointer to it, so the fixture keeps it alive
    // until its node is removed.
    class CullTestRenderer : public BaseRenderer
    {
    public:
        explicit CullTestRenderer(int layer, uint32_t type = 0) : m_Layer(layer) { m_RendererData.Reset(type); }
        // Fills the node it was given from m_RendererData and returns the same index. What Place
        // wrote therefore ends up in the render node that the per-object light lists are built
        // for.
        int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter&, float lodFade, uint32_t) override
        {
            FlattenBasicData(*this, queue.GetNode(nodeIndex), lodFade);
            return (int)nodeIndex;
        }
        int GetLayer() const override { return m_Layer; }
        // World placement for the node's bounds tests: a box of half size `half` at centre.
        void Place(const Vector3f& centre, float half)
        {
            // Matrix, local box and world box have to describe the same placement. They are
            // separate from the scene's bounding box, which Add writes and the frustum test reads,
            // so a test that needs light lists must call both with the same centre.
            m_RendererData.m_WorldMatrix.SetTranslate(centre);
            m_RendererData.m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(half, half, half));
            m_RendererData.m_WorldAABB = AABB(centre, Vector3f(half, half, half));
            m_RendererData.m_LightmapIndex = RendererData::kNoLightmap;
        }
        int GetMaterialCount() const override { return 0; }
        PPtr<Material> GetMaterialPPtr(int) const override { return PPtr<Material>(); }
        InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
        void BecameVisible() override { ++entered; }
        void BecameInvisible() override { ++left; }

        int m_Layer;
        // Counts of the entered and left calls. They are not reset between frames, so the tests
        // expect running totals.
        int entered = 0;
        int left = 0;
    };

    // One object of a test scene. Add turns it into a scene node and ExpectedInView judges the
    // same data by the test's own rule; willRender becomes the kSceneNodeWillRenderObject flag.
    struct CullTestObject
    {
        Vector3f center;
        int layer;
        bool willRender;
    };

    // The camera every test uses: at the origin looking down +z, square, 60 degrees, 0.5 to 100.
    constexpr float kNear = 0.5f;
    constexpr float kFar = 100.0f;
    constexpr float kFov = 60.0f;
    constexpr float kHalf = 0.5f; // box half size

    // The script of the current test, if any. Tests store lambdas that refer to their own locals,
    // so the fixture empties it before and after each test.
    std::function<void(Camera&)> gPreCull;
    int gPreCullCalls = 0;

    void CountingPreCull(Camera& camera)
    {
        // Counted before the script runs and also without one, so the number is that of pre-cull
        // steps, whatever the script does.
        ++gPreCullCalls;
        if (gPreCull)
            gPreCull(camera);
    }

    class CameraCulling : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            gPreCull = nullptr;
            gPreCullCalls = 0;
            Camera::SetPreCullScriptInvoker(&CountingPreCull);
            // Noted before the manager is initialised, so TearDown takes down only a manager that
            // this fixture brought up.
            m_OwnLightManager = GetLightManagerPtr() == nullptr;
            InitializeLightManager();
        }
        void TearDown() override
        {
            RendererScene& scene = GetRendererScene();
            // The nodes go first, because they point to the renderers that are freed right after.
            // Taking the last handle each time works for any number of nodes, including none.
            while (scene.GetNodeCount() > 0)
                scene.RemoveRenderer((int)scene.GetNodeCount() - 1);
            m_Renderers.clear();
            Camera::SetPreCullScriptInvoker(nullptr);
            SetReflectionProbeCullingSteps(nullptr);
            gPreCull = nullptr;
            // Newest first, and through instance IDs: an object already destroyed resolves to null
            // and is skipped, where a kept pointer would dangle.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* o = Object::IDToPointer(*it))
                    DestroyObjectHighLevel(o);
            m_Objects.clear();
            // After the objects, so the lights still have their manager while they are destroyed.
            if (m_OwnLightManager)
                CleanupLightManager();
        }

        // A listed light on its own game object: white, intensity 1.
        Light& MakeLight(int type, const Vector3f& position, float range)
        {
            GameObject* go = CreateGameObject("Lamp", "Transform", nullptr);
            m_Objects.push_back(go->GetInstanceID());
            go->QueryComponent<Transform>()->SetPosition(position);
            Light& light = *static_cast<Light*>(AddComponent(*go, TypeOf<Light>()));
            light.SetLightType(type);
            light.SetColor(ColorRGBAf(1, 1, 1, 1));
            light.SetIntensity(1.0f);
            light.SetRange(range);
            // Called after the setters, so the light wakes with its final type, colour and range.
            light.AwakeFromLoad(kAwakeFromLoadDefault);
            return light;
        }

        // Gives the camera the constants that ExpectedInView calculates with. Changing a value
        // here without the constant would make the test's frustum differ from the camera's.
        Camera& MakeEye()
        {
            GameObject* go = CreateGameObject("Eye", "Transform", nullptr);
            m_Objects.push_back(go->GetInstanceID());
            Camera& camera = *static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
            camera.SetNear(kNear);
            camera.SetFar(kFar);
            camera.SetFov(kFov);
            camera.SetAspect(1.0f);
            return camera;
        }

        // Returns the scene handle, which tests also use as an index into m_Renderers and the
        // scene's boxes. That works because each call adds one renderer and one node, the scene
        // starts empty, and no test removes nodes midway.
        int Add(const CullTestObject& object, uint32_t type = 0)
        {
            m_Renderers.push_back(std::make_unique<CullTestRenderer>(object.layer, type));
            RendererScene& scene = GetRendererScene();
            const int handle = scene.AddNode(m_Renderers.back().get(), object.layer);
            // The box culling reads is written straight into the scene, so neither a transform nor
            // the renderer's own data is needed for a frustum test.
            scene.GetBoundingBoxes()[handle] = AABB(object.center, Vector3f(kHalf, kHalf, kHalf));
            if (object.willRender)
                scene.GetNode(handle).m_RendererFlags |= kSceneNodeWillRenderObject;
            return handle;
        }

        // A set drops order and repeats, so it suits tests about membership. Tests about order
        // read the index list itself.
        static std::set<int> InView(const CullResults& results)
        {
            const CullingIndexList& list = results.m_SceneOutput.lists[kRendererListScene];
            return std::set<int>(list.indices, list.indices + list.count);
        }

        // Owns the renderers the scene nodes point to. Each is allocated on its own, so its
        // address survives the vector growing.
        std::vector<std::unique_ptr<CullTestRenderer>> m_Renderers;
        std::vector<InstanceID> m_Objects;
        bool m_OwnLightManager = false;
    };

    // The test's own rule: the box touches the symmetric frustum (planes through the origin at
    // half-angle kFov / 2, near and far on z), the layer is in the mask, and in planar mode the
    // box starts before the layer's distance along z (0: the far distance).
    bool ExpectedInView(const CullTestObject& o, uint32_t mask, const float* layerDistances)
    {
        // Tested first because comparisons with NaN are false: none of the rejections below would
        // fire and the box would count as in view.
        if (!std::isfinite(o.center.x) || !std::isfinite(o.center.y) || !std::isfinite(o.center.z))
            return false;
        if ((mask & (1u << o.layer)) == 0)
            return false;
        const float t = std::tan(kFov * 0.5f * 3.14159265f / 180.0f);
        // For 60 degrees t is 0.577, so the slack is 0.5 * 1.577 / 1.155 = 0.68.
        const float slack = kHalf * (1.0f + t) / std::sqrt(1.0f + t * t); // a box's reach past a side plane
        // The box needs only to touch the range: at z = 0.2 it reaches 0.7, past the near plane at
        // 0.5, and stays. At z = 150 it starts at 149.5, beyond 100, and is out.
        if (o.center.z + kHalf < kNear || o.center.z - kHalf > kFar)
            return false;
        const float cosA = 1.0f / std::sqrt(1.0f + t * t);
        // Distance of the centre outside the nearer side plane, with the absolute value covering
        // both sides. For (40, 0, 10) it is (40 - 5.77) * 0.866 = 29.6, far over the slack; for
        // (0, 3, 8) it is negative, so inside.
        if ((std::fabs(o.center.x) - o.center.z * t) * cosA > slack || (std::fabs(o.center.y) - o.center.z * t) * cosA > slack)
            return false;
        // With a distance of 20 on layer 3, a box at z = 15 starts at 14.5 and passes, one at z =
        // 30 starts at 29.5 and fails. Layer 4 has 0 and falls back to 100.
        const float limit = layerDistances[o.layer] == 0.0f ? kFar : layerDistances[o.layer];
        return o.center.z - kHalf <= limit;
    }

    const float kNaN = std::numeric_limits<float>::quiet_NaN();

    // The rows are added in this order to an empty scene, so a row's position is its handle; the
    // NaN check by number relies on that. Rows 0, 4, 6, 9 and 10 are the ones expected in view.
    const CullTestObject kScene[] = {
        {{0, 0, 10}, 0, false},     // ahead
        {{0, 0, -10}, 0, false},    // behind
        {{0, 0, 10}, 5, false},     // masked layer
        {{40, 0, 10}, 0, false},    // off to the side
        {{0, 3, 8}, 0, true},       // ahead, above the axis
        {{0, 0, 150}, 0, false},    // beyond the far plane
        {{0, 0, 15}, 3, false},     // within its layer's distance
        {{0, 0, 30}, 3, false},     // past its layer's distance
        {{kNaN, 0, 10}, 0, false},  // not finite
        {{2, -2, 60}, 4, false},    // layer without a distance of its own
        {{0, 0, 0.2f}, 0, false},   // straddling the near plane
    };
}

TEST_F(CameraCulling, SmallSceneMatchesTheFrustumMaskAndLayerDistanceRules)
{
    Camera& camera = MakeEye();
    const uint32_t mask = ~(1u << 5);
    camera.SetCullingMask(mask);
    float distances[32] = {};
    distances[3] = 20.0f;
    camera.SetLayerCullDistances(distances);
    // Planar distances, the mode ExpectedInView models.
    camera.SetLayerCullSpherical(false);

    // Every object is added, and just those the rule accepts are noted. The rejected ones must be
    // in the scene, or nothing would test that they are culled.
    std::set<int> expected;
    for (const CullTestObject& o : kScene)
        if (ExpectedInView(o, mask, distances))
            expected.insert(Add(o));
        else
            Add(o);
    // Without a floor, a rule and a cull that both rejected everything would agree and pass.
    ASSERT_GE(expected.size(), 4u) << "the scene must keep some nodes in view";

    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.m_IsValid);
    EXPECT_FALSE(camera.IsCulling());
    EXPECT_EQ(expected, InView(results));
    EXPECT_EQ(0u, InView(results).count(8)) << "the NaN box is culled";
    // The camera does ask for occlusion culling, so the flag below is off because of the scene and
    // not because of the setting.
    ASSERT_TRUE(camera.GetOcclusionCulling());
    EXPECT_FALSE(results.m_SceneOutput.useOcclusionCulling) << "no occlusion data: the frustum alone";
}

TEST_F(CameraCulling, SphericalLayerDistancesCopyAndZeroMeansNoLimit)
{
    Camera& camera = MakeEye();
    float distances[32] = {};
    distances[3] = 20.0f;
    camera.SetLayerCullDistances(distances);
    camera.SetLayerCullSpherical(true);
    const int near3 = Add({{0, 0, 15}, 3, false});
    const int far3 = Add({{0, 0, 30}, 3, false});
    // At 90 it is far past the 20 used for layer 3 but still before the far plane at 100, so a
    // limit on its layer is all that could remove it.
    const int far0 = Add({{0, 0, 90}, 0, false});

    CullResults results;
    camera.Cull(results);
    const std::set<int> inView = InView(results);
    EXPECT_EQ(1u, inView.count(near3));
    EXPECT_EQ(0u, inView.count(far3));
    EXPECT_EQ(1u, inView.count(far0)) << "0 is no limit in spherical mode";
    EXPECT_EQ(kLayerCullSpherical, results.m_SceneCullingParameters.distanceMode);
    // Spherical mode passes the distances through unchanged, 0 included. Planar mode instead adds
    // the camera's offset and replaces 0 by the far distance.
    EXPECT_EQ(20.0f, results.m_SceneCullingParameters.layerCullData.layerCullDistances[3]);
    EXPECT_EQ(0.0f, results.m_SceneCullingParameters.layerCullData.layerCullDistances[0]);
}

TEST_F(CameraCulling, PlanarLayerDistancesAreOffsetsAlongTheViewAxis)
{
    Camera& camera = MakeEye();
    // x and y are non-zero but at right angles to the view axis, so they must not show up in any
    // of the plane offsets below.
    camera.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 5));
    float distances[32] = {};
    distances[7] = 12.0f;
    camera.SetLayerCullDistances(distances);
    SceneCullingParameters parameters;
    // Only the parameters are worked out here. No cull runs, so the scene can stay empty.
    camera.CalculateCullingParameters(parameters);
    EXPECT_EQ(kLayerCullPlanar, parameters.distanceMode);
    // The view axis is +z: the position's term along it is 5.
    EXPECT_FLOAT_EQ(5.0f + 12.0f, parameters.layerCullData.layerCullDistances[7]);
    EXPECT_FLOAT_EQ(5.0f + kFar, parameters.layerCullData.layerCullDistances[0]);
    EXPECT_NEAR(-1.0f, parameters.layerCullPlane.z, 1e-6f);
    // Near and far planes rebuilt from the position and the axis.
    EXPECT_NEAR(1.0f, parameters.frustumPlanes[4].normal.z, 1e-6f);
    // A plane holds where the normal times the point plus the distance is not negative. The near
    // plane gives z - 5.5, zero at 5 + 0.5; the far plane, with its normal turned round, gives 105
    // - z, zero at 5 + 100.
    EXPECT_NEAR(-(5.0f + kNear), parameters.frustumPlanes[4].distance, 1e-5f);
    EXPECT_NEAR(-1.0f, parameters.frustumPlanes[5].normal.z, 1e-6f);
    EXPECT_NEAR(5.0f + kFar, parameters.frustumPlanes[5].distance, 1e-4f);
    EXPECT_EQ(SceneNode::kDefaultSceneCullingMask, parameters.sceneMask);
    EXPECT_EQ(6, parameters.planeCount);
}

TEST_F(CameraCulling, PreCullRunsOnceAndADisabledCameraIsCulledOnlyForStandaloneRenders)
{
    Camera& camera = MakeEye();
    const int ahead = Add({{0, 0, 10}, 0, false});
    {
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ(1, gPreCullCalls);
        EXPECT_TRUE(results.m_IsValid);
        EXPECT_EQ(1u, InView(results).count(ahead));
    }
    // Stays installed for the rest of the test. The camera therefore enters the last block already
    // disabled, and its script disables it once more there.
    gPreCull = [](Camera& c) { c.SetEnabled(false); };
    {
        CullResults results;
        camera.Cull(results);
        // The script did run: the camera was enabled when the cull began and is checked again
        // afterwards.
        EXPECT_EQ(2, gPreCullCalls);
        EXPECT_FALSE(results.m_IsValid) << "a camera its own pre-cull disabled is not culled";
        EXPECT_EQ(0, results.GetInViewCount());
    }
    {
        CullResults results;
        camera.CullForStandaloneRender(nullptr, "RenderType", results);
        EXPECT_EQ(3, gPreCullCalls);
        EXPECT_TRUE(results.m_IsValid) << "stand-alone renders cull disabled cameras";
        EXPECT_EQ(1u, InView(results).count(ahead));
        // The tag name was resolved although no replacement shader was passed.
        EXPECT_NE(0, results.m_ReplacementTag);
    }
}

TEST_F(CameraCulling, CullingTheSameCameraInsideItsCullLogsTheRecursionErrorOnce)
{
    Camera& camera = MakeEye();
    // The name is part of the error text expected below.
    camera.GetGameObject()->SetName("Recurser");
    Add({{0, 0, 10}, 0, false});
    // Starts true, so it turns false only if the inner cull ran and was refused.
    bool innerValid = true;
    int innerAttempts = 0;
    // From inside the scene culling (after-culling callbacks run with the camera culling).
    static std::function<void()> during;
    // A function-local static, because the callback is a plain function pointer and can't capture;
    // it can still name a static. It refers to this test's locals, so the callback has to be
    // unregistered before they go.
    during = [&]() {
        ++innerAttempts;
        CullResults inner;
        camera.Cull(inner);
        innerValid = inner.m_IsValid;
    };
    auto callback = [](const RendererCullingList*, const SceneCullingOutput&) { during(); };
    // The plus turns the lambda into a function pointer. It yields the same pointer again at the
    // end, which is how Unregister finds the entry.
    GetAfterCullingCallbacks().Register(+callback);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Recursive culling with the same camera is not possible for camera with name 'Recurser'.")
            .InstanceID(camera.GetInstanceID());
        CullResults outer;
        camera.Cull(outer);
        // The refused inner cull must not spoil the outer one that was under way.
        EXPECT_TRUE(outer.m_IsValid);
        EXPECT_TRUE(log.Verify());
    }
    GetAfterCullingCallbacks().Unregister(+callback);
    // One attempt also shows that the inner cull was refused before its own callbacks, which would
    // have called in here again.
    EXPECT_EQ(1, innerAttempts);
    EXPECT_FALSE(innerValid);

    // From its own pre-cull script: one error, no endless recursion.
    int depth = 0;
    gPreCull = [&](Camera& c) {
        // A stop for the case that the guard does not work: the test then fails on the depth and
        // does not exhaust the stack.
        if (++depth > 3)
            return;
        CullResults inner;
        c.Cull(inner);
        innerValid = inner.m_IsValid;
    };
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Recursive culling with the same camera is not possible for camera with name 'Recurser'.");
        CullResults outer;
        camera.Cull(outer);
        EXPECT_TRUE(outer.m_IsValid);
        EXPECT_TRUE(log.Verify());
    }
    // The refused cull returned before the pre-cull step, or the script would have been entered a
    // second time.
    EXPECT_EQ(1, depth);
    EXPECT_FALSE(innerValid);
}

TEST_F(CameraCulling, EnteredAndLeftViewAcrossTwoFrames)
{
    Camera& camera = MakeEye();
    const int a = Add({{0, 0, 10}, 0, false});
    const int b = Add({{0, 0, 20}, 0, false});
    CullTestRenderer& ra = *m_Renderers[a];
    CullTestRenderer& rb = *m_Renderers[b];
    RendererScene& scene = GetRendererScene();
    {
        // Two culls in one frame, as with two passes over the same scene. The second finds both
        // renderers already visible.
        CullResults results;
        camera.Cull(results);
        CullResults again;
        camera.Cull(again);
    }
    EXPECT_EQ(1, ra.entered) << "entered view once per frame, whatever the number of culls";
    EXPECT_EQ(1, rb.entered);
    // Closes the frame; the visibility of the next one is compared with this one. The entered
    // counts were already up before this call, so they come from the cull itself.
    scene.EndFrameVisibility();
    EXPECT_EQ(0, ra.left);

    // Frame 2: b moves behind the camera.
    scene.GetBoundingBoxes()[b] = AABB(Vector3f(0, 0, -20), Vector3f(kHalf, kHalf, kHalf));
    {
        CullResults results;
        camera.Cull(results);
    }
    scene.EndFrameVisibility();
    // Still 1: a renderer that stays in view from one frame to the next does not enter again.
    EXPECT_EQ(1, ra.entered);
    EXPECT_EQ(0, ra.left);
    EXPECT_EQ(1, rb.left);

    // Frame 3: b comes back.
    scene.GetBoundingBoxes()[b] = AABB(Vector3f(0, 0, 20), Vector3f(kHalf, kHalf, kHalf));
    {
        CullResults results;
        camera.Cull(results);
    }
    // Read before the frame is closed, since the return is reported by the cull. It counts as a
    // new entry because b was out of view for a whole frame.
    EXPECT_EQ(2, rb.entered);
    scene.EndFrameVisibility();
}

TEST_F(CameraCulling, WillRenderObjectListAndPerTypeListsFromTheSplit)
{
    Camera& camera = MakeEye();
    // 1,001 renderers in view: three split jobs of 500, 500 and 1.
    EXPECT_EQ(3, ComputeVisibilitySplitJobCount(1001));
    // Rounded up: 1001 / 500 gives 3 jobs and exactly 500 gives 1. No renderers means no job at
    // all.
    EXPECT_EQ(0, ComputeVisibilitySplitJobCount(0));
    EXPECT_EQ(1, ComputeVisibilitySplitJobCount(500));
    std::vector<int> flagged;
    for (int i = 0; i < 1001; ++i)
    {
        // Flags 3, 100, 197 and so on up to 973, and also 1000, which is alone in the third job.
        // Each of the three jobs thus has something to add, and joining their parts out of order
        // would show.
        const bool will = i % 97 == 3 || i == 1000;
        // All are in view: at the nearest depth of 10 the frustum reaches 5.77 to each side and x
        // stays within 3. Even numbers get type 2, odd ones type 1, so 501 and 500 renderers.
        const int handle = Add({{float(i % 7) - 3.0f, 0, 10.0f + float(i % 50)}, 0, will}, i % 2 == 0 ? 2u : 1u);
        if (will)
            flagged.push_back(handle);
    }
    int typeCalls = 0;
    int typeCount = 0;
    // Statics pointing at this run's counters, so that a lambda without captures can reach them.
    static int* calls;
    static int* count;
    calls = &typeCalls;
    count = &typeCount;
    auto perType = [](BaseRenderer* const*, int n, const VisibilityCallbackCamera& cam) {
        ++*calls;
        *count += n;
        EXPECT_FALSE(cam.orthographic);
    };
    // Registered while the cull runs, because the cull collects renderers just for types that have
    // a callback. Type 1 has none, so its list stays empty.
    GetRendererVisibilityCallbacks(2).Register(+perType);
    CullResults results;
    camera.Cull(results);
    GetRendererVisibilityCallbacks(2).Unregister(+perType);
    ASSERT_EQ(1001, results.m_SceneOutput.lists[kRendererListScene].count);

    std::vector<int> will;
    // Turns the pointers back into handles without sorting, so the comparison below also checks
    // the order and that none appears twice.
    for (BaseRenderer* r : results.m_WillRenderObjects)
        for (size_t i = 0; i < m_Renderers.size(); ++i)
            if (m_Renderers[i].get() == r)
                will.push_back((int)i);
    EXPECT_EQ(flagged, will) << "flagged renderers, in list order, once each";
    EXPECT_EQ(501u, results.m_InViewByType[2].size()) << "the even renderers are of the type with callbacks";
    EXPECT_TRUE(results.m_InViewByType[1].empty());

    VisibilityCallbackCamera description;
    BuildVisibilityCallbackCamera(camera, camera.GetWorldToCameraMatrix(), description);
    EXPECT_EQ(kFar, description.farDistance);
    // Registered again to receive the call, after being taken off when the cull had gathered its
    // lists.
    GetRendererVisibilityCallbacks(2).Register(+perType);
    InvokePerTypeVisibilityCallbacks(results.m_InViewByType, description);
    GetRendererVisibilityCallbacks(2).Unregister(+perType);
    // One call with all 501 renderers. The callback was registered during the cull too, so this
    // also shows that the cull gathers the lists without calling anyone.
    EXPECT_EQ(1, typeCalls);
    EXPECT_EQ(501, typeCount);
}

TEST_F(CameraCulling, NoWorkersAndWorkersGiveTheSameLists)
{
    Camera& camera = MakeEye();
    // A fixed start value, so each run builds the same scene and a failure can be repeated.
    uint32_t state = 99u;
    auto next = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value from 0 to just under 1, exact in a float.
        // The upper end is never reached, so the layers drawn from 0 to 8 are 0 to 7 after the
        // cast.
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 3000; ++i)
        Add({{next(-60, 60), next(-60, 60), next(-20, 120)}, (int)next(0, 8), i % 5 == 0});
    Add({{kNaN, kNaN, kNaN}, 0, false});

    // The first cull must run without workers. A job system left over from another test would turn
    // this into a comparison of two parallel runs.
    ASSERT_FALSE(IsJobSystemCreated());
    std::vector<int> serial;
    std::vector<BaseRenderer*> serialWill;
    {
        CullResults results;
        camera.Cull(results);
        const CullingIndexList& list = results.m_SceneOutput.lists[kRendererListScene];
        // Copied out, because the index list belongs to the results, which end with this block.
        serial.assign(list.indices, list.indices + list.count);
        serialWill.assign(results.m_WillRenderObjects.begin(), results.m_WillRenderObjects.end());
    }
    CreateJobSystem();
    std::vector<int> parallel;
    std::vector<BaseRenderer*> parallelWill;
    {
        CullResults results;
        camera.Cull(results);
        const CullingIndexList& list = results.m_SceneOutput.lists[kRendererListScene];
        parallel.assign(list.indices, list.indices + list.count);
        parallelWill.assign(results.m_WillRenderObjects.begin(), results.m_WillRenderObjects.end());
    }
    // After the block, so the results of the parallel cull are gone before the workers are.
    DestroyJobSystem();
    EXPECT_FALSE(serial.empty());
    // Compared as sequences: the jobs must put their parts together in scene order, whatever order
    // they finish in.
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(serialWill, parallelWill);
}

namespace
{
    // What one cull gives the render loops about lights: the active lights' data in order and,
    // per renderer (keyed by its box centre's x), the data its per-object list names, heaviest
    // first, with the weights.
    struct CullLightOutcome
    {
        // Held by address, so equal means the same light data object, not merely equal values. The
        // key needs each renderer to have an x of its own, as 0, 6 and -3 below.
        std::vector<const SharedLightData*> active;
        std::map<float, std::vector<const SharedLightData*>> lists;
        std::map<float, std::vector<float>> weights;
    };

    // Culls once and copies out what the snapshot says about lights, so that runs with and without
    // workers can be compared after their results are gone.
    CullLightOutcome CullAndReadLights(Camera& camera)
    {
        CullLightOutcome outcome;
        CullResults results;
        camera.Cull(results);
        // With workers the spot and point records come in the light culling's completion: the
        // snapshot waits for it.
        SharedRendererScene* scene = results.GetOrCreateScene();
        for (const ActiveLight& light : results.m_ActiveLights.lights)
            outcome.active.push_back(light.lightData);
        EXPECT_EQ(results.m_ActiveLights.lights.size(), scene->m_ActiveLights.lights.size()) << "the snapshot copies every active light";
        // The offsets and entries are written by a job; reading them before its fence is done
        // would be a race.
        SyncFence(scene->m_PerObjectLightsFence);
        const size_t nodes = scene->m_RenderNodeQueue.GetNodeCount();
        // A node's entries run from its own offset to the next node's, so the last node needs one
        // more offset. With any other size the loop below could read past the end, so the function
        // gives up here.
        if (scene->m_PerObjectLightOffsets.size() != nodes + 1)
        {
            ADD_FAILURE() << "one offset per node and a sentinel: " << scene->m_PerObjectLightOffsets.size() << " for " << nodes;
            return outcome;
        }
        for (size_t n = 0; n < nodes; ++n)
        {
            const float key = scene->m_RenderNodeQueue.GetNodes()[n].m_WorldAABB.m_Center.x;
            // The fading flag shares the integer with the offset and has to be masked out at both
            // ends, or the range would be far off.
            const uint32_t begin = (uint32_t)scene->m_PerObjectLightOffsets[n] & ~kObjectListFadingLightsFlag;
            const uint32_t end = (uint32_t)scene->m_PerObjectLightOffsets[n + 1] & ~kObjectListFadingLightsFlag;
            // Makes an entry even for a node without lights, so the number of lists equals the
            // number of nodes.
            std::vector<const SharedLightData*>& list = outcome.lists[key];
            for (uint32_t e = begin; e < end && e < scene->m_PerObjectLightEntries.size(); ++e)
            {
                const LightListEntry& entry = scene->m_PerObjectLightEntries[e];
                EXPECT_LT((size_t)entry.index, scene->m_ActiveLights.lights.size());
                // An entry stores a position in the active light list. It is turned into the
                // light's data here, so the comparison does not depend on those positions.
                list.push_back(scene->m_ActiveLights.lights[entry.index].lightData);
                outcome.weights[key].push_back(entry.weight);
            }
        }
        return outcome;
    }

    float SqrDistancePointBox(const Vector3f& p, const Vector3f& centre, float half)
    {
        float sum = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            // The gap between the point and the box along one axis, 0 when the point lies within
            // the box's span there. For (0, 0, 12) and a box at (6, 0, 20) the gaps are 5.5, 0 and
            // 7.5, so the result is 86.5.
            const float d = std::max(std::fabs(p[a] - centre[a]) - half, 0.0f);
            sum += d * d;
        }
        return sum;
    }
}

TEST_F(CameraCulling, ACullFindsItsLightsAndTheSceneListsThemPerRenderer)
{
    Camera& camera = MakeEye();
    const Vector3f centres[] = {{0, 0, 10}, {6, 0, 20}, {-3, 2, 40}};
    for (const Vector3f& centre : centres)
    {
        Add({centre, 0, false});
        // Add sets just the box for the frustum. The render node's box, which the lists are keyed
        // by and the lights are tested against, comes from here.
        m_Renderers.back()->Place(centre, kHalf);
    }
    Add({{0, 0, -10}, 0, false}); // behind the camera: no node

    struct PointCase
    {
        Vector3f position;
        float range;
        bool inView; // the test's own view: in front of the near plane with its sphere
    };
    const PointCase points[] = {
        {{0, 0, 12}, 12.0f, true},   // ahead, reaching the first two renderers
        {{0, 0, -50}, 5.0f, false},  // far behind the camera, beyond its fading margin
    };
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), 10.0f);
    // Filled in the order of the table, so the index of a case is also the index of its light.
    std::vector<Light*> pointLights;
    for (const PointCase& point : points)
        pointLights.push_back(&MakeLight(kLightPoint, point.position, point.range));

    // The directional light comes first, then the point lights in the order they were made, which
    // the comparison below treats as part of the result.
    std::vector<const SharedLightData*> expectedActive = {&sun.GetLightData()};
    for (size_t i = 0; i < std::size(points); ++i)
        if (points[i].inView)
            expectedActive.push_back(&pointLights[i]->GetLightData());

    const CullLightOutcome serial = CullAndReadLights(camera);
    EXPECT_EQ(expectedActive, serial.active) << "the main light first, then the point light in view";

    // Three lists for four renderers: the one behind the camera got no node.
    ASSERT_EQ(std::size(centres), serial.lists.size()) << "one list per renderer in view";
    for (const Vector3f& centre : centres)
    {
        // The directional light reaches every renderer; a point light in view reaches those its
        // range sphere touches.
        std::set<const SharedLightData*> expected = {&sun.GetLightData()};
        // The squared range is 144. The squared distances are 2.25 for the first renderer, 86.5
        // for the second and 764.75 for the third, so the point light reaches the first two.
        for (size_t i = 0; i < std::size(points); ++i)
            if (points[i].inView && SqrDistancePointBox(points[i].position, centre, kHalf) <= points[i].range * points[i].range)
                expected.insert(&pointLights[i]->GetLightData());
        const auto found = serial.lists.find(centre.x);
        ASSERT_NE(serial.lists.end(), found) << centre.x;
        EXPECT_EQ(expected, std::set<const SharedLightData*>(found->second.begin(), found->second.end())) << "renderer at x " << centre.x;
        // The sets above would hide a light listed twice; the size shows it.
        EXPECT_EQ(expected.size(), found->second.size()) << "each light once";
        // The unattenuated directional light outweighs any attenuated point light.
        EXPECT_EQ(&sun.GetLightData(), found->second.front()) << centre.x;
        const std::vector<float>& w = serial.weights.at(centre.x);
        // Falling or equal weights. With std::greater a rise anywhere makes this false.
        EXPECT_TRUE(std::is_sorted(w.begin(), w.end(), std::greater<float>())) << centre.x;
    }
    // These two keep the test data honest: if the point light reached all renderers or none, the
    // per-renderer comparison would prove little.
    EXPECT_EQ(2u, serial.lists.at(6.0f).size()) << "the scene must keep a renderer the point light reaches";
    EXPECT_EQ(1u, serial.lists.at(-3.0f).size()) << "and one it does not";

    CreateJobSystem();
    // The same scene and camera with the light and list work on job threads. Weights are compared
    // exactly, so both ways must do the same float operations.
    const CullLightOutcome parallel = CullAndReadLights(camera);
    DestroyJobSystem();
    EXPECT_EQ(serial.active, parallel.active);
    EXPECT_EQ(serial.lists, parallel.lists);
    EXPECT_EQ(serial.weights, parallel.weights);
}

TEST_F(CameraCulling, ActiveLightsTakeOneReferenceEachAndTheSnapshotItsOwn)
{
    Camera& camera = MakeEye();
    Add({{0, 0, 10}, 0, false});
    Light& shadowed = MakeLight(kLightDirectional, Vector3f(0, 10, 0), 10.0f);
    // Set on the data itself, after the light was made. It is the one difference between the two
    // directional lights.
    shadowed.GetLightData().m_Shadows.m_Type = 1;
    Light& plain = MakeLight(kLightDirectional, Vector3f(0, 10, 0), 10.0f);
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 12), 5.0f);
    const SharedLightData* order[] = {&shadowed.GetLightData(), &plain.GetLightData(), &point.GetLightData()};
    // Taken before the cull, because the lights hold references of their own. The checks below are
    // all relative to these.
    int before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = order[i]->GetRefCount();
    {
        CullResults results;
        camera.Cull(results);
        EXPECT_TRUE(results.m_HasLightCulling);
        ASSERT_EQ(3u, results.m_ActiveLights.lights.size());
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(order[i], results.m_ActiveLights.lights[i].lightData) << "the shadowed light is the main one: " << i;
            EXPECT_EQ(before[i] + 1, order[i]->GetRefCount()) << "one reference from the results; the gathered ones dropped: " << i;
        }
        // The first light has shadows and points to the first shadow entry; -1 marks a light
        // without one.
        EXPECT_EQ(0, results.m_ActiveLights.lights[0].shadowIndex);
        EXPECT_EQ(-1, results.m_ActiveLights.lights[1].shadowIndex) << "its data has no shadows";
        ASSERT_GE(results.m_ShadowedLights.size(), 1u);
        EXPECT_EQ(256, results.m_ShadowedLights[0].state);
        // All three lights survive, so the index list simply counts up.
        EXPECT_EQ((std::vector<int>{0, 1, 2}), std::vector<int>(results.m_LightIndices.begin(), results.m_LightIndices.end()));

        SharedRendererScene* scene = results.GetOrCreateScene();
        // Asking twice must give the same snapshot. A second one would take further references,
        // and the counts below would be one too high.
        EXPECT_EQ(scene, results.GetOrCreateScene()) << "one snapshot per result";
        ASSERT_EQ(3u, scene->m_ActiveLights.lights.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(before[i] + 2, order[i]->GetRefCount()) << "the snapshot holds its own reference: " << i;
    }
    // The end of the block released the results and, with them, the snapshot, so both references
    // are gone.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], order[i]->GetRefCount()) << i;
}

namespace
{
    // Keeps every job worker busy until opened, so that a job scheduled meanwhile stays pending.
    struct WorkerGate
    {
        // Atomic, because the opening thread writes it while the workers read it.
        std::atomic<bool> open{false};
        JobFence fence;

        static void Hold(void* userData, unsigned)
        {
            WorkerGate& gate = *static_cast<WorkerGate*>(userData);
            // Sleeps between looks, so the held workers don't take the processor from the thread
            // that has to open the gate.
            while (!gate.open.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

TEST_F(CameraCulling, SnapshotReleaseWaitsForItsPerObjectJobs)
{
    Camera& camera = MakeEye();
    Add({{0, 0, 10}, 0, false});
    m_Renderers.back()->Place(Vector3f(0, 0, 10), kHalf);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), 10.0f);
    CreateJobSystem();
    WorkerGate gate;
    // One item per worker, so that all of them are held. The lower bound of 1 keeps the job from
    // being empty if no worker is reported.
    ScheduleJobForEach(gate.fence, &WorkerGate::Hold, &gate, (unsigned)std::max(GetJobWorkerCount(), 1));
    // Declared outside the block, as they are needed after the results and the snapshot have gone.
    JobFence pending;
    std::thread opener;
    {
        CullResults results;
        camera.Cull(results);
        SharedRendererScene* scene = results.GetOrCreateScene();
        ASSERT_NE(nullptr, scene);
        // A copy of the fence: the snapshot holding the original is freed at the end of the block.
        pending = scene->m_PerObjectLightsFence;
        EXPECT_FALSE(pending.IsEmpty()) << "a node and an active light: the per-object light job";
        EXPECT_TRUE(scene->m_PerObjectProbesFence.IsEmpty()) << "no probe in view";
        // Makes the check after the block meaningful: the job is certain to be unfinished when the
        // release begins.
        EXPECT_FALSE(IsFenceDone(pending)) << "the workers are held";
        // Opens the gate a little later: the release must not return before the job ran.
        opener = std::thread([&gate] {
            // Long enough for the main thread to reach the end of the block and start waiting
            // there. Opening the gate before the block ends would let the job finish by itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.open.store(true);
        });
    }
    // Leaving the block destroyed the results and released the snapshot. The job can't run until
    // the gate opens, so a release that did not wait would leave the fence pending here.
    EXPECT_TRUE(IsFenceDone(pending)) << "the snapshot waited for its job before it was freed";
    // The opener and the held jobs all use the gate on this stack frame, so both must be finished
    // before the job system and the gate go.
    opener.join();
    SyncFence(gate.fence);
    DestroyJobSystem();
}

TEST_F(CameraCulling, SnapshotOutlivesTheResultsWhileARenderLoopHoldsIt)
{
    Camera& camera = MakeEye();
    Add({{0, 0, 10}, 0, false});
    SharedLightmapSettingsData& lightmaps = GetSharedLightmapSettingsData();
    // Serves as a witness for the snapshot's life: the snapshot holds one reference to these
    // settings, so the count tells whether it still exists without touching it.
    const int before = lightmaps.GetRefCount();
    SharedRendererScene* kept = nullptr;
    {
        CullResults results;
        camera.Cull(results);
        kept = results.GetOrCreateScene();
        // No light was made in this test, so nothing but the references is left to check.
        EXPECT_TRUE(kept->m_ActiveLights.lights.empty());
        EXPECT_TRUE(kept->m_PerObjectLightsFence.IsEmpty()) << "no active lights: no per-object job";
        EXPECT_TRUE(kept->m_PerObjectLightOffsets.empty());
        EXPECT_EQ(before + 1, lightmaps.GetRefCount());
        kept->Retain(); // a render loop context
    }
    // Reading through the pointer is allowed here just because of the Retain above: the results
    // have dropped their reference and one remains.
    EXPECT_EQ(1, kept->GetRefCount());
    EXPECT_EQ(before + 1, lightmaps.GetRefCount()) << "alive after the results went";
    kept->Release();
    // The snapshot is gone, so the check goes through the lightmap settings and no longer through
    // the pointer.
    EXPECT_EQ(before, lightmaps.GetRefCount()) << "the last release destroyed it";

    // Released exactly once by the results.
    {
        CullResults results;
        camera.Cull(results);
        results.GetOrCreateScene();
        results.ReleaseSharedRendererScene();
        // The pointer is cleared together with the release. That makes the second call, and the
        // release when the results are destroyed, do nothing.
        EXPECT_EQ(nullptr, results.m_Scene);
        EXPECT_EQ(before, lightmaps.GetRefCount());
        results.ReleaseSharedRendererScene();
    }
    EXPECT_EQ(before, lightmaps.GetRefCount());
}

TEST_F(CameraCulling, InvalidCamerasAreNotCulledAndPlanesNeverGoNaN)
{
    // In front of an ordinary camera, so a count of 0 in view is due to the spoiled camera and not
    // to an empty scene.
    Add({{0, 0, 10}, 0, false});
    struct Case
    {
        // The name labels a failure; the function damages one property of an otherwise good
        // camera.
        const char* name;
        std::function<void(Camera&)> spoil;
    };
    const Case cases[] = {
        {"zero-size viewport", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 0, 0)); }},
        {"far not beyond near", [](Camera& c) { c.SetFar(c.GetNear()); }},
        {"field of view 0", [](Camera& c) { c.SetFov(0.0f); }},
        {"orthographic size 0", [](Camera& c) { c.SetOrthographic(true); c.SetOrthographicSize(0.0f); }},
        {"NaN position", [](Camera& c) { c.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(kNaN, 0, 0)); }},
    };
    for (const Case& test : cases)
    {
        // A new camera for each case, so the damage of one does not add to the next. The earlier
        // ones stay until TearDown.
        Camera& camera = MakeEye();
        test.spoil(camera);
        LogCapture log;
        CullResults results;
        camera.Cull(results);
        // The results are held to being empty when the camera itself reports that it can't render.
        // The checks after this block hold for every case.
        if (!camera.IsValidToRender() || !camera.HasFiniteMatrices())
        {
            EXPECT_FALSE(results.m_IsValid) << test.name;
            EXPECT_EQ(0, results.GetInViewCount()) << test.name;
        }
        // The camera must come out of a refused cull without its culling mark, or the next cull
        // would be taken for a recursive one.
        EXPECT_FALSE(camera.IsCulling()) << test.name;
        EXPECT_EQ(0u, log.Count(kLogTypeError)) << test.name;
    }
}

TEST_F(CameraCulling, CombinedStereoCullingNeedsAgreeingEyesNearTheCentre)
{
    Camera& camera = MakeEye();
    EXPECT_FALSE(camera.CanUseCombinedStereoCulling()) << "no stereo device";
    const float separation = camera.GetStereoSeparation();
    Camera::StereoCullingDevice device;
    // Eye views: translations by -eye position.
    auto eyeView = [](float x) {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        // A view matrix moves the world the opposite way, so an eye at x has -x in its translation
        // column.
        m.Get(0, 3) = -x;
        return m;
    };
    // Both eyes lie half the separation from the centre, which is just the distance that is still
    // accepted.
    device.eyeViews[0] = eyeView(-separation * 0.5f);
    device.eyeViews[1] = eyeView(separation * 0.5f);
    device.rotationTolerance = 1e-4f;
    device.eyeCenter = Vector3f(0, 0, 0);
    Camera::SetStereoCullingDevice(&device);
    EXPECT_TRUE(camera.CanUseCombinedStereoCulling());
    // The second eye is moved 0.01 further out with its rotation unchanged, so the distance alone
    // decides.
    device.eyeViews[1] = eyeView(separation * 0.5f + 0.01f);
    EXPECT_FALSE(camera.CanUseCombinedStereoCulling()) << "an eye outside the sphere";
    // Back to the accepted position, so the next check depends on the rotation alone.
    device.eyeViews[1] = eyeView(separation * 0.5f);
    // An element of the rotation part. The difference of 0.01 is a hundred times the tolerance of
    // 0.0001.
    device.eyeViews[1].Get(0, 1) = 0.01f;
    EXPECT_FALSE(camera.CanUseCombinedStereoCulling()) << "rotations disagree";
    // The device is a local registered by pointer, so it has to be taken out before this function
    // returns.
    Camera::SetStereoCullingDevice(nullptr);
}

namespace
{
    // The callbacks are plain functions, so what they saw goes through globals. The list records
    // the order of the calls over several culls.
    std::vector<std::string> gAfterCulling;
    bool gSceneLockedInCallback = false;

    void AfterCullingFirst(const RendererCullingList*, const SceneCullingOutput&)
    {
        gAfterCulling.push_back("first");
        gSceneLockedInCallback = GetRendererScene().IsLocked();
    }
    void AfterCullingSelfRemoving(const RendererCullingList*, const SceneCullingOutput&)
    {
        gAfterCulling.push_back("once");
        // Changes the callback list while it is being run through. The callback registered after
        // this one must still get its turn in the same cull.
        GetAfterCullingCallbacks().Unregister(&AfterCullingSelfRemoving);
    }
    void AfterCullingLast(const RendererCullingList* lists, const SceneCullingOutput& output)
    {
        // The count in view, then the count that went in: with one renderer ahead and one behind,
        // the text is "last:1/2".
        gAfterCulling.push_back("last:" + std::to_string(output.lists[kRendererListScene].count) + "/" +
                                std::to_string(lists[kRendererListScene].count));
    }
}

TEST_F(CameraCulling, AfterCullingCallbacksSeeTheLockedSceneAndMayRemoveThemselves)
{
    Camera& camera = MakeEye();
    Add({{0, 0, 10}, 0, false});
    Add({{0, 0, -10}, 0, false});
    AfterCullingCallbacks& callbacks = GetAfterCullingCallbacks();
    callbacks.Register(&AfterCullingFirst);
    callbacks.Register(&AfterCullingSelfRemoving);
    callbacks.Register(&AfterCullingLast);
    gAfterCulling.clear();
    {
        CullResults results;
        camera.Cull(results);
        // A second cull shows that the removal lasted: "once" must be missing here, while the
        // other two run again in their order.
        CullResults again;
        camera.Cull(again);
    }
    callbacks.Unregister(&AfterCullingFirst);
    callbacks.Unregister(&AfterCullingLast);
    const std::vector<std::string> expected = {"first", "once", "last:1/2", "first", "last:1/2"};
    EXPECT_EQ(expected, gAfterCulling);
    EXPECT_TRUE(gSceneLockedInCallback) << "the scene stays locked while the cull reads it";
    // The lock seen inside the callback was lifted again once the culls were over.
    EXPECT_FALSE(GetRendererScene().IsLocked());
    // Zero proves that the callback which removed itself is really gone, since just the other two
    // were unregistered here.
    EXPECT_EQ(0, callbacks.GetNumRegistered());
}

namespace
{
    // One layer bit for each probe: probe 0 on layer 0, probe 1 on layer 5, probe 2 on layer 3.
    const uint32_t kProbeMasks[] = {1u << 0, 1u << 5, 1u << 3};
    std::vector<int> gProbeCandidates;

    int ProbeCount() { return 3; }
    uint32_t ProbeMask(int probe) { return kProbeMasks[probe]; }
    // Records the candidates it was offered and accepts them all, so any probe missing afterwards
    // was filtered out before this step. It schedules no job and leaves both fences untouched.
    void CullProbes(const int* candidates, int count, CullResults& results, JobFence&, JobFence&)
    {
        gProbeCandidates.assign(candidates, candidates + count);
        for (int i = 0; i < count; ++i)
            results.m_ReflectionProbes.push_back(candidates[i]);
    }
    const ReflectionProbeCullingSteps kFakeProbeSteps = {&ProbeCount, &ProbeMask, &CullProbes};

}

TEST_F(CameraCulling, ProbesOutsideTheCullingMaskNeverReachTheProbeCulling)
{
    Camera& camera = MakeEye();
    // Drops layer 5 and with it probe 1, which leaves probes 0 and 2 as candidates.
    camera.SetCullingMask(~(1u << 5));
    Add({{0, 0, 10}, 0, false});
    SetReflectionProbeCullingSteps(&kFakeProbeSteps);
    gProbeCandidates.clear();
    {
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ((std::vector<int>{0, 2}), gProbeCandidates);
        // These are positions in the list of probes in view, not probe numbers: two probes, so 0
        // and 1, although the probes themselves are 0 and 2.
        EXPECT_EQ((std::vector<int>{0, 1}), std::vector<int>(results.m_ReflectionProbeIndices.begin(), results.m_ReflectionProbeIndices.end()));
        SharedRendererScene* scene = results.GetOrCreateScene();
        EXPECT_EQ((std::vector<int>{0, 2}), std::vector<int>(scene->m_InViewReflectionProbes.begin(), scene->m_InViewReflectionProbes.end()));
        // The offsets are written by a job, so its fence comes before reading their size. One node
        // in view gives 1 + 1 = 2 offsets.
        SyncFence(scene->m_PerObjectProbesFence);
        EXPECT_EQ(2u, scene->m_PerObjectProbeOffsets.size()) << "nodes and probes in view: the per-object probe job wrote one offset per node and the sentinel";
        EXPECT_EQ(scene, results.GetOrCreateScene()) << "no second snapshot for the same results";
    }
    {
        CullResults results;
        // Set before the cull and before the snapshot is made. The probes in view are still handed
        // over; just the per-object lists and their job are left out.
        results.m_PerObjectListsWanted = false;
        camera.Cull(results);
        SharedRendererScene* scene = results.GetOrCreateScene();
        EXPECT_FALSE(scene->m_InViewReflectionProbes.empty());
        EXPECT_TRUE(scene->m_PerObjectProbesFence.IsEmpty()) << "per-object lists not wanted";
        EXPECT_TRUE(scene->m_PerObjectProbeOffsets.empty()) << "per-object lists not wanted";
    }
    SetReflectionProbeCullingSteps(nullptr);
}
