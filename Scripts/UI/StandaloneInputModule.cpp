// ZolvaEngine.EventSystems.StandaloneInputModule: the input module in use. Each frame it sends the
// update-selected event, turns the navigation axes and the submit and cancel buttons into move,
// submit and cancel events for the selected object, and turns touches, or the mouse when there
// are no touches, into pointer events.

#include "Scripts/UI/InputModules.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/UI/InputModuleSupport.h"

#include <cmath>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Each frame's work is split between UpdateModule, which samples the mouse position, and Process,
// which sends events. Process runs the update, move and submit stages in that order, and a stage
// that marks its event data used stops the navigation stages after it; pointer input follows
// either way. Touch and mouse both go through the shared press and release steps, which keep the
// click, press and drag state in the pointer's PointerEventData. The last record pressed or
// released is kept in m_InputPointerEvent so that UpdateModule can end its drag when focus is
// lost. Move repeats are timed from state saved at the last move sent.
KAVRIN_EXTERN(StandaloneNative_osFamily, "ZolvaEngine.SystemInfo::GetOperatingSystemFamily()", int32_t());

// Touches whose m_Type has this value are skipped by ProcessTouchEvents and get no pointer record
// there.
constexpr int32_t kIndirectTouchType = 1;
// Handed to GetAxisEventData_Virtual with the movement. When moveDir comes back as None, no move
// event is sent and the repeat count starts over.
constexpr float kNavigationDeadZone = 0.6f;

// Inheritance is nesting here: base is the PointerInputModule part and base.base the
// BaseInputModule part inside it, so these helpers spare callers the double step.
BaseInput* StandaloneInput(StandaloneInputModule* self) { return BaseInputModule_get_input(&self->base.base); }
BaseInputModule* StandaloneBase(StandaloneInputModule* self) { return &self->base.base; }

// With no event system this answers false, so a module without one counts as focused and carries
// on.
bool StandaloneUnfocused(StandaloneInputModule* self)
{
    EventSystem* eventSystem = InputModuleEventSystem(StandaloneBase(self));
    return eventSystem != nullptr && !EventSystem_get_isFocused(eventSystem);
}

// Gives null both when nothing is selected and when there is no event system, so callers need a
// single check.
GameObject* StandaloneSelected(StandaloneInputModule* self)
{
    EventSystem* eventSystem = InputModuleEventSystem(StandaloneBase(self));
    return eventSystem ? EventSystem_get_currentSelectedGameObject(eventSystem) : nullptr;
}

void StandaloneInputModule_ctor(StandaloneInputModule* self)
{
    PointerInputModule_ctor(&self->base);
    // Both axis names serve twice: GetAxisRaw reads them for the direction, and GetButtonDown
    // reads them to spot the first frame of a press.
    self->m_HorizontalAxis = kavrin_string_new("Horizontal");
    self->m_VerticalAxis = kavrin_string_new("Vertical");
    self->m_SubmitButton = kavrin_string_new("Submit");
    self->m_CancelButton = kavrin_string_new("Cancel");
    // Ten actions per second means 1 / 10 = 0.1 seconds between repeated moves, once the longer
    // first delay below has passed.
    self->m_InputActionsPerSecond = 10.0f;
    self->m_RepeatDelay = 0.5f;
}

