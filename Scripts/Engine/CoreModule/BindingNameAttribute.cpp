// ZolvaEngine.Bindings.BindingNameAttribute: the native name of a member.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Holds a single native name, which the constructor passes through ValidatedBindingText, so null
// or an empty string raises. The field is registered as public and has no accessors, so a later
// write to it skips that check.
struct BindingNameAttribute
{
    kavrin::Object header;
    kavrin::String* name;
};

namespace
{
void BindingNameAttribute_ctor(BindingNameAttribute* self, kavrin::String* name)
{
    self->name = ValidatedBindingText(name, "name");
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingNameAttribute, BindingNameAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingNameAttribute : System.Attribute")
    KAVRIN_FIELD(name, "public")
    KAVRIN_METHOD(BindingNameAttribute_ctor, "public .ctor(name)")
KAVRIN_END_CLASS()
