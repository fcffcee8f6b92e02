// The Metal device's data movement: texture copies, resolves and random-write targets, pixel
// readback and grabs with the flip between the engine's bottom-left and the texture's top-left
// origin, and asynchronous readback finishing only when the GPU lets go. Every expected byte is
// computed here from the pattern written into the source. The device, its texture table and the
// configured GPU are process-wide, hence an executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Known bytes go into textures through Fill, a device call moves them, and the bytes Read returns
// are compared with values worked out from the same pattern. Tests that queue GPU work call
// FinishRendering before reading, because a copy is merely encoded until then. The test GPU's
// command log gives a second kind of evidence: how many copies, draws, waits or views a call
// caused, and whether the API was misused. Log counts build up over the life of a fixture, so
// later checks in a test include earlier commands. Each test builds its own fixture as a local and
// addresses textures either by a registered id or through a render surface.
struct MetalCopyFixture : MetalTestDevice
{

    // Creates the texture and registers it under the id, so that device calls taking an id find
    // it, while the returned pointer lets the test look at the same object directly. A cube leaves
    // slices at 1; its faces are then addressed as slices 0 to 5.
    std::shared_ptr<mtl::Texture> Make(TextureID id, uint32_t type, uint32_t format, uint32_t w, uint32_t h, uint32_t mips, uint32_t slices = 1)
    {
        mtl::TextureDescriptor d;
        d.textureType = type;
        d.pixelFormat = format;
        d.width = w;
        d.height = h;
        d.mipmapLevelCount = mips;
        d.arrayLength = slices;
        std::shared_ptr<mtl::Texture> t = gpu->newTextureWithDescriptor(d);
        RegisterTexture(id, t);
        return t;
    }
    // Counts every logged copy since the fixture was made, so an unchanged number after a call
    // proves that the call copied nothing.
    size_t Copies() const { return gpu->Log().Matching("copyFromTexture").size(); }
};

// The i * 7 term alone repeats after 256 bytes, so (i >> 8) * 3 shifts each further block: with
// seed 0, byte 0 is 1 and byte 256 is 4. Neighbouring seeds differ by 31 at the same position,
// which exposes a copy taken from the wrong slice or mip.
uint8_t CopyTestByte(uint32_t seed, size_t i) { return (uint8_t)(seed * 31 + i * 7 + (i >> 8) * 3 + 1); }

// Fills one level and slice with bytes that tell the seed and the position.
std::vector<uint8_t> Fill(mtl::Texture& t, uint32_t level, uint32_t slice, uint32_t seed)
{
    // The size is that of the level, not of the whole texture: level 1 of an 8x8 RGBA8 texture is
    // 4x4, giving 64 bytes in rows of 16.
    const uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level), bpp = t.Bpp();
    std::vector<uint8_t> v((size_t)w * h * bpp);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = CopyTestByte(seed, i);
    // Rows are tightly packed, so the returned vector can be indexed as (y * w + x) * bpp. The
    // expectation also catches a refused upload, which would otherwise look like a failed copy
    // later.
    EXPECT_TRUE(t.replaceRegion(mtl::MakeRegion2D(0, 0, w, h), level, slice, v.data(), (size_t)w * bpp, v.size()));
    return v;
}

// Reads one level and slice straight from the texture in the same packed layout and row order as
// Fill, without any flip or channel swap. It does not wait for the GPU, so queued work has to be
// finished by the caller first.
std::vector<uint8_t> Read(const mtl::Texture& t, uint32_t level, uint32_t slice = 0)
{
    const uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level), bpp = t.Bpp();
    std::vector<uint8_t> out((size_t)w * h * bpp);
    EXPECT_TRUE(t.getBytes(out.data(), (size_t)w * bpp, out.size(), mtl::MakeRegion2D(0, 0, w, h), level, slice));
    return out;
}

// Where each RGBA channel sits in a BGRA pixel.
constexpr int kCopyTestRgbaFromBgra[4] = {2, 1, 0, 3};

// Describes a target with one colour surface and no depth. The load action is "don't care", so a
// test that opens a pass and needs the old contents must change it to load.
RenderTargetSetup SetupFor(RenderSurfaceBase* color)
{
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    // A face number selects a cube face, as 4 does in the cube readback test, so the zero left by
    // the initialiser would name the first face; -1 names none.
    setup.cubemapFace = -1;
    setup.colorLoadAction[0] = kMetalEngineDontCareLoad;
    setup.depthLoadAction = kMetalEngineDontCareLoad;
    return setup;
}
}

// The source has three mips and the destination two, so the copy has to stop at the shorter chain
// while still visiting all six faces.
TEST(MetalCopies, CopyTextureCopiesEveryElementAndTheCommonMips)
{
    MetalCopyFixture f;
    auto src = f.Make(11, mtl::TextureTypeCube, mtl::PixelFormatRGBA8Unorm, 8, 8, 3);
    auto dst = f.Make(12, mtl::TextureTypeCube, mtl::PixelFormatRGBA8Unorm, 8, 8, 2);
    std::vector<uint8_t> expected[6][2];
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 3; ++level)
        {
            // The seed face * 3 + level runs from 0 to 17 without repeating, so each face and
            // level holds its own pattern and a mix-up between them shows in the bytes.
            std::vector<uint8_t> bytes = Fill(*src, level, face, face * 3 + level);
            if (level < 2)
                expected[face][level] = bytes;
        }
    f.device->CopyTexture(11, 12);
    // The copies have to complete before Read looks at the destination.
    f.device->FinishRendering();
    EXPECT_EQ(f.Copies(), 12u) << "6 faces times the 2 common mips";
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level)
            EXPECT_EQ(Read(*dst, level, face), expected[face][level]) << face << " " << level;
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);

    // Ids that name nothing copy nothing.
    f.device->CopyTexture(11, 999);
    f.device->FinishRendering();
    EXPECT_EQ(f.Copies(), 12u);
}