// A constant kept for old callers; the registration below marks it obsolete.
int32_t StandaloneInputModule_get_inputMode(StandaloneInputModule*) { return 0; }
// Old name for forceModuleActive. Both pairs of accessors read and write m_ForceModuleActive, so
// setting one changes the other.
bool StandaloneInputModule_get_allowActivationOnMobileDevice(StandaloneInputModule* self) { return self->m_ForceModuleActive; }
void StandaloneInputModule_set_allowActivationOnMobileDevice(StandaloneInputModule* self, bool value) { self->m_ForceModuleActive = value; }
bool StandaloneInputModule_get_forceModuleActive(StandaloneInputModule* self) { return self->m_ForceModuleActive; }
void StandaloneInputModule_set_forceModuleActive(StandaloneInputModule* self, bool value) { self->m_ForceModuleActive = value; }
float StandaloneInputModule_get_inputActionsPerSecond(StandaloneInputModule* self) { return self->m_InputActionsPerSecond; }
void StandaloneInputModule_set_inputActionsPerSecond(StandaloneInputModule* self, float value) { self->m_InputActionsPerSecond = value; }
float StandaloneInputModule_get_repeatDelay(StandaloneInputModule* self) { return self->m_RepeatDelay; }
void StandaloneInputModule_set_repeatDelay(StandaloneInputModule* self, float value) { self->m_RepeatDelay = value; }
kavrin::String* StandaloneInputModule_get_horizontalAxis(StandaloneInputModule* self) { return self->m_HorizontalAxis; }
void StandaloneInputModule_set_horizontalAxis(StandaloneInputModule* self, kavrin::String* value) { self->m_HorizontalAxis = value; }
kavrin::String* StandaloneInputModule_get_verticalAxis(StandaloneInputModule* self) { return self->m_VerticalAxis; }
void StandaloneInputModule_set_verticalAxis(StandaloneInputModule* self, kavrin::String* value) { self->m_VerticalAxis = value; }
kavrin::String* StandaloneInputModule_get_submitButton(StandaloneInputModule* self) { return self->m_SubmitButton; }
void StandaloneInputModule_set_submitButton(StandaloneInputModule* self, kavrin::String* value) { self->m_SubmitButton = value; }
kavrin::String* StandaloneInputModule_get_cancelButton(StandaloneInputModule* self) { return self->m_CancelButton; }
void StandaloneInputModule_set_cancelButton(StandaloneInputModule* self, kavrin::String* value) { self->m_CancelButton = value; }
// Registered below as ShouldAutoSelect. Nothing in this module calls it, and its answer is fixed.
bool StandaloneInputModule_IsAutoSelectAllowed(StandaloneInputModule*) { return false; }

// The end of an ongoing drag when focus is lost, then the record is forgotten.
void StandaloneEndFocusLostDrag(PointerEventData*& inputPointerEvent)
{
    // The parameter is a reference to the module's own field, so the record is copied to a local
    // and clearing the parameter resets m_InputPointerEvent itself.
    PointerEventData* record = inputPointerEvent;
    // A record stays in m_InputPointerEvent after its release too, but the release step has by
    // then cleared m_Dragging and m_PointerDrag, so a finished drag does not get a second EndDrag.
    if (record != nullptr && InputModuleIsAlive(record->m_PointerDrag) && record->m_Dragging)
        InputModuleSend(record->m_PointerDrag, record, HandlerKind::EndDrag);
    inputPointerEvent = nullptr;
}
}

// The shared press and release rules of a touch (or the fake touch of the mouse): the pressed
// steps first when both happen in one frame.
void InputModulePressStep(PointerInputModule* module, PointerEventData* pointerEvent)
{
    // The object under the pointer is read once, so every step below works on the same target even
    // if a handler changes the scene meanwhile.
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    // The record may carry values from an earlier press, so the click, drag and position state is
    // reset before any handler sees it.
    pointerEvent->m_EligibleForClick = true;
    pointerEvent->m_Delta = Vector2{0.0f, 0.0f};
    pointerEvent->m_Dragging = false;
    pointerEvent->m_UseDragThreshold = true;
    pointerEvent->m_PressPosition = pointerEvent->m_Position;
    pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;

    // This comes before PointerDown is sent, so a handler that selects its own object on press
    // does not have that selection undone here.
    PointerInputModule_DeselectIfSelectionChanged(module, currentOverGo, &pointerEvent->base);

    // A touch can press without having hovered first, so enter events are sent here if the record
    // does not yet point at this object. The pressed object has thus been entered before it gets
    // PointerDown.
    if (InputModuleDiffer(pointerEvent->m_PointerEnter, currentOverGo))
    {
        BaseInputModule_HandlePointerExitAndEnter(&module->base, pointerEvent, currentOverGo);
        pointerEvent->m_PointerEnter = currentOverGo;
    }

    // An object that handles clicks but not presses still becomes the press target.
    GameObject* newPressed = InputModuleSendUpward(currentOverGo, &pointerEvent->base, HandlerKind::PointerDown);
    // Without this fallback an object with only a click handler would leave newPressed null, and
    // the release step, which compares the press target with the click handler, could not match
    // it.
    if (newPressed == nullptr)
        newPressed = EventHandlerDispatch_FindHandlerUpward(currentOverGo, HandlerKind::PointerClick);

    const float time = InputModuleUnscaledTime();
    // Counts quick repeats on the same target. With presses on one object at 1.0, 1.2 and 1.6
    // seconds, the second comes 0.2 after the first and raises the count to 2, while the third
    // comes 0.4 later and sets it back to 1. A gap of exactly 0.3 is already too long.
    if (!InputModuleDiffer(newPressed, pointerEvent->m_LastPress))
    {
        const float diffTime = time - pointerEvent->m_ClickTime;
        if (diffTime < 0.3f)
            ++pointerEvent->m_ClickCount;
        else
            pointerEvent->m_ClickCount = 1;
        pointerEvent->m_ClickTime = time;
    }
    else
        pointerEvent->m_ClickCount = 1;

    // Set after the comparison with m_LastPress above, so that the comparison is made against the
    // earlier press and not this one.
    PointerEventData_set_pointerPress(pointerEvent, newPressed);
    // The raw target is the object actually hit, while the press target may be one of its
    // ancestors that handles the event.
    pointerEvent->m_RawPointerPress = currentOverGo;
    // The time is stored for a new target as well, so the next press on it has a start to measure
    // from.
    pointerEvent->m_ClickTime = time;

    // The drag target is looked up at press time and may differ from the press target, as when a
    // button sits inside a scrolling list. InitializePotentialDrag reaches it before any movement,
    // while m_Dragging is still false.
    pointerEvent->m_PointerDrag = EventHandlerDispatch_FindHandlerUpward(currentOverGo, HandlerKind::Drag);
    if (InputModuleIsAlive(pointerEvent->m_PointerDrag))
        InputModuleSend(pointerEvent->m_PointerDrag, pointerEvent, HandlerKind::InitializePotentialDrag);
}

