// The touch input layer's script components.

#include "Scripts/App/Input/TouchGestureBehaviours.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Input/TouchRecognizers.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstdio>

namespace App
{
namespace
{
KAVRIN_EXTERN(TouchBehaviourDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());

// Steps through the embedded bases down to the engine object, which is passed along with the log
// text as its context.
ZolvaEngine::Object* GestureLoggerSelf(GestureLogger* self) { return &self->base.base.base.base; }

void GestureLoggerWrite(GestureLogger* self, const char* text)
{
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, text, GestureLoggerSelf(self));
}

void GestureLoggerWritePosition(GestureLogger* self, const char* what, Vector2 p)
{
    // snprintf cuts the text to fit and still ends it with a zero, so very large coordinates
    // shorten the line rather than overrun the buffer.
    char text[96];
    // One decimal is kept: a tap at (12.34, 5) gives "Gesture: tap (12.3, 5.0)".
    std::snprintf(text, sizeof(text), "Gesture: %s (%.1f, %.1f)", what, static_cast<double>(p.x), static_cast<double>(p.y));
    GestureLoggerWrite(self, text);
}

// Identity of the logger's closures: the logger and one tag per event.
template<int N>
void GestureLoggerTag() {}

// N must be the same number here and in GestureLoggerForget for a given event, because it is half
// of the key that finds the closure again.
template<int N, class... Args, class F>
void GestureLoggerListen(MulticastEvent<Args...>& event, GestureLogger* self, F call)
{
    // Lambdas cannot be compared, so the closure is filed under the logger and the tag's address.
    // It captures the bare logger pointer, so it has to be removed before the logger goes away.
    event.Add(self, GestureMethodKey::Of(&GestureLoggerTag<N>), [self, call](Args... args) { call(self, args...); });
}

template<int N, class... Args>
void GestureLoggerForget(MulticastEvent<Args...>& event, GestureLogger* self)
{
    // Builds the same key from the logger and tag; the closure itself is not needed.
    event.Remove(self, GestureMethodKey::Of(&GestureLoggerTag<N>));
}
}

// The manager components.

TouchGestureEvents* TouchGestureEventsBehaviour_GetManager(TouchGestureEventsBehaviour* self)
{
    return reinterpret_cast<TouchGestureEvents*>(static_cast<intptr_t>(self->managerHandle));
}

namespace
{
// M is the concrete manager to create, kept from then on as a TouchGestureEvents pointer. The
// conversion to that base comes before the cast to an integer, so GetManager casts back to the
// very type that was stored.
template<class M>
void TouchBehaviourAwake(TouchGestureEventsBehaviour* self)
{
    TouchGestureEvents* manager = TouchGestureEventsBehaviour_GetManager(self);
    // An existing manager is reused, so a second Awake creates nothing new.
    if (manager == nullptr)
    {
        manager = new M();
        self->managerHandle = static_cast<int64_t>(reinterpret_cast<intptr_t>(manager));
    }
    // Runs on each call, for a reused manager as well as a new one.
    manager->Awake();
}
}

void TouchGestureEventsBehaviour_Awake(TouchGestureEventsBehaviour* self) { TouchBehaviourAwake<TouchGestureEvents>(self); }
// The handle lives in the embedded base, so passing that base lets the shared functions work on
// this component too.
void SwipeInputManagerBehaviour_Awake(SwipeInputManagerBehaviour* self) { TouchBehaviourAwake<SwipeInputManager>(&self->base); }

void TouchGestureEventsBehaviour_Update(TouchGestureEventsBehaviour* self)
{
    // There is no manager before Awake or after OnDestroy, and the frame is then skipped.
    if (TouchGestureEvents* manager = TouchGestureEventsBehaviour_GetManager(self))
        manager->Update();
}

void TouchGestureEventsBehaviour_LateUpdate(TouchGestureEventsBehaviour* self)
{
    if (TouchGestureEvents* manager = TouchGestureEventsBehaviour_GetManager(self))
        manager->LateUpdate();
}

