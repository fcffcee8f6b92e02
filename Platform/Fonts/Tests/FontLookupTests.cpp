#include "Platform/Fonts/FontLookup.h"

#include <gtest/gtest.h>

using namespace zplatform;

TEST(FontLookup, FindsTheFamilyWithTheAskedTraits)
{
    FontMatch regular = FindSystemFont("DejaVu Sans", false, false);
    ASSERT_TRUE(regular.found) << "fonts-dejavu-core is installed by tools/setup.sh";
    EXPECT_EQ("DejaVu Sans", regular.familyName);
    EXPECT_FALSE(regular.bold);
    EXPECT_FALSE(regular.italic);
    EXPECT_NE(std::string::npos, regular.filePath.find(".ttf"));

    FontMatch boldItalic = FindSystemFont("DejaVu Sans", true, true);
    ASSERT_TRUE(boldItalic.found);
    EXPECT_TRUE(boldItalic.bold);
    EXPECT_TRUE(boldItalic.italic);
    EXPECT_NE(regular.filePath, boldItalic.filePath);
}

TEST(FontLookup, AnUnknownFamilyIsNotFoundAndGivesEmptyFields)
{
    FontMatch none = FindSystemFont("No Such Family Zolva", true, false);
    EXPECT_FALSE(none.found);
    EXPECT_EQ("", none.filePath);
    EXPECT_EQ("", none.familyName);
    EXPECT_FALSE(none.bold);
    EXPECT_FALSE(FindSystemFont("", false, false).found);
    EXPECT_FALSE(GetFallbackFontNames().empty());
}

TEST(FontLookup, LookupsMadeWhileTheConfigurationLoadsAheadWaitForIt)
{
    LoadConfigurationAhead();
    LoadConfigurationAhead(); // one load at a time: the second call finds it under way
    const std::vector<std::string> fallbacks = GetFallbackFontNames();
    EXPECT_TRUE(FindSystemFont("DejaVu Sans", false, false).found);
    FinishLoadingAhead();
    FinishLoadingAhead(); // nothing left to wait for
    EXPECT_FALSE(fallbacks.empty());
    EXPECT_EQ(fallbacks, GetFallbackFontNames());
    // A later run of the shell in the same process loads ahead again (the configuration is kept).
    LoadConfigurationAhead();
    FinishLoadingAhead();
    EXPECT_EQ(fallbacks, GetFallbackFontNames());
}
