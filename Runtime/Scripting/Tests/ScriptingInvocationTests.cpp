/*
 * Calls script methods from native code through an argument pack and an invocation object built on
 * it. A test adds arguments in parameter order, optionally sets a target, and invokes; the result
 * comes back as an object or as a bool, int or string, and an exception comes back through an out
 * parameter. The native side of the test classes records what arrived in globals such as g_Take12
 * and g_PointSeen, which the tests then read. Further tests cover logging, copying of packs, and
 * the refusal of calls with a missing method, a missing target or a wrong argument count.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ScriptingTests;

namespace
{
// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A null result is
// still passed on, and Invoke turns it into an ArgumentNullException.
ScriptingMethodPtr Method(ScriptingClassPtr klass, const char* name, int count = kScriptingAnyArgumentCount)
{
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, count, kMethodSearchAny);
    EXPECT_NE(nullptr, method) << name;
    return method;
}

// Copies the bytes out of the box. The object must not be null and must hold a float, as neither
// is checked here.
float UnboxFloat(ScriptingObjectPtr boxed)
{
    float value;
    std::memcpy(&value, ScriptingObjectUnbox(boxed), sizeof(value));
    return value;
}

class ScriptingInvocationTest : public ::testing::Test
{
protected:
    // Constructed anew for each test of the fixture and alive until that test ends. The stack
    // trace texts expected below, such as TraceOf:boom, depend on it.
    ScopedStackTraceUtility m_StackTraces;
};

// Fills the pack with one argument of every kind, for Recorder.Take12.
void AddTwelve(ScriptingArguments& pack, ScriptingStringPtr text, ScriptingObjectPtr object, Point* point,
               ScriptingArrayPtr array, ScriptingObjectPtr* out)
{
    // The order has to follow Take12's parameter list, and the tests also rely on it by index:
    // arguments 0 to 2 and 7 to 10 are values, the others references or addresses.
    pack.AddBoolean(true);
    pack.AddInt(-5);
    pack.AddFloat(2.5f);
    pack.AddString(text);
    pack.AddObject(object);
    pack.AddStruct(point);
    pack.AddArray(array);
    pack.AddEnum(7);
    // This value needs more than 32 bits: its low half is zero, so a truncated slot would deliver
    // 0.
    pack.AddInt64(-(int64_t(1) << 40));
    pack.AddIntPtr(reinterpret_cast<void*>(0x12345678));
    // This is 2^64 - 2, above the largest signed 64-bit value, so it must arrive with all its bits
    // intact.
    pack.AddUInt64(~uint64_t(0) - 1);
    pack.AddOutArgument(out);
}
}

TEST_F(ScriptingInvocationTest, TwelveArgumentsOfEveryKindArriveInOrderWithoutNativeAllocations)
{
    ScriptingStringPtr text = ScriptingStringNew("twelve");
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    ScriptingArrayPtr array = ScriptingArrayNew(System_Int32, 4, 2);
    Point point = {1.5f, -2.0f};
    ScriptingObjectPtr out = nullptr;
    ScriptingMethodPtr take12 = Method(ScriptingTests_Recorder, "Take12", 12);
    {
        // The runtime's first call of a class sets up per-class and per-thread records once.
        ScriptingInvocation warmUp(take12);
        AddTwelve(warmUp, text, object, &point, array, &out);
        ScriptingExceptionPtr ignored = nullptr;
        warmUp.Invoke(&ignored);
        // Cleared again, so that finding the object in it later proves that the measured call
        // wrote it, not the warm-up.
        out = nullptr;
    }
    const int callsBefore = g_Take12.calls;
    // Taken before the invocation is constructed, so building the pack is measured along with the
    // call. The difference is read right after Invoke, before the checks below create strings of
    // their own.
    const uint64_t allocationsBefore = MemoryManager::GetThreadAllocationCount();
    ScriptingInvocation invocation(take12);
    AddTwelve(invocation, text, object, &point, array, &out);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    const uint64_t allocations = MemoryManager::GetThreadAllocationCount() - allocationsBefore;

    EXPECT_EQ(0u, allocations) << "arguments, slots and kinds are inline";
    ASSERT_EQ(nullptr, exception) << ExceptionMessage(exception);
    // Take12 returns its string argument, so the same object has to come back.
    EXPECT_EQ(StringAsObject(text), result);
    EXPECT_EQ(callsBefore + 1, g_Take12.calls);
    EXPECT_TRUE(g_Take12.b);
    EXPECT_EQ(-5, g_Take12.i);
    EXPECT_EQ(2.5f, g_Take12.f);
    EXPECT_EQ("twelve", Utf8(g_Take12.s));
    EXPECT_EQ(object, g_Take12.o);
    EXPECT_EQ(1.5f, g_Take12.p.x);
    EXPECT_EQ(-2.0f, g_Take12.p.y);
    EXPECT_EQ(array, g_Take12.arr);
    // The enum travelled as the plain integer 7 and arrives as the enumerator with that value.
    EXPECT_EQ(Mode::Auto, g_Take12.mode);
    EXPECT_EQ(-(int64_t(1) << 40), g_Take12.l);
    EXPECT_EQ(0x12345678, g_Take12.ptr);
    EXPECT_EQ(~uint64_t(0) - 1, g_Take12.u);
    EXPECT_EQ(object, out) << "the out argument was written through its address";
}

TEST_F(ScriptingInvocationTest, ValueKindsPointAtTheirSlotsReferencesAreTheObjects)
{
    ScriptingStringPtr text = ScriptingStringNew("t");
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    ScriptingArrayPtr array = ScriptingArrayNew(System_Int32, 4, 1);
    Point point = {};
    ScriptingObjectPtr out = nullptr;
    ScriptingArguments pack;
    EXPECT_EQ(0, pack.GetCount());
    // Unused entries are null from the start, up to the full capacity and not only up to the
    // count.
    for (int i = 0; i < ScriptingArguments::kMaxArguments; ++i)
        EXPECT_EQ(nullptr, pack.arguments[i]);
    AddTwelve(pack, text, object, &point, array, &out);
    ASSERT_EQ(12, pack.GetCount());

    // One kind per argument, in the order in which AddTwelve adds them. The numbers are not
    // consecutive: 3 is not used by any of these calls.
    const int32_t kinds[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(kinds[i], pack.kinds[i]) << i;
    // A value is stored in the slot with its own argument index, so slots are not packed: argument
    // 7 uses slot 7 although arguments 3 to 6 need none.
    for (int i : {0, 1, 2, 7, 8, 9, 10})
        EXPECT_EQ(&pack.slots[i], pack.arguments[i]) << i;
    EXPECT_EQ(text, pack.arguments[3]);
    EXPECT_EQ(object, pack.arguments[4]);
    // The pack keeps the address of the caller's struct and copies nothing, so the struct has to
    // stay alive until the call is done.
    EXPECT_EQ(&point, pack.arguments[5]);
    EXPECT_EQ(array, pack.arguments[6]);
    // An out argument is the address of the caller's variable, through which the called method
    // writes its result.
    EXPECT_EQ(&out, pack.arguments[11]);

    // A boolean occupies only the first byte of its slot, while the int and the float below occupy
    // four.
    EXPECT_EQ(1, *reinterpret_cast<uint8_t*>(&pack.slots[0]));
    int32_t i32;
    std::memcpy(&i32, &pack.slots[1], 4);
    EXPECT_EQ(-5, i32);
    float f;
    std::memcpy(&f, &pack.slots[2], 4);
    EXPECT_EQ(2.5f, f);
    void* pointer;
    // Copies eight bytes, which presumes a platform with 64-bit pointers.
    std::memcpy(&pointer, &pack.slots[9], 8);
    EXPECT_EQ(reinterpret_cast<void*>(0x12345678), pointer);

    // AddString from UTF-8 makes a new script string.
    ScriptingArguments strings;
    strings.AddString("fresh");
    EXPECT_EQ(kScriptingArgumentString, strings.GetKind(0));
    EXPECT_EQ("fresh", Utf8(static_cast<ScriptingStringPtr>(strings.GetArgument(0))));
}

TEST_F(ScriptingInvocationTest, ResultFormsReadTheBoxedValue)
{
    ScriptingExceptionPtr exception = nullptr;
    for (bool value : {true, false})
    {
        ScriptingInvocation flag(Method(ScriptingTests_Recorder, "Flag"));
        flag.AddBoolean(value);
        EXPECT_EQ(value, flag.InvokeBool(&exception));
    }
    ScriptingInvocation count(Method(ScriptingTests_Recorder, "Count"));
    count.AddInt(41);
    EXPECT_EQ(42, count.InvokeInt(&exception));
    ScriptingInvocation name(Method(ScriptingTests_Recorder, "Name"));
    EXPECT_EQ("name", Utf8(name.InvokeString(&exception)));
    ScriptingInvocation nothing(Method(ScriptingTests_Recorder, "Nothing"));
    // A method without a return value gives null as well, so null alone does not mean failure; the
    // exception slot tells the two apart.
    EXPECT_EQ(nullptr, nothing.Invoke(&exception));
    EXPECT_EQ(nullptr, exception);
    ScriptingInvocation notAString(Method(ScriptingTests_Recorder, "Count"));
    notAString.AddInt(1);
    // The string form checks the type of the result and answers null, where a plain cast would
    // treat the boxed int as a string.
    EXPECT_EQ(nullptr, notAString.InvokeString(&exception)) << "a boxed int is not a string";
}

TEST_F(ScriptingInvocationTest, AnExceptionComesBackThroughTheOutParameterAndIsLoggedOnce)
{
    LogCapture log;
    ScriptingInvocation invocation(Method(ScriptingTests_Thrower, "Throw"));
    invocation.AddString("boom");
    // Travels with the invocation and ends up as the instance ID of the log entry.
    invocation.contextInstanceID = 1234;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.InvalidOperationException", ClassName(exception));
    EXPECT_EQ("boom", ExceptionMessage(exception));

    // Taking the exception through the out parameter does not switch logging off: both happen,
    // with a single entry.
    ASSERT_EQ(1u, log.Count());
    CapturedLogEntry entry = *log.Last();
    EXPECT_EQ(kLogTypeException, entry.type);
    EXPECT_EQ(0x420100, entry.mode);
    EXPECT_EQ("boom", entry.message);
    // Each text shows a stage: the utility first produces TraceOf: plus the message, and its
    // postprocessing then puts post: in front for the stripped trace.
    EXPECT_EQ("TraceOf:boom", entry.stackTrace);
    EXPECT_EQ("post:TraceOf:boom", entry.strippedStackTrace);
    // The file is a fixed text and the line is -1, so neither points to a source position.
    EXPECT_EQ("currently not available on Kavrin", entry.file);
    EXPECT_EQ(-1, entry.line);
    EXPECT_EQ(1234, entry.instanceID);
    EXPECT_EQ(0, entry.errorNum);
    EXPECT_TRUE(entry.sendToCallbacks);
    EXPECT_TRUE(g_StackTraceUtility.postprocessFlagSeen);
}

TEST_F(ScriptingInvocationTest, ACallerThatTakesTheExceptionOverLogsNothing)
{
    LogCapture log;
    log.ForbidAll();
    ScriptingInvocation invocation(Method(ScriptingTests_Thrower, "Throw"));
    invocation.AddString("quiet");
    // With this off the exception is still returned, but logging it is left to the caller.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("quiet", ExceptionMessage(exception));

    // The bool and int forms answer false and 0 after an exception.
    ScriptingInvocation throwBool(Method(ScriptingTests_Thrower, "ThrowBool"));
    throwBool.logException = false;
    // False is also a regular result, so a caller has to look at the exception to tell them apart.
    EXPECT_FALSE(throwBool.InvokeBool(&exception));
    EXPECT_EQ("no bool", ExceptionMessage(exception));
    ScriptingInvocation throwInt(Method(ScriptingTests_Thrower, "ThrowInt"));
    throwInt.logException = false;
    // Emptied by hand, so the exception checked below can only come from the int call.
    exception = nullptr;
    EXPECT_EQ(0, throwInt.InvokeInt(&exception));
    EXPECT_EQ("no int", ExceptionMessage(exception));

    // A successful call clears what the slot held.
    ScriptingInvocation count(Method(ScriptingTests_Recorder, "Count"));
    count.AddInt(1);
    // The slot still holds the exception of the previous call. The successful call must reset it
    // to null, otherwise a caller that reuses one variable would see an old failure.
    EXPECT_EQ(2, count.InvokeInt(&exception));
    EXPECT_EQ(nullptr, exception);
}

TEST_F(ScriptingInvocationTest, LogScriptingExceptionAddsThePrefixAndPassesTheFlag)
{
    ScriptingInvocation invocation(Method(ScriptingTests_Thrower, "Throw"));
    invocation.AddString("redirect refused");
    // The invocation stays silent because the test logs the exception itself afterwards, with its
    // own prefix and instance ID.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(nullptr, exception);

    LogCapture log;
    // The prefix is put in front of the exception's message without a separator of its own, so it
    // has to bring its colon and space. The last argument becomes the entry's sendToCallbacks.
    LogScriptingException(exception, 77, "Web request failed: ", false);
    ASSERT_EQ(1u, log.Count());
    CapturedLogEntry entry = *log.Last();
    EXPECT_EQ("Web request failed: redirect refused", entry.message);
    EXPECT_EQ(77, entry.instanceID);
    EXPECT_FALSE(entry.sendToCallbacks);
    EXPECT_EQ(kLogTypeException, entry.type);
}

TEST_F(ScriptingInvocationTest, CopiesNormaliseBooleansAndOwnTheirValueSlots)
{
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    Point point = {};
    ScriptingArguments source;
    source.AddBoolean(true);
    source.AddInt(10);
    source.AddObject(object);
    source.AddStruct(&point);
    source.AddInt64(-3);
    source.AddFloat(0.5f);
    *reinterpret_cast<uint8_t*>(&source.slots[0]) = 2;   // not a canonical true

    ScriptingArguments copy(source);
    ASSERT_EQ(6, copy.GetCount());
    // The copy rewrites the boolean from a comparison with 1, so the byte 2 set above becomes 0.
    EXPECT_EQ(0, *static_cast<uint8_t*>(copy.GetArgument(0))) << "only 1 counts as true";
    // Value arguments are pointers into the pack's own slots. Copying them unchanged would leave
    // the copy pointing into the source, and dangling once the source is gone.
    for (int i : {0, 1, 4, 5})
        EXPECT_EQ(&copy.slots[i], copy.arguments[i]) << "value argument " << i << " points into the copy";
    // References and struct addresses are taken over as they are, so both packs share the object
    // and the point.
    EXPECT_EQ(object, copy.GetArgument(2));
    EXPECT_EQ(&point, copy.GetArgument(3));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(source.kinds[i], copy.kinds[i]);

    // Changing the source afterwards leaves the copy alone.
    int32_t changed = 99;
    // Writes to the source's slot directly. The copy still reads 10 through its own pointer, which
    // shows that the slot was duplicated.
    std::memcpy(&source.slots[1], &changed, 4);
    int32_t copied;
    std::memcpy(&copied, copy.GetArgument(1), 4);
    EXPECT_EQ(10, copied);
    int64_t copied64;
    std::memcpy(&copied64, copy.GetArgument(4), 8);
    EXPECT_EQ(-3, copied64);

    ScriptingArguments assigned;
    // Seven arguments, one more than the source holds, so a count that was kept or added to would
    // show after the assignment.
    assigned.AddInt(1);
    assigned.AddInt(2);
    assigned.AddInt(3);
    assigned.AddInt(4);
    assigned.AddInt(5);
    assigned.AddInt(6);
    assigned.AddInt(7);
    assigned = source;
    EXPECT_EQ(6, assigned.GetCount()) << "the count restarts";
    EXPECT_EQ(&assigned.slots[5], assigned.arguments[5]);
    // Self-assignment has to be recognised: restarting the count first would empty the very pack
    // that is about to be read.
    assigned = assigned;
    EXPECT_EQ(6, assigned.GetCount());
    EXPECT_EQ(&assigned.slots[5], assigned.arguments[5]);
}

TEST_F(ScriptingInvocationTest, ValueTypeTargetsSeeTheirFieldsInPlace)
{
    Point point = {3.0f, 4.0f};
    ScriptingInvocation sum(Method(ScriptingTests_Point, "Sum"));
    // The target is the address of an unboxed value, so no script object has to be created for it.
    sum.valueTarget = &point;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = sum.Invoke(&exception);
    ASSERT_EQ(nullptr, exception) << ExceptionMessage(exception);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(7.0f, UnboxFloat(result));
    EXPECT_EQ(3.0f, g_PointSeen.x);
    EXPECT_EQ(4.0f, g_PointSeen.y);

    ScriptingInvocation scale(Method(ScriptingTests_Point, "Scale"));
    scale.AddFloat(2.0f);
    scale.valueTarget = &point;
    scale.Invoke(&exception);
    // Scale multiplies by 2 in place: 3 and 4 become 6 and 8 in the caller's variable, with
    // nothing to copy back.
    EXPECT_EQ(6.0f, point.x) << "the method worked on the caller's value";
    EXPECT_EQ(8.0f, point.y);

    // A boxed value as the target: the method runs on the box's data.
    ScriptingObjectPtr boxed = kavrin_value_box(ScriptingTests_Point, &point);
    ScriptingArguments none;
    // The last argument false selects the direct path, which passes the arguments without boxing
    // them.
    result = ScriptingMethodInvoke(Method(ScriptingTests_Point, "Sum"), boxed, none, &exception, false);
    EXPECT_EQ(14.0f, UnboxFloat(result));

    // A value returned by a static method comes back boxed.
    ScriptingInvocation make(Method(ScriptingTests_Point, "Make"));
    make.AddFloat(1.0f);
    make.AddFloat(2.0f);
    result = make.Invoke(&exception);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(ScriptingTests_Point.get(), ScriptingObjectGetClass(result));
    EXPECT_EQ(2.0f, static_cast<Point*>(ScriptingObjectUnbox(result))->y);
}

TEST_F(ScriptingInvocationTest, ConstructorsFindTheirMethods)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr derived = ScriptingObjectNew(ScriptingTests_Derived);

    // The method is looked up by name on the object's own class, and the object becomes the target
    // of the call.
    ScriptingInvocation describe(derived, "Describe");
    EXPECT_EQ(derived, describe.object);
    EXPECT_EQ("derived", Utf8(describe.InvokeString(&exception)));

    ScriptingInvocation overload(derived, "Overload");
    ASSERT_NE(nullptr, overload.method);
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(overload.method)) << "own class first, any count";

    // The method handle comes from Base while the target is a Derived object; a base class method
    // can run on it directly.
    ScriptingInvocation baseOnly(derived, Method(ScriptingTests_Base, "BaseOnly"));
    EXPECT_EQ(11, baseOnly.InvokeInt(&exception));

    ScriptingInvocation byPath(kAssembly, "ScriptingTests", "Recorder", "Count");
    // A method found by path gets no target, which suits static methods such as Count.
    EXPECT_EQ(nullptr, byPath.object);
    byPath.AddInt(9);
    EXPECT_EQ(10, byPath.InvokeInt(&exception));

    ScriptingInvocation byClass(ScriptingTests_Base, "StaticOnly");
    byClass.AddInt(21);
    EXPECT_EQ(42, byClass.InvokeInt(&exception));

    // A failed lookup leaves the method null and raises nothing in the constructor; the failure
    // surfaces later, in Check or Invoke.
    EXPECT_EQ(nullptr, ScriptingInvocation(kAssembly, "ScriptingTests", "Missing", "Count").method);
    EXPECT_EQ(nullptr, ScriptingInvocation(kAssembly, "ScriptingTests", "Recorder", "Missing").method);
    // The casts pick the constructor, as a bare nullptr could stand for several of the pointer
    // types.
    EXPECT_EQ(nullptr, ScriptingInvocation(static_cast<ScriptingObjectPtr>(nullptr), "Describe").method);
    EXPECT_EQ(nullptr, ScriptingInvocation(static_cast<ScriptingClassPtr>(nullptr), "Describe").method);

    ScriptingInvocation defaults(Method(ScriptingTests_Recorder, "Nothing"));
    EXPECT_EQ(nullptr, defaults.valueTarget);
    EXPECT_EQ(0, defaults.contextInstanceID);
    EXPECT_TRUE(defaults.logException);
}

TEST_F(ScriptingInvocationTest, CheckedInvocationRefusesNullMethodsAndCountMismatches)
{
    {
        LogCapture log;
        ScriptingInvocation missing(static_cast<ScriptingMethodPtr>(nullptr));
        EXPECT_FALSE(missing.Check());
        EXPECT_EQ(nullptr, missing.InvokeChecked(nullptr));
        // Two entries, because Check reports the null method itself and InvokeChecked runs into
        // the same refusal once more.
        log.Expect(kLogTypeError, "Failed to call function because it was null").Times(2);
        log.ForbidUnexpected();
    }

    LogCapture log;
    // Unlike the null method, a wrong argument count is refused without a log entry.
    log.ForbidAll();
    const int callsBefore = g_Take12.calls;
    ScriptingInvocation tooFew(Method(ScriptingTests_Recorder, "Take12"));
    tooFew.AddBoolean(true);
    EXPECT_FALSE(tooFew.Check());
    EXPECT_EQ(nullptr, tooFew.InvokeChecked(nullptr));
    EXPECT_EQ(callsBefore, g_Take12.calls) << "nothing was called";

    ScriptingInvocation tooMany(Method(ScriptingTests_Recorder, "Sum2"));
    tooMany.AddInt(2);
    tooMany.AddInt(3);
    tooMany.AddInt(4);
    EXPECT_FALSE(tooMany.Check());
    // Returns the number of parameters the method takes and cuts the pack down to it, so the third
    // argument is dropped from the end.
    EXPECT_EQ(2, tooMany.AdjustArgumentCount());
    EXPECT_EQ(2, tooMany.GetCount());
    EXPECT_TRUE(tooMany.Check());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = tooMany.InvokeChecked(&exception);
    ASSERT_NE(nullptr, result);
    // 2 + 3 = 5: the two arguments that remain are the first two, and the 4 is gone.
    EXPECT_EQ(5, *static_cast<int32_t*>(ScriptingObjectUnbox(result)));

    ScriptingInvocation fewer(Method(ScriptingTests_Recorder, "Sum2"));
    fewer.AddInt(1);
    // The return value is again the method's two parameters, not the size of the pack. Missing
    // arguments are not made up, so the count stays 1.
    EXPECT_EQ(2, fewer.AdjustArgumentCount());
    EXPECT_EQ(1, fewer.GetCount()) << "never raised";
}

TEST_F(ScriptingInvocationTest, BadCallsBecomeExceptionsInsteadOfCrashes)
{
    LogCapture log;
    log.ForbidAll();
    ScriptingExceptionPtr exception = nullptr;

    ScriptingInvocation nullMethod(static_cast<ScriptingMethodPtr>(nullptr));
    nullMethod.logException = false;
    // The unchecked Invoke reports through the exception slot what InvokeChecked reports with a
    // log entry.
    EXPECT_EQ(nullptr, nullMethod.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.ArgumentNullException", ClassName(exception));
    EXPECT_EQ("method", Utf8(kavrin_exception_get_param_name(exception)));

    const int callsBefore = g_Take12.calls;
    ScriptingInvocation missingArguments(Method(ScriptingTests_Recorder, "Take12"));
    missingArguments.AddBoolean(true);
    missingArguments.logException = false;
    EXPECT_EQ(nullptr, missingArguments.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.ArgumentException", ClassName(exception));
    // The text names the class, the method and both counts, 12 taken and 1 given.
    EXPECT_EQ("ScriptingTests.Recorder.Take12 takes 12 arguments, but 1 were given.", ExceptionMessage(exception));
    // The refusal comes before the call, so the native side of Take12 did not run with absent
    // arguments.
    EXPECT_EQ(callsBefore, g_Take12.calls);

    // BaseOnly is an instance method, and without a target the call ends in a
    // NullReferenceException, as it would in script code.
    ScriptingInvocation noTarget(Method(ScriptingTests_Base, "BaseOnly"));
    noTarget.logException = false;
    EXPECT_EQ(nullptr, noTarget.Invoke(&exception));
    EXPECT_EQ("System.NullReferenceException", ClassName(exception));

    // Without an exception slot the refusal is logged instead.
    log.Verify();
    LogCapture logged;
    ScriptingArguments none;
    EXPECT_EQ(nullptr, ScriptingMethodInvoke(nullptr, nullptr, none, nullptr, false));
    EXPECT_EQ(1u, logged.Count(kLogTypeException));
}

TEST_F(ScriptingInvocationTest, TheConvertingEntryBoxesValueArguments)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingArguments count;
    count.AddInt(4);
    // The last argument true selects the converting path: the int 4 is boxed before it is handed
    // to the runtime, and Count returns 5.
    ScriptingObjectPtr result = ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Count"), nullptr, count, &exception, true);
    ASSERT_EQ(nullptr, exception) << ExceptionMessage(exception);
    EXPECT_EQ(5, *static_cast<int32_t*>(ScriptingObjectUnbox(result)));

    ScriptingArguments flag;
    flag.AddBoolean(true);
    result = ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Flag"), nullptr, flag, &exception, true);
    ASSERT_NE(nullptr, result);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(result)));

    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    ScriptingArguments echo;
    echo.AddObject(object);
    // An argument that is already an object needs no box, so the identical object comes back.
    EXPECT_EQ(object, ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Echo"), nullptr, echo, &exception, true));

    // The runtime checks the converted arguments against the parameters.
    ScriptingArguments wrongType;
    // The string "4" is not parsed into a number; a type that does not fit the int parameter ends
    // in an ArgumentException.
    wrongType.AddString(ScriptingStringNew("4"));
    EXPECT_EQ(nullptr, ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Count"), nullptr, wrongType, &exception, true));
    EXPECT_EQ("System.ArgumentException", ClassName(exception));
    ScriptingArguments wrongCount;
    EXPECT_EQ(nullptr, ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Count"), nullptr, wrongCount, &exception, true));
    EXPECT_EQ("System.ArgumentException", ClassName(exception));

    // Data passed by address has no object form.
    Point point = {};
    ScriptingArguments byAddress;
    // The pack holds only an address here and no class, so there is nothing to tell the conversion
    // which type to box.
    byAddress.AddStruct(&point);
    EXPECT_EQ(nullptr, ScriptingMethodInvoke(Method(ScriptingTests_Recorder, "Echo"), nullptr, byAddress, &exception, true));
    EXPECT_EQ("System.ArgumentException", ClassName(exception));
    EXPECT_EQ("Argument 0 of Echo is passed by address and cannot be converted.", ExceptionMessage(exception));
}

TEST_F(ScriptingInvocationTest, DefaultConstructorRunsAndItsExceptionIsLogged)
{
    ScriptingObjectPtr base = ScriptingObjectNew(ScriptingTests_Base);
    ScriptingObjectInvokeDefaultConstructor(base);
    EXPECT_EQ(7, reinterpret_cast<Base*>(base)->value);

    LogCapture log;
    g_ThrowingCtorFails = true;
    ScriptingObjectPtr failing = ScriptingObjectNew(ScriptingTests_ThrowingCtor);
    // This call has no exception parameter, so a failing constructor can be noticed only through
    // the log, where the entry carries instance ID 0.
    ScriptingObjectInvokeDefaultConstructor(failing);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("constructor failed", log.Last()->message);
    EXPECT_EQ(kLogTypeException, log.Last()->type);
    EXPECT_EQ(0, log.Last()->instanceID);
}

TEST_F(ScriptingInvocationTest, AThirteenthArgumentIsReportedAndTheCallRefused)
{
    ScriptingStringPtr text = ScriptingStringNew("t");
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    ScriptingArrayPtr array = ScriptingArrayNew(System_Int32, 4, 1);
    Point point = {};
    ScriptingObjectPtr out = nullptr;
    // Asks for the form with exactly twelve parameters, so that the stored arguments match the
    // method's count and a refusal cannot be blamed on that.
    ScriptingInvocation invocation(Method(ScriptingTests_Recorder, "Take12", 12));
    AddTwelve(invocation, text, object, &point, array, &out);
    // Twelve arguments fill the pack completely, which is still within the limit.
    EXPECT_FALSE(invocation.HasOverflowed());

    LogCapture log;
    // Two arguments too many, one value and one reference, so both ways of adding meet the full
    // pack.
    invocation.AddInt(13);
    invocation.AddObject(object);
    log.Expect(kLogTypeError, "A script call takes at most 12 arguments; further arguments are dropped and the call is refused.");
    EXPECT_EQ(12, invocation.GetCount());
    EXPECT_TRUE(invocation.HasOverflowed());
    EXPECT_EQ(kScriptingArgumentOut, invocation.GetKind(11)) << "the twelve stored arguments are intact";

    const int callsBefore = g_Take12.calls;
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    // The count of 12 agrees with the method, so only the overflow mark can stop this call.
    // Without it, the method would run while the caller's extra arguments were lost.
    EXPECT_EQ(nullptr, invocation.Invoke(&exception));
    EXPECT_EQ("System.ArgumentException", ClassName(exception));
    EXPECT_EQ(callsBefore, g_Take12.calls);
    // The mark has to travel with a copy, or copying the pack would turn a refused call into an
    // accepted one.
    ScriptingArguments copy(invocation);
    EXPECT_TRUE(copy.HasOverflowed());
}
