/*
 * Declares the edge shape: a single-child shape held by its two end points in local coordinates,
 * built at the skin radius, placed with Set, and cloned and queried through the b2Shape interface.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Shape.h"

// A segment with optional ghost vertices that smooth contacts along a chain.
class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape()
    {
        m_type = e_edge;
        m_radius = b2_polygonRadius;
        m_vertex0.SetZero(); m_vertex1.SetZero(); m_vertex2.SetZero(); m_vertex3.SetZero();
        m_hasVertex0 = false;
        m_hasVertex3 = false;
    }

    // Also drops both ghost vertices by clearing their flags; their old coordinates stay, so
    // m_vertex0 and m_vertex3 mean something only while the matching flag is true.
    void Set(const b2Vec2& v1, const b2Vec2& v2) { m_vertex1 = v1; m_vertex2 = v2; m_hasVertex0 = false; m_hasVertex3 = false; }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinnedEdgeRadius(m_radius); }

    b2Vec2 m_vertex1, m_vertex2;
    b2Vec2 m_vertex0, m_vertex3;
    bool m_hasVertex0, m_hasVertex3;
};
