// ZolvaEngine.Application: process facts, the frame-rate target and URL opening (bindings), and the
// process events native code raises by name: log records, low memory, the quit question and the
// quit itself, and the moment before rendering.

#include "Scripts/Engine/CoreModule/Application.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/SceneLoading.h"

#include <cmath>
#include <cstdio>
#include <string>

// Passes process queries and commands to native code through bindings, and turns calls raised by
// native code into delegate calls on handlers kept in one block of statics. Log handlers are added
// and removed by rebuilding a delegate chain, and the single-handler registration is built on
// those same functions. ExternalCall renders its arguments recursively as script text and hands
// the finished statement to native code, while the level methods forward to the scene loader with
// fixed flags. The class table at the end publishes the functions under their script names, so a
// changed signature has to be changed there too.
KAVRIN_DECLARE_CLASS(ZolvaEngine_BeforeRenderHelper);

namespace ZolvaEngine
{
// Adds no data, only a distinct type. The delegate must stay the first member, because the code
// casts between the callback, the delegate and the plain object.
struct WantsToQuitCallback { kavrin::corlib::Delegate base; };
struct QuittingCallback { kavrin::corlib::Delegate base; };

// Declared outside the unnamed namespace below; inside it, the name would have internal linkage
// and could not refer to a definition in another source file.
void BeforeRenderHelper_Invoke();

namespace
{
using kavrin::String;
using Delegate = kavrin::corlib::Delegate;

// The text names the script method and its parameter types; the C++ signature that follows has to
// describe the same call, so the two are changed together.
KAVRIN_EXTERN(Application_get_isPlaying, "ZolvaEngine.Application::get_isPlaying()", bool());
KAVRIN_EXTERN(Application_get_platform, "ZolvaEngine.Application::get_platform()", int32_t());
KAVRIN_EXTERN(Application_get_streamingAssetsPath, "ZolvaEngine.Application::get_streamingAssetsPath()", String*());
KAVRIN_EXTERN(Application_get_persistentDataPath, "ZolvaEngine.Application::get_persistentDataPath()", String*());
KAVRIN_EXTERN(Application_Internal_ExternalCall, "ZolvaEngine.Application::Internal_ExternalCall(System.String)", void(String*));
KAVRIN_EXTERN(Application_get_version, "ZolvaEngine.Application::get_version()", String*());
KAVRIN_EXTERN(Application_OpenURL, "ZolvaEngine.Application::OpenURL(System.String)", void(String*));
KAVRIN_EXTERN(Application_set_targetFrameRate, "ZolvaEngine.Application::set_targetFrameRate(System.Int32)", void(int32_t));
KAVRIN_EXTERN(Application_get_systemLanguage, "ZolvaEngine.Application::get_systemLanguage()", int32_t());
KAVRIN_EXTERN(Application_SetLogCallbackDefined, "ZolvaEngine.Application::SetLogCallbackDefined(System.Boolean)", void(bool));
KAVRIN_EXTERN(Application_set_backgroundLoadingPriority,
              "ZolvaEngine.Application::set_backgroundLoadingPriority(ZolvaEngine.ThreadPriority)", void(ThreadPriority));
KAVRIN_EXTERN(Application_get_internetReachability, "ZolvaEngine.Application::get_internetReachability()", int32_t());
KAVRIN_EXTERN(SystemInfo_get_deviceType, "ZolvaEngine.SystemInfo::GetDeviceType()", int32_t());

// A null field means that nobody is subscribed, and the code that raises each event treats it that
// way.
struct ApplicationStatics
{
    LowMemoryCallback* lowMemory;
    // Called only for records logged on the main thread.
    LogCallback* logMessageReceived;
    // Called for records from whichever thread logged them, the main one included, so its handlers
    // must be prepared to run off the main thread.
    LogCallback* logMessageReceivedThreaded;
    WantsToQuitCallback* wantsToQuit;
    QuittingCallback* quitting;
    // The handler last given to SetLogCallback, remembered so that the next registration can
    // withdraw it. It is also part of one of the two chains above.
    LogCallback* registeredLogCallback;
};
ApplicationStatics* AppStatics() { return kavrin::ClassStatics<ApplicationStatics>(ZolvaEngine_Application); }

constexpr int32_t kPlatformIPhone = 8;
constexpr int32_t kPlatformAndroid = 11;
// The message of the exception raised by the two unsupported getters further down.
constexpr const char kObsoleteMessage[] = "This member is no longer supported by the player.";


// Returns the new chain and leaves storing it to the caller. Although T is a template parameter,
// the check below is against LogCallback, so another delegate type would need a check of its own.
template <class T>
T* Combined(T* current, T* added)
{
    kavrin::Object* result = kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(current), reinterpret_cast<kavrin::Object*>(added));
    // The result must still be a log callback.
    if (result != nullptr)
        kavrin_object_castclass(result, ZolvaEngine_Application_LogCallback);
    return reinterpret_cast<T*>(result);
}

// The caller stores the result back into the field it read. Unlike Combined it makes no class
// check.
template <class T>
T* Removed(T* current, T* removed)
{
    return reinterpret_cast<T*>(kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(current), reinterpret_cast<kavrin::Object*>(removed)));
}

