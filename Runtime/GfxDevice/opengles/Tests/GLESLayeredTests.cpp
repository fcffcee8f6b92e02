// Compressed textures, cube-map arrays, layered sub-uploads and layered render targets, read back
// from llvmpipe. Compressed blocks are written by hand from the block layouts.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <functional>

using namespace glestest;

namespace
{
// Every texel of _Tex at its own pixel: the target shows texel (x, y, layer _Layer) exactly.
std::string FetchProgramText(const char* version, const char* samplerType, const char* fetch)
{
    // GLSL wants the version directive before everything else. It stands outside both sections, so
    // splitting the text puts it at the head of the vertex stage and of the fragment stage.
    std::string text = std::string("#version ") + version + "\n";
    // The corners come from gl_VertexID alone, so no vertex buffer is needed. IDs 0, 1, 2, 3 give
    // (-1,-1), (1,-1), (-1,1), (1,1), a strip that covers the whole target.
    text += "#ifdef VERTEX\n"
            "void main()\n"
            "{\n"
            "    highp vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;\n"
            "    gl_Position = vec4(p, 0.0, 1.0);\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform highp ";
    // The sampler type follows an explicit highp because GLSL ES gives types such as
    // sampler2DArray and samplerCubeArray no default precision, and the shader would not compile
    // without one.
    text += samplerType;
    text += " _Tex;\n"
            "uniform highp vec4 _Dir;\n"
            "layout(location = 0) out highp vec4 SV_Target0;\n"
            "void main()\n"
            "{\n"
            "    highp ivec2 xy = ivec2(gl_FragCoord.xy);\n"
            "    SV_Target0 = ";
    // The fetch expression is pasted in as it stands and may use xy, _Tex and _Dir. gl_FragCoord
    // lies at pixel centres, so pixel 3 arrives as 3.5 and the ivec2 cast cuts it to 3.
    text += fetch;
    text += ";\n"
            "}\n"
            "#endif\n";
    return text;
}

// Holds the program and texture ID for one full-target draw. It borrows the device, so it must be
// declared after the device in a test and thus be destroyed before it.
struct FetchSceneGLES
{
    GfxDeviceGLES& d;
    std::unique_ptr<GlslGpuProgramGLES> program;
    // The ID exists before the constructor body runs, but no texture stands behind it until the
    // test uploads one.
    TextureID texture = CreateTextureID();
    FetchSceneGLES(GfxDeviceGLES& device, const std::string& text) : d(device)
    {
        program.reset(d.CreateGpuProgram(text, "Test/Fetch"));
        // This is an EXPECT because gtest's fatal assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(program->IsSupported());
        d.SetShaders(program.get());
        // The binding is made by ID ahead of the upload, so tests can upload to the same ID
        // afterwards without binding again.
        d.SetGlobalTexture(PropertyNameToID("_Tex"), texture);
        SetOpaqueDepthState(d);
        GfxDepthState always{0, 0};
        // Must follow SetOpaqueDepthState, because the depth state set last is the one the draw
        // uses.
        d.SetDepthState(d.CreateDepthState(always));
    }
    ~FetchSceneGLES()
    {
        // The destructor body runs before the members are destroyed, so the program is unset while
        // it still exists. The texture goes before its ID is freed, since the delete call needs
        // the ID.
        d.SetShaders(nullptr);
        d.DeleteTexture(texture);
        FreeTextureID(texture);
    }
    // Needed where the shader samples with texture(). The texelFetch programs address a texel
    // directly and take no notice of filter or wrap settings.
    void Nearest()
    {
        GfxTextureSamplingParams p{};
        p.wrapU = p.wrapV = p.wrapW = 1;
        d.SetTextureParams(texture, p);
    }
    std::vector<uint8_t> Draw(int w, int h)
    {
        // The clear leaves alpha 0 while the texels the tests expect have alpha 255, so a pixel
        // the draw missed cannot pass for a fetched one.
        d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // Four vertices match the four corners that the vertex shader derives from gl_VertexID.
        d.DrawProcedural(1, 4, 1);
        return ReadAll(d, w, h);
    }
};

// Expects tightly packed rows of four-byte pixels, with w the width that was read back. For w = 8,
// pixel (7, 2) starts at byte (2 * 8 + 7) * 4 = 92. x and y must lie inside the image.
std::array<uint8_t, 4> PixelOf(const std::vector<uint8_t>& image, int w, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// An ETC2 RGB block in individual mode (no flip): the left two columns take the 4-bit base
// colour (r1, g1, b1), the right two (r2, g2, b2), each widened by repeating its nibble. Table 0
// adds +2 (index 00) or +8 (index 01) per texel. Texel (0, 0) takes index 01, all others 00.
std::array<uint8_t, 8> ETC2IndividualBlock(int r1, int g1, int b1, int r2, int g2, int b2)
{
    // Each of the first three bytes packs the left colour in the high nibble and the right one in
    // the low nibble, so arguments must be 0 to 15: (15, 0, 0) with (0, 8, 15) gives F0 08 0F. The
    // zero fourth byte selects table 0 for both halves, individual mode and no flip. The last four
    // bytes hold the texel indices, and the final 01 sets the low index bit of texel (0, 0).
    return {uint8_t(r1 << 4 | r2), uint8_t(g1 << 4 | g2), uint8_t(b1 << 4 | b2), 0x00, 0x00, 0x00, 0x00, 0x01};
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The colour a texel of that block decodes to.
std::array<uint8_t, 4> ETC2Texel(int r, int g, int b, int modifier)
{
    // Multiplying by 17 repeats a nibble: 9 becomes 0x99 = 153, and 155 with modifier 2. The clamp
    // matters at the top end, where 15 * 17 + 8 = 263 decodes to 255. The format carries no alpha,
    // so it reads as 255.
    return {Clamp255(r * 17 + modifier), Clamp255(g * 17 + modifier), Clamp255(b * 17 + modifier), 255};
}

// An ASTC void-extent block: one constant colour (16-bit UNORM channels) over the whole block.
std::array<uint8_t, 16> ASTCConstantBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    // The first eight bytes mark the block as void-extent, with all extent coordinate bits set to
    // say that no extent is given. The channels follow low byte first, so 0x1234 is stored as 34
    // 12.
    return {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, uint8_t(r), uint8_t(r >> 8), uint8_t(g), uint8_t(g >> 8),
            uint8_t(b), uint8_t(b >> 8), uint8_t(a), uint8_t(a >> 8)};
}
}

TEST(GfxDeviceGLESCompressed, ETC2BlocksDecodeToTheirHandComputedTexels)
{
    // The target has the size of the texture, so each texel lands on a pixel of its own.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasETC2);
    FetchSceneGLES s(*d, FetchProgramText("300 es", "sampler2D", "texelFetch(_Tex, xy, 0)"));
    // An 8x4 texture: two blocks side by side, the second with other colours.
    std::vector<uint8_t> bytes;
    // Blocks are stored left to right, so the first eight bytes cover x = 0 to 3 and the next
    // eight x = 4 to 7.
    for (auto block : {ETC2IndividualBlock(15, 0, 0, 0, 8, 15), ETC2IndividualBlock(4, 12, 2, 9, 9, 9)})
        bytes.insert(bytes.end(), block.begin(), block.end());
    ASSERT_TRUE(d->UploadTextureGLES(s.texture, bytes.data(), bytes.size(), 8, 4, kGraphicsFormatETC2_RGB, 1));
    const std::vector<uint8_t> image = s.Draw(8, 4);
    EXPECT_EQ(ETC2Texel(15, 0, 0, 8), PixelOf(image, 8, 0, 0)) << "texel (0, 0) takes the +8 modifier";
    EXPECT_EQ(ETC2Texel(15, 0, 0, 2), PixelOf(image, 8, 1, 3));
    // Columns 2 and 3 belong to the right half of the first block and so take its second base
    // colour: (0, 8, 15) with +2 gives (2, 138, 255).
    EXPECT_EQ(ETC2Texel(0, 8, 15, 2), PixelOf(image, 8, 2, 0));
    EXPECT_EQ(ETC2Texel(0, 8, 15, 2), PixelOf(image, 8, 3, 3));
    EXPECT_EQ(ETC2Texel(4, 12, 2, 8), PixelOf(image, 8, 4, 0)) << "the second block starts at x = 4";
    EXPECT_EQ(ETC2Texel(9, 9, 9, 2), PixelOf(image, 8, 7, 2));
    EXPECT_TRUE(d->CheckErrors("etc2"));
}

TEST(GfxDeviceGLESCompressed, ASTCIsUsedWhereTheDriverOffersItAndRefusedCleanlyWhereNot)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    const bool offered = d->GetApi().HasExtension("GL_KHR_texture_compression_astc_ldr");
    // The capability must agree with the extension string in both directions, since the rest of
    // the test branches on it.
    EXPECT_EQ(offered, d->GetCaps().hasASTC);
    FetchSceneGLES s(*d, FetchProgramText("300 es", "sampler2D", "texelFetch(_Tex, xy, 0)"));
    // 8x8 in 4x4 blocks: four constant blocks; 0x8080 is exactly 128 / 255.
    const std::array<std::array<uint8_t, 16>, 4> blocks = {ASTCConstantBlock(0xFFFF, 0, 0, 0xFFFF), ASTCConstantBlock(0, 0xFFFF, 0, 0xFFFF),
                                                           ASTCConstantBlock(0, 0, 0xFFFF, 0xFFFF),
                                                           ASTCConstantBlock(0x8080, 0x8080, 0x8080, 0xFFFF)};
    std::vector<uint8_t> bytes;
    // Blocks run row by row: red covers the top-left of the index space at (0, 0), green starts at
    // (4, 0), blue at (0, 4) and grey at (4, 4).
    for (const auto& b : blocks)
        bytes.insert(bytes.end(), b.begin(), b.end());
    // Without the extension the upload must fail with a single error and leave no texture record.
    // The skip then returns, so the decoding checks below do not run.
    if (!offered)
    {
        LogCapture log;
        EXPECT_FALSE(d->UploadTextureGLES(s.texture, bytes.data(), bytes.size(), 8, 8, kGraphicsFormatASTC4x4, 1));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        EXPECT_EQ(nullptr, d->GetTextureRecord(s.texture));
        GTEST_SKIP() << "the driver offers no ASTC: refusal checked";
    }
    ASSERT_TRUE(d->UploadTextureGLES(s.texture, bytes.data(), bytes.size(), 8, 8, kGraphicsFormatASTC4x4, 1));
    const std::vector<uint8_t> image = s.Draw(8, 8);
    // The four pixels checked here lie in four different blocks, so a wrong block order would show
    // up as swapped colours.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), PixelOf(image, 8, 1, 1));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), PixelOf(image, 8, 6, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), PixelOf(image, 8, 0, 7));
    EXPECT_EQ((std::array<uint8_t, 4>{128, 128, 128, 255}), PixelOf(image, 8, 5, 5));
    EXPECT_TRUE(d->CheckErrors("astc"));
}

