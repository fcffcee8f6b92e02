// Script code asking the format utility, through the script class and the engine's natives.
// Runs in its own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Calls the script-visible format utility the way a script would: a method is found by name on the
// registered class, invoked through the runtime, and its boxed result copied out. The suite's
// set-up starts the engine layers and the script runtime once, and the tests share that state
// without changing it. Static initialisation is switched off in the boot options because the
// set-up runs it itself, ahead of class registration.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    // Used both to register the probe class and to start the managed runtime, so the two always
    // name the same assembly.
    const char kAssembly[] = "GraphicsFormatScriptingTests.dll";
    struct GfsProbe
    {
        kavrin::Object header;
    };
}

KAVRIN_BEGIN_CLASS(GFS_Probe, GfsProbe, kAssembly, "public class GFS.Probe")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_GraphicsFormatUtility);

namespace
{
    // Matches by name only, so with overloads the last one listed would be called. `arguments`
    // holds addresses of the values, which must stay alive during the call. A missing method or a
    // script exception is recorded as a test failure.
    kavrin::Object* CallUtility(const char* name, std::vector<void*> arguments)
    {
        void* iterator = nullptr;
        kavrin::Method* found = nullptr;
        while (kavrin::Method* method = kavrin_class_get_methods(ZolvaEngine_Experimental_Rendering_GraphicsFormatUtility, &iterator))
            if (std::strcmp(kavrin_method_get_name(method), name) == 0)
                found = method;
        EXPECT_NE(nullptr, found) << name;
        if (found == nullptr)
            return nullptr;
        kavrin::Object* exception = nullptr;
        kavrin::Object* result = kavrin_runtime_invoke(found, nullptr, arguments.data(), &exception);
        EXPECT_EQ(nullptr, exception) << name;
        return result;
    }

    // A null box gives a zero value, so a failed call reads as 0 or false; the failure itself has
    // already been recorded by CallUtility.
    template<class T>
    T Unbox(kavrin::Object* boxed)
    {
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, kavrin::ObjectData(boxed), sizeof(T));
        return value;
    }

    class GraphicsFormatScripting : public testing::Test
    {
    protected:
        // The manager is placed in the context before its PostLoadStartup runs, and the log
        // capture is in place by then to take what that step logs.
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
            SetManagerInContext(ManagerContext::kMonoManager, manager);
            LogCapture quiet;
            manager->PostLoadStartup();
        }

        int32_t GraphicsFormatOf(TextureFormat format, bool sRGB)
        {
            int32_t value = static_cast<int32_t>(format);
            return Unbox<int32_t>(CallUtility("GetGraphicsFormat", {&value, &sRGB}));
        }
    };
}

TEST_F(GraphicsFormatScripting, NoBindingOfTheUtilityIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.Experimental.Rendering.GraphicsFormatUtility"});
    // Guards the next check: a misspelt class name could list no bindings and so leave none
    // unimplemented.
    EXPECT_EQ(3, coverage.listed);
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

TEST_F(GraphicsFormatScripting, TextureFormatsMapToLinearOrSRGBGraphicsFormats)
{
    EXPECT_EQ(static_cast<int32_t>(GraphicsFormat::RGBA8_UNorm), GraphicsFormatOf(TextureFormat::RGBA32, false));
    EXPECT_EQ(static_cast<int32_t>(GraphicsFormat::RGBA8_SRGB), GraphicsFormatOf(TextureFormat::RGBA32, true));
    // No sRGB variant: the linear format comes back.
    EXPECT_EQ(GraphicsFormatOf(TextureFormat::RGBAFloat, false), GraphicsFormatOf(TextureFormat::RGBAFloat, true));
    // Without this, the equality above would also hold if both lookups returned 0.
    EXPECT_NE(0, GraphicsFormatOf(TextureFormat::RGBAFloat, false));
    // Outside the table: None, not a read past it.
    EXPECT_EQ(0, GraphicsFormatOf(static_cast<TextureFormat>(9999), true));
}

TEST_F(GraphicsFormatScripting, SRGBQuestionAndRenderTextureFormat)
{
    for (auto [format, srgb] : {std::pair {GraphicsFormat::RGBA8_SRGB, true}, {GraphicsFormat::RGBA8_UNorm, false}, {GraphicsFormat::R8_SRGB, true}})
    {
        int32_t value = static_cast<int32_t>(format);
        EXPECT_EQ(srgb, Unbox<bool>(CallUtility("IsSRGBFormat", {&value}))) << value;
    }
    // A negative value checks the lower end of the range, as 9999 checks the upper end for texture
    // formats.
    int32_t outside = -3;
    EXPECT_FALSE(Unbox<bool>(CallUtility("IsSRGBFormat", {&outside})));

    int32_t rgba8 = static_cast<int32_t>(GraphicsFormat::RGBA8_UNorm);
    EXPECT_EQ(static_cast<int32_t>(RenderTextureFormat::RGBA8), Unbox<int32_t>(CallUtility("GetRenderTextureFormat", {&rgba8})));
}
