// Preferences written by one run of the player are read by the next; a run that dies in the
// middle of writing them leaves the previous file whole. Each run is its own process.

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "Platform/UserDefaults/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    void StartPlayer(const TemporaryFolder& sandbox)
    {
        SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});
        const char* argv[] = {"player"};
        ZolvaInitStartupTime();
        ZolvaInitRuntime(1, argv);
        ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
        ZolvaInitApplicationGraphics();
        ZolvaLoadApplication();
        ZolvaSetPlayerFocus(true);
        ZolvaRunFrame();
    }

    // Runs body in a child process; its exit status.
    template<typename Body>
    int RunInChild(Body body)
    {
        pid_t child = fork();
        if (child == 0)
        {
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void DieHere(size_t) { _exit(9); }
}

TEST(PreferencesRestart, ValuesSurviveTheProcessAndACrashedSaveKeepsTheOldFile)
{
    TemporaryFolder sandbox;
    for (const char* folder : {"App", "App/Data", "Library", "Documents", "Caches"})
        sandbox.MakeFolder(folder);

    // First run: set values, the application is paused (which writes them), the process ends
    // without a clean shut-down.
    ASSERT_EQ(0, RunInChild([&] {
        StartPlayer(sandbox);
        PlayerPrefs::SetInt("coins", 120);
        PlayerPrefs::SetFloat("volume", 0.75f);
        PlayerPrefs::SetString("name", "Ana");
        ZolvaWillPause();
        ZolvaRunFrame();
        ZolvaPause(1);
    }));

    // Second run: changes a value and dies in the middle of writing the file.
    ASSERT_EQ(9, RunInChild([&] {
        StartPlayer(sandbox);
        if (PlayerPrefs::GetInt("coins", 0) != 120)
            _exit(3);
        PlayerPrefs::SetInt("coins", 5);
        zplatform::UserDefaults::SetWriteInterruptionForTests(&DieHere, 20);
        PlayerPrefs::Sync();
    }));

    // Third run (this process): the first run's values, whole.
    StartPlayer(sandbox);
    EXPECT_EQ(120, PlayerPrefs::GetInt("coins", 0));
    EXPECT_EQ(0.75f, PlayerPrefs::GetFloat("volume", 0.0f));
    EXPECT_STREQ("Ana", PlayerPrefs::GetString("name").c_str());
    ZolvaCleanup();
}

TEST(FatalStartUp, EachFailedStepPrintsItsMessageAndEndsWithStatusOne)
{
    struct Case { const char* message; int failing; };
    for (Case c : {Case{"KAVRIN intialization failed", 0}, Case{"engine intialization failed", 1},
                   Case{"gfx device intialization failed", 2}, Case{"gfx intialization failed", 3}})
    {
        static int failing;
        failing = c.failing;
        static PlayerServices services;
        services = GetPlayerServices();
        services.initializeScriptingRuntime = [](const char*) { return failing != 0; };
        services.initEngineNoGraphics = [](const char*, const char*) { return failing != 1; };
        services.initializeGfxDevice = [] { return failing != 2; };
        services.initEngineGraphics = [] { return failing != 3; };
        // Made here, not in the child: the child ends without running destructors.
        TemporaryFolder sandbox;
        sandbox.MakeFolder("App");
        EXPECT_EXIT(
            {
                SetPlayerServices(&services);
                SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox.Path(), sandbox.Path(), sandbox.Path()});
                SetLogStream(stderr);
                const char* argv[] = {"player"};
                ZolvaInitRuntime(1, argv);
                ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
                ZolvaInitApplicationGraphics();
                _exit(0);
            },
            testing::ExitedWithCode(1), std::string("   ") + c.message + "\n");
    }
}
