// App.TransformUtil: Euler angle and colour channel replacement.

#include "Scripts/App/Base/TransformUtil.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Changes one component of a rotation or colour and leaves the others as they were read. The two
// With functions work on values and hold the range checks; the two Set functions check their
// object for null, read its current value, pass it through the matching With function and write it
// back. An index out of range raises before the write, so the object keeps its old value.
ZolvaEngine::Quaternion TransformUtil_WithEulerAngle(ZolvaEngine::Quaternion rotation, int32_t axis, float degrees)
{
    if (axis < 0 || axis > 2)
        kavrin_raise_index_out_of_range();
    ZolvaEngine::Vector3 euler = ZolvaEngine::Quaternion_get_eulerAngles(&rotation);
    // Lets the axis number pick the member; the check above keeps it within these three entries.
    float* angles[] = {&euler.x, &euler.y, &euler.z};
    *angles[axis] = degrees;
    return ZolvaEngine::Quaternion_FromEulerDegrees(euler);
}

void TransformUtil_SetEulerAngle(ZolvaEngine::Transform* transform, int32_t axis, float degrees)
{
    if (transform == nullptr)
        kavrin_raise_null_reference();
    ZolvaEngine::Transform_set_rotation(transform, TransformUtil_WithEulerAngle(ZolvaEngine::Transform_get_rotation(transform), axis, degrees));
}

ZolvaEngine::Color TransformUtil_WithColorChannel(ZolvaEngine::Color color, int32_t channel, float value)
{
    // The colour is a by-value copy, so (1, 0.5, 0, 1) with channel 3 and value 0.25 returns (1,
    // 0.5, 0, 0.25) and the caller's colour is untouched.
    switch (channel)
    {
    case 0: color.r = value; break;
    case 1: color.g = value; break;
    case 2: color.b = value; break;
    case 3: color.a = value; break;
    default: kavrin_raise_index_out_of_range();
    }
    return color;
}

void TransformUtil_SetColorChannel(ZolvaEngine::Material* material, int32_t channel, float value)
{
    if (material == nullptr)
        kavrin_raise_null_reference();
    ZolvaEngine::Material_set_color(material, TransformUtil_WithColorChannel(ZolvaEngine::Material_get_color(material), channel, value));
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TransformUtil, kavrin::Object, kAppScriptAssembly, "public static class App.TransformUtil")
    KAVRIN_METHOD(TransformUtil_WithEulerAngle, "public static WithEulerAngle(rotation, axis, degrees)")
    KAVRIN_METHOD(TransformUtil_SetEulerAngle, "public static SetEulerAngle(transform, axis, degrees)")
    KAVRIN_METHOD(TransformUtil_WithColorChannel, "public static WithColorChannel(color, channel, value)")
    KAVRIN_METHOD(TransformUtil_SetColorChannel, "public static SetColorChannel(material, channel, value)")
KAVRIN_END_CLASS()
