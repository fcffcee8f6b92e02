// The log road as script code sees it: Debug and Logger into the native log (a sink standing in
// for it), the native log back into Application's events, the quit question, the process facts,
// ExternalCall's text, the stack and exception texts, the unhandled-exception chain and the log
// writer.

#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <thread>
#include <vector>


namespace LogTests
{
using namespace scripttest;
// One shared list for the log and quit handlers, so it shows the order in which they ran. The
// leading letter or word tells which handler wrote an entry.
std::vector<std::string> g_Heard;
// One entry for each SetLogCallbackDefined call, so a missing or surplus call is visible.
std::vector<bool> g_Defined;
int32_t g_DeviceType = 1;
std::string g_ExternalCall;
std::vector<std::string> g_Written;
// The last crash report as type, message and stack, in that order. Each call replaces the whole
// list.
std::vector<std::string> g_CrashReport;

// The type is written as its number: a plain log of "hello" gives "A hello 3".
void HeardA(kavrin::String* text, kavrin::String*, ZolvaEngine::LogType type) { g_Heard.push_back("A " + Utf8(text) + " " + std::to_string(static_cast<int>(type))); }
void HeardB(kavrin::String* text, kavrin::String*, ZolvaEngine::LogType type) { g_Heard.push_back("B " + Utf8(text) + " " + std::to_string(static_cast<int>(type))); }
void HeardThreaded(kavrin::String* text, kavrin::String*, ZolvaEngine::LogType) { g_Heard.push_back("T " + Utf8(text)); }
bool QuitYes() { g_Heard.push_back("yes"); return true; }
bool QuitNo() { g_Heard.push_back("no"); return false; }
// Records itself before raising, so the list proves the handler was entered. The raise doesn't
// return, which is why no bool follows.
bool QuitRaises()
{
    g_Heard.push_back("raises");
    kavrin_raise_invalid_operation("handler failed");
}

// Frames for the golden stack text: Outer (entered through the runtime) calls Inner directly.
kavrin::String* Inner(kavrin::String*);
kavrin::String* Outer(int32_t depth)
{
    // Inner is reached by a plain C++ call and Outer opens no frame of its own, so Outer appears
    // in a stack text only when the runtime invoked it.
    return Inner(kavrin_string_new(std::to_string(depth).c_str()));
}
kavrin::String* Inner(kavrin::String*)
{
    // Gives this directly called function its own frame. Without it the expected stack texts would
    // lose their first line.
    KAVRIN_FRAME(Inner);
    kavrin::Object* exception = nullptr;
    kavrin::Method* extract = kavrin_class_get_method_from_name(CoreClass("StackTraceUtility"), "ExtractStackTrace", 0);
    return reinterpret_cast<kavrin::String*>(kavrin_runtime_invoke(extract, nullptr, nullptr, &exception));
}
// Reaches Outer by a direct call, so the text goes from Inner straight to Plain.
kavrin::String* Plain() { return Outer(7); }

void SetLogCallbackDefined(bool defined) { g_Defined.push_back(defined); }
int32_t DeviceType() { return g_DeviceType; }
void ExternalCall(kavrin::String* text) { g_ExternalCall = Utf8(text); }
void WriteToLog(kavrin::String* text) { g_Written.push_back(Utf8(text)); }
// Copies the texts out of the managed strings at once, so the report holds no managed references
// after the call.
void CrashPath(kavrin::String* type, kavrin::String* message, kavrin::String* stack)
{
    g_CrashReport = {Utf8(type), Utf8(message), Utf8(stack)};
}
}

