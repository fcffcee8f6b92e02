#pragma once

// Calls script members through the runtime's invoke entry, as native code does: members found by
// class, name and parameter names (overloads differ in those), values passed by address, results
// unboxed, raised exceptions turned into a C++ value the test can inspect.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Runtime/Scripting/ScriptingBindingList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <vector>
#include <string>
#include <tuple>
#include <type_traits>

namespace scripttest
{
struct Raised : std::exception
{
    Raised() = default;
    Raised(std::string t, std::string m) : type(std::move(t)), message(std::move(m)), text(type + ": " + message) {}
    const char* what() const noexcept override { return text.c_str(); }
    std::string type;
    std::string message;
    std::string text;
};

inline std::string Utf8(kavrin::String* string)
{
    if (string == nullptr)
        return "<null>";
    size_t length = 0;
    char* text = kavrin_string_to_utf8(string, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

inline kavrin::Class* CoreClass(const char* nameSpace, const char* name)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), nameSpace, name);
    EXPECT_NE(nullptr, klass) << nameSpace << "." << name;
    return klass;
}

inline kavrin::Class* CoreClass(const char* name) { return CoreClass("ZolvaEngine", name); }

// The member `name` of `klass` whose parameters carry exactly these names.
inline kavrin::Method* FindMember(kavrin::Class* klass, const char* name, std::initializer_list<const char*> params)
{
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(kavrin_method_get_name(method), name) != 0 || kavrin_method_get_param_count(method) != (int)params.size())
            continue;
        int i = 0;
        bool same = true;
        for (const char* param : params)
            same = same && std::strcmp(kavrin_method_get_param_name(method, i++), param) == 0;
        if (same)
            return method;
    }
    ADD_FAILURE() << "no member " << name << " with those parameters";
    return nullptr;
}

template <class T>
void* Slot(T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const void*>(value));
    else
        return &value;
}

// The member of the core-module class `klass` (in namespace ZolvaEngine) with these parameter names.
inline kavrin::Method* M(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return FindMember(CoreClass(klass), name, params);
}

// A nested class of a core-module class ("Application", "LogCallback").
inline kavrin::Class* NestedClass(const char* outer, const char* name)
{
    void* iterator = nullptr;
    while (kavrin::Class* klass = kavrin_class_get_nested_types(CoreClass(outer), &iterator))
        if (std::strcmp(kavrin_class_get_name(klass), name) == 0)
            return klass;
    ADD_FAILURE() << "no nested class " << outer << "/" << name;
    return nullptr;
}

// Invokes and returns R (a value unboxed, a reference as is); a raised exception is thrown as Raised.
template <class R, class... A>
R Invoke(kavrin::Method* method, void* self, A... args)
{
    std::tuple<A...> values{args...};
    void* params[sizeof...(A) + 1] = {};
    std::apply([&](auto&... value) {
        int i = 0;
        // Values travel by address, references as they are.
        ((params[i++] = Slot(value)), ...);
    }, values);
    kavrin::Object* exception = nullptr;
    kavrin::Object* result = kavrin_runtime_invoke(method, self, params, &exception);
    if (exception != nullptr)
        throw Raised{kavrin_class_get_full_name(kavrin_object_get_class(exception)), Utf8(kavrin_exception_get_message(exception))};
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(result);
    else
    {
        EXPECT_NE(nullptr, result);
        R value{};
        if (result != nullptr)
            std::memcpy(&value, kavrin::ObjectData(result), sizeof(R));
        return value;
    }
}

// The exception a call raises ("" when none).
template <class F>
Raised RaisedBy(F call)
{
    try
    {
        call();
    }
    catch (const Raised& raised)
    {
        return raised;
    }
    return {};
}

// The class name of what a native call raised, a managed exception or a Raised ("" when nothing).
template <class F>
std::string RaisedClassName(F&& call)
{
    try
    {
        call();
    }
    catch (const kavrin::ManagedException& e)
    {
        return kavrin_class_get_full_name(kavrin_object_get_class(e.exception()));
    }
    catch (const Raised& raised)
    {
        return raised.type;
    }
    return "";
}

// Runs a routine the way the scheduler does, a yielded routine of the same class to its own end
// first; returns the steps taken (its own and the nested ones'). A null routine takes none.
inline int RunRoutineToEnd(kavrin::IEnumerator* routine)
{
    if (routine == nullptr)
        return 0;
    kavrin::Class* klass = kavrin_object_get_class(&routine->header);
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(klass, "MoveNext", 0);
    kavrin::Method* current = kavrin_class_get_method_from_name(klass, "get_Current", 0);
    int steps = 0;
    while (Invoke<bool>(moveNext, routine))
    {
        ++steps;
        kavrin::Object* yielded = Invoke<kavrin::Object*>(current, routine);
        if (yielded != nullptr && kavrin_object_get_class(yielded) == klass)
            steps += RunRoutineToEnd(reinterpret_cast<kavrin::IEnumerator*>(yielded));
    }
    return steps;
}

