/*
 * Tests the JSON reader by itself: how values of one kind convert to fields of another, what
 * happens with absent members and refused texts, lookup by name in large objects, deep nesting,
 * containers, renamed fields and versions. Most tests build a reader over a short text, transfer
 * into a variable that already holds a recognisable value, and check whether that value was
 * replaced or kept. The last test feeds the reader with the output of JSONWrite.
 */
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Reads member "v" over the initial value, so a result equal to the initial value means that
// nothing was stored. The optional flag reports whether the member was found.
template<class T>
T ReadAs(const std::string& json, T initial, uint32_t meta = 0, bool* read = nullptr)
{
    JSONRead reader(json.c_str());
    T value = initial;
    reader.Transfer(value, "v", meta);
    if (read != nullptr)
        *read = reader.DidReadLastProperty();
    return value;
}

TEST(JSONRead, ConversionTable)
{
    // Text converts like a prefix parse: leading space is skipped and reading stops at the first
    // character that is not part of the number. With no digits at all, as in the next line, the
    // result is 0 and not the initial 9.
    EXPECT_EQ(42, ReadAs<int32_t>(R"({"v":" 42abc"})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":"abc"})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":true})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":null})", 9));
    // Truncated toward zero; rounding down would give -4.
    EXPECT_EQ(-3, ReadAs<int32_t>(R"({"v":-3.9})", 9));
    EXPECT_EQ(7, ReadAs<int64_t>(R"({"v":7})", 9));
    EXPECT_EQ(9, ReadAs<int64_t>(R"({"v":null})", 9)) << "64-bit values ignore null";
    // A 64-bit field keeps its 9 for a boolean, where the 32-bit field above became 0.
    EXPECT_EQ(9, ReadAs<int64_t>(R"({"v":true})", 9));
    // Non-integral numbers are truncated in the field's own range, not through 32 bits.
    EXPECT_EQ(10000000000LL, ReadAs<int64_t>(R"({"v":10000000000.5})", 0));
    // Outside the 32-bit range, whose lowest value is -2147483648.
    EXPECT_EQ(-10000000000LL, ReadAs<int64_t>(R"({"v":-1e10})", 0));
    EXPECT_EQ(20000000000ULL, ReadAs<uint64_t>(R"({"v":2e10})", 0));
    // 0x100 is kJSONMetaBoolean. It makes a byte field read as a boolean: the word true counts in
    // upper case as well, and other text such as "yes" gives 0. Without the flag even a JSON true
    // gives 0, as the pair further down shows.
    EXPECT_EQ(1, ReadAs<uint8_t>(R"({"v":"TRUE"})", 5, 0x100));
    EXPECT_EQ(0, ReadAs<uint8_t>(R"({"v":"yes"})", 5, 0x100));
    EXPECT_EQ(0, ReadAs<uint8_t>(R"({"v":true})", 5));
    EXPECT_EQ(1, ReadAs<uint8_t>(R"({"v":true})", 5, 0x100));
    // Too large a number stops at the field's maximum. Keeping the low 32 bits of 1e12 would give
    // 3567587328 instead.
    EXPECT_EQ(4294967295u, ReadAs<uint32_t>(R"({"v":1e12})", 0));
    // The exponent is not read from text, so "1.5e3" gives 1.5 and not 1500.
    EXPECT_FLOAT_EQ(1.5f, ReadAs<float>(R"({"v":"1.5e3"})", 0));
    EXPECT_TRUE(ReadAs<bool>(R"({"v":"True"})", false));
    EXPECT_EQ("12", std::string(ReadAs<core::string>(R"({"v":12})", core::string()).c_str()));
    EXPECT_EQ("1.500000", std::string(ReadAs<core::string>(R"({"v":1.5})", core::string()).c_str()));
    EXPECT_EQ("false", std::string(ReadAs<core::string>(R"({"v":false})", core::string()).c_str()));
    // An object has no string form; the field is emptied and does not keep its "x".
    EXPECT_EQ("", std::string(ReadAs<core::string>(R"({"v":{}})", core::string("x")).c_str()));
}

