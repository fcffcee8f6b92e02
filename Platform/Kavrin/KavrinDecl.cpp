/*
 * Parses the C#-like declaration texts of types, classes and members into TypeRef, ClassDecl and
 * MemberDecl. The three entry points work alike: they clear the error, split the text into a token
 * list kept per thread, walk it once with a Parser, and insist that nothing is left over. Failure
 * is reported as false plus a message, and the output may then be partly filled. Tokens are views
 * into the text or into a list of unescaped strings, so both must outlive the parse. Parsed lists
 * are appended to, so the caller passes an empty output.
 */
#include "Platform/Kavrin/KavrinDecl.h"

#include <cstring>
#include <forward_list>
#include <string_view>
#include <utility>

namespace kavrin
{
namespace
{
enum class TokenKind
{
    // Closes every complete token list, so the parser can look ahead without testing for the end.
    End,
    Word,
    Number,
    Text,
    Punct,
};

// A token's text is a view of the declaration text, or of the unescaped copy of a quoted text.
struct Token
{
    TokenKind kind = TokenKind::End;
    std::string_view text;
    // A zero-based offset into the declaration; error messages add 1 to it to give a column.
    size_t position = 0;
};

// What the tokens of one declaration point into besides its text: the unescaped quoted texts
// (a list: a view stays valid as more are added, and an empty one allocates nothing).
using TokenTexts = std::forward_list<std::string>;

// Character classes of the tokenizer, one table lookup per character (every declaration of the
// program is tokenized at start-up).
enum : uint8_t
{
    // The bits are combined, since a letter is both a word start and a word character, while a
    // digit can continue a word but not begin one.
    kCharWordStart = 1,
    kCharWord = 2,
    kCharSpace = 4,
    kCharPunct = 8,
};

// Filled by a constexpr constructor, so the table is computed at compile time and costs nothing at
// start-up.
struct CharClasses
{
    uint8_t bits[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; ++c)
        {
            // The dot may begin a word, which makes ".ctor" one token, and "System.Int32" stays in
            // one piece too.
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
            // The backtick and slash are accepted inside a word, for names such as "List`1" and
            // "Outer/Inner".
            const bool word = start || (c >= '0' && c <= '9') || c == '`' || c == '/';
            const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            bool punct = false;
            for (const char* p = "[]()<>,:&=*"; *p; ++p)
                punct = punct || c == (unsigned char)*p;
            bits[c] = (uint8_t)((start ? kCharWordStart : 0) | (word ? kCharWord : 0) | (space ? kCharSpace : 0) | (punct ? kCharPunct : 0));
        }
    }
};

constexpr CharClasses kCharClasses;

bool IsWordChar(char c)
{
    // Without the unsigned cast a byte above 127 could become a negative index where char is
    // signed.
    return (kCharClasses.bits[(unsigned char)c] & kCharWord) != 0;
}

// Appends the tokens of text and a closing End token. On an unknown character or an unclosed quote
// it answers false with a message, and the list then has no End token, so it must not be given to
// a Parser.
bool Tokenize(std::string_view text, std::vector<Token>* tokens, TokenTexts* texts, std::string* error)
{
    // Every class and member declaration is tokenized at start-up: one reservation instead of
    // the vector's doublings, and tokens moved in rather than copied with their texts.
    tokens->reserve(tokens->size() + text.size() / 4 + 2);
    size_t i = 0;
    while (i < text.size())
    {
        char c = text[i];
        const uint8_t kind = kCharClasses.bits[(unsigned char)c];
        if (kind & kCharSpace)
        {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (kind & kCharWordStart)
        {
            size_t start = i;
            while (i < text.size() && IsWordChar(text[i]))
                ++i;
            token.kind = TokenKind::Word;
            token.text = text.substr(start, i - start);
        }
        else if ((c >= '0' && c <= '9') || (c == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9'))
        {
            // Steps over the first digit or the sign, then takes digits, x, dots and hex letters
            // without checking their order. "0x1F" and "-2.5f" are each one token, and the text is
            // kept as written.
            size_t start = i++;
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == 'x' || text[i] == '.' ||
                                       (text[i] >= 'a' && text[i] <= 'f') || (text[i] >= 'A' && text[i] <= 'F')))
                ++i;
            token.kind = TokenKind::Number;
            token.text = text.substr(start, i - start);
        }
        else if (c == '"')
        {
            ++i;
            std::string value;
            bool closed = false;
            while (i < text.size())
            {
                // The character after a backslash is taken literally, so \" gives a quote and \n
                // gives the letter n. A backslash at the very end is kept as text and the quote is
                // then reported as unclosed.
                if (text[i] == '\\' && i + 1 < text.size())
                {
                    value += text[i + 1];
                    i += 2;
                    continue;
                }
                if (text[i] == '"')
                {
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
            {
                *error = "unterminated text at column " + std::to_string(token.position + 1);
                return false;
            }
            token.kind = TokenKind::Text;
            texts->push_front(std::move(value));
            // The view must be taken from the list's string, not from value: moving a short string
            // copies its characters to a new place.
            token.text = texts->front();
        }
        else if (kind & kCharPunct)
        {
            token.kind = TokenKind::Punct;
            token.text = text.substr(i, 1);
            ++i;
        }
        else
        {
            *error = std::string("unexpected character '") + c + "' at column " + std::to_string(i + 1);
            return false;
        }
        tokens->push_back(std::move(token));
    }
    // Peek falls back to the last token and Next stops on it, so this one has to be there even for
    // an empty text.
    Token end;
    end.position = text.size();
    tokens->push_back(end);
    return true;
}

// Answers the full name of a C# keyword type, or null for another word. The quick test below
// assumes aliases of 3 to 6 letters starting with b to v; an alias outside those bounds needs the
// test widened as well.
const char* ExpandAlias(std::string_view word)
{
    static const struct
    {
        std::string_view alias;
        const char* name;
    } kAliases[] = {
        {"void", "System.Void"},     {"bool", "System.Boolean"},  {"char", "System.Char"},
        {"sbyte", "System.SByte"},   {"byte", "System.Byte"},     {"short", "System.Int16"},
        {"ushort", "System.UInt16"}, {"int", "System.Int32"},     {"uint", "System.UInt32"},
        {"long", "System.Int64"},    {"ulong", "System.UInt64"},  {"float", "System.Single"},
        {"double", "System.Double"}, {"string", "System.String"}, {"object", "System.Object"},
        {"nint", "System.IntPtr"},   {"nuint", "System.UIntPtr"},
    };
    // Most words are dotted names or identifiers longer than any alias: those need no scan.
    if (word.size() < 3 || word.size() > 6 || word[0] < 'b' || word[0] > 'v')
        return nullptr;
    for (const auto& entry : kAliases)
        if (word == entry.alias)
            return entry.name;
    return nullptr;
}

// The top bit marks a word as a modifier. It is needed because "partial", "unsafe" and "volatile"
// are accepted but carry no flag, and a plain 0 has to mean that the word is no modifier.
uint32_t ModifierOf(std::string_view word)
{
    static const struct
    {
        std::string_view word;
        uint32_t bit;
    } kModifiers[] = {
        {"public", kModPublic},     {"private", kModPrivate},   {"protected", kModProtected},
        {"internal", kModInternal}, {"static", kModStatic},     {"abstract", kModAbstract},
        {"sealed", kModSealed},     {"virtual", kModVirtual},   {"override", kModOverride},
        {"readonly", kModReadonly}, {"const", kModConst},       {"new", kModNew},
        {"extern", kModExtern},     {"partial", 0},             {"unsafe", 0},
        {"volatile", 0},
    };
    for (const auto& entry : kModifiers)
        if (word == entry.word)
            return entry.bit | 0x80000000u;
    return 0;
}

// A recursive descent parser over a finished token list. It moves forward and never backs up,
// deciding by the current token. Its parsing methods answer false after recording an error, and
// callers pass that on at once.
class Parser
{
public:
    Parser(const std::vector<Token>& tokens, std::string* error) : m_Tokens(tokens), m_Error(error) {}

    const Token& Peek(size_t ahead = 0) const
    {
        size_t index = m_Index + ahead;
        // Looking past the end gives the End token, which matches no word or punctuation test.
        return index < m_Tokens.size() ? m_Tokens[index] : m_Tokens.back();
    }
    // Answers the current token and moves on, but stays on End, so repeated calls cannot leave the
    // list. The reference stays valid because the list does not change while parsing.
    const Token& Next() { return m_Tokens[m_Index < m_Tokens.size() - 1 ? m_Index++ : m_Index]; }
    // Every punctuation token is one character.
    bool IsPunct(const char* p, size_t ahead = 0) const
    {
        const Token& t = Peek(ahead);
        return t.kind == TokenKind::Punct && t.text[0] == p[0] && p[1] == '\0';
    }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }

    bool Fail(const std::string& message)
    {
        // The first message is kept, since it is nearest to the cause. This is why the entry
        // points must clear the error before they start.
        if (m_Error->empty())
            *m_Error = message + " at column " + std::to_string(Peek().position + 1);
        return false;
    }

    bool Expect(const char* p)
    {
        if (!IsPunct(p))
            return Fail(std::string("expected '") + p + "'");
        Next();
        return true;
    }

    // Reads any number of bracket groups, with one or more attributes in each: "[A, B(1)] [C]"
    // gives three entries.
    bool ParseAttributes(std::vector<AttributeRef>* out)
    {
        while (IsPunct("["))
        {
            Next();
            for (;;)
            {
                AttributeRef attribute;
                if (!ParseType(&attribute.type, false))
                    return false;
                if (IsPunct("("))
                {
                    Next();
                    while (!IsPunct(")"))
                    {
                        const Token& t = Next();
                        if (t.kind != TokenKind::Text && t.kind != TokenKind::Number && t.kind != TokenKind::Word)
                            return Fail("expected an attribute argument");
                        // The text alone is kept, not the token kind, and quotes are already gone,
                        // so the arguments 1 and "1" look the same afterwards.
                        attribute.arguments.emplace_back(t.text);
                        if (IsPunct(","))
                            Next();
                        else if (!IsPunct(")"))
                            return Fail("expected ',' or ')'");
                    }
                    Next();
                }
                out->push_back(std::move(attribute));
                if (IsPunct(","))
                {
                    Next();
                    continue;
                }
                break;
            }
            if (!Expect("]"))
                return false;
        }
        return true;
    }

    // Takes modifiers in any order and stops at the first other word, leaving it for the caller.
    // For "public static class" it stops at "class".
    uint32_t ParseModifiers()
    {
        uint32_t modifiers = 0;
        while (Peek().kind == TokenKind::Word)
        {
            uint32_t bit = ModifierOf(Peek().text);
            if (!bit)
                break;
            // Removes the marker bit, which must not reach the stored flags.
            modifiers |= bit & ~0x80000000u;
            Next();
        }
        return modifiers;
    }

    // Generic argument list after '<': parameter names or type arguments.
    bool ParseGenericList(std::vector<std::string>* params, std::vector<TypeRef>* args)
    {
        if (!Expect("<"))
            return false;
        // The two lists grow together, one entry per argument, because whether the words are
        // parameters or types is not known until the whole list is read.
        std::vector<TypeRef> list;
        std::vector<std::string> rawWords;
        for (;;)
        {
            const Token& first = Peek();
            TypeRef type;
            if (!ParseType(&type, false))
                return false;
            // True for a bare word such as T. Keyword types, names with a dot, slash or backtick,
            // generic types and arrays count as real types.
            bool plain = first.kind == TokenKind::Word && first.text.find_first_of("./`") == std::string::npos &&
                         !ExpandAlias(first.text) && type.args.empty() && type.arrayRanks.empty();
            rawWords.push_back(plain ? std::string(first.text) : std::string());
            list.push_back(std::move(type));
            if (IsPunct(","))
            {
                Next();
                continue;
            }
            break;
        }
        if (!Expect(">"))
            return false;
        // "<K, V>" goes to params, "<int, string>" goes to args, and "<T, int>" is refused. An
        // empty word in rawWords marks an argument that was not a bare word.
        size_t plainCount = 0;
        for (const std::string& word : rawWords)
            plainCount += word.empty() ? 0 : 1;
        if (plainCount == rawWords.size())
            *params = std::move(rawWords);
        else if (plainCount == 0)
            *args = std::move(list);
        else
            return Fail("generic list mixes parameter names and type arguments");
        return true;
    }

    // Reads a name, then optional generic arguments, array brackets and "&", in that order.
    // allowByRef is false where a reference makes no sense, such as attributes, base types and
    // generic arguments.
    bool ParseType(TypeRef* out, bool allowByRef)
    {
        const Token& t = Peek();
        if (t.kind != TokenKind::Word)
            return Fail("expected a type name");
        Next();
        const char* alias = ExpandAlias(t.text);
        if (alias)
            out->name = alias;
        else
            out->name = t.text;
        if (IsPunct("<"))
        {
            std::vector<std::string> params;
            if (!ParseGenericList(&params, &out->args))
                return false;
            // Plain words inside a type reference are generic parameters used as arguments.
            for (const std::string& p : params)
            {
                TypeRef arg;
                arg.name = p;
                out->args.push_back(std::move(arg));
            }
            // The arity is added once the arguments are known: "My.List<int>" is stored as
            // "My.List`1" with one argument.
            out->name = WithArity(out->name, out->args.size());
        }
        // Each bracket pair adds one rank in the order written, and commas raise it: "int[][,]"
        // gives 1, then 2.
        while (IsPunct("["))
        {
            Next();
            int rank = 1;
            while (IsPunct(","))
            {
                Next();
                ++rank;
            }
            if (!Expect("]"))
                return false;
            out->arrayRanks.push_back(rank);
        }
        if (IsPunct("&"))
        {
            if (!allowByRef)
                return Fail("'&' is not allowed here");
            Next();
            out->byref = true;
        }
        // Pointers get their own message here instead of the general one about unexpected text.
        if (IsPunct("*"))
            return Fail("unmanaged pointer types are not supported (use System.IntPtr)");
        return true;
    }

    // A single word that is neither a keyword type nor a dotted name: a member or parameter name.
    static bool IsBareName(const TypeRef& type)
    {
        // Keyword types fail this test because ParseType has already replaced "int" with the
        // dotted "System.Int32".
        return type.args.empty() && type.arrayRanks.empty() && !type.byref &&
               type.name.find_first_of(".`") == std::string::npos && !ExpandAlias(type.name) &&
               type.name.rfind("System.", 0) != 0;
    }

    // Each parameter may be a type with a name, a type alone, or a name alone. For "(int a,
    // string, b)" the second has no name and the third has its type marked as omitted.
    bool ParseParams(std::vector<ParamDecl>* out)
    {
        if (!Expect("("))
            return false;
        // A missing ")" still ends the loop, because ParseType or the separator check fails on the
        // End token.
        while (!IsPunct(")"))
        {
            ParamDecl param;
            // "params" and "this" are read and dropped. If several of ref, out and in appear, the
            // last one counts.
            while (Peek().kind == TokenKind::Word)
            {
                const std::string_view w = Peek().text;
                if (w == "ref")
                    param.modifier = ParamModifier::Ref;
                else if (w == "out")
                    param.modifier = ParamModifier::Out;
                else if (w == "in")
                    param.modifier = ParamModifier::In;
                else if (w != "params" && w != "this")
                    break;
                Next();
            }
            if (!ParseType(&param.type, true))
                return false;
            if (Peek().kind == TokenKind::Word)
                param.name = Next().text;
            else if (IsBareName(param.type))
            {
                // A lone name: the parameter's type comes from the C++ function.
                param.name = param.type.name;
                // The name has to be copied out first, since this wipes the type it was read into.
                param.type = TypeRef();
                param.type.omitted = true;
            }
            // Runs after the type may have been reset, so "ref x" keeps its by-reference mark even
            // with an omitted type.
            if (param.modifier != ParamModifier::None)
                param.type.byref = true;
            out->push_back(std::move(param));
            if (IsPunct(","))
            {
                Next();
                if (IsPunct(")"))
                    return Fail("expected a parameter");
            }
            else if (!IsPunct(")"))
                return Fail("expected ',' or ')'");
        }
        Next();
        return true;
    }

private:
    // A reference, so the list must outlive the parser and must not be refilled while it is in
    // use.
    const std::vector<Token>& m_Tokens;
    size_t m_Index = 0;
    std::string* m_Error;
};
}

namespace
{
// The token list of the declaration being parsed, kept per thread so that parsing every
// declaration at start-up does not allocate a list for each (a parse never starts another).
std::vector<Token>& ScratchTokens()
{
    thread_local std::vector<Token> tokens;
    // Clearing keeps the vector's capacity for the next parse. It also drops the old tokens, whose
    // views may point at texts that are gone. A list obtained earlier on the same thread is
    // emptied by this call.
    tokens.clear();
    return tokens;
}
}

// Adds a backtick and the number of generic parameters to the last part of a name, unless that
// part has one already. "My.Pair" with 2 becomes "My.Pair`2", and "My.Pair`2" comes back
// unchanged.
std::string WithArity(const std::string& name, size_t arity)
{
    if (arity == 0)
        return name;
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    size_t lastPart = std::string::npos;
    if (slash != std::string::npos && (dot == std::string::npos || slash > dot))
        lastPart = slash;
    else
        lastPart = dot;
    // The search starts at the last separator, so the arity of an outer type does not count:
    // "Outer`1/Inner" with 1 becomes "Outer`1/Inner`1".
    size_t tick = name.find('`', lastPart == std::string::npos ? 0 : lastPart);
    if (tick != std::string::npos)
        return name;
    return name + "`" + std::to_string(arity);
}

// Parses a text that holds one type and nothing else, with a trailing "&" allowed. "int x" fails
// because of the word left over.
bool ParseTypeRef(std::string_view text, TypeRef* out, std::string* error)
{
    std::vector<Token>& tokens = ScratchTokens();
    TokenTexts texts;
    error->clear();
    if (!Tokenize(text, &tokens, &texts, error))
        return false;
    Parser parser(tokens, error);
    if (!parser.ParseType(out, true))
        return false;
    if (!parser.AtEnd())
        return parser.Fail("unexpected text after the type");
    return true;
}

// Reads attributes, modifiers, the keyword, the full name, an optional generic list and an
// optional base list, in that fixed order.
bool ParseClassDecl(std::string_view text, ClassDecl* out, std::string* error)
{
    std::vector<Token>& tokens = ScratchTokens();
    TokenTexts texts;
    error->clear();
    if (!Tokenize(text, &tokens, &texts, error))
        return false;
    Parser parser(tokens, error);
    if (!parser.ParseAttributes(&out->attributes))
        return false;
    out->modifiers = parser.ParseModifiers();
    const Token& keyword = parser.Peek();
    if (keyword.kind != TokenKind::Word)
        return parser.Fail("expected class, struct, interface or enum");
    if (keyword.text == "class")
        out->keyword = ClassKeyword::Class;
    else if (keyword.text == "struct")
        out->keyword = ClassKeyword::Struct;
    else if (keyword.text == "interface")
        out->keyword = ClassKeyword::Interface;
    else if (keyword.text == "enum")
        out->keyword = ClassKeyword::Enum;
    else
        return parser.Fail("expected class, struct, interface or enum");
    parser.Next();
    const Token& name = parser.Peek();
    // Keyword types are refused as names, since ParseType would turn any later use of such a name
    // into the system type.
    if (name.kind != TokenKind::Word || ExpandAlias(name.text))
        return parser.Fail("expected the class's full name");
    parser.Next();
    out->fullName = name.text;
    if (parser.IsPunct("<"))
    {
        if (!parser.ParseGenericList(&out->genericParams, &out->genericArgs))
            return false;
        // ParseGenericList fills one of the two lists, so the sum is the number of entries in the
        // angle brackets.
        out->fullName = WithArity(out->fullName, out->genericParams.size() + out->genericArgs.size());
    }
    if (parser.IsPunct(":"))
    {
        parser.Next();
        for (;;)
        {
            TypeRef base;
            if (!parser.ParseType(&base, false))
                return false;
            // Bases are stored in the order written, with no distinction here between a base class
            // and an interface.
            out->bases.push_back(std::move(base));
            if (parser.IsPunct(","))
            {
                parser.Next();
                continue;
            }
            break;
        }
    }
    if (!parser.AtEnd())
        return parser.Fail("unexpected text after the declaration");
    return true;
}

// Resets a declaration for reuse, field by field, so the vectors keep their storage.
// ParseMemberDecl appends to the lists and sets some flags only in certain cases, so without this
// a reused object would carry over parts of the last member.
void ClearMemberDecl(MemberDecl* decl)
{
    decl->attributes.clear();
    decl->modifiers = 0;
    decl->isMethod = false;
    decl->isConstructor = false;
    decl->type.name.clear();
    decl->type.args.clear();
    decl->type.arrayRanks.clear();
    decl->type.byref = false;
    decl->type.omitted = false;
    decl->name.clear();
    decl->genericParams.clear();
    decl->genericArgs.clear();
    decl->params.clear();
}

// Parses a field or method declaration, with expectMethod telling which one the caller needs. The
// text decides what was found, and the checks at the end compare that with the expectation.
bool ParseMemberDecl(std::string_view text, bool expectMethod, MemberDecl* out, std::string* error)
{
    std::vector<Token>& tokens = ScratchTokens();
    TokenTexts texts;
    error->clear();
    if (!Tokenize(text, &tokens, &texts, error))
        return false;
    Parser parser(tokens, error);
    if (!parser.ParseAttributes(&out->attributes))
        return false;
    out->modifiers = parser.ParseModifiers();
    const Token& first = parser.Peek();
    // Constructors have no return type, so they are recognised before ParseType could take ".ctor"
    // for a type name.
    if (first.kind == TokenKind::Word && (first.text == ".ctor" || first.text == ".cctor"))
    {
        parser.Next();
        out->isMethod = true;
        out->isConstructor = true;
        out->name = first.text;
        out->type.name = "System.Void";
        // A type initializer is static even if the text does not say so.
        if (first.text == ".cctor")
            out->modifiers |= kModStatic;
    }
    else if (!expectMethod && parser.AtEnd())
        out->type.omitted = true;   // "public": the field's type comes from its C++ member
    else
    {
        if (!parser.ParseType(&out->type, true))
            return false;
        // A word after the type is the member's name. Without one, as in "private object[]", the
        // name stays empty and the text gives just the type.
        if (parser.Peek().kind == TokenKind::Word)
            out->name = parser.Next().text;
        else if ((parser.IsPunct("(") || parser.IsPunct("<")) && Parser::IsBareName(out->type))
        {
            // "public override Equals(other)": the return type comes from the C++ function.
            out->name = out->type.name;
            out->type = TypeRef();
            out->type.omitted = true;
        }
        if (parser.IsPunct("<"))
        {
            if (out->name.empty())
                return parser.Fail("expected a member name");
            if (!parser.ParseGenericList(&out->genericParams, &out->genericArgs))
                return false;
        }
        // A parameter list is what makes a member a method. This is decided after the generic
        // list, so "T Get<T>(key)" is seen as one.
        out->isMethod = parser.IsPunct("(");
    }
    // Constructors arrive here with isMethod already set, so ParseParams demands their opening
    // bracket.
    if (out->isMethod)
    {
        if (out->name.empty())
            return parser.Fail("expected a method name");
        if (!parser.ParseParams(&out->params))
            return false;
    }
    if (!parser.AtEnd())
        return parser.Fail("unexpected text after the declaration");
    // The text itself is well formed at this point but is the wrong kind of member, so the message
    // gives no column.
    if (expectMethod && !out->isMethod)
    {
        *error = "expected a method declaration with a parameter list";
        return false;
    }
    if (!expectMethod && out->isMethod)
    {
        *error = "expected a field declaration, found a parameter list";
        return false;
    }
    if (!out->isMethod && out->type.byref)
    {
        *error = "a field cannot be declared by reference";
        return false;
    }
    return true;
}
}
