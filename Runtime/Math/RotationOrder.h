#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

// The order in which the three axis rotations are applied to a vector. Stored as a 32-bit integer
// that data may fill with any value: the fixed underlying type makes every such value a valid
// RotationOrder, so readers can test it (ValidOrder) instead of loading an out-of-range enum.
enum RotationOrder : int32_t
{
    OrderXYZ = 0,
    OrderXZY = 1,
    OrderYZX = 2,
    OrderYXZ = 3,
    OrderZXY = 4,
    OrderZYX = 5,
    kOrderDefault = OrderZXY,
    kRotationOrderCount = 6,
};
static_assert(sizeof(RotationOrder) == 4, "RotationOrder is stored as a 32-bit integer");

// Euler angles in radians. An order outside 0..5 (possible in loaded data) is treated as the
// default order ZXY.
Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order = OrderZXY);
// q must be of unit length. At gimbal lock the angle of the axis applied first is 0.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = OrderZXY);
// Four-wide approximate form: q in (x, y, z, w); the result holds the x, y, z angles and 0 in
// element 3. At gimbal lock the angle of the axis applied last is 0. An order outside 0..5 gives
// the zero vector.
Vector4f QuaternionToEulerFast(const Vector4f& q, RotationOrder order);

// Polynomial approximations used by QuaternionToEulerFast; errors of a few millionths of a radian.
float FastAtan(float r);
float FastAtan2(float y, float x);
float FastAsin(float s);
