#pragma once

// The managed runtime: metadata of the script assemblies (registered in code at start-up, see
// KavrinRegister.h), object/string/array creation, method invocation, managed exceptions, GC
// handles and collection on Boehm GC, thread attach, the reachability pass and the registry of
// named natives. Handles (Class*, Method*, Field*, Type*, Image*) stay valid for the whole run;
// managed objects live until the collector reclaims them.
//
// Allocation functions (object, array, string, box) raise a managed exception (a thrown
// kavrin::ManagedException) when memory is exhausted or a size is impossible, as script code
// expects of `new`. Query functions never throw. Problems the runtime notices by itself (invalid
// UTF-8, bad metadata, a freed handle used again) are reported through the log callback.

#include "Platform/Kavrin/KavrinObject.h"

#include <cstddef>
#include <cstdint>

namespace kavrin
{
// ECMA-335 element-type codes, the kind of a type descriptor.
enum : int
{
    kTypeEnd = 0x00,
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU1 = 0x05,
    kTypeI2 = 0x06,
    kTypeU2 = 0x07,
    kTypeI4 = 0x08,
    kTypeU4 = 0x09,
    kTypeI8 = 0x0A,
    kTypeU8 = 0x0B,
    kTypeR4 = 0x0C,
    kTypeR8 = 0x0D,
    kTypeString = 0x0E,
    kTypePtr = 0x0F,
    kTypeByRef = 0x10,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeVar = 0x13,
    kTypeArray = 0x14,
    kTypeGenericInst = 0x15,
    kTypeTypedByRef = 0x16,
    kTypeI = 0x18,
    kTypeU = 0x19,
    kTypeFnPtr = 0x1B,
    kTypeObject = 0x1C,
    kTypeSzArray = 0x1D,
    kTypeMVar = 0x1E,
};

// ECMA-335 TypeAttributes.
enum : uint32_t
{
    kTypeAttrVisibilityMask = 0x7,
    kTypeAttrNotPublic = 0x0,
    kTypeAttrPublic = 0x1,
    kTypeAttrNestedPublic = 0x2,
    kTypeAttrNestedPrivate = 0x3,
    kTypeAttrNestedFamily = 0x4,
    kTypeAttrNestedAssembly = 0x5,
    kTypeAttrNestedFamAndAssem = 0x6,
    kTypeAttrNestedFamOrAssem = 0x7,
    kTypeAttrSequentialLayout = 0x8,
    kTypeAttrInterface = 0x20,
    kTypeAttrAbstract = 0x80,
    kTypeAttrSealed = 0x100,
    kTypeAttrSerializable = 0x2000,
    kTypeAttrBeforeFieldInit = 0x100000,
};

// ECMA-335 FieldAttributes.
enum : uint32_t
{
    kFieldAttrAccessMask = 0x7,
    kFieldAttrPrivate = 0x1,
    kFieldAttrFamAndAssem = 0x2,
    kFieldAttrAssembly = 0x3,
    kFieldAttrFamily = 0x4,
    kFieldAttrFamOrAssem = 0x5,
    kFieldAttrPublic = 0x6,
    kFieldAttrStatic = 0x10,
    kFieldAttrInitOnly = 0x20,
    kFieldAttrLiteral = 0x40,
    kFieldAttrNotSerialized = 0x80,
    kFieldAttrSpecialName = 0x200,
    kFieldAttrRTSpecialName = 0x400,
    kFieldAttrHasDefault = 0x8000,
};

// ECMA-335 MethodAttributes.
enum : uint32_t
{
    kMethodAttrAccessMask = 0x7,
    kMethodAttrPrivate = 0x1,
    kMethodAttrAssembly = 0x3,
    kMethodAttrFamily = 0x4,
    kMethodAttrPublic = 0x6,
    kMethodAttrStatic = 0x10,
    kMethodAttrFinal = 0x20,
    kMethodAttrVirtual = 0x40,
    kMethodAttrHideBySig = 0x80,
    kMethodAttrNewSlot = 0x100,
    kMethodAttrAbstract = 0x400,
    kMethodAttrSpecialName = 0x800,
    kMethodAttrRTSpecialName = 0x1000,
};

// Log levels of the runtime's own messages.
enum LogLevel : int
{
    kLogInfo = 0,
    kLogWarning = 1,
    kLogError = 2,
};

// A managed exception travelling as a C++ exception. It keeps the exception object alive while it
// unwinds (C++ exception storage is not scanned by the collector). Script code raises it with
// kavrin_raise_exception; the invoke entry catches it and hands the object to its caller.
class ManagedException
{
public:
    explicit ManagedException(Object* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException& other);
    ~ManagedException();

