/*
 * Two streams feed a capture: log records arrive through the log's entry observer, with the
 * capture passed as user data, and console text arrives through a process-wide hook that looks up
 * the current capture. Both callbacks may run on other threads, so stored data sits behind a mutex
 * in each capture, and a separate global lock keeps a capture alive while console text is stored
 * into it. Construction saves the previous observer, hook and capture, and destruction puts them
 * back before verifying, so nested captures must end in reverse order of creation. Where both
 * locks are needed, the global one is taken first.
 */
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace
{
    // The innermost live capture; the console hook is process-wide.
    std::atomic<LogCapture*> gCurrentCapture { nullptr };
    // Held while console text is stored and while a capture is installed or removed: a thread
    // that read the current capture just before it ended (a worker printing late) must not store
    // into it after its destructor returned.
    std::mutex gCaptureLifetime;
    // Set while this thread stores into a capture: text printed by that storing itself (an
    // allocation report, say) is printed, not captured, so the capture's lock is never re-entered.
    thread_local bool tStoring = false;

    struct StoringScope
    {
        StoringScope() { tStoring = true; }
        ~StoringScope() { tStoring = false; }
    };

    // Keeps each record on one line of a failure report: a message of "a", a line feed and "b" is
    // shown as a\nb.
    std::string Printable(const std::string& s)
    {
        std::string out;
        for (char c : s)
        {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else out += c;
        }
        return out;
    }

    std::string Describe(const CapturedLogEntry& e)
    {
        // Only the short fields pass through the fixed buffer; message and file are appended as
        // strings, so their length is not cut. The mode is in hex here but in decimal in
        // LogExpectation::Describe: mode 256 reads 0x100 in the record list.
        char head[160];
        std::snprintf(head, sizeof(head), "[%s mode 0x%x instance %d line %d] ", GetLogTypeName(e.type), e.mode, e.instanceID, e.line);
        return head + Printable(e.message) + " (" + e.file + ")";
    }
}

bool LogExpectation::Matches(const CapturedLogEntry& entry) const
{
    if (m_Type && entry.type != *m_Type)
        return false;
    if (m_Mode && entry.mode != *m_Mode)
        return false;
    if (m_Message && entry.message != *m_Message)
        return false;
    if (m_MessageContains && entry.message.find(*m_MessageContains) == std::string::npos)
        return false;
    if (m_File)
    {
        const std::string& f = entry.file;
        const std::string& want = *m_File;
        const bool exact = f == want;
        // For the wanted "LogAssert.cpp" (13 characters) and "Runtime/Logging/LogAssert.cpp" (29),
        // the ending starts at 16 and character 15 is "/", so it matches; "MyLogAssert.cpp" has
        // "y" there and does not. The strict size test keeps that index from going below zero.
        const bool suffix = f.size() > want.size() && f.compare(f.size() - want.size(), want.size(), want) == 0 && f[f.size() - want.size() - 1] == '/';
        if (!exact && !suffix)
            return false;
    }
    if (m_Line && entry.line != *m_Line)
        return false;
    if (m_InstanceID && entry.instanceID != *m_InstanceID)
        return false;
    if (m_ErrorNum && entry.errorNum != *m_ErrorNum)
        return false;
    return true;
}

std::string LogExpectation::Describe() const
{
    std::string d;
    if (m_Type) d += std::string("type ") + GetLogTypeName(*m_Type) + " ";
    if (m_Mode) d += "mode " + std::to_string(*m_Mode) + " ";
    if (m_Message) d += "message \"" + Printable(*m_Message) + "\" ";
    if (m_MessageContains) d += "message containing \"" + Printable(*m_MessageContains) + "\" ";
    if (m_File) d += "file " + *m_File + " ";
    if (m_Line) d += "line " + std::to_string(*m_Line) + " ";
    if (m_InstanceID) d += "instance " + std::to_string(*m_InstanceID) + " ";
    if (m_ErrorNum) d += "error " + std::to_string(*m_ErrorNum) + " ";
    // Empty only when no field is set, as in the blank expectation ForbidAll adds.
    return d.empty() ? std::string("any record") : d;
}