// Makes the handlers visible to the runtime under the namespace and class name that Handler looks
// up. A new handler needs a line here before a delegate can be bound to it.
KAVRIN_BEGIN_CLASS(LogTests_Handlers, kavrin::Object, "ScriptLayerTests.dll", "public static class LogTests.Handlers")
    KAVRIN_METHOD(LogTests::HeardA, "public static HeardA(text, stack, type)")
    KAVRIN_METHOD(LogTests::HeardB, "public static HeardB(text, stack, type)")
    KAVRIN_METHOD(LogTests::HeardThreaded, "public static HeardThreaded(text, stack, type)")
    KAVRIN_METHOD(LogTests::QuitYes, "public static QuitYes()")
    KAVRIN_METHOD(LogTests::QuitNo, "public static QuitNo()")
    KAVRIN_METHOD(LogTests::QuitRaises, "public static QuitRaises()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(LogTests_Chain, kavrin::Object, "ScriptLayerTests.dll", "public static class StackTests.Chain")
    KAVRIN_METHOD(LogTests::Outer, "public static Outer(depth)")
    KAVRIN_METHOD(LogTests::Inner, "public static Inner(text)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(LogTests_NoSpace, kavrin::Object, "ScriptLayerTests.dll", "public static class NoSpace")
    KAVRIN_METHOD(LogTests::Plain, "public static Plain()")
KAVRIN_END_CLASS()

namespace LogTests
{
namespace
{
// Builds a new delegate of a type nested in Application, bound to a static handler, hence the null
// target. Each call gives a different object, so removing a handler with a second call relies on
// delegate equality, not identity.
kavrin::Object* Handler(const char* delegateType, const char* method)
{
    kavrin::Class* handlers = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "LogTests", "Handlers");
    try
    {
        // The -1 leaves the parameter count open, so one lookup serves both the three-argument log
        // handlers and the quit handlers without arguments.
        return kavrin_delegate_new(NestedClass("Application", delegateType), nullptr, kavrin_class_get_method_from_name(handlers, method, -1));
    }
    catch (const kavrin::ManagedException& raised)
    {
        // Turns a managed exception into a test failure with its message. The null then goes to
        // the caller, so the real cause is the first failure reported.
        ADD_FAILURE() << Utf8(kavrin_exception_get_message(raised.exception()));
        return nullptr;
    }
}

// Makes an exception that was never thrown. Its stack text and inner exception are written into
// the fields directly, which gives the chain tests exact, short texts such as "I1". klass must be
// an exception class, since the object is used through that layout.
kavrin::Object* NewException(kavrin::Class* klass, const char* message, const char* stack, kavrin::Object* inner)
{
    auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(kavrin_exception_from_class_msg(klass, message));
    exception->_stackTraceString = kavrin_string_new(stack);
    exception->_innerException = reinterpret_cast<kavrin::corlib::Exception*>(inner);
    return &exception->header;
}

class ScriptLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered once for the whole process. The natives write to globals, so nothing in them
        // is tied to one fixture object.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Application::SetLogCallbackDefined", &SetLogCallbackDefined);
            kavrin::AddInternalCall("ZolvaEngine.SystemInfo::GetDeviceType", &DeviceType);
            kavrin::AddInternalCall("ZolvaEngine.Application::Internal_ExternalCall", &ExternalCall);
            kavrin::AddInternalCall("ZolvaEngine.ZolvaLogWriter::WriteStringToZolvaLogImpl", &WriteToLog);
            kavrin::AddInternalCall("ZolvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler", &CrashPath);
            return true;
        }();
        (void)registered;
        InstallLogSink();
        InstallPlatformStandIn();
        // Records outlive a test, so both lists are emptied here. Several tests compare whole
        // lists or count from zero.
        LogRecords().clear();
        LoggedExceptions().clear();
        // The native log sends every record of the main thread back to script.
        LogForward() = [](const LogRecord& record) {
            // Closes the loop: a script's Debug.Log reaches the sink, and this call raises the
            // Application events with the same text and type. The final true marks the main
            // thread.
            ZolvaEngine::Application_CallLogCallback(kavrin_string_new(record.text.c_str()), kavrin_string_new(""), record.type, true);
        };
        g_Heard.clear();
        g_Defined.clear();
    }
    void TearDown() override
    {
        // Stops the forwarding first, so a record logged later no longer reaches script handlers.
        LogForward() = nullptr;
        // Leave the application's events empty for the next test.
        auto* statics = static_cast<kavrin::Object**>(kavrin_class_get_static_data(CoreClass("Application")));
        // Application's static data is treated as a row of object slots, and the first six are
        // emptied. The quit test puts its handlers in slot 3 of the same row. A handler left
        // behind would also run in the next test.
        for (int i = 0; i < 6; ++i)
            statics[i] = nullptr;
    }
};
}

