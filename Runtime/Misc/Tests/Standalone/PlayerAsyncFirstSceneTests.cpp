// The first scene loaded asynchronously (as behind a splash screen): the caller gets the running
// operation, the scene is listed as loading while activation is held back, and once allowed the
// preload manager's frames finish it into the active scene. Once per process.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerSandbox.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The test body calls ZolvaInitRuntime itself, so the runtime must not be started before it.
TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    // Stays -1 until the exit function is called, so the checks against -1 show that neither
    // start-up nor clean-up asked to exit.
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }
}

TEST(PlayerAsyncFirstScene, TheRunningLoadIsHandedBackAndFinishesWhenAllowed)
{
    TemporaryFolder sandbox;
    SetZolvaExitFunction(&RecordExit);
    const std::string command = PreparePlayerSandbox(sandbox, "[BuildSettings]\nscene = Assets/Start.zolva\nm_Version = 2018.2.8f1\n", "@RenderSettings\nA - 0 0 0\nB A 0 0 0\nC - 0 0 0\n");
    ASSERT_EQ(0, std::system(command.c_str())) << command;

    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    ZolvaInitApplicationGraphics();
    ASSERT_EQ(-1, gExitStatus);

    AsyncOperation* operation = PlayerLoadFirstScene(true);
    ASSERT_NE(nullptr, operation);
    // Has to come before the first UpdatePreloading, or the scene could become active during the
    // five frames below.
    operation->SetAllowSceneActivation(false);
    RuntimeSceneManager& scenes = GetSceneManager();
    // The empty start scene is active while the first scene loads.
    ZolvaScene* empty = scenes.GetActiveScene();
    ASSERT_NE(nullptr, empty);
    // The start scene is not from the build list, hence -1; the scene being loaded has index 0.
    EXPECT_EQ(-1, empty->GetBuildIndex());
    ASSERT_EQ(1u, scenes.GetLoadingScenes().size());
    ZolvaScene* first = scenes.GetLoadingScenes()[0];
    EXPECT_STREQ("Start", first->GetName().c_str());
    EXPECT_EQ(0, first->GetBuildIndex());

    // Limits the wait, so a load that never finishes fails the test instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Frames pass with activation held back, and the operation must be neither done nor counted as
    // a successful load.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FALSE(PlayerLoadFirstSceneSucceeded());
    operation->SetAllowSceneActivation(true);
    while (!operation->IsDone() && std::chrono::steady_clock::now() < end)
        GetPreloadManager().UpdatePreloading();
    ASSERT_TRUE(operation->IsDone());
    // Gives up the caller's reference; the operation is not to be used after this.
    operation->Release();

    EXPECT_TRUE(PlayerLoadFirstSceneSucceeded());
    ASSERT_EQ(1u, scenes.GetLoadedScenes().size()) << "the first scene replaced the empty one";
    // The same scene object that was listed as loading becomes the active one, so a pointer taken
    // during the load stays valid.
    EXPECT_EQ(first, scenes.GetActiveScene());
    EXPECT_EQ(ZolvaScene::kLoaded, first->GetState());
    // A and C are roots, while B is a child of A and is not counted.
    EXPECT_EQ(2u, first->GetRootCount());
    EXPECT_NE(nullptr, first->GetLevelManager(1));

    ZolvaCleanup();
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(-1, gExitStatus);
}
