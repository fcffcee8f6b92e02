#pragma once

// App.MarginTouchPanel: a panel dragged with one finger whose four margins are fields of its own.
// App.ScreenSizeEvent: raises its event when it wakes on a matching screen (phone-sized, or not
// with `invert`).

#include "Scripts/App/Base/ScreenConditionBehaviour.h"
#include "Scripts/App/Input/TouchOwner.h"
#include "Scripts/Engine/CoreModule/Events.h"

namespace App
{
struct MarginTouchPanel
{
    TouchOwner base;
    float rightMargin;
    float leftMargin;
    float topMargin;
    float bottomMargin;
};

// Laid out as a screen-condition behaviour (`invert` first) with the event after it.
struct ScreenSizeEvent
{
    ZolvaEngine::MonoBehaviour base;
    bool invert;
    ZolvaEngine::Events::ZolvaEvent* onMatch;
};

void ScreenSizeEvent_Awake(ScreenSizeEvent* self);
}

KAVRIN_DECLARE_CLASS(App_MarginTouchPanel);
KAVRIN_DECLARE_CLASS(App_ScreenSizeEvent);
