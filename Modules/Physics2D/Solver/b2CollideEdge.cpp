/*
 * Builds contact manifolds for an edge, as shape A, against a circle or a convex polygon. The
 * circle test sorts the centre into regions along the segment; the polygon test searches for the
 * axis of least penetration and then clips one shape's segment against the other's face. Optional
 * ghost vertices, vertex0 before the edge and vertex3 after it, describe its neighbours in a chain
 * and suppress contacts that those should report. pointCount is zeroed first, so an early return
 * leaves an empty manifold.
 */
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1, B = edgeA->m_vertex2;
    b2Vec2 e = B - A;
    // u and v weight A and B, still scaled by the squared edge length. With A (0,0), B (4,0) and Q
    // (1,1), u is 12 and v is 4; v <= 0 means before A and u <= 0 means past B.
    float u = b2Dot(e, B - Q);
    float v = b2Dot(e, Q - A);
    float radius = edgeA->m_radius + circleB->m_radius;

    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2ContactFeature::e_vertex;

    if (v <= 0.0f)
    {
        // Region A.
        if (!(b2DistanceSquared(Q, A) <= radius * radius))
            return;
        if (edgeA->m_hasVertex0)
        {
            // The circle is in front of the previous edge's end: that edge reports it.
            b2Vec2 e1 = A - edgeA->m_vertex0;
            if (b2Dot(e1, A - Q) > 0.0f)
                return;
        }
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = A;
        manifold->points[0].id.key = 0;
        manifold->points[0].id.cf = cf;
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }

    if (u <= 0.0f)
    {
        // Region B.
        if (!(b2DistanceSquared(Q, B) <= radius * radius))
            return;
        if (edgeA->m_hasVertex3)
        {
            b2Vec2 e2 = edgeA->m_vertex3 - B;
            // The centre projects onto the next edge, which reports the contact instead; otherwise
            // one joint could give two contacts.
            if (b2Dot(e2, Q - B) > 0.0f)
                return;
        }
        cf.indexA = 1;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = B;
        manifold->points[0].id.key = 0;
        manifold->points[0].id.cf = cf;
        manifold->points[0].localPoint = circleB->m_p;
        return;
    }

    // Region AB.
    float den = b2Dot(e, e);
    // A zero-length edge has v equal to 0 and ends in region A, so this mainly stops NaN, which
    // passes neither region test, before the division.
    if (!(den > 0.0f))
        return;
    // The weights add up to den, so dividing gives the closest point: in the example (12 * A + 4 *
    // B) / 16 is (1,0).
    b2Vec2 P = (1.0f / den) * (u * A + v * B);
    if (!(b2DistanceSquared(Q, P) <= radius * radius))
        return;
    // A circle can touch from either side, so the perpendicular is flipped to point at its centre.
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n.Set(-n.x, -n.y);
    n.Normalize();

    cf.indexA = 0;
    cf.typeA = b2ContactFeature::e_face;
    manifold->pointCount = 1;
    manifold->type = b2Manifold::e_faceA;
    manifold->localNormal = n;
    manifold->localPoint = A;
    manifold->points[0].id.key = 0;
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circleB->m_p;
}

