// ZolvaEngine.DebugLogHandler: the log handler of Debug's logger. It formats a record's text and
// hands it to the native log system, which sends it back to script through the log events.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Internal_Log, "ZolvaEngine.DebugLogHandler::Internal_Log(ZolvaEngine.LogType,System.String,ZolvaEngine.Object)",
              void(LogType, kavrin::String*, Object*));
KAVRIN_EXTERN(Internal_LogException, "ZolvaEngine.DebugLogHandler::Internal_LogException(System.Exception,ZolvaEngine.Object)",
              void(kavrin::corlib::Exception*, Object*));

void DebugLogHandler_ctor(kavrin::Object*) {}

// The text is formatted before anything is logged: a bad format raises first.
void DebugLogHandler_LogFormat(kavrin::Object*, LogType logType, Object* context, kavrin::String* format,
                               kavrin::ArrayOf<kavrin::Object*>* args)
{
    Internal_Log(logType, TextFormat_Format(format, args), context);
}

void DebugLogHandler_LogException(kavrin::Object*, kavrin::corlib::Exception* exception, Object* context)
{
    Internal_LogException(exception, context);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_ILogHandler, kCoreModuleAssembly, "public interface ZolvaEngine.ILogHandler")
    KAVRIN_ABSTRACT("public abstract void LogFormat(ZolvaEngine.LogType logType, ZolvaEngine.Object context, string format, object[] args)")
    KAVRIN_ABSTRACT("public abstract void LogException(System.Exception exception, ZolvaEngine.Object context)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_DebugLogHandler, kavrin::Object, kCoreModuleAssembly,
                   "internal sealed class ZolvaEngine.DebugLogHandler : System.Object, ZolvaEngine.ILogHandler")
    KAVRIN_METHOD(DebugLogHandler_ctor, "public .ctor()")
    KAVRIN_METHOD(Internal_Log, "internal static Internal_Log(level, msg, obj)")
    KAVRIN_METHOD(Internal_LogException, "internal static Internal_LogException(exception, obj)")
    KAVRIN_METHOD(DebugLogHandler_LogFormat, "public LogFormat(logType, context, format, args)")
    KAVRIN_METHOD(DebugLogHandler_LogException, "public LogException(exception, context)")
KAVRIN_END_CLASS()
