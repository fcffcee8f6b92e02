// ZolvaEngine.Keyframe: one key of an animation curve (seven 32-bit fields the curve natives read).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Builds curve keys from a time and a value, with or without slopes, and registers the struct with
// the script runtime; both constructors overwrite the whole key, so no field keeps an earlier
// value.
void Keyframe_ctor(Keyframe* self, float time, float value) { *self = {time, value, 0.0f, 0.0f, 0, 0.0f, 0.0f}; }
// The values are positional: inTangent lands in inSlope and outTangent in outSlope, while
// weightedMode and both weights stay zero.
void Keyframe_ctor_slopes(Keyframe* self, float time, float value, float inTangent, float outTangent)
{
    *self = {time, value, inTangent, outTangent, 0, 0.0f, 0.0f};
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Keyframe, Keyframe, kCoreModuleAssembly, "public struct ZolvaEngine.Keyframe")
    KAVRIN_FIELD(time, "public")
    KAVRIN_FIELD(value, "public")
    KAVRIN_FIELD(inSlope, "public")
    KAVRIN_FIELD(outSlope, "public")
    KAVRIN_FIELD(weightedMode, "public")
    KAVRIN_FIELD(inWeight, "public")
    KAVRIN_FIELD(outWeight, "public")
    KAVRIN_METHOD(Keyframe_ctor, "public .ctor(time, value)")
    KAVRIN_METHOD(Keyframe_ctor_slopes, "public .ctor(time, value, inTangent, outTangent)")
KAVRIN_END_CLASS()