// Covers the two narrower copies: one mip of one slice, and a rectangle within a slice whose
// destination has another pixel format.
TEST(MetalCopies, ElementAndRegionCopiesMoveTheGivenBytes)
{
    MetalCopyFixture f;
    auto array = f.Make(21, mtl::TextureType2DArray, mtl::PixelFormatRGBA8Unorm, 8, 8, 2, 4);
    std::vector<uint8_t> slice2mip1, slice1mip0;
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t level = 0; level < 2; ++level)
        {
            // Seeds run from 10 to 17, one for each slice and level. Just the two images that are
            // copied below are kept as expected results.
            std::vector<uint8_t> bytes = Fill(*array, level, s, 10 + s * 2 + level);
            if (s == 2 && level == 1)
                slice2mip1 = bytes;
            if (s == 1 && level == 0)
                slice1mip0 = bytes;
        }
    auto plain = f.Make(22, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 8, 8, 2);
    // Slice 2, mip 1 of the array goes to mip 1 of the plain texture. Mip 0 of the destination
    // must stay zero, which shows that the copy neither starts at the top of the chain nor spills
    // into another level.
    f.device->CopyTextureElement(21, 2, 1, 1, 22, 0, 1, 1);
    f.device->FinishRendering();
    EXPECT_EQ(Read(*plain, 1), slice2mip1);
    EXPECT_EQ(Read(*plain, 0), std::vector<uint8_t>(8 * 8 * 4, 0)) << "only the given mip is copied";

    // A 3x2 rectangle at (2,3) of slice 1 lands at (4,5) of the destination; the destination is
    // BGRA8, so the region is copied through a view: the bytes move unchanged.
    auto bgra = f.Make(23, mtl::TextureType2D, mtl::PixelFormatBGRA8Unorm, 8, 8, 1);
    // Source and destination rectangles are given in the texture's own rows, with no flip between
    // them.
    f.device->CopyTextureRegion(21, 1, 0, 2, 3, 3, 2, 23, 0, 0, 4, 5);
    f.device->FinishRendering();
    const std::vector<uint8_t> got = Read(*bgra, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 4; ++k)
            {
                const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
                // Undoes the offset to find the source pixel: destination (4,5) comes from source
                // (2,3), byte (3 * 8 + 2) * 4 = 104. Channel k is compared with channel k, because
                // a region copy between these formats reinterprets the bytes instead of swapping
                // red and blue.
                const uint8_t want = inside ? slice1mip0[((size_t)(y - 5 + 3) * 8 + (x - 4 + 2)) * 4 + k] : 0;
                ASSERT_EQ(got[((size_t)y * 8 + x) * 4 + k], want) << x << "," << y;
            }
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// A whole-texture copy between RGBA8 and BGRA8 has to keep the colours, unlike the region copy
// above, which keeps the bytes. It therefore takes the drawing path, and the test checks the
// commands and not the pixels.
TEST(MetalCopies, CopiesBetweenDrawableFormatsDrawTheFinalBlit)
{
    MetalCopyFixture f;
    // RGBA8 into BGRA8: the blitter cannot swap channels, so each element and mip is drawn.
    f.Make(33, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 4, 4, 2);
    auto dst = f.Make(34, mtl::TextureType2D, mtl::PixelFormatBGRA8Unorm, 4, 4, 2);
    f.device->CopyTexture(33, 34);
    // The log already holds encoded commands at this point, so the path taken can be checked
    // before the GPU work is finished.
    EXPECT_EQ(f.Copies(), 0u);
    const auto draws = f.gpu->Log().Matching("drawIndexedPrimitives");
    EXPECT_EQ(draws.size(), 2u) << "one draw per mip";
    ASSERT_NE(f.device->CopyBlit().pipeline, nullptr);
    // The device keeps one blit state for its copies, and after the call it refers to the texture
    // last drawn into.
    EXPECT_EQ(f.device->CopyBlit().target, dst);
    f.device->FinishRendering();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// The test GPU does not rasterise these draws: the target keeps its bytes after the first blit and
// holds nothing but the clear colour after the second. The quad's position is therefore checked
// through the logged viewport.
TEST(MetalFinalBlit, KeepAspectLetterBoxesWithAClearAndSlicesGoThroughViews)
{
    MetalCopyFixture f;
    auto wide = f.Make(81, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 16, 9, 1);
    // 32x24 and the 16x12 target are both 4:3, so keeping the aspect needs no bars even though the
    // sizes differ.
    auto same = f.Make(82, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 32, 24, 1);
    auto target = f.Make(83, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 16, 12, 1);
    MetalFinalBlit blit;
    ASSERT_TRUE(PrepareFinalBlit(blit, target));
    ASSERT_NE(blit.pipeline, nullptr);

    // Equal aspect: the quad covers the target, nothing is cleared.
    const std::vector<uint8_t> before = Fill(*target, 0, 0, 3);
    FinalBlit(blit, *f.device, same, 0, 0, 0, 0, true);
    f.device->FinishRendering();
    EXPECT_EQ(Read(*target, 0), before);
    EXPECT_TRUE(f.gpu->Log().Matching("setViewport").empty());
    EXPECT_EQ(f.gpu->Log().Matching("drawIndexedPrimitives").size(), 1u);

    // 16:9 into 4:3: black bars above and below, the quad in the centred 16x9 rectangle.
    const int barHeight = (12 - 16 * 9 / 16) / 2;
    FinalBlit(blit, *f.device, wide, 0, 0, 0, 0, true);
    f.device->FinishRendering();
    const std::vector<uint8_t> after = Read(*target, 0);
    // Every pixel is checked, including those inside the centred rectangle, because the clear
    // covers the whole target and the quad is drawn over it afterwards.
    for (size_t p = 0; p < after.size() / 4; ++p)
        ASSERT_EQ(std::vector<uint8_t>(after.begin() + p * 4, after.begin() + p * 4 + 4), (std::vector<uint8_t>{0, 0, 0, 255})) << p;
    const auto viewports = f.gpu->Log().Matching("setViewport");
    // The count must hold before element 0 is used. It also confirms that the equal-aspect blit
    // above set no viewport of its own.
    ASSERT_EQ(viewports.size(), 1u);
    // The numbers go through std::to_string so that they are spelled with six decimals, as in
    // "0.000000 1.000000 16.000000 9.000000".
    EXPECT_NE(viewports[0].find("setViewport " + std::to_string(0.0) + " " + std::to_string((double)barHeight) + " " + std::to_string(16.0) + " " +
                                std::to_string(9.0)),
              std::string::npos)
        << viewports[0];

    // A slice of an array goes through a 2D view; without such views the blit is skipped.
    auto array = f.Make(84, mtl::TextureType2DArray, mtl::PixelFormatRGBA8Unorm, 8, 8, 1, 3);
    FinalBlit(blit, *f.device, array, 2, 0, 0, 0, false);
    EXPECT_EQ(f.gpu->Log().Matching("newTextureView").size(), 1u);
    // Three draws in total: equal aspect, letterboxed and this slice. The same total after the
    // next call shows that the skipped blit drew nothing.
    EXPECT_EQ(f.gpu->Log().Matching("drawIndexedPrimitives").size(), 3u);
    GetGraphicsCaps().metal.textureViewsWithSlicesAndLevels = false;
    LogCapture log;
    FinalBlit(blit, *f.device, array, 1, 0, 0, 0, false);
    EXPECT_NE(log.ConsoleText().find("Metal: device doesn't support creating texture view with specific slice and level, skipping blit"),
              std::string::npos);
    EXPECT_EQ(f.gpu->Log().Matching("drawIndexedPrimitives").size(), 3u);
    f.device->FinishRendering();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Two pieces of device bookkeeping that need no pixels: a resolve that exchanges texture
// references, and the table of random-write targets, where an index holds either a texture or a
// buffer.
TEST(MetalResolves, ResolveRepointsTheDestinationAndRandomWriteTargetsKeepOneKindPerIndex)
{
    MetalCopyFixture f;
    auto* msaa = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(0, 4, 4, 4, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0));
    // The surface is created with texture id 41, so the device has a table entry for it that the
    // resolve must keep in step.
    auto* single = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(41, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0));
    ASSERT_NE(msaa, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_TRUE(msaa->secondTexture) << "a multisampled surface has a resolve texture";
    f.device->ResolveColorSurface(msaa, single);
    // The destination now shares the texture into which the multisampled surface resolves, instead
    // of receiving a copy of its pixels.
    EXPECT_EQ(single->mainTexture, msaa->secondTexture);
    ASSERT_NE(GetMetalTextureEntry(41), nullptr);
    // The table entry has to follow the surface. If it kept the former texture, anything looking
    // up id 41 would still see the contents from before the resolve.
    EXPECT_EQ(GetMetalTextureEntry(41)->texture, msaa->secondTexture);
    EXPECT_TRUE(f.gpu->Log().Matching("blitCommandEncoder").empty()) << "a colour resolve needs no GPU work";

    LogCapture log;
    f.device->ClearRandomWriteTargets();
    EXPECT_FALSE(f.device->HasRandomWriteTargets());
    // One assert is expected for index 8 and one for index -1, so both ends of the range are
    // checked, for textures as well as for buffers.
    log.Expect(kLogTypeAssert, "Random write target index out of bounds").Times(2);
    f.device->SetRandomWriteTargetTexture(8, 5);
    f.device->SetRandomWriteTargetBuffer(-1, 5);
    EXPECT_FALSE(f.device->HasRandomWriteTargets()) << "a refused index changes nothing";
    f.device->SetRandomWriteTargetTexture(3, 7);
    // Setting a buffer at index 3 evicts texture 7 from the same index, so that
    // RandomWriteTexture(3) returns 0, the value for an empty slot.
    f.device->SetRandomWriteTargetBuffer(3, 9);
    f.device->SetRandomWriteTargetTexture(1, 6);
    // This is the highest index in use, not the latest one set: index 1 was set last and the
    // result is still 3.
    EXPECT_EQ(f.device->RandomWriteHighest(), 3);
    EXPECT_EQ(f.device->RandomWriteTexture(3), 0u);
    EXPECT_EQ(f.device->RandomWriteBuffer(3), 9u);
    EXPECT_EQ(f.device->RandomWriteTexture(1), 6u);
    f.device->ClearRandomWriteTargets();
    EXPECT_FALSE(f.device->HasRandomWriteTargets());
    EXPECT_EQ(f.device->RandomWriteBuffer(3), 0u);
    RenderSurfaceBase* a = msaa;
    RenderSurfaceBase* b = single;
    // Both surfaces still refer to the same resolve texture here, so destroying the pair also
    // covers releasing a shared texture from two sides.
    f.device->DestroyRenderSurface(a);
    f.device->DestroyRenderSurface(b);
}

// Reads the same rectangle of the same texture twice, changing nothing but the projection flag, so
// any difference in the rows comes from that flag.
TEST(MetalReadback, TargetsRenderedInvertedReadBackInTheirOwnRowOrder)
{
    // A render texture drawn with the inverted projection keeps a texture's rows (bottom row
    // first): its rows come back as they are, and the rectangle's rows are not counted from the
    // top. Only a target rendered upright is turned over.
    MetalCopyFixture f;
    // The height differs from the width, and the chosen rows do not lie symmetrically, so a
    // missing or doubled flip cannot give the expected result by accident.
    const int W = 4, H = 8;
    RenderSurfaceBase* target = f.device->CreateRenderColorSurface(0, W, H, 1, 1, 2, ToInt(GraphicsFormat::RGBA8_UNorm), 0);
    auto* surface = static_cast<RenderSurfaceMetal*>(target);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatRGBA8Unorm);
    const std::vector<uint8_t> tex = Fill(*surface->mainTexture, 0, 0, 9);
    f.device->SetRenderTargets(SetupFor(target));
    for (bool inverted : {true, false})
    {
        SCOPED_TRACE(inverted);
        f.device->SetInvertProjectionMatrix(inverted);
        // Rows 2 to 4 of the target, whole width.
        std::vector<uint8_t> pixels((size_t)W * 3 * 4, 0);
        ASSERT_TRUE(f.device->ReadbackImage(ImageRef(W, 3, W * 4, ToInt(TextureFormat::RGBA32), pixels.data()), 0, 2, W, 3, 0, 0));
        for (int r = 0; r < 3; ++r)
        {
            // Inverted, image rows 0 to 2 come from texture rows 2, 3 and 4. Upright, they come
            // from 8 - 1 - 2 = 5, then 4 and 3.
            const size_t texRow = inverted ? (size_t)(2 + r) : (size_t)(H - 1 - (2 + r));
            EXPECT_TRUE(std::equal(pixels.begin() + (size_t)r * W * 4, pixels.begin() + (size_t)(r + 1) * W * 4, tex.begin() + texRow * W * 4)) << "row " << r;
        }
    }
    // The flag is device state, so it is put back before the surface is destroyed.
    f.device->SetInvertProjectionMatrix(false);
    f.device->DestroyRenderSurface(target);
}

