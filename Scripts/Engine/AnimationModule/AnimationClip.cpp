// ZolvaEngine.AnimationClip (clips built by code: curves per property path, events) with its
// motion base class, and ZolvaEngine.AnimationEvent, the field block the native side copies when
// an event is added.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"

namespace ZolvaEngine
{
namespace
{
using TypeObject = kavrin::corlib::TypeObject;

// Lets scripts build animation clips, attach events to them and sample them, with the clip data
// itself held on the native side. Constructing a clip creates its native counterpart, which the
// later calls work on. AddEvent checks its argument and passes the event down, while get_events
// fetches an untyped array and casts it to an array of events. SampleAnimation adds the clip's own
// wrap mode to the caller's arguments. AnimationEvent is a plain managed object whose constructor
// sets the fields that scripts fill in.
KAVRIN_EXTERN(AnimationClip_Internal_CreateAnimationClip, "ZolvaEngine.AnimationClip::Internal_CreateAnimationClip(ZolvaEngine.AnimationClip)",
              void(AnimationClip*));
// The native parameter is a plain object, so the event type is enforced only by the typed
// parameter of AnimationClip_AddEvent.
KAVRIN_EXTERN(AnimationClip_AddEventInternal, "ZolvaEngine.AnimationClip::AddEventInternal(System.Object)", void(AnimationClip*, kavrin::Object*));
// Returns an array without an element type, which is why AnimationClip_get_events has to cast it.
KAVRIN_EXTERN(AnimationClip_GetEventsInternal, "ZolvaEngine.AnimationClip::GetEventsInternal()", kavrin::Array*(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_get_wrapMode, "ZolvaEngine.AnimationClip::get_wrapMode()", WrapMode(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_set_wrapMode, "ZolvaEngine.AnimationClip::set_wrapMode(ZolvaEngine.WrapMode)", void(AnimationClip*, WrapMode));
// The static form takes the object first, the clip second and the wrap mode explicitly. Scripts
// reach it through the two-argument instance method.
KAVRIN_EXTERN(AnimationClip_SampleAnimation_Static,
              "ZolvaEngine.AnimationClip::SampleAnimation(ZolvaEngine.GameObject,ZolvaEngine.AnimationClip,System.Single,ZolvaEngine.WrapMode)",
              void(GameObject*, AnimationClip*, float, WrapMode));
KAVRIN_EXTERN(AnimationClip_get_length, "ZolvaEngine.AnimationClip::get_length()", float(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_get_frameRate, "ZolvaEngine.AnimationClip::get_frameRate()", float(AnimationClip*));
// The first string is the relative path and the second the property name. Both have the same C++
// type, so the compiler would not notice them being swapped.
KAVRIN_EXTERN(AnimationClip_SetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(AnimationClip*, kavrin::String*, TypeObject*, kavrin::String*, AnimationCurve*));
KAVRIN_EXTERN(AnimationClip_EnsureQuaternionContinuity, "ZolvaEngine.AnimationClip::EnsureQuaternionContinuity()", void(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_ClearCurves, "ZolvaEngine.AnimationClip::ClearCurves()", void(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_get_legacy, "ZolvaEngine.AnimationClip::get_legacy()", bool(AnimationClip*));
KAVRIN_EXTERN(AnimationClip_set_legacy, "ZolvaEngine.AnimationClip::set_legacy(System.Boolean)", void(AnimationClip*, bool));

// Motion adds no fields to its base, so there is nothing to set.
void Motion_ctor(Motion*) {}

// The native clip exists before the constructor returns.
void AnimationClip_ctor(AnimationClip* self)
{
    // The base constructor runs first, so the object is complete on the managed side before the
    // native call receives it.
    Motion_ctor(&self->base);
    AnimationClip_Internal_CreateAnimationClip(self);
}

// The native side copies the fields during this call, so changing evt afterwards does not alter
// the event already added to the clip.
void AnimationClip_AddEvent(AnimationClip* self, AnimationEvent* evt)
{
    // A missing event is reported here under the script parameter's name, before the native side
    // is called.
    if (evt == nullptr)
        kavrin_raise_argument_null("evt");
    // The header is the first member, so its address is also the address of the whole event.
    AnimationClip_AddEventInternal(self, &evt->header);
}

// Anything but an array of events is an invalid cast, named by both classes.
kavrin::ArrayOf<AnimationEvent*>* AnimationClip_get_events(AnimationClip* self)
{
    kavrin::Array* events = AnimationClip_GetEventsInternal(self);
    // A null from the native side is returned as null, not as an empty array, so callers have to
    // allow for it.
    if (events == nullptr)
        return nullptr;
    // The expected class is the one-dimensional array of AnimationEvent, hence the rank of 1.
    kavrin::Class* eventArray = kavrin_array_class_get(ZolvaEngine_AnimationEvent, 1);
    return reinterpret_cast<kavrin::ArrayOf<AnimationEvent*>*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(events), eventArray));
}

void AnimationClip_SampleAnimation(AnimationClip* self, GameObject* go, float time)
{
    // The wrap mode is read at each call, so a change made through set_wrapMode applies from the
    // next sample on. The time is passed on as given, with no clamping to the clip's length.
    AnimationClip_SampleAnimation_Static(go, self, time, AnimationClip_get_wrapMode(self));
}

void AnimationEvent_ctor(AnimationEvent* self)
{
    self->time = 0.0f;
    // Both strings start as real string objects, while the object reference below starts as null.
    self->functionName = kavrin_string_new("");
    self->stringParameter = kavrin_string_new("");
    self->objectReferenceParameter = nullptr;
    self->floatParameter = 0.0f;
    self->intParameter = 0;
    // Last of the seven fields that scripts set. m_Source, m_StateSender and m_AnimatorStateInfo
    // are not assigned here and keep what the allocation gave them.
    self->messageOptions = 0;
}
}
}

using namespace ZolvaEngine;

// After 0 the values double (1, 2, 4, 8), so 3 is not a mode. They repeat the WrapMode enum in the
// module header and have to stay equal to it.
KAVRIN_BEGIN_CLASS(ZolvaEngine_WrapMode, WrapMode, kAnimationModuleAssembly, "public enum ZolvaEngine.WrapMode : int")
    KAVRIN_ENUM_VALUE(Default, 0)
    KAVRIN_ENUM_VALUE(Once, 1)
    KAVRIN_ENUM_VALUE(Loop, 2)
    KAVRIN_ENUM_VALUE(PingPong, 4)
    KAVRIN_ENUM_VALUE(ClampForever, 8)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Motion, Motion, kAnimationModuleAssembly, "public class ZolvaEngine.Motion : ZolvaEngine.Object")
    KAVRIN_METHOD(Motion_ctor, "protected .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimationClip, AnimationClip, kAnimationModuleAssembly,
                   "public sealed class ZolvaEngine.AnimationClip : ZolvaEngine.Motion")
    KAVRIN_METHOD(AnimationClip_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimationClip_Internal_CreateAnimationClip, "private static Internal_CreateAnimationClip(self)")
    KAVRIN_METHOD(AnimationClip_AddEvent, "public AddEvent(evt)")
    KAVRIN_METHOD(AnimationClip_AddEventInternal, "internal AddEventInternal(evt)")
    KAVRIN_METHOD(AnimationClip_get_events, "public get_events()")
    KAVRIN_METHOD(AnimationClip_GetEventsInternal, "internal GetEventsInternal()")
    KAVRIN_METHOD(AnimationClip_get_wrapMode, "public get_wrapMode()")
    KAVRIN_METHOD(AnimationClip_set_wrapMode, "public set_wrapMode(value)")
    KAVRIN_METHOD(AnimationClip_SampleAnimation, "public SampleAnimation(go, time)")
    KAVRIN_METHOD(AnimationClip_SampleAnimation_Static, "internal static SampleAnimation(go, clip, inTime, wrapMode)")
    KAVRIN_METHOD(AnimationClip_get_length, "public get_length()")
    KAVRIN_METHOD(AnimationClip_get_frameRate, "public get_frameRate()")
    KAVRIN_METHOD(AnimationClip_SetCurve, "public SetCurve(relativePath, type, propertyName, curve)")
    KAVRIN_METHOD(AnimationClip_EnsureQuaternionContinuity, "public EnsureQuaternionContinuity()")
    KAVRIN_METHOD(AnimationClip_ClearCurves, "public ClearCurves()")
    KAVRIN_METHOD(AnimationClip_get_legacy, "public get_legacy()")
    KAVRIN_METHOD(AnimationClip_set_legacy, "public set_legacy(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimationEvent, AnimationEvent, kAnimationModuleAssembly, "public sealed class ZolvaEngine.AnimationEvent")
    KAVRIN_FIELD(time, "public")
    KAVRIN_FIELD(functionName, "public")
    KAVRIN_FIELD(stringParameter, "public")
    KAVRIN_FIELD(objectReferenceParameter, "public")
    KAVRIN_FIELD(floatParameter, "public")
    KAVRIN_FIELD(intParameter, "public")
    KAVRIN_FIELD(messageOptions, "public")
    KAVRIN_FIELD(m_Source, "internal")
    KAVRIN_FIELD(m_StateSender, "internal")
    KAVRIN_FIELD(m_AnimatorStateInfo, "internal")
    KAVRIN_METHOD(AnimationEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()
