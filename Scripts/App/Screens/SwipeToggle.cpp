// App.SwipeToggle: the toggle a swipe that started on it flips.

#include "Scripts/App/Screens/SwipeToggle.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Screens/SideMenu.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

// Lets a swipe flip a toggle when the swipe follows a press on it. A press inside a hit area sets
// a flag; a swipe raised by the gesture hub while the flag stands is checked against the toggle's
// state and direction; a late pass drops the flag once nothing is held. The hub's listener exists
// from OnEnable to OnDisable. IsFlick stands apart from this path and uses no toggle state.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(SwipeToggleNative_touchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());
KAVRIN_EXTERN(SwipeToggleNative_GetTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)",
              void(int32_t, Touch&));
KAVRIN_EXTERN(SwipeToggleNative_GetMouseButton, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(SwipeToggleNative_mousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(Vector3&));

// The toggle's identity in the hub's listener list: the toggle and this handler.
void SwipeToggleGestureHandler(SwipeToggle* self, GestureInfo* gesture) { SwipeToggle_OnGesture(self, gesture); }
// Add is handed a new lambda on each enable, so Remove relies on the toggle and this key to name
// the entry. Both must build the key from the same handler.
GestureMethodKey SwipeToggleGestureKey() { return GestureMethodKey::Of(&SwipeToggleGestureHandler); }

Vector2 SwipeTogglePointerPosition()
{
    // A touch takes precedence over the mouse. With several fingers down, the one at index 0 is
    // read.
    if (SwipeToggleNative_touchCount() > 0)
    {
        Touch touch{};
        SwipeToggleNative_GetTouch(0, touch);
        return touch.m_Position;
    }
    Vector3 mouse{};
    SwipeToggleNative_mousePosition(mouse);
    return Vector2{mouse.x, mouse.y};
}

RectTransform* SwipeToggleOwnRect(SwipeToggle* self)
{
    kavrin::Object* transform = reinterpret_cast<kavrin::Object*>(Component_get_transform(&self->base.base.base.base.base.base.base));
    // Null without a transform, so the default hit area made in Awake can be a null entry.
    return transform ? reinterpret_cast<RectTransform*>(kavrin_object_isinst(transform, ZolvaEngine_RectTransform)) : nullptr;
}

void SwipeToggle_OnPointerDown(SwipeToggle* self, EventSystems::PointerEventData* eventData)
{
    // The press is recorded whatever the base class makes of the event.
    UI::Selectable_OnPointerDown(&self->base.base.base, eventData);
    SwipeToggle_OnPress(self);
}
}

void SwipeToggle_Awake(SwipeToggle* self)
{
    UI::Selectable_Awake(&self->base.base.base);
    // Areas set in the scene are kept. A missing or empty array gets the toggle's own rectangle,
    // since the raycast test would otherwise find no area and refuse each point.
    if (self->hitAreas == nullptr || self->hitAreas->length == 0)
    {
        auto* areas = static_cast<kavrin::ArrayOf<RectTransform*>*>(kavrin_array_new(ZolvaEngine_RectTransform, 1));
        (*areas)[0] = SwipeToggleOwnRect(self);
        self->hitAreas = areas;
    }
}

void SwipeToggle_OnEnable(SwipeToggle* self)
{
    ToggleBase_OnEnable(&self->base.base);
    // The lambda holds the bare toggle pointer, so the entry must not outlive the toggle;
    // OnDisable takes it out.
    TouchGestureEvents::GestureEvent.Add(self, SwipeToggleGestureKey(), [self](GestureInfo* gesture) { SwipeToggleGestureHandler(self, gesture); });
}

void SwipeToggle_OnDisable(SwipeToggle* self)
{
    ToggleBase_OnDisable(&self->base.base);
    TouchGestureEvents::GestureEvent.Remove(self, SwipeToggleGestureKey());
}

