/*
 * Puts the engine's scripting calls on top of the Kavrin runtime: class, method and field queries,
 * creation of objects, strings and arrays, method invocation, garbage collection and thread
 * attachment. Many queries forward their arguments untested, so null checks are then the caller's
 * part. The creation functions catch the runtime's C++ exceptions and answer null instead.
 * Invocation reports through an exception slot and logs the exception when the caller gave none.
 * Script objects for native ones are connected through ConnectScriptingWrapper, which decides
 * which script object stays when two callers compete.
 */
#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <thread>

namespace
{
    // An exception object for a call the bridge refuses. Building it can itself fail for want of
    // memory; then the exception that failure raised is the one handed back.
    ScriptingExceptionPtr MakeArgumentException(const char* message)
    {
        try
        {
            return kavrin_exception_from_class_msg(System_ArgumentException, message);
        }
        catch (const kavrin::ManagedException& e)
        {
            return e.exception();
        }
    }

    ScriptingExceptionPtr MakeArgumentNullException(const char* parameterName)
    {
        try
        {
            return kavrin_get_exception_argument_null(parameterName);
        }
        catch (const kavrin::ManagedException& e)
        {
            return e.exception();
        }
    }

    // Hands a refused call's exception to the caller, or logs it when the caller gave no slot.
    ScriptingObjectPtr Refuse(ScriptingExceptionPtr refusal, ScriptingExceptionPtr* exception)
    {
        // With a slot nothing is logged, and reporting is left to the caller. The null result lets
        // ScriptingMethodInvoke return a refusal directly.
        if (exception != nullptr)
            *exception = refusal;
        else
            LogScriptingException(refusal, 0, nullptr, true);
        return nullptr;
    }

    // A value argument of the pack as the object the converting entry expects.
    bool BoxForConversion(const ScriptingArguments& arguments, int index, kavrin::Object*& boxed)
    {
        // For strings, objects and arrays the pack's pointer is the object itself. For the value
        // kinds it is the address of the data, which is boxed below.
        void* argument = arguments.GetArgument(index);
        kavrin::Class* klass = nullptr;
        switch (arguments.GetKind(index))
        {
            case kScriptingArgumentString:
            case kScriptingArgumentObject:
            case kScriptingArgumentArray:
                boxed = static_cast<kavrin::Object*>(argument);
                return true;
            case kScriptingArgumentBoolean: klass = System_Boolean; break;
            case kScriptingArgumentInt:
            // An enum is boxed as a plain 32-bit integer and not as its own enum type.
            case kScriptingArgumentEnum: klass = System_Int32; break;
            case kScriptingArgumentFloat: klass = System_Single; break;
            case kScriptingArgumentInt64: klass = System_Int64; break;
            case kScriptingArgumentIntPtr: klass = System_IntPtr; break;
            case kScriptingArgumentUInt64: klass = System_UInt64; break;
            default:
                // Struct data and out variables have no object form the converting entry reads.
                return false;
        }
        // Boxing can throw a managed exception. It is not caught here but in
        // ScriptingMethodInvoke, which turns it into a refused call.
        boxed = kavrin_value_box(klass, argument);
        return true;
    }

    // Drives the runtime's iterator functions: the iterator starts as null, each call advances it
    // through its address, and a null element ends the walk. Elements are appended, so whatever
    // out already held stays in front.
    template<class TElement, class TNext>
    void CollectMembers(dynamic_array<TElement>& out, TNext next)
    {
        void* iterator = nullptr;
        while (TElement element = next(&iterator))
            out.push_back(element);
    }
}

// ---- classes ----

const char* ScriptingClassGetName(ScriptingClassPtr klass) { return kavrin_class_get_name(klass); }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return kavrin_class_get_namespace(klass); }
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass) { return kavrin_class_get_assemblyname(klass); }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return kavrin_class_get_parent(klass); }
ScriptingClassPtr ScriptingClassGetDeclaringClass(ScriptingClassPtr klass) { return kavrin_class_get_declaring_type(klass); }
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return kavrin_class_get_image(klass); }
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return kavrin_class_get_type(klass); }

