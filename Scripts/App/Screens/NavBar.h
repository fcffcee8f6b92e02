#pragma once

// App.NavBar and App.NavScreen: the navigation bar many screens share, and the screens that show
// it. A navigation screen animates the bar's elements, not its own: the bar serves one screen (its
// host) at a time, and the screen sets the bar's header and buttons when it arrives.

#include "Scripts/App/Screens/UiScreen.h"

namespace ZolvaEngine
{
namespace UI
{
struct Selectable;
}
}

namespace App
{
struct NavScreen;

struct NavBar
{
    AnimatedScreen base;
    ZolvaEngine::Component* barGroup;    // canvas group of the whole bar
    ZolvaEngine::Component* header;      // canvas group of the header
    ZolvaEngine::UI::Selectable* firstButton;
    ZolvaEngine::UI::Selectable* secondButton;
    kavrin::ArrayOf<ZolvaEngine::UI::Selectable*>* extraButtons;
    NavScreen* host;
    // The page switch under way: the screens it leaves and reaches, and their canvas groups.
    NavScreen* switchFrom;
    NavScreen* switchTo;
    ZolvaEngine::Component* switchFromGroup;
    ZolvaEngine::Component* switchToGroup;
};

// App.PageSource: what a page switch shows, a topic's page. Its two virtual operations give the key
// of the navigation screen that shows it and the coroutine that loads it (called with 0).
struct PageSource
{
    kavrin::Object header;
};

// The page switch's log lines, and the names of the two kinds of page object its inner step knows:
// a topic page hears its show end once the page is in; on a phone a split page also shows the
// screen its own UiScreen component is (a tablet shows both halves side by side already).
inline constexpr const char kNavSwitchLine[] = "NavBar: switching page";
inline constexpr const char kNavSwitchInnerLine[] = "NavBar: showing the page";
inline constexpr const char kNavNoPageScreenLine[] = "NavBar: the page's screen is no navigation screen";
inline constexpr const char kNavTopicPageName[] = "TopicPage";
inline constexpr const char kNavSplitPageName[] = "SplitPage";

struct NavScreen
{
    UiScreen base;
    NavBar* bar;
    bool showsHeader;
    bool firstButtonEnabled;
    bool secondButtonEnabled;
    bool extraButtonsEnabled;
};

kavrin::String* NavBar_get_Key(NavBar* self);
void NavBar_GoToKey(NavBar* self, kavrin::String* key);
void NavBar_GoToKeyFromButton(NavBar* self, kavrin::String* key);
void NavBar_GoTo(NavBar* self, UiScreen* screen);
void NavBar_RefreshExtraButtons(NavBar* self);
void NavBar_SetExtraButtonsHidden(NavBar* self, bool hidden);
void NavBar_AddCurvesFor(NavBar* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant, NavScreen* screen);
// The page switch, a coroutine: clears the selection, fades the bar and the leaving page out, runs
// the inner step (the topic shown, the page loaded, hubs and buttons switched, the host changed)
// and fades the bar and the arriving page in, with input off throughout.
kavrin::IEnumerator* NavBar_SwitchPage(NavBar* self, PageSource* source, bool resetFlag);
kavrin::IEnumerator* NavBar_SwitchInner(NavBar* self, PageSource* source, bool resetFlag);
// The tweens' callback during a page switch.
void NavBar_CrossFade(NavBar* self, bool reverse, float value);
kavrin::String* PageSource_GetScreenKey(PageSource* source);
kavrin::IEnumerator* PageSource_Load(PageSource* source, int32_t index);
// Landscape: wider than high (the screen's own test).
bool NavBar_IsLandscape();

// The flags' read-only properties ShowsHeader, FirstButtonEnabled, SecondButtonEnabled and
// ExtraButtonsEnabled (script getters get_<name>).
bool NavScreen_get_ShowsHeader(NavScreen* self);
bool NavScreen_get_FirstButtonEnabled(NavScreen* self);
bool NavScreen_get_SecondButtonEnabled(NavScreen* self);
bool NavScreen_get_ExtraButtonsEnabled(NavScreen* self);
bool NavScreen_get_Sequential(NavScreen* self);
bool NavScreen_get_KeepShownWhenHidden(NavScreen* self);
bool NavScreen_IsInstant(NavScreen* self);
void NavScreen_AddTransitionCurves(NavScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant);
void NavScreen_SetShown(NavScreen* self, bool show);
void NavScreen_Awake(NavScreen* self);

// The screen size the bar's landscape test reads; tests give their own.
struct NavBarHooks
{
    bool (*landscape)() = nullptr;
    bool (*wideLayout)() = nullptr;
    // The topic screen's show-topic operation (unset: the app's TopicScreen, when it has one).
    void (*showTopic)(bool resetFlag) = nullptr;
    bool (*tablet)() = nullptr;
};
void NavBar_SetHooks(const NavBarHooks& hooks);
void NavBar_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_NavBar);
KAVRIN_DECLARE_CLASS(App_NavScreen);
KAVRIN_DECLARE_CLASS(App_PageSource);
