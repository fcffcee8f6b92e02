// The Metal device's textures and surfaces: the pixel-format tables, uploads visible as bytes,
// sub-region bounds, bindings and samplers, plug-in textures kept current by copies, and the
// textures behind render surfaces. The device, its texture table and the configured GPU are
// process-wide, hence an executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Graphics/Format/FormatEnums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Each test builds its own fixture and keeps to its own block of texture ids (100s, 200s and so on
// up to 800), so an entry that one test leaves in the process-wide table cannot stand in for
// another's.
struct MetalTextureFixture : MetalTestDevice
{
    // The default configuration lets a test simply declare the fixture; a test that needs other
    // capabilities, such as a shorter list of sample counts, passes an edited copy.
    explicit MetalTextureFixture(const mtl::FakeDeviceConfig& config = mtl::FakeDeviceConfig::F4F7()) : MetalTestDevice(config) {}
};

// A pattern whose every byte tells where it comes from.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    // 7 is odd, so 256 neighbouring bytes all differ. The shifted term moves each further run of
    // 256 on by 3: byte 0 is the seed, byte 256 is seed + 3, so an upload that is off by a whole
    // 256 bytes still shows.
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed + i * 7 + (i >> 8) * 3);
    return v;
}

// Reads one level of one slice back as tightly packed rows, the layout of the source arrays, so
// the result compares directly with them. The size counts whole pixels, so this suits uncompressed
// formats only. For a cube the slice is the face.
std::vector<uint8_t> Read(const mtl::Texture& t, uint32_t level, uint32_t slice = 0)
{
    const uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level), bpp = t.Bpp();
    std::vector<uint8_t> out((size_t)w * h * bpp);
    // ASSERT cannot be used in a function that returns a value. If the read fails, the test is
    // marked failed and goes on with the zeros the vector started with.
    EXPECT_TRUE(t.getBytes(out.data(), (size_t)w * bpp, 0, mtl::MakeRegion2D(0, 0, w, h), level, slice));
    return out;
}
}

