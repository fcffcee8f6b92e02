#pragma once

// App.ActiveStateToggle: a toggle that always tints its target graphic by state, and shows a
// colour of its own while it is disabled and on (the disabled colour while disabled and off).

#include "Scripts/App/Widgets/ToggleBase.h"

namespace App
{
struct ActiveStateToggle
{
    ToggleOverride base;
    ZolvaEngine::Color disabledOnColor;
};

// The tint of a state: the colour block's colour, disabledOnColor when disabled and on, black for
// an unknown state (before the multiplier).
ZolvaEngine::Color ActiveStateToggle_StateColor(const ZolvaEngine::UI::ColorBlock& colors, int32_t state, bool isOn,
                                                ZolvaEngine::Color disabledOnColor);
void ActiveStateToggle_DoStateTransition(ActiveStateToggle* self, ZolvaEngine::UI::SelectionState state, bool instant);
void ActiveStateToggle_PlayEffect(ActiveStateToggle* self, bool instant);
}

KAVRIN_DECLARE_CLASS(App_ActiveStateToggle);
