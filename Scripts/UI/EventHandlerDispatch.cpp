// ZolvaEngine.EventSystems.EventHandlerDispatch: delivers one kind of event (a handler interface T)
// to the handler components of a game object, or of the first object up its parent chain that has
// any. A handler that fails, or a listed component that is not a T, is logged and skipped: no
// exception leaves a dispatch and every handler gets its call. Handler lists come from a pool and
// the parent chain goes into one kept list, so a warm dispatch allocates nothing. The seventeen
// handler functions of the library's own kinds are made once, with the pool, by the static
// constructor.

#include "Scripts/UI/EventSystem.h"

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
// Static storage of the class, laid out to match the static fields registered at the end. A kind's
// number does not index this struct: kinds reach their field through the pointer-to-member table
// below, so the order of fields here does not decide which function a kind gets.
struct EventHandlerDispatchStatics
{
    HandlerFunction* s_PointerEnterHandler;
    HandlerFunction* s_PointerExitHandler;
    HandlerFunction* s_PointerDownHandler;
    HandlerFunction* s_PointerUpHandler;
    HandlerFunction* s_PointerClickHandler;
    HandlerFunction* s_InitializePotentialDrag;
    HandlerFunction* s_BeginDragHandler;
    HandlerFunction* s_DragHandler;
    HandlerFunction* s_EndDragHandler;
    HandlerFunction* s_DropHandler;
    HandlerFunction* s_ScrollHandler;
    HandlerFunction* s_UpdateSelectedHandler;
    HandlerFunction* s_SelectHandler;
    HandlerFunction* s_DeselectHandler;
    HandlerFunction* s_MoveHandler;
    HandlerFunction* s_SubmitHandler;
    HandlerFunction* s_CancelHandler;
    // Lends the handler lists that one dispatch or one query fills. Each call borrows its own
    // list, so a handler that starts another dispatch does not disturb the list being walked.
    UI::ObjectPool* s_HandlerListPool;
    // One list shared by all upward dispatches and refilled at the start of each. What it holds is
    // valid until the next upward dispatch begins.
    TransformList* s_InternalTransformList;
};

EventHandlerDispatchStatics* Statics()
{
    return kavrin::ClassStatics<EventHandlerDispatchStatics>(ZolvaEngine_EventSystems_EventHandlerDispatch);
}

// Release callback of the handler list pool. CollectHandlers appends without clearing, so a list
// that went back full would hand its old handlers to the next borrower. It is registered as a
// script method below because the static constructor finds it by name.
void EventHandlerDispatch_ClearOnGiveBack(kavrin::Object* list) { kavrin::list_detail::Clear(reinterpret_cast<HandlerList*>(list)); }

// The seventeen handler functions, in kind order, as stored fields.
HandlerFunction* EventHandlerDispatchStatics::*const kEventHandlerDispatchFunctionFields[kHandlerKindCount] = {
    &EventHandlerDispatchStatics::s_PointerEnterHandler,
    &EventHandlerDispatchStatics::s_PointerExitHandler,
    &EventHandlerDispatchStatics::s_PointerDownHandler,
    &EventHandlerDispatchStatics::s_PointerUpHandler,
    &EventHandlerDispatchStatics::s_PointerClickHandler,
    &EventHandlerDispatchStatics::s_InitializePotentialDrag,
    &EventHandlerDispatchStatics::s_BeginDragHandler,
    &EventHandlerDispatchStatics::s_DragHandler,
    &EventHandlerDispatchStatics::s_EndDragHandler,
    &EventHandlerDispatchStatics::s_DropHandler,
    &EventHandlerDispatchStatics::s_ScrollHandler,
    &EventHandlerDispatchStatics::s_UpdateSelectedHandler,
    &EventHandlerDispatchStatics::s_SelectHandler,
    &EventHandlerDispatchStatics::s_DeselectHandler,
    &EventHandlerDispatchStatics::s_MoveHandler,
    &EventHandlerDispatchStatics::s_SubmitHandler,
    &EventHandlerDispatchStatics::s_CancelHandler,
};

