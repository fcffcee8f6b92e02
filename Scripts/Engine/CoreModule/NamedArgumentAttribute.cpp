// ZolvaEngine.Bindings.NamedArgumentAttribute: a named argument of a bound member.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// The script object's header comes first and the two references follow it; the registration at the
// end of the file exposes both fields by these names.
struct NamedArgumentAttribute
{
    kavrin::Object header;
    kavrin::String* name;
    kavrin::Array* values;
};

namespace
{
// Stores both references as given, with no null check and no copy, so a later change to the values
// array by its creator shows through this attribute.
void NamedArgumentAttribute_ctor(NamedArgumentAttribute* self, kavrin::String* name, kavrin::Array* values)
{
    self->name = name;
    self->values = values;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_NamedArgumentAttribute, NamedArgumentAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.NamedArgumentAttribute : System.Attribute")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(values, "public")
    KAVRIN_METHOD(NamedArgumentAttribute_ctor, "public .ctor(name, values)")
KAVRIN_END_CLASS()
