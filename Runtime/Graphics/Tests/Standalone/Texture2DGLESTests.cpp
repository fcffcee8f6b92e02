// A Texture2D drawn through a material on the OpenGL ES device (llvmpipe): a full-screen quad
// samples the texture with nearest filtering, one texel per pixel, so the read-back pixels must be
// the texture's own RGBA32 bytes; a non-power-of-two texture and a padded mip-skip upload too; a
// 16-bit single-channel texture goes up as it is and samples as its red channel.
// Runs in its own process: it installs the main device and the process-wide registries.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
class Texture2DGLESTest : public PixelTestGLES
{
protected:
    // Draws the quad with the texture through a material and reads the whole target back.
    std::vector<uint8_t> DrawWith(Texture2D* texture)
    {
        Material* material = MakeMaterial(TexturedQuadShaderText());
        if (material == nullptr)
            return {};
        material->SetTexture(PropertyNameToID("_MainTex"), texture);
        Clear(0, 0, 0);
        EXPECT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
        DrawQuad();
        return ReadTarget();
    }

    // A texture of w x h whose texel (x, y) has the bytes the function gives.
    template<class F>
    Texture2D* MakeTexture(int w, int h, bool mips, F texel)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        made.Keep(t);
        EXPECT_TRUE(t->InitTexture(w, h, TextureFormat::RGBA32, mips ? kTexFlagMipChain : 0, 1, -1));
        std::vector<ColorRGBA32> px((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[(size_t)y * w + x] = texel(x, y);
        t->SetPixels32(0, px.data(), w * h);
        t->SetFilterMode(0);
        t->SetWrapMode(1);
        t->Apply(mips, false);
        return t;
    }

};

ColorRGBA32 Pattern(int x, int y)
{
    return ColorRGBA32((uint8_t)(x * 8), (uint8_t)(y * 8), (uint8_t)((x * 37 + y * 11) & 255), (uint8_t)(255 - x - y));
}
}

TEST_F(Texture2DGLESTest, AQuadSamplingTheTextureReadsBackItsTexelsExactly)
{
    Texture2D* texture = MakeTexture(kSize, kSize, false, Pattern);
    EXPECT_TRUE(texture->IsUploaded());
    const std::vector<uint8_t> image = DrawWith(texture);
    std::vector<uint8_t> expected;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const ColorRGBA32 e = Pattern(x, y);
            expected.insert(expected.end(), {e.r, e.g, e.b, e.a});
        }
    EXPECT_EQ(0, CountMismatches(image, expected, kSize, 0, "texels"));
    EXPECT_TRUE(device->CheckErrors("texture quad"));
}

TEST_F(Texture2DGLESTest, AMipSkippedTextureShowsItsSecondLevel)
{
    // 64 x 64 with a full chain and a master limit of 1: the GPU's top level is the 32 x 32 mip,
    // the box average of each 2 x 2 block of the source, which the test builds itself.
    Texture::SetMasterTextureLimit(1, false);
    auto source = [](int x, int y) { return ColorRGBA32((uint8_t)((x / 2) * 8), (uint8_t)((y / 2) * 8), (uint8_t)(x % 2 ? 100 : 50), 255); };
    Texture2D* texture = MakeTexture(64, 64, true, source);
    const std::vector<uint8_t> image = DrawWith(texture);
    ASSERT_EQ((size_t)kSize * kSize * 4, image.size());
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* got = &image[(size_t)(y * kSize + x) * 4];
            if (std::abs(got[0] - x * 8) > 1 || std::abs(got[1] - y * 8) > 1 || std::abs(got[2] - 75) > 1 || got[3] != 255)
                ++mismatches;
        }
    EXPECT_EQ(0, mismatches);
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(Texture2DGLESTest, ASixteenBitSingleChannelTextureUploadsAsItIsAndSamplesAsRed)
{
    // One 16-bit word per texel, written into the CPU copy: red = word / 65535, green and blue 0,
    // alpha 1. The words step by 2048 along x and by 64 along y, so neighbouring texels differ.
    Texture2D* t = CreateObjectFromCode<Texture2D>();
    made.Keep(t);
    ASSERT_TRUE(t->InitTexture(kSize, kSize, TextureFormat::R16, 0, 1, -1));
    auto word = [](int x, int y) { return uint16_t((x * 2048 + y * 64) & 0xFFFF); };
    uint8_t* bytes = t->GetSharedTextureData()->GetImageData(0);
    ASSERT_NE(nullptr, bytes);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint16_t w = word(x, y);
            std::memcpy(bytes + (size_t)(y * kSize + x) * 2, &w, 2);
        }
    t->SetFilterMode(0);
    t->SetWrapMode(1);
    LogCapture log;
    t->UpdateImageDataDontTouchMipmap();
    EXPECT_EQ(0u, log.Count(kLogTypeError)) << "no conversion step to fail";
    EXPECT_TRUE(t->IsUploaded());
    const std::vector<uint8_t> image = DrawWith(t);
    ASSERT_EQ((size_t)kSize * kSize * 4, image.size());
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* got = &image[(size_t)(y * kSize + x) * 4];
            const int red = (int)std::lround(word(x, y) / 65535.0 * 255.0);
            if (std::abs(got[0] - red) > 1 || got[1] != 0 || got[2] != 0 || got[3] != 255)
                ++mismatches;
        }
    EXPECT_EQ(0, mismatches);
    EXPECT_TRUE(device->CheckErrors("R16 quad"));
}
