// App.TopicScreen: the topic reading screen.

#include "Scripts/App/TopicScreen.h"

#include "Scripts/App/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/InputLock.h"
#include "Scripts/App/InputSources.h"
#include "Scripts/App/ModelController.h"
#include "Scripts/App/ScreenScale.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

namespace App
{
namespace
{
// Runs the reading screen: its texts and buttons, and the zooming and panning of the slide image.
// Update reads touches and mouse and turns them into OnPress, MoveBy and ZoomBy; both movers end
// in ClampToView, which keeps the image over its area. A double tap goes from OnPress through
// DoubleTapZoom to AnimateZoom, which calls ZoomBy once a frame. zoomEnabled opens the gesture
// code, pressedUnzoomed marks a tap that may yet leave zoom mode, and the slide's toggle is made
// inert and live again so that drags do not count as taps.
KAVRIN_EXTERN(TopicScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(TopicScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(TopicEngineDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(TopicLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(ZolvaEngine::Transform*));

// Unset entries mean the engine's own values: the size and delta-time helpers below test their
// entry on every call, so a table set later takes effect at once.
TopicScreenHooks s_TopicHooks;

bool TopicAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

float TopicWidth() { return float(s_TopicHooks.screenWidth != nullptr ? s_TopicHooks.screenWidth() : TopicScreenWidth()); }
float TopicHeight() { return float(s_TopicHooks.screenHeight != nullptr ? s_TopicHooks.screenHeight() : TopicScreenHeight()); }

ZolvaEngine::Component* TopicComponent(TopicScreen* self) { return &self->base.base.base.base; }

// The slide image's transform (a RectTransform), or null.
ZolvaEngine::Transform* TopicSlide(TopicScreen* self)
{
    if (!TopicAlive(self->slideImage))
        return nullptr;
    return ZolvaEngine::Component_get_transform(self->slideImage);
}

ZolvaEngine::UI::Toggle* TopicSlideToggle(TopicScreen* self)
{
    if (!TopicAlive(self->slideImage))
        return nullptr;
    // The toggle sits on the slide image's own object; its interactable state is what the code
    // below uses to let a tap through or hold it back.
    ZolvaEngine::Component* found = ZolvaEngine::Component_GetComponentOf(self->slideImage, ZolvaEngine_UI_Toggle);
    return TopicAlive(found) ? reinterpret_cast<ZolvaEngine::UI::Toggle*>(found) : nullptr;
}

void TopicSetText(ZolvaEngine::UI::Text* text, kavrin::String* value)
{
    // Null is turned into an empty string, so passing null clears the text.
    if (TopicAlive(text))
        ZolvaEngine::UI::Text_Virtual_set_text(text, value != nullptr ? value : kavrin_string_new(""));
}

void TopicSetInteractable(ZolvaEngine::UI::Selectable* selectable, bool value)
{
    if (TopicAlive(selectable))
        ZolvaEngine::UI::Selectable_set_interactable(selectable, value);
}

float TopicDeltaTime() { return s_TopicHooks.deltaTime != nullptr ? s_TopicHooks.deltaTime() : TopicEngineDeltaTime(); }

float TopicScaleX(TopicScreen* self)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    // Without a slide the scale reads as 1, so callers treat the screen as unzoomed.
    return slide != nullptr ? ZolvaEngine::Transform_get_localScale(slide).x : 1.0f;
}

ZolvaEngine::GameObject* TopicSelected()
{
    ZolvaEngine::EventSystems::EventSystem* events = ZolvaEngine::EventSystems::EventSystem_get_current();
    if (!TopicAlive(events))
        return nullptr;
    ZolvaEngine::GameObject* selected = ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(events);
    return TopicAlive(selected) ? selected : nullptr;
}

// A press begins this frame: the mouse button without touches, else touch 0 in its first phase.
bool TopicPressBegins()
{
    GestureInputDevice& device = GestureInput_Device();
    // GetTouch(0) is read only after the count has shown that a touch exists; Update keeps the
    // same order.
    if (device.TouchCount() == 0)
        return device.GetMouseButtonDown(0);
    return device.GetTouch(0).phase == kTouchBegan;
}

// The method is looked up by name and parameter count, so a change to OnInputEnabledChanged must
// be matched here and in the registration at the end.
kavrin::Method* TopicLockHandler() { return kavrin_class_get_method_from_name(App_TopicScreen, "OnInputEnabledChanged", 1); }
}

TopicScreen* TopicScreen_get_Instance() { return SingletonBehaviour_get_Instance<TopicScreen>(); }

void TopicScreen_ctor(TopicScreen* self)
{
    self->pressStart = ZolvaEngine::Vector2{-1, -1};
    self->doubleTapInterval = kTopicDoubleTapInterval;
}

void TopicScreen_Awake(TopicScreen* self)
{
    // On false this instance stops here, so it does not subscribe to the input lock.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->zoomOutStarted = false;
    self->zoomOutDistance = 0;
    self->zoomOutStartScale = 0;
    self->zoomEnabled = false;
    // Never removed: the screen lives as long as its scene, and a destroyed one ignores the call.
    InputLock_add_LockChanged(reinterpret_cast<LockChangedHandler*>(kavrin_delegate_new(App_LockChangedHandler, reinterpret_cast<kavrin::Object*>(self), TopicLockHandler())));
}

void TopicScreen_OnInputEnabledChanged(TopicScreen* self, bool enabled)
{
    if (!TopicAlive(TopicComponent(self)))
        return;
    // The blocker is the inverse of the lock state: input enabled means blocker off.
    if (TopicAlive(self->inputBlocker))
        ZolvaEngine::GameObject_SetActive(self->inputBlocker, !enabled);
}

bool TopicScreen_get_ZoomEnabled(TopicScreen* self) { return self->zoomEnabled; }
void TopicScreen_set_ZoomEnabled(TopicScreen* self, bool value) { self->zoomEnabled = value; }
kavrin::Object* TopicScreen_get_Topic(TopicScreen* self) { return self->topic; }
void TopicScreen_set_Topic(TopicScreen* self, kavrin::Object* value) { self->topic = value; }
ZolvaEngine::Component* TopicScreen_get_SlideImage(TopicScreen* self) { return self->slideImage; }
ZolvaEngine::Component* TopicScreen_get_IncomingSlideImage(TopicScreen* self) { return self->incomingSlideImage; }
void TopicScreen_SetTitle(TopicScreen* self, kavrin::String* title) { TopicSetText(self->titleText, title); }
void TopicScreen_SetArticleText(TopicScreen* self, kavrin::String* text) { TopicSetText(self->articleText, text); }

void TopicScreen_ShowTopic(TopicScreen* self, bool resetFlag)
{
    ZolvaEngine::GameObject* own = ZolvaEngine::Component_get_gameObject(TopicComponent(self));
    ZolvaEngine::GameObject_SetActive(own, true);
    if (TopicAlive(self->endPage))
        ZolvaEngine::GameObject_SetActive(self->endPage, false);
    if (TopicAlive(self->titleText))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->titleText)), true);
    // With resetFlag false the zoom, toggle and overlay carry over from the topic shown before.
    if (resetFlag)
        TopicScreen_ResetZoom(self);
    kavrin::String* title = TopicAlive(self->titleText) ? ZolvaEngine::UI::Text_Virtual_get_text(self->titleText) : nullptr;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (kTopicScreenShowLine + (title != nullptr ? ZolvaEngine::ScriptText(title) : std::string())).c_str(),
                               nullptr);
}

