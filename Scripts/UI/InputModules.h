/*
 * Declares the object layouts and entry points through which device input becomes pointer events
 * for widgets. Device state is read through the BaseInput slot calls, gathered into pointer
 * records that PointerInputModule keeps by integer id, and handed to the standalone and touch
 * modules as mouse button changes or as touch press and release flags. Both modules embed
 * PointerInputModule as their first member, so each carries its own record map and mouse view.
 * Module fields carry state from one frame to the next, while the arguments of the process
 * functions describe the current frame.
 */
#pragma once

// The input side of the widget library ("ZolvaEngine.UI.dll", namespace ZolvaEngine.EventSystems):
// `BaseInput`'s members (the seam every module reads device input through, so a game or a test can
// substitute its own source), the pointer module that keeps one pointer record per mouse button or
// finger, and the standalone and touch modules built on it.
//
// Naming as in EventSystem.h: Class_Member is the class's own body (what an override calls as its
// base), Class_Member_Virtual the call through the object's slot, which the modules themselves use.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace EventSystems
{
// ---- BaseInput ---------------------------------------------------------------------------------

// The bodies forward to the engine's input state of this frame.
kavrin::String* BaseInput_get_compositionString(BaseInput* self);
int32_t BaseInput_get_imeCompositionMode(BaseInput* self);   // the engine's IMECompositionMode
void BaseInput_set_imeCompositionMode(BaseInput* self, int32_t value);
Vector2 BaseInput_get_compositionCursorPos(BaseInput* self);
void BaseInput_set_compositionCursorPos(BaseInput* self, Vector2 value);
bool BaseInput_get_mousePresent(BaseInput* self);
bool BaseInput_GetMouseButtonDown(BaseInput* self, int32_t button);
bool BaseInput_GetMouseButtonUp(BaseInput* self, int32_t button);
bool BaseInput_GetMouseButton(BaseInput* self, int32_t button);
Vector2 BaseInput_get_mousePosition(BaseInput* self);   // x and y; z dropped
Vector2 BaseInput_get_mouseScrollDelta(BaseInput* self);
bool BaseInput_get_touchSupported(BaseInput* self);
int32_t BaseInput_get_touchCount(BaseInput* self);
Touch BaseInput_GetTouch(BaseInput* self, int32_t index);
float BaseInput_GetAxisRaw(BaseInput* self, kavrin::String* axisName);
bool BaseInput_GetButtonDown(BaseInput* self, kavrin::String* buttonName);

// An override that wants the engine's answer calls the plain body above. Calling the _Virtual form
// on the same object would dispatch back to the override and recurse without end.
kavrin::String* BaseInput_get_compositionString_Virtual(BaseInput* self);
int32_t BaseInput_get_imeCompositionMode_Virtual(BaseInput* self);
void BaseInput_set_imeCompositionMode_Virtual(BaseInput* self, int32_t value);
Vector2 BaseInput_get_compositionCursorPos_Virtual(BaseInput* self);
void BaseInput_set_compositionCursorPos_Virtual(BaseInput* self, Vector2 value);
bool BaseInput_get_mousePresent_Virtual(BaseInput* self);
bool BaseInput_GetMouseButtonDown_Virtual(BaseInput* self, int32_t button);
bool BaseInput_GetMouseButtonUp_Virtual(BaseInput* self, int32_t button);
bool BaseInput_GetMouseButton_Virtual(BaseInput* self, int32_t button);
Vector2 BaseInput_get_mousePosition_Virtual(BaseInput* self);
Vector2 BaseInput_get_mouseScrollDelta_Virtual(BaseInput* self);
bool BaseInput_get_touchSupported_Virtual(BaseInput* self);
int32_t BaseInput_get_touchCount_Virtual(BaseInput* self);
Touch BaseInput_GetTouch_Virtual(BaseInput* self, int32_t index);
float BaseInput_GetAxisRaw_Virtual(BaseInput* self, kavrin::String* axisName);
bool BaseInput_GetButtonDown_Virtual(BaseInput* self, kavrin::String* buttonName);

// ---- PointerInputModule ----------------------------------------------------------------------------

enum class FramePressState : int32_t
{
    // Zero means Pressed, not idle: a MouseButtonEventData whose memory is all zero reads as a
    // press, so NotChanged has to be stored explicitly.
    Pressed = 0,
    Released = 1,
    // Both edges can fall within one frame, as in a click shorter than the frame. Comparing with
    // Pressed alone or Released alone misses this value: a press is 0 or 2, a release 1 or 2.
    PressedAndReleased = 2,
    NotChanged = 3,
};

// One mouse button's change this frame and its pointer record.
struct MouseButtonEventData
{
    // The header has to stay the first member, so that the record's address is also the address of
    // its managed object.
    kavrin::Object header;
    FramePressState buttonState;
    PointerEventData* buttonData;
};

// Pairs a button with its event data. The button is stored because the list index does not
// identify it: if the right button is used first, it sits at index 0.
struct ButtonState
{
    kavrin::Object header;
    InputButton m_Button;
    MouseButtonEventData* m_EventData;
};
using ButtonStateList = kavrin::List<ButtonState*>;

// The per-button view of the three mouse records, one entry per button in first-use order.
struct MouseState
{
    kavrin::Object header;
    ButtonStateList* m_TrackedButtons;
};

using PointerDataMap = kavrin::Dictionary<int32_t, PointerEventData*>;

struct PointerInputModule
{
    // Has to stay first, as in the modules derived below: the address of a module is then also the
    // address of each base it embeds.
    BaseInputModule base;
    // Keyed by pointer id: the negative ids below for mouse buttons, finger ids for touches. A
    // walk by storage slot (InputModulePointerAt) also meets free slots, which come back null.
    PointerDataMap* m_PointerData;
    MouseState* m_MouseState;
};

// Keys into m_PointerData, not button numbers for BaseInput_GetMouseButton. Being negative, they
// leave zero and up free for finger ids; being distinct, they give each button its own record.
inline constexpr int32_t kMouseLeftId = -1;
inline constexpr int32_t kMouseRightId = -2;
inline constexpr int32_t kMouseMiddleId = -3;
// Touches looked at per frame. Input comes through an overridable source, so its count is not
// trusted: each new finger id makes a record, and an absurd count must not make millions.
inline constexpr int32_t kMaxTouchesPerFrame = 64;

bool MouseButtonEventData_PressedThisFrame(MouseButtonEventData* self);
bool MouseButtonEventData_ReleasedThisFrame(MouseButtonEventData* self);
ButtonState* MouseState_GetButtonState(MouseState* self, InputButton button);
void MouseState_SetButtonState(MouseState* self, InputButton button, FramePressState stateForMouseButton, PointerEventData* data);
bool MouseState_AnyPressesThisFrame(MouseState* self);
bool MouseState_AnyReleasesThisFrame(MouseState* self);
MouseState* MouseState_New();

bool PointerInputModule_GetPointerData(PointerInputModule* self, int32_t id, PointerEventData*& data, bool create);
void PointerInputModule_RemovePointerData(PointerInputModule* self, PointerEventData* data);
PointerEventData* PointerInputModule_GetLastPointerEventData(PointerInputModule* self, int32_t id);
// The two flags are outputs in the form both ProcessTouchPress functions take. They are
// independent, so a touch that begins and ends within one frame can be expressed.
PointerEventData* PointerInputModule_GetTouchPointerEventData(PointerInputModule* self, Touch input, bool& pressed, bool& released);
// Source first, destination second. Both have the same type, so swapped arguments still compile
// and would overwrite the record meant to be read.
void PointerInputModule_CopyFromTo(PointerInputModule* self, PointerEventData* from, PointerEventData* to);
FramePressState PointerInputModule_StateForMouseButton(PointerInputModule* self, int32_t buttonId);
bool PointerInputModule_ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
bool PointerInputModule_IsPointerOverGameObject(PointerInputModule* self, int32_t pointerId);
void PointerInputModule_ClearSelection(PointerInputModule* self);
void PointerInputModule_DeselectIfSelectionChanged(PointerInputModule* self, GameObject* currentOverGo, BaseEventData* pointerEvent);
kavrin::String* PointerInputModule_ToString(PointerInputModule* self);
void PointerInputModule_ctor(PointerInputModule* self);

// Slot bodies and the calls through the slots.
MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self);   // forwards with 0
MouseState* PointerInputModule_GetMousePointerEventData(PointerInputModule* self, int32_t id);
void PointerInputModule_ProcessMove(PointerInputModule* self, PointerEventData* pointerEvent);
void PointerInputModule_ProcessDrag(PointerInputModule* self, PointerEventData* pointerEvent);
MouseState* PointerInputModule_GetMousePointerEventData_Virtual(PointerInputModule* self);
MouseState* PointerInputModule_GetMousePointerEventData_Virtual(PointerInputModule* self, int32_t id);
// Call these to let a derived class's move or drag handling run; a direct call to the plain body
// bypasses an override.
void PointerInputModule_ProcessMove_Virtual(PointerInputModule* self, PointerEventData* pointerEvent);
void PointerInputModule_ProcessDrag_Virtual(PointerInputModule* self, PointerEventData* pointerEvent);

