// A device whose driver is older than its feature level needs: the graphics start of the player
// names the reason and start-up ends with status 1, before the remaining managers are loaded.
// The managed-debugger pause, asked for through the environment, comes after the GPU check and
// so is never shown here. Once per process.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/WaitForDebugger.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerSandbox.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    int gExitStatus = -1;
    int gExitCalls = 0;
    void RecordExit(int status)
    {
        if (gExitCalls++ == 0)
            gExitStatus = status;
    }
}

TEST(PlayerGpuUnsupported, GraphicsStartNamesTheDriverAndEndsWithStatusOne)
{
    TemporaryFolder sandbox;
    SetZolvaExitFunction(&RecordExit);
    const std::string command = PreparePlayerSandbox(sandbox, "[PlayerSettings]\nproductName = Gpu\n[BuildSettings]\nscene = Assets/A.zolva\n", "A - 0 0 0\n");
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    setenv(kGiveChanceToAttachDebuggerVariable, "1", 1);

    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    LogCapture log(LogCapture::kEchoConsole);
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    ASSERT_EQ(-1, gExitStatus);

    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Old Chip";
    caps.rendererId = 8;
    caps.gles.featureLevel = 2;
    caps.driverVersionMajor = 2;
    caps.driverVersionMinor = 0;
    ZolvaInitApplicationGraphics();
    EXPECT_EQ(1, gExitStatus);
    const std::string console = log.ConsoleText();
    EXPECT_NE(std::string::npos,
              console.find("PlayerInitEngineGraphics: GPU not supported; OpenGL ES 3.0 is required. Your GPU (Old Chip) or OpenGL ES "
                           "drivers only supports OpenGL 2.0\n"))
        << console;
    EXPECT_FALSE(HasWaitedForManagedDebugger());
    unsetenv(kGiveChanceToAttachDebuggerVariable);
    caps.rendererId = 4;
    ZolvaCleanup();
    EXPECT_FALSE(IsRuntimeInitialized());
}
