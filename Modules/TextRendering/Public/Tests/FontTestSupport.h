/*
 * SetUp puts one recording device in both device slots, so texture uploads made by a font under
 * test reach GlyphMirrorDevice, which logs them through its base and copies glyph pixels into a
 * mirror keyed by texture ID. Tests make fonts through the fixture, request text, then compare
 * mirrors and upload counts. Fonts are held in m_Made until TearDown, which destroys them before
 * it puts the saved device and texture limit back.
 */
#pragma once

// Fonts in tests: the object layer started once, a recording device whose alpha glyph uploads land
// in a CPU mirror of each texture, and dynamic fonts over installed font files.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace FontTestSupport
{
inline constexpr const char* kWqyZenHeiPath = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Keeps the bytes of every sub-upload of format 54 in a per-texture mirror.
class GlyphMirrorDevice : public RecordingGfxDevice
{
public:
    struct Mirror
    {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    std::map<TextureID, Mirror> mirrors;
    // Counts partial glyph uploads only; one that covers the whole texture is mirrored but not
    // counted.
    int glyphUploads = 0;

    void UploadTexture2D(TextureID texture, const void* data, size_t size, int width, int height, int format, int mipCount) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, data, size, width, height, format, mipCount);
        Mirror& m = mirrors[texture];
        m.width = width;
        m.height = height;
        // The data passed in is not copied: texels start as 0xEE, so one that no sub-upload has
        // reached can be told from one written as 0.
        m.pixels.assign((size_t)width * (size_t)height, 0xEE);
    }
    void UploadTextureSubData2D(TextureID texture, const void* data, size_t size, int mip, int x, int y, int width, int height, int format) override
    {
        const size_t before = log.size();
        RecordingGfxDevice::UploadTextureSubData2D(texture, data, size, mip, x, y, width, height, format);
        // An unchanged log means the base recorded no upload, so the mirror must stay as it was
        // too.
        if (log.size() == before || format != 54)
            return;
        Mirror& m = mirrors[texture];
        const uint8_t* src = static_cast<const uint8_t*>(data);
        // Source rows are packed at width bytes, mirror rows at m.width. For a 2 x 2 glyph at (3,
        // 1) in a 256-wide texture, src[2] lands at 2 * 256 + 3 = 515. The mirror must already be
        // sized by UploadTexture2D.
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                m.pixels[(size_t)(y + r) * m.width + (x + c)] = src[(size_t)r * width + c];
        if (!(x == 0 && y == 0 && width == m.width && height == m.height))
            ++glyphUploads;
    }
};

class FontFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
    void SetUp() override
    {
        m_SavedMax = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        m_SavedDevice = GetGfxDevicePtr();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Newest first, and while m_Device is still installed. A test that destroys a font itself
        // must first erase it from m_Made, or it would be destroyed twice here.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
        m_Made.clear();
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedDevice);
        GetGraphicsCaps().maxTextureSize = m_SavedMax;
    }

    // A dynamic font over a font file, awakened (faces loaded, texture built at 256 x 256).
    TextRendering::Font& Dynamic(const char* path, const char* family, int size = 16, bool awake = true)
    {
        // With awake false the font is returned before AwakeFromLoad, for tests that add
        // characters by hand.
        std::string error;
        TextRendering::Font* font = ContentBuilder::MakeDynamicFont(path, "Test Font", family, size, m_Made, &error);
        EXPECT_NE(nullptr, font) << error;
        if (awake)
            font->AwakeFromLoad(kAwakeFromLoadDefault);
        return *font;
    }

    TextRendering::Font& Fresh()
    {
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        m_Made.push_back(font);
        return *font;
    }

    // The font must have a texture; one never uploaded gets an empty 0 x 0 mirror.
    GlyphMirrorDevice::Mirror& MirrorOf(TextRendering::Font& font) { return m_Device.mirrors[font.GetTexture()->GetTextureID()]; }

    static std::vector<uint16_t> Units(const char16_t* text)
    {
        std::vector<uint16_t> units;
        for (const char16_t* p = text; *p; ++p)
            units.push_back((uint16_t)*p);
        return units;
    }
    static bool Request(TextRendering::Font& font, const char16_t* text, int size = 0, int style = 0, float scale = 1.0f)
    {
        std::vector<uint16_t> u = Units(text);
        return TextRendering::RequestCharacters(font, u.data(), (int)u.size(), size, style, nullptr, 0, scale);
    }

    // gtest builds a new fixture for each test, so mirrors and counts start empty.
    GlyphMirrorDevice m_Device;
    std::vector<Object*> m_Made;

private:
    int m_SavedMax = 0;
    GfxDevice* m_SavedDevice = nullptr;
};
}
