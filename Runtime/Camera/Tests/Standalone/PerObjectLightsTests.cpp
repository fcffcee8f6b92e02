// Light culling's sphere job, screen rectangles and local records, and the per-object light and
// reflection-probe lists: results checked against the test's own geometry and weights, and the
// same with no job system as with workers (the job system is process-wide, hence this program).

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/Tests/LightCullingTestCamera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/SharedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Expected screen positions below are worked out by hand as kTestCot * x / z, so they hold
    // only while the test camera uses this same projection scale on both axes.
    const float kTestCot = LightCullingTestCamera::kCot;

    // The fixed seed gives the same sequence of numbers on every run, so a failing scene can be
    // reproduced.
    struct ListsRandom
    {
        uint32_t state = 4242u;
        float Range(float lo, float hi)
        {
            // Unsigned arithmetic wraps at 2^32, which the generator relies on. The top 24 bits of
            // the state fit a float exactly, so the fraction runs from 0 up to just under 1: a
            // shifted value of 2^23 gives the midpoint of lo and hi.
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
        }
    };

    using ListsCamera = LightCullingTestCamera;

    // Attenuation as the ranking uses it, written out here: 1 / (1 + 25 t), faded linearly to 0
    // between t = 0.64 and 1.
    float ListsReferenceAttenuation(float t)
    {
        // t is the squared distance divided by the squared range. The caller measures it to the
        // centre of the node's box, so a light that reaches only a corner of the box can still be
        // listed with weight 0.
        if (t >= 1.0f)
            return 0.0f;
        // At t = 0.64 this is 1/17 = 0.059 and the fade factor is still 1, so the two branches
        // meet without a step. At t = 0.82 it is 1/21.5 = 0.047 and the factor is 0.5, giving
        // 0.023.
        const float a = 1.0f / (1.0f + 25.0f * t);
        return t < 0.64f ? a : a * (1.0f - (t - 0.64f) / 0.36f);
    }

    // The fixture keeps one reference to each light it makes, in m_Data, and the records in
    // m_Lights hold their own. The lights are separate heap objects, so references returned by
    // MakeData stay valid while m_Data grows.
    class LightListsTest : public testing::Test
    {
    protected:
        void TearDown() override
        {
            // The records go first, so that none of them still points at light data when the
            // fixture gives up its own references.
            m_Lights.Clear();
            for (SharedLightData* d : m_Data)
                d->Release();
        }

        // A light at position whose forward axis (z of its matrix) is `forward` (+z or -z).
        SharedLightData& MakeData(int type, const Vector3f& position, float range = 10.0f, bool backwards = false)
        {
            SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
            d->ResetToDefaults();
            d->m_Type = type;
            d->m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            d->m_Intensity = 1.0f;
            d->m_Range = range;
            d->m_SpotAngle = 30.0f;
            Matrix4x4f rotation;
            // Scaling by (-1, 1, -1) is a half turn about y, not a mirroring, and it is its own
            // inverse. That is why the same matrix serves below for worldToLight, as rotation
            // times the opposite translation.
            rotation.SetScale(backwards ? Vector3f(-1.0f, 1.0f, -1.0f) : Vector3f(1.0f, 1.0f, 1.0f));
            Matrix4x4f translate;
            translate.SetTranslate(position);
            MultiplyMatrices4x4(translate, rotation, d->lightToWorld);
            Matrix4x4f back;
            back.SetTranslate(-position);
            MultiplyMatrices4x4(rotation, back, d->worldToLight);
            // Runs once the type, range, angle and matrices are set. Tests that change intensity,
            // colour, mask or render mode afterwards do so before the record is built from the
            // data.
            d->Precalc();
            m_Data.push_back(d);
            return *d;
        }

        static RenderNode MakeNode(const Vector3f& centre, float half = 0.5f, int layer = 0)
        {
            RenderNode node;
            // Every field not set below is zero, which gives a node with no flags and no
            // materials; tests switch on just the property they are about.
            std::memset(&node, 0, sizeof(node));
            // Zero would be a usable lightmap index, so clearing the node is not enough to make it
            // one without lightmaps.
            node.m_LightmapIndex = 0xFFFF;
            node.m_LightmapIndexDynamic = 0xFFFF;
            node.m_Layer = layer;
            node.m_WorldMatrix.SetTranslate(centre);
            node.m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(half, half, half));
            node.m_WorldAABB = AABB(centre, Vector3f(half, half, half));
            // With no anchor the probe lists fall back to box overlap; an id stored here would be
            // looked up first.
            node.m_ForcedReflectionProbe = kObjectNoProbeAnchor;
            return node;
        }

        // Appends a record; the runs are counted by the caller.
        ActiveLight& AddActive(SharedLightData& data)
        {
            // The order of these calls fixes each light's index in the lists. The records must end
            // up as directional, spot, point, then the off-screen runs, to agree with the counts
            // the test sets. The returned reference may not survive the next append.
            m_Lights.lights.push_back(ActiveLight());
            m_Lights.lights.back().Setup(data);
            return m_Lights.lights.back();
        }

        // The entries of node n, sorted by index (for comparisons where order is not the point).
        static std::vector<std::pair<int, float>> Entries(const PerObjectLightTable& table, int n)
        {
            std::vector<std::pair<int, float>> out;
            // An offset can carry the fading flag in addition to the position, so both ends are
            // masked before use. The end of node n is the start of node n + 1, which is why the
            // table has one more offset than nodes.
            const uint32_t begin = (uint32_t)table.offsets[n] & ~kObjectListFadingLightsFlag;
            const uint32_t end = (uint32_t)table.offsets[n + 1] & ~kObjectListFadingLightsFlag;
            for (uint32_t e = begin; e < end; ++e)
                out.push_back({table.entries[e].index, table.entries[e].weight});
            std::sort(out.begin(), out.end());
            return out;
        }

        std::vector<SharedLightData*> m_Data;
        ActiveLights m_Lights;
    };

    // Owns the output arrays of one culling run, while `local` holds raw pointers into them. The
    // lights and spheres belong to the caller and must outlive the run, and a copied CullRun would
    // still point at the first one's arrays.
    struct CullRun
    {
        std::vector<int> inView, fading, rectBits;
        std::vector<float> fades;
        std::vector<Vector4f> rects;
        LocalLightCullingData local;

        CullRun(const std::vector<SharedLightData*>& lights, const std::vector<Vector4f>& spheres)
            : inView(lights.size()), fading(lights.size()), rectBits(lights.size()), fades(lights.size()), rects(2 * lights.size())
        {
            // Each output has room for all lights, since all of them may land in one list.
            // Rectangles take two slots per light, one per eye, at 2 * i and 2 * i + 1. Rectangles
            // and their bits go by light index, fade values by position in the fading list.
            local.count = (int)lights.size();
            local.lights = lights.data();
            local.spheres = spheres.data();
            local.inViewList = inView.data();
            local.fadingList = fading.data();
            local.fadeValues = fades.data();
            local.screenRects = rects.data();
            local.screenRectBits = rectBits.data();
        }

        void Run(const ListsCamera& camera)
        {
            JobFence fence;
            ScheduleLightCullingJob(fence, JobFence(), camera.params, camera.shadow, local);
            // The job writes into this object's arrays, so the counts and lists may be read only
            // after this wait.
            SyncFence(fence);
        }
    };
}

