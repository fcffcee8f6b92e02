/*
 * Finds the closest points of two convex shape children with the GJK method and builds an overlap
 * test on top. A proxy reduces a shape to vertices plus a radius; b2Distance then moves a simplex
 * of up to three points of the difference B minus A towards the origin. The simplex starts from
 * the caller's cache, is reduced to the part nearest the origin, grows by one support point per
 * pass, and is written back to the cache at the end. Radii come in after the search, which sees
 * bare cores.
 */
#include "Modules/Physics2D/Solver/b2Distance.h"

#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

// The proxy borrows the shape's vertices, so the shape has to outlive it. A chain child is
// different: its two points go into the proxy's own m_buffer and m_vertices points there, so a
// copy of the proxy would still point into the one it was copied from.
void b2DistanceProxy::Set(const b2Shape* shape, int32 index)
{
    switch (shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            m_vertices = &circle->m_p;
            m_count = 1;
            m_radius = circle->m_radius;
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            m_vertices = polygon->m_vertices;
            m_count = polygon->m_count;
            m_radius = polygon->m_radius;
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            if (index < 0 || index >= chain->m_count)
            {
                m_count = 0;
                break;
            }
            m_buffer[0] = chain->m_vertices[index];
            // The last index closes onto the first vertex: with m_count 4, index 3 gives the
            // segment from vertex 3 to vertex 0.
            m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
            m_vertices = m_buffer;
            m_count = 2;
            m_radius = chain->m_radius;
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            // With a count of 2, GetVertex(1) reads the b2Vec2 right behind m_vertex1, so this
            // depends on the order of the shape's members; the capsule case does the same from
            // m_p1.
            m_vertices = &edge->m_vertex1;
            m_count = 2;
            m_radius = edge->m_radius;
            break;
        }
        case b2Shape::e_capsule:
        {
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
            m_vertices = &capsule->m_p1;
            m_count = 2;
            m_radius = capsule->m_radius;
            break;
        }
        default:
            break;
    }
}

