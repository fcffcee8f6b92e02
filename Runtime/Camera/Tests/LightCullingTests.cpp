// The light manager's side of culling: which listed lights a camera gathers, the main-light
// choice and the directional records, transforms brought up to date through the change system,
// and culled records that keep their data while the light is edited on another thread.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightCullingTestCamera.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    // Builds lights in two ways and checks what the culling code makes of them. Listed lights sit
    // on game objects and are found through the light manager; loose ones have no object and are
    // passed in by hand. Data flows from a light's reference-counted data block into gathered
    // arrays or into records, which hold references of their own, so the tests compare block
    // addresses and reference counts as well as values. Before a block that others may hold is
    // written through GetLightData, the light must unshare it, or those holders would see the
    // edit.
    class LightCullingTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            // Changed transforms are collected by jobs.
            EnsureJobSystemForSceneTests();
            // Read before InitializeLightManager, since afterwards the pointer would be set
            // whoever made the manager. TearDown cleans up only a manager that was absent here.
            m_OwnManager = GetLightManagerPtr() == nullptr;
            InitializeLightManager();
        }
        void TearDown() override
        {
            // Clearing the records gives back their references to light data before the lights
            // themselves go. The loose lights follow by hand, because they have no game object
            // through which the scene teardown could reach them.
            m_Active.Clear();
            for (Light* light : m_Lights)
                DestroySingleObject(light);
            m_Lights.clear();
            if (m_OwnManager)
                CleanupLightManager();
            SceneFixture::TearDown();
        }

        // A listed light on its own game object at position, white, intensity 1.
        Light& MakeListedLight(int type, const Vector3f& position, float range = 10.0f)
        {
            GameObject& go = MakeObject("lamp");
            go.QueryComponent<Transform>()->SetPosition(position);
            Light& light = AddComponent<Light>(go);
            light.Reset();
            light.SetLightType(type);
            light.SetColor(ColorRGBAf(1, 1, 1, 1));
            light.SetIntensity(1.0f);
            light.SetRange(range);
            // Comes after the setters, so the light wakes with its type, color, intensity and
            // range in place. MakeLooseLight leaves this call out, and its lights stay off the
            // manager's list.
            light.AwakeFromLoad(kAwakeFromLoadDefault);
            // The game object goes with the scene fixture, and the light with it.
            m_Listed.push_back(&light);
            return light;
        }
        // A light on no game object (not listed): enough for the main-light rules.
        Light& MakeLooseLight(float intensity, int shadowType = 0, int renderMode = 0)
        {
            Light* light = CreateObjectFromCode<Light>();
            light->Reset();
            light->SetLightType(kLightDirectional);
            light->SetColor(ColorRGBAf(1, 1, 1, 1));
            light->SetIntensity(intensity);
            // The two fields below are written straight into the block, not through setters, so
            // the light has to own the block alone first.
            light->UnshareLightData();
            light->GetLightData().m_Shadows.m_Type = shadowType;
            // In the terms of MainLightTable's rows, 0 is auto, 1 is important and 2 is not
            // important.
            light->GetLightData().m_RenderMode = renderMode;
            m_Lights.push_back(light);
            return *light;
        }

        std::vector<Light*> m_Lights; // loose lights, destroyed by the fixture
        // Not owned: kept so that a test can edit all its listed lights in one loop.
        std::vector<Light*> m_Listed;
        // Holds references to light data, which is why TearDown empties it first.
        ActiveLights m_Active;
        bool m_OwnManager = false;
    };
}

