// The texture blitter: its shader texts per level, rectangle blits and what they leave behind.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace glestest;

// Covers the shader source the blitter generates and a real rectangle blit. The texts are pure
// functions of level, alpha mode and colour conversion, so they are checked by string search
// without a device. The blit then runs on a fresh device per level, using the blitter that the
// device owns, and pixels are read back from the back buffer. Because the blit goes through the
// device's own viewport and scissor state, that state is compared before and after.
TEST(TextureBlitterGLES, ShaderTextsFollowTheLevel)
{
    // The second argument is the alpha mode and the third the linear-to-sRGB conversion. Mode 1
    // passes the sampled alpha through, while mode 0 writes 1.0, so mode 1 without conversion
    // needs no vec4 constructor at all.
    const std::string es2 = GetBlitterFragmentShaderText(kGLLevelES2, 1, false);
    EXPECT_EQ('\n', es2[0]) << "level 1: an empty header line";
    EXPECT_NE(std::string::npos, es2.find("#define FRAG_COLOR gl_FragColor\n"));
    EXPECT_NE(std::string::npos, es2.find("#define SAMPLE_TEXTURE_2D texture2D\n"));
    EXPECT_NE(std::string::npos, es2.find("    FRAG_COLOR = c;\n")) << "alpha mode 1 without conversion";
    EXPECT_EQ(std::string::npos, es2.find("LinearToSRGB"));
    EXPECT_EQ(std::string::npos, es2.find("DECLARE_FRAG_COLOR out"));

    for (int level : {kGLLevelES3, kGLLevelES31})
    {
        // Position 0 is demanded, not mere presence, because GLSL accepts a version directive only
        // ahead of all other code.
        const std::string vs = GetBlitterVertexShaderText(level), fs = GetBlitterFragmentShaderText(level, 0, true);
        EXPECT_EQ(0u, vs.find("#version 300 es\n"));
        EXPECT_EQ(0u, fs.find("#version 300 es\n"));
        EXPECT_NE(std::string::npos, fs.find("#define DECLARE_FRAG_COLOR out vec4 fragColor\n"));
        EXPECT_NE(std::string::npos, fs.find("    FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);\n"));
        EXPECT_NE(std::string::npos, vs.find("    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"));
    }
    EXPECT_EQ(0u, GetBlitterVertexShaderText(5).find("#version 150\n"));
    EXPECT_NE(std::string::npos, GetBlitterFragmentShaderText(kGLLevelES3, 1, true).find("vec4(LinearToSRGB(c.rgb), c.a)"));
    EXPECT_NE(std::string::npos, GetBlitterFragmentShaderText(kGLLevelES3, 0, false).find("vec4(c.rgb, 1.0)"));
}

TEST(TextureBlitterGLES, RectangleBlitSamplesTheSourceRectangleAndRestoresViewportAndScissor)
{
    for (int level : {kGLLevelES2, kGLLevelES3})
    {
        std::unique_ptr<GfxDeviceGLES> d = MakeDevice(level, 16, 16);
        ASSERT_NE(d, nullptr);
        // 128 x 64: the left half red, the right half green.
        std::vector<uint8_t> texels(128 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // Rows are 128 texels of 4 bytes, so the first green texel of row 0, at x = 64,
                // starts at byte 256.
                uint8_t* p = &texels[static_cast<size_t>((y * 128 + x) * 4)];
                p[0] = x < 64 ? 255 : 0;
                p[1] = x < 64 ? 0 : 255;
                p[2] = 0;
                p[3] = 255;
            }
        const TextureID tex = CreateTextureID();
        ASSERT_TRUE(d->UploadTextureGLES(tex, texels.data(), texels.size(), 128, 64, kGraphicsFormatRGBA8, 1));
        d->SetTextureSampling(tex, false, false);
        TextureBlitterGLES& blitter = d->GetBlitter();
        ASSERT_TRUE(blitter.IsValid()) << "level " << level;
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);

        // Both rectangles differ from the blit's destination and from the full 16 x 16 target, so
        // a blit that left its own rectangle behind would be noticed.
        const RectInt viewport{1, 2, 13, 11}, scissor{0, 0, 15, 15};
        d->SetViewport(viewport);
        d->SetScissorRect(scissor);
        // The source starts at column 64 and is 64 wide, so only green texels may reach the 8
        // destination columns. Dropping the source offset would turn them red, and ignoring the
        // destination would paint over column 12.
        BlitTextureRect(blitter, *d, 128, 64, tex, 64, 0, 64, 64, {0, 0, 8, 16});
        EXPECT_EQ(viewport, d->GetViewport());
        EXPECT_TRUE(d->IsScissorEnabled());
        EXPECT_EQ(scissor, d->GetScissorRect());
        d->DisableScissor();
        // Destination columns 0-7 show the right half (green), every one of them.
        for (int x : {0, 3, 7})
            EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, x, 8)) << "level " << level << " x " << x;
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 12, 8)) << "outside the destination: the clear";

        LogCapture log;
        // 0x100000 is 1048576, one more than the highest id the resource table takes, so the blit
        // has to report it instead of finding a record.
        BlitTexture(blitter, *d, 0x100000);
        log.Expect(kLogTypeError, "Resource ID out of range in GetResource: 1048576 (max is 1048575)");
        EXPECT_TRUE(log.Verify());
        d->DeleteTexture(tex);
        FreeTextureID(tex);
        EXPECT_TRUE(d->CheckErrors("blitter"));
    }
}