void TopicScreen_SetPanelOpen(TopicScreen* self, bool open)
{
    self->panelOpen = open;
    TopicSetInteractable(self->previousButton, !open);
    TopicSetInteractable(self->nextButton, !open);
}

bool TopicScreen_get_PanelOpen(TopicScreen* self) { return self->panelOpen; }

void TopicScreen_add_PageTurned(TopicScreen* self, SwipeHandler* handler)
{
    // Combining returns the resulting delegate instead of changing the old one, so it has to be
    // stored back; a null side is passed on as null.
    self->pageTurned = reinterpret_cast<SwipeHandler*>(kavrin_delegate_combine(self->pageTurned != nullptr ? &self->pageTurned->base.header : nullptr,
                                                                               handler != nullptr ? &handler->base.header : nullptr));
}

void TopicScreen_remove_PageTurned(TopicScreen* self, SwipeHandler* handler)
{
    self->pageTurned = reinterpret_cast<SwipeHandler*>(kavrin_delegate_remove(self->pageTurned != nullptr ? &self->pageTurned->base.header : nullptr,
                                                                              handler != nullptr ? &handler->base.header : nullptr));
}

void TopicScreen_RaisePageTurned(TopicScreen* self)
{
    // Null until a handler is added, and null again once the last one is removed.
    if (self->pageTurned != nullptr)
        kavrin::InvokeDelegate<void>(&self->pageTurned->base);
}

