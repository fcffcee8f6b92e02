#pragma once

// ZolvaEngine.Debug: script logging through the layer's logger, whose handler hands each record
// to the native log system (ZolvaEngine.DebugLogHandler).

#include "Scripts/Engine/CoreModule/Object.h"

namespace ZolvaEngine
{
enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// ZolvaEngine.Logger: filters by type before its handler sees a record.
struct Logger
{
    kavrin::Object header;
    kavrin::Object* handler;   // a ZolvaEngine.ILogHandler
    bool enabled;
    LogType typeFilter;
};

void Debug_Log(kavrin::Object* message);
void Debug_LogWarning(kavrin::Object* message);
void Debug_LogError(kavrin::Object* message);
void Debug_LogException(kavrin::corlib::Exception* exception);
// Logs UTF-8 text (script code building its text in C++) with an optional context object.
void Debug_LogText(LogType type, const char* text, Object* context);
Logger* Debug_get_logger();

Logger* Logger_New(kavrin::Object* handler);
bool Logger_IsLogTypeAllowed(Logger* self, LogType logType);
void Logger_Log(Logger* self, LogType logType, kavrin::Object* message);
void Logger_LogContext(Logger* self, LogType logType, kavrin::Object* message, Object* context);
void Logger_LogFormat(Logger* self, LogType logType, Object* context, kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args);
void Logger_LogException(Logger* self, kavrin::corlib::Exception* exception, Object* context);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Debug);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Logger);
KAVRIN_DECLARE_CLASS(ZolvaEngine_LogType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ILogHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_DebugLogHandler);