TEST(MetalPixelFormats, TablesMapEngineFormats)
{
    struct TextureCase { int tf; bool srgb; uint32_t pixel; int upload; };
    // The last column is the format in which the data goes up, which can differ from the one asked
    // for: 2 goes up as 13, and both 3 and 5 as 4. A format without an sRGB variant ignores the
    // flag (17), and an unmapped one (64) gives the invalid pixel format but still reports its own
    // number.
    const TextureCase textures[] = {
        {1, false, mtl::PixelFormatA8Unorm, 1},
        {2, false, mtl::PixelFormatABGR4Unorm, 13},
        {3, false, mtl::PixelFormatRGBA8Unorm, 4},
        {3, true, mtl::PixelFormatRGBA8Unorm_sRGB, 4},
        {5, false, mtl::PixelFormatRGBA8Unorm, 4},
        {14, true, mtl::PixelFormatBGRA8Unorm_sRGB, 14},
        {17, true, mtl::PixelFormatRGBA16Float, 17},
        {20, false, mtl::PixelFormatRGBA32Float, 20},
        {32, true, mtl::PixelFormatPVRTC_RGB_4BPP_sRGB, 32},
        {45, false, mtl::PixelFormatETC2_RGB8, 45},
        {50, false, mtl::PixelFormatASTC_6x6_LDR, 50},
        {57, true, mtl::PixelFormatASTC_8x8_sRGB, 57},
        {63, true, mtl::PixelFormatR8Unorm_sRGB, 63},
        {64, false, mtl::PixelFormatInvalid, 64},
    };
    for (const TextureCase& c : textures)
    {
        // No row expects -1, so a call that leaves the output unwritten fails the comparison
        // below.
        int upload = -1;
        EXPECT_EQ(PixelFormatForTextureFormat(c.tf, c.srgb, &upload), c.pixel) << c.tf;
        EXPECT_EQ(upload, c.upload) << c.tf;
    }
    struct RenderCase { int rt; bool srgb; uint32_t pixel; };
    // These numbers are a separate series from the texture formats above: 17 is RGBA32Uint here
    // but RGBA16Float there. Two rows may share a pixel format, as 9 and 22 do.
    const RenderCase renders[] = {
        {0, true, mtl::PixelFormatBGRA8Unorm_sRGB}, {1, false, mtl::PixelFormatInvalid}, {7, false, mtl::PixelFormatRGBA8Unorm},
        {9, false, mtl::PixelFormatRG11B10Float}, {22, false, mtl::PixelFormatRG11B10Float}, {26, true, mtl::PixelFormatBGRA10_XR_sRGB},
        {26, false, mtl::PixelFormatBGRA10_XR}, {27, true, mtl::PixelFormatBGR10_XR_sRGB}, {17, false, mtl::PixelFormatRGBA32Uint},
    };
    for (const RenderCase& c : renders)
        EXPECT_EQ(PixelFormatForRenderTextureFormat(c.rt, c.srgb), c.pixel) << c.rt;
    // Surfaces are made from graphics formats, as the engine's render textures and the OpenGL ES
    // device name them: RGBA8 UNorm is RGBA8, not the render-texture row 8 (10-bit RGB).
    struct GraphicsCase { GraphicsFormat gf; bool srgb; uint32_t pixel; };
    // Either the format or the flag is enough to get sRGB: RGBA8_SRGB with the flag off gives the
    // same pixel format as RGBA8_UNorm with it on.
    const GraphicsCase graphics[] = {
        {GraphicsFormat::RGBA8_UNorm, false, mtl::PixelFormatRGBA8Unorm},
        {GraphicsFormat::RGBA8_UNorm, true, mtl::PixelFormatRGBA8Unorm_sRGB},
        {GraphicsFormat::RGBA8_SRGB, false, mtl::PixelFormatRGBA8Unorm_sRGB},
        {GraphicsFormat::BGRA8_UNorm, false, mtl::PixelFormatBGRA8Unorm},
        {GraphicsFormat::RGBA16_SFloat, false, mtl::PixelFormatRGBA16Float},
        {GraphicsFormat::BGRA10XR_UNormPack64, true, mtl::PixelFormatBGRA10_XR_sRGB},
        {GraphicsFormat::BGRA10XR_UNormPack64, false, mtl::PixelFormatBGRA10_XR},
    };
    for (const GraphicsCase& c : graphics)
        EXPECT_EQ(PixelFormatForGraphicsFormat(ToInt(c.gf), c.srgb), c.pixel) << ToInt(c.gf) << " srgb " << c.srgb;
    // The answers are texture format numbers as in the first table, without the sRGB distinction.
    // The readback layout need not match the stored one: BGRA10_XR takes 8 bytes a pixel but reads
    // back as 14, the number that table maps to BGRA8.
    EXPECT_EQ(ReadbackFormatForPixelFormat(mtl::PixelFormatRGBA8Unorm_sRGB), 4);
    EXPECT_EQ(ReadbackFormatForPixelFormat(mtl::PixelFormatRGBA16Float), 17);
    EXPECT_EQ(ReadbackFormatForPixelFormat(mtl::PixelFormatRGBA32Float), 20);
    EXPECT_EQ(ReadbackFormatForPixelFormat(mtl::PixelFormatBGRA10_XR), 14);
    EXPECT_EQ(PixelFormatBytesPerPixel(mtl::PixelFormatBGR10_XR), 4u);
    EXPECT_EQ(PixelFormatBytesPerPixel(mtl::PixelFormatBGRA10_XR), 8u);
    EXPECT_EQ(PixelFormatBytesPerPixel(mtl::PixelFormatRG11B10Float), 4u);
    EXPECT_EQ(PixelFormatBytesPerPixel(mtl::PixelFormatRGBA32Uint), 16u);
    // A block-compressed format answers 0, so a size computed from this value comes out as zero;
    // such data has to be measured in blocks.
    EXPECT_EQ(PixelFormatBytesPerPixel(mtl::PixelFormatASTC_4x4_LDR), 0u);
    // For PVRTC the answer is two blocks, not one (blocks are 8 pixels wide at 2 bits and 4 at 4
    // bits), because the format needs at least two blocks across. Uncompressed formats answer 1,
    // so rounding a width up to this value leaves it unchanged.
    EXPECT_EQ(PixelFormatBlockWidth(mtl::PixelFormatPVRTC_RGBA_2BPP), 16u);
    EXPECT_EQ(PixelFormatBlockWidth(mtl::PixelFormatPVRTC_RGB_4BPP_sRGB), 8u);
    EXPECT_EQ(PixelFormatBlockWidth(mtl::PixelFormatASTC_10x10_sRGB), 10u);
    EXPECT_EQ(PixelFormatBlockWidth(mtl::PixelFormatEAC_RGBA8), 4u);
    EXPECT_EQ(PixelFormatBlockWidth(mtl::PixelFormatRGBA8Unorm), 1u);
    EXPECT_TRUE(IsDrawCopyPixelFormat(mtl::PixelFormatRGBA32Uint));
    EXPECT_TRUE(IsDrawCopyPixelFormat(mtl::PixelFormatBGRA8Unorm));
    EXPECT_FALSE(IsDrawCopyPixelFormat(mtl::PixelFormatDepth32Float));
}

