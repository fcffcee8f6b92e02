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

// Every part of a parsed declaration, as text.
std::string Written(const TypeRef& type)
{
    std::string text = type.name + (type.byref ? "&" : "") + (type.omitted ? "(omitted)" : "");
    for (const TypeRef& arg : type.args)
        text += "<" + Written(arg) + ">";
    for (int rank : type.arrayRanks)
        text += "[" + std::to_string(rank) + "]";
    return text;
}

std::string Written(const MemberDecl& member)
{
    std::string text = std::to_string(member.modifiers) + (member.isMethod ? " method" : " field") +
                       (member.isConstructor ? " ctor " : " ") + Written(member.type) + " " + member.name;
    for (const AttributeRef& attribute : member.attributes)
    {
        text += " [" + Written(attribute.type);
        for (const std::string& argument : attribute.arguments)
            text += " " + argument;
        text += "]";
    }
    for (const std::string& param : member.genericParams)
        text += " <" + param + ">";
    for (const TypeRef& arg : member.genericArgs)
        text += " <:" + Written(arg) + ">";
    for (const ParamDecl& param : member.params)
        text += " (" + Written(param.type) + " " + param.name + " " + std::to_string((int)param.modifier) + ")";
    return text;
}

// One declaration reused for many parses, cleared between them, reads each text as a fresh one:
// nothing of the text before it is left in any part.
TEST(KavrinDecl, AClearedDeclarationParsesAsAFreshOne)
{
    struct Text { const char* text; bool method; };
    const Text texts[] = {
        {"[Obsolete(\"x\")] public static int[] Make<T>(ref T a, out string[,] b)", true},
        {"public void Go()", true},
        {"public .ctor(int a)", true},
        {"protected virtual Tests.Shape Pick<System.Int32>(List<int> items)", true},
        {"public", false},
        {"public override Equals(other)", true},
        {"internal static List<string> s_Names", false},
        {"public int Get()", true},
    };
    MemberDecl reused;
    for (const Text& before : texts)
        for (const Text& after : texts)
        {
            std::string error;
            ASSERT_TRUE(ParseMemberDecl(before.text, before.method, &reused, &error)) << before.text << ": " << error;
            ClearMemberDecl(&reused);
            EXPECT_EQ(Written(MemberDecl()), Written(reused)) << "cleared after " << before.text;
            ASSERT_TRUE(ParseMemberDecl(after.text, after.method, &reused, &error)) << after.text << ": " << error;
            MemberDecl fresh;
            ASSERT_TRUE(ParseMemberDecl(after.text, after.method, &fresh, &error)) << after.text << ": " << error;
            EXPECT_EQ(Written(fresh), Written(reused)) << after.text << " after " << before.text;
            ClearMemberDecl(&reused);
        }
}
}
