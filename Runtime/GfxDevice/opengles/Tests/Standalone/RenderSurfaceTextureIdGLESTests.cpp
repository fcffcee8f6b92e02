// Texture ids the device hands to render surfaces that come without one go back to the
// allocator with the surface. Runs alone: it resets the process-wide texture-id allocator.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// The allocator reuses ids once more than 1024 wait: 1030 pairs of surfaces that come and go
// never need more than about 1026 distinct ids; without freeing they take 2060.
TEST(RenderSurfaceTextureIdGLES, IdsMadeForSurfacesAreFreedWithTheSurface)
{
    GfxDeviceGLESDesc desc;
    desc.level = kGLLevelES3;
    desc.width = desc.height = 8;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> d(GfxDeviceGLES::Create(desc, &error));
    ASSERT_NE(d, nullptr) << error;
    ResetTextureIDAllocatorForTests();

    TextureID first = 0, highest = 0;
    for (int i = 0; i < 1030; ++i)
    {
        RenderSurfaceBase* colour = d->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
        RenderSurfaceBase* depth = d->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(depth, nullptr);
        ASSERT_NE(0u, colour->textureID);
        ASSERT_NE(0u, depth->textureID) << "depth textures on this level";
        if (i == 0)
            first = colour->textureID;
        highest = std::max({highest, colour->textureID, depth->textureID});
        d->DestroyRenderSurface(colour);
        d->DestroyRenderSurface(depth);
    }
    EXPECT_LT(highest - first, 1030u) << "the surfaces' ids were never freed";

}
