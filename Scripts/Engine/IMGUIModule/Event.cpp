// ZolvaEngine.Event: a script view of one native GUI event (its types, positions, keys and
// command), its use, equality, hash and text form, the engine's GUI event queue, and the master
// event the native GUI makes current before each dispatch.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdio>
#include <string>

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// Holds almost no event data on the script side: an Event object owns a native event through
// m_Ptr, and its getters ask native code again at each call. Equality, hash and text are built
// from those getters, so their results follow the native event as it changes, for instance after
// Use. Two static fields hold the current event and one reusable master event, which is created on
// first need and handed to native code with a display index. The table at the end exposes the
// functions to scripts, in many cases the native binding itself.
KAVRIN_EXTERN(EventNative_Internal_Create, "ZolvaEngine.Event::Internal_Create(System.Int32)", intptr_t(int32_t));
KAVRIN_EXTERN(EventNative_Internal_Destroy, "ZolvaEngine.Event::Internal_Destroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(EventNative_PopEvent, "ZolvaEngine.Event::PopEvent(ZolvaEngine.Event)", bool(Event*));
KAVRIN_EXTERN(EventNative_get_type, "ZolvaEngine.Event::get_type()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_rawType, "ZolvaEngine.Event::get_rawType()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_GetTypeForControl, "ZolvaEngine.Event::GetTypeForControl(System.Int32)", int32_t(Event*, int32_t));
// The vector comes back through a reference argument, not as a return value;
// Event_get_mousePosition wraps this into an ordinary getter.
KAVRIN_EXTERN(EventNative_get_mousePosition_Injected, "ZolvaEngine.Event::get_mousePosition_Injected(ZolvaEngine.Vector2&)",
              void(Event*, Vector2&));
KAVRIN_EXTERN(EventNative_get_delta_Injected, "ZolvaEngine.Event::get_delta_Injected(ZolvaEngine.Vector2&)", void(Event*, Vector2&));
KAVRIN_EXTERN(EventNative_Internal_Use, "ZolvaEngine.Event::Internal_Use()", void(Event*));
KAVRIN_EXTERN(EventNative_get_modifiers, "ZolvaEngine.Event::get_modifiers()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_character, "ZolvaEngine.Event::get_character()", char16_t(Event*));
KAVRIN_EXTERN(EventNative_get_keyCode, "ZolvaEngine.Event::get_keyCode()", int32_t(Event*));
KAVRIN_EXTERN(EventNative_get_commandName, "ZolvaEngine.Event::get_commandName()", String*(Event*));
KAVRIN_EXTERN(EventNative_set_displayIndex, "ZolvaEngine.Event::set_displayIndex(System.Int32)", void(Event*, int32_t));
KAVRIN_EXTERN(EventNative_Internal_SetNativeEvent, "ZolvaEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(intptr_t));

// The modifier bit of value 32 (a lock key) does not tell two events apart.
constexpr int32_t kEventModifierIgnoredInEquality = 32;

// Returns null for a value without a name, and the caller must handle that. The names are string
// literals, so the pointer stays valid and is not to be freed.
const char* EventTypeName(int32_t type)
{
    static const char* const names[] = {"MouseDown", "MouseUp", "MouseMove", "MouseDrag", "KeyDown", "KeyUp",
                                        "ScrollWheel", "Repaint", "Layout", "DragUpdated", "DragPerform", "Ignore",
                                        "Used", "ValidateCommand", "ExecuteCommand", "DragExited", "ContextClick",
                                        "MouseEnterWindow", "MouseLeaveWindow"};
    // Values 0 to 16 index the table directly.
    if (type >= 0 && type <= 16)
        return names[type];
    // Type values jump from 16 to 20 while the table has no gap, so these two are shifted down by
    // 3: 20 reads entry 17, MouseEnterWindow, and 21 reads entry 18, MouseLeaveWindow.
    if (type == 20 || type == 21)
        return names[type - 3];
    return nullptr;
}
// Gives every value some text: 4 becomes "KeyDown", and an unnamed value such as 18 becomes "type
// 18".
std::string EventTypeText(int32_t type)
{
    const char* name = EventTypeName(type);
    return name != nullptr ? std::string(name) : "type " + std::to_string(type);
}

EventStatics* EventStaticFields() { return kavrin::ClassStatics<EventStatics>(ZolvaEngine_Event); }

// Each constructed Event creates its own native event, which Event_Finalize later destroys.
void Event_ctorDisplay(Event* self, int32_t displayIndex) { self->m_Ptr = EventNative_Internal_Create(displayIndex); }
void Event_ctor(Event* self) { Event_ctorDisplay(self, 0); }
void Event_Finalize(Event* self)
{
    // Zero marks an event with nothing to destroy. Resetting the pointer afterwards keeps a second
    // run from destroying the same native event twice.
    if (self->m_Ptr != 0)
    {
        EventNative_Internal_Destroy(self->m_Ptr);
        self->m_Ptr = 0;
    }
}
}

// For C++ callers: allocates the object and then runs the constructor explicitly, which gives the
// event display index 0.
Event* Event_New()
{
    auto* event = reinterpret_cast<Event*>(kavrin_object_new(ZolvaEngine_Event));
    Event_ctor(event);
    return event;
}
bool Event_PopEvent(Event* outEvent) { return EventNative_PopEvent(outEvent); }

// Called with the display whose events come next. One master object serves all displays, so a
// reference to it kept from an earlier call sees the new state.
void Event_Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    EventStatics* statics = EventStaticFields();
    // Created once and then held by the static field.
    if (statics->s_MasterEvent == nullptr)
        statics->s_MasterEvent = Event_New();
    Event* master = statics->s_MasterEvent;
    // The display index is set before the event becomes current and before native code receives
    // its pointer, so neither side meets the master with the previous display's index.
    EventNative_set_displayIndex(master, displayIndex);
    statics->s_Current = master;
    EventNative_Internal_SetNativeEvent(master->m_Ptr);
}
// The enum casts here serve C++ callers. Scripts are bound to the native getters directly in the
// table below.
EventType Event_get_type(Event* self) { return static_cast<EventType>(EventNative_get_type(self)); }
EventType Event_get_rawType(Event* self) { return static_cast<EventType>(EventNative_get_rawType(self)); }
EventType Event_GetTypeForControl(Event* self, int32_t controlID) { return static_cast<EventType>(EventNative_GetTypeForControl(self, controlID)); }
Vector2 Event_get_mousePosition(Event* self)
{
    // Starts at zero, so the value is defined whatever the native call writes.
    Vector2 result{};
    EventNative_get_mousePosition_Injected(self, result);
    return result;
}
Vector2 Event_get_delta(Event* self)
{
    Vector2 result{};
    EventNative_get_delta_Injected(self, result);
    return result;
}
Event* Event_get_current() { return EventStaticFields()->s_Current; }

// Key and mouse are the two groups with extra data to compare, hash and print; Equals, GetHashCode
// and ToString branch on these tests.
bool Event_get_isKeyEvent(Event* self)
{
    const EventType type = Event_get_type(self);
    return type == EventType::KeyDown || type == EventType::KeyUp;
}
bool Event_get_isMouseEvent(Event* self)
{
    const int32_t type = static_cast<int32_t>(Event_get_type(self));
    // Covers the button, move and drag types 0 to 3, ContextClick (16) and entering or leaving a
    // window (20 and 21). ScrollWheel (6) and the DragUpdated and DragPerform types are not
    // counted as mouse events.
    return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
}

// The type is read before the native call, because using the event may change it. Repaint and
// layout events get a warning but are still used.
void Event_Use(Event* self)
{
    const EventType type = Event_get_type(self);
    if (type == EventType::Repaint || type == EventType::Layout)
    {
        const std::string text = "Event.Use() on a " + EventTypeText(static_cast<int32_t>(type)) +
                                 " event: repaint and layout events should not be used";
        Debug_LogText(LogType::Warning, text.c_str(), nullptr);
    }
    EventNative_Internal_Use(self);
}

int32_t Event_GetHashCode(Event* self)
{
    // Events that are neither key nor mouse events share this starting value, so they differ only
    // by their modifiers.
    int32_t hash = 1;
    if (Event_get_isKeyEvent(self))
        hash = Event_get_keyCode(self);
    if (Event_get_isMouseEvent(self))
    {
        const Vector2 position = Event_get_mousePosition(self);
        hash = Vector2_Hash(position);
    }
    // The product is computed unsigned because signed overflow is undefined in C++. Key code 97
    // with modifiers 2 gives 97 * 37 = 3589, and 3589 | 2 = 3591.
    return static_cast<int32_t>(static_cast<uint32_t>(hash) * 37u) | Event_get_modifiers(self);
}

bool Event_Equals(Event* self, kavrin::Object* other)
{
    // The null test comes first because the class of the other object is read next. The classes
    // must be identical.
    if (other == nullptr || kavrin_object_get_class(other) != kavrin_object_get_class(&self->header))
        return false;
    // Identity is settled before types are looked at, so a repaint event equals itself even though
    // two separate repaint events do not.
    if (other == &self->header)
        return true;
    auto* event = reinterpret_cast<Event*>(other);
    if (Event_get_type(self) != Event_get_type(event) ||
        (Event_get_modifiers(self) & ~kEventModifierIgnoredInEquality) != (Event_get_modifiers(event) & ~kEventModifierIgnoredInEquality))
        return false;
    // Types already match here, so testing self is enough to know which data to compare on both.
    if (Event_get_isKeyEvent(self))
        return Event_get_keyCode(self) == Event_get_keyCode(event);
    if (Event_get_isMouseEvent(self))
        return Vector2_Equal(Event_get_mousePosition(self), Event_get_mousePosition(event));
    // Two distinct objects of any remaining type, such as Layout or ScrollWheel, are unequal even
    // when type and modifiers agree.
    return false;
}

// Builds the text in UTF-8 and adds only what suits the type. A type outside the key, mouse and
// command groups yields just its name, for example "Event:Layout".
String* Event_ToString(Event* self)
{
    const int32_t type = static_cast<int32_t>(Event_get_type(self));
    std::string text = "Event:" + EventTypeText(type);
    char buffer[96];
    if (Event_get_isKeyEvent(self))
    {
        const char16_t character = Event_get_character(self);
        // A key event without a character leaves this part out. For the letter a, code 97, it
        // reads " Character:\x61".
        if (character != 0)
        {
            std::snprintf(buffer, sizeof(buffer), " Character:\\x%X", static_cast<unsigned>(character));
            text += buffer;
        }
        std::snprintf(buffer, sizeof(buffer), " Modifiers:%d KeyCode:%d", Event_get_modifiers(self), Event_get_keyCode(self));
        text += buffer;
    }
    else if (Event_get_isMouseEvent(self))
    {
        const Vector2 position = Event_get_mousePosition(self);
        std::snprintf(buffer, sizeof(buffer), " Position:(%.1f, %.1f) Modifiers:%d", static_cast<double>(position.x),
                      static_cast<double>(position.y), Event_get_modifiers(self));
        text += buffer;
    }
    else if (type == static_cast<int32_t>(EventType::ValidateCommand) || type == static_cast<int32_t>(EventType::ExecuteCommand))
    {
        String* name = Event_get_commandName(self);
        size_t length = 0;
        // The converted text belongs to this function and is released after it has been copied. A
        // null command name skips the conversion and leaves nothing after "Command:".
        char* utf8 = name != nullptr ? kavrin_string_to_utf8(name, &length) : nullptr;
        text += " Command:";
        if (utf8 != nullptr)
        {
            text.append(utf8, length);
            kavrin_free(utf8);
        }
    }
    return kavrin_string_new(text.c_str());
}
int32_t Event_get_modifiers(Event* self) { return EventNative_get_modifiers(self); }
char16_t Event_get_character(Event* self) { return EventNative_get_character(self); }
int32_t Event_get_keyCode(Event* self) { return EventNative_get_keyCode(self); }
String* Event_get_commandName(Event* self) { return EventNative_get_commandName(self); }
}