// Release steps 1 to 6: up, click or drop, end drag.
void InputModuleReleaseStep(PointerEventData* pointerEvent)
{
    // The object now under the pointer, which may not be the one that was pressed.
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    // PointerUp goes to the pressed object wherever the pointer is now, so an object that got
    // PointerDown also learns of the release.
    InputModuleSend(pointerEvent->m_PointerPress, pointerEvent, HandlerKind::PointerUp);
    GameObject* pointerUpHandler = EventHandlerDispatch_FindHandlerUpward(currentOverGo, HandlerKind::PointerClick);
    // A click needs the same handler at press and release. Pressing A and releasing over A clicks
    // A; pressing A, dragging, and releasing over B sends Drop upward from B instead. The two
    // exclude each other, so a release that counts as a click never drops.
    if (!InputModuleDiffer(pointerEvent->m_PointerPress, pointerUpHandler) && pointerEvent->m_EligibleForClick)
        InputModuleSend(pointerEvent->m_PointerPress, pointerEvent, HandlerKind::PointerClick);
    else if (InputModuleIsAlive(pointerEvent->m_PointerDrag) && pointerEvent->m_Dragging)
        InputModuleSendUpward(currentOverGo, pointerEvent, HandlerKind::Drop);

    // Cleared only after the click and drop handlers have run, since they are handed this record
    // and may read its press state.
    pointerEvent->m_EligibleForClick = false;
    PointerEventData_set_pointerPress(pointerEvent, nullptr);
    pointerEvent->m_RawPointerPress = nullptr;

    // EndDrag follows Drop, so the receiver of the drop acts while the drag is still marked as
    // running. That is why m_Dragging and m_PointerDrag are cleared last.
    if (InputModuleIsAlive(pointerEvent->m_PointerDrag) && pointerEvent->m_Dragging)
        InputModuleSend(pointerEvent->m_PointerDrag, pointerEvent, HandlerKind::EndDrag);
    pointerEvent->m_Dragging = false;
    pointerEvent->m_PointerDrag = nullptr;
}

// A touch's release also sends the exit (up the hierarchy from the entered object; the hovered
// list is left alone because the caller drops the record).
void InputModuleTouchReleaseExit(PointerEventData* pointerEvent)
{
    InputModuleSendUpward(pointerEvent->m_PointerEnter, pointerEvent, HandlerKind::PointerExit);
    pointerEvent->m_PointerEnter = nullptr;
}

// Decides whether losing focus silences the module. On operating system families 1, 2 and 3 it
// does; with any other value, events go on being processed without focus.
bool StandaloneInputModule_ShouldIgnoreEventsOnNoFocus(StandaloneInputModule*)
{
    const int32_t family = StandaloneNative_osFamily();
    return family == 1 || family == 2 || family == 3;
}

void StandaloneInputModule_UpdateModule(StandaloneInputModule* self)
{
    // Process returns early under the same condition, so an open drag has to be ended here or its
    // target would not hear of the end while focus is away.
    if (StandaloneUnfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus(self))
    {
        StandaloneEndFocusLostDrag(self->m_InputPointerEvent);
        return;
    }
    // The old position is saved before the new one is read; the reverse order would make both
    // equal and hide every mouse movement from ShouldActivateModule.
    self->m_LastMousePosition = self->m_MousePosition;
    self->m_MousePosition = BaseInput_get_mousePosition_Virtual(StandaloneInput(self));
}

