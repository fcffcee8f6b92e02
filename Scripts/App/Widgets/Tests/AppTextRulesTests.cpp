// The localised text widgets' rules that need no engine objects: line breaking by forbidden
// line-start and line-end characters over a fixed-width layout (and that it ends on any input),
// the style font and size per language, style preparation at wake, and the first language pack.

#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <random>
#include <string>
#include <vector>

namespace AppTextRulesTests
{
// Lays a text out in lines of at most `width` characters; a "\n" ends a line and belongs to it.
std::vector<int32_t> FixedWidthStarts(const std::u16string& text, size_t width)
{
    // Entries are indices into the text. The first line's 0 is there from the start, so even the
    // empty text has one line.
    std::vector<int32_t> starts{0};
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == u'\n')
        {
            // A break at the very end opens no further line: "ab\n" gives {0}, while "ab\nc" gives
            // {0, 3}.
            if (i + 1 < text.size())
                starts.push_back(static_cast<int32_t>(i + 1));
            column = 0;
            continue;
        }
        // Wraps only when one more character arrives, so a line filled exactly is not followed by
        // an empty one: at width 3 "abc" gives {0} and "abcd" gives {0, 3}.
        if (column == width)
        {
            starts.push_back(static_cast<int32_t>(i));
            column = 0;
        }
        ++column;
    }
    return starts;
}

// Feeds the breaker a layout callback, so the rules run without a font or a text generator. The
// callback measures whatever text it is handed, with the breaks inserted so far.
std::u16string Break(const std::u16string& text, size_t width, const std::u16string& noStart, const std::u16string& noEnd)
{
    return App::LineBreakText_BreakLinesWith(text, {noStart.begin(), noStart.end()}, {noEnd.begin(), noEnd.end()},
                                             [width](const std::u16string& t) { return FixedWidthStarts(t, width); });
}

// Cuts each UTF-16 unit to one char, which is exact for the ASCII texts used here and makes
// failures readable.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(AppLineBreaking, MovesForbiddenCharactersOntoTheNextLine)
{
    struct Case
    {
        const char16_t* text;
        size_t width;
        const char* expected;
        const char* why;
    };
    // In the first case the layout starts its second line at index 3, the ')', so a break goes in
    // before 'c'. The 'c)de' that follows wraps before 'e' without an inserted break: only lines
    // that offend a rule get one, which is also why "abcdef" comes back unchanged.
    const Case cases[] = {
        {u"abc)de", 3, "ab\nc)de", "a line starting with ')' takes the character before it along"},
        {u"ab))de", 3, "a\nb))de", "every forbidden start before it moves too"},
        {u"ab(cde", 3, "a\nb(cde", "a line ending with '(' moves it and the one before it"},
        {u"abcdef", 3, "abcdef", "no forbidden character: unchanged"},
        {u")abcd", 3, ")abcd", "the first line may start with anything"},
        {u"abc", 3, "abc", "one line"},
        {u"", 3, "", "empty"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Narrow(Break(c.text, c.width, u")", u"("))) << c.why;
}

TEST(AppLineBreaking, EndsOnAnyInputAndOnlyInsertsBreaks)
{
    // Texts made only of forbidden characters (where no break helps), at every narrow width, and
    // random mixtures: each walk ends, and taking the inserted breaks out gives the text back.
    std::mt19937 random(7);
    const std::u16string alphabet = u"a()\n";
    for (int round = 0; round < 2000; ++round)
    {
        std::u16string text;
        // Lengths run from 0 to 23, so the empty text comes up as well.
        const size_t length = random() % 24;
        // Rounds 0 to 499 draw from the two brackets alone; later rounds draw from all four
        // characters, real line breaks among them.
        for (size_t i = 0; i < length; ++i)
            text += round < 500 ? (random() % 2 == 0 ? u')' : u'(') : alphabet[random() % alphabet.size()];
        const size_t width = 1 + random() % 4;
        // Both brackets are forbidden at line start and at line end, so between two brackets no
        // position is a good one to break at.
        const std::u16string broken = Break(text, width, u")(", u"()");
        std::u16string restored;
        size_t inserted = 0;
        // Walks both texts side by side: a character equal to the next original one counts as
        // original, anything else has to be an inserted break. Where an inserted break stands next
        // to an original one, the first is taken as the original and the second as inserted, and
        // the count comes out the same.
        for (size_t i = 0, j = 0; i < broken.size(); ++i)
        {
            if (j < text.size() && broken[i] == text[j])
            {
                restored += broken[i];
                ++j;
            }
            else
            {
                EXPECT_EQ(u'\n', broken[i]);
                ++inserted;
            }
        }
        EXPECT_EQ(Narrow(text), Narrow(restored));
        EXPECT_LE(inserted, text.size()) << "at most one break per character";
    }
}

TEST(AppLineBreaking, ALayoutThatIgnoresBreaksStillEnds)
{
    // A generator that always reports the same line starts, whatever was inserted.
    const std::u16string broken = App::LineBreakText_BreakLinesWith(
        u"abcdef", {u'd'}, {}, [](const std::u16string&) { return std::vector<int32_t>{0, 3}; });
    // Six characters with at most one break each make 12, the bound for both results.
    EXPECT_LE(broken.size(), 12u);
    // These starts are out of order and out of range: 5, then 0, then nine past the end of a text
    // that grows with each break. The walk has to end without relying on a sorted layout.
    const std::u16string backwards = App::LineBreakText_BreakLinesWith(
        u"abcdef", {u'a', u'b'}, {u'f'}, [](const std::u16string& t) { return std::vector<int32_t>{5, 0, static_cast<int32_t>(t.size()) + 9}; });
    EXPECT_LE(backwards.size(), 12u);
}

class AppTextStyles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        for (int i = 0; i < 5; ++i)
        {
            // Engine objects that compare unequal to null; their native side is never reached.
            m_Fonts[i] = reinterpret_cast<ZolvaEngine::Font*>(kavrin_object_new(ZolvaEngine_Font));
            // The address doubles as the font's identity in the expectations: index 2 gets 0x3000,
            // and F(0x3000) finds it again as 0x3000 / 0x1000 - 1.
            m_Fonts[i]->base.m_CachedPtr = 0x1000 * (i + 1);
        }
    }

    // Fonts by their stand-in native address: 0x1000 the style's, 0x2000 and 0x3000 the first and
    // second languages', 0x4000 and 0x5000 the registry's fallbacks.
    ZolvaEngine::Font* F(uintptr_t address) { return m_Fonts[address / 0x1000 - 1]; }
    // A missing font reads as 0, an address that none of the five fonts has.
    static uintptr_t Address(ZolvaEngine::Font* font) { return font != nullptr ? static_cast<uintptr_t>(font->base.m_CachedPtr) : 0; }
    ZolvaEngine::Font* m_Fonts[5] = {};

    // Sizes come from the test and the three fonts are the same each time, so a test that needs a
    // missing font clears the field afterwards.
    App::TextStyle* Style(int32_t size, int32_t first, int32_t second, int32_t third)
    {
        auto* style = reinterpret_cast<App::TextStyle*>(kavrin_object_new(App_TextStyle));
        style->fontSize = size;
        style->fontSizeFirst = first;
        style->fontSizeSecond = second;
        style->fontSizeThird = third;
        style->font = F(0x1000);
        style->fontFirst = F(0x2000);
        style->fontSecond = F(0x3000);
        return style;
    }
};

