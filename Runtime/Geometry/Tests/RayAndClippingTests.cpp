// Rays, segments and triangles; frustum corners and slice spheres; polygon clipping and the
// extrusion of a clipped frustum. Expected values are worked out by hand in the comments.

#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    const float kRayInf = std::numeric_limits<float>::infinity();

    void ExpectRayVec(const Vector3f& expected, const Vector3f& actual, float tolerance = 0.0f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // The corners of [lo, hi] in cube corner order.
    void CubeCorners(const Vector3f& lo, const Vector3f& hi, Vector3f out[8])
    {
        const Vector3f c[8] = {
            Vector3f(lo.x, lo.y, lo.z), Vector3f(hi.x, lo.y, lo.z), Vector3f(hi.x, hi.y, lo.z), Vector3f(lo.x, hi.y, lo.z),
            Vector3f(lo.x, lo.y, hi.z), Vector3f(hi.x, lo.y, hi.z), Vector3f(hi.x, hi.y, hi.z), Vector3f(lo.x, hi.y, hi.z),
        };
        std::copy(c, c + 8, out);
    }
}

TEST(GeometryRays, IntersectRayPlaneNeedsAPositiveParameterAndANonParallelRay)
{
    const Plane ground(0, 0, 1, 0);  // z = 0
    float t = -1.0f;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), ground, t));
    EXPECT_EQ(5.0f, t);
    // The parameter is in units of the direction's length.
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 2)), ground, t));
    EXPECT_EQ(2.5f, t);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, -1)), ground, t));
    // Parallel rays miss, up to |direction · normal| <= 1e-6.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(1, 0, 0)), ground, t));
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(1, 0, 1e-6f)), ground, t));
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, -5), Vector3f(1, 0, 2e-6f)), ground, t));
    // A ray starting on the plane does not hit it (t = 0).
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), ground, t));
}

TEST(GeometryRays, PlanesMetFromBehindAreIgnored)
{
    const Ray ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1));
    float t = 0.0f;
    EXPECT_TRUE(RayHitsPlaneFromFront(ray, Plane(0, 0, -1, 0), t));   // the ray runs against the normal
    EXPECT_EQ(5.0f, t);
    EXPECT_FALSE(RayHitsPlaneFromFront(ray, Plane(0, 0, 1, 0), t));   // along the normal: from behind

    const Plane planes[5] = {
        Plane(0, 0, 1, 0),      // met from behind
        Plane(0, 0, -1, 3),     // z = 3: t = 8
        Plane(0, 0, -1, 1),     // z = 1: t = 6
        Plane(0, 0, -1, 1),     // the same again: the first wins
        Plane(0, 0, -1, -10),   // z = -10: behind the origin
    };
    int index = 99;
    EXPECT_EQ(6.0f, RayNearestPlaneHit(ray, planes, 5, index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(8.0f, RayNearestPlaneHit(ray, planes, 2, index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(-1.0f, RayNearestPlaneHit(ray, planes, 1, index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1.0f, RayNearestPlaneHit(ray, planes, 0, index));
    EXPECT_EQ(-1, index);
}

TEST(GeometryRays, IntersectSegmentPlaneStaysWithinTheSegment)
{
    const Plane ground(0, 0, 1, 0);
    Vector3f point(9, 9, 9);
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(2, 0, -1), Vector3f(2, 4, 3), ground, point));
    ExpectRayVec(Vector3f(2, 1, 0), point);
    // Endpoints on the plane are within (t = 0 and t = 1).
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(1, 1, 0), Vector3f(1, 1, 4), ground, point));
    ExpectRayVec(Vector3f(1, 1, 0), point);
    ASSERT_TRUE(IntersectSegmentPlane(Vector3f(1, 1, 4), Vector3f(1, 1, 0), ground, point));
    ExpectRayVec(Vector3f(1, 1, 0), point);

    point = Vector3f(9, 9, 9);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 1), Vector3f(0, 0, 3), ground, point));      // ends short of it
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 1), Vector3f(5, 0, 1), ground, point));      // parallel
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 0, 0), ground, point));      // lying in it
    EXPECT_EQ(Vector3f(9, 9, 9), point);
}