// Checks a small rectangle placed inside a larger image, so that offsets on both sides, the row
// flip and the channel order are all tested at once, and pixels around the rectangle must stay
// untouched.
TEST(MetalReadback, ReadbackImageFlipsRowsIntoTheImage)
{
    MetalCopyFixture f;
    const int W = 4, H = 8;
    RenderSurfaceBase* target = f.device->CreateRenderColorSurface(0, W, H, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    auto* surface = static_cast<RenderSurfaceMetal*>(target);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatBGRA8Unorm);
    const std::vector<uint8_t> tex = Fill(*surface->mainTexture, 0, 0, 5);
    f.device->SetRenderTargets(SetupFor(target));

    // A 2x3 rectangle at engine (1,2) into a 5x5 RGBA32 image at (1,1).
    std::vector<uint8_t> pixels(5 * 5 * 4, 0);
    // The stride is 20 bytes, five pixels of four bytes, with no padding.
    const ImageRef image(5, 5, 20, ToInt(TextureFormat::RGBA32), pixels.data());
    ASSERT_TRUE(f.device->ReadbackImage(image, 1, 2, 2, 3, 1, 1));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            for (int k = 0; k < 4; ++k)
            {
                // The 2x3 rectangle placed at (1,1) fills image columns 1 and 2 and rows 1 to 3.
                const bool inside = r >= 1 && r < 4 && c >= 1 && c < 3;
                // Image row r (bottom-up) holds engine row 2 + (r - 1), texture row H - 1 - that.
                const size_t texRow = (size_t)(H - 1 - (2 + r - 1));
                // The BGRA8 target is converted to the image's RGBA32.
                const uint8_t want = inside ? tex[(texRow * W + (size_t)(1 + c - 1)) * 4 + kCopyTestRgbaFromBgra[k]] : 0;
                ASSERT_EQ(pixels[((size_t)r * 5 + c) * 4 + k], want) << r << "," << c;
            }
    // The target was set with "don't care". After a read the pass has to be reopened with load,
    // since "don't care" would allow the contents to be discarded.
    EXPECT_EQ(f.device->Context().activeRenderTarget.colorLoadAction[0], kMetalEngineLoad) << "later rendering keeps the read contents";
    // A read ends the open pass and waits for the GPU: a clear issued just before is seen.
    f.device->BeginRenderPass(kGfxClearColor, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    uint8_t px[4] = {};
    // Engine pixel (3,7) is the last column of the last row, so this also checks that a rectangle
    // ending exactly on the border is accepted.
    ASSERT_TRUE(f.device->ReadbackImage(ImageRef(1, 1, 4, ToInt(TextureFormat::RGBA32), px), 3, 7, 1, 1, 0, 0));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);

    struct Bad { int left, bottom, width, height, destX, destY; };
    // The first four break the 4x8 target: 1 + 4 exceeds 4, a negative row, 7 + 2 exceeds 8, and
    // an empty width. The last two fit the target but not the 5x5 image: column 5 does not exist,
    // and 4 + 2 exceeds 5. All report the same error.
    const Bad bad[] = {{1, 0, W, 1, 0, 0}, {0, -1, 1, 1, 0, 0}, {0, H - 1, 1, 2, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 1, 1, 5, 0}, {0, 0, 2, 2, 0, 4}};
    for (const Bad& b : bad)
    {
        // A capture made inside the loop ties the expected error to one case, so an error from one
        // cannot stand in for a silent failure of another.
        LogCapture log;
        log.Expect(kLogTypeError, "Reading pixels out of bounds of the current active render texture");
        EXPECT_FALSE(f.device->ReadbackImage(image, b.left, b.bottom, b.width, b.height, b.destX, b.destY)) << b.left << " " << b.width;
    }
    f.device->DestroyRenderSurface(target);
}

