#pragma once

// The engine's one road for diagnostics: errors, assertions, warnings, plain log lines and
// script exceptions are all described by a LogMessageInfo and handed to ReportLogMessage.
// This header is included nearly everywhere, so it stays free of engine containers.

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Mode bits of a log record. The class of a record is derived from them (GetLogTypeForMode);
// several bits of one class exist because different producers tag their records differently.
enum LogMessageMode : int
{
    kLogModeError = 0x1,               // plain error
    kLogModeAssert = 0x2,              // failed assertion
    kLogModeLog = 0x4,                 // plain log line
    kLogModeErrorDetail = 0x10,        // second error bit, combined with kLogModeError (0x11)
    kLogModeImportError = 0x40,
    kLogModeImportWarning = 0x80,
    kLogModeScriptError = 0x100,       // forces the detailed console form
    kLogModeScriptWarning = 0x200,     // the ordinary warning bit; forces the detailed console form
    kLogModeScriptLog = 0x400,
    kLogModeCompileError = 0x800,
    kLogModeCompileWarning = 0x1000,
    kLogModePersistentError = 0x2000,
    kLogModeOutOfMemory = 0x8000,      // 0x8011 is the out-of-memory report
    kLogModeException = 0x20000,
    kLogModeNoStackTrace = 0x40000,
    kLogModeScriptAssert = 0x200000,
    kLogModeStackTraceReady = 0x400000, // the record bypasses the stack-trace stage

    kLogModeErrorMask = 0x2951,
    kLogModeAssertMask = 0x200002,
    kLogModeWarningMask = 0x1280,

    // Values the core uses.
    kLogModeWarningNoStackTrace = 0x40200,
    kLogModeOutOfMemoryReport = 0x8011,
    kLogModeCompiledJobException = 0x460100,
};

// Message class, also the index of the stack-trace policy tables.
enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeDebug = 5,   // named, but no message class selects it
    kLogTypeCount = 6
};

// Stack-trace policy values.
enum StackTraceLogType : int
{
    kStackTraceLogNotForced = -1,
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2
};

// "Error", "Assert", "Warning", "Log", "Exception", "Debug"; null for an index out of range.
const char* GetLogTypeName(int logType);
LogType GetLogTypeForMode(int mode);

// One log record. Text fields are borrowed for the duration of the report.
struct LogMessageInfo
{
    const char* message = "";
    const char* strippedStackTrace = "";
    const char* stackTrace = "";
    std::int32_t errorNum = 0;
    const char* file = "";
    std::int32_t line = -1;
    std::int32_t mode = 0;
    std::int32_t instanceID = 0;
    std::uint64_t identifier = 0;
    std::uint8_t sendToCallbacks = 1;
};

// The central entry: attaches stack traces, tells the observers, callbacks and handlers, prints.
void ReportLogMessage(const LogMessageInfo& record);

// Builds a record with empty stack traces and the send-to-callbacks flag set, and reports it.
void LogString(const char* message, int errorNum, const char* file, int line, int mode,
               int instanceID = 0, std::uint64_t identifier = 0);

// Older calling form kept for callers that use that name.
inline void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode,
                              int instanceID = 0, std::uint64_t identifier = 0)
{
    LogString(message, errorNum, file, line, mode, instanceID, identifier);
}

// printf-style form of LogString; the text is formatted in full (never cut).
void LogStringFormat(const char* file, int line, int mode, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Console output without a record.
void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(int level, const char* format, va_list args);
void ConsolePrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DefaultConsoleWrite(const char* format, va_list args);

// The console hook is called with (printer level, format, arguments) and answers whether the
// default writer should print the text as well.
typedef bool (*ConsoleHookFunction)(int level, const char* format, va_list args);
void SetConsoleHook(ConsoleHookFunction hook);
ConsoleHookFunction GetConsoleHook();

// Stream the default console writer prints to; null means standard output.
void SetLogStream(FILE* stream);
FILE* GetLogStream();

// Stack-trace policy per message class.
void SetStackTraceTypeForAll(int policy);
void SetStackTraceType(int logType, int policy);
void ForceStackTraceType(int logType, int policy);
int GetStackTraceType(int logType);
int GetForcedStackTraceType(int logType);
// Back to the start-up tables (tests and re-initialisation).
void ResetStackTraceTypes();

// Prints text line by line through PrintfConsole, cutting lines longer than maxLineLength
// (-1 selects 1023) into pieces.
void PrintLongTextLines(const char* text, int maxLineLength = -1);

// Handler chain: every emitted entry is formatted ("%s (Error: %d)\n\n", "Assertion failed: %s\n\n"
// or "%s\n\n") and handed to each handler in registration order. Register during start-up only.
typedef void (*LogHandlerFunction)(LogType type, const char* text, void* userData);
bool RegisterLogHandler(LogHandlerFunction handler, void* userData);
bool UnregisterLogHandler(LogHandlerFunction handler, void* userData);

// Observer of every emitted record, after the stack-trace stage and the nesting guard. Used by
// the test log capture; one observer at a time, the previous one is returned.
typedef void (*LogEntryObserverFunction)(const LogMessageInfo& record, LogType type, void* userData);
struct LogEntryObserver
{
    LogEntryObserverFunction function = nullptr;
    void* userData = nullptr;
};
LogEntryObserver SetLogEntryObserver(LogEntryObserver observer);

// Frees the handler chain and the other logging allocations.
void ShutdownLogging();

// Reports an exception raised by compiled job code and jumps back to the recovery point the
// running job prepared (see CompiledJobRecovery.h).
void RaiseCompiledJobException(const char* exceptionText, const char* message);

namespace logging_detail
{
    template<class T> inline const char* MessageText(const T& s) { return s.c_str(); }
    inline const char* MessageText(const char* s) { return s; }
    inline const char* MessageText(char* s) { return s; }
}

#define ZOLVA_LOG_AT(message, mode, instanceID) \
    LogString(::logging_detail::MessageText(message), 0, __FILE__, __LINE__, (mode), (instanceID), 0)

#define ErrorString(message) ZOLVA_LOG_AT(message, kLogModeError, 0)
#define ErrorStringInstance(message, instanceID) ZOLVA_LOG_AT(message, kLogModeError, instanceID)
#define WarningString(message) ZOLVA_LOG_AT(message, kLogModeScriptWarning, 0)
#define WarningStringInstance(message, instanceID) ZOLVA_LOG_AT(message, kLogModeScriptWarning, instanceID)
#define InfoString(message) ZOLVA_LOG_AT(message, kLogModeLog, 0)

#define ErrorStringFormat(...) LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, __VA_ARGS__)
#define WarningStringFormat(...) LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, 0, __VA_ARGS__)
#define InfoStringFormat(...) LogStringFormat(__FILE__, __LINE__, kLogModeLog, 0, __VA_ARGS__)

#define ErrorIf(condition) \
    do { if (condition) ZOLVA_LOG_AT("Error condition: '" #condition "'", kLogModeError, 0); } while (0)

#define Assert(condition) \
    do { if (!(condition)) ZOLVA_LOG_AT("Assertion failed on expression: '" #condition "'", kLogModeAssert, 0); } while (0)
#define AssertMsg(condition, message) \
    do { if (!(condition)) ZOLVA_LOG_AT(message, kLogModeAssert, 0); } while (0)
#define AssertFormat(condition, ...) \
    do { if (!(condition)) LogStringFormat(__FILE__, __LINE__, kLogModeAssert, 0, __VA_ARGS__); } while (0)
