// ZolvaEngine.EventSystems.EventTrigger: a component that receives every kind of event and relays
// each to the listeners of its configured entries of that kind. EventTriggerType numbers the kinds
// in the dispatcher's order; saved entries store the number.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Runs on an object the caller has already allocated and sets up only its event state. The
// TriggerEvent constructor below hands over to this one, so the callback of a new entry gets its
// whole setup here.
void BaseEventDataEvent_ctor(BaseEventDataEvent* self)
{
    // No argument array exists yet. It is cleared before the base part is set up, the order in
    // which a C# class runs its field initialisers ahead of its base constructor.
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

// Adds no state of its own. The separate type matters for allocation: an entry's callback is
// created with the TriggerEvent class, not with its generic base.
void EventTriggerTriggerEvent_ctor(EventTriggerTriggerEvent* self) { BaseEventDataEvent_ctor(&self->base); }

// Gives a new entry a ready event, so a listener can be added to callback straight away. Both
// fields are public and may be overwritten later, which is why EventTrigger_Execute still checks
// callback for null.
void EventTriggerEntry_ctor(EventTriggerEntry* self)
{
    // An entry whose eventID is never changed therefore answers to OnPointerClick and to no other
    // kind.
    self->eventID = EventTriggerType::PointerClick;
    // Allocation and construction are two steps: kavrin_object_new does not run the constructor,
    // so the call on the next line has to follow.
    auto* callback = reinterpret_cast<EventTriggerTriggerEvent*>(kavrin_object_new(ZolvaEngine_EventSystems_EventTrigger_TriggerEvent));
    EventTriggerTriggerEvent_ctor(callback);
    // Stored only once the event is constructed, so the entry never points at a half-built one.
    self->callback = callback;
}

// m_Delegates stays null here; EventTrigger_get_triggers creates the list when it is first asked
// for.
void EventTrigger_ctor(EventTrigger*) {}

// The handler methods: each relays its own kind.
template <HandlerKind Kind, class Record>
void EventTrigger_On(EventTrigger* self, Record* eventData)
{
    // The cast leaves the address as it is, so every Record used here (PointerEventData,
    // AxisEventData or BaseEventData itself) must begin with its BaseEventData part. OnMove, for
    // example, arrives in EventTrigger_Execute with the id Move and its AxisEventData seen as the
    // base record.
    EventTrigger_Execute(self, Kind, reinterpret_cast<BaseEventData*>(eventData));
}
}

// The result belongs to no trigger yet: it takes part in dispatch only after the caller has put it
// into a trigger's list.
EventTriggerEntry* EventTriggerEntry_New()
{
    auto* entry = reinterpret_cast<EventTriggerEntry*>(kavrin_object_new(ZolvaEngine_EventSystems_EventTrigger_Entry));
    EventTriggerEntry_ctor(entry);
    return entry;
}

// Returns the trigger's own list, not a copy, so adding to or removing from the result changes
// what the trigger relays. Reading has a side effect: the first event that reaches a trigger
// without a list creates an empty one.
EventTriggerEntryList* EventTrigger_get_triggers(EventTrigger* self)
{
    // Also covers a null passed to EventTrigger_set_triggers: the next read replaces it with a new
    // empty list.
    if (self->m_Delegates == nullptr)
        self->m_Delegates = reinterpret_cast<EventTriggerEntryList*>(kavrin_object_new(List_EventTriggerEntry));
    return self->m_Delegates;
}

// Keeps the given list itself, so the caller and the trigger share it afterwards. Called by a
// listener during a dispatch, it takes effect at the next step of the running loop, which goes on
// at the next index of the new list.
void EventTrigger_set_triggers(EventTrigger* self, EventTriggerEntryList* value) { self->m_Delegates = value; }

// Looks at the entries in list order and invokes each match, so two entries for Drag both fire,
// the earlier one first. All of them receive the same eventData object, and a change one listener
// makes to it is seen by the next. Nothing here catches an error that leaves a listener; it would
// end the walk.
void EventTrigger_Execute(EventTrigger* self, EventTriggerType id, BaseEventData* eventData)
{
    // The count is read once: entries a listener adds wait for the next event. A listener that
    // removes entries (or replaces the list) shortens the walk instead of reading past the end.
    const int32_t count = kavrin::list_detail::GetCount(EventTrigger_get_triggers(self));
    for (int32_t i = 0; i < count; ++i)
    {
        // Fetched again on each pass because the listener just invoked may have replaced the list;
        // a pointer kept from before the loop would go on walking the old one.
        EventTriggerEntryList* triggers = EventTrigger_get_triggers(self);
        // With three entries at the start and a listener at index 0 that clears the list, i = 1
        // meets a count of 0 and the walk ends.
        if (i >= kavrin::list_detail::GetCount(triggers))
            break;
        EventTriggerEntry* entry = kavrin::list_detail::GetItem(triggers, i);
        // The order of the tests matters: the list may hold null entries, so entry is checked
        // before its fields are read. An entry without a callback is skipped like one of another
        // kind. The event is invoked with a plain object argument, matching its registered base,
        // ZolvaEvent`1<object>.
        if (entry != nullptr && entry->eventID == id && entry->callback != nullptr)
            Events::ZolvaEvent1_Invoke<kavrin::Object*>(&entry->callback->base.base, reinterpret_cast<kavrin::Object*>(eventData));
    }
}
}
}

using namespace ZolvaEngine::EventSystems;

