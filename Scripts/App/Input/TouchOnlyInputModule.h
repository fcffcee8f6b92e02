#pragma once

// App.TouchOnlyInputModule: the app's input module. The widget library's touch pipeline without the
// mouse standing in for a finger, without the remembered last pointer record (losing the focus
// does not end a drag), and with indirect touches taken as finger touches.

#include "Scripts/UI/InputModules.h"

namespace App
{
struct TouchOnlyInputModule
{
    ZolvaEngine::EventSystems::PointerInputModule base;
    ZolvaEngine::Vector2 lastMousePosition;
    ZolvaEngine::Vector2 mousePosition;
    bool m_ForceModuleActive;
    // The last finished tap: a finger's record is dropped when it lifts, so the next touch starts
    // from what the previous one pressed, when and how often (a double tap is two touches).
    ZolvaEngine::GameObject* lastTapPress;
    float lastTapTime;
    int32_t lastTapCount;
};

void TouchOnlyInputModule_ctor(TouchOnlyInputModule* self);
bool TouchOnlyInputModule_get_forceModuleActive(TouchOnlyInputModule* self);
void TouchOnlyInputModule_set_forceModuleActive(TouchOnlyInputModule* self, bool value);
void TouchOnlyInputModule_UpdateModule(TouchOnlyInputModule* self);
bool TouchOnlyInputModule_IsModuleSupported(TouchOnlyInputModule* self);
bool TouchOnlyInputModule_ShouldActivateModule(TouchOnlyInputModule* self);
void TouchOnlyInputModule_Process(TouchOnlyInputModule* self);
void TouchOnlyInputModule_DeactivateModule(TouchOnlyInputModule* self);
kavrin::String* TouchOnlyInputModule_ToString(TouchOnlyInputModule* self);
void TouchOnlyInputModule_ProcessTouchEvents(TouchOnlyInputModule* self);
void TouchOnlyInputModule_ProcessTouchPress(TouchOnlyInputModule* self, ZolvaEngine::EventSystems::PointerEventData* pointerEvent,
                                            bool pressed, bool released);
}

KAVRIN_DECLARE_CLASS(App_TouchOnlyInputModule);
