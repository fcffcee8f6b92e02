// The animation module's playables (ZolvaEngine.Animations): value types holding one playable
// handle. A wrapper accepts an invalid handle as it is and a valid one only when the native node
// is a playable of the wrapper's own type.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Playables.h"

namespace ZolvaEngine
{
namespace Animations
{
using Playables::PlayableHandle;

// Defines six value types that each wrap one playable handle, and gives them their behaviour
// through a single set of function templates. AnimationPlayableClass maps each C++ wrapper to its
// script class, which the templates use both for the type check and to find the wrapper's statics.
// A handle is checked before it is stored, whether it comes through the constructor or through
// SetHandle. Macros produce the class mapping and the registration, so a new wrapper needs a
// struct, a mapping line and a registration line.
struct AnimationClipPlayable { PlayableHandle m_Handle; };
// Same layout as the other wrappers. Only the distinct C++ type makes the templates below choose
// the right script class.
struct AnimationLayerMixerPlayable { PlayableHandle m_Handle; };
struct AnimationMixerPlayable { PlayableHandle m_Handle; };
struct AnimationMotionXToDeltaPlayable { PlayableHandle m_Handle; };
struct AnimationOffsetPlayable { PlayableHandle m_Handle; };
// The one wrapper here whose handle can also be set after construction, through
// AnimatorControllerPlayable_SetHandle.
struct AnimatorControllerPlayable { PlayableHandle m_Handle; };

// One block per wrapper type, written by AnimationPlayable_cctor and read by
// AnimationPlayable_get_Null.
template <class Wrapper>
struct AnimationPlayableStatics
{
    Wrapper m_NullPlayable;
};

// The script class of each wrapper (its registration symbol).
template <class Wrapper>
struct AnimationPlayableClass;
}
}

// Use at global scope: the specialisation spells out its full namespace, which is why the
// namespaces are closed above and reopened below. For AnimationClipPlayable the pasted class
// symbol is ZolvaEngine_Animations_AnimationClipPlayable.
#define ZOLVA_ANIMATION_PLAYABLE_CLASS(Wrapper)                                                                    \
    KAVRIN_DECLARE_CLASS(ZolvaEngine_Animations_##Wrapper);                                                        \
    template <>                                                                                                    \
    struct ZolvaEngine::Animations::AnimationPlayableClass<ZolvaEngine::Animations::Wrapper>                       \
    {                                                                                                              \
        static kavrin::Class* Get() { return ZolvaEngine_Animations_##Wrapper; }                                   \
    };

// A wrapper left out of this list has only the undefined primary template, so using the functions
// below with it does not compile.
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimationClipPlayable)
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimationLayerMixerPlayable)
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimationMixerPlayable)
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimationMotionXToDeltaPlayable)
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimationOffsetPlayable)
ZOLVA_ANIMATION_PLAYABLE_CLASS(AnimatorControllerPlayable)

