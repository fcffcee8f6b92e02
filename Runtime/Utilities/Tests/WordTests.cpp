/*
 * Pins down the text helpers by exact results, mostly with tables of input and expected output.
 * Strings and arrays of the engine's types are converted to standard ones first, so that gtest can
 * compare and print them. Besides the text itself, several cases check which memory label a result
 * carries, how much capacity it reserves and how many characters were consumed. The limits, such
 * as truncation, saturation and the number of placeholders, are tested on or just beyond their
 * edges.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Copies by size rather than up to a terminator, so a wrong length shows up in the comparison.
    std::string WordStr(const core::string& s) { return std::string(s.c_str(), s.size()); }

    std::vector<std::string> Parts(const dynamic_array<core::string>& parts)
    {
        std::vector<std::string> result;
        for (const core::string& part : parts)
            result.push_back(WordStr(part));
        return result;
    }
}

TEST(Word, FormatStringCutsAt10239Characters)
{
    // Well beyond the formatting buffer of 10240 bytes, one of which goes to the terminator.
    std::string big(20000, 'x');
    core::string formatted = FormatString("%s", big.c_str());
    EXPECT_EQ(10239u, formatted.size());
    EXPECT_EQ(std::string(10239, 'x'), WordStr(formatted));
    // The result has to carry the string label that VFormatString passes, and this is its
    // identifier.
    EXPECT_EQ(68, formatted.get_memory_label().identifier);
    EXPECT_EQ("7 apples and 2.50", WordStr(FormatString("%d %s and %.2f", 7, "apples", 2.5)));
    EXPECT_EQ("same", WordStr(FormatStringC("%s", "same")));
}

TEST(Word, SnprintfTruncatedTerminatesAndReportsTheCut)
{
    char buffer[8];
    // A cut is reported as the buffer size, 8, although seven characters were stored; 3 in the
    // next call is a true length, as it is below the size.
    EXPECT_EQ(8, SnprintfTruncated(buffer, sizeof(buffer), "%s", "0123456789"));
    EXPECT_STREQ("0123456", buffer);
    EXPECT_EQ(3, SnprintfTruncated(buffer, sizeof(buffer), "%d", 123));
    EXPECT_STREQ("123", buffer);
}

TEST(Word, NumberToText)
{
    // The extreme values matter here: the minimum of a signed type has no positive counterpart,
    // and the 64-bit ones give the longest integer texts.
    EXPECT_EQ("-2147483648", WordStr(IntToString(INT32_MIN)));
    EXPECT_EQ("4294967295", WordStr(UnsignedIntToString(UINT32_MAX)));
    EXPECT_EQ("-9223372036854775808", WordStr(Int64ToString(INT64_MIN)));
    EXPECT_EQ("18446744073709551615", WordStr(UInt64ToString(UINT64_MAX)));
    EXPECT_EQ("1.500000", WordStr(DoubleToString(1.5)));
    // This text has over 300 characters, which forces the number formatter out of its small buffer
    // and onto the path FormatString uses.
    EXPECT_EQ(WordStr(FormatString("%f", 1e300)), WordStr(DoubleToString(1e300)));
    EXPECT_EQ("12", WordStr(UIntToString(12)));
}

TEST(Word, FormatBytesTable)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    // Rows sit on both sides of each change of unit. The switch comes at half the next unit, so
    // 511 stays in bytes and 512 becomes 0.5 KB.
    const Case cases[] = {
        { -1, "Unknown" },
        { 0, "0 B" },
        { 511, "511 B" },
        { 512, "0.5 KB" },
        { 1536, "1.5 KB" },
        { 524287, "512.0 KB" },
        { 524288, "0.5 MB" },
        { 268435456, "256.0 MB" },
        { 536870911, "512.0 MB" },
        { 536870912, "0.50 GB" },
        { 1610612736, "1.50 GB" },
        { 1073741823, "1.00 GB" }, // whole megabytes: 1023 / 1024
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, WordStr(FormatBytes(c.bytes))) << c.bytes;
}

TEST(Word, FormatWithPlaceholdersTable)
{
    // With two arguments, {2} is a digit without an argument and is copied through unchanged. The
    // null pointer ends the argument list.
    EXPECT_EQ("a-b-{2}", WordStr(FormatWithPlaceholders("{0}-{1}-{2}", "a", "b", (const char*)nullptr)));
    EXPECT_EQ("{0}", WordStr(FormatWithPlaceholders("{{0}}", "x", (const char*)nullptr)));
    // A placeholder that does not start with a digit disappears.
    EXPECT_EQ("ab", WordStr(FormatWithPlaceholders("a{x}b", "x", (const char*)nullptr)));
    // Without arguments the message is returned as it stands, so even the doubled brace is not
    // collapsed.
    EXPECT_EQ("unchanged {0} {{", WordStr(FormatWithPlaceholders("unchanged {0} {{", (const char*)nullptr)));
    EXPECT_EQ("y and y", WordStr(FormatWithPlaceholders("{1} and {12}", "x", "y", (const char*)nullptr))); // one digit counts
    EXPECT_EQ("start ", WordStr(FormatWithPlaceholders("start {0", "x", (const char*)nullptr))); // unclosed brace ends the output
    EXPECT_EQ("}x", WordStr(FormatWithPlaceholders("}}{0}", "x", (const char*)nullptr)));

    // Ten arguments are taken, an eleventh is ignored; the indexed form takes twenty.
    const char* a[11] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" };
    EXPECT_EQ("9", WordStr(FormatWithPlaceholders("{9}", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], (const char*)nullptr)));
    // The maximum of 1 overrides the 11 arguments supplied, so index 1 counts as having no
    // argument.
    EXPECT_EQ("{1}", WordStr(FormatWithPlaceholdersArray("{1}", a, 11, 1)));
    EXPECT_EQ("3", WordStr(FormatIndexed("{3}", a[0], a[1], a[2], a[3], (const char*)nullptr)));

    // A result of 2000 bytes or more is built in temporary memory.
    std::string longArgument(3000, 'q');
    // 3002 characters, well past the stack buffer.
    core::string longResult = FormatWithPlaceholders("<{0}>", longArgument.c_str(), (const char*)nullptr);
    EXPECT_EQ("<" + longArgument + ">", WordStr(longResult));
}

TEST(Word, StringToIntegerTable)
{
    struct Case
    {
        const char* text;
        int64_t value;
    };
    // Parsing stops at the first character that does not fit: "- 5" gives 0 because white space is
    // skipped before the sign but not after it.
    const Case cases[] = {
        { "  -42abc", -42 },
        { "+", 0 },
        { "", 0 },
        { " \t\n\v\f\r17", 17 },
        { "+12", 12 },
        { "- 5", 0 },
        { "0042", 42 },
        { "x12", 0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ((int32_t)c.value, StringToInt(c.text)) << c.text;
        EXPECT_EQ(c.value, StringToInt64(c.text)) << c.text;
    }
    // Out of range saturates, also far beyond 64 bits.
    EXPECT_EQ(INT32_MAX, StringToInt("2147483648"));
    EXPECT_EQ(INT32_MAX, StringToInt("99999999999"));
    EXPECT_EQ(INT32_MIN, StringToInt("-2147483648"));
    // The magnitude exceeds even 64 bits, so the digit loop saturates first and the clamp to 32
    // bits follows.
    EXPECT_EQ(INT32_MIN, StringToInt("-99999999999999999999999999"));
    EXPECT_EQ(INT64_MAX, StringToInt64("99999999999999999999999999"));
    EXPECT_EQ(INT64_MIN, StringToInt64("-9223372036854775808"));
    // The explicit length ends the number after three digits, although more follow.
    EXPECT_EQ(123, StringToInt("12345", 3));
    EXPECT_EQ(7, StringToInt(core::string(" 7")));
    // Negative input becomes 0 instead of wrapping to a huge unsigned value.
    EXPECT_EQ(0u, StringToUInt64("-5"));
    EXPECT_EQ(0u, StringToUInt64("-"));
    EXPECT_EQ(UINT64_MAX, StringToUInt64(" 18446744073709551615"));
    EXPECT_EQ(5u, StringToUInt64("+5"));
}

TEST(Word, SimpleStringToFloat)
{
    // Starts at a value that no parse can report.
    int length = -1;
    EXPECT_EQ(-1.25f, SimpleStringToFloat("-1.25x", &length));
    EXPECT_EQ(5, length);
    // Exponents are not understood: parsing ends at the 'e' with one character consumed.
    EXPECT_EQ(1.0f, SimpleStringToFloat("1e5", &length));
    EXPECT_EQ(1, length);
    // A trailing point counts as consumed even with no digit after it.
    EXPECT_EQ(3.0f, SimpleStringToFloat("3.", &length));
    EXPECT_EQ(2, length);
    EXPECT_EQ(0.5f, SimpleStringToFloat(".5", &length));
    EXPECT_EQ(2, length);
    EXPECT_FLOAT_EQ(123.456f, SimpleStringToFloat("+123.456"));
}

TEST(Word, HexText)
{
    const unsigned char bytes[] = { 0x00, 0x7f, 0xab, 0xff };
    char text[8];
    // Filling all eight characters first shows that each one is written; there is no room for a
    // terminator and none is expected.
    memset(text, '#', sizeof(text));
    BytesToHexString(bytes, 4, text);
    EXPECT_EQ("007fabff", std::string(text, 8));
    EXPECT_EQ("007fabff", WordStr(BytesToHexString(bytes, 4)));

    unsigned char back[4] = {};
    // Mixed case in the input must decode to the same bytes.
    HexStringToBytes("007FabFF", 4, back);
    EXPECT_EQ(0, memcmp(bytes, back, 4));
}

TEST(Word, ComparisonTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int strCmp;
        int strICmp;
    };
    // The expected values are signs only. The "[" row fixes the direction of folding: '[' is 91
    // and 'a' is 97, so it sorts below letters of either case.
    const Case cases[] = {
        { "abc", "abc", 0, 0 },
        { "abc", "ABC", 1, 0 },
        { "abc", "abd", -1, -1 },
        { "ab", "abc", -1, -1 },
        { "\xe9", "e", 1, 1 }, // unsigned, and no folding beyond A to Z
        { "[", "a", -1, -1 },
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.strCmp, sign(StrCmp(c.a, c.b))) << c.a << " " << c.b;
        EXPECT_EQ(c.strICmp, sign(StrICmp(c.a, c.b))) << c.a << " " << c.b;
    }
    // The result is the difference of the first unequal bytes, not just its sign.
    EXPECT_EQ((int)'c' - (int)'d', StrCmp("abc", "abd"));
    EXPECT_EQ(0, StrNCmp("abcX", "abcY", 3));
    EXPECT_NE(0, StrNCmp("abcX", "abcY", 4));
    // A count beyond both strings is fine because comparison ends at the terminator.
    EXPECT_EQ(0, StrNCmp("ab", "ab", 10));
    EXPECT_EQ(0, StrNICmp("HELLO world", "hello WORLD", 11));
    EXPECT_NE(0, StrNICmp("HELLO", "HELP", 4));
}

TEST(Word, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("filename.tmp", "file"));
    EXPECT_FALSE(BeginsWith("file", "filename"));
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_FALSE(BeginsWith("File", "file"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("File", "fILE"));
    EXPECT_TRUE(EndsWith("archive.tmp", 11, ".tmp", 4));
    // A suffix longer than the text must be refused before any bytes are compared.
    EXPECT_FALSE(EndsWith("tmp", 3, ".tmp", 4));
    EXPECT_FALSE(EndsWith("archive.TMP", ".tmp"));
    EXPECT_TRUE(EndsWithCaseInsensitive("archive.TMP", ".tmp"));
    EXPECT_TRUE(EndsWithCaseInsensitive(core::string("A.Tmp"), ".tmp"));
}

TEST(Word, SearchFunctions)
{
    const char* text = "find the needle in the haystack";
    EXPECT_EQ(text + 9, FindString(text, "needle"));
    EXPECT_EQ(nullptr, FindString(text, "pin"));
    // The match starts at 9 and is 6 long, so 15 is the smallest count that finds it.
    EXPECT_EQ(text + 9, StrNStr(text, "needle", 15));
    EXPECT_EQ(nullptr, StrNStr(text, "needle", 14)) << "must start no later than n - length";
    // An empty pattern matches at the start, even with a count of 0.
    EXPECT_EQ(text, StrNStr(text, "", 0));
    EXPECT_EQ(nullptr, StrNStr("ab", "abc", 2));
    EXPECT_STREQ("b", StrNStr("ab", "b", 100));
    EXPECT_EQ(nullptr, StrNStr("a\0b", "b", 3)) << "stops at the terminator";
    EXPECT_EQ(text + 9, FindSubstringBounded(text, "needle", 31));

    EXPECT_TRUE(HasURLScheme(core::string("https://host/path")));
    EXPECT_TRUE(HasURLScheme("file:///tmp"));
    EXPECT_FALSE(HasURLScheme("://host"));
    // Only letters are accepted before the colon, so the digit ends the scheme too early.
    EXPECT_FALSE(HasURLScheme("h2://host"));
    EXPECT_FALSE(HasURLScheme("http:/host"));
}

TEST(Word, ConcatTrimCopy)
{
    core::string joined = Concat("left", "right");
    EXPECT_EQ("leftright", WordStr(joined));
    EXPECT_TRUE(joined.is_embedded());
    core::string longJoined = Concat(core::string("a long left part "), "and a right part");
    // The parts are 17 and 16 characters long.
    EXPECT_EQ(33u, longJoined.capacity()) << "exactly the combined length";

    core::string source("  \tpadded text\n ", kMemTempAlloc);
    core::string trimmed = Trim(source, " \t\n");
    EXPECT_EQ("padded text", WordStr(trimmed));
    // A trimmed string keeps the label of its source, but a blank one, as below, is created under
    // the default string label.
    EXPECT_EQ(kMemTempAlloc.identifier, trimmed.get_memory_label().identifier);
    core::string blank = Trim(core::string("   ", kMemTempAlloc), " ");
    EXPECT_TRUE(blank.empty());
    EXPECT_EQ(68, blank.get_memory_label().identifier);

    char buffer[6];
    // Here the buffer sets the limit, leaving five characters and the terminator; in the next call
    // the length of 2 does.
    CopyStringTruncated(buffer, "abcdefgh", sizeof(buffer), 8);
    EXPECT_STREQ("abcde", buffer);
    CopyStringTruncated(buffer, "abcdefgh", sizeof(buffer), 2);
    EXPECT_STREQ("ab", buffer);

    EXPECT_EQ("mixed case 42", WordStr(ToLower(core::string("MiXeD CaSe 42"))));
    EXPECT_EQ("MIXED CASE 42", WordStr(ToUpper(core::string("MiXeD CaSe 42"))));
}

TEST(Word, SplitTable)
{
    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<std::string> parts;
    };
    // Runs of delimiters produce no empty pieces. With a limit, the last piece is the untouched
    // rest: after "a" and one comma, ",b,c," remains.
    const Case cases[] = {
        { ",a,,b,c,", 0, { "a", "b", "c" } },
        { ",a,,b,c,", 2, { "a", ",b,c," } },
        { ",a,,b,c,", 3, { "a", "b", "c," } },
        { ",a,,b,c,", 1, { ",a,,b,c," } },
        { "a,b", -1, { "a", "b" } },
        { "", 0, {} },
        { ",,,", 0, {} },
        { "single", 2, { "single" } },
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> parts;
        Split(core::string(c.text), ',', parts, c.maxParts);
        EXPECT_EQ(c.parts, Parts(parts)) << "'" << c.text << "' max " << c.maxParts;
    }
    dynamic_array<core::string> appended;
    // Split adds to the array without clearing it, so this entry must survive in front.
    appended.push_back(core::string("kept"));
    Split("x.y", '.', appended);
    EXPECT_EQ((std::vector<std::string>{ "kept", "x", "y" }), Parts(appended));
    EXPECT_EQ(kMemString.identifier, appended[1].get_memory_label().identifier);
}
