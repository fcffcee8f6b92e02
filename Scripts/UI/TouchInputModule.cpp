// ZolvaEngine.EventSystems.TouchInputModule: the deprecated touch-only module. On a device without
// touch support it drives one fake touch from the left mouse button; it sends no navigation or
// update-selected events.

#include "Scripts/UI/InputModules.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/UI/InputModuleSupport.h"

#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
constexpr int32_t kTouchModuleIndirectType = 1;

BaseInput* TouchModuleInput(TouchInputModule* self) { return BaseInputModule_get_input(&self->base.base); }
BaseInputModule* TouchModuleBase(TouchInputModule* self) { return &self->base.base; }

void TouchInputModule_ctor(TouchInputModule* self) { PointerInputModule_ctor(&self->base); }
bool TouchInputModule_get_forceModuleActive(TouchInputModule* self) { return self->m_ForceModuleActive; }
void TouchInputModule_set_forceModuleActive(TouchInputModule* self, bool value) { self->m_ForceModuleActive = value; }
}

bool TouchInputModule_UseFakeInput(TouchInputModule* self) { return !BaseInput_get_touchSupported_Virtual(TouchModuleInput(self)); }

void TouchInputModule_UpdateModule(TouchInputModule* self)
{
    // Unlike the standalone module, focus loss ends a drag on every platform and stops nothing.
    EventSystem* eventSystem = InputModuleEventSystem(TouchModuleBase(self));
    if (eventSystem != nullptr && !EventSystem_get_isFocused(eventSystem))
    {
        PointerEventData* record = self->m_InputPointerEvent;
        if (record != nullptr && InputModuleIsAlive(record->m_PointerDrag) && record->m_Dragging)
            InputModuleSend(record->m_PointerDrag, record, HandlerKind::EndDrag);
        self->m_InputPointerEvent = nullptr;
    }
    self->m_LastMousePosition = self->m_MousePosition;
    self->m_MousePosition = BaseInput_get_mousePosition_Virtual(TouchModuleInput(self));
}

bool TouchInputModule_IsModuleSupported(TouchInputModule* self)
{
    return self->m_ForceModuleActive || BaseInput_get_touchSupported_Virtual(TouchModuleInput(self));
}

bool TouchInputModule_ShouldActivateModule(TouchInputModule* self)
{
    if (!BaseInputModule_ShouldActivateModule(TouchModuleBase(self)))
        return false;
    if (self->m_ForceModuleActive)
        return true;
    BaseInput* input = TouchModuleInput(self);
    if (TouchInputModule_UseFakeInput(self))
    {
        const bool wantsEnable = BaseInput_GetMouseButtonDown_Virtual(input, 0);
        const float dx = self->m_MousePosition.x - self->m_LastMousePosition.x;
        const float dy = self->m_MousePosition.y - self->m_LastMousePosition.y;
        return wantsEnable || dx * dx + dy * dy > 0.0f;
    }
    return BaseInput_get_touchCount_Virtual(input) > 0;
}

void TouchInputModule_Process(TouchInputModule* self)
{
    if (TouchInputModule_UseFakeInput(self))
        TouchInputModule_FakeTouches(self);
    else
        TouchInputModule_ProcessTouchEvents(self);
}

// The mouse as a single finger: the right and middle buttons are ignored.
void TouchInputModule_FakeTouches(TouchInputModule* self)
{
    MouseState* pointerData = PointerInputModule_GetMousePointerEventData_Virtual(&self->base, 0);
    if (pointerData == nullptr)
        return;   // an override that has no mouse
    MouseButtonEventData* leftPressData = MouseState_GetButtonState(pointerData, InputButton::Left)->m_EventData;
    if (MouseButtonEventData_PressedThisFrame(leftPressData))
        leftPressData->buttonData->m_Delta = Vector2{0.0f, 0.0f};
    TouchInputModule_ProcessTouchPress(self, leftPressData->buttonData, MouseButtonEventData_PressedThisFrame(leftPressData),
                                       MouseButtonEventData_ReleasedThisFrame(leftPressData));
    if (BaseInput_GetMouseButton_Virtual(TouchModuleInput(self), 0))
    {
        PointerInputModule_ProcessMove_Virtual(&self->base, leftPressData->buttonData);
        PointerInputModule_ProcessDrag_Virtual(&self->base, leftPressData->buttonData);
    }
}

