/*
 * Supplies the value types and inline operations on which the solver's geometry rests. Matrices
 * are stored by columns, rotations as a sine and cosine pair, and transforms as a rotation
 * followed by a translation. b2Mul applies a rotation or transform and b2MulT applies its inverse.
 * Default constructors leave the members uninitialised, so a value must be set before it is read.
 */
#pragma once

// Vectors, rotations, transforms, small matrices and sweeps of the 2D solver.

#include "Modules/Physics2D/Solver/b2Settings.h"

#include <cmath>

// False for NaN as well as for both infinities.
inline bool b2IsValid(float x) { return std::isfinite(x); }
inline float b2Sqrt(float x) { return std::sqrt(x); }
inline float b2Atan2(float y, float x) { return std::atan2(y, x); }

struct b2Vec2
{
    b2Vec2() {}
    b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero() { x = 0.0f; y = 0.0f; }
    void Set(float x_, float y_) { x = x_; y = y_; }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    // Index 0 is x and 1 is y. This relies on y lying directly after x, and the index is not
    // checked.
    float operator()(int32 i) const { return (&x)[i]; }
    float& operator()(int32 i) { return (&x)[i]; }
    void operator+=(const b2Vec2& v) { x += v.x; y += v.y; }
    void operator-=(const b2Vec2& v) { x -= v.x; y -= v.y; }
    void operator*=(float a) { x *= a; y *= a; }
    float Length() const { return b2Sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Scales to unit length and returns the old length; shorter than epsilon stays as it is.
    float Normalize()
    {
        float length = Length();
        // Leaves very short vectors alone, as dividing by their length would blow up. A caller can
        // tell this case by the returned zero.
        if (length < b2_epsilon)
            return 0.0f;
        float invLength = 1.0f / length;
        x *= invLength;
        y *= invLength;
        return length;
    }
    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }
    // Turns the vector a quarter turn counter-clockwise: (1, 0) becomes (0, 1).
    b2Vec2 Skew() const { return b2Vec2(-y, x); }

    float x, y;
};

struct b2Vec3
{
    b2Vec3() {}
    b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
    void SetZero() { x = 0.0f; y = 0.0f; z = 0.0f; }
    void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v) { x += v.x; y += v.y; z += v.z; }
    void operator-=(const b2Vec3& v) { x -= v.x; y -= v.y; z -= v.z; }
    void operator*=(float s) { x *= s; y *= s; z *= s; }

    float x, y, z;
};

// Columns are ex and ey, so the element in row 1, column 2 is ey.x.
struct b2Mat22
{
    b2Mat22() {}
    b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}
    // Solves A * x = b without forming the inverse. With columns (2, 0) and (0, 4) and b (2, 4),
    // the determinant is 8 and the result (1, 1). A singular matrix gives the zero vector.
    b2Vec2 Solve(const b2Vec2& b) const
    {
        float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
    }
    void SetZero() { ex.SetZero(); ey.SetZero(); }
    // A singular matrix gives the zero matrix.
    b2Mat22 GetInverse() const
    {
        float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        b2Mat22 B;
        B.ex.x = det * d;
        B.ey.x = -det * b;
        B.ex.y = -det * c;
        B.ey.y = det * a;
        return B;
    }

    b2Vec2 ex, ey;
};

struct b2Mat33
{
    b2Mat33() {}
    b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}
    void SetZero() { ex.SetZero(); ey.SetZero(); ez.SetZero(); }

    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* M) const;
    void GetSymInverse33(b2Mat33* M) const;

    b2Vec3 ex, ey, ez;
};

// Keeping the sine and cosine means that rotating a vector costs only multiplications and
// additions. The pair must stay of unit length for b2MulT to be the inverse of b2Mul.
struct b2Rot
{
    b2Rot() {}
    explicit b2Rot(float angle) { s = std::sin(angle); c = std::cos(angle); }
    void Set(float angle) { s = std::sin(angle); c = std::cos(angle); }
    void SetIdentity() { s = 0.0f; c = 1.0f; }
    // The result lies between -pi and pi, so whole turns are lost; b2Sweep keeps plain angles
    // instead.
    float GetAngle() const { return b2Atan2(s, c); }
    b2Vec2 GetXAxis() const { return b2Vec2(c, s); }
    b2Vec2 GetYAxis() const { return b2Vec2(-s, c); }

    float s, c;
};

struct b2Transform
{
    b2Transform() {}
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}
    void SetIdentity() { p.SetZero(); q.SetIdentity(); }
    void Set(const b2Vec2& position, float angle) { p = position; q.Set(angle); }

    b2Vec2 p;
    b2Rot q;
};