// Two platforms are mobile by number alone. The numbers 18, 19 and 20 cover more than one kind of
// device, so for them the device type decides: 19 with device type 1 gives true, 19 with any other
// type false. Platform 11 gives true without the device being asked.
bool Application_get_isMobilePlatform()
{
    const int32_t platform = Application_get_platform();
    if (platform == kPlatformIPhone || platform == kPlatformAndroid)
        return true;
    if (platform == 18 || platform == 19 || platform == 20)
        return SystemInfo_get_deviceType() == 1;
    return false;
}

bool Application_get_isConsolePlatform()
{
    const int32_t platform = Application_get_platform();
    return platform == 25 || platform == 27;
}

// A constant, with no native call behind it.
bool Application_get_isEditor() { return false; }

void Application_CallLowMemory()
{
    // The field is read once into a local, so the handler that was tested is the one invoked.
    if (LowMemoryCallback* handler = AppStatics()->lowMemory)
        kavrin::InvokeDelegate<void>(&handler->base);
}

// Each subscriber in turn; the first refusal ends the question. A failing subscriber is logged and
// the next one asked.
bool Application_Internal_ApplicationWantsToQuit()
{
    // The chain is read once here. Script delegates do not change after creation, so a subscriber
    // that adds or removes handlers while being asked does not disturb the loop.
    WantsToQuitCallback* handlers = AppStatics()->wantsToQuit;
    // With nobody to object, quitting is allowed.
    if (handlers == nullptr)
        return true;
    // A combined delegate keeps its parts in this array, while a single one has none and is its
    // own only entry. So three subscribers give a count of 3, and a lone one a count of 1 with the
    // delegate itself asked.
    kavrin::ArrayOf<Delegate*>* list = handlers->base.delegates;
    const uint32_t count = list ? list->length : 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        Delegate* entry = list ? list->data()[i] : &handlers->base;
        // Cleared for each subscriber, so a failure of one is not taken for a failure of the next.
        kavrin::Object* exception = nullptr;
        kavrin::Object* answer = kavrin_delegate_invoke(reinterpret_cast<kavrin::Object*>(entry), nullptr, &exception);
        if (exception != nullptr)
        {
            // Script code may throw an object that does not derive from System.Exception. Such an
            // object cannot be logged as one and is raised again, which ends the question without
            // an answer.
            if (!kavrin_class_has_parent(kavrin_object_get_class(exception), System_Exception))
                kavrin_raise_exception(exception);
            Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(exception));
            // A failure counts as neither consent nor refusal. If the first subscriber throws and
            // the second returns false, the result is false; if the second returns true, it is
            // true.
            continue;
        }
        // The answer is a boxed bool that has to be unwrapped. A missing answer does not block
        // quitting.
        if (answer != nullptr && !*static_cast<bool*>(kavrin::ObjectData(answer)))
            return false;
    }
    return true;
}

