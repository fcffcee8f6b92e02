// ZolvaEngine.Bindings.BindingTypeAttribute: how a script type crosses to native code (its header, an intermediate struct, options).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Four constructors fill this attribute object, and each writes only the fields it covers, leaving
// the others as the allocation left them. Only the constructor that takes a header runs its text
// through ValidatedBindingText first.
struct BindingTypeAttribute
{
    kavrin::Object header;
    // Registered with the script name "header"; the C++ name differs because the object header
    // already uses that one.
    kavrin::String* headerPath;
    kavrin::String* intermediateStructName;
    int32_t options;
};

namespace
{
void BindingTypeAttribute_ctor(BindingTypeAttribute* self)
{
    self->options = 0;
}
void BindingTypeAttribute_ctor_options(BindingTypeAttribute* self, int32_t options)
{
    self->options = options;
}
void BindingTypeAttribute_ctor_header(BindingTypeAttribute* self, kavrin::String* header)
{
    // The check runs before the store, so the field receives only what ValidatedBindingText
    // returns.
    self->headerPath = ValidatedBindingText(header, "header");
    self->options = 0;
}
void BindingTypeAttribute_ctor_struct(BindingTypeAttribute* self, int32_t options, kavrin::String* intermediateStructName)
{
    self->options = options;
    // Stored as passed, null included, without the check that headerPath gets.
    self->intermediateStructName = intermediateStructName;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingTypeAttribute, BindingTypeAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingTypeAttribute : System.Attribute")
    KAVRIN_FIELD(headerPath, "public string header")
    KAVRIN_FIELD(intermediateStructName, "public")
    KAVRIN_FIELD(options, "public")
    KAVRIN_METHOD(BindingTypeAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(BindingTypeAttribute_ctor_options, "public .ctor(options)")
    KAVRIN_METHOD(BindingTypeAttribute_ctor_header, "public .ctor(header)")
    KAVRIN_METHOD(BindingTypeAttribute_ctor_struct, "public .ctor(options, intermediateStructName)")
KAVRIN_END_CLASS()
