/*
 * Gets script stack traces as text for log entries and for managed exceptions, by calling
 * script-side methods. Both paths end in the same postprocessing step, which turns a raw trace
 * into a stripped one. That step and the exception extraction use two method pointers held in
 * atomics, and while a pointer is null its step is skipped. Failures inside the script calls end
 * here as a console line or an error record and are not passed on to the caller.
 */
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>

namespace
{
    // Log entries keep their trace as the script layer gave it, without the source position.
    const int kLogModeNoSourcePosition = 0x4000;

    // Set on the main thread when the core class table is filled; read by whatever thread logs.
    std::atomic<ScriptingMethodPtr> g_PostprocessStacktrace{nullptr};
    std::atomic<ScriptingMethodPtr> g_ExtractStringFromException{nullptr};
}

void SetStackTraceUtilityMethods(ScriptingMethodPtr postprocessStacktrace,
                                 ScriptingMethodPtr extractStringFromExceptionInternal)
{
    // The release store pairs with the acquire load in the readers, so a thread that sees the
    // pointer also sees what was written before it. The two stores are independent: a reader may
    // find one method set and the other still null, so each reader checks its own.
    g_PostprocessStacktrace.store(postprocessStacktrace, std::memory_order_release);
    g_ExtractStringFromException.store(extractStringFromExceptionInternal, std::memory_order_release);
}

void GetScriptingStackTraceForLog(const core::string&, core::string& strippedStackTrace, core::string& stackTrace,
                                  int, core::string& file, int& line, int mode, int)
{
    if (mode & kLogModeNoStackTrace)
        return;
    // Managed code may only run on a thread the runtime knows. On other threads the outputs keep
    // what the caller put in them.
    if (!ScriptingThreadIsAttached())
        return;
    ScriptingClassPtr utility = FindScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "StackTraceUtility");
    if (utility == nullptr)
        return;
    ScriptingMethodPtr extract = ScriptingClassFindMethod(utility, "ExtractStackTrace", 0, kMethodSearchAny);
    if (extract == nullptr)
        return;

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = kavrin_runtime_invoke(extract, nullptr, nullptr, &exception);
    if (exception != nullptr)
    {
        PrintfConsole("Failed to extract Kavrin stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(result));
    if (stackTrace.empty())
        return;
    if (!(mode & kLogModeNoSourcePosition))
        stackTrace = FormatString("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
    PostprocessScriptingStackTrace(stackTrace, strippedStackTrace);
}

// Output is written only on success; with no method set or after an exception it keeps its old
// content.
void PostprocessScriptingStackTrace(const core::string& stackTrace, core::string& output)
{
    ScriptingMethodPtr postprocess = g_PostprocessStacktrace.load(std::memory_order_acquire);
    if (postprocess == nullptr)
        return;
    ScriptingInvocation invocation(postprocess);
    invocation.AddString(stackTrace.c_str());
    invocation.AddBoolean(true);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        PrintfConsole("Failed to postprocess stacktrace\n");
        return;
    }
    output = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(result));
}

void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    // The call writes through the addresses of these two locals. Null afterwards means nothing was
    // delivered: info.message is then left alone and the raw trace stays empty.
    ScriptingObjectPtr message = nullptr;
    ScriptingObjectPtr stackTrace = nullptr;
    ScriptingMethodPtr extract = g_ExtractStringFromException.load(std::memory_order_acquire);
    if (extract != nullptr)
    {
        ScriptingInvocation invocation(extract);
        invocation.AddObject(exception);
        invocation.AddOutArgument(&message);
        invocation.AddOutArgument(&stackTrace);
        invocation.logException = false;
        ScriptingExceptionPtr thrown = nullptr;
        invocation.Invoke(&thrown);
        if (thrown != nullptr)
        {
            core::string text = core::string("Couldn't extract exception string from exception (another exception of class '") +
                                ScriptingClassGetName(ScriptingObjectGetClass(thrown)) +
                                "' was thrown while processing the stack trace)";
            LogMessageInfo record;
            record.message = text.c_str();
            record.file = "";
            record.line = 484;
            record.mode = kLogModeError;
            ReportLogMessage(record);
            // Leaves info wholly untouched; the failure shows up only as the error record.
            return;
        }
    }

    if (message != nullptr)
        info.message = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(message));
    core::string rawStackTrace;
    if (stackTrace != nullptr)
        rawStackTrace = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(stackTrace));
    // Starts empty, so if postprocessing yields nothing, info gets an empty stripped trace instead
    // of a stale one, while the raw trace is still handed over.
    core::string stripped;
    PostprocessScriptingStackTrace(rawStackTrace, stripped);
    info.strippedStackTrace = stripped;
    info.stackTrace = rawStackTrace;
    info.errorNum = 0;
    info.file = "currently not available on Kavrin";
    info.line = -1;
}
