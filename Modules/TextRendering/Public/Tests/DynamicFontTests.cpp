// Dynamic fonts on DejaVu Sans and WenQuanYi Zen Hei: glyphs rendered by FreeType packed into the
// font texture, growth and the one rebuild when full, faces found on the system for missing
// characters and by face index, and bad font bytes, sizes and scales. Most cases compare the
// texture with the engine's own RenderGlyph output (they test packing, not rasterization);
// GlyphsEqualFreeTypeCalledDirectly checks that output against FreeType driven by the test itself.

#include "Modules/TextRendering/Public/Tests/FontTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

using namespace TextRendering;
using FontTestSupport::FontFixture;

namespace
{
int g_DynamicFontRefreshes = 0;
int g_DynamicFontNestingSeen = -1;
Font* g_DynamicFontWatched = nullptr;
void DynamicFontCountRefresh()
{
    ++g_DynamicFontRefreshes;
    if (g_DynamicFontWatched != nullptr)
        g_DynamicFontNestingSeen = g_DynamicFontWatched->GetFontImpl().m_RebuildNesting;
}

class DynamicFontTest : public FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        g_DynamicFontRefreshes = 0;
        g_DynamicFontNestingSeen = -1;
        g_DynamicFontWatched = nullptr;
        AddTextUsersRefreshCallback(&DynamicFontCountRefresh);
    }
    void TearDown() override
    {
        RemoveTextUsersRefreshCallback(&DynamicFontCountRefresh);
        FontFixture::TearDown();
    }

    // Where an entry's glyph went: the stored image's top-left pixel and its size.
    struct Placement
    {
        int x, y, w, h;
    };
    static Placement PlacementOf(const Font& font, const CharacterInfo& e)
    {
        const FontImpl& impl = font.GetFontImpl();
        const int p = impl.m_CharacterPadding;
        const float tw = (float)impl.m_TexWidth, th = (float)impl.m_TexHeight;
        Placement r;
        r.w = (int)std::lround(e.uv.width * tw) - 2 * p;
        r.h = (int)std::lround(-e.uv.height * th) - 2 * p;
        r.x = (int)std::lround(e.uv.x * tw) + p;
        r.y = (int)std::lround(e.uv.y * th) - r.h - 2 * p + p;
        return r;
    }

    const CharacterInfo* Entry(Font& font, uint16_t code, int size = 0, int style = 0)
    {
        return font.GetFontImpl().FindCharacter(code, size, style, nullptr, 1.0f);
    }

    // One byte per pixel, rows `pitch` bytes apart.
    struct GlyphBitmap
    {
        int width = 0, rows = 0, pitch = 0;
        const uint8_t* pixels = nullptr;
    };

    // The bitmap turned as the texture stores it (wider than tall: turned a quarter).
    static std::vector<uint8_t> Turned(const GlyphBitmap& g, bool& flipped, int& w, int& h)
    {
        flipped = g.width > g.rows;
        w = flipped ? g.rows : g.width;
        h = flipped ? g.width : g.rows;
        std::vector<uint8_t> out((size_t)w * h);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c)
            {
                const uint8_t v = g.pixels[(size_t)r * g.pitch + c];
                if (flipped)
                    out[(size_t)(g.width - 1 - c) * w + (g.rows - 1 - r)] = v;
                else
                    out[(size_t)r * w + c] = v;
            }
        return out;
    }

    void ExpectStoredGlyph(Font& font, uint16_t code, int size)
    {
        RenderedGlyph g;
        ASSERT_TRUE(RenderGlyph(font, code, size, 0, 1.0f, g)) << code;
        ExpectStoredPixels(font, code, size, GlyphBitmap{g.width, g.rows, g.pitch, g.pixels});
    }

    // The texture holds `bitmap` at the entry's place, inside a clear padding ring.
    void ExpectStoredPixels(Font& font, uint16_t code, int size, const GlyphBitmap& bitmap)
    {
        const CharacterInfo* e = Entry(font, code, size);
        ASSERT_NE(nullptr, e) << code;
        bool flipped = false;
        int w = 0, h = 0;
        const std::vector<uint8_t> expected = Turned(bitmap, flipped, w, h);
        EXPECT_EQ(flipped, e->flipped) << code;
        const Placement at = PlacementOf(font, *e);
        ASSERT_EQ(w, at.w) << code;
        ASSERT_EQ(h, at.h) << code;
        const auto& mirror = MirrorOf(font);
        ASSERT_EQ(font.GetFontImpl().m_TexWidth, mirror.width);
        int differences = 0, covered = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                const uint8_t v = mirror.pixels[(size_t)(at.y + r) * mirror.width + at.x + c];
                differences += v != expected[(size_t)r * w + c];
                covered += v != 0;
            }
        EXPECT_EQ(0, differences) << code;
        EXPECT_GT(covered, 0) << code;
        // The padding ring around the glyph stays clear.
        for (int c = -1; c <= w; ++c)
        {
            EXPECT_EQ(0, mirror.pixels[(size_t)(at.y - 1) * mirror.width + at.x + c]) << code;
            EXPECT_EQ(0, mirror.pixels[(size_t)(at.y + h) * mirror.width + at.x + c]) << code;
        }
    }
};
}

