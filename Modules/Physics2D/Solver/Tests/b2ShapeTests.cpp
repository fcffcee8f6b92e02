/*
 * Checks the solver's segment helpers and shape classes by calling them directly with hand-built
 * geometry, without a world or a simulation step. Small inputs are compared with values worked out
 * by hand, while ray casts and mass data are also compared with brute-force references that rely
 * on the shapes' own point tests. An error in TestPoint would therefore disturb those comparisons
 * as well. The remaining cases cover degenerate input, which falls back to a default shape or an
 * empty chain, and the ownership of cloned shapes. Tests share no state, and random inputs come
 * from generators with fixed seeds.
 */
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Points along the ray are p1 + t * (p2 - p1), so the default maxFraction of 1 ends it exactly at
// p2 and 0.49 ends it just short of the middle.
b2RayCastInput MakeShapeTestRay(b2Vec2 p1, b2Vec2 p2, float maxFraction = 1.0f)
{
    b2RayCastInput input;
    input.p1 = p1;
    input.p2 = p2;
    input.maxFraction = maxFraction;
    return input;
}

// Reference: march along the ray with the shape's own point test; the first inside sample
// brackets the entry fraction to within the step.
float MarchRayIntoShape(const b2Shape& shape, const b2Transform& xf, const b2RayCastInput& input, float step)
{
    // Since the first inside sample is returned, the result lies at the true entry or up to about
    // one step beyond it, and a start inside the shape gives 0. With a step of 1e-4 and
    // maxFraction 1 this costs up to about 10,000 point tests per ray.
    for (float t = 0.0f; t <= input.maxFraction; t += step)
        if (shape.TestPoint(xf, input.p1 + t * (input.p2 - input.p1)))
            return t;
    // A negative value cannot be a fraction on the ray, so callers read reference >= 0 as a hit.
    return -1.0f;
}

// With this pose, local shape coordinates are also world coordinates, so expected values can be
// read straight off the shape's definition.
b2Transform ShapeTestIdentity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}
}

TEST(b2Geometry, ClosestPointOnSegment)
{
    b2Vec2 a(1.0f, 2.0f);
    // A segment without length has no direction to project onto, and dividing by its squared
    // length would give NaN; the expected answer is the shared point.
    EXPECT_EQ(b2ClosestPointOnSegment(a, a, b2Vec2(5.0f, -3.0f)), a) << "zero length gives the first point";
    b2Vec2 b(3.0f, 2.0f);
    EXPECT_EQ(b2ClosestPointOnSegment(a, b, b2Vec2(0.0f, 7.0f)), a);
    EXPECT_EQ(b2ClosestPointOnSegment(a, b, b2Vec2(9.0f, 7.0f)), b);
    // The projection parameter is (1.5 * 2) / 4 = 0.75, giving x = 1 + 0.75 * 2 = 2.5. These
    // values are exact in binary, so plain equality holds. The two checks above project outside
    // 0..1 and clamp to an end.
    EXPECT_EQ(b2ClosestPointOnSegment(a, b, b2Vec2(2.5f, -1.0f)), b2Vec2(2.5f, 2.0f));
}

TEST(b2Geometry, OneSidedSegmentTestFrontBehindParallelAndGrazes)
{
    // The front is the right-hand side when walking from v1 to v2, so swapping the two points
    // would swap the front and the back.
    b2Vec2 v1(0.0f, 0.0f), v2(1.0f, 0.0f); // front is -y
    b2RayCastOutput out;
    struct Case { b2Vec2 p1, p2; bool hit; const char* what; };
    // The end tolerance scales with the segment, which has length 1 here. An overshoot of 1.0e-5
    // still hits at both ends, while 1.3e-5 before the start or 1.5e-5 past the end misses.
    const Case cases[] = {
        { b2Vec2(0.5f, -1.0f), b2Vec2(0.5f, 1.0f), true, "from the front" },
        { b2Vec2(0.5f, 1.0f), b2Vec2(0.5f, -1.0f), false, "from behind" },
        { b2Vec2(-1.0f, -0.5f), b2Vec2(2.0f, -0.5f), false, "parallel" },
        { b2Vec2(-1.0e-5f, -1.0f), b2Vec2(-1.0e-5f, 1.0f), true, "grazes the start within k*denom" },
        { b2Vec2(-1.3e-5f, -1.0f), b2Vec2(-1.3e-5f, 1.0f), false, "just past the start" },
        { b2Vec2(1.00001f, -1.0f), b2Vec2(1.00001f, 1.0f), true, "grazes the end within k*denom" },
        { b2Vec2(1.000015f, -1.0f), b2Vec2(1.000015f, 1.0f), false, "just past the end" },
        { b2Vec2(0.5f, -1.0f), b2Vec2(0.5f, -0.1f), false, "too short" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(b2TestSegment(&out, MakeShapeTestRay(c.p1, c.p2), v1, v2), c.hit) << c.what;
        // The output is read only after a hit. The hitting rays all run from y = -1 to y = 1 and
        // cross y = 0 halfway, hence one shared fraction of 0.5.
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(out.fraction, 0.5f) << c.what;
            EXPECT_EQ(out.normal, b2Vec2(0.0f, -1.0f)) << c.what;
        }
    }
}

