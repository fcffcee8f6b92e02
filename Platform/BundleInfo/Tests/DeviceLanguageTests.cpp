// The device's preferred languages: the shell's list option (limits exactly at and one past them)
// and the reduction of a tag to the code the application compares.

#include "Platform/BundleInfo/BundleInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zplatform;

TEST(DeviceLanguages, TagsReduceToTheirPrimaryCodeWithTheTwoAdjustments)
{
    // Rows cover each cut and each adjustment. "sr-Latn_RS" is cut at the hyphen and leaves "sr"
    // at once; "pt_BR" has no hyphen and is cut at the underscore. "zh_TW" gives "zhs" because the
    // script subtag decides, not the region. A tag that starts with a separator reduces to an
    // empty code.
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"},       {"de-AT", "de"},         {"pt_BR", "pt"},  {"sr-Latn_RS", "sr"}, {"zh-Hant-TW", "zh"},
        {"zh-Hans", "zhs"}, {"zh", "zhs"},           {"zh_TW", "zhs"}, {"nb-NO", "no"},      {"nb", "no"},
        {"", ""},           {"-", ""},               {"_x", ""},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(code, ReduceLanguageTag(tag)) << tag;
}

TEST(DeviceLanguages, TheFirstPreferredOfferedLanguageWinsElseTheFallback)
{
    const std::vector<std::string> offered = {"en", "de"};
    // "fr" is not offered, so the search moves on to "de-CH", which reduces to "de" and wins
    // before "en" is reached.
    EXPECT_EQ("de", PreferredLanguageAmong({"fr-CA", "de-CH", "en"}, offered, "en"));
    EXPECT_EQ("en", PreferredLanguageAmong({"en_GB", "de"}, offered, "en"));
    EXPECT_EQ("en", PreferredLanguageAmong({"fr", "it"}, offered, "en"));
    // The fallback is returned as given, even though "xx" is not among the offered codes.
    EXPECT_EQ("xx", PreferredLanguageAmong({}, offered, "xx"));
    EXPECT_EQ("xx", PreferredLanguageAmong({"de"}, {}, "xx"));
}

TEST(DeviceLanguages, TheListOptionSplitsTrimsAndKeepsAtMostTheLimit)
{
    std::vector<std::string> tags;
    size_t dropped = 0;
    std::string problem;
    ASSERT_TRUE(ParseLanguageList(" de , en,,fr-FR ", tags, dropped, problem)) << problem;
    EXPECT_EQ((std::vector<std::string>{"de", "en", "fr-FR"}), tags);
    EXPECT_EQ(0u, dropped);

    std::string atLimit;
    for (size_t i = 0; i < kMaxPreferredLanguages; ++i)
        atLimit += (i ? ",t" : "t") + std::to_string(i);
    ASSERT_TRUE(ParseLanguageList(atLimit, tags, dropped, problem));
    // The vector still held three tags from the first call, so a count of exactly 64 also shows
    // that the output is replaced, not appended to.
    EXPECT_EQ(kMaxPreferredLanguages, tags.size());
    EXPECT_EQ(0u, dropped);
    ASSERT_TRUE(ParseLanguageList(atLimit + ",last", tags, dropped, problem));
    EXPECT_EQ(kMaxPreferredLanguages, tags.size());
    EXPECT_EQ(1u, dropped);
    // Tags are numbered from t0, so t63 is the 64th; the cut takes tags from the end and keeps the
    // device's order of preference.
    EXPECT_EQ("t63", tags.back());
}

TEST(DeviceLanguages, TheListOptionRefusesBadTags)
{
    std::vector<std::string> tags;
    size_t dropped = 0;
    std::string problem;
    const std::string longest(kMaxLanguageTagLength, 'a');
    EXPECT_TRUE(ParseLanguageList(longest, tags, dropped, problem)) << "exactly at the length limit";
    EXPECT_FALSE(ParseLanguageList(longest + "a", tags, dropped, problem)) << "one past it";
    // The message quotes just the first 35 characters of the tag, followed by dots.
    EXPECT_EQ("the language tag '" + longest + "...' is longer than 35 characters", problem);
    EXPECT_FALSE(ParseLanguageList("de,../x", tags, dropped, problem));
    EXPECT_EQ("the language tag '../x' may hold only letters, digits, '-' and '_'", problem);
    // Empty tags are dropped without complaint, but a list that has nothing left is an error.
    EXPECT_FALSE(ParseLanguageList(" , ,", tags, dropped, problem));
    EXPECT_EQ("no language is given", problem);
    EXPECT_FALSE(ParseLanguageList("", tags, dropped, problem));
}
