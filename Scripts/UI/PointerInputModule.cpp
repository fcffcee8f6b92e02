// ZolvaEngine.EventSystems.PointerInputModule: the abstract pointer module. It keeps one pointer
// record per tracked pointer id (mouse buttons -1, -2, -3 and touch fingers), refreshes them from
// touches and from the mouse (three buttons sharing one position and one ray cast), and holds the
// move and drag rules the concrete modules share.

#include "Scripts/UI/InputModules.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/UI/InputModuleSupport.h"

#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Turns touch and mouse input into pointer records that persist between queries, then turns those
// records into hover changes, drag messages and cancelled clicks. A query finds or creates a
// record in m_PointerData, works out the delta from the position kept since the last query, and
// ray casts through the module's shared result cache. The mouse path also files its records in the
// one m_MouseState and returns that. ProcessMove and ProcessDrag read what a query left behind, so
// a record has to be refreshed before it reaches them. The _Virtual functions dispatch through the
// script runtime so that overrides run, and the tables at the end register the implementations
// there.
KAVRIN_EXTERN(PointerModuleNative_lockState, "ZolvaEngine.Cursor::get_lockState()", int32_t());
KAVRIN_EXTERN(PointerModuleNative_unscaledTime, "ZolvaEngine.Time::get_unscaledTime()", float());

// These are compared with Touch::m_Phase. A touch in any other phase is not released, and counts
// as pressed only when its record has just been created.
constexpr int32_t kTouchPhaseBegan = 0;
constexpr int32_t kTouchPhaseEnded = 3;
constexpr int32_t kTouchPhaseCanceled = 4;

// Finds a method of the abstract module by name and parameter count; the count is what separates
// the two GetMousePointerEventData overloads. Callers keep the result in a function-local static,
// so each lookup runs once.
kavrin::Method* PointerModuleSlot(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_PointerInputModule, name, parameters);
}

Vector2 PointerModuleDifference(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
}

// Only state 1 counts as locked. Any other value leaves mouse positions, hovering and dragging
// working as usual.
bool InputModuleCursorLocked() { return PointerModuleNative_lockState() == 1; }

float InputModuleUnscaledTime() { return PointerModuleNative_unscaledTime(); }

// Copies a script string into a std::string; a null string becomes an empty one, so callers can
// append the result without a test.
std::string InputModuleText(kavrin::String* text)
{
    if (text == nullptr)
        return std::string();
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // The explicit length keeps any embedded zero bytes. The copy has to be made before the buffer
    // is freed on the next line.
    std::string result = utf8 ? std::string(utf8, length) : std::string();
    kavrin_free(utf8);
    return result;
}

// Folds a missing event system and one that fails the alive check into a single null, so callers
// need only one test before using it.
EventSystem* InputModuleEventSystem(BaseInputModule* self)
{
    EventSystem* eventSystem = self->m_EventSystem;
    return InputModuleIsAlive(eventSystem) ? eventSystem : nullptr;
}

// Leaves the first hit under the record's pointer in pointerCurrentRaycast. The record's position
// must already be up to date, since the cast is made for the record as it stands.
void InputModuleRaycast(BaseInputModule* self, PointerEventData* record)
{
    EventSystem* eventSystem = InputModuleEventSystem(self);
    if (eventSystem == nullptr || self->m_RaycastResultCache == nullptr)
    {
        // With nothing to cast through, the old hit is emptied; otherwise the record would go on
        // naming the object found by an earlier query.
        record->pointerCurrentRaycast = RaycastResult{};
        return;
    }
    EventSystem_RaycastAll(eventSystem, record, self->m_RaycastResultCache);
    // The hit is copied out before the list is cleared. The list is reused by every cast of this
    // module, and clearing it keeps it from holding on to old results.
    record->pointerCurrentRaycast = BaseInputModule_FindFirstRaycast(self->m_RaycastResultCache);
    kavrin::list_detail::Clear(self->m_RaycastResultCache);
}

// ---- nested records ----------------------------------------------------------------------------

bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self)
{
    // PressedAndReleased satisfies this test and the released one, so a click that starts and ends
    // within one frame is seen by both.
    return self->buttonState == FramePressState::Pressed || self->buttonState == FramePressState::PressedAndReleased;
}

bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self)
{
    return self->buttonState == FramePressState::Released || self->buttonState == FramePressState::PressedAndReleased;
}

namespace
{
void MouseButtonEventData_ctor(MouseButtonEventData*) {}
void ButtonState_ctor(ButtonState* self) { self->m_Button = InputButton::Left; }
MouseButtonEventData* ButtonState_get_eventData(ButtonState* self) { return self->m_EventData; }
void ButtonState_set_eventData(ButtonState* self, MouseButtonEventData* value) { self->m_EventData = value; }
InputButton ButtonState_get_button(ButtonState* self) { return self->m_Button; }
void ButtonState_set_button(ButtonState* self, InputButton value) { self->m_Button = value; }

// The list starts empty; MouseState_GetButtonState adds an entry the first time a button is asked
// for.
void MouseState_ctor(MouseState* self)
{
    self->m_TrackedButtons = reinterpret_cast<ButtonStateList*>(kavrin_object_new(List_PointerInputModuleButtonState));
}
}

// The constructor is called by hand after the allocation, because it creates the list that every
// other MouseState function walks.
MouseState* MouseState_New()
{
    auto* state = reinterpret_cast<MouseState*>(kavrin_object_new(ZolvaEngine_EventSystems_PointerInputModule_MouseState));
    MouseState_ctor(state);
    return state;
}

// Stops at the first tracked button that went down, and returns false while no button is tracked
// yet.
bool MouseState_AnyPressesThisFrame(MouseState* self)
{
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->m_TrackedButtons); ++i)
        if (MouseButtonEventData_PressedThisFrame(kavrin::list_detail::GetItem(self->m_TrackedButtons, i)->m_EventData))
            return true;
    return false;
}

bool MouseState_AnyReleasesThisFrame(MouseState* self)
{
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->m_TrackedButtons); ++i)
        if (MouseButtonEventData_ReleasedThisFrame(kavrin::list_detail::GetItem(self->m_TrackedButtons, i)->m_EventData))
            return true;
    return false;
}

// Returns the entry for the button, adding one on the first request, so the result is never null
// and a button is not added twice. The search is linear, over as many entries as there are buttons
// in use.
ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button)
{
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->m_TrackedButtons); ++i)
    {
        ButtonState* tracked = kavrin::list_detail::GetItem(self->m_TrackedButtons, i);
        if (tracked->m_Button == button)
            return tracked;
    }
    auto* state = reinterpret_cast<ButtonState*>(kavrin_object_new(ZolvaEngine_EventSystems_PointerInputModule_ButtonState));
    ButtonState_ctor(state);
    state->m_Button = button;
    // The event data is attached before the entry joins the list, because the two Any functions
    // read m_EventData of each entry without a null test.
    state->m_EventData =
        reinterpret_cast<MouseButtonEventData*>(kavrin_object_new(ZolvaEngine_EventSystems_PointerInputModule_MouseButtonEventData));
    kavrin::list_detail::Add(self->m_TrackedButtons, state);
    return state;
}

// Overwrites the button's existing event data in place and stores a reference to the record, not a
// copy. Later changes to the record therefore show through the mouse state.
void MouseState_SetButtonState(MouseState* self, InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
{
    ButtonState* tracked = MouseState_GetButtonState(self, button);
    tracked->m_EventData->buttonState = stateForMouseButton;
    tracked->m_EventData->buttonData = data;
}

// ---- the module ------------------------------------------------------------------------------------

void PointerInputModule_ctor(PointerInputModule* self)
{
    // The base's constructor first, as a derived script constructor calls it.
    static kavrin::Method* const baseCtor = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_BaseInputModule, ".ctor", 0);
    kavrin_runtime_invoke(baseCtor, &self->base.base.base.base.base.base.header, nullptr, nullptr);
    // Both objects are created once here and reused by every query. The functions below use them
    // without a null test, so this constructor must run before any of them.
    self->m_PointerData = reinterpret_cast<PointerDataMap*>(kavrin_object_new(Dictionary_PointerIdPointerEventData));
    self->m_MouseState = MouseState_New();
}

