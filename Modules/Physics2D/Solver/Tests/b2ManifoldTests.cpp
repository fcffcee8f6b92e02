/*
 * Checks the solver's contact manifolds, overlap pairs and numeric limits by comparing them with
 * geometry the tests work out themselves. CollideManifoldPair picks a collide routine for two
 * shape children, and b2WorldManifold turns the result into world points and separations. For
 * points in resting contact, CoreOf, ManifoldSurfaceTolerances and SampledSurfaceDistance then
 * measure how far each side's point lies from its shape. The randomized tests share this path, and
 * the pipeline test also compares the broad phase's pairs with a brute-force search. A manifold
 * has to be read back with the same transforms and radii it was built with, because its points are
 * stored in local coordinates.
 */
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2Distance.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
b2Transform ManifoldXf(float x, float y, float angle)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// Collides two shape children the way the solver's pair contacts do: capsules, and edges or
// chain segments with a rounding, become two-vertex polygons for the rounded routine.
// Returns true when the rounded routine made the manifold.
bool CollideManifoldPair(b2Manifold* m, const b2Shape* a, int32 ia, const b2Transform& xfA, const b2Shape* b, int32 ib, const b2Transform& xfB)
{
    // Cleared first because several pairings reach no collide routine, for instance a circle as
    // the first shape with a polygon as the second, or an edge or chain as the second. They then
    // report no contact instead of whatever count the caller left in m.
    m->pointCount = 0;
    int32 ta = a->GetType(), tb = b->GetType();
    // Writes a shape's core into a polygon. The index matters only for a chain, where it names the
    // segment from vertex index to index + 1. The radius is written after SetAsSegment, so the
    // polygon ends up with the source shape's own radius.
    auto segmentOf = [](const b2Shape* s, int32 index, b2PolygonShape* out) {
        switch (s->GetType())
        {
            case b2Shape::e_capsule: { auto c = (const b2CapsuleShape*)s; out->SetAsSegment(c->m_p1, c->m_p2); out->m_radius = c->m_radius; break; }
            case b2Shape::e_edge: { auto e = (const b2EdgeShape*)s; out->SetAsSegment(e->m_vertex1, e->m_vertex2); out->m_radius = e->m_radius; break; }
            case b2Shape::e_chain: { auto c = (const b2ChainShape*)s; out->SetAsSegment(c->m_vertices[index], c->m_vertices[index + 1]); out->m_radius = c->m_radius; break; }
            // Everything that is not a capsule, edge or chain is cast to a polygon, so a circle
            // must not get here. The call sites ensure that by testing the types first.
            default: *out = *(const b2PolygonShape*)s; break;
        }
    };
    // A circle as the second shape is settled here for each type of first shape. Callers have to
    // put the circle second, since the branches further down have no case for a circle as the
    // first shape.
    if (tb == b2Shape::e_circle)
    {
        const b2CircleShape* circle = (const b2CircleShape*)b;
        if (ta == b2Shape::e_circle)
            b2CollideCircles(m, (const b2CircleShape*)a, xfA, circle, xfB);
        else if (ta == b2Shape::e_polygon)
            b2CollidePolygonAndCircle(m, (const b2PolygonShape*)a, xfA, circle, xfB);
        else if (ta == b2Shape::e_capsule)
        {
            b2PolygonShape seg;
            segmentOf(a, ia, &seg);
            b2CollidePolygonAndCircle(m, &seg, xfA, circle, xfB);
        }
        else if (ta == b2Shape::e_edge)
            b2CollideEdgeAndCircle(m, (const b2EdgeShape*)a, xfA, circle, xfB);
        else if (ta == b2Shape::e_chain)
        {
            // The child edge is built by the chain itself instead of from two bare vertices, so
            // that the neighbouring vertices can act as ghost vertices in the edge routine.
            b2EdgeShape edge;
            ((const b2ChainShape*)a)->GetChildEdge(&edge, ia);
            b2CollideEdgeAndCircle(m, &edge, xfA, circle, xfB);
        }
        return false;
    }
    // Thin means a radius no larger than the default contact offset, that is, only the usual skin.
    // One thicker shape is enough to send two polygons, or a chain and a polygon, to the rounded
    // routine.
    bool thinA = a->m_radius <= b2_defaultContactOffset, thinB = b->m_radius <= b2_defaultContactOffset;
    if (tb == b2Shape::e_polygon && ta == b2Shape::e_polygon && thinA && thinB)
    {
        b2CollidePolygons(m, (const b2PolygonShape*)a, xfA, (const b2PolygonShape*)b, xfB);
        return false;
    }
    // An edge against a polygon takes this route whatever the radii are, whereas the chain case
    // below also asks for both to be thin.
    if (tb == b2Shape::e_polygon && ta == b2Shape::e_edge)
    {
        b2CollideEdgeAndPolygon(m, (const b2EdgeShape*)a, xfA, (const b2PolygonShape*)b, xfB);
        return false;
    }
    if (tb == b2Shape::e_polygon && ta == b2Shape::e_chain && thinA && thinB)
    {
        b2EdgeShape edge;
        ((const b2ChainShape*)a)->GetChildEdge(&edge, ia);
        b2CollideEdgeAndPolygon(m, &edge, xfA, (const b2PolygonShape*)b, xfB);
        return false;
    }
    // What is left for the rounded routine is a polygon or capsule as the second shape against
    // anything but a circle: thick polygons, thick chain pairs, and each pair with a capsule in
    // it.
    if ((tb == b2Shape::e_polygon || tb == b2Shape::e_capsule) && ta != b2Shape::e_circle)
    {
        b2PolygonShape pa, pb;
        segmentOf(a, ia, &pa);
        segmentOf(b, ib, &pb);
        b2CollideRoundedPolygons(m, &pa, xfA, &pb, xfB);
        return true;
    }
    return false;
}

