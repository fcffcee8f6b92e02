/*
 * Converts rotations between quaternions, matrices, axis-angle pairs and look directions, and
 * blends quaternions. One template writes both matrix sizes; 4x4 input is narrowed to 3x3, and a
 * look rotation is built as a matrix, then converted the same way. The formulas expect unit
 * quaternions and pure rotation matrices.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Rotation part of q (not normalised) written through an accessor (row, column).
template<class Setter>
void WriteRotation(const Quaternionf& q, Setter set)
{
    // Column c is where axis c lands: 90° about z has z = w ≈ 0.7071, so column 0 is (0, 1, 0).
    float x = q.x, y = q.y, z = q.z, w = q.w;
    set(0, 0, 1.0f - 2.0f * (y * y + z * z));
    set(1, 0, 2.0f * (x * y + w * z));
    set(2, 0, 2.0f * (x * z - w * y));
    set(0, 1, 2.0f * (x * y - w * z));
    set(1, 1, 1.0f - 2.0f * (x * x + z * z));
    set(2, 1, 2.0f * (y * z + w * x));
    set(0, 2, 2.0f * (x * z + w * y));
    set(1, 2, 2.0f * (y * z - w * x));
    set(2, 2, 1.0f - 2.0f * (x * x + y * y));
}
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out)
{
    WriteRotation(q, [&out](int r, int c, float v) { out.Get(r, c) = v; });
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    WriteRotation(q, [&out](int r, int c, float v) { out.Get(r, c) = v; });
    // WriteRotation fills only the upper 3x3; these make the matrix affine with no translation.
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(0, 3) = 0.0f;
    out.Get(1, 3) = 0.0f;
    out.Get(2, 3) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation, trace + 1 is 4w², so here root exceeds 1 and is a stable divisor.
    if (trace > 0.0f)
    {
        float root = std::sqrt(trace + 1.0f);
        out.w = 0.5f * root;
        float k = 0.5f / root;
        out.x = (m.Get(2, 1) - m.Get(1, 2)) * k;
        out.y = (m.Get(0, 2) - m.Get(2, 0)) * k;
        out.z = (m.Get(1, 0) - m.Get(0, 1)) * k;
    }
    else
    {
        static const int next[3] = { 1, 2, 0 };
        // Picking the largest diagonal element keeps root away from zero. 180° about x has
        // diagonal (1, −1, −1): i = 0, root = 2, giving x = 1, w = 0.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = next[i];
        int k = next[j];
        float root = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        out[i] = 0.5f * root;
        float s = 0.5f / root;
        out.w = (m.Get(k, j) - m.Get(j, k)) * s;
        out[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        out[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    out = out / Magnitude(out);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    MatrixToQuaternion(Matrix3x3f(m), out);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float d = Dot(a, b);
    // q and −q are the same rotation, so flipping b selects the shorter arc.
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }
    // sin(angle) nears 0 as d nears 1, so from 0.95 up (within about 18°) a normalised linear
    // blend avoids dividing by it.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinA = std::sin((1.0f - t) * angle);
        float sinB = std::sin(t * angle);
        float sinAngle = std::sin(angle);
        return Quaternionf(
            (a.x * sinA + b.x * sinB) / sinAngle,
            (a.y * sinA + b.y * sinB) / sinAngle,
            (a.z * sinA + b.z * sinB) / sinAngle,
            (a.w * sinA + b.w * sinB) / sinAngle);
    }
    Quaternionf r = a + (b - a) * t;
    return r / Magnitude(r);
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    Quaternionf r = a + (target - a) * t;
    return NormalizeSafe(r);
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // Half, because q·v·q⁻¹ applies the quaternion twice.
    float half = angle * 0.5f;
    float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    // On failure *out is left untouched.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *out);
    return true;
}