LogCapture::LogCapture(ConsoleMode consoleMode)
    : m_ConsoleMode(consoleMode)
{
    {
        // The current capture and the hook change together under this lock. It is released before
        // the observer is set, so this thread never waits for the log's own lock while holding it.
        std::lock_guard<std::mutex> lifetime(gCaptureLifetime);
        m_PreviousCapture = gCurrentCapture.exchange(this);
        m_PreviousHook = GetConsoleHook();
        SetConsoleHook(&LogCapture::OnConsole);
    }
    LogEntryObserver observer;
    observer.function = &LogCapture::OnLogEntry;
    observer.userData = this;
    m_PreviousObserver = SetLogEntryObserver(observer);
}

// Both sources are detached first, so nothing more is added while Verify runs and later records go
// to the outer observer. OnConsole reads the current capture again under the lifetime lock, so
// once the block below ends no thread can still pick this one.
LogCapture::~LogCapture()
{
    SetLogEntryObserver(m_PreviousObserver);
    {
        std::lock_guard<std::mutex> lifetime(gCaptureLifetime);
        SetConsoleHook(m_PreviousHook);
        gCurrentCapture.store(m_PreviousCapture);
    }
    Verify();
}

void LogCapture::OnLogEntry(const LogMessageInfo& record, LogType type, void* userData)
{
    CapturedLogEntry e;
    // A std::string must not be built from a null pointer, so null texts become empty ones;
    // hasStackTrace keeps the difference between no trace and an empty trace.
    e.message = record.message ? record.message : "";
    e.strippedStackTrace = record.strippedStackTrace ? record.strippedStackTrace : "";
    e.hasStackTrace = record.stackTrace != nullptr;
    e.stackTrace = record.stackTrace ? record.stackTrace : "";
    e.errorNum = record.errorNum;
    e.file = record.file ? record.file : "";
    e.line = record.line;
    e.mode = record.mode;
    e.instanceID = record.instanceID;
    e.identifier = record.identifier;
    e.sendToCallbacks = record.sendToCallbacks != 0;
    e.type = type;
    StoringScope storing;
    // The log calls observers under its own lock, which SetLogEntryObserver takes too: a record
    // in flight finishes before its capture ends.
    LogCapture* self = static_cast<LogCapture*>(userData);
    std::lock_guard<std::mutex> lock(self->m_Mutex);
    self->m_Entries.push_back(std::move(e));
}

bool LogCapture::OnConsole(int level, const char* format, va_list args)
{
    // Returning true lets the text be printed. This first look at the current capture only avoids
    // needless formatting; the pointer used for storing is loaded again under the lock.
    if (tStoring || gCurrentCapture.load() == nullptr)
        return true;
    StoringScope storing;
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It consumes a copy of the arguments because a va_list cannot
    // be walked twice, and the second pass needs them from the start.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    CapturedConsoleText text;
    text.level = level;
    // A zero length or a formatting error (negative) skips the second pass, but an entry with its
    // level and empty text is still stored.
    if (length > 0)
    {
        text.text.resize(static_cast<size_t>(length));
        va_copy(copy, args);
        // The size includes the terminating zero, which lands on the string's own terminator: for
        // "abc" the length is 3 and 4 bytes are written.
        std::vsnprintf(text.text.data(), static_cast<size_t>(length) + 1, format, copy);
        va_end(copy);
    }
    std::lock_guard<std::mutex> lifetime(gCaptureLifetime);
    LogCapture* self = gCurrentCapture.load();
    if (self == nullptr)
        return true;
    const bool echo = self->m_ConsoleMode == kEchoConsole;
    {
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Console.push_back(std::move(text));
    }
    return echo;
}

std::vector<CapturedLogEntry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A copy made under the lock, so a test can walk it while other threads go on logging.
    return m_Entries;
}

size_t LogCapture::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Entries.size();
}

size_t LogCapture::Count(LogType type) const
{
    // Takes no lock here: the overload it calls locks m_Mutex, which is not recursive. The same
    // holds for Contains and the short forms of Expect and Forbid.
    return Count(LogExpectation().Type(type));
}

// Looks only at the filter's fields; its Times value plays no part.
size_t LogCapture::Count(const LogExpectation& filter) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t n = 0;
    for (const CapturedLogEntry& e : m_Entries)
        n += filter.Matches(e) ? 1 : 0;
    return n;
}