TEST(GeometryRays, RayTriangleAcceptsEdgesAndRejectsHitsBehindTheOrigin)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Vector3f up(0, 0, 1);
    struct Case
    {
        Vector3f origin;
        Vector3f direction;
        bool hit;
        float t;
    };
    const Case cases[] = {
        { Vector3f(0.25f, 0.25f, -1), up, true, 1.0f },
        { Vector3f(0.25f, 0.25f, -3), Vector3f(0, 0, 2), true, 1.5f },
        { Vector3f(0.25f, 0.25f, 1), up, false, 0 },         // behind the origin: t = -1
        { Vector3f(0, 0.5f, -1), up, true, 1.0f },           // on the edge a-c: u = 0
        { Vector3f(0.5f, 0.5f, -1), up, true, 1.0f },        // on the edge b-c: u + w = 1
        { Vector3f(0, 0, -1), up, true, 1.0f },              // on a corner
        { Vector3f(0.6f, 0.6f, -1), up, false, 0 },          // past b-c
        { Vector3f(-0.01f, 0.5f, -1), up, false, 0 },        // past a-c
        { Vector3f(0.25f, 0.25f, 0), Vector3f(1, 0, 0), false, 0 },   // in the triangle's plane
        { Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1), true, 1.0f }, // from the back side
    };
    for (const Case& k : cases)
    {
        float t = -99.0f;
        const Ray ray(k.origin, k.direction);
        EXPECT_EQ(k.hit, IntersectRayTriangle(ray, a, b, c, t)) << k.origin.x << "," << k.origin.y << "," << k.origin.z;
        EXPECT_EQ(k.hit, IntersectRayTriangle(ray, a, b, c));
        EXPECT_EQ(k.hit ? k.t : -99.0f, t);
    }
    // A degenerate (collinear) triangle is never hit.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0, -1), up), a, b, Vector3f(2, 0, 0)));
}

TEST(GeometryRays, SegmentLine2DChecksOnlyTheSegmentParameterWithItsTolerance)
{
    // The line x = T crosses the segment (0, 0)-(1, 0) at parameter exactly T.
    struct Case
    {
        float T;
        bool accepted;
    };
    const Case cases[] = {
        { 0.5f, true }, { 1.0f, true }, { 1.00001f, true }, { 1.0001f, false },
        { 0.0f, true }, { -1e-5f, true }, { -2e-5f, false },
        { 100.0f, false },
    };
    for (const Case& c : cases)
    {
        Vector2f point(9, 9);
        const bool accepted = IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(c.T, -1), Vector2f(c.T, 1), point);
        EXPECT_EQ(c.accepted, accepted) << c.T;
        if (accepted)
        {
            EXPECT_EQ(c.T, point.x);
            EXPECT_EQ(0.0f, point.y);
        }
    }
    // The line's own parameter is not checked: its two points may both lie on one side.
    Vector2f point;
    ASSERT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 2), Vector2f(0, 2), Vector2f(0.5f, 1.5f), point));
    EXPECT_FLOAT_EQ(1.0f, point.x);
    EXPECT_FLOAT_EQ(1.0f, point.y);
    // Parallel.
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), point));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(2, 2), point));
}

TEST(GeometryFrusta, CubeCornersThroughMatrixDivideByWAndGiveZeroForZeroW)
{
    Vector3f corners[8];
    GetCubeCornersThroughMatrix(Matrix4x4f(Matrix4x4f::kIdentity), corners);
    Vector3f expected[8];
    CubeCorners(Vector3f(-1, -1, -1), Vector3f(1, 1, 1), expected);
    for (int k = 0; k < 8; ++k)
        ExpectRayVec(expected[k], corners[k]);

    // w = z + 1: zero on the z = -1 face, 2 on the z = +1 face.
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(3, 2) = 1.0f;
    GetCubeCornersThroughMatrix(m, corners);
    for (int k = 0; k < 4; ++k)
        ExpectRayVec(Vector3f(0, 0, 0), corners[k]);
    for (int k = 4; k < 8; ++k)
        ExpectRayVec(expected[k] * 0.5f, corners[k]);

    // Through an inverse projection: the near rectangle (depth 1) first, then the far one (10),
    // each with half size equal to its depth for a 90 degree field of view.
    Matrix4x4f projection, inverse;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    GetCubeCornersThroughMatrix(inverse, corners);
    for (int k = 0; k < 8; ++k)
    {
        const float depth = k < 4 ? 1.0f : 10.0f;
        EXPECT_NEAR(depth, std::fabs(corners[k].z), 1e-4f * depth) << k;
        EXPECT_NEAR(depth, std::fabs(corners[k].x), 1e-4f * depth) << k;
        EXPECT_NEAR(depth, std::fabs(corners[k].y), 1e-4f * depth) << k;
        EXPECT_EQ(expected[k].x > 0, corners[k].x > 0) << k;
        EXPECT_EQ(expected[k].y > 0, corners[k].y > 0) << k;
    }
}