TEST(b2Geometry, SegmentIntersectionNormalFacesTheRayStart)
{
    b2RayCastOutput out;
    for (int flip = 0; flip < 2; ++flip)
    {
        b2Vec2 v1(0.0f, -1.0f), v2(0.0f, 1.0f);
        // Swapping the end points must change nothing: unlike the one-sided test above, the normal
        // here depends on the ray's side and not on the segment's direction.
        if (flip)
            b2Swap(v1, v2);
        ASSERT_TRUE(b2SegmentIntersection(&out, MakeShapeTestRay(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f)), v1, v2));
        EXPECT_FLOAT_EQ(out.fraction, 0.5f);
        EXPECT_EQ(out.normal, b2Vec2(-1.0f, 0.0f));
        ASSERT_TRUE(b2SegmentIntersection(&out, MakeShapeTestRay(b2Vec2(2.0f, 0.0f), b2Vec2(-2.0f, 0.0f)), v1, v2));
        EXPECT_EQ(out.normal, b2Vec2(1.0f, 0.0f));
    }
    // The ray's line through an end point still passes the first test.
    EXPECT_TRUE(b2SegmentIntersection(&out, MakeShapeTestRay(b2Vec2(-2.0f, 1.0f), b2Vec2(2.0f, 1.0f)), b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f)));
    // A ray starting on the segment's line is rejected.
    EXPECT_FALSE(b2SegmentIntersection(&out, MakeShapeTestRay(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)), b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f)));
    // Missing the segment.
    EXPECT_FALSE(b2SegmentIntersection(&out, MakeShapeTestRay(b2Vec2(-2.0f, 3.0f), b2Vec2(2.0f, 3.0f)), b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f)));
}

TEST(b2PolygonShape, SetReadsEightPointsWeldsAndDropsCollinear)
{
    b2PolygonShape polygon;
    b2Vec2 points[9];
    for (int i = 0; i < 8; ++i)
        points[i].Set(std::cos(i * b2_pi / 4.0f), std::sin(i * b2_pi / 4.0f));
    // This point is about 14.1 from the origin. Were it read, it would become a hull corner and
    // break the length limit of 1.001 that the eight unit-circle points meet.
    points[8].Set(10.0f, 10.0f);
    polygon.Set(points, 9);
    EXPECT_EQ(polygon.m_count, 8);
    for (int i = 0; i < polygon.m_count; ++i)
        EXPECT_LT(polygon.m_vertices[i].Length(), 1.001f) << "the ninth point must not be read";

    // Welding: three points closer than 0.0025 give the 2 x 2 box; a little farther apart a triangle.
    struct Case { float spacing; int32 count; };
    // The spacing is the length of the two legs from the first point. At 0.0024 both other corners
    // weld into that point, leaving too few points for a polygon, so the box appears; at 0.0026
    // all three survive.
    const Case cases[] = { { 0.0024f, 4 }, { 0.0026f, 3 } };
    for (const Case& c : cases)
    {
        b2Vec2 tri[3] = { b2Vec2(0.0f, 0.0f), b2Vec2(c.spacing, 0.0f), b2Vec2(0.0f, c.spacing) };
        polygon.Set(tri, 3);
        EXPECT_EQ(polygon.m_count, c.count) << c.spacing;
        if (c.count == 4)
        {
            EXPECT_EQ(polygon.m_vertices[2], b2Vec2(1.0f, 1.0f));
            EXPECT_EQ(polygon.m_centroid, b2Vec2(0.0f, 0.0f));
        }
    }

    // Collinear extra points on the edges are dropped.
    b2Vec2 square[6] = { b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2), b2Vec2(0, 1) };
    // (1, 0) and (0, 1) lie in the middle of edges, so six points go in and four corners come out,
    // counter-clockwise.
    polygon.Set(square, 6);
    ASSERT_EQ(polygon.m_count, 4);
    EXPECT_EQ(polygon.m_vertices[0], b2Vec2(2.0f, 0.0f)) << "starts at the rightmost, lower point";
    EXPECT_EQ(polygon.m_vertices[1], b2Vec2(2.0f, 2.0f));
    EXPECT_EQ(polygon.m_vertices[2], b2Vec2(0.0f, 2.0f));
    EXPECT_EQ(polygon.m_vertices[3], b2Vec2(0.0f, 0.0f));
    // Normal i belongs to the edge from vertex i to vertex i + 1; edge 0 runs up the right side,
    // so its outward normal is +x.
    EXPECT_EQ(polygon.m_normals[0], b2Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(polygon.m_centroid.x, 1.0f);
    EXPECT_FLOAT_EQ(polygon.m_centroid.y, 1.0f);

    // All collinear, or too few points: the box.
    b2Vec2 line[3] = { b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0) };
    polygon.Set(line, 3);
    EXPECT_EQ(polygon.m_count, 4);
    polygon.Set(line, 2);
    EXPECT_EQ(polygon.m_count, 4);
}