// ---- light culling ----

TEST_F(LightListsTest, SpheresAreInViewFadingOrGoneByTheirDistanceOutsideThePlanes)
{
    ListsCamera camera;
    // The far plane is z = 100; these centres are outside it only.
    struct Case { Vector3f centre; bool inView; bool fading; float fade; };
    // A sphere fades while its centre is between one and two radii outside a plane, with fade 1 -
    // (distance - r) / r. For z = 118 that is 1 - (18 - 10) / 10 = 0.2.
    const Case cases[] = {
        {Vector3f(0, 0, 20), true, false, 0.0f},
        {Vector3f(0, 0, 109.5f), true, false, 0.0f},   // 9.5 outside, radius 10
        {Vector3f(0, 0, 115), false, true, 0.5f},      // 15 outside: 1 - (15 - 10) / 10
        {Vector3f(0, 0, 118), false, true, 0.2f},
        {Vector3f(0, 0, 120), false, false, 0.0f},     // 2r outside: gone
        {Vector3f(0, 0, 400), false, false, 0.0f},
    };
    std::vector<SharedLightData*> lights;
    std::vector<Vector4f> spheres;
    for (const Case& c : cases)
    {
        lights.push_back(&MakeData(kLightPoint, c.centre, 10.0f));
        spheres.push_back(Vector4f(c.centre, 10.0f));
    }
    CullRun run(lights, spheres);
    run.Run(camera);
    // Only the first inViewCount entries are results. The rest of the array is still zero and
    // would be counted as light 0.
    std::vector<int> inView(run.inView.begin(), run.inView.begin() + run.local.inViewCount);
    for (int i = 0; i < (int)std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].inView, std::count(inView.begin(), inView.end(), i) == 1);
        // The position found here, not the light's index, selects the matching fade value.
        const int* f = std::find(run.fading.data(), run.fading.data() + run.local.fadingCount, i);
        const bool fading = f != run.fading.data() + run.local.fadingCount;
        EXPECT_EQ(cases[i].fading, fading);
        // The far plane comes out of the matrix within a few thousandths.
        if (fading)
        {
            EXPECT_NEAR(cases[i].fade, run.fades[f - run.fading.data()], 1e-3f);
        }
    }
}

// Covers two inputs for which a plain "not outside any plane" test could let a light through: a
// NaN centre, whose comparisons are all false, and an empty set of planes.
TEST_F(LightListsTest, NoCullingPlanesAndNaNCentresLeaveNothingInView)
{
    ListsCamera camera;
    std::vector<SharedLightData*> lights = {&MakeData(kLightPoint, Vector3f(0, 0, 20)), &MakeData(kLightPoint, Vector3f(0, 0, 20))};
    // Both lights have the same valid position and only the spheres differ, so the result shows
    // that the job decides by the sphere array.
    std::vector<Vector4f> spheres = {Vector4f(std::nanf(""), 0, 20, 10), Vector4f(0, 0, 20, 10)};
    CullRun run(lights, spheres);
    run.Run(camera);
    EXPECT_EQ(1, run.local.inViewCount);
    EXPECT_EQ(1, run.inView[0]);
    EXPECT_EQ(0, run.local.fadingCount);

    // The second sphere was in view a moment ago with the same camera, so the empty lists come
    // from the plane count alone.
    camera.params.planeCount = 0;
    CullRun none(lights, spheres);
    none.Run(camera);
    EXPECT_EQ(0, none.local.inViewCount);
    EXPECT_EQ(0, none.local.fadingCount);
}

