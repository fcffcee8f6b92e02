#pragma once

// ZolvaEngine.Application's log events and the delegate types they carry, for the script classes
// that subscribe (the application's own log window, tests).

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
enum class ThreadPriority : int32_t
{
    Low = 0,
    BelowNormal = 1,
    Normal = 2,
    High = 4,
};

// (log text, stack trace text, LogType)
struct LogCallback { kavrin::corlib::Delegate base; };
struct LowMemoryCallback { kavrin::corlib::Delegate base; };

void Application_add_logMessageReceived(LogCallback* handler);
void Application_remove_logMessageReceived(LogCallback* handler);
void Application_add_logMessageReceivedThreaded(LogCallback* handler);
void Application_remove_logMessageReceivedThreaded(LogCallback* handler);
// The application's version text (the bundle's).
kavrin::String* Application_Version();
void Application_CallLogCallback(kavrin::String* logString, kavrin::String* stackTrace, int32_t type, bool invokedOnMainThread);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Application);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Application_LogCallback);