TEST(b2PolygonShape, NonFiniteAndHugeInputDoNotBreakSet)
{
    b2PolygonShape polygon;
    b2Vec2 bad[3] = { b2Vec2(0, 0), b2Vec2(NAN, 0), b2Vec2(0, INFINITY) };
    {
        LogCapture log;
        polygon.Set(bad, 3);
        log.Expect(kLogTypeError, "b2PolygonShape::Set was given a non-finite point; the polygon becomes the 2 x 2 box");
    }
    EXPECT_EQ(polygon.m_count, 4);
    b2Vec2 huge[4] = { b2Vec2(-1e7f, -1e7f), b2Vec2(1e7f, -1e7f), b2Vec2(1e7f, 1e7f), b2Vec2(-1e7f, 1e7f) };
    polygon.Set(huge, 4);
    EXPECT_EQ(polygon.m_count, 4);
    b2MassData md;
    polygon.ComputeMass(&md, 1.0f);
    // The sides are 2e7 long, so the area is 2e7 * 2e7 = 4e14, well within float range.
    EXPECT_FLOAT_EQ(md.area, 4e14f);
}

TEST(b2Shapes, RoundedPolygonGrowsByTheRoundingNotTheRadius)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2Transform xf = ShapeTestIdentity();
    b2AABB aabb;
    box.ComputeAABB(&aabb, xf, 0, true);
    EXPECT_FLOAT_EQ(aabb.lowerBound.x, -1.01f) << "a plain polygon's box carries the skin";

    // m_radius holds the skin plus the rounding. With a rounding of 0.5 the bounds must reach 1.5
    // and not 1.51; passing false as the last argument leaves the bare core at 1.0.
    box.m_radius = b2_polygonRadius + 0.5f;
    box.ComputeAABB(&aabb, xf, 0, true);
    EXPECT_FLOAT_EQ(aabb.lowerBound.x, -1.5f);
    EXPECT_FLOAT_EQ(aabb.upperBound.y, 1.5f);
    box.ComputeAABB(&aabb, xf, 0, false);
    EXPECT_FLOAT_EQ(aabb.upperBound.y, 1.0f);

    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(1.49f, 0.0f)));
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(1.51f, 0.0f)));
    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(1.35f, 1.35f)));   // 0.495 from the corner
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(1.36f, 1.36f)));  // 0.509 from the corner

    // Ray casts against the marching reference, and none from inside.
    std::mt19937 rng(7);
    // The fixed seed repeats the sequence, so the index in a failure message identifies the ray.
    // The language leaves the order of the two u(rng) arguments open, so another compiler may swap
    // x and y.
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    for (int i = 0; i < 200; ++i)
    {
        b2RayCastInput in = MakeShapeTestRay(b2Vec2(u(rng), u(rng)), b2Vec2(u(rng), u(rng)));
        b2RayCastOutput out;
        bool startsInside = box.TestPoint(xf, in.p1);
        bool hit = box.RayCast(&out, in, xf, 0);
        float reference = MarchRayIntoShape(box, xf, in, 1e-4f);
        // This case must leave the loop before the comparison: marching from inside returns 0,
        // which would read as a hit, while the cast reports none.
        if (startsInside)
        {
            EXPECT_FALSE(hit);
            continue;
        }
        EXPECT_EQ(hit, reference >= 0.0f) << i;
        if (hit && reference >= 0.0f)
        {
            // The allowance is two marching steps: one because the reference may be a step late,
            // the rest for rounding in the repeatedly added t.
            EXPECT_NEAR(out.fraction, reference, 2e-4f) << i;
        }
    }
}

