#pragma once

// App.UiScreen: the base of every switchable screen. It carries the key the screen switcher
// registers it under, whether it stays shown at start, and its events hub, and answers the
// switcher's questions about a transition (sequential halves, kept shown, instant, its curves).
// App.AnimatedScreen, the common concrete base, builds its curves from a list of transition
// animators; App.TabbedScreen adds the alternative panels of a screen.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/UI.h"

#include <string>

namespace ZolvaEngine
{
struct AnimationClip;
}

namespace App
{
struct ScreenEvents;
struct TransitionAnimator;

// The engine's separator between object names in animation paths.
inline constexpr const char kAnimationPathSeparator[] = "/";

struct UiScreen
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    kavrin::String* key;
    bool showAtStart;
    ScreenEvents* events;
};

struct AnimatedScreen
{
    UiScreen base;
    bool sequential;
    bool keepShownWhenHidden;
    kavrin::List<TransitionAnimator*>* animators;
};

// A screen with alternative panels: the panels other than the current one animate with it.
struct TabbedScreen
{
    AnimatedScreen base;
    int32_t current;
    kavrin::List<TransitionAnimator*>* panels;
};

void UiScreen_ctor(UiScreen* self);
kavrin::String* UiScreen_get_Key(UiScreen* self);
bool UiScreen_get_ShowAtStart(UiScreen* self);
ScreenEvents* UiScreen_get_Events(UiScreen* self);
void UiScreen_set_Events(UiScreen* self, ScreenEvents* value);
void UiScreen_SetShown(UiScreen* self, bool show);
void UiScreen_Awake(UiScreen* self);
void UiScreen_GoTo(UiScreen* self, kavrin::String* targetKey);
// The names from the transform up to (not including) the switcher's object, outermost first.
kavrin::String* UiScreen_GetAnimationPath(ZolvaEngine::Transform* transform);
std::string UiScreen_AnimationPathBelow(ZolvaEngine::Transform* transform, ZolvaEngine::Transform* root);

// The virtual operations through the screen's class. A missing or destroyed screen answers the
// empty key, not shown at start, not sequential, not kept, no hub and instant, and adds nothing.
bool UiScreen_IsAlive(UiScreen* screen);
kavrin::String* UiScreen_CallKey(UiScreen* screen);
bool UiScreen_CallShowAtStart(UiScreen* screen);
bool UiScreen_CallSequential(UiScreen* screen);
bool UiScreen_CallKeepShownWhenHidden(UiScreen* screen);
ScreenEvents* UiScreen_CallEvents(UiScreen* screen);
bool UiScreen_CallIsInstant(UiScreen* screen);
void UiScreen_CallAddTransitionCurves(UiScreen* screen, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant);
void UiScreen_CallSetShown(UiScreen* screen, bool show);

void AnimatedScreen_ctor(AnimatedScreen* self);
bool AnimatedScreen_get_Sequential(AnimatedScreen* self);
bool AnimatedScreen_get_KeepShownWhenHidden(AnimatedScreen* self);
bool AnimatedScreen_IsInstant(AnimatedScreen* self);
void AnimatedScreen_AddTransitionCurves(AnimatedScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant);
// One animator's curves as one of this screen's (skipped when it should not animate).
void AnimatedScreen_AddAnimatorCurves(AnimatedScreen* self, TransitionAnimator* animator, ZolvaEngine::AnimationClip* clip, bool incoming,
                                      bool otherInstant);
// Shows or hides the screen itself through the switcher.
void AnimatedScreen_Show(AnimatedScreen* self, bool show);

void TabbedScreen_ctor(TabbedScreen* self);
int32_t TabbedScreen_get_Current(TabbedScreen* self);
void TabbedScreen_set_Current(TabbedScreen* self, int32_t value);
bool TabbedScreen_IsInstant(TabbedScreen* self);
void TabbedScreen_AddTransitionCurves(TabbedScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant);
}

KAVRIN_DECLARE_CLASS(App_UiScreen);
KAVRIN_DECLARE_CLASS(App_TabbedScreen);
KAVRIN_DECLARE_CLASS(App_AnimatedScreen);
KAVRIN_DECLARE_CLASS(List_AppTransitionAnimator);
