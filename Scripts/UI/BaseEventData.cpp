// ZolvaEngine.EventSystems.BaseEventData: the record every handler function receives; the pointer,
// axis and other records derive from it.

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
void BaseEventData_ctor(BaseEventData*) {}
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseEventData, BaseEventData, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.BaseEventData : ZolvaEngine.EventSystems.AbstractEventData")
    KAVRIN_METHOD(BaseEventData_ctor, "public .ctor()")
KAVRIN_END_CLASS()