TEST(b2Shapes, RaysFromInsideACapsuleOrPolygonReportNothing)
{
    b2Transform xf = ShapeTestIdentity();
    b2CapsuleShape capsule;
    capsule.m_p1.Set(-1.0f, 0.0f);
    capsule.m_p2.Set(1.0f, 0.0f);
    capsule.m_radius = 0.5f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2RayCastOutput out;
    EXPECT_FALSE(capsule.RayCast(&out, MakeShapeTestRay(b2Vec2(0, 0), b2Vec2(5, 0)), xf, 0));
    EXPECT_FALSE(box.RayCast(&out, MakeShapeTestRay(b2Vec2(0, 0), b2Vec2(5, 0)), xf, 0));
    EXPECT_TRUE(capsule.RayCast(&out, MakeShapeTestRay(b2Vec2(0, 2), b2Vec2(0, -2)), xf, 0));
    // The ray is 4 long and meets the capsule's top at y = 0.5 after 1.5, so the fraction is 1.5 /
    // 4 = 0.375.
    EXPECT_FLOAT_EQ(out.fraction, 0.375f);
    EXPECT_EQ(out.normal, b2Vec2(0.0f, 1.0f));
}

TEST(b2Shapes, CapsuleRayCastMatchesMarchingAndCoincidentCentresAreACircle)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    b2Transform xf;
    // An offset and a rotation make a missing or doubled conversion between local and world space
    // show up in the fractions and normals.
    xf.Set(b2Vec2(0.25f, -0.5f), 0.7f);
    b2CapsuleShape capsule;
    capsule.m_p1.Set(-1.0f, 0.2f);
    capsule.m_p2.Set(1.2f, -0.3f);
    capsule.m_radius = 0.4f;
    for (int i = 0; i < 300; ++i)
    {
        b2RayCastInput in = MakeShapeTestRay(b2Vec2(u(rng), u(rng)), b2Vec2(u(rng), u(rng)));
        b2RayCastOutput out;
        bool hit = capsule.RayCast(&out, in, xf, 0);
        // A start inside is turned into -1 so that the reference agrees with the cast, which
        // reports nothing from there.
        float reference = capsule.TestPoint(xf, in.p1) ? -1.0f : MarchRayIntoShape(capsule, xf, in, 1e-4f);
        EXPECT_EQ(hit, reference >= 0.0f) << i;
        if (hit && reference >= 0.0f)
        {
            EXPECT_NEAR(out.fraction, reference, 2e-4f) << i;
            // The normal is the unit direction from the nearest axis point to the hit.
            b2Vec2 hitPoint = in.p1 + out.fraction * (in.p2 - in.p1);
            // The axis ends are stored in local space and hitPoint is in world space, so they are
            // transformed before measuring.
            b2Vec2 axisPoint = b2ClosestPointOnSegment(b2Mul(xf, capsule.m_p1), b2Mul(xf, capsule.m_p2), hitPoint);
            b2Vec2 expected = hitPoint - axisPoint;
            expected.Normalize();
            EXPECT_NEAR(out.normal.x, expected.x, 1e-3f) << i;
            EXPECT_NEAR(out.normal.y, expected.y, 1e-3f) << i;
        }
    }

    b2CapsuleShape dot;
    dot.m_p1.Set(0.5f, 0.5f);
    // Equal centres give the axis zero length, the case where code that divides by that length
    // would produce NaN.
    dot.m_p2 = dot.m_p1;
    dot.m_radius = 0.75f;
    b2CircleShape circle;
    circle.m_p = dot.m_p1;
    circle.m_radius = 0.75f;
    for (int i = 0; i < 200; ++i)
    {
        b2Vec2 p(u(rng), u(rng));
        EXPECT_EQ(dot.TestPoint(xf, p), circle.TestPoint(xf, p));
        b2RayCastInput in = MakeShapeTestRay(p, b2Vec2(u(rng), u(rng)));
        b2RayCastOutput a, b;
        bool hitCapsule = dot.RayCast(&a, in, xf, 0);
        // The point test comes first, so a start inside counts as a miss for the circle too. When
        // it cuts the expression short, b stays unwritten, which is why b is read only if both
        // shapes hit.
        bool hitCircle = !circle.TestPoint(xf, p) && circle.RayCast(&b, in, xf, 0);
        EXPECT_EQ(hitCapsule, hitCircle) << i;
        if (hitCapsule && hitCircle)
        {
            EXPECT_NEAR(a.fraction, b.fraction, 1e-5f);
        }
    }
}

