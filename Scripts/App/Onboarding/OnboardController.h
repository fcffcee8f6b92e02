#pragma once

// App.OnboardController: the guided tour. It reads the topic index at start, opens the welcome topic
// while a preference asks for it and any other topic on request (the main menu's buttons), builds
// each slide from its bullets, slides between slides, shows page dots and arrows, runs the named
// continue callbacks other parts register, and records per topic whether the user finished it.
// While it is shown the 3D scene is not drawn; during a slide change input is off.
// App.OnboardSlideView and App.OnboardBulletView are the slide and bullet prefabs' components.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Onboarding/OnboardTopic.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/Layout.h"

namespace ZolvaEngine
{
struct AnimationCurve;
namespace UI
{
struct ScrollRect;
}
}

namespace App
{
// App.OnboardCallback: void (ZolvaEngine.Events.EventCallback done), a continue handler given the
// action that goes on to the next slide.
struct OnboardCallback
{
    kavrin::corlib::Delegate base;
};

using OnboardCallbackTable = kavrin::Dictionary<kavrin::String*, OnboardCallback*>;

struct OnboardController
{
    ScreenScale base;
    bool badgesOff;
    ZolvaEngine::GameObject* slideArea;
    ZolvaEngine::GameObject* dotBar;
    ZolvaEngine::GameObject* finishButton;
    ZolvaEngine::Color lastArrowColor;
    ZolvaEngine::GameObject* slidePrefab;
    ZolvaEngine::GameObject* bulletPrefab;
    ZolvaEngine::GameObject* dotPrefab;
    ZolvaEngine::GameObject* previousArrow;
    ZolvaEngine::GameObject* nextArrow;
    OnboardTopic* topic;
    int32_t slideIndex;
    ZolvaEngine::GameObject* currentSlide;
    ZolvaEngine::GameObject* incomingSlide;
    kavrin::List<TopicIndex*>* topics;
    kavrin::String* currentTopicId;
    bool plainNext;
    bool busy;
    OnboardCallbackTable* callbacks;    // made empty by the constructor
    ZolvaEngine::RectTransform* header;
    ZolvaEngine::RectTransform* footer;
    ZolvaEngine::UI::ScrollRect* scrollView;
    ZolvaEngine::GameObject* scrollbarPrefab;
    ZolvaEngine::GameObject* title;
    ZolvaEngine::GameObject* layoutSlide;
    ZolvaEngine::GameObject* bulletArea;
    ZolvaEngine::GameObject* titleCopy;
    ZolvaEngine::GameObject* scrollbar;
    kavrin::String* previousTitle;
    kavrin::List<ToggleBase*>* dots;
};

// The page dot's listener: the controller and the slide the dot stands for.
struct OnboardDotTarget
{
    kavrin::Object header;
    OnboardController* controller;
    int32_t index;
};

struct OnboardSlideView
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Transform* target;    // made the last sibling once the bullets are in
};

struct OnboardBulletView
{
    ZolvaEngine::UI::VerticalLayoutGroup base;
    float minWidthSetting;       // what the group answers as its minimum width
    float minPreferredHeight;    // the preferred height is at least this
    ZolvaEngine::GameObject* iconHolder;
    ZolvaEngine::UI::Text* subtitleLabel;
    ZolvaEngine::UI::Text* textLabel;
};

inline constexpr const char kOnboardIndexPath[] = "Onboarding/TopicIndex";
inline constexpr const char kOnboardTopicFolder[] = "Onboarding/";
inline constexpr const char kOnboardIconFolder[] = "Onboarding/Icons/";
inline constexpr const char kOnboardSlidePrefix[] = "Slide_";
inline constexpr const char kOnboardBulletAreaName[] = "Bullets";
inline constexpr const char kOnboardFinishMarker[] = "finish";
inline constexpr const char kOnboardEnglishCode[] = "en";
inline constexpr const char kOnboardWelcomeTopicId[] = "welcome";
inline constexpr const char kOnboardFirstMarkedTopicId[] = "model";
inline constexpr const char kOnboardSecondMarkedTopicId[] = "quiz";
inline constexpr const char kOnboardWelcomeKey[] = "onboarding.welcome";
inline constexpr const char kOnboardBadgesKey[] = "onboarding.badgesOff";
inline constexpr const char kOnboardSeenPrefix[] = "onboarding.unseen.";
inline constexpr const char kOnboardCategory[] = "Onboarding";
inline constexpr const char kOnboardFinishAction[] = "Finish";
inline constexpr const char kOnboardFinishLabel[] = "Finish button";
inline constexpr const char kOnboardCloseLabel[] = "Close button";
inline constexpr const char kOnboardSettingsCategory[] = "Settings";
inline constexpr const char kOnboardBadgesOnAction[] = "Badges on";
inline constexpr const char kOnboardBadgesOffAction[] = "Badges off";
inline constexpr const char kOnboardSlideProperty[] = "m_AnchoredPosition.x";
inline constexpr const char kOnboardTransitionEvent[] = "OnTransitionDone";
inline constexpr float kOnboardSlideSeconds = 0.25f;
inline constexpr float kOnboardPanelSeconds = 0.5f;

