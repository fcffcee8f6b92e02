// The engine entry's first steps in their real order, in a process of their own: boot
// configuration and command line before the memory manager, then the manager, the static
// initialisation nodes and the file system, and the logging shut-down at the end.

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <string>

// Turns off the harness's own start-up and shut-down steps, because the second test performs them
// itself in engine order and first asserts that the memory manager is still uninitialised.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.setupCommandLine = false;
    options.initializeMemoryManager = false;
    options.runStaticInit = false;
    options.initializeFileSystem = false;
    options.shutdownAtExit = false;
    return options;
}

namespace
{
    // Shared between CountingHandler and the start-up test; it has to read 1 both after the first
    // message and after the one logged past shut-down.
    int gHandlerCalls = 0;
    void CountingHandler(LogType, const char*, void*) { ++gHandlerCalls; }

    TEST(BootSequence, MissingBootConfigFallsBackToTheCommandLine)
    {
        TemporaryFolder bundle;
        const std::string bundlePath = bundle.Path();
        const char* args[] = { "-logfile", "out.txt" };
        // The capture starts before the read, so ForbidUnexpected also covers what the read itself
        // might log.
        LogCapture log;
        // The fresh folder holds no Data/boot.config, so the read has to fail and the fallback
        // branch has to run.
        if (!BootConfig::ReadFileFormatted(args, 2, "%s/%s/%s", bundlePath.c_str(), "Data", "boot.config"))
        {
            LogString("no boot config - using default values", 0, __FILE__, __LINE__, kLogModeScriptWarning, 0, 0);
            BootConfig::InitFromCommandLine(args, 2);
        }
        log.Expect(kLogTypeWarning, "no boot config - using default values").Mode(0x200);
        log.ForbidUnexpected();
        EXPECT_STREQ("out.txt", BootConfig::GetValue(BootConfig::GetGlobalConfig(), "logfile", 0));
        // "-logfile" and "out.txt" make one key with its value, not two keys.
        EXPECT_EQ(1u, BootConfig::GetKeyCount(BootConfig::GetGlobalConfig()));
    }

    TEST(BootSequence, StartUpInEngineOrderAndShutDown)
    {
        // Precondition for the allocation check below: nothing earlier in this process may have
        // started the memory manager.
        ASSERT_FALSE(GetMemoryManager().IsInitialized());

        TemporaryFolder bundle;
        bundle.MakeFolder("Data");
        bundle.WriteFile("Data/boot.config", "wait-for-native-debugger=0\ngfx-enable-gfx-jobs=1\n");
        const std::string bundlePath = bundle.Path();
        const char* argv[] = { "player", "-batchmode", "-stackTraceLogType", "None" };

        // Boot configuration and command line use the C heap only: no engine allocation.
        const std::uint64_t allocationsBefore = MemoryManager::GetAllocationCount();
        // The boot configuration gets the arguments without the program name, hence argv + 1 and
        // 3; SetupCommandLine takes all four.
        ASSERT_TRUE(BootConfig::ReadFileFormatted(argv + 1, 3, "%s/%s/%s", bundlePath.c_str(), "Data", "boot.config"));
        SetupCommandLine(4, argv);
        EXPECT_EQ(allocationsBefore, MemoryManager::GetAllocationCount());

        EXPECT_TRUE(IsBatchMode());
        EXPECT_EQ(0, GetStackTraceType(kLogTypeError));
        // The default passed here and on the next line is the opposite of the file's value, so
        // falling back to a default would fail the test.
        EXPECT_TRUE(BootConfig::Parameter<bool>("gfx-enable-gfx-jobs", false)());
        EXPECT_FALSE(BootConfig::Parameter<bool>("wait-for-native-debugger", true)());
        // Command-line switches end up in the same global configuration as the keys from the file.
        EXPECT_TRUE(BootConfig::HasKey(BootConfig::GetGlobalConfig(), "stackTraceLogType"));

        GetMemoryManager().InitializeMainThread();
        EXPECT_TRUE(GetMemoryManager().IsInitialized());
        RunStaticInitCreate();
        InitializeFileSystem();
        EXPECT_TRUE(IsFileSystemInitialized());

        // The handler chain lives under the "Log" label and is freed by the logging shut-down.
        BaseAllocator* logAllocator = GetMemoryManager().GetAllocator(kMemLog);
        ASSERT_NE(nullptr, logAllocator);
        // Sampled just before registration, so the growth checked next belongs to the handler
        // entry.
        const size_t logBytesBefore = logAllocator->GetAllocatedMemorySize();
        ASSERT_TRUE(RegisterLogHandler(&CountingHandler, nullptr));
        EXPECT_GT(logAllocator->GetAllocatedMemorySize(), logBytesBefore);
        LogString("told to the handler", 0, "", 0, kLogModeLog);
        EXPECT_EQ(1, gHandlerCalls);

        RunStaticInitDestroy();
        CleanupFileSystem();
        EXPECT_FALSE(IsFileSystemInitialized());
        GetMemoryManager().FrameMaintenance(true);
        // The baseline is taken after static destruction, file system clean-up and frame
        // maintenance; the drop checked below can then be put down to ShutdownLogging alone.
        const size_t logBytesWithHandler = logAllocator->GetAllocatedMemorySize();
        ShutdownLogging();
        EXPECT_LT(logAllocator->GetAllocatedMemorySize(), logBytesWithHandler);
        // The handler chain is gone by now, so this message must leave the count at 1.
        LogString("after shut-down", 0, "", 0, kLogModeLog);
        EXPECT_EQ(1, gHandlerCalls);
        // Comes last because the log allocator is still queried after the logging shut-down.
        GetMemoryManager().MainThreadCleanup();
    }
}
