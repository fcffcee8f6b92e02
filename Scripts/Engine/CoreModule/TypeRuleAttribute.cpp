// ZolvaEngine.TypeRuleAttribute: a rule about the types a field accepts; its text form is the rule.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Keeps a type rule as text. Both constructors end by setting the one string field, and ToString
// hands that same string back, so a kind passed as an enum value survives only as its name.
enum class TypeRuleKind : int32_t
{
    ReferenceTypes = 0,
    ValueTypes = 1,
};

struct TypeRuleAttribute
{
    kavrin::Object header;
    kavrin::String* rule;
};

namespace
{
// The string is kept as given, with no check, so a null rule makes ToString return null.
void TypeRuleAttribute_ctor(TypeRuleAttribute* self, kavrin::String* rule)
{
    self->rule = rule;
}
void TypeRuleAttribute_ctor_kind(TypeRuleAttribute* self, TypeRuleKind ruleKind)
{
    // Only ValueTypes is tested for, so kind 1 gives "ValueTypes" while 0, or a number outside the
    // enum such as 7, gives "ReferenceTypes".
    self->rule = kavrin_string_new(ruleKind == TypeRuleKind::ValueTypes ? "ValueTypes" : "ReferenceTypes");
}
kavrin::String* TypeRuleAttribute_ToString(TypeRuleAttribute* self) { return self->rule; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TypeRuleKind, TypeRuleKind, kCoreModuleAssembly, "internal enum ZolvaEngine.TypeRuleKind : int")
    KAVRIN_ENUM_VALUE(ReferenceTypes, 0)
    KAVRIN_ENUM_VALUE(ValueTypes, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_TypeRuleAttribute, TypeRuleAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.TypeRuleAttribute : System.Attribute")
    KAVRIN_FIELD(rule, "public")
    KAVRIN_METHOD(TypeRuleAttribute_ctor, "public .ctor(rule)")
    KAVRIN_METHOD(TypeRuleAttribute_ctor_kind, "public .ctor(ruleKind)")
    KAVRIN_METHOD(TypeRuleAttribute_ToString, "public override ToString()")
KAVRIN_END_CLASS()