// Any one of three is enough: the force flag, a mouse, or touch support.
bool StandaloneInputModule_IsModuleSupported(StandaloneInputModule* self)
{
    BaseInput* input = StandaloneInput(self);
    return self->m_ForceModuleActive || BaseInput_get_mousePresent_Virtual(input) || BaseInput_get_touchSupported_Virtual(input);
}

// Tells whether there was any input this frame that should make this module the active one. It
// relies on UpdateModule having refreshed the two mouse positions.
bool StandaloneInputModule_ShouldActivateModule(StandaloneInputModule* self)
{
    // The base module's refusal is final; even m_ForceModuleActive does not override it.
    if (!BaseInputModule_ShouldActivateModule(StandaloneBase(self)))
        return false;
    BaseInput* input = StandaloneInput(self);
    bool shouldActivate = self->m_ForceModuleActive;
    // The |= operator does not stop early as || would, so each source below is asked even when the
    // answer is already true.
    shouldActivate |= BaseInput_GetButtonDown_Virtual(input, self->m_SubmitButton);
    shouldActivate |= BaseInput_GetButtonDown_Virtual(input, self->m_CancelButton);
    shouldActivate |= !Mathf_Approximately(BaseInput_GetAxisRaw_Virtual(input, self->m_HorizontalAxis), 0.0f);
    shouldActivate |= !Mathf_Approximately(BaseInput_GetAxisRaw_Virtual(input, self->m_VerticalAxis), 0.0f);
    const float dx = self->m_MousePosition.x - self->m_LastMousePosition.x;
    const float dy = self->m_MousePosition.y - self->m_LastMousePosition.y;
    // The squared distance is enough to see movement and needs no square root: a move of 3 by 4
    // gives 25, and a still mouse gives 0.
    shouldActivate |= dx * dx + dy * dy > 0.0f;
    shouldActivate |= BaseInput_GetMouseButtonDown_Virtual(input, 0);
    shouldActivate |= BaseInput_get_touchCount_Virtual(input) > 0;
    return shouldActivate;
}

void StandaloneInputModule_ActivateModule(StandaloneInputModule* self)
{
    // Leaves before the base activation, so without focus neither the mouse positions nor the
    // selection are touched.
    if (StandaloneUnfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus(self))
        return;
    BaseInputModule_ActivateModule(StandaloneBase(self));
    // No movement is seen in the first frame.
    self->m_MousePosition = BaseInput_get_mousePosition_Virtual(StandaloneInput(self));
    self->m_LastMousePosition = self->m_MousePosition;
    EventSystem* eventSystem = InputModuleEventSystem(StandaloneBase(self));
    if (eventSystem == nullptr)
        return;
    // An existing selection is kept; the event system's first selected object is used only when
    // there is none. SetSelectedGameObject is called in both cases, and with null when neither
    // exists.
    GameObject* toSelect = EventSystem_get_currentSelectedGameObject(eventSystem);
    if (toSelect == nullptr)
        toSelect = EventSystem_get_firstSelectedGameObject(eventSystem);
    EventSystem_SetSelectedGameObject(eventSystem, toSelect, BaseInputModule_GetBaseEventData_Virtual(StandaloneBase(self)));
}

// Clears the selection along with the pointer state, so the next activation falls back to the
// first selected object unless something else is selected in between.
void StandaloneInputModule_DeactivateModule(StandaloneInputModule* self)
{
    BaseInputModule_DeactivateModule(StandaloneBase(self));
    PointerInputModule_ClearSelection(&self->base);
}

void StandaloneInputModule_Process(StandaloneInputModule* self)
{
    if (StandaloneUnfocused(self) && StandaloneInputModule_ShouldIgnoreEventsOnNoFocus(self))
        return;
    // Sent even when navigation events are turned off, because the selected object may need its
    // update for other reasons than navigation.
    bool usedEvent = StandaloneInputModule_SendUpdateEventToSelectedObject(self);
    EventSystem* eventSystem = InputModuleEventSystem(StandaloneBase(self));
    if (eventSystem != nullptr && EventSystem_get_sendNavigationEvents(eventSystem))
    {
        // A used update event blocks both the move and the submit stage, and a used move blocks
        // submit. This lets a selected object that takes the keys for itself keep them from also
        // moving the selection.
        if (!usedEvent)
            usedEvent = StandaloneInputModule_SendMoveEventToSelectedObject(self);
        if (!usedEvent)
            StandaloneInputModule_SendSubmitEventToSelectedObject(self);
    }
    // The mouse is read only in a frame without touches, so a platform that also reports a touch
    // as a mouse does not get the same press handled twice.
    if (!StandaloneInputModule_ProcessTouchEvents(self) && BaseInput_get_mousePresent_Virtual(StandaloneInput(self)))
        StandaloneInputModule_ProcessMouseEvent(self);
}