    Object* exception() const { return m_Cell ? *m_Cell : nullptr; }

private:
    Object** m_Cell;    // an uncollectable cell holding the exception object
};

// The class a registration block built (null until kavrin_init has run).
struct ClassRef
{
    Class* klass = nullptr;
    Class* get() const { return klass; }
    operator Class*() const { return klass; }
};

// A method's typed entry: unpacks `void**` arguments (as the invoke entry passes them), calls the
// C++ function with its own types and stores the result (if any) at `result`.
using CallFn = void (*)(void* target, void** args, void* result);

using LogCallback = void (*)(int level, const char* message, void* userData);
using LivenessReportCallback = void (*)(Object** objects, int count, void* userData);
using LivenessWorldCallback = void (*)();
}

// Makes a class registered in another file reachable as `Symbol` (see KavrinRegister.h).
#define KAVRIN_DECLARE_CLASS(Symbol) extern ::kavrin::ClassRef Symbol

// ---- Runtime, domains and assemblies -----------------------------------------------------------

// Where the runtime's own messages go (default: standard error). Pass null to restore the default.
void kavrin_set_log_callback(kavrin::LogCallback callback, void* userData);

void kavrin_set_commandline_arguments(int argc, const char* const* argv, const char* baseDirectory);
int kavrin_get_commandline_argument_count();
const char* kavrin_get_commandline_argument(int index);
void kavrin_set_dirs(const char* assemblyDirectory, const char* configDirectory);
const char* kavrin_get_assembly_dir();
const char* kavrin_get_config_dir();

// Starts the runtime on the calling thread, which must be the process's main thread: initializes
// the collector, attaches the thread, builds the metadata of every registered class and creates
// the root domain with that name. Calling it again returns the same domain. Returns null only when
// the collector cannot start.
kavrin::Domain* kavrin_init(const char* rootDomainName);
// Number of metadata errors reported while building the classes registered before kavrin_init.
int kavrin_startup_error_count();
// Number of binding texts script code calls that had no native of a matching signature when
// kavrin_init ran (each is logged); 0 when no native was registered before it.
int kavrin_startup_unresolved_binding_count();
// Builds classes registered after kavrin_init (tests); returns the number of errors reported.
int kavrin_metadata_update();
void kavrin_cleanup(kavrin::Domain* domain);
bool kavrin_is_initialized();

kavrin::Domain* kavrin_get_root_domain();
const char* kavrin_domain_get_name(kavrin::Domain* domain);
void kavrin_domain_set_config(kavrin::Domain* domain, const char* baseDirectory, const char* configFileName);
const char* kavrin_domain_get_config_file(kavrin::Domain* domain);

