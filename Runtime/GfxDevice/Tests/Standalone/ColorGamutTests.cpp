// The active colour gamut, in a process of its own (it reads the player settings, the time
// manager, the platform surface device and a per-frame cache, all process-wide).

#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/ColorGamut.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The screen query is a free function with no object behind it, so its counter and its answer
    // live at namespace scope. SetUp() resets both for every test.
    int gScreenQueries = 0;
    bool gScreenIsP3 = false;
    bool CountedP3Screen()
    {
        ++gScreenQueries;
        return gScreenIsP3;
    }

    class WideColorDevice : public PlatformSurfaceDevice
    {
    public:
        bool wideColor = false;
        bool SupportsWideColor() override { return wideColor; }
    };

    class ColorGamutTest : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite because it sets up process-wide state; classes have to be
        // registered before objects can be created from code in SetUp().
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
        }
        void SetUp() override
        {
            m_SavedSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
            m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
            // Tests start without a time manager and call StartTime() when they need a frame
            // number.
            SetManagerInContext(ManagerContext::kTimeManager, nullptr);
            m_Settings = CreateObjectFromCode<PlayerSettings>();
            SetManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
            SetPlatformSurfaceDevice(&m_Device);
            SetDisplayP3ScreenQuery(&CountedP3Screen);
            // The cache outlives a single test, so without this a gamut found by an earlier test
            // could be returned here.
            ResetActiveColorGamutCache();
            gScreenQueries = 0;
            gScreenIsP3 = false;
        }
        // Undoes SetUp() in an order that leaves nothing dangling: the hooks are detached while
        // the fixture still exists, and the saved managers go back into the context before the
        // test's own objects are destroyed.
        void TearDown() override
        {
            SetDisplayP3ScreenQuery(nullptr);
            SetPlatformSurfaceDevice(nullptr);
            SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedSettings);
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Settings);
            // Stays null in tests that never called StartTime().
            if (m_Time != nullptr)
                DestroySingleObject(m_Time);
            ResetActiveColorGamutCache();
        }
        // Sets the frame number before the manager is published. Call it at most once per test, as
        // TearDown() destroys only the object that m_Time holds last.
        void StartTime(int frame)
        {
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->SetFrameCount(frame);
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        }

        Object* m_SavedSettings = nullptr;
        Object* m_SavedTime = nullptr;
        PlayerSettings* m_Settings = nullptr;
        TimeManager* m_Time = nullptr;
        WideColorDevice m_Device;
    };
}

TEST_F(ColorGamutTest, FirstSupportedEntryOfTheList)
{
    struct Case
    {
        std::vector<int> list;
        bool screenIsP3;
        bool wideColor;
        int expected;
        // How often the screen may be asked. The query runs when the search reaches entry 3, even
        // if the device has no wide colour, and not at all if an earlier entry already matches.
        int screenQueries;
    };
    const Case cases[] = {
        {{}, true, true, kColorGamutSRGB, 0},                       // empty list
        {{3, 0}, false, true, kColorGamutSRGB, 1},                  // no P3 screen: next entry
        {{3}, false, true, kColorGamutSRGB, 1},                     // nothing supported
        {{3, 0}, true, false, kColorGamutSRGB, 1},                  // device without wide colour
        {{3, 0}, true, true, kColorGamutDisplayP3, 1},              // both hold
        {{1, 2, 3}, true, true, kColorGamutDisplayP3, 1},           // other gamuts are never chosen
        {{0, 3}, true, true, kColorGamutSRGB, 0},                   // sRGB first: no screen query
        {{4, 1}, true, true, kColorGamutSRGB, 0},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_ColorGamuts = c.list;
        gScreenIsP3 = c.screenIsP3;
        m_Device.wideColor = c.wideColor;
        gScreenQueries = 0;
        // This function is not cached per frame: the cases change the inputs without advancing a
        // frame, and each gets a fresh result.
        EXPECT_EQ(FindSupportedColorGamut(), c.expected) << "list of " << c.list.size() << ", first " << (c.list.empty() ? -1 : c.list[0]);
        EXPECT_EQ(gScreenQueries, c.screenQueries);
    }

    // Without player settings: sRGB.
    m_Settings->m_ColorGamuts = {3};
    // The last case left the screen and the device both supporting P3, so a list of {3} would give
    // Display P3 if the settings were still read. sRGB therefore shows that the missing manager
    // was handled.
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_EQ(FindSupportedColorGamut(), kColorGamutSRGB);
}

TEST_F(ColorGamutTest, ActiveGamutIsEvaluatedOncePerFrame)
{
    m_Settings->m_ColorGamuts = {3, 0};
    gScreenIsP3 = true;
    m_Device.wideColor = true;

    // Before the time manager exists the key is -1, the initial key: sRGB without a query.
    EXPECT_EQ(GetActiveColorGamut(), kColorGamutSRGB);
    EXPECT_FALSE(IsWideColorGamutActive());
    EXPECT_EQ(gScreenQueries, 0);

    // Frame 5 differs from the initial key -1, so the next call evaluates the list for the first
    // time.
    StartTime(5);
    EXPECT_EQ(GetActiveColorGamut(), kColorGamutDisplayP3);
    EXPECT_TRUE(IsWideColorGamutActive());
    EXPECT_EQ(gScreenQueries, 1) << "two calls in one frame query the platform once";

    // A change of screen shows from the next frame on.
    gScreenIsP3 = false;
    // Still frame 5, so the cached Display P3 is returned although the screen has changed.
    EXPECT_EQ(GetActiveColorGamut(), kColorGamutDisplayP3);
    m_Time->SetFrameCount(6);
    EXPECT_EQ(GetActiveColorGamut(), kColorGamutSRGB);
    EXPECT_EQ(gScreenQueries, 2);
    EXPECT_FALSE(IsWideColorGamutActive());
    // An sRGB result is cached like any other: asking again in frame 6 adds no third query.
    EXPECT_EQ(gScreenQueries, 2);
}

// Uses no fixture, so it clears the process-wide query itself, both before the first check and at
// the end.
TEST(ColorGamutScreen, WithoutAQueryTheScreenIsSRGB)
{
    SetDisplayP3ScreenQuery(nullptr);
    EXPECT_FALSE(IsDisplayP3Screen());
    SetDisplayP3ScreenQuery([] { return true; });
    EXPECT_TRUE(IsDisplayP3Screen());
    SetDisplayP3ScreenQuery(nullptr);
}
