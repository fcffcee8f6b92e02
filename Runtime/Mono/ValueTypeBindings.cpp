// The natives the script side's math types hand to the engine: quaternion inversion, interpolation,
// Euler conversion and look rotation, matrix composition, layer lookup by name, hash text,
// property-name ids and integer random ranges. Value types travel by reference, results through
// the trailing out-parameter.

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <algorithm>
#include <cmath>

namespace
{
// The Euler conversions of the script side use the engine's default order, Z, then X, then Y.
constexpr RotationOrder kScriptEulerOrder = OrderZXY;

// A null script string is treated as an empty one, so name lookups never see a null pointer.
core::string ValueText(kavrin::String* text)
{
    return text ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)) : core::string();
}

// Expects a unit quaternion: (0, 0, 0, 2) would come back unchanged, though its true inverse is
// (0, 0, 0, 0.5).
void Quaternion_Inverse(Quaternionf& q, Quaternionf& result)
{
    // The conjugate: a unit rotation's inverse, without dividing by the squared length.
    result = Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// Blends the components in a straight line and then normalises, which follows the shorter arc but
// not at constant angular speed.
void Quaternion_Lerp(Quaternionf& a, Quaternionf& b, float t, Quaternionf& result)
{
    // Values outside the range stop at the ends: 1.5 gives b's rotation, not one beyond it.
    t = std::clamp(t, 0.0f, 1.0f);
    Quaternionf to = b;
    // q and -q are the same rotation, so b is flipped when it lies on the far side. With a = (0,
    // 0, 0, 1) and b = (0, 0, 0, -1), t = 0.5 would otherwise mix to all zeros, which has no
    // direction to normalise.
    if (Dot(a, b) < 0.0f)
        to = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    const Quaternionf mixed(a.x + (to.x - a.x) * t, a.y + (to.y - a.y) * t, a.z + (to.z - a.z) * t, a.w + (to.w - a.w) * t);
    // Mixing shortens the quaternion: halfway from (0, 0, 0, 1) to (1, 0, 0, 0) is (0.5, 0, 0,
    // 0.5), restored here to about (0.707, 0, 0, 0.707).
    result = Normalize(mixed);
}

void Quaternion_FromEulerRad(Vector3f& euler, Quaternionf& result)
{
    result = EulerToQuaternion(euler, kScriptEulerOrder);
}

void Quaternion_ToEulerRad(Quaternionf& q, Vector3f& result)
{
    const float length = Magnitude(q);
    // Scripts can pass a quaternion of any length, so it is scaled to unit first: (0, 0, 0, 2)
    // becomes (0, 0, 0, 1). One too short to divide by, such as a default all-zero struct, counts
    // as no rotation.
    const Quaternionf unit = length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q / length;
    result = QuaternionToEuler(unit, kScriptEulerOrder);
}

// Tries forward and up together, then forward alone, and settles for the identity when forward has
// no usable length.
void Quaternion_LookRotation(Vector3f& forward, Vector3f& up, Quaternionf& result)
{
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(forward, up, &rotation))
    {
        result = rotation;
        return;
    }
    // No rotation came from the pair, but forward may still be usable by itself.
    const float length = Magnitude(forward);
    if (length > 1e-5f)
    {
        Matrix3x3f matrix;
        // Turns the z axis onto forward and ignores up, so the roll is whatever this rotation
        // gives. Forward is divided by its length first: (0, 0, 5) becomes (0, 0, 1).
        FromToRotation(Vector3f::zAxis, forward / length, matrix);
        MatrixToQuaternion(matrix, rotation);
        result = rotation;
        return;
    }
    // A zero direction is logged rather than raised, and the script still gets a valid rotation.
    LogString("Look rotation viewing vector is zero", 0, "", 0, kLogModeLog, 0, 0);
    result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Matrix4x4_TRS(Vector3f& position, Quaternionf& rotation, Vector3f& scale, Matrix4x4f& result)
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, scale);
    result = matrix;
}

int32_t LayerMask_NameToLayer(kavrin::String* name)
{
    TagManager* tags = GetTagManager();
    // Without a tag manager the answer is -1, which is no layer index.
    if (!tags)
        return -1;
    const core::string text = ValueText(name);
    return tags->StringToLayer(text.c_str());
}

kavrin::String* Hash128_ToString(Hash128& hash)
{
    const core::string text = Hash128ToString(hash);
    // The length is passed along, so the string's size doesn't depend on a terminator.
    return reinterpret_cast<kavrin::String*>(ScriptingStringNewWithLength(text.c_str(), text.size()));
}

int32_t PropertyNameUtils_FromString(kavrin::String* name, int32_t& result)
{
    // Before the registry starts a name would have to outlive start-up; a script string does not.
    if (!AreFastPropertyNamesInitialized())
    {
        // The id goes out both ways, through the reference and as the return value, and the two
        // must agree.
        result = -1;
        return result;
    }
    const core::string text = ValueText(name);
    result = PropertyNameToID(text.c_str());
    return result;
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Draws from the global generator, so script calls share one sequence with other code that
    // uses it.
    return RandomRangeInt(GetGlobalRandom(), min, max);
}

ScriptingBindingNative s_ValueQuaternionInverse("ZolvaEngine.Quaternion::Inverse_Injected", &Quaternion_Inverse);
ScriptingBindingNative s_ValueQuaternionLerp("ZolvaEngine.Quaternion::Lerp_Injected", &Quaternion_Lerp);
ScriptingBindingNative s_ValueQuaternionFromEuler("ZolvaEngine.Quaternion::Internal_FromEulerRad_Injected", &Quaternion_FromEulerRad);
ScriptingBindingNative s_ValueQuaternionToEuler("ZolvaEngine.Quaternion::Internal_ToEulerRad_Injected", &Quaternion_ToEulerRad);
ScriptingBindingNative s_ValueQuaternionLookRotation("ZolvaEngine.Quaternion::LookRotation_Injected", &Quaternion_LookRotation);
ScriptingBindingNative s_ValueMatrixTRS("ZolvaEngine.Matrix4x4::TRS_Injected", &Matrix4x4_TRS);
ScriptingBindingNative s_ValueNameToLayer("ZolvaEngine.LayerMask::NameToLayer", &LayerMask_NameToLayer);
ScriptingBindingNative s_ValueHash128ToString("ZolvaEngine.Hash128::Internal_Hash128ToString_Injected", &Hash128_ToString);
ScriptingBindingNative s_ValuePropertyName("ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected",
                                           &PropertyNameUtils_FromString);
ScriptingBindingNative s_ValueRandomRangeInt("ZolvaEngine.Random::RandomRangeInt", &Random_RandomRangeInt);
}