TEST_F(DynamicFontTest, FirstRequestPacksGlyphsIntoTheFirstCellAndUploadsTheirPixels)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    FontImpl& impl = font.GetFontImpl();
    ASSERT_NE(nullptr, GetFreeTypeLibrary());
    EXPECT_EQ(256, impl.m_TexWidth);
    EXPECT_EQ(256, impl.m_TexHeight);
    EXPECT_EQ(128, impl.m_CellSide);  // the power of two at or above 8 x 16
    EXPECT_GT(font.GetAscent(), 0.0f);
    EXPECT_STREQ("DejaVu Sans", impl.m_FontNames[0].c_str());
    ASSERT_EQ(256, MirrorOf(font).width);
    EXPECT_EQ(0, MirrorOf(font).pixels[0]);  // cleared to 0 by the rebuild

    g_DynamicFontRefreshes = 0;
    ASSERT_TRUE(Request(font, u"Ag \x0001"));
    // The first glyph sits at the cell's corner; its upload starts inside the padding.
    const CharacterInfo* a = Entry(font, 'A');
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0.0f, a->uv.x);
    EXPECT_EQ(16, a->size);
    EXPECT_EQ(std::floor(a->advance), a->advance);  // advances are rounded
    ExpectStoredGlyph(font, 'A', 16);
    ExpectStoredGlyph(font, 'g', 16);
    // The quad grows by the one-pixel padding on every side.
    RenderedGlyph g;
    ASSERT_TRUE(RenderGlyph(font, 'g', 16, 0, 1.0f, g));
    const CharacterInfo* gEntry = Entry(font, 'g');
    EXPECT_EQ(Rectf(g.vert.x - 1, g.vert.y + 1, g.vert.width + 2, g.vert.height - 2), gEntry->vert);
    EXPECT_LT(g.vert.y + g.vert.height, 0.0f);  // 'g' reaches below the baseline
    // A space: a 2 x 2 rectangle of padding, its advance kept; control characters never packed.
    const CharacterInfo* space = Entry(font, ' ');
    ASSERT_NE(nullptr, space);
    EXPECT_FLOAT_EQ(2.0f / 256.0f, space->uv.width);
    EXPECT_FLOAT_EQ(-2.0f / 256.0f, space->uv.height);
    EXPECT_GT(space->advance, 0.0f);
    EXPECT_EQ(nullptr, Entry(font, 1));
    EXPECT_EQ(3u, impl.m_CharacterRects.size());

    // No two used rectangles overlap, and none leaves the cell.
    for (size_t i = 0; i < impl.m_UsedRects.size(); ++i)
    {
        const PackingRect& u = impl.m_UsedRects[i];
        EXPECT_LE(u.x + u.width, impl.m_CellSide);
        EXPECT_LE(u.y + u.height, impl.m_CellSide);
        for (size_t j = i + 1; j < impl.m_UsedRects.size(); ++j)
        {
            const PackingRect& v = impl.m_UsedRects[j];
            EXPECT_FALSE(u.x + u.width > v.x && u.y + u.height > v.y && u.x < v.x + v.width && u.y < v.y + v.height);
        }
    }

    // The same string again adds and uploads nothing.
    const int uploads = m_Device.glyphUploads;
    ASSERT_TRUE(Request(font, u"gA "));
    EXPECT_EQ(uploads, m_Device.glyphUploads);
    EXPECT_EQ(3u, impl.m_CharacterRects.size());
    EXPECT_EQ(0, g_DynamicFontRefreshes);
}

