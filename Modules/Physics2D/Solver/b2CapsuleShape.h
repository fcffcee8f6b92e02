/*
 * Declares a single-child shape held as two local points plus the inherited radius, with nothing
 * on the heap, so plain assignment copies it whole.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Shape.h"

// A segment swept by m_radius; m_p1 and m_p2 are the centres of its end caps.
class b2CapsuleShape : public b2Shape
{
public:
    // Both centres start at the origin, so until they are set the shape acts as a small disc of
    // radius b2_polygonRadius.
    b2CapsuleShape() { m_type = e_capsule; m_radius = b2_polygonRadius; m_p1.SetZero(); m_p2.SetZero(); }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return m_radius; }

    b2Vec2 m_p1;
    b2Vec2 m_p2;
};
