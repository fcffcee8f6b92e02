// Render-surface storage and the copies from the current target, by real pixels on the driver:
// colour, depth textures, multisample resolves, sRGB, generated mips, grabs, readback into
// images and texture-to-texture copies, each compared with values computed here.

#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace glestest;

namespace
{
// Draws known colours and depths into render surfaces on a real device, then compares the texels
// read back with values computed here, and this function supplies the expected bytes for the sRGB
// test. Scene does the drawing: Fill writes a flat colour at a chosen depth, and Show samples a
// texture onto the current target so that depth textures can be read as colour. Call counters
// confirm which path the device took, for example a resolve straight into a texture instead of
// through a temporary one. Grabs and depth resolves read whatever target is current, so the order
// of target changes matters throughout. Surfaces are destroyed before their texture ids are freed.
double LinearToSRGB(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// Holds the two programs and the depth state that the drawing tests share. It keeps a reference to
// the device, so it has to be declared after the device in a test and is then destroyed before it.
struct Scene
{
    GfxDeviceGLES& d;
    std::unique_ptr<GlslGpuProgramGLES> solid, fetch;
    explicit Scene(GfxDeviceGLES& device) : d(device)
    {
        solid.reset(d.CreateGpuProgram(SolidFullscreenProgramText(), "Test/Solid"));
        fetch.reset(d.CreateGpuProgram(FetchFullscreenProgramText(), "Test/Fetch"));
        EXPECT_TRUE(solid->IsSupported());
        EXPECT_TRUE(fetch->IsSupported());
        SetOpaqueDepthState(d);
    }
    // Runs before the members are destroyed, so the device has let go of the current program by
    // the time the two unique_ptrs delete it.
    ~Scene() { d.SetShaders(nullptr); }
    // Covers the whole current target. The depth given is in clip space and reaches the depth
    // buffer as 0.5 * z + 0.5, so the default of 0 is stored as 0.5 and passes against a buffer
    // cleared to 1.
    void Fill(float r, float g, float b, float a, float depth = 0.0f)
    {
        d.SetShaders(solid.get());
        SetFloat4(d, "_Color", r, g, b, a);
        SetFloat4(d, "_Depth", depth, 0, 0, 0);
        d.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
    // Draws into the current target, so the caller has to switch away from the surface being shown
    // first; sampling a texture that is also attached gives undefined results. Only depth is
    // cleared, since the triangle replaces every colour. Without that clear, a second Show on the
    // same target would be tested against the depth left by the first.
    void Show(TextureID texture)
    {
        // The fullscreen triangle passes the depth test of any target it lands on.
        d.Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        d.SetShaders(fetch.get());
        d.SetGlobalTexture(PropertyNameToID("_Tex"), texture);
        d.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
};

}

// Colour and depth textures: a triangle at z = 0.2 leaves depth 0.5 * 0.2 + 0.5 = 0.6 in the
// depth texture and its colour in the colour texture; both sampled back on the back buffer.
TEST(RenderSurfaceGLES, ColourAndDepthTexturesHoldWhatWasDrawn)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    Scene scene(*d);
    const TextureID c = CreateTextureID(), z = CreateTextureID();
    // After the id come width, height, samples, depth or slice count, dimension, format and flags.
    // Dimension 2 is a plain 2D texture here; later tests use 3 for 3D, 4 for cube, 5 for 2D array
    // and 6 for cube array.
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 8, 8, 1, 1, 2, 2, 0);
    ASSERT_NE(d->GetTextureRecord(z), nullptr) << "a depth surface with a texture id is a depth texture";
    EXPECT_EQ(static_cast<int>(kGraphicsFormatD24S8), d->GetTextureRecord(z)->graphicsFormat);
    d->SetRenderTargets(OneTarget(colour, depth));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    scene.Fill(0.25f, 0.5f, 0.75f, 1.0f, 0.2f);
    // A farther triangle loses the depth test everywhere.
    scene.Fill(1, 0, 0, 1, 0.5f);
    // Both textures are attached to the current target until this call, so it has to come before
    // they are sampled.
    d->SetBackBufferTarget();
    scene.Show(c);
    EXPECT_EQ((std::array<uint8_t, 4>{Unorm8(0.25), Unorm8(0.5), Unorm8(0.75), 255}), Pixel(*d, 5, 2));
    scene.Show(z);
    const std::array<uint8_t, 4> px = Pixel(*d, 3, 6);
    // 0.6 is 153 out of 255. Had the second triangle won, its z of 0.5 would have left 0.75, about
    // 191, and an untouched buffer would read 255. A tolerance of 1 allows for rounding without
    // hiding either mistake.
    EXPECT_NEAR(Unorm8(0.5 * 0.2 + 0.5), px[0], 1) << "depth of the nearer triangle";
    d->DestroyRenderSurface(colour);
    d->DestroyRenderSurface(depth);
    FreeTextureID(c);
    FreeTextureID(z);
    EXPECT_TRUE(d->CheckErrors("colour and depth"));
}

// A 4-sample target resolved into a texture, and grabbed whole into another (resolved straight
// into it): the colour drawn, exactly.
TEST(RenderSurfaceGLES, MultisampledTargetsResolveAndGrabIntoTextures)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    Scene scene(*d);
    const TextureID ms = CreateTextureID(), resolved = CreateTextureID(), grabbed = CreateTextureID();
    RenderSurfaceBase* msaa = d->CreateRenderColorSurface(ms, 8, 8, 4, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* dst = d->CreateRenderColorSurface(resolved, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* grab = d->CreateRenderColorSurface(grabbed, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    // Checked first because creation lowers the sample count to the device's limit. With a
    // single-sampled surface the rest of the test would pass without resolving anything.
    ASSERT_EQ(4, msaa->samples);
    d->SetRenderTargets(OneTarget(msaa));
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    scene.Fill(0.2f, 0.4f, 0.6f, 1.0f);
    d->ResolveColorSurface(msaa, dst);
    // The resolve names its source, but the grab reads the current target. The multisampled
    // surface must therefore stay bound up to here, and the switch to the back buffer comes only
    // at the end.
    d->GrabIntoRenderTexture(grab, nullptr, 0, 0, 8, 8);
    const std::array<uint8_t, 4> expected{Unorm8(0.2), Unorm8(0.4), Unorm8(0.6), 255};
    // The two results are read at opposite corners, so a copy that covered only part of the
    // surface would miss at least one of these texels if it started at the other end.
    EXPECT_EQ(expected, ReadTexel(*d, resolved, 0, 0, 7, 7));
    EXPECT_EQ(expected, ReadTexel(*d, grabbed, 0, 0, 0, 0));
    // Resolving a depth surface is refused with a warning.
    {
        LogCapture log;
        RenderSurfaceBase* depth = d->CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 2, 0);
        CallCounterGLES counter(d->GetApi().gl);
        d->ResolveColorSurface(depth, dst);
        // The warning alone would not show that the copy was skipped. Counting no blits does.
        EXPECT_EQ(0u, counter.Count("glBlitFramebuffer"));
        log.Expect(kLogTypeWarning, "RenderTexture: Resolving non-color surfaces.");
        d->DestroyRenderSurface(depth);
    }
    d->SetBackBufferTarget();
    for (RenderSurfaceBase* s : {msaa, dst, grab})
        d->DestroyRenderSurface(s);
    for (TextureID t : {ms, resolved, grabbed})
        FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("msaa"));
}

// An sRGB render texture stores the encoded value of what is drawn and samples back linear.
TEST(RenderSurfaceGLES, SRGBTargetsEncodeOnWriteAndDecodeOnRead)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasSRGB);
    Scene scene(*d);
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, kSurfaceCreateSRGB);
    // The caller asks for RGBA8 and the sRGB flag turns it into SRGBA8 in the record. Code that
    // needs the real format has to read the record and not the format it passed in.
    EXPECT_EQ(static_cast<int>(kGraphicsFormatSRGBA8), d->GetTextureRecord(t)->graphicsFormat);
    d->SetRenderTargets(OneTarget(rt));
    scene.Fill(0.5f, 0.25f, 0.0f, 1.0f);
    const std::array<uint8_t, 4> stored = ReadTexel(*d, t, 0, 0, 4, 4);
    // The encoding of 0.5 is 187.5 / 255: either neighbour is a correct rounding.
    EXPECT_NEAR(Unorm8(LinearToSRGB(0.5)), stored[0], 1);
    // 0.25 encodes to about 0.537, which is 136.96 of 255. That is far enough from a half for
    // every correct rounding to give 137, so this channel is compared exactly while the first one
    // can't be.
    EXPECT_EQ(Unorm8(LinearToSRGB(0.25)), stored[1]);
    EXPECT_EQ(0, stored[2]);
    d->SetBackBufferTarget();
    scene.Show(t);
    const std::array<uint8_t, 4> back = Pixel(*d, 4, 4);
    // The stored byte is already rounded, so decoding it returns 0.5 or 0.25 only approximately,
    // and one step either way is accepted.
    EXPECT_NEAR(Unorm8(0.5), back[0], 1);
    EXPECT_NEAR(Unorm8(0.25), back[1], 1);
    d->DestroyRenderSurface(rt);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("srgb"));
}

