/*
 * A three-float vector with component-wise arithmetic, products, interpolation and several ways to
 * normalise. Normalize is the plain division, NormalizeSafe adds a fallback for short vectors, and
 * NormalizeRobust also handles extreme magnitudes and can report the inverse length.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"

struct Vector3f
{
    // Not set by the default constructor. operator[] and GetPtr treat the members as an array of
    // three, so their order and type must not change.
    float x, y, z;

    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three floats, so v must point to at least that many. It is explicit to keep a bare
    // pointer from turning into a vector unnoticed.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    static const Vector3f infinityVec;
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};
static_assert(sizeof(Vector3f) == 12, "Vector3f is copied as three raw floats");

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the operands matters: x cross y is z, and swapping them negates the result.
// Parallel vectors give zero.
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The squares overflow to infinity once a component passes roughly 1.8e19, and Magnitude inherits
// that limit.
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
// No guard: a zero vector gives NaNs. Use NormalizeSafe or NormalizeRobust where that can happen.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
// Vectors no longer than 0.00001 return the fallback, which is zero by default, so callers cannot
// assume a unit result. A NaN length fails the comparison and also takes the fallback.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f(0, 0, 0))
{
    float mag = Magnitude(v);
    return mag > 0.00001f ? v / mag : fallback;
}
// t is not clamped. At t = 1 the result is a + (b - a), which rounding can make slightly different
// from b.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// Works per component, so the result may be neither input: (1, 5, 2) and (3, 4, 2) give (1, 4, 2).
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Accepts points within a distance of epsilon. Differences of 0.8e-6 in two components make about
// 1.13e-6 in total and fail the default.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = 0.000001f)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}

// Normalises without overflow or underflow for tiny or huge vectors. Components whose magnitude
// is at most epsilon count as 0; a vector that is all such components gives (0, 1, 0) and an
// inverse length of 0. Callers pass 1e-16.
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon);
// Uses an epsilon of 1e-16 and discards the inverse length, so a caller cannot tell the fallback
// (0, 1, 0) from a real upward vector.
Vector3f NormalizeRobust(const Vector3f& v);
