// The font asset: glyph lookups and keys on the static fixture font, the glyph cache, and the
// stored form in its current and older layouts (bytes written by hand), with bad data.

#include "Modules/TextRendering/Public/Tests/FontTestSupport.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace TextRendering;
using FontTestSupport::FontFixture;

namespace
{
class FontAssetTest : public FontFixture
{
protected:
    Font& Static()
    {
        Font& font = Fresh();
        StaticFontFixture::Fill(font);
        return font;
    }
};
}

TEST_F(FontAssetTest, StaticLookupsUseTheFontSizeAndReportDroppedOverrides)
{
    Font& font = Static();
    FontImpl& impl = font.GetFontImpl();
    // ' ' is entry 0, code 31 is outside the table.
    EXPECT_TRUE(font.HasCharacter(' '));
    EXPECT_FALSE(font.HasCharacter(31));
    EXPECT_FALSE(font.HasCharacter(0xE9));

    uint32_t flags = 0;
    Rectf vert, uv;
    bool flipped = true;
    impl.GetCharacterRenderInfo('W', 20, 1, vert, uv, flipped, &flags, 3.0f);
    EXPECT_EQ(3u, flags);  // size and style were both replaced
    EXPECT_EQ(StaticFontFixture::Vert('W'), vert);
    EXPECT_EQ(StaticFontFixture::UV('W'), uv);
    EXPECT_FALSE(flipped);
    flags = 0;
    EXPECT_EQ(12.0f, impl.GetCharacterWidth('W', 16, 0, &flags, 1.0f));
    EXPECT_EQ(0u, flags);

    impl.m_Tracking = 1.5f;
    EXPECT_EQ(6.0f, impl.GetCharacterWidth('i', 0, 0, nullptr, 1.0f));
    impl.m_Tracking = 1.0f;

    // A missing glyph: zero rectangles and advance, never a failure.
    impl.GetCharacterRenderInfo(0x4E2D, 0, 0, vert, uv, flipped, nullptr, 1.0f);
    EXPECT_EQ(Rectf(0, 0, 0, 0), vert);
    EXPECT_EQ(Rectf(0, 0, 0, 0), uv);
    EXPECT_EQ(0.0f, impl.GetCharacterWidth(0x4E2D, 0, 0, nullptr, 1.0f));

    EXPECT_EQ(-2.0f, font.GetKerning('A', 'V'));
    EXPECT_EQ(-1.5f, font.GetKerning('T', 'o'));
    EXPECT_EQ(0.0f, font.GetKerning('o', 'T'));
}

TEST_F(FontAssetTest, CaseConversionWorksOnTheLowByte)
{
    Font& font = Static();
    FontImpl& impl = font.GetFontImpl();
    impl.m_ConvertCase = kFontUpperCase;
    EXPECT_EQ(impl.CharacterToIndex('A'), impl.CharacterToIndex('a'));
    // Matched on the low byte: U+0161 reads as 'a' (0x61), so as 'A'. Kept so on purpose.
    EXPECT_EQ(impl.CharacterToIndex('A'), impl.CharacterToIndex(0x0161));
    impl.m_ConvertCase = kFontLowerCase;
    EXPECT_EQ(impl.CharacterToIndex('z'), impl.CharacterToIndex('Z'));
    impl.m_ConvertCase = 0;
    EXPECT_EQ((uint32_t)('a' - 32), impl.CharacterToIndex('a'));
    EXPECT_EQ((uint32_t)(0x0161 - 32), impl.CharacterToIndex(0x0161));
}

