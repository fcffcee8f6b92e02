// App.ScreenSwitcher: screens by key, and the transitions between them on one clip.

#include "Scripts/App/Screens/ScreenSwitcher.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Screens/ScreenEvents.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstdio>
#include <cstring>
#include <string>

// Moves the user interface between screens by filling one animation clip with curves, playing it
// and raising events around it. Awake builds the key table that the lookups read, so it has to run
// first. The Transition functions and their key and direction variants settle which screens take
// part and hand them to Run, which raises the start events, has the screens write their curves and
// starts WaitForTransition; Finish then raises the end events and hides the leaving screen. The
// tween, fade and clip coroutines stand apart from that path, though several of them switch the
// same input lock.
KAVRIN_DECLARE_CLASS(App_ScreenSwitcher_FadeRelay);

namespace App
{
namespace
{
// Engine calls are bound by the signature text, so each string has to agree with the C++ type
// beside it.
KAVRIN_EXTERN(SwitcherClip, "ZolvaEngine.Animation::get_clip()", ZolvaEngine::AnimationClip*(ZolvaEngine::Animation*));
KAVRIN_EXTERN(SwitcherIsPlaying, "ZolvaEngine.Animation::get_isPlaying()", bool(ZolvaEngine::Animation*));
KAVRIN_EXTERN(SwitcherStop, "ZolvaEngine.Animation::INTERNAL_CALL_Stop(ZolvaEngine.Animation)", void(ZolvaEngine::Animation*));
KAVRIN_EXTERN(SwitcherPlay, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)",
              bool(ZolvaEngine::Animation*, kavrin::String*, ZolvaEngine::PlayMode));
KAVRIN_EXTERN(SwitcherPlayDefault, "ZolvaEngine.Animation::PlayDefaultAnimation(ZolvaEngine.PlayMode)", bool(ZolvaEngine::Animation*, ZolvaEngine::PlayMode));
KAVRIN_EXTERN(SwitcherClearCurves, "ZolvaEngine.AnimationClip::ClearCurves()", void(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(SwitcherContinuity, "ZolvaEngine.AnimationClip::EnsureQuaternionContinuity()", void(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(SwitcherSample,
              "ZolvaEngine.AnimationClip::SampleAnimation(ZolvaEngine.GameObject,ZolvaEngine.AnimationClip,System.Single,ZolvaEngine.WrapMode)",
              void(ZolvaEngine::GameObject*, ZolvaEngine::AnimationClip*, float, ZolvaEngine::WrapMode));
KAVRIN_EXTERN(SwitcherClipLength, "ZolvaEngine.AnimationClip::get_length()", float(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(SwitcherClipFrameRate, "ZolvaEngine.AnimationClip::get_frameRate()", float(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(SwitcherClipWrapMode, "ZolvaEngine.AnimationClip::get_wrapMode()", ZolvaEngine::WrapMode(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(SwitcherDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(SwitcherUnscaledDeltaTime, "ZolvaEngine.Time::get_unscaledDeltaTime()", float());

// An empty clock means the engine's own time; ScreenSwitcher_SetClock replaces the whole struct.
ScreenSwitcherClock s_SwitcherClock;

// A destroyed engine object can still have a non-null pointer, so the engine's own conversion to
// bool is asked after the null test.
bool SwitcherAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Base classes are embedded as first members, so these two walk down the chain by name and need no
// cast.
ZolvaEngine::MonoBehaviour* SwitcherBehaviour(ScreenSwitcher* self) { return &self->base.base; }
ZolvaEngine::Component* SwitcherComponent(ScreenSwitcher* self) { return &self->base.base.base.base; }

void SwitcherError(ZolvaEngine::Object* context) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kScreenSwitcherMissingLine, context); }

float SwitcherDelta(bool unscaled)
{
    if (s_SwitcherClock.deltaTime != nullptr)
        return s_SwitcherClock.deltaTime(unscaled);
    return unscaled ? SwitcherUnscaledDeltaTime() : SwitcherDeltaTime();
}

// Null when the switcher has no live Animation or the Animation has no clip. Run treats both alike
// and finishes the transition without playing.
ZolvaEngine::AnimationClip* SwitcherTransitionClip(ScreenSwitcher* self)
{
    return SwitcherAlive(self->animation) ? SwitcherClip(self->animation) : nullptr;
}

// A missing or destroyed animation counts as not playing, so the coroutines that wait on this end
// their loop instead of waiting for ever.
bool SwitcherAnimationPlaying(ZolvaEngine::Animation* animation) { return SwitcherAlive(animation) && SwitcherIsPlaying(animation); }

// The two screen classes whose transitions leave input on, compared by exact class.
bool SwitcherKeepsInput(UiScreen* screen)
{
    // The screen must not be null, because its object header is read at once; Run tests for that
    // first. Comparing full names means that a class derived from one of the two does not match.
    const char* name = kavrin_class_get_full_name(kavrin_object_get_class(&screen->base.base.base.base.base.header));
    return std::strcmp(name, kScreenKeepsInputFirst) == 0 || std::strcmp(name, kScreenKeepsInputSecond) == 0;
}

void SwitcherRaiseFinished(ScreenSwitcher* self)
{
    // The event exists only after Awake has accepted this switcher.
    if (self->transitionFinished == nullptr)
        return;
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, self->transitionFinished, nullptr, nullptr);
}

// The value arrives already mirrored for a reversed tween, so a callback can use it as it stands;
// the flag only tells it which way the tween runs.
void SwitcherCallTween(TweenCallback* callback, bool reverse, float value)
{
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, reverse, value);
}

// The fade's tween callback: passes the value on to the setter it carries.
struct FadeRelay
{
    // Stays first: Fade casts a freshly allocated runtime object to this struct, and the runtime's
    // header lies at its start.
    kavrin::Object header;
    FadeSetter* setter;
};

// The parameters follow TweenCallback, which is why the unused bool is there. Fade finds this
// method by the registered name "Forward" and its count of two parameters, so the registration
// below and that lookup must change together.
void FadeRelay_Forward(FadeRelay* self, bool, float value)
{
    if (self->setter != nullptr)
        kavrin::InvokeDelegate<void>(&self->setter->base, value);
}
}

void ScreenSwitcher_ctor(ScreenSwitcher*) {}

ScreenSwitcher* ScreenSwitcher_get_Instance() { return SingletonBehaviour_get_Instance<ScreenSwitcher>(); }

bool ScreenSwitcher_IsAlive(ScreenSwitcher* switcher) { return SwitcherAlive(switcher); }

// When the singleton base turns this instance down, nothing below runs, so its event, table and
// animation are not set up here.
void ScreenSwitcher_Awake(ScreenSwitcher* self)
{
    if (!SingletonBehaviour_Awake(self))
        return;
    self->transitionFinished = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    // The constructor is invoked by hand after the allocation, before anyone can add a listener to
    // the event.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), self->transitionFinished, nullptr, nullptr);
    ZolvaEngine::Component* animation = ZolvaEngine::Component_GetComponentOf(SwitcherComponent(self), ZolvaEngine_Animation);
    // Having no Animation is allowed: the field stays null and each transition then ends within
    // the call that started it.
    self->animation = SwitcherAlive(animation) ? reinterpret_cast<ZolvaEngine::Animation*>(animation) : nullptr;
    self->screens = reinterpret_cast<ScreenTable*>(kavrin_object_new(Dictionary_AppString_UiScreen));
    kavrin::Array* found = ZolvaEngine::Component_GetComponentsInChildrenOf(SwitcherComponent(self), App_UiScreen);
    const int32_t count = found != nullptr ? static_cast<int32_t>(kavrin_array_length(found)) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Registering and hiding are separate steps. A screen with a null or empty key cannot be
        // found by key, yet it is still switched off here unless it asks to be shown at the start.
        auto* screen = static_cast<kavrin::ArrayOf<UiScreen*>*>(found)->data()[i];
        kavrin::String* key = UiScreen_CallKey(screen);
        // A second screen under one key raises here and leaves the rest unregistered.
        if (key != nullptr && kavrin_string_length(key) != 0)
            kavrin::dictionary_detail::Add(self->screens, key, screen);
        if (!UiScreen_CallShowAtStart(screen))
            ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&screen->base.base.base.base), false);
    }
}

ZolvaEngine::Events::ZolvaEvent* ScreenSwitcher_get_TransitionFinished(ScreenSwitcher* self) { return self->transitionFinished; }

// The forgiving lookup: a null key, a table not yet built and an unknown key all give null. The
// transition functions rely on this, since they take a null screen as an absent side.
UiScreen* ScreenSwitcher_Find(ScreenSwitcher* self, kavrin::String* key)
{
    UiScreen* screen = nullptr;
    if (key == nullptr || self->screens == nullptr || !kavrin::dictionary_detail::TryGetValue(self->screens, key, screen))
        return nullptr;
    return screen;
}

// The strict lookup, in contrast to Find: a null key, a missing table and an unknown key raise.
// Only a screen of another class, or a null entry, comes back as null.
UiScreen* ScreenSwitcher_GetScreenOf(ScreenSwitcher* self, kavrin::String* key, kavrin::Class* type)
{
    if (key == nullptr)
        kavrin_raise_argument_null("key");
    if (self->screens == nullptr)
        kavrin_raise_null_reference();
    UiScreen* screen = kavrin::dictionary_detail::GetItem(self->screens, key);
    if (screen == nullptr || kavrin_object_isinst(&screen->base.base.base.base.base.header, type) == nullptr)
        return nullptr;
    return screen;
}

bool ScreenSwitcher_IsPlaying(ScreenSwitcher* self) { return SwitcherAnimationPlaying(self->animation); }

// An absent or destroyed screen counts as instant. In a one-sided transition the remaining screen
// therefore decides alone whether anything is played.
bool ScreenSwitcher_IsInstant(UiScreen* screen) { return !UiScreen_IsAlive(screen) || UiScreen_CallIsInstant(screen); }

// One live screen is enough: the transition then only hides or only shows. The error is logged
// when neither side is alive, and in that case no event is raised.
void ScreenSwitcher_Transition(ScreenSwitcher* self, UiScreen* from, UiScreen* to)
{
    const bool hasFrom = UiScreen_IsAlive(from);
    const bool hasTo = UiScreen_IsAlive(to);
    if (!hasFrom && !hasTo)
    {
        SwitcherError(&SwitcherComponent(self)->base);
        return;
    }
    // The leaving screen is set shown as well, so that it is there to be seen while its curves
    // move it out; Finish hides it afterwards.
    if (hasFrom)
        UiScreen_CallSetShown(from, true);
    if (hasTo)
        UiScreen_CallSetShown(to, true);
    ScreenSwitcher_Run(self, hasFrom ? from : nullptr, hasTo ? to : nullptr);
}

// An unknown key turns into a null screen. If only one key is known, the transition runs one-sided
// without an error.
void ScreenSwitcher_TransitionByKeys(ScreenSwitcher* self, kavrin::String* fromKey, kavrin::String* toKey)
{
    ScreenSwitcher_Transition(self, ScreenSwitcher_Find(self, fromKey), ScreenSwitcher_Find(self, toKey));
}

void ScreenSwitcher_TransitionToKey(ScreenSwitcher* self, UiScreen* from, kavrin::String* toKey)
{
    ScreenSwitcher_Transition(self, from, ScreenSwitcher_Find(self, toKey));
}

void ScreenSwitcher_TransitionFromKey(ScreenSwitcher* self, kavrin::String* fromKey, UiScreen* to)
{
    ScreenSwitcher_Transition(self, ScreenSwitcher_Find(self, fromKey), to);
}

// The flag swaps the roles, so one pair of keys serves both ways: with keys a and b, true leaves a
// for b, and false leaves b for a.
void ScreenSwitcher_TransitionByKeysDirected(ScreenSwitcher* self, kavrin::String* a, kavrin::String* b, bool forward)
{
    if (forward)
        ScreenSwitcher_TransitionByKeys(self, a, b);
    else
        ScreenSwitcher_TransitionByKeys(self, b, a);
}

void ScreenSwitcher_TransitionDirected(ScreenSwitcher* self, UiScreen* a, UiScreen* b, bool forward)
{
    if (forward)
        ScreenSwitcher_Transition(self, a, b);
    else
        ScreenSwitcher_Transition(self, b, a);
}

// Showing makes the screen the arriving side of a one-sided transition, hiding makes it the
// leaving side. Unlike a transition by keys, an unknown key always logs the error, as there is no
// second screen to go on with.
void ScreenSwitcher_ShowScreen(ScreenSwitcher* self, kavrin::String* key, bool show)
{
    UiScreen* screen = ScreenSwitcher_Find(self, key);
    if (!UiScreen_IsAlive(screen))
    {
        SwitcherError(&SwitcherComponent(self)->base);
        return;
    }
    if (show)
        ScreenSwitcher_Run(self, nullptr, screen);
    else
        ScreenSwitcher_Run(self, screen, nullptr);
}

void ScreenSwitcher_SetScreenShown(ScreenSwitcher* self, UiScreen* screen, bool show)
{
    if (!UiScreen_IsAlive(screen))
    {
        SwitcherError(&SwitcherComponent(self)->base);
        return;
    }
    UiScreen_CallSetShown(screen, true);
    // SetShown runs the screen's own code, which may destroy the screen, so it is tested again
    // before Run gets it.
    if (!UiScreen_IsAlive(screen))
    {
        SwitcherError(&SwitcherComponent(self)->base);
        return;
    }
    if (show)
        ScreenSwitcher_Run(self, nullptr, screen);
    else
        ScreenSwitcher_Run(self, screen, nullptr);
}

// The order matters here: settle the old animation, empty the clip, raise the start events,
// collect the curves, then play. Either side may be null. The function returns while the clip is
// still playing, and the end events follow from WaitForTransition, except on the two paths that
// call Finish directly.
void ScreenSwitcher_Run(ScreenSwitcher* self, UiScreen* from, UiScreen* to)
{
    from = UiScreen_IsAlive(from) ? from : nullptr;
    to = UiScreen_IsAlive(to) ? to : nullptr;
    ZolvaEngine::AnimationClip* clip = SwitcherTransitionClip(self);
    if (clip != nullptr)
    {
        // A transition still playing jumps to its end pose before its curves are replaced.
        if (SwitcherIsPlaying(self->animation))
        {
            // The end pose has to be sampled while the old curves are still in the clip; after
            // ClearCurves there would be nothing left to take it from.
            ZolvaEngine::GameObject* own = ZolvaEngine::Component_get_gameObject(SwitcherComponent(self));
            SwitcherSample(own, clip, SwitcherClipLength(clip), SwitcherClipWrapMode(clip));
            SwitcherStop(self->animation);
        }
        // Cleared even when nothing is playing, because the same clip serves every transition and
        // the last pair's curves would otherwise move along with the new ones.
        SwitcherClearCurves(clip);
    }
    // The leaving screen hears its start events before the arriving one, and both hear them before
    // any curve is written, so listeners can still prepare their screen.
    if (from != nullptr)
    {
        ScreenEvents* hub = UiScreen_CallEvents(from);
        ScreenEvents_Notify(hub, ScreenEventType::TransitionStart);
        ScreenEvents_Notify(hub, ScreenEventType::HideStart);
    }
    if (to != nullptr)
    {
        ScreenEvents* hub = UiScreen_CallEvents(to);
        ScreenEvents_Notify(hub, ScreenEventType::TransitionStart);
        ScreenEvents_Notify(hub, ScreenEventType::ShowStart);
    }
    // Without an authored clip there is nothing to write into or play: the transition ends at once.
    if (clip == nullptr)
    {
        ScreenSwitcher_Finish(self, from, to);
        return;
    }
    // The last argument tells a screen whether its counterpart is instant, which also holds when
    // there is none. Hiding a screen with no successor passes true.
    if (from != nullptr)
        UiScreen_CallAddTransitionCurves(from, clip, false, ScreenSwitcher_IsInstant(to));
    if (to != nullptr)
        UiScreen_CallAddTransitionCurves(to, clip, true, ScreenSwitcher_IsInstant(from));
    // Nothing needs to be seen moving, so the clip is not played, input is left as it is and the
    // end events come within this call.
    if (ScreenSwitcher_IsInstant(from) && ScreenSwitcher_IsInstant(to))
    {
        ScreenSwitcher_Finish(self, from, to);
        return;
    }
    // One ordinary screen is enough to turn input off. Going from App.KeyInfoScreen to an ordinary
    // screen blocks input; hiding App.KeyInfoScreen alone does not.
    if ((from != nullptr && !SwitcherKeepsInput(from)) || (to != nullptr && !SwitcherKeepsInput(to)))
        InputLock_set_InputAllowed(false);
    // Comes after both screens have written their curves, since it works on the rotation keys
    // present in the clip.
    SwitcherContinuity(clip);
    SwitcherPlayDefault(self->animation, ZolvaEngine::PlayMode::StopSameLayer);
    ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), ScreenSwitcher_WaitForTransition(self, from, to));
}

// Polls once per frame until the animation stops or is destroyed. Input is then allowed without
// asking whether Run had turned it off, and before Finish, so listeners of the end events already
// find it on.
kavrin::IEnumerator* ScreenSwitcher_WaitForTransition(ScreenSwitcher* self, UiScreen* from, UiScreen* to)
{
    while (SwitcherAnimationPlaying(self->animation))
        co_yield nullptr;
    InputLock_set_InputAllowed(true);
    ScreenSwitcher_Finish(self, from, to);
}

// Both screens are tested again because either may have been destroyed while the clip played. The
// finished event comes last and is raised even if neither survived.
void ScreenSwitcher_Finish(ScreenSwitcher* self, UiScreen* from, UiScreen* to)
{
    if (UiScreen_IsAlive(from))
    {
        ScreenEvents* hub = UiScreen_CallEvents(from);
        ScreenEvents_Notify(hub, ScreenEventType::HideEnd);
        ScreenEvents_Notify(hub, ScreenEventType::TransitionEnd);
        // Hiding waits until the end events are out, so their listeners still find the screen
        // shown. A screen that keeps itself shown skips this step.
        if (!UiScreen_CallKeepShownWhenHidden(from))
            UiScreen_CallSetShown(from, false);
    }
    if (UiScreen_IsAlive(to))
    {
        ScreenEvents* hub = UiScreen_CallEvents(to);
        ScreenEvents_Notify(hub, ScreenEventType::ShowEnd);
        ScreenEvents_Notify(hub, ScreenEventType::TransitionEnd);
    }
    SwitcherRaiseFinished(self);
}

// Runs a value from 0 to 1, or from 1 to 0 when reversed, over kScreenTweenSeconds. The delta is
// added before the first call, so the start value itself is not sent unless that delta is 0. With
// frames of 0.125 s the callback gets about 0.33, 0.67 and 1, then 1 again; reversed it gets about
// 0.67, 0.33, 0 and 0.
kavrin::IEnumerator* ScreenSwitcher_Tween(ScreenSwitcher*, TweenCallback* callback, bool reverse, bool unscaled)
{
    float elapsed = 0.0f;
    do
    {
        elapsed += SwitcherDelta(unscaled);
        // A long frame can overshoot the end: 0.5 s against 0.375 s would give 1.33, and the clamp
        // makes it 1.
        const float t = ZolvaEngine::Mathf_Clamp01(elapsed / kScreenTweenSeconds);
        SwitcherCallTween(callback, reverse, reverse ? 1.0f - t : t);
        co_yield nullptr;
    } while (elapsed < kScreenTweenSeconds);
    // The exact end value, once more after the clamped one.
    SwitcherCallTween(callback, reverse, reverse ? 0.0f : 1.0f);
}

// Showing runs the tween forwards and hiding runs it reversed, hence the negated flag. Input stays
// off until the tween is done, and is back on before onDone is invoked, so that callback may lock
// it again. Both delegates may be null.
kavrin::IEnumerator* ScreenSwitcher_Fade(ScreenSwitcher* self, FadeSetter* setter, bool show, ZolvaEngine::Events::EventCallback* onDone)
{
    InputLock_set_InputAllowed(false);
    auto* relay = reinterpret_cast<FadeRelay*>(kavrin_object_new(App_ScreenSwitcher_FadeRelay));
    // The setter takes one float and a tween callback takes a bool and a float; the relay object
    // carries the setter between the two shapes.
    relay->setter = setter;
    auto* callback = reinterpret_cast<TweenCallback*>(
        kavrin_delegate_new(App_TweenCallback, &relay->header, kavrin_class_get_method_from_name(kavrin_object_get_class(&relay->header), "Forward", 2)));
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), ScreenSwitcher_Tween(self, callback, !show, false));
    InputLock_set_InputAllowed(true);
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(onDone));
}