void TopicScreen_ZoomBy(TopicScreen* self, bool animated, float delta, ZolvaEngine::Vector2 focus)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    // Zero is turned away first because the animated branch divides by the size of delta.
    if (delta == 0 || slide == nullptr)
        return;
    ZolvaEngine::Vector3 applied{delta, delta, 0};
    ZolvaEngine::Vector3 scale = ZolvaEngine::Transform_get_localScale(slide);
    scale = ZolvaEngine::Vector3{scale.x + applied.x, scale.y + applied.y, scale.z + applied.z};
    ZolvaEngine::Transform_set_localScale(slide, scale);
    if (delta < 0 && scale.x < 1)
    {
        // pressedUnzoomed is true when the press began at scale 1, so shrinking from there leaves
        // zoom mode altogether; after a press on a zoomed image the scale just stops at 1.
        if (self->pressedUnzoomed)
            TopicScreen_ResetZoom(self);
        else
            ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{1, 1, 0});
    }
    else if (scale.x > self->maxZoom)
    {
        // The part beyond the maximum is taken off applied so that the image is not shifted for
        // growth it did not get. With maxZoom 2, scale 1.9 and delta 0.3 the scale would be 2.2,
        // so the overshoot is 0.2 and applied becomes 0.1.
        const ZolvaEngine::Vector3 overshoot{scale.x - self->maxZoom, scale.y - self->maxZoom, scale.z};
        applied = ZolvaEngine::Vector3{applied.x - overshoot.x, applied.y - overshoot.y, applied.z - overshoot.z};
        ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{self->maxZoom, self->maxZoom, 0});
    }
    if (delta >= 0 || !animated)
    {
        // The image moves against the focus's offset from the screen centre. On a screen 1000
        // wide, a focus at x 700 and an applied growth of 0.5 give (700 - 500) * -0.5 = -100, so
        // what lies right of the centre slides inwards.
        const ZolvaEngine::Vector3 shift{(focus.x - TopicWidth() * 0.5f) * -applied.x, (focus.y - TopicHeight() * 0.5f) * -applied.y, 0};
        TopicScreen_MoveBy(self, shift);
    }
    else if (TopicAlive(self->homeAnchor))
    {
        // The animated zoom-out walks the image to the home anchor, arriving as the scale reaches 1.
        const ZolvaEngine::Vector3 anchor = ZolvaEngine::Transform_get_position(self->homeAnchor);
        const ZolvaEngine::Vector3 target{anchor.x, anchor.y, 0};
        ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
        // Measured once per animation: the start values must stay fixed while position and scale
        // change, or the step would vary from frame to frame. AnimateZoom clears the flag when it
        // ends.
        if (!self->zoomOutStarted)
        {
            self->zoomOutStartScale = ZolvaEngine::Transform_get_localScale(slide).x;
            self->zoomOutDistance = std::sqrt((target.x - at.x) * (target.x - at.x) + (target.y - at.y) * (target.y - at.y) + (target.z - at.z) * (target.z - at.z));
        }
        // The distance is divided by the number of scale steps left. From scale 3 with delta -0.1
        // there are (3 - 1) / 0.1 = 20 steps, so a distance of 300 is covered at 15 a frame. A
        // start scale of 1 makes this a division by zero, and the finite test below then jumps to
        // the target.
        const float step = self->zoomOutDistance / ((self->zoomOutStartScale - 1) / std::fabs(delta));
        const ZolvaEngine::Vector3 d{target.x - at.x, target.y - at.y, target.z - at.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // MoveTowards: the target itself once it lies within the step (a non-finite step too).
        if (length <= step || length == 0 || !std::isfinite(step))
            at = target;
        else
            at = ZolvaEngine::Vector3{at.x + d.x / length * step, at.y + d.y / length * step, at.z + d.z / length * step};
        ZolvaEngine::Transform_set_position(slide, at);
        self->zoomOutStarted = true;
    }
    // MoveBy has clamped already; this call serves the paths that do not go through it.
    TopicScreen_ClampToView(self);
}

