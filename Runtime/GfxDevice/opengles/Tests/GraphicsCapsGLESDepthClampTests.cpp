// Depth clamp follows the caps record: a raster state with depth clip off clamps exactly where
// detection reported depth clamp (levels below the driver's are clamped and leave it off).

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

TEST(GraphicsCapsGLESDepthClamp, DepthClipOffClampsOnlyWhereTheCapsSaySo)
{
    for (int level : {kGLLevelES3, kGLLevelES31AEP})
    {
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 8, 8);
        ASSERT_NE(d, nullptr);
        GfxRasterState noClip{};
        noClip.cullMode = 0;
        noClip.depthClip = 0;
        d->SetRasterState(d->CreateRasterState(noClip));
        const bool clamped = d->GetApi().gl.glIsEnabled(0x864F /* GL_DEPTH_CLAMP_EXT */) == GL_TRUE;
        EXPECT_EQ(d->GetCaps().hasDepthClamp, clamped) << "level " << level;
        d->CheckErrors("depth clamp");
    }
}
