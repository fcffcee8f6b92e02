// ZolvaEngine.Vector3: three floats; pure script code (no binding). Natives read and write it by
// address (positions, directions, scales).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <limits>

namespace ZolvaEngine
{
namespace
{
// Implements a three-float vector for scripts and for the C++ code of other classes. The class
// constructor fills the constants that the getters return. Functions in the unnamed namespace
// serve this file and the registration, while those after it are declared in the shared header.
// Normalisation and MoveTowards take their length from Vector3_Magnitude; Distance and the squared
// length write out the same sum themselves. Equals compares components exactly, whereas == accepts
// a small distance.
struct Vector3Statics
{
    Vector3 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, forwardVector, backVector,
        positiveInfinityVector, negativeInfinityVector;
};
Vector3Statics* V3() { return kavrin::ClassStatics<Vector3Statics>(ZolvaEngine_Vector3); }

// The values below are matched to Vector3Statics by position alone. The forward and back vectors
// sit between right and the two infinities, so the order differs from that of Vector2.
void Vector3_cctor()
{
    const float inf = std::numeric_limits<float>::infinity();
    *kavrin::ClassStatics<Vector3Statics>(ZolvaEngine_Vector3) = {{0, 0, 0},  {1, 1, 1},   {0, 1, 0},       {0, -1, 0},
                                                                  {-1, 0, 0}, {1, 0, 0},   {0, 0, 1},       {0, 0, -1},
                                                                  {inf, inf, inf}, {-inf, -inf, -inf}};
}

void Vector3_ctor(Vector3* self, float x, float y, float z) { *self = {x, y, z}; }
void Vector3_ctor_xy(Vector3* self, float x, float y) { *self = {x, y, 0.0f}; }

float Vector3_get_Item(Vector3* self, int32_t index)
{
    switch (index)
    {
    case 0: return self->x;
    case 1: return self->y;
    case 2: return self->z;
    // Valid indices are 0 to 2; 3 or -1 raises, and the raise never returns, so the function needs
    // no value after the switch.
    default: RaiseIndexError("Invalid Vector3 index!");
    }
}

void Vector3_set_Item(Vector3* self, int32_t index, float value)
{
    switch (index)
    {
    case 0: self->x = value; break;
    case 1: self->y = value; break;
    case 2: self->z = value; break;
    // Nothing has been stored when this raises, so a failed write leaves all three components as
    // they were.
    default: RaiseIndexError("Invalid Vector3 index!");
    }
}

Vector3 Vector3_Lerp(Vector3 a, Vector3 b, float t)
{
    // A t below 0 gives a and one above 1 is treated as 1. Halfway from (0, 0, 0) to (2, 4, 6) is
    // (1, 2, 3).
    t = Mathf_Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3_MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    const Vector3 d = Vector3_op_Subtraction(target, current);
    const float dist = Vector3_Magnitude(d);
    // No positive float is smaller than denorm_min, so the second test holds just for a distance
    // of 0. It prevents 0 / 0 when the step is negative and the points coincide; for other steps
    // the first test already returns the target.
    if (dist <= maxDistanceDelta || dist < std::numeric_limits<float>::denorm_min())
        return target;
    // From (0, 0, 0) towards (0, 3, 4) the distance is 5, so a step of 1 gives (0, 0.6, 0.8). A
    // step of -5 also gets here and leads away, to (0, -3, -4).
    return {current.x + d.x / dist * maxDistanceDelta, current.y + d.y / dist * maxDistanceDelta,
            current.z + d.z / dist * maxDistanceDelta};
}

Vector3 Vector3_Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

Vector3 Vector3_Cross(Vector3 lhs, Vector3 rhs)
{
    // Operand order matters, as swapping the two flips the sign. Right (1, 0, 0) crossed with up
    // (0, 1, 0) gives forward (0, 0, 1). Parallel inputs give zero, apart from rounding.
    return {lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x};
}

int32_t Vector3_GetHashCode_Method(Vector3* self) { return Vector3_GetHashCode(self); }

bool Vector3_Equals_Object(Vector3* self, kavrin::Object* other)
{
    const Vector3* v = UnboxAs<Vector3>(other, ZolvaEngine_Vector3);
    // The null test must stay first, since the unboxed pointer is null for a null object or a box
    // of another type and is dereferenced right after.
    return v != nullptr && Vector3_Equals(self, *v);
}

Vector3 Vector3_get_normalized(Vector3* self) { return Vector3_Normalize(*self); }
float Vector3_Distance(Vector3 a, Vector3 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // Adds x and y before z, as Vector3_Magnitude does. Float addition depends on grouping, so
    // another order could change the last bits of the result.
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}
float Vector3_get_magnitude(Vector3* self) { return Vector3_Magnitude(*self); }
// With no root taken, the result must be compared with a squared limit: (1, 2, 2) gives 9 for a
// length of 3.
float Vector3_SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
float Vector3_get_sqrMagnitude(Vector3* self) { return Vector3_SqrMagnitude(*self); }

// This getter and those after it return copies, so a caller that changes its result leaves the
// shared constant intact.
Vector3 Vector3_get_zero() { return V3()->zeroVector; }
Vector3 Vector3_get_one() { return V3()->oneVector; }
Vector3 Vector3_get_up() { return V3()->upVector; }
Vector3 Vector3_get_down() { return V3()->downVector; }
Vector3 Vector3_get_left() { return V3()->leftVector; }
Vector3 Vector3_get_right() { return V3()->rightVector; }
Vector3 Vector3_get_forward() { return V3()->forwardVector; }
Vector3 Vector3_get_back() { return V3()->backVector; }

Vector3 Vector3_op_UnaryNegation(Vector3 a) { return {-a.x, -a.y, -a.z}; }
// Gives the same result as Vector3_op_Multiply; it exists so that scripts may write the number
// first.
Vector3 Vector3_op_Multiply_FV(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
// As the plain negation of ==, this is true when a difference is NaN, even for a vector compared
// with itself.
bool Vector3_op_Inequality(Vector3 lhs, Vector3 rhs) { return !Vector3_op_Equality(lhs, rhs); }

kavrin::String* Vector3_ToString(Vector3* self)
{
    // One decimal is printed, so (1, 2, 3) reads "(1.0, 2.0, 3.0)" and vectors that differ by less
    // can share one text.
    return FormatBoxed("({0:F1}, {1:F1}, {2:F1})", {BoxFloat(self->x), BoxFloat(self->y), BoxFloat(self->z)});
}
}

Vector3 Vector3_op_Addition(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Vector3_op_Subtraction(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Vector3_op_Multiply(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
// Divides each component rather than multiplying by 1 / d, which could round differently. A zero d
// gives infinities or NaN and does not raise.
Vector3 Vector3_op_Division(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
float Vector3_Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
float Vector3_Dot(Vector3 lhs, Vector3 rhs) { return (lhs.x * rhs.x + lhs.y * rhs.y) + lhs.z * rhs.z; }

Vector3 Vector3_Normalize(Vector3 value)
{
    const float m = Vector3_Magnitude(value);
    // Callers must expect a zero vector back when the length is 1e-05 or less, or NaN. Otherwise
    // (0, 3, 4) with length 5 becomes (0, 0.6, 0.8).
    if (m > kVectorEpsilon)
        return Vector3_op_Division(value, m);
    return {0.0f, 0.0f, 0.0f};
}

// Works on each component separately, so the result may be neither input: (1, 5, 3) and (4, 2, 6)
// give (1, 2, 3).
Vector3 Vector3_Min(Vector3 lhs, Vector3 rhs)
{
    return {Mathf_Min(lhs.x, rhs.x), Mathf_Min(lhs.y, rhs.y), Mathf_Min(lhs.z, rhs.z)};
}

// For the same two inputs this gives (4, 5, 6); together with Vector3_Min it yields the opposite
// corners of the box around two points.
Vector3 Vector3_Max(Vector3 lhs, Vector3 rhs)
{
    return {Mathf_Max(lhs.x, rhs.x), Mathf_Max(lhs.y, rhs.y), Mathf_Max(lhs.z, rhs.z)};
}

bool Vector3_op_Equality(Vector3 lhs, Vector3 rhs)
{
    const float dx = lhs.x - rhs.x, dy = lhs.y - rhs.y, dz = lhs.z - rhs.z;
    // The distance as a whole counts, not each component: a gap of 0.000006 on one axis squares to
    // 3.6e-11 and passes, but the same gap on all three sums to about 1.08e-10 and fails.
    return (dx * dx + dy * dy) + dz * dz < kVectorEpsilonSquared;
}

bool Vector3_Equals(Vector3* self, Vector3 other)
{
    // There is no tolerance here, yet a vector holding NaN equals itself, which it does not under
    // ==.
    return FloatEqualsExact(self->x, other.x) && FloatEqualsExact(self->y, other.y) && FloatEqualsExact(self->z, other.z);
}

int32_t Vector3_GetHashCode(Vector3* self)
{
    // The different shifts keep equal components from cancelling out and make the order of
    // components count. The right shift is on a signed value, so a negative z brings in copies of
    // its sign bit. For (1, 1, 1) the x and y part is 0xC1800000, and 0x0FE00000 from z makes it
    // 0xCE600000.
    return FloatHash(self->x) ^ (FloatHash(self->y) << 2) ^ (FloatHash(self->z) >> 2);
}
}

using namespace ZolvaEngine;

// The strings carry the names scripts see, so the _Method, _Object, _xy and _FV suffixes stay on
// the C++ side. Both multiplications appear as op_Multiply and differ in the order of their
// parameters.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Vector3, Vector3, kCoreModuleAssembly, "public struct ZolvaEngine.Vector3")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(z, "public")
    KAVRIN_STATICS(Vector3Statics)
    KAVRIN_STATIC_FIELD(zeroVector, "private static readonly")
    KAVRIN_STATIC_FIELD(oneVector, "private static readonly")
    KAVRIN_STATIC_FIELD(upVector, "private static readonly")
    KAVRIN_STATIC_FIELD(downVector, "private static readonly")
    KAVRIN_STATIC_FIELD(leftVector, "private static readonly")
    KAVRIN_STATIC_FIELD(rightVector, "private static readonly")
    KAVRIN_STATIC_FIELD(forwardVector, "private static readonly")
    KAVRIN_STATIC_FIELD(backVector, "private static readonly")
    KAVRIN_STATIC_FIELD(positiveInfinityVector, "private static readonly")
    KAVRIN_STATIC_FIELD(negativeInfinityVector, "private static readonly")
    KAVRIN_METHOD(Vector3_cctor, ".cctor()")
    KAVRIN_METHOD(Vector3_ctor, "public .ctor(x, y, z)")
    KAVRIN_METHOD(Vector3_ctor_xy, "public .ctor(x, y)")
    KAVRIN_METHOD(Vector3_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(Vector3_set_Item, "public set_Item(index, value)")
    KAVRIN_METHOD(Vector3_Lerp, "public static Lerp(a, b, t)")
    KAVRIN_METHOD(Vector3_MoveTowards, "public static MoveTowards(current, target, maxDistanceDelta)")
    KAVRIN_METHOD(Vector3_Scale, "public static Scale(a, b)")
    KAVRIN_METHOD(Vector3_Cross, "public static Cross(lhs, rhs)")
    KAVRIN_METHOD(Vector3_GetHashCode_Method, "public override GetHashCode()")
    KAVRIN_METHOD(Vector3_Equals_Object, "public override Equals(other)")
    KAVRIN_METHOD(Vector3_Normalize, "public static Normalize(value)")
    KAVRIN_METHOD(Vector3_get_normalized, "public get_normalized()")
    KAVRIN_METHOD(Vector3_Dot, "public static Dot(lhs, rhs)")
    KAVRIN_METHOD(Vector3_Distance, "public static Distance(a, b)")
    KAVRIN_METHOD(Vector3_Magnitude, "public static Magnitude(vector)")
    KAVRIN_METHOD(Vector3_get_magnitude, "public get_magnitude()")
    KAVRIN_METHOD(Vector3_SqrMagnitude, "public static SqrMagnitude(vector)")
    KAVRIN_METHOD(Vector3_get_sqrMagnitude, "public get_sqrMagnitude()")
    KAVRIN_METHOD(Vector3_Min, "public static Min(lhs, rhs)")
    KAVRIN_METHOD(Vector3_Max, "public static Max(lhs, rhs)")
    KAVRIN_METHOD(Vector3_get_zero, "public static get_zero()")
    KAVRIN_METHOD(Vector3_get_one, "public static get_one()")
    KAVRIN_METHOD(Vector3_get_forward, "public static get_forward()")
    KAVRIN_METHOD(Vector3_get_back, "public static get_back()")
    KAVRIN_METHOD(Vector3_get_up, "public static get_up()")
    KAVRIN_METHOD(Vector3_get_down, "public static get_down()")
    KAVRIN_METHOD(Vector3_get_left, "public static get_left()")
    KAVRIN_METHOD(Vector3_get_right, "public static get_right()")
    KAVRIN_METHOD(Vector3_op_Addition, "public static op_Addition(a, b)")
    KAVRIN_METHOD(Vector3_op_Subtraction, "public static op_Subtraction(a, b)")
    KAVRIN_METHOD(Vector3_op_UnaryNegation, "public static op_UnaryNegation(a)")
    KAVRIN_METHOD(Vector3_op_Multiply, "public static op_Multiply(a, d)")
    KAVRIN_METHOD(Vector3_op_Multiply_FV, "public static op_Multiply(d, a)")
    KAVRIN_METHOD(Vector3_op_Division, "public static op_Division(a, d)")
    KAVRIN_METHOD(Vector3_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Vector3_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Vector3_ToString, "public override ToString()")
KAVRIN_END_CLASS()
