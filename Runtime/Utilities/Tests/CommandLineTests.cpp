#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Installs an argument list for one test and puts the program's own back afterwards.
    class CommandLineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (int i = 0; i < GetCommandLineArgc(); ++i)
                saved.push_back(GetCommandLineArgv()[i]);
            savedBatch = IsBatchMode();
        }
        void TearDown() override
        {
            std::vector<const char*> argv;
            for (const std::string& s : saved)
                argv.push_back(s.c_str());
            ResetStackTraceTypes();
            SetupCommandLine(static_cast<int>(argv.size()), argv.data());
            SetBatchMode(savedBatch);
        }
        void Use(std::vector<const char*> args)
        {
            args.insert(args.begin(), "/path/to/program");
            SetupCommandLine(static_cast<int>(args.size()), args.data());
        }
        static std::vector<std::string> Values(const char* name)
        {
            std::vector<std::string> out;
            for (const core::string& value : GetCommandLineArgumentValues(name))
                out.push_back(value.c_str());
            return out;
        }

        std::vector<std::string> saved;
        bool savedBatch = false;
    };

    TEST_F(CommandLineTest, KeepsItsOwnCopyOfTheArguments)
    {
        std::string option = "-logfile";
        std::string value = "out.txt";
        const char* argv[] = { "prog", option.c_str(), value.c_str() };
        SetupCommandLine(3, argv);
        option = "-changed";
        value = "gone";
        EXPECT_EQ(3, GetCommandLineArgc());
        EXPECT_TRUE(CommandLineHasArgument("logfile"));
        EXPECT_EQ("out.txt", std::string(GetCommandLineArgumentValue("logfile").c_str()));
    }

    TEST_F(CommandLineTest, HasArgumentIgnoresAsciiCaseButNotTheDash)
    {
        Use({ "-BatchMode", "logfile", "--x" });
        EXPECT_TRUE(CommandLineHasArgument("batchmode"));
        EXPECT_TRUE(CommandLineHasArgument("BATCHMODE"));
        EXPECT_FALSE(CommandLineHasArgument("batch"));
        EXPECT_FALSE(CommandLineHasArgument("logfile"));
        EXPECT_TRUE(CommandLineHasArgument("-x"));
        EXPECT_FALSE(CommandLineHasArgument("x"));
    }

    TEST_F(CommandLineTest, ValuesStopAtTheFirstNonValue)
    {
        Use({ "-arg", "a", "b", "-other", "c" });
        EXPECT_EQ((std::vector<std::string> { "a", "b" }), Values("arg"));
        EXPECT_EQ((std::vector<std::string> { "c" }), Values("other"));
        EXPECT_EQ("a", std::string(GetCommandLineArgumentValue("ARG").c_str()));

        Use({ "-arg", "", "a" });
        EXPECT_TRUE(Values("arg").empty());
        EXPECT_EQ("", std::string(GetCommandLineArgumentValue("arg").c_str()));

        // Missing values: at the end, or followed by another option.
        Use({ "-logfile", "-batchmode", "-out" });
        EXPECT_TRUE(Values("logfile").empty());
        EXPECT_TRUE(Values("out").empty());
        EXPECT_TRUE(Values("absent").empty());
        EXPECT_EQ("", std::string(GetCommandLineArgumentValue("out").c_str()));

        // Only the first occurrence counts; "-5" and "-" are values.
        Use({ "-n", "-5", "-", "x", "-n", "y" });
        EXPECT_EQ((std::vector<std::string> { "-5", "-", "x" }), Values("n"));
    }

    TEST_F(CommandLineTest, ValueArgumentTable)
    {
        Use({ "-5", "-", "-x", "", "plain", "-\xc3\xa9", "--", "5" });
        struct Case { int index; bool isValue; };
        const Case cases[] = { { 0, true }, { 1, true }, { 2, true }, { 3, false }, { 4, false },
                               { 5, true }, { 6, false }, { 7, false }, { 8, true }, { 9, false }, { -1, false } };
        for (const Case& c : cases)
        {
            const char* value = GetCommandLineValueArgument(c.index);
            EXPECT_EQ(c.isValue, value != nullptr) << "index " << c.index;
            if (c.isValue)
            {
                EXPECT_STREQ(GetCommandLineArgv()[c.index], value);
            }
        }
    }

    TEST_F(CommandLineTest, ModesFromOptions)
    {
        Use({});
        EXPECT_FALSE(IsBatchMode());
        EXPECT_TRUE(IsInteractiveSession());

        Use({ "-batchmode" });
        EXPECT_TRUE(IsBatchMode());
        EXPECT_FALSE(IsInteractiveSession());
        SetBatchMode(false);
        EXPECT_TRUE(IsInteractiveSession());

        Use({ "-runEditorTests" });
        EXPECT_TRUE(IsTestMode());
        EXPECT_FALSE(IsInteractiveSession());
        Use({ "-RUNTESTS" });
        EXPECT_TRUE(IsTestMode());

        Use({ "-automated" });
        EXPECT_TRUE(IsAutomatedMode());
        EXPECT_FALSE(IsTestMode());
        EXPECT_FALSE(IsInteractiveSession());
    }

    TEST_F(CommandLineTest, StackTraceLogTypeOption)
    {
        Use({ "-stackTraceLogType", "Full" });
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_EQ(2, GetStackTraceType(i));
        Use({ "-stackTraceLogType", "None" });
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_EQ(0, GetStackTraceType(i));
        Use({ "-stackTraceLogType", "ScriptOnly" });
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_EQ(1, GetStackTraceType(i));
    }

    TEST_F(CommandLineTest, UnknownOrMissingStackTraceLogTypeChangesNothing)
    {
        const char* values[] = { "none", "FULL", "", nullptr };
        for (const char* value : values)
        {
            ResetStackTraceTypes();
            LogCapture log;
            if (value != nullptr)
                Use({ "-stackTraceLogType", value });
            else
                Use({ "-stackTraceLogType" });
            const int expected[] = { 1, 1, 1, 0, 1, 1 };
            for (int i = 0; i < kLogTypeCount; ++i)
                EXPECT_EQ(expected[i], GetStackTraceType(i)) << (value ? value : "(missing)");
            log.Expect(LogExpectation().Type(kLogTypeWarning).MessageContains("-stackTraceLogType ignored"));
        }
    }

    TEST_F(CommandLineTest, ForceFullStacktraceForcesNamedTypes)
    {
        LogCapture log;
        Use({ "-forceFullStacktrace", "Warning", "Log", "error", "-stackTraceLogType", "None" });
        // Forced classes keep 2 even though the later option set everything to 0.
        const int expected[] = { 0, 0, 2, 2, 0, 0 };
        for (int i = 0; i < kLogTypeCount; ++i)
        {
            EXPECT_EQ(expected[i], GetStackTraceType(i)) << GetLogTypeName(i);
            EXPECT_EQ(expected[i] == 2 ? 2 : -1, GetForcedStackTraceType(i)) << GetLogTypeName(i);
        }
        log.Expect(kLogTypeWarning, "-forceFullStacktrace: unknown log type 'error'");
    }
}
