#include "Modules/Physics2D/Solver/b2Collision.h"

b2Vec2 b2ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p)
{
    b2Vec2 e = b - a;
    float lengthSquared = b2Dot(e, e);
    if (lengthSquared < b2_epsilon * b2_epsilon)
        return a;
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
    b2Vec2 n(d.y, -d.x);

    // Only rays coming from the front count; parallel ones and those from behind miss.
    float denom = -b2Dot(r, n);
    if (!(denom > k_slop))
        return false;

    b2Vec2 b = s - v1;
    float a = b2Dot(b, n);
    if (!(0.0f <= a && a <= input.maxFraction * denom))
        return false;

    float mu2 = r.y * b.x - r.x * b.y;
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
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}
}

bool b2SegmentIntersection(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& v1, const b2Vec2& v2)
{
    float a1 = b2SignedArea(input.p1, input.p2, v2);
    float a2 = b2SignedArea(input.p1, input.p2, v1);
    if (a1 * a2 > 0.0f)
        return false;

    float a3 = b2SignedArea(v1, v2, input.p1);
    float a4 = a3 + a2 - a1;
    if (!(a3 * a4 < 0.0f))
        return false;

    output->fraction = a3 / (a3 - a4);
    b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    if (b2Dot(normal, v1 - input.p1) > 0.0f)
        normal = -normal;
    output->normal = normal;
    return true;
}
