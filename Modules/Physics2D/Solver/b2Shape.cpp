/*
 * Answers point, ray and bounds queries for a capsule, meaning the points within a radius of the
 * segment from c1 to c2. The ray cast uses the point test first, so a ray that starts inside
 * reports no hit; after that it tries the flat side and then the two end caps.
 */
#include "Modules/Physics2D/Solver/b2Shape.h"

bool b2CapsuleContainsPoint(const b2Vec2& c1, const b2Vec2& c2, float radius, const b2Vec2& p)
{
    b2Vec2 d = c2 - c1;
    float lengthSquared = b2Dot(d, d);
    b2Vec2 closest = c1;
    // Coinciding centres would divide by zero; c1 then stands for the whole segment and the
    // capsule acts as a circle.
    if (lengthSquared >= b2_epsilon * b2_epsilon)
    {
        float t = b2Clamp(b2Dot(p - c1, d) / lengthSquared, 0.0f, 1.0f);
        closest = c1 + t * d;
    }
    return b2DistanceSquared(p, closest) <= radius * radius;
}

bool b2CapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& c1, const b2Vec2& c2, float radius)
{
    const float kSideSlop = 1.1920929e-5f;
    const b2Vec2& p1 = input.p1;
    if (b2CapsuleContainsPoint(c1, c2, radius, p1))
        return false;

    b2Vec2 d = c2 - c1;
    b2Vec2 dd = input.p2 - p1;
    float dLengthSquared = b2Dot(d, d);
    float A = b2Cross(d, c1 - p1);
    if (A * A > dLengthSquared * radius * radius)
    {
        // The ray starts outside the band around the axis: only the flat side facing it can
        // be met first.
        b2Vec2 start, s;
        if (b2Dot(b2Vec2(d.y, -d.x), p1 - c1) > 0.0f)
        {
            start = c1;
            s = d;
        }
        else
        {
            start = c2;
            s = -d;
        }
        // s was chosen so that this normal points toward the ray's start.
        b2Vec2 n(s.y, -s.x);
        n.Normalize();
        start += radius * n;
        float h = b2Cross(dd, s);
        // Negative h means the ray moves against the normal; a parallel or departing ray cannot
        // enter here. For centres (0, 0) and (2, 0), radius 0.5 and a ray from (1, 2) to (1, 0), h
        // is -4 and t is 3 / 4, which hits at y = 0.5.
        if (h < -kSideSlop)
        {
            float t = b2Cross(p1 - start, s) / -h;
            if (t >= 0.0f && t <= input.maxFraction)
            {
                b2Vec2 hit = p1 + t * dd;
                float u = b2Dot(hit - start, s) / dLengthSquared;
                if (u >= -kSideSlop && u <= 1.0f + kSideSlop)
                {
                    output->fraction = t;
                    output->normal = n;
                    return true;
                }
            }
        }
    }

    // Too short a ray would make the division by rr below unstable.
    float rr = b2Dot(dd, dd);
    if (rr < b2_epsilon)
        return false;

    // The end caps, the one nearer the ray's start first.
    b2Vec2 caps[2] = { c1, c2 };
    if (b2DistanceSquared(p1, c2) < b2DistanceSquared(p1, c1))
        b2Swap(caps[0], caps[1]);
    for (int32 i = 0; i < 2; ++i)
    {
        b2Vec2 m = p1 - caps[i];
        float b = b2Dot(m, dd);
        float sigma = b * b - rr * (b2Dot(m, m) - radius * radius);
        if (sigma >= 0.0f)
        {
            // The smaller root is the entry point. It is still scaled by rr, so the range check
            // needs no division.
            float a = -(b + b2Sqrt(sigma));
            if (0.0f <= a && a <= input.maxFraction * rr)
            {
                float fraction = a / rr;
                b2Vec2 normal = m + fraction * dd;
                normal.Normalize();
                output->fraction = fraction;
                output->normal = normal;
                return true;
            }
        }
    }
    return false;
}

void b2CapsuleAABB(b2AABB* aabb, const b2Vec2& c1, const b2Vec2& c2, float radius)
{
    b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(c1, c2) - r;
    aabb->upperBound = b2Max(c1, c2) + r;
}
