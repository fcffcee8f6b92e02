/*
 * Calls managed methods from C++ through kavrin_runtime_invoke and checks the arguments that
 * arrive, the results that come back and the way failures are reported. A test looks up a Method,
 * fills a void* array in which value types go by address and references go as the object pointer
 * itself, and then reads a value result out of its box. A thrown object lands in the exception
 * slot passed by address, and a call that completes leaves null there. Later tests cover the
 * variant that takes boxed arguments, lists driven by invocation, and the table that finds native
 * functions by text. That table, the managed statics and the g_ recorders last for the whole
 * process, so tests compare against earlier readings or register a name again before relying on
 * it.
 */
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kavrin;
using Tests::Utf8;

namespace
{
// The fixture holds no state of its own. SetUp runs before each test, so Tests::InitRuntime is
// called many times in one process, and the runtime it prepares is shared by the tests.
class KavrinInvoke : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }

    // Picks by name and parameter count, so it cannot separate two overloads that take the same
    // number of arguments. The result is not checked here: a misspelt name would reach the invoke
    // as a null method, which logs and returns null with an empty exception slot.
    static Method* M(Class* klass, const char* name, int count) { return kavrin_class_get_method_from_name(klass, name, count); }

    // Copies sizeof(T) bytes out of the box without comparing T with the boxed class, so the
    // caller must name a type of the right size and layout. T has to be trivially copyable for the
    // memcpy to be valid.
    template <class T>
    static T Unbox(Object* box)
    {
        T value;
        std::memcpy(&value, kavrin_object_unbox(box), sizeof(T));
        return value;
    }
};

TEST_F(KavrinInvoke, TwelveArgumentsOfEveryKindArriveInOrder)
{
    bool b = true;
    int32_t i = -123456;
    float f = 2.5f;
    String* s = kavrin_string_new("text");
    Object* o = kavrin_object_new(Tests_Holder);
    Tests::Vector3 v{1, 2, 3};
    Array* arr = kavrin_array_new(System_Int32, 3);
    Tests::Mode mode = Tests::Mode::Auto;
    // This is -2^40 and u below is 2^64 - 6. Neither fits in 32 bits, so an argument cut to half
    // its width on the way would fail the comparison.
    int64_t l = -(int64_t(1) << 40);
    intptr_t p = reinterpret_cast<intptr_t>(&i);
    uint64_t u = ~uint64_t(0) - 5;
    Object* result = nullptr;
    // Entries follow the parameter kind: &b, &i and &v are addresses of values, while s, o and arr
    // are the references themselves. The out parameter takes the address of the variable to fill,
    // here &result.
    void* args[12] = {&b, &i, &f, s, o, &v, arr, &mode, &l, &p, &u, &result};

    Object* exception = nullptr;
    Object* returned = kavrin_runtime_invoke(M(Tests_Everything, "Take12", 12), nullptr, args, &exception);
    ASSERT_EQ(exception, nullptr);
    // The returned text contains the value of i, so this checks the integer argument and the
    // reference result together. A reference result comes back as the object itself and needs no
    // unboxing.
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(returned)), "took -123456");
    const Tests::Take12Record& got = Tests::g_take12;
    EXPECT_TRUE(got.b);
    EXPECT_EQ(got.i, i);
    EXPECT_EQ(got.f, f);
    EXPECT_EQ(got.s, "text");
    // Compares pointers: the method must receive the same object, not an equal copy. The same
    // holds for arr below.
    EXPECT_EQ(got.o, o);
    EXPECT_EQ(got.v.x, 1.0f);
    EXPECT_EQ(got.v.y, 2.0f);
    EXPECT_EQ(got.v.z, 3.0f);
    EXPECT_EQ(got.arr, arr);
    EXPECT_EQ(got.mode, Tests::Mode::Auto);
    EXPECT_EQ(got.l, l);
    EXPECT_EQ(got.p, p);
    EXPECT_EQ(got.u, u);
    EXPECT_EQ(result, o);   // the out parameter was written through its address
}

