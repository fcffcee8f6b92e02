// ZolvaEngine.Events.ZolvaEvent and ZolvaEvent<T>: typed adding, removing and invoking over the
// shared machinery. A warm invoke allocates nothing: the executing list is reused, typed calls take
// the value directly, and the one argument array is created once per event.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Implements script events with no argument and with one, the latter as a template over the C++
// argument type. AddListener wraps a callback in a listener call and puts it in the list held by
// the event base; Invoke asks the base for the prepared list and walks it by index. For each entry
// it tries the typed call classes first and falls back to a generic call with an object array.
// FindEventMethod and MakeCall are the overrides through which the base resolves stored listeners.
// EventInstance ties each C++ type to its script classes, and the registrations at the end expose
// one script class per type.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_1);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Boolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_NullableBoolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Color);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Vector2);

namespace ZolvaEngine
{
namespace Events
{
namespace
{
// The slot is the event's own field, taken by reference so that the first request fills it and
// later ones reuse it. The length counts only on that first request; an event must keep asking for
// the same one, 0 without an argument and 1 with.
kavrin::ArrayOf<kavrin::Object*>* ArgumentArray(kavrin::ArrayOf<kavrin::Object*>*& slot, uint32_t length)
{
    if (slot == nullptr)
        slot = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, length));
    return slot;
}

// ZolvaEvent (no argument)
void ZolvaEvent_ctor(ZolvaEvent* self)
{
    // Null means not created yet; the array appears when a listener first needs the generic path.
    self->m_ArgumentArray = nullptr;
    ZolvaEventBase_Init(&self->base);
}

void ZolvaEvent_AddListener(ZolvaEvent* self, EventCallback* callback)
{
    ListenerCallList_AddRuntime(self->base.m_CallList, &ListenerCall_NewFor(callback)->base);
}

// Listeners are identified by target and method, not by delegate object, so a fresh delegate over
// the same pair finds the one added earlier.
void ZolvaEvent_RemoveListener(ZolvaEvent* self, EventCallback* callback)
{
    if (callback == nullptr)
        kavrin_raise_null_reference();
    kavrin::corlib::Delegate* last = &callback->base;
    // A combined delegate is represented by its last entry, as .NET does for Target and Method.
    // With three entries, index 2 is used and the first two play no part in the match.
    if (last->delegates != nullptr && last->delegates->length > 0)
        last = (*last->delegates)[last->delegates->length - 1];
    ZolvaEventBase_RemoveListener(&self->base, last->m_target, reinterpret_cast<intptr_t>(last->method));
}

// The target's method must take no parameters, hence the null type list with count 0. The base
// reaches this through the virtual slot when a stored listener uses the event's own arguments.
intptr_t ZolvaEvent_FindEventMethod(ZolvaEvent*, kavrin::String* name, kavrin::Object* target)
{
    return ZolvaEventBase_FindMethodOnTypeOf(target, name, nullptr, 0);
}

// Called by the base through its virtual slot once a stored listener's method has been found. It
// returns the base part of the new call, which is what the shared lists hold.
ListenerCallBase* ZolvaEvent_MakeCall(ZolvaEvent*, kavrin::Object* target, intptr_t method)
{
    return &ListenerCall_New(target, method)->base;
}

ListenerCall* ZolvaEvent_MakeCallFor(EventCallback* callback) { return ListenerCall_NewFor(callback); }

namespace
{
// Almost every call in a list is of the plain class itself: that test is one comparison, and only
// a derived call pays for the class walk.
inline bool IsCallOf(ListenerCallBase* call, kavrin::Class* klass)
{
    // The null test guards the header read, and the comparison comes before the class walk so that
    // the walk is skipped for an exact match.
    return call != nullptr && (call->header.klass == klass || kavrin_object_isinst(&call->header, klass) != nullptr);
}
}

// Stored listeners are resolved here if they are still pending, so the first invoke after loading
// can cost far more than later ones.
void ZolvaEvent_Invoke(ZolvaEvent* self)
{
    CallList* calls = ZolvaEventBase_PrepareListeners(&self->base);
    // The count is read anew each step: a nested invoke may rebuild this same list.
    for (int32_t i = 0; i < calls->_size; ++i)
    {
        // The item storage is fetched again on each step along with the count, because a listener
        // that changes this list can cause its storage to be replaced.
        ListenerCallBase* call = kavrin::list_detail::Items(calls)[i];
        if (IsCallOf(call, ZolvaEngine_Events_ListenerCall))
            ListenerCall_InvokeNow(reinterpret_cast<ListenerCall*>(call));
        else
            ListenerCallBase_Invoke(call, ArgumentArray(self->m_ArgumentArray, 0));
    }
}

// ZolvaEvent<T>
template <class T>
struct EventInstance;

// The type argument plays no part in construction, so the string event can reuse the object form
// of this constructor.
template <class T>
void ZolvaEvent1_ctor(ZolvaEvent1<T>* self)
{
    self->m_ArgumentArray = nullptr;
    ZolvaEventBase_Init(&self->base);
}

// Follows the same matching rule as the event without arguments: the last entry of a combined
// delegate supplies the target and method.
template <class T>
void ZolvaEvent1_RemoveListener(ZolvaEvent1<T>* self, EventCallback1<T>* callback)
{
    if (callback == nullptr)
        kavrin_raise_null_reference();
    kavrin::corlib::Delegate* last = &callback->base;
    if (last->delegates != nullptr && last->delegates->length > 0)
        last = (*last->delegates)[last->delegates->length - 1];
    ZolvaEventBase_RemoveListener(&self->base, last->m_target, reinterpret_cast<intptr_t>(last->method));
}

// The event's own argument type: the type argument of the first ZolvaEvent<T> of its class chain.
// The reference events share one C++ form, so a string event finds its listeners by string.
kavrin::Class* EventArgumentClass(kavrin::Object* event, kavrin::Class* fallback)
{
    // Starting at the object's real class matters: for a string event the walk meets
    // ZolvaEvent<string> before its parent ZolvaEvent<object>, so the answer is string. A script
    // class derived from either is passed over until its generic ancestor is reached.
    for (kavrin::Class* klass = kavrin_object_get_class(event); klass != nullptr; klass = kavrin_class_get_parent(klass))
        if (kavrin_class_get_generic_type_definition(klass) == static_cast<kavrin::Class*>(ZolvaEngine_Events_ZolvaEvent_1) && kavrin_class_get_generic_argument_count(klass) == 1)
            return kavrin_class_get_generic_argument(klass, 0);
    // Reached when no class in the chain is a one-argument instance of the generic event; the C++
    // type then decides.
    return fallback;
}

template <class T>
intptr_t ZolvaEvent1_FindEventMethod(ZolvaEvent1<T>* self, kavrin::String* name, kavrin::Object* target)
{
    // The lookup expects an array of classes, so the address of this single local serves as an
    // array of length 1.
    kavrin::Class* type = EventArgumentClass(&self->base.header, EventInstance<T>::Argument());
    return ZolvaEventBase_FindMethodOnTypeOf(target, name, &type, 1);
}

// The typed counterpart of ZolvaEvent_MakeCall; the call it creates receives the value without
// boxing when the event is invoked.
template <class T>
ListenerCallBase* ZolvaEvent1_MakeCall(ZolvaEvent1<T>*, kavrin::Object* target, intptr_t method)
{
    return &ListenerCall1_New<T>(target, method)->base;
}

template <class T>
ListenerCall1<T>* ZolvaEvent1_MakeCallFor(EventCallback1<T>* callback)
{
    return ListenerCall1_NewFor<T>(callback);
}

}

