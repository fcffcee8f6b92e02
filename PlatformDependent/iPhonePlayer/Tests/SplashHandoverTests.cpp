/*
 * Runs the entry points frame by frame against a faked splash screen and checks when the first
 * scene behind it may activate, when the splash clock freezes and when the player loop starts. The
 * fakes are captureless lambdas in a PlayerServices table: they read flags that the test sets in
 * the global gSplash and count their calls there. The load itself goes through the real preload
 * manager and its thread. A short second test pins down how the target frame rate is reported.
 */
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/PreloadManager/PreloadManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // A first scene that loads behind the splash screen; it activates only when allowed.
    class FirstSceneLoad : public PreloadManagerOperation
    {
    public:
        FirstSceneLoad() : PreloadManagerOperation(kMemTempAlloc) {}
        void RunOnPreloadThread() override {}
        bool GetAllowSceneActivation() override { return m_Allow; }
        void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }
        // Starts out true, so finding it false after ZolvaLoadApplication shows that the entry
        // point held the activation back.
        bool m_Allow = true;
    };

    struct Splash
    {
        bool pastLogos = false;
        bool finished = false;
        bool clockPaused = false;
        int fadeOuts = 0;
        int draws = 0;
        int renders = 0;
        int loops = 0;
        FirstSceneLoad* load = nullptr;
    } gSplash;

    PlayerServices MakeServices()
    {
        // Begins with the current table, so a service that is not replaced below keeps its present
        // function.
        PlayerServices services = GetPlayerServices();
        services.loadFirstScene = [](bool asynchronous) -> AsyncOperation* {
            EXPECT_TRUE(asynchronous);
            gSplash.load = new (kMemTempAlloc, alignof(FirstSceneLoad), __FILE__, __LINE__) FirstSceneLoad();
            gSplash.load->Retain();  // the test's own reference
            GetPreloadManager().QueueOperation(gSplash.load);
            return gSplash.load;
        };
        services.isSplashScreenPastLogos = [] { return gSplash.pastLogos; };
        services.isSplashScreenFinished = [] { return gSplash.finished; };
        services.splashScreenFadeOut = [] { ++gSplash.fadeOuts; };
        services.splashScreenPauseClock = [](bool paused) { gSplash.clockPaused = paused; };
        services.drawSplashScreen = [](bool) { ++gSplash.draws; };
        services.renderFrame = [](bool) { ++gSplash.renders; };
        services.playerLoop = [] { ++gSplash.loops; };
        services.xrTargetFrameRate = [] { return 0; };
        return services;
    }

    // Runs frames until done() holds or ten seconds have passed. It reports nothing on a timeout,
    // so the caller's own checks must tell. The sleep leaves the preload thread time to work.
    void FramesUntil(std::function<bool()> done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            ZolvaRunFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
}

TEST(SplashHandover, TheFirstSceneWaitsForTheLogosThenFreezesTheClockUntilItIsIn)
{
    static PlayerServices services = MakeServices();
    SetPlayerServices(&services);
    GetPlayerSettingsView().splashScreenEnabled = true;
    gSplash = Splash();

    ZolvaLoadApplication();
    ASSERT_NE(nullptr, gSplash.load);
    EXPECT_FALSE(gSplash.load->GetAllowSceneActivation());

    // Behind the logos the load runs its background part but is not activated, and the player
    // loop does not run.
    for (int frame = 0; frame < 5; ++frame)
        ZolvaRunFrame();
    GetPreloadManager().UpdatePreloading();
    FramesUntil([] { return gSplash.load->GetStatus() == PreloadManagerOperation::kBackgroundDone; });
    for (int frame = 0; frame < 3; ++frame)
    {
        ZolvaRunFrame();
        // The background part is finished by now, so only the withheld activation keeps these
        // updates from integrating the load.
        GetPreloadManager().UpdatePreloading();
    }
    EXPECT_FALSE(gSplash.load->IsDone());
    EXPECT_EQ(0, gSplash.loops);
    EXPECT_GT(gSplash.draws, 0);
    EXPECT_EQ(gSplash.draws, gSplash.renders);

    // Past the logos: activation is allowed, the fade-out begins and the splash clock freezes;
    // the same frame integrates the load.
    gSplash.pastLogos = true;
    ZolvaRunFrame();
    EXPECT_TRUE(gSplash.load->GetAllowSceneActivation());
    EXPECT_EQ(1, gSplash.fadeOuts);
    EXPECT_TRUE(gSplash.load->IsDone());
    EXPECT_TRUE(gSplash.clockPaused);
    // One reference is the test's Retain, the other is the creator's, which went to the entry
    // points with the return value. The queue has already let go of its own.
    EXPECT_EQ(2, gSplash.load->GetRefCount()) << "the entry points still hold theirs";

    // The next frame drops the load and lets the clock run; the player loop waits for the end of
    // the splash screen.
    ZolvaRunFrame();
    EXPECT_FALSE(gSplash.clockPaused);
    EXPECT_EQ(1, gSplash.load->GetRefCount());
    EXPECT_EQ(1, gSplash.fadeOuts);
    EXPECT_EQ(0, gSplash.loops);
    gSplash.finished = true;
    // The flag counts in the very frame that reads it, so both of these frames run the player loop
    // and the count goes from 0 to 2.
    ZolvaRunFrame();
    ZolvaRunFrame();
    EXPECT_EQ(2, gSplash.loops);

    gSplash.load->Release();
    ReleasePreloadManager();
    GetPlayerSettingsView().splashScreenEnabled = false;
    SetPlayerServices(nullptr);
}

TEST(SplashHandover, TargetFrameRate)
{
    SetTargetFrameRate(0);
    EXPECT_EQ(30, ZolvaGetTargetFrameRate());
    // Zero and negative settings both report 30; a positive one is reported as it is.
    SetTargetFrameRate(-5);
    EXPECT_EQ(30, ZolvaGetTargetFrameRate());
    SetTargetFrameRate(60);
    EXPECT_EQ(60, ZolvaGetTargetFrameRate());
    // A negative setting again, so the 60 does not leak into later tests.
    SetTargetFrameRate(-1);
}