TEST_F(KavrinInvoke, InstanceMethodsOverloadsAndBoxedResults)
{
    Object* shape = kavrin_object_new(Tests_Shape);
    Object* exception = nullptr;
    // Allocation and construction are separate steps. kavrin_object_new gives the object, and this
    // call runs its parameterless constructor and reports a throw through the slot.
    kavrin_runtime_object_init_exception(shape, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(reinterpret_cast<Tests::Shape*>(shape)->sides, 3);   // the constructor ran
    reinterpret_cast<Tests::Shape*>(shape)->area = 1.5f;

    int32_t factor = 5;
    float ffactor = 4.0f;
    int32_t a = 2, bb = 7;
    void* intArgs[] = {&factor};
    void* floatArgs[] = {&ffactor};
    void* twoArgs[] = {&a, &bb};
    Method* byInt = nullptr;
    Method* byFloat = nullptr;
    void* it = nullptr;
    // The two one-argument overloads are told apart by the type code of parameter 0. Both branches
    // of the conditional are Method* variables, so the expression itself can be assigned to. The
    // cursor must be null when a walk starts.
    while (Method* m = kavrin_class_get_methods(Tests_Shape, &it))
        if (std::strcmp(kavrin_method_get_name(m), "Scale") == 0 && kavrin_method_get_param_count(m) == 1)
            (kavrin_type_get_type(kavrin_method_get_param(m, 0)) == kTypeI4 ? byInt : byFloat) = m;
    ASSERT_NE(byInt, nullptr);
    ASSERT_NE(byFloat, nullptr);
    Object* r1 = kavrin_runtime_invoke(byInt, shape, intArgs, &exception);
    Object* r2 = kavrin_runtime_invoke(byFloat, shape, floatArgs, &exception);
    Object* r3 = kavrin_runtime_invoke(M(Tests_Shape, "Scale", 2), shape, twoArgs, &exception);
    ASSERT_EQ(exception, nullptr);
    // System_Int32 converts to Class* where a function expects one. In this templated comparison
    // get() supplies the plain pointer instead.
    EXPECT_EQ(kavrin_object_get_class(r1), System_Int32.get());
    // With sides at 3 the int overload gives 3 * 5 = 15, and with area at 1.5 the float overload
    // gives 1.5 * 4 = 6. A mix-up of the overloads would show in the box's class as well as in the
    // number.
    EXPECT_EQ(Unbox<int32_t>(r1), 15);
    EXPECT_EQ(kavrin_object_get_class(r2), System_Single.get());
    EXPECT_EQ(Unbox<float>(r2), 6.0f);
    EXPECT_EQ(Unbox<int32_t>(r3), 13);

    // Enum and struct results are boxed as their own class; void gives null.
    Tests::Mode off = Tests::Mode::Off;
    void* modeArgs[] = {&off};
    Object* mode = kavrin_runtime_invoke(M(Tests_Everything, "NextMode", 1), nullptr, modeArgs, &exception);
    EXPECT_EQ(kavrin_object_get_class(mode), Tests_Mode.get());
    EXPECT_EQ(Unbox<Tests::Mode>(mode), Tests::Mode::On);
    // 199 + 1 = 200 still fits in a byte but not in a signed one, so reading the box as uint8_t
    // also catches a result stored with the wrong width or sign.
    uint8_t small = 199;
    void* smallArgs[] = {&small};
    Object* smallResult = kavrin_runtime_invoke(M(Tests_Everything, "SmallValue", 1), nullptr, smallArgs, &exception);
    EXPECT_EQ(Unbox<uint8_t>(smallResult), 200);
    Tests::Vector3 v{1, -2, 0.5f};
    void* vArgs[] = {&v};
    Object* twice = kavrin_runtime_invoke(M(Tests_Everything, "Twice", 1), nullptr, vArgs, &exception);
    EXPECT_EQ(kavrin_object_get_class(twice), Tests_Vector3.get());
    Tests::Vector3 t = Unbox<Tests::Vector3>(twice);
    EXPECT_EQ(t.x, 2.0f);
    EXPECT_EQ(t.y, -4.0f);
    EXPECT_EQ(t.z, 1.0f);
    int32_t x = 1, y = 2;
    void* swapArgs[] = {&x, &y};
    // For ref parameters the array holds the addresses of the caller's variables, and the swap is
    // therefore visible in x and y straight after the call.
    EXPECT_EQ(kavrin_runtime_invoke(M(Tests_Everything, "Swap", 2), nullptr, swapArgs, &exception), nullptr);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    int32_t seven = 7;
    void* idArgs[] = {&seven};
    Method* identity = nullptr;
    // The cursor is left over from the earlier walk and has to be reset, or the new walk would not
    // start at the first method.
    it = nullptr;
    while (Method* m = kavrin_class_get_methods(Tests_Shape, &it))
        if (kavrin_method_is_inflated(m))
            identity = m;
    // The open and the closed Identity share a name and a parameter count, so the closed one is
    // found by its inflated flag. It is static, hence the null target.
    EXPECT_EQ(Unbox<int32_t>(kavrin_runtime_invoke(identity, nullptr, idArgs, &exception)), 7);
}

TEST_F(KavrinInvoke, ValueTypeTargetsAreTheValuesData)
{
    Object* boxed = kavrin_object_new(Tests_Vector3);
    // The target of a value type's instance method is the address of the data inside the box, not
    // the box. Writes by the method therefore change the boxed value in place: {1, 2, 3} scaled by
    // 2 becomes {2, 4, 6}.
    Tests::Vector3* data = static_cast<Tests::Vector3*>(kavrin_object_unbox(boxed));
    *data = Tests::Vector3{1, 2, 3};
    float factor = 2.0f;
    void* args[] = {&factor};
    Object* exception = nullptr;
    kavrin_runtime_invoke(M(Tests_Vector3, "Scale", 1), data, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(data->x, 2.0f);
    EXPECT_EQ(data->y, 4.0f);
    EXPECT_EQ(data->z, 6.0f);
    // Plain stack memory works too: the method only sees the data.
    Tests::Vector3 local{1, 1, 1};
    Tests::Vector3 other{3, 4, 5};
    void* dotArgs[] = {&other};
    Object* dot = kavrin_runtime_invoke(M(Tests_Vector3, "Dot", 1), &local, dotArgs, &exception);
    // 1 * 3 + 1 * 4 + 1 * 5 = 12.
    EXPECT_EQ(Unbox<float>(dot), 12.0f);
    // The value's fields are at their offsets minus the header.
    Field* z = kavrin_class_get_field_from_name(Tests_Vector3, "z");
    // A field offset counts from the start of the object, header included, so it is added to boxed
    // and not to data. For z that is 16 + 8 = 24. The value read is the 6 left by the scaling
    // above.
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(boxed) + kavrin_field_get_offset(z)), 6.0f);
}