TEST_F(LightListsTest, PointLightRectangleIsTheProjectedNearFace)
{
    ListsCamera camera;
    SharedLightData& point = MakeData(kLightPoint, Vector3f(2, -1, 20), 1.0f);
    Vector4f rects[2];
    // Starts at a value the function never returns here, so that the check also proves the bits
    // were written.
    int bits = -1;
    CalculateLightScreenRects(camera.shadow, point, rects, bits);
    ASSERT_EQ(1, bits);
    // Each bound comes from the corner that projects furthest: x = 1 is nearest the centre
    // line at the far face (z = 21), x = 3 at the near face (z = 19).
    const float minX = kTestCot * 1.0f / 21.0f, maxX = kTestCot * 3.0f / 19.0f;
    const float minY = kTestCot * -2.0f / 19.0f, maxY = 0.0f;
    // Clip positions run from -1 to 1 and screen rectangles from 0 to 1. The corner is therefore
    // shifted and halved, while the width and height in z and w are differences and are only
    // halved.
    EXPECT_NEAR((minX + 1.0f) * 0.5f, rects[0].x, 1e-5f);
    EXPECT_NEAR((minY + 1.0f) * 0.5f, rects[0].y, 1e-5f);
    EXPECT_NEAR((maxX - minX) * 0.5f, rects[0].z, 1e-5f);
    EXPECT_NEAR((maxY - minY) * 0.5f, rects[0].w, 1e-5f);

    // Behind the camera: nothing on screen.
    SharedLightData& behind = MakeData(kLightPoint, Vector3f(0, 0, -20), 1.0f);
    // rects[0] still holds the first light's rectangle at this point, so the zero expected below
    // has to be written by this call.
    CalculateLightScreenRects(camera.shadow, behind, rects, bits);
    EXPECT_EQ(0, bits);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), rects[0]);

    // Stereo: each eye's own matrix, the second eye's bit is bit 1.
    camera.shadow.stereo = true;
    // The first eye sees what the mono camera saw. The second has z flipped before the projection,
    // so the light at z = -20 lands at depth 20 for it and the one at z = 20 falls behind it. Each
    // light is thus seen by exactly one eye.
    camera.shadow.stereoViewProjection[0] = camera.viewProjection;
    Matrix4x4f turned;
    turned.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(camera.viewProjection, turned, camera.shadow.stereoViewProjection[1]); // looks down -z
    CalculateLightScreenRects(camera.shadow, point, rects, bits);
    EXPECT_EQ(1, bits);
    CalculateLightScreenRects(camera.shadow, behind, rects, bits);
    EXPECT_EQ(2, bits);
    EXPECT_GT(rects[1].z, 0.0f);
}

// The lights are given as point, spot, spot, point, so the expected order can come only from
// regrouping them and not from keeping the input order.
TEST_F(LightListsTest, LocalRecordsComeSpotThenPointThenFadingWithTheirFlags)
{
    ListsCamera camera;
    LightCullingCameraData cameraData;
    // Has to come before any local record is set up, since the record code takes its depths from
    // this data. The test camera sits at the origin looking along +z, so a light's depth is simply
    // its z.
    SetupLightCullingCameraData(camera.shadow, cameraData);
    EXPECT_EQ(Vector3f(0, 0, 1), cameraData.forward);
    EXPECT_EQ(0.0f, cameraData.planeDistance);
    EXPECT_TRUE(cameraData.shadowsPossible);

    SharedLightData& point = MakeData(kLightPoint, Vector3f(1, 0, 10), 5.0f);
    SharedLightData& spot = MakeData(kLightSpot, Vector3f(0, 0, 5), 10.0f);
    // This is the one light here with a mixed bake mode, so hasLocalMixedMode2 below can come from
    // it alone.
    spot.m_BakingOutput.lightmapBakeMode = {kLightmapBakeMixed, 2};
    // Behind the camera and pointing away: its sphere reaches the view, its cone does not.
    SharedLightData& awaySpot = MakeData(kLightSpot, Vector3f(0, 0, -5), 10.0f, true);
    SharedLightData& fadingPoint = MakeData(kLightPoint, Vector3f(0, 0, 115), 10.0f);
    std::vector<SharedLightData*> lights = {&point, &spot, &awaySpot, &fadingPoint};
    std::vector<Vector4f> spheres;
    // A spot's sphere is centred on its apex. The rim of the cone's far end lies further from the
    // apex than m_Range, hence the extra factor.
    for (SharedLightData* d : lights)
        spheres.push_back(Vector4f(d->lightToWorld.GetPosition(), d->m_Type == kLightSpot ? d->m_Range * d->spotInverseCosine : d->m_Range));
    CullRun run(lights, spheres);
    run.Run(camera);
    // The away-facing spot is still counted here because culling looks at spheres only. Its cone
    // is tested later, when the records are added, and that moves it to the off-screen run.
    ASSERT_EQ(3, run.local.inViewCount);
    AddLocalActiveLights(camera.shadow, cameraData, run.local, m_Lights);

    ASSERT_EQ(4u, m_Lights.lights.size());
    EXPECT_EQ(1u, m_Lights.numSpotLights);
    EXPECT_EQ(1u, m_Lights.numPointLights);
    EXPECT_EQ(1u, m_Lights.numOffScreenSpotLights);
    EXPECT_EQ(1u, m_Lights.numOffScreenPointLights);
    EXPECT_TRUE(m_Lights.hasLocalMixedMode2);
    EXPECT_EQ(&spot, m_Lights.lights[0].lightData);
    EXPECT_EQ(&point, m_Lights.lights[1].lightData);
    EXPECT_EQ(&awaySpot, m_Lights.lights[2].lightData);
    EXPECT_EQ(&fadingPoint, m_Lights.lights[3].lightData);
    // Each record holds a reference of its own.
    EXPECT_EQ(2, point.GetRefCount());

    const ActiveLight& p = m_Lights.lights[1];
    EXPECT_TRUE(p.onScreen);
    EXPECT_FALSE(p.offScreen);
    EXPECT_EQ(1.0f, p.fade);
    EXPECT_EQ(Vector3f(5, 5, 5), p.boundsExtents);
    EXPECT_TRUE(p.castsShadowsInView);
    EXPECT_GT(p.screenRects[0].z, 0.0f);
    // depth 10, radius 5: 10 - 6.35 > near, 10 + 6.35 < far.
    EXPECT_FALSE(p.crossesNearPlane);
    EXPECT_FALSE(p.crossesFarPlane);
    // The spot's apex is at depth 5 and its cone runs forward to 15.
    const ActiveLight& s = m_Lights.lights[0];
    EXPECT_FALSE(s.crossesNearPlane);
    EXPECT_NEAR(10.0f, s.boundsCenter.z, 1e-4f);
    EXPECT_NEAR(5.0f, s.boundsExtents.z, 1e-4f);

    // This light is off screen because of its cone, not its distance, so its fade stays 1. The
    // fading point in the next record is off screen because it is 15 outside the far plane with
    // radius 10, which gives 0.5.
    const ActiveLight& away = m_Lights.lights[2];
    EXPECT_FALSE(away.onScreen);
    EXPECT_TRUE(away.offScreen);
    EXPECT_EQ(1.0f, away.fade);
    EXPECT_FALSE(away.castsShadowsInView);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), away.screenRects[0]);
    EXPECT_NEAR(0.5f, m_Lights.lights[3].fade, 1e-3f);

}

