/*
 * Answers point, ray, box and mass queries for a segment whose ends are in local coordinates, and
 * clones it into block-allocator memory. The edge is treated as a capsule, a segment with a
 * radius, except that a ray against a thin edge uses a plain segment test.
 */
#include "Modules/Physics2D/Solver/b2EdgeShape.h"

#include <new>

static_assert(sizeof(b2EdgeShape) == 56, "the fixture frees edges as 56-byte blocks");

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2EdgeShape));
    // Constructed in place first because assignment alone would not set up the virtual table
    // pointer in raw memory.
    b2EdgeShape* clone = new (mem) b2EdgeShape;
    *clone = *this;
    return clone;
}

bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2CapsuleContainsPoint(m_vertex1, m_vertex2, m_radius, b2MulT(xf, p));
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32) const
{
    // Only radius beyond b2_polygonRadius counts as thickness here, so a default edge, whose
    // radius equals it, takes the thin path below.
    if (m_radius > b2_polygonRadius)
        return b2CapsuleRayCast(output, input, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius - b2_polygonRadius);

    // A thin edge: the two-sided segment test in the edge's frame.
    b2RayCastInput local;
    local.p1 = b2MulT(xf, input.p1);
    local.p2 = b2MulT(xf, input.p2);
    local.maxFraction = input.maxFraction;
    b2RayCastOutput hit;
    if (!b2SegmentIntersection(&hit, local, m_vertex1, m_vertex2))
        return false;
    // Written negated so that a NaN fraction is rejected too.
    if (!(hit.fraction <= input.maxFraction))
        return false;
    output->fraction = hit.fraction;
    output->normal = b2Mul(xf.q, hit.normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32, bool includeEdgeRadius) const
{
    b2CapsuleAABB(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), includeEdgeRadius ? GetEdgeRadius() : 0.0f);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    // A segment encloses no area, so it adds no mass whatever the density.
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