// Opens a registered assembly by file name ("ZolvaEngine.CoreModule.dll"); a directory, a missing
// ".dll" or the bare assembly name are accepted too. Null when no such assembly is registered.
kavrin::Assembly* kavrin_domain_assembly_open(kavrin::Domain* domain, const char* name);
kavrin::Image* kavrin_assembly_get_image(kavrin::Assembly* assembly);
kavrin::Image* kavrin_get_corlib();
kavrin::Image* kavrin_image_loaded(const char* name);
// Registers an assembly that holds no classes of its own (a facade whose types live in other
// assemblies) and returns its image; an assembly already registered returns its image.
kavrin::Image* kavrin_register_assembly(const char* fileName);
const char* kavrin_image_get_name(kavrin::Image* image);        // "ZolvaEngine.CoreModule"
const char* kavrin_image_get_filename(kavrin::Image* image);    // "ZolvaEngine.CoreModule.dll"
int kavrin_image_get_class_count(kavrin::Image* image);
kavrin::Class* kavrin_image_get_class(kavrin::Image* image, int index);

// Frees buffers the runtime hands out (kavrin_type_get_name, kavrin_string_to_utf8, ...).
void kavrin_free(void* memory);

// ---- Classes -----------------------------------------------------------------------------------

// The class of that namespace and name in one image ("" for no namespace). Nested classes are
// named "Outer/Inner". Null when absent.
kavrin::Class* kavrin_class_from_name(kavrin::Image* image, const char* nameSpace, const char* name);
// The class of that name in any registered assembly, the first registered one holding it; for
// names an attribute gives without its assembly.
kavrin::Class* kavrin_class_from_name_in_any_image(const char* nameSpace, const char* name);
const char* kavrin_class_get_name(kavrin::Class* klass);
const char* kavrin_class_get_namespace(kavrin::Class* klass);
const char* kavrin_class_get_full_name(kavrin::Class* klass);   // "Ns.Outer/Inner", "Ns.List`1<System.Int32>"
const char* kavrin_class_get_assemblyname(kavrin::Class* klass);
kavrin::Image* kavrin_class_get_image(kavrin::Class* klass);
kavrin::Class* kavrin_class_get_parent(kavrin::Class* klass);
kavrin::Class* kavrin_class_get_declaring_type(kavrin::Class* klass);
kavrin::Type* kavrin_class_get_type(kavrin::Class* klass);
kavrin::Type* kavrin_class_get_byref_type(kavrin::Class* klass);
kavrin::Class* kavrin_class_from_type(kavrin::Type* type);
kavrin::Class* kavrin_type_get_class_or_element_class(kavrin::Type* type);

// True when klass is parent, derives from it or (with checkInterfaces) implements it.
bool kavrin_class_is_subclass_of(kavrin::Class* klass, kavrin::Class* parent, bool checkInterfaces);
// True when other is klass or lies in klass's base-class chain; interfaces are not considered.
bool kavrin_class_has_parent(kavrin::Class* klass, kavrin::Class* other);
bool kavrin_class_is_valuetype(kavrin::Class* klass);
bool kavrin_class_is_enum(kavrin::Class* klass);
bool kavrin_class_is_abstract(kavrin::Class* klass);
bool kavrin_class_is_interface(kavrin::Class* klass);
bool kavrin_class_is_generic(kavrin::Class* klass);         // generic type definition
bool kavrin_class_is_inflated(kavrin::Class* klass);        // constructed generic type
kavrin::Class* kavrin_class_get_generic_type_definition(kavrin::Class* klass);
int kavrin_class_get_generic_argument_count(kavrin::Class* klass);
kavrin::Class* kavrin_class_get_generic_argument(kavrin::Class* klass, int index);
uint32_t kavrin_class_get_flags(kavrin::Class* klass);      // TypeAttributes
int32_t kavrin_class_instance_size(kavrin::Class* klass);   // header included; boxed size of a value type
// Bytes of one value of the class as a field or array element: a struct's size without header,
// pointer size for reference types.
int32_t kavrin_class_value_size(kavrin::Class* klass);
int32_t kavrin_class_array_element_size(kavrin::Class* klass);
kavrin::Type* kavrin_class_enum_basetype(kavrin::Class* klass);
kavrin::Class* kavrin_class_get_element_class(kavrin::Class* klass);   // arrays
int kavrin_class_get_rank(kavrin::Class* klass);                       // 0 for non-arrays
kavrin::Class* kavrin_array_class_get(kavrin::Class* elementClass, int rank);
bool kavrin_class_has_attribute(kavrin::Class* klass, kavrin::Class* attributeClass);
// Text of argument `index` of the first custom attribute whose class is or derives from
// attributeClass; null when there is no such attribute or argument.
const char* kavrin_class_get_attribute_argument(kavrin::Class* klass, kavrin::Class* attributeClass, int index);

