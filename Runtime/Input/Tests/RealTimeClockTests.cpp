// The uptime clock behind the engine's real time: the boot time is re-read only after 33,001
// microseconds (or a wall clock set back), and the seconds and microseconds are combined with a
// borrow.

#include "Runtime/Input/TimeSinceStartup.h"

#include <gtest/gtest.h>

namespace
{
    SystemTimeValue gWall;
    SystemTimeValue gBoot;
    int gBootReads = 0;

    SystemTimeValue FakeWall() { return gWall; }
    SystemTimeValue FakeBoot()
    {
        ++gBootReads;
        return gBoot;
    }

    class RealTimeClockTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            gWall = {1000, 0};
            gBoot = {100, 0};
            gBootReads = 0;
            SetSystemUptimeSourcesForTests(&FakeWall, &FakeBoot);
        }
        void TearDown() override { SetSystemUptimeSourcesForTests(nullptr, nullptr); }

        // Moves the wall clock on by the given microseconds.
        static void Advance(int64_t microseconds)
        {
            const int64_t total = gWall.seconds * 1000000 + gWall.microseconds + microseconds;
            gWall = {total / 1000000, total % 1000000};
        }
    };
}

TEST_F(RealTimeClockTest, BootTimeIsReadAgainOnlyAfterTheRefreshInterval)
{
    EXPECT_DOUBLE_EQ(900.0, GetSystemUptime());
    EXPECT_EQ(1, gBootReads) << "the first query always reads the boot time";

    // The boot time moves (the wall clock was set); quick calls keep the old reading.
    gBoot = {101, 0};
    Advance(10000);
    EXPECT_DOUBLE_EQ(900.01, GetSystemUptime());
    EXPECT_EQ(1, gBootReads);
    Advance(33000);
    GetSystemUptime();
    EXPECT_EQ(1, gBootReads) << "33,000 microseconds since the previous query is not enough";
    Advance(33001);
    EXPECT_DOUBLE_EQ(899.076001, GetSystemUptime());
    EXPECT_EQ(2, gBootReads);
    Advance(50000);
    GetSystemUptime();
    EXPECT_EQ(3, gBootReads) << "50 ms after the previous query";
}

TEST_F(RealTimeClockTest, MicrosecondsBorrowFromSecondsAndASetBackClockRereads)
{
    gBoot = {100, 900000};
    gWall = {1000, 100000};
    EXPECT_DOUBLE_EQ(899.2, GetSystemUptime());
    EXPECT_EQ(1, gBootReads);
    // The wall clock was set back a second and the boot time with it.
    gWall = {999, 100000};
    gBoot = {99, 900000};
    EXPECT_DOUBLE_EQ(899.2, GetSystemUptime());
    EXPECT_EQ(2, gBootReads);
}

TEST(RealTimeClock, SystemUptimeIsPositiveAndAdvances)
{
    const double first = GetSystemUptime();
    EXPECT_GT(first, 0.0);
    double later = first;
    for (int i = 0; i < 1000000 && later == first; ++i)
        later = GetSystemUptime();
    EXPECT_GT(later, first);
    EXPECT_GE(GetTimeSinceStartup(), 0.0);
}