void Application_Internal_ApplicationQuit()
{
    // Invoked as one chain, without the per-subscriber handling of exceptions that the quit
    // question has.
    if (QuittingCallback* handler = AppStatics()->quitting)
        kavrin::InvokeDelegate<void>(&handler->base);
}

void Application_InvokeOnBeforeRender() { BeforeRenderHelper_Invoke(); }

// Keeps at most one handler registered by this route, separate from those that subscribe to the
// events directly. Passing null only withdraws the previous one.
void Application_SetLogCallback(LogCallback* handler, bool threaded)
{
    ApplicationStatics* statics = AppStatics();
    if (statics->registeredLogCallback != nullptr)
    {
        // Which of the two events the old handler was added to is not remembered, so it is taken
        // out of both. This must happen before the field is overwritten below, or the old handler
        // could no longer be found.
        Application_remove_logMessageReceived(statics->registeredLogCallback);
        Application_remove_logMessageReceivedThreaded(statics->registeredLogCallback);
    }
    // Stored before the null test, so that withdrawing a handler also empties the field and a
    // later call does not try to remove it again.
    statics->registeredLogCallback = handler;
    if (handler == nullptr)
        return;
    if (threaded)
        Application_add_logMessageReceivedThreaded(handler);
    else
        Application_add_logMessageReceived(handler);
}

// Registers for the main-thread event; the threaded one is chosen only through the flag of
// SetLogCallback.
void Application_RegisterLogCallback(LogCallback* handler) { Application_SetLogCallback(handler, false); }

// ---- the script-literal text of ExternalCall ----

