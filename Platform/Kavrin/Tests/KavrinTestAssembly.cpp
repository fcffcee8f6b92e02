/*
 * Supplies the script classes the runtime tests work on, together with helpers to start the
 * runtime, collect its log and convert strings. Each class has plain C++ functions as method
 * bodies, and a registration block ties them and the struct's fields to a declaration written as
 * script text. An instance method takes its object as the first C++ parameter, which the text
 * leaves out. Statics and globals record what ran, so a test can check a call by its side effects
 * as well as its result.
 */
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace kavrin;

namespace Tests
{
// Holds what the latest Take12 call received; each call replaces the whole record.
Take12Record g_take12;
// Nothing in this file sets it back to zero, so a test should compare the value before and after.
int g_disposeCalls = 0;

// Every fixture may call this: the first call runs kavrin_init, and a call arriving meanwhile on
// another thread waits until it has finished.
void InitRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] { kavrin_init("KAVRIN Root Domain"); });
}

// The callback is a static function, so the object passes itself as the user pointer. It must
// therefore stay at the same address while it is registered.
KavrinLog::KavrinLog()
{
    kavrin_set_log_callback(&KavrinLog::Callback, this);
}

// Clears the callback instead of putting an earlier one back, so two collectors should not
// overlap: when the inner one is destroyed, the outer one stops receiving messages.
KavrinLog::~KavrinLog()
{
    kavrin_set_log_callback(nullptr, nullptr);
}

// Stores a copy of the text, so the message pointer need not outlive the callback.
void KavrinLog::Callback(int, const char* message, void* user)
{
    static_cast<KavrinLog*>(user)->m_Messages.emplace_back(message);
}

// Counts messages rather than occurrences: a message that holds the text twice adds 1. An empty
// text matches every message.
size_t KavrinLog::CountContaining(const std::string& text) const
{
    size_t count = 0;
    for (const std::string& message : m_Messages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::string KavrinLog::All() const
{
    std::string all;
    for (const std::string& message : m_Messages)
        all += message + "\n";
    return all;
}

// The explicit length keeps zero characters inside the string. The converted text is copied before
// kavrin_free releases it, and a null text becomes "<null>", so a caller can tell it from an empty
// string.
std::string Utf8(String* string)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(string, &length);
    std::string result = text ? std::string(text, length) : std::string("<null>");
    kavrin_free(text);
    return result;
}

namespace
{
// The statics belong to the registered class, so they are reached through its handle; ShapeStatics
// must be the struct named in that class's KAVRIN_STATICS line.
ShapeStatics* Statics()
{
    return ClassStatics<ShapeStatics>(Tests_Shape);
}

// ---- Shape ------------------------------------------------------------------------------------

void Shape_cctor()
{
    // Increments rather than sets, so a second run of the static constructor would show as 2.
    ++Statics()->s_CctorRuns;
}

// The constructor that takes a side count leaves s_Count and s_Last alone, so the count covers
// objects built through this one, squares included because Square_ctor calls it.
void Shape_ctor(Shape* self)
{
    self->sides = 3;
    ++Statics()->s_Count;
    Statics()->s_Last = self;
}

void Shape_ctor_sides(Shape* self, int32_t sides)
{
    self->sides = sides;
}

int32_t Shape_GetSides(Shape* self)
{
    return self->sides;
}

String* Shape_Describe(Shape* self)
{
    return kavrin_string_new(("shape with " + std::to_string(self->sides) + " sides").c_str());
}

float Shape_Area(Shape* self)
{
    return self->area;
}

int32_t Shape_get_Count()
{
    return Statics()->s_Count;
}

// The three Scale overloads share one script name and are told apart by parameter types and count.
// Their formulas differ so that the result shows which one ran: with 3 sides, Scale(2) gives 6 and
// Scale(2, 5) gives 11, while the float version works from area.
int32_t Shape_Scale_int(Shape* self, int32_t factor)
{
    return self->sides * factor;
}

float Shape_Scale_float(Shape* self, float factor)
{
    return self->area * factor;
}

int32_t Shape_Scale_int_int(Shape* self, int32_t a, int32_t b)
{
    return self->sides * a + b;
}

// The body for the int instantiation of Identity<T>; the generic method itself is registered as an
// entry without a body.
int32_t Shape_Identity_int(int32_t value)
{
    return value;
}

// ---- Square -----------------------------------------------------------------------------------

void Square_ctor(Square* self)
{
    // The base constructor has to run first, because it sets sides to 3 and would otherwise
    // overwrite the 4. It also stores this object in s_Last, which works because base is the first
    // member and shares the square's address.
    Shape_ctor(&self->base);
    self->base.sides = 4;
    self->side = 1.0f;
}

String* Square_Describe(Square*)
{
    return kavrin_string_new("square");
}

// Works from side; the inherited area field is not set by Square_ctor and plays no part here.
float Square_Area(Square* self)
{
    return self->side * self->side;
}

// This is the body behind the interface's Resize. A new square has side 1, so resizing by 3 gives
// an area of 9.
void Square_Resize(Square* self, float factor)
{
    self->side *= factor;
}

// ---- Vector3 (instance methods receive the value's data) --------------------------------------

float Vector3_Dot(Vector3* self, Vector3 other)
{
    return self->x * other.x + self->y * other.y + self->z * other.z;
}

// Writes through self, so the value the pointer refers to changes in place.
void Vector3_Scale(Vector3* self, float factor)
{
    self->x *= factor;
    self->y *= factor;
    self->z *= factor;
}

Vector3 Vector3_Make(float x, float y, float z)
{
    return Vector3{x, y, z};
}

// ---- Thrower ----------------------------------------------------------------------------------

void Thrower_Throw(String* message)
{
    // The message passes through Utf8, so a null one is raised with the text "<null>".
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_InvalidOperationException, Utf8(message).c_str()));
}