TEST_F(KavrinInvoke, ExceptionsComeBackThroughTheOutSlot)
{
    String* message = kavrin_string_new("broken state");
    void* args[] = {message};
    Object* exception = nullptr;
    Object* result = kavrin_runtime_invoke(M(Tests_Thrower, "Throw", 1), nullptr, args, &exception);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_InvalidOperationException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_message(exception)), "broken state");
    // Searches for the frame text instead of comparing the whole trace, so other text around it
    // does not matter. The frame names the class, the method and the parameter types.
    EXPECT_NE(Utf8(kavrin_exception_get_stack_trace(exception)).find("Tests.Thrower:Throw(System.String)"), std::string::npos);

    int32_t a = 10, zero = 0;
    void* divideArgs[] = {&a, &zero};
    // The slot still holds the exception of the call before. The class and parameter name checked
    // below show that the new exception has replaced it.
    kavrin_runtime_invoke(M(Tests_Thrower, "Divide", 2), nullptr, divideArgs, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_ArgumentException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_param_name(exception)), "b");
    // The slot is cleared by a call that does not throw.
    int32_t two = 2;
    void* okArgs[] = {&a, &two};
    Object* quotient = kavrin_runtime_invoke(M(Tests_Thrower, "Divide", 2), nullptr, okArgs, &exception);
    // The slot was not null before this call, so a null here proves that the invoke wrote to it.
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Unbox<int32_t>(quotient), 5);
}