TEST(GfxDeviceGLESCompressed, FormatsTheCapsLackAndMalformedUploadsAreRefusedBeforeAnyGLCall)
{
    std::unique_ptr<GfxDeviceGLES> es2 = MakeDevice(kGLLevelES2, 8, 8);
    std::unique_ptr<GfxDeviceGLES> es3 = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(es2, nullptr);
    ASSERT_NE(es3, nullptr);
    // The first case relies on a device without ETC2. With the format present, its well-sized
    // upload would be valid.
    if (es2->GetCaps().hasETC2)
        GTEST_SKIP() << "this driver has ETC2 at level 1";
    // The buffer is at least as large as any size the cases claim, so a short upload is short by
    // its stated size and not by the memory behind it.
    const std::vector<uint8_t> bytes(1024);
    // The upload is a callable so that flat and layered entry points can share one loop. The
    // device pointer does not own; the unique_ptrs above keep both devices alive.
    struct Case
    {
        const char* what;
        GfxDeviceGLES* device;
        std::function<bool(GfxDeviceGLES&, TextureID)> upload;
    };
    // Each case breaks one rule. A 4x4 ETC2 RGB image takes exactly 8 bytes, so the first case
    // fails for its format alone, while 8x4 takes 16 and the second case passes 15.
    const Case cases[] = {
        {"ETC2 at level 1", es2.get(), [&](GfxDeviceGLES& d, TextureID t) { return d.UploadTextureGLES(t, bytes.data(), 8, 4, 4, kGraphicsFormatETC2_RGB, 1); }},
        {"one byte short of two blocks", es3.get(), [&](GfxDeviceGLES& d, TextureID t) { return d.UploadTextureGLES(t, bytes.data(), 15, 8, 4, kGraphicsFormatETC2_RGB, 1); }},
        // 5x5 rounds up to 2x2 blocks of 16 bytes: 64, and the 2x2 mip one more block.
        {"EAC RG mips short", es3.get(), [&](GfxDeviceGLES& d, TextureID t) { return d.UploadTextureGLES(t, bytes.data(), 64 + 15, 5, 5, kGraphicsFormatEAC_RG, 2); }},
        {"compressed without data", es3.get(), [&](GfxDeviceGLES& d, TextureID t) { return d.UploadTextureGLES(t, nullptr, 0, 4, 4, kGraphicsFormatETC2_RGBA8, 1); }},
        {"compressed 3D", es3.get(), [&](GfxDeviceGLES& d, TextureID t) {
             // Two 4x4 slices would take 16 bytes and 1024 are offered, so it is the 3D target
             // that is refused and not the size.
             return d.UploadTextureLayeredGLES(t, GL_TEXTURE_3D, GfxBytes(bytes.data(), bytes.size()), 4, 4, 2, kGraphicsFormatETC2_RGB, 1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextureID t = CreateTextureID();
        // Counter and log are made anew for each case and before the upload, so calls and errors
        // from one case cannot count towards another.
        CallCounterGLES counter(c.device->GetApi().gl);
        LogCapture log;
        EXPECT_FALSE(c.upload(*c.device, t));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // The counts are added up, so a zero sum means that none of the three calls was made.
        EXPECT_EQ(0u, counter.Count("glGenTextures") + counter.Count("glCompressedTexImage2D") + counter.Count("glCompressedTexSubImage2D"));
        EXPECT_EQ(nullptr, c.device->GetTextureRecord(t));
        FreeTextureID(t);
    }
    EXPECT_TRUE(es3->CheckErrors("refused"));
}

namespace
{
// Face f of cube c (1x1 faces) has colour (40 c + 10, 30 f + 20, 200, 255).
std::array<uint8_t, 4> CubeArrayFace(int cube, int face)
{
    // Red tells the cube and green the face, so a mismatch shows which of the two was picked
    // wrongly. Cube 1 face 5 is (50, 170, 200, 255).
    return {uint8_t(40 * cube + 10), uint8_t(30 * face + 20), 200, 255};
}
}

TEST(GfxDeviceGLESLayered, CubeArraysSampleEveryFaceOfEveryCubeAtLevelFourAndAreRefusedBelow)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCubeArray) << "llvmpipe's ES 3.2 has cube-map arrays";
    FetchSceneGLES s(*d, FetchProgramText("320 es", "samplerCubeArray", "texture(_Tex, _Dir)"));
    std::vector<uint8_t> texels;
    // Faces vary fastest, so face f of cube c is at position 6 * c + f in the upload.
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 6; ++f)
        {
            const auto px = CubeArrayFace(c, f);
            texels.insert(texels.end(), px.begin(), px.end());
        }
    GfxDevice& device = *d;
    device.UploadTextureCubeArray(s.texture, GfxBytes(texels.data(), texels.size()), 1, 2, kGfxFormatRGBA32, 1, 0);
    ASSERT_NE(d->GetTextureRecord(s.texture), nullptr);
    // Two cubes of six faces make 12, although the upload call was given 2.
    EXPECT_EQ(12, d->GetTextureRecord(s.texture)->depth) << "GL counts cube-array layers as faces";
    s.Nearest();
    // The order is GL's face order, +X, -X, +Y, -Y, +Z, -Z, so index f points at the centre of the
    // face uploaded as f.
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 6; ++f)
        {
            // samplerCubeArray takes a four-part coordinate: the direction in xyz and the cube
            // index in w.
            const float v[4] = {dirs[f][0], dirs[f][1], dirs[f][2], float(c)};
            d->SetGlobalFloats(PropertyNameToID("_Dir"), v, 4);
            EXPECT_EQ(CubeArrayFace(c, f), PixelOf(s.Draw(4, 4), 4, 2, 2)) << "cube " << c << " face " << f;
        }
    EXPECT_TRUE(d->CheckErrors("cube array"));

    // Level 3 has no cube arrays: one error, no texture.
    std::unique_ptr<GfxDeviceGLES> es31 = MakeDevice(kGLLevelES31, 4, 4);
    ASSERT_NE(es31, nullptr);
    EXPECT_FALSE(es31->GetCaps().hasCubeArray);
    TextureID t = CreateTextureID();
    LogCapture log;
    // The arguments match the upload that succeeded above, so the device level is what makes the
    // difference.
    static_cast<GfxDevice&>(*es31).UploadTextureCubeArray(t, GfxBytes(texels.data(), texels.size()), 1, 2, kGfxFormatRGBA32, 1, 0);
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_EQ(nullptr, es31->GetTextureRecord(t));
    FreeTextureID(t);
}