// Reference geometry of a shape child: its core (points, segment or convex polygon) and radius.
struct ManifoldCore
{
    // One point stands for a circle, two for a capsule, edge or chain segment, and three or more
    // for a polygon in its winding order. The functions below choose their case by this count.
    std::vector<b2Vec2> points; // world space
    float radius;
};

// The transform has to be the one the manifold was made with, or the distances measured later mean
// nothing. The index is read only for chains and needs a vertex after it.
ManifoldCore CoreOf(const b2Shape* s, int32 index, const b2Transform& xf)
{
    ManifoldCore c;
    c.radius = s->m_radius;
    switch (s->GetType())
    {
        case b2Shape::e_circle: c.points.push_back(b2Mul(xf, ((const b2CircleShape*)s)->m_p)); break;
        case b2Shape::e_capsule: c.points = { b2Mul(xf, ((const b2CapsuleShape*)s)->m_p1), b2Mul(xf, ((const b2CapsuleShape*)s)->m_p2) }; break;
        case b2Shape::e_edge: c.points = { b2Mul(xf, ((const b2EdgeShape*)s)->m_vertex1), b2Mul(xf, ((const b2EdgeShape*)s)->m_vertex2) }; break;
        case b2Shape::e_chain: c.points = { b2Mul(xf, ((const b2ChainShape*)s)->m_vertices[index]), b2Mul(xf, ((const b2ChainShape*)s)->m_vertices[index + 1]) }; break;
        default:
        {
            const b2PolygonShape* p = (const b2PolygonShape*)s;
            for (int32 i = 0; i < p->m_count; ++i)
                c.points.push_back(b2Mul(xf, p->m_vertices[i]));
        }
    }
    return c;
}

// How far a resting contact's surface points may sit off the sampled surfaces: the linear slop
// (sampling and the solver's own slack), plus what the face manifold's construction adds, worked
// out from the geometry of each point.
// - The reference side's point is the clip point projected on the reference face's line and
//   raised by the reference radius. Inside the face's extent that is on the surface; the side
//   lines are widened by the total radius, so a point can lie past the face's end by e (up to
//   the total radius), where the surface is the rounded corner, sqrt(e^2 + r^2) - r away.
// - The incident side's point is the clip point (on the incident core) moved by the incident
//   radius along the reference normal instead of its own edge normal: r (1 - cos theta) off for
//   an incident edge at theta to the reference face.
// Circle manifolds join the nearest features and are held to the slop alone.
struct ManifoldPointTolerances
{
    // Largest distance, inside or outside, that the point on A's side may have from A's sampled
    // surface. onB is the same for B.
    double onA;
    double onB;
};

// onA and onB are the two surface points the caller recovered from the world manifold. Only one
// shape holds the reference face, so the work is done in terms of reference and incident shape,
// and the two extras are added to the matching sides at the end.
ManifoldPointTolerances ManifoldSurfaceTolerances(const b2Manifold& m, const b2WorldManifold& wm, const ManifoldCore& ca, const ManifoldCore& cb, b2Vec2 onA, b2Vec2 onB)
{
    ManifoldPointTolerances t{ b2_linearSlop, b2_linearSlop };
    if (m.type == b2Manifold::e_circles)
        return t;
    const bool referenceIsA = m.type == b2Manifold::e_faceA;
    const ManifoldCore& ref = referenceIsA ? ca : cb;
    const ManifoldCore& inc = referenceIsA ? cb : ca;
    const b2Vec2 onRef = referenceIsA ? onA : onB;
    const b2Vec2 onInc = referenceIsA ? onB : onA;
    // The reference face's outward normal, and the incident one facing it.
    const b2Vec2 nRef = referenceIsA ? wm.normal : -wm.normal;
    // The reference normal turned a quarter turn to the left. Positions along the face are dot
    // products with it, so only their differences matter, not where zero lies.
    const b2Vec2 tangent(-nRef.y, nRef.x);

    // Finds the reference face again from the core alone: its vertices are the ones farthest along
    // the normal. lo and hi then give the face's extent along the tangent.
    double support = -1e30;
    for (const b2Vec2& v : ref.points)
        support = std::max(support, (double)b2Dot(v, nRef));
    double lo = 1e30, hi = -1e30;
    // The small band lets both ends of the face count although rounding in the transform leaves
    // them at slightly different heights. With an exact comparison one end could drop out and the
    // extent would shrink to a point.
    for (const b2Vec2& v : ref.points)
        if (b2Dot(v, nRef) >= support - 1e-4)
        {
            lo = std::min(lo, (double)b2Dot(v, tangent));
            hi = std::max(hi, (double)b2Dot(v, tangent));
        }
    const double along = b2Dot(onRef, tangent);
    // Distance by which the point lies past the nearer end of the face, or zero between the ends.
    // With lo = -1, hi = 1 and along = 1.3, e is 0.3.
    const double e = std::max(0.0, std::max(lo - along, along - hi));
    const double r = ref.radius;
    // With e = 0.3 and r = 0.4 this gives sqrt(0.09 + 0.16) - 0.4 = 0.1. With e = 0 it gives
    // nothing, so a point within the face's extent is held to the slop.
    const double refExtra = std::sqrt(e * e + r * r) - r;

    // The incident core segment under the clip point, and its angle to the reference face.
    double incExtra = 0.0;
    // A single-point core has no edge that could be tilted, so a circle gets no extra on the
    // incident side.
    if (inc.points.size() >= 2)
    {
        // Undoes the shift along the normal: the incident surface point is the clip point moved by
        // the incident radius against nRef, so adding it back returns to the core.
        const b2Vec2 clip = onInc + inc.radius * nRef;
        const size_t n = inc.points.size();
        // Two points make one open segment. Three or more form a closed loop, whose last edge
        // returns to point 0 through the modulo.
        const size_t edges = n == 2 ? 1 : n;
        double best = 1e30;
        for (size_t i = 0; i < edges; ++i)
        {
            const b2Vec2 a = inc.points[i], b = inc.points[(i + 1) % n];
            const b2Vec2 ab = b - a;
            const float len2 = b2Dot(ab, ab);
            // An edge without length has no direction, and dividing by its squared length would
            // spoil u and the cosine.
            if (len2 <= 0.0f)
                continue;
            const float u = b2Clamp(b2Dot(clip - a, ab) / len2, 0.0f, 1.0f);
            const double d = (clip - (a + u * ab)).Length();
            // The extra has to come from the edge nearest the clip point, so it is replaced
            // together with best. On a tie the edge found first stays.
            if (d < best)
            {
                best = d;
                // The cross product with the unit normal is the edge's length along the reference
                // face, so dividing by the full length gives the cosine of the tilt. A parallel
                // edge gives 1 and no extra; one at 60 degrees with radius 0.3 gives 0.3 * (1 -
                // 0.5) = 0.15.
                const double cosTheta = std::fabs(b2Cross(ab, nRef)) / std::sqrt((double)len2);
                incExtra = inc.radius * (1.0 - cosTheta);
            }
        }
    }
    (referenceIsA ? t.onA : t.onB) += refExtra;
    (referenceIsA ? t.onB : t.onA) += incExtra;
    return t;
}