TEST_F(LightListsTest, PlaneCrossingsAndShadowsOfLocalRecords)
{
    // The argument is the shadow distance. A light casts shadows in view only if its nearest depth
    // is within it: 10 - 2 = 8 passes, 30 - 2 = 28 does not.
    ListsCamera camera(20.0f);
    LightCullingCameraData cameraData;
    SetupLightCullingCameraData(camera.shadow, cameraData);
    struct Case { float depth; float radius; bool crossesNear; bool crossesFar; bool casts; };
    const Case cases[] = {
        {0.5f, 1.0f, true, false, true},
        {99.5f, 1.0f, false, true, false},   // nearest 98.5 is beyond the shadow distance
        {30.0f, 2.0f, false, false, false},  // beyond the shadow distance
        {10.0f, 2.0f, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        SharedLightData& d = MakeData(kLightPoint, Vector3f(0, 0, c.depth), c.radius);
        // Any non-zero rectangle will do. It is not computed from the light, so finding it
        // unchanged in the record shows that an on-screen record takes over what it is given.
        const Vector4f rect(0.25f, 0.25f, 0.5f, 0.5f);
        ActiveLight record;
        SetupLocalActiveLight(d, cameraData, camera.shadow, Vector4f(0, 0, c.depth, c.radius), &rect, false, true, 1.0f, record);
        EXPECT_EQ(c.crossesNear, record.crossesNearPlane);
        EXPECT_EQ(c.crossesFar, record.crossesFarPlane);
        EXPECT_EQ(c.casts, record.castsShadowsInView);
        EXPECT_EQ(rect, record.screenRects[0]);
        // This record is not in m_Lights, so the fixture's clean-up does not reach it and its
        // reference has to be given back here.
        record.ReleaseData();
    }
    // A spot beyond the far distance is not on screen.
    SharedLightData& far = MakeData(kLightSpot, Vector3f(0, 0, 150), 10.0f);
    ActiveLight record;
    const Vector4f rect(0, 0, 1, 1);
    // The apex at depth 150 is past the far plane at 100 and the cone points further away. The
    // rectangle passed in covers the whole screen, yet the record must end with an empty one.
    SetupLocalActiveLight(far, cameraData, camera.shadow, Vector4f(0, 0, 150, 11), &rect, false, true, 1.0f, record);
    EXPECT_FALSE(record.onScreen);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), record.screenRects[0]);
    record.ReleaseData();
}

// ---- per-object lists ----

TEST_F(LightListsTest, WeightsOrderShadowedDirectionalAndRenderModeBias)
{
    MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // Luminance alone would rank this light below the plain directional one, 0.1 against 1.
    SharedLightData& shadowed = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    shadowed.m_Shadows.m_Type = 1;
    shadowed.m_Intensity = 0.1f; // 0.1 x 16 beats 1
    SharedLightData& important = MakeData(kLightPoint, Vector3f(0, 0, 3), 10.0f);
    important.m_RenderMode = kLightRenderModeImportant;
    // Attenuation at distance 3 with range 10 is 1 / (1 + 25 * 0.09) = 0.308, so without its bias
    // this light would weigh 0.003 and come near the end.
    important.m_Intensity = 0.01f;
    MakeData(kLightPoint, Vector3f(0, 0, 3), 10.0f); // automatic
    SharedLightData& notImportant = MakeData(kLightPoint, Vector3f(0, 0, 3), 10.0f);
    notImportant.m_RenderMode = kLightRenderModeNotImportant;
    // Without the bias this would weigh 8 * 0.308 = 2.46 and beat all but the important light.
    // With it the weight is about -997.5.
    notImportant.m_Intensity = 8.0f;
    // A NaN colour gives a NaN weight: it sorts last instead of upsetting the sort.
    SharedLightData& broken = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // A sort needs a consistent order and NaN compares false with everything. The weight is
    // therefore expected as the lowest float, which is below even the -1000 bias.
    broken.m_Color.g = std::nanf("");
    for (SharedLightData* d : m_Data)
        AddActive(*d);
    // Directional records first.
    std::swap(m_Lights.lights[2], m_Lights.lights[5]);
    // The counts describe runs in the record array, so they must match the order after the swap:
    // 0, 1 and 2 are directional (2 is the broken one), 3, 4 and 5 are points (5 is the important
    // one).
    m_Lights.numDirLights = 3;
    m_Lights.numPointLights = 3;

    const RenderNode node = MakeNode(Vector3f(0, 0, 0));
    PerObjectLightTable table;
    ScheduleObjectLightLists(1, &node, 1, m_Lights, table);
    SyncFence(table.fence);
    ASSERT_EQ(2u, table.offsets.size());
    ASSERT_EQ(6, table.offsets[1]);
    // Important first whatever its luminance, then shadowed directional (0.1 x 16), plain
    // directional (1), automatic (1 x attenuation), not important, the broken one.
    const int expectedOrder[5] = {5, 1, 0, 3, 4};
    const float att = ListsReferenceAttenuation(9.0f / 100.0f);
    const float expectedWeight[5] = {0.01f * att + 1000.0f, 1.6f, 1.0f, att, 8.0f * att - 1000.0f};
    for (int e = 0; e < 5; ++e)
    {
        EXPECT_EQ(expectedOrder[e], table.entries[e].index) << e;
        EXPECT_NEAR(expectedWeight[e], table.entries[e].weight, 1e-3f) << e;
    }
    EXPECT_EQ(2, table.entries[5].index);
    EXPECT_EQ(-std::numeric_limits<float>::max(), table.entries[5].weight);
}

