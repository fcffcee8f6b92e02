// ZolvaEngine.Event: the members the widget library's key road reads, over the engine's GUI event
// queue, and the master event the native GUI makes current before each dispatch.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

KAVRIN_EXTERN(EventNative_Internal_Create, "ZolvaEngine.Event::Internal_Create(System.Int32)", intptr_t(int32_t));
KAVRIN_EXTERN(EventNative_Internal_Destroy, "ZolvaEngine.Event::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(EventNative_PopEvent, "ZolvaEngine.Event::PopEvent(ZolvaEngine.Event)", bool(Event*));
KAVRIN_EXTERN(EventNative_get_type, "ZolvaEngine.Event::get_type()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_modifiers, "ZolvaEngine.Event::get_modifiers()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_character, "ZolvaEngine.Event::get_character()", char16_t(Event*));
KAVRIN_EXTERN(EventNative_get_keyCode, "ZolvaEngine.Event::get_keyCode()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_commandName, "ZolvaEngine.Event::get_commandName()", String*(Event*));
KAVRIN_EXTERN(EventNative_set_displayIndex, "ZolvaEngine.Event::set_displayIndex(System.Int32)", void(Event*, int32_t));
KAVRIN_EXTERN(EventNative_Internal_SetNativeEvent, "ZolvaEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(intptr_t));

EventStatics* EventStaticFields() { return kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event); }

void Event_ctorDisplay(Event* self, int32_t displayIndex) { self->m_Ptr = EventNative_Internal_Create(displayIndex); }
void Event_ctor(Event* self) { Event_ctorDisplay(self, 0); }
void Event_Finalize(Event* self)
{
    if (self->m_Ptr != 0)
    {
        EventNative_Internal_Destroy(self->m_Ptr);
        self->m_Ptr = 0;
    }
}
}

Event* Event_New()
{
    auto* event = reinterpret_cast<Event*>(kavrin_object_new(ZolvaEngine_Event));
    Event_ctor(event);
    return event;
}
bool Event_PopEvent(Event* outEvent) { return EventNative_PopEvent(outEvent); }

void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    EventStatics* statics = EventStaticFields();
    if (statics->s_MasterEvent == nullptr)
        statics->s_MasterEvent = Event_New();
    Event* master = statics->s_MasterEvent;
    EventNative_set_displayIndex(master, displayIndex);
    statics->s_Current = master;
    EventNative_Internal_SetNativeEvent(master->m_Ptr);
}
EventType Event_get_type(Event* self) { return static_cast<EventType>(EventNative_get_type(self)); }
int32_t Event_get_modifiers(Event* self) { return EventNative_get_modifiers(self); }
char16_t Event_get_character(Event* self) { return EventNative_get_character(self); }
int32_t Event_get_keyCode(Event* self) { return EventNative_get_keyCode(self); }
String* Event_get_commandName(Event* self) { return EventNative_get_commandName(self); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Event, Event, kIMGUIModuleAssembly, "[System.Serializable] public sealed class ZolvaEngine.Event")
    KAVRIN_FIELD(m_Ptr, "[System.NonSerialized] internal")
    KAVRIN_STATICS(EventStatics)
    KAVRIN_STATIC_FIELD(s_Current, "private static")
    KAVRIN_STATIC_FIELD(s_MasterEvent, "private static")
    KAVRIN_METHOD(Event_ctor, "public .ctor()")
    KAVRIN_METHOD(Event_ctorDisplay, "public .ctor(displayIndex)")
    KAVRIN_METHOD(Event_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(EventNative_Internal_Create, "private static Internal_Create(displayIndex)")
    KAVRIN_METHOD(EventNative_Internal_Destroy, "private static Internal_Destroy(ptr)")
    KAVRIN_METHOD(EventNative_PopEvent, "public static PopEvent(outEvent)")
    KAVRIN_METHOD(EventNative_get_type, "public get_type()")
    KAVRIN_METHOD(EventNative_get_modifiers, "public get_modifiers()")
    KAVRIN_METHOD(EventNative_get_character, "public get_character()")
    KAVRIN_METHOD(EventNative_get_keyCode, "public get_keyCode()")
    KAVRIN_METHOD(EventNative_get_commandName, "public get_commandName()")
    KAVRIN_METHOD(EventNative_set_displayIndex, "public set_displayIndex(value)")
    KAVRIN_METHOD(EventNative_Internal_SetNativeEvent, "private static Internal_SetNativeEvent(ptr)")
    KAVRIN_METHOD(Event_Internal_MakeMasterEventCurrent, "private static Internal_MakeMasterEventCurrent(displayIndex)")
KAVRIN_END_CLASS()
