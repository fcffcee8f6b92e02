// The scripting start-up refuses a script layer with a class whose layout disagrees with its C++
// struct, and makes the profiler hook from the start-up options: process-wide, so in a program
// of its own.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingProfilerHook.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// A reference the registration leaves out: the collector would not keep its object alive.
struct HidesAReference
{
    kavrin::Object header;
    int32_t count;
    kavrin::Object* hidden;
};
}

KAVRIN_BEGIN_CLASS(StartupTests_HidesAReference, HidesAReference, "StartupTests.dll", "public class StartupTests.HidesAReference")
    KAVRIN_FIELD(count, "public")
KAVRIN_END_CLASS()

namespace
{
TEST(ScriptLayerStartup, ALayoutErrorStopsTheStartupAndTheProfilerHookFollowsTheRuntime)
{
    RunStaticInitCreate();
    BootConfig::SetValue(BootConfig::GetGlobalConfig(), "deepprofiling", "1");
    EXPECT_EQ(nullptr, GetScriptingProfilerHook());

    const char* argv[] = {"player", nullptr};
    LogCapture log;
    log.Expect(kLogTypeError, "The script layer failed to start: 1 error in its classes or binding texts (logged above)");
    EXPECT_FALSE(InitializeKavrin("/bundle/Data/Managed", "/bundle/Data/Managed", 1, argv));
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("bytes 20 to 32 of the C++ struct belong to no declared field")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("StartupTests.HidesAReference (StartupTests.dll): not registered")));
    EXPECT_EQ(nullptr, StartupTests_HidesAReference.get());
    EXPECT_EQ(nullptr, kavrin_class_from_name(kavrin_image_loaded("StartupTests.dll"), "StartupTests", "HidesAReference"));

    // The runtime did start (the player stops on the result), with its profiler hook.
    ASSERT_NE(nullptr, GetScriptingProfilerHook());
    EXPECT_TRUE(GetScriptingProfilerHook()->IsDeepProfiling());
    CleanupKavrin();
    EXPECT_EQ(nullptr, GetScriptingProfilerHook());
    EXPECT_FALSE(IsKavrinInitialized());
    RunStaticInitDestroy();
}
}