TEST_F(LightListsTest, FadingFlagEmptyRangesLayersAndSpotCones)
{
    SharedLightData& sun = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // The sun reaches only nodes on layer 3; nodes 0 and 3 are put there.
    sun.m_CullingMask = 1u << 3;
    MakeData(kLightSpot, Vector3f(0, 0, -5), 10.0f);        // looks at the node at the origin
    MakeData(kLightSpot, Vector3f(0, 0, -5), 10.0f, true);  // looks away from it
    MakeData(kLightPoint, Vector3f(30, 0, 0), 4.0f);
    MakeData(kLightPoint, Vector3f(0, 0, 52), 4.0f);        // fading
    for (SharedLightData* d : m_Data)
        AddActive(*d);
    m_Lights.numDirLights = 1;
    m_Lights.numSpotLights = 2;
    m_Lights.numPointLights = 1;
    // The last light is marked as fading by its place in the off-screen run, and a node that takes
    // it gets the flag on its start offset.
    m_Lights.numOffScreenPointLights = 1;

    // Worked out by gaps: the fading point is 52 - 50.5 = 1.5 from node 1 and the other point 32.5
    // - 30 = 2.5 from node 3, both within the range of 4. The spots reach no further than z = 5.
    std::vector<RenderNode> nodes = {
        MakeNode(Vector3f(0, 0, 0)),            // sun (layer 3), spotAt
        MakeNode(Vector3f(0, 0, 50)),           // only the fading point
        MakeNode(Vector3f(-100, 0, 0)),         // nothing (layer 0: the sun misses it)
        MakeNode(Vector3f(33, 0, 0), 0.5f, 3),  // sun and the point
    };
    nodes[0].m_Layer = 3;
    PerObjectLightTable table;
    ScheduleObjectLightLists(1, nodes.data(), (int)nodes.size(), m_Lights, table);
    SyncFence(table.fence);
    // The lists hold 2, 1, 0 and 2 entries, so without the flag the offsets are 0, 2, 3, 3 and 5.
    ASSERT_EQ(5u, table.offsets.size());
    auto indices = [&](int n) {
        std::vector<int> out;
        for (const auto& e : Entries(table, n))
            out.push_back(e.first);
        return out;
    };
    EXPECT_EQ((std::vector<int>{0, 1}), indices(0));
    EXPECT_EQ((std::vector<int>{4}), indices(1));
    EXPECT_TRUE(indices(2).empty());
    EXPECT_EQ((std::vector<int>{0, 3}), indices(3));
    EXPECT_EQ(0u, (uint32_t)table.offsets[0] & kObjectListFadingLightsFlag);
    EXPECT_NE(0u, (uint32_t)table.offsets[1] & kObjectListFadingLightsFlag);
    // A node without lights starts where the next one does.
    EXPECT_EQ((uint32_t)table.offsets[2], (uint32_t)table.offsets[3]);
    EXPECT_EQ(table.entries.size(), (size_t)table.offsets[4]);

    // The spot cone alone decides for a node both light boxes reach.
    EXPECT_FALSE(SpotLightMissesRenderer(m_Lights.lights[1], 1u, false, nodes[0].m_WorldAABB, nodes[0].m_LocalAABB, nodes[0]));
    EXPECT_TRUE(SpotLightMissesRenderer(m_Lights.lights[2], 1u, false, nodes[0].m_WorldAABB, nodes[0].m_LocalAABB, nodes[0]));
    // Baked lights skip lightmapped renderers.
    m_Lights.lights[1].lightmapBakeState = 1;
    EXPECT_TRUE(SpotLightMissesRenderer(m_Lights.lights[1], 1u, true, nodes[0].m_WorldAABB, nodes[0].m_LocalAABB, nodes[0]));
    EXPECT_FALSE(SpotLightMissesRenderer(m_Lights.lights[1], 1u, false, nodes[0].m_WorldAABB, nodes[0].m_LocalAABB, nodes[0]));
    // The layer bit comes from the argument and not from the node: mask 1 and layer bit 2 share no
    // bit, so the light misses.
    m_Lights.lights[1].cullingMask = 1u;
    EXPECT_TRUE(SpotLightMissesRenderer(m_Lights.lights[1], 2u, false, nodes[0].m_WorldAABB, nodes[0].m_LocalAABB, nodes[0]));
}