std::string Quoted(const std::string& text)
{
    // Adds the two quotes and nothing else, hence the reserve of size + 2. The string branch of
    // ToScriptLiteral escapes its text before coming here.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Tries 1 to 17 significant digits and keeps the first text that parses back to the same double;
// 17 are enough for any finite double. 0.5 stops at one digit as "0.5", and 100 stops there too,
// as "1e+02". A float is widened first, so 0.1f needs all 17 digits and becomes
// 0.10000000149011612.
std::string FloatLiteral(double value)
{
    // The longest result has a sign, 17 digits, a point and a five-character exponent, 24
    // characters in all, so nothing is cut off.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    // The shortest text that reads back as the same value.
    for (int digits = 1; digits <= 17; ++digits)
    {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

// Chooses by exact class, boxed numbers being read straight from the object's data. Arrays recurse
// into their elements, and a class without a branch of its own is first turned into text.
std::string ToScriptLiteral(kavrin::Object* value)
{
    if (value == nullptr)
        return "null";
    kavrin::Class* klass = kavrin_object_get_class(value);
    void* data = kavrin::ObjectData(value);
    if (klass == System_String)
    {
        // Five escapes, the backslash first so the later ones are not escaped twice.
        std::string text = ScriptText(reinterpret_cast<String*>(value));
        text = ReplacedText(text, "\\", "\\\\");
        text = ReplacedText(text, "\"", "\\\"");
        text = ReplacedText(text, "\n", "\\n");
        text = ReplacedText(text, "\r", "\\r");
        text = ReplacedText(text, "\t", "\\t");
        return Quoted(text);
    }
    if (klass == System_Int32)
        return std::to_string(*static_cast<int32_t*>(data));
    if (klass == System_UInt32)
        return std::to_string(*static_cast<uint32_t*>(data));
    if (klass == System_Byte)
        return std::to_string(*static_cast<uint8_t*>(data));
    if (klass == System_Int16)
        return std::to_string(*static_cast<int16_t*>(data));
    if (klass == System_UInt16)
        return std::to_string(*static_cast<uint16_t*>(data));
    // Widened to double on the way in, so the digits printed are those of the float's exact value,
    // not the shorter text that would identify it as a float.
    if (klass == System_Single)
        return FloatLiteral(*static_cast<float*>(data));
    if (klass == System_Double)
        return FloatLiteral(*static_cast<double*>(data));
    if (klass == System_Char)
    {
        const char16_t c = *static_cast<char16_t*>(data);
        // The double quote is the one character written between single quotes, with a backslash
        // before it; others go through Quoted, so x becomes "x" with its quotes.
        if (c == u'"')
            return "'\\\"'";
        // The single UTF-16 unit is wrapped in a script string so that it takes the same text
        // conversion as the other strings.
        return Quoted(ScriptText(kavrin_string_new_utf16(&c, 1)));
    }
    // Gives a bracketed list with commas between elements: the integers 1 and 2 become [1,2], an
    // empty array becomes [], and an array inside an array becomes a nested list.
    if (kavrin_class_is_subclass_of(klass, System_Array, false))
    {
        // Elements of a value array are boxed one by one; references are taken as they are.
        auto* array = reinterpret_cast<kavrin::Array*>(value);
        kavrin::Class* element = kavrin_class_get_element_class(klass);
        const bool values = element != nullptr && kavrin_class_is_valuetype(element);
        const int32_t size = kavrin_array_element_size(klass);
        std::string text = "[";
        for (uint32_t i = 0; i < array->length; ++i)
        {
            if (i > 0)
                text += ',';
            // Boxing gives each value an object with a class, which the recursive call needs in
            // order to choose its branch. The index is widened before it is multiplied, so the
            // byte offset is not computed in 32 bits where size_t is larger.
            text += ToScriptLiteral(values ? kavrin_value_box(element, kavrin::ArrayElements<char>(array) + static_cast<size_t>(i) * size)
                                           : kavrin_array_get_ref(array, i));
        }
        text += ']';
        return text;
    }
    // Values without a branch above, such as a Boolean or a 64-bit integer, end here. Their text
    // passes through this function again as a string object, so it is escaped and quoted like
    // other strings.
    return ToScriptLiteral(reinterpret_cast<kavrin::Object*>(ObjectText(value)));
}

// Builds one complete statement: the name Foo with the integer 1 and the string a gives
// Foo(1,"a"); and an empty argument array gives Foo();
String* Application_BuildExternalCallText(String* functionName, kavrin::ArrayOf<kavrin::Object*>* args)
{
    std::string text = ScriptText(functionName);
    text += '(';
    // A missing array is an error, not an empty argument list, and it raises the same exception
    // script code would get from using null.
    if (args == nullptr)
        kavrin_raise_null_reference();
    for (uint32_t i = 0; i < args->length; ++i)
    {
        if (i > 0)
            text += ',';
        text += ToScriptLiteral(args->data()[i]);
    }
    text += ");";
    return kavrin_string_new(text.c_str());
}

void Application_ExternalCall(String* functionName, kavrin::ArrayOf<kavrin::Object*>* args)
{
    Application_Internal_ExternalCall(Application_BuildExternalCallText(functionName, args));
}

// ---- level forwarders to the scene manager ----

int32_t Application_get_loadedLevel() { return ActiveSceneBuildIndex(); }
String* Application_get_loadedLevelName() { return ActiveSceneName(); }
// The forwarders pass either a name with index -1 or a null name with an index, so that only one
// of the two selects the scene. The third argument is true only for the additive load; the fourth
// is true only for the two LoadLevel forms, which return no operation to wait on.
void Application_LoadLevel(int32_t index) { LoadSceneByNameOrIndex(nullptr, index, false, true); }
void Application_LoadLevelByName(String* name) { LoadSceneByNameOrIndex(name, -1, false, true); }
AsyncOperation* Application_LoadLevelAsync(int32_t index) { return LoadSceneByNameOrIndex(nullptr, index, false, false); }
AsyncOperation* Application_LoadLevelAsyncByName(String* levelName) { return LoadSceneByNameOrIndex(levelName, -1, false, false); }
AsyncOperation* Application_LoadLevelAdditiveAsync(String* levelName) { return LoadSceneByNameOrIndex(levelName, -1, true, false); }
// With three scenes in the build, 0 to 2 are accepted, while -1 and 3 are refused.
bool Application_CanLoadLevel(int32_t index) { return index >= 0 && index < SceneCountInBuildSettings(); }

// Declared void although it is published as a getter, because it raises an exception and never
// produces a value; the next one works the same way.
void Application_get_isLoadingLevel() { kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotSupportedException, kObsoleteMessage)); }
void Application_get_levelCount() { kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotSupportedException, kObsoleteMessage)); }
}