ScriptingObjectPtr ScriptingClassGetSystemTypeObject(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    // A managed exception ends here as null, so that it does not travel on through engine code as
    // a C++ exception.
    try
    {
        return kavrin_type_get_object(kavrin_class_get_type(klass));
    }
    catch (const kavrin::ManagedException&)
    {
        return nullptr;
    }
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    return systemType != nullptr ? kavrin_class_from_system_type(systemType) : nullptr;
}

ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type) { return kavrin_class_from_type(type); }
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type) { return kavrin_type_get_class_or_element_class(type); }

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    // A missing namespace is accepted and replaced, while a missing image or name has already
    // ended the lookup with null.
    return kavrin_class_from_name(image, nameSpace != nullptr ? nameSpace : "", name);
}

ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* nameSpace, const char* name)
{
    // Asks the scripting manager and not the runtime, so without a manager the answer is null even
    // for a class that is loaded.
    const ScriptingManagerQueries* manager = GetScriptingManagerQueries();
    if (manager == nullptr || manager->getScriptingClass == nullptr)
        return nullptr;
    return manager->getScriptingClass(assemblyName, nameSpace, name);
}

ScriptingImagePtr ScriptingGetCoreLibrary() { return kavrin_get_corlib(); }

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other) { return kavrin_class_is_subclass_of(klass, other, true); }
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other) { return kavrin_class_has_parent(klass, other); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return kavrin_class_is_valuetype(klass); }
bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return kavrin_class_is_enum(klass); }
bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return kavrin_class_is_abstract(klass); }
bool ScriptingClassIsInterface(ScriptingClassPtr klass) { return kavrin_class_is_interface(klass); }
bool ScriptingClassIsGeneric(ScriptingClassPtr klass) { return kavrin_class_is_generic(klass); }
bool ScriptingClassIsInflated(ScriptingClassPtr klass) { return kavrin_class_is_inflated(klass); }
int ScriptingClassGetFlags(ScriptingClassPtr klass) { return (int)kavrin_class_get_flags(klass); }
int ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return kavrin_class_instance_size(klass); }
int ScriptingClassGetValueSize(ScriptingClassPtr klass) { return kavrin_class_value_size(klass); }
int ScriptingClassGetArrayElementSize(ScriptingClassPtr klass) { return kavrin_class_array_element_size(klass); }
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass) { return kavrin_class_enum_basetype(klass); }

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return kavrin_class_has_attribute(klass, attributeClass);
}

ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name)
{
    return kavrin_class_get_field_from_name(klass, name);
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods)
{
    // Only the walk over this class's iterator happens here; going through the base classes as
    // well is what ScriptingClassFindMethod does.
    CollectMembers(methods, [klass](void** iterator) { return kavrin_class_get_methods(klass, iterator); });
}

void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields)
{
    CollectMembers(fields, [klass](void** iterator) { return kavrin_class_get_fields(klass, iterator); });
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& classes)
{
    CollectMembers(classes, [klass](void** iterator) { return kavrin_class_get_nested_types(klass, iterator); });
}

ScriptingMethodPtr ScriptingClassGetMethodByName(ScriptingClassPtr klass, const char* name, int argumentCount)
{
    return ScriptingClassFindMethod(klass, name, argumentCount, kMethodSearchAny);
}

// Searches the class itself and then its bases from nearest to farthest, so a method declared
// again in a derived class is found before the base's. Within one class the first match in the
// runtime's order wins: with Run(int) and Run(string) and an argument count of 1, that order
// decides. The name must not be null, because strcmp reads it.
ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int argumentCount, int flags)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = kavrin_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = kavrin_class_get_methods(current, &iterator))
        {
            if (std::strcmp(kavrin_method_get_name(method), name) != 0)
                continue;
            const int parameterCount = kavrin_method_get_param_count(method);
            // A count of 1 passes over Run() and Run(int, int); kScriptingAnyArgumentCount
            // switches this test off.
            if (argumentCount != kScriptingAnyArgumentCount && parameterCount != argumentCount)
                continue;
            // A generic method needs type arguments before it can be called, and this search has
            // none to give.
            if (kavrin_method_is_generic(method))
                continue;
            const bool isInstance = kavrin_method_is_instance(method);
            // Asking for static-only and instance-only together rejects each method, so the search
            // then ends with null.
            if ((flags & kMethodSearchStaticOnly) && isInstance)
                continue;
            if ((flags & kMethodSearchInstanceOnly) && !isInstance)
                continue;
            // Matters when the argument count is left open: Run(int) is passed over, and a Run()
            // further on, or in a base class, can still match.
            if ((flags & kMethodSearchNoArguments) && parameterCount > 0)
                continue;
            return method;
        }
        // Tested after the whole class has been searched and before the step to its base, so
        // exactly one class is looked at.
        if (flags & kMethodSearchDeclaredOnly)
            break;
    }
    return nullptr;
}

