// The script side of coroutines and asynchronous operations: the Coroutine handle (released from
// its finalizer), SetupCoroutine (the two members the native scheduler calls), the custom yield
// instruction base, AsyncOperation and its completion event; and AttributeHelperEngine, which
// the engine asks about the attributes of script component classes.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdlib>
#include <vector>

// Advances script enumerators for native code, calls methods by name, fires completion callbacks,
// and answers attribute questions about component classes. An enumerator step reports its result
// through an address given by the caller, while a call by name returns the method's own result.
// Attribute queries turn a type object into its runtime class and climb the parents. Presence
// checks and required components stop below MonoBehaviour, but FirstAttributeOfType climbs to the
// end of the chain and constructs a real attribute object from recorded argument texts. No query
// result is cached, so each query climbs again. The tables at the end tie the functions to their
// script signatures.
KAVRIN_DECLARE_CLASS(ZolvaEngine_AttributeHelperEngine);

namespace ZolvaEngine
{

// Attributes read by the engine.
struct DefaultExecutionOrder { kavrin::Object header; int32_t m_Order; };
// The header comes first, as in the other attribute structs, so that a kavrin::Object pointer can
// be cast to the struct. GetRequiredComponents does not read these three fields: it works from the
// argument texts recorded on the class, so it never constructs this attribute.
struct RequireComponent { kavrin::Object header; kavrin::corlib::TypeObject* m_Type0; kavrin::corlib::TypeObject* m_Type1; kavrin::corlib::TypeObject* m_Type2; };
// Carries no data, like ExecuteInEditMode below: the queries only ask whether a class has the
// attribute and never build an instance.
struct DisallowMultipleComponent { kavrin::Object header; };
struct ExecuteInEditMode { kavrin::Object header; };

namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;

// Each C++ type has to agree with the signature in its string: a static method taking
// System.IntPtr becomes a function of one intptr_t, while the instance method get_isDone() takes
// its object as the first parameter.
KAVRIN_EXTERN(ReleaseCoroutine, "ZolvaEngine.Coroutine::ReleaseCoroutine(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(AsyncOperation_InternalDestroy, "ZolvaEngine.AsyncOperation::InternalDestroy(System.IntPtr)", void(intptr_t));
KAVRIN_EXTERN(AsyncOperation_get_isDone, "ZolvaEngine.AsyncOperation::get_isDone()", bool(AsyncOperation*));

void Coroutine_Finalize(Coroutine* self)
{
    ReleaseCoroutine(self->m_Ptr);
}

// ---- SetupCoroutine ----

kavrin::Method* EnumeratorMethod(const char* name)
{
    // Both interface methods are looked up on the first call and kept for the life of the process,
    // so a coroutine step costs no search by name.
    static kavrin::Method* moveNext = kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0);
    static kavrin::Method* current = kavrin_class_get_method_from_name(System_Collections_IEnumerator, "get_Current", 0);
    // Only the first letter decides: "MoveNext" gives the first method, and a name that starts
    // with anything but M gives get_Current.
    return name[0] == 'M' ? moveNext : current;
}

// Advances the enumerator one step and stores the outcome as a single byte, 1 while there is more
// to run and 0 at the end. The caller owns the memory behind the address, and only that one byte
// is written.
void SetupCoroutine_InvokeMoveNext(kavrin::IEnumerator* enumerator, intptr_t returnValueAddress)
{
    // Checked before the enumerator moves, so a bad address raises without using up a step of the
    // coroutine.
    if (returnValueAddress == 0)
        kavrin_raise_argument("Return value address cannot be 0.", "returnValueAddress");
    // The handle is the interface's method, so the virtual call is what reaches the MoveNext of
    // the enumerator's own class. An exception thrown there leaves the result byte unwritten.
    const bool moved = kavrin::CallVirtual<bool>(EnumeratorMethod("MoveNext"), enumerator);
    *reinterpret_cast<uint8_t*>(returnValueAddress) = moved ? 1 : 0;
}

// Calls an instance method of the behaviour by name, with one argument or none, and returns what
// the method returned. Candidates are matched by name and parameter count alone, not by parameter
// type, so among overloads of equal count the first one listed wins.
kavrin::Object* SetupCoroutine_InvokeMember(kavrin::Object* behaviour, String* name, kavrin::Object* variable)
{
    if (!behaviour)
        kavrin_raise_null_reference();
    const std::string text = ScriptText(name);
    // A null variable means "no argument": the search then accepts only methods without
    // parameters, and a one-parameter method of that name is not found.
    const int count = variable ? 1 : 0;
    kavrin::Method* method = nullptr;
    // Starts at the object's actual class and moves to the parents only while nothing has matched,
    // so a method of a derived class hides one of the same name and count in its base.
    for (kavrin::Class* klass = kavrin_object_get_class(behaviour); klass && !method; klass = kavrin_class_get_parent(klass))
    {
        // The iterator holds the position within one class's method list, so it has to start again
        // from null for each class.
        void* iterator = nullptr;
        while (kavrin::Method* candidate = kavrin_class_get_methods(klass, &iterator))
            if (kavrin_method_is_instance(candidate) && kavrin_method_get_param_count(candidate) == count &&
                text == kavrin_method_get_name(candidate))
            {
                method = candidate;
                break;
            }
    }
    if (!method)
        kavrin_raise_missing_method(text.c_str());
    // The slot exists even when count is 0; the count passed to the invoke decides whether it is
    // read.
    kavrin::Object* arguments[1] = {variable};
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_runtime_invoke_convert_args(method, behaviour, arguments, count, &exception);
    // The invoke hands a script exception back through the out parameter, so it has to be raised
    // again here or the caller would take a failed call for a finished one.
    if (exception)
        kavrin_raise_exception(exception);
    return result;
}

// ---- CustomYieldInstruction: waits while keepWaiting is true ----

void CustomYieldInstruction_ctor(CustomYieldInstruction*) {}
// Yields no object of its own: the waiting is expressed solely by MoveNext returning true.
kavrin::Object* CustomYieldInstruction_get_Current(CustomYieldInstruction*) { return nullptr; }
// Each step evaluates the subclass's get_keepWaiting afresh. While it returns true the enumeration
// goes on; the first false ends it, and with it the wait.
bool CustomYieldInstruction_MoveNext(CustomYieldInstruction* self)
{
    // Looked up once, on the abstract base class; the virtual call below then dispatches to the
    // override of the actual object.
    static kavrin::Method* keepWaiting =
        kavrin_class_get_method_from_name(kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), "ZolvaEngine",
                                                                 "CustomYieldInstruction"),
                                          "get_keepWaiting", 0);
    return kavrin::CallVirtual<bool>(keepWaiting, self);
}
void CustomYieldInstruction_Reset(CustomYieldInstruction*) {}

