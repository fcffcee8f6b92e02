#pragma once

// App.TopicScreen: the reading screen of one topic (title, article text, slide image, previous and
// next, end page, side panel). One instance exists (the singleton base); other classes reach it
// through get_Instance. The navigation bar shows the selected topic through ShowTopic, the
// colour-key mode reads the panel-open flag and adds its clearing to the page-turn callbacks.
// What is built here: the fields, the singleton and input-blocker lifecycle, the title and
// article texts, the topic, zoom-mode and panel flags, the page-turn callbacks, ShowTopic and the
// slide image's zoom steps (ZoomBy, MoveBy, ClampToView, ResetZoom), the press and double-tap zoom
// with its animation, and the per-frame step (Update). Figure paging and the topic table's
// navigation are not; the model controller's animation test is not built, so zoom handling never
// waits for it.

#include "Scripts/App/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace UI
{
struct Text;
struct Selectable;
}
}

namespace App
{
inline constexpr const char kTopicScreenShowLine[] = "TopicScreen: showing the topic ";
inline constexpr float kTopicDoubleTapInterval = 0.35f;
// Presses whose gap is the interval to within this count as a double tap: the engine's clock is a
// float, in which 1.35 - 1.0 comes out a little above 0.35.
inline constexpr float kTopicDoubleTapSlack = 1e-4f;
// The mouse axes the zoom mode reads: horizontal and vertical motion, the scroll wheel.
inline constexpr const char kTopicMouseXAxis[] = "Mouse X";
inline constexpr const char kTopicMouseYAxis[] = "Mouse Y";
inline constexpr const char kTopicScrollAxis[] = "Mouse ScrollWheel";
// An animated zoom runs its whole way in this many seconds' worth of frames.
inline constexpr float kTopicZoomAnimationSeconds = 0.2f;
// The zoom mode's analytics event and the view the model controller shows while it is on.
inline constexpr const char kTopicZoomCategory[] = "Topic";
inline constexpr const char kTopicZoomAction[] = "Zoom";
inline constexpr const char kTopicZoomViewName[] = "SlideZoom";

// App.SwipeHandler: void (), the type of beforeNavigate and of the page-turn callbacks.
struct SwipeHandler
{
    kavrin::corlib::Delegate base;
};

struct TopicScreen
{
    SingletonBehaviour<TopicScreen> base;
    bool isPressed;
    ZolvaEngine::Vector2 pressStart;
    bool contentExpanded;
    float maxZoom;
    ZolvaEngine::Vector2 maxZoomScale;
    bool zoomEnabled;
    bool pressedUnzoomed;
    float lastPressTime;
    ZolvaEngine::GameObject* lastPressSelection;
    kavrin::Object* topic;
    bool menuOpen;
    ZolvaEngine::Component* labelToggle;
    SwipeHandler* beforeNavigate;
    ZolvaEngine::Component* zoomOverlay;
    ZolvaEngine::UI::Text* titleText;
    ZolvaEngine::Component* articleScroll;
    ZolvaEngine::UI::Text* articleText;
    ZolvaEngine::Component* rowGroup;
    ZolvaEngine::GameObject* rowPrefab;
    ZolvaEngine::UI::Selectable* previousButton;
    ZolvaEngine::UI::Selectable* nextButton;
    ZolvaEngine::Component* slideImage;
    ZolvaEngine::Component* incomingSlideImage;
    ZolvaEngine::Component* movieButton;
    ZolvaEngine::GameObject* endPage;
    ZolvaEngine::Component* scoredEntryButton;
    ZolvaEngine::Component* endPageButton;
    ZolvaEngine::Component* nextTopicButton;
    ZolvaEngine::Component* menuPanel;
    kavrin::Array* headerGroups;
    kavrin::Array* headerLabels;
    ZolvaEngine::Component* headerAltRoot;
    ZolvaEngine::UI::Text* menuLabel;
    ZolvaEngine::Component* menuToggle;
    ZolvaEngine::Transform* homeAnchor;
    ZolvaEngine::GameObject* pageToggleBar;
    ZolvaEngine::Component* downloadToggle;
    ZolvaEngine::Component* requestToggle;
    ZolvaEngine::Component* extraPanel;
    ZolvaEngine::Component* requestInput;
    bool zoomOutStarted;
    float zoomOutStartScale;
    float zoomOutDistance;
    ZolvaEngine::Component* pageTogglePrefab;
    kavrin::Object* pageToggles;
    ZolvaEngine::GameObject* inputBlocker;
    float doubleTapInterval;
    // The page-turn callbacks (a combined SwipeHandler, invoked before another page shows) and the
    // side panel's open flag.
    SwipeHandler* pageTurned;
    bool panelOpen;
};

TopicScreen* TopicScreen_get_Instance();
void TopicScreen_ctor(TopicScreen* self);
void TopicScreen_Awake(TopicScreen* self);
// The input lock's change: the blocker covers the screen while input is not allowed.
void TopicScreen_OnInputEnabledChanged(TopicScreen* self, bool enabled);
bool TopicScreen_get_ZoomEnabled(TopicScreen* self);
void TopicScreen_set_ZoomEnabled(TopicScreen* self, bool value);
kavrin::Object* TopicScreen_get_Topic(TopicScreen* self);
void TopicScreen_set_Topic(TopicScreen* self, kavrin::Object* value);
ZolvaEngine::Component* TopicScreen_get_SlideImage(TopicScreen* self);
ZolvaEngine::Component* TopicScreen_get_IncomingSlideImage(TopicScreen* self);
void TopicScreen_SetTitle(TopicScreen* self, kavrin::String* title);
void TopicScreen_SetArticleText(TopicScreen* self, kavrin::String* text);
// Shows the selected topic: the screen's object active, the end page hidden, the title and the
// article shown; with resetFlag the zoom mode is left. Logs "TopicScreen: showing the topic <title>".
void TopicScreen_ShowTopic(TopicScreen* self, bool resetFlag);
// The side panel: the flag, and the panel's toggle-less controls (next and previous) off while open.
void TopicScreen_SetPanelOpen(TopicScreen* self, bool open);
bool TopicScreen_get_PanelOpen(TopicScreen* self);
void TopicScreen_add_PageTurned(TopicScreen* self, SwipeHandler* handler);
void TopicScreen_remove_PageTurned(TopicScreen* self, SwipeHandler* handler);
// Runs the page-turn callbacks (before another page shows); nothing without any.
void TopicScreen_RaisePageTurned(TopicScreen* self);
// The slide image's zoom: scale by delta about a screen point (stopping exactly at 1 and at
// maxZoom), move, keep the zoomed image covering the unzoomed one's rectangle, back to scale 1.
void TopicScreen_ZoomBy(TopicScreen* self, bool animated, float delta, ZolvaEngine::Vector2 focus);
void TopicScreen_MoveBy(TopicScreen* self, ZolvaEngine::Vector3 delta);
void TopicScreen_ClampToView(TopicScreen* self);
void TopicScreen_ResetZoom(TopicScreen* self);
// The slide image's toggle: on enters zoom mode (analytics event, the model controller's zoom view
// on, the toggle not interactable: a release would free it, ResetZoom does), off leaves it. The
// blocker and, when on,
// the zoom overlay come to the front; no view swap exists here to wait for, so they come at once.
void TopicScreen_OnContentToggled(TopicScreen* self, bool isOn);
// A press in zoom mode (time, mouse and touches through GestureInput_Device): the second press on
// the same selected object within doubleTapInterval starts DoubleTapZoom at the mouse position.
void TopicScreen_OnPress(TopicScreen* self);
// Every frame (input through GestureInput_Device): in zoom mode with input allowed, the zoom limit,
// the press, the single-tap timeout, the pan, the pinch or the wheel; otherwise a release frees the
// slide image's toggle. In both, while unzoomed, a horizontal drag of more than a fiftieth of the
// screen width in one frame keeps the press from toggling the image.
void TopicScreen_Update(TopicScreen* self);
// Coroutines: to scale 1 from a zoomed image, else to maxZoom, about (x, y); AnimateZoom steps
// ZoomBy once a frame by the first frame's delta time / 0.2 and stops at the target, when a press
// begins, or when it cannot advance (no image, a zero step).
kavrin::IEnumerator* TopicScreen_DoubleTapZoom(TopicScreen* self, float x, float y);
kavrin::IEnumerator* TopicScreen_AnimateZoom(TopicScreen* self, float x, float y, float target);
void TopicScreen_BringBlockerToFront(TopicScreen* self);
void TopicScreen_ShowZoomOverlay(TopicScreen* self);

// The screen size the zoom reads (unset: the engine's Screen).
struct TopicScreenHooks
{
    int32_t (*screenWidth)() = nullptr;
    int32_t (*screenHeight)() = nullptr;
    float (*deltaTime)() = nullptr;
};
void TopicScreen_SetHooks(const TopicScreenHooks& hooks);
void TopicScreen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicScreen);
KAVRIN_DECLARE_CLASS(App_SwipeHandler);
