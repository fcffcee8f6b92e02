/*
 * Builds convex polygons and answers point, ray, bounds and mass queries on them. The setters
 * store vertices in counter-clockwise order, with m_normals[i] pointing out of the edge from
 * vertex i to the next, and the queries depend on that pairing. Point and ray queries treat a
 * radius above b2_polygonRadius as rounding and then measure distances to the edges instead of
 * clipping against the faces. The setters leave m_radius alone, and Set falls back to the 2 x 2
 * box when it cannot build a hull.
 */
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

#include "Runtime/Logging/LogAssert.h"

#include <new>

// A new or resized member changes this size, so the block size used for freeing must change with
// it.
static_assert(sizeof(b2PolygonShape) == 160, "the fixture frees polygons as 160-byte blocks");

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2PolygonShape));
    // The assignment below copies the members but not the virtual table pointer, so the object has
    // to be constructed in the raw block first. The block belongs to the given allocator.
    b2PolygonShape* clone = new (mem) b2PolygonShape;
    *clone = *this;
    return clone;
}

// Takes half extents: hx = 2 and hy = 1 give a box 4 wide and 2 high, centred on the origin.
void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    // The axis-aligned box is built first and then moved in place. Its centroid of zero is
    // replaced by the centre, and the normals are rotated but not translated because they are
    // directions.
    SetAsBox(hx, hy);
    m_centroid = center;
    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32 i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

// The two normals face opposite ways, one for each side: a = (0, 0) and b = (2, 0) give (0, -1)
// and (0, 1).
void b2PolygonShape::SetAsSegment(const b2Vec2& a, const b2Vec2& b)
{
    m_count = 2;
    m_vertices[0] = a;
    m_vertices[1] = b;
    m_centroid = 0.5f * (a + b);
    b2Vec2 e = b - a;
    m_normals[0].Set(e.y, -e.x);
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

namespace
{
// Area-weighted mean of the triangles that join each edge to the average vertex s. Working
// relative to s keeps the products small for a polygon far from the origin; with zero area the
// result is s itself.
b2Vec2 b2PolygonCentroid(const b2Vec2* vs, int32 count)
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32 i = 0; i < count; ++i)
        s += vs[i];
    s *= 1.0f / (float)count;

    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32 i = 0; i < count; ++i)
    {
        b2Vec2 e1 = vs[i] - s;
        b2Vec2 e2 = (i + 1 < count ? vs[i + 1] : vs[0]) - s;
        float triangleArea = 0.5f * b2Cross(e1, e2);
        area += triangleArea;
        c += triangleArea * inv3 * (e1 + e2);
    }
    area = std::fabs(area);
    if (area > 0.0f)
        c *= 1.0f / area;
    return c + s;
}
}

