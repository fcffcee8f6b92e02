#pragma once

// App.PanelSlider: a bottom panel that the panel coordinator moves out of the way. It is a screen
// of the switcher (so it opens and closes like one), keeps whether it was last shown or hidden, and
// answers where its rectangle sits when shown and when hidden: shown at its authored height above
// its anchor line, hidden just below that line (its top edge on it), so nothing of it shows in the
// area it belongs to. Its slide (a switchable slide animator on the panel, in its animators) carries
// the shown flag: a panel marked hidden takes no part in a transition; arriving switches the slide
// on before its curves are written, leaving switches it off after.

#include "Scripts/App/Screens/UiScreen.h"

namespace App
{
inline constexpr const char kPanelSliderLogPrefix[] = "PanelSlider: ";

struct SwitchableSlideAnimator;

struct PanelSlider
{
    AnimatedScreen base;
    // The anchored y while shown.
    float shownHeight;
    bool isShown;
    // The panel's slide, whose enabled flag follows isShown (none: the panel has no slide).
    SwitchableSlideAnimator* slider;
};

void PanelSlider_ctor(PanelSlider* self);
// Stores the flag (a change is logged with the object's name, "shown" or "hidden"), then shows or
// hides the screen's object as every screen does; hiding leaves alone a panel whose parent is
// inactive. The flag is copied into the slide.
void PanelSlider_SetShown(PanelSlider* self, bool show);
// The screen's curves with the slide switched on first when arriving and off after when leaving.
void PanelSlider_AddTransitionCurves(PanelSlider* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant);
bool PanelSlider_get_IsShown(PanelSlider* self);
// The anchored y for where the panel is now: its places do not depend on it, so a panel half-way
// through a move goes to the same place.
float PanelSlider_GetShownHeight(PanelSlider* self, float y);
// Below the anchor line by the part of its height above its pivot.
float PanelSlider_GetHiddenHeight(PanelSlider* self, float y);
}

KAVRIN_DECLARE_CLASS(App_PanelSlider);