TEST_F(DynamicFontTest, GlyphsEqualFreeTypeCalledDirectly)
{
    // The test opens DejaVu Sans with a FreeType library of its own and renders each glyph the
    // way the font's default mode asks (unhinted, 8-bit coverage, size in pixels); the engine's
    // glyph, its texture copy and its metrics must be exactly that.
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, ContentBuilder::kDejaVuSansPath, 0, &face));
    const struct
    {
        char16_t code;
        int size;
    } cases[] = {{u'A', 16}, {u'g', 16}, {u'@', 16}, {0x2014, 16}, {u'g', 37}, {u'W', 37}, {0x416, 37}, {u'%', 37}};
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    ASSERT_EQ(0, font.GetFontImpl().m_FontRenderingMode);
    ASSERT_TRUE(font.GetFontImpl().m_ShouldRoundAdvanceValue);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << (int)c.code << std::dec << " at " << c.size);
        ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, (FT_UInt)c.size));
        ASSERT_EQ(0, FT_Load_Char(face, c.code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING));
        const FT_GlyphSlot slot = face->glyph;
        ASSERT_EQ(FT_PIXEL_MODE_GRAY, slot->bitmap.pixel_mode);
        ASSERT_GT(slot->bitmap.width * slot->bitmap.rows, 0u);
        const int width = (int)slot->bitmap.width, rows = (int)slot->bitmap.rows;
        std::vector<uint8_t> coverage((size_t)width * rows);
        for (int r = 0; r < rows; ++r)
            std::memcpy(&coverage[(size_t)r * width], slot->bitmap.buffer + (ptrdiff_t)r * slot->bitmap.pitch, (size_t)width);
        const int left = slot->bitmap_left, top = slot->bitmap_top;
        const float advance = (float)slot->advance.x / 64.0f;

        RenderedGlyph g;
        ASSERT_TRUE(RenderGlyph(font, (uint16_t)c.code, c.size, 0, 1.0f, g));
        ASSERT_EQ(width, g.width);
        ASSERT_EQ(rows, g.rows);
        int differences = 0;
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < width; ++x)
                differences += g.pixels[(size_t)r * g.pitch + x] != coverage[(size_t)r * width + x];
        EXPECT_EQ(0, differences);
        EXPECT_EQ(Rectf((float)left, (float)top, (float)width, -(float)rows), g.vert);
        EXPECT_EQ(advance, g.advance);

        // Packed: the same coverage in the texture, the quad grown by the padding, the advance
        // rounded to whole pixels.
        const std::u16string one(1, c.code);
        ASSERT_TRUE(Request(font, one.c_str(), c.size));
        ExpectStoredPixels(font, (uint16_t)c.code, c.size, GlyphBitmap{width, rows, width, coverage.data()});
        const CharacterInfo* e = Entry(font, (uint16_t)c.code, c.size);
        ASSERT_NE(nullptr, e);
        const float p = (float)font.GetFontImpl().m_CharacterPadding;
        EXPECT_EQ(Rectf(left - p, top + p, width + 2 * p, -rows - 2 * p), e->vert);
        EXPECT_EQ(std::floor(advance + 0.5f), e->advance);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(DynamicFontTest, WideGlyphsAreStoredTurned)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    ASSERT_TRUE(Request(font, u"\x2014_", 24));
    const CharacterInfo* dash = Entry(font, 0x2014, 24);
    ASSERT_NE(nullptr, dash);
    EXPECT_TRUE(dash->flipped);
    ExpectStoredGlyph(font, 0x2014, 24);
    ExpectStoredGlyph(font, '_', 24);
}

TEST_F(DynamicFontTest, SizesAboveTheLimitAndFormatChangesPickTheKeys)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    ASSERT_TRUE(Request(font, u"x", 1000));
    EXPECT_NE(nullptr, Entry(font, 'x', 500));
    // "a<b>b</b>c" with the tag characters skipped: 'b' at style 1 and size 20.
    const std::vector<uint16_t> text = Units(u"a<b>b</b>c");
    FontFormatChange changes[2];
    changes[0].position = 1;
    changes[0].length = 3;
    changes[0].flags = 1 | 8;
    changes[0].size = 20;
    changes[1].position = 5;
    changes[1].length = 4;
    changes[1].flags = 0x8000 | 1;
    ASSERT_TRUE(RequestCharacters(font, text.data(), (int)text.size(), 0, 0, changes, 2, 1.0f));
    EXPECT_NE(nullptr, Entry(font, 'a', 16, 0));
    EXPECT_NE(nullptr, Entry(font, 'b', 20, 1));
    EXPECT_NE(nullptr, Entry(font, 'c', 16, 0));
    EXPECT_EQ(nullptr, Entry(font, '<', 16, 0));
    EXPECT_EQ(nullptr, Entry(font, 'b', 16, 0));
}

