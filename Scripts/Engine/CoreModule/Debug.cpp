#include "Scripts/Engine/CoreModule/Debug.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Internal_Log, "ZolvaEngine.DebugLogHandler::Internal_Log(ZolvaEngine.LogType,System.String,ZolvaEngine.Object)",
              void(LogType, kavrin::String*, Object*));
KAVRIN_EXTERN(Internal_LogException, "ZolvaEngine.DebugLogHandler::Internal_LogException(System.Exception,ZolvaEngine.Object)",
              void(kavrin::corlib::Exception*, Object*));

kavrin::String* TextOf(kavrin::Object* message)
{
    if (!message)
        return kavrin_string_new("Null");
    static kavrin::Method* toString = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    return kavrin::CallVirtual<kavrin::String*>(toString, message);
}

void Debug_LogException(kavrin::corlib::Exception* exception) { Internal_LogException(exception, nullptr); }
}

void Debug_Log(kavrin::Object* message) { Internal_Log(LogType::Log, TextOf(message), nullptr); }
void Debug_LogWarning(kavrin::Object* message) { Internal_Log(LogType::Warning, TextOf(message), nullptr); }
void Debug_LogError(kavrin::Object* message) { Internal_Log(LogType::Error, TextOf(message), nullptr); }

void Debug_LogText(LogType type, const char* text, Object* context)
{
    Internal_Log(type, kavrin_string_new(text), context);
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_LogType, LogType, kCoreModuleAssembly, "public enum ZolvaEngine.LogType : int")
    KAVRIN_ENUM_VALUE(Error, 0)
    KAVRIN_ENUM_VALUE(Assert, 1)
    KAVRIN_ENUM_VALUE(Warning, 2)
    KAVRIN_ENUM_VALUE(Log, 3)
    KAVRIN_ENUM_VALUE(Exception, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_DebugLogHandler, kavrin::Object, kCoreModuleAssembly, "internal sealed class ZolvaEngine.DebugLogHandler")
    KAVRIN_METHOD(Internal_Log, "internal static Internal_Log(level, msg, obj)")
    KAVRIN_METHOD(Internal_LogException, "internal static Internal_LogException(exception, obj)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Debug, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.Debug")
    KAVRIN_METHOD(Debug_Log, "public static Log(message)")
    KAVRIN_METHOD(Debug_LogWarning, "public static LogWarning(message)")
    KAVRIN_METHOD(Debug_LogError, "public static LogError(message)")
    KAVRIN_METHOD(Debug_LogException, "public static LogException(exception)")
KAVRIN_END_CLASS()
