/*
 * A two-float vector with component-wise arithmetic, plus free functions that take and return it
 * by value or plain float. Lengths build on one another: Magnitude uses SqrMagnitude, which uses
 * Dot.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"

struct Vector2f
{
    /* Left uninitialised by the default constructor. Indexing and raw copies rely on the order x,
       y without padding. */
    float x, y;

    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    /* There is no bounds check; i must be 0 or 1. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    /* Exact comparison: 0 equals -0, and a vector holding a NaN is not equal even to itself. Use
       CompareApproximately for computed values. */
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    static const Vector2f infinity;
    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};
static_assert(sizeof(Vector2f) == 8, "Vector2f is copied as two raw floats");

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
/* t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10 with t = 1.5 gives 15. */
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }

/* Tests the distance between the points, not each component, and compares squares to avoid a root.
   The default epsilon of 1e-6 becomes a limit of 1e-12. */
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = 0.000001f)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