TEST_F(DynamicFontTest, GrowthStepsAndOneRebuildWhenFull)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    FontImpl& impl = font.GetFontImpl();
    const int steps[][2] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}};
    {
        Font& probe = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans", 16, false);
        for (const auto& s : steps)
        {
            GrowTexture(probe, 10);
            EXPECT_EQ(s[0], probe.GetFontImpl().m_TexWidth);
            EXPECT_EQ(s[1], probe.GetFontImpl().m_TexHeight);
        }
    }

    // An old glyph of an earlier frame, which the rebuild drops.
    ASSERT_TRUE(Request(font, u"z"));
    for (CharacterInfo& e : impl.m_CharacterCache)
        e.lastUsedInFrame = -7;
    g_DynamicFontWatched = &font;
    g_DynamicFontRefreshes = 0;
    const char16_t* big = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ASSERT_TRUE(Request(font, big, 60));
    EXPECT_EQ(1, g_DynamicFontRefreshes);
    EXPECT_EQ(1, g_DynamicFontNestingSeen);
    EXPECT_EQ(0, impl.m_RebuildNesting);
    EXPECT_GT((int64_t)impl.m_TexWidth * impl.m_TexHeight, 256 * 256);
    EXPECT_EQ(impl.m_TexWidth, font.GetTexture()->GetDataWidth());
    EXPECT_EQ(impl.m_TexHeight, font.GetTexture()->GetDataHeight());
    EXPECT_EQ(nullptr, Entry(font, 'z'));
    for (const char16_t* p = big; *p; ++p)
        ExpectStoredGlyph(font, (uint16_t)*p, 60);
    EXPECT_EQ(std::char_traits<char16_t>::length(big), impl.m_CharacterRects.size());

    // Nothing more: the texture keeps what it has.
    ASSERT_TRUE(Request(font, big, 60));
    EXPECT_EQ(1, g_DynamicFontRefreshes);
}