// Defined outside the unnamed namespace because native code elsewhere links to it through the
// explicit instantiations further down.
template <class T>
void ZolvaEvent1_AddListener(ZolvaEvent1<T>* self, EventCallback1<T>* callback)
{
    ListenerCallList_AddRuntime(self->base.m_CallList, &ListenerCall1_NewFor<T>(callback)->base);
}

namespace
{
// A warm event's list as it stands, without a call; a pending rebuild goes the whole way.
inline CallList* PreparedCalls(ZolvaEventBase* event)
{
    ListenerCallList* list = event->m_CallList;
    // Three conditions guard the shortcut: stored listeners are resolved, the call list exists,
    // and it has no pending change. Skipping one of them could run an outdated list or read
    // through null.
    if (!event->m_StoredDirty && list != nullptr && !list->m_NeedsRebuild)
        return list->m_ExecutingCalls;
    return ZolvaEventBase_PrepareListeners(event);
}
}

// Entries are tested from the most to the least likely form: exact typed call, derived typed call,
// call without argument, then anything else through the object array. Each entry takes exactly one
// of these paths.
template <class T>
void ZolvaEvent1_Invoke(ZolvaEvent1<T>* self, T value)
{
    CallList* calls = PreparedCalls(&self->base);
    kavrin::Class* typed = EventInstance<T>::Call();
    for (int32_t i = 0; i < calls->_size; ++i)
    {
        ListenerCallBase* call = kavrin::list_detail::Items(calls)[i];
        // The shortcut is compiled for value types only; reference events begin with the class
        // test below.
        if constexpr (!std::is_pointer_v<T>)
        {
            // The plain typed call, almost every listener: no dispatch and no out-of-line hops.
            if (call != nullptr && call->header.klass == typed)
            {
                ListenerCall1_InvokePlainValue<T>(reinterpret_cast<ListenerCall1<T>*>(call), value);
                continue;
            }
        }
        // The second test in this chain catches listeners that take no argument, such as stored
        // ones in NoArgs mode. They run without the value and need no array.
        if (IsCallOf(call, typed))
            ListenerCall1_InvokeValue<T>(reinterpret_cast<ListenerCall1<T>*>(call), value);
        else if (IsCallOf(call, ZolvaEngine_Events_ListenerCall))
            ListenerCall_InvokeNow(reinterpret_cast<ListenerCall*>(call));
        else
        {
            // Boxing happens on this path alone. The array is shared by the event's calls, so its
            // single element is overwritten for each such listener. A nullable bool boxes as .NET
            // does: no value becomes null, and a held false becomes a boxed bool, not a boxed
            // nullable.
            auto* args = ArgumentArray(self->m_ArgumentArray, 1);
            if constexpr (std::is_pointer_v<T>)
                (*args)[0] = value;
            else if constexpr (std::is_same_v<T, NullableBool>)
                (*args)[0] = value.hasValue ? kavrin_value_box(System_Boolean, &value.value) : nullptr;
            else
                (*args)[0] = kavrin_value_box(EventInstance<T>::Argument(), &value);
            ListenerCallBase_Invoke(call, args);
        }
    }
}
namespace
{
}
}
}

