#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct Quaternionf;
class Matrix3x3f;

// Column-major, applied to column vectors: element (row r, column c) is m_Data[r + 4·c] and the
// translation is in floats 12, 13, 14. A product A·B applies B first.
class Matrix4x4f
{
public:
    float m_Data[16];

    enum IdentityInit { kIdentity };

    Matrix4x4f() = default;
    constexpr explicit Matrix4x4f(IdentityInit) : m_Data{ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } {}
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data + c * 4); }
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }
    void SetColumn(int c, const Vector4f& v) { m_Data[c * 4] = v.x; m_Data[c * 4 + 1] = v.y; m_Data[c * 4 + 2] = v.z; m_Data[c * 4 + 3] = v.w; }
    void SetPosition(const Vector3f& p) { m_Data[12] = p.x; m_Data[13] = p.y; m_Data[14] = p.z; }

    bool operator==(const Matrix4x4f& b) const;
    bool operator!=(const Matrix4x4f& b) const { return !(*this == b); }

    // Builders: each overwrites all sixteen floats.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetFromRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetFromArray(const float data[16]);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& scale);
    // Inverse of SetTR for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& q);
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this · b
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    // this = this · diag(s, 1)
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this · translation(t)
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    // Evaluated in double precision, rounded to float once.
    float GetDeterminant() const;
    // Rewrites m22 and m23 of a projection for a new depth range.
    void AdjustDepthRange(float zNear, float zFar);
    bool IsPerspective() const { return m_Data[3] != 0.0f || m_Data[7] != 0.0f || m_Data[11] != 0.0f || m_Data[15] != 1.0f; }

    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(
            m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
            m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }
    // Full projective transform of a point; false (and out = 0) when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    static const Matrix4x4f identity;
};
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is copied as sixteen raw floats");

// out = a · b, full 4x4 product. out may alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Copies the 16 floats of a matrix; every load happens before the stores, so the two may overlap.
void CopyMatrix4x4f(const float* source, float* destination);
// Affine product: the upper 3x4 of a · b as if both bottom rows were (0, 0, 0, 1); out's bottom
// row becomes (0, 0, 0, 1). out may alias a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
void TransposeMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out);

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.000001f);

// General inverse by Gauss-Jordan elimination with partial pivoting. On a singular matrix out is
// set to all zeros and false is returned. in and out may be the same matrix.
bool InvertMatrix4x4Full(const float* in, float* out);
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);
// Inverse of an affine matrix (bottom row (0, 0, 0, 1) assumed). On a near-singular 3x3 part out
// is set to all zeros and false is returned.
bool InvertMatrix4x4General3D(const float* in, float* out);
bool InvertMatrix4x4General3D(const Matrix4x4f& in, Matrix4x4f& out);

// 0 no scale, 1 uniform scale, 2 non-uniform scale. Callers pass 1e-5.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);

// out[i] = the upper 3x4 of m applied to (in[i], 1); strides are in bytes.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