TEST(MetalTextures, UploadsAreVisibleAsBytes)
{
    MetalTextureFixture f;
    // 4x4 RGBA32 with its full chain: 64 + 16 + 4 bytes... per level in rows of 4 bytes a pixel.
    const std::vector<uint8_t> src = Pattern(64 + 16 + 4, 3);
    // The last two arguments choose the format and the number of levels: 0 gives RGBA8 here, while
    // the plug-in update test passes 2 and gets RGBA16Float.
    f.device->UploadTexture2D(100, src.data(), src.size(), 4, 4, 0, 3);
    MetalTextureEntry* e = GetMetalTextureEntry(100);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->texture);
    EXPECT_EQ(e->texture->pixelFormat(), (uint32_t)mtl::PixelFormatRGBA8Unorm);
    ASSERT_EQ(e->texture->mipmapLevelCount(), 3u);
    // Levels follow each other without padding: 4x4 takes bytes 0 to 63, 2x2 bytes 64 to 79, and
    // 1x1 the last four, 80 to 83.
    EXPECT_EQ(Read(*e->texture, 0), std::vector<uint8_t>(src.begin(), src.begin() + 64));
    EXPECT_EQ(Read(*e->texture, 1), std::vector<uint8_t>(src.begin() + 64, src.begin() + 80));
    EXPECT_EQ(Read(*e->texture, 2), std::vector<uint8_t>(src.begin() + 80, src.end()));

    // RGB24 data is converted to RGBA32 (alpha opaque) and stored as RGBA8, sRGB when asked.
    const uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Format 3 is the table row that goes up as 4, so the 12 source bytes have to grow to 16
    // before they reach the texture.
    f.device->TextureBindings().UploadTexture(101, 2, 3, rgb, sizeof(rgb), 0, 2, 2, 1, 1, true);
    e = GetMetalTextureEntry(101);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->texture->pixelFormat(), (uint32_t)mtl::PixelFormatRGBA8Unorm_sRGB);
    const std::vector<uint8_t> got = Read(*e->texture, 0);
    // Pixel p moves from byte 3p to byte 4p: pixel 2 is 7, 8, 9 at source byte 6 and lands at byte
    // 8, followed by an added 255.
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(got[p * 4 + 0], rgb[p * 3 + 0]);
        EXPECT_EQ(got[p * 4 + 1], rgb[p * 3 + 1]);
        EXPECT_EQ(got[p * 4 + 2], rgb[p * 3 + 2]);
        EXPECT_EQ(got[p * 4 + 3], 255);
    }

    // A cube's faces start at face x face data size.
    const int faceSize = 2 * 2 * 4;
    // All 96 bytes differ, so a swapped or shifted face cannot pass. Face 3, for example, is bytes
    // 48 to 63.
    const std::vector<uint8_t> cube = Pattern(faceSize * 6, 50);
    f.device->UploadTextureCube(102, GfxBytes{cube.data(), cube.size()}, faceSize, 2, 0, 1, 0);
    e = GetMetalTextureEntry(102);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->texture->textureType(), (uint32_t)mtl::TextureTypeCube);
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(Read(*e->texture, 0, face), std::vector<uint8_t>(cube.begin() + face * faceSize, cube.begin() + (face + 1) * faceSize)) << face;

    // Data that ends early stops the upload with an error instead of reading past it.
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("upload data ends"));
    // A 4x4 level needs 64 bytes and only 40 are declared. The array itself is longer, so the
    // check has to work from the declared size.
    f.device->UploadTexture2D(103, src.data(), 40, 4, 4, 0, 1);
    f.device->DeleteTexture(100);
    EXPECT_EQ(GetMetalTextureEntry(100), nullptr);
}

