// The device's destructor hands the platform layer's present blitter back while its context is
// still current (the hook is process-wide, so this runs in a process of its own).

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

using namespace glestest;

namespace
{
TextureBlitterGLES gPresentBlitterForTest;
int gReleases = 0;
bool gProgramLiveAtRelease = false;

// What the platform layer does: delete the blitter through the current GL interface.
void ReleaseTestPresentBlitter()
{
    ++gReleases;
    GLInterfaceGLES* api = GetGLInterfaceGLES();
    gProgramLiveAtRelease = api != nullptr && api->gl.glIsProgram(gPresentBlitterForTest.program) == GL_TRUE;
    ReleaseBlitter(gPresentBlitterForTest);
}
}

TEST(PresentBlitterReleaseGLES, TheDeviceReleasesThePresentBlitterOnItsContextAsItGoes)
{
    GfxDeviceGLES::SetPresentBlitterRelease(&ReleaseTestPresentBlitter);
    {
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(InitBlitter(gPresentBlitterForTest, 0, false));
        EXPECT_EQ(0, gReleases) << "not before the device goes";
    }
    EXPECT_EQ(1, gReleases);
    EXPECT_TRUE(gProgramLiveAtRelease) << "released with the device's context and interface still current";
    EXPECT_FALSE(gPresentBlitterForTest.IsValid());
    GfxDeviceGLES::SetPresentBlitterRelease(nullptr);
}