// Script names of the function bodies, matched by index with the field table above: entry 5,
// ExecuteInitializePotentialDrag, fills s_InitializePotentialDrag. Each string must equal the name
// in the registration block, since the static constructor looks the bodies up by these strings.
const char* const kEventHandlerDispatchFunctionNames[kHandlerKindCount] = {
    "ExecutePointerEnter",
    "ExecutePointerExit",
    "ExecutePointerDown",
    "ExecutePointerUp",
    "ExecutePointerClick",
    "ExecuteInitializePotentialDrag",
    "ExecuteBeginDrag",
    "ExecuteDrag",
    "ExecuteEndDrag",
    "ExecuteDrop",
    "ExecuteScroll",
    "ExecuteUpdateSelected",
    "ExecuteSelect",
    "ExecuteDeselect",
    "ExecuteMove",
    "ExecuteSubmit",
    "ExecuteCancel",
};

// Maps a kind to its handler interface without a range check, so callers must test the kind first;
// a value outside the table would read past its end.
kavrin::Class* EventHandlerDispatchInterface(HandlerKind kind)
{
    // The table holds addresses of the class references and follows them at the call, so no class
    // is read while the table itself is being set up.
    static const kavrin::ClassRef* const interfaces[kHandlerKindCount] = {
        &ZolvaEngine_EventSystems_IPointerEnterHandler,
        &ZolvaEngine_EventSystems_IPointerExitHandler,
        &ZolvaEngine_EventSystems_IPointerDownHandler,
        &ZolvaEngine_EventSystems_IPointerUpHandler,
        &ZolvaEngine_EventSystems_IPointerClickHandler,
        &ZolvaEngine_EventSystems_IInitializePotentialDragHandler,
        &ZolvaEngine_EventSystems_IBeginDragHandler,
        &ZolvaEngine_EventSystems_IDragHandler,
        &ZolvaEngine_EventSystems_IEndDragHandler,
        &ZolvaEngine_EventSystems_IDropHandler,
        &ZolvaEngine_EventSystems_IScrollHandler,
        &ZolvaEngine_EventSystems_IUpdateSelectedHandler,
        &ZolvaEngine_EventSystems_ISelectHandler,
        &ZolvaEngine_EventSystems_IDeselectHandler,
        &ZolvaEngine_EventSystems_IMoveHandler,
        &ZolvaEngine_EventSystems_ISubmitHandler,
        &ZolvaEngine_EventSystems_ICancelHandler,
    };
    return *interfaces[static_cast<int32_t>(kind)];
}

// Compares as a signed number, so negative values are refused as well as large ones: with
// seventeen kinds, 0 to 16 pass while -1 and 17 fail. The public functions taking a kind rely on
// this before they index any table.
bool EventHandlerDispatchKindInRange(HandlerKind kind)
{
    return static_cast<int32_t>(kind) >= 0 && static_cast<int32_t>(kind) < kHandlerKindCount;
}

// The record class a kind's method takes; the kinds taking the base record pass it unchecked.
kavrin::Class* EventHandlerDispatchRecordClass(HandlerKind kind)
{
    // The default branch covers the eleven kinds from PointerEnter to Scroll. A new kind lands
    // there too and would demand a PointerEventData, so one that carries another record needs its
    // own case.
    switch (kind)
    {
    case HandlerKind::UpdateSelected:
    case HandlerKind::Select:
    case HandlerKind::Deselect:
    case HandlerKind::Submit:
    case HandlerKind::Cancel:
        return nullptr;
    case HandlerKind::Move:
        return ZolvaEngine_EventSystems_AxisEventData;
    default:
        return ZolvaEngine_EventSystems_PointerEventData;
    }
}

// The body of every stored function: narrow the record, then call the interface method.
template <HandlerKind Kind>
void EventHandlerDispatch_ExecuteKind(kavrin::Object* handler, BaseEventData* eventData)
{
    // The kind is a template argument, which gives each kind a separate function that can be
    // registered under its own script name and wrapped in a delegate.
    kavrin::Class* recordClass = EventHandlerDispatchRecordClass(Kind);
    // With a record class set, a null or mismatched record raises here, before the handler is
    // reached. For the five kinds without one, the record goes to the handler as it is, null
    // included.
    kavrin::Object* record = recordClass ? EventHandlerDispatch_EventDataAs(eventData, recordClass) : reinterpret_cast<kavrin::Object*>(eventData);
    kavrin::CallVirtual<void>(EventHandlerDispatch_InterfaceMethodOf(Kind), handler, record);
}