using namespace ZolvaEngine::Events;
using ZolvaEngine::kCoreModuleAssembly;

namespace ZolvaEngine
{
namespace Events
{
namespace
{
// The primary template is declared but not defined, so using an event with a type that has no
// specialization fails to compile. These specializations must stand before the explicit
// instantiations, which need Call and Argument.
template <>
struct EventInstance<bool>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Boolean; }
    static kavrin::Class* Argument() { return System_Boolean; }
};
template <>
struct EventInstance<int32_t>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Int32; }
    static kavrin::Class* Argument() { return System_Int32; }
};
template <>
struct EventInstance<float>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Single; }
    static kavrin::Class* Argument() { return System_Single; }
};
// Shared by reference events of any named type, so Argument gives just the fallback class;
// EventArgumentClass finds the real one from the event object.
template <>
struct EventInstance<kavrin::Object*>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Object; }
    static kavrin::Class* Argument() { return System_Object; }
};
// Argument names the nullable class because method lookup must match a nullable parameter. Boxing
// in Invoke uses plain System_Boolean instead.
template <>
struct EventInstance<NullableBool>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_NullableBoolean; }
    static kavrin::Class* Argument() { return System_Nullable_Boolean; }
};
template <>
struct EventInstance<Color>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Color; }
    static kavrin::Class* Argument() { return ZolvaEngine_Color; }
};
template <>
struct EventInstance<Vector2>
{
    static kavrin::Class* Call() { return ZolvaEngine_Events_ListenerCall_Vector2; }
    static kavrin::Class* Argument() { return ZolvaEngine_Vector2; }
};
}
}
}

