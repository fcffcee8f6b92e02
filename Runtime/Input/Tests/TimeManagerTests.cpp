/*
 * Checks a TimeManager's frame, unscaled and fixed-step clocks against a fake real-time clock that
 * stands still between Frame calls. The fixture restarts the manager before a test body runs,
 * which gives the first two frames set results: one stays at game time 0, the next advances by a
 * resume step of 0.02 times the time scale. Several tests therefore spend those two frames first
 * and measure from the third.
 */
#include "Runtime/Misc/TimeManager.h"

#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include <gtest/gtest.h>

namespace
{
    double gTimeManagerNow = 100.0;
    double TimeManagerFakeClock() { return gTimeManagerNow; }

    class TimeManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            // The fake clock goes in before the manager is created and restarted, so no reading of
            // the system clock can become its time origin.
            SetTimeSinceStartupClockForTests(&TimeManagerFakeClock);
            gTimeManagerNow = 100.0;
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->Reset();
            m_Time->RestartClock();
        }
        void TearDown() override
        {
            DestroySingleObject(m_Time);
            // The override is process-wide, so it is taken out for whatever runs next; null brings
            // back the system clock.
            SetTimeSinceStartupClockForTests(nullptr);
        }
        // A frame after `seconds` of real time.
        void Frame(double seconds)
        {
            gTimeManagerNow += seconds;
            m_Time->BeginFrame();
        }
        // Drains the fixed steps due in the current frame and returns their number. The call that
        // returns false also ends the manager's fixed step; the limit of 1000 stops a
        // NextFixedStep that keeps returning true from hanging the test.
        int FixedSteps()
        {
            int steps = 0;
            while (m_Time->NextFixedStep() && steps < 1000)
                ++steps;
            return steps;
        }

        TimeManager* m_Time = nullptr;
    };
}

TEST_F(TimeManagerTest, DefaultsAndTheFirstFramesAfterARestart)
{
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetFixedTimestep());
    EXPECT_EQ(1.0f, m_Time->GetTimeScale());
    EXPECT_EQ(0.33333334f, m_Time->GetMaximumTimestep());
    EXPECT_FLOAT_EQ(0.03f, m_Time->GetMaximumParticleTimestep());

    m_Time->RestartClock();
    Frame(0.05);
    EXPECT_EQ(0.0, m_Time->GetCurTime()) << "the first frame keeps time 0";
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    EXPECT_FLOAT_EQ(50.0f, m_Time->GetInvDeltaTime());
    EXPECT_NEAR(0.05, m_Time->GetFrameRecord().unscaledTime, 1e-12) << "unscaled time follows real time";
    Frame(0.05);
    EXPECT_NEAR(0.02, m_Time->GetCurTime(), 1e-7) << "the second frame takes the resume step";
    EXPECT_FLOAT_EQ(0.02f, m_Time->GetSmoothDeltaTime());
    Frame(0.03);
    // Scale 1: the frame time is exactly the real time since the game-clock origin.
    EXPECT_NEAR(0.05, m_Time->GetCurTime(), 1e-9);
    EXPECT_NEAR(0.03f, m_Time->GetDeltaTime(), 1e-6);
    EXPECT_NEAR(0.03f, m_Time->GetSmoothDeltaTime(), 1e-6) << "first measured frame after a resume: smoothed equals delta";
    EXPECT_EQ(3, m_Time->GetFrameCount());
}

TEST_F(TimeManagerTest, AStallAdvancesByTheCapAndTheLostTimeNeverReturns)
{
    Frame(0.0);
    Frame(0.0);
    const double before = m_Time->GetCurTime();
    // One second of real time is cut to the cap of 0.33333334 and the other 0.667 seconds are
    // dropped: the next frame adds its own 0.01 and no more.
    Frame(1.0);
    EXPECT_NEAR(before + 0.33333334f, m_Time->GetCurTime(), 1e-6);
    const double afterStall = m_Time->GetCurTime();
    Frame(0.01);
    EXPECT_NEAR(afterStall + 0.01, m_Time->GetCurTime(), 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleZeroFreezesGameTimeButNotUnscaledTime)
{
    m_Time->SetTimeScale(0.0f);
    Frame(0.0);
    Frame(0.0);
    // Taking this step here leaves none pending, so the 0 expected in the loop below comes from
    // the frozen time alone.
    EXPECT_EQ(1, FixedSteps()) << "the first step after a restart still runs";
    const double frozen = m_Time->GetCurTime();
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.1);
        EXPECT_EQ(frozen, m_Time->GetCurTime());
        EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
        EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
        EXPECT_NEAR(0.1f, m_Time->GetUnscaledDeltaTime(), 1e-6);
        EXPECT_EQ(0, FixedSteps());
    }
}

TEST_F(TimeManagerTest, ScaleTwoDoublesTheMeasuredStep)
{
    m_Time->SetTimeScale(2.0f);
    Frame(0.0);
    Frame(0.0);
    const double start = m_Time->GetCurTime();
    // The resume step is scaled too: 0.02 times 2 gives 0.04, just as the 0.05 measured below
    // becomes 0.1.
    EXPECT_NEAR(0.04, start, 1e-7);
    Frame(0.05);
    EXPECT_NEAR(start + 0.1, m_Time->GetCurTime(), 1e-6);
}

