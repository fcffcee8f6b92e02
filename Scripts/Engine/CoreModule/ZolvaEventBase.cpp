// ZolvaEngine.Events.ZolvaEventBase: what every event shares. Stored listeners become listener
// calls lazily (after reading, before the first invoke); method lookup by name walks the target's
// class chain and happens only on that rebuild, never per invoke.

#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <string>

namespace ZolvaEngine
{
namespace Events
{
namespace
{
// Holds the part of an event that does not depend on its argument type: the call list, the
// serialized listeners and the flag that says the two are out of step. Loading sets the flag, and
// the next PrepareListeners turns the stored entries into calls before handing out the list. To do
// so, a stored listener's mode selects the parameter types, and a search by name over the target's
// classes yields the method. Two steps belong to the derived event and are reached by virtual
// call: finding a method for the event's own argument and creating the matching call.
kavrin::String* TypeNameOf(kavrin::Object* self)
{
    kavrin::Class* klass = kavrin_object_get_class(self);
    std::string text = std::string(kavrin_class_get_full_name(klass)) + ", " + kavrin_class_get_assemblyname(klass);
    return kavrin_string_new(text.c_str());
}

// The name and parameter count must match an abstract method registered at the end. Callers keep
// the result in a function-local static, so the search runs once per process for each slot.
kavrin::Method* Slot(const char* name, int count)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEventBase, name, count);
}

void ZolvaEventBase_OnBeforeSerialize(ZolvaEventBase*) {}

// No methods are looked up yet, since the objects that listeners point to may still be loading.
// The type name is written anew from the live class, replacing whatever was read.
void ZolvaEventBase_OnAfterDeserialize(ZolvaEventBase* self)
{
    ZolvaEventBase_MarkStoredDirty(self);
    self->m_EventTypeName = TypeNameOf(&self->header);
}

intptr_t ZolvaEventBase_FindMethodOnType(kavrin::Object* target, kavrin::String* name, kavrin::ArrayOf<kavrin::corlib::TypeObject*>* types)
{
    const int count = types ? static_cast<int>(types->length) : 0;
    // A fixed buffer avoids an allocation and sets the limit: eight parameter types are searched
    // for, nine give 0, the same answer as no match.
    kavrin::Class* classes[8] = {};
    if (count > 8)
        return 0;
    // A null type becomes a null class, which no parameter accepts, so the search then ends
    // without a result.
    for (int i = 0; i < count; ++i)
        classes[i] = (*types)[i] ? kavrin_class_from_system_type(&(*types)[i]->header) : nullptr;
    return ZolvaEventBase_FindMethodOnTypeOf(target, name, classes, count);
}

intptr_t ZolvaEventBase_FindMethodForMode(ZolvaEventBase* self, kavrin::String* name, kavrin::Object* target, ListenerMode mode,
                                          kavrin::Class* objectType)
{
    kavrin::Class* type = nullptr;
    switch (mode)
    {
    case ListenerMode::EventArgs:
    {
        // Only the derived event knows its argument type, so the question goes to its override
        // through the virtual slot.
        static kavrin::Method* findEventMethod = Slot("FindEventMethod", 2);
        return kavrin::CallVirtual<intptr_t>(findEventMethod, self, name, target);
    }
    case ListenerMode::NoArgs: return ZolvaEventBase_FindMethodOnTypeOf(target, name, nullptr, 0);
    // Without a recorded type the engine's base object class is asked for, so a method declared
    // with a more derived parameter does not match.
    case ListenerMode::ObjectArg: type = objectType ? objectType : static_cast<kavrin::Class*>(ZolvaEngine_Object); break;
    case ListenerMode::IntArg: type = System_Int32; break;
    case ListenerMode::FloatArg: type = System_Single; break;
    case ListenerMode::StringArg: type = System_String; break;
    case ListenerMode::BoolArg: type = System_Boolean; break;
    // An unknown mode gives 0, the same as a method that was not found.
    default: return 0;
    }
    return ZolvaEventBase_FindMethodOnTypeOf(target, name, &type, 1);
}

void ZolvaEventBase_AddCall(ZolvaEventBase* self, ListenerCallBase* call) { ListenerCallList_AddRuntime(self->m_CallList, call); }

void ZolvaEventBase_RebuildStoredIfNeeded(ZolvaEventBase* self)
{
    if (!self->m_StoredDirty)
        return;
    // The flag clears only once every stored listener was handled: an error leaves it set and the
    // next invoke starts the stored calls afresh.
    ListenerCallList_ClearStored(self->m_CallList);
    // Must follow the clearing above; otherwise a retry after an error would add the calls made
    // before it a second time.
    StoredListenerGroup_AddCallsTo(self->m_StoredListeners, self->m_CallList, self);
    self->m_StoredDirty = false;
}

Object* ZolvaEventBase_GetStoredTarget(ZolvaEventBase* self, int32_t index)
{
    StoredListener* entry = StoredListenerGroup_ListenerAt(self->m_StoredListeners, index);
    // An index without an entry gives null, just as an entry without a target does.
    return entry ? entry->m_TargetObject : nullptr;
}

kavrin::String* ZolvaEventBase_GetStoredMethodName(ZolvaEventBase* self, int32_t index)
{
    StoredListener* entry = StoredListenerGroup_ListenerAt(self->m_StoredListeners, index);
    return entry && entry->m_Method ? entry->m_Method : kavrin_string_new("");
}

kavrin::String* ZolvaEventBase_ToString(ZolvaEventBase* self)
{
    std::string text = std::string(kavrin_class_get_full_name(kavrin_object_get_class(&self->header))) + " " +
                       kavrin_class_get_full_name(kavrin_object_get_class(&self->header));
    return kavrin_string_new(text.c_str());
}

void ZolvaEventBase_ctor(ZolvaEventBase* self) { ZolvaEventBase_Init(self); }
}