TEST_F(LightCullingTest, MainLightTable)
{
    struct Case
    {
        const char* what;
        float intensity[3];
        int shadows[3];
        int renderMode[3];
        int count;
        // Index into the case's own lights, or -1 when none qualifies as main.
        int main;
    };
    // Weights are intensity, times 16 with shadows: 0.1 with shadows counts as 1.6 and beats a
    // plain 1.5. A tie goes to the lower index, and render mode 2 rules a light out however bright
    // it is.
    const Case cases[] = {
        {"equal luminance: the first", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, 2, 0},
        {"brighter wins", {1, 1.5f, 0}, {0, 0, 0}, {0, 0, 0}, 2, 1},
        {"shadows x16: 0.1 beats 1.5", {1.5f, 0.1f, 0}, {0, 1, 0}, {0, 0, 0}, 2, 1},
        {"not important never", {5, 1, 0}, {0, 0, 0}, {2, 0, 0}, 2, 1},
        {"only one, not important: none", {5, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1, -1},
        {"important counts like auto", {1, 2, 0}, {0, 0, 0}, {1, 0, 0}, 2, 1},
        {"none", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Light*> lights;
        for (int i = 0; i < c.count; ++i)
            lights.push_back(&MakeLooseLight(c.intensity[i], c.shadows[i], c.renderMode[i]));
        // The last row has a count of 0, where data() of the empty vector may be null, so the
        // count has to decide before the pointer is used.
        EXPECT_EQ(c.main, FindMainLightIndex(lights.data(), c.count));

        ActiveLights out;
        AddDirectionalActiveLights(lights.data(), c.count, out);
        ASSERT_EQ((size_t)c.count, out.lights.size());
        EXPECT_EQ((uint64_t)c.count, out.numDirLights);
        EXPECT_EQ(c.main != -1, out.hasMainLight);
        // Taken over all lights, not just the main one: the row with a single not important light
        // has no main light but still expects the shadow flag.
        bool anyShadows = false;
        for (int i = 0; i < c.count; ++i)
            anyShadows = anyShadows || c.shadows[i] != 0;
        EXPECT_EQ(anyShadows, out.hasDirectionalShadows);
        // The main light heads the records; the others follow in list order.
        int next = 0;
        for (int r = 0; r < c.count; ++r)
        {
            int expected;
            if (r == 0 && c.main != -1)
                expected = c.main;
            else
            {
                // Skips the main light, already placed at record 0. With main 1 of 2 lights the
                // expected order is 1, 0; with main -1 nothing is skipped and the order is 0, 1.
                if (next == c.main)
                    ++next;
                expected = next++;
            }
            EXPECT_EQ(&lights[expected]->GetLightData(), out.lights[r].lightData) << r;
            // One reference belongs to the light and one to the record.
            EXPECT_EQ(2, out.lights[r].lightData->GetRefCount());
            EXPECT_TRUE(out.lights[r].onScreen);
            EXPECT_TRUE(out.lights[r].castsShadowsInView);
            EXPECT_EQ(-1, out.lights[r].shadowIndex);
            EXPECT_EQ(Vector4f(0, 0, 1, 1), out.lights[r].screenRects[0]);
            // A directional light reaches everywhere, so its bounds are infinite and its screen
            // rectangle covers the whole view.
            EXPECT_TRUE(std::isinf(out.lights[r].boundsExtents.x));
        }
    }
}

TEST_F(LightCullingTest, MixedModeTwoFlagsOfDirectionalLights)
{
    Light& main = MakeLooseLight(2.0f);
    Light& other = MakeLooseLight(1.0f);
    // Set on the dimmer light, so the flag has to come from a light that is not the main one.
    other.GetLightData().m_BakingOutput.lightmapBakeMode = {kLightmapBakeMixed, 2};
    other.GetLightData().m_BakingOutput.isBaked = true;
    Light* lights[2] = {&main, &other};
    AddDirectionalActiveLights(lights, 2, m_Active);
    EXPECT_TRUE(m_Active.hasDirectionalMixedMode2);
    // Emptied so that the flag checked below can come only from the second list.
    m_Active.Clear();
    Light* mainOnly[1] = {&main};
    AddDirectionalActiveLights(mainOnly, 1, m_Active);
    EXPECT_FALSE(m_Active.hasDirectionalMixedMode2);
}

TEST_F(LightCullingTest, ActiveForCullingTable)
{
    Light& light = MakeLooseLight(1.0f);
    // One reference serves all rows: no record is made from this light, so nothing else shares the
    // block while it is rewritten.
    SharedLightData& d = light.GetLightData();
    struct Case { const char* what; int type; float intensity; uint32_t lightMask; uint32_t cameraMask; float range; float angle; int bakeType; bool active; };
    // The intensity limit is inclusive: 0.001 passes and 0.0009 does not. For the layers row, bit
    // 4 and bit 5 have no bit in common, so the camera does not see the light.
    const Case cases[] = {
        {"directional", kLightDirectional, 1, ~0u, ~0u, 10, 30, kLightmapBakeRealtime, true},
        {"dim", kLightDirectional, 0.0009f, ~0u, ~0u, 10, 30, kLightmapBakeRealtime, false},
        {"just bright enough", kLightDirectional, 0.001f, ~0u, ~0u, 10, 30, kLightmapBakeRealtime, true},
        {"other layers", kLightDirectional, 1, 1u << 4, 1u << 5, 10, 30, kLightmapBakeRealtime, false},
        {"baked", kLightPoint, 1, ~0u, ~0u, 10, 30, kLightmapBakeBaked, false},
        {"area", kLightArea, 1, ~0u, ~0u, 10, 30, kLightmapBakeRealtime, false},
        {"spot without angle", kLightSpot, 1, ~0u, ~0u, 10, 0.0005f, kLightmapBakeRealtime, false},
        {"spot", kLightSpot, 1, ~0u, ~0u, 10, 30, kLightmapBakeRealtime, true},
        {"point without range", kLightPoint, 1, ~0u, ~0u, 1e-9f, 30, kLightmapBakeRealtime, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        d.m_Type = c.type;
        d.m_Intensity = c.intensity;
        d.m_CullingMask = c.lightMask;
        d.m_Range = c.range;
        d.m_SpotAngle = c.angle;
        // True in all rows, so that the bake type alone decides: realtime stays active and baked
        // drops out.
        d.m_BakingOutput.isBaked = true;
        d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
        EXPECT_EQ(c.active, IsLightActiveForCulling(d, c.cameraMask));
    }
}

TEST_F(LightCullingTest, GatheringSortsTypesAndMarksFullShadows)
{
    LightCullingTestCamera camera;
    Light& sun = MakeListedLight(kLightDirectional, Vector3f(0, 10, 0));
    Light& fullSpot = MakeListedLight(kLightSpot, Vector3f(0, 0, 10));
    fullSpot.SetSpotAngle(60.0f);
    fullSpot.UnshareLightData();
    fullSpot.GetLightData().m_Shadows.m_Type = 1;
    fullSpot.SetShadowStrength(1.0f);
    Light& weakSpot = MakeListedLight(kLightSpot, Vector3f(0, 0, 20));
    weakSpot.UnshareLightData();
    weakSpot.GetLightData().m_Shadows.m_Type = 1;
    // Just under full strength: shadows are on, yet the light must not be marked as fully
    // shadowed.
    weakSpot.SetShadowStrength(0.99f);
    Light& odd = MakeListedLight(kLightPoint, Vector3f(0, 0, 30));
    odd.UnshareLightData();
    // Written past SetLightType to put a type in the list that gathering does not support. It must
    // be reported once, with this light's instance ID, and then skipped.
    odd.GetLightData().m_Type = 5;
    Light& area = MakeListedLight(kLightPoint, Vector3f(0, 0, 40));
    area.UnshareLightData();
    area.GetLightData().m_Type = kLightArea;
    Light& dark = MakeListedLight(kLightPoint, Vector3f(0, 0, 50));
    dark.SetIntensity(0.0f);
    Light& point = MakeListedLight(kLightPoint, Vector3f(0, 0, 60), 4.0f);

    LogCapture log;
    dynamic_array<Light*> directional(kMemTempAlloc);
    // Plain arrays with no size passed along, so they need room for every local light that may be
    // gathered; 8 covers all seven lights listed here.
    SharedLightData* lights[8] = {};
    Vector4f spheres[8];
    dynamic_array<uint8_t> fullShadows(kMemTempAlloc);
    int count = 0;
    GetLightManagerPtr()->GatherLightsForCulling(directional, lights, spheres, &fullShadows, camera.shadow, ~0ull, count);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Unsupported light type").InstanceID(odd.GetInstanceID())));
    // No other error may appear, so the area light and the dark light are left out silently.
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError)));

    ASSERT_EQ(1u, directional.size());
    EXPECT_EQ(&sun, directional[0]);
    ASSERT_EQ(3, count);
    EXPECT_EQ(&fullSpot.GetLightData(), lights[0]);
    EXPECT_EQ(&weakSpot.GetLightData(), lights[1]);
    EXPECT_EQ(&point.GetLightData(), lights[2]);
    ASSERT_EQ(3u, fullShadows.size());
    EXPECT_EQ(1, fullShadows[0]);
    EXPECT_EQ(0, fullShadows[1]);
    EXPECT_EQ(0, fullShadows[2]);
    // A spot's sphere reaches the corners of its cone's end: range / cos(half angle).
    EXPECT_EQ(Vector3f(0, 0, 10), Vector3f(spheres[0].x, spheres[0].y, spheres[0].z));
    // With range 10 and a half angle of 30 degrees, the radius is 10 / 0.866, about 11.55.
    EXPECT_NEAR(10.0f / std::cos(30.0f * 3.14159265f / 180.0f), spheres[0].w, 1e-4f);
    EXPECT_EQ(Vector4f(0, 0, 60, 4), spheres[2]);
    for (int i = 0; i < count; ++i)
    {
        // Gathering adds a reference to each block it hands out, and the caller must release it.
        EXPECT_EQ(2, lights[i]->GetRefCount());
        lights[i]->Release();
    }

    // The camera's layers filter too.
    LightCullingTestCamera masked;
    masked.shadow.cullingMask = 1u << 7;
    for (Light* listed : m_Listed)
        listed->SetCullingMask(1u << 1);
    // Shares bit 7 with the camera, while the other lights keep only bit 1 and are filtered out.
    point.SetCullingMask((1u << 7) | (1u << 1));
    count = 0;
    directional.clear();
    GetLightManagerPtr()->GatherLightsForCulling(directional, lights, spheres, nullptr, masked.shadow, ~0ull, count);
    EXPECT_EQ(0u, directional.size());
    ASSERT_EQ(1, count);
    EXPECT_EQ(&point.GetLightData(), lights[0]);
    lights[0]->Release();
}