// ---- StandaloneInputModule and TouchInputModule -------------------------------------------------------

struct StandaloneInputModule
{
    PointerInputModule base;
    float m_PrevActionTime;
    Vector2 m_LastMoveVector;
    int32_t m_ConsecutiveMoveCount;
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    // The object may be destroyed while it is stored here, and the raw pointer does not become
    // null by itself. Test it with InputModuleIsAlive, not with a plain pointer comparison.
    GameObject* m_CurrentFocusedGameObject;
    PointerEventData* m_InputPointerEvent;
    // The axis names are arguments for BaseInput_GetAxisRaw and the button names for
    // BaseInput_GetButtonDown, so a substituted input source has to recognise the names stored
    // here.
    kavrin::String* m_HorizontalAxis;
    kavrin::String* m_VerticalAxis;
    kavrin::String* m_SubmitButton;
    kavrin::String* m_CancelButton;
    float m_InputActionsPerSecond;
    float m_RepeatDelay;
    bool m_ForceModuleActive;
};

void StandaloneInputModule_UpdateModule(StandaloneInputModule* self);
bool StandaloneInputModule_IsModuleSupported(StandaloneInputModule* self);
bool StandaloneInputModule_ShouldActivateModule(StandaloneInputModule* self);
void StandaloneInputModule_ActivateModule(StandaloneInputModule* self);
void StandaloneInputModule_DeactivateModule(StandaloneInputModule* self);
void StandaloneInputModule_Process(StandaloneInputModule* self);
GameObject* StandaloneInputModule_GetCurrentFocusedGameObject(StandaloneInputModule* self);
bool StandaloneInputModule_SendUpdateEventToSelectedObject(StandaloneInputModule* self);
bool StandaloneInputModule_SendMoveEventToSelectedObject(StandaloneInputModule* self);
bool StandaloneInputModule_SendSubmitEventToSelectedObject(StandaloneInputModule* self);
Vector2 StandaloneInputModule_GetRawMoveVector(StandaloneInputModule* self);
bool StandaloneInputModule_ProcessTouchEvents(StandaloneInputModule* self);
// The press and release rules are the steps declared in InputModuleSupport.h, which
// TouchInputModule shares; a change to one of those steps affects both modules.
void StandaloneInputModule_ProcessTouchPress(StandaloneInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released);
void StandaloneInputModule_ProcessMouseEvent(StandaloneInputModule* self);
void StandaloneInputModule_ProcessMouseEvent(StandaloneInputModule* self, int32_t id);
// Needs no pressed and released flags: buttonState inside `data` carries both edges, and
// buttonData is the record they apply to.
void StandaloneInputModule_ProcessMousePress(StandaloneInputModule* self, MouseButtonEventData* data);
bool StandaloneInputModule_ShouldIgnoreEventsOnNoFocus(StandaloneInputModule* self);

