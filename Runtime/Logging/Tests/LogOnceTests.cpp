#include "Runtime/Logging/LogOnce.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(LogOnce, ATripleIsReportedOnlyTheFirstTime)
{
    ClearLogOnceMemory();
    LogCapture log;
    struct Call { const char* message; int mode; int instanceID; bool reported; };
    const Call calls[] =
    {
        { "Missing shader", kLogModeError, 10, true },
        { "Missing shader", kLogModeError, 10, false },
        { "Missing shader", kLogModeError, 12, true },          // another instance id
        { "Missing shader", kLogModeScriptWarning, 10, true },  // another mode
        { "Missing shader!", kLogModeError, 10, true },         // another message
        { "Missing shader", kLogModeError, 12, false },
        { "", kLogModeError, 0, true },
        { "", kLogModeError, 0, false },
    };
    size_t expected = 0;
    for (const Call& call : calls)
    {
        LogMessageOnce(call.message, call.mode, call.instanceID);
        if (call.reported)
            ++expected;
        ASSERT_EQ(expected, log.Count()) << call.message << " " << call.mode << " " << call.instanceID;
        if (call.reported)
        {
            CapturedLogEntry entry = *log.Last();
            EXPECT_EQ(call.message, entry.message);
            EXPECT_EQ(call.mode, entry.mode);
            EXPECT_EQ(call.instanceID, entry.instanceID);
            EXPECT_EQ("", entry.file);
            EXPECT_EQ(0, entry.line);
            EXPECT_EQ(0, entry.errorNum);
            EXPECT_TRUE(entry.sendToCallbacks);
        }
    }
    EXPECT_EQ(5, GetLogMessageOnceCount());
}

TEST(LogOnce, ClearingTheSetLetsMessagesReportAgain)
{
    ClearLogOnceMemory();
    EXPECT_EQ(0, GetLogMessageOnceCount());
    LogCapture log;
    LogMessageOnce("Only once", kLogModeScriptWarning, 3);
    LogMessageOnce("Only once", kLogModeScriptWarning, 3);
    EXPECT_EQ(1u, log.Count());
    ClearLogOnceMemory();
    LogMessageOnce("Only once", kLogModeScriptWarning, 3);
    log.Expect(kLogTypeWarning, "Only once").InstanceID(3).Times(2);
    EXPECT_TRUE(log.Verify());
}

TEST(LogOnce, ManyThreadsReportOneMessageOnce)
{
    ClearLogOnceMemory();
    LogCapture log;
    std::vector<std::unique_ptr<threadtest::FunctionThread>> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(new threadtest::FunctionThread([] {
            for (int i = 0; i < 200; ++i)
                LogMessageOnce("Shared warning", kLogModeScriptWarning, i % 5);
        }));
        ASSERT_TRUE(threads.back()->Start());
    }
    for (auto& thread : threads)
        thread->Join();
    EXPECT_EQ(5u, log.Count());
    EXPECT_EQ(5, GetLogMessageOnceCount());
}