// Run late in the frame: a swipe is recognised in the first frame without touches, and the hub
// raises it from its own Update, which may run after this toggle's. Cleared in Update, the press
// would be gone before the swipe it started arrives, depending on the order of the scripts.
void SwipeToggle_LateUpdate(SwipeToggle* self)
{
    if (!self->pressed)
        return;
    if (SwipeToggleNative_touchCount() > 0)
        return;
    // A mouse press comes without touches. Without this check it would be dropped in the first
    // late pass, with the button still held.
    for (int32_t button = 0; button < 3; ++button)
        if (SwipeToggleNative_GetMouseButton(button))
            return;
    self->pressed = false;
}

bool SwipeToggle_IsRaycastLocationValid(SwipeToggle* self, Vector2 screenPoint, Camera*)
{
    if (self->hitAreas == nullptr)
        return false;
    for (uint32_t i = 0; i < self->hitAreas->length; ++i)
    {
        RectTransform* area = (*self->hitAreas)[i];
        if (UI::UISelectableIsNone(area))
            continue;
        // Switching an area's object off, or a parent of it, takes that area out of the pressable
        // region.
        if (!GameObject_get_activeInHierarchy(Component_get_gameObject(&area->base.base)))
            continue;
        if (UI::UISelectableContainsScreenPoint(area, screenPoint, nullptr))
            return true;
    }
    return false;
}

void SwipeToggle_OnPress(SwipeToggle* self) { self->pressed = true; }

bool SwipeToggle_GesturesAllowed()
{
    // Asked when the swipe arrives, not when the press began, so a menu opened in between still
    // blocks the flip.
    return InputLock_get_InputAllowed() && !OnboardController_IsOpenNow() && !SideMenu_IsOpenNow();
}

bool SwipeToggle_Flips(int32_t value, bool on, bool direction)
{
    // With direction true, value 1 flips off to on (false != true) and value 2 flips on to off;
    // with direction false the two swap. Repeating the same swipe after a flip does nothing, and
    // other values don't flip.
    if (value == kSwipeGestureFirst)
        return on != direction;
    if (value == kSwipeGestureSecond)
        return on == direction;
    return false;
}

void SwipeToggle_OnGesture(SwipeToggle* self, GestureInfo* gesture)
{
    if (gesture == nullptr || !SwipeToggle_GesturesAllowed())
        return;
    SwipeToggle_OnGestureValue(self, gesture->get_Value());
}

void SwipeToggle_OnGestureValue(SwipeToggle* self, int32_t value)
{
    ToggleBase* toggle = &self->base.base;
    // The press is left standing here; LateUpdate ends it.
    if (self->pressed && SwipeToggle_Flips(value, toggle->isOn, self->direction))
        ToggleBase_SetIsOn(toggle, !toggle->isOn);
}

bool SwipeToggle_IsFlickAt(Vector2 start, Vector2 current, float speed, float factor)
{
    // Exactly 2000 passes. Written as a negated comparison, it also turns away a NaN speed.
    if (!(speed >= kSwipeFlickSpeed))
        return false;
    const float dx = current.x - start.x;
    const float dy = current.y - start.y;
    // Straight-line distance, whatever the direction: a move of 90 by 120 gives 150, enough at
    // factor 1 but not at factor 2, which asks for 300.
    return std::sqrt(dx * dx + dy * dy) >= kSwipeFlickDistance * factor;
}

bool SwipeToggle_IsFlick(Vector2 start, float speed)
{
    // The end point is wherever the pointer is at the moment of the call.
    return SwipeToggle_IsFlickAt(start, SwipeTogglePointerPosition(), speed, ScreenScale_get_Factor());
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SwipeToggle, SwipeToggle, kAppScriptAssembly,
                   "public class App.SwipeToggle : App.ToggleOverride, ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_FIELD(direction, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(hitAreas, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(pressed, "private")
    KAVRIN_METHOD(SwipeToggle_Awake, "protected override Awake()")
    KAVRIN_METHOD(SwipeToggle_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(SwipeToggle_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(SwipeToggle_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(SwipeToggle_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(screenPoint, eventCamera)")
    KAVRIN_METHOD(SwipeToggle_OnPress, "public OnPress()")
    KAVRIN_METHOD(SwipeToggle_OnPointerDown, "public override OnPointerDown(eventData)")
    KAVRIN_METHOD(SwipeToggle_IsFlick, "public static IsFlick(start, speed)")
KAVRIN_END_CLASS()