// On paths 2 and 3 a plain node gets no list of its own. In these cases path 3 still needs one for
// the probe flag, for a blended material, and for a lightmapped node when the caps level is low or
// the main light's bake state is 1.
TEST_F(LightListsTest, DeferredPathsSkipNodesThatNeedNoLights)
{
    SharedLightData& sun = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    AddActive(sun);
    m_Lights.numDirLights = 1;
    m_Lights.hasMainLight = true;
    RenderNode plain = MakeNode(Vector3f(0, 0, 0));
    RenderNode probes = plain;
    // This bit is the only difference from the plain node, so the changed answer on path 3 comes
    // from it alone.
    probes.m_Flags = 1u << 15;
    RenderNode lightmapped = plain;
    lightmapped.m_LightmapIndex = 2;
    RenderNodeMaterial transparent = {nullptr, 3000};
    RenderNode blended = plain;
    blended.m_Materials = &transparent;
    blended.m_MaterialCount = 1;

    struct Case { int path; const RenderNode* node; int capsLevel; int mainBakeState; bool needs; };
    const Case cases[] = {
        {1, &plain, 10, 0, true},
        {0, &plain, 10, 0, true},
        {2, &plain, 10, 0, false},
        {3, &plain, 10, 0, false},
        {3, &probes, 10, 0, true},
        {3, &blended, 10, 0, true},
        {3, &lightmapped, 10, 0, false},
        {3, &lightmapped, 4, 0, true},
        {3, &lightmapped, 10, 1, true},
        {3, &lightmapped, 10, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.capsLevel << " " << c.mainBakeState);
        m_Lights.lights[0].lightmapBakeState = c.mainBakeState;
        EXPECT_EQ(c.needs, ObjectNeedsLights(c.path, *c.node, m_Lights, c.capsLevel));
    }

    // The loop above leaves the last case's bake state in the shared record, and the lists below
    // are to be built with the plain one.
    m_Lights.lights[0].lightmapBakeState = 0;
    const RenderNode nodes[2] = {plain, probes};
    PerObjectLightTable table;
    ScheduleObjectLightLists(3, nodes, 2, m_Lights, table);
    SyncFence(table.fence);
    EXPECT_EQ(0, table.offsets[0]);
    // The plain node is skipped but still has an offset, so its range is empty and the sun's
    // single entry belongs to the second node.
    EXPECT_EQ(0, table.offsets[1]);
    EXPECT_EQ(1, table.offsets[2]);

    // No lights: nothing is scheduled and the table stays as it was.
    ActiveLights none;
    // On path 1 both nodes would take the sun, giving two entries. Finding the old single entry
    // shows that the call left the table alone, so a table's size does not tell whether it was
    // rebuilt.
    ScheduleObjectLightLists(1, nodes, 2, none, table);
    SyncFence(table.fence);
    EXPECT_EQ(3u, table.offsets.size());
    EXPECT_EQ(1u, table.entries.size());
}

// The node's world box is left at half size 0.5 on purpose. The sphere at x = 2.5 is 2 away from
// that box but only 0.5 from the scaled one, so a hit means that the local box and the matrix were
// used.
TEST_F(LightListsTest, SphereReachesTheScaledNodeBoxOnlyWhereTheBoxIs)
{
    RenderNode node = MakeNode(Vector3f(0, 0, 0));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(4.0f, 1.0f, 1.0f));
    node.m_WorldMatrix = scale;  // local half size 0.5 -> 2 along x
    EXPECT_TRUE(IntersectSphereNodeBounds(node, Vector4f(2.5f, 0, 0, 0.6f)));
    EXPECT_FALSE(IntersectSphereNodeBounds(node, Vector4f(2.7f, 0, 0, 0.6f)));
    EXPECT_FALSE(IntersectSphereNodeBounds(node, Vector4f(0, 1.2f, 0, 0.6f)));
    EXPECT_TRUE(IntersectSphereNodeBounds(node, Vector4f(0, 1.0f, 0, 0.6f)));
    // Corner: distance sqrt(0.3^2 + 0.3^2) = 0.424.
    EXPECT_TRUE(IntersectSphereNodeBounds(node, Vector4f(2.3f, 0.8f, 0, 0.43f)));
    // Each axis alone has a gap of 0.3, less than the radius of 0.42, so only a test of the
    // combined distance can reject this sphere.
    EXPECT_FALSE(IntersectSphereNodeBounds(node, Vector4f(2.3f, 0.8f, 0, 0.42f)));
    EXPECT_FALSE(IntersectSphereNodeBounds(node, Vector4f(std::nanf(""), 0, 0, 100.0f)));
}

