// ZolvaEngine.Vector4: four floats (UV rectangles, borders, padding, matrix columns); pure script
// code.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <limits>

namespace ZolvaEngine
{
namespace
{
// Gives scripts a four-float value type with construction, index access, arithmetic, comparison,
// hashing and text. The class constructor fills the shared constants, and the zero getter hands
// one of them back by value. Dot is the one place where products are summed, so both
// squared-length methods and the == operator go through it. Two kinds of equality live side by
// side: == tolerates a small difference, while Equals goes component by component and is the one
// to keep in step with the hash.
struct Vector4Statics
{
    // The class constructor fills these by position, so their order must match its initializer
    // list.
    Vector4 zeroVector, oneVector, positiveInfinityVector, negativeInfinityVector;
};

void Vector4_cctor()
{
    const float inf = std::numeric_limits<float>::infinity();
    *kavrin::ClassStatics<Vector4Statics>(ZolvaEngine_Vector4) = {{0, 0, 0, 0}, {1, 1, 1, 1}, {inf, inf, inf, inf}, {-inf, -inf, -inf, -inf}};
}

void Vector4_ctor(Vector4* self, float x, float y, float z, float w) { *self = {x, y, z, w}; }

// Valid indices are 0 to 3; -1 or 4 raises. The default branch returns no value, so this relies on
// RaiseIndexError not coming back.
float Vector4_get_Item(Vector4* self, int32_t index)
{
    switch (index)
    {
    case 0: return self->x;
    case 1: return self->y;
    case 2: return self->z;
    case 3: return self->w;
    default: RaiseIndexError("Invalid Vector4 index!");
    }
}

void Vector4_set_Item(Vector4* self, int32_t index, float value)
{
    switch (index)
    {
    case 0: self->x = value; break;
    case 1: self->y = value; break;
    case 2: self->z = value; break;
    case 3: self->w = value; break;
    // An invalid index raises before any component has been written, so the vector stays as it
    // was.
    default: RaiseIndexError("Invalid Vector4 index!");
    }
}

int32_t Vector4_GetHashCode_Method(Vector4* self) { return Vector4_GetHashCode(self); }

bool Vector4_Equals_Object(Vector4* self, kavrin::Object* other)
{
    const Vector4* v = UnboxAs<Vector4>(other, ZolvaEngine_Vector4);
    // The null test must come first: it turns a failed unboxing into a plain false and keeps *v
    // from being read.
    return v != nullptr && Vector4_Equals(self, *v);
}

// The grouping fixes the order of the float additions; another order can round differently and
// shift results that sit near a threshold.
float Vector4_Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
float Vector4_SqrMagnitude(Vector4 a) { return Vector4_Dot(a, a); }
float Vector4_get_sqrMagnitude(Vector4* self) { return Vector4_Dot(*self, *self); }
Vector4 Vector4_get_zero() { return kavrin::ClassStatics<Vector4Statics>(ZolvaEngine_Vector4)->zeroVector; }
Vector4 Vector4_op_Subtraction(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// A zero divisor is not trapped: IEEE division gives infinities, or NaN for 0/0.
Vector4 Vector4_op_Division(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
Vector4 Vector4_op_Implicit(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }

kavrin::String* Vector4_ToString(Vector4* self)
{
    return FormatBoxed("({0:F1}, {1:F1}, {2:F1}, {3:F1})",
                       {BoxFloat(self->x), BoxFloat(self->y), BoxFloat(self->z), BoxFloat(self->w)});
}
}

// Compares the squared length of the difference, which avoids a square root. Equal infinities
// subtract to NaN, and NaN < epsilon is false, so such vectors are unequal here.
bool Vector4_op_Equality(Vector4 lhs, Vector4 rhs) { return Vector4_SqrMagnitude(Vector4_op_Subtraction(lhs, rhs)) < kVectorEpsilonSquared; }

bool Vector4_Equals(Vector4* self, Vector4 other)
{
    return FloatEqualsExact(self->x, other.x) && FloatEqualsExact(self->y, other.y) && FloatEqualsExact(self->z, other.z) &&
           FloatEqualsExact(self->w, other.w);
}

int32_t Vector4_GetHashCode(Vector4* self)
{
    // The differing shifts make the result depend on component order. If all four hashes were 8,
    // this gives 8 ^ 32 ^ 2 ^ 4 = 46.
    return FloatHash(self->x) ^ (FloatHash(self->y) << 2) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Vector4, Vector4, kCoreModuleAssembly, "public struct ZolvaEngine.Vector4")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(z, "public")
    KAVRIN_FIELD(w, "public")
    KAVRIN_STATICS(Vector4Statics)
    KAVRIN_STATIC_FIELD(zeroVector, "private static readonly")
    KAVRIN_STATIC_FIELD(oneVector, "private static readonly")
    KAVRIN_STATIC_FIELD(positiveInfinityVector, "private static readonly")
    KAVRIN_STATIC_FIELD(negativeInfinityVector, "private static readonly")
    KAVRIN_METHOD(Vector4_cctor, ".cctor()")
    KAVRIN_METHOD(Vector4_ctor, "public .ctor(x, y, z, w)")
    KAVRIN_METHOD(Vector4_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(Vector4_set_Item, "public set_Item(index, value)")
    KAVRIN_METHOD(Vector4_GetHashCode_Method, "public override GetHashCode()")
    KAVRIN_METHOD(Vector4_Equals_Object, "public override Equals(other)")
    KAVRIN_METHOD(Vector4_Dot, "public static Dot(a, b)")
    KAVRIN_METHOD(Vector4_SqrMagnitude, "public static SqrMagnitude(a)")
    KAVRIN_METHOD(Vector4_get_sqrMagnitude, "public get_sqrMagnitude()")
    KAVRIN_METHOD(Vector4_get_zero, "public static get_zero()")
    KAVRIN_METHOD(Vector4_op_Subtraction, "public static op_Subtraction(a, b)")
    KAVRIN_METHOD(Vector4_op_Division, "public static op_Division(a, d)")
    KAVRIN_METHOD(Vector4_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Vector4_op_Implicit, "public static op_Implicit(v)")
    KAVRIN_METHOD(Vector4_ToString, "public override ToString()")
KAVRIN_END_CLASS()