// Returns true only when a record was created. False has two meanings, told apart by data: the
// first call for id -1 with create set returns true and a new record, the second returns false and
// that same record, and an unknown id without create returns false and null.
bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create)
{
    if (kavrin::dictionary_detail::TryGetValue(self->m_PointerData, id, data))
        return false;
    // A miss always leaves a definite null, which GetLastPointerEventData passes on to its caller.
    data = nullptr;
    if (!create)
        return false;
    data = PointerEventData_New(reinterpret_cast<kavrin::Object*>(self->base.m_EventSystem));
    // The record carries its own key, and RemovePointerData relies on it to find the entry again.
    data->m_PointerId = id;
    kavrin::dictionary_detail::Add(self->m_PointerData, id, data);
    return true;
}

// Removes by the id stored in the record, not by identity, so any record with the same id removes
// the tracked one. Null is ignored.
void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data)
{
    if (data != nullptr)
        kavrin::dictionary_detail::Remove(self->m_PointerData, data->m_PointerId);
}

// Looks without creating: an id that is not tracked gives null and the map stays as it was.
PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id)
{
    PointerEventData* data = nullptr;
    PointerInputModule_GetPointerData(self, id, data, false);
    return data;
}

// Refreshes the record of one finger and reports whether the touch began or ended. For a finger
// last seen at (100, 50) and now at (103, 54), the delta is (3, 4) and the new position is kept
// for the next call.
PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released)
{
    PointerEventData* record = nullptr;
    const bool created = PointerInputModule_GetPointerData(self, input.m_FingerId, record, true);
    AbstractEventData_Reset(&record->base.base);
    // A finger first seen after its Began phase still counts as pressed, because its record is
    // new. Pressed and released can both be true, as when a finger is first seen in the Ended
    // phase.
    pressed = created || input.m_Phase == kTouchPhaseBegan;
    released = input.m_Phase == kTouchPhaseCanceled || input.m_Phase == kTouchPhaseEnded;
    if (created)
        record->m_Position = input.m_Position;
    // The delta has to be taken before the next line overwrites the old position. A press gets a
    // zero delta, so the distance from where the finger was last lifted is not taken for movement.
    record->m_Delta = pressed ? Vector2{0.0f, 0.0f} : PointerModuleDifference(input.m_Position, record->m_Position);
    record->m_Position = input.m_Position;
    record->m_Button = InputButton::Left;
    // A cancelled touch points at nothing, so its hit is emptied without a ray cast.
    if (input.m_Phase == kTouchPhaseCanceled)
        record->pointerCurrentRaycast = RaycastResult{};
    else
        InputModuleRaycast(&self->base, record);
    return record;
}

// Copies only what the mouse buttons share. Button, press and drag fields stay untouched in the
// target, so each button keeps its own press and drag going. The hovered object is copied too,
// which keeps the three records agreed on what the mouse is over.
void PointerInputModule_CopyFromTo(PointerInputModule*, PointerEventData* from, PointerEventData* to)
{
    to->m_Position = from->m_Position;
    to->m_Delta = from->m_Delta;
    to->m_ScrollDelta = from->m_ScrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->m_PointerEnter = from->m_PointerEnter;
}

// Asks both questions before deciding, and tests the combined case first; otherwise a button that
// went down and up in one frame would be reported as Pressed alone.
FramePressState PointerInputModule_StateForMouseButton(PointerInputModule* self, int32_t buttonId)
{
    BaseInput* input = BaseInputModule_get_input(&self->base);
    const bool pressed = BaseInput_GetMouseButtonDown_Virtual(input, buttonId);
    const bool released = BaseInput_GetMouseButtonUp_Virtual(input, buttonId);
    if (pressed && released)
        return FramePressState::PressedAndReleased;
    if (pressed)
        return FramePressState::Pressed;
    if (released)
        return FramePressState::Released;
    return FramePressState::NotChanged;
}

// Goes through the virtual call with id 0, so a subclass that overrides only the one-argument form
// is honoured here as well.
MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self)
{
    return PointerInputModule_GetMousePointerEventData_Virtual(self, 0);
}

