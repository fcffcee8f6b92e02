// ZolvaEngine.EventSystems.EventHandlerDispatch: delivers one kind of event (a handler interface T)
// to the handler components of a game object, or of the first object up its parent chain that has
// any. A handler that fails, or a listed component that is not a T, is logged and skipped: no
// exception leaves a dispatch and every handler gets its call. Handler lists come from a pool and
// the parent chain goes into one kept list, so a warm dispatch allocates nothing.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
struct EventHandlerDispatchStatics
{
    UI::ObjectPool* s_HandlerListPool;
    TransformList* s_InternalTransformList;
};

EventHandlerDispatchStatics* Statics()
{
    return kavrin::ClassStatics<EventHandlerDispatchStatics>(ZolvaEngine_EventSystems_EventHandlerDispatch);
}

void EventHandlerDispatch_ClearOnGiveBack(kavrin::Object* list) { kavrin::list_detail::Clear(reinterpret_cast<HandlerList*>(list)); }

void EventHandlerDispatch_cctor()
{
    kavrin::Method* clear = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventHandlerDispatch, "ClearOnGiveBack", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    EventHandlerDispatchStatics* statics = Statics();
    statics->s_HandlerListPool = UI::ObjectPool_New(List_IEventSystemHandler, nullptr, onRelease);
    auto* chain = reinterpret_cast<TransformList*>(kavrin_object_new(List_UITransform));
    kavrin::list_detail::CtorCapacity(chain, 30);
    statics->s_InternalTransformList = chain;
}

// A list borrowed from a pool and given back on every way out.
struct BorrowedHandlers
{
    BorrowedHandlers() : list(reinterpret_cast<HandlerList*>(UI::ObjectPool_Get(Statics()->s_HandlerListPool))) {}
    ~BorrowedHandlers() { UI::ObjectPool_Release(Statics()->s_HandlerListPool, reinterpret_cast<kavrin::Object*>(list)); }
    BorrowedHandlers(const BorrowedHandlers&) = delete;
    BorrowedHandlers& operator=(const BorrowedHandlers&) = delete;
    HandlerList* list;
};

struct BorrowedComponents
{
    BorrowedComponents() : list(UI::ListPool_Get()) {}
    ~BorrowedComponents() { UI::ListPool_Release(list); }
    BorrowedComponents(const BorrowedComponents&) = delete;
    BorrowedComponents& operator=(const BorrowedComponents&) = delete;
    ComponentList* list;
};

template <class T>
bool IsAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}
}

bool EventHandlerDispatch_IsActiveHandler(Component* component, kavrin::Class* handlerType)
{
    if (component == nullptr || kavrin_object_isinst(&component->base.header, handlerType) == nullptr)
        return false;
    if (kavrin_object_isinst(&component->base.header, ZolvaEngine_Behaviour) != nullptr && IsAlive(component))
    {
        const bool isActiveAndEnabled = Behaviour_get_isActiveAndEnabled(reinterpret_cast<Behaviour*>(component));
        return isActiveAndEnabled;
    }
    return true;
}

void EventHandlerDispatch_CollectHandlers(GameObject* gameObject, HandlerList* results, kavrin::Class* handlerType)
{
    if (results == nullptr)
        kavrin_raise_argument("The list to collect handlers into is null.", "results");
    if (!IsAlive(gameObject) || !GameObject_get_activeInHierarchy(gameObject))
        return;
    BorrowedComponents components;
    GameObject_GetComponentsOfIntoList(gameObject, ZolvaEngine_Component, reinterpret_cast<kavrin::Object*>(components.list));
    const int32_t count = kavrin::list_detail::GetCount(components.list);
    for (int32_t i = 0; i < count; ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        if (EventHandlerDispatch_IsActiveHandler(component, handlerType))
            kavrin::list_detail::Add(results, kavrin_object_castclass(&component->base.header, ZolvaEngine_EventSystems_IEventSystemHandler));
    }
}

bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType)
{
    BorrowedHandlers handlers;
    EventHandlerDispatch_CollectHandlers(target, handlers.list, handlerType);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(handlers.list); ++i)
    {
        kavrin::Object* element = kavrin::list_detail::GetItem(handlers.list, i);
        kavrin::Object* handler = nullptr;
        try
        {
            handler = kavrin_object_castclass(element, handlerType);
        }
        catch (const kavrin::ManagedException& failure)
        {
            kavrin::String* message = TextFormat_FormatClassNames("The handler list held a component of type {1} where {0} was expected.",
                                                     handlerType, kavrin_object_get_class(element));
            auto* wrapped = reinterpret_cast<kavrin::corlib::Exception*>(
                kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "Exception", ScriptText(message).c_str()));
            wrapped->_innerException = reinterpret_cast<kavrin::corlib::Exception*>(failure.exception());
            Debug_LogException(wrapped);
            continue;
        }
        try
        {
            kavrin::InvokeDelegate<void>(function ? &function->base : nullptr, handler, eventData);
        }
        catch (const kavrin::ManagedException& failure)
        {
            Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(failure.exception()));
        }
    }
    return kavrin::list_detail::GetCount(handlers.list) > 0;
}