void TouchGestureEventsBehaviour_OnDestroy(TouchGestureEventsBehaviour* self)
{
    // Deletes through the base type whichever class Awake created, and does nothing if there is no
    // manager.
    delete TouchGestureEventsBehaviour_GetManager(self);
    // Later calls then find null instead of the deleted manager.
    self->managerHandle = 0;
}

namespace
{
// These forwards take the derived component's own type, as its registration below needs, and pass
// on the base that holds the handle.
void SwipeInputManagerBehaviour_Update(SwipeInputManagerBehaviour* self) { TouchGestureEventsBehaviour_Update(&self->base); }
void SwipeInputManagerBehaviour_LateUpdate(SwipeInputManagerBehaviour* self) { TouchGestureEventsBehaviour_LateUpdate(&self->base); }
void SwipeInputManagerBehaviour_OnDestroy(SwipeInputManagerBehaviour* self) { TouchGestureEventsBehaviour_OnDestroy(&self->base); }
}

// The logger.

void GestureLogger_OnEnable(GestureLogger* self)
{
    using E = TouchGestureEvents;
    // With frames counted from 0, -2 is never the current or the previous frame, so the first
    // pinch after enabling is logged even in frame 0. A start of -1 would make frame 0 look like a
    // continuation.
    self->lastPinchFrame = -2;
    GestureLoggerListen<0>(E::Tap, self, [](GestureLogger* s, Vector2 p) { GestureLoggerWritePosition(s, "tap", p); });
    GestureLoggerListen<1>(E::DoubleTap, self, [](GestureLogger* s, Vector2 p) { GestureLoggerWritePosition(s, "double tap", p); });
    GestureLoggerListen<2>(E::GestureEvent, self, [](GestureLogger* s, GestureInfo* info) {
        char text[64];
        std::snprintf(text, sizeof(text), "Gesture: swipe %d", info->get_Value());
        GestureLoggerWrite(s, text);
    });
    GestureLoggerListen<3>(E::ShortcutSpace, self, [](GestureLogger* s) { GestureLoggerWrite(s, "Gesture: two-finger tap"); });
    GestureLoggerListen<4>(E::PinchZoom, self, [](GestureLogger* s, Vector2 p, float) {
        // One line per pinch: the hub raises the zoom every frame while the fingers move.
        const int32_t frame = GestureInput_Frame().frame;
        // A pinch counts as new only after a gap of at least one frame. Events in frames 10, 11
        // and 12 log once, at 10; the next in frame 14 logs again, since 12 + 1 is 13. The second
        // test covers two events in one frame.
        if (frame != s->lastPinchFrame + 1 && frame != s->lastPinchFrame)
            GestureLoggerWritePosition(s, "pinch", p);
        // Stored even when nothing is logged, otherwise the third frame of a long pinch would
        // already look like a new one.
        s->lastPinchFrame = frame;
    });
    GestureLoggerListen<5>(E::PanStarted, self, [](GestureLogger* s) { GestureLoggerWrite(s, "Gesture: pan started"); });
    GestureLoggerListen<6>(E::PanEnded, self, [](GestureLogger* s) { GestureLoggerWrite(s, "Gesture: pan ended"); });
    GestureLoggerListen<7>(E::RotateStarted, self, [](GestureLogger* s) { GestureLoggerWrite(s, "Gesture: rotate started"); });
    GestureLoggerListen<8>(E::RotateEnded, self, [](GestureLogger* s) { GestureLoggerWrite(s, "Gesture: rotate ended"); });
    GestureLoggerListen<9>(E::DragStarted, self, [](GestureLogger* s, Vector2 p) { GestureLoggerWritePosition(s, "drag started", p); });
    GestureLoggerListen<10>(E::DragEnded, self, [](GestureLogger* s, Vector2 p) { GestureLoggerWritePosition(s, "drag ended", p); });
}

