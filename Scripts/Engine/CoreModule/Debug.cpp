/*
 * Implements the static logging calls of script code by forwarding each one to a Logger function
 * together with the single Logger kept in the class's static block. The class initializer creates
 * that Logger around a new DebugLogHandler, and the entry points reach it through
 * Debug_get_logger, never through a copy of their own. No type filter is applied here and no
 * format text is expanded. The functions in the anonymous namespace are reached through the method
 * table at the end, while the others can also be called from C++.
 */
#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
struct DebugStatics
{
    Logger* s_Logger;
};

void Debug_cctor()
{
    // No constructor call follows the allocation; the handler's constructor has an empty body and
    // the class adds no fields, so nothing is left unset.
    kavrin::Object* handler = kavrin_object_new(ZolvaEngine_DebugLogHandler);
    // This reads the static block while the initializer itself is running, so it relies on the
    // runtime not starting the initializer again for a nested access.
    kavrin::ClassStatics<DebugStatics>(ZolvaEngine_Debug)->s_Logger = Logger_New(handler);
}

void Debug_LogErrorContext(kavrin::Object* message, Object* context) { Logger_LogContext(Debug_get_logger(), LogType::Error, message, context); }
void Debug_LogWarningContext(kavrin::Object* message, Object* context)
{
    Logger_LogContext(Debug_get_logger(), LogType::Warning, message, context);
}
// The context comes before the format here, while the message overloads take it last. The format
// and its arguments travel on unexpanded; DebugLogHandler_LogFormat is where they become text.
void Debug_LogErrorFormat(Object* context, kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args)
{
    Logger_LogFormat(Debug_get_logger(), LogType::Error, context, format, args);
}
void Debug_LogWarningFormat(Object* context, kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args)
{
    Logger_LogFormat(Debug_get_logger(), LogType::Warning, context, format, args);
}
void Debug_LogExceptionContext(kavrin::corlib::Exception* exception, Object* context)
{
    Logger_LogException(Debug_get_logger(), exception, context);
}
}

// The class initializer runs on the first read of the static block.
Logger* Debug_get_logger() { return kavrin::ClassStatics<DebugStatics>(ZolvaEngine_Debug)->s_Logger; }
void Debug_Log(kavrin::Object* message) { Logger_Log(Debug_get_logger(), LogType::Log, message); }
void Debug_LogWarning(kavrin::Object* message) { Logger_Log(Debug_get_logger(), LogType::Warning, message); }
void Debug_LogError(kavrin::Object* message) { Logger_Log(Debug_get_logger(), LogType::Error, message); }
void Debug_LogException(kavrin::corlib::Exception* exception) { Logger_LogException(Debug_get_logger(), exception, nullptr); }

void Debug_LogText(LogType type, const char* text, Object* context)
{
    // The string is created before the logger is entered, so a record that the logger's type
    // filter drops still costs an allocation. The cast is needed because messages are passed as
    // plain object references.
    Logger_LogContext(Debug_get_logger(), type, reinterpret_cast<kavrin::Object*>(kavrin_string_new(text)), context);
}
}

using namespace ZolvaEngine;

// The values are literals, not LogType enumerators, so a change to the enum in Debug.h has to be
// repeated here: Warning is 2 in both places.
KAVRIN_BEGIN_CLASS(ZolvaEngine_LogType, LogType, kCoreModuleAssembly, "public enum ZolvaEngine.LogType : int")
    KAVRIN_ENUM_VALUE(Error, 0)
    KAVRIN_ENUM_VALUE(Assert, 1)
    KAVRIN_ENUM_VALUE(Warning, 2)
    KAVRIN_ENUM_VALUE(Log, 3)
    KAVRIN_ENUM_VALUE(Exception, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Debug, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.Debug")
    KAVRIN_STATICS(DebugStatics)
    KAVRIN_STATIC_FIELD(s_Logger, "internal static")
    KAVRIN_METHOD(Debug_cctor, ".cctor()")
    KAVRIN_METHOD(Debug_get_logger, "public static get_logger()")
    KAVRIN_METHOD(Debug_Log, "public static Log(message)")
    KAVRIN_METHOD(Debug_LogError, "public static LogError(message)")
    KAVRIN_METHOD(Debug_LogErrorContext, "public static LogError(message, context)")
    KAVRIN_METHOD(Debug_LogErrorFormat, "public static LogErrorFormat(context, format, args)")
    KAVRIN_METHOD(Debug_LogException, "public static LogException(exception)")
    KAVRIN_METHOD(Debug_LogExceptionContext, "public static LogException(exception, context)")
    KAVRIN_METHOD(Debug_LogWarning, "public static LogWarning(message)")
    KAVRIN_METHOD(Debug_LogWarningContext, "public static LogWarning(message, context)")
    KAVRIN_METHOD(Debug_LogWarningFormat, "public static LogWarningFormat(context, format, args)")
KAVRIN_END_CLASS()
