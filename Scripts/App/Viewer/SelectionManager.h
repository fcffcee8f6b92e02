#pragma once

// App.SelectionManager: which parts the user has selected. Selected drawn parts move to the
// selected-part layer (that is how a selection is shown: materials never change); a selected
// grouping node selects its descendants. The name, object and has-selection events tell the panels;
// the has-selection event fires only on the edges (none to some, some to none). The pick-handler
// field holds the object that interprets a pick colour (App.IPickHandler; none until a screen
// installs one, App.PartPickMode by default).

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
// The three serializable one-argument events (text, game object, bool).
struct SelectionNameEvent
{
    ZolvaEngine::Events::ZolvaEvent1<kavrin::Object*> base;
};
struct SelectionObjectEvent
{
    ZolvaEngine::Events::ZolvaEvent1<kavrin::Object*> base;
};
struct SelectionBoolEvent
{
    ZolvaEngine::Events::ZolvaEvent1<bool> base;
};

inline constexpr const char kMultiSelectAction[] = "MultiSelectOn";

struct SelectionManager
{
    SingletonBehaviour<SelectionManager> base;
    kavrin::List<ZolvaEngine::GameObject*>* selection;
    ZolvaEngine::GameObject* current;
    bool keepSelection;
    SelectionNameEvent* nameEvent;
    SelectionObjectEvent* selectionChanged;
    SelectionBoolEvent* hasSelectionEvent;
    bool multiSelect;
    bool lastHasSelection;
    kavrin::Object* pickHandler;    // an App.IPickHandler or none
};

SelectionManager* SelectionManager_get_Instance();
void SelectionManager_Awake(SelectionManager* self);

kavrin::List<ZolvaEngine::GameObject*>* SelectionManager_get_Selection(SelectionManager* self);
ZolvaEngine::GameObject* SelectionManager_get_Current(SelectionManager* self);
bool SelectionManager_get_MultiSelect(SelectionManager* self);
void SelectionManager_set_MultiSelect(SelectionManager* self, bool on);
kavrin::Object* SelectionManager_get_PickHandler(SelectionManager* self);
void SelectionManager_set_PickHandler(SelectionManager* self, kavrin::Object* handler);

void SelectionManager_Select(SelectionManager* self, ZolvaEngine::GameObject* part, bool notify, kavrin::String* name);
void SelectionManager_SelectByName(SelectionManager* self, kavrin::String* key, bool notify);
void SelectionManager_ToggleSelect(SelectionManager* self, ZolvaEngine::Transform* transform, bool notify);
void SelectionManager_Deselect(SelectionManager* self, ZolvaEngine::Transform* transform, bool notify);
void SelectionManager_DeselectByName(SelectionManager* self, kavrin::String* key, bool notify);
void SelectionManager_ClearSelection(SelectionManager* self, bool notify, bool resetState);
void SelectionManager_ClearSelectionQuiet(SelectionManager* self);
bool SelectionManager_IsSelected(SelectionManager* self, ZolvaEngine::GameObject* part);
void SelectionManager_SetCurrent(SelectionManager* self, ZolvaEngine::GameObject* part, bool notify, kavrin::String* name);
void SelectionManager_RaiseChanged(SelectionManager* self, kavrin::String* name);
void SelectionManager_RaiseChangedNoName(SelectionManager* self);
// The end of a tap on the model view: the last pick's key selects, toggles or clears.
void SelectionManager_OnTap(SelectionManager* self);
// OnTap's rule with the tap's circumstances given: `blocked` (input locked, a long swipe or more
// than one finger), the picked key, and the camera controller's tap-ignored flag.
void SelectionManager_OnTapWith(SelectionManager* self, bool blocked, ZolvaEngine::Vector3 pickKey, bool tapIgnored);

bool SelectionManager_IsSelectedLayer(ZolvaEngine::GameObject* object);
void SelectionManager_MoveToSelectedLayer(ZolvaEngine::GameObject* object);
void SelectionManager_RestoreLayer(ZolvaEngine::GameObject* object);

// The user selection map the sequence player keeps (part key to flag); the manager writes it.
kavrin::Dictionary<kavrin::String*, bool>* SelectionManager_UserSelection();

void SelectionManager_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SelectionManager);
KAVRIN_DECLARE_CLASS(App_SelectionNameEvent);
KAVRIN_DECLARE_CLASS(App_SelectionObjectEvent);
KAVRIN_DECLARE_CLASS(App_SelectionBoolEvent);
