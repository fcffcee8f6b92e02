// ZolvaEngine.EventSystems.AbstractEventData: the used flag every event record carries; a handler
// marks a record used so that later handlers and the sender can tell it was consumed.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace EventSystems
{
AbstractEventData* AbstractEventData_New()
{
    return reinterpret_cast<AbstractEventData*>(kavrin_object_new(ZolvaEngine_EventSystems_AbstractEventData));
}
void AbstractEventData_Reset(AbstractEventData* self) { self->m_Used = false; }
void AbstractEventData_Use(AbstractEventData* self) { self->m_Used = true; }
bool AbstractEventData_get_used(AbstractEventData* self) { return self->m_Used; }

namespace
{
void AbstractEventData_ctor(AbstractEventData*) {}
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_AbstractEventData, AbstractEventData, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.EventSystems.AbstractEventData")
    KAVRIN_FIELD(m_Used, "protected")
    KAVRIN_METHOD(AbstractEventData_ctor, "protected .ctor()")
    KAVRIN_METHOD(AbstractEventData_Reset, "public virtual Reset()")
    KAVRIN_METHOD(AbstractEventData_Use, "public virtual Use()")
    KAVRIN_METHOD(AbstractEventData_get_used, "public virtual get_used()")
KAVRIN_END_CLASS()