// Builds the shared state in two parts: first one delegate per kind, stored through the two
// parallel tables, then the list pool and the chain list. The functions further down read these
// statics without checking them, so they depend on this having run.
void EventHandlerDispatch_cctor()
{
    EventHandlerDispatchStatics* functions = Statics();
    for (int32_t i = 0; i < kHandlerKindCount; ++i)
    {
        // The 2 is the parameter count, handler and eventData, and must agree with the registered
        // bodies.
        kavrin::Method* body = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventHandlerDispatch, kEventHandlerDispatchFunctionNames[i], 2);
        // The bodies are static, so the delegates have no target object. All kinds share one
        // delegate class over plain objects; the narrowing to the right record happens inside each
        // body.
        functions->*kEventHandlerDispatchFunctionFields[i] =
            reinterpret_cast<HandlerFunction*>(kavrin_delegate_new(ZolvaEngine_EventSystems_HandlerFunction_Object, nullptr, body));
    }
    kavrin::Method* clear = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventHandlerDispatch, "ClearOnGiveBack", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    EventHandlerDispatchStatics* statics = Statics();
    // There is no callback for taking a list, only one for giving it back, so lists are emptied on
    // return and lie in the pool empty.
    statics->s_HandlerListPool = UI::ObjectPool_New(List_IEventSystemHandler, nullptr, onRelease);
    auto* chain = reinterpret_cast<TransformList*>(kavrin_object_new(List_UITransform));
    // Room for 30 transforms up front: an object nested up to 30 levels deep, itself included,
    // fits without the list growing. A deeper one makes the list grow, and the larger storage then
    // stays for later calls.
    kavrin::list_detail::CtorCapacity(chain, 30);
    statics->s_InternalTransformList = chain;
}

// A list borrowed from a pool and given back on every way out.
struct BorrowedHandlers
{
    // Takes the list as the object is constructed, so a function that declares one holds its list
    // until it leaves the scope.
    BorrowedHandlers() : list(reinterpret_cast<HandlerList*>(UI::ObjectPool_Get(Statics()->s_HandlerListPool))) {}
    // Runs on a normal return and while an exception unwinds. Giving the list back also clears it,
    // so its count has to be read before this point; the return expressions below are evaluated
    // before the destructor runs.
    ~BorrowedHandlers() { UI::ObjectPool_Release(Statics()->s_HandlerListPool, reinterpret_cast<kavrin::Object*>(list)); }
    // A copy would give the same list back twice, and two later borrowers could then be filling
    // one list.
    BorrowedHandlers(const BorrowedHandlers&) = delete;
    BorrowedHandlers& operator=(const BorrowedHandlers&) = delete;
    HandlerList* list;
};

// The same borrowing for component lists, which come from the library's general list pool and not
// from the handler pool above.
struct BorrowedComponents
{
    BorrowedComponents() : list(UI::ListPool_Get()) {}
    ~BorrowedComponents() { UI::ListPool_Release(list); }
    BorrowedComponents(const BorrowedComponents&) = delete;
    BorrowedComponents& operator=(const BorrowedComponents&) = delete;
    ComponentList* list;
};

// Asks the engine's own object comparison instead of testing the pointer, so that operator decides
// what counts as no object. The cast lets one helper serve game objects, transforms and components
// alike.
template <class T>
bool IsAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}
}

