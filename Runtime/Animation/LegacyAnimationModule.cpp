// The animation module's registration (its interface object, the custom-binding entry point) and
// the script natives of the legacy Animation component and of one-shot clip sampling.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <cstring>

// Without a generic binding context the registration is dropped silently, so the context has to
// exist before a class registers its binding.
void MovaraAnimation::RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding)
{
    // The leading :: is needed here and in the two methods below: an unqualified name would find
    // the member itself instead of the free function.
    if (GenericBindingContext* context = GetGenericBindingContext())
        ::RegisterCustomBinding(*context, type, bindingType, binding);
}

// The untyped target must be a scripting object; the cast doesn't check it.
AnimatedPropertyEvaluator* MovaraAnimation::CreateAnimatedPropertyEvaluator(AnimationClip* source, void* target)
{
    return ::CreateAnimatedPropertyEvaluator(source, static_cast<ScriptingObjectPtr>(target));
}

// Takes the address of the caller's pointer so that it can be nulled after the release, which
// makes a second call with the same variable pass null on instead of a stale pointer.
void MovaraAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator** evaluator)
{
    if (evaluator == nullptr)
        return;
    ::DestroyAnimatedPropertyEvaluator(*evaluator);
    *evaluator = nullptr;
}

namespace
{
    // Owned here: made by InitializeAnimationModule and deleted by CleanupAnimationModule.
    MovaraAnimation* g_MovaraAnimation = nullptr;
}

// Can run more than once: an existing interface object is kept and merely installed again. The
// interface must be set before the rect transform's binding is initialized, because that step
// registers through it.
void InitializeAnimationModule(void*)
{
    if (g_MovaraAnimation == nullptr)
        g_MovaraAnimation = new MovaraAnimation();
    SetAnimationInterface(g_MovaraAnimation);
    SetAnimatedSkinningHook(&SkinMatricesCallback);
    // The rect transform's animated properties register with the animation interface; when its
    // class was set up before this module (as in the player), the table is registered only now.
    InitializeRectTransformAnimationBinding();
}

// Undoes the initialization. The hook and the interface pointer are withdrawn before the object is
// deleted, so neither leads into a module that is gone.
void CleanupAnimationModule(void*)
{
    SetAnimatedSkinningHook(nullptr);
    // An interface that someone else has installed in the meantime is left in place.
    if (GetAnimationInterface() == g_MovaraAnimation)
        SetAnimationInterface(nullptr);
    delete g_MovaraAnimation;
    // Nulling the pointer lets a later initialization create a new object.
    g_MovaraAnimation = nullptr;
}

namespace
{
    // Fills the middle callback that RegisterModule takes; this module has no work to do at that
    // point.
    void AnimationModuleNothing(void*) {}

    // Pairs each class of the module with its base class. The array is static because the module
    // table keeps a pointer to it, and it is filled on call rather than during static
    // initialization. Its length must agree with the count of 6 in RegisterAnimationModule's
    // table: a new class needs both changed.
    const ModuleTypePair* AnimationModuleTypes()
    {
        static ModuleTypePair types[6];
        types[0] = {TypeOf<Animation>(), TypeOf<Behaviour>()};
        types[1] = {TypeOf<AnimationClip>(), TypeOf<Motion>()};
        types[2] = {TypeOf<Motion>(), TypeOf<NamedObject>()};
        types[3] = {TypeOf<RuntimeAnimatorController>(), TypeOf<NamedObject>()};
        types[4] = {TypeOf<Animator>(), TypeOf<Behaviour>()};
        types[5] = {TypeOf<AnimatorOverrideController>(), TypeOf<RuntimeAnimatorController>()};
        return types;
    }

}

void RegisterAnimationModule(ModuleManager& manager)
{
    // Static, so that the address handed to the manager stays valid after this function returns.
    static ModuleTable table = {"Animation", nullptr, 6};
    table.data = AnimationModuleTypes();
    manager.RegisterModule(&table, &InitializeAnimationModule, &AnimationModuleNothing, &CleanupAnimationModule);
}

namespace
{
    void RegisterAnimationModuleStatically(ModuleManager& manager) { RegisterAnimationModule(manager); }

