#pragma once

// The core module's small value types (vectors, quaternion, matrix, colours, bounds, hash, key,
// plane, ray, integer range): plain structs whose bytes natives read and write by address, so
// their field order is fixed. Each type's script members live in its own file; the ones other
// script classes call are declared here. All arithmetic is single precision in the order written
// (the build turns off fused multiply-add), so results are the same bits everywhere.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace ZolvaEngine
{
struct Vector2 { float x, y; };
struct Vector3 { float x, y, z; };
struct Vector4 { float x, y, z, w; };
struct Quaternion { float x, y, z, w; };
// Column-major: row r, column c is element r + 4c.
struct Matrix4x4
{
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
};
struct Color { float r, g, b, a; };
struct Color32 { uint8_t r, g, b, a; };
struct Bounds { Vector3 m_Center; Vector3 m_Extents; };
struct Hash128 { uint32_t u0, u1, u2, u3; };
struct Keyframe
{
    float time, value, inSlope, outSlope;
    int32_t weightedMode;
    float inWeight, outWeight;
};
struct Plane { Vector3 m_Normal; float m_Distance; };
struct Ray { Vector3 m_Origin; Vector3 m_Direction; };
struct RangeInt { int32_t start; int32_t length; };
// x and y are the minimum edges; width and height may be negative.
struct Rect { float m_XMin, m_YMin, m_Width, m_Height; };
// An interned name: equal strings have equal ids.
struct PropertyName { int32_t id; };
// One touch as the native input manager copies it whole (68 bytes), fields in the native order.
struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    int32_t m_Phase;
    int32_t m_Type;
    float m_Pressure;
    float m_maximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the native copies 68 bytes");
static_assert(offsetof(Touch, m_TapCount) == 32, "fields in the native order");

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Quaternion) == 16);
static_assert(sizeof(Matrix4x4) == 64, "sixteen floats");
static_assert(sizeof(Color32) == 4 && sizeof(Bounds) == 24 && sizeof(Hash128) == 16);
static_assert(sizeof(Keyframe) == 28, "seven 32-bit fields");
static_assert(sizeof(Plane) == 16 && sizeof(Ray) == 24 && sizeof(RangeInt) == 8 && sizeof(Rect) == 16);

// ---- float rules shared by the value types ----

// A float's hash: its bit pattern as a signed integer.
inline int32_t FloatHash(float f) { return std::bit_cast<int32_t>(f); }
// Exact equality of Equals: NaN equals NaN, 0 equals -0.
inline bool FloatEqualsExact(float a, float b) { return std::isnan(b) ? std::isnan(a) : a == b; }

// The normalisation tolerance and the squared tolerance of the approximate equality.
inline constexpr float kVectorEpsilon = 1e-05f;
inline constexpr float kVectorEpsilonSquared = std::bit_cast<float>(0x2EDBE6FEu);

// The boxed value of `klass` inside `object`, or null when the object is not such a box.
template <class T>
T* UnboxAs(kavrin::Object* object, kavrin::Class* klass)
{
    if (object == nullptr || kavrin_object_get_class(object) != klass)
        return nullptr;
    return static_cast<T*>(kavrin::ObjectData(object));
}

// IndexOutOfRangeException with the given message.
[[noreturn]] void RaiseIndexError(const char* message);

// ---- members other script classes call ----

float Mathf_Clamp01(float value);
// The lower bound is tested first: with reversed bounds a value below it gives it, any other the upper.
float Mathf_Clamp(float value, float min, float max);
// The graphics format of a texture format (an enum value), sRGB or linear.
int32_t GraphicsFormatUtility_GetGraphicsFormat(int32_t format, bool isSRGB);
// No texture format of this player is crunch-compressed.
bool GraphicsFormatUtility_IsCrunchFormat(int32_t format);
float Mathf_Min(float a, float b);
float Mathf_Max(float a, float b);
float Mathf_Epsilon();
bool Mathf_Approximately(float a, float b);

float Vector2_get_magnitude(Vector2* self);
// Vector2's GetHashCode and == (equal within the vector epsilon) for code of other classes.
int32_t Vector2_Hash(Vector2 value);
bool Vector2_Equal(Vector2 lhs, Vector2 rhs);
Vector3 Vector3_op_Addition(Vector3 a, Vector3 b);
Vector3 Vector3_op_Subtraction(Vector3 a, Vector3 b);
Vector3 Vector3_op_Multiply(Vector3 a, float d);
Vector3 Vector3_op_Division(Vector3 a, float d);
Vector3 Vector3_Normalize(Vector3 value);
float Vector3_Magnitude(Vector3 vector);
float Vector3_Dot(Vector3 lhs, Vector3 rhs);
Vector3 Vector3_Min(Vector3 lhs, Vector3 rhs);
Vector3 Vector3_Max(Vector3 lhs, Vector3 rhs);
bool Vector3_op_Equality(Vector3 lhs, Vector3 rhs);
bool Vector3_Equals(Vector3* self, Vector3 other);
int32_t Vector3_GetHashCode(Vector3* self);
bool Vector4_op_Equality(Vector4 lhs, Vector4 rhs);
bool Vector4_Equals(Vector4* self, Vector4 other);
int32_t Vector4_GetHashCode(Vector4* self);

Quaternion Quaternion_get_identity();
Vector3 Quaternion_op_Multiply(Quaternion rotation, Vector3 point);
Vector3 Quaternion_get_eulerAngles(Quaternion* self);
// Quaternion.Euler of angles in degrees.
Quaternion Quaternion_FromEulerDegrees(Vector3 euler);

// The plane through a point with a normal (normalised here), and its ray test: the distance along
// the ray in `enter`, false when the ray is parallel or the hit lies behind its origin.
void Plane_ctor(Plane* self, Vector3 inNormal, Vector3 inPoint);
bool Plane_Raycast(Plane* self, Ray ray, float& enter);

// The matrix applied to a point, with the projective divide.
Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 p);
Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
Matrix4x4 Matrix4x4_get_identity();

// The layer's composite formatting (numbered placeholders, optional ":F<n>" on numbers).
kavrin::String* TextFormat_Format(kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args);
// A pattern with "{0}" and "{1}" filled with the full names of two classes (messages naming a
// received and an expected type).
kavrin::String* TextFormat_FormatClassNames(const char* pattern, kavrin::Class* first, kavrin::Class* second);
// The same over a pattern and boxed arguments written in C++.
kavrin::String* FormatBoxed(const char* pattern, std::initializer_list<kavrin::Object*> args);
kavrin::Object* BoxFloat(float value);
// The text form of any object (a boxed value included), through its ToString.
kavrin::String* ObjectText(kavrin::Object* value);

// ZolvaEngine.RectOffset: four integer margins in a native record, which the object owns unless it
// borrows it from a source style (then it never frees it).
struct RectOffset
{
    kavrin::Object header;
    intptr_t m_Ptr;
    kavrin::Object* m_SourceStyle;
};
// A view of a style's offset record: writes through it land in the record.
RectOffset* RectOffset_NewBorrowed(kavrin::Object* sourceStyle, intptr_t record);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector4);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Quaternion);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Matrix4x4);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Color);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Color32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Bounds);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Hash128);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Keyframe);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Plane);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Ray);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RangeInt);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Rect);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectOffset);
