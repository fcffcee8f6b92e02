#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    struct VersionParseCase
    {
        const char* text;
        EngineVersion expected;
        const char* error;   // null when the text parses cleanly
    };

    const char* const kSeparatorError = "Invalid version provided - separator (.) or end of string expected, got ";
    const char* const kDigitError = "Invalid version provided - number digit(0 - 9) or end of string expected, got ";
    const char* const kReleaseError = "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got ";

    TEST(EngineVersionTest, ParseTable)
    {
        const VersionParseCase cases[] = {
            { "2018.2.8f1", EngineVersion(2018, 2, 8, 2, 1), nullptr },
            { "2018.2", EngineVersion(2018, 2, 0, 2, 0), nullptr },
            { "5.0.0a1", EngineVersion(5, 0, 0, 0, 1), nullptr },
            { "2018.2.8x5", EngineVersion(2018, 2, 8, 4, 0), nullptr },
            { "2017.4.1B12", EngineVersion(2017, 4, 1, 1, 12), nullptr },
            { "2017.4.1p3", EngineVersion(2017, 4, 1, 3, 3), nullptr },
            { "2017.4.1P", EngineVersion(2017, 4, 1, 3, 0), nullptr },
            { "2018.2.8f1 (trailing text)", EngineVersion(2018, 2, 8, 2, 1), nullptr },
            { "", EngineVersion(0, 0, 0, 2, 0), nullptr },
            { "7", EngineVersion(7, 0, 0, 2, 0), nullptr },
            { "2018-2", EngineVersion(2018, 0, 0, 0, 0), "-" },
            { "2018.2.8q1", EngineVersion(2018, 2, 8, 0, 0), "q" },
            { "v2018", EngineVersion(0, 0, 0, 0, 0), "v" },
            { "2018.x", EngineVersion(2018, 0, 0, 0, 0), "x" },
            { "2018.2.8fz", EngineVersion(2018, 2, 8, 2, 0), "z" },
        };
        for (const VersionParseCase& c : cases)
        {
            LogCapture log;
            const EngineVersion v = EngineVersion::Parse(c.text);
            EXPECT_EQ(c.expected.major, v.major) << c.text;
            EXPECT_EQ(c.expected.minor, v.minor) << c.text;
            EXPECT_EQ(c.expected.patch, v.patch) << c.text;
            EXPECT_EQ(c.expected.releaseType, v.releaseType) << c.text;
            EXPECT_EQ(c.expected.revision, v.revision) << c.text;
            if (c.error == nullptr)
                log.ForbidAll();
            else
                EXPECT_EQ(1u, log.Count(kLogTypeError)) << c.text;
        }
    }

    TEST(EngineVersionTest, ErrorTextsNameTheExpectedItemAndTheCharacter)
    {
        {
            LogCapture log;
            EngineVersion::Parse("2018-2");
            log.Expect(kLogTypeError, std::string(kSeparatorError) + "-").Mode(kLogModeError).File("EngineVersion.cpp");
        }
        {
            LogCapture log;
            EngineVersion::Parse("2018.x");
            log.Expect(kLogTypeError, std::string(kDigitError) + "x");
        }
        {
            LogCapture log;
            EngineVersion::Parse("2018.2.8q1");
            log.Expect(kLogTypeError, std::string(kReleaseError) + "q");
        }
    }

    TEST(EngineVersionTest, CompareTable)
    {
        struct Case { EngineVersion a, b; bool less; };
        const Case cases[] = {
            { EngineVersion(2018, 2, 8, 2, 1), EngineVersion(5, 0, 0, 0, 1), false },
            { EngineVersion(5, 0, 0, 0, 1), EngineVersion(2018, 2, 8, 2, 1), true },
            { EngineVersion(2018, 2, 8, 1, 9), EngineVersion(2018, 2, 8, 2, 1), true },
            { EngineVersion(2018, 2, 8, 2, 1), EngineVersion(2018, 2, 8, 2, 1), false },
            { EngineVersion(2018, 2, 8, 2, 0), EngineVersion(2018, 2, 8, 2, 1), true },
            { EngineVersion(2018, 1, 9, 3, 9), EngineVersion(2018, 2, 0, 0, 0), true },
            { EngineVersion(2018, 2, 7, 4, 9), EngineVersion(2018, 2, 8, 0, 0), true },
            { EngineVersion(2018, 2, 8, 2, 1), EngineVersion(2018, 2, 7, 2, 9), false },
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.less, c.a < c.b) << c.a.major << "." << c.a.minor << "." << c.a.patch << "/" << c.a.releaseType << "/" << c.a.revision;
    }

    TEST(EngineVersionTest, TheEngineKnowsItsOwnVersion)
    {
        EXPECT_STREQ("2018.2/release", GetEngineBranch());
        EXPECT_STREQ("2018.2.8f1 (ae1180820377)", GetEngineFullVersion());
        EXPECT_TRUE(CurrentEngineVersion == EngineVersion(2018, 2, 8, 2, 1));
        EXPECT_TRUE(CurrentEngineVersion == EngineVersion::Parse(GetEngineVersionText()));
        // Build settings below 5.0.0a1 are refused.
        EXPECT_FALSE(CurrentEngineVersion < EngineVersion::Parse("5.0.0a1"));
    }
}