// Which points of a manifold are meant to lie on both surfaces. The rounded routine keeps
// every clipped axis point within the total radius of the face, so for a capsule meeting a
// face at a slant its second point lies inside the capsule; its deepest point (the end cap
// against the face) is on both surfaces.
bool ManifoldPointOnSurfaces(const b2Manifold& m, const b2WorldManifold& wm, int32 i, bool rounded)
{
    // One-point manifolds, circle manifolds and those from the other routines are checked at each
    // point. Only a two-point face manifold from the rounded routine needs a choice.
    if (!rounded || m.type == b2Manifold::e_circles || m.pointCount < 2)
        return true;
    // Index 1 - i is the other of the two points. With separations -0.004 and -0.001 only the
    // first passes; with equal ones, as for a capsule lying flat, both pass.
    return wm.separations[i] <= wm.separations[1 - i];
}

// Signed distance from p to the shape's surface, by point sampling of the core's outline
// (negative inside).
double SampledSurfaceDistance(const ManifoldCore& c, b2Vec2 p)
{
    // The nearest sample can be half a step away along the edge, so the result may come out
    // slightly too large. An edge of length 2 has steps of 0.005; a point 0.01 off it may be read
    // as up to about 0.0103, an error the slop has to absorb.
    const int samplesPerEdge = 400;
    double best = 1e30;
    size_t n = c.points.size();
    // For a single point both ends of the one edge are that point, since (0 + 1) % 1 is 0, and the
    // samples all fall on it.
    size_t edges = n == 1 ? 1 : (n == 2 ? 1 : n);
    for (size_t i = 0; i < edges; ++i)
    {
        b2Vec2 a = c.points[i], b = c.points[(i + 1) % n];
        for (int k = 0; k <= samplesPerEdge; ++k)
        {
            double t = (double)k / samplesPerEdge;
            double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
            best = std::min(best, std::hypot(p.x - x, p.y - y));
        }
    }
    bool inside = false;
    // Only a polygon has an interior. Its vertices must run counter-clockwise: a negative cross
    // product then means that p is to the right of an edge and therefore outside.
    if (n >= 3)
    {
        inside = true;
        for (size_t i = 0; i < n; ++i)
        {
            b2Vec2 a = c.points[i], b = c.points[(i + 1) % n];
            if ((double)(b.x - a.x) * (p.y - a.y) - (double)(b.y - a.y) * (p.x - a.x) < 0.0)
                inside = false;
        }
    }
    // The radius is taken off after the sign is set. For a polygon of radius 0.01, a point 0.05
    // inside the core gives -0.06 and one 0.05 outside gives 0.04.
    return (inside ? -best : best) - c.radius;
}
}

TEST(b2Manifold, FaceToFaceBoxesGiveTwoPointsWithStableIds)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2Manifold m0, m1;
    // The boxes' centres are exactly two half-heights apart, so the cores touch and the separation
    // is just the two skins: 0 - 0.01 - 0.01 = -0.02. The shift of 0.3 makes the faces overlap
    // only partly, so clipping takes part.
    b2CollidePolygons(&m0, &box, ManifoldXf(0, 0, 0), &box, ManifoldXf(0.3f, 2.0f, 0.0f));
    ASSERT_EQ(m0.pointCount, 2);
    EXPECT_TRUE(m0.type == b2Manifold::e_faceA || m0.type == b2Manifold::e_faceB);
    b2WorldManifold wm;
    wm.Initialize(&m0, ManifoldXf(0, 0, 0), box.m_radius, ManifoldXf(0.3f, 2.0f, 0.0f), box.m_radius);
    EXPECT_NEAR(wm.normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(wm.separations[0], -0.02f, 1e-5f);
    EXPECT_NEAR(wm.separations[1], -0.02f, 1e-5f);

    // A slight slide and turn, as between two steps of a simulation. The solver matches old and
    // new points by id to carry impulses over, so the ids must survive it. They are compared as
    // sets, which leaves the order of the points free.
    b2CollidePolygons(&m1, &box, ManifoldXf(0, 0, 0), &box, ManifoldXf(0.31f, 1.999f, 0.002f));
    ASSERT_EQ(m1.pointCount, 2);
    EXPECT_EQ(m1.type, m0.type);
    std::set<uint32> ids0 = { m0.points[0].id.key, m0.points[1].id.key }, ids1 = { m1.points[0].id.key, m1.points[1].id.key };
    EXPECT_EQ(ids0, ids1);
    EXPECT_NE(m0.points[0].id.key, m0.points[1].id.key);
}

