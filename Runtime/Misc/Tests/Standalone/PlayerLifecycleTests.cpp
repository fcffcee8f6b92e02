// The engine's player behind the entry points, once per process: start-up on a data folder built
// from text sources, the first scene, frames with fixed steps, and the shut-down in order.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceScripting.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/WaitForDebugger.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerSandbox.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }

    int gFixedSteps = 0;
    void CountFixedStep() { ++gFixedSteps; }

    // What each start-up and quit list saw when it ran.
    std::vector<std::string> gLifecycleEvents;
    void OnInitializedEngine()
    {
        gLifecycleEvents.push_back(std::string("initializedEngine settings=") + (GetPlayerSettingsPtr() != nullptr ? "yes" : "no") +
                                   " alerts=" + std::to_string(GetDebugAlertCount()));
    }
    void OnInitializedEngineGraphics() { gLifecycleEvents.push_back("initializedEngineGraphics"); }
    void OnPlayerQuit()
    {
        gLifecycleEvents.push_back(std::string("playerQuit settings=") + (GetPlayerSettingsPtr() != nullptr ? "yes" : "no") +
                                   " scenes=" + std::to_string(GetSceneManager().GetLoadedScenes().size()) +
                                   " pause=" + std::to_string(GetPlayerPause()));
    }
    // Registered before the quit handler: the late list still runs after it.
    void OnAfterPlayerQuit()
    {
        gLifecycleEvents.push_back(std::string("afterPlayerQuit settings=") + (GetPlayerSettingsPtr() != nullptr ? "yes" : "no"));
    }
    // The native-debugger pause waits for its alert to be dismissed: here at once.
    int gDebuggerWaits = 0;
    void DismissDebugAlert(const char*) { ++gDebuggerWaits; }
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
    sandbox.MakeFolder("Documents");
    sandbox.MakeFolder("Caches");
    SetZolvaExitFunction(&RecordExit);
    // The data is built by the content builder program next to this one (its own process: the
    // engine start-up runs once here).
    const std::string command = PreparePlayerSandbox(
        sandbox,
        "[PlayerSettings]\nproductName = Lifecycle\n[BuildSettings]\nscene = Assets/Scenes/First.zolva\n"
        "m_Version = 2018.2.8f1\n[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4\n[TimeManager]\nfixedTimestep = 0.01\n[QualitySettings]\ncurrent = 1\n",
        "A - 0 0 0\nB A 0 0 0\nC - 0 0 0\n");
    ASSERT_EQ(0, std::system(command.c_str())) << command;

    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    SetPlayerVerbose(true);
    GlobalCallbacks::Get().initializedEngine.Register(&OnInitializedEngine);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&OnInitializedEngineGraphics);
    GlobalCallbacks::Get().afterPlayerQuit.Register(&OnAfterPlayerQuit);
    GlobalCallbacks::Get().playerQuit.Register(&OnPlayerQuit);
    // The native-debugger pause is asked for: its alert comes before the engine starts.
    BootConfig::SetValue(BootConfig::GetGlobalConfig(), "wait-for-native-debugger", "1");
    SetDebugAlertWaitFunction(&DismissDebugAlert);
    const int alertsBefore = GetDebugAlertCount();
    LogCapture log;
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    ZolvaInitApplicationGraphics();
    EXPECT_EQ(alertsBefore + 1, GetDebugAlertCount());
    EXPECT_EQ(1, gDebuggerWaits);
    EXPECT_TRUE(HasWaitedForNativeDebugger());
    EXPECT_FALSE(HasWaitedForManagedDebugger());
    // A relative data folder would be resolved against itself once it is the current directory.
    EXPECT_EQ((sandbox / "App/Data"), std::string(GetCurrentDirectory().c_str()));
    ASSERT_EQ(2u, gLifecycleEvents.size());
    EXPECT_EQ("initializedEngine settings=yes alerts=" + std::to_string(alertsBefore + 1), gLifecycleEvents[0]);
    EXPECT_EQ("initializedEngineGraphics", gLifecycleEvents[1]);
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

    // Scripts reach the built-in resources by script class: the class must be the resource's own,
    // and an empty path is refused.
    {
        MonoManager& mono = GetMonoManager();
        ScriptingClassPtr meshClass = mono.GetScriptingClass("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Mesh");
        ScriptingClassPtr textureClass = mono.GetScriptingClass("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Texture");
        ScriptingClassPtr objectClass = mono.GetScriptingClass("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object");
        ASSERT_NE(nullptr, meshClass);
        ASSERT_NE(nullptr, textureClass);
        ScriptingObjectPtr cube = GetBuiltinResourceOfScriptingType(meshClass, "Cube.fbx");
        ASSERT_NE(nullptr, cube);
        EXPECT_EQ(meshClass, ScriptingObjectGetClass(cube));
        EXPECT_EQ(cube, GetBuiltinResourceOfScriptingType(meshClass, "Cube.fbx")) << "one script object per resource";
        LogCapture missing;
        // The table is keyed by the resource's own type: a base class or another type finds nothing.
        EXPECT_EQ(nullptr, GetBuiltinResourceOfScriptingType(objectClass, "Cube.fbx"));
        EXPECT_EQ(nullptr, GetBuiltinResourceOfScriptingType(textureClass, "Cube.fbx"));
        EXPECT_TRUE(missing.Contains(kLogTypeError, "The resource Cube.fbx could not be loaded from the resource file!"));
        bool raised = false;
        try
        {
            GetBuiltinResourceOfScriptingType(meshClass, "");
        }
        catch (...)
        {
            raised = true;
        }
        EXPECT_TRUE(raised) << "an empty path raises ArgumentException";
    }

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
    ASSERT_EQ(4u, gLifecycleEvents.size());
    // The quit list runs once the quit is under way (scripts told, scenes released, the player
    // paused) and before the engine is torn down; the late quit list right after it, whatever the
    // order of registration.
    EXPECT_EQ("playerQuit settings=yes scenes=0 pause=2", gLifecycleEvents[2]);
    EXPECT_EQ("afterPlayerQuit settings=yes", gLifecycleEvents[3]);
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