// ---- methods ----

const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return kavrin_method_get_name(method); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return kavrin_method_get_class(method); }
int ScriptingMethodGetArgumentCount(ScriptingMethodPtr method) { return kavrin_method_get_param_count(method); }

ScriptingTypePtr ScriptingMethodGetNthArgumentType(ScriptingMethodPtr method, int n)
{
    // The index is checked here: for a method with two parameters, 0 and 1 give a type, while -1
    // and 2 give null.
    return n >= 0 && n < kavrin_method_get_param_count(method) ? kavrin_method_get_param(method, n) : nullptr;
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return kavrin_method_get_return_type(method); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return kavrin_method_is_instance(method); }

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return kavrin_method_has_attribute(method, attributeClass);
}

ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return kavrin_object_get_virtual_method(object, method);
}

// Runs a method with a prepared argument pack. The checks come first and refuse the call with an
// exception object, before any script code runs. After them the pack goes to the runtime as it
// stands or, with convert, as boxed objects for the runtime to convert. A null result may come
// from a void method, a returned null or an exception, so a caller who must tell them apart has to
// pass a slot.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                         ScriptingArguments& arguments, ScriptingExceptionPtr* exception, bool convert)
{
    // Cleared before anything else, so a slot used for several calls does not still show the
    // exception of an earlier one.
    if (exception != nullptr)
        *exception = nullptr;
    if (method == nullptr)
        return Refuse(MakeArgumentNullException("method"), exception);

    // A method of a value type runs on the value's data, which follows the box's header.
    void* runtimeTarget = target;
    // Static methods, null targets and methods of reference types keep the pointer as it is;
    // moving past the header would give a reference type's method a wrong object address.
    if (target != nullptr && kavrin_method_is_instance(method) && kavrin_class_is_valuetype(kavrin_method_get_class(method)))
        runtimeTarget = ScriptingObjectUnbox(target);

    // Checked before either path, because a pack that has overflowed no longer holds everything
    // the caller added, and running the method would silently lose arguments.
    if (arguments.HasOverflowed())
        return Refuse(MakeArgumentException("More than 12 arguments were added to a script call."), exception);

    ScriptingExceptionPtr local = nullptr;
    // The runtime gets a usable slot in both cases. When the caller passed none, the exception
    // lands in local and is logged at the end.
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &local;
    const int parameterCount = kavrin_method_get_param_count(method);
    ScriptingObjectPtr result = nullptr;
    if (!convert)
    {
        // The runtime reads one argument per parameter: a shorter pack would hand it empty slots.
        if (parameterCount > arguments.GetCount())
        {
            core::string message = FormatString("%s.%s takes %d arguments, but %d were given.",
                                                kavrin_class_get_full_name(kavrin_method_get_class(method)),
                                                kavrin_method_get_name(method), parameterCount, arguments.GetCount());
            return Refuse(MakeArgumentException(message.c_str()), exception);
        }
        result = kavrin_runtime_invoke(method, runtimeTarget, arguments.GetArgumentArray(), slot);
    }
    else
    {
        // Sized for a full pack and filled with nulls; only the first count entries are written
        // and passed on.
        kavrin::Object* boxed[ScriptingArguments::kMaxArguments] = {};
        const int count = arguments.GetCount();
        // Boxing happens before the call, so a failure at the third argument, say, refuses the
        // call without the method having started.
        try
        {
            for (int i = 0; i < count; ++i)
            {
                if (!BoxForConversion(arguments, i, boxed[i]))
                {
                    core::string message = FormatString("Argument %d of %s is passed by address and cannot be converted.",
                                                        i, kavrin_method_get_name(method));
                    return Refuse(MakeArgumentException(message.c_str()), exception);
                }
            }
        }
        catch (const kavrin::ManagedException& e)
        {
            return Refuse(e.exception(), exception);
        }
        // The argument count goes along with the array here, and this path makes no comparison
        // with parameterCount itself.
        result = kavrin_runtime_invoke_convert_args(method, runtimeTarget, boxed, count, slot);
    }
    // Only an exception in the local slot is logged. One in the caller's slot is left alone, since
    // logging it here as well could report it twice.
    if (exception == nullptr && local != nullptr)
        LogScriptingException(local, 0, nullptr, true);
    return result;
}

// ---- fields and types ----

