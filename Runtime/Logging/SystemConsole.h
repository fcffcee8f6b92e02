#pragma once

// The application shell's console services on this platform: the debugger check, the system-log
// console hook (the system log is standard error here) and the "Debug" alert.

#include <cstdarg>
#include <cstdio>

// The tracer's process id from the text of /proc/<pid>/status; 0 when none is named.
int ParseTracerPid(const char* statusText);
// Whether a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

// Writes the formatted text to the system log and asks for the default console output as well.
bool SystemLogConsoleHook(int level, const char* format, va_list args);
// Installs SystemLogConsoleHook when no debugger is attached; answers whether it did.
bool InstallSystemLogConsoleHook();
// Where the system log goes; null means standard error.
void SetSystemLogStream(FILE* stream);

// The "Debug" alert with one "Ok" button. Here it prints the message, counts the call and
// returns at once.
void ShowDebugAlert(const char* message);
int GetDebugAlertCount();
// The same alert, modal: returns once it is dismissed. On a terminal that is the Enter key;
// without one, a debugger attaching dismisses it (checked every 100 ms).
void ShowDebugWaitAlert(const char* message);
// What dismissing means (tests answer at once); null restores the default.
typedef void (*DebugAlertWaitFunction)(const char* message);
void SetDebugAlertWaitFunction(DebugAlertWaitFunction wait);
