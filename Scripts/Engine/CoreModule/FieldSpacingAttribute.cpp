// ZolvaEngine.FieldSpacingAttribute: space before a field in tools.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Carries one float on an attribute object, set by whichever of the two constructors runs and read
// by scripts as a public field.
struct FieldSpacingAttribute
{
    kavrin::Object header;
    float value;
};

namespace
{
void FieldSpacingAttribute_ctor(FieldSpacingAttribute* self)
{
    // The form without arguments has to pick a value itself: 8.
    self->value = 8.0f;
}
void FieldSpacingAttribute_ctor_value(FieldSpacingAttribute* self, float value)
{
    // Stored unchanged, so zero and negative values are kept and do not fall back to 8.
    self->value = value;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_FieldSpacingAttribute, FieldSpacingAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.FieldSpacingAttribute : System.Attribute")
    KAVRIN_FIELD(value, "public")
    KAVRIN_METHOD(FieldSpacingAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(FieldSpacingAttribute_ctor_value, "public .ctor(value)")
KAVRIN_END_CLASS()
