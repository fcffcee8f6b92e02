// App.TouchOnlyInputModule: touches to pointer events, nothing from the mouse.

#include "Scripts/App/Input/TouchOnlyInputModule.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/UI/InputModuleSupport.h"

#include <string>

namespace App
{
namespace
{
using namespace ZolvaEngine::EventSystems;

// The same header the library's touch module writes for real touches.
constexpr const char kTouchOnlyHeader[] = "Input: Touch";

BaseInput* TouchOnlyInput(TouchOnlyInputModule* self) { return BaseInputModule_get_input(&self->base.base); }

// Phases 0 to 2 are began, moved and stationary. Ended (3) and canceled (4) do not count, so a
// touch that is just lifting cannot activate the module.
bool TouchOnlyHeld(int32_t phase) { return phase == 0 || phase == 1 || phase == 2; }

bool TouchOnlyInputModule_UseFakeInput(TouchOnlyInputModule*) { return false; }
}

void TouchOnlyInputModule_ctor(TouchOnlyInputModule* self) { PointerInputModule_ctor(&self->base); }
bool TouchOnlyInputModule_get_forceModuleActive(TouchOnlyInputModule* self) { return self->m_ForceModuleActive; }
void TouchOnlyInputModule_set_forceModuleActive(TouchOnlyInputModule* self, bool value) { self->m_ForceModuleActive = value; }

void TouchOnlyInputModule_UpdateModule(TouchOnlyInputModule* self)
{
    // The old position has to be saved first; in the reverse order both fields would hold the new
    // one.
    self->lastMousePosition = self->mousePosition;
    self->mousePosition = BaseInput_get_mousePosition_Virtual(TouchOnlyInput(self));
}

bool TouchOnlyInputModule_IsModuleSupported(TouchOnlyInputModule* self)
{
    return self->m_ForceModuleActive || BaseInput_get_touchSupported_Virtual(TouchOnlyInput(self));
}

bool TouchOnlyInputModule_ShouldActivateModule(TouchOnlyInputModule* self)
{
    // The base's refusal comes before the force flag, so a forced module still stays inactive when
    // the base says no.
    if (!BaseInputModule_ShouldActivateModule(&self->base.base))
        return false;
    if (self->m_ForceModuleActive)
        return true;
    BaseInput* input = TouchOnlyInput(self);
    const int32_t count = BaseInput_get_touchCount_Virtual(input);
    // Has the same limit as ProcessTouchEvents, so a touch beyond kMaxTouchesPerFrame, which would
    // not be processed, does not activate the module either.
    for (int32_t i = 0; i < count && i < kMaxTouchesPerFrame; ++i)
        if (TouchOnlyHeld(BaseInput_GetTouch_Virtual(input, i).m_Phase))
            return true;
    return false;
}

void TouchOnlyInputModule_Process(TouchOnlyInputModule* self) { TouchOnlyInputModule_ProcessTouchEvents(self); }

// Takes each touch through its whole frame: fetch its pointer record, seed it on a press, run the
// press and release steps, then either move and drag or, once lifted, save the tap and drop the
// record.
void TouchOnlyInputModule_ProcessTouchEvents(TouchOnlyInputModule* self)
{
    BaseInput* input = TouchOnlyInput(self);
    const int32_t touchCount = BaseInput_get_touchCount_Virtual(input);
    for (int32_t i = 0; i < touchCount && i < kMaxTouchesPerFrame; ++i)
    {
        const ZolvaEngine::Touch touch = BaseInput_GetTouch_Virtual(input, i);
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = PointerInputModule_GetTouchPointerEventData(&self->base, touch, pressed, released);
        if (pressed)
        {
            // The record of a new touch knows nothing of the tap before it, so the saved values go
            // in before the press step runs. If the last tap ended with a count of 1, this press
            // starts from 1 and not from an empty record, which is what lets two touches make a
            // double tap.
            pointer->m_LastPress = self->lastTapPress;
            pointer->m_ClickTime = self->lastTapTime;
            pointer->m_ClickCount = self->lastTapCount;
        }
        TouchOnlyInputModule_ProcessTouchPress(self, pointer, pressed, released);
        if (!released)
        {
            PointerInputModule_ProcessMove_Virtual(&self->base, pointer);
            PointerInputModule_ProcessDrag_Virtual(&self->base, pointer);
        }
        else
        {
            // Copied before the record is removed, and after the release step so that its changes
            // are included. One set of fields serves all fingers: if two lift in the same frame,
            // the one with the higher index is remembered.
            self->lastTapPress = pointer->m_LastPress;
            self->lastTapTime = pointer->m_ClickTime;
            self->lastTapCount = pointer->m_ClickCount;
            PointerInputModule_RemovePointerData(&self->base, pointer);
        }
    }
}

// The two flags are tested independently, so a touch that begins and ends within one frame gets
// its press step and then its release step. Such a touch skips move and drag in the caller.
void TouchOnlyInputModule_ProcessTouchPress(TouchOnlyInputModule* self, PointerEventData* pointerEvent, bool pressed, bool released)
{
    if (pressed)
        InputModulePressStep(&self->base, pointerEvent);
    if (released)
    {
        InputModuleReleaseStep(pointerEvent);
        InputModuleTouchReleaseExit(pointerEvent);
    }
}

// The saved tap fields are not reset here, so the first press after a reactivation still starts
// from the last finished tap.
void TouchOnlyInputModule_DeactivateModule(TouchOnlyInputModule* self)
{
    BaseInputModule_DeactivateModule(&self->base.base);
    PointerInputModule_ClearSelection(&self->base);
}

kavrin::String* TouchOnlyInputModule_ToString(TouchOnlyInputModule* self)
{
    std::string text = kTouchOnlyHeader;
    // Slots can be empty and are skipped. Each record found starts on a new line, so with no
    // records the text is the header alone.
    for (int32_t i = 0; i < InputModulePointerSlotCount(&self->base); ++i)
        if (PointerEventData* record = InputModulePointerAt(&self->base, i))
        {
            text += '\n';
            text += InputModuleText(PointerEventData_ToString(record));
        }
    return kavrin_string_new(text.c_str());
}
}

