#pragma once

// What the script side's last-chance exception handler leaves for the crash report: the
// exception's name, message and stack text, and that a script exception is being reported. The
// handler then ends the process at once; the exit is replaceable so tests can watch it.

#include "Runtime/Containers/CoreString.h"

struct UnhandledScriptExceptionReport
{
    core::string name;
    core::string message;
    core::string stackTrace;
    bool reporting = false;
};

const UnhandledScriptExceptionReport& GetUnhandledScriptExceptionReport();

typedef void (*UnhandledScriptExceptionExit)(int status);
// Null restores the default, which ends the process at once without clean-up.
void SetUnhandledScriptExceptionExit(UnhandledScriptExceptionExit exitFunction);
