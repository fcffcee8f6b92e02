/*
 * Implements the shape interface for a capsule by moving its two end centres through the
 * transform, or the query point into local space, and passing them with m_radius to shared capsule
 * helpers.
 */
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"

#include <new>

static_assert(sizeof(b2CapsuleShape) == 32, "the fixture frees capsules as 32-byte blocks");

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CapsuleShape));
    // Constructing in place must come before the assignment, which copies the fields but not the
    // virtual table pointer.
    b2CapsuleShape* clone = new (mem) b2CapsuleShape;
    *clone = *this;
    return clone;
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2CapsuleContainsPoint(m_p1, m_p2, m_radius, b2MulT(xf, p));
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32) const
{
    return b2CapsuleRayCast(output, input, b2Mul(xf, m_p1), b2Mul(xf, m_p2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32, bool) const
{
    b2CapsuleAABB(aabb, b2Mul(xf, m_p1), b2Mul(xf, m_p2), m_radius);
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    float length = b2Distance(m_p1, m_p2);
    float r = m_radius;
    // The body is a box of length by 2r, and the two half discs make one full disc: with r 1 and
    // length 2 the areas are 4 and b2_pi.
    float rectangleArea = 2.0f * r * length;
    float capArea = b2_pi * r * r;
    float rectangleMass = density * rectangleArea;
    float capMass = density * capArea;
    massData->mass = rectangleMass + capMass;
    massData->center = 0.5f * (m_p1 + m_p2);
    massData->area = rectangleArea + capArea;
    massData->I = rectangleMass * (length * length + r * r) / 12.0f
        + capMass * (0.25f * length * length + 0.5f * r * r)
        + massData->mass * b2Dot(massData->center, massData->center);
}
