#pragma once

// App.TransformUtil: one Euler angle of a rotation or one channel of a colour changed.

#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
// The rotation's Euler angles in degrees with angle `axis` (0 x, 1 y, 2 z) set to `degrees`, turned
// back into a rotation; another axis raises IndexOutOfRangeException.
ZolvaEngine::Quaternion TransformUtil_WithEulerAngle(ZolvaEngine::Quaternion rotation, int32_t axis, float degrees);
// The transform's world rotation with that one angle set.
void TransformUtil_SetEulerAngle(ZolvaEngine::Transform* transform, int32_t axis, float degrees);
// `color` with channel 0 red, 1 green, 2 blue or 3 alpha replaced by `value`; another channel
// raises IndexOutOfRangeException.
ZolvaEngine::Color TransformUtil_WithColorChannel(ZolvaEngine::Color color, int32_t channel, float value);
// The material's main colour with that one channel set.
void TransformUtil_SetColorChannel(ZolvaEngine::Material* material, int32_t channel, float value);
}