TEST_F(ScriptLogTest, DebugLogComesBackThroughLogMessageReceived)
{
    Invoke<void>(M("Application", "add_logMessageReceived", {"value"}), nullptr, Handler("LogCallback", "HeardA"));
    // Adding the first handler tells the native side, once, that a callback exists.
    EXPECT_EQ(std::vector<bool>{true}, g_Defined);
    Invoke<void>(M("Debug", "Log", {"message"}), nullptr, reinterpret_cast<kavrin::Object*>(kavrin_string_new("hello")));
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(3, LogRecords()[0].type);
    // The text has gone the full round: script to native sink, through LogForward, and back to the
    // handler.
    EXPECT_EQ(std::vector<std::string>{"A hello 3"}, g_Heard);

    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 2));
    int32_t one = 1;
    // The array holds objects, so the integer has to be boxed, while the string goes in as it is.
    args->data()[0] = kavrin_value_box(System_Int32, &one);
    args->data()[1] = reinterpret_cast<kavrin::Object*>(kavrin_string_new("a"));
    Invoke<void>(M("Debug", "LogWarningFormat", {"context", "format", "args"}), nullptr, static_cast<kavrin::Object*>(nullptr),
                 kavrin_string_new("{0}-{1}"), args);
    // "{0}-{1}" with 1 and "a" becomes "1-a", logged with the warning type 2.
    EXPECT_EQ("A 1-a 2", g_Heard.back());
    // A format the formatter cannot apply raises before anything is logged.
    const size_t before = LogRecords().size();
    EXPECT_EQ("System.FormatException", RaisedBy([&] {
                  Invoke<void>(M("Debug", "LogWarningFormat", {"context", "format", "args"}), nullptr,
                               static_cast<kavrin::Object*>(nullptr), kavrin_string_new("{2}"), args);
              }).type);
    EXPECT_EQ(before, LogRecords().size());
    // A null message is logged as "Null".
    Invoke<void>(M("Debug", "LogError", {"message"}), nullptr, static_cast<kavrin::Object*>(nullptr));
    EXPECT_EQ("Null", LogRecords().back().text);
    // Type 0 is the error type, so the null message still keeps its level.
    EXPECT_EQ(0, LogRecords().back().type);
}

TEST_F(ScriptLogTest, MainThreadEventFirstAndWorkerRecordsOnlyToTheThreadedOne)
{
    // The threaded handler is added first on purpose: the order heard below then comes from the
    // events, not from the order of subscription.
    Invoke<void>(M("Application", "add_logMessageReceivedThreaded", {"value"}), nullptr, Handler("LogCallback", "HeardThreaded"));
    Invoke<void>(M("Application", "add_logMessageReceived", {"value"}), nullptr, Handler("LogCallback", "HeardA"));
    ZolvaEngine::Application_CallLogCallback(kavrin_string_new("main"), nullptr, 3, true);
    // A main-thread record goes to both events, first to the plain one and then to the threaded
    // one.
    EXPECT_EQ((std::vector<std::string>{"A main 3", "T main"}), g_Heard);
    g_Heard.clear();
    // With the last argument false, the plain event is skipped and only the threaded handler hears
    // the record.
    ZolvaEngine::Application_CallLogCallback(kavrin_string_new("worker"), nullptr, 3, false);
    EXPECT_EQ(std::vector<std::string>{"T worker"}, g_Heard);

    // Removing every handler leaves the native side registered: no call with false.
    Invoke<void>(M("Application", "remove_logMessageReceived", {"value"}), nullptr, Handler("LogCallback", "HeardA"));
    // The delegates passed for removal are new objects, equal in type and method to the ones
    // added.
    Invoke<void>(M("Application", "remove_logMessageReceivedThreaded", {"value"}), nullptr, Handler("LogCallback", "HeardThreaded"));
    g_Heard.clear();
    ZolvaEngine::Application_CallLogCallback(kavrin_string_new("nobody"), nullptr, 3, true);
    EXPECT_TRUE(g_Heard.empty());
    // Two adds gave two calls with true. The two removals added nothing.
    EXPECT_EQ((std::vector<bool>{true, true}), g_Defined);
}

TEST_F(ScriptLogTest, RegisterLogCallbackReplacesTheOneHandler)
{
    auto registerCallback = M("Application", "RegisterLogCallback", {"handler"});
    Invoke<void>(registerCallback, nullptr, Handler("LogCallback", "HeardA"));
    // The second registration takes the place of the first instead of joining it, so "A x 2" is
    // not heard below.
    Invoke<void>(registerCallback, nullptr, Handler("LogCallback", "HeardB"));
    ZolvaEngine::Application_CallLogCallback(kavrin_string_new("x"), nullptr, 2, true);
    EXPECT_EQ(std::vector<std::string>{"B x 2"}, g_Heard);
    // Registering null removes the current handler and adds none.
    Invoke<void>(registerCallback, nullptr, static_cast<kavrin::Object*>(nullptr));
    g_Heard.clear();
    ZolvaEngine::Application_CallLogCallback(kavrin_string_new("y"), nullptr, 2, true);
    EXPECT_TRUE(g_Heard.empty());
}