TEST(GfxDeviceGLESLayered, SubUploadsReplaceOnlyTheirRegionOfTheirLayers)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    FetchSceneGLES s(*d, FetchProgramText("300 es", "sampler2DArray", "texelFetch(_Tex, ivec3(xy, int(_Dir.w)), 0)"));
    // Three 4x4 layers, layer k all (50 k, 0, 0, 255).
    std::vector<uint8_t> texels;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), {uint8_t(50 * k), 0, 0, 255});
    ASSERT_TRUE(d->UploadTextureLayeredGLES(s.texture, GL_TEXTURE_2D_ARRAY, GfxBytes(texels.data(), texels.size()), 4, 4, 3, kGraphicsFormatRGBA8, 1));
    // A 2x1 region at (1, 2) of layers 1 and 2: green, then blue.
    const uint8_t patch[] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    // After the data come mip 0, origin (1, 2), first layer 1, size 2x1 and two layers. That is 2
    // * 1 * 2 texels of 4 bytes, the 16 bytes of the patch, with layer 1 taking the first eight.
    ASSERT_TRUE(d->UploadTextureSubDataLayeredGLES(s.texture, GfxBytes(patch, sizeof(patch)), 0, 1, 2, 1, 2, 1, 2));
    // Passes the layer number through _Dir.w, which the shader casts to an integer, and returns a
    // picture of that whole layer.
    auto layer = [&](int k) {
        const float v[4] = {0, 0, 0, float(k)};
        d->SetGlobalFloats(PropertyNameToID("_Dir"), v, 4);
        return s.Draw(4, 4);
    };
    const std::vector<uint8_t> l0 = layer(0), l1 = layer(1), l2 = layer(2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The region is one row high and two texels wide, so just (1, 2) and (2, 2) may
            // change. The loop checks the other 14 texels too, which would reveal a wrong row
            // stride or origin.
            const bool inside = y == 2 && (x == 1 || x == 2);
            EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), PixelOf(l0, 4, x, y)) << "layer 0 untouched";
            const std::array<uint8_t, 4> green{0, 255, 0, 255}, blue{0, 0, 255, 255}, red1{50, 0, 0, 255}, red2{100, 0, 0, 255};
            EXPECT_EQ(inside ? green : red1, PixelOf(l1, 4, x, y)) << x << "," << y;
            EXPECT_EQ(inside ? blue : red2, PixelOf(l2, 4, x, y)) << x << "," << y;
        }

    // Bad regions: each one error and no GL upload.
    struct Case
    {
        const char* what;
        int mip, x, y, layer, w, h, layers;
        size_t bytes;
    };
    // The byte counts of the first four cases fit their regions, so the named fault is what gets
    // them refused. On the right edge 3 + 2 = 5 exceeds 4, and for the layers 2 + 2 = 4 exceeds 3.
    // A 2x2 region needs 16 bytes and gets 15. In the last case 1 + 0x7FFFFFFF does not fit in an
    // int, so a bounds check that simply added the two could be fooled.
    const Case cases[] = {
        {"past the right edge", 0, 3, 0, 0, 2, 1, 1, 8},
        {"past the last layer", 0, 0, 0, 2, 1, 1, 2, 8},
        {"a mip it lacks", 1, 0, 0, 0, 1, 1, 1, 4},
        {"negative origin", 0, -1, 0, 0, 1, 1, 1, 4},
        {"too few bytes", 0, 0, 0, 0, 2, 2, 1, 15},
        {"overflowing width", 0, 1, 0, 0, 0x7FFFFFFF, 1, 1, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CallCounterGLES counter(d->GetApi().gl);
        LogCapture log;
        EXPECT_FALSE(d->UploadTextureSubDataLayeredGLES(s.texture, GfxBytes(patch, c.bytes), c.mip, c.x, c.y, c.layer, c.w, c.h, c.layers));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // An error alone would not prove that the texture was left alone; the count shows that no
        // sub-upload reached GL.
        EXPECT_EQ(0u, counter.Count("glTexSubImage3D"));
    }
    EXPECT_TRUE(d->CheckErrors("sub uploads"));
}