// Written by ProcessMouseEvent, so during touch input it still gives the object last seen under
// the mouse.
GameObject* StandaloneInputModule_GetCurrentFocusedGameObject(StandaloneInputModule* self) { return self->m_CurrentFocusedGameObject; }

// Returns the used flag of the event data after the handlers ran, or false when nothing is
// selected.
bool StandaloneInputModule_SendUpdateEventToSelectedObject(StandaloneInputModule* self)
{
    GameObject* selected = StandaloneSelected(self);
    if (selected == nullptr)
        return false;
    BaseEventData* data = BaseInputModule_GetBaseEventData_Virtual(StandaloneBase(self));
    InputModuleSend(selected, data, HandlerKind::UpdateSelected);
    return AbstractEventData_get_used(&data->base);
}

Vector2 StandaloneInputModule_GetRawMoveVector(StandaloneInputModule* self)
{
    BaseInput* input = StandaloneInput(self);
    Vector2 move{BaseInput_GetAxisRaw_Virtual(input, self->m_HorizontalAxis), BaseInput_GetAxisRaw_Virtual(input, self->m_VerticalAxis)};
    // The axis names are also asked as buttons, so the first frame of a key press moves a full step.
    if (BaseInput_GetButtonDown_Virtual(input, self->m_HorizontalAxis))
    {
        // Only the sign is kept: a smoothed axis at 0.3 in the frame of the press becomes 1, and
        // -0.3 becomes -1. An axis at exactly 0 matches neither test and stays 0.
        if (move.x < 0.0f)
            move.x = -1.0f;
        if (move.x > 0.0f)
            move.x = 1.0f;
    }
    if (BaseInput_GetButtonDown_Virtual(input, self->m_VerticalAxis))
    {
        if (move.y < 0.0f)
            move.y = -1.0f;
        if (move.y > 0.0f)
            move.y = 1.0f;
    }
    return move;
}

// Sends at most one move per call and limits how fast a held direction repeats. Holding right from
// time 0 with the default settings moves at once, again just after 0.5 seconds, and then about
// every 0.1 seconds.
bool StandaloneInputModule_SendMoveEventToSelectedObject(StandaloneInputModule* self)
{
    const float time = InputModuleUnscaledTime();
    const Vector2 movement = StandaloneInputModule_GetRawMoveVector(self);
    // A NaN axis (a broken input source) is no movement: quantised, it would read as Down.
    const bool broken = std::isnan(movement.x) || std::isnan(movement.y);
    if (broken || (Mathf_Approximately(movement.x, 0.0f) && Mathf_Approximately(movement.y, 0.0f)))
    {
        // Letting go of the axes ends the run of repeats, while m_LastMoveVector and
        // m_PrevActionTime keep their values from the last move sent.
        self->m_ConsecutiveMoveCount = 0;
        return false;
    }
    BaseInput* input = StandaloneInput(self);
    // A fresh press passes at once, without regard to the time of the last move, so quick tapping
    // is not held to the repeat rate.
    bool allow = BaseInput_GetButtonDown_Virtual(input, self->m_HorizontalAxis) || BaseInput_GetButtonDown_Virtual(input, self->m_VerticalAxis);
    // The dot product is positive when the new direction lies within 90 degrees of the last one.
    // Right after right gives 1; right after up gives 0 and left after right gives -1, and both
    // count as a change. The first move, if the saved vector is zero, also counts as one.
    const bool similarDir = movement.x * self->m_LastMoveVector.x + movement.y * self->m_LastMoveVector.y > 0.0f;
    if (!allow)
    {
        // The long delay applies only between the first and second move of a run. From the second
        // on, and after a change of direction, the shorter interval applies.
        if (similarDir && self->m_ConsecutiveMoveCount == 1)
            allow = time > self->m_PrevActionTime + self->m_RepeatDelay;
        else
            allow = time > self->m_PrevActionTime + 1.0f / self->m_InputActionsPerSecond;
    }
    if (!allow)
        return false;

    AxisEventData* axisEventData = BaseInputModule_GetAxisEventData_Virtual(StandaloneBase(self), movement.x, movement.y, kNavigationDeadZone);
    if (axisEventData->moveDir != MoveDirection::None)
    {
        InputModuleSend(StandaloneSelected(self), &axisEventData->base, HandlerKind::Move);
        // A change of direction starts a new run: the count goes to 0 and then to 1, so the long
        // delay applies again before the next repeat.
        if (!similarDir)
            self->m_ConsecutiveMoveCount = 0;
        ++self->m_ConsecutiveMoveCount;
        // Time and direction are saved only when a move was really sent, so frames that were held
        // back do not push the next repeat further away.
        self->m_PrevActionTime = time;
        self->m_LastMoveVector = movement;
    }
    else
        self->m_ConsecutiveMoveCount = 0;
    return AbstractEventData_get_used(&axisEventData->base.base);
}

