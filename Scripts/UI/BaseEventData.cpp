// ZolvaEngine.EventSystems.BaseEventData: the record every handler function receives, bound to the
// event system that made it; the pointer, axis and other records derive from it.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace EventSystems
{
BaseEventData* BaseEventData_New()
{
    return reinterpret_cast<BaseEventData*>(kavrin_object_new(ZolvaEngine_EventSystems_BaseEventData));
}

namespace
{
void BaseEventData_ctor(BaseEventData* self, kavrin::Object* eventSystem) { self->m_EventSystem = eventSystem; }
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseEventData, BaseEventData, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.BaseEventData : ZolvaEngine.EventSystems.AbstractEventData")
    KAVRIN_FIELD(m_EventSystem, "protected readonly")
    KAVRIN_METHOD(BaseEventData_ctor, "public .ctor(eventSystem)")
    KAVRIN_METHOD(BaseEventData_get_currentInputModule, "public get_currentInputModule()")
    KAVRIN_METHOD(BaseEventData_get_selectedObject, "public get_selectedObject()")
    KAVRIN_METHOD(BaseEventData_set_selectedObject, "public set_selectedObject(value)")
KAVRIN_END_CLASS()