TEST(b2Manifold, FaceBSwitchAtTheTolerance)
{
    // A small box under a large, slightly tilted one: the large box's corners dip, so A's
    // face separates less than B's face by about 0.9 sin(angle); past 0.0005 the reference
    // switches to B. The decision is checked against separations the test computes itself.
    b2PolygonShape small, large;
    small.SetAsBox(0.1f, 0.1f);
    large.SetAsBox(1.0f, 1.0f);
    bool sawA = false, sawB = false;
    for (int step = 0; step <= 48; ++step)
    {
        // At angle 0.001, A's face separates by about 0.003 - 0.001 = 0.002 and B's by about 0.003
        // - 0.0001 = 0.0029. The lead of 0.0009 is over 0.0005, so B is expected. The sweep ends
        // at 0.0012 and crosses the limit between steps 22 and 23.
        float angle = 0.000025f * step;
        b2Transform xfA = ManifoldXf(0, 0, 0), xfB = ManifoldXf(0, 0.1f + 1.0f + 0.003f, angle);
        double sA = -1e30, sB = -1e30;
        // Pass 0 measures the small box's faces against the large box's vertices, pass 1 the other
        // way round.
        for (int pass = 0; pass < 2; ++pass)
        {
            const b2PolygonShape& p1 = pass ? large : small;
            const b2PolygonShape& p2 = pass ? small : large;
            const b2Transform& x1 = pass ? xfB : xfA;
            const b2Transform& x2 = pass ? xfA : xfB;
            double best = -1e30;
            for (int i = 0; i < p1.m_count; ++i)
            {
                b2Vec2 n = b2Mul(x1.q, p1.m_normals[i]), v = b2Mul(x1, p1.m_vertices[i]);
                // For one face the separation is that of the other box's deepest vertex, hence the
                // minimum. Over the faces the largest such value counts, as in a separating axis
                // test.
                double sep = 1e30;
                for (int j = 0; j < p2.m_count; ++j)
                {
                    b2Vec2 w = b2Mul(x2, p2.m_vertices[j]);
                    sep = std::min(sep, (double)n.x * (w.x - v.x) + (double)n.y * (w.y - v.y));
                }
                best = std::max(best, sep);
            }
            (pass ? sB : sA) = best;
        }
        b2Manifold m;
        b2CollidePolygons(&m, &small, xfA, &large, xfB);
        ASSERT_EQ(m.pointCount, 2) << angle;
        double lead = sB - sA - 0.0005;
        // Close to the limit, float rounding inside the collide routine may tip the choice either
        // way, so the type is left unchecked there.
        if (std::fabs(lead) > 2e-6)
        {
            EXPECT_EQ(m.type, lead > 0.0 ? b2Manifold::e_faceB : b2Manifold::e_faceA) << angle;
        }
        sawA |= m.type == b2Manifold::e_faceA;
        sawB |= m.type == b2Manifold::e_faceB;
        // Either way the points are A's vertices (unclipped, ids exchanged) or clip points at
        // A's face ends, against B's face: vertex of A, face of B.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(m.points[i].id.cf.typeA, b2ContactFeature::e_vertex) << angle;
            EXPECT_EQ(m.points[i].id.cf.typeB, b2ContactFeature::e_face) << angle;
            EXPECT_EQ(m.points[i].id.cf.indexB, 0) << angle;
        }
        EXPECT_NE(m.points[0].id.key, m.points[1].id.key);
    }
    // Without these two, the sweep could stay on one side of the limit and the test would still
    // pass.
    EXPECT_TRUE(sawA);
    EXPECT_TRUE(sawB);
}

TEST(b2Manifold, CrossingCapsulesAndACapsuleOnABox)
{
    b2CapsuleShape a, b;
    // The nearest features are two end points, (0, 0) on a and (0.5, 0.2) on b, so the manifold
    // joins two points instead of using a face. Their distance is sqrt(0.25 + 0.04), about 0.539,
    // which is less than 0.6, the sum of the radii.
    a.m_p1.Set(-2, 0); a.m_p2.Set(0, 0); a.m_radius = 0.3f;
    b.m_p1.Set(0.5f, 0.2f); b.m_p2.Set(2.5f, 1.2f); b.m_radius = 0.3f;
    b2Manifold m;
    b2Transform id = ManifoldXf(0, 0, 0);
    CollideManifoldPair(&m, &a, 0, id, &b, 0, id);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    b2WorldManifold wm;
    wm.Initialize(&m, id, a.m_radius, id, b.m_radius);
    float len = std::sqrt(0.29f);
    EXPECT_NEAR(wm.normal.x, 0.5f / len, 1e-5f);
    EXPECT_NEAR(wm.normal.y, 0.2f / len, 1e-5f);
    EXPECT_NEAR(wm.separations[0], len - 0.6f, 1e-5f);

    // Apart by more than both radii: nothing.
    b.m_p1.Set(0.7f, 0.0f);
    b.m_p2.Set(2.7f, 1.0f);
    CollideManifoldPair(&m, &a, 0, id, &b, 0, id);
    EXPECT_EQ(m.pointCount, 0);

    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CapsuleShape flat;
    // The capsule's lower side is at 1.3 - 0.3 = 1.0, level with the top of the box, so only the
    // box's skin of 0.01 overlaps. A flat capsule must rest on two points, or it could rock.
    flat.m_p1.Set(-0.5f, 1.3f); flat.m_p2.Set(0.5f, 1.3f); flat.m_radius = 0.3f;
    CollideManifoldPair(&m, &box, 0, id, &flat, 0, id);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_TRUE(m.type == b2Manifold::e_faceA || m.type == b2Manifold::e_faceB);
    wm.Initialize(&m, id, box.m_radius, id, flat.m_radius);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(wm.separations[i], -0.01f, 1e-5f);
        EXPECT_NEAR(wm.normal.y, 1.0f, 1e-6f);
    }
}

