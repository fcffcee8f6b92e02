/*
 * Joins script code to native clips. Apart from creation, each script entry resolves its script
 * object to the AnimationClip behind it, converts the script arguments and forwards to a clip
 * method. Creation works the other way round: it makes the native clip first and then connects it
 * to the script object, which is what lets the later entries find it. Some entries are bound by
 * static objects in this source, the others when RegisterAnimationScriptBindings runs.
 */
#include "Runtime/Animation/AnimationClipBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace AnimationClipBindings
{
AnimationClip* Internal_CreateAnimationClip(ScriptingObjectPtr wrapper)
{
    // The order matters: defaults first, then the script connection, and awakening last, so
    // AwakeFromLoad runs on a clip that already has both its default values and its script object.
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->Reset();
    // Without a script object the clip is still created and awakened; the caller then has only the
    // returned pointer.
    if (wrapper != nullptr)
        ConnectScriptingWrapper(wrapper, clip);
    clip->AwakeFromLoad(kAwakeFromLoadAfterClone);
    return clip;
}

void Internal_SetCurve(AnimationClip& clip, const core::string& relativePath, ScriptingClassPtr type, const core::string& propertyName,
                       const AnimationCurve* curve)
{
    // A null type and a type with no engine class both leave this null and end in the same logged
    // error, before the clip is touched.
    const RTTI* engineClass = type != nullptr ? FindNativeTypeForScriptClass(type) : nullptr;
    if (engineClass == nullptr)
    {
        ErrorString("The script class couldn't be found");
        return;
    }
    PPtr<MonoScript> script;
    if (engineClass == TypeOf<MonoBehaviour>())
    {
        // MonoBehaviour alone does not say which script component is meant, so the curve must also
        // carry the script asset. The PPtr is filled with an instance ID, hence the second test:
        // the ID must lead to an existing object, not just differ from none.
        MonoScript* asset = FindRuntimeMonoScript(type);
        const InstanceID scriptID = asset != nullptr ? asset->GetInstanceID() : kInstanceIDNone;
        if (scriptID == kInstanceIDNone || Object::IDToPointer(scriptID) == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        script.SetInstanceID(scriptID);
    }
    clip.SetCurve(relativePath, engineClass, script, propertyName, curve, true);
}
}

namespace
{
    void AnimationClip_Internal_CreateAnimationClip(ScriptingObjectPtr self)
    {
        // The returned pointer can be dropped because the connection to self was made inside the
        // call.
        AnimationClipBindings::Internal_CreateAnimationClip(self);
    }

    void AnimationClip_SetCurve(ScriptingObjectPtr self, ScriptingStringPtr relativePath, ScriptingObjectPtr type, ScriptingStringPtr propertyName,
                                ScriptingObjectPtr curve)
    {
        AnimationClip& clip = *static_cast<AnimationClip*>(ScriptingEngineSelf(self, *TypeOf<AnimationClip>()));
        // Only the two strings must be present, and they are checked before their conversion
        // below. A null type is passed on and ends in a logged error; a null curve is passed on as
        // the request to remove the curve.
        if (relativePath == nullptr)
            RaiseArgumentNullException("relativePath");
        if (propertyName == nullptr)
            RaiseArgumentNullException("propertyName");
        ScriptingClassPtr klass = type != nullptr ? kavrin_class_from_system_type(type) : nullptr;
        const AnimationCurve* native = curve != nullptr ? ScriptingObjectWithIntPtrField<AnimationCurve>(curve).GetPtr() : nullptr;
        AnimationClipBindings::Internal_SetCurve(clip, ScriptingStringToCoreString(relativePath), klass, ScriptingStringToCoreString(propertyName), native);
    }

    AnimationClip& AnimationClipSelf(ScriptingObjectPtr self)
    {
        return *static_cast<AnimationClip*>(ScriptingEngineSelf(self, *TypeOf<AnimationClip>()));
    }

    void AnimationClip_ClearCurves(ScriptingObjectPtr self) { AnimationClipSelf(self).ClearCurves(); }
    void AnimationClip_EnsureQuaternionContinuity(ScriptingObjectPtr self) { AnimationClipSelf(self).EnsureQuaternionContinuity(); }
    // This is the stop time of the clip's range, not its extent: a range from 1 to 3 seconds gives
    // 3.
    float AnimationClip_get_length(ScriptingObjectPtr self) { return AnimationClipSelf(self).length(); }
    float AnimationClip_get_frameRate(ScriptingObjectPtr self) { return AnimationClipSelf(self).frameRate(); }
    int32_t AnimationClip_get_wrapMode(ScriptingObjectPtr self) { return AnimationClipSelf(self).wrapMode(); }
    bool AnimationClip_get_legacy(ScriptingObjectPtr self) { return AnimationClipSelf(self).IsLegacy(); }
    // Only the flag: curves already set stay, and the legacy player picks the clip up on its next
    // rebind.
    void AnimationClip_set_legacy(ScriptingObjectPtr self, bool value) { AnimationClipSelf(self).SetLegacy(value); }
    // States take the mode when they are built (a mode the legacy player does not know is logged
    // there, on every update).
    void AnimationClip_set_wrapMode(ScriptingObjectPtr self, int32_t mode) { AnimationClipSelf(self).SetWrapMode(mode); }

    // Each object pairs a full script method name with its native function. The name carries no
    // parameter types, so a changed signature here must be matched by the script declaration.
    ScriptingBindingNative s_AnimationClipCreate("ZolvaEngine.AnimationClip::Internal_CreateAnimationClip", &AnimationClip_Internal_CreateAnimationClip);
    ScriptingBindingNative s_AnimationClipSetCurve("ZolvaEngine.AnimationClip::SetCurve", &AnimationClip_SetCurve);
    ScriptingBindingNative s_AnimationClipClearCurves("ZolvaEngine.AnimationClip::ClearCurves", &AnimationClip_ClearCurves);
    ScriptingBindingNative s_AnimationClipContinuity("ZolvaEngine.AnimationClip::EnsureQuaternionContinuity", &AnimationClip_EnsureQuaternionContinuity);
    ScriptingBindingNative s_AnimationClipLength("ZolvaEngine.AnimationClip::get_length", &AnimationClip_get_length);
    ScriptingBindingNative s_AnimationClipFrameRate("ZolvaEngine.AnimationClip::get_frameRate", &AnimationClip_get_frameRate);
    ScriptingBindingNative s_AnimationClipWrapMode("ZolvaEngine.AnimationClip::get_wrapMode", &AnimationClip_get_wrapMode);
}

void RegisterAnimationScriptBindings()
{
    // The legacy flag and wrap mode of clips made by script code.
    RegisterInternalCall("ZolvaEngine.AnimationClip::get_legacy", &AnimationClip_get_legacy);
    RegisterInternalCall("ZolvaEngine.AnimationClip::set_legacy", &AnimationClip_set_legacy);
    RegisterInternalCall("ZolvaEngine.AnimationClip::set_wrapMode", &AnimationClip_set_wrapMode);
    // Chained here so that one start-up call also registers the legacy component's natives.
    RegisterLegacyAnimationScriptBindings();
}
