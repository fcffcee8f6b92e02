// Text layout on the synthetic static font (exact numbers: advances 8, 'i' 4, 'M' 12, ascent 12,
// descent -4, line spacing 18, kerning A-V -2 and T-o -1.5): wrapping, the nine anchors and three
// alignments, best fit, tabs, kerning, vertical cuts, the 16,382-character cut and hostile input.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/Tests/FontTestSupport.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace TextRendering;

namespace
{
class TextLayout : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
    void SetUp() override
    {
        m_Font = CreateObjectFromCode<Font>();
        m_Font->Reset();
        StaticFontFixture::Fill(*m_Font);
    }
    void TearDown() override { DestroySingleObject(m_Font); }

    static TextGenerator::Settings Unbounded()
    {
        TextGenerator::Settings s;
        s.horizontalOverflow = 1;
        s.verticalOverflow = 1;
        s.extents = Vector2f(200.0f, 100.0f);
        s.pivot = Vector2f(0.0f, 1.0f);
        s.richText = true;
        return s;
    }

    bool Populate(const std::u16string& text, const TextGenerator::Settings& settings)
    {
        m_Error = 0xFFFF;
        return m_Generator.Populate(reinterpret_cast<const uint16_t*>(text.data()), (int32_t)text.size(), m_Font, settings, m_Error);
    }

    // Top-left corner of character i's quad.
    Vector2f TopLeft(int i) const { return Vector2f(m_Generator.GetVertices()[i * 4].position.x, m_Generator.GetVertices()[i * 4].position.y); }

    Font* m_Font = nullptr;
    TextGenerator m_Generator;
    uint32_t m_Error = 0;
};
}

TEST_F(TextLayout, PlacesQuadsCursorsAndLinesOnTheBaseline)
{
    ASSERT_TRUE(Populate(u"AB", Unbounded()));
    EXPECT_EQ(0u, m_Error);
    ASSERT_EQ(12, m_Generator.GetVertexCount());   // two quads and the final line break's
    ASSERT_EQ(3, m_Generator.GetCharacterCount());
    ASSERT_EQ(1, m_Generator.GetLineCount());
    // 'A': x 0..8, from the top of the ascent (y 0) down 16 to 4 below the baseline (y -16).
    const UIVertex* v = m_Generator.GetVertices().data();
    EXPECT_EQ(Vector3f(0, 0, 0), v[0].position);
    EXPECT_EQ(Vector3f(8, 0, 0), v[1].position);
    EXPECT_EQ(Vector3f(8, -16, 0), v[2].position);
    EXPECT_EQ(Vector3f(0, -16, 0), v[3].position);
    EXPECT_EQ(Vector2f(8, 0), TopLeft(1));
    const Rectf uvA = StaticFontFixture::UV('A');
    EXPECT_EQ(Vector2f(uvA.x, uvA.y + uvA.height), v[0].uv0);
    EXPECT_EQ(Vector2f(uvA.x + uvA.width, uvA.y), v[2].uv0);
    EXPECT_EQ(Vector2f(16, 0), m_Generator.GetCharacters()[2].cursorPos);
    EXPECT_EQ(8.0f, m_Generator.GetCharacters()[1].charWidth);
    const UILineInfo line = m_Generator.GetLines()[0];
    EXPECT_EQ(0, line.startCharIdx);
    EXPECT_EQ(18, line.height);
    EXPECT_EQ(-0.0f, line.topY);
    EXPECT_EQ(2.0f, line.leading);

    // Empty text: one line, one character (the final line break), the rect from ascent to descent.
    TextGenerator::Settings bounds = Unbounded();
    bounds.updateBounds = true;
    ASSERT_TRUE(Populate(u"", bounds));
    EXPECT_EQ(1, m_Generator.GetCharacterCount());
    EXPECT_EQ(1, m_Generator.GetLineCount());
    EXPECT_EQ(4, m_Generator.GetVertexCount());
    EXPECT_EQ(16.0f, m_Generator.GetRectExtents().height);
}