TEST_F(LightCullingTest, CullLightsBuildsTheRecordsInOrder)
{
    LightCullingTestCamera camera;
    // Listed before the brighter sun, so a correct result has to move the sun to the front.
    Light& dimSun = MakeListedLight(kLightDirectional, Vector3f(0, 0, 0));
    dimSun.SetIntensity(0.5f);
    Light& sun = MakeListedLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& nearPoint = MakeListedLight(kLightPoint, Vector3f(0, 0, 20), 5.0f);
    Light& spot = MakeListedLight(kLightSpot, Vector3f(0, 0, 5), 10.0f);
    // The sphere spans z 105 to 125 and so starts 5 beyond the far plane at 100. That is half its
    // range of 10, matching the fade of 0.5 expected below.
    Light& fading = MakeListedLight(kLightPoint, Vector3f(0, 0, 115), 10.0f);
    MakeListedLight(kLightPoint, Vector3f(0, 0, 300), 10.0f); // far outside: dropped

    dynamic_array<uint8_t> fullShadows(kMemTempAlloc);
    CullLights(camera.params, camera.shadow, m_Active, &fullShadows);
    ASSERT_EQ(5u, m_Active.lights.size());
    EXPECT_TRUE(m_Active.hasMainLight);
    EXPECT_EQ(2u, m_Active.numDirLights);
    EXPECT_EQ(1u, m_Active.numSpotLights);
    EXPECT_EQ(1u, m_Active.numPointLights);
    EXPECT_EQ(0u, m_Active.numOffScreenSpotLights);
    EXPECT_EQ(1u, m_Active.numOffScreenPointLights);
    // Main light first, then the other directional light, spots, points and last the off-screen
    // lights. The spot precedes the near point although it was listed later.
    EXPECT_EQ(&sun.GetLightData(), m_Active.lights[0].lightData);
    EXPECT_EQ(&dimSun.GetLightData(), m_Active.lights[1].lightData);
    EXPECT_EQ(&spot.GetLightData(), m_Active.lights[2].lightData);
    EXPECT_EQ(&nearPoint.GetLightData(), m_Active.lights[3].lightData);
    EXPECT_EQ(&fading.GetLightData(), m_Active.lights[4].lightData);
    EXPECT_NEAR(0.5f, m_Active.lights[4].fade, 1e-3f);
    // Counts the gathered local lights, not the records: the spot and three points, including the
    // one at z 300 that gets no record.
    EXPECT_EQ(4u, fullShadows.size());
    // The records hold the only references besides the lights' own: the gathered ones are gone.
    for (const ActiveLight& record : m_Active.lights)
        EXPECT_EQ(2, record.lightData->GetRefCount());

    // A second cull starts over.
    CullLights(camera.params, camera.shadow, m_Active);
    // Still 5 and not 10, and the sun's count stays at 2, so the first cull's references were
    // given back.
    EXPECT_EQ(5u, m_Active.lights.size());
    EXPECT_EQ(2, sun.GetLightData().GetRefCount());
}