bool StandaloneInputModule_SendSubmitEventToSelectedObject(StandaloneInputModule* self)
{
    GameObject* selected = StandaloneSelected(self);
    if (selected == nullptr)
        return false;
    // Submit and cancel share this one data object, so the result is true if either of them was
    // used.
    BaseEventData* data = BaseInputModule_GetBaseEventData_Virtual(StandaloneBase(self));
    BaseInput* input = StandaloneInput(self);
    if (BaseInput_GetButtonDown_Virtual(input, self->m_SubmitButton))
        InputModuleSend(StandaloneSelected(self), data, HandlerKind::Submit);
    // The selection is read again for each send, so if the submit handler selects another object,
    // a cancel in the same frame goes to that one.
    if (BaseInput_GetButtonDown_Virtual(input, self->m_CancelButton))
        InputModuleSend(StandaloneSelected(self), data, HandlerKind::Cancel);
    return AbstractEventData_get_used(&data->base);
}

// Handles each direct touch in turn. The result tells Process whether to leave the mouse alone.
bool StandaloneInputModule_ProcessTouchEvents(StandaloneInputModule* self)
{
    BaseInput* input = StandaloneInput(self);
    const int32_t touchCount = BaseInput_get_touchCount_Virtual(input);
    for (int32_t i = 0; i < touchCount && i < kMaxTouchesPerFrame; ++i)
    {
        const Touch touch = BaseInput_GetTouch_Virtual(input, i);
        if (touch.m_Type == kIndirectTouchType)
            continue;
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = PointerInputModule_GetTouchPointerEventData(&self->base, touch, pressed, released);
        // Press and release come before move and drag, so that the drag target chosen at the press
        // is already in the record when ProcessDrag gets it.
        StandaloneInputModule_ProcessTouchPress(self, pointer, pressed, released);
        // A released touch has ended, so it gets no move or drag, and its record is removed only
        // after ProcessTouchPress has sent the release events that need it.
        if (!released)
        {
            PointerInputModule_ProcessMove_Virtual(&self->base, pointer);
            PointerInputModule_ProcessDrag_Virtual(&self->base, pointer);
        }
        else
            PointerInputModule_RemovePointerData(&self->base, pointer);
    }
    // Counts skipped indirect touches too, so a frame with nothing but those still keeps the mouse
    // from being read.
    return touchCount > 0;
}

void StandaloneInputModule_ProcessTouchPress(StandaloneInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released)
{
    // The two tests are separate, not an else, because a short tap can begin and end in one frame
    // and then needs both steps.
    if (pressed)
    {
        InputModulePressStep(&self->base, pointerEvent);
        self->m_InputPointerEvent = pointerEvent;
    }
    if (released)
    {
        InputModuleReleaseStep(pointerEvent);
        InputModuleTouchReleaseExit(pointerEvent);
        self->m_InputPointerEvent = pointerEvent;
    }
}

void StandaloneInputModule_ProcessMouseEvent(StandaloneInputModule* self) { StandaloneInputModule_ProcessMouseEvent(self, 0); }

