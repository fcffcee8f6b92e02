// Shadow-map sizing, cascade splits, job preparation and the matrices the job computes. Expected
// values come from the sizing and placement rules worked by hand or from the test's own geometry.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// NaN compares false with everything, so a guard written as "x <= 0" lets it through while "!(x >
// 0)" stops it. The tests below feed it in as a viewport, an extent, a split, a distance, a range
// and a light axis.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The default limits of 16384 stay clear of the sizes the tests reach, so the memory rule decides
// unless a test passes a smaller limit. Rendering to cubemaps is switched on because preparation
// refuses a point light without it.
GraphicsCaps MakeCaps(float videoMemoryMB, int maxTexture = 16384, int maxCube = 16384)
{
    GraphicsCaps caps;
    caps.videoMemoryMB = videoMemoryMB;
    caps.maxTextureSize = maxTexture;
    caps.maxCubemapSize = maxCube;
    caps.hasRenderToCubemap = true;
    return caps;
}

// Orthonormal light axes with z along direction.
Matrix4x4f LightMatrix(const Vector3f& direction, const Vector3f& position = Vector3f(0, 0, 0))
{
    const Vector3f f = Normalize(direction);
    // A direction almost along y would make the cross product with (0, 1, 0) nearly zero, leaving
    // nothing to normalize, so z serves as the hint there. For (0, -1, 0) this gives r = (1, 0, 0)
    // and u = (0, 0, 1).
    const Vector3f hint = std::fabs(f.y) > 0.999f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    const Vector3f r = Normalize(Cross(hint, f));
    // f and r are unit length and perpendicular, so u is already unit length and needs no
    // normalizing.
    const Vector3f u = Cross(f, r);
    Matrix4x4f m;
    m.SetAxesAndPosition(position, r, u, f);
    return m;
}

// A camera at position looking along world +z rotated by yaw degrees about y: fov 60, aspect 1.
ShadowCameraData MakeCamera(float yawDegrees = 0.0f, const Vector3f& position = Vector3f(0, 0, 0), float nearPlane = 0.3f, float farPlane = 100.0f)
{
    ShadowCameraData cam{};
    const float yaw = yawDegrees * 3.14159265f / 180.0f;
    // Yaw turns +z towards +x: 0 degrees gives forward (0, 0, 1) and right (1, 0, 0), 90 degrees
    // gives forward (1, 0, 0) and right (0, 0, -1).
    const Vector3f forward(std::sin(yaw), 0.0f, std::cos(yaw));
    const Vector3f right(std::cos(yaw), 0.0f, -std::sin(yaw));
    // View space: x right, y up, -z forward.
    Matrix4x4f cameraToWorld;
    // With z set to -forward, x has to be negated as well or the axes would form a mirror image.
    // At yaw 0, -right x up = (-1, 0, 0) x (0, 1, 0) = (0, 0, -1), which is -forward, so the
    // matrix is a proper rotation.
    cameraToWorld.SetAxesAndPosition(position, -right, Vector3f(0, 1, 0), -forward);
    InvertMatrix4x4Full(cameraToWorld, cam.worldToCamera);
    cam.projection.SetPerspective(60.0f, 1.0f, nearPlane, farPlane);
    cam.position = position;
    // The near and far planes are held twice, here and inside the projection. A test that changes
    // one must change the other too, or the camera contradicts itself.
    cam.nearPlane = nearPlane;
    cam.farPlane = farPlane;
    cam.fieldOfView = 60.0f;
    cam.orthographic = false;
    // These pixels feed the map size and are independent of the projection's aspect of 1. The
    // larger side gives a directional light 1000 x 3.8 = 3800, rounded up to 4096, the width the
    // header test expects.
    cam.viewportPixels = Vector2f(1000.0f, 600.0f);
    return cam;
}

// Maps a world point to map coordinates: x and y run from 0 to 1 over the whole map, with the
// cells of all cascades in it, and z is the depth. The division by w matters for spot and point
// projections, where w grows with distance; an orthographic cascade leaves w at 1.
Vector3f ToShadow(const Matrix4x4f& worldToShadow, const Vector3f& p)
{
    const Vector4f v = worldToShadow.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
}

// Holds one reference to the light data and drops it at the end of the scope. Headers made from
// the light take a reference of their own, so tests declare them after the light and compare the
// count before and after.
struct ShadowTestLight
{
    SharedLightData* data;
    explicit ShadowTestLight(int type, const Matrix4x4f& lightToWorld, float range = 10.0f, float spotAngle = 40.0f)
        : data(new SharedLightData(kMemDefault))
    {
        data->m_Type = type;
        data->m_Range = range;
        data->m_SpotAngle = spotAngle;
        data->lightToWorld = lightToWorld;
        // The fields are written directly, so the inverse has to be computed here for the two
        // matrices to describe the same pose.
        InvertMatrix4x4Full(lightToWorld, data->worldToLight);
    }
    ~ShadowTestLight() { data->Release(); }
};

// A directional-friendly default input that tests adjust before they call PrepareShadowMap. The
// input points at this object's own quality, tier and caps, so later edits to those members take
// effect without being passed on, and the fixture must stay where it was built: a copy's input
// would still point into the original.
struct ShadowPrepareFixture
{
    QualitySetting quality;
    TierGraphicsSettings tier;
    // 1024 MB is above the 480 MB threshold of the size rule, so a directional map may reach 4096.
    GraphicsCaps caps = MakeCaps(1024.0f);
    ShadowMapPrepareInput input{};

    ShadowPrepareFixture(SharedLightData* light, int cascades)
    {
        quality.shadowCascades = cascades;
        // The camera sees to 100, so it is this 20 that ends the last cascade.
        quality.shadowDistance = 20.0f;
        // Level 3 gives a resolution shift of 0, the full size; the header test shows level 1
        // giving a shift of 2.
        quality.shadowResolution = 3;
        // Projection 1 fits a sphere around each slice of the view; 0 fits the map closely to the
        // casters inside the slice.
        quality.shadowProjection = 1;
        // Without this flag the splits fall back to one cascade, whatever count the quality
        // setting asks for.
        tier.useCascadedShadowMaps = cascades > 1;
        input.light = light;
        input.casterBounds = MinMaxBox(Vector3f(-5, -1, 2), Vector3f(5, 1, 25));
        // Used as it stands when a test passes no caster lists. Zero would make preparation return
        // no header; with lists, the collected count replaces it.
        input.casterNodeCount = 3;
        input.camera = MakeCamera();
        input.lightExtent = Vector2f(0.5f, 0.5f);
        input.quality = &quality;
        input.tier = &tier;
        input.caps = &caps;
    }
};

// Owns the reference PrepareShadowMap hands back and releases it on scope exit, also when an
// ASSERT leaves the test early. It accepts null, the result of a refused preparation, so the
// ASSERT can follow the construction.
struct HeaderRef
{
    ShadowMapJobHeader* h;
    explicit HeaderRef(ShadowMapJobHeader* header) : h(header) {}
    ~HeaderRef()
    {
        if (h)
            h->Release();
    }
};
} // namespace

