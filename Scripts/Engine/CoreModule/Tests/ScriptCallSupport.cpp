#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

namespace scripttest
{
void InstallLogSink()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_Log", &SinkInternalLog);
        kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_LogException", &SinkInternalLogException);
        return true;
    }();
    (void)installed;
}

void InstallPlatformStandIn()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Application::get_platform", &StandInPlatformNative);
        return true;
    }();
    (void)installed;
}

std::function<kavrin::String*(kavrin::Object*)>& ObjectNameAnswer()
{
    static std::function<kavrin::String*(kavrin::Object*)> answer = [](kavrin::Object*) { return kavrin_string_new("stand-in name"); };
    return answer;
}

std::function<kavrin::String*(kavrin::Object*)>& ObjectTextAnswer()
{
    static std::function<kavrin::String*(kavrin::Object*)> answer = [](kavrin::Object*) { return kavrin_string_new("stand-in text"); };
    return answer;
}

namespace
{
kavrin::String* StandInObjectName(kavrin::Object* object) { return ObjectNameAnswer()(object); }
kavrin::String* StandInObjectText(kavrin::Object* object) { return ObjectTextAnswer()(object); }
}

void InstallObjectTextStandIns()
{
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Object::GetName", &StandInObjectName);
        kavrin::AddInternalCall("ZolvaEngine.Object::ToString", &StandInObjectText);
        return true;
    }();
    (void)installed;
}
}
