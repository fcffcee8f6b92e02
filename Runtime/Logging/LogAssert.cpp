/*
 * Turns log reports into records and hands them, on the reporting thread, to an observer, the
 * registered callbacks, a handler chain and the console, in that order. LogStringFormat formats
 * its text and calls LogString, which fills a LogMessageInfo for ReportLogMessage; that adds
 * stack-trace text according to the policy of the record's type and calls EmitLogEntry. The mode
 * bits decide the type, and the type selects the policy. Records carry borrowed string pointers,
 * so the strings have to outlive EmitLogEntry. Console text passes through ConsoleVPrintf, where a
 * hook can suppress the default output. Observer swaps are guarded by a spin lock, and nesting
 * state is kept per thread.
 */
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogAssertInternal.h"
#include "Runtime/Logging/StackTraceProvider.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
    const char* const kLogTypeNames[kLogTypeCount] = { "Error", "Assert", "Warning", "Log", "Exception", "Debug" };

    // Start values that ResetStackTraceTypes restores; keep them equal to the initializer of
    // gStackTraceType below.
    const int kInitialStackTraceTypes[kLogTypeCount] = { 1, 1, 1, 0, 1, 1 };

    // Written during start-up (command line, settings, scripting start-up), read without locking.
    int gStackTraceType[kLogTypeCount] = { 1, 1, 1, 0, 1, 1 };
    int gForcedStackTraceType[kLogTypeCount] = { -1, -1, -1, -1, -1, -1 };

    std::atomic<ConsoleHookFunction> gConsoleHook { nullptr };
    std::atomic<FILE*> gLogStream { nullptr };
    std::atomic<StackTraceProvider> gStackTraceProvider { nullptr };

    // Depth of log emission on this thread: a record logged from inside a log callback is still
    // emitted, one more level is dropped.
    thread_local int tNestingDepth = 0;
    // Set while this thread runs the observer: a record the observer itself causes (say, an
    // allocation report) is not handed back to it, which would deadlock on the observer lock.
    thread_local bool tInObserver = false;

    struct LogHandlerNode
    {
        LogHandlerFunction function;
        void* userData;
        LogHandlerNode* next;
    };
    // Handlers run in registration order, because new nodes go to the tail. The list owns its
    // nodes: UnregisterLogHandler or ShutdownLogging frees them.
    LogHandlerNode* gLogHandlers = nullptr;

    LogEntryObserver gObserver;
    // Lets EmitLogEntry skip the lock when no observer is set. It is only a hint, so the function
    // pointer is tested again under the lock.
    std::atomic<bool> gHasObserver { false };
    // Guards swapping the observer against a report that is reading it.
    std::atomic<int> gObserverLock { 0 };

    // Spins until the lock is free. The lock is not recursive: a thread that already holds it
    // would spin forever, which is why tInObserver keeps nested records away from it.
    void LockObserver()
    {
        int expected = 0;
        // A failed exchange writes the value it saw into expected, so expected must go back to 0
        // or the next try could succeed against a held lock.
        while (!gObserverLock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            expected = 0;
    }

    void UnlockObserver()
    {
        gObserverLock.store(0, std::memory_order_release);
    }

    bool IsValidLogType(int logType)
    {
        return logType >= 0 && logType < kLogTypeCount;
    }

    // The first matching test wins, so a mode with bits from several groups gets the highest
    // level: 0x284 matches both 0x404 and 0x280 and yields 3.
    int PrinterLevelForMode(int mode)
    {
        if (mode & 0x404)
            return 3;
        if (mode & 0x280)
            return 2;
        if (mode & kLogModeAssertMask)
            return 1;
        return 0;
    }

    const char* NonNull(const char* s)
    {
        return s ? s : "";
    }

    void CallHandlerChain(const LogMessageInfo& record, LogType type)
    {
        if (gLogHandlers == nullptr)
            return;

        const char* message = NonNull(record.message);
        // The text is built once and shared by the handlers; it is freed on return, so a handler
        // must copy what it wants to keep. A nonzero error number takes precedence over the assert
        // layout: an assert with error 5 reads "message (Error: 5)" without the "Assertion failed"
        // prefix.
        LogTextBuffer text;
        if (record.errorNum != 0)
            text.Format("%s (Error: %d)\n\n", message, record.errorNum);
        else if (type == kLogTypeAssert)
        {
            const char* stripped = NonNull(record.strippedStackTrace);
            if (stripped[0] != '\0')
                text.Format("Assertion failed: %s\n%s\n\n", message, stripped);
            else
                text.Format("Assertion failed: %s\n\n", message);
        }
        else
            text.Format("%s\n\n", message);

        for (LogHandlerNode* node = gLogHandlers; node != nullptr; node = node->next)
            node->function(type, text.c_str(), node->userData);
    }

    void PrintConsoleLine(const LogMessageInfo& record, LogType type)
    {
        const int level = PrinterLevelForMode(record.mode);
        const char* message = NonNull(record.message);
        // Only a null pointer counts as having no trace. The copies made by ReportLogMessage hold
        // "" instead, so they take the multi-line layout even when no trace was collected.
        const bool hasStackTrace = record.stackTrace != nullptr;

        const int policy = gStackTraceType[type];
        // Script errors and warnings keep their file and line even when the policy for their type
        // is none.
        const bool detailed = policy != kStackTraceLogNone || (record.mode & (kLogModeScriptError | kLogModeScriptWarning)) != 0;
        if (!detailed)
        {
            ConsolePrintf(level, "%s\n", message);
            return;
        }

        LogTextBuffer text;
        if (hasStackTrace)
            text.Format("%s\n%s", message, record.stackTrace);
        else
            text.Format("%s", message);

        const bool multiLine = hasStackTrace || std::strchr(message, '\n') != nullptr;
        char errorText[32] = "";
        if (record.errorNum != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", record.errorNum);

        // A one-line message "Hello" with error 5 prints as "Hello (Error: 5 Filename: a.cpp Line:
        // 3)". Multi-line text puts the parenthesis on a line of its own and adds a blank line
        // after it. The message is passed as an argument, so percent signs in it are not read as
        // format specifiers.
        ConsolePrintf(level, "%s %s(%sFilename: %s Line: %i)%s", text.c_str(), multiLine ? "\n" : "",
            errorText, NonNull(record.file), record.line, multiLine ? "\n\n" : "\n");
    }
}

// ---------------------------------------------------------------------------------------------
// LogTextBuffer

LogTextBuffer::~LogTextBuffer()
{
    if (m_Heap != nullptr)
        LogFree(m_Heap);
}

// Formats into the inline buffer first and goes to the heap only when the text does not fit. The
// first pass uses a copy of the argument list, since vsnprintf consumes the list and the second
// pass needs it from the start.
void LogTextBuffer::VFormat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(m_Inline, sizeof(m_Inline), format, copy);
    va_end(copy);
    if (needed < 0)
    {
        m_Inline[0] = '\0';
        return;
    }
    // The returned length leaves out the terminator, so a text exactly as long as the buffer does
    // not fit, while one character less does.
    if (static_cast<size_t>(needed) < sizeof(m_Inline))
        return;

    char* heap = static_cast<char*>(LogAllocate(static_cast<size_t>(needed) + 1));
    if (heap == nullptr)
        return; // keep the cut text rather than nothing
    std::vsnprintf(heap, static_cast<size_t>(needed) + 1, format, args);
    if (m_Heap != nullptr)
        LogFree(m_Heap);
    m_Heap = heap;
}

