#pragma once

// App.AutoHideScrollbar: a scrollbar that stays hidden until the content scrolls (Show), then fades
// out over 0.75 s once 2 s have passed since the last Show.

#include "Scripts/UI/Selectable.h"

namespace App
{
inline constexpr float kScrollbarShownSeconds = 2.0f;
inline constexpr float kScrollbarFadeSeconds = 0.75f;

struct AutoHideScrollbar
{
    ZolvaEngine::UI::Scrollbar base;
    float lastShownTime;
};

void AutoHideScrollbar_ctor(AutoHideScrollbar* self);
void AutoHideScrollbar_Start(AutoHideScrollbar* self);
void AutoHideScrollbar_Update(AutoHideScrollbar* self);
void AutoHideScrollbar_Show(AutoHideScrollbar* self);
}

KAVRIN_DECLARE_CLASS(App_AutoHideScrollbar);
