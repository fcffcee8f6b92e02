// Texture uploads, the texture-unit cache, sparse textures and the texture slots of the device.

#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Testing/LogCapture.h"

#include <vector>

using namespace glestest;

namespace
{
// Drives texture uploads through the device and compares the outcome with what GL itself reports:
// call counts, bound names, labels and texels read back. The device keeps a record per texture id
// and a cache of what each unit holds, and many checks here are about those two staying in step
// with GL. Raw GL calls made beside the device therefore either restore what they changed or are
// followed by a state invalidation. Most tests make their own device and end by asking it for
// pending GL errors.
GLint BoundOnUnit(GfxDeviceGLES& d, int unit, GLenum binding)
{
    GLint active = 0, name = 0;
    const GLESEntryPoints& gl = d.GetApi().gl;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glGetIntegerv(binding, &name);
    // The binding query works on the active unit only, so the unit had to be switched. The former
    // one is put back because the device does not see these direct calls and would otherwise bind
    // its next texture on the wrong unit.
    gl.glActiveTexture(static_cast<GLenum>(active));
    return name;
}

// The callback is a plain function pointer, so what it saw and the texels it hands out live in
// globals.
std::vector<std::string> gPluginEvents;
std::vector<uint8_t> gPluginTexels;
void PluginUpdate(int eventId, void* data)
{
    // The data pointer is the caller's own parameter block, with the size filled in by the time
    // the callback runs. A 4 x 2 texture of 4 bytes per texel is logged as "7:4x2x4".
    TextureUpdateParamsGLES* p = static_cast<TextureUpdateParamsGLES*>(data);
    gPluginEvents.push_back(std::to_string(eventId) + ":" + std::to_string(p->width) + "x" + std::to_string(p->height) + "x" +
                            std::to_string(p->bytesPerPixel));
    // Event 7 is the begin event, the one where the plug-in supplies texels. The end event, 8, is
    // only logged.
    if (eventId == 7)
    {
        // The texels are read after this function has returned, so they must stay in the global
        // vector; a local one would leave the data pointer dangling.
        gPluginTexels.assign(static_cast<size_t>(p->width * p->height * p->bytesPerPixel), 77);
        p->data = gPluginTexels.data();
    }
}
}