// Grabs one rectangle into two destinations. Matching formats can use a blit, while BGRA8 into
// half floats needs the pixels converted. The destinations are 4x4 and the source 8x8, so source
// and destination row sizes must not be confused.
TEST(MetalGrab, SameFormatIsOneBlitAndOtherFormatsConvertOnTheCpu)
{
    MetalCopyFixture f;
    const int W = 8, H = 8;
    RenderSurfaceBase* source = f.device->CreateRenderColorSurface(0, W, H, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderSurfaceBase* same = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderSurfaceBase* half = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::RGBA16_SFloat), 0);
    auto* src = static_cast<RenderSurfaceMetal*>(source);
    auto* hdr = static_cast<RenderSurfaceMetal*>(half);
    ASSERT_EQ(src->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatBGRA8Unorm);
    ASSERT_EQ(hdr->mainTexture->pixelFormat(), (uint32_t)mtl::PixelFormatRGBA16Float);
    const std::vector<uint8_t> tex = Fill(*src->mainTexture, 0, 0, 9);
    f.device->SetRenderTargets(SetupFor(source));

    // Engine rectangle (2,1) 3x2: texture rows H - 1 - 2 .. H - 1 - 1, i.e. from row 5 down.
    const size_t waitsBefore = f.gpu->Log().Matching("waitUntilCompleted").size();
    f.device->GrabIntoRenderTexture(same, nullptr, 2, 1, 3, 2);
    EXPECT_EQ(f.Copies(), 1u);
    EXPECT_EQ(f.gpu->Log().Matching("waitUntilCompleted").size(), waitsBefore) << "a same-format grab stays on the GPU";
    f.device->FinishRendering();
    const std::vector<uint8_t> got = Read(*static_cast<RenderSurfaceMetal*>(same)->mainTexture, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(got[((size_t)r * 4 + c) * 4 + k], tex[((size_t)(H - 1 - 2 + r) * W + 2 + c) * 4 + k]) << r << "," << c;

    f.device->SetRenderTargets(SetupFor(source));
    f.device->GrabIntoRenderTexture(half, nullptr, 2, 1, 3, 2);
    // There is no FinishRendering before this read: the converting path has already waited for the
    // source and written the destination when the call returns.
    const std::vector<uint8_t> hb = Read(*hdr->mainTexture, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
            {
                uint16_t h16;
                // A half-float pixel takes 8 bytes, 2 for each channel. Copying the bytes avoids
                // reading a uint16_t through a pointer of another type.
                std::memcpy(&h16, &hb[((size_t)r * 4 + c) * 8 + k * 2], 2);
                const float want = tex[((size_t)(H - 1 - 2 + r) * W + 2 + c) * 4 + kCopyTestRgbaFromBgra[k]] / 255.0f;
                // Half floats just below 1 are about 0.0005 apart, so 1e-3 leaves room for
                // rounding while one 8-bit step, about 0.004, would still fail.
                ASSERT_NEAR(HalfToFloat(h16), want, 1e-3f) << r << "," << c << "," << k;
            }
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DestroyRenderSurface(source);
    f.device->DestroyRenderSurface(same);
    f.device->DestroyRenderSurface(half);
}

// Holding the GPU makes the pending state certain. Without that, the readback might finish before
// the first status check and the test would depend on timing.
TEST(MetalAsyncReadback, ArraySlicesArriveOnlyWhenTheGpuLetsGo)
{
    MetalCopyFixture f;
    auto array = f.Make(51, mtl::TextureType2DArray, mtl::PixelFormatRGBA8Unorm, 4, 4, 1, 5);
    std::vector<uint8_t> expected;
    for (uint32_t s = 0; s < 5; ++s)
    {
        const std::vector<uint8_t> bytes = Fill(*array, 0, s, 20 + s);
        // Slices 2, 3 and 4 match z = 2 and depth = 3 in the request. They are expected one after
        // another without gaps, 64 bytes each and 192 in all.
        if (s >= 2)
            expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    GfxAsyncReadbackData* record = f.device->CreateAsyncReadbackData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->status, GfxAsyncReadbackData::kStatusNone);
    std::vector<uint8_t> out(expected.size(), 0);
    GfxAsyncReadbackRequest q = {};
    q.texture = 51;
    q.kind = 4;
    q.z = 2;
    q.width = 4;
    q.height = 4;
    q.depth = 3;
    q.format = (int32_t)ToInt(GraphicsFormat::RGBA8_UNorm);
    // The result is written straight into this memory after the call has returned, so the vector
    // must neither be resized nor destroyed before the readback is done.
    q.destination = out.data();

    f.gpu->Gpu().Hold();
    f.device->AsyncReadback(record, q);
    // The status is a plain integer that may change while the GPU completes its work, so it is
    // read atomically.
    EXPECT_EQ(std::atomic_ref<int32_t>(record->status).load(), GfxAsyncReadbackData::kStatusPending);
    f.device->UpdateAsyncReadbackData(record, false);
    EXPECT_EQ(std::atomic_ref<int32_t>(record->status).load(), GfxAsyncReadbackData::kStatusPending) << "without wait nothing blocks";
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
    // The release must come before the waiting update: with the GPU still held, that call would
    // have nothing to wake it.
    f.gpu->Gpu().Release();
    f.device->UpdateAsyncReadbackData(record, true);
    EXPECT_EQ(std::atomic_ref<int32_t>(record->status).load(), GfxAsyncReadbackData::kStatusDone);
    EXPECT_EQ(out, expected);
    // The record is deleted after its status is done, when no GPU work refers to it any longer.
    f.device->DeleteAsyncReadbackData(record);
}

// Runs good and bad requests through the same steps. A refused request must leave both the status
// and the destination as they were, and a later waiting update must return instead of waiting for
// work that was never issued.
TEST(MetalAsyncReadback, RefusedRequestsLeaveTheStatusAndMipsCheckTheirOwnSize)
{
    MetalCopyFixture f;
    auto tex = f.Make(61, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 8, 8, 3);
    // Mip 2 of an 8x8 texture is 2x2, 16 bytes. A bounds check against the top level would wrongly
    // accept a 3-pixel-wide request there.
    const std::vector<uint8_t> mip2 = Fill(*tex, 2, 0, 44);
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = 0x10;
    desc.computeBufferID = 62;
    GfxBuffer* buffer = f.device->CreateBuffer(desc);
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 5 + 3);
    f.device->InitializeBuffer(buffer, nullptr, 0);
    f.device->SetComputeBufferData(62, GfxBytes{data.data(), data.size()}, 0);

    // 0xEE marks bytes that nobody has written. The vector is far larger than the 16 bytes of an
    // accepted request, so writes past the end land in it and can be seen.
    std::vector<uint8_t> out(256, 0xEE);
    const int32_t rgba8 = (int32_t)ToInt(GraphicsFormat::RGBA8_UNorm);
    struct Case { const char* what; TextureID id; int kind, mip, x, width, height, format; bool accepted; };
    // The limits are broken narrowly: bytes 60 to 67 of a 64-byte buffer, width 3 in a mip of
    // width 2, and mip 3 of a chain numbered 0 to 2. The buffer cases carry format 0, and giving
    // them a format is itself a reason for refusal.
    const Case cases[] = {
        {"buffer past its end", 62, 0, 0, 60, 8, 1, 0, false},
        {"buffer with a format", 62, 0, 0, 0, 8, 1, rgba8, false},
        {"buffer range", 62, 0, 0, 8, 16, 1, 0, true},
        {"mip 2 is 2x2", 61, 1, 2, 0, 3, 2, rgba8, false},
        {"mip past the chain", 61, 1, 3, 0, 1, 1, rgba8, false},
        {"compressed destination", 61, 1, 2, 0, 2, 2, (int32_t)ToInt(GraphicsFormat::RGBA_ETC2_UNorm), false},
        {"unknown texture", 69, 1, 0, 0, 1, 1, rgba8, false},
        {"whole mip 2", 61, 1, 2, 0, 2, 2, rgba8, true},
    };
    for (const Case& c : cases)
    {
        GfxAsyncReadbackData* record = f.device->CreateAsyncReadbackData();
        // The marker is restored for each case, or the bytes of an accepted request would make the
        // next refusal look like a write.
        std::fill(out.begin(), out.end(), 0xEE);
        GfxAsyncReadbackRequest q = {};
        q.texture = c.id;
        q.kind = c.kind;
        q.mip = c.mip;
        q.x = c.x;
        q.width = c.width;
        q.height = c.height;
        q.depth = 1;
        q.format = c.format;
        q.destination = out.data();
        f.device->AsyncReadback(record, q);
        f.device->UpdateAsyncReadbackData(record, true);
        const int32_t status = std::atomic_ref<int32_t>(record->status).load();
        if (!c.accepted)
        {
            EXPECT_EQ(status, GfxAsyncReadbackData::kStatusNone) << c.what;
            EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE)) << c.what;
        }
        else
        {
            EXPECT_EQ(status, GfxAsyncReadbackData::kStatusDone) << c.what;
            // The accepted buffer case expects bytes 8 to 23 of the data, 16 in all; the texture
            // case expects the whole 2x2 mip, also 16 bytes.
            const std::vector<uint8_t> want = c.kind == 0 ? std::vector<uint8_t>(data.begin() + c.x, data.begin() + c.x + c.width) : mip2;
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + want.size()), want) << c.what;
            EXPECT_EQ(out[want.size()], 0xEE) << c.what << ": nothing past the request is written";
        }
        f.device->DeleteAsyncReadbackData(record);
    }

    // An unknown kind marks the record as having no result.
    GfxAsyncReadbackData* record = f.device->CreateAsyncReadbackData();
    // A new record already has the status none, so it is set to done first. Finding none
    // afterwards then proves that the call itself wrote it.
    record->status = GfxAsyncReadbackData::kStatusDone;
    GfxAsyncReadbackRequest q = {};
    q.texture = 61;
    q.kind = 9;
    q.destination = out.data();
    f.device->AsyncReadback(record, q);
    EXPECT_EQ(record->status, GfxAsyncReadbackData::kStatusNone);
    f.device->DeleteAsyncReadbackData(record);
    f.device->DeleteBuffer(buffer);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Attachments are numbered across the whole render pass, but Metal counts colour targets without
