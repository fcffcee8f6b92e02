#pragma once

// Reference computations for the math tests, in double precision and written independently of
// the engine code (rotation matrices from angles, products, inverses by cofactors).
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

namespace mathtest
{
struct Mat3d
{
    double m[3][3]; // m[row][column]
};

inline Mat3d Mul(const Mat3d& a, const Mat3d& b)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline Mat3d AxisRotation(int axis, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    Mat3d r{};
    if (axis == 0)
        r = Mat3d{ { { 1, 0, 0 }, { 0, c, -s }, { 0, s, c } } };
    else if (axis == 1)
        r = Mat3d{ { { c, 0, s }, { 0, 1, 0 }, { -s, 0, c } } };
    else
        r = Mat3d{ { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
    return r;
}

// Rotation matrix of a quaternion, from the rotation formula q·v·q⁻¹ applied to the three axes.
inline Mat3d QuatToMat(const Quaternionf& qf)
{
    double x = qf.x, y = qf.y, z = qf.z, w = qf.w;
    Mat3d r{};
    for (int axis = 0; axis < 3; ++axis)
    {
        double v[3] = { 0, 0, 0 };
        v[axis] = 1;
        // t = 2 u × v; v' = v + w t + u × t
        double t[3] = { 2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0]) };
        double c[3] = { y * t[2] - z * t[1], z * t[0] - x * t[2], x * t[1] - y * t[0] };
        for (int i = 0; i < 3; ++i)
            r.m[i][axis] = v[i] + w * t[i] + c[i];
    }
    return r;
}

inline double MaxDiff(const Mat3d& a, const Mat3d& b)
{
    double d = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d = std::max(d, std::fabs(a.m[i][j] - b.m[i][j]));
    return d;
}

// Full 4x4 product in double of column-major float matrices.
inline void Mul4(const float* a, const float* b, double* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += double(a[r + 4 * k]) * double(b[k + 4 * c]);
            out[r + 4 * c] = s;
        }
}

inline double MaxDiffFromIdentity(const double* m)
{
    double d = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d = std::max(d, std::fabs(m[r + 4 * c] - (r == c ? 1.0 : 0.0)));
    return d;
}

inline bool SameRotation(const Quaternionf& a, const Quaternionf& b, double tolerance)
{
    double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    return std::fabs(std::fabs(d) - 1.0) <= tolerance;
}

// Small deterministic generator for sampled test inputs.
struct Lcg
{
    unsigned long long state;
    explicit Lcg(unsigned long long seed) : state(seed) {}
    double Next01()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    }
    float Range(float lo, float hi) { return float(lo + (hi - lo) * Next01()); }
};
}
