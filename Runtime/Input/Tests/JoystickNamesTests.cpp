// Joystick indices by device name, their connected flags, and the once-per-second cache refresh
// on the real-time clock.

#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Input/TimeSinceStartup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    double gFakeNow = 0.0;
    double JoystickFakeClock() { return gFakeNow; }

    // The registry lives for the whole process: each test uses names of its own and indices
    // relative to the count it found.
    class JoystickNamesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Base = GetJoystickCount();
            // Names must be new in every run of a test, also when the runner repeats it.
            static int s_Run = 0;
            m_Run = ++s_Run;
        }
        void TearDown() override { SetTimeSinceStartupClockForTests(nullptr); }

        std::string Name(const char* suffix) const
        {
            return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "#" + std::to_string(m_Run) + suffix;
        }

        int m_Base = 0;
        int m_Run = 0;
    };
}

TEST_F(JoystickNamesTest, DistinctNamesGetConsecutiveIndicesAndRepeatsAddNothing)
{
    const std::string pad = Name(".Pad");
    const std::string wheel = Name(".Wheel");
    EXPECT_EQ(m_Base, GetJoystickIndex(pad.c_str()));
    EXPECT_EQ(m_Base + 1, GetJoystickIndex(wheel.c_str()));
    EXPECT_EQ(m_Base, GetJoystickIndex(pad.c_str()));
    EXPECT_EQ(m_Base + 2, GetJoystickCount());
    EXPECT_STREQ(pad.c_str(), GetJoystickName(m_Base));
    EXPECT_TRUE(IsJoystickConnected(m_Base));
    EXPECT_TRUE(IsJoystickConnected(m_Base + 1));

    // Names compare byte for byte: case and a longer name with the same start differ.
    const std::string upper = Name(".PAD");
    EXPECT_EQ(m_Base + 2, GetJoystickIndex(upper.c_str()));
    EXPECT_EQ(m_Base + 3, GetJoystickIndex((pad + " ").c_str()));

    EXPECT_EQ(-1, GetJoystickIndex(nullptr));
    EXPECT_EQ(m_Base + 4, GetJoystickCount());
    EXPECT_EQ(nullptr, GetJoystickName(-1));
    EXPECT_EQ(nullptr, GetJoystickName(GetJoystickCount()));
}

TEST_F(JoystickNamesTest, ADisconnectedJoystickKeepsItsIndexAndReconnectsUnderTheSameName)
{
    const std::string pad = Name(".Pad");
    const int index = GetJoystickIndex(pad.c_str());
    SetJoystickConnected(pad.c_str(), false);
    EXPECT_FALSE(IsJoystickConnected(index));
    EXPECT_EQ(index, GetJoystickIndex(pad.c_str()));
    // Asking for the index does not reconnect it.
    EXPECT_FALSE(IsJoystickConnected(index));
    SetJoystickConnected(pad.c_str(), true);
    EXPECT_TRUE(IsJoystickConnected(index));
    EXPECT_EQ(m_Base + 1, GetJoystickCount());

    // An unknown name changes nothing and adds nothing.
    SetJoystickConnected(Name(".Unknown").c_str(), false);
    SetJoystickConnected(nullptr, false);
    EXPECT_EQ(m_Base + 1, GetJoystickCount());
    EXPECT_TRUE(IsJoystickConnected(index));
}

TEST_F(JoystickNamesTest, TwoDevicesReportingOneNameShareTheIndexAndTheFlag)
{
    const std::string name = Name(".Twin");
    const int first = GetJoystickIndex(name.c_str());
    const int second = GetJoystickIndex(name.c_str());
    EXPECT_EQ(first, second);
    SetJoystickConnected(name.c_str(), false);
    EXPECT_FALSE(IsJoystickConnected(first));
    EXPECT_EQ(m_Base + 1, GetJoystickCount());
}

TEST_F(JoystickNamesTest, TheNameCacheIsRefreshedAtMostOncePerSecond)
{
    SetTimeSinceStartupClockForTests(&JoystickFakeClock);
    // The cache outlives the test: each run starts its clock later than the last one ended.
    const double t0 = 1000.0 * m_Run;
    gFakeNow = t0;
    GetJoystickIndex(Name(".A").c_str());
    EXPECT_EQ(t0, GetJoystickCacheRefreshTime());
    EXPECT_EQ(0, GetJoystickCachedNameCount());

    gFakeNow = t0 + 1.0;     // exactly one second later: not yet
    GetJoystickIndex(Name(".A").c_str());
    EXPECT_EQ(t0, GetJoystickCacheRefreshTime());
    gFakeNow = t0 + 1.5;
    GetJoystickIndex(Name(".B").c_str());
    EXPECT_EQ(t0 + 1.5, GetJoystickCacheRefreshTime());
    // Setting the flag does not touch the cache.
    gFakeNow = t0 + 10.0;
    SetJoystickConnected(Name(".A").c_str(), false);
    EXPECT_EQ(t0 + 1.5, GetJoystickCacheRefreshTime());
}

TEST(TimeSinceStartup, RealClockNeverGoesBackAndTestClocksReplaceIt)
{
    SetTimeSinceStartupClockForTests(nullptr);
    const double a = GetTimeSinceStartup();
    const double b = GetTimeSinceStartup();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b, a);
    SetTimeSinceStartupClockForTests(&JoystickFakeClock);
    gFakeNow = -5.0;
    EXPECT_EQ(-5.0, GetTimeSinceStartup());
    SetTimeSinceStartupClockForTests(nullptr);
    EXPECT_GE(GetTimeSinceStartup(), b);
}
