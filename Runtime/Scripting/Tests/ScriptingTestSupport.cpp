#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

ZOLVA_IMPLEMENT_CLASS(ScriptingTestObject, 930001, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ScriptingTestDerivedObject, 930002, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(ScriptingTestScriptComponent, 930003, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(ScriptingTestObject, "Core");
ZOLVA_REGISTER_TEST_CLASS(ScriptingTestDerivedObject, "Core");
ZOLVA_REGISTER_TEST_CLASS(ScriptingTestScriptComponent, "Core");

namespace ScriptingTests
{
Take12Record g_Take12;
Point g_PointSeen;
// Read by the StackTraceUtility bodies below and written by the tests. ScopedStackTraceUtility
// resets it on entry and exit; ResetManager does not touch it.
StackTraceUtilityControl g_StackTraceUtility;
// Starts as true, and neither ResetManager nor ScopedStackTraceUtility restores it, so a test that
// clears it must set it again.
bool g_ThrowingCtorFails = true;
bool g_RanPastRaise = false;

namespace
{
using kavrin::Object;
using kavrin::String;

// Copies a managed string into a std::string by its explicit length, so embedded zero characters
// are kept. The runtime's buffer is freed only after the copy. A null string gives "<null>", which
// cannot be told from a string holding that same text.
std::string ToUtf8(String* string)
{
    if (string == nullptr)
        return "<null>";
    size_t length = 0;
    char* text = kavrin_string_to_utf8(string, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

BaseStatics* Statics()
{
    return kavrin::ClassStatics<BaseStatics>(ScriptingTests_Base);
}

// ---- Base and Derived ----

void Base_cctor() { Statics()->s_Counter = 100; }
// A value of 7 shows that the constructor ran, since zeroed memory would read 0.
void Base_ctor(Base* self) { self->value = 7; }
// The three bodies share the script name Overload and differ in parameter count. With arguments 3
// and 4 the last gives 7, with 3 alone the second gives 3, and the first gives 0.
int32_t Base_Overload0(Base*) { return 0; }
int32_t Base_Overload1(Base*, int32_t a) { return a; }
int32_t Base_Overload2(Base*, int32_t a, int32_t b) { return a + b; }
int32_t Base_StaticOnly(int32_t a) { return a * 2; }
int32_t Base_Shared() { return 1; }
void Base_Poke(Base* self) { self->value += 1; }
String* Base_Describe(Base*) { return kavrin_string_new("base"); }
int32_t Base_BaseOnly(Base*) { return 11; }
int32_t Base_IdentityInt(int32_t value) { return value; }
int32_t Base_get_Counter() { return Statics()->s_Counter; }

String* Derived_Describe(Derived*) { return kavrin_string_new("derived"); }
// Poke with one argument, beside Base's Poke with none. It changes the inherited field, so both
// versions act on the same value: from 7, the base one gives 8 and Poke(5) gives 12.
void Derived_Poke(Derived* self, int32_t amount) { self->base.value += amount; }
// An instance method with the same script name as Base's static Shared; the result 2 instead of 1
// tells which was found.
int32_t Derived_Shared(Derived*) { return 2; }
// Has the same parameter count as Overload(int), so only the parameter type separates them. The
// factor makes the result distinct: 1.5 gives 15, while the int version returns its argument
// unchanged.
int32_t Derived_OverloadFloat(Derived*, float f) { return (int32_t)(f * 10.0f); }

// ---- Point (instance methods receive the value's data) ----

float Point_Sum(Point* self)
{
    // Keeps a copy of the data that self pointed at, so a test can check that the fields
    // themselves arrived and not just that their sum is right.
    g_PointSeen = *self;
    return self->x + self->y;
}

void Point_Scale(Point* self, float factor)
{
    // Writes through self, so the change lands in whatever storage the caller passed.
    self->x *= factor;
    self->y *= factor;
}

Point Point_Make(float x, float y) { return Point{x, y}; }


int32_t GenericBoxInt_Get(GenericBoxInt* self) { return self->item; }

// ---- Recorder ----

String* Recorder_Take12(bool b, int32_t i, float f, String* s, Object* o, Point p, kavrin::Array* arr, Mode mode,
                        int64_t l, intptr_t ptr, uint64_t u, Object*& result)
{
    // Allocates nothing natively: the invocation's own allocations are measured around it.
    int calls = g_Take12.calls;
    // The whole record is replaced, so the call count has to be carried over by hand; otherwise it
    // would fall back to its default of 0.
    g_Take12 = Take12Record{b, i, f, s, o, p, arr, mode, l, ptr, u, calls + 1};
    // The out parameter receives the same object as o, and the return value is the same string as
    // s, so callers can compare references and not just contents.
    result = o;
    return s;
}

bool Recorder_Flag(bool b) { return b; }
int32_t Recorder_Count(int32_t a) { return a + 1; }
String* Recorder_Name() { return kavrin_string_new("name"); }
void Recorder_Nothing() {}
int32_t Recorder_Sum2(int32_t a, int32_t b) { return a + b; }
Object* Recorder_Echo(Object* o) { return o; }

// ---- Thrower ----

int32_t Thrower_Throw(String* message) { kavrin_raise_invalid_operation(ToUtf8(message).c_str()); }
// The raise calls do not return, which is why these non-void bodies have no return statement.
bool Thrower_ThrowBool() { kavrin_raise_invalid_operation("no bool"); }
int32_t Thrower_ThrowInt() { kavrin_raise_invalid_operation("no int"); }

// Script code calling a native binding that raises: nothing after the call runs.

void Thrower_RaiseFromNative(int32_t kind)
{
    // Cleared first so that a true left by an earlier call cannot be mistaken for this one. It
    // becomes true again only if the native returns normally.
    g_RanPastRaise = false;
    KAVRIN_BINDING("ScriptingTests.Native::Raise(System.Int32)", void(int32_t))(kind);
    g_RanPastRaise = true;
}

// Script code that catches what the native raised (a script try/catch).
String* Thrower_CatchFromNative(int32_t kind)
{
    // A script exception travels as a C++ ManagedException, so an ordinary catch plays the part of
    // the script's handler. Other C++ exception types pass through.
    try
    {
        Thrower_RaiseFromNative(kind);
    }
    catch (const kavrin::ManagedException& e)
    {
        // The text joins class name and message; kind 5, for example, ends in ": created earlier".
        return kavrin_string_new(("caught " + ClassName(e.exception()) + ": " + ExceptionMessage(e.exception())).c_str());
    }
    return kavrin_string_new("nothing raised");
}

// The native side of "ScriptingTests.Native::Raise".
void NativeRaise(int32_t kind)
{
    // The cases need no break because a raise leaves the function by exception. Kind 4, like other
    // values without a case, takes the default branch and reaches the va_list form below.
    switch (kind)
    {
        case 0: RaiseArgumentNullException(SCRIPTING_SELF_PARAMETER_NAME);
        case 1: RaiseArgumentException("bad argument %d", 5);
        case 2: RaiseNullReferenceException();
        case 3: RaiseZolvaException("%s", "zolva text");
        case 5: ScriptingRaiseException(CreateInvalidOperationException("created %s", "earlier"));
        default: break;
    }
    // kind 4: the va_list form.
    struct Forward
    {
        // RaiseSystemException takes a va_list, which only a variadic function can build from its
        // own arguments. C++ has no nested functions, so a static member of a local struct serves
        // instead.
        [[noreturn]] static void Raise(const char* className, const char* format, ...)
        {
            va_list arguments;
            va_start(arguments, format);
            RaiseSystemException(className, format, arguments);
        }
    };
    // Formats to the message "system 9".
    Forward::Raise("NotSupportedException", "system %d", 9);
}

// ---- engine object classes ----

void EngineThing_ctor(EngineThing* self) { self->constructed = 1; }

// Raises before it writes anything, so a failed construction leaves the field as it was. On
// success it stores 2 where EngineThing_ctor stores 1, which shows which constructor ran.
void ThrowingCtor_ctor(EngineThing* self)
{
    if (g_ThrowingCtorFails)
        kavrin_raise_invalid_operation("constructor failed");
    self->constructed = 2;
}

// ---- StackTraceUtility ----

String* StackTraceUtility_ExtractStackTrace()
{
    // Counted before the possible raise, so failed calls are included in the count.
    ++g_StackTraceUtility.extractCalls;
    if (g_StackTraceUtility.extract == StackTraceUtilityControl::kThrow)
        kavrin_raise_invalid_operation("extract failed");
    // An empty extractText yields an empty managed string, not null.
    return kavrin_string_new(g_StackTraceUtility.extractText.c_str());
}

String* StackTraceUtility_PostprocessStacktrace(String* text, bool flag)
{
    ++g_StackTraceUtility.postprocessCalls;
    // Recorded ahead of the raise, so the flag can be checked even for a call that fails.
    g_StackTraceUtility.postprocessFlagSeen = flag;
    if (g_StackTraceUtility.postprocess == StackTraceUtilityControl::kThrow)
        kavrin_raise_invalid_operation("postprocess failed");
    return kavrin_string_new(("post:" + ToUtf8(text)).c_str());
}

// Both out parameters are assigned only once the raise has been ruled out, so a failing call
// leaves them untouched. For an exception with the message "it broke" they become "it broke" and
// "TraceOf:it broke".
void StackTraceUtility_ExtractStringFromExceptionInternal(Object* exception, String*& message, String*& stackTrace)
{
    ++g_StackTraceUtility.extractExceptionCalls;
    if (g_StackTraceUtility.extractException == StackTraceUtilityControl::kThrow)
        kavrin_raise_argument("cannot extract", "exception");
    std::string text = ToUtf8(kavrin_exception_get_message(exception));
    message = kavrin_string_new(text.c_str());
    stackTrace = kavrin_string_new(("TraceOf:" + text).c_str());
}

// ---- the stand-in scripting manager ----

const char* const kAssemblies[] = {"ScriptingTests.dll", "ZolvaEngine.CoreModule.dll"};
// Indexed by a native type's runtimeTypeIndex; a null slot means that the type has no script
// class.
std::vector<ScriptingClassPtr> g_ClassByTypeIndex;
// Zero-initialised and handed out by pointer. ResetManager does not clear it, so changes made
// through that pointer last into later tests.
CommonScriptingClasses g_CommonClasses = {};

// Finds a class by assembly, namespace and name. "ZolvaEngine.dll" is not looked up as an image
// but stands for a search through kAssemblies in order, so the test assembly wins over the core
// module. That is how ZolvaEngine.StackTraceUtility, registered in the test assembly, is found
// under the engine's name.
ScriptingClassPtr ManagerGetScriptingClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        return kavrin_class_from_name(kavrin_get_corlib(), nameSpace, className);
    if (std::strcmp(assemblyName, "ZolvaEngine.dll") == 0)
    {
        // The engine assembly with its modules searched as a fallback.
        for (const char* name : kAssemblies)
            if (ScriptingClassPtr klass = kavrin_class_from_name(kavrin_image_loaded(name), nameSpace, className))
                return klass;
        return nullptr;
    }
    kavrin::Image* image = kavrin_image_loaded(assemblyName);
    return image != nullptr ? kavrin_class_from_name(image, nameSpace, className) : nullptr;
}

ScriptingClassPtr ManagerGetClassForRuntimeTypeIndex(uint32_t index)
{
    // An index past the end gives the same null as an empty slot, so types never given a script
    // class need no entry.
    return index < g_ClassByTypeIndex.size() ? g_ClassByTypeIndex[index] : nullptr;
}

int ManagerGetAssemblyCount()
{
    return (int)(sizeof(kAssemblies) / sizeof(kAssemblies[0]));
}

core::string ManagerGetAssemblyName(int index)
{
    // With two assemblies the valid indexes are 0 and 1; others, negative ones included, give an
    // empty name.
    return index >= 0 && index < ManagerGetAssemblyCount() ? core::string(kAssemblies[index]) : core::string();
}

ScriptingImagePtr ManagerGetAssemblyImage(int index)
{
    return index >= 0 && index < ManagerGetAssemblyCount() ? kavrin_image_loaded(kAssemblies[index]) : nullptr;
}

CommonScriptingClasses* ManagerGetCommonClasses()
{
    return &g_CommonClasses;
}

// Filled by position, so the order must follow the members of ScriptingManagerQueries. It has
// static lifetime, so the pointer passed to SetScriptingManagerQueries stays valid for the whole
// run.
const ScriptingManagerQueries kManager = {&ManagerGetScriptingClass, &ManagerGetClassForRuntimeTypeIndex,
                                          &ManagerGetAssemblyCount, &ManagerGetAssemblyName,
                                          &ManagerGetAssemblyImage, &ManagerGetCommonClasses};

class ScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override { EnsureScriptingTestRuntime(); }
};

// Runs during static initialisation, so the environment is registered before the tests start.
// Googletest takes ownership of the object; it must not be deleted here.
testing::Environment* const g_Environment = testing::AddGlobalTestEnvironment(new ScriptingEnvironment);

// Overwrites 64 KiB of stack beyond the caller's frame, where finished calls may have left object
// pointers that would keep garbage alive. It must stay out of line so that the buffer gets a frame
// of its own.
[[gnu::noinline]] void ScrubStack()
{
    volatile char buffer[64 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
    // Makes the compiler assume that the buffer is read, so the clearing cannot be dropped as a
    // dead store.
    asm volatile("" : : "r"(buffer) : "memory");
}

// Allocates objects and drops each at once. Kept out of line so that their pointers stay out of
// the caller's frame.
[[gnu::noinline]] void Churn(int count)
{
    for (int i = 0; i < count; ++i)
        kavrin_object_new(ScriptingTests_Base);
}
}

void EnsureScriptingTestRuntime()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work begins, so a nested call during start-up returns at once instead of
    // starting everything again.
    s_Done = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();

    InitializeScriptingBridge();
    // The bare name is registered here, while Thrower_RaiseFromNative asks for it with its
    // parameter list; a rename has to change both.
    RegisterInternalCall("ScriptingTests.Native::Raise", &NativeRaise);
    kavrin_init("KAVRIN Root Domain");

    SetScriptingManagerQueries(&kManager);
    // Destroyed objects drop their script objects only while a scripting manager exists.
    if (GetMonoManagerPtr() == nullptr)
        SetManagerInContext(ManagerContext::kMonoManager, CreateObjectFromCode<MonoManager>());
}

void SetScriptClassForNativeType(const RTTI* type, ScriptingClassPtr klass)
{
    // Grows the map just far enough: index 5 on an empty map makes six slots, of which 0 to 4 stay
    // null. Call this after ResetManager, which empties the map.
    if (g_ClassByTypeIndex.size() <= type->runtimeTypeIndex)
        g_ClassByTypeIndex.resize(type->runtimeTypeIndex + 1, nullptr);
    g_ClassByTypeIndex[type->runtimeTypeIndex] = klass;
}

void ResetManager()
{
    g_ClassByTypeIndex.clear();
    // Also undoes a test that set the queries to null.
    SetScriptingManagerQueries(&kManager);
}

std::string Utf8(ScriptingStringPtr string)
{
    return ToUtf8(ToRuntimeString(string));
}

std::string Utf8(kavrin::String* string)
{
    return ToUtf8(string);
}

std::string ExceptionMessage(ScriptingObjectPtr exception)
{
    return ToUtf8(kavrin_exception_get_message(exception));
}

std::string ClassName(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return "<null>";
    kavrin::Class* klass = kavrin_object_get_class(object);
    return kavrin_class_get_full_name(klass);
}

// Scrubs the stack, then runs three rounds of collecting and allocating 20000 short-lived objects.
// The closing scrub and collection deal with what the last round left behind. Only stack beyond
// this function's frame is cleared, so a pointer in a local of a calling function can still keep
// its object alive.
void CollectThoroughly()
{
    ScrubStack();
    for (int i = 0; i < 3; ++i)
    {
        kavrin_gc_collect(0);
        Churn(20000);
    }
    ScrubStack();
    kavrin_gc_collect(0);
}

void OnAttachedThread(const std::function<void()>& work)
{
    // Capturing by reference works because the join comes before this function returns. An
    // exception that escapes work would end the process, as it does on any std::thread.
    std::thread thread([&] {
        // The thread must be attached before work touches script objects.
        kavrin_thread_attach(kavrin_get_root_domain());
        work();
    });
    thread.join();
}

// Resets the control first so that settings from an earlier test do not leak in, then looks the
// methods up by name and parameter count, 2 and 3. These strings must match the declarations in
// the StackTraceUtility block at the end.
ScopedStackTraceUtility::ScopedStackTraceUtility()
{
    g_StackTraceUtility.Reset();
    SetStackTraceUtilityMethods(
        ScriptingClassFindMethod(ScriptingTests_StackTraceUtility, "PostprocessStacktrace", 2, kMethodSearchAny),
        ScriptingClassFindMethod(ScriptingTests_StackTraceUtility, "ExtractStringFromExceptionInternal", 3, kMethodSearchAny));
}

ScopedStackTraceUtility::~ScopedStackTraceUtility()
{
    // Sets the methods to null and does not restore earlier ones, so scopes must not be nested:
    // the end of an inner one would leave the outer one without methods.
    SetStackTraceUtilityMethods(nullptr, nullptr);
    g_StackTraceUtility.Reset();
}

// Searches only the ScriptingTests namespace, so it does not find StackTraceUtility, which is
// declared under ZolvaEngine.
ScriptingClassPtr TestClass(const char* name)
{
    return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "ScriptingTests", name);
}

ScriptingClassPtr EngineObjectClass()
{
    return kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "Object");
}
}

