#pragma once

// The surface values a 2D collider gives its fixtures: friction and bounciness (restitution).
// Colliders read them when they make their fixtures or when the material is assigned, so fixtures
// made earlier keep the values they were given; the material sends no change notice.

#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    ZOLVA_DECLARE_CLASS(PhysicsMaterial2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction) { m_Friction = friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness) { m_Bounciness = bounciness; }

    // Both values are kept within these bounds by CheckConsistency.
    static constexpr float kMinValue = 0.0f;
    static constexpr float kMaxValue = 100000.0f;

private:
    float m_Friction;
    float m_Bounciness;
};
