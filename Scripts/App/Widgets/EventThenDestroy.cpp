// App.EventThenDestroy: one event, then gone.

#include "Scripts/App/Widgets/EventThenDestroy.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Gives each new component an event of its own and, when fired, invokes it and then destroys the
// component, reaching the event's methods by name through the runtime.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);

namespace App
{
void EventThenDestroy_ctor(EventThenDestroy* self)
{
    self->onFire = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    // The constructor is invoked as a separate step after the object is created. The lookup result
    // is static, so it is made once and shared by all instances.
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
    kavrin_runtime_invoke(ctor, self->onFire, nullptr, nullptr);
}

void EventThenDestroy_Fire(EventThenDestroy* self)
{
    if (self->onFire != nullptr)
    {
        static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
        kavrin_runtime_invoke(invoke, self->onFire, nullptr, nullptr);
    }
    // Destruction is requested after the invoke, so the listeners run while the component still
    // exists, and it is requested even when no event is set.
    ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(self));
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_EventThenDestroy, EventThenDestroy, kAppScriptAssembly, "public class App.EventThenDestroy : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(onFire, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(EventThenDestroy_ctor, "public .ctor()")
    KAVRIN_METHOD(EventThenDestroy_Fire, "public Fire()")
KAVRIN_END_CLASS()
