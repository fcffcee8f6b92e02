/*
 * Builds, combines, inverts and classifies column-major 4x4 matrices. The builders write a whole
 * matrix, whereas Scale, Translate and operator*= multiply on the right, so the newly added
 * transform acts on a point first. Products, transposes and inverses gather their result in local
 * storage before writing it, which is what lets input and output be the same matrix. There are two
 * inverses: a pivoting elimination for any matrix, and a cofactor form for affine ones that relies
 * on the bottom row being 0, 0, 0, 1. Both report failure by returning false with a zeroed output.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kIdentity4x4[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
}

// Built by the constexpr constructor, so it is usable during other objects' static initialisation.
constinit const Matrix4x4f Matrix4x4f::identity(Matrix4x4f::kIdentity);

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    m_Data[0] = m.m_Data[0]; m_Data[1] = m.m_Data[1]; m_Data[2] = m.m_Data[2]; m_Data[3] = 0.0f;
    m_Data[4] = m.m_Data[3]; m_Data[5] = m.m_Data[4]; m_Data[6] = m.m_Data[5]; m_Data[7] = 0.0f;
    m_Data[8] = m.m_Data[6]; m_Data[9] = m.m_Data[7]; m_Data[10] = m.m_Data[8]; m_Data[11] = 0.0f;
    m_Data[12] = 0.0f; m_Data[13] = 0.0f; m_Data[14] = 0.0f; m_Data[15] = 1.0f;
}

bool Matrix4x4f::operator==(const Matrix4x4f& b) const
{
    // Exact comparison: 0 equals -0, and a matrix holding a NaN is not equal even to itself.
    // CompareApproximately is the tolerant form.
    for (int i = 0; i < 16; ++i)
        if (m_Data[i] != b.m_Data[i])
            return false;
    return true;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    std::memcpy(m_Data, kIdentity4x4, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    // The vectors run across the rows, making this the transpose of SetBasis for the same three
    // vectors. For orthonormal vectors that is the inverse rotation.
    Get(0, 0) = r0.x; Get(0, 1) = r0.y; Get(0, 2) = r0.z; Get(0, 3) = 0.0f;
    Get(1, 0) = r1.x; Get(1, 1) = r1.y; Get(1, 2) = r1.z; Get(1, 3) = 0.0f;
    Get(2, 0) = r2.x; Get(2, 1) = r2.y; Get(2, 2) = r2.z; Get(2, 3) = 0.0f;
    Get(3, 0) = 0.0f; Get(3, 1) = 0.0f; Get(3, 2) = 0.0f; Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetAxesAndPosition(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // w is 0 for the axes, which are directions, and 1 for the position, so that translation
    // affects points but not directions.
    SetColumn(0, Vector4f(x, 0.0f));
    SetColumn(1, Vector4f(y, 0.0f));
    SetColumn(2, Vector4f(z, 0.0f));
    SetColumn(3, Vector4f(position, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromArray(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& scale)
{
    QuaternionToMatrix(q, *this);
    // Scaling whole columns forms rotation · scale, so a point is scaled along its own axes first,
    // then rotated, then moved by the unscaled position.
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= scale.x;
        m_Data[4 + r] *= scale.y;
        m_Data[8 + r] *= scale.z;
    }
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& q)
{
    // The conjugate of a unit quaternion is its inverse. Translate multiplies on the right, so a
    // point first has position subtracted and is then rotated back, the reverse of SetTR's order.
    QuaternionToMatrix(Conjugate(q), *this);
    Translate(Vector3f(-position.x, -position.y, -position.z));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 60 degrees gives about 0.5236, whose cotangent is about
    // 1.732.
    float half = fovyDegrees * 0.5f / 360.0f * 2.0f * kPI;
    float cotangent = std::cos(half) / std::sin(half);
    // This call clears the matrix and sets m00 to the plain cotangent, so the aspect correction
    // has to follow it.
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // Negative when zNear < zFar. With 1 and 3, m22 = -2 and m23 = -3: a point at z = -1 yields -1
    // / 1 = -1 and one at z = -3 yields 3 / 3 = 1. Equal planes would divide by zero.
    float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    // Makes w equal to -z, so visible points, which lie on the negative z side, get a positive w.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float deltax = right - left;
    float deltay = top - bottom;
    float deltaz = zFar - zNear;
    // Each axis maps its range to -1..1. With left 0 and right 4, m00 is 0.5 and m03 is -1, so x =
    // 0 goes to -1 and x = 4 to 1. The z factor is negative because view depth runs along -z.
    Get(0, 0) = 2.0f / deltax;
    Get(1, 1) = 2.0f / deltay;
    Get(2, 2) = -2.0f / deltaz;
    Get(0, 3) = -(left + right) / deltax;
    Get(1, 3) = -(bottom + top) / deltay;
    Get(2, 3) = -(zNear + zFar) / deltaz;
    Get(3, 3) = 1.0f;
    return *this;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Writing straight into out would destroy operands still needed when out is a or b; operator*=
    // depends on this.
    float res[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            res[r + 4 * c] = a.m_Data[r] * b.m_Data[4 * c] + a.m_Data[r + 4] * b.m_Data[4 * c + 1]
                + a.m_Data[r + 8] * b.m_Data[4 * c + 2] + a.m_Data[r + 12] * b.m_Data[4 * c + 3];
    std::memcpy(out.m_Data, res, sizeof(res));
}

void CopyMatrix4x4f(const float* source, float* destination)
{
    float copy[16];
    std::memcpy(copy, source, sizeof(copy));
    std::memcpy(destination, copy, sizeof(copy));
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float res[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            // The bottom rows of a and b are not read, so a projection passed here loses its
            // perspective part.
            float v = a.m_Data[r] * b.m_Data[4 * c] + a.m_Data[r + 4] * b.m_Data[4 * c + 1] + a.m_Data[r + 8] * b.m_Data[4 * c + 2];
            // Only b's last column has an assumed w of 1, so only there does a's translation
            // contribute.
            if (c == 3)
                v += a.m_Data[r + 12];
            res[r + 4 * c] = v;
        }
        res[3 + 4 * c] = c == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, res, sizeof(res));
}

void TransposeMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    float res[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            res[c + 4 * r] = in.m_Data[r + 4 * c];
    std::memcpy(out.m_Data, res, sizeof(res));
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    MultiplyMatrices4x4(*this, b, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Row 3 is scaled as well, which keeps the product exact for projection matrices.
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Adds the first three columns weighted by t to the fourth. The old translation stays in the
    // sum, so t is measured along this matrix's own axes.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * t.x + m_Data[4 + r] * t.y + m_Data[8 + r] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    TransposeMatrix4x4(*this, *this);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    double m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2), m03 = Get(0, 3);
    double m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2), m13 = Get(1, 3);
    double m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2), m23 = Get(2, 3);
    double m30 = Get(3, 0), m31 = Get(3, 1), m32 = Get(3, 2), m33 = Get(3, 3);

    // The 24 signed products of the full expansion, one for each way of taking one element from
    // every row and column. Doubles limit the loss when large products cancel.
    double result =
        m03 * m12 * m21 * m30 - m02 * m13 * m21 * m30 - m03 * m11 * m22 * m30 + m01 * m13 * m22 * m30 +
        m02 * m11 * m23 * m30 - m01 * m12 * m23 * m30 - m03 * m12 * m20 * m31 + m02 * m13 * m20 * m31 +
        m03 * m10 * m22 * m31 - m00 * m13 * m22 * m31 - m02 * m10 * m23 * m31 + m00 * m12 * m23 * m31 +
        m03 * m11 * m20 * m32 - m01 * m13 * m20 * m32 - m03 * m10 * m21 * m32 + m00 * m13 * m21 * m32 +
        m01 * m10 * m23 * m32 - m00 * m11 * m23 * m32 - m02 * m11 * m20 * m33 + m01 * m12 * m20 * m33 +
        m02 * m10 * m21 * m33 - m00 * m12 * m21 * m33 - m01 * m10 * m22 * m33 + m00 * m11 * m22 * m33;
    return static_cast<float>(result);
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    float deltaZ = zFar - zNear;
    if (IsPerspective())
    {
        // The same terms as SetPerspectiveCotan, with the minus signs making up for deltaZ being
        // zFar - zNear here. The else branch matches SetOrtho. Field of view, aspect and offsets
        // in the other elements are untouched.
        Get(2, 2) = -(zNear + zFar) / deltaZ;
        Get(2, 3) = -2.0f * zFar * zNear / deltaZ;
    }
    else
    {
        Get(2, 2) = -2.0f / deltaZ;
        Get(2, 3) = -(zNear + zFar) / deltaZ;
    }
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    Vector4f r = MultiplyVector4(Vector4f(v, 1.0f));
    // Only an exact zero is refused. A point behind the viewer has a negative w and is still
    // divided, which flips its signs, and returns true.
    if (r.w == 0.0f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // Written as a negated <= so that a NaN difference counts as unequal; a plain > test would let
    // it pass. Equal infinities also fail, because their difference is NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

// Gauss-Jordan elimination on [M | I], rows swapped so that the largest remaining entry of each
// column becomes the pivot.
bool InvertMatrix4x4Full(const float* m, float* out)
{
    // Each row holds four floats of the matrix followed by four of the identity. The row
    // operations that reduce the left half to the identity turn the right half into the inverse.
    float wtmp[4][8];
    // Rows are reached through pointers, so a swap exchanges two pointers and the right half moves
    // along with the left.
    float* r0 = wtmp[0];
    float* r1 = wtmp[1];
    float* r2 = wtmp[2];
    float* r3 = wtmp[3];

    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The input is read completely before any output is written, which allows inversion in
            // place.
            wtmp[r][c] = m[r + 4 * c];
            wtmp[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }

    auto fail = [out]() {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    };
    auto swapRows = [](float*& a, float*& b) { float* t = a; a = b; b = t; };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) swapRows(r3, r2);
    // Comparing from the bottom up carries the largest entry to the top: a column of 1, 2, 3, 4
    // becomes 4, 1, 2, 3. A large pivot keeps the multipliers at or below 1 in size, which limits
    // rounding error.
    if (std::fabs(r2[0]) > std::fabs(r1[0])) swapRows(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) swapRows(r1, r0);
    // The pivot is the largest entry, so zero here means the whole column is zero and no inverse
    // exists. The comparison is exact: a nearly singular matrix still succeeds, with very large
    // values.
    if (r0[0] == 0.0f)
        return fail();

    float m1 = r1[0] / r0[0];
    float m2 = r2[0] / r0[0];
    float m3 = r3[0] / r0[0];
    // Starts at column 1 because the entries below the pivot in column 0 are not read again and
    // need not be cleared.
    for (int c = 1; c < 4; ++c)
    {
        float s = r0[c];
        r1[c] -= m1 * s;
        r2[c] -= m2 * s;
        r3[c] -= m3 * s;
    }
    for (int c = 4; c < 8; ++c)
    {
        float s = r0[c];
        // The right half starts out mostly zeros, and subtracting a multiple of zero would change
        // nothing.
        if (s != 0.0f)
        {
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) swapRows(r3, r2);
    // r0 takes no part any more: it is the finished pivot row of column 0, and moving it would
    // bring back the eliminated entries.
    if (std::fabs(r2[1]) > std::fabs(r1[1])) swapRows(r2, r1);
    if (r1[1] == 0.0f)
        return fail();

    m2 = r2[1] / r1[1];
    m3 = r3[1] / r1[1];
    for (int c = 2; c < 4; ++c)
    {
        float s = r1[c];
        r2[c] -= m2 * s;
        r3[c] -= m3 * s;
    }
    for (int c = 4; c < 8; ++c)
    {
        float s = r1[c];
        if (s != 0.0f)
        {
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2])) swapRows(r3, r2);
    if (r2[2] == 0.0f)
        return fail();

    m3 = r3[2] / r2[2];
    // Column 3 is the only one left on the left-hand side, so no loop is needed.
    r3[3] -= m3 * r2[3];
    for (int c = 4; c < 8; ++c)
    {
        float s = r2[c];
        if (s != 0.0f)
            r3[c] -= m3 * s;
    }

    // Column 3.
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution.
    float s = 1.0f / r3[3];
    // r3 must be final before the rows above use it, since each of them subtracts a multiple of
    // it.
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    m2 = r2[3];
    s = 1.0f / r2[2];
    // Removes the column 3 entry and divides by the pivot in one step, which finishes r2.
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m2);
    // r1 and r0 only lose their column 3 entry here. Their division by the pivot waits until the
    // remaining entries to its right are gone.
    m1 = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m1;
    float m0 = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m1);
    m0 = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m0;

    // The last entry beside a pivot: r1 is final by now, so r0 can be finished.
    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m0);

    // Taken in pivot order through the pointers; reading wtmp directly would return the inverse's
    // rows shuffled after any swap.
    const float* rows[4] = { r0, r1, r2, r3 };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + 4 * c] = rows[r][c + 4];
    return true;
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertMatrix4x4Full(in.m_Data, out.m_Data);
}

bool InvertMatrix4x4General3D(const float* in, float* out)
{
    auto M = [in](int r, int c) { return in[r + 4 * c]; };

    // Positive and negative triple products are summed apart to limit cancellation.
    float pos = 0.0f;
    float neg = 0.0f;
    auto accumulate = [&](float t) {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    };
    accumulate(M(0, 0) * M(1, 1) * M(2, 2));
    accumulate(M(1, 0) * M(2, 1) * M(0, 2));
    accumulate(M(2, 0) * M(0, 1) * M(1, 2));
    accumulate(-M(2, 0) * M(1, 1) * M(0, 2));
    accumulate(-M(1, 0) * M(0, 1) * M(2, 2));
    accumulate(-M(0, 0) * M(2, 1) * M(1, 2));
    float det = pos + neg;

    // Squaring drops the sign, so the limit is |det| below about 3.2e-13. It is absolute: a
    // uniform scale of 5e-5 has a determinant of 1.25e-13 and is rejected, while 1e-4 gives 1e-12
    // and passes.
    if (static_cast<double>(det * det) < 1e-25)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    }

    float res[16];
    auto R = [&res](int r, int c) -> float& { return res[r + 4 * c]; };
    // The nine entries are the transposed cofactors over the determinant, hence the swapped
    // indices and alternating signs.
    R(0, 0) = (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) / det;
    R(1, 0) = -(M(1, 0) * M(2, 2) - M(2, 0) * M(1, 2)) / det;
    R(2, 0) = (M(1, 0) * M(2, 1) - M(2, 0) * M(1, 1)) / det;
    R(0, 1) = -(M(0, 1) * M(2, 2) - M(2, 1) * M(0, 2)) / det;
    R(1, 1) = (M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2)) / det;
    R(2, 1) = -(M(0, 0) * M(2, 1) - M(2, 0) * M(0, 1)) / det;
    R(0, 2) = (M(0, 1) * M(1, 2) - M(1, 1) * M(0, 2)) / det;
    R(1, 2) = -(M(0, 0) * M(1, 2) - M(1, 0) * M(0, 2)) / det;
    R(2, 2) = (M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1)) / det;

    // The inverse translation is the inverse 3x3 part applied to the negated translation, so it
    // has to come after the nine entries above.
    for (int r = 0; r < 3; ++r)
        R(r, 3) = -(M(0, 3) * R(r, 0) + M(1, 3) * R(r, 1) + M(2, 3) * R(r, 2));

    R(3, 0) = 0.0f;
    R(3, 1) = 0.0f;
    R(3, 2) = 0.0f;
    R(3, 3) = 1.0f;
    std::memcpy(out, res, sizeof(res));
    return true;
}

bool InvertMatrix4x4General3D(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertMatrix4x4General3D(in.m_Data, out.m_Data);
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    // Only axis lengths are examined, so a mirrored or skewed matrix is classed by its lengths
    // alone.
    float a = SqrMagnitude(m.GetAxisX());
    float b = SqrMagnitude(m.GetAxisY());
    float c = SqrMagnitude(m.GetAxisZ());
    float lo = std::min(a, std::min(b, c));
    float hi = std::max(a, std::max(b, c));
    // These are squared lengths, so an epsilon of 1e-5 accepts lengths within about 5e-6 of 1.
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return 0;
    // Compares the longest axis with the shortest: lengths 2, 2, 2 give ratio 1 and class 1, while
    // 1, 1, 2 give ratio 2 and class 2. A zero-length axis skips the division and ends as class 2.
    if (lo != 0.0f && std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon)
        return 1;
    return 2;
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Byte pointers let points sit inside larger vertex records, and memcpy puts no alignment
    // demand on them. Each point is read before its result is stored, so transforming an array in
    // place works when both strides are equal and at least one Vector3f long. A count of zero or
    // less does nothing.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        Vector3f r = m.MultiplyPoint3(p);
        std::memcpy(dst, &r, sizeof(r));
    }
}