TEST_F(ScriptLogTest, TheFirstRefusalEndsTheQuitQuestionAndAFailingHandlerIsLoggedAndSkipped)
{
    auto* statics = static_cast<kavrin::Object**>(kavrin_class_get_static_data(CoreClass("Application")));
    auto wantsToQuit = M("Application", "Internal_ApplicationWantsToQuit", {});
    // With no handler subscribed there is nobody to refuse, so the answer is yes.
    EXPECT_TRUE(Invoke<bool>(wantsToQuit, nullptr));
    kavrin::Object* list = nullptr;
    // Combining starts from null, which yields the first delegate itself. The refusing handler
    // sits in the middle so that the last one shows whether the walk went on.
    for (const char* name : {"QuitYes", "QuitNo", "QuitYes"})
        list = kavrin_delegate_combine(list, Handler("WantsToQuitCallback", name));
    // Slot 3 holds the quit event's handlers. Writing it directly skips the event's add method.
    statics[3] = list;
    EXPECT_FALSE(Invoke<bool>(wantsToQuit, nullptr));
    // The second "yes" is missing, because the handlers are asked one by one and the walk ends at
    // the first false.
    EXPECT_EQ((std::vector<std::string>{"yes", "no"}), g_Heard);

    g_Heard.clear();
    statics[3] = kavrin_delegate_combine(Handler("WantsToQuitCallback", "QuitRaises"), Handler("WantsToQuitCallback", "QuitYes"));
    // A handler that raises is not counted as a refusal, so the next one is still asked and its
    // yes decides.
    EXPECT_TRUE(Invoke<bool>(wantsToQuit, nullptr));
    EXPECT_EQ((std::vector<std::string>{"raises", "yes"}), g_Heard);
    EXPECT_EQ(std::vector<std::string>{"InvalidOperationException"}, LoggedExceptions());
}

TEST_F(ScriptLogTest, LoggerFiltersByTypeButLetsExceptionsThrough)
{
    // The logger is shared by the tests, so the changes made here have to be undone before the
    // test ends. The two checks that follow fix the defaults: enabled, with the filter at Log.
    auto* logger = ZolvaEngine::Debug_get_logger();
    EXPECT_TRUE(logger->enabled);
    EXPECT_EQ(ZolvaEngine::LogType::Log, logger->typeFilter);
    struct Row
    {
        ZolvaEngine::LogType filter;
        ZolvaEngine::LogType type;
        bool allowed;
    };
    using ZolvaEngine::LogType;
    // Apart from Exception, a type passes when its number is not above the filter's. With the
    // filter at Warning (2), Log (3) is refused and Error (0) passes. The number rule doesn't hold
    // for an Exception filter, which refuses Error too.
    const Row rows[] = {{LogType::Warning, LogType::Log, false},       {LogType::Warning, LogType::Warning, true},
                        {LogType::Warning, LogType::Error, true},      {LogType::Exception, LogType::Error, false},
                        {LogType::Exception, LogType::Exception, true}, {LogType::Error, LogType::Assert, false}};
    for (const Row& row : rows)
    {
        logger->typeFilter = row.filter;
        EXPECT_EQ(row.allowed, Invoke<bool>(M("Logger", "IsLogTypeAllowed", {"logType"}), logger, row.type))
            << (int)row.filter << " " << (int)row.type;
    }
    logger->typeFilter = LogType::Warning;
    // The filter is at Warning, so a plain log is dropped in script and the native sink gets no
    // record.
    Invoke<void>(M("Debug", "Log", {"message"}), nullptr, reinterpret_cast<kavrin::Object*>(kavrin_string_new("dropped")));
    EXPECT_TRUE(LogRecords().empty());
    // Switching the logger off stops exceptions too, unlike the type filter.
    logger->enabled = false;
    Invoke<void>(M("Debug", "LogException", {"exception"}), nullptr,
                 kavrin_exception_from_class_msg(System_InvalidOperationException, "not logged"));
    EXPECT_TRUE(LoggedExceptions().empty());
    // Both settings go back to their defaults before the last check, which also leaves the shared
    // logger as later tests expect it.
    logger->enabled = true;
    logger->typeFilter = LogType::Log;
    Invoke<void>(M("Debug", "LogException", {"exception"}), nullptr, kavrin_exception_from_class_msg(System_InvalidOperationException, "x"));
    EXPECT_EQ(std::vector<std::string>{"InvalidOperationException"}, LoggedExceptions());
}

