// ZolvaEngine.Quaternion: a rotation as four floats. Inversion, interpolation, Euler conversion
// and look rotation are native; comparison, the vector product and the degree handling are here.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Gives scripts rotation arithmetic, split between native calls and code here. Each native takes
// its inputs by reference and writes its answer to a last reference parameter, so a thin wrapper
// supplies a local and returns it by value. The native Euler calls work in radians while the
// public Euler functions speak degrees, so the conversion happens on this side, before
// FromEulerRad and after ToEulerRad. Two kinds of equality live side by side: the operators accept
// nearly equal rotations, while Equals compares component by component. The identity value is
// shared class state filled by the static constructor.
KAVRIN_EXTERN(Quaternion_Inverse_Injected, "ZolvaEngine.Quaternion::Inverse_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Quaternion&)",
              void(Quaternion&, Quaternion&));
KAVRIN_EXTERN(Quaternion_Lerp_Injected,
              "ZolvaEngine.Quaternion::Lerp_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Quaternion&,System.Single,ZolvaEngine.Quaternion&)",
              void(Quaternion&, Quaternion&, float, Quaternion&));
KAVRIN_EXTERN(Quaternion_Internal_FromEulerRad_Injected,
              "ZolvaEngine.Quaternion::Internal_FromEulerRad_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&)",
              void(Vector3&, Quaternion&));
KAVRIN_EXTERN(Quaternion_Internal_ToEulerRad_Injected,
              "ZolvaEngine.Quaternion::Internal_ToEulerRad_Injected(ZolvaEngine.Quaternion&,ZolvaEngine.Vector3&)",
              void(Quaternion&, Vector3&));
KAVRIN_EXTERN(Quaternion_LookRotation_Injected,
              "ZolvaEngine.Quaternion::LookRotation_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&,ZolvaEngine.Quaternion&)",
              void(Vector3&, Vector3&, Quaternion&));

// 180 divided by pi and pi divided by 180, rounded to float; a round trip through both can
// therefore differ in the last digits.
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

struct QuaternionStatics
{
    Quaternion identityQuaternion;
};

// With x, y and z at 0 and w at 1, Quaternion_op_Multiply returns its point unchanged. An all-zero
// quaternion would do the same there, yet it has no length and is not a unit rotation.
void Quaternion_cctor() { kavrin::ClassStatics<QuaternionStatics>(ZolvaEngine_Quaternion)->identityQuaternion = {0, 0, 0, 1}; }
void Quaternion_ctor(Quaternion* self, float x, float y, float z, float w) { *self = {x, y, z, w}; }

Quaternion Quaternion_Inverse(Quaternion rotation)
{
    Quaternion result{};
    Quaternion_Inverse_Injected(rotation, result);
    return result;
}

Quaternion Quaternion_Lerp(Quaternion a, Quaternion b, float t)
{
    Quaternion result{};
    Quaternion_Lerp_Injected(a, b, t, result);
    return result;
}

Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler)
{
    Quaternion result{};
    Quaternion_Internal_FromEulerRad_Injected(euler, result);
    return result;
}

Vector3 Quaternion_Internal_ToEulerRad(Quaternion rotation)
{
    Vector3 result{};
    Quaternion_Internal_ToEulerRad_Injected(rotation, result);
    return result;
}

Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards)
{
    Quaternion result{};
    Quaternion_LookRotation_Injected(forward, upwards, result);
    return result;
}

float Quaternion_get_Item(Quaternion* self, int32_t index)
{
    // Indices follow the field order x, y, z, w; a negative index or one above 3 raises an index
    // error instead of returning a value.
    switch (index)
    {
    case 0: return self->x;
    case 1: return self->y;
    case 2: return self->z;
    case 3: return self->w;
    default: RaiseIndexError("Invalid Quaternion index!");
    }
}