TEST_F(TextLayout, WrapsAtWordsAndSplitsAWordWiderThanTheLine)
{
    TextGenerator::Settings s = Unbounded();
    s.horizontalOverflow = 0;
    s.extents = Vector2f(20.0f, 100.0f);
    ASSERT_TRUE(Populate(u"AB CD", s));
    ASSERT_EQ(2, m_Generator.GetLineCount());
    EXPECT_EQ(0, m_Generator.GetLines()[0].startCharIdx);
    EXPECT_EQ(3, m_Generator.GetLines()[1].startCharIdx);
    // The second line starts at x 0, one line spacing (18) lower.
    EXPECT_EQ(Vector2f(0, -18), TopLeft(3));
    EXPECT_EQ(Vector2f(8, -18), TopLeft(4));
    EXPECT_EQ(-18.0f, m_Generator.GetLines()[1].topY);

    // A word wider than the line is split before the character that does not fit.
    s.extents = Vector2f(10.0f, 100.0f);
    ASSERT_TRUE(Populate(u"AB", s));
    ASSERT_EQ(2, m_Generator.GetLineCount());
    EXPECT_EQ(1, m_Generator.GetLines()[1].startCharIdx);
    EXPECT_EQ(Vector2f(0, -18), TopLeft(1));

    // A line break at the end adds an empty last line.
    ASSERT_TRUE(Populate(u"A\n", Unbounded()));
    EXPECT_EQ(2, m_Generator.GetLineCount());
    EXPECT_EQ(2, m_Generator.GetLines()[1].startCharIdx);

    // Line spacing scales the distance between lines.
    TextGenerator::Settings spaced = Unbounded();
    spaced.lineSpacing = 2.0f;
    ASSERT_TRUE(Populate(u"A\nB", spaced));
    EXPECT_EQ(Vector2f(0, -36), TopLeft(2));
}

TEST_F(TextLayout, NineAnchorsPlaceAndAlignTheTextInItsExtents)
{
    // Two lines of 16 and 32 units, 34 high in all, in extents 100 x 50 around pivot (0.5, 0.5).
    struct Case
    {
        int anchor;
        Vector2f firstLine, secondLine;  // top-left corners of the first 'A' of each line
    } cases[] = {
        {0, {-50, 25}, {-50, 7}}, {1, {-8, 25}, {-16, 7}}, {2, {34, 25}, {18, 7}},
        {3, {-50, 17}, {-50, -1}}, {4, {-8, 17}, {-16, -1}}, {5, {34, 17}, {18, -1}},
        {6, {-50, 9}, {-50, -9}}, {7, {-8, 9}, {-16, -9}}, {8, {34, 9}, {18, -9}},
    };
    for (const Case& c : cases)
    {
        TextGenerator::Settings s = Unbounded();
        s.extents = Vector2f(100.0f, 50.0f);
        s.pivot = Vector2f(0.5f, 0.5f);
        s.anchor = c.anchor;
        ASSERT_TRUE(Populate(u"AB\nABCD", s)) << c.anchor;
        EXPECT_EQ(c.firstLine, TopLeft(0)) << "anchor " << c.anchor;
        EXPECT_EQ(c.secondLine, TopLeft(3)) << "anchor " << c.anchor;
    }
}

TEST_F(TextLayout, BestFitTakesTheLargestSizeThatFits)
{
    // The static font keeps its glyphs but its line metrics follow the size: a line is exactly
    // size units high (ascent 3/4, descent 1/4), so a height of 27 fits 27 and not 28.
    TextGenerator::Settings s = Unbounded();
    s.verticalOverflow = 0;
    s.extents = Vector2f(200.0f, 27.0f);
    s.resizeTextForBestFit = true;
    s.resizeTextMinSize = 10;
    s.resizeTextMaxSize = 40;
    ASSERT_TRUE(Populate(u"AB", s));
    EXPECT_EQ(27, m_Generator.GetFontSizeUsed());
    EXPECT_EQ(1, m_Generator.GetLineCount());
    EXPECT_EQ(kTextErrorCustomSizeOnNonDynamicFont, m_Error);
    s.extents = Vector2f(200.0f, 100.0f);
    ASSERT_TRUE(Populate(u"AB", s));
    EXPECT_EQ(40, m_Generator.GetFontSizeUsed());
    s.extents = Vector2f(200.0f, 5.0f);
    ASSERT_TRUE(Populate(u"AB", s));
    EXPECT_EQ(10, m_Generator.GetFontSizeUsed());
}

