// Rich-text markup: the records of each tag, values and quad attributes, the balance rule that
// drops all markup, the colour strings and bad values that must neither crash nor leak through.

#include "Modules/TextRendering/RichText.h"
#include "Runtime/Math/HtmlColor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <utility>

#include <string>
#include <vector>

using namespace TextRendering;

namespace
{
FormatChanges ParseMarkup(const std::u16string& text)
{
    FormatChanges changes;
    ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), changes);
    return changes;
}

struct RecordShape
{
    int32_t position, length, flags;
};

std::vector<RecordShape> Shapes(const FormatChanges& changes)
{
    std::vector<RecordShape> shapes;
    for (const FormatChange& c : changes)
        shapes.push_back({c.position, c.length, c.flags});
    return shapes;
}

bool operator==(const RecordShape& a, const RecordShape& b) { return a.position == b.position && a.length == b.length && a.flags == b.flags; }
std::ostream& operator<<(std::ostream& os, const RecordShape& r) { return os << "{" << r.position << "," << r.length << ",0x" << std::hex << r.flags << std::dec << "}"; }
}

TEST(RichText, TagsGiveRecordsAtTheirPositionsWithTheirLengthsAndFlags)
{
    struct Case
    {
        std::u16string text;
        std::vector<RecordShape> records;
    } cases[] = {
        {u"<b>word</b> x", {{0, 3, 0x1}, {7, 4, 0x8001}}},
        {u"a<i>b</i>", {{1, 3, 0x2}, {5, 4, 0x8002}}},
        {u"<color=red>r</color>", {{0, 11, 0x4}, {12, 8, 0x8004}}},
        {u"<size=20>s</size>", {{0, 9, 0x8}, {10, 7, 0x8008}}},
        {u"<material=1>m</material>", {{0, 12, 0x10}, {13, 11, 0x8010}}},
        // Nesting, and tag names in any case.
        {u"<B><I>x</i></b>", {{0, 3, 0x1}, {3, 3, 0x2}, {7, 4, 0x8002}, {11, 4, 0x8001}}},
        // br and bold are not tags: plain text, nothing recorded.
        {u"<br> <bold>x</bold>", {}},
        // Unbalanced, stray, crossed or attribute names used as tags drop all markup.
        {u"<b>never closed", {}},
        {u"x</i>", {}},
        {u"<b><i>x</b></i>", {}},
        {u"<b>x</b><x>", {}},
        {u"<width=3>x</width>", {}},
        // A closing tag does not take a value.
        {u"<b>x</b=1>", {}},
    };
    for (const Case& c : cases)
    {
        std::string utf8(c.text.begin(), c.text.end());
        EXPECT_EQ(c.records, Shapes(ParseMarkup(c.text))) << utf8;
    }
}

TEST(RichText, TagNamesAreMatchedOnTheLowByteOfEachCharacter)
{
    // U+0142 has the low byte 0x42 ('B'): read as the bold tag. Kept as the stored texts expect.
    const FormatChanges changes = ParseMarkup(u"<\u0142>x</b>");
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(0x1, changes[0].flags);
    // Only the name is folded: a '>' must be a real '>'.
    EXPECT_TRUE(ParseMarkup(u"<b\u013E>x</b>").empty());
}

TEST(RichText, ColourAndNumberValues)
{
    struct Case
    {
        std::u16string text;
        ColorRGBA color;
        int32_t size;
    } cases[] = {
        {u"<color=#FF000080>x</color>", ColorRGBA(255, 0, 0, 128), 0},
        {u"<color=RED>x</color>", ColorRGBA(255, 0, 0, 255), 0},
        {u"<color=#F00>x</color>", ColorRGBA(255, 0, 0, 255), 0},
        {u"<color=\"#00ff00\">x</color>", ColorRGBA(0, 255, 0, 255), 0},
        {u"<color='navy'>x</color>", ColorRGBA(0, 0, 128, 255), 0},
        // Bad colours give opaque white.
        {u"<color=#12345>x</color>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<color=#1234567>x</color>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<color=#GG0000>x</color>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<color=rose>x</color>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<color=#F\u0100F>x</color>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<size=20>x</size>", ColorRGBA(255, 255, 255, 255), 20},
        {u"<size=abc>x</size>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<size= 12>x</size>", ColorRGBA(255, 255, 255, 255), 12},
        {u"<size=\"\">x</size>", ColorRGBA(255, 255, 255, 255), 0},
        {u"<size='30'>x</size>", ColorRGBA(255, 255, 255, 255), 30},
        // Too large a size saturates instead of wrapping to some other number.
        {u"<size=99999999999>x</size>", ColorRGBA(255, 255, 255, 255), INT32_MAX},
        {u"<size=-99999999999>x</size>", ColorRGBA(255, 255, 255, 255), INT32_MIN},
    };
    for (const Case& c : cases)
    {
        std::string utf8(c.text.begin(), c.text.end());
        const FormatChanges changes = ParseMarkup(c.text);
        ASSERT_EQ(2u, changes.size()) << utf8;
        EXPECT_EQ(c.color, changes[0].color) << utf8;
        EXPECT_EQ(c.size, changes[0].size) << utf8;
    }
}