// For unit quaternions this is the cosine of half the angle between the two rotations. The
// brackets fix the order of the float additions, and regrouping them can change the last bits,
// which matters next to a threshold.
float Quaternion_Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
// For unit inputs the limit allows about 0.16 degrees between the rotations, since the arc cosine
// of 0.999999 is about 0.0014 radians and the dot sees half the angle. The sign counts: q and -q
// turn a point alike, but their dot is -1, so they compare unequal. A NaN dot also fails the test.
bool Quaternion_IsEqualUsingDot(float dot) { return dot > 0.999999f; }
bool Quaternion_op_Equality(Quaternion lhs, Quaternion rhs) { return Quaternion_IsEqualUsingDot(Quaternion_Dot(lhs, rhs)); }
bool Quaternion_op_Inequality(Quaternion lhs, Quaternion rhs) { return !Quaternion_op_Equality(lhs, rhs); }

// Brings an angle into roughly 0 to 360 by adding or removing one turn at most: -90 becomes 270,
// but -400 only becomes -40. The limits sit slightly inside the circle, at about -0.00573 and
// 359.99427, so rounding noise around zero does not jump to the far end: -0.003 stays as it is,
// and 359.999 becomes about -0.001. Callers must therefore accept results a little below 0.
float MakePositiveDegrees(float c)
{
    const float negativeFlip = -0.005729578f;
    const float positiveFlip = 360.0f + negativeFlip;
    if (c < negativeFlip)
        return c + 360.0f;
    if (c > positiveFlip)
        return c - 360.0f;
    return c;
}

Vector3 Quaternion_Internal_MakePositive(Vector3 euler)
{
    return {MakePositiveDegrees(euler.x), MakePositiveDegrees(euler.y), MakePositiveDegrees(euler.z)};
}

Quaternion Quaternion_Euler(float x, float y, float z)
{
    // Scaling has to come first because the native reads radians: 90 degrees goes in as about
    // 1.5708.
    return Quaternion_Internal_FromEulerRad(Vector3_op_Multiply(Vector3{x, y, z}, kDegToRad));
}

Quaternion Quaternion_Euler_Vector(Vector3 euler) { return Quaternion_Internal_FromEulerRad(Vector3_op_Multiply(euler, kDegToRad)); }

int32_t Quaternion_GetHashCode(Quaternion* self)
{
    // The different shifts make the position of a component count, so swapping two values usually
    // changes the hash. Rotations that are equal only within the tolerance of == can hash
    // differently, so hashed lookups belong with Equals.
    return FloatHash(self->x) ^ (FloatHash(self->y) << 2) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
}

// Unlike op_Equality there is no tolerance here, and q and -q differ through their components
// rather than through a dot product.
bool Quaternion_Equals_Quaternion(Quaternion* self, Quaternion other)
{
    return FloatEqualsExact(self->x, other.x) && FloatEqualsExact(self->y, other.y) && FloatEqualsExact(self->z, other.z) &&
           FloatEqualsExact(self->w, other.w);
}

bool Quaternion_Equals(Quaternion* self, kavrin::Object* other)
{
    const Quaternion* q = UnboxAs<Quaternion>(other, ZolvaEngine_Quaternion);
    // The null test guards the dereference: an object that does not unbox to a Quaternion is
    // simply unequal.
    return q != nullptr && Quaternion_Equals_Quaternion(self, *q);
}

kavrin::String* Quaternion_ToString(Quaternion* self)
{
    // One decimal is for reading only: a component of 0.04 prints as 0.0, so different rotations
    // can give the same text.
    return FormatBoxed("({0:F1}, {1:F1}, {2:F1}, {3:F1})",
                       {BoxFloat(self->x), BoxFloat(self->y), BoxFloat(self->z), BoxFloat(self->w)});
}
}

// Relies on Quaternion_cctor having filled the statics, and returns a copy, so callers cannot
// alter the shared value.
Quaternion Quaternion_get_identity() { return kavrin::ClassStatics<QuaternionStatics>(ZolvaEngine_Quaternion)->identityQuaternion; }