TEST_F(LightListsTest, ListsMatchTheTestsOwnSelectionWithAndWithoutWorkers)
{
    // The single-threaded half needs a process with no job system. This test creates one halfway
    // and destroys it again before its last run, so the order of the tests does not matter.
    ASSERT_FALSE(IsJobSystemCreated());
    ListsRandom random;
    for (int i = 0; i < 3; ++i)
    {
        SharedLightData& d = MakeData(kLightDirectional, Vector3f(0, 0, 0));
        d.m_Intensity = 0.5f + i;
    }
    for (int i = 0; i < 60; ++i)
    {
        // C++ leaves the order in which the three coordinates are drawn to the compiler, so scenes
        // may differ between compilers. The expected lists are worked out from the resulting
        // lights and nodes, not from stored numbers.
        SharedLightData& d = MakeData(kLightPoint, Vector3f(random.Range(-50, 50), random.Range(-50, 50), random.Range(-50, 50)), random.Range(2, 15));
        d.m_Intensity = random.Range(0.1f, 3.0f);
    }
    for (SharedLightData* d : m_Data)
        AddActive(*d);
    m_Lights.numDirLights = 3;
    m_Lights.numPointLights = 60;
    std::vector<RenderNode> nodes;
    for (int n = 0; n < 3000; ++n)
        nodes.push_back(MakeNode(Vector3f(random.Range(-50, 50), random.Range(-50, 50), random.Range(-50, 50)), random.Range(0.1f, 2.0f)));

    PerObjectLightTable single;
    ScheduleObjectLightLists(1, nodes.data(), (int)nodes.size(), m_Lights, single);
    SyncFence(single.fence);
    ASSERT_EQ(nodes.size() + 1, single.offsets.size());

    size_t total = 0;
    for (int n = 0; n < (int)nodes.size(); ++n)
    {
        std::vector<std::pair<int, float>> expected;
        const AABB& box = nodes[n].m_WorldAABB;
        for (int l = 0; l < (int)m_Lights.lights.size(); ++l)
        {
            // Records were added in m_Data order and never swapped, so one index serves both
            // arrays.
            const SharedLightData& d = *m_Data[l];
            const float lum = d.m_Intensity * (0.3f * d.m_Color.r + 0.59f * d.m_Color.g + 0.11f * d.m_Color.b);
            if (d.m_Type == kLightDirectional)
            {
                expected.push_back({l, lum});
                continue;
            }
            const Vector3f p = d.lightToWorld.GetPosition();
            float gap2 = 0.0f;
            for (int a = 0; a < 3; ++a)
            {
                // The distance from the light to the box along one axis; it is negative inside the
                // box and then adds nothing. A centre 3 away with extent 2 leaves a gap of 1.
                const float g = std::fabs(p[a] - box.m_Center[a]) - box.m_Extent[a];
                if (g > 0.0f)
                    gap2 += g * g;
            }
            // A sphere that only touches the box does not count as reaching it.
            if (gap2 >= d.m_Range * d.m_Range)
                continue;
            // Reach is judged by the nearest point of the box but weight by its centre, so a large
            // node can list a light with weight 0. Lights are visited in index order, which is the
            // order Entries sorts into.
            expected.push_back({l, lum * ListsReferenceAttenuation(SqrMagnitude(box.m_Center - p) / (d.m_Range * d.m_Range))});
        }
        const auto actual = Entries(single, n);
        ASSERT_EQ(expected.size(), actual.size()) << n;
        for (size_t e = 0; e < expected.size(); ++e)
        {
            EXPECT_EQ(expected[e].first, actual[e].first);
            EXPECT_NEAR(expected[e].second, actual[e].second, 1e-4f);
        }
        // Heaviest first.
        const uint32_t begin = (uint32_t)single.offsets[n], end = (uint32_t)single.offsets[n + 1];
        for (uint32_t e = begin + 1; e < end; ++e)
            EXPECT_GE(single.entries[e - 1].weight, single.entries[e].weight);
        total += expected.size();
    }
    EXPECT_EQ(total, (size_t)single.offsets[nodes.size()]);

    CreateJobSystem();
    // Without workers the second pass would only repeat the first and prove nothing.
    ASSERT_GT(GetJobWorkerCount(), 0);
    PerObjectLightTable parallel;
    ScheduleObjectLightLists(1, nodes.data(), (int)nodes.size(), m_Lights, parallel);
    SyncFence(parallel.fence);
    ASSERT_EQ(single.offsets.size(), parallel.offsets.size());
    for (size_t n = 0; n < single.offsets.size(); ++n)
        ASSERT_EQ(single.offsets[n], parallel.offsets[n]) << n;
    // Compared exactly, with no tolerance, since splitting the work must not change a weight.
    // Entries sorts by index, so the order of lights with equal weight is not checked.
    for (int n = 0; n < (int)nodes.size(); ++n)
        ASSERT_EQ(Entries(single, n), Entries(parallel, n)) << n;

    // The light culling job splits into ranges too: same lists as on one thread.
    ListsCamera camera;
    std::vector<SharedLightData*> locals;
    std::vector<Vector4f> spheres;
    // Starts past the three directional lights, which have no sphere to cull. An index in the
    // lists below is thus 3 lower than in m_Data.
    for (int i = 3; i < (int)m_Data.size(); ++i)
    {
        locals.push_back(m_Data[i]);
        spheres.push_back(Vector4f(m_Data[i]->lightToWorld.GetPosition(), m_Data[i]->m_Range));
    }
    CullRun withWorkers(locals, spheres);
    withWorkers.Run(camera);
    // The run with workers has already been waited for, so nothing is pending when the system goes
    // away. The next run then works without one.
    StopJobSystem();
    DestroyJobSystem();
    CullRun alone(locals, spheres);
    alone.Run(camera);
    ASSERT_EQ(alone.local.inViewCount, withWorkers.local.inViewCount);
    ASSERT_EQ(alone.local.fadingCount, withWorkers.local.fadingCount);
    // Keeps the comparison from passing on two empty lists.
    EXPECT_GT(alone.local.inViewCount, 0);
    for (int k = 0; k < alone.local.inViewCount; ++k)
    {
        // The lists must agree position by position, so the ranges have to be joined in a fixed
        // order. Rectangles are looked up by light index, fades by list position.
        const int i = alone.inView[k];
        EXPECT_EQ(i, withWorkers.inView[k]);
        EXPECT_EQ(alone.rectBits[i], withWorkers.rectBits[i]);
        EXPECT_EQ(alone.rects[2 * i], withWorkers.rects[2 * i]);
    }
    for (int k = 0; k < alone.local.fadingCount; ++k)
    {
        EXPECT_EQ(alone.fading[k], withWorkers.fading[k]);
        EXPECT_EQ(alone.fades[k], withWorkers.fades[k]);
    }
}