// A sibling of StandaloneInputModule, not a kind of it. Fields with the same name are separate
// storage at different offsets, so a pointer to one module must not be cast to the other.
struct TouchInputModule
{
    PointerInputModule base;
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    PointerEventData* m_InputPointerEvent;
    bool m_ForceModuleActive;
};

void TouchInputModule_UpdateModule(TouchInputModule* self);
bool TouchInputModule_IsModuleSupported(TouchInputModule* self);
bool TouchInputModule_ShouldActivateModule(TouchInputModule* self);
void TouchInputModule_DeactivateModule(TouchInputModule* self);
void TouchInputModule_Process(TouchInputModule* self);
bool TouchInputModule_UseFakeInput(TouchInputModule* self);
void TouchInputModule_FakeTouches(TouchInputModule* self);
void TouchInputModule_ProcessTouchEvents(TouchInputModule* self);
void TouchInputModule_ProcessTouchPress(TouchInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released);
kavrin::String* TouchInputModule_ToString(TouchInputModule* self);
}
}

// These names spell out namespace and outer type, joined with underscores. A registration such as
// KAVRIN_BEGIN_CLASS names its class by the same token, so the two have to match.
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerInputModule);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerInputModule_FramePressState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerInputModule_MouseButtonEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerInputModule_ButtonState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerInputModule_MouseState);
KAVRIN_DECLARE_CLASS(List_PointerInputModuleButtonState);
KAVRIN_DECLARE_CLASS(Dictionary_PointerIdPointerEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_StandaloneInputModule);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_TouchInputModule);