// The size comes from the covered pixels times a factor per light type (3.8 directional, 2 spot, 1
// point), rounded up to a power of two, shifted down by the quality level and held between a floor
// and a maximum. Below 480 MB the maximum in these rows is 2048 for directional, 1024 for spot and
// 512 for point lights.
TEST(ShadowMapSize, SizesPerLightTypeViewportShiftAndMemory)
{
    // A custom of -1 means no custom size. ex and ey are the shares of the view the light covers;
    // the directional rows leave them at 0, because that type is sized from the viewport alone.
    struct Case { int type; float w, h, ex, ey; int shift, custom; float vram; int maxTex, maxCube; int expected; };
    const Case cases[] = {
        // 1000 x 3.8 = 3800 -> 4096, kept with 480 MB or more, capped at 2048 below.
        {kLightDirectional, 1000, 600, 0, 0, 0, -1, 480, 16384, 16384, 4096},
        {kLightDirectional, 1000, 600, 0, 0, 0, -1, 479, 16384, 16384, 2048},
        // Shift 1: 4096 >> 1 = 2048 under the 2048 cap; shift 3: 512.
        {kLightDirectional, 1000, 600, 0, 0, 1, -1, 1024, 16384, 16384, 2048},
        {kLightDirectional, 1000, 600, 0, 0, 3, -1, 1024, 16384, 16384, 512},
        // The device limit wins over the memory rule.
        {kLightDirectional, 1000, 600, 0, 0, 0, -1, 1024, 1024, 16384, 1024},
        // Either side of 2048: 540 x 3.8 = 2052 -> 4096, 530 x 3.8 = 2014 -> 2048 (the larger side counts).
        {kLightDirectional, 300, 540, 0, 0, 0, -1, 1024, 16384, 16384, 4096},
        {kLightDirectional, 530, 300, 0, 0, 0, -1, 1024, 16384, 16384, 2048},
        // 4 x 3.8 = 15 -> 16, below the directional floor of 32.
        {kLightDirectional, 4, 4, 0, 0, 0, -1, 1024, 16384, 16384, 32},
        // A custom size is rounded up to a power of two whatever the shift.
        {kLightDirectional, 1000, 600, 0, 0, 3, 600, 1024, 16384, 16384, 1024},
        {kLightSpot, 1000, 600, 0, 0, 2, 600, 100, 16384, 16384, 1024},
        // Spot on 3 % of 1000 pixels: 30 x 2 = 60 -> 64, then the shift, never below 16.
        {kLightSpot, 1000, 600, 0.03f, 0.03f, 0, -1, 1024, 16384, 16384, 64},
        {kLightSpot, 1000, 600, 0.03f, 0.03f, 1, -1, 1024, 16384, 16384, 32},
        {kLightSpot, 1000, 600, 0.03f, 0.03f, 3, -1, 1024, 16384, 16384, 16},
        // Spot over the whole view: 2000 -> 2048, capped at 1024 below 480 MB.
        {kLightSpot, 1000, 600, 1, 1, 0, -1, 256, 16384, 16384, 1024},
        // Point: max(0.5 x 1000, 0.5 x 600) = 500 -> 512; the cube limit applies.
        {kLightPoint, 1000, 600, 0.5f, 0.5f, 0, -1, 1024, 16384, 16384, 512},
        {kLightPoint, 1000, 600, 1, 1, 0, -1, 1024, 16384, 16384, 1024},
        {kLightPoint, 1000, 600, 1, 1, 0, -1, 256, 16384, 16384, 512},
        {kLightPoint, 1000, 600, 1, 1, 0, -1, 1024, 16384, 256, 256},
        // Area lights take a fixed size.
        {kLightArea, 1000, 600, 1, 1, 0, -1, 1024, 16384, 16384, 128},
        // A NaN viewport covers no pixels: the floor.
        {kLightDirectional, kNaN, kNaN, 0, 0, 0, -1, 1024, 16384, 16384, 32},
        {kLightPoint, 1000, 600, kNaN, kNaN, 0, -1, 1024, 16384, 16384, 16},
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = MakeCaps(c.vram, c.maxTex, c.maxCube);
        EXPECT_EQ(c.expected, CalculateShadowMapSize(Vector2f(c.w, c.h), c.type, Vector2f(c.ex, c.ey), c.shift, c.custom, caps))
            << "type " << c.type << " viewport " << c.w << "x" << c.h << " extent " << c.ex << " shift " << c.shift << " custom " << c.custom
            << " vram " << c.vram;
    }
}

// 5000 would round up to 8192. The directional light is held to the texture limit of 2048 and the
// point light to the separate cubemap limit of 1024, and each call warns once.
TEST(ShadowMapSize, CustomResolutionAboveDeviceMaximumIsCappedAndLogged)
{
    LogCapture log;
    const GraphicsCaps caps = MakeCaps(1024.0f, 2048, 1024);
    EXPECT_EQ(2048, CalculateShadowMapSize(Vector2f(1000, 600), kLightDirectional, Vector2f(0, 0), 0, 5000, caps));
    EXPECT_EQ(1024, CalculateShadowMapSize(Vector2f(1000, 600), kLightPoint, Vector2f(1, 1), 0, 5000, caps));
    // Two warnings for two calls: the capture was created before both, so it has seen each of
    // them.
    EXPECT_EQ(2u, log.Count(kLogTypeWarning));
    // With a custom size the device limit is the maximum, not the memory rule.
    EXPECT_EQ(2048, GetMaxShadowMapSize(kLightSpot, 100, 3, MakeCaps(100.0f, 2048)));
    // An area light gets the device limit even without a custom size and with only 100 MB; its
    // fixed size of 128 is applied elsewhere, in CalculateShadowMapSize.
    EXPECT_EQ(16384, GetMaxShadowMapSize(kLightArea, -1, 0, MakeCaps(100.0f)));
}

