#pragma once

// App.FadePanel: the named view base of the viewer. A view has a name (the view controller finds
// it by that name), a flag its constructor sets, a preparation step the controller runs before it
// moves to the view, and the binding path of any transform below the view controller (the path
// its transition curves are written under).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <string>

namespace App
{
struct FadePanel
{
    ZolvaEngine::MonoBehaviour base;
    bool flag;
    kavrin::String* viewName;
};

// Object names in an animation binding path are joined by this.
inline constexpr const char kPanelPathSeparator[] = "/";

void FadePanel_ctor(FadePanel* self);
// The virtual flags: the primary is the constructor's flag, the secondary (the view's half-length
// transition timing) is off.
bool FadePanel_get_PrimaryFlag(FadePanel* self);
bool FadePanel_get_SecondaryFlag(FadePanel* self);
kavrin::String* FadePanel_get_ViewName(FadePanel* self);
// The controller's first step before a transition to the view: on activates the view's object.
void FadePanel_Prepare(FadePanel* self, bool on);
// Swaps from this view to the named one through the view controller.
void FadePanel_SwapTo(FadePanel* self, kavrin::String* view);
// The names from `transform`'s object up to, not including, the view controller's transform,
// outermost first, joined by the separator; empty for the controller's own transform. Without a
// view controller, or for a transform not below it, the names go up to the top object.
kavrin::String* FadePanel_Place(ZolvaEngine::Transform* transform);
std::string FadePanel_PathBelow(ZolvaEngine::Transform* transform, ZolvaEngine::Transform* root);

// Calls through the view's class (a derived view's override answers); false / nothing for a
// missing or destroyed view.
bool FadePanel_CallPrimaryFlag(FadePanel* view);
bool FadePanel_CallSecondaryFlag(FadePanel* view);
void FadePanel_CallPrepare(FadePanel* view, bool on);
bool FadePanel_IsAlive(FadePanel* view);
}

KAVRIN_DECLARE_CLASS(App_FadePanel);
