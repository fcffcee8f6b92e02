#pragma once

// App.TouchDriver: the touch driver as a scene component. It owns a driver and one drag recogniser
// from Awake to OnDestroy and updates the driver every frame, so that the driver's static events
// (a drag's start and end, its own one-finger swipe) reach their listeners, the topic screen
// among them.

#include "Scripts/App/Input/TouchRecognizers.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
struct TouchDriverBehaviour
{
    ZolvaEngine::MonoBehaviour base;
    // The owned driver and recogniser (a plain heap object the collector need not see); 0 before
    // Awake and after OnDestroy.
    int64_t driverHandle;
};

void TouchDriverBehaviour_Awake(TouchDriverBehaviour* self);
void TouchDriverBehaviour_Update(TouchDriverBehaviour* self);
void TouchDriverBehaviour_OnDestroy(TouchDriverBehaviour* self);
// The owned driver, or null.
TouchDriver* TouchDriverBehaviour_GetDriver(TouchDriverBehaviour* self);
}

KAVRIN_DECLARE_CLASS(App_TouchDriver);
