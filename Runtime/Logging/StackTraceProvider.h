#pragma once

// The scripting layer installs a stack-trace provider at its start-up and removes it (null) at
// its shutdown. For records whose class policy is "script only" the provider fills both traces
// with the managed call stack and may replace file and line with the managed caller's location.

#include "Runtime/Containers/CoreString.h"

typedef void (*StackTraceProvider)(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace,
                                   int errorNum, core::string& file, int& line, int mode, int instanceID);

void SetStackTraceProvider(StackTraceProvider provider);
StackTraceProvider GetStackTraceProvider();