TEST(GfxDeviceGLESLayered, CompressedArraysAndCubeFacesTakeBlockAlignedSubUploads)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    FetchSceneGLES s(*d, FetchProgramText("300 es", "sampler2DArray", "texelFetch(_Tex, ivec3(xy, int(_Dir.w)), 0)"));
    std::vector<uint8_t> bytes;
    // Both halves of a block share one colour here, so a texel that kept the old data is
    // recognisable in whichever half it lies.
    for (auto block : {ETC2IndividualBlock(1, 2, 3, 1, 2, 3), ETC2IndividualBlock(4, 5, 6, 4, 5, 6)})
        bytes.insert(bytes.end(), block.begin(), block.end());
    ASSERT_TRUE(d->UploadTextureLayeredGLES(s.texture, GL_TEXTURE_2D_ARRAY, GfxBytes(bytes.data(), bytes.size()), 4, 4, 2, kGraphicsFormatETC2_RGB, 1));
    const auto replacement = ETC2IndividualBlock(15, 15, 0, 0, 15, 15);
    // Replaces the whole 4x4 block of layer 1, the smallest region a compressed format can take
    // inside a larger image.
    ASSERT_TRUE(d->UploadTextureSubDataLayeredGLES(s.texture, GfxBytes(replacement.data(), replacement.size()), 0, 0, 0, 1, 4, 4, 1));
    const float layer1[4] = {0, 0, 0, 1};
    d->SetGlobalFloats(PropertyNameToID("_Dir"), layer1, 4);
    const std::vector<uint8_t> image = s.Draw(4, 4);
    // The expected value is (255, 255, 8, 255): 15 * 17 + 8 is clamped and the zero channel shows
    // the bare modifier.
    EXPECT_EQ(ETC2Texel(15, 15, 0, 8), PixelOf(image, 4, 0, 0));
    EXPECT_EQ(ETC2Texel(0, 15, 15, 2), PixelOf(image, 4, 3, 1));
    const float layer0[4] = {0, 0, 0, 0};
    d->SetGlobalFloats(PropertyNameToID("_Dir"), layer0, 4);
    EXPECT_EQ(ETC2Texel(1, 2, 3, 2), PixelOf(s.Draw(4, 4), 4, 2, 2)) << "layer 0 kept its block";

    LogCapture log;
    // The byte count fits one block and x = 2 with width 2 ends exactly at the right edge, so the
    // unaligned origin is the reason for the refusal.
    EXPECT_FALSE(d->UploadTextureSubDataLayeredGLES(s.texture, GfxBytes(replacement.data(), replacement.size()), 0, 2, 0, 0, 2, 4, 1))
        << "x = 2 is inside a block";
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_TRUE(d->CheckErrors("compressed layers"));
}

