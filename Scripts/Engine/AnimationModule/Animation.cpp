// ZolvaEngine.Animation: the legacy animation component (play, stop, its states) and the
// enumerator over its states, which reads the state count at every advance.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"

namespace ZolvaEngine
{
// Exposes the legacy animation component to scripts, with playback and state queries passed to
// native functions bound by signature text. The shorter Play and CrossFade overloads only fill in
// default arguments before calling a native form. Enumeration is built here: GetEnumerator
// allocates an enumerator that holds the component and an index, MoveNext steps that index against
// the native state count, and get_Current asks the native side for the state at the index. No list
// of states is kept, so a caller has to get true from MoveNext before reading get_Current. The
// registration blocks at the end tie these functions to their script signatures.
struct AnimationEnumerator
{
    // Must stay the first member: the enumerator is allocated as a plain runtime object and
    // reinterpreted as this struct, then handed out again as an IEnumerator.
    kavrin::Object header;
    // The animation being walked. The constructor stores it unchecked, so a null shows up at the
    // first MoveNext or get_Current instead.
    Animation* outer;
    // -1 stands before the first state, 0 to count - 1 on a state, and count or more past the end.
    int32_t currentIndex;
};

namespace
{
KAVRIN_EXTERN(Animation_get_clip, "ZolvaEngine.Animation::get_clip()", AnimationClip*(Animation*));
// Static on the script side, so the component is listed in the signature text. For the instance
// methods around it the text leaves the component out, and only the C++ type names it, as the
// first parameter.
KAVRIN_EXTERN(Animation_INTERNAL_CALL_Stop, "ZolvaEngine.Animation::INTERNAL_CALL_Stop(ZolvaEngine.Animation)", void(Animation*));
KAVRIN_EXTERN(Animation_get_isPlaying, "ZolvaEngine.Animation::get_isPlaying()", bool(Animation*));
KAVRIN_EXTERN(Animation_PlayDefaultAnimation, "ZolvaEngine.Animation::PlayDefaultAnimation(ZolvaEngine.PlayMode)", bool(Animation*, PlayMode));
// The signature text and the C++ function type describe the same call and have to change together,
// in the same parameter order.
KAVRIN_EXTERN(Animation_Play_NameMode, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)",
              bool(Animation*, kavrin::String*, PlayMode));
KAVRIN_EXTERN(Animation_GetStateAtIndex, "ZolvaEngine.Animation::GetStateAtIndex(System.Int32)", AnimationState*(Animation*, int32_t));
KAVRIN_EXTERN(Animation_GetStateCount, "ZolvaEngine.Animation::GetStateCount()", int32_t(Animation*));
KAVRIN_EXTERN(Animation_AddClip, "ZolvaEngine.Animation::AddClip(ZolvaEngine.AnimationClip,System.String)",
              void(Animation*, AnimationClip*, kavrin::String*));
KAVRIN_EXTERN(Animation_CrossFade_NameFadeMode, "ZolvaEngine.Animation::CrossFade(System.String,System.Single,ZolvaEngine.PlayMode)",
              void(Animation*, kavrin::String*, float, PlayMode));
KAVRIN_EXTERN(AnimationState_get_time, "ZolvaEngine.AnimationState::get_time()", float(AnimationState*));
KAVRIN_EXTERN(AnimationState_get_weight, "ZolvaEngine.AnimationState::get_weight()", float(AnimationState*));
KAVRIN_EXTERN(AnimationState_get_enabled, "ZolvaEngine.AnimationState::get_enabled()", bool(AnimationState*));
KAVRIN_EXTERN(AnimationState_get_name, "ZolvaEngine.AnimationState::get_name()", kavrin::String*(AnimationState*));

void Animation_ctor(Animation*) {}
void Animation_Stop(Animation* self) { Animation_INTERNAL_CALL_Stop(self); }
// Without a clip name the call goes to the default animation, and the native result is returned
// unchanged.
bool Animation_Play(Animation* self) { return Animation_PlayDefaultAnimation(self, PlayMode::StopSameLayer); }
bool Animation_Play_Mode(Animation* self, PlayMode mode) { return Animation_PlayDefaultAnimation(self, mode); }
// Same default mode as Play(), but through the native overload that takes a name.
bool Animation_Play_Name(Animation* self, kavrin::String* animation) { return Animation_Play_NameMode(self, animation, PlayMode::StopSameLayer); }
// Fills in both defaults: CrossFade(name) acts as CrossFade(name, 0.3f, StopSameLayer).
void Animation_CrossFade_Name(Animation* self, kavrin::String* animation) { Animation_CrossFade_NameFadeMode(self, animation, 0.3f, PlayMode::StopSameLayer); }
// Only the mode is filled in here; fadeLength reaches the native side with no range check.
void Animation_CrossFade_NameFade(Animation* self, kavrin::String* animation, float fadeLength)
{
    Animation_CrossFade_NameFadeMode(self, animation, fadeLength, PlayMode::StopSameLayer);
}

void AnimationEnumerator_ctor(AnimationEnumerator* self, Animation* outer)
{
    self->outer = outer;
    // Starting before the first state lets the first MoveNext land on index 0. Starting at 0 would
    // make it land on 1 and skip a state.
    self->currentIndex = -1;
}

// Every call gives a new enumerator with its own index, so nested loops over one animation do not
// disturb each other.
kavrin::IEnumerator* Animation_GetEnumerator(Animation* self)
{
    auto* enumerator = reinterpret_cast<AnimationEnumerator*>(kavrin_object_new(ZolvaEngine_Animation_Enumerator));
    // The allocation is given only the class, so the constructor has to run as a separate step
    // before the enumerator is handed out.
    AnimationEnumerator_ctor(enumerator, self);
    return reinterpret_cast<kavrin::IEnumerator*>(enumerator);
}

// Without its animation the enumerator raises a null-reference error (the count cannot be read).
bool AnimationEnumerator_MoveNext(AnimationEnumerator* self)
{
    // Tested before the index moves, so a failed call leaves the position as it was.
    if (self->outer == nullptr)
        kavrin_raise_null_reference();
    const int32_t count = Animation_GetStateCount(self->outer);
    // The index moves before the comparison. With two states the calls give 0 (true), 1 (true), 2
    // (false). It is not held at the end, so one more call moves it to 3.
    ++self->currentIndex;
    return self->currentIndex < count;
}

kavrin::Object* AnimationEnumerator_get_Current(AnimationEnumerator* self)
{
    if (self->outer == nullptr)
        kavrin_raise_null_reference();
    // The index is passed on without a range check, so it names a state only after MoveNext has
    // returned true.
    return reinterpret_cast<kavrin::Object*>(Animation_GetStateAtIndex(self->outer, self->currentIndex));
}

// Keeps the same animation; the next MoveNext is back on state 0.
void AnimationEnumerator_Reset(AnimationEnumerator* self) { self->currentIndex = -1; }

void AnimationState_ctor(AnimationState*) {}
}
}