TEST(GeometryFrusta, LerpAndPyramidCorners)
{
    Vector3f corners[8], slice[8];
    CubeCorners(Vector3f(0, 0, 0), Vector3f(4, 4, 8), corners);
    LerpFrustumCorners(corners, slice, 0.25f, 0.5f);
    for (int i = 0; i < 4; ++i)
    {
        ExpectRayVec(Vector3f(corners[i].x, corners[i].y, 2), slice[i]);
        ExpectRayVec(Vector3f(corners[i].x, corners[i].y, 4), slice[i + 4]);
    }

    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f pyramid[5];
    GetPyramidCorners(m, 4.0f, 2.0f, pyramid);
    ExpectRayVec(Vector3f(1, 2, 3), pyramid[0]);
    ExpectRayVec(Vector3f(-1, 0, 7), pyramid[1]);
    ExpectRayVec(Vector3f(3, 0, 7), pyramid[2]);
    ExpectRayVec(Vector3f(3, 4, 7), pyramid[3]);
    ExpectRayVec(Vector3f(-1, 4, 7), pyramid[4]);
}

TEST(GeometryFrusta, SliceSphereTakesTheFarDiagonalTheNearEdgeOrTheCircumsphere)
{
    Vector3f corners[8];
    Vector3f centre;
    float radius;

    // Far rectangle wide, near one tiny: the sphere on 5-7 holds 0 and 3.
    CubeCorners(Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, 0.1f, 0), corners);
    corners[5] = Vector3f(10, -10, 1);
    corners[7] = Vector3f(-10, 10, 1);
    FrustumSliceBoundingSphere(corners, centre, radius);
    ExpectRayVec(Vector3f(0, 0, 1), centre);
    EXPECT_FLOAT_EQ(std::sqrt(800.0f) * 0.5f, radius);

    // The sphere on 0-3 holds 5 and 7; the one on 5-7 does not hold 0.
    corners[0] = Vector3f(0, -10, 0);
    corners[3] = Vector3f(0, 10, 0);
    corners[5] = Vector3f(1, -1, 1);
    corners[7] = Vector3f(-1, 1, 1);
    FrustumSliceBoundingSphere(corners, centre, radius);
    ExpectRayVec(Vector3f(0, 0, 0), centre);
    EXPECT_FLOAT_EQ(10.0f, radius);

    // Neither holds the other pair: the sphere through the four points (the unit sphere).
    corners[0] = Vector3f(1, 0, 0);
    corners[3] = Vector3f(0, 1, 0);
    corners[5] = Vector3f(0, 0, 1);
    corners[7] = Vector3f(-1, 0, 0);
    FrustumSliceBoundingSphere(corners, centre, radius);
    ExpectRayVec(Vector3f(0, 0, 0), centre, 1e-6f);
    EXPECT_NEAR(1.0f, radius, 1e-6f);
}

TEST(GeometryFrusta, CircumsphereOf4PointsAndItsCoplanarFallback)
{
    const Vector3f onSphere[4] = { Vector3f(3, 2, 3), Vector3f(1, 4, 3), Vector3f(1, 2, 5), Vector3f(-1, 2, 3) };
    Vector3f centre;
    float radius;
    CircumsphereOf4Points(onSphere, centre, radius);
    ExpectRayVec(Vector3f(1, 2, 3), centre, 1e-5f);
    EXPECT_NEAR(2.0f, radius, 1e-5f);

    // Four points of one plane have no circumsphere: a finite sphere still holds them all.
    const Vector3f flat[4] = { Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0) };
    CircumsphereOf4Points(flat, centre, radius);
    EXPECT_TRUE(std::isfinite(radius));
    ExpectRayVec(Vector3f(1, 1, 0), centre);
    for (const Vector3f& p : flat)
        EXPECT_LE(Magnitude(p - centre), radius + 1e-6f);
}