    // The constructor of the one static instance queues the registration during static
    // initialization; the module itself is registered later, when a manager is passed to the
    // queued function.
    struct AnimationModuleRegistration
    {
        AnimationModuleRegistration() { AddStaticModuleRegistration(&RegisterAnimationModuleStatically); }
    } s_AnimationModuleRegistration;

    // ---- script natives ----

    Animation& AnimationSelf(ScriptingObjectPtr self) { return *static_cast<Animation*>(ScriptingEngineSelf(self, *TypeOf<Animation>())); }

    // An animation without a clip gives script a null reference rather than an exception.
    ScriptingObjectPtr Animation_get_clip(ScriptingObjectPtr self)
    {
        AnimationClip* clip = AnimationSelf(self).GetClip();
        return clip != nullptr ? ScriptingWrapperFor(clip) : nullptr;
    }
    void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self) { AnimationSelf(self).Stop(); }
    bool Animation_get_isPlaying(ScriptingObjectPtr self) { return AnimationSelf(self).IsPlaying(); }
    // A null name reaches Play as an empty string, whereas CrossFade below raises an exception for
    // it.
    bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
    {
        Animation& animation = AnimationSelf(self);
        return animation.Play(name != nullptr ? ScriptingStringToCoreString(name) : core::string(kMemAnimation), mode);
    }
    bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) { return AnimationSelf(self).PlayDefaultAnimation(mode); }
    int32_t Animation_GetStateCount(ScriptingObjectPtr self) { return AnimationSelf(self).GetStateCount(); }
    // Both ends of the range raise the same exception: a negative index is caught before the
    // lookup, one past the end by the null state it returns. The raise calls must not return,
    // since the state is dereferenced right after.
    ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
    {
        Animation& animation = AnimationSelf(self);
        if (index < 0)
            RaiseZolvaException("Animation State out of bounds!");
        AnimationState* state = animation.GetStateAtIndex(index);
        if (state == nullptr)
            RaiseZolvaException("Animation State out of bounds!");
        return state->GetScriptWrapper();
    }

    // Poses the game object from the clip at one time, with no Animation component involved. Both
    // references are resolved through their instance IDs, and an object of the wrong type is
    // reported just like a null argument.
    void AnimationClip_SampleAnimation(ScriptingObjectPtr go, ScriptingObjectPtr clip, float time, int32_t wrapMode)
    {
        GameObject* gameObject = go != nullptr ? dynamic_zolva_cast<GameObject>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(go))) : nullptr;
        if (gameObject == nullptr)
            RaiseArgumentNullException("go");
        AnimationClip* native = clip != nullptr ? dynamic_zolva_cast<AnimationClip>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(clip))) : nullptr;
        if (native == nullptr)
            RaiseArgumentNullException("clip");
        SampleClipInPlace(*gameObject, *native, time, wrapMode);
    }

    // ---- natives outside the build's binding list: clips added and cross-faded by script code,
    // and what a state tells of itself ----

    AnimationClip* AnimationClipOfWrapper(ScriptingObjectPtr clip)
    {
        // Null means no usable clip; the caller chooses the exception.
        return clip != nullptr ? dynamic_zolva_cast<AnimationClip>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(clip))) : nullptr;
    }

    // Script references to the states built before go dead.
    void Animation_AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName)
    {
        // Self is resolved first, then the clip and the name are checked, so nothing has been
        // renamed or added when an argument is refused.
        Animation& animation = AnimationSelf(self);
        AnimationClip* native = AnimationClipOfWrapper(clip);
        if (native == nullptr)
            RaiseArgumentNullException("clip");
        if (newName == nullptr)
            RaiseArgumentNullException("newName");
        AnimationClipBindings::AddClipToAnimation(animation, *native, ScriptingStringToCoreString(newName));
    }
    void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr animation, float fadeLength, int32_t mode)
    {
        if (animation == nullptr)
            RaiseArgumentNullException("animation");
        // Script passes the fade length before the mode, while CrossFadeByName takes the mode
        // first.
        AnimationSelf(self).CrossFadeByName(ScriptingStringToCoreString(animation), mode, fadeLength);
    }

    // The wrapper's native pointer, cleared when the state is freed.
    AnimationState& AnimationStateSelf(ScriptingObjectPtr self)
    {
        // The native pointer sits directly behind the scripting object's header and is copied out
        // bytewise. A null wrapper and a wrapper whose state was freed both leave 0 here and raise
        // the same null reference exception, so script holding an old state gets an error instead
        // of reading freed memory.
        intptr_t native = 0;
        if (self != nullptr)
            std::memcpy(&native, reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, sizeof(native));
        if (native == 0)
            RaiseNullReferenceException();
        return *reinterpret_cast<AnimationState*>(native);
    }
    // The state's time is narrowed to float for script.
    float AnimationState_get_time(ScriptingObjectPtr self) { return (float)AnimationStateSelf(self).GetTime(); }
    float AnimationState_get_weight(ScriptingObjectPtr self) { return AnimationStateSelf(self).GetWeight(); }
    bool AnimationState_get_enabled(ScriptingObjectPtr self) { return AnimationStateSelf(self).IsEnabled(); }
    ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self)
    {
        return ScriptingStringNew(AnimationStateSelf(self).GetName().c_str());
    }

    // These static objects tie each native to the full name of its script method when they are
    // constructed. The text must match the script side's class and method exactly, and the
    // function's signature must match the declaration there.
    ScriptingBindingNative s_AnimationGetClip("ZolvaEngine.Animation::get_clip", &Animation_get_clip);
    ScriptingBindingNative s_AnimationStop("ZolvaEngine.Animation::INTERNAL_CALL_Stop", &Animation_INTERNAL_CALL_Stop);
    ScriptingBindingNative s_AnimationIsPlaying("ZolvaEngine.Animation::get_isPlaying", &Animation_get_isPlaying);
    ScriptingBindingNative s_AnimationPlay("ZolvaEngine.Animation::Play", &Animation_Play);
    ScriptingBindingNative s_AnimationPlayDefault("ZolvaEngine.Animation::PlayDefaultAnimation", &Animation_PlayDefaultAnimation);
    ScriptingBindingNative s_AnimationStateCount("ZolvaEngine.Animation::GetStateCount", &Animation_GetStateCount);
    ScriptingBindingNative s_AnimationStateAt("ZolvaEngine.Animation::GetStateAtIndex", &Animation_GetStateAtIndex);
    ScriptingBindingNative s_AnimationClipSample("ZolvaEngine.AnimationClip::SampleAnimation", &AnimationClip_SampleAnimation);
}

