#pragma once

// App.LabelPanelGroup: a panel group that also owns the part-label panel on its own object. Its
// shown flag is the label's; its transition curves show the label before the curves of a reverse
// transition and hide it after those of a forward one.

#include "Scripts/App/Panels/PanelGroup.h"

namespace App
{
// The class name of the label panel component it owns.
inline constexpr const char kLabelPanelClassName[] = "PartLabel";

struct LabelPanelGroup
{
    PanelGroup base;
    bool initiallyShown;
    // The App.PartLabel component on the same object (none in a build without that class).
    ZolvaEngine::MonoBehaviour* label;
    // The shown flag kept here while there is no label component.
    bool shownWithoutLabel;
};

void LabelPanelGroup_Awake(LabelPanelGroup* self);
bool LabelPanelGroup_get_IsShown(LabelPanelGroup* self);
void LabelPanelGroup_SetShown(LabelPanelGroup* self, bool shown);
bool LabelPanelGroup_get_PrimaryFlag(LabelPanelGroup* self);
bool LabelPanelGroup_get_SecondaryFlag(LabelPanelGroup* self);
void LabelPanelGroup_AddCurves(LabelPanelGroup* self, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed);
}

KAVRIN_DECLARE_CLASS(App_LabelPanelGroup);
