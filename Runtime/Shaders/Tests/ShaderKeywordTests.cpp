// Keyword sets and their strings: splitting at spaces, names sorted by bytes, joining, the
// built-in indices, and strings long enough to leave the stack buffer.

#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::string KeywordString(const ShaderKeywordSet& set)
    {
        core::string text;
        ShaderKeywordSetToString(set, text);
        return std::string(text.c_str(), text.size());
    }

    // Starts from a set holding another keyword, so a result that kept it shows a missing clear.
    ShaderKeywordSet KeywordSetOf(const std::string& text)
    {
        ShaderKeywordSet set;
        set.Enable(kShaderKeywordEditorVisualization);
        ShaderKeywordSetFromString(text.c_str(), text.size(), set);
        return set;
    }
}

TEST(ShaderKeywords, BuiltinKeywordsHoldTheirTableIndicesBothWays)
{
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0}, {"DIRECTIONAL", 1}, {"SHADOWS_SCREEN", 6}, {"LIGHTMAP_ON", 11}, {"FOG_EXP2", 19}, {"_EMISSION", 20},
                 {"ZOLVA_HDR_ON", 23}, {"INSTANCING_ON", 25}, {"ZOLVA_SINGLE_PASS_STEREO", 27}, {"EDITOR_VISUALIZATION", 32}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.index, GetShaderKeywordIndex(c.name)) << c.name;
        EXPECT_STREQ(c.name, GetShaderKeywordName(c.index)) << c.index;
    }
}

TEST(ShaderKeywords, StringsSplitAtSpacesOnlyAndSkipEmptyPieces)
{
    EXPECT_TRUE(KeywordSetOf("").IsEmpty());
    EXPECT_TRUE(KeywordSetOf("   ").IsEmpty());

    const ShaderKeywordSet two = KeywordSetOf("  FOG_LINEAR  SHADOWS_SOFT ");
    EXPECT_EQ(2, two.Count());
    EXPECT_TRUE(two.IsEnabled(kShaderKeywordFogLinear));
    EXPECT_TRUE(two.IsEnabled(kShaderKeywordShadowsSoft));

    // A tab is part of a name, not a separator.
    const ShaderKeywordSet tab = KeywordSetOf("FOG_EXP\tPOINT");
    EXPECT_EQ(1, tab.Count());
    EXPECT_FALSE(tab.IsEnabled(kShaderKeywordFogExp));
    EXPECT_FALSE(tab.IsEnabled(kShaderKeywordPoint));
}

TEST(ShaderKeywords, SetsBecomeNamesSortedByBytesNotByIndex)
{
    ShaderKeywordSet set;
    set.Enable(kShaderKeywordSpot);
    set.Enable(kShaderKeywordDirectional);
    EXPECT_EQ("DIRECTIONAL SPOT", KeywordString(set));

    EXPECT_EQ("", KeywordString(ShaderKeywordSet()));

    // Upper-case letters sort before "_" and "_" before lower case; a prefix sorts first.
    const int lower = GetShaderKeywordIndex("fog_test_lower");
    set.Reset();
    set.Enable(lower);
    set.Enable(kShaderKeywordEmission);
    set.Enable(kShaderKeywordFogExp2);
    set.Enable(kShaderKeywordFogExp);
    EXPECT_EQ("FOG_EXP FOG_EXP2 _EMISSION fog_test_lower", KeywordString(set));

    std::vector<core::string> names;
    ShaderKeywordSetToNames(set, names);
    ASSERT_EQ(4u, names.size());
    EXPECT_STREQ("FOG_EXP", names[0].c_str());

    // The string reads back as the same set.
    const std::string text = KeywordString(set);
    EXPECT_EQ(set, KeywordSetOf(text));
}

TEST(ShaderKeywords, JoinPutsOneSpaceBetweenNamesAndResetsTheOutput)
{
    core::string out("stale", kMemString);
    JoinShaderKeywordNames({}, out);
    EXPECT_STREQ("", out.c_str());
    JoinShaderKeywordNames({core::string("B", kMemString), core::string("A", kMemString), core::string("", kMemString)}, out);
    EXPECT_STREQ("B A ", out.c_str()) << "names are joined in list order, an empty name still gets its separator";
}

TEST(ShaderKeywords, LongStringsGiveTheSameSetAsShortOnes)
{
    // Over 2000 bytes the scratch copy comes from the temporary allocator instead of the stack.
    for (size_t padding : {1990u, 1998u, 1999u, 2000u, 5000u})
    {
        const std::string text = std::string(padding, ' ') + "POINT_COOKIE";
        const ShaderKeywordSet set = KeywordSetOf(text);
        EXPECT_EQ(1, set.Count()) << padding;
        EXPECT_TRUE(set.IsEnabled(kShaderKeywordPointCookie)) << padding;
    }
}

TEST(ShaderKeywords, SetBitsAreIndependentAcrossWords)
{
    ShaderKeywordSet set;
    for (int index : {0, 63, 64, 127, 128, 255})
        set.Enable(index);
    EXPECT_EQ(6, set.Count());
    EXPECT_EQ(0x8000000000000001ull, set.bits[0]);
    EXPECT_EQ(0x8000000000000000ull, set.bits[3]);
    set.Disable(64);
    EXPECT_FALSE(set.IsEnabled(64));
    EXPECT_TRUE(set.IsEnabled(63));
    EXPECT_TRUE(set.IsEnabled(127));
    EXPECT_EQ(5, set.Count());
}
