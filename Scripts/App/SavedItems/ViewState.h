#pragma once

// The part of a saved view that puts the model back as it was: the orbit camera (yaw, pitch, roll,
// distance, target) and every drawn part's visibility (0 solid, 1 faded, 2 hidden), as two texts a
// saved view's record keeps. Capture reads the scene; Apply sets the orbit and plays each part's
// state through the part visibility; Describe reads the scene again, so that a log shows what a
// restore left, not what it was asked for.

#include "Scripts/App/SavedItems/SavedView.h"

#include <string>

namespace App
{
// "yaw,pitch,roll,distance,targetX,targetY,targetZ"; empty without an orbit.
std::string ViewState_CaptureCamera();
// "name:state;name:state..." over the model registry's renderers, sorted by name.
std::string ViewState_CaptureParts();
// False (with the reason) for a camera text that is not seven numbers; nothing moves then.
bool ViewState_ApplyCamera(const std::string& camera, std::string& problem);
// Each named part that is in the model takes its state; names the model lacks are counted in
// `missing`. False (with the reason) for an entry that is not "name:0|1|2".
bool ViewState_ApplyParts(const std::string& parts, int& missing, std::string& problem);
// One line: "camera yaw Y pitch P roll R distance D target X,Y,Z; hidden a,b; faded c".
std::string ViewState_Describe();
// The view's state into it, and back into the scene (logged either way).
void ViewState_Store(SavedView* view);
bool ViewState_Restore(SavedView* view);
}
