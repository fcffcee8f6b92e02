#pragma once

// App.PanelCoordinator: on the model view, opens and closes the side screens and moves the bottom
// panels out of the way when one of its buttons or toggles changes. It decides between phone and
// tablet behaviour and leaves the animated opening and closing to the screen switcher. It keeps
// no state: every handler reads the device, the selection and the screens as they are.

#include "Scripts/App/Screens/UiScreen.h"

namespace App
{
// The screen switcher's two named screens the coordinator looks at: the model view, whose bottom
// panels show a selected part, and the key screen (the key information screen's own key).
inline constexpr const char kPanelCoordinatorScreenA[] = "Home";
inline constexpr const char kPanelCoordinatorScreenB[] = "KeyInfo";
inline constexpr const char kPanelCoordinatorCategory[] = "Panels";
inline constexpr const char kPanelCoordinatorMainAction[] = "MainToggle";
inline constexpr const char kPanelCoordinatorNoScreenLine[] = "PanelCoordinator: neither screen of the transition exists";
inline constexpr const char kPanelCoordinatorNoSwitcherLine[] = "PanelCoordinator: there is no screen switcher to open or close a screen with";

// The bottom panels (panelA, panelB) are screens of the switcher that also answer SetShown(bool)
// and the anchored heights GetShownHeight(y) and GetHiddenHeight(y), called through the panel's
// class. panelC is any behaviour answering the two height queries; its own object is switched on
// and off.
struct PanelCoordinator
{
    ZolvaEngine::MonoBehaviour base;
    UiScreen* mainScreen;
    UiScreen* sideScreen;
    UiScreen* panelA;
    UiScreen* panelB;
    ZolvaEngine::MonoBehaviour* panelC;
};

// ScreenObjectA and ScreenObjectB: the game objects of the screen switcher's two named screens
// (its screen under that key), or null.
ZolvaEngine::GameObject* PanelCoordinator_get_ScreenObjectA();
ZolvaEngine::GameObject* PanelCoordinator_get_ScreenObjectB();
void PanelCoordinator_OnMainToggle(PanelCoordinator* self, bool on);
void PanelCoordinator_OnSideToggle(PanelCoordinator* self, bool on);
void PanelCoordinator_SetPanelsHidden(PanelCoordinator* self, bool hide);
void PanelCoordinator_OnTabletLayout(PanelCoordinator* self);
// Opens (on) or closes (off) the screen through the screen switcher.
void PanelCoordinator_Select(UiScreen* screen, bool on);
// With forward, from `from` to `to`; otherwise from `to` to `from`, on the screen switcher.
void PanelCoordinator_Transition(UiScreen* from, UiScreen* to, bool forward);

// The StatusIcon singleton's active-and-enabled test; that class is built elsewhere, and until it
// fills this hook no status icon shows.
struct PanelCoordinatorHooks
{
    bool (*statusIconActive)() = nullptr;
};
void PanelCoordinator_SetHooks(const PanelCoordinatorHooks& hooks);
void PanelCoordinator_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PanelCoordinator);