// Every face and layer with every level, each level's size halving down to 1.
TEST(TextureUploadGLES, FacesLayersAndLevelsAreUploadedWithTheirSizes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    struct Case
    {
        const char* what;
        uint32_t target;
        int width, height, depth, mips;
        const char* call;
        // Expected number of GL calls. A cube takes one per face and level, 6 * 3 = 18, whereas a
        // 2D array sends all layers of a level in one call, so 2 levels make 2 calls.
        uint64_t calls;
        // Bytes the upload must report as consumed. For the cube that is 6 * (16 + 4 + 1) * 4 =
        // 504.
        size_t bytes;
        // Levels the record ends up with, which may be fewer than were asked for: 3 x 1 halves to
        // 1 x 1 and stops at 2.
        int keptMips;
    };
    const Case cases[] = {
        // Immutable storage of 3 x 1 holds 3 x 1 and 1 x 1 only.
        {"3 x 1 asking for 3 mips", GL_TEXTURE_2D, 3, 1, 1, 3, "glTexSubImage2D", 2, (3 + 1) * 4, 2},
        {"cube of 4 with 3 mips", GL_TEXTURE_CUBE_MAP, 4, 4, 1, 3, "glTexSubImage2D", 18, 6 * (16 + 4 + 1) * 4, 3},
        {"2D array of 4 layers, 2 mips", GL_TEXTURE_2D_ARRAY, 4, 4, 4, 2, "glTexSubImage3D", 2, 4 * (16 + 4) * 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID t = CreateTextureID();
        TextureRecordGLES* r = GetOrCreateTextureRecordWithTarget(*d, c.target, t);
        ASSERT_NE(r, nullptr);
        // The 64 spare bytes make the source larger than the upload needs, so the returned size
        // has to come from the texture's dimensions.
        const std::vector<uint8_t> texels(c.bytes + 64, 9);
        CallCounterGLES counter(d->GetApi().gl);
        // Distance between the starts of two cube faces: 504 / 6 = 84 bytes, holding all levels of
        // one face. The other targets pass 0.
        const size_t slice = c.target == GL_TEXTURE_CUBE_MAP ? c.bytes / 6 : 0;
        EXPECT_EQ(c.bytes, UploadTexture(*d, *r, kGraphicsFormatRGBA8, texels.data(), slice, c.width, c.height, c.depth, c.mips));
        EXPECT_EQ(c.calls, counter.Count(c.call));
        EXPECT_EQ(c.keptMips, r->mipCount);
        // The record counts a cube's faces as its depth, so 6 is expected although the upload was
        // given a depth of 1.
        EXPECT_EQ(c.target == GL_TEXTURE_CUBE_MAP ? 6 : c.depth, r->depth);
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    EXPECT_TRUE(d->CheckErrors("uploads"));
}

// The unit cache: units past the limit are refused, repeated binds reach GL once, deleting a
// texture forgets it on every unit that held it.
TEST(TextureUploadGLES, TheUnitCacheBindsOnceRefusesBadUnitsAndForgetsDeletedTextures)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    // The limit is fixed here so that unit 40 is out of range whatever the driver offers.
    d->GetWritableCaps().maxTextureUnits = 32;
    {
        LogCapture log;
        CallCounterGLES counter(d->GetApi().gl);
        BindTextureUnitState(*d, d->GetTextureUnits(), 0, GL_TEXTURE_2D, 40, -1);
        log.Expect(kLogTypeError, "OpenGL Error: Invalid texture unit!");
        // The refusal has to come before any GL call, since even selecting the unit would change
        // state.
        EXPECT_EQ(0u, counter.Total());
    }
    const TextureID t = CreateTextureID(), missing = CreateTextureID();
    const std::vector<uint8_t> texels(16 * 4, 1);
    ASSERT_TRUE(d->UploadTextureGLES(t, texels.data(), texels.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    const GLint name = static_cast<GLint>(d->GetTextureRecord(t)->name);
    // One texture goes on two units and an id without a record on a third. Units 1, 2 and 4 are
    // left out on purpose, so the bound units have gaps.
    GfxTextureParam params[3] = {};
    params[0].bindIndex = 0;
    params[0].textureID = t;
    params[1].bindIndex = 3;
    params[1].textureID = t;
    params[2].bindIndex = 5;
    params[2].textureID = missing;
    d->SetTextures(0, std::span<const GfxTextureParam>(params, 3));
    EXPECT_EQ(name, BoundOnUnit(*d, 0, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(name, BoundOnUnit(*d, 3, GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(0, BoundOnUnit(*d, 5, GL_TEXTURE_BINDING_2D)) << "an id without a record binds nothing on 2D";
    // This is the highest unit used plus one, 5 + 1, and not the number of textures bound, which
    // would be 3 here.
    EXPECT_EQ(6, d->GetTextureUnits().unitsInUse);
    CallCounterGLES counter(d->GetApi().gl);
    d->SetTextures(0, std::span<const GfxTextureParam>(params, 2));
    EXPECT_EQ(0u, counter.Count("glBindTexture")) << "unchanged units are not touched";
    d->DeleteTexture(t);
    // All bits set matches no texture name, so the next bind on this unit must reach GL. Both
    // units that held the texture have to be reset, not just the first one found.
    EXPECT_EQ(0xFFFFFFFFu, d->GetTextureUnits().textureUnits[0].texture);
    EXPECT_EQ(0xFFFFFFFFu, d->GetTextureUnits().textureUnits[3].texture);
    // The same id now gets a new GL object, and GL may hand out the old name again. A stale cache
    // entry would then look up to date and the bind would be skipped, leaving unit 3 empty because
    // GL unbinds a texture when it is deleted.
    ASSERT_TRUE(d->UploadTextureGLES(t, texels.data(), texels.size(), 4, 4, kGraphicsFormatRGBA8, 1));
    counter.Reset();
    d->SetTextures(0, std::span<const GfxTextureParam>(params, 2));
    EXPECT_EQ(static_cast<GLint>(d->GetTextureRecord(t)->name), BoundOnUnit(*d, 3, GL_TEXTURE_BINDING_2D));
    d->DeleteTexture(t);
    FreeTextureID(t);
    FreeTextureID(missing);
    EXPECT_TRUE(d->CheckErrors("units"));
}

// Native textures, plug-in updates, sparse textures without driver support and ids past the
// resource table.
TEST(TextureUploadGLES, NativeTexturesPluginUpdatesAndSparseFallbacks)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const GLESEntryPoints& gl = d->GetApi().gl;
    GLuint native = 0;
    gl.glGenTextures(1, &native);
    gl.glBindTexture(GL_TEXTURE_2D, native);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
    // The texture was created and bound directly through GL, so the device must drop its cached
    // state before it is used again.
    d->InvalidateState();
    const TextureID t = CreateTextureID();
    // A GL name travels as a pointer-sized integer, not as an address; it must never be
    // dereferenced.
    d->RegisterNativeTexture(t, reinterpret_cast<void*>(static_cast<uintptr_t>(native)), 2);
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(native)), d->GetNativeTexturePointer(t));
    d->UnregisterNativeTexture(t);
    EXPECT_EQ(nullptr, d->GetNativeTexturePointer(t));
    EXPECT_TRUE(gl.glIsTexture(native)) << "the owner's texture lives on";
    // Unregistering removed the record but not the GL object, so whoever generated the name
    // deletes it.
    gl.glDeleteTextures(1, &native);

    // A plug-in fills mip 0 between the begin and end events.
    const std::vector<uint8_t> zeros(4 * 2 * 4, 0);
    ASSERT_TRUE(d->UploadTextureGLES(t, zeros.data(), zeros.size(), 4, 2, kGraphicsFormatRGBA8, 1));
    TextureUpdateParamsGLES update{};
    update.textureID = t;
    gPluginEvents.clear(); // the list is the process's: a repeated run starts from nothing
    d->InvokePluginTextureUpdate(&PluginUpdate, &update);
    EXPECT_EQ((std::vector<std::string>{"7:4x2x4", "8:4x2x4"}), gPluginEvents);
    // Texel (3, 1) is the last of the 4 x 2 image. Finding 77 there instead of the uploaded 0
    // shows that the plug-in's data reached the end of the texture.
    EXPECT_EQ((std::array<uint8_t, 4>{77, 77, 77, 77}), ReadTexel(*d, t, 0, 0, 3, 1));

    // This driver has no sparse textures: a 1 x 1 tile and no entry; tiles are then ignored.
    const TextureID sparse = CreateTextureID();
    const GfxSparseTileSize tile = d->CreateSparseTexture(sparse, 256, 256, kGraphicsFormatRGBA8, 1);
    SparseTextureInfo info;
    // Where the driver does have the extension, the fallback checks below do not apply and are
    // skipped.
    if (!d->GetApi().HasExtension("GL_EXT_sparse_texture"))
    {
        EXPECT_EQ(1u, tile.width);
        EXPECT_EQ(1u, tile.height);
        EXPECT_FALSE(GetSparseTextureInfo(sparse, &info));
        CallCounterGLES counter(d->GetApi().gl);
        // Without an entry for the id, the tile has to be dropped before anything is sent to GL.
        d->UploadSparseTextureTile(sparse, 0, 0, 0, GfxBytes(zeros.data(), zeros.size()), 16);
        EXPECT_EQ(0u, counter.Total());
    }
    // Forgetting an id that was never entered answers false, so a caller can tell whether there
    // was anything to drop.
    EXPECT_FALSE(ForgetSparseTexture(CreateTextureID() + 1000));

    // Ids past the resource table are reported and have no record.
    {
        LogCapture log;
        EXPECT_EQ(nullptr, d->GetNativeTexturePointer(0x100000));
        log.Expect(kLogTypeError, "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
    }
    for (TextureID id : {t, sparse})
    {
        d->DeleteTexture(id);
        FreeTextureID(id);
    }
    EXPECT_TRUE(d->CheckErrors("native and sparse"));
}

// Native pointers are the GL names; names label the GL objects where the driver has labels.
TEST(TextureUploadGLES, NativePointersAreGLNamesAndNamesLabelTheGLObjects)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GfxBuffer* buffer = d->CreateBuffer({64, kGfxBufferTargetVertex, 0, 0, 16, 0});
    d->InitializeBuffer(buffer, nullptr, 0);
    const uint32_t bufferName = static_cast<GfxBufferGLES*>(buffer)->Name();
    ASSERT_NE(0u, bufferName);
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(bufferName)), d->GetNativeBufferPointer(buffer));
    EXPECT_EQ(nullptr, d->GetNativeBufferPointer(nullptr));
    const TextureID t = CreateTextureID();
    RenderSurfaceBase* rt = d->CreateRenderColorSurface(t, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    RenderSurfaceBase* depth = d->CreateRenderDepthSurface(0, 4, 4, 4, 1, 2, 2, 0); // multisampled: a renderbuffer
    const GLESEntryPoints& gl = d->GetApi().gl;
    // The capability flag and the entry point are both needed: the flag covers setting labels, and
    // the null check covers reading them back.
    if (d->GetCaps().hasDebugLabel && gl.glGetObjectLabelEXT != nullptr)
    {
        d->SetBufferName(buffer, "Vertices");
        d->SetRenderSurfaceName(rt, "Colour RT");
        d->SetRenderSurfaceName(depth, "Depth RB");
        auto label = [&](GLenum kind, GLuint name) {
            char text[64] = {};
            GLsizei length = 0;
            gl.glGetObjectLabelEXT(kind, name, 64, &length, text);
            // The string is built from the length GL returned, so a label that came back empty
            // compares as an empty string.
            return std::string(text, static_cast<size_t>(length));
        };
        EXPECT_EQ("Vertices", label(0x9151, bufferName));
        EXPECT_EQ("Colour RT", label(GL_TEXTURE, d->GetTextureRecord(t)->name));
        EXPECT_EQ("Depth RB", label(GL_RENDERBUFFER, static_cast<RenderSurfaceGLES*>(depth)->renderbuffer));
    }
    // The back buffer becomes the target first, so that neither surface can be the current one
    // when it is destroyed.
    d->SetBackBufferTarget();
    d->DestroyRenderSurface(rt);
    d->DestroyRenderSurface(depth);
    d->DeleteBuffer(buffer);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("names"));
}

// A sub-rectangle replaces only its texels.
TEST(TextureUploadGLES, SubRectangleUploadsReplaceOnlyTheirTexels)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const TextureID t = CreateTextureID();
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    d->UploadTexture2D(t, zeros.data(), zeros.size(), 4, 4, 0, 1); // interface format 0: RGBA8
    const uint8_t two[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    // The arguments after the size are mip 0, x 1, y 2, width 2, height 1 and format 0, so only
    // texels (1, 2) and (2, 2) may change.
    d->UploadTextureSubData2D(t, two, sizeof(two), 0, 1, 2, 2, 1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Texel x maps to bytes from (x - 1) * 4 of the source: x = 2 starts at byte 4 and
            // expects 50, 60, 70, 80.
            const bool inside = y == 2 && (x == 1 || x == 2);
            const std::array<uint8_t, 4> expected =
                inside ? std::array<uint8_t, 4>{two[(x - 1) * 4], two[(x - 1) * 4 + 1], two[(x - 1) * 4 + 2], two[(x - 1) * 4 + 3]}
                       : std::array<uint8_t, 4>{0, 0, 0, 0};
            EXPECT_EQ(expected, ReadTexel(*d, t, 0, 0, x, y)) << x << ", " << y;
        }
    d->DeleteTexture(t);
    FreeTextureID(t);
    EXPECT_TRUE(d->CheckErrors("sub uploads"));
}

// The function returns whether a swizzle is needed and fills the array only to be used when it is.
// Formats that GL already reads correctly have to answer false, so no needless swizzle is set on
// them.
TEST(TextureUploadGLES, TheUploadSwizzleIsTheFormatDescriptorsWhereGLWouldReadOtherChannels)
{
    struct Case
    {
        int format;
        bool swizzled;
        // Entry i names the stored channel that sampled channel i reads. BGRA8 gives 2, 1, 0, 3:
        // red comes from the third stored channel, blue from the first, and green and alpha stay.
        std::array<int, 4> channels; // 0-3 red to alpha, 4 zero, 5 one
    };
    const Case cases[] = {
        {kGraphicsFormatBGRA8, true, {2, 1, 0, 3}},
        {58, true, {2, 1, 0, 5}},      // BGR8: no stored alpha
        {54, true, {4, 4, 4, 0}},      // alpha only, stored in the red channel
        {kGraphicsFormatRGBA8, false, {}},
        {kGraphicsFormatR8, false, {}}, // GL reads (R, 0, 0, 1) from red storage anyway
        {kGraphicsFormatETC2_RGB, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // No valid channel is -1, so an entry the function failed to write cannot match by
        // accident.
        int swizzle[4] = {-1, -1, -1, -1};
        EXPECT_EQ(c.swizzled, GetGraphicsFormatSwizzleGLES(c.format, swizzle));
        if (c.swizzled)
        {
            EXPECT_EQ(c.channels, (std::array<int, 4>{swizzle[0], swizzle[1], swizzle[2], swizzle[3]}));
        }
    }
    int unused[4];
    // Both -1 and 147 must simply be answered with false; the array is not looked at.
    EXPECT_FALSE(GetGraphicsFormatSwizzleGLES(-1, unused));
    EXPECT_FALSE(GetGraphicsFormatSwizzleGLES(147, unused));
}

// A format stored with its channels in another order reads through its swizzle; without swizzles
// it is converted on the CPU; uploading another format into the texture drops the swizzle.
TEST(TextureUploadGLES, BGRATexelsSampleInTheirOwnColoursWithAndWithoutSwizzles)
{
    for (bool swizzles : {true, false})
    {
        SCOPED_TRACE(swizzles ? "swizzle" : "CPU conversion");
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
        ASSERT_NE(d, nullptr);
        // The first pass is meaningful only if the driver has swizzles, as otherwise both passes
        // would take the conversion path.
        ASSERT_TRUE(d->GetCaps().hasTextureSwizzle);
        if (!swizzles)
            d->GetWritableCaps().hasTextureSwizzle = false;
        // Left texel: B 255, G 128, R 0; right texel: B 0, G 0, R 255, alpha 255 both.
        const uint8_t bgra[8] = {255, 128, 0, 255, 0, 0, 255, 255};
        const TextureID tex = CreateTextureID();
        LogCapture log;
        ASSERT_TRUE(d->UploadTextureGLES(tex, bgra, sizeof(bgra), 2, 1, kGraphicsFormatBGRA8, 1));
        EXPECT_EQ(swizzles ? 0u : 1u, log.Count(kLogTypeWarning)) << "the fallback is named";
        // The record holds the format as stored. After the CPU conversion that is RGBA8, although
        // BGRA8 was asked for.
        EXPECT_EQ(swizzles ? kGraphicsFormatBGRA8 : kGraphicsFormatRGBA8, d->GetTextureRecord(tex)->graphicsFormat);
        d->SetTextureSampling(tex, false, false);
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Two texels stretched over 8 columns take 4 each, so column 1 lies inside the left texel
        // and column 6 inside the right one, both away from the border between them.
        d->SetViewport({0, 0, 8, 8});
        BlitTexture(d->GetBlitter(), *d, tex);
        EXPECT_EQ((std::array<uint8_t, 4>{0, 128, 255, 255}), Pixel(*d, 1, 4)) << "left texel";
        EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 6, 4)) << "right texel";

        // RGBA bytes into the same texture read as they are.
        const uint8_t rgba[8] = {10, 20, 30, 255, 40, 50, 60, 255};
        // If the swizzle of the first upload survived, the left texel would read 30, 20, 10
        // instead of 10, 20, 30.
        ASSERT_TRUE(d->UploadTextureGLES(tex, rgba, sizeof(rgba), 2, 1, kGraphicsFormatRGBA8, 1));
        d->SetTextureSampling(tex, false, false);
        BlitTexture(d->GetBlitter(), *d, tex);
        EXPECT_EQ((std::array<uint8_t, 4>{10, 20, 30, 255}), Pixel(*d, 1, 4));
        d->DeleteTexture(tex);
        FreeTextureID(tex);
        EXPECT_TRUE(d->CheckErrors("swizzled uploads"));
    }
}
