// A Data folder without "globalgamemanagers": start-up names the folder and ends with status 1
// before any manager is loaded. Once per process.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <string>

// The runtime is left for the test body to start, since that start-up is what is being tested.
TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    // Starts at a value that the test does not expect, so an exit that never happened cannot pass
    // as status 1.
    int gExitStatus = -1;
    int gExitCalls = 0;
    void RecordExit(int status)
    {
        gExitStatus = status;
        ++gExitCalls;
    }
}

TEST(PlayerStartupFailure, MissingGlobalGameManagersEndsStartUpWithStatusOne)
{
    TemporaryFolder sandbox;
    sandbox.MakeFolder("App");
    // The folder exists but stays empty, so start-up fails on the missing file and not on a
    // missing folder.
    sandbox.MakeFolder("App/Data");
    sandbox.MakeFolder("Library");
    // RecordExit returns, so control comes back here after the failed start-up and the checks can
    // run. It has to be installed before start-up can ask to exit.
    SetZolvaExitFunction(&RecordExit);
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});
    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    LogCapture log(LogCapture::kEchoConsole);
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    EXPECT_EQ(1, gExitStatus);
    // A second exit request during the same failure would show up here, as the status alone would
    // still read 1.
    EXPECT_EQ(1, gExitCalls);
    const std::string console = log.ConsoleText();
    EXPECT_NE(std::string::npos, console.find("No GlobalGameManagers file was found at " + (sandbox / "App/Data") + ", quitting player!"))
        << console;
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr()) << "no manager was loaded";
    ZolvaCleanup();
    EXPECT_FALSE(IsRuntimeInitialized());
}
