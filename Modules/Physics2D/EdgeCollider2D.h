#pragma once

// The edge collider: an open line of points that becomes one chain shape, rounded by its edge
// radius plus the contact offset. Main thread.

#include "Modules/Physics2D/Collider2D.h"

class Polygon2D;

class EdgeCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(EdgeCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix) override;

    // Fewer than 2 points (or none) change nothing and answer false; otherwise the points replace
    // the line (a non-finite point is stored as (0, 0)) and the collider is rebuilt.
    bool SetPoints(const Vector2f* points, size_t count);
    // The polygon's first path becomes the line; a polygon without a path changes nothing.
    void OnSetPolygon2D(const Polygon2D& polygon);

    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

    // Two consecutive placed points closer than this (squared) are one point.
    static constexpr float kWeldDistance2 = 5.025e-5f;
    static constexpr float kMaxEdgeRadius = 1000000.0f;

private:
    void SetDefaultPoints();

    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points;
};
