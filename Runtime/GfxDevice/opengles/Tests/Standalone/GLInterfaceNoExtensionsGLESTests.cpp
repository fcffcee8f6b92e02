// The "-no-extensions" switch, in a process of its own (the command line is process-wide): no
// extension is reported, no suffixed entry point is looked up, the core names still load, and a
// feature whose entry point would be missing is off.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Utilities/CommandLine.h"

using namespace glestest;

TEST(GLInterfaceNoExtensionsGLES, SuffixedFallbacksAreSkippedAndCoreNamesStay)
{
    const char* const argv[] = {"GLInterfaceNoExtensionsGLESTests", "-No-Extensions"};
    SetupCommandLine(2, argv);
    for (int level : {kGLLevelES2, kGLLevelES3})
    {
        SCOPED_TRACE(level);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 8, 8);
        ASSERT_NE(d, nullptr);
        GLInterfaceGLES& api = d->GetApi();
        // The driver advertises it; the switch hides it (the name is compared without case).
        EXPECT_NE(std::string::npos, api.GetExtensionString().find("GL_EXT_debug_label"));
        EXPECT_FALSE(api.HasExtension("GL_EXT_debug_label"));
        EXPECT_FALSE(d->GetCaps().hasDebugLabel);
        for (int i = kGLESFirstExtensionEntry; i < kGLESEntryCount; ++i)
            EXPECT_EQ(nullptr, api.gl.Slot(i)) << GetGLESEntryName(i) << " was looked up without an extension";
        // Core names come from the library whatever the switch says.
        EXPECT_NE(nullptr, api.gl.glClear);
        EXPECT_NE(nullptr, api.gl.glTexStorage2DMultisample);
        EXPECT_NE(nullptr, api.gl.glDrawElementsBaseVertex) << "a core ES 3.2 name, not the extension's";
        // Features that exist only as extensions are off with them.
        EXPECT_FALSE(d->GetCaps().hasTimerQuery && api.gl.glGetQueryObjectui64v == nullptr);
        EXPECT_FALSE(d->GetCaps().hasTextureView && api.gl.glTextureView == nullptr);
        EXPECT_TRUE(d->CheckErrors("no extensions"));
    }
    SetupCommandLine(1, argv);
}
