// App.TouchDriver: the scene component that runs a touch driver.

#include "Scripts/App/Input/TouchDriverBehaviour.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// The driver and the drag recogniser it feeds: the drag's start and end become the driver's events.
struct OwnedTouchDriver
{
    // Members are destroyed in reverse order, so the recogniser, declared first, outlives the
    // driver that was given its address.
    DragTouchRecognizer drag;
    TouchDriver driver;

    OwnedTouchDriver() { driver.Add(&drag); }
};

// A handle of 0 turns into a null pointer, which is how callers learn that no driver exists.
OwnedTouchDriver* TouchDriverOwned(TouchDriverBehaviour* self) { return reinterpret_cast<OwnedTouchDriver*>(static_cast<intptr_t>(self->driverHandle)); }
}

void TouchDriverBehaviour_Awake(TouchDriverBehaviour* self)
{
    // A repeated Awake keeps the existing pair instead of leaking it.
    if (self->driverHandle == 0)
        self->driverHandle = static_cast<int64_t>(reinterpret_cast<intptr_t>(new OwnedTouchDriver()));
}

void TouchDriverBehaviour_Update(TouchDriverBehaviour* self)
{
    if (OwnedTouchDriver* owned = TouchDriverOwned(self))
        owned->driver.Update();
}

void TouchDriverBehaviour_OnDestroy(TouchDriverBehaviour* self)
{
    // Deleting null does nothing, so this also holds when Awake never ran.
    delete TouchDriverOwned(self);
    // Clearing the handle makes a later Update or GetDriver see null rather than freed memory.
    self->driverHandle = 0;
}

TouchDriver* TouchDriverBehaviour_GetDriver(TouchDriverBehaviour* self)
{
    OwnedTouchDriver* owned = TouchDriverOwned(self);
    // The driver is not the first member, so its address must not be formed from a null owner. The
    // result is borrowed and dies in OnDestroy.
    return owned != nullptr ? &owned->driver : nullptr;
}
}

KAVRIN_BEGIN_CLASS(App_TouchDriver, App::TouchDriverBehaviour, App::kAppScriptAssembly, "public class App.TouchDriver : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(driverHandle, "private")
    KAVRIN_METHOD(App::TouchDriverBehaviour_Awake, "private Awake()")
    KAVRIN_METHOD(App::TouchDriverBehaviour_Update, "private Update()")
    KAVRIN_METHOD(App::TouchDriverBehaviour_OnDestroy, "private OnDestroy()")
KAVRIN_END_CLASS()