TEST(b2Manifold, GhostVertexHandsTheCircleToThePreviousEdge)
{
    b2CircleShape circle;
    // The centre is left of the edge's start and about 0.112 from it, within the radius of 0.2, so
    // the bare end point does touch.
    circle.m_p.Set(-0.1f, 0.05f);
    circle.m_radius = 0.2f;
    b2Transform id = ManifoldXf(0, 0, 0);
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(1, 0));
    b2Manifold m;
    b2CollideEdgeAndCircle(&m, &edge, id, &circle, id);
    EXPECT_EQ(m.pointCount, 1) << "without a ghost the edge's end takes the circle";
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    // The ghost vertex says that another edge leads up to this end. The centre projects onto that
    // edge before the shared vertex, so the contact belongs there, and reporting it here as well
    // would count it twice.
    edge.m_hasVertex0 = true;
    edge.m_vertex0.Set(-1.0f, -0.5f);
    b2CollideEdgeAndCircle(&m, &edge, id, &circle, id);
    EXPECT_EQ(m.pointCount, 0);

    b2EdgeShape previous;
    // The edge that owns the contact: the centre projects about 94 percent of the way along it,
    // inside the face region, so a face manifold is expected instead of an end point.
    previous.Set(b2Vec2(-1.0f, -0.5f), b2Vec2(0, 0));
    previous.m_hasVertex3 = true;
    previous.m_vertex3.Set(1, 0);
    b2CollideEdgeAndCircle(&m, &previous, id, &circle, id);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.points[0].id.cf.typeA, b2ContactFeature::e_face);
}

TEST(b2Manifold, CircleInsideAPolygonTakesTheLeastPenetratedFace)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.1f;
    // The top face is 0.3 away and the right one 0.8, so the top has the least penetration. The
    // local point expected below is the middle of that face, (0, 1).
    circle.m_p.Set(0.2f, 0.7f);
    b2Manifold m;
    b2CollidePolygonAndCircle(&m, &box, ManifoldXf(0, 0, 0), &circle, ManifoldXf(0, 0, 0));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.localPoint, b2Vec2(0, 1));
    EXPECT_EQ(m.points[0].localPoint, circle.m_p);
}

TEST(b2Manifold, ChainSegmentWithThinAndRoundedRadii)
{
    b2Vec2 vs[3] = { b2Vec2(-3, 0), b2Vec2(0, 0), b2Vec2(3, 0) };
    b2ChainShape chain;
    chain.CreateChain(vs, 3);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // Child 1 runs from (0, 0) to (3, 0), while the box spans -0.3 to 0.7, so it hangs over the
    // segment's start. Its underside is at 0.015, and two skins of 0.01 make the separation
    // -0.005.
    b2Transform id = ManifoldXf(0, 0, 0), xfB = ManifoldXf(0.2f, 0.515f, 0.0f);
    b2Manifold m;
    CollideManifoldPair(&m, &chain, 1, id, &box, 0, xfB);
    ASSERT_EQ(m.pointCount, 2) << "both at the skin: the edge collider";
    b2WorldManifold wm;
    wm.Initialize(&m, id, chain.m_radius, xfB, box.m_radius);
    EXPECT_NEAR(wm.separations[0], -0.005f, 1e-5f);

    // The transforms stay as they are and only the radius grows, to 0.11, which is no longer thin.
    // The separation becomes 0.015 - 0.01 - 0.11 = -0.105.
    box.m_radius = b2_polygonRadius + 0.1f;
    CollideManifoldPair(&m, &chain, 1, id, &box, 0, xfB);
    ASSERT_EQ(m.pointCount, 2) << "a rounding: the rounded routine";
    wm.Initialize(&m, id, chain.m_radius, xfB, box.m_radius);
    EXPECT_NEAR(wm.separations[0], -0.105f, 1e-5f);
}

