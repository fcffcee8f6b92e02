/*
 * Supplies geometric primitives that keep no state: the closest point on a segment, two
 * ray-against-segment tests, and the clipping of a segment to a line. It also turns a manifold,
 * stored in the shapes' local frames, into a world-space normal, contact points and separations.
 * That conversion depends on the manifold type to know which shape's frame each stored point
 * belongs to.
 */
#include "Modules/Physics2D/Solver/b2Collision.h"

b2Vec2 b2ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p)
{
    b2Vec2 e = b - a;
    float lengthSquared = b2Dot(e, e);
    // A segment of almost no length would make the division below blow up, so its start stands for
    // the whole.
    if (lengthSquared < b2_epsilon * b2_epsilon)
        return a;
    // From (0, 0) to (4, 0), the point (1, 3) gives 4 / 16 = 0.25 and so (1, 0); the point (6, 3)
    // gives 1.5, cut to 1, and so (4, 0).
    float t = b2Min(b2Dot(p - a, e) / lengthSquared, 1.0f);
    if (t <= 0.0f)
        t = 0.0f;
    return a + t * e;
}

bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& v1, const b2Vec2& v2)
{
    const float k_slop = 100.0f * b2_epsilon;
    b2Vec2 s = input.p1;
    b2Vec2 r = input.p2 - s;
    b2Vec2 d = v2 - v1;
    // Left unnormalized for the tests: its length scales a and denom alike and cancels in the
    // fraction.
    b2Vec2 n(d.y, -d.x);

    // Only rays coming from the front count; parallel ones and those from behind miss.
    float denom = -b2Dot(r, n);
    if (!(denom > k_slop))
        return false;

    b2Vec2 b = s - v1;
    float a = b2Dot(b, n);
    // Compares before dividing. For v1 (0, 0), v2 (0, 2) and a ray from (2, 1) to (-2, 1), a is 4
    // and denom 8, giving a fraction of 0.5.
    if (!(0.0f <= a && a <= input.maxFraction * denom))
        return false;

    float mu2 = r.y * b.x - r.x * b.y;
    // mu2 / denom is the place along the segment, 0 at v1 and 1 at v2. The slop lets a ray through
    // an end point still hit.
    if (!(-k_slop * denom <= mu2 && mu2 <= denom * (1.0f + k_slop)))
        return false;

    output->fraction = a / denom;
    n.Normalize();
    output->normal = n;
    return true;
}

namespace
{
inline float b2SignedArea(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c)
{
    // Twice the triangle's signed area, positive when a, b, c run counter-clockwise.
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}
}

bool b2SegmentIntersection(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& v1, const b2Vec2& v2)
{
    float a1 = b2SignedArea(input.p1, input.p2, v2);
    float a2 = b2SignedArea(input.p1, input.p2, v1);
    // The same sign means both segment ends lie on one side of the ray. Zero passes, so a ray
    // through an end point can hit.
    if (a1 * a2 > 0.0f)
        return false;

    float a3 = b2SignedArea(v1, v2, input.p1);
    // The signed area of v1, v2 and p2, derived from the other three areas.
    float a4 = a3 + a2 - a1;
    // Strict, so a ray that starts or ends on the segment's line misses, and a3 - a4 below cannot
    // be zero.
    if (!(a3 * a4 < 0.0f))
        return false;

    output->fraction = a3 / (a3 - a4);
    b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    // Hits count from either side, so the normal is turned to face the ray's start.
    if (b2Dot(normal, v1 - input.p1) > 0.0f)
        normal = -normal;
    output->normal = normal;
    return true;
}

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB)
{
    // Leaves the normal, points and separations as they were, so callers must check pointCount
    // before reading them.
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
        case b2Manifold::e_circles:
        {
            // Stands in when the two points coincide and give no direction.
            normal.Set(1.0f, 0.0f);
            b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
            b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
            if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
            {
                normal = pointB - pointA;
                normal.Normalize();
            }
            b2Vec2 cA = pointA + radiusA * normal;
            b2Vec2 cB = pointB - radiusB * normal;
            // Halfway between the two surfaces. With centres 3 apart and radii 1 and 2.5, the
            // surfaces sit at 1 and 0.5, the point at 0.75 and the separation is -0.5.
            points[0] = 0.5f * (cA + cB);
            separations[0] = b2Dot(cB - cA, normal);
            break;
        }
        case b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, manifold->localNormal);
            b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
            for (int32 i = 0; i < manifold->pointCount; ++i)
            {
                b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
                // Drops the clip point onto the reference plane, then moves it out by A's radius.
                b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
                b2Vec2 cB = clipPoint - radiusB * normal;
                points[i] = 0.5f * (cA + cB);
                separations[i] = b2Dot(cB - cA, normal);
            }
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, manifold->localNormal);
            b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
            for (int32 i = 0; i < manifold->pointCount; ++i)
            {
                b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
                b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
                b2Vec2 cA = clipPoint - radiusA * normal;
                points[i] = 0.5f * (cA + cB);
                // The normal still points out of B here, so the difference is taken the other way
                // round from e_faceA.
                separations[i] = b2Dot(cA - cB, normal);
            }
            // The normal always points from A to B.
            normal = -normal;
            break;
        }
        default:
            break;
    }
}

// Keeps the part of the segment behind the line. vOut and vIn must be separate arrays, as writing
// the kept points could overwrite an input the interpolation still reads.
int32 b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32 vertexIndexA)
{
    int32 numOut = 0;
    float distance0 = b2Dot(normal, vIn[0].v) - offset;
    float distance1 = b2Dot(normal, vIn[1].v) - offset;

    if (distance0 <= 0.0f)
        vOut[numOut++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[numOut++] = vIn[1];

    // Only ends strictly on opposite sides add a point, so at most two are written. Distances of
    // -1 and 3 give interp 0.25, a quarter of the way from vIn[0].
    if (distance0 * distance1 < 0.0f)
    {
        float interp = distance0 / (distance0 - distance1);
        vOut[numOut].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[numOut].id.cf.indexA = (uint8)vertexIndexA;
        vOut[numOut].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[numOut].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[numOut].id.cf.typeB = b2ContactFeature::e_face;
        ++numOut;
    }
    return numOut;
}
