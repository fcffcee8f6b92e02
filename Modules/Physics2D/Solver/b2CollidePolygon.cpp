/*
 * Finds where two convex polygons touch, by a separating-axis test followed by clipping. Both
 * entry points clear the point count, then share a set-up that searches the faces of each polygon,
 * picks a reference face and takes the edge of the other polygon that faces it. The clip step cuts
 * that edge to the reference face and writes the points it keeps into the manifold. A
 * b2PolygonReference on the caller's stack carries the results between the two steps, so it may be
 * read only after set-up returns true. The rounded entry point adds a vertex-to-vertex contact for
 * when clipping keeps nothing.
 */
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

float b2FindMaxSeparation(int32* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1, const b2PolygonShape* poly2, const b2Transform& xf2,
                          float stopAbove)
{
    int32 count1 = poly1->m_count;
    int32 count2 = poly2->m_count;
    const b2Vec2* n1s = poly1->m_normals;
    const b2Vec2* v1s = poly1->m_vertices;
    const b2Vec2* v2s = poly2->m_vertices;
    // Maps poly1's frame straight into poly2's, so poly2's vertices are used as stored and only
    // one normal and one vertex per face need transforming.
    b2Transform xf = b2MulT(xf2, xf1);

    int32 bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32 i = 0; i < count1; ++i)
    {
        // Poly1's face in poly2's frame.
        b2Vec2 n = b2Mul(xf.q, n1s[i]);
        b2Vec2 v1 = b2Mul(xf, v1s[i]);
        float si = b2_maxFloat;
        for (int32 j = 0; j < count2; ++j)
        {
            // Signed distance of the vertex in front of the face, negative behind it. For a face
            // at x = 1 with normal (1, 0) and vertices at x = 0.5 and 2.5, the values are -0.5 and
            // 1.5, so the face's separation is -0.5.
            float sij = b2Dot(n, v2s[j] - v1);
            if (sij < si)
                si = sij;
            // This face can no longer beat the best one (ties keep the first): the rest of its
            // vertices would not change the answer.
            if (si <= maxSeparation)
                break;
        }
        if (si > maxSeparation)
        {
            // Reached only when the inner loop ran to its end, as it breaks off once si is no
            // larger than maxSeparation. The stored value is therefore a full minimum, not a
            // partial one.
            maxSeparation = si;
            bestIndex = i;
            // Separated by more than the caller cares about: it only needs to know that.
            if (si > stopAbove)
                break;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32 edge1, const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const b2Vec2* normals1 = poly1->m_normals;
    int32 count2 = poly2->m_count;
    const b2Vec2* vertices2 = poly2->m_vertices;
    const b2Vec2* normals2 = poly2->m_normals;

    b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, normals1[edge1]));
    // The face of poly2 most anti-parallel to the reference normal (the last one on ties).
    int32 index = 0;
    float minDot = b2_maxFloat;
    for (int32 i = 0; i < count2; ++i)
    {
        float dot = b2Dot(normal1, normals2[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }

    int32 i1 = index;
    // Wraps at the last vertex: with four vertices, face 3 runs from vertex 3 to vertex 0.
    int32 i2 = i1 + 1 < count2 ? i1 + 1 : 0;
    c[0].v = b2Mul(xf2, vertices2[i1]);
    // The id names the touching features, not a position, so it stays the same while the same face
    // and vertex make the point. Indices must fit in eight bits.
    c[0].id.cf.indexA = (uint8)edge1;
    c[0].id.cf.indexB = (uint8)i1;
    c[0].id.cf.typeA = b2ContactFeature::e_face;
    c[0].id.cf.typeB = b2ContactFeature::e_vertex;
    c[1].v = b2Mul(xf2, vertices2[i2]);
    c[1].id.cf.indexA = (uint8)edge1;
    c[1].id.cf.indexB = (uint8)i2;
    c[1].id.cf.typeA = b2ContactFeature::e_face;
    c[1].id.cf.typeB = b2ContactFeature::e_vertex;
}

namespace
{
// poly1 owns the reference face and poly2 the incident edge, whichever of them is A; flip is true
// when poly1 is B. localNormal and planePoint are in poly1's frame, while tangent, normal, v11,
// v12, frontOffset and the incident edge are in world space.
struct b2PolygonReference
{
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32 edge1;
    bool flip;
    float totalRadius;
    b2ClipVertex incidentEdge[2];
    int32 iv1, iv2;
    b2Vec2 localNormal, planePoint, tangent, normal, v11, v12;
    float frontOffset;
};

// The shared first steps: separations, the reference face and the incident edge. False when
// a separating axis shows there is no contact.
bool b2SetUpPolygonReference(b2PolygonReference* r, b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB)
{
    // An empty polygon has no face or vertex to read, so it counts as no contact before any
    // search.
    if (polyA->m_count <= 0 || polyB->m_count <= 0)
        return false;
    r->totalRadius = polyA->m_radius + polyB->m_radius;

    int32 edgeA = 0;
    float separationA = b2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB, r->totalRadius);
    // Separation is measured between the unrounded outlines, so a gap up to the two radii together
    // still counts as contact. The negated test also rejects a NaN.
    if (!(separationA <= r->totalRadius))
        return false;
    int32 edgeB = 0;
    float separationB = b2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA, r->totalRadius);
    if (!(separationB <= r->totalRadius))
        return false;

    const float k_tol = 0.1f * b2_linearSlop;
    // B must win by more than the tolerance. Equal or nearly equal separations stay with A, which
    // keeps tiny changes in position from switching the reference face back and forth.
    if (separationB > separationA + k_tol)
    {
        r->poly1 = polyB; r->poly2 = polyA;
        r->xf1 = xfB; r->xf2 = xfA;
        r->edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        r->flip = true;
    }
    else
    {
        r->poly1 = polyA; r->poly2 = polyB;
        r->xf1 = xfA; r->xf2 = xfB;
        r->edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        r->flip = false;
    }

    b2FindIncidentEdge(r->incidentEdge, r->poly1, r->xf1, r->edge1, r->poly2, r->xf2);

    int32 count1 = r->poly1->m_count;
    const b2Vec2* vertices1 = r->poly1->m_vertices;
    r->iv1 = r->edge1;
    r->iv2 = r->edge1 + 1 < count1 ? r->edge1 + 1 : 0;
    b2Vec2 v11 = vertices1[r->iv1];
    b2Vec2 v12 = vertices1[r->iv2];

    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    // Crossing with 1 turns the tangent clockwise: (0, 1) becomes (1, 0). That is the outward side
    // only if the vertices run counter-clockwise.
    r->localNormal = b2Cross(localTangent, 1.0f);
    r->planePoint = 0.5f * (v11 + v12);
    r->tangent = b2Mul(r->xf1.q, localTangent);
    r->normal = b2Cross(r->tangent, 1.0f);
    r->v11 = b2Mul(r->xf1, v11);
    r->v12 = b2Mul(r->xf1, v12);
    r->frontOffset = b2Dot(r->normal, r->v11);
    return true;
}