TEST_F(LightCullingTest, MovedLightsAreUpdatedThroughTheChangeSystem)
{
    Light& light = MakeListedLight(kLightPoint, Vector3f(1, 2, 3));
    Transform& transform = *light.GetTransform();
    GetLightManagerPtr()->UpdateChangedTransforms();
    EXPECT_TRUE(light.IsTransformUpToDate());
    EXPECT_EQ(Vector3f(1, 2, 3), light.GetLightData().lightToWorld.GetPosition());

    transform.SetPosition(Vector3f(-4, 5, 6));
    EXPECT_FALSE(light.IsTransformUpToDate());
    // The data keeps the old matrices until someone asks.
    EXPECT_EQ(Vector3f(1, 2, 3), light.GetLightData().lightToWorld.GetPosition());
    light.EnsureTransformUpToDate();
    EXPECT_TRUE(light.IsTransformUpToDate());
    EXPECT_EQ(Vector3f(-4, 5, 6), light.GetLightData().lightToWorld.GetPosition());
    // The shader's copy is refreshed along with the matrix; w is 1 for a point light.
    EXPECT_EQ(Vector4f(-4, 5, 6, 1), light.GetLightData().shaderInput.position);

    // The frame's update takes every moved light at once.
    transform.SetPosition(Vector3f(7, 0, 0));
    GetLightManagerPtr()->UpdateChangedTransforms();
    EXPECT_EQ(Vector3f(7, 0, 0), light.GetLightData().lightToWorld.GetPosition());

    // Unlisted: never up to date through the system; its interest is gone.
    light.SetEnabled(false);
    EXPECT_FALSE(light.IsTransformUpToDate());
    EXPECT_FALSE(GetTransformChangeDispatch().IsSystemInterested(transform.GetTransformAccess(), GetLightManagerPtr()->GetTransformSystem()));
}

