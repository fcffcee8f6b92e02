// The natives of ZolvaEngine.Event's queue and key members.

#include "Runtime/Input/GUIEventBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <unordered_set>

namespace
{
// The records script events own: a pointer not in here (never made, or already released) is
// refused rather than read or freed.
std::unordered_set<const InputEvent*>& GUIEventBindingsLiveRecords()
{
    // Built on first use, so it is ready whenever the first record is made. No lock guards it, so
    // creating, releasing and looking up records must not overlap on different threads.
    static std::unordered_set<const InputEvent*> records;
    return records;
}

// Resolves a script event to its record for the natives below, which use the returned reference
// without a check. The raise calls must not return: the code after them uses self and ptr
// unconditionally.
InputEvent& GUIEventBindingsSelf(kavrin::Object* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    kavrin::Field* field = kavrin_class_get_field_from_name(kavrin_object_get_class(self), "m_Ptr");
    intptr_t ptr = 0;
    // Without the field, ptr stays 0, which is never live, so that case raises as well.
    if (field != nullptr)
        kavrin_field_get_value(self, field, &ptr);
    if (!IsLiveScriptEventRecord(ptr))
        kavrin_raise_null_reference();
    return *reinterpret_cast<InputEvent*>(ptr);
}
}

// Only looks the address up and never reads through it, so a stale or arbitrary value can be
// passed in.
bool IsLiveScriptEventRecord(intptr_t ptr)
{
    return ptr != 0 && GUIEventBindingsLiveRecords().count(reinterpret_cast<const InputEvent*>(ptr)) != 0;
}

intptr_t Event_Internal_Create_Native(int32_t displayIndex)
{
    // From here the script side holds the record as a plain integer; it stays allocated until
    // Event_Internal_Destroy_Native receives the same value.
    auto* record = new InputEvent(displayIndex);
    GUIEventBindingsLiveRecords().insert(record);
    return reinterpret_cast<intptr_t>(record);
}

// The erase result decides the delete: 1 means the pointer was live and has just left the set, 0
// means there is nothing to free.
void Event_Internal_Destroy_Native(intptr_t ptr)
{
    // A second release of the same record, or a pointer never made here, frees nothing.
    if (GUIEventBindingsLiveRecords().erase(reinterpret_cast<const InputEvent*>(ptr)) != 0)
        delete reinterpret_cast<InputEvent*>(ptr);
}

bool Event_PopEvent_Native(kavrin::Object* outEvent)
{
    // Resolved before the queue is touched, so an invalid event raises while the front event stays
    // queued.
    InputEvent& target = GUIEventBindingsSelf(outEvent);
    return PopGUIEvent(&target);
}

int32_t Event_get_type_Native(kavrin::Object* self) { return GUIEventBindingsSelf(self).type; }
int32_t Event_get_modifiers_Native(kavrin::Object* self) { return GUIEventBindingsSelf(self).modifiers; }
uint16_t Event_get_character_Native(kavrin::Object* self) { return GUIEventBindingsSelf(self).character; }
int32_t Event_get_keyCode_Native(kavrin::Object* self) { return GUIEventBindingsSelf(self).keycode; }
// Changes this record only; events still in the queue keep their display.
void Event_set_displayIndex_Native(kavrin::Object* self, int32_t displayIndex) { GUIEventBindingsSelf(self).displayIndex = displayIndex; }
void Event_get_mousePosition_Native(kavrin::Object* self, Vector2f& result)
{
    const InputEvent& event = GUIEventBindingsSelf(self);
    result = Vector2f(event.mousePosition[0], event.mousePosition[1]);
}
void Event_get_delta_Native(kavrin::Object* self, Vector2f& result)
{
    const InputEvent& event = GUIEventBindingsSelf(self);
    result = Vector2f(event.delta[0], event.delta[1]);
}
// Overwrites the type alone. The record stays live and its other fields remain readable until the
// next successful pop replaces them all.
void Event_Internal_Use_Native(kavrin::Object* self) { GUIEventBindingsSelf(self).type = InputEvent::kUsed; }

kavrin::String* Event_get_commandName_Native(kavrin::Object* self)
{
    const char* name = GUIEventBindingsSelf(self).commandName;
    // A record without a command name gives the script an empty string.
    return reinterpret_cast<kavrin::String*>(ScriptingStringNew(name != nullptr ? name : ""));
}

namespace
{
// Each entry pairs a script method's full name with its native. The names ending in _Injected
// belong to natives that write their result through a reference parameter instead of returning it.
ScriptingBindingNative s_EventInternalCreate("ZolvaEngine.Event::Internal_Create", &Event_Internal_Create_Native);
ScriptingBindingNative s_EventInternalDestroy("ZolvaEngine.Event::Internal_Destroy", &Event_Internal_Destroy_Native);
ScriptingBindingNative s_EventPopEvent("ZolvaEngine.Event::PopEvent", &Event_PopEvent_Native);
// The filtered type (get_type) needs the display's GUI state: the GUI module registers it.
ScriptingBindingNative s_EventGetRawType("ZolvaEngine.Event::get_rawType", &Event_get_type_Native);
ScriptingBindingNative s_EventGetMousePosition("ZolvaEngine.Event::get_mousePosition_Injected", &Event_get_mousePosition_Native);
ScriptingBindingNative s_EventGetDelta("ZolvaEngine.Event::get_delta_Injected", &Event_get_delta_Native);
ScriptingBindingNative s_EventInternalUse("ZolvaEngine.Event::Internal_Use", &Event_Internal_Use_Native);
ScriptingBindingNative s_EventGetModifiers("ZolvaEngine.Event::get_modifiers", &Event_get_modifiers_Native);
ScriptingBindingNative s_EventGetCharacter("ZolvaEngine.Event::get_character", &Event_get_character_Native);
ScriptingBindingNative s_EventGetKeyCode("ZolvaEngine.Event::get_keyCode", &Event_get_keyCode_Native);
ScriptingBindingNative s_EventSetDisplayIndex("ZolvaEngine.Event::set_displayIndex", &Event_set_displayIndex_Native);
ScriptingBindingNative s_EventGetCommandName("ZolvaEngine.Event::get_commandName", &Event_get_commandName_Native);
}
