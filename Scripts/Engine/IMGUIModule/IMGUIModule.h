#pragma once

// The immediate-mode GUI module's script classes ("ZolvaEngine.IMGUIModule.dll"), as far as the
// widget library reads them: Event's queue and key members, and GUIUtility's system copy buffer
// and end of a GUI frame.

#include "Platform/Kavrin/Kavrin.h"

#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kIMGUIModuleAssembly[] = "ZolvaEngine.IMGUIModule.dll";

// The event types the key road reads (ZolvaEngine.EventType).
enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
};

// ZolvaEngine.Event: a script view of one native GUI event, which it owns.
struct Event
{
    kavrin::Object header;
    intptr_t m_Ptr;
};

// The statics: the current event, and the one event every native dispatch reuses.
struct EventStatics
{
    Event* s_Current;
    Event* s_MasterEvent;
};

Event* Event_New();
// Called by the native GUI before every dispatch: the master event (made on first use) takes the
// display, becomes current, and its record becomes that display's current GUI event.
void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex);
// Copies the front of the frame's GUI event queue into outEvent and removes it; false when empty.
bool Event_PopEvent(Event* outEvent);
EventType Event_get_type(Event* self);
int32_t Event_get_modifiers(Event* self);
char16_t Event_get_character(Event* self);
int32_t Event_get_keyCode(Event* self);
kavrin::String* Event_get_commandName(Event* self);

// ZolvaEngine.GUIUtility (static members only). Its statics: the skin mode and the owner's
// instance id of the running GUI frame (from BeginGUI).
struct GUIUtilityStatics
{
    int32_t s_SkinMode;
    int32_t s_OwnerId;
};
kavrin::String* GUIUtility_get_systemCopyBuffer();
void GUIUtility_set_systemCopyBuffer(kavrin::String* value);
void GUIUtility_ExitGUI();
// The dispatcher's frame around each OnGUI call: BeginGUI keeps the skin mode and owner and clears
// GUI.changed; EndGUI leaves the frame.
void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t usesLayout);
void GUIUtility_EndGUI(int32_t layoutType);
// Whether the exception, looked at through invocation wrappers, is the GUI's exit signal.
bool GUIUtility_IsExitSignal(kavrin::Object* exception);
// Leaves the GUI frame; true when the exception was the exit signal (the dispatcher keeps quiet).
bool GUIUtility_EndGUIFromException(kavrin::Object* exception);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Event);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUIUtility);
