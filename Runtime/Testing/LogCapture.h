#pragma once

// The one helper through which tests assert on log records.
//
// While a LogCapture lives it receives every emitted record (exact message, mode, class, file,
// line, instance id, error number, traces) and every console text, and keeps the console quiet
// unless asked to echo. Expectations and prohibitions added to it are checked by Verify() and by
// the destructor, which report failures to the running test.
//
//   LogCapture log;
//   DoSomethingThatFails();
//   log.Expect(kLogTypeError, "Closing file /x").InstanceID(0);
//   log.Forbid(kLogTypeWarning);
//
// Captures nest: the innermost one receives the records; the outer one resumes when it ends.

#include "Runtime/Logging/LogAssert.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct CapturedLogEntry
{
    std::string message;
    std::string strippedStackTrace;
    std::string stackTrace;
    bool hasStackTrace = false;     // the record carried a stack-trace text (possibly empty)
    int errorNum = 0;
    std::string file;
    int line = -1;
    int mode = 0;
    int instanceID = 0;
    std::uint64_t identifier = 0;
    bool sendToCallbacks = false;
    LogType type = kLogTypeLog;
};

struct CapturedConsoleText
{
    int level = 0;
    std::string text;
};

// One expected (or forbidden) kind of record; unset fields match anything.
class LogExpectation
{
public:
    LogExpectation& Type(LogType type) { m_Type = type; return *this; }
    LogExpectation& Mode(int mode) { m_Mode = mode; return *this; }
    LogExpectation& Message(std::string message) { m_Message = std::move(message); return *this; }
    // Matches when the message contains the text.
    LogExpectation& MessageContains(std::string text) { m_MessageContains = std::move(text); return *this; }
    // Matches the file exactly, or its ending after a "/" (so "LogAssert.cpp" matches a full path).
    LogExpectation& File(std::string file) { m_File = std::move(file); return *this; }
    LogExpectation& Line(int line) { m_Line = line; return *this; }
    LogExpectation& InstanceID(int instanceID) { m_InstanceID = instanceID; return *this; }
    LogExpectation& ErrorNum(int errorNum) { m_ErrorNum = errorNum; return *this; }
    // How many matching records must appear (default 1); -1 means at least one.
    LogExpectation& Times(int times) { m_Times = times; return *this; }

    bool Matches(const CapturedLogEntry& entry) const;
    std::string Describe() const;
    int GetTimes() const { return m_Times; }

private:
    std::optional<LogType> m_Type;
    std::optional<int> m_Mode;
    std::optional<std::string> m_Message;
    std::optional<std::string> m_MessageContains;
    std::optional<std::string> m_File;
    std::optional<int> m_Line;
    std::optional<int> m_InstanceID;
    std::optional<int> m_ErrorNum;
    int m_Times = 1;
};

class LogCapture
{
public:
    enum ConsoleMode
    {
        kQuietConsole,      // console text is captured, not printed
        kEchoConsole        // console text is captured and printed as well
    };

    explicit LogCapture(ConsoleMode consoleMode = kQuietConsole);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Records, in emission order.
    std::vector<CapturedLogEntry> Entries() const;
    size_t Count() const;
    size_t Count(LogType type) const;
    size_t Count(const LogExpectation& filter) const;
    bool Contains(LogType type, const std::string& message) const;
    // The first record with exactly this message.
    std::optional<CapturedLogEntry> Find(const std::string& message) const;
    std::optional<CapturedLogEntry> Last() const;

    // Console output while capturing: every ConsoleVPrintf call, formatted.
    std::vector<CapturedConsoleText> ConsoleOutput() const;
    std::string ConsoleText() const;

    // Forgets records and console text (not the expectations).
    void Clear();

    // Expectations; the returned object can be refined until Verify() runs.
    LogExpectation& Expect(LogType type, std::string message);
    LogExpectation& Expect(const LogExpectation& expectation);
    // No record may match.
    LogExpectation& Forbid(LogType type);
    LogExpectation& Forbid(const LogExpectation& prohibition);
    // Every record must be matched by an expectation.
    void ForbidUnexpected() { m_ForbidUnexpected = true; }
    // No record at all may appear.
    void ForbidAll();

    // Checks expectations and prohibitions against the records so far, reports each failure to
    // the running test, then drops the expectations. True when all held.
    bool Verify();

private:
    static void OnLogEntry(const LogMessageInfo& record, LogType type, void* userData);
    static bool OnConsole(int level, const char* format, va_list args);

    mutable std::mutex m_Mutex;
    std::vector<CapturedLogEntry> m_Entries;
    std::vector<CapturedConsoleText> m_Console;
    std::deque<LogExpectation> m_Expectations;
    std::deque<LogExpectation> m_Prohibitions;
    bool m_ForbidUnexpected = false;
    ConsoleMode m_ConsoleMode;

    LogEntryObserver m_PreviousObserver;
    ConsoleHookFunction m_PreviousHook;
    LogCapture* m_PreviousCapture;
};
