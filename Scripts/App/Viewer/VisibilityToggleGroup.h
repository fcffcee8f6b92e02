#pragma once

// App.VisibilityToggleGroup: the toolbar toggles that hide, fade and isolate the selection. Its
// handlers forward to ModelVisibility; on a selection change or a two-finger visibility step it
// sets its members to the selected part's state without firing their events. It also holds the
// models for which the visibility tools are off (VisibilityEnabled).

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"

namespace App
{
struct VisibilityToggleGroup
{
    ToggleGroupOverride base;
    bool followsSelection;
    ToggleBase* optionToggle;
    ToggleBase* fadeToggle;
    ToggleBase* hideToggle;
};

// OnStateToggle plays the stored focus view under this name; the other handlers use the default.
inline constexpr const char kVisibilitySavedStateName[] = "focus";
inline constexpr const char kVisibilityDefaultStateName[] = "default";
inline constexpr int kVisibilityExcludedModelCount = 9;
extern const char* const kVisibilityExcludedModels[kVisibilityExcludedModelCount];

void VisibilityToggleGroup_ctor(VisibilityToggleGroup* self);
// False while the current model is one of the excluded models.
bool VisibilityToggleGroup_VisibilityEnabled();
void VisibilityToggleGroup_ShowIfEnabled(VisibilityToggleGroup* self);
void VisibilityToggleGroup_OnEnable(VisibilityToggleGroup* self);
void VisibilityToggleGroup_OnDisable(VisibilityToggleGroup* self);
void VisibilityToggleGroup_Subscribe(VisibilityToggleGroup* self);
void VisibilityToggleGroup_OnSelectionChanged(VisibilityToggleGroup* self, ZolvaEngine::GameObject* selected);
// The selection manager's object event: OnSelectionChanged of the game object it names.
void VisibilityToggleGroup_OnSelectedObject(VisibilityToggleGroup* self, kavrin::Object* selected);
// true shown, false faded, no value hidden.
void VisibilityToggleGroup_UpdateToggles(VisibilityToggleGroup* self, ZolvaEngine::Events::NullableBool state);
// A member switched by the group raises no event.
void VisibilityToggleGroup_SetToggleIsOn(VisibilityToggleGroup* self, int32_t index, bool value);
void VisibilityToggleGroup_OnFadeToggle(VisibilityToggleGroup* self, bool value);
void VisibilityToggleGroup_OnHideToggle(VisibilityToggleGroup* self, bool value);
void VisibilityToggleGroup_OnStateToggle(VisibilityToggleGroup* self, bool value);
void VisibilityToggleGroup_ApplyDefaultState(VisibilityToggleGroup* self);
}

KAVRIN_DECLARE_CLASS(App_VisibilityToggleGroup);
