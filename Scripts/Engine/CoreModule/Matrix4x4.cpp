// ZolvaEngine.Matrix4x4: sixteen floats, column by column. Only composition from position,
// rotation and scale is native.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// The arguments go by reference, and the last one receives the composed matrix.
KAVRIN_EXTERN(Matrix4x4_TRS_Injected,
              "ZolvaEngine.Matrix4x4::TRS_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&,ZolvaEngine.Vector3&,ZolvaEngine.Matrix4x4&)",
              void(Vector3&, Quaternion&, Vector3&, Matrix4x4&));

struct Matrix4x4Statics
{
    Matrix4x4 zeroMatrix;
    Matrix4x4 identityMatrix;
};

Vector4 Column(const Matrix4x4& m, int c)
{
    // Relies on the sixteen floats lying side by side from m00, column after column: column 3
    // starts at element 12, which is m03. c is not checked here.
    const float* e = &m.m00 + 4 * c;
    return {e[0], e[1], e[2], e[3]};
}

// Row 1, column 2 is element 1 + 4 * 2 = 9, which is m12.
float At(const Matrix4x4& m, int row, int column) { return (&m.m00)[row + 4 * column]; }

// The braces fill the fields in declaration order, so the columns must be listed whole and in
// sequence; listing rows would transpose the matrix.
void Matrix4x4_ctor(Matrix4x4* self, Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
{
    *self = {column0.x, column0.y, column0.z, column0.w, column1.x, column1.y, column1.z, column1.w,
             column2.x, column2.y, column2.z, column2.w, column3.x, column3.y, column3.z, column3.w};
}

// Fills both shared constants through the ordinary constructor; get_identity later hands out what
// is stored here.
void Matrix4x4_cctor()
{
    Matrix4x4Statics* s = kavrin::ClassStatics<Matrix4x4Statics>(ZolvaEngine_Matrix4x4);
    Matrix4x4_ctor(&s->zeroMatrix, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    Matrix4x4_ctor(&s->identityMatrix, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

// The parameters are copies, so the native receives references to locals and cannot alter the
// caller's position, rotation or scale.
Matrix4x4 Matrix4x4_TRS(Vector3 pos, Quaternion q, Vector3 s)
{
    Matrix4x4 result{};
    Matrix4x4_TRS_Injected(pos, q, s, result);
    return result;
}

int32_t Matrix4x4_GetHashCode(Matrix4x4* self)
{
    // Vector4_GetHashCode takes a pointer, so the columns need storage of their own.
    Vector4 c[4] = {Column(*self, 0), Column(*self, 1), Column(*self, 2), Column(*self, 3)};
    // Each column is shifted differently before the XOR, so swapping two columns usually changes
    // the hash. Plain XOR would ignore their order.
    return Vector4_GetHashCode(&c[0]) ^ (Vector4_GetHashCode(&c[1]) << 2) ^ (Vector4_GetHashCode(&c[2]) >> 2) ^
           (Vector4_GetHashCode(&c[3]) >> 1);
}

// Compares through Vector4_Equals, while op_Equality uses Vector4_op_Equality. Keep the two paths
// apart, as each takes its meaning of equal from its own vector function.
bool Matrix4x4_Equals_Matrix(Matrix4x4* self, Matrix4x4 other)
{
    for (int c = 0; c < 4; ++c)
    {
        Vector4 mine = Column(*self, c);
        if (!Vector4_Equals(&mine, Column(other, c)))
            return false;
    }
    return true;
}

bool Matrix4x4_Equals(Matrix4x4* self, kavrin::Object* other)
{
    const Matrix4x4* m = UnboxAs<Matrix4x4>(other, ZolvaEngine_Matrix4x4);
    // A null from UnboxAs means not equal, and testing it first keeps it from being dereferenced.
    return m != nullptr && Matrix4x4_Equals_Matrix(self, *m);
}
}

// Each result column is lhs's columns weighted by rhs's column, four elements at a time.
Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    // Applied to a point, the product acts as rhs first and lhs second. With lhs scaling by 2 and
    // rhs moving x by 3, the cell m03 is 2 * 3 + 0 = 6. The parentheses fix the order of the
    // additions, which decides the float rounding.
    Matrix4x4 result{};
    float* out = &result.m00;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[r + 4 * c] = ((At(lhs, r, 0) * At(rhs, 0, c) + At(lhs, r, 1) * At(rhs, 1, c)) + At(lhs, r, 2) * At(rhs, 2, c)) +
                             At(lhs, r, 3) * At(rhs, 3, c);
    return result;
}

namespace
{
bool Matrix4x4_op_Equality(Matrix4x4 lhs, Matrix4x4 rhs)
{
    // Stops at the first column that differs.
    for (int c = 0; c < 4; ++c)
        if (!Vector4_op_Equality(Column(lhs, c), Column(rhs, c)))
            return false;
    return true;
}

// Defined as the negation so that the two operators cannot disagree.
bool Matrix4x4_op_Inequality(Matrix4x4 lhs, Matrix4x4 rhs) { return !Matrix4x4_op_Equality(lhs, rhs); }

Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t index)
{
    // Column does bare pointer arithmetic, so index 4 would read beyond m33.
    if (index < 0 || index > 3)
        RaiseIndexError("Invalid column index!");
    return Column(*self, index);
}
}

// Returns a copy, so a caller that edits the result leaves the shared constant intact.
Matrix4x4 Matrix4x4_get_identity() { return kavrin::ClassStatics<Matrix4x4Statics>(ZolvaEngine_Matrix4x4)->identityMatrix; }

// Full projective transform: the result is divided by the bottom row's sum. With a bottom row of
// 0, 0, 1, 0 and identity rows above, the point (2, 4, 2) has w = 1/2 and becomes (1, 2, 1).
Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 p)
{
    const Matrix4x4& m = *self;
    Vector3 v{((m.m00 * p.x + m.m01 * p.y) + m.m02 * p.z) + m.m03, ((m.m10 * p.x + m.m11 * p.y) + m.m12 * p.z) + m.m13,
              ((m.m20 * p.x + m.m21 * p.y) + m.m22 * p.z) + m.m23};
    // w holds the reciprocal, so one division serves three components. A bottom-row sum of zero
    // gives a result that is not finite.
    const float w = 1.0f / (((m.m30 * p.x + m.m31 * p.y) + m.m32 * p.z) + m.m33);
    return {v.x * w, v.y * w, v.z * w};
}