void StandaloneInputModule_ProcessMouseEvent(StandaloneInputModule* self, int32_t id)
{
    MouseState* mouseData = PointerInputModule_GetMousePointerEventData_Virtual(&self->base, id);
    if (mouseData == nullptr)
        return;   // an override that has no mouse
    MouseButtonEventData* leftButtonData = MouseState_GetButtonState(mouseData, InputButton::Left)->m_EventData;
    PointerEventData* left = leftButtonData->buttonData;
    // Stored before any press handler runs, so handlers that ask for the focused object get this
    // frame's one.
    self->m_CurrentFocusedGameObject = left->pointerCurrentRaycast.m_GameObject;

    // Only the left button drives enter and exit.
    StandaloneInputModule_ProcessMousePress(self, leftButtonData);
    PointerInputModule_ProcessMove_Virtual(&self->base, left);
    PointerInputModule_ProcessDrag_Virtual(&self->base, left);

    // Right and middle have records of their own with separate press and drag state, so each runs
    // the press and drag steps by itself after the left button.
    MouseButtonEventData* rightButtonData = MouseState_GetButtonState(mouseData, InputButton::Right)->m_EventData;
    StandaloneInputModule_ProcessMousePress(self, rightButtonData);
    PointerInputModule_ProcessDrag_Virtual(&self->base, rightButtonData->buttonData);
    MouseButtonEventData* middleButtonData = MouseState_GetButtonState(mouseData, InputButton::Middle)->m_EventData;
    StandaloneInputModule_ProcessMousePress(self, middleButtonData);
    PointerInputModule_ProcessDrag_Virtual(&self->base, middleButtonData->buttonData);

    // The scroll is taken from the left button's record. Squaring both parts lets either axis
    // trigger it: a delta of (0, -1) gives 1 and is sent, while (0, 0) is not.
    const Vector2 scroll = left->m_ScrollDelta;
    if (!Mathf_Approximately(scroll.x * scroll.x + scroll.y * scroll.y, 0.0f))
    {
        GameObject* scrollHandler = EventHandlerDispatch_FindHandlerUpward(left->pointerCurrentRaycast.m_GameObject, HandlerKind::Scroll);
        InputModuleSendUpward(scrollHandler, left, HandlerKind::Scroll);
    }
}

// The mouse counterpart of ProcessTouchPress. Its record is not removed after a release, so the
// hover state is put right here instead of being dropped.
void StandaloneInputModule_ProcessMousePress(StandaloneInputModule* self, MouseButtonEventData* data)
{
    PointerEventData* pointerEvent = data->buttonData;
    if (MouseButtonEventData_PressedThisFrame(data))
    {
        InputModulePressStep(&self->base, pointerEvent);
        self->m_InputPointerEvent = pointerEvent;
    }
    if (MouseButtonEventData_ReleasedThisFrame(data))
    {
        InputModuleReleaseStep(pointerEvent);
        GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
        if (InputModuleDiffer(currentOverGo, pointerEvent->m_PointerEnter))
        {
            // Leaving everything first and then entering the current object gives a full exit and
            // enter, in case the release handlers or a drag left the hover state behind the
            // pointer.
            BaseInputModule_HandlePointerExitAndEnter(StandaloneBase(self), pointerEvent, nullptr);
            BaseInputModule_HandlePointerExitAndEnter(StandaloneBase(self), pointerEvent, currentOverGo);
        }
        self->m_InputPointerEvent = pointerEvent;
    }
}

namespace
{
// The two overloads of ProcessMouseEvent share one name, so these wrappers give each a name of its
// own for the registration below.
void StandaloneInputModule_ProcessMouseEventDefault(StandaloneInputModule* self) { StandaloneInputModule_ProcessMouseEvent(self); }
void StandaloneInputModule_ProcessMouseEventOf(StandaloneInputModule* self, int32_t id) { StandaloneInputModule_ProcessMouseEvent(self, id); }
}
}
}

using namespace ZolvaEngine::EventSystems;