TEST(b2Manifold, RandomPairsPutPointsOnBothSurfaces)
{
    // The fixed seed repeats the same shapes in each run of a build, so the trial number printed
    // with a failure is enough to find the case again. Adding or removing a draw changes all the
    // trials after it.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 4);
    b2Vec2 chainPts[4] = { b2Vec2(-1.5f, 0.2f), b2Vec2(-0.5f, -0.1f), b2Vec2(0.5f, 0.1f), b2Vec2(1.5f, -0.2f) };
    auto makeShape = [&](int k, std::unique_ptr<b2Shape>& holder) {
        switch (k)
        {
            case 0: { auto c = new b2CircleShape; c->m_radius = 0.2f + 0.3f * std::fabs(u(rng)); c->m_p.Set(0.1f * u(rng), 0.1f * u(rng)); holder.reset(c); break; }
            case 1: { auto e = new b2EdgeShape; e->Set(b2Vec2(-0.8f, 0.1f * u(rng)), b2Vec2(0.8f, 0.1f * u(rng))); holder.reset(e); break; }
            case 2:
            {
                auto p = new b2PolygonShape;
                b2Vec2 pts[6];
                for (int i = 0; i < 6; ++i)
                    pts[i].Set(0.6f * u(rng), 0.6f * u(rng));
                p->Set(pts, 6);
                // u covers -1 to 1, so about a quarter of the polygons get a rounding and go
                // through the rounded routine.
                if (u(rng) > 0.5f)
                    p->m_radius = b2_polygonRadius + 0.1f;
                holder.reset(p);
                break;
            }
            case 3: { auto c = new b2ChainShape; c->CreateChain(chainPts, 4); holder.reset(c); break; }
            default: { auto c = new b2CapsuleShape; c->m_p1.Set(-0.4f, 0.1f * u(rng)); c->m_p2.Set(0.4f, 0.1f * u(rng)); c->m_radius = 0.1f + 0.2f * std::fabs(u(rng)); holder.reset(c); break; }
        }
    };
    int contacts = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        int ka = kind(rng), kb = kind(rng);
        // Order the pair as the contact registry does: circles last, edges and chains first.
        auto rank = [](int k) { return k == 1 || k == 3 ? 0 : (k == 2 ? 1 : (k == 4 ? 2 : 3)); };
        if (rank(ka) > rank(kb))
            std::swap(ka, kb);
        if (rank(ka) == 0 && rank(kb) == 0)
            continue; // edges and chains do not collide with each other
        std::unique_ptr<b2Shape> a, b;
        makeShape(ka, a);
        makeShape(kb, b);
        // A draw of at most 1 times 2.99 is cut down to 0, 1 or 2, the three segments of the
        // four-point chain. Only A can be a chain after the ordering above, so B's child is 0
        // throughout.
        int32 ia = ka == 3 ? (int32)(std::fabs(u(rng)) * 2.99f) : 0;
        b2Transform xfA = ManifoldXf(0, 0, u(rng));
        // Place B where the two just touch (bisection on the distance), then nudge it.
        float angleB = 3.0f * u(rng), dirAngle = 3.2f * u(rng);
        b2Vec2 dir(std::cos(dirAngle), std::sin(dirAngle));
        b2DistanceInput din;
        din.proxyA.Set(a.get(), ia);
        din.proxyB.Set(b.get(), 0);
        din.transformA = xfA;
        din.useRadii = true;
        // At distance 4 the shapes are apart whatever their angles. Each step moves hi down to a
        // distance with a gap or lo up to one without, and 40 halvings go beyond what a float can
        // resolve.
        float lo = 0.0f, hi = 4.0f;
        for (int it = 0; it < 40; ++it)
        {
            float mid = 0.5f * (lo + hi);
            din.transformB = ManifoldXf(mid * dir.x, mid * dir.y, angleB);
            // An empty cache makes each query start afresh, so no step depends on the one before.
            b2SimplexCache cache;
            cache.count = 0;
            b2DistanceOutput dout;
            b2Distance(&dout, &cache, &din);
            (dout.distance > 0.0f ? hi : lo) = mid;
        }
        // hi is the side that still has a gap. The nudge of up to 0.004 either way gives both
        // slight gaps and slight overlaps.
        float reach = hi + 0.004f * u(rng);
        b2Transform xfB = ManifoldXf(reach * dir.x, reach * dir.y, angleB);
        b2Manifold m;
        bool rounded = CollideManifoldPair(&m, a.get(), ia, xfA, b.get(), 0, xfB);
        if (m.pointCount == 0)
            continue;
        b2WorldManifold wm;
        wm.Initialize(&m, xfA, a->m_radius, xfB, b->m_radius);
        ManifoldCore ca = CoreOf(a.get(), ia, xfA), cb = CoreOf(b.get(), 0, xfB);
        for (int32 i = 0; i < m.pointCount; ++i)
        {
            float sep = wm.separations[i];
            if (sep < -b2_linearSlop || sep > b2_linearSlop || !ManifoldPointOnSurfaces(m, wm, i, rounded))
                continue; // only resting contacts have a point on both surfaces
            ++contacts;
            // The world point is midway between the two surface points, and the normal runs from A
            // to B. With a separation of -0.004, A's point is 0.002 further along the normal and
            // B's 0.002 back, which is how an overlap looks.
            b2Vec2 onA = wm.points[i] - 0.5f * sep * wm.normal;
            b2Vec2 onB = wm.points[i] + 0.5f * sep * wm.normal;
            const ManifoldPointTolerances tolerance = ManifoldSurfaceTolerances(m, wm, ca, cb, onA, onB);
            EXPECT_LE(std::fabs(SampledSurfaceDistance(ca, onA)), tolerance.onA) << trial << " kinds " << ka << "," << kb;
            EXPECT_LE(std::fabs(SampledSurfaceDistance(cb, onB)), tolerance.onB) << trial << " kinds " << ka << "," << kb;
        }
    }
    // Many trials are skipped along the way, so this makes sure enough points were really
    // measured.
    EXPECT_GT(contacts, 800);
}

namespace
{
struct PipelineProxy
{
    // Index into both the shapes and the transforms. A chain has one proxy per segment, so several
    // proxies can share it.
    int32 shapeIndex;
    int32 childIndex;
    int32 proxyId;
};

struct PipelinePairCollector
{
    // Called by the broad phase with the user data of two proxies, which here are indices into the
    // proxy list. The smaller goes first, so the order of the report does not matter and the set
    // can be compared with the brute-force one.
    void AddPair(void* a, void* b)
    {
        intptr_t x = (intptr_t)a, y = (intptr_t)b;
        pairs.insert(std::make_pair(std::min(x, y), std::max(x, y)));
    }
    std::set<std::pair<intptr_t, intptr_t>> pairs;
};
}