// A boundary lies at near + (shadow distance - near) x fraction. With near 0.5, distance 50 and a
// fraction of 0.25, that is 0.5 + 49.5 x 0.25 = 12.875. More than one cascade needs a directional
// light, a perspective camera and the tier flag together; each of the last four cases lacks one of
// them.
TEST(ShadowCascadeSplits, DistancesFollowTheQualityFractions)
{
    QualitySetting q;
    q.shadowDistance = 50.0f;
    q.shadowCascade2Split = 0.25f;
    q.shadowCascade4Split = {0.1f, 0.3f, 0.6f};
    const float nearPlane = 0.5f;
    // n cascades have n + 1 boundaries, hence five fractions for at most four cascades. Entries
    // after index count stay zero and are not read.
    struct Case { int light; bool ortho; bool tier; int qualityCascades; int count; float fractions[5]; };
    const Case cases[] = {
        {kLightDirectional, false, true, 4, 4, {0.0f, 0.1f, 0.3f, 0.6f, 1.0f}},
        {kLightDirectional, false, true, 2, 2, {0.0f, 0.25f, 1.0f}},
        {kLightDirectional, false, false, 4, 1, {0.0f, 1.0f}},
        {kLightDirectional, true, true, 4, 1, {0.0f, 1.0f}},
        {kLightSpot, false, true, 4, 1, {0.0f, 1.0f}},
        {kLightPoint, false, true, 2, 1, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        q.shadowCascades = c.qualityCascades;
        ShadowCascadeSplits s;
        CalculateShadowCascadeSplits(c.light, c.ortho, c.tier, q, nearPlane, s);
        // This must stop the test on a mismatch, since the loops below use the expected count to
        // index the results.
        ASSERT_EQ(c.count, s.count);
        for (int k = 0; k <= c.count; ++k)
        {
            EXPECT_FLOAT_EQ(c.fractions[k], s.fractions[k]) << "count " << c.count << " k " << k;
            EXPECT_NEAR(nearPlane + (50.0f - nearPlane) * c.fractions[k], s.distances[k], 1e-4f) << "count " << c.count << " k " << k;
        }
        // Entries past the count go on by 1 %.
        for (int k = c.count + 1; k <= kMaxShadowCascades; ++k)
        {
            // Going on by 1 % keeps the table rising past the last real boundary: one cascade
            // ending at 50 is followed by 50.5, 51.005 and about 51.515.
            EXPECT_NEAR(s.distances[k - 1] * 1.01f, s.distances[k], 1e-4f);
            EXPECT_NEAR(s.fractions[k - 1] * 1.01f, s.fractions[k], 1e-6f);
        }
    }
}

// A bad setting must still give usable cascades. A count of 0 becomes 1 and 7 becomes 4, while a
// NaN, out-of-range or unsorted split is replaced without changing the count.
TEST(ShadowCascadeSplits, BadCountsAndSplitsAreReplacedWithALog)
{
    struct Case { int cascades; float split2; QualityVector3 split4; int count; };
    const Case cases[] = {
        {0, 0.3f, {0.1f, 0.2f, 0.5f}, 1},
        {7, 0.3f, {0.1f, 0.2f, 0.5f}, 4},
        {2, kNaN, {0.1f, 0.2f, 0.5f}, 2},
        {2, 1.5f, {0.1f, 0.2f, 0.5f}, 2},
        {4, 0.3f, {0.5f, 0.2f, 0.6f}, 4},
        {4, 0.3f, {0.1f, kNaN, 0.6f}, 4},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        QualitySetting q;
        q.shadowDistance = 40.0f;
        q.shadowCascades = c.cascades;
        q.shadowCascade2Split = c.split2;
        q.shadowCascade4Split = c.split4;
        ShadowCascadeSplits s;
        CalculateShadowCascadeSplits(kLightDirectional, false, true, q, 1.0f, s);
        ASSERT_EQ(c.count, s.count);
        // At least one warning is asked for rather than an exact number, so the test does not
        // depend on how many values a case has replaced.
        EXPECT_GE(log.Count(kLogTypeWarning), 1u) << "cascades " << c.cascades;
        for (int k = 1; k <= c.count; ++k)
        {
            // The comparison below would accept infinity as greater than the previous boundary, so
            // finiteness is checked on its own.
            EXPECT_TRUE(std::isfinite(s.distances[k]));
            EXPECT_GT(s.distances[k], s.distances[k - 1]) << "cascades " << c.cascades << " k " << k;
        }
        // Whatever replaces the inner splits, the last boundary stays at the shadow distance.
        EXPECT_FLOAT_EQ(40.0f, s.distances[c.count]);
    }
}

// Two cascades share the width, 2048 / 2 = 1024, and four halve both sides to 1024 x 512. The
// counts 0 and 3 get the whole map as a single cell.
TEST(ShadowCascadeLayout, CellsPerCascadeCount)
{
    struct Case { int count, columns, rows, cellW, cellH; };
    const Case cases[] = {{1, 1, 1, 2048, 1024}, {2, 2, 1, 1024, 1024}, {3, 1, 1, 2048, 1024}, {4, 2, 2, 1024, 512}, {0, 1, 1, 2048, 1024}};
    for (const Case& c : cases)
    {
        const ShadowCascadeLayout l = CalculateShadowCascadeLayout(c.count, 2048, 1024);
        EXPECT_EQ(c.columns, l.columns);
        EXPECT_EQ(c.rows, l.rows);
        EXPECT_EQ(c.cellW, l.cellWidth);
        EXPECT_EQ(c.cellH, l.cellHeight);
    }
}

// The expected numbers follow from the fixture: 1000 x 3.8 rounds up to 4096, and 20 is the shadow
// distance the splits end at. The inner scope makes the header die before the light's count is
// read again.
TEST(PrepareShadowMap, HeaderCarriesSizeFormatCascadesAndTakesALightReference)
{
    ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
    ShadowPrepareFixture f(light.data, 2);
    f.tier.prefer32BitShadowMaps = true;
    f.caps.hasNativeShadowCompare = true;
    const int before = light.data->GetRefCount();
    {
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        EXPECT_EQ(before + 1, light.data->GetRefCount());
        EXPECT_EQ(1, ref.h->refCount);
        // Two columns in 4096 give cells 2048 wide, so the height of 2048 below makes each cell
        // square.
        EXPECT_EQ(4096, ref.h->shadowMapWidth);
        EXPECT_EQ(2048, ref.h->shadowMapHeight); // two cascades: half as tall
        EXPECT_EQ(2, ref.h->cascadeCount);
        // Code 2 and format 3 belong to a tier that prefers 32-bit maps on a device with native
        // comparison; with both flags off, the second half of the test gets 1 and 1.
        EXPECT_EQ(2, ref.h->depthBufferCode);
        EXPECT_EQ(3, ref.h->renderTextureFormat);
        EXPECT_EQ(0, ref.h->resolutionShift);
        EXPECT_FALSE(ref.h->cubeMap);
        for (int i = 0; i < kMaxShadowCascades; ++i)
            EXPECT_EQ(-std::numeric_limits<float>::infinity(), ref.h->cascadeSpheres[i].w);
        // The first inner boundary is 0.3 + 19.7 x the split fraction, measured from the camera's
        // near plane and not from zero.
        EXPECT_FLOAT_EQ(0.3f + (20.0f - 0.3f) * f.quality.shadowCascade2Split, ref.h->splits.distances[1]);
    }
    EXPECT_EQ(before, light.data->GetRefCount());

    // The light's own resolution level overrides the quality level's; no native maps: format 1.
    light.data->m_Shadows.m_Resolution = 1;
    f.caps.hasNativeShadowCompare = false;
    f.tier.prefer32BitShadowMaps = false;
    // The quality setting still says level 3 here, so the results show that the light's level 1
    // wins: a shift of 2 turns 4096 into 1024.
    HeaderRef low(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, low.h);
    EXPECT_EQ(2, low.h->resolutionShift);
    EXPECT_EQ(1024, low.h->shadowMapWidth);
    EXPECT_EQ(1, low.h->renderTextureFormat);
    EXPECT_EQ(1, low.h->depthBufferCode);
}

// One fixture is narrowed step by step, so the order of the edits matters: depth cubes first, then
// colour formats, then no usable format, then no cubemap rendering at all. Both refusals return
// null, warn once and leave the light's reference count as it was.
TEST(PrepareShadowMap, PointLightFormatsAndRefusals)
{
    ShadowTestLight light(kLightPoint, LightMatrix(Vector3f(0, 0, 1), Vector3f(0, 3, 5)), 8.0f);
    ShadowPrepareFixture f(light.data, 1);
    f.caps.hasRenderToCubemapDepth = true;
    {
        HeaderRef h(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, h.h);
        EXPECT_TRUE(h.h->cubeMap);
        EXPECT_EQ(3, h.h->renderTextureFormat);
        EXPECT_EQ(h.h->shadowMapWidth, h.h->shadowMapHeight);
    }
    // Without depth cubes: the first renderable of graphics formats 49, 50, 45.
    f.caps.hasRenderToCubemapDepth = false;
    // Format 49 is tried first and would win if it stayed renderable, so its render bit is cleared
    // to let the search reach the others.
    f.caps.formatUsage[49] &= ~(uint32_t)kFormatUsageRender;
    f.caps.formatUsage[50] |= kFormatUsageRender;
    // 45 is made renderable along with 50, so the result of 12 also shows that 50 is preferred to
    // 45.
    f.caps.formatUsage[45] |= kFormatUsageRender;
    {
        HeaderRef h(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, h.h);
        EXPECT_EQ(12, h.h->renderTextureFormat);
    }
    f.caps.formatUsage[50] &= ~(uint32_t)kFormatUsageRender;
    f.caps.formatUsage[45] &= ~(uint32_t)kFormatUsageRender;
    // The headers of the blocks above are gone by now, so this count holds the test's own
    // reference and is the one a refusal must preserve.
    const int before = light.data->GetRefCount();
    {
        LogCapture log;
        EXPECT_EQ(nullptr, PrepareShadowMap(f.input));
        EXPECT_EQ(1u, log.Count(kLogTypeWarning));
    }
    EXPECT_EQ(before, light.data->GetRefCount());
    // Depth cubes are available again, which leaves the missing cubemap rendering as the only
    // ground for the second refusal.
    f.caps.hasRenderToCubemapDepth = true;
    f.caps.hasRenderToCubemap = false;
    {
        LogCapture log;
        EXPECT_EQ(nullptr, PrepareShadowMap(f.input));
        EXPECT_EQ(1u, log.Count(kLogTypeWarning));
    }
    EXPECT_EQ(before, light.data->GetRefCount());
}

// Having nothing to cast is normal for a scene and returns null silently; an unusable distance or
// range also returns null but warns once. NaN has its own rows because it slips past a plain "<=
// 0" test.
TEST(PrepareShadowMap, NothingToCastOrBadSettingsGiveNoHeader)
{
    ShadowTestLight light(kLightSpot, LightMatrix(Vector3f(0, -1, 1), Vector3f(0, 5, 0)), 10.0f);
    const int before = light.data->GetRefCount();
    struct Case { const char* what; float distance; float range; bool emptyBounds; int nodes; bool logs; };
    const Case cases[] = {
        {"empty caster bounds", 20.0f, 10.0f, true, 3, false},
        {"no caster nodes", 20.0f, 10.0f, false, 0, false},
        {"zero shadow distance", 0.0f, 10.0f, false, 3, true},
        {"negative shadow distance", -5.0f, 10.0f, false, 3, true},
        {"NaN shadow distance", kNaN, 10.0f, false, 3, true},
        {"zero range", 20.0f, 0.0f, false, 3, true},
        {"NaN range", 20.0f, kNaN, false, 3, true},
    };
    for (const Case& c : cases)
    {
        ShadowPrepareFixture f(light.data, 1);
        f.quality.shadowDistance = c.distance;
        // The light is shared by all cases, so its range is written each time and a bad value does
        // not carry over into the next case.
        light.data->m_Range = c.range;
        if (c.emptyBounds)
            f.input.casterBounds = MinMaxBox::Empty();
        f.input.casterNodeCount = c.nodes;
        LogCapture log;
        EXPECT_EQ(nullptr, PrepareShadowMap(f.input)) << c.what;
        EXPECT_EQ(c.logs ? 1u : 0u, log.Count(kLogTypeWarning)) << c.what;
        // A refused preparation may not keep a reference to the light, since there is no header
        // left to release it.
        EXPECT_EQ(before, light.data->GetRefCount()) << c.what;
    }
}

namespace
{
// Points spread through a sphere (centre, radius).
std::vector<Vector3f> ShadowTestSpherePoints(const Vector3f& c, float r)
{
    std::vector<Vector3f> points{c};
    // The centre is already in the list; the loop adds points near the surface in directions taken
    // from a 3 x 3 x 3 grid.
    for (int i = 0; i < 26; ++i)
    {
        // i is read as three base-3 digits, each lowered by 1: i = 5 gives x = 1, y = 0, z = -1.
        const int x = i % 3 - 1, y = (i / 3) % 3 - 1, z = i / 9 - 1;
        // The grid's middle has no direction and cannot be normalized.
        if (x == 0 && y == 0 && z == 0)
            continue;
        // 0.99 keeps the points just inside the sphere, so rounding at its surface cannot decide a
        // comparison.
        points.push_back(c + Normalize(Vector3f((float)x, (float)y, (float)z)) * (r * 0.99f));
    }
    return points;
}
} // namespace

// Each cascade's sphere must project wholly into its own cell, with depths strictly between 0 and
// 1, for one, two and four cascades and both depth directions. A point outside its cell would read
// another cascade's shadows.
TEST(ShadowMatricesJob, CascadePointsLandInTheirAtlasCell)
{
    for (int cascades : {1, 2, 4})
        for (bool reversed : {false, true})
        {
            ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
            ShadowPrepareFixture f(light.data, cascades);
            f.input.reversedDepth = reversed;
            // Casters fill the shadow range so every cascade has something to cover.
            f.input.casterBounds = MinMaxBox(Vector3f(-30, -2, -5), Vector3f(30, 6, 40));
            HeaderRef ref(PrepareShadowMap(f.input));
            ASSERT_NE(nullptr, ref.h);
            // The job function is an ordinary call here, so its results can be read as soon as it
            // returns.
            ComputeShadowMatricesJob(ref.h);
            const ShadowMapJobHeader& h = *ref.h;
            for (int k = 0; k < cascades; ++k)
            {
                ASSERT_TRUE(h.cascades[k].rendered) << cascades << " cascades, k " << k;
                const Vector4f s = h.cascadeSpheres[k];
                // w is the squared radius. It starts at minus infinity, so a positive value shows
                // that the job has filled it in and that the square root below is valid.
                ASSERT_GT(s.w, 0.0f);
                // Cells are numbered along a row first. With 2 x 2 cells, cascade 3 gets column 1
                // and row 1, which is 0.5 to 1 in both u and v.
                const int column = k % h.layout.columns, row = k / h.layout.columns;
                const float u0 = (float)column / h.layout.columns, u1 = (float)(column + 1) / h.layout.columns;
                const float v0 = (float)row / h.layout.rows, v1 = (float)(row + 1) / h.layout.rows;
                for (const Vector3f& p : ShadowTestSpherePoints(Vector3f(s.x, s.y, s.z), std::sqrt(s.w)))
                {
                    const Vector3f t = ToShadow(h.worldToShadow[k], p);
                    EXPECT_GT(t.x, u0);
                    EXPECT_LT(t.x, u1);
                    EXPECT_GT(t.y, v0);
                    EXPECT_LT(t.y, v1);
                    EXPECT_GT(t.z, 0.0f);
                    EXPECT_LT(t.z, 1.0f);
                }
                // The cascade's slice lies between its split distances along the view.
                EXPECT_LT(h.cascades[k].nearDistance, h.cascades[k].farDistance);
            }
            // A point nearer the light along its direction is nearer in the map (smaller depth, or
            // larger on reversed-depth devices).
            const Vector4f s = h.cascadeSpheres[0];
            const Vector3f c(s.x, s.y, s.z);
            // c - lightDirection lies one unit closer to the light. Only z is compared, since the
            // offset runs along the light's axis.
            const float dz = ToShadow(h.worldToShadow[0], c - h.lightDirection).z - ToShadow(h.worldToShadow[0], c).z;
            EXPECT_TRUE(reversed ? dz > 0.0f : dz < 0.0f);
        }
}

// A fitted cascade ends where its sphere ends along the view, but never past the shadow distance;
// the light's eye sits 1.2 half depths behind the middle of what the cascade holds along the
// light, so that span lies from 0.2 to 2.2 half depths in front of it, inside the planes at 0.1
// and 2.3 half depths.
TEST(ShadowMatricesJob, CascadeFarClampsToTheShadowDistanceAndTheEyeSitsBehindTheCasters)
{
    struct Case
    {
        int cascades;
        int projection;
        Vector3f direction;
    };
    // The spread covers two and four fitted cascades and one close fit; the last case skips the
    // far-distance check, which holds for fitted spheres.
    const Case cases[] = {
        {2, 1, Vector3f(0.3f, -1.0f, 0.4f)},
        {4, 1, Vector3f(-0.5f, -1.0f, 0.1f)},
        {4, 0, Vector3f(0.3f, -1.0f, 0.4f)},
    };
    // These counters show at the end that both sides of the minimum below were met; without them
    // the test could pass with no cascade clamped at all.
    int clamped = 0, unclamped = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cascades << " cascades, projection " << c.projection);
        ShadowTestLight light(kLightDirectional, LightMatrix(c.direction));
        ShadowPrepareFixture f(light.data, c.cascades);
        f.quality.shadowProjection = c.projection;
        // An offset would move the eye away from the 1.2 half depths that the expected values rest
        // on.
        f.quality.shadowNearPlaneOffset = 0.0f;
        const MinMaxBox casters(Vector3f(-30, -2, -5), Vector3f(30, 6, 40));
        f.input.casterBounds = casters;
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        ComputeShadowMatricesJob(ref.h);
        const ShadowMapJobHeader& h = *ref.h;
        const Vector3f forward = Normalize(c.direction);
        for (int k = 0; k < c.cascades; ++k)
        {
            SCOPED_TRACE(testing::Message() << "cascade " << k);
            const ShadowCascadeInfo& info = h.cascades[k];
            ASSERT_TRUE(info.rendered);
            const Vector3f centre(info.sphere.x, info.sphere.y, info.sphere.z);
            const float radius = std::sqrt(info.sphere.w);
            if (c.projection == 1)
            {
                // The centre's view z is negative in front of the camera, hence the absolute
                // value. A sphere of radius 8 at depth 15 would reach 23 and be cut to the shadow
                // distance of 20.
                const float reach = radius + std::fabs(f.input.camera.worldToCamera.MultiplyPoint3(centre).z);
                EXPECT_NEAR(std::min(20.0f, reach), info.farDistance, 1e-3f);
                (reach > 20.0f ? clamped : unclamped) += 1;
            }

            // The ortho planes: -2 / (far - near) and -(far + near) / (far - near).
            const float a = info.projMatrix.Get(2, 2), b = info.projMatrix.Get(2, 3);
            // Solves the two matrix entries for the planes. With near 1 and far 23, a = -2 / 22
            // and b = -24 / 22, so (b - 1) / a = 23 and (b + 1) / a = 1.
            const float farPlane = (b - 1.0f) / a, nearPlane = (b + 1.0f) / a;
            // Everything below is checked against this one length. A half depth of 10 puts the eye
            // 12 behind the middle, the contents from 2 to 22 and the planes at 1 and 23.
            const float half = farPlane / 2.3f;
            EXPECT_NEAR(0.1f * half, nearPlane, 1e-3f * half);
            // What the cascade holds along the light: the casters' corners, and with a fitted
            // sphere the sphere's two ends.
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            auto take = [&](const Vector3f& p) {
                // The view looks down -z, so the sign is flipped to get distances in front of the
                // eye.
                const float depth = -info.viewMatrix.MultiplyPoint3(p).z;
                lo = std::min(lo, depth);
                hi = std::max(hi, depth);
            };
            // Each of the three low bits of i chooses minimum or maximum on one axis: i = 5 is
            // maximum x, minimum y, maximum z.
            for (int i = 0; i < 8; ++i)
                take(Vector3f((i & 1) ? casters.m_Max.x : casters.m_Min.x, (i & 2) ? casters.m_Max.y : casters.m_Min.y,
                              (i & 4) ? casters.m_Max.z : casters.m_Min.z));
            if (c.projection == 1)
            {
                // Depth changes only along the light's direction, so these two points are the
                // nearest and farthest of the whole sphere.
                take(centre - forward * radius);
                take(centre + forward * radius);
            }
            EXPECT_NEAR(half, 0.5f * (hi - lo), 1e-3f * half) << "the far plane is 2.3 half depths";
            EXPECT_NEAR(0.2f * half, lo, 1e-3f * half);
            EXPECT_NEAR(2.2f * half, hi, 1e-3f * half);
        }
    }
    EXPECT_GT(clamped, 0) << "some cascade reaches past the shadow distance";
    EXPECT_GT(unclamped, 0) << "some cascade ends before it";
}