// A full texture grows with the largest glyph of the frame, the ones the cache brings back
// included: a glyph cached at 40 and used this frame makes a request at 16 grow the cell side to
// the power of two at or above 4 x 40 (256, the texture's width), and its area joins the estimate.
TEST_F(DynamicFontTest, GrowthTakesTheGlyphsOfTheFrameFromTheCacheIntoItsSizes)
{
    struct Case
    {
        const char* name;
        int cachedSize;
        bool cachedThisFrame;
        int requestSize;
        int width, height, cellSide;
        bool cachedKept;
    };
    const Case cases[] = {
        {"cached glyph of this frame is the largest", 40, true, 16, 256, 512, 256, true},
        // Not used in this frame: left out of the estimate, which then fits the current area.
        {"cached glyph of an earlier frame", 40, false, 16, 256, 256, 128, false},
        // The request's own glyph: its area over the density of a cache of one 16-pixel glyph
        // needs 522,650 pixels, so three steps.
        {"requested glyph is the largest", 16, true, 40, 512, 1024, 256, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
        FontImpl& impl = font.GetFontImpl();
        ASSERT_EQ(128, impl.m_CellSide);
        ASSERT_TRUE(Request(font, u"H", c.cachedSize));
        if (!c.cachedThisFrame)
            for (CharacterInfo& e : impl.m_CharacterCache)
                e.lastUsedInFrame = -7;
        // The last of the four cells is taken whole: the next glyph does not fit.
        impl.m_CellIndex = 3;
        impl.m_UsedRects.assign(1, PackingRect{0, 0, impl.m_CellSide, impl.m_CellSide});
        impl.m_FreePoints.clear();
        impl.m_FreePoints.insert(PackingPoint{0, 0});
        impl.m_SearchPosition = impl.m_FreePoints.begin();

        ASSERT_TRUE(Request(font, u"a", c.requestSize));
        EXPECT_EQ(c.width, impl.m_TexWidth);
        EXPECT_EQ(c.height, impl.m_TexHeight);
        EXPECT_EQ(c.cellSide, impl.m_CellSide);
        EXPECT_EQ(c.height, font.GetTexture()->GetDataHeight());
        ExpectStoredGlyph(font, 'a', c.requestSize);
        EXPECT_EQ(c.cachedKept, Entry(font, 'H', c.cachedSize) != nullptr);
        if (c.cachedKept)
            ExpectStoredGlyph(font, 'H', c.cachedSize);
    }
}

// The first fitting candidate slides left while it fits, then up while it fits: it ends against
// the rectangles to its left and above (touching them), in that order.
TEST_F(DynamicFontTest, PackedGlyphsMoveLeftThenUp)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    FontImpl& impl = font.GetFontImpl();
    ASSERT_EQ(128, impl.m_CellSide);
    RenderedGlyph g;
    ASSERT_TRUE(RenderGlyph(font, 'o', 16, 0, 1.0f, g));
    const int p = impl.m_CharacterPadding;
    const int W = (g.width > g.rows ? g.rows : g.width) + impl.m_CharacterSpacing + 2 * p;
    const int H = (g.width > g.rows ? g.width : g.rows) + impl.m_CharacterSpacing + 2 * p;
    ASSERT_LT(W, 20);
    ASSERT_LT(H, 20);
    struct Case
    {
        const char* name;
        std::vector<PackingRect> used;
        PackingPoint start;
        int x, y;
    };
    const Case cases[] = {
        {"nothing in the way", {}, {40, 30}, 0, 0},
        // A column on the left: no step left, all the way up.
        {"column on the left", {{0, 0, 40, 128}}, {40, 30}, 40, 0},
        // A block at the corner: left first (to x 0 below the block), then up to its bottom; up
        // first would end at (20, 0).
        {"block at the corner", {{0, 0, 20, 20}}, {30, 30}, 0, 20},
        // A row above: left to 0, no step up (the row ends where the candidate starts).
        {"row above", {{0, 0, 128, 30}}, {50, 30}, 0, 30},
        // A row ending one pixel above the candidate: one step up.
        {"row one pixel above", {{0, 0, 128, 29}}, {50, 30}, 0, 29},
        // Column and row: both edges touched.
        {"column and row", {{0, 0, 10, 128}, {10, 0, 118, 10}}, {60, 60}, 10, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        impl.m_CharacterRects.clear();
        impl.m_CharacterCache.clear();
        impl.m_CellIndex = 0;
        impl.m_UsedRects = c.used;
        impl.m_FreePoints.clear();
        impl.m_FreePoints.insert(c.start);
        impl.m_SearchPosition = impl.m_FreePoints.begin();
        std::fill(MirrorOf(font).pixels.begin(), MirrorOf(font).pixels.end(), 0);
        ASSERT_TRUE(AddCharacterToTexture(font, 'o', 16, 0, 1.0f));
        ASSERT_EQ(c.used.size() + 1, impl.m_UsedRects.size());
        const PackingRect& r = impl.m_UsedRects.back();
        EXPECT_EQ(c.x, r.x);
        EXPECT_EQ(c.y, r.y);
        EXPECT_EQ(W, r.width);
        EXPECT_EQ(H, r.height);
        // The free points come from the moved corner.
        EXPECT_EQ(1u, impl.m_FreePoints.count(PackingPoint{c.x + W, c.y}));
        EXPECT_EQ(1u, impl.m_FreePoints.count(PackingPoint{c.x, c.y + H}));
        EXPECT_EQ(0u, impl.m_FreePoints.count(c.start));
        const CharacterInfo* e = Entry(font, 'o', 16);
        ASSERT_NE(nullptr, e);
        EXPECT_FLOAT_EQ((float)c.x / 256.0f, e->uv.x);
        ExpectStoredGlyph(font, 'o', 16);
    }
}

TEST_F(DynamicFontTest, TextureBeyondTheDeviceLimitIsReportedAndStaysAtTheLimit)
{
    // The limit is the smaller of the device's maximum and 4096: a device allowing 16384 still
    // stops at 4096, although the text would fit in the 4096 x 8192 the growth asks for.
    std::u16string many;
    for (char16_t c = u'!'; c <= u'~'; ++c)
        many += c;
    for (char16_t c = 0xC0; c <= 0xFF; ++c)
        many += c;
    for (char16_t c = 0x410; c <= 0x44F; ++c)
        many += c;
    const struct
    {
        int deviceMax;
        std::u16string text;
        int size;
        int limit;
    } cases[] = {{512, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$%&", 200, 512},
                 {16384, many, 500, 4096}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviceMax);
        GetGraphicsCaps().maxTextureSize = c.deviceMax;
        Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
        LogCapture log;
        const std::string message = "Failed to update dynamic font (Test Font) texture; all the needed characters do not fit onto a single texture (max size " +
                                    std::to_string(c.limit) + "). Try using less text or a smaller font size.";
        log.Expect(kLogTypeError, message.c_str()).Times(2);
        EXPECT_FALSE(Request(font, c.text.c_str(), c.size));
        EXPECT_EQ(c.limit, font.GetFontImpl().m_TexWidth);
        EXPECT_EQ(c.limit, font.GetFontImpl().m_TexHeight);
        EXPECT_FALSE(Request(font, c.text.c_str(), c.size));
        // Small text still fits once the big request is gone.
        EXPECT_TRUE(Request(font, u"ok", 16));
    }
}

TEST_F(DynamicFontTest, MissingCharactersComeFromSystemFaces)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    const dynamic_array<core::string>& fallbacks = GetFallbackFontNames();
    ASSERT_GE(fallbacks.size(), 11u);
    EXPECT_STREQ("Arial", fallbacks[0].c_str());
    EXPECT_STREQ("Nirmala UI", fallbacks[8].c_str());
    EXPECT_STREQ("LastResort", fallbacks[fallbacks.size() - 1].c_str());

    // U+4E2D is not in DejaVu Sans: it comes from WenQuanYi Zen Hei through the fallback names.
    ASSERT_TRUE(Request(font, u"\x4E2D"));
    const CharacterInfo* e = Entry(font, 0x4E2D);
    ASSERT_NE(nullptr, e);
    EXPECT_GT(e->advance, 10.0f);
    ExpectStoredGlyph(font, 0x4E2D, 16);
    const FontFaceCache& cache = *font.GetFontImpl().m_FaceCache;
    auto wqy = cache.find(FontFaceKey(core::string("WenQuanYi Zen Hei"), 0));
    ASSERT_NE(cache.end(), wqy);
    ASSERT_NE(nullptr, wqy->second);
    EXPECT_STREQ("WenQuanYi Zen Hei", wqy->second->family_name);
    // Families the platform does not have open nothing.
    EXPECT_EQ(0u, cache.count(FontFaceKey(core::string("Arial"), 0)));

    // A name with " Bold" finds the family's bold face on the second try.
    Font& named = Fresh();
    named.GetFontImpl().m_FontNames.push_back(core::string("DejaVu Sans Bold"));
    FT_Face face = FindFaceForCharacter(*named.GetFontImpl().m_FaceCache, named.GetFontImpl().m_FontNames,
                                        named.GetFontImpl().m_FallbackFonts, 0, 'A');
    ASSERT_NE(nullptr, face);
    EXPECT_STREQ("DejaVu Sans", face->family_name);
    EXPECT_NE(0, face->style_flags & FT_STYLE_FLAG_BOLD);
}