// ---- AsyncOperation ----

void AsyncOperation_ctor(AsyncOperation*) {}
void AsyncOperation_Finalize(AsyncOperation* self) { AsyncOperation_InternalDestroy(self->m_Ptr); }
// Calls the stored completion callback with the operation itself as the only argument, and does
// nothing when none is set.
void AsyncOperation_InvokeCompletionEvent(AsyncOperation* self)
{
    kavrin::corlib::Delegate* callback = self->completed;
    if (!callback)
        return;
    // Consumed by its first call.
    self->completed = nullptr;
    // With the field already cleared, a nested call from inside the callback finds nothing to run,
    // and a callback that subscribes again is kept because nothing clears the field afterwards. A
    // callback that throws stays consumed.
    void* arguments[1] = {self};
    kavrin::Object* exception = nullptr;
    kavrin_delegate_invoke(reinterpret_cast<kavrin::Object*>(callback), arguments, &exception);
    if (exception)
        kavrin_raise_exception(exception);
}

// ---- attributes ----

void DefaultExecutionOrder_ctor(DefaultExecutionOrder* self, int32_t order) { self->m_Order = order; }
int32_t DefaultExecutionOrder_get_order(DefaultExecutionOrder* self) { return self->m_Order; }
void RequireComponent_ctor(RequireComponent* self, TypeObject* type) { self->m_Type0 = type; }
void DisallowMultipleComponent_ctor(DisallowMultipleComponent*) {}
void ExecuteInEditMode_ctor(ExecuteInEditMode*) {}