int32_t Thrower_Divide(int32_t a, int32_t b)
{
    // The check must come before the division, since dividing by zero is undefined in C++ and
    // would not raise a managed exception. The raise does not come back here, so the division runs
    // with a nonzero b.
    if (b == 0)
        kavrin_raise_argument("Cannot divide by zero.", "b");
    return a / b;
}

void Thrower_ThrowNative()
{
    // This is a plain C++ exception, not a managed one, so the code that calls the method has to
    // deal with a foreign type.
    throw std::runtime_error("disk on fire");
}

void Thrower_ThrowTest(String* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(Tests_TestException, Utf8(message).c_str()));
}

// Calls itself through the invoke entry `depth` times, then throws: the trace shows every frame.
int32_t Thrower_Nested(int32_t depth)
{
    // Depth falls by one per call until this raises, so a start at 2 runs frames for 2, 1 and 0,
    // and the final return is not reached.
    if (depth <= 0)
        kavrin_raise_invalid_operation("bottom reached");
    Method* self = kavrin_class_get_method_from_name(Tests_Thrower, "Nested", 1);
    int32_t next = depth - 1;
    // A value argument is passed by address, unlike a reference, so next has to live until the
    // invoke ends.
    void* args[] = {&next};
    kavrin_runtime_invoke(self, nullptr, args, nullptr);   // no slot: the exception keeps unwinding
    return depth;
}

// ---- Everything -------------------------------------------------------------------------------

String* Everything_Take12(bool b, int32_t i, float f, String* s, Object* o, Vector3 v, Array* arr, Mode mode,
                          int64_t l, intptr_t p, uint64_t u, Object*& result)
{
    // The braces fill the record by position, so this order must follow the members of
    // Take12Record. The string is converted to a std::string here, while the object and array are
    // kept as pointers.
    g_take12 = Take12Record{b, i, f, Utf8(s), o, v, arr, mode, l, p, u};
    // Hands back the same reference, so a caller can compare identity and not just content.
    result = o;
    return kavrin_string_new(("took " + std::to_string(i)).c_str());
}

// The ref parameters arrive as C++ references to the caller's variables, so assigning here changes
// them directly.
void Everything_Swap(int32_t& a, int32_t& b)
{
    int32_t t = a;
    a = b;
    b = t;
}

// The C++ parameter is a plain Object reference although the script text says Tests.Holder. The
// object is allocated and no constructor is called.
void Everything_MakeHolder(Object*& holder)
{
    holder = kavrin_object_new(Tests_Holder);
}

bool Everything_IsNull(Object* o)
{
    return o == nullptr;
}

// Off becomes On; any other value, Auto included, becomes Auto, so the result may jump from 1 to
// 7.
Mode Everything_NextMode(Mode mode)
{
    return mode == Mode::Off ? Mode::On : Mode::Auto;
}