// A sphere around the slice keeps its size when the camera turns, so the width of a shadow texel
// stays constant and shadow edges do not shimmer during a rotation. A box fitted to the slice
// would change with the yaw.
TEST(ShadowMatricesJob, SphereFitWidthIsTheSliceDiameterWhateverTheYaw)
{
    float widths[2] = {};
    int i = 0;
    for (float yaw : {0.0f, 73.0f})
    {
        ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
        ShadowPrepareFixture f(light.data, 2);
        f.input.camera = MakeCamera(yaw);
        // The box reaches 40 units to every side of the camera in x and z, so both yaws find
        // casters in front of them.
        f.input.casterBounds = MinMaxBox(Vector3f(-40, -2, -40), Vector3f(40, 6, 40));
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        ComputeShadowMatricesJob(ref.h);
        const ShadowMapJobHeader& h = *ref.h;
        ASSERT_TRUE(h.cascades[0].rendered);
        const float diameter = 2.0f * std::sqrt(h.cascadeSpheres[0].w);
        // Orthographic x scale is 2 / width; width = diameter plus ten texels of border.
        const float width = 2.0f / h.cascades[0].projMatrix.Get(0, 0);
        // The map is 4096 wide with two columns, so a cell has 2048 texels and the factor is 1 +
        // 10 / 2048, about 1.0049.
        EXPECT_NEAR(diameter * (1.0f + 10.0f / h.layout.cellWidth), width, 1e-3f * width);
        // The texel size has to include that border, since it is the widened projection that is
        // spread over the cell.
        EXPECT_NEAR(width / h.layout.cellWidth, h.cascades[0].texelSize.x, 1e-6f * width);
        widths[i++] = width;
    }
    EXPECT_NEAR(widths[0], widths[1], 1e-3f * widths[0]);
}

