// ZolvaEngine.EventSystems.IEventSystemHandler: the marker every handler interface derives from; the
// dispatcher's handler lists hold components as this interface.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_IEventSystemHandler, ZolvaEngine::kUIAssembly,
                        "public interface ZolvaEngine.EventSystems.IEventSystemHandler")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_IEventSystemHandler, kavrin::Object*, "ZolvaEngine.EventSystems.IEventSystemHandler", ZolvaEngine::kUIAssembly)
