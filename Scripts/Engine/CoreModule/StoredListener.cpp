// ZolvaEngine.Events.StoredListener and StoredListenerGroup: listeners set up in data. Each names
// a target object, a method, how the method gets its argument, stored argument values and an
// on/off state; the group turns the usable ones into listener calls for one event. A stored
// listener whose method (or object argument type) no longer exists is skipped with a warning.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Turns listeners described in data into callable objects for an event.
// StoredListenerGroup_AddCallsTo walks the entries, drops those without a target or method name,
// and asks StoredListener_ToRuntimeCall for a call on each of the others. That method finds the
// native method through the event and picks the call type by listener mode, binding the stored
// argument where the mode has one. The usability test must run before the conversion, which reads
// the target without testing it. Calls that could be made go to the ListenerCallList; a null
// result leaves the entry out.
KAVRIN_DECLARE_CLASS(List_StoredListener);

namespace ZolvaEngine
{
namespace Events
{
namespace
{
void StoredListener_ctor(StoredListener* self)
{
    // A new listener takes its argument from the event itself until another mode is stored.
    self->m_ListenerMode = ListenerMode::EventArgs;
    self->m_Args = reinterpret_cast<StoredArguments*>(kavrin_object_new(ZolvaEngine_Events_StoredArguments));
    // StoredListener_ToRuntimeCall tests the state only against 0, so 2 counts as switched on, as
    // any other non-zero value would.
    self->m_State = 2;
}

Object* StoredListener_get_target(StoredListener* self) { return self->m_TargetObject; }
kavrin::String* StoredListener_get_methodName(StoredListener* self) { return self->m_Method; }
ListenerMode StoredListener_get_mode(StoredListener* self) { return self->m_ListenerMode; }
StoredArguments* StoredListener_get_arguments(StoredListener* self) { return self->m_Args; }

// Needs a target that is not null, since the class name in the message is read from its header.
// The target is also handed to the log call as the object the warning is about.
void WarnSkipped(StoredListener* self, const char* why)
{
    std::string text = "Stored listener skipped: " + std::string(why) + " '" + ScriptText(self->m_Method) + "' on " +
                       kavrin_class_get_full_name(kavrin_object_get_class(&self->m_TargetObject->header));
    // The extra text is for object arguments only. A non-empty type name that still resolves to
    // ZolvaEngine_Object is taken as the lookup's fallback, and the stored name is added so that
    // the data can be corrected.
    if (self->m_ListenerMode == ListenerMode::ObjectArg && self->m_Args != nullptr &&
        kavrin_string_length(self->m_Args->m_ObjectTypeName) > 0 &&
        StoredArguments_ObjectArgumentType(self->m_Args) == static_cast<kavrin::Class*>(ZolvaEngine_Object))
        text += " (argument type '" + ScriptText(self->m_Args->m_ObjectTypeName) + "' not found)";
    Debug_LogText(LogType::Warning, text.c_str(), self->m_TargetObject);
}

void StoredListenerGroup_ctor(StoredListenerGroup* self)
{
    // The list is created here, yet StoredListenerGroup_AddCallsTo still accepts a null m_Entries
    // and then adds nothing.
    self->m_Entries = reinterpret_cast<kavrin::List<StoredListener*>*>(kavrin_object_new(List_StoredListener));
}

// Declared ahead with its body near the end of the file, where it forwards to
// StoredListener_MakeObjectCall. The registration table refers to it by this name.
ListenerCallBase* StoredListener_MakeObjectCallScript(Object* target, intptr_t method, StoredArguments* arguments);
}

// The call of an object-argument listener for the declared type D: the shared reference instance
// of BoundArgumentCall carries D's check here, an argument of another type is passed as null.
ListenerCallBase* StoredListener_MakeObjectCall(Object* target, intptr_t method, StoredArguments* arguments)
{
    // A null arguments record is allowed: the declared type is then ZolvaEngine_Object and the
    // value null.
    kavrin::Class* declared = StoredArguments_ObjectArgumentType(arguments);
    Object* value = arguments ? arguments->m_ObjectValue : nullptr;
    // Null values skip the type check, so kavrin_object_isinst is reached only with an object. If
    // the declared type is a texture class and the stored object is a material, the call is still
    // made, but with null as its argument.
    if (Object_op_Inequality(value, nullptr) && kavrin_object_isinst(&value->header, declared) == nullptr)
        value = nullptr;
    // A null object stays a null reference: no member is taken through it.
    return &BoundArgumentCall_New<kavrin::Object*>(target ? &target->header : nullptr, method, value ? &value->header : nullptr)->base.base;
}

// Tests only that a target and a method name are present. Whether the method exists on the target
// is settled later, by ZolvaEventBase_FindStoredMethod.
bool StoredListener_IsUsable(StoredListener* self)
{
    return Object_op_Inequality(self->m_TargetObject, nullptr) && kavrin_string_length(self->m_Method) > 0;
}

// Returns null whenever no call can be made. Only a method that is not found also logs a warning;
// a null event, a listener that is switched off and an unknown mode pass silently.
ListenerCallBase* StoredListener_ToRuntimeCall(StoredListener* self, ZolvaEventBase* event)
{
    if (event == nullptr || self->m_State == 0)
        return nullptr;
    const int32_t mode = static_cast<int32_t>(self->m_ListenerMode);
    // The mode comes from stored data and may hold any number. Checking it before the method
    // lookup keeps an unknown mode from being reported as a missing method.
    if (mode < 0 || mode > 6)
        return nullptr;
    // The event does the search because it is handed the whole listener, with target, name, mode
    // and arguments; 0 means nothing was found.
    intptr_t method = ZolvaEventBase_FindStoredMethod(event, self);
    if (method == 0)
    {
        WarnSkipped(self, "no method");
        return nullptr;
    }
    // Relies on StoredListener_IsUsable having accepted the listener, as
    // StoredListenerGroup_AddCallsTo makes sure.
    kavrin::Object* target = &self->m_TargetObject->header;
    StoredArguments* args = self->m_Args;
    switch (self->m_ListenerMode)
    {
    // The stored arguments play no part here: the event builds a call that fits its own arguments.
    case ListenerMode::EventArgs: return ZolvaEventBase_MakeCall(event, target, method);
    case ListenerMode::NoArgs: return &ListenerCall_New(target, method)->base;
    case ListenerMode::ObjectArg: return StoredListener_MakeObjectCall(self->m_TargetObject, method, args);
    // Where the record is null, the value modes bind a default instead: 0 here, then 0.0f, null
    // and false in the cases below.
    case ListenerMode::IntArg: return &BoundArgumentCall_New<int32_t>(target, method, args ? args->m_IntValue : 0)->base.base;
    case ListenerMode::FloatArg: return &BoundArgumentCall_New<float>(target, method, args ? args->m_FloatValue : 0.0f)->base.base;
    case ListenerMode::StringArg:
        return &BoundArgumentCall_New<kavrin::Object*>(target, method, args ? &args->m_StringValue->header : nullptr)->base.base;
    case ListenerMode::BoolArg: return &BoundArgumentCall_New<bool>(target, method, args ? args->m_BoolValue : false)->base.base;
    }
    return nullptr;
}

StoredListenerGroup* StoredListenerGroup_New()
{
    // The runtime only allocates the object; the constructor has to be run by hand to give the
    // group its list.
    auto* self = reinterpret_cast<StoredListenerGroup*>(kavrin_object_new(ZolvaEngine_Events_StoredListenerGroup));
    StoredListenerGroup_ctor(self);
    return self;
}

StoredListener* StoredListenerGroup_ListenerAt(StoredListenerGroup* self, int32_t index)
{
    // Goes through the list helper, while StoredListenerGroup_AddCallsTo indexes the item storage
    // directly within its own bound.
    return kavrin::list_detail::GetItem(self->m_Entries, index);
}

void StoredListenerGroup_AddCallsTo(StoredListenerGroup* self, ListenerCallList* calls, ZolvaEventBase* event)
{
    kavrin::List<StoredListener*>* entries = self->m_Entries;
    // The size is read again on each pass, and the null test in the condition covers a group
    // without a list.
    for (int32_t i = 0; entries != nullptr && i < entries->_size; ++i)
    {
        StoredListener* listener = kavrin::list_detail::Items(entries)[i];
        if (listener == nullptr || !StoredListener_IsUsable(listener))
            continue;
        // Calls are added in entry order, and one listener that cannot be converted does not stop
        // those after it.
        if (ListenerCallBase* call = StoredListener_ToRuntimeCall(listener, event))
            ListenerCallList_AddStored(calls, call);
    }
}

namespace
{
ListenerCallBase* StoredListener_MakeObjectCallScript(Object* target, intptr_t method, StoredArguments* arguments)
{
    return StoredListener_MakeObjectCall(target, method, arguments);
}
}
}
}

