/*
 * Serializes a 2D surface's friction and bounciness and pulls both into range in CheckConsistency;
 * loading, Reset and the inline setters store values without clamping them.
 */
#include "Modules/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(PhysicsMaterial2D, 62, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)
INSTANTIATE_TEMPLATE_TRANSFER(PhysicsMaterial2D)

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Friction(0.4f), m_Bounciness(0.0f)
{
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

namespace
{
float ClampMaterial2DValue(float value)
{
    // A NaN would pass both comparisons of a clamp and poison every contact it mixes into.
    if (std::isnan(value))
        return PhysicsMaterial2D::kMinValue;
    // Out-of-range input lands on the nearer bound: -0.5 becomes 0, and 250000 or positive
    // infinity becomes 100000.
    return std::clamp(value, PhysicsMaterial2D::kMinValue, PhysicsMaterial2D::kMaxValue);
}
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterial2DValue(m_Friction);
    m_Bounciness = ClampMaterial2DValue(m_Bounciness);
}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    // These two values repeat the constructor's initialisers, so a change of default has to be
    // made in both places.
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}
