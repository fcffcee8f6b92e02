/*
 * Builds script exceptions from native code and follows raised ones through script code. The
 * Create functions only return an object, which the tests inspect for class, message and parameter
 * name. Raising is tested through script methods of the Thrower class that call back into a native
 * binding: an integer selects the kind of raise, and the exception then either unwinds to the
 * invocation or is caught in script. A null script string shows up as the text <null> in the
 * helpers, which keeps it apart from an empty message.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ScriptingTests;

namespace
{
// Reads the field straight from the object's memory, so the Exception struct has to match the
// runtime's layout.
int32_t HResult(ScriptingExceptionPtr exception)
{
    return reinterpret_cast<kavrin::corlib::Exception*>(exception)->_HResult;
}

std::string ParamName(ScriptingExceptionPtr exception)
{
    return Utf8(kavrin_exception_get_param_name(exception));
}
}

TEST(ScriptingExceptions, CreateFamilyBuildsTheNamedClassesWithoutRaising)
{
    LogCapture log;
    log.ForbidAll();

    ScriptingExceptionPtr argumentNull = CreateArgumentNullException("value");
    EXPECT_EQ("System.ArgumentNullException", ClassName(argumentNull));
    EXPECT_EQ("value", ParamName(argumentNull));
    EXPECT_EQ(nullptr, kavrin_exception_get_message(argumentNull)) << "no message of its own";

    // The message is a printf-style format: "bad %s %d" with count and 3 gives "bad count 3".
    ScriptingExceptionPtr argument = CreateArgumentException("bad %s %d", "count", 3);
    EXPECT_EQ("System.ArgumentException", ClassName(argument));
    EXPECT_EQ("bad count 3", ExceptionMessage(argument));

    ScriptingExceptionPtr nullReference = CreateNullReferenceException("gone: %s", "self");
    EXPECT_EQ("System.NullReferenceException", ClassName(nullReference));
    EXPECT_EQ("gone: self", ExceptionMessage(nullReference));
    // Without a format the message is an empty string, not null as it is for ArgumentNullException
    // above.
    ScriptingExceptionPtr emptyNullReference = CreateNullReferenceException();
    EXPECT_EQ("System.NullReferenceException", ClassName(emptyNullReference));
    EXPECT_EQ("", ExceptionMessage(emptyNullReference));

    ScriptingExceptionPtr invalid = CreateInvalidOperationException("not now (%d)", 2);
    EXPECT_EQ("System.InvalidOperationException", ClassName(invalid));
    EXPECT_EQ("not now (2)", ExceptionMessage(invalid));

    // Text that is not a constant goes in as an argument of "%s", so that percent signs in it are
    // not read as format specifiers.
    ScriptingExceptionPtr zolva = CreateZolvaException("%s", "the argument itself");
    EXPECT_EQ("ZolvaEngine.ZolvaException", ClassName(zolva));
    EXPECT_EQ("the argument itself", ExceptionMessage(zolva));
    // The field is a signed 32-bit integer and the constant has its top bit set, so the cast is
    // needed to compare equal values.
    EXPECT_EQ(static_cast<int32_t>(0x80004003u), HResult(zolva));
    EXPECT_EQ(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), ScriptingClassGetImage(ScriptingObjectGetClass(zolva)));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingObjectGetClass(zolva), System_Exception));

    // Yields the same class as CreateZolvaException.
    ScriptingExceptionPtr script = CreateScriptException("Transform child out of bounds");
    EXPECT_EQ("ZolvaEngine.ZolvaException", ClassName(script));
    EXPECT_EQ("Transform child out of bounds", ExceptionMessage(script));
}

TEST(ScriptingExceptions, ZolvaExceptionWithoutAScriptingManagerStillComesFromTheCoreModule)
{
    SetScriptingManagerQueries(nullptr);
    ScriptingExceptionPtr zolva = CreateZolvaException("no manager");
    // Only the creation runs without a manager; the reset comes before the checks, so these and
    // later tests have one again.
    ResetManager();
    EXPECT_EQ("ZolvaEngine.ZolvaException", ClassName(zolva));
    EXPECT_EQ("no manager", ExceptionMessage(zolva));
}

TEST(ScriptingExceptions, MessagesAreCutToTheBuffer)
{
    // The results fit a buffer of 5120 characters with one kept for the terminator: of 6000
    // characters 5119 remain and 881 are cut.
    const std::string longText(6000, 'x');
    EXPECT_EQ(std::string(5119, 'x'), ExceptionMessage(CreateArgumentException("%s", longText.c_str())));
    EXPECT_EQ(std::string(5119, 'x'), ExceptionMessage(CreateZolvaException("%s", longText.c_str())));
    // The longest text that still fits, to show that nothing is lost at the limit itself.
    const std::string exact(5119, 'y');
    EXPECT_EQ(exact, ExceptionMessage(CreateInvalidOperationException("%s", exact.c_str())));
}

TEST(ScriptingExceptions, ARaiseInANativeUnwindsTheScriptCallerToTheInvocation)
{
    struct Case
    {
        int kind;
        const char* className;
        const char* message;
        const char* paramName;
    };
    // The kind is the number handed to the script method. Kinds 0 and 2 differ in their lack of a
    // message: the first has a null string, the second an empty one.
    const Case cases[] = {
        {0, "System.ArgumentNullException", "<null>", SCRIPTING_SELF_PARAMETER_NAME},
        {1, "System.ArgumentException", "bad argument 5", "<null>"},
        {2, "System.NullReferenceException", "", "<null>"},
        {3, "ZolvaEngine.ZolvaException", "zolva text", "<null>"},
        {4, "System.NotSupportedException", "system 9", "<null>"},
        {5, "System.InvalidOperationException", "created earlier", "<null>"},
    };
    ScriptingMethodPtr raise = ScriptingClassFindMethod(ScriptingTests_Thrower, "RaiseFromNative", 1, 0);
    ASSERT_NE(nullptr, raise);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        // Starts as true, so finding it false afterwards proves two things: the call got far
        // enough to clear it, and nothing after the raise set it again.
        g_RanPastRaise = true;
        // A new invocation for each case, because added arguments accumulate in the pack and the
        // method takes just one.
        ScriptingInvocation invocation(raise);
        invocation.AddInt(c.kind);
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(nullptr, invocation.Invoke(&exception));
        ASSERT_NE(nullptr, exception);
        EXPECT_FALSE(g_RanPastRaise) << "the script code after the binding call did not run";
        EXPECT_EQ(c.className, ClassName(exception));
        EXPECT_EQ(c.message, ExceptionMessage(exception));
        EXPECT_EQ(c.paramName, ParamName(exception));
        // The trace names the script frame the exception unwound.
        EXPECT_NE(std::string::npos, Utf8(kavrin_exception_get_stack_trace(exception)).find("RaiseFromNative"));
    }
}

TEST(ScriptingExceptions, ScriptCodeCanCatchWhatANativeRaised)
{
    ScriptingInvocation invocation(ScriptingClassFindMethod(ScriptingTests_Thrower, "CatchFromNative", 1, 0));
    invocation.AddInt(1);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr result = invocation.InvokeString(&exception);
    // The script handled the exception itself, so the invocation counts as successful and its slot
    // stays null.
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ("caught System.ArgumentException: bad argument 5", Utf8(result));

    ScriptingInvocation zolva(ScriptingClassFindMethod(ScriptingTests_Thrower, "CatchFromNative", 1, 0));
    // Kind 3 repeats this with an exception class from the engine's module instead of the base
    // class library.
    zolva.AddInt(3);
    EXPECT_EQ("caught ZolvaEngine.ZolvaException: zolva text", Utf8(zolva.InvokeString(&exception)));
}
