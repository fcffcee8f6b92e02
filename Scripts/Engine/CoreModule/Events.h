#pragma once

// ZolvaEngine.Events: listener delegates, listener calls, call lists, stored listeners and the
// events that run them. Listener calls wrap one bound delegate and skip it while its engine-object
// target is destroyed; a call list keeps calls made from stored listeners ahead of those added at
// run time; an event rebuilds its stored calls lazily and walks one reused executing list.
//
// Generic classes are one C++ template each, registered once per instance; the reference-type
// instance is the shared one over System.Object. Method descriptions are the runtime's method
// handles (System.IntPtr), as DelegateUtility hands them out.

#include "Platform/Kavrin/KavrinClassChain.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>
#include <type_traits>

namespace ZolvaEngine
{
namespace Events
{
// The optional flag some events carry (System.Nullable<bool>).
using NullableBool = kavrin::corlib::Nullable<bool>;

// Listener delegates: bound methods without result.
struct EventCallback
{
    kavrin::corlib::Delegate base;
};

template <class T>
struct EventCallback1
{
    kavrin::corlib::Delegate base;
};

// The name the widget library and the application use for the same delegates.
using ZolvaAction = EventCallback;
template <class T>
using ZolvaAction1 = EventCallback1<T>;

struct ListenerCallBase
{
    kavrin::Object header;
};

struct ListenerCall
{
    ListenerCallBase base;
    EventCallback* m_Delegate;
};

template <class T>
struct ListenerCall1
{
    ListenerCallBase base;
    EventCallback1<T>* m_Delegate;
};

// Two to four reference arguments: one delegate assigned by the constructor.
template <int N>
struct ListenerCallN
{
    ListenerCallBase base;
    kavrin::corlib::Delegate* m_Delegate;
};

template <class T>
struct BoundArgumentCall
{
    ListenerCall1<T> base;
    T m_Argument;
};

using CallList = kavrin::List<ListenerCallBase*>;

struct ListenerCallList
{
    kavrin::Object header;
    CallList* m_StoredCalls;
    CallList* m_RuntimeCalls;
    CallList* m_ExecutingCalls;
    bool m_NeedsRebuild;
};

enum class ListenerMode : int32_t
{
    EventArgs = 0,
    NoArgs = 1,
    ObjectArg = 2,
    IntArg = 3,
    FloatArg = 4,
    StringArg = 5,
    BoolArg = 6,
};

struct StoredArguments
{
    kavrin::Object header;
    Object* m_ObjectValue;
    kavrin::String* m_ObjectTypeName;
    int32_t m_IntValue;
    float m_FloatValue;
    kavrin::String* m_StringValue;
    bool m_BoolValue;
};

struct StoredListener
{
    kavrin::Object header;
    Object* m_TargetObject;
    kavrin::String* m_Method;
    ListenerMode m_ListenerMode;
    StoredArguments* m_Args;
    int32_t m_State;
};

struct StoredListenerGroup
{
    kavrin::Object header;
    kavrin::List<StoredListener*>* m_Entries;
};

struct ZolvaEventBase
{
    kavrin::Object header;
    ListenerCallList* m_CallList;
    StoredListenerGroup* m_StoredListeners;
    kavrin::String* m_EventTypeName;
    bool m_StoredDirty;
};

struct ZolvaEvent
{
    ZolvaEventBase base;
    kavrin::ArrayOf<kavrin::Object*>* m_ArgumentArray;
};

template <class T>
struct ZolvaEvent1
{
    ZolvaEventBase base;
    kavrin::ArrayOf<kavrin::Object*>* m_ArgumentArray;
};

// ListenerCallBase statics and validation.
// Whether the listener's delegate may run: a static method always, a method of an engine object
// while its native pointer is set (no native call). Inline: every listener of every invoke asks.
inline bool ListenerCallBase_CanInvoke(kavrin::corlib::Delegate* callback)
{
    if (callback == nullptr)
        kavrin_raise_null_reference();
    kavrin::Object* target = callback->m_target;
    if (target == nullptr)
        return true;
    // The base-class chain alone decides: the engine object class is neither an interface nor an
    // array.
    if (kavrin_class_has_parent_inline(target->klass, ZolvaEngine_Object))
        return reinterpret_cast<Object*>(target)->m_CachedPtr != 0;
    return true;
}
void ListenerCallBase_CheckArgument(kavrin::Object* value, kavrin::Class* expected);
void ListenerCallBase_Validate(kavrin::Object* target, intptr_t method);
bool ListenerCallBase_DelegateMatches(kavrin::corlib::Delegate* callback, kavrin::Object* target, intptr_t method);
// The virtual Invoke(object[]) of any listener call.
void ListenerCallBase_Invoke(ListenerCallBase* call, kavrin::ArrayOf<kavrin::Object*>* args);

ListenerCall* ListenerCall_New(kavrin::Object* target, intptr_t method);
ListenerCall* ListenerCall_NewFor(EventCallback* callback);
void ListenerCall_InvokeNow(ListenerCall* self);
// Listener calls of one argument: the class of the instance over T and its typed invoke.
template <class T>
kavrin::Class* ListenerCallClass();
template <class T>
ListenerCall1<T>* ListenerCall1_New(kavrin::Object* target, intptr_t method);
template <class T>
ListenerCall1<T>* ListenerCall1_NewFor(EventCallback1<T>* callback);
template <class T>
void ListenerCall1_InvokeValue(ListenerCall1<T>* self, T value);
// The typed invoke of a call whose class is exactly the plain instance over a value type T (no
// override, no argument check): what an event makes once per such listener, inlined into its loop.
template <class T>
inline void ListenerCall1_InvokePlainValue(ListenerCall1<T>* self, T value)
{
    static_assert(!std::is_pointer_v<T>, "reference instances check their argument against the bound method");
    if (self->m_Delegate == nullptr)
        kavrin_raise_null_reference();
    if (ListenerCallBase_CanInvoke(&self->m_Delegate->base))
        kavrin::InvokeDelegate<void>(&self->m_Delegate->base, value);
}
template <class T>
BoundArgumentCall<T>* BoundArgumentCall_New(kavrin::Object* target, intptr_t method, T argument);
// The n-argument calls (2 to 4 reference arguments).
template <int N>
ListenerCallN<N>* ListenerCallN_New(kavrin::Object* target, intptr_t method);

ListenerCallList* ListenerCallList_New();
void ListenerCallList_AddStored(ListenerCallList* self, ListenerCallBase* call);
void ListenerCallList_AddRuntime(ListenerCallList* self, ListenerCallBase* call);
void ListenerCallList_RemoveRuntime(ListenerCallList* self, kavrin::Object* target, intptr_t method);
void ListenerCallList_ClearRuntime(ListenerCallList* self);
void ListenerCallList_ClearStored(ListenerCallList* self);
CallList* ListenerCallList_PrepareCalls(ListenerCallList* self);

// Stored listeners.
kavrin::String* StoredArguments_TidyTypeName(kavrin::String* name);
kavrin::Class* StoredArguments_ObjectArgumentType(StoredArguments* self);
bool StoredListener_IsUsable(StoredListener* self);
ListenerCallBase* StoredListener_ToRuntimeCall(StoredListener* self, ZolvaEventBase* event);
StoredListenerGroup* StoredListenerGroup_New();
ListenerCallBase* StoredListener_MakeObjectCall(Object* target, intptr_t method, StoredArguments* arguments);
void StoredListenerGroup_AddCallsTo(StoredListenerGroup* self, ListenerCallList* calls, ZolvaEventBase* event);
StoredListener* StoredListenerGroup_ListenerAt(StoredListenerGroup* self, int32_t index);

// Events.
void ZolvaEventBase_Init(ZolvaEventBase* self);
intptr_t ZolvaEventBase_FindMethodOnTypeOf(kavrin::Object* target, kavrin::String* name, kavrin::Class* const* types, int count);
intptr_t ZolvaEventBase_FindStoredMethod(ZolvaEventBase* self, StoredListener* listener);
ListenerCallBase* ZolvaEventBase_MakeCall(ZolvaEventBase* self, kavrin::Object* target, intptr_t method);
CallList* ZolvaEventBase_PrepareListeners(ZolvaEventBase* self);
void ZolvaEventBase_MarkStoredDirty(ZolvaEventBase* self);
void ZolvaEventBase_RemoveListener(ZolvaEventBase* self, kavrin::Object* target, intptr_t method);
void ZolvaEventBase_RemoveAllListeners(ZolvaEventBase* self);
template <class T>
void ZolvaEvent1_AddListener(ZolvaEvent1<T>* self, EventCallback1<T>* callback);
template <class T>
void ZolvaEvent1_Invoke(ZolvaEvent1<T>* self, T value);
template <class T>
kavrin::Class* EventCallbackClass();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCallBase);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCallList);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_StoredArguments);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_StoredListener);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_StoredListenerGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEventBase);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
