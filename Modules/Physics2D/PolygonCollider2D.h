#pragma once

// The polygon collider: registered with its final id and base now; its paths and the shapes made
// from them come with its own stored fields.

#include "Modules/Physics2D/Collider2D.h"

class PolygonCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    int GetCompositeCapability() const override { return 2; }
    // Until its paths are stored it has no geometry.
    bool CreateShapes(dynamic_array<b2Shape*>&, const Matrix4x4f&) override
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
};
