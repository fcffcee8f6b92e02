#include "Runtime/Testing/TestBoot.h"

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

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
    if (options.runStaticInit)
        RunStaticInitDestroy();
    if (options.initializeFileSystem)
        CleanupFileSystem();
    if (options.initializeMemoryManager)
        GetMemoryManager().FrameMaintenance(true);
    ShutdownLogging();
    if (options.initializeMemoryManager)
        GetMemoryManager().MainThreadCleanup();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const TestBootOptions options = GetTestBootOptions();
    TestBootStartup(argc, argv, options);
    const int result = RUN_ALL_TESTS();
    TestBootShutdown(options);
    return result;
}
