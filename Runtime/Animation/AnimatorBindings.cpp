// The natives of ZolvaEngine.Animator: triggers and float parameters by name (failures logged with the name), the
// state of a layer and whether any output targets the Animator.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>

namespace
{
    // The result is dereferenced without a null test, so every native below relies on
    // ScriptingEngineSelf never returning null for the wrapper it is given.
    Animator& AnimatorBindingSelf(ScriptingObjectPtr self)
    {
        return *static_cast<Animator*>(ScriptingEngineSelf(self, *TypeOf<Animator>()));
    }

    // A null name and an empty name stay distinct: text is empty for both, but null goes on as
    // nullptr while "" goes on as a pointer to a terminator.
    void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = AnimatorBindingSelf(self);
        const core::string text = name != nullptr ? ScriptingStringToCoreString(name) : core::string();
        // The pointer belongs to text, which is destroyed on return, so it is valid only for the
        // duration of this call.
        animator.SetTriggerByName(name != nullptr ? text.c_str() : nullptr);
    }

    void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = AnimatorBindingSelf(self);
        const core::string text = name != nullptr ? ScriptingStringToCoreString(name) : core::string();
        animator.ResetTriggerByName(name != nullptr ? text.c_str() : nullptr);
    }

    // The name follows the same null rule as the triggers. The value is passed on as it came, with
    // no range or NaN test at this level.
    void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
    {
        Animator& animator = AnimatorBindingSelf(self);
        const core::string text = name != nullptr ? ScriptingStringToCoreString(name) : core::string();
        animator.SetFloatByName(name != nullptr ? text.c_str() : nullptr, value);
    }

    // Neither layer nor which is tested here, so out-of-range numbers reach the Animator
    // unchanged. info is the caller's own struct, passed on by reference.
    void Animator_GetAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer, int32_t which, AnimatorStateInfo& info)
    {
        AnimatorBindingSelf(self).GetAnimatorStateInfo(layer, which, info);
    }

    bool Animator_get_hasBoundPlayables(ScriptingObjectPtr self)
    {
        return AnimatorBindingSelf(self).HasBoundPlayables();
    }

    // These objects are constructed during static initialization, each pairing a managed method's
    // full name with its function. Nothing else here refers to the functions, so a new native
    // needs an entry of its own.
    ScriptingBindingNative s_AnimatorHasBoundPlayables("ZolvaEngine.Animator::get_hasBoundPlayables", &Animator_get_hasBoundPlayables);
    ScriptingBindingNative s_AnimatorGetStateInfo("ZolvaEngine.Animator::GetAnimatorStateInfo", &Animator_GetAnimatorStateInfo);
    ScriptingBindingNative s_AnimatorResetTrigger("ZolvaEngine.Animator::ResetTriggerString", &Animator_ResetTriggerString);
    ScriptingBindingNative s_AnimatorSetFloat("ZolvaEngine.Animator::SetFloatString", &Animator_SetFloatString);
    ScriptingBindingNative s_AnimatorSetTrigger("ZolvaEngine.Animator::SetTriggerString", &Animator_SetTriggerString);
}