// When the camera moves, the projection may only move by whole texels; otherwise a still object
// would be sampled at new positions each frame and its shadow edge would crawl.
TEST(ShadowMatricesJob, CascadeCentresSitOnTheTexelGrid)
{
    for (float shift : {0.0f, 0.137f, 2.71f})
    {
        ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
        ShadowPrepareFixture f(light.data, 1);
        // The shifts are uneven on purpose, and z moves by half of x, so the unsnapped centre is
        // unlikely to fall on the grid by itself.
        f.input.camera = MakeCamera(0.0f, Vector3f(shift, 0.0f, shift * 0.5f));
        f.input.casterBounds = MinMaxBox(Vector3f(-40, -2, -40), Vector3f(40, 6, 40));
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        ComputeShadowMatricesJob(ref.h);
        const ShadowCascadeInfo& c = ref.h->cascades[0];
        ASSERT_TRUE(c.rendered);
        // The view's x and y translations are minus the eye's coordinates along right and up.
        for (int axis = 0; axis < 2; ++axis)
        {
            const double texel = axis == 0 ? c.texelSize.x : c.texelSize.y;
            // The view's translation divided by the texel size is the eye's position counted in
            // texels: a coordinate of 1.5 with texels of 0.01 gives 150. Doubles are used because
            // a small fraction of a large count is what gets tested.
            const double units = -(double)c.viewMatrix.Get(axis, 3) / texel;
            EXPECT_NEAR(std::round(units), units, 0.01) << "shift " << shift << " axis " << axis;
        }
    }
}

// With no slice to cover, each matrix still has to give a harmless result: a constant depth at the
// end nearest the light, 0 or, with reversed depth, 1. No stored depth can be in front of that, so
// the point stays lit.
TEST(ShadowMatricesJob, UnrenderedCascadesMapEverythingToTheClearDepth)
{
    for (bool reversed : {false, true})
    {
        ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
        ShadowPrepareFixture f(light.data, 4);
        f.input.reversedDepth = reversed;
        f.input.camera.nearPlane = 30.0f; // beyond the 20-unit shadow distance
        // The projection is rebuilt with the same near plane, so the camera's two copies agree.
        f.input.camera.projection.SetPerspective(60.0f, 1.0f, 30.0f, 100.0f);
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        ComputeShadowMatricesJob(ref.h);
        for (int k = 0; k < kMaxShadowCascades; ++k)
        {
            EXPECT_FALSE(ref.h->cascades[k].rendered);
            for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(5, -3, 40)})
                EXPECT_FLOAT_EQ(reversed ? 1.0f : 0.0f, ToShadow(ref.h->worldToShadow[k], p).z);
        }
    }
}