// The callback sees 1 to 0, then the routine runs, then 0 to 1. Input stays off across all three
// parts; a null routine leaves just the two tweens.
kavrin::IEnumerator* ScreenSwitcher_FadeAround(ScreenSwitcher* self, kavrin::IEnumerator* routine, TweenCallback* callback)
{
    InputLock_set_InputAllowed(false);
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), ScreenSwitcher_Tween(self, callback, true, false));
    if (routine != nullptr)
        co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), routine);
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), ScreenSwitcher_Tween(self, callback, false, false));
    InputLock_set_InputAllowed(true);
}

// The first clip is waited for, the second is not: input returns as soon as the second has been
// started, while it may still be playing.
kavrin::IEnumerator* ScreenSwitcher_PlayClipsAround(ScreenSwitcher* self, kavrin::IEnumerator* routine, ZolvaEngine::Animation* animation,
                                                    kavrin::String* firstClip, kavrin::String* secondClip)
{
    InputLock_set_InputAllowed(false);
    SwitcherPlay(animation, firstClip, ZolvaEngine::PlayMode::StopSameLayer);
    while (SwitcherAnimationPlaying(animation))
        co_yield nullptr;
    if (routine != nullptr)
        co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(SwitcherBehaviour(self), routine);
    SwitcherPlay(animation, secondClip, ZolvaEngine::PlayMode::StopSameLayer);
    InputLock_set_InputAllowed(true);
}

