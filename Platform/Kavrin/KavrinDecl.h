#pragma once

// Parser of the C#-like declaration texts of registration blocks. Internal to the runtime.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin
{
struct TypeRef
{
    std::string name;               // dotted name, aliases already expanded ("System.Int32")
    std::vector<TypeRef> args;      // generic arguments
    std::vector<int> arrayRanks;    // one entry per [] suffix, innermost first
    bool byref = false;
    bool omitted = false;           // not written: taken from the C++ type
};

struct AttributeRef
{
    TypeRef type;
    std::vector<std::string> arguments;
};

enum Modifier : uint32_t
{
    kModPublic = 1u << 0,
    kModPrivate = 1u << 1,
    kModProtected = 1u << 2,
    kModInternal = 1u << 3,
    kModStatic = 1u << 4,
    kModAbstract = 1u << 5,
    kModSealed = 1u << 6,
    kModVirtual = 1u << 7,
    kModOverride = 1u << 8,
    kModReadonly = 1u << 9,
    kModConst = 1u << 10,
    kModNew = 1u << 11,
    kModExtern = 1u << 12,
};

enum class ClassKeyword
{
    Class,
    Struct,
    Interface,
    Enum,
};

struct ClassDecl
{
    std::vector<AttributeRef> attributes;
    uint32_t modifiers = 0;
    ClassKeyword keyword = ClassKeyword::Class;
    std::string fullName;                   // without generic part, "`N" appended for definitions
    std::vector<std::string> genericParams; // definition: parameter names
    std::vector<TypeRef> genericArgs;       // constructed type: arguments
    std::vector<TypeRef> bases;             // base class and/or interfaces; enum: underlying type
};

enum class ParamModifier
{
    None,
    Ref,
    Out,
    In,
};

struct ParamDecl
{
    TypeRef type;
    std::string name;
    ParamModifier modifier = ParamModifier::None;
};

struct MemberDecl
{
    std::vector<AttributeRef> attributes;
    uint32_t modifiers = 0;
    bool isMethod = false;
    bool isConstructor = false;
    TypeRef type;                           // field type or return type
    std::string name;                       // empty when the field text gives none
    std::vector<std::string> genericParams;
    std::vector<TypeRef> genericArgs;
    std::vector<ParamDecl> params;
};

bool ParseClassDecl(std::string_view text, ClassDecl* out, std::string* error);
bool ParseMemberDecl(std::string_view text, bool expectMethod, MemberDecl* out, std::string* error);
// Back to a fresh declaration, keeping the room of its texts and lists for the next parse.
void ClearMemberDecl(MemberDecl* decl);
bool ParseTypeRef(std::string_view text, TypeRef* out, std::string* error);
// "System.Collections.Generic.List" + 1 -> "System.Collections.Generic.List`1" (kept when present).
std::string WithArity(const std::string& name, size_t arity);
}