const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return kavrin_field_get_name(field); }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return kavrin_field_get_type(field); }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return kavrin_field_get_parent(field); }
int ScriptingFieldGetOffset(ScriptingFieldPtr field) { return kavrin_field_get_offset(field); }
int ScriptingFieldGetFlags(ScriptingFieldPtr field) { return (int)kavrin_field_get_flags(field); }

bool ScriptingFieldHasAttribute(ScriptingObjectPtr, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    // The object parameter has no name because the answer depends on the field alone.
    return kavrin_field_has_attribute(field, attributeClass);
}

int ScriptingTypeGetType(ScriptingTypePtr type) { return kavrin_type_get_type(type); }
char* ScriptingTypeGetName(ScriptingTypePtr type) { return kavrin_type_get_name(type); }
// Meant for memory that the runtime handed out, since it goes back through the runtime's own free
// function.
void ScriptingFree(void* memory) { kavrin_free(memory); }

// ---- objects ----

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    // No constructor runs here; ScriptingObjectNewConnectAndConstruct does that as a separate
    // step. A managed exception during the allocation becomes null and its details are dropped.
    try
    {
        return kavrin_object_new(klass);
    }
    catch (const kavrin::ManagedException&)
    {
        return nullptr;
    }
}

ScriptingObjectPtr ScriptingObjectNewAndConnect(ScriptingClassPtr klass, Object* nativeObject)
{
    ScriptingObjectPtr created = ScriptingObjectNew(klass);
    if (created == nullptr)
        return nullptr;
    // The object returned need not be the one created above. If another caller connected first,
    // that caller's object comes back and the new one stays unconnected. No constructor has run on
    // the new object.
    return ConnectScriptingWrapper(created, nativeObject);
}

ScriptingObjectPtr ScriptingObjectNewConnectAndConstruct(ScriptingClassPtr klass, Object* nativeObject,
                                                         ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    ScriptingObjectPtr created = ScriptingObjectNew(klass);
    // A failed allocation leaves the exception slot null as well, so callers must test the result
    // and not rely on the slot alone.
    if (created == nullptr)
        return nullptr;
    // Connecting comes before construction, so that constructor code can already reach the native
    // object through its script object.
    ScriptingObjectPtr result = ConnectScriptingWrapper(created, nativeObject);
    // An object another caller connected first was constructed by that caller.
    if (result == created)
    {
        ScriptingExceptionPtr local = nullptr;
        // A constructor that throws does not undo the connection: the object is still returned and
        // stays paired with the native one, and the exception is in the caller's slot or in the
        // log.
        kavrin_runtime_object_init_exception(created, exception != nullptr ? exception : &local);
        if (local != nullptr)
            LogScriptingException(local, 0, nullptr, true);
    }
    return result;
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return kavrin_object_get_class(object); }

void ScriptingRaiseException(ScriptingExceptionPtr exception)
{
    kavrin_raise_exception(exception);
}

// ---- strings ----

ScriptingStringPtr ScriptingStringNew(const char* text)
{
    // The null test is needed here because strlen cannot take null; the call below accepts null
    // text with length 0.
    return ScriptingStringNewWithLength(text, text != nullptr ? std::strlen(text) : 0);
}

ScriptingStringPtr ScriptingStringNewWithLength(const char* text, size_t byteLength)
{
    try
    {
        // Null text gives an empty script string and not null, whatever byteLength says. For other
        // text the length decides where it ends, so a part of a longer buffer can be passed
        // without a terminator.
        return FromRuntimeString(kavrin_string_new_len(text != nullptr ? text : "", text != nullptr ? byteLength : 0));
    }
    catch (const kavrin::ManagedException&)
    {
        ErrorStringFormat("Failed to create a script string of %zu bytes.", byteLength);
        return nullptr;
    }
}

int64_t ScriptingStringGetLength(ScriptingStringPtr string)
{
    return (int64_t)kavrin_string_length(ToRuntimeString(string));
}

// ---- arrays ----

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int, size_t length)
{
    // The unnamed int parameter, which callers fill with an element size, has no effect: the
    // runtime is given only the class and the length.
    if (elementClass == nullptr)
    {
        ErrorString("Failed to create a script array: no element class.");
        return nullptr;
    }
    try
    {
        // A length of 0 is passed on like the others. Failure shows as a managed exception, which
        // is logged with the length and the class name before null is returned.
        return kavrin_array_new(elementClass, (uintptr_t)length);
    }
    catch (const kavrin::ManagedException&)
    {
        ErrorStringFormat("Failed to create a script array of %zu elements of %s.", length,
                          kavrin_class_get_full_name(elementClass));
        return nullptr;
    }
}

ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank)
{
    // The rank is the number of dimensions: for the class of int, 1 stands for int[] and 2 for
    // int[,].
    return kavrin_array_class_get(elementClass, rank);
}

