#pragma once

// The engine's console and log as the shell reaches them: the console hook, the copy of the
// console to the system log for a run, and the shell's own messages, which become entries of the
// engine's log (errors with the file and line that raised them) or plain console lines.

#include <cstdarg>
#include <cstdio>

// The console log handler: called with (printer level, format, arguments) before each console
// message; answers whether the default writer prints it as well.
typedef bool (*ZolvaConsoleLogHandler)(int level, const char* format, va_list args);
ZolvaConsoleLogHandler ZolvaGetConsoleLogHandler();
void ZolvaSetConsoleLogHandler(ZolvaConsoleLogHandler handler);
// Where the system-log copy of the console goes (null: standard error).
void ZolvaSetSystemLogStream(FILE* stream);
// Installs the system-log copy when no debugger is attached; answers whether it did.
bool ZolvaInstallSystemLogConsoleHook();
// Whether the console's hook is the system-log copy.
bool ZolvaConsoleCopiesToSystemLog();

// An error entry of the engine's log (formatted in full), raised at file and line.
void ZolvaLogError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A plain message entry of the engine's log, raised at file and line.
void ZolvaLogInfo(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A console line without a log entry.
void ZolvaPrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define ShellErrorFormat(...) ZolvaLogError(__FILE__, __LINE__, __VA_ARGS__)
#define ShellError(message) ZolvaLogError(__FILE__, __LINE__, "%s", (message))
#define ShellInfo(message) ZolvaLogInfo(__FILE__, __LINE__, "%s", (message))
#define ShellInfoFormat(...) ZolvaLogInfo(__FILE__, __LINE__, __VA_ARGS__)
