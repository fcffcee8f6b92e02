#pragma once

#include "Runtime/Math/Vector3.h"

// normal · p + distance is the signed distance of p (in units of |normal|): a point is in front
// when it is >= 0 and behind when it is < 0.
struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    bool GetSide(const Vector3f& p) const { return GetDistanceToPoint(p) >= 0.0f; }

    // The plane through the point with the given normal.
    void SetNormalAndPosition(const Vector3f& inNormal, const Vector3f& point)
    {
        normal = inNormal;
        distance = -Dot(inNormal, point);
    }
};
static_assert(sizeof(Plane) == 16, "Plane is four raw floats");

// Four planes rearranged for 4-wide evaluation: the four normals' x, y and z, then the four
// distances.
struct PlaneGroup
{
    alignas(16) float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};
static_assert(sizeof(PlaneGroup) == 64, "PlaneGroup is four rows of four floats");