// ---- AttributeHelperEngine ----

kavrin::Class* CoreClass(const char* name)
{
    return kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), "ZolvaEngine", name);
}

// The walk stops at the component root (never examined) or at the end of the chain.
template<class Visit>
void WalkToComponentRoot(kavrin::Class* klass, Visit visit)
{
    // The root is recognised by comparing class pointers, so attributes placed on MonoBehaviour
    // itself or above it never reach the visitor. A null class gives no visits at all, which is
    // how the callers handle a null type.
    kavrin::Class* root = CoreClass("MonoBehaviour");
    for (kavrin::Class* current = klass; current && current != root; current = kavrin_class_get_parent(current))
        if (visit(current))
            return;
}

// True when the class or one of its bases below MonoBehaviour carries ExecuteInEditMode. The
// visitor returns the result of its test, so the walk ends at the first hit.
bool AttributeHelperEngine_CheckIsEditorScript(TypeObject* type)
{
    kavrin::Class* marker = CoreClass("ExecuteInEditMode");
    bool found = false;
    WalkToComponentRoot(type ? kavrin_class_from_system_type(&type->header) : nullptr, [&](kavrin::Class* klass) {
        found = kavrin_class_has_attribute(klass, marker);
        return found;
    });
    return found;
}

// Finds the base-most class that disallows multiple inclusion, not the nearest one. With C : B : A
// : MonoBehaviour and the attribute on both C and A, the walk collects C, B, A, the reverse scan
// tests A first, and the type of A is returned.
TypeObject* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TypeObject* type)
{
    kavrin::Class* marker = CoreClass("DisallowMultipleComponent");
    std::vector<kavrin::Class*> walk;
    WalkToComponentRoot(type ? kavrin_class_from_system_type(&type->header) : nullptr, [&](kavrin::Class* klass) {
        // Returning false keeps the walk going to the root, since the class wanted is the last
        // match and not the first.
        walk.push_back(klass);
        return false;
    });
    // Nearest the root first.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it)
        if (kavrin_class_has_attribute(*it, marker))
            return reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(*it)));
    // Reached for a null type as well as for a chain without the attribute.
    return nullptr;
}

// A type argument of an attribute ("typeof(Ns.Name)" or "Ns.Name", quoted or not), resolved in the class's own
// assembly, then the core module, then any registered assembly (a widget naming the UI module's CanvasRenderer).
kavrin::Class* ResolveTypeArgument(kavrin::Class* owner, const char* text)
{
    // A null text means that the attribute has no argument at this position, and it resolves to no
    // class.
    if (!text)
        return nullptr;
    // The quotes have to go before the typeof test, which expects its prefix at position 0. The
    // text "typeof(Ns.Name)" in quotes loses them first, then the 7 characters of the prefix and
    // the closing bracket, which leaves Ns.Name.
    std::string name(text);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.rfind("typeof(", 0) == 0 && name.back() == ')')
        name = name.substr(7, name.size() - 8);
    // Splits at the last dot, so A.B.C gives namespace A.B and name C; a name without a dot is
    // looked up in the global namespace.
    const size_t dot = name.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string shortName = dot == std::string::npos ? name : name.substr(dot + 1);
    // The owner's assembly comes first, so a class there wins over one with the same full name in
    // the core module or elsewhere.
    if (kavrin::Class* klass = kavrin_class_from_name(kavrin_class_get_image(owner), nameSpace.c_str(), shortName.c_str()))
        return klass;
    if (kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), nameSpace.c_str(), shortName.c_str()))
        return klass;
    return kavrin_class_from_name_in_any_image(nameSpace.c_str(), shortName.c_str());
}