// Preparation does not refuse this light; the job finds the broken direction. It must then mark no
// cascade as rendered and leave matrices that give finite depths.
TEST(ShadowMatricesJob, NaNLightDirectionRendersNoCascadeAndLogs)
{
    Matrix4x4f m = LightMatrix(Vector3f(0, -1, 0));
    // Row 0 of column 2 is the x component of the light's z axis, the direction it shines in.
    m.Get(0, 2) = kNaN;
    ShadowTestLight light(kLightDirectional, m);
    ShadowPrepareFixture f(light.data, 2);
    HeaderRef ref(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, ref.h);
    // The capture starts after preparation, so the single error comes from the job, and there is
    // one for the light rather than one per cascade.
    LogCapture log;
    ComputeShadowMatricesJob(ref.h);
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_FALSE(ref.h->cascades[0].rendered);
    EXPECT_FALSE(ref.h->cascades[1].rendered);
    EXPECT_FLOAT_EQ(0.0f, ToShadow(ref.h->worldToShadow[0], Vector3f(1, 2, 3)).z);
}

// Three points test the projection: two on the axis for centring and depth order, and one close to
// the cone's rim for the opening angle.
TEST(ShadowMatricesJob, SpotPointsProjectInsideTheMap)
{
    const Vector3f position(1, 6, -2);
    const Vector3f direction = Normalize(Vector3f(0.2f, -1.0f, 0.5f));
    const float range = 12.0f, angle = 50.0f;
    ShadowTestLight light(kLightSpot, LightMatrix(direction, position), range, angle);
    ShadowPrepareFixture f(light.data, 1);
    HeaderRef ref(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, ref.h);
    ComputeShadowMatricesJob(ref.h);
    const Matrix4x4f& w = ref.h->worldToShadow[0];
    // On the axis: the map centre; depth grows with distance.
    const Vector3f a = ToShadow(w, position + direction * 3.0f), b = ToShadow(w, position + direction * 9.0f);
    EXPECT_NEAR(0.5f, a.x, 1e-4f);
    EXPECT_NEAR(0.5f, a.y, 1e-4f);
    EXPECT_GT(a.z, 0.0f);
    EXPECT_LT(a.z, b.z);
    EXPECT_LT(b.z, 1.0f);
    // Just inside the cone's half angle along the light's right axis: inside the map, near its edge.
    const Vector3f right = light.data->lightToWorld.GetAxisX();
    // Half a degree less than the half angle: 50 / 2 - 0.5 = 24.5 degrees, in radians.
    const float half = (angle * 0.5f - 0.5f) * 3.14159265f / 180.0f;
    const Vector3f edge = ToShadow(w, position + (direction * std::cos(half) + right * std::sin(half)) * 6.0f);
    EXPECT_GT(edge.x, 0.0f);
    EXPECT_LT(edge.x, 1.0f);
    // If the map opens exactly 25 degrees to each side, the offset is 0.5 x tan 24.5 / tan 25,
    // about 0.49. The bound of 0.45 rejects a frustum that is much too wide, while the checks
    // above reject one that is too narrow.
    EXPECT_GT(std::fabs(edge.x - 0.5f), 0.45f);
    EXPECT_NEAR(0.5f, edge.y, 1e-3f);
}

// The three ranges are chosen to meet each branch of the near-plane rule: 1 % of the range, at
// most 0.1 and at least 0.01.
TEST(ShadowMatricesJob, PointFacesLookAlongTheCubeAxesWithRangeBoundPlanes)
{
    const Vector3f position(2, 3, 4);
    for (float range : {0.5f, 8.0f, 100.0f})
    {
        ShadowTestLight light(kLightPoint, LightMatrix(Vector3f(0, 0, 1), position), range);
        light.data->m_Shadows.m_NearPlane = 0.01f;
        ShadowPrepareFixture f(light.data, 1);
        f.caps.hasRenderToCubemapDepth = true;
        HeaderRef ref(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, ref.h);
        ComputeShadowMatricesJob(ref.h);
        // The order is +x, -x, +y, -y, +z, -z, and the index of a face is its index in cubeFaces.
        const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int face = 0; face < 6; ++face)
        {
            const ShadowViewProjection& vp = ref.h->cubeFaces[face];
            const Matrix4x4f wts = CalculateWorldToShadowMatrix(vp.viewMatrix, vp.projMatrix, false);
            // A point on the face's own axis must land in the middle of the map. This also catches
            // swapped faces, since any other axis would miss the centre.
            const Vector3f centre = ToShadow(wts, position + axes[face] * (range * 0.5f));
            EXPECT_NEAR(0.5f, centre.x, 1e-4f) << "face " << face;
            EXPECT_NEAR(0.5f, centre.y, 1e-4f) << "face " << face;
            // Another face's axis is at 90 degrees: outside this face's 90-degree frustum.
            const Vector3f other = ToShadow(wts, position + axes[(face + 2) % 6] * (range * 0.5f) + axes[face] * (range * 0.01f));
            // Opposite axes are neighbours in the table, so two steps on lead to a perpendicular
            // one. The small part along the face's own axis keeps the point in front of the eye;
            // it is 50 times farther sideways than forwards, which puts it 25 map widths from the
            // centre.
            EXPECT_TRUE(other.x < 0.0f || other.x > 1.0f || other.y < 0.0f || other.y > 1.0f) << "face " << face;
            // Near and far from the perspective matrix's depth row.
            const float p22 = vp.projMatrix.Get(2, 2), p23 = vp.projMatrix.Get(2, 3);
            // Follows from the entries -(f + n) / (f - n) and -2fn / (f - n): subtracting 1 from
            // the first leaves -2f / (f - n), so the quotient is n, and adding 1 leaves -2n / (f -
            // n), so it is f.
            const float nearPlane = p23 / (p22 - 1.0f), farPlane = p23 / (p22 + 1.0f);
            // Range 0.5 gives max(0.01, 0.005) = 0.01, range 8 gives 0.08, and range 100 gives
            // min(1, 0.1) = 0.1.
            EXPECT_NEAR(std::max(0.01f, std::min(range * 0.01f, 0.1f)), nearPlane, 1e-3f * nearPlane);
            EXPECT_NEAR(range * 1.01f, farPlane, 1e-3f * farPlane);
        }
    }
}

