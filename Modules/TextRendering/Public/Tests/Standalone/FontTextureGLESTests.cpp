// A dynamic font's glyph reaches the OpenGL ES texture (llvmpipe): the font texture, an alpha
// texture that the device holds as RGBA8, takes the glyph's one-byte coverage uploads as white with
// that alpha; a quad sampling the texture one texel per pixel reads back exactly the coverage
// FreeType rendered, at the place the glyph's texture rectangle names, and clear alpha elsewhere.
// Own process: it installs the main device and the process-wide registries.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
class FontTextureGLESTest : public PixelTestGLES
{
};
}

TEST_F(FontTextureGLESTest, AGlyphUploadReadsBackAsItsCoverage)
{
    GetGraphicsCaps().maxTextureSize = 4096;
    std::vector<Object*> objects;
    std::string error;
    TextRendering::Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "GLES Font", "DejaVu Sans", 16, objects, &error);
    ASSERT_NE(nullptr, font) << error;
    // A texture of the target's size, so one texel lands on one pixel.
    TextRendering::FontImpl& impl = font->GetFontImpl();
    impl.m_TexWidth = impl.m_TexHeight = kSize;
    Texture2D* texture = static_cast<Texture2D*>(font->GetTexture());
    texture->SetFilterMode(0);
    font->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_EQ(kSize, texture->GetDataWidth());
    const uint16_t text[] = {'A'};
    ASSERT_TRUE(TextRendering::RequestCharacters(*font, text, 1, 0, 0, nullptr, 0, 1.0f));
    const TextRendering::CharacterInfo* a = impl.FindCharacter('A', 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, a);
    ASSERT_FALSE(a->flipped);
    TextRendering::RenderedGlyph glyph;
    ASSERT_TRUE(TextRendering::RenderGlyph(*font, 'A', 16, 0, 1.0f, glyph));
    const int p = impl.m_CharacterPadding;
    const int x0 = (int)std::lround(a->uv.x * kSize) + p;
    const int y0 = (int)std::lround(a->uv.y * kSize) - glyph.rows - p;

    Material* material = MakeMaterial(TexturedQuadShaderText());
    ASSERT_NE(nullptr, material);
    material->SetTexture(PropertyNameToID("_MainTex"), texture);
    Clear(0, 0, 0);
    ASSERT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
    DrawQuad();
    const std::vector<uint8_t> image = ReadTarget();

    std::vector<uint8_t> expected;
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t alpha = 0;
            if (x >= x0 && x < x0 + glyph.width && y >= y0 && y < y0 + glyph.rows)
                alpha = glyph.pixels[(size_t)(y - y0) * glyph.pitch + (x - x0)];
            covered += alpha != 0;
            expected.insert(expected.end(), {255, 255, 255, alpha});
        }
    EXPECT_GT(covered, 20);
    EXPECT_EQ(0, CountMismatches(image, expected, kSize, 0, "glyph coverage"));
    EXPECT_TRUE(device->CheckErrors("font texture"));

    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroySingleObject(*it);
}