TEST_F(TextLayout, KerningTabsAndCharactersWithoutGlyphs)
{
    ASSERT_TRUE(Populate(u"AVTo", Unbounded()));
    EXPECT_EQ(6.0f, TopLeft(1).x);   // A-V -2
    EXPECT_EQ(14.0f, TopLeft(2).x);  // V-T none
    EXPECT_EQ(21.0f, TopLeft(3).x);  // T-o -1.5, rounded to whole pixels: -1
    // Tab width = 4 spaces of 4: stops at 16, and from exactly 16 at 32.
    ASSERT_TRUE(Populate(u"\tA", Unbounded()));
    EXPECT_EQ(16.0f, TopLeft(1).x);
    ASSERT_TRUE(Populate(u"AB\tC", Unbounded()));
    EXPECT_EQ(32.0f, TopLeft(3).x);
    // A character the font lacks takes no room and draws a flat quad.
    ASSERT_TRUE(Populate(u"A\u00E9B", Unbounded()));
    EXPECT_EQ(8.0f, TopLeft(2).x);
}

// A kerning pair follows the size of its second character over the font's own size (16), and
// only when the generation has a size of its own (a static font's 0 has none).
TEST_F(TextLayout, KerningFollowsTheSizeOfTheSecondCharacter)
{
    struct Case
    {
        const char16_t* text;
        int fontSize;
        float step;  // from 'A' to 'V': advance 8 plus the kerning
    };
    const Case cases[] = {
        {u"AV", 16, 6.0f},                         // -2
        {u"<size=32>AV</size>", 16, 4.0f},         // -2 x 32 / 16
        {u"<size=8>AV</size>", 16, 7.0f},          // -2 x 8 / 16
        {u"<size=24>AV</size>", 16, 5.0f},         // -3
        {u"<size=20>AV</size>", 16, 6.0f},         // -2.5, rounded to whole pixels
        {u"<size=32>A</size>V", 16, 6.0f},         // 'V' is at 16 again
        {u"A<size=32>V</size>", 16, 4.0f},         // 'V' alone at 32
        {u"AV", 32, 4.0f},                         // the generation's size over the font's
        {u"<size=16>AV</size>", 32, 6.0f},         // 16 over the font's 16, not over 32
        {u"<size=32>AV</size>", 0, 6.0f},          // no size of its own: the pair as stored
    };
    for (const Case& c : cases)
    {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()) + " at " + std::to_string(c.fontSize));
        TextGenerator::Settings s = Unbounded();
        s.fontSize = c.fontSize;
        ASSERT_TRUE(Populate(text, s));
        const int a = (int)text.find(u'A'), v = (int)text.find(u'V');
        EXPECT_EQ(c.step, TopLeft(v).x - TopLeft(a).x);
        // The cursor is taken before the pair moves the pen.
        EXPECT_EQ(8.0f, m_Generator.GetCharacters()[v].cursorPos.x - m_Generator.GetCharacters()[a].cursorPos.x);
    }
}

// A cursor's top is its line's pen less the ascent at the character's own size (12 at 16, 24 at
// 32). Line 1 is 24 high (the ascent at its largest size, 32); line 2 at 16 is 22 below it (gap 2
// plus ascent 12 less line 1's descent at 32, -8). Cursor tops: A 12, B 0, C 12, D 34, turned down.
TEST_F(TextLayout, CursorTopsFollowEachCharactersSizeAndLine)
{
    ASSERT_TRUE(Populate(u"A<size=32>B</size>C\nD", Unbounded()));
    const dynamic_array<UICharInfo>& chars = m_Generator.GetCharacters();
    ASSERT_EQ(22u, chars.size());
    const int a = 0, b = 10, c = 18, d = 20;
    EXPECT_EQ(12.0f, chars[b].cursorPos.y - chars[a].cursorPos.y);
    EXPECT_EQ(0.0f, chars[c].cursorPos.y - chars[a].cursorPos.y);
    EXPECT_EQ(-22.0f, chars[d].cursorPos.y - chars[a].cursorPos.y);
}