using namespace ZolvaEngine;

// These names and numbers repeat the PlayMode enum in the module header, so a change to one has to
// be made in both.
KAVRIN_BEGIN_CLASS(ZolvaEngine_PlayMode, PlayMode, kAnimationModuleAssembly, "public enum ZolvaEngine.PlayMode : int")
    KAVRIN_ENUM_VALUE(StopSameLayer, 0)
    KAVRIN_ENUM_VALUE(StopAll, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AnimationState, AnimationState, kAnimationModuleAssembly,
                   "public sealed class ZolvaEngine.AnimationState : ZolvaEngine.TrackedReference")
    KAVRIN_METHOD(AnimationState_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimationState_get_time, "public get_time()")
    KAVRIN_METHOD(AnimationState_get_weight, "public get_weight()")
    KAVRIN_METHOD(AnimationState_get_enabled, "public get_enabled()")
    KAVRIN_METHOD(AnimationState_get_name, "public get_name()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Animation, Animation, kAnimationModuleAssembly,
                   "public sealed class ZolvaEngine.Animation : ZolvaEngine.Behaviour, System.Collections.IEnumerable")
    KAVRIN_METHOD(Animation_ctor, "public .ctor()")
    KAVRIN_METHOD(Animation_get_clip, "public get_clip()")
    KAVRIN_METHOD(Animation_Stop, "public Stop()")
    KAVRIN_METHOD(Animation_INTERNAL_CALL_Stop, "private static INTERNAL_CALL_Stop(self)")
    KAVRIN_METHOD(Animation_get_isPlaying, "public get_isPlaying()")
    KAVRIN_METHOD(Animation_Play, "public Play()")
    KAVRIN_METHOD(Animation_Play_Mode, "public Play(mode)")
    KAVRIN_METHOD(Animation_PlayDefaultAnimation, "private PlayDefaultAnimation(mode)")
    KAVRIN_METHOD(Animation_Play_Name, "public Play(animation)")
    KAVRIN_METHOD(Animation_Play_NameMode, "public Play(animation, mode)")
    KAVRIN_METHOD(Animation_AddClip, "public AddClip(clip, newName)")
    KAVRIN_METHOD(Animation_CrossFade_Name, "public CrossFade(animation)")
    KAVRIN_METHOD(Animation_CrossFade_NameFade, "public CrossFade(animation, fadeLength)")
    KAVRIN_METHOD(Animation_CrossFade_NameFadeMode, "public CrossFade(animation, fadeLength, mode)")
    KAVRIN_METHOD(Animation_GetEnumerator, "public GetEnumerator()")
    KAVRIN_METHOD(Animation_GetStateAtIndex, "internal GetStateAtIndex(index)")
    KAVRIN_METHOD(Animation_GetStateCount, "internal GetStateCount()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Animation_Enumerator, AnimationEnumerator, kAnimationModuleAssembly,
                   "private sealed class ZolvaEngine.Animation/Enumerator : System.Collections.IEnumerator")
    KAVRIN_FIELD(outer, "private")
    KAVRIN_FIELD(currentIndex, "private")
    KAVRIN_METHOD(AnimationEnumerator_ctor, "internal .ctor(outer)")
    KAVRIN_METHOD(AnimationEnumerator_get_Current, "public get_Current()")
    KAVRIN_METHOD(AnimationEnumerator_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(AnimationEnumerator_Reset, "public Reset()")
KAVRIN_END_CLASS()
