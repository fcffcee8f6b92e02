// Grabbing a rectangle of a render texture into another texture draws it with the texture
// blitter's shader blit, leaving the caller's viewport and target as they were.

#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"

using namespace glestest;

// Clears two textures to different colours, grabs a 2x2 rectangle between them, then checks the GL
// calls counted, the texels that changed and the device state left behind.
TEST(RenderSurfaceGrabGLES, ATextureSourceIsDrawnWithTheShaderBlit)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID src = CreateTextureID(), dst = CreateTextureID();
    RenderSurfaceBase* source = d->CreateRenderColorSurface(src, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* target = d->CreateRenderColorSurface(dst, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    d->SetRenderTargets(OneTarget(target));
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The source is bound last because the grab is given only a destination and reads from the
    // current target.
    d->SetRenderTargets(OneTarget(source));
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0.5f, 0, 1), 1.0f, 0);
    // Smaller than the 8x8 source and unlike the 2x2 grab, so a viewport left over from the blit
    // would show.
    const RectInt viewport{1, 1, 5, 5};
    d->SetViewport(viewport);

    CallCounterGLES counter(d->GetApi().gl);
    // Takes x 5 to 6 and y 6 to 7, which ends exactly at the source's upper edge.
    d->GrabIntoRenderTexture(target, nullptr, 5, 6, 2, 2);
    EXPECT_EQ(0u, counter.Count("glBlitFramebuffer"));
    EXPECT_EQ(0u, counter.Count("glCopyTexSubImage2D"));
    EXPECT_EQ(1u, counter.Count("glDrawElements")) << "one blitter triangle";
    EXPECT_TRUE(viewport == d->GetViewport());

    const std::array<uint8_t, 4> grabbed{255, Unorm8(0.5), 0, 255}, kept{0, 0, 255, 255};
    // The rectangle lands at the target's origin, so 4 texels change and the other 12 keep the
    // blue clear.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(x < 2 && y < 2 ? grabbed : kept, ReadTexel(*d, dst, 0, 0, x, y)) << x << ", " << y;
    EXPECT_EQ(source, d->GetActiveRenderColorSurface(0));
    EXPECT_EQ(grabbed, Pixel(*d, 0, 0)) << "the source is still the target";
    // Unbinds the source before both surfaces are destroyed.
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(source);
    d->DestroyRenderSurface(target);
    FreeTextureID(src);
    FreeTextureID(dst);
    EXPECT_TRUE(d->CheckErrors("grab"));
}