Vector3 Everything_Twice(Vector3 v)
{
    return Vector3{v.x * 2, v.y * 2, v.z * 2};
}

// The enum's underlying type is byte, so it travels as uint8_t. The sum is computed as int and cut
// back to eight bits: 200 gives 201, which has no enum name, and 255 wraps to 0.
uint8_t Everything_SmallValue(uint8_t value)
{
    return static_cast<uint8_t>(value + 1);
}

// ---- Others -----------------------------------------------------------------------------------

void TestException_ctor(corlib::Exception* self, String* message)
{
    // The prefix marks a message that went through this constructor, as opposed to one stored in
    // the field directly.
    self->_message = kavrin_string_new(("[test] " + Utf8(message)).c_str());
}

void Disposable_Dispose(Object*)
{
    ++g_disposeCalls;
}

int32_t BoxInt_Get(Box* self)
{
    return self->value;
}

// The classes below register under this assembly, apart from the second int list at the end, which
// names another one on purpose.
constexpr const char* kAssembly = "KavrinTests.dll";
}
}

using namespace Tests;

// In the blocks from here on, the first argument is the handle C++ code uses, the second the
// struct that gives the layout, and the text the script declaration. A field takes the member's
// name unless its text gives another: Outer/Inner reuses Box, and its value member appears as
// depth. The open generic Box<T> has no struct behind it, so its field offset is written by hand.
// KAVRIN_ABSTRACT entries have no C++ body. The texts must stay in step with the function
// signatures above.
KAVRIN_BEGIN_CLASS(Tests_MarkerAttribute, Object, kAssembly, "public sealed class Tests.MarkerAttribute : System.Attribute")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(Tests_IResizable, kAssembly, "public interface Tests.IResizable")
    KAVRIN_ABSTRACT("void Resize(float factor)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Shape, Shape, kAssembly, "[System.Serializable] [Tests.Marker(\"shape-tag\", 7)] public class Tests.Shape")
    KAVRIN_FIELD(sides, "public int")
    KAVRIN_FIELD(area, "protected float")
    KAVRIN_FIELD(name, "[Tests.Marker(\"field-tag\")] public string")
    KAVRIN_FIELD(cache, "[NonSerialized] private object")
    KAVRIN_STATICS(ShapeStatics)
    KAVRIN_STATIC_FIELD(s_Count, "private static int")
    KAVRIN_STATIC_FIELD(s_Last, "public static Tests.Shape")
    KAVRIN_STATIC_FIELD(s_CctorRuns, "internal static int")
    KAVRIN_METHOD(Shape_cctor, ".cctor()")
    KAVRIN_METHOD(Shape_ctor, "public .ctor()")
    KAVRIN_METHOD(Shape_ctor_sides, "public .ctor(int sides)")
    KAVRIN_METHOD(Shape_GetSides, "[Tests.Marker] public int GetSides()")
    KAVRIN_METHOD(Shape_Describe, "[Tests.Marker(\"first\", 3)] [Tests.Marker] public virtual string Describe()")
    KAVRIN_METHOD(Shape_Area, "public virtual float Area()")
    KAVRIN_METHOD(Shape_get_Count, "public static int get_Count()")
    KAVRIN_METHOD(Shape_Scale_int, "public int Scale(int factor)")
    KAVRIN_METHOD(Shape_Scale_float, "public float Scale(float factor)")
    KAVRIN_METHOD(Shape_Scale_int_int, "public int Scale(int a, int b)")
    KAVRIN_ABSTRACT("public static T Identity<T>(T value)")
    KAVRIN_METHOD(Shape_Identity_int, "public static int Identity<int>(int value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Square, Square, kAssembly, "public sealed class Tests.Square : Tests.Shape, Tests.IResizable")
    KAVRIN_FIELD(side, "public float")
    KAVRIN_METHOD(Square_ctor, "public .ctor()")
    KAVRIN_METHOD(Square_Describe, "public override string Describe()")
    KAVRIN_METHOD(Square_Area, "public sealed override float Area()")
    KAVRIN_METHOD(Square_Resize, "public void Resize(float factor)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Outer, Object, kAssembly, "public class Tests.Outer")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Outer_Inner, Box, kAssembly, "public class Tests.Outer/Inner")
    KAVRIN_FIELD(value, "public int depth")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Outer_Hidden, Object, kAssembly, "private class Tests.Outer/Hidden")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Vector3, Vector3, kAssembly, "[System.Serializable] public struct Tests.Vector3")
    KAVRIN_FIELD(x, "public float")
    KAVRIN_FIELD(y, "public float")
    KAVRIN_FIELD(z, "public float")
    KAVRIN_METHOD(Vector3_Dot, "public float Dot(Tests.Vector3 other)")
    KAVRIN_METHOD(Vector3_Scale, "public void Scale(float factor)")
    KAVRIN_METHOD(Vector3_Make, "public static Tests.Vector3 Make(float x, float y, float z)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Pair, Pair, kAssembly, "public struct Tests.Pair")
    KAVRIN_FIELD(first, "public string")
    KAVRIN_FIELD(count, "public int")
    KAVRIN_FIELD(second, "public object")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Mode, Mode, kAssembly, "public enum Tests.Mode : int")
    KAVRIN_ENUM_VALUE(Off, 0)
    KAVRIN_ENUM_VALUE(On, 1)
    KAVRIN_ENUM_VALUE(Auto, 7)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Small, uint8_t, kAssembly, "public enum Tests.Small : byte")
    KAVRIN_ENUM_VALUE(One, 1)
    KAVRIN_ENUM_VALUE(Big, 200)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Thrower, Object, kAssembly, "public static class Tests.Thrower")
    KAVRIN_METHOD(Thrower_Throw, "public static void Throw(string message)")
    KAVRIN_METHOD(Thrower_Divide, "public static int Divide(int a, int b)")
    KAVRIN_METHOD(Thrower_ThrowNative, "public static void ThrowNative()")
    KAVRIN_METHOD(Thrower_ThrowTest, "public static void ThrowTest(string message)")
    KAVRIN_METHOD(Thrower_Nested, "public static int Nested(int depth)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Everything, Object, kAssembly, "public static class Tests.Everything")
    KAVRIN_METHOD(Everything_Take12,
                  "public static string Take12(bool b, int i, float f, string s, object o, Tests.Vector3 v, int[] arr, "
                  "Tests.Mode mode, long l, nint p, ulong u, out object result)")
    KAVRIN_METHOD(Everything_Swap, "public static void Swap(ref int a, ref int b)")
    KAVRIN_METHOD(Everything_MakeHolder, "public static void MakeHolder(out Tests.Holder holder)")
    KAVRIN_METHOD(Everything_IsNull, "public static bool IsNull(object o)")
    KAVRIN_METHOD(Everything_NextMode, "public static Tests.Mode NextMode(Tests.Mode mode)")
    KAVRIN_METHOD(Everything_Twice, "public static Tests.Vector3 Twice(Tests.Vector3 v)")
    KAVRIN_METHOD(Everything_SmallValue, "public static Tests.Small SmallValue(Tests.Small value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_TestException, corlib::Exception, kAssembly, "public class Tests.TestException : System.Exception")
    KAVRIN_METHOD(TestException_ctor, "public .ctor(string message)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Disposable, Object, kAssembly, "public class Tests.Disposable : System.IDisposable")
    KAVRIN_METHOD(Disposable_Dispose, "public void Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Node, Node, kAssembly, "public class Tests.Node")
    KAVRIN_FIELD(next, "public Tests.Node")
    KAVRIN_FIELD(pair, "public Tests.Pair")
    KAVRIN_FIELD(children, "public Tests.Node[]")
    KAVRIN_STATICS(NodeStatics)
    KAVRIN_STATIC_FIELD(s_Root, "public static Tests.Node")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Holder, Holder, kAssembly, "public class Tests.Holder")
    KAVRIN_FIELD(value, "public object")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(Tests_Box_1, kAssembly, "public class Tests.Box<T>")
    KAVRIN_FIELD_AT("public T value", 16)
    KAVRIN_ABSTRACT("public T Get()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Tests_Box_Int32, Box, kAssembly, "public class Tests.Box`1<int>")
    KAVRIN_FIELD(value, "public int")
    KAVRIN_METHOD(BoxInt_Get, "public int Get()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_Int32, int32_t, "int", kAssembly)
KAVRIN_LIST_INSTANCE(List_Shape, Tests::Shape*, "Tests.Shape", kAssembly)
// The same instantiation registered by a second assembly shares the class.
KAVRIN_LIST_INSTANCE(List_Int32_Again, int32_t, "System.Int32", "KavrinOther.dll")
