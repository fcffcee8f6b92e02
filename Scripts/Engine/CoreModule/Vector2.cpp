// ZolvaEngine.Vector2: two floats; pure script code (no binding).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <limits>

namespace ZolvaEngine
{
namespace
{
// Implements a two-float vector for scripts: constants, indexing, interpolation, length,
// comparison and operators. The class constructor fills the statics that the constant getters
// read. Normalize, MoveTowards and Distance all take their length from one square-root function.
// Equality comes in two kinds: Equals compares components exactly, while the == operator accepts a
// small distance. A few functions at the end are visible to other classes and give them length,
// hash and ==.
struct Vector2Statics
{
    Vector2 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, positiveInfinityVector,
        negativeInfinityVector;
};
Vector2Statics* V2() { return kavrin::ClassStatics<Vector2Statics>(ZolvaEngine_Vector2); }

// The initialiser below is positional, so its values must keep the field order of Vector2Statics;
// a field added or moved there without the same change here would shift the constants.
void Vector2_cctor()
{
    const float inf = std::numeric_limits<float>::infinity();
    *kavrin::ClassStatics<Vector2Statics>(ZolvaEngine_Vector2) = {{0, 0}, {1, 1}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}, {inf, inf}, {-inf, -inf}};
}

void Vector2_ctor(Vector2* self, float x, float y) { *self = {x, y}; }

float Vector2_get_Item(Vector2* self, int32_t index)
{
    switch (index)
    {
    case 0: return self->x;
    case 1: return self->y;
    // Any index but 0 and 1, negative ones included, ends here. The raise never returns, which is
    // why no return value follows the switch.
    default: RaiseIndexError("Invalid Vector2 index!");
    }
}

void Vector2_set_Item(Vector2* self, int32_t index, float value)
{
    switch (index)
    {
    case 0: self->x = value; break;
    case 1: self->y = value; break;
    // A bad index raises before anything is written, so the vector keeps its values.
    default: RaiseIndexError("Invalid Vector2 index!");
    }
}

Vector2 Vector2_Lerp(Vector2 a, Vector2 b, float t)
{
    // Keeps the result between the two ends: from (0, 0) to (10, 20), t = 0.25 gives (2.5, 5), and
    // t = 1.5 is cut to 1 and gives (10, 20).
    t = Mathf_Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Vector2 Vector2_MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
{
    const Vector2 d{target.x - current.x, target.y - current.y};
    // The cast is needed because the length function takes a non-const pointer; it only reads
    // through it.
    const float dist = Vector2_get_magnitude(const_cast<Vector2*>(&d));
    // The first test keeps a step from passing the target. The second matters when the step is
    // negative and both points coincide, where the division below would be 0 / 0.
    if (dist <= maxDistanceDelta || dist == 0.0f)
        return target;
    // Scales the unit direction by the step: from (0, 0) towards (3, 4) the distance is 5, so a
    // step of 2 gives (1.2, 1.6). A negative step moves away from the target.
    return {current.x + d.x / dist * maxDistanceDelta, current.y + d.y / dist * maxDistanceDelta};
}

Vector2 Vector2_Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

void Vector2_Normalize(Vector2* self)
{
    const float m = Vector2_get_magnitude(self);
    // A length of 1e-05 or less gives the zero vector instead of a division by almost nothing. A
    // NaN length fails the comparison too and also gives zero. For example, (3, 4) has length 5
    // and becomes (0.6, 0.8).
    if (m > kVectorEpsilon)
        *self = {self->x / m, self->y / m};
    else
        *self = {0.0f, 0.0f};
}

Vector2 Vector2_get_normalized(Vector2* self)
{
    // Normalize works in place, so it is run on a copy to leave the caller's vector unchanged.
    Vector2 copy = *self;
    Vector2_Normalize(&copy);
    return copy;
}

kavrin::String* Vector2_ToString(Vector2* self) { return FormatBoxed("({0:F1}, {1:F1})", {BoxFloat(self->x), BoxFloat(self->y)}); }
// Without the shift, every vector with x equal to y would hash to 0. With it, (1, 1) gives
// 0x3F800000 ^ 0xFE000000 = 0xC1800000.
int32_t Vector2_GetHashCode(Vector2* self) { return FloatHash(self->x) ^ (FloatHash(self->y) << 2); }

bool Vector2_Equals(Vector2* self, kavrin::Object* other)
{
    // Null, or a box of another type, comes back as a null pointer and so compares unequal; a
    // boxed Vector3 with the same x and y is not equal either.
    const Vector2* v = UnboxAs<Vector2>(other, ZolvaEngine_Vector2);
    return v != nullptr && FloatEqualsExact(self->x, v->x) && FloatEqualsExact(self->y, v->y);
}

float Vector2_get_sqrMagnitude(Vector2* self) { return self->x * self->x + self->y * self->y; }
float Vector2_Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }

float Vector2_Distance(Vector2 a, Vector2 b)
{
    Vector2 d{a.x - b.x, a.y - b.y};
    return Vector2_get_magnitude(&d);
}

Vector2 Vector2_get_zero() { return V2()->zeroVector; }
Vector2 Vector2_get_one() { return V2()->oneVector; }
Vector2 Vector2_get_up() { return V2()->upVector; }
Vector2 Vector2_get_right() { return V2()->rightVector; }
Vector2 Vector2_op_Addition(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Vector2_op_Subtraction(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Vector2_op_Multiply_VV(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
// Division by a zero component does not raise: it gives an infinity, or NaN for 0 / 0.
Vector2 Vector2_op_Division_VV(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
Vector2 Vector2_op_UnaryNegation(Vector2 a) { return {-a.x, -a.y}; }
Vector2 Vector2_op_Multiply_VF(Vector2 a, float d) { return {a.x * d, a.y * d}; }
Vector2 Vector2_op_Multiply_FV(float d, Vector2 a) { return {a.x * d, a.y * d}; }
Vector2 Vector2_op_Division_VF(Vector2 a, float d) { return {a.x / d, a.y / d}; }

bool Vector2_op_Equality(Vector2 lhs, Vector2 rhs)
{
    const float dx = lhs.x - rhs.x;
    const float dy = lhs.y - rhs.y;
    // Compares squared distance with the squared tolerance, which saves the root. A gap of
    // 0.000001 in x squares to about 1e-12 and counts as equal; a gap of 0.0001 squares to about
    // 1e-8 and does not. A NaN difference, which inf - inf also yields, makes the test false.
    // Because of the tolerance, a == b and b == c do not imply a == c.
    return dx * dx + dy * dy < kVectorEpsilonSquared;
}

bool Vector2_op_Inequality(Vector2 lhs, Vector2 rhs) { return !Vector2_op_Equality(lhs, rhs); }
// Drops z, and the conversion back fills in 0, so (1, 2, 3) returns from a round trip as (1, 2,
// 0).
Vector2 Vector2_op_Implicit_FromVector3(Vector3 v) { return {v.x, v.y}; }
Vector3 Vector2_op_Implicit_ToVector3(Vector2 v) { return {v.x, v.y, 0.0f}; }
}

float Vector2_get_magnitude(Vector2* self) { return std::sqrt(self->x * self->x + self->y * self->y); }
// The hash method above is local to this file and wants an address; this form lets other classes
// pass a plain value.
int32_t Vector2_Hash(Vector2 value) { return Vector2_GetHashCode(&value); }
bool Vector2_Equal(Vector2 lhs, Vector2 rhs) { return Vector2_op_Equality(lhs, rhs); }
}

using namespace ZolvaEngine;

// The VV, VF and FV suffixes keep the C++ names apart; scripts see them as overloads of
// op_Multiply and op_Division. The two op_Implicit entries likewise share one script name.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Vector2, Vector2, kCoreModuleAssembly, "public struct ZolvaEngine.Vector2")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_STATICS(Vector2Statics)
    KAVRIN_STATIC_FIELD(zeroVector, "private static readonly")
    KAVRIN_STATIC_FIELD(oneVector, "private static readonly")
    KAVRIN_STATIC_FIELD(upVector, "private static readonly")
    KAVRIN_STATIC_FIELD(downVector, "private static readonly")
    KAVRIN_STATIC_FIELD(leftVector, "private static readonly")
    KAVRIN_STATIC_FIELD(rightVector, "private static readonly")
    KAVRIN_STATIC_FIELD(positiveInfinityVector, "private static readonly")
    KAVRIN_STATIC_FIELD(negativeInfinityVector, "private static readonly")
    KAVRIN_METHOD(Vector2_cctor, ".cctor()")
    KAVRIN_METHOD(Vector2_ctor, "public .ctor(x, y)")
    KAVRIN_METHOD(Vector2_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(Vector2_set_Item, "public set_Item(index, value)")
    KAVRIN_METHOD(Vector2_Lerp, "public static Lerp(a, b, t)")
    KAVRIN_METHOD(Vector2_MoveTowards, "public static MoveTowards(current, target, maxDistanceDelta)")
    KAVRIN_METHOD(Vector2_Scale, "public static Scale(a, b)")
    KAVRIN_METHOD(Vector2_Normalize, "public Normalize()")
    KAVRIN_METHOD(Vector2_get_normalized, "public get_normalized()")
    KAVRIN_METHOD(Vector2_ToString, "public override ToString()")
    KAVRIN_METHOD(Vector2_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Vector2_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Vector2_get_magnitude, "public get_magnitude()")
    KAVRIN_METHOD(Vector2_get_sqrMagnitude, "public get_sqrMagnitude()")
    KAVRIN_METHOD(Vector2_Dot, "public static Dot(lhs, rhs)")
    KAVRIN_METHOD(Vector2_Distance, "public static Distance(a, b)")
    KAVRIN_METHOD(Vector2_op_Implicit_FromVector3, "public static op_Implicit(v)")
    KAVRIN_METHOD(Vector2_op_Implicit_ToVector3, "public static op_Implicit(v)")
    KAVRIN_METHOD(Vector2_op_Addition, "public static op_Addition(a, b)")
    KAVRIN_METHOD(Vector2_op_Subtraction, "public static op_Subtraction(a, b)")
    KAVRIN_METHOD(Vector2_op_Multiply_VV, "public static op_Multiply(a, b)")
    KAVRIN_METHOD(Vector2_op_Division_VV, "public static op_Division(a, b)")
    KAVRIN_METHOD(Vector2_op_UnaryNegation, "public static op_UnaryNegation(a)")
    KAVRIN_METHOD(Vector2_op_Multiply_VF, "public static op_Multiply(a, d)")
    KAVRIN_METHOD(Vector2_op_Multiply_FV, "public static op_Multiply(d, a)")
    KAVRIN_METHOD(Vector2_op_Division_VF, "public static op_Division(a, d)")
    KAVRIN_METHOD(Vector2_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Vector2_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Vector2_get_zero, "public static get_zero()")
    KAVRIN_METHOD(Vector2_get_one, "public static get_one()")
    KAVRIN_METHOD(Vector2_get_up, "public static get_up()")
    KAVRIN_METHOD(Vector2_get_right, "public static get_right()")
KAVRIN_END_CLASS()