using namespace ZolvaEngine::Events;
using ZolvaEngine::kCoreModuleAssembly;

// Some fields carry further serialized names in their attribute texts, m_State even two of them:
// m_Enabled and enabled.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_StoredListener, StoredListener, kCoreModuleAssembly,
                   "[System.Serializable] internal class ZolvaEngine.Events.StoredListener")
    KAVRIN_FIELD(m_TargetObject, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"instance\")] private")
    KAVRIN_FIELD(m_Method, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"methodName\")] private")
    KAVRIN_FIELD(m_ListenerMode, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"mode\")] private")
    KAVRIN_FIELD(m_Args, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"arguments\")] private")
    KAVRIN_FIELD(m_State, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Enabled\")] [ZolvaEngine.Serialization.FormerlySerializedAs(\"enabled\")] private")
    KAVRIN_METHOD(StoredListener_ctor, "public .ctor()")
    KAVRIN_METHOD(StoredListener_get_target, "public get_target()")
    KAVRIN_METHOD(StoredListener_get_methodName, "public get_methodName()")
    KAVRIN_METHOD(StoredListener_get_mode, "public get_mode()")
    KAVRIN_METHOD(StoredListener_get_arguments, "public get_arguments()")
    KAVRIN_METHOD(StoredListener_IsUsable, "public IsUsable()")
    KAVRIN_METHOD(StoredListener_ToRuntimeCall, "public ToRuntimeCall(theEvent)")
    KAVRIN_METHOD(StoredListener_MakeObjectCallScript, "private static MakeObjectCall(target, method, arguments)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_StoredListener, StoredListener*, "ZolvaEngine.Events.StoredListener", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_StoredListenerGroup, StoredListenerGroup, kCoreModuleAssembly,
                   "[System.Serializable] internal class ZolvaEngine.Events.StoredListenerGroup")
    KAVRIN_FIELD(m_Entries, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Listeners\")] private")
    KAVRIN_METHOD(StoredListenerGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(StoredListenerGroup_ListenerAt, "public ListenerAt(index)")
    KAVRIN_METHOD(StoredListenerGroup_AddCallsTo, "public AddCallsTo(calls, theEvent)")
KAVRIN_END_CLASS()
