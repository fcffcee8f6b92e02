/*
 * Checks how script stack traces and exception details reach the native log: by calling the
 * provider GetScriptingStackTraceForLog directly, by logging with it installed, and by calling
 * ExtractScriptingExceptionInfo. The script side is the test StackTraceUtility, whose behaviour
 * and call counts sit in the global g_StackTraceUtility; the fixture resets that state around each
 * test. Outputs are preloaded with marker text, so a test can tell an output that was emptied from
 * one that was never written.
 */
#include "Runtime/Scripting/ScriptingStackTrace.h"

#include "Runtime/Logging/StackTraceProvider.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ScriptingTests;

namespace
{
// Mode bit that keeps the "[file line n]" line off the end of the trace.
const int kNoSourcePosition = 0x4000;

// Googletest builds a new fixture for each test, so m_Utility installs the script methods before
// SetUp runs and removes them after TearDown. ResetManager puts the manager table back, which
// matters after a test that set it to null.
class ScriptingStackTraceTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetManager(); }
    void TearDown() override { ResetManager(); }

    // Calls the provider the way the logger does, with outputs that show whether they were written.
    void Provide(int mode, const char* file = "Foo.cpp", int line = 12)
    {
        m_Stripped = "untouched stripped";
        m_Stack = "untouched stack";
        m_File = file;
        m_Line = line;
        // File and line go in as members so that a test can check afterwards that the call left
        // them unchanged.
        GetScriptingStackTraceForLog(core::string("message"), m_Stripped, m_Stack, 0, m_File, m_Line, mode, 0);
    }

    // Its constructor looks up script methods, so the runtime must already be running; the global
    // test environment starts it before the first test.
    ScopedStackTraceUtility m_Utility;
    core::string m_Stripped;
    core::string m_Stack;
    core::string m_File;
    int m_Line = 0;
};
}

TEST_F(ScriptingStackTraceTest, TheTraceGetsTheSourcePositionAndIsPostprocessed)
{
    LogCapture log;
    // Producing a trace must not add log entries of its own.
    log.ForbidAll();
    Provide(kLogModeError);
    EXPECT_STREQ("Frame.A()\nFrame.B()\n[Foo.cpp line 12]", m_Stack.c_str());
    // "post:" stands before the whole text, position line included, so the position was appended
    // before post-processing and not after it.
    EXPECT_STREQ("post:Frame.A()\nFrame.B()\n[Foo.cpp line 12]", m_Stripped.c_str());
    EXPECT_EQ(1, g_StackTraceUtility.extractCalls);
    EXPECT_EQ(1, g_StackTraceUtility.postprocessCalls);
    EXPECT_TRUE(g_StackTraceUtility.postprocessFlagSeen);
    EXPECT_STREQ("Foo.cpp", m_File.c_str());
    EXPECT_EQ(12, m_Line);
}

TEST_F(ScriptingStackTraceTest, ModeBitsDecideWhetherAndHow)
{
    // No stack trace: no call into script code at all.
    Provide(kLogModeError | kLogModeNoStackTrace);
    // The markers survive and the count stays 0, so the mode bit is tested before script code is
    // entered.
    EXPECT_STREQ("untouched stack", m_Stack.c_str());
    EXPECT_STREQ("untouched stripped", m_Stripped.c_str());
    EXPECT_EQ(0, g_StackTraceUtility.extractCalls);

    // Without the source position the trace is kept as it came, and still post-processed.
    Provide(kLogModeError | kNoSourcePosition);
    EXPECT_STREQ("Frame.A()\nFrame.B()", m_Stack.c_str());
    EXPECT_STREQ("post:Frame.A()\nFrame.B()", m_Stripped.c_str());
}

TEST_F(ScriptingStackTraceTest, AnEmptyTraceAddsNoPositionAndLeavesTheStrippedTrace)
{
    // An empty trace is still a result: it overwrites the stack marker, but post-processing is
    // skipped and so the stripped marker stays.
    g_StackTraceUtility.extractText = "";
    Provide(kLogModeError);
    EXPECT_STREQ("", m_Stack.c_str());
    EXPECT_STREQ("untouched stripped", m_Stripped.c_str());
    EXPECT_EQ(0, g_StackTraceUtility.postprocessCalls);
}

TEST_F(ScriptingStackTraceTest, ThreadsTheRuntimeDoesNotKnowGetNoTrace)
{
    // A plain std::thread is not attached to the runtime, unlike one started by OnAttachedThread.
    // The join comes before the checks, so the members are not read while the worker writes them.
    std::thread worker([this] { Provide(kLogModeError); });
    worker.join();
    EXPECT_STREQ("untouched stack", m_Stack.c_str());
    EXPECT_STREQ("untouched stripped", m_Stripped.c_str());
    EXPECT_EQ(0, g_StackTraceUtility.extractCalls);
}

