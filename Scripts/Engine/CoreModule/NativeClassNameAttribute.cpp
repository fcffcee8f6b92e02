// ZolvaEngine.Bindings.NativeClassNameAttribute: the native class behind a script type and its forward declaration.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <string>

namespace ZolvaEngine
{
struct NativeClassNameAttribute
{
    kavrin::Object header;
    kavrin::String* qualifiedName;
    kavrin::String* declaration;
};

namespace
{
// Derives the declaration from the name alone: "Camera" gives "class Camera;". A type that needs
// another form, such as a struct, has to use the two-argument constructor.
void NativeClassNameAttribute_ctor(NativeClassNameAttribute* self, kavrin::String* qualifiedName)
{
    self->qualifiedName = ValidatedBindingText(qualifiedName, "qualifiedName");
    // The declaration a native header needs: a class keyword before the name.
    const std::string text = "class " + ScriptText(qualifiedName) + ";";
    // The local text is gone when the constructor returns, so the field has to hold a script
    // string made from it.
    self->declaration = kavrin_string_new(text.c_str());
}
// Takes the declaration from the caller in place of building one. Each text goes through
// ValidatedBindingText by itself; nothing here compares the two, so they may name different types.
void NativeClassNameAttribute_ctor_declaration(NativeClassNameAttribute* self, kavrin::String* qualifiedName, kavrin::String* declaration)
{
    self->qualifiedName = ValidatedBindingText(qualifiedName, "qualifiedName");
    self->declaration = ValidatedBindingText(declaration, "declaration");
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_NativeClassNameAttribute, NativeClassNameAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.NativeClassNameAttribute : System.Attribute")
    KAVRIN_FIELD(qualifiedName, "public")
    KAVRIN_FIELD(declaration, "public")
    KAVRIN_METHOD(NativeClassNameAttribute_ctor, "public .ctor(qualifiedName)")
    KAVRIN_METHOD(NativeClassNameAttribute_ctor_declaration, "public .ctor(qualifiedName, declaration)")
KAVRIN_END_CLASS()