// the depth attachment. Depth sits in the middle here, so attachment 2 has to become colour 1, and
// the shader remap has to account for that in every subpass.
TEST(MetalPasses, SubpassRemapSkipsTheDepthAttachment)
{
    MetalCopyFixture f;
    RenderSurfaceBase* c0 = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderSurfaceBase* depth = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    RenderSurfaceBase* c1 = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderPassSetup pass;
    pass.attachments.resize(3);
    pass.attachments[0] = {c0, kMetalEngineClear, kMetalEngineStore, {0.25f, 0.5f, 0.75f, 1.0f}, PackRenderPassTarget(-1, 0, 0), 0};
    // For a depth attachment, the first clear component is the depth value and the second carries
    // the stencil value.
    pass.attachments[1] = {depth, kMetalEngineClear, kMetalEngineDontCareStore, {0.5f, 0, 0, 0}, PackRenderPassTarget(-1, 0, 0), 0};
    pass.attachments[2] = {c1, kMetalEngineLoad, kMetalEngineStore, {0, 0, 0, 0}, PackRenderPassTarget(-1, 0, 0), 0};
    const uint32_t stencilBits = 7;
    // The stencil value travels as raw bits in a float slot. Assigning 7.0f instead would store a
    // different bit pattern and the stencil clear would no longer be 7.
    std::memcpy(&pass.attachments[1].clearColor[1], &stencilBits, 4);
    pass.depthAttachment = 1;
    SubPassDesc first;
    first.colorAttachments = {0, 2};
    // Attachment 2 is an output and an input of the same subpass, so both halves of the remap have
    // to translate it.
    first.inputAttachments = {1, 2};
    SubPassDesc second;
    second.colorAttachments = {2};
    pass.subPasses = {first, second};

    f.device->BeginRenderPass(pass);
    const RenderTargetSetup& rt = f.device->Context().activeRenderTarget;
    // Must hold before the entries below are read: three attachments give two colours, because
    // depth is taken out.
    ASSERT_EQ(rt.colorCount, 2);
    EXPECT_EQ(rt.color[0], c0);
    EXPECT_EQ(rt.color[1], c1);
    EXPECT_EQ(rt.depth, depth);
    EXPECT_EQ(rt.colorLoadAction[1], kMetalEngineLoad);
    EXPECT_EQ(f.device->DepthAttachmentIndex(), 1u);
    EXPECT_FLOAT_EQ(f.device->Context().clearColors[0][1], 0.5f);
    EXPECT_FLOAT_EQ(f.device->Context().depthClear, 0.5f);
    EXPECT_EQ(f.device->Context().stencilClear, stencilBits);
    // Outputs: attachments 0 and 2 are colours 0 and 1, the rest map to themselves. Inputs: the
    // depth attachment reads as 7 - 1 = 6, attachment 2 as colour 1.
    const uint64_t outputs = 0x76543210ull;
    // Input 0 is the depth attachment, giving the lowest digit 6, and input 1 is attachment 2,
    // giving 1. Unused slots keep their own number.
    const uint64_t inputs = 0x76543216ull;
    EXPECT_EQ(f.device->AttachmentRemap(), inputs | (outputs << 32)) << std::hex << f.device->AttachmentRemap();
    f.device->NextSubPass();
    // The second subpass has no inputs, so the low half maps to itself. Its single output is
    // attachment 2, colour 1, so the lowest digit of the high half becomes 1.
    EXPECT_EQ(f.device->AttachmentRemap(), 0x76543210ull | (0x76543211ull << 32)) << std::hex << f.device->AttachmentRemap();
    f.device->EndRenderPass();
    // Outside a render pass the remap has to return to its neutral value, or later draws would use
    // the numbering of the last subpass.
    EXPECT_EQ(f.device->AttachmentRemap(), kMetalNoAttachmentRemap);
    f.device->FinishRendering();

    // The same targets with other load actions change nothing: the open pass stays.
    RenderTargetSetup setup = SetupFor(c0);
    setup.colorLoadAction[0] = kMetalEngineLoad;
    f.device->SetRenderTargets(setup);
    // Opens the pass for real, so that the encoder count taken next includes it and any further
    // encoder means the pass was restarted.
    f.device->EnsureRenderPass();
    const size_t passes = f.gpu->Log().Matching("renderCommandEncoder").size();
    const uint32_t changes = f.device->GetFrameStats().renderTargetChanges;
    setup.colorLoadAction[0] = kMetalEngineClear;
    f.device->SetRenderTargets(setup);
    EXPECT_TRUE(f.device->Context().renderPassOpen);
    // The clear asked for by the second call is dropped along with the rest of it, so code that
    // wants a clear on the current target has to request it by other means.
    EXPECT_EQ(f.device->Context().activeRenderTarget.colorLoadAction[0], kMetalEngineLoad);
    EXPECT_EQ(f.device->GetFrameStats().renderTargetChanges, changes);
    f.device->EnsureRenderPass();
    EXPECT_EQ(f.gpu->Log().Matching("renderCommandEncoder").size(), passes);
    f.device->FinishRendering();
    f.device->DestroyRenderSurface(c0);
    f.device->DestroyRenderSurface(depth);
    f.device->DestroyRenderSurface(c1);
}