namespace ZolvaEngine
{
namespace Animations
{

namespace
{
// Raises when a valid handle names a playable of another type.
template <class Wrapper>
void CheckAnimationPlayableType(PlayableHandle handle)
{
    // An invalid handle has no node whose type could be asked for, so it passes here. This is what
    // lets a wrapper be built around a null handle.
    if (!Playables::PlayableHandle_IsValid(&handle))
        return;
    kavrin::Class* own = AnimationPlayableClass<Wrapper>::Get();
    if (!Playables::PlayableHandle_IsPlayableOfTypeOf(&handle, own))
    {
        // The actual type is looked up only on failure, to name it in the error. A mixer handle
        // given to AnimationClipPlayable is reported as a cast from the mixer's class to
        // AnimationClipPlayable.
        kavrin::corlib::TypeObject* type = Playables::PlayableHandle_GetPlayableType(&handle);
        kavrin::Class* actual = type != nullptr ? kavrin_class_from_system_type(&type->header) : nullptr;
        // When the actual class cannot be found, the wrapper's own class takes its place, so the
        // error is never given a null class.
        kavrin_raise_invalid_cast(actual != nullptr ? actual : own, own);
    }
}

template <class Wrapper>
void AnimationPlayable_ctor(Wrapper* self, PlayableHandle handle)
{
    // Checked before the store, so a handle of the wrong type never reaches the wrapper.
    CheckAnimationPlayableType<Wrapper>(handle);
    self->m_Handle = handle;
}

template <class Wrapper>
void AnimationPlayable_cctor()
{
    // Builds the null wrapper directly from the null handle, without going through the constructor
    // and its check.
    kavrin::ClassStatics<AnimationPlayableStatics<Wrapper>>(AnimationPlayableClass<Wrapper>::Get())->m_NullPlayable =
        Wrapper{Playables::kNullPlayableHandle};
}

// Returned by value, so a caller that changes its copy leaves the shared null wrapper as it was.
template <class Wrapper>
Wrapper AnimationPlayable_get_Null()
{
    return kavrin::ClassStatics<AnimationPlayableStatics<Wrapper>>(AnimationPlayableClass<Wrapper>::Get())->m_NullPlayable;
}

template <class Wrapper>
PlayableHandle AnimationPlayable_GetHandle(Wrapper* self) { return self->m_Handle; }

// Value equality of the two wrappers: their handles field by field (never the padding bytes).
template <class Wrapper>
bool AnimationPlayable_Equals(Wrapper* self, Wrapper other)
{
    // Both parts have to match: two handles with the same m_Handle but versions 1 and 2 are not
    // equal.
    return self->m_Handle.m_Handle == other.m_Handle.m_Handle && self->m_Handle.m_Version == other.m_Handle.m_Version;
}

// A wrapper that already holds a valid handle keeps it.
void AnimatorControllerPlayable_SetHandle(AnimatorControllerPlayable* self, PlayableHandle handle)
{
    // The wrapper's present handle is tested before the new one is looked at. A wrapper holding an
    // invalid handle, such as the null one, can still be given another.
    if (Playables::PlayableHandle_IsValid(&self->m_Handle))
        kavrin_raise_invalid_operation("Cannot call IPlayable.SetHandle on an instance that already contains a valid handle.");
    // The same type check as in the constructor, so this route cannot store a playable of another
    // type either.
    CheckAnimationPlayableType<AnimatorControllerPlayable>(handle);
    self->m_Handle = handle;
}
}
}
}

using namespace ZolvaEngine::Animations;

// The members that all six wrappers share. Each template takes a single argument, so no comma
// inside the angle brackets can split a macro argument.
#define ZOLVA_ANIMATION_PLAYABLE_MEMBERS(Wrapper)                                                                  \
    KAVRIN_FIELD(m_Handle, "private")                                                                              \
    KAVRIN_STATICS(AnimationPlayableStatics<Wrapper>)                                                              \
    KAVRIN_STATIC_FIELD(m_NullPlayable, "private static")                                                          \
    KAVRIN_METHOD(AnimationPlayable_cctor<Wrapper>, "private static .cctor()")                                     \
    KAVRIN_METHOD(AnimationPlayable_ctor<Wrapper>, "internal .ctor(handle)")                                       \
    KAVRIN_METHOD(AnimationPlayable_get_Null<Wrapper>, "public static get_Null()")                                 \
    KAVRIN_METHOD(AnimationPlayable_GetHandle<Wrapper>, "public GetHandle()")                                      \
    KAVRIN_METHOD(AnimationPlayable_Equals<Wrapper>, "public Equals(other)")

// Extra takes registrations that belong to one wrapper only and may be empty. The wrapper's name
// is also turned into text to complete the script class name.
#define ZOLVA_ANIMATION_PLAYABLE(Wrapper, Extra)                                                                   \
    KAVRIN_BEGIN_CLASS(ZolvaEngine_Animations_##Wrapper, Wrapper, ZolvaEngine::kAnimationModuleAssembly,           \
                       "public struct ZolvaEngine.Animations." #Wrapper)                                           \
        ZOLVA_ANIMATION_PLAYABLE_MEMBERS(Wrapper)                                                                  \
        Extra                                                                                                      \
    KAVRIN_END_CLASS()

// The trailing comma passes an empty Extra; only the last wrapper in this list fills it.
ZOLVA_ANIMATION_PLAYABLE(AnimationClipPlayable, )
ZOLVA_ANIMATION_PLAYABLE(AnimationLayerMixerPlayable, )
ZOLVA_ANIMATION_PLAYABLE(AnimationMixerPlayable, )
ZOLVA_ANIMATION_PLAYABLE(AnimationMotionXToDeltaPlayable, )
ZOLVA_ANIMATION_PLAYABLE(AnimationOffsetPlayable, )
ZOLVA_ANIMATION_PLAYABLE(AnimatorControllerPlayable, KAVRIN_METHOD(AnimatorControllerPlayable_SetHandle, "internal SetHandle(handle)"))
