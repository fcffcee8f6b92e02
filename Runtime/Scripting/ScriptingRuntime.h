#pragma once

// The engine's road to the managed runtime: every question about managed classes, methods,
// fields, types, objects, strings and arrays, every object and string the engine creates, every
// exception it throws into script code, thread attach, collection and the reachability pass go
// through these free functions. Most forward one runtime call and add the null handling the
// engine relies on; a few add logic of their own (method search with filter flags, member lists,
// object creation joined to a native object, array element addresses).
//
// None of these functions lets a managed exception escape into engine code, except
// ScriptingRaiseException, which exists to do exactly that from inside a binding. Allocation
// failures become null results.
//
// Strings: ScriptingStringGetChars and ScriptingStringToCoreString live with the engine's string
// types (Runtime/Containers/ScriptingStringAccess.h); the bridge feeds them once it starts.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class ScriptingArguments;
class Object;

// Filter flags of ScriptingClassFindMethod.
enum MethodSearchFilter : int
{
    kMethodSearchAny = 0,
    kMethodSearchInstanceOnly = 1,
    kMethodSearchStaticOnly = 2,
    kMethodSearchNoArguments = 4,
    kMethodSearchDeclaredOnly = 8   // the given class only, not its bases
};

// Argument count of the method searches that accepts every overload.
enum { kScriptingAnyArgumentCount = -1 };

// ---- classes ----

const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);          // "" for none
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);        // null for the root class
ScriptingClassPtr ScriptingClassGetDeclaringClass(ScriptingClassPtr klass); // null unless nested
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
// The System.Type object of the class; null for a null class.
ScriptingObjectPtr ScriptingClassGetSystemTypeObject(ScriptingClassPtr klass);
// The class behind a System.Type object; null for null.
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr systemType);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
// As ScriptingClassFromType, but the element class for array kinds (0x14, 0x1D).
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
// The class of that namespace and name inside one image; null when absent.
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
// Asks the scripting manager's class lookup (null while there is no manager).
ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* nameSpace, const char* name);
ScriptingImagePtr ScriptingGetCoreLibrary();

// The class is other, derives from it or implements it as an interface.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
// Other lies in the class's base chain or is the class itself; interfaces are not considered.
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other);
// The name the resource lookups know it by.
inline bool ScriptingClassIsSameOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr other) { return ScriptingClassHasParent(klass, other); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);      // generic type definition
bool ScriptingClassIsInflated(ScriptingClassPtr klass);     // constructed generic type
int ScriptingClassGetFlags(ScriptingClassPtr klass);        // ECMA-335 TypeAttributes
int ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
// The bytes of a value of the class (a struct's data without the object header).
int ScriptingClassGetValueSize(ScriptingClassPtr klass);
// Bytes one value of the class takes as an array element or field.
int ScriptingClassGetArrayElementSize(ScriptingClassPtr klass);
// The underlying integer type of an enumeration; null otherwise.
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
// Whether the class carries a custom attribute whose class is, or derives from, attributeClass.
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
// The field of that name declared by the class or, failing that, its nearest base that has one.
ScriptingFieldPtr ScriptingClassGetFieldFromName(ScriptingClassPtr klass, const char* name);

// Append what the class itself declares (not inherited members) in the runtime's order. The
// caller's vector grows by doubling; give it label TempAlloc for the usual short-lived lists.
void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& methods);
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& classes);

// ScriptingClassFindMethod with no filter.
ScriptingMethodPtr ScriptingClassGetMethodByName(ScriptingClassPtr klass, const char* name, int argumentCount);
// The first method of the class (then, unless kMethodSearchDeclaredOnly, of each base in turn)
// whose name matches, whose parameter count is argumentCount (any for -1), which is not an open
// generic method and which passes the kind filter of flags & 7.
ScriptingMethodPtr ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name, int argumentCount, int flags);

// ---- methods ----

const char* ScriptingMethodGetName(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
int ScriptingMethodGetArgumentCount(ScriptingMethodPtr method);
// Null when n is not below the parameter count.
ScriptingTypePtr ScriptingMethodGetNthArgumentType(ScriptingMethodPtr method, int n);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
// The override of a virtual method in the object's class; other methods come back unchanged.
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);

// Runs the method on target (null for static methods; for a method of a value type, a boxed value
// whose data is the target). A managed exception is stored in *exception and null returned.
// With convert set the runtime's converting entry receives the arguments as objects: value
// arguments of the pack are boxed for it, while struct and out arguments are refused with an
// ArgumentException. Bad calls (null method, more parameters than the pack holds) come back as
// exceptions too; with a null exception slot they are logged instead.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, ScriptingObjectPtr target,
                                         ScriptingArguments& arguments, ScriptingExceptionPtr* exception, bool convert);