using namespace ZolvaEngine;

// The binding texts are what scripts see, so method and parameter names here must match what
// callers look up. m_Ptr is marked as not serialized, because a native address means nothing
// outside the running process.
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
    KAVRIN_METHOD(EventNative_get_rawType, "public get_rawType()")
    KAVRIN_METHOD(EventNative_GetTypeForControl, "public GetTypeForControl(controlID)")
    KAVRIN_METHOD(EventNative_get_mousePosition_Injected, "private get_mousePosition_Injected(out ret)")
    KAVRIN_METHOD(EventNative_get_delta_Injected, "private get_delta_Injected(out ret)")
    KAVRIN_METHOD(EventNative_Internal_Use, "private Internal_Use()")
    KAVRIN_METHOD(Event_get_mousePosition, "public get_mousePosition()")
    KAVRIN_METHOD(Event_get_delta, "public get_delta()")
    KAVRIN_METHOD(Event_get_current, "public static get_activeEvent()")
    KAVRIN_METHOD(Event_get_isKeyEvent, "public get_isKeyEvent()")
    KAVRIN_METHOD(Event_get_isMouseEvent, "public get_isMouseEvent()")
    KAVRIN_METHOD(Event_Use, "public Use()")
    KAVRIN_METHOD(Event_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Event_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(Event_ToString, "public override ToString()")
    KAVRIN_METHOD(EventNative_get_modifiers, "public get_modifiers()")
    KAVRIN_METHOD(EventNative_get_character, "public get_character()")
    KAVRIN_METHOD(EventNative_get_keyCode, "public get_keyCode()")
    KAVRIN_METHOD(EventNative_get_commandName, "public get_commandName()")
    KAVRIN_METHOD(EventNative_set_displayIndex, "public set_displayIndex(value)")
    KAVRIN_METHOD(EventNative_Internal_SetNativeEvent, "private static Internal_SetNativeEvent(ptr)")
    KAVRIN_METHOD(Event_Internal_MakeMasterEventCurrent, "private static Internal_MakeMasterEventCurrent(displayIndex)")
KAVRIN_END_CLASS()