void OnboardController_ctor(OnboardController* self);
void OnboardController_Awake(OnboardController* self);
void OnboardController_Start(OnboardController* self);
void OnboardController_Update(OnboardController* self);
void OnboardController_OnEnable(OnboardController* self);
void OnboardController_OnDisable(OnboardController* self);
OnboardController* OnboardController_get_Instance();
// Whether the panel is shown: the controller's object active in the hierarchy.
bool OnboardController_IsOpen(OnboardController* self);
// IsOpen of the live controller; false without one.
bool OnboardController_IsOpenNow();
kavrin::List<TopicIndex*>* OnboardController_get_Topics(OnboardController* self);
void OnboardController_set_Topics(OnboardController* self, kavrin::List<TopicIndex*>* value);
void OnboardController_OpenTopic(OnboardController* self, kavrin::String* id);
void OnboardController_LoadTopic(OnboardController* self, kavrin::String* file);
ZolvaEngine::GameObject* OnboardController_BuildSlide(OnboardController* self, OnboardSlide* slide);
ZolvaEngine::GameObject* OnboardController_BuildBullet(OnboardController* self, OnboardBullet* bullet);
kavrin::IEnumerator* OnboardController_LayoutNextFrame(OnboardController* self, ZolvaEngine::GameObject* slide);
void OnboardController_LayoutSlide(OnboardController* self, ZolvaEngine::GameObject* slide);
void OnboardController_BuildDots(OnboardController* self, kavrin::List<OnboardSlide*>* slides);
void OnboardController_ClearDots(OnboardController* self);
kavrin::IEnumerator* OnboardController_GoToSlide(OnboardController* self, int32_t target);
void OnboardController_UpdateArrows(OnboardController* self, int32_t index, int32_t count);
void OnboardController_UpdateContinueButton(OnboardController* self);
void OnboardController_ShowNext(OnboardController* self);
void OnboardController_ShowPrevious(OnboardController* self);
void OnboardController_OnTransitionDone(OnboardController* self);
ZolvaEngine::AnimationCurve* OnboardController_MakeSlideCurve(float from, float to, float duration);
kavrin::String* OnboardController_PathTo(OnboardController* self, ZolvaEngine::GameObject* target);
void OnboardController_OnNext(OnboardController* self);
void OnboardController_OnPrevious(OnboardController* self);
void OnboardController_OnContinue(OnboardController* self);
void OnboardController_RunContinueCallback(OnboardController* self, kavrin::String* name);
void OnboardController_OnClose(OnboardController* self);
void OnboardController_Finish(OnboardController* self);
kavrin::IEnumerator* OnboardController_SlideIn(OnboardController* self);
kavrin::IEnumerator* OnboardController_SlideOut(OnboardController* self);
void OnboardController_MarkTopicIfNew(OnboardController* self, kavrin::String* id);
void OnboardController_ToggleBadges(OnboardController* self);
void OnboardController_SetBadgesOff(OnboardController* self, bool value);
bool OnboardController_BadgesOn(OnboardController* self);
void OnboardController_SetSceneHidden(bool hide);
// How SetSceneHidden reaches the model camera (the camera controller sets it; unset: nothing).
void OnboardController_SetSceneHider(void (*hider)(bool hide));
// Adds a continue handler under `name`; a name registered already raises ArgumentException and the
// first handler stays. A null controller is NullReferenceException.
void OnboardController_RegisterCallback(OnboardController* self, kavrin::String* name, OnboardCallback* handler);
// Runs the handler registered under `name` with `done`; false (nothing run) for an unknown name.
bool OnboardController_RunCallback(OnboardController* self, kavrin::String* name, ZolvaEngine::Events::EventCallback* done);

void OnboardSlideView_MoveToEnd(OnboardSlideView* self);
void OnboardBulletView_Setup(OnboardBulletView* self, OnboardBullet* bullet);
float OnboardBulletView_get_minWidth(OnboardBulletView* self);
float OnboardBulletView_get_preferredHeight(OnboardBulletView* self);

// The engine clock the panel's slides follow; tests give their own.
void OnboardController_SetClockForTests(float (*now)());
void OnboardController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_OnboardController);
KAVRIN_DECLARE_CLASS(App_OnboardCallback);
KAVRIN_DECLARE_CLASS(App_OnboardDotTarget);
KAVRIN_DECLARE_CLASS(App_OnboardSlideView);
KAVRIN_DECLARE_CLASS(App_OnboardBulletView);
