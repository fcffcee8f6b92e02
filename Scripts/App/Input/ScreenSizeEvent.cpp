// App.ScreenSizeEvent: an event raised at wake-up on matching screens only.

#include "Scripts/App/Input/MarginTouchPanel.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Raises the event at wake-up when the shared screen-condition Awake returns true and an event is
// set. The cast needs this struct to begin with the layout of ScreenConditionBehaviour. Invoke is
// looked up on the event's runtime class, so derived events work too.
void ScreenSizeEvent_Awake(ScreenSizeEvent* self)
{
    if (!SingletonBehaviour2_Awake(reinterpret_cast<ScreenConditionBehaviour*>(self)) || self->onMatch == nullptr)
        return;
    kavrin::Object* event = &self->onMatch->base.header;
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(kavrin_object_get_class(event), "Invoke", 0), event);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ScreenSizeEvent, ScreenSizeEvent, kAppScriptAssembly, "public class App.ScreenSizeEvent : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(invert, "public")
    KAVRIN_FIELD(onMatch, "public")
    KAVRIN_METHOD(ScreenSizeEvent_Awake, "private Awake()")
KAVRIN_END_CLASS()
