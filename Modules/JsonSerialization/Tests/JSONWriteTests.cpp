#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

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
    JSONWrite skip(kJSONTransferSkipOmitted);
    skip.Transfer(value, "x", kJSONMetaOmitWithFlag);
    EXPECT_EQ("{}", Text(skip));

    // A container's flags reach its elements through the stack.
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    flags.push_back(0);
    flags.push_back(3);
    JSONWrite writer;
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
}