// A multisampled surface owns two textures, so its name has to reach both with different suffixes.
// The store flag depends on two conditions, device support and whether the surface is active, and
// the calls below change one at a time.
TEST(MetalSurfaces, NamesAndStoreFlags)
{
    MetalCopyFixture f;
    auto* msaa = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(0, 4, 4, 4, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0));
    f.device->SetRenderSurfaceName(msaa, "Scene");
    EXPECT_EQ(msaa->mainTexture->label(), "Scene MSAA");
    EXPECT_EQ(msaa->secondTexture->label(), "Scene MSAA resolved");
    auto tex = f.Make(71, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 4, 4, 1);
    f.device->SetTextureName(71, "Albedo");
    EXPECT_EQ(tex->label(), "Albedo");

    // Storing multisampled contents of an active surface is dropped when the device cannot
    // store and resolve in one pass; an inactive surface keeps the flag.
    GetGraphicsCaps().metal.storeAndResolve = false;
    f.device->SetRenderSurfaceStoreFlags(msaa, kMetalStoreFlagStoreMultisampled | 1u);
    EXPECT_EQ(msaa->storeFlags, kMetalStoreFlagStoreMultisampled | 1u);
    f.device->SetRenderTargets(SetupFor(msaa));
    // The same call as before, now with the surface active: the multisample bit is removed and the
    // other bit stays.
    f.device->SetRenderSurfaceStoreFlags(msaa, kMetalStoreFlagStoreMultisampled | 1u);
    EXPECT_EQ(msaa->storeFlags, 1u);
    GetGraphicsCaps().metal.storeAndResolve = true;
    // With the capability back, the still active surface keeps the bit, which shows that being
    // active is not enough to lose it.
    f.device->SetRenderSurfaceStoreFlags(msaa, kMetalStoreFlagStoreMultisampled);
    EXPECT_EQ(msaa->storeFlags, (uint32_t)kMetalStoreFlagStoreMultisampled);
    f.device->FinishRendering();
    RenderSurfaceBase* s = msaa;
    f.device->DestroyRenderSurface(s);
}