void TopicScreen_MoveBy(TopicScreen* self, ZolvaEngine::Vector3 delta)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (slide == nullptr)
        return;
    const ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
    ZolvaEngine::Transform_set_position(slide, ZolvaEngine::Vector3{at.x + delta.x, at.y + delta.y, at.z + delta.z});
    TopicScreen_ClampToView(self);
}

void TopicScreen_ClampToView(TopicScreen* self)
{
    ZolvaEngine::Transform* slide = TopicSlide(self);
    if (slide == nullptr)
        return;
    const float factor = ScreenScale_get_Factor();
    const ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide));
    const ZolvaEngine::Vector3 scale = ZolvaEngine::Transform_get_localScale(slide);
    // w and h are the area at scale 1, W and H the image at its present scale. With the pivot in
    // the middle, kx and ky are the image's low edges in x and y.
    const float w = size.x * factor, h = size.y * factor, W = w * scale.x, H = h * scale.y;
    ZolvaEngine::Vector3 at = ZolvaEngine::Transform_get_position(slide);
    const float kx = at.x - W * 0.5f, ky = at.y - H * 0.5f;
    // A low edge above 0 is pulled back to 0, and a high edge short of h is pulled out to h, so no
    // gap opens. With h 1000 and H 2000, at.y 1200 gives ky 200 and ends at 1000; at.y -100 gives
    // ky -1100, below -1000, and ends at 0. At scale 1 both limits meet and the image has a single
    // place.
    if (ky > 0)
        at.y -= ky;
    else if (ky < h - H)
        at.y -= H + ky - h;
    if (kx > 0)
        at.x -= kx;
    else if (kx < w - W)
        at.x -= W + kx - w;
    ZolvaEngine::Transform_set_position(slide, at);
}

void TopicScreen_ResetZoom(TopicScreen* self)
{
    if (ZolvaEngine::Transform* slide = TopicSlide(self))
        ZolvaEngine::Transform_set_localScale(slide, ZolvaEngine::Vector3{1, 1, 0});
    if (ZolvaEngine::UI::Toggle* toggle = TopicSlideToggle(self))
    {
        // isOn is cleared before interactable is set: should the change call OnContentToggled,
        // that makes the toggle inert, and the next line has to have the last word.
        ZolvaEngine::UI::Toggle_set_isOn(toggle, false);
        ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, true);
    }
    self->zoomEnabled = false;
    self->pressedUnzoomed = false;
    if (TopicAlive(self->zoomOverlay))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(self->zoomOverlay), false);
}

void TopicScreen_BringBlockerToFront(TopicScreen* self)
{
    if (TopicAlive(self->inputBlocker))
        TopicLastSibling(ZolvaEngine::GameObject_get_transform(self->inputBlocker));
}

void TopicScreen_ShowZoomOverlay(TopicScreen* self)
{
    if (!TopicAlive(self->zoomOverlay))
        return;
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(self->zoomOverlay), true);
    TopicLastSibling(ZolvaEngine::Component_get_transform(self->zoomOverlay));
}