TEST(ShadowCasterCascadeMasks, SweptSpheresAndCascadeReach)
{
    // Reach: a sphere within the cascade sphere at both ends reaches it.
    struct Case { Vector4f cascade; Vector3f start, end; float r; bool reaches; };
    // w is the squared radius, 100 for a radius of 10, and must exceed r x r plus the squared
    // distance at both ends. In the second row the start passes but the end has 1 + 144 = 145.
    // Minus infinity, the value a header starts with, fails even for a point at the centre.
    const Case cases[] = {
        {{0, 0, 0, 100}, {1, 0, 0}, {0, 2, 0}, 1.0f, true},  // 100 > 1 + 1 and 100 > 1 + 4
        {{0, 0, 0, 100}, {1, 0, 0}, {0, 12, 0}, 1.0f, false}, // the end is outside
        {{0, 0, 0, 10}, {3, 0, 0}, {3, 0, 0}, 1.0f, false},   // 10 = 1 + 9: not greater
        {{0, 0, 0, -std::numeric_limits<float>::infinity()}, {0, 0, 0}, {0, 0, 0}, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reaches, SphereReachesCascade(c.cascade, c.start, c.end, c.r));

    // A caster 5 units above a floor plane (y >= 0 inside) swept straight down hits it after 5
    // units; the radius term adds a little for a perpendicular hit; no plane ahead gives 0.
    Plane planes[6];
    // The remaining planes face along z with 1000 units to spare, and the sweeps below run in x
    // and y, parallel to them, so none of them can be hit.
    for (Plane& p : planes)
        p = Plane(Vector3f(0, 0, 1), 1000.0f);
    planes[0] = Plane(Vector3f(0, 1, 0), 0.0f);
    const float reach = CasterSphereReachDistance(planes, Vector3f(0, 5, 0), 1.0f, Vector3f(0, -1, 0));
    EXPECT_GE(reach, 5.0f);
    EXPECT_LT(reach, 5.1f);
    // Swept upwards, the sphere moves away from the floor, and a result of 0 means that the shadow
    // is not carried on to any plane.
    EXPECT_EQ(0.0f, CasterSphereReachDistance(planes, Vector3f(0, 5, 0), 1.0f, Vector3f(0, 1, 0)));
    // A slanted hit sweeps further to clear the radius.
    const float slanted = CasterSphereReachDistance(planes, Vector3f(0, 5, 0), 1.0f, Normalize(Vector3f(1, -1, 0)));
    // At 45 degrees the centre travels 5 x 1.414 = 7.07 to the floor, and the sphere of radius 1
    // needs more than another 0.5 to get past it.
    EXPECT_GT(slanted, 5.0f * std::sqrt(2.0f) + 0.5f);
}

// The masks are built from the spheres the job has computed, so ComputeShadowMatricesJob has to
// run first. Bit k stands for cascade k.
TEST(ShadowCasterCascadeMasks, CastersGetTheCascadesTheirShadowsCanReach)
{
    ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.0f, -1.0f, 0.3f)));
    ShadowPrepareFixture f(light.data, 2);
    // The near cascade then ends at 0.3 + 19.7 x 0.2 = 4.24, which leaves the far one plenty of
    // room beyond the near sphere for the second caster.
    f.quality.shadowCascade2Split = 0.2f;
    f.input.casterBounds = MinMaxBox(Vector3f(-40, -2, -5), Vector3f(40, 6, 60));
    HeaderRef ref(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, ref.h);
    ComputeShadowMatricesJob(ref.h);
    const ShadowMapJobHeader& h = *ref.h;
    ASSERT_TRUE(h.cascades[0].rendered);
    ASSERT_TRUE(h.cascades[1].rendered);

    Matrix4x4f viewProj;
    // The planes are those of the camera and not of the light: a caster matters when its shadow,
    // swept along the light, can enter what the camera sees. The projection comes first in the
    // product, so world points go through the view matrix before it.
    MultiplyMatrices4x4(h.camera.projection, h.camera.worldToCamera, viewProj);
    Plane planes[6];
    ExtractProjectionPlanes(viewProj, planes);

    const Vector4f s0 = h.cascadeSpheres[0], s1 = h.cascadeSpheres[1];
    // The camera looks along +z, so adding half the far sphere's radius in z moves the second
    // caster deeper into the view, away from the near cascade.
    const AABB casters[3] = {
        AABB(Vector3f(s0.x, s0.y, s0.z), Vector3f(0.1f, 0.1f, 0.1f)),      // at the near cascade's centre
        AABB(Vector3f(s1.x, s1.y, s1.z) + Vector3f(0, 0, std::sqrt(s1.w) * 0.5f), Vector3f(0.1f, 0.1f, 0.1f)), // deep in the far one only
        AABB(Vector3f(0, 0, -500), Vector3f(0.1f, 0.1f, 0.1f)),             // far behind the camera
    };
    // Starting with all bits set makes a mask that is not written, or only added to, show up in
    // the checks.
    uint8_t masks[3] = {0xff, 0xff, 0xff};
    CalculateCasterCascadeMasks(h, casters, 3, planes, masks);
    // The first is inside cascade 0; the walk stops there.
    EXPECT_EQ(1u, masks[0] & 1u);
    EXPECT_EQ(0u, masks[1] & 1u);
    EXPECT_EQ(2u, masks[1] & 2u);
    EXPECT_EQ(0u, masks[2]);
}

namespace
{
// A renderer with no materials whose node can be traced back: the constructor sets its type, and
// FillRenderNode writes that type into the node. With fills set to false it plays a caster that is
// collected but yields nothing to draw.
class ShadowTestRenderer : public BaseRenderer
{
public:
    explicit ShadowTestRenderer(uint32_t type, bool fills = true) : m_Fills(fills) { m_RendererData.Reset(type); }
    // A filling renderer writes a bare node carrying its type and the fade it was given.
    int FillRenderNode(RenderNodeQueue& queue, uint32_t index, RenderNodeLinearWriter&, float lodFade, uint32_t) override
    {
        // -1 reports that no node was written; otherwise the index that was filled is returned.
        if (!m_Fills)
            return -1;
        RenderNode& node = queue.GetNode(index);
        // Clears whatever the queue's slot held, so every field except the two set below is zero.
        // The cast to void* tells the compiler that overwriting the object's bytes is intended.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.m_Layer = int(m_RendererData.GetRendererType());
        node.m_LODFade = lodFade;
        return int(index);
    }
    bool m_Fills;
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    PPtr<Material> GetMaterialPPtr(int) const override { return PPtr<Material>(); }
};
} // namespace

TEST(CollectShadowCasterRenderers, CastersAreGroupedByTypeAndNonCastingTypesSkipped)
{
    ShadowTestRenderer mesh(1), other(4), late(14), disabled(2);
    // This switch outlives the test's local objects, which is why type 2 is turned back on further
    // down.
    SetRendererTypeCastsShadows(2, false);
    SceneNode nodes[2][3] = {};
    nodes[0][0].m_Renderer = &mesh;
    nodes[0][1].m_Renderer = &other;
    nodes[0][2].m_Renderer = &late;     // type 14: beyond the casting table
    nodes[1][0].m_Renderer = &disabled; // its type was switched off
    nodes[1][1].m_Renderer = &mesh;
    nodes[1][2].m_Renderer = nullptr;
    RendererCullingList scene[kRendererListCount] = {};
    scene[0].nodes = nodes[0];
    scene[0].count = 3;
    scene[3].nodes = nodes[1];
    scene[3].count = 3;
    // The indices are not in ascending order, and the list visits all three nodes of its scene
    // list.
    int list0[] = {2, 0, 1};
    // The valid entries lead to a renderer of a switched-off type, a second node of the mesh and a
    // node without a renderer, which is skipped without a message.
    int list3[] = {0, 1, 2, 3, -1}; // 3 and -1 lie outside the list
    CullingIndexList casters[kRendererListCount] = {};
    casters[0] = CullingIndexList{list0, 3, 3};
    casters[3] = CullingIndexList{list3, 5, 5};

    LogCapture log;
    ShadowCasterRenderers out;
    // The three are the mesh from list 0, the renderer of type 4 and the mesh again from list 3. A
    // renderer that appears in two nodes counts twice.
    EXPECT_EQ(3, CollectShadowCasterRenderers(casters, scene, out));
    // Two indices are out of range but one error is logged.
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(3, out.total);
    ASSERT_EQ(2u, out.perType[1].size());
    // Within a type the casters keep the order of the lists, so the node from list 0 comes before
    // the one from list 3.
    EXPECT_EQ(&nodes[0][0], out.perType[1][0].sceneNode);
    EXPECT_EQ(&nodes[1][1], out.perType[1][1].sceneNode);
    ASSERT_EQ(1u, out.perType[4].size());
    EXPECT_EQ(&other, out.perType[4][0].renderer);
    EXPECT_TRUE(out.perType[2].empty());
    EXPECT_TRUE(out.perType[14].empty());

    SetRendererTypeCastsShadows(14, true);
    SetRendererTypeCastsShadows(2, true);
    ShadowCasterRenderers again;
    // The same lists now also give the renderers of types 14 and 2, 3 + 2 = 5, which shows that
    // the switch alone had kept them out.
    EXPECT_EQ(5, CollectShadowCasterRenderers(casters, scene, again));
    EXPECT_EQ(1u, again.perType[14].size());
    EXPECT_EQ(1u, again.perType[2].size());
}

