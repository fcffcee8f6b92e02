#pragma once

// App.SwipeToggle: a fading toggle that a swipe also flips, when the swipe began with a press on
// the toggle (a drawer handle: one direction opens it, the other closes it). Presses count only
// inside its hit areas. Input that is blocked, an open onboarding or an open side menu leave it.

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Input/TouchGestureEvents.h"

namespace App
{
struct SwipeToggle
{
    ToggleOverride base;
    bool direction;
    kavrin::ArrayOf<ZolvaEngine::RectTransform*>* hitAreas;
    bool pressed;
};

// The swipe-event values (the gesture hub's: 1 one way, 2 the other).
inline constexpr int32_t kSwipeGestureFirst = 1;
inline constexpr int32_t kSwipeGestureSecond = 2;
inline constexpr float kSwipeFlickSpeed = 2000.0f;
inline constexpr float kSwipeFlickDistance = 150.0f;

void SwipeToggle_Awake(SwipeToggle* self);
void SwipeToggle_OnEnable(SwipeToggle* self);
void SwipeToggle_OnDisable(SwipeToggle* self);
// Clears the press once no touch and no mouse button is held; runs as LateUpdate.
void SwipeToggle_LateUpdate(SwipeToggle* self);
bool SwipeToggle_IsRaycastLocationValid(SwipeToggle* self, ZolvaEngine::Vector2 screenPoint, ZolvaEngine::Camera* camera);
void SwipeToggle_OnPress(SwipeToggle* self);
// The handler of the hub's swipe event (TouchGestureEvents::GestureEvent), subscribed while enabled.
void SwipeToggle_OnGesture(SwipeToggle* self, GestureInfo* gesture);
// What OnGesture does with the value, once input is allowed and no overlay is open.
void SwipeToggle_OnGestureValue(SwipeToggle* self, int32_t value);
// Whether a gesture of `value` flips a toggle in state `on` whose on-direction is `direction`.
bool SwipeToggle_Flips(int32_t value, bool on, bool direction);
// Input allowed, onboarding closed, side menu closed.
bool SwipeToggle_GesturesAllowed();
bool SwipeToggle_IsFlick(ZolvaEngine::Vector2 start, float speed);
// IsFlick's rule over a given pointer position and scale factor.
bool SwipeToggle_IsFlickAt(ZolvaEngine::Vector2 start, ZolvaEngine::Vector2 current, float speed, float factor);
}

KAVRIN_DECLARE_CLASS(App_SwipeToggle);