TEST_F(LightListsTest, AThousandPointLightsOnOneObjectKeepTheBlockLimits)
{
    for (int i = 0; i < 1000; ++i)
    {
        SharedLightData& d = MakeData(kLightPoint, Vector3f(0.001f * i, 1.0f, 0.0f), 20.0f);
        // Attenuation falls from 0.941 to 0.889 as x goes from 0 to 0.999, but intensity almost
        // doubles, so the weight climbs steadily from 0.94 to 1.78.
        d.m_Intensity = 1.0f + 0.001f * i;
    }
    for (SharedLightData* d : m_Data)
        AddActive(*d);
    m_Lights.numPointLights = 1000;
    const RenderNode node = MakeNode(Vector3f(0, 0, 0));
    PerObjectLightTable table;
    ScheduleObjectLightLists(1, &node, 1, m_Lights, table);
    SyncFence(table.fence);
    ASSERT_EQ(1000, table.offsets[1]);

    ForwardLightingSettings settings;
    settings.pixelLightCountLimit = 4;
    settings.SetLightingMode(kLightingModeAmbientOnly);
    // With no ambient light at all, anything found in the block's SH must come from the lights
    // left over after the pixel and vertex slots are filled.
    settings.ambientSH.SetZero();
    GrowableBuffer buffer;
    const size_t offset = BuildForwardLightsBlock(buffer, table.entries.data(), 1000, m_Lights, node, nullptr, false, settings, 0.0f, nullptr);
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);
    EXPECT_EQ(4, block.pixelLightCount);
    EXPECT_EQ((int)kMaxForwardVertexLights, block.vertexLightCount);
    // The heaviest lights (the brightest here: weight grows with the index) are the per-pixel
    // ones, in list order.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(999 - i, table.entries[i].index);
        // The block points at the records themselves, so m_Lights.lights must not grow or be
        // cleared while the block is in use.
        EXPECT_EQ(&m_Lights.lights[999 - i], block.GetLights()[i]);
    }
    // The rest went into SH: it is not the ambient zero any more.
    Vector4f zero[kSHShaderVectorCount];
    SphericalHarmonicsL2 none;
    none.SetZero();
    // The zero is put through the same conversion as real SH, so the two are compared in the
    // layout that shaders receive.
    GetShaderConstantsFromNormalizedSH(none, zero);
    EXPECT_NE(0, std::memcmp(zero, block.sh, sizeof(zero)));
}

TEST_F(LightListsTest, ProbeListsByAnchorThenOverlap)
{
    const ReflectionProbeRecord probes[3] = {
        {11, AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5))},
        {12, AABB(Vector3f(20, 0, 0), Vector3f(5, 5, 5))},
        {13, AABB(Vector3f(4, 0, 0), Vector3f(2, 2, 2))},
    };
    // Weight table: overlap fraction per axis.
    EXPECT_FLOAT_EQ(1.0f, ReflectionProbeBlendWeight(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), probes[0]));
    // The box spans x from 4 to 6 and the probe ends at 5, so half of the box is covered. In the
    // flat case below, an axis without thickness would give 0 / 0 and has to count as fully
    // covered.
    EXPECT_FLOAT_EQ(0.5f, ReflectionProbeBlendWeight(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), probes[0]));
    EXPECT_EQ(0.0f, ReflectionProbeBlendWeight(AABB(Vector3f(6, 0, 0), Vector3f(1, 1, 1)), probes[0]));  // touching
    EXPECT_FLOAT_EQ(1.0f, ReflectionProbeBlendWeight(AABB(Vector3f(0, 0, 0), Vector3f(1, 0, 1)), probes[0])); // flat

    std::vector<RenderNode> nodes = {
        MakeNode(Vector3f(5, 0, 0)),   // overlaps 11 and 13
        MakeNode(Vector3f(5, 0, 0)),   // anchored on 12
        MakeNode(Vector3f(5, 0, 0)),   // anchored on a probe not here: overlap
        MakeNode(Vector3f(5, 0, 0)),   // uses no probes
        MakeNode(Vector3f(50, 0, 0)),  // overlaps none
    };
    for (size_t n = 0; n < nodes.size(); ++n)
        nodes[n].m_Flags = n == 3 ? 0u : (1u << 13);
    // The anchor wins over overlap: probe 12 spans x from 15 to 25 and does not touch this node,
    // yet it is the only one listed. Id 99 matches no probe, so node 2 gets the same list as node
    // 0.
    nodes[1].m_ForcedReflectionProbe = 12;
    nodes[2].m_ForcedReflectionProbe = 99;
    PerObjectProbeTable table;
    ScheduleObjectProbeLists(nodes.data(), (int)nodes.size(), probes, 3, table);
    SyncFence(table.fence);
    ASSERT_EQ(6u, table.offsets.size());
    auto list = [&](int n) { return std::vector<int32_t>(table.entries.begin() + table.offsets[n], table.entries.begin() + table.offsets[n + 1]); };
    // Entries are positions in the probe array, not ids, and keep the array's order: probe 13
    // covers all of the node and probe 11 only half, yet 11 comes first.
    EXPECT_EQ((std::vector<int32_t>{0, 2}), list(0));
    EXPECT_EQ((std::vector<int32_t>{1}), list(1));
    EXPECT_EQ((std::vector<int32_t>{0, 2}), list(2));
    EXPECT_TRUE(list(3).empty());
    EXPECT_TRUE(list(4).empty());
    // The lists hold 2, 1, 2, 0 and 0 entries, so the offsets are 0, 2, 3, 5, 5 and 5.
    EXPECT_EQ(5, table.offsets[5]);

    // No probes: nothing scheduled, the table stays.
    ScheduleObjectProbeLists(nodes.data(), (int)nodes.size(), probes, 0, table);
    SyncFence(table.fence);
    EXPECT_EQ(5u, table.entries.size());
}