// A render texture that asks for automatic mips has them generated once rendering into it ends;
// without the flag the smallest mip keeps what was rendered into it directly.
TEST(RenderSurfaceGLES, RenderTextureMipsAreGeneratedAfterRenderingWhenAsked)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    Scene scene(*d);
    for (bool automatic : {true, false})
    {
        SCOPED_TRACE(automatic);
        const TextureID t = CreateTextureID();
        const uint32_t flags = kSurfaceCreateMipmap | (automatic ? static_cast<uint32_t>(kSurfaceAutoGenerateMipsGLES) : 0u);
        RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, flags);
        // Sizes 8, 4, 2 and 1 make four mips, so mip 3 used below is the last one and a single
        // texel.
        ASSERT_EQ(4, d->GetTextureRecord(t)->mipCount);
        // Blue goes into the smallest mip first and red into the largest afterwards. Generation
        // overwrites mip 3 with the average of an all-red image, and without it the blue stays, so
        // one texel tells the two cases apart.
        d->SetRenderTargets(OneTarget(rt, nullptr, 3));
        scene.Fill(0, 0, 1, 1);
        d->SetRenderTargets(OneTarget(rt));
        scene.Fill(1, 0, 0, 1);
        // While the surface is still the target its mips are only queued. Generating them at this
        // point would miss anything drawn into mip 0 later.
        EXPECT_EQ(automatic ? 1u : 0u, d->GetPendingMipmaps().size());
        d->SetBackBufferTarget();
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); // finishes the pending work
        EXPECT_TRUE(d->GetPendingMipmaps().empty());
        EXPECT_EQ(automatic ? (std::array<uint8_t, 4>{255, 0, 0, 255}) : (std::array<uint8_t, 4>{0, 0, 255, 255}), ReadTexel(*d, t, 3, 0, 0, 0));
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ReadTexel(*d, t, 0, 0, 7, 7));
        d->DestroyRenderSurface(rt);
        FreeTextureID(t);
    }
    // A surface queued twice goes twice; destroying it removes both entries.
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, kSurfaceCreateMipmap);
    d->QueueMipGeneration(rt);
    // The back buffer sits between the two entries for the texture, so removal has to handle
    // entries that aren't next to each other and keep the one in the middle.
    d->QueueMipGeneration(d->GetBackBufferColor());
    d->QueueMipGeneration(rt);
    d->DestroyRenderSurface(rt);
    ASSERT_EQ(1u, d->GetPendingMipmaps().size());
    EXPECT_EQ(d->GetBackBufferColor(), d->GetPendingMipmaps()[0]);
    // The remaining entry is the back-buffer surface. The error check at the end shows that the
    // queue can process it without a GL error.
    d->GenerateQueuedMips();
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("mips"));
}

