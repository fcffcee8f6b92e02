#pragma once

// The touch input layer's script components: the input-action manager and its swipe-only
// variant as scene components (each owns its C++ manager from Awake to OnDestroy), a logger that
// writes every gesture the hub raises to the log, and the app's spinning component.

#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
// App.TouchGestureEvents: the default table of 36 actions.
struct TouchGestureEventsBehaviour
{
    ZolvaEngine::MonoBehaviour base;
    // The owned C++ manager (a plain heap object the collector need not see), 0 before Awake and
    // after OnDestroy.
    int64_t managerHandle;
};
TouchGestureEvents* TouchGestureEventsBehaviour_GetManager(TouchGestureEventsBehaviour* self);

// App.SwipeInputManager: only the swipe action.
struct SwipeInputManagerBehaviour
{
    TouchGestureEventsBehaviour base;
};

// App.GestureLogger: while enabled, logs "Gesture: ..." for each tap, double tap, swipe,
// two-finger tap, pinch (once when it starts), and the starts and ends of pans, rotations and
// drags, in the order the hub raises them.
struct GestureLogger
{
    ZolvaEngine::MonoBehaviour base;
    int32_t lastPinchFrame;
};

// App.Spinner: turns its transform about the forward axis while spinning.
struct AppSpinner
{
    ZolvaEngine::MonoBehaviour base;
    float speed;
    ZolvaEngine::Transform* target;
    bool spinning;
};

void TouchGestureEventsBehaviour_Awake(TouchGestureEventsBehaviour* self);
void TouchGestureEventsBehaviour_Update(TouchGestureEventsBehaviour* self);
void TouchGestureEventsBehaviour_LateUpdate(TouchGestureEventsBehaviour* self);
void TouchGestureEventsBehaviour_OnDestroy(TouchGestureEventsBehaviour* self);
void SwipeInputManagerBehaviour_Awake(SwipeInputManagerBehaviour* self);
void GestureLogger_OnEnable(GestureLogger* self);
void GestureLogger_OnDisable(GestureLogger* self);
void AppSpinner_ctor(AppSpinner* self);
void AppSpinner_Toggle(AppSpinner* self);
}
