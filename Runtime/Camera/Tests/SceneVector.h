#pragma once

// The double-precision vector the scene pixel tests work out their expected pixels with (rays,
// box hits, lighting), apart from the engine's float maths they check, and its conversion to the
// engine's vector. Free of the test framework, for the scene benchmarks too.

#include "Runtime/Math/Vector3.h"

#include <cmath>

struct SceneVec
{
    double x, y, z;
};
inline SceneVec operator+(SceneVec a, SceneVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline SceneVec operator-(SceneVec a, SceneVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline SceneVec operator*(SceneVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double SceneDot(SceneVec a, SceneVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double SceneLength(SceneVec a) { return std::sqrt(SceneDot(a, a)); }
inline SceneVec SceneCross(SceneVec a, SceneVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline SceneVec SceneNormalize(SceneVec a) { return a * (1.0 / std::sqrt(SceneDot(a, a))); }

// The world direction through the point (px, py) of a square target `size` pixels wide, y from the
// bottom, seen by a camera looking along the unit `forward` with the world's +y up: the inverse of
// the perspective projection x_ndc = cot(fov / 2) x_view / depth.
inline SceneVec SceneViewRay(SceneVec forward, double fovDegrees, double size, double px, double py)
{
    const double cot = 1.0 / std::tan(fovDegrees * 0.5 * M_PI / 180.0);
    const SceneVec right = SceneNormalize(SceneCross({0.0, 1.0, 0.0}, forward));
    const SceneVec up = SceneCross(forward, right);
    return SceneNormalize(forward + right * ((px / size * 2.0 - 1.0) / cot) + up * ((py / size * 2.0 - 1.0) / cot));
}

inline Vector3f SceneToEngine(SceneVec a) { return Vector3f(float(a.x), float(a.y), float(a.z)); }
