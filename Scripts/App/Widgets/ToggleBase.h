#pragma once

// The app's on/off switches: App.ToggleBase (the selectable with a state, a value-changed event and
// a group; the look is the subclass's, and a tap is ignored while two fingers touch the screen),
// App.ToggleGroupOverride (at most one member on), and the concrete toggles: ToggleOverride fades a
// check mark, SwitchToggle recolours its target graphic and only switches on, TextToggle shows one
// of two localised labels. Callers that only need a toggle take a ToggleBase.
//
// Virtual members go through the class's slots (the _Virtual forms), so a subclass's override also
// receives the calls the base makes itself.

#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct LanguageChangedHandler;
struct ToggleBase;
using ToggleBaseList = kavrin::List<ToggleBase*>;

struct ToggleGroupOverride
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    bool allowSwitchOff;
    ToggleBaseList* toggles;
};

struct ToggleBase
{
    ZolvaEngine::UI::Selectable base;
    bool isOn;
    ToggleGroupOverride* group;
    ZolvaEngine::UI::ToggleEvent* onValueChanged;
};

struct ToggleOverride
{
    ToggleBase base;
    bool animate;
    ZolvaEngine::UI::Graphic* graphic;
};

struct SwitchToggle
{
    ToggleBase base;
    ZolvaEngine::Color offColor;
    ZolvaEngine::Color onColor;
};

struct TextToggle
{
    ToggleBase base;
    ZolvaEngine::UI::Text* label;
    kavrin::String* offKey;
    kavrin::String* onKey;
    // Relabels the toggle while it is enabled when the language changes (made on first enable).
    LanguageChangedHandler* languageHandler;
};

// ---- ToggleBase ----
void ToggleBase_ctor(ToggleBase* self);
bool ToggleBase_get_isOn(ToggleBase* self);
void ToggleBase_set_isOn(ToggleBase* self, bool value);
void ToggleBase_SetIsOn(ToggleBase* self, bool value);
// The state and its effect change; no value-changed event.
void ToggleBase_SetIsOnSilently(ToggleBase* self, bool value);
ToggleGroupOverride* ToggleBase_get_group(ToggleBase* self);
void ToggleBase_set_group(ToggleBase* self, ToggleGroupOverride* value);
void ToggleBase_SetToggleGroup(ToggleBase* self, ToggleGroupOverride* newGroup, bool setMemberValue);
void ToggleBase_OnEnable(ToggleBase* self);
void ToggleBase_OnDisable(ToggleBase* self);
void ToggleBase_Start(ToggleBase* self);
void ToggleBase_OnPointerClick(ToggleBase* self, ZolvaEngine::EventSystems::PointerEventData* eventData);
void ToggleBase_OnSubmit(ToggleBase* self, ZolvaEngine::EventSystems::BaseEventData* eventData);
// The base bodies of the virtual members.
void ToggleBase_Set(ToggleBase* self, bool value, bool sendCallback);
void ToggleBase_OnToggleChanged(ToggleBase* self);
void ToggleBase_InternalToggle(ToggleBase* self);
// Calls through the slots.
void ToggleBase_Set_Virtual(ToggleBase* self, bool value, bool sendCallback);
void ToggleBase_OnToggleChanged_Virtual(ToggleBase* self);
void ToggleBase_PlayEffect_Virtual(ToggleBase* self, bool instant);
void ToggleBase_InternalToggle_Virtual(ToggleBase* self);
// Active in the hierarchy and enabled (the behaviour's own test).
bool ToggleBase_IsActive(ToggleBase* self);
// The fingers on the screen as the engine counts them (a tap is refused from two on).
int32_t ToggleBase_TouchCount();

// ---- ToggleGroupOverride ----
void ToggleGroupOverride_ctor(ToggleGroupOverride* self);
void ToggleGroupOverride_RegisterToggle(ToggleGroupOverride* self, ToggleBase* toggle);
void ToggleGroupOverride_UnregisterToggle(ToggleGroupOverride* self, ToggleBase* toggle);
void ToggleGroupOverride_ValidateToggleIsInGroup(ToggleGroupOverride* self, ToggleBase* toggle);
void ToggleGroupOverride_NotifyToggleOn(ToggleGroupOverride* self, ToggleBase* toggle);
void ToggleGroupOverride_SetToggleIsOn(ToggleGroupOverride* self, int32_t index, bool value);
void ToggleGroupOverride_SetToggleIsOn_Virtual(ToggleGroupOverride* self, int32_t index, bool value);
bool ToggleGroupOverride_AnyTogglesOn(ToggleGroupOverride* self);
void ToggleGroupOverride_SetAllTogglesOff(ToggleGroupOverride* self);

// ---- the concrete toggles ----
void ToggleOverride_ctor(ToggleOverride* self);
void ToggleOverride_PlayEffect(ToggleOverride* self, bool instant);
void ToggleOverride_OnToggleChanged(ToggleOverride* self);
void SwitchToggle_ctor(SwitchToggle* self);
void SwitchToggle_Set(SwitchToggle* self, bool value, bool sendCallback);
void SwitchToggle_InternalToggle(SwitchToggle* self);
void TextToggle_ctor(TextToggle* self);
void TextToggle_UpdateLabel(TextToggle* self);
void TextToggle_OnEnable(TextToggle* self);
void TextToggle_OnDisable(TextToggle* self);
}

KAVRIN_DECLARE_CLASS(App_ToggleBase);
KAVRIN_DECLARE_CLASS(App_ToggleGroupOverride);
KAVRIN_DECLARE_CLASS(App_ToggleOverride);
KAVRIN_DECLARE_CLASS(App_SwitchToggle);
KAVRIN_DECLARE_CLASS(App_TextToggle);
KAVRIN_DECLARE_CLASS(List_AppToggleBase);