// The field of that name declared by the class or, failing that, by its nearest base.
kavrin::Field* kavrin_class_get_field_from_name(kavrin::Class* klass, const char* name);
// The first method of that name (any parameter count for -1) on the class, then its bases.
kavrin::Method* kavrin_class_get_method_from_name(kavrin::Class* klass, const char* name, int paramCount);
// Iterators over what the class itself declares: start with *iterator = null, call until null.
kavrin::Method* kavrin_class_get_methods(kavrin::Class* klass, void** iterator);
kavrin::Field* kavrin_class_get_fields(kavrin::Class* klass, void** iterator);
kavrin::Class* kavrin_class_get_nested_types(kavrin::Class* klass, void** iterator);
kavrin::Class* kavrin_class_get_interfaces(kavrin::Class* klass, void** iterator);

// Runs the class's static constructor once (later calls return at once). Raises what it raises.
void kavrin_runtime_class_init(kavrin::Class* klass);
// The class's static field block (after running its static constructor); null when it has none.
void* kavrin_class_get_static_data(kavrin::Class* klass);

// System.Type objects, both ways.
kavrin::Object* kavrin_type_get_object(kavrin::Type* type);
kavrin::Class* kavrin_class_from_system_type(kavrin::Object* systemType);
kavrin::Type* kavrin_type_from_system_type(kavrin::Object* systemType);

// ---- Types -------------------------------------------------------------------------------------

int kavrin_type_get_type(kavrin::Type* type);           // ECMA-335 element-type code
bool kavrin_type_is_byref(kavrin::Type* type);
bool kavrin_type_is_reference(kavrin::Type* type);      // held as an object reference
// Full name in a new buffer ("System.Int32", "Ns.Outer/Inner", "System.Int32[]", "T");
// release it with kavrin_free.
char* kavrin_type_get_name(kavrin::Type* type);

// ---- Methods -----------------------------------------------------------------------------------

const char* kavrin_method_get_name(kavrin::Method* method);
kavrin::Class* kavrin_method_get_class(kavrin::Method* method);
int kavrin_method_get_param_count(kavrin::Method* method);
kavrin::Type* kavrin_method_get_param(kavrin::Method* method, int index);   // null when out of range
const char* kavrin_method_get_param_name(kavrin::Method* method, int index);
kavrin::Type* kavrin_method_get_return_type(kavrin::Method* method);
uint32_t kavrin_method_get_flags(kavrin::Method* method);   // MethodAttributes
bool kavrin_method_is_instance(kavrin::Method* method);
bool kavrin_method_is_virtual(kavrin::Method* method);
bool kavrin_method_is_generic(kavrin::Method* method);      // open generic method definition
bool kavrin_method_is_inflated(kavrin::Method* method);
bool kavrin_method_has_attribute(kavrin::Method* method, kavrin::Class* attributeClass);
// The custom attributes declared on the method itself, in declaration order: how many, the class
// of one, how many arguments it was given and the text of one (null when out of range).
int kavrin_method_get_attribute_count(kavrin::Method* method);
kavrin::Class* kavrin_method_get_attribute_class(kavrin::Method* method, int attribute);
int kavrin_method_get_attribute_argument_count(kavrin::Method* method, int attribute);
const char* kavrin_method_get_attribute_argument_at(kavrin::Method* method, int attribute, int argument);
// The C++ function behind the method (null for abstract methods and definitions).
void* kavrin_method_get_pointer(kavrin::Method* method);
// The method's typed entry (null for abstract methods and definitions).
kavrin::CallFn kavrin_method_get_call(kavrin::Method* method);
// The implementation of a virtual or interface method for the object's class; a method that is
// neither virtual nor an interface method, or that is final, is returned unchanged.
kavrin::Method* kavrin_object_get_virtual_method(kavrin::Object* object, kavrin::Method* method);

