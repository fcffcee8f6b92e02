#pragma once

// App.FloatingPanel: a side-menu card with two text fields, moved with one finger (through the
// touch-owner base) and resized with two, its text fields editable for a moment after a tap. Every
// change marks the side menu's panels as used. App.PanelCallout, on the same object, draws a callout
// from the card to a pin the user drags: a knob on the card's edge nearest the pin and a line from
// the knob to the pin; the pin dropped back onto the card is removed.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Input/TouchOwner.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Sprite;
namespace UI
{
struct InputField;
}
}

namespace App
{
struct PanelCallout
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* knob;
    ZolvaEngine::RectTransform* pin;
    ZolvaEngine::RectTransform* line;
    float knobLength;
    float knobThickness;
    bool pinDragging;
};

struct FloatingPanel
{
    TouchOwner base;
    ZolvaEngine::UI::InputField* fieldA;
    ZolvaEngine::UI::InputField* fieldB;
    ZolvaEngine::Events::ZolvaEvent* moved;
    bool oneFingerActive;
    ZolvaEngine::Vector2 firstStart;
    ZolvaEngine::Vector2 secondStart;
    bool closed;
    PanelCallout* callout;
    float shownTime;
    bool busy;
    ZolvaEngine::Vector2 firstCurrent;
    ZolvaEngine::Vector2 secondCurrent;
    bool resizePending;
    kavrin::List<int32_t>* pointers;
};

inline constexpr float kFloatingPanelMinimumSize = 160.0f;
inline constexpr float kFloatingPanelEditSeconds = 0.5f;
// Callout sides.
enum PanelCalloutSide : int32_t { kCalloutTop = 0, kCalloutRight = 1, kCalloutBottom = 2, kCalloutLeft = 3 };

// What the panels ask of the side menu. Unset entries do nothing (no mark, settings 0, no sprite);
// the keyboard entry defaults to the engine's on-screen keyboard state.
struct FloatingPanelSideMenuHooks
{
    void (*markPanels)() = nullptr;    // the side menu's hasPanels flag, which stays set
    float (*setting)(int32_t index) = nullptr;    // GetSetting1 .. GetSetting4, index 1 to 4
    ZolvaEngine::Sprite* (*calloutSprite)(int32_t side) = nullptr;
    bool (*keyboardShown)() = nullptr;
    float (*now)() = nullptr;    // the engine clock
};
void FloatingPanel_SetSideMenuHooks(const FloatingPanelSideMenuHooks& hooks);
FloatingPanelSideMenuHooks FloatingPanel_GetSideMenuHooks();

void FloatingPanel_ctor(FloatingPanel* self);
void FloatingPanel_Awake(FloatingPanel* self);
ZolvaEngine::RectTransform* FloatingPanel_GetRect(FloatingPanel* self);
bool FloatingPanel_IsBusy(FloatingPanel* self);
// The panel point of a screen position: (x, screen height - y) / the UI scale factor.
ZolvaEngine::Vector2 FloatingPanel_PanelPoint(ZolvaEngine::Vector2 screen);
void FloatingPanel_OnPointerDown(FloatingPanel* self, ZolvaEngine::EventSystems::PointerEventData* e);
void FloatingPanel_OnDrag(FloatingPanel* self, ZolvaEngine::EventSystems::PointerEventData* e);
void FloatingPanel_OnPointerUp(FloatingPanel* self, ZolvaEngine::EventSystems::PointerEventData* e);
void FloatingPanel_MarkBusy(FloatingPanel* self);
void FloatingPanel_Update(FloatingPanel* self);
void FloatingPanel_Resize(FloatingPanel* self, float x1, float y1, float x2, float y2);
void FloatingPanel_ShowFieldA(FloatingPanel* self);
void FloatingPanel_ShowFieldB(FloatingPanel* self);
void FloatingPanel_Close(FloatingPanel* self);
void FloatingPanel_MarkChanged(FloatingPanel* self);
float FloatingPanel_get_Setting1();
float FloatingPanel_get_Setting2();
float FloatingPanel_get_Setting3();
float FloatingPanel_get_Setting4();

void PanelCallout_ctor(PanelCallout* self);
void PanelCallout_UpdateCallout(PanelCallout* self, bool keepShown);
// Places the knob on the card's side nearest the pin and returns that side; a pin exactly on a
// corner's diagonal takes the left or right side.
int32_t PanelCallout_ChooseSide(PanelCallout* self, bool keepShown);
// The side for a pin at (x, y) and a card spanning left..right, bottom..top (world units); `over`
// is set when the pin lies over the card.
int32_t PanelCallout_SideFor(float x, float y, float left, float bottom, float right, float top, bool& over);
void PanelCallout_ShowPin(PanelCallout* self);
// Shows the pin where the target rectangle is (a point of the model as it projects, say) and
// draws the callout to it; without a target the pin stays where it was.
void PanelCallout_PinTo(PanelCallout* self, ZolvaEngine::RectTransform* target);
void PanelCallout_BeginPinDrag(PanelCallout* self);
void PanelCallout_DragPin(PanelCallout* self, ZolvaEngine::EventSystems::BaseEventData* e);
void PanelCallout_EndPinDrag(PanelCallout* self, ZolvaEngine::EventSystems::BaseEventData* e);
bool PanelCallout_Contains(ZolvaEngine::RectTransform* rect, float x, float y);
bool PanelCallout_get_PinDragging(PanelCallout* self);

void FloatingPanel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_FloatingPanel);
KAVRIN_DECLARE_CLASS(App_PanelCallout);
