/*
 * Checks the text that JSONWrite produces. Values go in through Transfer, or between BeginMember
 * and EndMember, which make the named member the current node; the writer builds a document from
 * them, and OutputToString turns it into compact or indented text as often as wanted. The largest
 * test builds its expected text by hand and also compares the result with rapidjson's own writer.
 */
#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
std::string Text(const JSONWrite& writer, uint32_t flags = 0)
{
    core::string out;
    writer.OutputToString(out, flags);
    return std::string(out.c_str(), out.size());
}

// The type of the argument picks the form that is written, which is why the cases below cast their
// integers.
template<class T>
std::string One(T value, uint32_t meta = 0)
{
    JSONWrite writer;
    writer.Transfer(value, "v", meta);
    return Text(writer);
}

TEST(JSONWrite, TextFormsOfBasicValues)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The table is filled by running the writer, so the loop after it only compares. Meta flag
    // 0x100 writes a byte as a boolean (200 gives true), and 0x1000000 writes an int64_t as the
    // hex of its eight bytes, lowest first: 1 gives 0100000000000000. Control characters without a
    // short escape get upper-case hex, while a slash, 0x7f and 0x80 pass unchanged. NaN and the
    // infinities appear as bare words, which standard JSON does not have.
    const Case cases[] = {
        {One(0.1f), R"({"v":0.10000000149011612})"},
        {One(1.0f), R"({"v":1.0})"},
        {One(1e21), R"({"v":1e21})"},
        {One(0.5), R"({"v":0.5})"},
        {One(-0.0), R"({"v":0.0})"},
        {One(-0.0f), R"({"v":0.0})"},
        {One(std::numeric_limits<double>::quiet_NaN()), R"({"v":NaN})"},
        {One(std::numeric_limits<float>::infinity()), R"({"v":Infinity})"},
        {One(-std::numeric_limits<double>::infinity()), R"({"v":-Infinity})"},
        {One((int32_t)-1), R"({"v":-1})"},
        {One((uint32_t)4294967295u), R"({"v":4294967295})"},
        {One((uint8_t)200), R"({"v":200})"},
        {One((uint8_t)200, 0x100), R"({"v":true})"},
        {One((uint8_t)0, 0x100), R"({"v":false})"},
        {One((int64_t)1), R"({"v":1})"},
        {One((int64_t)1, 0x1000000), R"({"v":"0100000000000000"})"},
        {One((int64_t)-1, 0x1000000), R"({"v":"ffffffffffffffff"})"},
        {One(true), R"({"v":true})"},
        {One(core::string("q\"\\/\n\t\b\f\r\x01\x1f\xc3\xa9")), "{\"v\":\"q\\\"\\\\/\\n\\t\\b\\f\\r\\u0001\\u001F\xc3\xa9\"}"},
        {One(core::string("a\0b\x7f\x80", 5)), "{\"v\":\"a\\u0000b\x7f\x80\"}"},
        {One(core::string("0123456789abcdef\"x\x01yz")), "{\"v\":\"0123456789abcdef\\\"x\\u0001yz\"}"},
        {One(core::string("abcdef\xc3\xa9gh\\ijklmnop\x1f")), "{\"v\":\"abcdef\xc3\xa9gh\\\\ijklmnop\\u001F\"}"},
        {One(5e-324), R"({"v":5e-324})"},
        {One(std::numeric_limits<double>::max()), R"({"v":1.7976931348623157e308})"},
        {One(-1.5e-7), R"({"v":-1.5e-7})"},
        {One((int32_t)-2147483647 - 1), R"({"v":-2147483648})"},
        {One((uint64_t)18446744073709551615ull), R"({"v":18446744073709551615})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.text);
}

TEST(JSONWrite, CompactAndIndentedLayout)
{
    JSONWrite empty;
    EXPECT_EQ("{}", Text(empty));
    EXPECT_EQ("{}", Text(empty, kJSONOutputPretty));

    JSONWrite writer;
    int32_t a = 5;
    dynamic_array<int32_t> b(kMemTempAlloc);
    b.push_back(1);
    b.push_back(2);
    dynamic_array<int32_t> none(kMemTempAlloc);
    writer.Transfer(a, "a");
    writer.Transfer(b, "b");
    writer.Transfer(none, "c");
    // A repeated name is added a second time; the writer neither merges nor replaces members.
    writer.Transfer(a, "a");
    EXPECT_EQ(R"({"a":5,"b":[1,2],"c":[],"a":5})", Text(writer));
    EXPECT_EQ("{\n    \"a\": 5,\n    \"b\": [\n        1,\n        2\n    ],\n    \"c\": [],\n    \"a\": 5\n}", Text(writer, kJSONOutputPretty));
    EXPECT_EQ(Text(writer), Text(writer)) << "output leaves the document as it was";
}

TEST(JSONWrite, OmittedMembersAndInheritedFlags)
{
    int32_t value = 3;
    JSONWrite keep(0);
    keep.Transfer(value, "x", kJSONMetaOmitWithFlag);
    EXPECT_EQ(R"({"x":3})", Text(keep));
    // It takes both the member's flag and the writer's skip flag to leave a member out; the first
    // writer lacks the second and keeps x.
    JSONWrite skip(kJSONTransferSkipOmitted);
    skip.Transfer(value, "x", kJSONMetaOmitWithFlag);
    EXPECT_EQ("{}", Text(skip));

    // A container's flags reach its elements through the stack.
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    flags.push_back(0);
    flags.push_back(3);
    JSONWrite writer;
    // 0x100 is given for the array, not for its bytes, yet 0 and 3 are written as false and true.
    writer.Transfer(flags, "f", 0x100);
    EXPECT_EQ(R"({"f":[false,true]})", Text(writer));
}

TEST(JSONWrite, ReferencesVersionsAndAppendErrors)
{
    JSONWrite writer;
    int32_t id = 0;
    writer.BeginMember("r", 0);
    writer.TransferPPtrFields(id);
    writer.EndMember();
    writer.BeginMember("s", 0);
    // The version goes in as a member of the open node s, and as a string: "2", not 2.
    writer.SetVersion(2);
    writer.EndMember();
    EXPECT_EQ(R"({"r":{"m_FileID":0,"m_PathID":0},"s":{"serializedVersion":"2"}})", Text(writer));

    LogCapture log;
    JSONWrite::Value number(5);
    JSONWrite::Value value(7);
    writer.AppendToNode(number, "x", value);
    log.Expect(kLogTypeError, "Unexpected node type.");
    EXPECT_TRUE(log.Verify());

}

TEST(JSONWrite, PlainValueIntoAPlainMemberIsRefused)
{
    // The member keeps its value; the refused one is reported as any append to a plain node.
    LogCapture log;
    JSONWrite scalar;
    int32_t inner = 9;
    scalar.BeginMember("n", 0);
    // WriteValue turns the open member n into a plain number, so the Transfer after it has no
    // object to add y to.
    scalar.WriteValue((int32_t)5);
    scalar.Transfer(inner, "y");
    scalar.EndMember();
    log.Expect(kLogTypeError, "Unexpected node type.");
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(R"({"n":5})", Text(scalar));
}

// Many members, beyond the inline pool and across its chunks: names short enough to be held in
// the node and long ones held apart, escaped names, every kind of value, nested objects and arrays
// with plain elements, a null set through the node. The text is built here by hand.
TEST(JSONWrite, LargeDocumentMatchesHandBuiltText)
{
    JSONWrite writer;
    std::string expected = "{";
    for (int i = 0; i < 1500; ++i)
    {
        if (i != 0)
            expected += ",";
        // i % 3 picks the kind of name and i % 7 the kind of value. 3 and 7 share no factor, so
        // every name kind meets every value kind within 21 members.
        std::string name = (i % 3 == 0) ? "f" + std::to_string(i) : (i % 3 == 1) ? "a_rather_long_member_name_" + std::to_string(i) : "q\"" + std::to_string(i);
        std::string key = (i % 3 == 2) ? "q\\\"" + std::to_string(i) : name;
        expected += "\"" + key + "\":";
        switch (i % 7)
        {
            case 0: { int32_t v = -2147483647 - 1 + i; writer.Transfer(v, name.c_str()); expected += std::to_string(v); break; }
            case 1: { uint64_t v = 18446744073709551615ull - (uint64_t)i; writer.Transfer(v, name.c_str()); expected += std::to_string(v); break; }
            case 2: { int64_t v = -9223372036854775807ll + i; writer.Transfer(v, name.c_str()); expected += std::to_string(v); break; }
            // Quarters are exact in binary, so the expected text follows from i / 4 and i % 4: i =
            // 10 gives 2.5, i = 24 gives 6.0.
            case 3: { double v = 0.25 * i; writer.Transfer(v, name.c_str()); expected += (i % 4 == 0 ? std::to_string(i / 4) + ".0" : std::to_string(i / 4) + (i % 4 == 1 ? ".25" : i % 4 == 2 ? ".5" : ".75")); break; }
            case 4: { bool v = (i % 2) == 0; writer.Transfer(v, name.c_str()); expected += v ? "true" : "false"; break; }
            case 5:
            {
                core::string v(("text \"" + std::to_string(i) + "\" that is longer than a node holds\n").c_str());
                writer.Transfer(v, name.c_str());
                expected += "\"text \\\"" + std::to_string(i) + "\\\" that is longer than a node holds\\n\"";
                break;
            }
            default:
            {
                // The list has i % 5 elements, so its length runs from 0 to 4: i = 20 gives [], i
                // = 13 gives [0,13,26].
                dynamic_array<int32_t> list(kMemTempAlloc);
                for (int k = 0; k < i % 5; ++k)
                    list.push_back(k * i);
                writer.BeginMember(name.c_str(), 0);
                writer.Transfer(list, "list");
                writer.BeginMember("none", 0);
                // The null is set on the current node, which is "none" only until its EndMember;
                // the second EndMember closes the outer member.
                writer.GetCurrentNode().SetNull();
                writer.EndMember();
                writer.EndMember();
                expected += "{\"list\":[";
                for (int k = 0; k < i % 5; ++k)
                    expected += (k ? "," : "") + std::to_string(k * i);
                expected += "],\"none\":null}";
                break;
            }
        }
    }
    expected += "}";
    EXPECT_EQ(expected, Text(writer));

    // The same bytes as the outside library's own writer over the same document.
    rapidjson::StringBuffer library;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag> libraryWriter(library);
    // Every member has been closed, so the current node is the root and the library writes the
    // whole document.
    writer.GetCurrentNode().Accept(libraryWriter);
    EXPECT_EQ(std::string(library.GetString(), library.GetSize()), Text(writer));
}
}