// Runs a method. `target` is the object for instance methods of reference classes, the address of
// the value's data for instance methods of value types, null for static methods. `params[i]`
// points at the value of a value-type parameter, is the object of a reference-type parameter and
// is the address of the variable of a ref/out parameter; as many are read as the method has
// parameters. The result is the returned object, a new box for a returned value, null for void.
// A managed exception is stored in *exception and null returned; with a null `exception` slot the
// C++ exception propagates to the caller.
kavrin::Object* kavrin_runtime_invoke(kavrin::Method* method, void* target, void** params,
                                      kavrin::Object** exception);
// The converting form: every argument is an object (a box for value-type parameters, null for
// their default value), checked against the parameter types; `paramCount` must equal the
// method's parameter count. Ref/out values are written back into params[i].
kavrin::Object* kavrin_runtime_invoke_convert_args(kavrin::Method* method, void* target, kavrin::Object** params,
                                                   int paramCount, kavrin::Object** exception);
// Runs the parameterless constructor of the object's class (or of the nearest base that has
// one); nothing when none is registered. An exception is stored in *exception.
void kavrin_runtime_object_init_exception(kavrin::Object* object, kavrin::Object** exception);

// ---- Fields ------------------------------------------------------------------------------------

const char* kavrin_field_get_name(kavrin::Field* field);
kavrin::Type* kavrin_field_get_type(kavrin::Field* field);
kavrin::Class* kavrin_field_get_parent(kavrin::Field* field);
// Offset from the object start, header included (for statics: from the start of the static block).
int32_t kavrin_field_get_offset(kavrin::Field* field);
uint32_t kavrin_field_get_flags(kavrin::Field* field);      // FieldAttributes
bool kavrin_field_has_attribute(kavrin::Field* field, kavrin::Class* attributeClass);
const char* kavrin_field_get_attribute_argument(kavrin::Field* field, kavrin::Class* attributeClass, int index);
// The same for the nth such attribute (0 is the first), for marks a field may carry several times.
const char* kavrin_field_get_nth_attribute_argument(kavrin::Field* field, kavrin::Class* attributeClass, int nth, int index);
bool kavrin_field_get_literal_value(kavrin::Field* field, int64_t* value);   // enum members, constants
void kavrin_field_get_value(kavrin::Object* object, kavrin::Field* field, void* value);
void kavrin_field_set_value(kavrin::Object* object, kavrin::Field* field, const void* value);
void kavrin_field_static_get_value(kavrin::Field* field, void* value);
void kavrin_field_static_set_value(kavrin::Field* field, const void* value);

// ---- Objects -----------------------------------------------------------------------------------

// A new zero-filled instance; no constructor runs. Raises for abstract classes, interfaces, open
// generic definitions and when memory is exhausted.
kavrin::Object* kavrin_object_new(kavrin::Class* klass);
kavrin::Class* kavrin_object_get_class(kavrin::Object* object);
void* kavrin_object_unbox(kavrin::Object* object);
kavrin::Object* kavrin_value_box(kavrin::Class* klass, const void* data);
kavrin::Object* kavrin_object_isinst(kavrin::Object* object, kavrin::Class* klass);
// As isinst, but raises InvalidCastException for an object of another class.
kavrin::Object* kavrin_object_castclass(kavrin::Object* object, kavrin::Class* klass);
kavrin::Object* kavrin_object_clone(kavrin::Object* object);
int32_t kavrin_object_get_hash_code(kavrin::Object* object);

// ---- Strings -----------------------------------------------------------------------------------