// Applies the rotation matrix that the quaternion stands for, with the doubled products worked out
// once and reused. Nothing is normalised, so the matrix is a pure rotation only for a unit
// quaternion. A quarter turn about z, (0, 0, 0.7071, 0.7071), makes zz and wz about 1, and the
// point (1, 0, 0) lands on (0, 1, 0).
Vector3 Quaternion_op_Multiply(Quaternion rotation, Vector3 point)
{
    const float x = rotation.x * 2.0f, y = rotation.y * 2.0f, z = rotation.z * 2.0f;
    const float xx = rotation.x * x, yy = rotation.y * y, zz = rotation.z * z;
    const float xy = rotation.x * y, xz = rotation.x * z, yz = rotation.y * z;
    const float wx = rotation.w * x, wy = rotation.w * y, wz = rotation.w * z;
    return {(1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
            (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
            (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z};
}

Vector3 Quaternion_get_eulerAngles(Quaternion* self)
{
    // The order matters: the wrap limits are in degrees, so the radians are scaled first. An angle
    // of -1.5708 becomes -90 and then 270.
    return Quaternion_Internal_MakePositive(Vector3_op_Multiply(Quaternion_Internal_ToEulerRad(*self), kRadToDeg));
}

Quaternion Quaternion_FromEulerDegrees(Vector3 euler) { return Quaternion_Euler_Vector(euler); }
}

using namespace ZolvaEngine;

// Both Euler overloads share one script name and are told apart by their parameter lists, as are
// the two Equals.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Quaternion, Quaternion, kCoreModuleAssembly, "public struct ZolvaEngine.Quaternion")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(z, "public")
    KAVRIN_FIELD(w, "public")
    KAVRIN_STATICS(QuaternionStatics)
    KAVRIN_STATIC_FIELD(identityQuaternion, "private static readonly")
    KAVRIN_METHOD(Quaternion_cctor, ".cctor()")
    KAVRIN_METHOD(Quaternion_ctor, "public .ctor(x, y, z, w)")
    KAVRIN_METHOD(Quaternion_Inverse, "public static Inverse(rotation)")
    KAVRIN_METHOD(Quaternion_Lerp, "public static Lerp(a, b, t)")
    KAVRIN_METHOD(Quaternion_Internal_FromEulerRad, "private static Internal_FromEulerRad(euler)")
    KAVRIN_METHOD(Quaternion_Internal_ToEulerRad, "private static Internal_ToEulerRad(rotation)")
    KAVRIN_METHOD(Quaternion_LookRotation, "public static LookRotation(forward, upwards)")
    KAVRIN_METHOD(Quaternion_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(Quaternion_get_identity, "public static get_identity()")
    KAVRIN_METHOD(Quaternion_op_Multiply, "public static op_Multiply(rotation, point)")
    KAVRIN_METHOD(Quaternion_IsEqualUsingDot, "private static IsEqualUsingDot(dot)")
    KAVRIN_METHOD(Quaternion_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Quaternion_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Quaternion_Dot, "public static Dot(a, b)")
    KAVRIN_METHOD(Quaternion_Internal_MakePositive, "private static Internal_MakePositive(euler)")
    KAVRIN_METHOD(Quaternion_get_eulerAngles, "public get_eulerAngles()")
    KAVRIN_METHOD(Quaternion_Euler, "public static Euler(x, y, z)")
    KAVRIN_METHOD(Quaternion_Euler_Vector, "public static Euler(euler)")
    KAVRIN_METHOD(Quaternion_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Quaternion_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Quaternion_Equals_Quaternion, "public Equals(other)")
    KAVRIN_METHOD(Quaternion_ToString, "public override ToString()")
    KAVRIN_METHOD(Quaternion_Inverse_Injected, "private static Inverse_Injected(ref rotation, out ret)")
    KAVRIN_METHOD(Quaternion_Lerp_Injected, "private static Lerp_Injected(ref a, ref b, t, out ret)")
    KAVRIN_METHOD(Quaternion_Internal_FromEulerRad_Injected, "private static Internal_FromEulerRad_Injected(ref euler, out ret)")
    KAVRIN_METHOD(Quaternion_Internal_ToEulerRad_Injected, "private static Internal_ToEulerRad_Injected(ref rotation, out ret)")
    KAVRIN_METHOD(Quaternion_LookRotation_Injected, "private static LookRotation_Injected(ref forward, ref upwards, out ret)")
KAVRIN_END_CLASS()