// A rectangle of the current target grabbed into a texture lands at the texture's origin.
TEST(RenderSurfaceGLES, GrabbingARectangleCopiesItToTheTexturesOrigin)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    Scene scene(*d);
    const TextureID src = CreateTextureID(), dst = CreateTextureID();
    RenderSurfaceBase* source = d->CreateRenderColorSurface(src, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* target = d->CreateRenderColorSurface(dst, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    // Texel (x, y) of the source: (32 x, 32 y, 99).
    std::vector<uint8_t> texels;
    // Rows go from bottom to top as y grows, and 32 * 7 is 224, so no value wraps a byte. Each
    // texel has its own colour, which lets a shifted or flipped copy show up.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), {uint8_t(32 * x), uint8_t(32 * y), 99, 255});
    TextureID pattern = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(pattern, texels.data(), texels.size(), 8, 8, kGraphicsFormatRGBA8, 1));
    d->SetRenderTargets(OneTarget(source));
    scene.Show(pattern);
    for (auto rect : {std::array<int, 4>{2, 3, 4, 4}, std::array<int, 4>{0, 0, 2, 2}})
    {
        // The grab reads the current target, so the readbacks below must leave the source bound or
        // the second rectangle would come from the wrong surface. The rectangle at (2, 3) puts
        // (64, 96, 99) in the texture's texel (0, 0).
        d->GrabIntoRenderTexture(target, nullptr, rect[0], rect[1], rect[2], rect[3]);
        for (int y = 0; y < rect[3]; ++y)
            for (int x = 0; x < rect[2]; ++x)
                EXPECT_EQ((std::array<uint8_t, 4>{uint8_t(32 * (rect[0] + x)), uint8_t(32 * (rect[1] + y)), 99, 255}), ReadTexel(*d, dst, 0, 0, x, y))
                    << "grab at (" << rect[0] << ", " << rect[1] << "), texel (" << x << ", " << y << ")";
    }
    // The target is still the source afterwards.
    EXPECT_EQ((std::array<uint8_t, 4>{32 * 5, 32 * 6, 99, 255}), Pixel(*d, 5, 6));
    // Grabbing into a back-buffer surface does nothing.
    CallCounterGLES counter(d->GetApi().gl);
    d->GrabIntoRenderTexture(d->GetBackBufferColor(), nullptr, 0, 0, 4, 4);
    // A total of zero means that the call returned before it touched GL, not merely that it copied
    // nothing.
    EXPECT_EQ(0u, counter.Total());
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(source);
    d->DestroyRenderSurface(target);
    d->DeleteTexture(pattern);
    for (TextureID t : {src, dst, pattern})
        FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("grab"));
}

