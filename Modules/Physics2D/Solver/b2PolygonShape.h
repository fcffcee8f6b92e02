#pragma once

#include "Modules/Physics2D/Solver/b2Shape.h"

// A convex, counter-clockwise polygon of 2 to 8 vertices (2 only for segments that capsules
// and chain segments present to the polygon routines).
class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape() { m_type = e_polygon; m_radius = b2_polygonRadius; m_count = 0; m_centroid.SetZero(); }

    // The convex hull of the points. Kept as the solver has always done it: only the first 8
    // points are read, and input without 3 distinct, non-collinear points becomes the 2 x 2 box.
    void Set(const b2Vec2* points, int32 count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    void SetAsSegment(const b2Vec2& a, const b2Vec2& b);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32 GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinnedEdgeRadius(m_radius); }

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32 m_count;
};