namespace ZolvaEngine
{
namespace Events
{
// The template bodies live in this .cpp, so callers in other translation units can link only to
// the types instantiated here. A new argument type needs an EventInstance specialization, an
// AddListener and an Invoke line, and a ZOLVA_EVENT_INSTANCE entry.
template void ZolvaEvent1_AddListener<bool>(ZolvaEvent1<bool>*, EventCallback1<bool>*);
template void ZolvaEvent1_AddListener<int32_t>(ZolvaEvent1<int32_t>*, EventCallback1<int32_t>*);
template void ZolvaEvent1_AddListener<float>(ZolvaEvent1<float>*, EventCallback1<float>*);
template void ZolvaEvent1_AddListener<kavrin::Object*>(ZolvaEvent1<kavrin::Object*>*, EventCallback1<kavrin::Object*>*);
template void ZolvaEvent1_Invoke<bool>(ZolvaEvent1<bool>*, bool);
template void ZolvaEvent1_Invoke<int32_t>(ZolvaEvent1<int32_t>*, int32_t);
template void ZolvaEvent1_Invoke<float>(ZolvaEvent1<float>*, float);
template void ZolvaEvent1_Invoke<kavrin::Object*>(ZolvaEvent1<kavrin::Object*>*, kavrin::Object*);
template void ZolvaEvent1_AddListener<NullableBool>(ZolvaEvent1<NullableBool>*, EventCallback1<NullableBool>*);
template void ZolvaEvent1_AddListener<Color>(ZolvaEvent1<Color>*, EventCallback1<Color>*);
template void ZolvaEvent1_AddListener<Vector2>(ZolvaEvent1<Vector2>*, EventCallback1<Vector2>*);
template void ZolvaEvent1_Invoke<NullableBool>(ZolvaEvent1<NullableBool>*, NullableBool);
template void ZolvaEvent1_Invoke<Color>(ZolvaEvent1<Color>*, Color);
template void ZolvaEvent1_Invoke<Vector2>(ZolvaEvent1<Vector2>*, Vector2);
}
}

// FindEventMethod and MakeCall must keep these names and two parameters: the base class looks up
// its slots by exactly that, and these overrides fill them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ZolvaEvent, ZolvaEvent, kCoreModuleAssembly,
                   "[System.Serializable] public class ZolvaEngine.Events.ZolvaEvent : ZolvaEngine.Events.ZolvaEventBase")
    KAVRIN_FIELD(m_ArgumentArray, "[NonSerialized] private object[]")
    KAVRIN_METHOD(ZolvaEvent_ctor, "public .ctor()")
    KAVRIN_METHOD(ZolvaEvent_AddListener, "public AddListener(call)")
    KAVRIN_METHOD(ZolvaEvent_RemoveListener, "public RemoveListener(call)")
    KAVRIN_METHOD(ZolvaEvent_FindEventMethod, "protected override FindEventMethod(name, targetObj)")
    KAVRIN_METHOD(ZolvaEvent_MakeCall, "internal override MakeCall(target, method)")
    KAVRIN_METHOD(ZolvaEvent_MakeCallFor, "private static MakeCallFor(action)")
    KAVRIN_METHOD(ZolvaEvent_Invoke, "public Invoke()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_Events_ZolvaEvent_1, kCoreModuleAssembly,
                        "[System.Serializable] public class ZolvaEngine.Events.ZolvaEvent<T0> : ZolvaEngine.Events.ZolvaEventBase")
    KAVRIN_FIELD_AT("[NonSerialized] private object[] m_ArgumentArray", 48)