// Decides whether one component takes part in a dispatch: it must implement the handler interface
// and, if it is a behaviour, be active and enabled.
bool EventHandlerDispatch_IsActiveHandler(Component* component, kavrin::Class* handlerType)
{
    // The null test comes first because the type test reads the component's header.
    if (component == nullptr || kavrin_object_isinst(&component->base.header, handlerType) == nullptr)
        return false;
    if (kavrin_object_isinst(&component->base.header, ZolvaEngine_Behaviour) != nullptr && IsAlive(component))
    {
        const bool isActiveAndEnabled = Behaviour_get_isActiveAndEnabled(reinterpret_cast<Behaviour*>(component));
        return isActiveAndEnabled;
    }
    // Components that are not behaviours have no enabled state to ask, so implementing the
    // interface is enough for them.
    return true;
}

// Appends the object's active handlers in the order the engine lists its components. Existing
// entries of the results list stay, so callers pass an empty one.
void EventHandlerDispatch_CollectHandlers(GameObject* gameObject, HandlerList* results, kavrin::Class* handlerType)
{
    if (results == nullptr)
        kavrin_raise_argument("The list to collect handlers into is null.", "results");
    // A missing object or one inactive in the hierarchy yields no handlers and is not an error.
    // Execute then returns false, and an upward walk goes on to the parent.
    if (!IsAlive(gameObject) || !GameObject_get_activeInHierarchy(gameObject))
        return;
    BorrowedComponents components;
    // Fetches every component and leaves the choice to IsActiveHandler, which tests the interface
    // and the enabled state together.
    GameObject_GetComponentsOfIntoList(gameObject, ZolvaEngine_Component, reinterpret_cast<kavrin::Object*>(components.list));
    const int32_t count = kavrin::list_detail::GetCount(components.list);
    for (int32_t i = 0; i < count; ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components.list, i);
        // The list's element type is the common handler interface, not the specific one, so a
        // single pool can serve all kinds. Execute narrows each element again before calling it.
        if (EventHandlerDispatch_IsActiveHandler(component, handlerType))
            kavrin::list_detail::Add(results, kavrin_object_castclass(&component->base.header, ZolvaEngine_EventSystems_IEventSystemHandler));
    }
}

// Calls the function for each active handler of the target. The handlers are gathered before the
// first call, so one that enables, disables or adds components during the dispatch does not change
// who is called in this round. They all receive the same record, so a change one makes to it is
// seen by the next.
bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType)
{
    BorrowedHandlers handlers;
    EventHandlerDispatch_CollectHandlers(target, handlers.list, handlerType);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(handlers.list); ++i)
    {
        kavrin::Object* element = kavrin::list_detail::GetItem(handlers.list, i);
        // Declared outside the try block so that the cast and the call have separate handling: a
        // failed cast is reported as a wrong list entry, a failed call as the handler's own error.
        kavrin::Object* handler = nullptr;
        try
        {
            handler = kavrin_object_castclass(element, handlerType);
        }
        catch (const kavrin::ManagedException& failure)
        {
            // The arguments run expected type first, actual type second, while the text names them
            // the other way round; the numbered placeholders put them in place.
            kavrin::String* message = TextFormat_FormatClassNames("The handler list held a component of type {1} where {0} was expected.",
                                                     handlerType, kavrin_object_get_class(element));
            auto* wrapped = reinterpret_cast<kavrin::corlib::Exception*>(
                kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "Exception", ScriptText(message).c_str()));
            // Keeps the cast failure as the inner exception, so the log shows both the plain
            // message and the original cause.
            wrapped->_innerException = reinterpret_cast<kavrin::corlib::Exception*>(failure.exception());
            Debug_LogException(wrapped);
            // Skips the call for this element and moves on to the next one.
            continue;
        }
        try
        {
            // The address of the base member is taken only from a function that exists; a null
            // function is handed on as a null delegate.
            kavrin::InvokeDelegate<void>(function ? &function->base : nullptr, handler, eventData);
        }
        catch (const kavrin::ManagedException& failure)
        {
            // The handler's exception is logged as it is, without a wrapper, and the loop
            // continues. An error raised while narrowing the record arrives here too, because that
            // happens inside the called function.
            Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(failure.exception()));
        }
    }
    // Reports whether handlers were found, not whether they succeeded: an object with two handlers
    // that both throw still gives true. An upward dispatch therefore stops at that object instead
    // of trying its parent.
    return kavrin::list_detail::GetCount(handlers.list) > 0;
}