bool EventHandlerDispatch_CanHandle(GameObject* gameObject, kavrin::Class* handlerType)
{
    BorrowedHandlers handlers;
    EventHandlerDispatch_CollectHandlers(gameObject, handlers.list, handlerType);
    return kavrin::list_detail::GetCount(handlers.list) != 0;
}

void EventHandlerDispatch_GetEventChain(GameObject* root, TransformList* chain)
{
    kavrin::list_detail::Clear(chain);
    if (!IsAlive(root))
        return;
    for (Transform* t = GameObject_get_transform(root); t != nullptr && IsAlive(t); t = Transform_get_parent(t))
        kavrin::list_detail::Add(chain, t);
}

GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType)
{
    TransformList* chain = Statics()->s_InternalTransformList;
    EventHandlerDispatch_GetEventChain(root, chain);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(chain); ++i)
    {
        GameObject* gameObject = Component_get_gameObject(&kavrin::list_detail::GetItem(chain, i)->base);
        if (EventHandlerDispatch_Execute(gameObject, eventData, function, handlerType))
            return gameObject;
    }
    return nullptr;
}

GameObject* EventHandlerDispatch_FindHandlerUpward(GameObject* root, kavrin::Class* handlerType)
{
    if (!IsAlive(root))
        return nullptr;
    for (Transform* t = GameObject_get_transform(root); t != nullptr && IsAlive(t); t = Transform_get_parent(t))
    {
        GameObject* gameObject = Component_get_gameObject(&t->base);
        if (EventHandlerDispatch_CanHandle(gameObject, handlerType))
            return gameObject;
    }
    return nullptr;
}

kavrin::Object* EventHandlerDispatch_EventDataAs(BaseEventData* eventData, kavrin::Class* handlerType)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();  // the record's type cannot be read
    if (kavrin_object_isinst(&eventData->base.header, handlerType) != nullptr)
        return &eventData->base.header;
    kavrin::String* message =
        TextFormat_FormatClassNames("Event data of type {0} was passed where {1} is expected.", kavrin_object_get_class(&eventData->base.header), handlerType);
    kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "ArgumentException", ScriptText(message).c_str()));
}

UI::ObjectPool* EventHandlerDispatch_HandlerListPool() { return Statics()->s_HandlerListPool; }
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventHandlerDispatch, kavrin::Object, ZolvaEngine::kUIAssembly,
                   "public static class ZolvaEngine.EventSystems.EventHandlerDispatch")
    KAVRIN_STATICS(EventHandlerDispatchStatics)
    KAVRIN_STATIC_FIELD(s_HandlerListPool, "private static readonly")
    KAVRIN_STATIC_FIELD(s_InternalTransformList, "private static readonly")
    KAVRIN_METHOD(EventHandlerDispatch_cctor, ".cctor()")
    KAVRIN_METHOD(EventHandlerDispatch_ClearOnGiveBack, "private static ClearOnGiveBack(list)")
    KAVRIN_METHOD(EventHandlerDispatch_GetEventChain, "private static GetEventChain(root, eventChain)")
    KAVRIN_ABSTRACT("public static bool Execute<T>(ZolvaEngine.GameObject target, ZolvaEngine.EventSystems.BaseEventData eventData, "
                    "ZolvaEngine.EventSystems.HandlerFunction<T> functor)")
    KAVRIN_ABSTRACT("public static ZolvaEngine.GameObject ExecuteUpward<T>(ZolvaEngine.GameObject root, "
                    "ZolvaEngine.EventSystems.BaseEventData eventData, ZolvaEngine.EventSystems.HandlerFunction<T> callbackFunction)")
    KAVRIN_ABSTRACT("public static ZolvaEngine.GameObject FindHandlerUpward<T>(ZolvaEngine.GameObject root)")
    KAVRIN_ABSTRACT("public static bool CanHandle<T>(ZolvaEngine.GameObject go)")
    KAVRIN_ABSTRACT("private static void CollectHandlers<T>(ZolvaEngine.GameObject go, "
                    "System.Collections.Generic.List<ZolvaEngine.EventSystems.IEventSystemHandler> results)")
    KAVRIN_ABSTRACT("private static bool IsActiveHandler<T>(ZolvaEngine.Component component)")
    KAVRIN_ABSTRACT("public static T EventDataAs<T>(ZolvaEngine.EventSystems.BaseEventData data)")
KAVRIN_END_CLASS()