void TopicScreen_OnContentToggled(TopicScreen* self, bool isOn)
{
    // The blocker goes to the front before the overlay does, so where the two share a parent the
    // overlay ends up above it.
    TopicScreen_BringBlockerToFront(self);
    if (isOn)
        TopicScreen_ShowZoomOverlay(self);
    if (isOn)
        AnalyticsEvents_LogEvent(kavrin_string_new(kTopicZoomCategory), kavrin_string_new(kTopicZoomAction), nullptr, -1);
    self->contentExpanded = isOn;
    // The model controller may be missing; the zoom mode is switched without it.
    if (ModelController* controller = ModelController_get_Instance(); ModelController_IsAlive(controller))
        ModelController_SelectByName(controller, kavrin_string_new(kTopicZoomViewName), isOn);
    self->zoomEnabled = isOn;
    // The toggle is made inert in both directions; ResetZoom, or a release seen in Update once
    // zoom is off, makes it live again.
    if (ZolvaEngine::UI::Toggle* toggle = TopicSlideToggle(self))
        ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, false);
}

void TopicScreen_OnPress(TopicScreen* self)
{
    ZolvaEngine::GameObject* selected = TopicSelected();
    GestureInputDevice& device = GestureInput_Device();
    const float now = device.Time();
    // Two presses make a double tap if they are close enough in time and fall on the same selected
    // object, so quick taps on two different controls do not zoom.
    if (now - self->lastPressTime <= self->doubleTapInterval + kTopicDoubleTapSlack &&
        ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(selected), reinterpret_cast<ZolvaEngine::Object*>(self->lastPressSelection)))
    {
        // Moved back in time so that a third quick tap starts a new pair instead of zooming again.
        self->lastPressTime = -1;
        const Vector3 mouse = device.MousePosition();
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_DoubleTapZoom(self, mouse.x, mouse.y));
        // Cleared so that Update does not take the first tap for a single one and leave zoom mode
        // during the animation.
        self->pressedUnzoomed = false;
        self->isPressed = false;
    }
    else
    {
        self->lastPressTime = now;
        // The tolerance absorbs rounding: a scale of 1.005 counts as unzoomed, 1.02 does not.
        self->pressedUnzoomed = std::fabs(TopicScaleX(self) - 1) < 0.01f;
        self->isPressed = true;
    }
    self->lastPressSelection = TopicSelected();
}