// Gathers handlers by the same rules as Execute but calls none of them, so for an object in the
// same state the two give the same answer.
bool EventHandlerDispatch_CanHandle(GameObject* gameObject, kavrin::Class* handlerType)
{
    BorrowedHandlers handlers;
    EventHandlerDispatch_CollectHandlers(gameObject, handlers.list, handlerType);
    return kavrin::list_detail::GetCount(handlers.list) != 0;
}

// Fills the chain from the object itself at index 0 up to the topmost parent: for a label inside a
// button inside a panel it holds label, button, panel. Clearing comes before the test of the root,
// so a missing root leaves an empty chain and not the one from the previous call.
void EventHandlerDispatch_GetEventChain(GameObject* root, TransformList* chain)
{
    kavrin::list_detail::Clear(chain);
    if (!IsAlive(root))
        return;
    // The pointer test ends the walk at the topmost transform, and the engine comparison ends it
    // at a transform that no longer counts as an object.
    for (Transform* t = GameObject_get_transform(root); t != nullptr && IsAlive(t); t = Transform_get_parent(t))
        kavrin::list_detail::Add(chain, t);
}

// Tries the root first, then each parent, and returns the first object that had handlers for the
// event.
GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType)
{
    // The list is shared, so a handler that starts an upward dispatch of its own refills it while
    // this one is still running. The walk survives that because a handler can have run only where
    // Execute returns true, and the loop then returns without reading the list again.
    TransformList* chain = Statics()->s_InternalTransformList;
    EventHandlerDispatch_GetEventChain(root, chain);
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(chain); ++i)
    {
        // Held in a local because a handler may refill the chain during the next call, and the
        // object still has to be returned afterwards.
        GameObject* gameObject = Component_get_gameObject(&kavrin::list_detail::GetItem(chain, i)->base);
        if (EventHandlerDispatch_Execute(gameObject, eventData, function, handlerType))
            return gameObject;
    }
    // Reached when the root is missing or when no object on the path has an active handler.
    return nullptr;
}

// Finds the object that an upward dispatch from the same root would stop at, without sending
// anything. It follows the parents directly and leaves the shared chain list alone, so calling it
// from inside a handler does not disturb a dispatch in progress.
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

// Checks a record against the class a handler needs and returns the same object, not a copy. Here
// handlerType is the record class wanted, not a handler interface.
kavrin::Object* EventHandlerDispatch_EventDataAs(BaseEventData* eventData, kavrin::Class* handlerType)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();  // the record's type cannot be read
    // Derived record classes pass as well as the exact one.
    if (kavrin_object_isinst(&eventData->base.header, handlerType) != nullptr)
        return &eventData->base.header;
    kavrin::String* message =
        TextFormat_FormatClassNames("Event data of type {0} was passed where {1} is expected.", kavrin_object_get_class(&eventData->base.header), handlerType);
    // Raising does not return, which is why no value follows. In a dispatch Execute catches this:
    // sending Move with a record that is not an AxisEventData logs one such error per handler, and
    // Execute still returns true because the handlers were found.
    kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "ArgumentException", ScriptText(message).c_str()));
}

// Gives access to the pool itself. A list taken from it has to be released to the same pool, since
// it is cleared at that moment.
UI::ObjectPool* EventHandlerDispatch_HandlerListPool() { return Statics()->s_HandlerListPool; }

// The checked form of the interface lookup: a kind out of range gives null instead of reading
// outside the table.
kavrin::Class* EventHandlerDispatch_InterfaceOf(HandlerKind kind)
{
    return EventHandlerDispatchKindInRange(kind) ? EventHandlerDispatchInterface(kind) : nullptr;
}

