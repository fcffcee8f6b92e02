// A text line in the built-in font for the shell's own pictures: the bundle's "Arial.ttf" as the
// content builder writes it, each line compared with the test's own FreeType rendering of the
// same font file (unhinted, glyphs at the pen rounded to whole pixels); the size limits, the
// width cut and the characters that are skipped.
// Own process: the persistent manager and the built-in resource table are process-wide.

#include "PlatformDependent/iPhonePlayer/ShellTextLine.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/FontContent.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The line FreeType gives here: coverage, box and pen as the entry point reports them.
bool ShellTextReference(FT_Face face, const std::vector<uint32_t>& codes, int size, ShellTextLine& line)
{
    line = ShellTextLine();
    if (FT_Set_Char_Size(face, 0, size * 64, 72, 72) != 0)
        return false;
    struct Placed
    {
        int x, top, width, rows;
        std::vector<uint8_t> pixels;
    };
    std::vector<Placed> glyphs;
    double pen = 0;
    for (uint32_t code : codes)
    {
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->bitmap.width > 0 && slot->bitmap.rows > 0)
        {
            Placed g{int(std::lround(pen)) + slot->bitmap_left, slot->bitmap_top, int(slot->bitmap.width), int(slot->bitmap.rows), {}};
            for (int r = 0; r < g.rows; ++r)
                for (int x = 0; x < g.width; ++x)
                    g.pixels.push_back(slot->bitmap.buffer[r * slot->bitmap.pitch + x]);
            glyphs.push_back(std::move(g));
        }
        pen += slot->metrics.horiAdvance / 64.0;
    }
    line.advance = int(std::lround(pen));
    if (glyphs.empty())
        return true;
    int left = glyphs[0].x, right = glyphs[0].x + glyphs[0].width, top = glyphs[0].top, bottom = glyphs[0].top - glyphs[0].rows;
    for (const Placed& g : glyphs)
    {
        left = std::min(left, g.x);
        right = std::max(right, g.x + g.width);
        top = std::max(top, g.top);
        bottom = std::min(bottom, g.top - g.rows);
    }
    line.width = right - left;
    line.height = top - bottom;
    line.originX = -left;
    line.baseline = top;
    line.coverage.assign(size_t(line.width) * size_t(line.height), 0);
    for (const Placed& g : glyphs)
        for (int r = 0; r < g.rows; ++r)
            for (int x = 0; x < g.width; ++x)
            {
                uint8_t& at = line.coverage[size_t(top - g.top + r) * size_t(line.width) + size_t(g.x - left + x)];
                at = std::max(at, g.pixels[size_t(r) * size_t(g.width) + size_t(x)]);
            }
    return true;
}

std::vector<uint32_t> ShellTextCodes(const char* ascii)
{
    std::vector<uint32_t> codes;
    for (const char* c = ascii; *c != 0; ++c)
        codes.push_back((unsigned char)*c);
    return codes;
}

void ExpectSameLine(const ShellTextLine& expected, const ShellTextLine& got, const std::string& what)
{
    EXPECT_EQ(expected.advance, got.advance) << what;
    EXPECT_EQ(expected.width, got.width) << what;
    EXPECT_EQ(expected.height, got.height) << what;
    EXPECT_EQ(expected.originX, got.originX) << what;
    EXPECT_EQ(expected.baseline, got.baseline) << what;
    EXPECT_TRUE(expected.coverage == got.coverage) << what;
}
}

TEST(ShellTextLine, LinesInTheBuiltInFontAreFreeTypesOwnGlyphsAtTheRoundedPen)
{
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    GetGraphicsCaps().maxTextureSize = 4096;
    if (GetPersistentManagerPtr() == nullptr)
        InitPathNamePersistentManager();
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "src");
    std::ofstream(folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
    std::ofstream(folder / "src/level0.txt") << "A - 0 0 0\n";
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildPlayerData(folder / "src", folder / "Data", &error)) << error;
    GetPersistentManager().SetPathRedirect("library/zolva default resources", (folder / "Data/zolva default resources").c_str());
    GetBuiltinResourceManager().RegisterBuiltinResources();

    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, ContentBuilder::kDejaVuSansPath, 0, &face));

    // Whole lines, sizes at the limits and one past them.
    const struct
    {
        const char* text;
        int size;
        bool drawn;
    } cases[] = {{"Hello there", 18, true}, {"Wavy gjpq, AVAT!", 30, true}, {"A", 1, true}, {"A", 256, true},
                 {"A", 0, false},           {"A", 257, false},           {"", 18, false}};
    for (const auto& c : cases)
    {
        const std::string what = std::string("'") + c.text + "' at " + std::to_string(c.size);
        ShellTextLine got;
        ASSERT_EQ(c.drawn, ZolvaRasterizeTextLine(c.text, c.size, 1 << 20, got)) << what;
        if (!c.drawn)
        {
            EXPECT_EQ(0, got.advance) << what;
            EXPECT_TRUE(got.coverage.empty()) << what;
            continue;
        }
        ShellTextLine expected;
        ASSERT_TRUE(ShellTextReference(face, ShellTextCodes(c.text), c.size, expected)) << what;
        ExpectSameLine(expected, got, what);
        if (c.size >= 18)
        {
            EXPECT_GT(std::count(got.coverage.begin(), got.coverage.end(), uint8_t(255)), 20) << what;
        }
    }

    // A blank line has a pen and no pixels.
    ShellTextLine blank;
    ASSERT_TRUE(ZolvaRasterizeTextLine("  ", 18, 1 << 20, blank));
    EXPECT_GT(blank.advance, 5);
    EXPECT_TRUE(blank.coverage.empty());
    EXPECT_EQ(0, blank.width);

    // The width cut: exactly the advance of "He" keeps "He"; one pixel less keeps "H"; less than
    // "H" draws nothing.
    ShellTextLine he, h;
    ASSERT_TRUE(ShellTextReference(face, ShellTextCodes("He"), 18, he));
    ASSERT_TRUE(ShellTextReference(face, ShellTextCodes("H"), 18, h));
    // The cut compares the unrounded pen: the rounded advances bound it from both sides.
    ShellTextLine cut;
    ASSERT_TRUE(ZolvaRasterizeTextLine("Hello", 18, he.advance + 1, cut));
    ExpectSameLine(he, cut, "cut after He");
    ASSERT_TRUE(ZolvaRasterizeTextLine("Hello", 18, he.advance - 1, cut));
    ExpectSameLine(h, cut, "cut after H");
    EXPECT_FALSE(ZolvaRasterizeTextLine("Hello", 18, h.advance - 1, cut));

    // A character past 16 bits and a broken UTF-8 sequence are skipped; a two-byte one is drawn.
    ShellTextLine skipped, ab;
    ASSERT_TRUE(ZolvaRasterizeTextLine("A\xF0\x9F\x98\x80" "B", 18, 1 << 20, skipped));
    ASSERT_TRUE(ShellTextReference(face, ShellTextCodes("AB"), 18, ab));
    ExpectSameLine(ab, skipped, "A, U+1F600, B");
    ShellTextLine accented, reference;
    ASSERT_TRUE(ZolvaRasterizeTextLine("caf\xC3\xA9", 18, 1 << 20, accented));
    ASSERT_TRUE(ShellTextReference(face, {'c', 'a', 'f', 0xE9}, 18, reference));
    ExpectSameLine(reference, accented, "cafe with an acute e");

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    GetBuiltinResourceManager().DestroyAllResources();
}
