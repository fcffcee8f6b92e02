#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"

#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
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
    EXPECT_EQ(42, ReadAs<int32_t>(R"({"v":" 42abc"})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":"abc"})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":true})", 9));
    EXPECT_EQ(0, ReadAs<int32_t>(R"({"v":null})", 9));
    EXPECT_EQ(-3, ReadAs<int32_t>(R"({"v":-3.9})", 9));
    EXPECT_EQ(7, ReadAs<int64_t>(R"({"v":7})", 9));
    EXPECT_EQ(9, ReadAs<int64_t>(R"({"v":null})", 9)) << "64-bit values ignore null";
    EXPECT_EQ(9, ReadAs<int64_t>(R"({"v":true})", 9));
    // Non-integral numbers are truncated in the field's own range, not through 32 bits.
    EXPECT_EQ(10000000000LL, ReadAs<int64_t>(R"({"v":10000000000.5})", 0));
    EXPECT_EQ(-10000000000LL, ReadAs<int64_t>(R"({"v":-1e10})", 0));
    EXPECT_EQ(20000000000ULL, ReadAs<uint64_t>(R"({"v":2e10})", 0));
    EXPECT_EQ(1, ReadAs<uint8_t>(R"({"v":"TRUE"})", 5, 0x100));
    EXPECT_EQ(0, ReadAs<uint8_t>(R"({"v":"yes"})", 5, 0x100));
    EXPECT_EQ(0, ReadAs<uint8_t>(R"({"v":true})", 5));
    EXPECT_EQ(1, ReadAs<uint8_t>(R"({"v":true})", 5, 0x100));
    EXPECT_EQ(4294967295u, ReadAs<uint32_t>(R"({"v":1e12})", 0));
    EXPECT_FLOAT_EQ(1.5f, ReadAs<float>(R"({"v":"1.5e3"})", 0));
    EXPECT_TRUE(ReadAs<bool>(R"({"v":"True"})", false));
    EXPECT_EQ("12", std::string(ReadAs<core::string>(R"({"v":12})", core::string()).c_str()));
    EXPECT_EQ("1.500000", std::string(ReadAs<core::string>(R"({"v":1.5})", core::string()).c_str()));
    EXPECT_EQ("false", std::string(ReadAs<core::string>(R"({"v":false})", core::string()).c_str()));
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

TEST(JSONRead, DeepNestingDoesNotUseTheStack)
{
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    JSONRead ok(("{\"v\":" + deep + "}").c_str());
    EXPECT_FALSE(ok.HasParseError());
    std::string unclosed = "{\"v\":" + std::string(100000, '{');
    JSONRead bad(unclosed.c_str());
    EXPECT_TRUE(bad.HasParseError());
}

TEST(JSONRead, ContainersNullAndWrongKinds)
{
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(3);
    {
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
        EXPECT_TRUE(reader.DidReadLastProperty());
    }
    log.Expect(kLogTypeError, "Unexpected node type.");
    EXPECT_TRUE(log.Verify());
    JSONRead reader(R"({"v":[1,"2",2.5,true]})");
    reader.Transfer(values, "v");
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(2, values[2]);
    EXPECT_EQ(0, values[3]);
}

TEST(JSONRead, FormerNamesAndVersions)
{
    RegisterFieldRename("Thing", "oldName", "newName");
    JSONRead reader(R"({"t":{"oldName":4,"serializedVersion":"1"},"u":{"serializedVersion":2},"w":{}})");
    int32_t value = 0;
    ASSERT_TRUE(reader.BeginMember("t", 0, "Thing"));
    reader.Transfer(value, "newName");
    EXPECT_EQ(1, reader.LookupVersion());
    reader.EndMember();
    EXPECT_EQ(4, value);
    ASSERT_TRUE(reader.BeginMember("u", 0, "Other"));
    EXPECT_EQ(2, reader.LookupVersion());
    reader.EndMember();
    ASSERT_TRUE(reader.BeginMember("w", 0, "Other"));
    EXPECT_EQ(1, reader.LookupVersion());
    reader.EndMember();
    ClearFieldRenames();
}

TEST(JSONRead, ReadsWhatTheWriterWrites)
{
    JSONWrite writer;
    float f = 0.1f;
    double d = -2.5e-300;
    int64_t big = -9007199254740993LL;
    uint64_t ubig = 18446744073709551615ULL;
    core::string s("line\nquote\" \xe2\x82\xac");
    dynamic_array<float> floats(kMemTempAlloc);
    floats.push_back(1.0f);
    floats.push_back(-0.0f);
    writer.Transfer(f, "f");
    writer.Transfer(d, "d");
    writer.Transfer(big, "big");
    writer.Transfer(big, "hex", 0x1000000);
    writer.Transfer(ubig, "ubig");
    writer.Transfer(s, "s");
    writer.Transfer(floats, "floats");
    core::string text;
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
