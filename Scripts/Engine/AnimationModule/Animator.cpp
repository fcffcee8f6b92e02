// ZolvaEngine.Animator (triggers, float parameters, state information) with its state record, and the override
// controller whose dirty callback the native side raises by name when it invalidates it.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"

namespace ZolvaEngine
{
// AnimatorOverrideController.OnOverrideControllerDirtyCallback: no arguments.
struct OnOverrideControllerDirtyCallback
{
    // The callback adds nothing to the delegate base, and the address of this member is what
    // InvokeDelegate receives.
    kavrin::corlib::Delegate base;
};
// Holds one callback for code that depends on the controller.
// AnimatorOverrideController_OnInvalidateOverrideController runs it, and nothing else in these
// functions touches it.
struct AnimatorOverrideController
{
    RuntimeAnimatorController base;
    // Null means that nobody is listening, which is an ordinary state and not an error.
    OnOverrideControllerDirtyCallback* onOverrideControllerDirty;
};

namespace
{
// Triggers and float parameters are addressed by name. The natives ending in String are registered
// as private, and scripts reach them through the public methods that forward to them.
KAVRIN_EXTERN(Animator_SetTriggerString, "ZolvaEngine.Animator::SetTriggerString(System.String)", void(Animator*, kavrin::String*));
KAVRIN_EXTERN(Animator_ResetTriggerString, "ZolvaEngine.Animator::ResetTriggerString(System.String)", void(Animator*, kavrin::String*));
KAVRIN_EXTERN(Animator_SetFloatString, "ZolvaEngine.Animator::SetFloatString(System.String,System.Single)",
              void(Animator*, kavrin::String*, float));
// The last parameter is written by the native side straight into the caller's record, so the C++
// layout has to match field by field. The module header asserts its size of 36 bytes.
KAVRIN_EXTERN(Animator_GetAnimatorStateInfo,
              "ZolvaEngine.Animator::GetAnimatorStateInfo(System.Int32,ZolvaEngine.StateInfoIndex,ZolvaEngine.AnimatorStateInfo&)",
              void(Animator*, int32_t, StateInfoIndex, AnimatorStateInfo&));
// Registered for scripts as it stands, with no wrapper function in between.
KAVRIN_EXTERN(Animator_get_hasBoundPlayables, "ZolvaEngine.Animator::get_hasBoundPlayables()", bool(Animator*));

void Animator_ctor(Animator*) {}
// The name is forwarded unchecked; a null or unknown name is left to the native side.
void Animator_SetTrigger(Animator* self, kavrin::String* name) { Animator_SetTriggerString(self, name); }
void Animator_ResetTrigger(Animator* self, kavrin::String* name) { Animator_ResetTriggerString(self, name); }

// The record starts zeroed: whatever the native side leaves unwritten reads as zero.
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(Animator* self, int32_t layerIndex)
{
    AnimatorStateInfo info{};
    // Fixes the index to CurrentState (0), so callers choose only the layer. The layer index is
    // passed on without a range check.
    Animator_GetAnimatorStateInfo(self, layerIndex, StateInfoIndex::CurrentState, info);
    // Returned by value: the caller holds a snapshot that does not follow the animator and has to
    // call again for newer values.
    return info;
}

// Gives the normalised time exactly as stored. Neither m_Length nor m_Speed is applied, so the
// result is not a time in seconds.
float AnimatorStateInfo_get_stateTime(AnimatorStateInfo* self) { return self->m_NormalizedTime; }

void RuntimeAnimatorController_ctor(RuntimeAnimatorController*) {}
// Unlike AnimationClip_ctor, this makes no native call, and it does not assign the callback field
// either.
void AnimatorOverrideController_ctor(AnimatorOverrideController*) {}

// Static on the script side, so the controller arrives as an ordinary argument. The name and
// signature in the registration below have to stay as they are, because the native side finds the
// method by name.
void AnimatorOverrideController_OnInvalidateOverrideController(AnimatorOverrideController* controller)
{
    // Tested before the callback field is read, so a null controller becomes a script exception
    // instead of a bad memory access.
    if (controller == nullptr)
        kavrin_raise_null_reference();
    // With no callback set, the notification ends here quietly. Otherwise the delegate is run with
    // no arguments and no result, matching the void() signature it is registered with at the end.
    if (controller->onOverrideControllerDirty != nullptr)
        kavrin::InvokeDelegate<void>(&controller->onOverrideControllerDirty->base);
}
}

// Defined outside the unnamed namespace because the module header declares it for other files. The
// functions above are visible only in this one.
void Animator_SetFloat(Animator* self, kavrin::String* name, float value) { Animator_SetFloatString(self, name, value); }
}