TEST_F(DynamicFontTest, CollectionFacesByIndexAndCJKFromTheirOwnBytes)
{
    // The collection registers each face under its own family with its index.
    FontFaceCache cache;
    FT_Face mono = OpenSystemFace(cache, FontFaceKey(core::string("WenQuanYi Zen Hei Mono"), 0));
    ASSERT_NE(nullptr, mono);
    EXPECT_STREQ("WenQuanYi Zen Hei Mono", mono->family_name);
    EXPECT_GT(mono->face_index, 0);
    FT_Face first = OpenSystemFace(cache, FontFaceKey(core::string("WenQuanYi Zen Hei"), 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->face_index);
    EXPECT_GE(first->num_faces, 2);
    CloseFontFaces(cache);

    // A dynamic font holding the collection's bytes uses its face 0.
    Font& font = Dynamic(FontTestSupport::kWqyZenHeiPath, "WenQuanYi Zen Hei");
    EXPECT_STREQ("WenQuanYi Zen Hei", font.GetFontImpl().m_FontNames[0].c_str());
    ASSERT_TRUE(Request(font, u"\x6587\x5B57"));
    ExpectStoredGlyph(font, 0x6587, 16);
    ExpectStoredGlyph(font, 0x5B57, 16);
}

TEST_F(DynamicFontTest, BadFontBytesLogAndFallBack)
{
    std::vector<uint8_t> dejavu;
    std::string error;
    ASSERT_TRUE(ContentBuilder::ReadFontFile(ContentBuilder::kDejaVuSansPath, dejavu, &error));
    std::vector<uint8_t> random(4096);
    uint32_t state = 12345;
    for (uint8_t& b : random)
    {
        state = state * 1664525u + 1013904223u;
        b = (uint8_t)(state >> 24);
    }
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool logs;
    } cases[] = {{"truncated", std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 1000), true},
                 {"header only", std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 12), true},
                 {"random", random, true},
                 // No bytes: nothing to open, so nothing to report; the faces come from the system.
                 {"empty", std::vector<uint8_t>(), false}};
    for (const auto& c : cases)
    {
        Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans", 16, false);
        font.GetFontImpl().SetFontData(reinterpret_cast<const char*>(c.bytes.data()), reinterpret_cast<const char*>(c.bytes.data() + c.bytes.size()));
        LogCapture log;
        if (c.logs)
            log.Expect(kLogTypeError, "Failed to load font from memory");
        font.AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(c.logs ? 1u : 0u, log.Count(kLogTypeError)) << c.what;
        EXPECT_TRUE(font.GetFontImpl().m_FaceCache->count(FontFaceKey(core::string("DejaVu Sans"), 0)) == 1) << c.what;
        // The family still names the system's DejaVu Sans.
        ASSERT_TRUE(Request(font, u"Aa")) << c.what;
        ExpectStoredGlyph(font, 'A', 16);
        EXPECT_GT(font.GetAscent(), 0.0f) << c.what;
    }

    // A dynamic font without names is told so and searches "Arial" (then the fallbacks).
    Font& unnamed = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans", 16, false);
    unnamed.GetFontImpl().m_FontNames.clear();
    unnamed.GetFontImpl().m_FontData.clear();
    LogCapture log;
    log.Expect(kLogTypeError, "Font does not contain font names!");
    unnamed.AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_EQ(1u, unnamed.GetFontImpl().m_FontNames.size());
    EXPECT_STREQ("Arial", unnamed.GetFontImpl().m_FontNames[0].c_str());
    EXPECT_TRUE(Request(unnamed, u"A"));
    EXPECT_GT(Entry(unnamed, 'A')->advance, 0.0f);
}