TEST_F(ScriptingStackTraceTest, FailuresGoToTheConsoleNotTheLog)
{
    {
        LogCapture log;
        log.ForbidAll();
        g_StackTraceUtility.extract = StackTraceUtilityControl::kThrow;
        Provide(kLogModeError);
        EXPECT_STREQ("untouched stack", m_Stack.c_str());
        EXPECT_STREQ("untouched stripped", m_Stripped.c_str());
        EXPECT_EQ("Failed to extract Kavrin stacktrace from Log message\n", log.ConsoleText());
    }
    {
        LogCapture log;
        log.ForbidAll();
        // The settings persist within a test, so extraction must be switched back to kReturn or it
        // would fail again before post-processing is reached.
        g_StackTraceUtility.extract = StackTraceUtilityControl::kReturn;
        g_StackTraceUtility.postprocess = StackTraceUtilityControl::kThrow;
        Provide(kLogModeError | kNoSourcePosition);
        // The raw trace is stored before post-processing is tried, so it survives the later
        // failure.
        EXPECT_STREQ("Frame.A()\nFrame.B()", m_Stack.c_str());
        EXPECT_STREQ("untouched stripped", m_Stripped.c_str()) << "left as it was";
        EXPECT_EQ("Failed to postprocess stacktrace\n", log.ConsoleText());
    }
}

TEST_F(ScriptingStackTraceTest, WithoutTheScriptSideNothingHappens)
{
    // The utility methods are still installed here, so the missing manager table alone is what
    // stops the provider.
    SetScriptingManagerQueries(nullptr);
    Provide(kLogModeError);
    EXPECT_STREQ("untouched stack", m_Stack.c_str());
    EXPECT_EQ(0, g_StackTraceUtility.extractCalls);

    SetStackTraceUtilityMethods(nullptr, nullptr);
    core::string output("kept");
    PostprocessScriptingStackTrace(core::string("trace"), output);
    EXPECT_STREQ("kept", output.c_str());
}

TEST_F(ScriptingStackTraceTest, TheLoggerAsksTheProviderForErrorEntries)
{
    SetStackTraceProvider(&GetScriptingStackTraceForLog);
    LogCapture log;
    LogString("with a script trace", 0, "Bar.cpp", 7, kLogModeError);
    LogString("without one", 0, "Bar.cpp", 8, kLogModeError | kLogModeNoStackTrace);
    // The provider is global. It is removed before the ASSERT below, which would leave the test
    // early on failure and keep it installed for later tests.
    SetStackTraceProvider(nullptr);
    ASSERT_EQ(2u, log.Count());
    std::vector<CapturedLogEntry> entries = log.Entries();
    EXPECT_EQ("Frame.A()\nFrame.B()\n[Bar.cpp line 7]", entries[0].stackTrace);
    EXPECT_EQ("post:Frame.A()\nFrame.B()\n[Bar.cpp line 7]", entries[0].strippedStackTrace);
    EXPECT_EQ("", entries[1].stackTrace);
    EXPECT_EQ(1, g_StackTraceUtility.extractCalls);
}

TEST_F(ScriptingStackTraceTest, ExceptionInfoComesFromTheScriptSide)
{
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(CreateInvalidOperationException("it broke"), info);
    EXPECT_STREQ("it broke", info.message.c_str());
    // The message passes through two script calls: "it broke" becomes "TraceOf:it broke" on
    // extraction and "post:TraceOf:it broke" after post-processing.
    EXPECT_STREQ("TraceOf:it broke", info.stackTrace.c_str());
    EXPECT_STREQ("post:TraceOf:it broke", info.strippedStackTrace.c_str());
    EXPECT_EQ(0, info.errorNum);
    EXPECT_STREQ("currently not available on Kavrin", info.file.c_str());
    EXPECT_EQ(-1, info.line);
    EXPECT_EQ(1, g_StackTraceUtility.extractExceptionCalls);
}

TEST_F(ScriptingStackTraceTest, AnExceptionWhileExtractingIsReportedOnceAndLeavesTheRecord)
{
    g_StackTraceUtility.extractException = StackTraceUtilityControl::kThrow;
    ScriptingExceptionInfo info;
    info.message = "caller's";
    info.line = 99;
    LogCapture log;
    ExtractScriptingExceptionInfo(CreateInvalidOperationException("it broke"), info);
    // The class named is that of the second exception, the ArgumentException raised by the test
    // utility, not the InvalidOperationException handed in.
    log.Expect(kLogTypeError,
               "Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
               "thrown while processing the stack trace)")
        .Mode(kLogModeError)
        .Line(484)
        .File("");
    log.ForbidUnexpected();
    EXPECT_STREQ("caller's", info.message.c_str());
    // The fixed fields are not filled in either: line keeps 99, where the test below gets -1
    // without an extraction method.
    EXPECT_EQ(99, info.line);
    EXPECT_TRUE(info.stackTrace.empty());
}

TEST_F(ScriptingStackTraceTest, WithoutTheExtractionMethodTheRecordGetsOnlyItsFixedFields)
{
    SetStackTraceUtilityMethods(nullptr, nullptr);
    ScriptingExceptionInfo info;
    info.message = "caller's";
    ExtractScriptingExceptionInfo(CreateInvalidOperationException("it broke"), info);
    EXPECT_STREQ("caller's", info.message.c_str());
    EXPECT_STREQ("", info.stackTrace.c_str());
    EXPECT_STREQ("", info.strippedStackTrace.c_str());
    EXPECT_STREQ("currently not available on Kavrin", info.file.c_str());
    EXPECT_EQ(-1, info.line);
}
