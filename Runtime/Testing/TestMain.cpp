#include "Runtime/Testing/TestBoot.h"

#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

__attribute__((weak)) TestBootOptions GetTestBootOptions()
{
    return TestBootOptions();
}

TestBootOptions RuntimeStartedByCodeUnderTest()
{
    TestBootOptions options;
    options.initializeMemoryManager = false;
    options.runStaticInit = false;
    options.initializeFileSystem = false;
    options.shutdownAtExit = false;
    return options;
}

// The engine's start-up order: command line and boot configuration (C heap only), the memory
// manager, the static-initialisation nodes, then the file system.
void TestBootStartup(int argc, char** argv, const TestBootOptions& options)
{
    Thread::SetMainThreadID();
    if (options.setupCommandLine)
    {
        BootConfig::InitFromCommandLine(argc > 1 ? argv + 1 : nullptr, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
        SetupCommandLine(argc, argv);
    }
    if (options.initializeMemoryManager)
        GetMemoryManager().InitializeMainThread();
    if (options.runStaticInit)
        RunStaticInitCreate();
    if (options.initializeFileSystem)
        InitializeFileSystem();
}

void TestBootShutdown(const TestBootOptions& options)
{
    if (!options.shutdownAtExit)
        return;
    // A job system the tests started and left running goes first, as in the engine's shut-down:
    // its workers touch the job-temporary allocators whenever they go idle, and those go with
    // the memory manager below.
    if (IsJobSystemCreated())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    // So does a file read thread they started: it allocates from the memory manager too.
    if (GetAsyncReadManager() != nullptr)
        CleanupAsyncReadManager();
    if (options.runStaticInit)
        RunStaticInitDestroy();
    if (options.initializeFileSystem)
        CleanupFileSystem();
    if (options.initializeMemoryManager)
    {
        // A program that started the engine itself and leaves it up may still have objects on
        // the deletion worker, which frees them into the memory manager: they go first.
        WaitForDeleteBatchesCompleted();
        GetMemoryManager().FrameMaintenance(true);
    }
    ShutdownLogging();
    if (options.initializeMemoryManager)
        GetMemoryManager().MainThreadCleanup();
}

namespace
{
    // Test programs run side by side (ctest -j, several checkouts on one machine) and many of
    // them write fixed file names under testing::TempDir(): each process gets a folder of its own.
    std::string MakeProcessTemporaryFolder()
    {
        const char* base = std::getenv("TEST_TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zolva-process-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return std::string();
        setenv("TEST_TMPDIR", pattern.c_str(), 1);
        return pattern;
    }
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const std::string temporaryFolder = MakeProcessTemporaryFolder();
    const TestBootOptions options = GetTestBootOptions();
    TestBootStartup(argc, argv, options);
    const int result = RUN_ALL_TESTS();
    TestBootShutdown(options);
    if (!temporaryFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(temporaryFolder, ignored);
    }
    return result;
}