TEST(GfxDeviceGLESLayered, RenderTargetsSelectOneSliceFaceOrLayerAndLeaveTheOthers)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    GfxDevice& device = *d;
    struct Case
    {
        const char* what;
        int dimension, depth, face, slice;
    };
    // The numbers are dimension, depth, face and slice. Depth counts cubes for a cube array, and
    // faces follow GL's order, so 3 is -Y and 4 is +Z.
    const Case cases[] = {
        {"2D array layer 2", 5, 3, 0, 2},
        {"3D slice 1", 3, 2, 0, 1},
        {"cube face -Y", 4, 1, 3, 0},
        {"cube array cube 1 face +Z", 6, 2, 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextureID texture = CreateTextureID();
        RenderSurfaceBase* rt = device.CreateRenderColorSurface(texture, 4, 4, 1, c.depth, c.dimension, kGraphicsFormatRGBA8, 0);
        ASSERT_NE(rt, nullptr);
        ASSERT_EQ(0u, rt->flags & kSurfaceCreateNoTextures);
        // A cube has 6 layers, two cubes in an array have 12, and for arrays and 3D textures the
        // depth is the layer count itself.
        const int layers = c.dimension == 4 ? 6 : c.dimension == 6 ? c.depth * 6 : c.depth;
        ASSERT_EQ(layers, d->GetTextureRecord(texture)->depth);
        // Face and slice are both passed for every dimension; the unused one is 0 in the cases
        // above.
        auto target = [&](int face, int slice) {
            RenderTargetSetup setup{};
            setup.color[0] = rt;
            setup.colorCount = 1;
            setup.cubemapFace = face;
            setup.depthSlice = slice;
            device.SetRenderTargets(setup);
        };
        // Every layer grey first, then the chosen one green.
        for (int face = 0; face < (c.dimension == 4 || c.dimension == 6 ? 6 : 1); ++face)
            for (int slice = 0; slice < (c.dimension == 4 ? 1 : c.depth); ++slice)
            {
                target(face, slice);
                d->Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
            }
        // The green clear comes after all the grey ones, so if the selection were ignored and one
        // layer always hit, the neighbour check below would read green.
        target(c.face, c.slice);
        d->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 3, 3));
        // A neighbouring layer kept its grey.
        if (c.dimension == 4 || c.dimension == 6)
            target(c.face == 0 ? 1 : c.face - 1, c.slice);
        else
            target(c.face, c.slice - 1);
        // 0.5 * 255 = 127.5 is stored as 128.
        EXPECT_EQ((std::array<uint8_t, 4>{128, 128, 128, 255}), Pixel(*d, 1, 1));
        // The surface is still the current target here, so the device is moved to the back buffer
        // before the surface is destroyed.
        d->SetBackBufferTarget();
        device.DestroyRenderSurface(rt);
        FreeTextureID(texture);
    }
    // Multisampled 3D targets are refused with an error (2D arrays become multisample arrays).
    TextureID texture = CreateTextureID();
    LogCapture log;
    RenderSurfaceBase* msaa = device.CreateRenderColorSurface(texture, 4, 4, 4, 2, 3, kGraphicsFormatRGBA8, 0);
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    // A refused creation still returns a surface object, marked by this flag, so it has to be
    // destroyed like a usable one.
    EXPECT_NE(0u, msaa->flags & kSurfaceCreateNoTextures);
    device.DestroyRenderSurface(msaa);
    FreeTextureID(texture);
    EXPECT_TRUE(d->CheckErrors("layered targets"));
}

