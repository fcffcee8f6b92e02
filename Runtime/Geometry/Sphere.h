/*
 * Holds a sphere in 16 bytes; a local one declared without arguments has an indeterminate radius
 * until it is assigned.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

struct Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}

    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
};
static_assert(sizeof(Sphere) == 16, "Sphere is four raw floats");