TEST(JSONRead, AbsentMembersAndBadTextLeaveValues)
{
    bool read = true;
    EXPECT_EQ(9, ReadAs<int32_t>(R"({"w":1})", 9, 0, &read));
    EXPECT_FALSE(read);
    EXPECT_EQ(1, ReadAs<int32_t>(R"({"v":1,"v":2})", 9, 0, &read)) << "the first of two members";
    EXPECT_TRUE(read);
    LogCapture log;
    // Some of these hold a complete "v":1 before the error, yet the field must keep its 9: a
    // refused text yields no members, not the part read so far. 1e999 is refused because it
    // exceeds the range of a double.
    for (const char* bad : {"", "{", "{\"v\":1,}", "{\"v\":1} {}", "[1,2", "{\"v\":01}", "{\"v\":NaN}", "{\"v\":1e999}",
                            "\xff\xfe", "{\"v\":\"\\u12\"}"})
    {
        JSONRead reader(bad);
        int32_t value = 9;
        reader.Transfer(value, "v");
        EXPECT_EQ(9, value) << bad;
        EXPECT_TRUE(reader.HasParseError()) << bad;
    }
    EXPECT_EQ(0u, log.Count()) << "parse errors are silent";
}

TEST(JSONRead, TheWholeLengthIsReadAndARefusalKeepsItsOffsetAndReason)
{
    struct Case
    {
        // Built with an explicit length, since construction from the bare literal would end at its
        // first NUL.
        std::string text;
        bool refused;
        // Byte position of the refusal, or 0 for an accepted text.
        size_t offset;
        const char* reason;
    };
    // {"v":1} takes bytes 0 to 6, so a NUL right behind it is refused at 7, and at 8 when a space
    // comes first. In the string case the quote opens at 5, a is at 6 and the NUL at 7.
    const Case cases[] = {
        {std::string("{\"v\":1}", 7), false, 0, ""},
        {std::string("{\"v\":1}  \n", 10), false, 0, ""},
        // A NUL after the root value is not the end of the text.
        {std::string("{\"v\":1}\0{\"v\":2}", 15), true, 7, "The document root must not be followed by other values."},
        {std::string("{\"v\":1} \0", 9), true, 8, "The document root must not be followed by other values."},
        // A NUL inside a string or in place of a value.
        {std::string("{\"v\":\"a\0b\"}", 11), true, 7, "Missing a closing quotation mark in string."},
        {std::string("{\"v\":\0}", 7), true, 5, "Invalid value."},
        {"{\"v\":1,}", true, 7, "Missing a name for object member."},
        {"", true, 0, "The document is empty."},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        // Pointer and length are passed, so the text's own length sets the end and an embedded NUL
        // is seen by the parser.
        JSONRead reader(c.text.data(), c.text.size(), 0);
        int32_t value = 9;
        reader.Transfer(value, "v");
        EXPECT_EQ(c.refused, reader.HasParseError()) << c.text.size();
        EXPECT_EQ(c.refused ? 9 : 1, value) << c.text.size();
        EXPECT_EQ(c.offset, reader.GetParseErrorOffset()) << c.text.size();
        EXPECT_STREQ(c.reason, reader.GetParseErrorReason()) << c.text.size();
    }
    EXPECT_EQ(0u, log.Count()) << "the reader itself stays silent";
}