// The argument is not used: every mouse query fills the same three records.
MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self, int32_t)
{
    BaseInput* input = BaseInputModule_get_input(&self->base);
    PointerEventData* left = nullptr;
    const bool created = PointerInputModule_GetPointerData(self, kMouseLeftId, left, true);
    // Only the left record is reset, whether it is new or was found in the map.
    AbstractEventData_Reset(&left->base.base);
    // A new record has no earlier position, so it is seeded with the current one; the subtraction
    // below then gives no jump on the first query.
    if (created)
        left->m_Position = BaseInput_get_mousePosition_Virtual(input);
    const Vector2 position = BaseInput_get_mousePosition_Virtual(input);
    if (InputModuleCursorLocked())
    {
        // A locked cursor has no position on screen.
        left->m_Position = Vector2{-1.0f, -1.0f};
        left->m_Delta = Vector2{0.0f, 0.0f};
    }
    else
    {
        // The old position is still in the record at this point: moving from (100, 80) to (120,
        // 80) gives a delta of (20, 0). Storing the new position first would make every delta
        // zero.
        left->m_Delta = PointerModuleDifference(position, left->m_Position);
        left->m_Position = position;
    }
    left->m_ScrollDelta = BaseInput_get_mouseScrollDelta_Virtual(input);
    left->m_Button = InputButton::Left;
    // The single ray cast comes after the position is set and before the copies, which pass its
    // hit on to the other two records.
    InputModuleRaycast(&self->base, left);

    // The right and middle records share the left one's position and hit; they are not reset here.
    PointerEventData* right = nullptr;
    PointerInputModule_GetPointerData(self, kMouseRightId, right, true);
    PointerInputModule_CopyFromTo(self, left, right);
    // CopyFromTo leaves the button alone, so it is set here; the record must name its own button
    // when handlers read it.
    right->m_Button = InputButton::Right;
    PointerEventData* middle = nullptr;
    PointerInputModule_GetPointerData(self, kMouseMiddleId, middle, true);
    PointerInputModule_CopyFromTo(self, left, middle);
    middle->m_Button = InputButton::Middle;

    // The numbers 0, 1 and 2 are the input's button numbers, not the pointer ids under which the
    // records are kept.
    MouseState_SetButtonState(self->m_MouseState, InputButton::Left, PointerInputModule_StateForMouseButton(self, 0), left);
    MouseState_SetButtonState(self->m_MouseState, InputButton::Right, PointerInputModule_StateForMouseButton(self, 1), right);
    MouseState_SetButtonState(self->m_MouseState, InputButton::Middle, PointerInputModule_StateForMouseButton(self, 2), middle);
    // This is the module's own object, refilled by each query, so a caller that keeps it will see
    // later values.
    return self->m_MouseState;
}

// Compares squared lengths, which avoids a square root. A press at (10, 10) now at (16, 18) with
// threshold 10 gives 36 + 64 = 100 against 100, so reaching the threshold exactly starts the drag.
bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    const Vector2 moved = PointerModuleDifference(pressPos, currentPos);
    return moved.x * moved.x + moved.y * moved.y >= threshold * threshold;
}

// A locked cursor gives a null target, so the pointer counts as over nothing, whatever the last
// ray cast hit.
void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent)
{
    GameObject* target = InputModuleCursorLocked() ? nullptr : pointerEvent->pointerCurrentRaycast.m_GameObject;
    BaseInputModule_HandlePointerExitAndEnter(&self->base, pointerEvent, target);
}