// Validates the points, welds near duplicates, wraps the hull and then derives normals and
// centroid. Members are written only once the outcome is known, either the hull or the fallback
// box.
void b2PolygonShape::Set(const b2Vec2* points, int32 count)
{
    if (points == nullptr || count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    int32 n = b2Min(count, b2_maxPolygonVertices);

    // Non-finite points would make the hull walk meaningless; they take the degenerate path.
    for (int32 i = 0; i < n; ++i)
    {
        if (!points[i].IsValid())
        {
            ErrorString("b2PolygonShape::Set was given a non-finite point; the polygon becomes the 2 x 2 box");
            SetAsBox(1.0f, 1.0f);
            return;
        }
    }

    b2Vec2 ps[b2_maxPolygonVertices];
    int32 tempCount = 0;
    // Points closer than half a slop to one already kept are skipped, so the first of a cluster
    // survives. This also keeps hull edges long enough for their normals to have a direction.
    const float weldSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32 i = 0; i < n; ++i)
    {
        b2Vec2 v = points[i];
        bool unique = true;
        for (int32 j = 0; j < tempCount; ++j)
        {
            if (b2DistanceSquared(v, ps[j]) < weldSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    n = tempCount;
    if (n < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    // Gift wrapping from the rightmost point (the lower one on ties).
    int32 i0 = 0;
    float x0 = ps[0].x;
    for (int32 i = 1; i < n; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int32 hull[b2_maxPolygonVertices];
    int32 m = 0;
    int32 ih = i0;
    for (;;)
    {
        // Tested before the write below, so hull never receives more than n entries.
        if (m == n)
        {
            // Cannot close the hull (it can only happen with rounding at huge magnitudes):
            // take the degenerate path instead of walking for ever.
            SetAsBox(1.0f, 1.0f);
            return;
        }
        hull[m] = ih;
        int32 ie = 0;
        for (int32 j = 1; j < n; ++j)
        {
            // The candidate must differ from the current hull point, or r would be zero and the
            // cross product would say nothing.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            // A negative cross product puts point j to the right of the candidate edge, so j
            // replaces the candidate. At the end no point lies to the right, which gives the
            // counter-clockwise order.
            if (c < 0.0f)
                ie = j;
            // Among collinear points the farthest wins, which drops points in the middle of an
            // edge.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }
    // Collinear input ends here: (0, 0), (1, 0), (2, 0) wraps from the right end to the left end
    // and back, so m is 2.
    if (m < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    m_count = m;
    for (int32 i = 0; i < m; ++i)
        m_vertices[i] = ps[hull[i]];
    for (int32 i = 0; i < m; ++i)
    {
        b2Vec2 edge = m_vertices[i + 1 < m ? i + 1 : 0] - m_vertices[i];
        // Turning an edge clockwise by 90 degrees points outwards for counter-clockwise order: the
        // bottom edge (2, 0) gives (0, -2), normalized to (0, -1).
        m_normals[i].Set(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    m_centroid = b2PolygonCentroid(m_vertices, m);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 pLocal = b2MulT(xf.q, p - xf.p);
    if (m_radius <= b2_polygonRadius)
    {
        // One face with the point in front of it is enough to exclude it; a point exactly on a
        // face counts as inside.
        for (int32 i = 0; i < m_count; ++i)
            if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
                return false;
        return true;
    }
    // Rounded: the first face that excludes the point decides by its distance to that face.
    float rounding = m_radius - b2_polygonRadius;
    for (int32 i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
        {
            b2Vec2 v2 = m_vertices[i + 1 < m_count ? i + 1 : 0];
            b2Vec2 closest = b2ClosestPointOnSegment(m_vertices[i], v2, pLocal);
            return b2DistanceSquared(pLocal, closest) <= rounding * rounding;
        }
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32) const
{
    if (m_radius > b2_polygonRadius)
    {
        // A ray that starts inside reports nothing, as for the thin polygon; without this the
        // edge capsules would report their inner sides.
        if (TestPoint(xf, input.p1))
            return false;
        float rounding = m_radius - b2_polygonRadius;
        bool hit = false;
        b2RayCastOutput best;
        // Starts above any real hit, so the first edge hit is taken and later ones replace it only
        // when nearer.
        best.fraction = b2_maxFloat;
        for (int32 i = 0; i < m_count; ++i)
        {
            b2Vec2 v1 = b2Mul(xf, m_vertices[i]);
            b2Vec2 v2 = b2Mul(xf, m_vertices[i + 1 < m_count ? i + 1 : 0]);
            b2RayCastOutput out;
            if (b2CapsuleRayCast(&out, input, v1, v2, rounding) && out.fraction < best.fraction)
            {
                best = out;
                hit = true;
            }
        }
        // On a miss the output is left untouched.
        if (hit)
            *output = best;
        return hit;
    }

    b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    b2Vec2 d = p2 - p1;
    // The ray is clipped to the interval [lower, upper] of fractions that lie behind the faces
    // handled so far. For the 2 x 2 box, a ray from (-3, 0) to (1, 0) enters the left face with
    // numerator -2 and denominator -4, so lower becomes 0.5.
    float lower = 0.0f, upper = input.maxFraction;
    int32 index = -1;
    for (int32 i = 0; i < m_count; ++i)
    {
        float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            // The ray runs parallel to this face and starts in front of it, so it can never get
            // behind it.
            if (numerator < 0.0f)
                return false;
        }
        else
        {
            // Compares numerator / denominator with lower without dividing; the sign flips because
            // the denominator is negative. Entering faces raise lower, leaving faces reduce upper.
            if (denominator < 0.0f && numerator < lower * denominator)
            {
                lower = numerator / denominator;
                index = i;
            }
            else if (denominator > 0.0f && numerator < upper * denominator)
            {
                upper = numerator / denominator;
            }
        }
        if (upper < lower)
            return false;
    }
    // The index stays -1 when no entering face raised lower above 0, as for a ray that starts
    // inside; that counts as a miss.
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32, bool includeEdgeRadius) const
{
    // Without vertices the box collapses to the position of the transform.
    if (m_count <= 0)
    {
        aabb->lowerBound = xf.p;
        aabb->upperBound = xf.p;
        return;
    }
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32 i = 1; i < m_count; ++i)
    {
        b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    if (includeEdgeRadius)
    {
        b2Vec2 r(GetEdgeRadius(), GetEdgeRadius());
        lower = lower - r;
        upper = upper + r;
    }
    aabb->lowerBound = lower;
    aabb->upperBound = upper;
}

// Sums the same triangle fan as the centroid, with the inertia taken about s at first. Only the
// vertices count; m_radius adds no mass.
void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    if (m_count <= 0)
    {
        massData->mass = 0.0f;
        massData->center.SetZero();
        massData->I = 0.0f;
        massData->area = 0.0f;
        return;
    }
    b2Vec2 s(0.0f, 0.0f);
    for (int32 i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / (float)m_count;

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32 i = 0; i < m_count; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = (i + 1 < m_count ? m_vertices[i + 1] : m_vertices[0]) - s;
        float D = b2Cross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    area = std::fabs(area);
    massData->mass = density * area;
    if (area > 0.0f)
        center *= 1.0f / area;
    massData->center = center + s;
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = area;
}
