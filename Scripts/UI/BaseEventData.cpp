// ZolvaEngine.EventSystems.BaseEventData: the record every handler function receives, bound to the
// event system that made it; the pointer, axis and other records derive from it.

#include "Scripts/UI/UI.h"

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
KAVRIN_END_CLASS()