void TouchInputModule_ProcessTouchEvents(TouchInputModule* self)
{
    BaseInput* input = TouchModuleInput(self);
    const int32_t touchCount = BaseInput_get_touchCount_Virtual(input);
    for (int32_t i = 0; i < touchCount && i < kMaxTouchesPerFrame; ++i)
    {
        const Touch touch = BaseInput_GetTouch_Virtual(input, i);
        if (touch.m_Type == kTouchModuleIndirectType)
            continue;
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = PointerInputModule_GetTouchPointerEventData(&self->base, touch, pressed, released);
        TouchInputModule_ProcessTouchPress(self, pointer, pressed, released);
        if (!released)
        {
            PointerInputModule_ProcessMove_Virtual(&self->base, pointer);
            PointerInputModule_ProcessDrag_Virtual(&self->base, pointer);
        }
        else
            PointerInputModule_RemovePointerData(&self->base, pointer);
    }
}

void TouchInputModule_ProcessTouchPress(TouchInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released)
{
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

void TouchInputModule_DeactivateModule(TouchInputModule* self)
{
    BaseInputModule_DeactivateModule(TouchModuleBase(self));
    PointerInputModule_ClearSelection(&self->base);
}

kavrin::String* TouchInputModule_ToString(TouchInputModule* self)
{
    const bool fake = TouchInputModule_UseFakeInput(self);
    std::string text = fake ? "Input: Faked" : "Input: Touch";
    if (fake)
    {
        if (PointerEventData* pointerData = PointerInputModule_GetLastPointerEventData(&self->base, kMouseLeftId))
        {
            text += '\n';
            text += InputModuleText(PointerEventData_ToString(pointerData));
        }
        else
            text += "\nNo Touch Data";
    }
    else
    {
        for (int32_t i = 0; i < InputModulePointerSlotCount(&self->base); ++i)
            if (PointerEventData* record = InputModulePointerAt(&self->base, i))
            {
                text += '\n';
                text += InputModuleText(PointerEventData_ToString(record));
            }
    }
    return kavrin_string_new(text.c_str());
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_TouchInputModule, TouchInputModule, ZolvaEngine::kUIAssembly,
                   "[System.Obsolete(\"TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.\")] "
                   "[ZolvaEngine.AddComponentMenu(\"Event/Touch Input Module\")] "
                   "public class ZolvaEngine.EventSystems.TouchInputModule : ZolvaEngine.EventSystems.PointerInputModule")
    KAVRIN_FIELD(m_LastMousePosition, "private")
    KAVRIN_FIELD(m_MousePosition, "private")
    KAVRIN_FIELD(m_InputPointerEvent, "private")
    KAVRIN_FIELD(m_ForceModuleActive,
                 "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_AllowActivationOnStandalone\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(TouchInputModule_ctor, "protected .ctor()")
    KAVRIN_METHOD(TouchInputModule_get_forceModuleActive,
                  "[System.Obsolete(\"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead.\")] public get_allowActivationOnStandalone()")
    KAVRIN_METHOD(TouchInputModule_set_forceModuleActive,
                  "[System.Obsolete(\"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead.\")] public set_allowActivationOnStandalone(value)")
    KAVRIN_METHOD(TouchInputModule_get_forceModuleActive, "public get_forceModuleActive()")
    KAVRIN_METHOD(TouchInputModule_set_forceModuleActive, "public set_forceModuleActive(value)")
    KAVRIN_METHOD(TouchInputModule_UpdateModule, "public override UpdateModule()")
    KAVRIN_METHOD(TouchInputModule_IsModuleSupported, "public override IsModuleSupported()")
    KAVRIN_METHOD(TouchInputModule_ShouldActivateModule, "public override ShouldActivateModule()")
    KAVRIN_METHOD(TouchInputModule_UseFakeInput, "private UseFakeInput()")
    KAVRIN_METHOD(TouchInputModule_Process, "public override Process()")
    KAVRIN_METHOD(TouchInputModule_FakeTouches, "private FakeTouches()")
    KAVRIN_METHOD(TouchInputModule_ProcessTouchEvents, "private ProcessTouchEvents()")
    KAVRIN_METHOD(TouchInputModule_ProcessTouchPress, "protected ProcessTouchPress(pointerEvent, pressed, released)")
    KAVRIN_METHOD(TouchInputModule_DeactivateModule, "public override DeactivateModule()")
    KAVRIN_METHOD(TouchInputModule_ToString, "public override ToString()")
KAVRIN_END_CLASS()