// Yields the given object after the clip has stopped, so whatever runs this coroutine goes on to
// wait for that object.
kavrin::IEnumerator* ScreenSwitcher_PlayAndWait(ScreenSwitcher*, kavrin::Object* then, ZolvaEngine::Animation* animation, kavrin::String* clipName)
{
    SwitcherPlay(animation, clipName, ZolvaEngine::PlayMode::StopSameLayer);
    while (SwitcherAnimationPlaying(animation))
        co_yield nullptr;
    co_yield then;
}

float ScreenSwitcher_LogAnimation(ScreenSwitcher* self)
{
    ZolvaEngine::Animation* animation = self->animation;
    ZolvaEngine::AnimationClip* clip = SwitcherTransitionClip(self);
    // A missing animation is logged as "none", and a missing clip as length 0.
    const std::string name = SwitcherAlive(animation) ? ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&animation->base.base.base)) : "none";
    const float length = clip != nullptr ? SwitcherClipLength(clip) : 0.0f;
    const float rate = clip != nullptr ? SwitcherClipFrameRate(clip) : 0.0f;
    char lengthText[64];
    std::snprintf(lengthText, sizeof lengthText, "%g", double(length));
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("ScreenSwitcher: animation " + name).c_str(), nullptr);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("ScreenSwitcher: object " + name).c_str(), nullptr);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (std::string("ScreenSwitcher: clip length ") + lengthText).c_str(), nullptr);
    // A clip without a frame rate has no frames to count.
    return rate > 0.0f ? length / rate : 0.0f;
}

