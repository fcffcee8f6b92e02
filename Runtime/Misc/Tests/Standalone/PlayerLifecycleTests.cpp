// The engine's player behind the entry points, once per process: start-up on a data folder built
// from text sources, the first scene, frames with fixed steps, and the shut-down in order.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    // The entry points start and stop the runtime themselves.
    TestBootOptions options;
    options.initializeMemoryManager = false;
    options.runStaticInit = false;
    options.initializeFileSystem = false;
    options.shutdownAtExit = false;
    return options;
}

namespace
{
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }

    int gFixedSteps = 0;
    void CountFixedStep() { ++gFixedSteps; }

    // Objects from the data files still alive when the object clean-up ends.
    int gLoadedObjectsAfterCleanup = -1;
    void CountLoadedObjectsAfterCleanup()
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Object>(), ids);
        gLoadedObjectsAfterCleanup = 0;
        for (InstanceID id : ids)
            if (Object* object = Object::IDToPointer(id); object != nullptr && object->IsPersistent())
                ++gLoadedObjectsAfterCleanup;
    }
}

TEST(PlayerLifecycle, StartsOnItsDataRunsFramesAndShutsDownInOrder)
{
    TemporaryFolder sandbox;
    sandbox.MakeFolder("Sources");
    sandbox.MakeFolder("Library");
    sandbox.MakeFolder("Documents");
    sandbox.MakeFolder("Caches");
    std::ofstream(sandbox / "Sources/settings.txt")
        << "[PlayerSettings]\nproductName = Lifecycle\n[BuildSettings]\nscene = Assets/Scenes/First.zolva\n"
           "m_Version = 2018.2.8f1\n[TimeManager]\nfixedTimestep = 0.01\n[QualitySettings]\ncurrent = 1\n";
    std::ofstream(sandbox / "Sources/level0.txt") << "A - 0 0 0\nB A 0 0 0\nC - 0 0 0\n";
    SetZolvaExitFunction(&RecordExit);
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});

    // The data is built by the content builder program next to this one (its own process: the
    // engine start-up runs once here).
    const std::string builder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlayerDataBuilder";
    const std::string command = "'" + builder + "' '" + (sandbox / "Sources") + "' '" + (sandbox / "App/Data") + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;

    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    SetPlayerVerbose(true);
    LogCapture log;
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    ZolvaInitApplicationGraphics();
    ZolvaLoadApplication();
    ASSERT_EQ(-1, gExitStatus);
    ASSERT_TRUE(PlayerLoadFirstSceneSucceeded());

    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    EXPECT_STREQ("Lifecycle", GetPlayerSettings().productName.c_str());
    EXPECT_EQ(1, GetQualitySettings().GetCurrentIndex());
    EXPECT_STREQ("Assets/Scenes/First.zolva", GetBuildSettings().GetScenePathAtIndex(0).c_str());
    ASSERT_NE(nullptr, GetTimeManagerPtr());
    EXPECT_FLOAT_EQ(0.01f, GetTimeManager().GetFixedTimestep());
    EXPECT_TRUE(log.Contains(kLogTypeLog, "Loaded scene 'Assets/Scenes/First.zolva' (level0): 6 objects, 2 roots"));
    ASSERT_EQ(1u, GetSceneManager().GetLoadedScenes().size());

    // Frames of the real loop; one fixed step counted per FixedUpdate pass.
    PlayerLoopStepTable::Get().RegisterNativeStep("FixedUpdate", "PhysicsFixedUpdate", &CountFixedStep);
    for (int frame = 0; frame < 20; ++frame)
        ZolvaPlayerLoop(true);
    EXPECT_EQ((size_t)kDefaultPlayerLoopEntryCount, GetDefaultPlayerLoopSize());
    EXPECT_GE(GetTimeManager().GetFrameCount(), 20);
    EXPECT_GE(gFixedSteps, 1);

    GlobalCallbacks::Get().afterCleanupAllObjects.Register(&CountLoadedObjectsAfterCleanup);
    log.Clear();
    ZolvaCleanup();
    // Nothing loaded from the data files outlives the files (their preload tables included).
    EXPECT_EQ(0, gLoadedObjectsAfterCleanup);
    std::vector<std::string> steps;
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message.rfind("Shut-down: ", 0) == 0)
            steps.push_back(entry.message.substr(11));
    std::vector<std::string> expected;
    for (int i = 0; i < GetPlayerShutdownStepCount(); ++i)
        expected.push_back(GetPlayerShutdownStep(i));
    EXPECT_EQ(expected, steps);
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(0u, GetDefaultPlayerLoopSize());
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(-1, gExitStatus);
}