TEST(MetalTextures, SubRegionUploadsAreBoundsChecked)
{
    MetalTextureFixture f;
    // The background is all zero, so a write outside the block shows up wherever the pattern byte
    // is not zero.
    const std::vector<uint8_t> zeros(32 * 32 * 4, 0);
    f.device->UploadTexture2D(200, zeros.data(), zeros.size(), 32, 32, 0, 1);
    const std::vector<uint8_t> block = Pattern(16 * 16 * 4, 9);
    // Clearing the log drops the full upload's own replaceRegion line, so the count of one below
    // belongs to the sub-region alone.
    f.gpu->Log().Clear();
    f.device->UploadTextureSubData2D(200, block.data(), block.size(), 0, 8, 8, 16, 16, 0);
    const auto lines = f.gpu->Log().Matching("replaceRegion");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("8,8 16x16 level 0"), std::string::npos) << lines[0];
    // Rows of 64 bytes: any other row pitch would shear the pattern below.
    const std::vector<uint8_t> all = Read(*GetMetalTextureEntry(200)->texture, 0);
    // The block covers 8 to 23 on both axes. Pixel (9, 8) is the block's second pixel, so it must
    // equal block[4]. Only the first byte of each pixel is compared, which is enough to find a
    // displaced row or column.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            const uint8_t expected = inside ? block[((y - 8) * 16 + (x - 8)) * 4] : 0;
            ASSERT_EQ(all[(y * 32 + x) * 4], expected) << x << "," << y;
        }
    struct Case { int mip, x, y, w, h; size_t bytes; const char* message; };
    // The first row runs to x = 20 + 16 = 36 in a texture 32 wide, and the second starts at -1. At
    // mip 1 the size would halve to 16, which 8 + 16 = 24 passes. The last region fits, but needs
    // 16 * 16 * 4 = 1024 bytes and gets 100.
    const Case bad[] = {
        {0, 20, 8, 16, 16, block.size(), "outside mip"},
        {0, -1, 0, 4, 4, block.size(), "outside mip"},
        {1, 8, 8, 16, 16, block.size(), "outside mip"},
        {0, 0, 0, 16, 16, 100, "do not cover"},
    };
    for (const Case& c : bad)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.message));
        f.gpu->Log().Clear();
        f.device->UploadTextureSubData2D(200, block.data(), c.bytes, c.mip, c.x, c.y, c.w, c.h, 0);
        // A rejected upload must stop before it touches the texture; a partial write would leave
        // it half updated.
        EXPECT_TRUE(f.gpu->Log().Matching("replaceRegion").empty());
    }
}

