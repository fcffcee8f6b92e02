#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

// Constant initialisation means these are ready before any dynamic initialiser runs, so start-up
// code in other places can use them.
constinit const Matrix3x3f Matrix3x3f::identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
constinit const Matrix3x3f Matrix3x3f::zero(0, 0, 0, 0, 0, 0, 0, 0, 0);

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    // Source indices 3, 7 and 11 are skipped: they hold the 4x4 bottom row.
    m_Data[0] = m.m_Data[0]; m_Data[1] = m.m_Data[1]; m_Data[2] = m.m_Data[2];
    m_Data[3] = m.m_Data[4]; m_Data[4] = m.m_Data[5]; m_Data[5] = m.m_Data[6];
    m_Data[6] = m.m_Data[8]; m_Data[7] = m.m_Data[9]; m_Data[8] = m.m_Data[10];
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + 3 * c] *= s[c];
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The widened matrix has 0, 0, 0, 1 as its last row and column, so the upper-left part of its
    // inverse is exactly the 3x3 inverse.
    Matrix4x4f m(*this);
    bool success = InvertMatrix4x4Full(m, m);
    *this = Matrix3x3f(m);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    bool success = Invert();
    Transpose();
    return success;
}

void Matrix3x3f::Transpose()
{
    // Visits only the elements above the diagonal; covering all nine would swap each pair twice
    // and undo the transpose.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
}

float Matrix3x3f::GetDeterminant() const
{
    double m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2);
    double m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2);
    double m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2);
    double r = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    return static_cast<float>(r);
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    // Results are collected apart so that b may be this same matrix.
    float res[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            res[r + 3 * c] = Get(r, 0) * b.Get(0, c) + Get(r, 1) * b.Get(1, c) + Get(r, 2) * b.Get(2, c);
    for (int i = 0; i < 9; ++i)
        m_Data[i] = res[i];
    return *this;
}

void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    float e = Dot(from, to);
    // For nearly parallel vectors the cross product below tends to zero and h would become 0 / 0.
    if (static_cast<double>(e) > 0.999999)
    {
        out = Matrix3x3f::identity;
        return;
    }

    if (static_cast<double>(e) < -0.999999)
    {
        // Half turn about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // The first choice of axis vanishes when from lies along x, so another perpendicular is
        // used.
        if (from.z * from.z + from.y * from.y < 1e-6f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        Vector3f up = Cross(left, from);
        // Keeps up and negates from and left. For from = (1, 0, 0), left is (0, 0, 1), up is (0,
        // 1, 0) and the result is diag(-1, 1, -1).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = up[r] * up[c] - from[r] * from[c] - left[r] * left[c];
        return;
    }

    Vector3f v = Cross(from, to);
    // For unit inputs Dot(v, v) is 1 - e², so h equals 1 / (1 + e). Turning x onto y gives e = 0,
    // v = (0, 0, 1), h = 1 and a first column of (0, 1, 0).
    float h = (1.0f - e) / Dot(v, v);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = h * v[r] * v[c];
    out.Get(0, 0) += e;
    out.Get(1, 1) += e;
    out.Get(2, 2) += e;
    // Cross-product matrix of v.
    out.Get(0, 1) -= v.z;
    out.Get(0, 2) += v.y;
    out.Get(1, 0) += v.z;
    out.Get(1, 2) -= v.x;
    out.Get(2, 0) -= v.y;
    out.Get(2, 1) += v.x;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float mag = Magnitude(forward);
    if (mag < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f f = forward / mag;
    Vector3f r = Cross(up, f);
    float rmag = Magnitude(r);
    // A zero up ends here too, since its cross product is also zero.
    if (rmag < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    r = r / rmag;
    // Rebuilt from f and r, so up only needs to lie roughly in the right direction: forward is
    // kept exactly and up is tilted to fit.
    Vector3f u = Cross(f, r);
    if (std::fabs(SqrMagnitude(u) - 1.0f) > 1e-6f)
        return false;
    out->SetBasis(r, u, f);
    return true;
}