TEST(b2Shapes, EdgeAndChainPointTestsAtTheSkin)
{
    b2Transform xf = ShapeTestIdentity();
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(1, 0));
    // An edge's point test reaches as far as its skin of 0.01. The chain below differs: its skin
    // does not count, so a plain chain rejects a point 1e-4 off the line, and only a radius beyond
    // the skin widens it.
    EXPECT_TRUE(edge.TestPoint(xf, b2Vec2(0.5f, 0.0099f)));
    EXPECT_FALSE(edge.TestPoint(xf, b2Vec2(0.5f, 0.0101f)));

    b2Vec2 vs[3] = { b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1) };
    b2ChainShape chain;
    chain.CreateChain(vs, 3);
    EXPECT_EQ(chain.GetChildCount(), 2);
    EXPECT_TRUE(chain.TestPoint(xf, b2Vec2(0.5f, 0.0f)));
    EXPECT_FALSE(chain.TestPoint(xf, b2Vec2(0.5f, 1e-4f)));
    chain.m_radius = b2_polygonRadius + 0.25f;
    EXPECT_TRUE(chain.TestPoint(xf, b2Vec2(0.5f, 0.249f)));
    EXPECT_FALSE(chain.TestPoint(xf, b2Vec2(0.5f, 0.251f)));

    b2EdgeShape child;
    chain.GetChildEdge(&child, 0);
    EXPECT_FALSE(child.m_hasVertex0);
    EXPECT_TRUE(child.m_hasVertex3);
    EXPECT_EQ(child.m_vertex3, vs[2]);
    // The same edge object is filled again, so GetChildEdge must write both flags each time; one
    // left over from child 0 would claim a following vertex that the open chain's last edge lacks.
    chain.GetChildEdge(&child, 1);
    EXPECT_TRUE(child.m_hasVertex0);
    EXPECT_EQ(child.m_vertex0, vs[0]);
    EXPECT_FALSE(child.m_hasVertex3);

    b2ChainShape empty;
    LogCapture log;
    empty.CreateChain(vs, 1);
    log.Expect(kLogTypeError, "b2ChainShape::CreateChain needs at least 2 vertices; the chain is left empty");
    EXPECT_EQ(empty.GetChildCount(), 0);
}

TEST(b2Shapes, EdgeRayNormalOnARotatedBodyIsInWorldSpace)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2Transform xf;
    xf.Set(b2Vec2(0.0f, 0.0f), 0.5f * b2_pi); // the edge stands upright in the world
    b2RayCastOutput out;
    // The edge's local normal lies along y and its world normal along x, so a normal left in local
    // space fails here. The ray crosses x = 0 halfway, at 0.5.
    ASSERT_TRUE(edge.RayCast(&out, MakeShapeTestRay(b2Vec2(-2.0f, 0.3f), b2Vec2(2.0f, 0.3f)), xf, 0));
    EXPECT_NEAR(out.fraction, 0.5f, 1e-6f);
    EXPECT_NEAR(out.normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(out.normal.y, 0.0f, 1e-6f);
    EXPECT_FALSE(edge.RayCast(&out, MakeShapeTestRay(b2Vec2(-2.0f, 0.3f), b2Vec2(2.0f, 0.3f), 0.49f), xf, 0)) << "beyond maxFraction";
}