// Sends drag messages in a fixed order: BeginDrag once, then PointerUp to a press target that
// loses its click, then Drag on every call that gets this far. Nothing is sent while the pointer
// is still, the cursor is locked or the drag target is gone.
void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent)
{
    if (!PointerEventData_IsPointerMoving(pointerEvent) || InputModuleCursorLocked() || !InputModuleIsAlive(pointerEvent->m_PointerDrag))
        return;
    if (!pointerEvent->m_Dragging)
    {
        EventSystem* eventSystem = InputModuleEventSystem(&self->base);
        // Without an event system the threshold is 0, which any distance satisfies, so the drag
        // starts on the first movement.
        const float threshold = eventSystem ? static_cast<float>(EventSystem_get_pixelDragThreshold(eventSystem)) : 0.0f;
        if (!PointerInputModule_ShouldStartDrag(pointerEvent->m_PressPosition, pointerEvent->m_Position, threshold,
                                                pointerEvent->m_UseDragThreshold))
            return;
        // Handlers of BeginDrag still see m_Dragging as false. Once it is set, later calls skip
        // the threshold, so moving back towards the press point does not interrupt the drag.
        InputModuleSend(pointerEvent->m_PointerDrag, pointerEvent, HandlerKind::BeginDrag);
        pointerEvent->m_Dragging = true;
    }
    // A drag cancels the click of a press target that is not the drag target.
    if (InputModuleDiffer(pointerEvent->m_PointerPress, pointerEvent->m_PointerDrag))
    {
        // PointerUp goes out while m_PointerPress still names its receiver. The press is cleared
        // afterwards, so the next call does not send it again.
        InputModuleSend(pointerEvent->m_PointerPress, pointerEvent, HandlerKind::PointerUp);
        pointerEvent->m_EligibleForClick = false;
        PointerEventData_set_pointerPress(pointerEvent, nullptr);
        pointerEvent->m_RawPointerPress = nullptr;
    }
    // Follows BeginDrag within the same call, so the movement that started the drag is reported
    // too.
    InputModuleSend(pointerEvent->m_PointerDrag, pointerEvent, HandlerKind::Drag);
}

// Answers from the object the record last entered and makes no new ray cast, so the result is as
// old as the last processing of that pointer. An untracked id gives false.
bool PointerInputModule_IsPointerOverGameObject(PointerInputModule* self, int32_t pointerId)
{
    PointerEventData* record = PointerInputModule_GetLastPointerEventData(self, pointerId);
    return record != nullptr && InputModuleIsAlive(record->m_PointerEnter);
}

// Sends every tracked pointer out of what it hovers, forgets all records, then clears the
// selection. The exits come first because they need the records that the clearing drops.
void PointerInputModule_ClearSelection(PointerInputModule* self)
{
    BaseEventData* baseEventData = BaseInputModule_GetBaseEventData_Virtual(&self->base);
    // By slot index: an exit handler may change the records (a module disabled from its handler
    // clears them), which would end an enumerator with an error.
    for (int32_t i = 0; i < InputModulePointerSlotCount(self); ++i)
    {
        // The slot count is read again on each pass and the slot is checked again here, so records
        // removed by a handler end the loop early or give null.
        PointerEventData* record = InputModulePointerAt(self, i);
        if (record != nullptr)
            BaseInputModule_HandlePointerExitAndEnter(&self->base, record, nullptr);
    }
    kavrin::dictionary_detail::Clear(self->m_PointerData);
    if (EventSystem* eventSystem = InputModuleEventSystem(&self->base))
        EventSystem_SetSelectedGameObject(eventSystem, nullptr, baseEventData);
}

// Clears the selection when the pointer goes to something outside the selected object; without an
// event system it does nothing.
void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    EventSystem* eventSystem = InputModuleEventSystem(&self->base);
    if (eventSystem == nullptr)
        return;
    // Compares the object that would take the selection, not the one hit. Pressing a label inside
    // a selected button finds the button further up, so the selection stays.
    GameObject* selectHandler = EventHandlerDispatch_FindHandlerUpward(currentOverGo, HandlerKind::Select);
    if (InputModuleDiffer(selectHandler, EventSystem_get_currentSelectedGameObject(eventSystem)))
        EventSystem_SetSelectedGameObject(eventSystem, nullptr, pointerEvent);
}

kavrin::String* PointerInputModule_ToString(PointerInputModule* self)
{
    std::string text = "<b>Pointer Input Module of type: </b>";
    // Uses the class of the actual object, so the text names the concrete module and not this
    // abstract one.
    text += kavrin_class_get_full_name(kavrin_object_get_class(&self->base.base.base.base.base.base.header));
    text += "\n";
    for (int32_t i = 0; i < InputModulePointerSlotCount(self); ++i)
    {
        PointerEventData* record = InputModulePointerAt(self, i);
        if (record == nullptr)
            continue;
        text += "<B>Pointer:</b> ";
        text += std::to_string(record->m_PointerId);
        text += '\n';
        text += InputModuleText(PointerEventData_ToString(record));
        text += '\n';
    }
    return kavrin_string_new(text.c_str());
}