// New strings from UTF-8. Invalid UTF-8 (truncated sequences, overlong forms, surrogates, values
// above U+10FFFF) is replaced by U+FFFD per bad sequence and reported through the log; a null
// text gives the empty string.
kavrin::String* kavrin_string_new(const char* utf8);
// Bytes the runtime allocated for the object (header included).
int32_t kavrin_object_get_size(kavrin::Object* object);
kavrin::String* kavrin_string_new_len(const char* utf8, size_t byteLength);
kavrin::String* kavrin_string_new_utf16(const char16_t* chars, size_t length);
kavrin::String* kavrin_string_empty();
int32_t kavrin_string_length(kavrin::String* string);       // 0 for null
const char16_t* kavrin_string_chars(kavrin::String* string);
// UTF-8 in a new NUL-terminated buffer (free with kavrin_free); unpaired surrogates become U+FFFD.
// Null for a null string. *byteLength receives the length without the NUL when not null.
char* kavrin_string_to_utf8(kavrin::String* string, size_t* byteLength);
bool kavrin_string_equal(kavrin::String* a, kavrin::String* b);

// ---- Arrays ------------------------------------------------------------------------------------

// A new zero-filled one-dimensional array of the element class. Raises OverflowException for a
// length above 2^31 - 1 and OutOfMemoryException when memory is exhausted.
kavrin::Array* kavrin_array_new(kavrin::Class* elementClass, uintptr_t length);
uint32_t kavrin_array_length(kavrin::Array* array);
int32_t kavrin_array_element_size(kavrin::Class* arrayClass);
void kavrin_array_set_ref(kavrin::Array* array, uint32_t index, kavrin::Object* value);
kavrin::Object* kavrin_array_get_ref(kavrin::Array* array, uint32_t index);

// ---- Exceptions --------------------------------------------------------------------------------

// A new exception of the named class (which must derive from System.Exception) with the message,
// built by the class's (string) constructor. An unknown class gives a System.Exception whose
// message names the missing class, and an error in the log.
kavrin::Object* kavrin_exception_from_name_msg(kavrin::Image* image, const char* nameSpace, const char* name,
                                               const char* message);
kavrin::Object* kavrin_exception_from_class_msg(kavrin::Class* klass, const char* message);
kavrin::Object* kavrin_get_exception_argument_null(const char* paramName);
kavrin::String* kavrin_exception_get_message(kavrin::Object* exception);
kavrin::String* kavrin_exception_get_stack_trace(kavrin::Object* exception);
kavrin::String* kavrin_exception_get_param_name(kavrin::Object* exception);   // ArgumentException
kavrin::Object* kavrin_exception_get_inner(kavrin::Object* exception);
// The exception a chain of System.Reflection.TargetInvocationException wrappers stands for: the
// first inner exception that is not a wrapper; a wrapper without inner exception stands for itself.
// Anything else (null too) is returned unchanged.
kavrin::Object* kavrin_exception_unwrap_invocation(kavrin::Object* exception);

// Throws the exception into the calling script code (as a kavrin::ManagedException). Records the
// current script call stack in it first unless it has one. A null exception raises
// NullReferenceException.
[[noreturn]] void kavrin_raise_exception(kavrin::Object* exception);
[[noreturn]] void kavrin_raise_null_reference();
[[noreturn]] void kavrin_raise_argument_null(const char* paramName);
[[noreturn]] void kavrin_raise_argument(const char* message, const char* paramName);
[[noreturn]] void kavrin_raise_argument_out_of_range(const char* paramName);
[[noreturn]] void kavrin_raise_invalid_operation(const char* message);
[[noreturn]] void kavrin_raise_invalid_cast(kavrin::Class* from, kavrin::Class* to);
[[noreturn]] void kavrin_raise_index_out_of_range();
[[noreturn]] void kavrin_raise_missing_method(const char* text);