TEST(RichText, QuadReadsItsAttributesAndClosesItself)
{
    const FormatChanges changes = ParseMarkup(u"a<quad material=1 size=40 x=0.5 y=0 width=0.5 height=0.5>b");
    ASSERT_EQ(2u, changes.size());
    const FormatChange& q = changes[0];
    EXPECT_EQ(1, q.position);
    EXPECT_EQ(56, q.length);
    EXPECT_EQ(0x20 | 0x8 | 0x10, q.flags);
    EXPECT_EQ(40, q.size);
    EXPECT_EQ(1, q.material);
    EXPECT_EQ(Rectf(0.5f, 0.0f, 0.5f, 0.5f), q.quadRect);
    EXPECT_EQ(0, changes[1].length);
    EXPECT_EQ(q.flags | 0x8000, changes[1].flags);
    EXPECT_EQ(q.position, changes[1].position);

    // Colour attributes, and values that are not numbers keep the defaults.
    const FormatChanges colored = ParseMarkup(u"<quad color=#0000FF x=abc y=1e40 width=nan height=-2.25>");
    ASSERT_EQ(2u, colored.size());
    EXPECT_EQ(0x20 | 0x4, colored[0].flags);
    EXPECT_EQ(ColorRGBA(0, 0, 255, 255), colored[0].color);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, -2.25f), colored[0].quadRect);
}

TEST(RichText, QuadFloatsDoNotDependOnTheLocale)
{
    // Under a decimal-comma locale the C conversions read "0.75" as 0; tools/setup.sh generates
    // de_DE.UTF-8 so this case runs everywhere the tests run.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(nullptr, setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "de_DE.UTF-8 is missing: run tools/setup.sh";
    const bool commaDecimal = localeconv()->decimal_point[0] == ',';
    const FormatChanges changes = ParseMarkup(u"<quad x=0.75 y=-1.5e-1 width=2,5>");
    setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(commaDecimal);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(0.75f, changes[0].quadRect.x);
    EXPECT_EQ(-0.15f, changes[0].quadRect.y);
    // The locale's own separator is not a decimal point here: "2,5" reads up to the comma.
    EXPECT_EQ(2.0f, changes[0].quadRect.width);
}

TEST(RichText, ParseTagValueStopsAtTheEndAndFoldsToLowBytes)
{
    std::u16string text = u"=ab\u0163 c>";
    int32_t position = 0;
    core::string value = ParseTagValue(reinterpret_cast<const uint16_t*>(text.data()), (int32_t)text.size(), position, true);
    EXPECT_EQ(core::string("ab\x63"), value);
    EXPECT_EQ(4, position);
    position = 0;
    value = ParseTagValue(reinterpret_cast<const uint16_t*>(text.data()), (int32_t)text.size(), position, false);
    EXPECT_EQ(core::string("ab\x63 c"), value);
    EXPECT_EQ(6, position);
    // Without '=' nothing is read; a value running to the end of the text stops there.
    position = 1;
    EXPECT_EQ(core::string(""), ParseTagValue(reinterpret_cast<const uint16_t*>(text.data()), (int32_t)text.size(), position, false));
    std::u16string open = u"<color=red";
    EXPECT_TRUE(ParseMarkup(open).empty());
}

TEST(RichText, HostileMarkupNeverCrashes)
{
    // Many tags, deep nesting, tags cut at the end of the text, and long values.
    std::u16string deep;
    for (int i = 0; i < 50000; ++i)
        deep += u"<b>";
    for (int i = 0; i < 50000; ++i)
        deep += u"</b>";
    EXPECT_EQ(100000u, ParseMarkup(deep).size());
    deep.pop_back();
    EXPECT_TRUE(ParseMarkup(deep).empty());
    // Tags cut by the end of the text: an open quad still closes itself.
    const std::pair<std::u16string, size_t> cuts[] = {{u"<", 0}, {u"</", 0}, {u"<b", 0}, {u"<quad", 0}, {u"<size=", 0},
                                                      {std::u16string(u"<quad\u0000x=1>", 11), 0}, {u"<quad x=", 2}, {u"<quad x", 2}};
    for (const auto& [cut, count] : cuts)
        EXPECT_EQ(count, ParseMarkup(cut).size());
    std::u16string longValue = u"<color=" + std::u16string(100000, u'f') + u">x</color>";
    const FormatChanges changes = ParseMarkup(longValue);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(ColorRGBA(255, 255, 255, 255), changes[0].color);
}

TEST(RichText, ColorStringsFollowTheNamesAndHexForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA color;
    } cases[] = {
        {"lightblue", true, ColorRGBA(173, 216, 230, 255)},
        {"Magenta", true, ColorRGBA(255, 0, 255, 255)},
        {"#12345678", true, ColorRGBA(0x12, 0x34, 0x56, 0x78)},
        {"#1234", true, ColorRGBA(0x11, 0x22, 0x33, 0x44)},
        {"#123456", true, ColorRGBA(0x12, 0x34, 0x56, 255)},
        {"#12345", false, ColorRGBA(255, 255, 255, 255)},
        {"#", false, ColorRGBA(255, 255, 255, 255)},
        {"", false, ColorRGBA(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        ColorRGBA out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, ParseColorString(core::string(c.text), out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
    ColorRGBA out;
    EXPECT_FALSE(ParseColorString(core::string("red\0", 4), out));
}