// Passes the array on without a null test; ScriptingArrayGetLengthOrZero is the form for arrays
// that may be null.
unsigned int ScriptingArrayGetLength(ScriptingArrayPtr array) { return kavrin_array_length(array); }
unsigned int ScriptingArrayGetLengthOrZero(ScriptingArrayPtr array) { return array != nullptr ? kavrin_array_length(array) : 0; }
int ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass) { return kavrin_array_element_size(arrayClass); }

// ---- runtime, threads, collection, reachability ----

ScriptingDomainPtr GetScriptingRootDomain() { return kavrin_get_root_domain(); }
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain) { return kavrin_thread_attach(domain); }
bool ScriptingThreadIsAttached() { return kavrin_thread_is_attached(); }
// Registered with the other markers at start-up, so collections can be sampled under this name.
ProfilerMarker gGCCollectMarker(kProfilerGC, "GC.Collect");

// The generation asked for is ignored, and the collection covers everything up to the highest
// generation.
void ScriptingGCCollect(int) { kavrin_gc_collect(kavrin_gc_max_generation()); }

// Collects and finalizes in rounds until one finalizes nothing or the limit is reached, and
// returns the sum. Rounds that finalize 5, 2 and 0 objects end after the third with a total of 7.
int ScriptingGCCollectAndFinalize()
{
    if (!kavrin_is_initialized())
        return 0;
    // A round that finalized something may have let go of what kept other objects alive; the
    // chains of holders are short (a coroutine's record, its enumerator, a text's tween), and
    // eight rounds are well past them.
    constexpr int kMaxRounds = 8;
    int total = 0;
    for (int round = 0; round < kMaxRounds; ++round)
    {
        // The new thread has to attach before it uses the runtime and detach before it ends. The
        // join makes the caller wait, so the finalizers below start only after the collection has
        // finished.
        std::thread([] {
            kavrin::Thread* thread = kavrin_thread_attach(kavrin_get_root_domain());
            kavrin_gc_collect(kavrin_gc_max_generation());
            kavrin_thread_detach(thread);
        }).join();
        const int finalized = kavrin_gc_run_finalizers();
        total += finalized;
        // A round without finalizers has let go of nothing further, so another collection would
        // have no new chain to follow.
        if (finalized == 0)
            break;
    }
    return total;
}

int ScriptingFinalizeAllObjects()
{
    if (!kavrin_is_initialized())
        return 0;
    // The ordinary collection goes first, which leaves the final pass only what the rounds did not
    // finalize. The result adds both counts: 7 and 40 give 47.
    const int unreachable = ScriptingGCCollectAndFinalize();
    return unreachable + kavrin_gc_finalize_all();
}

void* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReportFunction report,
                             void* userData, ScriptingLivenessWorldFunction onWorldStart,
                             ScriptingLivenessWorldFunction onWorldStop)
{
    // The returned pointer is the state of one search. It has to be passed to the FromStatics and
    // FromRoot calls that feed the search, and finally to ScriptingLivenessEnd.
    return kavrin_liveness_begin(filter, maxCount, report, userData, onWorldStart, onWorldStop);
}

void ScriptingLivenessFromStatics(void* state) { kavrin_liveness_from_statics(state); }
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state) { kavrin_liveness_from_root(root, state); }
// Closes a search begun with ScriptingLivenessBegin; the state must not be used afterwards.
void ScriptingLivenessEnd(void* state) { kavrin_liveness_end(state); }

// Attaches the current thread for the life of the scope unless it is attached already. In the
// second case m_Attached stays null, which tells the destructor to leave the thread alone. With
// nested scopes the outer one attaches and detaches and the inner one does nothing. The scope must
// end on the thread that began it.
ScriptingThreadAttachScope::ScriptingThreadAttachScope() : m_Attached(nullptr)
{
    if (!kavrin_thread_is_attached())
        m_Attached = kavrin_thread_attach(kavrin_get_root_domain());
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    // Detaching a thread that was attached before the scope began would cut off outer code that
    // still uses the runtime.
    if (m_Attached != nullptr)
        kavrin_thread_detach(m_Attached);
}