namespace
{
// A pair of support points in world space: w is wB - wA, a is its weight in the closest point, and
// the indices serve the cache and the duplicate test.
struct b2SimplexVertex
{
    b2Vec2 wA;
    b2Vec2 wB;
    b2Vec2 w;
    float a;
    int32 indexA;
    int32 indexB;
};

struct b2Simplex
{
    // Rebuilds the simplex from the cached vertex indices under the present transforms, or from
    // vertex 0 of both proxies when the cache is empty or refused. Cached vertices keep weight 0
    // until Solve2 or Solve3 sets it; a lone vertex is read without its weight.
    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA,
                   const b2DistanceProxy* proxyB, const b2Transform& transformB)
    {
        m_count = b2Min<int32>(cache->count, 3);
        // The three vertex members are walked as an array, here and in b2Distance, so they must
        // stay adjacent and in order.
        b2SimplexVertex* vertices = &m_v1;
        for (int32 i = 0; i < m_count; ++i)
        {
            b2SimplexVertex* v = vertices + i;
            v->indexA = cache->indexA[i];
            v->indexB = cache->indexB[i];
            if (v->indexA >= proxyA->m_count || v->indexB >= proxyB->m_count)
            {
                // A cache from other shapes: start afresh.
                m_count = 0;
                break;
            }
            v->wA = b2Mul(transformA, proxyA->GetVertex(v->indexA));
            v->wB = b2Mul(transformB, proxyB->GetVertex(v->indexB));
            v->w = v->wB - v->wA;
            v->a = 0.0f;
        }

        // A cache whose shape changed a lot is worse than none.
        if (m_count > 1)
        {
            float metric1 = cache->metric;
            float metric2 = GetMetric();
            // A cached metric of 4 is accepted while the new one lies between 2 and 8. A length or
            // area near zero, or a negative signed area, also restarts the search.
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }

        if (m_count == 0)
        {
            b2SimplexVertex* v = vertices + 0;
            v->indexA = 0;
            v->indexB = 0;
            v->wA = b2Mul(transformA, proxyA->GetVertex(0));
            v->wB = b2Mul(transformB, proxyB->GetVertex(0));
            v->w = v->wB - v->wA;
            v->a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = (uint16)m_count;
        const b2SimplexVertex* vertices = &m_v1;
        for (int32 i = 0; i < m_count; ++i)
        {
            cache->indexA[i] = (uint8)vertices[i].indexA;
            cache->indexB[i] = (uint8)vertices[i].indexB;
        }
    }

    // Points from the simplex towards the origin and is not normalised. For an edge it is the
    // perpendicular on the origin's side: w1 = (1,-1) and w2 = (1,1) give e12 = (0,2), a cross
    // product of 2, and so the direction (-2,0).
    b2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v1.w;
        b2Vec2 e12 = m_v2.w - m_v1.w;
        float sgn = b2Cross(e12, -m_v1.w);
        if (sgn > 0.0f)
            return b2Cross(1.0f, e12);
        return b2Cross(e12, 1.0f);
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
            case 1:
                *pA = m_v1.wA;
                *pB = m_v1.wB;
                break;
            case 2:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
                *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
                break;
            // Three vertices remain when the triangle holds the origin, meaning overlap; copying
            // pA makes the distance exactly 0 instead of a rounding remainder.
            default:
                *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
                *pB = *pA;
                break;
        }
    }

    // The simplex's size: length for two vertices, twice the signed area for three. ReadCache
    // compares it with the stored value to judge whether the cache still fits.
    float GetMetric() const
    {
        switch (m_count)
        {
            case 1: return 0.0f;
            case 2: return b2Distance(m_v1.w, m_v2.w);
            case 3: return b2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
            default: return 0.0f;
        }
    }

    // Reduces the segment to the part nearest the origin, by the origin's projection on it. With
    // w1 = (1,-1) and w2 = (1,3), d12_2 is 4 and d12_1 is 12, so the weights are 0.75 and 0.25 and
    // the closest point is (1,0).
    void Solve2()
    {
        b2Vec2 w1 = m_v1.w;
        b2Vec2 w2 = m_v2.w;
        b2Vec2 e12 = w2 - w1;

        float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            // The surviving vertex moves to the first slot, because a count of 1 is read from
            // m_v1.
            m_v1 = m_v2;
            return;
        }
        float inv_d12 = 1.0f / (d12_1 + d12_2);
        m_v1.a = d12_1 * inv_d12;
        m_v2.a = d12_2 * inv_d12;
        m_count = 2;
    }

    // Finds which vertex, edge or interior region of the triangle holds the origin's closest point
    // and drops the vertices that do not contribute. Multiplying by n123 makes the d123 signs
    // independent of the triangle's winding.
    void Solve3()
    {
        b2Vec2 w1 = m_v1.w;
        b2Vec2 w2 = m_v2.w;
        b2Vec2 w3 = m_v3.w;

        b2Vec2 e12 = w2 - w1;
        float d12_1 = b2Dot(w2, e12);
        float d12_2 = -b2Dot(w1, e12);

        b2Vec2 e13 = w3 - w1;
        float d13_1 = b2Dot(w3, e13);
        float d13_2 = -b2Dot(w1, e13);

        b2Vec2 e23 = w3 - w2;
        float d23_1 = b2Dot(w3, e23);
        float d23_2 = -b2Dot(w2, e23);

        float n123 = b2Cross(e12, e13);
        float d123_1 = n123 * b2Cross(w2, w3);
        float d123_2 = n123 * b2Cross(w3, w1);
        float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            float inv_d12 = 1.0f / (d12_1 + d12_2);
            m_v1.a = d12_1 * inv_d12;
            m_v2.a = d12_2 * inv_d12;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            float inv_d13 = 1.0f / (d13_1 + d13_2);
            m_v1.a = d13_1 * inv_d13;
            m_v3.a = d13_2 * inv_d13;
            m_count = 2;
            m_v2 = m_v3;
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v3.a = 1.0f;
            m_count = 1;
            m_v1 = m_v3;
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            float inv_d23 = 1.0f / (d23_1 + d23_2);
            m_v2.a = d23_1 * inv_d23;
            m_v3.a = d23_2 * inv_d23;
            m_count = 2;
            // The weight has to be set before this copy. The edge is then stored as v3, v2, an
            // order that makes no difference to the next solve.
            m_v1 = m_v3;
            return;
        }
        // The origin is inside. For (-1,-1), (1,-1) and (0,1), n123 is 4 and the three terms are
        // 4, 4 and 8, giving weights 0.25, 0.25 and 0.5.
        float inv_d123 = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v1.a = d123_1 * inv_d123;
        m_v2.a = d123_2 * inv_d123;
        m_v3.a = d123_3 * inv_d123;
        m_count = 3;
    }

    b2SimplexVertex m_v1, m_v2, m_v3;
    int32 m_count;
};
}

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Transform transformA = input->transformA;
    b2Transform transformB = input->transformB;

    if (proxyA->m_count <= 0 || proxyB->m_count <= 0 || proxyA->m_vertices == nullptr || proxyB->m_vertices == nullptr)
    {
        // Nothing to measure (an empty chain child or an unknown shape).
        output->pointA = transformA.p;
        output->pointB = transformB.p;
        output->distance = 0.0f;
        output->iterations = 0;
        cache->count = 0;
        cache->metric = 0.0f;
        return;
    }

    b2Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    b2SimplexVertex* vertices = &simplex.m_v1;

    int32 saveA[3], saveB[3];
    int32 iter = 0;
    while (iter < b2_maxDistanceIterations)
    {
        // Saved before the solve, which may drop vertices, so that the duplicate test also sees
        // those just dropped.
        int32 saveCount = simplex.m_count;
        for (int32 i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        switch (simplex.m_count)
        {
            case 2: simplex.Solve2(); break;
            case 3: simplex.Solve3(); break;
            default: break;
        }
        if (simplex.m_count == 3)
            break;

        // A vanishing direction means the origin lies on the simplex, so the cores touch and no
        // further support point can be chosen.
        b2Vec2 d = simplex.GetSearchDirection();
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        // At most two vertices are left after the break on three, so the new one still fits the
        // simplex.
        b2SimplexVertex* vertex = vertices + simplex.m_count;
        // The point of B minus A furthest along d takes B's support along d and A's along -d. The
        // directions are rotated into each shape's own frame because the proxies hold local
        // vertices.
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;

        ++iter;

        bool duplicate = false;
        for (int32 i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        // A repeated pair brings no progress, so the simplex is already the closest one. Leaving
        // before the count grows keeps the repeat out of it.
        if (duplicate)
            break;
        ++simplex.m_count;
    }

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        // With core distance 5 and radii 1 and 2, pointA moves 1 towards B, pointB moves 2 back,
        // and 2 remains. Otherwise the rounded shapes touch or overlap, and both points become the
        // midpoint at distance 0.
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32 indexA, const b2Shape* shapeB, int32 indexB, const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;

    // A count of 0 is enough to start: ReadCache looks at the metric only for more than one cached
    // vertex.
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    // The small tolerance makes shapes that just touch count as overlapping.
    return output.distance < 10.0f * b2_epsilon;
}