bool LogCapture::Contains(LogType type, const std::string& message) const
{
    return Count(LogExpectation().Type(type).Message(message)) != 0;
}

std::optional<CapturedLogEntry> LogCapture::Find(const std::string& message) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const CapturedLogEntry& e : m_Entries)
        if (e.message == message)
            return e;
    return std::nullopt;
}

std::optional<CapturedLogEntry> LogCapture::Last() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Entries.empty())
        return std::nullopt;
    return m_Entries.back();
}

std::vector<CapturedConsoleText> LogCapture::ConsoleOutput() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Console;
}

// Joins the pieces with nothing between them, so a line printed in two calls, "a" and then "b",
// reads "ab".
std::string LogCapture::ConsoleText() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string all;
    for (const CapturedConsoleText& t : m_Console)
        all += t.text;
    return all;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries.clear();
    m_Console.clear();
}

LogExpectation& LogCapture::Expect(LogType type, std::string message)
{
    return Expect(LogExpectation().Type(type).Message(std::move(message)));
}

// A deque keeps references to its elements valid when more are appended, so an earlier returned
// expectation can still be refined after later calls. The reference dies with Verify, which moves
// the elements into a local list.
LogExpectation& LogCapture::Expect(const LogExpectation& expectation)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Expectations.push_back(expectation);
    return m_Expectations.back();
}

LogExpectation& LogCapture::Forbid(LogType type)
{
    return Forbid(LogExpectation().Type(type));
}

// Verify ignores Times on a prohibition: a single match is a failure.
LogExpectation& LogCapture::Forbid(const LogExpectation& prohibition)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Prohibitions.push_back(prohibition);
    return m_Prohibitions.back();
}

void LogCapture::ForbidAll()
{
    Forbid(LogExpectation());
}

// Takes the expectations out, so each is checked once and the destructor's call covers only those
// added since. The records stay: a later Verify tests new expectations against old records too,
// unless Clear ran between.
bool LogCapture::Verify()
{
    std::vector<CapturedLogEntry> entries;
    std::deque<LogExpectation> expectations;
    std::deque<LogExpectation> prohibitions;
    bool forbidUnexpected;
    {
        // Matching and reporting work on local copies after the lock is released; a record or
        // console text produced by the reporting itself would otherwise need the mutex this thread
        // already holds.
        std::lock_guard<std::mutex> lock(m_Mutex);
        entries = m_Entries;
        expectations.swap(m_Expectations);
        prohibitions.swap(m_Prohibitions);
        forbidUnexpected = m_ForbidUnexpected;
        m_ForbidUnexpected = false;
    }

    bool ok = true;
    std::string recordList;
    for (const CapturedLogEntry& e : entries)
        recordList += "\n    " + Describe(e);
    if (recordList.empty())
        recordList = "\n    (no records)";

    // Marks records that some expectation matched, even if that expectation then fails on its
    // count. One record may satisfy several expectations.
    std::vector<bool> matched(entries.size(), false);
    for (const LogExpectation& x : expectations)
    {
        int count = 0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (x.Matches(entries[i]))
            {
                ++count;
                matched[i] = true;
            }
        }
        // With the default of 1, two matching records fail as surely as none. Times(0) demands
        // that none match, and a negative value accepts one or more.
        const bool good = x.GetTimes() < 0 ? count > 0 : count == x.GetTimes();
        if (!good)
        {
            ok = false;
            ADD_FAILURE() << "Expected log record " << x.Describe() << (x.GetTimes() < 0 ? std::string("at least once") : std::to_string(x.GetTimes()) + " time(s)")
                          << ", seen " << count << " time(s). Records:" << recordList;
        }
    }
    // Prohibitions do not consult the matched marks, so an expected record still fails if it is
    // also forbidden, and it is reported once for each prohibition it meets.
    for (const LogExpectation& x : prohibitions)
    {
        for (const CapturedLogEntry& e : entries)
        {
            if (x.Matches(e))
            {
                ok = false;
                ADD_FAILURE() << "Forbidden log record (" << x.Describe() << "): " << Describe(e);
            }
        }
    }
    // Without any expectation every record counts as unexpected here.
    if (forbidUnexpected)
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (!matched[i])
            {
                ok = false;
                ADD_FAILURE() << "Unexpected log record: " << Describe(entries[i]);
            }
        }
    }
    return ok;
}
