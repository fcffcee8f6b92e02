#pragma once

// Helpers the input modules share (PointerInputModule.cpp defines them): liveness under
// engine-object equality, sending one handler kind, the cursor lock, the module's event system and
// ray cast, the pointer records by slot, and the unscaled clock.

#include "Scripts/UI/InputModules.h"

#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
template <class T>
inline bool InputModuleIsAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

// Engine-object inequality: a destroyed object equals null.
inline bool InputModuleDiffer(GameObject* a, GameObject* b)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(a), reinterpret_cast<Object*>(b));
}

inline bool InputModuleSend(GameObject* target, BaseEventData* eventData, HandlerKind kind)
{
    return EventHandlerDispatch_Execute(target, eventData, kind);
}

inline GameObject* InputModuleSendUpward(GameObject* root, BaseEventData* eventData, HandlerKind kind)
{
    return EventHandlerDispatch_ExecuteUpward(root, eventData, kind);
}

inline bool InputModuleSend(GameObject* target, PointerEventData* eventData, HandlerKind kind)
{
    return EventHandlerDispatch_Execute(target, &eventData->base, kind);
}

inline GameObject* InputModuleSendUpward(GameObject* root, PointerEventData* eventData, HandlerKind kind)
{
    return EventHandlerDispatch_ExecuteUpward(root, &eventData->base, kind);
}

bool InputModuleCursorLocked();
float InputModuleUnscaledTime();
// The module's event system when it is alive, else null.
EventSystem* InputModuleEventSystem(BaseInputModule* self);
// RaycastAll into the module's cache, the first hit into the record, the cache cleared; without an
// event system the record's hit is cleared instead.
void InputModuleRaycast(BaseInputModule* self, PointerEventData* record);
// The records' storage slots: some are free (null); a handler that changes the records while a
// caller walks them only shortens or lengthens the walk.
int32_t InputModulePointerSlotCount(PointerInputModule* self);
PointerEventData* InputModulePointerAt(PointerInputModule* self, int32_t slot);
std::string InputModuleText(kavrin::String* text);

// The press and release rules both modules share (StandaloneInputModule.cpp): the pressed steps,
// the release's up, click or drop and end drag, and a touch release's exit.
void InputModulePressStep(PointerInputModule* module, PointerEventData* pointerEvent);
void InputModuleReleaseStep(PointerEventData* pointerEvent);
void InputModuleTouchReleaseExit(PointerEventData* pointerEvent);
}
}
