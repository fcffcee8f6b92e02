#pragma once

// App.ModelStateScript: the model's display state (shown, faded, selected parts) as a sequence
// script that puts it back when played. A subtree whose parts all share a state is written as one
// entry for its root. The restore script reproduces the state; the focus script shows the same
// parts but fades everything not selected.
//
// Entries name parts in the player's key form: the part-name separator, then the part key (the
// player looks those up in the model registry); an object without a key is named by its object
// name, which the player finds in the scene.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <string>
#include <vector>

namespace App
{
// The object under which the model hangs; its subtree is the model.
inline constexpr const char kStateScriptRootName[] = "ModelParent";
// Children whose names contain this are not part of the display state.
inline constexpr const char kStateScriptExcluded[] = "Unregistered";
inline constexpr const char kStateScriptShowHead[] = "{0|0|show|";
inline constexpr const char kStateScriptFadeHead[] = "{0|0|fade|";
inline constexpr const char kStateScriptSelectHead[] = "{0|0|select|";
// Before each select entry of the focus script: shows the selected part again.
inline constexpr const char kStateScriptFocusSelectHead[] = "{0|0|unhide|";
inline constexpr const char kStateScriptEntryEnd[] = "}";

struct DisplayState
{
    std::vector<ZolvaEngine::GameObject*> shown;
    bool allShown = true;
    std::vector<ZolvaEngine::GameObject*> faded;
    bool allFaded = false;
};

// App.DisplayState, the walk's result as the script layer sees it: the same four fields, the lists
// as engine lists (created empty, filled only where not all agree).
struct DisplayStateRecord
{
    kavrin::Object header;
    kavrin::List<ZolvaEngine::GameObject*>* shown;
    bool allShown;
    kavrin::List<ZolvaEngine::GameObject*>* faded;
    bool allFaded;
};
void DisplayStateRecord_ctor(DisplayStateRecord* self);

std::string ModelStateScript_BuildRestoreScript();
std::string ModelStateScript_BuildFocusScript();
DisplayState ModelStateScript_CollectDisplayState(ZolvaEngine::GameObject* node);
bool ModelStateScript_IsUnderMarkedGroup(ZolvaEngine::GameObject* object);
// An object's name in entries.
std::string ModelStateScript_KeyOf(ZolvaEngine::GameObject* object);
// CollectDisplayState for scripts: the walk of `node` as an App.DisplayState.
DisplayStateRecord* ModelStateScript_CollectDisplayStateRecord(ZolvaEngine::GameObject* node);
}

KAVRIN_DECLARE_CLASS(App_DisplayState);
