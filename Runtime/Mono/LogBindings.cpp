// The natives behind script logging: Debug's log handler (messages and exceptions into the engine
// log), the console writer, the last-chance exception handler, the list helper that hands out a
// list's backing array, and the player connection, which this player does not have.

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/UnhandledScriptException.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Threading/Thread.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Script log types (Error, Assert, Warning, Log, Exception) as engine mode words; every entry of
// these bindings carries 0x4000.
int LogModeOfScriptLogType(int32_t type)
{
    // Type 1 (Assert) has no case of its own and takes the default, as does a value outside 0 to
    // 4. Type 2 gives 0x200 | 0x4000 = 0x4200, type 1 gives 0x204000.
    switch (type)
    {
        case 0: return 0x100 | 0x4000;
        case 2: return 0x200 | 0x4000;
        case 3: return 0x400 | 0x4000;
        case 4: return 0x20000 | 0x4000;
        default: return 0x200000 | 0x4000;
    }
}

// Returns 0, meaning no object, for a null context and also off the main thread. A worker thread
// that logs with a context still gets its message out, only without the link to the object.
int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    // Engine objects are touched on the main thread only.
    return context && Thread::CurrentThreadIsMainThread() ? GetInstanceIDFromScriptingWrapper(context) : 0;
}

void DebugLogHandler_Internal_Log(int32_t type, kavrin::String* message, ScriptingObjectPtr context)
{
    // The record only borrows the characters through c_str(), so this string has to stay alive
    // until ReportLogMessage has returned.
    core::string text = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(message));
    LogMessageInfo record;
    record.message = text.c_str();
    record.file = "Runtime/Export/Debug.bindings.h";
    record.line = 35;
    record.mode = LogModeOfScriptLogType(type);
    record.instanceID = ContextInstanceID(context);
    record.sendToCallbacks = 1;
    ReportLogMessage(record);
}

// Passes the exception object itself rather than a text made here. The context goes through the
// same main-thread rule as for plain messages.
void DebugLogHandler_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), ContextInstanceID(context), nullptr, true);
}

void ZolvaLogWriter_WriteStringToZolvaLogImpl(kavrin::String* text)
{
    const core::string utf8 = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text));
    // The text is printed, never taken as a format.
    PrintfConsole("%s", utf8.c_str());
}

// One report for the process, filled by the handler below and read through
// GetUnhandledScriptExceptionReport. Its strings mean something only once reporting is true.
UnhandledScriptExceptionReport g_UnhandledReport;

// std::_Exit runs no static destructors and no atexit functions, so no engine teardown starts
// after a script failure that nobody caught.
[[noreturn]] void EndProcessAtOnce(int status)
{
    std::_Exit(status);
}

// Null means the process really ends. A function set here is called in its place and may return,
// in which case the handler returns to its caller too.
UnhandledScriptExceptionExit g_UnhandledExit = nullptr;

void UnhandledExceptionHandler_NativeUnhandledExceptionHandler(kavrin::String* name, kavrin::String* message,
                                                               kavrin::String* stackTrace)
{
    // An exception on another thread neither fills the report nor ends the process here. This also
    // keeps the writes to the shared report on one thread.
    if (!Thread::CurrentThreadIsMainThread())
        return;
    g_UnhandledReport.name = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(name));
    g_UnhandledReport.message = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(message));
    g_UnhandledReport.stackTrace = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(stackTrace));
    // Set after the three strings and before the exit call, so an exit function that reads the
    // report finds it complete.
    g_UnhandledReport.reporting = true;
    if (g_UnhandledExit)
        g_UnhandledExit(1);
    else
        EndProcessAtOnce(1);
}

// Relies on the list's first field, directly behind the object header, being the reference to its
// backing array. The result is that same array and not a copy, so writes to it show in the list.
// Null gives null.
ScriptingObjectPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
{
    if (!list)
        return nullptr;
    ScriptingObjectPtr items;
    std::memcpy(&items, reinterpret_cast<const char*>(list) + kScriptingObjectHeaderSize, sizeof(items));
    return items;
}

// There is no connection to report, so the answer is constant and the calls below accept their
// arguments and do nothing.
bool PlayerConnectionInternal_IsConnected() { return false; }
void PlayerConnectionInternal_Initialize() {}
void PlayerConnectionInternal_RegisterInternal(kavrin::String*) {}
void PlayerConnectionInternal_UnregisterInternal(kavrin::String*) {}
void PlayerConnectionInternal_SendMessage(kavrin::String*, kavrin::Array*, int32_t) {}
void PlayerConnectionInternal_PollInternal() {}
void PlayerConnectionInternal_DisconnectAll() {}

// These static objects tie a managed method name to its native function while the program's
// statics are constructed. The string must match the managed declaration exactly, and the
// function's parameters must match the managed signature, since the binding is made by name.
ScriptingBindingNative s_InternalLog("ZolvaEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_Internal_Log);
ScriptingBindingNative s_InternalLogException("ZolvaEngine.DebugLogHandler::Internal_LogException",
                                              &DebugLogHandler_Internal_LogException);
ScriptingBindingNative s_WriteStringToZolvaLog("ZolvaEngine.ZolvaLogWriter::WriteStringToZolvaLogImpl",
                                               &ZolvaLogWriter_WriteStringToZolvaLogImpl);
ScriptingBindingNative s_NativeUnhandledException("ZolvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                                                  &UnhandledExceptionHandler_NativeUnhandledExceptionHandler);
ScriptingBindingNative s_ExtractArrayFromList("ZolvaEngine.NoAllocHelpers::ExtractArrayFromList", &NoAllocHelpers_ExtractArrayFromList);
ScriptingBindingNative s_IsConnected("ZolvaEngine.PlayerConnectionInternal::IsConnected", &PlayerConnectionInternal_IsConnected);
ScriptingBindingNative s_ConnectionInitialize("ZolvaEngine.PlayerConnectionInternal::Initialize", &PlayerConnectionInternal_Initialize);
ScriptingBindingNative s_RegisterInternal("ZolvaEngine.PlayerConnectionInternal::RegisterInternal",
                                          &PlayerConnectionInternal_RegisterInternal);
ScriptingBindingNative s_UnregisterInternal("ZolvaEngine.PlayerConnectionInternal::UnregisterInternal",
                                            &PlayerConnectionInternal_UnregisterInternal);
ScriptingBindingNative s_ConnectionSendMessage("ZolvaEngine.PlayerConnectionInternal::SendMessage",
                                               &PlayerConnectionInternal_SendMessage);
ScriptingBindingNative s_PollInternal("ZolvaEngine.PlayerConnectionInternal::PollInternal", &PlayerConnectionInternal_PollInternal);
ScriptingBindingNative s_DisconnectAll("ZolvaEngine.PlayerConnectionInternal::DisconnectAll", &PlayerConnectionInternal_DisconnectAll);
}

// Returns a reference to the live report, so a caller that keeps the values past a later exception
// has to copy them.
const UnhandledScriptExceptionReport& GetUnhandledScriptExceptionReport()
{
    return g_UnhandledReport;
}

// Null restores the default of ending the process. The setter takes no lock.
void SetUnhandledScriptExceptionExit(UnhandledScriptExceptionExit exitFunction)
{
    g_UnhandledExit = exitFunction;
}