// Starts dirty so that the first invoke resolves stored listeners. The object's header must
// already name its class, since TypeNameOf reads it.
void ZolvaEventBase_Init(ZolvaEventBase* self)
{
    self->m_StoredDirty = true;
    self->m_CallList = ListenerCallList_New();
    self->m_StoredListeners = StoredListenerGroup_New();
    self->m_EventTypeName = TypeNameOf(&self->header);
}

namespace
{
// Primitive in the platform's sense: bool, char, the integers, the floats and the native-size
// integers (enums and other structs are not).
bool IsPrimitiveClass(kavrin::Class* klass)
{
    const int code = kavrin_type_get_type(kavrin_class_get_type(klass));
    // These are the ECMA-335 element type codes: bool is 0x02 and double 0x0d, so string at 0x0e
    // falls just outside, while 0x18 and 0x19 are the native-size integers.
    return (code >= 0x02 && code <= 0x0d) || code == 0x18 || code == 0x19;
}

// Whether a parameter of class `param` takes a value of class `wanted`: the same class, or for a
// reference a class it derives from or an interface it implements. A value type matches only
// itself: the typed listener calls could not bind a method taking it boxed. Both must be
// primitive or both not.
bool ParameterTakes(kavrin::Class* param, kavrin::Class* wanted)
{
    // Refuses an int for an object parameter, which would need boxing: one side is primitive and
    // the other is not.
    if (param == nullptr || wanted == nullptr || IsPrimitiveClass(param) != IsPrimitiveClass(wanted))
        return false;
    if (param == wanted)
        return true;
    // Must come before the test for object below. A Vector2 wanted for an object parameter passes
    // the primitive check, as neither is primitive, and is stopped here.
    if (kavrin_class_is_valuetype(param) || kavrin_class_is_valuetype(wanted))
        return false;
    return param == System_Object || kavrin_class_is_subclass_of(wanted, param, true);
}

// 0: not a candidate; 1: takes the types; 2: exactly the types.
int MethodFits(kavrin::Method* method, kavrin::Class* const* types, int count)
{
    // Begins as exact and drops to 1 at the first looser parameter, with no way back up. With
    // count 0 the loop is skipped and the method counts as exact.
    int fit = 2;
    for (int i = 0; i < count; ++i)
    {
        kavrin::Type* param = kavrin_method_get_param(method, i);
        // By-reference parameters are refused even when the underlying class matches, since the
        // listener calls pass plain values.
        if (param == nullptr || kavrin_type_is_byref(param))
            return 0;
        kavrin::Class* klass = kavrin_class_from_type(param);
        if (klass == types[i])
            continue;
        if (!ParameterTakes(klass, types[i]))
            return 0;
        fit = 1;
    }
    return fit;
}

// Whether every parameter of `a` takes the corresponding parameter class of `b`.
bool MoreGeneral(kavrin::Method* a, kavrin::Method* b, int count)
{
    // Equal classes count as taking each other, so the methods may differ in a single parameter
    // and still be ordered.
    for (int i = 0; i < count; ++i)
        if (!ParameterTakes(kavrin_class_from_type(kavrin_method_get_param(a, i)), kavrin_class_from_type(kavrin_method_get_param(b, i))))
            return false;
    return true;
}
}

intptr_t ZolvaEventBase_FindMethodOnTypeOf(kavrin::Object* target, kavrin::String* name, kavrin::Class* const* types, int count)
{
    if (target == nullptr)
        kavrin_raise_null_reference();
    const std::string wanted = ScriptText(name);
    // The nearest class wins: a loose match on a derived class hides an exact one on its parent.
    // The walk stops before System.Object, so methods declared there are never found.
    for (kavrin::Class* t = kavrin_object_get_class(target); t != nullptr && t != System_Object; t = kavrin_class_get_parent(t))
    {
        // On each class of the chain: the exact parameter list, else the most specific one that
        // takes the requested types.
        kavrin::Method* best = nullptr;
        void* iterator = nullptr;
        while (kavrin::Method* method = kavrin_class_get_methods(t, &iterator))
        {
            // The cheap checks come first; the name comparison is case-sensitive and runs only for
            // instance methods with the right parameter count.
            if (!kavrin_method_is_instance(method) || kavrin_method_get_param_count(method) != count ||
                wanted != kavrin_method_get_name(method))
                continue;
            const int fit = MethodFits(method, types, count);
            if (fit == 2)
                return reinterpret_cast<intptr_t>(method);
            // Replaces the candidate when the new one is narrower. For a wanted string,
            // Set(object) gives way to Set(IComparable), because object takes IComparable. If
            // neither is more general, the first one listed stays.
            if (fit == 1 && (best == nullptr || MoreGeneral(best, method, count)))
                best = method;
        }
        if (best != nullptr)
            return reinterpret_cast<intptr_t>(best);
    }
    return 0;
}