// A wrapped line is aligned on its own, without the blank it broke at, and that blank moves with
// it: "ABC D" in a width of 30 breaks into "ABC" (24 wide) and "D" (8 wide).
TEST_F(TextLayout, WrappedLinesAreAlignedOneByOne)
{
    struct Case
    {
        int anchor;
        float first, blank, second;  // x of 'A', of the blank and of 'D'
    };
    const Case cases[] = {
        {0, 0.0f, 24.0f, 0.0f},    // left
        {1, 3.0f, 27.0f, 11.0f},   // centre of 30: 15 - 24 / 2 and 15 - 8 / 2
        {2, 6.0f, 30.0f, 22.0f},   // right: 30 - 24 and 30 - 8
        {4, 3.0f, 27.0f, 11.0f},   // middle centre aligns as upper centre
        {8, 6.0f, 30.0f, 22.0f},   // lower right as upper right
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        TextGenerator::Settings s = Unbounded();
        s.horizontalOverflow = 0;
        s.extents = Vector2f(30.0f, 100.0f);
        s.anchor = c.anchor;
        ASSERT_TRUE(Populate(u"ABC D", s));
        ASSERT_EQ(2, m_Generator.GetLineCount());
        EXPECT_EQ(4, m_Generator.GetLines()[1].startCharIdx);
        EXPECT_EQ(c.first, TopLeft(0).x);
        EXPECT_EQ(c.first + 16.0f, TopLeft(2).x);
        EXPECT_EQ(c.blank, TopLeft(3).x);
        EXPECT_EQ(c.second, TopLeft(4).x);
        EXPECT_EQ(TopLeft(0).y - 18.0f, TopLeft(4).y);
        EXPECT_EQ(c.second, m_Generator.GetCharacters()[4].cursorPos.x);
    }

    // A word split because it alone is wider than the line: each piece is aligned by its width.
    TextGenerator::Settings s = Unbounded();
    s.horizontalOverflow = 0;
    s.extents = Vector2f(20.0f, 100.0f);
    s.anchor = 2;
    ASSERT_TRUE(Populate(u"ABCDE", s));
    ASSERT_EQ(3, m_Generator.GetLineCount());
    EXPECT_EQ(4.0f, TopLeft(0).x);   // "AB": 20 - 16
    EXPECT_EQ(4.0f, TopLeft(2).x);   // "CD"
    EXPECT_EQ(12.0f, TopLeft(4).x);  // "E": 20 - 8
}

TEST_F(TextLayout, CutsLinesBelowTheHeightUnlessOutOfBoundsIsKept)
{
    TextGenerator::Settings s = Unbounded();
    s.verticalOverflow = 0;
    s.extents = Vector2f(200.0f, 20.0f);
    // Lines of 16, then 18 more: the second does not fit and goes with everything after it.
    ASSERT_TRUE(Populate(u"AB\nCD\nEF", s));
    EXPECT_EQ(1, m_Generator.GetLineCount());
    EXPECT_EQ(3, m_Generator.GetCharacterCount());
    // The quad of the first removed character stays as the one not to be drawn.
    EXPECT_EQ(16, m_Generator.GetVertexCount());
    s.generateOutOfBounds = true;
    ASSERT_TRUE(Populate(u"AB\nCD\nEF", s));
    EXPECT_EQ(3, m_Generator.GetLineCount());
    // A height below the first line removes it: valid, nothing but one quad.
    s.generateOutOfBounds = false;
    s.extents = Vector2f(200.0f, 10.0f);
    ASSERT_TRUE(Populate(u"AB", s));
    EXPECT_EQ(0, m_Generator.GetCharacterCount());
    EXPECT_EQ(0, m_Generator.GetLineCount());
    EXPECT_EQ(4, m_Generator.GetVertexCount());
}

TEST_F(TextLayout, LongTextIsCutAt16382CharactersWithAnError)
{
    const std::u16string text(20000, u'A');
    LogCapture log;
    log.Expect(kLogTypeError, "String too long for TextMeshGenerator. Cutting off characters.").Times(1);
    ASSERT_TRUE(Populate(text, Unbounded()));
    EXPECT_EQ(16383, m_Generator.GetCharacterCount());
    EXPECT_EQ(65532, m_Generator.GetVertexCount());
    EXPECT_EQ(16381.0f * 8.0f, TopLeft(16381).x);
    log.Verify();

    // Exactly 16382 characters fit without a cut.
    LogCapture quiet;
    quiet.Forbid(kLogTypeError);
    ASSERT_TRUE(Populate(std::u16string(16382, u'A'), Unbounded()));
    EXPECT_EQ(16383, m_Generator.GetCharacterCount());
}