TEST_F(DynamicFontTest, GlyphSizeTimesScaleIsClampedBeforeItBecomesAnInteger)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int size;
        float scale;
        int maxPixels;
    } cases[] = {{16, nan, 40}, {16, inf, 40}, {16, -2.0f, 40}, {16, 0.0f, 40}, {500, 1e30f, 4096 * 2}, {2000000000, 64.0f, 4096 * 2}};
    for (const auto& c : cases)
    {
        RenderedGlyph g;
        RenderGlyph(font, 'W', c.size, 0, c.scale, g);
        EXPECT_LE(g.width, c.maxPixels) << c.size << " " << c.scale;
        EXPECT_LE(g.rows, c.maxPixels) << c.size << " " << c.scale;
        EXPECT_TRUE(std::isfinite(g.vert.x) && std::isfinite(g.vert.height) && std::isfinite(g.advance)) << c.scale;
    }
    // A NaN scale still packs and looks up under its own key without harm.
    EXPECT_TRUE(Request(font, u"Q", 16, 0, nan));
}

TEST_F(DynamicFontTest, DeviceRebuildOfEveryFontRefreshesTextUsersOnce)
{
    Font& a = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    Font& b = Dynamic(ContentBuilder::kDejaVuSansBoldPath, "DejaVu Sans");
    ASSERT_TRUE(Request(a, u"ab"));
    ASSERT_TRUE(Request(b, u"cd"));
    g_DynamicFontRefreshes = 0;
    RebuildAllFontTextures();
    EXPECT_EQ(1, g_DynamicFontRefreshes);
    EXPECT_TRUE(a.GetFontImpl().m_CharacterCache.empty());
    EXPECT_TRUE(b.GetFontImpl().m_CharacterCache.empty());
    ASSERT_TRUE(Request(b, u"cd"));
    ExpectStoredGlyph(b, 'c', 16);
}