void LogTextBuffer::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VFormat(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------------
// Classes and policy

const char* GetLogTypeName(int logType)
{
    return IsValidLogType(logType) ? kLogTypeNames[logType] : nullptr;
}

// Tests run from most to least severe, so a mode with both error and warning bits is an error. A
// mode that matches no mask is a plain log.
LogType GetLogTypeForMode(int mode)
{
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & kLogModeErrorMask)
        return kLogTypeError;
    if (mode & kLogModeAssertMask)
        return kLogTypeAssert;
    if (mode & kLogModeWarningMask)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void SetStackTraceTypeForAll(int policy)
{
    for (int i = 0; i < kLogTypeCount; ++i)
        SetStackTraceType(i, policy);
}

// A forced policy wins over the requested one, and the request is not remembered.
void SetStackTraceType(int logType, int policy)
{
    if (!IsValidLogType(logType))
        return;
    const int forced = gForcedStackTraceType[logType];
    gStackTraceType[logType] = forced != kStackTraceLogNotForced ? forced : policy;
}

// Forcing takes effect at once. Lifting the force leaves the effective policy alone: after forcing
// 0 and then passing kStackTraceLogNotForced, the policy stays 0 until the next SetStackTraceType.
void ForceStackTraceType(int logType, int policy)
{
    if (!IsValidLogType(logType))
        return;
    gForcedStackTraceType[logType] = policy;
    if (policy != kStackTraceLogNotForced)
        gStackTraceType[logType] = policy;
}

int GetStackTraceType(int logType)
{
    return IsValidLogType(logType) ? gStackTraceType[logType] : kStackTraceLogNone;
}

int GetForcedStackTraceType(int logType)
{
    return IsValidLogType(logType) ? gForcedStackTraceType[logType] : kStackTraceLogNotForced;
}

void ResetStackTraceTypes()
{
    for (int i = 0; i < kLogTypeCount; ++i)
    {
        // Written directly, because SetStackTraceType would let a policy that is still forced win.
        gStackTraceType[i] = kInitialStackTraceTypes[i];
        gForcedStackTraceType[i] = kStackTraceLogNotForced;
    }
}

// ---------------------------------------------------------------------------------------------
// Console

void SetConsoleHook(ConsoleHookFunction hook)
{
    gConsoleHook.store(hook, std::memory_order_release);
}

ConsoleHookFunction GetConsoleHook()
{
    return gConsoleHook.load(std::memory_order_acquire);
}

// Null selects stdout. The stream is borrowed: it is never closed here, so it must stay open while
// it is set.
void SetLogStream(FILE* stream)
{
    gLogStream.store(stream, std::memory_order_release);
}

FILE* GetLogStream()
{
    return gLogStream.load(std::memory_order_acquire);
}

void DefaultConsoleWrite(const char* format, va_list args)
{
    FILE* stream = GetLogStream();
    if (stream == nullptr)
        stream = stdout;
    std::vfprintf(stream, format, args);
    // Flushed after each write, so that the text is not left in the stdio buffer if the process
    // dies soon after.
    std::fflush(stream);
}

// The hook's return value decides whether the default output runs as well. The hook reads a copy
// of the arguments, because DefaultConsoleWrite may still need the originals.
void ConsoleVPrintf(int level, const char* format, va_list args)
{
    bool printDefault = true;
    if (ConsoleHookFunction hook = GetConsoleHook())
    {
        va_list copy;
        va_copy(copy, args);
        printDefault = hook(level, format, copy);
        va_end(copy);
    }
    if (printDefault)
        DefaultConsoleWrite(format, args);
}

void ConsolePrintf(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(level, format, args);
    va_end(args);
}

void PrintfConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(5, format, args);
    va_end(args);
}