void Application_add_logMessageReceived(LogCallback* handler)
{
    // The chain is stored before native code is told that a callback exists, so a record forwarded
    // right after that finds the handler in place.
    AppStatics()->logMessageReceived = Combined(AppStatics()->logMessageReceived, handler);
    Application_SetLogCallbackDefined(true);
}

void Application_remove_logMessageReceived(LogCallback* handler)
{
    // The native flag is left as it is. Once the last handler is gone, records that still arrive
    // find a null field in CallLogCallback and go nowhere.
    AppStatics()->logMessageReceived = Removed(AppStatics()->logMessageReceived, handler);
}

void Application_add_logMessageReceivedThreaded(LogCallback* handler)
{
    // A separate chain from the main-thread event: a handler added to both is called twice for a
    // record logged on the main thread.
    AppStatics()->logMessageReceivedThreaded = Combined(AppStatics()->logMessageReceivedThreaded, handler);
    Application_SetLogCallbackDefined(true);
}

void Application_remove_logMessageReceivedThreaded(LogCallback* handler)
{
    // Affects this chain alone; a handler that is also subscribed to the main-thread event stays
    // there.
    AppStatics()->logMessageReceivedThreaded = Removed(AppStatics()->logMessageReceivedThreaded, handler);
}

// The main-thread event first, then the threaded one; a record from another thread reaches only
// the threaded event. Each field is read once, so a concurrent change is seen whole or not at all.
void Application_CallLogCallback(String* logString, String* stackTrace, int32_t type, bool invokedOnMainThread)
{
    // The type arrives from native code as a plain integer and is cast to LogType without a range
    // check, so handlers see whatever number was sent.
    if (invokedOnMainThread)
        if (LogCallback* handler = AppStatics()->logMessageReceived)
            kavrin::InvokeDelegate<void>(&handler->base, logString, stackTrace, static_cast<LogType>(type));
    if (LogCallback* threaded = AppStatics()->logMessageReceivedThreaded)
        kavrin::InvokeDelegate<void>(&threaded->base, logString, stackTrace, static_cast<LogType>(type));
}

// The binding itself sits in the unnamed namespace and cannot be reached from other source files;
// this wrapper gives them a name they can link to.
kavrin::String* Application_Version() { return Application_get_version(); }
}

using namespace ZolvaEngine;

// The signature at the end must agree with the arguments that CallLogCallback passes: two strings,
// then the log type.
KAVRIN_DELEGATE(ZolvaEngine_Application_LogCallback, LogCallback, kCoreModuleAssembly, "public sealed class ZolvaEngine.Application/LogCallback",
                void(String*, String*, LogType))