// Mirrors OnEnable: each event must be paired with the tag it was added under, or its closure
// stays behind with a pointer to this logger. A listener added there needs its line here.
void GestureLogger_OnDisable(GestureLogger* self)
{
    using E = TouchGestureEvents;
    GestureLoggerForget<0>(E::Tap, self);
    GestureLoggerForget<1>(E::DoubleTap, self);
    GestureLoggerForget<2>(E::GestureEvent, self);
    GestureLoggerForget<3>(E::ShortcutSpace, self);
    GestureLoggerForget<4>(E::PinchZoom, self);
    GestureLoggerForget<5>(E::PanStarted, self);
    GestureLoggerForget<6>(E::PanEnded, self);
    GestureLoggerForget<7>(E::RotateStarted, self);
    GestureLoggerForget<8>(E::RotateEnded, self);
    GestureLoggerForget<9>(E::DragStarted, self);
    GestureLoggerForget<10>(E::DragEnded, self);
}

// The spinner.

void AppSpinner_ctor(AppSpinner* self)
{
    // Speed is an angle per second, as Update multiplies it by the frame time.
    self->speed = 15.0f;
    self->spinning = true;
}

namespace
{
// Looks the transform up once and keeps it for Update.
void AppSpinner_Start(AppSpinner* self) { self->target = ZolvaEngine::Component_get_transform(&self->base.base.base); }

void AppSpinner_Update(AppSpinner* self)
{
    // The target is null until Start has run.
    if (!self->spinning || self->target == nullptr)
        return;
    // Turns about the object's own z axis. At speed 15, a frame of 0.02 seconds turns it by 0.3,
    // so the pace does not depend on the frame rate.
    ZolvaEngine::Transform_Rotate(self->target, ZolvaEngine::Vector3{0, 0, 1}, TouchBehaviourDeltaTime() * self->speed, ZolvaEngine::Space::Self);
}
}

void AppSpinner_Toggle(AppSpinner* self)
{
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, "Spinner: toggled", &self->base.base.base.base);
    // Only the flag changes, so spinning resumes from the angle where it stopped. The log line
    // above is the same for both directions and does not tell the new state.
    self->spinning = !self->spinning;
}
}

// The handle is registered for this class alone; the derived class below lists just its methods,
// because the handle sits in its embedded base.
KAVRIN_BEGIN_CLASS(App_TouchGestureEvents, App::TouchGestureEventsBehaviour, App::kAppScriptAssembly, "public class App.TouchGestureEvents : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(managerHandle, "private")
    KAVRIN_METHOD(App::TouchGestureEventsBehaviour_Awake, "private Awake()")
    KAVRIN_METHOD(App::TouchGestureEventsBehaviour_Update, "private Update()")
    KAVRIN_METHOD(App::TouchGestureEventsBehaviour_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(App::TouchGestureEventsBehaviour_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SwipeInputManager, App::SwipeInputManagerBehaviour, App::kAppScriptAssembly, "public class App.SwipeInputManager : App.TouchGestureEvents")
    KAVRIN_METHOD(App::SwipeInputManagerBehaviour_Awake, "private Awake()")
    KAVRIN_METHOD(App::SwipeInputManagerBehaviour_Update, "private Update()")
    KAVRIN_METHOD(App::SwipeInputManagerBehaviour_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(App::SwipeInputManagerBehaviour_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_GestureLogger, App::GestureLogger, App::kAppScriptAssembly, "public class App.GestureLogger : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(lastPinchFrame, "private")
    KAVRIN_METHOD(App::GestureLogger_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(App::GestureLogger_OnDisable, "private OnDisable()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_Spinner, App::AppSpinner, App::kAppScriptAssembly, "public class App.Spinner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(speed, "public")
    KAVRIN_FIELD(target, "private")
    KAVRIN_FIELD(spinning, "private")
    KAVRIN_METHOD(App::AppSpinner_ctor, "public .ctor()")
    KAVRIN_METHOD(App::AppSpinner_Start, "private Start()")
    KAVRIN_METHOD(App::AppSpinner_Update, "private Update()")
    KAVRIN_METHOD(App::AppSpinner_Toggle, "public Toggle()")
KAVRIN_END_CLASS()