TEST(JSONRead, LargeObjectsAreLookedUpByNameInAnyOrder)
{
    // Enough members for the hash index, with names that share prefixes and lengths, a duplicate
    // (the first is read) and members of nested objects under the same names.
    std::string text = "{";
    for (int i = 0; i < 40; ++i)
        text += "\"m" + std::to_string(i) + "\":" + std::to_string(i * 3) + ",";
    // The second m7 must lose to the first, which holds 21. The inner names repeat outer ones with
    // other values (m1 is 100 inside and 3 outside), so a lookup in the wrong object gives a wrong
    // number.
    text += "\"m7\":-1,\"inner\":{\"m1\":100,\"m2\":200,\"m3\":300,\"m4\":400,\"m5\":500,\"m6\":600,\"m7\":700,"
            "\"m8\":800,\"m9\":900,\"m10\":1000},\"\":5}";
    JSONRead reader(text.c_str());
    // Runs against the order of the text, so that a search which merely continues from the last
    // member found does not pass.
    for (int i = 39; i >= 0; --i)
    {
        int32_t value = -9;
        reader.Transfer(value, ("m" + std::to_string(i)).c_str());
        EXPECT_EQ(i * 3, value) << i;
        if (i == 20)
        {
            // An inner object read between two outer lookups.
            JSONRead::Value* inner = reader.GetMemberNode(reader.GetCurrentNode(), "inner");
            ASSERT_NE(nullptr, inner);
            // EnterNode and LeaveNode must pair: the outer lookups from m19 down to m0 follow and
            // need the outer object to be current again.
            reader.EnterNode(inner, "Inner");
            for (int k = 10; k >= 1; --k)
            {
                int32_t innerValue = 0;
                reader.Transfer(innerValue, ("m" + std::to_string(k)).c_str());
                EXPECT_EQ(k * 100, innerValue) << k;
            }
            // m11 exists in the outer object with 33 but not in the inner one, so this shows that
            // a lookup does not fall back to the enclosing object.
            int32_t absent = 4;
            reader.Transfer(absent, "m11");
            EXPECT_FALSE(reader.DidReadLastProperty());
            reader.LeaveNode();
        }
    }
    // Near misses: one past the last index, a bare prefix, an extra digit, another letter case and
    // a longer form of a present name.
    for (const char* absent : {"m40", "m", "m00", "M1", "inner1"})
    {
        int32_t value = 4;
        reader.Transfer(value, absent);
        EXPECT_FALSE(reader.DidReadLastProperty()) << absent;
        EXPECT_EQ(4, value) << absent;
    }
    int32_t empty = 0;
    reader.Transfer(empty, "");
    EXPECT_EQ(5, empty);
}

TEST(JSONRead, DeepNestingDoesNotUseTheStack)
{
    // A parser that calls itself for each level would need 100000 nested calls here.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    JSONRead ok(("{\"v\":" + deep + "}").c_str());
    EXPECT_FALSE(ok.HasParseError());
    std::string unclosed = "{\"v\":" + std::string(100000, '{');
    JSONRead bad(unclosed.c_str());
    EXPECT_TRUE(bad.HasParseError());
}

TEST(JSONRead, TextsWithFewAndManyOpenersReadAlike)
{
    // Up to 1024 openers ("{" or "[") the recursive parser reads the text, past it the iterative
    // one: both take the same texts and refuse the same ones at the same place.
    for (size_t openers : {size_t(1024), size_t(1025)})
    {
        // The outer brace is one opener, so openers - 1 brackets bring the total to exactly 1024
        // or 1025, one on each side of the switch. Member n after the arrays proves that parsing
        // went on behind them.
        const std::string arrays = std::string(openers - 1, '[') + std::string(openers - 1, ']');
        JSONRead ok(("{\"v\":" + arrays + ",\"n\":3}").c_str());
        EXPECT_FALSE(ok.HasParseError()) << openers;
        int32_t n = 0;
        ok.Transfer(n, "n");
        EXPECT_EQ(3, n) << openers;

        // One closing bracket short: the final brace arrives while an array is still open, so both
        // parsers must point at the last character.
        const std::string broken = "{\"v\":" + std::string(openers - 1, '[') + std::string(openers - 2, ']') + "}";
        JSONRead bad(broken.c_str());
        EXPECT_TRUE(bad.HasParseError()) << openers;
        EXPECT_EQ(broken.size() - 1, bad.GetParseErrorOffset()) << openers;
        EXPECT_STREQ("Missing a comma or ']' after an array element.", bad.GetParseErrorReason()) << openers;
    }
}