namespace
{
// A candidate axis: whose face supplies it, and the gap along it, negative on overlap. e_unknown
// marks that no polygon face was accepted.
struct b2EPAxis
{
    enum Type { e_unknown, e_edgeA, e_edgeB };
    Type type;
    int32 index;
    float separation;
};

// The face that the other shape's segment is clipped against, in the edge's frame. The side
// normals point outward past v1 and v2, and the offsets place those two planes; i1 and i2 go to
// the clipper for the contact ids.
struct b2EPReferenceFace
{
    int32 i1, i2;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    b2Vec2 sideNormal1;
    float sideOffset1;
    b2Vec2 sideNormal2;
    float sideOffset2;
};

struct b2EPPolygon
{
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32 count;
};
}

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    if (polygonB->m_count <= 0)
        return;

    // Everything happens in the edge's frame.
    b2Transform xf = b2MulT(xfA, xfB);
    // The centroid alone decides the side, so a polygon that has sunk partly through the edge is
    // still pushed back towards its centre.
    b2Vec2 centroidB = b2Mul(xf, polygonB->m_centroid);

    b2Vec2 v0 = edgeA->m_vertex0, v1 = edgeA->m_vertex1, v2 = edgeA->m_vertex2, v3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0;
    bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = v2 - v1;
    edge1.Normalize();
    // The normal lies to the right of v1 to v2: an edge running towards +x has (0,-1), and that
    // side is the front.
    b2Vec2 normal1(edge1.y, -edge1.x);
    float offset1 = b2Dot(normal1, centroidB - v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    b2Vec2 normal0(0.0f, 0.0f), normal2(0.0f, 0.0f);

    if (hasVertex0)
    {
        b2Vec2 edge0 = v1 - v0;
        edge0.Normalize();
        normal0.Set(edge0.y, -edge0.x);
        // A left turn is convex seen from the front: v0 (0,1), v1 (1,0) and v2 (2,0) give about
        // 0.71. A straight joint gives 0, which counts as convex here but not at v2, where the
        // test is strict.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(normal0, centroidB - v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = v3 - v2;
        edge2.Normalize();
        normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(normal2, centroidB - v2);
    }

    // Which side of the edge the polygon is on, and the normals the polygon axis may use:
    // the ghosts keep the polygon from catching on the joints of a chain.
    bool front;
    // normal is the edge's normal on the polygon's side. The limits bound how far a polygon axis
    // may turn from it: upperLimit on the side perp points to, lowerLimit on the other.
    b2Vec2 normal, lowerLimit, upperLimit;
    if (hasVertex0 && hasVertex3)
    {
        // A convex joint widens the front, as being ahead of the neighbour is enough; a joint that
        // is not convex narrows it, as the polygon must be ahead of the neighbour too. From behind
        // the roles swap, so there a convex joint pins the limit to -normal1 and the other kind
        // opens it to the neighbour's reversed normal.
        if (convex1 && convex2)
        {
            front = offset0 >= 0.0f || offset1 >= 0.0f || offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = -normal1; }
        }
        else if (convex1)
        {
            front = offset0 >= 0.0f || (offset1 >= 0.0f && offset2 >= 0.0f);
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = -normal1; }
        }
        else if (convex2)
        {
            front = offset2 >= 0.0f || (offset0 >= 0.0f && offset1 >= 0.0f);
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = -normal0; }
        }
        else
        {
            front = offset0 >= 0.0f && offset1 >= 0.0f && offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = -normal0; }
        }
    }
    else if (hasVertex0)
    {
        // The end without a ghost is left open by a limit opposite to normal, which bars no
        // direction.
        if (convex1)
        {
            front = offset0 >= 0.0f || offset1 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal0; upperLimit = -normal1; }
            else { normal = -normal1; lowerLimit = normal1; upperLimit = -normal1; }
        }
        else
        {
            front = offset0 >= 0.0f && offset1 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = normal1; upperLimit = -normal1; }
            else { normal = -normal1; lowerLimit = normal1; upperLimit = -normal0; }
        }
    }
    else if (hasVertex3)
    {
        if (convex2)
        {
            front = offset1 >= 0.0f || offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = normal2; }
            else { normal = -normal1; lowerLimit = -normal1; upperLimit = normal1; }
        }
        else
        {
            front = offset1 >= 0.0f && offset2 >= 0.0f;
            if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = normal1; }
            else { normal = -normal1; lowerLimit = -normal2; upperLimit = normal1; }
        }
    }
    else
    {
        // With no neighbours both limits oppose normal, so every polygon face may supply the axis.
        front = offset1 >= 0.0f;
        if (front) { normal = normal1; lowerLimit = -normal1; upperLimit = -normal1; }
        else { normal = -normal1; lowerLimit = normal1; upperLimit = normal1; }
    }

    b2EPPolygon polygon;
    polygon.count = polygonB->m_count;
    for (int32 i = 0; i < polygonB->m_count; ++i)
    {
        polygon.vertices[i] = b2Mul(xf, polygonB->m_vertices[i]);
        polygon.normals[i] = b2Mul(xf.q, polygonB->m_normals[i]);
    }

    float radius = edgeA->m_radius + polygonB->m_radius;

    // The edge's axis.
    b2EPAxis edgeAxis;
    edgeAxis.type = b2EPAxis::e_edgeA;
    edgeAxis.index = front ? 0 : 1;
    edgeAxis.separation = b2_maxFloat;
    for (int32 i = 0; i < polygon.count; ++i)
    {
        float s = b2Dot(normal, polygon.vertices[i] - v1);
        if (s < edgeAxis.separation)
            edgeAxis.separation = s;
    }
    // The separation starts at b2_maxFloat and NaN never replaces it, so a polygon whose vertices
    // are all NaN leaves here too.
    if (!(edgeAxis.separation <= radius))
        return;

    // The polygon's axes within the limits.
    b2EPAxis polygonAxis;
    polygonAxis.type = b2EPAxis::e_unknown;
    polygonAxis.index = -1;
    polygonAxis.separation = -b2_maxFloat;
    b2Vec2 perp(-normal.y, normal.x);
    for (int32 i = 0; i < polygon.count; ++i)
    {
        // Reversed, the face normal points from the edge to the polygon, and s tells how far the
        // deeper end of the edge lies outside face i.
        b2Vec2 n = -polygon.normals[i];
        float s1 = b2Dot(n, polygon.vertices[i] - v1);
        float s2 = b2Dot(n, polygon.vertices[i] - v2);
        float s = b2Min(s1, s2);
        // This has to come before the limits: a face that separates the shapes proves there is no
        // contact, even if it may not serve as the contact normal.
        if (s > radius)
            return;
        if (b2Dot(n, perp) >= 0.0f)
        {
            // If the limit equals normal, n must align with it to within b2_angularSlop in cosine.
            // If it is -normal, the left side is the cosine plus 1, which is not negative for unit
            // vectors, so nothing is rejected.
            if (b2Dot(n - upperLimit, normal) < -b2_angularSlop)
                continue;
        }
        else
        {
            if (b2Dot(n - lowerLimit, normal) < -b2_angularSlop)
                continue;
        }
        if (s > polygonAxis.separation)
        {
            polygonAxis.type = b2EPAxis::e_edgeB;
            polygonAxis.index = i;
            polygonAxis.separation = s;
        }
    }

    const float k_relativeTol = 0.98f;
    const float k_absoluteTol = 0.001f;
    b2EPAxis primaryAxis = edgeAxis;
    // The polygon's face has to win by a margin, which keeps the choice from flipping between
    // steps when both are nearly equal. At an edge separation of -0.01 it must exceed -0.0088.
    if (polygonAxis.type != b2EPAxis::e_unknown && polygonAxis.separation > k_relativeTol * edgeAxis.separation + k_absoluteTol)
        primaryAxis = polygonAxis;

    b2ClipVertex ie[2];
    b2EPReferenceFace rf;
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;

        // The segment to clip is the polygon face most opposed to the normal, hence the smallest
        // dot product.
        int32 bestIndex = 0;
        float bestValue = b2Dot(normal, polygon.normals[0]);
        for (int32 i = 1; i < polygon.count; ++i)
        {
            float value = b2Dot(normal, polygon.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32 i1 = bestIndex;
        int32 i2 = i1 + 1 < polygon.count ? i1 + 1 : 0;

        ie[0].v = polygon.vertices[i1];
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = (uint8)i1;
        ie[0].id.cf.typeA = b2ContactFeature::e_face;
        ie[0].id.cf.typeB = b2ContactFeature::e_vertex;
        ie[1].v = polygon.vertices[i2];
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = (uint8)i2;
        ie[1].id.cf.typeA = b2ContactFeature::e_face;
        ie[1].id.cf.typeB = b2ContactFeature::e_vertex;

        // From behind the ends are swapped along with the normal, so the normal stays to the right
        // of v1 to v2, as the side planes below require.
        if (front)
        {
            rf.i1 = 0; rf.i2 = 1;
            rf.v1 = v1; rf.v2 = v2;
            rf.normal = normal1;
        }
        else
        {
            rf.i1 = 1; rf.i2 = 0;
            rf.v1 = v2; rf.v2 = v1;
            rf.normal = -normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;

        // The roles reverse: the polygon's face is the reference and the edge itself is the
        // segment to clip.
        ie[0].v = v1;
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = (uint8)primaryAxis.index;
        ie[0].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[0].id.cf.typeB = b2ContactFeature::e_face;
        ie[1].v = v2;
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = (uint8)primaryAxis.index;
        ie[1].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[1].id.cf.typeB = b2ContactFeature::e_face;

        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < polygon.count ? rf.i1 + 1 : 0;
        rf.v1 = polygon.vertices[rf.i1];
        rf.v2 = polygon.vertices[rf.i2];
        rf.normal = polygon.normals[rf.i1];
    }

    // A quarter turn of the normal points outward past v1: for a face running towards +x, (0,-1)
    // becomes (-1,0).
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Fewer than two points left means the segment does not reach between the ends of the
    // reference face.
    if (b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // A face on B is stored in the polygon's own frame, so it is read from the untransformed
        // arrays and not from rf.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32 pointCount = 0;
    for (int32 i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        // Clipping limits the points only sideways, so each needs its own depth test, and one or
        // both may be dropped.
        if (separation <= radius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            if (primaryAxis.type == b2EPAxis::e_edgeA)
            {
                // These points lie on the polygon, so they go back from the edge's frame to its
                // own.
                cp->localPoint = b2MulT(xf, clipPoints2[i].v);
                cp->id = clipPoints2[i].id;
            }
            else
            {
                cp->localPoint = clipPoints2[i].v;
                // The clipped ids name the edge as A. Swapping the halves puts the reference face
                // in the A fields, as in the other branch: an unclipped edge end becomes face in
                // typeA and vertex in typeB.
                cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
                cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
                cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
                cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}