// Returns null when no class below the root has the attribute. Otherwise the array takes one of
// two shapes: exactly three slots, possibly with nulls, when the only attributed class sits
// directly below MonoBehaviour, or a packed list without nulls. Callers have to accept both.
kavrin::ArrayOf<TypeObject*>* AttributeHelperEngine_GetRequiredComponents(TypeObject* type)
{
    kavrin::Class* klass = type ? kavrin_class_from_system_type(&type->header) : nullptr;
    if (!klass)
        return nullptr;
    kavrin::Class* attribute = CoreClass("RequireComponent");
    kavrin::Class* root = CoreClass("MonoBehaviour");
    std::vector<kavrin::Class*> required;
    bool listed = false;
    for (kavrin::Class* current = klass; current && current != root; current = kavrin_class_get_parent(current))
    {
        if (!kavrin_class_has_attribute(current, attribute))
            continue;
        kavrin::Class* types[3] = {};
        // Unused positions and names that resolve to no class both end up as null here.
        for (int i = 0; i < 3; ++i)
            types[i] = ResolveTypeArgument(current, kavrin_class_get_attribute_argument(current, attribute, i));
        // For B : A : MonoBehaviour with only A requiring X, the result is X, null, null, even
        // when B is asked about. If B requires Y as well, listed is already true on reaching A, so
        // the packed result is Y, X.
        if (!listed && kavrin_class_get_parent(current) == root)
        {
            // The single attribute of a class right below the root: all three slots, nulls kept.
            auto* array = reinterpret_cast<kavrin::ArrayOf<TypeObject*>*>(kavrin_array_new(System_Type, 3));
            for (int i = 0; i < 3; ++i)
                array->data()[i] = types[i] ? reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(types[i]))) : nullptr;
            return array;
        }
        // Set even when none of the three slots resolved, so an attribute whose types are all
        // unknown gives an empty array and not null.
        listed = true;
        // Types are added from the derived class towards the base, and repeats are kept.
        for (kavrin::Class* t : types)
            if (t)
                required.push_back(t);
    }
    if (!listed)
        return nullptr;
    auto* array = reinterpret_cast<kavrin::ArrayOf<TypeObject*>*>(kavrin_array_new(System_Type, required.size()));
    for (size_t i = 0; i < required.size(); ++i)
        array->data()[i] = reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(required[i])));
    return array;
}

// An attribute argument text as a value for its constructor: "text" (a string), typeof(T) or a
// dotted name (a type), true or false, or a number.
kavrin::Object* AttributeArgumentValue(kavrin::Class* owner, const std::string& text)
{
    // Quotes are tested first, so a quoted number or a quoted true remains a string.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return reinterpret_cast<kavrin::Object*>(kavrin_string_new(text.substr(1, text.size() - 2).c_str()));
    if (text == "true" || text == "false")
    {
        bool value = text == "true";
        return kavrin_value_box(System_Boolean, &value);
    }
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The text counts as a number only if strtol consumed at least one character and stopped at
    // the end: 100 and -50 are boxed as integers, while 12abc goes on to be tried as a type name.
    if (end != text.c_str() && *end == '\0')
    {
        int32_t value = static_cast<int32_t>(number);
        return kavrin_value_box(System_Int32, &value);
    }
    kavrin::Class* type = ResolveTypeArgument(owner, text.c_str());
    // A text that fits none of the forms becomes a null argument; it still counts towards the
    // constructor's parameter count.
    return type ? kavrin_type_get_object(kavrin_class_get_type(type)) : nullptr;
}