TEST(MetalTextures, BindingsUseEntriesDefaultsAndSharedSamplers)
{
    MetalTextureFixture f;
    MetalTextureBindings& table = f.device->TextureBindings();
    // The arguments are stage, texture slot, sampler slot and texture id. Id 0 means no texture:
    // the call answers false and the slot stays empty, unlike an unknown non-zero id, which gets
    // the default texture.
    EXPECT_FALSE(table.SetTexture(2, 0, 0, 0)) << "id 0 without entry";
    EXPECT_FALSE(table.BoundTexture(2, 0));
    // An unknown id binds the default 4x4 texture with point filtering and clamping.
    EXPECT_TRUE(table.SetTexture(2, 1, 1, 9999));
    ASSERT_TRUE(table.BoundTexture(2, 1));
    EXPECT_EQ(table.BoundTexture(2, 1)->width(), 4u);
    ASSERT_TRUE(table.BoundSampler(2, 1));
    EXPECT_EQ(table.BoundSampler(2, 1)->descriptor.minFilter, 0u);
    EXPECT_EQ(table.BoundSampler(2, 1)->descriptor.sAddressMode, 0u) << "clamp to edge";

    const std::vector<uint8_t> px(4 * 4 * 4, 0);
    f.device->UploadTexture2D(300, px.data(), px.size(), 4, 4, 0, 1);
    f.device->UploadTexture2D(301, px.data(), px.size(), 4, 4, 0, 1);
    GfxTextureSamplingParams params = {};
    // The three wrap modes differ so that mixed-up axes would show. They are engine numbers,
    // translated for Metal: 0 becomes 2 (repeat), 1 becomes 0 (clamp to edge) and 2 becomes 3
    // (mirrored repeat).
    params.filterMode = 2;
    params.wrapU = 0;
    params.wrapV = 1;
    params.wrapW = 2;
    params.anisoLevel = 32;
    f.device->SetTextureParams(300, params);
    f.device->SetTextureParams(301, params);
    // The count is taken after the parameters are set but before either texture is bound, because
    // the sampler state is made on binding. Comparing with this count leaves out samplers already
    // cached, such as the default texture's.
    const size_t cached = table.SamplerCacheSize();
    table.SetTexture(2, 2, 2, 300);
    table.SetTexture(2, 5, 5, 301);
    EXPECT_EQ(table.SamplerCacheSize(), cached + 1) << "equal settings share one sampler state";
    EXPECT_EQ(table.BoundSampler(2, 2), table.BoundSampler(2, 5));
    const mtl::SamplerDescriptor& d = table.BoundSampler(2, 2)->descriptor;
    // Metal allows at most 16, so the requested 32 is lowered.
    EXPECT_EQ(d.maxAnisotropy, 16u);
    EXPECT_EQ(d.mipFilter, 2u);
    EXPECT_EQ(d.sAddressMode, 2u);
    EXPECT_EQ(d.tAddressMode, 0u);
    EXPECT_EQ(d.rAddressMode, 3u);
    // The label is built from the engine's own numbers, filter 2 and wraps 0, 1, 2, not from the
    // translated Metal modes.
    EXPECT_EQ(table.BoundSampler(2, 2)->label(), "Sampler_flt2_wrap012");

    // A pass applies all bound fragment slots 1..5 as one range.
    f.device->BeginFrame(nullptr, nullptr);
    f.device->BeginRenderPass(0, ColorRGBAf{0, 0, 0, 0}, 0, 1.0f);
    // Slots 3 and 4 have nothing bound, but the gap does not split the range into two calls.
    EXPECT_EQ(f.gpu->Log().Matching("setFragmentTextures").size(), 1u);
    // Changing one slot sends only that slot.
    f.gpu->Log().Clear();
    // Texture 301 replaces 300 in slot 2. Both have equal sampling settings, so the sampler stays
    // the same and the texture is the real change.
    const GfxTextureParam one = {2, 2, 0, {}, 301};
    f.device->SetTextures(2, std::span<const GfxTextureParam>(&one, 1));
    // The trailing space matters: without it the search would also match the plural
    // setFragmentTextures.
    const auto sent = f.gpu->Log().Matching("setFragmentTexture ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("index 2"), std::string::npos) << sent[0];
    // Finishing first lets the misuse count cover the closing of the pass and the frame as well.
    f.device->FinishRendering();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(MetalTextures, HandedOutTexturesReceiveSameShapeReuploads)
{
    MetalTextureFixture f;
    const std::vector<uint8_t> first = Pattern(64 * 64 * 4, 1);
    f.device->UploadTexture2D(400, first.data(), first.size(), 64, 64, 0, 1);
    // Asking for the native pointer starts the tracking: from here on a plug-in may hold this
    // texture, so later uploads to id 400 have to reach it too.
    auto* handed = static_cast<mtl::Texture*>(f.device->GetNativeTexturePointer(400));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(f.device->GetNativeTexturePointer(400), handed) << "the same texture while tracked";
    const std::vector<uint8_t> second = Pattern(64 * 64 * 4, 77);
    f.device->UploadTexture2D(400, second.data(), second.size(), 64, 64, 0, 1);
    // The new data goes into a fresh texture that the entry now uses, and a copy from it to the
    // handed-out one is queued.
    EXPECT_NE(GetMetalTextureEntry(400)->texture.get(), handed);
    EXPECT_EQ(f.device->TextureBindings().PendingCopies(), 1u);
    // The copy runs at the end of the next render pass.
    f.device->BeginFrame(nullptr, nullptr);
    f.device->BeginRenderPass(0, ColorRGBAf{0, 0, 0, 0}, 0, 1.0f);
    f.device->EndRenderPass(true);
    EXPECT_EQ(f.device->TextureBindings().PendingCopies(), 0u);
    // The queue is already empty once the copy is encoded, but the bytes arrive only when the GPU
    // has run the frame, so the read has to wait for this call.
    f.device->FinishRendering();
    EXPECT_EQ(Read(*handed, 0), second);

    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("You are reformatting texture"));
    const std::vector<uint8_t> big(128 * 128 * 4, 5);
    // A 128x128 texture cannot be copied into the 64x64 one that was handed out. The upload
    // reports this, queues no copy and drops the id from the reformat map.
    f.device->UploadTexture2D(400, big.data(), big.size(), 128, 128, 0, 1);
    EXPECT_EQ(f.device->TextureBindings().PendingCopies(), 0u);
    EXPECT_EQ(GetMetalReformatMap().Get(400), nullptr);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(MetalSurfaces, SurfaceTexturesFollowSamplesAndFormats)
{
    MetalTextureFixture f;
    // 8x requested: a 4x multisampled main texture and a single-sample resolve texture.
    auto* color = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(500, 16, 8, 8, 1, 2, ToInt(GraphicsFormat::BGRA10XR_UNormPack64), kSurfaceCreateSRGB));
    ASSERT_TRUE(color->mainTexture);
    EXPECT_EQ(color->mainTexture->textureType(), (uint32_t)mtl::TextureType2DMultisample);
    EXPECT_EQ(color->mainTexture->sampleCount(), 4u);
    // The graphics format is the linear one; the sRGB variant comes from the creation flag.
    EXPECT_EQ(color->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatBGRA10_XR_sRGB);
    ASSERT_TRUE(color->secondTexture);
    EXPECT_EQ(color->secondTexture->textureType(), (uint32_t)mtl::TextureType2D);
    EXPECT_EQ(color->secondTexture->sampleCount(), 1u);
    ASSERT_NE(GetMetalTextureEntry(500), nullptr);
    // A surface made with a texture id shares its textures with the entry of that id, so the
    // surface can be sampled like any texture. Both hold the same objects, not copies.
    EXPECT_EQ(GetMetalTextureEntry(500)->texture, color->mainTexture);
    EXPECT_EQ(GetMetalTextureEntry(500)->secondTexture, color->secondTexture);
    EXPECT_EQ(GetSurfaceColorPixelFormat(color), (uint32_t)mtl::PixelFormatBGRA10_XR_sRGB);

    // Depth and stencil with 4 samples on a device that resolves depth: four textures.
    auto* depth = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderDepthSurface(0, 16, 8, 4, 1, 2, 2, 0));
    ASSERT_TRUE(depth->mainTexture);
    EXPECT_EQ(depth->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatDepth32Float);
    // On a depth surface the second texture is the stencil, not the resolve target as on a colour
    // surface. That is why the resolved depth and stencil have members of their own.
    ASSERT_TRUE(depth->secondTexture);
    EXPECT_EQ(GetSurfaceStencilPixelFormat(depth), (uint32_t)mtl::PixelFormatStencil8);
    ASSERT_TRUE(depth->resolvedDepthTexture);
    ASSERT_TRUE(depth->resolvedStencilTexture);
    EXPECT_EQ(depth->resolvedDepthTexture->sampleCount(), 1u);

    // Mipmapped surfaces get the full chain.
    auto* mipped = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(0, 16, 4, 1, 1, 2, ToInt(GraphicsFormat::RGBA8_UNorm), kSurfaceCreateMipmap));
    // The longer side sets the count: 16, 8, 4, 2, 1 makes five levels, while the height of 4
    // stays at 1 from the third level on.
    EXPECT_EQ(mipped->mainTexture->mipmapLevelCount(), 5u);
    RenderSurfaceBase* c = color;
    f.device->DestroyRenderSurface(c);
    EXPECT_EQ(GetMetalTextureEntry(500), nullptr) << "destroying the surface removes its texture entry";
    RenderSurfaceBase* d = depth;
    f.device->DestroyRenderSurface(d);
    RenderSurfaceBase* m = mipped;
    f.device->DestroyRenderSurface(m);
}