void ScreenSwitcher_SetClock(const ScreenSwitcherClock& clock) { s_SwitcherClock = clock; }

// Drops the singleton and puts the engine's time back, so that no fake clock carries over to the
// next test.
void ScreenSwitcher_ResetForTests()
{
    SingletonBehaviour_ResetForTests<ScreenSwitcher>();
    s_SwitcherClock = {};
}
}

using namespace App;

// Awake allocates the table through this class. The two delegate signatures have to match what
// InvokeDelegate passes above: a bool and a float for a tween, a single float for a fade setter.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_UiScreen, kavrin::String*, App::UiScreen*, "string", "App.UiScreen", kAppScriptAssembly)
KAVRIN_DELEGATE(App_TweenCallback, TweenCallback, kAppScriptAssembly, "public sealed class App.TweenCallback", void(bool, float))
KAVRIN_DELEGATE(App_FadeSetter, FadeSetter, kAppScriptAssembly, "public sealed class App.FadeSetter", void(float))

KAVRIN_BEGIN_CLASS(App_ScreenSwitcher_FadeRelay, FadeRelay, kAppScriptAssembly, "private sealed class App.ScreenSwitcher/FadeRelay")
    KAVRIN_FIELD(setter, "public App.FadeSetter")
    KAVRIN_METHOD(FadeRelay_Forward, "public Forward(reverse, value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ScreenSwitcher, ScreenSwitcher, kAppScriptAssembly, "public class App.ScreenSwitcher : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(transitionFinished, "private ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_FIELD(screens, "private System.Collections.Generic.Dictionary`2<string, App.UiScreen>")
    KAVRIN_FIELD(animation, "private ZolvaEngine.Animation")
    KAVRIN_METHOD(ScreenSwitcher_ctor, "public .ctor()")
    KAVRIN_METHOD(ScreenSwitcher_Awake, "protected Awake()")
    KAVRIN_METHOD(ScreenSwitcher_get_TransitionFinished, "public get_TransitionFinished()")
    KAVRIN_METHOD(ScreenSwitcher_Find, "public Find(key)")
    KAVRIN_METHOD(ScreenSwitcher_IsPlaying, "public IsPlaying()")
    KAVRIN_METHOD(ScreenSwitcher_Transition, "public Transition(from, to)")
    KAVRIN_METHOD(ScreenSwitcher_TransitionByKeys, "public TransitionByKeys(fromKey, toKey)")
    KAVRIN_METHOD(ScreenSwitcher_TransitionToKey, "public TransitionToKey(from, toKey)")
    KAVRIN_METHOD(ScreenSwitcher_TransitionFromKey, "public TransitionFromKey(fromKey, to)")
    KAVRIN_METHOD(ScreenSwitcher_TransitionByKeysDirected, "public TransitionByKeysDirected(a, b, forward)")
    KAVRIN_METHOD(ScreenSwitcher_TransitionDirected, "public TransitionDirected(a, b, forward)")
    KAVRIN_METHOD(ScreenSwitcher_ShowScreen, "public ShowScreen(key, show)")
    KAVRIN_METHOD(ScreenSwitcher_SetScreenShown, "public SetScreenShown(screen, show)")
    KAVRIN_METHOD(ScreenSwitcher_IsInstant, "public static IsInstant(screen)")
    KAVRIN_METHOD(ScreenSwitcher_Run, "private Run(from, to)")
    KAVRIN_METHOD(ScreenSwitcher_WaitForTransition, "private WaitForTransition(from, to)")
    KAVRIN_METHOD(ScreenSwitcher_Finish, "private Finish(from, to)")
    KAVRIN_METHOD(ScreenSwitcher_Tween, "public Tween(callback, reverse, unscaled)")
    KAVRIN_METHOD(ScreenSwitcher_Fade, "public Fade(setter, show, onDone)")
    KAVRIN_METHOD(ScreenSwitcher_FadeAround, "public FadeAround(routine, callback)")
    KAVRIN_METHOD(ScreenSwitcher_PlayClipsAround, "public PlayClipsAround(routine, animation, firstClip, secondClip)")
    KAVRIN_METHOD(ScreenSwitcher_PlayAndWait, "public PlayAndWait(then, animation, clipName)")
    KAVRIN_METHOD(ScreenSwitcher_LogAnimation, "public LogAnimation()")
KAVRIN_END_CLASS()