// Clips the incident edge to the reference face's side lines (widened by sideSlack) and keeps
// the points within the total radius of the face. Returns the points kept.
int32 b2ClipPolygonReference(const b2PolygonReference& r, b2Manifold* manifold, float sideSlack)
{
    // The first line faces backwards along the tangent, hence the minus sign. With the face
    // running from 0 to 2 along the tangent and a slack of 0.02, the two lines keep -0.02 to 2.02.
    float sideOffset1 = -b2Dot(r.tangent, r.v11) + sideSlack;
    float sideOffset2 = b2Dot(r.tangent, r.v12) + sideSlack;

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Fewer than two points means the edge does not reach properly inside this side line, and the
    // second clip needs both its inputs filled.
    if (b2ClipSegmentToLine(clipPoints1, r.incidentEdge, -r.tangent, sideOffset1, r.iv1) < 2)
        return 0;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, r.tangent, sideOffset2, r.iv2) < 2)
        return 0;

    manifold->localNormal = r.localNormal;
    manifold->localPoint = r.planePoint;

    int32 pointCount = 0;
    for (int32 i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(r.normal, clipPoints2[i].v) - r.frontOffset;
        // Drops points too far in front of the face and packs the rest from slot 0. With a total
        // radius of 0.02, separations of 0.05 and -0.1 leave one point, the second, in points[0].
        if (separation <= r.totalRadius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            // Kept in poly2's frame, while the plane is in poly1's; b2WorldManifold::Initialize
            // relies on that split for both face types.
            cp->localPoint = b2MulT(r.xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            if (r.flip)
            {
                // The id was built with the reference polygon first. When that is B, the halves
                // are swapped, through a copy because the first assignment overwrites indexA.
                b2ContactFeature cf = cp->id.cf;
                cp->id.cf.indexA = cf.indexB;
                cp->id.cf.indexB = cf.indexA;
                cp->id.cf.typeA = cf.typeB;
                cp->id.cf.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }
    return pointCount;
}
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2PolygonReference r;
    if (!b2SetUpPolygonReference(&r, manifold, polyA, xfA, polyB, xfB))
        return;
    // Widening the side lines by the total radius keeps points slightly past the face's ends, so
    // no separate corner case is needed here.
    manifold->pointCount = b2ClipPolygonReference(r, manifold, r.totalRadius);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2PolygonReference r;
    if (!b2SetUpPolygonReference(&r, manifold, polyA, xfA, polyB, xfB))
        return;

    // A rounding is honoured: the side lines are not widened, so what lies beyond the face's
    // ends meets the rounded corner below instead.
    int32 pointCount = b2ClipPolygonReference(r, manifold, 0.0f);
    // Zero can mean the edge missed the side lines or that its points were too far from the face;
    // both go on to the corner test.
    if (pointCount > 0)
    {
        manifold->pointCount = pointCount;
        return;
    }

    // The closest pair of reference-face vertex and incident-edge end point decides.
    b2Vec2 c0 = r.incidentEdge[0].v;
    b2Vec2 c1 = r.incidentEdge[1].v;
    float dA = b2Min(b2DistanceSquared(c0, r.v11), b2DistanceSquared(c1, r.v11));
    float dB = b2Min(b2DistanceSquared(c0, r.v12), b2DistanceSquared(c1, r.v12));
    b2Vec2 referenceVertex = dA < dB ? r.v11 : r.v12;
    float d0 = b2DistanceSquared(c0, referenceVertex);
    float d1 = b2DistanceSquared(c1, referenceVertex);
    b2Vec2 incidentPoint = d0 < d1 ? c0 : c1;
    float distanceSquared = d0 < d1 ? d0 : d1;
    // Set-up passing does not settle this. With a total radius of 0.5, a corner offset of (0.4,
    // 0.4) is within 0.5 on each axis, but its squared distance 0.32 exceeds 0.25, so there is no
    // contact.
    if (!(distanceSquared <= r.totalRadius * r.totalRadius))
        return;

    manifold->type = b2Manifold::e_circles;
    // Clipping may have written a face normal before it kept no points. The circles type takes its
    // normal from the two points instead.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].id.key = 0;
    b2Vec2 localReference = b2MulT(r.xf1, referenceVertex);
    b2Vec2 localIncident = b2MulT(r.xf2, incidentPoint);
    // For the circles type localPoint must be in A's frame and points[0] in B's, so the pair is
    // swapped when the reference polygon is B.
    if (r.flip)
    {
        manifold->localPoint = localIncident;
        manifold->points[0].localPoint = localReference;
    }
    else
    {
        manifold->localPoint = localReference;
        manifold->points[0].localPoint = localIncident;
    }
}