TEST(MetalSurfaces, DisplaySurfacesTakeTheDescriptionAndAllowedSampleCounts)
{
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    // With 8 absent from the list, the 8 samples requested below have to fall to the largest count
    // the device allows.
    config.sampleCounts = {1, 2, 4};
    MetalTextureFixture f(config);
    MetalDisplaySurfaceDesc desc;
    desc.width = 32;
    desc.height = 16;
    desc.samples = 8;
    auto texture = f.gpu->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatBGRA8Unorm, 32, 16, false));
    // Null as the first argument registers a new texture. The id must not be 0, since 0 stands for
    // no texture in the binding table.
    const TextureID id = RegisterDisplayTexture(nullptr, texture);
    EXPECT_NE(id, 0u);
    ASSERT_NE(GetMetalTextureEntry(id), nullptr);
    EXPECT_EQ(GetMetalTextureEntry(id)->texture, texture);
    // Null for the existing surface makes a new one, which takes its size and sample count from
    // the description and not from the registered texture.
    RenderSurfaceMetal* s = UpdateDisplaySurface(nullptr, true, 2, id, 0, desc);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 32);
    EXPECT_EQ(s->height, 16);
    EXPECT_EQ(s->samples, 4) << "8 samples become 4";
    EXPECT_EQ(s->textureID, id);
    EXPECT_EQ(s->backBuffer, 1);
    // With the no-textures flag and id 0 the surface still carries the description's size, so code
    // that only asks for dimensions can use it.
    RenderSurfaceMetal* proxy = UpdateDisplaySurface(nullptr, false, 2, 0, kSurfaceCreateNoTextures, desc);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->flags, (uint32_t)kSurfaceCreateNoTextures);
    EXPECT_EQ(proxy->width, 32);
    f.device->DeallocRenderSurface(s);
    f.device->DeallocRenderSurface(proxy);
}

namespace
{
// What the callback below records, and the pixels it offers. An empty pixel vector makes it act as
// a plug-in that has nothing to upload.
struct PluginUpdateLog
{
    std::vector<int> events;
    MetalTextureUpdateParams seen = {};
    std::vector<uint8_t> pixels;
};
// The callback is a plain function and its data pointer is taken up by the update parameters, so
// the record has to be global. Each run assigns a fresh one first, or events would add up.
PluginUpdateLog gPluginUpdate;

// Called twice per update with the same kind of parameters. At the begin event the device has
// filled in format and size and the plug-in answers with its data pointer; at the other event only
// the number is noted.
void PluginUpdateCallback(int eventId, void* data)
{
    auto* p = static_cast<MetalTextureUpdateParams*>(data);
    gPluginUpdate.events.push_back(eventId);
    if (eventId == kMetalPluginTextureUpdateBegin)
    {
        // Copied before the pointer is set, so the record shows what the device passed in.
        gPluginUpdate.seen = *p;
        // The device reads through this pointer after the callback returns, so the pixels must
        // outlive the call; the global vector does. Null tells it to skip the upload.
        p->data = gPluginUpdate.pixels.empty() ? nullptr : gPluginUpdate.pixels.data();
    }
}

// Looks at the pool from inside a call: Run hands the pool an object and counts what the pool
// holds while it is still open.
struct AutoreleaseProbe
{
    size_t held = 0;
    int Run(int value)
    {
        // The temporary pointer is gone after this statement, which leaves the pool as the sole
        // owner of the integer.
        mtl::AutoreleasePool::Autorelease(std::make_shared<int>(value));
        held = mtl::AutoreleasePool::HeldObjects();
        return value * 2;
    }
};
}