KAVRIN_END_CLASS()

#define ZOLVA_EVENT_INSTANCE(Tag, CppT, ScriptT)                                                                    \
    using ZolvaEvent_##Tag = ZolvaEvent1<CppT>;                                                                     \
    KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ZolvaEvent_##Tag, ZolvaEvent_##Tag, kCoreModuleAssembly,                  \
                       "[System.Serializable] public class ZolvaEngine.Events.ZolvaEvent`1<" ScriptT ">")                         \
        KAVRIN_FIELD(m_ArgumentArray, "[NonSerialized] private object[]")                                           \
        KAVRIN_METHOD(ZolvaEvent1_ctor<CppT>, "public .ctor()")                                                     \
        KAVRIN_METHOD(ZolvaEvent1_AddListener<CppT>, "public AddListener(call)")                                    \
        KAVRIN_METHOD(ZolvaEvent1_RemoveListener<CppT>, "public RemoveListener(call)")                              \
        KAVRIN_METHOD(ZolvaEvent1_FindEventMethod<CppT>, "protected override FindEventMethod(name, targetObj)")     \
        KAVRIN_METHOD(ZolvaEvent1_MakeCall<CppT>, "internal override MakeCall(target, method)")                     \
        KAVRIN_METHOD(ZolvaEvent1_MakeCallFor<CppT>, "private static MakeCallFor(action)")                          \
        KAVRIN_METHOD(ZolvaEvent1_Invoke<CppT>, "public Invoke(arg0)")                                              \
    KAVRIN_END_CLASS()

ZOLVA_EVENT_INSTANCE(Boolean, bool, "bool")
ZOLVA_EVENT_INSTANCE(Int32, int32_t, "int")
ZOLVA_EVENT_INSTANCE(Single, float, "float")
ZOLVA_EVENT_INSTANCE(Object, kavrin::Object*, "object")
ZOLVA_EVENT_INSTANCE(NullableBoolean, NullableBool, "System.Nullable`1<bool>")
ZOLVA_EVENT_INSTANCE(Color, ZolvaEngine::Color, "ZolvaEngine.Color")
ZOLVA_EVENT_INSTANCE(Vector2, ZolvaEngine::Vector2, "ZolvaEngine.Vector2")

// Reference events of a named type (a text field's end-edit event takes a string) are the shared
// form over object; their class names the type, which finds their stored listeners.
namespace ZolvaEngine
{
namespace Events
{
namespace
{
// Adds no fields, so the memory layout equals the object form and the inherited functions can work
// on it directly.
struct ZolvaEventOfString
{
    ZolvaEvent1<kavrin::Object*> base;
};
void ZolvaEventOfString_ctor(ZolvaEventOfString* self) { ZolvaEvent1_ctor<kavrin::Object*>(&self->base); }
}
}
}

// Only the constructor is registered; adding, removing and invoking come from the parent
// ZolvaEvent<object>. The string in the class name is what EventArgumentClass reads back to match
// listener methods that take a string.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ZolvaEvent_String, ZolvaEventOfString, kCoreModuleAssembly,
                   "[System.Serializable] public class ZolvaEngine.Events.ZolvaEvent`1<string> : ZolvaEngine.Events.ZolvaEvent`1<object>")
    KAVRIN_METHOD(ZolvaEventOfString_ctor, "public .ctor()")
KAVRIN_END_CLASS()
