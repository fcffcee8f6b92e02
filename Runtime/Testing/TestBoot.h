#pragma once

// What the test main starts before the tests run. A test program that exercises start-up or
// shut-down itself (a standalone test) defines GetTestBootOptions() to turn steps off; the
// default definition in TestMain.cpp is weak.

struct TestBootOptions
{
    // SetupCommandLine with the arguments left after the test framework took its own, and the
    // boot configuration filled from them.
    bool setupCommandLine = true;
    // MemoryManager::InitializeMainThread, and MainThreadCleanup at the end.
    bool initializeMemoryManager = true;
    // RunStaticInitCreate, and RunStaticInitDestroy at the end.
    bool runStaticInit = true;
    // InitializeFileSystem, and CleanupFileSystem at the end.
    bool initializeFileSystem = true;
    // The end-of-run shutdown steps (static destroy, frame maintenance, logging, memory).
    bool shutdownAtExit = true;
};

TestBootOptions GetTestBootOptions();

// For programs whose code under test starts and stops the runtime itself (the entry points, the
// player): the test main only hands over the command line.
TestBootOptions RuntimeStartedByCodeUnderTest();

// The steps TestMain runs, for standalone tests that drive them themselves.
void TestBootStartup(int argc, char** argv, const TestBootOptions& options);
void TestBootShutdown(const TestBootOptions& options);