// Finds the single method of a kind's interface and remembers it, so the search by name is done
// once per kind and later calls read the cached entry.
kavrin::Method* EventHandlerDispatch_InterfaceMethodOf(HandlerKind kind)
{
    static kavrin::Method* methods[kHandlerKindCount] = {};
    if (!EventHandlerDispatchKindInRange(kind))
        return nullptr;
    // A reference into the cache, so the assignment below stores the result for the next call.
    kavrin::Method*& method = methods[static_cast<int32_t>(kind)];
    static const char* const names[kHandlerKindCount] = {
        "OnPointerEnter",
        "OnPointerExit",
        "OnPointerDown",
        "OnPointerUp",
        "OnPointerClick",
        "OnInitializePotentialDrag",
        "OnBeginDrag",
        "OnDrag",
        "OnEndDrag",
        "OnDrop",
        "OnScroll",
        "OnUpdateSelected",
        "OnSelect",
        "OnDeselect",
        "OnMove",
        "OnSubmit",
        "OnCancel",
    };
    // The 1 is the parameter count, the record alone. A search that finds nothing leaves the entry
    // null, so the next call searches again.
    if (method == nullptr)
        method = kavrin_class_get_method_from_name(EventHandlerDispatchInterface(kind), names[static_cast<int32_t>(kind)], 1);
    return method;
}

// Reads the stored delegate through the pointer-to-member table, for example kind 0 from
// s_PointerEnterHandler. The same delegate is returned on each call, so using one allocates
// nothing.
HandlerFunction* EventHandlerDispatch_FunctionOf(HandlerKind kind)
{
    if (!EventHandlerDispatchKindInRange(kind))
        return nullptr;
    return Statics()->*kEventHandlerDispatchFunctionFields[static_cast<int32_t>(kind)];
}

// The forms taking a kind pick the function and the interface from the same number, so the two
// cannot disagree as they could when passed separately. The range test must come first because the
// interface lookup does not check its index.
bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerKind kind)
{
    if (!EventHandlerDispatchKindInRange(kind))
        return false;
    return EventHandlerDispatch_Execute(target, eventData, EventHandlerDispatch_FunctionOf(kind), EventHandlerDispatchInterface(kind));
}

// A kind out of range gives null, the same answer as when no object on the path handles the event.
GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerKind kind)
{
    if (!EventHandlerDispatchKindInRange(kind))
        return nullptr;
    return EventHandlerDispatch_ExecuteUpward(root, eventData, EventHandlerDispatch_FunctionOf(kind), EventHandlerDispatchInterface(kind));
}

// Needs the interface alone, since no function is called; an unknown kind is answered as not
// found.
GameObject* EventHandlerDispatch_FindHandlerUpward(GameObject* root, HandlerKind kind)
{
    if (!EventHandlerDispatchKindInRange(kind))
        return nullptr;
    return EventHandlerDispatch_FindHandlerUpward(root, EventHandlerDispatchInterface(kind));
}

// An unknown kind counts as not handled, in line with Execute returning false for it.
bool EventHandlerDispatch_CanHandle(GameObject* gameObject, HandlerKind kind)
{
    if (!EventHandlerDispatchKindInRange(kind))
        return false;
    return EventHandlerDispatch_CanHandle(gameObject, EventHandlerDispatchInterface(kind));
}

// These getters are the script side's access to the stored delegates, one per kind. Each names its
// kind explicitly, so none of them depends on the order of the tables.
HandlerFunction* EventHandlerDispatch_get_pointerEnterHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::PointerEnter); }
HandlerFunction* EventHandlerDispatch_get_pointerExitHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::PointerExit); }
HandlerFunction* EventHandlerDispatch_get_pointerDownHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::PointerDown); }
HandlerFunction* EventHandlerDispatch_get_pointerUpHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::PointerUp); }
HandlerFunction* EventHandlerDispatch_get_pointerClickHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::PointerClick); }
HandlerFunction* EventHandlerDispatch_get_initializePotentialDrag() { return EventHandlerDispatch_FunctionOf(HandlerKind::InitializePotentialDrag); }
HandlerFunction* EventHandlerDispatch_get_beginDragHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::BeginDrag); }
HandlerFunction* EventHandlerDispatch_get_dragHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Drag); }
HandlerFunction* EventHandlerDispatch_get_endDragHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::EndDrag); }
HandlerFunction* EventHandlerDispatch_get_dropHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Drop); }
HandlerFunction* EventHandlerDispatch_get_scrollHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Scroll); }
HandlerFunction* EventHandlerDispatch_get_updateSelectedHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::UpdateSelected); }
HandlerFunction* EventHandlerDispatch_get_selectHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Select); }
HandlerFunction* EventHandlerDispatch_get_deselectHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Deselect); }
HandlerFunction* EventHandlerDispatch_get_moveHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Move); }
HandlerFunction* EventHandlerDispatch_get_submitHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Submit); }
HandlerFunction* EventHandlerDispatch_get_cancelHandler() { return EventHandlerDispatch_FunctionOf(HandlerKind::Cancel); }
}
}