TEST_F(AppTextStyles, TheStyleChoosesFontAndSizeByLanguage)
{
    struct Case
    {
        const char16_t* language;
        // The first three are the style's sizes for its three special languages; argument is the
        // size the language pack brings. A 0 means not set in each of them.
        int32_t first, second, third, argument;
        uintptr_t font;
        int32_t size;
    };
    const Case cases[] = {
        {u"ja", 14, 0, 0, 9, 0x2000, 14},   // its own size
        {u"ja", 0, 0, 0, 9, 0x2000, 9},     // else the language pack's
        {u"ja", 0, 0, 0, 0, 0x2000, 20},    // else the style's size
        {u"zh", 0, 0, 0, 9, 0x3000, 9},
        {u"zh", 0, 0, 0, 0, 0x3000, 20},
        {u"zh", 0, 16, 0, 9, 0x3000, 16},
        {u"de", 0, 0, 11, 9, 0x1000, 11},   // the third language ignores the pack
        {u"de", 0, 0, 0, 9, 0x1000, 20},
        {u"en", 14, 16, 11, 9, 0x1000, 20}, // any other language: the style's own
    };
    for (const Case& c : cases)
    {
        // The style's own size is 20 in every case, so an expected 20 means that neither a
        // per-language size nor the pack's was taken.
        const App::StyleFontChoice choice = App::TextStyle_FontFor(Style(20, c.first, c.second, c.third), c.language, c.argument);
        EXPECT_EQ(c.font, Address(choice.font)) << std::string(c.language, c.language + 2);
        EXPECT_EQ(c.size, choice.size) << std::string(c.language, c.language + 2);
    }
}