TEST_F(TextLayout, HostileInputLogsAndNeverCrashes)
{
    // A 10 MB string (plain and full of tags): cut with the error, memory bounded by the cut.
    {
        LogCapture log;
        log.Expect(kLogTypeError, "String too long for TextMeshGenerator. Cutting off characters.").Times(2);
        std::u16string huge(10u * 1024u * 1024u, u'x');
        ASSERT_TRUE(Populate(huge, Unbounded()));
        EXPECT_EQ(16383, m_Generator.GetCharacterCount());
        for (size_t k = 0; k + 3 <= huge.size(); k += 3)
            huge.replace(k, 3, u"<b>");
        ASSERT_TRUE(Populate(huge, Unbounded()));
        EXPECT_EQ(16383, m_Generator.GetCharacterCount());
    }
    // Unbalanced, crossed and unknown tags are shown as text; bad colours and sizes fall back.
    struct Case
    {
        std::u16string text;
        int drawnCharacters;  // characters whose quad has width
    } cases[] = {
        {u"<b>AB", 5}, {u"<b><i>A</b></i>", 15}, {u"<bold>A</bold>", 14}, {u"<color=#12345>A</color>", 1},
        {u"<size=99999999999>A</size>", 1}, {u"<size=-5>A</size>", 1}, {u"<quad width=1 height=0>A", 1},
    };
    for (const Case& c : cases)
    {
        LogCapture quiet;
        ASSERT_TRUE(Populate(c.text, Unbounded()));
        int drawn = 0;
        const UIVertex* v = m_Generator.GetVertices().data();
        for (int i = 0; i + 1 < m_Generator.GetCharacterCount(); ++i)
        {
            EXPECT_TRUE(std::isfinite(v[i * 4].position.x) && std::isfinite(v[i * 4 + 2].position.y));
            drawn += v[i * 4 + 1].position.x > v[i * 4].position.x ? 1 : 0;
        }
        EXPECT_EQ(c.drawnCharacters, drawn) << std::string(c.text.begin(), c.text.end());
    }
    // The colour of a bad colour tag is white; too many materials warn and use material 0.
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, "Only 8 materials are allowed per TextMesh.");
        TextGenerator::Settings s = Unbounded();
        s.color = ColorRGBA(10, 20, 30, 40);
        ASSERT_TRUE(Populate(u"<color=#12345>A</color><material=9>B</material>", s));
        EXPECT_EQ(ColorRGBA(255, 255, 255, 255), m_Generator.GetVertices()[14 * 4].color);
    }
    // Zero, negative, NaN and infinite extents and scale factors, with and without best fit. The
    // extents used are extents x scale: where that leaves no room every line is cut and only the
    // kept quad of the cut remains; a negative size times a negative scale is room again; a NaN
    // or infinite one limits nothing and anchors at the origin. No vertex may become NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float extent, scale;
        int characters, vertices, lines;
    } hostile[] = {{0.0f, 0.0f, 0, 4, 0},   {0.0f, 1.0f, 0, 4, 0},  {-10.0f, -10.0f, 6, 24, 1}, {-10.0f, 1.0f, 0, 4, 0},
                   {nan, nan, 6, 24, 1},    {nan, 1.0f, 6, 24, 1},  {inf, inf, 6, 24, 1},       {inf, 1.0f, 6, 24, 1},
                   {100.0f, nan, 6, 24, 1}, {10.0f, inf, 6, 24, 1}};
    for (const auto& c : hostile)
        for (bool bestFit : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "extent " << c.extent << " scale " << c.scale << " best fit " << bestFit);
            LogCapture quiet;
            TextGenerator::Settings s = Unbounded();
            s.horizontalOverflow = 0;
            s.verticalOverflow = 0;
            s.extents = Vector2f(c.extent, c.extent);
            s.scaleFactor = c.scale;
            s.resizeTextForBestFit = bestFit;
            ASSERT_TRUE(Populate(u"AB CD", s));
            EXPECT_EQ(c.characters, m_Generator.GetCharacterCount());
            EXPECT_EQ(c.vertices, m_Generator.GetVertexCount());
            EXPECT_EQ(c.lines, m_Generator.GetLineCount());
            for (int k = 0; k < m_Generator.GetVertexCount(); ++k)
            {
                const Vector3f& p = m_Generator.GetVertices()[k].position;
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << k;
            }
            if (c.lines == 1)
            {
                // From the left edge, 'D' after "AB C" on the same line (best fit may pick
                // another size, which moves the line but not the static font's advances).
                EXPECT_EQ(0.0f, TopLeft(0).x);
                EXPECT_EQ(28.0f, TopLeft(4).x);
                EXPECT_EQ(TopLeft(0).y, TopLeft(4).y);
                if (!bestFit)
                {
                    EXPECT_EQ(0.0f, TopLeft(0).y);
                }
            }
        }
    // No font: error bit 4 and nothing generated.
    uint32_t error = 0;
    EXPECT_FALSE(m_Generator.Populate(nullptr, 0, nullptr, Unbounded(), error));
    EXPECT_EQ(kTextErrorNoFont, error);
    EXPECT_EQ(0, m_Generator.GetCharacterCount());
}