using namespace ZolvaEngine::EventSystems;

// Registers the class with the script runtime. The Execute names and ClearOnGiveBack must stay
// equal to the strings the static constructor searches for, with the same parameter counts, or its
// lookups miss them. The generic methods at the end are listed by signature alone; their native
// counterparts above take the handler class as an argument in place of T.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventHandlerDispatch, kavrin::Object, ZolvaEngine::kUIAssembly,
                   "public static class ZolvaEngine.EventSystems.EventHandlerDispatch")
    KAVRIN_STATICS(EventHandlerDispatchStatics)
    KAVRIN_STATIC_FIELD(s_PointerEnterHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PointerExitHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PointerDownHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PointerUpHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_PointerClickHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_InitializePotentialDrag, "private static readonly")
    KAVRIN_STATIC_FIELD(s_BeginDragHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_DragHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_EndDragHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_DropHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_ScrollHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_UpdateSelectedHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_SelectHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_DeselectHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_MoveHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_SubmitHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_CancelHandler, "private static readonly")
    KAVRIN_STATIC_FIELD(s_HandlerListPool, "private static readonly")
    KAVRIN_STATIC_FIELD(s_InternalTransformList, "private static readonly")
    KAVRIN_METHOD(EventHandlerDispatch_cctor, ".cctor()")
    KAVRIN_METHOD(EventHandlerDispatch_ClearOnGiveBack, "private static ClearOnGiveBack(list)")
    KAVRIN_METHOD(EventHandlerDispatch_GetEventChain, "private static GetEventChain(root, eventChain)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::PointerEnter>, "private static ExecutePointerEnter(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::PointerExit>, "private static ExecutePointerExit(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::PointerDown>, "private static ExecutePointerDown(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::PointerUp>, "private static ExecutePointerUp(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::PointerClick>, "private static ExecutePointerClick(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::InitializePotentialDrag>, "private static ExecuteInitializePotentialDrag(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::BeginDrag>, "private static ExecuteBeginDrag(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Drag>, "private static ExecuteDrag(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::EndDrag>, "private static ExecuteEndDrag(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Drop>, "private static ExecuteDrop(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Scroll>, "private static ExecuteScroll(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::UpdateSelected>, "private static ExecuteUpdateSelected(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Select>, "private static ExecuteSelect(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Deselect>, "private static ExecuteDeselect(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Move>, "private static ExecuteMove(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Submit>, "private static ExecuteSubmit(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_ExecuteKind<HandlerKind::Cancel>, "private static ExecuteCancel(handler, eventData)")
    KAVRIN_METHOD(EventHandlerDispatch_get_pointerEnterHandler, "public static get_pointerEnterHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_pointerExitHandler, "public static get_pointerExitHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_pointerDownHandler, "public static get_pointerDownHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_pointerUpHandler, "public static get_pointerUpHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_pointerClickHandler, "public static get_pointerClickHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_initializePotentialDrag, "public static get_initializePotentialDrag()")
    KAVRIN_METHOD(EventHandlerDispatch_get_beginDragHandler, "public static get_beginDragHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_dragHandler, "public static get_dragHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_endDragHandler, "public static get_endDragHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_dropHandler, "public static get_dropHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_scrollHandler, "public static get_scrollHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_updateSelectedHandler, "public static get_updateSelectedHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_selectHandler, "public static get_selectHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_deselectHandler, "public static get_deselectHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_moveHandler, "public static get_moveHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_submitHandler, "public static get_submitHandler()")
    KAVRIN_METHOD(EventHandlerDispatch_get_cancelHandler, "public static get_cancelHandler()")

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