// The same input goes through preparation three ways: the job called by hand, scheduled without
// workers, and scheduled on a running job system. All three must give the same matrices, so the
// inline run serves as the reference.
TEST(PrepareShadowMap, CollectsCastersAndScheduledMatricesMatchInlineOnes)
{
    ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
    ShadowTestRenderer mesh(1), other(3);
    SceneNode nodes[2] = {};
    nodes[0].m_Renderer = &mesh;
    nodes[1].m_Renderer = &other;
    RendererCullingList scene[kRendererListCount] = {};
    scene[0].nodes = nodes;
    scene[0].count = 2;
    int indices[] = {0, 1};
    CullingIndexList casters[kRendererListCount] = {};

    ShadowPrepareFixture f(light.data, 2);
    ShadowCasterRenderers collected;
    f.input.casterNodeCount = 5; // replaced by the collected count
    f.input.casterLists = casters;
    f.input.rendererLists = scene;
    f.input.casters = &collected;
    // The lists hold nothing yet: no header.
    EXPECT_EQ(nullptr, PrepareShadowMap(f.input));
    // The input holds a pointer to this array, so filling the entry now is enough for the next
    // preparation to see it.
    casters[0] = CullingIndexList{indices, 2, 2};

    HeaderRef inlineRun(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, inlineRun.h);
    // The collected count of 2 has replaced the 5 set above.
    EXPECT_EQ(2, collected.total);
    // The header holds the casters' own nodes, unfaded, grouped by renderer type.
    ASSERT_NE(nullptr, inlineRun.h->casterNodes);
    ASSERT_EQ(2u, inlineRun.h->casterNodes->GetNodeCount());
    EXPECT_EQ(1, inlineRun.h->casterNodes->GetNode(0).m_Layer);
    EXPECT_EQ(3, inlineRun.h->casterNodes->GetNode(1).m_Layer);
    EXPECT_EQ(0.0f, inlineRun.h->casterNodes->GetNode(0).m_LODFade);
    ComputeShadowMatricesJob(inlineRun.h);

    // Scheduled without workers: computed during preparation.
    f.input.scheduleJob = true;
    HeaderRef noWorkers(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, noWorkers.h);

    // Confirms that the run above really had no workers, and that the system about to be created
    // is this test's own.
    ASSERT_FALSE(IsJobSystemCreated());
    CreateJobSystem();
    {
        HeaderRef scheduled(PrepareShadowMap(f.input));
        ASSERT_NE(nullptr, scheduled.h);
        // A worker may still be writing the cascades, so the fence has to be waited for before
        // anything in the header is read.
        SyncFence(scheduled.h->matricesFence);
        for (ShadowMapJobHeader* h : {noWorkers.h, scheduled.h})
            for (int k = 0; k < 2; ++k)
            {
                ASSERT_TRUE(h->cascades[k].rendered);
                EXPECT_TRUE(CompareApproximately(inlineRun.h->worldToShadow[k], h->worldToShadow[k], 1e-6f));
            }
    }
    // The block above has released the scheduled header by now, so no job of this test is pending
    // when the workers stop.
    StopJobSystem();
    DestroyJobSystem();
}

// Being collected is not enough: a header needs at least one node that a renderer has filled in.
TEST(PrepareShadowMap, CastersThatFillNoNodeGiveNoHeader)
{
    ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.3f, -1.0f, 0.4f)));
    ShadowTestRenderer empty(1, false), filled(1);
    SceneNode nodes[2] = {};
    nodes[0].m_Renderer = &empty;
    nodes[1].m_Renderer = &filled;
    RendererCullingList scene[kRendererListCount] = {};
    scene[0].nodes = nodes;
    scene[0].count = 2;
    int indices[] = {0, 1};
    CullingIndexList casters[kRendererListCount] = {};
    // The count of 1 out of two entries exposes only the renderer that fills nothing.
    casters[0] = CullingIndexList{indices, 1, 2};

    ShadowPrepareFixture f(light.data, 1);
    f.input.casterLists = casters;
    f.input.rendererLists = scene;
    ShadowCasterRenderers none;
    f.input.casters = &none;
    EXPECT_EQ(nullptr, PrepareShadowMap(f.input)) << "a collected caster whose renderer fills nothing";

    // Both casters are now visible. The node count of 1 below shows that the one without a node
    // leaves no empty slot in the queue.
    casters[0].count = 2;
    ShadowCasterRenderers one;
    f.input.casters = &one;
    HeaderRef ref(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, ref.h);
    ASSERT_NE(nullptr, ref.h->casterNodes);
    EXPECT_EQ(1u, ref.h->casterNodes->GetNodeCount());
}

// With projection 0 the map shrinks to the casters inside the slice instead of covering the
// slice's sphere, so a small box gets the full resolution.
TEST(ShadowMatricesJob, CloseFitCoversTheCastersInsideTheSlice)
{
    // Straight down makes the sides of the box parallel to the map's axes, so its spans can be
    // compared with the map's directly.
    ShadowTestLight light(kLightDirectional, LightMatrix(Vector3f(0.0f, -1.0f, 0.0f)));
    ShadowPrepareFixture f(light.data, 1);
    f.quality.shadowProjection = 0;
    // A small caster box well inside the view slice: the map is fitted to it.
    f.input.casterBounds = MinMaxBox(Vector3f(-1, 0, 8), Vector3f(1, 2, 10));
    HeaderRef ref(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, ref.h);
    ComputeShadowMatricesJob(ref.h);
    const ShadowMapJobHeader& h = *ref.h;
    ASSERT_TRUE(h.cascades[0].rendered);
    // Looking straight down, the box's x and z spans (2 units each) are the map's width and height.
    EXPECT_NEAR(2.0f, 2.0f / h.cascades[0].projMatrix.Get(0, 0), 1e-4f);
    // The scale of an orthographic axis is 2 / extent, so 2 / scale gives the extent back. It
    // matches the box's 2 units with no extra border, unlike the ten texels of the sphere fit.
    EXPECT_NEAR(2.0f, 2.0f / h.cascades[0].projMatrix.Get(1, 1), 1e-4f);
    for (int i = 0; i < 8; ++i)
    {
        // The corners are drawn in by 0.01 from the faces of the box, since a point exactly on a
        // face would land on the map's edge and fail the strict comparisons.
        const Vector3f corner((i & 1) ? 0.99f : -0.99f, (i & 2) ? 1.99f : 0.01f, (i & 4) ? 9.99f : 8.01f);
        const Vector3f t = ToShadow(h.worldToShadow[0], corner);
        EXPECT_GT(t.x, 0.0f);
        EXPECT_LT(t.x, 1.0f);
        EXPECT_GT(t.y, 0.0f);
        EXPECT_LT(t.y, 1.0f);
        EXPECT_GT(t.z, 0.0f);
        EXPECT_LT(t.z, 1.0f);
    }

    // Casters entirely beside the view slice leave nothing to draw.
    f.input.casterBounds = MinMaxBox(Vector3f(-500, 0, -500), Vector3f(-400, 2, -400));
    // Preparation still returns a header here, because there are casters with valid bounds; that
    // they miss the slice is found by the job, which leaves the cascade unrendered.
    HeaderRef beside(PrepareShadowMap(f.input));
    ASSERT_NE(nullptr, beside.h);
    ComputeShadowMatricesJob(beside.h);
    EXPECT_FALSE(beside.h->cascades[0].rendered);
}