using namespace ZolvaEngine;

// These numbers reach the native side through GetAnimatorStateInfo and repeat the enum in the
// module header, so both lists have to stay equal.
KAVRIN_BEGIN_CLASS(ZolvaEngine_StateInfoIndex, StateInfoIndex, kAnimationModuleAssembly, "internal enum ZolvaEngine.StateInfoIndex : int")
    KAVRIN_ENUM_VALUE(CurrentState, 0)
    KAVRIN_ENUM_VALUE(NextState, 1)
    KAVRIN_ENUM_VALUE(ExitState, 2)
    KAVRIN_ENUM_VALUE(InterruptedState, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimatorStateInfo, AnimatorStateInfo, kAnimationModuleAssembly, "public struct ZolvaEngine.AnimatorStateInfo")
    KAVRIN_FIELD(m_Name, "private")
    KAVRIN_FIELD(m_Path, "private")
    KAVRIN_FIELD(m_FullPath, "private")
    KAVRIN_FIELD(m_NormalizedTime, "private")
    KAVRIN_FIELD(m_Length, "private")
    KAVRIN_FIELD(m_Speed, "private")
    KAVRIN_FIELD(m_SpeedMultiplier, "private")
    KAVRIN_FIELD(m_Tag, "private")
    KAVRIN_FIELD(m_Loop, "private")
    KAVRIN_METHOD(AnimatorStateInfo_get_stateTime, "public get_stateTime()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Animator, Animator, kAnimationModuleAssembly, "public class ZolvaEngine.Animator : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(Animator_ctor, "public .ctor()")
    KAVRIN_METHOD(Animator_SetTrigger, "public SetTrigger(name)")
    KAVRIN_METHOD(Animator_ResetTrigger, "public ResetTrigger(name)")
    KAVRIN_METHOD(Animator_SetTriggerString, "private SetTriggerString(name)")
    KAVRIN_METHOD(Animator_SetFloat, "public SetFloat(name, value)")
    KAVRIN_METHOD(Animator_SetFloatString, "private SetFloatString(name, value)")
    KAVRIN_METHOD(Animator_ResetTriggerString, "private ResetTriggerString(name)")
    KAVRIN_METHOD(Animator_GetCurrentAnimatorStateInfo, "public GetCurrentAnimatorStateInfo(layerIndex)")
    KAVRIN_METHOD(Animator_GetAnimatorStateInfo, "private GetAnimatorStateInfo(layerIndex, stateInfoIndex, out info)")
    KAVRIN_METHOD(Animator_get_hasBoundPlayables, "internal get_hasBoundPlayables()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RuntimeAnimatorController, RuntimeAnimatorController, kAnimationModuleAssembly,
                   "public class ZolvaEngine.RuntimeAnimatorController : ZolvaEngine.Object")
    KAVRIN_METHOD(RuntimeAnimatorController_ctor, "protected .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimatorOverrideController, AnimatorOverrideController, kAnimationModuleAssembly,
                   "public class ZolvaEngine.AnimatorOverrideController : ZolvaEngine.RuntimeAnimatorController")
    KAVRIN_FIELD(onOverrideControllerDirty, "internal")
    KAVRIN_METHOD(AnimatorOverrideController_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimatorOverrideController_OnInvalidateOverrideController, "internal static OnInvalidateOverrideController(controller)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_AnimatorOverrideController_OnOverrideControllerDirtyCallback, OnOverrideControllerDirtyCallback,
                kAnimationModuleAssembly, "internal sealed class ZolvaEngine.AnimatorOverrideController/OnOverrideControllerDirtyCallback",
                void())