// Readback into images of several formats at a destination offset; the far-corner form reads
// (x2 - x) x (y2 - y) pixels; a half-float target reads through floats.
TEST(RenderSurfaceGLES, ReadbackConvertsIntoTheImagesFormatAtItsOffset)
{
    // The back buffer is larger than in the other tests because the far-corner read below reaches
    // (110, 70), which must lie inside it.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 128, 96);
    ASSERT_NE(d, nullptr);
    const float c[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    d->Clear(kGfxClearColor, ColorRGBAf(c[0], c[1], c[2], c[3]), 1.0f, 0);
    // The bytes are 51, 102, 153 and 204. Four different values make any swapped channel visible
    // in the format cases below.
    const uint8_t r = Unorm8(c[0]), g = Unorm8(c[1]), b = Unorm8(c[2]), a = Unorm8(c[3]);
    struct Case
    {
        int format;
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {4, {r, g, b, a}},  // RGBA32
        {5, {a, r, g, b}},  // ARGB32
        {14, {b, g, r, a}}, // BGRA32
        {3, {r, g, b}},     // RGB24
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.format);
        const int bpp = GetImageFormatPixelBytes(k.format);
        // 0xEE is 238, which none of the four channels produces, so a byte still holding it can't
        // have been written by the readback.
        std::vector<uint8_t> bytes(static_cast<size_t>(6 * 5 * bpp), 0xEE);
        ImageRef image(6, 5, 6 * bpp, k.format, bytes.data());
        // Reads 3 x 2 pixels from (10, 10) and places them at (2, 1) in the image, so columns 2 to
        // 4 and rows 1 and 2 change. Every byte of the 6 x 5 image is checked, which catches a
        // wrong stride or a write beside the rectangle.
        ASSERT_TRUE(d->ReadbackImageInto(image, 10, 10, 3, 2, 2, 1));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
            {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                const uint8_t* p = &bytes[static_cast<size_t>((y * 6 + x) * bpp)];
                for (int i = 0; i < bpp; ++i)
                    EXPECT_EQ(inside ? k.pixel[i] : 0xEE, p[i]) << "(" << x << ", " << y << ") byte " << i;
            }
    }
    // Whole rows of an RGBA byte image (read straight into its memory): the rows below and above
    // the read keep their bytes.
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(3 * 4 * 4), 0xEE);
        ImageRef image(3, 4, 3 * 4, 4, bytes.data());
        // The destination starts at column 0 and the read is as wide as the image, so the two rows
        // are contiguous in memory. Rows 0 and 3 border that block and would show a write that
        // started early or ran on.
        ASSERT_TRUE(d->ReadbackImageInto(image, 10, 10, 3, 2, 0, 1));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const bool inside = y >= 1 && y < 3;
                const uint8_t want[4] = {r, g, b, a};
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(inside ? want[i] : 0xEE, bytes[static_cast<size_t>((y * 3 + x) * 4 + i)]) << "(" << x << ", " << y << ") byte " << i;
            }
    }
    // (10, 20) to (110, 70): 100 x 50 pixels, nothing past them.
    std::vector<uint8_t> rgba(100 * 50 * 4 + 16, 0xEE);
    ASSERT_TRUE(d->ReadbackImage(10, 20, 110, 70, rgba.data()));
    // The buffer has 16 guard bytes after 20,000 bytes of pixels. The last pixel is therefore the
    // four bytes that start 20 from the end, and the guard bytes after it must still hold the fill
    // value.
    EXPECT_EQ((std::vector<uint8_t>{r, g, b, a}), std::vector<uint8_t>(rgba.end() - 20, rgba.end() - 16));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(rgba.end() - 16, rgba.end()));

    // A half-float target into a float image.
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* hdr = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA16F, 0);
    d->SetRenderTargets(OneTarget(hdr));
    // 2.5, -1 and 0.125 are exact in half precision, so the results can be compared for equality.
    // Two of them are outside 0 to 1 and would be lost on any path through bytes.
    d->Clear(kGfxClearColor, ColorRGBAf(2.5f, -1.0f, 0.125f, 1.0f), 1.0f, 0);
    float out[4] = {};
    ImageRef floats(1, 1, 16, 20, out);
    ASSERT_TRUE(d->ReadbackImageInto(floats, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ(2.5f, out[0]) << "values past 1 survive";
    EXPECT_EQ(-1.0f, out[1]);
    EXPECT_EQ(0.125f, out[2]);
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(hdr);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("readback"));
}