TEST_F(TextLayout, RichTextColoursAndTagCharactersDrawNothing)
{
    TextGenerator::Settings s = Unbounded();
    s.color = ColorRGBA(1, 2, 3, 4);
    ASSERT_TRUE(Populate(u"A<color=red>B</color>C", s));
    const UIVertex* v = m_Generator.GetVertices().data();
    EXPECT_EQ(ColorRGBA(1, 2, 3, 4), v[0].color);
    EXPECT_EQ(ColorRGBA(255, 0, 0, 255), v[12 * 4].color);  // 'B' after the 11 tag characters
    EXPECT_EQ(ColorRGBA(1, 2, 3, 4), v[21 * 4].color);
    EXPECT_EQ(Vector2f(8, 0), TopLeft(12));
    EXPECT_EQ(Vector2f(16, 0), TopLeft(21));
    // Without rich text the tags are text.
    s.richText = false;
    ASSERT_TRUE(Populate(u"<b>A", s));
    EXPECT_EQ(Vector2f(24, 0), TopLeft(3));
}

TEST_F(TextLayout, InlineQuadsTakeTheirWidthFromSizeAndRectangle)
{
    // A quad 16 high with a rectangle twice as wide as high is 32 wide; the tag's characters draw
    // nothing and the next letter follows the quad.
    ASSERT_TRUE(Populate(u"A<quad size=16 width=2 height=1>B", Unbounded()));
    const UIVertex* v = m_Generator.GetVertices().data();
    EXPECT_EQ(8.0f, v[4].position.x);
    EXPECT_EQ(40.0f, v[5].position.x);
    EXPECT_EQ(Vector2f(2, 1), v[5].uv0);
    EXPECT_EQ(Vector2f(0, 0), v[7].uv0);
    EXPECT_EQ(v[2 * 4].position.x, v[2 * 4 + 1].position.x);  // a tag character: no width
    EXPECT_EQ(40.0f, TopLeft(32).x);
    EXPECT_EQ(32.0f, m_Generator.GetCharacters()[1].charWidth);
}

namespace
{
class DynamicTextLayout : public FontTestSupport::FontFixture
{
};
}

// On a dynamic font each character takes the glyph of its own size and style as the font's cache
// holds it, also where the same code stood at another size or style before it: "A", then A at
// 32, at 16, bold and at 32 again.
TEST_F(DynamicTextLayout, EachCharacterTakesTheGlyphOfItsSizeAndStyle)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    TextGenerator generator;
    TextGenerator::Settings s;
    s.horizontalOverflow = 1;
    s.verticalOverflow = 1;
    s.extents = Vector2f(400.0f, 100.0f);
    const std::u16string text = u"A<size=32>A</size>A<b>A</b><size=32>A</size>";
    uint32_t error = 0;
    ASSERT_TRUE(generator.Populate(reinterpret_cast<const uint16_t*>(text.data()), (int32_t)text.size(), &font, s, error));
    const dynamic_array<UICharInfo>& chars = generator.GetCharacters();
    ASSERT_EQ(text.size() + 1, chars.size());

    FontImpl& impl = font.GetFontImpl();
    auto width = [&](int size, int style) { return std::floor(impl.GetCharacterWidth('A', size, style, nullptr, 1.0f) + 0.5f); };
    const float at16 = width(16, 0), at32 = width(32, 0), bold = width(16, kStyleFlagBold);
    ASSERT_GT(at16, 0.0f);
    EXPECT_GT(at32, at16 * 1.5f);  // the 32-pixel glyph was asked for, not the 16-pixel one reused
    EXPECT_GT(bold, 0.0f);
    EXPECT_EQ(at16, chars[0].charWidth);
    EXPECT_EQ(at32, chars[10].charWidth);
    EXPECT_EQ(at16, chars[18].charWidth);
    EXPECT_EQ(bold, chars[22].charWidth);
    EXPECT_EQ(at32, chars[36].charWidth);
}