// Builds the first attribute of class `t` on the class or its bases (inherited ones count) by
// running the attribute's constructor with the recorded argument texts.
kavrin::Object* BuildAttribute(kavrin::Class* klass, kavrin::Class* t)
{
    // Climbs past MonoBehaviour to the end of the chain, unlike WalkToComponentRoot. The class
    // nearest to the start wins, so an attribute on a derived class overrides the one on its base.
    for (kavrin::Class* current = klass; current; current = kavrin_class_get_parent(current))
    {
        if (!kavrin_class_has_attribute(current, t))
            continue;
        std::vector<kavrin::Object*> arguments;
        // The number of arguments gathered so far is also the next index to ask for, and the first
        // null text ends the list.
        while (const char* text = kavrin_class_get_attribute_argument(current, t, static_cast<int>(arguments.size())))
            arguments.push_back(AttributeArgumentValue(current, text));
        kavrin::Object* attribute = kavrin_object_new(t);
        // The constructor is chosen by argument count alone, and the invoke is left to convert the
        // boxed values to its parameter types.
        kavrin::Method* ctor = kavrin_class_get_method_from_name(t, ".ctor", static_cast<int>(arguments.size()));
        if (ctor != nullptr)
        {
            kavrin::Object* exception = nullptr;
            kavrin_runtime_invoke_convert_args(ctor, attribute, arguments.data(), static_cast<int>(arguments.size()), &exception);
            if (exception)
                kavrin_raise_exception(exception);
        }
        return attribute;
    }
    return nullptr;
}
}

// The first attribute of class `t` on the type, inherited ones included, or null.
kavrin::Object* AttributeHelperEngine_FirstAttributeOfType(TypeObject* type, kavrin::Class* t)
{
    // A null type gives a null result. Each successful call constructs a new attribute object, so
    // callers must not expect the same instance twice.
    kavrin::Class* klass = type ? kavrin_class_from_system_type(&type->header) : nullptr;
    kavrin::Object* attribute = klass ? BuildAttribute(klass, t) : nullptr;
    return attribute ? kavrin_object_castclass(attribute, t) : nullptr;
}

namespace
{
// With the recorded text -50, the argument is boxed as an integer, the constructor stores it in
// m_Order, and -50 is returned. A class without the attribute gives 0, the same answer as an
// explicit order of 0.
int32_t AttributeHelperEngine_GetDefaultExecutionOrderFor(TypeObject* type)
{
    kavrin::Object* attribute = AttributeHelperEngine_FirstAttributeOfType(type, CoreClass("DefaultExecutionOrder"));
    return attribute ? reinterpret_cast<DefaultExecutionOrder*>(attribute)->m_Order : 0;
}

// Storage for the class's static fields. The registration table repeats these names in its
// KAVRIN_STATIC_FIELD entries, so a renamed field has to change in both places.
struct AttributeHelperEngineStatics
{
    kavrin::Array* _disallowMultipleComponentArray;
    kavrin::Array* _executeInEditModeArray;
    kavrin::Array* _requireComponentArray;
};

void AttributeHelperEngine_cctor()
{
    auto* statics = kavrin::ClassStatics<AttributeHelperEngineStatics>(ZolvaEngine_AttributeHelperEngine);
    statics->_disallowMultipleComponentArray = kavrin_array_new(CoreClass("DisallowMultipleComponent"), 1);
    statics->_executeInEditModeArray = kavrin_array_new(CoreClass("ExecuteInEditMode"), 1);
    statics->_requireComponentArray = kavrin_array_new(CoreClass("RequireComponent"), 1);
}
}
}

using namespace ZolvaEngine;