// Each clear also passes values for the parts it does not name. These differ from the expected
// results, so clearing too much would leave a visible trace.
TEST(MetalClear, AClearInsideAPassClearsOnlyWhatItNamesWithTheValuesItNames)
{
    MetalCopyFixture f;
    RenderSurfaceBase* color = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderSurfaceBase* depth = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    auto* c = static_cast<RenderSurfaceMetal*>(color);
    auto* d = static_cast<RenderSurfaceMetal*>(depth);
    ASSERT_TRUE(c->mainTexture && d->mainTexture);
    ASSERT_EQ(d->mainTexture->Bpp(), 4u);
    RenderTargetSetup setup = SetupFor(color);
    setup.depth = depth;
    // With load actions the pass itself clears nothing, so a clear found in the descriptor comes
    // from the Clear call.
    setup.colorLoadAction[0] = kMetalEngineLoad;
    setup.depthLoadAction = kMetalEngineLoad;
    f.device->SetRenderTargets(setup);

    // Before any draw: the clear is the pass's load action, nothing is drawn.
    f.device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 0.5f, 0);
    ASSERT_TRUE(f.device->Context().renderPassOpen);
    EXPECT_EQ(f.device->Context().renderEncoder->PassDescriptor().colorAttachments[0].loadAction, (uint32_t)mtl::LoadActionClear);
    // Inside the pass: colour only, then depth only with its own value.
    f.device->Clear(kGfxClearColor, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 0.9f, 0);
    // Green is passed here without naming colour. If it were applied, the red from the clear
    // before would be gone.
    f.device->Clear(kGfxClearDepth, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 0.25f, 0);
    EXPECT_TRUE(f.gpu->Log().Matching("drawIndexedPrimitives").empty());
    f.device->FinishRendering();

    const std::vector<uint8_t> px = Read(*c->mainTexture, 0);
    for (size_t p = 0; p < 16; ++p)
    {
        // BGRA8: red is the third byte.
        ASSERT_EQ(px[p * 4 + 2], 255) << p;
        ASSERT_EQ(px[p * 4 + 1], 0) << p;
        ASSERT_EQ(px[p * 4 + 0], 0) << p;
    }
    const std::vector<uint8_t> db = Read(*d->mainTexture, 0);
    for (size_t p = 0; p < 16; ++p)
    {
        float v;
        std::memcpy(&v, &db[p * 4], 4);
        // 0.25 is stored as 0.75. The other depth values would leave 0.5 or 0.1, so the result
        // shows which clear came last.
        ASSERT_FLOAT_EQ(v, 1.0f - 0.25f) << "depth is stored reversed, with the value the clear names";
    }
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DestroyRenderSurface(color);
    f.device->DestroyRenderSurface(depth);
}

// Collects the readbacks and copies that depend on which target is active: the back buffer, a
// chosen cube face, generated mips and the active depth surface.
TEST(MetalReadback, ScreenshotsCubeFacesMipsAndDepthResolves)
{
    MetalCopyFixture f;
    // The screenshot reads the back buffer bottom row first.
    const int W = 3, H = 2;
    RenderSurfaceMetal& back = f.device->BackBufferColorRecord();
    back.width = W;
    back.height = H;
    // The test supplies the back buffer itself by filling in the device's own record, including
    // the size against which the screenshot is checked.
    back.mainTexture = f.gpu->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, W, H, false));
    const std::vector<uint8_t> screen = Fill(*back.mainTexture, 0, 0, 17);
    std::vector<uint8_t> shot(W * H * 4, 0);
    ASSERT_TRUE(f.device->CaptureScreenshot(0, 0, W, H, shot.data()));
    // Shot row 0 is texture row 1 and the other way round. Both sides are RGBA8, so whole rows can
    // be compared without swapping channels.
    for (int r = 0; r < H; ++r)
        EXPECT_EQ(std::vector<uint8_t>(shot.begin() + r * W * 4, shot.begin() + (r + 1) * W * 4),
                  std::vector<uint8_t>(screen.begin() + (H - 1 - r) * W * 4, screen.begin() + (H - r) * W * 4))
            << r;
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Reading pixels out of bounds of the current active render texture");
        EXPECT_FALSE(f.device->CaptureScreenshot(0, 0, W + 1, H, shot.data()));
    }
    // The record belongs to the device, so the borrowed texture is taken out again before the test
    // goes on.
    back.mainTexture.reset();

    // A cube target reads its current face.
    RenderSurfaceBase* cube = f.device->CreateRenderColorSurface(0, 2, 2, 1, 1, 4, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    auto* cs = static_cast<RenderSurfaceMetal*>(cube);
    ASSERT_EQ(cs->mainTexture->textureType(), (uint32_t)mtl::TextureTypeCube);
    std::vector<uint8_t> faces[6];
    for (uint32_t face = 0; face < 6; ++face)
        faces[face] = Fill(*cs->mainTexture, 0, face, 40 + face);
    RenderTargetSetup setup = SetupFor(cube);
    // Each face has its own seed, so reading face 0 instead of the active face 4 would give
    // different bytes.
    setup.cubemapFace = 4;
    setup.colorLoadAction[0] = kMetalEngineLoad;
    f.device->SetRenderTargets(setup);
    std::vector<uint8_t> facePixels(2 * 2 * 4, 0);
    ASSERT_TRUE(f.device->ReadbackImage(ImageRef(2, 2, 8, ToInt(TextureFormat::BGRA32), facePixels.data()), 0, 0, 2, 2, 0, 0));
    // A row is two pixels or 8 bytes, so the flip exchanges the two halves. The image is BGRA32
    // like the target, which leaves the channels in place.
    EXPECT_EQ(std::vector<uint8_t>(facePixels.begin(), facePixels.begin() + 8), std::vector<uint8_t>(faces[4].begin() + 8, faces[4].end()));
    EXPECT_EQ(std::vector<uint8_t>(facePixels.begin() + 8, facePixels.end()), std::vector<uint8_t>(faces[4].begin(), faces[4].begin() + 8));

    // Mips of a surface that has them are generated by a blit.
    RenderSurfaceBase* mipped = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 1u << 1);
    auto* ms = static_cast<RenderSurfaceMetal*>(mipped);
    ASSERT_GT(ms->mainTexture->mipmapLevelCount(), 1u);
    const std::vector<uint8_t> top = Fill(*ms->mainTexture, 0, 0, 2);
    f.device->GenerateMips(mipped);
    f.device->FinishRendering();
    const std::vector<uint8_t> level1 = Read(*ms->mainTexture, 1);
    for (int k = 0; k < 4; ++k)
    {
        // The first pixel of level 1 averages the top-left 2x2 block. Rows are 16 bytes long, so
        // its pixels start at bytes 0, 4, 16 and 20. The tolerance of 1 allows for either way of
        // rounding.
        const int sum = top[k] + top[4 + k] + top[16 + k] + top[20 + k];
        EXPECT_NEAR(level1[k], sum / 4.0, 1.0) << k;
    }
    f.device->GenerateMips(cube);
    EXPECT_EQ(f.gpu->Log().Matching("generateMipmapsForTexture").size(), 1u) << "a surface without mips is left alone";

    // The active depth surface is copied into another depth surface.
    RenderSurfaceBase* depthA = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    RenderSurfaceBase* depthB = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    auto* da = static_cast<RenderSurfaceMetal*>(depthA);
    // The depth values are arbitrary bit patterns, so the comparison at the end requires a bitwise
    // copy and not merely similar depths.
    const std::vector<uint8_t> depthBytes = Fill(*da->mainTexture, 0, 0, 61);
    RenderTargetSetup withDepth = SetupFor(mipped);
    withDepth.depth = depthA;
    withDepth.depthLoadAction = kMetalEngineLoad;
    withDepth.colorLoadAction[0] = kMetalEngineLoad;
    f.device->SetRenderTargets(withDepth);
    // A pass is opened on purpose: a blit cannot be encoded while a render encoder is open, so the
    // resolve has to end the pass first.
    f.device->EnsureRenderPass();
    // A null source stands for the depth surface of the active target.
    f.device->ResolveDepthIntoTexture(nullptr, depthB);
    EXPECT_FALSE(f.device->Context().renderPassOpen);
    f.device->FinishRendering();
    EXPECT_EQ(Read(*static_cast<RenderSurfaceMetal*>(depthB)->mainTexture, 0), depthBytes);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    for (RenderSurfaceBase* s : {cube, mipped, depthA, depthB})
        f.device->DestroyRenderSurface(s);
}

