// Sample.GestureLog: runs the app's input-action manager with its default table in the scene and
// logs each gesture the hub raises once, when it begins ("Gesture: <kind>"): a kind that fires in
// consecutive frames (a pan, a pinch) is one gesture; the swipe adds its direction value. With
// `allowInput` set, its Start also opens the input lock (the main screen takes input once it runs).

#include "Scripts/App/InputLock.h"
#include "Scripts/App/TouchGestureEvents.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <array>
#include <memory>
#include <string>

namespace Sample
{
inline constexpr const char kGestureLogAssembly[] = "App.dll";

struct GestureLog
{
    ZolvaEngine::MonoBehaviour base;
    int32_t frame;
    bool allowInput;
};

namespace
{
enum GestureLogKind : int32_t
{
    kGestureLogTap,
    kGestureLogDoubleTap,
    kGestureLogRotate,
    kGestureLogPan,
    kGestureLogPinch,
    kGestureLogDrag,
    kGestureLogSwipe,
    kGestureLogKinds,
};
constexpr const char* kGestureLogNames[kGestureLogKinds] = {"tap", "double tap", "rotate", "pan", "pinch", "drag", "swipe"};

// The one manager of the scene, made by the logger's Awake and dropped by its OnDestroy.
struct GestureLogState
{
    std::unique_ptr<App::TouchGestureEvents> manager;
    GestureLog* owner = nullptr;
    std::array<int32_t, kGestureLogKinds> lastFrame{};
};
GestureLogState s_GestureLog;

void GestureLogNote(GestureLogKind kind, int32_t value = -1)
{
    GestureLog* self = s_GestureLog.owner;
    if (self == nullptr)
        return;
    const int32_t last = s_GestureLog.lastFrame[kind];
    s_GestureLog.lastFrame[kind] = self->frame;
    if (last == self->frame || last == self->frame - 1)
        return;    // the same gesture going on
    std::string text = std::string("Gesture: ") + kGestureLogNames[kind];
    if (value >= 0)
        text += " " + std::to_string(value);
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, text.c_str(), &self->base.base.base.base);
}

void GestureLogTap(App::Vector2) { GestureLogNote(kGestureLogTap); }
void GestureLogDoubleTap(App::Vector2) { GestureLogNote(kGestureLogDoubleTap); }
void GestureLogRotate(App::Vector2, App::Vector2) { GestureLogNote(kGestureLogRotate); }
void GestureLogPan(App::Vector2, App::Vector2) { GestureLogNote(kGestureLogPan); }
void GestureLogPinch(App::Vector2, float) { GestureLogNote(kGestureLogPinch); }
void GestureLogDrag(App::Vector2) { GestureLogNote(kGestureLogDrag); }
void GestureLogSwipe(App::GestureInfo* info) { GestureLogNote(kGestureLogSwipe, info != nullptr ? info->get_Value() : 0); }

void GestureLog_ctor(GestureLog*) {}

void GestureLog_Awake(GestureLog* self)
{
    if (s_GestureLog.manager != nullptr)
        return;    // a second logger logs nothing
    s_GestureLog.owner = self;
    s_GestureLog.lastFrame.fill(-10);
    s_GestureLog.manager = std::make_unique<App::TouchGestureEvents>();
    s_GestureLog.manager->Awake();
    App::TouchGestureEvents::Tap.Add(&GestureLogTap);
    App::TouchGestureEvents::DoubleTap.Add(&GestureLogDoubleTap);
    App::TouchGestureEvents::Rotate.Add(&GestureLogRotate);
    App::TouchGestureEvents::Pan.Add(&GestureLogPan);
    App::TouchGestureEvents::PinchZoom.Add(&GestureLogPinch);
    App::TouchGestureEvents::Drag.Add(&GestureLogDrag);
    App::TouchGestureEvents::GestureEvent.Add(&GestureLogSwipe);
}

void GestureLog_Start(GestureLog* self)
{
    if (self->allowInput)
        App::InputLock_set_InputAllowed(true);
}

void GestureLog_Update(GestureLog* self)
{
    if (s_GestureLog.owner != self)
        return;
    ++self->frame;
    s_GestureLog.manager->Update();
}

void GestureLog_LateUpdate(GestureLog* self)
{
    if (s_GestureLog.owner == self)
        s_GestureLog.manager->LateUpdate();
}

void GestureLog_OnDestroy(GestureLog* self)
{
    if (s_GestureLog.owner != self)
        return;
    App::TouchGestureEvents::Tap.Remove(&GestureLogTap);
    App::TouchGestureEvents::DoubleTap.Remove(&GestureLogDoubleTap);
    App::TouchGestureEvents::Rotate.Remove(&GestureLogRotate);
    App::TouchGestureEvents::Pan.Remove(&GestureLogPan);
    App::TouchGestureEvents::PinchZoom.Remove(&GestureLogPinch);
    App::TouchGestureEvents::Drag.Remove(&GestureLogDrag);
    App::TouchGestureEvents::GestureEvent.Remove(&GestureLogSwipe);
    s_GestureLog.manager.reset();
    s_GestureLog.owner = nullptr;
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_GestureLog, Sample::GestureLog, kGestureLogAssembly, "public class Sample.GestureLog : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(frame, "private")
    KAVRIN_FIELD(allowInput, "public")
    KAVRIN_METHOD(GestureLog_ctor, "public .ctor()")
    KAVRIN_METHOD(GestureLog_Awake, "private Awake()")
    KAVRIN_METHOD(GestureLog_Start, "private Start()")
    KAVRIN_METHOD(GestureLog_Update, "private Update()")
    KAVRIN_METHOD(GestureLog_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(GestureLog_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()