// ---- the binding list's coverage ----

// The listed bindings of these classes ("ZolvaEngine.Camera", ...): how many are listed, and those
// that resolve to no native or still answer with the shared not-implemented one.
struct BindingCoverage
{
    int listed = 0;
    std::vector<std::string> unimplemented;
};
inline BindingCoverage CoverageOfBindings(std::initializer_list<const char*> classes)
{
    BindingCoverage coverage;
    size_t count = 0;
    const char* const* names = GetScriptingBindingNames(&count);
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = names[i];
        const std::string owner = name.substr(0, name.find("::"));
        bool ours = false;
        for (const char* klass : classes)
            ours = ours || owner == klass;
        if (!ours)
            continue;
        ++coverage.listed;
        const kavrin::Native* native = kavrin_lookup_native(name.c_str());
        if (native == nullptr || native->function == GetUnavailableBindingNative().function)
            coverage.unimplemented.push_back(name);
    }
    return coverage;
}

// ---- a stand-in for the platform code: one native for every test of the process ----

// The code Application.get_platform answers (8, the phone platform, unless a test changes it).
inline int32_t& StandInPlatform()
{
    static int32_t platform = 8;
    return platform;
}
inline int32_t StandInPlatformNative() { return StandInPlatform(); }
// Registers the stand-in once; binding sites keep the first native they resolve, so every test
// that varies the platform goes through this one.
void InstallPlatformStandIn();

// ---- a stand-in for the native log: one sink for every test of the process ----

struct LogRecord
{
    int32_t type;
    std::string text;
    kavrin::Object* context;
};

inline std::vector<LogRecord>& LogRecords()
{
    static std::vector<LogRecord> records;
    return records;
}

// What the native log does after recording (the tests of the log road send records back to script).
inline std::function<void(const LogRecord&)>& LogForward()
{
    static std::function<void(const LogRecord&)> forward;
    return forward;
}

inline void SinkInternalLog(int32_t type, kavrin::String* text, kavrin::Object* context)
{
    LogRecords().push_back({type, Utf8(text), context});
    if (LogForward())
        LogForward()(LogRecords().back());
}

inline std::vector<std::string>& LoggedExceptions()
{
    static std::vector<std::string> names;
    return names;
}

inline void SinkInternalLogException(kavrin::Object* exception, kavrin::Object*)
{
    LoggedExceptions().push_back(exception ? kavrin_class_get_name(kavrin_object_get_class(exception)) : "<null>");
}

// Registers the sink under the log bindings (once: a binding caches its native at first use).
void InstallLogSink();

// ---- stand-ins for an engine object's name and text: one native each for the process ----

// What the name and text natives answer; a test sets its own (the defaults answer
// "stand-in name" and "stand-in text").
std::function<kavrin::String*(kavrin::Object*)>& ObjectNameAnswer();
std::function<kavrin::String*(kavrin::Object*)>& ObjectTextAnswer();
// Registers both natives (once).
void InstallObjectTextStandIns();

// ---- a stand-in for the lookup of engine objects by instance id: one native for the process ----

// What Object.FindObjectFromInstanceID answers (every binding site of the text shares one cache
// slot, so the object tests and the hit records' collider lookups share this stand-in); the
// default finds nothing.
std::function<kavrin::Object*(int32_t)>& InstanceLookupAnswer();
// Registers the native (once).
void InstallInstanceLookupStandIn();

// ---- a stand-in for the device's format support: one native for the process ----

// What SystemInfo.IsFormatSupported answers (format, usage); a test sets its own (the default
// supports format 4 only).
std::function<bool(int32_t, int32_t)>& FormatSupportAnswer();
// Registers the native (once).
void InstallFormatSupportStandIn();

// ---- stand-ins for making a 2D texture: one native each for the process ----

// What "GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat" and
// "Texture2D::Internal_CreateImpl" answer; a test sets its own in its set-up (the defaults: the
// format as given, and a creation that succeeds without a native texture).
std::function<int32_t(int32_t, bool)>& GraphicsFormatAnswer();
std::function<bool(kavrin::Object*, int32_t, int32_t, int32_t, int32_t, intptr_t)>& Texture2DCreateAnswer();
// Registers both natives (once).
void InstallTexture2DCreationStandIns();
}
