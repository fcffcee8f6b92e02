#pragma once

// The UI widget library's script classes ("ZolvaEngine.UI.dll") that the event dispatch stands on:
// the event records' base, the handler marker interface, the handler function delegate, the reuse
// pools and the dispatcher `EventHandlerDispatch`.
//
// Generic members are registered as texts and implemented by C++ functions that take the class of
// T (the handler interface), as the core module's typed lookups are. Other code knows the same
// names as ExecuteEvents (Execute, ExecuteHierarchy, GetEventHandler, CanHandleEvent, GetEventList,
// ShouldSendToComponent, ValidateEventData, EventFunction) and ObjectPool/ListPool (Get, Release);
// the aliases at the end of this header keep those callers compiling against the one set here.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"

namespace ZolvaEngine
{
inline constexpr const char kUIAssembly[] = "ZolvaEngine.UI.dll";

namespace EventSystems
{
// The event records handed to handlers: a used flag, and the base every record derives from.
struct AbstractEventData
{
    kavrin::Object header;
    bool m_Used;
};

struct BaseEventData
{
    AbstractEventData base;
};

// HandlerFunction<T>: (handler, event data) -> nothing. One shared instance serves every reference T.
struct HandlerFunction
{
    kavrin::corlib::Delegate base;
};

using HandlerList = kavrin::List<kavrin::Object*>;
using ComponentList = kavrin::List<Component*>;
using TransformList = kavrin::List<Transform*>;

AbstractEventData* AbstractEventData_New();
BaseEventData* BaseEventData_New();
void AbstractEventData_Reset(AbstractEventData* self);
void AbstractEventData_Use(AbstractEventData* self);
bool AbstractEventData_get_used(AbstractEventData* self);

// The dispatcher. `handlerType` is the class of T (an interface or class handlers implement).
bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType);
GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerFunction* function,
                                               kavrin::Class* handlerType);
GameObject* EventHandlerDispatch_FindHandlerUpward(GameObject* root, kavrin::Class* handlerType);
bool EventHandlerDispatch_CanHandle(GameObject* gameObject, kavrin::Class* handlerType);
void EventHandlerDispatch_CollectHandlers(GameObject* gameObject, HandlerList* results, kavrin::Class* handlerType);
bool EventHandlerDispatch_IsActiveHandler(Component* component, kavrin::Class* handlerType);
kavrin::Object* EventHandlerDispatch_EventDataAs(BaseEventData* eventData, kavrin::Class* handlerType);
void EventHandlerDispatch_GetEventChain(GameObject* root, TransformList* chain);
}

namespace UI
{
// ReusePool<T>: a stack of reusable objects with optional callbacks on take and give-back. The
// shared reference instance is registered once (over System.Object); each pool records the class
// of the elements it constructs.
struct ReusePool
{
    kavrin::Object header;
    kavrin::ArrayOf<kavrin::Object*>* m_Stack;
    int32_t m_StackCount;
    Events::EventCallback1<kavrin::Object*>* m_ActionOnGet;
    Events::EventCallback1<kavrin::Object*>* m_ActionOnRelease;
    int32_t countAll;
    intptr_t m_ElementClass;
};

ReusePool* ReusePool_New(kavrin::Class* elementClass, Events::EventCallback1<kavrin::Object*>* actionOnGet,
                         Events::EventCallback1<kavrin::Object*>* actionOnRelease);
kavrin::Object* ReusePool_Take(ReusePool* self);
void ReusePool_GiveBack(ReusePool* self, kavrin::Object* element);
int32_t ReusePool_get_countAll(ReusePool* self);
int32_t ReusePool_get_countActive(ReusePool* self);
int32_t ReusePool_get_countInactive(ReusePool* self);

// The process-wide pool of component lists: always hands out an empty list, empties lists given back.
EventSystems::ComponentList* ComponentListPool_Take();
void ComponentListPool_GiveBack(EventSystems::ComponentList* list);
ReusePool* ComponentListPool_Pool();

// The drop-down widget's get-or-add: the game object's component of `t`, added when it has none
// (or only a destroyed one).
inline Component* ComponentOrNew(GameObject* gameObject, kavrin::Class* t)
{
    Component* found = GameObject_GetComponentOf(gameObject, t);
    if (Object_op_Inequality(reinterpret_cast<Object*>(found), nullptr))
        return found;
    return GameObject_AddComponentOf(gameObject, t);
}
}

namespace EventSystems
{
// The dispatcher's shared pool of handler lists.
UI::ReusePool* EventHandlerDispatch_HandlerListPool();

// Names other code uses for the same operations.
inline bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* t)
{
    return EventHandlerDispatch_Execute(target, eventData, function, t);
}
inline GameObject* ExecuteEvents_ExecuteHierarchy(GameObject* root, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* t)
{
    return EventHandlerDispatch_ExecuteUpward(root, eventData, function, t);
}
inline GameObject* ExecuteEvents_GetEventHandler(GameObject* root, kavrin::Class* t) { return EventHandlerDispatch_FindHandlerUpward(root, t); }
inline bool ExecuteEvents_CanHandleEvent(GameObject* gameObject, kavrin::Class* t) { return EventHandlerDispatch_CanHandle(gameObject, t); }
inline void ExecuteEvents_GetEventList(GameObject* gameObject, HandlerList* results, kavrin::Class* t)
{
    EventHandlerDispatch_CollectHandlers(gameObject, results, t);
}
inline bool ExecuteEvents_ShouldSendToComponent(Component* component, kavrin::Class* t) { return EventHandlerDispatch_IsActiveHandler(component, t); }
inline kavrin::Object* ExecuteEvents_ValidateEventData(BaseEventData* eventData, kavrin::Class* t) { return EventHandlerDispatch_EventDataAs(eventData, t); }
using EventFunction = HandlerFunction;
}

namespace UI
{
inline kavrin::Object* ObjectPool_Get(ReusePool* self) { return ReusePool_Take(self); }
inline void ObjectPool_Release(ReusePool* self, kavrin::Object* element) { ReusePool_GiveBack(self, element); }
inline EventSystems::ComponentList* ListPool_Get() { return ComponentListPool_Take(); }
inline void ListPool_Release(EventSystems::ComponentList* list) { ComponentListPool_GiveBack(list); }
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_AbstractEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_BaseEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IEventSystemHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_HandlerFunction_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventHandlerDispatch);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ReusePool_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ComponentListPool);
KAVRIN_DECLARE_CLASS(List_IEventSystemHandler);
KAVRIN_DECLARE_CLASS(List_UIComponent);
KAVRIN_DECLARE_CLASS(List_UITransform);