// The script call stack of the calling thread (innermost first, one "Ns.Class:Method(Types)" line
// per frame) in a new buffer; release with kavrin_free. Frames are pushed by the invoke entry,
// virtual and delegate calls from script code, and script methods that mark their own frame
// (KAVRIN_FRAME) so that direct C++ calls between script methods show too.
char* kavrin_stack_trace_text();
// The same frames as methods, innermost first: writes at most `capacity` and returns how many.
int kavrin_stack_frames(kavrin::Method** frames, int capacity);

// The per-thread shadow stack: `key` is a Method* or (isFunction) the C++ function of a script
// method. Plain thread-local data, so pushing a frame is a few stores. Use KAVRIN_FRAME rather than
// calling these.
namespace kavrin
{
constexpr int kMaxShadowFrames = 256;
struct ShadowStack
{
    struct Entry
    {
        const void* key;
        bool isFunction;
    } frames[kMaxShadowFrames];
    int depth;
};
}
extern __thread kavrin::ShadowStack kavrin_t_shadowStack;

inline void kavrin_frame_push(const void* key, bool isFunction) noexcept
{
    kavrin::ShadowStack& stack = kavrin_t_shadowStack;
    if (stack.depth < kavrin::kMaxShadowFrames)
        stack.frames[stack.depth] = {key, isFunction};
    ++stack.depth;
}

inline void kavrin_frame_pop() noexcept
{
    --kavrin_t_shadowStack.depth;
}

namespace kavrin
{
struct ScriptFrame
{
    ScriptFrame(const void* key, bool isFunction) noexcept { kavrin_frame_push(key, isFunction); }
    ~ScriptFrame() { kavrin_frame_pop(); }
    ScriptFrame(const ScriptFrame&) = delete;
    ScriptFrame& operator=(const ScriptFrame&) = delete;
};
}

// First statement of a script method's C++ function Fn: its frame shows in exception stack texts
// even when other script code calls it directly.
#define KAVRIN_FRAME(Fn) const ::kavrin::ScriptFrame kavrin_frame_(reinterpret_cast<const void*>(&Fn), true)

// ---- Delegates ---------------------------------------------------------------------------------

// A delegate of class `delegateClass` (derived from System.MulticastDelegate, with an Invoke method)
// for `method` on `target` (null for static methods). A virtual method is bound to the target's
// override. Raises ArgumentException when the method's signature does not fit Invoke's, or the
// class is no delegate type, and NullReferenceException for an instance method without target.
kavrin::Object* kavrin_delegate_new(kavrin::Class* delegateClass, kavrin::Object* target, kavrin::Method* method);
// Delegate.Combine and Delegate.Remove: null stands for the empty delegate; Remove takes out the last
// occurrence of value's invocation list.
kavrin::Object* kavrin_delegate_combine(kavrin::Object* a, kavrin::Object* b);
kavrin::Object* kavrin_delegate_remove(kavrin::Object* source, kavrin::Object* value);
bool kavrin_delegate_equals(kavrin::Object* a, kavrin::Object* b);   // same type, target and method
int kavrin_delegate_count(kavrin::Object* delegate);                  // entries in the invocation list
// Invokes every entry of the invocation list in order through the invoke entry; the first exception
// stops the walk and is stored in *exception. The result is the last entry's.
kavrin::Object* kavrin_delegate_invoke(kavrin::Object* delegate, void** params, kavrin::Object** exception);

// ---- GC handles, collection and threads --------------------------------------------------------

// Handles are never 0. A strong handle keeps its object alive; a weak one reads null once the
// object has been collected. Freeing an unknown or already freed handle is reported and ignored.
uint32_t kavrin_gchandle_new(kavrin::Object* object, bool pinned);
uint32_t kavrin_gchandle_new_weakref(kavrin::Object* object, bool trackResurrection);
kavrin::Object* kavrin_gchandle_get_target(uint32_t handle);
void kavrin_gchandle_free(uint32_t handle);
bool kavrin_gchandle_is_weak(uint32_t handle);
size_t kavrin_gchandle_count();     // live handles, for leak checks