// Field entries name members of the C++ struct and method entries name functions defined above, so
// renaming either means changing its entry too. KAVRIN_ABSTRACT entries in the tables below give
// only a signature, with no function behind them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Coroutine, Coroutine, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.Coroutine : ZolvaEngine.YieldInstruction")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_METHOD(Coroutine_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(ReleaseCoroutine, "private static ReleaseCoroutine(ptr)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SetupCoroutine, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.SetupCoroutine")
    KAVRIN_METHOD(SetupCoroutine_InvokeMoveNext, "public static InvokeMoveNext(enumerator, returnValueAddress)")
    KAVRIN_METHOD(SetupCoroutine_InvokeMember, "public static InvokeMember(behaviour, name, variable)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_CustomYieldInstruction, CustomYieldInstruction, kCoreModuleAssembly,
                   "public abstract class ZolvaEngine.CustomYieldInstruction : System.Object, System.Collections.IEnumerator")
    KAVRIN_METHOD(CustomYieldInstruction_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("public abstract bool get_keepWaiting()")
    KAVRIN_METHOD(CustomYieldInstruction_get_Current, "public get_Current()")
    KAVRIN_METHOD(CustomYieldInstruction_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(CustomYieldInstruction_Reset, "public Reset()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AsyncOperation, AsyncOperation, kCoreModuleAssembly,
                   "public class ZolvaEngine.AsyncOperation : ZolvaEngine.YieldInstruction")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(completed, "private")
    KAVRIN_METHOD(AsyncOperation_ctor, "public .ctor()")
    KAVRIN_METHOD(AsyncOperation_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(AsyncOperation_InternalDestroy, "private static InternalDestroy(ptr)")
    KAVRIN_METHOD(AsyncOperation_get_isDone, "public get_isDone()")
    KAVRIN_METHOD(AsyncOperation_InvokeCompletionEvent, "internal InvokeCompletionEvent()")
KAVRIN_END_CLASS()


KAVRIN_BEGIN_CLASS(ZolvaEngine_DefaultExecutionOrder, DefaultExecutionOrder, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.DefaultExecutionOrder : System.Attribute")
    KAVRIN_FIELD(m_Order, "private")
    KAVRIN_METHOD(DefaultExecutionOrder_ctor, "public .ctor(order)")
    KAVRIN_METHOD(DefaultExecutionOrder_get_order, "public get_order()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_RequireComponent, RequireComponent, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.RequireComponent : System.Attribute")
    KAVRIN_FIELD(m_Type0, "public")
    KAVRIN_FIELD(m_Type1, "public")
    KAVRIN_FIELD(m_Type2, "public")
    KAVRIN_METHOD(RequireComponent_ctor, "public .ctor(requiredComponent)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_DisallowMultipleComponent, DisallowMultipleComponent, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.DisallowMultipleComponent : System.Attribute")
    KAVRIN_METHOD(DisallowMultipleComponent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ExecuteInEditMode, ExecuteInEditMode, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.ExecuteInEditMode : System.Attribute")
    KAVRIN_METHOD(ExecuteInEditMode_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AttributeHelperEngine, kavrin::Object, kCoreModuleAssembly,
                   "internal static class ZolvaEngine.AttributeHelperEngine")
    KAVRIN_METHOD(AttributeHelperEngine_CheckIsEditorScript, "public static CheckIsEditorScript(klass)")
    KAVRIN_STATICS(AttributeHelperEngineStatics)
    KAVRIN_STATIC_FIELD(_disallowMultipleComponentArray, "private static ZolvaEngine.DisallowMultipleComponent[] _disallowMultipleComponentArray")
    KAVRIN_STATIC_FIELD(_executeInEditModeArray, "private static ZolvaEngine.ExecuteInEditMode[] _executeInEditModeArray")
    KAVRIN_STATIC_FIELD(_requireComponentArray, "private static ZolvaEngine.RequireComponent[] _requireComponentArray")
    KAVRIN_METHOD(AttributeHelperEngine_cctor, ".cctor()")
    KAVRIN_METHOD(AttributeHelperEngine_GetDefaultExecutionOrderFor, "public static GetDefaultExecutionOrderFor(klass)")
    KAVRIN_ABSTRACT("public static T FirstAttributeOfType<T>(System.Type klass)")
    KAVRIN_METHOD(AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion,
                  "public static GetParentTypeDisallowingMultipleInclusion(type)")
    KAVRIN_METHOD(AttributeHelperEngine_GetRequiredComponents, "public static GetRequiredComponents(klass)")
KAVRIN_END_CLASS()