TEST(b2CollisionPipeline, ThousandShapesForAHundredFrames)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int shapeCount = 1000;
    std::vector<std::unique_ptr<b2Shape>> shapes;
    std::vector<b2Transform> xfs;
    b2Vec2 chainPts[3] = { b2Vec2(-0.6f, 0.0f), b2Vec2(0.0f, 0.15f), b2Vec2(0.6f, 0.0f) };
    for (int i = 0; i < shapeCount; ++i)
    {
        switch (i % 5)
        {
            case 0: { auto c = new b2CircleShape; c->m_radius = 0.2f + 0.2f * std::fabs(u(rng)); shapes.emplace_back(c); break; }
            case 1: { auto e = new b2EdgeShape; e->Set(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.1f * u(rng))); shapes.emplace_back(e); break; }
            case 2:
            {
                auto p = new b2PolygonShape;
                b2Vec2 pts[5];
                for (int k = 0; k < 5; ++k)
                    pts[k].Set(0.4f * u(rng), 0.4f * u(rng));
                p->Set(pts, 5);
                shapes.emplace_back(p);
                break;
            }
            case 3: { auto c = new b2ChainShape; c->CreateChain(chainPts, 3); shapes.emplace_back(c); break; }
            default: { auto c = new b2CapsuleShape; c->m_p1.Set(-0.3f, 0.0f); c->m_p2.Set(0.3f, 0.0f); c->m_radius = 0.15f; shapes.emplace_back(c); break; }
        }
        xfs.push_back(ManifoldXf(30.0f * u(rng), 30.0f * u(rng), 3.0f * u(rng)));
    }

    b2BroadPhase bp;
    std::vector<PipelineProxy> proxies;
    for (int i = 0; i < shapeCount; ++i)
        for (int32 c = 0; c < shapes[i]->GetChildCount(); ++c)
        {
            b2AABB box;
            shapes[i]->ComputeAABB(&box, xfs[i], c, true);
            PipelineProxy p{ i, c, -1 };
            // The user data is the position this proxy is about to take in the list, so it must be
            // read before the push_back. The pairs reported later are looked up by it.
            p.proxyId = bp.CreateProxy(box, (void*)(intptr_t)proxies.size());
            proxies.push_back(p);
        }

    int checkedPoints = 0;
    int pointsPastTheSlop = 0; // points whose construction allows more than the slop on a side
    double worst = 0.0;
    for (int frame = 0; frame < 100; ++frame)
    {
        std::set<int32> moved;
        // New proxies count as moved until the first pair update, so in frame 0 all of them may
        // form pairs, even those that stay within their fat boxes.
        if (frame == 0)
            for (const PipelineProxy& p : proxies)
                moved.insert(p.proxyId);
        for (int i = 0; i < shapeCount; ++i)
        {
            b2Vec2 d(0.2f * u(rng), 0.2f * u(rng));
            xfs[i] = ManifoldXf(xfs[i].p.x + d.x, xfs[i].p.y + d.y, xfs[i].q.GetAngle() + 0.1f * u(rng));
        }
        for (const PipelineProxy& p : proxies)
        {
            b2AABB box;
            shapes[p.shapeIndex]->ComputeAABB(&box, xfs[p.shapeIndex], p.childIndex, true);
            // The fat box is read before the move because MoveProxy may replace it. A proxy counts
            // as moved only if its new box leaves the old fat one; small steps inside it give no
            // new pairs. The zero displacement keeps the fat box from being stretched ahead.
            b2AABB before = bp.GetFatAABB(p.proxyId);
            bp.MoveProxy(p.proxyId, box, b2Vec2(0.0f, 0.0f));
            if (!before.Contains(box))
                moved.insert(p.proxyId);
        }
        PipelinePairCollector got;
        bp.UpdatePairs(&got);

        // The same pairs by brute force over flags and boxes read once (set lookups per pair
        // cost more than the whole pipeline).
        std::vector<uint8_t> movedFlag(proxies.size());
        std::vector<b2AABB> fat(proxies.size());
        for (size_t a = 0; a < proxies.size(); ++a)
        {
            movedFlag[a] = moved.count(proxies[a].proxyId) != 0;
            fat[a] = bp.GetFatAABB(proxies[a].proxyId);
        }
        std::set<std::pair<intptr_t, intptr_t>> expected;
        for (size_t a = 0; a < proxies.size(); ++a)
            for (size_t b = a + 1; b < proxies.size(); ++b)
                if ((movedFlag[a] || movedFlag[b]) && b2TestOverlap(fat[a], fat[b]))
                    expected.insert(std::make_pair((intptr_t)a, (intptr_t)b));
        ASSERT_EQ(got.pairs, expected) << "frame " << frame;

        for (const auto& pair : got.pairs)
        {
            const PipelineProxy* pa = &proxies[pair.first];
            const PipelineProxy* pb = &proxies[pair.second];
            if (pa->shapeIndex == pb->shapeIndex)
                continue;
            auto rank = [](int32 t) { return t == b2Shape::e_edge || t == b2Shape::e_chain ? 0 : (t == b2Shape::e_polygon ? 1 : (t == b2Shape::e_capsule ? 2 : 3)); };
            // Only the pointers are swapped, which keeps shape, child and transform together when
            // the pair is put in the order CollideManifoldPair expects.
            if (rank(shapes[pa->shapeIndex]->GetType()) > rank(shapes[pb->shapeIndex]->GetType()))
                std::swap(pa, pb);
            const b2Shape* a = shapes[pa->shapeIndex].get();
            const b2Shape* b = shapes[pb->shapeIndex].get();
            if (rank(a->GetType()) == 0 && rank(b->GetType()) == 0)
                continue;
            const b2Transform& xfA = xfs[pa->shapeIndex];
            const b2Transform& xfB = xfs[pb->shapeIndex];
            b2Manifold m;
            bool rounded = CollideManifoldPair(&m, a, pa->childIndex, xfA, b, pb->childIndex, xfB);
            if (m.pointCount == 0)
                continue;
            b2WorldManifold wm;
            wm.Initialize(&m, xfA, a->m_radius, xfB, b->m_radius);
            ManifoldCore ca = CoreOf(a, pa->childIndex, xfA), cb = CoreOf(b, pb->childIndex, xfB);
            for (int32 i = 0; i < m.pointCount; ++i)
            {
                float sep = wm.separations[i];
                ASSERT_TRUE(std::isfinite(sep));
                if (sep < -b2_linearSlop || sep > b2_linearSlop || !ManifoldPointOnSurfaces(m, wm, i, rounded))
                    continue;
                ++checkedPoints;
                b2Vec2 onA = wm.points[i] - 0.5f * sep * wm.normal;
                b2Vec2 onB = wm.points[i] + 0.5f * sep * wm.normal;
                const ManifoldPointTolerances tolerance = ManifoldSurfaceTolerances(m, wm, ca, cb, onA, onB);
                EXPECT_LE(std::fabs(SampledSurfaceDistance(ca, onA)), tolerance.onA) << frame << " types " << a->GetType() << "," << b->GetType();
                EXPECT_LE(std::fabs(SampledSurfaceDistance(cb, onB)), tolerance.onB) << frame << " types " << a->GetType() << "," << b->GetType();
                // This count and worst only feed the printed summary. The 1e-3 margin leaves out
                // points whose extra is negligible.
                pointsPastTheSlop += std::max(tolerance.onA, tolerance.onB) > b2_linearSlop + 1e-3 ? 1 : 0;
                worst = std::max(worst, std::max(std::fabs(SampledSurfaceDistance(ca, onA)), std::fabs(SampledSurfaceDistance(cb, onB))));
            }
        }
    }
    EXPECT_GT(checkedPoints, 0);
    std::printf("pipeline: %d resting contact points checked (%d allowed more than the slop by their construction), worst surface distance %g\n", checkedPoints, pointsPastTheSlop, worst);
}