TEST(GfxDeviceGLESLayered, CopiesTakeEveryLayerWithImageCopiesAndAreRefusedWithout)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCopyImage);
    FetchSceneGLES s(*d, FetchProgramText("300 es", "sampler2DArray", "texelFetch(_Tex, ivec3(xy, int(_Dir.w)), 0)"));
    std::vector<uint8_t> texels;
    // Red identifies the layer and green the texel, so a copy that shifted layers or texels would
    // not match.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), {uint8_t(40 + 50 * k), uint8_t(4 * i), 9, 255});
    TextureID source = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureLayeredGLES(source, GL_TEXTURE_2D_ARRAY, GfxBytes(texels.data(), texels.size()), 4, 4, 3, kGraphicsFormatRGBA8, 1));
    // The destination starts out all zero, so the colours read back later can only have come from
    // the copy.
    const std::vector<uint8_t> blank(texels.size(), 0);
    ASSERT_TRUE(d->UploadTextureLayeredGLES(s.texture, GL_TEXTURE_2D_ARRAY, GfxBytes(blank.data(), blank.size()), 4, 4, 3, kGraphicsFormatRGBA8, 1));
    static_cast<GfxDevice&>(*d).CopyTexture(source, s.texture);
    const float layer2[4] = {0, 0, 0, 2};
    d->SetGlobalFloats(PropertyNameToID("_Dir"), layer2, 4);
    const std::vector<uint8_t> image = s.Draw(4, 4);
    // Texel (2, 1) has index 1 * 4 + 2 = 6, and layer 2 has red 40 + 50 * 2 = 140.
    EXPECT_EQ((std::array<uint8_t, 4>{140, 4 * 6, 9, 255}), PixelOf(image, 4, 2, 1)) << "texel 6 of layer 2";

    // A different layer count, a different block size and (without image copies) any layered
    // texture are refused with one error each.
    TextureID two = CreateTextureID(), etc = CreateTextureID();
    // The same 192 bytes are passed although two layers need 128; the upload accepts data beyond
    // what it needs.
    ASSERT_TRUE(d->UploadTextureLayeredGLES(two, GL_TEXTURE_2D_ARRAY, GfxBytes(texels.data(), texels.size()), 4, 4, 2, kGraphicsFormatRGBA8, 1));
    const std::vector<uint8_t> block(16, 0);
    // ETC2 RGB uses 8 bytes of the buffer and ASTC 4x4 all 16. Both textures are 4x4 texels, so a
    // copy between them fails on block size and not on dimensions.
    ASSERT_TRUE(d->UploadTextureGLES(etc, block.data(), 8, 4, 4, kGraphicsFormatETC2_RGB, 1));
    TextureID astc = CreateTextureID();
    ASSERT_TRUE(!d->GetCaps().hasASTC || d->UploadTextureGLES(astc, block.data(), 16, 4, 4, kGraphicsFormatASTC4x4, 1));
    {
        LogCapture log;
        static_cast<GfxDevice&>(*d).CopyTexture(source, two);
        if (d->GetCaps().hasASTC)
            static_cast<GfxDevice&>(*d).CopyTexture(etc, astc);
        // Switched off after the other copies, so those are refused for their own reasons. The
        // copy that follows is the one that succeeded above, now lacking just the capability.
        d->GetWritableCaps().hasCopyImage = false;
        static_cast<GfxDevice&>(*d).CopyTexture(source, s.texture);
        // The layer count and the missing capability give two errors, and the block size adds a
        // third where ASTC exists to test it.
        EXPECT_EQ(d->GetCaps().hasASTC ? 3u : 2u, log.Count(kLogTypeError));
    }
    // The astc ID has no texture behind it where the format is missing, yet the ID itself still
    // has to be freed. The scene's own texture is left to its destructor.
    for (TextureID t : {source, two, etc, astc})
    {
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    EXPECT_TRUE(d->CheckErrors("layered copies"));
}