// Starts the collector and its marker threads now rather than in kavrin_init: the shell does so
// before it starts loading libraries on other threads, as creating a thread waits for a library
// load in progress.
// It also registers the calling thread's exit guard (see kavrin_thread_attach) for the same reason.
void kavrin_gc_start();
int kavrin_gc_max_generation();     // always 0: the collector is not generational
void kavrin_gc_collect(int generation);
// Finalizers: objects of a class overriding object.Finalize are finalized once the collector
// finds them unreachable, but only when an attached thread calls kavrin_gc_run_finalizers (the
// player does so once a frame on the main thread), which runs every pending finalizer through the
// invoke entry and returns how many ran. An exception escaping a finalizer is logged. An object a
// finalizer makes reachable again (resurrection) stays alive and is not finalized again unless
// re-registered.
int kavrin_gc_run_finalizers();
// For a process whose script objects are done with: runs the finalizer of every object that has
// one, reachable or not, on the calling (attached) thread, and returns how many ran. Objects the
// finalizers make meanwhile get no finalizer, and re-registration does nothing, so the pass ends.
// The objects stay in memory, finalized: nothing may use them afterwards, so a run that starts
// the runtime again in the same process must not have done this.
int kavrin_gc_finalize_all();
bool kavrin_gc_finalizers_pending();
uint64_t kavrin_gc_finalizer_run_count();
void kavrin_gc_suppress_finalize(kavrin::Object* object);
void kavrin_gc_reregister_for_finalize(kavrin::Object* object);

int64_t kavrin_gc_get_heap_size();
int64_t kavrin_gc_get_used_size();
uint64_t kavrin_gc_collection_count();
uint64_t kavrin_gc_get_allocated_bytes();    // total allocated since start, for measurements
// Managed allocations (objects, arrays, strings, boxes, coroutine frames) the calling thread has
// made since it started. Unlike the collector's byte total, which sees thread-local free lists only
// when they refill, this counts every single allocation, so a steady-state check can demand zero.
uint64_t kavrin_thread_allocation_count();

// Registers the calling thread with the runtime and the collector (once; later calls return the
// same record). A thread must be attached before it touches managed objects; an attached thread
// is detached automatically when it ends.
kavrin::Thread* kavrin_thread_attach(kavrin::Domain* domain);
void kavrin_thread_detach(kavrin::Thread* thread);
kavrin::Thread* kavrin_thread_current();   // null when the calling thread is not attached
bool kavrin_thread_is_attached();

// Reachability pass: reports (in batches of at most maxCount) every object reachable from the
// static fields and the given roots whose class is or derives from `filter` (every object for a
// null filter); each object once per pass. onWorldStop runs at begin, onWorldStart at end.
void* kavrin_liveness_begin(kavrin::Class* filter, int maxCount, kavrin::LivenessReportCallback callback,
                            void* userData, kavrin::LivenessWorldCallback onWorldStart,
                            kavrin::LivenessWorldCallback onWorldStop);
void kavrin_liveness_from_statics(void* state);
void kavrin_liveness_from_root(kavrin::Object* root, void* state);
void kavrin_liveness_end(void* state);

// ---- Named natives -----------------------------------------------------------------------------

// Natives are registered with their C++ type (kavrin::AddInternalCall, KavrinBinding.h).
// The function registered for a text (whole text, then the text before its first "("), for
// identity checks; null if none.
const void* kavrin_lookup_internal_call(const char* text);
// As lookup, but raises MissingMethodException carrying the text when nothing is found.
const void* kavrin_resolve_internal_call(const char* text);
size_t kavrin_internal_call_count();

// ---- The TLS table -----------------------------------------------------------------------------

// The TLS module's function table, which the runtime keeps for managed code. The module installs
// it when the engine initialises its modules; the runtime only stores the pointer.
void kavrin_install_tls_interface(const void* table);
const void* kavrin_get_tls_interface();   // null until installed
