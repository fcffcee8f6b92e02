// The builder's language resources: text tables are refused for malformed XML and for missing,
// empty or repeated keys (with the file, line and key); the [Localizer] section becomes the data
// asset's fields, and its mistakes are refused with the key that holds them.

#include "Tools/ContentBuilder/LocalizerContent.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace LocalizerContentTests
{
using ContentBuilder::CheckTextTable;
using ContentBuilder::LocalizerDataJSON;

// Feeds CheckTextTable and LocalizerDataJSON from tables of inputs and compares both the verdict
// and the exact error text. CheckTextTable gets a file name and the XML as a string, so no file is
// read here. LocalizerDataJSON gets the section as a key and value map and fills a JSON string.
// Both report through an error string that must stay empty when the input is accepted.
TEST(LocalizerContent, TextTablesWithBadKeysOrMarkupAreRefused)
{
    struct Case
    {
        const char* xml;
        const char* error;   // empty: accepted
    };
    // The line in a message counts newlines before the entry: two of them ahead of the empty key
    // give t.xml:3. For a repeated key it is the line of the second entry.
    const Case cases[] = {
        {"<texts><text key=\"a\">A</text><group><text key=\"b\">B &amp; C</text></group></texts>", ""},
        {"<texts><text key=\"a\">A</text>\n<text key=\"a\">again</text></texts>", "t.xml:2: the key 'a' is given twice"},
        {"<texts>\n\n<text key=\"\">empty</text></texts>", "t.xml:3: an entry without a key"},
        {"<texts><text>none</text></texts>", "t.xml:1: an entry without a key"},
        {"<texts><other key=\"a\"/><text key=\"a\">A</text></texts>", ""},   // only entries count
        {"<texts><text key=\"a\">A</texts>", "t.xml:1: not well-formed XML: Opening and ending tag mismatch: text line 1 and texts"},
    };
    for (const Case& c : cases)
    {
        // A fresh string for each case, so text left by an earlier refusal cannot satisfy this
        // one.
        std::string error;
        const bool accepted = CheckTextTable("t.xml", c.xml, &error);
        EXPECT_EQ(c.error[0] == '\0', accepted) << c.xml;
        // The std::string operand makes this a comparison of characters, not pointers. For
        // accepted cases it also proves that no message was written.
        EXPECT_EQ(c.error, error) << c.xml;
    }
    // libxml2 words the reason; the builder names the file and the line before it.
    for (const char* malformed : {"", "<texts>", "\xff\xfe\x01 binary", "<texts><text key=\"a\">&undefined;</text></texts>"})
    {
        std::string error;
        EXPECT_FALSE(CheckTextTable("t.xml", malformed, &error)) << malformed;
        // Position 0, not merely found: the file name has to open the message.
        EXPECT_EQ(0u, error.find("t.xml:")) << error;
        EXPECT_NE(std::string::npos, error.find(": not well-formed XML: ")) << error;
    }
}

TEST(LocalizerContent, TheSectionBecomesTheDataAssetsFieldsInMenuOrder)
{
    // The map sorts its keys, so the order of the languages in the result can only come from the
    // value "en, de".
    const std::map<std::string, std::string> section = {
        {"languages", "en, de"},      {"name.de", "Deutsch"},     {"bold.de", "0"},
        {"font.de", "18, DejaVuSans"}, {"noLineStart.de", ")\"!"}, {"noLineEnd.de", "("},
    };
    std::string json, error;
    ASSERT_TRUE(LocalizerDataJSON(section, json, &error)) << error;
    // With no settings of its own, en shows its code as its name, allows bold, and has no entry
    // under fonts or lineBreakRules. The quote in noLineStart must come out escaped.
    EXPECT_EQ("{\"languages\":[{\"code\":\"en\",\"displayName\":\"en\",\"boldAllowed\":true},"
              "{\"code\":\"de\",\"displayName\":\"Deutsch\",\"boldAllowed\":false}],"
              "\"fonts\":[{\"code\":\"de\",\"fontSize\":18,\"fontName\":\"DejaVuSans\"}],"
              "\"lineBreakRules\":[{\"code\":\"de\",\"noLineStart\":\")\\\"!\",\"noLineEnd\":\"(\"}]}",
              json);
}

TEST(LocalizerContent, SectionMistakesAreRefusedWithTheirKey)
{
    struct Case
    {
        std::map<std::string, std::string> section;
        const char* error;
    };
    // Each case breaks one rule, so the expected text is not dependent on which check runs first.
    const Case cases[] = {
        {{}, "[Localizer] lists no languages (languages = en, de)"},
        {{{"languages", "en, ../x"}}, "[Localizer] languages: '../x' is not a language code (letters, digits, '_' and '-')"},
        {{{"languages", "en, en"}}, "[Localizer] languages: 'en' is offered twice"},
        {{{"languages", "en"}, {"name.fr", "Francais"}}, "[Localizer] name.fr: not a setting of an offered language"},
        {{{"languages", "en"}, {"colour.en", "1"}}, "[Localizer] colour.en: not a setting of an offered language"},
        {{{"languages", "en"}, {"bold.en", "yes"}}, "[Localizer] bold.en: 'yes' is not 0 or 1"},
        {{{"languages", "en"}, {"font.en", "301, Sans"}}, "[Localizer] font.en: '301, Sans' is not <size 0 to 300>, <font name>"},
        {{{"languages", "en"}, {"font.en", "12"}}, "[Localizer] font.en: '12' is not <size 0 to 300>, <font name>"},
    };
    for (const Case& c : cases)
    {
        std::string json, error;
        EXPECT_FALSE(LocalizerDataJSON(c.section, json, &error)) << c.error;
        EXPECT_EQ(c.error, error);
    }
    // 300 is accepted here and 301 is refused above, which pins the limit from both sides.
    std::string json, error;
    EXPECT_TRUE(LocalizerDataJSON({{"languages", "en"}, {"font.en", "300, Sans"}}, json, &error)) << "exactly at the size limit";
}
}