// Copies between textures of one block size, whole, by element at a mip and by region; other
// block sizes and missing textures are refused with the copy messages.
TEST(RenderSurfaceGLES, TextureCopiesKeepTexelsAndRefuseOtherFormatGroups)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCopyImage);
    // 16 x 4 with 5 mips; texel (x, y) of mip m: (x, y, 40 m, 255).
    std::vector<uint8_t> texels;
    // The levels are 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1, packed one after another. The max
    // keeps the height at 1 once the shift gives 0; without it the last two levels would have no
    // texels.
    for (int m = 0; m < 5; ++m)
        for (int y = 0; y < std::max(1, 4 >> m); ++y)
            for (int x = 0; x < std::max(1, 16 >> m); ++x)
                texels.insert(texels.end(), {uint8_t(x), uint8_t(y), uint8_t(40 * m), 255});
    const TextureID src = CreateTextureID(), srgb = CreateTextureID(), half = CreateTextureID(), small = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(src, texels.data(), texels.size(), 16, 4, kGraphicsFormatRGBA8, 5));
    // A null pointer with size 0 creates storage without contents. These textures exist only to be
    // copied into, so whatever a check finds in them came from a copy.
    ASSERT_TRUE(d->UploadTextureGLES(srgb, nullptr, 0, 16, 4, kGraphicsFormatSRGBA8, 5));
    ASSERT_TRUE(d->UploadTextureGLES(half, nullptr, 0, 16, 4, kGraphicsFormatRGBA16F, 1));
    ASSERT_TRUE(d->UploadTextureGLES(small, nullptr, 0, 4, 4, kGraphicsFormatRGBA8, 1));
    // The bytes move unchanged, with no sRGB conversion, so texel (13, 3) keeps its raw 13 and 3.
    d->CopyTexture(src, srgb);
    EXPECT_EQ((std::array<uint8_t, 4>{13, 3, 0, 255}), ReadTexel(*d, srgb, 0, 0, 13, 3)) << "RGBA8 and sRGB RGBA8 share 4-byte blocks";
    // Mip 3 of 16 x 4 is 2 x 1.
    CallCounterGLES counter(d->GetApi().gl);
    counter.SetRecording(true);
    d->CopyTextureElement(src, 0, 3, 5, small, 0, 0, 1);
    EXPECT_EQ(1u, counter.Count("glCopyImageSubData"));
    // Blue is 40 times the mip, so 120 proves that the texel came from mip 3. The copy is 2 x 1,
    // and (1, 0) is its far end.
    EXPECT_EQ((std::array<uint8_t, 4>{1, 0, 120, 255}), ReadTexel(*d, small, 0, 0, 1, 0));
    // Takes 2 x 3 texels from (10, 1) to (2, 0). The far corner, source (11, 3), lands at (3, 2),
    // which is the texel read next.
    d->CopyTextureRegion(src, 0, 0, 10, 1, 2, 3, small, 0, 0, 2, 0);
    EXPECT_EQ((std::array<uint8_t, 4>{11, 3, 0, 255}), ReadTexel(*d, small, 0, 0, 3, 2));
    {
        LogCapture log;
        d->CopyTexture(src, half);
        log.Expect(kLogTypeError, "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                                      std::to_string(GL_RGBA8) + ", blockSize=4 ; dst=" + std::to_string(GL_RGBA16F) + ", blockSize=8)");
        // An id that was created but given no texture, which is what a caller has when its render
        // texture doesn't exist yet. It is tried as source and then as destination, since each has
        // its own message.
        const TextureID never = CreateTextureID();
        d->CopyTexture(never, src);
        log.Expect(kLogTypeError, "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        d->CopyTextureRegion(src, 0, 0, 0, 0, 1, 1, never, 0, 0, 0, 0);
        log.Expect(kLogTypeError,
                   "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        // Columns 15 and 16 are asked for and the source ends at 15. The fourth error shows that
        // the region is refused before the driver gets it.
        d->CopyTextureRegion(src, 0, 0, 15, 0, 2, 1, small, 0, 0, 0, 0);
        EXPECT_EQ(4u, log.Count(kLogTypeError)) << "a region past the source's edge is refused";
        FreeTextureID(never);
    }
    for (TextureID t : {src, srgb, half, small})
    {
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    EXPECT_TRUE(d->CheckErrors("copies"));
}

// Storage rules: samples clamped to the device's limit, a separate stencil renderbuffer only
// without packed depth-stencil, and aliased surfaces sharing one GL texture until the last goes.
TEST(RenderSurfaceGLES, SamplesStencilBuffersAndAliasesFollowTheStorageRules)
{
    {
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
        ASSERT_NE(d, nullptr);
        const int maxSamples = d->GetCaps().maxSamples;
        // Twice the limit is asked for, so the result stays meaningful whatever the driver's limit
        // is. A caller has to read samples from the surface and not assume it got what it
        // requested.
        RenderSurfaceBase* ms = d->CreateRenderColorSurface(0, 8, 8, maxSamples * 2, 1, 2, kGraphicsFormatRGBA8, 0);
        EXPECT_EQ(maxSamples, ms->samples);
        d->DestroyRenderSurface(ms);

        // Aliases: the clone's record names the same GL texture; it outlives the first surface.
        const TextureID a = CreateTextureID(), b = CreateTextureID();
        RenderSurfaceBase* first = d->CreateRenderColorSurface(a, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
        RenderSurfaceBase* clone = d->CloneRenderSurface(b, first);
        // Copied out now because destroying the first surface removes the record it is read from,
        // while the GL name is still needed for the checks after that.
        const uint32_t name = d->GetTextureRecord(a)->name;
        ASSERT_NE(d->GetTextureRecord(b), nullptr);
        EXPECT_EQ(name, d->GetTextureRecord(b)->name);
        d->DestroyRenderSurface(first);
        EXPECT_EQ(nullptr, d->GetTextureRecord(a));
        EXPECT_TRUE(d->GetApi().gl.glIsTexture(name)) << "the clone still uses it";
        d->DestroyRenderSurface(clone);
        EXPECT_EQ(nullptr, d->GetTextureRecord(b));
        EXPECT_FALSE(d->GetApi().gl.glIsTexture(name)) << "the last surface took the texture with it";
        FreeTextureID(a);
        FreeTextureID(b);
        EXPECT_TRUE(d->CheckErrors("aliases"));
    }
    // Level 1 keeps depth in renderbuffers.
    for (bool packed : {true, false})
    {
        SCOPED_TRACE(packed);
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES2, 8, 8);
        ASSERT_NE(d, nullptr);
        // Packed depth-stencil can only be switched off here, not claimed on a driver without it.
        // It has to be changed before the surface is created, because creation chooses between one
        // renderbuffer and two.
        d->GetWritableCaps().hasPackedDepthStencil = packed && d->GetCaps().hasPackedDepthStencil;
        RenderSurfaceBase* depth = d->CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 2, 0);
        const RenderSurfaceGLES* s = static_cast<const RenderSurfaceGLES*>(depth);
        EXPECT_NE(0u, s->renderbuffer);
        EXPECT_EQ(!d->GetCaps().hasPackedDepthStencil, s->stencilRenderbuffer != 0u);
        if (s->stencilRenderbuffer != 0)
        {
            GLint format = 0;
            d->GetApi().gl.glBindRenderbuffer(GL_RENDERBUFFER, s->stencilRenderbuffer);
            d->GetApi().gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
            EXPECT_EQ(GL_STENCIL_INDEX8, format) << "\"S8 UInt\"";
        }
        d->DestroyRenderSurface(depth);
    }
}

// A multisampled back buffer: readback goes through a resolved copy, and a whole-target grab into
// a texture of the same format resolves straight into it (no temporary texture).
TEST(RenderSurfaceGLES, AMultisampledBackBufferIsResolvedForReadbackAndGrabs)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8, 4);
    ASSERT_NE(d, nullptr);
    GLint samples = 0;
    d->GetApi().gl.glGetIntegerv(GL_SAMPLES, &samples);
    // A driver may give fewer samples than requested. Without multisampling the blit counts below
    // would not apply, so the test is skipped rather than failed.
    if (samples == 0)
        GTEST_SKIP() << "the driver gave a single-sampled pbuffer";
    d->Clear(kGfxClearAll, ColorRGBAf(0.6f, 0.2f, 0.4f, 1.0f), 1.0f, 0);
    const std::array<uint8_t, 4> expected{Unorm8(0.6), Unorm8(0.2), Unorm8(0.4), 255};
    {
        CallCounterGLES counter(d->GetApi().gl);
        EXPECT_EQ(expected, Pixel(*d, 6, 1));
        EXPECT_EQ(1u, counter.Count("glBlitFramebuffer")) << "read through a resolved copy";
        EXPECT_EQ(1u, counter.Count("glDeleteTextures")) << "the copy lives for one readback";
    }
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    // Created after the render texture, so the glGenTextures count covers only the grab and not
    // the texture it writes to.
    CallCounterGLES counter(d->GetApi().gl);
    d->GrabIntoRenderTexture(rt, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(1u, counter.Count("glBlitFramebuffer"));
    EXPECT_EQ(0u, counter.Count("glGenTextures")) << "resolved straight into the texture";
    EXPECT_EQ(expected, ReadTexel(*d, t, 0, 0, 7, 7));
    // A part of it goes through a resolved copy, drawn into the texture's corner.
    d->Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.8f, 0.0f, 1.0f), 1.0f, 0);
    // Starts the counts again so that the temporary texture of the partial grab stands alone. The
    // clear before it gave the back buffer a new colour, so old and new texels can be told apart.
    counter.Reset();
    d->GrabIntoRenderTexture(rt, nullptr, 2, 2, 3, 3);
    EXPECT_EQ(1u, counter.Count("glGenTextures")) << "a temporary resolved copy";
    // The 3 x 3 part lands at the texture's origin and covers texels (0, 0) to (2, 2). Texel (2,
    // 2) has the new colour and (3, 3), just outside, keeps the one from the first grab.
    EXPECT_EQ((std::array<uint8_t, 4>{Unorm8(0.2), Unorm8(0.8), 0, 255}), ReadTexel(*d, t, 0, 0, 2, 2));
    EXPECT_EQ(expected, ReadTexel(*d, t, 0, 0, 3, 3)) << "outside the grabbed rectangle";
    d->DestroyRenderSurface(rt);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("msaa back buffer"));
}

