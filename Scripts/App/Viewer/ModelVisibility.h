#pragma once

// App.ModelVisibility: the viewer's visibility commands on the selection, on everything but the
// selection and on the whole model (solid, see-through, hidden). Each part's choice is recorded in
// the sequence player's user record (0 solid, 1 faded, 2 hidden) so a played script can honour it;
// the tags are PartVisibility's. The isolate view keeps two display-state scripts, taken when it
// starts, and plays one of them back when it ends.
//
// The toolbar's documents name six of the commands differently; the script class answers to those
// names too (the same functions): ClearState, RevealSelected (ShowSelected), RestoreSelected
// (ShowSelectedAsSolid), ShowOnly (FadeOthers), ApplyState (Isolate), ShowAll (UnfadeOthers).

#include "Platform/Kavrin/KavrinCorlib.h"

#include <string>

namespace App
{
// Isolate with this mode plays the focus script instead of the restore script.
inline constexpr const char kIsolateFocusMode[] = "focus";
// ShowAllSolid with this mode keeps the current step's hidden parts shown.
inline constexpr const char kShowAllKeepHiddenMode[] = "all";

// The HasStoredState property: true while the isolate view keeps its scripts.
bool ModelVisibility_get_HasStoredState();
void ModelVisibility_ClearStoredState();
const std::string& ModelVisibility_RestoreScript();
const std::string& ModelVisibility_FocusScript();

void ModelVisibility_HideSelected();
void ModelVisibility_ShowSelected();
void ModelVisibility_ShowSelectedAsSolid();
void ModelVisibility_FadeSelected();
void ModelVisibility_FadeOthers(kavrin::String* unused);
void ModelVisibility_UnfadeOthers();
void ModelVisibility_Isolate(kavrin::String* mode);
void ModelVisibility_HideAll();
void ModelVisibility_ShowAllSolid(kavrin::String* mode);
// Clears the stored scripts, stops a camera flight and applies the first step's camera.
void ModelVisibility_ResetView();
// Moves the orbit target by the world-space equivalent of a screen offset (pixels) at the model
// camera's near clip distance, then places the camera. Without an orbit or a camera it does nothing.
void ModelVisibility_PanView(float dx, float dy);

void ModelVisibility_ResetForTests();
}
