// The animation module's registration (its interface object, the custom-binding entry point) and
// the script natives of the legacy Animation component and of one-shot clip sampling.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

void MovaraAnimation::RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding)
{
    if (GenericBindingContext* context = GetGenericBindingContext())
        ::RegisterCustomBinding(*context, type, bindingType, binding);
}

AnimatedPropertyEvaluator* MovaraAnimation::CreateAnimatedPropertyEvaluator(AnimationClip* source, void* target)
{
    return ::CreateAnimatedPropertyEvaluator(source, static_cast<ScriptingObjectPtr>(target));
}

void MovaraAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator** evaluator)
{
    if (evaluator == nullptr)
        return;
    ::DestroyAnimatedPropertyEvaluator(*evaluator);
    *evaluator = nullptr;
}

namespace
{
    MovaraAnimation* g_MovaraAnimation = nullptr;
}

void InitializeAnimationModule(void*)
{
    if (g_MovaraAnimation == nullptr)
        g_MovaraAnimation = new MovaraAnimation();
    SetAnimationInterface(g_MovaraAnimation);
}

void CleanupAnimationModule(void*)
{
    if (GetAnimationInterface() == g_MovaraAnimation)
        SetAnimationInterface(nullptr);
    delete g_MovaraAnimation;
    g_MovaraAnimation = nullptr;
}

namespace
{
    void AnimationModuleNothing(void*) {}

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
    static ModuleTable table = {"Animation", nullptr, 6};
    table.data = AnimationModuleTypes();
    manager.RegisterModule(&table, &InitializeAnimationModule, &AnimationModuleNothing, &CleanupAnimationModule);
}

namespace
{
    void RegisterAnimationModuleStatically(ModuleManager& manager) { RegisterAnimationModule(manager); }

    struct AnimationModuleRegistration
    {
        AnimationModuleRegistration() { AddStaticModuleRegistration(&RegisterAnimationModuleStatically); }
    } s_AnimationModuleRegistration;

    // ---- script natives ----

    Animation& AnimationSelf(ScriptingObjectPtr self) { return *static_cast<Animation*>(ScriptingEngineSelf(self, *TypeOf<Animation>())); }

    ScriptingObjectPtr Animation_get_clip(ScriptingObjectPtr self)
    {
        AnimationClip* clip = AnimationSelf(self).GetClip();
        return clip != nullptr ? ScriptingWrapperFor(clip) : nullptr;
    }
    void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self) { AnimationSelf(self).Stop(); }
    bool Animation_get_isPlaying(ScriptingObjectPtr self) { return AnimationSelf(self).IsPlaying(); }
    bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
    {
        Animation& animation = AnimationSelf(self);
        return animation.Play(name != nullptr ? ScriptingStringToCoreString(name) : core::string(kMemAnimation), mode);
    }
    bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) { return AnimationSelf(self).PlayDefaultAnimation(mode); }
    int32_t Animation_GetStateCount(ScriptingObjectPtr self) { return AnimationSelf(self).GetStateCount(); }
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

    ScriptingBindingNative s_AnimationGetClip("ZolvaEngine.Animation::get_clip", &Animation_get_clip);
    ScriptingBindingNative s_AnimationStop("ZolvaEngine.Animation::INTERNAL_CALL_Stop", &Animation_INTERNAL_CALL_Stop);
    ScriptingBindingNative s_AnimationIsPlaying("ZolvaEngine.Animation::get_isPlaying", &Animation_get_isPlaying);
    ScriptingBindingNative s_AnimationPlay("ZolvaEngine.Animation::Play", &Animation_Play);
    ScriptingBindingNative s_AnimationPlayDefault("ZolvaEngine.Animation::PlayDefaultAnimation", &Animation_PlayDefaultAnimation);
    ScriptingBindingNative s_AnimationStateCount("ZolvaEngine.Animation::GetStateCount", &Animation_GetStateCount);
    ScriptingBindingNative s_AnimationStateAt("ZolvaEngine.Animation::GetStateAtIndex", &Animation_GetStateAtIndex);
    ScriptingBindingNative s_AnimationClipSample("ZolvaEngine.AnimationClip::SampleAnimation", &AnimationClip_SampleAnimation);
}