TEST_F(FontAssetTest, CacheKeepsTheFirstOfEqualKeysAndNumbersUnindexedEntries)
{
    Font& font = Fresh();
    font.SetFontSize(10);
    FontImpl& impl = font.GetFontImpl();
    for (int i = 0; i < 9; ++i)
    {
        CharacterInfo e;
        e.index = i == 7 ? 0xFFFFFFFFu : (uint32_t)(100 + i);
        e.advance = (float)i;
        impl.m_CharacterRects.push_back(e);
    }
    // Entry 8 repeats the key of entry 1.
    impl.m_CharacterRects[8].index = 101;
    impl.BuildCharacterCache();
    EXPECT_EQ(7u, impl.m_CharacterRects[7].index);
    EXPECT_EQ(10, impl.m_CharacterRects[7].size);
    EXPECT_EQ(7.0f, impl.GetCharacterWidth(7, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(1.0f, impl.GetCharacterWidth(101, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(8u, impl.m_CharacterCache.size());
}

TEST_F(FontAssetTest, LookupSizesStopAt500)
{
    Font& font = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans", 16, false);
    FontImpl& impl = font.GetFontImpl();
    CharacterInfo e;
    e.index = 'x';
    e.size = 500;
    e.advance = 42.0f;
    impl.AddCharacter(e);
    EXPECT_EQ(42.0f, impl.GetCharacterWidth('x', 800, 0, nullptr, 1.0f));
    EXPECT_EQ(0.0f, impl.GetCharacterWidth('x', 499, 0, nullptr, 1.0f));
    EXPECT_TRUE(font.HasCharacter(0x100));
    EXPECT_FALSE(font.HasCharacter(0x1F));
}

TEST_F(FontAssetTest, FittingCharacterCountTable)
{
    Font& font = Fresh();
    font.SetFontSize(10);
    FontImpl& impl = font.GetFontImpl();
    for (uint32_t code : {'a', 'b', 'c'})
    {
        CharacterInfo e;
        e.index = code;
        e.advance = 5.0f;
        impl.m_CharacterRects.push_back(e);
    }
    impl.BuildCharacterCache();
    const uint16_t abc[] = {'a', 'b', 'c'};
    const uint16_t axc[] = {'a', 'x', 'c'};
    // A static font measures every size at its own size.
    const struct
    {
        const uint16_t* text;
        int count;
        int size;
        float width;
        int expected;
    } cases[] = {{abc, 3, 0, 12.0f, 2}, {abc, 3, 0, 15.0f, 3}, {abc, 3, 0, 4.0f, 0}, {axc, 3, 0, 100.0f, -1}, {abc, 0, 0, 1.0f, 0},
                 {abc, 3, 10, 12.0f, 2}, {abc, 3, 20, 12.0f, 2}, {abc, 3, 20, 15.0f, 3}, {axc, 3, 20, 100.0f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, impl.GetFittingCharacterCount(c.text, c.count, c.size, 0, c.width)) << c.size << " " << c.width;

    // A dynamic font requests the text at its default size (16) but measures at the size given:
    // another size answers -1 until something else has requested it.
    Font& dynamic = Dynamic(ContentBuilder::kDejaVuSansPath, "DejaVu Sans");
    FontImpl& d = dynamic.GetFontImpl();
    const float a16 = d.GetCharacterWidth('a', 16, 0, nullptr, 1.0f);
    EXPECT_EQ(0.0f, a16);  // nothing cached yet
    EXPECT_EQ(3, d.GetFittingCharacterCount(abc, 3, 0, 0, 1000.0f));
    const float width = d.GetCharacterWidth('a', 16, 0, nullptr, 1.0f) + d.GetCharacterWidth('b', 16, 0, nullptr, 1.0f) + 0.5f;
    ASSERT_GT(width, 0.5f);
    const struct
    {
        int size;
        int requestFirst;  // a size requested before the call, 0 for none
        int expected;
    } dynamicCases[] = {{0, 0, 2}, {16, 0, 2}, {24, 0, -1}, {24, 0, -1}, {8, 0, -1}, {24, 24, 1}, {8, 8, 3}};
    for (const auto& c : dynamicCases)
    {
        if (c.requestFirst != 0)
        {
            ASSERT_TRUE(Request(dynamic, u"abc", c.requestFirst));
        }
        EXPECT_EQ(c.expected, d.GetFittingCharacterCount(abc, 3, c.size, 0, width)) << c.size << " after " << c.requestFirst;
    }
    // The answers above lean on these widths: one 24-pixel 'a' fits, 'a' and 'b' do not; three
    // 8-pixel glyphs fit.
    const float a24 = d.GetCharacterWidth('a', 24, 0, nullptr, 1.0f), b24 = d.GetCharacterWidth('b', 24, 0, nullptr, 1.0f);
    EXPECT_TRUE(a24 <= width && a24 + b24 > width) << a24 << " " << b24 << " " << width;
    float sum8 = 0.0f;
    for (uint16_t code : abc)
        sum8 += d.GetCharacterWidth(code, 8, 0, nullptr, 1.0f);
    EXPECT_LE(sum8, width);
}

TEST_F(FontAssetTest, CurrentLayoutRoundTripsAndDynamicTablesAreNotStored)
{
    Font& font = Static();
    FontImpl& impl = font.GetFontImpl();
    impl.m_FontNames.push_back(core::string("Fixture"));
    const char data[] = {1, 2, 3, 4, 5};
    impl.SetFontData(data, data + 5);
    impl.m_DefaultStyle = 2;
    impl.m_FontRenderingMode = 1;
    impl.m_UseLegacyBoundsCalculation = true;
    impl.m_ShouldRoundAdvanceValue = false;
    impl.m_PixelScale = 0.25f;
    const std::vector<uint8_t> bytes = SerializationTests::Write(font);

    Font& back = Fresh();
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(back, bytes));
    back.AwakeFromLoad(kAwakeFromLoadFromFile);
    const FontImpl& b = back.GetFontImpl();
    EXPECT_EQ(16, back.GetFontSize());
    EXPECT_EQ(18.0f, back.GetLineSpacing());
    EXPECT_EQ(12.0f, back.GetAscent());
    EXPECT_EQ(-4.0f, back.GetDescent());
    EXPECT_EQ(32, b.m_AsciiStartOffset);
    ASSERT_EQ(95u, b.m_CharacterRects.size());
    EXPECT_EQ(StaticFontFixture::UV('Q'), b.m_CharacterRects['Q' - 32].uv);
    EXPECT_EQ(8.0f, back.GetFontImpl().m_CharacterRects['Q' - 32].advance);
    ASSERT_EQ(3u, b.m_KerningValues.size());
    EXPECT_EQ(-1.5f, back.GetKerning('T', 'o'));
    ASSERT_EQ(1u, b.m_FontNames.size());
    EXPECT_STREQ("Fixture", b.m_FontNames[0].c_str());
    ASSERT_EQ(5u, b.m_FontData.size());
    EXPECT_EQ(5, b.m_FontData[4]);
    EXPECT_EQ(2u, b.m_DefaultStyle);
    EXPECT_EQ(1, b.m_FontRenderingMode);
    EXPECT_TRUE(b.m_UseLegacyBoundsCalculation);
    EXPECT_FALSE(b.m_ShouldRoundAdvanceValue);
    EXPECT_EQ(0.25f, b.m_PixelScale);
    EXPECT_EQ(12.0f, back.GetFontImpl().GetCharacterWidth('W', 0, 0, nullptr, 1.0f));

    // The converting reader under the current tree reads the same bytes the same way.
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(font, "Font");
    Font& converted = Fresh();
    SerializationTests::ReadTypeTree(converted, *tree, bytes, "Font");
    EXPECT_EQ(-1.5f, converted.GetKerning('T', 'o'));
    EXPECT_EQ(0.25f, converted.GetFontImpl().m_PixelScale);
    EXPECT_FALSE(converted.GetFontImpl().m_ShouldRoundAdvanceValue);
    EXPECT_EQ(95u, converted.GetFontImpl().m_CharacterRects.size());
    EXPECT_EQ(-4.0f, converted.GetDescent());

    // A dynamic font writes no table, and drops one it reads.
    impl.m_ConvertCase = kFontDynamic;
    const std::vector<uint8_t> dynamicBytes = SerializationTests::Write(font);
    EXPECT_EQ(bytes.size() - 95u * 44u, dynamicBytes.size());
    impl.m_ConvertCase = 0;
    Font& dropped = Fresh();
    SerializationTests::ReadBinary(dropped, dynamicBytes);
    EXPECT_TRUE(dropped.GetFontImpl().m_CharacterRects.empty());
}

// Fonts that read the same bytes hold one copy of them; a font reading other bytes, or given new
// ones, leaves the shared copy as it was, and the copy goes with its last font.
TEST_F(FontAssetTest, FontsReadingTheSameBytesShareOneCopy)
{
    auto stored = [this](const std::vector<char>& fontBytes) {
        Font& font = Static();
        font.GetFontImpl().SetFontData(fontBytes.data(), fontBytes.data() + fontBytes.size());
        return SerializationTests::Write(font);
    };
    // Larger than the pieces a read compares at a time (64 KiB): the second differs from the
    // first in one byte of the third piece only.
    std::vector<char> first(200000), second(200000);
    for (size_t i = 0; i < first.size(); ++i)
    {
        first[i] = (char)(i * 7 + (i >> 9));
        second[i] = first[i];
    }
    second[150000] ^= 1;
    const std::vector<uint8_t> firstStored = stored(first), secondStored = stored(second);
    const size_t copiesBefore = GetSharedFontDataCount(), usersBefore = GetSharedFontDataUsers();

    Font& a = Fresh();
    Font& b = Fresh();
    Font& c = Fresh();
    SerializationTests::ReadBinary(a, firstStored);
    SerializationTests::ReadBinary(b, firstStored);
    SerializationTests::ReadBinary(c, secondStored);
    const dynamic_array<char>& aBytes = a.GetFontImpl().m_FontData;
    const dynamic_array<char>& bBytes = b.GetFontImpl().m_FontData;
    const dynamic_array<char>& cBytes = c.GetFontImpl().m_FontData;
    EXPECT_EQ(aBytes.data(), bBytes.data());
    EXPECT_NE(aBytes.data(), cBytes.data());
    EXPECT_EQ(copiesBefore + 2, GetSharedFontDataCount());
    EXPECT_EQ(usersBefore + 3, GetSharedFontDataUsers());
    ASSERT_EQ(first.size(), bBytes.size());
    EXPECT_EQ(0, std::memcmp(first.data(), bBytes.data(), first.size()));
    ASSERT_EQ(second.size(), cBytes.size());
    EXPECT_EQ(0, std::memcmp(second.data(), cBytes.data(), second.size())) << "the matched part, the differing piece and the rest";

    // New bytes for a, shorter than the shared copy, do not reach b.
    const char replacement[] = {9, 9, 9};
    a.GetFontImpl().SetFontData(replacement, replacement + 3);
    ASSERT_EQ(3u, aBytes.size());
    EXPECT_EQ(9, aBytes[0]);
    EXPECT_EQ(0, std::memcmp(first.data(), bBytes.data(), first.size()));
    EXPECT_EQ(usersBefore + 2, GetSharedFontDataUsers());

    // b read again with c's bytes joins c's copy; the first copy had no font left and is gone.
    SerializationTests::ReadBinary(b, secondStored);
    EXPECT_EQ(cBytes.data(), bBytes.data());
    EXPECT_EQ(copiesBefore + 1, GetSharedFontDataCount());

    // The faces of a font read the shared bytes: b and c both open theirs on the one copy
    // (these bytes are no font file, so both report it), and c's still are what it read.
    LogCapture log;
    log.Expect(kLogTypeError, "Failed to load font from memory").Times(2);
    b.GetFontImpl().m_ConvertCase = kFontDynamic;
    c.GetFontImpl().m_ConvertCase = kFontDynamic;
    LoadFontFaces(b);
    LoadFontFaces(c);
    EXPECT_EQ(2u, log.Count(kLogTypeError));
    EXPECT_EQ(0, std::memcmp(second.data(), cBytes.data(), second.size()));

    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &c));
    DestroySingleObject(&c);
    EXPECT_EQ(usersBefore + 1, GetSharedFontDataUsers());
    EXPECT_EQ(0, std::memcmp(second.data(), bBytes.data(), second.size())) << "b keeps the bytes c shared";
}

// A read compares its bytes with a copy 64 KiB at a time: a difference at the first or last byte
// of a piece, at the last byte of the file, or in a file one byte longer than a piece still gives
// the reading font exactly its own bytes, and the same bytes read again share the copy.
TEST_F(FontAssetTest, ABytePastOrBeforeAComparedPieceStillReadsExactly)
{
    struct Case
    {
        size_t size;
        size_t differsAt;
    } cases[] = {{65536, 0}, {65536, 65535}, {65537, 65535}, {65537, 65536}, {131072, 65536}, {131072, 131071}, {200000, 131072}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, differing at " + std::to_string(c.differsAt));
        std::vector<char> bytes(c.size), other;
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (char)(i * 13 + (i >> 8) + c.size);
        other = bytes;
        other[c.differsAt] ^= 0x40;
        Font& source = Static();
        source.GetFontImpl().SetFontData(bytes.data(), bytes.data() + bytes.size());
        const std::vector<uint8_t> stored = SerializationTests::Write(source);
        source.GetFontImpl().SetFontData(other.data(), other.data() + other.size());
        const std::vector<uint8_t> otherStored = SerializationTests::Write(source);

        Font& first = Fresh();
        Font& differing = Fresh();
        Font& same = Fresh();
        EXPECT_EQ(stored.size(), SerializationTests::ReadBinary(first, stored));
        EXPECT_EQ(otherStored.size(), SerializationTests::ReadBinary(differing, otherStored));
        EXPECT_EQ(stored.size(), SerializationTests::ReadBinary(same, stored));
        const dynamic_array<char>& read = differing.GetFontImpl().m_FontData;
        ASSERT_EQ(other.size(), read.size());
        EXPECT_EQ(0, std::memcmp(other.data(), read.data(), other.size()));
        EXPECT_NE(first.GetFontImpl().m_FontData.data(), read.data());
        EXPECT_EQ(first.GetFontImpl().m_FontData.data(), same.GetFontImpl().m_FontData.data());
        EXPECT_EQ(0, std::memcmp(bytes.data(), same.GetFontImpl().m_FontData.data(), bytes.size()));
        // What follows the bytes is read from where they end.
        EXPECT_EQ(first.GetFontImpl().m_Ascent, differing.GetFontImpl().m_Ascent);
        EXPECT_EQ(12.0f, differing.GetAscent());
    }
}


// Older stored layouts, written by hand under the trees of these routines.
#define FONT_STORED_RECORD(TypeName) \
    static const char* GetTypeString() { return #TypeName; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return false; }

namespace
{
struct OldCharacterInfo
{
    FONT_STORED_RECORD(CharacterInfo)
    uint32_t index = 0;
    float width = 0;
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(1);
        t.Transfer(index, "index");
        SerializedRectf uv, vert;
        t.Transfer(uv, "uv");
        t.Transfer(vert, "vert");
        t.Transfer(width, "width");
        bool flipped = false;
        t.Transfer(flipped, "flipped");
        t.Align();
    }
};

struct OldFont
{
    FONT_STORED_RECORD(Font)
    int version = 1;
    core::string name;
    float lineSpacing = 0, fontSize = 0, ascent = 0;
    int32_t ascii = 0, countX = 0, countY = 0;
    dynamic_array<OldCharacterInfo> rects;
    dynamic_array<std::pair<int32_t, float>> kerning;
    bool grid = false;
    template<class T> void Transfer(T& t)
    {
        t.SetVersion(version);
        t.Transfer(name, "m_Name");
        t.Transfer(lineSpacing, "m_LineSpacing");
        t.Transfer(fontSize, "m_FontSize");
        t.Transfer(ascii, "m_AsciiStartOffset");
        t.Transfer(rects, "m_CharacterRects");
        t.Transfer(ascent, "m_Ascent");
        if (version <= 3)
        {
            t.Transfer(grid, "m_GridFont");
            t.Align();
            t.Transfer(countX, "m_FontCountX");
            t.Transfer(countY, "m_FontCountY");
            t.Transfer(kerning, "m_PerCharacterKerning");
        }
    }
};

using Bytes = SerializationTests::LayoutBytes;

Bytes OldFontHead(float lineSpacing, float fontSize, int32_t ascii)
{
    Bytes b;
    b.Str("Old").F32(lineSpacing).F32(fontSize).U32((uint32_t)ascii);
    return b;
}
}

TEST_F(FontAssetTest, VersionOneSpacingAndWidthsVersionFourDescent)
{
    OldFont v1;
    v1.version = 1;
    v1.rects.resize_initialized(1, OldCharacterInfo());
    std::shared_ptr<TypeTree> tree1 = SerializationTests::BuildTree(v1, "Font");
    // Line spacing 12, size 10.7 (truncated to 10), one entry {index 5, uv 0, vert (0,0,7,-9), width 6}, ascent 10.
    Bytes b1 = OldFontHead(12.0f, 10.7f, 0);
    b1.U32(1).U32(5).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(7).F32(-9).F32(6).U8(0).Align();
    b1.F32(10.0f);
    b1.U8(0).Align().U32(0).U32(0).U32(0);  // not a grid font
    Font& f1 = Fresh();
    LogCapture quiet;
    quiet.ForbidAll();
    SerializationTests::ReadTypeTree(f1, *tree1, b1.b, "Font");
    f1.AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(13.0f, f1.GetLineSpacing());
    EXPECT_EQ(10, f1.GetFontSize());
    EXPECT_EQ(-3.0f, f1.GetDescent());
    // "width" was the advance's name.
    EXPECT_EQ(6.0f, f1.GetFontImpl().GetCharacterWidth(5, 0, 0, nullptr, 1.0f));

    OldFont v4;
    v4.version = 4;
    std::shared_ptr<TypeTree> tree4 = SerializationTests::BuildTree(v4, "Font");
    Bytes b4 = OldFontHead(13.0f, 16.0f, 0);
    b4.U32(0).F32(10.0f);
    Font& f4 = Fresh();
    SerializationTests::ReadTypeTree(f4, *tree4, b4.b, "Font");
    EXPECT_EQ(13.0f, f4.GetLineSpacing());
    EXPECT_EQ(-3.0f, f4.GetDescent());
}

TEST_F(FontAssetTest, VersionThreeGridFontBecomesATable)
{
    OldFont v3;
    v3.version = 3;
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(v3, "Font");
    Bytes b = OldFontHead(1.0f, 16.0f, 32);
    b.U32(0).F32(0.0f);
    // Grid 16 x 16; character 32 + 17 advances 0.5, a pair for another cell 0.75.
    b.U8(1).Align().U32(16).U32(16).U32(2).U32(32 + 17).F32(0.5f).U32(32 + 3).F32(0.75f);
    Font& font = Fresh();
    SerializationTests::ReadTypeTree(font, *tree, b.b, "Font");
    const FontImpl& impl = font.GetFontImpl();
    ASSERT_EQ(256u, impl.m_CharacterRects.size());
    EXPECT_EQ(-16.0f, impl.m_PixelScale);
    const CharacterInfo& e = impl.m_CharacterRects[17];
    EXPECT_EQ(17u, e.index);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, e.uv.x);
    EXPECT_FLOAT_EQ(14.0f / 16.0f, e.uv.y);
    EXPECT_EQ(0.5f, e.advance);
    EXPECT_EQ(0.75f, impl.m_CharacterRects[3].advance);
    EXPECT_EQ(1.0f, impl.m_CharacterRects[4].advance);

    // Without a texture the conversion finishes at scale 1.
    font.AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(1.0f, font.GetFontImpl().m_PixelScale);
    EXPECT_EQ(Rectf(0, 0, 1, -1), font.GetFontImpl().m_CharacterRects[17].vert);
    EXPECT_EQ(0.5f, font.GetFontImpl().GetCharacterWidth(32 + 17, 0, 0, nullptr, 1.0f));
}

TEST_F(FontAssetTest, BadStoredDataIsRefusedWithoutACrash)
{
    // A grid whose cell count is absurd is refused with an error, not allocated.
    {
        OldFont v3;
        v3.version = 3;
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(v3, "Font");
        Bytes b = OldFontHead(1.0f, 16.0f, 0);
        b.U32(0).F32(0.0f).U8(1).Align().U32(100000).U32(100000).U32(0);
        LogCapture log;
        log.Expect(kLogTypeError, "Font grid of 100000 x 100000 cells is out of range.");
        Font& font = Fresh();
        SerializationTests::ReadTypeTree(font, *tree, b.b, "Font");
        EXPECT_TRUE(font.GetFontImpl().m_CharacterRects.empty());
    }
    // Counts past the bytes left: the table, the kerning and the font bytes.
    Font& source = Static();
    const std::vector<uint8_t> good = SerializationTests::Write(source);
    for (size_t cut : {good.size() / 2, good.size() - 3, (size_t)8})
    {
        std::vector<uint8_t> truncated(good.begin(), good.begin() + (std::ptrdiff_t)cut);
        LogCapture log;
        Font& font = Fresh();
        SerializationTests::ReadBinary(font, truncated);
        EXPECT_GT(log.Count(kLogTypeError), 0u) << cut;
        font.AwakeFromLoad(kAwakeFromLoadFromFile);
    }
    {
        // The table's count (the first 95 in the stream) raised to a billion entries.
        std::vector<uint8_t> huge = good;
        size_t countAt = 0;
        for (size_t i = 0; i + 4 <= huge.size(); ++i)
            if (huge[i] == 95 && huge[i + 1] == 0 && huge[i + 2] == 0 && huge[i + 3] == 0)
            {
                countAt = i;
                break;
            }
        ASSERT_NE(0u, countAt);
        huge[countAt + 3] = 0x40;
        LogCapture log;
        Font& font = Fresh();
        SerializationTests::ReadBinary(font, huge);
        EXPECT_GT(log.Count(kLogTypeError), 0u);
        EXPECT_TRUE(font.GetFontImpl().m_CharacterRects.empty());
    }
}