TEST_F(ScriptLogTest, PlatformFactsAndTheExternalCallText)
{
    struct Row
    {
        int32_t platform;
        int32_t deviceType;
        bool mobile;
        bool console;
    };
    // Device type alone doesn't decide: platform 2 with type 1 is not mobile, while 18 with type 1
    // is. Nor is type 2 enough to rule it out: 11 with type 2 is mobile, 19 with type 2 is not.
    for (Row row : {Row{8, 1, true, false}, {11, 2, true, false}, {18, 1, true, false}, {19, 2, false, false}, {25, 1, false, true},
                    {27, 1, false, true}, {2, 1, false, false}})
    {
        // Both facts are set before either question is asked, since the mobile answer can draw on
        // both.
        StandInPlatform() = row.platform;
        g_DeviceType = row.deviceType;
        EXPECT_EQ(row.mobile, Invoke<bool>(M("Application", "get_isMobilePlatform", {}), nullptr)) << row.platform;
        EXPECT_EQ(row.console, Invoke<bool>(M("Application", "get_isConsolePlatform", {}), nullptr)) << row.platform;
    }
    StandInPlatform() = 8;
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 5));
    int32_t one = 1;
    float half = 0.5f;
    auto* numbers = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 2));
    numbers->data()[0] = 4;
    numbers->data()[1] = -5;
    // An array inside the argument array, to check that nested values are written too. The slots
    // are filled out of order, but the text follows their index.
    args->data()[4] = reinterpret_cast<kavrin::Object*>(numbers);
    args->data()[0] = kavrin_value_box(System_Int32, &one);
    args->data()[1] = reinterpret_cast<kavrin::Object*>(kavrin_string_new("say \"hi\"\n"));
    args->data()[2] = nullptr;
    args->data()[3] = kavrin_value_box(System_Single, &half);
    Invoke<void>(M("Application", "ExternalCall", {"functionName", "args"}), nullptr, kavrin_string_new("f"), args);
    // Quotes and line breaks inside a string are escaped, a null element becomes the word null,
    // and the inner array is put in brackets. The call text ends with a semicolon.
    EXPECT_EQ("f(1,\"say \\\"hi\\\"\\n\",null,0.5,[4,-5]);", g_ExternalCall);
    // A null element is allowed, but a null argument array raises.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] {
                  Invoke<void>(M("Application", "ExternalCall", {"functionName", "args"}), nullptr, kavrin_string_new("f"),
                               static_cast<kavrin::Object*>(nullptr));
              }).type);
}

TEST_F(ScriptLogTest, GoldenStackText)
{
    kavrin::Class* chain = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "StackTests", "Chain");
    kavrin::Object* exception = nullptr;
    int32_t depth = 3;
    // The runtime takes a pointer to a value-type argument, so the address of depth is passed and
    // not a boxed integer.
    void* args[] = {&depth};
    kavrin::Object* text = kavrin_runtime_invoke(kavrin_class_get_method_from_name(chain, "Outer", 1), nullptr, args, &exception);
    ASSERT_EQ(nullptr, exception);
    // The innermost frame comes first, and each line ends with a line break. Parameters show as
    // type names without their namespace. ExtractStackTrace itself is not listed.
    EXPECT_EQ("StackTests.Chain:Inner(String)\nStackTests.Chain:Outer(Int32)\n", Utf8(reinterpret_cast<kavrin::String*>(text)));

    kavrin::Class* noSpace = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "", "NoSpace");
    text = kavrin_runtime_invoke(kavrin_class_get_method_from_name(noSpace, "Plain", 0), nullptr, nullptr, &exception);
    // A class without a namespace is written without a leading dot. Outer also ran here, but it
    // was called directly and opened no frame, so it has no line.
    EXPECT_EQ("StackTests.Chain:Inner(String)\nNoSpace:Plain()\n", Utf8(reinterpret_cast<kavrin::String*>(text)));
}