// A multisampled 2D array (a multisample array texture at level 4) resolves slice by slice into
// a 2D array through the resolve framebuffer.
TEST(RenderSurfaceGLES, MultisampledArraysResolveSliceBySlice)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasTextureStorageMultisample);
    const TextureID ms = CreateTextureID(), plain = CreateTextureID();
    RenderSurfaceBase* source = d->CreateRenderColorSurface(ms, 4, 4, 4, 3, 5, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* target = d->CreateRenderColorSurface(plain, 4, 4, 1, 3, 5, kGraphicsFormatRGBA8, 0);
    // The surface must own a real array texture. Without this check, a surface that had failed to
    // get storage would only show up later as wrong colours.
    ASSERT_EQ(0u, source->flags & kSurfaceCreateNoTextures);
    EXPECT_EQ(static_cast<uint32_t>(GL_TEXTURE_2D_MULTISAMPLE_ARRAY), d->GetTextureRecord(ms)->target);
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int slice = 0; slice < 3; ++slice)
    {
        // The last two arguments of OneTarget are the mip and the slice. Every slice gets a colour
        // of its own, so resolving one slice three times or mixing up their order fails below.
        d->SetRenderTargets(OneTarget(source, nullptr, 0, slice));
        d->Clear(kGfxClearColor, ColorRGBAf(colours[slice][0], colours[slice][1], colours[slice][2], 1), 1.0f, 0);
    }
    CallCounterGLES counter(d->GetApi().gl);
    d->ResolveColorSurface(source, target);
    // A framebuffer blit copies a single layer, so three slices need three blits.
    EXPECT_EQ(3u, counter.Count("glBlitFramebuffer"));
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_EQ((std::array<uint8_t, 4>{Unorm8(colours[slice][0]), Unorm8(colours[slice][1]), Unorm8(colours[slice][2]), 255}),
                  ReadTexel(*d, plain, 0, slice, 3, 3))
            << "slice " << slice;
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(source);
    d->DestroyRenderSurface(target);
    FreeTextureID(ms);
    FreeTextureID(plain);
    EXPECT_TRUE(d->CheckErrors("multisampled arrays"));
}