TEST(GeometryClipping, ClipPolygonByPlaneKeepsTheFrontAndCollectsTheCuts)
{
    const Plane rightHalf(1, 0, 0, 0);  // x >= 0
    Vector3f out[16];
    Vector3f cuts[16];
    int outCount = -1;
    int cutCount = 1;   // appended after what the list already holds
    cuts[0] = Vector3f(7, 7, 7);

    const Vector3f square[4] = { Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0) };
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, rightHalf, out, outCount, cuts, cutCount));
    // Edge 0-1 enters (crossing, then point 1), 1-2 stays in (point 2), 2-3 leaves (crossing),
    // 3-0 stays out.
    ASSERT_EQ(4, outCount);
    ExpectRayVec(Vector3f(0, -1, 0), out[0]);
    ExpectRayVec(Vector3f(1, -1, 0), out[1]);
    ExpectRayVec(Vector3f(1, 1, 0), out[2]);
    ExpectRayVec(Vector3f(0, 1, 0), out[3]);
    ASSERT_EQ(3, cutCount);
    ExpectRayVec(Vector3f(7, 7, 7), cuts[0]);
    ExpectRayVec(Vector3f(0, -1, 0), cuts[1]);
    ExpectRayVec(Vector3f(0, 1, 0), cuts[2]);

    // Wholly in front: the same polygon, starting from its second point (each edge gives its end).
    const Vector3f triangle[3] = { Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 1, 0) };
    cutCount = 0;
    ASSERT_TRUE(ClipPolygonByPlane(triangle, 3, rightHalf, out, outCount, cuts, cutCount));
    ASSERT_EQ(3, outCount);
    EXPECT_EQ(0, cutCount);
    for (int i = 0; i < 3; ++i)
        ExpectRayVec(triangle[(i + 1) % 3], out[i]);

    // Points on the plane are in front.
    const Vector3f touching[3] = { Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };
    ASSERT_TRUE(ClipPolygonByPlane(touching, 3, rightHalf, out, outCount, nullptr, cutCount));
    EXPECT_EQ(3, outCount);

    // Wholly behind, and too few points.
    const Vector3f behind[3] = { Vector3f(-1, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 1, 0) };
    EXPECT_FALSE(ClipPolygonByPlane(behind, 3, rightHalf, out, outCount, cuts, cutCount));
    EXPECT_EQ(0, outCount);
    EXPECT_FALSE(ClipPolygonByPlane(triangle, 2, rightHalf, out, outCount, cuts, cutCount));
    EXPECT_EQ(0, outCount);
    EXPECT_FALSE(ClipPolygonByPlane(triangle, 0, rightHalf, out, outCount, cuts, cutCount));
    EXPECT_EQ(0, outCount);
}

TEST(GeometryClipping, ClippedPolygonsNDCBoxClipsToThePartInFrontAndClamps)
{
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    MinMaxBox box;

    // A quad larger than the unit square at depth 0: clamped to [-1, 1] in x and y.
    const Vector3f quad[4] = { Vector3f(-2, -2, 0), Vector3f(2, -2, 0), Vector3f(2, 2, 0), Vector3f(-2, 2, 0) };
    const uint8_t four[1] = { 4 };
    ClippedPolygonsNDCBox(quad, four, 1, identity, box);
    EXPECT_EQ(Vector3f(-1, -1, 0), box.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 0), box.m_Max);

    // A triangle partly beyond z + w >= 0 (w = 1): the edges from (0, 0, -3) are cut at z = -1.
    const Vector3f triangle[3] = { Vector3f(0, 0, -3), Vector3f(1, 0, 1), Vector3f(0, 1, 1) };
    const uint8_t three[1] = { 3 };
    ClippedPolygonsNDCBox(triangle, three, 1, identity, box);
    ExpectRayVec(Vector3f(0, 0, -1), box.m_Min);
    ExpectRayVec(Vector3f(1, 1, 1), box.m_Max);

    // Two polygons: the box covers both.
    const Vector3f two[7] = { Vector3f(0, 0, -3), Vector3f(1, 0, 1), Vector3f(0, 1, 1),
                              Vector3f(-0.5f, -0.5f, 0), Vector3f(-0.25f, -0.5f, 0), Vector3f(-0.25f, -0.25f, 0), Vector3f(-0.5f, -0.25f, 0) };
    const uint8_t counts[2] = { 3, 4 };
    ClippedPolygonsNDCBox(two, counts, 2, identity, box);
    ExpectRayVec(Vector3f(-0.5f, -0.5f, -1), box.m_Min);
    ExpectRayVec(Vector3f(1, 1, 1), box.m_Max);

    // Everything behind the camera (w = -1 everywhere): the empty box, also after clamping.
    Matrix4x4f behind(Matrix4x4f::kIdentity);
    behind.Get(3, 3) = -1.0f;
    ClippedPolygonsNDCBox(quad, four, 1, behind, box);
    EXPECT_EQ(Vector3f(kRayInf, kRayInf, kRayInf), box.m_Min);
    EXPECT_EQ(Vector3f(-kRayInf, -kRayInf, -kRayInf), box.m_Max);

    // Wholly right of the view volume: reset to empty.
    const Vector3f right[4] = { Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(3, 1, 0), Vector3f(2, 1, 0) };
    ClippedPolygonsNDCBox(right, four, 1, identity, box);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(kRayInf, box.m_Min.x);

    // No polygons at all.
    ClippedPolygonsNDCBox(quad, four, 0, identity, box);
    EXPECT_EQ(kEmptyMinMaxBox, box);
}