// Each case breaks one limit and leaves the rest valid, so every check has to work by itself. The
// final copy touches the limits without crossing them.
TEST(MetalCopies, CopiesOutsideATextureAreRefusedWithAnError)
{
    MetalCopyFixture f;
    f.Make(91, mtl::TextureType2DArray, mtl::PixelFormatRGBA8Unorm, 8, 8, 2, 2);
    f.Make(92, mtl::TextureType2D, mtl::PixelFormatRGBA8Unorm, 4, 4, 1);
    struct Case { const char* what; int srcElement, srcMip, srcX, srcY, width, height, dstMip, dstX, dstY; };
    // The source has elements 0 and 1 and mips 0 and 1. Mip 1 is 4x4, so x 3 plus width 2 ends at
    // 5, one too far; the destination case fails likewise with 2 + 3 against 4.
    const Case cases[] = {
        {"source element past the array", 2, 0, 0, 0, 2, 2, 0, 0, 0},
        {"negative source element", -1, 0, 0, 0, 2, 2, 0, 0, 0},
        {"source mip past the chain", 0, 2, 0, 0, 1, 1, 0, 0, 0},
        {"rectangle past the source mip", 0, 1, 3, 0, 2, 2, 0, 0, 0},
        {"rectangle past the destination", 0, 0, 0, 0, 3, 3, 0, 2, 2},
        {"negative destination origin", 0, 0, 0, 0, 2, 2, 0, -1, 0},
        {"empty rectangle", 0, 0, 0, 0, 0, 2, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Metal: CopyTexture region lies outside the source or the destination texture");
        f.device->CopyTextureRegion(91, c.srcElement, c.srcMip, c.srcX, c.srcY, c.width, c.height, 92, 0, c.dstMip, c.dstX, c.dstY);
        EXPECT_EQ(f.Copies(), 0u) << c.what;
    }
    // The whole 8x8 source does not fit a 4x4 destination.
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Metal: CopyTexture region lies outside the source or the destination texture");
        f.device->CopyTexture(91, 92);
    }
    // The largest rectangle that fits is copied.
    f.device->CopyTextureRegion(91, 1, 1, 2, 2, 2, 2, 92, 0, 0, 2, 2);
    // One copy in total also shows that the refused whole-texture copy above left nothing in the
    // log.
    EXPECT_EQ(f.Copies(), 1u);
    f.device->FinishRendering();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Memoryless contents live in tile memory during a pass and have no backing to copy from, so both
// the grab and the readback have to refuse and leave their destination alone.
TEST(MetalGrab, MemorylessSourcesAreNeitherGrabbedNorRead)
{
    MetalCopyFixture f;
    RenderSurfaceBase* source = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    RenderSurfaceBase* destination = f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    const std::vector<uint8_t> before = Fill(*static_cast<RenderSurfaceMetal*>(destination)->mainTexture, 0, 0, 8);
    // The flag is set by hand on an ordinary surface, so the refusal must come from the flag and
    // not from the texture.
    source->flags |= 1u << 13;
    f.device->SetRenderTargets(SetupFor(source));
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        f.device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 4, 4);
    }
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    EXPECT_FALSE(f.device->ReadbackImage(ImageRef(4, 4, 16, ToInt(TextureFormat::RGBA32), pixels.data()), 0, 0, 4, 4, 0, 0));
    f.device->FinishRendering();
    EXPECT_EQ(f.Copies(), 0u);
    EXPECT_EQ(Read(*static_cast<RenderSurfaceMetal*>(destination)->mainTexture, 0), before);
    // The surface gets its original flags back before it is destroyed, so that it is released as
    // the kind of surface it was created as.
    source->flags &= ~(1u << 13);
    f.device->DestroyRenderSurface(source);
    f.device->DestroyRenderSurface(destination);
}

// The copy has two modes, chosen by comparing texture ids. With equal ids the destination takes
// over the texture but keeps its store flags and depth format; with different ids it takes those
// as well.
TEST(MetalSurfaces, CopiesOfTheSameTextureKeepTheDestinationsOwnSettings)
{
    MetalCopyFixture f;
    RenderSurfaceBase* a = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 2, 0);
    RenderSurfaceBase* b = f.device->CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 1, 0);
    auto* ma = static_cast<RenderSurfaceMetal*>(a);
    auto* mb = static_cast<RenderSurfaceMetal*>(b);
    a->textureID = b->textureID = 95;
    ma->storeFlags = 4;
    mb->storeFlags = 1;
    const int32_t ownDepthFormat = mb->depthFormat;
    // Any value other than the destination's own will do here; it serves to show whether the field
    // was copied.
    ma->depthFormat = ownDepthFormat + 1;
    // The destination comes first: b receives from a.
    f.device->CopyRenderSurface(b, a);
    EXPECT_EQ(mb->mainTexture, ma->mainTexture);
    EXPECT_EQ(mb->storeFlags, 1u);
    EXPECT_EQ(mb->depthFormat, ownDepthFormat);
    // Another texture: everything is copied.
    b->textureID = 96;
    f.device->CopyRenderSurface(b, a);
    EXPECT_EQ(mb->storeFlags, 4u);
    EXPECT_EQ(mb->depthFormat, ownDepthFormat + 1);
    // The id is copied too, so after a full copy the two surfaces count as the same texture again.
    EXPECT_EQ(b->textureID, 95u);
    // Id 95 was written into the surfaces by hand and never registered, so it is cleared before
    // they are destroyed.
    a->textureID = b->textureID = 0;
    // After the copies b refers to textures that a also holds. Dropping those references first
    // leaves a as the one surface that releases them.
    mb->mainTexture.reset();
    mb->secondTexture.reset();
    f.device->DestroyRenderSurface(a);
    f.device->DestroyRenderSurface(b);
}