TEST(b2Manifold, NonFiniteAndHugeInputGiveNoContactOrFiniteCounts)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2PolygonShape huge;
    huge.SetAsBox(1e7f, 1e7f);
    b2CapsuleShape capsule;
    capsule.m_p1.Set(-1, 0);
    capsule.m_p2.Set(1, 0);
    capsule.m_radius = 0.3f;
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    b2Vec2 vs[3] = { b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0) };
    b2ChainShape chain;
    chain.CreateChain(vs, 3);
    const b2Shape* all[] = { &edge, &chain, &box, &huge, &capsule, &circle };
    // 1e30 is itself finite, but its square exceeds the float range, so lengths and dot products
    // overflow to infinity and may then turn into NaN.
    const float bad[] = { NAN, INFINITY, -INFINITY, 1e30f };
    for (float v : bad)
    {
        b2Transform xfA = ManifoldXf(0, 0, 0), xfB = ManifoldXf(v, 0.5f, v);
        for (const b2Shape* a : all)
            for (const b2Shape* b : all)
            {
                b2Manifold m;
                // Set to an invalid count, so a manifold left untouched would fail the check
                // below.
                m.pointCount = -1;
                // Each shape meets each one, itself included, in both orders. Pairs with no
                // collide routine must still come back with a valid count.
                CollideManifoldPair(&m, a, 0, xfA, b, 0, xfB);
                EXPECT_GE(m.pointCount, 0);
                EXPECT_LE(m.pointCount, b2_maxManifoldPoints);
                b2DistanceInput din;
                din.proxyA.Set(a, 0);
                din.proxyB.Set(b, 0);
                din.transformA = xfA;
                din.transformB = xfB;
                din.useRadii = true;
                b2SimplexCache cache;
                cache.count = 0;
                b2DistanceOutput dout;
                b2Distance(&dout, &cache, &din);
                // With NaN, comparisons are false, so a loop that waits for convergence might not
                // end by itself. The iteration limit has to hold.
                EXPECT_LE(dout.iterations, b2_maxDistanceIterations);
                b2RayCastInput ray;
                ray.p1.Set(v, -5.0f);
                ray.p2.Set(0.0f, 5.0f);
                ray.maxFraction = 1.0f;
                b2RayCastOutput rout;
                // The results of the ray cast and the box are not examined; these calls only have
                // to return for such input.
                a->RayCast(&rout, ray, xfB, 0);
                b2AABB box2;
                a->ComputeAABB(&box2, xfB, 0, true);
            }
    }
}

// Ties between faces: the reference face search and a circle's face take the first of equal
// separations, the incident face search the last of equal dots. Each case ties exactly (whole
// numbers, or normals that differ only in sign).
TEST(b2Manifold, TiedFacesGoToTheFirstSeparationAndTheLastIncidentFace)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    const b2Transform identity = ManifoldXf(0.0f, 0.0f, 0.0f);

    // Another box off the corner: faces 1 (+x) and 2 (+y) are both 1 away.
    int32 edge = -1;
    // The second box starts at 2 on both axes and the first ends at 1, so both faces give exactly
    // 1. Whole numbers are exact in floats, which allows a comparison without a tolerance.
    const float separation = b2FindMaxSeparation(&edge, &box, identity, &box, ManifoldXf(3.0f, 3.0f, 0.0f));
    EXPECT_EQ(1.0f, separation);
    ASSERT_EQ(b2Vec2(1.0f, 0.0f), box.m_normals[1]);
    ASSERT_EQ(b2Vec2(0.0f, 1.0f), box.m_normals[2]);
    EXPECT_EQ(1, edge) << "the first of the two";

    // A circle whose centre lies inside, on the diagonal: the same two faces tie, and the face's
    // own normal is the manifold's.
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    b2Manifold m;
    b2CollidePolygonAndCircle(&m, &box, identity, &circle, ManifoldXf(0.5f, 0.5f, 0.0f));
    ASSERT_EQ(1, m.pointCount);
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), m.localNormal) << "the first face's normal";

    // A diamond under the box's bottom face: its two upper faces are equally anti-parallel to it.
    b2PolygonShape diamond;
    const b2Vec2 points[4] = {b2Vec2(0.0f, 1.0f), b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, -1.0f), b2Vec2(1.0f, 0.0f)};
    diamond.Set(points, 4);
    const b2Vec2 bottom = box.m_normals[0];
    ASSERT_EQ(b2Vec2(0.0f, -1.0f), bottom);
    // The two tied faces are found by search, because Set may order the diamond's vertices
    // differently from the list above. Their normals differ only in the sign of x, so their dots
    // with the bottom normal are equal to the last bit.
    std::vector<int32> tied;
    float least = b2_maxFloat;
    for (int32 i = 0; i < diamond.m_count; ++i)
        least = b2Min(least, b2Dot(bottom, diamond.m_normals[i]));
    for (int32 i = 0; i < diamond.m_count; ++i)
        if (b2Dot(bottom, diamond.m_normals[i]) == least)
            tied.push_back(i);
    ASSERT_EQ(2u, tied.size());
    b2ClipVertex incident[2];
    // The diamond's tip is at -1.9 + 1 = -0.9, inside the box by 0.1. The first clip vertex
    // carries the index of the chosen incident face in indexB, and a change in how the tie is
    // broken would change the contact ids.
    b2FindIncidentEdge(incident, &box, identity, 0, &diamond, ManifoldXf(0.0f, -1.9f, 0.0f));
    EXPECT_EQ(tied[1], incident[0].id.cf.indexB) << "the last of the two";
}