TEST(b2Shapes, MassAgainstGridSampling)
{
    b2Transform xf = ShapeTestIdentity();
    b2CapsuleShape capsule;
    capsule.m_p1.Set(-0.5f, 0.25f);
    capsule.m_p2.Set(1.0f, 0.5f);
    capsule.m_radius = 0.3f;
    b2PolygonShape polygon;
    b2Vec2 pts[5] = { b2Vec2(-1, -0.5f), b2Vec2(1, -0.75f), b2Vec2(1.5f, 0.5f), b2Vec2(0.25f, 1.25f), b2Vec2(-0.75f, 0.75f) };
    polygon.Set(pts, 5);
    const b2Shape* shapes[] = { &capsule, &polygon };
    for (const b2Shape* shape : shapes)
    {
        b2MassData md;
        shape->ComputeMass(&md, 2.0f);
        // The square from -2 to 2 holds both shapes and gives about 800 x 800 cells. Each is
        // sampled at its centre, so errors along the outline largely cancel.
        const float h = 0.005f;
        double area = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0;
        for (float x = -2.0f; x < 2.0f; x += h)
            for (float y = -2.0f; y < 2.0f; y += h)
            {
                b2Vec2 p(x + 0.5f * h, y + 0.5f * h);
                if (shape->TestPoint(xf, p))
                {
                    area += h * h;
                    cx += p.x * h * h;
                    cy += p.y * h * h;
                    // Squared distances are taken from the origin, not from the centre of mass, so
                    // md.I must be the inertia about the origin as well.
                    inertia += (p.x * p.x + p.y * p.y) * h * h;
                }
            }
        EXPECT_NEAR(md.area, area, 0.01);
        // The shapes were given density 2, so mass is twice the sampled area, while md.area stays
        // free of density.
        EXPECT_NEAR(md.mass, 2.0 * area, 0.02);
        EXPECT_NEAR(md.center.x, cx / area, 0.005);
        EXPECT_NEAR(md.center.y, cy / area, 0.005);
        if (shape == &polygon)
        {
            EXPECT_NEAR(md.I, 2.0 * inertia, 0.02 * md.I);
        }
        else
        {
            // The capsule keeps the solver's established approximation (the rectangle's
            // thickness term uses r squared and the caps sit as whole discs at the ends), which
            // is about 11% below the sampled value for this capsule.
            double L = std::sqrt(1.5 * 1.5 + 0.25 * 0.25), r = 0.3;
            double rectMass = 2.0 * 2.0 * r * L, capMass = 2.0 * 3.14159265358979 * r * r;
            // The last term moves the inertia from the capsule's centre to the origin: total mass
            // times the squared distance to (0.25, 0.375), the midpoint of the two axis ends.
            double expected = rectMass * (L * L + r * r) / 12.0 + capMass * (0.25 * L * L + 0.5 * r * r)
                + (rectMass + capMass) * (0.25 * 0.25 + 0.375 * 0.375);
            EXPECT_NEAR(md.I, expected, 1e-5);
            EXPECT_LT(md.I, 2.0 * inertia);
        }
    }
}

TEST(b2Shapes, ClonesCopyEveryFieldAndChainsOwnTheirVertices)
{
    b2BlockAllocator allocator;
    b2Vec2 vs[3] = { b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1) };
    b2ChainShape chain;
    chain.CreateChain(vs, 3);
    // The radius and the next-vertex fields are given distinctive values so that a field Clone
    // forgets would show up below.
    chain.m_radius = 0.2f;
    chain.m_hasNextVertex = true;
    chain.m_nextVertex.Set(3, 3);
    b2ChainShape* clone = (b2ChainShape*)chain.Clone(&allocator);
    // The clone needs its own vertex array: sharing one would leave the clone with a dangling
    // pointer, or release the array twice, once either chain is destroyed.
    EXPECT_NE(clone->m_vertices, chain.m_vertices);
    EXPECT_EQ(clone->m_count, 3);
    EXPECT_EQ(clone->m_vertices[2], vs[2]);
    EXPECT_EQ(clone->m_radius, 0.2f);
    EXPECT_TRUE(clone->m_hasNextVertex);
    EXPECT_EQ(clone->m_nextVertex, b2Vec2(3, 3));
    // Clone places the object in the allocator's memory, so the destructor is called by hand to
    // release the vertices. It has to run before Free, which takes back the raw block and needs
    // the size it was allocated with.
    clone->~b2ChainShape();
    allocator.Free(clone, sizeof(b2ChainShape));

    b2PolygonShape box;
    box.SetAsBox(2.0f, 0.5f);
    box.m_radius = 0.3f;
    b2PolygonShape* boxClone = (b2PolygonShape*)box.Clone(&allocator);
    EXPECT_EQ(boxClone->m_count, 4);
    EXPECT_EQ(boxClone->m_vertices[2], b2Vec2(2.0f, 0.5f));
    EXPECT_EQ(boxClone->m_radius, 0.3f);
    // GetEdgeRadius returns the rounding alone, here 0.3 less the skin.
    EXPECT_EQ(boxClone->GetEdgeRadius(), 0.3f - b2_polygonRadius);
    allocator.Free(boxClone, sizeof(b2PolygonShape));
}
