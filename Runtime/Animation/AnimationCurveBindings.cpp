// The script natives of ZolvaEngine.AnimationCurve: the script object owns one native curve from
// its constructor to its finaliser, and curves cross to the clip natives by that pointer.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // The keys are the script's 28-byte records, laid out as the native ones; keys with a
    // non-finite time or value are dropped and the rest sorted, as every curve made from keys.
    intptr_t AnimationCurve_Internal_Create(ScriptingArrayPtr keys)
    {
        const size_t count = keys != nullptr ? ScriptingArrayGetLength(keys) : 0;
        if (count == 0)
            return reinterpret_cast<intptr_t>(new AnimationCurve());
        std::vector<Keyframe> copy(count);
        std::memcpy(copy.data(), ScriptingArrayElementPtr(keys, 0, sizeof(Keyframe)), count * sizeof(Keyframe));
        return reinterpret_cast<intptr_t>(new AnimationCurve(copy.data(), copy.size()));
    }

    void AnimationCurve_Internal_Destroy(intptr_t curve) { delete reinterpret_cast<AnimationCurve*>(curve); }

    // The index of the new key, -1 when the curve already holds a key at that time or the key's
    // time or value is not finite (such a key would break the curve's order).
    int32_t AnimationCurve_AddKey_Internal_Injected(ScriptingObjectPtr self, Keyframe& key)
    {
        AnimationCurve* curve = ScriptingObjectWithIntPtrField<AnimationCurve>(self).GetPtr();
        if (curve == nullptr)
            RaiseNullReferenceException();
        if (!std::isfinite(key.time) || !std::isfinite(key.value))
            return -1;
        return curve->AddKey(key);
    }

    ScriptingBindingNative s_AnimationCurveCreate("ZolvaEngine.AnimationCurve::Internal_Create", &AnimationCurve_Internal_Create);
    ScriptingBindingNative s_AnimationCurveDestroy("ZolvaEngine.AnimationCurve::Internal_Destroy", &AnimationCurve_Internal_Destroy);
    ScriptingBindingNative s_AnimationCurveAddKey("ZolvaEngine.AnimationCurve::AddKey_Internal_Injected", &AnimationCurve_AddKey_Internal_Injected);
}