TEST(JSONRead, ContainersNullAndWrongKinds)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(3);
    {
        // null empties a container, in contrast to a number, which leaves the elements alone and
        // logs an error.
        JSONRead reader(R"({"v":null})");
        reader.Transfer(values, "v");
        EXPECT_EQ(0u, values.size());
    }
    values.push_back(4);
    LogCapture log;
    {
        JSONRead reader(R"({"v":5})");
        reader.Transfer(values, "v");
        EXPECT_EQ(1u, values.size());
        // The member was found, so it counts as read even though its kind did not fit and the
        // values stayed.
        EXPECT_TRUE(reader.DidReadLastProperty());
    }
    log.Expect(kLogTypeError, "Unexpected node type.");
    EXPECT_TRUE(log.Verify());
    // The four elements replace the earlier content and convert by the same rules as single
    // integers: "2" gives 2, 2.5 gives 2 and true gives 0.
    JSONRead reader(R"({"v":[1,"2",2.5,true]})");
    reader.Transfer(values, "v");
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(2, values[2]);
    EXPECT_EQ(0, values[3]);
}

TEST(JSONRead, FormerNamesAndVersions)
{
    // The rename belongs to the type name given to BeginMember. Inside "Thing" a request for
    // newName therefore finds oldName in the text.
    RegisterFieldRename("Thing", "oldName", "newName");
    JSONRead reader(R"({"t":{"oldName":4,"serializedVersion":"1"},"u":{"serializedVersion":2},"w":{}})");
    int32_t value = 0;
    ASSERT_TRUE(reader.BeginMember("t", 0, "Thing"));
    reader.Transfer(value, "newName");
    // The version may be stored as text or as a number, and an object without one counts as
    // version 1, as the "u" and "w" members show.
    EXPECT_EQ(1, reader.LookupVersion());
    reader.EndMember();
    EXPECT_EQ(4, value);
    ASSERT_TRUE(reader.BeginMember("u", 0, "Other"));
    EXPECT_EQ(2, reader.LookupVersion());
    reader.EndMember();
    ASSERT_TRUE(reader.BeginMember("w", 0, "Other"));
    EXPECT_EQ(1, reader.LookupVersion());
    reader.EndMember();
    // The renames are shared beyond this reader and would otherwise stay in force for later tests.
    ClearFieldRenames();
}

TEST(JSONRead, ReadsWhatTheWriterWrites)
{
    JSONWrite writer;
    float f = 0.1f;
    double d = -2.5e-300;
    // One beyond 2^53 in magnitude, the first integer a double cannot hold, so a detour through
    // double would alter it.
    int64_t big = -9007199254740993LL;
    uint64_t ubig = 18446744073709551615ULL;
    core::string s("line\nquote\" \xe2\x82\xac");
    dynamic_array<float> floats(kMemTempAlloc);
    floats.push_back(1.0f);
    // The writer stores plain 0.0 for a negative zero, so the sign does not reach the text.
    floats.push_back(-0.0f);
    writer.Transfer(f, "f");
    writer.Transfer(d, "d");
    writer.Transfer(big, "big");
    // The same number with kJSONMetaHex64. It is not read back below; its presence shows that the
    // form leaves the rest of the document readable.
    writer.Transfer(big, "hex", 0x1000000);
    writer.Transfer(ubig, "ubig");
    writer.Transfer(s, "s");
    writer.Transfer(floats, "floats");
    core::string text;
    // Pretty output also puts whitespace between the tokens the reader has to take.
    writer.OutputToString(text, kJSONOutputPretty);

    JSONRead reader(text.c_str());
    float f2 = 0;
    double d2 = 0;
    int64_t big2 = 0;
    uint64_t ubig2 = 0;
    core::string s2;
    dynamic_array<float> floats2(kMemTempAlloc);
    reader.Transfer(f2, "f");
    reader.Transfer(d2, "d");
    reader.Transfer(big2, "big");
    reader.Transfer(ubig2, "ubig");
    reader.Transfer(s2, "s");
    reader.Transfer(floats2, "floats");
    EXPECT_EQ(f, f2);
    EXPECT_EQ(d, d2);
    EXPECT_EQ(big, big2);
    EXPECT_EQ(ubig, ubig2);
    EXPECT_EQ(std::string(s.c_str()), std::string(s2.c_str()));
    ASSERT_EQ(2u, floats2.size());
    EXPECT_EQ(1.0f, floats2[0]);
}
}
