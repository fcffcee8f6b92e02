// ZolvaEngine.EventSystems.HandlerFunction<T>: the call the dispatcher makes on each handler of a
// kind, with the event record. One shared instance serves every handler interface.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_EventSystems_HandlerFunction_1, ZolvaEngine::kUIAssembly,
                        "public sealed class ZolvaEngine.EventSystems.HandlerFunction<T1> : System.MulticastDelegate")
    KAVRIN_ABSTRACT("public virtual void Invoke(T1 handler, ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_EventSystems_HandlerFunction_Object, HandlerFunction, ZolvaEngine::kUIAssembly,
                "public sealed class ZolvaEngine.EventSystems.HandlerFunction`1<object>", void(kavrin::Object*, BaseEventData*))
