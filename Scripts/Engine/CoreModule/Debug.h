#pragma once

// ZolvaEngine.Debug: script logging into the engine log (through DebugLogHandler's bindings).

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

void Debug_Log(kavrin::Object* message);
void Debug_LogWarning(kavrin::Object* message);
void Debug_LogError(kavrin::Object* message);
// Logs UTF-8 text directly (script code building its text in C++).
void Debug_LogText(LogType type, const char* text, Object* context);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Debug);
