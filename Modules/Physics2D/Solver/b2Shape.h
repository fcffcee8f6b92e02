#pragma once

// The base of the solver's shapes: the geometry a fixture clones and owns.

#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2Collision.h"

class b2Shape
{
public:
    enum Type { e_circle = 0, e_edge = 1, e_polygon = 2, e_chain = 3, e_capsule = 4, e_typeCount = 5 };

    virtual ~b2Shape() {}
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32 GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;
    // The rounding beyond the skin for polygons, edges and chains (the skin itself when there
    // is none); the radius for circles and capsules.
    virtual float GetEdgeRadius() const = 0;

    Type GetType() const { return (Type)m_type; }

    int32 m_type;
    float m_radius;
};

// The rounding of a polygon, edge or chain radius: what lies beyond the skin, or the radius
// itself when it is no larger than the skin.
inline float b2SkinnedEdgeRadius(float radius)
{
    return radius <= b2_polygonRadius ? radius : radius - b2_polygonRadius;
}

// Capsule primitives in one frame (the centres c1, c2 and the point or ray in that frame).
bool b2CapsuleContainsPoint(const b2Vec2& c1, const b2Vec2& c2, float radius, const b2Vec2& p);
bool b2CapsuleRayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& c1, const b2Vec2& c2, float radius);
void b2CapsuleAABB(b2AABB* aabb, const b2Vec2& c1, const b2Vec2& c2, float radius);
