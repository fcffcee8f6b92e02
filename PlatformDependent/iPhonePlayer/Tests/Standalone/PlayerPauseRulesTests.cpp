// The player's pause state and what each change does to the clock, the cursor and the pause
// listeners, on the stand-in player (its own process: it starts the runtime).

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    std::vector<bool> gPauseCallbacks;
    void OnPauseChanged(bool paused) { gPauseCallbacks.push_back(paused); }

    // Records what the player asks of a registered audio module.
    struct RecordingAudio : IAudio
    {
        std::vector<bool> pauses;
        int quits = 0;
        void SetPause(bool paused) override { pauses.push_back(paused); }
        void OnPlayerQuit() override { ++quits; }
    };
}

TEST(PlayerPauseRules, EachStateChangesTheClockCursorAndListenersAsItShould)
{
    TemporaryFolder sandbox;
    for (const char* folder : {"App", "App/Data", "Library", "Documents", "Caches"})
        sandbox.MakeFolder(folder);
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});
    const char* argv[] = {"player"};
    ZolvaInitStartupTime();
    ZolvaInitRuntime(1, argv);
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    GlobalCallbacks::Get().playerPauseChanged.Register(&OnPauseChanged);
    RecordingAudio audio;
    SetAudioInterface(&audio);
    ScreenManager& screen = *GetScreenManagerPtr();
    TimeManager& time = GetTimeManager();
    ASSERT_EQ(0, GetPlayerPause());
    time.BeginFrame();   // the first frame after the clock's start

    // Pausing partly (1) from running changes the state only.
    screen.SetMouseInside(true);
    SetPlayerPause(1, true);
    EXPECT_EQ(1, GetPlayerPause());
    EXPECT_TRUE(screen.GetMouseInside());
    EXPECT_EQ(0, screen.GetCursorLockSuppression() & ScreenManager::kSuppressedPaused);
    EXPECT_FALSE(time.IsPaused());
    EXPECT_TRUE(gPauseCallbacks.empty());
    EXPECT_EQ(std::vector<bool>{true}, audio.pauses) << "a partial pause holds the audio";

    // Paused (2): the clock stops, the cursor leaves the window and may not lock; listeners hear it.
    SetPlayerPause(2, true);
    EXPECT_EQ(2, GetPlayerPause());
    EXPECT_TRUE(time.IsPaused());
    EXPECT_FALSE(screen.GetMouseInside());
    EXPECT_NE(0, screen.GetCursorLockSuppression() & ScreenManager::kSuppressedPaused);
    EXPECT_EQ(std::vector<bool>{true}, gPauseCallbacks);
    // Asking for 1 while paused, or for 2 again, changes nothing.
    SetPlayerPause(1, true);
    SetPlayerPause(2, true);
    EXPECT_EQ(2, GetPlayerPause());
    EXPECT_EQ(std::vector<bool>{true}, gPauseCallbacks);
    EXPECT_EQ((std::vector<bool>{true, true}), audio.pauses) << "1 while paused and 2 again reach no module";

    // Running again (0): the clock runs, the lock is allowed, the next frame takes one resume
    // step instead of the time spent paused; without notify the listeners hear nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    SetPlayerPause(0, false);
    EXPECT_EQ(0, GetPlayerPause());
    EXPECT_FALSE(time.IsPaused());
    EXPECT_EQ(0, screen.GetCursorLockSuppression() & ScreenManager::kSuppressedPaused);
    EXPECT_EQ(std::vector<bool>{true}, gPauseCallbacks);
    const double before = time.GetFrameTime();
    time.BeginFrame();
    EXPECT_NEAR(0.02, time.GetFrameTime() - before, 1e-6) << "a resumed frame advances by the resume step, not the 0.25 s paused";

    // From running to 1 and then 0: the resume bookkeeping and the listeners run; 1 was silent.
    SetPlayerPause(1, true);
    SetPlayerPause(0, true);
    EXPECT_EQ((std::vector<bool>{true, false}), gPauseCallbacks);
    EXPECT_EQ((std::vector<bool>{true, true, false, true, false}), audio.pauses);
    EXPECT_EQ(0, audio.quits);
    SetAudioInterface(nullptr);
    GlobalCallbacks::Get().playerPauseChanged.Unregister(&OnPauseChanged);
    ZolvaCleanup();
}