TEST(MetalTextures, PluginTextureUpdatesReportTheFormatAndUpload)
{
    MetalTextureFixture f;
    // 4 x 2 pixels of 8 bytes each, the size of four half floats.
    const std::vector<uint8_t> zeros(4 * 2 * 8, 0);
    f.device->UploadTexture2D(600, zeros.data(), zeros.size(), 4, 2, 2, 1);
    gPluginUpdate = PluginUpdateLog();
    gPluginUpdate.pixels = Pattern(4 * 2 * 8, 21);
    // The caller fills in nothing but the id; the format, size and bytes per pixel checked below
    // come from the device.
    MetalTextureUpdateParams params = {};
    params.textureID = 600;
    f.device->InvokePluginTextureUpdate(PluginUpdateCallback, &params);
    EXPECT_EQ(gPluginUpdate.events, (std::vector<int>{7, 8}));
    EXPECT_EQ(gPluginUpdate.seen.format, 17u) << "RGBA16Float reports RGBAHalf";
    EXPECT_EQ(gPluginUpdate.seen.bytesPerPixel, 8u);
    EXPECT_EQ(gPluginUpdate.seen.width, 4u);
    EXPECT_EQ(gPluginUpdate.seen.height, 2u);
    EXPECT_EQ(Read(*GetMetalTextureEntry(600)->texture, 0), gPluginUpdate.pixels);

    // No data from the plug-in: no upload, both events still.
    gPluginUpdate = PluginUpdateLog();
    f.gpu->Log().Clear();
    // The parameters are reused and may still hold the first run's pointer, but the callback
    // overwrites it with null, so no old pixels go up.
    f.device->InvokePluginTextureUpdate(PluginUpdateCallback, &params);
    EXPECT_EQ(gPluginUpdate.events, (std::vector<int>{7, 8}));
    EXPECT_TRUE(f.gpu->Log().Matching("replaceRegion").empty());
    // An id without a texture calls neither event.
    gPluginUpdate = PluginUpdateLog();
    params.textureID = 601;
    f.device->InvokePluginTextureUpdate(PluginUpdateCallback, &params);
    EXPECT_TRUE(gPluginUpdate.events.empty());
}

TEST(MetalTextures, WorkRunsInsideAnAutoreleasePool)
{
    MetalTextureFixture f;
    AutoreleaseProbe probe;
    EXPECT_EQ(mtl::AutoreleasePool::Depth(), 0);
    // The member function's result has to pass through the wrapper: 21 doubled is 42.
    EXPECT_EQ(ExecuteInAutoreleasePool(&probe, &AutoreleaseProbe::Run, 21), 42);
    EXPECT_EQ(probe.held, 1u) << "the object lived in the pool during the call";
    EXPECT_EQ(mtl::AutoreleasePool::Depth(), 0) << "the pool is gone after the call";
    // Native pointers handed out inside a pool stay alive until it is popped.
    mtl::Buffer* native = nullptr;
    {
        mtl::AutoreleasePool pool;
        GfxBufferDesc d = {};
        d.size = 16;
        d.target = kGfxBufferTargetVertex;
        d.usage = 1;
        GfxBuffer* b = f.device->CreateBuffer(d);
        f.device->InitializeBuffer(b, nullptr, 0);
        // The pointer must be fetched before the buffer is deleted. Fetching it leaves a reference
        // in the pool, without which it would dangle after the next line. It may not be used once
        // this block ends.
        native = static_cast<mtl::Buffer*>(f.device->GetNativeBufferPointer(b));
        f.device->DeleteBuffer(b);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->length(), 16u) << "still alive: the pool holds it";
        EXPECT_EQ(mtl::AutoreleasePool::HeldObjects(), 1u);
    }
}

