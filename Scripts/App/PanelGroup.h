#pragma once

// App.PanelGroup: the base of the viewer's view controller. It holds the animated panels of a view
// and answers for them as a group: whether any is shown, and each panel's path below the view
// controller (the binding path its transition curves are written under).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinList.h"

#include <string>

namespace App
{
struct PanelGroup
{
    ZolvaEngine::MonoBehaviour base;
    bool primaryFlag;
    bool secondaryFlag;
    kavrin::List<ZolvaEngine::MonoBehaviour*>* panels;
};

// Object names in an animation binding path are joined by this.
inline constexpr const char kPanelPathSeparator[] = "/";

void PanelGroup_ctor(PanelGroup* self);
bool PanelGroup_get_PrimaryFlag(PanelGroup* self);
bool PanelGroup_get_SecondaryFlag(PanelGroup* self);

// A panel is shown while its game object is active in the hierarchy; a missing or destroyed panel
// is not shown.
bool PanelGroup_IsPanelShown(ZolvaEngine::MonoBehaviour* panel);
// True when no panel in `panels` is shown (also with no list or an empty one).
bool PanelGroup_NoPanelShown(PanelGroup* self);
// The names from `panel`'s object up to, not including, `root`, outermost first, joined by the
// separator. A panel not below `root` gives the names up to its top object.
std::string PanelGroup_PanelPath(ZolvaEngine::Transform* panel, ZolvaEngine::Transform* root);
}

KAVRIN_DECLARE_CLASS(App_PanelGroup);
KAVRIN_DECLARE_CLASS(List_AppPanel);