TEST_F(TimeManagerTest, FixedStepsFillTheFrameAndScriptsSeeTheFixedClockInside)
{
    // The default cap of about 0.333 would cut the 0.4 second frame below and leave fewer than the
    // expected 20 steps (0.4 / 0.02).
    m_Time->SetMaximumTimestep(1.0f);
    Frame(0.0);
    EXPECT_EQ(1, FixedSteps()) << "the first pass after a restart runs at fixed time 0";
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
    Frame(0.0);  // resume step: +0.02
    EXPECT_EQ(1, FixedSteps());
    const double frameBefore = m_Time->GetFrameTime();
    Frame(0.4);
    ASSERT_NEAR(frameBefore + 0.4, m_Time->GetFrameTime(), 1e-9);
    int steps = 0;
    while (m_Time->NextFixedStep())
    {
        ++steps;
        ASSERT_LT(steps, 100);
        EXPECT_TRUE(m_Time->IsInFixedStep());
        EXPECT_EQ(m_Time->GetFixedTime(), m_Time->GetCurTime());
        EXPECT_FLOAT_EQ(0.02f, m_Time->GetDeltaTime());
    }
    EXPECT_EQ(20, steps);
    EXPECT_FALSE(m_Time->IsInFixedStep());
    EXPECT_EQ(m_Time->GetFrameTime(), m_Time->GetCurTime());
}

TEST_F(TimeManagerTest, ConsistencyClampsTheSettings)
{
    struct Case { float fixed, maximum, expectedFixed, expectedMaximum; };
    // The fixed step is held between 0.0001 and 10, and a maximum below it is raised to match: 20
    // becomes 10 and lifts the maximum from 0.5 to 10, while a maximum of 0.01 rises to the fixed
    // 0.02.
    for (Case c : {Case{0.0f, 0.5f, 0.0001f, 0.5f}, Case{20.0f, 0.5f, 10.0f, 10.0f}, Case{0.02f, 0.01f, 0.02f, 0.02f}})
    {
        m_Time->SetFixedTimestep(c.fixed);
        m_Time->SetMaximumTimestep(c.maximum);
        m_Time->CheckConsistency();
        EXPECT_EQ(c.expectedFixed, m_Time->GetFixedTimestep());
        EXPECT_EQ(c.expectedMaximum, m_Time->GetMaximumTimestep());
    }
}

namespace
{
    int gRestarts = 0;
    void CountRestart() { ++gRestarts; }
}

TEST_F(TimeManagerTest, RestartRaisesTheClockRestartedListAndLevelLoadResetsTheFirstFrame)
{
    gRestarts = 0;
    // Registered after SetUp has already restarted the clock, so that earlier restart is not
    // counted.
    GlobalCallbacks::Get().clockRestarted.Register(&CountRestart);
    m_Time->RestartClock();
    GlobalCallbacks::Get().clockRestarted.Unregister(&CountRestart);
    EXPECT_EQ(1, gRestarts);

    Frame(0.0);
    Frame(0.0);
    Frame(0.5 / 3);
    const double loadedAt = m_Time->GetFrameTime();
    // Game time is now 0.02 + 0.1667, about 0.187. The mark repeats the restart pattern: one frame
    // stays there, the next adds the 0.02 resume step although 0.1 seconds passed.
    m_Time->MarkLevelLoaded();
    Frame(0.1);
    EXPECT_EQ(loadedAt, m_Time->GetCurTime()) << "first frame after a load stays";
    EXPECT_NEAR(0.0, m_Time->GetTimeSinceLevelLoad(), 1e-12);
    Frame(0.1);
    EXPECT_NEAR(0.02, m_Time->GetTimeSinceLevelLoad(), 1e-7);
}

TEST_F(TimeManagerTest, SettingsAreFourFloatsInOrderAndLoadingPreparesTheFixedClock)
{
    // "Fixed Timestep" 0.05, "Maximum Allowed Timestep" 0.5, "m_TimeScale" 2, "Maximum Particle
    // Timestep" 0.1, little-endian, written by hand.
    const std::vector<uint8_t> bytes = {0xcd, 0xcc, 0x4c, 0x3d, 0x00, 0x00, 0x00, 0x3f,
                                        0x00, 0x00, 0x00, 0x40, 0xcd, 0xcc, 0xcc, 0x3d};
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer reader(0, m_Time->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, bytes.size());
    m_Time->TransferBinaryRead(reader);
    EXPECT_EQ(bytes.size(), reader.EndRead());
    m_Time->AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(0.05f, m_Time->GetFixedTimestep());
    EXPECT_EQ(0.5f, m_Time->GetMaximumTimestep());
    EXPECT_EQ(2.0f, m_Time->GetTimeScale());
    EXPECT_EQ(0.1f, m_Time->GetMaximumParticleTimestep());
    EXPECT_EQ(0.05f, m_Time->GetFixedRecord().smoothDeltaTime);
    EXPECT_EQ(1.0f / 0.05f, m_Time->GetFixedRecord().invDeltaTime);
    // Writing the settings back must give the same 16 bytes, so AwakeFromLoad has to leave these
    // in-range values unchanged.
    EXPECT_EQ(bytes, ContentBuilder::WriteBinary(*m_Time, 0));
}