TEST_F(DynamicFontTest, RenderingModesBoldFacesAndStaticRequests)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    FontImpl& impl = font.GetFontImpl();
    RenderedGlyph g;
    // Mode 2 renders monochrome; the converted bitmap holds only 0 and 255.
    impl.m_FontRenderingMode = 2;
    ASSERT_TRUE(RenderGlyph(font, 'S', 24, 0, 1.0f, g));
    int full = 0, other = 0;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c)
        {
            const uint8_t v = g.pixels[(size_t)r * g.pitch + c];
            full += v == 255;
            other += v != 0 && v != 255;
        }
    EXPECT_GT(full, 10);
    EXPECT_EQ(0, other);
    // An unknown mode is reported and renders as mode 0.
    impl.m_FontRenderingMode = 0;
    ASSERT_TRUE(RenderGlyph(font, 'S', 24, 0, 1.0f, g));
    const std::vector<uint8_t> mode0(g.pixels, g.pixels + (size_t)g.rows * g.pitch);
    impl.m_FontRenderingMode = 7;
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Unknown font rendering mode.");
        ASSERT_TRUE(RenderGlyph(font, 'S', 24, 0, 1.0f, g));
    }
    EXPECT_EQ(mode0, std::vector<uint8_t>(g.pixels, g.pixels + (size_t)g.rows * g.pitch));
    impl.m_FontRenderingMode = 0;

    // Synthetic bold where the face is not bold: wider, and raised by the strength.
    RenderedGlyph plain, bold;
    Font& lone = Dynamic(FontTestSupport::kWqyZenHeiPath, "WenQuanYi Zen Hei");
    ASSERT_TRUE(RenderGlyph(lone, 0x6587, 110, 0, 1.0f, plain));
    const Rectf plainVert = plain.vert;
    const int plainWidth = plain.width;
    ASSERT_TRUE(RenderGlyph(lone, 0x6587, 110, kStyleFlagBold, 1.0f, bold));
    EXPECT_EQ(plainWidth + 2, bold.width);  // strength 110 / 55 = 2 pixels
    EXPECT_EQ(plainVert.y + 2.0f, bold.vert.y);

    // Bytes of a bold face: stored under (family, bold) and again under (family, normal).
    Font& boldFont = Dynamic(ContentBuilder::kDejaVuSansBoldPath, "DejaVu Sans");
    const FontFaceCache& cache = *boldFont.GetFontImpl().m_FaceCache;
    auto b = cache.find(FontFaceKey(core::string("DejaVu Sans"), kStyleFlagBold));
    auto n = cache.find(FontFaceKey(core::string("DejaVu Sans"), 0));
    ASSERT_NE(cache.end(), b);
    ASSERT_NE(cache.end(), n);
    ASSERT_NE(nullptr, b->second);
    ASSERT_NE(nullptr, n->second);
    EXPECT_NE(b->second, n->second);
    EXPECT_NE(0, n->second->style_flags & FT_STYLE_FLAG_BOLD);

    // A static font answers at once and packs nothing.
    Font& fixed = Fresh();
    fixed.SetFontSize(12);
    EXPECT_TRUE(Request(fixed, u"abc"));
    EXPECT_TRUE(fixed.GetFontImpl().m_CharacterRects.empty());
}

TEST_F(DynamicFontTest, AFontAwakenedOffTheMainThreadLeavesItsTextureToTheFirstRequest)
{
    // A reference read while a scene loads in the background awakens the font on the loading
    // thread, where the device cannot be used: nothing reaches it until the main thread asks for
    // characters, which rebuilds the texture first.
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans", 16, false);
    const size_t before = m_Device.log.size();
    std::thread loader([&] { font.AwakeFromLoad(kAwakeFromLoadFromFile); });
    loader.join();
    EXPECT_EQ(before, m_Device.log.size()) << "the device was called from the loading thread";
    EXPECT_TRUE(font.GetFontImpl().m_TextureRebuildPending);
    ASSERT_TRUE(Request(font, u"Ab"));
    EXPECT_FALSE(font.GetFontImpl().m_TextureRebuildPending);
    EXPECT_GT(m_Device.log.size(), before);
    ExpectStoredGlyph(font, 'A', 16);
    ExpectStoredGlyph(font, 'b', 16);
}