namespace
{
// Leaves out the bottom row and the division. It agrees with MultiplyPoint when that row is 0, 0,
// 0, 1, as in moves, rotations and scales; a perspective matrix needs MultiplyPoint.
Vector3 Matrix4x4_MultiplyPoint3x4(Matrix4x4* self, Vector3 p)
{
    const Matrix4x4& m = *self;
    return {((m.m00 * p.x + m.m01 * p.y) + m.m02 * p.z) + m.m03, ((m.m10 * p.x + m.m11 * p.y) + m.m12 * p.z) + m.m13,
            ((m.m20 * p.x + m.m21 * p.y) + m.m22 * p.z) + m.m23};
}


kavrin::String* Matrix4x4_ToString(Matrix4x4* self)
{
    const Matrix4x4& m = *self;
    // The text runs row by row although storage runs by column, so the arguments are listed as
    // m00, m01, m02, m03 and placeholder 3 shows m03. Each row ends in a newline, the last one
    // too.
    return FormatBoxed("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n"
                       "{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                       {BoxFloat(m.m00), BoxFloat(m.m01), BoxFloat(m.m02), BoxFloat(m.m03), BoxFloat(m.m10), BoxFloat(m.m11),
                        BoxFloat(m.m12), BoxFloat(m.m13), BoxFloat(m.m20), BoxFloat(m.m21), BoxFloat(m.m22), BoxFloat(m.m23),
                        BoxFloat(m.m30), BoxFloat(m.m31), BoxFloat(m.m32), BoxFloat(m.m33)});
}
}
}

using namespace ZolvaEngine;

// The fields are listed in storage order, down each column, the same order that Column and At
// count in.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Matrix4x4, Matrix4x4, kCoreModuleAssembly, "public struct ZolvaEngine.Matrix4x4")
    KAVRIN_FIELD(m00, "public")
    KAVRIN_FIELD(m10, "public")
    KAVRIN_FIELD(m20, "public")
    KAVRIN_FIELD(m30, "public")
    KAVRIN_FIELD(m01, "public")
    KAVRIN_FIELD(m11, "public")
    KAVRIN_FIELD(m21, "public")
    KAVRIN_FIELD(m31, "public")
    KAVRIN_FIELD(m02, "public")
    KAVRIN_FIELD(m12, "public")
    KAVRIN_FIELD(m22, "public")
    KAVRIN_FIELD(m32, "public")
    KAVRIN_FIELD(m03, "public")
    KAVRIN_FIELD(m13, "public")
    KAVRIN_FIELD(m23, "public")
    KAVRIN_FIELD(m33, "public")
    KAVRIN_STATICS(Matrix4x4Statics)
    KAVRIN_STATIC_FIELD(zeroMatrix, "private static readonly")
    KAVRIN_STATIC_FIELD(identityMatrix, "private static readonly")
    KAVRIN_METHOD(Matrix4x4_ctor, "public .ctor(column0, column1, column2, column3)")
    KAVRIN_METHOD(Matrix4x4_cctor, ".cctor()")
    KAVRIN_METHOD(Matrix4x4_TRS, "public static TRS(pos, q, s)")
    KAVRIN_METHOD(Matrix4x4_TRS_Injected, "private static TRS_Injected(ref pos, ref q, ref s, out ret)")
    KAVRIN_METHOD(Matrix4x4_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Matrix4x4_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Matrix4x4_Equals_Matrix, "public Equals(other)")
    KAVRIN_METHOD(Matrix4x4_op_Multiply, "public static op_Multiply(lhs, rhs)")
    KAVRIN_METHOD(Matrix4x4_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Matrix4x4_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Matrix4x4_GetColumn, "public GetColumn(index)")
    KAVRIN_METHOD(Matrix4x4_MultiplyPoint, "public MultiplyPoint(point)")
    KAVRIN_METHOD(Matrix4x4_MultiplyPoint3x4, "public MultiplyPoint3x4(point)")
    KAVRIN_METHOD(Matrix4x4_get_identity, "public static get_identity()")
    KAVRIN_METHOD(Matrix4x4_ToString, "public override ToString()")
KAVRIN_END_CLASS()
