#pragma once

// The natives of the script Event class over the GUI event queue: an Event owns one InputEvent
// (its m_Ptr); PopEvent copies the queue's front into it. A null or released event, or a record
// pointer that is not a live one, raises NullReferenceException.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

namespace kavrin { struct Object; struct String; }

// Whether ptr is a record Event_Internal_Create_Native made and that is not released yet.
bool IsLiveScriptEventRecord(intptr_t ptr);
intptr_t Event_Internal_Create_Native(int32_t displayIndex);
void Event_Internal_Destroy_Native(intptr_t ptr);
bool Event_PopEvent_Native(kavrin::Object* outEvent);
// The stored (raw) type; the script's filtered type is the GUI module's.
int32_t Event_get_type_Native(kavrin::Object* self);
int32_t Event_get_modifiers_Native(kavrin::Object* self);
uint16_t Event_get_character_Native(kavrin::Object* self);
int32_t Event_get_keyCode_Native(kavrin::Object* self);
void Event_set_displayIndex_Native(kavrin::Object* self, int32_t displayIndex);
kavrin::String* Event_get_commandName_Native(kavrin::Object* self);
// The stored mouse position and delta, written into the caller's vector.
void Event_get_mousePosition_Native(kavrin::Object* self, Vector2f& result);
void Event_get_delta_Native(kavrin::Object* self, Vector2f& result);
// Marks the event used (type Used).
void Event_Internal_Use_Native(kavrin::Object* self);