TEST_F(ScriptLogTest, ExceptionChainTextsInnermostNameAndOuterFramesLast)
{
    // The message is blank on purpose: a message of spaces counts as none, so the result below is
    // the bare type name without a colon.
    kavrin::Object* inner = NewException(System_NullReferenceException, "   ", "I1", nullptr);
    kavrin::Object* middle = NewException(System_ArgumentException, "mid", "M1", inner);
    kavrin::Object* outer = NewException(System_InvalidOperationException, "outer", "O1", middle);
    kavrin::Method* extract = M("StackTraceUtility", "ExtractStringFromExceptionInternal", {"exceptiono", "message", "stackTrace"});
    kavrin::String* message = nullptr;
    kavrin::String* stack = nullptr;
    // The exception is passed as the object itself, while the two output strings are passed by the
    // address of their pointers, which the method fills.
    void* args[] = {outer, &message, &stack};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(extract, nullptr, args, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ("NullReferenceException", Utf8(message));
    // The innermost stack comes first. Each wrapping exception then adds a "Rethrow as" line with
    // its type and message, followed by its own stack: I1, M1, O1.
    EXPECT_EQ("I1\nRethrow as ArgumentException: mid\nM1\nRethrow as InvalidOperationException: outer\nO1\n", Utf8(stack));

    // Null and an object that isn't an exception are both refused with an ArgumentException.
    for (kavrin::Object* bad : {static_cast<kavrin::Object*>(nullptr), reinterpret_cast<kavrin::Object*>(kavrin_string_new("no"))})
    {
        args[0] = bad;
        // Cleared on each round, so the check can't pass on the exception left from the round
        // before.
        exception = nullptr;
        kavrin_runtime_invoke(extract, nullptr, args, &exception);
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("ArgumentException", kavrin_class_get_name(kavrin_object_get_class(exception)));
    }
}

TEST_F(ScriptLogTest, PostprocessCleansFramesAndStopsAtTheMarker)
{
    auto post = M("StackTraceUtility", "PostprocessStacktrace", {"oldString", "stripEngineInternalInformation"});
    // A null stack text gives an empty string instead of raising.
    EXPECT_EQ("", Utf8(Invoke<kavrin::String*>(post, nullptr, static_cast<kavrin::String*>(nullptr), true)));
    // The folder is kept between calls and cut from the file paths that PostprocessStacktrace
    // meets later.
    Invoke<void>(M("StackTraceUtility", "SetProjectFolder", {"folder"}), nullptr, kavrin_string_new("C:\\proj\\"));
    const char* input =
        "  at Foo.Bar:Baz() at: C:\\proj\\Assets\\x.cs:10  \n\n"
        "Game.Loop:Step (0x12ab)\n"
        "System.Thing:Do()\n"
        "ZolvaEngine.Debug:Log(Object)\n"
        "ZolvaEditor.Stuff:Go()\n"
        "After:It()";
    // The first line loses its spaces and leading "at", and its path loses the project folder,
    // gets forward slashes and moves into "(at ...)". The blank line and the "(0x12ab)" address
    // go. Nothing from the Debug:Log line onward is kept.
    EXPECT_EQ("Foo.Bar:Baz() (at Assets/x.cs:10)\nGame.Loop:Step\nSystem.Thing:Do()\n",
              Utf8(Invoke<kavrin::String*>(post, nullptr, kavrin_string_new(input), true)));
    // Without stripping the marker does not stop the walk.
    EXPECT_EQ("ZolvaEditor.Stuff:Go()\nAfter:It()\n",
              Utf8(Invoke<kavrin::String*>(post, nullptr, kavrin_string_new("ZolvaEditor.Stuff:Go()\nAfter:It()"), false)));
    // The folder would otherwise stay set for later tests, so the test replaces its own before
    // leaving.
    Invoke<void>(M("StackTraceUtility", "SetProjectFolder", {"folder"}), nullptr, kavrin_string_new(""));
}

TEST_F(ScriptLogTest, UnhandledExceptionsLogTheirChainThenReachTheCrashPath)
{
    auto registerCatcher = M("UnhandledExceptionHandler", "RegisterUECatcher", {});
    auto* statics = static_cast<kavrin::Object**>(kavrin_class_get_static_data(CoreClass("UnhandledExceptionHandler")));
    // Empties the subscriber list, so the count below depends on this test's two registrations
    // alone.
    statics[1] = nullptr;
    Invoke<void>(registerCatcher, nullptr);
    // Slot 0 keeps the delegate made by the first registration and slot 1 holds the list of
    // subscribers. The second registration must reuse the delegate in slot 0.
    kavrin::Object* cached = statics[0];
    Invoke<void>(registerCatcher, nullptr);
    EXPECT_EQ(cached, statics[0]);
    EXPECT_EQ(2, kavrin_delegate_count(statics[1]));   // the same delegate, subscribed again
    // Goes back to a single subscription before an exception is raised.
    statics[1] = cached;

    g_CrashReport.clear();
    kavrin::Object* inner = NewException(System_ArgumentException, "inner", "I", nullptr);
    kavrin::Object* outer = NewException(System_InvalidOperationException, "outer", "O", inner);
    Invoke<void>(M("UnhandledExceptionHandler", "RaiseUnhandledException", {"exception"}), nullptr, outer);
    // The outer exception is logged first and then its inner one.
    EXPECT_EQ((std::vector<std::string>{"InvalidOperationException", "ArgumentException"}), LoggedExceptions());
    // The crash path gets the outer exception alone: its type name without the namespace, its
    // message and its stack.
    EXPECT_EQ((std::vector<std::string>{"InvalidOperationException", "outer", "O"}), g_CrashReport);

    // The event argument is a string here, not an exception. The crash path is still called:
    // g_CrashReport held the earlier report until then, so the new texts prove a second call.
    Invoke<void>(M("UnhandledExceptionHandler", "OnUnhandledException", {"sender", "args"}), nullptr,
                 static_cast<kavrin::Object*>(nullptr), reinterpret_cast<kavrin::Object*>(kavrin_string_new("not an exception")));
    EXPECT_EQ((std::vector<std::string>{"<null>", "<null>", "<null>"}), g_CrashReport);
}

TEST_F(ScriptLogTest, TheLogWriterPrintsWhatIsWrittenAndChecksItsBuffer)
{
    g_Written.clear();
    // Init prepares the writer that get_ConsoleOutput returns, so it has to run first.
    Invoke<void>(M("ClassLibraryInitializer", "Init", {}), nullptr);
    kavrin::Object* writer = Invoke<kavrin::Object*>(M("ZolvaLogWriter", "get_ConsoleOutput", {}), nullptr);
    ASSERT_NE(nullptr, writer);
    Invoke<void>(M("ZolvaLogWriter", "Write", {"s"}), writer, static_cast<kavrin::String*>(nullptr));
    // Writing a null string passes nothing on to the native log. The list was cleared before Init,
    // so this also shows that Init wrote nothing.
    EXPECT_TRUE(g_Written.empty());
    Invoke<void>(M("ZolvaLogWriter", "Write", {"s"}), writer, kavrin_string_new("line\n"));
    // The parameter names pick the overload: "s" takes a string, "value" a single character, and
    // the third form a part of a buffer. The character arrives as a string of length one.
    Invoke<void>(M("ZolvaLogWriter", "Write", {"value"}), writer, u'x');
    auto* buffer = reinterpret_cast<kavrin::ArrayOf<char16_t>*>(kavrin_array_new(System_Char, 4));
    const char16_t text[] = u"abcd";
    for (int i = 0; i < 4; ++i)
        buffer->data()[i] = text[i];
    // Index 1 and count 2 select "bc" from "abcd", and they arrive as one string, not as separate
    // characters.
    Invoke<void>(M("ZolvaLogWriter", "Write", {"buffer", "index", "count"}), writer, buffer, 1, 2);
    EXPECT_EQ((std::vector<std::string>{"line\n", "x", "bc"}), g_Written);
    // Index 3 is valid by itself, but 3 + 2 = 5 goes past the four characters, so the sum has to
    // be checked as well.
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedBy([&] { Invoke<void>(M("ZolvaLogWriter", "Write", {"buffer", "index", "count"}), writer, buffer, 3, 2); }).type);
    // A negative index is refused even though -1 + 1 = 0 lies within the buffer.
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedBy([&] { Invoke<void>(M("ZolvaLogWriter", "Write", {"buffer", "index", "count"}), writer, buffer, -1, 1); }).type);
}
}
