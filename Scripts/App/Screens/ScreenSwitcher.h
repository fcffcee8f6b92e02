#pragma once

// App.ScreenSwitcher: the component on the object every screen of the user interface lives under.
// It registers the screens by key, shows and hides them, and moves from one to another with a
// transition: the one clip of its own legacy Animation is emptied, the leaving and the arriving
// screen write their curves into it (through their transition animators), the clip plays, and when
// it has stopped the transition finishes. Input is off while a transition plays. It also runs the
// short tweens, fades and clip sequences other screens start on it.

#include "Scripts/App/Base/SingletonBehaviour.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/Events.h"

namespace ZolvaEngine
{
struct Animation;
struct AnimationClip;
}

namespace App
{
struct UiScreen;

inline constexpr const char kScreenSwitcherMissingLine[] = "ScreenSwitcher: there is no such screen to show";
// A tween's length: one half of the transition timeline.
inline constexpr float kScreenTweenSeconds = 0.375f;
// The screens whose transitions leave input on: the colour-key screen (a tap on another region
// while it moves must still reach the model) and the help overlay, which lets touches through.
inline constexpr const char kScreenKeepsInputFirst[] = "App.KeyInfoScreen";
inline constexpr const char kScreenKeepsInputSecond[] = "App.OverlayController";

using ScreenTable = kavrin::Dictionary<kavrin::String*, UiScreen*>;

// App.TweenCallback: void (bool reverse, float value); App.FadeSetter: void (float value).
struct TweenCallback
{
    kavrin::corlib::Delegate base;
};
struct FadeSetter
{
    kavrin::corlib::Delegate base;
};

struct ScreenSwitcher
{
    SingletonBehaviour<ScreenSwitcher> base;
    ZolvaEngine::Events::ZolvaEvent* transitionFinished;
    ScreenTable* screens;
    ZolvaEngine::Animation* animation;
};

void ScreenSwitcher_ctor(ScreenSwitcher* self);
ScreenSwitcher* ScreenSwitcher_get_Instance();
bool ScreenSwitcher_IsAlive(ScreenSwitcher* switcher);
void ScreenSwitcher_Awake(ScreenSwitcher* self);
ZolvaEngine::Events::ZolvaEvent* ScreenSwitcher_get_TransitionFinished(ScreenSwitcher* self);
UiScreen* ScreenSwitcher_Find(ScreenSwitcher* self, kavrin::String* key);
// The screen under the key when it is of class `type` (or derives from it), else null; a key
// without a screen raises KeyNotFoundException.
UiScreen* ScreenSwitcher_GetScreenOf(ScreenSwitcher* self, kavrin::String* key, kavrin::Class* type);
bool ScreenSwitcher_IsPlaying(ScreenSwitcher* self);

void ScreenSwitcher_Transition(ScreenSwitcher* self, UiScreen* from, UiScreen* to);
void ScreenSwitcher_TransitionByKeys(ScreenSwitcher* self, kavrin::String* fromKey, kavrin::String* toKey);
void ScreenSwitcher_TransitionToKey(ScreenSwitcher* self, UiScreen* from, kavrin::String* toKey);
void ScreenSwitcher_TransitionFromKey(ScreenSwitcher* self, kavrin::String* fromKey, UiScreen* to);
void ScreenSwitcher_TransitionByKeysDirected(ScreenSwitcher* self, kavrin::String* a, kavrin::String* b, bool forward);
void ScreenSwitcher_TransitionDirected(ScreenSwitcher* self, UiScreen* a, UiScreen* b, bool forward);
void ScreenSwitcher_ShowScreen(ScreenSwitcher* self, kavrin::String* key, bool show);
void ScreenSwitcher_SetScreenShown(ScreenSwitcher* self, UiScreen* screen, bool show);
bool ScreenSwitcher_IsInstant(UiScreen* screen);

// The core transition, its waiter and its completion.
void ScreenSwitcher_Run(ScreenSwitcher* self, UiScreen* from, UiScreen* to);
kavrin::IEnumerator* ScreenSwitcher_WaitForTransition(ScreenSwitcher* self, UiScreen* from, UiScreen* to);
void ScreenSwitcher_Finish(ScreenSwitcher* self, UiScreen* from, UiScreen* to);

kavrin::IEnumerator* ScreenSwitcher_Tween(ScreenSwitcher* self, TweenCallback* callback, bool reverse, bool unscaled);
kavrin::IEnumerator* ScreenSwitcher_Fade(ScreenSwitcher* self, FadeSetter* setter, bool show, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* ScreenSwitcher_FadeAround(ScreenSwitcher* self, kavrin::IEnumerator* routine, TweenCallback* callback);
kavrin::IEnumerator* ScreenSwitcher_PlayClipsAround(ScreenSwitcher* self, kavrin::IEnumerator* routine, ZolvaEngine::Animation* animation,
                                                    kavrin::String* firstClip, kavrin::String* secondClip);
kavrin::IEnumerator* ScreenSwitcher_PlayAndWait(ScreenSwitcher* self, kavrin::Object* then, ZolvaEngine::Animation* animation, kavrin::String* clipName);
float ScreenSwitcher_LogAnimation(ScreenSwitcher* self);

// The frame's delta time (scaled or not); tests give a fake clock.
struct ScreenSwitcherClock
{
    float (*deltaTime)(bool unscaled) = nullptr;
};
void ScreenSwitcher_SetClock(const ScreenSwitcherClock& clock);
void ScreenSwitcher_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ScreenSwitcher);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_UiScreen);
KAVRIN_DECLARE_CLASS(App_TweenCallback);
KAVRIN_DECLARE_CLASS(App_FadeSetter);
