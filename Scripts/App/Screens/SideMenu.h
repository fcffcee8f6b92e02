#pragma once

// App.SideMenu: the side area in which the user opens floating cards over the 3D view. While the
// area is open it hides a set of objects (restoring the active flags they had), makes a set of
// controls non-interactive, narrows the model camera's viewport and shows the cards' container.
// The drawing gate is its menu toggle: the area counts as open while the gate is on. It holds the
// cards' look settings and callout pictures.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Screens/DrawingGate.h"
#include "Scripts/App/Viewer/FloatingPanel.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct Sprite;
namespace UI
{
struct Selectable;
}
}

namespace App
{
struct SideMenu
{
    SingletonBehaviour<SideMenu> base;
    bool open;
    bool hasPanels;
    ZolvaEngine::GameObject* panelPrefab;
    ZolvaEngine::Transform* panelArea;
    DrawingGate* menuToggle;
    kavrin::ArrayOf<ZolvaEngine::GameObject*>* hiddenObjects;
    kavrin::ArrayOf<ZolvaEngine::UI::Selectable*>* lockedControls;
    // The camera rig: its FitViewport(ignoreSide) refits the 3D view beside the side areas.
    ZolvaEngine::MonoBehaviour* viewportFitter;
    ZolvaEngine::GameObject* layoutHolder;
    kavrin::ArrayOf<bool>* savedActive;
    kavrin::List<FloatingPanel*>* panels;
    float setting1;
    float setting2;
    float setting3;
    float setting4;
    kavrin::ArrayOf<ZolvaEngine::Sprite*>* calloutSprites;
};

// A card's size and place on a tablet (its top 10 units below the area's top edge) and on a phone.
inline constexpr float kSideMenuTabletPanelWidth = 275.0f;
inline constexpr float kSideMenuTabletPanelHeight = 156.0f;
inline constexpr float kSideMenuTabletPanelTopGap = 166.0f;
inline constexpr float kSideMenuPhonePanelX = 10.0f;
inline constexpr float kSideMenuPhonePanelTop = 340.0f;

void SideMenu_Awake(SideMenu* self);
SideMenu* SideMenu_get_Instance();
// Open, or the menu toggle on.
bool SideMenu_IsOpen(SideMenu* self);
// The open flag alone.
bool SideMenu_Open(SideMenu* self);
// The instance's answers for callers outside the menu: false without a live side menu.
bool SideMenu_IsOpenNow();
bool SideMenu_IsAnyPanelBusyNow();
// calloutSprites[index]; an index outside the array raises IndexOutOfRangeException.
ZolvaEngine::Sprite* SideMenu_GetCalloutSprite(SideMenu* self, int32_t index);
// The cards' settings: GetSetting1 answers setting4, GetSetting2 setting1, GetSetting3 setting2,
// GetSetting4 setting3.
float SideMenu_GetSetting1(SideMenu* self);
float SideMenu_GetSetting2(SideMenu* self);
float SideMenu_GetSetting3(SideMenu* self);
float SideMenu_GetSetting4(SideMenu* self);
// Forwarded to the menu toggle: DrawingLocked to its locked flag (the topic screen locks drawing),
// HasDrawn to its drawn flag.
bool SideMenu_get_DrawingLocked(SideMenu* self);
void SideMenu_set_DrawingLocked(SideMenu* self, bool value);
bool SideMenu_get_HasDrawn(SideMenu* self);
void SideMenu_set_HasDrawn(SideMenu* self, bool value);

void SideMenu_SetOpen(SideMenu* self, bool value);
void SideMenu_ApplyHidden(SideMenu* self, bool hide);
void SideMenu_SaveOrRestore(SideMenu* self, ZolvaEngine::GameObject* target, int32_t index, bool hide);
void SideMenu_SetToggleShown(SideMenu* self, bool value);
void SideMenu_SetToggleOn(SideMenu* self, bool value);
FloatingPanel* SideMenu_AddPanel(SideMenu* self);
void SideMenu_RemovePanel(SideMenu* self, int32_t index);
void SideMenu_RemoveFinishedPanels(SideMenu* self);
void SideMenu_CloseAll(SideMenu* self, bool relayout);
void SideMenu_CloseIfOpen(SideMenu* self);
bool SideMenu_HasTypedText(SideMenu* self);
bool SideMenu_IsAnyPanelBusy(SideMenu* self);
// Lays the cards' container out again (the layout nudge of CloseAll).
void SideMenu_Layout(SideMenu* self);
// The menu toggle's button: interactable or not (nothing when the toggle has no selectable).
void SideMenu_SetInteractable(SideMenu* self, bool value);
// The viewport fitter's FitViewport(ignoreSide); nothing without one.
void SideMenu_FitViewport(SideMenu* self, bool ignoreSide);

// What CloseAll runs first: the topic screen's closing of its menu state (unset: nothing).
void SideMenu_SetTopicMenuCloser(void (*close)());
void SideMenu_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SideMenu);