// The current target's depth blitted into another depth texture.
TEST(RenderSurfaceGLES, ResolvingDepthCopiesTheTargetsDepthIntoTheTexture)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    Scene scene(*d);
    const TextureID c = CreateTextureID(), z = CreateTextureID(), copy = CreateTextureID();
    RenderSurfaceBase* colour = d->CreateRenderColorSurface(c, 8, 8, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(z, 8, 8, 1, 1, 2, 2, 0);
    RenderSurfaceBase* target = d->CreateRenderDepthSurface(copy, 8, 8, 1, 1, 2, 2, 0);
    d->SetRenderTargets(OneTarget(colour, depth));
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    scene.Fill(1, 1, 1, 1, -0.5f); // depth 0.25
    // The depth comes from the current target, so this has to run while colour and depth are still
    // bound. Switching to the back buffer first would resolve the wrong depth.
    d->ResolveDepthIntoTexture(colour, target);
    d->SetBackBufferTarget();
    scene.Show(copy);
    // A z of -0.5 is stored as 0.25, about 64 of 255. The depth buffer was cleared to 1, so a copy
    // that missed the triangle would be far outside the tolerance.
    EXPECT_NEAR(Unorm8(0.25), Pixel(*d, 4, 4)[0], 1);
    for (RenderSurfaceBase* s : {colour, depth, target})
        d->DestroyRenderSurface(s);
    for (TextureID t : {c, z, copy})
        FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("depth resolve"));
}