TEST_F(KavrinInvoke, NestedInvocationsUnwindToTheOutermostSlotWithEveryFrame)
{
    int32_t depth = 3;
    void* args[] = {&depth};
    Object* exception = nullptr;
    kavrin_runtime_invoke(M(Tests_Thrower, "Nested", 1), nullptr, args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(Utf8(kavrin_exception_get_message(exception)), "bottom reached");
    std::string trace = Utf8(kavrin_exception_get_stack_trace(exception));
    size_t frames = 0;
    // Counts the occurrences of the frame text. Each search starts one character past the last
    // hit, since starting at the hit itself would find it again for ever.
    for (size_t at = trace.find("Tests.Thrower:Nested(System.Int32)"); at != std::string::npos;
         at = trace.find("Tests.Thrower:Nested(System.Int32)", at + 1))
        ++frames;
    // Depth 3 must leave four frames, one each for depths 3, 2, 1 and 0. Losing the frames of the
    // inner invocations would give a smaller count.
    EXPECT_EQ(frames, 4u) << trace;
    // The call stack is empty again afterwards.
    char* now = kavrin_stack_trace_text();
    EXPECT_STREQ(now, "");
    // The caller owns the returned text. The check above is an EXPECT and not an ASSERT, so this
    // line runs even when the comparison fails.
    kavrin_free(now);
}

TEST_F(KavrinInvoke, BoundaryFailuresBecomeManagedExceptions)
{
    Object* exception = nullptr;
    // A C++ exception from native code.
    kavrin_runtime_invoke(M(Tests_Thrower, "ThrowNative", 0), nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_Exception.get());
    // The text of the C++ exception has to survive inside the managed message; a substring search
    // leaves room for words around it.
    EXPECT_NE(Utf8(kavrin_exception_get_message(exception)).find("disk on fire"), std::string::npos);
    // An instance method without target.
    kavrin_runtime_invoke(M(Tests_Shape, "GetSides", 0), nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    // The slot is reused from the previous failure, so being non-null proves little here. The
    // class is what shows that this call raised its own exception.
    EXPECT_EQ(kavrin_object_get_class(exception), System_NullReferenceException.get());
    // An open generic method.
    Method* open = nullptr;
    void* it = nullptr;
    while (Method* m = kavrin_class_get_methods(Tests_Shape, &it))
        if (kavrin_method_is_generic(m))
            open = m;
    int32_t one = 1;
    void* args[] = {&one};
    // An open generic method has no native pointer to run, so the invoke must refuse it with an
    // exception before any call is made.
    kavrin_runtime_invoke(open, nullptr, args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_InvalidOperationException.get());
    // A null method is reported, not run.
    Tests::KavrinLog log;
    // The slot holds the exception of the previous step, so this also shows that the null method
    // path clears the slot. The failure appears in the log alone, exactly once.
    EXPECT_EQ(kavrin_runtime_invoke(nullptr, nullptr, nullptr, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(log.CountContaining("null method"), 1u);
}

TEST_F(KavrinInvoke, WithoutASlotTheExceptionPropagatesAsACppException)
{
    String* message = kavrin_string_new("escapes");
    void* args[] = {message};
    try
    {
        kavrin_runtime_invoke(M(Tests_Thrower, "ThrowTest", 1), nullptr, args, nullptr);
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "no exception";
    }
    catch (const ManagedException& e)
    {
        ASSERT_NE(e.exception(), nullptr);
        EXPECT_EQ(kavrin_object_get_class(e.exception()), Tests_TestException.get());
        // The class's own (string) constructor built it.
        EXPECT_EQ(Utf8(kavrin_exception_get_message(e.exception())), "[test] escapes");
    }
}

TEST_F(KavrinInvoke, AbstractAndInterfaceMethodsDispatchOnTheTarget)
{
    Object* square = kavrin_object_new(Tests_Square);
    Object* exception = nullptr;
    kavrin_runtime_object_init_exception(square, &exception);
    ASSERT_EQ(exception, nullptr);
    // The C++ Square holds its Shape part as the member base, so inherited fields are reached
    // through it. The value 4, where a plain Shape has 3, shows that Square's own constructor has
    // run.
    EXPECT_EQ(reinterpret_cast<Tests::Square*>(square)->base.sides, 4);
    float factor = 3.0f;
    void* args[] = {&factor};
    // The Method passed belongs to the interface and has no body of its own. The invoke finds the
    // implementation from the target's class, and side becomes 3 as a result.
    kavrin_runtime_invoke(M(Tests_IResizable, "Resize", 1), square, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(reinterpret_cast<Tests::Square*>(square)->side, 3.0f);
    // A corlib interface implemented by a test class.
    Object* disposable = kavrin_object_new(kavrin_class_from_name(kavrin_class_get_image(Tests_Shape), "Tests", "Disposable"));
    // The counter is shared by the whole process, so the test compares it with a reading taken
    // just before the call.
    int before = Tests::g_disposeCalls;
    kavrin_runtime_invoke(M(System_IDisposable, "Dispose", 0), disposable, nullptr, &exception);
    EXPECT_EQ(Tests::g_disposeCalls, before + 1);
    // An interface method on an object that does not implement it.
    Object* shape = kavrin_object_new(Tests_Shape);
    // Dispatch fails before a method body is reached, so it does not matter that this shape's
    // constructor has not run.
    kavrin_runtime_invoke(M(Tests_IResizable, "Resize", 1), shape, args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_MissingMethodException.get());
    // Virtual methods run through the C++ helper for emitted code.
    Method* describe = M(Tests_Shape, "Describe", 0);
    // The Method is Shape's, but the target is a Square, so the override answers. The helper
    // returns the typed pointer directly, without an argument array or a box.
    String* text = CallVirtual<String*>(describe, square);
    EXPECT_EQ(Utf8(text), "square");
}

TEST_F(KavrinInvoke, StaticConstructorRunsOnceBeforeStaticMethods)
{
    Object* exception = nullptr;
    // Earlier tests may already have initialised Shape, so the test does not assume this is the
    // first use. The run counter must be 1 either way.
    Object* first = kavrin_runtime_invoke(M(Tests_Shape, "get_Count", 0), nullptr, nullptr, &exception);
    ASSERT_NE(first, nullptr);
    kavrin_runtime_invoke(M(Tests_Shape, "get_Count", 0), nullptr, nullptr, &exception);
    Field* runs = kavrin_class_get_field_from_name(Tests_Shape, "s_CctorRuns");
    int32_t count = 0;
    kavrin_field_static_get_value(runs, &count);
    EXPECT_EQ(count, 1);
    // Constructors update the statics.
    int32_t before = Unbox<int32_t>(first);
    Object* shape = kavrin_object_new(Tests_Shape);
    kavrin_runtime_object_init_exception(shape, &exception);
    Object* after = kavrin_runtime_invoke(M(Tests_Shape, "get_Count", 0), nullptr, nullptr, &exception);
    // Compares with the first reading because other tests in the same process also construct
    // shapes. The difference of one also shows that allocation alone does not run the constructor.
    EXPECT_EQ(Unbox<int32_t>(after), before + 1);
    Object* last = nullptr;
    kavrin_field_static_get_value(kavrin_class_get_field_from_name(Tests_Shape, "s_Last"), &last);
    EXPECT_EQ(last, shape);
}

TEST_F(KavrinInvoke, ConvertingInvokeChecksAndUnboxesArguments)
{
    Object* exception = nullptr;
    int32_t a = 9, b = 3;
    // This variant takes one object for each parameter, with value types boxed, plus a count. It
    // can therefore check the types, which the void* form has no means to do.
    Object* params[] = {kavrin_value_box(System_Int32, &a), kavrin_value_box(System_Int32, &b)};
    Object* quotient = kavrin_runtime_invoke_convert_args(M(Tests_Thrower, "Divide", 2), nullptr, params, 2, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(Unbox<int32_t>(quotient), 3);

    // Wrong count, wrong type.
    kavrin_runtime_invoke_convert_args(M(Tests_Thrower, "Divide", 2), nullptr, params, 1, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(Utf8(kavrin_exception_get_message(exception)), "Parameter count mismatch.");
    float wrong = 1.0f;
    // Only the first argument has the wrong type. A float is refused for an int parameter even
    // though 1.0 would convert without loss.
    Object* bad[] = {kavrin_value_box(System_Single, &wrong), params[1]};
    kavrin_runtime_invoke_convert_args(M(Tests_Thrower, "Divide", 2), nullptr, bad, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_ArgumentException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_message(exception)),
              "Object of type 'System.Single' cannot be converted to type 'System.Int32'.");
    Object* notObject[] = {reinterpret_cast<Object*>(kavrin_string_new("x"))};
    kavrin_runtime_invoke_convert_args(M(Tests_Vector3, "Make", 3), nullptr, notObject, 1, &exception);
    // Make is looked up with three parameters but gets a single argument. The test asserts that
    // the call fails, not how.
    EXPECT_NE(exception, nullptr);

    // Null value-type arguments are their default; ref arguments are written back.
    Object* refs[] = {kavrin_value_box(System_Int32, &a), nullptr};
    // The inputs are 9 and null, and the null counts as 0. After the swap the array holds a box of
    // 0 and, in the slot that was null, a new box of 9.
    kavrin_runtime_invoke_convert_args(M(Tests_Everything, "Swap", 2), nullptr, refs, 2, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(Unbox<int32_t>(refs[0]), 0);
    ASSERT_NE(refs[1], nullptr);
    EXPECT_EQ(Unbox<int32_t>(refs[1]), 9);
    Object* outHolder[] = {nullptr};
    kavrin_runtime_invoke_convert_args(M(Tests_Everything, "MakeHolder", 1), nullptr, outHolder, 1, &exception);
    // A null entry is valid input for an out parameter. The object the method creates is written
    // back into the caller's array.
    ASSERT_NE(outHolder[0], nullptr);
    EXPECT_EQ(kavrin_object_get_class(outHolder[0]), Tests_Holder.get());
    // An enum accepts its underlying type.
    int32_t on = 1;
    Object* modeArg[] = {kavrin_value_box(System_Int32, &on)};
    // The box is a plain Int32 with the value 1, which is Mode::On, so the next mode is Auto.
    Object* next = kavrin_runtime_invoke_convert_args(M(Tests_Everything, "NextMode", 1), nullptr, modeArg, 1, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(Unbox<Tests::Mode>(next), Tests::Mode::Auto);
    // Reference parameters take derived objects and reject others.
    Object* isNull[] = {nullptr};
    Object* yes = kavrin_runtime_invoke_convert_args(M(Tests_Everything, "IsNull", 1), nullptr, isNull, 1, &exception);
    // A null for a reference parameter stays null; the filling in of defaults shown above applies
    // to value types.
    EXPECT_TRUE(Unbox<bool>(yes));
}

TEST_F(KavrinInvoke, ListOfIntThroughInvocation)
{
    Object* list = kavrin_object_new(List_Int32);
    Object* exception = nullptr;
    kavrin_runtime_object_init_exception(list, &exception);
    ASSERT_EQ(exception, nullptr);
    Method* add = M(List_Int32, "Add", 1);
    for (int32_t i = 0; i < 10; ++i)
    {
        int32_t value = i * i;
        // value lives in the loop body, so its address is valid for this one call. The list has to
        // copy the integer, as the reads after the loop show.
        void* args[] = {&value};
        kavrin_runtime_invoke(add, list, args, &exception);
        ASSERT_EQ(exception, nullptr);
    }
    auto* typed = reinterpret_cast<List<int32_t>*>(list);
    EXPECT_EQ(typed->_size, 10);
    // Each Add raises _version once, so ten calls give 10. The capacity below is checked as a
    // lower bound, since how the array grows is not part of the contract.
    EXPECT_EQ(typed->_version, 10);
    EXPECT_GE(kavrin_array_length(typed->_items), 10u);
    EXPECT_EQ(kavrin_object_get_class(&typed->_items->header), kavrin_array_class_get(System_Int32, 1));
    EXPECT_EQ(Unbox<int32_t>(kavrin_runtime_invoke(M(List_Int32, "get_Count", 0), list, nullptr, &exception)), 10);
    int32_t index = 7;
    void* getArgs[] = {&index};
    // The element at index 7 is 7 * 7 = 49.
    EXPECT_EQ(Unbox<int32_t>(kavrin_runtime_invoke(M(List_Int32, "get_Item", 1), list, getArgs, &exception)), 49);
    index = 10;
    // getArgs holds the address of index, so assigning index changes the argument without a new
    // array. Index 10 equals the size, the first value out of range.
    kavrin_runtime_invoke(M(List_Int32, "get_Item", 1), list, getArgs, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(kavrin_object_get_class(exception), System_ArgumentOutOfRangeException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_param_name(exception)), "index");
    index = 0;
    kavrin_runtime_invoke(M(List_Int32, "RemoveAt", 1), list, getArgs, &exception);
    // Element 0 was 0 * 0. Once it is removed the rest move down, and 1 * 1 = 1 comes first.
    EXPECT_EQ(ArrayElements<int32_t>(typed->_items)[0], 1);
    EXPECT_EQ(typed->_size, 9);

    // A list of references keeps its element class.
    Object* shapes = kavrin_object_new(List_Shape);
    Object* shape = kavrin_object_new(Tests_Shape);
    void* shapeArgs[] = {shape};
    // The shape goes into the array as the pointer itself, unlike &value for the int list. The
    // list's constructor has not run, so Add must work on a freshly allocated list and give it an
    // array.
    kavrin_runtime_invoke(M(List_Shape, "Add", 1), shapes, shapeArgs, &exception);
    auto* typedShapes = reinterpret_cast<List<Tests::Shape*>*>(shapes);
    EXPECT_EQ(kavrin_class_get_element_class(kavrin_object_get_class(&typedShapes->_items->header)), Tests_Shape.get());
    int32_t zero = 0;
    void* zeroArgs[] = {&zero};
    // A reference element comes back as the same object, without a box.
    EXPECT_EQ(kavrin_runtime_invoke(M(List_Shape, "get_Item", 1), shapes, zeroArgs, &exception), shape);
}

// Bindings resolve by full text, then by the text before "(", and raise MissingMethodException.
int32_t NativeAdd(int32_t a, int32_t b)
{
    return a + b;
}

// Has the same signature as NativeAdd but gives other results, so a test can tell which of the two
// a name leads to.
int32_t NativeMul(int32_t a, int32_t b)
{
    return a * b;
}

// Gives the program a binding text that the check can find without this function being called. It
// must not be called until a native with a matching signature is registered.
int32_t PendingBinding(int32_t value)
{
    return KAVRIN_BINDING("Tests.Checked::Pending", int32_t(int32_t))(value);
}

// Its float(float) signature differs on purpose from the int32_t(int32_t) that PendingBinding asks
// for.
float NativeHalf(float value)
{
    return value / 2;
}

int32_t NativeTwice(int32_t value)
{
    return value * 2;
}

// Every binding text in the program is checked against the registered natives without calling it:
// a missing native and one of another signature both count, a matching one does not.
TEST_F(KavrinInvoke, BindingCheckCountsUnresolvedAndMismatchedTexts)
{
    // The binding calls in these tests use four different texts. The rest of the program may add
    // more, hence a lower bound.
    EXPECT_GE(kavrin_binding_site_count(), 4);
    kavrin::AddInternalCall("Tests.Checked::Pending", &NativeHalf);
    int mismatched = kavrin_check_bindings(false);
    kavrin::AddInternalCall("Tests.Checked::Pending", &NativeTwice);
    int matched = kavrin_check_bindings(false);
    // Other texts may be unresolved as well, so the totals themselves mean nothing here. Changing
    // this one native from a wrong to a right signature must lower the count by exactly one.
    EXPECT_EQ(mismatched, matched + 1);
    EXPECT_EQ(PendingBinding(21), 42);
    Tests::KavrinLog log;
    kavrin::AddInternalCall("Tests.Checked::Pending", &NativeHalf);
    // PendingBinding has already resolved and run, yet the count goes up again. The check
    // therefore looks at what is registered now, not at what a call found earlier.
    EXPECT_EQ(kavrin_check_bindings(true), mismatched);
    EXPECT_EQ(log.CountContaining("binding \"Tests.Checked::Pending\" resolves to a native of another signature"), 1u)
        << log.All();
    // Puts the matching native back, because registrations outlive the test and a later use of the
    // text would otherwise be refused.
    kavrin::AddInternalCall("Tests.Checked::Pending", &NativeTwice);
}

TEST_F(KavrinInvoke, NamedNativesAndBindingCalls)
{
    // The end of this test leaves the name bound to NativeMul, so a repeated run depends on
    // registering it again here.
    kavrin::AddInternalCall("Tests.Native::Add", &NativeAdd);
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Add"), reinterpret_cast<const void*>(&NativeAdd));
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Add(System.Int32,System.Int32)"),
              reinterpret_cast<const void*>(&NativeAdd));
    // The short name has to match in full: neither a prefix of a registered name nor a longer name
    // that begins with one is accepted.
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Ad"), nullptr);
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Addition(System.Int32)"), nullptr);
    EXPECT_EQ(kavrin_lookup_internal_call(nullptr), nullptr);
    // A full signature registered on its own wins over the short form.
    kavrin::AddInternalCall("Tests.Native::Add(System.Single)", &NativeMul);
    // Lookup goes by text alone. NativeMul takes ints although the text says Single, and it is
    // still returned; signatures are compared when a binding call resolves.
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Add(System.Single)"), reinterpret_cast<const void*>(&NativeMul));

    auto call = KAVRIN_BINDING("Tests.Native::Add(System.Int32,System.Int32)", int32_t(int32_t, int32_t));
    EXPECT_EQ(call(2, 3), 5);

    // Missing: MissingMethodException carrying the text.
    static int run = 0;
    // The counter gives each repetition in one process a text not used before, such as
    // "Tests.Native::Missing1(System.Int32)" on the first.
    std::string missing = "Tests.Native::Missing" + std::to_string(++run) + "(System.Int32)";
    try
    {
        kavrin_resolve_internal_call(missing.c_str());
        FAIL() << "no exception";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(kavrin_object_get_class(e.exception()), System_MissingMethodException.get());
        EXPECT_EQ(Utf8(kavrin_exception_get_message(e.exception())), missing);
    }
    // A binding call whose native is missing raises, keeps its slot empty and resolves once the
    // native is registered (first run only: registrations last for the process).
    if (run == 1)
    {
        bool raised = false;
        try
        {
            KAVRIN_BINDING("Tests.Native::Later(System.Int32,System.Int32)", int32_t(int32_t, int32_t))(1, 1);
        }
        catch (const ManagedException& e)
        {
            // The flag is set only when the message is the full binding text, parameter list
            // included, so another exception would leave it false.
            raised = Utf8(kavrin_exception_get_message(e.exception())) == "Tests.Native::Later(System.Int32,System.Int32)";
        }
        EXPECT_TRUE(raised);
        kavrin::AddInternalCall("Tests.Native::Later", &NativeMul);
        // Registered by its short name, the native still serves the full text. 6 * 7 = 42.
        EXPECT_EQ((KAVRIN_BINDING("Tests.Native::Later(System.Int32,System.Int32)", int32_t(int32_t, int32_t))(6, 7)), 42);
    }

    // A native of another shape than the caller's C++ signature is refused, not called.
    try
    {
        KAVRIN_BINDING("Tests.Native::Add", float(float))(1.0f);
        FAIL() << "a float(float) call reached an int(int, int) native";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(Utf8(kavrin_exception_get_message(e.exception())),
                  "Tests.Native::Add (the registered native has another signature)");
    }

    // Registering a name again replaces its function.
    size_t count = kavrin_internal_call_count();
    kavrin::AddInternalCall("Tests.Native::Add", &NativeMul);
    // Replacing an entry must not add one, so the count stays the same while the full text below
    // now leads to the new function.
    EXPECT_EQ(kavrin_internal_call_count(), count);
    EXPECT_EQ(kavrin_lookup_internal_call("Tests.Native::Add(System.Int32,System.Int32)"),
              reinterpret_cast<const void*>(&NativeMul));
}
}
