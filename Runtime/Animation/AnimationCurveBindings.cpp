// The script natives of ZolvaEngine.AnimationCurve: the script object owns one native curve from
// its constructor to its finaliser, and curves cross to the clip natives by that pointer.

#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cmath>
#include <cstring>
#include <vector>

AnimationCurve* AnimationClipBindings::CreateScriptCurve(const Keyframe* keys, size_t count)
{
    if (keys == nullptr || count == 0)
        return new AnimationCurve();
    return new AnimationCurve(keys, count);
}

int AnimationClipBindings::AddScriptCurveKey(AnimationCurve& curve, const Keyframe& key)
{
    // A key at an undefined time has no sorted place.
    if (!std::isfinite(key.time) || !std::isfinite(key.value))
        return -1;
    return curve.AddKey(key);
}

namespace
{
    // The keys are the script's 28-byte records, laid out as the native ones.
    intptr_t AnimationCurve_Internal_Create(ScriptingArrayPtr keys)
    {
        const size_t count = keys != nullptr ? ScriptingArrayGetLength(keys) : 0;
        std::vector<Keyframe> copy(count);
        if (count != 0)
            std::memcpy(copy.data(), ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)), count * sizeof(Keyframe));
        return reinterpret_cast<intptr_t>(AnimationClipBindings::CreateScriptCurve(copy.data(), copy.size()));
    }

    void AnimationCurve_Internal_Destroy(intptr_t curve) { delete reinterpret_cast<AnimationCurve*>(curve); }

    int32_t AnimationCurve_AddKey_Internal_Injected(ScriptingObjectPtr self, Keyframe& key)
    {
        AnimationCurve* curve = ScriptingObjectWithIntPtrField<AnimationCurve>(self).GetPtr();
        if (curve == nullptr)
            RaiseNullReferenceException();
        return AnimationClipBindings::AddScriptCurveKey(*curve, key);
    }

    ScriptingBindingNative s_AnimationCurveCreate("ZolvaEngine.AnimationCurve::Internal_Create", &AnimationCurve_Internal_Create);
    ScriptingBindingNative s_AnimationCurveDestroy("ZolvaEngine.AnimationCurve::Internal_Destroy", &AnimationCurve_Internal_Destroy);
    ScriptingBindingNative s_AnimationCurveAddKey("ZolvaEngine.AnimationCurve::AddKey_Internal_Injected", &AnimationCurve_AddKey_Internal_Injected);
}
