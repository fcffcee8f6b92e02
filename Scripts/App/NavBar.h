#pragma once

// App.NavBar and App.NavScreen: the navigation bar many screens share, and the screens that show
// it. A navigation screen animates the bar's elements, not its own: the bar serves one screen (its
// host) at a time, and the screen sets the bar's header and buttons when it arrives.

#include "Scripts/App/UiScreen.h"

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
};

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
// Landscape: wider than high (the screen's own test).
bool NavBar_IsLandscape();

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
};
void NavBar_SetHooks(const NavBarHooks& hooks);
void NavBar_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_NavBar);
KAVRIN_DECLARE_CLASS(App_NavScreen);