// Adds the clip under a new name. The name is set on the clip itself, not on an entry of this
// component, so every other user of the clip sees it too.
void AnimationClipBindings::AddClipToAnimation(Animation& animation, AnimationClip& clip, const core::string& newName)
{
    clip.SetName(newName.c_str());
    // The list is edited as a local copy and takes effect only through SetClips.
    Animation::Clips clips = animation.GetClips();
    bool present = false;
    // Clips are compared by instance ID, so adding one twice renames it without creating a second
    // entry.
    for (const PPtr<AnimationClip>& entry : clips)
        present = present || entry.GetInstanceID() == clip.GetInstanceID();
    if (!present)
        clips.push_back(PPtr<AnimationClip>(&clip));
    // Runs even when the clip was already listed, so the component is handed its clips again after
    // a mere rename.
    animation.SetClips(clips);
}

// Unlike the static objects above, these natives are registered only when this function is called.
void RegisterLegacyAnimationScriptBindings()
{
    RegisterInternalCall("ZolvaEngine.Animation::AddClip", &Animation_AddClip);
    RegisterInternalCall("ZolvaEngine.Animation::CrossFade", &Animation_CrossFade);
    RegisterInternalCall("ZolvaEngine.AnimationState::get_time", &AnimationState_get_time);
    RegisterInternalCall("ZolvaEngine.AnimationState::get_weight", &AnimationState_get_weight);
    RegisterInternalCall("ZolvaEngine.AnimationState::get_enabled", &AnimationState_get_enabled);
    RegisterInternalCall("ZolvaEngine.AnimationState::get_name", &AnimationState_get_name);
}