// Prints the text line by line, cutting long lines into pieces of at most maxLineLength bytes and
// dropping empty lines. With a limit of 3, "abcdefg\n\nhi" prints as "abc", "def", "g" and "hi". A
// limit of zero or less means 1023, which with the terminator exactly fills the inline buffer.
void PrintLongTextLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    if (maxLineLength <= 0)
        maxLineLength = 1023;

    char inlinePiece[1024];
    char* piece = inlinePiece;
    if (static_cast<size_t>(maxLineLength) + 1 > sizeof(inlinePiece))
    {
        piece = static_cast<char*>(LogAllocate(static_cast<size_t>(maxLineLength) + 1));
        if (piece == nullptr)
            return;
    }

    const char* p = text;
    for (;;)
    {
        while (*p == '\r' || *p == '\n')
            ++p;
        if (*p == '\0')
            break;
        const char* lineEnd = p;
        while (*lineEnd != '\0' && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        while (p < lineEnd)
        {
            size_t count = static_cast<size_t>(lineEnd - p);
            if (count > static_cast<size_t>(maxLineLength))
                count = static_cast<size_t>(maxLineLength);
            std::memcpy(piece, p, count);
            piece[count] = '\0';
            PrintfConsole("%s\n", piece);
            p += count;
        }
    }

    if (piece != inlinePiece)
        LogFree(piece);
}

// ---------------------------------------------------------------------------------------------
// Handlers, observer, callbacks, stack-trace provider

bool RegisterLogHandler(LogHandlerFunction handler, void* userData)
{
    if (handler == nullptr)
        return false;
    // The same handler and userData pair can be registered twice; it is then called twice and has
    // to be unregistered twice.
    LogHandlerNode* node = static_cast<LogHandlerNode*>(LogAllocate(sizeof(LogHandlerNode)));
    if (node == nullptr)
        return false;
    node->function = handler;
    node->userData = userData;
    node->next = nullptr;
    LogHandlerNode** tail = &gLogHandlers;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return true;
}

bool UnregisterLogHandler(LogHandlerFunction handler, void* userData)
{
    // Walks the links rather than the nodes, so removing the head needs no special case. Both
    // function and userData must match, and only the first match is removed.
    for (LogHandlerNode** link = &gLogHandlers; *link != nullptr; link = &(*link)->next)
    {
        LogHandlerNode* node = *link;
        if (node->function == handler && node->userData == userData)
        {
            *link = node->next;
            LogFree(node);
            return true;
        }
    }
    return false;
}

// The lock is held while an observer runs, so once this returns no report is still inside the
// previous one. An observer must not call this itself, as it would wait for its own lock. Passing
// a null function switches observing off.
LogEntryObserver SetLogEntryObserver(LogEntryObserver observer)
{
    LockObserver();
    LogEntryObserver previous = gObserver;
    gObserver = observer;
    gHasObserver.store(observer.function != nullptr, std::memory_order_release);
    UnlockObserver();
    return previous;
}

