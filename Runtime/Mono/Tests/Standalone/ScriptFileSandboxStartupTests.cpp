// The scripting start-up confines script file access to the application's sandbox folders, the
// bundle read-only: process-wide, so in a program of its own.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

// Starts the scripting runtime by hand and probes what script file calls may touch. Static
// initialisation is kept out of the boot, so the test runs it itself, sets the sandbox paths, and
// only then starts the runtime. Reads and writes go through the script side's file calls, with a
// raised exception turned into its class name. Shutdown runs in the reverse order, because the
// sandbox and the runtime are shared by the whole process.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// Gives the full class name of the managed exception the call raised, or an empty string when it
// returned normally.
std::string SandboxRaised(void (*call)(const std::string&), const std::string& path)
{
    try
    {
        call(path);
    }
    catch (const kavrin::ManagedException& e)
    {
        return kavrin_class_get_full_name(kavrin_object_get_class(e.exception()));
    }
    return "";
}

void SandboxWrite(const std::string& path) { bcl::File_WriteAllText(kavrin_string_new(path.c_str()), kavrin_string_new("written")); }
void SandboxRead(const std::string& path) { bcl::File_ReadAllText(kavrin_string_new(path.c_str())); }

TEST(ScriptFileSandboxStartup, ScriptFilesStayInTheApplicationFoldersAndTheBundleIsOnlyRead)
{
    RunStaticInitCreate();
    TemporaryFolder sandbox;
    TemporaryFolder elsewhere;
    for (const char* folder : {"App", "Documents", "Library", "Caches"})
        sandbox.MakeFolder(folder);
    sandbox.WriteFile("App/asset.txt", "asset");
    elsewhere.WriteFile("other.txt", "other");
    // Set before the start-up below; App stands for the bundle, the other three for the writable
    // folders.
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});

    const char* argv[] = {"player", nullptr};
    ASSERT_TRUE(InitializeKavrin("/bundle/Data/Managed", "/bundle/Data/Managed", 1, argv));
    for (const char* folder : {"Documents", "Library", "Caches"})
    {
        const std::string path = sandbox / (std::string(folder) + "/saved.txt");
        EXPECT_EQ("", SandboxRaised(&SandboxWrite, path)) << folder;
        // Reading back from C++ shows the text reached the disk at that very path.
        EXPECT_EQ("written", TemporaryFolder::ReadFile(path)) << folder;
    }
    EXPECT_EQ("", SandboxRaised(&SandboxRead, sandbox / "App/asset.txt"));
    EXPECT_EQ("System.UnauthorizedAccessException", SandboxRaised(&SandboxWrite, sandbox / "App/asset.txt"));
    // The refused write must not have truncated the file either.
    EXPECT_EQ("asset", TemporaryFolder::ReadFile(sandbox / "App/asset.txt"));
    // This file exists, so the refusal cannot be mistaken for a missing file.
    EXPECT_EQ("System.UnauthorizedAccessException", SandboxRaised(&SandboxRead, elsewhere / "other.txt"));
    // The folder that holds the four is itself outside the sandbox.
    EXPECT_EQ("System.UnauthorizedAccessException", SandboxRaised(&SandboxWrite, sandbox / "outside.txt"));
    CleanupKavrin();
    bcl::SetFileSandbox({});
    RunStaticInitDestroy();
}
}