KAVRIN_DELEGATE(ZolvaEngine_Application_LowMemoryCallback, LowMemoryCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Application/LowMemoryCallback", void())
KAVRIN_DELEGATE(ZolvaEngine_Application_WantsToQuitCallback, WantsToQuitCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Application/WantsToQuitCallback", bool())
KAVRIN_DELEGATE(ZolvaEngine_Application_QuittingCallback, QuittingCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.Application/QuittingCallback", void())

KAVRIN_BEGIN_CLASS(ZolvaEngine_Application, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.Application")
    KAVRIN_STATICS(ApplicationStatics)
    KAVRIN_STATIC_FIELD(lowMemory, "private static")
    KAVRIN_STATIC_FIELD(logMessageReceived, "private static")
    KAVRIN_STATIC_FIELD(logMessageReceivedThreaded, "private static")
    KAVRIN_STATIC_FIELD(wantsToQuit, "private static")
    KAVRIN_STATIC_FIELD(quitting, "private static")
    KAVRIN_STATIC_FIELD(registeredLogCallback, "private static")
    KAVRIN_METHOD(Application_get_isPlaying, "public static get_isPlaying()")
    KAVRIN_METHOD(Application_get_isMobilePlatform, "public static get_isMobilePlatform()")
    KAVRIN_METHOD(Application_get_isConsolePlatform, "public static get_isConsolePlatform()")
    KAVRIN_METHOD(Application_get_isEditor, "public static get_isEditor()")
    KAVRIN_METHOD(Application_get_platform, "public static get_platform()")
    KAVRIN_METHOD(Application_get_streamingAssetsPath, "public static get_streamingAssetsPath()")
    KAVRIN_METHOD(Application_get_persistentDataPath, "public static get_persistentDataPath()")
    KAVRIN_METHOD(Application_ExternalCall, "public static ExternalCall(functionName, args)")
    KAVRIN_METHOD(Application_Internal_ExternalCall, "private static Internal_ExternalCall(script)")
    KAVRIN_METHOD(Application_BuildExternalCallText, "private static BuildExternalCallText(functionName, args)")
    KAVRIN_METHOD(Application_get_version, "public static get_version()")
    KAVRIN_METHOD(Application_OpenURL, "public static OpenURL(url)")
    KAVRIN_METHOD(Application_set_targetFrameRate, "public static set_targetFrameRate(value)")
    KAVRIN_METHOD(Application_get_systemLanguage, "public static get_systemLanguage()")
    KAVRIN_METHOD(Application_SetLogCallbackDefined, "private static SetLogCallbackDefined(defined)")
    KAVRIN_METHOD(Application_set_backgroundLoadingPriority, "public static set_backgroundLoadingPriority(value)")
    KAVRIN_METHOD(Application_get_internetReachability, "public static get_internetReachability()")
    KAVRIN_METHOD(Application_CallLowMemory, "private static CallLowMemory()")
    KAVRIN_METHOD(Application_add_logMessageReceived, "public static add_logMessageReceived(value)")
    KAVRIN_METHOD(Application_remove_logMessageReceived, "public static remove_logMessageReceived(value)")
    KAVRIN_METHOD(Application_add_logMessageReceivedThreaded, "public static add_logMessageReceivedThreaded(value)")
    KAVRIN_METHOD(Application_remove_logMessageReceivedThreaded, "public static remove_logMessageReceivedThreaded(value)")
    KAVRIN_METHOD(Application_CallLogCallback, "private static CallLogCallback(logString, stackTrace, type, invokedOnMainThread)")
    KAVRIN_METHOD(Application_Internal_ApplicationWantsToQuit, "private static Internal_ApplicationWantsToQuit()")
    KAVRIN_METHOD(Application_Internal_ApplicationQuit, "private static Internal_ApplicationQuit()")
    KAVRIN_METHOD(Application_InvokeOnBeforeRender, "private static InvokeOnBeforeRender()")
    KAVRIN_METHOD(Application_RegisterLogCallback, "public static RegisterLogCallback(handler)")
    KAVRIN_METHOD(Application_SetLogCallback, "private static SetLogCallback(handler, threaded)")
    KAVRIN_METHOD(Application_get_loadedLevel, "public static get_loadedLevel()")
    KAVRIN_METHOD(Application_get_loadedLevelName, "public static get_loadedLevelName()")
    KAVRIN_METHOD(Application_LoadLevel, "public static LoadLevel(index)")
    KAVRIN_METHOD(Application_LoadLevelByName, "public static LoadLevel(name)")
    KAVRIN_METHOD(Application_LoadLevelAsync, "public static LoadLevelAsync(index)")
    KAVRIN_METHOD(Application_LoadLevelAsyncByName, "public static LoadLevelAsync(levelName)")
    KAVRIN_METHOD(Application_LoadLevelAdditiveAsync, "public static LoadLevelAdditiveAsync(levelName)")
    KAVRIN_METHOD(Application_CanLoadLevel, "public static CanLoadLevel(index)")
    KAVRIN_METHOD(Application_get_isLoadingLevel, "public static get_isLoadingLevel()")
    KAVRIN_METHOD(Application_get_levelCount, "public static get_levelCount()")
KAVRIN_END_CLASS()
