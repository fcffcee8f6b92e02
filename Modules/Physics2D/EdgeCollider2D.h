#pragma once

// The edge collider: registered with its final id and base now; its points and the shapes made
// from them come with its own stored fields.

#include "Modules/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    ZOLVA_DECLARE_CLASS(EdgeCollider2D, Collider2D)
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    int GetCompositeCapability() const override { return 0; }
    // Until its points are stored it has no geometry.
    bool CreateShapes(dynamic_array<b2Shape*>&, const Matrix4x4f&) override
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
};
