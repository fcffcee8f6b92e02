// The declaration parser on its own: keyword aliases, the characters a name may hold, and the
// texts it refuses.
#include "Platform/Kavrin/KavrinDecl.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavrin;

namespace
{
std::string ParsedName(const char* text)
{
    TypeRef type;
    std::string error;
    if (!ParseTypeRef(text, &type, &error))
        return "error: " + error;
    return type.name;
}

TEST(KavrinDecl, EveryKeywordAliasAndNoNearMiss)
{
    struct Case { const char* text; const char* name; };
    const Case cases[] = {
        {"void", "System.Void"},     {"bool", "System.Boolean"},   {"char", "System.Char"},     {"sbyte", "System.SByte"},
        {"byte", "System.Byte"},     {"short", "System.Int16"},    {"ushort", "System.UInt16"}, {"int", "System.Int32"},
        {"uint", "System.UInt32"},   {"long", "System.Int64"},     {"ulong", "System.UInt64"},  {"float", "System.Single"},
        {"double", "System.Double"}, {"string", "System.String"},  {"object", "System.Object"}, {"nint", "System.IntPtr"},
        {"nuint", "System.UIntPtr"},
        // Words next to an alias by length, case or spelling name classes of their own.
        {"in", "in"},                {"ints", "ints"},             {"Int", "Int"},              {"strings", "strings"},
        {"objects", "objects"},      {"String", "String"},         {"a", "a"},                  {"voids", "voids"},
        {"System.Int32", "System.Int32"}, {"x.int", "x.int"},      {"wint", "wint"},            {"Bool", "Bool"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, ParsedName(c.text)) << c.text;
}

TEST(KavrinDecl, NameCharactersPunctuationAndRefusedCharacters)
{
    struct Case { const char* text; const char* result; };
    const Case cases[] = {
        {"List`1", "List`1"},
        {"Outer/Inner", "Outer/Inner"},
        {"_under_score9", "_under_score9"},
        {" \t\r\nSystem.Int32 \n", "System.Int32"},
        {"System.Int32#", "error: unexpected character '#' at column 13"},
        {"$name", "error: unexpected character '$' at column 1"},
        {"int;", "error: unexpected character ';' at column 4"},
        {"9lives", "error: expected a type name at column 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, ParsedName(c.text)) << c.text;

    TypeRef array;
    std::string error;
    ASSERT_TRUE(ParseTypeRef("int[][,]", &array, &error)) << error;
    EXPECT_EQ("System.Int32", array.name);
    EXPECT_EQ(2u, array.arrayRanks.size());

    MemberDecl member;
    ASSERT_TRUE(ParseMemberDecl("[Obsolete(\"a \\\"b\\\"\")] public static Dictionary<string, List<int>> Make(ref int count, out float v)",
                                true, &member, &error)) << error;
    ASSERT_EQ(1u, member.attributes.size());
    ASSERT_EQ(1u, member.attributes[0].arguments.size());
    EXPECT_EQ("a \"b\"", member.attributes[0].arguments[0]);
    EXPECT_EQ("Make", member.name);
    ASSERT_EQ(2u, member.type.args.size());
    EXPECT_EQ("System.String", member.type.args[0].name);
    ASSERT_EQ(1u, member.type.args[1].args.size());
    EXPECT_EQ("System.Int32", member.type.args[1].args[0].name);
    ASSERT_EQ(2u, member.params.size());
    EXPECT_EQ(ParamModifier::Ref, member.params[0].modifier);
    EXPECT_EQ("System.Single", member.params[1].type.name);
    EXPECT_EQ(ParamModifier::Out, member.params[1].modifier);
}
}
