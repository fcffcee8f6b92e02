// The two start-up pauses for attaching a debugger: their switches, the environment variable,
// the once-per-process rule, and that the native pause waits for the alert to be dismissed (the
// tests dismiss it at once) while the managed one goes on.

#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Misc/WaitForDebugger.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BootConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    const char* const kNativeText = "Debug: You can attach a native debugger now if you want [Ok]\n";
    const char* const kManagedText = "Debug: You can attach a managed debugger now if you want [Ok]\n";

    // Each wait for dismissal: the message and how many alerts had been shown by then.
    std::vector<std::string> gWaits;
    void RecordWait(const char* message)
    {
        gWaits.push_back(std::string(message) + " after " + std::to_string(GetDebugAlertCount()));
    }

    class WaitForDebuggerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* value = std::getenv(kGiveChanceToAttachDebuggerVariable);
            m_HadVariable = value != nullptr;
            if (m_HadVariable)
                m_SavedVariable = value;
            unsetenv(kGiveChanceToAttachDebuggerVariable);
            ResetDebuggerWaitsForTests();
            gWaits.clear();
            SetDebugAlertWaitFunction(&RecordWait);
        }
        void TearDown() override
        {
            SetDebugAlertWaitFunction(nullptr);
            if (m_HadVariable)
                setenv(kGiveChanceToAttachDebuggerVariable, m_SavedVariable.c_str(), 1);
            else
                unsetenv(kGiveChanceToAttachDebuggerVariable);
            ResetDebuggerWaitsForTests();
        }

        BootConfig::Data m_Config;
        bool m_HadVariable = false;
        std::string m_SavedVariable;
    };
}

TEST_F(WaitForDebuggerTest, NothingIsShownWithoutASwitchOrTheVariable)
{
    LogCapture log;
    const int alerts = GetDebugAlertCount();
    EXPECT_FALSE(WaitForNativeDebugger(m_Config));
    EXPECT_FALSE(WaitForManagedDebugger(m_Config));
    BootConfig::SetValue(m_Config, kWaitForNativeDebuggerKey, "false");
    BootConfig::SetValue(m_Config, kWaitForManagedDebuggerKey, "0");
    EXPECT_FALSE(WaitForNativeDebugger(m_Config));
    EXPECT_FALSE(WaitForManagedDebugger(m_Config));
    EXPECT_EQ(alerts, GetDebugAlertCount());
    EXPECT_FALSE(HasWaitedForNativeDebugger());
    EXPECT_FALSE(HasWaitedForManagedDebugger());
    EXPECT_EQ("", log.ConsoleText());
}

TEST_F(WaitForDebuggerTest, TheNativeSwitchShowsItsAlertOnceAndReturns)
{
    LogCapture log;
    BootConfig::SetValue(m_Config, kWaitForNativeDebuggerKey, "true");
    const int alerts = GetDebugAlertCount();
    EXPECT_TRUE(WaitForNativeDebugger(m_Config));
    EXPECT_EQ(alerts + 1, GetDebugAlertCount());
    EXPECT_EQ(kNativeText, log.ConsoleText());
    EXPECT_TRUE(HasWaitedForNativeDebugger());
    // The pause waits for the alert's dismissal, once the alert is up.
    EXPECT_EQ((std::vector<std::string>{"You can attach a native debugger now if you want after " + std::to_string(alerts + 1)}), gWaits);
    // Once per process.
    EXPECT_FALSE(WaitForNativeDebugger(m_Config));
    EXPECT_EQ(alerts + 1, GetDebugAlertCount());
    // The managed pause is separate and off.
    EXPECT_FALSE(WaitForManagedDebugger(m_Config));
    EXPECT_FALSE(HasWaitedForManagedDebugger());
}

TEST_F(WaitForDebuggerTest, TheManagedPauseFollowsItsSwitchOrTheVariable)
{
    struct Case
    {
        const char* switchValue;    // null: key absent
        bool variable;
        bool shown;
    };
    const Case cases[] = {
        { nullptr, false, false },
        { "yes", false, true },
        { "false", true, true },    // the variable wins over a false switch
        { nullptr, true, true },
        { "off", false, false },
        { "", false, true },        // a key without a value reads as true
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ResetDebuggerWaitsForTests();
        BootConfig::Data config;
        if (c.switchValue != nullptr)
            BootConfig::SetValue(config, kWaitForManagedDebuggerKey, c.switchValue);
        if (c.variable)
            setenv(kGiveChanceToAttachDebuggerVariable, "", 1);
        else
            unsetenv(kGiveChanceToAttachDebuggerVariable);
        const int alerts = GetDebugAlertCount();
        EXPECT_EQ(c.shown, WaitForManagedDebugger(config)) << (c.switchValue ? c.switchValue : "(none)") << " " << c.variable;
        EXPECT_EQ(alerts + (c.shown ? 1 : 0), GetDebugAlertCount());
        EXPECT_EQ(c.shown ? kManagedText : "", log.ConsoleText());
        EXPECT_TRUE(gWaits.empty()) << "the managed pause shows its alert and goes on";
        // The variable never turns on the native pause.
        EXPECT_FALSE(WaitForNativeDebugger(config));
    }
}

TEST_F(WaitForDebuggerTest, TheGlobalFormsReadTheGlobalBootConfiguration)
{
    LogCapture log;
    BootConfig::Data& global = BootConfig::GetGlobalConfig();
    ASSERT_FALSE(BootConfig::HasKey(global, kWaitForNativeDebuggerKey));
    ASSERT_FALSE(BootConfig::HasKey(global, kWaitForManagedDebuggerKey));
    const int alerts = GetDebugAlertCount();
    WaitForNativeDebugger();
    WaitForManagedDebugger();
    EXPECT_EQ(alerts, GetDebugAlertCount());

    // With the variable set the managed pause shows its alert and the call still returns.
    setenv(kGiveChanceToAttachDebuggerVariable, "1", 1);
    WaitForManagedDebugger();
    EXPECT_EQ(alerts + 1, GetDebugAlertCount());
    EXPECT_TRUE(HasWaitedForManagedDebugger());
    EXPECT_EQ(kManagedText, log.ConsoleText());
}