void TopicScreen_Update(TopicScreen* self)
{
    GestureInputDevice& device = GestureInput_Device();
    const int32_t touches = device.TouchCount();
    ZolvaEngine::UI::Toggle* toggle = TopicSlideToggle(self);
    auto axis = [&](const char* name) { return device.HasAxis(name) ? device.GetAxis(name) : 0.0f; };
    // With zoom on but input locked, neither this branch nor the else-if below runs; the drag
    // guard at the end still does.
    if (self->zoomEnabled && InputLock_get_InputAllowed())
    {
        ZolvaEngine::Transform* slide = TopicSlide(self);
        const ZolvaEngine::Vector2 size =
            slide != nullptr ? ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(slide)) : ZolvaEngine::Vector2{0, 0};
        // A width of 0 would divide by zero, so the earlier limit is kept then. A slide 1024 wide
        // gives a maxZoom of 2.
        if (size.x != 0)
        {
            self->maxZoom = 2048.0f / size.x;
            self->maxZoomScale = ZolvaEngine::Vector2{self->maxZoom, self->maxZoom};
        }
        if (touches == 0 ? device.GetMouseButtonDown(0) : device.GetTouch(0).phase == kTouchBegan)
            TopicScreen_OnPress(self);
        // A single tap on the unzoomed image leaves zoom mode, but not until the time for a second
        // tap has run out. With an interval of 0.3, a press at 10.0 that is released and not
        // repeated resets the zoom in the first frame after 10.3.
        if (touches == 0 && !device.GetMouseButton(0) && device.Time() - self->lastPressTime > self->doubleTapInterval && self->pressedUnzoomed)
            TopicScreen_ResetZoom(self);
        if (touches > 0)
        {
            ZolvaEngine::Vector2 sum{0, 0};
            for (int32_t i = 0; i < touches; ++i)
            {
                const GestureTouch t = device.GetTouch(i);
                sum.x += t.deltaPosition.x;
                sum.y += t.deltaPosition.y;
            }
            // The fingers' mean movement drives the pan, so two fingers moving 10 and 20 shift the
            // image by 15, not 30. At scale 1 there is nothing to pan.
            if (TopicScaleX(self) > 1)
                TopicScreen_MoveBy(self, ZolvaEngine::Vector3{sum.x / float(touches), sum.y / float(touches), 0});
        }
        else if (device.GetMouseButton(0) && TopicScaleX(self) > 1)
            TopicScreen_MoveBy(self, ZolvaEngine::Vector3{axis(kTopicMouseXAxis) * 50, axis(kTopicMouseYAxis) * 50, 0});
        if (touches == 2)
        {
            const GestureTouch a = device.GetTouch(0), b = device.GetTouch(1);
            const ZolvaEngine::Vector2 focus{(a.position.x + b.position.x) / 2, (a.position.y + b.position.y) / 2};
            // The earlier positions are worked back from the deltas, so the pinch needs no state
            // kept between frames.
            const double now = std::hypot(double(a.position.x - b.position.x), double(a.position.y - b.position.y));
            const double before = std::hypot(double((a.position.x - a.deltaPosition.x) - (b.position.x - b.deltaPosition.x)),
                                              double((a.position.y - a.deltaPosition.y) - (b.position.y - b.deltaPosition.y)));
            const double dx = double(a.deltaPosition.x - b.deltaPosition.x) / double(TopicWidth());
            const double dy = double(a.deltaPosition.y - b.deltaPosition.y) / double(TopicHeight());
            // The direction comes from the change in finger distance, the strength from the
            // difference of their movements. On a screen 1000 wide, two fingers each moving 50
            // outwards give dx 0.1 and a delta of 4 * 0.1 = 0.4; fingers moving in parallel give
            // 0.
            const int sign = now > before ? 1 : now < before ? -1 : 0;
            const float delta = float(sign * 4 * std::sqrt(dx * dx + dy * dy));
            TopicScreen_ZoomBy(self, false, delta, focus);
            // Spreading the fingers shows that the press was no tap, so the pending way out of
            // zoom mode is dropped.
            if (delta > 0)
                self->pressedUnzoomed = false;
        }
        else if (const float wheel = axis(kTopicScrollAxis); wheel != 0)
        {
            // The wheel value is used unscaled as the change in scale, with the pointer as the
            // focus.
            const Vector3 mouse = device.MousePosition();
            TopicScreen_ZoomBy(self, false, wheel, ZolvaEngine::Vector2{mouse.x, mouse.y});
        }
    }
    else if (!self->zoomEnabled && !self->menuOpen)
    {
        // This undoes the drag guard below: a drag makes the toggle inert, and lifting the finger
        // or button makes it live for the next tap.
        const bool released = touches == 1 ? device.GetTouch(0).phase == kTouchEnded : device.GetMouseButtonUp(0);
        if (released && toggle != nullptr)
            ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, true);
    }
    // The drag guard: a horizontal drag on the unzoomed image is no tap on it.
    if (TopicScaleX(self) <= 1)
    {
        if (touches == 0 ? device.GetMouseButtonDown(0) : device.GetTouch(0).phase == kTouchBegan)
            self->isPressed = true;
        if (self->isPressed)
        {
            // The touch limit grows with the screen: on one 1000 wide, the finger must move more
            // than 20 in a frame. The mouse is judged by its axis value, and just while the button
            // is held.
            const bool dragged = touches == 1 ? std::fabs(device.GetTouch(0).deltaPosition.x) > TopicWidth() / 50
                                              : device.GetMouseButton(0) && std::fabs(axis(kTopicMouseXAxis)) > 1;
            if (dragged)
            {
                if (toggle != nullptr)
                    ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, false);
                // Cleared so that the guard acts once for a press.
                self->isPressed = false;
            }
        }
    }
}