intptr_t ZolvaEventBase_FindStoredMethod(ZolvaEventBase* self, StoredListener* listener)
{
    // The recorded class matters in ObjectArg mode alone; the other modes ignore it.
    kavrin::Class* objectType = StoredArguments_ObjectArgumentType(listener->m_Args);
    return ZolvaEventBase_FindMethodForMode(self, listener->m_Method, &listener->m_TargetObject->header,
                                            listener->m_ListenerMode, objectType);
}

ListenerCallBase* ZolvaEventBase_MakeCall(ZolvaEventBase* self, kavrin::Object* target, intptr_t method)
{
    static kavrin::Method* makeCall = Slot("MakeCall", 2);
    return kavrin::CallVirtual<ListenerCallBase*>(makeCall, self, target, method);
}

// The order matters: resolving stored listeners changes the call list, so the list to execute can
// be prepared only afterwards.
CallList* ZolvaEventBase_PrepareListeners(ZolvaEventBase* self)
{
    ZolvaEventBase_RebuildStoredIfNeeded(self);
    return ListenerCallList_PrepareCalls(self->m_CallList);
}

// Old stored calls are dropped at once, while new ones are built on the next prepare; several
// changes in a row thus cost one rebuild.
void ZolvaEventBase_MarkStoredDirty(ZolvaEventBase* self)
{
    ListenerCallList_ClearStored(self->m_CallList);
    self->m_StoredDirty = true;
}

void ZolvaEventBase_RemoveListener(ZolvaEventBase* self, kavrin::Object* target, intptr_t method)
{
    ListenerCallList_RemoveRuntime(self->m_CallList, target, method);
}

// Leaves m_StoredListeners and the dirty flag alone, so listeners saved with the event are not
// removed by this.
void ZolvaEventBase_RemoveAllListeners(ZolvaEventBase* self) { ListenerCallList_ClearRuntime(self->m_CallList); }
}
}

using namespace ZolvaEngine::Events;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Events_ZolvaEventBase, ZolvaEventBase, ZolvaEngine::kCoreModuleAssembly,
                   "[System.Serializable] public abstract class ZolvaEngine.Events.ZolvaEventBase : ZolvaEngine.ISerializationCallbackReceiver")
    KAVRIN_FIELD(m_CallList, "[NonSerialized] private")
    KAVRIN_FIELD(m_StoredListeners, "[ZolvaEngine.SerializeField] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_PersistentListeners\")] private")
    KAVRIN_FIELD(m_EventTypeName, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_StoredDirty, "[NonSerialized] private")
    KAVRIN_METHOD(ZolvaEventBase_ctor, "protected .ctor()")
    KAVRIN_METHOD(ZolvaEventBase_OnBeforeSerialize, "public virtual OnBeforeSerialize()")
    KAVRIN_METHOD(ZolvaEventBase_OnAfterDeserialize, "public virtual OnAfterDeserialize()")
    KAVRIN_ABSTRACT("protected abstract System.IntPtr FindEventMethod(string name, object targetObj)")
    KAVRIN_ABSTRACT("internal abstract ZolvaEngine.Events.ListenerCallBase MakeCall(object target, System.IntPtr method)")
    KAVRIN_METHOD(ZolvaEventBase_FindStoredMethod, "internal FindStoredMethod(listener)")
    KAVRIN_METHOD(ZolvaEventBase_FindMethodForMode, "internal FindMethodForMode(name, targetObj, mode, argumentType)")
    KAVRIN_METHOD(ZolvaEventBase_FindMethodOnType, "internal static FindMethodOnType(obj, functionName, argumentTypes)")
    KAVRIN_METHOD(ZolvaEventBase_AddCall, "internal AddCall(call)")
    KAVRIN_METHOD(ZolvaEventBase_RemoveListener, "protected RemoveListener(targetObj, method)")
    KAVRIN_METHOD(ZolvaEventBase_RemoveAllListeners, "public RemoveAllListeners()")
    KAVRIN_METHOD(ZolvaEventBase_PrepareListeners, "internal PrepareListeners()")
    KAVRIN_METHOD(ZolvaEventBase_MarkStoredDirty, "internal MarkStoredDirty()")
    KAVRIN_METHOD(ZolvaEventBase_RebuildStoredIfNeeded, "internal RebuildStoredIfNeeded()")
    KAVRIN_METHOD(ZolvaEventBase_GetStoredTarget, "public GetStoredTarget(index)")
    KAVRIN_METHOD(ZolvaEventBase_GetStoredMethodName, "public GetStoredMethodName(index)")
    KAVRIN_METHOD(ZolvaEventBase_ToString, "public override ToString()")
KAVRIN_END_CLASS()
