// The forward run's shadowed-light records without a device: which receivers start a record,
// how their bounds grow, and which lights keep a map from the camera's shadow-map cache.

#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/CullResults.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ForwardShadowRecordsFixture : testing::Test
{
    ForwardShadowRecordsFixture()
    {
        holder = CreateRenderLoop();
        RenderLoopSceneData scene;
        context = CreateRenderLoopContext(nullptr, nullptr, scene, *holder);
        // A camera at the origin looking down -z: view-space z is world z.
        context->m_ViewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
        loop = ZOLVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context);
    }
    ~ForwardShadowRecordsFixture() override
    {
        loop->Release();
        ReleaseRenderLoopContext(*holder);
        DeleteRenderLoop(holder);
        for (ActiveLight& light : lights)
            light.ReleaseData();
    }

    // Lights live in a reserved vector: records keep pointers to them.
    const ActiveLight& AddLight(int type, const Vector3f& position, float range, int instanceID)
    {
        SharedLightData* data = NewSharedObject<SharedLightData>(kMemDefault);
        data->ResetToDefaults();
        data->m_Type = type;
        data->m_Range = range;
        data->lightInstanceID = instanceID;
        lights.reserve(8);
        lights.emplace_back();
        ActiveLight& light = lights.back();
        light.Setup(*data);
        data->Release();
        light.lightType = type;
        light.position = position;
        light.range = range;
        return light;
    }

    RenderLoop* holder = nullptr;
    RenderLoopContext* context = nullptr;
    ForwardShaderRenderLoop* loop = nullptr;
    std::vector<ActiveLight> lights;
};

void ForwardShadowExpectBounds(const ForwardShadowedLightRecord& record, const Vector3f& lo, const Vector3f& hi)
{
    EXPECT_FLOAT_EQ(lo.x, record.receiverBounds[0]);
    EXPECT_FLOAT_EQ(lo.y, record.receiverBounds[1]);
    EXPECT_FLOAT_EQ(lo.z, record.receiverBounds[2]);
    EXPECT_FLOAT_EQ(hi.x, record.receiverBounds[3]);
    EXPECT_FLOAT_EQ(hi.y, record.receiverBounds[4]);
    EXPECT_FLOAT_EQ(hi.z, record.receiverBounds[5]);
}
} // namespace

TEST_F(ForwardShadowRecordsFixture, LocalLightsBeyondTheShadowDistanceGetNoRecordAndReceiversGrowTheirLightsBounds)
{
    const float shadowDistance = 20.0f;
    // In view at depth 30, range 5: its sphere starts at 25, beyond the distance.
    const ActiveLight& far = AddLight(kLightPoint, Vector3f(0, 0, -30), 5.0f, 11);
    // At depth 22, range 5: its sphere starts at 17.
    const ActiveLight& near = AddLight(kLightSpot, Vector3f(0, 0, -22), 5.0f, 12);
    // Directional lights have no position to test.
    const ActiveLight& sun = AddLight(kLightDirectional, Vector3f(0, 0, -1000), 0.0f, 13);

    const AABB a(Vector3f(1, 0, -10), Vector3f(1, 1, 1));
    const AABB b(Vector3f(-3, 2, -12), Vector3f(0.5f, 0.5f, 0.5f));
    loop->AddShadowReceiver(a, far, shadowDistance);
    EXPECT_TRUE(loop->m_ExtraShadows.empty());
    loop->AddShadowReceiver(a, near, shadowDistance);
    loop->AddShadowReceiver(a, sun, shadowDistance);
    ASSERT_EQ(2u, loop->m_ExtraShadows.size());
    loop->AddShadowReceiver(b, near, shadowDistance);
    ASSERT_EQ(2u, loop->m_ExtraShadows.size()) << "a second receiver of a light grows its record";

    const ForwardShadowedLightRecord& nearRecord = loop->m_ExtraShadows[0];
    EXPECT_EQ(&near, nearRecord.light);
    ForwardShadowExpectBounds(nearRecord, Vector3f(-3.5f, -1, -12.5f), Vector3f(2, 2.5f, -9));
    const ForwardShadowedLightRecord& sunRecord = loop->m_ExtraShadows[1];
    EXPECT_EQ(&sun, sunRecord.light);
    ForwardShadowExpectBounds(sunRecord, Vector3f(0, -1, -11), Vector3f(2, 1, -9));
    EXPECT_EQ(nullptr, sunRecord.shadowMapJob);
    EXPECT_EQ(nullptr, sunRecord.cachedEntry);
}

TEST_F(ForwardShadowRecordsFixture, CachedMapsAreKeptAndAMainLightWithNeitherCacheNorJobIsDropped)
{
    const ActiveLight& cachedMain = AddLight(kLightDirectional, Vector3f(0, 0, 0), 0.0f, 21);
    const ActiveLight& cachedExtra = AddLight(kLightSpot, Vector3f(0, 0, -5), 8.0f, 22);
    const ActiveLight& uncached = AddLight(kLightSpot, Vector3f(0, 0, -5), 8.0f, 23);

    ShadowMapCache cache;
    ShadowMapCache::Entry entry = {};
    entry.shadowMap = nullptr;
    for (int i = 0; i < 4; ++i)
        entry.worldToShadow[i].SetScale(Vector3f(float(i + 2), 1, 1));
    cache.Insert(21, entry);
    entry.worldToShadow[0].SetScale(Vector3f(7, 7, 7));
    cache.Insert(22, entry);
    context->m_ShadowMapCache = &cache;

    CullResults results;
    loop->m_MainShadow.Reset(&cachedMain);
    loop->m_MainShadow.GrowReceivers(AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1)));
    loop->AddShadowReceiver(AABB(Vector3f(0, 0, -4), Vector3f(1, 1, 1)), cachedExtra, 50.0f);
    loop->AddShadowReceiver(AABB(Vector3f(0, 0, -4), Vector3f(1, 1, 1)), uncached, 50.0f);
    EXPECT_EQ(&cachedMain, ForwardShaderRenderLoop::StartShadowMaps(loop, &cachedMain, results));
    EXPECT_EQ(cache.Find(21), loop->m_MainShadow.cachedEntry);
    // The main record keeps its own matrix (the render loop writes the main one); extras take the cache's.
    EXPECT_FLOAT_EQ(1.0f, loop->m_MainShadow.worldToShadow.Get(0, 0));
    ASSERT_EQ(2u, loop->m_ExtraShadows.size());
    EXPECT_EQ(cache.Find(22), loop->m_ExtraShadows[0].cachedEntry);
    EXPECT_FLOAT_EQ(7.0f, loop->m_ExtraShadows[0].worldToShadow.Get(0, 0));
    // Not cached and no camera to prepare a map for: nothing, and its bounds stay as received.
    EXPECT_EQ(nullptr, loop->m_ExtraShadows[1].cachedEntry);
    EXPECT_EQ(nullptr, loop->m_ExtraShadows[1].shadowMapJob);
    ForwardShadowExpectBounds(loop->m_ExtraShadows[1], Vector3f(-1, -1, -5), Vector3f(1, 1, -3));

    // A main light with neither a cached map nor a job is no main shadowed light.
    loop->m_MainShadow.Reset(&uncached);
    loop->m_MainShadow.GrowReceivers(AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1)));
    EXPECT_EQ(nullptr, ForwardShaderRenderLoop::StartShadowMaps(loop, &uncached, results));
    context->m_ShadowMapCache = nullptr;
}