kavrin::IEnumerator* TopicScreen_DoubleTapZoom(TopicScreen* self, float x, float y)
{
    // Any enlargement at all goes back to 1; an unzoomed image goes to the maximum.
    const float target = TopicScaleX(self) > 1 ? 1.0f : self->maxZoom;
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, TopicScreen_AnimateZoom(self, x, y, target));
}

kavrin::IEnumerator* TopicScreen_AnimateZoom(TopicScreen* self, float x, float y, float target)
{
    // The step is fixed here for the whole run, not read again per frame. With a delta time of
    // 0.02 and a duration constant of 0.5 it would be 0.04, so going from 1 to 3 would take 50
    // frames.
    float rate = TopicDeltaTime() / kTopicZoomAnimationSeconds;
    if (target < TopicScaleX(self))
        rate = -rate;
    // The comparison with target is exact, which works because ZoomBy writes precisely 1 or
    // maxZoom when a step would pass them; a target in between could be stepped over.
    for (;;)
    {
        // Nothing to scale, or a step that moves nothing: the animation cannot advance.
        if (TopicScaleX(self) == target || TopicSlide(self) == nullptr || rate == 0 || !std::isfinite(rate))
        {
            self->zoomOutStarted = false;
            co_return;
        }
        TopicScreen_ZoomBy(self, true, rate, ZolvaEngine::Vector2{x, y});
        co_yield nullptr;
        // Tested after the yield, so the press that began the animation cannot end it before its
        // first step. A later press stops it at the scale reached.
        if (TopicPressBegins())
        {
            self->zoomOutStarted = false;
            co_return;
        }
    }
}

void TopicScreen_SetHooks(const TopicScreenHooks& hooks) { s_TopicHooks = hooks; }

void TopicScreen_ResetForTests()
{
    // Clears both the hooks and the singleton, so one test's screen size or clock does not carry
    // over into the next.
    s_TopicHooks = {};
    SingletonBehaviour_ResetForTests<TopicScreen>();
}
}

using namespace App;

KAVRIN_DELEGATE(App_SwipeHandler, SwipeHandler, kAppScriptAssembly, "public sealed class App.SwipeHandler", void())