// The enum, the handler interfaces and the On... methods registered below each cover the same 17
// kinds. A new kind needs a line in all three, with the Record type its handler receives.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventTriggerType, EventTriggerType, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.EventSystems.EventTriggerType : int")
    KAVRIN_ENUM_VALUE(PointerEnter, EventTriggerType::PointerEnter)
    KAVRIN_ENUM_VALUE(PointerExit, EventTriggerType::PointerExit)
    KAVRIN_ENUM_VALUE(PointerDown, EventTriggerType::PointerDown)
    KAVRIN_ENUM_VALUE(PointerUp, EventTriggerType::PointerUp)
    KAVRIN_ENUM_VALUE(PointerClick, EventTriggerType::PointerClick)
    KAVRIN_ENUM_VALUE(InitializePotentialDrag, EventTriggerType::InitializePotentialDrag)
    KAVRIN_ENUM_VALUE(BeginDrag, EventTriggerType::BeginDrag)
    KAVRIN_ENUM_VALUE(Drag, EventTriggerType::Drag)
    KAVRIN_ENUM_VALUE(EndDrag, EventTriggerType::EndDrag)
    KAVRIN_ENUM_VALUE(Drop, EventTriggerType::Drop)
    KAVRIN_ENUM_VALUE(Scroll, EventTriggerType::Scroll)
    KAVRIN_ENUM_VALUE(UpdateSelected, EventTriggerType::UpdateSelected)
    KAVRIN_ENUM_VALUE(Select, EventTriggerType::Select)
    KAVRIN_ENUM_VALUE(Deselect, EventTriggerType::Deselect)
    KAVRIN_ENUM_VALUE(Move, EventTriggerType::Move)
    KAVRIN_ENUM_VALUE(Submit, EventTriggerType::Submit)
    KAVRIN_ENUM_VALUE(Cancel, EventTriggerType::Cancel)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ZolvaEvent_BaseEventData, BaseEventDataEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.Events.ZolvaEvent`1<ZolvaEngine.EventSystems.BaseEventData> : "
                   "ZolvaEngine.Events.ZolvaEvent`1<object>")
    KAVRIN_METHOD(BaseEventDataEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventTrigger_TriggerEvent, EventTriggerTriggerEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.EventSystems.EventTrigger/TriggerEvent : "
                   "ZolvaEngine.Events.ZolvaEvent`1<ZolvaEngine.EventSystems.BaseEventData>")
    KAVRIN_METHOD(EventTriggerTriggerEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventTrigger_Entry, EventTriggerEntry, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.EventSystems.EventTrigger/Entry")
    KAVRIN_FIELD(eventID, "public")
    KAVRIN_FIELD(callback, "public")
    KAVRIN_METHOD(EventTriggerEntry_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventTrigger, EventTrigger, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Event Trigger\")] public class ZolvaEngine.EventSystems.EventTrigger : "
                   "ZolvaEngine.MonoBehaviour, ZolvaEngine.EventSystems.IPointerEnterHandler, ZolvaEngine.EventSystems.IPointerExitHandler, ZolvaEngine.EventSystems.IPointerDownHandler, ZolvaEngine.EventSystems.IPointerUpHandler, ZolvaEngine.EventSystems.IPointerClickHandler, ZolvaEngine.EventSystems.IInitializePotentialDragHandler, ZolvaEngine.EventSystems.IBeginDragHandler, ZolvaEngine.EventSystems.IDragHandler, ZolvaEngine.EventSystems.IEndDragHandler, ZolvaEngine.EventSystems.IDropHandler, ZolvaEngine.EventSystems.IScrollHandler, ZolvaEngine.EventSystems.IUpdateSelectedHandler, ZolvaEngine.EventSystems.ISelectHandler, ZolvaEngine.EventSystems.IDeselectHandler, ZolvaEngine.EventSystems.IMoveHandler, ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.EventSystems.ICancelHandler")
    KAVRIN_FIELD(m_Delegates, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"delegates\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(EventTrigger_ctor, "protected .ctor()")
    KAVRIN_METHOD(EventTrigger_get_triggers, "public get_triggers()")
    KAVRIN_METHOD(EventTrigger_set_triggers, "public set_triggers(value)")
    KAVRIN_METHOD(EventTrigger_Execute, "private Execute(id, eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::PointerEnter, PointerEventData>), "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::PointerExit, PointerEventData>), "public virtual OnPointerExit(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::PointerDown, PointerEventData>), "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::PointerUp, PointerEventData>), "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::PointerClick, PointerEventData>), "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::InitializePotentialDrag, PointerEventData>), "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::BeginDrag, PointerEventData>), "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Drag, PointerEventData>), "public virtual OnDrag(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::EndDrag, PointerEventData>), "public virtual OnEndDrag(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Drop, PointerEventData>), "public virtual OnDrop(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Scroll, PointerEventData>), "public virtual OnScroll(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::UpdateSelected, BaseEventData>), "public virtual OnUpdateSelected(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Select, BaseEventData>), "public virtual OnSelect(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Deselect, BaseEventData>), "public virtual OnDeselect(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Move, AxisEventData>), "public virtual OnMove(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Submit, BaseEventData>), "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD((EventTrigger_On<HandlerKind::Cancel, BaseEventData>), "public virtual OnCancel(eventData)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_EventTriggerEntry, ZolvaEngine::EventSystems::EventTriggerEntry*, "ZolvaEngine.EventSystems.EventTrigger/Entry", ZolvaEngine::kUIAssembly)
