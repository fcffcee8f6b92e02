// ZolvaEngine.Logger: a type filter in front of a log handler. Exceptions pass every filter while
// the logger is enabled.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Lets a log call through or drops it, then passes it to the handler by virtual call. Plain
// messages become text and travel as the single argument of the format "{0}", while LogFormat
// passes its format and arguments on untouched; both ways ask IsLogTypeAllowed and meet in HandOn.
// LogException goes to the handler's separate exception method instead. Handler, switch and filter
// are read afresh on each call, so a setter takes effect from the next one.
kavrin::Method* HandlerMethod(const char* name)
{
    // The fourth letter tells the two handler methods apart: 'F' in LogFormat selects four
    // parameters, 'E' in LogException selects two. Another handler method would need its own count
    // here.
    return kavrin_class_get_method_from_name(ZolvaEngine_ILogHandler, name, name[3] == 'F' ? 4 : 2);
}

void Logger_ctor(Logger* self, kavrin::Object* logHandler)
{
    self->handler = logHandler;
    self->enabled = true;
    self->typeFilter = LogType::Log;
}

kavrin::Object* Logger_get_logHandler(Logger* self) { return self->handler; }
void Logger_set_logHandler(Logger* self, kavrin::Object* value) { self->handler = value; }
bool Logger_get_logEnabled(Logger* self) { return self->enabled; }
void Logger_set_logEnabled(Logger* self, bool value) { self->enabled = value; }
LogType Logger_get_filterLogType(Logger* self) { return self->typeFilter; }
void Logger_set_filterLogType(Logger* self, LogType value) { self->typeFilter = value; }

// A null message is logged as the word Null, so the handler still receives a string argument.
kavrin::String* Logger_GetString(kavrin::Object* message)
{
    return message != nullptr ? ObjectText(message) : kavrin_string_new("Null");
}

// Does no filtering of its own: callers must have asked IsLogTypeAllowed first.
void HandOn(Logger* self, LogType logType, Object* context, kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args)
{
    // Only the interface method is cached. The override is picked from the current handler at each
    // call, so replacing the handler does not make this stale.
    static kavrin::Method* logFormat = HandlerMethod("LogFormat");
    kavrin::CallVirtual<void>(logFormat, self->handler, logType, context, format, args);
}
}

Logger* Logger_New(kavrin::Object* handler)
{
    auto* logger = reinterpret_cast<Logger*>(kavrin_object_new(ZolvaEngine_Logger));
    Logger_ctor(logger, handler);
    return logger;
}

// Below the two Exception cases, a type passes when its number is not above the filter's. A filter
// of Log therefore admits Log itself and each type numbered lower.
bool Logger_IsLogTypeAllowed(Logger* self, LogType logType)
{
    if (!self->enabled)
        return false;
    if (logType == LogType::Exception)
        return true;
    // With Exception as the filter, nothing but exceptions passes. Without this test its number
    // would serve as an ordinary limit in the comparison below.
    if (self->typeFilter == LogType::Exception)
        return false;
    return static_cast<int32_t>(logType) <= static_cast<int32_t>(self->typeFilter);
}

// The filter is asked before the message is turned into text, so a dropped message costs neither
// the conversion nor the array.
void Logger_LogContext(Logger* self, LogType logType, kavrin::Object* message, Object* context)
{
    if (!Logger_IsLogTypeAllowed(self, logType))
        return;
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    args->data()[0] = reinterpret_cast<kavrin::Object*>(Logger_GetString(message));
    // The message is an argument rather than the format, so braces in its text, as in "{1}", are
    // not taken for placeholders.
    HandOn(self, logType, context, kavrin_string_new("{0}"), args);
}

void Logger_Log(Logger* self, LogType logType, kavrin::Object* message) { Logger_LogContext(self, logType, message, nullptr); }

void Logger_LogFormat(Logger* self, LogType logType, Object* context, kavrin::String* format, kavrin::ArrayOf<kavrin::Object*>* args)
{
    if (Logger_IsLogTypeAllowed(self, logType))
        HandOn(self, logType, context, format, args);
}

// Testing enabled alone gives the same answer as IsLogTypeAllowed would for Exception.
void Logger_LogException(Logger* self, kavrin::corlib::Exception* exception, Object* context)
{
    static kavrin::Method* logException = HandlerMethod("LogException");
    if (self->enabled)
        kavrin::CallVirtual<void>(logException, self->handler, exception, context);
}
}

using namespace ZolvaEngine;

// Scripts see Logger_Log and Logger_LogContext as two overloads of Log, told apart by the context
// parameter.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Logger, Logger, kCoreModuleAssembly, "public class ZolvaEngine.Logger")
    KAVRIN_FIELD(handler, "private ZolvaEngine.ILogHandler handler")
    KAVRIN_FIELD(enabled, "private")
    KAVRIN_FIELD(typeFilter, "private")
    KAVRIN_METHOD(Logger_ctor, "public .ctor(logHandler)")
    KAVRIN_METHOD(Logger_get_logHandler, "public get_logHandler()")
    KAVRIN_METHOD(Logger_set_logHandler, "public set_logHandler(value)")
    KAVRIN_METHOD(Logger_get_logEnabled, "public get_logEnabled()")
    KAVRIN_METHOD(Logger_set_logEnabled, "public set_logEnabled(value)")
    KAVRIN_METHOD(Logger_get_filterLogType, "public get_filterLogType()")
    KAVRIN_METHOD(Logger_set_filterLogType, "public set_filterLogType(value)")
    KAVRIN_METHOD(Logger_IsLogTypeAllowed, "public IsLogTypeAllowed(logType)")
    KAVRIN_METHOD(Logger_GetString, "private static GetString(message)")
    KAVRIN_METHOD(Logger_Log, "public Log(logType, message)")
    KAVRIN_METHOD(Logger_LogContext, "public Log(logType, message, context)")
    KAVRIN_METHOD(Logger_LogFormat, "public LogFormat(logType, context, format, args)")
    KAVRIN_METHOD(Logger_LogException, "public LogException(exception, context)")
KAVRIN_END_CLASS()
