#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    std::string ReadAllOfConsole(FILE* f)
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

    TEST(SystemConsoleTest, TracerPidIsReadFromTheStatusText)
    {
        EXPECT_EQ(0, ParseTracerPid("Name:\tx\nState:\tR\nTracerPid:\t0\nUid:\t0\n"));
        EXPECT_EQ(4321, ParseTracerPid("Name:\tx\nTracerPid:\t4321\nUid:\t0\n"));
        EXPECT_EQ(17, ParseTracerPid("TracerPid: 17"));
        EXPECT_EQ(0, ParseTracerPid("Name:\tx\nNotTracerPid:\t9\n"));
        EXPECT_EQ(0, ParseTracerPid(""));
        EXPECT_EQ(0, ParseTracerPid(nullptr));

        // The live answer agrees with the parsed status of this process.
        FILE* f = std::fopen("/proc/self/status", "r");
        ASSERT_NE(nullptr, f);
        char text[8192];
        text[std::fread(text, 1, sizeof(text) - 1, f)] = '\0';
        std::fclose(f);
        EXPECT_EQ(ParseTracerPid(text) != 0, IsDebuggerAttached());
    }

    TEST(SystemConsoleTest, HookWritesToTheSystemLogAndKeepsTheDefaultOutput)
    {
        FILE* systemLog = std::tmpfile();
        FILE* console = std::tmpfile();
        ASSERT_NE(nullptr, systemLog);
        ASSERT_NE(nullptr, console);
        ConsoleHookFunction previousHook = GetConsoleHook();
        FILE* previousStream = GetLogStream();
        SetSystemLogStream(systemLog);
        SetLogStream(console);

        const bool installed = InstallSystemLogConsoleHook();
        EXPECT_EQ(!IsDebuggerAttached(), installed);
        SetConsoleHook(&SystemLogConsoleHook);
        PrintfConsole("line %d\n", 1);
        LogString("an error", 0, "file.cpp", 4, kLogModeError);

        SetConsoleHook(previousHook);
        SetLogStream(previousStream);
        SetSystemLogStream(nullptr);
        const std::string expected = "line 1\nan error\n \n(Filename: file.cpp Line: 4)\n\n";
        EXPECT_EQ(expected, ReadAllOfConsole(systemLog));
        EXPECT_EQ(expected, ReadAllOfConsole(console));
        std::fclose(systemLog);
        std::fclose(console);
    }

    TEST(SystemConsoleTest, DebugAlertPrintsCountsAndReturns)
    {
        LogCapture log;
        const int before = GetDebugAlertCount();
        ShowDebugAlert("Waiting for the debugger");
        ShowDebugAlert(nullptr);
        EXPECT_EQ(before + 2, GetDebugAlertCount());
        EXPECT_EQ("Debug: Waiting for the debugger [Ok]\nDebug:  [Ok]\n", log.ConsoleText());
    }
}