TEST(MetalTextures, SameShapeUploadsWriteInPlaceOnlyWhenTheGpuIsDone)
{
    MetalTextureFixture f;
    // Frame 10 is being recorded and the GPU has finished frame 9. The steps below change these
    // two numbers to decide whether a texture last bound in a given frame may still be in use.
    GetMetalFrameNumbers().frameCounter = 10;
    GetMetalFrameNumbers().completedFrame = 9;
    const std::vector<uint8_t> a = Pattern(8 * 8 * 4, 1), b = Pattern(8 * 8 * 4, 2), c = Pattern(8 * 8 * 4, 3);
    f.device->UploadTexture2D(700, a.data(), a.size(), 8, 8, 0, 1);
    mtl::Texture* first = GetMetalTextureEntry(700)->texture.get();
    f.device->UploadTexture2D(700, b.data(), b.size(), 8, 8, 0, 1);
    EXPECT_EQ(GetMetalTextureEntry(700)->texture.get(), first) << "never bound: written in place";
    EXPECT_EQ(Read(*first, 0), b);

    // Bound in frame 10, which the GPU has not completed: the upload takes a new texture.
    f.device->TextureBindings().SetTexture(2, 0, 0, 700);
    // The slot is emptied again so that the use in frame 10 is the one remaining reason for a new
    // texture.
    f.device->TextureBindings().SetTexture(2, 0, 0, 0);
    f.device->TextureBindings().ResetStage(2);
    f.device->UploadTexture2D(700, c.data(), c.size(), 8, 8, 0, 1);
    mtl::Texture* second = GetMetalTextureEntry(700)->texture.get();
    EXPECT_NE(second, first);
    EXPECT_EQ(Read(*second, 0), c);
    // Still bound to a slot: a new texture again, even with the frame completed.
    GetMetalFrameNumbers().frameCounter = 12;
    GetMetalFrameNumbers().completedFrame = 11;
    f.device->TextureBindings().SetTexture(2, 1, 1, 700);
    // Marking frame 12 as complete removes the GPU as a reason, which leaves the live binding in
    // slot 1 to force the new texture.
    GetMetalFrameNumbers().completedFrame = 12;
    f.device->UploadTexture2D(700, a.data(), a.size(), 8, 8, 0, 1);
    EXPECT_NE(GetMetalTextureEntry(700)->texture.get(), second);
    // Another shape always takes a new texture.
    f.device->TextureBindings().ResetStage(2);
    GetMetalFrameNumbers().frameCounter = 20;
    GetMetalFrameNumbers().completedFrame = 19;
    mtl::Texture* third = GetMetalTextureEntry(700)->texture.get();
    const std::vector<uint8_t> wide = Pattern(16 * 8 * 4, 4);
    f.device->UploadTexture2D(700, wide.data(), wide.size(), 16, 8, 0, 1);
    EXPECT_NE(GetMetalTextureEntry(700)->texture.get(), third);
    EXPECT_EQ(GetMetalTextureEntry(700)->texture->width(), 16u);
}

TEST(MetalTextures, CompressedFormatsTheDeviceCannotSampleAreDecoded)
{
    // Without feature set 1 the device samples no ASTC: the data is decoded into RGBA32.
    MetalTextureFixture f(mtl::FakeDeviceConfig::F4F7());
    // Constant-colour ("void extent") 4x4 blocks, laid out by hand: the LDR marker, all-ones
    // extents, then RGBA as 16-bit values. Multiples of 257 map to exact 8-bit values.
    const uint16_t rgba[4] = {32 * 257, 128 * 257, 255 * 257, 192 * 257};
    uint8_t blockBytes[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(blockBytes + 8, rgba, 8);
    std::vector<uint8_t> data;
    for (int b = 0; b < 4; ++b) // 8x8: four blocks
        data.insert(data.end(), blockBytes, blockBytes + 16);
    // The capture has to exist before the upload, because the fallback message is logged during
    // it.
    LogCapture log;
    // 8x8 pixels in 4x4 blocks of 16 bytes make 64 bytes of input; decoded to RGBA32 they become
    // 256.
    f.device->TextureBindings().UploadTexture(800, 2, 48, data.data(), data.size(), 0, 8, 8, 1, 1, false);
    EXPECT_NE(log.ConsoleText().find("ASTC"), std::string::npos) << "the fallback is announced: " << log.ConsoleText();
    MetalTextureEntry* e = GetMetalTextureEntry(800);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->texture);
    EXPECT_EQ(e->texture->pixelFormat(), (uint32_t)mtl::PixelFormatRGBA8Unorm);
    const std::vector<uint8_t> px = Read(*e->texture, 0);
    // Every block holds the same colour, so all 64 pixels must match it. Dividing by 257 turns the
    // 16-bit value back into the 8-bit one, 8224 into 32.
    for (size_t p = 0; p < px.size(); p += 4)
    {
        ASSERT_EQ(px[p + 0], rgba[0] / 257) << p / 4;
        ASSERT_EQ(px[p + 1], rgba[1] / 257) << p / 4;
        ASSERT_EQ(px[p + 2], rgba[2] / 257) << p / 4;
        ASSERT_EQ(px[p + 3], rgba[3] / 257) << p / 4;
    }
}
