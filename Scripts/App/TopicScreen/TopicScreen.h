#pragma once

// App.TopicScreen: the reading screen of one topic (title, article text, slide image, previous and
// next, end page, side panel). One instance exists (the singleton base); other classes reach it
// through get_Instance. The navigation bar shows the selected topic through ShowTopic, the
// colour-key mode reads the panel-open flag and adds its clearing to the page-turn callbacks.
// What is built here: the fields, the singleton and input-blocker lifecycle, the title and
// article texts, the topic, zoom-mode and panel flags, the page-turn callbacks, ShowTopic and the
// slide image's zoom steps (ZoomBy, MoveBy, ClampToView, ResetZoom), the press and double-tap zoom
// with its animation, and the per-frame step (Update); the two swipe sources, the long-swipe test
// and the figure carousel; filling the screen for a topic, previous and next through the topic
// table with the end page, the header, the side menu's effect, downloads and requests, and the
// hand-over to other views.
//
// The classes of other areas that the screen drives (the catalogue's entries and lists, the figure
// topic, the download list, the sliding panel, the side menu, the onboarding, the view state, the
// model controller's swap-finished event and animation test, the topic cursor, the header labels)
// are reached through one hook table. By default it links the classes in the tree (the catalogue
// entries and the topic table, the sliding panel, the side panel, the overlay, the download list,
// the topic search, the view controller, and the figure topic and row items through
// TopicScreen_SetKindLinks, which the topic kinds call) and finds the others by class name (App.SideMenu,
// App.OnboardController's IsOpen and Open, App.TopicCursor, App.LabelledImage, App.LayerToggle);
// a class or member that is not there is a missing object (nothing happens, or "no" / 0 / null).
// Tests set their own table with TopicScreen_SetHooks.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Sprite;
namespace UI
{
struct Text;
struct Selectable;
}
}

namespace ZolvaEngine
{
namespace Events
{
struct EventCallback;
}
}