KAVRIN_BEGIN_CLASS(App_TopicScreen, TopicScreen, kAppScriptAssembly, "public class App.TopicScreen : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(isPressed, "private bool")
    KAVRIN_FIELD(pressStart, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(contentExpanded, "private bool")
    KAVRIN_FIELD(maxZoom, "public float")
    KAVRIN_FIELD(maxZoomScale, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(zoomEnabled, "private bool")
    KAVRIN_FIELD(pressedUnzoomed, "private bool")
    KAVRIN_FIELD(lastPressTime, "private float")
    KAVRIN_FIELD(lastPressSelection, "private ZolvaEngine.GameObject")
    KAVRIN_FIELD(topic, "private object")
    KAVRIN_FIELD(menuOpen, "private bool")
    KAVRIN_FIELD(labelToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(beforeNavigate, "public App.SwipeHandler")
    KAVRIN_FIELD(zoomOverlay, "public ZolvaEngine.Component")
    KAVRIN_FIELD(titleText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(articleScroll, "public ZolvaEngine.Component")
    KAVRIN_FIELD(articleText, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(rowGroup, "public ZolvaEngine.Component")
    KAVRIN_FIELD(rowPrefab, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(previousButton, "public ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(nextButton, "public ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(slideImage, "public ZolvaEngine.Component")
    KAVRIN_FIELD(incomingSlideImage, "public ZolvaEngine.Component")
    KAVRIN_FIELD(movieButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(endPage, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(scoredEntryButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(endPageButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(nextTopicButton, "public ZolvaEngine.Component")
    KAVRIN_FIELD(menuPanel, "public ZolvaEngine.Component")
    KAVRIN_FIELD(headerGroups, "public ZolvaEngine.Component[]")
    KAVRIN_FIELD(headerLabels, "public object[]")
    KAVRIN_FIELD(headerAltRoot, "public ZolvaEngine.Component")
    KAVRIN_FIELD(menuLabel, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(menuToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(homeAnchor, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(pageToggleBar, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(downloadToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(requestToggle, "public ZolvaEngine.Component")
    KAVRIN_FIELD(extraPanel, "public ZolvaEngine.Component")
    KAVRIN_FIELD(requestInput, "public ZolvaEngine.Component")
    KAVRIN_FIELD(zoomOutStarted, "private bool")
    KAVRIN_FIELD(zoomOutStartScale, "private float")
    KAVRIN_FIELD(zoomOutDistance, "private float")
    KAVRIN_FIELD(pageTogglePrefab, "public ZolvaEngine.Component")
    KAVRIN_FIELD(pageToggles, "private object")
    KAVRIN_FIELD(inputBlocker, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(doubleTapInterval, "private float")
    KAVRIN_FIELD(pageTurned, "private App.SwipeHandler")
    KAVRIN_FIELD(panelOpen, "private bool")
    KAVRIN_METHOD(TopicScreen_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicScreen_Awake, "private Awake()")
    KAVRIN_METHOD(TopicScreen_OnInputEnabledChanged, "private OnInputEnabledChanged(enabled)")
    KAVRIN_METHOD(TopicScreen_get_ZoomEnabled, "public get_ZoomEnabled()")
    KAVRIN_METHOD(TopicScreen_set_ZoomEnabled, "public set_ZoomEnabled(value)")
    KAVRIN_METHOD(TopicScreen_get_Topic, "public get_Topic()")
    KAVRIN_METHOD(TopicScreen_set_Topic, "public set_Topic(value)")
    KAVRIN_METHOD(TopicScreen_get_SlideImage, "public get_SlideImage()")
    KAVRIN_METHOD(TopicScreen_get_IncomingSlideImage, "public get_IncomingSlideImage()")
    KAVRIN_METHOD(TopicScreen_SetTitle, "public SetTitle(title)")
    KAVRIN_METHOD(TopicScreen_SetArticleText, "public SetArticleText(text)")
    KAVRIN_METHOD(TopicScreen_ShowTopic, "public ShowTopic(resetFlag)")
    KAVRIN_METHOD(TopicScreen_SetPanelOpen, "public SetPanelOpen(open)")
    KAVRIN_METHOD(TopicScreen_get_PanelOpen, "public get_PanelOpen()")
    KAVRIN_METHOD(TopicScreen_add_PageTurned, "public add_PageTurned(value)")
    KAVRIN_METHOD(TopicScreen_remove_PageTurned, "public remove_PageTurned(value)")
    KAVRIN_METHOD(TopicScreen_ZoomBy, "public ZoomBy(animated, delta, focus)")
    KAVRIN_METHOD(TopicScreen_MoveBy, "public MoveBy(delta)")
    KAVRIN_METHOD(TopicScreen_ClampToView, "public ClampToView()")
    KAVRIN_METHOD(TopicScreen_ResetZoom, "public ResetZoom()")
    KAVRIN_METHOD(TopicScreen_OnContentToggled, "public OnContentToggled(isOn)")
    KAVRIN_METHOD(TopicScreen_BringBlockerToFront, "public BringBlockerToFront()")
    KAVRIN_METHOD(TopicScreen_ShowZoomOverlay, "public ShowZoomOverlay()")
    KAVRIN_METHOD(TopicScreen_OnPress, "public OnPress()")
    KAVRIN_METHOD(TopicScreen_Update, "private Update()")
    KAVRIN_METHOD(TopicScreen_DoubleTapZoom, "public DoubleTapZoom(x, y)")
    KAVRIN_METHOD(TopicScreen_AnimateZoom, "public AnimateZoom(x, y, target)")
KAVRIN_END_CLASS()