using namespace App;

// The old allowActivationOnStandalone accessors and the forceModuleActive ones are bound to the
// same two functions, so both names read and write m_ForceModuleActive. The attribute on that
// field lets data saved under its former name still load, so it must stay as long as such data
// exists. The tap fields are marked as not serialized because they only matter while the app runs.
KAVRIN_BEGIN_CLASS(App_TouchOnlyInputModule, TouchOnlyInputModule, kAppScriptAssembly,
                   "public class App.TouchOnlyInputModule : ZolvaEngine.EventSystems.PointerInputModule")
    KAVRIN_FIELD(lastMousePosition, "private")
    KAVRIN_FIELD(mousePosition, "private")
    KAVRIN_FIELD(m_ForceModuleActive,
                 "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_AllowActivationOnStandalone\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(lastTapPress, "[System.NonSerialized] private")
    KAVRIN_FIELD(lastTapTime, "[System.NonSerialized] private")
    KAVRIN_FIELD(lastTapCount, "[System.NonSerialized] private")
    KAVRIN_METHOD(TouchOnlyInputModule_ctor, "protected .ctor()")
    KAVRIN_METHOD(TouchOnlyInputModule_get_forceModuleActive,
                  "[System.Obsolete(\"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (ZolvaUpgradable) -> "
                  "forceModuleActive\")] public get_allowActivationOnStandalone()")
    KAVRIN_METHOD(TouchOnlyInputModule_set_forceModuleActive,
                  "[System.Obsolete(\"allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (ZolvaUpgradable) -> "
                  "forceModuleActive\")] public set_allowActivationOnStandalone(value)")
    KAVRIN_METHOD(TouchOnlyInputModule_get_forceModuleActive, "public get_forceModuleActive()")
    KAVRIN_METHOD(TouchOnlyInputModule_set_forceModuleActive, "public set_forceModuleActive(value)")
    KAVRIN_METHOD(TouchOnlyInputModule_ToString, "public override ToString()")
    KAVRIN_METHOD(TouchOnlyInputModule_Process, "public override Process()")
    KAVRIN_METHOD(TouchOnlyInputModule_ShouldActivateModule, "public override ShouldActivateModule()")
    KAVRIN_METHOD(TouchOnlyInputModule_DeactivateModule, "public override DeactivateModule()")
    KAVRIN_METHOD(TouchOnlyInputModule_UpdateModule, "public override UpdateModule()")
    KAVRIN_METHOD(TouchOnlyInputModule_IsModuleSupported, "public override IsModuleSupported()")
    KAVRIN_METHOD(TouchOnlyInputModule_ProcessTouchEvents, "private ProcessTouchEvents()")
    KAVRIN_METHOD(TouchOnlyInputModule_ProcessTouchPress, "private ProcessTouchPress(pointerEvent, pressed, released)")
    KAVRIN_METHOD(TouchOnlyInputModule_UseFakeInput, "private UseFakeInput()")
KAVRIN_END_CLASS()