TEST(GeometryClipping, FrustumInsideTheBoxIsExtrudedToTheBoxFaceAgainstTheDirection)
{
    Vector3f corners[8];
    CubeCorners(Vector3f(0, 0, 0), Vector3f(1, 1, 1), corners);
    const MinMaxBox box(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    dynamic_array<Vector3f> points(kMemTempAlloc);
    points.push_back(Vector3f(42, 42, 42));     // the output is appended to

    // Light shining down: the rays go up and leave the box at y = 10.
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), box, points);
    // Nothing is cut: the six faces' 24 points, each followed by its extruded point.
    ASSERT_EQ(1u + 48u, points.size());
    EXPECT_EQ(Vector3f(42, 42, 42), points[0]);
    for (size_t i = 1; i < points.size(); i += 2)
    {
        const Vector3f& p = points[i];
        EXPECT_TRUE(p.x == 0 || p.x == 1);
        EXPECT_TRUE(p.y == 0 || p.y == 1);
        EXPECT_TRUE(p.z == 0 || p.z == 1);
        ExpectRayVec(Vector3f(p.x, 10, p.z), points[i + 1]);
    }

    // Without a direction no ray leaves the box: only the points.
    points.clear();
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, 0, 0), box, points);
    EXPECT_EQ(24u, points.size());

    // A slanted direction leaves through the nearest face: from (x, y, z) along (1, 0, 1)
    // the face z = 10 comes first for x <= z.
    points.clear();
    ClipFrustumToBoxAndExtrude(corners, Vector3f(-1, 0, -1), box, points);
    ASSERT_EQ(48u, points.size());
    for (size_t i = 0; i < points.size(); i += 2)
    {
        const Vector3f& p = points[i];
        const float t = std::min(10 - p.x, 10 - p.z);
        ExpectRayVec(Vector3f(p.x + t, p.y, p.z + t), points[i + 1], 1e-5f);
    }
}

TEST(GeometryClipping, FrustumIsClippedToTheBoxAndClosedByItsSections)
{
    Vector3f corners[8];
    CubeCorners(Vector3f(0, 0, 0), Vector3f(2, 2, 2), corners);
    // Only the lower half of the cube (y <= 1) lies in the box.
    const MinMaxBox box(Vector3f(-10, -10, -10), Vector3f(10, 1, 10));
    dynamic_array<Vector3f> points(kMemTempAlloc);
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), box, points);
    // Five faces cut to quadrilaterals (the top face is gone) and the section polygon of the
    // eight crossing points: 28 points, each with its extruded partner.
    ASSERT_EQ(2u * (5u * 4u + 8u), points.size());
    bool sawCut = false;
    for (size_t i = 0; i < points.size(); i += 2)
    {
        const Vector3f& p = points[i];
        EXPECT_LE(p.y, 1.0f + 1e-6f);
        EXPECT_GE(p.y, 0.0f);
        sawCut = sawCut || p.y == 1.0f;
        // Extruded up to the box's top face.
        ExpectRayVec(Vector3f(p.x, 1, p.z), points[i + 1], 1e-6f);
    }
    EXPECT_TRUE(sawCut);

    // The section at y = 1 closes the solid: all four corners of the half cube's top are there.
    const Vector3f top[4] = { Vector3f(0, 1, 0), Vector3f(2, 1, 0), Vector3f(2, 1, 2), Vector3f(0, 1, 2) };
    for (const Vector3f& corner : top)
    {
        bool found = false;
        for (size_t i = 0; i < points.size(); i += 2)
            found = found || SqrMagnitude(points[i] - corner) < 1e-10f;
        EXPECT_TRUE(found) << corner.x << "," << corner.z;
    }

    // A frustum wholly outside the box leaves the output as it was.
    CubeCorners(Vector3f(20, 20, 20), Vector3f(21, 21, 21), corners);
    points.clear();
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), box, points);
    EXPECT_TRUE(points.empty());
}