TEST_F(AppTextStyles, WakePreparationFillsFallbackFontsAndGrowsSetSizesOnTablets)
{
    auto* registry = reinterpret_cast<App::TextStyleRegistry*>(kavrin_object_new(App_TextStyleRegistry));
    registry->tabletSizeIncrease = 4;
    registry->fallbackFontFirst = F(0x4000);
    registry->fallbackFontSecond = F(0x5000);

    App::TextStyle* tablet = Style(20, 0, 12, 0);
    tablet->fontFirst = nullptr;
    App::TextStyleRegistry_PrepareStyle(registry, tablet, true);
    // The increase of 4 is added to sizes that are set: 20 becomes 24 and 12 becomes 16. A 0 has
    // to stay 0, because 4 would then count as a real size for that language.
    EXPECT_EQ(24, tablet->fontSize);
    EXPECT_EQ(0, tablet->fontSizeThird) << "an unset size stays unset";
    EXPECT_EQ(0, tablet->fontSizeFirst);
    EXPECT_EQ(16, tablet->fontSizeSecond);
    EXPECT_EQ(0x4000u, Address(tablet->fontFirst)) << "the missing font takes the fallback";
    EXPECT_EQ(0x3000u, Address(tablet->fontSecond)) << "a font that is there stays";

    // keepSizeOnTablet exempts the style although the tablet flag passed below is true.
    App::TextStyle* kept = Style(20, 0, 0, 0);
    kept->keepSizeOnTablet = true;
    App::TextStyleRegistry_PrepareStyle(registry, kept, true);
    EXPECT_EQ(20, kept->fontSize);

    App::TextStyle* phone = Style(20, 0, 0, 0);
    App::TextStyleRegistry_PrepareStyle(registry, phone, false);
    EXPECT_EQ(20, phone->fontSize);
}

TEST_F(AppTextStyles, OnlyTheFirstLanguagePackOfALanguageCounts)
{
    auto* packs = reinterpret_cast<kavrin::List<App::LanguageFont*>*>(kavrin_object_new(List_AppLanguageFont));
    App::LanguageFont* en = App::LanguageFont_NewFor(kavrin_string_new("en"), 10);
    // The first German pack has size 0 on purpose: a look-up that passed over packs without a size
    // would return the second one.
    App::LanguageFont* de1 = App::LanguageFont_NewFor(kavrin_string_new("de"), 0);
    App::LanguageFont* de2 = App::LanguageFont_NewFor(kavrin_string_new("de"), 30);
    kavrin::list_detail::Add(packs, en);
    kavrin::list_detail::Add(packs, de1);
    kavrin::list_detail::Add(packs, de2);
    EXPECT_EQ(de1, App::LanguageFont_FirstFor(packs, kavrin_string_new("de")));
    EXPECT_EQ(en, App::LanguageFont_FirstFor(packs, kavrin_string_new("en")));
    EXPECT_EQ(nullptr, App::LanguageFont_FirstFor(packs, kavrin_string_new("fr")));
    EXPECT_EQ(nullptr, App::LanguageFont_FirstFor(nullptr, kavrin_string_new("de")));
    App::LanguageFont* plain = App::LanguageFont_New();
    EXPECT_EQ("", scripttest::Utf8(plain->code));
    EXPECT_EQ(0, plain->fontSize);
}
}

namespace AppTextRulesTests
{
TEST_F(AppTextStyles, TheRegistryRefusesATwiceNamedStyleAndAnUnknownName)
{
    // The registry is a singleton, so it is reset before each Awake in this test and once more at
    // the end, to leave nothing for later tests.
    App::SingletonBehaviour_ResetForTests<App::TextStyleRegistry>();
    auto* registry = reinterpret_cast<App::TextStyleRegistry*>(kavrin_object_new(App_TextStyleRegistry));
    registry->styles = reinterpret_cast<kavrin::ArrayOf<App::TextStyle*>*>(kavrin_array_new(App_TextStyle, 2));
    (*registry->styles)[0] = Style(20, 0, 0, 0);
    (*registry->styles)[0]->name = kavrin_string_new("Title");
    (*registry->styles)[1] = Style(12, 0, 0, 0);
    (*registry->styles)[1]->name = kavrin_string_new("Body");
    // Awake comes before the look-ups because Lookup finds styles through what Awake prepared from
    // the array.
    scripttest::Invoke<void>(scripttest::FindMember(App_TextStyleRegistry, "Awake", {}), registry);
    kavrin::Method* lookup = scripttest::FindMember(App_TextStyleRegistry, "Lookup", {"name"});
    EXPECT_EQ((*registry->styles)[1], scripttest::Invoke<App::TextStyle*>(lookup, registry, kavrin_string_new("Body")));
    const scripttest::Raised unknown = scripttest::RaisedBy([&] { scripttest::Invoke<App::TextStyle*>(lookup, registry, kavrin_string_new("Caption")); });
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", unknown.type);

    // The same registry wakes again, now with both styles called "Title"; the duplicate raises an
    // error instead of one style hiding the other.
    App::SingletonBehaviour_ResetForTests<App::TextStyleRegistry>();
    (*registry->styles)[1]->name = kavrin_string_new("Title");
    const scripttest::Raised twice = scripttest::RaisedBy([&] { scripttest::Invoke<void>(scripttest::FindMember(App_TextStyleRegistry, "Awake", {}), registry); });
    EXPECT_EQ("System.ArgumentException", twice.type);
    App::SingletonBehaviour_ResetForTests<App::TextStyleRegistry>();
}
}
