/*
 * Builds contact manifolds of at most one point for two circles and for a convex polygon against a
 * circle. pointCount is zeroed first, so every early return means no contact. Positions are stored
 * in the local frame of the shape they belong to.
 */
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    b2Vec2 d = pB - pA;
    float distSqr = b2Dot(d, d);
    float radius = circleA->m_radius + circleB->m_radius;
    // Written as a negated test so that a NaN distance, which fails every comparison, also counts
    // as no contact.
    if (!(distSqr <= radius * radius))
        return;

    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    // Two circles need no stored normal, as their centres define it.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    if (polygonA->m_count <= 0)
        return;

    // The circle's centre in the polygon's frame.
    b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circleB->m_p));

    int32 normalIndex = 0;
    float separation = -b2_maxFloat;
    float radius = polygonA->m_radius + circleB->m_radius;
    int32 vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;

    for (int32 i = 0; i < vertexCount; ++i)
    {
        float s = b2Dot(normals[i], c - vertices[i]);
        // One face further away than both radii is a separating axis, so the remaining faces need
        // no look.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    if (!(separation <= radius))
        return; // non-finite input

    int32 vertIndex1 = normalIndex;
    int32 vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    b2Vec2 v1 = vertices[vertIndex1];
    b2Vec2 v2 = vertices[vertIndex2];

    // For a box of half width 1 and a centre at (0.5,0.2), the right face wins with -0.5. The face
    // normal is used here because the direction from a corner could have almost no length.
    if (separation < b2_epsilon)
    {
        // The centre is inside: the face of least penetration.
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        manifold->points[0].localPoint = circleB->m_p;
        manifold->points[0].id.key = 0;
        return;
    }

    // Past either end of the face the corner is nearest, and its distance exceeds the face
    // separation, so the radius is tested again. With a corner at (1,1), a centre at (1.3,1.4) and
    // a radius of 0.45, the faces give 0.3 and 0.4 but the corner gives 0.5: no contact.
    float u1 = b2Dot(c - v1, v2 - v1);
    float u2 = b2Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (b2DistanceSquared(c, v1) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = c - v1;
        manifold->localNormal.Normalize();
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        if (b2DistanceSquared(c, v2) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = c - v2;
        manifold->localNormal.Normalize();
        manifold->localPoint = v2;
    }
    else
    {
        b2Vec2 faceCenter = 0.5f * (v1 + v2);
        float s = b2Dot(c - faceCenter, normals[vertIndex1]);
        if (s > radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = normals[vertIndex1];
        manifold->localPoint = faceCenter;
    }
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}
