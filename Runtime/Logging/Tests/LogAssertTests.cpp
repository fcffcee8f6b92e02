#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/CompiledJobRecovery.h"
#include "Runtime/Logging/StackTraceProvider.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    class LogAssertTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ResetStackTraceTypes(); }
        void TearDown() override { ResetStackTraceTypes(); }

        static LogMessageInfo Record(const char* message, int mode, const char* file = "f", int line = 3)
        {
            LogMessageInfo r;
            r.message = message;
            r.file = file;
            r.line = line;
            r.mode = mode;
            return r;
        }
    };

    struct ModeCase
    {
        int mode;
        LogType type;
    };

    TEST_F(LogAssertTest, ClassIsDerivedFromModeBitsInPriorityOrder)
    {
        const ModeCase cases[] = {
            { 0x20000, kLogTypeException }, { 0x20001, kLogTypeException }, { 0x460100, kLogTypeException },
            { 0x1, kLogTypeError }, { 0x10, kLogTypeError }, { 0x40, kLogTypeError }, { 0x100, kLogTypeError },
            { 0x800, kLogTypeError }, { 0x2000, kLogTypeError }, { 0x11, kLogTypeError }, { 0x8011, kLogTypeError },
            { 0x201, kLogTypeError }, { 0x3, kLogTypeError }, { 0x804, kLogTypeError },
            { 0x2, kLogTypeAssert }, { 0x200000, kLogTypeAssert }, { 0x202, kLogTypeAssert },
            { 0x80, kLogTypeWarning }, { 0x200, kLogTypeWarning }, { 0x1000, kLogTypeWarning }, { 0x40200, kLogTypeWarning },
            { 0x4, kLogTypeLog }, { 0x0, kLogTypeLog }, { 0x8000, kLogTypeLog }, { 0x40000, kLogTypeLog }, { 0x400, kLogTypeLog },
        };
        for (const ModeCase& c : cases)
            EXPECT_EQ(c.type, GetLogTypeForMode(c.mode)) << "mode 0x" << std::hex << c.mode;
    }

    TEST_F(LogAssertTest, LogTypeNames)
    {
        const char* expected[] = { "Error", "Assert", "Warning", "Log", "Exception", "Debug" };
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_STREQ(expected[i], GetLogTypeName(i));
        EXPECT_EQ(nullptr, GetLogTypeName(6));
        EXPECT_EQ(nullptr, GetLogTypeName(-1));
    }

    TEST_F(LogAssertTest, LogStringCarriesEveryFieldToTheRecord)
    {
        LogCapture log;
        LogString("the message", 42, "dir/file.cpp", 17, kLogModeError, -12, 0x123456789ull);
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        const CapturedLogEntry& e = entries[0];
        EXPECT_EQ("the message", e.message);
        EXPECT_EQ(42, e.errorNum);
        EXPECT_EQ("dir/file.cpp", e.file);
        EXPECT_EQ(17, e.line);
        EXPECT_EQ(kLogModeError, e.mode);
        EXPECT_EQ(-12, e.instanceID);
        EXPECT_EQ(0x123456789ull, e.identifier);
        EXPECT_TRUE(e.sendToCallbacks);
        EXPECT_EQ(kLogTypeError, e.type);
    }

    TEST_F(LogAssertTest, MacrosReportTheirModeFileAndLine)
    {
        LogCapture log;
        const int errorLine = __LINE__ + 1;
        ErrorString("an error");
        WarningStringInstance(std::string("a warning"), 8);
        InfoStringFormat("%d items in %s", 3, "box");
        int value = 1;
        Assert(value == 2);
        AssertMsg(value == 1, "not reported");
        ErrorIf(value == 1);

        log.Expect(kLogTypeError, "an error").Mode(kLogModeError).Line(errorLine).File("LogAssertTests.cpp");
        log.Expect(kLogTypeWarning, "a warning").Mode(0x200).InstanceID(8);
        log.Expect(kLogTypeLog, "3 items in box").Mode(0x4);
        log.Expect(kLogTypeAssert, "Assertion failed on expression: 'value == 2'").Mode(0x2);
        log.Expect(kLogTypeError, "Error condition: 'value == 1'");
        log.ForbidUnexpected();
    }

    TEST_F(LogAssertTest, FormattedMessagesAreNeverCut)
    {
        LogCapture log;
        std::string longText(5000, 'x');
        ErrorStringFormat("<%s>", longText.c_str());
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("<" + longText + ">", log.Last()->message);
    }

    TEST_F(LogAssertTest, WarningWithProviderPolicyAndNoProviderPrintsDetailedForm)
    {
        LogCapture log;
        ReportLogMessage(Record("msg", 0x200));
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ("msg\n \n(Filename: f Line: 3)\n\n", out[0].text);
        EXPECT_EQ(2, out[0].level);
        std::optional<CapturedLogEntry> e = log.Last();
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->hasStackTrace);
        EXPECT_EQ("", e->stackTrace);
        EXPECT_EQ("", e->strippedStackTrace);
    }

    TEST_F(LogAssertTest, PlainLogWithInitialPolicyPrintsMessageAlone)
    {
        LogCapture log;
        ReportLogMessage(Record("msg", 0x4));
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ("msg\n", out[0].text);
        EXPECT_EQ(3, out[0].level);
    }

    TEST_F(LogAssertTest, ErrorNumberAndMultiLineMessagesInDetailedForm)
    {
        LogCapture log;
        LogMessageInfo r = Record("first\nsecond", kLogModeError);
        r.errorNum = 7;
        ReportLogMessage(r);
        EXPECT_EQ("first\nsecond\n \n(Error: 7 Filename: f Line: 3)\n\n", log.ConsoleText());
    }

    TEST_F(LogAssertTest, ScriptBitsForceDetailedFormEvenWithPolicyZero)
    {
        SetStackTraceTypeForAll(kStackTraceLogNone);
        LogCapture log;
        ReportLogMessage(Record("plain error", kLogModeError));
        ReportLogMessage(Record("script error", kLogModeScriptError));
        ReportLogMessage(Record("script warning", kLogModeScriptWarning));
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        ASSERT_EQ(3u, out.size());
        EXPECT_EQ("plain error\n", out[0].text);
        EXPECT_EQ("script error\n \n(Filename: f Line: 3)\n\n", out[1].text);
        EXPECT_EQ("script warning\n \n(Filename: f Line: 3)\n\n", out[2].text);
    }

    TEST_F(LogAssertTest, BypassedRecordWithoutTracesPrintsSingleLineDetailedForm)
    {
        LogCapture log;
        LogMessageInfo r = Record("msg", kLogModeError | kLogModeStackTraceReady);
        r.stackTrace = nullptr;
        r.strippedStackTrace = nullptr;
        ReportLogMessage(r);
        EXPECT_EQ("msg (Filename: f Line: 3)\n", log.ConsoleText());
        EXPECT_FALSE(log.Last()->hasStackTrace);

        log.Clear();
        r.message = "two\nlines";
        ReportLogMessage(r);
        EXPECT_EQ("two\nlines \n(Filename: f Line: 3)\n\n", log.ConsoleText());

        log.Clear();
        r.message = "with trace";
        r.stackTrace = "at Foo()\nat Bar()";
        ReportLogMessage(r);
        EXPECT_EQ("with trace\nat Foo()\nat Bar() \n(Filename: f Line: 3)\n\n", log.ConsoleText());
    }

    TEST_F(LogAssertTest, BypassKeepsTheCallersTraces)
    {
        LogCapture log;
        LogMessageInfo r = Record("m", kLogModeError | kLogModeStackTraceReady);
        r.stackTrace = "full";
        r.strippedStackTrace = "stripped";
        SetStackTraceType(kLogTypeError, kStackTraceLogFull);
        ReportLogMessage(r);
        EXPECT_EQ("full", log.Last()->stackTrace);
        EXPECT_EQ("stripped", log.Last()->strippedStackTrace);
    }

    struct LevelCase
    {
        int mode;
        int level;
    };

    TEST_F(LogAssertTest, PrinterLevelFromMode)
    {
        const LevelCase cases[] = {
            { 0x4, 3 }, { 0x400, 3 }, { 0x404 | 0x200, 3 }, { 0x80, 2 }, { 0x200, 2 }, { 0x1000, 0 },
            { 0x2, 1 }, { 0x200000, 1 }, { 0x1, 0 }, { 0x20000, 0 }, { 0x0, 0 },
        };
        for (const LevelCase& c : cases)
        {
            LogCapture log;
            ReportLogMessage(Record("m", c.mode));
            std::vector<CapturedConsoleText> out = log.ConsoleOutput();
            ASSERT_EQ(1u, out.size());
            EXPECT_EQ(c.level, out[0].level) << "mode 0x" << std::hex << c.mode;
        }
    }

    TEST_F(LogAssertTest, NoStackTraceBitGivesEmptyTracesWhateverThePolicy)
    {
        SetStackTraceTypeForAll(kStackTraceLogFull);
        LogCapture log;
        LogMessageInfo r = Record("m", kLogModeError | kLogModeNoStackTrace);
        r.stackTrace = "caller trace";
        ReportLogMessage(r);
        EXPECT_EQ("", log.Last()->stackTrace);
        EXPECT_EQ("", log.Last()->strippedStackTrace);
        EXPECT_TRUE(log.Last()->hasStackTrace);
    }

    TEST_F(LogAssertTest, FullPolicyWritesTheUnsupportedText)
    {
        SetStackTraceType(kLogTypeError, kStackTraceLogFull);
        LogCapture log;
        ReportLogMessage(Record("m", kLogModeError));
        EXPECT_EQ("Stacktrace is not supported on this platform.", log.Last()->stackTrace);
        EXPECT_EQ("Stacktrace is not supported on this platform.", log.Last()->strippedStackTrace);
        EXPECT_EQ("m\nStacktrace is not supported on this platform. \n(Filename: f Line: 3)\n\n", log.ConsoleText());

        // Other classes keep their own policy.
        log.Clear();
        ReportLogMessage(Record("w", 0x200));
        EXPECT_EQ("", log.Last()->stackTrace);
    }

    TEST_F(LogAssertTest, ForcedPolicySurvivesSetForAll)
    {
        ForceStackTraceType(kLogTypeWarning, kStackTraceLogFull);
        SetStackTraceTypeForAll(kStackTraceLogNone);
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_EQ(i == kLogTypeWarning ? 2 : 0, GetStackTraceType(i)) << GetLogTypeName(i);
        SetStackTraceType(kLogTypeWarning, kStackTraceLogScriptOnly);
        EXPECT_EQ(2, GetStackTraceType(kLogTypeWarning));

        // Un-forcing keeps the current value until the next set.
        ForceStackTraceType(kLogTypeWarning, kStackTraceLogNotForced);
        EXPECT_EQ(2, GetStackTraceType(kLogTypeWarning));
        SetStackTraceTypeForAll(kStackTraceLogScriptOnly);
        EXPECT_EQ(1, GetStackTraceType(kLogTypeWarning));
    }

    TEST_F(LogAssertTest, InitialPolicies)
    {
        const int expected[] = { 1, 1, 1, 0, 1, 1 };
        for (int i = 0; i < kLogTypeCount; ++i)
        {
            EXPECT_EQ(expected[i], GetStackTraceType(i));
            EXPECT_EQ(-1, GetForcedStackTraceType(i));
        }
    }

    struct HandlerLog
    {
        std::vector<std::pair<LogType, std::string>> texts;
        static void Handler(LogType type, const char* text, void* userData)
        {
            static_cast<HandlerLog*>(userData)->texts.emplace_back(type, text);
        }
    };

    TEST_F(LogAssertTest, HandlerChainTexts)
    {
        HandlerLog handler;
        ASSERT_TRUE(RegisterLogHandler(&HandlerLog::Handler, &handler));
        {
            LogCapture log;
            LogString("with number", 5, "f", 1, kLogModeError);
            LogString("failed check", 0, "f", 1, kLogModeAssert);
            LogString("failed check numbered", 9, "f", 1, kLogModeAssert);
            LogMessageInfo r = Record("traced assert", kLogModeAssert | kLogModeStackTraceReady);
            r.strippedStackTrace = "at A()";
            ReportLogMessage(r);
            LogString("plain", 0, "f", 1, kLogModeLog);
        }
        EXPECT_TRUE(UnregisterLogHandler(&HandlerLog::Handler, &handler));
        EXPECT_FALSE(UnregisterLogHandler(&HandlerLog::Handler, &handler));

        ASSERT_EQ(5u, handler.texts.size());
        EXPECT_EQ("with number (Error: 5)\n\n", handler.texts[0].second);
        EXPECT_EQ("Assertion failed: failed check\n\n", handler.texts[1].second);
        EXPECT_EQ(kLogTypeAssert, handler.texts[1].first);
        EXPECT_EQ("failed check numbered (Error: 9)\n\n", handler.texts[2].second);
        EXPECT_EQ("Assertion failed: traced assert\nat A()\n\n", handler.texts[3].second);
        EXPECT_EQ("plain\n\n", handler.texts[4].second);

        // Removed handlers are no longer told.
        LogCapture log;
        LogString("after", 0, "f", 1, kLogModeLog);
        EXPECT_EQ(5u, handler.texts.size());
    }

    struct ReentrantHandler
    {
        int calls = 0;
        static void Handler(LogType, const char*, void* userData)
        {
            ReentrantHandler* self = static_cast<ReentrantHandler*>(userData);
            ++self->calls;
            LogString("nested", 0, "", 0, kLogModeLog);
        }
    };

    TEST_F(LogAssertTest, NestingGuardEmitsOneNestedLevelAndDropsTheNext)
    {
        ReentrantHandler handler;
        RegisterLogHandler(&ReentrantHandler::Handler, &handler);
        LogCapture log;
        LogString("outer", 0, "", 0, kLogModeLog);
        UnregisterLogHandler(&ReentrantHandler::Handler, &handler);

        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("outer", entries[0].message);
        EXPECT_EQ("nested", entries[1].message);
        // The handler ran for the outer and the nested record; the third level was dropped
        // before reaching it.
        EXPECT_EQ(2, handler.calls);

        // The depth is back to 0 afterwards: a new record is emitted normally.
        log.Clear();
        LogString("again", 0, "", 0, kLogModeLog);
        EXPECT_EQ(1u, log.Count());
    }

    struct HookState
    {
        static int calls;
        static int lastLevel;
        static std::string lastText;
        static bool answer;
        static bool Hook(int level, const char* format, va_list args)
        {
            ++calls;
            lastLevel = level;
            char buffer[256];
            std::vsnprintf(buffer, sizeof(buffer), format, args);
            lastText = buffer;
            return answer;
        }
    };
    int HookState::calls = 0;
    int HookState::lastLevel = -1;
    std::string HookState::lastText;
    bool HookState::answer = false;

    std::string ReadAll(FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            s.append(buffer, n);
        return s;
    }

    TEST_F(LogAssertTest, ConsoleHookDecidesWhetherTheDefaultWriterPrints)
    {
        FILE* stream = std::tmpfile();
        ASSERT_NE(nullptr, stream);
        ConsoleHookFunction previousHook = GetConsoleHook();
        FILE* previousStream = GetLogStream();
        SetLogStream(stream);

        SetConsoleHook(nullptr);
        PrintfConsole("no hook %d\n", 1);

        HookState::calls = 0;
        HookState::answer = false;
        SetConsoleHook(&HookState::Hook);
        PrintfConsole("hook only %d\n", 2);
        EXPECT_EQ(1, HookState::calls);
        EXPECT_EQ(5, HookState::lastLevel);
        EXPECT_EQ("hook only 2\n", HookState::lastText);

        HookState::answer = true;
        ConsolePrintf(1, "both %s\n", "ways");
        EXPECT_EQ(2, HookState::calls);
        EXPECT_EQ(1, HookState::lastLevel);

        SetConsoleHook(previousHook);
        SetLogStream(previousStream);
        EXPECT_EQ("no hook 1\nboth ways\n", ReadAll(stream));
        std::fclose(stream);
    }

    TEST_F(LogAssertTest, PrintLongTextLinesCutsAtTheDefaultLimit)
    {
        LogCapture log;
        std::string line(3000, 'a');
        line[0] = 'b';
        line[1023] = 'c';
        PrintLongTextLines(line.c_str());
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        ASSERT_EQ(3u, out.size());
        EXPECT_EQ(1024u, out[0].text.size());
        EXPECT_EQ(1024u, out[1].text.size());
        EXPECT_EQ(955u, out[2].text.size());
        EXPECT_EQ('b', out[0].text[0]);
        EXPECT_EQ('c', out[1].text[0]);
        EXPECT_EQ(line.substr(0, 1023) + "\n", out[0].text);
        EXPECT_EQ(5, out[0].level);
    }

    TEST_F(LogAssertTest, PrintLongTextLinesSkipsLineEndRuns)
    {
        LogCapture log;
        PrintLongTextLines("\r\n\nfirst\r\n\r\nsecond line\nabcdefg\n\n", 4);
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        std::vector<std::string> texts;
        for (const CapturedConsoleText& t : out)
            texts.push_back(t.text);
        const std::vector<std::string> expected = { "firs\n", "t\n", "seco\n", "nd l\n", "ine\n", "abcd\n", "efg\n" };
        EXPECT_EQ(expected, texts);

        log.Clear();
        PrintLongTextLines("\n\r\n");
        PrintLongTextLines("");
        PrintLongTextLines(nullptr);
        EXPECT_TRUE(log.ConsoleOutput().empty());
    }

    TEST_F(LogAssertTest, PrintLongTextLinesWithLimitAboveTheStackBuffer)
    {
        LogCapture log;
        std::string line(5000, 'z');
        PrintLongTextLines(line.c_str(), 4096);
        std::vector<CapturedConsoleText> out = log.ConsoleOutput();
        ASSERT_EQ(2u, out.size());
        EXPECT_EQ(4097u, out[0].text.size());
        EXPECT_EQ(905u, out[1].text.size());
    }

    TEST_F(LogAssertTest, RecordsFromManyThreadsAreAllEmitted)
    {
        LogCapture log;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 50; ++i)
                    LogString("threaded", i, "", t, kLogModeLog);
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(200u, log.Count(LogExpectation().Message("threaded")));
        EXPECT_EQ(200u, log.ConsoleOutput().size());
    }

    TEST_F(LogAssertTest, CompiledJobExceptionIsReportedAndJumpsToTheRecoveryPoint)
    {
        LogCapture log;
        const int slot = AcquireCompiledJobRecoverySlot();
        ASSERT_GE(slot, 1);
        ASSERT_LE(slot, 128);
        SetCurrentCompiledJobRecoverySlot(slot);
        volatile int reachedAfterRaise = 0;
        volatile int recovered = 0;
        if (setjmp(GetCompiledJobRecoveryRecord(slot)->jump) == 0)
        {
            RaiseCompiledJobException("IndexOutOfRangeException", "Index 5 is out of range");
            reachedAfterRaise = 1;
        }
        else
            recovered = 1;
        SetCurrentCompiledJobRecoverySlot(0);
        ReleaseCompiledJobRecoverySlot(slot);

        EXPECT_EQ(1, recovered);
        EXPECT_EQ(0, reachedAfterRaise);
        log.Expect(kLogTypeException,
            "IndexOutOfRangeException: Index 5 is out of range\nThis Exception was thrown from a job compiled with Sarvo, which has limited "
            "exception support. Turn off sarvo (Jobs -> Enable Sarvo Compiler) to inspect full exceptions & stacktraces.")
            .Mode(0x460100).Line(-1).File("").InstanceID(0);
    }

    TEST_F(LogAssertTest, CompiledJobExceptionWithoutRecoveryPointReturns)
    {
        LogCapture log;
        SetCurrentCompiledJobRecoverySlot(0);
        RaiseCompiledJobException("E", "m");
        EXPECT_EQ(1u, log.Count(kLogTypeException));
    }

    TEST_F(LogAssertTest, RecoverySlotsRunOutAfter128AndAreReused)
    {
        std::vector<int> slots;
        for (int i = 0; i < 128; ++i)
        {
            const int slot = AcquireCompiledJobRecoverySlot();
            ASSERT_NE(0, slot);
            slots.push_back(slot);
        }
        EXPECT_EQ(0, AcquireCompiledJobRecoverySlot());
        std::vector<int> sorted = slots;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
        EXPECT_EQ(1, sorted.front());
        EXPECT_EQ(128, sorted.back());
        ReleaseCompiledJobRecoverySlot(slots[7]);
        EXPECT_EQ(slots[7], AcquireCompiledJobRecoverySlot());
        for (int slot : slots)
            ReleaseCompiledJobRecoverySlot(slot);
        EXPECT_EQ(nullptr, GetCompiledJobRecoveryRecord(0));
        EXPECT_EQ(nullptr, GetCompiledJobRecoveryRecord(129));
    }


    struct CallbackLog
    {
        struct Call
        {
            std::string message;
            LogType type;
            bool mainThread;
            int instanceID;
        };
        std::vector<Call> calls;
        int relogDepth = 0;   // how many nested records to log from inside the callback

        static void Callback(const void* userData, const LogMessageInfo& record, LogType type, bool mainThread)
        {
            CallbackLog* self = const_cast<CallbackLog*>(static_cast<const CallbackLog*>(userData));
            self->calls.push_back({ record.message, type, mainThread, record.instanceID });
            if (self->relogDepth > 0)
            {
                --self->relogDepth;
                LogString("from callback", 0, "", 0, kLogModeLog);
            }
        }
    };

    class LogCallbackTest : public LogAssertTest
    {
    protected:
        void SetUp() override
        {
            LogAssertTest::SetUp();
            ASSERT_TRUE(GlobalCallbacks::Get().logMessage.Register(&CallbackLog::Callback, &callbacks));
        }
        void TearDown() override
        {
            GlobalCallbacks::Get().logMessage.Unregister(&CallbackLog::Callback, &callbacks);
            LogAssertTest::TearDown();
        }
        CallbackLog callbacks;
    };

    TEST_F(LogCallbackTest, CallbacksReceiveRecordClassAndThreadFlag)
    {
        LogCapture log;
        LogString("warned", 0, "f", 1, 0x200, 77);
        std::thread other([] { LogString("elsewhere", 0, "f", 1, kLogModeError); });
        other.join();
        ASSERT_EQ(2u, callbacks.calls.size());
        EXPECT_EQ("warned", callbacks.calls[0].message);
        EXPECT_EQ(kLogTypeWarning, callbacks.calls[0].type);
        EXPECT_EQ(77, callbacks.calls[0].instanceID);
        EXPECT_EQ(Thread::CurrentThreadIsMainThread(), callbacks.calls[0].mainThread);
        EXPECT_EQ("elsewhere", callbacks.calls[1].message);
        EXPECT_EQ(kLogTypeError, callbacks.calls[1].type);
        EXPECT_FALSE(callbacks.calls[1].mainThread);
    }

    TEST_F(LogCallbackTest, RecordsWithoutTheFlagSkipTheCallbacksButArePrinted)
    {
        LogCapture log;
        LogMessageInfo r = Record("quiet", kLogModeLog);
        r.sendToCallbacks = 0;
        ReportLogMessage(r);
        EXPECT_TRUE(callbacks.calls.empty());
        EXPECT_EQ("quiet\n", log.ConsoleText());
    }

    TEST_F(LogCallbackTest, CallbackThatLogsAgainIsEmittedOnceMoreAndTheThirdLevelIsDropped)
    {
        callbacks.relogDepth = 5;
        LogCapture log;
        LogString("outer", 0, "", 0, kLogModeLog);
        std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("outer", entries[0].message);
        EXPECT_EQ("from callback", entries[1].message);
        ASSERT_EQ(2u, callbacks.calls.size());
        EXPECT_EQ("from callback", callbacks.calls[1].message);
        // Exactly one record was dropped at the third level.
        EXPECT_EQ(3, callbacks.relogDepth);
        // Callbacks run before the console line, so the nested record prints first.
        EXPECT_EQ("from callback\nouter\n", log.ConsoleText());
    }

    std::string gProviderMessage;
    int gProviderCalls = 0;
    void TestProvider(const core::string& message, core::string& stripped, core::string& full, int errorNum, core::string& file, int& line, int mode, int instanceID)
    {
        ++gProviderCalls;
        gProviderMessage = message.c_str();
        stripped = "Script.Method ()";
        full = "Script.Method () (at Assets/Script.cs:12)";
        file = "Assets/Script.cs";
        line = 12;
    }

    TEST_F(LogAssertTest, ProviderFillsTracesAndMayMoveTheLocation)
    {
        SetStackTraceProvider(&TestProvider);
        gProviderCalls = 0;
        LogCapture log;
        LogString("scripted", 0, "native.cpp", 99, kLogModeError, 5);
        // Policy 0 (plain log class) does not ask the provider.
        LogString("plain", 0, "native.cpp", 100, kLogModeLog);
        SetStackTraceProvider(nullptr);

        EXPECT_EQ(1, gProviderCalls);
        EXPECT_EQ("scripted", gProviderMessage);
        std::optional<CapturedLogEntry> e = log.Find("scripted");
        ASSERT_TRUE(e);
        EXPECT_EQ("Script.Method ()", e->strippedStackTrace);
        EXPECT_EQ("Script.Method () (at Assets/Script.cs:12)", e->stackTrace);
        EXPECT_EQ("Assets/Script.cs", e->file);
        EXPECT_EQ(12, e->line);
        EXPECT_EQ(5, e->instanceID);
        EXPECT_EQ("scripted\nScript.Method () (at Assets/Script.cs:12) \n(Filename: Assets/Script.cs Line: 12)\n\nplain\n", log.ConsoleText());
    }

    // The capture helper itself must catch what it is asked to catch.
    TEST(LogCaptureTest, MissingExpectedRecordFailsTheTest)
    {
        EXPECT_NONFATAL_FAILURE({
            LogCapture log;
            log.Expect(kLogTypeError, "never logged");
        }, "never logged");
    }

    TEST(LogCaptureTest, WrongCountFails)
    {
        EXPECT_NONFATAL_FAILURE({
            LogCapture log;
            ErrorString("twice");
            ErrorString("twice");
            log.Expect(kLogTypeError, "twice");
        }, "seen 2 time(s)");
    }

    TEST(LogCaptureTest, ForbiddenAndUnexpectedRecordsFail)
    {
        EXPECT_NONFATAL_FAILURE({
            LogCapture log;
            log.Forbid(kLogTypeWarning);
            WarningString("forbidden one");
        }, "forbidden one");
        EXPECT_NONFATAL_FAILURE({
            LogCapture log;
            log.ForbidUnexpected();
            ErrorString("expected one");
            InfoString("stray one");
            log.Expect(kLogTypeError, "expected one");
        }, "stray one");
    }

    TEST(LogCaptureTest, FieldFiltersMustAllMatch)
    {
        LogCapture log;
        LogString("m", 3, "/a/b/source.cpp", 10, kLogModeError, 44);
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("m").File("source.cpp").Line(10).InstanceID(44).ErrorNum(3)));
        EXPECT_EQ(0u, log.Count(LogExpectation().Message("m").InstanceID(45)));
        EXPECT_EQ(0u, log.Count(LogExpectation().Message("m").File("ource.cpp")));
        EXPECT_EQ(0u, log.Count(LogExpectation().Message("m").Line(11)));
        EXPECT_EQ(0u, log.Count(LogExpectation().Message("M")));
        EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("m")));
        EXPECT_TRUE(log.Verify());
    }

    TEST(LogCaptureTest, NestedCapturesHandOverAndBack)
    {
        LogCapture outer;
        InfoString("one");
        {
            LogCapture inner;
            InfoString("two");
            EXPECT_EQ(1u, inner.Count());
            EXPECT_EQ("two\n", inner.ConsoleText());
        }
        InfoString("three");
        std::vector<CapturedLogEntry> entries = outer.Entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("one", entries[0].message);
        EXPECT_EQ("three", entries[1].message);
        EXPECT_EQ("one\nthree\n", outer.ConsoleText());
    }

    // A thread printing while captures begin and end (a worker's late line): its text lands in a
    // live capture or is printed, never in one that has ended.
    TEST(LogCaptureTest, ConsoleTextFromAnotherThreadNeverLandsInAnEndedCapture)
    {
        std::atomic<bool> stop{false};
        LogCapture outer;
        std::atomic<int> printed{0};
        std::thread printer([&] {
            while (!stop.load())
            {
                PrintfConsole("late line from a worker with some length to it %d\n", 42);
                printed.fetch_add(1);
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < 100000; ++i)
        {
            LogCapture inner;
            (void)inner.ConsoleOutput().size();
        }
        // Once no inner capture is left the lines go to the outer one.
        const int before = printed.load();
        while (printed.load() < before + 2)
            std::this_thread::yield();
        stop.store(true);
        printer.join();
        EXPECT_NE(std::string::npos, outer.ConsoleText().find("late line from a worker with some length to it 42\n"));
    }
}
