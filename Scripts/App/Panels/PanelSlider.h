#pragma once

// App.PanelSlider: a bottom panel that the panel coordinator moves out of the way. It is a screen
// of the switcher (so it opens and closes like one), keeps whether it was last shown or hidden, and
// answers where its rectangle sits when shown and when hidden: shown at its authored height above
// its anchor line, hidden just below that line (its top edge on it), so nothing of it shows in the
// area it belongs to.

#include "Scripts/App/Screens/UiScreen.h"

namespace App
{
inline constexpr const char kPanelSliderLogPrefix[] = "PanelSlider: ";

struct PanelSlider
{
    AnimatedScreen base;
    // The anchored y while shown.
    float shownHeight;
    bool isShown;
};

void PanelSlider_ctor(PanelSlider* self);
// Stores the flag (a change is logged with the object's name, "shown" or "hidden"), then shows or
// hides the screen's object as every screen does; hiding leaves alone a panel whose parent is
// inactive.
void PanelSlider_SetShown(PanelSlider* self, bool show);
bool PanelSlider_get_IsShown(PanelSlider* self);
// The anchored y for where the panel is now: its places do not depend on it, so a panel half-way
// through a move goes to the same place.
float PanelSlider_GetShownHeight(PanelSlider* self, float y);
// Below the anchor line by the part of its height above its pivot.
float PanelSlider_GetHiddenHeight(PanelSlider* self, float y);
}

KAVRIN_DECLARE_CLASS(App_PanelSlider);