TEST_F(LightCullingTest, MainDirectionalLightOfTheList)
{
    EXPECT_EQ(nullptr, GetLightManagerPtr()->FindMainDirectionalLight(false));
    Light& first = MakeListedLight(kLightDirectional, Vector3f(0, 0, 0));
    // Both lights are below the 0.001 culling limit, so the argument decides the result: false
    // still picks the brighter one, true finds none.
    first.SetIntensity(0.0005f);
    Light& second = MakeListedLight(kLightDirectional, Vector3f(0, 0, 0));
    second.SetIntensity(0.0002f);
    // Brighter than both, but a point light is never a candidate.
    MakeListedLight(kLightPoint, Vector3f(0, 0, 0)).SetIntensity(100.0f);
    EXPECT_EQ(&first, GetLightManagerPtr()->FindMainDirectionalLight(false));
    // Too dim to cull: neither counts.
    EXPECT_EQ(nullptr, GetLightManagerPtr()->FindMainDirectionalLight(true));
    second.SetIntensity(0.5f);
    EXPECT_EQ(&second, GetLightManagerPtr()->FindMainDirectionalLight(true));
    // The render settings' sun when they name none.
    ASSERT_NE(nullptr, GetRenderSettingsServices().getMainDirectionalLight);
    EXPECT_EQ(&second, GetRenderSettingsServices().getMainDirectionalLight());
}

TEST_F(LightCullingTest, CulledRecordsKeepTheirDataWhileTheLightChangesOnAnotherThread)
{
    LightCullingTestCamera camera;
    Light& light = MakeListedLight(kLightPoint, Vector3f(0, 0, 20), 3.0f);
    // Equal to the range before the cull, because the reader takes any difference between the two,
    // or any value but 3, as a torn read.
    light.SetIntensity(3.0f);
    CullLights(camera.params, camera.shadow, m_Active);
    ASSERT_EQ(1u, m_Active.lights.size());
    const SharedLightData* held = m_Active.lights[0].lightData;

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    // The render side reads the culled record's data (range always equals intensity).
    std::thread reader([&] {
        while (!stop.load())
        {
            if (held->m_Range != held->m_Intensity || held->m_Range != 3.0f)
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // Runs at least 2000 edits and goes on until the reader has made 2000 reads, with a cap in
    // case that thread is never scheduled. Values start at 11, so an edit reaching the held block
    // could not pass for 3.
    for (int step = 1; step <= 2000 || (reads.load() < 2000 && step < 2000000); ++step)
    {
        light.SetIntensity((float)step + 10.0f);
        light.SetRange((float)step + 10.0f);
    }
    // The reader must have ended before the counters are checked and before TearDown clears the
    // record that keeps the held block alive.
    stop.store(true);
    reader.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_GT(reads.load(), 0);
    // The edits moved the light to a block of its own, leaving the record as the old block's only
    // holder.
    EXPECT_NE(held, &light.GetLightData());
    EXPECT_EQ(1, held->GetRefCount());
}