inline float b2Dot(const b2Vec2& a, const b2Vec2& b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product: positive when b lies counter-clockwise from a.
inline float b2Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }
// The order of the arguments decides the sign. For (1, 0) and 1 this gives (0, -1), while the
// overload below gives (0, 1), which is the velocity of a point at that offset under angular
// velocity 1.
inline b2Vec2 b2Cross(const b2Vec2& a, float s) { return b2Vec2(s * a.y, -s * a.x); }
inline b2Vec2 b2Cross(float s, const b2Vec2& a) { return b2Vec2(-s * a.y, s * a.x); }
inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x + b.x, a.y + b.y); }
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x - b.x, a.y - b.y); }
inline b2Vec2 operator*(float s, const b2Vec2& a) { return b2Vec2(s * a.x, s * a.y); }
// Compares exactly, with no tolerance.
inline bool operator==(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const b2Vec2& a, const b2Vec2& b) { return a.x != b.x || a.y != b.y; }
inline float b2Distance(const b2Vec2& a, const b2Vec2& b) { return (a - b).Length(); }
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b) { b2Vec2 c = a - b; return b2Dot(c, c); }

inline b2Vec3 operator*(float s, const b2Vec3& a) { return b2Vec3(s * a.x, s * a.y, s * a.z); }
inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float b2Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }
inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v) { return v.x * A.ex + v.y * A.ey + v.z * A.ez; }

// Adds the angles by the sum formulas, without calling sine or cosine.
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// Gives the angle of r minus that of q, so it expresses r in the frame of q.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }

inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    float x = (T.q.c * v.x - T.q.s * v.y) + T.p.x;
    float y = (T.q.s * v.x + T.q.c * v.y) + T.p.y;
    return b2Vec2(x, y);
}
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    // The translation is removed before the rotation is undone, the reverse of the order in b2Mul.
    float px = v.x - T.p.x;
    float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// The transform of B's frame seen from A's: A^-1 * B.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B)
{
    b2Transform C;
    C.q = b2MulT(A.q, B.q);
    C.p = b2MulT(A.q, B.p - A.p);
    return C;
}
// Applies B first and then A, so swapping the arguments gives another transform.
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B)
{
    b2Transform C;
    C.q = b2Mul(A.q, B.q);
    C.p = b2Mul(A.q, B.p) + A.p;
    return C;
}

inline b2Vec2 b2Abs(const b2Vec2& a) { return b2Vec2(std::fabs(a.x), std::fabs(a.y)); }
template<typename T> inline T b2Min(T a, T b) { return a < b ? a : b; }
template<typename T> inline T b2Max(T a, T b) { return a > b ? a : b; }
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Min(a.x, b.x), b2Min(a.y, b.y)); }
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Max(a.x, b.x), b2Max(a.y, b.y)); }
// If low is above high the result is low, because the lower bound is applied last: 5 clamped to 2
// and 1 gives 2.
template<typename T> inline T b2Clamp(T a, T low, T high) { return b2Max(low, b2Min(a, high)); }
template<typename T> inline void b2Swap(T& a, T& b) { T tmp = a; a = b; b = tmp; }

// The motion of a body's centre of mass over one step.
struct b2Sweep
{
    // The transform at beta in [0, 1] of the step.
    void GetTransform(b2Transform* xf, float beta) const
    {
        // Here p is the interpolated centre of mass, not yet the body's origin.
        xf->p = (1.0f - beta) * c0 + beta * c;
        float angle = (1.0f - beta) * a0 + beta * a;
        xf->q.Set(angle);
        // Steps back from the centre of mass to the body's origin. The rotation has to be set
        // before this line, since the offset turns with the body.
        xf->p -= b2Mul(xf->q, localCenter);
    }
    // Moves the start of the sweep forward to alpha.
    void Advance(float alpha)
    {
        // Rescales alpha to the part of the sweep still left: from alpha0 0.2 to alpha 0.6 beta is
        // 0.5, so the start moves halfway to the end. alpha0 must be below 1, or this divides by
        // zero.
        float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    // Removes whole turns from the angles (keeps them small for the sine and cosine).
    void Normalize()
    {
        float twoPi = 2.0f * b2_pi;
        // Rounding down brings a0 into one turn from zero, also when it is negative: 7 becomes
        // about 0.717 and -1 about 5.283.
        float d = twoPi * std::floor(a0 / twoPi);
        a0 -= d;
        // The same amount is taken from both angles, so the rotation over the step is unchanged,
        // and a itself may lie outside that one turn.
        a -= d;
    }

    // Centre of mass in the body's own frame, while c0 and c are in world coordinates.
    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0, a;
    // The fraction of the step at which c0 and a0 hold.
    float alpha0;
};
