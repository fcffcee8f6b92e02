#pragma once

// Script call stacks as text, for log entries and for logged script exceptions. The texts come
// from the script layer's StackTraceUtility: ExtractStackTrace (looked up on every call),
// PostprocessStacktrace and ExtractStringFromExceptionInternal (handed over by the core class
// table when it is filled). Every failure leaves the entry without a trace (or with only the raw
// one); the entry itself is never lost, and failures are reported on the console rather than as
// log entries, so a failing script method cannot recurse into the log system.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// What the extraction of a script exception fills.
struct ScriptingExceptionInfo
{
    core::string message;
    core::string strippedStackTrace;
    core::string stackTrace;
    int errorNum = 0;
    core::string file;
    int line = 0;
};

// The log system's stack-trace provider (installed by the scripting manager once it has loaded;
// see SetStackTraceProvider). The message and error number are not used. Fills the traces of
// entries whose mode lacks the no-stack-trace bit, on threads the runtime knows.
void GetScriptingStackTraceForLog(const core::string& message, core::string& strippedStackTrace,
                                  core::string& stackTrace, int errorNum, core::string& file, int& line, int mode,
                                  int instanceID);

// Stores the post-processed text into output; leaves output unchanged when there is no
// post-processing method or it throws.
void PostprocessScriptingStackTrace(const core::string& stackTrace, core::string& output);

// Fills the record with the exception's message and traces.
void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);

// The two StackTraceUtility methods of the core scripting class table: its fill hands them over,
// its release clears them (null).
void SetStackTraceUtilityMethods(ScriptingMethodPtr postprocessStacktrace,
                                 ScriptingMethodPtr extractStringFromExceptionInternal);