namespace App
{
struct GestureInfo;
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
// A swipe counts when the pointer has travelled this share of the screen width from its start; the
// driver's swipes need this speed (pixels per second) too.
inline constexpr float kTopicLongSwipeShare = 0.35f;
inline constexpr float kTopicSwipeMinVelocity = 2000.0f;
// A zoomed picture (scale above this) does not page.
inline constexpr float kTopicPagingMaxScale = 1.001f;
// A figure change slides for this long, whatever the frame rate; it ends within this distance.
inline constexpr float kTopicSlideSeconds = 0.2f;
inline constexpr float kTopicSlideArrival = 0.1f;
inline constexpr const char kTopicSwipeLine[] = "TopicScreen: swipe at speed ";
inline constexpr const char kTopicSwipeDistanceLine[] = ", distance ";
inline constexpr const char kTopicSwipeForwardLine[] = "TopicScreen: swipe forward";
inline constexpr const char kTopicSwipeBackLine[] = "TopicScreen: swipe back";
// Analytics of the navigation, the rows, the request dialog and the fixed-category actions.
inline constexpr const char kTopicNavigationCategory[] = "Navigation";
inline constexpr const char kTopicSwipeAction[] = "Swipe";
inline constexpr const char kTopicButtonAction[] = "Button";
inline constexpr const char kTopicRowAction[] = "Row";
inline constexpr const char kTopicRequestCategory[] = "Request";
inline constexpr const char kTopicRequestAction[] = "Answer";
inline constexpr const char kTopicRequestLabelA[] = "Requested";
inline constexpr const char kTopicRequestLabelB[] = "Cancelled";
inline constexpr const char kTopicScreenshotAction[] = "Screenshot";
inline constexpr const char kTopicDownloadAction[] = "Download";
inline constexpr const char kTopicSubmitAction[] = "Submit";
// The menu label's two texts, the movie file suffix, the request dialog's texts (translation keys).
inline constexpr const char kTopicMenuOpenText[] = "Close";
inline constexpr const char kTopicMenuClosedText[] = "Menu";
inline constexpr const char kTopicMovieSuffix[] = ".mp4";
inline constexpr const char kTopicDialogTitle[] = "topic.request.title";
inline constexpr const char kTopicDialogMessage[] = "topic.request.message";
inline constexpr const char kTopicDialogAnswerA[] = "topic.request.cancel";
inline constexpr const char kTopicDialogRequest[] = "topic.request.send";
inline constexpr const char kTopicDownloadMessage[] = "topic.download.added";
inline constexpr const char kTopicDownloadHelp[] = "download";
inline constexpr const char kTopicDownloadLine[] = "TopicScreen: download toggled ";
// The views the model controller swaps between, and the tablet's label entry.
inline constexpr const char kTopicScreenView[] = "TopicScreen";
inline constexpr const char kTopicMenuView[] = "TopicIndex";
inline constexpr const char kTopicModelView[] = "ModelView";
inline constexpr const char kTopicPartSelectionView[] = "PartSelection";
inline constexpr const char kTopicTabletLabel[] = "TabletLabel";
inline constexpr const char kTopicFeedbackSubject[] = "feedback.subject";
inline constexpr const char kTopicFeedbackMessage[] = "feedback.message";
inline constexpr const char kTopicFeedbackExtra[] = "feedback.extra";
inline constexpr const char kTopicNoPartSelectionLine[] = "TopicScreen: there is no part selection view on the screen's object";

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
    ToggleBaseList* pageToggles;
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
// blocker and, when on, the zoom overlay come to the front once the view swap has finished. A tap
// that ends a long swipe is undone silently instead.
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
void TopicScreen_ShowLabels(TopicScreen* self, bool shown);
// Subscribes, in this order, the driver's swipe, drag-start and drag-end events, the language
// change and the gesture hub's swipe; OnDisable clears the model selection and removes them.
void TopicScreen_OnEnable(TopicScreen* self);
void TopicScreen_OnDisable(TopicScreen* self);

// ---- swipes and figure paging ----
// The pointer's distance from `point`: touch 0, or the touches' average; 0 without touches.
float TopicScreen_GetPointerDistance(ZolvaEngine::Vector2 point);
// pressStart is set and the pointer is at least 0.35 of the screen width away from it.
bool TopicScreen_IsLongSwipe(TopicScreen* self);
bool TopicScreen_IsLongSwipeFrom(TopicScreen* self, ZolvaEngine::Vector2 point);
void TopicScreen_OnTouchStarted(TopicScreen* self, ZolvaEngine::Vector2 first, ZolvaEngine::Vector2 second);
void TopicScreen_OnTouchEnded(TopicScreen* self, ZolvaEngine::Vector2 position);
// The driver's swipe: pages a figure topic, at its ends (or for other topics) moves to the next or
// previous topic when that button allows it.
void TopicScreen_OnSwipe(TopicScreen* self, ZolvaEngine::Vector2 start, int32_t direction, float velocity);
// The hub's swipe (1 left: next figure, 2 right: previous), wrapping at the ends; figure topics only.
void TopicScreen_OnGesture(TopicScreen* self, GestureInfo* info);
void TopicScreen_HandleGesture(TopicScreen* self, int32_t value);
void TopicScreen_NextSlide(TopicScreen* self);
void TopicScreen_PreviousSlide(TopicScreen* self);
kavrin::IEnumerator* TopicScreen_ChangeSlide(TopicScreen* self, int32_t index, bool forward);
kavrin::IEnumerator* TopicScreen_MoveSlide(TopicScreen* self, float startX, float startY, float targetX, float targetY);
// The incoming image one image width to the right of the slide image.
void TopicScreen_PlaceIncomingSlide(TopicScreen* self);

// ---- content, navigation and panels ----
void TopicScreen_SetTopic(TopicScreen* self, kavrin::Object* topic);
void TopicScreen_AddRow(TopicScreen* self, kavrin::Object* item);
void TopicScreen_OnRowToggled(TopicScreen* self, kavrin::Object* item, bool isOn);
void TopicScreen_SetMovieButton(TopicScreen* self, kavrin::String* movieName, bool flag);
void TopicScreen_set_MovieButtonSprite(TopicScreen* self, ZolvaEngine::Sprite* sprite);
void TopicScreen_OnMovieClicked(TopicScreen* self, kavrin::String* movieName, bool flag);
void TopicScreen_ShowEndPage(TopicScreen* self, bool show);
void TopicScreen_GoNext(TopicScreen* self, bool fromSwipe);
void TopicScreen_GoPrevious(TopicScreen* self, bool fromSwipe);
void TopicScreen_OnPreviousClicked(TopicScreen* self);
void TopicScreen_OnNextClicked(TopicScreen* self);
void TopicScreen_GoToNextTopic(TopicScreen* self);
void TopicScreen_ShowTopicAt(TopicScreen* self, int32_t index);
void TopicScreen_RefreshHeader(TopicScreen* self);
void TopicScreen_OnLanguageChanged(TopicScreen* self);
void TopicScreen_SetMenuOpen(TopicScreen* self, bool open);
kavrin::IEnumerator* TopicScreen_ShowToggleBarNextFrame(TopicScreen* self);
void TopicScreen_OnMenuToggled(TopicScreen* self, bool open);
void TopicScreen_OpenMenu(TopicScreen* self);
void TopicScreen_OnMenuAction(TopicScreen* self);
void TopicScreen_OnDialogClosed(TopicScreen* self, kavrin::String* pressedLabel, kavrin::String* inputText);
void TopicScreen_OnDownloadToggled(TopicScreen* self, bool isOn);
void TopicScreen_SubmitRequest(TopicScreen* self);
kavrin::IEnumerator* TopicScreen_SubmitRoutine(TopicScreen* self);
void TopicScreen_PrepareLeave(TopicScreen* self);
void TopicScreen_OnLeft(TopicScreen* self);
void TopicScreen_OpenScoredEntry(TopicScreen* self);
void TopicScreen_OnScoredEntryDone(TopicScreen* self);
void TopicScreen_OpenModelView(TopicScreen* self);
void TopicScreen_SwapToView(TopicScreen* self, kavrin::String* name);
void TopicScreen_ShowPartSelection(TopicScreen* self);
void TopicScreen_SendFeedback(TopicScreen* self);
void TopicScreen_SaveScreenshot(TopicScreen* self);
void TopicScreen_ClearSearchQuery(TopicScreen* self);
void TopicScreen_ClearTopic(TopicScreen* self, bool refreshLayers);

// App.PartSelectionView: on the topic screen's object, the view the screen shows through the model
// controller, and the routine that opens a catalogue entry in the screen.
struct PartSelectionView
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::String* currentView;
};
void PartSelectionView_ctor(PartSelectionView* self);
// ModelController.Swap(the current view, view); view becomes the current one.
void PartSelectionView_Show(PartSelectionView* self, kavrin::String* view);
// Opens the entry (null: nothing) with input off meanwhile; leaving a scene-command topic first
// restores the layers it changed.
kavrin::IEnumerator* PartSelectionView_OpenItemRoutine(PartSelectionView* self, kavrin::Object* entry, bool leavingSceneCommandTopic);