// Fields marked SerializeField are the settings; the others are run-time state.
// m_ForceModuleActive also lists its former name, m_AllowActivationOnMobileDevice, so data stored
// under that name still finds the field.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_StandaloneInputModule, StandaloneInputModule, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Standalone Input Module\")] "
                   "public class ZolvaEngine.EventSystems.StandaloneInputModule : ZolvaEngine.EventSystems.PointerInputModule")
    KAVRIN_FIELD(m_PrevActionTime, "private")
    KAVRIN_FIELD(m_LastMoveVector, "private")
    KAVRIN_FIELD(m_ConsecutiveMoveCount, "private")
    KAVRIN_FIELD(m_LastMousePosition, "private")
    KAVRIN_FIELD(m_MousePosition, "private")
    KAVRIN_FIELD(m_CurrentFocusedGameObject, "private")
    KAVRIN_FIELD(m_InputPointerEvent, "private")
    KAVRIN_FIELD(m_HorizontalAxis, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_VerticalAxis, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SubmitButton, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CancelButton, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_InputActionsPerSecond, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_RepeatDelay, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ForceModuleActive,
                 "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_AllowActivationOnMobileDevice\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(StandaloneInputModule_ctor, "protected .ctor()")
    KAVRIN_METHOD(StandaloneInputModule_get_inputMode,
                  "[System.Obsolete(\"Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.\", false)] "
                  "public int get_inputMode()")
    KAVRIN_METHOD(StandaloneInputModule_get_allowActivationOnMobileDevice,
                  "[System.Obsolete(\"allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead.\")] "
                  "public get_allowActivationOnMobileDevice()")
    KAVRIN_METHOD(StandaloneInputModule_set_allowActivationOnMobileDevice,
                  "[System.Obsolete(\"allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead.\")] "
                  "public set_allowActivationOnMobileDevice(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_forceModuleActive, "public get_forceModuleActive()")
    KAVRIN_METHOD(StandaloneInputModule_set_forceModuleActive, "public set_forceModuleActive(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_inputActionsPerSecond, "public get_inputActionsPerSecond()")
    KAVRIN_METHOD(StandaloneInputModule_set_inputActionsPerSecond, "public set_inputActionsPerSecond(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_repeatDelay, "public get_repeatDelay()")
    KAVRIN_METHOD(StandaloneInputModule_set_repeatDelay, "public set_repeatDelay(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_horizontalAxis, "public get_horizontalAxis()")
    KAVRIN_METHOD(StandaloneInputModule_set_horizontalAxis, "public set_horizontalAxis(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_verticalAxis, "public get_verticalAxis()")
    KAVRIN_METHOD(StandaloneInputModule_set_verticalAxis, "public set_verticalAxis(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_submitButton, "public get_submitButton()")
    KAVRIN_METHOD(StandaloneInputModule_set_submitButton, "public set_submitButton(value)")
    KAVRIN_METHOD(StandaloneInputModule_get_cancelButton, "public get_cancelButton()")
    KAVRIN_METHOD(StandaloneInputModule_set_cancelButton, "public set_cancelButton(value)")
    KAVRIN_METHOD(StandaloneInputModule_ShouldIgnoreEventsOnNoFocus, "private ShouldIgnoreEventsOnNoFocus()")
    KAVRIN_METHOD(StandaloneInputModule_UpdateModule, "public override UpdateModule()")
    KAVRIN_METHOD(StandaloneInputModule_IsModuleSupported, "public override IsModuleSupported()")
    KAVRIN_METHOD(StandaloneInputModule_ShouldActivateModule, "public override ShouldActivateModule()")
    KAVRIN_METHOD(StandaloneInputModule_ActivateModule, "public override ActivateModule()")
    KAVRIN_METHOD(StandaloneInputModule_DeactivateModule, "public override DeactivateModule()")
    KAVRIN_METHOD(StandaloneInputModule_Process, "public override Process()")
    KAVRIN_METHOD(StandaloneInputModule_ProcessTouchEvents, "private ProcessTouchEvents()")
    KAVRIN_METHOD(StandaloneInputModule_ProcessTouchPress, "protected ProcessTouchPress(pointerEvent, pressed, released)")
    KAVRIN_METHOD(StandaloneInputModule_SendSubmitEventToSelectedObject, "protected SendSubmitEventToSelectedObject()")
    KAVRIN_METHOD(StandaloneInputModule_GetRawMoveVector, "private GetRawMoveVector()")
    KAVRIN_METHOD(StandaloneInputModule_SendMoveEventToSelectedObject, "protected SendMoveEventToSelectedObject()")
    KAVRIN_METHOD(StandaloneInputModule_ProcessMouseEventDefault, "protected ProcessMouseEvent()")
    KAVRIN_METHOD(StandaloneInputModule_IsAutoSelectAllowed,
                  "[System.Obsolete(\"This method is no longer checked, overriding it with return true does nothing!\")] "
                  "protected virtual ShouldAutoSelect()")
    KAVRIN_METHOD(StandaloneInputModule_ProcessMouseEventOf, "protected ProcessMouseEvent(id)")
    KAVRIN_METHOD(StandaloneInputModule_SendUpdateEventToSelectedObject, "protected SendUpdateEventToSelectedObject()")
    KAVRIN_METHOD(StandaloneInputModule_ProcessMousePress, "protected ProcessMousePress(data)")
    KAVRIN_METHOD(StandaloneInputModule_GetCurrentFocusedGameObject, "protected GetCurrentFocusedGameObject()")
KAVRIN_END_CLASS()