void SetStackTraceProvider(StackTraceProvider provider)
{
    gStackTraceProvider.store(provider, std::memory_order_release);
}

StackTraceProvider GetStackTraceProvider()
{
    return gStackTraceProvider.load(std::memory_order_acquire);
}

// Frees the handler nodes only; the hook, stream, observer and stack-trace provider stay set. The
// list ends up empty, so handlers can be registered again.
void ShutdownLogging()
{
    while (gLogHandlers != nullptr)
    {
        LogHandlerNode* next = gLogHandlers->next;
        LogFree(gLogHandlers);
        gLogHandlers = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Reporting

void EmitLogEntry(const LogMessageInfo& record)
{
    const LogType type = GetLogTypeForMode(record.mode);

    // The outermost record sees depth 0, one logged while it is being emitted sees 1, and a third
    // level sees 2 and is dropped. The return comes before the increment, so the count stays
    // balanced.
    if (tNestingDepth > 1)
        return;
    ++tNestingDepth;

    if (!tInObserver && gHasObserver.load(std::memory_order_acquire))
    {
        // Set before locking, so that a record logged by the observer skips this block; it still
        // reaches the callbacks, handlers and console.
        tInObserver = true;
        LockObserver();
        LogEntryObserver observer = gObserver;
        if (observer.function != nullptr)
            observer.function(record, type, observer.userData);
        UnlockObserver();
        tInObserver = false;
    }

    // Invoked on the reporting thread; an empty array is not touched at all, so threads that
    // log concurrently with no callback registered never write the array's invocation state.
    // Threads that log at once take turns: the array's invocation state is one per array. A
    // callback that logs again runs nested on its own thread.
    LogCallbackList& callbacks = GlobalCallbacks::Get().logMessage;
    if (record.sendToCallbacks && callbacks.GetNumRegistered() != 0)
    {
        // Recursive, because a callback that logs takes this lock again on the same thread, where
        // a plain mutex would deadlock.
        static std::recursive_mutex s_CallbackTurns;
        std::lock_guard<std::recursive_mutex> turn(s_CallbackTurns);
        callbacks.Invoke(record, type, Thread::CurrentThreadIsMainThread());
    }

    CallHandlerChain(record, type);
    PrintConsoleLine(record, type);

    --tNestingDepth;
}

void ReportLogMessage(const LogMessageInfo& record)
{
    // The caller has already supplied the traces, so the record goes out unchanged.
    if (record.mode & kLogModeStackTraceReady)
    {
        EmitLogEntry(record);
        return;
    }

    LogMessageInfo copy = record;
    copy.strippedStackTrace = "";
    copy.stackTrace = "";

    if ((record.mode & kLogModeNoStackTrace) == 0)
    {
        const int policy = gStackTraceType[GetLogTypeForMode(record.mode)];
        if (policy == kStackTraceLogFull)
        {
            copy.strippedStackTrace = "Stacktrace is not supported on this platform.";
            copy.stackTrace = "Stacktrace is not supported on this platform.";
        }
        else if (policy == kStackTraceLogScriptOnly)
        {
            if (StackTraceProvider provider = GetStackTraceProvider())
            {
                // The record copy will point into these strings, so EmitLogEntry has to be called
                // inside this scope.
                core::string message(NonNull(record.message), kMemString);
                core::string file(NonNull(record.file), kMemTempAlloc);
                core::string stripped(kMemString);
                core::string full(kMemString);
                int line = record.line;
                provider(message, stripped, full, record.errorNum, file, line, record.mode, record.instanceID);
                copy.strippedStackTrace = stripped.c_str();
                copy.stackTrace = full.c_str();
                // The provider may replace the file and line, for example with a script location.
                // The message pointer is not reassigned, so the reported text stays the original.
                copy.file = file.c_str();
                copy.line = line;
                EmitLogEntry(copy);
                return;
            }
        }
    }

    // Traces are still empty here when the mode forbids them, the policy asks for none, or no
    // provider is set.
    EmitLogEntry(copy);
}

void LogString(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, std::uint64_t identifier)
{
    LogMessageInfo record;
    // Null strings become empty ones. The pointers are not copied, which is enough because the
    // report is finished when this call returns.
    record.message = message ? message : "";
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.errorNum = errorNum;
    record.file = file ? file : "";
    record.line = line;
    record.mode = mode;
    record.instanceID = instanceID;
    record.identifier = identifier;
    record.sendToCallbacks = 1;
    ReportLogMessage(record);
}

void LogStringFormat(const char* file, int line, int mode, int instanceID, const char* format, ...)
{
    LogTextBuffer text;
    va_list args;
    va_start(args, format);
    text.VFormat(format, args);
    va_end(args);
    LogString(text.c_str(), 0, file, line, mode, instanceID, 0);
}
