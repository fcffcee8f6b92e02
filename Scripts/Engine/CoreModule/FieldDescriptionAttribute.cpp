// ZolvaEngine.FieldDescriptionAttribute: the description of a field shown by tools.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Carries one managed string on an attribute object: the constructor stores the reference it
// receives without checking it, and the registration table at the end exposes the field and the
// constructor to the script runtime.
struct FieldDescriptionAttribute
{
    // Comes first, so a pointer to the attribute is also a valid kavrin::Object pointer.
    kavrin::Object header;
    kavrin::String* text;
};

namespace
{
void FieldDescriptionAttribute_ctor(FieldDescriptionAttribute* self, kavrin::String* text)
{
    self->text = text;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_FieldDescriptionAttribute, FieldDescriptionAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.FieldDescriptionAttribute : System.Attribute")
    KAVRIN_FIELD(text, "public")
    KAVRIN_METHOD(FieldDescriptionAttribute_ctor, "public .ctor(text)")
KAVRIN_END_CLASS()
