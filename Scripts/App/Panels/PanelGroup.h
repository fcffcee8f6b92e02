#pragma once

// App.PanelGroup: the base of the viewer's view controller (a named view of its own). It holds the
// animated panels of a view and answers for them as a group: whether any is shown, and the curves
// they add to a transition clip, each under its path below the view controller. Select and Link
// reach the view controller.

#include "Scripts/App/Panels/FadePanel.h"
#include "Scripts/App/Panels/UiPanel.h"

#include "Platform/Kavrin/KavrinList.h"

#include <string>

namespace ZolvaEngine
{
struct AnimationClip;
}

namespace App
{
struct PanelGroup
{
    FadePanel base;
    bool primaryFlag;
    bool secondaryFlag;
    kavrin::List<UiPanel*>* panels;
};

void PanelGroup_ctor(PanelGroup* self);
// Overrides of the view's flags; the secondary is the group's timing flag (half-length
// transitions), read through the class so a derived group's answer counts.
bool PanelGroup_get_PrimaryFlag(PanelGroup* self);
bool PanelGroup_get_SecondaryFlag(PanelGroup* self);

// A panel's shown test through its class; a missing or destroyed panel is not shown.
bool PanelGroup_IsPanelShown(UiPanel* panel);
// True when no panel in `panels` is shown (also with no list or an empty one).
bool PanelGroup_NoPanelShown(PanelGroup* self);
// Each panel's curves in list order.
void PanelGroup_AddCurves(PanelGroup* self, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed);
// Nothing for a panel that is not shown; otherwise the panel's AddCurves with its path below the
// view controller (the group's own transform without one) and half = the timing flag, or false
// when delayed.
void PanelGroup_AddPanelCurves(PanelGroup* self, UiPanel* panel, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed);
// The view controller's SelectPart and Link; without a view controller logged.
void PanelGroup_Select(FadePanel* part, bool on);
void PanelGroup_Link(FadePanel* a, FadePanel* b);
// The names from `panel`'s object up to, not including, `root`, outermost first, joined by the
// separator. A panel not below `root` gives the names up to its top object.
std::string PanelGroup_PanelPath(ZolvaEngine::Transform* panel, ZolvaEngine::Transform* root);
}

KAVRIN_DECLARE_CLASS(App_PanelGroup);
KAVRIN_DECLARE_CLASS(List_AppPanel);
