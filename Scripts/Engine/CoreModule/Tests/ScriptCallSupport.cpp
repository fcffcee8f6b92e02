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
}
