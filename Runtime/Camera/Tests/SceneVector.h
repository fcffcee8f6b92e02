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
inline SceneVec SceneCross(SceneVec a, SceneVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline SceneVec SceneNormalize(SceneVec a) { return a * (1.0 / std::sqrt(SceneDot(a, a))); }
inline Vector3f SceneToEngine(SceneVec a) { return Vector3f(float(a.x), float(a.y), float(a.z)); }
