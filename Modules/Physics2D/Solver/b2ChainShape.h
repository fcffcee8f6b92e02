#pragma once

#include "Modules/Physics2D/Solver/b2Shape.h"

class b2EdgeShape;

// A free-form line of segments; each child is one segment seen as an edge with ghosts.
class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Copies the vertices (at least 2; fewer is refused with an error in the log).
    void CreateChain(const b2Vec2* vertices, int32 count);
    void GetChildEdge(b2EdgeShape* edge, int32 index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return m_count > 1 ? m_count - 1 : 0; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinnedEdgeRadius(m_radius); }

    b2Vec2* m_vertices;
    int32 m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;
};
