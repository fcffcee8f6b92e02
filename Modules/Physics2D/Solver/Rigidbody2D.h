#pragma once

// The part of the 2D physics module's body component that the solver's mass reset reads and
// writes. The module derives its component from it; a body without one keeps the solver's mass.

#include "Modules/Physics2D/Solver/b2Math.h"

class Rigidbody2D
{
public:
    virtual ~Rigidbody2D() {}
    // Re-applies the component's position and rotation constraints after a mass change.
    virtual void ApplyConstraints(bool fromComponent) { (void)fromComponent; }

    float mass = 1.0f;
    bool useAutoMass = false;
    bool hasCenterOfMass = false;
    b2Vec2 centerOfMass = b2Vec2(0.0f, 0.0f);
    bool hasInertia = false;
    float inertia = 0.0f;
};