// Counts the slots in use so far, freed ones included. It bounds a walk with InputModulePointerAt
// and is not the number of tracked pointers.
int32_t InputModulePointerSlotCount(PointerInputModule* self) { return self->m_PointerData->_count; }

PointerEventData* InputModulePointerAt(PointerInputModule* self, int32_t slot)
{
    PointerDataMap* map = self->m_PointerData;
    // A negative stored hash marks a freed slot; it is the hash that is tested, not the pointer
    // id, which is negative for mouse buttons. Callers must expect null for such slots and for an
    // index out of range.
    if (slot < 0 || slot >= map->_count || (*map->_hashes)[slot] < 0)
        return nullptr;
    return (*map->_values)[slot];
}

// Calls whichever override the object's class has, where the function without the suffix always
// runs this module's own implementation.
MouseState* PointerInputModule_GetMousePointerEventData_Virtual(PointerInputModule* self)
{
    static kavrin::Method* const slot = PointerModuleSlot("GetMousePointerEventData", 0);
    return kavrin::CallVirtual<MouseState*>(slot, self);
}

// The parameter count of 1 selects the overload that takes an id.
MouseState* PointerInputModule_GetMousePointerEventData_Virtual(PointerInputModule* self, int32_t id)
{
    static kavrin::Method* const slot = PointerModuleSlot("GetMousePointerEventData", 1);
    return kavrin::CallVirtual<MouseState*>(slot, self, id);
}

void PointerInputModule_ProcessMove_Virtual(PointerInputModule* self, PointerEventData* pointerEvent)
{
    // The slot belongs to the abstract class, while the call picks the override by the class of
    // self.
    static kavrin::Method* const slot = PointerModuleSlot("ProcessMove", 1);
    kavrin::CallVirtual<void>(slot, self, pointerEvent);
}

void PointerInputModule_ProcessDrag_Virtual(PointerInputModule* self, PointerEventData* pointerEvent)
{
    static kavrin::Method* const slot = PointerModuleSlot("ProcessDrag", 1);
    kavrin::CallVirtual<void>(slot, self, pointerEvent);
}

namespace
{
// Each overload gets a name of its own, because the registration below takes a single function
// name and the overloaded one would be ambiguous. They call the implementation directly; going
// through the _Virtual form would dispatch back to them.
MouseState* PointerInputModule_GetMousePointerEventDataDefault(PointerInputModule* self)
{
    return PointerInputModule_GetMousePointerEventData(self);
}
MouseState* PointerInputModule_GetMousePointerEventDataOf(PointerInputModule* self, int32_t id)
{
    return PointerInputModule_GetMousePointerEventData(self, id);
}
}
}
}

using namespace ZolvaEngine::EventSystems;