// The fault: surfaces checked width and height only, and no GL error after their storage, so an
// array of 2,049 slices (one past the driver's limit) reported success with no storage. Each
// limit is tried at itself and one past; the cube limits are lowered (a cube at the driver's own
// size limit would take gigabytes).
TEST(RenderSurfaceGLES, LayeredSurfacesAreRefusedPastTheDeviceLimits)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCubeArray);
    // Set before any surface is made, and visible through the const reference taken next. With 8
    // as the limit, a cube of 8 is accepted and one of 9 refused using very little memory.
    d->GetWritableCaps().maxCubemapSize = 8;
    const GraphicsCapsGLES& caps = d->GetCaps();
    const int slices = caps.maxTextureArraySlices, size3D = caps.max3DTextureSize;
    ASSERT_GE(slices, 256);
    ASSERT_GE(size3D, 256);
    struct Case
    {
        const char* what;
        int dimension, width, height, depth;
        bool accepted;
        int maxLayers, maxSize; // in the refusal's text
    };
    // Cube arrays are counted in cubes but limited in layers. With 2,048 layers, 341 cubes use
    // 2,046 and fit, while 342 would need 2,052. The non-square cube is within every limit and is
    // still refused with the same message, naming its six layers.
    const Case cases[] = {
        {"array at the slice limit", 5, 2, 2, slices, true, 0, 0},
        {"array one slice past", 5, 2, 2, slices + 1, false, slices, caps.maxTextureSize},
        {"3D at the depth limit", 3, 2, 2, size3D, true, 0, 0},
        {"3D one slice past", 3, 2, 2, size3D + 1, false, size3D, size3D},
        {"3D at the width limit", 3, size3D, 2, 1, true, 0, 0},
        {"3D one column past", 3, size3D + 1, 2, 1, false, size3D, size3D},
        {"cube array at the layer limit", 6, 2, 2, slices / 6, true, 0, 0},
        {"cube array one cube past", 6, 2, 2, slices / 6 + 1, false, slices, 8},
        {"cube at the size limit", 4, 8, 8, 1, true, 0, 0},
        {"cube one past", 4, 9, 9, 1, false, 6, 8},
        {"cube, not square", 4, 8, 4, 1, false, 6, 8},
    };
    GfxDevice& device = *d;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID id = CreateTextureID();
        LogCapture log;
        RenderSurfaceBase* s = device.CreateRenderColorSurface(id, c.width, c.height, 1, c.depth, c.dimension, kGraphicsFormatRGBA8, 0);
        // A surface comes back even when creation is refused, so a null check can't detect
        // failure. Callers have to look at the kSurfaceCreateNoTextures flag, and still destroy
        // the surface.
        ASSERT_NE(nullptr, s);
        if (c.accepted)
        {
            log.ForbidAll();
            EXPECT_EQ(0u, s->flags & kSurfaceCreateNoTextures);
            const TextureRecordGLES* record = d->GetTextureRecord(id);
            ASSERT_NE(nullptr, record);
            // The record counts layers, not cubes: 6 for a cube, six times the depth for a cube
            // array, and the given depth for 3D textures and plain arrays.
            const int layers = c.dimension == 4 ? 6 : c.dimension == 6 ? c.depth * 6 : c.depth;
            EXPECT_EQ(layers, record->depth);
            GLint width = 0;
            d->GetApi().BindTexture(0, record->name, record->target);
            // GL answers level queries for a cube map through one of its faces, not through the
            // cube target. The width starts at 0, so a query that wrote nothing would fail the
            // comparison.
            d->GetApi().gl.glGetTexLevelParameteriv(c.dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : record->target, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(c.width, width) << "the storage exists";
        }
        else
        {
            log.Expect(kLogTypeError, "Render texture " + std::to_string(c.width) + "x" + std::to_string(c.height) + " with " + std::to_string(c.depth) +
                                          " slices of dimension " + std::to_string(c.dimension) + " is outside this device's limits (" +
                                          std::to_string(c.maxLayers) + " layers of at most " + std::to_string(c.maxSize) + "x" +
                                          std::to_string(c.maxSize) + ")");
            log.ForbidUnexpected();
            EXPECT_NE(0u, s->flags & kSurfaceCreateNoTextures) << "a failure leaves a surface without storage";
            EXPECT_EQ(nullptr, d->GetTextureRecord(id));
        }
        EXPECT_TRUE(log.Verify());
        EXPECT_TRUE(d->CheckErrors("layered surface limits")) << "refused before any GL call";
        device.DestroyRenderSurface(s);
        FreeTextureID(id);
    }
}

// Storage the driver refuses within the limits (here an injected out-of-memory) fails the
// surface, which then holds nothing.
TEST(RenderSurfaceGLES, StorageTheDriverRefusesFailsTheSurface)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    struct Case
    {
        const char* what;
        const char* call;
        bool colour;
        int dimension, depth;
    };
    const Case cases[] = {
        {"colour array", "glTexStorage3D", true, 5, 3},
        {"colour 2D", "glTexStorage2D", true, 2, 1},
        {"depth texture", "glTexStorage2D", false, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID id = CreateTextureID();
        LogCapture log;
        RenderSurfaceBase* s = nullptr;
        {
            CallCounterGLES counter(d->GetApi().gl);
            // Makes the named call report out-of-memory, which a real driver can't be made to do
            // on demand. The assertion stops the test if the injection can't be set up, since
            // creation would then simply succeed.
            ASSERT_TRUE(counter.InjectErrorAfter(c.call, GL_OUT_OF_MEMORY));
            s = c.colour ? device.CreateRenderColorSurface(id, 4, 4, 1, c.depth, c.dimension, kGraphicsFormatRGBA8, 0)
                         : device.CreateRenderDepthSurface(id, 4, 4, 1, c.depth, c.dimension, 2, 0);
            // Zero pending means that creation itself asked GL for errors after allocating. If it
            // hadn't, the error would still be waiting and the surface would look successful.
            EXPECT_EQ(0u, counter.PendingInjectedError()) << "the error was read";
        }
        ASSERT_NE(nullptr, s);
        EXPECT_NE(0u, s->flags & kSurfaceCreateNoTextures);
        EXPECT_EQ(nullptr, d->GetTextureRecord(id)) << "the storage went with the failure";
        // Two messages are expected: the GL error found right after allocation, then the surface's
        // own report with its size and slices. Anything else in the log fails the case.
        log.Expect(kLogTypeAssert, "Render texture storage: GL_OUT_OF_MEMORY: Not enough memory left to execute command");
        log.Expect(kLogTypeError, "Render texture 4x4 with " + std::to_string(c.depth) + " slices could not be given storage on this device");
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        // The failed surface goes through the ordinary destroy call although it holds no storage.
        // The check that follows shows this raises no GL error either.
        device.DestroyRenderSurface(s);
        FreeTextureID(id);
        EXPECT_TRUE(d->CheckErrors("refused storage"));
    }
}