// ---- fields and types ----

const char* ScriptingFieldGetName(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
// From the object start, header included (inside an unboxed value the field lies 16 bytes earlier).
int ScriptingFieldGetOffset(ScriptingFieldPtr field);
int ScriptingFieldGetFlags(ScriptingFieldPtr field);        // ECMA-335 FieldAttributes
// The first argument is not used.
bool ScriptingFieldHasAttribute(ScriptingObjectPtr unused, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
int ScriptingTypeGetType(ScriptingTypePtr type);            // ECMA-335 element-type code
// The runtime's full name of the type in a new buffer; release it with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypePtr type);
// Frees buffers the runtime hands out.
void ScriptingFree(void* memory);

// ---- objects, strings and arrays ----

// A new zero-filled instance; no constructor runs. Null when the runtime cannot allocate it.
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
// A new instance connected to the native object; the result is the script object that represents
// the native object afterwards (another caller's when it connected one first).
ScriptingObjectPtr ScriptingObjectNewAndConnect(ScriptingClassPtr klass, Object* nativeObject);
// As ScriptingObjectNewAndConnect, then the parameterless constructor runs on the new object; a
// thrown exception lands in *exception.
ScriptingObjectPtr ScriptingObjectNewConnectAndConstruct(ScriptingClassPtr klass, Object* nativeObject,
                                                         ScriptingExceptionPtr* exception);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
inline void* ScriptingObjectUnbox(ScriptingObjectPtr object)
{
    return reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize;
}
inline ScriptingArrayPtr ScriptingObjectToArray(ScriptingObjectPtr object)
{
    return reinterpret_cast<ScriptingArrayPtr>(object);
}
// Throws the exception into the script code that called the current binding. Never returns:
// release native resources first.
[[noreturn]] void ScriptingRaiseException(ScriptingExceptionPtr exception);

// New strings from UTF-8; invalid sequences are replaced and reported through the log. Null only
// when the runtime cannot allocate the string.
ScriptingStringPtr ScriptingStringNew(const char* text);
ScriptingStringPtr ScriptingStringNewWithLength(const char* text, size_t byteLength);
int64_t ScriptingStringGetLength(ScriptingStringPtr string);   // UTF-16 units

// A new one-dimensional array; the element size is known to the runtime and not passed on. Null
// (with an error in the log) for an impossible length or when memory runs out.
ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, int elementSize, size_t length);
ScriptingClassPtr ScriptingArrayClassOf(ScriptingClassPtr elementClass, int rank);
unsigned int ScriptingArrayGetLength(ScriptingArrayPtr array);          // array must not be null
unsigned int ScriptingArrayGetLengthOrZero(ScriptingArrayPtr array);
// array + 32 + index * elementSize; no bounds check.
inline void* ScriptingArrayElementPtr(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + index * elementSize;
}
int ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass);

// ---- runtime, threads, collection, reachability ----

ScriptingDomainPtr GetScriptingRootDomain();
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
bool ScriptingThreadIsAttached();
inline int ScriptingGCMaxGeneration() { return 0; }
// A full collection; the generation is accepted and not used.
void ScriptingGCCollect(int maxGeneration);
// At shut-down: collects, then runs the pending finalizers on the calling thread, round after
// round until one finalizes nothing (a finalizer can free what kept other objects alive, as a
// coroutine's record holds its enumerator). Returns how many finalizers ran; 0 when the runtime
// is not running. The collection runs on a thread of its own: the collector scans the calling
// thread's stack conservatively, and words that finished frames left there would keep objects.
int ScriptingGCCollectAndFinalize();
// For a process done with its script objects (the player's last shut-down, a test program's
// end): the collection above, then the finalizer of every object still alive, whatever holds it
// (a static, a handle, a native global), so that the native records they own are given back.
// Nothing may use a script object afterwards. Returns how many finalizers ran in all.
int ScriptingFinalizeAllObjects();

typedef void (*ScriptingLivenessReportFunction)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptingLivenessWorldFunction)();
void* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReportFunction report,
                             void* userData, ScriptingLivenessWorldFunction onWorldStart,
                             ScriptingLivenessWorldFunction onWorldStop);
void ScriptingLivenessFromStatics(void* state);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, void* state);
void ScriptingLivenessEnd(void* state);

// Attaches a thread that is not yet known to the runtime to the root domain for the scope, and
// detaches it again at the end of the scope when it attached it.
class ScriptingThreadAttachScope
{
public:
    ScriptingThreadAttachScope();
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

private:
    ScriptingThreadPtr m_Attached;
};