// App.TopicRowValue: the second value of a row item, kept on its row.
struct TopicRowValue
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::Object* value;
};

// The screen size and frame time the screen reads (unset: the engine's), and the classes of other
// areas it drives (unset: absent).
struct TopicScreenHooks
{
    int32_t (*screenWidth)() = nullptr;
    int32_t (*screenHeight)() = nullptr;
    float (*deltaTime)() = nullptr;
    // The catalogue: an item's name and index in list 0, a topic's first scored index (-2: no end
    // page), its kind name, its kind tests, the lists' counts and items, a synchronous re-parse of
    // the topic's page (its element handlers call AddRow), and an entry's open coroutine.
    kavrin::String* (*itemName)(kavrin::Object* item) = nullptr;
    int32_t (*itemIndex)(kavrin::Object* item) = nullptr;
    int32_t (*firstScoredIndex)(kavrin::Object* topic) = nullptr;
    kavrin::String* (*kindName)(kavrin::Object* topic) = nullptr;
    bool (*isTopicEntry)(kavrin::Object* item) = nullptr;
    bool (*isSceneCommandTopic)(kavrin::Object* item) = nullptr;
    int32_t (*listCount)(int32_t list) = nullptr;
    kavrin::Object* (*listItem)(int32_t list, int32_t index) = nullptr;
    void (*parseSync)(kavrin::Object* topic) = nullptr;
    kavrin::IEnumerator* (*openEntry)(kavrin::Object* entry, ZolvaEngine::Events::EventCallback* done) = nullptr;
    // The figure topic: null for another topic, else its figures' count, the figure shown and a
    // figure's image.
    bool (*isFigureTopic)(kavrin::Object* topic) = nullptr;
    int32_t (*figureCount)(kavrin::Object* topic) = nullptr;
    int32_t (*currentFigure)(kavrin::Object* topic) = nullptr;
    ZolvaEngine::Sprite* (*figureImage)(kavrin::Object* topic, int32_t index) = nullptr;
    // A row item's label, its second value (null: none), its select (on) and deselect (off).
    kavrin::String* (*rowLabel)(kavrin::Object* item) = nullptr;
    kavrin::Object* (*rowSecondValue)(kavrin::Object* item) = nullptr;
    void (*rowSelect)(kavrin::Object* item, bool on) = nullptr;
    // The download list.
    bool (*downloadContains)(kavrin::Object* topic) = nullptr;
    void (*downloadToggleItem)(kavrin::Object* topic) = nullptr;
    kavrin::IEnumerator* (*downloadAddRow)(kavrin::String* text, kavrin::Object* topic, int32_t a, int32_t b, int32_t width, int32_t height) = nullptr;
    // The sliding panel.
    void (*slideAnimate)(bool show) = nullptr;
    bool (*slideIsShown)() = nullptr;
    void (*slideReset)() = nullptr;
    void (*slideResetAfterSwap)() = nullptr;
    // The side menu.
    bool (*sideMenuIsOpen)() = nullptr;
    void (*sideMenuSetOpen)(bool open) = nullptr;
    void (*sideMenuClose)(bool notify) = nullptr;
    void (*sideMenuLayout)() = nullptr;
    bool (*sideMenuSelectEntry)() = nullptr;
    void (*sideMenuSetInteractable)(bool value) = nullptr;
    void (*sideMenuClearForm)() = nullptr;
    // The onboarding screen.
    bool (*onboardingIsOpen)() = nullptr;
    void (*onboardingOpen)(kavrin::String* topicId) = nullptr;
    // A one-shot listener of the model controller's swap-finished event (by default on
    // ModelController.swapFinished, at once without a controller; unset: at once) and its
    // animation test; the view state, the layers, the header labels, the tablet label, the
    // overlay, the topic cursor, the slide image's label entries and the search's last query.
    void (*whenSwapFinished)(TopicScreen* screen, void (*handler)(TopicScreen*)) = nullptr;
    bool (*modelAnimationPlaying)() = nullptr;
    void (*viewStateApply)() = nullptr;
    void (*layerToggleRefresh)() = nullptr;
    void (*setHeaderLabelShown)(kavrin::Object* label, bool shown) = nullptr;
    void (*hideTabletLabel)() = nullptr;
    void (*showOverlay)() = nullptr;
    void (*setTopicNumber)(int32_t number) = nullptr;
    void (*setModelViewFlag)(bool flag) = nullptr;
    void (*clearLabelEntries)(ZolvaEngine::Component* slideImage) = nullptr;
    void (*showLabelEntries)(ZolvaEngine::Component* slideImage, bool shown) = nullptr;
    void (*setSearchQuery)(kavrin::String* query) = nullptr;
};
void TopicScreen_SetHooks(const TopicScreenHooks& hooks);
// The table the screen starts with: the links to the classes of the tree.
TopicScreenHooks TopicScreen_DefaultHooks();
// The topic kinds' links (the figure topic and the row items), added to the default table now
// and whenever it is made anew.
void TopicScreen_SetKindLinks(void (*addLinks)(TopicScreenHooks& hooks));
void TopicScreen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicScreen);
KAVRIN_DECLARE_CLASS(App_SwipeHandler);
KAVRIN_DECLARE_CLASS(App_PartSelectionView);
KAVRIN_DECLARE_CLASS(App_TopicRowValue);