using namespace ScriptingTests;

// From here on, each block ties a script declaration to native code. Field and method names in the
// strings are what lookups see, so they must agree with the tests, and enum values must agree with
// the native enums. KAVRIN_ABSTRACT declares members without a native body: interface and abstract
// methods, and open generics such as Identity<T>, whose int form is bound to Base_IdentityInt.
// Generic definitions have no struct of their own, so their fields are given by offset;
// GenericBase<T> places item straight after Base. EngineThing and ThrowingCtor share one native
// struct and differ in their constructors.
KAVRIN_BEGIN_CLASS(ScriptingTests_TagAttribute, kavrin::Object, kAssembly, "public sealed class ScriptingTests.TagAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_OtherAttribute, kavrin::Object, kAssembly, "public sealed class ScriptingTests.OtherAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ScriptingTests_IShape, kAssembly, "public interface ScriptingTests.IShape")
    KAVRIN_ABSTRACT("float Area()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_AbstractShape, kavrin::Object, kAssembly,
                   "public abstract class ScriptingTests.AbstractShape : ScriptingTests.IShape")
    KAVRIN_ABSTRACT("public abstract float Area()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Base, Base, kAssembly,
                   "[System.Serializable] [ScriptingTests.Tag(\"base\")] public class ScriptingTests.Base")
    KAVRIN_FIELD(value, "[ScriptingTests.Tag(\"field\")] public int")
    KAVRIN_FIELD(ratio, "[NonSerialized] protected float")
    KAVRIN_FIELD(label, "private string")
    KAVRIN_STATICS(BaseStatics)
    KAVRIN_STATIC_FIELD(s_Counter, "public static int")
    KAVRIN_METHOD(Base_cctor, ".cctor()")
    KAVRIN_METHOD(Base_ctor, "public .ctor()")
    KAVRIN_METHOD(Base_Overload0, "public int Overload()")
    KAVRIN_METHOD(Base_Overload1, "public int Overload(int a)")
    KAVRIN_METHOD(Base_Overload2, "public int Overload(int a, int b)")
    KAVRIN_METHOD(Base_StaticOnly, "public static int StaticOnly(int a)")
    KAVRIN_METHOD(Base_Shared, "public static int Shared()")
    KAVRIN_METHOD(Base_Poke, "public void Poke()")
    KAVRIN_METHOD(Base_Describe, "[ScriptingTests.Tag] public virtual string Describe()")
    KAVRIN_METHOD(Base_BaseOnly, "public int BaseOnly()")
    KAVRIN_ABSTRACT("public static T Identity<T>(T value)")
    KAVRIN_METHOD(Base_IdentityInt, "public static int Identity<int>(int value)")
    KAVRIN_METHOD(Base_get_Counter, "public static int get_Counter()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Derived, Derived, kAssembly, "public class ScriptingTests.Derived : ScriptingTests.Base")
    KAVRIN_FIELD(extra, "public int")
    KAVRIN_METHOD(Derived_Describe, "public override string Describe()")
    KAVRIN_METHOD(Derived_Poke, "public void Poke(int amount)")
    KAVRIN_METHOD(Derived_Shared, "public int Shared()")
    KAVRIN_METHOD(Derived_OverloadFloat, "public int Overload(float f)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Derived_Inner, Inner, kAssembly, "public class ScriptingTests.Derived/Inner")
    KAVRIN_FIELD(depth, "public int")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Derived_Inner_Deeper, kavrin::Object, kAssembly, "public class ScriptingTests.Derived/Inner/Deeper")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Point, Point, kAssembly, "[System.Serializable] public struct ScriptingTests.Point")
    KAVRIN_FIELD(x, "public float")
    KAVRIN_FIELD(y, "public float")
    KAVRIN_METHOD(Point_Sum, "public float Sum()")
    KAVRIN_METHOD(Point_Scale, "public void Scale(float factor)")
    KAVRIN_METHOD(Point_Make, "public static ScriptingTests.Point Make(float x, float y)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Color, Color, kAssembly, "public enum ScriptingTests.Color : byte")
    KAVRIN_ENUM_VALUE(Red, 1)
    KAVRIN_ENUM_VALUE(Green, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Mode, Mode, kAssembly, "public enum ScriptingTests.Mode : int")
    KAVRIN_ENUM_VALUE(Off, 0)
    KAVRIN_ENUM_VALUE(On, 1)
    KAVRIN_ENUM_VALUE(Auto, 7)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Settings, Settings, kAssembly, "public class ScriptingTests.Settings")
    KAVRIN_FIELD(color, "public ScriptingTests.Color")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ScriptingTests_GenericBase_1, kAssembly, "public class ScriptingTests.GenericBase<T> : ScriptingTests.Base")
    KAVRIN_FIELD_AT("public T item", sizeof(Base))
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ScriptingTests_GenericBox_1, kAssembly, "public class ScriptingTests.GenericBox<T>")
    KAVRIN_FIELD_AT("public T item", 16)
    KAVRIN_ABSTRACT("public T Get()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_GenericBox_Int32, GenericBoxInt, kAssembly, "public class ScriptingTests.GenericBox`1<int>")
    KAVRIN_FIELD(item, "public int")
    KAVRIN_METHOD(GenericBoxInt_Get, "public int Get()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ScriptingTests_List_1, kAssembly, "public class ScriptingTests.List<T>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Recorder, kavrin::Object, kAssembly, "public static class ScriptingTests.Recorder")
    KAVRIN_METHOD(Recorder_Take12,
                  "public static string Take12(bool b, int i, float f, string s, object o, ScriptingTests.Point p, "
                  "int[] arr, ScriptingTests.Mode mode, long l, nint ptr, ulong u, out object result)")
    KAVRIN_METHOD(Recorder_Flag, "public static bool Flag(bool b)")
    KAVRIN_METHOD(Recorder_Count, "public static int Count(int a)")
    KAVRIN_METHOD(Recorder_Name, "public static string Name()")
    KAVRIN_METHOD(Recorder_Nothing, "public static void Nothing()")
    KAVRIN_METHOD(Recorder_Sum2, "public static int Sum2(int a, int b)")
    KAVRIN_METHOD(Recorder_Echo, "public static object Echo(object o)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_Thrower, kavrin::Object, kAssembly, "public static class ScriptingTests.Thrower")
    KAVRIN_METHOD(Thrower_Throw, "public static int Throw(string message)")
    KAVRIN_METHOD(Thrower_ThrowBool, "public static bool ThrowBool()")
    KAVRIN_METHOD(Thrower_ThrowInt, "public static int ThrowInt()")
    KAVRIN_METHOD(Thrower_RaiseFromNative, "public static void RaiseFromNative(int kind)")
    KAVRIN_METHOD(Thrower_CatchFromNative, "public static string CatchFromNative(int kind)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_EngineThing, EngineThing, kAssembly, "public class ScriptingTests.EngineThing : ZolvaEngine.Object")
    KAVRIN_FIELD(constructed, "public int")
    KAVRIN_METHOD(EngineThing_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_ThrowingCtor, EngineThing, kAssembly, "public class ScriptingTests.ThrowingCtor : ZolvaEngine.Object")
    KAVRIN_FIELD(constructed, "public int")
    KAVRIN_METHOD(ThrowingCtor_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptingTests_StackTraceUtility, kavrin::Object, kAssembly, "public static class ZolvaEngine.StackTraceUtility")
    KAVRIN_METHOD(StackTraceUtility_ExtractStackTrace, "public static string ExtractStackTrace()")
    KAVRIN_METHOD(StackTraceUtility_PostprocessStacktrace,
                  "public static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)")
    KAVRIN_METHOD(StackTraceUtility_ExtractStringFromExceptionInternal,
                  "public static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(ScriptingTests_List_Int32, int32_t, "int", kAssembly)