// PointerModuleSlot looks methods up by script name and parameter count, so a virtual method
// renamed or given other parameters here needs the same change in its _Virtual function.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerInputModule, PointerInputModule, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.EventSystems.PointerInputModule : ZolvaEngine.EventSystems.BaseInputModule")
    KAVRIN_FIELD(m_PointerData, "protected")
    KAVRIN_FIELD(m_MouseState, "private")
    KAVRIN_METHOD(PointerInputModule_ctor, "protected .ctor()")
    KAVRIN_METHOD(PointerInputModule_GetPointerData, "protected GetPointerData(id, out data, create)")
    KAVRIN_METHOD(PointerInputModule_RemovePointerData, "protected RemovePointerData(data)")
    KAVRIN_METHOD(PointerInputModule_GetTouchPointerEventData, "protected GetTouchPointerEventData(input, out pressed, out released)")
    KAVRIN_METHOD(PointerInputModule_CopyFromTo, "protected CopyFromTo(from, to)")
    KAVRIN_METHOD(PointerInputModule_StateForMouseButton, "protected StateForMouseButton(buttonId)")
    KAVRIN_METHOD(PointerInputModule_GetMousePointerEventDataDefault, "protected virtual GetMousePointerEventData()")
    KAVRIN_METHOD(PointerInputModule_GetMousePointerEventDataOf, "protected virtual GetMousePointerEventData(id)")
    KAVRIN_METHOD(PointerInputModule_GetLastPointerEventData, "protected GetLastPointerEventData(id)")
    KAVRIN_METHOD(PointerInputModule_ShouldStartDrag, "private static ShouldStartDrag(pressPos, currentPos, threshold, useDragThreshold)")
    KAVRIN_METHOD(PointerInputModule_ProcessMove, "protected virtual ProcessMove(pointerEvent)")
    KAVRIN_METHOD(PointerInputModule_ProcessDrag, "protected virtual ProcessDrag(pointerEvent)")
    KAVRIN_METHOD(PointerInputModule_IsPointerOverGameObject, "public override IsPointerOverGameObject(pointerId)")
    KAVRIN_METHOD(PointerInputModule_ClearSelection, "protected ClearSelection()")
    KAVRIN_METHOD(PointerInputModule_ToString, "public override ToString()")
    KAVRIN_METHOD(PointerInputModule_DeselectIfSelectionChanged, "protected DeselectIfSelectionChanged(currentOverGo, pointerEvent)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerInputModule_FramePressState, FramePressState, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.EventSystems.PointerInputModule/FramePressState : int")
    KAVRIN_ENUM_VALUE(Pressed, FramePressState::Pressed)
    KAVRIN_ENUM_VALUE(Released, FramePressState::Released)
    KAVRIN_ENUM_VALUE(PressedAndReleased, FramePressState::PressedAndReleased)
    KAVRIN_ENUM_VALUE(NotChanged, FramePressState::NotChanged)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerInputModule_MouseButtonEventData, MouseButtonEventData, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.PointerInputModule/MouseButtonEventData")
    KAVRIN_FIELD(buttonState, "public")
    KAVRIN_FIELD(buttonData, "public")
    KAVRIN_METHOD(MouseButtonEventData_ctor, "public .ctor()")
    KAVRIN_METHOD(MouseButtonEventData_PressedThisFrame, "public PressedThisFrame()")
    KAVRIN_METHOD(MouseButtonEventData_ReleasedThisFrame, "public ReleasedThisFrame()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerInputModule_ButtonState, ButtonState, ZolvaEngine::kUIAssembly,
                   "protected class ZolvaEngine.EventSystems.PointerInputModule/ButtonState")
    KAVRIN_FIELD(m_Button, "private")
    KAVRIN_FIELD(m_EventData, "private")
    KAVRIN_METHOD(ButtonState_ctor, "public .ctor()")
    KAVRIN_METHOD(ButtonState_get_eventData, "public get_eventData()")
    KAVRIN_METHOD(ButtonState_set_eventData, "public set_eventData(value)")
    KAVRIN_METHOD(ButtonState_get_button, "public get_button()")
    KAVRIN_METHOD(ButtonState_set_button, "public set_button(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerInputModule_MouseState, MouseState, ZolvaEngine::kUIAssembly,
                   "protected class ZolvaEngine.EventSystems.PointerInputModule/MouseState")
    KAVRIN_FIELD(m_TrackedButtons, "private")
    KAVRIN_METHOD(MouseState_ctor, "public .ctor()")
    KAVRIN_METHOD(MouseState_AnyPressesThisFrame, "public AnyPressesThisFrame()")
    KAVRIN_METHOD(MouseState_AnyReleasesThisFrame, "public AnyReleasesThisFrame()")
    KAVRIN_METHOD(MouseState_GetButtonState, "public GetButtonState(button)")
    KAVRIN_METHOD(MouseState_SetButtonState, "public SetButtonState(button, stateForMouseButton, data)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_PointerInputModuleButtonState, ZolvaEngine::EventSystems::ButtonState*,
                     "ZolvaEngine.EventSystems.PointerInputModule/ButtonState", ZolvaEngine::kUIAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_PointerIdPointerEventData, int32_t, ZolvaEngine::EventSystems::PointerEventData*, "int",
                           "ZolvaEngine.EventSystems.PointerEventData", ZolvaEngine::kUIAssembly)
